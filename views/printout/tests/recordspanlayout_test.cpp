/*
 * Checks how RecordSpanLayout turns a record and tick into an x and back, across the gaps it puts
 * between records. The tests build flat records and a layout on the fixture's DC, and where
 * records meet they install a query that says which gaps are wide. FitToWidth then spreads the
 * ticks over the pixels the gaps leave, and the expected x values follow from that scale. The last
 * test is about the spacing of time ticks at printer resolution.
 */
#include "views/printout/recordspanlayout.h"

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/gdi/recording.h"
#include "views/testing/recording_fixture.h"
#include "views/drawing/timeticks.h"

namespace {

using drawtest::Flat;
using drawtest::Recording;
using TrevoLib::RecordSpanLayout;
using TrevoLib::SegPos;

// A segment with this value means that there is no position.
constexpr LONG kNone = 0x7FFFFFFF;

class RecordSpanLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { dc = qv::gdi::CreateRecordingDC(800, 200); }
  void TearDown() override { DeleteDC(dc); }
  HDC dc = nullptr;
};

TEST_F(RecordSpanLayoutTest, OneRecordFillsTheWidthWithoutGaps) {
  Recording rec({{{Flat(2000)}}});
  RecordSpanLayout layout(rec.data, {0, 100}, {0, 1100}, dc);
  EXPECT_EQ(layout.narrowGap, 9);  // 3 mm at 96 dpi
  EXPECT_EQ(layout.separatorWidth, 3);
  // The span of 1000 ticks fills 500 pixels, 2 ticks a pixel. It begins at tick 100, so that tick
  // is x 0.
  ASSERT_TRUE(layout.FitToWidth(500));
  EXPECT_DOUBLE_EQ(layout.TicksPerPixel(), 2.0);
  EXPECT_DOUBLE_EQ(layout.PositionToX({0, 100}), 0.0);
  EXPECT_DOUBLE_EQ(layout.PositionToX({0, 1100}), 500.0);
  EXPECT_EQ(layout.Width(), 500);
}

TEST_F(RecordSpanLayoutTest, TwoRecordsEndOnePixelShortOfTheWidthPastTheGap) {
  Recording rec({{{Flat(1000)}}, {{Flat(1000)}}});
  RecordSpanLayout layout(rec.data, {0, 0}, {1, 1000}, dc);
  // Set before FitToWidth, which needs the widths of the gaps. False for every record makes all
  // the gaps narrow.
  layout.SetChangedQuery([](IRecordData *, DWORD) { return false; });
  ASSERT_TRUE(layout.FitToWidth(1010));
  // The gap and the last pixel leave 1000 pixels for 2000 ticks, 2 ticks a pixel. Record 0
  // therefore ends at 500, record 1 starts past the gap at 509, and the span ends at 1009.
  EXPECT_DOUBLE_EQ(layout.TicksPerPixel(), 2000.0 / (1010 - 9 - 1));
  EXPECT_DOUBLE_EQ(layout.PositionToX({1, 1000}), 1009.0);
  EXPECT_DOUBLE_EQ(layout.PositionToX({1, 0}), 509.0);
  EXPECT_DOUBLE_EQ(layout.RecordEndToX(0), 500.0);
  EXPECT_DOUBLE_EQ(layout.RecordEndToX(5), 1009.0);  // past the end: the span's end
  // An x past a record's data takes its last tick.
  SegPos p;
  // 499.9 pixels are 999.8 ticks, which gives 999, the last tick of a record whose ticks run from
  // 0 to 999.
  EXPECT_DOUBLE_EQ(layout.XToPosition(499.9, p), 0.0);
  EXPECT_EQ(p, (SegPos{0, 999}));
}

TEST_F(RecordSpanLayoutTest, SnapsEachHalfOfANarrowGapToItsSide) {
  Recording rec({{{Flat(1000)}}, {{Flat(1000)}}});
  RecordSpanLayout layout(rec.data, {0, 0}, {1, 1000}, dc);
  layout.SetChangedQuery([](IRecordData *, DWORD) { return false; });
  ASSERT_TRUE(layout.FitToWidth(1010));  // the gap before record 1: x 500 to 509
  struct Case {
    double x;
    SegPos position;
    double snapped;
  } cases[] = {
      {502, {0, 999}, 500},  // 7 px before the data: back to the previous record's end
      {505, {1, 0}, 509},    // 4 px before, within half the gap: on to tick 0
      {508, {1, 0}, 509},
      {-3, {0, 0}, 0},
  };
  for (const Case &c : cases) {
    // SnapX overwrites its argument with the snapped x, so it gets a copy and the case keeps its
    // value for the messages.
    double x = c.x;
    EXPECT_EQ(layout.SnapX(x), c.position) << c.x;
    EXPECT_DOUBLE_EQ(x, c.snapped) << c.x;
  }
}

TEST_F(RecordSpanLayoutTest, InAWideGapOnlyTheLastHalfNarrowGapSnapsForward) {
  Recording rec({{{Flat(100)}}, {{Flat(100)}}, {{Flat(100)}}});
  RecordSpanLayout layout(rec.data, {0, 0}, {2, 100}, dc);
  layout.SetChangedQuery([](IRecordData *, DWORD record) { return record == 2; });
  ASSERT_TRUE(layout.FitToWidth(600));
  // Record 0 has no gap: data from x 0.
  EXPECT_DOUBLE_EQ(layout.PositionToX({0, 0}), 0.0);
  const double data = layout.PositionToX({2, 0});
  const double slot = layout.RecordEndToX(1);
  // data is where record 2 begins and slot is where record 1 ends. The cases are placed relative
  // to both, so the test stops if the gap between them isn't the wide one.
  ASSERT_DOUBLE_EQ(data - slot, layout.wideGap);
  struct Case {
    double x;
    SegPos position;
  } cases[] = {
      {data - 2, {2, 0}},
      {data - layout.narrowGap / 2 + 0.5, {2, 0}},
      {data - layout.narrowGap, {1, 99}},           // where a narrow gap would snap forward
      {slot + layout.wideGap / 2.0, {1, 99}},
      {slot + 1, {1, 99}},
  };
  for (const Case &c : cases) {
    double x = c.x;
    EXPECT_EQ(layout.SnapX(x), c.position) << c.x - slot;
  }
}

