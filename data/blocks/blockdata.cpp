/*
 * Implements what sample blocks of every format share: a header, a cached value range and one
 * piece of heap memory holding a packed blob. References and locks are counted in the two halves
 * of a single 64-bit atomic, and the block deletes itself when the whole word reaches zero, so a
 * locked block outlives its last reference. The allocation methods obtain a piece from a heap,
 * write an empty blob and attach it. Discard lets the memory go again unless it is locked, and
 * LockLoaded brings it back from the backing stream and pins it.
 */
#include "data/blocks/blockdata.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "data/blocks/blockformats.h"
#include "platform/com/com_error.h"
#include "storage/discardheap.h"

using ZELData::BlobHeader;
using ZELData::BlockHeader;
using ZELData::BlockRange;

namespace ZELData {

namespace {

// Indexed by the low four bits of the format code, 0 to 4.
std::atomic<BlockEnumFactory> g_enumFactories[5];
std::atomic<IHeap *> g_sampleHeap{nullptr};
std::atomic<IProgress *> g_recoveryProgress{nullptr};

}  // namespace

// A code outside the family, or with a low digit above 4, is ignored without notice. A null
// factory makes MakeEnumerator answer E_NOTIMPL again.
void SetBlockEnumFactory(DWORD formatCode, BlockEnumFactory factory) {
  if ((formatCode & 0xFFFFFFF0u) == ZELData::kFormat12Bit && (formatCode & 0xF) <= 4)
    g_enumFactories[formatCode & 0xF].store(factory);
}

IHeap *SampleHeap() {
  IHeap *heap = g_sampleHeap.load();
  return heap ? heap : PlainHeap();
}
// Stores the bare pointer without adding a reference, so the caller must keep the heap alive while
// it is set. Null brings back the defaults of SampleHeap and LoadHeap.
void SetSampleHeap(IHeap *heap) { g_sampleHeap.store(heap); }
IHeap *PlainHeap() { return &StdHeap::Instance(); }
// A sample heap that has been set serves for loading too; the bounded discardable heap is made
// only when a load finds none set.
IHeap *LoadHeap() {
  if (IHeap *heap = g_sampleHeap.load()) return heap;
  // Never destroyed: blocks of any thread may hold its memory until the process ends.
  static DiscardHeap *const bounded = new DiscardHeap(kLoadHeapBytes);
  return bounded;
}
IProgress *RecoveryProgress() { return g_recoveryProgress.load(); }
void SetRecoveryProgress(IProgress *progress) { g_recoveryProgress.store(progress); }

// One shared stream with an empty name, used where a block has no stream of its own, so that
// m_backing need not be null.
HBlkIStream EmptyBlockStream() {
  // Never released: one reference is the process's.
  static BlkIStream *const empty = [] {
    auto *s = new BlkIStream(ZEL::String());
    s->SetHeap(PlainHeap());
    return s;
  }();
  empty->AddRef();
  return HBlkIStream(empty);
}

}  // namespace ZELData

// ---- Construction and lifetime

BlockDataBase::BlockDataBase(const BlockHeader &header)
    : m_header(header),
      m_range{ZELData::UnsetFloat(), ZELData::UnsetFloat()},
      m_backing(ZELData::EmptyBlockStream()) {}

BlockDataBase::BlockDataBase(const BlockHeader &header, HBlkIStream backing)
    : m_header(header),
      m_range{ZELData::UnsetFloat(), ZELData::UnsetFloat()},
      m_backing(backing.Detach()) {}

// Takes over the backing stream only. The header is zeroed, the range unset, and neither the
// memory nor the counts are copied.
BlockDataBase::BlockDataBase(const BlockDataBase &other)
    : IZELBlockDataCpp(),
      m_header{0, 0, 0},
      m_range{ZELData::UnsetFloat(), ZELData::UnsetFloat()},
      m_backing(other.m_backing) {}

// The memory goes first, because freeing it needs m_heap.
BlockDataBase::~BlockDataBase() {
  FreeMemory();
  SetHeap(nullptr);
}

