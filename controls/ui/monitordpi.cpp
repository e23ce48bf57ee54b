/*
 * Keeps one process-wide DPI pair, refreshed when a window on a monitor is asked for, and hands it
 * out packed in 64 bits. ScaleSizeForDpi asks without a window, so its result follows whichever
 * window was asked for last.
 */
#include "controls/ui/monitordpi.h"

#include "platform/gdi/dc.h"
#include "utility/system/systeminfo.h"

namespace {

int g_dpiX = 0;
int g_dpiY = 0;

bool Windows81OrLater() {
  const OSVERSIONINFOW &v = ZEL::GetSystemInfoCached().version;
  // Version 6.3 is Windows 8.1, the first with per-monitor DPI.
  return v.dwMajorVersion > 6 || (v.dwMajorVersion == 6 && v.dwMinorVersion >= 3);
}

void FillFromScreen() {
  HDC screen = ::GetDC(nullptr);
  g_dpiX = ::GetDeviceCaps(screen, LOGPIXELSX);
  g_dpiY = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
}

}  // namespace

void EnablePerMonitorDpiAwareness() {
  if (Windows81OrLater()) ::SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE);
}

ULONGLONG GetMonitorDpi(HWND window) {
  // DEFAULTTONULL gives null for a window off every monitor, which leaves the cached pair as it
  // was.
  HMONITOR monitor = window ? ::MonitorFromWindow(window, MONITOR_DEFAULTTONULL) : nullptr;
  if (window && Windows81OrLater()) {
    UINT x = 0, y = 0;
    if (monitor && SUCCEEDED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y))) {
      g_dpiX = static_cast<int>(x);
      g_dpiY = static_cast<int>(y);
    }
  }
  // A first call for a window on no monitor takes the screen's DPI too, never 0.
  if (g_dpiX == 0) FillFromScreen();
  // 144 by 144 DPI packs to 0x0000009000000090.
  return static_cast<ULONGLONG>(static_cast<uint32_t>(g_dpiX)) |
         (static_cast<ULONGLONG>(static_cast<uint32_t>(g_dpiY)) << 32);
}

owl::TSize ScaleSizeForDpi(const owl::TSize &size) {
  ULONGLONG dpi = GetMonitorDpi(nullptr);
  return owl::TSize(static_cast<int>(size.cx * (DpiX(dpi) / 96.0)),
                    static_cast<int>(size.cy * (DpiY(dpi) / 96.0)));
}
