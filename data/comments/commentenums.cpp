/*
 * Walks the comments of a record forward or backward across its blocks and passes on those a
 * filter accepts; a simpler enumerator walks one block without a filter. Seek finds the first
 * accepted comment and leaves a block, an index and a cursor, from which Next carries on; after a
 * failed Seek, Next yields nothing. If the filter asks for event markers, the data's generators
 * may add comments to a block just before the walk enters it. Seek and Next work under the data
 * lock. The records lock is taken inside the data lock or alone, never around it.
 */
#include "data/comments/commentenums.h"

#include <algorithm>

#include "data/comments/comment.h"
#include "data/recording/allchan.h"
#include "data/recording/commentarray.h"
#include "data/recording/record.h"

namespace TrevoComment {

namespace {

using ZELData::TrevoMemData;

// Filter flags; the low byte holds the channel mode. 0xC0000000 passes event markers alone, while
// 0x40000000 by itself passes nothing, since event markers must be asked for.
constexpr DWORD kOnlyKind = 0x20000000;
constexpr DWORD kNoOrdinary = 0x40000000;
constexpr DWORD kWithEvents = 0x80000000;
// Stands for "no end", both as an end tick and as the length of an open record.
constexpr LONG kUnbounded = 0x7FFFFFFF;
constexpr ULONG kAhead = 8;

LONG RecordTick(ITrevoComment *c) {
  // A detached comment has no record tick and reads as -1, so the result code needs no look.
  INT32 tick = -1;
  c->GetRecordTick(&tick);
  return tick;
}

// Holds the data lock for a scope, so that early returns release it too. It keeps a bare pointer:
// the data must outlive the scope.
class DataLock {
 public:
  explicit DataLock(TrevoMemData *data) : m_data(data) { m_data->LockData(); }
  ~DataLock() { m_data->LeaveDataLock(); }
  DataLock(const DataLock &) = delete;
  DataLock &operator=(const DataLock &) = delete;

 private:
  TrevoMemData *m_data;
};

}  // namespace

bool CommentFilter::Passes(ITrevoComment *c) const {
  if (!c) return false;
  DWORD commentFlags = 0;
  c->GetFlags(&commentFlags);
  const bool ordinary = commentFlags & CommentFlags::kOrdinary;
  // An ordinary comment passes unless excluded; an event marker passes only when asked for.
  if (ordinary ? (flags & kNoOrdinary) != 0 : (flags & kWithEvents) == 0) return false;
  if (flags & kOnlyKind) {
    DWORD k = 0;
    c->GetKind(&k);
    if (LONG(k) != kind) return false;
  }
  // Mode 0 takes the exact channel, mode 1 also comments for all channels. With channel 3, a
  // comment on channel -1 fails in mode 0 and passes in mode 1.
  const DWORD mode = flags & 0xFF;
  if (mode > 1) return true;  // any channel: not asked
  INT32 ch = 0;
  c->QueryChannel(&ch);
  return ch == channel || (mode == 1 && ch == -1);
}

// ---- EnumImp

EnumImp::EnumImp(TrevoMemData *data, DWORD record, const CommentFilter &filter)
    : m_keep(static_cast<IRecordData *>(data)), m_data(data), m_record(record), m_filter(filter) {
  DataLock lock(m_data);
  m_data->LockRecords();
  // An open record can still grow, so its length is taken as unbounded rather than as it stands
  // now.
  if (m_data->IsOpenRecordIndex(record))
    m_length = kUnbounded;
  else if (const ZELData::Record *r = m_data->RecordAt(record))
    m_length = r->length;
  m_data->UnlockRecords();
  // Without event markers the list stays empty and Generate does nothing, so such a walk starts no
  // generator.
  if (m_filter.flags & kWithEvents)
    m_data->CollectCommentChannels(BYTE(m_filter.flags), m_filter.channel, &m_generated);
}

// A clone stands at the same place with the same cursor, but its base starts afresh instead of
// being copied. The fields are listed by hand: a new one must be added here or clones will get its
// default.
EnumImp::EnumImp(const EnumImp &other)
    : qv::HeapObject<IEnumTrevoCommentEx, IEnumZELComment>(),
      m_keep(other.m_keep),
      m_data(other.m_data),
      m_record(other.m_record),
      m_filter(other.m_filter),
      m_reverse(other.m_reverse),
      m_length(other.m_length),
      m_endTick(other.m_endTick),
      m_endBlock(other.m_endBlock),
      m_lowTick(other.m_lowTick),
      m_lowBlock(other.m_lowBlock),
      m_block(other.m_block),
      m_held(other.m_held),
      m_index(other.m_index),
      m_generated(other.m_generated) {
  m_cursor[0] = other.m_cursor[0];
  m_cursor[1] = other.m_cursor[1];
}

STDMETHODIMP EnumImp::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IEnumTrevoCommentEx, IEnumZELComment>(this, iid, object);
}

