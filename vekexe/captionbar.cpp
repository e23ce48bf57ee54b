/*
 * Draws a window's caption bar and handles its mouse input, with four vector-drawn buttons that
 * share one ButtonContext holding the hot and the pressed id. Layout computes the button
 * rectangles that painting and hit testing read, so it has to run first. The mouse handlers find a
 * button by point, update the shared ids and repaint; a press and release on the same button sends
 * its WM_COMMAND, if it has a target, and posts the matching system command. An inactive bar
 * creates no buttons, so the methods that use the named button pointers return early.
 */
#include "vekexe/captionbar.h"

#include <algorithm>

#include "controls/ui/monitordpi.h"
#include "platform/base/rect.h"
#include "platform/gdi/gdi.h"
#include "platform/win/titlebarinfo.h"
#include "vekexe/captioncolours.h"

int DefaultGuiFontHeight() {
  // A memory DC measures as the screen does, without opening a DC on the desktop window.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The stock font has to leave the DC before the DC is deleted; being a stock object, it is not
  // deleted itself.
  SelectObject(dc, old);
  DeleteDC(dc);
  return tm.tmHeight;
}

namespace {

// GetDpiForWindow answers 0 for an invalid handle; 96 then stands in, so callers can scale without
// checking for zero.
UINT WindowDpi(HWND window) {
  UINT dpi = window ? GetDpiForWindow(window) : 0;
  return dpi ? dpi : 96;
}

}  // namespace

int GetMenuBarHeight(HWND window) {
  int dpiY = DpiY(GetMonitorDpi(window));
  // The font height is added unscaled. With a font 13 high, 96 DPI gives 16 + 13 + 8 = 37 and 144
  // DPI gives 24 + 13 + 12 = 49.
  return 16 * dpiY / 96 + DefaultGuiFontHeight() + 2 * (4 * dpiY / 96);
}

namespace owlwidgets {

// Buttons.

void VectorButton::Press() {
  if (context) context->pressed = id;
}

void VectorButton::Click() {
  if (!context || context->pressed != id) return;
  // The press is cleared before the synchronous SendMessageW, so a handler that comes back into
  // this bar no longer finds the button pressed.
  context->pressed = -1;
  if (target) SendMessageW(target, WM_COMMAND, WPARAM(id), 0);
}

bool VectorButton::IsHot() const { return context && context->hot == id; }
bool VectorButton::IsPressed() const { return context && context->pressed == id; }

void VectorButton::SetTransform(Gdiplus::Graphics &graphics) {
  // GDI+ prepends each transform, so points are scaled first and then moved: glyph coordinates are
  // relative to the button's centre, and extent units span its full width and height.
  graphics.TranslateTransform(Gdiplus::REAL(rect.left + rect.right) / 2,
                              Gdiplus::REAL(rect.top + rect.bottom) / 2);
  graphics.ScaleTransform(Gdiplus::REAL(rect.right - rect.left) / extent,
                          Gdiplus::REAL(rect.bottom - rect.top) / extent);
}

Gdiplus::ARGB VectorButton::StateColour(int state, bool foregroundColour) const {
  COLORREF c = foregroundColour ? foreground[state] : background[state];
  return Gdiplus::Color::MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c));
}

ButtonBase::ButtonBase(int id, ButtonContext *context) : VectorButton(id, context) {
  COLORREF back = COLORREF(FindCaptionColour(CaptionColours::ButtonBackground));
  COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  // The three states start with equal colours; PaintGdiPlus fills the background just for a state
  // other than 0.
  for (int i = 0; i < 3; ++i) {
    background[i] = back;
    foreground[i] = text;
  }
}

