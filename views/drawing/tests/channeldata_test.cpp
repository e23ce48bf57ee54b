/*
 * Checks how a channel's samples become strokes, first through the free drawing functions and then
 * through the ChannelData object. The Trace fixture ties a recording, a view position and a span
 * together; a test sets the range, draws into a CallLog and compares the calls in order. The
 * column mode is also compared with a slow reference that reads every sample, over random data.
 * The object tests draw on a recording DC or a pixel canvas and look at the GDI calls or the ink.
 */
#include "views/drawing/channeldata.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

#include "platform/testing/gdi_canvas.h"
#include "views/testing/recording_fixture.h"

namespace {

using drawtest::Flat;
using drawtest::Recording;
using drawtest::RecordSpec;
using TrevoDraw::ChannelData;
using TrevoDraw::FloatingViewPos;
using TrevoDraw::SegPos;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One logged output call. For 'R' the y field holds the segment number, not a coordinate.
struct Call {
  char kind;  // 'M', 'L' or 'R'
  int x, y;
  bool operator==(const Call &) const = default;
};
// Lets gtest print a mismatching call as M(50,-5) instead of raw bytes.
std::ostream &operator<<(std::ostream &o, const Call &c) {
  return o << c.kind << "(" << c.x << "," << c.y << ")";
}

class CallLog : public TrevoDraw::TraceOutput {
 public:
  void MoveTo(int x, int y) override { calls.push_back({'M', x, y}); }
  void LineTo(int x, int y) override { calls.push_back({'L', x, y}); }
  void RecordStart(int x, LONG segment) override { calls.push_back({'R', x, int(segment)}); }
  std::vector<Call> calls;
};

// One bar per column: the y range each column's LineTo pair covers.
std::map<int, std::pair<int, int>> Bars(const std::vector<Call> &calls) {
  std::map<int, std::pair<int, int>> bars;
  // A joined column logs three LineTo calls at the same x: the link from the previous column, the
  // top and the bottom. Both neighbouring pairs match here, and the later assignment wins, so the
  // map keeps top to bottom. The short stroke of a cut-off last column follows a move and is not
  // counted.
  for (size_t i = 1; i < calls.size(); ++i)
    if (calls[i].kind == 'L' && calls[i - 1].kind == 'L' && calls[i].x == calls[i - 1].x) {
      auto [a, b] = std::minmax(calls[i].y, calls[i - 1].y);
      bars[calls[i].x] = {a, b};
    }
  return bars;
}

// Recording, view and span for one drawing. Unless a test changes them, one unit is one pixel and
// positive values go up, so a value of 3 lands at y = top - 3.
struct Trace {
  explicit Trace(const std::vector<RecordSpec> &records, RECT bounds = {0, 0, 100, 200})
      : rec(records), dc(qv::gdi::CreateRecordingDC(1000, 400)), vp(rec.data, dc) {
    settings.ChannelInfoForWrite(0).style = 1;
    settings.graticuleShown = false;  // the grid has its own tests
    span.layout = &vp;
    span.data = rec.data;
    span.bounds = bounds;
    span.pixelsPerUnit = -1;
    span.offset = 0;
  }
  ~Trace() { DeleteDC(dc); }
  // An ASSERT here ends only this helper, not the calling test; the failure is still reported.
  void Range(SegPos start, SegPos end, double tpp) {
    ASSERT_EQ(vp.SetRange(start, end, false), S_OK);
    ASSERT_EQ(vp.SetTicksPerPixel(tpp), S_OK);
  }
  std::vector<Call> Columns() {
    CallLog log;
    TrevoDraw::DrawTraceColumns(span, log);
    return log.calls;
  }
  std::vector<Call> Lines(bool points) {
    CallLog log;
    TrevoDraw::DrawTraceLines(span, points, log);
    return log.calls;
  }
  // rec, dc and vp must stay declared in this order, since members are built in declaration order
  // and vp is made from the other two.
  Recording rec;
  HDC dc;
  FloatingViewPos vp;
  TrevoDisplayInfo settings{8};
  TrevoDraw::TraceSpan span;
};

// The period is counted in samples, so the pixel width of a wave depends on the ticks per pixel of
// the range.
std::vector<float> Sine(size_t n, double period, double amplitude) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = float(amplitude * std::sin(2 * M_PI * double(i) / period));
  return v;
}

