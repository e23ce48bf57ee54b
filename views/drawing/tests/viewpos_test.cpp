/*
 * Exercises the mapping between recording positions (segment and tick) and pixels. SetRange
 * chooses the visible span, SetTicksPerPixel or FitToWidth sets the zoom, and PositionToPixel,
 * PixelToPosition and SnapPixel then convert on that layout. Records are separated by gaps whose
 * width is fixed in pixels and does not scale with the zoom, which is why many expected values are
 * ticks plus a gap. Refused input must leave the earlier range and zoom in force.
 */
#include "views/drawing/viewpos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "controls/scales/scale.h"
#include "views/testing/recording_fixture.h"

namespace {

using drawtest::Flat;
using drawtest::Recording;
using TrevoDraw::FloatingViewPos;
using TrevoDraw::SegPos;

// Each test gets its own device. TearDown runs after the test body has returned, so layouts
// declared there are gone before the device is deleted.
class ViewPosTest : public ::testing::Test {
 protected:
  void SetUp() override { dc = qv::gdi::CreateRecordingDC(800, 200); }
  void TearDown() override { DeleteDC(dc); }
  HDC dc = nullptr;
};

TEST_F(ViewPosTest, MeasuresMillimetresAndGapsOnTheDevice) {
  Recording rec({{{Flat(10)}}});
  FloatingViewPos vp(rec.data, dc);
  EXPECT_EQ(vp.boundaryLineWidth, 3);  // int(96 / 25.4)
  EXPECT_EQ(vp.narrowInset, 3);
  EXPECT_EQ(vp.wideInset, 3);
  EXPECT_EQ(vp.narrowGap, 9);
  TrevoScale scale;
  scale.CreateFonts(dc);
  // The wide gap holds ten digits of the scale's normal font plus an inset of 3 pixels on either
  // side.
  EXPECT_EQ(vp.wideGap, TextExtent(dc, scale.GetFont(Scale::kNormalFont), u"0000000000").cx + 6);
  EXPECT_FALSE(vp.HasTable());  // (0,0)-(0,0)
  EXPECT_EQ(vp.GetWidth(), 0);
}

TEST_F(ViewPosTest, FitsOneRecordWithoutGaps) {
  Recording rec({{{Flat(10000)}}});
  FloatingViewPos vp(rec.data, dc);
  ASSERT_EQ(vp.SetRange({0, 0}, {0, 9999}, false), S_OK);
  ASSERT_EQ(vp.FitToWidth(1000), S_OK);
  // The fit spreads the distance from the first to the last tick, 9999, over the width, so the
  // last tick falls exactly on pixel 1000.
  EXPECT_DOUBLE_EQ(vp.TicksPerPixel(), 9.999);
  EXPECT_DOUBLE_EQ(vp.PositionToPixel({0, 0}), 0);
  EXPECT_DOUBLE_EQ(vp.PositionToPixel({0, 9999}), 1000);
  EXPECT_EQ(vp.GetWidth(), 1000);
  EXPECT_EQ(vp.FitToWidth(0), E_FAIL);
  EXPECT_EQ(vp.FitToWidth(-5), E_FAIL);
  // The two refused widths did not touch the zoom.
  EXPECT_DOUBLE_EQ(vp.TicksPerPixel(), 9.999);
}

TEST_F(ViewPosTest, RecordsAreSeparatedByTheNarrowOrTheWideGap) {
  for (bool channelSet : {false, true}) {
    SCOPED_TRACE(channelSet);
    // Segment 0 is the first record; segments 1 and 2 together form the second, so only segment 1
    // has a gap before it.
    Recording rec({{{Flat(100)}}, {{Flat(50), Flat(50)}, channelSet}});
    FloatingViewPos vp(rec.data, dc);
    const int gap = channelSet ? vp.wideGap : vp.narrowGap;
    EXPECT_EQ(vp.GapBefore(0), 0);
    EXPECT_EQ(vp.GapBefore(1), gap);
    EXPECT_EQ(vp.GapBefore(2), 0);  // continues its record
    // Tick 50 is one past the last tick of segment 2, which a range may name as its end. The width
    // then counts all 200 ticks.
    ASSERT_EQ(vp.SetRange({0, 0}, {2, 50}, false), S_OK);
    EXPECT_DOUBLE_EQ(vp.TableEntry(1), 100);  // the gap begins where record 0 ends
    EXPECT_DOUBLE_EQ(vp.PositionToPixel({1, 0}), 100 + gap);
    EXPECT_DOUBLE_EQ(vp.PositionToPixel({2, 0}), 150 + gap);
    EXPECT_EQ(vp.GetWidth(), 200 + gap);
    EXPECT_DOUBLE_EQ(vp.RecordEndPixel(0), 100);
    EXPECT_DOUBLE_EQ(vp.RecordEndPixel(1), 200 + gap);
  }
}

TEST_F(ViewPosTest, PixelsAndPositionsRoundTripAtAnyZoomAndScroll) {
  Recording rec({{{Flat(40), Flat(25)}}, {{Flat(30)}, true}, {{Flat(17)}}});
  FloatingViewPos vp(rec.data, dc);
  for (double tpp : {1.0, 0.25, 3.0}) {
    // The second start lies inside a segment, so pixel 0 falls on tick 7 rather than on a
    // segment's beginning.
    for (SegPos start : {SegPos{0, 0}, SegPos{1, 7}}) {
      SCOPED_TRACE(testing::Message() << tpp << " from " << start.segment << "," << start.tick);
      ASSERT_EQ(vp.SetRange(start, {3, 16}, false), S_OK);
      ASSERT_EQ(vp.SetTicksPerPixel(tpp), S_OK);
      EXPECT_DOUBLE_EQ(vp.PositionToPixel(start), 0);
      for (LONG s = start.segment; s <= 3; ++s) {
        // Steps by about one pixel. At 0.25 ticks a pixel the cast gives 0, and the lower bound of
        // 1 keeps the loop moving.
        for (LONG t = s == start.segment ? start.tick : 0; t < vp.Segment(s).length;
             t += std::max<LONG>(1, LONG(tpp))) {
          const auto place = vp.PixelToPosition(vp.PositionToPixel({s, t}));
          ASSERT_EQ(place.position, (SegPos{s, t})) << s << "," << t;
          ASSERT_EQ(place.gap, 0);
        }
      }
    }
  }
}

TEST_F(ViewPosTest, SnapsGapPixelsToTheNearerRecord) {
  Recording rec({{{Flat(100)}}, {{Flat(100)}}});
  FloatingViewPos vp(rec.data, dc);
  ASSERT_EQ(vp.SetRange({0, 0}, {1, 99}, false), S_OK);
  // The 9-pixel gap covers x 100 to 109; record 1's data begin at 109.
  struct Row {
    int x;
    SegPos position;
    int snapped;
  };
  const Row rows[] = {
      {107, {1, 0}, 109},   // 2.5 mm into the gap: forward to the next record
      {105, {1, 0}, 109},   // exactly half the gap (4 pixels) still forward
      {103, {0, 99}, 100},  // 1 mm in: back to the previous record's last tick, the gap's start
      {0, {0, 0}, 0},      {-20, {0, 0}, 0}, {150, {1, 41}, 150},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.x);
    // SnapPixel also writes the snapped pixel back into its argument, so it works on a copy of the
    // row's value.
    int x = r.x;
    EXPECT_EQ(vp.SnapPixel(x), r.position);
    EXPECT_EQ(x, r.snapped);
  }
  const auto place = vp.PixelToPosition(103);
  // Inside a gap the result tells how far the next record is: 109 - 103 = 6. On data it is 0.
  EXPECT_DOUBLE_EQ(place.gap, 6);
}

