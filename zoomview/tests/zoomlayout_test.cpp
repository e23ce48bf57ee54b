/*
 * Checks the arithmetic behind the zoom view with plain numbers. The geometry tests cut a client
 * rectangle into areas, the mapping tests turn values into pixels and back, and the stacking test
 * shares the height between panes. The selection tests use such mappings to turn a dragged
 * rectangle into a new selection, and decide whether a changed selection needs new panes.
 * Selections are reference counted, so a test releases those it creates or receives.
 */
#include "zoomview/zoomlayout.h"

#include <gtest/gtest.h>

#include "messages/selection/selectionmessage.h"

namespace {

using namespace ZoomView;

bool SameRect(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
#define EXPECT_RECT(a, l, t, r, b) EXPECT_TRUE(SameRect(a, RECT{l, t, r, b}))

// A selection of n channels over [start, end], with one reference.
IAutoTrevoSelection *Selection(LONG n, TickPosition start, TickPosition end) {
  IAutoTrevoSelection *s = SelectionMessage2::Create(0x20);
  s->SelectAllAndSetRange(n, &start, &end);
  return s;
}

TEST(ZoomGeometry, AreasAroundThePanes) {
  const Geometry g = ComputeGeometry({0, 0, 600, 400}, 20, 80, 12);
  EXPECT_RECT(g.paneArea, 2, 30, 598, 371);
  EXPECT_RECT(g.tracking, 83, 30, 588, 371);
  EXPECT_RECT(g.panes, 83, 42, 588, 347);
  EXPECT_RECT(g.timeStrip, 83, 347, 588, 373);
  EXPECT_EQ(g.dataWidth, 505);
  EXPECT_FALSE(g.tooSmall);
  // The window just wide enough for the scale column and 11 px draws nothing.
  const struct {
    // A width of 95 less the 4 px of border leaves 91, which is not more than 80 + 11; 96 leaves
    // 92 and is drawn.
    LONG width;
    bool tooSmall;
  } widths[] = {{4 + 80 + 11, true}, {4 + 80 + 12, false}, {0, true}};
  for (const auto &w : widths)
    EXPECT_EQ(ComputeGeometry({0, 0, w.width, 400}, 20, 80, 12).tooSmall, w.tooSmall) << w.width;
}

TEST(ZoomGeometry, ChannelButtons) {
  EXPECT_EQ(ChannelButtonCount(1), 4);
  EXPECT_EQ(ChannelButtonCount(12), 12);
  EXPECT_EQ(DragScaleWidth(66), 84);
  // Channel 0 has command id 5, so with four buttons 5 to 8 are channels 0 to 3 and ids on either
  // side give -1.
  const struct {
    UINT id;
    int channel;
  } cases[] = {{5, 0}, {8, 3}, {9, -1}, {4, -1}, {0, -1}, {20207, -1}};
  for (const auto &c : cases) EXPECT_EQ(ChannelOfCommand(c.id, 4), c.channel) << c.id;
}

TEST(PaneMappingTest, MapsTheBandOntoThePaneAndBack) {
  // The factor is 100 / (-32000 - 32000), one pixel for 640 units downwards: value 0 lies 32000 /
  // 640 = 50 px below the top, at 60, and y 35 is 25 px down, 32000 - 25 x 640 = 16000.
  const PaneMapping m = MappingFor(32000, -32000, 100);
  EXPECT_EQ(m.ValueToY(32000, 10), 10);
  EXPECT_EQ(m.ValueToY(-32000, 10), 110);
  EXPECT_EQ(m.ValueToY(0, 10), 60);
  EXPECT_EQ(m.ValueToY(-1e12, 10), 16010);  // clamped before the top is added
  EXPECT_EQ(m.ValueToY(1e12, 10), -15990);
  EXPECT_FLOAT_EQ(m.YToValue(60, 10), 0.f);
  EXPECT_FLOAT_EQ(m.YToValue(35, 10), 16000.f);
}

TEST(PaneMappingTest, NoBandOrNoHeightGivesNoScale) {
  // An empty band or a pane without height would mean a division by zero one way or the other, so
  // the factor is 0; values then land on the pane's top and a y reads as 0.
  for (const PaneMapping &m : {MappingFor(100, 100, 50), MappingFor(100, -100, 0)}) {
    EXPECT_EQ(m.factor, 0.0);
    EXPECT_EQ(m.YToValue(30, 0), 0.f);
    EXPECT_EQ(m.ValueToY(5, 7), 7);
  }
}

TEST(StackedPanes, SharesTheFreeHeightByWeight) {
  LONG bottom = 0;
  const auto rects = StackPanes({0, 12, 100, 312}, 12, {0.5f, 0.f, 0.5f}, &bottom);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_RECT(rects[0], 0, 24, 100, 162);  // free 300 - 2 x 12 = 276, half each
  EXPECT_RECT(rects[1], 0, 0, 0, 0);
  EXPECT_RECT(rects[2], 0, 174, 100, 312);
  EXPECT_EQ(bottom, 313);
  // Thirds that do not sum to 1 in floats still end the last pane on the bottom.
  const float third = 1.f / 3;
  // 301 - 3 x 10 leaves 271 px, 90 and a third for each pane, so the last one has to take up the
  // rounding.
  const auto three = StackPanes({0, 0, 50, 301}, 10, {third, third, third}, &bottom);
  EXPECT_EQ(three[2].bottom, 301);
  EXPECT_EQ(three[1].top, three[0].bottom + 10);
  EXPECT_TRUE(StackPanes({0, 0, 50, 301}, 10, {0.f, 0.f}, &bottom)[0].bottom == 0);
}

TEST(ChannelSets, ComparedOverAllWordsAndTheFill) {
  ZEL::Bitset a, b;
  a.SetBit(3, true);
  b.SetBit(3, true);
  b.Reserve(5);  // longer, its further words zero
  EXPECT_FALSE(ChannelSetsDiffer(a, b));
  b.SetBit(150, true);
  EXPECT_TRUE(ChannelSetsDiffer(a, b));
  ZEL::Bitset c, d;
  c.SetFill(1);
  EXPECT_TRUE(ChannelSetsDiffer(c, d));
  d.SetFill(1);
  EXPECT_FALSE(ChannelSetsDiffer(c, d));
}

TEST(ChannelSets, OnlyAmplitudeChangesKeepThePanes) {
  IAutoTrevoSelection *shown = Selection(3, {100, 0}, {900, 0});
  const ShownSpan before = ReadShownSpan(shown);
  IAutoTrevoSelection *now = nullptr;
  ASSERT_EQ(shown->Clone(&now), S_OK);
  const double band[2] = {1000, -1000};
  now->AssignChannelRange(1, band);
  EXPECT_FALSE(NeedsRebuild(ReadShownSpan(now), before));
  const TickPosition start{200, 0}, end{900, 0};
  now->SetRange(&start, &end);
  EXPECT_TRUE(NeedsRebuild(ReadShownSpan(now), before));
  // The old span is put back first, so that the missing channel alone must cause the rebuild.
  now->SetRange(&before.start, &before.end);
  now->DeselectChannel(2);
  EXPECT_TRUE(NeedsRebuild(ReadShownSpan(now), before));
  EXPECT_TRUE(NeedsRebuild(ReadShownSpan(shown), ShownSpan{}));  // nothing shown yet
  now->Release();
  shown->Release();
}

TEST(RubberBand, CountsOnlyPastFivePixels) {
  // The distance is the straight line: (3, 4) measures exactly 5 and does not count, (4, 4)
  // measures about 5.7 and does, though neither axis moved more than 4.
  const struct {
    POINT p;
    bool moved;
  } cases[] = {{{15, 10}, false}, {{13, 14}, false}, {{14, 14}, true}, {{4, 10}, true}};
  for (const auto &c : cases) EXPECT_EQ(BandMoved({10, 10}, c.p), c.moved) << c.p.x << "," << c.p.y;
}

TEST(RubberBand, ZoomsEachChannelWithItsOwnMapping) {
  IAutoTrevoSelection *current = Selection(3, {100, 0}, {900, 0});
  const PaneMapping full = MappingFor(32000, -32000, 100);
  // At 640 units a pixel y 35 and 85 give 16000 and -16000; this pane's 320 units a pixel make
  // them 8000 and -8000.
  const PaneMapping half = MappingFor(16000, -16000, 100);
  // y given bottom first: ordered before mapping.
  IAutoTrevoSelection *zoom =
      MakeZoomSelection(current, {{0, full, 10}, {2, half, 10}}, 85, 35, {700, 0}, {300, 0});
  ASSERT_NE(zoom, nullptr);
  double band[2] = {0, 0};
  zoom->QueryChannelRange(0, band);
  EXPECT_DOUBLE_EQ(band[0], 16000);
  EXPECT_DOUBLE_EQ(band[1], -16000);
  zoom->QueryChannelRange(2, band);
  EXPECT_DOUBLE_EQ(band[0], 8000);
  EXPECT_DOUBLE_EQ(band[1], -8000);
  double untouched[2] = {0, 0}, was[2] = {0, 0};
  zoom->QueryChannelRange(1, untouched);
  current->QueryChannelRange(1, was);
  EXPECT_EQ(untouched[0], was[0]);
  EXPECT_EQ(untouched[1], was[1]);
  // A band right to left: the selection keeps its span ordered.
  TickPosition s, e;
  zoom->GetRange(&s, &e);
  EXPECT_EQ(s.offset, 300);
  EXPECT_EQ(e.offset, 700);
  // The current selection is left alone.
  current->GetRange(&s, &e);
  EXPECT_EQ(s.offset, 100);
  zoom->Release();
  current->Release();
  EXPECT_EQ(MakeZoomSelection(nullptr, {}, 0, 1, {}, {}), nullptr);
}

TEST(RubberBand, BandValuesAreSinglePrecision) {
  IAutoTrevoSelection *current = Selection(1, {0, 0}, {10, 0});
  // y 1 gives 1 / -3 + 1, two thirds, which a double holds with more digits than a float, so the
  // comparison shows the rounding to float.
  const PaneMapping m = MappingFor(1, 0, 3);  // a third of a unit per pixel
  IAutoTrevoSelection *zoom = MakeZoomSelection(current, {{0, m, 0}}, 1, 2, {0, 0}, {10, 0});
  double band[2] = {0, 0};
  zoom->QueryChannelRange(0, band);
  EXPECT_EQ(band[0], double(float(1.0 / -3 + 1)));
  zoom->Release();
  current->Release();
}

TEST(EventMarks, HalfSideGrowsWithResolution) {
  // Half the side is 3 x dpi / 96 cut to a whole number, with 3 as the least: 144 dpi gives 4.5,
  // so 4, and 48 dpi still gives 3.
  const struct { int dpi, half; } cases[] = {{96, 3}, {48, 3}, {144, 4}, {192, 6}, {0, 3}};
  for (const auto &c : cases) EXPECT_EQ(EventMarkHalf(c.dpi), c.half) << c.dpi;
}

}  // namespace
