// The calculation host: the object every calculation kind aggregates and builds itself on. It
// answers what the recording data asks of a calculated channel (ICalculation, IOffLineData,
// ICalculationOutput, ICalculationSettings, the online faces, ISimpleObserver) on the
// calculation's behalf, and offers the calculation ICalcEnumHost. The calculation supplies
// ICalcImplementation on its outer object and a primary ICalcEnum; the host clones a secondary
// from it for offline reading.
//
// Use: create aggregated through the "CalcEnumHost" class object; SetSources; Initialise;
// Start; then the data drives it; Detach or Shutdown ends it.
//
// Threads: offline readers get the secondary enumerator wrapped in a CalcEnumShimLock, which
// holds the host lock (re-entrant) from its making to its release, so one thread at a time
// drives the secondary. A thread that finds the lock held by another thread's shim gets a shim
// over its own initialised clone of the primary instead of waiting. Everything else (set-up,
// the primary, the online path, change queries) is the GUI thread's. Reference counts are
// atomic. Nothing throws across a face.
#pragma once

#include <cstring>
#include <optional>
#include <vector>

#include <array>
#include <atomic>

#include "analysis/calc/calcinterfaces.h"
#include "data/blocks/blockdata.h"
#include "messages/startupclasses.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "platform/kernel/sync.h"
#include "storage/heap.h"

namespace CalcEnums {

// ICalculation and ICalculationSettings both have a Detach: the data's removal of a calculation
// and the data's own end. These faces tell them apart.
struct CalculationFace : ICalculation {
  STDMETHODIMP Detach() final { return DetachCalculation(); }
  virtual HRESULT DetachCalculation() = 0;
};
struct CalculationSettingsFace : ICalculationSettings {
  STDMETHODIMP Detach() final { return OnDataDestroyed(); }
  virtual HRESULT OnDataDestroyed() = 0;
};

class EnumHost final : public AggEnumHostBase,
                       public CalculationFace,
                       public IOffLineData,
                       public IOnlineDataSink,
                       public ICalcEnumHost,
                       public IOnlineDataSource,
                       public ISimpleObserver,
                       public ICalculationOutput,
                       public CalculationSettingsFace {
 public:
  // Asks outer (when given) for its ICalcImplementation and keeps it without a reference.
  explicit EnumHost(IUnknown *outer);
  ~EnumHost() override;

  // The maker the class object uses once InstallEnumHost has run.
  static AggEnumHostBase *Make(IUnknown *outer) { return new EnumHost(outer); }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return AggEnumHostBase::QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AggEnumHostBase::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return AggEnumHostBase::Release(); }

  // ICalculation
  STDMETHODIMP SetSettings(IPersistObject *settings, LONG notify, LONG extra) override;
  // Removes the calculation from its channel and tells the outer.
  HRESULT DetachCalculation() override;
  STDMETHODIMP GetVersion(LONG *version) override;
  STDMETHODIMP GetChannel(ULONGLONG *channelId) override;
  STDMETHODIMP GetSettings(IPersistObject **settings) override;
  STDMETHODIMP GetClass(ICalculationClass **calcClass) override;
  STDMETHODIMP GetClassId(DWORD *classId) override;

  // IOffLineData: whether every source has data in the record (-1 and S_OK, else 0 and
  // S_FALSE); the record channel of the output; its units; the change queries; the two
  // invalidations.
  STDMETHODIMP CanMakeRecordChannel(DWORD record, ULONGLONG channelId, LONG *can) override;
  STDMETHODIMP MakeRecordChannel(DWORD record, ULONGLONG channelId,
                                 IZELRecordChannel **out) override;
  STDMETHODIMP GetUnitsConversion(DWORD record, ULONGLONG channelId,
                                  IUnitsConversion **conversion) override;
  // calculated: bit 0 the asking channel's calculated flag; flags: the tick asked about.
  STDMETHODIMP DependsOn(ULONGLONG channelId, LONG calculated, LONG flags, LONG *uses) override;
  STDMETHODIMP GetRecalcFlags(DWORD *flags) override;
  STDMETHODIMP OnDataChanged(DWORD flags, ULONGLONG start, ULONGLONG end, DWORD firstRecord,
                             DWORD recordEnd) override;
  STDMETHODIMP OnRecordsChanged(IUnknown *sender, DWORD firstRecord, DWORD recordEnd) override;

