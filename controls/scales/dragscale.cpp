// The drag scale's geometry, hit test, mouse and keyboard handling and range changes.
#include "controls/scales/dragscale.h"

#include <algorithm>
#include <cmath>

#include "controls/ui/controltables.h"
#include "platform/owl/app/module.h"
#include "platform/win/hooks.h"
#include "platform/win/input.h"
#include "platform/win/win.h"

namespace {

HHOOK g_keyHook = nullptr;
int g_liveScales = 0;
DragScale *g_underMouse = nullptr;

LRESULT KeyHook(int code, WPARAM wp, LPARAM lp) {
  const bool release = (lp & 0x80000000) != 0;
  const bool repeat = (lp & 0x40000000) != 0 && !release;
  if (code >= 0 && wp >= VK_SHIFT && wp <= VK_MENU && !repeat && g_underMouse) {
    g_underMouse->modifierKey = release ? 0 : int(wp);
    g_underMouse->UpdateCursor();
  }
  return CallNextHookEx(g_keyHook, code, wp, lp);
}

bool NearlyEqual(double a, double b) {
  return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 1.1920928955078125e-6;
}

POINT PointOf(owl::TParam2 p2) { return {short(LOWORD(p2)), short(HIWORD(p2))}; }

bool Inside(const RECT &r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The system colours of the scales' backgrounds.
void FillScaleColours() {
  owl::TColor *t = ZELControls::ScaleColourTable();
  t[0] = owl::TColor(GetSysColor(COLOR_BTNTEXT));
  t[1] = owl::TColor(GetSysColor(COLOR_BTNSHADOW));
  t[2] = owl::TColor(GetSysColor(COLOR_BTNFACE));
  t[3] = owl::TColor(GetSysColor(COLOR_BTNHIGHLIGHT));
  t[4] = owl::TColor(RGB(255, 255, 255));
  t[5] = owl::TColor(GetSysColor(COLOR_WINDOW));
}

}  // namespace

DragScale::DragScale(owl::TWindow *parent, int id, int inset1, int inset2, int style,
                     int colourIndex, int vertical, double maxMagnification, owl::TModule *module)
    : Scale((style & kFarSideStyle) != 0, inset1, inset2, short(style), style & kAutoScaleNoMargin,
            vertical != 0, maxMagnification),
      owl::TWindow(parent, u"", module),
      colourIndex(colourIndex),
      windowStyle(style),
      id(id),
      aliased(false) {
  Attr.Style |= WS_CHILD | WS_CLIPSIBLINGS;
  Attr.Id = id;
  Init();
}

DragScale::DragScale(HWND existing, int id, int inset1, int inset2, int style, int colourIndex,
                     int vertical, double maxMagnification, owl::TModule *module)
    : Scale((style & kFarSideStyle) != 0, inset1, inset2, short(style), style & kAutoScaleNoMargin,
            vertical != 0, maxMagnification),
      owl::TWindow(existing, module),
      colourIndex(colourIndex),
      windowStyle(style),
      id(id),
      aliased(true) {
  Init();
}

void DragScale::Init() {
  FillScaleColours();
  if (!g_keyHook)
    g_keyHook =
        SetWindowsHookExW(WH_KEYBOARD, KeyHook, GetModule() ? GetModule()->GetHandle() : nullptr,
                          GetCurrentThreadId());
  ++g_liveScales;
  if (!(windowStyle & kTransparent))
    painter = std::make_unique<ColoredBackgroundPainter>(this);
  else if (!aliased)
    painter = std::make_unique<TransparentBackgroundPainter>(this);
  else
    painter = std::make_unique<BackgroundPainter>(this);
}

DragScale::~DragScale() {
  if (!aliased) owl::TWindow::Destroy();
  if (g_underMouse == this) g_underMouse = nullptr;
  if (--g_liveScales == 0 && g_keyHook) {
    UnhookWindowsHookEx(g_keyHook);
    g_keyHook = nullptr;
  }
}

DragScale *DragScale::UnderMouse() { return g_underMouse; }
int DragScale::LiveCount() { return g_liveScales; }

// --- range changes ------------------------------------------------------------------------

void DragScale::InvalidateUnlessHidden() {
  if (hidden) return;
  ScaleChanged();
  painter->Invalidate(paintRect);
}

void DragScale::AutoScale(void *context) {
  Scale::AutoScale(context);
  InvalidateUnlessHidden();
}

void DragScale::Invert() {
  Scale::Invert();
  InvalidateUnlessHidden();
}

void DragScale::FullRange() {
  Scale::FullRange();
  InvalidateUnlessHidden();
}

void DragScale::UpperHalfRange() {
  Scale::UpperHalfRange();
  InvalidateUnlessHidden();
}

void DragScale::SetRange(double start, double end) {
  if (snap.IsOn()) SnapRange(start, end, true);
  Scale::SetRange(start, end);
  if (hidden) return;
  ScaleChanged();
  painter->Invalidate(paintRect);
  painter->Invalidate(clientRect);
}

void DragScale::DoAutoScale() { AutoScale(); }
int DragScale::GetTitleBandWidth() { return labelHeight + 2; }
int DragScale::GetDragBandWidth(int available) { return available; }
RECT DragScale::GetScaleRect(const RECT &rect) { return rect; }
RECT DragScale::GetPaintRect(const RECT &rect) { return rect; }
void DragScale::OnUserRescale(int) {}
void DragScale::OnDragStart(int) {}

void DragScale::ScaleChanged() {
  majorTicks.clear();
  allTicks.clear();
  OnScaleChanged();
}

void DragScale::SetUnits(const ScaleConversion &c) {
  const bool textChanged = c.unitText != conversion.unitText;
  if (!NearlyEqual(c.multiplier, conversion.multiplier) ||
      !NearlyEqual(c.offset, conversion.offset) || textChanged) {
    Scale::SetUnits(c);
    if (textChanged) OnUnitsTextChanged();
  }
  if (hidden) return;
  painter->Invalidate(paintRect);
  painter->Invalidate(clientRect);
}

void DragScale::SetCaption(const std::u16string &text) {
  caption = text;
  if (GetHandle()) {
    RECT strip = TitleStrip();
    ::InvalidateRect(GetHandle(), &strip, FALSE);
  }
}

int DragScale::GetPreferredThickness(int characters) {
  const SIZE size = TextExtent(nullptr, GetFont(kNormalFont), u"0");
  return GetTitleBandWidth() + 6 + (vertical ? characters * size.cx : size.cy);
}

// --- geometry -----------------------------------------------------------------------------

void DragScale::SetRect(const RECT &rect) {
  clientRect = rect;
  titleBand = GetTitleBandWidth();
  titleBottom = rect.bottom;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (vertical) {
    x = farSide ? width : 0;
    y = 0;
  } else {
    x = 0;
    y = farSide ? height : 0;
  }
  SetSize(width, height);
  if (vertical) {
    dragBand = GetDragBandWidth(width - titleBand);
    scaleRect = farSide ? GetScaleRect({rect.right - dragBand, rect.top, rect.right, rect.bottom})
                        : GetScaleRect({rect.left, rect.top, rect.left + dragBand, rect.bottom});
  } else {
    dragBand = GetDragBandWidth(height - titleBand);
    // Far side: the band at the bottom and the title strip above it.
    scaleRect = farSide ? GetScaleRect({rect.left, rect.bottom - dragBand, rect.right, rect.bottom})
                        : GetScaleRect({rect.left, rect.top, rect.right, rect.top + dragBand});
  }
  paintRect = GetPaintRect(scaleRect);
  if (aliased) {
    if (vertical) {
      const int d = (labelHeight + 1) / 2;
      paintRect.top -= d;
      paintRect.bottom += d;
    } else {
      const int d = (TextExtent(nullptr, GetFont(kNormalFont), u"-8888888888").cx + 1) / 2;
      paintRect.left -= d;
      paintRect.right += d;
    }
  }
  bitmapRect = {0, 0, paintRect.right - paintRect.left, paintRect.bottom - paintRect.top};
  ScaleChanged();
}

RECT DragScale::TitleStrip() const {
  const RECT &c = clientRect;
  if (vertical)
    return farSide ? RECT{c.left, c.top, scaleRect.left, c.bottom}
                   : RECT{scaleRect.right, c.top, c.right, c.bottom};
  return farSide ? RECT{c.left, c.top, scaleRect.right, scaleRect.top}
                 : RECT{c.left, scaleRect.bottom, scaleRect.right, c.bottom};
}

int DragScale::HitTest(POINT point, int *tickOut) const {
  if (hidden) return kNoZone;
  const std::vector<int> &ticks = labelEveryTick ? allTicks : majorTicks;
  if (ticks.empty()) return kNoZone;
  const int along = vertical ? point.y : point.x, across = vertical ? point.x : point.y;
  const int length =
      vertical ? clientRect.bottom - clientRect.top : clientRect.right - clientRect.left;
  const int depth =
      vertical ? clientRect.right - clientRect.left : clientRect.bottom - clientRect.top;
  if (!(ticks.back() < along && along < ticks.front())) return kNoZone;
  if (!farSide ? across > dragBand : depth - across > dragBand) return kNoZone;
  const int style = windowStyle;
  if ((style & kFixedEnds) && dragMode == 1) return vertical ? kFirstEnd : kSecondEnd;
  if (dragMode == 2) return vertical ? kSecondEnd : kFirstEnd;
  switch (modifierKey) {
    case VK_CONTROL:
      return vertical ? kFirstEnd : kSecondEnd;
    case VK_MENU:
      return vertical ? kSecondEnd : kFirstEnd;
    case VK_SHIFT:
      return kShift;
    default:
      break;
  }
  size_t i = 0;
  while (i + 1 < ticks.size() && !(ticks[i] >= along && along > ticks[i + 1])) ++i;
  if (i + 1 >= ticks.size()) return kNoZone;
  const int r = ticks[i], t = ticks[i + 1], q = (r - t) >> 2;
  if (r - along <= q) {
    if (tickOut) *tickOut = r;
  } else if (along - t <= q) {
    if (tickOut) *tickOut = t;
  } else {
    if (tickOut) *tickOut = (r + t) / 2;
    if (!(style & kFixedEnds)) return kShift;
  }
  const int u = int(length * 0.45);
  if (along < u) return kFirstEnd;
  if (along > length - u) return kSecondEnd;
  return kEitherEnd;
}

double DragScale::SnapValue(double value) const { return snap.SnapValue(value, pixelsPerUnit); }

void DragScale::SnapRange(double &first, double &second, bool rounding) const {
  snap.SnapRange(first, second, rounding);
}

void DragScale::CyclePreset() {
  const int style = windowStyle;
  auto offered = [style](int p) {
    switch (p) {
      case 0:
        return !(style & kNoFullPreset) || (style & kDefaultText);
      case 1:
        return (style & kAutoPreset) != 0;
      default:
        return !(style & kNoPositivePreset);
    }
  };
  const int p = std::min(presetIndex, 2);
  int choice = -1;
  for (int k = 1; k <= 3; ++k) {
    int c = (p + k) % 3;
    if (offered(c)) {
      choice = c;
      break;
    }
  }
  if (choice < 0) return;
  presetIndex = choice;
  if (choice == 0) {
    FullRange();
    OnUserRescale(kRescaleFull);
  } else if (choice == 1) {
    DoAutoScale();
    OnUserRescale(kRescaleAuto);
  } else {
    UpperHalfRange();
    OnUserRescale(kRescalePositive);
  }
}

// --- dragging -----------------------------------------------------------------------------

void DragScale::ApplyDragFactor(double &f, double) {
  double e = startPixelsPerDataUnit * f;
  if (std::fabs(e) > maxMagnification && startPixelsPerDataUnit != 0) {
    e = std::copysign(maxMagnification, e);
    f = e / startPixelsPerDataUnit;
  }
}

void DragScale::OnMouseDrag(POINT point) {
  const int pos = (vertical ? point.y - clientRect.top : point.x - clientRect.left);
  const int length =
      vertical ? clientRect.bottom - clientRect.top : clientRect.right - clientRect.left;
  const double step = snap.step;
  auto awayFrom = [&](double v, double fixed) {
    if (!snap.IsOn()) return v;
    v = SnapValue(v);
    if (std::fabs(v - fixed) < step) v = fixed + std::copysign(step, v - fixed);
    return v;
  };
  auto clampFirst = [&](double v) {
    return reversed ? std::max(v, minimum) : std::min(v, maximum);
  };
  auto clampSecond = [&](double v) {
    return reversed ? std::min(v, maximum) : std::max(v, minimum);
  };
  bool rescaled = true;
  switch (zone) {
    case kEitherEnd:
      if (pos != startPos) {
        zone = pos < startPos ? kFirstEnd : kSecondEnd;
        ShowZoneCursor(zone);
      }
      currentPos = pos;
      return;
    case kFirstEnd: {
      double f = double(std::max((length >> 3) + 1, length - pos)) / std::max(1, length - startPos);
      ApplyDragFactor(f, 0);
      double first = awayFrom(clampFirst(bottom + startSpan / f), bottom);
      SetLimits(first, bottom);
      break;
    }
    case kSecondEnd: {
      double f = double(std::max((length >> 3) + 1, pos)) / std::max(startPos, 1);
      ApplyDragFactor(f, 0);
      double second = awayFrom(clampSecond(top - startSpan / f), top);
      SetLimits(top, second);
      break;
    }
    case kShift: {
      rescaled = false;
      if (pixelsPerUnit == 0) break;
      double first = (startPos - pos) / pixelsPerUnit + startMid + startSpan / 2;
      SetLimits(first, first - startSpan);
      const double s = span;
      if (vertical) {
        if (top > maximum) SetLimits(maximum, maximum - s);
        if (bottom < minimum) SetLimits(minimum + s, minimum);
      } else {
        if (top < minimum) SetLimits(minimum, minimum - s);
        if (bottom > maximum) SetLimits(maximum + s, maximum);
      }
      if (snap.IsOn()) SetLimits(SnapValue(top), SnapValue(bottom));
      break;
    }
    case kZoom: {
      const int half = length / 2;
      double f = half != startPos ? double(half - pos) / (half - startPos) : 1;
      double most =
          startPixelsPerDataUnit != 0 ? std::fabs(maxMagnification / startPixelsPerDataUnit) : 1;
      f = std::clamp(f, std::min(0.01, most), std::max(0.01, most));
      double first = clampFirst(startMid + startSpan / 2 / f);
      double second = clampSecond(startMid - startSpan / 2 / f);
      if (snap.IsOn()) SnapRange(first, second, false);
      SetLimits(first, second);
      break;
    }
    default:
      currentPos = pos;
      return;
  }
  if (rescaled) {
    lengthSet = true;
    if (span != 0 && std::isfinite(span)) pixelsPerUnit = -pixelLength / span;
  }
  painter->Invalidate(paintRect);
  ComputeTicks();
  UpdateOrigin();
  ScaleChanged();
  currentPos = pos;
}

void DragScale::FinishDrag() {
  dragging = false;
  ReleaseCapture();
  if (snap.IsOn()) {
    double a = top, b = bottom;
    SnapRange(a, b, true);
    SetLimits(a, b);
  }
  lengthSet = true;
  if (span != 0 && std::isfinite(span)) pixelsPerUnit = -pixelLength / span;
  ComputeTicks();
  UpdateOrigin();
  painter->Invalidate(paintRect);
  if (originPixel != startOriginPixel || pixelsPerDataUnit != startPixelsPerDataUnit)
    ScaleChanged();
  OnUserRescale(zone);
}

// --- window -------------------------------------------------------------------------------

LPCWSTR DragScale::GetClassName() { return u"ZEL:DragScale"; }

void DragScale::GetWindowClass(WNDCLASSW &wc) {
  owl::TWindow::GetWindowClass(wc);
  wc.style |= CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.hbrBackground = nullptr;
}

void DragScale::EvSize(uint sizeType, const owl::TSize &size) {
  owl::TWindow::EvSize(sizeType, size);
  if (!aliased) SetRect({0, 0, size.cx, size.cy});
}

bool DragScale::EnableWindow(bool enable) {
  if (GetHandle() && (::IsWindowEnabled(GetHandle()) != FALSE) != enable) Invalidate(false);
  return owl::TWindow::EnableWindow(enable);
}

int DragScale::ZoneCursor(int z) const {
  if (z == kNoZone || z < 0 || z > kZoom) return 0;
  if (z == kZoom) z = kEitherEnd;
  return (vertical ? (farSide ? kFarSideCursors : kVerticalCursors) : kHorizontalCursors) + z;
}

void DragScale::ShowZoneCursor(int z) {
  cursorShown = ZoneCursor(z);
  HCURSOR c = nullptr;
  if (cursorShown) {
    // Without a module of its own the scale's cursors are the program's (a null instance
    // would name the system's cursors).
    HINSTANCE instance = GetModule() ? GetModule()->GetHandle() : nullptr;
    c = LoadCursorW(instance ? instance : GetModuleHandleW(nullptr), MAKEINTRESOURCEW(cursorShown));
  }
  ::SetCursor(c ? c : LoadCursorW(nullptr, IDC_ARROW));
}

bool DragScale::UpdateCursor() {
  if (dragging) return true;
  POINT p{};
  GetCursorPos(&p);
  if (GetHandle() && WindowFromPoint(p) == GetHandle()) {
    g_underMouse = this;
    ::ScreenToClient(GetHandle(), &p);
    if (Inside(clientRect, p)) {
      int z = hidden ? kNoZone : HitTest({p.x - clientRect.left, p.y - clientRect.top});
      ShowZoneCursor(z);
      return true;
    }
  }
  if (g_underMouse == this) g_underMouse = nullptr;
  return false;
}

bool DragScale::InParentStrip(POINT p) const {
  if (dragging) return false;
  if ((windowStyle & kParentRightStrip) && p.x > clientRect.right - 2) return true;
  return (windowStyle & kParentRowStrips) &&
         (p.y < clientRect.top + 1 || p.y >= clientRect.bottom - 1);
}

owl::TResult DragScale::ForwardToParent(owl::TMsgId msg, owl::TParam1 p1, POINT p) {
  HWND parent = ::GetParent(GetHandle());
  if (!parent) return 0;
  ::MapWindowPoints(GetHandle(), parent, &p, 1);
  return ::SendMessageW(parent, msg, p1, MAKELPARAM(p.x, p.y));
}

owl::TResult DragScale::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  switch (msg) {
    case WM_SETCURSOR: {
      POINT p{};
      GetCursorPos(&p);
      ::ScreenToClient(GetHandle(), &p);
      if (InParentStrip(p)) {
        HWND parent = ::GetParent(GetHandle());
        if (parent) {
          owl::TResult r =
              ::SendMessageW(parent, WM_SETCURSOR, reinterpret_cast<WPARAM>(parent), p2);
          if (r) return r;
        }
      }
      modifierKey = (GetAsyncKeyState(VK_SHIFT) & 0x8000)     ? VK_SHIFT
                    : (GetAsyncKeyState(VK_CONTROL) & 0x8000) ? VK_CONTROL
                    : (GetAsyncKeyState(VK_MENU) & 0x8000)    ? VK_MENU
                                                              : 0;
      if (UpdateCursor()) return TRUE;
      break;
    }
    case WM_MOUSEMOVE: {
      POINT p = PointOf(p2);
      if (dragging) {
        OnMouseDrag(p);
        return 0;
      }
      if (InParentStrip(p)) return ForwardToParent(msg, p1, p);
      break;
    }
    case WM_LBUTTONDOWN: {
      POINT p = PointOf(p2);
      if (InParentStrip(p)) return ForwardToParent(msg, p1, p);
      if (!Inside(clientRect, p)) break;
      if (hidden || !Inside(scaleRect, p)) return 0;
      POINT rel{p.x - clientRect.left, p.y - clientRect.top};
      zone = HitTest(rel);
      if (zone == kNoZone) return 0;
      OnDragStart(zone);
      startPos = currentPos = vertical ? rel.y : rel.x;
      startOriginPixel = originPixel;
      startPixelsPerDataUnit = pixelsPerDataUnit;
      startSpan = top - bottom;
      startMid = (top + bottom) / 2;
      dragging = true;
      ::SetCapture(GetHandle());
      painter->Invalidate(paintRect);
      return 0;
    }
    case WM_LBUTTONUP: {
      POINT p = PointOf(p2);
      if (InParentStrip(p)) return ForwardToParent(msg, p1, p);
      if (!dragging) break;
      FinishDrag();
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      POINT p = PointOf(p2);
      if (InParentStrip(p)) return ForwardToParent(msg, p1, p);
      if (!Inside(clientRect, p)) break;
      if (!hidden) CyclePreset();
      return 0;
    }
    default:
      break;
  }
  return owl::TWindow::WindowProc(msg, p1, p2);
}

