#include "extensions/traceview/traceview.h"

#include "extensions/traceview/recordsource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "extensions/traceview/tests/viewhost.h"
#include "framework/vekcore.h"
#include "platform/testing/win_testing.h"
#include "platform/win/keys.h"
#include "vekexe/extensionmanager.h"

namespace {

using TraceView::TraceViewWindow;
using TraceView::ViewSpan;

// The library as start-up finds it, loaded once for the program.
ExtManager::ExtensionManager &Manager() {
  static ExtManager::ExtensionManager *manager = [] {
    auto *m = new ExtManager::ExtensionManager(nullptr);
    m->AddRef();
    m->SetLogSink([](const ZEL::String &) {});
    m->AddExtensionsFromFolder(
        ZEL::String::FromUtf8(std::string(QV_STANDARD_EXTENSIONS) + "/*.vlxext").AsInterface(), 0,
        0, kExtensionHidden);
    return m;
  }();
  return *manager;
}

class TraceViewHost : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    viewtest::ViewTest::SetUp();
    Manager();
  }
};

TEST_F(TraceViewHost, LoadedAtStartUpAndRegisteredUnderItsClassId) {
  const ExtManager::ExtensionEntry *entry = nullptr;
  for (const auto &e : Manager().Entries())
    if (e->name.ToUtf8() == "traceview") entry = e.get();
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->loaded);

  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  CComPtr<IViewClass> viewClass;
  ASSERT_EQ(registry->GetClassObject(TraceView::TraceViewClassId(), IID_IViewClass,
                                     reinterpret_cast<void **>(&viewClass.p)),
            S_OK);
  EXPECT_EQ(viewClass.p, TraceView::TraceViewClass());
  // Registered inside the extension's bracket.
  DWORD component = 0;
  ASSERT_EQ(registry->GetComponentIndex(TraceView::TraceViewClassId(), &component), S_OK);
  IZELString *name = nullptr;
  ASSERT_EQ(registry->GetComponentName(component, &name), S_OK);
  EXPECT_EQ(ZEL::String::FromInterface(name).ToUtf8(), "traceview");
  if (name) name->Release();
}

