// The buffered float reader and the stepped per-pixel enumerators: refills, skips, the cancel
// flag; runs, the joined form, end positions, skips, tick ranges, clones; and a comparison
// with runs computed from ceil((k - s0) q) over random data, zooms, origins and layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "data/enums/bufferedreader.h"
#include "data/enums/enumstep.h"
#include "data/enums/tests/enum_fixtures.h"

namespace {

using namespace enumtest;

Ref<IEnumFloatEx> Samples(TestChannel *channel) {
  IEnumFloatEx *e = nullptr;
  EXPECT_EQ(channel->MakeFloatEnum(0, 0, 0x7FFFFFFF, nullptr, &e), S_OK);
  return Ref<IEnumFloatEx>(e);
}

TEST(BufferedReader, RefillsSkipsAndTracksThePosition) {
  auto channel = MakeChannel(ZELData::kFormatFloat, Ramp({13, 13, 14}));
  auto source = Samples(channel.get());
  BufferedFloatEnumerator reader(source.get());
  EXPECT_EQ(reader.Count(), 16u);
  EXPECT_EQ(reader.Take(), 0);
  LONG moved = 0;
  EXPECT_EQ(reader.Skip(5, &moved), S_OK);  // inside the window
  EXPECT_EQ(moved, 5);
  EXPECT_EQ(reader.SamplePosition(), 6);
  EXPECT_EQ(reader.Skip(-6, &moved), S_OK);  // back to the window start
  EXPECT_EQ(reader.Take(), 0);
  EXPECT_EQ(reader.Skip(-1, &moved), S_OK);
  EXPECT_EQ(reader.Skip(30, &moved), S_OK);  // source skipped by 14, refilled
  EXPECT_EQ(moved, 30);
  EXPECT_EQ(reader.SamplePosition(), 30);
  EXPECT_EQ(reader.Count(), 10u);
  EXPECT_EQ(reader.Take(), 30);
  channel->DiscardAll();
  EXPECT_EQ(reader.Skip(20, &moved), S_FALSE);  // past the end
  EXPECT_EQ(moved, 9);
  EXPECT_FALSE(reader.HasUnread());
  EXPECT_EQ(reader.Status(), S_FALSE);
  EXPECT_EQ(reader.SamplePosition(), 40);

  // 40 values come as 16, 16, 8 and then nothing, with the source's S_FALSE.
  BufferedFloatEnumerator fresh(Samples(channel.get()).get());
  std::vector<uint32_t> counts{fresh.Count()};
  while (fresh.Count()) counts.push_back((fresh.Refill(), fresh.Count()));
  EXPECT_EQ(counts, (std::vector<uint32_t>{16, 16, 8, 0}));
  EXPECT_EQ(fresh.Status(), S_FALSE);
}

TEST(BufferedReader, StepBackWalksBeforeTheWindowDownToTickZero) {
  auto channel = MakeChannel(ZELData::kFormatFloat, Ramp({40}));
  BufferedFloatEnumerator reader(Samples(channel.get()).get());
  EXPECT_FALSE(reader.StepBack()) << "before tick 0 nothing lies";
  EXPECT_FALSE(reader.HasUnread());

  reader.Restart();
  LONG moved = 0;
  reader.Skip(10, &moved);
  ASSERT_TRUE(reader.StepBack()) << "inside the window";
  EXPECT_EQ(reader.Peek(), 9);
  EXPECT_EQ(reader.SamplePosition(), 9);

  reader.Skip(11, &moved);  // past the window: 20 to 35 read
  ASSERT_EQ(reader.SamplePosition(), 20);
  ASSERT_TRUE(reader.StepBack()) << "the window's first value left: 4 to 19 read anew";
  EXPECT_EQ(reader.Peek(), 19);
  EXPECT_EQ(reader.SamplePosition(), 19);
  std::vector<float> walked;
  do walked.push_back(reader.Peek());
  while (reader.StepBack());
  ASSERT_EQ(walked.size(), 20u) << "down to tick 0, only 0 to 3 read the last time";
  EXPECT_EQ(walked.front(), 19);
  EXPECT_EQ(walked.back(), 0);
  EXPECT_FALSE(reader.HasUnread());

  // At the end of the data, with a short window.
  BufferedFloatEnumerator tail(Samples(channel.get()).get());
  tail.Skip(30, &moved);
  ASSERT_EQ(tail.Count(), 10u);
  tail.Skip(9, &moved);
  ASSERT_TRUE(tail.StepBack());
  EXPECT_EQ(tail.Peek(), 38);
  tail.Skip(-8, &moved);
  ASSERT_TRUE(tail.StepBack());
  EXPECT_EQ(tail.Peek(), 29) << "before the short window: 14 to 29";
  SHORT cancel = 1;
  tail.SetCancelFlag(&cancel);
  tail.Skip(-15, &moved);
  EXPECT_FALSE(tail.StepBack()) << "cancelled";
}

TEST(BufferedReader, CancelFlagStopsReadingAndCopiesReadOn) {
  auto channel = MakeChannel(ZELData::kFormatFloat, Ramp({40}));
  BufferedFloatEnumerator reader(Samples(channel.get()).get());
  SHORT cancel = 1;
  reader.SetCancelFlag(&cancel);
  EXPECT_FALSE(reader.Refill());
  EXPECT_EQ(reader.SamplePosition(), 16);
  cancel = 0;
  EXPECT_TRUE(reader.Refill());
  reader.Take();
  BufferedFloatEnumerator copy(reader);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(copy.Take(), reader.Take());
  BufferedFloatEnumerator empty;
  BufferedFloatEnumerator emptyCopy(empty);
  EXPECT_FALSE(emptyCopy.Refill());
}

// ---- Stepped enumerators

// Samples 1, 2, 3, ... in blocks of 3, 4, 5 through the channel's stepped road.
Ref<IEnumFloatPixEx> Stepped(TestChannel *channel, LONGLONG tn, LONGLONG td, LONGLONG start = 0,
                             LONGLONG end = INT64_MAX) {
  const LONGLONG tpp[2] = {tn, td};
  IEnumFloatPixEx *e = nullptr;
  EXPECT_EQ(channel->MakePixelEnum(0, tpp, start, end, nullptr, 0, &e), S_OK);
  return Ref<IEnumFloatPixEx>(e);
}
std::vector<float> Pixels(IEnumFloatPixEx *e, ULONG count, HRESULT *hr = nullptr) {
  std::vector<float> out(count);
  ULONG written = 0;
  const HRESULT r = e->Next(count, out.data(), &written);
  if (hr) *hr = r;
  out.resize(written);
  return out;
}

TEST(SteppedEnum, RunsFollowTheRounding) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, Ramp({3, 4, 5}, 1, 1));
  struct Case {
    LONGLONG tn, td;
    std::vector<float> pixels;
  };
  const Case cases[] = {
      {1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {2, 5, {1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 5, 5, 5, 6, 6}},  // q = 2.5: 3, 2, 3, 2
  };
  for (const Case &c : cases) {
    auto e = Stepped(channel.get(), c.tn, c.td);
    EnumRatio rate{};
    e->GetRate(0, &rate);
    EXPECT_EQ(rate.numerator, c.td);
    EXPECT_EQ(rate.denominator, c.tn);
    std::vector<float> got;
    for (int i = 0; i < 5; ++i) {
      for (float v : Pixels(e.get(), 3)) got.push_back(v);
      channel->DiscardAll();
    }
    got.resize(c.pixels.size());
    EXPECT_EQ(got, c.pixels) << c.td;
  }
}

