// Process-wide constants of the controls, made before the first window: theme class names,
// colours, palettes, fonts and short texts that several controls read, and two small windows
// with their own message handling (a size grip and a dialog's main instruction label).
// Colours built from three bytes take them in the order blue, green, red.
#pragma once

#include "platform/owl/gdi/color.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/gdi/gdiobjec.h"
#include "platform/owl/windows/window.h"

namespace ZELControls {

// A colour from its bytes in the order blue, green, red.
constexpr COLORREF ColourFromBgr(uint8_t blue, uint8_t green, uint8_t red) {
  return RGB(red, green, blue);
}

// Theme classes.
inline constexpr const char16_t *ToolbarThemeClass = u"TOOLBAR";
inline constexpr const char16_t *ButtonThemeClass = u"BUTTON";
inline constexpr const char16_t *ScrollbarThemeClass = u"SCROLLBAR";

// The ribbon toolbar group.
inline constexpr COLORREF RibbonDarkColour = ColourFromBgr(109, 63, 0);     // RGB(0, 63, 109)
inline constexpr COLORREF RibbonGreyColour = ColourFromBgr(168, 142, 131);  // RGB(131, 142, 168)
inline constexpr const char16_t *RibbonEllipsis = u"...";

// The popup menus with tooltips and the frame's flat button gadget, in this order.
inline constexpr COLORREF InterfacePalette[8] = {
    RGB(0, 63, 109),  RGB(255, 255, 255), RGB(40, 106, 197),  RGB(193, 210, 238),
    RGB(61, 61, 111), RGB(152, 181, 226), RGB(172, 168, 153), RGB(102, 102, 102)};

// Item texts of the menu combos and the units control, and the time-units control's prefix.
inline constexpr const char16_t *OneSpace = u" ";
inline constexpr const char16_t *TwoSpaces = u"  ";
inline constexpr const char16_t *MicroSign = u"\u00B5";

// The white dialog background: the system button-face colour when the tables were made.
owl::TColor DialogBackgroundColour();
// The drag scales' six colours, filled by the scales' colour set-up.
owl::TColor *ScaleColourTable();
// A copy of the default GUI font, and the same face and height, normal weight, underlined.
owl::TFont &DialogGuiFont();
owl::TFont &DialogGuiFontUnderlined();

// A dialog's main instruction text: the framework's painting.
class DialogMainInstructionLabel : public owl::TStatic {
 public:
  using owl::TStatic::TStatic;
};

}  // namespace ZELControls

// A window with a size grip in its bottom-right corner (a scroll-bar-sized square): the
// corner hit-tests as the size grip unless the window is maximised.
class TGetAGrip : public owl::TWindow {
 public:
  using owl::TWindow::TWindow;
  uint EvNCHitTest(const owl::TPoint &screenPoint) override;
  void EvPaint() override;
  // The grip square in client coordinates.
  owl::TRect GripRect() const;
};