// The record data's own blocks, read through the source: columns over block edges and at
// stepped zooms equal those of the samples written, for 16-bit and float channels.
TEST(TraceRecordSource, ColumnsOfTheRecordDataEqualTheSamplesWritten) {
  std::vector<float> samples(3 * 16'000 + 777);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(int((i * 7919) % 20011) - 10000);
  for (bool shorts : {true, false}) {
    SCOPED_TRACE(shorts ? "16-bit" : "float");
    exttest::Recording recording({{samples}}, shorts);
    TraceView::RecordChannelSource<float> floats(recording.data, 0, 0);
    TraceView::RecordChannelSource<int16_t> shortsSource(recording.data, 0, 0);
    EXPECT_EQ(bool(TraceView::RecordChannelSource<int16_t>::Open(recording.data, 0, 0, 0)), shorts);
    const int width = 97;
    for (auto [first, spp] : {std::pair<int64_t, int64_t>{15'990, 1},
                              {0, 300},
                              {100, 1700},
                              {-50, 40'000},
                              {47'000, 3}}) {
      TraceView::PixelGrid grid = TraceView::ChooseGrid(first, spp, 1);
      std::vector<TraceView::Column<float>> want(width);
      for (int p = 0; p < width; ++p) {
        want[size_t(p)] = TraceView::EmptyColumn<float>();
        for (int64_t i = std::max<int64_t>(0, grid.First(p));
             i < std::min<int64_t>(int64_t(samples.size()), grid.First(p + 1)); ++i)
          TraceView::Widen(want[size_t(p)], {samples[size_t(i)], samples[size_t(i)]});
      }
      std::vector<TraceView::Column<float>> got(width);
      if (shorts) {
        TraceView::ColumnCache<int16_t> cache(shortsSource, 8);
        std::vector<TraceView::Column<int16_t>> columns(width);
        cache.Columns(grid, width, columns.data());
        for (int p = 0; p < width; ++p)
          got[size_t(p)] = {float(columns[size_t(p)].min), float(columns[size_t(p)].max)};
      } else {
        TraceView::ColumnCache<float> cache(floats, 8);
        cache.Columns(grid, width, got.data());
      }
      for (int p = 0; p < width; ++p) {
        ASSERT_EQ(got[size_t(p)].Empty(), want[size_t(p)].Empty())
            << first << "/" << spp << " @" << p;
        if (want[size_t(p)].Empty()) continue;
        ASSERT_EQ(got[size_t(p)].min, want[size_t(p)].min) << first << "/" << spp << " @" << p;
        ASSERT_EQ(got[size_t(p)].max, want[size_t(p)].max) << first << "/" << spp << " @" << p;
      }
    }
  }
}

// The zoom keeps the sample under the pointer, stays between one sample per pixel and the
// whole record, and the span never leaves the record.
TEST(TraceViewSpan, ZoomAndClamp) {
  const int64_t length = 1'000'000;
  ViewSpan whole = TraceView::Whole(500, length);
  EXPECT_EQ(whole.num, 2000);
  EXPECT_EQ(whole.first, 0);
  ViewSpan in = TraceView::Zoom(whole, 2.0, 250, 500, length);
  EXPECT_EQ(in.num, 1000);
  EXPECT_EQ(in.first, 250'000);  // sample 500000 stays at pixel 250
  ViewSpan one = TraceView::Zoom({500, 2, 1}, 8.0, 0, 500, length);
  EXPECT_EQ(one.num, 1);
  ViewSpan end = TraceView::Clamp({length, 1, 1}, 500, length);
  EXPECT_EQ(end.first, length - 500);
  ViewSpan before = TraceView::Clamp({-40, 3, 1}, 500, length);
  EXPECT_EQ(before.first, 0);
}

// A view made by class id through a host: it draws the record, and keys, the wheel and the
// scroll bar move and zoom it.
TEST_F(TraceViewHost, HostedViewDrawsScrollsAndZooms) {
  // Two 16-bit channels: a wave, and a ramp.
  std::vector<float> wave(200'000), ramp(200'000);
  for (size_t i = 0; i < wave.size(); ++i) {
    wave[i] = float(30000 * std::sin(double(i) / 500.0));
    ramp[i] = float(int(i % 50'000) - 25'000);
  }
  exttest::Recording recording({{wave, ramp}}, true);

  exttest::HostedView<TraceViewWindow> host;
  ASSERT_NO_FATAL_FAILURE(host.Make(TraceView::TraceViewClass(), 500, 200));
  HWND hwnd = host.hwnd;
  TraceViewWindow *window = host.window;
  // Data first, then the size: the view shows the whole record at either.
  window->SetData(recording.data);
  ::MoveWindow(hwnd, 0, 0, 520, 200, TRUE);
  qv::testing::PumpUntilIdle();
  RECT r{};
  ::GetClientRect(hwnd, &r);
  const int width = r.right;
  ASSERT_GT(width, 0);
  EXPECT_EQ(window->Span().first, 0);
  EXPECT_EQ(window->Span().num, (200'000 + width - 1) / width);

  // The trace is drawn: some pixel of a column in the middle has the trace's colour.
  auto traced = [&](int x) {
    for (int y = 0; y < r.bottom; ++y)
      if (qv::testing::SurfacePixel(hwnd, POINT{x, y}) == RGB(0, 0, 0x80)) return true;
    return false;
  };
  EXPECT_TRUE(traced(width / 2));

  struct Step {
    const char *what;
    std::function<void()> act;
    std::function<bool(const ViewSpan &before, const ViewSpan &after)> check;
  } steps[] = {
      {"Up zooms in", [&] { ::SendMessageW(hwnd, WM_KEYDOWN, VK_UP, 0); },
       [](const ViewSpan &b, const ViewSpan &a) {
         return a.num * 2 >= b.num - 1 && a.num < b.num;
       }},
      {"Right scrolls", [&] { ::SendMessageW(hwnd, WM_KEYDOWN, VK_RIGHT, 0); },
       [](const ViewSpan &b, const ViewSpan &a) { return a.first > b.first && a.num == b.num; }},
      {"End goes to the end", [&] { ::SendMessageW(hwnd, WM_KEYDOWN, VK_END, 0); },
       [&](const ViewSpan &, const ViewSpan &a) { return a.first + width * a.num >= 200'000; }},
      {"wheel scrolls back", [&] { ::SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0); },
       [](const ViewSpan &b, const ViewSpan &a) { return a.first < b.first; }},
      {"Ctrl+wheel zooms in",
       [&] { ::SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), 0); },
       [](const ViewSpan &b, const ViewSpan &a) { return a.num < b.num; }},
      {"the scroll bar's line left", [&] { ::SendMessageW(hwnd, WM_HSCROLL, SB_LINELEFT, 0); },
       [](const ViewSpan &b, const ViewSpan &a) { return a.first < b.first; }},
      {"Home goes to the start", [&] { ::SendMessageW(hwnd, WM_KEYDOWN, VK_HOME, 0); },
       [](const ViewSpan &, const ViewSpan &a) { return a.first == 0; }},
      {"Down zooms out to the whole",
       [&] {
         for (int i = 0; i < 20; ++i) ::SendMessageW(hwnd, WM_KEYDOWN, VK_DOWN, 0);
       },
       [&](const ViewSpan &, const ViewSpan &a) { return a.num == (200'000 + width - 1) / width; }},
  };
  for (Step &step : steps) {
    ViewSpan before = window->Span();
    step.act();
    qv::testing::PumpUntilIdle();
    ViewSpan after = window->Span();
    EXPECT_TRUE(step.check(before, after)) << step.what << ": " << before.first << "/" << before.num
                                           << " -> " << after.first << "/" << after.num;
    EXPECT_TRUE(traced(width / 2)) << step.what;
  }

  // The pictures at three zooms: the whole record, 64 samples and one sample per pixel.
  const std::string refs = std::string(QV_SOURCE_DIR) + "/extensions/traceview/tests/data/";
  const struct {
    const char *name;
    ViewSpan span;
  } shots[] = {{"whole", {0, (200'000 + width - 1) / width, 1}},
               {"zoom64", {50'000, 64, 1}},
               {"samples", {100'000, 1, 1}}};
  for (const auto &shot : shots) {
    window->SetSpan(shot.span);
    qv::testing::PumpUntilIdle();
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(hwnd, refs + shot.name + ".png",
                                                       std::string("traceview_") + shot.name),
              "")
        << shot.name;
  }
}

}  // namespace
