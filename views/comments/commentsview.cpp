/*
 * Lays out the comment table with its filter, channel picker and buttons, and connects them to the
 * document. A click or a typed filter does not change the view directly: it is sent as a message,
 * and the handler named in the event table does the work, so the same change coming from elsewhere
 * takes the same path. Deletions and text changes run as actions in the document's undo history,
 * and the table's rows then follow the document's events. The picked channels are shared by the
 * comment views, while each table keeps a copy of the set.
 */
#include "views/comments/commentsview.h"

#include "platform/controls/stdctrl.h"
#include "platform/owl/gdi/printer.h"

#include <algorithm>
#include <vector>

#include "data/comments/commentiter.h"
#include "data/pages/triggersettings.h"
#include "data/settings/displayinterfaces.h"
#include "framework/application.h"
#include "framework/messagerecord.h"
#include "framework/printinterfaces.h"
#include "framework/vekids.h"
#include "messages/actions/actionbase.h"
#include "messages/actions/actionscomments.h"
#include "trevodoccore/executor.h"
#include "views/viewbase/sitenotify.h"
#include "views/viewbase/viewadaptor.h"

namespace comments {

// One set for the whole process, created with every channel on at first use. A view starts with
// what was last picked in any view; tables already open keep their own copy until their picker
// changes.
ZEL::Bitset &SharedChannels() {
  static ZEL::Bitset channels = ZELData::AllChannels();
  return channels;
}

namespace {

// The value of the first parameter on which OnViewNotification reads the comments again.
constexpr UINT kFrameworkViewNotify = 6;

// The average character width and the height of a font on the screen.
struct FontMeasure {
  // The starting values stand when the font cannot be measured, so the layout units derived from
  // them are never zero.
  int averageWidth = 6;
  int height = 13;
};

FontMeasure Measure(HFONT font) {
  FontMeasure m;
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, font);
  TEXTMETRICW tm{};
  if (::GetTextMetricsW(dc, &tm)) {
    m.averageWidth = int(tm.tmAveCharWidth);
    m.height = int(tm.tmHeight);
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return m;
}

// In pixels on the screen; an empty text gives 0, so a control without a window still yields a
// usable width in EvSize.
int TextWidth(HFONT font, const std::u16string &text) {
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return int(size.cx);
}

// The buffer has room for the terminator, and the result is cut to what was really copied, because
// the reported length can exceed the true one.
std::u16string WindowText(HWND hwnd) {
  if (!hwnd) return {};
  const int n = ::GetWindowTextLengthW(hwnd);
  std::u16string text(size_t(std::max(n, 0)) + 1, u'\0');
  const int got = ::GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(size_t(std::max(got, 0)));
  return text;
}

ZEL::String Res(UINT id, const char16_t *fallback) {
  return viewbase::DefaultViewName(id, fallback);
}

// Brings a button width to whole tens of u, rounding up.
int Tens(int w, double u) { return int(std::floor((w + 9 * u) / (10 * u)) * 10 * u); }

// The reference from QueryInterface is owned by holder, though its type is IUnknown; the returned
// pointer is the same one, borrowed. The caller must therefore keep holder alive as long as it
// uses the history. Null means there is no history to work with.
IUndoHistory *UndoHistoryOf(IUnknown *data, CComPtr<IUnknown> &holder) {
  if (!data || FAILED(data->QueryInterface(IID_IUndoHistory, reinterpret_cast<void **>(&holder.p))))
    return nullptr;
  return reinterpret_cast<IUndoHistory *>(holder.p);
}

}  // namespace

}  // namespace comments

using namespace comments;

