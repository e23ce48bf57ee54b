/*
 * Holds a recording in memory as a list of records plus one flat index of their sample blocks, and
 * tells dependent objects when either changes. RebuildBlockIndex ties the two together: it walks
 * the blocks in order, numbers them, gives them their record's rate and times, and recounts ticks,
 * channels and units. The copying constructor crops records out of a source, then runs that
 * rebuild on its own list. Positions are 64-bit values with the record index in the high half and
 * the tick within that record in the low half. Calculations sit in two lists, calculated channels
 * first and virtual ones second, whose slots may be null.
 */
#include "data/recording/trevomemdata.h"

#include <algorithm>

#include "data/blocks/recordpixmap.h"
#include "data/recording/eventcomments.h"
#include "platform/kernel/systime.h"

namespace ZELData {

namespace {

constexpr DWORD kSpinCount = 4000;
// Marks a block that opens a record. RebuildBlockIndex finally takes kBlockAfterBoundary off block
// 0, which has no record before it.
constexpr DWORD kRecordStartFlags = kBlockStartsRecord | kBlockAfterBoundary;

// Makes mask the empty set of a new Bitset, leaving one that already is alone.
void EmptyMask(ZEL::Bitset &mask) {
  if (mask.WordCount() == 2 && mask.Fill() == 0 && mask.Word(0) == 0 && mask.Word(1) == 0) return;
  mask = ZEL::Bitset();
}

// Compares quotients, not the stored pairs, so 1/1000 and 2/2000 count as the same interval and do
// not split a record.
bool SameInterval(const Rational &a, const Rational &b) {
  return double(a.numerator()) / double(a.denominator()) ==
         double(b.numerator()) / double(b.denominator());
}

}  // namespace

TrevoMemData::TrevoMemData(DWORD capacity, LONG highestComment)
    : TrevoMemData(capacity, highestComment, nullptr) {}

TrevoMemData::TrevoMemData(DWORD capacity, LONG highestComment, const VChans *virtuals)
    : virtualChannels(virtuals ? VChans(*virtuals) : VChans()), m_highestComment(highestComment) {
  m_blockIndex.reserve(capacity);
  m_records.reserve(8);
  InitializeCriticalSectionAndSpinCount(&m_dataLock, kSpinCount);
  InitializeCriticalSectionAndSpinCount(&m_recordLock, kSpinCount);
  m_lastChange = m_created = GetTickCount();
}

TrevoMemData::TrevoMemData(TrevoMemData &source, DWORD capacity, DWORD flags,
                           const ULONGLONG *start, const ULONGLONG *end, const ZEL::Bitset *mask)
    : TrevoMemData(capacity, source.m_highestComment, &source.virtualChannels) {
  // Only the RecordFields part is taken over; length, allocated ticks and first block are then
  // zeroed because they describe the source's blocks, not this object's.
  static_cast<RecordFields &>(m_defaultRecord) = source.m_defaultRecord;
  m_defaultRecord.length = 0;
  m_defaultRecord.allocatedTicks = 0;
  m_defaultRecord.firstBlock = 0;
  m_channelCount = source.m_channelCount;
  if (!mask) {
    channelNames = source.channelNames;
  } else {
    // A mask renumbers the channels densely. If bits 0, 2 and 5 are set, kept is {0, 2, 5}, the
    // copy has three channels, and its channel 1 takes the name of source channel 2. The names
    // array may be shorter than the channel count, hence the check before reading a name.
    std::vector<DWORD> kept;
    for (LONG c = 0; c < source.m_channelCount; ++c)
      if (mask->GetBit(ULONG(c))) kept.push_back(DWORD(c));
    m_channelCount = LONG(kept.size());
    channelNames.SetSize(DWORD(kept.size()));
    for (DWORD i = 0; i < kept.size(); ++i)
      if (kept[i] < source.channelNames.GetCount())
        channelNames.SetAt(i, source.channelNames.GetAt(kept[i]));
  }

  if (source.m_calcVariables) source.m_calcVariables->Clone(&m_calcVariables.p);

  // The steps below hand out interface pointers to this object while it is still being
  // constructed; without the hold, a matching AddRef and Release could bring the count to zero and
  // destroy it midway.
  m_refs.Hold();  // held for the copy's duration
  // Bit 0x10000000 suppresses the calculations. They are made before the records so that the
  // notification at the end of the copy reaches them.
  if (!(flags & 0x10000000u)) CopyCalculationsOf(source);
  source.LockData();
  source.LockRecords();
  const DWORD count = source.RecordCount();
  // Without bit 0x80000000 no records are copied, and the new data keep just the settings, names
  // and calculations taken above.
  if (count > 0 && (flags & 0x80000000u)) {
    const ULONGLONG dataEnd = DataPosition(count - 1, DWORD(source.m_records[count - 1]->length));
    ULONGLONG from = start ? *start : 0;
    ULONGLONG to = end ? *end : dataEnd;
    // An end past the source's last tick is pulled back, so a caller may pass a generously large
    // one.
    if (to > dataEnd) to = dataEnd;
    // Of a record still being sampled only what its channels hold so far.
    const bool sampling = source.SamplingRecord() != nullptr;
    if (sampling) {
      LONG held = 0;
      source.GetRecordLength(0, count - 1, &held);
      to = std::min(to, DataPosition(count - 1, DWORD(std::max(held, 0))));
    }
    const DWORD firstRecord = DWORD(from >> 32);
    const DWORD lastRecord = DWORD(to >> 32);
    IUnknown *owner = static_cast<IRecordData *>(this);
    for (DWORD r = firstRecord; r <= lastRecord && r < count; ++r) {
      // Only the first and last records are cropped; those between run from 0 to the largest LONG.
      // From record 1 tick 200 to record 3 tick 50, record 1 starts at 200, record 2 is taken
      // whole and record 3 ends at 50.
      const LONG startTick = r == firstRecord ? LONG(DWORD(from)) : 0;
      const LONG endTick = r == lastRecord ? LONG(DWORD(to)) : 0x7FFFFFFF;
      // Records start with no reference.
      m_records.emplace_back(
          new Record(*source.m_records[r], flags, startTick, endTick, owner, nullptr, mask));
    }
    source.UnlockData();
    // The rebuild counts the records' channels; the copy keeps at least those it was given.
    const LONG given = m_channelCount;
    RebuildBlockIndex(false);
    GrowChannelCount(given);
    // A copy that ends inside a source record, or reaches into the record being sampled,
    // tells of its last tick and recalculates its channels there.
    const bool cut = lastRecord < count && LONG(DWORD(to)) < source.m_records[lastRecord]->length;
    if ((cut || (sampling && lastRecord + 1 >= count)) && !m_records.empty()) {
      const DWORD last = RecordCount() - 1;
      const LONG length = m_records[last]->length;
      // The range covers one tick: a length of 1000 gives ticks 999 to 1000. With a length of 0
      // both ends are 0 and the range is empty.
      const ULONGLONG from = DataPosition(last, DWORD(std::max(length - 1, 0)));
      const ULONGLONG to = DataPosition(last, DWORD(length));
      NotifyDataChanged(from, to, last, last + 1);
      if (!mask) RecalcDependentChannels(from, to);
    }
  } else {
    source.UnlockData();
  }
  m_refs.Unhold();
}

void TrevoMemData::CopyCalculationsOf(TrevoMemData &source) {
  // Each calculation's class makes a new one for the same channel of this data (attaching it)
  // and it takes the source calculation's settings. Child data offer no copy.
  for (int group = 0; group < 2; ++group) {
    const DWORD kind = group ? kVirtualKind : kCalculatedKind;
    // A copy of the list, so its references keep the source calculations alive during the calls
    // below, even if the source's own list changes.
    const std::vector<CComPtr<IOffLineData>> given = source.m_calculations[group];
    for (DWORD index = 0; index < given.size(); ++index) {
      if (!given[index]) continue;
      // Looked up afresh for each index, since creating a calculation attaches it here and may
      // resize the list. A slot that is already filled is left alone.
      const auto &own = m_calculations[group];
      if (index < own.size() && own[index]) continue;
      CComPtr<ICalculation> calculation;
      CComPtr<ICalculationClass> calcClass;
      if (FAILED(given[index]->QueryInterface(IID_ICalculation,
                                              reinterpret_cast<void **>(&calculation.p))) ||
          !calculation || FAILED(calculation->GetClass(&calcClass.p)) || !calcClass)
        continue;
      CComPtr<ICalculation> made;
      // The key has the kind in the high 32 bits and the channel index in the low 32. The cast
      // comes before the shift because shifting a 32-bit value by 32 is undefined.
      if (FAILED(calcClass->CreateCalculation(ULONGLONG(kind) << 32 | index,
                                              static_cast<ITrevoSetCalcData *>(this), &made.p)) ||
          !made)
        continue;
      CComPtr<IPersistObject> settings;
      calculation->GetSettings(&settings.p);
      made->SetSettings(settings, 0xFFFF, 0);
    }
  }
}

// Calculations, aspects, child data and observers are let go first, while the records and the
// block index still exist.
TrevoMemData::~TrevoMemData() {
  m_blockStream.Reset();
  m_diskBufferStorage.Release();
  for (auto &list : m_calculations) list.clear();
  m_aspects.clear();
  m_childData.clear();
  m_observers.clear();
  DeleteCriticalSection(&m_recordLock);
  DeleteCriticalSection(&m_dataLock);
  m_records.clear();
  m_openRecord.Release();
  m_blockIndex.clear();
}

STDMETHODIMP TrevoMemData::QueryInterface(REFIID iid, void **object) {
  // In this order; ITrevoDataServices shares the table of ITrevoSetCalcData.
  return qv::QueryInterfaceList<
      ITrevoData2, IRecordData, ICommentContainer, IRecordDataServices, ISetVirtualChans,
      IZELCalcVariablesAccess, IZELChannelInfo, ITrevoDataSink, ITrevoSetCalcData,
      ITrevoDataObservers, IEventCommentContainer, ISetTrevoData, IVimbeTriggerSettingsSink,
      IZELData, IZELDataSink, IMemDataIdentity, qv::Via<ITrevoDataServices, ITrevoSetCalcData>>(
      this, iid, object);
}

STDMETHODIMP_(ULONG) TrevoMemData::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) TrevoMemData::Release() { return m_refs.Release(this); }

