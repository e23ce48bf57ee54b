/*
 * Works purely from the frame metrics at the given DPI, keeping no state between calls.
 */
#include "vekexe/topborder.h"

#include <algorithm>

#include "platform/base/wintypes.h"
#include "platform/win/geometry.h"
#include "platform/win/metrics.h"
#include "platform/win/window.h"

LRESULT TopBorderHitTest(int x, int y, int width, bool maximised, UINT dpi) {
  if (maximised) return 0;
  int border =
      GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi) + GetSystemMetricsForDpi(SM_CYFRAME, dpi);
  // Corners are wider than the border to be easier to grab: at least 14 pixels at 96 dpi, 21 at
  // 144.
  int corner = std::max(border, MulDiv(14, int(dpi), 96));
  if (y < corner && (x < corner || x >= width - corner)) return x < corner ? HTTOPLEFT : HTTOPRIGHT;
  if (y < border) return HTTOP;
  return 0;
}

void ExtendClientOverCaption(HWND hwnd, const RECT &proposed, RECT &client) {
  if (::IsZoomed(hwnd)) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromRect(&proposed, MONITOR_DEFAULTTONEAREST), &info))
      client.top = info.rcWork.top;
    return;
  }
  const UINT dpi = GetDpiForWindow(hwnd);
  // With metrics 4, 4 and 23 the top rises by 30, from 31 pixels below the window's edge to 1.
  client.top += 1 - GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi) -
                GetSystemMetricsForDpi(SM_CYFRAME, dpi) - GetSystemMetricsForDpi(SM_CYCAPTION, dpi);
}
