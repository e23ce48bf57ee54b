// Comment storage of the recording data object: where comments sit, their numbering, the
// operations that add, move, re-text and delete them, the comment container face and the
// disk-buffer log records of comments.
#include <algorithm>

#include "data/comments/comment.h"
#include "data/comments/commentenums.h"
#include "data/recording/blockposition.h"
#include "data/recording/trevomemdata.h"
#include "platform/kernel/systime.h"
#include "utility/xzel.h"

namespace ZELData {

namespace {

constexpr HRESULT kCommentsError = static_cast<HRESULT>(0xA0048210);
// ToBlockPosition accepts this record number with S_OK although no record has it; the position
// then stays kNoBlockPosition.
constexpr DWORD kLiveRecord = 0x7FFFFFFF;
constexpr DWORD kFullFlush = 0xC0000000;
constexpr DWORD kPartialFlush = 0x40000000;
constexpr DWORD kThrottleMs = 2000;
constexpr COLORREF kEventValue = 0xFFFFFF;

// The first value of each log record, which decides what LogComment writes after it: 3 is followed
// by the block and the comment, 4 by the block, the index and the comment, 5 by the block and the
// index alone.
enum : DWORD { kLogAdded = 3, kLogText = 4, kLogDeleted = 5 };
enum : DWORD { kAdded = 0, kDeleted = 1, kMoved = 2 };

// The preset 0 makes a comment that does not report its flags count as neither numbered nor
// stored.
DWORD FlagsOf(ITrevoComment *c) {
  DWORD flags = 0;
  c->GetFlags(&flags);
  return flags;
}

// Mode 2 takes every channel, mode 1 also the comments of channel -1, any other mode the exact
// channel. A comment on channel -1 asked for channel 3 fits in modes 1 and 2 but not in mode 0.
bool ChannelFits(ITrevoComment *c, LONG channel, LONG mode) {
  INT32 own = 0;
  c->QueryChannel(&own);
  return mode == 2 || own == channel || (mode == 1 && own == -1);
}

// The index of this very comment in its block: Find gives the first equal one, and an equal
// twin is another comment. -1 when it is not there.
LONG IndexOfObject(IAllChan *owner, const AllChan *block, ITrevoComment *comment) {
  LONG index = -1;
  owner->FindComment(comment, &index);
  // The list can be checked for identity only when block is the owner itself; otherwise the index
  // FindComment gave has to do.
  if (!block || static_cast<const IAllChan *>(block) != owner || index < 0) return index;
  const CommentArray *list = block->Comments();
  // The scan can start at the first equal comment, because an object is equal to itself and so
  // never sits before it. With equal twins at 4 and 5, a search for the second starts at 4 and
  // answers 5.
  for (ULONG i = ULONG(index); list && i < list->GetCount(); ++i)
    if (list->GetAt(i) == comment) return LONG(i);
  return -1;
}

}  // namespace

// ---- Positions

ULONGLONG TrevoMemData::LastDataPosition() const {
  const DWORD n = BlockCount();
  if (n == 0) return BlockPos(0, 0);
  // The answer is the last tick that has data, not the one after it: a last block 2 of length 100
  // gives (2, 99).
  if (const DWORD length = m_blockIndex[n - 1]->length) return BlockPos(n - 1, LONG(length - 1));
  if (n > 1) return BlockPos(n - 2, LONG(m_blockIndex[n - 2]->length));
  return BlockPos(0, 0);
}

bool TrevoMemData::IsRecordBeingSampled(DWORD index) const {
  if (!m_sampling.recordOpen || m_sampling.newRecord) return false;
  const DWORD count = RecordCount();
  // Once data arrives the sampled record is the last one listed; before that it has the index it
  // will get. With 3 records listed that is 2 while receiving and 3 before.
  return online.receiving ? count > 0 && index == count - 1 : index == count;
}

bool TrevoMemData::IsBeyondEnd(ULONGLONG position) const {
  const ULONGLONG last = LastDataPosition();
  // Blocks are compared first, ticks only within the same block. The ticks are compared unsigned,
  // so a negative one such as -1 becomes 0xFFFFFFFF and counts as past the end.
  return BlockOf(position) > BlockOf(last) ||
         (BlockOf(position) == BlockOf(last) && DWORD(TickIn(position)) > DWORD(TickIn(last)));
}

HRESULT TrevoMemData::ToBlockPosition(ULONGLONG dataPosition, ULONGLONG *out, bool adjust) {
  if (!out) return E_POINTER;
  const DWORD record = RecordOf(dataPosition);
  // A record number with its top bit set is refused before the out value is touched; the later
  // failures leave kNoBlockPosition there.
  if (LONG(record) < 0) return E_FAIL;
  *out = kNoBlockPosition;
  // The data lock is taken before the record lock, the order the other methods here keep. This
  // pair ends with UnlockData, while a lone LockData ends with LeaveDataLock.
  LockData();
  LockRecords();
  HRESULT hr = E_INVALIDARG;
  const DWORD count = RecordCount();
  if (record < count) {
    const LONG asked = std::max(LONG(TickOf(dataPosition)), LONG(0));
    // FindBlockInRecord gets a copy it may change, and asked keeps the request. With adjust the
    // changed tick is the answer; without it the distance from the block's start is, so tick 250
    // in a block starting at 200 gives 50.
    LONG tick = asked;
    const LONG b = FindBlockInRecord(record, &tick);
    if (b >= 0)
      *out = BlockPos(DWORD(b),
                      adjust ? tick : LONG(asked - m_blockIndex[DWORD(b)]->startTickInRecord));
    // This is S_OK even when no block was found, so a caller must also compare the position with
    // kNoBlockPosition.
    hr = S_OK;
  } else if (record == count && TickOf(dataPosition) == 0) {
    *out = BlockPos(BlockCount(), 0);
    // The start of the record after the last maps to the start of the block after the last, which
    // lets it serve as an exclusive end. This case precedes the sampling test, so tick 0 of a
    // sampled record that is not listed yet gives S_OK and its later ticks S_FALSE.
    hr = S_OK;
  } else if (record == kLiveRecord) {
    hr = S_OK;
  } else if (IsRecordBeingSampled(record)) {
    hr = S_FALSE;
  }
  UnlockData();
  return hr;
}

STDMETHODIMP TrevoMemData::DataPositionToBlockPosition(ULONGLONG dataPosition,
                                                       ULONGLONG *position) {
  return ToBlockPosition(dataPosition, position, true);
}

// ---- Searching

CComPtr<ITrevoComment> TrevoMemData::LastCommentIn(ULONGLONG start, ULONGLONG end, LONG channel,
                                                   LONG mode, DWORD flagMask, bool anyFlags) {
  const DWORD n = BlockCount();
  const DWORD first = BlockOf(start);
  DWORD b = BlockOf(end);
  LONG endTick = TickIn(end);
  if (n == 0 || first >= n) return nullptr;
  if (b >= n) {
    // An end past the last block takes in the whole of that block, which the negative tick stands
    // for.
    b = n - 1;
    endTick = -1;
  }
  if (b < first) return nullptr;
  for (;; --b) {
    LockData();
    CComPtr<ITrevoComment> found;
    // Declared outside the list loop because the start test below needs the tick of the comment
    // that was found.
    INT32 tick = 0;
    if (const CommentArray *list = m_blockIndex[b]->Comments()) {
      for (ULONG i = list->GetCount(); i-- > 0;) {
        ITrevoComment *c = list->GetAt(i);
        c->GetTick(&tick);
        // The end is exclusive; a negative end tick takes the whole block.
        if (b == BlockOf(end) && endTick >= 0 && tick >= endTick) continue;
        // FindComment passes anyFlags and ignores the mask. FindLastComment relies on the mask,
        // where one shared bit is enough and a mask of 0 finds nothing.
        if ((anyFlags || (FlagsOf(c) & flagMask)) && ChannelFits(c, channel, mode)) {
          found = c;
          break;
        }
      }
    }
    LeaveDataLock();
    if (found) {
      // Ticks ascend within a block, so the first match from the back is the latest. If it lies
      // before start in the first block, every earlier comment does too and the search is over.
      if (b > first || tick >= TickIn(start)) return found;
      return nullptr;
    }
    // The test comes before the decrement, so the unsigned block number cannot wrap below 0.
    if (b == first) return nullptr;
  }
}

STDMETHODIMP TrevoMemData::FindComment(ULONGLONG start, ULONGLONG end, LONG channel, DWORD mode,
                                       ITrevoComment **comment) {
  if (!comment) return E_POINTER;
  *comment = LastCommentIn(start, end, channel, LONG(mode), 0, true).Detach();
  return *comment ? S_OK : S_FALSE;
}

STDMETHODIMP TrevoMemData::FindLastComment(DWORD flagMask, ULONGLONG start, ULONGLONG end,
                                           LONG channel, LONG mode, ITrevoComment **comment) {
  if (!comment) return E_POINTER;
  *comment = nullptr;
  // Both are preset because the results of the two conversions are not checked.
  ULONGLONG from = kNoBlockPosition, to = kNoBlockPosition;
  PositionToBlockPosition(start, &from);
  PositionToBlockPosition(end, &to);
  *comment = LastCommentIn(from, to, channel, mode, flagMask, false).Detach();
  return *comment ? S_OK : S_FALSE;
}

STDMETHODIMP TrevoMemData::EnumBlockComments(DWORD block, IUnknown **enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  LockData();
  // The enumerator stays null both for a block past the count (E_FAIL) and for one that has no
  // comment list (S_FALSE). A list that is present but empty still gets an enumerator.
  HRESULT hr = S_OK;
  if (block >= BlockCount())
    hr = E_FAIL;
  else if (!m_blockIndex[block]->Comments())
    hr = S_FALSE;
  else
    *enumerator =
        static_cast<IEnumTrevoComment *>(new EnumTrevoCommentCom(this, m_blockIndex[block]));
  LeaveDataLock();
  return hr;
}

// ---- The comment container

STDMETHODIMP TrevoMemData::MakeCommentEnum(DWORD selection, LONG channel, ULONGLONG start,
                                           LONG endTick, LONG kind, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IsRecordBeingSampled(RecordOf(start))) return S_FALSE;
  *out = static_cast<IEnumTrevoCommentEx *>(
      TrevoComment::CreateForward(this, {selection, channel, kind}, start, endTick));
  return S_OK;
}

