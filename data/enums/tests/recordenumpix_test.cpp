// The per-pixel enumerators over blocks: pixel bounds, the empty first pixel, the end of the
// data and cut pixels, the joined policy, special float values, negative scales, growing
// data, skips and the block-loading status; and a comparison with a plain reference over
// random data, zooms, origins and block layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "data/enums/enumfamily.h"
#include "data/enums/tests/enum_fixtures.h"

namespace {

using namespace enumtest;

constexpr DWORD kJoined = 3;
constexpr DWORD kPlain = 5;

Ref<IEnumFloatPixEx> MeanEnum(TestChannel *channel, LONGLONG tn, LONGLONG td, LONGLONG first = 0,
                              LONGLONG end = INT64_MAX, const double *scale = nullptr) {
  const LONGLONG tpp[2] = {tn, td};
  IEnumFloatPixEx *e = nullptr;
  EXPECT_EQ(channel->MakePixelEnum(0, tpp, first, end, scale, 0, &e), S_OK);
  return Ref<IEnumFloatPixEx>(e);
}
Ref<IEnumTripleFloatPixEx> RangeEnum(TestChannel *channel, LONGLONG tn, LONGLONG td, DWORD mode,
                                     LONGLONG first = 0, LONGLONG end = INT64_MAX,
                                     const double *scale = nullptr) {
  const LONGLONG tpp[2] = {tn, td};
  IEnumTripleFloatPixEx *e = nullptr;
  EXPECT_EQ(channel->MakePixelRangeEnum(0, tpp, first, end, scale, mode, &e), S_OK);
  return Ref<IEnumTripleFloatPixEx>(e);
}

template <class E, class T>
std::vector<T> ReadPixels(E *e, ULONG count, HRESULT *result = nullptr) {
  std::vector<T> out(count);
  ULONG delivered = 0;
  const HRESULT hr = e->Next(count, out.data(), &delivered);
  if (result) *result = hr;
  out.resize(delivered);
  return out;
}
std::vector<float> Means(IEnumFloatPixEx *e, ULONG count, HRESULT *result = nullptr) {
  return ReadPixels<IEnumFloatPixEx, float>(e, count, result);
}
std::vector<TripleFloat> Triples(IEnumTripleFloatPixEx *e, ULONG count, HRESULT *result = nullptr) {
  return ReadPixels<IEnumTripleFloatPixEx, TripleFloat>(e, count, result);
}

bool Same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }
::testing::AssertionResult TripleIs(const TripleFloat &t, float low, float high, float mean) {
  if (Same(t.low, low) && Same(t.high, high) && Same(t.mean, mean))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << t.low << ", " << t.high << ", " << t.mean << ") instead of (" << low << ", "
         << high << ", " << mean << ")";
}

class PixelEnumByFormat : public ::testing::TestWithParam<Format> {};

// 2.5 samples per pixel over 1..6 split 2 | 3 | 1 (borders inside pixels), blocks
// discarded between calls: means 1.5, 4, then the last partial pixel once, then S_FALSE.
TEST_P(PixelEnumByFormat, MeansOverBlockBordersToTheEnd) {
  const DWORD code = GetParam().code;
  const double k = code == ZELData::kFormat12Bit ? 16 : 1;
  auto channel = MakeChannel(code, Ramp({2, 3, 1}, 1, 1));
  auto e = MeanEnum(channel.get(), 5, 2);
  HRESULT hr = 0;
  EXPECT_EQ(Means(e.get(), 1, &hr), std::vector<float>{float(1.5 * k)});
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(Means(e.get(), 1, &hr), std::vector<float>{float(4 * k)});
  channel->DiscardAll();  // the current block is locked: it stays
  EXPECT_EQ(Means(e.get(), 5, &hr), std::vector<float>{float(6 * k)});
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_TRUE(Means(e.get(), 5, &hr).empty());
  EXPECT_EQ(hr, S_FALSE);
  LONGLONG position = 0;
  e->GetPosition(&position);
  EXPECT_EQ(position, 2);
  EXPECT_EQ(e->Reset(), E_NOTIMPL);
  EnumRatio rate{};
  e->GetRate(0, &rate);
  EXPECT_EQ(rate.numerator, 2);
  EXPECT_EQ(rate.denominator, 5);
}

