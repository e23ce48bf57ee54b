// A table control for dialogs: fixed columns, each bound to one real cell control, and rows
// whose values live in the derived grid. Only the current cell has a live editor; every
// other cell is painted by its column's control class.
#pragma once

#include <memory>
#include <string>

#include "controls/grid/bitfield.h"
#include "platform/owl/gdi/color.h"
#include "platform/owl/controls/commctrl.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/gdi/dc.h"
#include "platform/owl/gdi/gdiobjec.h"

// Declares a table control that splits its surface among five child windows: cell area, titles,
// row headers and two scroll bars. The grid holds the state they share, such as top row, current
// offset, horizontal offset and selection, and the children reach it through a back pointer. Cell
// values stay in a derived grid, which supplies them through GetCellData and GetCellBuffer. An
// edited value comes back through CommitStored, which marks the grid modified before it calls
// StoreCell and then CellChanged. Columns form a doubly linked list, and a column ties a cell
// control to its width, title and font.
class TGrid;

// What every cell control class of a grid offers the grid.
class TGCell {
 public:
  // Virtual, so that deleting a cell control through a TGCell pointer also runs the destructor of
  // the derived control.
  virtual ~TGCell() = default;
  // Stores the pointer and nothing else; the cell does not own the grid. Until this is called
  // GetGrid returns null, so a cell that needs its grid while painting or measuring must be given
  // it first.
  void SetGrid(TGrid *grid) { Grid = grid; }
  TGrid *GetGrid() const { return Grid; }
  // Paints the cell value data (in the control's transfer form, may be null) into rect.
  virtual void PaintCell(owl::TDC &dc, const owl::TRect &rect, const void *data, uint format) = 0;
  // The preferred cell height and width in pixels.
  virtual int GetCellHeight() = 0;
  virtual int GetCellWidth() = 0;

 protected:
  TGrid *Grid = nullptr;
};

// Each value is a single bit, so options combine with | into the flags argument of Init: gfVScroll
// | gfTitles gives 0x0001 | 0x0004 = 0x0005. The fixed unsigned base lets the values convert to
// uint without a cast. A new option needs a bit of its own, above 0x8000.
enum TGridFlags : uint {
  gfVScroll = 0x0001,
  gfHScroll = 0x0002,
  gfTitles = 0x0004,
  gfRowHeaders = 0x0008,
  gfHideHScroll = 0x0010,
  gfHideVScroll = 0x0020,
  gfDisableHScroll = 0x0040,
  gfDisableVScroll = 0x0080,
  gfCentreTitles = 0x0100,
  gfMovableRows = 0x0200,
  gfResizableColumns = 0x0400,
  gfShrinkToColumns = 0x0800,
  gfSingleSelection = 0x1000,
  gfMultipleSelection = 0x2000,
  gfArrowCursor = 0x4000,
  gfShowWholeCount = 0x8000,
};

// The kind of a column, from its control's class.
enum TGCellKind {
  gkEdit = 0,
  gkStatic = 1,
  gkComboBox = 2,
  gkButton = 3,
  gkCheckBox = 4,
  gkDateEdit = 5,
  gkTimeEdit = 6,
  gkDoubleEdit = 7,
  gkLongEdit = 8,
  gkShortEdit = 9,
  // Outside the range of real kinds, which start at 0, so a column whose kind is not yet known
  // cannot be mistaken for an edit column.
  gkNone = -1,
};

// One node of the grid's column list. The unique_ptr makes a node impossible to copy, so columns
// are passed by pointer or reference. Destroying a node frees its Font but leaves Control alone,
// as that is a plain pointer; the destroyControl argument of RemoveColumn carries that decision.
// There is no id field here, so the ids that the grid's methods take have to come from the
// control.
struct GridColumn {
  TGrid *Grid = nullptr;
  owl::TControl *Control = nullptr;
  // Next and Prev must be kept in step with each other and with the grid's FirstColumn and
  // LastColumn whenever a column is linked in or taken out, or walks in the two directions will
  // disagree.
  GridColumn *Next = nullptr;
  GridColumn *Prev = nullptr;
  int X = 0;
  int Width = 0;
  // 0 shown, -1 hide when set up, positive: hidden, the width it had.
  int HiddenWidth = 0;
  uint Format = 0;
  int Kind = gkNone;
  std::u16string Title;
  // Tells a column without a title from one whose title is empty; Title alone cannot, since a
  // string object has no null state as the LPCWSTR passed to AddColumn has.
  bool HasTitle = false;
  std::unique_ptr<owl::TFont> Font;

