/*
 * Computes the float samples of a calculated channel block by block, when a block is loaded and
 * not when the channel is made. A load returns an entry that still has memory; otherwise the block
 * index is turned into a first sample and a tick, the calculation is asked for an enumerator, and
 * the block is filled from it. Readers share the block list: m_create covers making and computing
 * entries, and a block's lock keeps its memory for the caller. The calculation is the one set on
 * the channel, or else the one found through the owner. After a data change, one method reports
 * whether a range needs work and another does that work on the same list.
 */
#include "data/channels/calcfloat.h"

#include <algorithm>
#include <vector>

#include "data/blocks/enuminterfaces.h"
#include "data/channels/calcsource.h"
#include "data/recording/datainterfaces.h"
#include "storage/heap.h"

namespace ZELData {

namespace {

constexpr DWORD kCalcBlockLength = 16000;

}  // namespace

RecordChannelCalcFloat::RecordChannelCalcFloat(IUnknown *owner, ULONGLONG numberAndKind,
                                               LONG recordIndex, const UnitConvHandle *units,
                                               const RateRecord &rate, const LONGLONG tickRate[2],
                                               LONGLONG samples)
    : RecordChannelBlockOwner(owner, numberAndKind, recordIndex, units, nullptr, kFormatFloat, rate,
                              tickRate, kCalcBlockLength, kCalcBlockLength) {
  m_count = std::max<LONGLONG>(samples, 0);
  // Rounds up, so a partly filled last block gets an entry: 16000 samples need 1 block, 16001 need
  // 2.
  if (m_count > 0) m_blocks.SetCount(DWORD((m_count + kCalcBlockLength - 1) / kCalcBlockLength));
  // No calculation has been set yet, so the scaling can only come from the owner's channel setup.
  TakeStorageScaling();
  UpdateEffectiveScaling();
  m_heap = CalculationHeapOf(owner);
}

RecordChannelCalcFloat::RecordChannelCalcFloat(const RecordChannelCalcFloat &other)
    : RecordChannelBlockOwner(other), m_calculation(other.m_calculation), m_heap(other.m_heap) {}

RecordChannelCalcFloat::RecordChannelCalcFloat(const RecordChannelBlockOwner &blocks, IHeap *heap)
    : RecordChannelBlockOwner(blocks), m_heap(heap) {}

HRESULT RecordChannelCalcFloat::Clone(IZELRecordChannelCpp **out) {
  if (!out) return E_POINTER;
  auto *copy = new RecordChannelCalcFloat(*this);
  copy->AddRef();
  *out = copy;
  return S_OK;
}

CComPtr<IUnknown> RecordChannelCalcFloat::GetCalcSource() const {
  return CalculationOf(*this, m_calculation);
}

void RecordChannelCalcFloat::TakeStorageScaling() {
  // Cleared first, so that a source without a scaling doesn't leave the pair of an earlier one in
  // force.
  SetStorageScaling(nullptr);
  double pair[2];
  if (CalculationScaling(GetCalcSource(), pair)) SetStorageScaling(pair);
}

HRESULT RecordChannelCalcFloat::SetCalcSource(IUnknown *calculation) {
  m_calculation = calculation;
  // Null only drops the channel's own calculation: the scaling stays, and the next lookup goes to
  // the owner.
  if (calculation) TakeStorageScaling();
  return S_OK;
}

HRESULT RecordChannelCalcFloat::SetUnitsConversion(DWORD reserved, IUnitsConversion *units) {
  const HRESULT hr = RecordChannelBlockOwner::SetUnitsConversion(reserved, units);
  if (SUCCEEDED(hr)) UpdateEffectiveScaling();
  return hr;
}

HRESULT RecordChannelCalcFloat::GetTypeCodes(DWORD flags, DWORD *classCode,
                                             DWORD *elementType) const {
  if (classCode && (flags & (4 | 8))) *classCode = kCalcChannelClassCode;
  if (elementType && (flags & 2)) *elementType = kFloatElementType;
  return S_OK;
}

HRESULT RecordChannelCalcFloat::CopyRange(DWORD reserved, LONG startTick, LONG endTick,
                                          IUnknown *newOwner, LONGLONG recordStartTick,
                                          IHeap *allocator, DWORD newNumber,
                                          IZELRecordChannelCpp **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  RecordChannelBlockOwner *blocks = nullptr;
  const HRESULT hr = RecordChannelBlockOwner::CopyRange(
      reserved, startTick, endTick, newOwner, recordStartTick, allocator, newNumber, &blocks);
  // A success without blocks is passed on as it is, with *out null, so callers have to check both.
  if (FAILED(hr) || !blocks) return hr;
  // The new channel shares the intermediate's blocks before that is released, so they stay alive
  // throughout.
  auto *copy = new RecordChannelCalcFloat(*blocks, m_heap);
  blocks->Release();
  copy->AddRef();
  *out = copy;
  return hr;
}

IZELBlockDataCpp *RecordChannelCalcFloat::NewFloatBlock() {
  IZELBlockDataCpp *block = nullptr;
  CreateBlockData(kFormatFloat, BlockHeader{0, 0, 0}, &block);
  if (block) {
    const BlockHeader header{0, 0, 0};
    const BlockRange unset{UnsetFloat(), UnsetFloat()};
    block->SetHeaderAndRange(&header, &unset);
  }
  return block;
}

// The returned pointer carries no reference of its own, the list has the only one. Callers hold
// m_create and add their own reference before leaving it. Null leaves the list unchanged.
IZELBlockDataCpp *RecordChannelCalcFloat::NewBlockAt(DWORD index) {
  IZELBlockDataCpp *block = NewFloatBlock();
  if (!block) return nullptr;
  m_blocks.SetAtLocked(index, block);
  block->Release();  // the list holds it
  return block;
}

HRESULT RecordChannelCalcFloat::GetBlock(DWORD index, IZELBlockDataCpp **block) {
  if (!block) return E_POINTER;
  *block = m_blocks.GetReferenced(index);
  if (*block) return S_OK;
  // Another thread may have made the entry between the first lookup and this lock. Without the
  // second lookup its block would be replaced while in use.
  std::lock_guard guard(m_create);
  *block = m_blocks.GetReferenced(index);
  if (*block) return S_OK;
  // While sampling block 0 past the list is the online block (kept by the sampling).
  if (index < m_blocks.GetCount() || index == 0) {
    *block = NewBlockAt(index);
    if (*block) (*block)->AddRef();
  }
  return S_OK;
}

HRESULT RecordChannelCalcFloat::GetLoadedBlock(DWORD index, IZELBlockDataCpp **block) {
  if (!block) return E_POINTER;
  *block = nullptr;
  // A block counts as loaded only while it holds memory: a discarded one is computed again.
  auto lockLoaded = [](IZELBlockDataCpp *entry) {
    VARIANT_BOOL has = VARIANT_FALSE;
    entry->HasMemory(&has);
    return has && entry->Lock(0) == S_OK;
  };
  // The usual case, a block with memory, is served without m_create, so readers of finished blocks
  // don't wait for a computation.
  IZELBlockDataCpp *entry = m_blocks.GetReferenced(index);
  if (entry && lockLoaded(entry)) {
    entry->Release();  // the lock keeps it
    *block = entry;
    return S_OK;
  }
  if (entry) entry->Release();
  std::lock_guard guard(m_create);
  if (index >= m_blocks.GetCount()) return E_FAIL;
  entry = m_blocks.GetReferenced(index);
  if (!entry) {
    entry = NewBlockAt(index);
    if (!entry) return E_OUTOFMEMORY;
    entry->AddRef();
  }
  // Tried again under the mutex: a thread that waited here while another computed the block just
  // locks that result. Either way the caller gets exactly one lock, since Compute leaves its own
  // on S_OK.
  if (!lockLoaded(entry)) {
    const HRESULT hr = Compute(index, entry);
    if (hr != S_OK) {
      entry->Release();
      // A success code other than S_OK becomes E_FAIL, so that success always means a locked
      // block.
      return FAILED(hr) ? hr : E_FAIL;
    }
  }
  entry->Release();
  *block = entry;
  return S_OK;
}

HRESULT RecordChannelCalcFloat::Compute(DWORD index, IZELBlockDataCpp *block) {
  const LONGLONG count = SamplesInBlock(index);
  // The first block may have a length of its own. With a first length of 4000 and a block length
  // of 16000, block 2 starts at sample 4000 + 16000 = 20000.
  const LONGLONG first =
      index == 0 ? 0 : LONGLONG(m_firstLength) + LONGLONG(index - 1) * m_blockLength;
  if (m_rate.numerator() == 0) return E_INVALIDARG;
  LONG tick = kEndTick32;
  // Turns the sample back into a tick, cutting off the fraction: at offset 0 and 0.5 samples a
  // tick, sample 16000 is tick 32000. A block that starts at or past the end keeps the end marker.
  if (first < m_count) tick = LONG((double(first) - m_offset) / m_rateDouble);
  // Record index in the high half, tick in the low half: record 2 and tick 32000 give
  // 0x0000000200007D00. The DWORD casts stop a negative value from spreading its sign over the
  // other half.
  const ULONGLONG position = ULONGLONG(DWORD(m_recordIndex)) << 32 | DWORD(tick);
  return ComputeBlockData(position, DWORD(count), first, block);
}

HRESULT RecordChannelCalcFloat::ComputeBlockData(ULONGLONG position, DWORD count,
                                                 LONGLONG firstSample, IZELBlockDataCpp *block) {
  CComPtr<IUnknown> source = GetCalcSource();
  CComPtr<ICalculationOutput> calculation;
  if (!source ||
      FAILED(source->QueryInterface(IID_ICalculationOutput,
                                    reinterpret_cast<void **>(&calculation))) ||
      !calculation)
    return E_FAIL;
  CComPtr<IUnknown> result;
  // The answer is kept, not tested at once: what counts is whether a float enumerator came back,
  // and only without one is this code returned.
  const HRESULT made = calculation->MakeDataEnum(0, position, firstSample,
                                                 static_cast<IZELRecordChannel *>(this), &result);
  CComPtr<IEnumFloatEx> values;
  if (!result ||
      FAILED(result->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void **>(&values))) ||
      !values)
    return FAILED(made) ? made : E_FAIL;
  if (!block) return E_FAIL;
  IHeap *heap = m_heap ? m_heap.p : SampleHeap();
  // Filled from empty, also when the block held samples before its memory was discarded.
  const BlockHeader empty{0, 0, 0};
  const BlockRange unsetRange{UnsetFloat(), UnsetFloat()};
  block->SetHeaderAndRange(&empty, &unsetRange);
  IZELBlockDataCpp *same = nullptr;
  if (block->AllocateInHeap(heap, count, &same) != S_OK) return E_FAIL;
  DWORD filled = 0;
  // The enumerator may deliver in portions: for 16000 samples in portions of 6000 the requests are
  // 16000, 10000 and 4000. Stopping when nothing was read keeps an exhausted enumerator from
  // looping forever.
  while (filled < count) {
    DWORD read = 0;
    VARIANT_BOOL full = VARIANT_FALSE;
    const HRESULT hr =
        block->FillFromEnum(0, values, LONG(count), count - filled, &read, nullptr, &full);
    filled += read;
    if (read == 0 || FAILED(hr)) break;
  }
  // What the calculation did not deliver is no value.
  if (filled < count) {
    // Padding gives the block its full count even after an early end or a failure midway, and the
    // result is still S_OK. With 12000 of 16000 delivered, 4000 unset values follow.
    const std::vector<float> unset(count - filled, UnsetFloat());
    DWORD appended = 0;
    block->AppendSamples(0, count - filled, sizeof(float), unset.data(), VARIANT_FALSE, &appended);
  }
  BlockRange range;
  block->GetRange(&range);
  return S_OK;
}

