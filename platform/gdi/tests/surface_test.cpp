/*
 * Fills a rectangle through a device context laid over a plain pixel vector, then checks every
 * pixel, the context's window and its default brush.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"

namespace {

TEST(SurfaceDC, FillRectHonoursOriginAndVisibleRegion) {
  std::vector<uint32_t> px(8 * 6, 0xFF000000u);
  qv::gdi::SurfaceBits bits{px.data(), 8, 6, 8 * 4};
  // In surface coordinates, unlike the rectangle filled below, so it hides device column 0.
  HRGN vis = CreateRectRgn(2, 1, 8, 6);
  HDC dc = qv::gdi::CreateSurfaceDC(bits, {1, 1}, vis, reinterpret_cast<HWND>(0x1234));
  DeleteObject(vis);  // copied by the call
  EXPECT_EQ(WindowFromDC(dc), reinterpret_cast<HWND>(0x1234));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{0, 0, 3, 2};
  EXPECT_TRUE(FillRect(dc, &r, red));
  // Device (0..3, 0..2) is surface (1..4, 1..3); surface column 1 is not visible.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      bool in = x >= 2 && x < 4 && y >= 1 && y < 3;
      // A COLORREF keeps red in its low byte, while the surface pixel holds it in bits 16 to 23.
      EXPECT_EQ(px[y * 8 + x], in ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
    }
  HGDIOBJ old = SelectObject(dc, GetStockObject(GRAY_BRUSH));
  EXPECT_EQ(old, GetStockObject(WHITE_BRUSH));
  SelectObject(dc, old);
  DeleteObject(red);
  DeleteDC(dc);
}

}  // namespace