  // Tests for any nonzero value, so it is true both for the -1 request and for a remembered width.
  // With HiddenWidth 80 the column is hidden and 80 is the width to give back; setting the field
  // to 0 without first copying it loses that width.
  bool IsHidden() const { return HiddenWidth != 0; }
  // A cross-cast: the control's class is expected to derive from both owl::TControl and TGCell,
  // which are unrelated to each other. The result is null when Control is null or its class is not
  // a TGCell, so test it before use. A static cast could not replace this.
  TGCell *Cell() const { return dynamic_cast<TGCell *>(Control); }
};

// Abstract: a derived grid must implement GetCellBuffer, StoreCell and GetCellData before it can
// be created. The other virtual methods have definitions of their own and are points where a grid
// may adjust behaviour.
class TGrid : public owl::TControl {
 public:
  // The grid's window style: child, visible, clipping siblings, tab stop, low bits 0xB.
  static constexpr DWORD GridStyle = 0x5401000B;

  // The child windows are nested so that, as members of TGrid, they may use its private state
  // directly. Declaring them here is enough for the pointers below; the full classes follow TGrid.
  class Client;
  class Title;
  class VerticalBar;
  class VScroll;
  class HScroll;

  TGrid(owl::TWindow *parent, int id, owl::TModule *module = nullptr);
  ~TGrid() override;

