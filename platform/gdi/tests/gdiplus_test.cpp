/*
 * Checks the GDI+ classes, a few flat Gdip functions and the SVG renderer by drawing small images
 * and reading pixels back. Bitmaps are read through GetPixel, which gives straight colour, or
 * through LockBits and Pixels(), which here give premultiplied words; drawing on a DC is read
 * through GdiCanvas. Graphics objects used for pixel checks sit in inner blocks, so they are gone
 * before the result is examined. Bitmaps returned by the From functions belong to the test and are
 * deleted there, even when loading failed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/com/hglobal_stream.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdiplus.h"
#include "platform/gdi/image.h"
#include "platform/testing/gdi_canvas.h"

using namespace Gdiplus;
using qv::testing::GdiCanvas;

namespace {

// Encodes a single-colour image, with rows packed at four bytes per pixel. Callers pass opaque
// colours, for which premultiplied and straight values are the same.
std::vector<uint8_t> Png(int w, int h, uint32_t argbPremultiplied) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, argbPremultiplied);
  return qv::gdi::EncodePng(px.data(), w, h, w * 4);
}

TEST(GdiPlus, StartupBitmapsAndFills) {
  GdiplusStartupInput in;
  ULONG_PTR token = 0;
  ASSERT_EQ(GdiplusStartup(&token, &in, nullptr), Ok);
  Bitmap bm(4, 3, PixelFormat32bppPARGB);
  EXPECT_EQ(bm.GetWidth(), 4u);
  EXPECT_EQ(bm.GetPixelFormat(), PixelFormat32bppPARGB);
  {
    Graphics g(&bm);
    SolidBrush half(Color(0x80, 255, 0, 0));
    g.FillRectangle(&half, 0, 0, 2, 3);
    SolidBrush blue(Color(255, 0, 0, 255));
    // The flat function takes the addresses of the C++ Graphics and brush objects directly, so
    // both interfaces must work on the same types.
    EXPECT_EQ(GdipFillRectangleI(&g, &blue, 2, 0, 2, 3), Ok);
  }
  Color c;
  bm.GetPixel(0, 0, &c);
  // The stored red is 0x80 after premultiplying; GetPixel divides the alpha out again and gives
  // 255.
  EXPECT_EQ(c.GetA(), 0x80);
  EXPECT_EQ(c.GetR(), 255);
  bm.GetPixel(3, 2, &c);
  EXPECT_EQ(c.GetValue(), 0xFF0000FFu);
  BitmapData data;
  ASSERT_EQ(bm.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &data), Ok);
  EXPECT_EQ(static_cast<uint32_t *>(data.Scan0)[0], 0x80800000u);  // premultiplied
  bm.UnlockBits(&data);
  // GetHBITMAP composes over the background.
  HBITMAP hb;
  ASSERT_EQ(bm.GetHBITMAP(Color(255, 255, 255, 255), &hb), Ok);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, hb);
  // Half-transparent red over white: red is 128 + 127 = 255, while green and blue keep only the
  // background's share of 127.
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 127, 127));
  // The bitmap is taken out of the DC before it is read again and deleted.
  SelectObject(dc, old);
  // And back from an HBITMAP.
  Bitmap *from = Bitmap::FromHBITMAP(hb, nullptr);
  from->GetPixel(3, 0, &c);
  EXPECT_EQ(c.GetValue(), 0xFF0000FFu);
  delete from;
  DeleteObject(hb);
  DeleteDC(dc);
  GdiplusShutdown(token);
}

TEST(GdiPlus, ColorMatrixAppliedToAPng) {
  std::vector<uint8_t> png = Png(2, 2, 0xFF3080C0u);
  Bitmap *src = Bitmap::FromMemory(png.data(), png.size());
  ASSERT_EQ(src->GetLastStatus(), Ok);
  // The disabled look: grey from weighted channels, plus an offset.
  const REAL wr = 0.2228831f, wg = 0.2228831f, wb = 0.2462646f;
  // Rows are input channels and columns are outputs, with the last row added as an offset on a 0
  // to 1 scale. The first three columns are equal, which makes the output grey.
  ColorMatrix m = {{{wr, wr, wr, 0, 0},
                    {wg, wg, wg, 0, 0},
                    {wb, wb, wb, 0, 0},
                    {0, 0, 0, 1, 0},
                    {0.4f, 0.4f, 0.4f, 0, 1}}};
  ImageAttributes attrs;
  attrs.SetColorMatrix(&m);
  Bitmap out(2, 2, PixelFormat32bppPARGB);
  {
    Graphics g(&out);
    g.SetInterpolationMode(InterpolationModeNearestNeighbor);
    // Source copy replaces the target pixels instead of blending, and with nearest-neighbour
    // sampling at equal size no neighbouring pixel is mixed in.
    g.SetCompositingMode(CompositingModeSourceCopy);
    g.DrawImage(src, Rect(0, 0, 2, 2), 0, 0, 2, 2, UnitPixel, &attrs);
  }
  Color c;
  out.GetPixel(1, 1, &c);
  double grey = (0x30 * wr + 0x80 * wg + 0xC0 * wb) / 255.0 + 0.4;
  // For 0x30, 0x80, 0xC0 the weighted sum is about 86.5, and the offset adds 102. The total of
  // 188.5 rounds to 189, and the tolerance of 1 accepts an implementation that truncates.
  int expect = static_cast<int>(std::lround(std::min(1.0, grey) * 255));
  EXPECT_NEAR(c.GetR(), expect, 1);
  EXPECT_EQ(c.GetR(), c.GetG());
  EXPECT_EQ(c.GetA(), 255);
  // A remap table and a colour key make silver transparent.
  std::vector<uint8_t> silver = Png(1, 1, 0xFFC0C0C0u);
  Bitmap *s = Bitmap::FromMemory(silver.data(), silver.size());
  ImageAttributes key;
  // Low and high bounds are equal, so exactly this one colour is keyed out and the canvas keeps
  // its background.
  key.SetColorKey(Color(192, 192, 192), Color(192, 192, 192));
  GdiCanvas canvas(1, 1, RGB(10, 20, 30));
  {
    Graphics g(canvas.dc());
    EXPECT_EQ(
        GdipDrawImageRectRectI(&g, s, 0, 0, 1, 1, 0, 0, 1, 1, UnitPixel, &key, nullptr, nullptr),
        Ok);
  }
  EXPECT_EQ(canvas.At(0, 0), RGB(10, 20, 30));
  // Silver is mapped to a colour with alpha 0, so default blending leaves the canvas unchanged.
  ColorMap map{Color(0xFFC0C0C0u), Color(0)};
  ImageAttributes remap;
  remap.SetRemapTable(1, &map);
  {
    Graphics g(canvas.dc());
    g.DrawImage(s, Rect(0, 0, 1, 1), 0, 0, 1, 1, UnitPixel, &remap);
  }
  EXPECT_EQ(canvas.At(0, 0), RGB(10, 20, 30));
  delete s;
  delete src;
  // A failed load still yields an object that carries the error status, and it has to be deleted
  // like any other.
  Bitmap *bad = Bitmap::FromMemory("not an image", 12);
  EXPECT_EQ(bad->GetLastStatus(), UnknownImageFormat);
  delete bad;
}

// A PNG read through a stream over global memory, as resources are handed over.
TEST(GdiPlus, BitmapFromAStream) {
  std::vector<uint8_t> png = Png(3, 2, 0xFF102030u);
  IStream *stream = SHCreateMemStream(png.data(), static_cast<UINT>(png.size()));
  ASSERT_NE(stream, nullptr);
  Bitmap *b = Bitmap::FromStream(stream);
  ASSERT_EQ(b->GetLastStatus(), Ok);
  EXPECT_EQ(b->GetWidth(), 3u);
  EXPECT_EQ(b->GetHeight(), 2u);
  Color c;
  b->GetPixel(2, 1, &c);
  EXPECT_EQ(c.GetValue(), 0xFF102030u);
  delete b;
  // Read from the end: nothing left, no image.
  GpBitmap *none = nullptr;
  // This relies on the first load having left the stream position at the end; nothing rewinds the
  // stream in between.
  EXPECT_EQ(GdipCreateBitmapFromStream(stream, &none), UnknownImageFormat);
  EXPECT_EQ(none, nullptr);
  stream->Release();
  EXPECT_EQ(GdipCreateBitmapFromStream(nullptr, &none), InvalidParameter);
}

TEST(GdiPlus, DibsPathsAndText) {
  // The pixels follow the header directly, as in a packed DIB. With a single row, the bottom-up
  // order of a positive height makes no difference.
  struct {
    BITMAPINFOHEADER h;
    uint32_t px[2];
  } dib{{sizeof(BITMAPINFOHEADER), 2, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, {0x00FF0000u, 0x0000FF00u}};
  GpBitmap *b = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromGdiDib(reinterpret_cast<BITMAPINFO *>(&dib.h), dib.px, &b), Ok);
  Color c;
  b->GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetValue(), 0xFFFF0000u);  // alpha of a GDI DIB is ignored
  GdipDisposeImage(b);
  GdiCanvas canvas(40, 40);
  {
    Graphics g(canvas.dc());
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    GraphicsPath path;
    // Angles run clockwise from the right because y points down, so the arc goes from (35,20)
    // through (20,35) to (5,20). The line then returns along the diameter.
    path.AddArc(5.0f, 5.0f, 30.0f, 30.0f, 0.0f, 180.0f);
    path.AddLine(5.0f, 20.0f, 35.0f, 20.0f);
    Pen pen(Color(255, 0, 0, 0), 2.0f);
    g.DrawPath(&pen, &path);
    g.TranslateTransform(0, 0);
  }
  // Tested as not white rather than black, since antialiasing may leave an edge pixel partly
  // covered.
  EXPECT_NE(canvas.At(20, 35), RGB(255, 255, 255));  // bottom of the lower half-circle
  EXPECT_EQ(canvas.At(20, 5), RGB(255, 255, 255));   // the upper half is not drawn
  Font font(u"Arial", 12.0f, FontStyleRegular, UnitPixel);
  StringFormat fmt;
  fmt.SetAlignment(StringAlignmentCenter);
  RectF bounds, wide;
  Graphics g(canvas.dc());
  // A length of -1 means the text ends at its terminator, and an empty layout rectangle sets no
  // width limit, so neither string is wrapped.
  g.MeasureString(u"Hello", -1, &font, RectF(0, 0, 0, 0), &fmt, &bounds);
  g.MeasureString(u"Hello Hello", -1, &font, RectF(0, 0, 0, 0), &fmt, &wide);
  EXPECT_GT(bounds.Width, 10);
  // The longer text contains the word twice plus a space. A ratio avoids depending on the metrics
  // of whichever font is found.
  EXPECT_GT(wide.Width, 1.8f * bounds.Width);
  canvas.Fill(RGB(255, 255, 255));
  SolidBrush black(Color(255, 0, 0, 0));
  g.DrawString(u"Hi", -1, &font, RectF(0, 0, 40, 40), &fmt, &black);
  int ink = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ink += canvas.At(x, y) != RGB(255, 255, 255);
  EXPECT_GT(ink, 5);
}

TEST(Svg, RendersAtSixteenAndTwentyFour) {
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
      "<rect x='0' y='0' width='5' height='10' fill='#ff0000'/>"
      "<rect x='5' y='0' width='5' height='10' fill='#0000ff' fill-opacity='0.5'/></svg>";
  for (int size : {16, 24}) {
    SCOPED_TRACE(size);
    std::vector<uint32_t> px;
    ASSERT_TRUE(qv::gdi::RenderSvg(svg.data(), svg.size(), size, size, px));
    ASSERT_EQ(px.size(), static_cast<size_t>(size * size));
    // Samples the middle row one column in from the left edge, well away from the seam between the
    // two rectangles.
    EXPECT_EQ(px[static_cast<size_t>(size / 2) * size + 1], 0xFFFF0000u);
    // Second column from the right. Half of 255 is 127.5, so 127 to 129 is accepted, and blue
    // equals alpha because the pixel is premultiplied.
    uint32_t right = px[static_cast<size_t>(size / 2) * size + size - 2];
    EXPECT_NEAR(static_cast<int>(right >> 24), 128, 1);  // premultiplied half blue
    EXPECT_NEAR(static_cast<int>(right & 0xFF), 128, 1);
  }
  // Sizes are given for 96 dpi: 16 * 120 / 96 = 20.
  EXPECT_EQ(qv::gdi::SvgPixelSize(16, 120), 20);
  EXPECT_EQ(qv::gdi::SvgPixelSize(16, 96), 16);
  HBITMAP dib = qv::gdi::RenderSvgToDib(svg.data(), svg.size(), 24, 24);
  ASSERT_NE(dib, nullptr);
  BITMAP b;
  GetObjectW(dib, sizeof b, &b);
  EXPECT_EQ(b.bmWidth, 24);
  EXPECT_EQ(b.bmBitsPixel, 32);
  DeleteObject(dib);
  std::vector<uint32_t> px;
  // A truncated document must make the renderer return false.
  EXPECT_FALSE(qv::gdi::RenderSvg("<svg", 4, 16, 16, px));
  EXPECT_EQ(qv::gdi::RenderSvgResource(nullptr, u"NOPE", 16, 16), nullptr);
}

// The root's view box is fitted into the viewport as preserveAspectRatio says; without a view
// box the drawing is one to one.
TEST(Svg, ViewBoxAndAspectRatioDecideTheFill) {
  // The shape is always a 10 by 10 red square at the origin, so only the root's attributes and the
  // target size change the result.
  auto doc = [](const std::string &rootAttributes) {
    return "<svg xmlns='http://www.w3.org/2000/svg' " + rootAttributes +
           "><rect x='0' y='0' width='10' height='10' fill='#ff0000'/></svg>";
  };
  // Meet takes the smaller scale: a 10 by 10 box in 20 by 10 stays at 1 and is centred, giving
  // columns 5 to 14. Slice takes the larger: a 20 by 10 box in 10 by 10 also stays at 1, and the
  // alignment picks the visible half. xMin shows the square, xMax the empty part beside it.
  struct Case {
    const char *name;
    std::string svg;
    int w, h;
    // Inked points must be opaque red and clear points fully transparent. Without a view box,
    // (6,6) is clear although the square reaches 10, because the root is only 4 by 4.
    std::vector<std::pair<int, int>> inked, clear;
  } cases[] = {
      {"meet centres", doc("viewBox='0 0 10 10'"), 20, 10, {{5, 5}, {14, 5}}, {{2, 5}, {17, 5}}},
      {"none stretches",
       doc("viewBox='0 0 10 10' preserveAspectRatio='none'"),
       20,
       10,
       {{1, 5}, {18, 5}},
       {}},
      {"xMaxYMax meet",
       doc("viewBox='0 0 10 10' preserveAspectRatio='xMaxYMax meet'"),
       10,
       20,
       {{5, 15}},
       {{5, 5}}},
      {"xMinYMin slice",
       doc("viewBox='0 0 20 10' preserveAspectRatio='xMinYMin slice'"),
       10,
       10,
       {{2, 2}, {8, 8}},
       {}},
      {"xMaxYMin slice",
       doc("viewBox='0 0 20 10' preserveAspectRatio='xMaxYMin slice'"),
       10,
       10,
       {},
       {{2, 2}, {8, 8}}},
      {"no view box", doc("width='4' height='4'"), 16, 16, {{1, 1}}, {{6, 6}, {12, 12}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> px;
    ASSERT_TRUE(qv::gdi::RenderSvg(c.svg.data(), c.svg.size(), c.w, c.h, px));
    for (auto [x, y] : c.inked)
      EXPECT_EQ(px[static_cast<size_t>(y) * c.w + x], 0xFFFF0000u) << x << "," << y;
    for (auto [x, y] : c.clear)
      EXPECT_EQ(px[static_cast<size_t>(y) * c.w + x], 0u) << x << "," << y;
  }
}

// Images drawn at their own size at whole pixels on a DC blend exactly as the painter blends them
// on a bitmap: every source and destination alpha, clipped, and partly off the DC.
TEST(GdiPlus, PlainImageOnADcMatchesThePainter) {
  const int w = 40, h = 24;
  // Taking each channel modulo alpha + 1 keeps it no larger than alpha, as premultiplied colour
  // requires. For i = 1 alpha is 37 and the channels are 13, 7 and 29.
  auto premultiplied = [](uint32_t i) {
    const uint32_t a = (i * 37) % 256;
    return (a << 24) | (((i * 13) % (a + 1)) << 16) | (((i * 7) % (a + 1)) << 8) |
           ((i * 29) % (a + 1));
  };
  Bitmap src(23, 11, PixelFormat32bppPARGB);
  for (size_t i = 0; i < src.Pixels().size(); ++i)
    src.Pixels()[i] = premultiplied(static_cast<uint32_t>(i));
  std::vector<uint32_t> start(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < start.size(); ++i)
    start[i] = premultiplied(static_cast<uint32_t>(i * 5 + 3));

  Bitmap expected(w, h, PixelFormat32bppPARGB);
  expected.Pixels() = start;
  {
    Graphics g(&expected);
    // This rectangle is position and size, so it ends at 32 and 21. IntersectClipRect below takes
    // those edges instead; both must describe the same area.
    g.SetClip(Rect(2, 1, 30, 20));
    // Three source columns fall off the left edge here. The second image overlaps this one at
    // columns 15 to 19 and rows 9 to 12, so it blends onto an already blended result.
    g.DrawImage(&src, Rect(-3, 2, 23, 11), 0, 0, 23, 11, UnitPixel);
    g.DrawImage(&src, Rect(15, 9, 12, 6), 4, 3, 12, 6, UnitPixel);
  }

  GdiCanvas canvas(w, h);
  // Both surfaces must start from identical words, alpha included, for the comparison to say
  // anything about blending.
  std::memcpy(canvas.bits(), start.data(), start.size() * 4);
  HDC dc = canvas.dc();
  IntersectClipRect(dc, 2, 1, 32, 21);
  {
    Graphics g(dc);
    EXPECT_EQ(g.DrawImage(&src, Rect(-3, 2, 23, 11), 0, 0, 23, 11, UnitPixel), Ok);
    EXPECT_EQ(g.DrawImage(&src, Rect(15, 9, 12, 6), 4, 3, 12, 6, UnitPixel), Ok);
  }
  // Whole words are compared without tolerance, so a rounding difference of one, or a lost alpha
  // byte on the DC, fails the test.
  for (int i = 0; i < w * h; ++i)
    ASSERT_EQ(canvas.bits()[i], expected.Pixels()[i]) << "pixel " << i % w << "," << i / w;
}

}  // namespace
