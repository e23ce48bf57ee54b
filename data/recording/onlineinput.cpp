// The data object's online input: the acquisition side opens records, announces new ticks and
// closes records; the data object fills the record's blocks from the run's data source, lists
// the record with its first data, logs the changes in the disk buffer's incremental map and
// keeps the last failure for the user.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/blocks/blockstreamer.h"
#include "data/channels/datasource.h"
#include "data/channels/onlinestate.h"
#include "data/recording/trevomemdata.h"
#include "platform/com/com_error.h"
#include "platform/kernel/systime.h"
#include "storage/persistheap.h"
#include "utility/text/numtext.h"
#include "utility/xzel.h"

namespace ZELData {

namespace {

// AppendSamplingBlock gives this flag pair to a record's first block; the blocks after it get 0.
constexpr DWORD kRecordStart = kBlockStartsRecord | kBlockAfterBoundary;
// Compared with differences of GetTickCount, so both this and kReleaseMs are in milliseconds.
constexpr DWORD kStateUpdateMs = 4000;
constexpr DWORD kReleaseMs = 60000;
constexpr DWORD kFullFlushFlags = 0xC0000000;
constexpr DWORD kLightFlushFlags = 0x40000000;
// The bits of a quiet NaN; OnRecordStart stores them for a second start time that is infinite or
// not a number.
constexpr ULONGLONG kNoValueBits = 0x7FF8700000000000ull;
constexpr DWORD kBlocksOnlyFlag = 0x04000000;

// Event codes of the online input.
constexpr HRESULT kEventContinuity = static_cast<HRESULT>(0x80070002);
// OnRecordEnd sends this one to the general sinks before the channels stop, and the next one to
// all sinks once an empty last block is gone.
constexpr HRESULT kEventRecordEnding = static_cast<HRESULT>(0x80070007);
constexpr HRESULT kEventRecordEnded = E_ACCESSDENIED;
constexpr HRESULT kEventNestedEnd = static_cast<HRESULT>(0x80070003);
constexpr HRESULT kEventNestedEndAll = static_cast<HRESULT>(0x80070004);

// The interval is seconds per tick: 1/1000 gives 0.001. The denominator must not be 0.
double Seconds(const Rational &interval) {
  return double(interval.numerator()) / double(interval.denominator());
}

// The inverse of Seconds, so 1/1000 gives 1000. An interval of 0 gives 0, which OnRecordStart
// takes as no rate set yet.
double TicksPerSecond(const Rational &interval) {
  if (interval.numerator() == 0) return 0;
  return double(interval.denominator()) / double(interval.numerator());
}

}  // namespace

// Walks m_levels in order, so the sinks come out in level order. A channel id carries its kind in
// the byte above the low 32 bits and its index in those 32 bits; the kind picks m_calculations[1]
// for virtual channels and [0] for the others. With mark set, offline calculations are noted for
// OnSamplingStop instead of being called during the run.
void TrevoMemData::CollectChannelSinks(
    std::vector<std::pair<CComPtr<ITrevoDataSink>, ULONGLONG>> &sinks, bool mark) {
  sinks.clear();
  for (const ChanLevel &level : m_levels) {
    const bool virtualKind = BYTE(level.channelId >> 32) == kVirtualKind;
    const auto &list = m_calculations[virtualKind ? 1 : 0];
    const DWORD index = DWORD(level.channelId);
    // A level may name an index beyond the list or an empty slot; both are passed over.
    if (index >= list.size() || !list[index]) continue;
    if (level.offline) {
      // Computed after sampling: values it already has are recalculated at the stop.
      if (mark && RecordCount() > 0) m_sampling.recalc[virtualKind ? 1 : 0].SetBit(index, true);
      continue;
    }
    CComPtr<ITrevoDataSink> face;
    list[index]->QueryInterface(IID_ITrevoDataSink, reinterpret_cast<void **>(&face));
    // This object is itself a sink. Left in the list, it would forward each call to itself without
    // end.
    if (face && face.p != static_cast<ITrevoDataSink *>(this))
      sinks.emplace_back(face, level.channelId);
  }
}

// The lower sort order comes first. A null sink, or one that leaves the value alone, keeps
// 0x7FFFFFFF and goes last. The comparison must stay a strict less-than, as std::stable_sort
// requires; equal orders then keep their order in m_dataSinks.
bool TrevoMemData::ObserverComesFirst(IOnlineDataSink *a, IOnlineDataSink *b) {
  const auto order = [](IOnlineDataSink *sink) {
    LONG value = 0x7FFFFFFF;
    if (sink) sink->GetSortOrder(&value);
    return value;
  };
  return order(a) < order(b);
}

// Sorts borrowed pointers first and takes references only for the sinks that offer ITrevoDataSink.
void TrevoMemData::CollectGeneralSinks(std::vector<CComPtr<ITrevoDataSink>> &sinks) {
  std::vector<IOnlineDataSink *> ordered;
  for (auto &sink : m_dataSinks)
    if (sink) ordered.push_back(sink);
  std::stable_sort(ordered.begin(), ordered.end(), &TrevoMemData::ObserverComesFirst);
  sinks.clear();
  for (IOnlineDataSink *sink : ordered) {
    CComPtr<ITrevoDataSink> face;
    sink->QueryInterface(IID_ITrevoDataSink, reinterpret_cast<void **>(&face));
    if (face && face.p != static_cast<ITrevoDataSink *>(this)) sinks.push_back(face);
  }
}

// Does nothing until rebuildSinks is set, which OnSamplingStart and OnSamplingStop do, so the
// calls at each record start are cheap. Collecting with mark on also sets bits in
// m_sampling.recalc.
void TrevoMemData::RebuildOnlineSinks() {
  if (!m_sampling.rebuildSinks) return;
  m_sampling.rebuildSinks = false;
  CollectChannelSinks(m_sampling.channelSinks, true);
  CollectGeneralSinks(m_sampling.generalSinks);
}

// The lists are copied first: a sink may register or unregister sinks while it is called.
template <class F>
void TrevoMemData::ForwardSampling(bool toChannelSinks, bool toGeneralSinks, F &&call) {
  // Channel sinks are called before general ones, so the calculations have heard of new data
  // before the general observers do.
  if (toChannelSinks) {
    const auto sinks = m_sampling.channelSinks;
    for (const auto &entry : sinks) call(entry.first.p);
  }
  if (toGeneralSinks) {
    const auto sinks = m_sampling.generalSinks;
    for (const auto &sink : sinks) call(sink.p);
  }
}

// Asks the channel sinks and then the general sinks, and stops at the first one that answers 0.
// That sink's need and result go to the caller; if none refuses, needed is 0 and ok stays true.
// The lists are local and mark is off, so asking changes nothing in m_sampling.
STDMETHODIMP TrevoMemData::CanSample(ULONGLONG *needed, SHORT *ok) {
  if (needed) *needed = 0;
  if (ok) *ok = SHORT(0xFFFF);
  std::vector<std::pair<CComPtr<ITrevoDataSink>, ULONGLONG>> channelSinks;
  std::vector<CComPtr<ITrevoDataSink>> generalSinks;
  CollectChannelSinks(channelSinks, false);
  CollectGeneralSinks(generalSinks);
  std::vector<CComPtr<ITrevoDataSink>> asked;
  for (auto &entry : channelSinks) asked.push_back(entry.first);
  asked.insert(asked.end(), generalSinks.begin(), generalSinks.end());
  for (auto &sink : asked) {
    ULONGLONG need = 0;
    SHORT answer = SHORT(0xFFFF);
    const HRESULT hr = sink->CanSample(&need, &answer);
    // The answer decides, not the result: a sink that fails but leaves the answer at 0xFFFF does
    // not stop the sampling.
    if (answer == 0) {
      if (needed) *needed = need;
      if (ok) *ok = 0;
      return hr;
    }
  }
  return S_OK;
}

STDMETHODIMP TrevoMemData::OnSamplingStart(DWORD value) {
  if (m_streamer) m_streamer->ClearError();
  m_pendingComments.clear();
  m_sampling.recordsAtStart = RecordCount();
  m_sampling.continueMarker = false;
  m_sampling.blocksTrimmed = false;
  // Must come before RebuildOnlineSinks, which sets bits in these sets for the new run.
  for (ZEL::Bitset &set : m_sampling.recalc) set = ZEL::Bitset();
  m_sampling.rebuildSinks = true;
  RebuildOnlineSinks();
  ForwardSampling(true, true, [&](ITrevoDataSink *sink) { sink->OnSamplingStart(value); });
  online.sampling = 0xFFFF;
  return S_OK;
}

// Builds the new record as a copy of m_defaultRecord, starts it on the run's source and puts it
// into m_sampling only once that has worked. The sinks are told last. The first sample's time is
// worked back from the zero tick: a start of 10.0 s with zeroTick 500 at 1/1000 s per tick gives
// 9.5 s. StartContinuation comes through here too.
STDMETHODIMP TrevoMemData::OnRecordStart(LONG id, IUnknown *source, double tickRate,
                                         const double start[2], ULONGLONG offset, DWORD zeroTick,
                                         WORD newRecord) {
  if (!source || !start) return E_INVALIDARG;
  const HRESULT result = qv::ComBoundary([&]() -> HRESULT {
    // Either of two interfaces will do for a source. One that offers neither is refused before any
    // run state changes.
    CComPtr<IUnknown> runSource;
    if (FAILED(source->QueryInterface(IID_ITrevoDataSource, reinterpret_cast<void **>(&runSource))))
      source->QueryInterface(IID_IZELChannelDataSource, reinterpret_cast<void **>(&runSource));
    if (!runSource) return E_INVALIDARG;
    m_sampling.source = runSource;
    m_sampling.countdown = 2;
    // Drops empty slots at the end of the arrays, so that the channel counts below reach just past
    // the last channel present.
    m_defaultRecord.TrimChannelArrays();
    RebuildOnlineSinks();
    const DWORD channels = std::max(m_defaultRecord.ChannelCount(kSampledKind),
                                    m_defaultRecord.ChannelCount(kCalculatedKind));
    // The name list grows here but does not shrink.
    if (channelNames.GetCount() < channels) channelNames.SetSize(channels);
    // A run that makes no new record continues the last one on screen: its data is
    // monitored, never listed or logged.
    m_sampling.newRecord = newRecord ? 0xFFFF : 0;

    const double current = TicksPerSecond(m_defaultRecord.tickInterval);
    // A rate within a hundred-thousandth of the present one counts as the same. At 1000 ticks per
    // second the margin is 0.01: 1000.005 keeps the interval, 1000.02 replaces it. A rate of 0, a
    // negative one or a NaN is ignored.
    if (std::isfinite(tickRate) && tickRate > 0 &&
        (current <= 0 || std::fabs(tickRate - current) > 1e-5 * current)) {
      LONG numerator = 0;
      LONG denominator = 1;
      // The numerator starts at 0, so if no fraction is delivered the old interval stays.
      ZEL::ApproximateFraction(1.0 / tickRate, &numerator, &denominator);
      // The channels keep their own rates in samples per second.
      if (numerator > 0 && denominator > 0)
        m_defaultRecord.tickInterval = Rational(numerator, denominator);
    }
    m_blockState.rate = m_defaultRecord.tickInterval;

    CComPtr<Record> record = new Record(static_cast<const Record &>(m_defaultRecord));
    IUnknown *owner = static_cast<ITrevoData2 *>(this);
    // These numbers are provisional: ListSamplingRecord attaches the record again with the counts
    // that hold when its first data arrives.
    record->Attach(owner, LONG(RecordCount()), LONG(BlockCount()), m_totalTicks);
    record->startTime[0] = start[0];
    ULONGLONG second = 0;
    // The second value is handled as bits because it may be a NaN. The mask tests for an exponent
    // of all ones, which covers infinities and NaNs alike, and they all become the one no-value
    // pattern.
    std::memcpy(&second, &start[1], sizeof second);
    if ((second & 0x7FF0000000000000ull) == 0x7FF0000000000000ull) second = kNoValueBits;
    std::memcpy(&record->startTime[1], &second, sizeof second);

    // The first sample's time; a continuation's record starts that many ticks later.
    m_sampling.firstSampleTime[0] =
        start[0] - double(zeroTick) * Seconds(m_defaultRecord.tickInterval);
    std::memcpy(&m_sampling.firstSampleTime[1], &second, sizeof second);

    // A continuation's channels go on reading from their predecessors' data sources.
    DWORD flags = 0;
    if (m_sampling.continueMarker && m_sampling.previous &&
        LinkPredecessors(*record, *m_sampling.previous))
      flags = kKeepDataSource;
    // After a successful link the sources have already moved to the new record; after a refused
    // one this lets them go.
    ReleaseKeptSources(m_sampling.previous);
    m_sampling.previous = nullptr;

    // Recording into the disk buffer needs the persistent sample heap.
    IHeap *heap = nullptr;
    // Heap and streamer go together: without the persistent heap the record gets neither and its
    // samples are not streamed.
    if (m_streamer && dynamic_cast<ZELUtil::PersistentHeap *>(SampleHeap())) heap = SampleHeap();
    const HRESULT started =
        record->OnRecordStart(flags, runSource, LONGLONG(offset), LONG(zeroTick), heap,
                              heap ? m_streamer : nullptr, m_sampling.newRecord != 0);
    // Nothing has been published or forwarded yet, so undoing the start takes only stopping the
    // record and dropping the source.
    if (FAILED(started)) {
      record->OnRecordStop(0);
      m_sampling.source = nullptr;
      return started;
    }
    // The block itself is left to the first OnNewData; newBlock asks for it there.
    m_sampling.record = record;
    m_sampling.listed = false;
    m_sampling.newBlock = true;
    m_sampling.current = nullptr;
    m_sampling.ticksInRecord = 0;
    m_sampling.recordOpen = true;
    m_sampling.lastRelease = GetTickCount();
    m_openRecord = record;
    online.receiving = false;
    // Keeps a copy of the arguments, with a hold on the source, until OnSamplingStop clears it.
    m_sampling.startCall = {id, source, tickRate, {start[0], start[1]}, offset, zeroTick, newRecord};
    ForwardSampling(true, true, [&](ITrevoDataSink *sink) {
      sink->OnRecordStart(id, source, tickRate, start, offset, zeroTick, newRecord);
    });
    m_sampling.continueMarker = false;
    return S_OK;
  });
  if (FAILED(result)) SetLastSinkResult(result);
  return result;
}

// Adds an empty block at the end of the open record and makes it the current one. OnNewData calls
// it for the first data and again each time a block fills up.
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
  // Both branches give the same index. With two earlier records an unlisted one gets 2; once it is
  // listed the count is 3, and 3 - 1 is 2 again.
  block->recordIndex = LONG(m_sampling.listed ? RecordCount() - 1 : RecordCount());
  // The record's length so far is the new block's first tick: after 3000 ticks the block starts at
  // 3000.
  block->startTickInRecord = record->length;
  LockData();
  // Blocks of an unlisted record are not logged here, since ListSamplingRecord writes them with
  // the whole record.
  const bool logged = m_sampling.listed && m_logOut && m_logOut->Good();
  record->AppendOnlineBlock(block, logged ? m_logOut : nullptr);
  m_sampling.current = block;
  // The data-wide index takes blocks of listed records only. Earlier blocks are entered together
  // at listing.
  if (m_sampling.listed) {
    block->blockIndex = LONG(BlockCount());
    block->startTickInData = m_totalTicks;
    m_blockIndex.emplace_back(block);
  }
  LeaveDataLock();
  return S_OK;
}

