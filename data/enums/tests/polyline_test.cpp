// The poly-line enumerators through the record channel: device y limits, steps with their
// joins, points, pixel strokes with negative scales, and invalid values breaking the trace.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "data/enums/polyline.h"
#include "data/enums/tests/enum_fixtures.h"

namespace {

using namespace enumtest;

Ref<IPolyLineEnumEx> PolyLine(TestChannel *channel, LONGLONG tn, LONGLONG td, WORD mode,
                              const double *scale = nullptr) {
  const LONGLONG tpp[2] = {tn, td};
  IUnknown *e = nullptr;
  EXPECT_EQ(channel->MakePolyLineEnum(0, tpp, 0, INT64_MAX, scale, mode, &e), S_OK);
  return Ref<IPolyLineEnumEx>(static_cast<IPolyLineEnumEx *>(e));
}
std::vector<Segment> Segments(IPolyLineEnumEx *e, LONG first, ULONG count,
                              ULONG *consumed = nullptr, HRESULT *hr = nullptr) {
  std::vector<POINT> points(200);
  ULONG written = 0, used = 0;
  const HRESULT r = e->Next(first, count, ULONG(points.size()), points.data(), &written, &used);
  if (hr) *hr = r;
  if (consumed) *consumed = used;
  std::vector<Segment> out;
  for (ULONG i = 0; i + 1 < written; i += 2)
    out.push_back({points[i].x, points[i].y, points[i + 1].x, points[i + 1].y});
  return out;
}

TEST(PolyLine, DeviceYIsLimitedAndTruncated) {
  struct Case {
    double v;
    LONG y;
  };
  const Case cases[] = {{20000, 16000}, {-20000, -16000}, {12.9, 12},
                        {-12.9, -12},   {16000, 16000},   {std::nan(""), 16000}};
  for (const Case &c : cases) EXPECT_EQ(EnumPolyLineEx::DeviceY(c.v, 1, 0), c.y) << c.v;
  EXPECT_EQ(EnumPolyLineEx::DeviceY(10, 2000, 0), 16000);
}

// 4 pixels per sample over 10 and 20: strokes until the first join, then one-pixel verticals.
TEST(PolyLine, StepsJoinConsecutiveSamples) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, {{10}, {20}});
  auto e = PolyLine(channel.get(), 1, 4, 2);
  double a = 0, b = 0;
  EXPECT_EQ(e->GetLastValue(0, &a, &b), E_FAIL);
  EXPECT_EQ(std::bit_cast<uint64_t>(a), 0x7FF8700000000000ull);
  ULONG consumed = 0;
  HRESULT hr = 0;
  const auto s = Segments(e.get(), 0, 8, &consumed, &hr);
  const std::vector<Segment> want = {{0, 10, 1, 10}, {1, 10, 2, 10}, {2, 10, 3, 10},
                                     {3, 10, 4, 10}, {4, 10, 4, 21}, {5, 20, 5, 21},
                                     {6, 20, 6, 21}, {7, 20, 7, 21}};
  EXPECT_EQ(s, want);
  EXPECT_EQ(consumed, 8u);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(e->GetLastValue(0, &a, &b), S_OK);
  EXPECT_EQ(a, 20);
  EXPECT_TRUE(Segments(e.get(), 8, 4, &consumed, &hr).empty());
  EXPECT_EQ(hr, S_FALSE);
}

// A NaN breaks the steps: no segment for it, and the next sample starts afresh.
TEST(PolyLine, InvalidValuesBreakTheTrace) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto channel = MakeChannel(ZELData::kFormatFloat, {{10, nan, 20}});
  auto e = PolyLine(channel.get(), 1, 1, 2);
  EXPECT_EQ(Segments(e.get(), 0, 3), (std::vector<Segment>{{0, 10, 1, 10}, {2, 20, 3, 20}}));

  // A pixel with a NaN side writes nothing, but its x is consumed.
  auto pixels = MakeChannel(ZELData::kFormatFloat, {{1, 2, nan, 5, 4, 3}});
  auto r = PolyLine(pixels.get(), 3, 1, 0);
  ULONG consumed = 0;
  EXPECT_EQ(Segments(r.get(), 0, 2, &consumed), (std::vector<Segment>{{1, 3, 1, 6}}));
  EXPECT_EQ(consumed, 2u);
}

// Several samples per x as points: a one-pixel stroke for each, at the x where the sample
// after it starts (a quarter pixel per sample: sample 0 at x 0, samples 1 to 4 at x 1).
TEST(PolyLine, PointsOfSeveralSamplesPerX) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, {{1, 2, 3, 4, 5, 6, 7, 8}});
  auto e = PolyLine(channel.get(), 4, 1, 1);
  ULONG consumed = 0;
  EXPECT_EQ(
      Segments(e.get(), 0, 2, &consumed),
      (std::vector<Segment>{{0, 1, 1, 1}, {1, 2, 2, 2}, {1, 3, 2, 3}, {1, 4, 2, 4}, {1, 5, 2, 5}}));
  EXPECT_EQ(consumed, 2u);
}

