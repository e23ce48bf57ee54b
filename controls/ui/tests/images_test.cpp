// The DPI of a window's monitor and the image loaders.
#include "controls/ui/gdiplusbitmaps.h"
#include "controls/ui/monitordpi.h"
#include "fixture.h"
#include "platform/testing/win_testing.h"
#include "utility/guards.h"

namespace {


HINSTANCE Self() { return GetModuleHandleW(nullptr); }

// The three monitors lie side by side, 1000 pixels apart, so a window's x alone decides its DPI: 0
// gives 96, 1000 gives 144 and 2000 gives 120.
class Images : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiplusStarter::Instance();
    uitest::UseMonitors({96, 144, 120});
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ImagesTestWindow";
    RegisterClassW(&wc);
  }
  void TearDown() override {
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  // x is a monitor's left edge. The offset of 10 keeps the whole 50 x 50 window on that one
  // monitor. Callers drop the handle, and TearDown clears the windows.
  HWND On(int x) {
    return CreateWindowExW(0, u"ImagesTestWindow", u"", WS_POPUP, x + 10, 10, 50, 50, nullptr,
                           nullptr, nullptr, nullptr);
  }
};

// The calls depend on their order, because a null window returns the pair found by the call before
// it. The first check asks only for a positive value, since an earlier test may have filled the
// cache.
TEST_F(Images, MonitorDpiIsCachedForCallsWithoutAWindow) {
  ULONGLONG first = GetMonitorDpi(nullptr);
  EXPECT_GT(DpiX(first), 0);
  HWND high = On(1000);
  ULONGLONG d = GetMonitorDpi(high);
  EXPECT_EQ(DpiX(d), 144);
  EXPECT_EQ(DpiY(d), 144);
  EXPECT_EQ(GetMonitorDpi(nullptr), d) << "the last pair asked for";
  // No window is passed, so the cached 144 applies: 16 x 144 / 96 = 24.
  EXPECT_EQ(ScaleSizeForDpi(owl::TSize(16, 16)), owl::TSize(24, 24));
  // A window on no monitor keeps the cached pair.
  HWND nowhere = CreateWindowExW(0, u"ImagesTestWindow", u"", WS_POPUP, 5000, 5000, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
  EXPECT_EQ(GetMonitorDpi(nowhere), d);
  EXPECT_EQ(DpiX(GetMonitorDpi(On(2000))), 120);
  EXPECT_EQ(ScaleSizeForDpi(owl::TSize(16, 16)), owl::TSize(20, 20));
  // Leaves the pair of the 96 DPI monitor in the cache, which outlives this test.
  GetMonitorDpi(On(0));
}

TEST_F(Images, SvgShortFormTruncatesThePixelSize) {
  struct Case {
    int x;  // monitor
    // Only the 15 x 15 case tells truncation from rounding: 15 x 144 / 96 = 22.5 must give 22.
    owl::TSize logical, pixels;
  } cases[] = {{2000, {16, 16}, {20, 20}}, {1000, {15, 15}, {22, 22}}, {0, {22, 14}, {22, 14}}};
  for (const Case &c : cases) {
    std::unique_ptr<Gdiplus::Bitmap> b(LoadSvgBitmap(On(c.x), Self(), 35, c.logical));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<int>(b->GetWidth()), c.pixels.cx);
    EXPECT_EQ(static_cast<int>(b->GetHeight()), c.pixels.cy);
    EXPECT_EQ(b->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
    // The 22 x 14 view box fills the middle of the viewport.
    EXPECT_EQ(b->Pixels()[static_cast<size_t>(c.pixels.cy / 2) * c.pixels.cx + c.pixels.cx / 2],
              0xFF0000FFu);
  }
  EXPECT_EQ(LoadSvgBitmap(On(0), Self(), 99, owl::TSize(16, 16)), nullptr) << "missing";
  EXPECT_EQ(LoadSvgBitmap(On(0), Self(), 36, owl::TSize(16, 16)), nullptr) << "broken markup";
}

TEST_F(Images, SvgHolderFailsWithoutLeavingABitmap) {
  // One holder serves the whole test. The first failure therefore has to drop the 33 x 21 bitmap,
  // and the later ones have to leave the holder empty.
  TGdiPlusBitmapSVGResource svg;
  ASSERT_TRUE(svg.Load(35, owl::TSize(33, 21), u"SVG", Self()));
  EXPECT_EQ(svg.GetBitmap()->GetWidth(), 33u);
  const struct {
    int id;
    owl::TSize size;
  } failures[] = {{35, {0, 21}}, {35, {33, 0}}, {35, {-4, 4}}, {36, {16, 16}}, {99, {16, 16}}};
  for (const auto &f : failures) {
    EXPECT_FALSE(svg.Load(f.id, f.size, u"SVG", Self())) << f.id;
    EXPECT_EQ(svg.GetBitmap(), nullptr);
  }
}

TEST_F(Images, RasterHolderDecodesAndReloads) {
  TGdiPlusBitmapResource png(36, u"PNG", Self());
  ASSERT_NE(png.GetBitmap(), nullptr);
  EXPECT_EQ(png.GetBitmap()->GetWidth(), 20u);
  Gdiplus::Color c;
  png.GetBitmap()->GetPixel(15, 5, &c);
  EXPECT_EQ(c.GetValue(), 0xFFFF0000u);
  // The fallback case: no SVG form of 36 renders, its PNG form loads.
  EXPECT_FALSE(png.LoadFromResource(99, u"PNG", Self()));
  EXPECT_EQ(png.GetBitmap(), nullptr);
  EXPECT_TRUE(png.LoadFromResource(38, u"PNG", Self()));
  EXPECT_EQ(png.GetBitmap()->GetWidth(), 90u);
  // Detach hands the bitmap to the caller, who must delete it, and leaves the holder empty.
  std::unique_ptr<Gdiplus::Bitmap> taken(png.Detach());
  EXPECT_EQ(png.GetBitmap(), nullptr);
  EXPECT_EQ(taken->GetHeight(), 10u);
  // These eight bytes are just the PNG signature with no image after it, so recognising the format
  // is not enough to succeed.
  EXPECT_FALSE(png.LoadFromMemory("\x89PNG\r\n\x1a\n", 8));
  EXPECT_FALSE(png.LoadFromMemory(nullptr, 10));
}

}  // namespace