// Enters the open record, with the blocks it has so far, into the data's lists, totals and log.
// OnNewData calls it once per record, after the pull that brought the first ticks. LockData
// together with LockRecords is ended by UnlockData, while LockData alone is ended by
// LeaveDataLock.
void TrevoMemData::ListSamplingRecord() {
  Record *record = m_sampling.record;
  LockData();
  LockRecords();
  const DWORD index = RecordCount();
  record->Attach(static_cast<ITrevoData2 *>(this), LONG(index), LONG(BlockCount()), m_totalTicks);
  m_records.emplace_back(record);
  // Runs through the blocks from the old total: with 5000 ticks before it, blocks of 1000 and 200
  // ticks start at 5000 and 6000, and the total becomes 6200.
  ULONGLONG tick = m_totalTicks;
  for (DWORD i = 0; i < record->BlockCount(); ++i) {
    AllChan *block = record->Block(i);
    block->recordIndex = LONG(index);
    block->blockIndex = LONG(BlockCount());
    block->startTickInData = tick;
    tick += block->length;
    m_blockIndex.emplace_back(block);
  }
  // This already counts the ticks just pulled, so OnNewData must not add them again in the same
  // round.
  m_totalTicks += ULONGLONG(record->length);
  m_sampling.listed = true;
  m_dataChanged = true;
  if (index == 0) OnFirstRecordListed();
  if (m_logOut) {
    // The entry names the record's index and then carries its fields with the blocks present now.
    // Blocks made later are logged one by one by AppendSamplingBlock.
    m_logOut->PutLong(8);
    m_logOut->PutLong(1);
    m_logOut->PutLong(index);
    record->WriteFields(*m_logOut, kWriteBackingReferences | kWriteOnlineBlocks);
  }
  UnlockData();
}