  // IOnlineDataSink: the data's state codes are the sampling events (0x80070003 stops the
  // updates of the target, E_ACCESSDENIED gives it its length and aborts it).
  STDMETHODIMP OnStateChange(HRESULT code, LONG_PTR value) override;
  STDMETHODIMP GetSortOrder(LONG *order) override;

  // ICalcEnumHost
  STDMETHODIMP SetSources(LONG count, const CalcEnumSourceInfo *infos,
                          const BYTE *identity) override;
  STDMETHODIMP PrimaryRequest(IZELString **out, LONG_PTR a, LONG_PTR b) override;
  STDMETHODIMP Start(IZELString *settings, DWORD *flags, LONG_PTR reserved) override;
  STDMETHODIMP AutoScaleAt(IUnknown *target, const LONG start[2], const LONG end[2], float *top,
                           float *bottom, DWORD flags) override;
  STDMETHODIMP Initialise(ICalculationClass *calcClass, ULONGLONG channelId,
                          ITrevoSetCalcData *owner, ICalcEnum *primary) override;
  STDMETHODIMP GetSource(LONG index, LONG *count, CalcEnumSourceInfo *info) override;
  STDMETHODIMP GetIdentity(BYTE block[16]) override;
  STDMETHODIMP AutoScale(IUnknown *target, ULONGLONG start, ULONGLONG end, float *top,
                         float *bottom, DWORD flags) override;
  STDMETHODIMP IsEventOutput(VARIANT_BOOL *isEvent) override;
  STDMETHODIMP GetCalcVariables(IZELCalcVariables **variables) override;
  STDMETHODIMP Shutdown() override;
  STDMETHODIMP GetEnum(LONG which, ICalcEnum **out) override;
  STDMETHODIMP SetUnitsConversion(DWORD reserved, IUnitsConversion *conversion) override;
  STDMETHODIMP GetUnitsConversion(IUnitsConversion **conversion) override;

  // IOnlineDataSource
  STDMETHODIMP SetOnlineTarget(DWORD reserved, IUnknown *recordChannel, IUnknown *allocator,
                               LONGLONG startCount) override;

  // ISimpleObserver: code 0 (a variable of the primary changed) recomputes the channel.
  STDMETHODIMP OnNotify(DWORD code, IUnknown *subject, LONG_PTR arg) override;

  // ICalculationOutput: the offline enumerator (bit 31 of flags: the primary, unlocked; bit
  // 29: no seek), positioned at firstSample of the output.
  STDMETHODIMP GetScaling(double pair[2]) override;
  STDMETHODIMP MakeDataEnum(DWORD flags, ULONGLONG position, LONGLONG firstSample,
                            IUnknown *channel, IUnknown **out) override;

  // ICalculationSettings. Its Detach, as the data ends, only lets the enumerators go.
  HRESULT OnDataDestroyed() override;
  STDMETHODIMP GetResultClass(LONG index, DWORD *classCode) override;
  STDMETHODIMP GetSourceCount(LONG *count) override;
  STDMETHODIMP GetPrimarySource(ULONGLONG *channelId) override;
  STDMETHODIMP GetFlags(DWORD *flags) override;
  STDMETHODIMP SetOutputUnits(IUnitsConversion *units) override;
  STDMETHODIMP GetUnitsObject(IUnknown **object) override;
  STDMETHODIMP SettingsReserved10() override { return E_NOTIMPL; }
  STDMETHODIMP SettingsReserved11() override { return E_NOTIMPL; }
  STDMETHODIMP SettingsReserved12() override { return E_NOTIMPL; }
  STDMETHODIMP SettingsReserved13() override { return E_NOTIMPL; }
  STDMETHODIMP SettingsReserved14() override { return E_NOTIMPL; }
  // Slots 15 and 16 are ICalcEnumHost's SetUnitsConversion and GetUnitsConversion.