  // Slot order as the derived grids rely on.
  virtual void RowSelected(int row, bool selected);
  // Takes no id or width: the column is known by its control, and the control's TGCell side offers
  // a preferred width through GetCellWidth.
  virtual void AddColumn(owl::TControl *control, LPCWSTR title, uint format, bool hidden);
  // Background, text and brush are references that the override can write to, so one call answers
  // for both colours and the brush. The forEditor argument separates a request for the live editor
  // from one for a painted cell; an override should keep the two in agreement, or a cell changes
  // colour when it becomes current.
  virtual bool GetCellColors(int row, int id, bool forEditor, owl::TColor &background,
                             owl::TColor &text, HBRUSH &brush);
  virtual void ResizeColumn(GridColumn *column, int delta, int minimum);
  virtual void SetColumnTitle(int id, LPCWSTR text);
  virtual int RowFromY(int y);
  virtual owl::TColor GetPartColor(int part);
  virtual LPCWSTR GetColumnTitle(int id);
  virtual void SetCurrentRow(int row, bool activateCell, bool setScrollPosition);
  virtual void FocusFirstColumn();
  virtual void FocusLastColumn();
  virtual bool FocusNextColumn();
  virtual bool FocusPreviousColumn();
  virtual void FitWidthToColumns();
  virtual void MoveCurrentRow(int delta, bool activateCell);
  virtual void InvalidateVisibleRows();
  virtual void InvalidateCell(int row, int id);
  virtual void InvalidateRow(int row);
  virtual void GoHome();
  virtual void RemoveColumn(GridColumn *column, bool destroyControl);
  virtual void RemoveColumnById(int id, bool destroyControl);
  virtual bool SelectRow(int row, uint keyFlags);
  virtual void SetFont(owl::TFont *font);
  virtual void SetColumnFont(int id, LPCWSTR face, int height, int weight, bool italic);
  virtual void SetBaseFont(LPCWSTR face, int height, int weight, bool italic);
  virtual void SetRowHeight(int textHeight);
  virtual void SetRowCount(int count);
  virtual void UpdateRowCount(int count);
  virtual void SetColumnCaption(int id, LPCWSTR text);
  virtual void SetDefaultCellState(int state);
  virtual void RowsExchanged(int rowA, int rowB);
  virtual void TitleClicked(GridColumn *column);
  virtual void TitleReleased(GridColumn *column);
  virtual void CellChanged(int row, int id, void *data);
  virtual bool ValidateCell(int row, int id, void *data);
  virtual bool DeleteRow(int row);
  virtual bool InsertRow(int row);
  virtual bool CanLeaveRow(int row);
  virtual void CurrentRowChanged(int newRow, int oldRow);
  virtual void TopRowChanged(int firstVisible, int lastVisible);
  // These three are the derived grid's side of the data exchange. The void pointers carry no type,
  // so the layout behind them must match the transfer form of the control in the column with that
  // id; the compiler cannot check this.
  virtual void *GetCellBuffer(int row, int id) = 0;
  virtual void StoreCell(int row, int id, void *data) = 0;
  virtual void *GetCellData(int row, int id) = 0;
  virtual bool ScrollToRow(int first);
  virtual void PlaceLastColumn();
  virtual bool CompleteSetup();
  virtual bool ValidateColumn(GridColumn *column);
  // Width and height are passed by reference, so the layout can change the size it was asked for,
  // and the caller must go on with the values as they stand afterwards.
  virtual void Layout(int &width, int &height, uint swpFlags);
  virtual void UpdateHScrollState();
  virtual void ResetCellChanged(owl::TControl *control);
  virtual void PaintCorner(owl::TDC &dc, const owl::TRect &rect);
  virtual void FocusNearestColumn(GridColumn *column);
  virtual owl::TFont *GetColumnFont(int id);
  virtual void Init(int rowCount, int enterMode, int tabMode, int markerStyle, uint flags);
  virtual bool NeedsHScroll();
  virtual bool NeedsVScroll();
  virtual bool HandleKey(uint key, uint repeat, uint keyFlags);
  virtual void CellLostFocus(owl::TControl *control, HWND newFocus, bool commit);
  virtual void ScrollColumnsBy(int dx);
  virtual void MouseEvent(uint keyFlags, const owl::TPoint &point, uint msg, bool fromCellArea);
  virtual bool SetCellCursor(const owl::TPoint &point);
  virtual void CellGotFocus(owl::TControl *control, HWND oldFocus);
  virtual void ScrollColumnsTo(int x);
  virtual void SetHScrollRange();
  virtual void SetTitleFont(LPCWSTR face, int height, int weight, bool italic);
  virtual void CreateTitleFont();
  virtual void SetRowHeaderWidth(int characters);
  virtual void SetVisibleRows(int n);
  virtual bool LeaveRow(int row);
  // The row is a reference, so an override may change which row is meant as well as answer yes or
  // no; read it again after the call.
  virtual bool CanAddRow(int &row);
  virtual int GetCellState(int row, int id);
  virtual bool KeyDelete(bool ctrl, bool shift, uint repeat);
  virtual bool KeyArrowDown(bool ctrl, bool shift, uint repeat);
  virtual bool KeyEnd(bool ctrl, bool shift, uint repeat);
  virtual bool KeyEscape(bool ctrl, bool shift, uint repeat);
  virtual bool KeyHome(bool ctrl, bool shift, uint repeat);
  virtual bool KeyInsert(bool ctrl, bool shift, uint repeat);
  virtual bool KeyArrowLeft(bool ctrl, bool shift, uint repeat);
  virtual bool KeyPageDown(bool ctrl, bool shift, uint repeat);
  virtual bool KeyPageUp(bool ctrl, bool shift, uint repeat);
  virtual bool KeyEnter(bool ctrl, bool shift, uint repeat);
  virtual bool KeyArrowRight(bool ctrl, bool shift, uint repeat);
  virtual bool KeyTab(bool ctrl, bool shift, uint repeat);
  virtual bool KeyArrowUp(bool ctrl, bool shift, uint repeat);

  bool Create() override;
  bool CanClose() override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;

