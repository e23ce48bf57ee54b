#include "extensions/pageview/pageview.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <string>

#include "data/pages/pagedata.h"
#include "extensions/testing/viewhost.h"
#include "framework/vekcore.h"
#include "platform/testing/com_faces.h"
#include "platform/testing/win_testing.h"
#include "platform/win/keys.h"
#include "vekexe/extensionmanager.h"

namespace {

using PageView::PageAverage;
using PageView::PageModel;
using PageView::PageViewWindow;
using PageView::TraceModel;

TEST(PageAverage, LeavesGapsAndShortPagesOut) {
  PageAverage average;
  const float a[] = {1, 2, NAN, 4};
  const float b[] = {3, 4, 5};
  const float c[] = {INFINITY, 6};
  average.Add(a, 4);
  average.Add(b, 3);
  average.Add(c, 2);
  std::vector<float> r = average.Result();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_FLOAT_EQ(r[0], 2);
  EXPECT_FLOAT_EQ(r[1], 4);
  EXPECT_FLOAT_EQ(r[2], 5);
  EXPECT_FLOAT_EQ(r[3], 4);
  EXPECT_TRUE(PageAverage().Result().empty());
}

class PageViewHost : public viewtest::ViewTest {};

// Loaded by the extension manager from the program's standard extensions, registered under
// the base id of its id space.
TEST_F(PageViewHost, LoadedAndRegisteredUnderItsClassId) {
  ExtManager::ExtensionManager manager(nullptr);
  manager.AddRef();
  manager.SetLogSink([](const ZEL::String &) {});
  manager.AddExtension(
      ZEL::String::FromUtf8(std::string(QV_STANDARD_EXTENSIONS) + "/pageview.vlxext").AsInterface(),
      0x00140000, 0, kExtensionHidden);  // the program's interface version, 20.0
  ASSERT_EQ(manager.Entries().size(), 1u);
  EXPECT_TRUE(manager.Entries()[0]->loaded);
  EXPECT_EQ(PageView::PageViewClassId() & 0xFFFF, 0u);
  CComPtr<IViewClass> viewClass;
  ASSERT_EQ(VEK::GetClassRegistry()->GetClassObject(PageView::PageViewClassId(), IID_IViewClass,
                                                    reinterpret_cast<void **>(&viewClass.p)),
            S_OK);
  EXPECT_EQ(viewClass.p, PageView::PageViewClass());
}

// Five pages: the current one, its neighbours and the average are drawn; the keys step
// through the pages and stop at the ends.
TEST_F(PageViewHost, HostedViewShowsPagesNeighboursAndAverage) {
  std::vector<std::vector<std::vector<float>>> pages;
  for (int p = 0; p < 5; ++p) {
    std::vector<float> s(400);
    for (size_t i = 0; i < s.size(); ++i) s[i] = float(std::sin(double(i) / 30.0) * (1 + p));
    pages.push_back({s});
  }
  exttest::Recording recording(pages, false);

  exttest::HostedView<PageViewWindow> host;
  ASSERT_NO_FATAL_FAILURE(host.Make(PageView::PageViewClass(), 400, 200));
  HWND hwnd = host.hwnd;
  PageViewWindow *window = host.window;
  window->SetData(recording.data);
  ASSERT_EQ(window->Model()->Pages(), 5);
  EXPECT_FLOAT_EQ(window->Model()->Average(0)[30], float(std::sin(1.0) * 3));

  auto colours = [&] {
    qv::testing::PumpUntilIdle();
    std::set<COLORREF> seen;
    for (int x = 0; x < 400; x += 3)
      for (int y = 0; y < 200; ++y) seen.insert(qv::testing::SurfacePixel(hwnd, POINT{x, y}));
    return seen;
  };
  auto bgr = [](uint32_t c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); };
  std::set<COLORREF> seen = colours();
  EXPECT_TRUE(seen.count(bgr(PageModel::kCurrentColour)));
  EXPECT_TRUE(seen.count(bgr(PageModel::kNeighbourColour)));
  EXPECT_TRUE(seen.count(bgr(PageModel::kAverageColour)));