const CommentArray *EnumImp::HeldArray() const { return m_held ? m_held->Comments() : nullptr; }

// The number leads to the neighbouring blocks and the held object gives the comments, so both
// change together.
void EnumImp::Hold(DWORD block) {
  m_block = block;
  m_held = m_data->BlockAt(block);
}

// Must run before the block's comments are asked for, because generators may add to them. Callers
// hold the data lock, and the call below takes it again, so that lock has to allow re-entry by its
// thread.
void EnumImp::Generate(DWORD block) {
  if (!m_generated.empty())
    m_data->CollectCommentChannelsInRecord(BYTE(m_filter.flags), block, m_filter.channel,
                                           m_generated);
}

// Index -1 marks the walk as over. The cursor is left alone, so GetCursor still tells where to
// resume.
void EnumImp::Finish() {
  m_index = -1;
  m_held.Release();
}

// Counts a comment at tick in the cursor: one more at the cursor's tick, else firstCount.
void EnumImp::Count(LONG tick, LONG firstCount) {
  if (tick == m_cursor[0]) {
    ++m_cursor[1];
  } else {
    m_cursor[0] = tick;
    m_cursor[1] = firstCount;
  }
}

// Forward walks use endTick and ignore lowTick; reverse walks do the opposite. The walk is marked
// as over first, so a search that finds nothing leaves it that way.
STDMETHODIMP EnumImp::Seek(BOOL reverse, LONG startTick, LONG lowTick, LONG endTick) {
  DataLock lock(m_data);
  m_reverse = reverse != FALSE;
  Finish();
  m_cursor[0] = startTick;
  m_cursor[1] = 0;
  return m_reverse ? SeekReverse(startTick, lowTick) : SeekForward(startTick, endTick);
}

HRESULT EnumImp::SeekForward(LONG startTick, LONG endTick) {
  m_endTick = endTick;
  m_data->LockRecords();
  LONG inStart = startTick, inEnd = endTick;
  // The tick goes in relative to the record and comes back relative to the block found; a negative
  // result means no block.
  const LONG first = m_data->FindBlockInRecord(m_record, &inStart);
  const LONG last = m_data->FindBlockInRecord(m_record, &inEnd);
  m_data->UnlockRecords();
  if (first < 0) return S_FALSE;
  // In an open record without an end tick the block bound stays open, so blocks added during the
  // walk are still reached. Otherwise the bound is exclusive: an end on the first tick of block 7
  // gives 7, an end inside block 7 gives 8.
  if (endTick == kUnbounded && m_length == kUnbounded)
    m_endBlock = DWORD(kUnbounded);
  else
    m_endBlock = DWORD(last) + (inEnd != 0 ? 1 : 0);
  const DWORD bound = std::min(m_endBlock, m_data->BlockCount());
  for (DWORD b = DWORD(first); b < bound; ++b) {
    Generate(b);
    const CommentArray *a = m_data->BlockAt(b)->Comments();
    if (!a) continue;
    for (ULONG i = b == DWORD(first) ? a->LowerBound(inStart) : 0; i < a->GetCount(); ++i) {
      ITrevoComment *c = a->GetAt(i);
      const LONG tick = RecordTick(c);
      Count(tick, 0);
      // The end is exclusive except at the record's very end: with length and end both 1000, a
      // comment at 1000 is still delivered.
      if (tick >= m_endTick && tick != m_length) return S_FALSE;
      if (m_filter.Passes(c)) {
        Hold(b);
        m_index = LONG(i);
        // The cursor began at startTick, so Count has included the found comment; take it back,
        // leaving just those before it. With two comments at tick 100, the first rejected, a seek
        // to 100 counts to 2 and leaves 1.
        if (tick == startTick) --m_cursor[1];
        return S_OK;
      }
    }
  }
  return S_FALSE;
}