TEST_F(ViewPosTest, ZoomedInSnapsToTheNearerTick) {
  Recording rec({{{Flat(100)}}});
  FloatingViewPos vp(rec.data, dc);
  ASSERT_EQ(vp.SetRange({0, 0}, {0, 99}, false), S_OK);
  ASSERT_EQ(vp.SetTicksPerPixel(0.25), S_OK);  // 4 pixels a tick
  struct Row {
    int x, tick, snapped;
  };
  // x is divided by 4 and halves go up: 5 is 1.25 and goes to tick 1 at pixel 4, while 6 is 1.5
  // and goes to tick 2 at pixel 8.
  const Row rows[] = {{5, 1, 4}, {6, 2, 8}, {7, 2, 8}, {9, 2, 8}, {10, 3, 12}};
  for (const Row &r : rows) {
    int x = r.x;
    EXPECT_EQ(vp.SnapPixel(x).tick, r.tick) << r.x;
    EXPECT_EQ(x, r.snapped) << r.x;
  }
  // At one tick a pixel or more x stays.
  ASSERT_EQ(vp.SetTicksPerPixel(2), S_OK);
  int x = 7;
  EXPECT_EQ(vp.SnapPixel(x).tick, 14);
  EXPECT_EQ(x, 7);
}

TEST_F(ViewPosTest, AFitTheGapsFillFailsAndKeepsTheScaling) {
  Recording rec({{{Flat(10)}}, {{Flat(10)}}});
  FloatingViewPos vp(rec.data, dc);
  ASSERT_EQ(vp.SetRange({0, 0}, {1, 9}, false), S_OK);
  ASSERT_EQ(vp.SetTicksPerPixel(0.5), S_OK);
  EXPECT_EQ(vp.FitToWidth(10), E_FAIL);  // 9-pixel gap + 1
  EXPECT_EQ(vp.TicksPerPixel(), 0.5);
  // Of 29 pixels the gap takes 9 and one more is held back, leaving 19 for the 19 ticks between
  // the ends. The resulting width is 19 + 9 = 28.
  ASSERT_EQ(vp.FitToWidth(29), S_OK);  // 19 ticks over 19 pixels
  EXPECT_DOUBLE_EQ(vp.TicksPerPixel(), 1);
  EXPECT_EQ(vp.GetWidth(), 28);
  // A range fitted as it is set, to the width the last fit left.
  ASSERT_EQ(vp.SetRange({0, 0}, {0, 5}, true), S_OK);
  EXPECT_DOUBLE_EQ(vp.TicksPerPixel(), 5.0 / 28);
}

