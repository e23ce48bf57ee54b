// ITrevoData2 of the recording data object: the block-index side of the data, addressed by
// block position (block index in the low half, tick within the block in the high half).
#include <algorithm>
#include <bit>
#include <cmath>
#include <sstream>

#include "data/comments/comment.h"
#include "data/recording/blockposition.h"
#include "data/recording/trevomemdata.h"
#include "utility/locale/zeltime.h"

namespace ZELData {

namespace {

// True is -1, as VARIANT_TRUE is in Automation.
SHORT Bool(bool b) { return b ? -1 : 0; }
// A zero denominator gives 0, which the callers that divide by an interval catch:
// MoveInRecordByTime refuses it and FindTime passes over the record.
double Seconds(const Rational &r) {
  return r.denominator() ? double(r.numerator()) / double(r.denominator()) : 0.0;
}
// Days from 1899-12-30 to 1970-01-01, in seconds; the Julian day number of 1970-01-01.
constexpr double kOleEpochSeconds = 2209161600.0;
constexpr LONGLONG kJulianDay1970 = 2440588;

}  // namespace

STDMETHODIMP TrevoMemData::GetBlockCount(DWORD *count) {
  if (!count) return E_POINTER;
  *count = BlockCount();
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetNumRecords(DWORD *count) {
  if (!count) return E_POINTER;
  *count = RecordCount();
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetRecordCount(DWORD, DWORD *count) { return GetNumRecords(count); }

STDMETHODIMP TrevoMemData::GetNumChannels(LONG *count) {
  if (!count) return E_POINTER;
  *count = m_channelCount;
  return S_OK;
}

// Keeps the low 32 bits of the total; GetTotalTicks64 returns it whole.
STDMETHODIMP TrevoMemData::GetTotalTicks(DWORD *ticks) {
  if (!ticks) return E_POINTER;
  *ticks = DWORD(m_totalTicks);
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetTotalTicks64(DWORD, ULONGLONG *ticks) {
  if (!ticks) return E_POINTER;
  *ticks = m_totalTicks;
  return S_OK;
}

// The tick is unsigned, so widening keeps values from 2^31 up positive instead of having them
// taken for negative ones and raised to 0.
STDMETHODIMP TrevoMemData::TickToBlockPosition(DWORD tick, ULONGLONG *position) {
  return TickToBlockPosition64(LONGLONG(tick), position);
}

// With blocks starting at ticks 0, 100 and 250, tick 120 gives block 1, tick 20. A tick past the
// end of the data stays in the last block with a tick beyond its length, so callers that need a
// tick inside the block must check. Negative ticks count as 0.
STDMETHODIMP TrevoMemData::TickToBlockPosition64(LONGLONG tick, ULONGLONG *position) {
  if (!position) return E_POINTER;
  if (m_blockIndex.empty()) {
    *position = BlockPos(kNoBlock, 0);
    return E_FAIL;
  }
  const ULONGLONG t = tick < 0 ? 0 : ULONGLONG(tick);
  // The last block whose start in the data is not after the tick.
  auto it = std::upper_bound(
      m_blockIndex.begin(), m_blockIndex.end(), t,
      [](ULONGLONG v, const CComPtr<AllChan> &b) { return v < b->startTickInData; });
  // upper_bound points at the first block that starts later, so the block wanted is the one before
  // it. When blocks share a start, that is the last of them.
  const DWORD b = it == m_blockIndex.begin() ? 0 : DWORD(it - m_blockIndex.begin()) - 1;
  *position = BlockPos(b, LONG(t - m_blockIndex[b]->startTickInData));
  return S_OK;
}

STDMETHODIMP TrevoMemData::BlockPositionToTick(ULONGLONG position, LONG *tick) {
  if (!tick) return E_POINTER;
  LONGLONG t = -1;
  const HRESULT hr = BlockPositionToTick64(position, &t);
  *tick = LONG(t);
  return hr;
}

STDMETHODIMP TrevoMemData::BlockPositionToTick64(ULONGLONG position, LONGLONG *tick) {
  if (!tick) return E_POINTER;
  const DWORD b = BlockOf(position);
  // A block index equal to the block count is accepted: it is the position just after the data and
  // counts from the total. The tick itself is not checked against the block's length.
  if (b > BlockCount()) {
    *tick = -1;
    return E_FAIL;
  }
  const LONGLONG start =
      b < BlockCount() ? LONGLONG(m_blockIndex[b]->startTickInData) : LONGLONG(m_totalTicks);
  *tick = start + TickIn(position);
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetBlockLength(DWORD block, LONG *ticks) {
  if (!ticks) return E_POINTER;
  *ticks = 0;
  if (block >= BlockCount()) return E_FAIL;
  *ticks = LONG(m_blockIndex[block]->length);
  return S_OK;
}

// The caller receives a reference of its own and must release it.
STDMETHODIMP TrevoMemData::GetBlock(DWORD block, IAllChan **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (block >= BlockCount()) return E_FAIL;
  *out = m_blockIndex[block];
  (*out)->AddRef();
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetBlock2(DWORD block, IAllChan **out) { return GetBlock(block, out); }

// A name is filled in even on failure: past the stored names, channels below 1000 get a default
// name and higher ones an empty text. E_FAIL tells such a name from a stored one.
STDMETHODIMP TrevoMemData::QueryChannelName(DWORD channel, ZEL::String *name) {
  if (!name) return E_POINTER;
  if (channel < channelNames.GetCount()) {
    *name = channelNames.GetAt(channel);
    return S_OK;
  }
  *name = channel < 1000 ? DefaultChannelName(INT32(channel)) : ZEL::String();
  return E_FAIL;
}

// A record without blocks still gets a marker, with S_FALSE: the default record and an open record
// share kDefaultRecordBlock, anything else gets kNoBlock. Callers must test for S_OK before using
// the result as an index.
STDMETHODIMP TrevoMemData::GetRecordFirstBlock(DWORD record, DWORD *block) {
  if (!block) return E_POINTER;
  if (record < RecordCount() && !IsOpenRecordIndex(record) && m_records[record]->BlockCount()) {
    *block = DWORD(m_records[record]->firstBlock);
    return S_OK;
  }
  *block = record == kDefaultRecord || IsOpenRecordIndex(record) ? kDefaultRecordBlock : kNoBlock;
  return S_FALSE;
}

// Adds the block's start within its record to the tick: tick 20 of a block starting at record tick
// 300 becomes record tick 320. The block just after the data maps to the record just after the
// last one with S_FALSE, which SUCCEEDED lets through. On E_FAIL the output is not written.
STDMETHODIMP TrevoMemData::BlockPositionToDataPosition(ULONGLONG position,
                                                       ULONGLONG *dataPosition) {
  if (!dataPosition) return E_POINTER;
  const DWORD b = BlockOf(position);
  LockData();
  LockRecords();
  HRESULT hr = S_OK;
  if (b < BlockCount()) {
    const AllChan *block = m_blockIndex[b];
    *dataPosition = DataPosition(DWORD(block->recordIndex),
                                 DWORD(LONG(block->startTickInRecord) + TickIn(position)));
  } else if (b == BlockCount()) {
    *dataPosition = DataPosition(RecordCount(), DWORD(TickIn(position)));
    hr = S_FALSE;
  } else {
    hr = E_FAIL;
  }
  UnlockData();
  return hr;
}

STDMETHODIMP TrevoMemData::HasChannelInRecord(DWORD kind, DWORD record, DWORD channel, SHORT *has) {
  return HasChannelData(kind, record, channel, has);
}

STDMETHODIMP TrevoMemData::GetOpenRecordSampleCount(DWORD kind, DWORD channel, LONG *count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (!m_openRecord) return S_FALSE;
  LockRecords();
  // The smart pointer keeps the channel alive after the records are unlocked, so its samples can
  // be counted outside the lock.
  CComPtr<RecordChannelBase> c = m_openRecord->GetChannel(ResolveKind(kind, channel), channel);
  UnlockRecords();
  if (!c) return S_FALSE;
  return c->GetNumSamples(kind, count);
}

STDMETHODIMP TrevoMemData::GetOpenRecordLength(DWORD, LONG *ticks) {
  if (!ticks) return E_POINTER;
  *ticks = 0;
  if (!m_openRecord) return S_OK;
  LockRecords();
  // The length is what all channels have reached: with a record length of 1000 and channels
  // holding 1000 and 960 ticks, the result is 960. A channel that fails to give a count does not
  // limit it.
  LONG length = m_openRecord->length;
  for (DWORD kind : {kSampledKind, kCalculatedKind, kVirtualKind})
    for (DWORD i = 0; i < m_openRecord->ChannelCount(kind); ++i)
      if (RecordChannelBase *c = m_openRecord->GetChannel(kind, i)) {
        LONG held = 0;
        if (SUCCEEDED(c->GetNumSamples(kTickPositions, &held))) length = std::min(length, held);
      }
  UnlockRecords();
  *ticks = length;
  return S_OK;
}

// The low byte of the identifier's high half is the kind and the low half is the index. List 1
// serves virtual channels and list 0 every other kind. An empty slot inside the list returns S_OK
// with a null calculation, so callers must test the pointer as well as the result.
STDMETHODIMP TrevoMemData::QueryChannelCalculation(ULONGLONG channelId,
                                                   IOffLineData **calculation) {
  if (!calculation) return E_POINTER;
  *calculation = nullptr;
  const DWORD index = DWORD(channelId);
  const bool virtualKind = (DWORD(channelId >> 32) & 0xFF) == kVirtualKind;
  const auto &list = m_calculations[virtualKind ? 1 : 0];
  if (index >= list.size()) return S_FALSE;
  if (list[index]) {
    *calculation = list[index];
    (*calculation)->AddRef();
  }
  return S_OK;
}

STDMETHODIMP TrevoMemData::Unsupported1(DWORD, DWORD, DWORD, DWORD, DWORD, LONG *value) {
  if (value) *value = 0;
  return E_FAIL;
}

STDMETHODIMP TrevoMemData::Unsupported2(DWORD, DWORD, DWORD, DWORD, DWORD, LONG *value) {
  if (value) *value = 0;
  return E_FAIL;
}

STDMETHODIMP TrevoMemData::Unsupported3(DWORD, DWORD, DWORD, DWORD, DWORD, LONG *value) {
  if (value) *value = 0;
  return E_NOTIMPL;
}

// Binary search over the blocks of one record, which lie side by side in the block index. *tick
// goes in as a tick of the record and comes out as a tick of the block found; a negative one is
// first raised to 0. Returns -1 when the record is unknown or has no blocks.
LONG TrevoMemData::FindBlockInRecord(DWORD record, LONG *tick) const {
  if (*tick < 0) *tick = 0;
  if (record >= RecordCount()) return -1;
  const DWORD first = DWORD(m_records[record]->firstBlock);
  const DWORD end =
      record + 1 < RecordCount() ? DWORD(m_records[record + 1]->firstBlock) : BlockCount();
  // end is tested for 0 first because it is unsigned and end - 1 would wrap to a huge index.
  if (end == 0 || end - 1 < first || m_records[record]->BlockCount() == 0) return -1;
  // The last block of the record whose start is not after the tick.
  DWORD lo = first, hi = end - 1;
  while (lo < hi) {
    // The middle is rounded up because lo may be set to mid. With lo = 4 and hi = 5, rounding down
    // would give 4 again and the loop would not end.
    const DWORD mid = lo + (hi - lo + 1) / 2;
    if (m_blockIndex[mid]->startTickInRecord <= *tick)
      lo = mid;
    else
      hi = mid - 1;
  }
  const AllChan *b = m_blockIndex[lo];
  // A tick past the end of the record is held to the end of its last block, so the result can
  // equal the length and then names no sample.
  const LONG inBlock = LONG(*tick - b->startTickInRecord);
  *tick = std::min(inBlock, LONG(b->length));
  return LONG(lo);
}

// The start time belongs to timeZeroTick, not to tick 0, so earlier ticks get earlier times. With
// a start of 1000 s, a zero tick of 200 and 1 ms per tick, record tick 50 is at 999.85 s. time[1]
// is the record's time-zone offset, handed on without being added.
bool TrevoMemData::BlockTimeOf(ULONGLONG position, double time[2]) const {
  const DWORD b = BlockOf(position);
  // The live position is a marker, not a place in the block index, so it has to be handled before
  // the range check. A start time of 0 counts as no start time yet.
  if (position == kLivePosition) {
    if (m_blockState.startTime[0] == 0.0) return false;
    time[0] = m_blockState.startTime[0] +
              double(m_ticksInRecord - m_blockState.timeZeroTick) * Seconds(m_blockState.rate);
    time[1] = m_blockState.startTime[1];
    return true;
  }
  if (b >= BlockCount()) return false;
  const AllChan *block = m_blockIndex[b];
  time[0] = block->startTime[0] +
            double(block->startTickInRecord + TickIn(position) - block->timeZeroTick) *
                Seconds(block->rate);
  time[1] = block->startTime[1];
  return true;
}

// The end is the last block with its full length as the tick, not the next block with tick 0.
// Without blocks it is 0, the same value as the very first position, so callers have to test for
// emptiness separately.
STDMETHODIMP TrevoMemData::GetEndBlockPosition(ULONGLONG *position) {
  if (!position) return E_POINTER;
  *position =
      m_blockIndex.empty() ? 0 : BlockPos(BlockCount() - 1, LONG(m_blockIndex.back()->length));
  return S_OK;
}

STDMETHODIMP TrevoMemData::IsInsideBlock(ULONGLONG position, SHORT *inside) {
  if (!inside) return E_POINTER;
  const DWORD b = BlockOf(position);
  const bool in = b < BlockCount() && TickIn(position) < LONG(m_blockIndex[b]->length);
  *inside = Bool(in);
  return in ? S_OK : S_FALSE;
}

// Takes the end of the block as well: in a block of 100 ticks, tick 100 passes here and fails in
// IsInsideBlock.
STDMETHODIMP TrevoMemData::IsAtOrInsideBlock(ULONGLONG position, SHORT *inside) {
  if (!inside) return E_POINTER;
  const DWORD b = BlockOf(position);
  const bool in = b < BlockCount() && TickIn(position) <= LONG(m_blockIndex[b]->length);
  *inside = Bool(in);
  return in ? S_OK : S_FALSE;
}

namespace {

// Positions cannot be compared as plain integers: the tick fills the high half, so tick 5 of block
// 0 would sort after tick 1 of block 7. The block decides first and the tick only within one
// block.
bool Before(ULONGLONG a, ULONGLONG b) {
  return BlockOf(a) != BlockOf(b) ? BlockOf(a) < BlockOf(b) : TickIn(a) < TickIn(b);
}

}  // namespace

// S_OK means the question could be answered; the answer is in *inside. A reversed range is E_FAIL.
HRESULT TrevoMemData::BlockIsRangeInData(ULONGLONG start, ULONGLONG end, SHORT *inside) {
  if (!inside) return E_POINTER;
  *inside = 0;
  if (Before(end, start)) return E_FAIL;
  const DWORD a = BlockOf(start), b = BlockOf(end);
  bool in = a < BlockCount() && b < BlockCount() && TickIn(end) <= LONG(m_blockIndex[b]->length);
  // The end may lie on its block's end, but a start there would leave nothing of that block in the
  // range. An empty range is exempt, so it may sit on the end of the data.
  if (in && start != end) in = TickIn(start) < LONG(m_blockIndex[a]->length);
  *inside = Bool(in);
  return S_OK;
}

// Makes a range begin and end in blocks it really covers. With blocks of 100 ticks and block 2
// starting a record, the range from (0, 100) to (2, 0) becomes (1, 0) to (1, 100). Equal positions
// are left as they are.
STDMETHODIMP TrevoMemData::NormalizeBlockRange(ULONGLONG *start, ULONGLONG *end) {
  if (!start || !end) return E_POINTER;
  if (*start == *end) return S_OK;
  if (Before(*end, *start)) std::swap(*start, *end);
  DWORD a = BlockOf(*start);
  if (a >= BlockCount()) return E_FAIL;
  // a has to move along with the start, since the test below uses it to keep the end from being
  // pulled back before the start. From (1, 100) to (2, 0) the start becomes (2, 0) and the end
  // stays.
  if (TickIn(*start) >= LONG(m_blockIndex[a]->length)) *start = BlockPos(++a, 0);
  const DWORD b = BlockOf(*end);
  if (b > BlockCount()) return E_FAIL;
  // An end on the first tick of a record takes nothing from that record, so it moves back to the
  // end of the block before. The place just after the last block is treated the same way.
  const bool atRecordStart =
      b == BlockCount() || (TickIn(*end) == 0 && (m_blockIndex[b]->flags & kBlockStartsRecord));
  if (atRecordStart && b > 0 && a < b) *end = BlockPos(b - 1, LONG(m_blockIndex[b - 1]->length));
  return S_OK;
}

// Each position is treated alone and a null one is skipped. The end of the last block becomes the
// block just after the data, so the result is not always a valid block index.
STDMETHODIMP TrevoMemData::NormalizeBlockPositions(ULONGLONG *a, ULONGLONG *b) {
  for (ULONGLONG *p : {a, b}) {
    if (!p) continue;
    const DWORD block = BlockOf(*p);
    if (block < BlockCount() && TickIn(*p) >= LONG(m_blockIndex[block]->length))
      *p = BlockPos(block + 1, 0);
  }
  return S_OK;
}

// Channels are kept by record, so here, as in the other block calls that pass RecordOfBlock, the
// block merely names the record it belongs to.
STDMETHODIMP TrevoMemData::HasChannelInBlock(DWORD kind, DWORD block, DWORD channel, SHORT *has) {
  return HasChannelData(kind, RecordOfBlock(block), channel, has);
}

HRESULT TrevoMemData::BlockUnitsText(DWORD kind, DWORD block, DWORD channel, ZEL::String *text) {
  return RecordUnitsText(kind, RecordOfBlock(block), channel, text);
}

STDMETHODIMP TrevoMemData::AreInSameRecord(DWORD a, DWORD b, SHORT *same) {
  return AreInSameRecord3(a, b, b, same);
}

// A block index out of range answers no with S_FALSE rather than an error, so neighbour tests need
// no range check above.
STDMETHODIMP TrevoMemData::AreInSameRecord3(DWORD a, DWORD b, DWORD c, SHORT *same) {
  if (!same) return E_POINTER;
  const DWORD n = BlockCount();
  const bool yes = a < n && b < n && c < n &&
                   m_blockIndex[a]->recordIndex == m_blockIndex[b]->recordIndex &&
                   m_blockIndex[b]->recordIndex == m_blockIndex[c]->recordIndex;
  *same = Bool(yes);
  return yes ? S_OK : S_FALSE;
}

STDMETHODIMP TrevoMemData::GetTickInterval(DWORD block, double *seconds) {
  return GetTickInterval(0, RecordOfBlock(block), seconds);
}

// Stays on real samples of one record: after the last tick of a block it goes to tick 0 of the
// next one if the record continues there. At the record's last sample it fails and leaves the
// position as it was.
STDMETHODIMP TrevoMemData::NextTick(ULONGLONG *position) {
  if (!position) return E_POINTER;
  const DWORD b = BlockOf(*position);
  if (b >= BlockCount()) return E_FAIL;
  const LONG t = TickIn(*position) + 1;
  if (t < LONG(m_blockIndex[b]->length)) {
    *position = BlockPos(b, t);
    return S_OK;
  }
  SHORT continued = 0;
  if (IsBlockContinued(b, &continued) != S_OK) return E_FAIL;
  *position = BlockPos(b + 1, 0);
  return S_OK;
}

STDMETHODIMP TrevoMemData::PreviousTick(ULONGLONG *position) {
  if (!position) return E_POINTER;
  const DWORD b = BlockOf(*position);
  if (b >= BlockCount()) return E_FAIL;
  if (TickIn(*position) > 0) {
    *position = BlockPos(b, TickIn(*position) - 1);
    return S_OK;
  }
  SHORT same = 0;
  // b == 0 must be tested first, because b - 1 would wrap on the unsigned index.
  if (b == 0 || AreInSameRecord(b - 1, b, &same) != S_OK) return E_FAIL;
  *position = BlockPos(b - 1, LONG(m_blockIndex[b - 1]->length) - 1);
  return S_OK;
}

// Moves by ticks through the blocks of one record and stops at its ends. With blocks of 100 ticks,
// 50 back from (1, 20) gives -30 in block 1, which is tick 70 of block 0. A stop is reported
// through *stopped; the result is S_OK all the same.
STDMETHODIMP TrevoMemData::MoveTicks(LONG ticks, ULONGLONG *position, LONG *remaining,
                                     SHORT *stopped) {
  if (!position || !remaining || !stopped) return E_POINTER;
  *remaining = ticks;
  *stopped = 0;
  DWORD b = BlockOf(*position);
  if (b >= BlockCount()) return E_FAIL;
  if (ticks == 0) return S_OK;
  // Summed in 64 bits, so a large step cannot overflow the 32-bit tick.
  LONGLONG target = LONGLONG(TickIn(*position)) + ticks;
  SHORT same = 0;
  if (ticks > 0) {
    while (target >= LONGLONG(m_blockIndex[b]->length)) {
      // A move landing exactly on the record's end counts as stopped, because that tick holds no
      // sample.
      if (IsBlockContinued(b, &same) != S_OK) {
        *position = BlockPos(b, LONG(m_blockIndex[b]->length));
        *stopped = -1;
        return S_OK;
      }
      target -= m_blockIndex[b]->length;
      *remaining -= LONG(m_blockIndex[b]->length);
      ++b;
    }
  } else {
    while (target <= 0) {
      if (b == 0 || AreInSameRecord(b - 1, b, &same) != S_OK) {
        if (target < 0) {
          *position = BlockPos(b, 0);
          *stopped = -1;
          return S_OK;
        }
        break;
      }
      // Landing exactly on tick 0 is a finished move and stays in this block, even where an
      // earlier block of the record exists.
      if (target == 0) break;
      --b;
      target += m_blockIndex[b]->length;
      *remaining += LONG(m_blockIndex[b]->length);
    }
  }
  *position = BlockPos(b, LONG(target));
  *remaining = 0;
  return S_OK;
}

// Works on a data position, with the record in the high half and the tick in the low one. Returns
// 1 when the move reached an end of the record and 0 when it landed inside. *moved is the distance
// really covered, which MoveByTime subtracts from the time still to go.
HRESULT TrevoMemData::MoveInRecordByTime(double seconds, ULONGLONG *position, double *moved) const {
  *moved = 0;
  const DWORD record = DWORD(*position >> 32);
  if (record >= RecordCount()) return E_INVALIDARG;
  const Record *r = m_records[record];
  const double interval = Seconds(r->tickInterval);
  // Must come before the conversion to ticks: it keeps out a zero interval and steps too large for
  // a signed 32-bit tick.
  if (interval < 1e-7 || std::fabs(seconds) / interval > 2147483647.0) return E_INVALIDARG;
  // The magnitude is rounded and the sign put back afterwards, so equal times forward and back
  // give equal numbers of ticks.
  const LONGLONG ticks =
      LONGLONG(std::llround(std::fabs(seconds) / interval)) * (seconds < 0 ? -1 : 1);
  const LONG old = LONG(DWORD(*position));
  LONGLONG target = LONGLONG(old) + ticks;
  HRESULT clamped = 0;
  // Arriving exactly at an end counts as reaching it, but a time that rounds to no ticks does not,
  // even at an end.
  if (target <= 0 && ticks < 0) clamped = 1;
  if (target >= r->length && ticks > 0) clamped = 1;
  target = std::clamp<LONGLONG>(target, 0, r->length);
  *position = DataPosition(record, DWORD(target));
  *moved = double(target - old) * interval;
  return clamped;
}

// With bit 0 of flags the move stays in its record; otherwise it runs on through the neighbouring
// records. The work is done in data positions and converted back at the end, so block borders
// within a record play no part.
STDMETHODIMP TrevoMemData::MoveByTime(DWORD flags, double seconds, ULONGLONG *position,
                                      SHORT *stopped, SHORT *atDataEdge) {
  if (!position || !stopped || !atDataEdge) return E_POINTER;
  *stopped = *atDataEdge = 0;
  ULONGLONG data = 0;
  HRESULT hr = BlockPositionToDataPosition(*position, &data);
  if (FAILED(hr)) return hr;
  double moved = 0;
  if (flags & 1) {
    hr = MoveInRecordByTime(seconds, &data, &moved);
    if (FAILED(hr)) return hr;
    // A move of no distance keeps the block position exactly as the caller gave it.
    if (moved != 0) PositionToBlockPosition(data, position);
    if (hr == 1) {
      *stopped = -1;
      const DWORD record = DWORD(data >> 32);
      if (record == 0 || record == RecordCount()) *atDataEdge = -1;
    }
    return S_OK;
  }
  // What is left is carried in seconds, not ticks, since each record has its own tick interval.
  // With records of 1000 and 500 ticks of 1 ms, 0.2 s from tick 900 of the first uses 0.1 s up to
  // its end and 0.1 s in the second, ending at tick 100.
  double toGo = seconds;
  for (;;) {
    hr = MoveInRecordByTime(toGo, &data, &moved);
    if (FAILED(hr)) return hr;
    if (hr == 0) break;
    const DWORD record = DWORD(data >> 32);
    const bool forward = toGo > 0;
    if (std::fabs(moved) > std::fabs(toGo) ||
        (forward ? record + 1 >= RecordCount() : record == 0)) {
      *stopped = *atDataEdge = -1;
      break;
    }
    toGo -= moved;
    // A move used up exactly at an inner record border stays at the end of this record and does
    // not count as stopped.
    if (toGo == 0) break;
    // Going back enters the earlier record at its length, not at its last sample, so that no tick
    // is lost at the join.
    data = forward ? DataPosition(record + 1, 0)
                   : DataPosition(record - 1, DWORD(m_records[record - 1]->length));
  }
  return PositionToBlockPosition(data, position);
}

// A block past the end gives the record count with S_FALSE, an index just after the last record.
STDMETHODIMP TrevoMemData::GetBlockRecord(DWORD block, DWORD *record) {
  if (!record) return E_POINTER;
  if (block < BlockCount()) {
    *record = DWORD(m_blockIndex[block]->recordIndex);
    return S_OK;
  }
  *record = RecordCount();
  return S_FALSE;
}

STDMETHODIMP TrevoMemData::GetBlockTimeZeroTick(DWORD block, LONG *tick) {
  if (!tick) return E_POINTER;
  if (block >= BlockCount()) return S_FALSE;
  *tick = m_blockIndex[block]->timeZeroTick;
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetBlockStartTime(DWORD block, double time[2]) {
  if (!time) return E_POINTER;
  if (block >= BlockCount()) return S_FALSE;
  time[0] = m_blockIndex[block]->startTime[0];
  time[1] = m_blockIndex[block]->startTime[1];
  return S_OK;
}

// Either output may be null; RecordEndToSample asks for the end alone.
STDMETHODIMP TrevoMemData::GetBlockRecordRange(DWORD block, DWORD *firstBlock,
                                               ULONGLONG *endPosition) {
  if (block >= BlockCount()) {
    if (firstBlock) *firstBlock = 0;
    if (endPosition) *endPosition = 0;
    return E_FAIL;
  }
  const Record *r = m_records[m_blockIndex[block]->recordIndex];
  const DWORD first = DWORD(r->firstBlock);
  // The block asked about belongs to this record, so the record has at least one block and the
  // subtraction cannot wrap.
  const DWORD last = first + r->BlockCount() - 1;
  if (firstBlock) *firstBlock = first;
  if (endPosition) *endPosition = BlockPos(last, LONG(m_blockIndex[last]->length));
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetBlockIndexInRecord(DWORD block, DWORD *index) {
  if (!index) return E_POINTER;
  if (block >= BlockCount()) return E_FAIL;
  *index = DWORD(m_blockIndex[block]->blockInRecord);
  return S_OK;
}

STDMETHODIMP TrevoMemData::IsBlockContinued(DWORD block, SHORT *continued) {
  if (!continued) return E_POINTER;
  SHORT same = 0;
  const bool yes = block + 1 < BlockCount() && AreInSameRecord(block, block + 1, &same) == S_OK;
  *continued = Bool(yes);
  return yes ? S_OK : S_FALSE;
}

STDMETHODIMP TrevoMemData::GetFirstBlockOfRecordOf(DWORD block, DWORD *first) {
  if (!first) return E_POINTER;
  if (block >= BlockCount()) {
    *first = kNoBlock;
    return S_FALSE;
  }
  *first = DWORD(m_records[m_blockIndex[block]->recordIndex]->firstBlock);
  return S_OK;
}

STDMETHODIMP TrevoMemData::HasChannelInSomeRecord(DWORD kind, DWORD blockA, DWORD blockB,
                                                  DWORD channel, SHORT *has) {
  if (!has) return E_POINTER;
  *has = 0;
  const DWORD n = RecordCount();
  if (n == 0) return S_FALSE;
  // The first record is held to the last one in the list, so a blockA past the data still searches
  // that record. The upper bound is passed on as it is.
  return HasChannelDataInRecords(kind, std::min(RecordOfBlock(blockA), n - 1),
                                 RecordOfBlock(blockB), channel, has);
}

STDMETHODIMP TrevoMemData::HasChannelInAllRecords(DWORD kind, DWORD blockA, DWORD blockB,
                                                  DWORD channel, SHORT *has) {
  if (!has) return E_POINTER;
  *has = 0;
  const DWORD n = RecordCount();
  if (n == 0) return E_FAIL;
  const DWORD first = RecordOfBlock(blockA);
  const DWORD last = std::min(RecordOfBlock(blockB), n - 1);
  if (first > last) return E_FAIL;
  // Stops at the first record without the data, and *has then keeps that record's answer.
  for (DWORD r = first; r <= last; ++r)
    if (HasChannelData(kind, r, channel, has) != S_OK) return S_FALSE;
  return S_OK;
}

// The block may be any one of the record, as it only selects it; the tick counts from the record's
// start. FindBlockInRecord rewrites tick from a record tick into a block tick, so it must run
// before the position is put together.
STDMETHODIMP TrevoMemData::RecordTickToBlockPosition(DWORD block, LONG tick, ULONGLONG *position) {
  if (!position) return E_POINTER;
  if (block == BlockCount() && tick == 0) {
    *position = BlockPos(block, 0);
    return S_FALSE;
  }
  if (block > BlockCount()) return E_FAIL;
  const LONG found = FindBlockInRecord(RecordOfBlock(block), &tick);
  if (found < 0) return E_FAIL;
  *position = BlockPos(DWORD(found), tick);
  return S_OK;
}

// A kind with its top bit set asks for ticks, and the record tick is returned without any
// conversion. Otherwise the sample number is cut off toward zero, so a tick between two samples
// gives the earlier one.
STDMETHODIMP TrevoMemData::BlockPositionToSample(DWORD kind, ULONGLONG position, DWORD channel,
                                                 LONG *sample) {
  if (!sample) return E_POINTER;
  const DWORD b = BlockOf(position);
  if (b > BlockCount()) return E_FAIL;
  if (b == BlockCount()) {
    *sample = TickIn(position);
    return S_FALSE;
  }
  const LONG tick = LONG(m_blockIndex[b]->startTickInRecord) + TickIn(position);
  if (LONG(kind) < 0) {
    *sample = tick;
    return S_OK;
  }
  double value = 0;
  const HRESULT hr = RecordTickToSample(kind, RecordOfBlock(b), channel, double(tick), &value);
  *sample = LONG(value);
  return hr;
}

STDMETHODIMP TrevoMemData::RecordEndToSample(DWORD kind, DWORD block, DWORD channel, LONG *sample) {
  if (!sample) return E_POINTER;
  ULONGLONG end = 0;
  if (FAILED(GetBlockRecordRange(block, nullptr, &end))) return E_FAIL;
  return BlockPositionToSample(kind, end, channel, sample);
}

HRESULT TrevoMemData::BlockTickToSample(DWORD kind, DWORD block, DWORD channel, double tick,
                                        double *sample) {
  return RecordTickToSample(kind, RecordOfBlock(block), channel, tick, sample);
}

HRESULT TrevoMemData::BlockSampleToTick(DWORD kind, DWORD block, DWORD channel, double sample,
                                        double *tick) {
  return RecordSampleToTick(kind, RecordOfBlock(block), channel, sample, tick);
}

HRESULT TrevoMemData::BlockScaling(DWORD kind, DWORD block, DWORD channel, double scaling[2]) {
  return RecordScaling(kind, RecordOfBlock(block), channel, scaling);
}

HRESULT TrevoMemData::BlockSampleInterval(DWORD kind, DWORD block, DWORD channel, double *seconds) {
  return RecordSampleInterval(kind, RecordOfBlock(block), channel, seconds);
}

STDMETHODIMP TrevoMemData::BlockPositionToTime(ULONGLONG position, double time[2]) {
  if (!time) return E_POINTER;
  return BlockTimeOf(position, time) ? S_OK : E_FAIL;
}

// Both times are found before either output is written, so a failure changes nothing.
STDMETHODIMP TrevoMemData::BlockPositionsToTimes(ULONGLONG a, ULONGLONG b, double *timeA,
                                                 double *timeB) {
  if (!timeA || !timeB) return E_POINTER;
  double ta[2], tb[2];
  if (!BlockTimeOf(a, ta) || !BlockTimeOf(b, tb)) return E_FAIL;
  *timeA = ta[0];
  *timeB = tb[0];
  return S_OK;
}

// OLE dates count days from 1899-12-30: 0 s gives 2209161600 / 86400 = 25569. A local date adds
// the time-zone offset, unless the record has none.
STDMETHODIMP TrevoMemData::GetOleDate(ULONGLONG position, BOOL local, double *date) {
  if (!date) return E_POINTER;
  double time[2];
  if (!BlockTimeOf(position, time)) return E_FAIL;
  double seconds = time[0];
  if (local && std::isfinite(time[1])) seconds += time[1];
  *date = (seconds + kOleEpochSeconds) / 86400.0;
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetDate(ULONGLONG position, BOOL local, LONG *month, LONG *day,
                                   LONG *year) {
  if (!month || !day || !year) return E_POINTER;
  double time[2];
  if (!BlockTimeOf(position, time)) return E_FAIL;
  double seconds = time[0];
  if (local && std::isfinite(time[1])) seconds += time[1];
  // The Julian day is added before the fraction is cut off. The sum is positive even for times
  // before 1970, so cutting rounds down to the right day: -1 s gives 2440587.99998, which is 31
  // December 1969.
  const double days = seconds / 86400.0 + double(kJulianDay1970);
  // Checked before the cast, because converting a value that is not finite or far too large to an
  // integer is undefined.
  if (!std::isfinite(days) || days < 0 || days > 1e9) return E_FAIL;
  // The Gregorian date of a Julian day number: 400-year and 4-year cycles of March-based years.
  const LONGLONG a = LONGLONG(days) + 32044;
  const LONGLONG b = (4 * a + 3) / 146097;
  const LONGLONG c = a - 146097 * b / 4;
  const LONGLONG d = (4 * c + 3) / 1461;
  const LONGLONG e = c - 1461 * d / 4;
  const LONGLONG m = (5 * e + 2) / 153;
  *day = LONG(e - (153 * m + 2) / 5 + 1);
  *month = LONG(m + 3 - 12 * (m / 10));
  *year = LONG(100 * b + d - 4800 + m / 10);
  return S_OK;
}

// The object implements this interface itself; the caller gets a further reference to it.
STDMETHODIMP TrevoMemData::GetCalcData(ITrevoSetCalcData **out) {
  if (!out) return E_POINTER;
  *out = this;
  AddRef();
  return S_OK;
}

namespace {

// Times are compared with their offset added, so records from different time zones line up. A
// missing offset counts as 0.
double TimeSum(const double time[2]) { return time[0] + (std::isfinite(time[1]) ? time[1] : 0.0); }

}  // namespace

// Walks from the record of startBlock, or from the last one if that is past the data, back to
// record 0 and takes the first record that holds the time. Where records overlap in time, the
// later one therefore wins. *position is written on success only.
bool TrevoMemData::FindTime(const double time[2], ULONGLONG *position, DWORD startBlock,
                            bool exclusive) const {
  const DWORD n = BlockCount();
  if (n == 0) return false;
  const double t = TimeSum(time);
  const bool fromEnd = startBlock >= n;
  DWORD record = fromEnd ? m_blockIndex.back()->recordIndex : m_blockIndex[startBlock]->recordIndex;
  for (;;) {
    const Record *r = m_records[record];
    const AllChan *first = m_blockIndex[r->firstBlock];
    const double interval = Seconds(first->rate);
    // The time of the record's tick 0, before which the record has nothing to match. The
    // microsecond of slack here and at the end absorbs rounding in the sums of doubles.
    const double atZero = TimeSum(first->startTime) - first->timeZeroTick * interval;
    if (t >= atZero - 1e-6 && interval > 0) {
      LONG end = r->length;
      // Leaves out the end tick: a record of 1000 ticks of 1 ms from 50 s matches 51.0 s only when
      // exclusive is false.
      if (exclusive) --end;
      if (t <= end * interval + atZero + 1e-6) {
        const LONG tick = LONG(std::llround((t - atZero) / interval));
        ULONGLONG found = 0;
        if (SUCCEEDED(const_cast<TrevoMemData *>(this)->RecordTickToBlockPosition(
                DWORD(r->firstBlock), tick, &found))) {
          *position = found;
          return true;
        }
      }
    }
    if (record == 0) break;
    --record;
  }
  // The walk only went backwards, so records after startBlock are tried by starting again from the
  // end. That call begins with no start block and does not retry again.
  if (!exclusive && !fromEnd) return FindTime(time, position, kNoBlock, false);
  return false;
}

STDMETHODIMP TrevoMemData::TimeToBlockPosition(const double time[2], ULONGLONG *position,
                                               BOOL exclusive) {
  return TimeToBlockPositionFrom(time, position, kNoBlock, exclusive);
}

STDMETHODIMP TrevoMemData::TimeToBlockPositionFrom(const double time[2], ULONGLONG *position,
                                                   DWORD block, BOOL exclusive) {
  if (!time || !position) return E_POINTER;
  return FindTime(time, position, block, exclusive != FALSE) ? S_OK : E_FAIL;
}

// Accepts the two times in either order. The late one is found first, and the early one is then
// searched backwards from its block, so that both fall in the same stretch of data where records
// overlap.
STDMETHODIMP TrevoMemData::TimeRangeToBlockRange(const double a[2], const double b[2],
                                                 ULONGLONG *start, ULONGLONG *end, DWORD flags) {
  if (!a || !b || !start || !end) return E_POINTER;
  const double *early = TimeSum(a) <= TimeSum(b) ? a : b;
  const double *late = early == a ? b : a;
  *start = *end = BlockPos(kNoBlock, 0);
  ULONGLONG e = 0, s = 0;
  if (!FindTime(late, &e, kNoBlock, false)) return E_FAIL;
  // When the range ends on the first tick of a block, or bit 31 asks for it, the start may not
  // land on the end tick of a record, where no sample follows.
  const bool exclusive = (flags & 0x80000000) || TickIn(e) == 0;
  if (!FindTime(early, &s, BlockOf(e), exclusive)) return E_FAIL;
  if (Before(e, s)) return E_FAIL;
  *start = s;
  *end = e;
  return S_OK;
}

// Both times are searched from the end of the data, independently of each other, and the results
// are data positions, not block positions.
STDMETHODIMP TrevoMemData::TimesToPositions(DWORD, const double start[2], const double end[2],
                                            ULONGLONG *startPosition, ULONGLONG *endPosition) {
  if (!start || !end || !startPosition || !endPosition) return E_POINTER;
  const double *early = TimeSum(start) <= TimeSum(end) ? start : end;
  const double *late = early == start ? end : start;
  ULONGLONG s = 0, e = 0;
  if (!FindTime(early, &s, kNoBlock, false) || !FindTime(late, &e, kNoBlock, false) || Before(e, s))
    return E_FAIL;
  if (FAILED(BlockPositionToDataPosition(s, startPosition)) ||
      FAILED(BlockPositionToDataPosition(e, endPosition)))
    return E_FAIL;
  return S_OK;
}

STDMETHODIMP TrevoMemData::PositionsToTimes(DWORD, ULONGLONG start, ULONGLONG end,
                                            double *startTime, double *endTime) {
  if (!startTime || !endTime) return E_POINTER;
  *startTime = *endTime = 0.0;
  ULONGLONG a = 0, b = 0;
  PositionToBlockPosition(start, &a);
  PositionToBlockPosition(end, &b);
  return BlockPositionsToTimes(a, b, startTime, endTime);
}

STDMETHODIMP TrevoMemData::GetValueAt(DWORD kind, ULONGLONG position, DWORD channel, DWORD,
                                      double *value) {
  if (!value) return E_POINTER;
  ULONGLONG data = 0;
  BlockPositionToDataPosition(position, &data);
  // The nullptr selects the overload that takes data positions, since it does not convert to the
  // DWORD of this one; the fourth argument here has no effect.
  return GetValueAt(kind, data, channel, nullptr, value);
}

STDMETHODIMP TrevoMemData::GetValueAtFloat(DWORD kind, ULONGLONG position, DWORD channel, DWORD,
                                           float *value) {
  if (!value) return E_POINTER;
  ULONGLONG data = 0;
  BlockPositionToDataPosition(position, &data);
  return GetValueAtFloat(kind, data, channel, nullptr, value);
}

STDMETHODIMP TrevoMemData::GetUnitsConversion(DWORD kind, DWORD block, DWORD channel,
                                              IUnitsConversion **conversion) {
  if (!conversion) return E_POINTER;
  *conversion = nullptr;
  RecordChannelBase *c = GetRecordChannel(kind, RecordOfBlock(block), channel);
  if (!c) return S_FALSE;
  UnitConvHandle units;
  const HRESULT hr = c->GetUnitsConversion(0, &units);
  // A success without a conversion is turned into S_FALSE, so S_OK always comes with a pointer the
  // caller must release.
  if (units.IsEmpty()) return FAILED(hr) ? hr : S_FALSE;
  *conversion = units.Get();
  (*conversion)->AddRef();
  return hr;
}

STDMETHODIMP TrevoMemData::GetSampleRateAndOffset(DWORD kind, DWORD block, DWORD channel,
                                                  LONGLONG *numerator, LONGLONG *denominator,
                                                  double *offset) {
  if (!numerator || !denominator || !offset) return E_POINTER;
  LONGLONG rate[2] = {1, 1};
  const HRESULT hr = GetSampleRateAndOffset(kind, RecordOfBlock(block), channel, rate, offset);
  *numerator = rate[0];
  *denominator = rate[1];
  return hr;
}

STDMETHODIMP TrevoMemData::GetDataRange(DWORD kind, ULONGLONG start, ULONGLONG end, DWORD channel,
                                        DWORD option, IZELString *title, IZELString *message,
                                        float range[2]) {
  if (!range) return E_POINTER;
  ULONGLONG from = 0, to = 0;
  BlockPositionToDataPosition(start, &from);
  BlockPositionToDataPosition(end, &to);
  // An empty range to begin with: the low slot starts at the largest double and the high slot at
  // the lowest, so any real value replaces both.
  double pair[2] = {1.7976931348623157e308, -1.7976931348623157e308};
  const HRESULT hr = GetDataRange(kind, channel, from, to, option, title, message, pair);
  // The order turns round here: range[0] takes the high slot of the pair and range[1] the low one.
  range[0] = float(pair[1]);
  range[1] = float(pair[0]);
  return hr;
}

STDMETHODIMP TrevoMemData::MakeFloatEnum(DWORD kind, ULONGLONG start, ULONGLONG end, DWORD channel,
                                         DWORD, IEnumFloatEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ULONGLONG dataEnd = 0;
  GetEndBlockPosition(&dataEnd);
  // A reversed range, empty data or a start past the end gives S_FALSE and no enumerator. A start
  // exactly at the end of the data still passes.
  if (Before(end, start) || m_blockIndex.empty() || Before(dataEnd, start)) return S_FALSE;
  ULONGLONG from = 0, to = 0;
  if (FAILED(BlockPositionToDataPosition(start, &from)) ||
      FAILED(BlockPositionToDataPosition(end, &to)))
    return S_FALSE;
  // A range into a later record ends at the end of the start's record.
  const LONG endTick = (to >> 32) > (from >> 32) ? kEndTick32 : LONG(DWORD(to));
  return MakeFloatEnum(kind, channel, from, endTick, nullptr, out);
}

STDMETHODIMP TrevoMemData::MakeFloatEnumFromBlock(DWORD kind, DWORD firstBlock, DWORD blockLimit,
                                                  DWORD channel, DWORD, IEnumFloatEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ULONGLONG from = 0;
  if (firstBlock < std::min(BlockCount(), blockLimit)) {
    BlockPositionToDataPosition(BlockPos(firstBlock, 0), &from);
  } else {
    // The live position: the ticks so far of the record being sampled.
    const bool listedOpen = m_openRecord && RecordCount() > 0 && m_records.back() == m_openRecord;
    // An open record already in the list is its last entry; one not yet listed takes the index
    // just after the list.
    from = DataPosition(listedOpen ? RecordCount() - 1 : RecordCount(), DWORD(m_ticksInRecord));
  }
  return MakeFloatEnum(kind, channel, from, kEndTick32, nullptr, out);
}

}  // namespace ZELData

namespace ZELData {

namespace {

constexpr DWORD kAbsoluteTime = 0x800000;  // format flag: the absolute time and date
constexpr DWORD kDateOnly = 0x400000;
constexpr DWORD kNoText = 0x1000000;
constexpr DWORD kWithOffset = 0x40000000;  // mode bit: local time
constexpr DWORD kTagBits = 0xC0000000;     // formatter flags that write "t=" first
// A block argument that names no index; QueryChangedUnitsMask reads it as the last block while
// sampling runs.
constexpr DWORD kSamplingBlock = 0xFFFFFFFD;

// A formatter of two-digit hours, the format flags and microseconds.
ZEL::TimeHMS Formatter(DWORD formatFlags) {
  ZEL::TimeHMS f;
  f.flags = formatFlags;
  // Six decimals end at one microsecond, and halfUnit lies just above half of that, so the two
  // settings belong together.
  f.SetDecimalPlaces(6);
  f.halfUnit = 0.51e-6;
  return f;
}

}  // namespace

// The time in the record counts from its zero tick and is negative before it. The origin for times
// since the start of the data is block 0, or the live record itself while no block exists. Returns
// false for a position outside the blocks, with the formatter unchanged.
bool TrevoMemData::SetupTimeFormat(ULONGLONG position, ZEL::TimeHMS &formatter, LONG mode) const {
  RecordTimeBase record, first;
  double inRecord = 0;
  if (position == kLivePosition) {
    inRecord = double(m_ticksInRecord - m_blockState.timeZeroTick) * Seconds(m_blockState.rate);
    record = TimeBaseOf(m_blockState);
    first = BlockCount() ? TimeBaseOf(*m_blockIndex[0]) : record;
  } else {
    const DWORD b = BlockOf(position);
    if (b >= BlockCount()) return false;
    const AllChan *block = m_blockIndex[b];
    inRecord = double(block->startTickInRecord + TickIn(position) - block->timeZeroTick) *
               Seconds(block->rate);
    record = TimeBaseOf(*block);
    first = TimeBaseOf(*m_blockIndex[0]);
  }
  // Times within the record need no record times.
  if ((DWORD(mode) & ZEL::TimeHMS::kModeMask) == ZEL::TimeHMS::kModeRecord)
    record = first = RecordTimeBase();
  const ULONG word = ULONG(mode);
  SetRecordTimeFormat(formatter, &word, inRecord, record, first);
  return true;
}

// The result is b minus a and negative when b comes first. With a 0.5 s into a record from 100 s
// and b 0.2 s into one from 110 s, the sum is -0.3 + 10 = 9.7 s.
bool TrevoMemData::FormatTimeDifference(ULONGLONG a, ULONGLONG b, ZEL::TimeHMS &formatter,
                                        LONG mode) const {
  // The block of a position (the block state for the live one) and its time in the record.
  const auto place = [this](ULONGLONG position, const AllChanInfo *&block, double &inRecord) {
    if (position == kLivePosition) {
      block = &m_blockState;
      inRecord = double(m_ticksInRecord - m_blockState.timeZeroTick) * Seconds(m_blockState.rate);
      return true;
    }
    const DWORD index = BlockOf(position);
    if (index >= BlockCount()) return false;
    const AllChan *held = m_blockIndex[index];
    block = held;
    inRecord = double(held->startTickInRecord + TickIn(position) - held->timeZeroTick) *
               Seconds(held->rate);
    return true;
  };
  const AllChanInfo *blockA = nullptr, *blockB = nullptr;
  double inA = 0, inB = 0;
  if (!place(a, blockA, inA) || !place(b, blockB, inB)) return false;
  double difference = inB - inA;
  if ((DWORD(mode) & ZEL::TimeHMS::kModeMask) == ZEL::TimeHMS::kModeRecord) {
    // Times within a record have no common origin across records, so in this mode both positions
    // must lie in the same one.
    if (blockA->recordIndex != blockB->recordIndex) return false;
  } else {
    difference += blockB->startTime[0] - blockA->startTime[0];
  }
  // Set directly and not through SetRecordTimeFormat, which would add an origin and change the
  // formatter's flags; a difference needs neither.
  formatter.format = ULONG(mode);
  formatter.Split(difference);
  return true;
}

STDMETHODIMP TrevoMemData::GetTimeParts(ULONGLONG position, DWORD formatFlags, LONG mode,
                                        LONG *hours, LONG *minutes, double *seconds) {
  if (!hours || !minutes || !seconds) return E_POINTER;
  *hours = *minutes = 0;
  *seconds = 0;
  if (!(formatFlags & kAbsoluteTime)) {
    ZEL::TimeHMS f = Formatter(formatFlags);
    if (!SetupTimeFormat(position, f, mode)) return E_FAIL;
    // A negative mode, bit 31 set, asks for one total in seconds and leaves hours and minutes at
    // 0.
    if (mode < 0) {
      *seconds = f.TotalSeconds(formatFlags);
    } else {
      *hours = f.hours;
      *minutes = f.minutes;
      *seconds = f.seconds;
    }
    return S_OK;
  }
  // An absolute time is given as plain seconds only, so the mode has to ask for a total; hours and
  // minutes are refused.
  if (mode >= 0) return E_FAIL;
  double time[2];
  if (!BlockTimeOf(position, time)) return E_FAIL;
  *seconds = time[0];
  if ((DWORD(mode) & kWithOffset) && std::isfinite(time[1])) *seconds += time[1];
  return S_OK;
}

STDMETHODIMP TrevoMemData::FormatTime(ULONGLONG position, DWORD formatFlags, LONG mode,
                                      ZEL::String *text) {
  if (!text) return E_POINTER;
  if (formatFlags & kNoText) return E_FAIL;
  ZEL::TimeHMS f = Formatter(formatFlags | kWithOffset);
  std::basic_ostringstream<char16_t> out;
  // The standard library need not supply number facets for char16_t streams, so the locale must be
  // set before anything is written.
  ZEL::ImbueWide(out);
  if (formatFlags & kAbsoluteTime) {
    double time[2];
    // A record without a start time has no date or clock time to show.
    if (!BlockTimeOf(position, time) || !std::isfinite(time[0])) return E_FAIL;
    const TimeDate when{time[0], time[1]};
    ZEL::String date;
    ZEL::FormatDate(when, date, (DWORD(mode) & kWithOffset) != 0, false, 0);
    out << date.ToStdWString();
    if (!(formatFlags & kDateOnly)) {
      out << u' ';
      f.SetClockTime(f.format, when);
      f.Write(out, f.flags);
    }
  } else {
    if (!SetupTimeFormat(position, f, mode)) return E_FAIL;
    // Both tag bits are needed. Bit 30 was passed to Formatter above, so bit 31 is left for the
    // caller to supply.
    if (((f.flags | formatFlags) & kTagBits) == kTagBits) out << u"t=";
    f.Write(out, f.flags);
  }
  *text = ZEL::String::FromStdWString(out.str());
  return S_OK;
}

STDMETHODIMP TrevoMemData::MakeRangeFloatEnum(DWORD kind, ULONGLONG start, ULONGLONG end,
                                              DWORD channel, DWORD options, IEnumFloatEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  kind = ResolveKind(kind, channel);
  ULONGLONG dataEnd = 0;
  GetEndBlockPosition(&dataEnd);
  const bool pastEnd = BlockOf(end) > BlockOf(dataEnd) ||
                       (BlockOf(end) == BlockOf(dataEnd) && TickIn(end) > TickIn(dataEnd));
  // While sampling, a range that runs past the stored blocks gets an enumerator without a fixed
  // end. Empty data is tested separately because its end position is 0, which a range ending at 0
  // would not exceed.
  if (online.sampling && (m_blockIndex.empty() || pastEnd)) {
    // To the live end of the data.
    ULONGLONG from = 0;
    BlockPositionToDataPosition(start, &from);
    return MakeFloatEnum(kind, channel, from, kEndTick32, nullptr, out);
  }
  return MakeFloatEnum(kind, start, end, channel, options, out);
}

STDMETHODIMP TrevoMemData::QueryChangedUnitsMask(DWORD, DWORD block, ZEL::Bitset *mask) {
  if (!mask) return E_POINTER;
  const DWORD n = BlockCount();
  if (n == 0) return S_FALSE;
  if (block == kDefaultRecordBlock) {
    if (m_totalTicks == 0) return S_FALSE;
    // The units in force at the end of the data against those of the default record.
    UnitsArray units;
    ZEL::Bitset set, changed;
    // The order matters: the records go first to last, so that units holds the latest state when
    // the default record is compared with it.
    for (const auto &record : m_records) record->CollectUnitsChanges(units, set, changed, nullptr);
    m_defaultRecord.CollectUnitsChanges(units, set, changed, nullptr);
    *mask = changed;
    return S_OK;
  }
  // Without sampling running, the marker is not replaced and fails the range check below as
  // E_INVALIDARG.
  if (block == kSamplingBlock && online.sampling) block = n - 1;
  if (block >= n) return E_INVALIDARG;
  const AllChan *b = m_blockIndex[block];
  *mask = b->channels;
  // The mask is filled in either way. S_OK says that the block starts a record other than the
  // first, as the first block has nothing before it to differ from.
  return block != 0 && (b->flags & kBlockStartsRecord) ? S_OK : S_FALSE;
}

}  // namespace ZELData