HRESULT EnumImp::SeekReverse(LONG startTick, LONG lowTick) {
  m_lowTick = lowTick;
  m_data->LockRecords();
  LONG inStart = startTick, inLow = lowTick;
  const LONG first = m_data->FindBlockInRecord(m_record, &inStart);
  const LONG low = m_data->FindBlockInRecord(m_record, &inLow);
  m_data->UnlockRecords();
  if (first < 0 || low < 0 || low > first) return S_FALSE;
  m_lowBlock = DWORD(low);
  for (LONG b = first; b >= low; --b) {
    Generate(DWORD(b));
    const CommentArray *a = m_data->BlockAt(DWORD(b))->Comments();
    if (!a) continue;
    // Only the block holding the start is entered part-way; earlier blocks are read from their
    // last comment.
    const LONG top = b == first ? a->FindLastNotAfter(inStart) : LONG(a->GetCount()) - 1;
    for (LONG i = top; i >= 0; --i) {
      ITrevoComment *c = a->GetAt(ULONG(i));
      const LONG tick = RecordTick(c);
      Count(tick, 0);
      // Unlike the forward end, the low tick is inclusive.
      if (tick < m_lowTick) return S_FALSE;
      if (m_filter.Passes(c)) {
        Hold(DWORD(b));
        // In reverse the index is one past the comment to read next, so 0 means the block is used
        // up and -1 stays free to mean the walk is over.
        m_index = i + 1;
        if (tick == startTick) --m_cursor[1];
        return S_OK;
      }
    }
  }
  return S_FALSE;
}

// Needs the data lock held. Each comment written carries a reference for the caller.
ULONG EnumImp::NextForward(ULONG count, LONG tickLimit, ITrevoComment **comments) {
  const LONG limit = std::min(tickLimit, m_endTick);
  const DWORD bound = std::min(m_endBlock, m_data->BlockCount());
  ULONG written = 0;
  while (written < count) {
    const CommentArray *a = HeldArray();
    // The block is used up: move to the next one that has a comment array. An empty array is fine,
    // as the next pass lands here again.
    if (!a || ULONG(m_index) >= a->GetCount()) {
      DWORD b = m_block + 1;
      for (; b < bound; ++b) {
        Generate(b);
        if (m_data->BlockAt(b)->Comments()) break;
      }
      if (b >= bound) {
        Finish();
        break;
      }
      Hold(b);
      m_index = 0;
      continue;
    }
    // Comment objects are separate allocations: ask for those a few places on now.
    if (ULONG(m_index) + kAhead < a->GetCount()) {
      const char *ahead = reinterpret_cast<const char *>(a->GetAt(ULONG(m_index) + kAhead));
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
    }
    ITrevoComment *c = a->GetAt(ULONG(m_index));
    const LONG tick = RecordTick(c);
    Count(tick, 1);
    // Stopping at a limit does not end the walk: the index stays on this comment, and a later call
    // with a higher limit delivers it.
    if (tick >= limit && tick != m_length) {
      --m_cursor[1];  // left for a later call
      break;
    }
    // Step on before filtering, so that rejected comments are passed over as well.
    ++m_index;
    if (m_filter.Passes(c)) {
      c->AddRef();
      comments[written++] = c;
    }
  }
  return written;
}

