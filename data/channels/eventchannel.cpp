/*
 * Answers the record channel operations for events that a calculation delivers. OpenEventSource
 * asks the calculation for them, the slot storage keeps them, and the reading methods either
 * search that storage or build enumerators over the channel. Samples and ticks are tied by sample
 * = tick * m_rateDouble + m_offset, which is used in both directions. A sampling run goes through
 * OnRecordStart, which restarts the storage, then PullOnlineData, which appends events and moves
 * the length on, then StopSampling and OnRecordStop.
 */
#include "data/channels/eventchannel.h"

#include <bit>
#include <cmath>

#include "data/channels/calcsource.h"
#include "data/enums/eventenum.h"
#include "data/enums/polyline.h"
#include "data/recording/datainterfaces.h"
#include "data/recording/eventinterpolator.h"
#include "storage/heap.h"

namespace ZELData {

namespace {

constexpr DWORD kEventDataFlags = 0x80000000;
constexpr DWORD kEventDataSampling = 0xC0000000;
constexpr DWORD kKeepDataSource = 0x8000000;
// A NaN compares unequal even to itself, so code that looks for this value has to compare its
// bits.
constexpr uint64_t kNoValueBits = 0x7FF8700000000000ull;
constexpr uint32_t kNoValueFloatBits = 0x7FC87000;

}  // namespace

RecordChannelCalcEvent::RecordChannelCalcEvent(IUnknown *owner, ULONGLONG numberAndKind,
                                               LONG recordIndex, const UnitConvHandle *units,
                                               const RateRecord &rate, const LONGLONG tickRate[2],
                                               LONGLONG samples)
    : RecordChannelBase(owner, numberAndKind, recordIndex, units, nullptr, kFormatDouble, rate,
                        tickRate) {
  m_count = std::max<LONGLONG>(samples, 0);
  // The length in ticks is the sample count turned back through rate and offset: 1000 samples at
  // 0.5 samples per tick and offset 0 give 2000 ticks. The clamp keeps the result inside a LONG.
  m_ticks = LONG(std::clamp((double(m_count) - m_offset) / m_rateDouble, 0.0, 2147483647.0));
  // m_calculation is still empty here, so the scaling can only come from the owner's channel
  // setup.
  TakeStorageScaling();
  UpdateEffectiveScaling();
  m_heap = CalculationHeapOf(owner);
}

// The sampling flag, the reported end and the online counter keep their defaults, so a copy of a
// channel that is being sampled starts out as one that is not.
RecordChannelCalcEvent::RecordChannelCalcEvent(const RecordChannelCalcEvent &other)
    : RecordChannelBase(other),
      SlotStoragePolicy(other),
      IEventContainer(),
      m_calculation(other.m_calculation),
      m_heap(other.m_heap),
      m_ticks(other.m_ticks) {}

RecordChannelCalcEvent::~RecordChannelCalcEvent() = default;

STDMETHODIMP RecordChannelCalcEvent::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IEventContainer, qv::ThenBase<RecordChannelBase>>(this, iid,
                                                                                  object);
}

STDMETHODIMP RecordChannelCalcEvent::MakeEventEnum(DWORD flags, LONG start, LONG end,
                                                   const double *pair, IEnumEventEx **out) {
  // The caller's pair goes on as it is; MakeTypedEnum is the way to raw events with the pair from
  // ResolveScaling.
  return CreateEventEnum(this, flags, start, end, pair, kEventEnumRaw, out);
}

CComPtr<IUnknown> RecordChannelCalcEvent::GetCalcSource() const {
  return CalculationOf(*this, m_calculation);
}

// What counts is whether an enumerator was made, not the calculation's code alone: without one its
// failure code is passed on, and a success code becomes E_FAIL.
HRESULT RecordChannelCalcEvent::OpenEventSource(LONG firstSample, IEnumEventEx **source) {
  if (!source) return E_POINTER;
  *source = nullptr;
  CComPtr<IUnknown> object = GetCalcSource();
  CComPtr<ICalculationOutput> calculation;
  if (!object || FAILED(object->QueryInterface(IID_ICalculationOutput,
                                               reinterpret_cast<void **>(&calculation.p))))
    return E_FAIL;
  // Sample 100 with offset 0.5 and 0.5 samples per tick lies at tick 199. A sample before the
  // offset would give a negative tick, which is raised to 0 below.
  const double tick = (double(firstSample) - m_offset) / m_rateDouble;
  // The record index fills the high 32 bits and the tick the low 32: record 2 at tick 199 gives
  // 0x00000002000000C7.
  const ULONGLONG position =
      ULONGLONG(DWORD(m_recordIndex)) << 32 | DWORD(LONG(std::max(tick, 0.0)));
  CComPtr<IUnknown> made;
  const HRESULT hr =
      calculation->MakeDataEnum(m_sampling ? kEventDataSampling : kEventDataFlags, position,
                                firstSample, static_cast<IZELRecordChannelCpp *>(this), &made.p);
  if (!made) return FAILED(hr) ? hr : E_FAIL;
  if (FAILED(made->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void **>(source))))
    return E_FAIL;
  return S_OK;
}

