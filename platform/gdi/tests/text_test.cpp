#include <gtest/gtest.h>

#include <list>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/keptlabels_internal.h"
#include "platform/gdi/qtbridge_internal.h"
#include "platform/gdi/raster_internal.h"
#include "platform/gdi/tests/counting_new.h"
#include "platform/testing/gdi_canvas.h"

using qv::testing::GdiCanvas;

namespace {

// A fixed-pitch face (mapped to Liberation Mono) so widths are multiples of one advance.
class FixedFont : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, 0, 0,
                        FIXED_PITCH | FF_MODERN, u"Courier New");
    old_ = SelectObject(canvas_.dc(), font_);
    SIZE s;
    GetTextExtentPoint32W(canvas_.dc(), u"M", 1, &s);
    cw_ = s.cx;
    TEXTMETRICW tm;
    GetTextMetricsW(canvas_.dc(), &tm);
    lh_ = tm.tmHeight;
  }
  void TearDown() override {
    SelectObject(canvas_.dc(), old_);
    DeleteObject(font_);
  }
  GdiCanvas canvas_{200, 80};
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
  int cw_ = 0, lh_ = 0;
};

TEST_F(FixedFont, MetricsAndExtents) {
  ASSERT_GT(cw_, 4);
  TEXTMETRICW tm;
  GetTextMetricsW(canvas_.dc(), &tm);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_GE(tm.tmHeight, 13);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 13);  // negative heights are character heights
  EXPECT_EQ(tm.tmAveCharWidth, cw_);
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // the bit is clear for fixed pitch
  SIZE s;
  GetTextExtentPoint32W(canvas_.dc(), u"Hello", 5, &s);
  EXPECT_EQ(s.cx, 5 * cw_);
  int fit = 0, dx[5];
  GetTextExtentExPointW(canvas_.dc(), u"Hello", 5, 3 * cw_ + 1, &fit, dx, &s);
  EXPECT_EQ(fit, 3);
  EXPECT_EQ(dx[4], 5 * cw_);
  int widths[3];
  GetCharWidth32W(canvas_.dc(), 'a', 'c', widths);
  EXPECT_EQ(widths[2], cw_);
  SetTextCharacterExtra(canvas_.dc(), 2);
  GetTextExtentPoint32W(canvas_.dc(), u"Hello", 5, &s);
  EXPECT_EQ(s.cx, 5 * cw_ + 10);
  WCHAR face[32];
  GetTextFaceW(canvas_.dc(), 32, face);
  EXPECT_EQ(std::u16string(face), u"Courier New");
  EXPECT_EQ(std::u16string(qv::gdi::MappedFamily(u"Segoe UI")), u"Liberation Sans");
  EXPECT_EQ(std::u16string(qv::gdi::MappedFamily(u"Times New Roman")), u"Liberation Serif");
  EXPECT_EQ(std::u16string(qv::gdi::MappedFamily(u"No Such Face")), u"DejaVu Sans");
}

