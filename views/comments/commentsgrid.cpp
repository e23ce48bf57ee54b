/*
 * Fills an owner-data list with a document's numbered comments and turns its notifications into
 * messages for the view. Rebuild fetches the comments into m_comments and tells the control just
 * the row count; a cell's text is made in CellText when the control asks through OnGetDispInfo.
 * Row numbers are therefore indexes into m_comments, and a change of that vector must be followed
 * by a new count. Editing runs from EditRow through OnBeginLabelEdit, which lays a SubEdit over
 * the list's edit window, to OnEndLabelEdit, which sends the new text to the view instead of
 * storing it.
 */
#include "views/comments/commentsgrid.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/comments/commentiter.h"
#include "data/recording/trevomemdata.h"
#include "framework/documents/dataobjectclass.h"
#include "trevodoccore/autotrevodoc.h"
#include "utility/locale/hmsdisplay.h"
#include "views/comments/commentcopy.h"
#include "views/comments/commentsview.h"
#include "views/comments/commenttext.h"
#include "views/viewbase/viewadaptor.h"

namespace comments {

namespace {

// Passed by CellText for the time column; CopyText passes 0, so the two may format the same
// position differently.
constexpr ULONG kTimeTableFlag = 0x10000000;
// The largest positive 32-bit value: as the low half of a position it lies at or after any
// non-negative tick of the record.
constexpr LONG kNoTickLimit = 0x7FFFFFFF;

}  // namespace

// Empty without data or when the position cannot be formatted. The extra flags are joined in after
// SetupTimeFormat, on top of whatever flags the formatter has by then.
std::u16string TimeText(ZELData::TrevoMemData *data, ULONGLONG blockPosition, DWORD timeFormat,
                        ULONG extraFlags) {
  if (!data) return {};
  ZEL::TimeHMS formatter;
  formatter.SetDecimalPlaces(6);
  formatter.halfUnit = 0.51e-6;
  if (!data->SetupTimeFormat(blockPosition, formatter, LONG(timeFormat))) return {};
  formatter.flags |= extraFlags;
  return std::u16string(formatter.ToStaticText());
}

// Day first with fixed widths, whatever the locale: day 24, month 8, year 2015 gives 24/08/2015.
// The text is plain ASCII, so widening it character by character is enough.
std::u16string DateText(ZELData::TrevoMemData *data, ULONGLONG blockPosition) {
  LONG month = 0, day = 0, year = 0;
  if (!data || FAILED(data->GetDate(blockPosition, TRUE, &month, &day, &year))) return {};
  char text[32] = {};
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", int(day), int(month), int(year));
  return std::u16string(text, text + std::strlen(text));
}

// Walks the record data once and keeps a reference to each comment that passes. The end position
// carries the record index in its high 32 bits and the tick in its low 32: three records give
// 0x00000002'7FFFFFFF. Without records the end stays 0.
std::vector<CComPtr<ITrevoComment>> ListComments(IRecordData *data, const ZEL::Bitset &channels,
                                                 std::u16string_view filter) {
  std::vector<CComPtr<ITrevoComment>> listed;
  listed.reserve(32);
  ULONGLONG end = 0;
  DWORD records = 0;
  if (data && SUCCEEDED(data->GetNumRecords(0, &records)) && records)
    end = (ULONGLONG(records - 1) << 32) | DWORD(kNoTickLimit);
  // The filter is lowered once, not once per comment.
  const std::u16string lowered = LowerCased(filter);
  CommentRangeIter walk(data, 0, end, channels);
  while (ITrevoComment *c = walk.Next()) {
    DWORD flags = 0;
    c->GetFlags(&flags);
    // The flag test comes before the text is read, so unnumbered comments cost no text copy. Flags
    // start at 0, so a comment that reports none is left out.
    if (!(flags & CommentFlags::kNumbered)) continue;
    if (!lowered.empty()) {
      ZEL::String text;
      // The out-parameter is filled when the call's statement ends.
      const HRESULT read = c->GetComment(nullptr, nullptr, nullptr, ZEL::String::OutParam(text));
      if (FAILED(read) || !ContainsLowered(text.c_str(), lowered)) continue;
    }
    listed.emplace_back(c);
  }
  return listed;
}

// ---- SubEdit ------------------------------------------------------------------------------

SubEdit::SubEdit(HWND edit, int pinnedX) : m_edit(edit), m_x(pinnedX), m_old(nullptr) {
  if (!m_edit) return;
  SetPropW(m_edit, u"QvSubEdit", reinterpret_cast<HANDLE>(this));
  m_old = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(m_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubEdit::Proc)));
}