// Duplicates are not filtered: an observer added twice is called twice and needs two removals. The
// list holds a reference to it until then.
STDMETHODIMP TrevoMemData::AddObserver(IOnlineDataSink *observer) {
  m_observers.emplace_back(observer);
  return S_OK;
}

STDMETHODIMP TrevoMemData::RemoveObserver(IOnlineDataSink *observer) {
  auto it = std::find_if(m_observers.begin(), m_observers.end(),
                         [&](const CComPtr<IOnlineDataSink> &o) { return o.p == observer; });
  // Removes one entry at most; an observer that is not in the list still gives S_OK.
  if (it != m_observers.end()) m_observers.erase(it);
  return S_OK;
}

// The index one past the list means the open record, which may be null. With three stored records,
// 0 to 2 are stored ones, 3 is the open one, and other values apart from kDefaultRecord give null.
// No reference is added for the caller.
Record *TrevoMemData::RecordAt(DWORD index) const {
  if (index < m_records.size()) return m_records[index];
  if (index == m_records.size()) return m_openRecord;
  if (index == kDefaultRecord) return const_cast<RecordNonCOM *>(&m_defaultRecord);
  return nullptr;
}

DWORD TrevoMemData::RecordOfBlock(DWORD blockIndex) const {
  if (blockIndex < m_blockIndex.size()) return DWORD(m_blockIndex[blockIndex]->recordIndex);
  if (blockIndex == kDefaultRecordBlock) return kDefaultRecord;
  // A block past the index is taken to belong to the open record, whose index is the record count,
  // as in RecordAt.
  return RecordCount();
}