// The end of the data: fewer pixels and S_FALSE; an end position 10 ahead: 10 and S_OK.
TEST(SteppedEnum, EndsAtTheDataAndAtTheEndPosition) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, Ramp({3, 4, 5}, 1, 1));
  auto e = Stepped(channel.get(), 1, 2);
  HRESULT hr = 0;
  EXPECT_EQ(Pixels(e.get(), 100, &hr).size(), 24u);
  EXPECT_EQ(hr, S_FALSE);
  auto limited = Stepped(channel.get(), 1, 1, 0, 10);
  EXPECT_EQ(Pixels(limited.get(), 100, &hr).size(), 10u);
  EXPECT_EQ(hr, S_OK);
}

// The joined form: the first pixel of each run spans the previous value; after a skip the
// first run is not joined.
TEST(SteppedEnum, JoinedTriples) {
  auto channel = MakeChannel(ZELData::kFormatFloat, {{1, 3, 2}});
  const LONGLONG tpp[2] = {1, 2};
  IEnumTripleFloatPixEx *raw = nullptr;
  ASSERT_EQ(channel->MakePixelRangeEnum(0, tpp, 0, INT64_MAX, nullptr, 0x30000, &raw), S_OK);
  Ref<IEnumTripleFloatPixEx> e(raw);
  std::vector<TripleFloat> t(6);
  ULONG written = 0;
  e->Next(6, t.data(), &written);
  ASSERT_EQ(written, 6u);
  const TripleFloat want[] = {{1, 1, 1}, {1, 1, 1}, {1, 3, 3}, {3, 3, 3}, {2, 3, 2}, {2, 2, 2}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t[i].low, want[i].low) << i;
    EXPECT_EQ(t[i].high, want[i].high) << i;
    EXPECT_EQ(t[i].mean, want[i].mean) << i;
  }
  LONGLONG skipped = 0;
  EXPECT_EQ(e->Skip(-3, &skipped), S_OK);
  e->Next(1, t.data(), &written);
  EXPECT_EQ(t[0].low, 3);  // not joined to 2

  // Plain triples: each pixel (held, held, held); other forms make nothing.
  ASSERT_EQ(channel->MakePixelRangeEnum(0, tpp, 0, INT64_MAX, nullptr, 0, &raw), S_OK);
  Ref<IEnumTripleFloatPixEx> plain(raw);
  plain->Skip(2, nullptr);
  plain->Next(1, t.data(), &written);
  EXPECT_EQ(t[0].low, 3);
  EXPECT_EQ(channel->MakePixelRangeEnum(0, tpp, 0, INT64_MAX, nullptr, 0x10000, &raw),
            E_INVALIDARG);
}

