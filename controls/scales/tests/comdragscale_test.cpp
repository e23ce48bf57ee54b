// The drag scale behind the faces: observers (advised once, told at once and on every
// change, in drag order), the style word and its menu, the drag mode read back, print copies
// and the side codes.
#include "controls/scales/comdragscale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/recording.h"
#include "platform/testing/win_testing.h"

namespace {

class Observer final : public IDragScaleObserver {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDragScaleObserver>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP OnDragStart(int id, int zone) override {
    return Note("start " + std::to_string(id) + " " + std::to_string(zone));
  }
  STDMETHODIMP OnUserRescale(int id, int code) override {
    return Note("rescale " + std::to_string(id) + " " + std::to_string(code));
  }
  STDMETHODIMP OnScaleChanged(int id, int, const double *) override {
    return Note("changed " + std::to_string(id));
  }
  STDMETHODIMP OnAutoScale(int id) override { return Note("auto " + std::to_string(id)); }
  STDMETHODIMP GetDataRange(int, double *, short *) override { return S_FALSE; }
  HRESULT Note(const std::string &e) {
    events.push_back(e);
    return S_OK;
  }
  int Count(const std::string &e) const { return int(std::count(events.begin(), events.end(), e)); }
  ULONG refs = 0;
  std::vector<std::string> events;
};

class COMDragScaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    frame.Attr.W = 400;
    frame.Attr.H = 500;
    ASSERT_TRUE(frame.Create());
  }
  void TearDown() override {
    if (face) face->Release();
    frame.Destroy();
    qv::testing::ResetWindowSystem();
  }
  COMDragScale &Make(int comStyle) {
    EXPECT_EQ(COMDragScale::Create(frame.GetHandle(), 0, 0, comStyle, 42, &face), S_OK);
    auto &s = *static_cast<COMDragScale *>(face);
    const RECT r{10, 10, 60, 410};
    EXPECT_EQ(s.SetRect(&r), S_OK);
    const double range[2] = {10, -10};
    s.SetRange(range);
    qv::testing::PumpUntilIdle();
    return s;
  }
  owl::TWindow frame{static_cast<owl::TWindow *>(nullptr), u"Frame"};
  IDragScale *face = nullptr;
};

TEST_F(COMDragScaleTest, AdvisedOnceToldAtOnceAndOnEveryChange) {
  COMDragScale &s = Make(0);
  Observer o;
  EXPECT_EQ(s.Advise(nullptr), E_FAIL);
  ASSERT_EQ(s.Advise(&o), S_OK);
  EXPECT_EQ(o.events, std::vector<std::string>{"changed 42"});
  EXPECT_EQ(s.Advise(&o), E_INVALIDARG);
  EXPECT_EQ(o.refs, 1u);
  o.events.clear();
  const double range[2] = {5, -5};
  s.SetRange(range);
  EXPECT_EQ(o.Count("changed 42"), 1) << "once per change though advised twice";
  s.AutoScale();
  EXPECT_EQ(o.events.back(), "rescale 42 8");
  EXPECT_EQ(o.Count("auto 42"), 1);
  Observer stranger;
  EXPECT_EQ(s.Unadvise(&stranger), E_FAIL);
  EXPECT_EQ(s.Unadvise(&o), S_OK);
  EXPECT_EQ(o.refs, 0u);
}

TEST_F(COMDragScaleTest, DragSequenceReachesTheObserver) {
  COMDragScale &s = Make(0);
  Observer o;
  s.Advise(&o);
  qv::testing::PumpUntilIdle();
  const std::vector<int> &t = s.labelEveryTick ? s.allTicks : s.majorTicks;
  ASSERT_GE(t.size(), 3u);
  const int at = t[t.size() - 2] + 1;  // near the first end
  const int x = 45;                    // the band of a far-side scale is at the right
  o.events.clear();
  s.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, at));
  for (int k = 1; k <= 3; ++k) s.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, at + 10 * k));
  s.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, at + 30));
  s.Unadvise(&o);
  ASSERT_GE(o.events.size(), 5u);
  EXPECT_EQ(o.events.front(), "start 42 1");
  EXPECT_EQ(o.Count("changed 42"), 4) << "each move, and the release";
  EXPECT_EQ(o.events.back(), "rescale 42 1");
}

