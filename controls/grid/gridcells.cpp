/*
 * Implements the edit, check-box, button and combo-box controls that a grid puts over a cell for
 * editing and also uses to paint cells. Keys and mouse buttons go through the Grid pointer first,
 * and a key the grid declines goes on to the control's base class. On focus gain a control tells
 * the grid and, where it holds a value, notes a baseline; on focus loss it reports whether to
 * commit, except that the combo box commits when its list closes. PaintCell works from the cell's
 * transfer data and finds the row from the rectangle's top. With no Grid set, input and focus
 * handlers fall through to the base classes.
 */
#include "controls/grid/gridcells.h"

#include <string>

#include "controls/ui/shelllook.h"
#include "platform/owl/menus/uihelper.h"

namespace {

// The keys each class hands to its grid.
bool EditForwards(uint key) {
  // Left and Right are absent, so in an edit they keep moving the caret; ButtonForwards adds them
  // for controls that have no caret.
  switch (key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
      return true;
    default:
      return false;
  }
}

bool ButtonForwards(uint key) { return EditForwards(key) || key == VK_LEFT || key == VK_RIGHT; }

// The colours of a painted cell: the selection's, the derived grid's, else the class's.
void CellColours(TGrid *grid, int row, int id, owl::TColor &background, owl::TColor &text) {
  HBRUSH brush = nullptr;
  // Selection wins outright: the grid's per-cell colours are not even asked for on a selected row.
  if (grid->IsRowSelected(row)) {
    background = grid->GetSelectionBkColor();
    text = grid->GetSelectionTextColor();
    return;
  }
  // Taken over only when GetCellColors answers true. Otherwise background and text keep what the
  // caller put in them, so callers must fill in their defaults first.
  owl::TColor b, t;
  if (grid->GetCellColors(row, id, false, b, t, brush)) {
    background = b;
    text = t;
  }
}

void Fill(owl::TDC &dc, const owl::TRect &r, owl::TColor colour) {
  owl::TBrush brush(colour);
  dc.FillRect(r, brush);
}

// Windows sends these characters as separate messages after the key-down, so taking the key-down
// does not stop them; they would still reach the control as typed input.
bool SwallowedChar(uint key) { return key == u'\t' || key == u'\r' || key == 0x1B; }

// A press or release on a cell control, handed to its grid at the cell area's point.
void ToGrid(TGrid *grid, owl::TWindow &control, uint modKeys, const owl::TPoint &p, uint message) {
  if (!grid || !control.GetHandle()) return;
  // MapWindowPoints turns control coordinates into those of the control's parent. For a control at
  // (40, 60) in its parent, a press at (5, 3) reaches the grid as (45, 63).
  POINT q = p;
  ::MapWindowPoints(control.GetHandle(), ::GetParent(control.GetHandle()), &q, 1);
  grid->MouseEvent(modKeys, owl::TPoint(q.x, q.y), message, false);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TGCellColours

TGCellColours::~TGCellColours() {
  // This object owns the brush. Copying is disabled in the class, so no second object can delete
  // the same handle.
  if (brush) ::DeleteObject(brush);
}

// Replaces the three colours and rebuilds the brush from the live background. A handle obtained
// earlier from GetBrush or Prepare is dead after this call, so callers should fetch it anew rather
// than keep it.
void TGCellColours::Assign(owl::TColor text, owl::TColor live, owl::TColor cell) {
  textColour = text;
  liveBackground = live;
  cellBackground = cell;
  if (brush) ::DeleteObject(brush);
  brush = ::CreateSolidBrush(COLORREF(live));
}

// Gives up the difference between live and painted background that InitColors may have set up.
void TGCellColours::SetColors(owl::TColor text, owl::TColor background) {
  Assign(text, background, background);
}

// The brush stays owned by this object; whoever receives it through CtlColor must not delete it.
HBRUSH TGCellColours::Prepare(HDC dc) const {
  ::SetTextColor(dc, COLORREF(textColour));
  ::SetBkColor(dc, COLORREF(liveBackground));
  return brush;
}

// Generates the handlers declared by QV_GRID_CELL_INPUT. The key-up test looks at the key alone,
// so a key-up is swallowed even if the grid declined the key-down. The name given as forwards is
// resolved inside the class, which lets the combo box pass its member function, whose answer
// depends on whether the list is open at that moment. Mouse handlers always go on to the base with
// the original, unmapped point.
#define QV_GRID_CELL_INPUT_DEFS(Class, Base, forwards)                                   \
  void Class::EvKeyUp(uint key, uint repeatCount, uint flags) {                          \
    if (Grid && forwards(key)) return;                                                   \
    Base::EvKeyUp(key, repeatCount, flags);                                              \
  }                                                                                      \
  void Class::EvChar(uint key, uint repeatCount, uint flags) {                           \
    if (Grid && SwallowedChar(key)) return;                                              \
    Base::EvChar(key, repeatCount, flags);                                               \
  }                                                                                      \
  void Class::EvLButtonDown(uint modKeys, const owl::TPoint &p) {                        \
    ToGrid(Grid, *this, modKeys, p, WM_LBUTTONDOWN);                                     \
    Base::EvLButtonDown(modKeys, p);                                                     \
  }                                                                                      \
  void Class::EvLButtonUp(uint modKeys, const owl::TPoint &p) {                          \
    ToGrid(Grid, *this, modKeys, p, WM_LBUTTONUP);                                       \
    Base::EvLButtonUp(modKeys, p);                                                       \
  }                                                                                      \
  void Class::EvLButtonDblClk(uint modKeys, const owl::TPoint &p) {                      \
    ToGrid(Grid, *this, modKeys, p, WM_LBUTTONDBLCLK);                                   \
    Base::EvLButtonDblClk(modKeys, p);                                                   \
  }                                                                                      \
  void Class::EvRButtonDown(uint modKeys, const owl::TPoint &p) {                        \
    ToGrid(Grid, *this, modKeys, p, WM_RBUTTONDOWN);                                     \
    Base::EvRButtonDown(modKeys, p);                                                     \
  }                                                                                      \
  void Class::EvRButtonUp(uint modKeys, const owl::TPoint &p) {                          \
    ToGrid(Grid, *this, modKeys, p, WM_RBUTTONUP);                                       \
    Base::EvRButtonUp(modKeys, p);                                                       \
  }

// ---------------------------------------------------------------------------------------------
// TGEdit

TGEdit::TGEdit(owl::TWindow *parent, int resourceId, uint textLimit, owl::TModule *module)
    : owl::TEdit(parent, resourceId, textLimit, module) {
  // During construction a virtual call stops at this class, so an override of InitColors in a
  // derived class does not run here; such a class must call its own.
  InitColors();
}

TGEdit::TGEdit(owl::TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h,
               uint textLimit, bool multiline, owl::TModule *module)
    : owl::TEdit(parent, id, text, x, y, w, h, textLimit, multiline, module) {
  InitColors();
}

// The grid is told only once the window exists; a failed creation leaves it uninformed.
bool TGEdit::Create() {
  if (!owl::TEdit::Create()) return false;
  if (Grid) Grid->CompleteSetup();
  return true;
}

int TGEdit::GetCellHeight() { return Attr.H; }
int TGEdit::GetCellWidth() { return Attr.W; }

HBRUSH TGEdit::CtlColor(HDC dc) { return Prepare(dc); }

void TGEdit::InitColors() {
  // In the newer look the live editor stands out, with a window background among button-face
  // cells; otherwise the two backgrounds are equal.
  Assign(owl::TColor::SysColor(COLOR_WINDOWTEXT), owl::TColor::SysColor(COLOR_WINDOW),
         owl::TColor::SysColor(NewShellLook ? COLOR_BTNFACE : COLOR_WINDOW));
}

// Catches Escape before the message is dispatched. The grid has first refusal; if it declines and
// the edit is multi-line in a grid whose parent is a dialog, the dialog is sent IDCANCEL directly
// and the message ends here. The low and high words of lParam supply the repeat count and the
// flags.
bool TGEdit::PreProcessMsg(MSG &msg) {
  if (Grid && msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
    if (Grid->HandleKey(VK_ESCAPE, LOWORD(msg.lParam), HIWORD(msg.lParam))) return true;
    if (IsMultiLine() && dynamic_cast<owl::TDialog *>(Grid->GetParentO())) {
      Grid->GetParentO()->SendMessage(WM_COMMAND, IDCANCEL, 0);
      return true;
    }
  }
  return owl::TEdit::PreProcessMsg(msg);
}

void TGEdit::EvKeyDown(uint key, uint repeatCount, uint flags) {
  // The key counts as consumed only if HandleKey answers true. An Escape declined in PreProcessMsg
  // can be offered to the grid a second time here.
  if (Grid && EditForwards(key) && Grid->HandleKey(key, repeatCount, flags)) return;
  owl::TEdit::EvKeyDown(key, repeatCount, flags);
}

uint TGEdit::EvGetDlgCode(const MSG *msg) {
  uint code = owl::TEdit::EvGetDlgCode(msg);
  // Keeps the dialog manager from taking Tab, Return, Escape and the arrows for its own
  // navigation, so that they arrive as key-downs and can be handed to the grid.
  return Grid ? code | DLGC_WANTALLKEYS : code;
}

QV_GRID_CELL_INPUT_DEFS(TGEdit, owl::TEdit, EditForwards)

void TGEdit::EvSetFocus(HWND lost) {
  // EvKillFocus relies on the modify flag to mean that the user has typed. It is therefore cleared
  // again after CellGotFocus, so that text set during that call does not count as an edit. The
  // selection 0 to -1 covers the whole text, so typing replaces it.
  if (Grid) {
    ClearModify();
    Grid->CellGotFocus(this, lost);
    SetSelection(0, -1);
    ClearModify();
  }
  owl::TEdit::EvSetFocus(lost);
}

void TGEdit::EvKillFocus(HWND getting) {
  // Calls TWindow directly, so anything TEdit itself does on losing the focus is not run;
  // validation goes through the grid below.
  owl::TWindow::EvKillFocus(getting);
  if (!Grid) return;
  bool commit = false;
  // Unmodified text is neither validated nor committed, but the grid still learns of the focus
  // loss, with commit false.
  if (IsModified()) {
    std::u16string text = GetText();
    commit = Grid->ValidateCell(Grid->GetCurrentRow(), GetId(), text.data());
  }
  Grid->CellLostFocus(this, getting, commit);
}

void TGEdit::PaintCell(owl::TDC &dc, const owl::TRect &rect, const void *data, uint format) {
  owl::TColor background = GetCellBkColor();
  owl::TColor text = GetTextColor();
  if (Grid) CellColours(Grid, Grid->RowFromY(rect.top), GetId(), background, text);
  Fill(dc, rect, background);
  auto *value = static_cast<LPCWSTR>(data);
  // Tested after the fill, so a null or empty value still gives a cell with its background
  // painted.
  if (!value || !*value) return;
  // The edit's formatting rectangle gives the margins, so that a painted cell and the live
  // editor show their text at the same place.
  RECT margins{};
  if (IsWindow()) SendMessage(EM_GETRECT, 0, reinterpret_cast<owl::TParam2>(&margins));
  // An empty rectangle, as when there is no window to ask, falls back to a margin of 2 on each
  // side: an 80 by 20 cell gives {2, 2, 78, 18}.
  if (margins.right <= margins.left || margins.bottom <= margins.top)
    margins = RECT{2, 2, rect.Width() - 2, rect.Height() - 2};
  // The left margin serves on both sides, because the painted cell can differ in width from the
  // editor. With a left margin of 3, a cell from 100 to 180 has its text between 103 and 177. The
  // bottom is counted from the cell's top, so the text area is as high as the editor's, whatever
  // the cell's height.
  owl::TRect r(rect.left + margins.left, rect.top + margins.top, rect.right - margins.left,
               rect.top + margins.bottom);
  dc.SetTextColor(text);
  dc.SetBkColor(background);
  // DT_NOPREFIX shows an ampersand as itself instead of underlining the next letter.
  dc.DrawText(value, -1, r, static_cast<owl::uint16>(format | DT_WORDBREAK | DT_NOPREFIX));
}

// ---------------------------------------------------------------------------------------------
// TGCheckBox

TGCheckBox::TGCheckBox(owl::TWindow *parent, int resourceId, owl::TModule *module)
    : owl::TCheckBox(parent, resourceId, nullptr, module) {
  InitColors();
}

TGCheckBox::TGCheckBox(owl::TWindow *parent, int id, LPCWSTR title, int x, int y, int w, int h,
                       owl::TModule *module)
    : owl::TCheckBox(parent, id, title, x, y, w, h, nullptr, module) {
  InitColors();
}

bool TGCheckBox::Create() {
  if (!owl::TCheckBox::Create()) return false;
  if (Grid) Grid->CompleteSetup();
  return true;
}

int TGCheckBox::GetCellHeight() { return Attr.H; }
int TGCheckBox::GetCellWidth() { return Attr.W; }

HBRUSH TGCheckBox::CtlColor(HDC dc) { return Prepare(dc); }

void TGCheckBox::InitColors() {
  // One colour serves both backgrounds here, so the live check box blends in with painted cells
  // that have default colours.
  const owl::TColor face = owl::TColor::SysColor(NewShellLook ? COLOR_BTNFACE : COLOR_WINDOW);
  Assign(owl::TColor::SysColor(NewShellLook ? COLOR_BTNTEXT : COLOR_WINDOWTEXT), face, face);
}

void TGCheckBox::EvKeyDown(uint key, uint repeatCount, uint flags) {
  if (Grid && ButtonForwards(key) && Grid->HandleKey(key, repeatCount, flags)) return;
  owl::TCheckBox::EvKeyDown(key, repeatCount, flags);
}

uint TGCheckBox::EvGetDlgCode(const MSG *msg) {
  uint code = owl::TCheckBox::EvGetDlgCode(msg);
  return Grid ? code | DLGC_WANTALLKEYS : code;
}

QV_GRID_CELL_INPUT_DEFS(TGCheckBox, owl::TCheckBox, ButtonForwards)

void TGCheckBox::EvSetFocus(HWND lost) {
  if (Grid) {
    Grid->CellGotFocus(this, lost);
    // Read after the grid's call, so that a state set during it becomes the baseline and not a
    // change by the user.
    Recorded = GetCheck();
  }
  owl::TCheckBox::EvSetFocus(lost);
}

void TGCheckBox::EvKillFocus(HWND getting) {
  if (Grid) {
    bool commit = false;
    uint now = GetCheck();
    // Compares only checked against not checked. Going from unchecked to the indeterminate state
    // is thus no change, while checked to unchecked validates with the value 0.
    if ((now == BST_CHECKED) != (Recorded == BST_CHECKED)) {
      owl::uint16 value = now == BST_CHECKED;
      commit = Grid->ValidateCell(Grid->GetCurrentRow(), GetId(), &value);
    }
    Grid->CellLostFocus(this, getting, commit);
    // Read again after CellLostFocus, so the baseline follows whatever state the control is left
    // in.
    Recorded = GetCheck();
  }
  owl::TCheckBox::EvKillFocus(getting);
}

void TGCheckBox::PaintCell(owl::TDC &dc, const owl::TRect &rect, const void *data, uint format) {
  // The cell value is a 16-bit number: non-zero means checked, and a null pointer is painted as
  // unchecked.
  bool checked = data && *static_cast<const owl::uint16 *>(data) != 0;
  owl::TColor background = GetCellBkColor();
  owl::TColor text = GetTextColor();
  int row = Grid ? Grid->RowFromY(rect.top) : 0;
  if (Grid) CellColours(Grid, row, GetId(), background, text);
  Fill(dc, rect, background);
  if (!Grid) return;
  int state = Grid->GetCellState(row, GetId());
  // The newer look draws the program's own strip of two images for cells of state 0;
  // every other case the first row of the system's 4 x 3 table (unchecked, checked).
  bool own = NewShellLook && state == 0;
  // The bitmap is only borrowed from the grid and must not be deleted here.
  HBITMAP images = Grid->CheckBoxImage(own ? 1 : 0);
  if (!images) return;
  BITMAP info{};
  ::GetObjectW(images, sizeof info, &info);
  // Size of a single image: a 26 by 13 strip of the program's own gives 13 by 13, and so does a 52
  // by 39 system table.
  int w = own ? info.bmWidth / 2 : info.bmWidth / 4, h = own ? info.bmHeight : info.bmHeight / 3;
  int x = rect.left;
  // DT_LEFT is 0, so a zero format keeps the box at the left with the caption after it. With the
  // system image, a width of 13 and DT_RIGHT in a cell from 0 to 100, x is 87 and the caption runs
  // from 1 to 82.
  if (format & DT_CENTER)
    x = rect.left + (rect.Width() - w) / 2;
  else if (format && !own)
    x = rect.right - w;
  int y = rect.top + (rect.Height() - h) / 2;
  int gap = own ? 4 : 5;
  // The source offset w picks the second image, the checked one. The old object is selected back
  // before the DC is deleted, since a bitmap can be selected into only one DC at a time and this
  // one is used again for other cells.
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(memory, images);
  ::BitBlt(dc, x, y, w, h, memory, checked ? w : 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  // The caption is the control's window text, not part of the cell data, so it is the same for
  // each cell this control paints.
  std::u16string caption = GetWindowText();
  if (caption.empty()) return;
  owl::TRect textRect = format ? owl::TRect(rect.left + 1, rect.top, x - gap, rect.bottom)
                               : owl::TRect(x + w + gap, rect.top, rect.right, rect.bottom);
  dc.SetTextColor(text);
  dc.SetBkColor(background);
  dc.DrawText(caption, textRect, DT_VCENTER | DT_SINGLELINE);
}

// ---------------------------------------------------------------------------------------------
// TGButton

TGButton::TGButton(owl::TWindow *parent, int resourceId, owl::TModule *module)
    : owl::TButton(parent, resourceId, module) {}

TGButton::TGButton(owl::TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h,
                   owl::TModule *module)
    : owl::TButton(parent, id, text, x, y, w, h, false, module) {}

bool TGButton::Create() {
  if (!owl::TButton::Create()) return false;
  if (Grid) Grid->CompleteSetup();
  return true;
}

int TGButton::GetCellHeight() { return Attr.H; }
int TGButton::GetCellWidth() { return Attr.W; }

// Answers 0 for every direction, a size query included, so the button claims no room in a transfer
// buffer. The buffer is read as a null-terminated wide string; a null one leaves the caption
// alone.
uint TGButton::Transfer(void *buffer, owl::TTransferDirection direction) {
  if (direction == owl::tdSetData && buffer) SetWindowText(static_cast<LPCWSTR>(buffer));
  return 0;
}

void TGButton::EvKeyDown(uint key, uint repeatCount, uint flags) {
  if (Grid && ButtonForwards(key) && Grid->HandleKey(key, repeatCount, flags)) return;
  owl::TButton::EvKeyDown(key, repeatCount, flags);
}

uint TGButton::EvGetDlgCode(const MSG *msg) {
  uint code = owl::TButton::EvGetDlgCode(msg);
  return Grid ? code | DLGC_WANTALLKEYS : code;
}

QV_GRID_CELL_INPUT_DEFS(TGButton, owl::TButton, ButtonForwards)

void TGButton::EvSetFocus(HWND lost) {
  if (Grid) Grid->CellGotFocus(this, lost);
  owl::TButton::EvSetFocus(lost);
}

void TGButton::EvKillFocus(HWND getting) {
  // A button has no edited value to compare or validate, so commit is passed as true
  // unconditionally.
  if (Grid) Grid->CellLostFocus(this, getting, true);
  owl::TButton::EvKillFocus(getting);
}

void TGButton::PaintCell(owl::TDC &dc, const owl::TRect &rect, const void *data, uint) {
  owl::TColor background = owl::TColor::SysColor(COLOR_BTNFACE);
  owl::TColor text = owl::TColor::SysColor(COLOR_BTNTEXT);
  int state = 0;
  // Asks the grid directly instead of using CellColours, so a selected row does not recolour its
  // buttons.
  if (Grid) {
    int row = Grid->RowFromY(rect.top);
    HBRUSH brush = nullptr;
    owl::TColor b, t;
    if (Grid->GetCellColors(row, GetId(), false, b, t, brush)) {
      background = b;
      text = t;
    }
    state = Grid->GetCellState(row, GetId());
  }
  // State 0 paints a raised button, 1 and 2 a flat caption without the border, and anything higher
  // leaves the rectangle untouched.
  if (state > 2) return;
  Fill(dc, rect, background);
  auto *caption = static_cast<LPCWSTR>(data);
  if (caption && *caption) {
    dc.SetTextColor(text);
    dc.SetBkColor(background);
    dc.DrawText(caption, -1, rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  if (state == 0) {
    owl::TUIBorder border(rect, owl::TUIBorder::ButtonUp);
    border.Paint(dc);
  }
}

// ---------------------------------------------------------------------------------------------
// TGComboBox

TGComboBox::TGComboBox(owl::TWindow *parent, int resourceId, uint textLimit, owl::TModule *module)
    : owl::TComboBox(parent, resourceId, textLimit, module) {
  InitColors();
}

TGComboBox::TGComboBox(owl::TWindow *parent, int id, int x, int y, int w, int h, DWORD style,
                       uint textLimit, owl::TModule *module)
    : owl::TComboBox(parent, id, x, y, w, h, style, textLimit, module) {
  InitColors();
}

bool TGComboBox::Create() {
  if (!owl::TComboBox::Create()) return false;
  if (Grid) Grid->CompleteSetup();
  return true;
}

void TGComboBox::SetupWindow() {
  owl::TComboBox::SetupWindow();
  // Needs the window, hence after the base call. It is measured only here, so GetDroppedHeight
  // does not follow later changes in size.
  RECT list{};
  SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<owl::TParam2>(&list));
  droppedHeight = Attr.H + (list.bottom - list.top);
}

bool TGComboBox::IsListOpen() const { return IsWindow() && SendMessage(CB_GETDROPPEDSTATE) != 0; }

bool TGComboBox::Forwards(uint key) const {
  // Return and Escape go to the grid even while the list is open; the moving keys then stay with
  // the list to change its highlighted item. Left and Right are never forwarded.
  switch (key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_INSERT:
    case VK_DELETE:
      return true;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN:
      return !IsListOpen();
    default:
      return false;
  }
}

bool TGComboBox::PreProcessMsg(MSG &msg) {
  // Unlike the edit, which catches only Escape here, every forwarded key is offered before
  // dispatch. One the grid takes never reaches EvKeyDown; one it declines can be offered again
  // there.
  if (Grid && msg.message == WM_KEYDOWN && Forwards(static_cast<uint>(msg.wParam)) &&
      Grid->HandleKey(static_cast<uint>(msg.wParam), LOWORD(msg.lParam), HIWORD(msg.lParam)))
    return true;
  return owl::TComboBox::PreProcessMsg(msg);
}

void TGComboBox::EvKeyDown(uint key, uint repeatCount, uint flags) {
  if (Grid && Forwards(key) && Grid->HandleKey(key, repeatCount, flags)) return;
  owl::TComboBox::EvKeyDown(key, repeatCount, flags);
}

uint TGComboBox::EvGetDlgCode(const MSG *msg) {
  uint code = owl::TComboBox::EvGetDlgCode(msg);
  return Grid ? code | DLGC_WANTALLKEYS : code;
}

QV_GRID_CELL_INPUT_DEFS(TGComboBox, owl::TComboBox, Forwards)

void TGComboBox::MeasureItem(MEASUREITEMSTRUCT &measure) {
  measure.itemHeight = HIWORD(::GetDialogBaseUnits());
}

std::u16string TGComboBox::PrepareItem(const DRAWITEMSTRUCT &draw, HDC dc) {
  const bool selected = (draw.itemState & ODS_SELECTED) != 0;
  // A selected item that is disabled gets the selection background but keeps the normal text
  // colour. Without a grid, selection does not alter the colours.
  const COLORREF background =
      selected && Grid ? COLORREF(Grid->GetSelectionBkColor()) : COLORREF(GetBkColor());
  COLORREF text = GetTextColor();
  if (selected && !(draw.itemState & ODS_DISABLED) && Grid) text = Grid->GetSelectionTextColor();
  HBRUSH brush = ::CreateSolidBrush(background);
  ::FillRect(dc, &draw.rcItem, brush);
  ::DeleteObject(brush);
  ::SetBkColor(dc, background);
  ::SetTextColor(dc, text);
  // An itemID of -1 means there is no item, as in an empty list. The test follows the fill so that
  // the rectangle is still painted.
  if (int(draw.itemID) < 0) return {};
  return GetString(int(draw.itemID));
}

void TGComboBox::DrawListItem(const DRAWITEMSTRUCT &draw) {
  const std::u16string text = PrepareItem(draw, draw.hDC);
  if (text.empty()) return;
  RECT r = draw.rcItem;
  ::DrawTextW(draw.hDC, text.c_str(), int(text.size()), &r, DT_VCENTER | DT_SINGLELINE);
}

// Selection changes both background and text colour, so a select action redraws the whole item
// just as a full draw does.
void TGComboBox::ODADrawEntire(const DRAWITEMSTRUCT &draw) { DrawListItem(draw); }
void TGComboBox::ODASelect(const DRAWITEMSTRUCT &draw) { DrawListItem(draw); }

void TGComboBox::EvSetFocus(HWND lost) {
  if (Grid) {
    Grid->CellGotFocus(this, lost);
    // Only the index is recorded here; the text baseline is set by ResetChanged.
    recordedIndex = GetSelIndex();
  }
  owl::TComboBox::EvSetFocus(lost);
}

void TGComboBox::EvKillFocus(HWND getting) {
  // Passes false because a choice from the list has already been stored by CommitSelection when
  // the list closed.
  if (Grid) Grid->CellLostFocus(this, getting, false);
  owl::TComboBox::EvKillFocus(getting);
}

HBRUSH TGComboBox::CtlColor(HDC dc) { return Prepare(dc); }

void TGComboBox::InitColors() {
  Assign(owl::TColor::SysColor(COLOR_WINDOWTEXT), owl::TColor::SysColor(COLOR_WINDOW),
         owl::TColor::SysColor(NewShellLook ? COLOR_BTNFACE : COLOR_WINDOW));
}

std::u16string TGComboBox::GetCurrentText() const {
  // With no list item selected, the index is negative and the text in the control itself is used.
  int index = GetSelIndex();
  return index >= 0 ? GetString(index) : GetText();
}

void TGComboBox::ResetChanged() {
  // HasChanged cuts the text to the same 255 characters, and the two must agree: a 300-character
  // text recorded in part but compared in full would look changed at once.
  if (!IsDropDownList()) recordedText = GetText().substr(0, 255);
  recordedIndex = GetSelIndex();
}

bool TGComboBox::HasChanged() const {
  // A drop-down list takes no typed text, so its index alone decides.
  if (IsDropDownList()) return GetSelIndex() != recordedIndex;
  return GetText().substr(0, 255) != recordedText;
}

void TGComboBox::KilledFocus() {
  // The notification does not say which window receives the focus, so the grid is given nullptr.
  if (Grid) Grid->CellLostFocus(this, nullptr, false);
}

void TGComboBox::GotFocus() {
  // The baseline is taken before the grid is told, the reverse of the order in EvSetFocus.
  ResetChanged();
  if (Grid) Grid->CellGotFocus(this, nullptr);
}

void TGComboBox::CommitSelection() {
  // With nothing to store, only the index is brought up to date.
  if (!Grid || !HasChanged()) {
    recordedIndex = GetSelIndex();
    return;
  }
  int row = Grid->GetCurrentRow();
  // The new value is written to the grid's own cell buffer first, because that buffer is what
  // ValidateCell and CommitStored are given. A null buffer skips the commit. ResetChanged runs
  // only after a successful validation, so refused text in an editable combo still counts as
  // changed.
  if (void *buffer = Grid->GetCellBuffer(row, GetId())) {
    Transfer(buffer, owl::tdGetData);
    if (Grid->ValidateCell(row, GetId(), buffer)) {
      Grid->CommitStored(this, row, buffer);
      ResetChanged();
    }
  }
  recordedIndex = GetSelIndex();
}

int TGComboBox::GetCellWidth() { return Attr.W; }

int TGComboBox::GetCellHeight() {
  int unit = HIWORD(::GetDialogBaseUnits());
  bool ownerDrawn = GetStyle() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE);
  owl::TFont *font = Grid ? Grid->GetColumnFont(GetId()) : nullptr;
  // Without a window or column font, or when owner-drawn, the height comes from the system font's
  // dialog units. With a unit of 16, owner-drawn gives 24, and otherwise 20 in the newer look or
  // 19 in the older.
  if (!IsWindow() || !font || ownerDrawn) {
    if (ownerDrawn) return ::MulDiv(unit, 3, 2);
    return ::MulDiv(unit, 5, 4) - (NewShellLook ? 0 : 1);
  }
  owl::TScreenDC dc;
  dc.SelectObject(*font);
  TEXTMETRICW tm{};
  dc.GetTextMetrics(tm);
  // Takes the column font out of the DC before the DC is destroyed; the font belongs elsewhere and
  // stays in use.
  dc.RestoreObjects();
  int h = tm.tmHeight;
  // The padding grows with the font: a text height of 16 gets 8 more, giving 24, or 25 in the
  // newer look.
  int extra = h <= 7 ? 5 : h <= 11 ? 6 : h <= 15 ? 7 : h <= 19 ? 8 : 9;
  return h + extra + (NewShellLook ? 1 : 0);
}

void TGComboBox::PaintCell(owl::TDC &dc, const owl::TRect &cell, const void *data, uint) {
  const auto *combo = static_cast<const owl::TComboBoxData *>(data);
  owl::TColor background = GetCellBkColor();
  owl::TColor text = GetTextColor();
  int row = Grid ? Grid->RowFromY(cell.top) : 0;
  if (Grid) CellColours(Grid, row, GetId(), background, text);
  int state = Grid ? Grid->GetCellState(row, GetId()) : 0;
  owl::TRect rect = cell;
  // States 1 and 2 paint plain text on the full cell, state 0 imitates a closed combo box with its
  // arrow, and any other state paints nothing.
  if (state == 1 || state == 2) {
    Fill(dc, rect, background);
  } else if (state == 0) {
    int height = GetCellHeight();
    // The imitation keeps the control's natural height at the top of a taller cell: with a cell of
    // 40 and a height of 24, the lower 16 are plain background.
    if (rect.Height() > height) {
      Fill(dc, owl::TRect(rect.left, rect.top + height, rect.right, rect.bottom), background);
      rect.bottom = rect.top + height;
    }
    // With a base width of 8 the arrow is 16 wide. In a cell from 0 to 100 it covers 84 to 100 and
    // the background 0 to 84. An editable combo leaves another 8 free before the arrow, so after
    // the inset its text runs from 3 to 73, against 3 to 81 for a drop-down list.
    int unit = 2 * LOWORD(::GetDialogBaseUnits());
    owl::TRect button(rect.right - unit, rect.top, rect.right, rect.bottom);
    owl::TUIPart::Paint(dc, button, owl::TUIPart::uiScroll, owl::TUIPart::ScrollDown);
    rect.right -= unit;
    Fill(dc, rect, background);
    if (!IsDropDownList()) rect.right -= unit / 2;
    rect.Inflate(-3, -2);
  } else {
    return;
  }
  if (!combo || combo->GetSelection().empty()) return;
  dc.SetTextColor(text);
  dc.SetBkColor(background);
  dc.DrawText(combo->GetSelection(), rect, DT_VCENTER | DT_SINGLELINE);
}

// clang-format off
DEFINE_RESPONSE_TABLE1(TGComboBox, owl::TComboBox)
  EV_NOTIFY_AT_CHILD(CBN_KILLFOCUS, KilledFocus),
  EV_NOTIFY_AT_CHILD(CBN_SETFOCUS, GotFocus),
  EV_NOTIFY_AT_CHILD(CBN_CLOSEUP, CommitSelection),
  EV_NOTIFY_AT_CHILD(CBN_DROPDOWN, DroppedDown),
END_RESPONSE_TABLE;
// clang-format on

#undef QV_GRID_CELL_INPUT_DEFS