// Creates just the child objects. Their windows are made by the base class in SetupWindow and get
// their size in EvSize, hence the zero rectangles. OWL deletes the children with their parent, and
// the stock font must not be deleted.
CommentsView::CommentsView(owl::TWindow *parent, IViewClass *viewClass, IDocView *docView,
                           IDocument *document, owl::TModule *module)
    : TrevoViewBase(parent, viewClass, docView, document, module) {
  Attr.Style |= WS_CHILD | WS_VISIBLE;
  m_font = HFONT(::GetStockObject(DEFAULT_GUI_FONT));
  m_grid = new CommentsViewGrid(this, GetDocumentData());
  m_picker = new ZELControls::ChannelPicker(this);
  m_goTo = new owl::TButton(this, kGoToId, Res(18512, u"Go To").c_str(), 0, 0, 0, 0);
  m_delete = new owl::TButton(this, kDeleteId, Res(18513, u"Delete").c_str(), 0, 0, 0, 0);
  m_showTimes =
      new owl::TCheckBox(this, kShowTimesId, Res(18514, u"Show Times").c_str(), 0, 0, 0, 0);
  m_filter = new StringEdit(this);
  m_filter->Attr.Style = kFilterStyle;
  m_filter->Attr.ExStyle |= WS_EX_CLIENTEDGE;
  m_filterLabel =
      new owl::TStatic(this, kFilterLabelId, Res(18519, u"Filter:").c_str(), 0, 0, 0, 0);
  m_filterLabel->Attr.ExStyle |= WS_EX_RIGHT;
  m_channelsLabel = new owl::TStatic(this, kChannelsLabelId,
                                     Res(18520, u"Display channels:").c_str(), 0, 0, 0, 0);
  m_channelsLabel->Attr.ExStyle |= WS_EX_RIGHT;
  m_showDates =
      new owl::TCheckBox(this, kShowDatesId, Res(18565, u"Show Dates").c_str(), 0, 0, 0, 0);
}

CommentsView::~CommentsView() = default;

ZEL::String CommentsView::DefaultTitle() {
  static const ZEL::String name = Res(18556, u"Comments");
  return name;
}

ZEL::String CommentsView::GetCopyCommandText() {
  static const ZEL::String text = Res(9704, u"&Copy Comment Text");
  return text;
}

ZEL::String CommentsView::GetPrintCommandText() {
  static const ZEL::String text = Res(9705, u"&Print Comments...");
  return text;
}

// An empty table cannot be printed, also when the filter or the channel choice has emptied it.
bool CommentsView::CanPrint() { return TrevoViewBase::CanPrint() && m_grid->Count() > 0; }

// Asked anew on each call, so a changed format shows up at the next paint. Without a document or
// its display settings the result is 0.
DWORD CommentsView::TimeFormat() const {
  CComPtr<IUnknown> face;
  if (!m_doc || FAILED(m_doc->DisplaySettingsFace(&face.p)) || !face) return 0;
  auto *settings = dynamic_cast<ItfTrevoDisplaySettings *>(face.p);
  return settings ? settings->TimeFormat() : 0;
}

// False until the check box has a window.
bool CommentsView::ShowsTimes() const {
  return m_showTimes->GetHandle() && m_showTimes->IsChecked();
}
bool CommentsView::ShowsDates() const {
  return m_showDates->GetHandle() && m_showDates->IsChecked();
}

void CommentsView::GetWindowClass(WNDCLASSW &wndClass) {
  TrevoViewBase::GetWindowClass(wndClass);
  // The controls are placed from the right and bottom edges too, so a change of size has to
  // repaint the whole client area.
  wndClass.style |= CS_HREDRAW | CS_VREDRAW;
  wndClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
}

// Null when the document data is absent or of another class; callers have to check.
CommentsViewDocument *CommentsView::ViewDocument() const {
  return dynamic_cast<CommentsViewDocument *>(GetDocumentData());
}