// Works in two passes so that it is all or nothing: the first checks each pair of channels, the
// second moves the sources. A refusal therefore leaves the previous record untouched.
bool TrevoMemData::LinkPredecessors(Record &record, const Record &previous) {
  const DWORD n = record.ChannelCount(kSampledKind);
  if (n != previous.ChannelCount(kSampledKind)) return false;
  for (DWORD i = 0; i < n; ++i) {
    RecordChannelBase *now = record.GetChannel(kSampledKind, i);
    RecordChannelBase *before = previous.GetChannel(kSampledKind, i);
    // Both records must fill the same slots, and each earlier channel must still have its source.
    if (!now != !before || (before && !before->DataSource())) return false;
  }
  // Moved, not shared: the ended record keeps no hold on the device's enumerators.
  for (DWORD i = 0; i < n; ++i)
    if (RecordChannelBase *now = record.GetChannel(kSampledKind, i))
      now->TakeDataSource(0, previous.GetChannel(kSampledKind, i));
  return true;
}

// Accepts null, so callers need not test whether a record was kept. Only sampled channels are
// cleared.
void TrevoMemData::ReleaseKeptSources(Record *record) {
  if (!record) return;
  for (DWORD i = 0; i < record->ChannelCount(kSampledKind); ++i)
    if (RecordChannelBase *channel = record->GetChannel(kSampledKind, i))
      channel->SetDataSource(nullptr);
}