void ButtonBase::SetTransform(Gdiplus::Graphics &graphics) {
  double sx = (rect.right - rect.left) / (extent * scaleDivisor);
  double sy = (rect.bottom - rect.top) / (extent * scaleDivisor);
  // The smaller factor serves both axes, so the glyph keeps its proportions and still fits. For a
  // 46 by 30 button, extent 200 and divisor 2 give 0.115 and 0.075; 0.075 is used, and a point at
  // 100 lands 7.5 pixels from the centre.
  if (keepAspect) sx = sy = std::min(sx, sy);
  graphics.TranslateTransform(Gdiplus::REAL(rect.left + rect.right) / 2,
                              Gdiplus::REAL(rect.top + rect.bottom) / 2);
  graphics.ScaleTransform(Gdiplus::REAL(sx), Gdiplus::REAL(sy));
}

void ButtonBase::PaintGdiPlus(Gdiplus::Graphics &graphics) {
  int state = State();
  if (state != 0) {
    // The fill uses rect directly and so has to come before SetTransform, which switches to glyph
    // units.
    Gdiplus::SolidBrush brush(Gdiplus::Color(StateColour(state, false)));
    graphics.FillRectangle(&brush, int(rect.left), int(rect.top), int(rect.right - rect.left),
                           int(rect.bottom - rect.top));
  }
  Gdiplus::SmoothingMode smoothing = graphics.GetSmoothingMode();
  Gdiplus::PixelOffsetMode offset = graphics.GetPixelOffsetMode();
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  SetTransform(graphics);
  DrawGlyph(graphics);
  // SetTransform builds on the current transform, so without this reset the next button would be
  // displaced and scaled twice. A transform set by the caller is lost as well.
  graphics.ResetTransform();
  graphics.SetSmoothingMode(smoothing);
  graphics.SetPixelOffsetMode(offset);
}

void ButtonBase::DrawPolyline(Gdiplus::Graphics &graphics) {
  COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  Gdiplus::Pen pen(Gdiplus::Color(GetRValue(text), GetGValue(text), GetBValue(text)), penWidth);
  std::vector<GlyphPoint> points = Glyph();
  for (size_t i = 1; i < points.size(); ++i) {
    const GlyphPoint &a = points[i - 1], &b = points[i];
    // A segment that touches kLift at either end is skipped, which lifts the pen. The five points
    // of CloseButton form four segments, of which the first and last are drawn as the cross.
    if (a.x == kLift.x && a.y == kLift.y) continue;
    if (b.x == kLift.x && b.y == kLift.y) continue;
    graphics.DrawLine(&pen, Gdiplus::REAL(a.x), Gdiplus::REAL(a.y), Gdiplus::REAL(b.x),
                      Gdiplus::REAL(b.y));
  }
}

namespace {
// The open corner of a rear window, then a closed front one. MinButton uses it too, because on a
// minimised window that button restores.
const std::vector<GlyphPoint> kRestore = {{-50, -100}, {100, -100}, {100, 50},
                                          kLift,       {-80, -80},  {80, -80},
                                          {80, 80},    {-80, 80},   {-80, -80}};
}  // namespace

std::vector<GlyphPoint> MinButton::Glyph() const {
  if (!primaryGlyph) return kRestore;
  return {{-100, 0}, {100, 0}};
}

std::vector<GlyphPoint> MaxResButton::Glyph() const {
  if (!primaryGlyph) return kRestore;
  return {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}, {-100, -100}};
}

std::vector<GlyphPoint> CloseButton::Glyph() const {
  return {{-100, -100}, {100, 100}, kLift, {-100, 100}, {100, -100}};
}

std::vector<GlyphPoint> DockButton::Glyph() const {
  return {{-100, 0}, {-100, 100}, {0, 100}, kLift, {-100, 100}, {100, -100}, kLift};
}

std::vector<GlyphPoint> FloatButton::Glyph() const {
  return {{0, -100}, {100, -100}, {100, 0}, kLift, {-100, 100}, {100, -100}, kLift};
}

// The context.

void ButtonContext::Click(int id) {
  if (ButtonWidget *b = Find(id)) b->Click();
}

