// Pages and page channels over a small in-test recording: channels made with the first
// sub-page, the averaged samples with their gaps, reads at and past the end, enumerators,
// value ranges, copies, and the pagify helpers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "data/enums/enumfamily.h"
#include "data/pages/page.h"
#include "data/pages/tests/page_recording.h"

namespace {

using namespace ZELData;
using pagetest::kTick;
using pagetest::TestRecording;

// The comparison is on the bit pattern because a NaN compares unequal to itself, and because the
// tests must tell a gap from the pattern a failed read leaves, kFailedReadBits.
bool IsGap(double v) { return std::bit_cast<uint64_t>(v) == kGapBits; }

// Channel-triggered pages: 16 ticks before and 32 after the trigger.
PageTriggerSettings Triggered(LONG averageSize = 1) {
  // The window is given in seconds, hence the factor kTick. At one sample per tick a page holds 16
  // + 32 = 48 samples.
  return PageTriggerSettings(0, kDefaultKindWord, 16 * kTick, 32 * kTick, averageSize,
                             SweepRejectionSettings{});
}

// Owns one page over a recording. The page starts with the creator's reference, which the
// destructor gives back while data and settings are still alive, since members are destroyed after
// the destructor's body. A test that releases the page itself must set the pointer to null.
struct PageFixture {
  TestRecording data;
  PageTriggerSettings settings = Triggered();
  Page *page = nullptr;