void BlockDataBase::Destroy() { delete this; }

STDMETHODIMP BlockDataBase::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IBlockData, IMemBytes>(this, iid, object);
}

// References sit in the upper 32 bits and locks in the lower: two references and one lock read
// 0x0000000200000001, and AddRef then answers 3.
STDMETHODIMP_(ULONG) BlockDataBase::AddRef() {
  return ULONG((m_state.fetch_add(kOneRef) + kOneRef) >> 32);
}

// Testing the whole word, not just the references, leaves a locked block alive; the Unlock that
// drops the last lock then destroys it. The answer comes from the local copy, since the object may
// be gone by then.
STDMETHODIMP_(ULONG) BlockDataBase::Release() {
  uint64_t left = m_state.fetch_sub(kOneRef) - kOneRef;
  if (left == 0) Destroy();
  return ULONG(left >> 32);
}

STDMETHODIMP_(ULONG) BlockDataBase::GetRefCount() { return ULONG(m_state.load() >> 32); }
STDMETHODIMP_(LONG) BlockDataBase::GetLockCount() { return LONG(m_state.load() & kLockMask); }

STDMETHODIMP BlockDataBase::Lock(DWORD) {
  // Under the block's mutex, as Discard, so that memory let go is never locked: a lock that
  // read the memory before a discard could otherwise count itself after it.
  std::lock_guard guard(m_lock);
  if (m_heap) {
    // The heap gets the address of m_memory and may refuse, in which case nothing is counted and
    // no Unlock is owed. LockLoaded answers such a refusal by loading.
    if (!m_heap->Lock(&m_memory)) return S_FALSE;
  } else if (!m_memory) {
    return S_FALSE;
  }
  m_state.fetch_add(1);
  return S_OK;
}

STDMETHODIMP BlockDataBase::Unlock() {
  // A zero count is read again under the mutex, because a Lock in progress holds it between
  // pinning the memory and counting itself. If it is still zero the call must stop here:
  // subtracting 1 would borrow from the reference half.
  if ((m_state.load() & kLockMask) == 0) {
    std::lock_guard guard(m_lock);
    if ((m_state.load() & kLockMask) == 0) return E_FAIL;
  }
  // The heap is told before the count drops: once it is down, another thread may end the block.
  if (m_heap && m_memory) m_heap->Unlock(m_memory);
  if (m_state.fetch_sub(1) - 1 == 0) Destroy();
  return S_OK;
}

// S_FALSE means the block is locked and keeps its memory. Compact calls this with m_lock already
// held, so the mutex must be one that a thread can take twice.
STDMETHODIMP BlockDataBase::Discard() {
  std::lock_guard guard(m_lock);
  if (m_state.load() & kLockMask) return S_FALSE;
  FreeMemory();
  return S_OK;
}

// Does not look at the lock count; that check is the caller's, as in Discard.
void BlockDataBase::FreeMemory() {
  VARIANT_BOOL discardable = VARIANT_FALSE;
  if (m_heap && m_memory && m_heap->IsDiscardable(&discardable) == S_OK && discardable) {
    // Pinned through the handle first: unlocked, the memory may have been taken back and
    // given to another block since m_memory was read.
    if (void *data = m_heap->Lock(&m_memory)) {
      // The pin is dropped only after the free, so the heap cannot hand the piece to another block
      // in between.
      m_heap->Free(data);
      m_heap->Unlock(data);
    }
  } else if (m_heap && m_memory) {
    m_heap->Free(m_memory);
  }
  // Cleared even when the pin failed: the heap had already taken the memory back, so there was
  // nothing to free.
  m_memory = nullptr;
}

void BlockDataBase::SetHeap(IHeap *heap) {
  // Adding before releasing keeps the heap alive when the same one is set again.
  if (heap) heap->AddRef();
  if (m_heap) m_heap->Release();
  m_heap = heap;
}

