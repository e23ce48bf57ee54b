/*
 * Backs the control tests with one process-wide fake application, a row of simulated monitors and
 * a theme function table that logs calls instead of drawing. A test environment registers the
 * application before the first test, so its modal counter and owner list are shared by whatever
 * runs later. A recording theme swaps the global function table in its constructor and puts the
 * former one back in its destructor; its log is static and is emptied by each new instance.
 */
#include "fixture.h"

#include "controls/ui/monitordpi.h"
#include "platform/com/objbase.h"
#include "platform/testing/win_testing.h"

namespace uitest {

STDMETHODIMP FakeApplication::SetModalState(HWND owner) {
  modalOwners.push_back(owner);
  // Only the outermost state touches the window: a second call takes the counter from 1 to 2, and
  // two EndModalState calls are then needed to enable it.
  if (modalStates++ == 0 && mainWindow) ::EnableWindow(mainWindow, FALSE);
  return S_OK;
}

STDMETHODIMP FakeApplication::EndModalState() {
  // An unmatched call leaves the counter at zero; a negative count would make the next
  // SetModalState skip disabling the window.
  if (modalStates > 0 && --modalStates == 0 && mainWindow) ::EnableWindow(mainWindow, TRUE);
  return S_OK;
}

namespace {

FakeApplication g_app;

class Registration : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(fwtest::RegisterApplication(&g_app), S_OK);
    EnablePerMonitorDpiAwareness();
  }
};
const auto *g_registration = ::testing::AddGlobalTestEnvironment(new Registration);

HTHEME FakeHandle() { return reinterpret_cast<HTHEME>(static_cast<UINT_PTR>(0x7E0)); }

}  // namespace

FakeApplication &App() { return g_app; }

void UseMonitors(std::initializer_list<UINT> dpis) {
  std::vector<qv::win::MonitorConfig> monitors;
  int x = 0;
  for (UINT dpi : dpis) {
    const RECT r{x, 0, x + 1000, 800};
    RECT work = r;
    if (x == 0) work.bottom -= 40;
    monitors.push_back({r, work, dpi});
    x += 1000;
  }
  qv::win::SetMonitors(monitors.data(), static_cast<int>(monitors.size()));
}

std::vector<ThemeCall> &RecordingTheme::Calls() {
  static std::vector<ThemeCall> calls;
  return calls;
}

RecordingTheme::RecordingTheme() {
  Calls().clear();
  // Starting from the platform's table keeps the entries that are not replaced below working.
  ZELLinkingUtils::UxThemeFunctions f = ZELLinkingUtils::UxThemeDLL::PlatformFunctions();
  f.OpenThemeData = [](HWND, LPCWSTR cls) -> HTHEME {
    std::string name;
    // Keeps only the low byte of each character, enough for ASCII class names; a null name is
    // logged as "open ".
    for (; cls && *cls; ++cls) name.push_back(static_cast<char>(*cls));
    Calls().push_back({"open " + name});
    return FakeHandle();
  };
  f.CloseThemeData = [](HTHEME) -> HRESULT {
    Calls().push_back({"close"});
    return S_OK;
  };
  f.DrawThemeBackground = [](HTHEME, HDC, int part, int state, LPCRECT r, LPCRECT) -> HRESULT {
    Calls().push_back({"background", part, state, r ? *r : RECT{}});
    return S_OK;
  };
  f.DrawThemeParentBackground = [](HWND, HDC, const RECT *r) -> HRESULT {
    Calls().push_back({"parent", 0, 0, r ? *r : RECT{}});
    return S_OK;
  };
  f.IsAppThemed = []() -> BOOL { return TRUE; };
  f.IsThemeActive = []() -> BOOL { return TRUE; };
  previous_ = ZELLinkingUtils::UxThemeDLL::SetFunctions(f);
}

RecordingTheme::~RecordingTheme() { ZELLinkingUtils::UxThemeDLL::SetFunctions(previous_); }

void CompareSurface(HWND window, const std::string &name) {
  const std::string ref = std::string(QV_CONTROLS_ui_DATA) + "/" + name + ".png";
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(window, ref, "qv-controls-ui-" + name), "")
      << name;
}

}  // namespace uitest