  ~PageFixture() {
    if (page) page->Release();
  }
  // A page with a closed sub-page for each (record, trigger tick).
  Page *Make(std::initializer_list<std::pair<LONG, LONG>> triggers) {
    auto first = *triggers.begin();
    page = new Page(nullptr, &data, settings, PackPosition(first.first, first.second), false, 0);
    // The first trigger is added here too, because the constructor gives the page a position but
    // no sub-page; {{0, 300}, {1, 590}} thus makes two sub-pages. The list must not be empty.
    for (auto [record, tick] : triggers)
      page->AddClosedSubPage(PackPosition(record, tick), 0.0f, kTick, 0, 32, ZEL::String(), -1);
    return page;
  }
  PageChannel *Channel(LONG c = 0) {
    // ObtainChannel hands out a counted reference. Giving it back at once leaves a borrowed
    // pointer that is good only until the page is released.
    IZELPageChannel *out = nullptr;
    EXPECT_EQ(page->ObtainChannel(c, settings, true, &out), S_OK);
    out->Release();  // the page keeps its own reference
    return static_cast<PageChannel *>(out);
  }
  // GetValueAt takes ticks while SampleCount counts samples, so this loop suits channels with one
  // sample per tick. At two per tick, 96 samples span just 48 ticks.
  std::vector<double> Read(PageChannel *c) {
    std::vector<double> v(size_t(c->SampleCount()));
    for (LONG i = 0; i < c->SampleCount(); ++i)
      EXPECT_EQ(c->GetValueAt(0, i, nullptr, &v[i]), S_OK);
    return v;
  }
};

TEST(Page, ChannelsComeWithTheFirstSubPageForChannelsWithData) {
  PageFixture f;
  f.page = new Page(nullptr, &f.data, f.settings, PackPosition(0, 100), false, 7);
  EXPECT_EQ(f.page->NumChannelSlots(), 0);
  f.page->AddSubPage(PackPosition(0, 100), 0.0f, kTick, true);
  EXPECT_NE(f.page->ChannelAt(0), nullptr);
  // The event channel has no samples in the record: no page channel.
  EXPECT_EQ(f.page->ChannelAt(1), nullptr);
  IZELPageChannel *none = nullptr;
  // A channel without samples answers S_FALSE, a success code, so a caller has to look at the
  // pointer and not at the result alone.
  EXPECT_EQ(f.page->ObtainChannel(1, f.settings, true, &none), S_FALSE);
  EXPECT_EQ(none, nullptr);
  // A taken slot refuses another channel.
  EXPECT_EQ(f.page->PutChannel(0, f.page->ChannelAt(0)), E_FAIL);
  EXPECT_EQ(f.page->Sequence(), 7);
  EXPECT_EQ(f.page->TickPeriod(), kTick);
  // The page holds the source counted and lets it go.
  const ULONG held = f.data.Refs();
  f.page->Release();
  f.page = nullptr;
  EXPECT_LT(f.data.Refs(), held);
}

TEST(Page, PageNonCOMIsNeverDeletedByRelease) {
  TestRecording data;
  PageTriggerSettings settings = Triggered();
  // The page lives on the stack, where a delete would be an error. Its count stays at 1 whatever
  // is called: two releases after one AddRef would have brought a counted object to zero.
  PageNonCOM page(nullptr, &data, settings, PackPosition(0, 0), false, 0);
  EXPECT_EQ(page.AddRef(), 1u);
  EXPECT_EQ(page.Release(), 1u);
  EXPECT_EQ(page.Release(), 1u);
  IZELPage *face = nullptr;
  EXPECT_EQ(page.QueryInterface(__uuidof(IZELPage), reinterpret_cast<void **>(&face)), S_OK);
}

TEST(Page, OneSubPageReadsTheSourceWindow) {
  PageFixture f;
  f.Make({{1, 200}});
  PageChannel *c = f.Channel();
  ASSERT_EQ(c->SampleCount(), 48);
  const std::vector<double> v = f.Read(c);
  // Trigger tick 200 less 16 puts sample 0 at tick 184 and sample 47, the last, at tick 231.
  for (LONG i = 0; i < 48; ++i) EXPECT_EQ(v[i], TestRecording::Value(1, 200 - 16 + i)) << i;

  double x = 0;
  // The count itself reads the last sample unless the kind asks for the exact end.
  EXPECT_EQ(c->GetValueAt(0, 48, nullptr, &x), S_OK);
  EXPECT_EQ(x, v.back());
  // INT_MAX marks the end and is not taken as a position: it reads sample 47, whereas 49, one past
  // the count, fails in the table below.
  EXPECT_EQ(c->GetValueAt(0, INT_MAX, nullptr, &x), S_OK);
  EXPECT_EQ(x, v.back());
  struct Bad {
    DWORD kind;
    LONG position;
  } bad[] = {{kExactEnd, 48}, {0, 49}, {0, -1}};
  // x enters the loop holding a good value, so the bit check proves that a failed read writes the
  // failure pattern instead of leaving the argument as it was.
  for (const Bad &b : bad) {
    EXPECT_EQ(c->GetValueAt(b.kind, b.position, nullptr, &x), E_FAIL) << b.position;
    EXPECT_EQ(std::bit_cast<uint64_t>(x), kFailedReadBits);
  }
  float xf = 0;
  EXPECT_EQ(c->GetValueAtFloat(0, 3, nullptr, &xf), S_OK);
  EXPECT_EQ(xf, float(v[3]));
  DWORD format = 0;
  EXPECT_EQ(c->GetDataFormat(0, &format), S_OK);
  EXPECT_EQ(format, ZELData::kFormatDouble);
}

TEST(Page, TwoSubPagesAverageAndAGapInEitherIsAGap) {
  PageFixture f;
  // Record 1 ends at 600: the second sub-page has 22 ticks past its data.
  f.Make({{0, 300}, {1, 590}});
  PageChannel *c = f.Channel();
  const std::vector<double> v = f.Read(c);
  ASSERT_EQ(v.size(), 48u);
  for (LONG i = 0; i < 48; ++i) {
    // Sample i of the second sub-page is tick 574 + i. Ticks from 600 on have no data, so samples
    // 26 to 47 are gaps, although the first sub-page has values there.
    const LONG second = 590 - 16 + i;
    if (second >= 600) {
      EXPECT_TRUE(IsGap(v[i])) << i;
    } else {
      const double mean =
          (TestRecording::Value(0, 300 - 16 + i) + TestRecording::Value(1, second)) / 2;
      EXPECT_DOUBLE_EQ(v[i], mean) << i;
    }
  }
}

TEST(Page, LeadingGapBeforeTheRecordStart) {
  PageFixture f;
  f.Make({{2, 5}});
  const std::vector<double> v = f.Read(f.Channel());
  // The window would begin at tick 5 - 16 = -11. Samples 0 to 10 lie before the record and read as
  // gaps; sample 11 is tick 0.
  for (LONG i = 0; i < 48; ++i) {
    if (i < 11)
      EXPECT_TRUE(IsGap(v[i])) << i;
    else
      EXPECT_EQ(v[i], TestRecording::Value(2, i - 11)) << i;
  }
}

TEST(Page, EveryRejectedSubPageReadsAsGapAndEnumeratesNothing) {
  PageFixture f;
  f.Make({{0, 100}, {1, 100}});
  f.page->Info().SubPage(0).rejected = kTrue;
  f.page->Info().SubPage(1).rejected = kTrue;
  PageChannel *c = f.Channel();
  double x = 0;
  EXPECT_EQ(c->GetValueAt(0, 3, nullptr, &x), S_OK);
  EXPECT_TRUE(IsGap(x));
  IEnumFloatEx *e = reinterpret_cast<IEnumFloatEx *>(1);
  EXPECT_EQ(c->MakeFloatEnum(0, 0, 10, nullptr, &e), S_FALSE);
  EXPECT_EQ(e, nullptr);
  // A range that ends before it starts is an error even here, where a valid range answers S_FALSE.
  EXPECT_EQ(c->MakeFloatEnum(0, 10, 0, nullptr, &e), E_INVALIDARG);
}

TEST(Page, ADiscardedBlockFillsAgainWithTheSameValues) {
  PageFixture f;
  f.Make({{0, 100}, {2, 700}});
  PageChannel *c = f.Channel();
  const std::vector<double> before = f.Read(c);
  // The recording counts the enumerators it hands out, so an unchanged count shows that values
  // came from the block, and a higher one that the source was read again.
  const int opened = f.data.enumsMade;
  EXPECT_EQ(f.Read(c), before);
  EXPECT_EQ(f.data.enumsMade, opened);  // filled once
  EXPECT_EQ(c->DiscardBlockMemory(), S_OK);
  EXPECT_EQ(f.Read(c), before);
  EXPECT_GT(f.data.enumsMade, opened);
}

TEST(Page, AFailingSourceFailsTheReadAndTheNextReadTriesAgain) {
  PageFixture f;
  f.Make({{0, 100}});
  PageChannel *c = f.Channel();
  // Set after the channel is made, because the source is read on the first GetValueAt. A failed
  // fill must not count as filled, or the second read would repeat the error. Tick 84 is 100 - 16.
  f.data.failEnums = true;
  double x = 0;
  EXPECT_EQ(c->GetValueAt(0, 0, nullptr, &x), E_FAIL);
  EXPECT_EQ(std::bit_cast<uint64_t>(x), kFailedReadBits);
  f.data.failEnums = false;
  EXPECT_EQ(c->GetValueAt(0, 0, nullptr, &x), S_OK);
  EXPECT_EQ(x, TestRecording::Value(0, 84));
}

TEST(Page, ValueEnumeratorWalksTheBlocksOfThePage) {
  PageFixture f;
  f.Make({{1, 200}});
  PageChannel *c = f.Channel();
  IEnumFloatEx *e = nullptr;
  ASSERT_EQ(c->MakeFloatEnum(0, 4, 20, nullptr, &e), S_OK);
  ASSERT_NE(e, nullptr);
  std::vector<float> got(16);
  ULONG n = 0;
  e->Next(16, got.data(), &n);
  e->Release();
  ASSERT_EQ(n, 16u);
  for (LONG i = 0; i < 16; ++i) EXPECT_EQ(got[i], TestRecording::Value(1, 200 - 16 + 4 + i));
}

TEST(Page, PixelEnumeratorsStepOrAverageThePage) {
  PageFixture f;
  f.Make({{1, 200}});
  PageChannel *c = f.Channel();
  const std::vector<double> v = f.Read(c);
  struct Case {
    LONGLONG ticksPerPixel;
    ULONG pixels;
  } cases[] = {{1, 6}, {4, 6}};
  // The ratio is ticks over 1. With 1 tick per pixel a pixel is one sample; with 4, pixel p is the
  // mean of samples 4p to 4p + 3, so six pixels use 24 of the 48 samples.
  for (const Case &k : cases) {
    const LONGLONG perPixel[2] = {k.ticksPerPixel, 1};
    IEnumFloatPixEx *pixels = nullptr;
    ASSERT_EQ(c->MakePixelEnum(0, perPixel, 0, k.pixels, nullptr, 0, &pixels), S_OK);
    std::vector<float> got(k.pixels);
    ULONG n = 0;
    pixels->Next(k.pixels, got.data(), &n);
    pixels->Release();
    ASSERT_EQ(n, k.pixels) << k.ticksPerPixel;
    for (ULONG p = 0; p < n; ++p) {
      double mean = 0;
      for (LONGLONG i = 0; i < k.ticksPerPixel; ++i) mean += v[p * k.ticksPerPixel + i];
      EXPECT_FLOAT_EQ(got[p], float(mean / k.ticksPerPixel)) << k.ticksPerPixel << " " << p;
    }
  }
  IEnumFloatPixEx *none = nullptr;
  // Zero ticks per pixel would not advance through the page, and the call refuses it.
  const LONGLONG zero[2] = {0, 1};
  EXPECT_EQ(c->MakePixelEnum(0, zero, 0, 4, nullptr, 0, &none), E_INVALIDARG);
  const LONGLONG four[2] = {4, 1};
  IEnumTripleFloatPixEx *triple = nullptr;
  EXPECT_EQ(c->MakePixelRangeEnum(0, four, 0, 4, nullptr, 3, &triple), S_OK);
  ASSERT_NE(triple, nullptr);
  triple->Release();
  IUnknown *line = nullptr;
  EXPECT_EQ(c->MakePolyLineEnum(0, four, 0, 4, nullptr, 0, &line), S_OK);
  ASSERT_NE(line, nullptr);
  line->Release();
}

TEST(Page, ValueRangeOverThePageAndInConvertedUnits) {
  PageFixture f;
  f.Make({{1, 200}});
  PageChannel *c = f.Channel();
  double r[2] = {0, 0};
  // The pair is high first, and the end position is included: positions 2 and 10 are ticks 186 and
  // 194, so r is (1194, 1186).
  ASSERT_EQ(c->GetDataRange(0, 2, 10, 0, nullptr, r), S_OK);
  EXPECT_EQ(r[0], TestRecording::Value(1, 194));
  EXPECT_EQ(r[1], TestRecording::Value(1, 186));
  EXPECT_EQ(c->GetDataRange(0, 48, 60, 0, nullptr, r), S_FALSE);
  // A negative scale swaps the converted pair: (v + 0.5) x -2.
  f.data.scaling[0] = -2.0;
  f.data.scaling[1] = 0.5;
  // Raw 1186 becomes -2373 and raw 1194 becomes -2389. The larger result must again come first, so
  // the raw minimum ends up in r[0].
  ASSERT_EQ(c->GetDataRange(kConvertedUnits, 2, 10, 0, nullptr, r), S_OK);
  EXPECT_EQ(r[0], (TestRecording::Value(1, 186) + 0.5) * -2.0);
  EXPECT_EQ(r[1], (TestRecording::Value(1, 194) + 0.5) * -2.0);
  double x = 0;
  ASSERT_EQ(c->GetValueAt(0x1000, 0, nullptr, &x), S_OK);
  EXPECT_EQ(x, (TestRecording::Value(1, 184) + 0.5) * -2.0);
}

TEST(Page, RateCountsAndConversions) {
  PageFixture f;
  // Channel 0 at two samples per tick in record 2.
  f.data.samplePeriods[2] = kTick / 2;
  f.Make({{2, 500}});
  PageChannel *c = f.Channel();
  EXPECT_EQ(c->SamplesPerTick(), Rational(2, 1));
  EXPECT_EQ(c->SampleCount(), 96);
  LONG n = 0;
  // With bit 31 in the kind the count is in ticks, 48; without it, in samples, 96.
  EXPECT_EQ(c->GetNumSamples(0x80000000u, &n), S_OK);
  EXPECT_EQ(n, 48);
  LONGLONG n64 = 0;
  EXPECT_EQ(c->GetNumSamples64(0, &n64), S_OK);
  EXPECT_EQ(n64, 96);
  double s = 0;
  c->TickToSample(0, 10, &s);
  EXPECT_EQ(s, 20);
  // INT_MAX is again the end marker: it converts to the whole page, 96 samples one way and 48
  // ticks the other.
  c->TickToSample(0, INT_MAX, &s);
  EXPECT_EQ(s, 96);
  c->SampleToTick(0, INT_MAX, &s);
  EXPECT_EQ(s, 48);
  EXPECT_EQ(c->GetSampleRateAndOffset(0, nullptr), E_INVALIDARG);
  RateRecord rate{};
  EXPECT_EQ(c->GetSampleRateAndOffset(0, &rate), S_OK);
  EXPECT_EQ(rate.numerator, 2);
  EXPECT_EQ(rate.denominator, 1);
  // Every one of the 96 samples is filled, not only the first 48; reads take ticks.
  IEnumFloatEx *e = nullptr;
  ASSERT_EQ(c->MakeFloatEnum(0, 0, 96, nullptr, &e), S_OK);
  std::vector<float> v(96);
  ULONG got = 0;
  e->Next(96, v.data(), &got);
  e->Release();
  ASSERT_EQ(got, 96u);
  // Sample 0 of the page is tick 484 of the record, which is the record's sample 968, so the
  // values run on in samples and not in ticks.
  for (LONG i = 0; i < 96; ++i) EXPECT_EQ(v[i], TestRecording::Value(2, 2 * (500 - 16) + i)) << i;
  double x = 0;
  EXPECT_EQ(c->GetValueAt(0, 47, nullptr, &x), S_OK);
  EXPECT_EQ(x, TestRecording::Value(2, 2 * (500 - 16) + 94));
}

TEST(Page, NearestRational) {
  // The result has to be the reduced fraction, even for 1/3, which a double holds inexactly. Zero,
  // a negative number and NaN cannot be rates and give 1/1, so a caller can divide by the result.
  struct Case {
    double x;
    LONGLONG num, den;
  } cases[] = {{2.0, 2, 1}, {0.5, 1, 2},  {1.0 / 3.0, 1, 3}, {0.4, 2, 5},
               {0.0, 1, 1}, {-1.0, 1, 1}, {NAN, 1, 1}};
  for (const Case &c : cases) EXPECT_EQ(NearestRational(c.x), Rational(c.num, c.den)) << c.x;
}

TEST(Page, PageChannelFaceOverTheSubPages) {
  PageFixture f;
  f.Make({{0, 100}, {2, 300}});
  PageChannel *c = f.Channel();
  IZELPageChannel *face = c;
  LONG n = 0, record = 0;
  EXPECT_EQ(face->GetNumSubPages(&n), S_OK);
  EXPECT_EQ(n, 2);
  face->GetSubPageRecord(-1, &record);
  EXPECT_EQ(record, 0);
  face->GetSubPageRecord(1, &record);
  EXPECT_EQ(record, 2);
  face->GetSubPageRecord(5, &record);
  EXPECT_EQ(record, -1);  // the online record outside recording
  IEnumFloatEx *e = nullptr;
  ASSERT_EQ(face->MakeSubPageValueEnum(1, 0, 7, kEndTick32, nullptr, &e), S_OK);
  float v = 0;
  e->Next(1, &v, nullptr);
  e->Release();
  // The start, 7, counts from the start of the source record and not from the sub-page's window,
  // which begins at tick 300 - 16 = 284.
  EXPECT_EQ(v, TestRecording::Value(2, 7));
  // Both faces answer, and the record-channel face reaches the same object.
  IZELRecordChannel *rc = nullptr;
  ASSERT_EQ(face->QueryInterface(__uuidof(IZELRecordChannel), reinterpret_cast<void **>(&rc)),
            S_OK);
  IZELPageChannel *back = nullptr;
  ASSERT_EQ(rc->QueryInterface(__uuidof(IZELPageChannel), reinterpret_cast<void **>(&back)), S_OK);
  EXPECT_EQ(back, face);
  back->Release();
  rc->Release();
  EXPECT_EQ(c->SetSampleRate(0, nullptr), E_NOTIMPL);
}

TEST(Page, CloneAndRangeCopy) {
  PageFixture f;
  f.Make({{1, 200}});
  PageChannel *c = f.Channel();
  const std::vector<double> values = f.Read(c);
  IZELRecordChannelCpp *clone = nullptr;
  ASSERT_EQ(c->Clone(&clone), S_OK);
  auto *copy = static_cast<PageChannel *>(clone);
  EXPECT_EQ(copy->SampleCount(), c->SampleCount());
  EXPECT_EQ(copy->Store()->NumBlocks(), 0);
  EXPECT_EQ(f.Read(copy), values);  // filled from the sub-pages
  copy->Release();

  PageChannel *range = nullptr;
  // Unlike the clone, which starts with no blocks, the range copy takes the filled ones: 48
  // samples fit in one block, and reading them opens no enumerator.
  ASSERT_EQ(CopyPageChannelRange(c, 0, 0x7FFFFFFF, &range), S_OK);
  EXPECT_EQ(range->Store()->NumBlocks(), 1);
  const int opened = f.data.enumsMade;
  EXPECT_EQ(f.Read(range), values);
  EXPECT_EQ(f.data.enumsMade, opened);  // read from the copied block
  range->Release();
  EXPECT_EQ(CopyPageChannelRange(c, 40000, 50000, &range), E_FAIL);
  EXPECT_EQ(range, nullptr);
}

TEST(Page, CommentSubPageEndingBeforeItsTriggerEndsWithTheRecord) {
  TestRecording data;
  PageTriggerSettings settings(kTriggerComments, kDefaultKindWord, 16 * kTick, 32 * kTick, 1,
                               SweepRejectionSettings{});
  Page *page = new Page(nullptr, &data, settings, PackPosition(1, 300), false, 0);
  page->AddClosedSubPage(PackPosition(1, 300), 0.0f, kTick, 0, 20, ZEL::String(u"c"), 100);
  // 600 is where record 1 ends, so the sub-page runs to the end of its record and is closed,
  // although 20 lies before the trigger tick 300.
  EXPECT_EQ(page->Info().SubPage(0).endLimit, 600);
  EXPECT_TRUE(page->Info().SubPage(0).closed);
  page->Release();
}

TEST(PagifyHelpers, OpenLastPage) {
  TestRecording data;
  PageTriggerSettings settings = Triggered();
  PageList pages(8);
  EXPECT_EQ(GetOpenLastPage(false, pages, 2), nullptr);
  Page *p = new Page(nullptr, &data, settings, PackPosition(0, 10), false, 0);
  p->AddSubPage(PackPosition(0, 10), 0.0f, kTick, false);
  pages.Add(p);
  // The page has one sub-page, and an average size of 2 leaves room for another; with an average
  // size of 1, tested last, the same page is full.
  EXPECT_EQ(GetOpenLastPage(false, pages, 2), p);
  EXPECT_EQ(GetOpenLastPage(true, pages, 2), nullptr);
  EXPECT_EQ(GetOpenLastPage(false, pages, 1), nullptr);
}

TEST(PagifyHelpers, ProgressTicksOnlyForTriggeredSources) {
  TestRecording data;
  LONGLONG done = 0, total = 0;
  EXPECT_EQ(GetPagifyProgressTicks(&data, Triggered(), 1, 50, &done, &total), S_OK);
  // Done is all of record 0, 1000 ticks, plus 50 ticks of record 1; the total is the length of all
  // records.
  EXPECT_EQ(done, 1050);
  EXPECT_EQ(total, 3600);
  PageTriggerSettings blocks;
  EXPECT_EQ(GetPagifyProgressTicks(&data, blocks, 1, 50, &done, &total), S_FALSE);
  data.lengths.clear();
  data.periods.clear();
  EXPECT_EQ(GetPagifyProgressTicks(&data, Triggered(), 0, 0, &done, &total), S_FALSE);
}

TEST(PagifyHelpers, ProgressTexts) {
  ZEL::String caption, text;
  MakePagifyProgressText(kTriggerComments, &caption, &text);
  EXPECT_EQ(caption, ZEL::String(u"Vimbe View"));
  EXPECT_EQ(text, ZEL::String(u"Generating comment mode data."));
  for (LONG source : {0, -2, -4, -5}) {
    MakePagifyProgressText(source, nullptr, &text);
    EXPECT_EQ(text, ZEL::String(u"Generating event mode data.")) << source;
  }
}

}  // namespace