  // State the cell controls and tests read.
  int GetCurrentRow() const { return TopRow + CurrentOffset; }
  int GetTopRow() const { return TopRow; }
  int GetVisibleRows() const { return VisibleRows; }
  int GetRowCount() const { return RowCount; }
  int GetRowHeight() const { return RowHeight; }
  int GetSelectedRow() const { return SelectedRow; }
  int GetAnchor() const { return Anchor; }
  int GetSelectedCount() const { return SelectedCount; }
  bool IsRowSelected(int row) const;
  // Modified is private, so a derived grid can read the state here but cannot set or clear it
  // directly.
  bool IsModified() const { return Modified; }
  bool HasNoEditableColumn() const { return NoEditableColumn; }
  GridColumn *GetFirstColumn() const { return FirstColumn; }
  GridColumn *GetCurrentColumn() const { return CurrentColumn; }
  GridColumn *FindColumn(int id) const;
  int GetColumnCount() const { return ColumnCount; }
  int GetTitleHeight() const { return TitleHeight; }
  int GetRowHeaderWidth() const { return RowHeaderWidth; }
  int GetCellAreaWidth() const { return CellAreaWidth; }
  int GetCellAreaHeight() const { return CellAreaHeight; }
  int GetTotalWidth() const { return TotalWidth; }
  int GetHOffset() const { return HOffset; }
  bool IsSetupCompleted() const { return SetupCompleted; }
  owl::TFont *GetFont() const { return Font; }
  owl::TColor GetSelectionBkColor() const { return SelectionBackground; }
  owl::TColor GetSelectionTextColor() const { return SelectionText; }
  owl::TColor GetBkColor() const { return Background; }
  // Only stores the colour. Nothing is repainted, so cells already on screen keep the old
  // background until they are invalidated, for instance with InvalidateVisibleRows.
  void SetBkColor(owl::TColor colour) { Background = colour; }
  Client *GetClient() const { return ClientWindow; }
  Title *GetTitle() const { return TitleWindow; }
  VerticalBar *GetVerticalBar() const { return RowBar; }
  VScroll *GetVScroll() const { return VScrollBar; }
  HScroll *GetHScroll() const { return HScrollBar; }
  // The live editor's column, when its control is on screen.
  bool IsEditorVisible() const;
  // The rectangle of a cell in cell-area coordinates.
  owl::TRect CellRect(int offset, const GridColumn &column) const;
  // Puts the column's editor over its cell at the current row, or takes it away.
  void ShowEditor(GridColumn &column);
  // Moves the column's editor over its cell at the current row, as the columns lie now.
  void PlaceEditor(GridColumn &column);
  void HideEditor(GridColumn &column);
  // Paints the visible cells that touch rect.
  void PaintCells(owl::TDC &dc, const owl::TRect &rect);
  void PaintTitles(owl::TDC &dc, const owl::TRect &rect);
  void PaintRowHeaders(owl::TDC &dc, const owl::TRect &rect);
  // The open-ended or fixed vertical scroll range.
  void UpdateVScrollRange();
  // The check-box cells' images, loaded on first use and kept: 0 the system's table,
  // 1 the program's strip of the newer look.
  HBITMAP CheckBoxImage(int which);

 protected:
  void PerformCreate() override;
  LPCWSTR GetClassName() override { return u"TGrid32"; }
  void GetWindowClass(WNDCLASSW &wndClass) override;
  bool Register() override;
  void SetupWindow() override;
  bool EvEraseBkgnd(HDC dc) override;
  void EvKillFocus(HWND getting) override;
  void EvSetFocus(HWND lost) override;
  // The empty body replaces the default handling of the non-client paint message, so no standard
  // border or frame is drawn by it.
  void EvNCPaint(HRGN) override {}
  void EvShowWindow(bool show, uint status) override;
  bool EvWindowPosChanging(WINDOWPOS &pos) override;
  void EvLButtonDown(uint modKeys, const owl::TPoint &p) override;
  // The scroll bars' notifications (from the mouse and from their keys) reach the bars.
  void EvVScroll(uint code, uint thumbPos, HWND control) override;
  void EvHScroll(uint code, uint thumbPos, HWND control) override;
  HBRUSH EvCtlColor(HDC dc, HWND child, uint ctlType) override;

 public:
  // Handling shared by the grid and its cell area.
  void GridSetFocus();
  void GridKillFocus(HWND getting);
  // Activates the column's editor at the current row; false when refused or it failed.
  bool ActivateColumn(GridColumn *column);
  HBRUSH CellAreaCtlColor(HDC dc, HWND child, uint ctlType);
  // Keeps a committed value: marks the grid modified, then StoreCell and CellChanged.
  void CommitStored(owl::TControl *control, int row, void *data);

 private:
  void ClearColumnControls();
  void ScrollCellArea(int oldTop);
  void PostNextToScrollBar();
  void RelayOut(uint flags);
  void MeasureColumn(GridColumn &column);
  bool CommitControl(GridColumn &column, int row);
  int ScrollScale() const;
  void DrawRaisedBox(owl::TDC &dc, const owl::TRect &r, owl::TColor light, owl::TColor dark);
  void DrawHeader(owl::TDC &dc, int offset, bool marker);

