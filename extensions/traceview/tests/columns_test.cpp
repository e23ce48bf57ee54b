#include "extensions/traceview/columns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace TraceView;

// A channel in memory, with the blocks' stored ranges when asked, counting what is read.
template <class T>
class MemorySource final : public ChannelSource<T> {
 public:
  MemorySource(std::vector<T> samples, bool stored) : values(std::move(samples)), stored(stored) {}
  int64_t Length() override { return int64_t(values.size()); }
  int64_t ReadBlock(int64_t block, T *buffer) override {
    ++blockReads;
    int64_t first = block * kBlockSamples;
    int64_t n = std::min<int64_t>(kBlockSamples, Length() - first);
    std::copy(values.begin() + first, values.begin() + first + n, buffer);
    return n;
  }
  bool StoredRange(int64_t block, Column<T> *range) override {
    if (!stored) return false;
    int64_t first = block * kBlockSamples;
    *range = Reduce(values.data(), first, std::min<int64_t>(first + kBlockSamples, Length()));
    return true;
  }
  std::vector<T> values;
  bool stored;
  int blockReads = 0;
};

// The plain reference: every sample of every pixel, one at a time.
template <class T>
std::vector<Column<T>> Reference(const std::vector<T> &values, const PixelGrid &grid, int count) {
  std::vector<Column<T>> out;
  for (int p = 0; p < count; ++p) {
    bool any = false;
    T lo{}, hi{};
    for (int64_t i = grid.First(p); i < grid.First(p + 1); ++i) {
      if (i < 0 || i >= int64_t(values.size())) continue;
      T v = values[size_t(i)];
      if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(v)) continue;
      if (!any || v < lo) lo = v;
      if (!any || v > hi) hi = v;
      any = true;
    }
    out.push_back(any ? Column<T>{lo, hi} : EmptyColumn<T>());
  }
  return out;
}

template <class T>
std::vector<T> Signal(int64_t n, std::mt19937 &random) {
  std::vector<T> v(static_cast<size_t>(n));
  std::uniform_int_distribution<int> noise(-32768, 32767);
  for (int64_t i = 0; i < n; ++i)
    v[size_t(i)] = T(noise(random) / (std::is_floating_point_v<T> ? 7 : 1));
  if constexpr (std::is_floating_point_v<T>) {
    // NaN runs: short ones, one over a whole block, one at the very end; an infinity.
    std::uniform_int_distribution<int64_t> at(0, n - 1);
    for (int r = 0; r < 40; ++r) {
      int64_t s = at(random), len = 1 + at(random) % 300;
      for (int64_t i = s; i < std::min(n, s + len); ++i) v[size_t(i)] = NAN;
    }
    for (int64_t i = 2 * kBlockSamples; i < std::min(n, 3 * kBlockSamples + 17); ++i)
      v[size_t(i)] = NAN;
    v[size_t(n - 1)] = NAN;
    v[size_t(n / 3)] = INFINITY;
  }
  return v;
}

template <class T>
void ExpectColumns(const std::vector<Column<T>> &got, const std::vector<Column<T>> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t p = 0; p < got.size(); ++p) {
    ASSERT_EQ(got[p].Empty(), want[p].Empty()) << "pixel " << p;
    if (want[p].Empty()) continue;
    ASSERT_EQ(got[p].min, want[p].min) << "pixel " << p;
    ASSERT_EQ(got[p].max, want[p].max) << "pixel " << p;
  }
}

template <class T>
void RandomZooms(bool stored) {
  std::mt19937 random(stored ? 7 : 11);
  // A length that ends inside a block, and inside a fine cell.
  const int64_t length = 37 * kBlockSamples + 12345;
  MemorySource<T> source(Signal<T>(length, random), stored);
  const int width = 200;
  ColumnCache<T> cache(source, ColumnCache<T>::BlocksForWidth(width));
  // Samples per pixel as num / den: both sides of each change of path, random ones between.
  std::vector<std::pair<int64_t, int64_t>> zooms = {{1, 1},
                                                    {3, 2},
                                                    {7, 1},
                                                    {255, 1},
                                                    {256, 1},
                                                    {257, 1},
                                                    {1599, 1},
                                                    {1600, 1},
                                                    {15999, 1},
                                                    {16000, 1},
                                                    {16001, 1},
                                                    {47000, 1},
                                                    {length / width + 1, 1}};
  std::uniform_int_distribution<int64_t> num(1, 20000), den(1, 5);
  for (int i = 0; i < 12; ++i) zooms.push_back({num(random), den(random)});
  std::uniform_int_distribution<int64_t> offset(-5 * kBlockSamples, length);
  for (auto [n, d] : zooms) {
    if (n < d) continue;
    for (int64_t first :
         {int64_t(0), int64_t(-777), offset(random), offset(random), length - 100}) {
      PixelGrid grid = ChooseGrid(first, n, d);
      SCOPED_TRACE(testing::Message() << "spp " << n << "/" << d << " from " << first);
      std::vector<Column<T>> got(width);
      cache.Columns(grid, width, got.data());
      ExpectColumns(got, Reference(source.values, grid, width));
      // The same columns again, from what the cache holds, for an unstepped grid too.
      PixelGrid exact{first, n, d};
      cache.Columns(exact, width, got.data());
      ExpectColumns(got, Reference(source.values, exact, width));
    }
  }
}