// Takes a reference and extends the record list only; the block index and tick totals are not
// touched here.
void TrevoMemData::AppendRecord(Record *record) { m_records.emplace_back(record); }

// Leaves both critical sections, so it ends a LockData followed by LockRecords. ClearAllData
// releases the two separately and therefore does not call it.
void TrevoMemData::UnlockData() {
  LeaveCriticalSection(&m_dataLock);
  LeaveCriticalSection(&m_recordLock);
}

void TrevoMemData::SetCalculation(bool virtualKind, DWORD index, IOffLineData *calculation) {
  auto &list = m_calculations[virtualKind ? 1 : 0];
  // Storing at index 4 of an empty list makes five slots, four of them null, which is why code
  // walking these lists tests each entry. Passing null empties a slot.
  if (index >= list.size()) list.resize(index + 1);
  list[index] = calculation;
}

// Never shrinks: a smaller count is ignored, and arrays that are already longer keep their size.
void TrevoMemData::GrowChannelCount(LONG count) {
  if (m_channelCount >= count) return;
  m_channelCount = count;
  if (channelNames.GetCount() < DWORD(count)) channelNames.SetSize(DWORD(count));
  if (m_channelUnits.GetCount() < DWORD(count)) m_channelUnits.SetSize(DWORD(count));
}