// The first visible match in list order wins. PtInRect leaves out the right and bottom edges, so a
// point on the border shared by two adjacent buttons belongs to one of them.
int ButtonContext::HitTest(POINT point) const {
  for (ButtonWidget *b : buttons)
    if (b->visible && PtInRect(&b->rect, point)) return b->id;
  return -1;
}

// Hidden buttons are found as well, unlike in HitTest.
ButtonWidget *ButtonContext::Find(int id) const {
  for (ButtonWidget *b : buttons)
    if (b->id == id) return b;
  return nullptr;
}

}  // namespace owlwidgets

// The bar.

CaptionBar::CaptionBar(HWND window, bool active, bool nonClient, bool dockOrFloatShown,
                       bool dockGlyph, bool minimiseShown)
    : window(window), nonClient(nonClient), active(active) {
  // The buttons keep the address of buttonContext, so the bar must stay at the same place in
  // memory while they exist.
  buttonContext.window = window;
  if (!active) return;
  if (dockGlyph)
    dockOrFloat = new owlwidgets::DockButton(&buttonContext);
  else
    dockOrFloat = new owlwidgets::FloatButton(&buttonContext);
  // The list owns the buttons; the named members and buttonContext.buttons hold plain pointers to
  // the same objects.
  buttonList.emplace_back(dockOrFloat);
  buttonList.emplace_back(minimise = new owlwidgets::MinButton(&buttonContext));
  buttonList.emplace_back(maximise = new owlwidgets::MaxResButton(&buttonContext));
  buttonList.emplace_back(close = new owlwidgets::CloseButton(&buttonContext));
  dockOrFloat->visible = dockOrFloatShown;
  minimise->visible = minimiseShown;
  for (auto &b : buttonList) {
    b->owner = &buttonContext.buttons;
    buttonContext.buttons.push_back(b.get());
  }
}

LRESULT CaptionBar::ToNonClientCode(int code) {
  switch (code) {
    case CaptionHit::Icon:
      return HTSYSMENU;
    case CaptionHit::MenuTitle:
      return HTMENU;
    case CaptionHit::Caption:
      return HTCAPTION;
    case CaptionHit::MaxRestore:
      return HTMAXBUTTON;
    case CaptionHit::Minimise:
      return HTMINBUTTON;
    case CaptionHit::Close:
      return HTCLOSE;
    case CaptionHit::DockFloat:
      // There is no standard code for docking. HTBORDER lies outside the range HTLEFT to
      // HTBOTTOMRIGHT, which OnNcLButtonDown turns away, so a press here still reaches the button.
      return HTBORDER;
    default:
      return HTNOWHERE;
  }
}

