#include "extensions/traceview/summaries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "extensions/testing/viewhost.h"
#include "extensions/traceview/traceview.h"

namespace {

using namespace TraceView;

// A channel in memory, with the blocks' stored ranges when asked; its length can grow.
template <class T>
class GrowingSource final : public ChannelSource<T> {
 public:
  GrowingSource(const std::vector<T> &all, int64_t length, bool stored)
      : m_all(all), m_length(length), m_stored(stored) {}
  int64_t Length() override { return m_length; }
  int64_t ReadBlock(int64_t block, T *buffer) override {
    const int64_t first = block * kBlockSamples;
    const int64_t n = std::clamp<int64_t>(m_length - first, 0, kBlockSamples);
    std::copy(m_all.begin() + first, m_all.begin() + first + n, buffer);
    return n;
  }
  bool StoredRange(int64_t block, Column<T> *range) override {
    if (!m_stored) return false;
    const int64_t first = block * kBlockSamples;
    *range = Reduce(m_all.data(), first, std::min(first + kBlockSamples, m_length));
    return true;
  }

 private:
  const std::vector<T> &m_all;
  int64_t m_length;
  bool m_stored;
};

template <class T>
Column<T> Plain(const std::vector<T> &v, int64_t a, int64_t b, int64_t length) {
  Column<T> c = EmptyColumn<T>();
  for (int64_t i = std::max<int64_t>(a, 0); i < std::min(b, length); ++i) {
    const T x = v[size_t(i)];
    if constexpr (std::is_floating_point_v<T>)
      if (!std::isfinite(x)) continue;
    Widen(c, {x, x});
  }
  return c;
}

template <class T>
std::vector<T> Samples(int64_t n, std::mt19937 &random) {
  std::vector<T> v(static_cast<size_t>(n));
  std::uniform_int_distribution<int> noise(-32768, 32767);
  for (auto &x : v) x = T(noise(random) / (std::is_floating_point_v<T> ? 3 : 1));
  if constexpr (std::is_floating_point_v<T>) {
    // Gaps: short runs, a whole block, the last sample; an infinity.
    std::uniform_int_distribution<int64_t> at(0, n - 1);
    for (int r = 0; r < 60; ++r)
      for (int64_t i = at(random), e = std::min(n, i + 1 + at(random) % 500); i < e; ++i)
        v[size_t(i)] = NAN;
    for (int64_t i = 3 * kBlockSamples; i < 4 * kBlockSamples; ++i) v[size_t(i)] = NAN;
    v[size_t(n - 1)] = NAN;
    v[size_t(n / 5)] = -INFINITY;
  }
  return v;
}

// Bounds on 40-sample cells (or the end) with every kind of width: inside one cell of each
// level, across the levels' and the blocks' borders, many blocks, and past both ends.
std::vector<int64_t> Bounds(int64_t length, std::mt19937 &random) {
  std::vector<int64_t> b{-kFineCell * 3};
  const int64_t widths[] = {kFineCell,     3 * kFineCell,      kCoarseCell,   7 * kCoarseCell,
                            kMidCell,      kBlockSamples - 40, kBlockSamples, 3 * kBlockSamples,
                            11 * kBlockSamples + 80};
  std::uniform_int_distribution<int> pick(0, int(std::size(widths)) - 1);
  while (b.back() < length) b.push_back(b.back() + widths[pick(random)]);
  b.back() = length;
  b.push_back(length + 400);
  return b;
}

// Until exact, as a query's owner does it: ranges the data keeps, then the blocks' samples.
template <class T>
std::vector<Column<T>> Exact(ChannelSummary<T> &s, const std::vector<int64_t> &bounds, int *passes) {
  std::vector<Column<T>> got(bounds.size() - 1);
  *passes = 0;
  for (;;) {
    typename ChannelSummary<T>::Missing missing;
    ++*passes;
    if (s.Columns(bounds.data(), int(got.size()), got.data(), &missing) || *passes > 3) return got;
    for (int64_t b : missing.ranges)
      if (!s.FetchRange(b)) s.Summarise(b);
    for (int64_t b : missing.samples) s.Summarise(b);
  }
}

template <class T>
void ExpectEveryLevelIsAPlainScan() {
  std::mt19937 random(95);
  const int64_t length = 23 * kBlockSamples + 1234;
  const std::vector<T> v = Samples<T>(length, random);
  for (bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored ranges" : "no stored ranges");
    ChannelSummary<T> s(std::make_unique<GrowingSource<T>>(v, length, stored));
    for (int round = 0; round < 6; ++round) {
      const std::vector<int64_t> bounds = Bounds(length, random);
      int passes = 0;
      const std::vector<Column<T>> got = Exact(s, bounds, &passes);
      ASSERT_LE(passes, 3);
      for (size_t p = 0; p + 1 < bounds.size(); ++p) {
        const Column<T> want = Plain(v, bounds[p], bounds[p + 1], length);
        ASSERT_EQ(got[p].Empty(), want.Empty()) << bounds[p] << ".." << bounds[p + 1];
        if (want.Empty()) continue;
        ASSERT_EQ(got[p].min, want.min) << bounds[p] << ".." << bounds[p + 1];
        ASSERT_EQ(got[p].max, want.max) << bounds[p] << ".." << bounds[p + 1];
      }
    }
    // Each block was read once (level 0 is kept for all of them here).
    EXPECT_LE(s.SamplesRead(), length);
  }
}

TEST(ChannelSummary, EveryLevelGivesThePlainScanOf16BitSamples) { ExpectEveryLevelIsAPlainScan<int16_t>(); }
TEST(ChannelSummary, EveryLevelGivesThePlainScanOfFloatsWithGaps) { ExpectEveryLevelIsAPlainScan<float>(); }

// Before any block is summarised a query gives what it has, never less than the truth: whole
// blocks from the ranges the data keeps, exact and without a sample read; spans inside blocks
// as their blocks' ranges, not exact.
TEST(ChannelSummary, DrawsWhatItHasFirst) {
  std::mt19937 random(7);
  const int64_t length = 40 * kBlockSamples;
  const std::vector<int16_t> v = Samples<int16_t>(length, random);
  ChannelSummary<int16_t> s(std::make_unique<GrowingSource<int16_t>>(v, length, true));
  std::vector<int64_t> whole;
  for (int64_t b = 0; b <= length; b += 2 * kBlockSamples) whole.push_back(b);
  std::vector<Column<int16_t>> got(whole.size() - 1);
  ChannelSummary<int16_t>::Missing missing;
  EXPECT_FALSE(s.Columns(whole.data(), int(got.size()), got.data(), &missing));
  EXPECT_TRUE(missing.samples.empty());
  for (int64_t b : missing.ranges) EXPECT_TRUE(s.FetchRange(b));
  missing = {};
  EXPECT_TRUE(s.Columns(whole.data(), int(got.size()), got.data(), &missing));
  for (size_t p = 0; p < got.size(); ++p) {
    const Column<int16_t> want = Plain(v, whole[p], whole[p + 1], length);
    EXPECT_EQ(got[p].min, want.min);
    EXPECT_EQ(got[p].max, want.max);
  }
  EXPECT_EQ(s.SamplesRead(), 0);

  std::vector<int64_t> fine;
  for (int64_t b = 5 * kBlockSamples; b <= 6 * kBlockSamples; b += kCoarseCell) fine.push_back(b);
  got.resize(fine.size() - 1);
  EXPECT_FALSE(s.Columns(fine.data(), int(got.size()), got.data(), &missing));
  EXPECT_EQ(missing.samples, std::vector<int64_t>{5});
  for (size_t p = 0; p < got.size(); ++p) {
    const Column<int16_t> want = Plain(v, fine[p], fine[p + 1], length);
    EXPECT_LE(got[p].min, want.min);
    EXPECT_GE(got[p].max, want.max);
  }
  s.Summarise(5);
  missing = {};
  EXPECT_TRUE(s.Columns(fine.data(), int(got.size()), got.data(), &missing));
  EXPECT_EQ(s.SamplesRead(), kBlockSamples);
}

// A recording still growing: what was summarised of the block at the old end is made again
// from its longer samples, the blocks after it are new, and the rest is kept.
TEST(ChannelSummary, GrowsWithTheRecording) {
  std::mt19937 random(3);
  const int64_t shorter = 2 * kBlockSamples + 5000, longer = 6 * kBlockSamples + 77;
  for (bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored ranges" : "no stored ranges");
    const std::vector<float> v = Samples<float>(longer, random);
    ChannelSummary<float> s(std::make_unique<GrowingSource<float>>(v, shorter, stored));
    int passes = 0;
    const std::vector<int64_t> before{0, kBlockSamples, 2 * kBlockSamples + 4000, shorter};
    std::vector<Column<float>> got = Exact(s, before, &passes);
    const int64_t readBefore = s.SamplesRead();
    s.Grow(std::make_unique<GrowingSource<float>>(v, longer, stored));
    const std::vector<int64_t> after{0, kBlockSamples, 2 * kBlockSamples + 4000, 3 * kBlockSamples,
                                     longer};
    got = Exact(s, after, &passes);
    for (size_t p = 0; p + 1 < after.size(); ++p) {
      const Column<float> want = Plain(v, after[p], after[p + 1], longer);
      ASSERT_EQ(got[p].Empty(), want.Empty()) << p;
      if (want.Empty()) continue;
      EXPECT_EQ(got[p].min, want.min) << p;
      EXPECT_EQ(got[p].max, want.max) << p;
    }
    // Blocks 0 and 1 were not read again.
    EXPECT_LE(s.SamplesRead() - readBefore, longer - 2 * kBlockSamples);
  }
}

// Through the record data, 16-bit and float blocks: every view of the data shares one set of
// summaries, which the worker fills when a query lacks many blocks.
TEST(DocumentSummaries, SharedByTheViewsOfTheDataAndFilledByTheWorker) {
  const int64_t length = 70 * kBlockSamples + 999;
  std::vector<float> v(static_cast<size_t>(length));
  for (int64_t i = 0; i < length; ++i) v[size_t(i)] = float(int((i * 7919) % 30011) - 15000);
  for (bool shorts : {true, false}) {
    SCOPED_TRACE(shorts ? "16-bit" : "float");
    const std::vector<std::vector<std::vector<float>>> records{{v, v}};
    exttest::Recording recording(records, shorts);
    TraceModel one(recording.data, 300), two(recording.data, 300);
    ASSERT_NE(one.Summaries(), nullptr);
    EXPECT_EQ(one.Summaries(), two.Summaries());
    DocumentSummaries &s = *one.Summaries();
    std::vector<int64_t> bounds;
    for (int64_t b = 0; b < length; b += 2400) bounds.push_back(b);
    bounds.push_back(length);
    std::vector<Column<float>> f(bounds.size() - 1);
    std::vector<Column<int16_t>> i16(bounds.size() - 1);
    auto query = [&](int channel) {
      return shorts ? s.Columns(channel, bounds.data(), int(i16.size()), i16.data())
                    : s.Columns(channel, bounds.data(), int(f.size()), f.data());
    };
    // More blocks than a query summarises itself: the worker makes every one of them (the
    // first query may already see them all when the worker is quick).
    query(1);
    s.Wait();
    EXPECT_TRUE(query(1));
    // Every block but the last, short one, whose range the data may keep.
    EXPECT_GE(s.Generation(), uint64_t(length / kBlockSamples));
    auto expect = [&] {
      for (size_t p = 0; p + 1 < bounds.size(); ++p) {
        const Column<float> want = Plain(v, bounds[p], bounds[p + 1], length);
        const double lo = shorts ? i16[p].min : f[p].min, hi = shorts ? i16[p].max : f[p].max;
        ASSERT_EQ(lo, want.min) << p;
        ASSERT_EQ(hi, want.max) << p;
      }
    };
    expect();
    // Whole blocks of the other channel: more kept ranges than a query takes itself (or, for
    // floats, which keep none, summaries), made by the worker too.
    bounds.clear();
    for (int64_t b = 0; b < length; b += kBlockSamples) bounds.push_back(b);
    bounds.push_back(length);
    f.resize(bounds.size() - 1);
    i16.resize(bounds.size() - 1);
    query(0);
    s.Wait();
    EXPECT_TRUE(query(0));
    expect();
  }
}

}  // namespace

