#include "controls/ui/dialoggeometry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/draw.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/region.h"
#include "platform/win/geometry.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace ZELControls {

DialogControlRect::DialogControlRect(owl::TWindow *dialog, int id) : window(dialog), id(id) {
  HWND parent = dialog ? dialog->GetHandle() : nullptr;
  HWND item = parent ? ::GetDlgItem(parent, id) : nullptr;
  if (!item) return;
  RECT screen{};
  ::GetWindowRect(item, &screen);
  POINT topLeft{screen.left, screen.top}, bottomRight{screen.right, screen.bottom};
  ::ScreenToClient(parent, &topLeft);
  ::ScreenToClient(parent, &bottomRight);
  rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void InvertedBandRect::MoveTo(const owl::TRect &r) {
  HWND hwnd = window ? window->GetHandle() : nullptr;
  if (!hwnd) return;
  HDC dc = ::GetWindowDC(hwnd);
  if (!dc) return;
  HRGN previous = ::CreateRectRgnIndirect(&rect);
  rect = r.Normalized();
  HRGN next = ::CreateRectRgnIndirect(&rect);
  if (shown) ::CombineRgn(next, previous, next, RGN_XOR);
  // The region's data at the size the region needs, however many rectangles it holds.
  const DWORD size = ::GetRegionData(next, 0, nullptr);
  if (size >= sizeof(RGNDATAHEADER)) {
    std::vector<unsigned char> buffer(size);
    auto *data = reinterpret_cast<RGNDATA *>(buffer.data());
    if (::GetRegionData(next, size, data) == size) {
      const auto *rects = reinterpret_cast<const RECT *>(data->Buffer);
      const DWORD room = DWORD((size - sizeof(RGNDATAHEADER)) / sizeof(RECT));
      for (DWORD i = 0; i < data->rdh.nCount && i < room; ++i) ::InvertRect(dc, &rects[i]);
    }
  }
  ::DeleteObject(previous);
  ::DeleteObject(next);
  ::ReleaseDC(hwnd, dc);
  shown = true;
}

void KeepRectOnWorkArea(RECT &r) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!::GetMonitorInfoW(::MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info)) return;
  const RECT &work = info.rcWork;
  auto shift = [&](int dx, int dy) { ::OffsetRect(&r, dx, dy); };
  if (r.bottom > work.bottom) shift(0, work.bottom - r.bottom);
  if (r.right > work.right) shift(work.right - r.right, 0);
  if (r.top < work.top) shift(0, work.top - r.top);
  if (r.left < work.left) shift(work.left - r.left, 0);
}

int LastSignificantDigitPower(double v) {
  if (!std::isfinite(v) || v == 0) return 0;
  // d.ddde±x: the four digits and the decimal point's position x + 1.
  char text[32];
  std::snprintf(text, sizeof text, "%.3e", std::fabs(v));
  char digits[4] = {text[0], text[2], text[3], text[4]};
  const int point = std::atoi(text + 6) + 1;
  int kept = 4;
  while (kept > 1 && digits[kept - 1] == '0') --kept;
  return point - kept;
}

}  // namespace ZELControls
