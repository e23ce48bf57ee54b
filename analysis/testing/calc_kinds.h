// Calculation kinds for the tests and benchmarks: y = gain * x + offset of the first source,
// built on the calculation host the way an extension's kind is. GainEnum is the primary (and,
// cloned, the secondary) enumerator; GainCalc the calculation object that aggregates the host;
// GainClass its class object.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/calc/calcinterfaces.h"
#include "data/channels/eventchannel.h"
#include "data/recording/datainterfaces.h"
#include "framework/classobject.h"
#include "messages/startupclasses.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "platform/com/unknwn.h"
#include "utility/text/zelstring.h"

namespace calctest {

// What the enumerators of one calculation were asked, and how they answer.
struct GainStats {
  // One GainStats is shared by the primary, its clones and the GainCalc, so a test sets answers
  // and reads counts in one place, and a changed gain shows in the next block read.
  float gain = 2.0f, offset = 1.0f;
  DWORD kind = kCalcChannelClassCode;
  HRESULT initialiseAnswer = S_OK;
  HRESULT resetAnswer = S_OK;
  DWORD sourceChangedAnswer = 0;
  EnumRate rate{1, 1, 0.0};  // the output rate, in samples per tick
  // Atomic because clones count from their own reader threads, without taking recordLock for it.
  std::atomic<int> initialises{0}, resets{0}, seeks{0}, invalidatedA{0}, invalidatedB{0};
  std::atomic<int> starts{0}, sourceChangedAsked{0};
  // The last Initialise's arguments, and each source's position then (written under
  // recordLock: readers on other threads initialise their own clones at the same time).
  std::mutex recordLock;
  LONG record = -1, count = -1, flags = 0;
  double interval = 0;
  std::vector<LONG> sourcePositions;
  // A plain pointer with no reference held: whoever sets it keeps the object alive.
  IZELCalcVariables *variables = nullptr;  // offered by the primary when set (not counted)
};

// Initialise binds the first source, Next reads from it and scales in place, Reset lets it go.
// With no source bound, Next gives S_FALSE and delivers nothing.
class GainEnum final : public qv::HeapObject<ICalcEnum, IEnumFloatEx> {
 public:
  GainEnum(std::shared_ptr<GainStats> stats, bool primary)
      : m_stats(std::move(stats)), m_primary(primary) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ICalcEnum, IEnumFloatEx,
                                  qv::Member<&GainEnum::Variables, IZELCalcVariables>>(this, iid,
                                                                                       out);
  }