STDMETHODIMP TrevoMemData::MakeCommentEnumAt(DWORD selection, LONG channel, LONG record,
                                             ULONGLONG cursor, LONG endTick, LONG kind,
                                             IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The record comes from its own argument, since the high half of cursor is a count and not a
  // record.
  if (IsRecordBeingSampled(DWORD(record))) return S_FALSE;
  *out = static_cast<IEnumTrevoCommentEx *>(TrevoComment::CreateResumed(
      this, {selection, channel, kind}, DWORD(record), cursor, endTick));
  return S_OK;
}

STDMETHODIMP TrevoMemData::MakeCommentEnumReverse(DWORD selection, LONG channel, ULONGLONG start,
                                                  LONG lowTick, LONG kind, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IsRecordBeingSampled(RecordOf(start))) return S_FALSE;
  *out = static_cast<IEnumTrevoCommentEx *>(
      TrevoComment::CreateReverse(this, {selection, channel, kind}, start, lowTick));
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetLastCommentNumber(LONG *number) {
  if (!number) return E_POINTER;
  *number = m_highestComment;
  return S_OK;
}

// ---- Changes

void TrevoMemData::NotifyCommentObservers(LONG value, DWORD change, DWORD count,
                                          ITrevoComment *const *comments, bool) {
  // An observer may remove itself while it is told.
  const std::vector<CComPtr<ICommentsObserver>> observers = m_commentObservers;
  // The copy holds a reference on each observer, so one that removes itself stays alive until the
  // loop is done.
  for (const auto &o : observers)
    o->OnCommentsChanged(DWORD(value), change, static_cast<IRecordData *>(this), LONG(count),
                         comments ? LONG(count) : 0, const_cast<ITrevoComment **>(comments));
}