namespace {

// Samples in the 16-bit range with no run of equal ones.
std::vector<float> Scattered(int64_t length) {
  std::vector<float> v(static_cast<size_t>(length));
  for (int64_t i = 0; i < length; ++i) v[size_t(i)] = float(int((i * 7919) % 30011) - 15000);
  return v;
}

// A recording of three channels of the same samples (16-bit or float), in a view's model.
struct ThreeChannels {
  ThreeChannels(const std::vector<float> &v, bool shorts)
      : recording(std::vector<std::vector<std::vector<float>>>{{v, v, v}}, shorts),
        model(recording.data, 300) {}
  DocumentSummaries &Summaries() { return *model.Summaries(); }
  exttest::Recording recording;
  TraceModel model;
};

// A span shown once has the middle half that its zoom step in shows summarised ahead by the
// workers when that step takes cells from inside blocks: the step is exact at once, with
// nothing wanted of them; and once the span is no longer than the fine cells kept, a zoom to
// 40-sample cells inside it too. A span whose step in is of whole blocks reads no samples.
TEST(DocumentSummaries, AShownSpanIsSummarisedAheadSoThatZoomsIntoItAreExactAtOnce) {
  const int64_t length = (kFineBlocks + 50) * kBlockSamples + 321;
  const std::vector<float> v = Scattered(length);
  for (bool shorts : {true, false}) {
    SCOPED_TRACE(shorts ? "16-bit" : "float");
    ThreeChannels three(v, shorts);
    DocumentSummaries &s = three.Summaries();
    std::vector<int64_t> bounds;
    std::vector<Column<float>> f;
    std::vector<Column<int16_t>> i16;
    auto grid = [&](int64_t from, int64_t to, int64_t step) {
      bounds.clear();
      for (int64_t b = from; b < to; b += step) bounds.push_back(b);
      bounds.push_back(to);
      f.resize(bounds.size() - 1);
      i16.resize(bounds.size() - 1);
    };
    auto query = [&](int channel) {
      return shorts ? s.Columns(channel, bounds.data(), int(i16.size()), i16.data())
                    : s.Columns(channel, bounds.data(), int(f.size()), f.data());
    };
    auto expectPlain = [&] {
      for (size_t p = 0; p + 1 < bounds.size(); ++p) {
        const Column<float> want = Plain(v, bounds[p], bounds[p + 1], length);
        ASSERT_EQ(shorts ? i16[p].min : f[p].min, want.min) << p;
        ASSERT_EQ(shorts ? i16[p].max : f[p].max, want.max) << p;
      }
    };
    // The whole recording in three blocks a column, as a view first shows it: the step in
    // is of whole blocks too. 16-bit blocks keep their ranges, so no sample is read; floats
    // keep none, so their blocks are summarised for the columns themselves.
    grid(0, length, 3 * kBlockSamples);
    for (int c = 0; c < 3; ++c) query(c);
    s.Wait();
    EXPECT_FALSE(s.Wanting());
    if (shorts) EXPECT_EQ(s.SamplesRead(), 0);
    // A block a column: the step in takes cells from inside blocks.
    grid(0, length, kBlockSamples);
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(query(c)) << c;
    s.Wait();
    EXPECT_FALSE(s.Wanting());
    if (shorts) EXPECT_LE(s.SamplesRead(), 3 * (length / 2 / kBlockSamples + 3) * kBlockSamples);
    const uint64_t generation = s.Generation();
    // Columns of 29 cells of 400 over the middle half.
    grid(length / 4 / kCoarseCell * kCoarseCell, 3 * length / 4 / kCoarseCell * kCoarseCell,
         29 * kCoarseCell);
    for (int c = 0; c < 3; ++c) {
      EXPECT_TRUE(query(c)) << c;
      expectPlain();
    }
    // Work ahead is no news for a query.
    EXPECT_EQ(s.Generation(), generation);
    // Zooms to 40-sample cells over blocks [200, 400), then [0, 200): every fine cell kept is
    // taken, the oldest ones those of the blocks from 200 on.
    for (int64_t first : {200, 0}) {
      grid(first * kBlockSamples, (first + 200) * kBlockSamples, 30 * kFineCell);
      for (int c = 0; c < 3; ++c) query(c);
      s.Wait();
    }
    // Out to blocks [150, 450): its fine cells made ahead must not let those of 200 on go.
    grid(150 * kBlockSamples, 450 * kBlockSamples, 5 * kCoarseCell);
    for (int c = 0; c < 3; ++c) query(c);
    s.Wait();
    grid(150 * kBlockSamples + 40, 450 * kBlockSamples, 25 * kFineCell);
    for (int c = 0; c < 3; ++c) {
      EXPECT_TRUE(query(c)) << c;
      expectPlain();
    }
    // Two zoom steps from samples a pixel (280 a column over 40 blocks whose fine cells are
    // kept): the middle half's blocks and one either side (the step's rounding may move it
    // into them) are read ahead, once, for the step that reads samples.
    {
      const int64_t samplesRead = s.SamplesRead();
      grid(200 * kBlockSamples, 240 * kBlockSamples, 7 * kFineCell);
      for (int c = 0; c < 3; ++c) EXPECT_TRUE(query(c)) << c;
      s.Wait();
      EXPECT_EQ(s.SamplesRead() - samplesRead, 3 * 22 * kBlockSamples);
      for (int c = 0; c < 3; ++c) EXPECT_TRUE(query(c)) << c;
      s.Wait();
      EXPECT_EQ(s.SamplesRead() - samplesRead, 3 * 22 * kBlockSamples);
    }
    // The same span first of all, its blocks not summarised yet: those blocks are summarised
    // from samples read to stay loaded, each block read once.
    {
      ThreeChannels fresh(v, shorts);
      DocumentSummaries &first = fresh.Summaries();
      grid(200 * kBlockSamples, 240 * kBlockSamples, 7 * kFineCell);
      for (int c = 0; c < 3; ++c)
        shorts ? first.Columns(c, bounds.data(), int(i16.size()), i16.data())
               : first.Columns(c, bounds.data(), int(f.size()), f.data());
      first.Wait();
      EXPECT_EQ(first.SamplesRead(), 3 * 40 * kBlockSamples);
      EXPECT_EQ(first.SamplesKept(), 3 * 22 * kBlockSamples);
    }
  }
}

}  // namespace

