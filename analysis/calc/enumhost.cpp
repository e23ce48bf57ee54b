#include "analysis/calc/enumhost.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <numeric>

#include "data/channels/calcfloat.h"
#include "data/channels/datasource.h"
#include "data/channels/eventchannel.h"
#include "data/recording/recordchannel.h"
#include "data/settings/scalerange.h"
#include "data/units/unitname.h"
#include "data/units/unitsconv.h"
#include "framework/messaging/sender.h"
#include "framework/messagerecord.h"
#include "platform/com/com_error.h"
#include "platform/com/unknwn.h"

namespace CalcEnums {

namespace {

constexpr DWORD kAskPrimary = 0x80000000;
constexpr DWORD kNoSeek = 0x20000000;
constexpr DWORD kUnconverted = 0x80000000;
constexpr DWORD kAutomaticKind = 0x40000000;
constexpr DWORD kInterpolatedRead = 0x100;
constexpr DWORD kDefaultRecord = 0x7FFFFFFE;
constexpr DWORD kVectorKind = 4;
constexpr DWORD kLockSpin = 4000;
constexpr DWORD kRangeUnitsId = 0x800C007A;
constexpr float kScaleLimit = 1e24f;

DWORD RecordOf(ULONGLONG position) { return DWORD(position >> 32); }
DWORD TickOf(ULONGLONG position) { return DWORD(position); }
ULONGLONG PositionOf(DWORD record, DWORD tick) { return ULONGLONG(record) << 32 | tick; }
// The kind word the data is asked with: as stored (bit 31 asks the data for tick positions).
DWORD DataKind(DWORD kindFlags) { return kindFlags; }

using Trevo::RecordWriter;

// a / b of two rationals, reduced, the sign in the numerator; false when b is zero.
bool DivideRationals(const LONGLONG a[2], const LONGLONG b[2], LONGLONG out[2]) {
  if (b[0] == 0 || b[1] == 0 || a[1] == 0) return false;
  __int128 n = __int128(a[0]) * b[1];
  __int128 d = __int128(a[1]) * b[0];
  if (d < 0) {
    n = -n;
    d = -d;
  }
  __int128 x = n < 0 ? -n : n, y = d;
  while (y != 0) {
    const __int128 t = x % y;
    x = y;
    y = t;
  }
  if (x > 1) {
    n /= x;
    d /= x;
  }
  if (n > LLONG_MAX || n < LLONG_MIN || d > LLONG_MAX) return false;
  out[0] = LONGLONG(n);
  out[1] = LONGLONG(d);
  return true;
}

}  // namespace

// ---- Construction

EnumHost::EnumHost(IUnknown *outer) : AggEnumHostBase(outer) {
  InitializeCriticalSectionAndSpinCount(&m_lock, kLockSpin);
  if (outer) {
    ICalcImplementation *impl = nullptr;
    if (SUCCEEDED(outer->QueryInterface(IID_ICalcImplementation, reinterpret_cast<void **>(&impl))) &&
        impl) {
      m_impl = impl;
      impl->Release();  // kept uncounted: the outer owns the host
    }
  }
}

EnumHost::~EnumHost() {
  m_units.Release();
  m_allocator.Release();
  m_target.Release();
  m_sources.clear();
  m_identity.reset();
  DeleteCriticalSection(&m_lock);
  m_heap.Release();
  m_scratchBlock.Release();
  m_secondary.Release();
  m_primary.Release();
}

HRESULT EnumHost::QueryFace(REFIID iid, void **out) {
  return qv::QueryInterfaceList<ICalculation, IOffLineData, IOnlineDataSink, ICalcEnumHost,
                                IOnlineDataSource, ISimpleObserver, ICalculationOutput,
                                ICalculationSettings>(this, iid, out);
}

void InstallEnumHost() { SetEnumHostMaker(&EnumHost::Make); }

// ---- ICalculation

STDMETHODIMP EnumHost::SetSettings(IPersistObject *settings, LONG notify, LONG extra) {
  ForgetRecord();
  if (!m_impl) return E_NOTIMPL;
  return m_impl->SetSettings(settings, notify ? VARIANT_TRUE : VARIANT_FALSE, extra);
}

HRESULT EnumHost::OnDataDestroyed() {
  ForgetRecord();
  Shutdown();
  m_owner = nullptr;
  m_data = nullptr;
  return S_OK;
}

HRESULT EnumHost::DetachCalculation() {
  ForgetRecord();
  Shutdown();
  HRESULT hr = S_OK;
  if (m_owner) hr = m_owner->AttachCalculation(m_channelId, 0x80000000, nullptr);
  if (m_impl) m_impl->OnDetached(0);
  return hr;
}

STDMETHODIMP EnumHost::GetVersion(LONG *version) {
  if (!version) return E_POINTER;
  *version = 1;
  return S_OK;
}

STDMETHODIMP EnumHost::GetChannel(ULONGLONG *channelId) {
  if (!channelId) return E_POINTER;
  *channelId = m_channelId;
  return S_OK;
}

STDMETHODIMP EnumHost::GetSettings(IPersistObject **settings) {
  if (!settings) return E_POINTER;
  *settings = nullptr;
  return m_impl ? m_impl->GetSettings(settings) : E_NOTIMPL;
}

STDMETHODIMP EnumHost::GetClass(ICalculationClass **calcClass) {
  if (!calcClass) return S_OK;
  *calcClass = m_class;
  if (m_class) m_class->AddRef();
  return S_OK;
}

STDMETHODIMP EnumHost::GetClassId(DWORD *classId) {
  if (m_class) m_class->GetClassId(classId);
  return S_OK;
}

// ---- IOffLineData

STDMETHODIMP EnumHost::CanMakeRecordChannel(DWORD record, ULONGLONG, LONG *can) {
  if (!can) return E_POINTER;
  for (const CalcEnumSourceInfo &source : m_sources) {
    SHORT has = 0;
    if (!m_data || FAILED(m_data->HasChannelData(DataKind(source.kindFlags), record,
                                                 DWORD(source.channel), &has)) ||
        !has) {
      *can = 0;
      return S_FALSE;
    }
  }
  *can = -1;
  return S_OK;
}

STDMETHODIMP EnumHost::MakeRecordChannel(DWORD record, ULONGLONG channelId,
                                         IZELRecordChannel **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!m_impl) return E_NOTIMPL;
  return qv::ComBoundary([&]() -> HRESULT {
    CComPtr<IUnitsConversion> units;
    EnumRate rate{1, 1, 0.0};
    LONGLONG length = 0;
    DWORD flags = 0;
    m_impl->Describe(record, channelId, &units.p, &rate, &length, &flags);
    m_implFlags = flags;

    if (m_units && units) {
      IUnitsConversionClass *unitsClass = UnitConvert::GetClassObject();
      IUnitsConversion *copy = units;
      copy->AddRef();
      if (!unitsClass || unitsClass->CopyUserFrom(0, m_units, &copy) != S_OK) {
        if (unitsClass) {
          IUnitsConversion *own = m_units.Detach();
          unitsClass->SetUserEnabled(0, 0, &own);
          m_units.Attach(own);
        }
      } else {
        units.Release();
        units.Attach(copy);
        copy = nullptr;
      }
      if (copy) copy->Release();
    }

    LONGLONG tickInterval[2] = {0, 1};
    if (m_data) m_data->GetTickIntervalRatio(0, record, tickInterval);
    DWORD kind = 0;
    if (m_secondary) m_secondary->GetOutputKind(&kind);

    CComPtr<ICalcEnum> shim;
    auto takeShim = [&] {
      shim.Release();
      GetOutputEnum(0, PositionOf(record, 0), 0, &shim.p);
    };
    if ((m_implFlags & 0xC0000000) || (kind & 0x100) || kind == ZELData::kEventChannelClassCode) {
      takeShim();
      if (shim) {
        shim->GetOutputRate(&rate);
        LONG ticks = 0;
        if (m_data) m_data->GetRecordLength(0, record, &ticks);
        if (rate.denominator != 0)
          length = LONGLONG(std::ceil(double(rate.numerator) / double(rate.denominator) *
                                          double(ticks) +
                                      rate.origin - 1e-8));
      }
    }
    if (kind == 0 && !m_sources.empty() && m_data) {
      const CalcEnumSourceInfo &first = m_sources[0];
      CComPtr<IZELRecordChannel> sourceChannel;
      m_data->GetRecordChannel(DataKind(first.kindFlags), record, DWORD(first.channel),
                               &sourceChannel.p);
      if (sourceChannel) {
        DWORD elementType = 0;
        sourceChannel->GetTypeCodes(4, &kind, &elementType);
      }
      if (kind == ZELData::kEventChannelClassCode) takeShim();
    }

    // A rate without a numerator or denominator has no ratio: no record channel.
    const LONGLONG outputRate[2] = {rate.numerator, rate.denominator};
    LONGLONG ratio[2] = {1, 1};
    if (!DivideRationals(tickInterval, outputRate, ratio)) return E_INVALIDARG;

    UnitConvHandle handle;
    if (units) {
      units->AddRef();
      handle.Adopt(units.p);
    }
    const ZELData::RateRecord rateRecord{rate.numerator, rate.denominator, rate.origin};
    IUnknown *owner = m_data;
    if (kind == kCalcChannelClassCode) {
      ZELData::RecordChannelCalcFloat *made = nullptr;
      ZELData::RecordChannelFactory::MakeCalculatedChannel(&made, owner, channelId, LONG(record),
                                                           units ? &handle : nullptr, rateRecord,
                                                           ratio, length);
      if (made) made->SetCalcSource(static_cast<ICalculationOutput *>(this));
      *out = made;
    } else if (kind == ZELData::kEventChannelClassCode) {
      ZELData::RecordChannelCalcEvent *made = nullptr;
      ZELData::RecordChannelFactory::MakeEventChannel(&made, owner, channelId, LONG(record),
                                                      units ? &handle : nullptr, rateRecord,
                                                      ratio, length);
      if (made) made->SetCalcSource(static_cast<ICalculationOutput *>(this));
      *out = made;
    }
    return S_OK;
  });
}

