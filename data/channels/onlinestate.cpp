/*
 * Runs the sampling of a block channel, from the start of a record to its end. OnRecordStart
 * obtains the channel's enumerator and a fresh online state, and PullOnlineData then fills one
 * open block after another from it. Started blocks join the block list when recording, or a
 * bounded ring when only monitoring. Filled blocks are queued with the disk allocator, and
 * WriteOnlineUpdateTo later collects those it has written. OnRecordStop drops the state, whose
 * destructor finishes the last block. m_create guards the swap of the current block together with
 * the list or ring.
 */
#include "data/channels/onlinestate.h"

#include <cmath>

#include "data/blocks/blockdata.h"
#include "platform/base/saturate.h"
#include "data/channels/datasource.h"
#include "platform/com/com_error.h"
#include "platform/kernel/systime.h"
#include "utility/xzel.h"

namespace ZELData {

// ---- The ring

BlockRing::~BlockRing() {
  while (m_size) PopOldest();
}

// The ring holds a reference to each block and keeps at least one slot free: with 4 slots the
// fourth push grows it to 8.
void BlockRing::Push(IZELBlockDataCpp *block) {
  if (m_slots.empty()) m_slots.assign(4, nullptr);
  if (m_size + 1 >= m_slots.size()) {
    std::vector<IZELBlockDataCpp *> grown(m_slots.size() * 2, nullptr);
    // Growing copies from oldest to newest, so the order survives a wrapped ring: with head 2,
    // slots 2, 3, 0 become 0, 1, 2.
    for (DWORD i = 0; i < m_size; ++i) grown[i] = m_slots[(m_head + i) % m_slots.size()];
    m_slots.swap(grown);
    m_head = 0;
  }
  if (block) block->AddRef();
  m_slots[(m_head + m_size) % m_slots.size()] = block;
  ++m_size;
}

void BlockRing::PopOldest() {
  if (!m_size) return;
  // The ring is already consistent again before Release, which may destroy the block.
  IZELBlockDataCpp *oldest = m_slots[m_head];
  m_slots[m_head] = nullptr;
  m_head = DWORD((m_head + 1) % m_slots.size());
  --m_size;
  if (oldest) oldest->Release();
}

// Counts back from the newest, which is 0: with 8 slots, head 6 and 4 blocks, back 1 is slot 0.
// The pointer carries no extra reference.
IZELBlockDataCpp *BlockRing::FromNewest(DWORD back) const {
  if (back >= m_size) return nullptr;
  return m_slots[(m_head + m_size - 1 - back) % m_slots.size()];
}

// ---- The state

RecordChannelOnlineState::~RecordChannelOnlineState() {
  // The filling lock is given up before the block is compacted or flushed.
  LockFilling(nullptr);
  if (current) {
    if (!sampled) current->Compact(allocator);
    if (recording) current->FlushMemory(VARIANT_TRUE);
  }
}

void RecordChannelOnlineState::SetAllocator(IPersistBlockAllocCpp *a) { allocator = a; }

void RecordChannelOnlineState::LockFilling(IZELBlockDataCpp *block) {
  // The new block is referenced and locked before the old one is let go, so passing the same block
  // again cannot destroy it in between.
  if (block) {
    block->AddRef();
    block->Lock(0);
  }
  if (filling) {
    filling->Unlock();
    filling->Release();
  }
  filling = block;
}

void OnlineStateDeleter::operator()(RecordChannelOnlineState *state) const { delete state; }

// ---- The channel's sampling operations

namespace {

// The enumerator of the channel's format from the data source: S_OK with it, E_INVALIDARG for
// a block format this source has no enumerator for, E_FAIL otherwise.
HRESULT ChannelEnum(IUnknown *source, DWORD format, DWORD channel, CComPtr<IUnknown> &out) {
  CComPtr<IZELChannelDataSource> face;
  if (source) {
    // ITrevoDataSource is asked for first; it adds no methods, so either answer serves through the
    // same pointer.
    if (FAILED(source->QueryInterface(IID_ITrevoDataSource, reinterpret_cast<void **>(&face))))
      source->QueryInterface(IID_IZELChannelDataSource, reinterpret_cast<void **>(&face));
  }
  IUnknown *made = nullptr;
  HRESULT hr = E_FAIL;
  if (format == kFormat12Bit || format == kFormat16Bit) {
    hr = face ? face->MakeShortEnum(0, channel, &made) : E_FAIL;
  } else if (format == kFormatFloat) {
    hr = face ? face->MakeFloatEnum(0, channel, &made) : E_FAIL;
  } else if ((format & 0xFFFF0000) == ZELData::kFormat12Bit) {
    hr = E_INVALIDARG;
  }
  // Takes over the reference the source returned, without adding one.
  out.Attach(made);
  return hr;
}

// Rounds towards minus infinity, so the result is never negative: -0.25 gives 0.75.
double Fraction(double x) { return x - std::floor(x); }

}  // namespace

HRESULT RecordChannelBlockOwner::OnRecordStart(DWORD flags, IUnknown *source, LONGLONG startTick,
                                               DWORD, WORD recording,
                                               IPersistBlockAllocCpp *allocator) {
  // Turns the exception thrown below for a missing enumerator into a return code.
  return qv::ComBoundary([&]() -> HRESULT {
    IZELBlockDataCpp *first = nullptr;
    if (CreateBlockData(m_format, BlockHeader{0, 0, 0}, &first) != 0 || !first) return E_FAIL;
    CComPtr<IZELBlockDataCpp> held;
    // Owns the creation reference and drops it on return as well as on a throw.
    held.Attach(first);
    return DoOnRecordStart(flags, source, startTick, recording, allocator, first);
  });
}

HRESULT RecordChannelBlockOwner::DoOnRecordStart(DWORD flags, IUnknown *source, LONGLONG startTick,
                                                 WORD recording, IPersistBlockAllocCpp *allocator,
                                                 IZELBlockDataCpp *first) {
  std::lock_guard guard(m_create);
  HRESULT result = E_FAIL;
  // Replacing the state destroys a previous one, which flushes its current block if it was
  // recording.
  m_online.reset(new RecordChannelOnlineState);
  RecordChannelOnlineState &s = *m_online;
  s.sampled = IsCalculated() ? 0 : 1;

  if (!(flags & kKeepDataSource)) {
    CComPtr<IUnknown> made;
    result = ChannelEnum(source, m_format, m_number, made);
    m_dataSource = made;
  } else if (m_dataSource) {
    result = S_OK;  // the kept source goes on
  }
  if (!m_dataSource)
    throw XZEL(ZEL::String(u"DoOnRecordStart: Unexpected dataSourceI->GetChannelEnum() failure."),
               kErrBlockStream);
  LONGLONG delay = 0;
  CComPtr<IEnumStartDelay> delayed;
  if (SUCCEEDED(
          m_dataSource->QueryInterface(IID_IEnumStartDelay, reinterpret_cast<void **>(&delayed))) &&
      delayed)
    delayed->GetStartDelay(0, &delay);
  // Only the part of a sample by which the start misses the sample grid is kept: at 0.5 samples
  // per tick, start 100 and delay 3 give 51.5, so the offset is 0.5. Without a delay interface the
  // delay stays 0.
  m_offset = Fraction(m_rateDouble * double(startTick + delay));

  s.templ = first;
  s.SetAllocator(allocator);
  if (allocator) {
    LONG k = 0;
    allocator->QueryChunkCount(0, &k);
    // Adding 0.5 rounds to the nearest whole number of blocks; the default size is the lower
    // bound.
    const double ring = m_rateDouble * double(k) + 0.5;
    // A NaN rate keeps the default ring.
    s.ringSize = ring >= double(kDefaultRingSize) ? qv::SaturatingCast<DWORD>(ring, kDefaultRingSize)
                                                  : kDefaultRingSize;
  }
  s.recording = recording ? 1 : 0;
  s.sampling = 1;
  if (first) first->SetHeaderFlags(kBlockOpen);
  m_blocks.ClearLocked();
  m_count = 0;
  // Blocks count as full length while sampling; OnRecordStop corrects this for a record of a
  // single block.
  m_firstLength = m_blockLength = kOnlineCapacity;
  return result;
}

HRESULT RecordChannelBlockOwner::PullOnlineData(DWORD flags, LONGLONG upToTick, LONGLONG *pulled) {
  if (!m_online) {
    if (pulled) *pulled = m_count;
    return E_FAIL;
  }
  RecordChannelOnlineState &s = *m_online;
  const bool limited = upToTick >= 0;
  // Rounds up to whole samples. The small subtraction keeps rounding noise from asking for one
  // more: 4.000000001 gives 4, not 5. A negative tick means no limit.
  const LONGLONG target =
      limited ? qv::SaturatingCast<LONGLONG>(std::ceil(m_rateDouble * double(upToTick) + m_offset - 1e-8), 0)
              : 0;
  const DWORD start = GetTickCount();
  CComPtr<IEnumFloatEx> source;
  if (m_dataSource)
    m_dataSource->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void **>(&source));
  HRESULT last = S_OK;
  bool full = false;
  for (;;) {
    // A fresh block waits in s.next until samples arrive, and across calls if need be, so an empty
    // block never enters the list.
    if ((!s.current && !s.next) || full) {
      if (s.current) s.current->FlushMemory(VARIANT_FALSE);
      CComPtr<IZELBlockDataCpp> fresh;
      HRESULT hr = s.templ ? s.templ->CreateEmpty(&fresh) : E_FAIL;
      if (SUCCEEDED(hr) && fresh) {
        if (s.sampled && s.allocator) {
          // The list count is the index this block will get once it is appended.
          hr = fresh->AllocateInAllocator(s.allocator, LONG(m_blocks.GetCount()), kOnlineCapacity);
        } else {
          // A calculated channel's heap; a sampled one without a disk buffer the sample heap.
          IHeap *heap = s.sampled ? SampleHeap() : (s.calcHeap ? s.calcHeap : SampleHeap());
          IZELBlockDataCpp *same = nullptr;
          hr = fresh->AllocateInHeap(heap, kOnlineCapacity, &same);
          if (hr == S_OK) fresh->Unlock();
        }
      }
      // No memory is a failure, whatever form the allocation reported it in.
      if (hr != S_OK) return FAILED(hr) ? hr : E_OUTOFMEMORY;
      // The open flag passes from the old block to the new one under the lock.
      std::lock_guard guard(m_create);
      if (s.current) s.current->ClearHeaderFlags(kBlockOpen);
      s.LockFilling(fresh);
      fresh->SetHeaderFlags(kBlockOpen);
      s.next = fresh;
      full = false;
    }
    // With a target of 5000 and 4200 samples present, 800 are wanted. A request never exceeds one
    // block; the loop asks for the rest.
    const LONGLONG wanted = limited ? std::max<LONGLONG>(0, target - m_count) : kOnlineCapacity;
    const DWORD request = DWORD(std::min<LONGLONG>(wanted, kOnlineCapacity));
    if (request == 0) break;
    IZELBlockDataCpp *block = s.next ? s.next.p : s.current.p;
    DWORD got = 0;
    VARIANT_BOOL blockFull = VARIANT_FALSE;
    const HRESULT hr = block->FillFromEnum(flags, source, LONG(kOnlineCapacity), request, &got,
                                           nullptr, &blockFull);
    last = hr;
    if (s.next) {
      // Samples that arrived before a failure are kept: the block joins the list with them.
      if (got) {
        CComPtr<IZELBlockDataCpp> previous;
        {
          std::lock_guard guard(m_create);
          // Held in a local so that the filled block can be queued after the lock is released.
          previous = s.current;
          s.current = s.next;
          s.next = nullptr;
          if (IsMonitoring()) {
            // Making room first keeps the ring within its size.
            if (s.ring.Size() >= s.ringSize) s.ring.PopOldest();
            s.ring.Push(s.current);
          } else {
            m_blocks.Append(s.current);
          }
          // Also counts blocks the ring has dropped since, which GetBlockRaw relies on.
          ++s.blocksStarted;
          s.samplesInNewest = 0;
        }
        // The new block is already counted, so the one before it has index count - 2: once the
        // third has started, index 1 is queued.
        if (previous && s.sampled && s.recording && s.allocator)
          s.allocator->QueueBlock(previous, LONG(s.blocksStarted) - 2);
      }
    }
    m_count += got;
    s.samplesInNewest += got;
    if (FAILED(hr)) break;
    full = blockFull != VARIANT_FALSE;
    // A block that is not full means the request was met or the source has no more for now.
    if (!full) break;
    // Only live sampling is limited in time; what is left waits for the next call. The unsigned
    // difference stays right when the tick counter wraps.
    if (s.sampled && s.sampling && GetTickCount() - start > kPullLimitMs) break;
  }
  if (pulled) *pulled = m_count;
  // The enumerator's success codes, such as S_FALSE at the end of the data, all become S_OK here.
  return FAILED(last) ? last : S_OK;
}

