#include "extensions/traceview/traceview.h"

#include "extensions/traceview/recordsource.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

#include "controls/scales/dragscaleclass.h"
#include "data/units/unitsconv.h"
#include "data/settings/displayinfo.h"
#include "data/units/unitsconv.h"
#include "extensions/testing/viewhost.h"
#include "extensions/traceview/testing/tracedoc.h"
#include "framework/vekcore.h"
#include "platform/gdi/gdi.h"
#include "platform/testing/shell.h"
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
        ZEL::String::FromUtf8(std::string(QV_STANDARD_EXTENSIONS) + "/*.vlxext").AsInterface(),
        0x00140000, 0, kExtensionHidden);  // the program's interface version, 20.0
    return m;
  }();
  return *manager;
}

class TraceViewHost : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    viewtest::ViewTest::SetUp();
    Manager();
    // The scales come from the drag-scale class, which start-up registers.
    VEK::GetClassRegistry()->RegisterClassObject(ZELControls::GetDragScaleClass());
  }
};

TEST_F(TraceViewHost, LoadedAtStartUpAndRegisteredUnderItsClassId) {
  const ExtManager::AddonEntry *entry = nullptr;
  for (const auto &e : Manager().Entries())
    if (e->name.ToUtf8() == "traceview") entry = e.get();
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->loaded);
  // Its version resource, as the manager's description gives it.
  GUID classId{};
  ASSERT_EQ(CLSIDFromString(u"{DB2F1D3D-56D4-4C38-A4CE-D766EEECEFA1}", &classId), S_OK);
  CComPtr<IEnumExtensionInfo> items;
  ASSERT_EQ(Manager().EnumExtensions(&items.p), S_OK);
  bool described = false;
  for (CComPtr<IExtensionInfo> item; items->Next(1, &item.p, nullptr) == S_OK; item.Release()) {
    const GUID *id = nullptr;
    item->GetClassId(&id);
    if (!id || !(*id == classId)) continue;
    described = true;
    CComBSTR display;
    item->GetDisplayName(&display.m_str);
    EXPECT_EQ(ZEL::String(display.m_str).ToUtf8(), "Trace View");
    DWORD high = 0, low = 0, flags = 0;
    item->GetFileVersion(&high, &low);
    EXPECT_EQ(high, 0x00090000u);
    EXPECT_EQ(low, 0x400u);  // a release
    item->GetFlags(&flags);
    // The test's application names no company, so the library's is another.
    EXPECT_EQ(flags, kExtensionInfoLoaded | kExtensionInfoEnabled | kExtensionInfoHidden |
                         kExtensionInfoOtherCompany);
    WORD language = 0;
    LONG type = 0;
    item->GetLanguageId(&language);
    item->GetExtensionType(&type);
    EXPECT_EQ(language, 0x0409);
    EXPECT_EQ(type, 1);
  }
  EXPECT_TRUE(described);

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