STDMETHODIMP EnumHost::GetUnitsConversion(DWORD record, ULONGLONG channelId,
                                          IUnitsConversion **conversion) {
  if (!conversion) return E_POINTER;
  *conversion = nullptr;
  if (!m_impl) return S_FALSE;
  EnumRate rate{1, 1, 0.0};
  LONGLONG length = 0;
  DWORD flags = 0;
  return m_impl->Describe(record, channelId, conversion, &rate, &length, &flags);
}

DWORD EnumHost::EffectiveKind(DWORD kindFlags, LONG calcFlag) {
  if (kindFlags & kAutomaticKind) return (calcFlag & 1) ? 2 : 1;
  return kindFlags & 0xFF;
}

HRESULT EnumHost::GetSourceChange(ULONGLONG channelId, LONG calcFlag, DWORD tick, LONG *result) {
  if (!result) return E_POINTER;
  *result = 0;
  const DWORD index = DWORD(channelId);
  const DWORD kind = DWORD(channelId >> 32) & 0xFF;
  for (size_t i = 0; i < m_sources.size(); ++i) {
    const CalcEnumSourceInfo &source = m_sources[i];
    const DWORD effective = EffectiveKind(source.kindFlags, calcFlag);
    if (DWORD(source.channel) != index || effective == 0 || effective != kind) continue;
    if (tick & 0xC0000000) {
      *result = 0x40000000;
      return S_OK;
    }
    // The primary answers only once initialised.
    if (!m_primary) return E_UNEXPECTED;
    DWORD answer = 0;
    m_primary->SourceChanged(DWORD(i), tick, &answer);
    *result = LONG(answer);
    if (answer) return S_OK;
  }
  return S_OK;
}

