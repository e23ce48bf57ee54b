/*
 * Runs the undoable comment edits against the recording data and builds their one-line summaries
 * and longer details. Each action reads the comment's present state through FactsOf when it has to
 * describe itself, so number, channel and position are those the comment has at that moment. Do
 * and undo fetch the data from the document, give up when there is none, change the comment list
 * and fire a document event carrying the run's mode. The actions keep counted references to the
 * comment objects, because undo and redo find comments by object and not by text or number. Where
 * the first run differs from a redo, a flag or the presence of the comment tells them apart.
 */
#include "messages/actions/actionscomments.h"

#include <cmath>
#include <ctime>
#include "data/comments/comment.h"
#include "messages/actions_res.h"
#include "platform/kernel/localeinfo.h"

using namespace Actions;

namespace {

// A bit tested in the comment's flags. Comments without it get no detail text: GetDescription
// answers E_FAIL for them, and lists leave them out.
constexpr DWORD kOrdinaryComment = 0x01000000;

// A snapshot of one comment. The defaults also stand for "no comment": channel -1 picks the
// across-channels wording, and flags 0 fail the ordinary-comment test.
struct Facts {
  ULONGLONG block = 0;  // block form: block in the low half
  INT32 channel = -1;
  INT32 number = 0;
  ZEL::String text;
  DWORD flags = 0;
};

// Accepts null and then returns the defaults, so callers can describe an action whose comment has
// not been made yet.
Facts FactsOf(ITrevoComment *comment) {
  Facts f;
  if (!comment) return f;
  CComPtr<IZELString> text;
  // The text arrives as an interface pointer written straight into the empty CComPtr, which
  // releases it when the function ends.
  comment->GetComment(&f.block, &f.channel, &f.number, &text.p);
  if (text) f.text = ZEL::String::FromInterface(text);
  comment->GetFlags(&f.flags);
  return f;
}

// The date and time of a block position in the user's formats; empty parts when there is none.
ZEL::String DateTimeText(ZELData::TrevoMemData *data, ULONGLONG block) {
  // The two parts are added to get seconds since the epoch. They stay 0 when the lookup fails, but
  // then local is never filled.
  double t[2] = {0, 0};
  std::tm local{};
  // A time that is not a number or lies past what time_t holds is no time either.
  if (data && data->BlockTimeOf(block, t) && std::isfinite(t[0] + t[1]) &&
      std::fabs(t[0] + t[1]) < 9.0e18) {
    // Converting a double outside time_t's range is undefined behaviour, hence the bound of 9.0e18
    // in the test, just under the 64-bit limit of about 9.22e18.
    const std::time_t seconds = std::time_t(t[0] + t[1]);
    localtime_r(&seconds, &local);
  }
  SYSTEMTIME st{};
  // tm counts years from 1900 and months from 0, SYSTEMTIME uses the full year and months from 1:
  // tm_year 124 and tm_mon 0 become 2024 and 1.
  st.wYear = WORD(local.tm_year + 1900);
  st.wMonth = WORD(local.tm_mon + 1);
  st.wDay = WORD(local.tm_mday);
  st.wDayOfWeek = WORD(local.tm_wday);
  st.wHour = WORD(local.tm_hour);
  st.wMinute = WORD(local.tm_min);
  st.wSecond = WORD(local.tm_sec);
  WCHAR date[256] = {}, time[256] = {};
  // Without a block time the day is still 0, which is no valid date, so the call fails and the
  // date part is emptied.
  if (GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, date, 256) <= 0) date[0] = 0;
  if (GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 256) <= 0) time[0] = 0;
  ZEL::String out = ZEL::String::FromWide(date);
  out += u" ";
  out += time;
  return out;
}

// Converts block form to a data position (record in the high half, tick in the low half). Without
// data the result is 0, which the texts show as block 1, sample 0.
ULONGLONG RecordPositionOf(ZELData::TrevoMemData *data, ULONGLONG block) {
  ULONGLONG position = 0;
  if (data) data->BlockPositionToDataPosition(block, &position);
  return position;
}