ULONG EnumImp::NextReverse(ULONG count, LONG tickLimit, ITrevoComment **comments) {
  const LONG limit = std::max(tickLimit, m_lowTick);
  ULONG written = 0;
  while (written < count) {
    const CommentArray *a = HeldArray();
    // The lock is dropped between calls, so the array may have shrunk since the index was set.
    if (a) m_index = std::min(m_index, LONG(a->GetCount()));
    if (!a || m_index <= 0) {
      // Signed, so that stepping down from block 0 gives -1 and ends the loop.
      LONG b = LONG(m_block) - 1;
      for (; b >= LONG(m_lowBlock); --b) {
        Generate(DWORD(b));
        if (m_data->BlockAt(DWORD(b))->Comments()) break;
      }
      if (b < LONG(m_lowBlock)) {
        Finish();
        break;
      }
      Hold(DWORD(b));
      m_index = LONG(HeldArray()->GetCount());
      continue;
    }
    ITrevoComment *c = a->GetAt(ULONG(m_index - 1));
    const LONG tick = RecordTick(c);
    Count(tick, 1);
    if (tick < limit) {
      --m_cursor[1];
      break;
    }
    --m_index;
    if (m_filter.Passes(c)) {
      c->AddRef();
      comments[written++] = c;
    }
  }
  return written;
}

// S_FALSE means fewer than count were written, whether a limit or the end stopped the walk. The
// fetched pointer may be null only when at most one comment is asked for.
STDMETHODIMP EnumImp::Next(ULONG count, LONG tickLimit, ITrevoComment **comments, ULONG *fetched) {
  if (fetched) *fetched = 0;
  if (!comments || (count > 1 && !fetched)) return E_POINTER;
  if (m_index < 0) return S_FALSE;
  ULONG written = 0;
  {
    DataLock lock(m_data);
    written = m_reverse ? NextReverse(count, tickLimit, comments)
                        : NextForward(count, tickLimit, comments);
  }
  if (fetched) *fetched = written;
  return written == count ? S_OK : S_FALSE;
}

STDMETHODIMP EnumImp::Next(ULONG count, LONG tickLimit, IZELComment **comments, ULONG *fetched) {
  if (!comments) return E_POINTER;
  ULONG got = 0;
  // The caller's array first takes the ITrevoComment pointers and is then converted in place,
  // which spares a second buffer.
  auto **items = reinterpret_cast<ITrevoComment **>(comments);
  const HRESULT hr = Next(count, tickLimit, items, &got);
  // Each element keeps one reference, now on its IZELComment face.
  for (ULONG i = 0; i < got; ++i) {
    ITrevoComment *c = items[i];
    IZELComment *face = nullptr;
    // IZELComment is a separate base with its own address, so a cast of the pointer would not do.
    // The new reference is taken before the old one is released, which keeps the comment alive.
    c->QueryInterface(IID_IZELComment, reinterpret_cast<void **>(&face));
    c->Release();
    comments[i] = face;
  }
  if (fetched) *fetched = got;
  return hr;
}

STDMETHODIMP EnumImp::Clone(IEnumTrevoCommentEx **copy) {
  if (!copy) return E_POINTER;
  DataLock lock(m_data);
  *copy = static_cast<IEnumTrevoCommentEx *>(new EnumImp(*this));
  return S_OK;
}

STDMETHODIMP EnumImp::Clone(IEnumZELComment **copy) {
  if (!copy) return E_POINTER;
  DataLock lock(m_data);
  *copy = static_cast<IEnumZELComment *>(new EnumImp(*this));
  return S_OK;
}

// Gives the tick and how many comments there were gone over, rejected ones included. After two of
// three at tick 480 it is {480, 2}, which CreateResumed takes packed as 0x00000002000001E0.
STDMETHODIMP EnumImp::GetCursor(LONG cursor[2]) {
  if (!cursor) return E_POINTER;
  cursor[0] = m_cursor[0];
  cursor[1] = m_cursor[1];
  return S_OK;
}