  // ICalcEnum
  STDMETHODIMP ForwardToHost(IUnknown *, const void *, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetHost(ICalcEnumOwner **host) override {
    *host = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP Start(IZELString *, DWORD *, LONG_PTR) override {
    ++m_stats->starts;
    return S_OK;
  }
  STDMETHODIMP HostRequest(IZELString **out, LONG_PTR, LONG_PTR) override {
    if (out) *out = nullptr;
    return S_OK;
  }
  // The copy shares the stats but starts at position 0 without a source, so it needs its own
  // Initialise. The new object's first reference passes to the caller.
  STDMETHODIMP Clone(DWORD, ICalcEnum **clone) override {
    *clone = new GainEnum(m_stats, false);
    return S_OK;
  }
  // Notes the arguments under the lock, then binds the first source; the others are asked for
  // their position but not read. The binding happens even when initialiseAnswer is a failure.
  STDMETHODIMP Initialise(LONG record, LONG count, IUnknown *const *sources, IUnitName *const *,
                          double interval, LONG flags) override {
    ++m_stats->initialises;
    {
      std::lock_guard<std::mutex> hold(m_stats->recordLock);
      m_stats->record = record;
      m_stats->count = count;
      m_stats->interval = interval;
      m_stats->flags = flags;
      m_stats->sourcePositions.clear();
      for (LONG i = 0; i < count; ++i) {
        // -1 stands for a source that is null or lacks IEnumFloatEx. A source at 100 followed by a
        // null one gives {100, -1}, so an entry's index remains the source's index.
        LONG at = -1;
        CComPtr<IEnumFloatEx> values;
        if (sources[i] && SUCCEEDED(sources[i]->QueryInterface(
                              IID_IEnumFloatEx, reinterpret_cast<void **>(&values.p))))
          values->GetPosition(&at);
        m_stats->sourcePositions.push_back(at);
      }
    }
    // The pointer has to be empty first: QueryInterface writes straight into p, and an old
    // reference there would leak.
    m_source.Release();
    if (count > 0 && sources[0])
      sources[0]->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void **>(&m_source.p));
    return m_stats->initialiseAnswer;
  }
  // Moves the enumerator's own counter and nothing else. The source is not moved here, so Next
  // reads from wherever the source stands.
  STDMETHODIMP SetPosition(LONG position) override {
    ++m_stats->seeks;
    m_position = position;
    return S_OK;
  }
  STDMETHODIMP Reset(HRESULT, DWORD *, LONG_PTR) override {
    ++m_stats->resets;
    m_source.Release();
    return m_stats->resetAnswer;
  }
  STDMETHODIMP SourceChanged(DWORD, DWORD, DWORD *result) override {
    ++m_stats->sourceChangedAsked;
    *result = m_stats->sourceChangedAnswer;
    return S_OK;
  }
  STDMETHODIMP InvalidateA(DWORD, ULONGLONG, ULONGLONG, DWORD, DWORD) override {
    ++m_stats->invalidatedA;
    return S_OK;
  }
  STDMETHODIMP InvalidateB(DWORD, DWORD, DWORD) override {
    ++m_stats->invalidatedB;
    return S_OK;
  }
  STDMETHODIMP GetUnitsAndFactor(double *, IUnitName **) override { return E_NOTIMPL; }
  STDMETHODIMP GetFlags(DWORD *flags) override {
    *flags = 0;
    return S_OK;
  }
  STDMETHODIMP GetOutputKind(DWORD *kind) override {
    *kind = m_stats->kind;
    return S_OK;
  }
  STDMETHODIMP GetOutputRate(EnumRate *rate) override {
    *rate = m_stats->rate;
    return S_OK;
  }

  // IEnumFloatEx
  STDMETHODIMP Clone(IEnumExBase **clone) override {
    *clone = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP Skip(LONG count, LONG *skipped) override {
    m_position += count;
    return m_source ? m_source->Skip(count, skipped) : S_FALSE;
  }
  STDMETHODIMP GetPosition(LONG *position) override {
    *position = m_position;
    return S_OK;
  }
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    *has = m_source ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP GetRate(EnumRate *rate) override { return GetOutputRate(rate); }
  // Reads into the caller's buffer and scales the delivered values there: with gain 2 and offset
  // 1, a 3 becomes 7. The source's HRESULT is passed on, and the position moves by what came, so
  // 40 values out of 100 asked for move it by 40. A null delivered is allowed.
  STDMETHODIMP Next(ULONG count, float *values, ULONG *delivered) override {
    ULONG got = 0;
    HRESULT hr = m_source ? m_source->Next(count, values, &got) : S_FALSE;
    const float gain = m_stats->gain, offset = m_stats->offset;
    for (ULONG i = 0; i < got; ++i) values[i] = gain * values[i] + offset;
    m_position += LONG(got);
    if (delivered) *delivered = got;
    return hr;
  }

 private:
  // Null on a clone even when the stats hold an object, so it can be reached through the primary
  // alone.
  IZELCalcVariables *Variables() const { return m_primary ? m_stats->variables : nullptr; }

  std::shared_ptr<GainStats> m_stats;
  bool m_primary;
  CComPtr<IEnumFloatEx> m_source;
  LONG m_position = 0;
};

// The settings of the gain kind: the gain and the offset (kept in memory only).
class GainSettings final : public qv::HeapObject<IPersistObject> {
 public:
  GainSettings(float gain, float offset) : gain(gain), offset(offset) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IPersistObject>(this, iid, out);
  }
  STDMETHODIMP Load(IBinInStream *) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IBinOutStream *) override { return E_NOTIMPL; }
  STDMETHODIMP GetClassId(DWORD *classId) override {
    *classId = 0;
    return S_OK;
  }
  float gain, offset;
};