// Columns read through a cache over the channel (16-bit when shorts, else float) equal the
// plain reference over axis (NaN: no sample there) at each zoom (first sample, samples per
// pixel).
void ExpectColumnsOf(bool shorts, TraceView::ChannelSource<int16_t> &shortSource,
                     TraceView::ChannelSource<float> &floatSource, const std::vector<float> &axis,
                     std::initializer_list<std::pair<int64_t, int64_t>> zooms, int width) {
  for (auto [first, spp] : zooms) {
    TraceView::PixelGrid grid = TraceView::ChooseGrid(first, spp, 1);
    std::vector<TraceView::Column<float>> got(width);
    if (shorts) {
      TraceView::ColumnCache<int16_t> cache(shortSource, 8);
      std::vector<TraceView::Column<int16_t>> columns(width);
      cache.Columns(grid, width, columns.data());
      for (int p = 0; p < width; ++p)
        got[size_t(p)] = columns[size_t(p)].Empty()
                             ? TraceView::EmptyColumn<float>()
                             : TraceView::Column<float>{float(columns[size_t(p)].min),
                                                        float(columns[size_t(p)].max)};
    } else {
      TraceView::ColumnCache<float> cache(floatSource, 8);
      cache.Columns(grid, width, got.data());
    }
    for (int p = 0; p < width; ++p) {
      TraceView::Column<float> want = TraceView::EmptyColumn<float>();
      for (int64_t i = std::max<int64_t>(0, grid.First(p));
           i < std::min<int64_t>(int64_t(axis.size()), grid.First(p + 1)); ++i)
        if (std::isfinite(axis[size_t(i)]))
          TraceView::Widen(want, {axis[size_t(i)], axis[size_t(i)]});
      ASSERT_EQ(got[size_t(p)].Empty(), want.Empty()) << first << "/" << spp << " @" << p;
      if (want.Empty()) continue;
      ASSERT_EQ(got[size_t(p)].min, want.min) << first << "/" << spp << " @" << p;
      ASSERT_EQ(got[size_t(p)].max, want.max) << first << "/" << spp << " @" << p;
    }
  }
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
    ExpectColumnsOf(shorts, shortsSource, floats, samples,
                    {{15'990, 1}, {0, 300}, {100, 1700}, {-50, 40'000}, {47'000, 3}}, 97);
  }
}

// Records laid end to end: on the view's axis each follows the one before without a gap, on
// the stored axis each starts on a block boundary; positions and samples map both ways.
TEST(TraceRecordLayout, RecordsFollowEachOtherAndStoreOnBlockBoundaries) {
  TraceView::RecordLayout layout({20'000, 16'000, 0, 5});
  ASSERT_EQ(layout.Records(), 4u);
  const int64_t starts[] = {0, 20'000, 36'000, 36'000}, stored[] = {0, 32'000, 48'000, 48'000};
  for (size_t r = 0; r < 4; ++r) {
    EXPECT_EQ(layout.Start(r), starts[r]) << r;
    EXPECT_EQ(layout.BlockStart(r), stored[r]) << r;  // an empty record takes no room
  }
  EXPECT_EQ(layout.Total(), 36'005);
  const struct {
    int64_t sample;
    ULONGLONG position;
    int64_t stored;
  } cases[] = {{0, 0, 0},
               {19'999, 19'999, 19'999},
               {20'000, 1ull << 32, 32'000},  // the next record's first sample, no gap
               {25'000, (1ull << 32) | 5'000, 37'000},
               {35'999, (1ull << 32) | 15'999, 47'999},
               {36'004, (3ull << 32) | 4, 48'004},
               {-5, 0, -5}};
  for (const auto &c : cases) {
    EXPECT_EQ(layout.PositionOf(c.sample), c.position) << c.sample;
    EXPECT_EQ(layout.Stored(c.sample), c.stored) << c.sample;
  }
  // Cells are counted from the start of their record.
  EXPECT_EQ(layout.StoredCell(25'039, 40), 37'000);
  EXPECT_EQ(layout.StoredCell(19'999, 400), 19'600);
  EXPECT_EQ(layout.StoredCell(35'999, 16'000), 32'000);
  EXPECT_EQ(layout.SampleOf((1ull << 32) | 100), 20'100);
  EXPECT_EQ(layout.SampleOf((1ull << 32) | 90'000), 36'000);  // clamped into its record
  EXPECT_EQ(layout.SampleOf(9ull << 32), -1);
  EXPECT_EQ(TraceView::RecordLayout().PositionOf(0), TraceView::RecordLayout::kNone);
}

// The records' times: each record starts at its own start time, or where the one before ends
// when its time is unknown or earlier.
TEST(TraceRecordLayout, RecordTimes) {
  TraceView::RecordLayout layout({20'000, 16'000, 1'000, 5});
  const double ms = 0.001, nan = std::nan("");
  const struct {
    std::vector<double> starts, intervals, seconds;
  } cases[] = {
      {{}, {}, {0, 20'000, 36'000, 37'000}},  // no times: a second a tick
      {{0, 25, 1, nan}, {ms, ms, 0.01, ms}, {0, 25, 41, 51}},
      {{3, 3, 3, 3}, {ms, -1, ms, ms}, {3, 23, 16'023, 16'024}},  // a bad interval: 1 s
  };
  for (const auto &c : cases) {
    layout.SetTimes(c.starts, c.intervals);
    for (size_t r = 0; r < 4; ++r) EXPECT_DOUBLE_EQ(layout.Seconds(r), c.seconds[r]) << r;
  }
}

// A channel over all records of a recording: its columns, at every reading path (samples,
// cells, whole blocks from the data's stored ranges), equal the samples written, with the
// records' gaps empty; for 16-bit and float channels.
TEST(TraceRecordSource, ColumnsOverRecordsEqualTheSamplesWritten) {
  const std::vector<size_t> lengths = {40'000, 16'000, 23'456};
  std::vector<std::vector<std::vector<float>>> records;
  for (size_t r = 0; r < lengths.size(); ++r) {
    std::vector<float> v(lengths[r]);
    for (size_t i = 0; i < v.size(); ++i)
      v[i] = float(int((i * 7919 + r * 104'729) % 30011) - 15000);
    records.push_back({v});
  }
  for (bool shorts : {true, false}) {
    SCOPED_TRACE(shorts ? "16-bit" : "float");
    exttest::Recording recording(records, shorts);
    const TraceView::RecordLayout layout = TraceView::RecordLayout::Of(recording.data);
    ASSERT_EQ(layout.Records(), 3u);
    // The plain reference over the axis.
    std::vector<float> axis(size_t(layout.BlockStart(2) + lengths[2]), std::nanf(""));
    for (size_t r = 0; r < records.size(); ++r)
      std::copy(records[r][0].begin(), records[r][0].end(), axis.begin() + layout.BlockStart(r));
    TraceView::RecordsChannelSource<int16_t> shortSource(recording.data, layout, 0);
    TraceView::RecordsChannelSource<float> floatSource(recording.data, layout, 0);
    EXPECT_EQ(shortSource.Readable(), shorts);
    EXPECT_TRUE(floatSource.Readable());
    // 16-bit blocks give their stored ranges; float blocks, which may hold gaps, never.
    TraceView::Column<int16_t> stored{};
    TraceView::Column<float> floatStored{};
    if (shorts) {
      EXPECT_TRUE(shortSource.StoredRange(1, &stored));
    }
    EXPECT_FALSE(floatSource.StoredRange(1, &floatStored));
    ExpectColumnsOf(
        shorts, shortSource, floatSource, axis,
        {{39'990, 1}, {0, 300}, {100, 1700}, {0, 16'000}, {-16'000, 32'000}, {47'000, 3}}, 61);
  }
}

// What the view draws over records: its columns on the view's axis, where the records follow
// each other, equal the plain reference over the records' samples back to back; a stepped
// column starts on a cell of its own record. No column at a record's end is empty.
TEST(TraceModel, ColumnsOverRecordsFollowEachOther) {
  const std::vector<size_t> lengths = {40'123, 16'000, 23'456};
  std::vector<std::vector<std::vector<float>>> records;
  std::vector<float> axis;
  for (size_t r = 0; r < lengths.size(); ++r) {
    std::vector<float> v(lengths[r]);
    for (size_t i = 0; i < v.size(); ++i)
      v[i] = float(int((i * 7919 + r * 104'729) % 30011) - 15000);
    records.push_back({v});
    axis.insert(axis.end(), v.begin(), v.end());
  }
  for (bool shorts : {true, false}) {
    SCOPED_TRACE(shorts ? "16-bit" : "float");
    exttest::Recording recording(records, shorts);
    TraceView::TraceModel model(recording.data, 200);
    ASSERT_EQ(model.Length(), int64_t(axis.size()));
    const TraceView::RecordLayout &layout = model.Layout();
    const int width = 97;
    for (auto [first, spp] : std::initializer_list<std::pair<int64_t, int64_t>>{
             {40'100, 1}, {39'000, 30}, {0, 256}, {30'000, 300}, {1'000, 1'700}, {0, 16'000}}) {
      const TraceView::PixelGrid grid = TraceView::ChooseGrid(first, spp, 1);
      const int64_t cell = TraceView::GridCell(grid);
      auto bound = [&](int p) {
        const int64_t at = grid.First(p);
        const size_t r = layout.RecordAt(at);
        const int64_t own = at - layout.Start(r);
        return layout.Start(r) + (own >= 0 ? own / cell * cell : own);
      };
      const std::vector<TraceView::Column<double>> got = model.ColumnsOf(0, {first, spp, 1}, width);
      ASSERT_EQ(int(got.size()), width);
      // One column alone, as the cursor's readout asks, from a model that has read nothing:
      // exact at once, or none.
      TraceView::TraceModel cold(recording.data, 200);
      for (int p : {0, 1, width / 2, width - 1}) {
        TraceView::Column<double> one = TraceView::EmptyColumn<double>();
        if (!cold.ColumnAt(0, {first, spp, 1}, width, p, &one)) {
          EXPECT_TRUE(got[size_t(p)].Empty()) << first << "/" << spp << " @" << p;
          continue;
        }
        EXPECT_EQ(one.min, got[size_t(p)].min) << first << "/" << spp << " @" << p;
        EXPECT_EQ(one.max, got[size_t(p)].max) << first << "/" << spp << " @" << p;
      }
      EXPECT_FALSE(cold.ColumnAt(0, {first, spp, 1}, width, width, nullptr));
      for (int p = 0; p < width; ++p) {
        TraceView::Column<double> want = TraceView::EmptyColumn<double>();
        for (int64_t i = std::max<int64_t>(0, bound(p));
             i < std::min<int64_t>(int64_t(axis.size()), bound(p + 1)); ++i)
          TraceView::Widen(want, {axis[size_t(i)], axis[size_t(i)]});
        ASSERT_EQ(got[size_t(p)].Empty(), want.Empty()) << first << "/" << spp << " @" << p;
        if (want.Empty()) continue;
        ASSERT_EQ(got[size_t(p)].min, want.min) << first << "/" << spp << " @" << p;
        ASSERT_EQ(got[size_t(p)].max, want.max) << first << "/" << spp << " @" << p;
      }
    }
  }
}

// The layout of the window: bands one above the other inside the traces, between the scale
// column and above the time strip, each row found in its own band.
TEST(TraceGeometry, BandsFillTheTraces) {
  for (int channels : {1, 3, 16}) {
    const TraceView::TraceGeometry g = TraceView::TraceGeometry::Make(800, 600, channels);
    ASSERT_EQ(int(g.bands.size()), channels);
    EXPECT_EQ(g.traces.left, TraceView::TraceGeometry::kScaleColumn);
    EXPECT_EQ(g.time.top, g.traces.bottom);
    EXPECT_EQ(g.time.bottom, 600);
    for (int c = 0; c < channels; ++c) {
      const auto rows = g.bands[size_t(c)];
      EXPECT_GT(rows.bottom, rows.top);
      EXPECT_GE(rows.top, g.traces.top);
      EXPECT_LT(rows.bottom, g.traces.bottom);
      if (c > 0) {
        EXPECT_GT(rows.top, g.bands[size_t(c - 1)].bottom);
      }
      EXPECT_EQ(g.ChannelAt(rows.top), c);
      EXPECT_EQ(g.ChannelAt(rows.bottom), c);
      // The title strip lies above the trace's rows and below the band before.
      const int title = g.titles[size_t(c)];
      if (title < 0) continue;
      EXPECT_LE(title + TraceView::TraceGeometry::kTitleStrip, rows.top);
      EXPECT_EQ(g.ChannelAt(title), c);
      if (c > 0) {
        EXPECT_GT(title, g.bands[size_t(c - 1)].bottom);
      }
    }
    EXPECT_EQ(g.ChannelAt(g.time.top), -1);
    EXPECT_EQ(g.titles[0] >= 0, channels < 16) << "a strip where the band has room";
  }
  // A window too small for its channels keeps every band empty rather than inverted.
  const TraceView::TraceGeometry tiny = TraceView::TraceGeometry::Make(100, 30, 8);
  for (const auto &rows : tiny.bands) EXPECT_LT(rows.bottom - rows.top, 1);
}

// The zoom keeps the sample under the pointer, stays between one sample per pixel and the
// whole record, and the span never leaves the record.
TEST(TraceViewSpan, ZoomAndClamp) {
  const int64_t length = 1'000'000;
  ViewSpan whole = TraceView::Whole(500, length);
  EXPECT_EQ(whole.num, 2000);
  EXPECT_EQ(whole.first, 0);
  // The whole of a record that does not divide into the width ends at the right edge: the
  // time axis runs to the data's end, not past it.
  for (const auto &[width, samples] : {std::pair{620, int64_t(2000)}, {917, 10'000}, {300, 299}}) {
    const ViewSpan all = TraceView::Whole(width, samples);
    const TraceView::SpanMap map(all);
    EXPECT_EQ(map.SampleAt(width), std::max<int64_t>(samples, width)) << width;
    EXPECT_EQ(map.SampleAt(0), 0) << width;
    const ViewSpan out = TraceView::Zoom(TraceView::Whole(width, samples * 4), 0.25, 10, width,
                                         samples);
    EXPECT_EQ(TraceView::SpanMap(out).SampleAt(width), std::max<int64_t>(samples, width))
        << "zoomed out to the whole";
  }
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
  // The traces lie right of the amplitude scales.
  const int left = window->Geometry().traces.left;
  const int width = window->Geometry().traces.right - left;
  ASSERT_GT(width, 0);
  EXPECT_EQ(window->Span().first, 0);
  // The whole record, exactly in the width.
  auto spp = [](const ViewSpan &s) { return double(s.num) / double(s.den); };
  EXPECT_DOUBLE_EQ(spp(window->Span()), 200'000.0 / width);

  // The trace is drawn: some pixel of a column in the middle has the trace's colour.
  auto traced = [&](int x) {
    for (int y = 0; y < r.bottom; ++y)
      if (qv::testing::SurfacePixel(hwnd, POINT{left + x, y}) == RGB(0, 0, 0x80)) return true;
    return false;
  };
  EXPECT_TRUE(traced(width / 2));

  struct Step {
    const char *what;
    std::function<void()> act;
    std::function<bool(const ViewSpan &before, const ViewSpan &after)> check;
  } steps[] = {
      {"Up zooms in", [&] { ::SendMessageW(hwnd, WM_KEYDOWN, VK_UP, 0); },
       [&](const ViewSpan &b, const ViewSpan &a) {
         return spp(a) * 2 >= spp(b) - 1 && spp(a) < spp(b);
       }},
      {"Right scrolls", [&] { ::SendMessageW(hwnd, WM_KEYDOWN, VK_RIGHT, 0); },
       [](const ViewSpan &b, const ViewSpan &a) { return a.first > b.first && a.num == b.num; }},
      {"End goes to the end", [&] { ::SendMessageW(hwnd, WM_KEYDOWN, VK_END, 0); },
       [&](const ViewSpan &, const ViewSpan &a) { return a.first + width * spp(a) >= 200'000; }},
      {"wheel scrolls back", [&] { ::SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0); },
       [](const ViewSpan &b, const ViewSpan &a) { return a.first < b.first; }},
      {"Ctrl+wheel zooms in",
       [&] { ::SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), 0); },
       [&](const ViewSpan &b, const ViewSpan &a) { return spp(a) < spp(b); }},
      {"the scroll bar's line left", [&] { ::SendMessageW(hwnd, WM_HSCROLL, SB_LINELEFT, 0); },
       [](const ViewSpan &b, const ViewSpan &a) { return a.first < b.first; }},
      {"Home goes to the start", [&] { ::SendMessageW(hwnd, WM_KEYDOWN, VK_HOME, 0); },
       [](const ViewSpan &, const ViewSpan &a) { return a.first == 0; }},
      {"Down zooms out to the whole",
       [&] {
         for (int i = 0; i < 20; ++i) ::SendMessageW(hwnd, WM_KEYDOWN, VK_DOWN, 0);
       },
       [&](const ViewSpan &, const ViewSpan &a) {
         return a.first == 0 && spp(a) == 200'000.0 / width;
       }},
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

// A channel in millivolts reads in millivolts: the cursor's readout takes the channel's prefix.
TEST_F(TraceViewHost, TheCursorReadoutSpeaksInTheChannelsPrefixedUnit) {
  auto *data = new ZELData::TrevoMemData();
  struct Held {
    ZELData::TrevoMemData *p;
    ~Held() { p->Release(); }
  } held{data};
  ISetTrevoData *w = data;
  UnitConvHandle milli;
  const UnitScaleInfo base{1, 0, 10, -10, 2, 7, 0};
  UnitConvHandle::Bind(milli, base, ZEL::String(u"V"), nullptr, ZEL::String());
  const double start[2] = {1000.0, 0.0};
  ASSERT_EQ(w->BeginRecord(0.001, start, 0), S_OK);
  ASSERT_EQ(w->ConfigureChannel(1, ZELData::kFormatFloat, 0, milli.Get(), 0.001), S_OK);
  float *buffer = nullptr;
  DWORD got = 0;
  ASSERT_EQ(w->GetFloatBuffer(0, 1000, &buffer, &got), S_OK);
  for (DWORD i = 0; i < got; ++i) buffer[i] = 0.25f;
  ASSERT_EQ(w->CommitBlock(), S_OK);
  ASSERT_EQ(w->EndRecord(), S_OK);

  exttest::HostedView<TraceViewWindow> host;
  ASSERT_NO_FATAL_FAILURE(host.Make(TraceView::TraceViewClass(), 500, 300));
  host.window->SetData(data);
  qv::testing::PumpUntilIdle();
  const RECT traces = host.window->Geometry().traces;
  const auto bands = host.window->Geometry().bands;
  ASSERT_FALSE(bands.empty());
  ::SendMessageW(host.hwnd, WM_MOUSEMOVE, 0,
                 MAKELPARAM((traces.left + traces.right) / 2, bands[0].top + 10));
  const std::u16string at = host.window->CursorReadout();
  const std::string text(at.begin(), at.end());
  // "0.5000 s   250 mV": the value after the time.
  const size_t value = text.find("   ");
  ASSERT_NE(value, std::string::npos) << text;
  EXPECT_NEAR(std::stod(text.substr(value + 3)), 250.0, 1e-6) << text;
  EXPECT_EQ(text.substr(text.size() - 3), " mV") << text;
}

// The bands name their channels; the readouts show the time and value under the cursor and
// the span of the selection being dragged; the amplitude labels stay inside their bands.
TEST_F(TraceViewHost, NamesReadoutsAndLabelsInTheirBands) {
  // Two float channels of 10 s at 1 ms: a ramp from 0 to 10, and a constant 2.5.
  std::vector<float> ramp(10'000), flat(10'000, 2.5f);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 1000.0f;
  exttest::Recording recording({{ramp, flat}}, false);
  recording.data->channelNames.SetSize(2);
  recording.data->channelNames.SetAt(0, ZEL::String(u"Ramp"));
  recording.data->channelNames.SetAt(1, ZEL::String(u"Flat"));

  exttest::HostedView<TraceViewWindow> host;
  ASSERT_NO_FATAL_FAILURE(host.Make(TraceView::TraceViewClass(), 500, 300));
  TraceViewWindow *window = host.window;
  window->SetData(recording.data);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(window->ChannelLabel(0).substr(0, 4), u"Ramp");
  EXPECT_EQ(window->ChannelLabel(1).substr(0, 4), u"Flat");
  // The fitted band of the ramp keeps a twentieth of its extent clear above and below.
  const auto fitted = window->Model()->Fitted(0);
  EXPECT_NEAR(fitted.top, 9.999 + 0.05 * 9.999, 1e-3);
  EXPECT_NEAR(fitted.bottom, -0.05 * 9.999, 1e-3);

  const RECT traces = window->Geometry().traces;
  const auto bands = window->Geometry().bands;
  ASSERT_EQ(bands.size(), 2u);
  // The labels of the upper band's lowest and the lower band's highest ticks do not reach
  // the rows between the bands.
  int inGap = 0;
  for (int y = bands[0].bottom + 1; y < bands[1].top; ++y)
    for (int x = 0; x < traces.left; ++x)
      inGap += (qv::testing::SurfacePixel(host.hwnd, POINT{x, y}) & 0xFF) < 0x80;
  EXPECT_EQ(inGap, 0) << "label pixels between the bands";
  // The names stand in their title strips, clear of the traces' rows.
  auto dark = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = traces.left + 2; x < traces.left + 40; ++x)
        n += (qv::testing::SurfacePixel(host.hwnd, POINT{x, y}) & 0xFF) < 0x80;
    return n;
  };
  const auto &titles = window->Geometry().titles;
  ASSERT_GE(titles[0], 0);
  EXPECT_GT(dark(titles[0], bands[0].top), 10) << "the name in its strip";
  EXPECT_EQ(dark(bands[0].top, bands[0].top + 12), 0) << "no name over the trace";

  auto move = [&](int x, int y) {
    ::SendMessageW(host.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  };
  EXPECT_EQ(window->CursorReadout(), u"") << "no cursor yet";
  // Over the middle of the ramp: about 5 s, and the ramp's value there.
  const int middle = (traces.left + traces.right) / 2;
  move(middle, bands[0].top + 10);
  const std::u16string at = window->CursorReadout();
  const std::string text(at.begin(), at.end());
  EXPECT_NE(text.find(" s"), std::string::npos) << text;
  EXPECT_NE(text.find("Ramp = "), std::string::npos) << text;
  const double seconds = std::stod(text);
  EXPECT_NEAR(seconds, 5.0, 0.1) << text;
  const double value = std::stod(text.substr(text.find("= ") + 2));
  EXPECT_NEAR(value, seconds, 0.05) << text;
  move(middle, bands[1].top + 10);
  const std::u16string flatText = window->CursorReadout();
  EXPECT_NE(std::string(flatText.begin(), flatText.end()).find("Flat = 2.5"), std::string::npos);
  move(traces.left - 10, bands[0].top + 10);
  EXPECT_EQ(window->CursorReadout(), u"") << "over the scales";
  move(middle, bands[0].top + 10);
  ::SendMessageW(host.hwnd, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(window->CursorReadout(), u"") << "the cursor left";

  // A drag from a quarter to the middle: about 2.5 s to 5 s.
  EXPECT_EQ(window->SelectionReadout(), u"");
  const int quarter = traces.left + (traces.right - traces.left) / 4;
  ::SendMessageW(host.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(quarter, bands[0].top + 10));
  ::SendMessageW(host.hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(middle, bands[0].top + 10));
  const std::u16string span = window->SelectionReadout();
  const std::string spanText(span.begin(), span.end());
  ASSERT_EQ(spanText.rfind("Selection ", 0), 0u) << spanText;
  EXPECT_NEAR(std::stod(spanText.substr(10)), 2.5, 0.1) << spanText;
  EXPECT_NEAR(std::stod(spanText.substr(spanText.find('(') + 1)), 2.5, 0.1) << spanText;
  ::SendMessageW(host.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(middle, bands[0].top + 10));
}

// A user conversion applied to a float channel's data: its label names the user unit, and
// the readout and the amplitude scale read the converted values.
TEST_F(TraceViewHost, AUnitsConversionShowsInTheLabelReadoutAndScale) {
  std::vector<float> ramp(10'000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 1000.0f;
  exttest::Recording recording({{ramp}}, false);
  exttest::HostedView<TraceViewWindow> host;
  ASSERT_NO_FATAL_FAILURE(host.Make(TraceView::TraceViewClass(), 500, 300));
  TraceViewWindow *window = host.window;
  window->SetData(recording.data);
  qv::testing::PumpUntilIdle();
  const RECT traces = window->Geometry().traces;
  const int middle = (traces.left + traces.right) / 2;
  const int row = window->Geometry().bands[0].top + 10;
  auto readout = [&] {
    ::SendMessageW(host.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(middle, row));
    const std::u16string at = window->CursorReadout();
    return std::string(at.begin(), at.end());
  };
  auto valueOf = [](const std::string &text) {
    return std::stod(text.substr(text.find("   ") + 3));
  };
  const std::string before = readout();
  EXPECT_EQ(before.find("mmHg"), std::string::npos) << before;
  const double plain = valueOf(before);
  EXPECT_NEAR(plain, 5.0, 0.1) << before;
  double shown[2] = {};
  ASSERT_TRUE(window->ScaleRange(0, shown));

  CComPtr<IUnitsConversion> conversion;
  ZEL::String why, caption;
  int failure = 0;
  ASSERT_EQ(UnitConvText::Parse(1, ZEL::String(u"0 V->0;1 V->100 mmHg"), ZEL::String(),
                                ZEL::String(), 2, &conversion.p, &why, &caption, &failure),
            S_OK);
  ASSERT_EQ(recording.data->ApplyChannelUnits(conversion, 1ull << 32, 0, 0), S_OK);
  window->OnDataChanged();
  qv::testing::PumpUntilIdle();
  const auto label = window->ChannelLabel(0);
  EXPECT_NE(std::string(label.begin(), label.end()).find("(mmHg)"), std::string::npos);
  const std::string after = readout();
  EXPECT_NE(after.find(" mmHg"), std::string::npos) << after;
  EXPECT_NEAR(valueOf(after), 100 * plain, 1.0) << after;
  // The band shows the same samples, its scale the converted values.
  double converted[2] = {};
  ASSERT_TRUE(window->ScaleRange(0, converted));
  EXPECT_NEAR(converted[0], 100 * shown[0], 1e-6 + std::fabs(shown[0]));
  EXPECT_NEAR(converted[1], 100 * shown[1], 1e-6 + std::fabs(shown[1]));
  EXPECT_GT(converted[0] - converted[1], 50 * (shown[0] - shown[1]));
}

}  // namespace

// Each trace takes its channel's colour from the document's display settings, and a colour
// changed there shows at the next paint; without display settings the traces are navy.
TEST_F(TraceViewHost, TracesTakeTheirChannelsColours) {
  std::vector<float> wave(20'000), ramp(20'000);
  for (size_t i = 0; i < wave.size(); ++i) {
    wave[i] = float(30000 * std::sin(double(i) / 50.0));
    ramp[i] = float(int(i % 5'000) * 10 - 25'000);
  }
  exttest::Recording recording({{wave, ramp}}, true);
  TrevoDisplayInfo display(2);
  struct Doc : tracetest::TraceDoc {
    using TraceDoc::TraceDoc;
    STDMETHODIMP ChannelDisplaySettingsFace(IUnknown **face) override {
      if (!display) return E_NOTIMPL;
      *face = static_cast<IChannelDisplaySettings2 *>(display);
      (*face)->AddRef();
      return S_OK;
    }
    TrevoDisplayInfo *display = nullptr;
  } doc(recording.data);

  exttest::HostedView<TraceViewWindow> host;
  ASSERT_NO_FATAL_FAILURE(host.Make(TraceView::TraceViewClass(), 500, 200));
  host.window->SetDocumentData(&doc);
  qv::testing::PumpUntilIdle();
  // The colours drawn in a channel's band.
  auto coloursIn = [&](int channel) {
    std::set<COLORREF> found;
    const auto &g = host.window->Geometry();
    const auto &band = g.bands[size_t(channel)];
    for (int x = g.traces.left; x < g.traces.right; x += 3)
      for (int y = band.top; y <= band.bottom; ++y)
        found.insert(qv::testing::SurfacePixel(host.hwnd, POINT{x, y}));
    return found;
  };
  auto repaint = [&] {
    ::InvalidateRect(host.hwnd, nullptr, FALSE);
    qv::testing::PumpUntilIdle();
  };
  const COLORREF navy = RGB(0, 0, 0x80);
  EXPECT_TRUE(coloursIn(0).count(navy) && coloursIn(1).count(navy));

  doc.display = &display;
  display.ChannelInfoForWrite(0).SetPaletteIndex(2);
  display.ChannelInfoForWrite(1).SetPaletteIndex(5);
  COLORREF first = 0, second = 0;
  display.ChannelColour(first, 0);
  display.ChannelColour(second, 1);
  ASSERT_NE(first, second);
  ASSERT_NE(first, navy);
  ASSERT_NE(second, navy);
  repaint();
  EXPECT_TRUE(coloursIn(0).count(first));
  EXPECT_FALSE(coloursIn(0).count(second));
  EXPECT_TRUE(coloursIn(1).count(second));
  EXPECT_FALSE(coloursIn(1).count(navy));

  display.ChannelInfoForWrite(1).SetPaletteIndex(2);
  repaint();
  EXPECT_TRUE(coloursIn(1).count(first));
  EXPECT_FALSE(coloursIn(1).count(second));

  // The display channel count: one band over the whole height, then two again.
  const int bottom = host.window->Geometry().bands[1].bottom;
  display.SetNumChannels(1);
  repaint();
  ASSERT_EQ(host.window->Geometry().bands.size(), 1u);
  EXPECT_GE(host.window->Geometry().bands[0].bottom, bottom - 2);
  EXPECT_TRUE(coloursIn(0).count(first));
  display.SetNumChannels(2);
  repaint();
  EXPECT_EQ(host.window->Geometry().bands.size(), 2u);
}

namespace {

// The rows of a column of an RGB picture whose pixel passes the test: [first, last], or
// first > last for none.
template <class Test>
std::pair<int, int> RowsOf(const std::string &rgb, int width, int x, int top, int bottom,
                           Test test) {
  std::pair<int, int> rows{bottom + 1, top - 1};
  for (int y = top; y <= bottom; ++y) {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    if (test(uint8_t(rgb[i]), uint8_t(rgb[i + 1]), uint8_t(rgb[i + 2]))) {
      rows.first = std::min(rows.first, y);
      rows.second = std::max(rows.second, y);
    }
  }
  return rows;
}

}  // namespace

// Printed, the traces, the graticule and the scales are vectors: the PDF page holds no
// picture, and each trace is drawn in its colour where the screen draws it, at the whole view
// and at one sample per pixel.
TEST_F(TraceViewHost, PrintedTracesAreLinesWhereTheScreenDrawsThem) {
  for (const char *tool : {"pdfimages", "pdftoppm"})
    if (qv::testing::RunShell(std::string("command -v ") + tool).empty())
      GTEST_SKIP() << tool << " (poppler-utils) not installed";
  std::vector<float> wave(20'000), ramp(20'000);
  for (size_t i = 0; i < wave.size(); ++i) {
    wave[i] = float(30000 * std::sin(double(i) / 700.0));
    ramp[i] = float(int(i % 5'000) * 10 - 25'000);
  }
  exttest::Recording recording({{wave, ramp}}, true);
  tracetest::TraceDoc doc(recording.data);
  exttest::HostedView<TraceViewWindow> host;
  ASSERT_NO_FATAL_FAILURE(host.Make(TraceView::TraceViewClass(), 500, 200));
  host.window->SetDocumentData(&doc);
  qv::testing::PumpUntilIdle();
  const auto &g = host.window->Geometry();
  const ViewSpan whole = host.window->Span();
  struct Case {
    const char *name;
    ViewSpan span;
  } cases[] = {{"whole", whole}, {"a sample a pixel", ViewSpan{3'000, 1, 1}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    host.window->SetSpan(c.span);
    ::InvalidateRect(host.hwnd, nullptr, FALSE);
    qv::testing::PumpUntilIdle();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("traceprint-" + std::to_string(::getpid()) + ".pdf"))
                                 .string();
    const std::u16string wpath(path.begin(), path.end());
    DEVMODEW dm{};
    dm.dmFields = DM_PRINTQUALITY;
    dm.dmPrintQuality = 150;
    HDC dc = ::CreateDCW(nullptr, u"PDF", nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    DOCINFOW info{sizeof(DOCINFOW), u"Traces", wpath.c_str(), nullptr, 0};
    ASSERT_GT(::StartDocW(dc, &info), 0);
    ASSERT_GT(::StartPage(dc), 0);
    // The client twice its size on the page, as a printout places it.
    constexpr int kScale = 2, kLeft = 40, kTop = 60;
    const int saved = ::SaveDC(dc);
    ::SetGraphicsMode(dc, GM_ADVANCED);
    const XFORM place{float(kScale), 0, 0, float(kScale), float(kLeft), float(kTop)};
    ::SetWorldTransform(dc, &place);
    {
      owl::TDC page(dc);
      owl::TRect all(0, 0, 500, 200);
      host.window->Paint(page, true, all);
    }
    ::RestoreDC(dc, saved);
    ASSERT_GT(::EndPage(dc), 0);
    ASSERT_GT(::EndDoc(dc), 0);
    const int offX = ::GetDeviceCaps(dc, PHYSICALOFFSETX), offY = ::GetDeviceCaps(dc, PHYSICALOFFSETY);
    ::DeleteDC(dc);
    // "pdfimages -list" prints two heading lines and one line an image.
    const std::string images = qv::testing::RunShell("pdfimages -list '" + path + "' | wc -l");
    EXPECT_EQ(std::atoi(images.c_str()), 2) << images;
    const std::string base = path + "-page";
    qv::testing::RunShell("pdftoppm -r 150 -singlefile '" + path + "' '" + base + "'");
    FILE *f = std::fopen((base + ".ppm").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int w = 0, h = 0, max = 0;
    ASSERT_EQ(std::fscanf(f, "P6 %d %d %d", &w, &h, &max), 3);
    std::fgetc(f);
    std::string rgb(size_t(w) * size_t(h) * 3, '\0');
    ASSERT_EQ(std::fread(rgb.data(), 1, rgb.size(), f), rgb.size());
    std::fclose(f);
    std::remove((base + ".ppm").c_str());
    std::filesystem::remove(path);
    auto navy = [](uint8_t r, uint8_t g, uint8_t b) { return b > 90 && r < 70 && g < 70; };
    int compared = 0;
    for (size_t band = 0; band < g.bands.size(); ++band) {
      const auto rows = g.bands[band];
      // Per screen column, the rows the trace takes there on the screen and on the page (in
      // the screen's rows).
      const int left = int(g.traces.left), count = int(g.traces.right - g.traces.left);
      std::vector<std::pair<double, double>> screen(size_t(count), {1e9, -1e9}),
          printed(size_t(count), {1e9, -1e9});
      auto widen = [](std::pair<double, double> &r, double a, double b) {
        r = {std::min(r.first, a), std::max(r.second, b)};
      };
      for (int i = 0; i < count; ++i) {
        for (int y = rows.top; y <= rows.bottom; ++y)
          if (qv::testing::SurfacePixel(host.hwnd, POINT{left + i, y}) == RGB(0, 0, 0x80))
            widen(screen[size_t(i)], y, y);
        for (int px = offX + kLeft + kScale * (left + i); px < offX + kLeft + kScale * (left + i + 1);
             ++px) {
          const auto in = RowsOf(rgb, w, px, offY + kTop + kScale * rows.top,
                                 offY + kTop + kScale * (rows.bottom + 1) - 1, navy);
          if (in.first <= in.second)
            widen(printed[size_t(i)], double(in.first - offY - kTop) / kScale,
                  double(in.second - offY - kTop) / kScale);
        }
      }
      // Each drawn where the other is, give or take two rows and a column.
      auto within = [&](const std::vector<std::pair<double, double>> &a,
                        const std::vector<std::pair<double, double>> &b, int i) {
        std::pair<double, double> around{1e9, -1e9};
        for (int j = std::max(0, i - 1); j <= std::min(count - 1, i + 1); ++j)
          widen(around, b[size_t(j)].first, b[size_t(j)].second);
        return a[size_t(i)].first >= around.first - 2.5 && a[size_t(i)].second <= around.second + 2.5;
      };
      for (int i = 2; i < count - 2; i += 3) {
        ASSERT_LE(screen[size_t(i)].first, screen[size_t(i)].second) << "band " << band << " x " << i;
        ASSERT_LE(printed[size_t(i)].first, printed[size_t(i)].second) << "band " << band << " x " << i;
        EXPECT_TRUE(within(printed, screen, i)) << "band " << band << " x " << i << ": printed "
            << printed[size_t(i)].first << "-" << printed[size_t(i)].second;
        EXPECT_TRUE(within(screen, printed, i)) << "band " << band << " x " << i << ": screen "
            << screen[size_t(i)].first << "-" << screen[size_t(i)].second;
        ++compared;
      }
    }
    EXPECT_GT(compared, 200);
  }
}