HRESULT RecordChannelBlockOwner::StopSampling() {
  if (!m_online) return S_OK;
  // The state stays alive, so blocks can still be read and written until OnRecordStop.
  m_online->sampling = 0;
  if (m_online->current) m_online->current->ClearHeaderFlags(kBlockOpen);
  return S_OK;
}

HRESULT RecordChannelBlockOwner::OnRecordStop(DWORD, DWORD, DWORD flags) {
  std::lock_guard guard(m_create);
  if (!m_online) return S_OK;
  RecordChannelOnlineState &s = *m_online;
  s.sampling = 0;
  const DWORD blocks = IsMonitoring() ? s.blocksStarted : m_blocks.GetCount();
  // The count must be read before the state, and the current block with it, is dropped. A lone
  // block of 300 samples sets the first length to 300.
  if (blocks == 1) {
    DWORD count = 0;
    if (s.current) s.current->GetSampleCount(&count);
    m_firstLength = count;
  }
  if (!(s.sampled && (flags & kKeepDataSource))) m_dataSource.Release();
  m_online.reset();
  return S_OK;
}

HRESULT RecordChannelBlockOwner::PersistCurrentBlock() {
  if (!m_online) return S_OK;
  RecordChannelOnlineState &s = *m_online;
  // Queues the unfinished block too, under its own index, the number started less one.
  if (s.sampled && s.recording && s.current && s.allocator)
    s.allocator->QueueBlock(s.current, LONG(s.blocksStarted) - 1);
  return S_OK;
}