  struct Step {
    UINT key;
    int page;
  } steps[] = {{VK_RIGHT, 1}, {VK_NEXT, 2},  {VK_END, 4},  {VK_RIGHT, 4},
               {VK_LEFT, 3},  {VK_PRIOR, 2}, {VK_HOME, 0}, {VK_LEFT, 0}};
  for (const Step &s : steps) {
    ::SendMessageW(hwnd, WM_KEYDOWN, s.key, 0);
    EXPECT_EQ(window->CurrentPage(), s.page) << s.key;
  }
  EXPECT_TRUE(colours().count(bgr(PageModel::kCurrentColour)));
  window->SetCurrentPage(1);  // the average (page 2's shape) differs from it
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                hwnd, std::string(QV_SOURCE_DIR) + "/extensions/pageview/tests/data/page1.png",
                "pageview_page1"),
            "");
}

// Page data over twelve records (one page each, the last three merged into one averaged
// page; a window of 0.3 s after each page's start) drawn through its pixel map: a kept page stays
// drawn after the current moves on, and the sweeps of the averaged page are drawn with the page's
// average over them.
// The rows of band [top, bottom] of a surface that hold the colour.
std::pair<int, int> RowsOf(const std::vector<uint32_t> &pixels, int width, uint32_t colour) {
  int first = INT_MAX, last = -1;
  for (size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i] == colour) {
      first = std::min(first, int(i) / width);
      last = std::max(last, int(i) / width);
    }
  return {first, last};
}

TEST(TraceModel, BandsAreScaledToTheTracesLessTheReference) {
  // Record r: 100 r + (r + 1) sin; page 3 less page 0 is 300 + 3 sin, a range that subtraction
  // moves and narrows.
  std::vector<std::vector<std::vector<float>>> records;
  for (int r = 0; r < 4; ++r) {
    std::vector<float> s(300);
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = float(100.0 * r + (r + 1) * std::sin(double(i) / 15.0));
    records.push_back({s});
  }
  exttest::Recording recording(records, false);
  IZELPageData *pages = nullptr;
  ASSERT_EQ(ZELData::PageDataClass::Instance().CreateFromSettings(
                recording.data, 0xc000000080000000ull, 1, 0.0, 0.3, &pages),
            S_OK);
  CComQIPtr<IZELModifyPageData> modify(pages);
  ASSERT_TRUE(SUCCEEDED(modify->SetTriggerWindow(0.0, 0.3, -1)));
  CComQIPtr<IRecordData> pageRecords(pages);
  {
    TraceModel model(pageRecords, 0);
    ASSERT_TRUE(model.Valid());
    model.Traces()->SetCurrentTrace(ZELData::MakePageId(3, -1), 0);
    constexpr int kWidth = 200, kHeight = 100;
    const auto draw = [&] {
      std::vector<uint32_t> pixels(size_t(kWidth * kHeight), 0);
      model.Draw(TraceView::Surface{pixels.data(), kWidth, kHeight, kWidth});
      return RowsOf(pixels, kWidth, PageModel::kCurrentColour);
    };
    // Plain, the trace spans the band (rows 1 to height - 2).
    EXPECT_EQ(draw(), std::make_pair(1, kHeight - 2));
    ZEL::Bitset channel0;
    channel0.SetBit(0, true);
    ASSERT_EQ(modify->SetReferencePage(ZELData::MakePageId(0, -1), &channel0), S_OK);
    // Less page 0 it spans the band again, not a strip at the old scale.
    EXPECT_EQ(draw(), std::make_pair(1, kHeight - 2));
  }
  modify->Detach();
  pages->Release();
}

