/*
 * Caches a channel's event records by time slot and answers position searches, block steps and
 * range minimum and maximum from that cache. A search turns a sample position into a slot number,
 * GetSlot loads or reloads that slot if needed, and a binary search over holders and then records
 * fills an EventHit. Loading reads whole blocks from a fresh source, whereas recording appends
 * record by record to the last slot. Both keep block memory locked until the slot is closed; after
 * that a block may lose its memory, and the slot is then read from the source again.
 */
#include "data/enums/eventstorage.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace ZELData {

namespace {

// Offset 0 is the size word and offset 8 its negated copy; the records start at byte 16.
DWORD &BlobWord(void *blob, size_t offset) {
  return *reinterpret_cast<DWORD *>(static_cast<BYTE *>(blob) + offset);
}

// A zero denominator gives 1.0. A zero numerator still gives 0, and SlotOf, which divides by this
// result, sends the infinity or NaN that follows to slot 0.
double Ratio(const EnumRate &rate) {
  return rate.denominator ? double(rate.numerator) / double(rate.denominator) : 1.0;
}

// The first record of n at or after position p.
DWORD LowerBound(const BYTE *records, DWORD n, DWORD e, LONG p) {
  // Records before lo are below p and records from hi on are not, so the records must be sorted.
  // With positions 10, 20, 20, 30, p = 20 ends at index 1 and p = 31 at n = 4.
  DWORD lo = 0, hi = n;
  while (lo < hi) {
    const DWORD mid = lo + (hi - lo) / 2;
    if (EventPosition(records + size_t(mid) * e) < p)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

// ---- Event blocks

BlockDataPodEventStlComp::BlockDataPodEventStlComp(DWORD eventSize)
    : BlockDataDouble(BlockHeader{0, 0, 0}), m_eventSize(eventSize) {}

BlockDataPodEventStlComp *BlockDataPodEventStlComp::MakeLocked(DWORD eventSize, IHeap *heap) {
  if (!ValidEventSize(eventSize) || !heap) return nullptr;
  auto *block = new BlockDataPodEventStlComp(eventSize);
  block->AddRef();
  IZELBlockDataCpp *locked = nullptr;
  // The capacity is rounded down to whole records: for E = 24 it is 2666, so 16 + 63984 = 64000
  // bytes are asked for.
  const DWORD bytes = 16 + block->Capacity() * eventSize;
  if (block->AllocateInHeap(heap, bytes, &locked) != S_OK) {
    block->Release();
    return nullptr;
  }
  return block;
}

DWORD BlockDataPodEventStlComp::EventCount() const {
  void *memory = m_memory;
  if (!memory) return 0;
  // Pairs with the release store in Append: a reader that sees the new size word also sees the
  // records it covers, even without the storage lock.
  const DWORD n = std::atomic_ref<DWORD>(BlobWord(memory, 0)).load(std::memory_order_acquire);
  // The size word is 12 plus the record bytes. With E = 16, a word of 60 means (60 - 12) / 16 = 3
  // records; below 12 the subtraction would wrap around.
  if (n < 12) return 0;
  return std::min((n - 12) / m_eventSize, Capacity());
}

DWORD BlockDataPodEventStlComp::Append(const BYTE *records, DWORD count) {
  if (!m_memory) return 0;
  const DWORD have = EventCount();
  // EventCount never exceeds the capacity, so this subtraction cannot wrap. Records beyond the
  // room left are not taken, and the return value tells how many were.
  count = std::min(count, Capacity() - have);
  if (!count) return 0;
  BYTE *to = static_cast<BYTE *>(m_memory) + 16 + size_t(have) * m_eventSize;
  std::memcpy(to, records, size_t(count) * m_eventSize);
  const DWORD n = 12 + (have + count) * m_eventSize;
  // The negated copy is written first and the size word last, since the size word is what makes
  // the new records visible to EventCount.
  BlobWord(m_memory, 8) = DWORD(NegativeOf(n));
  std::atomic_ref<DWORD>(BlobWord(m_memory, 0)).store(n, std::memory_order_release);
  return count;
}

void BlockDataPodEventStlComp::SetGrowing(bool growing) {
  m_growing.store(growing, std::memory_order_release);
  if (growing)
    SetHeaderFlags(kBlockOpen);
  else
    ClearHeaderFlags(kBlockOpen);
}

STDMETHODIMP BlockDataPodEventStlComp::GetFormatCode(DWORD *code) {
  if (!code) return E_POINTER;
  *code = kFormatDouble;
  return S_OK;
}

// A sample here is one byte, not one event or one double: 3 events of 16 bytes give 48.
// GetAllocSize follows the same unit and returns its count unchanged.
STDMETHODIMP BlockDataPodEventStlComp::GetSampleCount(DWORD *count) {
  if (!count) return E_POINTER;
  *count = EventCount() * m_eventSize;
  return S_OK;
}

STDMETHODIMP BlockDataPodEventStlComp::GetAllocSize(DWORD count, DWORD *bytes) {
  if (!bytes) return E_POINTER;
  *bytes = count;
  return S_OK;
}

STDMETHODIMP BlockDataPodEventStlComp::GetMaxPackedSize(DWORD *bytes) {
  if (bytes) *bytes = 0;
  return E_NOTIMPL;
}

STDMETHODIMP BlockDataPodEventStlComp::GetPackKind(DWORD *kind) {
  if (kind) *kind = 0;
  return E_NOTIMPL;
}

// The new block has the same event size but no memory yet, and its one reference belongs to the
// caller.
STDMETHODIMP BlockDataPodEventStlComp::CreateEmpty(IZELBlockDataCpp **block) {
  if (!block) return E_POINTER;
  auto *made = new BlockDataPodEventStlComp(m_eventSize);
  made->AddRef();
  *block = made;
  return S_OK;
}

STDMETHODIMP BlockDataPodEventStlComp::AttachMemory(IHeap *heap, DWORD allocSize, void *blob,
                                                    VARIANT_BOOL) {
  // New memory starts with no locks counted, and the old pointer is dropped before the checks, so
  // a null or refused blob leaves the block without memory.
  m_state.fetch_and(~kLockMask);
  m_memory = nullptr;
  if (!blob) return S_FALSE;
  BlobHeader h;
  std::memcpy(&h, blob, sizeof h);
  // The size word and its negated copy must match before the blob is taken; otherwise the record
  // count could not be relied on.
  if (!LengthsAgree(h.n, h.negN)) return S_FALSE;
  m_memory = blob;
  m_header.count = 0;
  m_allocSize = allocSize;
  SetHeap(heap);
  if (heap) heap->Touch(&m_memory);
  return S_OK;
}

// The result also tells the block's state: S_OK while it is still growing, so the end may move,
// S_FALSE when it is final, and E_FAIL with null pointers when there is no memory.
STDMETHODIMP BlockDataPodEventStlComp::GetDataBounds(DWORD, void **first, void **end) {
  BYTE *records = m_memory ? static_cast<BYTE *>(m_memory) + 16 : nullptr;
  if (first) *first = records;
  if (end) *end = records ? records + size_t(EventCount()) * m_eventSize : nullptr;
  if (!records) return E_FAIL;
  return Growing() ? S_OK : S_FALSE;
}

STDMETHODIMP BlockDataPodEventStlComp::GetRange(BlockRange *range) {
  if (!range) return E_POINTER;
  if (std::isnan(m_range.minimum) || std::isnan(m_range.maximum)) return E_NOTIMPL;
  *range = m_range;
  return S_OK;
}

STDMETHODIMP BlockDataPodEventStlComp::MakeMinMaxPixEnum(DWORD, IUnknown *, const LONGLONG *,
                                                         const void *, LONG, LONG, const double *,
                                                         VARIANT_BOOL, DWORD,
                                                         IEnumTripleFloatPixEx **out) {
  if (out) *out = nullptr;
  return E_INVALIDARG;
}

STDMETHODIMP BlockDataPodEventStlComp::MakeMeanPixEnum(DWORD, IUnknown *, const LONGLONG *,
                                                       const void *, LONG, LONG, const double *,
                                                       VARIANT_BOOL, DWORD, IEnumFloatPixEx **out) {
  if (out) *out = nullptr;
  return E_INVALIDARG;
}

// ---- Holders and slots

void TBlockHolder::Update() {
  if (!block) return;
  const DWORD n = block->EventCount();
  // Only records added since the last call are scanned, which keeps an update after each online
  // append cheap. A block without memory counts 0 events, so its earlier summary stays.
  if (n <= count) return;
  const BYTE *records = block->Records();
  const DWORD e = block->EventSize();
  // An unset bound starts at the opposite extreme. If no value is finite, minimum stays above
  // maximum, and RangeMinMax reads that as scanned but empty.
  double lo = IsUnsetBits(minimum) ? double(kMaxFloat) : double(minimum);
  double hi = IsUnsetBits(maximum) ? -double(kMaxFloat) : double(maximum);
  for (DWORD i = count; i < n; ++i) {
    const double v = EventValue(records + size_t(i) * e);
    if (!IsFiniteBits(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  count = n;
  first = EventPosition(records);
  last = EventPosition(records + size_t(n - 1) * e);
  minimum = float(lo);
  maximum = float(hi);
}

// The block must already hold records and be locked, because its first position decides its place.
// The Recount at the end fills in the holder's first, which the next AddBlock compares with.
void EventSlot::AddBlock(BlockDataPodEventStlComp *block) {
  const LONG first = EventPosition(block->Records());
  auto at = std::upper_bound(holders.begin(), holders.end(), first,
                             [](LONG p, const TBlockHolder &h) { return p < h.first; });
  TBlockHolder holder;
  holder.block = block;
  holders.insert(at, std::move(holder));
  lockedBlocks.push_back(block);
  Recount();
}

// For a block that is still empty while recording. It goes to the end without a Recount, so
// AppendOnline has to keep the holder and eventCount up to date itself.
void EventSlot::AppendBlock(BlockDataPodEventStlComp *block) {
  TBlockHolder holder;
  holder.block = block;
  holder.before = eventCount;
  holders.push_back(std::move(holder));
  lockedBlocks.push_back(block);
}

// Builds running totals: holders with 4000, 4000 and 10 events get before = 0, 4000 and 8000, and
// eventCount becomes 8010.
void EventSlot::Recount() {
  DWORD before = 0;
  for (TBlockHolder &h : holders) {
    h.Update();
    h.before = before;
    before += h.count;
  }
  eventCount = before;
}

void EventSlot::Close() {
  if (openBlock) {
    openBlock->SetGrowing(false);
    openBlock.Release();
  }
  // A last block that got no event is dropped.
  while (!holders.empty() && holders.back().block->EventCount() == 0) holders.pop_back();
  Recount();
  for (BlockDataPodEventStlComp *b : lockedBlocks) b->Unlock();
  lockedBlocks.clear();
  complete = true;
}

void EventSlot::Clear() {
  // Unlocking comes before the holders are dropped, because this list has bare pointers that hold
  // no reference.
  for (BlockDataPodEventStlComp *b : lockedBlocks) b->Unlock();
  lockedBlocks.clear();
  openBlock.Release();
  holders.clear();
  eventCount = 0;
  complete = false;
}

// One block without memory is enough to give up the whole slot, as loading works on slots and not
// on single blocks.
bool EventSlot::IsDiscarded() const {
  for (const TBlockHolder &h : holders) {
    VARIANT_BOOL has = VARIANT_FALSE;
    if (h.block->HasMemory(&has) != S_OK) return true;
  }
  return false;
}

void EventSlot::RangeMinMax(LONG from, LONG to, double pair[2]) const {
  for (const TBlockHolder &h : holders) {
    if (!h.count || h.last < from || h.first > to) continue;
    // A block wholly inside the range is answered from its summary without touching its memory.
    // Only blocks cut by an end of the range are locked and scanned.
    if (h.first >= from && h.last <= to && !IsUnsetBits(h.minimum)) {
      if (h.minimum <= h.maximum) {
        pair[0] = std::max(pair[0], double(h.maximum));
        pair[1] = std::min(pair[1], double(h.minimum));
      }
      continue;
    }
    // A block whose memory has gone adds nothing to the result here.
    if (h.block->Lock(0) != S_OK) continue;
    const BYTE *records = h.block->Records();
    const DWORD e = h.block->EventSize();
    const DWORD n = h.block->EventCount();
    for (DWORD i = LowerBound(records, n, e, from); i < n; ++i) {
      const BYTE *r = records + size_t(i) * e;
      if (EventPosition(r) > to) break;
      const double v = EventValue(r);
      if (!IsFiniteBits(v)) continue;
      pair[0] = std::max(pair[0], v);
      pair[1] = std::min(pair[1], v);
    }
    h.block->Unlock();
  }
}

// ---- Hits

EventHit &EventHit::operator=(EventHit &&other) noexcept {
  if (this != &other) {
    Reset();
    // The pointer is moved without counting, so the one reference and the one memory lock change
    // hands together. The source keeps a null block and its Reset then unlocks nothing.
    block.p = other.block.p;
    other.block.p = nullptr;
    slot = other.slot;
    holder = other.holder;
    index = other.index;
    position = other.position;
  }
  return *this;
}

void EventHit::Reset() {
  if (block) {
    // Unlock has to come first, since the release may give up the last reference to the block.
    block->Unlock();
    block.Release();
  }
  slot = holder = index = -1;
  position = kEndPosition;
}

bool EventHit::CopyFrom(const EventHit &other) {
  // The target is emptied before the source is looked at, so a failed copy leaves an empty hit,
  // and copying a hit onto itself loses it.
  Reset();
  if (!other.block || other.block->Lock(0) != S_OK) return false;
  block = other.block;
  slot = other.slot;
  holder = other.holder;
  index = other.index;
  position = other.position;
  return true;
}

// ---- The storage

SlotStoragePolicy::SlotStoragePolicy() { m_slots.reserve(8); }

// The online limit is not copied and stays at kEndPosition, so GrowingOnline is false for the copy
// and it loads its slots from the source even while the original is recording.
SlotStoragePolicy::SlotStoragePolicy(const SlotStoragePolicy &other)
    : m_eventSize(other.m_eventSize.load()),
      m_eventTag(other.m_eventTag.load()),
      m_valid(other.m_valid.load()),
      m_sizeKnown(other.m_sizeKnown.load()) {
  m_slots.reserve(8);
}

SlotStoragePolicy::~SlotStoragePolicy() = default;

// With rate {2, 1} and origin 0, slot 3 starts at sample 2 x 300000 = 600000.
LONG SlotStoragePolicy::SlotStart(LONG slot) const {
  const EnumRate rate = ChannelRate();
  return LONG(Ratio(rate) * (double(kSlotTicks) * slot) + rate.origin);
}

LONG SlotStoragePolicy::SlotOf(LONG position) const {
  if (position < 0) return 0;
  const EnumRate rate = ChannelRate();
  const double t = (position - rate.origin) / Ratio(rate);
  // Written as a negated comparison so that NaN is caught as well. NaN, negative and too large
  // tick values all give slot 0; with a rate of 2, position 650000 is tick 325000 and gives slot
  // 3.
  if (!(t < double(0x7FFFFFFF)) || t < 0) return 0;
  return LONG(std::floor(t)) / kSlotTicks;
}

LONG SlotStoragePolicy::TickToSample(LONG tick) const {
  // kEndPosition stands for no limit and must pass unscaled, as AppendOnline hands its result on
  // to the source.
  if (tick == kEndPosition) return kEndPosition;
  const EnumRate rate = ChannelRate();
  return LONG(Ratio(rate) * tick + rate.origin);
}

LONG SlotStoragePolicy::EndPosition() const {
  const EnumRate rate = ChannelRate();
  return LONG(Ratio(rate) * TickCount() + rate.origin);
}

void SlotStoragePolicy::EnsureEventSize() {
  if (m_sizeKnown) return;
  Lock::scoped_lock lock(m_storageLock, true);
  // Another thread may have asked the source while this one waited for the lock. A failed open
  // leaves m_sizeKnown false, so the next call tries again.
  if (m_sizeKnown) return;
  CComPtr<IEnumEventEx> source;
  // The writer lock is held here and cannot be taken twice by one thread, so OpenEventSource must
  // not call back into methods that take the storage lock.
  if (FAILED(OpenEventSource(SlotStart(0), &source)) || !source) return;
  // A source that leaves the size untouched yields 0, which AcceptEventSize turns down.
  DWORD e = 0, tag = 0;
  source->GetEventSize(&e);
  source->GetEventTag(&tag);
  AcceptEventSize(e, tag);
}

void SlotStoragePolicy::AcceptEventSize(DWORD size, DWORD tag) {
  m_sizeKnown = true;
  if (ValidEventSize(size)) {
    m_eventSize = size;
    m_eventTag = tag;
    m_valid = true;
  } else {
    m_valid = false;
  }
}

// Null means out of range or not loaded yet. The slot lock covers only the array access; the bare
// pointer stays good only while the caller holds the storage lock.
EventSlot *SlotStoragePolicy::SlotAt(LONG slot) {
  Lock::scoped_lock guard(m_slotLock, false);
  return slot >= 0 && size_t(slot) < m_slots.size() ? m_slots[size_t(slot)].get() : nullptr;
}

void SlotStoragePolicy::SetSlot(LONG slot, EventSlot *made) {
  std::unique_ptr<EventSlot> owned(made);
  Lock::scoped_lock guard(m_slotLock, true);
  if (size_t(slot) >= m_slots.size()) {
    // Capacity grows by about half, 8 to 12 to 18, or straight to the slot number asked for. The
    // gap that resize leaves is filled with null slots, which are loaded on first use.
    if (size_t(slot) >= m_slots.capacity())
      m_slots.reserve(std::max(size_t(slot) + 1, (m_slots.capacity() * 3 + 1) / 2));
    m_slots.resize(size_t(slot) + 1);
  }
  m_slots[size_t(slot)] = std::move(owned);
}

LONG SlotStoragePolicy::SlotCount() {
  Lock::scoped_lock guard(m_slotLock, false);
  return LONG(m_slots.size());
}

bool SlotStoragePolicy::SlotInfo(LONG slot, bool *complete, DWORD *events, DWORD *blocks) {
  Lock::scoped_lock lock(m_storageLock, false);
  EventSlot *s = SlotAt(slot);
  if (!s) return false;
  if (complete) *complete = s->complete;
  if (events) *events = s->eventCount;
  if (blocks) *blocks = DWORD(s->holders.size());
  return true;
}

void SlotStoragePolicy::ClearSlots() {
  Lock::scoped_lock lock(m_storageLock, true);
  Lock::scoped_lock guard(m_slotLock, true);
  m_slots.clear();
}

// Called with the storage lock held as reader and returns with it held the same way, but the lock
// may be let go in between. Slot pointers fetched before the call must not be used after it.
EventSlot *SlotStoragePolicy::GetSlot(LONG s, Lock::scoped_lock &lock, bool force) {
  auto needed = [&](EventSlot *slot) {
    if (slot && slot->openBlock) return false;  // the slot being recorded into
    // While recording, the last slot and those after it belong to AppendOnline; loading them here
    // would replace events being appended.
    if (GrowingOnline() && s >= LONG(m_slots.size()) - 1) return false;
    if (force) return true;
    if (SlotStart(s) >= EndPosition()) return false;
    return !slot || (!slot->complete && !GrowingOnline()) || slot->IsDiscarded();
  };
  EventSlot *slot = SlotAt(s);
  if (!needed(slot)) return slot;
  // The upgrade may have let the lock go: look again.
  const bool kept = lock.upgrade_to_writer();
  // If the lock was let go, another thread may have loaded the slot already. With force set the
  // slot is reloaded in any case, unless it is being recorded into.
  if (kept || needed(SlotAt(s))) {
    try {
      // An exception is swallowed, but LoadSlot cleared the complete flag first, so a later search
      // can try the slot again.
      LoadSlot(s);
    } catch (...) {
    }
  }
  lock.downgrade_to_reader();
  return SlotAt(s);
}

void SlotStoragePolicy::LoadSlot(LONG s) {
  EventSlot *slot = SlotAt(s);
  if (!slot) {
    slot = new EventSlot(EventSize());
    SetSlot(s, slot);
  }
  slot->Clear();
  const LONG ticks = TickCount();
  const LONG start = s * kSlotTicks;
  // The last slot ends at the tick count. With 250000 ticks slot 2 covers 200000 to 250000; with
  // exactly 200000 ticks it is empty and only marked complete.
  const LONG end = s == ticks / kSlotTicks ? ticks : start + kSlotTicks;
  if (start >= end) {
    slot->complete = true;
    return;
  }
  CComPtr<IEnumEventEx> source;
  // A source that cannot be opened gives an empty complete slot, which is not asked for again
  // until the slot array is emptied.
  if (FAILED(OpenEventSource(SlotStart(s), &source)) || !source) {
    slot->complete = true;
    return;
  }
  DWORD e = 0, tag = 0;
  source->GetEventSize(&e);
  source->GetEventTag(&tag);
  AcceptEventSize(e, tag);
  if (!Valid()) {
    slot->complete = true;
    return;
  }
  slot->eventSize = e;
  EnumRate rate{};
  if (FAILED(source->GetRate(&rate)) || !rate.numerator || !rate.denominator) rate = ChannelRate();
  const double r = Ratio(rate);
  const LONG endSample = LONG(r * end + rate.origin);
  IHeap *heap = EventHeap();
  LONG lastPosition = kLowestPosition;
  for (bool first = true;; first = false) {
    BlockDataPodEventStlComp *block = BlockDataPodEventStlComp::MakeLocked(e, heap);
    if (!block) break;
    // Only the first read of a slot needs a seek; later blocks continue where the last read
    // stopped. Slot 0 starts where the source was opened.
    if (first && s > 0) {
      const LONG from = LONG(r * start + rate.origin);
      source->Seek(0, from, from, endSample);
    }
    const DWORD capacity = block->Capacity();
    BYTE *records = const_cast<BYTE *>(block->Records());
    LONG count = 0, reached = 0;
    // The source writes straight into the block's memory. The size word is still unchanged, so the
    // block counts no events until Append below.
    const HRESULT hr = source->Next(capacity * e, endSample, records, &count, &reached);
    if (FAILED(hr)) count = 0;
    count = std::clamp<LONG>(count, 0, LONG(capacity));
    // Keep what belongs here, in order.
    DWORD kept = 0;
    for (LONG i = 0; i < count; ++i) {
      const BYTE *rec = records + size_t(i) * e;
      const LONG p = EventPosition(rec);
      // Equal positions are kept, since only a step backwards is dropped. Searches depend on this
      // order.
      if (p < lastPosition || SlotOf(p) != s) continue;
      // Closes the gaps in place: if record 2 of 5 is dropped, record 3 moves to index 2 and
      // record 4 to index 3.
      if (DWORD(i) != kept) std::memmove(records + size_t(kept) * e, rec, e);
      lastPosition = p;
      ++kept;
    }
    if (kept) {
      // The kept records already lie where Append will write them, and memcpy must not be given
      // overlapping ranges, so they go through a copy.
      std::vector<BYTE> staged(records, records + size_t(kept) * e);
      block->Append(staged.data(), kept);
      slot->AddBlock(block);  // its memory lock goes to the slot's list
    } else {
      block->Unlock();
    }
    block->Release();
    // A short read means the source has no more for this slot. Stopping when nothing was kept
    // prevents an endless loop on a source that goes on delivering unusable records.
    if (FAILED(hr) || DWORD(count) < capacity || !kept) break;
  }
  slot->Close();
}

int SlotStoragePolicy::SearchSlot(EventSlot *slot, LONG s, LONG from, LONG to, bool backward,
                                  EventHit *hit) {
  auto &hs = slot->holders;
  // Takes over the memory lock the caller has just obtained and adds a reference. The hit must be
  // empty on entry, or its earlier lock would never be given back.
  auto take = [&](size_t i, DWORD index) {
    hit->slot = s;
    hit->holder = LONG(i);
    hit->index = LONG(index);
    hit->position =
        EventPosition(hs[i].block->Records() + size_t(index) * hs[i].block->EventSize());
    hit->block = hs[i].block;
  };
  if (!backward) {
    // The summaries alone choose the starting block, so blocks that end before from are passed
    // over without locking their memory.
    const size_t at = size_t(
        std::partition_point(hs.begin(), hs.end(),
                             [&](const TBlockHolder &h) { return h.count && h.last < from; }) -
        hs.begin());
    for (size_t i = at; i < hs.size(); ++i) {
      BlockDataPodEventStlComp *b = hs[i].block;
      if (b->Lock(0) != S_OK) return -1;
      const DWORD n = b->EventCount();
      const DWORD k = LowerBound(b->Records(), n, b->EventSize(), from);
      if (k < n) {
        if (EventPosition(b->Records() + size_t(k) * b->EventSize()) > to) {
          b->Unlock();
          return 0;
        }
        take(i, k);
        return 1;
      }
      b->Unlock();
    }
    return 0;
  }
  size_t at = size_t(std::partition_point(hs.begin(), hs.end(),
                                          [&](const TBlockHolder &h) { return h.first < from; }) -
                     hs.begin());
  while (at-- > 0) {
    BlockDataPodEventStlComp *b = hs[at].block;
    if (b->Lock(0) != S_OK) return -1;
    const DWORD n = b->EventCount();
    // k is the first record not below from, so k - 1 is the last one before it. With 10, 20, 20,
    // 30 and from = 20, k is 1 and the hit is 10; k = 0 means going one block back.
    const DWORD k = LowerBound(b->Records(), n, b->EventSize(), from);
    if (k > 0) {
      if (EventPosition(b->Records() + size_t(k - 1) * b->EventSize()) < to) {
        b->Unlock();
        return 0;
      }
      take(at, k - 1);
      return 1;
    }
    b->Unlock();
  }
  return 0;
}

HRESULT SlotStoragePolicy::FindEvent(LONG from, LONG to, bool backward, EventHit *hit) {
  if (!hit) return E_POINTER;
  hit->Reset();
  if (!Valid()) return S_FALSE;
  if (!backward && (from == kEndPosition || from > to)) return S_FALSE;
  if (backward && (from == kLowestPosition || from <= to)) return S_FALSE;
  Lock::scoped_lock lock(m_storageLock, false);
  const LONG lastSlot = std::max<LONG>(TickCount(), 0) / kSlotTicks;
  // Looks in one slot, reloading it once when a block's memory went meanwhile.
  auto look = [&](LONG s) -> int {
    // The first try uses the slot as it is; if a block could not be locked, the second forces a
    // reload. A second failure counts as nothing found.
    for (int attempt = 0; attempt < 2; ++attempt) {
      EventSlot *slot = GetSlot(s, lock, attempt > 0);
      if (!slot) return 0;
      const int found = SearchSlot(slot, s, from, to, backward, hit);
      if (found >= 0) return found;
    }
    return 0;
  };
  if (!backward) {
    for (LONG s = from <= 0 ? 0 : SlotOf(from); s <= lastSlot; ++s) {
      if (s > 0 && SlotStart(s) > to) break;
      if (look(s)) return S_OK;
    }
    return S_FALSE;
  }
  // Backward looks strictly before from, hence the - 1: at a rate of 1, from = 200000 starts in
  // slot 1 and leaves slot 2 unloaded. The check for kLowestPosition above keeps the subtraction
  // from overflowing.
  const LONG top = from == kEndPosition ? lastSlot : std::min(lastSlot, SlotOf(from - 1));
  for (LONG s = top; s >= 0; --s) {
    if (look(s)) return S_OK;
    // Slots before this one hold only positions below to.
    if (SlotStart(s) <= to) break;
  }
  return S_FALSE;
}

HRESULT SlotStoragePolicy::StepBlock(EventHit *hit, bool backward) {
  if (!hit || !hit->block) return S_FALSE;
  const DWORD n = hit->block->EventCount();
  const DWORD e = hit->block->EventSize();
  // Read before the hit is reset, as the search further down needs both positions. The hit's own
  // memory lock makes this possible without the storage lock.
  const LONG firstPosition = EventPosition(hit->block->Records());
  const LONG lastPosition =
      n ? EventPosition(hit->block->Records() + size_t(n - 1) * e) : firstPosition;
  const LONG s = hit->slot;
  bool sameSlot = false;
  {
    Lock::scoped_lock lock(m_storageLock, false);
    EventSlot *slot = SlotAt(s);
    // The holder index is trusted only if the same block still sits there; after a reload the slot
    // has new blocks, and the step falls back to a search by position.
    if (slot && hit->holder >= 0 && size_t(hit->holder) < slot->holders.size() &&
        slot->holders[size_t(hit->holder)].block == hit->block) {
      sameSlot = true;
      auto &hs = slot->holders;
      for (LONG i = backward ? hit->holder - 1 : hit->holder + 1; i >= 0 && size_t(i) < hs.size();
           i += backward ? -1 : 1) {
        BlockDataPodEventStlComp *b = hs[size_t(i)].block;
        const DWORD count = b->EventCount();
        if (!count) continue;
        if (b->Lock(0) != S_OK) {
          sameSlot = false;
          break;
        }
        // Gives back the old block's lock and reference before the new block is stored; the loop
        // has its own index, so clearing the hit does no harm.
        hit->Reset();
        hit->block = b;
        hit->slot = s;
        hit->holder = i;
        hit->index = backward ? LONG(count - 1) : 0;
        hit->position = EventPosition(hit->Record());
        return S_OK;
      }
    }
  }
  hit->Reset();
  if (!backward) {
    if (lastPosition == kEndPosition) return S_FALSE;
    // With no further block in this slot the search can start at the next one: at a rate of 1, a
    // last position of 250000 in slot 2 leads to 300000. The check above avoids overflow in
    // lastPosition + 1.
    const LONG next = sameSlot ? std::max(SlotStart(s + 1), lastPosition + 1) : lastPosition + 1;
    return FindEvent(next, kEndPosition, false, hit);
  }
  return FindEvent(sameSlot ? std::min(SlotStart(s), firstPosition) : firstPosition,
                   kLowestPosition, true, hit);
}

HRESULT SlotStoragePolicy::GetMinMax(LONG from, LONG to, const double *scaling, float pair[2]) {
  if (!pair) return E_POINTER;
  // Maximum starts at the bottom and minimum at the top, so the pair stays inverted until a finite
  // value is folded in. An inverted pair is returned unscaled with S_FALSE.
  double acc[2] = {-double(kMaxFloat), double(kMaxFloat)};
  if (Valid() && from <= to) {
    Lock::scoped_lock lock(m_storageLock, false);
    const LONG lastSlot = std::max<LONG>(TickCount(), 0) / kSlotTicks;
    for (LONG s = from <= 0 ? 0 : SlotOf(from); s <= lastSlot; ++s) {
      if (s > 0 && SlotStart(s) > to) break;
      EventSlot *slot = GetSlot(s, lock, false);
      if (slot) slot->RangeMinMax(from, to, acc);
    }
  }
  const bool found = acc[0] >= acc[1];
  if (found && scaling) {
    acc[0] = (acc[0] + scaling[1]) * scaling[0];
    acc[1] = (acc[1] + scaling[1]) * scaling[0];
  }
  pair[0] = float(acc[0]);
  pair[1] = float(acc[1]);
  return found ? S_OK : S_FALSE;
}

HRESULT SlotStoragePolicy::Restart(IEnumEventEx *source) {
  Lock::scoped_lock lock(m_storageLock, true);
  DWORD e = 0, tag = 0;
  // Without a source the earlier event size and tag stay, and only the limit, the last position
  // and the slots are reset.
  if (source) {
    source->GetEventSize(&e);
    source->GetEventTag(&tag);
    AcceptEventSize(e, tag);
  }
  m_onlineLimit = 0;
  m_lastPosition = -1;
  {
    // The inner scope ends before SetSlot, which takes the same slot lock and would otherwise wait
    // for itself.
    Lock::scoped_lock guard(m_slotLock, true);
    m_slots.clear();
  }
  SetSlot(0, new EventSlot(EventSize()));
  return Valid() ? S_OK : E_INVALIDARG;
}

HRESULT SlotStoragePolicy::AppendOnline(IEnumEventEx *source, LONG endTick) {
  if (!source) return E_POINTER;
  Lock::scoped_lock lock(m_storageLock, true);
  if (!Valid()) return E_INVALIDARG;
  const DWORD e = EventSize();
  // The slot array may have been emptied by ClearSlots during a recording.
  if (!SlotCount()) SetSlot(0, new EventSlot(e));
  LONG current = SlotCount() - 1;
  EventSlot *slot = SlotAt(current);
  IHeap *heap = EventHeap();
  const LONG endSample = TickToSample(endTick);
  // A fresh open block in the slot.
  auto open = [&]() -> bool {
    if (slot->openBlock) slot->openBlock->SetGrowing(false);
    BlockDataPodEventStlComp *block = BlockDataPodEventStlComp::MakeLocked(e, heap);
    if (!block) return false;
    block->SetGrowing(true);
    slot->AppendBlock(block);
    slot->openBlock = block;
    // The holder and openBlock each have their own reference now; the memory lock stays with the
    // slot's list.
    block->Release();
    return true;
  };
  // Records are read into a buffer of their own, since a batch may run into later slots or contain
  // records that are dropped.
  std::vector<BYTE> batch;
  for (;;) {
    if (slot->complete) return S_OK;
    if ((!slot->openBlock || slot->openBlock->EventCount() >= slot->openBlock->Capacity()) &&
        !open())
      return E_FAIL;
    const DWORD room = slot->openBlock->Capacity() - slot->openBlock->EventCount();
    batch.resize(size_t(room) * e);
    LONG count = 0, reached = m_onlineLimit;
    const HRESULT hr = source->Next(room * e, endSample, batch.data(), &count, &reached);
    if (FAILED(hr)) return hr;
    count = std::clamp<LONG>(count, 0, LONG(room));
    for (LONG i = 0; i < count; ++i) {
      const BYTE *rec = batch.data() + size_t(i) * e;
      const LONG p = EventPosition(rec);
      if (p < m_lastPosition) continue;
      const LONG target = SlotOf(p);
      if (target > current) {
        slot->Close();
        // Slots skipped by a gap are stored as complete and empty, so they are not loaded from the
        // source later: going from slot 2 to an event in slot 5 fills 3 and 4.
        for (LONG k = current + 1; k < target; ++k) {
          auto *empty = new EventSlot(e);
          empty->complete = true;
          SetSlot(k, empty);
        }
        slot = new EventSlot(e);
        SetSlot(target, slot);
        current = target;
        if (!open()) return E_FAIL;
      } else if (slot->openBlock->EventCount() >= slot->openBlock->Capacity() && !open()) {
        return E_FAIL;
      }
      slot->openBlock->Append(rec, 1);
      // Holder and event count are updated for each record, which avoids a Recount over all
      // holders. The open block is the last holder because open() appends it there.
      slot->holders.back().Update();
      ++slot->eventCount;
      m_lastPosition = p;
    }
    m_onlineLimit = reached;
    // The source has nothing more to come. The limit now makes GrowingOnline false, but the slot
    // stays open until StopOnline closes it.
    if (reached == kEndPosition) {
      slot->openBlock->SetGrowing(false);
      return S_OK;
    }
    // A full batch may mean that more is waiting, so only a short one or S_FALSE ends the call.
    if (DWORD(count) < room || hr == S_FALSE) return S_OK;
  }
}

void SlotStoragePolicy::StopOnline() {
  Lock::scoped_lock lock(m_storageLock, true);
  const LONG n = SlotCount();
  if (!n) return;
  EventSlot *slot = SlotAt(n - 1);
  // Closing unlocks the slot's memory, so from here on its blocks can be discarded and loaded
  // again like those of other slots.
  if (slot && !slot->complete) slot->Close();
}

}  // namespace ZELData
