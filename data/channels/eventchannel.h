// The record channel of an event channel: events (time-stamped records of E bytes, a double
// value at byte 8) kept in the slot storage, loaded from the channel's calculation as they
// are read, and appended online while the record is sampled. It answers the record channel
// operations on events and IEventContainer.
//
// Threads: the storage's locks guard the events (readers search under the reader lock; the
// online append, StopSampling and OnRecordStop take the writer lock). The calculation is held
// with a reference, so replacing it while the channel or an enumerator lives cannot leave it
// dangling.
#pragma once

#include "data/enums/eventstorage.h"
#include "data/recording/eventinterfaces.h"
#include "data/recording/recordchannel.h"

namespace ZELData {

inline constexpr DWORD kEventChannelClassCode = 0x801B0002;
inline constexpr DWORD kEventElementType = 0x40000000;

class RecordChannelCalcEvent final : public RecordChannelBase,
                                     public SlotStoragePolicy,
                                     public IEventContainer {
 public:
  // samples: the sample count. The heap is the owner's of kind 1 (the process's without one).
  RecordChannelCalcEvent(IUnknown *owner, ULONGLONG numberAndKind, LONG recordIndex,
                         const UnitConvHandle *units, const RateRecord &rate,
                         const LONGLONG tickRate[2], LONGLONG samples);
  // The base fields and an empty storage of the same event size and tag; the calculation and
  // heap gain a reference.
  RecordChannelCalcEvent(const RecordChannelCalcEvent &other);
  ~RecordChannelCalcEvent() override;

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return RecordChannelBase::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return RecordChannelBase::Release(); }

  // IEventContainer: raw events of [start, end).
  STDMETHODIMP MakeEventEnum(DWORD flags, LONG start, LONG end, const double *pair,
                             IEnumEventEx **out) override;

  // ---- Storage services
  LONG ChannelNumber() const override { return LONG(m_number); }
  // The calculation's event data from firstSample (flags 0x80000000, 0xC0000000 while
  // sampling); E_FAIL without a calculation or events.
  HRESULT OpenEventSource(LONG firstSample, IEnumEventEx **source) override;
  IHeap *EventHeap() override { return m_heap; }
  bool IsSampling() const override { return m_sampling; }
  LONG TickCount() const override { return m_ticks; }
  EnumRate ChannelRate() const override;
  IUnknown *StorageOwner() override { return static_cast<IEventContainer *>(this); }

  // ---- Record channel operations on events
  HRESULT Clone(IZELRecordChannelCpp **out) override;
  HRESULT SetOwner(DWORD, IUnknown *) override { return E_NOTIMPL; }
  // While sampling: the reported end when it lies past the last appended position + 1, else
  // that position + 1. S_FALSE when not sampling.
  HRESULT GetNumSamples64(DWORD flags, LONGLONG *count) const override;
  // {minimum, maximum} of the event values of [start, end] (ticks); S_FALSE from the length on
  // or when there are no finite values.
  HRESULT GetDataRange(DWORD flags, LONG start, LONG end, DWORD reserved, IProgress *progress,
                       double out[2]) override;
  // The last event at or before the position (a tick): its value, or the no-value NaN.
  HRESULT GetValueAt(DWORD flags, LONG position, const double *scale, double *value) override;
  HRESULT GetValueAtFloat(DWORD flags, LONG position, const double *scale, float *value) override;
  // Element type 0x40000000: raw events; 0 or negative: the value stream.
  HRESULT MakeTypedEnum(DWORD flags, DWORD elementType, LONG start, LONG end, const double *scale,
                        IUnknown **out) override;
  // The value stream of the events from start (holding each value to the next event).
  HRESULT MakeFloatEnum(DWORD flags, LONG start, LONG end, const double *scale,
                        IEnumFloatEx **out) override;
  HRESULT MakePixelEnum(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first,
                        LONGLONG second, const double *scale, DWORD mode,
                        IEnumFloatPixEx **out) override;
  HRESULT MakePixelRangeEnum(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first,
                             LONGLONG second, const double *scale, DWORD mode,
                             IEnumTripleFloatPixEx **out) override;
  HRESULT MakeBlockPixelRangeEnum(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first,
                                  LONGLONG second, const double *scale, DWORD mode,
                                  IEnumTripleFloatPixEx **out) override;
  // Modes 0 and 2: strokes over the low, high and mean pixels; other modes: the value stream
  // as points.
  HRESULT MakePolyLineEnum(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first,
                           LONGLONG second, const double *scale, WORD mode,
                           IUnknown **out) override;
  // Restarts the storage for the new record with the calculation's events.
  HRESULT OnRecordStart(DWORD flags, IUnknown *source, LONGLONG startTick, DWORD reserved,
                        WORD recording, IPersistBlockAllocCpp *allocator) override;
  // Appends what the data source's events reached up to the tick; *pulled is the tick.
  // S_FALSE without a data source.
  HRESULT PullOnlineData(DWORD flags, LONGLONG upToTick, LONGLONG *pulled) override;
  HRESULT StopSampling() override;
  HRESULT OnRecordStop(DWORD reserved1, DWORD reserved2, DWORD flags) override;
  // Holds the object; its scaling query gives the storage scaling.
  HRESULT SetCalcSource(IUnknown *calculation) override;
  HRESULT SetUnitsConversion(DWORD reserved, IUnitsConversion *units) override;
  HRESULT GetTypeCodes(DWORD flags, DWORD *classCode, DWORD *elementType) const override;
  // A new event channel over [startTick, endTick): no events of its own (they load again from
  // the calculation the owner gives), the sample count kept.
  HRESULT CopyRange(DWORD reserved, LONG startTick, LONG endTick, IUnknown *newOwner,
                    LONGLONG recordStartTick, IHeap *allocator, DWORD newNumber,
                    IZELRecordChannelCpp **out) override;

  // The online end the sampling reports (kEndPosition for none).
  void SetReportedEnd(LONG end) { m_reportedEnd = end; }
  // The calculation: the one set, else the owner's channel setup. Counted.
  CComPtr<IUnknown> GetCalcSource() const;

 private:
  void TakeStorageScaling();

  CComPtr<IUnknown> m_calculation;
  CComPtr<IHeap> m_heap;
  bool m_sampling = false;
  LONG m_reportedEnd = kEndPosition;
  LONG m_ticks = 0;
  LONG m_onlineCounter = 0;
};

namespace RecordChannelFactory {

// An event channel (class code 0x801B0002) with one reference.
HRESULT MakeEventChannel(RecordChannelCalcEvent **out, IUnknown *owner, ULONGLONG numberAndKind,
                         LONG recordIndex, const UnitConvHandle *units, const RateRecord &rate,
                         const LONGLONG tickRate[2], LONGLONG samples);

}  // namespace RecordChannelFactory

}  // namespace ZELData