// A piece comes back locked and the caller owes the heap an Unlock. Only bad_alloc becomes null
// here; other exceptions pass through, and AllocLoaded catches them.
void *BlockDataBase::AllocLocked(IHeap *heap, ULONG size, void **handle) {
  *handle = nullptr;
  if (!heap) return nullptr;
  try {
    // AllocHandle hands the piece out with its one lock already taken.
    if (FAILED(heap->AllocHandle(size, handle))) return nullptr;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  return *handle;
}

// On S_OK the block is locked and the caller owes an Unlock. Lock and load alternate because
// another thread may load the block, or the heap take its memory back, between the two steps;
// after eight rounds it gives up with E_FAIL.
HRESULT ZELData::LockLoaded(IZELBlockDataCpp *block) {
  if (!block) return E_POINTER;
  for (int tries = 0; tries < 8; ++tries) {
    if (block->Lock(0) == S_OK) return S_OK;
    IZELBlockDataCpp *locked = nullptr;
    const HRESULT hr = block->LoadFromBacking(0, &locked);
    // The load hands the block out already locked, so no further Lock is made.
    if (locked) return S_OK;
    // S_FALSE: the block had its memory when the load looked.
    if (hr != S_FALSE) return FAILED(hr) ? hr : E_FAIL;
  }
  return E_FAIL;
}

// Tries the load heap, then the sample heap, and leaves in *heap the one tried last, which owns
// the piece if there is one. When a sample heap is set both are the same and the second try is
// skipped.
void *BlockDataBase::AllocLoaded(ULONG size, IHeap **heap, void **handle) {
  *heap = ZELData::LoadHeap();
  void *piece = nullptr;
  try {
    piece = AllocLocked(*heap, size, handle);
  } catch (const std::exception &) {
    // The discardable heap throws when it has no unit to give back.
    *handle = nullptr;
    piece = nullptr;
  }
  if (piece || *heap == ZELData::SampleHeap()) return piece;
  *heap = ZELData::SampleHeap();
  return AllocLocked(*heap, size, handle);
}

void BlockDataBase::WriteEmptyBlob(void *blob) {
  // The first word counts the bytes that follow it, so GetMemory reports this blob as 12 + 4 = 16
  // bytes. The -12 is the same length negated, as FlushMemory also writes it.
  const BlobHeader empty{12, 0, -12, 0};
  std::memcpy(blob, &empty, sizeof empty);
}

// ---- Header and flags

STDMETHODIMP BlockDataBase::SetHeader(const BlockHeader *header) {
  if (!header) return E_POINTER;
  m_header = *header;
  return S_OK;
}

STDMETHODIMP BlockDataBase::GetHeader(BlockHeader *header) {
  if (!header) return E_POINTER;
  *header = m_header;
  return S_OK;
}

STDMETHODIMP BlockDataBase::GetSampleCount(DWORD *count) {
  if (!count) return E_POINTER;
  *count = m_header.count;
  return S_OK;
}

// The flags change in either case; S_FALSE only says that the block holds no memory.
STDMETHODIMP BlockDataBase::SetHeaderFlags(DWORD bits) {
  m_header.flags |= bits;
  return m_memory ? S_OK : S_FALSE;
}

STDMETHODIMP BlockDataBase::ClearHeaderFlags(DWORD bits) {
  m_header.flags &= ~bits;
  return m_memory ? S_OK : S_FALSE;
}

// The return code carries the answer too, so open may be null.
STDMETHODIMP BlockDataBase::IsOpen(VARIANT_BOOL *open) {
  bool is = (m_header.flags & ZELData::kBlockOpen) != 0;
  if (open) *open = is ? VARIANT_TRUE : VARIANT_FALSE;
  return is ? S_OK : S_FALSE;
}

STDMETHODIMP BlockDataBase::SetHeaderAndRange(const BlockHeader *header, const BlockRange *range) {
  if (!header || !range) return E_POINTER;
  m_header = *header;
  // Copying bytes keeps the bit pattern of an unset (NaN) bound.
  std::memcpy(&m_range, range, sizeof m_range);
  return S_OK;
}

// ---- Memory

STDMETHODIMP BlockDataBase::Unshare(IZELBlockDataCpp **block) {
  if (!block) return E_POINTER;
  // With other holders, the caller's reference is exchanged for a newly created block (S_OK). A
  // sole holder gets this same block back with S_FALSE and no added reference.
  if (GetRefCount() >= 2) {
    IZELBlockDataCpp *fresh = nullptr;
    HRESULT hr = CreateEmpty(&fresh);
    if (FAILED(hr)) {
      *block = nullptr;
      return hr;
    }
    // Given up only once the new block exists, so after a failure the caller still holds its
    // reference.
    Release();
    *block = fresh;
    return S_OK;
  }
  *block = this;
  return S_FALSE;
}

STDMETHODIMP BlockDataBase::HasMemory(VARIANT_BOOL *has) {
  if (has) *has = m_memory ? VARIANT_TRUE : VARIANT_FALSE;
  return m_memory ? S_OK : S_FALSE;
}

STDMETHODIMP BlockDataBase::GetMemory(DWORD *length, void **blob) {
  // Read once, so that length, pointer and return code agree. The pointer stays good only while
  // the memory is kept, so hold a Lock while using it.
  void *memory = m_memory;
  if (length) *length = memory ? Pack::BlobWord(memory, 0) + 4 : 0;
  if (blob) *blob = memory;
  return memory ? S_OK : S_FALSE;
}

STDMETHODIMP BlockDataBase::FlushMemory(VARIANT_BOOL toFile) {
  if (!m_heap) return S_FALSE;
  if (!m_memory) return S_OK;
  DWORD n = Pack::BlobWord(m_memory, 0);
  // Written before the flush so that the flushed bytes include it. The n + 4 adds the length word
  // itself.
  Pack::SetBlobWord(m_memory, 8, DWORD(ZELData::NegativeOf(n)));
  if (toFile) m_heap->FlushBlock(m_memory, n + 4);
  return S_OK;
}

STDMETHODIMP BlockDataBase::GetRange(BlockRange *range) {
  if (!range) return E_POINTER;
  // NaN in either bound means the range has not been worked out yet.
  if (std::isnan(m_range.minimum) || std::isnan(m_range.maximum)) {
    BlockRange computed;
    HRESULT hr = ComputeMinMax(0, 0xFFFF, &computed);
    // While the block is open the result is not kept, so the next call computes it again.
    if (!(m_header.flags & ZELData::kBlockOpen)) std::memcpy(&m_range, &computed, sizeof m_range);
    std::memcpy(range, &computed, sizeof computed);
    return hr;
  }
  std::memcpy(range, &m_range, sizeof m_range);
  return S_OK;
}

STDMETHODIMP BlockDataBase::GetMinMax(DWORD first, DWORD end, BlockRange *range) {
  // With 100 samples, 0 to 100 or 0 to 65535 uses the cached range; 0 to 50 is computed on each
  // call.
  if (first == 0 && end >= m_header.count) return GetRange(range);
  return ComputeMinMax(first, end, range);
}

// ---- Allocation

STDMETHODIMP BlockDataBase::AllocateInAllocator(IPersistBlockAllocCpp *allocator, LONG tag,
                                                DWORD capacity) {
  if (!allocator) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    IHeap *heap = nullptr;
    allocator->GetHeap(&heap);
    SetHeap(heap);
    // SetHeap took its own reference, so the one from GetHeap is given back.
    if (heap) heap->Release();
    DWORD size = 0;
    GetAllocSize(capacity, &size);
    void *piece = allocator->Alloc(0, this, size, tag);
    if (!piece) return S_FALSE;
    WriteEmptyBlob(piece);
    HBlkIStream stream;
    allocator->GetBackingStream(&stream);
    // An allocator without a stream leaves the present one in place.
    if (stream) m_backing = stream;
    ULONGLONG offset = 0;
    allocator->GetOffset(piece, &offset);
    m_position = m_newFilePosition = LONGLONG(offset);
    return AttachMemory(m_heap, size, piece, VARIANT_FALSE);
  });
}