// Continues a walk from a saved cursor. Call it right after a Seek to cursorTick, when m_cursor[1]
// tells how many comments at that tick lie before the index.
void EnumImp::SkipCounted(LONG cursorTick, LONG counted) {
  DataLock lock(m_data);
  const CommentArray *a = HeldArray();
  if (counted <= 0 || m_index < 0 || !a) return;
  const LONG n = LONG(a->GetCount());
  // If the comment found is on a later tick, none at the cursor's tick was accepted and the place
  // is already right.
  if (m_index >= n || RecordTick(a->GetAt(ULONG(m_index))) != cursorTick) return;
  // Back to the first comment at the tick, then over the ones counted (passed or not).
  LONG i = m_index - m_cursor[1];
  LONG skipped = 0;
  while (skipped < counted && i < n && RecordTick(a->GetAt(ULONG(i))) == cursorTick) {
    ++i;
    ++skipped;
  }
  m_index = i;
  // Leave the cursor as Seek would: at the next comment's tick with none counted, or at the old
  // tick if the block ends here.
  if (i < n && RecordTick(a->GetAt(ULONG(i))) != cursorTick) {
    m_cursor[0] = RecordTick(a->GetAt(ULONG(i)));
    m_cursor[1] = 0;
  } else {
    m_cursor[0] = cursorTick;
    m_cursor[1] = skipped;
  }
}

// Here start holds the record in its high half and the tick in its low half. Seek's result can be
// dropped: if nothing was found, Next answers S_FALSE.
EnumImp *CreateForward(TrevoMemData *data, const CommentFilter &filter, ULONGLONG start,
                       LONG endTick) {
  auto *made = new EnumImp(data, DWORD(start >> 32), filter);
  made->Seek(FALSE, LONG(DWORD(start)), 0, endTick);
  return made;
}

EnumImp *CreateResumed(TrevoMemData *data, const CommentFilter &filter, DWORD record,
                       ULONGLONG cursor, LONG endTick) {
  auto *made = new EnumImp(data, record, filter);
  const LONG tick = LONG(DWORD(cursor));
  // Unlike a start position, the cursor's high half is a count, which is why the record comes
  // separately.
  const LONG counted = LONG(DWORD(cursor >> 32));
  if (made->Seek(FALSE, tick, 0, endTick) == S_OK) made->SkipCounted(tick, counted);
  return made;
}

EnumImp *CreateReverse(TrevoMemData *data, const CommentFilter &filter, ULONGLONG start,
                       LONG lowTick) {
  const DWORD record = DWORD(start >> 32);
  auto *made = new EnumImp(data, record, filter);
  LONG tick = LONG(DWORD(start));
  data->LockRecords();
  // A start beyond the record is pulled back to its length: 0x7FFFFFFF in a record of length 1000
  // becomes 1000.
  if (const ZELData::Record *r = data->RecordAt(record)) tick = std::min(tick, r->length);
  data->UnlockRecords();
  made->Seek(TRUE, tick, lowTick, 0);
  return made;
}

}  // namespace TrevoComment