// 100000 samples at 1000 ticks a pixel fill the 100 columns of the bounds.
TEST(ChannelTrace, ZoomedOutSineDrawsTouchingBarsOnePerColumn) {
  Trace t({{{Sine(100000, 7000, 50)}}});
  t.span.bounds = {0, 100, 100, 200};
  t.Range({0, 0}, {0, 99999}, 1000);
  const auto calls = t.Columns();
  const auto bars = Bars(calls);
  ASSERT_EQ(bars.size(), 100u);
  for (int c = 1; c < 100; ++c) {
    // Each bar reaches the one before it: the ranges overlap or meet.
    const auto &a = bars.at(c - 1), &b = bars.at(c);
    // Two ranges share a point when the larger of their upper ends is not below the smaller of
    // their lower ends.
    EXPECT_LE(std::max(a.first, b.first), std::min(a.second, b.second)) << c;
  }
  // The bars span the wave: peaks near +-50 about the top.
  int lo = 1 << 30, hi = -(1 << 30);
  for (auto &[c, r] : bars) lo = std::min(lo, r.first), hi = std::max(hi, r.second);
  // Samples 1750 and 5250 of the 7000 sample period sit on the peaks, +50 and -50. With the top at
  // 100 these land on y 50 and y 150.
  EXPECT_EQ(lo, 50);
  EXPECT_EQ(hi, 150);
}

TEST(ChannelTrace, ColumnsFollowTheSampleCountRule) {
  // 4 ticks a pixel: column c takes the samples whose x falls before its right edge.
  std::vector<float> ramp(40);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i);
  Trace t({{{ramp}}});
  t.Range({0, 0}, {0, 39}, 4);
  const auto bars = Bars(t.Columns());
  ASSERT_GE(bars.size(), 9u);
  // n = int((c + 1 - x) * 4 + 0.5): 4 samples each; with k = -1, y = -value.
  EXPECT_EQ(bars.at(0), std::make_pair(-3, 0));
  // Seeded with the previous column: 3 (its top) down to 7.
  EXPECT_EQ(bars.at(1), std::make_pair(-7, -3));
  // Column 9 takes samples 36 to 39 and is seeded with 35, the highest value of column 8.
  EXPECT_EQ(bars.at(9), std::make_pair(-39, -35));
}

// Infinities are tried beside NaN because they pass a plain v == v test and would otherwise
// stretch a bar to the clamp limit.
TEST(ChannelTrace, GapsInTheDataAreNeverDrawn) {
  struct Row {
    const char *what;
    float gapValue;
  };
  for (const Row &r : {Row{"NaN", kNaN}, Row{"infinity", kInf}, Row{"-infinity", -kInf}}) {
    SCOPED_TRACE(r.what);
    std::vector<float> v(400, 5);
    for (size_t i = 100; i < 200; ++i) v[i] = r.gapValue;  // columns 25 to 49
    Trace t({{{v}}});
    t.Range({0, 0}, {0, 399}, 4);
    const auto calls = t.Columns();
    const auto bars = Bars(calls);
    for (int c = 25; c < 50; ++c) EXPECT_EQ(bars.count(c), 0u) << c;
    EXPECT_EQ(bars.count(24), 1u);
    EXPECT_EQ(bars.count(50), 1u);
    // After the gap the line starts afresh: a move to the new column, not from column 49.
    bool fresh = false;
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i] == Call{'M', 50, -5}) fresh = true;
    EXPECT_TRUE(fresh);
    // A joined column begins with a move to the column before it, so a move to x 49 would show
    // that column 50 had been linked across the gap.
    for (const Call &c : calls) EXPECT_FALSE(c.kind == 'M' && c.x == 49);
  }
}

// A sample that is not finite ends the line and the next finite one starts with a move. The lone
// last sample therefore leaves a move without a line.
TEST(ChannelTrace, LineModeBreaksAtGapsAndDotsStayDots) {
  std::vector<float> v = {1, 2, kNaN, 4, 5, kInf, 7};
  Trace t({{{v}}});
  t.Range({0, 0}, {0, 6}, 0.5);  // 2 pixels a tick
  const std::vector<Call> lines = {
      {'M', 0, -1}, {'L', 2, -2}, {'M', 6, -4}, {'L', 8, -5}, {'M', 12, -7}};
  EXPECT_EQ(t.Lines(false), lines);
  const auto dots = t.Lines(true);
  // Five finite samples give a move and a one-pixel line each. The last, value 7 at x 12, runs
  // from y -7 to -6.
  ASSERT_EQ(dots.size(), 10u);
  EXPECT_EQ(dots[0], (Call{'M', 0, -1}));
  EXPECT_EQ(dots[1], (Call{'L', 0, 0}));
  EXPECT_EQ(dots[9], (Call{'L', 12, -6}));
}

