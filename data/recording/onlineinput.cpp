// The data object's online input: the acquisition side opens records, announces new ticks and
// closes records; the data object fills the record's blocks from the run's data source, lists
// the record with its first data, logs the changes in the disk buffer's incremental map and
// keeps the last failure for the user.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/blocks/blockstreamer.h"
#include "data/channels/datasource.h"
#include "data/recording/trevomemdata.h"
#include "platform/com/com_error.h"
#include "platform/kernel/systime.h"
#include "storage/persistheap.h"
#include "utility/numtext.h"
#include "utility/xzel.h"

namespace ZELData {

namespace {

constexpr DWORD kRecordStart = kBlockStartsRecord | kBlockAfterBoundary;
constexpr DWORD kStateUpdateMs = 4000;
constexpr DWORD kReleaseMs = 60000;
constexpr DWORD kFullFlushFlags = 0xC0000000;
constexpr DWORD kLightFlushFlags = 0x40000000;
constexpr ULONGLONG kNoValueBits = 0x7FF8700000000000ull;
constexpr DWORD kBlocksOnlyFlag = 0x04000000;

// Event codes of the online input.
constexpr HRESULT kEventContinuity = static_cast<HRESULT>(0x80070002);
constexpr HRESULT kEventRecordEnding = static_cast<HRESULT>(0x80070007);

double TicksPerSecond(const Rational &interval) {
  if (interval.numerator() == 0) return 0;
  return double(interval.denominator()) / double(interval.numerator());
}

}  // namespace

STDMETHODIMP TrevoMemData::CanSample(ULONGLONG *needed, SHORT *ok) {
  if (needed) *needed = 0;
  if (ok) *ok = SHORT(0xFFFF);
  return S_OK;
}

STDMETHODIMP TrevoMemData::OnSamplingStart(DWORD) {
  if (m_streamer) m_streamer->ClearError();
  m_pendingComments.clear();
  m_sampling.recordsAtStart = RecordCount();
  m_sampling.continueMarker = false;
  m_sampling.blocksTrimmed = false;
  online.sampling = 0xFFFF;
  return S_OK;
}

STDMETHODIMP TrevoMemData::OnRecordStart(LONG, IUnknown *source, double tickRate,
                                         const double start[2], ULONGLONG offset, DWORD zeroTick,
                                         WORD newRecord) {
  if (!source || !start) return E_INVALIDARG;
  const HRESULT result = qv::ComBoundary([&]() -> HRESULT {
    CComPtr<IUnknown> runSource;
    if (FAILED(source->QueryInterface(IID_ITrevoDataSource, reinterpret_cast<void **>(&runSource))))
      source->QueryInterface(IID_IZELChannelDataSource, reinterpret_cast<void **>(&runSource));
    if (!runSource) return E_INVALIDARG;
    if (!newRecord)
      return E_NOTIMPL;  // continuing the last record needs channels linked to their predecessors
    m_sampling.source = runSource;
    m_sampling.countdown = 2;
    m_defaultRecord.TrimChannelArrays();
    const DWORD channels = std::max(m_defaultRecord.ChannelCount(kSampledKind),
                                    m_defaultRecord.ChannelCount(kCalculatedKind));
    if (channelNames.GetCount() < channels) channelNames.SetSize(channels);
    m_sampling.newRecord = 0xFFFF;

    const double current = TicksPerSecond(m_defaultRecord.tickInterval);
    if (std::isfinite(tickRate) && tickRate > 0 &&
        (current <= 0 || std::fabs(tickRate - current) > 1e-5 * current)) {
      LONG numerator = 0;
      LONG denominator = 1;
      ZEL::ApproximateFraction(1.0 / tickRate, &numerator, &denominator);
      // The channels keep their own rates in samples per second.
      if (numerator > 0 && denominator > 0)
        m_defaultRecord.tickInterval = Rational(numerator, denominator);
    }
    m_blockState.rate = m_defaultRecord.tickInterval;

    CComPtr<Record> record = new Record(static_cast<const Record &>(m_defaultRecord));
    IUnknown *owner = static_cast<ITrevoData2 *>(this);
    record->Attach(owner, LONG(RecordCount()), LONG(BlockCount()), m_totalTicks);
    record->startTime[0] = start[0];
    ULONGLONG second = 0;
    std::memcpy(&second, &start[1], sizeof second);
    if ((second & 0x7FF0000000000000ull) == 0x7FF0000000000000ull) second = kNoValueBits;
    std::memcpy(&record->startTime[1], &second, sizeof second);

    // Recording into the disk buffer needs the persistent sample heap.
    IHeap *heap = nullptr;
    if (m_streamer && dynamic_cast<ZELUtil::PersistentHeap *>(SampleHeap())) heap = SampleHeap();
    const HRESULT started = record->OnRecordStart(0, runSource, LONGLONG(offset), LONG(zeroTick),
                                                  heap, heap ? m_streamer : nullptr);
    if (FAILED(started)) {
      record->OnRecordStop(0);
      m_sampling.source = nullptr;
      return started;
    }
    m_sampling.record = record;
    m_sampling.listed = false;
    m_sampling.newBlock = true;
    m_sampling.current = nullptr;
    m_sampling.ticksInRecord = 0;
    m_sampling.recordOpen = true;
    m_sampling.lastRelease = GetTickCount();
    m_openRecord = record;
    online.receiving = false;
    return S_OK;
  });
  if (FAILED(result)) SetLastSinkResult(result);
  return result;
}

HRESULT TrevoMemData::AppendSamplingBlock() {
  Record *record = m_sampling.record;
  if (BlockCount() >= kMaxBlockIndex) return E_FAIL;
  CComPtr<AllChan> block;
  block.Attach(new AllChan(0));
  block->rate = record->tickInterval;
  block->startTime[0] = record->startTime[0];
  block->startTime[1] = record->startTime[1];
  block->timeZeroTick = record->timeZeroTick;
  block->length = 0;
  block->blockInRecord = LONG(record->BlockCount());
  block->flags = record->BlockCount() == 0 ? kRecordStart : 0;
  block->recordIndex = LONG(m_sampling.listed ? RecordCount() - 1 : RecordCount());
  block->startTickInRecord = record->length;
  LockData();
  const bool logged = m_sampling.listed && m_logOut && m_logOut->Good();
  record->AppendOnlineBlock(block, logged ? m_logOut : nullptr);
  m_sampling.current = block;
  if (m_sampling.listed) {
    block->blockIndex = LONG(BlockCount());
    block->startTickInData = m_totalTicks;
    m_blockIndex.emplace_back(block);
  }
  LeaveDataLock();
  return S_OK;
}

void TrevoMemData::ListSamplingRecord() {
  Record *record = m_sampling.record;
  LockData();
  LockRecords();
  const DWORD index = RecordCount();
  record->Attach(static_cast<ITrevoData2 *>(this), LONG(index), LONG(BlockCount()), m_totalTicks);
  m_records.emplace_back(record);
  ULONGLONG tick = m_totalTicks;
  for (DWORD i = 0; i < record->BlockCount(); ++i) {
    AllChan *block = record->Block(i);
    block->recordIndex = LONG(index);
    block->blockIndex = LONG(BlockCount());
    block->startTickInData = tick;
    tick += block->length;
    m_blockIndex.emplace_back(block);
  }
  m_totalTicks += ULONGLONG(record->length);
  m_sampling.listed = true;
  m_dataChanged = true;
  if (m_logOut) {
    m_logOut->PutLong(8);
    m_logOut->PutLong(1);
    m_logOut->PutLong(index);
    record->WriteFields(*m_logOut, kWriteBackingReferences);
  }
  UnlockData();
}

STDMETHODIMP TrevoMemData::OnNewData(ULONGLONG ticks) {
  HRESULT result = qv::ComBoundary([&]() -> HRESULT {
    Record *record = m_sampling.record;
    if (!record) return S_OK;
    if (m_sampling.newBlock) {
      m_sampling.newBlock = false;
      const HRESULT made = AppendSamplingBlock();
      if (FAILED(made)) return made;
    }
    if (m_streamer && FAILED(m_streamer->Error())) return m_streamer->Error();
    LONGLONG remaining = LONGLONG(std::min<ULONGLONG>(ticks, 0x7FFFFFFF));
    HRESULT outcome = S_OK;
    for (;;) {
      LONG added = 0;
      bool full = false;
      const HRESULT pulled = record->PullOnlineData(m_sampling.current, remaining, &added, &full);
      // Out of memory in a channel or a failed source: what arrived before it stays.
      if (pulled == S_FALSE)
        outcome = E_OUTOFMEMORY;
      else if (FAILED(pulled))
        outcome = pulled;
      const bool justListed = !m_sampling.listed && m_sampling.current->length > 0;
      if (justListed) {
        ListSamplingRecord();
      } else if (m_sampling.listed) {
        m_totalTicks += ULONGLONG(added);
      }
      if (m_sampling.listed && m_logOut) {
        // Commits come at most every 2000 ms while data arrives; a light flush otherwise.
        FlushLogThrottled(true);
        if (added > 0 && --m_sampling.countdown == 0) {
          m_sampling.countdown = 2;
          if (GetTickCount() - m_sampling.lastStateUpdate > kStateUpdateMs ||
              (m_diskBufferFlags & kBlocksOnlyFlag))
            LogRecordState(true);
        }
      }
      remaining -= added;
      m_sampling.ticksInRecord += DWORD(added);
      m_sampling.totalTicks += added;
      if (added > 0) online.receiving = true;
      if (m_sampling.listed && !m_pendingComments.empty()) {
        std::vector<CComPtr<ITrevoComment>> pending;
        pending.swap(m_pendingComments);
        std::vector<ITrevoComment *> raw;
        for (auto &c : pending) raw.push_back(c);
        AddNewComments(DWORD(raw.size()), raw.data());
      }
      if (FAILED(outcome)) {
        // A failure leaves no empty block behind in the data.
        if (m_sampling.current && m_sampling.current->length == 0 && record->BlockCount() > 1) {
          LockData();
          LockRecords();
          if (!m_blockIndex.empty() && m_blockIndex.back() == m_sampling.current)
            m_blockIndex.pop_back();
          record->DropLastBlock();
          m_sampling.current = record->Block(record->BlockCount() - 1);
          UnlockData();
          m_sampling.blocksTrimmed = true;
        }
        break;
      }
      if (!full) break;
      const HRESULT made = AppendSamplingBlock();
      if (FAILED(made)) return made;
      if (remaining <= 0) break;
    }
    // Memory is let go only of blocks already in the buffer file: the others hold the only
    // copy of their samples.
    if (m_sampling.listed && m_streamer && GetTickCount() - m_sampling.lastRelease > kReleaseMs) {
      m_sampling.lastRelease = GetTickCount();
      m_streamer->DropUnlockedBlocks();
    }
    return outcome;
  });
  if (m_pendingFlush && m_log) FlushLogThrottled(true);
  SetLastSinkResult(result);
  return result;
}

STDMETHODIMP TrevoMemData::OnRecordEnd(HRESULT, LONG_PTR) {
  return qv::ComBoundary([&]() -> HRESULT {
    CComPtr<Record> record = m_sampling.record;
    if (!m_sampling.recordOpen || !record) {
      m_sampling.current = nullptr;
      m_sampling.continueMarker = false;
      m_sampling.source = nullptr;
      m_sampling.record = nullptr;
      return S_OK;
    }
    NotifyState(kEventRecordEnding, 0);
    // A block made for data that never came is not kept.
    if (record->BlockCount() > 1 && m_sampling.current && m_sampling.current->length == 0) {
      LockData();
      LockRecords();
      if (!m_blockIndex.empty() && m_blockIndex.back() == m_sampling.current)
        m_blockIndex.pop_back();
      record->DropLastBlock();
      UnlockData();
    }
    HRESULT state = S_OK;
    if (m_sampling.listed && m_logOut) {
      for (DWORD i = 0; i < record->ChannelCount(kSampledKind); ++i)
        if (RecordChannelBase *channel = record->GetChannel(kSampledKind, i))
          channel->PersistCurrentBlock();
      if (m_streamer) m_streamer->WaitUntilIdle();
      state = LogRecordState(false);
      m_logOut->PutLong(2);
      record->WriteLengthUpdate(*m_logOut);
      m_logOut->PutLong(9);
      FlushLog(kFullFlushFlags);
    }
    if (m_streamer) m_streamer->ClearError();
    record->OnRecordStop(0);
    record->allocatedTicks = record->length;
    m_sampling.record = nullptr;
    m_sampling.current = nullptr;
    m_sampling.recordOpen = false;
    m_sampling.source = nullptr;
    m_openRecord = nullptr;
    LockData();
    LockRecords();
    if (m_sampling.listed) {
      RebuildBlockIndex(false);
      RecomputeHighestComment();
    }
    UnlockData();
    m_sampling.listed = false;
    m_sampling.ticksInRecord = 0;
    online.receiving = false;
    return FAILED(state) ? state : S_OK;
  });
}

STDMETHODIMP TrevoMemData::OnSamplingStop(LONG) {
  online.sampling = 0;
  if (m_pendingFlush) FlushLog(kFullFlushFlags);
  m_sampling.continueMarker = false;
  if (m_sampling.blocksTrimmed) NotifyState(kStateRebuilt, 0);
  if (m_streamer) {
    m_streamer->WaitUntilIdle();
    m_streamer->DropUnlockedBlocks();
    m_streamer->ClearError();
  }
  return S_OK;
}

STDMETHODIMP TrevoMemData::OnEvent(HRESULT code, ULONGLONG b, ULONGLONG) {
  if (code == kEventContinuity) {
    const WORD wanted = b ? 0xFFFF : 0;
    if (wanted != m_sampling.newRecord) {
      if (m_sampling.source && online.receiving) {
        m_sampling.continueMarker = true;
        NotifyState(code, LONG_PTR(b));
        OnRecordEnd(S_OK, 0);
      }
      m_sampling.newRecord = wanted;
    }
    return S_OK;
  }
  NotifyState(code, LONG_PTR(b));
  return S_OK;
}

}  // namespace ZELData
