// Heaps of sample memory: the interface through which sample blocks take their memory,
// the common base, the standard heap (plain process memory) and the in-memory heap (the
// power-of-two block allocator that the persistent heap is built on).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/refcount.h"
#include "utility/text/zelstring.h"

// Heap kinds, as the recording data hands heaps out and as the status record reports them.
inline constexpr DWORD kHeapDiscardable = 1;
inline constexpr DWORD kHeapPersistent = 2;
inline constexpr DWORD kHeapStandard = 3;

// What a heap reports of its usage. The byte counts are 64-bit so that large page files and
// buffer files are not cut.
struct HeapStatus {
  DWORD kind;
  ULONGLONG used;
  ULONGLONG free;
  ULONGLONG total;
};

// A block is addressed by the pointer to its data. A client that wants its block to be
// discardable keeps that pointer in a handle (a pointer-sized variable of its own) and
// gives the heap the handle's address, so that the heap can clear it when it discards the
// block.
QV_DEFINE_IID(IHeap, "{F4F44240-5410-11D2-81CF-00C0DFE13362}");
struct DECLSPEC_NOVTABLE IHeap : public IUnknown {
  // A block with at least size bytes of data.
  STDMETHOD_(void *, Alloc)(ULONG size) PURE;
  // Null is ignored.
  STDMETHOD_(void, Free)(void *data) PURE;
  // 1 when the heap has no more room; heaps that cannot tell answer E_NOTIMPL.
  STDMETHOD_(LONG, IsFull)() PURE;
  STDMETHOD(GetStatus)(HeapStatus *status) PURE;
  STDMETHOD(IsDiscardable)(VARIANT_BOOL *discardable) PURE;
  // Marks the block as used now and registers the handle; the data pointer.
  STDMETHOD_(void *, Touch)(void **handle) PURE;
  // Pins the block against discarding; null when it has been discarded.
  STDMETHOD_(void *, Lock)(void **handle) PURE;
  // Ends one Lock.
  STDMETHOD_(void, Unlock)(void *data) PURE;
  // Offset of the block in the heap's backing file.
  STDMETHOD(GetFileOffset)(void *data, ULONGLONG *offset) PURE;
  // Writes the backing file to disk.
  STDMETHOD(Flush)(WORD force) PURE;
  // Writes one block's pages to the file.
  STDMETHOD(FlushBlock)(void *data, ULONG bytes) PURE;
  // Allocates, stores the data pointer in the handle and registers the handle.
  STDMETHOD(AllocHandle)(ULONG size, void **handle) PURE;
};

// The common base. AddRef and Release only count, atomically (blocks on every thread hold
// the heap they live in): a heap is never deleted by Release; its owner deletes it.
class Heap : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::NeverDelete<0>, IHeap> {
 public:
  explicit Heap(bool discardable) : m_discardable(discardable ? 1 : 0) {}
  Heap(const Heap &) = delete;
  Heap &operator=(const Heap &) = delete;

  // Only IHeap is answered.
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP IsDiscardable(VARIANT_BOOL *discardable) override;

  virtual ~Heap();
  // The folder of the heap's backing file.
  virtual HRESULT GetFolder(IZELString **folder);
  // The drive of the temporary folder with its free and total bytes.
  virtual HRESULT GetTempDriveInfo(IZELString **drive, ULONGLONG *freeBytes, ULONGLONG *totalBytes);

 protected:
  LONG m_discardable;
};

// Plain process memory: a C-runtime block of size + 24 bytes whose 24-byte header holds
// the handle slot at offset 8 and the requested size at offset 16.
class StdHeap : public Heap {
 public:
  static constexpr size_t kHeaderSize = 24;

  StdHeap() : Heap(false) {}
  ~StdHeap() override;

  // The process's standard heap.
  static StdHeap &Instance();
  // Bytes handed out by every standard heap of the process since it started (never falls).
  static ULONGLONG AllocatedBytes();

  STDMETHODIMP_(void *) Alloc(ULONG size) override;
  STDMETHODIMP_(void) Free(void *data) override;
  STDMETHODIMP_(LONG) IsFull() override { return E_NOTIMPL; }
  STDMETHODIMP GetStatus(HeapStatus *status) override;
  STDMETHODIMP IsDiscardable(VARIANT_BOOL *discardable) override;
  STDMETHODIMP_(void *) Touch(void **handle) override;
  STDMETHODIMP_(void *) Lock(void **handle) override;
  STDMETHODIMP_(void) Unlock(void *) override {}
  STDMETHODIMP GetFileOffset(void *, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Flush(WORD) override { return E_NOTIMPL; }
  STDMETHODIMP FlushBlock(void *, ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP AllocHandle(ULONG size, void **handle) override;
};

namespace ZELUtil {

// Power-of-two blocks of 256 bytes (order 0) to 131072 bytes (order 9), each on a 256-byte
// boundary, cut first-fit from free extents. The data pointer of a block of order k is its
// start + 8 k, so the low byte of a data pointer tells its order and no header is needed.
// Holds no locks: its callers serialise access.
class InMemHeap : public Heap {
 public:
  static constexpr ULONG kMinBlock = 256;
  static constexpr ULONG kMaxBlock = 131072;
  static constexpr ULONG kMaxOrder = 9;
  static constexpr SIZE_T kRegionSize = 8388608;

  InMemHeap() : Heap(false) {}
  ~InMemHeap() override;

  STDMETHODIMP_(void *) Alloc(ULONG size) override;
  STDMETHODIMP_(void) Free(void *data) override;
  STDMETHODIMP_(LONG) IsFull() override { return E_NOTIMPL; }
  STDMETHODIMP GetStatus(HeapStatus *) override { return E_NOTIMPL; }
  STDMETHODIMP IsDiscardable(VARIANT_BOOL *discardable) override;
  STDMETHODIMP_(void *) Touch(void **handle) override;
  STDMETHODIMP_(void *) Lock(void **handle) override;
  STDMETHODIMP_(void) Unlock(void *) override {}
  STDMETHODIMP GetFileOffset(void *, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Flush(WORD) override { return E_NOTIMPL; }
  STDMETHODIMP FlushBlock(void *, ULONG) override { return E_NOTIMPL; }

  // The largest request: 131072 less the 72-byte offset of the largest block.
  virtual ULONG GetMaxAllocSize() { return kMaxBlock - 8 * kMaxOrder; }
  virtual ULONG GetMaxOverhead() { return 8 * kMaxOrder; }
  // Commits 8 MiB of fresh memory and adds it as a free extent; E_FAIL without memory.
  virtual HRESULT AddRegion();
  // Adds a free extent of size bytes from start rounded up to a multiple of 256.
  virtual HRESULT AddExtent(void *start, SIZE_T size);

  // The block size and order of a request; false when it exceeds the largest block.
  static bool BlockFor(ULONG request, ULONG *blockSize, ULONG *order);

  ULONGLONG BytesInUse() const { return m_bytesInUse; }
  ULONG BlocksInUse() const { return m_blocksInUse; }
  // Free extents: end address to size.
  const std::map<uintptr_t, SIZE_T> &Extents() const { return m_extents; }

 protected:
  // Frees the block of the given order that starts at start.
  void FreeBlock(uintptr_t start, ULONG order);
  void ResetExtents();

  std::map<uintptr_t, SIZE_T> m_extents;
  ULONGLONG m_bytesInUse = 0;
  ULONG m_blocksInUse = 0;

 private:
  std::vector<void *> m_regions;  // committed by AddRegion, released with the heap
};

}  // namespace ZELUtil
