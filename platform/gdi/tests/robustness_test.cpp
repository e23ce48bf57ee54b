#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image.h"
#include "platform/testing/gdi_canvas.h"

namespace {

// A metafile with most record kinds the writer makes: figures, paths of points, mapping,
// clipping, transforms, fonts, pens, brushes, text with widths and images.
std::vector<BYTE> SampleMetafile() {
  HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  Rectangle(mdc, 1, 1, 20, 20);
  POINT pts[] = {{0, 0}, {5, 9}, {12, 3}, {1, 1}, {5, 5}, {9, 1}};
  Polygon(mdc, pts, 3);
  TextOutW(mdc, 2, 2, u"abc", 3);
  RECT r{0, 0, 4, 4};
  FillRect(mdc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  qv::testing::GdiCanvas src(3, 3);
  BitBlt(mdc, 5, 5, 3, 3, src.dc(), 0, 0, SRCCOPY);
  SetMapMode(mdc, MM_ANISOTROPIC);
  SetWindowExtEx(mdc, 10, 10, nullptr);
  SetViewportExtEx(mdc, 20, 20, nullptr);
  SetViewportOrgEx(mdc, 3, 3, nullptr);
  Arc(mdc, 0, 0, 10, 10, 0, 5, 10, 5);
  Pie(mdc, 0, 0, 10, 10, 0, 5, 10, 5);
  RoundRect(mdc, 0, 0, 10, 10, 3, 3);
  INT counts[] = {3, 3};
  DWORD lineCounts[] = {3, 3};
  PolyPolygon(mdc, pts, counts, 2);
  PolyPolyline(mdc, pts, lineCounts, 2);
  PolyBezier(mdc, pts, 4);
  HRGN rgn = CreateRectRgn(0, 0, 5, 5);
  SelectClipRgn(mdc, rgn);
  DeleteObject(rgn);
  SaveDC(mdc);
  SetGraphicsMode(mdc, GM_ADVANCED);
  XFORM xf{1, 0.5f, 0, 1, 2, 2};
  SetWorldTransform(mdc, &xf);
  HFONT font = CreateFontW(-12, 0, 450, 450, FW_BOLD, 1, 1, 0, 0, 0, 0, 0, 0, u"Arial");
  HGDIOBJ oldFont = SelectObject(mdc, font);
  INT dx[3] = {4, 5, 6};
  ExtTextOutW(mdc, 3, 3, ETO_OPAQUE, &r, u"xyz", 3, dx);
  SelectObject(mdc, oldFont);
  DeleteObject(font);
  RestoreDC(mdc, -1);
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(1, 2, 3));
  HGDIOBJ oldBrush = SelectObject(mdc, hatch);
  PatBlt(mdc, 0, 0, 5, 5, PATINVERT);
  SelectObject(mdc, oldBrush);
  DeleteObject(hatch);
  LOGBRUSH lb{BS_SOLID, RGB(5, 5, 5), 0};
  DWORD dashes[] = {4, 2};
  HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_SQUARE, 3, &lb, 2, dashes);
  HGDIOBJ oldPen = SelectObject(mdc, wide);
  LineTo(mdc, 20, 20);
  SelectObject(mdc, oldPen);
  DeleteObject(wide);
  SetPixel(mdc, 3, 3, RGB(1, 1, 1));
  StretchBlt(mdc, 0, 0, 9, 9, src.dc(), 0, 0, 3, 3, SRCCOPY);
  HENHMETAFILE emf = CloseEnhMetaFile(mdc);
  std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data());
  DeleteEnhMetaFile(emf);
  return bits;
}

