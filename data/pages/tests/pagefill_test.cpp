// Block addressing and the running mean of accepted sub-pages.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "data/pages/pagefill.h"
#include "data/pages/pageinfo.h"
#include "data/pages/tests/page_fixtures.h"

namespace {

using namespace ZELData;
using pagetest::VectorSource;

// Checks how a page's samples are cut into blocks and how its accepted sub-pages are averaged,
// with gaps marked where a sub-page has no data. The first tests call the block arithmetic and
// AccumulateSubPage directly. The later ones build a PageInfo over a made-up recording and let
// FillPageSamples find the records, fetch their values and average them. Gaps are NaNs known by
// their bits, so they are tested here by bit pattern and never with ==.
bool IsGap(double v) { return std::bit_cast<uint64_t>(v) == kGapBits; }

// The markers are told apart by their bits; the f32 one is a signalling NaN and must stay so.
TEST(PageFill, MarkersKeepTheirBits) {
  EXPECT_EQ(std::bit_cast<uint64_t>(GapValue()), 0x7FF8600000000000ULL);
  EXPECT_EQ(std::bit_cast<uint64_t>(FailedReadValue()), 0x7FF8700000000000ULL);
  // Arithmetic, or on some processors a mere load, sets the quiet bit and would turn this into
  // 0x7FC87000, so the value must be passed on untouched.
  EXPECT_EQ(std::bit_cast<uint32_t>(UnsetFloat()), 0x7F887000u);
}

// The first block has a length of its own and the later ones hold kBlockSamples, 16000. With a
// first block of 500, block 2 starts at 500 + 16000 = 16500 and its end, 32500, is cut to the
// 20000 samples there are. A block past the end comes out empty, with both ends at the count.
TEST(PageFill, BlockAddressing) {
  struct Case {
    LONG index, first;
    LONGLONG count, from, end;
  } cases[] = {
      {0, 16000, 40000, 0, 16000},     {1, 16000, 40000, 16000, 32000},
      {2, 16000, 40000, 32000, 40000}, {3, 16000, 40000, 40000, 40000},
      {0, 500, 40000, 0, 500},         {1, 500, 40000, 500, 16500},
      {0, 16000, 10, 0, 10},           {2, 500, 20000, 16500, 20000},
  };
  for (const Case &c : cases) {
    const BlockSpan s = BlockRange(c.index, c.first, kBlockSamples, c.count);
    EXPECT_EQ(s.first, c.from) << c.index << " " << c.first;
    EXPECT_EQ(s.end, c.end) << c.index << " " << c.first;
  }
  // The inverse of BlockRange: block ends are exclusive, so sample 15999 is still in block 0 and
  // 16000 opens block 1.
  EXPECT_EQ(BlockForSample(0, 16000, kBlockSamples), 0);
  EXPECT_EQ(BlockForSample(15999, 16000, kBlockSamples), 0);
  EXPECT_EQ(BlockForSample(16000, 16000, kBlockSamples), 1);
  EXPECT_EQ(BlockForSample(499, 500, kBlockSamples), 0);
  EXPECT_EQ(BlockForSample(500, 500, kBlockSamples), 1);
  EXPECT_EQ(BlockForSample(16500, 500, kBlockSamples), 2);
}

// The index is the number of sub-pages already in the mean, so a new value weighs 1 / (index + 1).
// Index 0 overwrites the block and the -1 put there first never enters a mean. A null source
// stands for a stretch without data and writes gaps.
TEST(PageFill, RunningMeanOfSubPagesWithGaps) {
  std::vector<double> block(6, -1.0);
  LONG written = 0;
  // Sub-page 0: a leading gap, four values; sub-page 1: four values then a gap.
  ASSERT_EQ(AccumulateSubPage(0, 1, nullptr, block.data(), &written), S_OK);
  EXPECT_EQ(written, 1);
  VectorSource *first = new VectorSource({2, 4, 6, 8, 10});
  EXPECT_EQ(AccumulateSubPage(0, 5, first, block.data() + 1, &written), S_OK);
  // The test made the source and releases its own reference; AccumulateSubPage does not take that
  // over.
  first->Release();
  VectorSource *second = new VectorSource({0, 0, 10, std::nanf(""), 0});
  EXPECT_EQ(AccumulateSubPage(1, 5, second, block.data(), &written), S_OK);
  second->Release();
  EXPECT_EQ(AccumulateSubPage(1, 1, nullptr, block.data() + 5, &written), S_OK);
  EXPECT_TRUE(IsGap(block[0]));  // a gap in the first stays
  // (2 + 0) / 2, and in the next place (4 + 10) / 2 = 7. The second sub-page starts at block[0],
  // one place before the first one's data.
  EXPECT_EQ(block[1], 1.0);
  EXPECT_EQ(block[2], 7.0);
  EXPECT_TRUE(std::isnan(block[3]));  // a NaN value
  EXPECT_EQ(block[4], 4.0);
  EXPECT_TRUE(IsGap(block[5]));  // a gap in the second, where the first has data

  // A third sub-page weighs one third.
  std::vector<double> mean{3.0};
  VectorSource *third = new VectorSource({9});
  AccumulateSubPage(2, 1, third, mean.data(), &written);
  third->Release();
  // The mean of two is 3, so the third value gives 3 + (9 - 3) / 3 = 5.
  EXPECT_EQ(mean[0], 5.0);
}

TEST(PageFill, ASourceThatEndsEarlyLeavesGaps) {
  std::vector<double> block(40, 1.0);
  VectorSource *src = VectorSource::Ramp(30);
  LONG written = 0;
  EXPECT_EQ(AccumulateSubPage(0, 40, src, block.data(), &written), S_OK);
  src->Release();
  // The count covers the whole stretch asked for, the ten gaps after the source's 30 values
  // included.
  EXPECT_EQ(written, 40);
  EXPECT_EQ(block[29], 29.0);
  EXPECT_TRUE(IsGap(block[30]) && IsGap(block[39]));

  // A negative length and a null block are errors; a length of zero succeeds and writes nothing.
  EXPECT_EQ(AccumulateSubPage(0, -1, nullptr, block.data(), &written), E_FAIL);
  EXPECT_EQ(AccumulateSubPage(0, 1, nullptr, nullptr, &written), E_FAIL);
  EXPECT_EQ(AccumulateSubPage(0, 0, nullptr, block.data(), &written), S_OK);
  EXPECT_EQ(written, 0);
}

}  // namespace