// Places the buttons from the right edge and returns the left edge of the leftmost visible one,
// which Paint uses as the limit of the caption text. An inactive bar leaves the whole width free.
int CaptionBar::Layout(const RECT &rect) {
  if (!active) return rect.right;
  barRect = rect;
  int l = std::min(GetMenuBarHeight(window), int(rect.bottom - rect.top));
  barHeight = int(rect.bottom - rect.top);
  bool iconic = IsIconic(window);
  bool zoomed = IsZoomed(GetFrame());
  UINT dpi = WindowDpi(window);
  // A minimised window takes the square layout whatever layoutMode says.
  int mode = iconic ? 2 : layoutMode;

  RECT rMin{}, rMax{}, rClose{};
  auto systemWidth = [&] {
    int w = GetSystemMetricsForDpi(SM_CXSIZE, dpi);
    rClose = {rect.right - w, rect.top, rect.right, rect.top + l};
    rMax = {rect.right - 2 * w, rect.top, rect.right - w, rect.top + l};
    rMin = {rect.right - 3 * w, rect.top, rect.right - 2 * w, rect.top + l};
  };
  if (mode == 0) {
    TITLEBARINFOEX info{};
    info.cbSize = sizeof info;
    SendMessageW(window, WM_GETTITLEBARINFOEX, 0, LPARAM(&info));
    RECT w{};
    GetWindowRect(window, &w);
    auto toWindow = [&](const RECT &r) {
      // The title bar rectangles arrive in screen coordinates. An empty one becomes all zeros, so
      // that the width check below notices it and replaces all three.
      if (IsRectEmpty(&r)) return RECT{};
      return RECT{r.left - w.left, r.top - w.top, r.right - w.left, r.bottom - w.top};
    };
    rMin = toWindow(info.rgrect[2]);
    rMax = toWindow(info.rgrect[3]);
    rClose = toWindow(info.rgrect[5]);
  } else if (mode == 1) {
    systemWidth();
  } else {
    // Squares two pixels below the top and one from the right edge. With l = 28 and a right edge
    // of 160, s is 24 and close spans 135 to 159, maximise 111 to 135 and minimise 87 to 111.
    int s = l - 4, top = rect.top + 2, right = rect.right - 1;
    rClose = {right - s, top, right, top + s};
    rMax = {right - 2 * s, top, right - s, top + s};
    rMin = {right - 3 * s, top, right - 2 * s, top + s};
  }
  // No system rectangles (a window without a title bar): the system button width.
  if (rMin.right <= rMin.left || rMax.right <= rMax.left || rClose.right <= rClose.left)
    systemWidth();
  // Buttons shrink to four fifths, but not under 12 scaled pixels, and are centred in the old
  // height. At 96 DPI a 45 by 30 close button ending at 800 becomes 36 by 24 and spans 763 to 799;
  // maximise follows at 725 to 761 and minimise at 687 to 723.
  if (customButtonSize && !iconic && !zoomed) {
    ULONGLONG monitor = GetMonitorDpi(window);
    double dx = DpiX(monitor) / 96.0, dy = DpiY(monitor) / 96.0;
    int closeW = int(rClose.right - rClose.left), closeH = int(rClose.bottom - rClose.top);
    int w = std::max(int(12 * dx), closeW * 4 / 5);
    int h = std::max(int(12 * dy), closeH * 4 / 5);
    int gap = int(2 * dx), margin = int(1 * dx);
    int top = rClose.top + std::max(0, (closeH - h) / 2);
    int right = rClose.right;
    rClose = {right - margin - w, top, right - margin, top + h};
    rMax = {rClose.left - gap - w, top, rClose.left - gap, top + h};
    rMin = {rClose.left - 2 * gap - 2 * w, top, rClose.left - 2 * gap - w, top + h};
  }
  // The dock button takes the minimise slot when that button is hidden, otherwise the place one
  // pitch further left. The pitch is measured between left edges and so includes any gap.
  RECT rDock = rMin;
  if (minimise->visible) {
    int pitch = int(rMax.left - rMin.left);
    rDock = {rMin.left - pitch, rMin.top, rMin.right - pitch, rMin.bottom};
  }
  if (dockOrFloat->visible) dockOrFloat->SetRect(rDock);
  if (minimise->visible) minimise->SetRect(rMin);
  maximise->SetRect(rMax);
  close->SetRect(rClose);
  minimise->primaryGlyph = !iconic;
  maximise->primaryGlyph = !zoomed;
  buttonsLeft = dockOrFloat->visible ? int(rDock.left)
                : minimise->visible  ? int(rMin.left)
                                     : int(rMax.left);
  return buttonsLeft;
}

int CaptionBar::ButtonAt(POINT point) const { return buttonContext.HitTest(point); }