void CommentsView::SetupWindow() {
  // The document's filter goes into the edit before it is made, so that no change is sent.
  if (const CommentsViewDocument *doc = ViewDocument())
    m_filterText = doc->CommentsFilterText().c_str();
  // The base call makes the child windows, and with them the table fills itself for the first
  // time, so the filter has to be known before it.
  ++m_filterEchoGuard;
  m_filter->SetCaption(m_filterText.c_str());
  TrevoViewBase::SetupWindow();
  --m_filterEchoGuard;
  const int u = Measure(m_font).averageWidth;
  // Sized from a sample text with six decimals plus a margin of two average characters. These
  // members keep the width while the column is hidden.
  m_timeColumnWidth = TextWidth(m_font, u"12:03:28.433994 p.m.") + 2 * u;
  m_dateColumnWidth = TextWidth(m_font, u"24/08/2015") + 2 * u;
  HWND grid = m_grid->GetHandle();
  ::SendMessageW(grid, LVM_SETCOLUMNWIDTH, kChannelColumn,
                 TextWidth(m_font, Res(18518, u"Channel").c_str()) + 2 * u);
  ::SendMessageW(grid, LVM_SETCOLUMNWIDTH, kNumberColumn,
                 TextWidth(m_font, Res(18517, u"Number").c_str()) + 2 * u);
  ::SendMessageW(grid, LVM_SETCOLUMNWIDTH, kCommentColumn, 761);
  ::SendMessageW(grid, LVM_SETCOLUMNWIDTH, kTimeColumn, m_timeColumnWidth);
  ::SendMessageW(grid, LVM_SETCOLUMNWIDTH, kDateColumn, m_dateColumnWidth);
  ::SendMessageW(grid, LVM_ENSUREVISIBLE, 0, FALSE);
  for (owl::TWindow *w :
       std::initializer_list<owl::TWindow *>{m_picker, m_filter, m_goTo, m_delete, m_showTimes,
                                             m_showDates, m_filterLabel, m_channelsLabel, m_grid})
    if (w->GetHandle()) ::SendMessageW(w->GetHandle(), WM_SETFONT, WPARAM(m_font), FALSE);
  m_showTimes->Check();
  // Comes before the selection is applied: it gives the picker its channels and sets
  // m_channelCount, which bounds the loop in ApplyChannelChoice.
  RefreshChannelPicker();
  m_picker->SetSelection(SharedChannels());
  ApplyChannelChoice();
  // Dates start hidden, which for a column means width 0; the measured width stays in
  // m_dateColumnWidth for ShowColumn.
  m_showDates->Uncheck();
  ::SendMessageW(grid, LVM_SETCOLUMNWIDTH, kDateColumn, 0);
  // The columns as the document last had them.
  ReplaySetting(kShowTimesMsg);
  ReplaySetting(kShowDatesMsg);
}

// Works in units that scale with the font: u is a quarter of the average width, v an eighth of the
// height. A font of 6 by 13 gives u = 1.5 and v = 1.625. The top row holds the channel picker and
// the filter, the bottom row the check boxes and buttons, and the table takes what lies between.
void CommentsView::EvSize(owl::uint sizeType, const owl::TSize &size) {
  TrevoViewBase::EvSize(sizeType, size);
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  const FontMeasure m = Measure(m_font);
  const double u = m.averageWidth / 4.0, v = m.height / 8.0;
  const int width = client.right, height = client.bottom;
  auto place = [](owl::TWindow *w, double x, double y, double cx, double cy) {
    // A size message can arrive before the children have windows; those are passed over.
    if (w->GetHandle()) ::MoveWindow(w->GetHandle(), int(x), int(y), int(cx), int(cy), TRUE);
  };
  const double w1 = TextWidth(m_font, WindowText(m_channelsLabel->GetHandle())) + 4 * u;
  place(m_channelsLabel, 7 * u, v + 2, w1, 9 * v);
  // The height given to a combo box includes its drop-down list, so it says nothing about the
  // space the closed field takes.
  place(m_picker, w1 + 9 * u, 2, 100 * u, 120 * v);
  // The picker's height is that of its closed field, not of its drop-down.
  int pickerHeight = 0;
  COMBOBOXINFO info{};
  // GetComboBoxInfo fails unless the size field is set first.
  info.cbSize = sizeof info;
  if (m_picker->GetHandle() && ::GetComboBoxInfo(m_picker->GetHandle(), &info))
    pickerHeight = int(info.rcButton.bottom + 2);
  const double gridTop = std::max<double>(14 * v, pickerHeight + 2);
  // The 28 v kept free hold the bottom row. With v = 1.625, a client height of 400 and a table top
  // of 23, the table is 331 high and ends at 354, while the buttons begin at 365.
  place(m_grid, 0, gridTop, width, height - 28 * v - int(gridTop));
  if (m_grid->GetHandle()) ::InvalidateRect(m_grid->GetHandle(), nullptr, FALSE);
  const double row = height - 21 * v, buttonHeight = 14 * v;
  // The width is rounded up to whole tens of u and is at least 50 u. With u = 1.5 a text of 70
  // needs 82, which becomes 90. The buttons are placed from the right, so Delete depends on the
  // left edge of Go To.
  const double goToWidth = std::max<double>(
      Tens(TextWidth(m_font, WindowText(m_goTo->GetHandle())) + int(8 * u), u), 50 * u);
  const double goToLeft = width - 7 * u - goToWidth;
  place(m_goTo, goToLeft, row, goToWidth, buttonHeight);
  const double deleteWidth = Tens(
      std::max<int>(TextWidth(m_font, WindowText(m_delete->GetHandle())) + int(8 * u), int(50 * u)),
      u);
  place(m_delete, goToLeft - 4 * u - deleteWidth, row, deleteWidth, buttonHeight);
  const double datesWidth = TextWidth(m_font, WindowText(m_showDates->GetHandle())) + 14 * u + 10;
  place(m_showDates, 7 * u, row + 3 * v, datesWidth, 10 * v);
  const double timesWidth = TextWidth(m_font, WindowText(m_showTimes->GetHandle())) + 14 * u + 10;
  place(m_showTimes, datesWidth + 23 * u, row + 3 * v, timesWidth, 10 * v);
  // The picker ends at w1 + 109 u, which leaves 10 u before the label.
  const double labelLeft = w1 + 119 * u;
  const double labelWidth = 1.3 * TextWidth(m_font, WindowText(m_filterLabel->GetHandle())) + 8 * u;
  place(m_filterLabel, labelLeft, v + 2, labelWidth, (10 * v + 2 * v + 2) - (v + 2));
  const double editLeft = labelLeft + labelWidth + 4 * u;
  // The edit takes the rest of the row up to 4 u from the right edge.
  place(m_filter, editLeft, 2, width - 4 * u - editLeft, 12 * v);
}

