/*
 * Runs the grid drawing against a recording device context and reads back pen strokes instead of
 * pixels. Grid lays out two records and calls DrawGrid, and Segments turns the recorded MoveToEx
 * and LineTo calls into line pieces with their pen style and width. The tests compare those pieces
 * with positions worked out by hand, on a screen and on a 600-dpi printer. The last test looks
 * only at how a channel's rectangle is divided.
 */
#include "views/drawing/graticule.h"

#include <gtest/gtest.h>

#include <set>

#include "controls/ui/metricfont.h"
#include "views/drawing/channeldata.h"
#include "views/testing/recording_fixture.h"

namespace {

using drawtest::Flat;
using drawtest::Recording;
using TrevoDraw::DataGraticle;
using TrevoDraw::FloatingViewPos;

struct Segment {
  int x1, y1, x2, y2;
  DWORD style;
  int width;
};

// Each LineTo with the point it starts from.
std::vector<Segment> Segments(HDC dc) {
  std::vector<Segment> out;
  POINT at{};
  for (const auto &c : qv::gdi::RecordedCalls(dc)) {
    // LineTo records only its end point, so the start is tracked here and again after each LineTo,
    // which keeps joined lines correct.
    if (c.name == "MoveToEx") at = {LONG(c.args[0]), LONG(c.args[1])};
    if (c.name != "LineTo") continue;
    // The mask keeps the style bits of a GDI pen and drops the type, cap and join bits, so a
    // geometric dotted pen still compares equal to PS_DOT.
    out.push_back({int(at.x), int(at.y), int(c.args[0]), int(c.args[1]), c.state.penStyle & 0xF,
                   c.state.penWidth});
    at = {LONG(c.args[0]), LONG(c.args[1])};
  }
  return out;
}

// Two records of a second at 10 ticks a pixel: 100 pixels each, 9 pixels apart.
struct Grid {
  // In the initialisers dc means the parameter, so this->dc is needed to reach the device actually
  // chosen. Only a device created here is deleted by the destructor; a caller's device gets a
  // recorder attached and stays the caller's to delete.
  explicit Grid(HDC dc = nullptr)
      : rec({{{Flat(1000)}}, {{Flat(1000)}}}),
        dc(dc ? dc : qv::gdi::CreateRecordingDC(400, 100)),
        own(!dc),
        vp(rec.data, this->dc),
        grid(&vp, rec.data, &settings, 0) {
    if (!own) qv::gdi::AttachRecorder(this->dc);
    EXPECT_EQ(vp.SetRange({0, 0}, {1, 999}, false), S_OK);
    EXPECT_EQ(vp.SetTicksPerPixel(10), S_OK);
    grid.SetBounds({0, 0, 400, 100});
    grid.pixelsPerUnit = -1;
    grid.originValue = 50;
  }
  ~Grid() {
    if (own) DeleteDC(dc);
  }
  std::vector<Segment> Draw(DWORD style) {
    settings.graticuleStyle = style;
    // Without this a second Draw on the same Grid would also return the strokes of the first.
    qv::gdi::ClearRecordedCalls(dc);
    grid.DrawGrid(dc, 0, -1);
    return Segments(dc);
  }
  Recording rec;
  HDC dc;
  bool own;
  TrevoDisplayInfo settings{8};
  FloatingViewPos vp;
  DataGraticle grid;
};

TEST(DataGraticule, LinesStopAtRecordEndsAndTimeTicksRestartPerRecord) {
  Grid g;
  const auto segments = g.Draw(0);
  std::set<int> verticals;
  std::map<int, std::vector<std::pair<int, int>>> rows;  // y -> spans
  for (const Segment &s : segments) {
    EXPECT_EQ(s.style, DWORD(PS_DOT));
    EXPECT_EQ(s.width, 0);  // cosmetic on the screen
    if (s.x1 == s.x2) {
      EXPECT_EQ(s.y1, 0);
      EXPECT_EQ(s.y2, 100);
      verticals.insert(s.x1);
    } else {
      ASSERT_EQ(s.y1, s.y2);
      rows[s.y1].push_back({s.x1, s.x2});
    }
  }
  // 1 s major steps of 100 pixels in 5: each record's ticks start at its own data.
  EXPECT_EQ(verticals, (std::set<int>{0, 20, 40, 60, 80, 109, 129, 149, 169, 189}));
  // The first entry of allTicks gets no line. If the list were empty the unsigned subtraction
  // would wrap to a huge number and the check would fail.
  ASSERT_EQ(rows.size(), g.grid.scale.allTicks.size() - 1);
  for (auto &[y, spans] : rows) {
    // The gap between the records stays clear.
    const std::vector<std::pair<int, int>> expected = {{0, 100}, {109, 208}};
    EXPECT_EQ(spans, expected) << y;
  }
  for (size_t i = 1; i < g.grid.scale.allTicks.size(); ++i)
    EXPECT_EQ(rows.count(g.grid.scale.allTicks[i]), 1u);
}

TEST(DataGraticule, DotsOnlyWhereTimeAndAmplitudeTicksCross) {
  Grid g;
  const auto segments = g.Draw(1);
  ASSERT_FALSE(segments.empty());
  std::set<int> ys(g.grid.scale.allTicks.begin() + 1, g.grid.scale.allTicks.end());
  const std::set<int> xs = {0, 20, 40, 60, 80, 109, 129, 149, 169, 189};
  for (const Segment &s : segments) {
    EXPECT_EQ(s.style, DWORD(PS_SOLID));
    EXPECT_EQ(s.x1, s.x2);
    EXPECT_EQ(s.y2, s.y1 + 1);  // one-pixel dots, no lines
    EXPECT_EQ(xs.count(s.x1), 1u) << s.x1;
    EXPECT_EQ(ys.count(s.y1), 1u) << s.y1;
  }
  // One dot for each crossing: ten time ticks on every amplitude row.
  EXPECT_EQ(segments.size(), xs.size() * ys.size());
  EXPECT_TRUE(g.Draw(2).empty());  // other styles draw no grid
}

TEST(DataGraticule, PrinterLinesAreOnePixelWide) {
  DEVMODEW dm{};
  dm.dmFields = DM_PRINTQUALITY;
  dm.dmPrintQuality = 600;
  HDC printer = CreateDCW(nullptr, u"PDF", nullptr, &dm);
  {
    // The inner block ends the Grid before the printer device it draws on is deleted.
    Grid g(printer);
    std::set<int> widths;
    for (const Segment &s : g.Draw(0)) widths.insert(s.width);
    // Comparing the whole set shows both that lines were drawn and that none had another width.
    EXPECT_EQ(widths, std::set<int>{1});
    widths.clear();
    for (const Segment &s : g.Draw(1)) widths.insert(s.width);
    EXPECT_EQ(widths, std::set<int>{2});  // a tenth of 23 pixels a millimetre
  }
  DeleteDC(printer);
}

TEST(DataGraticule, TheTraceDrawsItOnlyWhenBothSwitchesAreOn) {
  // Bit 0 is the switch in the settings and bit 1 the one on the trace, so only mask 3 has both
  // on. Each round builds a new Grid and carries nothing over.
  for (int mask = 0; mask < 4; ++mask) {
    Grid g;
    g.settings.graticuleShown = mask & 1;
    TrevoDraw::ChannelData trace(&g.vp, 0, &g.settings);
    trace.drawGraticule = (mask & 2) != 0;
    trace.SetBounds({0, 0, 400, 100});
    qv::gdi::ClearRecordedCalls(g.dc);
    ASSERT_EQ(trace.DrawWithFlags(g.dc, nullptr, 0), S_OK);
    size_t dotted = 0;
    for (const Segment &s : Segments(g.dc)) dotted += s.style == DWORD(PS_DOT);
    EXPECT_EQ(dotted > 0, mask == 3) << mask;
  }
}

TEST(ChannelMetrics, DividesTheRectangleIntoTitleScaleAndTrace) {
  DEVMODEW dm{};
  dm.dmFields = DM_PRINTQUALITY;
  dm.dmPrintQuality = 600;
  HDC printer = CreateDCW(nullptr, u"PDF", nullptr, &dm);
  TrevoDraw::TrevoChannelMetrics m;
  const RECT rect{100, 200, 4000, 1200};
  m.Layout(printer, rect, TrevoDraw::TrevoChannelLabel(u"EMG", false, false, false, 1, 2, 4));
  EXPECT_EQ(m.halfMmX, 11);
  EXPECT_EQ(m.halfMmY, 11);
  EXPECT_EQ(m.titleWidth, MetricFont(printer, 10, 900).TextHeight() + 2);
  // The rectangle is 1000 pixels high, which leaves 987 for the trace and puts its bottom at 1187.
  EXPECT_EQ(m.traceHeight, 1000 - 11 - 2);
  EXPECT_EQ(m.traceRect.left, 100 + m.titleWidth + m.scaleWidth + m.halfMmX);
  EXPECT_EQ(m.traceRect.bottom, 200 + m.traceHeight);
  EXPECT_EQ(m.dataRect.left, m.traceRect.left);
  DeleteDC(printer);
}

}  // namespace