void TrevoMemData::StopChannelsSampling(Record &record) {
  for (DWORD kind : {kSampledKind, kCalculatedKind, kVirtualKind})
    for (DWORD i = 0; i < record.ChannelCount(kind); ++i)
      if (RecordChannelBase *channel = record.GetChannel(kind, i)) channel->StopSampling();
}

// Starts the record that follows one ended by a continuity event. The offset is where the previous
// record stopped: a start offset of 2000 and a length of 3000 give 5000, which at 0.001 s per tick
// is 5 s after the run's first sample. An interval of 0 is passed as rate 0, which leaves the
// default rate alone.
HRESULT TrevoMemData::StartContinuation() {
  CComPtr<Record> previous = m_sampling.previous;
  const ULONGLONG offset = ULONGLONG(previous->startOffset) + ULONGLONG(previous->length);
  const double interval = Seconds(previous->tickInterval);
  double start[2] = {m_sampling.firstSampleTime[0] + double(offset) * interval,
                     m_sampling.firstSampleTime[1]};
  CComPtr<IUnknown> source = m_sampling.source;
  // Every continuation of the run counts from the run's first sample.
  const double first[2] = {m_sampling.firstSampleTime[0], m_sampling.firstSampleTime[1]};
  const HRESULT hr = OnRecordStart(0, source, interval > 0 ? 1.0 / interval : 0, start, offset, 0,
                                   m_sampling.newRecord);
  // OnRecordStart has just set these to the continuation's own start. Left so, the next
  // continuation would add its full offset to a time already moved.
  m_sampling.firstSampleTime[0] = first[0];
  m_sampling.firstSampleTime[1] = first[1];
  return hr;
}