  Client *ClientWindow = nullptr;
  Title *TitleWindow = nullptr;
  VerticalBar *RowBar = nullptr;
  VScroll *VScrollBar = nullptr;
  HScroll *HScrollBar = nullptr;

  // Head and tail of the column list, both null while the grid has no columns. CurrentColumn
  // points into the same list, so it must be moved or cleared before its node is deleted.
  GridColumn *FirstColumn = nullptr;
  GridColumn *LastColumn = nullptr;
  GridColumn *CurrentColumn = nullptr;

  int RowHeight = 0;
  // The current row is not stored; GetCurrentRow adds TopRow and CurrentOffset, so 20 and 3 give
  // row 23. Changing TopRow alone therefore moves the current row too: to scroll to top row 22 and
  // stay on row 23, the offset must become 1.
  int TopRow = 0;
  int CurrentOffset = 0;
  int VisibleRows = 0;
  int RequestedRows = 0;
  int RowCount = 0;
  int ColumnCount = 0;
  int HOffset = 0;
  // Rows count from 0, so -1 in SelectedRow and Anchor stands for no row. Check for it before
  // using either as an index.
  int SelectedRow = -1;
  int Anchor = -1;
  int SelectedCount = 0;
  int TotalWidth = 0;
  int CellAreaWidth = 0;
  int CellAreaHeight = 0;
  int TitleHeight = 0;
  int RowHeaderWidth = 0;
  int VBarWidth = 0;
  int HBarHeight = 0;

  // These switches are held one by one, although Init receives the options as a single mask. Those
  // ending in WhenFit hold a chosen behaviour, while VHidden, HHidden, VDisabled and HDisabled
  // hold the present state of the bars.
  bool SetupCompleted = false;
  bool RowsMovable = false;
  bool TitlesCentred = false;
  bool DisableHWhenFit = false;
  bool DisableVWhenFit = false;
  bool HideHWhenFit = false;
  bool HideVWhenFit = false;
  bool VHidden = false;
  bool HHidden = false;
  bool VDisabled = false;
  bool HDisabled = false;
  bool ColumnsResizable = false;
  bool RowChanging = false;
  bool ShrinkToColumns = false;
  bool ShowWholeCount = false;
  // Starts true because a grid without columns has nothing to edit.
  bool NoEditableColumn = true;
  bool Modified = false;
  bool ArrowCursor = false;
  bool TitlesShown = false;

  int EnterMode = 0;
  int TabMode = 0;
  int MarkerStyle = 0;
  int DefaultCellState = 0;
  enum { SelectNone, SelectMultiple, SelectSingle } SelectionMode = SelectNone;
  // Null until a bit field is created, so code that reads the selection must allow for its
  // absence. SelectedCount is a separate number and has to change together with the bits.
  std::unique_ptr<TBitField> Selection;

  owl::TColor GridLines;
  owl::TColor Background;
  owl::TColor SelectionBackground;
  owl::TColor SelectionText;
  owl::TBrush *FaceBrush = nullptr;
  // Plain pointers, unlike the fonts in GridColumn: destroying the grid object does not free them
  // by itself, so any release must be written out.
  owl::TFont *Font = nullptr;
  owl::TFont *TitleFont = nullptr;
  LOGFONTW BaseFont{};
  std::unique_ptr<LOGFONTW> TitleFontDesc;
  HBITMAP CheckImages[4] = {};
  HBRUSH SelectionBrush = nullptr;

  // One flag shared by all grids in the program, not one per grid. While it is set for one grid,
  // the others see it too, so it must be reset on every way out of the code that sets it.
  static bool Forwarding;
};

// The cell area. Keyboard focus that lands here or leaves is passed straight to the grid, so both
// windows follow the same rules for the current cell.
class TGrid::Client : public owl::TControl {
 public:
  explicit Client(TGrid *grid);
  bool Create() override;
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;

