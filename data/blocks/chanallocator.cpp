/*
 * Allocates a channel's pieces from the persistent heap, stamps their hidden headers and links
 * them into a chain when asked. QueueBlock sends a block to the streamer and keeps its job,
 * PopWritten later returns finished blocks in the same order, and NoteWritten passes a block on to
 * the streamer's lists.
 */
#include "data/blocks/chanallocator.h"

#include <cstring>

namespace Trevo {

PersistChanAllocator::PersistChanAllocator(IHeap *heap, std::shared_ptr<BlockStreamer> streamer,
                                           LONG channel, LONG chunkCount)
    : m_heap(dynamic_cast<ZELUtil::PersistentHeap *>(heap)),
      m_channel(channel),
      m_chunkCount(chunkCount),
      m_streamer(std::move(streamer)) {
  if (m_heap) m_heap->AddRef();
}

PersistChanAllocator::~PersistChanAllocator() {
  // Jobs not yet written survive this, because the streamer's queue shares them.
  m_jobs.clear();
  if (m_heap) m_heap->Release();
}

STDMETHODIMP PersistChanAllocator::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IPersistBlockAlloc>(this, iid, object);
}

void *PersistChanAllocator::Alloc(DWORD flags, IZELBlockDataCpp *, DWORD size, LONG tag) {
  if (!m_heap) return nullptr;
  auto *piece = static_cast<BYTE *>(m_heap->Alloc(size));
  if (!piece) return nullptr;
  const LONGLONG none = 0;
  std::memcpy(piece + kPieceTagOffset, &tag, 4);
  std::memcpy(piece + kPieceNextOffset, &none, 8);
  std::memcpy(piece + kPieceChannelOffset, &m_channel, 4);
  const bool compaction = (flags & kAllocCompaction) != 0;
  if (compaction || m_linkAlways) {
    // A compaction replaces the last piece: it is linked from the one before, and takes the
    // last piece's place (the replaced piece is already freed, so it is forgotten).
    BYTE *from = compaction ? m_beforeLast : m_last;
    // With pieces A and B linked, compaction C is linked from A and becomes the last piece, and a
    // following linked piece D hangs from C. There is no predecessor for the first piece, nor for
    // a compaction when fewer than two pieces are linked.
    if (from) {
      ULONGLONG offset = 0;
      m_heap->GetFileOffset(piece, &offset);
      std::memcpy(from + kPieceNextOffset, &offset, 8);
      if (!(flags & kAllocNoFlush)) m_heap->FlushBlock(from, 0);
    }
    // A compaction leaves this pointer alone, so a second one in a row is linked from the same
    // predecessor.
    if (!compaction) m_beforeLast = m_last;
    m_last = piece;
  }
  return piece;
}

HRESULT PersistChanAllocator::GetOffset(void *piece, ULONGLONG *offset) {
  if (!m_heap) return E_FAIL;
  return m_heap->GetFileOffset(piece, offset);
}

HRESULT PersistChanAllocator::GetHeap(IHeap **heap) {
  if (!heap) return E_POINTER;
  *heap = m_heap;
  if (m_heap) m_heap->AddRef();
  return S_OK;
}

HRESULT PersistChanAllocator::Flush(void *piece, DWORD bytes) {
  if (!m_heap) return E_FAIL;
  return m_heap->FlushBlock(piece, bytes);
}

HRESULT PersistChanAllocator::QueryChunkCount(DWORD, LONG *count) {
  if (!count) return E_POINTER;
  *count = m_chunkCount;
  return S_OK;
}

HRESULT PersistChanAllocator::QueueBlock(IZELBlockDataCpp *block, LONG tag) {
  if (!m_streamer) return S_FALSE;
  if (!block) return E_POINTER;
  // Flags of 0 write the block without a commit, which is left to another job.
  auto job = std::make_shared<StreamJob>(block, 0, std::vector<BYTE>(), DWORD(tag));
  m_jobs.push_back(job);
  m_streamer->Push(std::move(job));
  return S_OK;
}

HRESULT PersistChanAllocator::PopWritten(DWORD, IZELBlockDataCpp **block, LONG *tag,
                                         LONGLONG *position) {
  if (block) *block = nullptr;
  HRESULT result = S_FALSE;
  // The scan stops at the first unfinished job. Skipped jobs are dropped unreported; after a
  // failure the remaining finished jobs are dropped too, even successful ones, and the first
  // failure code is returned.
  while (!m_jobs.empty()) {
    const StreamJob &job = *m_jobs.front();
    if (!job.Done()) break;
    const HRESULT jobResult = job.Result();
    if (jobResult < 0) {
      if (result >= 0) result = jobResult;
      m_jobs.pop_front();
      continue;
    }
    if (result >= 0 && !job.Skipped()) {
      if (block) {
        *block = job.block;
        // The caller's reference must be taken before the pop, which may destroy the job and
        // release its block.
        job.block->AddRef();
      }
      if (tag) *tag = LONG(job.tag);
      if (position) *position = LONGLONG(job.Position());
      m_jobs.pop_front();
      return S_OK;
    }
    m_jobs.pop_front();
  }
  return result;
}

HRESULT PersistChanAllocator::NoteWritten(DWORD, IZELBlockDataCpp *block, LONG_PTR) {
  if (!m_streamer) return S_FALSE;
  return m_streamer->AddWrittenBlock(block);
}

HRESULT PersistChanAllocator::GetBackingStream(HBlkIStream *stream) {
  if (!stream) return E_POINTER;
  if (!m_heap) return E_FAIL;
  return m_heap->GetBlockStream(stream);
}

}  // namespace Trevo