TEST(ChannelTrace, ValuesFarOutsideAreClampedTo16000) {
  // TraceY clamps the scaled value first and adds the top afterwards, so the top of 10 shows in
  // the result.
  EXPECT_EQ(TrevoDraw::TraceY(1e30, 0, -1, 10), -16000 + 10);
  EXPECT_EQ(TrevoDraw::TraceY(-1e30, 0, -1, 10), 16000 + 10);
  // The offset is added before scaling: (3 + 2) * 2 + 10 = 20.
  EXPECT_EQ(TrevoDraw::TraceY(3, 2, 2, 10), 20);
  Trace t({{{{1e30f, -1e30f, 1e30f}}}});
  t.span.bounds = {0, 50, 100, 200};
  t.Range({0, 0}, {0, 2}, 1);
  // Line mode clamps after adding the top.
  const std::vector<Call> lines = {{'M', 0, -16000}, {'L', 1, 16000}, {'L', 2, -16000}};
  // With the top at 50, clamping in TraceY's order would give -15950 and 16050 here.
  EXPECT_EQ(t.Lines(false), lines);
}

// Record 0 has 400 samples, 100 pixels wide at 4 ticks a pixel, and the gap before record 1 is 9
// pixels. Column mode puts the mark one pixel into the gap, and the data 9 pixels after the mark.
TEST(ChannelTrace, RecordsRestartAfterTheirGap) {
  Trace t({{{Flat(400, 1)}}, {{Flat(400, 2)}}}, {0, 0, 1000, 200});
  t.Range({0, 0}, {1, 399}, 4);
  const auto calls = t.Columns();
  // Record 0 fills columns 0 to 99; the gap starts at 100: the mark at 101, data at 110.
  auto mark = std::find_if(calls.begin(), calls.end(), [](const Call &c) { return c.kind == 'R'; });
  ASSERT_NE(mark, calls.end());
  EXPECT_EQ(*mark, (Call{'R', 101, 1}));
  EXPECT_EQ(*(mark + 1), (Call{'M', 110, -2}));
  const auto bars = Bars(calls);
  for (int c = 100; c < 110; ++c) EXPECT_EQ(bars.count(c), 0u) << c;
  // Lines: the mark at the gap's start, data from 109.
  t.Range({0, 0}, {1, 399}, 1);
  const auto lines = t.Lines(false);
  mark = std::find_if(lines.begin(), lines.end(), [](const Call &c) { return c.kind == 'R'; });
  ASSERT_NE(mark, lines.end());
  EXPECT_EQ(*mark, (Call{'R', 400, 1}));
  EXPECT_EQ(*(mark + 1), (Call{'M', 409, -2}));
}

// Takes the steps in batches and logs them as single calls would.
class BatchLog final : public CallLog {
 public:
  // Only the steps come in batches. Gap marks still arrive through the inherited RecordStart and
  // go into the same list, which is what makes their order comparable.
  void Steps(const TrevoDraw::TraceStep *steps, size_t count) override {
    batches.push_back(count);
    for (size_t i = 0; i < count; ++i)
      calls.push_back({steps[i].move ? 'M' : 'L', steps[i].x, steps[i].y});
  }
  std::vector<size_t> batches;
};

// One tick a pixel exercises the line mode and three the column mode. Each batched log must equal
// the plain log of the same mode.
TEST(ChannelTrace, BatchedStepsKeepTheOrderOfStepsAndGapMarks) {
  Trace t({{{Sine(3000, 50, 40)}}, {{Sine(3000, 70, 30)}}}, {0, 0, 7000, 200});
  for (const double tpp : {1.0, 3.0}) {
    SCOPED_TRACE(tpp);
    t.Range({0, 0}, {1, 2999}, tpp);
    BatchLog batched;
    if (tpp == 1)
      TrevoDraw::DrawTraceLines(t.span, false, batched);
    else
      TrevoDraw::DrawTraceColumns(t.span, batched);
    EXPECT_EQ(batched.calls, tpp == 1 ? t.Lines(false) : t.Columns());
    ASSERT_GT(batched.batches.size(), 2u);
    // A first batch of a single step would mean that nothing was really batched.
    EXPECT_GT(batched.batches.front(), 1u);
    // The mark comes after every step drawn before it, in its own place.
    const auto mark = std::find_if(batched.calls.begin(), batched.calls.end(),
                                   [](const Call &c) { return c.kind == 'R'; });
    ASSERT_NE(mark, batched.calls.end());
    EXPECT_NE(mark, batched.calls.begin());
  }
}