// Pixel strokes run from low to high + 1, low <= high after a negative scale.
TEST(PolyLine, PixelRangesWithBothScaleSigns) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, {{-5, 7}, {1}});
  const double negative[2] = {-1, 0};
  auto plain = PolyLine(channel.get(), 3, 1, 0);
  EXPECT_EQ(Segments(plain.get(), 0, 1), (std::vector<Segment>{{0, -5, 0, 8}}));
  double mean = 0;
  EXPECT_EQ(plain->GetLastValue(0, &mean, nullptr), S_OK);
  EXPECT_EQ(mean, 1);
  auto flipped = PolyLine(channel.get(), 3, 1, 2, negative);
  EXPECT_EQ(Segments(flipped.get(), 4, 1), (std::vector<Segment>{{4, -7, 4, 6}}));
}

// Lines between samples 4 pixels apart, across a block border; at the end of final data the
// last sample runs on for one sample period. A NaN gets no line into or out of it.
TEST(PolyLine, LinesJoinSamples) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    DWORD format;
    std::vector<std::vector<double>> blocks;
    std::vector<Segment> want;
    ULONG consumed;
  };
  const Case cases[] = {
      {ZELData::kFormat16Bit,
       {{10, 20}, {30}},
       {{0, 10, 4, 20}, {4, 20, 8, 30}, {8, 30, 12, 30}},
       12},
      {ZELData::kFormatFloat, {{10, nan}, {20, 30}}, {{8, 20, 12, 30}, {12, 30, 16, 30}}, 16},
  };
  for (const Case &c : cases) {
    auto channel = MakeChannel(c.format, c.blocks);
    auto e = PolyLine(channel.get(), 1, 4, 0);
    double a = 0;
    EXPECT_EQ(e->GetLastValue(0, &a, nullptr), E_FAIL);
    ULONG consumed = 0;
    HRESULT hr = 0;
    EXPECT_EQ(Segments(e.get(), 0, 40, &consumed, &hr), c.want);
    EXPECT_EQ(consumed, c.consumed);
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(e->GetLastValue(0, &a, nullptr), S_OK);
    EXPECT_EQ(a, 30);
  }
}

// Asked for a few x at a time, the lines come out cut at each call's end and continue; a skip
// restarts at the sample under the new x; a clone goes on by itself.
TEST(PolyLine, LinesInPiecesSkipAndClone) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, {{0, 8, 16}, {24, 32}});
  auto e = PolyLine(channel.get(), 1, 2, 0);
  ULONG consumed = 0;
  EXPECT_EQ(Segments(e.get(), 0, 3, &consumed),
            (std::vector<Segment>{{0, 0, 2, 8}, {2, 8, 4, 16}}));
  EXPECT_EQ(consumed, 3u);
  LONGLONG at = 0;
  EXPECT_EQ(e->GetPosition(&at), S_OK);
  EXPECT_EQ(at, 3);
  IPolyLineEnumEx *raw = nullptr;
  ASSERT_EQ(e->Clone(&raw), S_OK);
  Ref<IPolyLineEnumEx> copy(raw);
  EXPECT_EQ(Segments(e.get(), 3, 2, &consumed),
            (std::vector<Segment>{{2, 8, 4, 16}, {4, 16, 6, 24}}));
  EXPECT_EQ(consumed, 2u);
  LONGLONG moved = 0;
  EXPECT_EQ(e->Skip(1, &moved), S_OK);
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(Segments(e.get(), 6, 10, &consumed),
            (std::vector<Segment>{{6, 24, 8, 32}, {8, 32, 10, 32}}));
  EXPECT_EQ(consumed, 4u);
  EXPECT_EQ(Segments(copy.get(), 3, 10, &consumed),
            (std::vector<Segment>{{2, 8, 4, 16}, {4, 16, 6, 24}, {6, 24, 8, 32}, {8, 32, 10, 32}}));
  EXPECT_EQ(consumed, 7u);
}

// While recording, a call that runs dry leaves the rest for the next one: a lone first sample
// is kept and joined to the samples that arrive later.
TEST(PolyLine, LinesContinueAsDataGrows) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, {{10}}, RateRecord{1, 1, 0}, true);
  auto e = PolyLine(channel.get(), 1, 4, 0);
  ULONG consumed = 9;
  HRESULT hr = 0;
  EXPECT_TRUE(Segments(e.get(), 0, 20, &consumed, &hr).empty());
  EXPECT_EQ(consumed, 0u);
  EXPECT_EQ(hr, S_OK);
  channel->Grow({20, 30});
  EXPECT_EQ(Segments(e.get(), 0, 20, &consumed, &hr),
            (std::vector<Segment>{{0, 10, 4, 20}, {4, 20, 8, 30}}));
  EXPECT_EQ(consumed, 8u);
  EXPECT_EQ(hr, S_OK);
  channel->Grow({40});
  EXPECT_EQ(Segments(e.get(), 8, 12, &consumed),
            (std::vector<Segment>{{4, 20, 8, 30}, {8, 30, 12, 40}}));
  EXPECT_EQ(consumed, 4u);
}

}  // namespace