ZEL::Bitset TrevoMemData::CalculatedChannels() const {
  ZEL::Bitset set;
  // List 0 holds the calculated kind; virtual channels are left out.
  const auto &list = m_calculations[0];
  for (DWORD i = 0; i < list.size(); ++i)
    if (list[i]) set.SetBit(i, true);
  return set;
}

void TrevoMemData::CollectRecordUnits(UnitsArray &units, ZEL::Bitset &set, DWORD record) const {
  const ZEL::Bitset calculated = CalculatedChannels();
  if (record == kDefaultRecord) {
    m_defaultRecord.FillUnitsConversions(units, set, &calculated);
    return;
  }
  if (m_records.empty()) return;
  // An index past the end falls back to the last stored record, and the early return above keeps
  // the subtraction from wrapping on an empty list.
  const DWORD from = std::min<DWORD>(record, RecordCount() - 1);
  for (DWORD i = 0; i < DWORD(std::max(m_channelCount, 0)); ++i) {
    const DWORD kind = calculated.GetBit(i) ? kCalculatedKind : kSampledKind;
    // Searches backwards for the nearest record that has the channel, so units carry over records
    // lacking it. The test decrements the unsigned counter: from = 2 visits 2, 1, 0 and stops
    // without wrapping.
    for (DWORD r = from + 1; r-- > 0;) {
      RecordChannelBase *channel = m_records[r]->GetChannel(kind, i);
      if (!channel) continue;
      UnitConvHandle conversion;
      channel->GetUnitsConversion(0, &conversion);
      // An empty conversion becomes the default one, so a set bit in the mask means the array
      // entry is usable.
      if (conversion.IsEmpty()) UnitConvHandle::InitDefault(conversion);
      if (units.GetCount() <= i) units.SetSize(i + 1);
      units.SetAt(i, conversion);
      set.SetBit(i, true);
      break;
    }
  }
}