// ---- Sending ------------------------------------------------------------------------------

void CommentsView::SendBool(DWORD id, bool value) {
  Trevo::RecordWriter record;
  record.U32(value ? 1 : 0);
  SendIdMessage(GetRawTarget(), MessageIdRecord{id, 0, nullptr, record.Data()}, 0);
}

// Sends the comment's number, not its row, since a row means nothing outside this table. The event
// table of this view has no entry for the message.
void CommentsView::SendShowComment(LONG number) {
  Trevo::RecordWriter record;
  record.U32(DWORD(number), VEKARG_ID);
  SendIdMessage(GetRawTarget(), MessageIdRecord{kShowCommentMsg, 0, nullptr, record.Data()}, 0);
}

// Carries no arguments: OnDeleteComments reads the selection of the table when the message
// arrives.
void CommentsView::SendDeleteComments() {
  SendIdMessage(GetRawTarget(), MessageIdRecord{kDeleteCommentsMsg, 0, nullptr, nullptr}, 0);
}

void CommentsView::SendSetCommentText(LONG number, const std::u16string &text) {
  // String values travel as the characters of a string object, which the message holds.
  Trevo::RecordWriter record;
  // The order of number and text must match the parameters of OnSetCommentText.
  record.U32(DWORD(number), VEKARG_ID).Text(ZEL::String(text.c_str()));
  SendIdMessage(GetRawTarget(), MessageIdRecord{VEKIds::SetCommentText, 0, nullptr, record.Data()},
                0);
}

// ---- Control notifications ----------------------------------------------------------------

void CommentsView::OnShowTimesClicked() { SendBool(kShowTimesMsg, m_showTimes->GetCheck() == 1); }

void CommentsView::OnShowDatesClicked() { SendBool(kShowDatesMsg, m_showDates->GetCheck() == 1); }

// With several rows selected the topmost counts, because SelectedRows is sorted. Without a
// selection nothing is sent.
void CommentsView::OnGoToClicked() {
  const std::vector<int> rows = m_grid->SelectedRows();
  ITrevoComment *c = rows.empty() ? nullptr : m_grid->CommentAt(rows.front());
  INT32 number = 0;
  if (c && SUCCEEDED(c->GetNumber(&number))) SendShowComment(number);
}

