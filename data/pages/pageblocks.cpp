/*
 * Keeps a channel's samples in blocks whose memory can be let go and filled again. A reader first
 * looks under the shared lock and takes the exclusive lock only when a block has to be made or
 * filled. Locking a block itself is a separate matter: it holds that block's memory in place, and
 * it succeeds only while the memory is there. GetFilledBlock passes such a lock on to its caller,
 * whereas WriteSamples keeps the locks of blocks it allocated until ReleaseWriterLocks or the
 * destructor runs.
 */
#include "data/pages/pageblocks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

namespace ZELData {

PageBlockStore::PageBlockStore(IHeap *heap, double samplesPerTick, double outputPeriod)
    : m_heap(heap), m_samplesPerTick(samplesPerTick), m_outputPeriod(outputPeriod) {
  if (m_heap) m_heap->AddRef();
}

namespace {

// The block's count, blob length and range after its first count samples were written: the
// range given, else computed from the samples.
void FinishBlock(IZELBlockDataCpp *block, DWORD count,
                 const IBlockData::BlockRange *known = nullptr) {
  void *blob = nullptr;
  block->GetMemory(nullptr, &blob);
  // Each sample takes 8 bytes after the first 12, so 100 samples give 812. The blob header carries
  // this length and, in its third field, its negative.
  const DWORD bytes = 12 + count * 8;
  const BlobHeader blobHeader{bytes, 0, NegativeOf(bytes), 0};
  std::memcpy(blob, &blobHeader, sizeof blobHeader);
  BlockHeader header{};
  block->GetHeader(&header);
  header.count = count;
  IBlockData::BlockRange range{};
  if (known) {
    range = *known;
  } else {
    // The new count goes into the header before the range is computed, so that the block already
    // covers the samples ComputeMinMax is asked to read.
    block->SetHeader(&header);
    block->ComputeMinMax(0, count, &range);
  }
  block->SetHeaderAndRange(&header, &range);
}

bool IsSpecialValue(double v) {
  // All exponent bits set means an infinity or a NaN; neither may enter the range.
  return (std::bit_cast<uint64_t>(v) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// The smallest and largest finite value of values (FLT_MAX, -FLT_MAX for none), in doubles.
void FiniteBounds(const double *values, LONG n, double *lo, double *hi) {
  *lo = 3.4028235e38;
  *hi = -3.4028235e38;
  for (LONG i = 0; i < n; ++i) {
    const double v = values[i];
    if (IsSpecialValue(v)) continue;
    *lo = std::min(*lo, v);
    *hi = std::max(*hi, v);
  }
}

// The block's count and range after n values were written at offset over its first count
// samples. The stored range is widened by the new values; it is computed again only when
// the samples written over may have held the block's smallest or largest value.
void FinishWrite(IZELBlockDataCpp *block, double *samples, DWORD count, LONG offset,
                 const double *values, LONG n, const IBlockData::BlockRange &old) {
  // With 100 samples held, writing 20 at offset 90 gives an end of 110 and 10 samples written
  // over. At offset 200 nothing is written over, as the negative difference is clamped to 0.
  const DWORD end = std::max(count, DWORD(offset + n));
  const bool known = !std::isnan(old.minimum) && !std::isnan(old.maximum);
  const LONG over = std::clamp<LONG>(LONG(count) - offset, 0, n);
  double lo = 0.0, hi = 0.0;
  // The old values have to be examined before the copy below replaces them.
  FiniteBounds(samples + offset, over, &lo, &hi);
  // The stored range is in floats, so the doubles are narrowed before comparing; otherwise a
  // rounded extreme might not be recognised. In a block ranging from -1 to 1, writing 3 over 0.5
  // merely widens the range to 3, while writing 0 over the 1 forces a new computation.
  const bool extremeLost = over > 0 && (float(lo) <= old.minimum || float(hi) >= old.maximum);
  std::copy(values, values + n, samples + offset);
  if (!known || extremeLost) {
    FinishBlock(block, end);
    return;
  }
  // If the new values are all NaN or infinite, the bounds come back as FLT_MAX and -FLT_MAX and
  // leave the old range unchanged.
  FiniteBounds(values, n, &lo, &hi);
  const IBlockData::BlockRange range{std::min(old.minimum, float(lo)),
                                     std::max(old.maximum, float(hi))};
  FinishBlock(block, end, &range);
}

}  // namespace

PageBlockStore::~PageBlockStore() {
  // Writer locks go first, while their blocks still exist. The heap is released last, after the
  // blocks that took memory from it.
  ReleaseWriterLocks();
  for (IZELBlockDataCpp *b : m_blocks)
    if (b) b->Release();
  if (m_heap) m_heap->Release();
}

LONG PageBlockStore::NumBlocks() const {
  std::shared_lock guard(m_lock);
  return LONG(m_blocks.size());
}

IZELBlockDataCpp *PageBlockStore::SlotFor(LONG index) {
  // Growing the vector can move its storage, which is why the exclusive lock is required. Asking
  // an empty store for index 5 makes six slots, the first five of them null. The index must not be
  // negative; callers test that.
  if (size_t(index) >= m_blocks.size()) m_blocks.resize(size_t(index) + 1, nullptr);
  IZELBlockDataCpp *&slot = m_blocks[size_t(index)];
  if (!slot && CreateBlockData(kFormatDouble, BlockHeader{0, 0, 0}, &slot) != 0) slot = nullptr;
  return slot;
}

HRESULT PageBlockStore::GetCachedBlock(LONG index, IZELBlockDataCpp **block) {
  if (!block) return E_POINTER;
  *block = nullptr;
  if (index < 0) return E_FAIL;
  {
    std::shared_lock guard(m_lock);
    if (size_t(index) < m_blocks.size() && m_blocks[size_t(index)]) {
      *block = m_blocks[size_t(index)];
      (*block)->AddRef();
      return S_OK;
    }
  }
  std::unique_lock guard(m_lock);
  // Another thread may have made the block between the two locks; SlotFor then returns that one
  // instead of a second.
  IZELBlockDataCpp *made = SlotFor(index);
  if (!made) return E_FAIL;
  made->AddRef();
  *block = made;
  return S_OK;
}

HRESULT PageBlockStore::GetFilledBlock(LONG index, LONGLONG count, const Filler &fill,
                                       IZELBlockDataCpp **block) {
  if (!block) return E_POINTER;
  *block = nullptr;
  if (index < 0) return E_FAIL;
  {
    std::shared_lock guard(m_lock);
    if (size_t(index) < m_blocks.size()) {
      IZELBlockDataCpp *b = m_blocks[size_t(index)];
      // A successful lock is not undone here: it is the one the caller must unlock.
      if (b && b->Lock(0) == S_OK) {
        b->AddRef();
        *block = b;
        return S_FALSE;
      }
    }
  }
  // The shared lock is let go before the exclusive one is taken: look again.
  std::unique_lock guard(m_lock);
  IZELBlockDataCpp *b = SlotFor(index);
  if (!b) return E_FAIL;
  // Both ways out of this test leave the block locked once, either by this call or by the
  // allocation inside Fill.
  if (b->Lock(0) != S_OK) {
    const BlockSpan span = BlockRange(index, m_firstBlock, m_blockSamples, count);
    const LONGLONG n = span.end - span.first;
    if (n > kBlockSamples) return E_FAIL;
    const HRESULT hr = Fill(b, span.first, LONG(n), fill);
    if (FAILED(hr)) return hr;
  }
  b->AddRef();
  *block = b;
  return S_FALSE;
}

HRESULT PageBlockStore::Fill(IZELBlockDataCpp *block, LONGLONG first, LONG n, const Filler &fill) {
  IZELBlockDataCpp *locked = nullptr;
  if (block->AllocateInHeap(m_heap, DWORD(n), &locked) != S_OK) return E_FAIL;
  void *begin = nullptr;
  block->GetDataBounds(0, &begin, nullptr);
  LONG count = 0;
  const HRESULT hr = fill ? fill(LONG(first), n, static_cast<double *>(begin), &count) : E_FAIL;
  // The allocation's lock is undone and the memory discarded, so half-written samples are not
  // taken for a filled block and the next use tries again.
  if (FAILED(hr)) {
    block->Unlock();
    block->Discard();
    return hr;
  }
  // The filler's count is limited to the room it was given: -1 becomes 0, and anything above n
  // becomes n.
  FinishBlock(block, DWORD(std::clamp<LONG>(count, 0, n)));
  return S_OK;
}

HRESULT PageBlockStore::WriteSamples(LONG index, LONG offset, const double *values, LONG n,
                                     bool *added) {
  if (added) *added = false;
  // Writes do not run on into the next block: with 16,000 samples, 20 at offset 15,990 are
  // refused.
  if (index < 0 || offset < 0 || n < 0 || offset + n > m_blockSamples || (n > 0 && !values))
    return E_FAIL;
  std::unique_lock guard(m_lock);
  // This must be read before SlotFor, which fills the slot and would hide that the block is new.
  const bool made = size_t(index) >= m_blocks.size() || !m_blocks[size_t(index)];
  IZELBlockDataCpp *b = SlotFor(index);
  if (!b) return E_FAIL;
  bool writerLock = false;
  if (b->Lock(0) != S_OK) {
    IZELBlockDataCpp *locked = nullptr;
    // Memory for a whole block is taken, not just for these samples, so later writes further on
    // find room.
    if (!m_heap || b->AllocateInHeap(m_heap, DWORD(m_blockSamples), &locked) != S_OK) return E_FAIL;
    // The list has its own reference, so the block outlives the lock it still carries.
    b->AddRef();
    m_writerLocked.push_back(b);
    writerLock = true;
  }
  void *begin = nullptr;
  b->GetDataBounds(0, &begin, nullptr);
  DWORD count = 0;
  b->GetSampleCount(&count);
  auto *samples = static_cast<double *>(begin);
  // NaN marks an unknown range, which makes FinishWrite compute it from the samples. An empty
  // block instead starts with reversed bounds, so the first finite value sets both.
  IBlockData::BlockRange old{NAN, NAN};
  if (count > 0)
    b->GetRange(&old);
  else
    old = {3.4028235e38f, -3.4028235e38f};
  // Samples between the old count and the new ones hold nothing yet.
  for (DWORD i = count; i < DWORD(offset); ++i) samples[i] = GapValue();
  FinishWrite(b, samples, count, offset, values, n, old);
  if (!writerLock) b->Unlock();
  if (added) *added = made || writerLock;
  return S_OK;
}

bool PageBlockStore::CopySamples(LONG index, LONG count, std::vector<double> *out) const {
  std::shared_lock guard(m_lock);
  const size_t at = out->size();
  // The gap values are appended before any test, so even a false return adds count entries and
  // later blocks stay in their places in out.
  out->resize(at + size_t(std::max<LONG>(count, 0)), GapValue());
  if (index < 0 || size_t(index) >= m_blocks.size()) return false;
  IZELBlockDataCpp *b = m_blocks[size_t(index)];
  if (!b || b->Lock(0) != S_OK) return false;
  void *begin = nullptr;
  b->GetDataBounds(0, &begin, nullptr);
  DWORD n = 0;
  b->GetSampleCount(&n);
  const auto *samples = static_cast<const double *>(begin);
  std::copy(samples, samples + std::min<DWORD>(n, DWORD(std::max<LONG>(count, 0))),
            out->begin() + std::ptrdiff_t(at));
  b->Unlock();
  return true;
}

void PageBlockStore::ReleaseWriterLocks() {
  std::vector<IZELBlockDataCpp *> held;
  {
    std::unique_lock guard(m_lock);
    // Taking the list under the lock leaves it empty, so a repeated call cannot unlock a block
    // twice.
    held.swap(m_writerLocked);
  }
  for (IZELBlockDataCpp *b : held) {
    b->Unlock();
    b->Release();
  }
}

HRESULT PageBlockStore::CopyBlocksTo(LONG first, LONG last, PageBlockStore *to) const {
  // Copying a store onto itself is refused, since the exclusive lock below would wait for the
  // shared lock held here.
  if (!to || to == this || !to->m_heap) return E_FAIL;
  std::shared_lock guard(m_lock);
  if (first < 0 || size_t(first) >= m_blocks.size()) return E_FAIL;
  // The end is cut to the blocks there are: with four blocks, first 2 and last 9 copy blocks 2 and
  // 3. A last before first copies just the first.
  const size_t end = std::min(m_blocks.size(), size_t(std::max(first, last)) + 1);
  std::vector<IZELBlockDataCpp *> copies;
  for (size_t i = size_t(first); i < end; ++i) {
    IZELBlockDataCpp *b = m_blocks[i];
    // Blocks without memory are skipped and leave no empty slot, so a copy's index in the other
    // store can be lower than expected.
    if (!b || b->Lock(0) != S_OK) continue;
    DWORD n = 0;
    b->GetSampleCount(&n);
    IZELBlockDataCpp *copy = nullptr;
    if (b->CopyRange(to->m_heap, 0, n, &copy) == S_OK && copy) copies.push_back(copy);
    b->Unlock();
  }
  // The other store is locked only for the insertion; its readers do not wait for the copying.
  std::unique_lock other(to->m_lock);
  to->m_blocks.insert(to->m_blocks.end(), copies.begin(), copies.end());
  return S_OK;
}

void PageBlockStore::DiscardBlocks() {
  std::unique_lock guard(m_lock);
  for (IZELBlockDataCpp *b : m_blocks)
    if (b) b->Discard();
}

}  // namespace ZELData