// Scans every block, so a number can be given out again: after 1, 2 and 3, deleting 3 makes the
// next new comment 3, while deleting 2 leaves the next at 4. Without numbered comments the next is
// 1.
void TrevoMemData::RecomputeHighestComment() {
  LONG highest = 0;
  for (const auto &block : m_blockIndex) {
    const CommentArray *list = block->Comments();
    for (ULONG i = 0; list && i < list->GetCount(); ++i) {
      ITrevoComment *c = list->GetAt(i);
      INT32 number = 0;
      if ((FlagsOf(c) & CommentFlags::kNumbered) && SUCCEEDED(c->GetNumber(&number)))
        highest = std::max(highest, LONG(number));
    }
  }
  m_highestComment = highest;
}

HRESULT TrevoMemData::AddNewComments(DWORD count, ITrevoComment *const *comments) {
  if (count && !comments) return E_POINTER;
  HRESULT hr = S_OK;
  bool logged = false;
  for (DWORD i = 0; i < count; ++i) {
    ITrevoComment *c = comments[i];
    ULONGLONG position = 0;
    if (!c || BlockCount() == 0 || FAILED(c->GetBlockPosition(&position))) {
      // One unusable element makes the result E_FAIL, but the rest are still added.
      hr = E_FAIL;
      continue;
    }
    const DWORD block = IsBeyondEnd(position) ? BlockCount() - 1 : BlockOf(position);
    const DWORD flags = FlagsOf(c);
    // The number is set before the comment is added and logged, so the saved record carries it.
    // With a highest number of 7 the batch gets 8, 9 and so on in array order.
    if (flags & CommentFlags::kNumbered) c->SetNumber(++m_highestComment);
    LockData();
    m_blockIndex[block]->AddComment(c);
    LeaveDataLock();
    if (flags & CommentFlags::kStored) {
      m_dataChanged = true;
      // The 0 is a filler: LogComment writes no index for an added comment.
      LogComment(kLogAdded, block, 0, c);
      logged = logged || m_log;
    }
  }
  // One flush after the loop covers the whole batch.
  if (logged) FlushLogThrottled(true);
  NotifyCommentObservers(0, kAdded, count, comments, false);
  return hr;
}