// Pulls up to ticks from the source, one block per round, and after each round updates lists, log
// and listeners. With room for 1000 in the current block and 1500 to take, the first round takes
// 1000, a new block is made, and the second takes 500. The sinks hear 1000 and then 1500.
STDMETHODIMP TrevoMemData::OnNewData(ULONGLONG ticks) {
  HRESULT result = qv::ComBoundary([&]() -> HRESULT {
    // A continuation is not started when its predecessor ends but here, when data for it is
    // announced.
    if (m_sampling.previous && m_sampling.source && !m_sampling.record) {
      const HRESULT started = StartContinuation();
      if (FAILED(started)) return started;
    }
    Record *record = m_sampling.record;
    if (!record) return S_OK;
    if (m_sampling.newBlock) {
      m_sampling.newBlock = false;
      const HRESULT made = AppendSamplingBlock();
      if (FAILED(made)) return made;
    }
    // A failed streamer stops the input before more samples are taken.
    if (m_streamer && FAILED(m_streamer->Error())) return m_streamer->Error();
    // The count added by a pull is a LONG, so a single call takes at most 0x7FFFFFFF ticks.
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
      // Listing waits for the first ticks, so a record that gets no data does not show up in the
      // lists. It also stays off while the input is only monitored.
      const bool justListed =
          m_sampling.newRecord && !m_sampling.listed && m_sampling.current->length > 0;
      if (justListed) {
        ListSamplingRecord();
      } else if (m_sampling.listed) {
        m_totalTicks += ULONGLONG(added);
      }
      if (m_sampling.listed && m_logOut) {
        // Commits come at most every 2000 ms while data arrives; a light flush otherwise.
        FlushLogThrottled(true);
        // The clock is looked at on every second pull that brought data: the countdown goes 2, 1,
        // 0 and back to 2. The state is then logged if more than kStateUpdateMs has passed, or at
        // once with kBlocksOnlyFlag.
        if (added > 0 && --m_sampling.countdown == 0) {
          m_sampling.countdown = 2;
          if (GetTickCount() - m_sampling.lastStateUpdate > kStateUpdateMs ||
              (m_diskBufferFlags & kBlocksOnlyFlag))
            LogRecordState(true);
        }
      }
      remaining -= added;
      // The record's running count, which the sinks receive below; the waiters get just the ticks
      // of this round.
      m_sampling.ticksInRecord += DWORD(added);
      m_sampling.totalTicks += added;
      if (added > 0) {
        online.receiving = true;
        // Readers of the raw input may read as far as the record took.
        const auto waiters = m_recordUpdates;
        for (const auto &waiter : waiters) waiter->OnRecordUpdate(added);
        const ULONGLONG sofar = m_sampling.ticksInRecord;
        ForwardSampling(true, true, [&](ITrevoDataSink *sink) { sink->OnNewData(sofar); });
      }
      if (m_sampling.listed && !m_pendingComments.empty()) {
        // Comments made before the record was listed have waited for it. The list is swapped empty
        // first, so a call back into this object finds none to add twice, and pending keeps them
        // alive behind the raw pointers.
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
          // Makes OnSamplingStop send the rebuilt notice, since a block already counted has gone.
          m_sampling.blocksTrimmed = true;
        }
        break;
      }
      if (!full) break;
      // The next block is made as soon as one is full, even with nothing left to take. If no data
      // follows, OnRecordEnd drops it.
      const HRESULT made = AppendSamplingBlock();
      if (FAILED(made)) return made;
      if (remaining <= 0) break;
    }
    // Memory is let go only of blocks already in the buffer file: the others hold the only
    // copy of their samples.
    if (m_sampling.listed && m_streamer && GetTickCount() - m_sampling.lastRelease > kReleaseMs) {
      // The clock difference is unsigned and stays right when GetTickCount wraps to 0.
      m_sampling.lastRelease = GetTickCount();
      m_streamer->DropUnlockedBlocks();
    }
    return outcome;
  });
  if (m_pendingFlush && m_log) FlushLogThrottled(true);
  // Every outcome is passed on, success included.
  SetLastSinkResult(result);
  return result;
}

