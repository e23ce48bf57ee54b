#include "controls/ui/controltables.h"

namespace ZELControls {

owl::TColor DialogBackgroundColour() {
  static const owl::TColor face(::GetSysColor(COLOR_BTNFACE));
  return face;
}

owl::TColor *ScaleColourTable() {
  static owl::TColor table[6];
  return table;
}

namespace {

LOGFONTW DefaultGuiLogFont(bool underlined) {
  LOGFONTW lf{};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  if (underlined) {
    LOGFONTW u{};
    u.lfHeight = lf.lfHeight;
    u.lfWeight = FW_NORMAL;
    u.lfUnderline = TRUE;
    u.lfCharSet = lf.lfCharSet;
    std::copy(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), std::begin(u.lfFaceName));
    return u;
  }
  return lf;
}

}  // namespace

owl::TFont &DialogGuiFont() {
  static owl::TFont font(DefaultGuiLogFont(false));
  return font;
}

owl::TFont &DialogGuiFontUnderlined() {
  static owl::TFont font(DefaultGuiLogFont(true));
  return font;
}

}  // namespace ZELControls

owl::TRect TGetAGrip::GripRect() const {
  RECT c{};
  ::GetClientRect(Handle, &c);
  const int w = ::GetSystemMetrics(SM_CXVSCROLL), h = ::GetSystemMetrics(SM_CYHSCROLL);
  return owl::TRect(c.right - w, c.bottom - h, c.right, c.bottom);
}

uint TGetAGrip::EvNCHitTest(const owl::TPoint &screenPoint) {
  POINT p = screenPoint;
  ::ScreenToClient(Handle, &p);
  const owl::TRect grip = GripRect();
  if (!::IsZoomed(Handle) && ::PtInRect(&grip, p)) return HTBOTTOMRIGHT;
  return owl::TWindow::EvNCHitTest(screenPoint);
}

void TGetAGrip::EvPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(Handle, &ps);
  RECT grip = GripRect();
  ::DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  ::EndPaint(Handle, &ps);
}
