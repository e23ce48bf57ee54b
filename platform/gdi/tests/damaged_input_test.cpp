// Inputs found damaged by fuzzing: each gives a clean result (an error or a picture) on every
// path that reads it, in bounded processor time and memory, in a child process.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image.h"
#include "platform/gdi/metafile.h"
#include "platform/testing/bounded.h"
#include "platform/testing/gdi_canvas.h"

namespace {

std::vector<uint8_t> FuzzFile(const std::string &name) {
  return qv::testing::ReadFileBytes(QV_SOURCE_DIR "/platform/gdi/tests/data/fuzz/" + name);
}

// Plays the metafile onto a 48x48 DIB section, into a metafile DC, to SVG and to Windows
// metafile bits. 0 when it was read or refused without harm.
int PlayEverywhere(const std::vector<uint8_t> &bytes) {
  HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
  if (!emf) return 0;
  RECT into{0, 0, 48, 48};
  {
    qv::testing::GdiCanvas canvas(48, 48);
    PlayEnhMetaFile(canvas.dc(), emf, &into);
  }
  HDC rec = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  PlayEnhMetaFile(rec, emf, &into);
  if (HENHMETAFILE copy = CloseEnhMetaFile(rec)) {
    std::vector<BYTE> again(GetEnhMetaFileBits(copy, 0, nullptr));
    GetEnhMetaFileBits(copy, static_cast<UINT>(again.size()), again.data());
    DeleteEnhMetaFile(copy);
  }
  qv::gdi::EnhMetaFileToSvg(emf, 48, 48);
  qv::gdi::EnhMetaFileToPng(emf, 24, 24);
  if (UINT size = GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, nullptr)) {
    std::vector<BYTE> wmf(size);
    GetWinMetaFileBits(emf, size, wmf.data(), MM_ANISOTROPIC, nullptr);
  }
  DeleteEnhMetaFile(emf);
  return 0;
}

}  // namespace

TEST(DamagedInput, MetafilesPlayInBoundedWork) {
  for (const char *name : {
           "hang-ellipse-widepen-FilledShape.emf",              // a wide pen eroding a region
           "oom-StrokeRegion-chord-styled-pen.emf",             // a huge dashed stroke
           "oom-RecordImage-when-played-into-metafile-DC.emf",  // an image's source size
           "slow-StrokeRegion-64Mpx-mask-lineto.emf",           // a wide line outside the clip
           "ub-int-overflow-PlayEnhMetaFile.emf",               // bounds at the integer's end
           "ub-float-to-int-DevBounds-recordingDC.emf",         // a pen width out of range
           "slow-ErodeSteps-ellipse-nested-header.emf",         // a wide-pen ellipse
           "slow-ErodeSteps-ellipse-EnhMetaFileToPng.emf",      // the same, to a picture
       }) {
    SCOPED_TRACE(name);
    const auto bytes = FuzzFile(name);
    ASSERT_FALSE(bytes.empty());
    // Each plays in well under a tenth of a second and a few MiB; the bounds are generous.
    const qv::testing::Bounds bounds{10, 128u << 20};
    auto run = qv::testing::RunBounded([&] { return PlayEverywhere(bytes); }, bounds);
    EXPECT_TRUE(run.Clean(bounds)) << run.Describe();
  }
}

TEST(DamagedInput, CoreHeadersOfNoHeightAreRefused) {
  // A BMP file and a packed DIB whose BITMAPCOREHEADER has height 0.
  const auto bmp = FuzzFile("ub-null-offset-Bitmap-Row.bmp");
  const auto packed = FuzzFile("ub-memcpy-null-CreateDIBitmapFromPacked.bin");
  ASSERT_FALSE(bmp.empty());
  ASSERT_FALSE(packed.empty());
  EXPECT_EQ(qv::gdi::LoadBmpBytes(bmp.data(), bmp.size()), nullptr);
  EXPECT_EQ(CreateDIBPatternBrushPt(packed.data(), DIB_RGB_COLORS), nullptr);
  // Width 0 likewise; 1x1 is read.
  std::vector<uint8_t> core = packed;
  core[4] = core[5] = 0;  // width
  core[6] = 1;            // height
  EXPECT_EQ(CreateDIBPatternBrushPt(core.data(), DIB_RGB_COLORS), nullptr);
  core[4] = 1;
  core[10] = 24;
  core.resize(12 + 4);
  HBRUSH ok = CreateDIBPatternBrushPt(core.data(), DIB_RGB_COLORS);
  EXPECT_NE(ok, nullptr);  // 1x1 is fine
  DeleteObject(ok);
}

