/*
 * Hands out memory blocks in two ways behind one interface. The standard heap puts a fixed header
 * before each C-runtime block and steps back over it to free. The in-memory heap cuts power-of-two
 * blocks from a map of free extents, asks for another region when none fits, and joins a freed
 * block with its free neighbours. That map is keyed by end address, so cutting from an extent's
 * front or growing it downwards leaves its key alone.
 */
#include "storage/heap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/memory.h"

// Heap -----------------------------------------------------------------------------------

Heap::~Heap() = default;

STDMETHODIMP Heap::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<qv::NoUnknown, IHeap>(this, iid, object);
}

STDMETHODIMP Heap::IsDiscardable(VARIANT_BOOL *discardable) {
  if (discardable) *discardable = m_discardable ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT Heap::GetFolder(IZELString **folder) {
  if (folder) *folder = nullptr;
  return E_NOTIMPL;
}

HRESULT Heap::GetTempDriveInfo(IZELString **drive, ULONGLONG *, ULONGLONG *) {
  if (drive) *drive = nullptr;
  return E_NOTIMPL;
}

// StdHeap --------------------------------------------------------------------------------

namespace {

// Alloc returns the address just past this header and Free steps back by one, so the size must
// stay 24: 4 + 4 + 8 + 4 + 4 with 8-byte pointers.
struct StdHeader {
  DWORD zero;
  DWORD pad;
  void **handle;
  DWORD size;
  DWORD pad2;
};
static_assert(sizeof(StdHeader) == StdHeap::kHeaderSize);

}  // namespace

StdHeap::~StdHeap() = default;

StdHeap &StdHeap::Instance() {
  static StdHeap *heap = new StdHeap;  // lives for the whole process
  return *heap;
}

namespace {
std::atomic<ULONGLONG> g_stdHeapAllocated{0};
}  // namespace

ULONGLONG StdHeap::AllocatedBytes() { return g_stdHeapAllocated.load(std::memory_order_relaxed); }

// Throws when memory runs out, where InMemHeap::Alloc returns null. The size is widened before the
// header is added, so a request near 4 GiB does not wrap. Only the header is zeroed; the data is
// left as malloc gave it.
STDMETHODIMP_(void *) StdHeap::Alloc(ULONG size) {
  auto *header = static_cast<StdHeader *>(std::malloc(size_t(size) + kHeaderSize));
  if (!header) throw std::bad_alloc();
  g_stdHeapAllocated.fetch_add(size, std::memory_order_relaxed);
  std::memset(header, 0, kHeaderSize);
  header->size = size;
  return header + 1;
}

STDMETHODIMP_(void) StdHeap::Free(void *data) {
  if (data) std::free(static_cast<StdHeader *>(data) - 1);
}

STDMETHODIMP StdHeap::AllocHandle(ULONG size, void **handle) {
  if (!handle) return E_POINTER;
  *handle = Alloc(size);
  return S_OK;
}

// The figures are the system's page-file totals, not this heap's own blocks. dwLength must be set
// before the call, or GlobalMemoryStatusEx fails.
STDMETHODIMP StdHeap::GetStatus(HeapStatus *status) {
  if (!status) return E_FAIL;
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  GlobalMemoryStatusEx(&memory);
  status->kind = kHeapStandard;
  status->used = memory.ullTotalPageFile - memory.ullAvailPageFile;
  status->free = memory.ullAvailPageFile;
  status->total = memory.ullTotalPageFile;
  return S_OK;
}

STDMETHODIMP StdHeap::IsDiscardable(VARIANT_BOOL *discardable) {
  if (discardable) *discardable = VARIANT_FALSE;
  return S_FALSE;
}

STDMETHODIMP_(void *) StdHeap::Touch(void **handle) { return handle ? *handle : nullptr; }

STDMETHODIMP_(void *) StdHeap::Lock(void **handle) { return handle ? *handle : nullptr; }

// InMemHeap ------------------------------------------------------------------------------

namespace ZELUtil {

InMemHeap::~InMemHeap() {
  m_extents.clear();
  for (void *region : m_regions) VirtualFree(region, 0, MEM_RELEASE);
}

// A request of 504 gives 512 with k = 1, and 504 + 8 just fits: order 1. For 505 the sum is 513,
// so the block doubles to 1024, order 2. A request of 0 takes 256 bytes, and 131001 would need
// 262144 and is refused.
bool InMemHeap::BlockFor(ULONG request, ULONG *blockSize, ULONG *order) {
  ULONGLONG c = kMinBlock;
  ULONG k = 0;
  while (c < request) {
    c *= 2;
    ++k;
  }
  if (ULONGLONG(request) + 8 * k > c) c *= 2;
  if (c > kMaxBlock) return false;
  ULONG o = 0;
  while ((ULONGLONG(kMinBlock) << o) < c) ++o;
  *blockSize = ULONG(c);
  *order = o;
  return true;
}

STDMETHODIMP_(void *) InMemHeap::Alloc(ULONG size) {
  ULONG blockSize = 0, order = 0;
  if (!BlockFor(size, &blockSize, &order)) return nullptr;
  for (;;) {
    for (auto it = m_extents.begin(); it != m_extents.end(); ++it) {
      if (it->second < blockSize) continue;
      uintptr_t start = it->first - it->second;
      // The block comes off the front, so the extent's end, its key, stays valid and the remainder
      // still starts on a 256-byte boundary.
      it->second -= blockSize;
      if (it->second == 0) m_extents.erase(it);
      ++m_blocksInUse;
      m_bytesInUse += blockSize;
      return reinterpret_cast<void *>(start + 8 * order);
    }
    if (AddRegion() != S_OK) return nullptr;
  }
}

STDMETHODIMP_(void) InMemHeap::Free(void *data) {
  if (!data) return;
  uintptr_t p = reinterpret_cast<uintptr_t>(data);
  // Blocks start on 256-byte boundaries and the data offset is at most 72, so the low byte divided
  // by 8 is the order: 0x10 means order 2, a block of 1024 bytes.
  FreeBlock(p & ~uintptr_t(0xFF), ULONG((p & 0xFF) / 8));
}

void InMemHeap::FreeBlock(uintptr_t start, ULONG order) {
  SIZE_T size = SIZE_T(kMinBlock) << order;
  uintptr_t end = start + size;
  if (m_blocksInUse) --m_blocksInUse;
  m_bytesInUse = m_bytesInUse >= size ? m_bytesInUse - size : 0;
  // The first extent at or after the block's end: join when it begins exactly there.
  auto next = m_extents.lower_bound(end);
  // With 0x1000-0x1100 and 0x1200-0x1300 free, freeing 0x1100-0x1200 first widens the upper extent
  // to 0x200 bytes, then the step below takes in the lower one: one extent of 0x300 with key
  // 0x1300.
  if (next != m_extents.end() && next->first - next->second == end) {
    next->second += size;
  } else {
    next = m_extents.emplace_hint(next, end, size);
  }
  // The extent before it, when it ends exactly where this one begins.
  if (next != m_extents.begin()) {
    auto previous = std::prev(next);
    if (previous->first == next->first - next->second) {
      next->second += previous->second;
      m_extents.erase(previous);
    }
  }
}

// Forgets the free extents and the counts but keeps the regions, which stay committed until the
// destructor.
void InMemHeap::ResetExtents() {
  m_extents.clear();
  m_bytesInUse = 0;
  m_blocksInUse = 0;
}

STDMETHODIMP InMemHeap::IsDiscardable(VARIANT_BOOL *discardable) {
  if (discardable) *discardable = VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP_(void *) InMemHeap::Touch(void **handle) { return handle ? *handle : nullptr; }

STDMETHODIMP_(void *) InMemHeap::Lock(void **handle) { return handle ? *handle : nullptr; }

HRESULT InMemHeap::AddRegion() {
  void *region = VirtualAlloc(nullptr, kRegionSize, MEM_COMMIT, PAGE_READWRITE);
  if (!region) return E_FAIL;
  m_regions.push_back(region);
  return AddExtent(region, kRegionSize);
}

HRESULT InMemHeap::AddExtent(void *start, SIZE_T size) {
  uintptr_t s = reinterpret_cast<uintptr_t>(start);
  // For start 0x1010 and size 0x400, aligned is 0x1100, 0xF0 bytes are lost and 0x310 remain, with
  // key 0x1410. A range used up by the rounding adds nothing and still succeeds.
  uintptr_t aligned = (s + 0xFF) & ~uintptr_t(0xFF);
  SIZE_T lost = aligned - s;
  if (size <= lost) return S_OK;
  size -= lost;
  m_extents.emplace(aligned + size, size);
  return S_OK;
}

}  // namespace ZELUtil
