// The discardable heap: a buddy allocator in one reserved range of virtual memory,
// committed 4 MiB at a time and divided into 128 KiB units. When the reserve is used up it
// reclaims a whole unit that nobody has locked and that has not been used recently, and
// clears the handles of the blocks in it, so that their owners reload the data.
#pragma once

#include <atomic>
#include <memory>

#include "platform/kernel/sync.h"
#include "storage/heap.h"

namespace ZEL {

struct IZELDiscardHeap {
  // Discards every unit that holds discardable data and has no lock.
  virtual void DiscardUnlocked() = 0;

 protected:
  ~IZELDiscardHeap() = default;
};

}  // namespace ZEL

// Blocks from Alloc have no handle, so their owners could not learn that they were
// discarded: they stay in place until freed, and the unit holding one is never reclaimed.
// Blocks from AllocHandle are discardable while their unit has no lock.
class DiscardHeap : public Heap, public ZEL::IZELDiscardHeap {
 public:
  static constexpr SIZE_T kCommitStep = 4194304;
  static constexpr SIZE_T kUnitSize = 131072;
  static constexpr ULONG kUnitOrder = 17;
  static constexpr ULONG kMinOrder = 6;
  static constexpr SIZE_T kHeaderSize = 40;
  static constexpr ULONG kMaxLocks = 0xFFFFFFFF;  // a count that reaches it stays there

  // Reserves as much as the system's memory allows (throws xmsg when nothing can be had).
  DiscardHeap();
  // Reserves the given size (rounded up to the commit step), for a smaller budget.
  explicit DiscardHeap(SIZE_T reserveBytes);
  ~DiscardHeap() override;

  STDMETHODIMP_(void *) Alloc(ULONG size) override;
  STDMETHODIMP_(void) Free(void *data) override;
  STDMETHODIMP_(LONG) IsFull() override { return 0; }
  STDMETHODIMP GetStatus(HeapStatus *status) override;
  STDMETHODIMP IsDiscardable(VARIANT_BOOL *discardable) override;
  STDMETHODIMP_(void *) Touch(void **handle) override;
  STDMETHODIMP_(void *) Lock(void **handle) override;
  STDMETHODIMP_(void) Unlock(void *data) override;
  STDMETHODIMP GetFileOffset(void *, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Flush(WORD) override { return E_NOTIMPL; }
  STDMETHODIMP FlushBlock(void *, ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP AllocHandle(ULONG size, void **handle) override;

  void DiscardUnlocked() override;

  // For inspection.
  SIZE_T ReservedSize() const { return m_reserved; }
  SIZE_T CommittedSize() const { return m_committed.load(); }
  uint8_t *Base() const { return m_base; }
  size_t UnitCount() const { return m_committed.load() / kUnitSize; }
  ULONG UnitLockCount(size_t unit) const { return m_units[unit].locks.load(); }
  LONG OutstandingLocks() const { return m_outstandingLocks.load(); }
  // The order of the block that holds data.
  static ULONG OrderOf(const void *data);

 private:
  struct BlockHeader {
    DWORD flags;  // bits 0 to 4 the order, bit 30 no handle ever, bit 31 free
    DWORD reserved;
    BlockHeader *next;
    BlockHeader *previous;
    void **handle;
    DWORD size;
    DWORD reserved2;
  };
  static_assert(sizeof(BlockHeader) == kHeaderSize);
  static constexpr DWORD kFree = 0x80000000;
  static constexpr DWORD kFixed = 0x40000000;
  static constexpr DWORD kOrderMask = 0x1F;

  struct UnitInfo {
    std::atomic<ULONG> locks{0};
    std::atomic<WORD> recent{0};
    ULONG fixedBlocks = 0;  // blocks from Alloc, under the critical section
  };

  void Reserve(SIZE_T size, bool computed);
  void *Allocate(ULONG size, void **handle);
  bool Commit();
  void WaitForFastPath();
  BlockHeader *Evict();
  void Reclaim(size_t unit);
  void SplitTo(BlockHeader *block, ULONG from, ULONG to);
  void PushFree(BlockHeader *block, ULONG order);
  static void Unlink(BlockHeader *block);
  size_t UnitOf(const void *p) const {
    return size_t(static_cast<const uint8_t *>(p) - m_base) / kUnitSize;
  }
  bool Contains(const void *p) const {
    auto *b = static_cast<const uint8_t *>(p);
    return b >= m_base + kHeaderSize && b < m_base + m_committed.load();
  }
  void Pin(size_t unit);
  void Unpin(size_t unit);

  BlockHeader m_lists[kUnitOrder + 1];
  void *m_rawStart = nullptr;
  uint8_t *m_base = nullptr;
  SIZE_T m_reserved = 0;
  std::atomic<SIZE_T> m_committed{0};  // read by the lock-free pins
  std::unique_ptr<UnitInfo[]> m_units;
  size_t m_hand = 0;
  CRITICAL_SECTION m_lock;
  std::atomic<LONG> m_opsInProgress{0};
  std::atomic<LONG> m_locksInProgress{0};
  std::atomic<LONG> m_outstandingLocks{0};
};