// Closes the open record: stops its channels, drops an empty last block, lets the sinks finish,
// completes the log and then clears the run state. OnEvent calls it as well, with continueMarker
// set, to split a run into two records.
STDMETHODIMP TrevoMemData::OnRecordEnd(HRESULT reason, LONG_PTR reserved) {
  return qv::ComBoundary([&]() -> HRESULT {
    // The listeners of this run's raw input hear no more of it; the next run makes its own.
    m_blockingEnums.clear();
    m_recordUpdates.clear();
    CComPtr<Record> record = m_sampling.record;
    // Without an open record there is nothing to close but a predecessor still waiting for its
    // continuation.
    if (!m_sampling.recordOpen || !record) {
      m_sampling.current = nullptr;
      if (m_sampling.continueMarker) {
        // The continuation never came: the record kept for it ends now.
        m_sampling.continueMarker = false;
        ReleaseKeptSources(m_sampling.previous);
        m_sampling.previous = nullptr;
        m_sampling.source = nullptr;
        m_sampling.record = nullptr;
      }
      return S_OK;
    }
    NotifyState(kEventRecordEnding, 0);
    ForwardSampling(false, true,
                    [&](ITrevoDataSink *sink) { sink->OnEvent(kEventRecordEnding, 0, 0); });
    StopChannelsSampling(*record);
    // A block made for data that never came is not kept.
    if (record->BlockCount() > 1 && m_sampling.current && m_sampling.current->length == 0) {
      LockData();
      LockRecords();
      if (!m_blockIndex.empty() && m_blockIndex.back() == m_sampling.current)
        m_blockIndex.pop_back();
      record->DropLastBlock();
      UnlockData();
    }
    ForwardSampling(true, true,
                    [&](ITrevoDataSink *sink) { sink->OnEvent(kEventRecordEnded, 0, 0); });
    {
      const bool arrived = m_sampling.ticksInRecord > 0;
      // General sinks are told before channel sinks here, the reverse of ForwardSampling. Both
      // lists are copied because a sink may change them while it is called.
      const auto general = m_sampling.generalSinks;
      for (const auto &sink : general) {
        if (arrived) sink->OnNewData(0);
        sink->OnRecordEnd(reason, reserved);
      }
      // A calculation whose data the end changed has its dependants recalculated at the stop.
      const auto channels = m_sampling.channelSinks;
      // Channel sinks end in the reverse of level order.
      for (auto it = channels.rbegin(); it != channels.rend(); ++it) {
        DWORD changed = 0;
        // The second argument lends the sink a flag to write to. It starts at 0, so a sink that
        // ignores it marks nothing.
        it->first->OnRecordEnd(reason, reinterpret_cast<LONG_PTR>(&changed));
        if (changed) {
          const bool virtualKind = BYTE(it->second >> 32) == kVirtualKind;
          m_sampling.recalc[virtualKind ? 1 : 0].SetBit(DWORD(it->second), true);
        }
      }
    }
    HRESULT state = S_OK;
    // The order matters: the channels hand over their current blocks, the streamer finishes its
    // queue, and only then are the final state and length logged and flushed. The log then does
    // not run ahead of the samples.
    if (m_sampling.listed && m_logOut) {
      for (DWORD kind : {kSampledKind, kCalculatedKind, kVirtualKind})
        for (DWORD i = 0; i < record->ChannelCount(kind); ++i)
          if (RecordChannelBase *channel = record->GetChannel(kind, i))
            channel->PersistCurrentBlock();
      if (m_streamer) m_streamer->WaitUntilIdle();
      // A failure here is returned at the end but does not cut the closing short.
      state = LogRecordState(false);
      m_logOut->PutLong(2);
      record->WriteLengthUpdate(*m_logOut);
      m_logOut->PutLong(9);
      FlushLog(kFullFlushFlags);
    }
    if (m_streamer) m_streamer->ClearError();
    // A record ended by the continuity event keeps its sources for its continuation.
    const bool continued = m_sampling.continueMarker;
    record->OnRecordStop(continued ? kKeepDataSource : 0);
    record->allocatedTicks = record->length;
    // Held until StartContinuation takes over its sources, or until the run stops.
    if (continued) m_sampling.previous = record;
    m_sampling.record = nullptr;
    m_sampling.current = nullptr;
    m_sampling.recordOpen = false;
    // StartContinuation passes the same source on, so it is kept for that case.
    if (!continued) m_sampling.source = nullptr;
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
    // A monitored run was not listed, so listeners get this plain notice that data changed.
    if (!m_sampling.newRecord) NotifyState(kStateDataChanged, 0);
    return FAILED(state) ? state : S_OK;
  });
}