TEST_F(PageViewHost, PageDataDrawnThroughItsPixelMap) {
  std::vector<std::vector<std::vector<float>>> records;
  for (int r = 0; r < 12; ++r) {
    std::vector<float> s(300);
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = float(std::sin(double(i) / (20.0 + 3 * r)) * (1 + r % 4));
    records.push_back({s});
  }
  exttest::Recording recording(records, false);
  IZELPageData *pages = nullptr;
  ASSERT_EQ(ZELData::PageDataClass::Instance().CreateFromSettings(
                recording.data, 0xc000000080000000ull, 1, 0.0, 0.3, &pages),
            S_OK);
  CComQIPtr<IZELModifyPageData> modify(pages);
  ASSERT_TRUE(SUCCEEDED(modify->SetTriggerWindow(0.0, 0.3, -1)));
  LONG merged = 0;
  ASSERT_EQ(modify->MergePages(9, 11, &merged), S_OK);
  CComQIPtr<IRecordData> pageRecords(pages);

  exttest::HostedView<PageViewWindow> host;
  ASSERT_NO_FATAL_FAILURE(host.Make(PageView::PageViewClass(), 400, 200));
  HWND hwnd = host.hwnd;
  PageViewWindow *window = host.window;
  window->SetData(pageRecords);
  ASSERT_NE(window->Traces(), nullptr);
  EXPECT_EQ(window->Model(), nullptr);
  // The sink the page data holds: one face under both sink IIDs.
  {
    auto *sink = static_cast<IOnlineDataSink *>(window->Sink());
    ASSERT_NE(sink, nullptr);
    qv::testing::ExpectFaces(sink,
                             {QV_FACE(IUnknown, sink), QV_FACE(IOnlineDataSinkBase, sink),
                              QV_FACE(IOnlineDataSink, sink)},
                             {&IID_IRecordData, &IID_IZELPageData});
  }

  auto bgr = [](uint32_t c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); };
  auto shows = [&](uint32_t colour) {
    qv::testing::PumpUntilIdle();
    for (int x = 0; x < 400; ++x)
      for (int y = 0; y < 200; ++y)
        if (qv::testing::SurfacePixel(hwnd, POINT{x, y}) == bgr(colour)) return true;
    return false;
  };
  EXPECT_TRUE(shows(PageModel::kCurrentColour));
  EXPECT_TRUE(shows(PageModel::kNeighbourColour));
  EXPECT_FALSE(shows(TraceModel::kKeptColour));

  struct Step {
    UINT key;
    int page;
    bool kept, average;
  } steps[] = {{VK_RIGHT, 1, false, false}, {VK_INSERT, 1, false, false},
               {VK_END, 9, true, false},    {VK_DOWN, 9, true, true},
               {VK_UP, 9, true, false},     {VK_DELETE, 9, false, false}};
  for (const Step &s : steps) {
    ::SendMessageW(hwnd, WM_KEYDOWN, s.key, 0);
    EXPECT_EQ(window->CurrentPage(), s.page) << s.key;
    EXPECT_EQ(shows(TraceModel::kKeptColour), s.kept) << s.key;
    EXPECT_EQ(shows(PageModel::kAverageColour), s.average) << s.key;
    EXPECT_TRUE(shows(PageModel::kCurrentColour)) << s.key;
  }
  // The sweeps of the averaged page, its average over them and page 1 kept.
  ::SendMessageW(hwnd, WM_KEYDOWN, VK_HOME, 0);
  ::SendMessageW(hwnd, WM_KEYDOWN, VK_RIGHT, 0);
  ::SendMessageW(hwnd, WM_KEYDOWN, VK_INSERT, 0);
  ::SendMessageW(hwnd, WM_KEYDOWN, VK_END, 0);
  ::SendMessageW(hwnd, WM_KEYDOWN, VK_DOWN, 0);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                hwnd, std::string(QV_SOURCE_DIR) + "/extensions/pageview/tests/data/traces.png",
                "pageview_traces"),
            "");
  // The page data's events reach the pixel map: pages merged make the merged page current.
  ::SendMessageW(hwnd, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(window->CurrentPage(), 9);
  ASSERT_EQ(modify->MergePages(0, 1, &merged), S_OK);
  EXPECT_EQ(window->CurrentPage(), 0);
  EXPECT_TRUE(shows(PageModel::kCurrentColour));
  window->SetData(nullptr);
  modify->Detach();
  pages->Release();
}

}  // namespace
