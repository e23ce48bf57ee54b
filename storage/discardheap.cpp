/*
 * Serves allocations by splitting power-of-two blocks taken from one free list per order, turning
 * to Commit and then Evict when no list can supply one. Allocating, freeing and discarding run
 * under m_lock with m_opsInProgress raised, while Lock and Unlock normally change only atomic
 * counters. Whatever reclaims a unit must announce itself, take m_lock and call WaitForFastPath,
 * in that order, before it reads a lock count. Owners of a handle must Lock it, test the result
 * for null, and Unlock the data pointer when done.
 */
#include "storage/discardheap.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <thread>

#include "platform/base/utf16.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/error.h"
#include "platform/kernel/memory.h"
#include "utility/xzel.h"

namespace {

// Tracing: to the debug output, which the program gives its log.
void BootLog(const std::string &text) {
  OutputDebugStringW(qv::Utf8ToUtf16("ZELBOOTLOG: " + text + "\n").c_str());
}

SIZE_T RoundUp(SIZE_T n, SIZE_T step) { return (n + step - 1) / step * step; }

// Raises a counter for the lifetime of the object.
class Announce {
 public:
  explicit Announce(std::atomic<LONG> &counter) : m_counter(counter) { m_counter.fetch_add(1); }
  ~Announce() { m_counter.fetch_sub(1); }
  Announce(const Announce &) = delete;
  Announce &operator=(const Announce &) = delete;