// Ends the run: writes out a pending flush, gives up a continuation that never came, recalculates
// the marked channels and only then tells the general sinks. The sink lists and the source are let
// go after that.
STDMETHODIMP TrevoMemData::OnSamplingStop(LONG value) {
  online.sampling = 0;
  if (m_pendingFlush) FlushLog(kFullFlushFlags);
  m_sampling.continueMarker = false;
  ReleaseKeptSources(m_sampling.previous);
  m_sampling.previous = nullptr;
  // Calculations computed after sampling take the new data now.
  bool recalculated = false;
  for (int group = 0; group < 2; ++group) {
    const ZEL::Bitset marked = m_sampling.recalc[group];
    // Taken over and cleared before the work starts, so marks set during the recalculation are not
    // lost with the old ones.
    m_sampling.recalc[group] = ZEL::Bitset();
    const ULONG end = marked.FindLast();
    for (ULONG i = 0; i < end && i < 0x10000; ++i) {
      if (!marked.GetBit(i)) continue;
      // Rebuilds the id that CollectChannelSinks took apart: bit 3 of group 1 becomes kVirtualKind
      // in the upper half and 3 in the lower.
      const ULONGLONG id = (ULONGLONG(group ? kVirtualKind : kCalculatedKind) << 32) | i;
      RecalcChannelDependants(id, 0x40000000, 0, 0x7FFFFFFF7FFFFFFFull);
      recalculated = true;
    }
  }
  if (recalculated || m_sampling.blocksTrimmed) {
    NotifyState(kStateRebuilt, 0);
    ForwardSampling(true, true, [&](ITrevoDataSink *sink) { sink->OnEvent(kStateRebuilt, 0, 0); });
  }
  // The sinks hear 0xFFFF when the caller says so or when data they have already seen has changed.
  const LONG told = value || recalculated || m_sampling.blocksTrimmed ? LONG(0xFFFF) : 0;
  ForwardSampling(false, true, [&](ITrevoDataSink *sink) { sink->OnSamplingStop(told); });
  // Clearing the lists releases the sinks between runs; the next start collects them afresh.
  m_sampling.channelSinks.clear();
  m_sampling.generalSinks.clear();
  m_sampling.rebuildSinks = true;
  // The run's objects: what a late sink would have been told, and the run's source.
  m_sampling.startCall = {};
  // A record still open goes on needing its source.
  if (!m_sampling.record) m_sampling.source = nullptr;
  if (m_streamer) {
    // Waiting first lets queued blocks reach the buffer file, so that they can be dropped too.
    m_streamer->WaitUntilIdle();
    m_streamer->DropUnlockedBlocks();
    m_streamer->ClearError();
  }
  return S_OK;
}