// Low, high and mean, plain and joined: (0, 10, 5) then (3, 4, 3.5), joined (3, 10, 3.5).
TEST_P(PixelEnumByFormat, PlainAndJoinedRanges) {
  const DWORD code = GetParam().code;
  const float k = code == ZELData::kFormat12Bit ? 16 : 1;
  auto channel = MakeChannel(code, {{0}, {10, 3}, {4}});
  auto plain = RangeEnum(channel.get(), 2, 1, kPlain);
  auto t = Triples(plain.get(), 2);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_TRUE(TripleIs(t[0], 0, 10 * k, 5 * k));
  EXPECT_TRUE(TripleIs(t[1], 3 * k, 4 * k, 3.5f * k));
  auto joined = RangeEnum(channel.get(), 2, 1, kJoined);
  t = Triples(joined.get(), 2);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_TRUE(TripleIs(t[0], 0, 10 * k, 5 * k));
  EXPECT_TRUE(TripleIs(t[1], 3 * k, 10 * k, 3.5f * k));
  // A negative scale keeps low <= high: scale -2 over samples 1 and 3.
  auto negChannel = MakeChannel(code, {{1, 3}});
  const double neg[2] = {-2.0 / k, 0};
  auto negative = RangeEnum(negChannel.get(), 2, 1, kPlain, 0, INT64_MAX, neg);
  t = Triples(negative.get(), 1);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_TRUE(TripleIs(t[0], -6, -2, -4));
}

// Skips: forward across blocks, back into the current block, before 0; the next pixel after
// each is the one the skip reached.
TEST_P(PixelEnumByFormat, Skips) {
  const DWORD code = GetParam().code;
  const float k = code == ZELData::kFormat12Bit ? 16 : 1;
  auto channel = MakeChannel(code, Ramp({7, 7, 7, 7}));  // 28 samples, 2 per pixel
  auto e = MeanEnum(channel.get(), 2, 1);
  struct Step {
    LONGLONG count, skipped;
    HRESULT result;
    LONGLONG pixel;
  };
  // Past the data the skip stops at the pixel holding its end (14), which shows nothing.
  const Step steps[] = {{5, 5, S_OK, 5},        {-2, -2, S_OK, 3},     {8, 8, S_OK, 11},
                        {-20, -11, S_FALSE, 0}, {30, 14, S_FALSE, 14}, {-1, -1, S_OK, 13}};
  for (const Step &s : steps) {
    LONGLONG skipped = 99;
    EXPECT_EQ(e->Skip(s.count, &skipped), s.result) << s.count;
    EXPECT_EQ(skipped, s.skipped) << s.count;
    LONGLONG position = -1;
    e->GetPosition(&position);
    EXPECT_EQ(position, s.pixel);
    channel->DiscardAll();
    const auto m = Means(e.get(), 1);
    if (s.pixel == 14) {
      EXPECT_TRUE(m.empty());
      continue;
    }
    ASSERT_EQ(m.size(), 1u) << s.count;
    EXPECT_EQ(m[0], (2 * s.pixel + 0.5f) * k) << s.count;
    e->Skip(-1, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PixelEnumByFormat, ::testing::ValuesIn(kFormats),
                         [](const auto &info) {
                           std::string n = info.param.name;
                           return n == "12-bit"   ? std::string("Bits12")
                                  : n == "16-bit" ? std::string("Bits16")
                                                  : n;
                         });

// Pixel 0 without a sample of its own: with origin -1.5 (end trunc(0.5) = 0) it shows sample
// 0, which pixel 1 counts again; with origin -3.7 it shows the empty accumulator.
TEST(PixelEnum, EmptyFirstPixel) {
  auto nearer = MakeChannel(ZELData::kFormat16Bit, {{4, 8, 20, 30}}, RateRecord{1, 1, -1.5});
  auto e = RangeEnum(nearer.get(), 2, 1, kPlain);
  auto t = Triples(e.get(), 3);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_TRUE(TripleIs(t[0], 4, 4, 4));
  EXPECT_TRUE(TripleIs(t[1], 4, 8, 6));
  EXPECT_TRUE(TripleIs(t[2], 20, 30, 25));

  auto farther = MakeChannel(ZELData::kFormat16Bit, {{4, 8, 20, 30}}, RateRecord{1, 1, -3.7});
  auto m = RangeEnum(farther.get(), 2, 1, kPlain);
  t = Triples(m.get(), 3);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_TRUE(TripleIs(t[0], 32767, -32768, 0));
  EXPECT_TRUE(TripleIs(t[1], 32767, -32768, 0));
  EXPECT_TRUE(TripleIs(t[2], 4, 8, 6));
}

// A tick range whose end falls inside a pixel: that pixel over the samples up to the limit,
// then nothing; the position stays on it.
TEST(PixelEnum, TickRangeCutsThePixelAtItsLimit) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, Ramp({6, 6}));
  auto e = MeanEnum(channel.get(), 4, 1);
  LONGLONG first = -1;
  EXPECT_EQ(e->SetTickRange(0, 0, 2, 9, &first), S_OK);
  EXPECT_EQ(first, -0);
  HRESULT hr = 0;
  EXPECT_EQ(Means(e.get(), 4, &hr), (std::vector<float>{3.5f, 7}));  // 2..5, 6..8
  EXPECT_EQ(hr, S_FALSE);
  LONGLONG position = 0;
  e->GetPosition(&position);
  EXPECT_EQ(position, 1);
  EXPECT_TRUE(Means(e.get(), 4).empty());
}