TEST_F(FixedFont, DrawTextCalcRectWordBreakAndEllipsis) {
  RECT r{0, 0, 1000, 0};
  int h = DrawTextW(canvas_.dc(), u"Hello", -1, &r, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(h, lh_);
  EXPECT_EQ(r.right, 5 * cw_);
  EXPECT_EQ(r.bottom, lh_);
  // Word breaking at the rectangle's width.
  r = {0, 0, 7 * cw_, 0};
  h = DrawTextW(canvas_.dc(), u"aaa bbb ccc", -1, &r, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(h, 2 * lh_);
  EXPECT_EQ(r.right, 7 * cw_);
  // A word wider than the line stays whole; edit-control breaking splits it.
  r = {0, 0, 3 * cw_, 0};
  DrawTextW(canvas_.dc(), u"abcdef", -1, &r, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(r.right, 6 * cw_);
  r = {0, 0, 3 * cw_, 0};
  h = DrawTextW(canvas_.dc(), u"abcdef", -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL);
  EXPECT_EQ(h, 2 * lh_);
  // Line breaks and prefixes.
  r = {0, 0, 1000, 0};
  h = DrawTextW(canvas_.dc(), u"&File\r\nE&&xit", -1, &r, DT_CALCRECT);
  EXPECT_EQ(h, 2 * lh_);
  EXPECT_EQ(r.right, 5 * cw_);  // "E&xit"
  r = {0, 0, 1000, 0};
  DrawTextW(canvas_.dc(), u"&File", -1, &r, DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(r.right, 5 * cw_);
  // End ellipsis shortens the text to fit, and DT_MODIFYSTRING hands it back.
  WCHAR buf[32] = u"abcdefghij";
  r = {0, 0, 6 * cw_, lh_};
  DrawTextW(canvas_.dc(), buf, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
  EXPECT_EQ(std::u16string(buf), u"abc...");
  WCHAR path[64] = u"/home/user/documents/file.txt";
  r = {0, 0, 16 * cw_, lh_};
  DrawTextW(canvas_.dc(), path, -1, &r, DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_MODIFYSTRING);
  EXPECT_NE(std::u16string(path).find(u".../file.txt"), std::u16string::npos);
  EXPECT_LE(static_cast<int>(std::u16string(path).size()) * cw_, 16 * cw_);
  // Tabs expand to eight average characters.
  r = {0, 0, 1000, 0};
  DrawTextW(canvas_.dc(), u"a\tb", -1, &r, DT_CALCRECT | DT_EXPANDTABS | DT_SINGLELINE);
  EXPECT_EQ(r.right, 9 * cw_);
}

TEST_F(FixedFont, DrawTextPlacesAndClipsInk) {
  RECT r{10, 10, 10 + 10 * cw_, 10 + 3 * lh_};
  SetBkMode(canvas_.dc(), TRANSPARENT);
  int h = DrawTextW(canvas_.dc(), u"MM", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  EXPECT_EQ(h, (3 * lh_ - lh_) / 2 + lh_);
  // Ink lies within the centred cell only.
  int inkLeft = 1000, inkRight = -1, inkTop = 1000, inkBottom = -1;
  for (int y = 0; y < canvas_.height(); ++y)
    for (int x = 0; x < canvas_.width(); ++x)
      if (canvas_.At(x, y) != RGB(255, 255, 255)) {
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
        inkTop = std::min(inkTop, y);
        inkBottom = std::max(inkBottom, y);
      }
  EXPECT_GE(inkLeft, 10 + 4 * cw_ - 1);
  EXPECT_LE(inkRight, 10 + 6 * cw_ + 1);
  EXPECT_GE(inkTop, 10 + lh_);
  EXPECT_LE(inkBottom, 10 + 2 * lh_);
  // Opaque ExtTextOut fills its rectangle with the background colour.
  canvas_.Fill(RGB(255, 255, 255));
  SetBkColor(canvas_.dc(), RGB(0, 0, 255));
  RECT o{0, 0, 20, 5};
  ExtTextOutW(canvas_.dc(), 0, 0, ETO_OPAQUE, &o, u"", 0, nullptr);
  EXPECT_EQ(canvas_.At(19, 4), RGB(0, 0, 255));
  EXPECT_EQ(canvas_.At(20, 4), RGB(255, 255, 255));
  // Clipped text leaves no ink outside the rectangle.
  canvas_.Fill(RGB(255, 255, 255));
  RECT clip{0, 0, cw_, lh_};
  SetBkMode(canvas_.dc(), TRANSPARENT);
  ExtTextOutW(canvas_.dc(), 0, 0, ETO_CLIPPED, &clip, u"MMMM", 4, nullptr);
  for (int y = 0; y < lh_ + 2; ++y)
    for (int x = cw_; x < 5 * cw_; ++x) EXPECT_EQ(canvas_.At(x, y), RGB(255, 255, 255));
  // TA_UPDATECP advances the current position.
  SetTextAlign(canvas_.dc(), TA_UPDATECP);
  MoveToEx(canvas_.dc(), 5, 40, nullptr);
  TextOutW(canvas_.dc(), 0, 0, u"abc", 3);
  POINT cp;
  GetCurrentPositionEx(canvas_.dc(), &cp);
  EXPECT_EQ(cp.x, 5 + 3 * cw_);
}

TEST(Text, RotatedTextRunsUpwards) {
  GdiCanvas c(60, 120);
  HFONT f = CreateFontW(-16, 0, 900, 900, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
  HGDIOBJ old = SelectObject(c.dc(), f);
  SetBkMode(c.dc(), TRANSPARENT);
  TextOutW(c.dc(), 20, 110, u"WWWW", 4);
  int top = 1000, bottom = -1, left = 1000, right = -1;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 60; ++x)
      if (c.At(x, y) != RGB(255, 255, 255)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_GT(bottom - top, 2 * (right - left));  // taller than wide
  EXPECT_LE(bottom, 110);
  EXPECT_GE(left, 19);
  SelectObject(c.dc(), old);
  DeleteObject(f);
}

}  // namespace

namespace {

// The synthetic face gives the same numbers on every machine, so layouts can be checked exactly.
TEST(Text, SyntheticTestFaceHasExactMetricsAndBoxGlyphs) {
  GdiCanvas c(80, 40);
  HFONT f = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                        qv::gdi::kTestFixedFace);
  HGDIOBJ old = SelectObject(c.dc(), f);
  TEXTMETRICW tm;
  ASSERT_TRUE(GetTextMetricsW(c.dc(), &tm));
  EXPECT_EQ(tm.tmHeight, 20);
  EXPECT_EQ(tm.tmAscent, 16);
  EXPECT_EQ(tm.tmDescent, 4);
  EXPECT_EQ(tm.tmInternalLeading, 4);
  EXPECT_EQ(tm.tmAveCharWidth, 8);
  SIZE s;
  GetTextExtentPoint32W(c.dc(), u"Hello", 5, &s);
  EXPECT_EQ(s.cx, 40);
  EXPECT_EQ(s.cy, 20);
  RECT r{0, 0, 44, 0};
  EXPECT_EQ(DrawTextW(c.dc(), u"ab cd ef", -1, &r, DT_CALCRECT | DT_WORDBREAK), 40);
  EXPECT_EQ(r.right, 40);  // "ab cd" (40) fits in 44, "ab cd ef" (64) does not
  WCHAR cut[16] = u"abcdefgh";
  r = {0, 0, 48, 20};
  DrawTextW(c.dc(), cut, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
  EXPECT_EQ(std::u16string(cut), u"abc...");  // six advances of 8
  c.Fill(RGB(255, 255, 255));
  SetBkMode(c.dc(), TRANSPARENT);
  TextOutW(c.dc(), 2, 2, u"a b", 3);
  // Boxes 7 wide and 12 high standing on the baseline (y 2 + 16); the space leaves none.
  EXPECT_EQ(c.At(2, 6), RGB(0, 0, 0));
  EXPECT_EQ(c.At(8, 17), RGB(0, 0, 0));
  EXPECT_EQ(c.At(9, 17), RGB(255, 255, 255));
  EXPECT_EQ(c.At(2, 5), RGB(255, 255, 255));
  EXPECT_EQ(c.At(2, 18), RGB(255, 255, 255));
  EXPECT_EQ(c.At(12, 10), RGB(255, 255, 255));
  EXPECT_EQ(c.At(18, 10), RGB(0, 0, 0));
  SelectObject(c.dc(), old);
  DeleteObject(f);
}

}  // namespace

namespace {

// Each distinct font the text paths resolve is kept, up to a bound: a stream of distinct
// fonts (as a damaged metafile or template gives) holds no more, and a font resolved again
// after it was let go measures as before.
TEST(Text, ResolvedFontsKeepABound) {
  GdiCanvas c(40, 40);
  auto extent = [&](int height) {
    HFONT f =
        CreateFontW(-height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
    HGDIOBJ old = SelectObject(c.dc(), f);
    SIZE s{};
    GetTextExtentPoint32W(c.dc(), u"Wg", 2, &s);
    SelectObject(c.dc(), old);
    DeleteObject(f);
    return s;
  };
  SIZE first = extent(9);
  for (int h = 10; h < 10 + 400; ++h) extent(h);
  EXPECT_LE(qv::gdi::ResolvedFontCount(), size_t{256});
  EXPECT_GT(qv::gdi::ResolvedFontCount(), size_t{0});
  SIZE again = extent(9);
  EXPECT_EQ(again.cx, first.cx);
  EXPECT_EQ(again.cy, first.cy);
}

}  // namespace

namespace {

std::vector<uint32_t> LabelPixels(GdiCanvas &c, const std::u16string &text) {
  c.Fill(RGB(255, 255, 255));
  TextOutW(c.dc(), 2, 2, text.c_str(), static_cast<int>(text.size()));
  return std::vector<uint32_t>(c.bits(), c.bits() + size_t(c.width()) * c.height());
}

// Far more labels than the kept glyph runs: drawn again in the opposite order (those drawn
// last come from what was kept, the first ones are rendered anew), each gives its own pixels.
TEST(Text, ManyLabelsDrawnAgainGiveTheSamePixels) {
  GdiCanvas c(90, 24);
  HFONT f = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Sans");
  HGDIOBJ old = SelectObject(c.dc(), f);
  SetBkMode(c.dc(), TRANSPARENT);
  std::vector<std::u16string> labels;
  for (int i = 0; i < 600; ++i) {
    const std::string s = std::to_string(i * 7 - 2000) + " mV";
    labels.emplace_back(s.begin(), s.end());
  }
  std::vector<std::vector<uint32_t>> first;
  for (const auto &l : labels) first.push_back(LabelPixels(c, l));
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(first[0], LabelPixels(c, u""));
  for (size_t i = labels.size(); i-- > 0;)
    ASSERT_EQ(LabelPixels(c, labels[i]), first[i]) << "label " << i;
  SelectObject(c.dc(), old);
  DeleteObject(f);
}

// Widths come from what the thread has measured before: texts measured in another order, on a
// thread of their own, in faces that differ only in weight or size, measure the same.
TEST(Text, ExtentsDoNotDependOnWhatWasMeasuredBefore) {
  const std::u16string texts[] = {u"00:12:30.500", u"WWW iii", u"\u0166\u00e9\u00df\u4e2d",
                                  u"ab\U0001F600c"};
  const std::pair<int, int> faces[] = {{-13, FW_NORMAL}, {-13, FW_BOLD}, {-17, FW_NORMAL}};
  auto measure = [&](bool reversed) {
    std::vector<LONG> widths(std::size(texts) * std::size(faces));
    std::thread([&] {
      GdiCanvas c(8, 8);
      for (size_t k = 0; k < widths.size(); ++k) {
        const size_t i = reversed ? widths.size() - 1 - k : k;
        const auto [height, weight] = faces[i % std::size(faces)];
        HFONT f =
            CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Sans");
        HGDIOBJ old = SelectObject(c.dc(), f);
        const std::u16string &t = texts[i / std::size(faces)];
        SIZE size{};
        GetTextExtentPoint32W(c.dc(), t.c_str(), int(t.size()), &size);
        widths[i] = size.cx;
        SelectObject(c.dc(), old);
        DeleteObject(f);
      }
    }).join();
    return widths;
  };
  const auto first = measure(false);
  EXPECT_EQ(measure(true), first);
  EXPECT_NE(first[0], first[1]);  // bold is wider
}

// New texts are made of glyphs rendered one at a time: the same pixels as each text rendered
// whole, for glyphs whose ink overlaps (italics, kerning pairs), faces without smoothing and
// texts drawn opaque.
TEST(Text, TextsMadeOfKeptGlyphsGiveThePixelsOfTheWholeText) {
  struct Face {
    int height, weight;
    bool italic;
    DWORD quality;
    const char16_t *name;
  };
  const Face faces[] = {{-13, FW_NORMAL, false, 0, u"Sans"},
                        {-16, FW_BOLD, true, 0, u"Sans"},
                        {-11, FW_NORMAL, true, 0, u"Serif"},
                        {-13, FW_NORMAL, false, 0, u"Courier New"},
                        {-14, FW_NORMAL, false, NONANTIALIASED_QUALITY, u"Sans"},
                        {-40, FW_BOLD, true, 0, u"Serif"}};
  const std::u16string texts[] = {u"00:12:30.500", u"-1234.5 mV", u"AVAWAY ffi fl Tj",
                                  u"//\\\\||__", u"Wg jy \u0166\u00e9\u00df"};
  GdiCanvas c(320, 60);
  auto pixels = [&](const std::u16string &text, bool compose, int mode) {
    qv::gdi::ComposeGlyphs(compose);
    c.Fill(RGB(255, 255, 255));
    SetBkMode(c.dc(), mode);
    SetBkColor(c.dc(), RGB(250, 240, 200));
    SetTextColor(c.dc(), RGB(30, 40, 160));
    TextOutW(c.dc(), 3, 4, text.c_str(), static_cast<int>(text.size()));
    qv::gdi::ComposeGlyphs(true);
    return std::vector<uint32_t>(c.bits(), c.bits() + size_t(c.width()) * c.height());
  };
  const std::vector<uint32_t> blank = pixels(u"", true, TRANSPARENT);
  for (const Face &face : faces) {
    HFONT f = CreateFontW(face.height, 0, 0, 0, face.weight, face.italic, 0, 0, DEFAULT_CHARSET, 0,
                          0, face.quality, 0, face.name);
    HGDIOBJ old = SelectObject(c.dc(), f);
    for (const auto &text : texts)
      for (int mode : {TRANSPARENT, OPAQUE})
        // The glyphs rendered, then the same glyphs kept in another text.
        for (const std::u16string &t : {text, u"~" + text}) {
          const auto whole = pixels(t, false, mode);
          ASSERT_NE(whole, blank);
          EXPECT_EQ(pixels(t, true, mode), whole)
              << std::string(t.begin(), t.end()) << " in " << face.height;
        }
    SelectObject(c.dc(), old);
    DeleteObject(f);
  }
}

// Text through a clip of several rectangles (and a clipping rectangle of its own): the pixels
// of the same text drawn unclipped where the clip lets it through, the paper elsewhere; opaque
// backgrounds and boxes alike.
TEST(Text, ClippedTextKeepsTheUnclippedPixelsInsideTheClip) {
  GdiCanvas plain(160, 40), clipped(160, 40);
  HFONT f = CreateFontW(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Sans");
  // Two bars across the text with a hole in the first, and one rectangle cutting it too.
  HRGN rgn = CreateRectRgn(0, 4, 120, 14);
  HRGN second = CreateRectRgn(30, 20, 160, 34);
  HRGN hole = CreateRectRgn(40, 6, 60, 12);
  CombineRgn(rgn, rgn, second, RGN_OR);
  CombineRgn(rgn, rgn, hole, RGN_DIFF);
  const RECT box{10, 0, 110, 40};
  struct Case {
    int mode;
    UINT options;
  };
  const Case cases[] = {{TRANSPARENT, 0},
                        {OPAQUE, 0},
                        {TRANSPARENT, ETO_CLIPPED},
                        {OPAQUE, ETO_CLIPPED},
                        {TRANSPARENT, ETO_OPAQUE},
                        {TRANSPARENT, ETO_OPAQUE | ETO_CLIPPED}};
  const std::u16string text = u"Wg 12:30.5 mV";
  auto draw = [&](GdiCanvas &c, const Case &k, HRGN clip) {
    c.Fill(RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(c.dc(), f);
    SelectClipRgn(c.dc(), clip);
    SetBkMode(c.dc(), k.mode);
    SetBkColor(c.dc(), RGB(250, 230, 180));
    SetTextColor(c.dc(), RGB(20, 40, 160));
    ExtTextOutW(c.dc(), 4, 6, k.options, &box, text.c_str(), UINT(text.size()), nullptr);
    SelectClipRgn(c.dc(), nullptr);
    SelectObject(c.dc(), old);
  };
  for (const Case &k : cases) {
    draw(plain, k, nullptr);
    draw(clipped, k, rgn);
    int through = 0;
    for (int y = 0; y < plain.height(); ++y)
      for (int x = 0; x < plain.width(); ++x) {
        const bool inside = PtInRegion(rgn, x, y) &&
                            (!(k.options & ETO_CLIPPED) || (x >= box.left && x < box.right));
        const COLORREF want = inside ? plain.At(x, y) : RGB(255, 255, 255);
        if (inside && want != RGB(255, 255, 255)) ++through;
        ASSERT_EQ(clipped.At(x, y), want)
            << "at " << x << "," << y << " mode " << k.mode << " options " << k.options;
      }
    EXPECT_GT(through, 100) << "mode " << k.mode << " options " << k.options;
  }
  DeleteObject(hole);
  DeleteObject(second);
  DeleteObject(rgn);
  DeleteObject(f);
}

// A view's labels drawn again, opaque or not, in a DC whose clip has several rectangles: no
// heap allocation once each has been drawn twice (an opaque one is kept on its second draw).
TEST(Text, LabelsDrawnAgainAllocateNothing) {
  GdiCanvas c(400, 120);
  HFONT f = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Sans");
  HGDIOBJ old = SelectObject(c.dc(), f);
  HRGN rgn = CreateRectRgn(0, 0, 400, 120);
  HRGN hole = CreateRectRgn(100, 20, 140, 60);
  CombineRgn(rgn, rgn, hole, RGN_DIFF);
  SelectClipRgn(c.dc(), rgn);
  std::vector<std::u16string> labels;
  for (int i = 0; i < 40; ++i) {
    const std::string s = std::to_string(i * 25 - 500) + ".00 mV (channel " + std::to_string(i) + ")";
    labels.emplace_back(s.begin(), s.end());
  }
  auto frame = [&] {
    for (size_t i = 0; i < labels.size(); ++i) {
      SetBkMode(c.dc(), i % 2 ? OPAQUE : TRANSPARENT);
      const RECT r{int(i % 2) * 200, int(i / 2) * 6, int(i % 2) * 200 + 190, int(i / 2) * 6 + 16};
      if (i % 4 == 3)
        ExtTextOutW(c.dc(), r.left, r.top, ETO_OPAQUE | ETO_CLIPPED, &r, labels[i].c_str(),
                    UINT(labels[i].size()), nullptr);
      else
        TextOutW(c.dc(), r.left, r.top, labels[i].c_str(), int(labels[i].size()));
    }
  };
  frame();
  const std::vector<uint32_t> first(c.bits(), c.bits() + size_t(c.width()) * c.height());
  c.Fill(RGB(255, 255, 255));
  frame();
  c.Fill(RGB(255, 255, 255));
  gditest::StartCounting();
  frame();
  EXPECT_EQ(gditest::StopCounting(), 0);
  EXPECT_EQ(std::vector<uint32_t>(c.bits(), c.bits() + size_t(c.width()) * c.height()), first);
  SelectClipRgn(c.dc(), nullptr);
  SelectObject(c.dc(), old);
  DeleteObject(hole);
  DeleteObject(rgn);
  DeleteObject(f);
}

// Opaque labels drawn again come from their kept pixels: the first draw (in full), the second
// (which keeps them) and the next give the pixels of the full draw, over a striped paper (so
// coverage outside the box would show), for clips that cut the label, rectangles, alignments,
// advances given, colours and faces that change between draws (a face deleted and another made in
// its place), an overhanging italic that is drawn in full and a label reaching off the surface.
TEST(Text, KeptLabelsGiveThePixelsOfTheFullDraw) {
  struct Case {
    const char *name;
    int height, weight;
    bool italic;
    const char16_t *face, *text;
    int x, y;
    UINT options;
    RECT rect;
    UINT align;
    COLORREF bk, fg;
    bool clip, dx;
  };
  const COLORREF paleBk = RGB(250, 240, 200), blue = RGB(30, 40, 160);
  const Case cases[] = {
      {"plain", -13, FW_NORMAL, false, u"Sans", u"-12.5 mV", 6, 5, 0, {}, TA_LEFT, paleBk, blue},
      {"clip cuts it", -13, FW_NORMAL, false, u"Sans", u"-12.5 mV", 6, 5, 0, {}, TA_LEFT, paleBk,
       blue, true},
      {"another text colour", -13, FW_NORMAL, false, u"Sans", u"-12.5 mV", 6, 5, 0, {}, TA_LEFT,
       paleBk, RGB(200, 0, 0)},
      {"another background", -13, FW_NORMAL, false, u"Sans", u"-12.5 mV", 6, 5, 0, {}, TA_LEFT,
       RGB(0, 0, 0), RGB(200, 0, 0)},
      {"another face in place of the deleted one", -16, FW_BOLD, false, u"Serif", u"-12.5 mV", 6,
       5, 0, {}, TA_LEFT, paleBk, blue},
      {"moved and centred on its bottom", -13, FW_NORMAL, false, u"Sans", u"-12.5 mV", 60, 30, 0,
       {}, TA_CENTER | TA_BOTTOM, paleBk, blue},
      {"current position", -13, FW_NORMAL, false, u"Sans", u"-12.5 mV", 0, 0, 0, {},
       TA_UPDATECP, paleBk, blue},
      {"advances given", -13, FW_NORMAL, false, u"Sans", u"-12.5 mV", 6, 5, 0, {}, TA_LEFT,
       paleBk, blue, false, true},
      {"opaque rectangle", -13, FW_NORMAL, false, u"Sans", u"00:12:30.500", 4, 8,
       ETO_OPAQUE | ETO_CLIPPED, {2, 6, 110, 26}, TA_LEFT, paleBk, blue, true},
      {"rectangle cutting the text", -13, FW_NORMAL, false, u"Sans", u"00:12:30.500", 4, 8,
       ETO_OPAQUE | ETO_CLIPPED, {2, 6, 40, 26}, TA_LEFT, paleBk, blue},
      {"off the left edge", -13, FW_NORMAL, false, u"Sans", u"Wg 12 mV", -9, 3, 0, {}, TA_LEFT,
       paleBk, blue},
      {"overhanging italic", -40, FW_BOLD, true, u"Serif", u"Wf", 6, 2, 0, {}, TA_LEFT, paleBk,
       blue},
  };
  GdiCanvas c(140, 48);
  HRGN rgn = CreateRectRgn(0, 0, 30, 48);
  HRGN second = CreateRectRgn(40, 9, 140, 14);
  CombineRgn(rgn, rgn, second, RGN_OR);
  struct Drawn {
    std::vector<uint32_t> px;
    POINT cur;
  };
  auto draw = [&](const Case &k, bool keep) {
    qv::gdi::KeepLabelPixels(keep);
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x)
        c.bits()[size_t(y) * c.width() + x] = (y / 2 + x / 3) % 2 ? 0xFFFFFFFFu : 0xFF204060u;
    // A face of its own each time: deleted after, another takes its place.
    HFONT f = CreateFontW(k.height, 0, 0, 0, k.weight, k.italic, 0, 0, DEFAULT_CHARSET, 0, 0, 0,
                          0, k.face);
    HGDIOBJ old = SelectObject(c.dc(), f);
    SelectClipRgn(c.dc(), k.clip ? rgn : nullptr);
    SetBkMode(c.dc(), OPAQUE);
    SetBkColor(c.dc(), k.bk);
    SetTextColor(c.dc(), k.fg);
    SetTextAlign(c.dc(), k.align);
    MoveToEx(c.dc(), 20, 10, nullptr);
    const std::u16string text = k.text;
    std::vector<INT> dx(text.size(), 9);
    if (k.dx) dx[1] = 3;
    ExtTextOutW(c.dc(), k.x, k.y, k.options, k.options ? &k.rect : nullptr, text.c_str(),
                UINT(text.size()), k.dx ? dx.data() : nullptr);
    Drawn d{std::vector<uint32_t>(c.bits(), c.bits() + size_t(c.width()) * c.height()), {}};
    GetCurrentPositionEx(c.dc(), &d.cur);
    SetTextAlign(c.dc(), TA_LEFT);
    SelectClipRgn(c.dc(), nullptr);
    SelectObject(c.dc(), old);
    DeleteObject(f);
    qv::gdi::KeepLabelPixels(true);
    return d;
  };
  for (const Case &k : cases) {
    const Drawn full = draw(k, false);
    for (const char *which : {"first", "second", "again"}) {
      const Drawn kept = draw(k, true);
      EXPECT_EQ(kept.px, full.px) << k.name << ", " << which;
      EXPECT_EQ(kept.cur.x, full.cur.x) << k.name << ", " << which;
    }
  }
  // The italic reaches past its box: what is drawn there lies over the paper's stripes.
  const Case &italic = cases[std::size(cases) - 1];
  const Drawn over = draw(italic, true);
  HFONT f = CreateFontW(-40, 0, 0, 0, FW_BOLD, 1, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Serif");
  HGDIOBJ old = SelectObject(c.dc(), f);
  SIZE size{};
  GetTextExtentPoint32W(c.dc(), italic.text, 2, &size);
  SelectObject(c.dc(), old);
  DeleteObject(f);
  const std::vector<uint32_t> paper = draw({"", -13, 0, false, u"Sans", u" ", 200, 0}, false).px;
  int outside = 0;
  for (int y = 0; y < c.height(); ++y)
    for (int x = italic.x + size.cx; x < c.width(); ++x)
      outside += over.px[size_t(y) * c.width() + x] != paper[size_t(y) * c.width() + x];
  EXPECT_GT(outside, 0);
  DeleteObject(second);
  DeleteObject(rgn);
}

// A monochrome bitmap gets the label as drawn there in full, not the pixels kept for it on a
// colour surface in the same two colours (whose edges are shades between them).
TEST(Text, KeptLabelsFollowTheSurfaceKind) {
  const std::u16string text = u"-12.5 mV";
  HFONT f = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Sans");
  auto label = [&](HDC dc) {
    HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutW(dc, 2, 2, text.c_str(), int(text.size()));
    SelectObject(dc, old);
  };
  GdiCanvas colour(80, 20);
  for (int i = 0; i < 3; ++i) label(colour.dc());
  HDC mdc = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateBitmap(80, 20, 1, 1, nullptr);
  HGDIOBJ oldBm = SelectObject(mdc, mono);
  auto pixels = [&](bool keep) {
    qv::gdi::KeepLabelPixels(keep);
    PatBlt(mdc, 0, 0, 80, 20, BLACKNESS);
    label(mdc);
    qv::gdi::KeepLabelPixels(true);
    std::string map;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 80; ++x) map += GetPixel(mdc, x, y) == RGB(0, 0, 0) ? '#' : '.';
    return map;
  };
  const std::string full = pixels(false);
  EXPECT_NE(full.find('.'), std::string::npos);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pixels(true), full) << "draw " << i;
  SelectObject(mdc, oldBm);
  DeleteObject(mono);
  DeleteDC(mdc);
  DeleteObject(f);
}

// The kept labels against a plain model of the admission and the bound: a key gets an entry
// when it comes again while among the keys seen lately (two generations of half the entries
// each), the most recently used stay, found by their keys among others of the same probe
// sequence, and the bound on bytes takes the oldest.
TEST(Text, KeptLabelsKeepTheMostRecentWithinTheBound) {
  constexpr size_t kEntries = 8, kBytes = 6 * 64 * sizeof(uint32_t);
  qv::gdi::KeptLabels cache(kEntries, kBytes);
  std::list<std::pair<std::string, size_t>> model;  // newest first: key, pixels
  std::set<std::string> newer, older;               // seen without an entry
  int admitted = 0, noted = 0;
  std::mt19937 random(7);
  for (int step = 0; step < 4000; ++step) {
    const std::string key = "label " + std::to_string(random() % 20);
    auto it = std::find_if(model.begin(), model.end(), [&](auto &m) { return m.first == key; });
    qv::gdi::KeptLabel *e = cache.Admit(key, std::hash<std::string>{}(key));
    if (it != model.end()) {
      ASSERT_NE(e, nullptr) << key << " at step " << step;
      ASSERT_EQ(e->total, int(it->second) + 1);
      model.splice(model.begin(), model, it);
      continue;
    }
    if (!newer.count(key) && !older.count(key)) {
      ASSERT_EQ(e, nullptr) << key << " seen first at step " << step;
      if (newer.size() == kEntries / 2) older = std::exchange(newer, {});
      newer.insert(key);
      ++noted;
      continue;
    }
    ASSERT_NE(e, nullptr) << key << " seen again at step " << step;
    ASSERT_EQ(e->total, 0) << "a new entry's layout is empty";
    ++admitted;
    if (model.size() == kEntries) model.pop_back();
    const size_t n = random() % 3 ? 64 : 0;
    e->total = int(n) + 1;
    e->px.assign(n, 0);
    e->px.shrink_to_fit();
    model.emplace_front(key, n);
    ASSERT_TRUE(cache.Account(*e));
    size_t bytes = 0;
    for (auto m = model.begin(); m != model.end();) {
      bytes += m->second * sizeof(uint32_t);
      m = bytes > kBytes ? model.erase(m, model.end()) : std::next(m);
    }
    ASSERT_EQ(cache.size(), model.size()) << "step " << step;
    ASSERT_LE(cache.bytes(), kBytes);
  }
  // Both ways taken often.
  EXPECT_GT(admitted, 200);
  EXPECT_GT(noted, 200);
}

// Coverage blended a row at a time gives each channel (c * a + d * (255 - a) + 127) / 255, made
// opaque, and leaves pixels without coverage as they were; for every coverage value, on rows
// long and short (the vector lanes and the rest).
TEST(Text, CoverageBlendsAsThePlainFormula) {
  const uint32_t colours[] = {0x00000000u, 0x00FFFFFFu, 0x001428A0u, 0x00FF0080u};
  const uint32_t papers[] = {0xFFFFFFFFu, 0x00000000u, 0x80C0E0F0u, 0x12345678u};
  for (uint32_t colour : colours)
    for (uint32_t paper : papers)
      for (size_t n : {size_t{1}, size_t{7}, size_t{256}, size_t{263}}) {
        std::vector<uint8_t> coverage(n);
        std::vector<uint32_t> row(n);
        for (size_t i = 0; i < n; ++i) {
          coverage[i] = uint8_t(n == 1 ? 128 : (i * 37 + n) % 256);
          row[i] = paper + uint32_t(i * 0x00010203u);
        }
        const std::vector<uint32_t> before = row;
        qv::gdi::BlendCoverageRow(row.data(), coverage.data(), n, colour);
        for (size_t i = 0; i < n; ++i) {
          const unsigned a = coverage[i];
          uint32_t want = before[i];
          if (a) {
            want = 0xFF000000u;
            for (int shift : {0, 8, 16}) {
              const uint32_t c = (colour >> shift) & 0xFF, d = (before[i] >> shift) & 0xFF;
              want |= ((c * a + d * (255 - a) + 127) / 255) << shift;
            }
          }
          ASSERT_EQ(row[i], want) << "pixel " << i << " of " << n << " coverage " << a;
        }
      }
}

}  // namespace