// Stands in for CollectRecordUnits when block 0 has no record yet, reading units from the block's
// own entries. Channels without samples keep their former entry and no bit.
void TrevoMemData::TakeBlockUnits(const AllChan &block) {
  for (DWORD c = 0; c < block.GetCount(); ++c) {
    const BlockRep *entry = block.GetAt(c);
    if (!entry || !entry->block) continue;
    UnitConvHandle conversion = entry->units;
    if (conversion.IsEmpty()) UnitConvHandle::InitDefault(conversion);
    if (m_channelUnits.GetCount() <= c) m_channelUnits.SetSize(c + 1);
    m_channelUnits.SetAt(c, conversion);
    m_channelUnitsSet.SetBit(c, true);
  }
}

void TrevoMemData::MarkRecordUnitsChanges(DWORD record, UnitsArray &units, ZEL::Bitset &set) {
  if (m_records.empty()) return;
  const ZEL::Bitset calculated = CalculatedChannels();
  Record *r = m_records[std::min<DWORD>(record, RecordCount() - 1)];
  ZEL::Bitset changed;
  r->CollectUnitsChanges(units, set, changed, &calculated);
  // The changed channels are kept on the record's first block. RebuildBlockIndex empties this mask
  // on continuing blocks and, when working from blocks, reads a non-empty one as the start of a
  // record.
  if (r->BlockCount() > 0) r->Block(0)->channels = changed;
}