STDMETHODIMP BlockDataBase::SetAllocationTag(LONG tag, DWORD, IHeap *) {
  if (!m_memory || !m_heap) return E_FAIL;
  ULONGLONG offset = 0;
  // The tag goes 24 bytes ahead of the memory, and only when the heap can give a file offset for
  // it. Otherwise nothing is written and the answer is still S_OK.
  if (SUCCEEDED(m_heap->GetFileOffset(m_memory, &offset)))
    std::memcpy(static_cast<BYTE *>(m_memory) - 24, &tag, 4);
  return S_OK;
}

STDMETHODIMP BlockDataBase::AllocateInHeap(IHeap *heap, DWORD capacity, IZELBlockDataCpp **block) {
  if (!block) return E_POINTER;
  *block = nullptr;
  DWORD size = 0;
  GetAllocSize(capacity, &size);
  void *handle = nullptr;
  void *piece = AllocLocked(heap, size, &handle);
  if (!piece) return S_FALSE;
  WriteEmptyBlob(piece);
  m_position = m_newFilePosition = 0;
  AttachMemory(heap, size, piece, VARIANT_FALSE);
  // The block takes its own lock before the allocation's lock is dropped, so a discardable heap
  // never sees the piece unpinned. The caller receives the block locked, with no reference added.
  Lock(0);
  heap->Unlock(piece);
  *block = this;
  return S_OK;
}