int CaptionBar::HitTest(POINT point) {
  if (!active) return CaptionHit::Nothing;
  // The window may have been resized or maximised since the last layout. A minimised one is
  // skipped here; OnNcMouseMove and Paint lay it out from its window rectangle.
  if (!IsIconic(window) && !IsRectEmpty(&barRect)) Layout(barRect);
  // The x coordinate alone decides, ahead of the buttons: with a 16-pixel icon, x below 26 answers
  // Icon at any height.
  if (point.x < GetSystemMetricsForDpi(SM_CXSMICON, WindowDpi(window)) + 10)
    return CaptionHit::Icon;
  int id = ButtonAt(point);
  // Button ids double as CaptionHit codes, so a new button needs an id from that set.
  if (id != -1 && id != 0) return id;
  if (PtInRect(&barRect, point)) return CaptionHit::Caption;
  return CaptionHit::Nothing;
}

POINT CaptionBar::ScreenToBar(POINT screen) const {
  POINT p = screen;
  // A minimised bar is laid out from the window's top left corner, so client coordinates do not
  // apply.
  if (IsIconic(window)) {
    RECT w{};
    GetWindowRect(window, &w);
    return {p.x - w.left, p.y - w.top};
  }
  ScreenToClient(window, &p);
  if (nonClient) {
    p.x += clientOffset.x;
    p.y += clientOffset.y;
  }
  return p;
}

int CaptionBar::HitTestScreen(POINT point) { return HitTest(ScreenToBar(point)); }

void CaptionBar::RedrawButtons() {
  if (nonClient && IsIconic(window)) {
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    return;
  }
  for (auto &b : buttonList) {
    if (!b->visible) continue;
    RECT r = b->GetRect();
    if (nonClient) {
      // RDW_FRAME has effect only together with RDW_INVALIDATE, and RDW_UPDATENOW repaints before
      // the call returns.
      RedrawWindow(window, &r, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    } else {
      InvalidateRect(window, &r, FALSE);
      UpdateWindow(window);
    }
  }
}

void CaptionBar::RedrawBar() {
  if (nonClient)
    RedrawWindow(window, &barRect, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  else
    InvalidateRect(window, nullptr, FALSE);
}

void CaptionBar::SetHot(int id) {
  if (!buttonsEnabled) id = -1;
  // Mouse moves arrive in quick succession; without this test each of them would repaint the
  // buttons.
  if (buttonContext.hot == id) return;
  buttonContext.hot = id;
  RedrawButtons();
}

void CaptionBar::OnMouseMove(POINT point) {
  if (!active) return;
  if (!leaveTracking) {
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0};
    TrackMouseEvent(&tme);
    // A tracking request ends with the leave message it produces, so OnMouseLeave clears this flag
    // and the next move asks again.
    leaveTracking = true;
  }
  SetHot(ButtonAt(point));
}

void CaptionBar::OnNcMouseMove(POINT point) {
  if (!active) return;
  if (IsIconic(window)) {
    RECT w{};
    GetWindowRect(window, &w);
    // HitTest does not lay out a minimised bar, so the rectangles have to be set before it is
    // called.
    Layout({0, 0, w.right - w.left, w.bottom - w.top});
  }
  if (HitTest(point) != CaptionHit::Nothing && !leaveTracking) {
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_NONCLIENT, window, 0};
    TrackMouseEvent(&tme);
    leaveTracking = true;
  }
  SetHot(ButtonAt(point));
}

void CaptionBar::OnMouseLeave() {
  if (!active) return;
  if (buttonContext.hot != -1) {
    // Only the hot id is cleared. The press stays, so returning to the button and releasing there
    // still counts as a click.
    buttonContext.hot = -1;
    RedrawButtons();
  }
  leaveTracking = false;
  RedrawBar();
}

bool CaptionBar::OnLButtonDown(POINT point) {
  if (!active || !buttonsEnabled) return false;
  int id = ButtonAt(point);
  if (id == -1) return false;
  buttonContext.Find(id)->Press();
  // Click clears the context's pressed id, so this second record is what lets OnLButtonUp still
  // recognise the button afterwards.
  pressedAtButtonDown = id;
  RedrawButtons();
  return true;
}