STDMETHODIMP EnumHost::DependsOn(ULONGLONG channelId, LONG calculated, LONG flags, LONG *uses) {
  return GetSourceChange(channelId, calculated, DWORD(flags), uses);
}

// An output whose length follows its rate is recalculated over whole records.
STDMETHODIMP EnumHost::GetRecalcFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = (m_implFlags & 0xC0000000) ? 0x30000000 : 0;
  return S_OK;
}

STDMETHODIMP EnumHost::OnDataChanged(DWORD flags, ULONGLONG start, ULONGLONG end, DWORD firstRecord,
                                     DWORD recordEnd) {
  ForgetRecord();
  if (!m_primary) return E_UNEXPECTED;
  m_primary->InvalidateA(flags, start, end, firstRecord, recordEnd);
  return m_secondary ? m_secondary->InvalidateA(flags, start, end, firstRecord, recordEnd) : S_OK;
}

STDMETHODIMP EnumHost::OnRecordsChanged(IUnknown *, DWORD firstRecord, DWORD recordEnd) {
  ForgetRecord();
  if (!m_primary) return E_UNEXPECTED;
  return m_primary->InvalidateB(0, firstRecord, recordEnd);
}

// ---- The offline enumerator

HRESULT EnumHost::GetOutputEnum(DWORD flags, ULONGLONG position, LONGLONG start, ICalcEnum **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!m_data) return E_UNEXPECTED;
  const bool primaryPath = (flags & kAskPrimary) != 0;
  ICalcEnum *reader = primaryPath ? m_primary.p : m_secondary.p;
  if (!reader) return E_UNEXPECTED;
  return qv::ComBoundary([&]() -> HRESULT {
    const DWORD record = RecordOf(position);
    double sampleInterval = 0;
    m_data->GetTickInterval(0, record, &sampleInterval);
    ULONGLONG working = position;

    bool sameRate = false;
    if ((m_implFlags & kAutomaticKind) && m_sources.size() > 1) {
      sameRate = true;
      LONGLONG firstRate[2] = {1, 1};
      for (size_t i = 0; i < m_sources.size() && sameRate; ++i) {
        LONGLONG rate[2] = {1, 1};
        double offset = 0;
        m_data->GetSampleRateAndOffset(DataKind(m_sources[i].kindFlags), record,
                                       DWORD(m_sources[i].channel), rate, &offset);
        if (i == 0) {
          firstRate[0] = rate[0];
          firstRate[1] = rate[1];
        } else if (rate[0] != firstRate[0] || rate[1] != firstRate[1]) {
          sameRate = false;
        }
      }
    }

    std::vector<CComPtr<IUnknown>> enums;
    std::vector<CComPtr<IUnitName>> units;
    // While the calculation has not told its output kind, each source is read in its record
    // channel's own element type.
    DWORD outputKind = 0;
    if (m_secondary) m_secondary->GetOutputKind(&outputKind);
    for (size_t i = 0; i < m_sources.size(); ++i) {
      const CalcEnumSourceInfo &source = m_sources[i];
      DWORD kindFlags = source.kindFlags;
      if (sameRate) kindFlags &= ~kUnconverted;
      DWORD options = source.options;
      if (outputKind == 0) {
        CComPtr<IZELRecordChannel> own;
        m_data->GetRecordChannel(DataKind(source.kindFlags), record, DWORD(source.channel),
                                 &own.p);
        DWORD classCode = 0, elementType = options;
        if (own && SUCCEEDED(own->GetTypeCodes(2, &classCode, &elementType))) options = elementType;
      }
      ULONGLONG at = position;
      if (!(kindFlags & kUnconverted)) {
        m_data->PositionToSamplePosition(DataKind(kindFlags), DWORD(source.channel), position, &at);
        if (m_sources.size() == 1 || (sameRate && i == 0)) {
          working = at;
          m_data->GetSampleInterval(DataKind(kindFlags), record, DWORD(source.channel),
                                    &sampleInterval);
        }
      }
      if (options & kEventSourceOptions) {
        // An event source adds a slot only when its record channel exists.
        CComPtr<IZELRecordChannel> channel;
        m_data->GetRecordChannel(DataKind(kindFlags), RecordOf(at), DWORD(source.channel),
                                 &channel.p);
        if (!channel) continue;
        CComPtr<IEventContainer> container;
        CComPtr<IEnumEventEx> events;
        if (SUCCEEDED(channel->QueryInterface(IID_IEventContainer,
                                              reinterpret_cast<void **>(&container.p))) &&
            container)
          container->MakeEventEnum(0, LONG(TickOf(at)), 0x7FFFFFFF, nullptr, &events.p);
        enums.emplace_back(events.p);
      } else {
        // The source's enumerator of the element type its options name, read with linear
        // interpolation; the slot stays null when the data makes none.
        CComPtr<IUnknown> values;
        m_data->MakeTypedEnum(DataKind(kindFlags) | kInterpolatedRead, DWORD(source.channel),
                              options, at, 0x7FFFFFFF, nullptr, &values.p);
        enums.emplace_back(values.p);
      }
    }
    for (const CalcEnumSourceInfo &source : m_sources) {
      CComPtr<IUnitName> unit;
      m_data->GetUnitName(DataKind(source.kindFlags), record, DWORD(source.channel), &unit.p);
      units.push_back(unit);
    }
    std::vector<IUnknown *> enumArray(enums.size());
    for (size_t i = 0; i < enums.size(); ++i) enumArray[i] = enums[i];
    std::vector<IUnitName *> unitArray(units.size());
    for (size_t i = 0; i < units.size(); ++i) unitArray[i] = units[i];
    const LONG workingRecord = LONG(RecordOf(working));
    const LONG count = LONG(enumArray.size());

    if (primaryPath) {
      // The primary's own failure is the caller's answer.
      const HRESULT hr = m_primary->Initialise(workingRecord, count, enumArray.data(),
                                               unitArray.data(), sampleInterval, LONG(flags));
      if (FAILED(hr)) return hr;
      if (!(flags & kNoSeek)) m_primary->SetPosition(LONG(start));
      *out = m_primary;
      m_primary->AddRef();
      return S_OK;
    }

    // Another thread's shim holds the secondary: this reader gets its own clone.
    if (!TryEnterCriticalSection(&m_lock)) {
      CComPtr<ICalcEnum> own;
      m_primary->Clone(0, &own.p);
      if (!own) return E_FAIL;
      own->Reset(S_OK, nullptr, 0);
      const HRESULT hr = own->Initialise(workingRecord, count, enumArray.data(), unitArray.data(),
                                         sampleInterval, LONG(flags));
      if (FAILED(hr)) return hr;
      if (!(flags & kNoSeek)) own->SetPosition(LONG(start));
      *out = new CalcEnumShimLock(own, nullptr);
      return hr;
    }
    auto *shim = new CalcEnumShimLock(m_secondary, &m_lock);
    LeaveCriticalSection(&m_lock);  // the shim holds its own entry
    if (DWORD(workingRecord) != kDefaultRecord && workingRecord == m_lastRecord.load()) {
      LONG at = INT_MAX;
      CComPtr<IEnumFloatEx> values;
      CComPtr<IEnumEventEx> events;
      if (SUCCEEDED(m_secondary->QueryInterface(IID_IEnumFloatEx,
                                                reinterpret_cast<void **>(&values.p))) &&
          values)
        values->GetPosition(&at);
      else if (SUCCEEDED(m_secondary->QueryInterface(IID_IEnumEventEx,
                                                     reinterpret_cast<void **>(&events.p))) &&
               events)
        events->GetPosition(&at);
      if (at == LONG(start)) {
        *out = shim;
        return S_OK;
      }
    }
    m_secondary->Reset(S_OK, nullptr, 0);
    const HRESULT hr = m_secondary->Initialise(workingRecord, count, enumArray.data(),
                                               unitArray.data(), sampleInterval, LONG(flags));
    if (!(flags & kNoSeek)) m_secondary->SetPosition(LONG(start));
    if (FAILED(hr)) {
      shim->Release();
      ForgetRecord();
      return hr;
    }
    m_lastRecord = workingRecord;
    *out = shim;
    return hr;
  });
}