// Skips: forward, past the data (to where sample count + 1 would begin), back below 0.
TEST(SteppedEnum, Skips) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, Ramp({3, 4, 5}, 1, 1));  // 12 samples
  auto e = Stepped(channel.get(), 1, 2);                                     // 2 pixels per sample
  LONGLONG skipped = 0;
  EXPECT_EQ(e->Skip(5, &skipped), S_OK);
  EXPECT_EQ(Pixels(e.get(), 3), (std::vector<float>{3, 4, 4}));
  EXPECT_EQ(e->Skip(-50, &skipped), S_FALSE);
  EXPECT_EQ(skipped, -8);
  EXPECT_EQ(Pixels(e.get(), 2), (std::vector<float>{1, 1}));
  EXPECT_EQ(e->Skip(100, &skipped), S_FALSE);
  LONGLONG position = 0;
  e->GetPosition(&position);
  EXPECT_EQ(position, 26);  // sample 13 would begin there
  EXPECT_EQ(skipped, 24);
  EXPECT_TRUE(Pixels(e.get(), 5).empty());

  // A clone taken mid-run continues with the same pixels.
  auto f = Stepped(channel.get(), 1, 3);
  Pixels(f.get(), 4);
  IEnumFloatPixEx *c = nullptr;
  ASSERT_EQ(f->Clone(&c), S_OK);
  Ref<IEnumFloatPixEx> clone(c);
  channel->DiscardAll();
  EXPECT_EQ(Pixels(clone.get(), 20), Pixels(f.get(), 20));
}

// A tick range: pixels before its first sample hold 0, and the first pixel of sample 0 is
// reported; an offset outside [-T, 0] is refused and taken as 0.
TEST(SteppedEnum, TickRange) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, Ramp({3, 4, 5}, 1, 1));
  auto e = Stepped(channel.get(), 1, 2);
  LONGLONG first = 0;
  EXPECT_EQ(e->SetTickRange(0, -0.5, 2, 5, &first), S_OK);  // s0 = 1.5
  EXPECT_EQ(first, -3);
  EXPECT_EQ(Pixels(e.get(), 10), (std::vector<float>{0, 3, 3, 4, 4, 5, 5}));
  EXPECT_EQ(e->SetTickRange(0, -2, 2, 5, &first), E_INVALIDARG);
  EXPECT_EQ(Pixels(e.get(), 2), (std::vector<float>{3, 3}));
}