// "<verb> comment (#n) in channel c\nPosition: ...\nTime: ...\nComment: text"
ZEL::String DetailOf(ZELData::TrevoMemData *data, const Facts &f, const char *channelFormat,
                     const char *allFormat, const ZEL::String *newText = nullptr) {
  // A negative channel means the comment belongs to all channels, so the wording without a channel
  // number is used.
  const ZEL::String format = WideText(f.channel < 0 ? allFormat : channelFormat);
  const ULONGLONG at = RecordPositionOf(data, f.block);
  Formatter out(format);
  // The arguments go in the fixed order %1 to %6 for both wordings. The across-channels formats
  // have no %2, but the value is still passed so that the later numbers keep their places. Records
  // are shown from 1 and ticks from 0: record 2, tick 500 reads "Block 3, Sample 500".
  out << LONG(f.number) << LONG(f.channel + 1) << LONG(RecordOf(at) + 1) << LONG(TickOf(at))
      << DateTimeText(data, f.block) << f.text;
  // Only the change formats have a %7, so only SetCommentTextAction passes a new text.
  if (newText) out << *newText;
  return out.str();
}

// Common ending of the GetDescription methods. The out pointer is cleared before ok is looked at,
// so a caller that gets E_FAIL holds null and not an old value.
HRESULT GiveText(const ZEL::String &text, bool ok, IZELString **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!ok) return E_FAIL;
  text.GetInterface(out);
  return S_OK;
}

// In all six formats the placeholder numbers must match the order in which DetailOf passes its
// values; a changed order there has to be followed in each of them.
const char *const kAddChannel =
    "Add comment (#%1) to channel %2\nPosition: Block %3, Sample %4\nTime: %5\nComment: %6";
const char *const kAddAll =
    "Add comment (#%1) across channels\nPosition: Block %3, Sample %4\nTime: %5\nComment: %6";
const char *const kDeleteChannel =
    "Delete comment (#%1) in channel %2\nPosition: Block %3, Sample %4\nTime: %5\nComment: %6";
const char *const kDeleteAll =
    "Delete comment (#%1) across channels\nPosition: Block %3, Sample %4\nTime: %5\nComment: %6";
const char *const kChangeChannel =
    "Change comment (#%1) in channel %2\nPosition: Block %3, Sample %4\nTime: %5\nComment: %6 -> "
    "%7";
const char *const kChangeAll =
    "Change comment (#%1) across channels\nPosition: Block %3, Sample %4\nTime: %5\nComment: %6 "
    "-> %7";

// One summary line per comment.
ZEL::String SummaryLine(const Facts &f, UINT channelId, UINT allId) {
  // Takes number, channel and text as %1 to %3, a shorter set than the detail formats use, so the
  // resource strings cannot be exchanged with those.
  Formatter out(ActionText(f.channel < 0 ? allId : channelId));
  out << LONG(f.number) << LONG(f.channel + 1) << f.text;
  return out.str();
}

// The details of the ordinary comments among a list, "\n\n" between them; false for none.
bool ListDetails(ZELData::TrevoMemData *data, const std::vector<ITrevoComment *> &comments,
                 const char *channelFormat, const char *allFormat, ZEL::String *text) {
  // Tracks whether something has been written, not the loop index. With an ordinary, an event and
  // an ordinary comment, the skipped one in the middle leaves a single "\n\n" between the other
  // two.
  bool any = false;
  for (ITrevoComment *c : comments) {
    const Facts f = FactsOf(c);
    if (!(f.flags & kOrdinaryComment)) continue;
    if (any) *text += u"\n\n";
    *text += DetailOf(data, f, channelFormat, allFormat);
    any = true;
  }
  return any;
}

