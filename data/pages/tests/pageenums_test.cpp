// The box-car decimator, the leading-NaN shim and the subtraction over in-test sources.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "data/pages/pageenums.h"
#include "data/pages/tests/page_fixtures.h"

namespace {

using pagetest::VectorSource;

// Runs the enumerators made by ZELData over ramps and random values held in memory, and compares
// what Next, Skip, Clone and GetPosition give with means worked out by hand or by a plain loop.
// The helpers build a source, pass it to a factory and return the result in a Ref, which takes
// over the one reference it is given and releases it at scope end. The source's own Ref ends as
// the helper returns, so an enumerator has to keep its source alive itself.
template <class T>
struct Ref {
  explicit Ref(T *p = nullptr) : p(p) {}
  ~Ref() {
    if (p) p->Release();
  }
  Ref(const Ref &) = delete;
  T *operator->() const { return p; }
  T *p;
};

template <class E>
std::vector<float> Read(E *e, ULONG n, HRESULT *hr = nullptr) {
  std::vector<float> out(n);
  ULONG got = 0;
  const HRESULT r = e->Next(n, out.data(), &got);
  if (hr) *hr = r;
  // Cut to the count Next reported, so a short read shows as a short vector and not as trailing
  // zeros.
  out.resize(got);
  return out;
}

Ref<IEnumFloatPixEx> Decimate(int samples, double x) {
  Ref<VectorSource> src(VectorSource::Ramp(samples));
  IEnumFloatPixEx *e = nullptr;
  EXPECT_EQ(ZELData::MakeBoxCarDecimator(src.p, x, &e), S_OK);
  return Ref<IEnumFloatPixEx>(e);
}

// Ten samples 0 to 9 in boxes of 4: 0-3 gives 1.5, 4-7 gives 5.5, and the last box divides by its
// own two samples, 8.5. Three of five asked for is S_FALSE, and the position counts boxes, not
// samples.
TEST(BoxCarDecimator, MeansOfBoxesAndThePartialLastBox) {
  auto d = Decimate(10, 4.0);
  HRESULT hr = S_OK;
  EXPECT_EQ(Read(d.p, 5, &hr), (std::vector<float>{1.5f, 5.5f, 8.5f}));
  EXPECT_EQ(hr, S_FALSE);
  LONGLONG pos = 0;
  d->GetPosition(&pos);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(Read(d.p, 2, &hr), std::vector<float>{});
  VARIANT_BOOL has = VARIANT_TRUE;
  EXPECT_EQ(d->HasData(&has), S_FALSE);
  EXPECT_EQ(has, VARIANT_FALSE);

  // x = 2.5: boxes of 2 and 3 alternately (0-1, 2-4, 5-6, 7-9, ...), across buffer refills.
  auto f = Decimate(100, 2.5);
  const std::vector<float> got = Read(f.p, 40, &hr);
  ASSERT_EQ(got.size(), 40u);
  EXPECT_EQ(hr, S_OK);
  for (int k = 0; k < 40; ++k) {
    // Box k covers samples int(k * x) up to, not including, int((k + 1) * x). For k = 1 that is 2
    // to 4, and the mean of such a run of whole numbers is half of first plus last: (2 + 5 - 1) /
    // 2 = 3.
    const int first = int(k * 2.5), end = int((k + 1) * 2.5);
    EXPECT_FLOAT_EQ(got[k], (first + end - 1) / 2.0f) << k;
  }
}

// A window wider than any position (a rate read from a damaged file) is one box of all the
// data, read and skipped with no conversion out of range.
TEST(BoxCarDecimator, AWindowBeyondEveryPositionIsOneBox) {
  // Both windows exceed the largest 64-bit position, about 9.2e18, so turning the box end into an
  // integer would be undefined.
  for (double x : {1e19, 1e300}) {
    SCOPED_TRACE(x);
    auto d = Decimate(10, x);
    HRESULT hr = S_OK;
    EXPECT_EQ(Read(d.p, 3, &hr), std::vector<float>{4.5f});
    EXPECT_EQ(hr, S_FALSE);
    auto e = Decimate(10, x);
    LONGLONG moved = -1;
    e->Skip(2, &moved);
    // One box is all there is, so a skip of two can move by one at most.
    EXPECT_LE(moved, 1);
  }
}

// Random lengths, rates and read sizes against a plain loop over the same values: every
// mean bit for bit, the partial last box included, across whole and split buffers.
TEST(BoxCarDecimator, RandomReadsEqualAPlainLoop) {
  // A fixed seed makes each run use the same lengths, rates and read sizes.
  std::mt19937 random(47);
  std::uniform_real_distribution<float> value(-500.0f, 500.0f);
  for (int round = 0; round < 60; ++round) {
    const int n = 1 + int(random() % 5000);
    // Rates run from 1 + 1/37 to about 109.1. Most of these fractions are not exact in binary, so
    // the way the box end is added up shows in the results.
    const double x = 1.0 + double(1 + random() % 4000) / 37.0;
    std::vector<float> values(static_cast<size_t>(n));
    for (float &v : values) v = value(random);
    std::vector<float> plain;
    // The reference keeps its sum in double and narrows just once, at the division. The box end
    // grows by repeated addition of x; k * x could round differently and move a boundary.
    double end = x, sum = 0.0;
    int count = 0;
    for (int i = 0; i < n; ++i) {
      sum += values[size_t(i)];
      ++count;
      // Sample i closes the box when i + 1 reaches the truncated end. With x = 2.5 the ends 2.5,
      // 5.0 and 7.5 close boxes after 2, 5 and 7 samples.
      if (i + 1 >= int(std::trunc(end))) {
        plain.push_back(float(sum / count));
        end += x;
        sum = 0.0;
        count = 0;
      }
    }
    if (count) plain.push_back(float(sum / count));

    Ref<VectorSource> src(new VectorSource(values));
    IEnumFloatPixEx *made = nullptr;
    ASSERT_EQ(ZELData::MakeBoxCarDecimator(src.p, x, &made), S_OK);
    Ref<IEnumFloatPixEx> d(made);
    std::vector<float> got;
    // Reading may go one value past the expected size, so a surplus box is caught by the size
    // check below; the read limit stops an enumerator that never ends.
    for (int reads = 0; reads < 100000 && got.size() < plain.size() + 1; ++reads) {
      const std::vector<float> piece = Read(d.p, 1 + ULONG(random() % 9));
      if (piece.empty()) break;
      got.insert(got.end(), piece.begin(), piece.end());
    }
    ASSERT_EQ(got.size(), plain.size()) << "n " << n << " x " << x;
    for (size_t k = 0; k < got.size(); ++k)
      ASSERT_EQ(std::bit_cast<uint32_t>(got[k]), std::bit_cast<uint32_t>(plain[k]))
          << "n " << n << " x " << x << " box " << k;
  }
}

// Skips count output boxes. After 3 the next box is samples 12-15, mean 13.5; two reads later the
// position is 5, so going back 7 moves only 5 and reports S_FALSE.
TEST(BoxCarDecimator, SkipsForwardAndBack) {
  auto d = Decimate(100, 4.0);
  LONGLONG moved = 0;
  EXPECT_EQ(d->Skip(3, &moved), S_OK);
  EXPECT_EQ(moved, 3);
  EXPECT_EQ(Read(d.p, 2), (std::vector<float>{13.5f, 17.5f}));
  // From output 5, -7 is cut at 0.
  EXPECT_EQ(d->Skip(-7, &moved), S_FALSE);
  EXPECT_EQ(moved, -5);
  EXPECT_EQ(Read(d.p, 1), std::vector<float>{1.5f});

  auto e = Decimate(100, 4.0);
  Read(e.p, 2);
  EXPECT_EQ(e->Skip(-5, &moved), S_FALSE);
  EXPECT_EQ(moved, -2);
  EXPECT_EQ(Read(e.p, 1), std::vector<float>{1.5f});

  // A skip past the end stops where the input ran out.
  auto g = Decimate(10, 4.0);
  EXPECT_EQ(g->Skip(5, &moved), S_FALSE);
  // Only the whole boxes 0-3 and 4-7 count as skipped; the partial box 8-9 does not, though a read
  // would return it.
  EXPECT_EQ(moved, 2);
  LONGLONG pos = 0;
  g->GetPosition(&pos);
  EXPECT_EQ(pos, 2);
}

// The clone starts at box 1, where the original stands, and reading it leaves the original there:
// both give 5.5 next.
TEST(BoxCarDecimator, CloneContinuesIndependently) {
  auto d = Decimate(100, 4.0);
  Read(d.p, 1);
  IEnumFloatPixEx *c = nullptr;
  ASSERT_EQ(d->Clone(&c), S_OK);
  Ref<IEnumFloatPixEx> clone(c);
  EXPECT_EQ(Read(clone.p, 2), (std::vector<float>{5.5f, 9.5f}));
  EXPECT_EQ(Read(d.p, 1), std::vector<float>{5.5f});
  EXPECT_EQ(d->Reset(), E_NOTIMPL);
  IUnknown *u = nullptr;
  EXPECT_EQ(d->QueryInterface(__uuidof(IEnumFloatEx), reinterpret_cast<void **>(&u)),
            E_NOINTERFACE);
}

TEST(BoxCarDecimator, RefusesRatesNotAboveOne) {
  Ref<VectorSource> src(VectorSource::Ramp(4));
  // NaN is in the list because it fails every ordered comparison, so a test written as x <= 1
  // would let it through.
  for (double x : {1.0, 0.5, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
    // A non-null start value shows that the refusal itself clears the output pointer.
    IEnumFloatPixEx *e = reinterpret_cast<IEnumFloatPixEx *>(1);
    EXPECT_EQ(ZELData::MakeBoxCarDecimator(src.p, x, &e), E_INVALIDARG) << x;
    EXPECT_EQ(e, nullptr);
  }
  // A refused call must leave no reference behind on the source.
  EXPECT_EQ(src->Refs(), 1u);
}

// Compared by bits, since a NaN is not equal even to itself.
bool IsLeadingNaN(float v) { return std::bit_cast<uint32_t>(v) == ZELData::kLeadingNaNBits; }

Ref<IEnumFloatEx> Shim(std::vector<float> values, LONG leading) {
  Ref<VectorSource> src(new VectorSource(std::move(values)));
  IEnumFloatEx *e = nullptr;
  EXPECT_EQ(ZELData::MakeNaNsAdder(7, src.p, leading, 0, &e), S_OK);
  return Ref<IEnumFloatEx>(e);
}

LONG PositionOf(IEnumFloatEx *e) {
  LONG p = -99;
  e->GetPosition(&p);
  return p;
}

// Positions count the leading NaNs and the source values together. Skipping 2 of 3 NaNs leaves
// one, then the source starts at its first value.
TEST(NaNsAdder, LeadingNaNsThenTheSource) {
  auto s = Shim({1, 2, 3}, 3);
  const std::vector<float> v = Read(s.p, 5);
  ASSERT_EQ(v.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(IsLeadingNaN(v[i])) << i;
  EXPECT_EQ(v[3], 1.0f);
  EXPECT_EQ(v[4], 2.0f);
  EXPECT_EQ(PositionOf(s.p), 5);

  auto t = Shim({1, 2, 3}, 3);
  LONG moved = 0;
  EXPECT_EQ(t->Skip(2, &moved), S_OK);
  EXPECT_EQ(moved, 2);
  const std::vector<float> w = Read(t.p, 2);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_TRUE(IsLeadingNaN(w[0]));
  EXPECT_EQ(w[1], 1.0f);
}

// The shim holds six values, yet its position runs on to 10 and 14, unlike the decimator's. Going
// back 9 gives 5, which is source index 5 - 3 = 2, value 3.
TEST(NaNsAdder, SkipsPastTheEndAndBackIntoTheNaNs) {
  auto s = Shim({1, 2, 3}, 3);
  LONG moved = 0;
  s->Skip(10, &moved);
  EXPECT_EQ(moved, 10);
  EXPECT_EQ(PositionOf(s.p), 10);
  s->Skip(4, &moved);
  EXPECT_EQ(PositionOf(s.p), 14);
  // Back to position 5: inside the source again.
  s->Skip(-9, &moved);
  EXPECT_EQ(moved, -9);
  EXPECT_EQ(PositionOf(s.p), 5);
  EXPECT_EQ(Read(s.p, 1), std::vector<float>{3.0f});
  // Back to 1: two of the leading NaNs are due again.
  s->Skip(-5, &moved);
  EXPECT_EQ(PositionOf(s.p), 1);
  const std::vector<float> v = Read(s.p, 4);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_TRUE(IsLeadingNaN(v[0]) && IsLeadingNaN(v[1]));
  EXPECT_EQ(v[2], 1.0f);
  // A clone carries the counters.
  IEnumExBase *c = nullptr;
  ASSERT_EQ(s->Clone(&c), S_OK);
  Ref<IEnumFloatEx> clone(static_cast<IEnumFloatEx *>(c));
  // The four values just read moved the position from 1 to 5, so one value is left for the clone,
  // and reading it does not move the original.
  EXPECT_EQ(PositionOf(clone.p), 5);
  EXPECT_EQ(Read(clone.p, 5), std::vector<float>{3.0f});
  EXPECT_EQ(PositionOf(s.p), 5);
}

// Both ramps rise by one per sample and differ by 10, so each result is 10 while the sources stay
// in step; a slip of one sample would give 9 or 11.
Ref<IEnumFloatEx> Subtract(int a, int b) {
  Ref<VectorSource> sa(VectorSource::Ramp(a, 10.0f));
  Ref<VectorSource> sb(VectorSource::Ramp(b, 0.0f));
  IEnumFloatEx *e = nullptr;
  EXPECT_EQ(ZELData::MakeBinarySubtract(sa.p, sb.p, &e), S_OK);
  return Ref<IEnumFloatEx>(e);
}

TEST(BinarySubtract, EndsWithTheShorterSource) {
  HRESULT hr = E_FAIL;
  auto longer = Subtract(6, 4);
  // Four values come back in both orders, but the result is S_OK when the second source is the
  // shorter and S_FALSE when the first is. The count tells how much was read.
  EXPECT_EQ(Read(longer.p, 10, &hr), std::vector<float>(4, 10.0f));
  EXPECT_EQ(hr, S_OK);
  auto shorter = Subtract(4, 6);
  EXPECT_EQ(Read(shorter.p, 10, &hr), std::vector<float>(4, 10.0f));
  EXPECT_EQ(hr, S_FALSE);

  // Across refills of both readers.
  auto many = Subtract(50, 50);
  EXPECT_EQ(Read(many.p, 40, &hr), std::vector<float>(40, 10.0f));
  EXPECT_EQ(hr, S_OK);
}

TEST(BinarySubtract, SkipPositionAndRate) {
  auto e = Subtract(50, 50);
  LONG moved = -1;
  // A skip of zero reports S_FALSE, and moved is still written.
  EXPECT_EQ(e->Skip(0, &moved), S_FALSE);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(e->Skip(20, &moved), S_OK);
  EXPECT_EQ(moved, 20);
  EXPECT_EQ(Read(e.p, 1), std::vector<float>{10.0f});
  LONG position = 0;
  e->GetPosition(&position);
  EXPECT_EQ(position, 21);
  EnumRate rate{};
  EXPECT_EQ(e->GetRate(&rate), S_OK);
  EXPECT_EQ(rate.denominator, 7);
  IEnumExBase *c = nullptr;
  EXPECT_EQ(e->Clone(&c), E_NOTIMPL);
}

}  // namespace
