// What the user-interface service tests share: the core library started, and an application
// object that records the boxes it is asked to show and answers them from a list.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/vekcore.h"
#include "platform/com/objbase.h"
#include "platform/com/unknown_impl.h"

namespace uitest {

struct Box {
  std::u16string text, caption;
  UINT style;
  DWORD id;
  HWND owner;
};

#define UITEST_NONE(name, ...) \
  STDMETHODIMP name(__VA_ARGS__) override { return E_NOTIMPL; }

class App final : public qv::ImmortalObject<IVEKApplication> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKApplication>(this, iid, out);
  }
  STDMETHODIMP MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, LONG code,
                          LONG *result, ULONGLONG, LONG *, DWORD) override {
    boxes.push_back({text ? text : u"", caption ? caption : u"", style, DWORD(code), owner});
    if (!answers.empty()) {
      *result = answers.front();
      answers.pop_front();
    }
    return S_OK;
  }
  std::vector<Box> boxes;
  std::deque<LONG> answers;  // then the preset IDOK

  UITEST_NONE(GetProductName, BSTR *)
  UITEST_NONE(GetFileVersion, DWORD *, DWORD *)
  UITEST_NONE(GetInternalVersion, DWORD *, DWORD *)
  UITEST_NONE(GetCompanyName, BSTR *)
  UITEST_NONE(GetRegistryRoot, BSTR *)
  UITEST_NONE(GetProgramFolder, BSTR *)
  UITEST_NONE(GetInstance, HINSTANCE *)
  UITEST_NONE(GetMainWindow, HWND *)
  UITEST_NONE(GetMainClientWindow, HWND *)
  UITEST_NONE(GetClassRegistry, IVEKClassRegistry **)
  UITEST_NONE(GetMessageFactory, IMessageFactory **)
  UITEST_NONE(GetDocManager, IDocManager **)
  UITEST_NONE(Reserved15, IUnknown **)
  UITEST_NONE(GetExtensionManager, IUnknown **)
  UITEST_NONE(AddConfigSections, IUnknown *)
  UITEST_NONE(GetUserSettings, IXMLSettings **)
  UITEST_NONE(Reserved19)
  UITEST_NONE(GetPrinter, IVEKPrinter **)
  UITEST_NONE(ShowHelpTopic, IZELString *, IZELString *)
  UITEST_NONE(ShowHelpPage, IZELString *)
  UITEST_NONE(RegisterHelpFile, IZELString *, IZELString *)
  UITEST_NONE(SelectHelpLanguages, DWORD)
  UITEST_NONE(WriteConfigurationReport, IZELString **)
  UITEST_NONE(GetAppFlag, VARIANT_BOOL *)
  UITEST_NONE(SetAppFlag, VARIANT_BOOL)
  UITEST_NONE(AddConfigSection, IVEKConfigInfo *)
  UITEST_NONE(QueryServiceFlag, VARIANT_BOOL *)
  UITEST_NONE(GetConfigTabText, IZELString *, IZELString **)
  UITEST_NONE(GetLanguageId, WORD *)
  UITEST_NONE(GetRuntimeSettings, IXMLSettings **)
  UITEST_NONE(SetModalState, HWND)
  UITEST_NONE(EndModalState)
  UITEST_NONE(QueryAlwaysTrue, VARIANT_BOOL *)
  UITEST_NONE(SetMacroStatus, DWORD)
  UITEST_NONE(AddMessageFilter, IUnknown *)
  UITEST_NONE(RemoveMessageFilter, IUnknown *)
  UITEST_NONE(IsNormalRun)
  UITEST_NONE(Reserved41)
  UITEST_NONE(Reserved42)
  UITEST_NONE(Reserved43)
  UITEST_NONE(GetStartFlags, DWORD *)
  UITEST_NONE(GetUserSettingsPath, DWORD, IZELString **)
  UITEST_NONE(RequestDotNetRuntime)
  UITEST_NONE(ShowHelpFile, DWORD, DWORD, IZELString *)
  UITEST_NONE(GetRunModeFlags, DWORD, DWORD *, DWORD *)
  UITEST_NONE(GetLastRunVersionState, DWORD, VARIANT_BOOL *)
  UITEST_NONE(GetConfigurationDTD, IZELString **)
  UITEST_NONE(ShowDocumentation, DWORD, DWORD, IZELString *)
  UITEST_NONE(QueryDotNetFramework, LONG, LONG, VARIANT_BOOL *)
  UITEST_NONE(ShowBrowserWindow, IZELString *, IZELString *, const RECT *, const GUID *, DWORD)
  UITEST_NONE(AddStartupWarning, DWORD, IZELString *)
  UITEST_NONE(ShowStartupWarnings)
  UITEST_NONE(GetVersionText, IZELString **)
  UITEST_NONE(GetMachineSettings, IXMLSettings **)
  UITEST_NONE(GetMachineSettingsPath, DWORD, IZELString **)
  UITEST_NONE(SetBrowserWindowContent, IZELString *, IZELString *, const GUID *)
  UITEST_NONE(IsBrowserWindowOpen, const GUID *)
  UITEST_NONE(GetBrowserWindowRect, const GUID *, RECT *)
  UITEST_NONE(CloseBrowserWindow, const GUID *)
  UITEST_NONE(SetThreadExecutionState, VARIANT_BOOL)
  UITEST_NONE(RefreshBrowserWindow, const GUID *)
  UITEST_NONE(Reserved65)
};

#undef UITEST_NONE

// The one application object of the test program, registered on first use.
inline App &TheApp() {
  static App app;
  static bool registered = [] {
    VEK::LoadFramework();
    if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
    DWORD cookie = 0;
    return CoRegisterClassObject(CLSID_VEKApplication, static_cast<IVEKApplication *>(&app),
                                 CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie) == S_OK;
  }();
  EXPECT_TRUE(registered);
  return app;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = &TheApp();
    app->boxes.clear();
    app->answers.clear();
  }
  App *app = nullptr;
};

}  // namespace uitest