// Unlike ListDetails this does not look at the flags: each comment in the list gets a line, and an
// empty list gives an empty text.
ZEL::String ListSummary(const std::vector<ITrevoComment *> &comments, UINT channelId, UINT allId) {
  ZEL::String text;
  for (size_t i = 0; i < comments.size(); ++i) {
    if (i) text += u"\r\n";
    text += SummaryLine(FactsOf(comments[i]), channelId, allId);
  }
  return text;
}

}  // namespace

namespace Trevo {

// ---------------------------------------------------------------------------------------
// AddComment

AddComment::AddComment(IAutoTrevoDoc *document, LONG channel, const ZEL::String &text,
                       ULONGLONG position, DWORD kind, DWORD flags)
    : m_doc(document),
      m_channel(channel),
      m_text(text),
      m_position(position),
      m_kind(kind),
      m_flags(flags) {
  // Done once at construction, so BlockPosition() already reports the limited position before Do
  // has run. Without data the position stays as given.
  if (ZELData::TrevoMemData *data = m_doc.Data())
    if (data->IsBeyondEnd(m_position)) m_position = data->LastDataPosition();
}

STDMETHODIMP AddComment::GetTypeId(LONG *id) { return GiveTypeId(id, TypeId<7>()); }

ZEL::String AddComment::NameImpl() { return ActionText(IDS_ACT_ADD_COMMENT); }

ZEL::String AddComment::DescriptionImpl() {
  // Before the first Do there is no comment, and the summary is then the across-channels one with
  // number 0 and no text.
  return SummaryLine(FactsOf(m_comment), IDS_ACT_ADD_COMMENT_SUMMARY,
                     IDS_ACT_ADD_COMMENT_ALL_SUMMARY);
}

STDMETHODIMP AddComment::GetDescription(IZELString **text) {
  const Facts f = FactsOf(m_comment);
  const bool ok = m_comment && (f.flags & kOrdinaryComment);
  return GiveText(ok ? DetailOf(m_doc.Data(), f, kAddChannel, kAddAll) : ZEL::String(), ok, text);
}

// The first run creates the comment, later runs add the same object again. Whether m_comment is
// set decides which it is, so this class needs no first-run flag, and a run in which no comment
// could be made is tried again as a first one.
bool AddComment::DoImpl(bool &modified) {
  modified = false;
  ZELData::TrevoMemData *data = m_doc.Data();
  if (!data) return false;
  DWORD mode = kModeFirstDo;
  if (m_comment) {
    ITrevoComment *c = m_comment;
    data->AddComments(1, &c);
    mode = kModeRedo;
  } else {
    // The position is handed over by pointer, so a copy is passed and m_position keeps its value
    // whatever the call writes.
    ULONGLONG position = m_position;
    m_comment = data->NewComment(m_text, m_channel, &position, m_kind, m_flags);
  }
  if (!m_comment) return false;
  ITrevoComment *const list[1] = {m_comment};
  // The event follows the insertion, so the comment already exists and can be named in it. The
  // list is a local array and lasts only for this call.
  CommentsEventRecord e{GetDocMessageId10(), 1, list, mode};
  m_doc.Fire(e);
  return true;
}

// Fires the removal event before deleting, while the comment still lies in the data. m_comment is
// kept, which is what makes the next Do a redo.
bool AddComment::UndoImpl(bool &modified) {
  ZELData::TrevoMemData *data = m_doc.Data();
  if (!data || !m_comment) return false;
  ITrevoComment *const list[1] = {m_comment};
  DocStructRecord11 e = MakeDocStructMessage11(1, const_cast<ITrevoComment **>(list), kModeUndo);
  m_doc.Fire(e);
  data->DeleteComments(1, list, true);
  modified = true;
  return true;
}

// ---------------------------------------------------------------------------------------
// DeleteComments

DeleteComments::DeleteComments(IAutoTrevoDoc *document,
                               std::vector<CComPtr<ITrevoComment>> comments)
    : m_doc(document), m_comments(std::move(comments)) {
  // A plain pointer array for the data calls and events, which take ITrevoComment pointers. It
  // holds no references of its own: m_comments keeps the objects alive, so the two lists must stay
  // in step.
  for (auto &c : m_comments) m_pointers.push_back(c);
}

STDMETHODIMP DeleteComments::GetTypeId(LONG *id) { return GiveTypeId(id, TypeId<9>()); }

ZEL::String DeleteComments::NameImpl() {
  return ActionText(m_comments.size() >= 2 ? IDS_ACT_DELETE_COMMENTS : IDS_ACT_DELETE_COMMENT);
}

ZEL::String DeleteComments::DescriptionImpl() {
  return ListSummary(m_pointers, IDS_ACT_DELETE_COMMENT_SUMMARY,
                     IDS_ACT_DELETE_COMMENT_ALL_SUMMARY);
}

STDMETHODIMP DeleteComments::GetDescription(IZELString **text) {
  ZEL::String detail;
  const bool ok = ListDetails(m_doc.Data(), m_pointers, kDeleteChannel, kDeleteAll, &detail);
  return GiveText(detail, ok, text);
}

// Tells the listeners first and deletes afterwards, so they can still find the comments in the
// data. m_firstRun is cleared only after the event has taken its mode from it.
bool DeleteComments::DoImpl(bool &modified) {
  ZELData::TrevoMemData *data = m_doc.Data();
  if (!data) return false;
  DocStructRecord11 e = MakeDocStructMessage11(DWORD(m_pointers.size()), m_pointers.data(),
                                               m_firstRun ? kModeFirstDo : kModeRedo);
  m_doc.Fire(e);
  data->DeleteComments(DWORD(m_pointers.size()), m_pointers.data(), true);
  m_firstRun = 0;
  modified = true;
  return true;
}

bool DeleteComments::UndoImpl(bool &modified) {
  ZELData::TrevoMemData *data = m_doc.Data();
  if (!data) return false;
  CommentsEventRecord e{GetDocMessageId10(), DWORD(m_pointers.size()), m_pointers.data(), kModeUndo};
  m_doc.Fire(e);
  data->AddComments(DWORD(m_pointers.size()), m_pointers.data());
  modified = true;
  return true;
}

// ---------------------------------------------------------------------------------------
// SetCommentTextAction

namespace {

// Where the comment lies now: its block and its index in that block's list.
bool Locate(ZELData::TrevoMemData *data, ITrevoComment *comment, DWORD *block, DWORD *index) {
  // A search by object identity, so two comments with equal text are not confused. block and index
  // are written only on success; on failure the caller's values stay.
  if (!data || !comment) return false;
  ULONGLONG position = 0;
  if (FAILED(comment->GetBlockPosition(&position))) return false;
  // In block form the low 32 bits are the block number, so the cast drops the other half on
  // purpose.
  const DWORD b = DWORD(position);
  const ZELData::AllChan *owner = data->BlockAt(b);
  const CommentArray *list = owner ? owner->Comments() : nullptr;
  if (!list) return false;
  for (DWORD i = 0; i < list->GetCount(); ++i) {
    if (list->GetAt(i) == comment) {
      *block = b;
      *index = i;
      return true;
    }
  }
  return false;
}

}  // namespace

SetCommentTextAction::SetCommentTextAction(IAutoTrevoDoc *document, ITrevoComment *comment,
                                           const ZEL::String &text)
    : m_doc(document), m_comment(comment), m_newText(text) {
  // The old text is read now because the comment itself will hold the new one after Do; undo and
  // both descriptions depend on this copy.
  m_oldText = FactsOf(comment).text;
  Locate(m_doc.Data(), comment, &m_block, &m_index);
}

STDMETHODIMP SetCommentTextAction::GetTypeId(LONG *id) { return GiveTypeId(id, TypeId<10>()); }

ZEL::String SetCommentTextAction::NameImpl() { return ActionText(IDS_ACT_EDIT_COMMENT); }

ZEL::String SetCommentTextAction::DescriptionImpl() {
  Formatter out(ActionText(IDS_ACT_EDIT_COMMENT_SUMMARY));
  // The number shown here is the comment's place in its block's list at construction, counted from
  // 1 (index 0 reads 1). The detail text uses the comment's own number instead.
  out << LONG(m_index + 1) << m_oldText << m_newText;
  return out.str();
}

STDMETHODIMP SetCommentTextAction::GetDescription(IZELString **text) {
  Facts f = FactsOf(m_comment);
  const bool ok = m_comment && (f.flags & kOrdinaryComment);
  // The comment's current text depends on whether the action is done or undone. Using the saved
  // text makes the detail read old -> new in both states.
  f.text = m_oldText;
  return GiveText(
      ok ? DetailOf(m_doc.Data(), f, kChangeChannel, kChangeAll, &m_newText) : ZEL::String(), ok,
      text);
}

// Shared by do, redo and undo, which differ only in text and mode. It looks the comment up again
// instead of using m_block and m_index, since a move or other edits may have changed its place
// since construction.
bool SetCommentTextAction::Apply(const ZEL::String &text, DWORD mode) {
  ZELData::TrevoMemData *data = m_doc.Data();
  DWORD block = 0, index = 0;
  // The held comment, wherever it lies now; one no longer in the data is left alone.
  if (!Locate(data, m_comment, &block, &index)) return false;
  // The event carries the coming text and is fired before the data is changed, so a listener can
  // still read the former text from the comment.
  DocStructRecord9 e = MakeDocStructMessage9(m_comment, text.AsInterface(), mode);
  m_doc.Fire(e);
  return SUCCEEDED(data->SetCommentText(block, index, text.AsInterface()));
}

bool SetCommentTextAction::DoImpl(bool &modified) {
  // A run that fails leaves m_firstRun set, so the next attempt is still announced as the first
  // Do.
  if (!Apply(m_newText, m_firstRun ? kModeFirstDo : kModeRedo)) return false;
  m_firstRun = 0;
  modified = true;
  return true;
}

bool SetCommentTextAction::UndoImpl(bool &modified) {
  if (!Apply(m_oldText, kModeUndo)) return false;
  modified = true;
  return true;
}

}  // namespace Trevo

