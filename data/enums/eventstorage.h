// Event storage: the cache of what an event channel's source delivers. Time is cut into slots
// of 100000 ticks, loaded from the source on first use; a slot keeps its events in event
// blocks of 64000 - (64000 mod E) bytes of discardable block memory, sorted by position, with
// per-block minimum and maximum summaries. While recording, events are appended online to the
// last slot.
//
// Threads: two tbb::spin_rw_mutex locks, always taken in this order: the storage lock (readers
// search and read; loading a slot upgrades to a writer for the load only; online appends and
// restarts are writers) and the slot lock (held briefly around every access of the slot
// array). A search hands out its block with its memory locked and a reference; the caller
// reads the block's records without the storage lock (a growing block publishes its count
// only after the records it covers are written) and unlocks and releases it.
//
// Event sizes: a source's E is accepted only when 16 <= E <= 64000. Any other size leaves the
// storage without events (Valid() false) until a restart brings a good one.
//
// Bad sources: records out of order or outside the slot being loaded are dropped, a count
// beyond the space given is cut, and a failing read ends the slot with what it gave.
// Nothing here throws past its operations.
#pragma once

#include <tbb/spin_rw_mutex.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "data/blocks/blockformats.h"
#include "data/blocks/enuminterfaces.h"

namespace ZELData {

inline constexpr DWORD kEventBlockBytes = 64000;
inline constexpr LONG kSlotTicks = 100000;
inline constexpr DWORD kMinEventSize = 16;
inline constexpr DWORD kMaxEventSize = 64000;
inline constexpr LONG kEndPosition = 0x7FFFFFFF;
inline constexpr LONG kLowestPosition = INT32_MIN;
inline constexpr float kMaxFloat = 3.4028235e38f;

inline bool ValidEventSize(DWORD e) { return e >= kMinEventSize && e <= kMaxEventSize; }
// Finite: exponent bits not all ones.
inline bool IsFiniteBits(double v) {
  return (std::bit_cast<uint64_t>(v) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
}
inline LONG EventPosition(const BYTE *record) {
  LONG p;
  std::memcpy(&p, record, 4);
  return p;
}
inline double EventValue(const BYTE *record) {
  double v;
  std::memcpy(&v, record + 8, 8);
  return v;
}

// An event block: a double-format sample block whose payload is event records. Its blob
// header's size word counts the records' bytes + 12; a growing block (still appended to while
// recording) publishes that word after the records it covers.
class BlockDataPodEventStlComp : public BlockDataDouble {
 public:
  explicit BlockDataPodEventStlComp(DWORD eventSize);

  DWORD EventSize() const { return m_eventSize; }
  // floor(64000 / E).
  DWORD Capacity() const { return kEventBlockBytes / m_eventSize; }
  // The records the blob holds; 0 without memory.
  DWORD EventCount() const;
  const BYTE *Records() const {
    return m_memory ? static_cast<const BYTE *>(m_memory) + 16 : nullptr;
  }
  // Appends up to the room left; the number appended. The caller holds the memory lock.
  DWORD Append(const BYTE *records, DWORD count);
  bool Growing() const { return m_growing.load(std::memory_order_acquire); }
  void SetGrowing(bool growing);
  // A new empty block with its memory (16 + floor(64000 / E) x E bytes) from heap, locked,
  // with one reference; null when the heap gives none.
  static BlockDataPodEventStlComp *MakeLocked(DWORD eventSize, IHeap *heap);

  STDMETHODIMP GetFormatCode(DWORD *code) override;
  STDMETHODIMP GetSampleCount(DWORD *count) override;
  STDMETHODIMP GetAllocSize(DWORD count, DWORD *bytes) override;
  STDMETHODIMP GetMaxPackedSize(DWORD *bytes) override;
  STDMETHODIMP GetPackKind(DWORD *kind) override;
  STDMETHODIMP CreateEmpty(IZELBlockDataCpp **block) override;
  STDMETHODIMP AttachMemory(IHeap *heap, DWORD allocSize, void *blob,
                            VARIANT_BOOL checkLength) override;
  STDMETHODIMP GetDataBounds(DWORD reserved, void **first, void **end) override;
  STDMETHODIMP GetRange(BlockRange *range) override;
  STDMETHODIMP MakeMinMaxPixEnum(DWORD, IUnknown *, const LONGLONG *, const void *, LONG, LONG,
                                 const double *, VARIANT_BOOL, DWORD,
                                 IEnumTripleFloatPixEx **out) override;
  STDMETHODIMP MakeMeanPixEnum(DWORD, IUnknown *, const LONGLONG *, const void *, LONG, LONG,
                               const double *, VARIANT_BOOL, DWORD, IEnumFloatPixEx **out) override;

 private:
  DWORD m_eventSize;
  std::atomic<bool> m_growing{false};
};
using EventBlockPtr = CComPtr<BlockDataPodEventStlComp>;

// One block of a slot with its summary. Minimum and maximum are of the finite values, unset
// (0x7F887000) for a block without events.
struct TBlockHolder {
  EventBlockPtr block;
  DWORD count = 0;
  DWORD before = 0;  // events in the holders before it
  LONG first = 0;
  LONG last = 0;
  float minimum = UnsetFloat();
  float maximum = UnsetFloat();
  // Takes a larger count of the block with its first and last positions and summary.
  void Update();
};

class EventSlot {
 public:
  explicit EventSlot(DWORD eventSize) : eventSize(eventSize) {}
  ~EventSlot() { Clear(); }
  EventSlot(const EventSlot &) = delete;
  EventSlot &operator=(const EventSlot &) = delete;

  // Before the first holder whose first position is greater (equal ones keep their order).
  void AddBlock(BlockDataPodEventStlComp *block);
  void AppendBlock(BlockDataPodEventStlComp *block);
  void Recount();
  // Recounted, complete, blocks unlocked, the open block no longer growing.
  void Close();
  void Clear();
  bool IsDiscarded() const;
  // Minimum and maximum of the finite values with positions in [from, to], folded into
  // pair {maximum, minimum}.
  void RangeMinMax(LONG from, LONG to, double pair[2]) const;

  bool complete = false;
  std::vector<BlockDataPodEventStlComp *> lockedBlocks;
  std::vector<TBlockHolder> holders;
  DWORD eventSize;
  DWORD eventCount = 0;
  EventBlockPtr openBlock;
};

// Where a search found an event: the block (memory locked, one reference, both the caller's),
// the slot and holder it came from, and the record's index and position.
struct EventHit {
  EventBlockPtr block;
  LONG slot = -1;
  LONG holder = -1;
  LONG index = -1;
  LONG position = kEndPosition;
  EventHit() = default;
  EventHit(const EventHit &) = delete;
  EventHit &operator=(const EventHit &) = delete;
  EventHit(EventHit &&other) noexcept { *this = std::move(other); }
  EventHit &operator=(EventHit &&other) noexcept;
  ~EventHit() { Reset(); }
  void Reset();
  const BYTE *Record() const { return block->Records() + size_t(index) * block->EventSize(); }
  // Locks the block again and adds a reference (for copies); false when its memory is gone.
  bool CopyFrom(const EventHit &other);
};

class SlotStoragePolicy {
 public:
  SlotStoragePolicy();
  // An empty slot array with the same E and tag; loads lazily from the source.
  SlotStoragePolicy(const SlotStoragePolicy &other);
  SlotStoragePolicy &operator=(const SlotStoragePolicy &) = delete;
  virtual ~SlotStoragePolicy();

  // ---- Services of the owning channel.
  virtual LONG ChannelNumber() const = 0;
  // A new event source positioned from firstSample (the channel's calculation's factory).
  virtual HRESULT OpenEventSource(LONG firstSample, IEnumEventEx **source) = 0;
  virtual IHeap *EventHeap() = 0;
  virtual bool IsSampling() const = 0;
  virtual LONG TickCount() const = 0;
  // Samples per tick R and the sample offset phi; {1, 1, 0} without a channel.
  virtual EnumRate ChannelRate() const = 0;
  // The counted object that keeps the storage alive (enumerators hold it).
  virtual IUnknown *StorageOwner() = 0;

  // ---- Positions.
  LONG SlotStart(LONG slot) const;
  LONG SlotOf(LONG position) const;
  LONG TickToSample(LONG tick) const;
  // truncate(R x tick count + phi).
  LONG EndPosition() const;
  bool GrowingOnline() const { return IsSampling() && m_onlineLimit.load() != kEndPosition; }
  LONG OnlineLimit() const { return m_onlineLimit.load(); }

  bool Valid() const { return m_valid.load(); }
  // Asks the source for E and the tag when no source has told them yet (enumerators copy
  // them when they are made).
  void EnsureEventSize();
  DWORD EventSize() const { return m_eventSize.load(); }
  DWORD EventTag() const { return m_eventTag.load(); }

  // Forward: the first event at or after from, not beyond to. Backward: the last event
  // before from, not below to. S_OK with the hit, S_FALSE when none.
  HRESULT FindEvent(LONG from, LONG to, bool backward, EventHit *hit);
  // The first event of the block after the hit's (forward) or the last of the block before
  // it; S_FALSE when none. The hit is replaced.
  HRESULT StepBlock(EventHit *hit, bool backward);
  // {maximum, minimum} of the finite values with positions in [from, to], (v + offset) x
  // scale with scaling {scale, offset}; S_FALSE with {-3.4028235e38, 3.4028235e38} when none.
  HRESULT GetMinMax(LONG from, LONG to, const double *scaling, float pair[2]);

  // At a record start: E and tag from the source, online limit 0, a new empty slot at the end.
  HRESULT Restart(IEnumEventEx *source);
  // Reads what the source has found up to the tick while recording. E_FAIL when a block
  // cannot be had.
  HRESULT AppendOnline(IEnumEventEx *source, LONG endTick);
  // Closes the last slot (the end of sampling).
  void StopOnline();
  // Empties the slot array (the events are loaded again).
  void ClearSlots();

  // For inspection.
  LONG SlotCount();
  bool SlotInfo(LONG slot, bool *complete, DWORD *events, DWORD *blocks);
  LONG LastAppended() const { return m_lastPosition; }

 protected:
  using Lock = tbb::spin_rw_mutex;

 private:
  EventSlot *SlotAt(LONG slot);
  void SetSlot(LONG slot, EventSlot *made);
  // The slot, loaded when it must be; under the storage lock as reader (upgraded meanwhile).
  EventSlot *GetSlot(LONG slot, Lock::scoped_lock &lock, bool force);
  void LoadSlot(LONG slot);
  // 1 found, 0 none, -1 when a block's memory went meanwhile.
  int SearchSlot(EventSlot *slot, LONG s, LONG from, LONG to, bool backward, EventHit *hit);
  void AcceptEventSize(DWORD size, DWORD tag);

  Lock m_storageLock;
  std::atomic<DWORD> m_eventSize{16};
  std::atomic<DWORD> m_eventTag{0};
  std::atomic<bool> m_valid{true};
  std::atomic<bool> m_sizeKnown{false};
  std::vector<std::unique_ptr<EventSlot>> m_slots;
  Lock m_slotLock;
  std::atomic<LONG> m_onlineLimit{kEndPosition};
  LONG m_lastPosition = -1;
};

}  // namespace ZELData