void CommentsView::OnFilterChanged() {
  if (m_filterEchoGuard) return;  // the view is writing the edit or sending its text
  // Raised while sending, so that OnSetFilterText does not write the text back into the edit the
  // user is typing in, which would move the caret.
  ++m_filterEchoGuard;
  const ZEL::String text(WindowText(m_filter->GetHandle()).c_str());
  Trevo::RecordWriter record;
  record.Text(text);
  SendIdMessage(GetRawTarget(), MessageIdRecord{kSetFilterTextMsg, 0, nullptr, record.Data()}, 0);
  --m_filterEchoGuard;
}

void CommentsView::OnChannelsChanged() { ApplyChannelChoice(); }

// Stores the choice for later views and copies it to the table channel by channel, up to
// m_channelCount. Before the table has its window the set is just stored, with no rebuild.
void CommentsView::ApplyChannelChoice() {
  SharedChannels() = m_picker->GetSelection();
  for (int i = 0; i < m_channelCount; ++i)
    m_grid->SetChannel(ULONG(i), SharedChannels().GetBit(ULONG(i)));
  if (!m_grid->IsMade()) return;
  m_grid->Rebuild();
  m_grid->Repaint();
}

// Also updates m_channelCount, with a negative count taken as 0. A channel without a title keeps
// its entry with an empty text, so the picker's keys stay equal to the 0-based channel numbers.
void CommentsView::RefreshChannelPicker() {
  LONG count = 0;
  if (m_doc) m_doc->GetNumDataChannels(&count);
  m_channelCount = std::max<LONG>(count, 0);
  ZELControls::ChannelPicker::ChannelMap titles;
  for (int i = 0; i < m_channelCount; ++i) {
    CComPtr<IZELString> title;
    ZEL::String text;
    if (m_doc && SUCCEEDED(m_doc->QueryChannelTitle(i, &title.p)) && title)
      text = ZEL::String::FromInterface(title);
    titles[unsigned(i)] = text;
  }
  m_picker->SetChannels(titles);
}

// ---- Messages and events ------------------------------------------------------------------

int CommentsView::OnDeleteComments() {
  const std::vector<int> rows = m_grid->SelectedRows();
  if (rows.empty()) return 0;
  // Selection belongs to row numbers, so after the removal it would fall on the comments that move
  // up. The rows were read before.
  m_grid->ClearSelection();
  // Holds references, because the rows leave the table in OnCommentsRemoved, which may run while
  // the action still needs the comments.
  std::vector<CComPtr<ITrevoComment>> doomed;
  for (int row : rows)
    if (ITrevoComment *c = m_grid->CommentAt(row)) doomed.emplace_back(c);
  CComPtr<IUnknown> holder;
  IUndoHistory *history = UndoHistoryOf(GetDocumentData(), holder);
  if (!history || !m_doc || doomed.empty()) return 0;
  CComPtr<IAction> action(new Trevo::DeleteComments(m_doc, std::move(doomed)));
  history->Execute(action);
  return 0;
}

int CommentsView::OnSetCommentText(DWORD number, ZEL::String text) {
  // Looks in the record data and not in the table, so a comment hidden by the filter can be
  // changed too.
  ITrevoComment *c = FindCommentByNumber(m_grid->RecordData(), LONG(number));
  CComPtr<IUnknown> holder;
  IUndoHistory *history = UndoHistoryOf(GetDocumentData(), holder);
  if (!c || !history || !m_doc) return 0;  // the document refuses a comment it has not
  CComPtr<IAction> action(new Trevo::SetCommentTextAction(m_doc, c, text));
  history->Execute(action);
  // The table keeps no copy of the text; a repaint makes it read the comment again.
  if (m_grid->GetHandle()) ::InvalidateRect(m_grid->GetHandle(), nullptr, FALSE);
  return 0;  // taken, so the document's own row does not change the text a second time
}

// Opens the editor on the comment with this number. A comment that is not listed, for instance
// because of the filter, leaves just the selection cleared.
int CommentsView::OnSelectComment(DWORD number) {
  m_grid->ClearSelection();
  for (int row = 0; row < m_grid->Count(); ++row) {
    INT32 n = 0;
    if (FAILED(m_grid->CommentAt(row)->GetNumber(&n)) || DWORD(n) != number) continue;
    // The list control opens its label editor only while it has the focus, so this must come
    // before EditRow.
    if (m_grid->GetHandle()) ::SetFocus(m_grid->GetHandle());
    m_grid->EditRow(row);
  }
  return 0;
}