void TrevoMemData::AddComments(DWORD count, ITrevoComment *const *comments) {
  if (count && !comments) return;
  LockData();
  for (DWORD i = 0; i < count; ++i) {
    ITrevoComment *c = comments[i];
    ULONGLONG position = 0;
    if (!c || FAILED(c->GetBlockPosition(&position))) continue;
    AllChan *block = BlockAt(BlockOf(position));
    // A comment whose block does not exist is skipped, not moved to the last block as in
    // AddNewComments.
    if (!block) continue;
    block->AddComment(c);
    if (FlagsOf(c) & CommentFlags::kStored) LogComment(kLogAdded, BlockOf(position), 0, c);
  }
  LeaveDataLock();
  if (m_log) FlushLog(kFullFlush);
  // The comments keep the numbers they came with, which may exceed the highest known, so it is
  // worked out again.
  RecomputeHighestComment();
  NotifyCommentObservers(0, kAdded, count, nullptr, false);
}

void TrevoMemData::DeleteComments(DWORD count, ITrevoComment *const *comments, bool flush) {
  // Every comment must be in a block before any is removed.
  for (DWORD i = 0; i < count; ++i) {
    CComPtr<IAllChan> owner;
    // The throw comes before the lock is taken and before any removal, so a failed call changes
    // nothing.
    if (!comments || !comments[i] || comments[i]->GetBlock(&owner) != S_OK || !owner)
      throw XZEL(ZEL::String::FromUtf8("Failed to delete comments"), kCommentsError);
  }
  LockData();
  DWORD removed = 0;
  bool logged = false;
  for (DWORD i = count; i-- > 0;) {
    // This reference keeps the comment alive once its block has let go of it; its flags are still
    // read after the removal.
    CComPtr<ITrevoComment> c = comments[i];
    CComPtr<IAllChan> owner;
    LONG index = -1, block = -1;
    // An earlier element may have been the same object.
    if (c->GetBlock(&owner) != S_OK || !owner) continue;
    owner->GetBlockIndex(&block);
    // The index is looked up anew for each element because every removal shifts the comments
    // behind it. The logged index therefore counts in the block as it stood just before this
    // removal.
    index = IndexOfObject(owner, BlockAt(DWORD(block)), c);
    if (index < 0 || FAILED(owner->RemoveComment(DWORD(index)))) continue;
    ++removed;
    if (m_log && (FlagsOf(c) & CommentFlags::kStored)) {
      LogComment(kLogDeleted, DWORD(block), DWORD(index), nullptr);
      logged = true;
    }
  }
  LeaveDataLock();
  if (flush && logged) FlushLogThrottled(true);
  RecomputeHighestComment();
  // Observers get the number really removed: the same object passed twice counts once.
  if (removed) NotifyCommentObservers(0, kDeleted, removed, nullptr, false);
}