SubEdit::~SubEdit() {
  // The list can destroy its edit window before this object goes, and then there is nothing to
  // restore.
  if (!m_edit || !IsWindow(m_edit)) return;
  RemovePropW(m_edit, u"QvSubEdit");
  // Only when nothing was put over it; a later subclass keeps calling through the property.
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(m_edit, GWLP_WNDPROC)) == &SubEdit::Proc)
    SetWindowLongPtrW(m_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_old));
  else
    SetPropW(m_edit, u"QvSubEditProc", reinterpret_cast<HANDLE>(m_old));
}

// Works in two states: with a live SubEdit it pins x and forwards to the procedure it replaced;
// after the destructor had to leave it in the chain, it just forwards through the second property.
LRESULT SubEdit::Proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  auto *self = reinterpret_cast<SubEdit *>(GetPropW(hwnd, u"QvSubEdit"));
  if (!self) {
    auto old = reinterpret_cast<WNDPROC>(GetPropW(hwnd, u"QvSubEditProc"));
    // WM_NCDESTROY is the last message a window gets, so the property goes here; the old procedure
    // was read first and still receives the message.
    if (msg == WM_NCDESTROY) RemovePropW(hwnd, u"QvSubEditProc");
    return old ? CallWindowProcW(old, hwnd, msg, w, l) : DefWindowProcW(hwnd, msg, w, l);
  }
  // Windows applies what is left in WINDOWPOS after this message, so changing x here overrides the
  // list's choice before the window moves. The y position and the size stay the list's.
  if (msg == WM_WINDOWPOSCHANGING && l) reinterpret_cast<WINDOWPOS *>(l)->x = self->m_x;
  return CallWindowProcW(self->m_old, hwnd, msg, w, l);
}

}  // namespace comments

using namespace comments;

// m_data is a second, unowned pointer to the object that m_recordData keeps alive. It stays null
// when the record data is of another class, and the date and time cells are then empty. The zero
// size is replaced when the view lays out its children.
CommentsViewGrid::CommentsViewGrid(CommentsView *view, IUnknown *documentData)
    : owl::TListWindow(view, kGridId, 0, 0, 0, 0), m_view(view) {
  Attr.Style = kGridStyle;
  if (documentData)
    documentData->QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&m_doc.p));
  if (m_doc && SUCCEEDED(m_doc->GetRecordData(&m_recordData.p)) && m_recordData)
    m_data = dynamic_cast<ZELData::TrevoMemData *>(m_recordData.p);
  m_comments.reserve(32);
}

// Takes the subclass off the edit before the other members and the base window are torn down.
CommentsViewGrid::~CommentsViewGrid() { m_editor.reset(); }

void CommentsViewGrid::SetupWindow() {
  owl::TListWindow::SetupWindow();
  m_made = true;
  SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, kGridExStyle, kGridExStyle);
  // The order must match the Column enum, since the list hands back the insertion index as
  // iSubItem and CellText switches on it. The width of 60 lasts until the view sets its own
  // widths.
  static const struct {
    UINT id;
    const char16_t *text;
  } kHeaders[] = {{18518, u"Channel"},
                  {18517, u"Number"},
                  {18564, u"Date"},
                  {18516, u"Time"},
                  {18515, u"Comment"}};
  int column = 0;
  for (const auto &h : kHeaders)
    InsertColumn(column++, viewbase::DefaultViewName(h.id, h.text).c_str(), 60);
  Rebuild();
}

// Replaces the whole list, so row numbers and borrowed comment pointers from before the call must
// not be used afterwards. Before the window exists just the vector is filled.
void CommentsViewGrid::Rebuild() {
  const HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  m_comments =
      ListComments(m_recordData, m_channels, m_view ? m_view->FilterText() : std::u16string());
  if (GetHandle()) SendMessage(LVM_SETITEMCOUNT, WPARAM(m_comments.size()), 0);
  ::SetCursor(previous);
  // Putting the pointer where it already is makes Windows ask for the cursor again, so the shape
  // fits the window under it.
  POINT at{};
  if (::GetCursorPos(&at)) ::SetCursorPos(at.x, at.y);
}