EnumRate RecordChannelCalcEvent::ChannelRate() const {
  return {m_rate.numerator(), m_rate.denominator(), m_offset};
}

HRESULT RecordChannelCalcEvent::Clone(IZELRecordChannelCpp **out) {
  if (!out) return E_POINTER;
  // The clone shares the calculation and heap but has no events yet; its own storage has to load
  // them again.
  auto *copy = new RecordChannelCalcEvent(*this);
  copy->AddRef();
  *out = copy;
  return S_OK;
}

HRESULT RecordChannelCalcEvent::GetNumSamples64(DWORD flags, LONGLONG *count) const {
  if (!count) return E_POINTER;
  LONGLONG n = LONG(DWORD(m_count));
  if (m_sampling) {
    const LONG last = LastAppended();
    // With the last event at 499, a reported end of 800 gives 800, while a reported end of 300 or
    // none gives 500.
    n = m_reportedEnd != kEndPosition && m_reportedEnd > last + 1 ? m_reportedEnd : last + 1;
  }
  *count = (flags & kTickPositions) ? LONGLONG((double(n) - m_offset) / m_rateDouble) : n;
  return m_sampling ? S_OK : S_FALSE;
}

HRESULT RecordChannelCalcEvent::GetDataRange(DWORD flags, LONG start, LONG end, DWORD, IProgress *,
                                             double out[2]) {
  if (!out) return E_POINTER;
  LONGLONG ticks = 0;
  // The return code is ignored on purpose: S_FALSE only says that the channel is not sampling, and
  // the count is set all the same.
  GetNumSamples64(kTickPositions, &ticks);
  if (start >= ticks) return S_FALSE;
  double pair[2];
  const double *scaling = ResolveScaling(flags, nullptr, pair);
  const double storage[2] = {scaling ? scaling[0] : 1.0, scaling ? scaling[1] : 0.0};
  float found[2];
  const HRESULT hr =
      GetMinMax(SlotStoragePolicy::TickToSample(start), SlotStoragePolicy::TickToSample(end),
                scaling ? storage : nullptr, found);
  // GetMinMax puts the maximum first, while callers of this method expect the minimum first, hence
  // the swap.
  out[0] = found[1];
  out[1] = found[0];
  return hr;
}

HRESULT RecordChannelCalcEvent::GetValueAt(DWORD flags, LONG position, const double *scale,
                                           double *value) {
  if (!value) return E_POINTER;
  const LONG sample = SlotStoragePolicy::TickToSample(position);
  double v = std::bit_cast<double>(kNoValueBits);
  EventHit hit;
  // The backward search starts one past the sample so that an event exactly on it is found. The
  // end position is not stepped past, and the test on hit.position drops an event lying at sample
  // + 1.
  const LONG from = sample == kEndPosition ? kEndPosition : sample + 1;
  if (FindEvent(from, kLowestPosition, true, &hit) == S_OK && hit.position < kEndPosition &&
      hit.position <= sample) {
    v = EventValue(hit.Record());
    double pair[2];
    // The second number is added before the first multiplies: the pair (2, 3) turns 5 into 16. The
    // no-value NaN never gets here, so its bits stay intact for GetValueAtFloat.
    if (const double *scaling = ResolveScaling(flags, scale, pair))
      v = (v + scaling[1]) * scaling[0];
  }
  *value = v;
  return S_OK;
}

HRESULT RecordChannelCalcEvent::GetValueAtFloat(DWORD flags, LONG position, const double *scale,
                                                float *value) {
  if (!value) return E_POINTER;
  // Narrowing the double no-value NaN need not give the float pattern that stands for no value, so
  // it is recognised by its bits and replaced. Other values are simply narrowed.
  double v = 0;
  GetValueAt(flags, position, scale, &v);
  *value = std::bit_cast<uint64_t>(v) == kNoValueBits ? std::bit_cast<float>(kNoValueFloatBits)
                                                      : float(v);
  return S_OK;
}

HRESULT RecordChannelCalcEvent::MakeTypedEnum(DWORD flags, DWORD elementType, LONG start, LONG end,
                                              const double *scale, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The type is read as signed, so a code with the top bit set takes the value stream even if the
  // event bit is set too. This test must therefore stay ahead of the next one.
  if (LONG(elementType) <= 0)
    return MakeFloatEnum(flags, start, end, scale, reinterpret_cast<IEnumFloatEx **>(out));
  if (elementType & kEventElementType) {
    double pair[2];
    return CreateEventEnum(this, flags, start, end, ResolveScaling(flags, scale, pair),
                           kEventEnumRaw, reinterpret_cast<IEnumEventEx **>(out));
  }
  return E_INVALIDARG;
}