namespace {

// A power of two, so whole numbers of ticks turn into times and back without rounding.
constexpr double kP = 1.0 / 1024;

// Three records; the channel's value at tick t of record r is r * 10000 + t, one sample per
// tick.
struct Recording : PageInfoServices, PageFillSource {
  std::vector<LONG> lengths{2048, 1024, 512};
  // Set to a failure code, this makes MakeValueEnum return it in place of an enumerator.
  HRESULT failWith = S_OK;
  LONG RecordLength(LONG r) override { return lengths[size_t(r)]; }
  bool HasReferencePage() override { return false; }
  // No check is made, so a sub-page is rejected only where a test sets the flag by hand.
  std::unique_ptr<SweepRejectionCheck> MakeCheck(const PageTriggerSettings &, ULONGLONG) override {
    return nullptr;
  }
  double SamplePeriod(LONG) override { return kP; }
  HRESULT MakeValueEnum(LONG r, IEnumFloatEx **out) override {
    if (FAILED(failWith)) return failWith;
    std::vector<float> v(static_cast<size_t>(lengths[size_t(r)]));
    // Starts at tick 0 of the record, so finding the wanted tick is left to the caller. The
    // largest value, 20511, is exact in a float.
    for (size_t t = 0; t < v.size(); ++t) v[t] = float(r * 10000 + LONG(t));
    *out = new VectorSource(v);
    return S_OK;
  }
};

// A page with a window of four ticks on each side of the trigger, eight samples in all. The info
// is given the settings and a pointer to the recording, so both are declared before it: they are
// built first and destroyed last.
struct Page {
  explicit Page(LONG source = 0)
      : settings(source, 0xc0000000u, 4 * kP, 4 * kP, 2, SweepRejectionSettings{}),
        info(settings, &rec, 0, false, u"") {}
  // Add, extend, close is the order a recorded sub-page goes through. Closing with -1 keeps the
  // four ticks set by the extension, and an end limit of -1 means none.
  void Add(LONG record, LONG tick, LONG endLimit = -1) {
    info.AddSubPage(PackPosition(record, tick), 0.0f, kP, u"");
    info.ExtendLastSubPage(4);
    info.CloseLastSubPage(-1, endLimit);
  }
  std::vector<double> Fill(HRESULT *hr = nullptr, LONG *count = nullptr) {
    // Room for the window's eight samples only, so a wider window needs a larger buffer here. The
    // -1 shows which entries were left unwritten.
    std::vector<double> out(8, -1.0);
    LONG n = 0;
    const HRESULT r = FillPageSamples(info, &rec, kP, 0, kBlockSamples, out.data(), &n);
    if (hr) *hr = r;
    if (count) *count = n;
    return out;
  }
  Recording rec;
  PageTriggerSettings settings;
  PageInfo info;
};

TEST(PageFill, MeanOfTwoSubPagesAroundTheirTriggers) {
  Page p;
  p.Add(0, 100);
  p.Add(1, 200);
  HRESULT hr = E_FAIL;
  LONG count = 0;
  const std::vector<double> v = p.Fill(&hr, &count);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(count, 8);
  // The windows start four ticks before the triggers, at 96 in record 0 and 196 in record 1: (96 +
  // 10196) / 2 = 5146.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v[size_t(i)], 5146.0 + i) << i;
}

// The window keeps its eight places even when the record does not cover them, so data stays
// aligned to the trigger and the missing places become gaps.
TEST(PageFill, LeadingAndTrailingGaps) {
  Page lead;
  lead.Add(0, 2);  // two ticks after the record start, four before the trigger wanted
  std::vector<double> v = lead.Fill();
  EXPECT_TRUE(IsGap(v[0]) && IsGap(v[1]));
  for (int i = 2; i < 8; ++i) EXPECT_EQ(v[size_t(i)], double(i - 2)) << i;

  Page trail;
  trail.Add(2, 510);  // record 2 ends two ticks after the trigger
  v = trail.Fill();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[size_t(i)], 20506.0 + i) << i;
  EXPECT_TRUE(IsGap(v[6]) && IsGap(v[7]));