// ---------------------------------------------------------------------------------------
// AddComments

AddComments::AddComments(IAutoTrevoDoc *document, DWORD count, ITrevoComment *const *comments)
    : m_doc(document) {
  // A null array or null entries are skipped, so the action may hold fewer comments than count:
  // three entries with one null give two. Later calls use the size of m_pointers for this reason.
  for (DWORD i = 0; comments && i < count; ++i) {
    if (!comments[i]) continue;
    m_comments.emplace_back(comments[i]);
    m_pointers.push_back(comments[i]);
  }
}

STDMETHODIMP AddComments::GetTypeId(LONG *id) { return GiveTypeId(id, TypeId<8>()); }

ZEL::String AddComments::NameImpl() {
  return ActionText(m_comments.size() >= 2 ? IDS_ACT_ADD_COMMENTS : IDS_ACT_ADD_COMMENT);
}

ZEL::String AddComments::DescriptionImpl() {
  return ListSummary(m_pointers, IDS_ACT_ADD_COMMENT_SUMMARY, IDS_ACT_ADD_COMMENT_ALL_SUMMARY);
}

STDMETHODIMP AddComments::GetDescription(IZELString **text) {
  ZEL::String detail;
  const bool ok = ListDetails(m_doc.Data(), m_pointers, kAddChannel, kAddAll, &detail);
  return GiveText(detail, ok, text);
}