TEST(TraceColumns, ShortSamplesAtRandomZoomsAndOffsets) {
  RandomZooms<int16_t>(true);
  RandomZooms<int16_t>(false);
}

TEST(TraceColumns, FloatSamplesWithNaNRunsAndGaps) {
  RandomZooms<float>(true);
  RandomZooms<float>(false);
}

// Integer ranges of every length around the vector widths, from unaligned starts, with the
// extremes (the type's limits among them) at every place: lanes, the second vector, the tail.
TEST(TraceColumns, ReduceFindsExtremesAtEveryPlace) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> middle(-1000, 1000);
  std::vector<int16_t> v(80);
  for (int64_t first : {0, 1, 3}) {
    for (int64_t end = first; end <= 75; ++end) {
      EXPECT_TRUE(Reduce(v.data(), first, first).Empty());
      for (int64_t at = first; at < end; ++at) {
        for (const auto &[low, high] : {std::pair<int16_t, int16_t>{-32768, 32767}, {-1001, 1001}}) {
          for (auto &x : v) x = int16_t(middle(random));
          v[size_t(at)] = low;
          v[size_t(first + (at - first + 5) % (end - first))] = high;
          int16_t lo = v[size_t(first)], hi = lo;
          for (int64_t i = first; i < end; ++i)
            lo = std::min(lo, v[size_t(i)]), hi = std::max(hi, v[size_t(i)]);
          const Column<int16_t> c = Reduce(v.data(), first, end);
          ASSERT_EQ(c.min, lo) << first << ".." << end << " low at " << at;
          ASSERT_EQ(c.max, hi) << first << ".." << end << " low at " << at;
        }
      }
    }
  }
}

// The grid steps to whole cells above the raw limit and keeps its origin on them; below it
// the zoom is kept exactly.
TEST(TraceColumns, GridSteps) {
  struct Case {
    int64_t first, num, den;
    PixelGrid want;
    int64_t cell;
  } cases[] = {
      {5, 3, 2, {5, 3, 2}, 1},
      {5, 256, 1, {5, 256, 1}, 1},
      {45, 257, 1, {40, 280, 1}, kFineCell},  // not back under the raw limit
      {401, 1700, 1, {400, 1600, 1}, kCoarseCell},
      {-1, 35000, 1, {-16000, 32000, 1}, kBlockSamples},
      {0, 0, 1, {0, 1, 1}, 1},  // below one sample per pixel: one
  };
  for (const Case &c : cases) {
    PixelGrid g = ChooseGrid(c.first, c.num, c.den);
    EXPECT_EQ(g.origin, c.want.origin) << c.num;
    EXPECT_EQ(g.num, c.want.num) << c.num;
    EXPECT_EQ(g.den, c.want.den) << c.num;
    EXPECT_EQ(GridCell(g), c.cell) << c.num;
  }
}

// What a redraw reads: a block-stepped zoom reads nothing when the blocks keep their ranges;
// a cell-stepped one reads each block it shows once, and nothing when drawn again; the
// cache is the same size whatever the recording's length.
TEST(TraceColumns, ReadsOnlyWhatTheWindowNeeds) {
  std::mt19937 random(3);
  const int width = 200;
  std::vector<size_t> held;
  for (int64_t blocks : {50, 400}) {
    MemorySource<int16_t> source(Signal<int16_t>(blocks * kBlockSamples, random), true);
    ColumnCache<int16_t> cache(source, ColumnCache<int16_t>::BlocksForWidth(width));
    std::vector<Column<int16_t>> out(width);
    PixelGrid cells = ChooseGrid(3 * kBlockSamples, 2000, 1);  // 400-sample cells
    cache.Columns(cells, width, out.data());
    EXPECT_EQ(source.blockReads, width * 2000 / kBlockSamples);
    cache.Columns(cells, width, out.data());
    EXPECT_EQ(source.blockReads, width * 2000 / kBlockSamples);
    // Columns of many coarse cells straddle blocks anywhere; what they need stays held.
    PixelGrid wide = ChooseGrid(kBlockSamples / 3, 7600, 1);
    cache.Columns(wide, width, out.data());
    const int wideReads = source.blockReads;
    cache.Columns(wide, width, out.data());
    EXPECT_EQ(source.blockReads, wideReads);
    if (blocks * kBlockSamples / width >= kBlockSamples) {
      int before = source.blockReads;
      cache.Columns(ChooseGrid(0, blocks * kBlockSamples / width, 1), width, out.data());
      EXPECT_EQ(source.blockReads, before);
    }
    held.push_back(cache.BytesHeld());
  }
  EXPECT_EQ(held[0], held[1]);
}

}  // namespace