// ---- IOnlineDataSink

STDMETHODIMP EnumHost::OnStateChange(HRESULT code, LONG_PTR value) {
  return OnSamplingEvent(code, value);
}

STDMETHODIMP EnumHost::GetSortOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 0;
  return S_OK;
}

HRESULT EnumHost::CanSample(IZELString **message, VARIANT_BOOL *flag) {
  if (message) *message = nullptr;
  if (flag) *flag = VARIANT_TRUE;
  return S_OK;
}

HRESULT EnumHost::OnRecordStart(LONG record, IUnknown *source, LONG_PTR c, LONG_PTR d, LONG flag) {
  m_stopped = false;
  if (!m_target) return S_OK;
  CComPtr<IUnknown> dataSource;
  if (source) source->QueryInterface(IID_ITrevoDataSource, reinterpret_cast<void **>(&dataSource.p));
  m_target->OnRecordStart(record, dataSource, c, d, flag ? VARIANT_TRUE : VARIANT_FALSE,
                          m_allocator, 0);
  return S_OK;
}

HRESULT EnumHost::OnDataAdded(LONGLONG count) {
  m_onlineTotal += count;
  if (!m_stopped && m_target) m_target->SetLength(m_onlineTotal);
  return S_OK;
}

HRESULT EnumHost::OnRecordEnd(HRESULT reason, DWORD *flags, LONG_PTR reserved) {
  DWORD reset = 0;
  const HRESULT hr = m_primary ? m_primary->Reset(reason, &reset, reserved) : S_OK;
  m_allocator.Release();
  if (m_target) m_target->OnRecordEnd(&reset);
  m_target.Release();
  if (flags) *flags = (m_stopped || hr == S_FALSE) ? 0x20000000 : 0;
  return S_OK;
}

