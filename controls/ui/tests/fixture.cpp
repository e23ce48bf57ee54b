#include "fixture.h"

#include <cstdlib>
#include <filesystem>

#include "controls/ui/monitordpi.h"
#include "platform/com/objbase.h"
#include "platform/gdi/image.h"
#include "platform/testing/win_testing.h"

namespace uitest {

STDMETHODIMP Store::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IXMLSettings>(this, iid, out);
}

STDMETHODIMP FakeApplication::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKApplication>(this, iid, out);
}

STDMETHODIMP FakeApplication::SetModalState(HWND owner) {
  modalOwners.push_back(owner);
  if (modalStates++ == 0 && mainWindow) ::EnableWindow(mainWindow, FALSE);
  return S_OK;
}

STDMETHODIMP FakeApplication::EndModalState() {
  if (modalStates > 0 && --modalStates == 0 && mainWindow) ::EnableWindow(mainWindow, TRUE);
  return S_OK;
}

namespace {

FakeApplication g_app;

class Registration : public ::testing::Environment {
 public:
  void SetUp() override {
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_VEKApplication, static_cast<IVEKApplication *>(&g_app),
                                    CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    EnablePerMonitorDpiAwareness();
  }
};
const auto *g_registration = ::testing::AddGlobalTestEnvironment(new Registration);

HTHEME FakeHandle() { return reinterpret_cast<HTHEME>(static_cast<UINT_PTR>(0x7E0)); }

}  // namespace

FakeApplication &App() { return g_app; }

std::vector<ThemeCall> &RecordingTheme::Calls() {
  static std::vector<ThemeCall> calls;
  return calls;
}

RecordingTheme::RecordingTheme() {
  Calls().clear();
  ZELLinkingUtils::UxThemeFunctions f = ZELLinkingUtils::UxThemeDLL::PlatformFunctions();
  f.OpenThemeData = [](HWND, LPCWSTR cls) -> HTHEME {
    std::string name;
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
  std::string ref = std::string(QV_CONTROLS_ui_DATA) + "/" + name + ".png";
  if (const char *u = std::getenv("QV_UPDATE_REFERENCES"); u && *u == '1') {
    ASSERT_TRUE(qv::testing::SaveSurfacePng(window, ref));
    return;
  }
  std::string actual =
      (std::filesystem::temp_directory_path() / ("qv-controls-ui-" + name + ".png")).string();
  ASSERT_TRUE(qv::testing::SaveSurfacePng(window, actual));
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(qv::gdi::ReadFileBytes(ref, b)) << "no reference image " << ref;
  ASSERT_TRUE(qv::gdi::ReadFileBytes(actual, a));
  std::vector<uint32_t> pa, pb;
  int wa, ha, wb, hb;
  ASSERT_TRUE(qv::gdi::DecodeImage(a.data(), a.size(), pa, wa, ha));
  ASSERT_TRUE(qv::gdi::DecodeImage(b.data(), b.size(), pb, wb, hb));
  ASSERT_EQ(wa, wb);
  ASSERT_EQ(ha, hb);
  size_t off = 0;
  for (size_t i = 0; i < pa.size(); ++i) {
    int worst = 0;
    for (int s = 0; s < 24; s += 8)
      worst = std::max(worst, std::abs(static_cast<int>((pa[i] >> s) & 0xFF) -
                                       static_cast<int>((pb[i] >> s) & 0xFF)));
    if (worst > 24) ++off;
  }
  EXPECT_LE(off, pa.size() / 500) << name << ": " << off << " pixels differ; see " << actual;
}

}  // namespace uitest