namespace ZELData {

namespace {

// Channel kinds, kept in the high half of an identifier: calculated channel 5 becomes
// 0x0000000200000005.
constexpr ULONGLONG kGeneratedCalculated = 2, kGeneratedVirtual = 4;

// The set bits of set in ascending order as channel identifiers of kind; a set whose fill
// is set has no last bit, so only its stored words count.
void AppendChannels(const ZEL::Bitset &set, ULONGLONG kind, std::vector<ULONGLONG> *list) {
  const ULONG bits = set.WordCount() * 32;
  for (ULONG i = set.FindFirst(); i < bits; ++i)
    if (set.GetBit(i)) list->push_back(kind << 32 | i);
}

}  // namespace

// Pools the channels the generators need into two sets, so a channel wanted by several generators
// is listed once. Old content of the list is dropped.
void TrevoMemData::CollectCommentChannels(BYTE mode, LONG channel, std::vector<ULONGLONG> *list) {
  ZEL::Bitset calculated, virtuals;
  for (const auto &generator : m_generators)
    if (generator) generator->GetNeededChannels(LONG(mode), channel, &calculated, &virtuals);
  list->clear();
  AppendChannels(calculated, kGeneratedCalculated, list);
  AppendChannels(virtuals, kGeneratedVirtual, list);
}

// Despite its name this covers one block: its tick range within its record is offered to the
// generators for each listed channel. A block index past the end does nothing.
void TrevoMemData::CollectCommentChannelsInRecord(BYTE mode, DWORD block, LONG channel,
                                                  const std::vector<ULONGLONG> &list) {
  LockData();
  const AllChan *info = block < BlockCount() ? BlockAt(block) : nullptr;
  const DWORD record = info ? DWORD(info->recordIndex) : 0;
  // Nothing is generated for a record that is still open.
  if (info && !IsOpenRecordIndex(record)) {
    // A block that starts at tick 2000 with length 500 gives the range 2000 to 2500.
    const LONG start = LONG(info->startTickInRecord);
    const LONG end = LONG(info->startTickInRecord + LONGLONG(info->length));
    for (ULONGLONG id : list) {
      CComPtr<RecordChannelBase> source =
          GetRecordChannel(DWORD(id >> 32), record, DWORD(id & 0xFFFFFFFF));
      LONG first = -1, last = -1;
      // Only the answer S_FALSE leads on to the generators; first and last then bound the
      // recalculation below.
      if (!source || source->NeedsRecalculation(kTickPositions, start, end, &first, &last) != S_FALSE)
        continue;
      // The generators may add comments to the block: the list of them may change meanwhile.
      const std::vector<CComPtr<IDynamicCommentGenerator>> generators = m_generators;
      // The first generator to answer S_OK settles the channel and the rest are not asked, so
      // their order matters.
      for (const auto &generator : generators)
        if (generator &&
            generator->MakeComments(LONG(mode), channel, id, record, start, end) == S_OK) {
          source->Recalculate(0, first, last);
          break;
        }
    }
  }
  LeaveDataLock();
}

EnumTrevoCommentCom::EnumTrevoCommentCom(TrevoMemData *data, AllChan *block)
    : m_keep(static_cast<IRecordData *>(data)), m_data(data), m_block(block) {}

STDMETHODIMP EnumTrevoCommentCom::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IEnumTrevoComment>(this, iid, object);
}

STDMETHODIMP EnumTrevoCommentCom::Next(ULONG count, ITrevoComment **comments, ULONG *fetched) {
  if (!comments) return E_POINTER;
  // The first slot is cleared even for a count of 0, so the array needs room for at least one
  // pointer.
  comments[0] = nullptr;
  ULONG written = 0;
  m_data->LockData();
  // The index stays at the end rather than closing the walk, so comments appended later are
  // delivered by a later call.
  if (const CommentArray *a = m_block->Comments())
    for (; written < count && m_index < a->GetCount(); ++m_index) {
      ITrevoComment *c = a->GetAt(m_index);
      c->AddRef();
      comments[written++] = c;
    }
  m_data->LeaveDataLock();
  if (fetched) *fetched = written;
  return written == count ? S_OK : S_FALSE;
}

STDMETHODIMP EnumTrevoCommentCom::Skip(ULONG count) {
  const CommentArray *a = m_block->Comments();
  const ULONG n = a ? a->GetCount() : 0;
  // The comparison keeps the unsigned difference from wrapping if the block has lost comments.
  // With 5 comments and index 3, Skip(4) moves to 5 and answers S_FALSE.
  const ULONG left = n > m_index ? n - m_index : 0;
  const ULONG step = std::min(count, left);
  m_index += step;
  return step == count ? S_OK : S_FALSE;
}

STDMETHODIMP EnumTrevoCommentCom::Reset() {
  m_index = 0;
  return S_OK;
}

STDMETHODIMP EnumTrevoCommentCom::Clone(IEnumTrevoComment **copy) {
  if (!copy) return E_POINTER;
  auto *made = new EnumTrevoCommentCom(m_data, m_block);
  // The constructor does not take a position, so the copy is moved to this one's by hand.
  made->m_index = m_index;
  *copy = made;
  return S_OK;
}

}  // namespace ZELData