  // The live relay (the recording's sampling reaches it through the calculated record
  // channel). The target is the one SetOnlineTarget gave.
  HRESULT OnRecordStart(LONG record, IUnknown *source, LONG_PTR c, LONG_PTR d, LONG flag);
  HRESULT OnDataAdded(LONGLONG count);
  HRESULT OnRecordEnd(HRESULT reason, DWORD *flags, LONG_PTR reserved);
  HRESULT OnSamplingEvent(HRESULT code, LONG_PTR data);
  HRESULT CanSample(IZELString **message, VARIANT_BOOL *flag);
  // 100 when a source reads channel with this kind, else 0x80000000.
  HRESULT GetChannelInterest(LONG channel, LONG calcFlag, DWORD kind, LONG *interest);

  // The offline enumerator of the calculation's output (IOffLineData's GetEnum).
  HRESULT GetOutputEnum(DWORD flags, ULONGLONG position, LONGLONG start, ICalcEnum **out);
  // The result of GetSourceChange for a channel id with its kind byte.
  HRESULT GetSourceChange(ULONGLONG channelId, LONG calcFlag, DWORD tick, LONG *result);

  LONG LastInitialisedRecord() const { return m_lastRecord.load(); }
  DWORD ImplementationFlags() const { return m_implFlags; }

 protected:
  HRESULT QueryFace(REFIID iid, void **out) override;

 private:
  friend class CalcEnumShimLock;

  // The effective kind of a source for a caller's calculated flag (0 never matches).
  static DWORD EffectiveKind(DWORD kindFlags, LONG calcFlag);
  void ForgetRecord() { m_lastRecord = -1; }
  HRESULT ChannelIndexAndKind(DWORD *index, DWORD *kind) const;
  void SendRange(IUnknown *target, double top, double bottom, IZELRecordChannel *channel);

  // Counted.
  CComPtr<ICalcEnum> m_primary;
  CComPtr<ICalcEnum> m_secondary;
  CComPtr<IZELBlockDataCpp> m_scratchBlock;
  CComPtr<IHeap> m_heap;
  CRITICAL_SECTION m_lock;
  // Not counted: the owner keeps the calculation, which keeps the host.
  ITrevoSetCalcData *m_owner = nullptr;
  IRecordData *m_data = nullptr;
  ICalculationClass *m_class = nullptr;
  ULONGLONG m_channelId = 0;
  std::optional<std::array<BYTE, 16>> m_identity;
  std::vector<CalcEnumSourceInfo> m_sources;
  ICalcImplementation *m_impl = nullptr;  // the outer's, not counted
  CComPtr<ICalcOnlineTarget> m_target;
  CComPtr<IUnknown> m_allocator;
  CComPtr<IUnitsConversion> m_units;
  LONGLONG m_onlineTotal = 0;
  std::atomic<LONG> m_lastRecord{-1};
  DWORD m_implFlags = 0;
  bool m_stopped = false;
};

// An offline enumerator handed to one reader: forwards ICalcEnum to the wrapped enumerator and
// answers its IEnumFloatEx or IEnumEventEx itself. Holds the host lock from its making to its
// release when made over the host's secondary; a private clone needs no lock.
class CalcEnumShimLock final : public qv::HeapObject<ICalcEnum, IEnumFloatEx, IEnumEventEx> {
 public:
  // Enters lock (when given) at once; one reference.
  CalcEnumShimLock(ICalcEnum *wrapped, CRITICAL_SECTION *lock);
  ~CalcEnumShimLock() override;

  // The wrapped enumerator's faces, each answered by the shim while it has one; any other IID
  // is asked of the wrapped enumerator.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;

