#include "vekexe/topborder.h"

#include <algorithm>

#include "platform/base/wintypes.h"
#include "platform/win/metrics.h"

LRESULT TopBorderHitTest(int x, int y, int width, bool maximised, UINT dpi) {
  if (maximised) return 0;
  int border =
      GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi) + GetSystemMetricsForDpi(SM_CYFRAME, dpi);
  int corner = std::max(border, MulDiv(14, int(dpi), 96));
  if (y < corner && (x < corner || x >= width - corner)) return x < corner ? HTTOPLEFT : HTTOPRIGHT;
  if (y < border) return HTTOP;
  return 0;
}