TEST_F(COMDragScaleTest, StyleRebuildsTheMenuOnlyForItsBits) {
  COMDragScale &s = Make(0);
  int style = 0;
  s.GetStyle(&style);
  EXPECT_EQ(style, DragScale::kFarSideStyle) << "the near-side bit inverted";
  ASSERT_NE(s.menu, nullptr);
  ModifyMenuW(s.menu, DragScaleControl::kBipolarItem, MF_BYCOMMAND | MF_STRING,
              DragScaleControl::kBipolarItem, u"Marked");
  auto text = [&] {
    WCHAR b[32] = {};
    GetMenuStringW(s.menu, DragScaleControl::kBipolarItem, b, 32, MF_BYCOMMAND);
    return std::u16string(b);
  };
  s.SetStyle(style | DragScale::kBorder | DragScale::kTransparent);
  EXPECT_EQ(text(), u"Marked") << "bits outside 0x3F00 and 0xC00000";
  s.SetStyle(style | DragScale::kDefaultText);
  EXPECT_EQ(text(), u"Default");
}

TEST_F(COMDragScaleTest, DragModeOneWaitsForTheLowerLimit) {
  COMDragScale &s = Make(0);
  s.SetDragMode(1);
  int mode = -1;
  s.GetDragMode(&mode);
  EXPECT_EQ(mode, 0);
  s.SetLimitRange(100, -10);
  s.GetDragMode(&mode);
  EXPECT_EQ(mode, 1);
  EXPECT_DOUBLE_EQ(s.bottom, -10);
}

TEST_F(COMDragScaleTest, CaptionedPrintCopyWithoutUnit) {
  COMDragScale &s = Make(0);
  ZEL::String caption(u"Flow");
  s.SetCaption(caption.AsInterface());
  s.ShowCaption(true);
  IScale *copy = nullptr;
  ASSERT_EQ(s.CreatePrintScale(nullptr, &copy), S_OK);
  double range[2] = {};
  copy->GetRange(range);
  EXPECT_NEAR(range[0], 10, 1e-6);
  EXPECT_DOUBLE_EQ(range[1], -10);
  HDC dc = qv::gdi::CreateRecordingDC(200, 500);
  copy->Draw(dc, nullptr, true);
  const auto &calls = qv::gdi::RecordedCalls(dc);
  auto title = std::find_if(calls.begin(), calls.end(),
                            [](const auto &c) { return c.name == "ExtTextOutW"; });
  ASSERT_NE(title, calls.end());
  EXPECT_EQ(title->text, u"Flow");
  DeleteDC(dc);
  EXPECT_EQ(copy->Release(), 0u);
}

TEST_F(COMDragScaleTest, SideCodesAndDisabledAnswers) {
  COMDragScale &s = Make(0);
  struct Case {
    int which;
    HRESULT hr;
    int out;
  } cases[] = {{0, S_OK, 2}, {1, S_OK, 1}, {2, E_FAIL, 0}, {-1, E_FAIL, 0}};
  for (const Case &c : cases) {
    int out = -7;
    EXPECT_EQ(s.GetSideCode(c.which, &out), c.hr) << c.which;
    EXPECT_EQ(out, c.out) << c.which;
  }
  s.Enable(false);
  int count = -1, value = 0;
  double geometry[2];
  EXPECT_EQ(s.GetTickCount(&count), S_FALSE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(s.GetPixelGeometry(&value, geometry), S_FALSE);
  HWND w = nullptr;
  s.GetWindow(&w);
  EXPECT_EQ(w, s.GetHandle());
}

}  // namespace