// Drawing cut to the clip shows what the whole picture shows there: wide dashed strokes leaving
// the target, wide-pen shapes and frames larger than it, each on a 200x200 target and through a
// 40x40 window onto its middle.
TEST(DamagedInput, WorkCutToTheClipKeepsThePicture) {
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  DWORD dashes[] = {5, 3, 1, 3};
  POINT line[] = {{-300, 90}, {100, 110}, {110, -400}, {95, 130}, {500, 97}};
  POINT quad[] = {{10, 10}, {190, 95}, {20, 120}, {150, 180}};
  // Each with its pen; `shift` moves the region, which is in device units, with the window.
  const std::vector<std::pair<std::function<HPEN()>, std::function<void(HDC, int)>>> draws = {
      {[&] {
         return ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER, 3, &lb,
                             4, dashes);
       },
       [&](HDC dc, int) { Polyline(dc, line, 5); }},
      {[] { return CreatePen(PS_SOLID, 9, RGB(0, 0, 0)); },
       [&](HDC dc, int) { Polygon(dc, quad, 4); }},
      {[] { return CreatePen(PS_SOLID, 30, RGB(0, 0, 0)); },
       [](HDC dc, int) {
         HGDIOBJ old = SelectObject(dc, GetStockObject(GRAY_BRUSH));
         Ellipse(dc, 60, 40, 175, 150);
         SelectObject(dc, old);
       }},
      {[] { return CreatePen(PS_SOLID, 1, RGB(0, 0, 0)); },
       [](HDC dc, int shift) {
         HRGN rgn = CreateEllipticRgn(70 - shift, 50 - shift, 190 - shift, 160 - shift);
         FrameRgn(dc, rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 25, 12);
         DeleteObject(rgn);
       }},
  };
  auto draw = [&](size_t i, HDC dc, int shift) {
    HPEN pen = draws[i].first();
    HGDIOBJ old = SelectObject(dc, pen);
    draws[i].second(dc, shift);
    SelectObject(dc, old);
    DeleteObject(pen);
  };
  for (size_t i = 0; i < draws.size(); ++i) {
    SCOPED_TRACE(i);
    qv::testing::GdiCanvas whole(200, 200), part(40, 40);
    draw(i, whole.dc(), 0);
    SetViewportOrgEx(part.dc(), -80, -80, nullptr);
    draw(i, part.dc(), 80);
    int differ = 0, ink = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        differ += part.At(x, y) != whole.At(x + 80, y + 80);
        ink += part.At(x, y) != RGB(255, 255, 255);
      }
    // A stroke cut near the window meets the rasteriser's fixed-point grid at other points:
    // a pixel whose centre lies on the pen's edge may turn, no more.
    EXPECT_LE(differ, 2);
    EXPECT_GT(ink, 0);
  }
}

// Pens and frames as wide as coordinates go, over shapes as large: bounded work on a small
// target.
TEST(DamagedInput, HugePensOnHugeShapesStayBounded) {
  auto run = qv::testing::RunBounded([] {
    qv::testing::GdiCanvas canvas(48, 48);
    HDC dc = canvas.dc();
    LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
    for (DWORD width : {DWORD{3}, DWORD{5000}, DWORD{1} << 26}) {
      HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_DOT, width, &lb, 0, nullptr);
      HGDIOBJ old = SelectObject(dc, pen);
      Ellipse(dc, -(1 << 26), -(1 << 26), 1 << 26, 1 << 26);
      Ellipse(dc, -(1 << 26), 10, 1 << 26, 40);
      POINT pts[] = {{-(1 << 27), 7}, {1 << 27, 30}, {-(1 << 27), 20}};
      Polyline(dc, pts, 3);
      Polygon(dc, pts, 3);
      SelectObject(dc, old);
      DeleteObject(pen);
    }
    HRGN rgn = CreateRectRgn(-(1 << 26), -(1 << 26), 1 << 26, 1 << 26);
    FrameRgn(dc, rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1 << 30, 1 << 30);
    DeleteObject(rgn);
    // The lines crossing the target left their ink on it.
    int ink = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) ink += canvas.At(x, y) == RGB(0, 0, 0);
    return ink > 0 ? 0 : 5;
  });
  EXPECT_TRUE(run.Clean({10, 128u << 20})) << run.Describe();
}