 private:
  std::atomic<LONG> &m_counter;
};

class Guard {
 public:
  explicit Guard(CRITICAL_SECTION &cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
  ~Guard() { LeaveCriticalSection(&m_cs); }
  Guard(const Guard &) = delete;
  Guard &operator=(const Guard &) = delete;

 private:
  CRITICAL_SECTION &m_cs;
};

// The handle is a plain pointer in the owner's memory that Lock reads without the critical
// section, so both sides use atomic access with release and acquire ordering.
void StoreHandle(void **handle, void *value) { __atomic_store_n(handle, value, __ATOMIC_RELEASE); }
void *LoadHandle(void **handle) { return __atomic_load_n(handle, __ATOMIC_ACQUIRE); }

}  // namespace

DiscardHeap::DiscardHeap() : Heap(true) {
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  GlobalMemoryStatusEx(&memory);
  double r = std::min({double(memory.ullAvailVirtual) * 0.333, double(memory.ullAvailPageFile) / 2,
                       double(memory.ullTotalPhys) / 4});
  MEMORYSTATUS plain{};
  plain.dwLength = sizeof plain;
  GlobalMemoryStatus(&plain);
  if (plain.dwAvailVirtual < 0x80000000ull && r > double(0x80000000ull)) r = double(0x80000000ull);
  Reserve(SIZE_T(r), true);
}

DiscardHeap::DiscardHeap(SIZE_T reserveBytes) : Heap(true) {
  Reserve(std::max<SIZE_T>(reserveBytes, kCommitStep), false);
}

void DiscardHeap::Reserve(SIZE_T size, bool computed) {
  InitializeCriticalSectionAndSpinCount(&m_lock, 4000);
  // Each list is a ring around its head, which points to itself when empty, so Unlink and PushFree
  // need no null checks.
  for (auto &head : m_lists) head.next = head.previous = &head;
  auto attempt = [&](double r) -> bool {
    for (;;) {
      SIZE_T rounded = RoundUp(SIZE_T(r), kCommitStep);
      // One extra unit is reserved because rounding the start up to a 128 KiB boundary can lose
      // almost a whole unit.
      void *p = VirtualAlloc(nullptr, kUnitSize + rounded, MEM_RESERVE, PAGE_NOACCESS);
      if (p) {
        m_rawStart = p;
        m_reserved = rounded;
        return true;
      }
      // A fixed budget is taken as it is or not at all.
      if (!computed) return false;
      // A computed budget shrinks by 5 percent a try and is given up below 20 units, which is
      // 2621440 bytes.
      r *= 0.95;
      if (r < double(20 * kUnitSize)) return false;
    }
  };
  bool reserved = attempt(double(size));
  if (!reserved && computed) {
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatusEx(&memory);
    if (memory.ullAvailVirtual > 0x7FFFFFFF) {
      BootLog(
          "Discard heap VirtualAlloc reserve above 0x80000000 failed. Attempting to allocate "
          "without specifying start address.");
      reserved = attempt(std::min(double(size), 943718400.0));
    }
  }
  if (!reserved) {
    XZEL error(ZEL::String(), HRESULT_FROM_WIN32(GetLastError()));
    BootLog(std::string("Discard heap VirtualAlloc reserve failed: ") +
            error.GetDescription().ToUtf8());
    // The destructor does not run for an object whose constructor throws, so the critical section
    // has to be deleted here.
    DeleteCriticalSection(&m_lock);
    throw xmsg("Discard heap VirtualAlloc reserve failed");
  }
  std::ostringstream line;
  line << "Discardable Heap start address= 0x" << std::hex
       << reinterpret_cast<uintptr_t>(m_rawStart) << std::dec
       << ", size= " << (kUnitSize + m_reserved);
  BootLog(line.str());
  uintptr_t raw = reinterpret_cast<uintptr_t>(m_rawStart);
  // Unit numbers and buddy offsets count from this aligned base; a raw start of 0x10010000 gives
  // 0x10020000.
  m_base = reinterpret_cast<uint8_t *>((raw + kUnitSize - 1) & ~uintptr_t(kUnitSize - 1));
  m_units.reset(new UnitInfo[m_reserved / kUnitSize]);
  Commit();
}

DiscardHeap::~DiscardHeap() {
  if (m_rawStart) VirtualFree(m_rawStart, 0, MEM_RELEASE);
  DeleteCriticalSection(&m_lock);
}

ULONG DiscardHeap::OrderOf(const void *data) {
  auto *block =
      reinterpret_cast<const BlockHeader *>(static_cast<const uint8_t *>(data) - kHeaderSize);
  return block->flags & kOrderMask;
}

// The caller must have raised m_opsInProgress first, or new fast-path locks could keep starting.
// Only the constructor's Commit goes without, since no other thread has the heap yet.
void DiscardHeap::WaitForFastPath() {
  while (m_locksInProgress.load() != 0) std::this_thread::yield();
}

void DiscardHeap::Unlink(BlockHeader *block) {
  block->previous->next = block->next;
  block->next->previous = block->previous;
  block->next = block->previous = nullptr;
}

void DiscardHeap::PushFree(BlockHeader *block, ULONG order) {
  block->flags = kFree | order;
  block->handle = nullptr;
  block->size = 0;
  BlockHeader &head = m_lists[order];
  block->next = head.next;
  block->previous = &head;
  head.next->previous = block;
  head.next = block;
}

// Growing also clears the recent marks of the step committed before: going from 8 MiB to 12 MiB
// clears units 32 to 63, so they need fresh use to be passed over by Evict's first round.
bool DiscardHeap::Commit() {
  if (m_committed >= m_reserved) return false;
  SIZE_T committed = m_committed.load();
  uint8_t *step = m_base + committed;
  if (!VirtualAlloc(step, kCommitStep, MEM_COMMIT, PAGE_READWRITE)) {
    BootLog("Discard heap VirtualAlloc commit failed");
    return false;
  }
  WaitForFastPath();
  size_t from = committed >= kCommitStep ? (committed - kCommitStep) / kUnitSize : 0;
  for (size_t u = from; u < committed / kUnitSize; ++u) m_units[u].recent.store(0);
  // Raised only once the pages are usable, because Contains compares against it on the lock-free
  // path.
  m_committed.store(committed + kCommitStep);
  // Each new unit becomes a free block of the largest order; the lowest ends up in front.
  for (SIZE_T off = kCommitStep; off > 0; off -= kUnitSize)
    PushFree(reinterpret_cast<BlockHeader *>(step + off - kUnitSize), kUnitOrder);
  return true;
}

// Keeps the lowest part and frees each upper half: from 17 to 15 it lists 65536 bytes at offset
// 65536 and 32768 bytes at offset 32768. When both orders are equal it only marks the block as in
// use.
void DiscardHeap::SplitTo(BlockHeader *block, ULONG from, ULONG to) {
  auto *bytes = reinterpret_cast<uint8_t *>(block);
  for (ULONG order = from; order-- > to;)
    PushFree(reinterpret_cast<BlockHeader *>(bytes + (SIZE_T(1) << order)), order);
  block->flags = to;
}

// Blocks fill the unit without gaps, so adding a block's size to its address reaches the next
// header. The unit must have no locks and no fixed blocks. It ends as one block that is neither
// marked free nor on a list, so the caller must split or push it.
void DiscardHeap::Reclaim(size_t unit) {
  uint8_t *start = m_base + unit * kUnitSize;
  for (uint8_t *p = start; p < start + kUnitSize;) {
    auto *block = reinterpret_cast<BlockHeader *>(p);
    ULONG order = block->flags & kOrderMask;
    if (block->flags & kFree) {
      Unlink(block);
    } else if (block->handle) {
      StoreHandle(block->handle, nullptr);
    }
    p += SIZE_T(1) << order;
  }
  auto *whole = reinterpret_cast<BlockHeader *>(start);
  whole->flags = kUnitOrder;
  whole->handle = nullptr;
  whole->next = whole->previous = nullptr;
}

// A clock sweep: passing a unit clears its recent mark, so a unit spared in the first round can be
// taken in the second, hence 2 * n steps. Null means that nothing is committed or each unit is
// locked or holds a fixed block.
DiscardHeap::BlockHeader *DiscardHeap::Evict() {
  WaitForFastPath();
  size_t n = m_committed.load() / kUnitSize;
  if (n == 0) return nullptr;
  for (size_t looked = 0; looked < 2 * n; ++looked) {
    if (m_hand >= n) m_hand = 0;
    UnitInfo &info = m_units[m_hand];
    bool chosen = info.locks.load() == 0 && info.recent.load() == 0 && info.fixedBlocks == 0;
    info.recent.store(0);
    if (chosen) {
      Reclaim(m_hand);
      return reinterpret_cast<BlockHeader *>(m_base + m_hand * kUnitSize);
    }
    m_hand = (m_hand + 1) % n;
  }
  return nullptr;
}

void *DiscardHeap::Allocate(ULONG n, void **handle) {
  if (n >= kUnitSize || SIZE_T(n) + kHeaderSize > kUnitSize)
    throw xmsg("Discard heap alloc failed due to requested size exceeding max allowed.");
  // The order must cover data and header: 100 bytes need 140 and take a 256-byte block, order 8,
  // while up to 24 bytes fit the smallest, 64 bytes.
  ULONG j = kMinOrder;
  while ((SIZE_T(1) << j) < SIZE_T(n) + kHeaderSize) ++j;
  BlockHeader *block = nullptr;
  for (ULONG k = j; k <= kUnitOrder && !block; ++k) {
    BlockHeader &head = m_lists[k];
    if (head.next == &head) continue;
    block = head.next;
    Unlink(block);
    SplitTo(block, k, j);
  }
  if (!block) {
    if (m_committed < m_reserved && Commit()) {
      block = m_lists[kUnitOrder].next;
      Unlink(block);
    } else {
      block = Evict();
      if (!block) throw xmsg("Discard heap alloc failed");
    }
    SplitTo(block, kUnitOrder, j);
  }
  block->size = n;
  block->handle = nullptr;
  block->next = block->previous = nullptr;
  void *data = reinterpret_cast<uint8_t *>(block) + kHeaderSize;
  size_t unit = UnitOf(block);
  m_units[unit].recent.store(1);
  if (handle) {
    // The block starts out pinned, so the caller owes an Unlock. Reclaim later writes through the
    // recorded address, so the handle variable must stay valid while the block lives, or be
    // replaced through Touch.
    StoreHandle(handle, data);
    Pin(unit);
    block->handle = handle;
  } else {
    block->flags |= kFixed;
    ++m_units[unit].fixedBlocks;
  }
  return data;
}

STDMETHODIMP_(void *) DiscardHeap::Alloc(ULONG size) {
  Announce op(m_opsInProgress);
  Guard guard(m_lock);
  return Allocate(size, nullptr);
}

STDMETHODIMP DiscardHeap::AllocHandle(ULONG size, void **handle) {
  if (!handle) return E_POINTER;
  Announce op(m_opsInProgress);
  Guard guard(m_lock);
  Allocate(size, handle);
  return S_OK;
}

STDMETHODIMP_(void) DiscardHeap::Free(void *data) {
  if (!data) return;
  Announce op(m_opsInProgress);
  Guard guard(m_lock);
  if (!Contains(data)) return;
  auto *block = reinterpret_cast<BlockHeader *>(static_cast<uint8_t *>(data) - kHeaderSize);
  if (block->flags & kFree) return;  // freed twice
  if (block->flags & kFixed) {
    ULONG &fixed = m_units[UnitOf(block)].fixedBlocks;
    if (fixed) --fixed;
  }
  ULONG i = block->flags & kOrderMask;
  SIZE_T offset = reinterpret_cast<uint8_t *>(block) - m_base;
  // Buddies differ in one offset bit: a 64-byte block at offset 64 pairs with offset 0, and
  // together they make 128 bytes at 0. A buddy that is split shows a smaller order and ends the
  // loop. Stopping at kUnitOrder keeps merging inside the unit.
  while (i < kUnitOrder) {
    auto *buddy = reinterpret_cast<BlockHeader *>(m_base + (offset ^ (SIZE_T(1) << i)));
    if (!(buddy->flags & kFree) || (buddy->flags & kOrderMask) != i) break;
    Unlink(buddy);
    offset &= ~(SIZE_T(1) << i);
    ++i;
  }
  PushFree(reinterpret_cast<BlockHeader *>(m_base + offset), i);
}

// Unlike Evict, this ignores the recent marks. The memory stays committed and goes back to the
// list of whole units.
void DiscardHeap::DiscardUnlocked() {
  Announce op(m_opsInProgress);
  Guard guard(m_lock);
  WaitForFastPath();
  size_t n = m_committed.load() / kUnitSize;
  for (size_t u = 0; u < n; ++u) {
    UnitInfo &info = m_units[u];
    if (info.locks.load() != 0 || info.fixedBlocks != 0) continue;
    auto *first = reinterpret_cast<BlockHeader *>(m_base + u * kUnitSize);
    if ((first->flags & kFree) && (first->flags & kOrderMask) == kUnitOrder) continue;
    Reclaim(u);
    PushFree(first, kUnitOrder);
  }
}

// Marks the unit as recent but does not pin it, so the data may be discarded after return.
// Recording the handle's address again lets an owner move its handle variable.
STDMETHODIMP_(void *) DiscardHeap::Touch(void **handle) {
  if (!handle) return nullptr;
  Guard guard(m_lock);
  void *data = LoadHandle(handle);
  if (!data || !Contains(data)) return data;
  auto *block = reinterpret_cast<BlockHeader *>(static_cast<uint8_t *>(data) - kHeaderSize);
  m_units[UnitOf(block)].recent.store(1);
  block->handle = handle;
  return data;
}

void DiscardHeap::Pin(size_t unit) {
  std::atomic<ULONG> &locks = m_units[unit].locks;
  ULONG count = locks.load();
  while (count != kMaxLocks && !locks.compare_exchange_weak(count, count + 1)) {
  }
  m_units[unit].recent.store(1);
  m_outstandingLocks.fetch_add(1);
}

// A count of zero is left alone, since subtracting from it would wrap round to kMaxLocks and stick
// there.
void DiscardHeap::Unpin(size_t unit) {
  std::atomic<ULONG> &locks = m_units[unit].locks;
  ULONG count = locks.load();
  while (count != 0 && count != kMaxLocks && !locks.compare_exchange_weak(count, count - 1)) {
  }
  if (count != 0) m_outstandingLocks.fetch_sub(1);
}

// Lock and Unlock announce themselves before they look whether a block-moving operation is
// running, and such an operation announces itself before it waits for them to finish, so
// that either the pin is seen by the operation or the pin waits for the operation.
STDMETHODIMP_(void *) DiscardHeap::Lock(void **handle) {
  if (!handle) return nullptr;
  {
    Announce fast(m_locksInProgress);
    if (m_opsInProgress.load() == 0) {
      void *data = LoadHandle(handle);
      if (data && Contains(data)) Pin(UnitOf(static_cast<uint8_t *>(data) - kHeaderSize));
      return data;
    }
  }
  // The fast-path announcement has ended by now. Keeping it while waiting here would deadlock with
  // an operation that holds m_lock and spins in WaitForFastPath.
  Guard guard(m_lock);
  void *data = LoadHandle(handle);
  if (data && Contains(data)) Pin(UnitOf(static_cast<uint8_t *>(data) - kHeaderSize));
  return data;
}

STDMETHODIMP_(void) DiscardHeap::Unlock(void *data) {
  if (!data) return;
  {
    Announce fast(m_locksInProgress);
    if (m_opsInProgress.load() == 0) {
      if (Contains(data)) Unpin(UnitOf(static_cast<uint8_t *>(data) - kHeaderSize));
      return;
    }
  }
  Guard guard(m_lock);
  if (Contains(data)) Unpin(UnitOf(static_cast<uint8_t *>(data) - kHeaderSize));
}

STDMETHODIMP DiscardHeap::IsDiscardable(VARIANT_BOOL *discardable) {
  if (discardable) *discardable = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP DiscardHeap::GetStatus(HeapStatus *status) {
  if (status) {
    status->kind = kHeapDiscardable;
    status->used = 0xFFFFFFFF;
    status->free = 0xFFFFFFFF;
    status->total = kUnitSize;
  }
  return E_FAIL;
}