// Handles the continuity event itself and passes other codes on. For continuity, b says whether
// the data from here on goes into a new record or is only monitored.
STDMETHODIMP TrevoMemData::OnEvent(HRESULT code, ULONGLONG b, ULONGLONG c) {
  if (code == kEventContinuity) {
    const WORD wanted = b ? 0xFFFF : 0;
    // A repeated request for the present mode changes nothing.
    if (wanted != m_sampling.newRecord) {
      if (m_sampling.source && online.receiving) {
        // Must be set before OnRecordEnd, which reads it to decide whether the sources are kept
        // for the next record.
        m_sampling.continueMarker = true;
        NotifyState(code, LONG_PTR(b));
        ForwardSampling(true, true, [&](ITrevoDataSink *sink) { sink->OnEvent(code, b, c); });
        OnRecordEnd(S_OK, 0);
      }
      // Changed after OnRecordEnd, which still needs the old mode. If no data has come yet, the
      // open record simply goes on in the new mode.
      m_sampling.newRecord = wanted;
    }
    return S_OK;
  }
  if (code == kEventNestedEnd || code == kEventNestedEndAll) {
    // Nested updates end only for data that arrived.
    if (online.receiving) {
      NotifyState(code, LONG_PTR(b));
      ForwardSampling(true, true, [&](ITrevoDataSink *sink) { sink->OnEvent(code, b, c); });
    }
    return S_OK;
  }
  NotifyState(code, LONG_PTR(b));
  ForwardSampling(true, true, [&](ITrevoDataSink *sink) { sink->OnEvent(code, b, 0); });
  return S_OK;
}

}  // namespace ZELData

namespace ZELData {

// Wraps the source's raw enumerator for one channel in a BlockingEnum, whose reader may go as far
// as the record has taken ticks. Only raw input is served, and only while a source is set.
STDMETHODIMP TrevoMemData::MakeBlockingEnum(DWORD kind, DWORD channel, DWORD, DWORD, DWORD,
                                            IEnumShortEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if ((kind & 0xFF) != kRawInputKind || !m_sampling.source) return E_FAIL;
  // One enumerator per channel; OnRecordEnd empties the list again.
  if (channel < m_blockingEnums.size() && m_blockingEnums[channel]) return E_FAIL;
  // Once the open record has ticks it is too late, as the new listener would have missed their
  // updates.
  if (m_sampling.record && m_sampling.record->length != 0) return E_FAIL;
  return qv::ComBoundary([&]() -> HRESULT {
    CComPtr<IZELChannelDataSource> source;
    if (FAILED(m_sampling.source->QueryInterface(IID_IZELChannelDataSource,
                                                 reinterpret_cast<void **>(&source.p))) ||
        !source)
      return E_FAIL;
    CComPtr<IEnumShortEx> raw;
    const HRESULT hr = source->MakeEnumOf(1, channel, IID_IEnumShortEx, reinterpret_cast<void **>(&raw.p));
    // A success code without an object is turned into a failure, so S_OK always comes with an
    // enumerator.
    if (!raw) return FAILED(hr) ? hr : E_FAIL;
    CComPtr<ZEL::BlockingEnum<IEnumShortEx>> blocking = new ZEL::BlockingEnum<IEnumShortEx>(raw);
    if (m_blockingEnums.size() <= channel) {
      // Grows by half, or straight to the channel needed: from a capacity of 4 the step is 6, but
      // channel 9 asks for 10.
      const size_t grown = (m_blockingEnums.capacity() * 3 + 1) / 2;
      m_blockingEnums.reserve(std::max<size_t>(grown, size_t(channel) + 1));
      m_blockingEnums.resize(size_t(channel) + 1);
    }
    // The same object is held twice, as the channel's enumerator and as a listener that OnNewData
    // calls. The caller gets a reference of its own.
    m_blockingEnums[channel] = static_cast<IEnumShortEx *>(blocking.p);
    m_recordUpdates.emplace_back(static_cast<IOnlineRecordUpdate *>(blocking.p));
    *out = static_cast<IEnumShortEx *>(blocking.p);
    (*out)->AddRef();
    return hr;
  });
}

}  // namespace ZELData