// Damaged metafiles, DIBs and icons: refused or played without harm (bounded, seeded).
TEST(Robustness, MutatedMetafilesAreRefusedOrPlayedSafely) {
  std::vector<BYTE> bits = SampleMetafile();
  std::mt19937 rng(1234);
  qv::testing::GdiCanvas canvas(32, 32);
  RECT into{0, 0, 32, 32};
  for (int i = 0; i < 400; ++i) {
    std::vector<BYTE> m = bits;
    int flips = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < flips; ++k) {
      size_t at = 108 + rng() % (m.size() - 108);  // keep the header readable half the time
      if (i % 2) at = rng() % m.size();
      m[at] = static_cast<BYTE>(rng());
    }
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(m.size()), m.data());
    if (h) {
      PlayEnhMetaFile(canvas.dc(), h, &into);
      qv::gdi::EnhMetaFileToSvg(h, 32, 32);
      DeleteEnhMetaFile(h);
    }
  }
  EXPECT_EQ(SetEnhMetaFileBits(0, nullptr), nullptr);
}

// Values a damaged file can hold: brush records naming a pattern (whose field would be a
// pointer or a handle) and coordinates at the ends of the integer range.
TEST(Robustness, HostileRecordValuesArePlayedSafely) {
  HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(mdc, red);
  Rectangle(mdc, 1, 1, 6, 6);
  POINT pts[] = {{0, 0}, {5, 9}, {12, 3}};
  Polygon(mdc, pts, 3);
  SelectObject(mdc, old);
  DeleteObject(red);
  HENHMETAFILE emf = CloseEnhMetaFile(mdc);
  std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data());
  DeleteEnhMetaFile(emf);
  const DWORD kCreateBrush = 39, kRectangle = 43, kPolygon = 3;
  for (DWORD style : {BS_DIBPATTERNPT, BS_PATTERN, BS_DIBPATTERN, 99u})
    for (LONG v : {std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(), -1 << 30}) {
      SCOPED_TRACE(::testing::Message() << style << " " << v);
      std::vector<BYTE> m = bits;
      int patched = 0;
      for (size_t off = 108; off + 8 <= m.size();) {
        DWORD type, size;
        std::memcpy(&type, &m[off], 4);
        std::memcpy(&size, &m[off + 4], 4);
        if (type == kCreateBrush) {
          DWORD fake = 5;  // not an address or a handle
          std::memcpy(&m[off + 12], &style, 4);
          std::memcpy(&m[off + 20], &fake, 4);
          ++patched;
        } else if (type == kRectangle || type == kPolygon) {
          for (size_t f = off + 8; f + 4 <= off + size; f += 4)
            if (type == kRectangle || f >= off + 28) std::memcpy(&m[f], &v, 4);
          ++patched;
        }
        off += size;
      }
      ASSERT_EQ(patched, 3);
      HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(m.size()), m.data());
      ASSERT_NE(h, nullptr);
      qv::testing::GdiCanvas canvas(16, 16);
      RECT into{0, 0, 16, 16};
      EXPECT_TRUE(PlayEnhMetaFile(canvas.dc(), h, &into));
      EXPECT_NE(canvas.At(3, 3), RGB(255, 0, 0));  // the unreadable brush was not made
      DeleteEnhMetaFile(h);
    }
}

TEST(Robustness, MutatedImagesAreRefusedOrLoadedSafely) {
  std::vector<uint8_t> bmp(14 + 40 + 4 * 16 + 8, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  uint32_t off = 14 + 40 + 64;
  std::memcpy(&bmp[10], &off, 4);
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 4, 2, 1, 4, BI_RGB, 0, 0, 0, 16, 0};
  std::memcpy(&bmp[14], &h, 40);
  std::mt19937 rng(99);
  for (int i = 0; i < 400; ++i) {
    std::vector<uint8_t> m = bmp;
    for (int k = 0; k < 3; ++k) m[rng() % m.size()] = static_cast<uint8_t>(rng());
    if (HBITMAP b = qv::gdi::LoadBmpBytes(m.data(), m.size())) DeleteObject(b);
    if (HICON ic = qv::gdi::LoadIcoBytes(m.data(), m.size(), 0, 0)) DestroyIcon(ic);
  }
  // A header promising a huge image is refused, not allocated.
  BITMAPINFOHEADER huge{sizeof(BITMAPINFOHEADER), 1 << 20, 1 << 20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&huge), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

}  // namespace