// A hidden column has width 0, and width remembers what to restore. If the user widens a column
// from 122 to 150, hiding stores 150 and showing brings 150 back.
void CommentsView::ShowColumn(int column, int &width, owl::TCheckBox &box, bool show) {
  HWND grid = m_grid->GetHandle();
  if (show) {
    if (grid) ::SendMessageW(grid, LVM_SETCOLUMNWIDTH, WPARAM(column), width);
  } else if (grid) {
    const int current = int(::SendMessageW(grid, LVM_GETCOLUMNWIDTH, WPARAM(column), 0));
    // Hiding a column that is already hidden must not overwrite the remembered width with 0.
    if (current > 0) {
      width = current;
      ::SendMessageW(grid, LVM_SETCOLUMNWIDTH, WPARAM(column), 0);
    }
  }
  // Brings the box in line when the message did not come from a click on it.
  if (box.GetHandle() && box.IsChecked() != show) box.SetCheck(show ? 1 : 0);
}

int CommentsView::OnShowTimes(bool show) {
  ShowColumn(kTimeColumn, m_timeColumnWidth, *m_showTimes, show);
  return 0;
}

int CommentsView::OnShowDates(bool show) {
  ShowColumn(kDateColumn, m_dateColumnWidth, *m_showDates, show);
  return 0;
}

// Stores the text in the view and the document before Rebuild, which asks the view for the filter.
int CommentsView::OnSetFilterText(ZEL::String text) {
  m_filterText = text.c_str();
  if (CommentsViewDocument *doc = ViewDocument()) doc->SetCommentsFilterText(text);
  // A raised guard means the text comes from this edit and is already there. Otherwise the guard
  // is raised around the write, since setting the text triggers EN_CHANGE and would send the
  // message again.
  if (!m_filterEchoGuard && m_filter->GetHandle()) {
    ++m_filterEchoGuard;
    ::SetWindowTextW(m_filter->GetHandle(), m_filterText.c_str());
    --m_filterEchoGuard;
  }
  m_grid->Rebuild();
  m_grid->Repaint();
  return 0;
}

int CommentsView::OnCopy() {
  // The copy follows the check boxes: a hidden time or date column is not copied.
  m_grid->Copy(ShowsTimes(), ShowsDates());
  return 0;
}

// Covers the record from position 0 to its end, with the channel set of the table; without record
// data the end stays 0.
std::unique_ptr<CommentsViewPrintout> CommentsView::MakePrintout() {
  ULONGLONG end = 0;
  CComPtr<IRecordData> data;
  if (m_doc) m_doc->GetRecordData(&data.p);
  if (data) data->GetEndPosition(0, &end);
  return std::make_unique<CommentsViewPrintout>(GetViewName(), data, TimeFormat(),
                                                m_grid->Channels(), 0, end);
}

// The hook, when set, takes the place of any printer. Otherwise the application's printer does the
// work; without one, printing falls back to an OWL printer of its own and a preview does nothing.
// The printout is destroyed on return, so no receiver may keep it.
void CommentsView::RunPrintout(bool preview) {
  if (!CanPrint()) return;
  std::unique_ptr<CommentsViewPrintout> printout = MakePrintout();
  if (printHook) {
    printHook(*printout, preview);
  } else {
    // The application's printer object, through its face for the framework's printouts.
    IVEKApplication *application = VEK::GetApplication();
    CComPtr<IVEKPrinter> printer;
    if (application) application->GetPrinter(&printer.p);
    VEKPrinterOwlFace *face = printer ? VEKPrinterOwlFaceOf(printer) : nullptr;
    if (face && preview) {
      face->PreviewOwl(*printout);
    } else if (face) {
      face->PrintOwl(*printout, true);
    } else if (!preview) {
      owl::TPrinter own;
      own.Print(this, *printout, true);
    }
  }
}

int CommentsView::OnPrint() {
  RunPrintout(false);
  return 0;
}

HRESULT CommentsView::OnPrintPreview() {
  RunPrintout(true);
  return S_OK;
}