HRESULT RecordChannelCalcFloat::NeedsRecalculation(DWORD flags, LONG start, LONG end,
                                                   LONG *firstBlock, LONG *lastBlock) {
  if (!firstBlock || !lastBlock) return E_POINTER;
  if (IsSampling()) return S_OK;
  LONGLONG from = start, to = end;
  if (flags & kTickPositions) {
    auto toSample = [&](LONG tick) {
      // The end marker is no real time, so it is mapped to the sample count and not converted
      // through the rate.
      return tick == kEndTick32 ? m_count : LONGLONG(SampleOfTick(double(tick)));
    };
    from = toSample(start);
    to = toSample(end);
  }
  const LONG first = BoundedBlockOfSample(from).index;
  const LONG last = BoundedBlockOfSample(to).index;
  if (first < 0 || last < 0) return E_INVALIDARG;
  *firstBlock = first;
  *lastBlock = last;
  for (LONG i = first; i <= last; ++i) {
    // GetAt is used without a release, so a count of 1 here means that only the list holds the
    // block. The outputs are already set, so the block range is valid with S_FALSE too.
    IZELBlockDataCpp *block = m_blocks.GetAt(DWORD(i));
    if (!block) return S_FALSE;
    VARIANT_BOOL has = VARIANT_FALSE;
    block->HasMemory(&has);
    if (!has || block->GetRefCount() > 1) return S_FALSE;
  }
  return S_OK;
}