TEST(ChannelTrace, AViewStartingInAGapDrawsItsMarkFirst) {
  Trace t({{{Flat(100, 1)}}, {{Flat(100, 2)}}});
  t.Range({0, 0}, {1, 99}, 1);
  // Record 0 covers pixels 0 to 99 and the gap 100 to 108, so data starts at 109, which is 5 after
  // scrolling. The mark belongs to the gap's start and so falls left of the view, at -4.
  t.span.xOffset = 104;  // 5 pixels before record 1's data
  for (bool columns : {true, false}) {
    const auto calls = columns ? t.Columns() : t.Lines(false);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], (Call{'R', 5 - 9, 1}));
    EXPECT_EQ(calls[1], (Call{'M', 5, -2}));
  }
}

// ---- the per-pixel columns against a plain reference --------------------------------------

// Written from the column rule alone: every sample read one by one.
std::vector<Call> ReferenceColumns(const std::vector<std::vector<float>> &records,
                                   const FloatingViewPos &vp, const RECT &bounds, int xOffset,
                                   int xEnd, double k) {
  std::vector<Call> out;
  const auto vis = TrevoDraw::FirstVisible(vp, bounds, xOffset, xEnd);
  const double tpp = vp.TicksPerPixel();
  auto y = [&](double v) { return TrevoDraw::TraceY(v, 0, k, bounds.top); };
  // One segment per record here: segment index = record index.
  if (int(vis.gap) != 0 && xOffset > 0)
    out.push_back({'R', int(vis.x) - vp.GapBefore(vis.first.segment), vis.first.segment});
  // c is the whole column being filled and x0 the exact x of the first sample. Both are kept
  // because data may start at a fraction of a pixel.
  int c = int(vis.x);
  double x0 = vis.x;
  for (size_t r = size_t(vis.first.segment); r <= size_t(vp.End().segment); ++r) {
    size_t i = r == size_t(vis.first.segment) ? size_t(vis.first.tick) : 0;
    bool cont = false;
    // An inverted range stands for no seed: the first finite sample replaces both ends.
    float seedHi = -FLT_MAX, seedLo = FLT_MAX, prevLast = 0;
    if (r > size_t(vis.first.segment)) {
      const double X = vp.TableEntry(LONG(r)) - vp.Origin() + bounds.left - xOffset;
      out.push_back({'R', int(X) + 1, int(r)});
      c = int(X) + 1 + vp.GapBefore(LONG(r));
      x0 = X + vp.GapBefore(LONG(r));
    }
    // Tested after the mark is logged, so a record whose gap begins in view but whose data lies
    // beyond the last column still gives its mark.
    if (c >= vis.lastColumn) break;
    const size_t begin = i;
    while (c < vis.lastColumn) {
      // x is worked out afresh from the sample count, so rounding does not build up. At 2.5 ticks
      // a pixel from x 0 the columns take 3, 2, 3, 2 samples.
      const double x = x0 + double(i - begin) / tpp;
      const double want = (c + 1 - x) * tpp + 0.5;
      const long n = want > 0 ? long(want) : 0;
      float hi = seedHi, lo = seedLo, last = 0;
      bool any = false;
      long got = 0;
      for (; got < n && i < records[r].size(); ++got, ++i) {
        const float v = records[r][i];
        // Both comparisons are false for NaN, so a NaN among good samples is passed over. An
        // infinity does get into hi or lo and makes the whole column a gap below.
        if (v > hi) hi = v;
        if (v < lo) lo = v;
        if (v == v) any = true, last = v;
      }
      // The record ran out inside this column. What was read becomes one slanted stroke to the
      // next column, and nothing more is drawn for the record.
      if (got < n) {
        if (got > 0 && any && std::isfinite(hi) && std::isfinite(lo)) {
          out.push_back({'M', c, y(lo)});
          out.push_back({'L', c + 1, y(hi)});
        }
        break;
      }
      // A column without usable samples drops the link and the seed, so the next good column
      // starts with a plain move.
      if (!any || !std::isfinite(hi) || !std::isfinite(lo)) {
        cont = false;
        seedHi = -FLT_MAX;
        seedLo = FLT_MAX;
      } else {
        // With a negative k the highest value has the smallest y, so hi and lo change places to
        // keep T above B.
        const int T = y(k < 0 ? hi : lo), B = y(k < 0 ? lo : hi);
        if (cont) {
          out.push_back({'M', c - 1, y(prevLast)});
          out.push_back({'L', c, y(prevLast)});
        } else {
          out.push_back({'M', c, T});
        }
        out.push_back({'L', c, T});
        out.push_back({'L', c, B});
        cont = true;
        prevLast = last;
        // The seeds are crossed on purpose. After a column of 0 to 3, samples 4 to 7 start from lo
        // = 3 and give 3 to 7, which touches; samples 1 to 2 already lie inside and stay 1 to 2.
        seedHi = lo;
        seedLo = hi;
      }
      ++c;
    }
  }
  return out;
}