// With fromBlocks false the index is refilled from the record list; with true the index is kept as
// it stands and records are made for blocks that have none. False is returned in two cases: too
// many blocks, where nothing has been altered, and a record start that had to be added, where the
// rebuild still runs to its end.
bool TrevoMemData::RebuildBlockIndex(bool fromBlocks) {
  bool result = true;
  if (!fromBlocks) {
    size_t total = 0;
    for (const CComPtr<Record> &record : m_records) total += record->BlockCount();
    // Refuse rather than drop blocks past the limit: the old index stays as it was.
    if (total > kMaxBlockIndex) return false;
    m_blockIndex.clear();
    m_blockIndex.reserve(total);
    for (const CComPtr<Record> &record : m_records) {
      const DWORD n = record->BlockCount();
      if (n == 0) continue;
      AllChan *first = record->Block(0);
      first->flags = kRecordStartFlags;
      first->blockInRecord = 0;
      // The record list is authoritative: its later blocks continue it.
      for (DWORD b = 0; b < n; ++b) {
        if (b > 0) record->Block(b)->flags &= ~kRecordStartFlags;
        m_blockIndex.emplace_back(record->Block(b));
      }
    }
  } else if (m_blockIndex.size() > kMaxBlockIndex) {
    return false;
  }

  m_blockState.length = 0;
  // Starts at -1 because it is incremented before use, giving the first record index 0.
  m_blockState.recordIndex = -1;
  m_blockState.timeZeroTick = 0;
  m_blockState.flags = kBlockStartsRecord;
  m_blockState.channels = ZEL::Bitset();
  m_blockState.blockInRecord = 0;
  m_totalTicks = 0;
  m_channelCount = 0;
  m_channelUnitsSet = ZEL::Bitset();

  const DWORD count = DWORD(m_blockIndex.size());
  DWORD j = 0;
  Rational current{0, 1};
  Record *made = nullptr;  // the record made for the blocks of an old file now being walked
  for (DWORD i = 0; i < count; ++i) {
    AllChan *b = m_blockIndex[i];
    // j is the number of the next record to open, not the current one, since it advances at each
    // record start. Null means the list has run out and a record must be made from the block.
    Record *r = j < m_records.size() ? m_records[j].p : nullptr;
    GrowChannelCount(LONG(b->GetCount()));
    if (r)
      GrowChannelCount(
          LONG(std::max(r->ChannelCount(kSampledKind), r->ChannelCount(kCalculatedKind))));
    if (i == 0) {
      // Block 0 opens a record whatever its flags say; otherwise the blocks after it would inherit
      // from an empty state.
      b->flags = (b->flags & 0x3FFFFFFF) | kBlockStartsRecord;
      current = r ? r->tickInterval : b->rate;
      if (r)
        CollectRecordUnits(m_channelUnits, m_channelUnitsSet, j);
      else
        TakeBlockUnits(*b);
      m_blockState.channels = ZEL::Bitset();
    }
    bool startsRecord = (b->flags & kBlockStartsRecord) != 0;
    // Only when working from blocks can an unmarked block open a record: a different interval or a
    // non-empty channel mask cannot belong to the record before it.
    if (!startsRecord && fromBlocks &&
        (!SameInterval(b->rate, current) || b->channels.FindLast() != 0)) {
      result = false;
      b->flags = kRecordStartFlags;
      startsRecord = true;
    }
    if (!startsRecord) {
      EmptyMask(b->channels);
      // A continuing block takes rate, times and record index from the state left by its record's
      // first block, overwriting its own.
      b->rate = m_blockState.rate;
      b->timeZeroTick = m_blockState.timeZeroTick;
      b->startTime[0] = m_blockState.startTime[0];
      b->startTime[1] = m_blockState.startTime[1];
      b->recordIndex = m_blockState.recordIndex;
      b->blockInRecord = ++m_blockState.blockInRecord;
      b->startTickInRecord = m_ticksInRecord;
    } else {
      if (i > 0) b->flags = kRecordStartFlags;
      if (r) {
        m_blockState.rate = r->tickInterval;
        m_blockState.timeZeroTick = r->timeZeroTick;
        m_blockState.startTime[0] = r->startTime[0];
        m_blockState.startTime[1] = r->startTime[1];
        b->rate = r->tickInterval;
        b->timeZeroTick = r->timeZeroTick;
        b->startTime[0] = r->startTime[0];
        b->startTime[1] = r->startTime[1];
      } else {
        m_blockState.rate = b->rate;
        m_blockState.timeZeroTick = b->timeZeroTick;
        m_blockState.startTime[0] = b->startTime[0];
        m_blockState.startTime[1] = b->startTime[1];
      }
      b->recordIndex = ++m_blockState.recordIndex;
      m_blockState.blockInRecord = 0;
      b->blockInRecord = 0;
      m_ticksInRecord = 0;
      b->startTickInRecord = 0;
      // Cleared at each record start, so later blocks are not fed to a record made for earlier
      // ones.
      made = nullptr;
      if (!r) {
        // A block of an old file that starts a record: the record is made from it, its
        // channels from the block's sample blocks.
        LONG blockSize = kUniformBlockLength;
        // The block size comes from the second block when it continues this record: blocks of 300
        // and then 512 ticks give 512. A record with a single block gets kUniformBlockLength.
        if (i + 1 < count) {
          const AllChan *next = m_blockIndex[i + 1];
          if (!(next->flags & kBlockStartsRecord) && SameInterval(next->rate, b->rate) &&
              next->channels.FindLast() == 0)
            blockSize = LONG(next->length);
        }
        CComPtr<Record> record = new Record(static_cast<ITrevoData2 *>(this), *b,
                                            LONG(RecordCount()), LONG(b->length), blockSize);
        m_records.push_back(record);
        r = made = record;
      }
      r->Attach(static_cast<ITrevoData2 *>(this), LONG(j), LONG(i), m_totalTicks);
      // The end block is exclusive: a record opening at block 7 closes the one before it with end
      // 7 and block 6 as its last.
      if (j > 0) m_records[j - 1]->SetEndBlock(i, m_blockIndex[i - 1]);
      current = b->rate;
      // A made record's channels take the samples of its first block before its units are
      // compared with those in force.
      if (made) made->TakeBlock(b);
      if (i > 0) MarkRecordUnitsChanges(j, m_channelUnits, m_channelUnitsSet);
      ++j;
    }
    // Both start ticks are set before the length is added. Blocks of 512, 512 and 100 ticks
    // followed by a new record start at 0, 512, 1024 and 1124 in the data, and at 0, 512, 1024 and
    // 0 in their records.
    b->startTickInData = m_totalTicks;
    b->blockIndex = LONG(i);
    m_ticksInRecord += LONG(b->length);
    m_totalTicks += b->length;
    if (made && !startsRecord) made->TakeBlock(b);
  }

  m_blockState.rate = m_defaultRecord.tickInterval;
  // The last record ends with the last block.
  if (j > 0) m_records[j - 1]->SetEndBlock(count, m_blockIndex[count - 1]);
  m_ticksInRecord = 0;
  // With no blocks there is no record to take units from, so the default record supplies them.
  if (count == 0) CollectRecordUnits(m_channelUnits, m_channelUnitsSet, kDefaultRecord);
  if (count > 0) m_blockIndex[0]->flags &= ~kBlockAfterBoundary;
  if (m_channelUnits.GetCount() < DWORD(m_channelCount)) m_channelUnits.SetSize(DWORD(m_channelCount));
  if (channelNames.GetCount() < DWORD(m_channelCount)) channelNames.SetSize(DWORD(m_channelCount));
  RecomputeHighestComment();
  // Sent last, so observers that read back find the finished numbering and totals.
  NotifyState(kStateRebuilt, 0);
  return result;
}