  // ICalcEnum
  STDMETHODIMP ForwardToHost(IUnknown *object, const void *record, LONG value) override {
    return m_wrapped->ForwardToHost(object, record, value);
  }
  STDMETHODIMP GetHost(ICalcEnumOwner **host) override { return m_wrapped->GetHost(host); }
  STDMETHODIMP Start(IZELString *settings, DWORD *flags, LONG_PTR reserved) override {
    return m_wrapped->Start(settings, flags, reserved);
  }
  STDMETHODIMP HostRequest(IZELString **out, LONG_PTR a, LONG_PTR b) override {
    return m_wrapped->HostRequest(out, a, b);
  }
  STDMETHODIMP Clone(DWORD reserved, ICalcEnum **clone) override {
    return m_wrapped->Clone(reserved, clone);
  }
  STDMETHODIMP Initialise(LONG record, LONG count, IUnknown *const *sources,
                          IUnitName *const *units, double sampleInterval, LONG flags) override {
    return m_wrapped->Initialise(record, count, sources, units, sampleInterval, flags);
  }
  STDMETHODIMP SetPosition(LONG position) override { return m_wrapped->SetPosition(position); }
  STDMETHODIMP Reset(HRESULT reason, DWORD *flags, LONG_PTR reserved) override {
    return m_wrapped->Reset(reason, flags, reserved);
  }
  STDMETHODIMP SourceChanged(DWORD sourceIndex, DWORD position, DWORD *result) override {
    return m_wrapped->SourceChanged(sourceIndex, position, result);
  }
  STDMETHODIMP InvalidateA(DWORD a, ULONGLONG b, ULONGLONG c, DWORD d, DWORD e) override {
    return m_wrapped->InvalidateA(a, b, c, d, e);
  }
  STDMETHODIMP InvalidateB(DWORD reserved, DWORD a, DWORD b) override {
    return m_wrapped->InvalidateB(reserved, a, b);
  }
  STDMETHODIMP GetUnitsAndFactor(double *factor, IUnitName **unit) override {
    return m_wrapped->GetUnitsAndFactor(factor, unit);
  }
  STDMETHODIMP GetFlags(DWORD *flags) override { return m_wrapped->GetFlags(flags); }
  STDMETHODIMP GetOutputKind(DWORD *kind) override { return m_wrapped->GetOutputKind(kind); }
  STDMETHODIMP GetOutputRate(EnumRate *rate) override { return m_wrapped->GetOutputRate(rate); }

  // IEnumFloatEx (and the members IEnumEventEx shares with it)
  STDMETHODIMP Clone(IEnumExBase **clone) override;
  STDMETHODIMP Skip(LONG count, LONG *skipped) override;
  STDMETHODIMP GetPosition(LONG *position) override;
  STDMETHODIMP HasData(VARIANT_BOOL *has) override;
  STDMETHODIMP GetRate(EnumRate *rate) override;
  STDMETHODIMP Next(ULONG count, float *values, ULONG *delivered) override {
    return m_values ? m_values->Next(count, values, delivered) : E_NOINTERFACE;
  }

  // IEnumEventEx
  STDMETHODIMP Next(ULONG capacity, LONG end, void *buffer, LONG *count, LONG *reached) override {
    return m_events ? m_events->Next(capacity, end, buffer, count, reached) : E_NOINTERFACE;
  }
  STDMETHODIMP Seek(LONG direction, LONG from, LONG to, LONG limit) override {
    return m_events ? m_events->Seek(direction, from, to, limit) : E_NOINTERFACE;
  }
  STDMETHODIMP Clone(IEnumEventEx **clone) override;
  STDMETHODIMP GetEventSize(DWORD *size) override {
    return m_events ? m_events->GetEventSize(size) : E_NOINTERFACE;
  }
  STDMETHODIMP GetEventTag(DWORD *tag) override {
    return m_events ? m_events->GetEventTag(tag) : E_NOINTERFACE;
  }
  STDMETHODIMP Reserved() override { return m_events ? m_events->Reserved() : E_NOINTERFACE; }

  ICalcEnum *Wrapped() const { return m_wrapped; }

 private:
  IEnumFloatEx *ValueFace() { return m_values ? static_cast<IEnumFloatEx *>(this) : nullptr; }
  IEnumEventEx *EventFace() { return m_events ? static_cast<IEnumEventEx *>(this) : nullptr; }

  CComPtr<ICalcEnum> m_wrapped;
  CComPtr<IEnumFloatEx> m_values;
  CComPtr<IEnumEventEx> m_events;
  CRITICAL_SECTION *m_lock;
};

// Makes the "CalcEnumHost" class object build this host. Start-up calls it once.
void InstallEnumHost();

}  // namespace CalcEnums