HRESULT EnumHost::OnSamplingEvent(HRESULT code, LONG_PTR) {
  if (code == HRESULT(0x80070003)) {
    m_stopped = true;
  } else if (code == E_ACCESSDENIED) {
    if (m_target) {
      if (!m_stopped) m_target->SetLength(m_onlineTotal);
      m_target->Abort();
    }
  }
  return S_OK;
}

HRESULT EnumHost::GetChannelInterest(LONG channel, LONG calcFlag, DWORD kind, LONG *interest) {
  if (!interest) return E_POINTER;
  *interest = LONG(0x80000000);
  for (const CalcEnumSourceInfo &source : m_sources) {
    const DWORD effective = EffectiveKind(source.kindFlags, calcFlag);
    if (source.channel == channel && effective != 0 && effective == (kind & 0xFF)) {
      *interest = 100;
      break;
    }
  }
  return S_OK;
}

// ---- IOnlineDataSource

STDMETHODIMP EnumHost::SetOnlineTarget(DWORD, IUnknown *recordChannel, IUnknown *allocator,
                                       LONGLONG startCount) {
  m_target.Release();
  if (recordChannel)
    recordChannel->QueryInterface(IID_ICalcOnlineTarget, reinterpret_cast<void **>(&m_target.p));
  m_allocator = allocator;
  m_onlineTotal = startCount;
  return S_OK;
}

// ---- ISimpleObserver

STDMETHODIMP EnumHost::OnNotify(DWORD code, IUnknown *, LONG_PTR) {
  if (code == 0 && m_owner) m_owner->ChannelChanged(0, m_channelId);
  return S_OK;
}

// ---- ICalculationOutput

STDMETHODIMP EnumHost::GetScaling(double[2]) { return S_FALSE; }

