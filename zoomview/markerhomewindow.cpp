/*
 * Draws the marker in its resting place and runs the mouse side of a marker drag, while MarkerDrag
 * decides which messages go out. A button press, or BeginDrag from outside, starts the drag, takes
 * the drawn marker off the window and captures the mouse, so that the moves and the release come
 * here even over other windows. The release looks up the window under the mouse, hands it to the
 * drag as the target and then ends the capture.
 */
#include "zoomview/markerhomewindow.h"

#include <map>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/owl/gdi/dc.h"
#include "platform/win/paint.h"

namespace ZoomView {

namespace {

// A pin: a square head over a point, dark outline, red fill; white outside (the image) and
// white inside the shape, black outside (the mask).
MarkerBitmapPair MakeBitmaps(double scale) {
  // k is a multiplier except for 3, which marks the 1.5 times size with numbers of its own: 11x14,
  // 17x21 or 22x28 pixels. The limits 1.0 and 1.5 must match those in MarkerBitmapsFor, whose
  // image id is the key under which a pair is kept.
  const int k = scale > 1.5 ? 2 : scale > 1.0 ? 3 : 1;  // 1, 1.5 (3/2) or 2 times
  const int w = k == 3 ? 17 : 11 * k, h = k == 3 ? 21 : 14 * k;
  std::vector<DWORD> image(size_t(w * h), 0x00FFFFFF), mask(size_t(w * h), 0);
  // For 11x14 the head is 7 rows high with a half-width of 5; below it row 7 has 5 * 6 / 7 = 4 and
  // row 13 has 0, the tip.
  const int head = h / 2;
  for (int y = 0; y < h; ++y) {
    // The head is the full width; below it the sides close in on the tip.
    const int half = y < head ? w / 2 : (w / 2) * (h - 1 - y) / (h - head);
    for (int x = w / 2 - half; x <= w / 2 + half; ++x) {
      const bool edge = y == 0 || x == w / 2 - half || x == w / 2 + half || y == h - 1;
      image[size_t(y * w + x)] = edge ? 0x00000000 : 0x00C81E1E;
      mask[size_t(y * w + x)] = 0x00FFFFFF;
    }
  }
  return {CreateBitmap(w, h, 1, 32, image.data()), CreateBitmap(w, h, 1, 32, mask.data())};
}

bool Contains(const RECT &r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

const MarkerBitmapPair &MarkerBitmaps(double scale) {
  static std::map<UINT, MarkerBitmapPair> made;
  // Keyed by the image id and not by the scale, so that 1.1 and 1.5 share one pair.
  const UINT id = MarkerBitmapsFor(scale).image;
  auto it = made.find(id);
  if (it == made.end()) it = made.emplace(id, MakeBitmaps(scale)).first;
  // A map keeps its elements in place, so this reference stays good when another size is added
  // later.
  return it->second;
}

double MarkerScale() {
  static const double scale = [] {
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi / 96.0 : 1.0;
  }();
  return scale;
}

SIZE MarkerSize(double scale) {
  BITMAP info{};
  if (!GetObject(MarkerBitmaps(scale).image, sizeof info, &info)) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

MarkerHomeWindow::MarkerHomeWindow(owl::TWindow *parent, Links links)
    : owl::TWindow(parent, u""), m_links(std::move(links)), m_drag(*this) {
  Attr.Style = WS_CHILD | WS_VISIBLE;
  Attr.W = 20;
  Attr.H = 24;
}

void MarkerHomeWindow::SendMarkerMessage(IMessage *message) {
  if (m_links.send) m_links.send(message);
}

void MarkerHomeWindow::Paint(owl::TDC &tdc, bool erase, owl::TRect &rect) {
  owl::TWindow::Paint(tdc, erase, rect);
  HDC dc = tdc.GetHDC();
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  auto line = [&](COLORREF c, POINT a, POINT b, POINT d) {
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
    LineTo(dc, d.x, d.y);
    SelectObject(dc, old);
    DeleteObject(pen);
  };
  const LONG r = client.right - 1, b = client.bottom - 1;
  line(GetSysColor(COLOR_BTNSHADOW), {0, b}, {0, 0}, {r, 0});
  // LineTo leaves out its end point, so the line runs on to -1 to colour the bottom-left pixel
  // too.
  line(GetSysColor(COLOR_BTNHIGHLIGHT), {r, 0}, {r, b}, {-1, b});
  m_state.Forget();
  const TMarkerInfo marker = m_links.marker ? m_links.marker() : TMarkerInfo{};
  if (!marker.valid && !m_drag.Dragging()) {
    const MarkerBitmapPair &bitmaps = MarkerBitmaps(MarkerScale());
    m_state.Draw(dc, bitmaps.image, bitmaps.mask, {client.right / 2, client.bottom / 2});
  }
}

void MarkerHomeWindow::BeginDrag() {
  // Starting again during a drag would send a second home message.
  if (m_drag.Dragging()) return;
  m_drag.Start();
  if (m_state.Drawn()) {
    HDC dc = ::GetDC(GetHandle());
    m_state.Restore(dc);
    ::ReleaseDC(GetHandle(), dc);
  }
  ::SetCapture(GetHandle());
}

void MarkerHomeWindow::EndDrag() {
  // The capture may have passed to another window meanwhile, which must keep it.
  if (::GetCapture() == GetHandle()) ::ReleaseCapture();
  ::InvalidateRect(GetHandle(), nullptr, FALSE);
}

void MarkerHomeWindow::EvLButtonDown(owl::uint modKeys, const owl::TPoint &p) {
  owl::TWindow::EvLButtonDown(modKeys, p);
  BeginDrag();
}

void MarkerHomeWindow::EvLButtonDblClk(owl::uint modKeys, const owl::TPoint &p) {
  owl::TWindow::EvLButtonDblClk(modKeys, p);
  m_drag.SendHome();
}

MarkerTargetWnd *MarkerHomeWindow::TargetAt(const owl::TPoint &p, POINT &client,
                                            HWND &window) const {
  POINT screen = p;
  ::ClientToScreen(GetHandle(), &screen);
  window = ::WindowFromPoint(screen);
  client = screen;
  if (!window) return nullptr;
  ::ScreenToClient(window, &client);
  // A window whose object lacks the target interface gives null here and so is no target.
  return dynamic_cast<MarkerTargetWnd *>(owl::TWindow::GetWindowPtr(window));
}

void MarkerHomeWindow::EvMouseMove(owl::uint modKeys, const owl::TPoint &p) {
  owl::TWindow::EvMouseMove(modKeys, p);
  if (!m_drag.Dragging()) return;
  POINT client{};
  HWND window = nullptr;
  m_drag.Track(TargetAt(p, client, window), client);
}

void MarkerHomeWindow::EvLButtonUp(owl::uint modKeys, const owl::TPoint &p) {
  owl::TWindow::EvLButtonUp(modKeys, p);
  if (!m_drag.Dragging()) return;
  POINT client{};
  HWND window = nullptr;
  MarkerTargetWnd *target = TargetAt(p, client, window);
  RECT own{};
  ::GetClientRect(GetHandle(), &own);
  // The capture also brings releases from outside, so p is tested against this window's own client
  // area; client is in the coordinates of the window found.
  const bool onHome = window == GetHandle() || Contains(own, p);
  m_drag.Drop(target, onHome, client, m_links.data ? m_links.data() : nullptr);
  EndDrag();
}

void MarkerHomeWindow::EvRButtonDown(owl::uint modKeys, const owl::TPoint &p) {
  owl::TWindow::EvRButtonDown(modKeys, p);
  if (!m_drag.Dragging()) return;
  m_drag.Cancel();
  EndDrag();
}

DEFINE_RESPONSE_TABLE1(MarkerHomeWindow, owl::TWindow)
EV_WM_LBUTTONDOWN, EV_WM_LBUTTONDBLCLK, EV_WM_MOUSEMOVE, EV_WM_LBUTTONUP, EV_WM_RBUTTONDOWN,
    END_RESPONSE_TABLE;

}  // namespace ZoomView
