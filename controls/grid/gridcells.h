// The cell control classes of a grid: each is a real control that serves as the live editor
// of its column and paints the column's other cells.
#pragma once

#include "controls/grid/gdialog.h"
#include "controls/grid/grid.h"
#include "platform/owl/controls/edit.h"
#include "platform/owl/controls/listbox.h"

// What every cell control does with input while it has a grid: the key-up of a key it hands
// to the grid is swallowed, and so are the Tab, carriage-return and Escape characters; the
// mouse buttons go to the grid (in its cell area's coordinates) before the control's own
// handling.
#define QV_GRID_CELL_INPUT                                              \
  void EvKeyUp(uint key, uint repeatCount, uint flags) override;        \
  void EvChar(uint key, uint repeatCount, uint flags) override;         \
  void EvLButtonDown(uint modKeys, const owl::TPoint &p) override;      \
  void EvLButtonUp(uint modKeys, const owl::TPoint &p) override;        \
  void EvLButtonDblClk(uint modKeys, const owl::TPoint &p) override;    \
  void EvRButtonDown(uint modKeys, const owl::TPoint &p) override;      \
  void EvRButtonUp(uint modKeys, const owl::TPoint &p) override;

// The colours a cell control keeps: its text, the live editor's background (with a brush of
// it) and the background of its painted cells. InitColors gives the defaults of the class
// for the current look; SetColors gives text and both backgrounds.
class TGCellColours {
 public:
  TGCellColours() = default;
  TGCellColours(const TGCellColours &) = delete;
  TGCellColours &operator=(const TGCellColours &) = delete;
  virtual ~TGCellColours();
  virtual void SetColors(owl::TColor text, owl::TColor background);
  virtual owl::TColor GetBkColor() const { return liveBackground; }
  virtual owl::TColor GetTextColor() const { return textColour; }
  virtual HBRUSH GetBrush() const { return brush; }
  owl::TColor GetCellBkColor() const { return cellBackground; }

 protected:
  void Assign(owl::TColor text, owl::TColor live, owl::TColor cell);
  // Sets the text and live background on dc and answers the brush.
  HBRUSH Prepare(HDC dc) const;

 private:
  owl::TColor textColour, liveBackground, cellBackground;
  HBRUSH brush = nullptr;
};

// A text cell; its transfer form is its text.
class TGEdit : public owl::TEdit, public TGCell, public TGCellColour, public TGCellColours {
 public:
  TGEdit(owl::TWindow *parent, int resourceId, uint textLimit = 0, owl::TModule *module = nullptr);
  TGEdit(owl::TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h, uint textLimit = 0,
         bool multiline = false, owl::TModule *module = nullptr);

  bool Create() override;
  bool PreProcessMsg(MSG &msg) override;
  void PaintCell(owl::TDC &dc, const owl::TRect &rect, const void *data, uint format) override;
  int GetCellHeight() override;
  int GetCellWidth() override;
  HBRUSH CtlColor(HDC dc) override;
  // Window text, a window background live and, in the newer look, button-face cells.
  virtual void InitColors();

 protected:
  void EvSetFocus(HWND lost) override;
  void EvKillFocus(HWND getting) override;
  void EvKeyDown(uint key, uint repeatCount, uint flags) override;
  uint EvGetDlgCode(const MSG *msg) override;
  QV_GRID_CELL_INPUT
};

// A check-box cell; its transfer form is its check state.
class TGCheckBox : public owl::TCheckBox, public TGCell, public TGCellColour, public TGCellColours {
 public:
  TGCheckBox(owl::TWindow *parent, int resourceId, owl::TModule *module = nullptr);
  TGCheckBox(owl::TWindow *parent, int id, LPCWSTR title, int x, int y, int w, int h,
             owl::TModule *module = nullptr);

  bool Create() override;
  void PaintCell(owl::TDC &dc, const owl::TRect &rect, const void *data, uint format) override;
  int GetCellHeight() override;
  int GetCellWidth() override;
  HBRUSH CtlColor(HDC dc) override;
  // Button text on button face in the newer look, window text on window otherwise.
  virtual void InitColors();
  // The check state recorded when the cell took the focus or last committed.
  uint Recorded = 0;