HRESULT RecordChannelCalcFloat::Recalculate(DWORD flags, LONG firstBlock, LONG lastBlock) {
  if (firstBlock < 0 || lastBlock < 0 || lastBlock < firstBlock) return E_INVALIDARG;
  for (LONG i = firstBlock; i <= lastBlock; ++i) {
    IZELBlockDataCpp *entry = m_blocks.GetReferenced(DWORD(i));
    VARIANT_BOOL has = VARIANT_FALSE;
    // A missing entry leaves this false and is handled like a block without memory.
    if (entry) entry->HasMemory(&has);
    // Holders besides the list and the reference just taken.
    const bool shared = entry && entry->GetRefCount() > 2;
    if (entry) entry->Release();
    if (!has) {
      IZELBlockDataCpp *loaded = nullptr;
      // Loaded only to have it computed, so the lock is given back at once. A block that fails is
      // passed over and the loop goes on.
      if (SUCCEEDED(GetLoadedBlock(DWORD(i), &loaded)) && loaded) loaded->Unlock();
    } else if (LONG(flags) < 0 && shared && !IsSampling()) {
      std::lock_guard guard(m_create);
      // Other holders go on reading the old block, so it isn't refilled in place. The new one
      // enters the list only after a full success, and a failure leaves the old entry.
      IZELBlockDataCpp *fresh = NewFloatBlock();
      if (!fresh) return E_OUTOFMEMORY;
      if (Compute(DWORD(i), fresh) == S_OK) {
        fresh->Unlock();
        m_blocks.SetAtLocked(DWORD(i), fresh);
      }
      // Leaves the list as the only holder, so NeedsRecalculation no longer sees the block as
      // shared.
      fresh->Release();
    }
  }
  return S_OK;
}

namespace RecordChannelFactory {

HRESULT MakeCalculatedChannel(RecordChannelCalcFloat **out, IUnknown *owner,
                              ULONGLONG numberAndKind, LONG recordIndex,
                              const UnitConvHandle *units, const RateRecord &rate,
                              const LONGLONG tickRate[2], LONGLONG samples) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Checked before anything is made. A null tickRate is accepted, but one with a zero in either
  // place is refused.
  if (rate.denominator == 0 || (tickRate && (tickRate[0] == 0 || tickRate[1] == 0)))
    return E_INVALIDARG;
  *out =
      new RecordChannelCalcFloat(owner, numberAndKind, recordIndex, units, rate, tickRate, samples);
  (*out)->AddRef();
  return S_OK;
}

}  // namespace RecordChannelFactory

}  // namespace ZELData
