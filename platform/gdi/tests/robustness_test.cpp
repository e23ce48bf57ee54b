#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image.h"
#include "platform/testing/gdi_canvas.h"

namespace {

// Damaged metafiles, DIBs and icons: refused or played without harm (bounded, seeded).
TEST(Robustness, MutatedMetafilesAreRefusedOrPlayedSafely) {
  HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  Rectangle(mdc, 1, 1, 20, 20);
  POINT pts[] = {{0, 0}, {5, 9}, {12, 3}};
  Polygon(mdc, pts, 3);
  TextOutW(mdc, 2, 2, u"abc", 3);
  RECT r{0, 0, 4, 4};
  FillRect(mdc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  qv::testing::GdiCanvas src(3, 3);
  BitBlt(mdc, 5, 5, 3, 3, src.dc(), 0, 0, SRCCOPY);
  HENHMETAFILE emf = CloseEnhMetaFile(mdc);
  std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data());
  DeleteEnhMetaFile(emf);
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
      DeleteEnhMetaFile(h);
    }
  }
  EXPECT_EQ(SetEnhMetaFileBits(0, nullptr), nullptr);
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