namespace {

// A span a view reads as samples has the blocks that the step out adds read ahead, once, when
// that step reads samples too; never its own blocks, nor those read for it before.
TEST(DocumentSummaries, TheStepOutOfASpanReadAsSamplesIsReadAhead) {
  const std::vector<float> v = Scattered(300 * kBlockSamples + 77);
  for (bool shorts : {true, false}) {
    SCOPED_TRACE(shorts ? "16-bit" : "float");
    ThreeChannels three(v, shorts);
    DocumentSummaries &s = three.Summaries();
    auto readAround = [&](int64_t loBlock, int64_t hiBlock, int count) {
      const int64_t before = s.SamplesRead();
      for (int c = 0; c < 3; ++c)
        s.ReadAround(c, loBlock * kBlockSamples, hiBlock * kBlockSamples, count);
      s.Wait();
      return (s.SamplesRead() - before) / kBlockSamples;
    };
    // 10 blocks at 128 samples a column: the step out, at 256, reads samples.
    EXPECT_EQ(readAround(200, 210, 1250), 3 * 10);
    EXPECT_EQ(readAround(200, 210, 1250), 0);
    // In by two from there: the step out lies inside what was read.
    EXPECT_EQ(readAround(203, 208, 1250), 0);
    // Out to 256 a column: the step out is made of summaries.
    EXPECT_EQ(readAround(195, 215, 1250), 0);
    // Elsewhere at 64 a column, near the start: the step out stops at sample 0 (block 0 and
    // blocks 7 to 9).
    EXPECT_EQ(readAround(1, 7, 1500), 3 * 4);
    // A single column is no span shown.
    EXPECT_EQ(readAround(100, 101, 1), 0);
  }
}

}  // namespace