namespace {

// An observer that also owns the include and guide-line commands.
class CommandOwner final : public IDragScaleObserver, public IScaleCommandOwner {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDragScaleObserver, IScaleCommandOwner>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP OnDragStart(int, int) override { return S_OK; }
  STDMETHODIMP OnUserRescale(int, int) override { return S_OK; }
  STDMETHODIMP OnScaleChanged(int, int, const double *) override { return S_OK; }
  STDMETHODIMP OnAutoScale(int) override { return S_OK; }
  STDMETHODIMP GetDataRange(int, double *, short *) override { return S_FALSE; }
  STDMETHODIMP RunCommand(int id, DWORD command) override {
    ran.push_back({id, command});
    return S_OK;
  }
  STDMETHODIMP QueryCommand(int id, DWORD command, IVEKCommandEnabler *enabler) override {
    asked.push_back({id, command});
    if (command == COMDragScale::kIncludeCommand) enabler->SetState(includeState, 0);
    if (command == COMDragScale::kGuideLinesCommand && guidesEnabled) enabler->Enable(VARIANT_TRUE);
    return S_OK;
  }
  ULONG refs = 0;
  DWORD includeState = 0;
  bool guidesEnabled = false;
  std::vector<std::pair<int, DWORD>> ran, asked;
};

TEST_F(COMDragScaleTest, MenuItemsServedByTheFirstCommandOwner) {
  COMDragScale &s = Make(DragScaleControl::kIncludeInAutoScale | DragScaleControl::kGuideLines);
  ASSERT_NE(s.menu, nullptr);
  Observer plain;
  ASSERT_EQ(s.Advise(&plain), S_OK);
  EXPECT_EQ(s.UpdateMenuState(), S_FALSE) << "no observer owns the commands";
  EXPECT_EQ(s.DoMenuCommand(DragScaleControl::kIncludeItem), S_FALSE);
  CommandOwner owner, second;
  ASSERT_EQ(s.Advise(&owner), S_OK);
  ASSERT_EQ(s.Advise(&second), S_OK);

  struct Case {
    DWORD includeState;
    bool guidesEnabled;
    bool checked, disabled;
  } cases[] = {{1, true, true, false}, {2, false, true, true}, {4, true, false, false}};
  for (const auto &c : cases) {
    owner.includeState = c.includeState;
    owner.guidesEnabled = c.guidesEnabled;
    EnableMenuItem(s.menu, DragScaleControl::kGuideLinesItem, MF_BYCOMMAND | MF_ENABLED);
    EXPECT_EQ(s.UpdateMenuState(), S_OK);
    const UINT include = GetMenuState(s.menu, DragScaleControl::kIncludeItem, MF_BYCOMMAND);
    const UINT guides = GetMenuState(s.menu, DragScaleControl::kGuideLinesItem, MF_BYCOMMAND);
    EXPECT_EQ((include & MF_CHECKED) != 0, c.checked) << c.includeState;
    EXPECT_EQ((guides & MF_DISABLED) != 0, c.disabled) << c.guidesEnabled;
  }
  EXPECT_EQ(owner.asked.front(), (std::pair<int, DWORD>{42, COMDragScale::kIncludeCommand}));
  EXPECT_EQ(owner.asked[1], (std::pair<int, DWORD>{42, COMDragScale::kGuideLinesCommand}));
  EXPECT_TRUE(second.asked.empty()) << "only the first owner is asked";

  EXPECT_EQ(s.DoMenuCommand(DragScaleControl::kIncludeItem), S_OK);
  EXPECT_EQ(s.DoMenuCommand(DragScaleControl::kGuideLinesItem), S_OK);
  EXPECT_EQ(s.DoMenuCommand(DragScaleControl::kBipolarItem), S_FALSE);
  EXPECT_EQ(owner.ran,
            (std::vector<std::pair<int, DWORD>>{{42, COMDragScale::kIncludeCommand},
                                                {42, COMDragScale::kGuideLinesCommand}}));
  EXPECT_EQ(owner.refs, 1u) << "the command face is released after each use";
  EXPECT_EQ(s.Unadvise(&plain), S_OK);
  EXPECT_EQ(s.Unadvise(&owner), S_OK);
  EXPECT_EQ(s.Unadvise(&second), S_OK);
}

}  // namespace