bool CaptionBar::OnNcLButtonDown(POINT point, int hitCode) {
  // Presses on a sizing edge stay with the window, even where a button lies under the pointer.
  if (hitCode >= HTLEFT && hitCode <= HTBOTTOMRIGHT) return false;
  return OnLButtonDown(point);
}

void CaptionBar::OnLButtonUp(POINT point) {
  if (!active) return;
  int id = ButtonAt(point);
  if (id != -1 && id == buttonContext.pressed) buttonContext.Click(id);
  // Covers a release away from the pressed button, where Click was not called and the id would
  // otherwise stay set.
  buttonContext.pressed = -1;
  RedrawButtons();
  if (id != -1 && id == pressedAtButtonDown) PostWindowCommand(id);
  pressedAtButtonDown = -1;
  RedrawBar();
}

void CaptionBar::PostWindowCommand(int id) {
  HWND to = commandWindow ? commandWindow : GetFrame();
  WPARAM command = 0;
  switch (id) {
    case CaptionHit::Close:
      command = SC_CLOSE;
      break;
    case CaptionHit::MaxRestore:
      command = IsZoomed(GetFrame()) ? SC_RESTORE : SC_MAXIMIZE;
      break;
    case CaptionHit::Minimise:
      command = IsIconic(window) ? SC_RESTORE : SC_MINIMIZE;
      break;
    // The dock or float button has no system command; its WM_COMMAND from Click is its whole
    // effect.
    default:
      return;
  }
  // Posting lets the mouse handler finish before the window closes or changes size.
  PostMessageW(to, WM_SYSCOMMAND, command, 0);
}