int CommentsView::OnSelectAll() {
  m_grid->SelectAll();
  if (m_grid->GetHandle()) ::SetFocus(m_grid->GetHandle());
  return 0;
}

// Reads everything again; used for document events that do not say which comments are concerned,
// and by OnCommentsChanged.
LONG CommentsView::OnRebuild() {
  m_grid->Rebuild();
  m_grid->Repaint();
  return 0;
}

// A repaint is enough, because date and time texts are made while painting.
LONG CommentsView::OnDateFormatChanged() {
  if (m_grid->GetHandle()) ::InvalidateRect(m_grid->GetHandle(), nullptr, TRUE);
  return 0;
}

// Refreshes titles and count; the table's own set is next written when ApplyChannelChoice runs.
LONG CommentsView::OnChannelCountChanged() {
  RefreshChannelPicker();
  return 0;
}

LONG CommentsView::OnCommentsAdded(ISubject *, void *args) {
  const auto *e = static_cast<const Actions::CommentsEventRecord *>(args);
  if (!e) return 0;
  // Takes the new comments from the event instead of reading the record again.
  m_grid->Append(e->count, e->comments);
  m_grid->Repaint();
  return 0;
}

LONG CommentsView::OnCommentsRemoved(ISubject *, void *args) {
  const auto *e = static_cast<const Actions::CommentsEventRecord *>(args);
  if (!e) return 0;
  m_grid->Remove(e->count, e->comments);
  m_grid->Repaint();
  return 0;
}

// A changed text can bring a comment into the filter or out of it, so one numbered comment among
// the changed ones is enough for a full rebuild. Others are not in the table and need nothing.
LONG CommentsView::OnCommentsChanged(ISubject *, void *args) {
  const auto *e = static_cast<const Actions::CommentsEventRecord *>(args);
  for (DWORD i = 0; e && e->comments && i < e->count; ++i) {
    DWORD flags = 0;
    if (e->comments[i] && SUCCEEDED(e->comments[i]->GetFlags(&flags)) &&
        (flags & CommentFlags::kNumbered))
      return OnRebuild();
  }
  return 0;
}

// The answer is written into the caller's record: minimum width first, then height.
LONG CommentsView::OnSizing(ISubject *, void *args) {
  auto *record = static_cast<SiteNotification::SizingRecord *>(args);
  if (record && record->minimum) {
    record->minimum[0] = kMinWidth;
    record->minimum[1] = kMinHeight;
  }
  return 0;
}

