/*
 * Adds two channel calculations, the absolute value and the derivative, to the class registry,
 * together with the settings object they share. The class object of a kind builds a calculation by
 * aggregating a host, giving it one source and an enumerator, starting it and attaching it to the
 * owner's data. Values are then pulled: Initialise or SetPosition opens a float enumerator on the
 * channel, and Next turns its samples into results. The calculation and the enumerator point to
 * the data without counting it, so they must not be used after it is gone.
 */
#include "extensions/calculations/calculations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "analysis/calc/calcinterfaces.h"
#include "data/blocks/enuminterfaces.h"
#include "data/recording/eventinterfaces.h"
#include "data/units/unitsconv.h"
#include "framework/application.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/atlbase.h"
#include "platform/com/com_error.h"
#include "platform/com/refcount.h"
#include "platform/com/unknwn.h"
#include "utility/unitscale.h"
#include "utility/text/zelstring.h"

namespace Calculations {

namespace {

// The id space of the kinds' class ids.
inline constexpr GUID kCalculationsSpace = qv::MakeGuid("{6D1E3B58-2A47-4C9E-B0F3-81C5D7A2E964}");

// The sources are read in the channel's base unit, at sample positions.
constexpr DWORD kSampledKind = 1;
// Added to the kind when float values are read. The queries for the unit, rate, interval and
// sample count take the plain kind.
constexpr DWORD kBaseUnits = 0x1000;
// Output: float values (kCalcChannelClassCode), their length following the output rate.
constexpr DWORD kLengthFollowsRate = 0x80000000;
// The largest LONG serves as the end, so the sample count need not be known when a source is
// opened.
constexpr LONG kEndOfRecord = 0x7FFFFFFF;

// Gives the name of both the class and its calculations, so the two agree.
const char16_t *NameOf(Formula formula) {
  return formula == Formula::AbsoluteValue ? u"Absolute Value" : u"Derivative";
}

// The plain text of the channel's base unit in a record; empty without one.
ZEL::String BaseUnitOf(IRecordData *data, DWORD record, DWORD channel) {
  ZEL::String text;
  UnitConvRep *rep = nullptr;
  // Just S_OK counts here; another success code is treated as a channel without a unit.
  if (data && data->GetUnitsConversion(kSampledKind, record, channel, &rep) == S_OK && rep) {
    IUnitsConversion *conversion = rep;
    IZELString *unit = nullptr;
    // The text comes with a reference that is released once it has been copied, and the conversion
    // is released whether or not there was a text.
    if (SUCCEEDED(conversion->GetUnitText(0, &unit)) && unit) {
      text = ZEL::String::FromInterface(unit);
      unit->Release();
    }
    conversion->Release();
  }
  return text;
}

// The enumerator of one calculation: reads its channel's samples in the base unit from the
// position it is set to (and the sample before, for the derivative) and gives the results.
class FormulaEnum final : public qv::HeapObject<ICalcEnum, IEnumFloatEx> {
 public:
  FormulaEnum(Formula formula, IRecordData *data, DWORD channel)
      : m_formula(formula), m_data(data), m_channel(channel) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ICalcEnum, IEnumFloatEx>(this, iid, out);
  }