HRESULT RecordChannelBlockOwner::CommitOnlineBlock(DWORD, DWORD) {
  if (!m_online || !m_online->current) return E_FAIL;
  return m_online->current->FlushMemory(VARIANT_TRUE);
}

// Returns S_FALSE when nothing had been written. The first failure is kept even if later blocks
// succeed.
HRESULT RecordChannelBlockOwner::WriteOnlineUpdateTo(const HBlkIStream &stream,
                                                     ZEL::BinOStream *out) {
  HRESULT result = S_FALSE;
  bool failed = false;
  LONG last = -1;
  if (m_online && m_online->allocator) {
    IPersistBlockAllocCpp *allocator = m_online->allocator;
    for (;;) {
      IZELBlockDataCpp *block = nullptr;
      LONG index = -1;
      LONGLONG position = -1;
      const HRESULT hr = allocator->PopWritten(0, &block, &index, &position);
      if (FAILED(hr) && !failed) {
        result = hr;
        failed = true;
      }
      if (!block) break;
      // The block learns its place in the stream before it is written out.
      block->SetBacking(stream, &position, 0xC0000000);
      if (out) {
        out->WriteLong(DWORD(index));
        block->WriteWithCode(*out, VARIANT_TRUE);
      }
      allocator->NoteWritten(0, block, 0);
      block->Release();
      if (!failed) result = S_OK;
      last = index;
    }
  }
  if (!out) return result;
  // The block after the last written one is sent as well: after index 4 in a list of 6, block 5
  // follows.
  if (result == S_OK && DWORD(last + 1) < m_blocks.GetCount()) {
    CComPtr<IZELBlockDataCpp> open;
    open.Attach(m_blocks.GetReferenced(DWORD(last + 1)));
    if (open) {
      out->WriteLong(DWORD(last + 1));
      open->WriteWithCode(*out, VARIANT_TRUE);
    }
  }
  // Ends the list of indexed blocks, and is written after a failure too.
  out->WriteLong(0xFFFFFFFF);
  return result;
}

bool RecordChannelBlockOwner::IsSampling() const { return m_online && m_online->sampling; }

bool RecordChannelBlockOwner::IsMonitoring() const { return m_online && !m_online->recording; }

// Indices count from the start of the record. While monitoring, with 10 blocks started, index 7 is
// 2 back from the newest; a block the ring has dropped gives null.
IZELBlockDataCpp *RecordChannelBlockOwner::GetBlockRaw(DWORD index) const {
  if (index < m_blocks.GetCount()) return m_blocks.GetAt(index);
  if (!IsMonitoring()) return nullptr;
  const DWORD started = m_online->blocksStarted;
  if (index >= started) return nullptr;
  return m_online->ring.FromNewest(started - index - 1);
}

}  // namespace ZELData
