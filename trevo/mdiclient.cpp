/*
 * Closes the documents behind the MDI children, puts hosted views into new child windows and
 * paints the client area. DockView has MakeDockedChild build the child, sets its place and then
 * creates its window. WindowProc drives the painting from WM_ERASEBKGND and sends dropped files to
 * the parent window.
 */
#include "trevo/mdiclient.h"

#include <algorithm>

#include "platform/gdi/draw.h"
#include "platform/owl/applicat.h"
#include "platform/win/metrics.h"
#include "platform/win/window.h"
#include "trevo/frametrace.h"
#include "trevo/hostedview.h"
#include "trevo/mdichild.h"

TrevoMDIClient::TrevoMDIClient(owl::TModule *module, owl::TDocManager *manager)
    : owl::TMDIClient(module), m_manager(manager) {}

owl::TDocManager *TrevoMDIClient::Manager() const {
  if (m_manager) return m_manager;
  owl::TApplication *app = GetApplication();
  return app ? app->GetDocManager() : nullptr;
}

bool TrevoMDIClient::CloseChildren() {
  owl::TDocManager *manager = Manager();
  if (!manager) return true;
  // Asked before the first document is closed, so a refusal here leaves them all open. A refusal
  // from Close further down comes too late for the documents already deleted.
  if (!manager->EvCanClose()) return false;
  while (!manager->GetDocList().empty()) {
    // The front is read afresh in each turn, because the message pump below can run other code in
    // between. The loop ends when the list is empty, so it counts on deleted documents leaving it.
    owl::TDocument *doc = manager->GetDocList().front();
    if (!doc->Close()) return false;
    delete doc;
    if (owl::TApplication *app = GetApplication()) app->PumpWaitingMessages();
  }
  return true;
}

std::optional<SIZE> TrevoMDIClient::PictureSize(bool) {
  // The program has no background pictures yet.
  return std::nullopt;
}

POINT TrevoMDIClient::PicturePlace(SIZE client, SIZE picture) {
  const int x = (client.cx - picture.cx) / 2, y = (client.cy - picture.cy) / 2;
  // A 794 x 562 picture in a 1000 x 700 client lands at (103, 69). In a client 600 wide, x would
  // be -97 and becomes 0, so the picture's left edge stays in view.
  return {x < 1 ? 0 : x, y < 1 ? 0 : y};
}

void TrevoMDIClient::PaintBackground(HDC dc) {
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  const SIZE size{client.right - client.left, client.bottom - client.top};
  // The choice is made once and kept, so it waits for a visible client with a real size. The large
  // picture must fit both ways: 1595 x 1129 does not fit 1920 x 1080.
  if (!m_pictureChosen && ::IsWindowVisible(GetHandle()) && size.cx > 0 && size.cy > 0) {
    const std::optional<SIZE> large = PictureSize(true);
    m_useLarge = large && large->cx <= size.cx && large->cy <= size.cy;
    m_pictureChosen = true;
  }
  ::FillRect(dc, &client, GetSysColorBrush(COLOR_APPWORKSPACE));
}

owl::TResult TrevoMDIClient::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  switch (msg) {
    case WM_DROPFILES:
      if (HWND parent = ::GetParent(GetHandle())) return ::SendMessageW(parent, msg, p1, p2);
      return 0;
    case WM_ERASEBKGND:
      PaintBackground(reinterpret_cast<HDC>(p1));
      return TRUE;
    case WM_SIZE:
      ::InvalidateRect(GetHandle(), nullptr, TRUE);
      break;
    default:
      break;
  }
  return owl::TMDIClient::WindowProc(msg, p1, p2);
}

TrevoMDIChild *TrevoMDIClient::MakeDockedChild(HostedView *view, bool hideOnClose) {
  return new TrevoMDIChild(*this, nullptr, view, hideOnClose, false);
}

bool TrevoMDIClient::DockView(Trevo::docking::AbstractDockSource &source, const RECT *rect,
                              bool rectIsClient) {
  HostedView *view = source.GetHostedView();
  // Tested before the child is made, so a refusal here leaves the view as it was.
  if (!view || !view->Window() || !GetHandle()) return false;
  const bool hideOnClose = (view->ViewClassFlags() & 0x08) != 0;
  TrevoMDIChild *child = MakeDockedChild(view, hideOnClose);
  if (rect) {
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    // A screen rectangle is moved into client coordinates. With the client's origin at (100, 50),
    // a left top corner of (300, 250) becomes (200, 200); width and height stay the same.
    if (!rectIsClient) ::MapWindowPoints(nullptr, GetHandle(), corners, 2);
    child->Attr.X = corners[0].x;
    child->Attr.Y = corners[0].y;
    child->Attr.W = corners[1].x - corners[0].x;
    child->Attr.H = corners[1].y - corners[0].y;
    child->SetExplicitPosition(true);
  }
  if (!child->Create()) {
    // The child holds the view now: it stays, without a window.
    Trevo::frames::Trace(u"TrevoApp", "TrevoMDIClient::DockView - the child was not created");
    return false;
  }
  child->AnnouncePosition(false);
  return true;
}
