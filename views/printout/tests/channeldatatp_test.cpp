/*
 * Checks the printout's trace, gap, pen and graticule drawing by what reaches the output instead
 * of by pixels. Two kinds of log are used: CallLog receives the column tracer's moves and lines
 * directly, and recording DCs keep the GDI calls together with the pen selected at the time. Each
 * test lays a small synthetic recording out with FitToWidth, so expected columns follow from ticks
 * per pixel, and then compares coordinates, pen widths or call counts. TPTrace bundles the set-up
 * shared by several trace tests.
 */
#include "views/printout/channeldatatp.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "data/settings/displayinfo.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/recording.h"
#include "views/testing/recording_fixture.h"

namespace {

using drawtest::Flat;
using drawtest::Recording;
using TrevoLib::ChannelDataTP;
using TrevoLib::RecordSpanLayout;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// For kind 'R' the y field carries the record number, not a coordinate.
struct Call {
  char kind;
  int x, y;
  bool operator==(const Call &) const = default;
};

class CallLog : public TrevoDraw::TraceOutput {
 public:
  void MoveTo(int x, int y) override { calls.push_back({'M', x, y}); }
  void LineTo(int x, int y) override { calls.push_back({'L', x, y}); }
  void RecordStart(int x, LONG record) override { calls.push_back({'R', x, int(record)}); }
  std::vector<Call> calls;
};

// Columns that drew a vertical stroke.
std::map<int, int> Strokes(const std::vector<Call> &calls) {
  std::map<int, int> s;
  // Two lines in a row that end in the same column mean the second ran vertically. A vertical line
  // straight after a move is not counted.
  for (size_t i = 1; i < calls.size(); ++i)
    if (calls[i].kind == 'L' && calls[i - 1].kind == 'L' && calls[i].x == calls[i - 1].x)
      ++s[calls[i].x];
  return s;
}

// Members are built in the order they are declared, and that order matters: the layout measures on
// dc, and the trace takes the addresses of the layout and the settings.
struct TPTrace {
  explicit TPTrace(const std::vector<drawtest::RecordSpec> &records, TrevoLib::SegPos end)
      : rec(records),
        dc(qv::gdi::CreateRecordingDC(1000, 400)),
        layout(rec.data, {0, 0}, end, dc),
        trace(&layout, 0, &settings) {
    // With no units change reported, gaps before later records are narrow, which keeps the
    // expected columns simple.
    layout.SetChangedQuery([](IRecordData *, DWORD) { return false; });
    trace.SetBounds({0, 0, 100, 200});
    trace.pixelsPerUnit = -1;
  }
  // The layout measures on dc during its construction only, so dc may go before the layout does.
  ~TPTrace() { DeleteDC(dc); }
  Recording rec;
  HDC dc;
  TrevoDisplayInfo settings{8};
  RecordSpanLayout layout;
  ChannelDataTP trace;
};

TEST(ChannelDataTPTest, ANaNMakesItsColumnAGapWhereTheScreenPassesItOver) {
  std::vector<float> v(400, 5);
  // The exact scale is 399 / 100 = 3.99 ticks per pixel, which puts tick 201 at 50.4, still in
  // column 50.
  v[201] = kNaN;  // column 50 at 4 ticks a pixel
  TPTrace t({{{v}}}, {0, 399});
  ASSERT_TRUE(t.layout.FitToWidth(100));
  TrevoDraw::TraceSpan span = t.trace.Span();
  CallLog printout;
  TrevoDraw::DrawTraceColumns(span, printout);
  const auto tp = Strokes(printout.calls);
  // One NaN among the column's roughly four samples is enough to drop the whole column, while both
  // neighbours keep their strokes.
  EXPECT_EQ(tp.count(50), 0u);
  EXPECT_EQ(tp.count(49), 1u);
  EXPECT_EQ(tp.count(51), 1u);
  // After the gap the trace starts afresh: a move, no join from column 49.
  bool moved = false;
  for (const Call &c : printout.calls) moved = moved || (c.kind == 'M' && c.x == 51);
  EXPECT_TRUE(moved);
  // The same span with default rules, so the differing result comes from the rules alone.
  span.rules = TrevoDraw::TraceRules{};
  CallLog screen;
  TrevoDraw::DrawTraceColumns(span, screen);
  EXPECT_EQ(Strokes(screen.calls).count(50), 1u);
}

TEST(ChannelDataTPTest, GapMarksAreNamedByRecord) {
  TPTrace t({{{Flat(100, 1)}}, {{Flat(100, 1)}}}, {1, 100});
  // 200 ticks over 110 - 10 pixels make 2 ticks per pixel: record 0 fills 50 pixels and the data
  // of record 1 starts at 59.
  ASSERT_TRUE(t.layout.FitToWidth(110));  // gap of 9 before record 1, at x 50
  CallLog log;
  TrevoDraw::DrawTraceColumns(t.trace.Span(), log);
  std::vector<Call> marks;
  for (const Call &c : log.calls)
    if (c.kind == 'R') marks.push_back(c);
  ASSERT_EQ(marks.size(), 1u);
  // The mark carries record number 1, and it stands one pixel after the start of the gap.
  EXPECT_EQ(marks[0].y, 1);
  EXPECT_EQ(marks[0].x, 51);
}

TEST(ChannelDataTPTest, ChannelKindFollowsTheInterpolationType) {
  // Of the three types, 2 alone gives the kind word that the layout uses for its record lengths.
  EXPECT_EQ(TrevoLib::ChannelKindFor(2), 0xC0000000u);
  EXPECT_EQ(TrevoLib::ChannelKindFor(0), 0xC0000100u);
  EXPECT_EQ(TrevoLib::ChannelKindFor(1), 0xC0000100u);
  const TrevoDraw::TraceRules r = TrevoLib::PrintoutTraceRules(2);
  EXPECT_TRUE(r.nanColumnIsGap);
  EXPECT_TRUE(r.partClampAfterTop);
}

TEST(ChannelDataTPTest, DrawsNothingOverAnEmptySpan) {
  // Equal ends make an empty span, so the layout has no table.
  TPTrace t({{{Flat(100, 1)}}}, {0, 0});
  // A fresh DC, so that calls made while the fixture was set up cannot be mistaken for drawing.
  HDC dc = qv::gdi::CreateRecordingDC(200, 200);
  owl::TDC tdc(dc);
  t.trace.Draw(tdc, 0);
  EXPECT_TRUE(qv::gdi::RecordedCalls(dc).empty());
  DeleteDC(dc);
}

TEST(PrintoutPens, TraceWidthFollowsTheAttributeResolution) {
  HDC display = qv::gdi::CreateRecordingDC(100, 100);
  HDC printer = qv::gdi::CreateRecordingDC(100, 100, 600, 600, DT_RASPRINTER);
  HDC meta = qv::gdi::CreateRecordingDC(100, 100, 96, 96, DT_METAFILE);
  // dc is the device drawn on and attr the one whose resolution counts; they differ for a preview.
  struct Case {
    int width;
    HDC dc, attr;
    int pen;
  } cases[] = {
      {1, display, display, 0},   // cosmetic on a display
      {2, display, display, 2},
      {1, meta, meta, 0},
      {2, printer, printer, 12},  // 2 x 6.25
      {1, printer, printer, 6},
      {1, display, printer, 6},   // a preview scales like paper
      {0, display, printer, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TrevoLib::PrintoutPenWidth(c.width, c.dc, c.attr), c.pen) << c.width;
  HDC p300 = qv::gdi::CreateRecordingDC(100, 100, 300, 300, DT_RASPRINTER);
  // Width 0 is GDI's cosmetic pen, one pixel wide whatever the scale.
  EXPECT_EQ(TrevoLib::GraticulePenWidth(printer), 2);
  EXPECT_EQ(TrevoLib::GraticulePenWidth(p300), 1);
  EXPECT_EQ(TrevoLib::GraticulePenWidth(display), 0);
  for (HDC dc : {display, printer, meta, p300}) DeleteDC(dc);
}

// The pens a recorded drawing drew its lines with: (style, width) per LineTo.
std::vector<std::pair<DWORD, int>> LinePens(HDC dc) {
  std::vector<std::pair<DWORD, int>> pens;
  for (const auto &call : qv::gdi::RecordedCalls(dc))
    if (call.name == "LineTo") pens.push_back({call.state.penStyle & 0xF, call.state.penWidth});
  return pens;
}

TEST(DataGraticleTPTest, LinesDotsOrNothingByKindAt600And300Dpi) {
  Recording rec({{{Flat(10000, 1)}}});
  // The layout is rebuilt for each resolution, because its gap and separator measures are fixed
  // when it is created.
  for (int dpi : {600, 300}) {
    HDC dc = qv::gdi::CreateRecordingDC(6000, 2000, dpi, dpi, DT_RASPRINTER);
    RecordSpanLayout layout(rec.data, {0, 0}, {0, 9999}, dc);
    ASSERT_TRUE(layout.FitToWidth(4000));
    TrevoDisplayInfo settings{8};
    TrevoLib::DataGraticleTP graticule(&layout, &settings, 0);
    graticule.SetBounds({100, 100, 4100, 1100});
    graticule.pixelsPerUnit = -100;
    graticule.negOffset = -5;
    // The dot's expected width, equal to what GraticulePenWidth gives at these two resolutions.
    const int t = dpi == 600 ? 2 : 1;
    for (DWORD kind : {0u, 1u, 2u}) {
      settings.graticuleStyle = kind;
      // Recorded calls pile up on the DC, so each kind must start from an empty log.
      qv::gdi::ClearRecordedCalls(dc);
      graticule.DrawSpan(dc, 0, -1);
      const auto pens = LinePens(dc);
      if (kind == 2) {
        EXPECT_TRUE(pens.empty()) << dpi;
        continue;
      }
      ASSERT_FALSE(pens.empty()) << dpi << " kind " << kind;
      int vertical = 0, horizontal = 0;
      POINT from{};
      for (const auto &call : qv::gdi::RecordedCalls(dc)) {
        // Remembers the last move alone. The checks below rely on each stroke having its own
        // MoveToEx, as a LineTo does not update it.
        if (call.name == "MoveToEx") from = POINT{LONG(call.args[0]), LONG(call.args[1])};
        if (call.name != "LineTo") continue;
        const DWORD style = call.state.penStyle & 0xF;
        // 100 and 1100 are the top and bottom of the bounds, so this matches lines across the full
        // band height.
        if (call.args[0] == from.x && call.args[1] == 1100 && from.y == 100) {
          ++vertical;  // a time line across the band
          EXPECT_EQ(style, DWORD(PS_DOT));
          // GDI draws dotted pens of this sort at width 1 only; a wider one would come out solid.
          EXPECT_EQ(call.state.penWidth, 1);
        } else if (call.args[1] == from.y && call.args[0] != from.x) {
          ++horizontal;  // a level line
          EXPECT_EQ(style, DWORD(PS_DOT));
        } else {
          // A dot: one pixel down at a time tick.
          EXPECT_EQ(kind, 1u);
          // LineTo leaves out its end point, so one unit down marks a single spot as wide as the
          // pen.
          EXPECT_EQ(call.args[1], from.y + 1);
          EXPECT_EQ(style, DWORD(PS_SOLID));
          EXPECT_EQ(call.state.penWidth, t);
        }
      }
      if (kind == 0) {
        EXPECT_GT(vertical, 2) << dpi;
        EXPECT_GT(horizontal, 0) << dpi;
      } else {
        // Kind 1 may draw nothing but dots.
        EXPECT_EQ(vertical + horizontal, 0) << dpi;
      }
    }
    DeleteDC(dc);
  }
}

TEST(ChannelDataTPTest, AUnitChangeGetsAnAxisAndScaleOthersASeparator) {
  // Channel 0's units change at record 1 (a wide gap); record 2 follows a narrow gap.
  Recording rec({{{Flat(100, 1)}}, {{Flat(100, 1)}, true}, {{Flat(100, 1)}}});
  HDC dc = qv::gdi::CreateRecordingDC(1000, 400);
  RecordSpanLayout layout(rec.data, {0, 0}, {2, 100}, dc);
  ASSERT_TRUE(layout.FitToWidth(900));
  // The expected positions below hold only if the two gaps really are of different kinds.
  ASSERT_EQ(layout.GapBefore(1), layout.wideGap);
  ASSERT_EQ(layout.GapBefore(2), layout.narrowGap);
  TrevoDisplayInfo settings{8};
  const int w = layout.separatorWidth, inset = layout.separatorInsetLeft;
  // Draws one gap with its left edge at x 400 and answers the x of each line over the full height
  // of 300, plus the number of calls made.
  auto verticals = [&](int channel, LONG record, bool lines) {
    settings.linesBetweenBlocks = lines;
    ChannelDataTP trace(&layout, channel, &settings);
    trace.SetBounds({0, 0, 900, 300});
    trace.pixelsPerUnit = -10;
    qv::gdi::ClearRecordedCalls(dc);
    trace.DrawRecordGap(dc, 400, record);
    std::vector<int> xs;
    POINT from{};
    for (const auto &call : qv::gdi::RecordedCalls(dc)) {
      if (call.name == "MoveToEx") from = POINT{LONG(call.args[0]), LONG(call.args[1])};
      if (call.name == "LineTo" && call.args[0] == from.x && from.y == 0 && call.args[1] == 300)
        xs.push_back(from.x);
    }
    return std::pair{xs, qv::gdi::RecordedCalls(dc).size()};
  };
  // The changed channel: an axis against the record's data and a scale in the gap.
  auto [axis, calls] = verticals(0, 1, true);
  // The axis takes the gap's last pixel, right beside the record's data.
  EXPECT_EQ(axis, std::vector<int>{400 + layout.wideGap - 1});
  EXPECT_GT(calls, 4u);  // the scale's ticks and labels
  // Another channel: a separator near the right edge of the wide gap.
  EXPECT_EQ(verticals(1, 1, true).first, std::vector<int>{400 + layout.wideGap - w / 2 - inset});
  // A narrow gap: every channel a separator 1 mm and half a pen from the left.
  EXPECT_EQ(verticals(0, 2, true).first, std::vector<int>{400 + inset + w / 2});
  // With linesBetweenBlocks off the separator is left out.
  EXPECT_TRUE(verticals(0, 2, false).first.empty());
  DeleteDC(dc);
}

TEST(ChannelDataTPTest, DrawsThroughAPrinterWidePenAndLeavesNoClip) {
  Recording rec({{{Flat(1000, 1)}}});
  HDC dc = qv::gdi::CreateRecordingDC(2000, 1000, 600, 600, DT_RASPRINTER);
  RecordSpanLayout layout(rec.data, {0, 0}, {0, 999}, dc);
  ASSERT_TRUE(layout.FitToWidth(500));
  TrevoDisplayInfo settings{8};
  settings.ChannelInfoForWrite(0).style = 2;
  // Without the graticule its pens cannot be counted among those of the trace.
  settings.graticuleShown = false;
  ChannelDataTP trace(&layout, 0, &settings);
  trace.SetBounds({0, 0, 500, 400});
  owl::TDC tdc(dc);
  trace.Draw(tdc, 0);
  const auto pens = LinePens(dc);
  ASSERT_FALSE(pens.empty());
  int wide = 0;
  // 12 is a width of 2 scaled by 600 / 96 and truncated. Other pens may occur as well, so one such
  // line is enough.
  for (const auto &p : pens) wide += p.second == 12;
  EXPECT_GT(wide, 0);
  // GetClipRgn needs an existing region to copy into. It answers 0 when the DC has no clip region,
  // so the trace must have removed any it set.
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(dc, clip), 0);
  DeleteObject(clip);
  DeleteDC(dc);
}

}  // namespace