 protected:
  LPCWSTR GetClassName() override { return u"TGrid::Client32"; }
  // Calls the TWindow version by name, which skips the one in TControl, so that this window is
  // registered under its own class name. The title and row header windows do the same.
  bool Register() override { return TWindow::Register(); }
  // Returning true tells Windows the background has been dealt with, which avoids flicker. Nothing
  // is erased, so Paint has to cover the whole exposed area, including any part beyond the last
  // column or row.
  bool EvEraseBkgnd(HDC) override { return true; }
  // Windows asks a control's parent for its colours, so requests from editors placed in the cell
  // area arrive here and not at the grid.
  HBRUSH EvCtlColor(HDC dc, HWND child, uint ctlType) override;
  void EvSetFocus(HWND) override { Grid->GridSetFocus(); }
  void EvKillFocus(HWND getting) override { Grid->GridKillFocus(getting); }
  void EvLButtonDown(uint modKeys, const owl::TPoint &p) override;

 private:
  // Has no initializer, so the constructor must set it; the inline focus handlers use it without a
  // null test.
  TGrid *Grid;
};

class TGrid::Title : public owl::TControl {
 public:
  explicit Title(TGrid *grid);
  bool Create() override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  bool IsDragging() const { return Dragging; }
  // The column whose right border is under x (title coordinates), or null.
  GridColumn *BorderAt(int x) const;
  GridColumn *ColumnAt(int x) const;
  bool Shown = false;

 protected:
  LPCWSTR GetClassName() override { return u"TGrid::Title32"; }
  bool Register() override { return TWindow::Register(); }
  void GetWindowClass(WNDCLASSW &wndClass) override;
  void EvLButtonDown(uint modKeys, const owl::TPoint &p) override;
  void EvLButtonUp(uint modKeys, const owl::TPoint &p) override;
  void EvMouseMove(uint modKeys, const owl::TPoint &p) override;

 private:
  TGrid *Grid;
  // State of a border drag, kept here because press, move and release arrive as separate messages.
  // Resized points into the grid's column list, so that column must not be removed while a drag is
  // going on.
  bool Dragging = false;
  bool EditorWasVisible = false;
  int LastX = 0;
  GridColumn *Resized = nullptr;
};

class TGrid::VerticalBar : public owl::TControl {
 public:
  explicit VerticalBar(TGrid *grid);
  bool Create() override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  bool ShowNumbers = true;
  int Characters = 4;

 protected:
  LPCWSTR GetClassName() override { return u"TGrid::VerticalBar32"; }
  bool Register() override { return TWindow::Register(); }
  void EvLButtonDown(uint modKeys, const owl::TPoint &p) override;

 private:
  TGrid *Grid;
};

// Works in scroll units, which equal rows only while Scale is 1. The position in a Windows scroll
// message has 16 bits, so large row numbers do not fit. With a Scale of 4, for example, unit 1000
// stands for row 4000, and a unit must be converted before it is used as a row.
class TGrid::VScroll : public owl::TScrollBar {
 public:
  explicit VScroll(TGrid *grid);
  // Range for n rows: above 0x8000 a scroll unit stands for several rows.
  void SetRows(int n);
  int GetScale() const { return Scale; }
  int GetMaximum() const { return Maximum; }
  void SBLineUp() override;
  void SBLineDown() override;
  void SBPageUp() override;
  void SBPageDown() override;
  void SBThumbPosition(int thumbPos) override;
  void SBThumbTrack(int thumbPos) override;
  void SBTop() override;
  void SBBottom() override;

 protected:
  void EvKeyDown(uint key, uint repeatCount, uint flags) override;

 private:
  TGrid *Grid;
  int Maximum = 100;
  // Starts at 1 and must stay at least 1, since rows and units are converted by it.
  int Scale = 1;
};

class TGrid::HScroll : public owl::TScrollBar {
 public:
  explicit HScroll(TGrid *grid);
  void SBLineUp() override;
  void SBLineDown() override;
  void SBPageUp() override;
  void SBPageDown() override;
  void SBThumbPosition(int thumbPos) override;
  void SBThumbTrack(int thumbPos) override;
  void SBTop() override;
  void SBBottom() override;
  // LineStep and PageStep are public so that the grid can adjust them. PageStep starts at 0 and
  // needs a real value before paging can move the columns.
  int LineStep = 8;
  int PageStep = 0;

 private:
  TGrid *Grid;
};
