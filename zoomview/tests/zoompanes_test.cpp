/*
 * Runs the pane set against small made-up recordings held in memory. A fixture bundles the
 * recording, a device context, the display settings, the span layout and a selection; a test then
 * calls Build, which picks the channels, and Layout, which places and maps their panes, before it
 * asks for scales, hit tests or pixels. Layout also changes the geometry it is given, so a test
 * computes a fresh one for another mode. The paint tests draw into a black bitmap and read single
 * pixels back.
 */
#include "zoomview/zoompanes.h"

#include <gtest/gtest.h>

#include "data/settings/displayinfo.h"
#include "messages/selection/selectionmessage.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/recording.h"
#include "zoomview/tests/multirecording.h"

namespace {

using namespace ZoomView;
using TrevoLib::RecordSpanLayout;

// The data of zoomtest::MakeData, released with the fixture.
struct MultiRecording {
  MultiRecording(size_t n, const std::vector<float> &values)
      : data(zoomtest::MakeData(n, values)) {}
  ~MultiRecording() { data->Release(); }
  ZELData::TrevoMemData *data;
};

bool SameRect(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A channel given this value counts as having no data.
constexpr float kNo = std::numeric_limits<float>::quiet_NaN();

IAutoTrevoSelection *Selection(LONG n, LONG from, LONG to) {
  IAutoTrevoSelection *s = SelectionMessage2::Create(0x20);
  const TickPosition start{from, 0}, end{to, 0};
  s->SelectAllAndSetRange(n, &start, &end);
  return s;
}

struct Fixture {
  explicit Fixture(const std::vector<float> &values, LONG channels)
      : rec(1000, values),
        screen(qv::gdi::CreateRecordingDC(800, 600)),
        layout(rec.data, {0, 0}, {0, 999}, screen),
        panes(&layout, &settings),
        selection(Selection(channels, 0, 999)) {}
  ~Fixture() {
    selection->Release();
    DeleteDC(screen);
  }
  // Members are initialised in the order of their declaration: the layout needs the recording and
  // the screen, and the pane set needs the layout and the settings, so they must stay declared in
  // this order.
  MultiRecording rec;
  HDC screen;
  TrevoDisplayInfo settings{8};
  RecordSpanLayout layout;
  ZoomPaneSet panes;
  IAutoTrevoSelection *selection;
};

TEST(ZoomPanes, OnlySelectedChannelsWithDataGetPanes) {
  Fixture f({1, kNo, 2}, 3);
  f.panes.Build(f.selection, 3, Mode::Overlay);
  EXPECT_EQ(f.panes.PaneCount(), 2);
  ASSERT_NE(f.panes.Pane(0), nullptr);
  EXPECT_EQ(f.panes.Pane(1), nullptr);
  ASSERT_NE(f.panes.Pane(2), nullptr);
  EXPECT_TRUE(f.panes.Pane(0)->firstPane);
  EXPECT_FALSE(f.panes.Pane(2)->firstPane);
  EXPECT_EQ(f.panes.LastShown(), 2);
  // Weights and Pane are indexed by channel, not by pane, so channel 1 keeps an empty slot with
  // weight 0 between the two halves.
  EXPECT_EQ(f.panes.Weights(), (std::vector<float>{0.5f, 0.f, 0.5f}));
  // A deselected channel gets no pane either.
  f.selection->DeselectChannel(0);
  f.panes.Build(f.selection, 3, Mode::Overlay);
  EXPECT_EQ(f.panes.PaneCount(), 1);
  EXPECT_EQ(f.panes.FirstShown(), 2);
}

TEST(ZoomPanes, DragScalesByModeAndPaneCount) {
  // A lone channel has its scale in either mode. Two overlaid channels share one area and get
  // none, while stacked ones get a scale each.
  const struct {
    std::vector<float> values;
    Mode mode;
    std::vector<bool> shown;
  } cases[] = {
      {{1}, Mode::Overlay, {true}},
      {{1}, Mode::Stacked, {true}},
      {{1, 2}, Mode::Overlay, {false, false}},
      {{1, 2}, Mode::Stacked, {true, true}},
  };
  for (const auto &c : cases) {
    Fixture f(c.values, LONG(c.values.size()));
    f.panes.Build(f.selection, LONG(c.values.size()), c.mode);
    Geometry g = ComputeGeometry({0, 0, 600, 400}, 20, 80, 12);
    f.panes.Layout(g, 12, c.mode);
    const auto places = f.panes.PlaceScales(g, 80, 12, c.mode);
    for (size_t i = 0; i < c.shown.size(); ++i) {
      EXPECT_EQ(places[i].shown, c.shown[i]) << c.values.size() << " mode " << int(c.mode);
      EXPECT_EQ(f.panes.Pane(LONG(i))->scaleShown, c.shown[i]);
    }
  }
  // The scale spans its pane and half the font height either side.
  Fixture f({1}, 1);
  f.panes.Build(f.selection, 1, Mode::Stacked);
  Geometry g = ComputeGeometry({0, 0, 600, 400}, 20, 80, 12);
  f.panes.Layout(g, 12, Mode::Stacked);
  const RECT pane = f.panes.Pane(0)->rect;
  const RECT r = f.panes.PlaceScales(g, 80, 12, Mode::Stacked)[0].rect;
  // The column runs from 2 + 4 to 2 + 80, one pixel short of the data, which starts at 83.
  EXPECT_EQ(r.left, 6);
  EXPECT_EQ(r.right, 82);
  EXPECT_EQ(r.top, pane.top - 6);
  EXPECT_EQ(r.bottom, pane.bottom + 6);
}

TEST(ZoomPanes, LayoutStacksOrOverlaysAndMapsTheBand) {
  Fixture f({1, 2}, 2);
  f.panes.Build(f.selection, 2, Mode::Stacked);
  Geometry g = ComputeGeometry({0, 0, 600, 400}, 20, 80, 12);
  // Kept by value because Layout moves the panes' bottom and the time strip's top inside g.
  const RECT panesRect = g.panes;
  f.panes.Layout(g, 12, Mode::Stacked);
  const ZoomViewChannelDataPane &a = *f.panes.Pane(0), &b = *f.panes.Pane(1);
  EXPECT_EQ(a.rect.top, panesRect.top + 12);
  EXPECT_EQ(b.rect.top, a.rect.bottom + 12);
  EXPECT_EQ(b.rect.bottom, panesRect.bottom);
  EXPECT_EQ(g.panes.bottom, panesRect.bottom + 1);
  EXPECT_EQ(g.timeStrip.top, g.panes.bottom);
  // The default band runs from 32000 to -32000, so the factor is the height over -64000, negative
  // because y grows downwards.
  EXPECT_DOUBLE_EQ(a.mapping.factor, double(a.height) / -64000);
  EXPECT_EQ(a.ValueToY(32000), a.rect.top);
  g = ComputeGeometry({0, 0, 600, 400}, 20, 80, 12);
  f.panes.Layout(g, 12, Mode::Overlay);
  EXPECT_TRUE(SameRect(f.panes.Pane(0)->rect, g.panes) && SameRect(f.panes.Pane(1)->rect, g.panes));
  EXPECT_FALSE(f.panes.Pane(0)->showOwnScale);
}

TEST(ZoomPanes, AmplitudeChangesRescaleTheSamePanes) {
  Fixture f({1, 2}, 2);
  f.panes.Build(f.selection, 2, Mode::Overlay);
  Geometry g = ComputeGeometry({0, 0, 600, 400}, 20, 80, 12);
  f.panes.Layout(g, 12, Mode::Overlay);
  ZoomViewChannelDataPane *before = f.panes.Pane(1);
  const double band[2] = {100, -100};
  f.selection->AssignChannelRange(1, band);
  f.panes.Rescale(f.selection, Mode::Overlay);
  // Rescale changes the band and mapping in the existing pane, so a pointer taken before it stays
  // good.
  EXPECT_EQ(f.panes.Pane(1), before);
  EXPECT_DOUBLE_EQ(before->range[0], 100);
  EXPECT_DOUBLE_EQ(before->mapping.factor, double(before->height) / -200);
  EXPECT_DOUBLE_EQ(f.panes.Pane(0)->range[0], 32000);
}

TEST(ZoomPanes, PaneUnderAPoint) {
  Fixture f({1, 2}, 2);
  f.panes.Build(f.selection, 2, Mode::Stacked);
  Geometry g = ComputeGeometry({0, 0, 600, 400}, 20, 80, 12);
  f.panes.Layout(g, 12, Mode::Stacked);
  const RECT b = f.panes.Pane(1)->rect;
  // The panes are 12 px apart, so 5 px above the top lies in the gap and still counts for the pane
  // below it.
  EXPECT_EQ(f.panes.PaneIndexAt({b.left + 1, b.top - 5}, Mode::Stacked), 1);  // 20 px above
  EXPECT_EQ(f.panes.PaneIndexAt({b.left + 1, b.top + 5}, Mode::Stacked), 1);
  EXPECT_EQ(f.panes.PaneIndexAt({b.left - 1, b.top + 5}, Mode::Stacked), -1);
  // Overlaid panes cover each other, so a point names none of them: -2 says so, against -1 for a
  // point outside.
  EXPECT_EQ(f.panes.PaneIndexAt({b.left + 1, b.top + 5}, Mode::Overlay), -2);
  EXPECT_EQ(f.panes.NearestChannel({b.left + 1, b.top + 5}, Mode::Stacked, 0, g.timeStrip.left), 1);
}

TEST(ZoomPanes, OverlayPicksTheTraceNearestThePoint) {
  Fixture f({16000, -16000}, 2);
  f.panes.Build(f.selection, 2, Mode::Overlay);
  Geometry g = ComputeGeometry({0, 0, 600, 400}, 20, 80, 12);
  f.panes.Layout(g, 12, Mode::Overlay);
  // The samples are fitted to the data width first, so that an x can be matched to a place in the
  // traces.
  ASSERT_TRUE(f.layout.FitToWidth(g.dataWidth));
  const ZoomViewChannelDataPane &p = *f.panes.Pane(0);
  const LONG x = g.timeStrip.left + 50;
  EXPECT_EQ(f.panes.NearestChannel({x, p.ValueToY(15000)}, Mode::Overlay, 0, g.timeStrip.left), 0);
  // The trace at -16000 is 7000 away and the one at 16000 is 25000 away.
  EXPECT_EQ(f.panes.NearestChannel({x, p.ValueToY(-9000)}, Mode::Overlay, 0, g.timeStrip.left), 1);
}

// A bitmap canvas of the client size.
struct Canvas {
  Canvas(int w, int h) {
    // The bitmap is made from the screen's device context: one made from a fresh memory context
    // would be monochrome, and the colour checks would fail.
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    // Black marks what no paint call has touched.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  ~Canvas() {
    // A bitmap cannot be deleted while it is selected, so the old one goes back in first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

TEST(ZoomPaint, TooSmallOrEmptyPaintsGrey) {
  Fixture f({1}, 1);
  // 95 px wide: the pane area is 91, no wider than the scale column + 11.
  Geometry narrow = ComputeGeometry({0, 0, 95, 200}, 20, 80, 12);
  ASSERT_TRUE(narrow.tooSmall);
  f.panes.Build(f.selection, 1, Mode::Overlay);
  Canvas c(95, 200);
  f.panes.Paint(c.dc, narrow, Mode::Overlay, true);
  EXPECT_EQ(GetPixel(c.dc, 40, 100), RGB(192, 192, 192));
  EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(0, 0, 0));  // outside the pane area untouched
  // Wide enough but nothing shown.
  Fixture none({1}, 1);
  none.selection->DeselectChannel(0);
  none.panes.Build(none.selection, 1, Mode::Overlay);
  Geometry g = ComputeGeometry({0, 0, 600, 400}, 20, 80, 12);
  Canvas c2(600, 400);
  none.panes.Paint(c2.dc, g, Mode::Overlay, true);
  EXPECT_EQ(GetPixel(c2.dc, 300, 200), RGB(192, 192, 192));
}

TEST(ZoomPaint, DrawsTheTraceAcrossItsPane) {
  // A constant 0 in the default band draws a level line at half height, so the pixel 5 px above it
  // must be background.
  Fixture f({0}, 1);
  f.panes.Build(f.selection, 1, Mode::Stacked);
  Geometry g = ComputeGeometry({0, 0, 600, 400}, 20, 80, 12);
  f.panes.Layout(g, 12, Mode::Stacked);
  ASSERT_TRUE(f.layout.FitToWidth(g.dataWidth));
  Canvas c(600, 400);
  f.panes.Paint(c.dc, g, Mode::Stacked, true);
  const ZoomViewChannelDataPane &p = *f.panes.Pane(0);
  const COLORREF trace = f.settings.ChannelInfo(0).colour;
  const int y = p.ValueToY(0);
  EXPECT_EQ(GetPixel(c.dc, p.rect.left + 100, y), trace);
  EXPECT_EQ(GetPixel(c.dc, p.rect.left + 100, y - 5), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(GetPixel(c.dc, p.rect.left - 1, p.rect.top + 10), RGB(0, 0, 0));  // the frame
}

}  // namespace
