#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image.h"
#include "platform/testing/gdi_canvas.h"

namespace {

struct Dib {
  BITMAPINFOHEADER h;
  RGBQUAD colors[256];
};

Dib MakeInfo(int bpp, int w, int h) {
  Dib d{};
  d.h.biSize = sizeof(BITMAPINFOHEADER);
  d.h.biWidth = w;
  d.h.biHeight = h;
  d.h.biPlanes = 1;
  d.h.biBitCount = static_cast<WORD>(bpp);
  if (bpp <= 8)
    for (int i = 0; i < (1 << bpp); ++i) {
      BYTE v = static_cast<BYTE>(i * 255 / ((1 << bpp) - 1));
      d.colors[i] = {v, static_cast<BYTE>(255 - v), v, 0};
    }
  return d;
}

// DIB sections at every depth: bits written by the caller read back through a DC, drawing
// writes the bits, and GetDIBits in the same format returns the same bytes.
TEST(DibSection, RoundTripsAtEveryDepth) {
  for (int bpp : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(bpp);
    const int w = 9, h = 3;  // odd width: padded rows
    Dib info = MakeInfo(bpp, w, h);
    void *bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    ASSERT_NE(bits, nullptr);
    int stride = ((w * bpp + 31) / 32) * 4;
    auto *b = static_cast<uint8_t *>(bits);
    // Bottom row (stored first) pixel 0 gets the last palette entry / a colour.
    COLORREF expect;
    if (bpp == 1) { b[0] = 0x80; expect = RGB(255, 0, 255); }
    else if (bpp == 4) { b[0] = 0xF0; expect = RGB(255, 0, 255); }
    else if (bpp == 8) { b[0] = 0xFF; expect = RGB(255, 0, 255); }
    else if (bpp == 24) { b[0] = 0x30; b[1] = 0x20; b[2] = 0x10; expect = RGB(0x10, 0x20, 0x30); }
    else { b[0] = 0x30; b[1] = 0x20; b[2] = 0x10; b[3] = 0xFF; expect = RGB(0x10, 0x20, 0x30); }
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    EXPECT_EQ(GetPixel(dc, 0, h - 1), expect);
    // Drawing through the DC lands in the caller's bits (top row is stored last).
    SetPixel(dc, 1, 0, bpp <= 8 ? RGB(255, 0, 255) : RGB(1, 2, 3));
    const uint8_t *top = b + (h - 1) * stride;
    if (bpp == 1) EXPECT_EQ(top[0] & 0x40, 0x40);
    else if (bpp == 4) EXPECT_EQ(top[0] & 0x0F, 0x0F);
    else if (bpp == 8) EXPECT_EQ(top[1], 0xFF);
    else if (bpp == 24) { EXPECT_EQ(top[3], 3); EXPECT_EQ(top[5], 1); }
    else { EXPECT_EQ(top[4], 3); EXPECT_EQ(top[6], 1); }
    BITMAP bmInfo;
    GetObjectW(bm, sizeof bmInfo, &bmInfo);
    EXPECT_EQ(bmInfo.bmBitsPixel, bpp);
    EXPECT_EQ(bmInfo.bmWidthBytes, stride);
    SelectObject(dc, old);
    Dib out = MakeInfo(bpp, w, h);
    std::vector<uint8_t> copy(stride * h);
    EXPECT_EQ(GetDIBits(dc, bm, 0, h, copy.data(), reinterpret_cast<BITMAPINFO *>(&out), DIB_RGB_COLORS), h);
    for (int y = 0; y < h; ++y)
      EXPECT_EQ(std::memcmp(copy.data() + y * stride, b + y * stride, (w * bpp + 7) / 8), 0) << y;
    // SetDIBits into a compatible bitmap reproduces the colours.
    HBITMAP ddb = CreateBitmap(w, h, 1, 32, nullptr);
    EXPECT_EQ(SetDIBits(dc, ddb, 0, h, bits, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS), h);
    old = SelectObject(dc, ddb);
    EXPECT_EQ(GetPixel(dc, 0, h - 1), expect);
    SelectObject(dc, old);
    DeleteObject(ddb);
    DeleteDC(dc);
    DeleteObject(bm);
  }
}

TEST(DibSection, RejectsBadHeaders) {
  Dib info = MakeInfo(7, 4, 4);
  void *bits = reinterpret_cast<void *>(1);
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  info = MakeInfo(32, 0, 4);
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  info = MakeInfo(32, 4, 4);
  info.h.biCompression = BI_RLE8;
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST(Bitmap, MonochromeBitsAndCompatibleBitmaps) {
  const uint8_t rows[4] = {0xA0, 0x00, 0x50, 0x00};  // word-aligned rows, 1 = white
  HBITMAP mono = CreateBitmap(4, 2, 1, 1, rows);
  BITMAP b;
  GetObjectW(mono, sizeof b, &b);
  EXPECT_EQ(b.bmBitsPixel, 1);
  EXPECT_EQ(b.bmWidthBytes, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mono);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
  // Colours drawn into a monochrome bitmap become black or white.
  SetPixel(dc, 0, 1, RGB(200, 200, 200));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 255, 255));
  uint8_t back[4] = {};
  EXPECT_EQ(GetBitmapBits(mono, 4, back), 4);
  EXPECT_EQ(back[0], 0xA0);
  EXPECT_EQ(back[2], 0xD0);
  // A memory DC still holding its default bitmap makes monochrome compatible bitmaps.
  SelectObject(dc, old);
  HBITMAP cb = CreateCompatibleBitmap(dc, 3, 3);
  GetObjectW(cb, sizeof b, &b);
  EXPECT_EQ(b.bmBitsPixel, 1);
  DeleteObject(cb);
  qv::testing::GdiCanvas canvas(2, 2);
  cb = CreateCompatibleBitmap(canvas.dc(), 3, 3);
  GetObjectW(cb, sizeof b, &b);
  EXPECT_EQ(b.bmBitsPixel, 32);
  DeleteObject(cb);
  DeleteObject(mono);
  DeleteDC(dc);
}

