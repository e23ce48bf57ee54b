// One 1000 x 800 monitor (work area 1000 x 760) at a DPI, with the controls' DPI cache set to
// it, as a window on that monitor would leave it; restored on destruction.
#pragma once

#include "controls/ui/monitordpi.h"
#include "platform/win/geometry.h"
#include "platform/win/window.h"

namespace editstest {

class DpiGuard {
 public:
  explicit DpiGuard(UINT dpi) { Use(dpi); }
  ~DpiGuard() {
    qv::win::ResetMonitors();
    Prime();
  }
  DpiGuard(const DpiGuard &) = delete;
  DpiGuard &operator=(const DpiGuard &) = delete;

  void Use(UINT dpi) {
    EnablePerMonitorDpiAwareness();
    const qv::win::MonitorConfig monitor{RECT{0, 0, 1000, 800}, RECT{0, 0, 1000, 760}, dpi};
    qv::win::SetMonitors(&monitor, 1);
    Prime();
  }

 private:
  static void Prime() {
    HWND probe = CreateWindowExW(0, u"Static", u"", WS_POPUP, 10, 10, 5, 5, nullptr, nullptr,
                                 nullptr, nullptr);
    GetMonitorDpi(probe);
    DestroyWindow(probe);
  }
};

}  // namespace editstest