// --- TrevoDragScale -----------------------------------------------------------------------

namespace {

// The identity conversion the drag scales start with, made once.
const UnitConvHandle &IdentityConversion() {
  static const UnitConvHandle identity = [] {
    UnitConvHandle h;
    UnitScaleInfo s{1, 0, 0, 0, 0, 1, 0};  // prefix index 1: no prefix
    try {
      UnitConvHandle::Bind(h, s, ZEL::String(), nullptr, ZEL::String());
    } catch (...) {
      h = UnitConvHandle();  // the record stays the identity
    }
    return h;
  }();
  return identity;
}

}  // namespace

TrevoDragScale::TrevoDragScale(owl::TWindow *parent, int id, int inset1, int inset2, int style,
                               int colourIndex, int vertical, double maxMagnification,
                               owl::TModule *module)
    : DragScale(parent, id, inset1, inset2, style, colourIndex, vertical, maxMagnification,
                module) {
  HoldIdentity();
}

TrevoDragScale::TrevoDragScale(HWND existing, int id, int inset1, int inset2, int style,
                               int colourIndex, int vertical, double maxMagnification,
                               owl::TModule *module)
    : DragScale(existing, id, inset1, inset2, style, colourIndex, vertical, maxMagnification,
                module) {
  HoldIdentity();
}

TrevoDragScale::~TrevoDragScale() { units = UnitConvHandle(); }

void TrevoDragScale::HoldIdentity() {
  UnitConvHandle::InitDefault(units);
  units = IdentityConversion();
  conversion = ScaleConversion(units);
}
