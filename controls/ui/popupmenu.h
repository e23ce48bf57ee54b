// Push buttons that drop down a popup menu of owner-drawn items: the chosen item is the only
// one checked, the face may show its sample, and the command goes on to a target window
// followed by a 0xF000 notice. Grid, line-style and colour variants. GUI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/owl/controls/commctrl.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/menus/menu.h"
#include "platform/win/win.h"

// A popup menu with one current item, the only item carrying a check mark.
class ExclusivePopupMenu : public owl::TPopupMenu {
 public:
  // Flags of the button and its menu.
  static constexpr int kExclusive = 0x01;
  static constexpr int kShowSample = 0x02;
  static constexpr int kRestoreFocus = 0x04;
  static constexpr int kFlat = 0x08;
  static constexpr int kTextItems = 0x10;
  static constexpr uint16_t kNoItem = 0xFFFF;

  explicit ExclusivePopupMenu(int flags);
  virtual ~ExclusivePopupMenu();

  // With kExclusive: makes id current and shows its text (without "&") on the label.
  virtual void SelectItem(uint id);
  // Unchecks every item, stores id and checks it with the submenu items leading to it.
  virtual void SetCurrent(uint id);

  // The menu, searched through its submenus, that holds the command id; null when absent.
  HMENU MenuOf(uint id) const;
  // The item data of a command id, 0 when absent.
  ULONG_PTR ItemData(uint id) const;
  // The menu text of a command id with every "&" removed, at most max characters read.
  std::u16string ItemText(uint id, int max) const;

  uint16_t current = kNoItem;
  int flags;
  owl::TMenu second;              // an empty menu owned by the button
  owl::TStatic *label = nullptr;  // shows the chosen item's text; attached by the owner

 protected:
  // Shows menu (owned elsewhere) in place of the empty one made at construction.
  void UseMenu(HMENU menu);
};

// The menu a button loads from a resource; empty in the plain buttons.
class MenuHolder {
 public:
  MenuHolder() = default;
  explicit MenuHolder(HMENU loaded) : holder(loaded, owl::AutoDelete) {}
  owl::TMenu holder;
};

class PopupMenu : public owl::TButton, public MenuHolder, public ExclusivePopupMenu {
 public:
  // Position and size are ignored: the owner places the button. target null: the parent.
  PopupMenu(owl::TWindow *parent, int id, int x, int y, int w, int h,
            owl::TWindow *target = nullptr, int flags = 0);
  // A button of a dialog template: flags kExclusive | kShowSample, the parent as target.
  PopupMenu(owl::TWindow *parent, int resourceId);
  ~PopupMenu() override;

  using owl::TButton::GetHandle;
  using owl::TControl::MeasureItem;

  virtual void DrawButtonFace(HDC dc, const RECT &rect, uint id, ULONG_PTR data, UINT itemState,
                              bool pushed);
  void EvDrawItem(uint ctrlId, const DRAWITEMSTRUCT &drawInfo) override;
  virtual void DrawMenuItem(HDC dc, const RECT &rect, uint id, ULONG_PTR data, UINT action,
                            UINT state);
  virtual void DrawItemContent(HDC dc, const RECT &rect, uint id, ULONG_PTR data, UINT action,
                               UINT state, bool onFace);
  virtual void MeasureItem(HDC dc, const MEASUREITEMSTRUCT &item, SIZE &size);
  virtual bool CanOpenMenu() { return true; }
  virtual void OnMenuRefused() {}
  virtual bool IsInverted() { return false; }
  virtual void PrepareFace() {}

  void SetCurrent(uint id) override;
  // Tracks the menu below the button; returns when it closes.
  void OpenMenu();

  void DrawItem(const DRAWITEMSTRUCT &drawInfo) override;
  void EvLButtonDown(uint modKeys, const owl::TPoint &p) override;
  void EvKeyDown(uint key, uint repeatCount, uint flags) override;
  void EvInitMenuPopup(HMENU popup, uint index, bool sysMenu) override;
  void EvMeasureItem(uint ctrlId, MEASUREITEMSTRUCT &measureInfo) override;
  owl::TResult EvCommand(uint id, HWND control, uint notifyCode) override;

  owl::TWindow *target;
  bool reclick = false;
  bool leftAlign = false;

 protected:
  // A button that holds a menu loaded from a resource (null: an empty holder).
  PopupMenu(owl::TWindow *parent, int id, int w, int h, owl::TWindow *target, int flags,
            HMENU loaded);
  void SetupWindow() override;

 private:
  void Open(HWND before);
};

// Owner-drawn cells laid out as a grid: each row is one menu column of `columns` cells.
class GridPopupMenu : public PopupMenu {
 public:
  GridPopupMenu(owl::TWindow *parent, int id, int rows, int columns, int firstId,
                owl::TWindow *target = nullptr, int flags = 0);

  virtual ULONG_PTR MakeItemData(int column, int row) const;
  virtual int ColumnOf(ULONG_PTR data) const;
  virtual int RowOf(ULONG_PTR data) const;
  virtual uint MakeCommandId(int column, int row) const;
  virtual int ColumnOfCommand(uint id) const;
  virtual int RowOfCommand(uint id) const;
  // A horizontal line across the cell: pen width the row, colour entry `column` of CellColour.
  virtual void DrawCell(HDC dc, const RECT &rect, int column, int row);
  virtual void MeasureCell(int column, int row, SIZE &size);

