/*
 * Draws the data pad as a grid and lets the user set up columns and add rows. The pad's change
 * listener calls DataPadGrid::Refresh, which rebuilds the columns if their number or titles differ
 * and otherwise only updates the row count; the grid then fetches the visible cells through
 * GetCellData, and DataPadCell paints them. Clicks on titles travel back through a handler and a
 * posted message to the column dialog, and the menu's row commands go to the document as messages.
 */
#include "analysis/datapad/datapadwindow.h"

#include <cmath>
#include <cstdio>

#include "analysis/datapad/datapadcolumndialog.h"
#include "framework/messaging/sender.h"
#include "framework/vekids.h"
#include "platform/win/menu.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/gdi/gdiobjec.h"
#include "utility/text/zelstring.h"

namespace datapad {

std::u16string CellText(const CellValue &cell) {
  if (const double *d = std::get_if<double>(&cell)) {
    if (std::isnan(*d)) return u"NaN";
    char text[32];
    // Ten significant digits without trailing zeros: 0.1 + 0.2 shows as 0.3, and 12345678901 as
    // 1.23456789e+10. The longest result, with sign and three-digit exponent, fits easily in 32
    // characters.
    std::snprintf(text, sizeof text, "%.10g", *d);
    return ZEL::String::FromUtf8(text).ToStdWString();
  }
  if (const LONG *v = std::get_if<LONG>(&cell))
    return ZEL::String::FromUtf8(std::to_string(*v)).ToStdWString();
  if (const std::u16string *t = std::get_if<std::u16string>(&cell)) return *t;
  return std::u16string();
}

namespace {

// A column's painting cell: a static control that never edits (the grid then keeps the keys
// on its scroll bar) and paints the cell's text.
class DataPadCell final : public owl::TStatic, public TGCell {
 public:
  DataPadCell(owl::TWindow *parent, int id) : owl::TStatic(parent, id, u"", 0, 0, 130, 19) {}
  void PaintCell(owl::TDC &dc, const owl::TRect &rect, const void *data, uint format) override {
    owl::TColor background = owl::TColor::SysColor(COLOR_WINDOW);
    owl::TColor text = owl::TColor::SysColor(COLOR_WINDOWTEXT);
    if (Grid) {
      HBRUSH brush = nullptr;
      owl::TColor b, t;
      if (Grid->GetCellColors(Grid->RowFromY(rect.top), GetId(), false, b, t, brush)) {
        background = b;
        text = t;
      }
    }
    owl::TBrush fill(background);
    dc.FillRect(rect, fill);
    auto *value = static_cast<LPCWSTR>(data);
    // The background is filled before this return, so an empty cell still wipes out what was
    // painted there earlier.
    if (!value || !*value) return;
    owl::TRect inner(rect.left + 3, rect.top, rect.right - 3, rect.bottom);
    dc.SetTextColor(text);
    dc.SetBkColor(background);
    dc.DrawText(value, -1, inner, static_cast<owl::uint16>(format | DT_VCENTER | DT_SINGLELINE |
                                                         DT_NOPREFIX));
  }
  int GetCellHeight() override { return 19; }
  int GetCellWidth() override { return 130; }
};

}  // namespace

DataPadGrid::DataPadGrid(owl::TWindow *parent, DataPad *pad) : TGrid(parent, 100), m_pad(pad) {
  Init(0, 0, 0, 2, gfVScroll | gfHScroll | gfTitles | gfRowHeaders | gfSingleSelection);
  SetRowHeaderWidth(7);
  Rebuild();
}

std::vector<std::u16string> DataPadGrid::Titles() const {
  std::vector<std::u16string> titles;
  for (size_t i = 0; i < m_pad->ColumnCount(); ++i) {
    // Gives "Name (channel, units)", or "Name (channel)" while the pad has no units text for the
    // column.
    std::u16string title = m_pad->ColumnTitle(i) + u" (" + m_pad->ColumnChannelText(i);
    const std::u16string units = m_pad->ColumnUnitsText(i);
    if (!units.empty()) title += u", " + units;
    title += u")";
    titles.push_back(std::move(title));
  }
  return titles;
}

void DataPadGrid::Rebuild() {
  while (GridColumn *c = GetFirstColumn()) RemoveColumn(c, true);
  // The count and titles are remembered as what the grid now shows; Refresh compares the pad with
  // them to see whether a rebuild is due.
  m_columns = m_pad->ColumnCount();
  m_titles = Titles();
  for (size_t i = 0; i < m_columns; ++i) {
    // The control's id carries the column's index: column 2 gets 1002. GetCellData and
    // TitleReleased subtract the base to get the index back.
    auto *cell = new DataPadCell(this, kFirstColumnId + int(i));
    AddColumn(cell, m_titles[i].c_str(), DT_RIGHT, false);
  }
  if (m_addColumn) AddColumn(new DataPadCell(this, kAddColumnId), u"", DT_LEFT, false);
  SetRowCount(int(m_pad->Rows().size()));
  // The constructor gets here before the window exists, when there is nothing to repaint.
  if (GetHandle()) InvalidateVisibleRows();
}

void DataPadGrid::SetAddColumnHandler(std::function<void(LONG)> handler) {
  m_addColumn = std::move(handler);
  Rebuild();
}

void DataPadGrid::TitleReleased(GridColumn *column) {
  TGrid::TitleReleased(column);
  if (!m_addColumn || !column || !column->Control) return;
  const int id = column->Control->GetId();
  // The blank column, id 999, asks for a new column with -1; id 1002 asks for column 2. Other ids,
  // such as the row header's, do nothing.
  if (id == kAddColumnId)
    m_addColumn(-1);
  else if (id >= kFirstColumnId && size_t(id - kFirstColumnId) < m_columns)
    m_addColumn(LONG(id - kFirstColumnId));
}

void DataPadGrid::Refresh() {
  // A column set up anew or a first result's units change the titles.
  if (m_pad->ColumnCount() != m_columns || Titles() != m_titles) {
    Rebuild();
    return;
  }
  UpdateRowCount(int(m_pad->Rows().size()));
  if (GetHandle()) InvalidateVisibleRows();
}

void *DataPadGrid::GetCellData(int row, int id) {
  if (id == 0) {  // the row header: rows from 1
    if (row < 0 || size_t(row) >= m_pad->Rows().size()) return nullptr;
    // The text lives in m_text, so the pointer returned is good only until the next call that
    // makes a text.
    m_text = ZEL::String::FromUtf8(std::to_string(row + 1)).ToStdWString();
    return m_text.data();
  }
  // The blank last column's id, 999, lies below the first column's and so has no data.
  if (id < kFirstColumnId) return nullptr;
  const size_t column = size_t(id - kFirstColumnId);
  if (row < 0 || size_t(row) >= m_pad->Rows().size() || column >= m_columns) return nullptr;
  if (row > m_highestAsked) m_highestAsked = row;
  const DataPadRow &r = m_pad->Rows()[size_t(row)];
  // A row may hold fewer cells than the pad has columns; the ones it lacks show as empty.
  m_text = column < r.cells.size() ? CellText(r.cells[column]) : std::u16string();
  return m_text.data();
}

DataPadWindow::DataPadWindow(owl::TWindow *parent, DataPad *pad)
    : owl::TWindow(parent, u"Data Pad"), m_pad(pad) {
  m_grid = new DataPadGrid(this, pad);
  m_pad->SetChangeListener([this] { m_grid->Refresh(); });
}

// The listener captures this window, and the pad can outlive it, so the listener must go before
// the window does. The body runs while m_pad still holds its reference.
DataPadWindow::~DataPadWindow() { m_pad->SetChangeListener(nullptr); }

namespace {
// Posted by the blank column's title: the dialog runs once the click is over.
constexpr UINT kRunColumnDialog = WM_USER + 0x107;
}  // namespace

void DataPadWindow::EnableColumnSetup() {
  m_grid->SetAddColumnHandler([this](LONG column) {
    // The column index, -1 included, travels in the first parameter and is turned back into a LONG
    // in WindowProc. Running the dialog here instead would let a rebuild remove the grid's columns
    // while the title click is still being handled.
    if (GetHandle()) ::PostMessageW(GetHandle(), kRunColumnDialog, owl::TParam1(column), 0);
  });
}

bool DataPadWindow::RunColumnDialog(LONG column) {
  DataPadColumnDialog dialog(this, m_pad, column);
  // Needs both OK and a valid column index, so a cancelled dialog gives false.
  return dialog.Execute() == IDOK && dialog.AddedColumn() >= 0;
}

void DataPadWindow::ShowContextMenu(POINT screen) {
  // The ids start at 1 because TrackPopupMenu with TPM_RETURNCMD answers 0 when the menu is
  // dismissed without a choice.
  enum : UINT { kAddRow = 1, kMultipleAdd, kAddColumn };
  HMENU menu = ::CreatePopupMenu();
  if (!menu) return;
  ::AppendMenuW(menu, MF_STRING, kAddRow, u"&Add to Data Pad");
  ::AppendMenuW(menu, MF_STRING, kMultipleAdd, u"&Multiple Add to Data Pad...");
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING, kAddColumn, u"Add &Column...");
  // From the keyboard (-1, -1): at the window's top left corner.
  if (screen.x == -1 && screen.y == -1) {
    screen = POINT{0, 0};
    ::ClientToScreen(GetHandle(), &screen);
  }
  const UINT chosen = UINT(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                            screen.x, screen.y, 0, GetHandle(), nullptr));
  ::DestroyMenu(menu);
  // Only this command is carried out by the window itself; the other two need a document that
  // takes messages, and without one they do nothing.
  if (chosen == kAddColumn) {
    RunColumnDialog(-1);
    return;
  }
  // The rows are added by the document, as its menu commands add them: one undoable step each.
  CComPtr<IMessageHandler> document;
  if (!chosen || !m_pad || !m_pad->Host() ||
      FAILED(m_pad->Host()->QueryInterface(IID_IMessageHandler,
                                           reinterpret_cast<void **>(&document.p))) ||
      !document)
    return;
  const DWORD id = chosen == kAddRow ? VEKIds::Space87D10242_1() : VEKIds::RepeatSelectSettings;
  VEKMessageSender sender;
  sender.SetTarget(document, false);
  sender.SendIdMessage(document, MessageIdRecord{id, 0, nullptr}, 0);
}