bool AddComments::DoImpl(bool &modified) {
  modified = false;
  ZELData::TrevoMemData *data = m_doc.Data();
  if (!data) return false;
  const DWORD n = DWORD(m_pointers.size());
  // Only the first run passes through AddNewComments. A redo brings back comments that were in the
  // data before, so it takes the same call as the undo of a deletion.
  if (m_firstRun)
    data->AddNewComments(n, m_pointers.data());
  else
    data->AddComments(n, m_pointers.data());
  CommentsEventRecord e{GetDocMessageId10(), n, m_pointers.data(),
                        m_firstRun ? kModeFirstDo : kModeRedo};
  m_doc.Fire(e);
  // Cleared after the event was built; clearing it earlier would announce the first run as a redo.
  m_firstRun = 0;
  return true;
}

// The event goes out before the deletion, as in AddComment's undo, and the held references keep
// the objects alive for a redo.
bool AddComments::UndoImpl(bool &modified) {
  ZELData::TrevoMemData *data = m_doc.Data();
  if (!data) return false;
  const DWORD n = DWORD(m_pointers.size());
  CommentsEventRecord e{GetDocMessageId10(), n, m_pointers.data(), kModeUndo};
  m_doc.Fire(e);
  data->DeleteComments(n, m_pointers.data(), true);
  modified = true;
  return true;
}

