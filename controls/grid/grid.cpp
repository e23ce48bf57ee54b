/*
 * Shows rows of data in columns, where a column's single control both paints its cells and serves
 * as the editor of the current row. Values live outside the grid: hooks hand out cell data and
 * buffers, and an edited value normally passes ValidateCell, StoreCell and CellChanged. The
 * current row is TopRow plus CurrentOffset, and the X positions in the linked list of columns
 * already include the horizontal scroll HOffset. Init has to run before the window is created, and
 * CompleteSetup finishes once the column controls have windows too. Row changes go through
 * SetCurrentRow, sizes and child positions through Layout.
 */
#include "controls/grid/grid.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "controls/grid/gdialog.h"
#include "controls/grid/gridcells.h"
#include "platform/gdi/sysbitmaps.h"
#include "platform/owl/gadgets/gadgetwi.h"

namespace {

// The horizontal dialog base unit in pixels. It is the line step of the horizontal scroll bar and
// measures the arrow part of a combo box in SetCellCursor.
int DialogUnitX() { return LOWORD(::GetDialogBaseUnits()); }

// Callers compute in 64 bits and then saturate here, so a huge repeat count or row number ends at
// the limit of int instead of wrapping to the other sign.
int ClampToInt(int64_t v) {
  return static_cast<int>(
      std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Relies on the order of the enumeration: the kinds from gkDateEdit to gkShortEdit have to stay
// contiguous and hold nothing but edits.
bool IsEditKind(int kind) { return kind == gkEdit || (kind >= gkDateEdit && kind <= gkShortEdit); }

}  // namespace

// Shared by all grids. It is set while a click is handed on to an editor, so that a click coming
// back to MouseEvent is swallowed once instead of being forwarded again.
bool TGrid::Forwarding = false;

// ---------------------------------------------------------------------------------------------
// Construction and set-up

TGrid::TGrid(owl::TWindow *parent, int id, owl::TModule *module)
    : owl::TControl(parent, id, nullptr, 0, 0, 0, 0, module) {
  ClearFlag(owl::wfPredefinedClass);
  Attr.Style = GridStyle;
  GridLines = owl::TColor::Gray;
  Background = owl::TColor::SysColor(COLOR_WINDOW);
  SelectionBackground = owl::TColor::SysColor(COLOR_HIGHLIGHT);
  SelectionText = owl::TColor::SysColor(COLOR_HIGHLIGHTTEXT);
  FaceBrush = new owl::TBrush(owl::TColor::SysColor(COLOR_BTNFACE));
}

TGrid::~TGrid() {
  // Only the column records are deleted here, not their controls; next is read before its record
  // goes.
  for (GridColumn *c = FirstColumn; c;) {
    GridColumn *next = c->Next;
    delete c;
    c = next;
  }
  delete Font;
  delete TitleFont;
  delete FaceBrush;
  for (HBITMAP b : CheckImages)
    if (b) ::DeleteObject(b);
  if (SelectionBrush) ::DeleteObject(SelectionBrush);
}

// A negative rowCount makes the grid open-ended: it starts with no rows and grows through
// CanAddRow as rows are reached or painted. The scroll bars and row headers exist only when their
// flags are given, so code that uses them tests for null.
void TGrid::Init(int rowCount, int enterMode, int tabMode, int markerStyle, uint flags) {
  TopRow = CurrentOffset = 0;
  Anchor = SelectedRow = -1;
  SelectedCount = 0;
  // RequestedRows keeps the sign and so marks the open-ended grid; RowCount is the number of rows
  // known at the moment.
  RequestedRows = rowCount;
  RowCount = std::max(rowCount, 0);
  EnterMode = enterMode;
  TabMode = tabMode;
  MarkerStyle = markerStyle;
  // Centred titles imply titles, so the flag is added before TitlesShown is read from it.
  if (flags & gfCentreTitles) flags |= gfTitles;
  TitlesShown = flags & gfTitles;
  TitlesCentred = flags & gfCentreTitles;
  HideHWhenFit = flags & gfHideHScroll;
  HideVWhenFit = flags & gfHideVScroll;
  DisableHWhenFit = flags & gfDisableHScroll;
  DisableVWhenFit = flags & gfDisableVScroll;
  RowsMovable = flags & gfMovableRows;
  ColumnsResizable = flags & gfResizableColumns;
  ShrinkToColumns = flags & gfShrinkToColumns;
  ArrowCursor = flags & gfArrowCursor;
  ShowWholeCount = flags & gfShowWholeCount;
  // Single selection wins when both selection flags are given.
  if (flags & gfSingleSelection) {
    SelectionMode = SelectSingle;
  } else if (flags & gfMultipleSelection) {
    SelectionMode = SelectMultiple;
    Selection = rowCount < 0 ? std::make_unique<TBitField>(TBitField::Empty{})
                             : std::make_unique<TBitField>(rowCount);
  }

  // These are only the objects; their windows follow in CompleteSetup. The title object exists
  // even without titles, because its window is where the focus is parked while the current row
  // changes.
  ClientWindow = new Client(this);
  TitleWindow = new Title(this);
  TitleWindow->Shown = TitlesShown;
  if (flags & gfRowHeaders) RowBar = new VerticalBar(this);
  if (flags & gfVScroll) {
    VScrollBar = new VScroll(this);
    VBarWidth = ::GetSystemMetrics(SM_CXVSCROLL);
  }
  if (flags & gfHScroll) {
    HScrollBar = new HScroll(this);
    HBarHeight = ::GetSystemMetrics(SM_CYHSCROLL);
  }

  LOGFONTW gui{};
  if (HGDIOBJ stock = ::GetStockObject(DEFAULT_GUI_FONT)) ::GetObjectW(stock, sizeof gui, &gui);
  std::copy(std::begin(gui.lfFaceName), std::end(gui.lfFaceName), BaseFont.lfFaceName);
  HDC screen = ::GetDC(nullptr);
  // Nine points in pixels: at 96 dots per inch this is 12. A positive height asks for the cell
  // height of the font, not the character height.
  BaseFont.lfHeight = ::MulDiv(::GetDeviceCaps(screen, LOGPIXELSY), 9, 72);
  ::ReleaseDC(nullptr, screen);
  BaseFont.lfWeight = 700;
}

void TGrid::PerformCreate() {
  // Set again right before creation, so that changes made to Attr.Style after construction do not
  // count.
  Attr.Style = GridStyle;
  owl::TControl::PerformCreate();
}

void TGrid::GetWindowClass(WNDCLASSW &wndClass) {
  owl::TWindow::GetWindowClass(wndClass);
  wndClass.style &= ~CS_GLOBALCLASS;
  // Without a class cursor, Windows does not put one back on mouse moves, and the cursor chosen in
  // the WM_SETCURSOR handling stays.
  wndClass.hCursor = nullptr;
}

bool TGrid::Register() { return owl::TWindow::Register(); }

bool TGrid::Create() {
  if (!owl::TControl::Create()) return false;
  CompleteSetup();
  return true;
}

void TGrid::SetupWindow() {
  // A font given before creation is announced here; otherwise CompleteSetup makes the default one.
  if (Font) SendMessage(WM_SETFONT, reinterpret_cast<owl::TParam1>(Font->GetHandle()), FALSE);
  owl::TControl::SetupWindow();
}

bool TGrid::CompleteSetup() {
  // Creating a child calls CompleteSetup again from the child's Create, so this runs nested while
  // the loop is under way. The IsWindow tests keep a child from being created twice.
  if (IsWindow()) {
    owl::TWindow *children[] = {ClientWindow, TitleWindow, RowBar, VScrollBar, HScrollBar};
    for (owl::TWindow *child : children)
      if (child && !child->IsWindow()) child->Create();
  }
  // The real work happens once, and only when the grid and the column controls all have windows.
  // An early call returns false and a later one finishes the job.
  if (SetupCompleted || !IsWindow()) return false;
  for (GridColumn *c = FirstColumn; c; c = c->Next)
    if (!c->Control || !c->Control->IsWindow()) return false;

  // Set before the work begins, so that a nested call finds the set-up done and does not start it
  // a second time.
  SetupCompleted = true;
  if (!Font) SetFont(new owl::TGadgetWindowFont2());
  if (TitleFontDesc) CreateTitleFont();

  TotalWidth = 0;
  for (GridColumn *c = FirstColumn; c; c = c->Next) {
    // -1 is AddColumn's mark for a column that should be hidden. Its width has to be measured
    // first; it then moves to HiddenWidth, and Width becomes 0 so that the column takes no room.
    bool hideLater = c->HiddenWidth == -1;
    c->HiddenWidth = 0;
    TGCell *cell = c->Cell();
    int height = cell ? cell->GetCellHeight() : 0;
    // RowHeight includes the grid line, so a cell exactly as high as RowHeight still needs a
    // taller row. Cell heights of 16, 20 and 18 lead to row heights of 17, 21 and 21.
    if (height >= RowHeight) SetRowHeight(height);
    MeasureColumn(*c);
    c->X = TotalWidth;
    TotalWidth = std::max(TotalWidth, c->X + c->Width);
    // The control moves into the cell area, so its position uses the same coordinates as the cells
    // and it travels along when that window scrolls. It stays hidden until its column is
    // activated.
    c->Control->SetParent(ClientWindow);
    c->Control->ShowWindow(SW_HIDE);
    if (hideLater) {
      for (GridColumn *n = c->Next; n; n = n->Next) n->X -= c->Width;
      TotalWidth -= c->Width;
      c->HiddenWidth = c->Width;
      c->Width = 0;
    }
  }
  if (VScrollBar) {
    UpdateVScrollRange();
    VScrollBar->SetPosition(0);
  }
  if (HScrollBar) {
    HScrollBar->LineStep = DialogUnitX();
    HScrollBar->SetPosition(0);
  }
  // The layout needs the widths and the row height measured above, and the first editor can be
  // placed only after the layout.
  RelayOut(SWP_NOZORDER);
  FocusFirstColumn();
  // Row 0 counts as selected from the start, without a call of RowSelected.
  if (SelectionMode == SelectSingle) SelectedRow = 0;
  return true;
}

void TGrid::MeasureColumn(GridColumn &column) {
  TGCell *cell = column.Cell();
  // One pixel is added for the grid line on the right, which CellRect takes off again: a cell
  // width of 60 makes a column of 61, or 63 for a check box.
  column.Width = (cell ? cell->GetCellWidth() : column.Control->Attr.W) + 1;
  if (column.Kind == gkCheckBox) column.Width += 2;
}

void TGrid::RelayOut(uint flags) {
  // Setting the position to its current values changes nothing the window system would
  // report, so the layout runs here for the current size.
  if (!IsWindow()) return;
  owl::TRect r = GetWindowRect();
  int w = r.Width(), h = r.Height();
  // Both flags are cleared because Layout returns early, before it places the children, when it
  // finds the two together.
  Layout(w, h, flags & ~(SWP_NOSIZE | SWP_NOMOVE));
}

void TGrid::SetFont(owl::TFont *font) {
  // The grid takes over the font: it deletes the one replaced here and the last one in its
  // destructor. Once the window exists, font must not be null. Passing the font already in use
  // only announces it again.
  if (Font != font) delete Font;
  Font = font;
  if (!IsWindow()) return;
  SendMessage(WM_SETFONT, reinterpret_cast<owl::TParam1>(Font->GetHandle()), TRUE);
  for (GridColumn *c = FirstColumn; c; c = c->Next) {
    // A column with a font of its own keeps it. Row height and column widths are not measured
    // again here.
    owl::TFont *f = c->Font ? c->Font.get() : Font;
    if (c->Control->IsWindow())
      c->Control->SendMessage(WM_SETFONT, reinterpret_cast<owl::TParam1>(f->GetHandle()), TRUE);
  }
}

namespace {

void ChangeDescription(LOGFONTW &desc, LPCWSTR face, int height, int weight, bool italic) {
  // A null face and a height of 0 leave the description as it is, whereas weight and italic are
  // overwritten on each call. The face is cut to 31 characters so that the terminating null
  // remains.
  if (face) {
    std::fill(std::begin(desc.lfFaceName), std::end(desc.lfFaceName), u'\0');
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) desc.lfFaceName[i] = face[i];
  }
  if (height) desc.lfHeight = height;
  desc.lfWeight = weight;
  desc.lfItalic = italic;
}

}  // namespace

void TGrid::SetColumnFont(int id, LPCWSTR face, int height, int weight, bool italic) {
  // Works only between AddColumn and the creation of the window. The font starts from the base
  // font as it is at this moment, so a later SetBaseFont does not reach it.
  if (IsWindow()) return;
  GridColumn *c = FindColumn(id);
  if (!c) return;
  LOGFONTW desc = BaseFont;
  ChangeDescription(desc, face, height, weight, italic);
  c->Font = std::make_unique<owl::TFont>(desc);
}

void TGrid::SetBaseFont(LPCWSTR face, int height, int weight, bool italic) {
  if (!IsWindow()) ChangeDescription(BaseFont, face, height, weight, italic);
}

void TGrid::SetTitleFont(LPCWSTR face, int height, int weight, bool italic) {
  if (IsWindow()) return;
  // The first call starts from the base font, later ones change the description already there. The
  // font itself is made in CompleteSetup.
  if (!TitleFontDesc) TitleFontDesc = std::make_unique<LOGFONTW>(BaseFont);
  ChangeDescription(*TitleFontDesc, face, height, weight, italic);
}

void TGrid::CreateTitleFont() {
  if (!TitleFontDesc) TitleFontDesc = std::make_unique<LOGFONTW>(BaseFont);
  delete TitleFont;
  TitleFont = new owl::TFont(*TitleFontDesc);
}

owl::TFont *TGrid::GetColumnFont(int id) {
  GridColumn *c = FindColumn(id);
  // An unknown id gets the grid's font as well, which is null until one has been set.
  return c && c->Font ? c->Font.get() : Font;
}

void TGrid::SetRowHeaderWidth(int characters) {
  // Also switches the headers from row numbers to the text that GetCellData gives for id 0. A
  // width of 0 means 4 characters, and after the bar's window exists the call does nothing.
  if (!RowBar || RowBar->IsWindow()) return;
  RowBar->ShowNumbers = false;
  RowBar->Characters = characters ? characters : 4;
}

// ---------------------------------------------------------------------------------------------
// Columns

GridColumn *TGrid::FindColumn(int id) const {
  // Hidden columns are found too, unlike in RemoveColumnById and GetColumnTitle. With duplicate
  // ids the leftmost column wins.
  for (GridColumn *c = FirstColumn; c; c = c->Next)
    if (c->Control && c->Control->GetId() == id) return c;
  return nullptr;
}

void TGrid::AddColumn(owl::TControl *control, LPCWSTR title, uint format, bool hidden) {
  auto *c = new GridColumn;
  c->Grid = this;
  c->Control = control;
  c->Prev = LastColumn;
  if (LastColumn)
    LastColumn->Next = c;
  else
    FirstColumn = c;
  LastColumn = c;
  if (title) {
    c->Title = title;
    c->HasTitle = true;
  }
  // The first matching class decides, so the order of the tests matters for a control that belongs
  // to several of them. A control matching none keeps its kind and is not counted as editable.
  if (dynamic_cast<TGEdit *>(control))
    c->Kind = gkEdit;
  else if (dynamic_cast<TGCheckBox *>(control))
    c->Kind = gkCheckBox;
  else if (dynamic_cast<TGButton *>(control))
    c->Kind = gkButton;
  else if (dynamic_cast<TGComboBox *>(control))
    c->Kind = gkComboBox;
  else if (dynamic_cast<owl::TStatic *>(control))
    c->Kind = gkStatic;
  if (TGCell *cell = c->Cell()) cell->SetGrid(this);
  // One column of an editable kind is enough to clear the flag. While it is set, the focus is sent
  // to the vertical scroll bar instead of a cell.
  if (c->Kind != gkNone && c->Kind != gkStatic) NoEditableColumn = false;
  ++ColumnCount;
  // Buttons are centred whatever format the caller asks for.
  c->Format = c->Kind == gkButton ? DT_CENTER : format;
  // The width is not known yet; -1 defers the hiding until the column has been measured.
  if (hidden) c->HiddenWidth = -1;
  // Before set-up is complete CompleteSetup places the columns; afterwards the new one has to be
  // placed and painted at once.
  if (SetupCompleted) {
    PlaceLastColumn();
    InvalidateVisibleRows();
  }
}

void TGrid::PlaceLastColumn() {
  GridColumn *c = LastColumn;
  if (!c) return;
  // Does for one late column what CompleteSetup does for the first ones; the row height stays
  // unchanged.
  MeasureColumn(*c);
  c->X = TotalWidth;
  // The width is saved before it is zeroed, so a hidden column adds nothing to TotalWidth below.
  if (c->HiddenWidth == -1) {
    c->HiddenWidth = c->Width;
    c->Width = 0;
  }
  TotalWidth += c->Width;
  c->Control->SetParent(ClientWindow);
  c->Control->ShowWindow(SW_HIDE);
  RelayOut(SWP_NOZORDER);
  UpdateHScrollState();
}

void TGrid::RemoveColumn(GridColumn *column, bool destroyControl) {
  if (!column) return;
  // A hidden column takes no room, so neither its neighbours nor the painting are affected by its
  // removal.
  if (!column->IsHidden()) {
    for (GridColumn *n = column->Next; n; n = n->Next) n->X -= column->Width;
    TotalWidth -= column->Width;
    UpdateHScrollState();
    if (ClientWindow->IsWindow()) {
      ClientWindow->InvalidateRect(owl::TRect(column->X, 0, CellAreaWidth, CellAreaHeight));
      ClientWindow->UpdateWindow();
    }
    if (TitleHeight && TitleWindow->IsWindow()) {
      TitleWindow->InvalidateRect(owl::TRect(column->X, 0, CellAreaWidth, TitleHeight));
      TitleWindow->UpdateWindow();
    }
  }
  // The current column moves to a neighbour, the right one first, before the record is freed;
  // otherwise CurrentColumn would point to deleted memory. Without a neighbour it becomes null.
  if (CurrentColumn == column) CurrentColumn = column->Next ? column->Next : column->Prev;
  (column->Prev ? column->Prev->Next : FirstColumn) = column->Next;
  (column->Next ? column->Next->Prev : LastColumn) = column->Prev;
  --ColumnCount;
  // Read now because the record is gone when the answer is needed.
  bool wasEditable = column->Kind != gkNone && column->Kind != gkStatic;
  // Without destroyControl the control and its window outlive the column and stay with the caller.
  if (destroyControl) {
    if (column->Control->IsWindow()) column->Control->Destroy();
    delete column->Control;
  }
  delete column;
  // Only the loss of an editable column can change the flag, and then the remaining columns are
  // searched for another one.
  if (wasEditable) {
    NoEditableColumn = true;
    for (GridColumn *c = FirstColumn; c; c = c->Next)
      if (c->Kind != gkNone && c->Kind != gkStatic) NoEditableColumn = false;
  }
}

void TGrid::RemoveColumnById(int id, bool destroyControl) {
  for (GridColumn *c = FirstColumn; c; c = c->Next)
    if (!c->IsHidden() && c->Control->GetId() == id) return RemoveColumn(c, destroyControl);
}

void TGrid::SetColumnTitle(int id, LPCWSTR text) {
  GridColumn *c = FindColumn(id);
  if (!c) return;
  c->HasTitle = text != nullptr;
  c->Title = text ? text : u"";
  // The inner part of the title cell, the same rectangle in which PaintTitles draws the text, so
  // the raised border is not repainted.
  if (TitleWindow->IsWindow())
    TitleWindow->InvalidateRect(owl::TRect(c->X + 2, 2, c->X + c->Width - 2, TitleHeight - 2));
}

void TGrid::SetColumnCaption(int id, LPCWSTR text) { SetColumnTitle(id, text); }

LPCWSTR TGrid::GetColumnTitle(int id) {
  // Null stands for an unknown or hidden column and for one without a title, as opposed to an
  // empty title. The pointer leads into the column's own string and holds only until the title
  // changes or the column goes.
  for (GridColumn *c = FirstColumn; c; c = c->Next)
    if (!c->IsHidden() && c->Control->GetId() == id)
      return c->HasTitle ? c->Title.c_str() : nullptr;
  return nullptr;
}

void TGrid::ResizeColumn(GridColumn *column, int delta, int minimum) {

  if (!column || column->IsHidden()) return;
  // Shrinking stops at minimum: at width 50 with minimum 8, a delta of -60 becomes -42. A column
  // already narrower than the minimum grows to it instead, as width 5 with delta -1 gives +3.
  if (delta < 0) delta = std::max(delta, minimum - column->Width);
  column->Width += delta;
  for (GridColumn *n = column->Next; n; n = n->Next) n->X += delta;
  TotalWidth += delta;
  UpdateHScrollState();
  if (delta == 0 || !IsWindow()) return;
  int right = LastColumn ? LastColumn->X + LastColumn->Width : 0;
  // The last column now ends inside the cell area, so the columns are scrolled back as far as they
  // go. With a cell area of 300 and a total of 400 scrolled by 100, a delta of -50 leaves the
  // right edge at 250; the offset becomes 50 and the columns move right by 50, which closes the
  // gap.
  if (right < CellAreaWidth) {
    int offset = std::max(TotalWidth - CellAreaWidth, 0);
    int change = HOffset - offset;
    if (change) {
      for (GridColumn *c = FirstColumn; c; c = c->Next) c->X += change;
      HOffset = offset;
      if (HScrollBar) HScrollBar->SetPosition(HOffset);
      // Only the part left of the resized column is scrolled. In the example above the columns to
      // its right lost 50 and gained 50, so their pixels already stand where they belong.
      owl::TRect left(0, 0, column->X, CellAreaHeight);
      ::ScrollWindowEx(*ClientWindow, change, 0, &left, &left, nullptr, nullptr,
                       SW_SCROLLCHILDREN | SW_INVALIDATE);
    }
    TitleWindow->InvalidateRect(owl::TRect(0, 0, column->X + column->Width, TitleHeight));
  } else {
    TitleWindow->InvalidateRect(owl::TRect(column->X, 0, CellAreaWidth, TitleHeight));
    // Starts at the column's former right edge, because the pixels to be moved still lie where the
    // old width put them.
    owl::TRect rest(column->X + column->Width - delta, 0, CellAreaWidth, CellAreaHeight);
    ::ScrollWindowEx(*ClientWindow, delta, 0, &rest, nullptr, nullptr, nullptr,
                     SW_SCROLLCHILDREN | SW_INVALIDATE);
  }
  ClientWindow->InvalidateRect(owl::TRect(column->X, 0, column->X + column->Width, CellAreaHeight));
  // The open editor follows its cell, wherever the widths have moved it (also while the
  // dialog around the grid is not yet shown).
  if (CurrentColumn && CurrentColumn->Control && CurrentColumn->Control->IsWindow() &&
      (CurrentColumn->Control->GetStyle() & WS_VISIBLE))
    PlaceEditor(*CurrentColumn);
  TitleWindow->UpdateWindow();
  ClientWindow->UpdateWindow();
  // The grid's frame follows the columns here: Layout narrows the children, and the strip they
  // give up is repainted by the grid itself.
  if (ShrinkToColumns && TotalWidth <= CellAreaWidth) {
    owl::TRect r = GetWindowRect();
    int w = r.Width(), h = r.Height();
    Layout(w, h, SWP_NOMOVE);
    InvalidateRect(owl::TRect(RowHeaderWidth + CellAreaWidth, 0, r.Width(), r.Height()));
    UpdateWindow();
  }
}

void TGrid::FitWidthToColumns() {
  if (!IsWindow() || TotalWidth >= CellAreaWidth) return;
  owl::TRect r = GetWindowRect();
  // The change of size reaches Layout through EvWindowPosChanging. A window 320 wide with 300 for
  // the cells and 250 of columns becomes 270 wide.
  SetWindowPos(nullptr, 0, 0, r.Width() - (CellAreaWidth - TotalWidth), r.Height(),
               SWP_NOMOVE | SWP_NOZORDER);
}

// ---------------------------------------------------------------------------------------------
// Row state

bool TGrid::IsRowSelected(int row) const {
  if (SelectionMode == SelectMultiple) return Selection && Selection->Test(row);
  return SelectionMode == SelectSingle && row == SelectedRow && row >= 0;
}

int TGrid::RowFromY(int y) {
  // A point outside the visible rows gives row 0, not the nearest row. With a row height of 20 and
  // TopRow 5, y = 45 gives row 7.
  if (RowHeight <= 0 || y < 0 || y >= VisibleRows * RowHeight) return 0;
  return TopRow + y / RowHeight;
}

// States 2 and 3 bar a cell from being activated or toggled, and PaintCells leaves a cell in state
// 3 blank.
int TGrid::GetCellState(int, int) { return DefaultCellState; }

void TGrid::SetDefaultCellState(int state) {
  if (state == DefaultCellState) return;
  DefaultCellState = state;
  InvalidateVisibleRows();
}

void TGrid::SetRowHeight(int textHeight) {
  // A height of 0 is ignored, which keeps RowHeight usable as a divisor. One pixel is added for
  // the grid line below the row.
  if (!textHeight) return;
  RowHeight = textHeight + 1;
  SetVisibleRows(CellAreaHeight / RowHeight);
}

void TGrid::SetVisibleRows(int n) {
  VisibleRows = n;
  // The scroll bar's page has to equal the visible rows, so both change together here.
  if (VScrollBar) VScrollBar->PageMagnitude = n;
}

// At least 1, because callers divide row numbers by it.
int TGrid::ScrollScale() const { return VScrollBar ? std::max(VScrollBar->GetScale(), 1) : 1; }

void TGrid::UpdateVScrollRange() {
  if (!VScrollBar) return;
  // An open-ended grid gets about a ninth more range than it has rows, so the thumb can be dragged
  // past the last known row: 90 rows give 90 * 10 / 9 + 1 = 101. A fixed grid ends at its last
  // row, RowCount - 1.
  if (RequestedRows < 0)
    VScrollBar->SetRows(ClampToInt(int64_t{RowCount} * 10 / 9 + 1));
  else
    VScrollBar->SetRows(RowCount - 1);
}

void TGrid::SetRowCount(int count) {
  int previous = RequestedRows;
  RequestedRows = count;
  // A negative count makes the grid open-ended and keeps the previous request as the known rows:
  // 50 followed by -1 leaves 50 rows, while two negative counts in a row leave 0.
  RowCount = std::max(count < 0 ? previous : count, 0);
  // The current row is pulled back to the new last row; it needs the new RowCount, which is
  // therefore set first.
  if (GetCurrentRow() >= RowCount && RowCount > 0) SetCurrentRow(RowCount - 1, true, false);
  UpdateVScrollRange();
  RelayOut(SWP_NOZORDER);
}

void TGrid::UpdateRowCount(int count) {
  // RequestedRows stays as it is, so an open-ended grid remains open-ended while its known rows
  // grow. There is no new layout either, which allows the call in the middle of painting.
  RowCount = count;
  if (GetCurrentRow() >= RowCount && RowCount > 0) SetCurrentRow(RowCount - 1, true, false);
  UpdateVScrollRange();
}

// The row goes in by reference: SetCurrentRow continues with the value an override leaves in it,
// whereas PaintCells passes a copy.
bool TGrid::CanAddRow(int &) { return true; }

// ---------------------------------------------------------------------------------------------
// Editors

bool TGrid::IsEditorVisible() const {
  return CurrentColumn && CurrentColumn->Control && CurrentColumn->Control->IsWindow() &&
         CurrentColumn->Control->IsWindowVisible();
}

owl::TRect TGrid::CellRect(int offset, const GridColumn &column) const {
  // The grid lines at the right and bottom are left out. Column X 40 with width 100, row height 20
  // and offset 2 give the rectangle 40, 40, 139, 59.
  return owl::TRect(column.X, offset * RowHeight, column.X + column.Width - 1,
                    (offset + 1) * RowHeight - 1);
}

void TGrid::ShowEditor(GridColumn &column) {
  owl::TControl *control = column.Control;
  // An editor already on the screen is left where it is; to move one, PlaceEditor is called
  // directly.
  if (!control->IsWindow() || control->IsWindowVisible() || RowCount == 0 || column.IsHidden())
    return;
  control->SetWindowPos(nullptr, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  PlaceEditor(column);
}

void TGrid::PlaceEditor(GridColumn &column) {
  owl::TControl *control = column.Control;
  if (!control || !control->IsWindow()) return;
  int x = column.X, y = CurrentOffset * RowHeight, w = column.Width, h = RowHeight - 1;
  // Moves a centred check box towards the middle of its cell: a column 63 wide gives g = 25, so
  // the control starts 25 pixels further right and is 37 wide.
  if (column.Kind == gkCheckBox && column.Format == DT_CENTER) {
    int g = (w - 13) / 2;
    x += g;
    w -= g + 1;
    if (h > 14) {
      h -= 2;
      y += 1;
    }
  }
  if (auto *combo = dynamic_cast<TGComboBox *>(control)) {
    // The window height of a combo box includes its dropped list; with the row height alone the
    // list would have no room to open.
    h = combo->GetDroppedHeight();
    w -= 1;
  }
  // With no flags and a null window this also brings the editor to the top of its siblings.
  control->SetWindowPos(nullptr, x, y, w, h, 0);
  // An edit scrolled while narrower shows its text from the start again where it fits,
  // keeping its selection and caret.
  if (dynamic_cast<owl::TEdit *>(control)) {
    DWORD from = 0, to = 0;
    control->SendMessage(EM_GETSEL, reinterpret_cast<owl::TParam1>(&from),
                         reinterpret_cast<owl::TParam2>(&to));
    control->SendMessage(EM_SETSEL, 0, 0);
    control->SendMessage(EM_SCROLLCARET, 0, 0);
    control->SendMessage(EM_SETSEL, from, to);
    control->SendMessage(EM_SCROLLCARET, 0, 0);
  }
}

void TGrid::HideEditor(GridColumn &column) {
  // CurrentColumn is left alone, so the grid remembers which column to return to when the focus
  // comes back.
  if (column.IsHidden() || !column.Control->IsWindow()) return;
  auto *combo = dynamic_cast<TGComboBox *>(column.Control);
  // An open list is closed first, since it is a window of its own and would not go away with the
  // cell.
  if (combo && combo->IsListOpen()) combo->ShowList(false);
  column.Control->SetWindowPos(nullptr, 0, 0, 0, 0,
                               SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  if (combo && ClientWindow->IsWindow())
    ClientWindow->InvalidateRect(
        owl::TRect(column.X, RowHeight * CurrentOffset - 1, column.X + column.Width,
                   RowHeight * (CurrentOffset + 1) - 1),
        false);
}

bool TGrid::ActivateColumn(GridColumn *column) {
  if (!IsWindow() || !IsWindowEnabled() || !column || !column->Control) return false;
  owl::TControl *control = column->Control;
  if (column->Kind == gkStatic || column->Kind == gkNone || column->IsHidden() ||
      !control->IsWindow() || !control->IsWindowEnabled())
    return false;
  int state = GetCellState(GetCurrentRow(), control->GetId());
  // A control without the tab stop style does not become an editor; MouseEvent toggles such a
  // check box directly.
  if (state == 2 || state == 3 || !(control->GetStyle() & WS_TABSTOP)) return false;
  GridColumn *previous = CurrentColumn;
  bool hidPrevious = false;
  // CurrentColumn still names the previous column while the focus moves. CellLostFocus hides
  // whatever CurrentColumn points to, so changing it earlier would make it hide the new editor.
  if (previous && previous != column && previous->Control && previous->Control->IsWindow() &&
      previous->Control->IsWindowVisible()) {
    HideEditor(*previous);
    hidPrevious = true;
  }
  ShowEditor(*column);
  control->SetFocus();
  // SetFocus may be refused or passed on by a handler, so only the window that really has the
  // focus makes the column current.
  if (::GetFocus() == control->GetHandle()) {
    CurrentColumn = column;
    return true;
  }
  // The focus did not arrive: the earlier editor comes back, the new one is hidden, and
  // CurrentColumn is unchanged.
  if (hidPrevious) ShowEditor(*previous);
  if (column != previous) HideEditor(*column);
  return false;
}

void TGrid::FocusFirstColumn() {
  // Hides the open editor first, then tries the columns from the left. When none accepts,
  // CurrentColumn still names the old column.
  if (CurrentColumn) HideEditor(*CurrentColumn);
  for (GridColumn *c = FirstColumn; c; c = c->Next)
    if (ActivateColumn(c)) return;
}

void TGrid::FocusLastColumn() {
  if (CurrentColumn) HideEditor(*CurrentColumn);
  if (!LastColumn) return;
  if (!ActivateColumn(LastColumn)) {
    // Makes the last column the starting point, so that FocusPreviousColumn begins with its left
    // neighbour.
    CurrentColumn = LastColumn;
    FocusPreviousColumn();
  }
}

bool TGrid::FocusNextColumn() {
  GridColumn *start = CurrentColumn ? CurrentColumn->Next : FirstColumn;
  while (start && start->IsHidden()) start = start->Next;
  // False means that the row has no further column, and the focus has not moved. KeyTab and
  // KeyEnter take this as the sign to go on with the next row.
  if (!start) return false;
  for (GridColumn *c = start; c; c = c->Next)
    if (ActivateColumn(c)) return true;
  // There are columns to the right but none accepts the focus, so it settles on the last column
  // that does. The calls end there: FocusLastColumn can go back through FocusPreviousColumn to
  // FocusFirstColumn, which calls neither of them.
  if (NoEditableColumn && VScrollBar)
    PostNextToScrollBar();
  else
    FocusLastColumn();
  return false;
}

bool TGrid::FocusPreviousColumn() {
  GridColumn *start = CurrentColumn ? CurrentColumn->Prev : LastColumn;
  while (start && start->IsHidden()) start = start->Prev;
  // The mirror of FocusNextColumn: false without moving the focus at the left end of the row.
  if (!start) return false;
  for (GridColumn *c = start; c; c = c->Prev)
    if (ActivateColumn(c)) return true;
  if (NoEditableColumn && VScrollBar)
    PostNextToScrollBar();
  else
    FocusFirstColumn();
  return false;
}

void TGrid::FocusNearestColumn(GridColumn *column) {
  // Alternates between the two sides, starting with the column itself: from C among A to E the
  // order is C, D, B, E, A. When no cell accepts, nothing happens.
  GridColumn *back = column, *forward = column ? column->Next : nullptr;
  while (back || forward) {
    if (back) {
      if (ActivateColumn(back)) return;
      back = back->Prev;
    }
    if (forward) {
      if (ActivateColumn(forward)) return;
      forward = forward->Next;
    }
  }
}

void TGrid::PostNextToScrollBar() {
  // Posted rather than called, so the focus moves only after the current message has been dealt
  // with. TRUE tells the dialog that the first parameter is a window handle.
  if (VScrollBar && VScrollBar->IsWindow() && Parent)
    Parent->PostMessage(WM_NEXTDLGCTL, reinterpret_cast<owl::TParam1>(VScrollBar->GetHandle()),
                        TRUE);
}

bool TGrid::ValidateColumn(GridColumn *column) {
  if (!column) return true;
  // The argument only decides whether there is anything to check; the edit tested is that of the
  // current column, which the callers pass. Controls other than edits have no say here, and
  // IsValid(true) lets the edit report the error itself.
  if (CurrentColumn && IsEditKind(CurrentColumn->Kind))
    if (auto *edit = dynamic_cast<owl::TEdit *>(CurrentColumn->Control)) return edit->IsValid(true);
  return true;
}

void TGrid::ResetCellChanged(owl::TControl *control) {
  // Takes the present state as the stored one, so that LeaveRow does not commit the same value
  // again.
  if (auto *edit = dynamic_cast<owl::TEdit *>(control))
    edit->ClearModify();
  else if (auto *check = dynamic_cast<TGCheckBox *>(control))
    check->Recorded = check->GetCheck();
  else if (auto *combo = dynamic_cast<TGComboBox *>(control))
    combo->ResetChanged();
}

void TGrid::CommitStored(owl::TControl *control, int row, void *data) {
  // For a value the caller has already converted and checked: neither ValidateCell nor the
  // control's change mark is involved.
  Modified = true;
  StoreCell(row, control->GetId(), data);
  CellChanged(row, control->GetId(), data);
}

bool TGrid::CommitControl(GridColumn &column, int row) {
  owl::TControl *control = column.Control;
  int id = control->GetId();
  void *buffer = GetCellBuffer(row, id);
  // No buffer means that this cell has nothing to store, which counts as success.
  if (!buffer) return true;
  control->Transfer(buffer, owl::tdGetData);
  // A refusal leaves the change mark in place, so the next attempt to leave the row checks the
  // value again.
  if (!ValidateCell(row, id, buffer)) return false;
  Modified = true;
  StoreCell(row, id, buffer);
  CellChanged(row, id, buffer);
  ResetCellChanged(control);
  return true;
}

bool TGrid::LeaveRow(int row) {
  if (CurrentColumn && CurrentColumn->Control && CurrentColumn->Control->IsWindow()) {
    owl::TControl *control = CurrentColumn->Control;
    // Controls whose changes cannot be detected below count as changed and are committed each time
    // the row is left.
    bool changed = true;
    if (auto *edit = dynamic_cast<owl::TEdit *>(control))
      changed = edit->IsModified();
    else if (auto *check = dynamic_cast<TGCheckBox *>(control))
      changed = check->GetCheck() != check->Recorded;
    else if (auto *combo = dynamic_cast<TGComboBox *>(control))
      changed = combo->HasChanged();
    if (changed && !CommitControl(*CurrentColumn, row)) return false;
  }
  // The hook is asked last, when the pending value has already been stored and the row can be
  // judged as a whole.
  return CanLeaveRow(row);
}

void TGrid::CellGotFocus(owl::TControl *control, HWND) {
  GridColumn *c = FirstColumn;
  while (c && (c->Control != control || c->IsHidden())) c = c->Next;
  if (!c) return;
  // A column lying outside the cell area is scrolled until its left edge is at 0: X = -30 scrolls
  // by -30. This is suppressed while the row changes, so moving up or down does not shift the
  // columns.
  if (c->X != 0 && (c->X < 0 || c->X > CellAreaWidth) && !RowChanging) ScrollColumnsBy(c->X);
  // The value is loaded before the editor appears, so the contents of another row do not show up
  // in it.
  if (void *data = GetCellData(GetCurrentRow(), control->GetId()))
    control->Transfer(data, owl::tdSetData);
  ShowEditor(*c);
}

void TGrid::CellLostFocus(owl::TControl *control, HWND, bool commit) {
  if (!CurrentColumn) return;
  GridColumn *c = FirstColumn;
  while (c && (c->Control != control || c->IsHidden())) c = c->Next;
  if (c) {
    int row = GetCurrentRow(), id = control->GetId();
    if (void *buffer = GetCellBuffer(row, id)) {
      // The buffer is filled in either case, but only commit stores the value and reports it.
      // ValidateCell is not asked on this path, unlike in CommitControl.
      control->Transfer(buffer, owl::tdGetData);
      if (commit) {
        Modified = true;
        StoreCell(row, id, buffer);
        CellChanged(row, id, buffer);
        ResetCellChanged(control);
      }
    }
  }
  // Runs even when the control belongs to no visible column.
  HideEditor(*CurrentColumn);
}

// ---------------------------------------------------------------------------------------------
// Moving between rows

void TGrid::ClearColumnControls() {
  // Empties the controls between two rows, so that the new row does not start with values of the
  // old one. Recorded and the modify flags are reset along with it; otherwise the clearing would
  // pass for an edit by the user and be stored.
  for (GridColumn *c = FirstColumn; c; c = c->Next) {
    if (c->IsHidden() || !c->Control->IsWindow()) continue;
    if (auto *check = dynamic_cast<TGCheckBox *>(c->Control)) {
      check->SetCheck(BST_INDETERMINATE);
      check->Recorded = BST_INDETERMINATE;
    } else if (auto *combo = dynamic_cast<TGComboBox *>(c->Control)) {
      if (!combo->IsDropDownList()) combo->SetSelIndex(-1);
    } else if (auto *edit = dynamic_cast<owl::TEdit *>(c->Control)) {
      edit->SetText(u"");
      edit->ClearModify();
    } else if (auto *button = dynamic_cast<owl::TButton *>(c->Control)) {
      button->SetWindowText(u"");
    } else if (auto *label = dynamic_cast<owl::TStatic *>(c->Control)) {
      label->SetText(u"");
    }
  }
}

void TGrid::ScrollCellArea(int oldTop) {
  if (!ClientWindow->IsWindow()) return;
  // TopRow already holds the new value. Going from row 10 to 12 gives -2, which at a row height of
  // 20 moves the picture up by 40 pixels and repaints only the strip that comes free.
  int rows = oldTop - TopRow;
  if (std::abs(rows) < VisibleRows)
    ::ScrollWindowEx(*ClientWindow, 0, rows * RowHeight, nullptr, nullptr, nullptr, nullptr,
                     SW_SCROLLCHILDREN | SW_INVALIDATE);
  else
    ClientWindow->Invalidate(false);
  // Painted at once, so that a further scroll does not move pixels that are still out of date.
  ClientWindow->UpdateWindow();
  if (RowBar && RowBar->IsWindow()) {
    RowBar->Invalidate(false);
    RowBar->UpdateWindow();
  }
}

void TGrid::SetCurrentRow(int row, bool activateCell, bool setScrollPosition) {
  // Nothing is returned: a caller learns from GetCurrentRow whether the move took place. The steps
  // build on each other: ask the old row, park the focus, clear the controls, move, activate the
  // new cell, and only then call the hooks.
  if (row >= RowCount) {
    if (RequestedRows < 0) {
      // An open-ended grid asks before it grows. A refusal leaves the current row where it is and
      // cuts the scroll range back to the known rows.
      if (!CanAddRow(row)) {
        if (VScrollBar) VScrollBar->SetRows(RowCount);
        return;
      }
      UpdateRowCount(row + 1);
    } else {
      row = RowCount - 1;
    }
  }
  if (RowCount == 0) return;
  row = std::max(row, 0);
  int oldRow = GetCurrentRow();
  // No move, hence no checks, no painting and no hooks.
  if (row == oldRow) return;
  // Asked before anything is altered, so a refusal leaves row, editor and picture as they were.
  if (!ValidateColumn(CurrentColumn) || !LeaveRow(oldRow)) return;
  if (TitleWindow->IsWindow()) {
    // Takes the focus from the editor while the old row is still current, so whatever the editor
    // stores on losing the focus goes to the right row. If the focus does not arrive, the move is
    // given up.
    TitleWindow->SetFocus();
    if (::GetFocus() != TitleWindow->GetHandle()) return;
  }
  if (RowBar && RowBar->IsWindow()) {
    owl::TClientDC dc(*RowBar);
    // Removes the marker from the old header, which has to happen while TopRow and CurrentOffset
    // still describe the old row.
    DrawHeader(dc, CurrentOffset, false);
  }
  ClearColumnControls();

  int oldTop = TopRow;
  int visible = std::max(VisibleRows, 1);
  // The row is off the page: the page moves so that the row keeps its line on the screen, and a
  // fixed grid stops at its last full page. With 100 rows, 10 visible and offset 2, row 95 gives
  // min(93, 90) = 90 as TopRow and 5 as offset.
  if (row < TopRow || row >= TopRow + visible) {
    int top = row - CurrentOffset;
    if (RequestedRows >= 0) top = std::min(top, RowCount - visible);
    TopRow = std::max(top, 0);
  }
  CurrentOffset = std::clamp(row - TopRow, 0, visible - 1);
  // Computed back from the offset, so that TopRow plus CurrentOffset equals row even when the
  // clamp has changed the offset.
  TopRow = row - CurrentOffset;
  if (TopRow != oldTop) ScrollCellArea(oldTop);
  if (setScrollPosition && VScrollBar) VScrollBar->SetPosition(row / ScrollScale());
  // When the page has moved, ScrollCellArea has already repainted the headers with the new marker.
  if (TopRow == oldTop && RowBar && RowBar->IsWindow()) {
    owl::TClientDC dc(*RowBar);
    DrawHeader(dc, CurrentOffset, true);
  }
  if (CurrentColumn) {
    if (activateCell) {
      // Tells CellGotFocus not to scroll the columns while the editor goes from one row to the
      // next.
      RowChanging = true;
      // The cell of the new row may not be editable in this column; the nearest one that is takes
      // its place.
      if (!ActivateColumn(CurrentColumn)) FocusNearestColumn(CurrentColumn);
      RowChanging = false;
    } else if (CurrentColumn->Kind == gkComboBox) {
      InvalidateCell(oldRow, CurrentColumn->Control->GetId());
    }
  }
  // The hooks come when row, page and editor are settled, the page change before the row change.
  if (TopRow != oldTop) TopRowChanged(TopRow, TopRow + VisibleRows - 1);
  CurrentRowChanged(row, oldRow);
  // In single selection the selected row follows the current one.
  if (SelectionMode == SelectSingle && row != SelectedRow) SelectRow(row, 0);
  if (NoEditableColumn && VScrollBar) PostNextToScrollBar();
}

void TGrid::MoveCurrentRow(int delta, bool activateCell) {
  // The sum is formed in 64 bits; SetCurrentRow then limits it to the rows there are.
  SetCurrentRow(ClampToInt(int64_t{GetCurrentRow()} + delta), activateCell, false);
}

void TGrid::GoHome() {
  SetCurrentRow(0, true, false);
  FocusFirstColumn();
}

bool TGrid::ScrollToRow(int first) {
  // Scrolls the page but keeps the current row, which may leave the screen: with current row 5 a
  // TopRow of 8 gives CurrentOffset -3. False means that nothing moved, either because the page is
  // already there or because the edit refused its value.
  first = std::max(first, 0);
  if (!ValidateColumn(CurrentColumn)) return false;
  int top = first;
  // The last page stays full: with 100 rows, 10 of them visible, row 95 gives a top of 90.
  if (int64_t{first} + VisibleRows > RowCount) top = RowCount - VisibleRows;
  top = std::max(top, 0);
  if (top == TopRow) return false;
  int current = GetCurrentRow(), oldTop = TopRow;
  TopRow = top;
  CurrentOffset = current - TopRow;
  ScrollCellArea(oldTop);
  if (VScrollBar) VScrollBar->SetPosition(TopRow / ScrollScale());
  if (CurrentColumn) InvalidateCell(current, CurrentColumn->Control->GetId());
  TopRowChanged(TopRow, TopRow + VisibleRows - 1);
  if (NoEditableColumn) PostNextToScrollBar();
  return true;
}

void TGrid::RowsExchanged(int rowA, int rowB) {
  // Only shows that two rows have changed places; no data is moved here. The focus goes to the
  // titles first, so that the editor lets go before the rows are painted.
  if (rowA == rowB || rowA < 0 || rowB < 0) return;
  if (RequestedRows >= 0 && (rowA >= RowCount || rowB >= RowCount)) return;
  if (TitleWindow->IsWindow()) TitleWindow->SetFocus();
  InvalidateRow(rowA);
  InvalidateRow(rowB);
  if (ClientWindow->IsWindow()) ClientWindow->UpdateWindow();
  if (!ActivateColumn(CurrentColumn)) FocusNearestColumn(CurrentColumn);
}

// ---------------------------------------------------------------------------------------------
// Selection

bool TGrid::SelectRow(int row, uint keyFlags) {
  // Covers all three modes. False means that the row does not exist or that the grid has no
  // selection.
  if (row >= RowCount || SelectionMode == SelectNone) return false;
  if (SelectionMode == SelectSingle) {
    // A row of -1 clears the single selection: the old row is reported as deselected and no new
    // one as selected.
    if (row != SelectedRow || row == -1) {
      int old = SelectedRow;
      SelectedRow = row;
      if (old >= 0) {
        InvalidateRow(old);
        RowSelected(old, false);
      }
      if (row >= 0) {
        InvalidateRow(row);
        RowSelected(row, true);
      }
    }
    Anchor = row;
    return true;
  }
  if (row < 0) return true;
  if ((keyFlags & MK_SHIFT) && Anchor >= 0) {
    // Adds the rows between anchor and row, leaving out the anchor itself: from anchor 5, row 8
    // takes 6 to 8 and row 2 takes 2 to 4. Rows already selected are skipped, so that
    // SelectedCount stays right and RowSelected reports real changes only.
    for (int i = std::min(row, Anchor + 1); i <= std::max(row, Anchor - 1); ++i) {
      if (Selection->Test(i)) continue;
      Selection->Toggle(i);
      ++SelectedCount;
      InvalidateRow(i);
      RowSelected(i, true);
    }
  } else {
    // Without Ctrl the previous selection is dropped first, and the toggle below then finds the
    // bit clear and turns the row on. With Ctrl the others stay and the row is flipped, so it may
    // also be deselected.
    if (!(keyFlags & MK_CONTROL)) {
      for (int i = Selection->FirstSet(); i != -1; i = Selection->NextSet()) {
        Selection->Toggle(i);
        InvalidateRow(i);
        RowSelected(i, false);
      }
      SelectedCount = 0;
      Anchor = -1;
    }
    bool on = Selection->Toggle(row);
    SelectedCount += on ? 1 : -1;
    InvalidateRow(row);
    RowSelected(row, on);
  }
  // The next Shift click extends from this row.
  Anchor = row;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Invalidation

void TGrid::InvalidateVisibleRows() {
  for (int i = 0; i < VisibleRows; ++i) InvalidateRow(TopRow + i);
}

void TGrid::InvalidateCell(int row, int id) {
  // Rows outside the page have no pixels to repaint. Id 0 stands for the row header.
  if (row < TopRow || row >= TopRow + VisibleRows) return;
  int offset = row - TopRow;
  if (id == 0) {
    if (RowBar && RowBar->IsWindow())
      RowBar->InvalidateRect(
          owl::TRect(0, offset * RowHeight, RowHeaderWidth, (offset + 1) * RowHeight), false);
    return;
  }
  GridColumn *c = FindColumn(id);
  if (!c || c->IsHidden()) return;
  // In the current row the editor may cover the painted cell, so its control is loaded with the
  // new value as well.
  if (row == GetCurrentRow())
    if (void *data = GetCellData(row, id)) c->Control->Transfer(data, owl::tdSetData);
  if (!ClientWindow->IsWindow()) return;
  owl::TRect r = CellRect(offset, *c);
  // One pixel more to the right and below takes in the grid lines that CellRect leaves out.
  r.right = std::min<int>(r.right + 1, CellAreaWidth);
  r.bottom += 1;
  ClientWindow->InvalidateRect(r, true);
}

void TGrid::InvalidateRow(int row) {
  if (row < TopRow || row >= TopRow + VisibleRows || !ClientWindow->IsWindow()) return;
  int offset = row - TopRow;
  ClientWindow->InvalidateRect(
      owl::TRect(0, offset * RowHeight, CellAreaWidth, (offset + 1) * RowHeight), false);
  // Painted at once; the header is invalidated separately because it belongs to another window.
  ClientWindow->UpdateWindow();
  InvalidateCell(row, 0);
}

// ---------------------------------------------------------------------------------------------
// Horizontal scrolling and scroll bars

bool TGrid::NeedsHScroll() { return HScrollBar && (!HideHWhenFit || TotalWidth > CellAreaWidth); }

bool TGrid::NeedsVScroll() {
  // An open-ended grid has the bar from the start, as it may grow at any time. With 200 pixels and
  // a row height of 20, 10 rows need no bar and 11 do.
  return VScrollBar && (!HideVWhenFit || RowHeight == 0 || RequestedRows <= 0 ||
                        CellAreaHeight / RowHeight < RequestedRows);
}

void TGrid::UpdateHScrollState() {
  if (!HScrollBar || !HScrollBar->IsWindow()) return;
  bool needed = TotalWidth > CellAreaWidth;
  if (HideHWhenFit) {
    // Showing or hiding the bar changes the height left for the cells, so a whole layout is run
    // instead of switching the bar alone.
    if (HScrollBar->IsWindowVisible() != needed) {
      RelayOut(SWP_NOMOVE | SWP_NOZORDER);
    }
  } else if (DisableHWhenFit && HScrollBar->IsWindowEnabled() != needed) {
    HScrollBar->EnableWindow(needed);
    HDisabled = !needed;
  }
  SetHScrollRange();
}

void TGrid::SetHScrollRange() {
  if (!HScrollBar || !HScrollBar->IsWindow()) return;
  ::SetScrollRange(*HScrollBar, SB_CTL, 0, TotalWidth - CellAreaWidth - 1, TRUE);
  HScrollBar->PageStep = CellAreaWidth;
}

void TGrid::ScrollColumnsBy(int dx) {
  int offset = HOffset + dx;
  // A positive dx reveals columns further right. The offset is held so that the last column does
  // not leave a gap: with a total of 500, a cell area of 300 and an offset of 150, a dx of 100
  // would put the right edge at 250, so the offset becomes 200 and the columns move by -50.
  int right = LastColumn ? LastColumn->X + LastColumn->Width : 0;
  if (offset < 0) offset = 0;
  if (TotalWidth > CellAreaWidth && right - dx < CellAreaWidth)
    offset = TotalWidth - CellAreaWidth;
  else if (TotalWidth <= CellAreaWidth)
    offset = 0;
  int change = HOffset - offset;
  for (GridColumn *c = FirstColumn; c; c = c->Next)
    if (!c->IsHidden()) c->X += change;
  if (ClientWindow->IsWindow()) {
    ::ScrollWindowEx(*ClientWindow, change, 0, nullptr, nullptr, nullptr, nullptr,
                     SW_SCROLLCHILDREN | SW_INVALIDATE);
    ClientWindow->UpdateWindow();
  }
  if (TitleHeight && TitleWindow->IsWindow()) {
    // The titles are repainted as a whole instead of being scrolled like the cells.
    TitleWindow->Invalidate(true);
    TitleWindow->UpdateWindow();
  }
  HOffset = offset;
  if (HScrollBar && HScrollBar->IsWindow()) HScrollBar->SetPosition(HOffset);
}

void TGrid::ScrollColumnsTo(int x) { ScrollColumnsBy(x - HOffset); }

// ---------------------------------------------------------------------------------------------
// Layout

void TGrid::Layout(int &width, int &height, uint swpFlags) {
  // Divides the outer size among titles, row headers, scroll bars and cells, then places the child
  // windows. Without columns there is nothing to divide. It runs before the window takes its new
  // size, so it works from the parameters and not from the window.
  if (!FirstColumn) return;
  int oldTop = TopRow, oldVisible = VisibleRows;
  TitleHeight = 0;
  if (TitlesShown) {
    TEXTMETRICW tm{};
    owl::TScreenDC dc;
    std::unique_ptr<owl::TFont> made;
    owl::TFont *f = TitleFont ? TitleFont : Font;
    // Before set-up is complete the grid may have no font yet; a temporary one then serves for
    // measuring.
    if (!f) {
      made = std::make_unique<owl::TFont>(TitleFontDesc ? *TitleFontDesc : BaseFont);
      f = made.get();
    }
    dc.SelectObject(*f);
    dc.GetTextMetrics(tm);
    // The font has to leave the device context here, because made is destroyed before dc when the
    // block ends.
    dc.RestoreObjects();
    TitleHeight = std::max(10, static_cast<int>(tm.tmHeight) + 6);
  }
  RowHeaderWidth = 0;
  if (RowBar) {
    TEXTMETRICW tm{};
    owl::TScreenDC dc;
    std::unique_ptr<owl::TFont> made;
    owl::TFont *f = TitleFont ? TitleFont : Font;
    if (!f) {
      made = std::make_unique<owl::TFont>(BaseFont);
      f = made.get();
    }
    dc.SelectObject(*f);
    dc.GetTextMetrics(tm);
    dc.RestoreObjects();
    // 4 characters with an average width of 7 give 36 pixels; 16 is the least.
    RowHeaderWidth = std::max(16, RowBar->Characters * static_cast<int>(tm.tmAveCharWidth) + 8);
  }
  CellAreaWidth = width - RowHeaderWidth - 2;
  CellAreaHeight = height - TitleHeight - 2;
  // Each bar takes room that can make the other one necessary, so the second is tested after the
  // first has been subtracted. With hidden-when-fitting bars of 17 and 200 pixels for 190 of
  // columns, the vertical bar leaves 183, and the horizontal one is then needed too.
  if (NeedsVScroll()) {
    CellAreaWidth -= VBarWidth;
    if (NeedsHScroll()) CellAreaHeight -= HBarHeight;
  } else if (NeedsHScroll()) {
    CellAreaHeight -= HBarHeight;
    if (NeedsVScroll()) CellAreaWidth -= VBarWidth;
  }
  // A wider window has left a gap behind the last column while columns are scrolled off to the
  // left. An edge at 250 in an area of 300 scrolls by -50, and ScrollColumnsBy limits that to the
  // present offset.
  if (FirstColumn->X < 1 && LastColumn->X + LastColumn->Width < CellAreaWidth)
    ScrollColumnsBy(LastColumn->X + LastColumn->Width - CellAreaWidth);

  if (!(swpFlags & SWP_NOSIZE) && HScrollBar && HScrollBar->IsWindow()) {
    if (TotalWidth > CellAreaWidth) {
      if (HHidden || !HScrollBar->IsWindowVisible()) HScrollBar->ShowWindow(SW_SHOW);
      HHidden = false;
      HScrollBar->EnableWindow(true);
      HDisabled = false;
    } else {
      if (DisableHWhenFit) {
        HScrollBar->EnableWindow(false);
        HDisabled = true;
      }
      if (HideHWhenFit) {
        HScrollBar->ShowWindow(SW_HIDE);
        HHidden = true;
      }
    }
  }
  // With neither size nor position changing, the measurements above are brought up to date but no
  // child is moved.
  if ((swpFlags & SWP_NOSIZE) && (swpFlags & SWP_NOMOVE)) return;
  uint flags = SWP_NOZORDER | ((swpFlags & SWP_NOSIZE) ? SWP_NOSIZE : 0);
  if (height && RowHeight) {
    SetVisibleRows(CellAreaHeight / RowHeight);
    if (VScrollBar && VScrollBar->IsWindow()) {
      // An open-ended grid keeps the bar enabled; a fixed one needs it only when it has more rows
      // than fit.
      if (RequestedRows < 0 || VisibleRows < RowCount) {
        if (VHidden) VScrollBar->ShowWindow(SW_SHOW);
        VHidden = false;
        VScrollBar->EnableWindow(true);
        VDisabled = false;
      } else if (!VHidden) {
        if (DisableVWhenFit) {
          VScrollBar->EnableWindow(false);
          VDisabled = true;
        }
        if (HideVWhenFit) {
          VScrollBar->ShowWindow(SW_HIDE);
          VHidden = true;
        }
      }
    }
    // Cuts the page to the rows there are: with room for 12 rows and only 8 present the page has 8
    // lines, and the cell area below shrinks to them.
    if (ShowWholeCount && RequestedRows >= 0 && VisibleRows >= RowCount)
      SetVisibleRows(RequestedRows);
    // One line is the least, since paging and the row arithmetic need a page that is not empty.
    SetVisibleRows(std::max(VisibleRows, 1));
    if (VisibleRows != oldVisible && RowCount > 0) {
      int current = GetCurrentRow();
      if (current != 0) {
        // Re-place the current row within the new page.
        TopRow = std::min(TopRow, std::max(current - VisibleRows + 1, 0));
        // When the page grows from 5 to 8 lines with row 12 current and TopRow 10, TopRow becomes
        // min(10, 5) = 5 and the offset 7, the last line.
        CurrentOffset = current - TopRow;
      }
    }
    // The cell area is cut to whole rows: 205 pixels at a row height of 20 become 200.
    CellAreaHeight = VisibleRows * RowHeight;
  }
  if (ShrinkToColumns) CellAreaWidth = std::min(CellAreaWidth, TotalWidth);
  ClientWindow->SetWindowPos(nullptr, RowHeaderWidth, TitleHeight, CellAreaWidth - 1,
                             CellAreaHeight, flags);
  if (RowBar) RowBar->SetWindowPos(nullptr, 0, TitleHeight, RowHeaderWidth, CellAreaHeight, flags);
  // Without titles the window is hidden and given no size, and the cells start at the top.
  if (TitleHeight == 0)
    TitleWindow->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOZORDER);
  else
    TitleWindow->SetWindowPos(nullptr, RowHeaderWidth, 0, CellAreaWidth - 1, TitleHeight,
                              flags | SWP_SHOWWINDOW);
  if (VScrollBar && !VHidden)
    VScrollBar->SetWindowPos(nullptr, CellAreaWidth + RowHeaderWidth - 1, TitleHeight, VBarWidth,
                             CellAreaHeight, flags);
  if (HScrollBar && !HHidden) {
    HScrollBar->SetWindowPos(nullptr, RowHeaderWidth, TitleHeight + CellAreaHeight,
                             CellAreaWidth - 1, HBarHeight, flags);
    SetHScrollRange();
  }
  // A different number of visible rows is reported as well, since the last row on the page changes
  // with it.
  if (TopRow != oldTop || VisibleRows != oldVisible)
    TopRowChanged(TopRow, TopRow + VisibleRows - 1);
}

bool TGrid::EvWindowPosChanging(WINDOWPOS &pos) {
  int w = pos.cx, h = pos.cy;
  // Without a size in the request cx and cy mean nothing, so the window's present size is used.
  // The layout runs before the base class handles the message.
  if (pos.flags & SWP_NOSIZE) {
    owl::TRect r = GetWindowRect();
    w = r.Width();
    h = r.Height();
  }
  Layout(w, h, pos.flags);
  return owl::TControl::EvWindowPosChanging(pos);
}

void TGrid::EvShowWindow(bool show, uint status) {
  if (show) {
    // Goes through SetWindowPos so that EvWindowPosChanging runs the layout even though the size
    // stays the same. The screen rectangle is first turned into the parent's coordinates, both
    // corners at once.
    owl::TRect r = GetWindowRect();
    ::MapWindowPoints(nullptr, GetParentH(), reinterpret_cast<POINT *>(&r), 2);
    SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_SHOWWINDOW);
    UpdateWindow();
  } else {
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  }
  owl::TControl::EvShowWindow(show, status);
}

// ---------------------------------------------------------------------------------------------
// Focus, keyboard and mouse

void TGrid::GridSetFocus() {
  // The grid does not keep the focus: it passes it to the last active column, to the first one
  // that accepts, or to the scroll bar when no column can be edited.
  if (!ActivateColumn(CurrentColumn)) FocusFirstColumn();
  InvalidateRow(GetCurrentRow());
  if (NoEditableColumn && VScrollBar) PostNextToScrollBar();
}

void TGrid::GridKillFocus(HWND getting) {
  // The editor stays open when the focus is merely going to it, or when its value is refused and
  // has to be corrected.
  if (CurrentColumn && ValidateColumn(CurrentColumn) &&
      getting != CurrentColumn->Control->GetHandle())
    HideEditor(*CurrentColumn);
}

void TGrid::EvVScroll(uint code, uint thumbPos, HWND control) {
  // A scroll bar sends its messages to its parent, so the grid hands them back to the object that
  // knows how to scroll. Other bars go to the base class.
  if (VScrollBar && control && control == VScrollBar->GetHandle())
    VScrollBar->HandleScroll(code, int(thumbPos));
  else
    owl::TControl::EvVScroll(code, thumbPos, control);
}

void TGrid::EvHScroll(uint code, uint thumbPos, HWND control) {
  if (HScrollBar && control && control == HScrollBar->GetHandle())
    HScrollBar->HandleScroll(code, int(thumbPos));
  else
    owl::TControl::EvHScroll(code, thumbPos, control);
}

void TGrid::EvSetFocus(HWND) { GridSetFocus(); }
void TGrid::EvKillFocus(HWND getting) { GridKillFocus(getting); }

bool TGrid::CanClose() {
  // Closing has to pass the same tests as leaving the row, and a pending value is stored on the
  // way.
  if (CurrentColumn) return ValidateColumn(CurrentColumn) && LeaveRow(GetCurrentRow());
  return LeaveRow(GetCurrentRow());
}

bool TGrid::HandleKey(uint key, uint repeat, uint) {
  bool ctrl = ::GetKeyState(VK_CONTROL) < 0, shift = ::GetKeyState(VK_SHIFT) < 0;
  // A repeat count of 0 is treated as one key press. The result tells the caller whether the key
  // was used up; false leaves it to the control or the dialog.
  repeat = std::max(repeat, 1u);
  switch (key) {
    case VK_TAB:
      return KeyTab(ctrl, shift, repeat);
    case VK_RETURN:
      return KeyEnter(ctrl, shift, repeat);
    case VK_ESCAPE:
      return KeyEscape(ctrl, shift, repeat);
    case VK_PRIOR:
      return KeyPageUp(ctrl, shift, repeat);
    case VK_NEXT:
      return KeyPageDown(ctrl, shift, repeat);
    case VK_END:
      return KeyEnd(ctrl, shift, repeat);
    case VK_HOME:
      return KeyHome(ctrl, shift, repeat);
    case VK_LEFT:
      return KeyArrowLeft(ctrl, shift, repeat);
    case VK_UP:
      return KeyArrowUp(ctrl, shift, repeat);
    case VK_RIGHT:
      return KeyArrowRight(ctrl, shift, repeat);
    case VK_DOWN:
      return KeyArrowDown(ctrl, shift, repeat);
    case VK_INSERT:
      return KeyInsert(ctrl, shift, repeat);
    case VK_DELETE:
      return KeyDelete(ctrl, shift, repeat);
    default:
      return false;
  }
}

bool TGrid::KeyTab(bool ctrl, bool shift, uint repeat) {
  if (ctrl || TabMode == 2) {
    // The focus may go only when the row can be left and the dialog has another tab stop. The key
    // counts as handled either way.
    if (LeaveRow(GetCurrentRow()) && Parent &&
        ::GetNextDlgTabItem(Parent->GetHandle(), GetHandle(), shift) != nullptr) {
      if (CurrentColumn) HideEditor(*CurrentColumn);
      // With FALSE the first parameter is a direction: nonzero means the previous control, 0 the
      // next.
      Parent->PostMessage(WM_NEXTDLGCTL, shift, FALSE);
    }
    return true;
  }
  if (!ValidateColumn(CurrentColumn)) return true;
  // Mode 0 stays within the row, as the arrow keys do. The loop below serves the remaining modes
  // and continues in the neighbouring row.
  if (TabMode == 0)
    return shift ? KeyArrowLeft(false, false, repeat) : KeyArrowRight(false, false, repeat);
  for (uint i = 0; i < repeat; ++i) {
    if (shift ? FocusPreviousColumn() : FocusNextColumn()) continue;
    // The row moves without activating a cell, because the first or last column is chosen right
    // after it.
    MoveCurrentRow(shift ? -1 : 1, false);
    if (shift)
      FocusLastColumn();
    else
      FocusFirstColumn();
  }
  return true;
}

bool TGrid::KeyEnter(bool ctrl, bool shift, uint repeat) {
  if (ctrl) return false;
  // Shift+Enter is the keyboard's way of selecting the current row.
  if (shift && SelectionMode != SelectNone) {
    SelectRow(GetCurrentRow(), 0);
    return true;
  }
  // Mode 0 steps through the cells and on into the next row, mode 1 goes down to the first column,
  // mode 3 swallows the key. Other modes leave it unhandled, so the caller can treat Enter in its
  // own way.
  switch (EnterMode) {
    case 0:
      if (ValidateColumn(CurrentColumn))
        for (uint i = 0; i < repeat; ++i)
          if (!FocusNextColumn()) {
            MoveCurrentRow(1, false);
            FocusFirstColumn();
          }
      return true;
    case 1:
      if (ValidateColumn(CurrentColumn)) {
        MoveCurrentRow(static_cast<int>(repeat), false);
        FocusFirstColumn();
      }
      return true;
    case 3:
      return true;
    default:
      return false;
  }
}

bool TGrid::KeyEscape(bool ctrl, bool shift, uint) {
  if (ctrl || shift) return false;
  // Ends the parent with IDCANCEL without asking LeaveRow.
  if (Parent) Parent->Destroy(IDCANCEL);
  return true;
}

bool TGrid::KeyPageUp(bool ctrl, bool, uint repeat) {
  if (ctrl)
    SetCurrentRow(0, true, false);
  else
    MoveCurrentRow(ClampToInt(-int64_t{VisibleRows} * repeat), true);
  return true;
}

bool TGrid::KeyPageDown(bool ctrl, bool, uint repeat) {
  if (ctrl) {
    // Goes to the row just above the last page first and then to the last row: with 100 rows and
    // 10 visible, to row 89 and then 99. A negative row in a short grid is raised to 0 by
    // SetCurrentRow.
    SetCurrentRow(RowCount - VisibleRows - 1, false, false);
    SetCurrentRow(RowCount - 1, true, false);
  } else {
    MoveCurrentRow(ClampToInt(int64_t{VisibleRows} * repeat), true);
  }
  return true;
}

bool TGrid::KeyEnd(bool ctrl, bool, uint) {
  // End and Home without Ctrl stay with the editor, where they move the caret.
  if (!ctrl) return false;
  if (ValidateColumn(CurrentColumn)) FocusLastColumn();
  return true;
}

bool TGrid::KeyHome(bool ctrl, bool, uint) {
  if (!ctrl) return false;
  if (ValidateColumn(CurrentColumn)) FocusFirstColumn();
  return true;
}

bool TGrid::KeyArrowLeft(bool, bool, uint repeat) {
  // Stops at the first column instead of going on to the previous row; the key counts as used up
  // all the same.
  for (uint i = 0; i < repeat; ++i)
    if (!FocusPreviousColumn()) break;
  return true;
}

bool TGrid::KeyArrowRight(bool, bool, uint repeat) {
  for (uint i = 0; i < repeat; ++i)
    if (!FocusNextColumn()) break;
  return true;
}

bool TGrid::KeyArrowUp(bool ctrl, bool, uint repeat) {
  if (!ctrl) {
    MoveCurrentRow(-static_cast<int>(repeat), true);
    return true;
  }
  if (!RowsMovable) return false;
  for (uint i = 0; i < repeat && GetCurrentRow() > 0; ++i) {
    // The exchange comes first and then the current row follows, so the user stays on the row
    // being moved. Row 0 ends the loop.
    RowsExchanged(GetCurrentRow() - 1, GetCurrentRow());
    MoveCurrentRow(-1, true);
  }
  return true;
}

bool TGrid::KeyArrowDown(bool ctrl, bool, uint repeat) {
  if (!ctrl) {
    MoveCurrentRow(static_cast<int>(repeat), true);
    return true;
  }
  if (!RowsMovable) return false;
  // The mirror of Ctrl+Up; the last known row ends it.
  for (uint i = 0; i < repeat && GetCurrentRow() < RowCount - 1; ++i) {
    RowsExchanged(GetCurrentRow(), GetCurrentRow() + 1);
    MoveCurrentRow(1, true);
  }
  return true;
}

bool TGrid::KeyInsert(bool ctrl, bool, uint repeat) {
  if (!ctrl) return false;
  // The pending value is stored before the rows shift; afterwards the same row number would belong
  // to the new row. A refused value cancels the insertion but uses up the key.
  if (!ValidateColumn(CurrentColumn) || !LeaveRow(GetCurrentRow())) return true;
  if (TitleWindow->IsWindow()) TitleWindow->SetFocus();
  for (uint i = 0; i < repeat; ++i)
    if (!InsertRow(GetCurrentRow())) break;
  if (ClientWindow->IsWindow()) {
    // Everything from the current line down is repainted, since the rows below it have moved.
    ClientWindow->InvalidateRect(
        owl::TRect(0, CurrentOffset * RowHeight, CellAreaWidth, CellAreaHeight), true);
    ClientWindow->UpdateWindow();
  }
  if (!ActivateColumn(CurrentColumn)) FocusNearestColumn(CurrentColumn);
  return true;
}

bool TGrid::KeyDelete(bool ctrl, bool, uint) {
  if (!ctrl) return false;
  // The editor gives up the focus before the row goes. Unlike KeyInsert this does not ask
  // LeaveRow, and it deletes one row whatever the repeat count.
  if (TitleWindow->IsWindow()) TitleWindow->SetFocus();
  if (DeleteRow(GetCurrentRow()) && ClientWindow->IsWindow()) {
    ClientWindow->InvalidateRect(
        owl::TRect(0, CurrentOffset * RowHeight, CellAreaWidth, CellAreaHeight), true);
    ClientWindow->UpdateWindow();
  }
  if (!ActivateColumn(CurrentColumn)) FocusNearestColumn(CurrentColumn);
  return true;
}

void TGrid::MouseEvent(uint keyFlags, const owl::TPoint &point, uint msg, bool fromCellArea) {
  // A click the grid has forwarded itself has come back: it clears the mark and is ignored.
  if (Forwarding) {
    Forwarding = false;
    return;
  }
  if (msg != WM_LBUTTONDOWN || RowHeight <= 0) return;
  // Windows passes a click on a disabled child to the window below it. A click over a disabled
  // scroll bar therefore arrives here and must not select a cell.
  POINT screen = point;
  ::ClientToScreen(*ClientWindow, &screen);
  for (owl::TControl *bar :
       {static_cast<owl::TControl *>(VScrollBar), static_cast<owl::TControl *>(HScrollBar)})
    if (bar && bar->IsWindow() && !bar->IsWindowEnabled() &&
        bar->GetWindowRect().Contains(owl::TPoint(screen.x, screen.y)))
      return;
  int offset = point.y / RowHeight;
  GridColumn *column = nullptr;
  for (GridColumn *c = FirstColumn; c; c = c->Next)
    if (!c->IsHidden() && point.x >= c->X && point.x < c->X + c->Width && point.y >= 0 &&
        point.y < CellAreaHeight)
      column = c;
  if (offset != CurrentOffset) {
    if (!ValidateColumn(CurrentColumn)) return;
    // The row is moved without activating, because the clicked column follows below.
    SetCurrentRow(TopRow + offset, false, false);
  }
  // Read again since the move may have been refused; the rest then works with the row that is
  // really current.
  int row = GetCurrentRow();
  if (column && column->Kind != gkStatic) {
    int id = column->Control->GetId();
    int state = GetCellState(row, id);
    if (state != 2 && state != 3) {
      // A check box without a tab stop has no editor. The click flips the stored value itself, any
      // nonzero value to 0 and 0 to 1, along the same way through ValidateCell, StoreCell and
      // CellChanged.
      if (column->Kind == gkCheckBox && !(column->Control->GetStyle() & WS_TABSTOP)) {
        if (void *data = GetCellData(row, id)) {
          auto *value = static_cast<owl::uint16 *>(data);
          owl::uint16 toggled = *value ? 0 : 1;
          if (ValidateCell(row, id, &toggled)) {
            Modified = true;
            StoreCell(row, id, &toggled);
            CellChanged(row, id, &toggled);
            ResetCellChanged(column->Control);
          }
        }
        InvalidateCell(row, id);
      } else if (ActivateColumn(column) && fromCellArea) {
        POINT p = point;
        ::MapWindowPoints(*ClientWindow, *column->Control, &p, 1);
        Forwarding = true;
        column->Control->SendMessage(WM_LBUTTONDOWN, keyFlags, MAKELPARAM(p.x, p.y));
        // Cleared here for the case that the click did not come back; otherwise the user's next
        // click would be lost.
        Forwarding = false;
      }
    }
  }
  SelectRow(GetCurrentRow(), keyFlags);
}

bool TGrid::SetCellCursor(const owl::TPoint &point) {
  // True means that a cursor has been set. Over an open editor the answer is false, so that the
  // control there picks its own.
  if (ArrowCursor) {
    if (IsEditorVisible() && CellRect(CurrentOffset, *CurrentColumn).Contains(point)) return false;
    ClientWindow->SetCursor(nullptr, IDC_ARROW);
    return true;
  }
  for (GridColumn *c = FirstColumn; c; c = c->Next) {
    if (c->IsHidden() || point.x + 1 < c->X || point.x + 1 >= c->X + c->Width) continue;
    bool text = IsEditKind(c->Kind);
    if (auto *combo = dynamic_cast<TGComboBox *>(c->Control))
      text = !combo->IsDropDownList() && point.x + 1 < c->X + c->Width - 2 * DialogUnitX();
    ClientWindow->SetCursor(nullptr, text ? IDC_IBEAM : IDC_ARROW);
    return true;
  }
  return false;
}

void TGrid::EvLButtonDown(uint modKeys, const owl::TPoint &p) {
  POINT q = p;
  // The click hit the grid beside its children, so the point is turned into cell area coordinates,
  // which MouseEvent expects.
  if (ClientWindow->IsWindow()) ::MapWindowPoints(*this, *ClientWindow, &q, 1);
  MouseEvent(modKeys, owl::TPoint(q.x, q.y), WM_LBUTTONDOWN, true);
}

// ---------------------------------------------------------------------------------------------
// Default hooks

void TGrid::RowSelected(int, bool) {}
bool TGrid::GetCellColors(int, int, bool, owl::TColor &, owl::TColor &, HBRUSH &) { return false; }
owl::TColor TGrid::GetPartColor(int part) {
  // The position is the part number the painting code uses: 0 text, 1 face, 2 light edge, 3 dark
  // edge, 4 frame. An override of the colours has to keep this numbering.
  static const int parts[] = {COLOR_BTNTEXT, COLOR_BTNFACE, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW,
                              COLOR_WINDOWFRAME};
  if (part < 0 || part > 4) return owl::TColor::Black;
  return owl::TColor::SysColor(parts[part]);
}
void TGrid::TitleClicked(GridColumn *) {}
void TGrid::TitleReleased(GridColumn *) {}
void TGrid::CellChanged(int, int, void *) {}
bool TGrid::ValidateCell(int, int, void *) { return true; }
// Without an override Ctrl+Delete and Ctrl+Insert change no data, as both hooks refuse.
bool TGrid::DeleteRow(int) { return false; }
bool TGrid::InsertRow(int) { return false; }
bool TGrid::CanLeaveRow(int) { return true; }
void TGrid::CurrentRowChanged(int, int) {}
void TGrid::TopRowChanged(int, int) {}

// ---------------------------------------------------------------------------------------------
// Colours and painting

HBRUSH TGrid::EvCtlColor(HDC dc, HWND child, uint ctlType) {
  return CellAreaCtlColor(dc, child, ctlType);
}

HBRUSH TGrid::CellAreaCtlColor(HDC dc, HWND child, uint ctlType) {
  // The sources are tried in order: the selection colours for a button in a selected row, the
  // GetCellColors hook, the control's own answer, the base class.
  GridColumn *c = FirstColumn;
  while (c && (c->IsHidden() || c->Control->GetHandle() != child)) c = c->Next;
  if (!c) return owl::TControl::EvCtlColor(dc, child, ctlType);
  int row = GetCurrentRow();
  if (c->Kind == gkButton && IsRowSelected(row)) {
    ::SetTextColor(dc, SelectionText);
    ::SetBkColor(dc, SelectionBackground);
    // Windows goes on using the brush after this returns, so it is kept in a member; it is deleted
    // at the next request or in the destructor.
    if (SelectionBrush) ::DeleteObject(SelectionBrush);
    SelectionBrush = ::CreateSolidBrush(SelectionBackground);
    return SelectionBrush;
  }
  owl::TColor background, text;
  HBRUSH brush = nullptr;
  if (GetCellColors(row, c->Control->GetId(), true, background, text, brush)) {
    ::SetTextColor(dc, text);
    ::SetBkColor(dc, background);
    // The hook's brush is passed on as it is and not deleted here.
    return brush;
  }
  if (auto *cell = dynamic_cast<TGCellColour *>(c->Control)) return cell->CtlColor(dc);
  return owl::TControl::EvCtlColor(dc, child, ctlType);
}

HBITMAP TGrid::CheckBoxImage(int which) {
  if (which < 0 || which > 3) return nullptr;
  // Loaded at the first request and kept for later ones until the destructor deletes it.
  if (!CheckImages[which]) {
    if (which == 0) CheckImages[0] = ::LoadBitmapW(nullptr, MAKEINTRESOURCEW(OBM_CHECKBOXES));
    if (which == 1) CheckImages[1] = ::LoadBitmapW(nullptr, MAKEINTRESOURCEW(101));
  }
  return CheckImages[which];
}

void TGrid::DrawRaisedBox(owl::TDC &dc, const owl::TRect &r, owl::TColor light, owl::TColor dark) {
  owl::TPen lightPen(light), darkPen(dark);
  dc.SelectObject(lightPen);
  // LineTo leaves out its end point, and the dark pen continues from where the light one stopped,
  // so the corners are drawn once and the right and bottom edges come out dark.
  dc.MoveTo(r.left, r.bottom - 1);
  dc.LineTo(r.left, r.top);
  dc.LineTo(r.right - 1, r.top);
  dc.SelectObject(darkPen);
  dc.LineTo(r.right - 1, r.bottom - 1);
  dc.LineTo(r.left, r.bottom - 1);
  // The pens have to leave the device context before they are destroyed at the end of the
  // function.
  dc.RestorePen();
}

void TGrid::PaintCorner(owl::TDC &dc, const owl::TRect &rect) {
  owl::TBrush face(GetPartColor(1));
  dc.FillRect(rect, face);
  DrawRaisedBox(dc, rect, GetPartColor(2), GetPartColor(3));
}

void TGrid::Paint(owl::TDC &dc, bool, owl::TRect &) {
  // The grid paints only what its child windows leave free: the frame, the corners between the
  // strips and the area outside.
  bool vShown = VScrollBar && VScrollBar->IsWindow() && !VHidden;
  bool hShown = HScrollBar && HScrollBar->IsWindow() && !HHidden;
  int a = vShown ? VBarWidth : 0, b = hShown ? HBarHeight : 0;
  owl::TRect frame(0, 0, RowHeaderWidth + CellAreaWidth + a, TitleHeight + CellAreaHeight + b);
  owl::TRect client = GetClientRect();
  HBRUSH outside = *FaceBrush;
  // In a grid dialog the unused area takes the dialog's own brush and so blends in with it.
  if (auto *dialog = dynamic_cast<TGDialog *>(Parent)) outside = dialog->GetBrush();
  dc.FillRect(owl::TRect(frame.right, 0, client.right, client.bottom), outside);
  dc.FillRect(owl::TRect(0, frame.bottom, frame.right, client.bottom), outside);
  owl::TBrush frameBrush(GetPartColor(4));
  dc.FrameRect(frame, frameBrush);
  // A corner exists only where two strips meet, so each one needs both of them to be present.
  if (RowHeaderWidth && TitleHeight)
    PaintCorner(dc, owl::TRect(1, 1, RowHeaderWidth - 1, TitleHeight));
  if (a && TitleHeight)
    PaintCorner(dc, owl::TRect(frame.right - a - 1, 1, frame.right - 1, TitleHeight));
  if (RowHeaderWidth && b)
    PaintCorner(dc, owl::TRect(1, frame.bottom - b - 1, RowHeaderWidth - 1, frame.bottom - 1));
  if (a && b)
    PaintCorner(dc, owl::TRect(frame.right - a - 1, frame.bottom - b - 1, frame.right - 1,
                               frame.bottom - 1));
  owl::TPen pen(GetPartColor(4));
  dc.SelectObject(pen);
  if (RowHeaderWidth) {
    dc.MoveTo(RowHeaderWidth - 1, 0);
    dc.LineTo(RowHeaderWidth - 1, frame.bottom);
  }
  if (a) {
    dc.MoveTo(RowHeaderWidth + CellAreaWidth - 2, 0);
    dc.LineTo(RowHeaderWidth + CellAreaWidth - 2, frame.bottom);
  }
  if (TitleHeight) {
    dc.MoveTo(0, TitleHeight);
    dc.LineTo(frame.right, TitleHeight);
  }
  if (b) {
    dc.MoveTo(0, TitleHeight + CellAreaHeight - 1);
    dc.LineTo(frame.right, TitleHeight + CellAreaHeight - 1);
  }
  dc.RestorePen();
}

bool TGrid::EvEraseBkgnd(HDC) {
  // Returning true tells Windows that the background is done, which avoids flicker. The corners,
  // which no child covers, are invalidated so that Paint draws them.
  bool vShown = VScrollBar && !VHidden, hShown = HScrollBar && !HHidden;
  int right = RowHeaderWidth + CellAreaWidth - 1;
  if (vShown && TitleHeight)
    InvalidateRect(owl::TRect(right, 0, right + VBarWidth, TitleHeight), false);
  int bottom = TitleHeight + CellAreaHeight;
  if (RowHeaderWidth && hShown)
    InvalidateRect(owl::TRect(0, bottom, RowHeaderWidth, bottom + HBarHeight), false);
  if (vShown && hShown)
    InvalidateRect(owl::TRect(right, bottom, right + VBarWidth, bottom + HBarHeight), false);
  return true;
}

void TGrid::PaintCells(owl::TDC &dc, const owl::TRect &update) {
  owl::TBrush background(Background);
  if (!FirstColumn) {
    dc.FillRect(update, background);
    return;
  }
  // The cells are clipped to the part that needs painting; the same region is widened below for
  // the lines.
  HRGN clip = ::CreateRectRgnIndirect(&update);
  ::SelectClipRgn(dc, clip);
  for (int i = 0; i < VisibleRows; ++i) {
    int y = i * RowHeight, row = TopRow + i;
    // Painting itself makes an open-ended grid grow: a row that comes into view is asked for and
    // counted in. A refusal fills the rest of the area and ends the rows.
    if (RequestedRows < 0 && row >= RowCount) {
      int wanted = row;
      if (!CanAddRow(wanted)) {
        dc.FillRect(owl::TRect(0, y, CellAreaWidth, CellAreaHeight), background);
        if (VScrollBar) VScrollBar->SetRows(RowCount - 1);
        break;
      }
      UpdateRowCount(row + 1);
    }
    // Tested after the growth above, so the row count does not depend on which part happens to be
    // repainted.
    if (!owl::TRect(0, y, CellAreaWidth - 1, y + RowHeight - 1).Touches(update)) continue;
    for (GridColumn *c = FirstColumn; c; c = c->Next) {
      if (c->IsHidden() || c->X + c->Width < 0 || c->X >= CellAreaWidth) continue;
      owl::TRect cell(c->X, y, c->X + c->Width - 1, y + RowHeight - 1);
      if (!cell.Touches(update)) continue;
      int id = c->Control->GetId();
      // Rows behind the last one and cells in state 3 are filled without asking for their data.
      if (row >= RowCount || GetCellState(row, id) == 3) {
        dc.FillRect(cell, background);
        continue;
      }
      owl::TFont *font = c->Font ? c->Font.get() : Font;
      if (font) dc.SelectObject(*font);
      if (TGCell *painter = c->Cell())
        painter->PaintCell(dc, cell, GetCellData(row, id), c->Format);
      if (font) dc.RestoreFont();
    }
  }
  if (TotalWidth <= CellAreaWidth) {
    dc.FillRect(owl::TRect(TotalWidth, 0, CellAreaWidth, CellAreaHeight), background);
    owl::TPen frame(owl::TColor::SysColor(COLOR_WINDOWFRAME));
    dc.SelectObject(frame);
    dc.MoveTo(TotalWidth, 0);
    dc.LineTo(TotalWidth, VisibleRows * RowHeight);
    dc.RestorePen();
  }
  // One pixel more on each side, because the grid lines lie just outside the cells and would
  // otherwise be cut off at the edge of the repainted part.
  owl::TRect wider = update.InflatedBy(1, 1);
  ::SetRectRgn(clip, wider.left, wider.top, wider.right, wider.bottom);
  ::SelectClipRgn(dc, clip);
  int used = VisibleRows * RowHeight;
  if (used < CellAreaHeight)
    dc.FillRect(owl::TRect(0, used - 1, CellAreaWidth, CellAreaHeight), background);
  owl::TPen lines(GridLines);
  dc.SelectObject(lines);
  for (int k = 0; k <= VisibleRows; ++k) {
    // At a row height of 20 the lines lie at 19, 39 and so on, the pixel that the cell rectangles
    // leave free.
    int y = RowHeight - 1 + k * RowHeight;
    dc.MoveTo(0, y);
    dc.LineTo(CellAreaWidth, y);
  }
  for (GridColumn *c = FirstColumn; c; c = c->Next) {
    if (c->IsHidden() || c->X - 1 < 0 || c->X - 1 >= CellAreaWidth) continue;
    dc.MoveTo(c->X - 1, 0);
    dc.LineTo(c->X - 1, used);
  }
  dc.RestorePen();
  ::SelectClipRgn(dc, nullptr);
  ::DeleteObject(clip);
}

void TGrid::PaintTitles(owl::TDC &dc, const owl::TRect &update) {
  if (!TitlesShown) return;
  owl::TBrush face(GetPartColor(1));
  dc.FillRect(update, face);
  owl::TFont *font = TitleFont ? TitleFont : Font;
  if (font) dc.SelectObject(*font);
  owl::TPen frame(GetPartColor(4));
  for (GridColumn *c = FirstColumn; c; c = c->Next) {
    if (c->IsHidden()) continue;
    if (c->Prev) {
      dc.SelectObject(frame);
      dc.MoveTo(c->X, 0);
      dc.LineTo(c->X, TitleHeight);
      dc.RestorePen();
    }
    DrawRaisedBox(dc, owl::TRect(c->X + 1, 1, c->X + c->Width - 1, TitleHeight - 1),
                  GetPartColor(2), GetPartColor(3));
    if (c->HasTitle) {
      dc.SetTextColor(GetPartColor(0));
      dc.SetBkColor(GetPartColor(1));
      // Centred titles override the column's format, which also serves the cells. DT_VCENTER works
      // only together with DT_SINGLELINE.
      uint format = (TitlesCentred ? DT_CENTER : c->Format) | DT_VCENTER | DT_SINGLELINE;
      dc.DrawText(c->Title, owl::TRect(c->X + 2, 2, c->X + c->Width - 2, TitleHeight - 2),
                  static_cast<owl::uint16>(format));
    }
  }
  if (font) dc.RestoreFont();
  owl::TRect r = TitleWindow->GetClientRect();
  dc.SelectObject(frame);
  dc.MoveTo(0, r.bottom);
  dc.LineTo(0, 0);
  dc.LineTo(r.right - 1, 0);
  dc.LineTo(r.right - 1, r.bottom);
  dc.RestorePen();
}

void TGrid::DrawHeader(owl::TDC &dc, int offset, bool marker) {
  if (RowHeight <= 0 || RowBar == nullptr) return;
  int y = offset * RowHeight, width = RowHeaderWidth;
  owl::TRect cell(1, y + 1, width - 3, y + RowHeight - 2);
  owl::TRect inner = cell.InflatedBy(-1, -1);
  owl::TBrush face(GetPartColor(1));
  dc.FillRect(cell, face);
  int row = TopRow + offset;
  bool showMarker = marker && MarkerStyle != 0;
  // With style 1 the marker takes the place of the text in the current row, with style 2 both are
  // drawn, and style 3 inverts the box. Style 0 has no marker.
  bool showText = !marker || MarkerStyle != 1;
  if (showText) {
    // Style 3 raises every header's text; the current row's box is then inverted.
    if (MarkerStyle == 3)
      DrawRaisedBox(dc, inner.InflatedBy(2, 2), GetPartColor(2), GetPartColor(3));
    std::u16string text;
    if (RowBar->ShowNumbers) {
      // Large enough for the longest int: 11 characters with the sign, plus the null.
      char buffer[12];
      std::snprintf(buffer, sizeof buffer, "%d", row + 1);
      for (char *p = buffer; *p; ++p) text.push_back(static_cast<char16_t>(*p));
    } else if (auto *header = static_cast<LPCWSTR>(GetCellData(row, 0))) {
      text = header;
    }
    owl::TFont *font = TitleFont ? TitleFont : Font;
    if (font) dc.SelectObject(*font);
    dc.SetTextColor(GetPartColor(0));
    dc.SetBkColor(GetPartColor(1));
    dc.DrawText(text, inner, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    if (font) dc.RestoreFont();
  }
  if (showMarker) {
    if (MarkerStyle == 1) dc.FillRect(cell, face);
    if (MarkerStyle == 3) {
      owl::TRect inv = inner.InflatedBy(2, 2);
      ::InvertRect(dc, &inv);
    }
    if (MarkerStyle == 1 || MarkerStyle == 2) {
      owl::TPen pen(GetPartColor(0));
      dc.SelectObject(pen);
      int x = inner.left + 4, top = inner.top + 2, bottom = inner.bottom - 2;
      // Draws a triangle pointing right from vertical lines, each one pixel shorter at both ends
      // than the last: from 3 to 15 the lengths are 12, 10, 8 and so on.
      while (top < bottom && x < inner.right) {
        dc.MoveTo(x, top);
        dc.LineTo(x, bottom);
        ++x;
        ++top;
        --bottom;
      }
      dc.RestorePen();
    }
  }
}

void TGrid::PaintRowHeaders(owl::TDC &dc, const owl::TRect &update) {
  owl::TBrush face(GetPartColor(1));
  dc.FillRect(update, face);
  if (RowHeight <= 0) return;
  owl::TPen frame(GetPartColor(4));
  for (int i = 0; i < VisibleRows; ++i) {
    int y = i * RowHeight;
    owl::TRect cell(0, y, RowHeaderWidth, y + RowHeight - 1);
    if (!cell.Touches(update)) continue;
    DrawRaisedBox(dc, owl::TRect(0, y, RowHeaderWidth - 1, y + RowHeight - 1), GetPartColor(2),
                  GetPartColor(3));
    // When the current row has been scrolled off the page, CurrentOffset matches no line and no
    // header gets the marker.
    DrawHeader(dc, i, i == CurrentOffset);
    dc.SelectObject(frame);
    dc.MoveTo(0, y + RowHeight - 1);
    dc.LineTo(RowHeaderWidth, y + RowHeight - 1);
    dc.RestorePen();
  }
}

// ---------------------------------------------------------------------------------------------
// Child windows

TGrid::Client::Client(TGrid *grid) : owl::TControl(grid, -1, nullptr, 0, 0, 0, 0), Grid(grid) {
  ClearFlag(owl::wfPredefinedClass);
  Attr.Style = (Attr.Style & ~WS_TABSTOP) | WS_CLIPSIBLINGS | WS_BORDER;
}

bool TGrid::Client::Create() {
  if (!owl::TControl::Create()) return false;
  // Like the other children this reports its new window, so whichever window comes last lets the
  // set-up finish.
  Grid->CompleteSetup();
  return true;
}

owl::TResult TGrid::Client::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  // Only for the cell area itself; over an editor the handle is that of the editor, which looks
  // after its own cursor.
  if (msg == WM_SETCURSOR && reinterpret_cast<HWND>(p1) == GetHandle() && LOWORD(p2) == HTCLIENT) {
    POINT p{};
    ::GetCursorPos(&p);
    ::ScreenToClient(GetHandle(), &p);
    if (GetClientRect().Contains(owl::TPoint(p.x, p.y)) &&
        Grid->SetCellCursor(owl::TPoint(p.x, p.y)))
      return owl::TControl::WindowProc(msg, p1, p2);
    SetCursor(nullptr, nullptr);
  } else if (msg == WM_COMMAND) {
    // The editors are children of this window after set-up, so their notifications arrive here and
    // are handed to the grid. Requests to draw an item go on to the grid's parent.
    return Grid->SendMessage(msg, p1, p2);
  } else if (msg == WM_DRAWITEM && Grid->GetParentO()) {
    return Grid->GetParentO()->SendMessage(msg, p1, p2);
  }
  return owl::TControl::WindowProc(msg, p1, p2);
}

void TGrid::Client::Paint(owl::TDC &dc, bool, owl::TRect &rect) { Grid->PaintCells(dc, rect); }

HBRUSH TGrid::Client::EvCtlColor(HDC dc, HWND child, uint ctlType) {
  return Grid->CellAreaCtlColor(dc, child, ctlType);
}

void TGrid::Client::EvLButtonDown(uint modKeys, const owl::TPoint &p) {
  Grid->MouseEvent(modKeys, p, WM_LBUTTONDOWN, true);
}

TGrid::Title::Title(TGrid *grid) : owl::TControl(grid, -1, nullptr, 0, 0, 0, 0), Grid(grid) {
  ClearFlag(owl::wfPredefinedClass);
  Attr.Style &= ~(WS_TABSTOP | WS_BORDER);
}

bool TGrid::Title::Create() {
  if (!owl::TControl::Create()) return false;
  Grid->CompleteSetup();
  return true;
}

void TGrid::Title::GetWindowClass(WNDCLASSW &wndClass) {
  owl::TControl::GetWindowClass(wndClass);
  wndClass.style &= ~CS_GLOBALCLASS;
  wndClass.hCursor = nullptr;
}

void TGrid::Title::Paint(owl::TDC &dc, bool, owl::TRect &rect) { Grid->PaintTitles(dc, rect); }

GridColumn *TGrid::Title::BorderAt(int x) const {
  if (!Grid->ColumnsResizable) return nullptr;
  for (GridColumn *c = Grid->FirstColumn; c; c = c->Next) {
    if (c->IsHidden()) continue;
    int right = c->X + c->Width;
    // The right edge can be caught within 4 pixels to either side: for an edge at 100 that is x
    // from 95 to 103. The columns are tested from the left, so near an edge the left column is the
    // one resized.
    if (std::abs(x + 1 - right) <= 4) return c;
    // The point lies inside this column and away from its edge, so the columns further right need
    // not be tested.
    if (x + 1 >= c->X && x + 1 < right) return nullptr;
  }
  return nullptr;
}

GridColumn *TGrid::Title::ColumnAt(int x) const {
  for (GridColumn *c = Grid->FirstColumn; c; c = c->Next)
    if (!c->IsHidden() && x >= c->X && x < c->X + c->Width) return c;
  return nullptr;
}

void TGrid::Title::EvLButtonDown(uint modKeys, const owl::TPoint &p) {
  owl::TControl::EvLButtonDown(modKeys, p);
  if (!Shown) return;
  GridColumn *border = Dragging ? nullptr : BorderAt(p.x);
  if (border) {
    Dragging = true;
    Resized = border;
    LastX = p.x;
    // With the mouse captured the drag goes on outside the title, and the release arrives here as
    // well.
    SetCapture();
    // The editor is hidden during the drag, and the flag remembers to bring it back at the end.
    EditorWasVisible = Grid->IsEditorVisible();
    if (EditorWasVisible) Grid->HideEditor(*Grid->CurrentColumn);
  } else {
    // Null is passed when the click lies beside the columns.
    Grid->TitleClicked(ColumnAt(p.x));
  }
}

void TGrid::Title::EvMouseMove(uint, const owl::TPoint &p) {
  if (!Shown || !Dragging || !Resized) return;
  // The pointer is held at least 8 pixels right of the column's left edge. With X at 100, width 60
  // and LastX at 160, a pointer at 90 counts as 108, so the delta is -52 and the width 8.
  int x = std::max<int>(p.x, Resized->X + 8);
  Grid->ResizeColumn(Resized, x - LastX, 8);
  // The limited position is kept, not the pointer's, so the edge meets the pointer again when it
  // comes back.
  LastX = x;
}

void TGrid::Title::EvLButtonUp(uint, const owl::TPoint &p) {
  if (!Shown) return;
  if (Dragging) {
    ReleaseCapture();
    Dragging = false;
    Resized = nullptr;
    if (Grid->ClientWindow->IsWindow()) Grid->ClientWindow->Invalidate(true);
    // Opens the editor at the cell's new place, provided that there is still a current column.
    if (EditorWasVisible && Grid->CurrentColumn) Grid->ShowEditor(*Grid->CurrentColumn);
  } else {
    Grid->TitleReleased(ColumnAt(p.x));
  }
}

TGrid::VerticalBar::VerticalBar(TGrid *grid)
    : owl::TControl(grid, -1, nullptr, 0, 0, 0, 0), Grid(grid) {
  ClearFlag(owl::wfPredefinedClass);
  Attr.Style = (Attr.Style & ~WS_TABSTOP) | WS_BORDER;
}

bool TGrid::VerticalBar::Create() {
  if (!owl::TControl::Create()) return false;
  Grid->CompleteSetup();
  return true;
}

void TGrid::VerticalBar::Paint(owl::TDC &dc, bool, owl::TRect &rect) {
  Grid->PaintRowHeaders(dc, rect);
}

void TGrid::VerticalBar::EvLButtonDown(uint modKeys, const owl::TPoint &p) {
  if (Grid->RowHeight > 0 && Grid->SelectionMode != SelectNone)
    Grid->SelectRow(p.y / Grid->RowHeight + Grid->TopRow, modKeys | 0x20);
  if (Grid->CurrentColumn) Grid->HideEditor(*Grid->CurrentColumn);
  Grid->MouseEvent(modKeys, p, WM_LBUTTONDOWN, false);
}

TGrid::VScroll::VScroll(TGrid *grid) : owl::TScrollBar(grid, -1, 0, 0, 0, 0, false), Grid(grid) {
  Attr.Style &= ~WS_TABSTOP;
}

void TGrid::VScroll::SetRows(int n) {
  Maximum = n;
  // Thumb positions in scroll messages have only 16 bits, so large grids are scaled: 100000 rows
  // give (100000 + 32768) >> 15 = 4 and a range of 25000.
  if (n >= 0x8000) Scale = static_cast<int>((int64_t{n} + 0x8000) >> 15);
  Scale = std::max(Scale, 1);
  if (IsWindow()) ::SetScrollRange(GetHandle(), SB_CTL, 0, std::max(n, 0) / Scale, TRUE);
}

void TGrid::VScroll::SBLineUp() { Grid->ScrollToRow(Grid->TopRow - 1); }
void TGrid::VScroll::SBLineDown() { Grid->ScrollToRow(Grid->TopRow + 1); }
void TGrid::VScroll::SBPageUp() { Grid->ScrollToRow(Grid->TopRow - Grid->VisibleRows); }
void TGrid::VScroll::SBPageDown() { Grid->ScrollToRow(Grid->TopRow + Grid->VisibleRows); }
void TGrid::VScroll::SBThumbPosition(int thumbPos) {
  // Turns the scaled position back into a row: with scale 4, position 25000 is row 100000, which
  // ScrollToRow limits to the last page.
  Grid->ScrollToRow(ClampToInt(int64_t{thumbPos} * std::max(Scale, 1)));
}
void TGrid::VScroll::SBThumbTrack(int thumbPos) { SBThumbPosition(thumbPos); }
void TGrid::VScroll::SBTop() { Grid->ScrollToRow(0); }
void TGrid::VScroll::SBBottom() { Grid->ScrollToRow(Grid->RowCount - Grid->VisibleRows - 1); }

void TGrid::VScroll::EvKeyDown(uint key, uint repeatCount, uint flags) {
  // The focus rests on this bar when no column can be edited, so Enter and the space bar act on
  // the grid from here.
  if (key == VK_RETURN && Grid->HandleKey(VK_RETURN, repeatCount, flags)) return;
  if (key == VK_SPACE) {
    Grid->SelectRow(Grid->GetCurrentRow(), 0);
    return;
  }
  owl::TScrollBar::EvKeyDown(key, repeatCount, flags);
}

TGrid::HScroll::HScroll(TGrid *grid) : owl::TScrollBar(grid, -1, 0, 0, 0, 0, true), Grid(grid) {
  Attr.Style &= ~WS_TABSTOP;
}

void TGrid::HScroll::SBLineUp() { Grid->ScrollColumnsBy(-LineStep); }
void TGrid::HScroll::SBLineDown() { Grid->ScrollColumnsBy(LineStep); }
void TGrid::HScroll::SBPageUp() { Grid->ScrollColumnsBy(-PageStep); }
void TGrid::HScroll::SBPageDown() { Grid->ScrollColumnsBy(PageStep); }
void TGrid::HScroll::SBThumbPosition(int thumbPos) {
  // While the thumb is dragged the same position can arrive repeatedly; skipping it saves the
  // repainting.
  if (thumbPos != Grid->HOffset) Grid->ScrollColumnsTo(thumbPos);
}
void TGrid::HScroll::SBThumbTrack(int thumbPos) { SBThumbPosition(thumbPos); }
void TGrid::HScroll::SBTop() {
  if (Grid->HOffset != 0) Grid->ScrollColumnsTo(0);
}
void TGrid::HScroll::SBBottom() {
  int lo = 0, hi = 0;
  GetRange(lo, hi);
  // The end of the range is only a request, which ScrollColumnsBy limits to the real width.
  Grid->ScrollColumnsTo(hi);
}
