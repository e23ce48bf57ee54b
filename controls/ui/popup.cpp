#include "controls/ui/popup.h"

#include "framework/application.h"
#include "platform/owl/gdi/dc.h"
#include "platform/win/geometry.h"

namespace ZEL {

namespace {

owl::TColor Background() { return owl::TColor(255, 255, 225); }

}  // namespace

Popup::Popup(owl::TWindow *parent, const owl::TPoint &point, const String &text)
    : owl::TWindow(parent, nullptr, nullptr),
      text(text),
      font(std::make_unique<owl::TGadgetWindowFont2>()),
      position(point.x + 2, point.y + 2) {
  Attr.Style = WS_POPUP | WS_DISABLED | WS_BORDER;
  owl::TScreenDC dc;
  dc.SelectObject(*font);
  owl::TRect r(0, 0, kWrapWidth, 0);
  dc.DrawText(this->text.c_str(), -1, r, DT_CALCRECT | DT_WORDBREAK);
  dc.RestoreFont();
  Attr.X = position.x;
  Attr.Y = position.y;
  Attr.W = r.Width() + 5;
  Attr.H = r.Height() + 2;
  // The popup is made here; its own Create is not reached from the base constructor.
  if (owl::TWindow::Create()) ShowIfVisible();
}

Popup::~Popup() { Destroy(); }

bool Popup::Create() {
  const bool made = owl::TWindow::Create();
  ShowIfVisible();
  return made;
}

void Popup::ShowIfVisible() {
  if (GetHandle() && VEK::IsApplicationVisible()) ShowWindow(SW_SHOWNOACTIVATE);
}

void Popup::SetupWindow() {
  owl::TWindow::SetupWindow();
  const owl::TRect w = GetWindowRect();
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfo(MonitorFromPoint(POINT{position.x, position.y}, MONITOR_DEFAULTTONEAREST),
                      &info))
    return;
  const int x = std::min<int>(position.x, info.rcWork.right - w.Width() - kRightMargin);
  int y = position.y;
  if (y + w.Height() > info.rcWork.bottom) y = position.y - w.Height() - 3;
  SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void Popup::Paint(owl::TDC &dc, bool, owl::TRect &) {
  owl::TRect client = GetClientRect();
  dc.FillRect(client, owl::TBrush(Background()));
  dc.SelectObject(*font);
  dc.SetBkColor(Background());
  dc.SetTextColor(owl::TColor(0, 0, 0));
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  client.left += 1;
  client.right += 1;
  dc.DrawText(text.c_str(), -1, client, DT_WORDBREAK);
  dc.RestoreFont();
}

}  // namespace ZEL