void CommentsViewGrid::Repaint() {
  if (!m_made || !GetHandle()) return;
  ::InvalidateRect(GetHandle(), nullptr, TRUE);
  ::UpdateWindow(GetHandle());
}

// Adds rows at the end without looking at their position, the filter or the channel set; the next
// Rebuild applies these. Null entries and a null array are skipped.
void CommentsViewGrid::Append(DWORD count, ITrevoComment *const *comments) {
  for (DWORD i = 0; comments && i < count; ++i)
    if (comments[i]) m_comments.emplace_back(comments[i]);
  if (GetHandle()) SendMessage(LVM_SETITEMCOUNT, WPARAM(m_comments.size()), 0);
}

// Matches by pointer, not by number or text, so the caller must pass the same interface pointers
// the list holds.
void CommentsViewGrid::Remove(DWORD count, ITrevoComment *const *comments) {
  for (DWORD i = 0; comments && i < count; ++i)
    std::erase_if(m_comments, [&](const CComPtr<ITrevoComment> &c) { return c == comments[i]; });
  if (GetHandle()) SendMessage(LVM_SETITEMCOUNT, WPARAM(m_comments.size()), 0);
}

// The pointer is borrowed from m_comments; a caller that goes on to change the list must take its
// own reference.
ITrevoComment *CommentsViewGrid::CommentAt(int row) const {
  return row >= 0 && size_t(row) < m_comments.size() ? m_comments[size_t(row)].p : nullptr;
}

std::vector<int> CommentsViewGrid::SelectedRows() const {
  std::vector<int> rows;
  if (!GetHandle()) return rows;
  for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED))
    rows.push_back(i);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Row -1 stands for all rows, as in the list control's own item-state message; ClearSelection and
// SelectAll rest on this.
void CommentsViewGrid::SelectRow(int row, bool on) {
  if (GetHandle()) SetSel(row, on);
}

void CommentsViewGrid::ClearSelection() { SelectRow(-1, false); }

void CommentsViewGrid::SelectAll() { SelectRow(-1, true); }

// Reads everything into locals first, so the caller's variables are untouched on failure. Outputs
// that are not wanted may be null.
bool CommentsViewGrid::Info(int row, LONG *channel, LONG *number, std::u16string *text,
                            ULONGLONG *position) const {
  ITrevoComment *c = CommentAt(row);
  if (!c) return false;
  ULONGLONG at = 0;
  INT32 ch = 0, n = 0;
  ZEL::String t;
  if (FAILED(c->GetComment(&at, &ch, &n, ZEL::String::OutParam(t)))) return false;
  if (channel) *channel = ch;
  if (number) *number = n;
  if (text) *text = t.c_str();
  if (position) *position = at;
  return true;
}

std::u16string CommentsViewGrid::CellText(int row, int column) const {
  LONG channel = 0, number = 0;
  std::u16string text;
  ULONGLONG position = 0;
  if (!Info(row, &channel, &number, &text, &position)) return {};
  switch (column) {
    case kChannelColumn: {
      static const ZEL::String all = viewbase::DefaultViewName(22033, u"All");
      return ChannelCell(channel, all.c_str());
    }
    case kNumberColumn: {
      const std::string digits = std::to_string(number);
      return std::u16string(digits.begin(), digits.end());
    }
    case kDateColumn:
      return DateText(m_data, position);
    case kTimeColumn: {
      DWORD format = 0;
      if (m_view) format = m_view->TimeFormat();
      return TimeText(m_data, position, format, kTimeTableFlag);
    }
    case kCommentColumn:
      return text;
    default:
      return {};
  }
}

// Rows come in ascending order whatever order they were selected in. A comment that cannot be read
// is left out rather than written as a blank line.
std::u16string CommentsViewGrid::CopyText(bool showTimes, bool showDates) const {
  std::u16string out;
  const DWORD format = m_view ? m_view->TimeFormat() : 0;
  for (int row : SelectedRows()) {
    CopyRow r{};
    ULONGLONG position = 0;
    if (!Info(row, &r.channel, &r.number, &r.text, &position)) continue;
    if (showTimes) r.time = TimeText(m_data, position, format, 0);
    if (showDates) r.date = DateText(m_data, position);
    AppendCopyLine(out, r, showTimes, showDates);
  }
  return out;
}