// The menu text is set even when the document permits no change, so the command then shows its
// name but stays disabled. Without a history it is disabled as well; document data of another
// class leaves the decision to the history.
HRESULT CommentsView::UndoRedoEnable(IVEKCommandEnabler *enabler, bool redo) {
  if (!enabler) return E_POINTER;
  CComPtr<IUnknown> holder;
  IUndoHistory *history = UndoHistoryOf(GetDocumentData(), holder);
  VARIANT_BOOL can = VARIANT_FALSE;
  if (history) {
    CComPtr<IZELString> text;
    if (SUCCEEDED(redo ? history->GetRedoText(&text.p) : history->GetUndoText(&text.p)) && text)
      enabler->SetText(text);
    const CommentsViewDocument *doc = ViewDocument();
    if (!doc || doc->PermitsChange()) redo ? history->CanRedo(&can) : history->CanUndo(&can);
  }
  return enabler->Enable(can != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CommentsView::CeUndo(IVEKCommandEnabler *enabler) { return UndoRedoEnable(enabler, false); }
HRESULT CommentsView::CeRedo(IVEKCommandEnabler *enabler) { return UndoRedoEnable(enabler, true); }

// Uses the same test as RunPrintout, so an enabled command does not end there without effect for
// lack of rows.
HRESULT CommentsView::CePrintComments(IVEKCommandEnabler *enabler) {
  if (!enabler) return E_POINTER;
  return enabler->Enable(CanPrint() ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CommentsView::CeSelectAll(IVEKCommandEnabler *enabler) {
  return enabler ? enabler->Enable(VARIANT_TRUE) : E_POINTER;
}

owl::TResult CommentsView::OnViewNotification(owl::TParam1 p1, owl::TParam2) {
  // Other notifications go on to the default handling; answering TRUE for them would claim them as
  // handled.
  if (p1 != kFrameworkViewNotify) return DefaultProcessing();
  OnRebuild();
  return TRUE;
}

// ---- Tables -------------------------------------------------------------------------------

VEK_BEGIN_EVENT_TABLE(CommentsView, TrevoViewBase)
VEKSubjectEventRow<&CommentsView::OnRebuild>(&VEKDynamicId<GUID_VEKDocumentSpace, 4>),
    VEKSubjectEventRow<&CommentsView::OnRebuild>(&VEKDynamicId<GUID_VEKDocumentSpace, 35>),
    VEKSubjectEventRow<&CommentsView::OnDateFormatChanged>(&VEKDynamicId<GUID_VEKDocumentSpace, 2>),
    VEKSubjectEventRow<&CommentsView::OnCommentsAdded>(&VEKDynamicId<GUID_VEKDocumentSpace, 10>),
    VEKSubjectEventRow<&CommentsView::OnCommentsRemoved>(&VEKDynamicId<GUID_VEKDocumentSpace, 11>),
    VEKSubjectEventRow<&CommentsView::OnCommentsChanged>(&VEKDynamicId<GUID_VEKDocumentSpace, 25>),
    VEKSubjectEventRow<&CommentsView::OnChannelCountChanged>(
        &VEKDynamicId<GUID_VEKDocumentSpace, 3>),
    VEKMessageRow<&CommentsView::OnDeleteComments>(VEKConstId<kDeleteCommentsMsg>),
    VEKMessageRow<&CommentsView::OnSetCommentText>(VEKConstId<VEKIds::SetCommentText>),
    VEKMessageRow<&CommentsView::OnSelectComment>(VEKConstId<kSelectCommentMsg>),
    VEKMessageRow<&CommentsView::OnPrint>(VEKConstId<VEKIds::PrintMsg>),
    VEKMessageRow<&CommentsView::OnCopy>(VEKConstId<VEKIds::CopyMsg>),
    VEKMessageRow<&CommentsView::OnSelectAll>(VEKConstId<VEKIds::SelectAllMsg>),
    VEKSubjectEventRow<&CommentsView::OnSizing>(VEKConstId<SiteNotification::Sizing>),
    VEKEnableRow<&CommentsView::CeUndo>(VEKConstId<VEKIds::CmdUndo>),
    VEKEnableRow<&CommentsView::CeRedo>(VEKConstId<VEKIds::CmdRedo>),
    VEKCommandRow<&CommentsView::OnPrintPreview>(VEKConstId<VEKIds::CmdPrintPreview>),
    VEKEnableRow<&CommentsView::CePrintComments>(VEKConstId<VEKIds::CmdPrintPreview>),
    VEKEnableRow<&CommentsView::CeSelectAll>(VEKConstId<VEKIds::CmdSelectAll>),
    VEKMessageRow<&CommentsView::OnShowTimes>(VEKConstId<kShowTimesMsg>),
    VEKMessageRow<&CommentsView::OnShowDates>(VEKConstId<kShowDatesMsg>),
    VEKMessageRow<&CommentsView::OnSetFilterText>(VEKConstId<kSetFilterTextMsg>),
    VEK_END_EVENT_TABLE(CommentsView, TrevoViewBase)

        DEFINE_RESPONSE_TABLE1(CommentsView, TrevoViewBase) EV_WM_SIZE,
    EV_MESSAGE(owl::WM_OWLVIEW, OnViewNotification),
    EV_CHILD_NOTIFY(kShowTimesId, BN_CLICKED, OnShowTimesClicked),
    EV_CHILD_NOTIFY(kDeleteId, BN_CLICKED, OnDeleteClicked),
    EV_CHILD_NOTIFY(kGoToId, BN_CLICKED, OnGoToClicked),
    EV_CHILD_NOTIFY(kFilterId, EN_CHANGE, OnFilterChanged),
    EV_CHILD_NOTIFY(ZELControls::ChannelPicker::kControlId, EN_CHANGE, OnChannelsChanged),
    EV_CHILD_NOTIFY(kShowDatesId, BN_CLICKED, OnShowDatesClicked), END_RESPONSE_TABLE;