void DataPadWindow::SetupWindow() {
  owl::TWindow::SetupWindow();
  owl::TRect client = GetClientRect();
  m_grid->MoveWindow(client, true);
}

void DataPadWindow::EvSize(uint sizeType, const owl::TSize &size) {
  owl::TWindow::EvSize(sizeType, size);
  // A size message can come before the grid has its handle; SetupWindow then does the first
  // placing.
  if (m_grid->GetHandle()) m_grid->MoveWindow(owl::TRect(0, 0, size.cx, size.cy), true);
}

owl::TResult DataPadWindow::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (msg == WM_NEXTDLGCTL) {
    // With a nonzero second parameter the first is the handle of the window to focus. The other
    // form, which asks for the next or previous control, is swallowed, as there is no dialog here
    // to move through.
    if (p2 && p1) ::SetFocus(reinterpret_cast<HWND>(p1));
    return 0;
  }
  if (msg == kRunColumnDialog) {
    RunColumnDialog(LONG(p1));
    return 0;
  }
  if (msg == WM_CONTEXTMENU) {
    // The coordinates are taken as signed values: points on a screen left of or above the main one
    // are negative, and the keyboard's -1, -1 must arrive intact.
    ShowContextMenu(POINT{GET_X_LPARAM(p2), GET_Y_LPARAM(p2)});
    return 0;
  }
  return owl::TWindow::WindowProc(msg, p1, p2);
}

}  // namespace datapad