HRESULT BlockDataBase::AllocateInBacking(DWORD capacity) {
  // The piece comes from the backing stream's heap; without one the answer is S_FALSE and the
  // block is unchanged.
  IHeap *heap = m_backing ? m_backing->GetHeap() : nullptr;
  if (!heap) return S_FALSE;
  DWORD size = 0;
  GetAllocSize(capacity, &size);
  void *piece = nullptr;
  try {
    piece = heap->Alloc(size);
  } catch (const std::bad_alloc &) {
    piece = nullptr;
  }
  if (!piece) return S_FALSE;
  WriteEmptyBlob(piece);
  ULONGLONG offset = 0;
  heap->GetFileOffset(piece, &offset);
  m_position = m_newFilePosition = LONGLONG(offset);
  return AttachMemory(heap, size, piece, VARIANT_FALSE);
}

STDMETHODIMP BlockDataBase::Compact(IPersistBlockAllocCpp *allocator) {
  std::lock_guard guard(m_lock);
  DWORD length = 0;
  void *blob = nullptr;
  if (GetMemory(&length, &blob) != S_OK) return S_OK;
  if (!m_heap) return S_FALSE;
  HRESULT result = S_FALSE;
  // Compacts only when more than half would be saved: a blob of 100 bytes moves from an allocation
  // of 209 bytes, but not from one of 208.
  if (m_allocSize > 2 * (length + 4)) {
    // The bytes are copied out first because Discard frees them. A locked block makes Discard
    // answer S_FALSE, and Compact returns that with the memory untouched.
    std::vector<BYTE> saved(static_cast<BYTE *>(blob), static_cast<BYTE *>(blob) + length);
    HRESULT hr = Discard();
    if (hr != S_OK) return hr;
    IHeap *allocatorHeap = nullptr;
    if (allocator) allocator->GetHeap(&allocatorHeap);
    void *piece = nullptr;
    // The allocator is used only if it works on the block's own heap; otherwise the new piece
    // comes straight from m_heap.
    bool fromAllocator = allocatorHeap && allocatorHeap == m_heap;
    if (allocatorHeap) allocatorHeap->Release();
    void *handle = nullptr;
    if (fromAllocator) {
      try {
        piece = allocator->Alloc(0x40000000, this, length, -1);
      } catch (...) {
        piece = nullptr;
      }
    } else {
      piece = AllocLocked(m_heap, length, &handle);
    }
    if (!piece) return E_OUTOFMEMORY;
    std::memcpy(piece, saved.data(), length);
    if (fromAllocator) {
      ULONGLONG offset = 0;
      if (SUCCEEDED(allocator->GetOffset(piece, &offset))) m_position = LONGLONG(offset);
    }
    AttachMemory(m_heap, length, piece, VARIANT_FALSE);
    // Drops the lock that came with AllocLocked; a piece from the allocator is not unlocked here.
    if (!fromAllocator) m_heap->Unlock(piece);
    result = S_OK;
  }
  if (m_memory) m_heap->FlushBlock(m_memory, 0);
  return result;
}

