// The per-channel front of the persistent heap while a record is sampled into a disk buffer:
// allocates block memory, marks each piece with its channel and tag, links a channel's pieces
// into a chain through their hidden headers (so that recovery can find blocks no map lists
// yet), hands finished blocks to the block streamer and takes them back once written.
//
// Hidden header of a piece (written into the buffer file with it):
//   -24 int32 tag (block index in its channel, -1 for a compaction)
//   -16 int64 next link (heap offset of the channel's next linked piece; 0 when none)
//   -8  uint32 requested size (the heap's)
//   -4  int32 channel number
//
// Ownership: the allocator holds counted references to its heap and to the streamer (shared
// with the recording data object), so a replaced streamer stays alive while jobs refer to it.
// Threads: used on the GUI thread; the streamer's worker sets job results, which are read
// only after a job is marked done (StreamJob).
#pragma once

#include <deque>
#include <memory>

#include "data/blocks/blockdata.h"
#include "data/blocks/blockstreamer.h"
#include "platform/com/refcount.h"
#include "storage/persistheap.h"

namespace Trevo {

// Alloc flags.
inline constexpr DWORD kAllocCompaction = 0x40000000;
inline constexpr DWORD kAllocNoFlush = 0x80000000;

// Hidden-header offsets from the piece.
inline constexpr int kPieceTagOffset = -24;
inline constexpr int kPieceNextOffset = -16;
inline constexpr int kPieceSizeOffset = -8;
inline constexpr int kPieceChannelOffset = -4;

class PersistChanAllocator final : public qv::HeapObject<IPersistBlockAllocCpp> {
 public:
  // Starts with one reference. A heap that is not a persistent heap leaves the allocator
  // without one: Alloc then answers null.
  PersistChanAllocator(IHeap *heap, std::shared_ptr<BlockStreamer> streamer, LONG channel,
                       LONG chunkCount);
  ~PersistChanAllocator() override;

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;

  // Throws the heap's PersistentHeap_bad_alloc when it has no room.
  void *Alloc(DWORD flags, IZELBlockDataCpp *block, DWORD size, LONG tag) override;
  HRESULT GetOffset(void *piece, ULONGLONG *offset) override;
  HRESULT GetHeap(IHeap **heap) override;
  HRESULT Flush(void *piece, DWORD bytes) override;
  HRESULT QueryChunkCount(DWORD reserved, LONG *count) override;
  HRESULT QueueBlock(IZELBlockDataCpp *block, LONG tag) override;
  HRESULT PopWritten(DWORD reserved, IZELBlockDataCpp **block, LONG *tag,
                     LONGLONG *position) override;
  HRESULT NoteWritten(DWORD reserved, IZELBlockDataCpp *block, LONG_PTR argument) override;
  HRESULT GetBackingStream(HBlkIStream *stream) override;

  // Every allocation links into the chain (calculated channels while sampling).
  void SetLinkAlways(bool on) { m_linkAlways = on ? VARIANT_TRUE : VARIANT_FALSE; }
  LONG Channel() const { return m_channel; }
  size_t QueuedCount() const { return m_jobs.size(); }

 private:
  ZELUtil::PersistentHeap *m_heap = nullptr;  // counted
  LONG m_channel;
  LONG m_chunkCount;
  BYTE *m_last = nullptr;
  BYTE *m_beforeLast = nullptr;
  std::shared_ptr<BlockStreamer> m_streamer;
  std::deque<StreamJobRef> m_jobs;
  VARIANT_BOOL m_linkAlways = VARIANT_FALSE;
};

}  // namespace Trevo