// Float runs: a run starting with NaN gives a NaN low and mean; a NaN inside a run makes the
// mean NaN and the minimum restart after it; infinities likewise at a run's start.
TEST(PixelEnum, SpecialFloatValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<double> samples;  // one pixel of 3
    float low, high, mean;
  };
  const double dnan = nan;
  const Case cases[] = {
      {{dnan, 1, 2}, nan, -3.4028235e38f, nan},
      {{5, dnan, 2}, 2, 5, nan},
      {{5, 2, dnan}, nan, 5, nan},
      {{inf, 1, 2}, inf, -3.4028235e38f, inf},
      {{1, 7, 4}, 1, 7, 4},
  };
  for (DWORD code : {ZELData::kFormatFloat, ZELData::kFormatDouble}) {
    for (const Case &c : cases) {
      auto channel = MakeChannel(code, {c.samples});
      auto e = RangeEnum(channel.get(), 3, 1, kPlain);
      const auto t = Triples(e.get(), 1);
      ASSERT_EQ(t.size(), 1u);
      const float high = (code == ZELData::kFormatDouble && c.high < -1e38f)
                             ? -std::numeric_limits<float>::infinity()
                             : c.high;
      EXPECT_TRUE(TripleIs(t[0], c.low, high, c.mean)) << c.samples[0] << " " << c.samples[1];
    }
  }
}

// A recording: a pixel still open at the growing block's end is completed by the next call;
// a live start beyond the data starts at the pixel holding its end.
TEST(PixelEnum, GrowingData) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, Ramp({4, 4, 3}), RateRecord{1, 1, 0}, true);
  auto e = MeanEnum(channel.get(), 2, 1);
  HRESULT hr = 0;
  EXPECT_EQ(Means(e.get(), 10, &hr), (std::vector<float>{0.5f, 2.5f, 4.5f, 6.5f, 8.5f}));
  EXPECT_EQ(hr, S_OK);
  channel->Grow({11});
  EXPECT_EQ(Means(e.get(), 10, &hr), (std::vector<float>{10.5f}));
  EXPECT_EQ(hr, S_OK);

  auto late = MeanEnum(channel.get(), 2, 1, 40);
  LONGLONG position = 0;
  late->GetPosition(&position);
  EXPECT_EQ(position, 6);
}

// The block-loading status stops Next and comes back unchanged.
TEST(PixelEnum, PassesTheBlockLoadingStatusOn) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, Ramp({4, 4}));
  channel->FailBlock(1, ZELData::kErrNoBlockData);
  auto e = MeanEnum(channel.get(), 2, 1);
  HRESULT hr = 0;
  EXPECT_EQ(Means(e.get(), 10, &hr), (std::vector<float>{0.5f, 2.5f}));
  EXPECT_EQ(hr, ZELData::kErrNoBlockData);
}

// Factories: the stepped road is not taken here; bad ratios and kinds are refused.
TEST(PixelEnum, FactoriesRefuseBadArguments) {
  auto channel = MakeChannel(ZELData::kFormat16Bit, Ramp({4}));
  const LONGLONG zero[2] = {0, 1}, noDenominator[2] = {1, 0};
  IEnumTripleFloatPixEx *t = nullptr;
  EXPECT_EQ(channel->MakePixelRangeEnum(0, noDenominator, 0, INT64_MAX, nullptr, 3, &t),
            E_INVALIDARG);
  const LONGLONG two[2] = {2, 1};
  EXPECT_EQ(channel->MakePixelRangeEnum(0, two, 0, INT64_MAX, nullptr, 4, &t), E_INVALIDARG);
  EXPECT_EQ(t, nullptr);
  IEnumFloatPixEx *m = nullptr;
  EXPECT_EQ(channel->MakePixelEnum(0, two, 0, INT64_MAX, nullptr, 1, &m), E_INVALIDARG);
  IZELBlockDataCpp *first = channel->Blocks().GetAt(0);
  const ZELData::RateRecord rate{1, 1, 0};
  EXPECT_EQ(first->MakeMeanPixEnum(0, static_cast<IUnknown *>(channel.get()), zero, &rate, 0,
                                   0x7FFFFFFF, nullptr, VARIANT_FALSE, 0, &m),
            E_INVALIDARG);
  EXPECT_EQ(m, nullptr);
}

// ---- Randomised comparison with a plain reference

