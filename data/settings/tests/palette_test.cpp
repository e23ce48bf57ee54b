// The colour palette's choice and nearest-colour rule, and the display-range routines.
#include <cmath>
#include <limits>

#include "data/settings/palette.h"
#include "data/settings/scalerange.h"
#include "data/settings/tests/settings_fixtures.h"

using namespace settingstest;

namespace {

// Checks how the shared colour palette is chosen and searched, and how display ranges are widened
// and read. The palette is one object for the whole process, so the fixture selects the
// true-colour one before each lookup test, while the test of the choice itself runs in a child
// process. The range tests do not need the palette.
class Palette : public SettingsTest {};

TEST_F(Palette, NearestTraceIndexByExactMatchThenHue) {
  const ColourPalette &p = ColourPalette::Get();
  struct Case {
    COLORREF colour;
    WORD index;
  } cases[] = {
      {Rgb(0, 0, 0), 17},     // black: exact match, not hue -1
      {Rgb(50, 50, 50), 0},   // a grey has hue 0: entries 0 and 16 tie, the first wins
      {Rgb(0, 64, 255), 10},  // exact
      {Rgb(255, 0, 21), 15},  // hue about 355: near 337 (15), not 0 (index 0) across 360
      {Rgb(200, 0, 0), 0},    // hue 0
  };
  for (const Case &c : cases)
    EXPECT_EQ(p.NearestTraceColourIndex(c.colour), c.index) << std::hex << c.colour;
}

TEST_F(Palette, DefaultChannelColoursFollowTheTraceOrder) {
  const ColourPalette &p = ColourPalette::Get();
  EXPECT_EQ(p.DefaultTraceIndex(0), 0);
  EXPECT_EQ(p.DefaultTraceIndex(1), 10);
  EXPECT_EQ(p.DefaultTraceIndex(17), 17);
  // There are 18 trace colours, so channel 18 starts over with the first.
  EXPECT_EQ(p.DefaultTraceIndex(18), p.DefaultTraceIndex(0));
  EXPECT_EQ(p.TraceColour(p.DefaultTraceIndex(18)), Rgb(213, 0, 0));
  EXPECT_EQ(p.DefaultGraticuleIndex(), 11);
  EXPECT_EQ(p.DefaultGraticuleColour(), Rgb(64, 255, 255));
  EXPECT_EQ(p.DarkTraceColour(17), Rgb(255, 255, 255));
  EXPECT_EQ(ColourHue(Rgb(0, 0, 0)), -1);
}

// A fresh process: the first choice is the small palette.
TEST(PaletteChoice, LowToTrueColourSwitchesAndNeverBack) {
  // This style runs the test binary anew for the child, so no palette chosen by an earlier test is
  // in place. Once the large palette is chosen, it cannot be undone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ColourPalette::ChooseForDepth(8);
        const ColourPalette &p = ColourPalette::Get();
        bool ok = p.lowColour && p.traceCount == 12 && p.DefaultGraticuleIndex() == 11 &&
                  p.TraceColour(1) == Rgb(0, 0, 255);
        ColourPalette::ChooseForDepth(32);
        ok = ok && !p.lowColour && p.traceCount == 18 && p.defaultGraticule == 29;
        ColourPalette::ChooseForDepth(8);
        ok = ok && !p.lowColour && p.traceCount == 18;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Both ends move out by a tenth of the span, so 10 and 0 become 11 and -1. With equal ends it is a
// tenth of the value's size, and 0 with 0 becomes 10 and -10 with the answer false.
TEST(ScaleRange, ExpandScaleRangeVectors) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double top, bottom, wantTop, wantBottom;
    bool answer;
  } cases[] = {
      {5, 5, 5.5, 4.5, true}, {0, 0, 10, -10, false},    {-5, -5, -4.5, -5.5, true},
      {10, 0, 11, -1, true},  {inf, 0, inf, -inf, true},
  };
  for (const Case &c : cases) {
    double top = c.top, bottom = c.bottom;
    EXPECT_EQ(ExpandScaleRange(top, bottom), c.answer) << c.top << " " << c.bottom;
    EXPECT_DOUBLE_EQ(top, c.wantTop);
    // Arithmetic on an infinite span may give infinity or NaN, and either is accepted.
    if (std::isinf(c.wantBottom))
      EXPECT_TRUE(std::isnan(bottom) || std::isinf(bottom));
    else
      EXPECT_DOUBLE_EQ(bottom, c.wantBottom);
  }
}

TEST(ScaleRange, ReadScaleRangeByFormatVersion) {
  Bytes words;
  PutU32(words, 10);
  // Read as signed, this word would give -1.
  PutU32(words, 0xFFFFFFFFu);  // unsigned
  InStream old(words, 3);
  ScaleRange r;
  ReadScaleRange(old.in, r);
  EXPECT_EQ(r.top, 10.0);
  EXPECT_EQ(r.bottom, 4294967295.0);

  Bytes doubles;
  PutF64(doubles, 1.5);
  PutF64(doubles, -2.5);
  InStream current(doubles, 4);
  ReadScaleRange(current.in, r);
  EXPECT_EQ(r.top, 1.5);
  EXPECT_EQ(r.bottom, -2.5);

  // Cut short: state 2, the missing value reads as 0.
  Bytes half;
  PutF64(half, 7);
  InStream cut(half, 4);
  // The range still holds -2.5 as its bottom from the read above, so the 0 shows that the missing
  // value was overwritten.
  ReadScaleRange(cut.in, r);
  EXPECT_EQ(cut.in.State(), ZEL::BinStream::kShort);
  EXPECT_EQ(r.top, 7.0);
  EXPECT_EQ(r.bottom, 0.0);
}

}  // namespace