// Tries the window's small icons, then its big one, then the class icons. The result may be null;
// Paint then draws no icon, yet LayoutIcon still keeps its place.
HICON CaptionBar::WindowIcon() const {
  HICON icon = HICON(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
  if (!icon) icon = HICON(SendMessageW(window, WM_GETICON, ICON_SMALL2, 0));
  if (!icon) icon = HICON(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
  if (!icon) icon = HICON(GetClassLongPtrW(window, GCLP_HICONSM));
  if (!icon) icon = HICON(GetClassLongPtrW(window, GCLP_HICON));
  return icon;
}

RECT CaptionBar::LayoutIcon() {
  ULONGLONG monitor = GetMonitorDpi(window);
  UINT dpi = WindowDpi(window);
  int iconW = GetSystemMetricsForDpi(SM_CXSMICON, dpi);
  int iconH = GetSystemMetricsForDpi(SM_CYSMICON, dpi);
  int x, y;
  if (IsIconic(window)) {
    x = 6 * DpiX(monitor) / 96;
    y = 6 * DpiY(monitor) / 96;
  } else {
    // Centres the icon vertically and uses the same distance from the left: a height of 37 and a
    // 16-pixel icon give (37 - 16) / 2 = 10, plus the bar's top.
    y = (std::min(GetMenuBarHeight(window), barHeight) - iconH) / 2 + int(barRect.top);
    x = y;
  }
  return {x, y, x + iconW, y + iconH};
}

ZEL::String CaptionBar::ShownCaptionText() const {
  if (!captionText.empty()) return captionText;
  // Room for 512 characters and the NUL; longer titles are cut. The zeroed buffer reads as an
  // empty text if the call fails.
  WCHAR buffer[513] = {};
  GetWindowTextW(window, buffer, 513);
  return ZEL::String(buffer);
}

// Collects the values that the drawing in Paint depends on, after the same layout step. Whatever
// Paint newly comes to depend on has to be added here, or two different pictures could give equal
// keys.
void CaptionBar::AppendPictureKey(HDC, std::vector<int64_t> &key) {
  const auto rect = [&](const RECT &r) { key.insert(key.end(), {r.left, r.top, r.right, r.bottom}); };
  key.push_back(active);
  if (!active) return;
  if (!IsRectEmpty(&barRect)) Layout(barRect);
  const bool iconic = IsIconic(window);
  key.insert(key.end(), {int64_t(GetMonitorDpi(window)), int64_t(WindowDpi(window)), iconic,
                         int64_t(reinterpret_cast<intptr_t>(WindowIcon())), barHeight, buttonsLeft,
                         int64_t(GetSysColor(COLOR_WINDOWTEXT)), buttonContext.hot,
                         buttonContext.pressed, showCaptionText, nonClient});
  rect(barRect);
  rect(LayoutIcon());
  if (iconic) {
    RECT w{};
    GetWindowRect(window, &w);
    rect(w);
  }
  for (const auto &b : buttonList) {
    // The factor 1024 keeps fractions that a plain cast would drop: a pen width of 1.5 becomes
    // 1536.
    key.insert(key.end(), {b->id, b->visible, b->State(), b->extent, int64_t(b->penWidth * 1024),
                           int64_t(b->scaleDivisor * 1024), b->keepAspect});
    rect(b->rect);
    for (int i = 0; i < 3; ++i) key.insert(key.end(), {b->background[i], b->foreground[i]});
    for (const owlwidgets::GlyphPoint &p : b->Glyph()) key.insert(key.end(), {p.x, p.y});
  }
  if (showCaptionText && !iconic) {
    const ZEL::String text = ShownCaptionText();
    key.push_back(int64_t(CaptionTextAlignment()));
    // The length goes ahead of the characters, so the end of the text stays distinct from anything
    // appended later.
    key.push_back(int64_t(text.length()));
    key.insert(key.end(), text.c_str(), text.c_str() + text.length());
  }
}

void CaptionBar::Paint(HDC dc) {
  if (!active) return;
  // LayoutIcon reads barRect and barHeight, so the layout has to come before it.
  if (!IsRectEmpty(&barRect)) Layout(barRect);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  int dpiX = DpiX(GetMonitorDpi(window));
  bool iconic = IsIconic(window);

  HICON icon = WindowIcon();
  iconRect = LayoutIcon();
  if (icon)
    DrawIconEx(dc, iconRect.left, iconRect.top, icon, iconRect.right - iconRect.left,
               iconRect.bottom - iconRect.top, 0, nullptr, DI_NORMAL);

  if (iconic) {
    RECT w{};
    GetWindowRect(window, &w);
    Layout({0, 0, w.right - w.left, w.bottom - w.top});
  }
  {
    // The inner block destroys the Graphics object, and so flushes its drawing, before GDI writes
    // text to the same DC.
    Gdiplus::Graphics graphics(dc);
    for (owlwidgets::ButtonBase *b : {dockOrFloat, static_cast<owlwidgets::ButtonBase *>(minimise),
                                      static_cast<owlwidgets::ButtonBase *>(maximise),
                                      static_cast<owlwidgets::ButtonBase *>(close)})
      if (b->visible) b->Draw(graphics);
  }
  if (!iconic) {
    int offset = 6 * dpiX / 96;
    DrawMenuTitles(dc, int(iconRect.right) + offset);
    if (showCaptionText) {
      ZEL::String text = ShownCaptionText();
      if (!text.empty()) {
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        COLORREF oldColour = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        RECT r = {CaptionTextLeft(int(iconRect.right) + offset), iconRect.top + 1, buttonsLeft,
                  iconRect.bottom};
        // In a narrow window the buttons can reach past the start of the text; nothing is drawn
        // then.
        if (r.right > r.left)
          DrawTextW(dc, text.c_str(), -1, &r,
                    CaptionTextAlignment() | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        SetTextColor(dc, oldColour);
        SelectObject(dc, oldFont);
      }
    }
  }
  // The DC belongs to the caller, so its background mode is put back, as the font and text colour
  // were.
  SetBkMode(dc, oldMode);
}