STDMETHODIMP EnumHost::MakeDataEnum(DWORD flags, ULONGLONG position, LONGLONG firstSample,
                                    IUnknown *, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ICalcEnum *made = nullptr;
  const HRESULT hr = GetOutputEnum(flags, position, firstSample, &made);
  *out = made;
  return hr;
}

// ---- ICalculationSettings

STDMETHODIMP EnumHost::GetResultClass(LONG, DWORD *classCode) {
  if (!classCode) return E_POINTER;
  DWORD kind = 0;
  if (m_secondary) m_secondary->GetOutputKind(&kind);
  *classCode = kind ? kind : kCalcChannelClassCode;
  return S_OK;
}

STDMETHODIMP EnumHost::GetSourceCount(LONG *count) {
  if (!count) return E_POINTER;
  *count = LONG(m_sources.size());
  return S_OK;
}

STDMETHODIMP EnumHost::GetPrimarySource(ULONGLONG *channelId) {
  if (!channelId) return E_POINTER;
  *channelId = 0;
  if (m_sources.empty()) return S_FALSE;
  const CalcEnumSourceInfo &first = m_sources[0];
  *channelId = ULONGLONG(DataKind(first.kindFlags)) << 32 | DWORD(first.channel);
  return S_OK;
}

// Neutral: the data ANDs the low halves and ORs the high ones.
STDMETHODIMP EnumHost::GetFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = 0xFFFF;
  return S_OK;
}

STDMETHODIMP EnumHost::SetOutputUnits(IUnitsConversion *) { return S_OK; }

STDMETHODIMP EnumHost::GetUnitsObject(IUnknown **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return S_FALSE;
}

// ---- ICalcEnumHost

STDMETHODIMP EnumHost::SetSources(LONG count, const CalcEnumSourceInfo *infos,
                                  const BYTE *identity) {
  if (count < 0 || (count > 0 && !infos)) return E_INVALIDARG;
  return qv::ComBoundary([&] {
    m_sources.assign(infos, infos + count);
    m_identity.reset();
    if (identity) {
      std::array<BYTE, 16> block;
      std::memcpy(block.data(), identity, 16);
      m_identity = block;
    }
    return S_OK;
  });
}

STDMETHODIMP EnumHost::PrimaryRequest(IZELString **out, LONG_PTR a, LONG_PTR b) {
  if (!m_primary) {
    if (out) *out = nullptr;
    return E_FAIL;
  }
  return m_primary->HostRequest(out, a, b);
}

STDMETHODIMP EnumHost::Start(IZELString *settings, DWORD *flags, LONG_PTR reserved) {
  if (!m_primary) return E_FAIL;
  m_primary->Start(settings, flags, reserved);
  m_secondary.Release();
  m_primary->Clone(0, &m_secondary.p);
  CComPtr<IZELCalcVariables> variables;
  if (SUCCEEDED(m_primary->QueryInterface(IID_IZELCalcVariables,
                                          reinterpret_cast<void **>(&variables.p))) &&
      variables)
    variables->Advise(0, static_cast<ISimpleObserver *>(this));
  return S_OK;
}

STDMETHODIMP EnumHost::AutoScaleAt(IUnknown *target, const LONG start[2], const LONG end[2],
                                   float *top, float *bottom, DWORD flags) {
  ULONGLONG a = ULONGLONG(0x7FFFFFFF) << 32 | 0x7FFFFFFF, b = a;
  if (m_data && start && end) {
    ULONGLONG first = PositionOf(DWORD(start[1]), DWORD(start[0]));
    ULONGLONG second = PositionOf(DWORD(end[1]), DWORD(end[0]));
    if (SUCCEEDED(m_data->NormalizeRange(&first, &second))) {
      a = first;
      b = second;
    }
  }
  return AutoScale(target, a, b, top, bottom, flags);
}

STDMETHODIMP EnumHost::Initialise(ICalculationClass *calcClass, ULONGLONG channelId,
                                  ITrevoSetCalcData *owner, ICalcEnum *primary) {
  m_class = calcClass;
  m_channelId = channelId;
  m_owner = owner;
  m_data = nullptr;
  if (owner) {
    IRecordData *data = nullptr;
    if (SUCCEEDED(owner->QueryInterface(IID_IRecordData, reinterpret_cast<void **>(&data))) &&
        data) {
      m_data = data;
      data->Release();  // the owner outlives its calculations
    }
    m_scratchBlock.Release();
    owner->NewBlock(ZELData::kFormatFloat, 0, &m_scratchBlock.p);
    m_heap.Release();
    owner->GetHeap(1, &m_heap.p);
  }
  m_primary = primary;
  CComPtr<ICalcEnumChannel> channel;
  if (primary && SUCCEEDED(primary->QueryInterface(IID_ICalcEnumChannel,
                                                   reinterpret_cast<void **>(&channel.p))) &&
      channel)
    channel->SetChannel(0, channelId);
  return S_OK;
}

