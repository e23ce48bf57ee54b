#include "platform/owl/windows/scroller.h"

#include <algorithm>

#include "platform/owl/gdi/dc.h"
#include "platform/owl/windows/window.h"

namespace owl {

namespace {
// Scroll-bar request codes.
constexpr uint kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumbPosition = 4,
               kThumbTrack = 5, kTop = 6, kBottom = 7;
}  // namespace

TScroller::TScroller(TWindow *window, int xUnit, int yUnit, long xRange, long yRange)
    : Window(window),
      XRange(std::max(0L, xRange)),
      YRange(std::max(0L, yRange)),
      XUnit(std::max(1, xUnit)),
      YUnit(std::max(1, yUnit)) {
  if (window) {
    HasHScrollBar = (window->Attr.Style & WS_HSCROLL) != 0;
    HasVScrollBar = (window->Attr.Style & WS_VSCROLL) != 0;
  }
}

long TScroller::Clamp(long v, long range) const { return std::clamp(v, 0L, std::max(0L, range)); }

void TScroller::SetUnits(int xUnit, int yUnit) {
  XUnit = std::max(1, xUnit);
  YUnit = std::max(1, yUnit);
  SetPageSize();
}

void TScroller::SetRange(long xRange, long yRange) {
  XRange = std::max(0L, xRange);
  YRange = std::max(0L, yRange);
  SetSBarRange();
  ScrollTo(XPos, YPos);
}

void TScroller::SetPageSize() {
  if (!Window || !Window->GetHandle()) return;
  TRect r = Window->GetClientRect();
  XPage = std::max(1, r.Width() / XUnit);
  YPage = std::max(1, r.Height() / YUnit);
}

void TScroller::SetSBarRange() {
  if (!Window || !Window->GetHandle()) return;
  auto set = [&](int bar, long range, int page, long pos) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The bar spans the range plus one page, so the last position shows the end.
    si.nMax = static_cast<int>(std::min<long>(range + page - 1, 0x7FFFFFFF));
    si.nPage = static_cast<UINT>(range > 0 ? page : 0);
    si.nPos = static_cast<int>(pos);
    Window->SetScrollInfo(bar, si, true);
  };
  if (HasHScrollBar) set(SB_HORZ, XRange, XPage, XPos);
  if (HasVScrollBar) set(SB_VERT, YRange, YPage, YPos);
}

void TScroller::ScrollTo(long x, long y) {
  long nx = Clamp(x, XRange), ny = Clamp(y, YRange);
  if (nx == XPos && ny == YPos) return;
  long dx = (XPos - nx) * XUnit, dy = (YPos - ny) * YUnit;
  XPos = nx;
  YPos = ny;
  if (Window && Window->GetHandle()) {
    if (HasHScrollBar) Window->SetScrollPos(SB_HORZ, static_cast<int>(XPos));
    if (HasVScrollBar) Window->SetScrollPos(SB_VERT, static_cast<int>(YPos));
    if (AutoOrg)
      ::ScrollWindow(Window->GetHandle(), static_cast<int>(dx), static_cast<int>(dy), nullptr,
                     nullptr);
    else
      Window->Invalidate();
  }
}

void TScroller::HScroll(uint code, int thumbPos) {
  switch (code) {
    case kLineUp:
      ScrollBy(-XLine, 0);
      break;
    case kLineDown:
      ScrollBy(XLine, 0);
      break;
    case kPageUp:
      ScrollBy(-XPage, 0);
      break;
    case kPageDown:
      ScrollBy(XPage, 0);
      break;
    case kTop:
      ScrollTo(0, YPos);
      break;
    case kBottom:
      ScrollTo(XRange, YPos);
      break;
    case kThumbPosition:
      ScrollTo(thumbPos, YPos);
      break;
    case kThumbTrack:
      if (TrackMode) ScrollTo(thumbPos, YPos);
      break;
    default:
      break;
  }
}

void TScroller::VScroll(uint code, int thumbPos) {
  switch (code) {
    case kLineUp:
      ScrollBy(0, -YLine);
      break;
    case kLineDown:
      ScrollBy(0, YLine);
      break;
    case kPageUp:
      ScrollBy(0, -YPage);
      break;
    case kPageDown:
      ScrollBy(0, YPage);
      break;
    case kTop:
      ScrollTo(XPos, 0);
      break;
    case kBottom:
      ScrollTo(XPos, YRange);
      break;
    case kThumbPosition:
      ScrollTo(XPos, thumbPos);
      break;
    case kThumbTrack:
      if (TrackMode) ScrollTo(XPos, thumbPos);
      break;
    default:
      break;
  }
}

void TScroller::BeginView(TDC &dc, TRect &rect) {
  if (!AutoOrg) return;
  TPoint org(static_cast<int>(XPos * XUnit), static_cast<int>(YPos * YUnit));
  dc.SetWindowOrg(org);
  rect.Offset(org.x, org.y);
}

void TScroller::EndView() {}

bool TScroller::IsVisibleRect(long x, long y, int xExt, int yExt) const {
  return x + xExt > XPos && y + yExt > YPos && x < XPos + XPage && y < YPos + YPage;
}

}  // namespace owl