bool CommentsViewGrid::Copy(bool showTimes, bool showDates) {
  // The framework's data object lets go of the clipboard first.
  if (IVEKDataObjectClass *objects = VEK::GetDataObjectClass()) objects->SetClipboard(nullptr);
  if (PutTextOnClipboard(GetHandle(), CopyText(showTimes, showDates)) == ClipboardCopy::Copied)
    return true;
  static const ZEL::String text =
      viewbase::DefaultViewName(19424, u"Unable to copy to clipboard at present");
  static const ZEL::String caption = viewbase::DefaultViewName(19425, u"Quorvane");
  ::MessageBoxW(GetHandle(), text.c_str(), caption.c_str(), MB_OK);
  return false;
}

void CommentsViewGrid::EditRow(int row) {
  if (!GetHandle() || !CommentAt(row)) return;
  m_editRow = row;
  // Must be set before the message: the list sends LVN_BEGINLABELEDIT while handling it, and
  // OnBeginLabelEdit refuses any other column. The list also needs the keyboard focus for the edit
  // to open.
  m_editColumn = kCommentColumn;
  SendMessage(LVM_EDITLABELW, WPARAM(row), 0);
}

int CommentsViewGrid::RowAt(POINT p) const {
  LVHITTESTINFO hit{};
  hit.pt = p;
  const int row =
      int(const_cast<CommentsViewGrid *>(this)->SendMessage(LVM_SUBITEMHITTEST, 0, LPARAM(&hit)));
  return row >= 0 && row < Count() ? row : -1;
}

// ---- Notifications ------------------------------------------------------------------------

void CommentsViewGrid::OnDoubleClick(owl::TNotify &n) {
  // A double click on empty space carries row -1, for which Info fails, so nothing is sent.
  const auto &act = reinterpret_cast<const NMITEMACTIVATE &>(n);
  LONG number = 0;
  if (m_view && Info(act.iItem, nullptr, &number, nullptr, nullptr))
    m_view->SendShowComment(number);
}

void CommentsViewGrid::OnItemActivate(owl::TNotify &n) {
  const auto &act = reinterpret_cast<const NMITEMACTIVATE &>(n);
  LVHITTESTINFO hit{};
  hit.pt = act.ptAction;
  SendMessage(LVM_SUBITEMHITTEST, 0, LPARAM(&hit));
  // Activation reports the row, but the editor should open for the comment column alone, hence the
  // second hit test at the click point.
  if (hit.iItem == act.iItem && hit.iSubItem == kCommentColumn) EditRow(act.iItem);
}

// Returning true cancels the edit. Since m_editColumn is 0 after an edit ends, an edit the list
// starts by itself is refused.
bool CommentsViewGrid::OnBeginLabelEdit(owl::TNotify &n) {
  if (m_editColumn != kCommentColumn) return true;  // only the comment cell is edited
  const auto &di = reinterpret_cast<const NMLVDISPINFOW &>(n);
  const int row = di.item.iItem;
  RECT cell{};
  // LVM_GETSUBITEMRECT takes its input in the rectangle it fills: the column in top and the kind
  // of rectangle in left.
  cell.top = kCommentColumn;
  cell.left = LVIR_LABEL;
  SendMessage(LVM_GETSUBITEMRECT, WPARAM(row), LPARAM(&cell));
  RECT bounds{};
  bounds.left = LVIR_BOUNDS;
  SendMessage(LVM_GETITEMRECT, WPARAM(row), LPARAM(&bounds));
  HWND edit = reinterpret_cast<HWND>(SendMessage(LVM_GETEDITCONTROL, 0, 0));
  if (!edit) return true;
  // The list places its edit over the first column; the pinned x keeps it over the comment cell
  // when the list moves it later.
  m_editor = std::make_unique<SubEdit>(edit, cell.left);
  m_editRow = row;
  // A reference to the comment is kept rather than its row, because rows can shift while the
  // editor is open.
  m_editComment = CommentAt(row);
  ::SetWindowTextW(edit, CellText(row, kCommentColumn).c_str());
  ::MoveWindow(edit, cell.left, cell.top, std::max<int>(cell.right - cell.left, 40),
               cell.bottom - cell.top, TRUE);
  HDC dc = ::GetDC(GetHandle());
  RECT row1 = bounds, cell1 = cell;
  // FillRect stops short of the bottom edge, so one pixel less keeps the grid line below the row.
  --row1.bottom;
  --cell1.bottom;
  ::FillRect(dc, &row1, ::GetSysColorBrush(COLOR_WINDOW));
  ::FillRect(dc, &cell1, ::GetSysColorBrush(COLOR_WINDOW));
  ::ReleaseDC(GetHandle(), dc);
  return false;
}