// The generator has a fixed seed, so a failing round number can be run again with the same
// library. Each round varies records, gaps, zoom, scroll and scaling.
TEST(ChannelTrace, ColumnsEqualAPlainReferenceOverRandomData) {
  std::mt19937 rng(20261219);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::uniform_int_distribution<int> records(1, 3), length(1, 30000), coin(0, 3);
    std::normal_distribution<float> value(0, 100);
    std::vector<RecordSpec> specs;
    std::vector<std::vector<float>> samples;
    const int n = records(rng);
    for (int r = 0; r < n; ++r) {
      std::vector<float> v(size_t(length(rng)));
      for (float &s : v) s = value(rng);
      // NaN runs of random lengths, and now and then an infinity.
      for (int g = coin(rng); g-- > 0;) {
        const size_t at = size_t(rng() % v.size()), len = size_t(rng() % 3000);
        for (size_t i = at; i < std::min(v.size(), at + len); ++i) v[i] = kNaN;
      }
      // Placed after the NaN runs, so the infinity may land inside one as well as among good
      // samples.
      if (coin(rng) == 0) v[rng() % v.size()] = coin(rng) ? kInf : -kInf;
      samples.push_back(v);
      specs.push_back({{v}, coin(rng) == 0});
    }
    Trace t(specs, {7, 20, 7 + 300 + int(rng() % 400), 220});
    const LONG last = LONG(samples.size()) - 1;
    // Every other round at a few samples per pixel, where columns are short.
    std::uniform_real_distribution<double> zoom(1.001, round % 2 ? 400 : 40);
    t.Range({0, 0}, {last, LONG(samples.back().size()) - 1}, zoom(rng));
    // Runs from -50 to 149, so some views begin left of the data and others partway into it.
    t.span.xOffset = int(rng() % 200) - 50;
    t.span.xEnd = coin(rng) == 0 ? int(rng() % 500) : -1;
    // Both signs are used, so that the swap of top and bottom is covered as well.
    t.span.pixelsPerUnit = coin(rng) == 0 ? 0.3 : -0.7;
    const auto expected = ReferenceColumns(samples, t.vp, t.span.bounds, t.span.xOffset,
                                           t.span.xEnd, t.span.pixelsPerUnit);
    const auto actual = t.Columns();
    // Equal sizes are asserted first because the loop below indexes both lists by the length of
    // one.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) ASSERT_EQ(actual[i], expected[i]) << i;
  }
}

// ---- the trace object on devices -----------------------------------------------------------