TEST_F(RecordSpanLayoutTest, ChangedUnitsWidenTheGapAndAreAskedOncePerRecord) {
  Recording rec({{{Flat(100)}}, {{Flat(100)}}, {{Flat(100)}}});
  int asked = 0;
  RecordSpanLayout layout(rec.data, {0, 0}, {2, 100}, dc);
  layout.SetChangedQuery([&](IRecordData *, DWORD record) {
    ++asked;
    return record == 2;
  });
  ASSERT_GT(layout.wideGap, layout.narrowGap);
  // The first record of the span has no gap in front, so the query isn't asked about it.
  EXPECT_EQ(layout.GapBefore(0), 0);
  EXPECT_EQ(layout.GapBefore(1), layout.narrowGap);
  EXPECT_EQ(layout.GapBefore(2), layout.wideGap);
  // From here on the widths must come from the stored answers: fitting, mapping and asking again
  // may not raise the count.
  const int afterSpan = asked;
  layout.FitToWidth(400);
  layout.PositionToX({2, 50});
  layout.GapBefore(2);
  EXPECT_EQ(asked, afterSpan);
  EXPECT_EQ(afterSpan, 2);  // records 1 and 2, once each
}

TEST_F(RecordSpanLayoutTest, EmptySpansAnswerNothing) {
  Recording rec({{{Flat(100)}}});
  // Three kinds of empty span: start and end equal, no start, and no end.
  const SegPos ends[][2] = {{{0, 5}, {0, 5}}, {{kNone, 0}, {0, 50}}, {{0, 0}, {kNone, kNone}}};
  for (const auto &e : ends) {
    RecordSpanLayout layout(rec.data, e[0], e[1], dc);
    EXPECT_FALSE(layout.HasTable());
    EXPECT_DOUBLE_EQ(layout.PositionToX({0, 10}), 0.0);
    // Starts at 7, 7 to show that XToPosition leaves the position alone when there is nothing to
    // map to.
    SegPos p{7, 7};
    EXPECT_DOUBLE_EQ(layout.XToPosition(10, p), 0.0);
    EXPECT_EQ(p, (SegPos{7, 7}));
    EXPECT_FALSE(layout.FitToWidth(300));
    // The width is taken over even though the fit fails.
    EXPECT_EQ(layout.Width(), 300);
  }
  // One missing end is enough to make both missing, although a valid end was passed.
  RecordSpanLayout none(rec.data, {kNone, 3}, {0, 50}, dc);
  EXPECT_EQ(none.Start().segment, kNone);
  EXPECT_EQ(none.End().segment, kNone);
}

TEST_F(RecordSpanLayoutTest, AWidthWithinTheGapsKeepsTheScaling) {
  Recording rec({{{Flat(100)}}, {{Flat(100)}}});
  RecordSpanLayout layout(rec.data, {0, 0}, {1, 100}, dc);
  layout.SetChangedQuery([](IRecordData *, DWORD) { return false; });
  // The gap of 9 and the last pixel use up all 10, so no pixel is left for the ticks and the scale
  // stays at its initial 1.0. A width of 11 leaves one pixel, which is enough.
  EXPECT_FALSE(layout.FitToWidth(10));  // gaps 9 + 1
  EXPECT_DOUBLE_EQ(layout.TicksPerPixel(), 1.0);
  EXPECT_TRUE(layout.FitToWidth(11));
}

TEST_F(RecordSpanLayoutTest, ARecordWithoutTicksMapsToTickZero) {
  Recording rec({{{Flat(100)}}, {{Flat(0)}}});
  RecordSpanLayout layout(rec.data, {0, 0}, {1, 0}, dc);
  layout.SetChangedQuery([](IRecordData *, DWORD) { return false; });
  ASSERT_TRUE(layout.FitToWidth(110));  // 100 ticks over 110 - 9 - 1 px
  SegPos p;
  // The scale is one tick a pixel and the empty record starts at x 109, so 150 lies beyond it. It
  // has no last tick to fall back to, and the answer is tick 0 instead of -1.
  EXPECT_DOUBLE_EQ(layout.XToPosition(150, p), 0.0);  // past the empty record's gap
  EXPECT_EQ(p, (SegPos{1, 0}));
}

TEST(PrintoutTimeTicks, SixHundredDpiAtAMillisecondPerPixel) {
  TrevoDraw::TimeTicks ticks;
  // 600 dpi is about 23.6 pixels a millimetre. Half a second is 500 pixels, and two subdivisions
  // lie 250 pixels or 10.6 mm apart, whereas five would be only 4.2 mm apart.
  ASSERT_TRUE(ticks.ComputeSpacingFor(0.001, float(600 / 25.4)));
  EXPECT_DOUBLE_EQ(ticks.majorSeconds, 0.5);
  EXPECT_DOUBLE_EQ(ticks.majorPixels, 500.0);
  EXPECT_EQ(ticks.subdivisions, 2u);  // five would lie 100 px apart, under 5 mm
}

}  // namespace
