// A popup-menu button for tests that drive the real menu loop: it runs one step each time
// the loop goes idle and ends the menu when no step is left.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/owl/windows/window.h"
#include "platform/win/menu.h"

namespace controlstest {

template <class Button>
class MenuLoopButton : public Button {
 public:
  using Button::Button;
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override {
    if (msg == WM_ENTERIDLE && p1 == MSGF_MENU) {
      ++idles;
      if (next < steps.size())
        steps[next++]();
      else
        ::EndMenu();
      return 0;
    }
    return Button::WindowProc(msg, p1, p2);
  }
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  int idles = 0;  // idle turns of the menu loop seen
};

}  // namespace controlstest