HRESULT RecordChannelCalcEvent::MakeFloatEnum(DWORD flags, LONG start, LONG end,
                                              const double *scale, IEnumFloatEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // An empty range, with start equal to end, is let through.
  if (end < start) return E_INVALIDARG;
  double pair[2];
  CComPtr<IEnumEventEx> events;
  // Scaling is handed to the event enumerator, so the stream built on top of it gets no pair of
  // its own.
  const HRESULT hr = CreateEventEnum(this, flags, start, end, ResolveScaling(flags, scale, pair),
                                     kEventEnumValues, &events.p);
  if (FAILED(hr) || !events) return FAILED(hr) ? hr : E_FAIL;
  EventEnums::MakeEventValueStream(LONG(m_number), events, nullptr, start, out);
  return hr;
}

HRESULT RecordChannelCalcEvent::MakePixelEnum(DWORD flags, const LONGLONG ticksPerPixel[2],
                                              LONGLONG first, LONGLONG second, const double *scale,
                                              DWORD, IEnumFloatPixEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  double pair[2];
  // Without a valid event size there is no pixel enumerator (E_INVALIDARG).
  const HRESULT hr = CreateEventMeanPixEnum(
      this, ticksPerPixel, first, second, ResolveScaling(flags, scale, pair), GrowingOnline(), out);
  // Any success code is flattened to S_OK.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT RecordChannelCalcEvent::MakePixelRangeEnum(DWORD flags, const LONGLONG ticksPerPixel[2],
                                                   LONGLONG first, LONGLONG second,
                                                   const double *scale, DWORD,
                                                   IEnumTripleFloatPixEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  double pair[2];
  CreateEventMinMaxPixEnum(this, ticksPerPixel, first, second, ResolveScaling(flags, scale, pair),
                           GrowingOnline(), out);
  // The helper's own code is not looked at; having an enumerator is what decides the result.
  return *out ? S_OK : E_INVALIDARG;
}

HRESULT RecordChannelCalcEvent::MakeBlockPixelRangeEnum(DWORD flags,
                                                        const LONGLONG ticksPerPixel[2],
                                                        LONGLONG first, LONGLONG second,
                                                        const double *scale, DWORD mode,
                                                        IEnumTripleFloatPixEx **out) {
  return MakePixelRangeEnum(flags, ticksPerPixel, first, second, scale, mode, out);
}

HRESULT RecordChannelCalcEvent::MakePolyLineEnum(DWORD flags, const LONGLONG ticksPerPixel[2],
                                                 LONGLONG first, LONGLONG second,
                                                 const double *scale, WORD mode, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IPolyLineEnumEx *made = nullptr;
  // In both branches S_OK can come with a null *out, when the underlying enumerator could not be
  // made, so callers must test the pointer as well as the code.
  if (mode != 0 && mode != 2) {
    CComPtr<IEnumFloatEx> values;
    MakeFloatEnum(flags, 0, kEndTick32, scale, &values.p);
    // A zero denominator has to be caught before the ratio is built from it.
    if (!values || !ticksPerPixel || ticksPerPixel[1] == 0) return S_OK;
    const Rational perTick = Rational(ticksPerPixel[0], ticksPerPixel[1]) / m_rate;
    const LONGLONG perPixel[2] = {perTick.numerator(), perTick.denominator()};
    const LONGLONG rate[2] = {m_rate.numerator(), m_rate.denominator()};
    EnumPolyLineEx::MakeSampleEnum(EnumPolyLineEx::SampleForm::Points, values, perPixel, m_offset,
                                   rate, m_offset, first, nullptr, &made);
  } else {
    CComPtr<IEnumTripleFloatPixEx> pixels;
    // No scale is given to the pixels because the stroke enumerator below receives it; passing it
    // in both places would apply it twice.
    MakePixelRangeEnum(flags, ticksPerPixel, first, second, nullptr, 3, &pixels.p);
    if (!pixels) return S_OK;
    EnumPolyLineEx::MakeRangeEnum(pixels, scale, &made);
  }
  *out = made;
  return S_OK;
}

HRESULT RecordChannelCalcEvent::OnRecordStart(DWORD, IUnknown *, LONGLONG, DWORD, WORD recording,
                                              IPersistBlockAllocCpp *) {
  // Must be set before the source is opened, since OpenEventSource picks its flags by it.
  m_sampling = recording != 0;
  CComPtr<IEnumEventEx> source;
  // A failure here is not returned; Restart then gets a null source, and its code is the result.
  OpenEventSource(0, &source.p);
  return Restart(source);
}