// Zero ticks per pixel or a zero rate never make an enumerator.
TEST(SteppedEnum, ZeroRatiosAreRefused) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, Ramp({3}));
  auto source = Samples(channel.get());
  const LONGLONG one[2] = {1, 1}, zero[2] = {0, 1}, noDenominator[2] = {1, 0};
  void *out = nullptr;
  for (auto form : {EnumPix::StepForm::Float, EnumPix::StepForm::TripleJoined}) {
    EXPECT_EQ(EnumPix::MakeStepEnum(form, source.get(), zero, one, 0, 0, INT64_MAX, &out),
              E_INVALIDARG);
    EXPECT_EQ(EnumPix::MakeStepEnum(form, source.get(), one, zero, 0, 0, INT64_MAX, &out),
              E_INVALIDARG);
    EXPECT_EQ(EnumPix::MakeStepEnum(form, source.get(), one, noDenominator, 0, 0, INT64_MAX, &out),
              E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
  }
  IEnumFloatPixEx *e = nullptr;
  EXPECT_EQ(channel->MakePixelEnum(0, zero, 0, INT64_MAX, nullptr, 0, &e), E_INVALIDARG);
}

// Against runs from the formula (q and s0 chosen exact in binary so that both agree bit for
// bit): sample k fills [ceil((k - s0) q), ceil((k + 1 - s0) q)); pixels before sample 0 hold 0.
TEST(SteppedEnum, MatchesTheRunFormulaOverRandomLayouts) {
  std::mt19937 random(99);
  for (int round = 0; round < 80; ++round) {
    const int blocks = 1 + int(random() % 5);
    const int first = 1 + int(random() % 40), later = 1 + int(random() % 40);
    std::vector<int> lengths{first};
    for (int b = 1; b < blocks; ++b) lengths.push_back(later);
    if (blocks > 1) lengths.back() = 1 + int(random() % later);
    std::vector<std::vector<double>> data;
    std::vector<float> flat;
    for (int n : lengths) {
      data.emplace_back();
      for (int i = 0; i < n; ++i) {
        const int16_t v = int16_t(int(random() % 65536) - 32768);
        data.back().push_back(v);
        flat.push_back(v);
      }
    }
    const LONGLONG quarters = 4 + LONGLONG(random() % 37);  // q = quarters / 4 >= 1
    const double phi = double(int(random() % 9)) / 4.0;     // s0 at construction
    const LONGLONG start = LONGLONG(random() % 20);
    auto channel = MakeChannel(ZELData::kFormat16Bit, data, RateRecord{1, 1, phi});
    const double q = double(quarters) / 4.0;
    std::vector<float> want;
    const LONGLONG total = LONGLONG(flat.size());
    const LONGLONG endPixel = LONGLONG(std::ceil((double(total) - phi) * q));
    for (LONGLONG p = start; p < endPixel; ++p) {
      float v = 0;
      for (LONGLONG k = 0; k < total; ++k)
        if (std::ceil((double(k) - phi) * q) <= double(p)) v = flat[size_t(k)];
      want.push_back(v);
    }
    auto e = Stepped(channel.get(), 4, quarters, start);
    std::vector<float> got;
    HRESULT hr = S_OK;
    const ULONG chunk = 1 + ULONG(random() % 9);
    for (int guard = 0; guard < 10000 && hr == S_OK; ++guard) {
      for (float v : Pixels(e.get(), chunk, &hr)) got.push_back(v);
      channel->DiscardAll();
    }
    EXPECT_EQ(hr, S_FALSE);
    ASSERT_EQ(got, want) << "round " << round << " q " << q << " phi " << phi << " start " << start;
  }
}

}  // namespace