  void DrawItemContent(HDC dc, const RECT &rect, uint id, ULONG_PTR data, UINT action, UINT state,
                       bool onFace) override;
  void MeasureItem(HDC dc, const MEASUREITEMSTRUCT &item, SIZE &size) override;

  // Appends the cells row by row; every row but the first starts a new menu column.
  void AppendGridItems();
  // The colours of the base cells by column; black past the table.
  static COLORREF CellColour(int column);

  int rows;
  int columns;
  int firstId;
};

// Line samples: columns are widths 1, 2, 3, 4, 6, 8; row 0 dotted, row 1 solid.
class LineStyleSelectionMenu : public GridPopupMenu {
 public:
  LineStyleSelectionMenu(owl::TWindow *parent, int id, int firstId, COLORREF lineColour,
                         owl::TWindow *target = nullptr, int flags = 0);

  static int WidthOf(int column);
  void DrawItemContent(HDC dc, const RECT &rect, uint id, ULONG_PTR data, UINT action, UINT state,
                       bool onFace) override;
  void DrawCell(HDC dc, const RECT &rect, int column, int row) override;

  COLORREF baseColour;
  COLORREF currentColour;
};

// The colour logic of the colour menus: items carry a pointer to their COLORREF as item data.
class ColourMenuBase {
 public:
  static constexpr int kUseCustomItem = 1;
  static constexpr int kNearestItem = 2;

  virtual ~ColourMenuBase() = default;
  // Selects the first item of this colour; otherwise as the mode says.
  void SelectColour(COLORREF colour, ExclusivePopupMenu &menu);
  // 0 without a current item (colour untouched); all ones when the item has no colour;
  // otherwise stores its colour and answers its id.
  uint GetSelectedColour(COLORREF &colour);
  // Fills the item's colour (white when disabled) inset by 1 and 2, shifted 1 right.
  static void DrawSwatch(HDC dc, const RECT &rect, ULONG_PTR data, UINT state);

  int customPosition = -1;
  COLORREF customColour = 0;
  int missingMode = 0;

 protected:
  // The menu whose items are the colours.
  virtual ExclusivePopupMenu &ColourItems() = 0;
};

namespace ZEL {

// The tooltip of the popup buttons: shown whether or not its owner is active, with no parent.
class ToolTip : public owl::TTooltip {
 public:
  ToolTip() : owl::TTooltip(nullptr, true) {}
};

}  // namespace ZEL

// A popup button on a menu resource (its first submenu is the popup menu) with a themed or
// flat face, a hot look while the mouse is over it, and a tooltip.
class PopupMenuWithTooltip : public PopupMenu {
 public:
  static constexpr int kControlId = 100;
  // States of the face, as the theme's push-button states.
  enum FaceState { kNormal = 1, kHot = 2, kPressed = 3, kDisabled = 4, kDefaulted = 5 };

  // At (0, 0) with the given size, without a tab stop; the menu comes from the parent's module.
  PopupMenuWithTooltip(owl::TWindow *parent, int width, int height, int menuResource, int flags);
  // Takes over the dialog's owner-drawn button resourceId: an empty menu, flags kExclusive |
  // kShowSample, no tab stop.
  PopupMenuWithTooltip(owl::TWindow *parent, int resourceId);
  ~PopupMenuWithTooltip() override;

  // Stores the text; once the tooltip exists it shows the text for the whole button.
  void SetToolTipText(const std::u16string &text);
  // Relays the mouse messages addressed to the button to the tooltip.
  bool PreProcessMsg(MSG &msg) override;

  // Tips of the popup menu's items, shown beside an item while it is highlighted; an empty
  // text removes the item's tip.
  void SetItemToolTip(uint id, const std::u16string &text);
  // The parent's background shows where the face leaves the button unpainted (the themed
  // look draws it under the theme's button).
  void SetTransparentBackground(bool transparent) { transparentBackground = transparent; }

  void EvMouseMove(uint modKeys, const owl::TPoint &p) override;
  void EvMouseLeave() override;
  void EvThemeChanged() override;
  bool EvEraseBkgnd(HDC) override { return false; }
  // Shows the highlighted item's tip, hides it for other items and when the menu closes.
  void EvMenuSelect(uint item, uint flags, HMENU menu) override;

  void DrawButtonFace(HDC dc, const RECT &rect, uint id, ULONG_PTR data, UINT itemState,
                      bool pushed) override;
  // A downward triangle 8 x 4 pixels at 96 DPI, centred in the arrow area; grey when disabled.
  virtual void DrawArrow(HDC dc, const RECT &rect, bool disabled);

  int StateOf(UINT itemState, bool pushed) const;
  // The flat scheme's outline and fill of a face state.
  static COLORREF FlatPen(int state);
  static COLORREF FlatBrush(int state);

  // The tooltip's tool for the items: tracked, placed beside the highlighted item.
  static constexpr UINT_PTR kItemTipTool = 1;

  std::u16string toolTipText;
  std::unique_ptr<ZEL::ToolTip> toolTip;
  bool hot = false;
  HTHEME theme = nullptr;
  bool transparentBackground = false;
  std::map<uint, std::u16string> itemTips;
  uint tipItem = 0;  // the item whose tip shows; 0 none

 protected:
  void SetupWindow() override;

 private:
  void CloseTheme();
  void HideItemTip();
  // Shows text beside the item's rectangle r (screen coordinates).
  void ShowItemTip(uint item, const std::u16string &text, const RECT &r);
};
