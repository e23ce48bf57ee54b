#include "controls/ui/contextualwindow.h"

UINT VEKGetWindowContextMessage() {
  static const UINT message = ::RegisterWindowMessageW(u"VEKGetWindowContext");
  return message;
}

owl::TResult ContextualWindow::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (msg == VEKGetWindowContextMessage()) return reinterpret_cast<owl::TResult>(GetContext());
  return owl::TWindow::WindowProc(msg, p1, p2);
}