bool CommentsViewGrid::OnEndLabelEdit(owl::TNotify &n) {
  if (m_editColumn != kCommentColumn) return false;
  m_editColumn = 0;
  // The subclass comes off before the message goes out, as its handling may rebuild or repaint the
  // list.
  m_editor.reset();
  const auto &di = reinterpret_cast<const NMLVDISPINFOW &>(n);
  // The comment the editor was opened on, though the list may have changed under it.
  CComPtr<ITrevoComment> edited;
  edited.Attach(m_editComment.Detach());
  INT32 number = 0;
  // pszText is null when the user cancelled the edit, and then nothing is sent.
  if (di.item.iItem >= 0 && di.item.pszText && m_view && edited &&
      SUCCEEDED(edited->GetNumber(&number)))
    m_view->SendSetCommentText(number, di.item.pszText);
  m_editRow = -1;
  return false;  // the list's label is the channel column; it keeps no text of its own
}

void CommentsViewGrid::OnGetDispInfo(owl::TNotify &n) {
  auto &di = reinterpret_cast<NMLVDISPINFOW &>(n);
  LVITEMW &item = di.item;
  // A request for a row beyond the vector is left unanswered. Below, just the fields named in the
  // mask are filled.
  if (item.iItem < 0 || item.iItem >= Count()) return;
  if (item.mask & LVIF_IMAGE) item.iImage = -1;
  if (item.mask & LVIF_STATE) item.state = 0;
  if (item.mask & LVIF_INDENT) item.iIndent = 0;
  if (item.mask & LVIF_TEXT)
    CopyCell(item.pszText, item.cchTextMax, CellText(item.iItem, item.iSubItem).c_str());
}

void CommentsViewGrid::OnBeginDrag(owl::TNotify &n) {
  const auto &nm = reinterpret_cast<const NMLISTVIEW &>(n);
  m_dragging = true;
  // The row the drag began on stays the fixed end of the selected range. The capture keeps moves
  // and the button release coming while the pointer is outside the window.
  m_dragRow = nm.iItem;
  m_dragStart = nm.ptAction;
  ::SetCapture(GetHandle());
}

void CommentsViewGrid::EvMouseMove(owl::uint modKeys, const owl::TPoint &p) {
  owl::TListWindow::EvMouseMove(modKeys, p);
  if (!m_dragging) return;
  m_dragLast = p;
  const int row = RowAt(p);
  if (row < 0 || m_dragRow < 0 || m_dragRow >= Count()) return;
  const int low = std::min(row, m_dragRow), high = std::max(row, m_dragRow);
  // Sets each row anew, so shrinking the range also deselects: from row 5 up to row 2 selects 2 to
  // 5, and back down to 4 leaves 4 and 5.
  for (int i = 0; i < Count(); ++i) SetSel(i, i >= low && i <= high);
}

void CommentsViewGrid::EvLButtonUp(owl::uint modKeys, const owl::TPoint &p) {
  owl::TListWindow::EvLButtonUp(modKeys, p);
  if (!m_dragging) return;
  ::ReleaseCapture();
  m_dragging = false;
}

bool CommentsViewGrid::PreProcessMsg(MSG &msg) {
  // While the editor is open the key passes on, so that it deletes characters and not comments.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_DELETE && !m_editor) {
    if (m_view) m_view->SendDeleteComments();
    return true;
  }
  return owl::TListWindow::PreProcessMsg(msg);
}

DEFINE_RESPONSE_TABLE1(CommentsViewGrid, owl::TListWindow)
EV_NOTIFY_AT_CHILD(NM_DBLCLK, OnDoubleClick), EV_NOTIFY_AT_CHILD(LVN_ENDLABELEDITW, OnEndLabelEdit),
    EV_NOTIFY_AT_CHILD(LVN_BEGINLABELEDITW, OnBeginLabelEdit),
    EV_NOTIFY_AT_CHILD(LVN_ITEMACTIVATE, OnItemActivate),
    EV_NOTIFY_AT_CHILD(LVN_GETDISPINFOW, OnGetDispInfo),
    EV_NOTIFY_AT_CHILD(LVN_BEGINDRAG, OnBeginDrag), EV_WM_MOUSEMOVE, EV_WM_LBUTTONUP,
    END_RESPONSE_TABLE;
