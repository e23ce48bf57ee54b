// Inputs found damaged by fuzzing: each gives a clean result (an error or a picture) on every
// path that reads it, in bounded processor time and memory, in a child process.
#include <gtest/gtest.h>

#include <string>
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
           "hang-ellipse-widepen-FilledShape.emf",               // a wide pen eroding a region
           "oom-StrokeRegion-chord-styled-pen.emf",              // a huge dashed stroke
           "oom-RecordImage-when-played-into-metafile-DC.emf",   // an image's source size
           "slow-StrokeRegion-64Mpx-mask-lineto.emf",            // a wide line outside the clip
           "ub-int-overflow-PlayEnhMetaFile.emf",                // bounds at the integer's end
           "ub-float-to-int-DevBounds-recordingDC.emf",          // a pen width out of range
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