STDMETHODIMP TrevoMemData::ClearAllData() {
  LockData();
  LockRecords();
  // Sent before anything is cleared, while the announced range still exists. The end lies in the
  // record one past the list, so the open record's ticks are covered too. Receivers run on this
  // thread with both locks held, which it can enter again.
  NotifyDataChanged(0, DataPosition(RecordCount(), DWORD(m_ticksInRecord)), 0, RecordCount());
  m_blockIndex.clear();
  m_records.clear();
  m_highestComment = 0;
  m_totalTicks = 0;
  m_ticksInRecord = 0;
  m_blockState.recordIndex = -1;
  m_dataChanged = true;
  NotifyState(kStateRebuilt, 0);
  UnlockRecords();
  LeaveCriticalSection(&m_dataLock);
  return S_OK;
}

// Child data, aspects and calculations get the exact range; observers come last and get only a
// state code. No lock is taken here.
void TrevoMemData::NotifyDataChanged(ULONGLONG start, ULONGLONG end, DWORD firstRecord,
                                     DWORD recordEnd) {
  for (auto &child : m_childData)
    if (child) child->OnDataChanged(start, end, firstRecord, recordEnd);
  for (auto &aspect : m_aspects)
    if (aspect) aspect->OnDataChanged(start, end, firstRecord, recordEnd);
  for (auto &list : m_calculations)
    for (auto &calculation : list)
      if (calculation) calculation->OnDataChanged(0x40000000, start, end, firstRecord, recordEnd);
  for (auto &observer : m_observers)
    if (observer) observer->OnStateChange(kStateDataChanged, 0);
}

// Unlike NotifyDataChanged, this does not call the observers.
void TrevoMemData::NotifyRecordsChanged(DWORD firstRecord, DWORD recordEnd) {
  for (auto &child : m_childData)
    if (child) child->OnRecordsChanged(nullptr, firstRecord, recordEnd);
  for (auto &aspect : m_aspects)
    if (aspect) aspect->OnRecordsChanged(nullptr, firstRecord, recordEnd);
  for (auto &list : m_calculations)
    for (auto &calculation : list)
      if (calculation) calculation->OnRecordsChanged(nullptr, firstRecord, recordEnd);
}

void TrevoMemData::NotifyState(HRESULT code, LONG_PTR value) {
  for (auto &observer : m_observers)
    if (observer) observer->OnStateChange(code, value);
}

// The kind is not used: the map lays out every record of the data.
STDMETHODIMP TrevoMemData::MakePixMap(DWORD, IRecordDataPixMap **out) {
  if (!out) return E_POINTER;
  return RecordData::MakePixMap(static_cast<IRecordData *>(this), out);
}

}  // namespace ZELData