TEST(ChannelTraceObject, PenWidthFollowsTheDevice) {
  Trace t({{{Flat(100)}}});
  ChannelData trace(&t.vp, 0, &t.settings);
  DEVMODEW dm{};
  // A driver reads dmPrintQuality only when its bit is set in dmFields.
  dm.dmFields = DM_PRINTQUALITY;
  dm.dmPrintQuality = 600;
  HDC printer = CreateDCW(nullptr, u"PDF", nullptr, &dm);
  struct Row {
    DWORD width;
    HDC dc, attr;
    int pen;
  };
  // On the screen a width of 1 becomes 0, which GDI draws as one pixel; at 600 dpi each unit is 6
  // pixels. The last row draws on the screen DC with the printer as attribute device, and the
  // printer decides the width.
  const Row rows[] = {{1, t.dc, t.dc, 0},
                      {2, t.dc, t.dc, 2},
                      {1, printer, printer, 6},
                      {3, printer, printer, 18},
                      {1, t.dc, printer, 6}};
  for (const Row &r : rows) {
    t.settings.ChannelInfoForWrite(0).style = r.width;
    trace.channelEntry = &t.settings.ChannelInfo(0);
    EXPECT_EQ(trace.PenWidth(r.dc, r.attr), r.pen) << r.width;
  }
  DeleteDC(printer);
}

TEST(ChannelTraceObject, DrawsClippedInTheChannelColourAndChoosesTheMode) {
  Trace t({{{Sine(4000, 500, 40)}}});
  t.settings.ChannelInfoForWrite(0).colour = RGB(200, 0, 0);
  ChannelData trace(&t.vp, 0, &t.settings);
  trace.pixelsPerUnit = -1;
  RECT r{10, 50, 110, 150};
  trace.SetBounds(r);
  struct Row {
    double tpp;
    DWORD joined;
    bool bars;
  };
  // Many ticks a pixel with joining gives bars, one tick a pixel gives a plain line, and without
  // joining even the zoomed-out view gives dots.
  for (const Row &row : {Row{40, 1, true}, Row{1, 1, false}, Row{40, 0, false}}) {
    SCOPED_TRACE(row.tpp);
    t.Range({0, 0}, {0, 3999}, row.tpp);
    t.settings.ChannelInfoForWrite(0).drawFlag = row.joined;
    trace.channelEntry = &t.settings.ChannelInfo(0);
    // The DC keeps its record between rows, so the earlier row's calls have to go before counting.
    qv::gdi::ClearRecordedCalls(t.dc);
    ASSERT_EQ(trace.DrawWithFlags(t.dc, nullptr, 0), S_OK);
    const auto &calls = qv::gdi::RecordedCalls(t.dc);
    ASSERT_FALSE(calls.empty());
    size_t lines = 0, dots = 0;
    POINT at{};
    for (const auto &c : calls) {
      if (c.name == "MoveToEx") at = {LONG(c.args[0]), LONG(c.args[1])};
      // The pen colour picks out the trace's own strokes from any others on the same DC.
      if (c.name != "LineTo" || c.state.penColor != RGB(200, 0, 0)) continue;
      ++lines;
      if (c.args[0] == at.x && c.args[1] == at.y + 1) ++dots;
      // LineTo moves the current position to its end point, so the next line is measured from
      // there.
      at = {LONG(c.args[0]), LONG(c.args[1])};
    }
    if (row.bars)
      EXPECT_GE(lines, 2u * 100);
    else if (row.joined)
      EXPECT_EQ(lines, 100u);  // one pixel a tick over 100 pixels
    else
      EXPECT_EQ(dots, lines);
  }
}

// The object and the span get the same scaling, offset, scroll and bounds. A field that the object
// failed to pass on would make the logs differ.
TEST(ChannelTraceObject, ItsModesDrawItsOwnScalingAndScroll) {
  Trace t({{{Sine(4000, 500, 40)}}});
  ChannelData trace(&t.vp, 0, &t.settings);
  trace.pixelsPerUnit = t.span.pixelsPerUnit = -0.5;
  trace.offset = t.span.offset = 3;
  trace.xOffset = t.span.xOffset = 7;
  trace.xEnd = t.span.xEnd = 60;
  const RECT r{5, 20, 95, 180};
  trace.SetBounds(r);
  t.span.bounds = r;
  for (double tpp : {40.0, 0.5}) {
    SCOPED_TRACE(tpp);
    t.Range({0, 0}, {0, 3999}, tpp);
    CallLog columns, lines, dots;
    trace.DrawPerPixel(columns);
    trace.DrawLines(false, lines);
    trace.DrawLines(true, dots);
    // Two empty logs would also compare equal, so there has to be something drawn.
    EXPECT_FALSE(columns.calls.empty());
    EXPECT_EQ(columns.calls, t.Columns());
    EXPECT_EQ(lines.calls, t.Lines(false));
    EXPECT_EQ(dots.calls, t.Lines(true));
  }
}