HRESULT TrevoMemData::SetCommentText(DWORD block, DWORD index, IZELString *text) {
  LockData();
  const AllChan *b = BlockAt(block);
  const CommentArray *list = b ? b->Comments() : nullptr;
  if (!list || index >= list->GetCount()) {
    LeaveDataLock();
    return E_INVALIDARG;
  }
  ITrevoComment *c = list->GetAt(index);
  // A null text sets the empty one, and this string has to live until SetText returns.
  ZEL::String empty;
  const HRESULT hr = c->SetText(text ? text : empty.AsInterface());
  // Logged while the lock is still held, so that block and index still name this comment.
  if (SUCCEEDED(hr) && m_log && (FlagsOf(c) & CommentFlags::kStored)) {
    LogComment(kLogText, block, index, c);
    FlushLog(kFullFlush);
  }
  LeaveDataLock();
  return hr;
}

bool TrevoMemData::InsertComment(ITrevoComment *comment, ULONGLONG dataPosition) {
  CComPtr<IAllChan> owner;
  if (!comment || comment->GetBlock(&owner) != S_OK || !owner) return false;
  // Removing the comment from its old block drops that block's reference; this one keeps it alive
  // until it is added again.
  CComPtr<ITrevoComment> keep = comment;
  LockData();
  ULONGLONG position = kNoBlockPosition;
  DataPositionToBlockPosition(dataPosition, &position);
  if (IsBeyondEnd(position)) position = LastDataPosition();
  AllChan *target = BlockAt(BlockOf(position));
  // The target is checked before the comment is taken out, so a false answer leaves it where it
  // was.
  if (!target) {
    LeaveDataLock();
    return false;
  }
  LONG index = -1, oldBlock = -1;
  owner->GetBlockIndex(&oldBlock);
  index = IndexOfObject(owner, BlockAt(DWORD(oldBlock)), comment);
  const bool stored = FlagsOf(comment) & CommentFlags::kStored;
  const bool logged = stored && m_log;
  // Logged before the removal, so the deletion precedes the addition in the log and the index is
  // the one in the old block.
  if (logged) LogComment(kLogDeleted, DWORD(oldBlock), DWORD(index), nullptr);
  if (index < 0 || FAILED(owner->RemoveComment(DWORD(index)))) comment->SetBlock(nullptr);
  // The tick may change only while the comment is in no list: the lists are sorted by tick, and a
  // change in place would break the order their binary searches rely on.
  comment->SetTick(TickIn(position));
  target->AddComment(comment);
  if (stored) m_dataChanged = true;
  if (logged) LogComment(kLogAdded, BlockOf(position), 0, comment);
  LeaveDataLock();
  ITrevoComment *moved[] = {comment};
  NotifyCommentObservers(0, kMoved, 1, moved, false);
  if (logged) FlushLogThrottled(true);
  return true;
}

CComPtr<ITrevoComment> TrevoMemData::NewComment(const ZEL::String &text, LONG channel,
                                                ULONGLONG *position, DWORD kind, DWORD flags) {
  if (!position) return nullptr;
  const DWORD n = BlockCount();
  const bool live = *position == kLivePosition;
  // Without any block only the live position during sampling is accepted, since only there can a
  // comment wait for data.
  if (n == 0 && !(online.sampling && live)) return nullptr;
  bool pending = false;
  if (IsBeyondEnd(*position)) {
    // A live comment has no block to go to until data is received. With 3 blocks its position
    // becomes (3, 0), the start of the block to come; any other position past the end becomes the
    // last data position. The caller sees the changed position.
    pending = online.sampling && live && !online.receiving;
    *position = pending ? BlockPos(n, 0) : LastDataPosition();
  }
  AllChan *target = pending ? nullptr : BlockAt(BlockOf(*position));
  if (!pending && !target) return nullptr;
  const ULONGLONG made = target ? *position : BlockPos(kNoBlock, TickIn(*position));
  CComPtr<ITrevoComment> c;
  if (flags & CommentFlags::kOrdinary) {
    auto *ordinary = new ZELTrevoComment(text, channel, made, kind, flags);
    c = ordinary;
    // A comment that has to wait takes no number here.
    if (!pending && (flags & CommentFlags::kNumbered)) ordinary->SetNumber(++m_highestComment);
  } else {
    c = new Trevo::EventCommentStd(text, channel, made, kind, flags, kEventValue);
  }
  if (pending) {
    m_pendingComments.push_back(c);
    // Null here does not mean failure: the comment is queued, and neither logged nor announced
    // yet.
    return nullptr;
  }
  LockData();
  target->AddComment(c);
  LeaveDataLock();
  if (flags & CommentFlags::kStored) {
    m_dataChanged = true;
    LogComment(kLogAdded, BlockOf(*position), 0, c);
    if (m_log) FlushLogThrottled(m_sampling.recordOpen);
  }
  ITrevoComment *added[] = {c};
  NotifyCommentObservers(0, kAdded, 1, added, false);
  return c;
}