 protected:
  void EvSetFocus(HWND lost) override;
  void EvKillFocus(HWND getting) override;
  void EvKeyDown(uint key, uint repeatCount, uint flags) override;
  uint EvGetDlgCode(const MSG *msg) override;
  QV_GRID_CELL_INPUT
};

// A button cell: its caption is set from the cell value; nothing is taken back.
class TGButton : public owl::TButton, public TGCell {
 public:
  TGButton(owl::TWindow *parent, int resourceId, owl::TModule *module = nullptr);
  TGButton(owl::TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h,
           owl::TModule *module = nullptr);

  bool Create() override;
  uint Transfer(void *buffer, owl::TTransferDirection direction) override;
  void PaintCell(owl::TDC &dc, const owl::TRect &rect, const void *data, uint format) override;
  int GetCellHeight() override;
  int GetCellWidth() override;

 protected:
  void EvSetFocus(HWND lost) override;
  void EvKillFocus(HWND getting) override;
  void EvKeyDown(uint key, uint repeatCount, uint flags) override;
  uint EvGetDlgCode(const MSG *msg) override;
  QV_GRID_CELL_INPUT
};

// A choice-list cell; its transfer form is the framework's combo-box data, whose selection
// text is what the cell shows.
class TGComboBox : public owl::TComboBox, public TGCell, public TGCellColour,
                   public TGCellColours {
 public:
  TGComboBox(owl::TWindow *parent, int resourceId, uint textLimit = 0,
             owl::TModule *module = nullptr);
  TGComboBox(owl::TWindow *parent, int id, int x, int y, int w, int h, DWORD style,
             uint textLimit = 0, owl::TModule *module = nullptr);

  bool Create() override;
  bool PreProcessMsg(MSG &msg) override;
  HBRUSH CtlColor(HDC dc) override;
  // As the text cell's.
  virtual void InitColors();
  // Takes the list's choice into the cell when it differs from the recorded text.
  virtual void CommitSelection();
  virtual void DroppedDown() {}
  virtual void KilledFocus();
  virtual void GotFocus();
  // Records the text (unless a drop-down list) and the selection as unchanged.
  void ResetChanged();
  // Whether the value differs from the recorded one.
  bool HasChanged() const;
  std::u16string GetCurrentText() const;
  void PaintCell(owl::TDC &dc, const owl::TRect &rect, const void *data, uint format) override;
  int GetCellHeight() override;
  int GetCellWidth() override;
  bool IsDropDownList() const { return (GetStyle() & 0x3) == CBS_DROPDOWNLIST; }
  bool IsListOpen() const;
  int GetDroppedHeight() const { return droppedHeight; }
  // An owner-drawn list: items a dialog-unit line high, drawn in the grid's selection colours.
  void MeasureItem(MEASUREITEMSTRUCT &measure) override;
  void ODADrawEntire(const DRAWITEMSTRUCT &draw) override;
  void ODASelect(const DRAWITEMSTRUCT &draw) override;
  void ODAFocus(const DRAWITEMSTRUCT &) override {}
  // Fills the item's rectangle and sets the DC's colours for it; the item's text (empty for
  // none).
  std::u16string PrepareItem(const DRAWITEMSTRUCT &draw, HDC dc);
  virtual void DrawListItem(const DRAWITEMSTRUCT &draw);

 protected:
  void SetupWindow() override;
  void EvKeyDown(uint key, uint repeatCount, uint flags) override;
  uint EvGetDlgCode(const MSG *msg) override;
  void EvSetFocus(HWND lost) override;
  void EvKillFocus(HWND getting) override;
  // The keys it hands to the grid: the list-moving ones only while the list is closed.
  bool Forwards(uint key) const;
  QV_GRID_CELL_INPUT

 private:
  int recordedIndex = -1;
  std::u16string recordedText;
  int droppedHeight = 0;

  DECLARE_RESPONSE_TABLE(TGComboBox);
};

#undef QV_GRID_CELL_INPUT
