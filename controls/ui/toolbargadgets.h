// Toolbar gadgets: a split button (a command part and a 12-pixel arrow part that drops a menu
// down), a menu button, the themed gadget window that forwards mouse enter and leave to its
// themed gadgets, and the window base of the ribbon toolbar. GUI thread; a dropped-down menu
// is modal and returns when it closes.
#pragma once

#include <memory>
#include <vector>

#include "controls/ui/uxgadget.h"
#include "platform/owl/gadgets/gadgetwi.h"
#include "platform/owl/menus/menu.h"

namespace ZEL {

// Colours of the split arrow.
inline constexpr COLORREF SplitArrowColour = RGB(70, 70, 70);
inline constexpr COLORREF SplitArrowDisabledColour = RGB(160, 160, 160);
inline constexpr COLORREF SplitArrowShadowColour = RGB(195, 195, 195);

class SplitGadget : public UxCustomButtonGadget {
 public:
  static constexpr int ArrowWidth = 12;

  // The menu is copied; its commands go to target as WM_COMMAND.
  SplitGadget(HMENU menu, owl::TWindow *target, int id, LPCWSTR text, Gdiplus::Bitmap *image,
              owl::TSize displaySize = owl::TSize(0, 0));

  void SetBounds(const owl::TRect &rect) override;
  void Created() override;
  void LButtonDown(uint modKeys, const owl::TPoint &point) override;
  void RButtonDown(uint modKeys, const owl::TPoint &point) override;
  void LButtonUp(uint modKeys, const owl::TPoint &point) override;
  void RButtonUp(uint modKeys, const owl::TPoint &point) override;
  void PaintFaceImage(owl::TDC &dc, const owl::TRect &rect) override;
  void PaintThemedBackground(owl::TDC &dc, const owl::TRect &rect) override;
  // Without a theme the framework's border, and the arrow too, so that the classic look
  // still shows where the menu opens.
  void PaintBorder(owl::TDC &dc) override;
  const char *GetTypeName() const override { return "SplitGadget"; }

  HMENU GetMenu() const { return Menu ? Menu->GetHandle() : nullptr; }
  BOOL GetLastTrackResult() const { return LastTrack; }
  // The arrow part in gadget coordinates.
  owl::TRect ArrowRect() const;
  // Draws the arrow in its part: rows of 7, 5, 3 and 1 pixels with a light fringe.
  void PaintArrow(owl::TDC &dc);

 protected:
  void DropDown(const owl::TPoint &point);
  void CancelIfPressed(const owl::TPoint &point);

  std::unique_ptr<owl::TPopupMenu> Menu;
  owl::TWindow *Target;
  BOOL LastTrack = FALSE;
};

class UxMenuGadget : public UxCustomButtonGadget {
 public:
  // The text becomes that of the menu's first item.
  UxMenuGadget(HMENU menu, owl::TWindow *target, int id, LPCWSTR text, Gdiplus::Bitmap *image,
               owl::TSize displaySize = owl::TSize(0, 0));

  void LButtonDown(uint modKeys, const owl::TPoint &point) override;
  void RButtonDown(uint modKeys, const owl::TPoint &point) override;
  void LButtonUp(uint modKeys, const owl::TPoint &point) override;
  void RButtonUp(uint modKeys, const owl::TPoint &point) override;
  const char *GetTypeName() const override { return "UxMenuGadget"; }

  // Button mode: a left click runs the command, a right click drops the menu.
  bool ButtonMode = false;
  HMENU GetMenu() const { return Menu ? Menu->GetHandle() : nullptr; }

 protected:
  void DropDown(const owl::TPoint &point, bool atBottomLeft);
  void CancelIfPressed(const owl::TPoint &point);

  std::unique_ptr<owl::TPopupMenu> Menu;
  owl::TWindow *Target;
  BOOL LastTrack = FALSE;
};

}  // namespace ZEL

namespace ZELControls {

// Asks for WM_MOUSELEAVE (hover time 0); true when the request took.
bool TrackMouseLeave(HWND window);

// A gadget window with a "BUTTON" (selector 1) or "TOOLBAR" theme that tells its themed
// gadgets when the mouse enters and leaves them.
class UxGadgetWindow : public owl::TGadgetWindow {
 public:
  UxGadgetWindow(owl::TWindow *parent = nullptr, TTileDirection direction = Horizontal,
                 owl::TFont *font = nullptr);
  ~UxGadgetWindow() override;

  void EvMouseMove(uint modKeys, const owl::TPoint &point) override;
  void EvMouseLeave() override;
  void EvThemeChanged() override;
  // Reopens the theme and lays the gadgets out; answers whether a theme is open.
  bool OnThemeChanged();
  HTHEME GetTheme() const { return Theme; }
  int ThemeSelector = 1;

 protected:
  HTHEME Theme = nullptr;
  bool Tracked = false;
};

}  // namespace ZELControls
