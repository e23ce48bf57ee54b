// The per-column range poly-line of page traces: one segment per column from its smallest to
// its largest value, the clamp and the raised top, gaps for NaN columns, columns cut short by
// values that have not arrived yet, skipping and cloning.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "data/pages/columnrange.h"
#include "data/pages/tests/page_fixtures.h"

namespace {

using pagetest::VectorSource;

// Values that arrive over time: Next gives what is there with S_OK until the end is set.
class ArrivingSource final : public IEnumFloatEx {
 public:
  // Nothing is handed out until a test raises available, so one vector can be released in stages.
  explicit ArrivingSource(std::vector<float> values) : m_values(std::move(values)) {}
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  // The count never deletes the object, which lets it live on the test's stack.
  STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
  STDMETHODIMP Clone(IEnumExBase **) override { return E_NOTIMPL; }
  STDMETHODIMP Skip(LONG, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetPosition(LONG *p) override { return *p = m_at, S_OK; }
  STDMETHODIMP HasData(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRate(EnumRate *) override { return E_NOTIMPL; }
  STDMETHODIMP Next(ULONG count, float *out, ULONG *got) override {
    // Gives at most what has arrived: with available 6, position 4 and count 4, n is 2. available
    // must not drop below m_at or the unsigned difference wraps, and it must not pass the vector's
    // size.
    const ULONG n = std::min<ULONG>(count, ULONG(available - m_at));
    std::copy_n(m_values.begin() + m_at, n, out);
    m_at += LONG(n);
    *got = n;
    // A short read alone still answers S_OK, meaning more may come. S_FALSE needs all three: the
    // end is set, everything available is handed out, and this request was not filled. A request
    // that ends exactly on the last value gets S_OK.
    return ended && m_at == available && n < count ? S_FALSE : S_OK;
  }
  LONG available = 0;
  bool ended = false;

 private:
  std::vector<float> m_values;
  LONG m_at = 0;
  ULONG m_refs = 1;
};

// What one Next call gave. columns counts gap columns too, so it can be larger than half the
// number of points.
struct Drawn {
  HRESULT result;
  std::vector<POINT> points;
  ULONG columns;
};

Drawn Draw(IPolyLineEnumEx *e, LONG first, ULONG columns) {
  // Two points per column, low and high, with two to spare, so the buffer never limits a draw.
  std::vector<POINT> points(2 * columns + 2);
  ULONG written = 0, consumed = 0;
  const HRESULT hr =
      e->Next(first, columns, ULONG(points.size()), points.data(), &written, &consumed);
  points.resize(written);
  return {hr, points, consumed};
}

// POINT has no comparison of its own; pairs can be compared with EXPECT_EQ.
std::vector<std::pair<LONG, LONG>> Pairs(const std::vector<POINT> &points) {
  std::vector<std::pair<LONG, LONG>> v;
  for (const POINT &p : points) v.emplace_back(p.x, p.y);
  return v;
}

using P = std::vector<std::pair<LONG, LONG>>;

IPolyLineEnumEx *Make(IEnumFloatEx *source, double perColumn, const double *transform = nullptr,
                      LONG flags = 0) {
  IPolyLineEnumEx *e = nullptr;
  EXPECT_EQ(EnumPolyLineEx::MakeColumnRangeEnum(source, perColumn, transform, flags, &e), S_OK);
  return e;
}

TEST(ColumnRange, EachColumnIsOneSegmentFromItsLowToItsHigh) {
  // With flags 0 the top grows by one: values 1 to 5 give 1 to 6. The raise follows the clamp, so
  // 30000 becomes 16000 and then 16001, and -20000 becomes -16000 and then -15999. Scale 2.5 with
  // offset 0.5 turns 1 and 5 into 3 and 13.
  struct Case {
    const char *name;
    std::vector<float> values;
    double perColumn;
    double transform[2];
    LONG flags;
    P points;
  } cases[] = {
      {"four per column, top raised",
       {1, 5, 3, 2, 9, 8, 7, 6},
       4,
       {1, 0},
       0,
       {{3, 1}, {3, 6}, {4, 6}, {4, 10}}},
      {"negative flags: top not raised", {1, 5, 3, 2}, 4, {1, 0}, -1, {{3, 1}, {3, 5}}},
      {"scale and offset, truncated", {1, 5, 3, 2}, 4, {2.5, 0.5}, -1, {{3, 3}, {3, 13}}},
      {"negative scale swaps", {1, 5, 3, 2}, 4, {-1, 0}, -1, {{3, -5}, {3, -1}}},
      {"clamped above and below",
       {20000, 30000, -20000, -25000},
       2,
       {1, 0},
       0,
       {{3, 16000}, {3, 16001}, {4, -16000}, {4, -15999}}},
      // 2.5 values per column: the first column takes three, the next two.
      {"fractional columns",
       {1, 2, 3, 10, 20},
       2.5,
       {1, 0},
       -1,
       {{3, 1}, {3, 3}, {4, 10}, {4, 20}}},
  };
  for (const Case &c : cases) {
    // On the stack the source keeps its first reference, so releasing the enumerator never brings
    // the count to zero and never deletes it.
    VectorSource source(c.values);
    IPolyLineEnumEx *e = Make(&source, c.perColumn, c.transform, c.flags);
    // Asks for exactly the columns the values fill, which is why S_OK is expected and not S_FALSE.
    const Drawn d = Draw(e, 3, ULONG(c.points.size() / 2));
    EXPECT_EQ(d.result, S_OK) << c.name;
    EXPECT_EQ(Pairs(d.points), c.points) << c.name;
    e->Release();
  }
}

TEST(ColumnRange, ANaNOrInfiniteColumnIsAGap) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  VectorSource source({1, 2, nan, 4, 5, 6, inf, 1, 7, 8});
  IPolyLineEnumEx *e = Make(&source, 2, nullptr, -1);
  const Drawn d = Draw(e, 0, 5);
  // Columns 1 and 3 hold a NaN and an infinity: no points there.
  EXPECT_EQ(Pairs(d.points), (P{{0, 1}, {0, 2}, {2, 5}, {2, 6}, {4, 7}, {4, 8}}));
  // The two gap columns are consumed like the others: five columns, though only three of them have
  // points.
  EXPECT_EQ(d.columns, 5u);
  e->Release();
}

TEST(ColumnRange, AColumnCutShortIsRedoneUnlessTheSourceEnded) {
  std::vector<float> v(12);
  for (int i = 0; i < 12; ++i) v[i] = float(i);
  ArrivingSource source(v);
  IPolyLineEnumEx *e = Make(&source, 4, nullptr, -1);
  source.available = 6;
  // Column 0 has its four values 0 to 3. Column 1 has only 4 and 5 of its four, so it is neither
  // drawn nor counted.
  Drawn d = Draw(e, 0, 10);
  EXPECT_EQ(d.result, S_OK);
  EXPECT_EQ(d.columns, 1u);
  EXPECT_EQ(Pairs(d.points), (P{{0, 0}, {0, 3}}));
  LONGLONG position = -1;
  EXPECT_EQ(e->GetPosition(&position), S_OK);
  EXPECT_EQ(position, 1);
  // The rest of column 1 arrives: it holds the values read before too.
  source.available = 10;
  // Ten values and a set end: column 1 completes with 4 to 7, and column 2 has just 8 and 9.
  source.ended = true;
  d = Draw(e, 1, 10);
  EXPECT_EQ(d.result, S_FALSE);
  // The data ends inside column 2, and the source said so: it is drawn.
  EXPECT_EQ(Pairs(d.points), (P{{1, 4}, {1, 7}, {2, 8}, {2, 9}}));
  EXPECT_EQ(d.columns, 2u);
  d = Draw(e, 3, 2);
  EXPECT_EQ(d.result, S_FALSE);
  EXPECT_TRUE(d.points.empty());
  e->Release();
}

TEST(ColumnRange, SkipCloneAndPosition) {
  VectorSource source(std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  IPolyLineEnumEx *e = Make(&source, 2, nullptr, -1);
  LONGLONG moved = -1;
  // A step back is refused and must write 0 over the -1 that moved started with.
  EXPECT_EQ(e->Skip(-1, &moved), E_FAIL);
  EXPECT_EQ(moved, 0);
  // Two columns of two values pass 0 to 3, so the next column drawn holds 4 and 5.
  EXPECT_EQ(e->Skip(2, &moved), S_OK);
  EXPECT_EQ(moved, 2);
  IPolyLineEnumEx *copy = nullptr;
  ASSERT_EQ(e->Clone(&copy), S_OK);
  // Both draws give column 2, so reading through the original does not move the clone's source.
  EXPECT_EQ(Pairs(Draw(e, 2, 1).points), (P{{2, 4}, {2, 5}}));
  EXPECT_EQ(Pairs(Draw(copy, 2, 1).points), (P{{2, 4}, {2, 5}}));
  LONGLONG position = 0;
  copy->GetPosition(&position);
  EXPECT_EQ(position, 3);
  // Past the end: the columns the samples covered.
  EXPECT_EQ(e->Skip(5, &moved), S_FALSE);
  EXPECT_EQ(moved, 2);
  copy->Release();
  e->Release();
}

TEST(ColumnRange, RefusedRatiosAndSources) {
  VectorSource source({1});
  // Starts as a non-null pointer, so the check below proves that a refusal clears it.
  IPolyLineEnumEx *e = reinterpret_cast<IPolyLineEnumEx *>(1);
  // NaN needs its own case: it compares false with every number, so a test such as r < 1 alone
  // would let it through.
  for (double r : {0.5, 0.0, -2.0, std::nan("")}) {
    EXPECT_EQ(EnumPolyLineEx::MakeColumnRangeEnum(&source, r, nullptr, 0, &e), E_INVALIDARG) << r;
    EXPECT_EQ(e, nullptr);
  }
  EXPECT_EQ(EnumPolyLineEx::MakeColumnRangeEnum(nullptr, 2, nullptr, 0, &e), E_INVALIDARG);
}

}  // namespace
