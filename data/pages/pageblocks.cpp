#include "data/pages/pageblocks.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace ZELData {

PageBlockStore::PageBlockStore(IHeap *heap, double samplesPerTick, double outputPeriod)
    : m_heap(heap), m_samplesPerTick(samplesPerTick), m_outputPeriod(outputPeriod) {
  if (m_heap) m_heap->AddRef();
}

PageBlockStore::~PageBlockStore() {
  for (IZELBlockDataCpp *b : m_blocks)
    if (b) b->Release();
  if (m_heap) m_heap->Release();
}

LONG PageBlockStore::NumBlocks() const {
  std::shared_lock guard(m_lock);
  return LONG(m_blocks.size());
}

IZELBlockDataCpp *PageBlockStore::SlotFor(LONG index) {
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
  if (FAILED(hr)) {
    block->Unlock();
    block->Discard();
    return hr;
  }
  count = std::clamp<LONG>(count, 0, n);
  void *blob = nullptr;
  block->GetMemory(nullptr, &blob);
  const DWORD bytes = 12 + DWORD(count) * 8;
  const BlobHeader blobHeader{bytes, 0, NegativeOf(bytes), 0};
  std::memcpy(blob, &blobHeader, sizeof blobHeader);
  BlockHeader header{};
  block->GetHeader(&header);
  header.count = DWORD(count);
  IBlockData::BlockRange range{};
  block->SetHeader(&header);
  block->ComputeMinMax(0, DWORD(count), &range);
  block->SetHeaderAndRange(&header, &range);
  return S_OK;
}

HRESULT PageBlockStore::CopyBlocksTo(LONG first, LONG last, PageBlockStore *to) const {
  if (!to || to == this || !to->m_heap) return E_FAIL;
  std::shared_lock guard(m_lock);
  if (first < 0 || size_t(first) >= m_blocks.size()) return E_FAIL;
  const size_t end = std::min(m_blocks.size(), size_t(std::max(first, last)) + 1);
  std::vector<IZELBlockDataCpp *> copies;
  for (size_t i = size_t(first); i < end; ++i) {
    IZELBlockDataCpp *b = m_blocks[i];
    if (!b || b->Lock(0) != S_OK) continue;
    DWORD n = 0;
    b->GetSampleCount(&n);
    IZELBlockDataCpp *copy = nullptr;
    if (b->CopyRange(to->m_heap, 0, n, &copy) == S_OK && copy) copies.push_back(copy);
    b->Unlock();
  }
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