// The reduction written sample by sample from the rules: pixel p covers [start, trunc(S(p +
// 1))), the first start clamped at 0, the end lowered to the count (a cut pixel ends the
// reading); pixel 0 ending where it starts shows sample 0.
struct Reference {
  std::vector<TripleFloat> pixels;
};
template <class S>
Reference Reduce(const std::vector<S> &samples, double spp, double origin, LONGLONG startPixel,
                 bool joined, bool mean) {
  Reference r;
  const LONGLONG count = LONGLONG(samples.size());
  const S lowStart = std::numeric_limits<S>::max(), highStart = std::numeric_limits<S>::lowest();
  auto trunc32 = [](double v) { return LONGLONG(LONG(v)); };
  double s = double(startPixel) * spp + origin;
  LONGLONG sample = trunc32(0 > s ? 0 : std::min(double(0x7FFFFFFF), s));
  S low = lowStart, high = highStart, last = highStart;
  double sum = 0;
  LONGLONG start = sample;
  bool first = true;
  for (LONGLONG p = startPixel;; ++p) {
    LONGLONG end = trunc32(double(p + 1) * spp + origin);
    const bool cut = end > count;
    if (cut) end = count;
    if (first && p == 0 && end == sample && sample < count) {
      const S x = samples[size_t(sample)];
      low = std::min(low, x);
      high = std::max(high, x);
      sum += double(x);
      last = x;
    }
    first = false;
    for (; sample < end; ++sample) {
      const S x = samples[size_t(sample)];
      low = std::min(low, x);
      high = std::max(high, x);
      sum += double(x);
      last = x;
    }
    const LONGLONG n = sample - start;
    if (cut && n == 0) break;
    const double d = double(n ? n : 1);
    r.pixels.push_back(
        TripleFloat{mean ? 0 : float(double(low)), mean ? 0 : float(double(high)), float(sum / d)});
    if (cut) break;
    start = sample;
    sum = 0;
    low = joined ? last : lowStart;
    high = joined ? last : highStart;
  }
  return r;
}

TEST(PixelEnum, MatchesThePlainReferenceOverRandomLayouts) {
  std::mt19937 random(1234);
  for (int round = 0; round < 60; ++round) {
    // A layout: first block, then equal blocks, the last shorter.
    const int firstLength = 1 + int(random() % 300);
    const int blockLength = 1 + int(random() % 300);
    const int blocks = 1 + int(random() % 6);
    std::vector<int> lengths{firstLength};
    for (int b = 1; b < blocks; ++b) lengths.push_back(blockLength);
    if (blocks > 1) lengths.back() = 1 + int(random() % blockLength);
    std::vector<std::vector<double>> data;
    std::vector<int16_t> flat;
    for (int n : lengths) {
      data.emplace_back();
      for (int i = 0; i < n; ++i) {
        const int16_t v = int16_t(int(random() % 65536) - 32768);
        data.back().push_back(v);
        flat.push_back(v);
      }
    }
    const LONGLONG tn = 1 + LONGLONG(random() % 97), td = 1 + LONGLONG(random() % 13);
    if (tn <= td) continue;  // above one sample per pixel only
    const double origin = double(int(random() % 41) - 20) / 4.0;
    const LONGLONG startPixel = random() % 3 == 0 ? LONGLONG(random() % 10) : 0;
    auto channel = MakeChannel(ZELData::kFormat16Bit, data, RateRecord{1, 1, origin});
    const double spp = double(tn) / double(td);
    const DWORD chunk = 1 + DWORD(random() % 7);
    for (int policy = 0; policy < 3; ++policy) {
      const bool mean = policy == 0, joined = policy == 2;
      const Reference ref = Reduce(flat, spp, origin, startPixel, joined, mean);
      std::vector<TripleFloat> got;
      HRESULT hr = S_OK;
      if (mean) {
        auto e = MeanEnum(channel.get(), tn, td, startPixel);
        for (int guard = 0; guard < 100000 && hr == S_OK; ++guard) {
          for (float m : Means(e.get(), chunk, &hr)) got.push_back(TripleFloat{0, 0, m});
          channel->DiscardAll();
        }
      } else {
        auto e = RangeEnum(channel.get(), tn, td, joined ? kJoined : kPlain, startPixel);
        for (int guard = 0; guard < 100000 && hr == S_OK; ++guard) {
          for (const TripleFloat &t : Triples(e.get(), chunk, &hr)) got.push_back(t);
          channel->DiscardAll();
        }
      }
      EXPECT_EQ(hr, S_FALSE);
      ASSERT_EQ(got.size(), ref.pixels.size())
          << "round " << round << " policy " << policy << " spp " << spp << " origin " << origin;
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(TripleIs(got[i], ref.pixels[i].low, ref.pixels[i].high, ref.pixels[i].mean))
            << "round " << round << " policy " << policy << " pixel " << i;
    }
  }
}

}  // namespace