STDMETHODIMP EnumHost::GetSource(LONG index, LONG *count, CalcEnumSourceInfo *info) {
  if (count) *count = LONG(m_sources.size());
  if (index < 0 || size_t(index) >= m_sources.size()) return S_FALSE;
  if (info) *info = m_sources[size_t(index)];
  return S_OK;
}

STDMETHODIMP EnumHost::GetIdentity(BYTE block[16]) {
  if (!m_identity) return S_FALSE;
  if (block) std::memcpy(block, m_identity->data(), 16);
  return S_OK;
}

HRESULT EnumHost::ChannelIndexAndKind(DWORD *index, DWORD *kind) const {
  *index = DWORD(m_channelId);
  *kind = DWORD(m_channelId >> 32) & 0xFF;
  return S_OK;
}

STDMETHODIMP EnumHost::AutoScale(IUnknown *target, ULONGLONG start, ULONGLONG end, float *top,
                                 float *bottom, DWORD flags) {
  return qv::ComBoundary([&]() -> HRESULT {
    const bool fromZero = (flags & 0x80000000) != 0;
    DWORD index = 0, kind = 0;
    ChannelIndexAndKind(&index, &kind);
    CComPtr<IMessageHandler> handler;
    if (target && kind != kVectorKind)
      target->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&handler.p));
    VEKMessageSender sender;
    if (handler) {
      RecordWriter reset;
      reset.U32(index).F64(32000.0).F64(fromZero ? 0.0 : -32000.0);
      const MessageIdRecord id{VEKIds::SetChannelDataRange, 0, nullptr, reset.Data()};
      sender.SendIdMessage(handler, id, 1);
    }

    float min1 = FLT_MAX, max1 = -FLT_MAX, min2 = FLT_MAX, max2 = -FLT_MAX;
    HRESULT result = S_FALSE;
    CComPtr<IZELRecordChannel> last;
    const DWORD startRecord = RecordOf(start);
    DWORD endRecord = RecordOf(end);
    // Records past the data's are not walked (the default record stands alone).
    DWORD records = 0;
    if (m_data) m_data->GetNumRecords(0, &records);
    if (startRecord != kDefaultRecord && endRecord >= records) endRecord = records ? records - 1 : 0;
    if (startRecord < 0x7FFFFFFF && end != 0 && startRecord <= endRecord) {
      for (DWORD r = startRecord; r <= endRecord; ++r) {
        LONG can = 0;
        if (CanMakeRecordChannel(r, m_channelId, &can) == S_FALSE) continue;
        CComPtr<IZELRecordChannel> channel;
        MakeRecordChannel(r, m_channelId, &channel.p);
        if (!channel) continue;
        channel->SetCalcSource(static_cast<ICalculationOutput *>(this));
        last = channel;
        const LONG from = r == startRecord ? LONG(TickOf(start)) : 0;
        const LONG to = r == endRecord ? LONG(TickOf(end)) : 0x7FFFFFFF;
        for (DWORD mode : {0x80000000u, 0x80001000u}) {
          double pair[2] = {1.7976931348623157e308, -1.7976931348623157e308};
          if (FAILED(channel->GetDataRange(mode | flags, from, to, 0, nullptr, pair))) continue;
          result = S_OK;
          float &lo = mode == 0x80000000u ? min1 : min2;
          float &hi = mode == 0x80000000u ? max1 : max2;
          hi = std::max(hi, float(pair[0]));
          lo = std::min(lo, float(pair[1]));
        }
        if (r == kDefaultRecord) break;
      }
    }
    auto clamp = [](float v) {
      if (std::isnan(v)) return kScaleLimit;
      return std::clamp(v, -kScaleLimit, kScaleLimit);
    };
    min1 = clamp(min1);
    max1 = clamp(max1);
    if (last && handler) SendRange(handler, max2, min2, last);

    double t = max1, b = fromZero ? 0.0 : min1;
    if (b > t) {
      t = 10.0;
      b = -10.0;
      result = S_FALSE;
    } else {
      ExpandScaleRange(t, b);
    }
    if (top) *top = float(t);
    if (bottom) *bottom = fromZero ? 0.0f : float(b);
    return result;
  });
}

void EnumHost::SendRange(IUnknown *target, double top, double bottom, IZELRecordChannel *channel) {
  CComPtr<IMessageHandler> handler;
  target->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&handler.p));
  if (!handler) return;
  DWORD index = 0, kind = 0;
  ChannelIndexAndKind(&index, &kind);
  UnitConvHandle units;
  channel->GetUnitsConversion(0xC0002000, &units);
  ZEL::String unitText;
  if (!units.IsEmpty()) {
    CComPtr<IUnitName> name;
    units.Get()->GetUnitName(0xC0002000, &name.p);
    if (name) name->GetText(false, unitText.Out());
  }
  const ZEL::String empty;
  RecordWriter record;
  record.I32(LONG(index)).F64(top).F64(bottom).Text(unitText).Text(empty);
  const MessageIdRecord id{kRangeUnitsId, 0, nullptr, record.Data()};
  VEKMessageSender sender;
  sender.SendIdMessage(handler, id, 0);
}