  Page limited;
  limited.Add(0, 503, 505);  // the end limit cuts the data as the record end would
  v = limited.Fill();
  // The window starts at 499, so place 5 is tick 504. The limit is exclusive: 505 is already a
  // gap.
  EXPECT_EQ(v[5], 504.0);
  EXPECT_TRUE(IsGap(v[6]) && IsGap(v[7]));
}

// With no sub-page accepted the result is S_FALSE, the count is zero and the buffer keeps its
// contents.
TEST(PageFill, NothingAcceptedWritesNothing) {
  Page p;
  p.Add(0, 100);
  p.Add(1, 100);
  p.info.SubPage(0).rejected = kTrue;
  p.info.SubPage(1).rejected = kTrue;
  HRESULT hr = E_FAIL;
  LONG count = -1;
  const std::vector<double> v = p.Fill(&hr, &count);
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(v[0], -1.0);

  // One rejected: the other alone.
  p.info.SubPage(1).rejected = kFalse;
  // The weight follows the accepted sub-pages, not their index: sub-page 1 is alone and enters
  // whole, 10000 + 100 - 4.
  EXPECT_EQ(p.Fill()[0], 10096.0);
}

// With this source the page starts at the sub-page's own position and takes its length from the
// close, 512 ticks; the four-tick window plays no part.
TEST(PageFill, BlockModeAndFailedEnumerators) {
  Page blocks(LONG(0x80000000u));
  blocks.info.AddSubPage(PackPosition(2, 0), 0.0f, kP, u"");
  blocks.info.CloseLastSubPage(512, -1);
  HRESULT hr = E_FAIL;
  LONG count = 0;
  std::vector<double> out(600, -1.0);
  ASSERT_EQ(FillPageSamples(blocks.info, &blocks.rec, kP, 0, kBlockSamples, out.data(), &count),
            S_OK);
  EXPECT_EQ(count, 512);
  EXPECT_EQ(out[0], 20000.0);
  EXPECT_EQ(out[511], 20511.0);
  EXPECT_EQ(out[512], -1.0);

  Page failing;
  failing.Add(0, 100);
  failing.rec.failWith = E_OUTOFMEMORY;
  failing.Fill(&hr);
  // The enumerator's failure code is passed on unchanged.
  EXPECT_EQ(hr, E_OUTOFMEMORY);
  // The recording still fails with E_OUTOFMEMORY, so E_FAIL shows that the argument is refused
  // before an enumerator is asked for.
  EXPECT_EQ(FillPageSamples(failing.info, &failing.rec, kP, 0, -1, out.data(), &count), E_FAIL);
}

}  // namespace