TEST(Bitmap, BmpAndIcoParsing) {
  // A 2x1 24-bit BMP.
  std::vector<uint8_t> bmp(14 + 40 + 8, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  uint32_t size = static_cast<uint32_t>(bmp.size()), off = 54;
  std::memcpy(&bmp[2], &size, 4);
  std::memcpy(&bmp[10], &off, 4);
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 2, 1, 1, 24, BI_RGB, 8, 0, 0, 0, 0};
  std::memcpy(&bmp[14], &h, 40);
  bmp[54] = 0xFF;  // blue, then green
  bmp[58] = 0xFF;
  HBITMAP bm = qv::gdi::LoadBmpBytes(bmp.data(), bmp.size());
  ASSERT_NE(bm, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
  SelectObject(dc, old);
  DeleteObject(bm);
  // Truncated or foreign bytes are refused.
  EXPECT_EQ(qv::gdi::LoadBmpBytes(bmp.data(), bmp.size() - 3), nullptr);
  bmp[0] = 'X';
  EXPECT_EQ(qv::gdi::LoadBmpBytes(bmp.data(), bmp.size()), nullptr);

  // A 2x2 32-bit icon with an AND mask; one pixel transparent.
  std::vector<uint8_t> img(40 + 16 + 8, 0);
  BITMAPINFOHEADER ih{sizeof(BITMAPINFOHEADER), 2, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(img.data(), &ih, 40);
  uint32_t px[4] = {0xFFFF0000u, 0x00000000u, 0xFF00FF00u, 0xFF0000FFu};  // bottom row first
  std::memcpy(&img[40], px, 16);
  img[56] = 0x40;  // bottom row: second pixel masked
  std::vector<uint8_t> ico(6 + 16);
  ico[2] = 1;
  ico[4] = 1;
  ico[6] = 2;
  ico[7] = 2;
  ico[12] = 32;
  uint32_t isz = static_cast<uint32_t>(img.size()), ioff = 22;
  std::memcpy(&ico[14], &isz, 4);
  std::memcpy(&ico[18], &ioff, 4);
  ico.insert(ico.end(), img.begin(), img.end());
  HICON icon = qv::gdi::LoadIcoBytes(ico.data(), ico.size(), 0, 0);
  ASSERT_NE(icon, nullptr);
  qv::testing::GdiCanvas c(2, 2, RGB(9, 9, 9));
  EXPECT_TRUE(DrawIconEx(c.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(c.At(0, 1), RGB(255, 0, 0));
  EXPECT_EQ(c.At(1, 1), RGB(9, 9, 9));  // alpha 0 shows the background
  EXPECT_EQ(c.At(1, 0), RGB(0, 0, 255));
  ICONINFO ii;
  EXPECT_TRUE(GetIconInfo(icon, &ii));
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  DestroyIcon(icon);
  ico[4] = 5;  // more entries than the bytes hold
  EXPECT_EQ(qv::gdi::LoadIcoBytes(ico.data(), 40, 0, 0), nullptr);
  DeleteDC(dc);
}

}  // namespace
