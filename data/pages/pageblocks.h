// The cached samples of one page channel: 16,000-sample double blocks taken from a heap and
// filled on first use. A block whose memory the heap (or DiscardBlocks) let go stays in the
// store and is filled again on its next use, so it reads back the same.
#pragma once

#include <functional>
#include <shared_mutex>
#include <vector>

#include "data/blocks/blockdata.h"
#include "data/pages/pagefill.h"

namespace ZELData {

class PageBlockStore {
 public:
  // Writes samples [f0, f0 + n) into out (room for n); *count: the samples the block holds.
  using Filler = std::function<HRESULT(LONG f0, LONG n, double *out, LONG *count)>;

  // heap may be null (every fill then fails); it is held counted.
  PageBlockStore(IHeap *heap, double samplesPerTick, double outputPeriod);
  ~PageBlockStore();
  PageBlockStore(const PageBlockStore &) = delete;
  PageBlockStore &operator=(const PageBlockStore &) = delete;

  // The block holding samples [BlockRange(index)) of a channel of count samples, locked, in
  // *block with one reference (the caller unlocks and releases it). A block whose memory is
  // present is returned as it is; otherwise it is filled by fill. S_FALSE with a block;
  // E_FAIL for a negative index, a range over 16,000 samples, or memory the heap cannot
  // give (the block then stays empty); the filler's failure as it is.
  HRESULT GetFilledBlock(LONG index, LONGLONG count, const Filler &fill, IZELBlockDataCpp **block);
  // The stored block with one reference (an empty one made when missing); never filled.
  HRESULT GetCachedBlock(LONG index, IZELBlockDataCpp **block);
  // Lets go of the memory of every unlocked block; the blocks stay.
  void DiscardBlocks();
  // Appends to `to`, in order, copies (from to's heap) of the blocks of [first, last] that
  // exist; E_FAIL when first is past the blocks.
  HRESULT CopyBlocksTo(LONG first, LONG last, PageBlockStore *to) const;

  // Writes n samples at offset of block index, under the write lock, so that readers of
  // other blocks go on meanwhile. A block without memory gets a full block's from the heap
  // and stays locked for the writer (*added true) until ReleaseWriterLocks; the block's count
  // grows to cover the samples. E_FAIL for a range past the block's end or when no block or
  // memory can be had.
  HRESULT WriteSamples(LONG index, LONG offset, const double *values, LONG n, bool *added);
  // Appends to out the samples of block index, the gap NaN where it holds none; room for
  // count samples is kept. False when the block has no samples in memory.
  bool CopySamples(LONG index, LONG count, std::vector<double> *out) const;
  // Lets go of the locks WriteSamples keeps; the blocks stay.
  void ReleaseWriterLocks();

  IHeap *Heap() const { return m_heap; }
  LONG FirstBlockSamples() const { return m_firstBlock; }
  void SetFirstBlockSamples(LONG n) { m_firstBlock = n; }
  LONG BlockSamples() const { return m_blockSamples; }
  double SamplesPerTick() const { return m_samplesPerTick; }
  double OutputPeriod() const { return m_outputPeriod; }
  LONG NumBlocks() const;

 private:
  // The slot of index, made empty when missing; null when no block can be made. Under the
  // write lock.
  IZELBlockDataCpp *SlotFor(LONG index);
  HRESULT Fill(IZELBlockDataCpp *block, LONGLONG first, LONG n, const Filler &fill);

  IHeap *m_heap;
  LONG m_firstBlock = kBlockSamples;
  LONG m_blockSamples = kBlockSamples;
  std::vector<IZELBlockDataCpp *> m_blocks;
  std::vector<IZELBlockDataCpp *> m_writerLocked;
  double m_samplesPerTick;
  double m_outputPeriod;
  mutable std::shared_mutex m_lock;
};

}  // namespace ZELData