  // ICalcEnum
  STDMETHODIMP ForwardToHost(IUnknown *, const void *, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetHost(ICalcEnumOwner **host) override {
    if (host) *host = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP Start(IZELString *, DWORD *, LONG_PTR) override { return S_OK; }
  STDMETHODIMP HostRequest(IZELString **out, LONG_PTR, LONG_PTR) override {
    if (out) *out = nullptr;
    return S_OK;
  }
  // The copy has the formula, data and channel but no record or position. It must be initialised
  // before use; until then Open fails with E_UNEXPECTED and Next delivers nothing.
  STDMETHODIMP Clone(DWORD, ICalcEnum **clone) override {
    if (!clone) return E_POINTER;
    *clone = new (std::nothrow) FormulaEnum(m_formula, m_data, m_channel);
    return *clone ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP Initialise(LONG record, LONG, IUnknown *const *, IUnitName *const *,
                          double interval, LONG) override {
    m_record = record;
    // The caller's interval is the first choice, the data's own replaces it below, and 1.0 stands
    // in when neither is usable.
    m_interval = interval > 0 && std::isfinite(interval) ? interval : 1.0;
    m_position = 0;
    if (m_data) m_data->GetSampleInterval(kSampledKind, DWORD(record), m_channel, &m_interval);
    // Checked again because the data may have written the interval. Next divides by it, so it must
    // be positive and finite; the negated comparison also catches NaN.
    if (!(m_interval > 0) || !std::isfinite(m_interval)) m_interval = 1.0;
    return Open(0);
  }
  // A negative position is taken as the start of the record.
  STDMETHODIMP SetPosition(LONG position) override { return Open(std::max<LONG>(position, 0)); }
  STDMETHODIMP Reset(HRESULT, DWORD *flags, LONG_PTR) override {
    if (flags) *flags = 0;
    // Without a source Next answers S_FALSE. The record and interval are kept, so SetPosition is
    // enough to read again.
    m_source.Release();
    m_hasPrevious = false;
    return S_OK;
  }
  STDMETHODIMP SourceChanged(DWORD, DWORD, DWORD *result) override {
    if (result) *result = 1;
    return S_OK;
  }
  STDMETHODIMP InvalidateA(DWORD, ULONGLONG, ULONGLONG, DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP InvalidateB(DWORD, DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP GetUnitsAndFactor(double *, IUnitName **) override { return E_NOTIMPL; }
  STDMETHODIMP GetFlags(DWORD *flags) override {
    if (flags) *flags = 0;
    return S_OK;
  }
  STDMETHODIMP GetOutputKind(DWORD *kind) override {
    if (!kind) return E_POINTER;
    *kind = kCalcChannelClassCode;
    return S_OK;
  }
  // One result per sample of the channel.
  STDMETHODIMP GetOutputRate(EnumRate *rate) override {
    if (!rate) return E_POINTER;
    *rate = EnumRate{1, 1, 0.0};
    // The rate stays 1 to 1 with no offset unless the data gives a rate in which neither part is
    // 0.
    LONGLONG perTick[2] = {1, 1};
    double offset = 0;
    if (m_data && m_record >= 0 &&
        SUCCEEDED(m_data->GetSampleRateAndOffset(kSampledKind, DWORD(m_record), m_channel, perTick,
                                                 &offset)) &&
        perTick[0] != 0 && perTick[1] != 0)
      *rate = EnumRate{perTick[0], perTick[1], offset};
    return S_OK;
  }

  // IEnumFloatEx
  STDMETHODIMP Clone(IEnumExBase **clone) override {
    if (clone) *clone = nullptr;
    return E_NOTIMPL;
  }
  // Opens a new source at the target instead of reading up to it. That way the derivative also
  // gets the sample before its new position.
  STDMETHODIMP Skip(LONG count, LONG *skipped) override {
    if (skipped) *skipped = 0;
    if (count < 0) return E_INVALIDARG;
    const HRESULT hr = Open(m_position + count);
    if (skipped && SUCCEEDED(hr)) *skipped = count;
    return hr;
  }
  STDMETHODIMP GetPosition(LONG *position) override {
    if (!position) return E_POINTER;
    *position = m_position;
    return S_OK;
  }
  // Tells whether a source is open; it does not read ahead.
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    if (!has) return E_POINTER;
    *has = m_source ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP GetRate(EnumRate *rate) override { return GetOutputRate(rate); }
  // The derivative is the difference to the sample before, divided by the interval. Samples 2, 5
  // and 9 at an interval of 0.5 give 6, 6 and 8: the first has no sample before it and uses (5 -
  // 2) / 0.5, the second gives the same, and the third is (9 - 5) / 0.5. The results do not depend
  // on how the samples are split over calls.
  STDMETHODIMP Next(ULONG count, float *values, ULONG *delivered) override {
    if (delivered) *delivered = 0;
    if (!values && count) return E_POINTER;
    if (!m_source) return S_FALSE;
    // The samples are read into a buffer of their own, so values is written just as far as samples
    // arrived.
    std::vector<float> read(count);
    ULONG got = 0;
    const HRESULT hr = m_source->Next(count, read.data(), &got);
    if (FAILED(hr)) return hr;
    for (ULONG i = 0; i < got; ++i) {
      const float x = read[i];
      if (m_formula == Formula::AbsoluteValue) {
        values[i] = std::fabs(x);
        continue;
      }
      // True at the start of a record, and also when Open could not read the sample before its
      // position.
      if (!m_hasPrevious) {
        // A record's first sample: the difference to the sample after it.
        float next = x;
        if (i + 1 < got) {
          next = read[i + 1];
        } else {
          // The block ends with this sample, so the next one is read through a second enumerator.
          // Reading it from m_source would move that on and lose the sample for the next call.
          CComPtr<IEnumFloatEx> ahead;
          if (m_data && SUCCEEDED(m_data->MakeFloatEnum(kSampledKind | kBaseUnits, m_channel,
                                                        Position(m_position + LONG(i) + 1),
                                                        kEndOfRecord, nullptr, &ahead.p)) &&
              ahead) {
            ULONG one = 0;
            // Starts as the sample itself: with no sample after it, as in a record of one, the
            // derivative is 0.
            float value = x;
            if (SUCCEEDED(ahead->Next(1, &value, &one)) && one == 1) next = value;
          }
        }
        values[i] = float((double(next) - double(x)) / m_interval);
      } else {
        // The difference is taken in double and narrowed to float at the end, which loses less
        // when the samples lie close together.
        values[i] = float((double(x) - double(m_previous)) / m_interval);
      }
      // Kept beyond this call, so the first sample of the next block has its predecessor.
      m_previous = x;
      m_hasPrevious = true;
    }
    // Moved on after the loop, because the look-ahead above counts from the start of the block.
    m_position += LONG(got);
    if (delivered) *delivered = got;
    // The source's own code is passed on, so a success code other than S_OK reaches the caller
    // together with the count.
    return hr;
  }

 private:
  // The record goes in the upper 32 bits and the sample in the lower: record 2, sample 5 is
  // 0x0000000200000005. The casts to DWORD keep a sign from spreading into the upper half.
  ULONGLONG Position(LONG sample) const {
    return ULONGLONG(DWORD(m_record)) << 32 | DWORD(sample);
  }
  // Reads from sample position on (the derivative from the sample before it).
  HRESULT Open(LONG position) {
    // The old source and previous sample go first, so a failed opening cannot leave values of
    // another position behind.
    m_source.Release();
    m_hasPrevious = false;
    m_position = position;
    if (!m_data || m_record < 0) return E_UNEXPECTED;
    // For position 100 the derivative opens at 99 and reads one sample below, which leaves the
    // source at 100. Position 0 has nothing before it.
    const bool before = m_formula == Formula::Derivative && position > 0;
    const HRESULT hr =
        m_data->MakeFloatEnum(kSampledKind | kBaseUnits, m_channel,
                              Position(before ? position - 1 : position), kEndOfRecord, nullptr,
                              &m_source.p);
    if (FAILED(hr) || !m_source) return FAILED(hr) ? hr : E_FAIL;
    if (before) {
      ULONG one = 0;
      float value = 0;
      // If this read fails the opening still succeeds, and Next uses the difference to the
      // following sample instead.
      if (SUCCEEDED(m_source->Next(1, &value, &one)) && one == 1) {
        m_previous = value;
        m_hasPrevious = true;
      }
    }
    return S_OK;
  }

  Formula m_formula;
  IRecordData *m_data;  // not counted: the data holds the calculation
  DWORD m_channel;
  // No record until Initialise; Open refuses to work before that.
  LONG m_record = -1;
  double m_interval = 1.0;
  CComPtr<IEnumFloatEx> m_source;
  LONG m_position = 0;
  bool m_hasPrevious = false;
  // Has a meaning just while m_hasPrevious is true.
  float m_previous = 0;
};

// The calculation object: its implementation face over the aggregated host.
class FormulaCalc final : public qv::HeapObject<ICalcImplementation> {
 public:
  FormulaCalc(Formula formula, IRecordData *data, DWORD channel)
      : m_formula(formula), m_data(data), m_channel(channel) {}
  // Answers for IUnknown and its own interface and passes other requests to the host. Since
  // IUnknown is answered here, the two objects appear as one with a single identity, as COM
  // aggregation requires.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == IID_ICalcImplementation)
      return qv::QueryInterfaceList<ICalcImplementation>(this, iid, out);
    if (!out) return E_POINTER;
    *out = nullptr;
    // Before MakeHost and after DropHost there is no host to ask.
    return m_inner ? m_inner->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  // The host, made aggregated through the registry.
  HRESULT MakeHost(IVEKClassRegistry *registry) {
    // This object is passed as the outer one. COM then requires IID_IUnknown to be asked for,
    // which gives the host's own inner IUnknown; asking that for an interface does not lead back
    // here.
    const DWORD hostClass = VEKDynamicId<GUID_VEKFrameworkSpace, 17>();
    return registry->CreateInstance(static_cast<ICalcImplementation *>(this), hostClass,
                                    IID_IUnknown, reinterpret_cast<void **>(&m_inner.p));
  }
  // Used when creation fails after the host was made. From then on the object offers just its own
  // two interfaces.
  void DropHost() { m_inner.Release(); }

  // Each result is optional and is filled in just when its pointer is given. The length is the
  // channel's own sample count, or 0 when it cannot be had, since there is one result per sample.
  STDMETHODIMP Describe(DWORD record, ULONGLONG, IUnitsConversion **units, EnumRate *rate,
                        LONGLONG *length, DWORD *flags) override {
    if (rate) *rate = EnumRate{1, 1, 0.0};
    if (length) {
      *length = 0;
      LONG count = 0;
      if (m_data && SUCCEEDED(m_data->GetNumSamples(kSampledKind, record, m_channel, &count)))
        *length = count;
    }
    if (flags) *flags = kLengthFollowsRate;
    if (!units) return S_OK;
    *units = nullptr;
    // The work with strings runs inside the boundary, so that an exception does not leave a COM
    // method.
    return qv::ComBoundary([&]() -> HRESULT {
      ZEL::String unit = BaseUnitOf(m_data, record, m_channel);
      // A channel in V gives "V/s", and one without a unit gives "/s". The absolute value keeps
      // the unit as it is.
      if (m_formula == Formula::Derivative) unit += u"/s";
      IUnitsConversionClass *unitsClass = UnitConvert::GetClassObject();
      // Without the units class the call succeeds and *units stays null.
      if (!unitsClass) return S_OK;
      const UnitScaleInfo plain = {1, 0, std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), 4, 1, 0};
      unitsClass->Create(0, &plain, unit.AsInterface(), nullptr, nullptr, units);
      return S_OK;
    });
  }
  STDMETHODIMP SetSettings(IPersistObject *, VARIANT_BOOL, LONG) override { return S_OK; }
  STDMETHODIMP GetKind(DWORD *kind) override {
    if (kind) *kind = 0;
    return S_OK;
  }
  // S_FALSE with a null pointer says that the calculation has no settings of its own to give.
  STDMETHODIMP GetSettings(IPersistObject **settings) override {
    if (settings) *settings = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP PassThrough1(LONG_PTR, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP PassThrough2(LONG_PTR, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP GetName(ZEL::String *name) override {
    if (!name) return E_POINTER;
    *name = NameOf(m_formula);
    return S_OK;
  }
  STDMETHODIMP OnDetached(DWORD) override { return S_OK; }

 private:
  Formula m_formula;
  IRecordData *m_data;  // not counted: the data holds the calculation
  DWORD m_channel;
  CComPtr<IUnknown> m_inner;
};

// The settings of a kind: the kinds have nothing to set, but a calculation is set up with a
// settings object, which the document keeps and saves. Its stream form is one version word.
constexpr DWORD kSettingsVersion = 1;
// Number 3 of the id space; the two kinds have 1 and 2. The numbers must stay distinct, or two
// classes would claim the same id.
DWORD SettingsClassId() { return VEKDynamicId<kCalculationsSpace, 3>(); }

class FormulaSettings final : public qv::HeapObject<IPersistObject> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IPersistObject>(this, iid, out);
  }
  STDMETHODIMP Load(IBinInStream *in) override {
    if (!in) return E_POINTER;
    DWORD version = 0;
    const HRESULT hr = in->ReadLong(&version);
    if (FAILED(hr)) return hr;
    // Accepts version 1 and those above it, and refuses 0. Just the version word is read, whatever
    // the version.
    return version >= 1 ? S_OK : E_FAIL;
  }
  STDMETHODIMP Save(IBinOutStream *out) override {
    return out ? out->WriteLong(kSettingsVersion) : E_POINTER;
  }
  STDMETHODIMP GetClassId(DWORD *classId) override {
    if (!classId) return E_POINTER;
    *classId = SettingsClassId();
    return S_OK;
  }
};

// The class object of the settings, through which the registry reads them back.
class FormulaSettingsClass final : public qv::HeapObject<IPersistClassObject> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // The base interfaces are listed as well, so the object can also be asked for as a plain class
    // object.
    return qv::QueryInterfaceList<IPersistClassObject, IGenericClassObject, IVEKClassObject>(
        this, iid, out);
  }
  STDMETHODIMP GetClassId(DWORD *id) override {
    if (!id) return E_POINTER;
    *id = SettingsClassId();
    return S_OK;
  }
  STDMETHODIMP GetGuid(const GUID **guid) override {
    if (guid) *guid = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetName(IZELString **out) override {
    if (!out) return E_POINTER;
    ZEL::String(u"class CalculationSettings").GetInterface(out);
    return S_OK;
  }
  STDMETHODIMP IsOtherGuid(const GUID *) override { return S_FALSE; }
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The settings cannot be aggregated.
    if (outer) return E_FAIL;
    CComPtr<IPersistObject> made;
    // Attach takes over the reference the object is created with. QueryInterface then adds the
    // caller's, and when the interface is not supported the object is freed on return.
    made.Attach(new (std::nothrow) FormulaSettings());
    return made ? made->QueryInterface(iid, object) : E_OUTOFMEMORY;
  }
  STDMETHODIMP CreateFromStream(DWORD, IBinInStream *in, IPersistObject **object) override {
    if (!object) return E_POINTER;
    *object = new (std::nothrow) FormulaSettings();
    if (!*object) return E_OUTOFMEMORY;
    // Without a stream the new object is returned as it is, which is complete because the settings
    // hold no data.
    return in ? (*object)->Load(in) : S_OK;
  }
};

// Gives the object's interface with a counted reference, or null when there is no object or it
// lacks the interface. Callers have to test the result.
template <class I>
CComPtr<I> FaceOf(IUnknown *object) {
  CComPtr<I> face;
  if (object) object->QueryInterface(qv::IidOf<I>(), reinterpret_cast<void **>(&face.p));
  return face;
}

// The class object of a kind.
class FormulaClass final : public qv::HeapObject<IVEKClassObject, ICalculationClass> {
 public:
  explicit FormulaClass(Formula formula) : m_formula(formula) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKClassObject, ICalculationClass>(this, iid, out);
  }
  STDMETHODIMP GetClassId(DWORD *id) override {
    if (!id) return E_POINTER;
    *id = m_formula == Formula::AbsoluteValue ? AbsoluteValueClassId() : DerivativeClassId();
    return S_OK;
  }
  STDMETHODIMP GetGuid(const GUID **guid) override {
    if (guid) *guid = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetName(IZELString **out) override {
    if (!out) return E_POINTER;
    ZEL::String(NameOf(m_formula)).GetInterface(out);
    return S_OK;
  }
  STDMETHODIMP IsOtherGuid(const GUID *) override { return S_FALSE; }
  STDMETHODIMP ClassReserved4() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved5() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved6() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved8() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved9() override { return E_NOTIMPL; }
  // Nothing to edit: the choice is taken as it is, with the kinds' settings object.
  STDMETHODIMP EditSettings(HWND, IUnknown *, IUnknown *, IUnknown *, ULONGLONG, IPersistObject *,
                            IPersistObject **edited) override {
    // The settings passed in are not looked at: the caller gets a new object, which it owns.
    if (!edited) return E_POINTER;
    *edited = new (std::nothrow) FormulaSettings();
    return *edited ? S_OK : E_OUTOFMEMORY;
  }
  // The order matters: the host is made first, since it supplies the interfaces used afterwards;
  // it gets its source and enumerator before Start; and the data is attached last, when the
  // calculation is running. Each failure on the way undoes what was done up to there.
  STDMETHODIMP CreateCalculation(ULONGLONG channelId, ITrevoSetCalcData *owner,
                                 ICalculation **calculation) override {
    if (!calculation) return E_POINTER;
    *calculation = nullptr;
    if (!owner) return E_INVALIDARG;
    return qv::ComBoundary([&]() -> HRESULT {
      IVEKClassRegistry *registry = VEK::GetClassRegistry();
      CComPtr<IRecordData> data = FaceOf<IRecordData>(owner);
      if (!registry || !data) return E_FAIL;
      // The channel number is the low 32 bits of the id. The host and the owner are given the
      // whole id.
      const DWORD channel = DWORD(channelId);
      CComPtr<FormulaCalc> calc;
      calc.Attach(new FormulaCalc(m_formula, data, channel));
      HRESULT hr = calc->MakeHost(registry);
      if (FAILED(hr)) return hr;
      // The host's interfaces are asked for through the calculation, which passes the request on.
      // Under the aggregation rules their references count on the outer object, so holding one of
      // them keeps the whole calculation alive.
      CComPtr<ICalcEnumHost> host = FaceOf<ICalcEnumHost>(static_cast<ICalcImplementation *>(calc.p));
      CComPtr<ICalculation> face = FaceOf<ICalculation>(static_cast<ICalcImplementation *>(calc.p));
      CComPtr<IOffLineData> offline =
          FaceOf<IOffLineData>(static_cast<ICalcImplementation *>(calc.p));
      // The three are needed together. Nothing has been started yet, so it is enough to drop the
      // host.
      if (!host || !face || !offline) {
        calc->DropHost();
        return E_NOINTERFACE;
      }
      // One source: the channel's own samples.
      const CalcEnumSourceInfo source{LONG(channel), kSampledKind, 0x80000000};
      // The class id fills the first four bytes and the rest stays 0, so the two kinds have
      // different identities on the same channel.
      BYTE identity[16] = {};
      DWORD classId = 0;
      GetClassId(&classId);
      std::memcpy(identity, &classId, sizeof classId);
      host->SetSources(1, &source, identity);
      CComPtr<ICalcEnum> primary;
      primary.Attach(new FormulaEnum(m_formula, data, channel));
      host->Initialise(this, channelId, owner, primary);
      DWORD flags = 0;
      hr = host->Start(nullptr, &flags, 0);
      // The host has been initialised by now, so it is shut down before it is released.
      if (FAILED(hr)) {
        host->Shutdown();
        calc->DropHost();
        return hr;
      }
      // Attached, the data makes the output's record channel in every record.
      hr = owner->AttachCalculation(channelId, 0x40000000, offline);
      // Just S_OK means attached. Another success code is turned into E_FAIL, so the caller is not
      // told of success while *calculation is null.
      if (hr != S_OK) {
        host->Shutdown();
        calc->DropHost();
        return FAILED(hr) ? hr : E_FAIL;
      }
      *calculation = face.Detach();
      // The reference held in face now belongs to the caller and keeps the calculation alive when
      // the local pointers are released.
      return S_OK;
    });
  }

 private:
  Formula m_formula;
};

}  // namespace

DWORD AbsoluteValueClassId() { return VEKDynamicId<kCalculationsSpace, 1>(); }
DWORD DerivativeClassId() { return VEKDynamicId<kCalculationsSpace, 2>(); }

// The two class objects are made on first use and kept until the program ends, so the pointer is
// returned without a reference for the caller to release.
ICalculationClass *ClassOf(Formula formula) {
  static FormulaClass *absolute = new FormulaClass(Formula::AbsoluteValue);
  static FormulaClass *derivative = new FormulaClass(Formula::Derivative);
  return formula == Formula::AbsoluteValue ? absolute : derivative;
}

// The caller owns the new object and has to release it.
IPersistObject *NewSettings() { return new FormulaSettings(); }

// Registers the settings class first and then the two kinds under their category. It stops at the
// first failure, and what was registered before that stays registered.
HRESULT RegisterCalculationClasses(IVEKClassRegistry *registry) {
  if (!registry) return E_FAIL;
  return qv::ComBoundary([&]() -> HRESULT {
    // Made once and kept, so a second call registers the same object again.
    static FormulaSettingsClass *settings = new FormulaSettingsClass();
    const HRESULT made = registry->RegisterClassObject(settings);
    if (FAILED(made)) return made;
    for (Formula formula : {Formula::AbsoluteValue, Formula::Derivative}) {
      CComPtr<IVEKClassObject> object = FaceOf<IVEKClassObject>(ClassOf(formula));
      if (!object) return E_FAIL;
      const HRESULT hr = registry->Register(object, kCalculationClassCategory, 0);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  });
}

}  // namespace Calculations

// Registers nothing and reports success.
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterClassObjectsInDuzirArovoz(
    IVEKApplication *) {
  return S_OK;
}

// Takes the registry from the application and falls back on the program's own when there is no
// application or it gives none. With neither, the registration returns E_FAIL.
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterClassObjects(
    IVEKApplication *application) {
  CComPtr<IVEKClassRegistry> registry;
  if (application) application->GetClassRegistry(&registry.p);
  if (!registry) registry = VEK::GetClassRegistry();
  return Calculations::RegisterCalculationClasses(registry);
}