STDMETHODIMP BlockDataBase::LoadFromBacking(DWORD, IZELBlockDataCpp **locked) {
  // LoadLocked runs with m_lock held, so a load cannot overlap a Lock or a Discard of the same
  // block.
  std::lock_guard guard(m_lock);
  return LoadLocked(locked);
}

HRESULT BlockDataBase::GetWrittenSizeOut(ULONGLONG *size) {
  if (!size) return E_POINTER;
  *size = m_writtenSize;
  return S_OK;
}

HRESULT BlockDataBase::RebindToBacking(const HBlkIStream &stream) {
  // A null stream becomes the shared empty one, so GetHeap can be called on it.
  m_backing = stream ? stream : ZELData::EmptyBlockStream();
  IHeap *heap = m_backing->GetHeap();
  ULONGLONG offset = 0;
  // The position changes only if the new stream's heap can place the present memory; otherwise the
  // former value stays.
  if (heap && m_memory && SUCCEEDED(heap->GetFileOffset(m_memory, &offset)))
    m_position = LONGLONG(offset);
  return S_OK;
}

HRESULT BlockDataBase::Unused(void *, void *, void *, void *, void *, void *, void *, void *,
                              void *, void *, void **out) {
  if (out) *out = nullptr;
  return E_INVALIDARG;
}

HRESULT BlockDataBase::MakeEnumerator(const ZELData::BlockEnumRequest &request, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The low digit of FactoryCode must lie between 0 and 4, the extent of the table.
  ZELData::BlockEnumFactory factory = ZELData::g_enumFactories[FactoryCode() & 0xF].load();
  if (!factory) return E_NOTIMPL;
  return factory(this, request, out);
}

// ---- Factories

BlockDataBase *BlockDataFactory(DWORD code, const BlockHeader &header) {
  // The block is returned without an added reference; CreateBlockData adds the first one for its
  // caller. An unknown code gives null.
  switch (code) {
    case ZELData::kFormat12Bit:
      return new BlockData12Bit(header);
    case ZELData::kFormat16Bit:
      return new BlockData16Bit(header);
    case ZELData::kFormatFloat:
      return new BlockDataFloat(header);
    case ZELData::kFormatDouble:
      return new ZELData::BlockDataDouble(header);
    default:
      return nullptr;
  }
}

BlockDataBase *BlockDataFactory(DWORD code, const BlockHeader &header, HBlkIStream backing) {
  switch (code) {
    case ZELData::kFormat12Bit:
      return new BlockData12Bit(header, HBlkIStream(backing.Detach()));
    case ZELData::kFormat16Bit:
      return new BlockData16Bit(header, HBlkIStream(backing.Detach()));
    case ZELData::kFormatFloat:
      return new BlockDataFloat(header, HBlkIStream(backing.Detach()));
    case ZELData::kFormatDouble:
      return new ZELData::BlockDataDouble(header, HBlkIStream(backing.Detach()));
    default:
      return nullptr;
  }
}

// Answers 0 for success and 1 for failure, not an HRESULT. With an unknown code *block is set to
// null; with a null block nothing is made.
int CreateBlockData(DWORD code, const BlockHeader &header, IZELBlockDataCpp **block) {
  if (!block) return 1;
  BlockDataBase *made = BlockDataFactory(code, header);
  *block = made;
  if (!made) return 1;
  made->AddRef();
  return 0;
}