TEST(ChannelTraceObject, RecordGapsShowAScaleOrABoundaryLine) {
  struct Row {
    bool channelSet, showScales, lines;
    size_t boundary, scaleLines;
  };
  // A record with a channel set can show a scale, and one without can show a boundary line. Hiding
  // the scales does not bring the boundary line back, as the last row shows.
  const Row rows[] = {{false, true, true, 1, 0},
                      {false, true, false, 0, 0},
                      {true, true, true, 0, 1},
                      {true, false, true, 0, 0}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.channelSet << r.showScales << r.lines);
    Trace t({{{Flat(100, 1)}}, {{Flat(100, 2)}, r.channelSet}});
    t.settings.linesBetweenBlocks = r.lines;
    ChannelData trace(&t.vp, 0, &t.settings);
    trace.showRecordScales = r.showScales;
    trace.pixelsPerUnit = -1;
    trace.SetBounds({0, 0, 400, 100});
    qv::gdi::ClearRecordedCalls(t.dc);
    trace.DrawRecordStart(t.dc, 100, 1);
    size_t boundary = 0, scaleLine = 0, text = 0;
    const int gap = t.vp.wideGap;
    for (const auto &c : qv::gdi::RecordedCalls(t.dc)) {
      // The boundary is known by its pen width of 3 and its x, 4 pixels right of the record start
      // at 100. The scale's line is known by its end, at the last pixel of the wide gap and the
      // bottom of the bounds.
      if (c.name == "LineTo" && c.state.penWidth == 3 && c.args[0] == 100 + 3 + 1) ++boundary;
      if (c.name == "LineTo" && c.args[0] == 100 + gap - 1 && c.args[1] == 100) ++scaleLine;
      text += c.name == "ExtTextOutW";
    }
    EXPECT_EQ(boundary, r.boundary);
    EXPECT_EQ(scaleLine, r.scaleLines);
    EXPECT_EQ(text > 0, r.scaleLines > 0);
  }
}

TEST(ChannelTraceObject, RasterTraceShowsTheWave) {
  Trace t({{{Sine(8000, 2000, 30)}}});
  ChannelData trace(&t.vp, 0, &t.settings);
  t.settings.ChannelInfoForWrite(0).colour = RGB(0, 0, 0);
  trace.channelEntry = &t.settings.ChannelInfo(0);
  trace.pixelsPerUnit = -1;
  // With k = -1 and top 0, y = 40 - value, so peaks of 30 reach y 10 and y 70.
  trace.offset = -40;  // the wave about y 40
  qv::testing::GdiCanvas canvas(80, 80);
  trace.SetBounds({0, 0, 80, 80});
  t.Range({0, 0}, {0, 7999}, 100);
  ASSERT_EQ(trace.DrawWithFlags(canvas.dc(), nullptr, 0), S_OK);
  // Each column is inked somewhere; the peaks reach 30 pixels above and below y 40.
  int inkedColumns = 0, topmost = 80, lowest = 0;
  for (int x = 0; x < 80; ++x) {
    bool inked = false;
    for (int yy = 0; yy < 80; ++yy)
      if (canvas.At(x, yy) == RGB(0, 0, 0)) {
        inked = true;
        topmost = std::min(topmost, yy);
        lowest = std::max(lowest, yy);
      }
    inkedColumns += inked;
  }
  EXPECT_EQ(inkedColumns, 80);
  EXPECT_NEAR(topmost, 10, 1);
  EXPECT_NEAR(lowest, 70, 1);
  // Bounds from y 20 to 60 clip the same wave.
  qv::testing::GdiCanvas clipped(80, 80);
  // The top is now 20, so an offset of -20 gives 20 - (value - 20) = 40 - value and keeps the wave
  // where it was.
  trace.offset = -20;
  trace.SetBounds({0, 20, 80, 60});
  ASSERT_EQ(trace.DrawWithFlags(clipped.dc(), nullptr, 0), S_OK);
  bool inside = false;
  for (int x = 0; x < 80; ++x)
    for (int yy = 0; yy < 80; ++yy)
      if (clipped.At(x, yy) == RGB(0, 0, 0)) {
        ASSERT_TRUE(yy >= 20 && yy < 60) << x << "," << yy;
        inside = true;
      }
  // Without this, a canvas with no ink at all would pass the clipping check.
  EXPECT_TRUE(inside);
}

}  // namespace