// ---- Taking a channel out and putting it back

std::unique_ptr<TrevoMemData::TakenChannelData> TrevoMemData::TakeChannelData(DWORD channel) {
  auto taken = std::make_unique<TakenChannelData>();
  LockData();
  LockRecords();
  // One entry for each record at the same index, which RestoreChannelData relies on to match them.
  taken->resize(m_records.size());
  for (size_t r = 0; r < m_records.size(); ++r) {
    Record *record = m_records[r];
    RecordChanWithComments &entry = (*taken)[r];
    entry.channel = record->GetChannel(kSampledKind, channel);
    entry.comments.resize(record->BlockCount());
    for (DWORD b = 0; b < record->BlockCount(); ++b) {
      CommentArray *list = record->Block(b)->Comments();
      // The index advances only past comments that stay, because a removal moves the next comment
      // into the same place. Taking index 1 of 4 leaves the old index 2 to be read at 1.
      for (ULONG i = 0; list && i < list->GetCount();) {
        ITrevoComment *c = list->GetAt(i);
        INT32 own = 0;
        c->QueryChannel(&own);
        if (own != LONG(channel)) {
          ++i;
          continue;
        }
        if (!entry.comments[b]) entry.comments[b] = std::make_unique<CommentArray>();
        // Inserted before it is removed from the block's list, so that a reference is held
        // throughout.
        entry.comments[b]->InsertSorted(c);
        BlockComments::RemoveAt(list, i);
      }
    }
    if (channel < kMaxChannels) record->PutSampledChannel(channel, nullptr);
  }
  UnlockData();
  return taken;
}

bool TrevoMemData::RestoreChannelData(DWORD channel, std::unique_ptr<TakenChannelData> taken) {
  if (!taken) return false;
  LockData();
  LockRecords();
  // With a different number of records the entries no longer match, so nothing is put back and the
  // answer is false.
  const bool fits = taken->size() == m_records.size();
  for (size_t r = 0; fits && r < m_records.size(); ++r) {
    Record *record = m_records[r];
    const RecordChanWithComments &entry = (*taken)[r];
    record->PutSampledChannel(channel, entry.channel);
    // Comments were stored by block index, which means nothing once the record's block count
    // differs; such a record gets only its channel back.
    if (entry.comments.size() != record->BlockCount()) continue;
    for (DWORD b = 0; b < record->BlockCount(); ++b) {
      const CommentArray *list = entry.comments[b].get();
      for (ULONG i = 0; list && i < list->GetCount(); ++i)
        record->Block(b)->AddComment(list->GetAt(i));
    }
  }
  UnlockData();
  return fits;
}

// ---- Log hooks

void TrevoMemData::LogComment(DWORD code, DWORD block, DWORD index, ITrevoComment *comment) {
  if (!m_log) return;
  auto put = [&](DWORD value) {
    // The status is asked before every value, so nothing more is written once the log reports an
    // error.
    if (m_log->GetStatus() == S_OK) m_log->WriteLong(value);
  };
  put(code);
  put(block);
  if (code != kLogAdded) put(index);
  if (code != kLogDeleted && comment && m_log->GetStatus() == S_OK) comment->Save(m_log);
}

void TrevoMemData::FlushLogThrottled(bool throttle) {
  // While sampling, a throttled call within 2000 ms of the last full flush makes a partial one:
  // 1500 ms after it partial, 2500 ms after it full. Outside sampling, or without throttle, the
  // flush is full.
  if (throttle && online.sampling && GetTickCount() - m_lastFullFlush <= kThrottleMs) {
    FlushLog(kPartialFlush);
    m_pendingFlush = 0xFFFF;
    return;
  }
  FlushLog(kFullFlush);
}

}  // namespace ZELData
