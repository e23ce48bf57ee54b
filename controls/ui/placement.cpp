/*
 * Places windows by computing a target rectangle and pulling it into a work area, and holds the
 * colour cache, the opaque fills that paint from it and the menu separator clean-up. The cached
 * colours are filled only by RefreshSysColors, so it must run before they are read and again after
 * the system colours change.
 */
#include "controls/ui/placement.h"

#include "framework/application.h"

namespace ZELControls {

HWND ApplicationMainWindow() {
  IVEKApplication *app = VEK::GetApplication();
  HWND main = nullptr;
  if (app && FAILED(app->GetMainWindow(&main))) main = nullptr;
  return main;
}

namespace {

RECT PrimaryWorkArea() {
  RECT r{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

}  // namespace

void PositionWindow(owl::TWindow &window, int mode, const owl::TPoint *point, int flags) {
  HWND h = window.GetHandle();
  if (!h) return;
  RECT r{};
  ::GetWindowRect(h, &r);
  const int w = r.right - r.left, ht = r.bottom - r.top;
  auto moveTo = [&](int x, int y) { r = {x, y, x + w, y + ht}; };
  switch (mode) {
    case 0: {
      RECT ref{};
      HWND main = ApplicationMainWindow();
      if (main && ::IsWindow(main))
        ::GetWindowRect(main, &ref);
      else
        ref = PrimaryWorkArea();
      // With a main window from 100 to 900 and a width of 300, the left edge is 500 - 150 = 350.
      moveTo((ref.left + ref.right) / 2 - w / 2, (ref.top + ref.bottom) / 2 - ht / 2);
      break;
    }
    case 1: {
      POINT c{};
      ::GetCursorPos(&c);
      moveTo(c.x, c.y);
      break;
    }
    case 2:
      if (point) moveTo(point->x, point->y);
      break;
    default:
      break;
  }
  RECT area{};
  if (flags) {
    area = PrimaryWorkArea();
  } else {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    // r is already the target rectangle, so the monitor is the one nearest to where the window
    // will go, not where it is now.
    HMONITOR m = ::MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    if (m && ::GetMonitorInfoW(m, &mi))
      area = mi.rcWork;
    else
      area = PrimaryWorkArea();
  }
  // Top and left are corrected last, so a window larger than the area keeps its top-left corner
  // visible. With an area from 0 to 1080, a window 1200 high at 100 is first moved to -120, then
  // to 0.
  if (r.bottom > area.bottom) moveTo(r.left, r.top - (r.bottom - area.bottom));
  if (r.right > area.right) moveTo(r.left - (r.right - area.right), r.top);
  if (r.top < area.top) moveTo(r.left, area.top);
  if (r.left < area.left) moveTo(area.left, r.top);
  ::SetWindowPos(h, nullptr, r.left, r.top, w, ht,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void PlaceWindowDefault(owl::TWindow &window) {
  // Only the mode is stored, because such a dialog calls PositionWindow itself during set-up.
  if (auto *location = dynamic_cast<WindowLocation *>(&window)) {
    location->Mode = 0;
    return;
  }
  owl::TPoint origin(0, 0);
  PositionWindow(window, 0, &origin, 0);
}

}  // namespace ZELControls

namespace ZEL {

namespace {

SysColors g_named;
owl::TColor g_table[SysColorCount];

void FillOpaque(owl::TDC &dc, const RECT &r) {
  // ETO_OPAQUE with no characters just fills the rectangle in the background colour, so no brush
  // is needed; callers set that colour first and restore it.
  owl::TRect rect(r);
  dc.ExtTextOut(r.left, r.top, ETO_OPAQUE, &rect, u"", 0);
}

}  // namespace

const SysColors &CachedSysColors() { return g_named; }
const owl::TColor *SysColorTable() { return g_table; }

void RefreshSysColors() {
  g_named.BtnText = owl::TColor(::GetSysColor(COLOR_BTNTEXT));
  g_named.BtnShadow = owl::TColor(::GetSysColor(COLOR_BTNSHADOW));
  g_named.BtnFace = owl::TColor(::GetSysColor(COLOR_BTNFACE));
  g_named.BtnHighlight = owl::TColor(::GetSysColor(COLOR_BTNHIGHLIGHT));
  g_named.White = owl::TColor(255, 255, 255);
  g_named.Window = owl::TColor(::GetSysColor(COLOR_WINDOW));
  g_table[SysBtnText] = g_named.BtnText;
  g_table[SysBtnShadow] = g_named.BtnShadow;
  g_table[SysBtnFace] = g_named.BtnFace;
  g_table[SysBtnHighlight] = g_named.BtnHighlight;
  g_table[SysWhite] = g_named.White;
  g_table[SysWindow] = g_named.Window;
}

void DrawFrame3D(owl::TDC &dc, const owl::TRect &rect, const owl::TColor &topLeft,
                 const owl::TColor &bottomRight) {
  owl::TColor previous = dc.SetBkColor(topLeft);
  FillOpaque(dc, {rect.left, rect.top, rect.right, rect.top + 1});
  FillOpaque(dc, {rect.left, rect.top, rect.left + 1, rect.bottom});
  dc.SetBkColor(bottomRight);
  FillOpaque(dc, {rect.right - 1, rect.top, rect.right, rect.bottom});
  FillOpaque(dc, {rect.left, rect.bottom - 1, rect.right, rect.bottom});
  dc.SetBkColor(previous);
}

void FillSysColorRect(owl::TDC &dc, const owl::TRect &rect, int index) {
  if (index < 0 || index >= SysColorCount) return;
  owl::TColor previous = dc.SetBkColor(g_table[index]);
  FillOpaque(dc, rect);
  dc.SetBkColor(previous);
}

void RemoveRedundantSeparators(HMENU menu) {
  if (!menu) return;
  bool previousKept = false;
  int pos = 0;
  for (;;) {
    // Sub-menus are tested first because GetMenuState packs their item count into the high byte,
    // where a count of 8 would read as MF_SEPARATOR.
    if (HMENU sub = ::GetSubMenu(menu, pos)) {
      RemoveRedundantSeparators(sub);
      previousKept = false;
      ++pos;
      continue;
    }
    UINT state = ::GetMenuState(menu, static_cast<UINT>(pos), MF_BYPOSITION);
    if (state == static_cast<UINT>(-1)) break;
    if (!(state & MF_SEPARATOR)) {
      previousKept = false;
      ++pos;
      continue;
    }
    const int count = ::GetMenuItemCount(menu);
    // A separator stays only if it follows a kept item that is no separator and isn't first or
    // last. Otherwise it is removed, and pos stays put because the next item moves into its place.
    if (!previousKept && pos != 0 && pos != count - 1) {
      previousKept = true;
      ++pos;
      continue;
    }
    ::RemoveMenu(menu, static_cast<UINT>(pos), MF_BYPOSITION);
    // Removing the last item exposes the one before it, so that one is checked again. In item,
    // separator, separator, the second goes as last, then the first goes too.
    if (pos == count - 1 && pos > 0) --pos;
  }
}

void RemoveRedundantSeparators(owl::TMenu &menu) { RemoveRedundantSeparators(menu.GetHandle()); }

}  // namespace ZEL