STDMETHODIMP EnumHost::IsEventOutput(VARIANT_BOOL *isEvent) {
  if (!isEvent) return E_POINTER;
  *isEvent = VARIANT_FALSE;
  if (!m_secondary) return E_UNEXPECTED;
  DWORD kind = 0;
  m_secondary->GetOutputKind(&kind);
  if (kind != ZELData::kEventChannelClassCode) return S_FALSE;
  *isEvent = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP EnumHost::GetCalcVariables(IZELCalcVariables **variables) {
  CComPtr<IZELCalcVariables> found;
  if (m_primary)
    m_primary->QueryInterface(IID_IZELCalcVariables, reinterpret_cast<void **>(&found.p));
  if (variables) *variables = found.Detach();
  return (variables ? *variables : found.p) ? S_OK : S_FALSE;
}

STDMETHODIMP EnumHost::Shutdown() {
  CComPtr<IZELCalcVariables> variables;
  if (m_primary &&
      SUCCEEDED(m_primary->QueryInterface(IID_IZELCalcVariables,
                                          reinterpret_cast<void **>(&variables.p))) &&
      variables)
    variables->Clear();
  m_primary.Release();
  m_secondary.Release();
  m_stopped = true;
  return S_OK;
}

STDMETHODIMP EnumHost::GetEnum(LONG which, ICalcEnum **out) {
  if (which != 0 && which != 1) return E_INVALIDARG;
  if (!out) return E_POINTER;
  *out = which == 0 ? m_primary.p : m_secondary.p;
  if (*out) (*out)->AddRef();
  return S_OK;
}

STDMETHODIMP EnumHost::SetUnitsConversion(DWORD, IUnitsConversion *conversion) {
  m_units = conversion;
  return S_OK;
}

STDMETHODIMP EnumHost::GetUnitsConversion(IUnitsConversion **conversion) {
  if (!conversion) return E_FAIL;
  *conversion = m_units;
  if (m_units) m_units->AddRef();
  return S_OK;
}

// ---- The lock shim

CalcEnumShimLock::CalcEnumShimLock(ICalcEnum *wrapped, CRITICAL_SECTION *lock)
    : m_wrapped(wrapped), m_lock(lock) {
  if (m_lock) EnterCriticalSection(m_lock);
  wrapped->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void **>(&m_values.p));
  if (!m_values) wrapped->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void **>(&m_events.p));
}

CalcEnumShimLock::~CalcEnumShimLock() {
  m_values.Release();
  m_events.Release();
  if (m_lock) LeaveCriticalSection(m_lock);
  m_wrapped.Release();
}

STDMETHODIMP CalcEnumShimLock::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<ICalcEnum, qv::Member<&CalcEnumShimLock::ValueFace, IEnumFloatEx>,
                                qv::Member<&CalcEnumShimLock::EventFace, IEnumEventEx>,
                                qv::ThenAsk<&CalcEnumShimLock::m_wrapped>>(this, iid, out);
}

STDMETHODIMP CalcEnumShimLock::Clone(IEnumExBase **clone) {
  if (!clone) return E_POINTER;
  *clone = nullptr;
  return m_values ? m_values->Clone(clone) : E_NOINTERFACE;
}

STDMETHODIMP CalcEnumShimLock::Clone(IEnumEventEx **clone) {
  if (!clone) return E_POINTER;
  *clone = nullptr;
  return m_events ? m_events->Clone(clone) : E_NOINTERFACE;
}

STDMETHODIMP CalcEnumShimLock::Skip(LONG count, LONG *skipped) {
  if (m_values) return m_values->Skip(count, skipped);
  return m_events ? m_events->Skip(count, skipped) : E_NOINTERFACE;
}

STDMETHODIMP CalcEnumShimLock::GetPosition(LONG *position) {
  if (m_values) return m_values->GetPosition(position);
  return m_events ? m_events->GetPosition(position) : E_NOINTERFACE;
}

STDMETHODIMP CalcEnumShimLock::HasData(VARIANT_BOOL *has) {
  return m_values ? m_values->HasData(has) : E_NOINTERFACE;
}

STDMETHODIMP CalcEnumShimLock::GetRate(EnumRate *rate) {
  if (m_values) return m_values->GetRate(rate);
  return m_events ? m_events->GetRate(rate) : E_NOINTERFACE;
}

}  // namespace CalcEnums
