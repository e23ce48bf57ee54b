#include "trevo/mdiclient.h"

#include <algorithm>

#include "platform/gdi/draw.h"
#include "platform/owl/applicat.h"
#include "platform/win/metrics.h"
#include "platform/win/window.h"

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
  if (!manager->EvCanClose()) return false;
  while (!manager->GetDocList().empty()) {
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
  return {x < 1 ? 0 : x, y < 1 ? 0 : y};
}

void TrevoMDIClient::PaintBackground(HDC dc) {
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  const SIZE size{client.right - client.left, client.bottom - client.top};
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