// The calculation object: ICalcImplementation over the aggregated host.
class GainCalc final : public qv::HeapObject<ICalcImplementation> {
 public:
  // The host is created with this object as its outer unknown, and COM aggregation then requires
  // asking for IID_IUnknown, which gives the host's inner unknown. If creation fails, m_inner
  // stays null and SetUp ends with E_NOINTERFACE.
  explicit GainCalc(std::shared_ptr<GainStats> stats, DWORD implFlags = 0)
      : stats(std::move(stats)), implFlags(implFlags) {
    CalcEnumHostClass()->CreateInstance(static_cast<ICalcImplementation *>(this), IID_IUnknown,
                                        reinterpret_cast<void **>(&m_inner.p));
  }
  ~GainCalc() override = default;
  // IUnknown must be answered here and not by the host, so that the pair has one COM identity.
  // Requests other than these two go to the host, whose interfaces count their references on this
  // object.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == IID_ICalcImplementation)
      return qv::QueryInterfaceList<ICalcImplementation>(this, iid, out);
    if (!m_inner) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return m_inner->QueryInterface(iid, out);
  }
  STDMETHODIMP Describe(DWORD, ULONGLONG, IUnitsConversion **units, EnumRate *rate,
                        LONGLONG *length, DWORD *flags) override {
    if (units) *units = nullptr;
    if (rate) *rate = EnumRate{1, 1, 0.0};
    if (length) *length = outputLength;
    if (flags) *flags = implFlags;
    return S_OK;
  }
  // Null or foreign settings fail the cast: gain and offset stay as they are, yet the notify flag
  // is recorded and the answer is S_OK. Own settings are copied, so the object itself is not kept.
  STDMETHODIMP SetSettings(IPersistObject *settings, VARIANT_BOOL notify, LONG) override {
    settingsNotify.push_back(notify);
    if (auto *own = dynamic_cast<GainSettings *>(settings)) {
      stats->gain = own->gain;
      stats->offset = own->offset;
    }
    return S_OK;
  }
  STDMETHODIMP GetKind(DWORD *kind) override {
    *kind = 0;
    return S_OK;
  }
  STDMETHODIMP GetSettings(IPersistObject **settings) override {
    *settings = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP PassThrough1(LONG_PTR, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP PassThrough2(LONG_PTR, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP GetName(ZEL::String *name) override {
    *name = u"Gain";
    return S_OK;
  }
  STDMETHODIMP OnDetached(DWORD) override {
    ++detached;
    return S_OK;
  }

  // The host's face (no reference kept).
  template <class I>
  CComPtr<I> Face() {
    // A pointer from the aggregated host holds a reference on this object, so storing one in a
    // member would keep the GainCalc alive for ever.
    CComPtr<I> face;
    QueryInterface(__uuidof(I), reinterpret_cast<void **>(&face.p));
    return face;
  }
  // Sources, Initialise with a new primary over owner, Start.
  HRESULT SetUp(ITrevoSetCalcData *owner, ULONGLONG channelId,
                const std::vector<CalcEnumSourceInfo> &sources, ICalculationClass *calcClass = nullptr) {
    CComPtr<ICalcEnumHost> host = Face<ICalcEnumHost>();
    if (!host) return E_NOINTERFACE;
    host->SetSources(LONG(sources.size()), sources.data(), nullptr);
    CComPtr<ICalcEnum> primary;
    // Attach takes over the reference the new object starts with; plain assignment would add a
    // second one and leak the enumerator.
    primary.Attach(new GainEnum(stats, true));
    host->Initialise(calcClass, channelId, owner, primary);
    DWORD flags = 0;
    return host->Start(nullptr, &flags, 0);
  }
  // Shuts the host down, so that the enumerators let go.
  void Shutdown() {
    if (CComPtr<ICalcEnumHost> host = Face<ICalcEnumHost>()) host->Shutdown();
  }

  std::shared_ptr<GainStats> stats;
  DWORD implFlags;
  LONGLONG outputLength = 0;
  // One entry per SetSettings call, in call order, including calls whose settings were ignored.
  std::vector<VARIANT_BOOL> settingsNotify;
  int detached = 0;

 private:
  CComPtr<IUnknown> m_inner;
};

// The class object of a gain kind, for the class registry and its calculation category: it
// makes GainCalcs over source channel 0 (events when eventOutput), attached to the data, and
// answers its settings
// dialog with editAnswer, handing out editGain/editOffset settings unless cancelled.
class GainClass final : public qv::HeapObject<IVEKClassObject, ICalculationClass> {
 public:
  GainClass(DWORD classId, std::u16string name, bool eventOutput = false)
      : classId(classId), name(std::move(name)), eventOutput(eventOutput) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKClassObject, ICalculationClass>(this, iid, out);
  }
  // IVEKClassObject and ICalculationClass
  STDMETHODIMP GetClassId(DWORD *id) override {
    *id = classId;
    return S_OK;
  }
  STDMETHODIMP GetGuid(const GUID **guid) override {
    *guid = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetName(IZELString **out) override {
    ZEL::String(name.c_str()).GetInterface(out);
    return S_OK;
  }
  STDMETHODIMP IsOtherGuid(const GUID *) override { return S_FALSE; }
  STDMETHODIMP ClassReserved4() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved5() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved6() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved8() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved9() override { return E_NOTIMPL; }
  // Shows no window: it notes the arguments and answers at once. Bit 0 of editAnswer decides: S_OK
  // (0) hands out new settings, whose reference the caller owns, and S_FALSE (1) counts as
  // cancelled and leaves edited null.
  STDMETHODIMP EditSettings(HWND, IUnknown *application, IUnknown *document, IUnknown *service,
                            ULONGLONG channelId, IPersistObject *current,
                            IPersistObject **edited) override {
    ++edits;
    lastChannelId = channelId;
    lastCurrent = current;
    lastApplication = application;
    lastDocument = document;
    lastService = service;
    *edited = nullptr;
    if (!(editAnswer & 1)) *edited = new GainSettings(editGain, editOffset);
    return editAnswer;
  }
  STDMETHODIMP CreateCalculation(ULONGLONG channelId, ITrevoSetCalcData *owner,
                                 ICalculation **calculation) override {
    *calculation = nullptr;
    // Fresh stats for each calculation, so two made by one class do not share a gain. They start
    // at gain 2 and offset 1, not at editGain and editOffset.
    auto stats = std::make_shared<GainStats>();
    // Set before SetUp, because the enumerators answer GetOutputKind from these stats once the
    // host has them.
    if (eventOutput) stats->kind = ZELData::kEventChannelClassCode;
    CComPtr<GainCalc> calc;
    calc.Attach(new GainCalc(stats, implFlags));
    const std::vector<CalcEnumSourceInfo> sources{{0, 1, 0x80000000}};
    const HRESULT hr = calc->SetUp(owner, channelId, sources, this);
    if (FAILED(hr)) return hr;
    // Both faces are fetched first, so a missing one fails before AttachCalculation is called. The
    // detached face holds the GainCalc through the aggregation, which lets it outlive the local
    // pointer.
    CComPtr<ICalculation> face = calc->Face<ICalculation>();
    CComPtr<IOffLineData> offline = calc->Face<IOffLineData>();
    if (!face || !offline) return E_NOINTERFACE;
    // Anything but S_OK fails, including S_FALSE, which FAILED would let through. A null owner
    // skips the attachment and still gets a calculation.
    if (owner && owner->AttachCalculation(channelId, 0, offline) != S_OK) return E_FAIL;
    ++made;
    *calculation = face.Detach();
    return S_OK;
  }

  DWORD classId;
  std::u16string name;
  bool eventOutput;
  DWORD implFlags = 0x80000000;  // the output's length follows its rate
  HRESULT editAnswer = S_OK;
  float editGain = 3.0f, editOffset = 0.5f;
  int edits = 0, made = 0;
  ULONGLONG lastChannelId = 0;
  // Holds a reference, so a test can inspect the settings after the caller has let go; the raw
  // pointers below keep nothing alive.
  CComPtr<IPersistObject> lastCurrent;
  IUnknown *lastApplication = nullptr, *lastDocument = nullptr, *lastService = nullptr;
};

}  // namespace calctest