TEST_F(ViewPosTest, RefusesBadScalingAndRanges) {
  Recording rec({{{Flat(100)}}, {{Flat(100)}}});
  FloatingViewPos vp(rec.data, dc);
  ASSERT_EQ(vp.SetRange({0, 10}, {1, 50}, false), S_OK);
  // 90 ticks remain of the first record, then come the 9-pixel gap and 50 ticks, so this is 149 at
  // the initial one tick a pixel.
  const double before = vp.PositionToPixel({1, 50});
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(vp.SetTicksPerPixel(bad), E_INVALIDARG) << bad;
    EXPECT_EQ(vp.TicksPerPixel(), 1);
    EXPECT_EQ(vp.PositionToPixel({1, 50}), before);
  }
  EXPECT_EQ(vp.SetRange({1, 0}, {0, 5}, false), E_INVALIDARG);  // end before start
  EXPECT_EQ(vp.SetRange({0, 50}, {0, 10}, false), E_INVALIDARG);
  EXPECT_EQ(vp.SetRange({0, 0}, {7, 0}, false), E_INVALIDARG);  // beyond the data
  // The three refused ranges changed neither the start nor the table.
  EXPECT_EQ(vp.Start(), (SegPos{0, 10}));
  EXPECT_TRUE(vp.HasTable());
  // A segment index of -1 makes the range invalid: nothing is laid out.
  EXPECT_EQ(vp.SetRange({-1, 0}, {1, 5}, false), S_OK);
  EXPECT_EQ(vp.Start(), SegPos{});
  EXPECT_EQ(vp.End(), SegPos{});
  EXPECT_FALSE(vp.HasTable());
  EXPECT_EQ(vp.PositionToPixel({0, 0}), 0);
  EXPECT_FALSE(vp.PixelToPosition(10).position.Valid());
  // Outside the table positions answer 0.
  ASSERT_EQ(vp.SetRange({1, 0}, {1, 50}, false), S_OK);
  // The range begins at segment 1, so segment 0 has no place in the table.
  EXPECT_EQ(vp.PositionToPixel({0, 5}), 0);
}

TEST_F(ViewPosTest, AnEmptySegmentAnswersTickZero) {
  Recording rec({{{Flat(20), {}}}, {{Flat(20)}}});
  FloatingViewPos vp(rec.data, dc);
  ASSERT_EQ(vp.Segment(1).length, 0);
  ASSERT_EQ(vp.SetRange({0, 0}, {1, 0}, false), S_OK);
  // Past x 20 lies segment 1, which has no ticks.
  const auto place = vp.PixelToPosition(25);
  EXPECT_EQ(place.position.segment, 1);
  // Limiting the tick to length - 1 alone would give -1 for a segment of length 0.
  EXPECT_EQ(place.position.tick, 0);
}

}  // namespace