HRESULT RecordChannelCalcEvent::PullOnlineData(DWORD, LONGLONG upToTick, LONGLONG *pulled) {
  if (pulled) *pulled = 0;
  if (!m_dataSource) return S_FALSE;
  CComPtr<IEnumEventEx> events;
  if (FAILED(m_dataSource->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void **>(&events.p))))
    return E_FAIL;
  // A negative tick means 0 here, not "no limit" as it does for block channels.
  const LONG tick = LONG(std::clamp<LONGLONG>(upToTick, 0, kEndTick32));
  const HRESULT hr = AppendOnline(events, tick);
  // The length moves to the asked tick even when nothing new arrived or the append failed, because
  // time passes without events too. At 0.5 samples per tick and offset 0.25, tick 1000 gives a
  // count of 500.
  m_ticks = tick;
  m_count = LONGLONG(m_rateDouble * tick + m_offset);
  if (pulled) *pulled = tick;
  return FAILED(hr) ? hr : S_OK;
}

HRESULT RecordChannelCalcEvent::StopSampling() {
  StopOnline();
  m_sampling = false;
  return S_OK;
}

HRESULT RecordChannelCalcEvent::OnRecordStop(DWORD, DWORD, DWORD flags) {
  // A calculated channel lets its source go whatever the flags say; another keeps it for the next
  // record when kKeepDataSource is set.
  if (IsCalculated() || !(flags & kKeepDataSource)) m_dataSource.Release();
  m_onlineCounter = 0;
  m_sampling = false;
  return S_OK;
}

void RecordChannelCalcEvent::TakeStorageScaling() {
  double pair[2];
  // When the calculation gives no pair, the storage scaling stays as it was.
  if (CalculationScaling(GetCalcSource(), pair)) SetStorageScaling(pair);
}

// The member is replaced first because TakeStorageScaling reads it through GetCalcSource. Null
// drops the channel's own calculation, so the owner's setup applies again, and leaves the scaling
// alone.
HRESULT RecordChannelCalcEvent::SetCalcSource(IUnknown *calculation) {
  m_calculation = calculation;
  if (calculation) {
    // Clears the earlier calculation's pair, which would otherwise survive when the new one gives
    // none.
    SetStorageScaling(nullptr);
    TakeStorageScaling();
  }
  return S_OK;
}

HRESULT RecordChannelCalcEvent::SetUnitsConversion(DWORD reserved, IUnitsConversion *units) {
  const HRESULT hr = RecordChannelBase::SetUnitsConversion(reserved, units);
  if (SUCCEEDED(hr)) UpdateEffectiveScaling();
  return hr;
}

HRESULT RecordChannelCalcEvent::GetTypeCodes(DWORD flags, DWORD *classCode,
                                             DWORD *elementType) const {
  // An output whose flag is not set is left untouched, so callers should initialise it.
  if (classCode && (flags & (4 | 8))) *classCode = kEventChannelClassCode;
  if (elementType && (flags & 2)) *elementType = kEventElementType;
  return S_OK;
}

HRESULT RecordChannelCalcEvent::CopyRange(DWORD, LONG startTick, LONG endTick, IUnknown *newOwner,
                                          LONGLONG, IHeap *, DWORD newNumber,
                                          IZELRecordChannelCpp **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (endTick < startTick) return E_INVALIDARG;
  auto *copy = new RecordChannelCalcEvent(*this);
  // Without a calculation of its own the copy looks to its owner's channel setup, which is the new
  // owner's when one is given and otherwise still the old one's.
  copy->m_calculation.Release();
  if (newOwner) copy->m_owner = newOwner;
  copy->m_number = newNumber;
  // Ticks 100 to 600 make a channel of 500 ticks.
  copy->m_ticks = endTick - startTick;
  copy->AddRef();
  *out = copy;
  return S_OK;
}

namespace RecordChannelFactory {

HRESULT MakeEventChannel(RecordChannelCalcEvent **out, IUnknown *owner, ULONGLONG numberAndKind,
                         LONG recordIndex, const UnitConvHandle *units, const RateRecord &rate,
                         const LONGLONG tickRate[2], LONGLONG samples) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Rational check;
  // Both ratios are checked before construction, because the constructor has no return code to
  // refuse them with. A null tickRate is allowed.
  if (!MakeRational(rate.numerator, rate.denominator, &check) ||
      (tickRate && !MakeRational(tickRate[0], tickRate[1], &check)))
    return E_INVALIDARG;
  return qv::ComBoundary([&]() -> HRESULT {
    *out = new RecordChannelCalcEvent(owner, numberAndKind, recordIndex, units, rate, tickRate,
                                      samples);
    (*out)->AddRef();
    return S_OK;
  });
}

}  // namespace RecordChannelFactory

}  // namespace ZELData
