// The trace view draws as the document's display settings say, read at each paint: the
// background, the graticule (shown, colour, lines or dots), comment lines and labels, the
// time format, and the channels' titles and trace colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "controls/scales/dragscaleclass.h"
#include "data/settings/displayinfo.h"
#include "extensions/testing/viewhost.h"
#include "extensions/traceview/testing/tracedoc.h"
#include "extensions/traceview/traceview.h"
#include "framework/vekcore.h"
#include "messages/selection/selectionmessage.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "views/drawing/classes.h"

namespace {

using tracetest::At;
using tracetest::Wave;

using TraceView::TraceViewWindow;

// The document data with display settings of its own.
class SettingsDoc final : public tracetest::TraceDoc {
 public:
  using TraceDoc::TraceDoc;
  STDMETHODIMP ChannelDisplaySettingsFace(IUnknown **face) override {
    *face = static_cast<IChannelDisplaySettings2 *>(&display);
    (*face)->AddRef();
    return S_OK;
  }
  STDMETHODIMP DisplaySettingsFace(IUnknown **face) override {
    *face = static_cast<IZELTrevoDisplaySettings *>(&display);
    (*face)->AddRef();
    return S_OK;
  }
  TrevoDisplayInfo display{2};
};

class TraceSettings : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    viewtest::ViewTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(tracetest::RegisterScaledViewClasses());
    recording = std::make_unique<exttest::Recording>(
        std::vector<std::vector<std::vector<float>>>{
            {Wave(20'000, 400, 20000), Wave(20'000, 3000, 30000)},
            {Wave(10'000, 200, 10000), Wave(10'000, 900, 25000)}},
        true);
    recording->AddComment(-1, At(0, 5'000), u"first");
    recording->data->channelNames.SetSize(2);
    recording->data->channelNames.SetAt(0, ZEL::String(u"ECG"));
    recording->data->channelNames.SetAt(1, ZEL::String(u"Breath"));
    doc = std::make_unique<SettingsDoc>(recording->data);
    doc->display.StoreChannelTitle(0, ZEL::String(u"ECG"));
    doc->display.StoreChannelTitle(1, ZEL::String(u"Breath"));
    ASSERT_NO_FATAL_FAILURE(host.Make(TraceView::TraceViewClass(), 600, 300));
    window = host.window;
    window->SetDocumentData(doc.get());
    qv::testing::PumpUntilIdle();
  }
  void Repaint() {
    ::InvalidateRect(host.hwnd, nullptr, FALSE);
    ::UpdateWindow(host.hwnd);
    qv::testing::PumpUntilIdle();
  }
  COLORREF Pixel(int x, int y) { return qv::testing::SurfacePixel(host.hwnd, POINT{x, y}); }
  // The pixels of the traces' area in colour.
  int Count(COLORREF colour) {
    const RECT t = window->Geometry().traces;
    int n = 0;
    for (int y = t.top; y < t.bottom; ++y)
      for (int x = t.left; x < t.right; ++x) n += Pixel(x, y) == colour;
    return n;
  }
  // The pixels of a graticule colour off the amplitude-tick rows: the vertical marks.
  int OffTickRows(COLORREF colour) {
    const auto &g = window->Geometry();
    int n = 0;
    for (size_t c = 0; c < g.bands.size(); ++c) {
      const std::vector<int> &ticks = window->ScaleTicks(int(c));
      for (int y = g.bands[c].top; y <= g.bands[c].bottom; ++y) {
        if (std::find(ticks.begin(), ticks.end(), y) != ticks.end()) continue;
        for (int x = g.traces.left; x < g.traces.right; ++x) n += Pixel(x, y) == colour;
      }
    }
    return n;
  }

  std::unique_ptr<exttest::Recording> recording;
  std::unique_ptr<SettingsDoc> doc;
  exttest::HostedView<TraceViewWindow> host;
  TraceViewWindow *window = nullptr;
};

TEST_F(TraceSettings, BackgroundGraticuleAndTraceColoursFollowTheSettings) {
  TrevoDisplayInfo &d = doc->display;
  const COLORREF grid = d.graticuleColour;
  Repaint();
  const RECT t = window->Geometry().traces;
  EXPECT_EQ(Pixel(t.right - 2, t.top + 1), RGB(255, 255, 255));
  const int lines = Count(grid);
  EXPECT_GT(lines, 200);
  EXPECT_GT(OffTickRows(grid), 50) << "style lines: dotted lines at the time ticks";
  COLORREF trace = 0;
  d.QueryTraceColour(0, 0, &trace);
  EXPECT_GT(Count(trace), 100);

  // Black background: the traces' area turns black and the traces take their dark colours.
  d.backgroundColour = RGB(0, 0, 0);
  Repaint();
  EXPECT_EQ(Pixel(t.right - 2, t.top + 1), RGB(0, 0, 0));
  EXPECT_TRUE(window->Shown().dark());
  COLORREF dark = 0;
  d.QueryTraceColour(0, 0, &dark);
  EXPECT_GT(Count(dark), 100);
  d.backgroundColour = RGB(255, 255, 255);

  // Dots: only where time and amplitude ticks cross, none along the rows between.
  d.graticuleStyle = 1;
  Repaint();
  const int dots = Count(grid);
  EXPECT_GT(dots, 4);
  EXPECT_LT(dots, lines / 4);
  EXPECT_EQ(OffTickRows(grid), 0);

  // Another colour, then hidden.
  d.graticuleStyle = 0;
  d.graticuleColour = RGB(0x20, 0xA0, 0x20);
  Repaint();
  EXPECT_EQ(Count(grid), 0);
  EXPECT_GT(Count(RGB(0x20, 0xA0, 0x20)), 200);
  d.graticuleShown = false;
  Repaint();
  EXPECT_EQ(Count(RGB(0x20, 0xA0, 0x20)), 0);
}

TEST_F(TraceSettings, CommentLinesAndLabelsFollowTheSettings) {
  TrevoDisplayInfo &d = doc->display;
  const COLORREF comment = RGB(0, 0x80, 0);
  const int x = window->Geometry().traces.left + int(window->PixelOfPosition(At(0, 5'000)));
  auto column = [&] {
    int n = 0;
    for (int y = window->Geometry().traces.top; y < window->Geometry().traces.bottom; ++y)
      n += Pixel(x, y) == comment;
    return n;
  };
  // The label: the comment's number right of its line.
  auto label = [&] {
    int n = 0;
    const int top = window->Geometry().bands[0].top;
    for (int y = top; y < top + 14; ++y)
      for (int dx = 2; dx < 12; ++dx) n += Pixel(x + dx, y) == comment;
    return n;
  };
  Repaint();
  EXPECT_GT(column(), 20);
  EXPECT_GT(label(), 3);
  d.commentFlags &= ~0x40000000u;  // no comment lines
  Repaint();
  EXPECT_LT(column(), 3);
  EXPECT_GT(label(), 3);
  d.commentFlags &= ~0x20000000u;  // no text labels
  Repaint();
  EXPECT_EQ(label(), 0);
}

// A channel's style is its line width: style 5 draws its trace five pixels wide, far more
// of its band in its colour; style 1 the thin line again.
TEST_F(TraceSettings, TheChannelsStyleIsItsLineWidth) {
  COLORREF trace = 0;
  doc->display.QueryTraceColour(0, 0, &trace);
  Repaint();
  const int thin = Count(trace);
  ASSERT_GT(thin, 100);
  doc->display.ChannelInfoForWrite(0).style = 5;
  Repaint();
  EXPECT_GT(Count(trace), 3 * thin);
  doc->display.ChannelInfoForWrite(0).style = 1;
  Repaint();
  EXPECT_EQ(Count(trace), thin);
}

// Widened and painted once (as when its window is maximised), the traces' graticule reaches
// their new right end: it follows the scales of the new width, not those of the last paint.
TEST_F(TraceSettings, TheGraticuleFollowsAWidenedWindowInItsFirstPaint) {
  Repaint();
  const int oldRight = window->Geometry().traces.right;
  // The size invalidates the window, painted once.
  ::MoveWindow(host.hwnd, 0, 0, 1000, 300, FALSE);
  ::UpdateWindow(host.hwnd);
  const auto &g = window->Geometry();
  ASSERT_GT(g.traces.right, oldRight + 300);
  const COLORREF grid = doc->display.graticuleColour;
  // Columns of the first band with a dotted line of the graticule's colour down them.
  int marks = 0;
  for (int x = oldRight + 10; x < g.traces.right; ++x) {
    int dots = 0;
    for (int y = g.bands[0].top; y <= g.bands[0].bottom; ++y) dots += Pixel(x, y) == grid;
    marks += dots > (g.bands[0].bottom - g.bands[0].top) / 4;
  }
  EXPECT_GE(marks, 1) << "no time-tick column right of the old width";
}

// From the start of the file the second record's time runs on from the first's end; from
// the start of the block it starts again at 0.
TEST_F(TraceSettings, TimeFormatSetsTheTimeScalesOrigin) {
  ASSERT_NE(window->TimeScale(), nullptr);
  window->SetSpan({0, 10, 1});
  window->ScrollTo(At(1, 2'000), 0);
  const struct {
    DWORD format;
    double left;
  } cases[] = {{1, 22.0}, {2, 2.0}, {2 | 0x80000000u, 2.0}};
  for (const auto &c : cases) {
    doc->display.timeFormat = c.format;
    Repaint();
    double range[2] = {0, 0};
    ASSERT_EQ(window->TimeScale()->GetDisplayRange(range), S_OK);
    EXPECT_NEAR(range[1], c.left, 1e-9) << c.format;
  }
}

// Time of day: the clock axis labels the strip with hours, minutes and seconds (far more ink
// than the seconds' labels) from the record's start time (1000 s: 0:16:40), and the scale
// under the graticule counts seconds since midnight. Back to seconds, the first strip again.
TEST_F(TraceSettings, TimeOfDayShowsClockTimesOnTheTimeAxis) {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  registry->RegisterClassObject(TrevoDraw::ViewPosClass());
  registry->RegisterClassObject(TrevoDraw::TimeScaleClass());
  window->SetSpan({0, 10, 1});
  auto strip = [&] {
    const RECT t = window->Geometry().time;
    std::vector<COLORREF> pixels;
    for (int y = t.top; y < t.bottom; ++y)
      for (int x = t.left; x < t.right; ++x) pixels.push_back(Pixel(x, y));
    return pixels;
  };
  auto ink = [](const std::vector<COLORREF> &pixels) {
    return std::count_if(pixels.begin(), pixels.end(), [](COLORREF c) {
      return GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
    });
  };
  doc->display.timeFormat = 1;
  Repaint();
  const std::vector<COLORREF> seconds = strip();
  EXPECT_EQ(window->ClockAxis(), nullptr);
  doc->display.timeFormat = 3;
  Repaint();
  ASSERT_NE(window->ClockAxis(), nullptr);
  const std::vector<COLORREF> clock = strip();
  EXPECT_GT(ink(clock), 2 * ink(seconds));
  double range[2] = {0, 0};
  ASSERT_EQ(window->TimeScale()->GetDisplayRange(range), S_OK);
  EXPECT_NEAR(range[1], 1000.0, 1e-6) << "the left edge in seconds since midnight";
  ZEL::String text;
  ASSERT_EQ(window->ClockAxis()->PositionToText(0, 0, &text), S_OK);
  EXPECT_NE(text.ToUtf8().find("16:40"), std::string::npos) << text.ToUtf8();
  doc->display.timeFormat = 1;
  Repaint();
  EXPECT_EQ(strip(), seconds);
}

// The band's title is the display settings' (where an edited title goes), not the copy the
// view took of the recording's names.
TEST_F(TraceSettings, TitlesComeFromTheDisplaySettings) {
  EXPECT_EQ(window->ChannelName(0), u"ECG");
  doc->display.StoreChannelTitle(0, ZEL::String(u"Heart"));
  EXPECT_EQ(window->ChannelName(0), u"Heart");
  EXPECT_EQ(window->ChannelLabel(0).substr(0, 5), u"Heart");
  doc->display.StoreChannelTitle(1, ZEL::String());
  EXPECT_EQ(window->ChannelName(1), u"Breath") << "an empty title falls back to the recording's";
}

// The whole record fills the width exactly: the insertion point at the data's end stands in
// the traces' last column.
TEST_F(TraceSettings, TheEndOfTheDataShowsAtTheRightEdge) {
  doc->SelectRange(2, At(1, 10'000), At(1, 10'000));
  Repaint();
  const RECT t = window->Geometry().traces;
  const auto rows = window->Geometry().bands[0];
  int hits = 0;
  for (int y = rows.top; y <= rows.bottom; ++y) hits += Pixel(t.right - 1, y) == RGB(0, 0x60, 0xC0);
  EXPECT_GT(hits, (rows.bottom - rows.top) / 2);
}

// Over the traces the pointer is the waveform cursor of the display settings; each style
// has its own shape.
TEST_F(TraceSettings, TheCursorStyleIsThePointerOverTheTraces) {
  const RECT t = window->Geometry().traces;
  const POINT inside{(t.left + t.right) / 2, (t.top + t.bottom) / 2};
  std::vector<HCURSOR> seen;
  for (DWORD style : {0u, 3u, 2u, 1u}) {
    doc->display.cursorStyle = style;
    qv::testing::MouseAt(qv::win::MouseEvent::Move, host.hwnd,
                         POINT{inside.x + int(style), inside.y});
    qv::testing::PumpUntilIdle();
    ::SendMessageW(host.hwnd, WM_SETCURSOR, WPARAM(host.hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::GetCursor(), TraceViewWindow::CursorOfStyle(style)) << style;
    EXPECT_EQ(std::find(seen.begin(), seen.end(), ::GetCursor()), seen.end()) << style;
    seen.push_back(::GetCursor());
  }
  EXPECT_EQ(TraceViewWindow::CursorOfStyle(0), ::LoadCursorW(nullptr, IDC_CROSS));
  EXPECT_EQ(TraceViewWindow::CursorOfStyle(7), ::LoadCursorW(nullptr, IDC_CROSS));
  // Off the traces (on the amplitude scales) the view's own pointer.
  qv::testing::MouseAt(qv::win::MouseEvent::Move, host.hwnd, POINT{t.left / 2, inside.y});
  qv::testing::PumpUntilIdle();
  ::SendMessageW(host.hwnd, WM_SETCURSOR, WPARAM(host.hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_NE(::GetCursor(), TraceViewWindow::CursorOfStyle(1));
}

}  // namespace