// ---------------------------------------------------------------------------------------
// MoveCommentAction

MoveCommentAction::MoveCommentAction(IAutoTrevoDoc *document, ITrevoComment *comment, ULONGLONG to)
    : m_doc(document), m_to(to), m_comment(comment) {
  ULONGLONG block = 0;
  // The comment gives its place in block form while m_to is a data position, so it is converted
  // here to make both ends the same kind. If the place cannot be read, m_from stays 0.
  if (comment && SUCCEEDED(comment->GetBlockPosition(&block)))
    m_from = RecordPositionOf(m_doc.Data(), block);
}

STDMETHODIMP MoveCommentAction::GetTypeId(LONG *id) { return GiveTypeId(id, TypeId<15>()); }

ZEL::String MoveCommentAction::NameImpl() { return ActionText(IDS_ACT_MOVE_COMMENT); }

ZEL::String MoveCommentAction::DescriptionImpl() { return NameImpl(); }

STDMETHODIMP MoveCommentAction::GetDescription(IZELString **text) {
  const Facts f = FactsOf(m_comment);
  const bool ok = m_comment && (f.flags & kOrdinaryComment);
  static const ZEL::String format = WideText(
      "Move comment (#%1)\nFrom: Record %2, Offset %3\nTo: Record %4, Offset %5\nComment: %6");
  Formatter out(format);
  // Both positions come from the action and not from the comment, so the text is the same before
  // and after the move. Record 2, tick 150 reads "Record 3, Offset 150".
  out << LONG(f.number) << LONG(RecordOf(m_from) + 1) << LONG(TickOf(m_from))
      << LONG(RecordOf(m_to) + 1) << LONG(TickOf(m_to)) << f.text;
  return GiveText(ok ? out.str() : ZEL::String(), ok, text);
}

bool MoveCommentAction::DoImpl(bool &modified) {
  modified = false;
  ZELData::TrevoMemData *data = m_doc.Data();
  // The same call serves both directions; undo passes m_from. The event is fired only when the
  // comment was placed.
  if (!data || !data->InsertComment(m_comment, m_to)) return false;
  CommentMoveEventRecord e{GetDocMessageId35(), m_comment, m_from, m_to,
                           m_firstRun ? kModeFirstDo : kModeRedo};
  m_doc.Fire(e);
  m_firstRun = 0;
  return true;
}

bool MoveCommentAction::UndoImpl(bool &modified) {
  modified = false;
  ZELData::TrevoMemData *data = m_doc.Data();
  if (!data || !data->InsertComment(m_comment, m_from)) return false;
  // The ends are swapped compared with Do, so the event describes the move that has just happened,
  // from m_to back to m_from.
  CommentMoveEventRecord e{GetDocMessageId35(), m_comment, m_to, m_from, kModeUndo};
  m_doc.Fire(e);
  return true;
}
