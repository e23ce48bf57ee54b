// What the controls' tests share: a fake framework application registered for the whole
// test program (main window, modal state, run-time visibility), a recording theme, and the
// comparison of a window's surface with a reference image.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "controls/ui/uxtheme.h"
#include "framework/application.h"
#include "platform/com/unknwn.h"

namespace uitest {

// The run-time store: only "zel\\application\\visible".
class Store final : public IXMLSettings {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetBoolean(IZELString *, bool *value) override {
    *value = visible;
    return S_OK;
  }
  STDMETHODIMP SetString(IZELString *, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP GetString(IZELString *, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP SetInt32(IZELString *, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetInt32(IZELString *, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP SetDouble(IZELString *, double) override { return E_NOTIMPL; }
  STDMETHODIMP GetDouble(IZELString *, double *) override { return E_NOTIMPL; }
  STDMETHODIMP SetRect(IZELString *, const RECT *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRect(IZELString *, RECT *) override { return E_NOTIMPL; }
  STDMETHODIMP EnumContext(IZELString *, IContextEnum **) override { return E_NOTIMPL; }
  STDMETHODIMP Save() override { return E_NOTIMPL; }
  STDMETHODIMP SetInt64(IZELString *, LONGLONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetInt64(IZELString *, LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP SetBoolean(IZELString *, bool) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveBoolean(IZELString *) override { return E_NOTIMPL; }
  bool visible = true;
};

// Counts the modal states and disables the main window while one is held.
class FakeApplication final : public IVEKApplication {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetMainWindow(HWND *window) override {
    *window = mainWindow;
    return mainWindow ? S_OK : E_FAIL;
  }
  STDMETHODIMP SetModalState(HWND owner) override;
  STDMETHODIMP EndModalState() override;
  STDMETHODIMP GetRuntimeSettings(IXMLSettings **settings) override {
    *settings = &store;
    return S_OK;
  }
  STDMETHODIMP GetProductName(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetFileVersion(DWORD *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetInternalVersion(DWORD *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetCompanyName(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRegistryRoot(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetProgramFolder(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetInstance(HINSTANCE *) override { return E_NOTIMPL; }
  STDMETHODIMP GetMainClientWindow(HWND *) override { return E_NOTIMPL; }
  STDMETHODIMP GetClassRegistry(IVEKClassRegistry **) override { return E_NOTIMPL; }
  STDMETHODIMP GetMessageFactory(IMessageFactory **) override { return E_NOTIMPL; }
  STDMETHODIMP GetDocManager(IDocManager **) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved15(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP GetExtensionManager(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP AddConfigSections(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP GetUserSettings(IXMLSettings **) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved19() override { return E_NOTIMPL; }
  STDMETHODIMP GetPrinter(IVEKPrinter **) override { return E_NOTIMPL; }
  STDMETHODIMP ShowHelpTopic(IZELString *, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP ShowHelpPage(IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP RegisterHelpFile(IZELString *, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP SelectHelpLanguages(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP WriteConfigurationReport(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetAppFlag(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP SetAppFlag(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP AddConfigSection(IVEKConfigInfo *) override { return E_NOTIMPL; }
  STDMETHODIMP QueryServiceFlag(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetConfigTabText(IZELString *, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetLanguageId(WORD *language) override {
    *language = languageId;
    return S_OK;
  }
  STDMETHODIMP MessageBox(HWND, LPCWSTR, LPCWSTR, UINT, LONG, LONG *, ULONGLONG, LONG *,
                          DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP QueryAlwaysTrue(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP SetMacroStatus(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP AddMessageFilter(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveMessageFilter(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP IsNormalRun() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved41() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved42() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved43() override { return E_NOTIMPL; }
  STDMETHODIMP GetStartFlags(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetUserSettingsPath(DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP RequestDotNetRuntime() override { return E_NOTIMPL; }
  STDMETHODIMP ShowHelpFile(DWORD, DWORD, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRunModeFlags(DWORD, DWORD *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetLastRunVersionState(DWORD, VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetConfigurationDTD(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP ShowDocumentation(DWORD, DWORD, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP QueryDotNetFramework(LONG, LONG, VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP ShowBrowserWindow(IZELString *, IZELString *, const RECT *, const GUID *,
                                 DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP AddStartupWarning(DWORD, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP ShowStartupWarnings() override { return E_NOTIMPL; }
  STDMETHODIMP GetVersionText(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetMachineSettings(IXMLSettings **) override { return E_NOTIMPL; }
  STDMETHODIMP GetMachineSettingsPath(DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP SetBrowserWindowContent(IZELString *, IZELString *, const GUID *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP IsBrowserWindowOpen(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP GetBrowserWindowRect(const GUID *, RECT *) override { return E_NOTIMPL; }
  STDMETHODIMP CloseBrowserWindow(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP SetThreadExecutionState(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP RefreshBrowserWindow(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved65() override { return E_NOTIMPL; }

  HWND mainWindow = nullptr;
  WORD languageId = 0x1409;
  int modalStates = 0;
  std::vector<HWND> modalOwners;
  Store store;
};

// Monitors side by side from x = 0, 1000 x 800 each, at these DPIs; the primary one has a
// 40-pixel task bar at the bottom of its work area.
void UseMonitors(std::initializer_list<UINT> dpis);

// The application of the test program, registered before the first test.
FakeApplication &App();

// A theme that records what is drawn and answers a handle for every class.
struct ThemeCall {
  std::string what;  // "open CLASS", "close", "background", "parent"
  int part = 0, state = 0;
  RECT rect{};
};
class RecordingTheme {
 public:
  RecordingTheme();
  ~RecordingTheme();
  static std::vector<ThemeCall> &Calls();

 private:
  ZELLinkingUtils::UxThemeFunctions previous_;
};

// Saves the window's surface as PNG and compares it with data/<name>.png (text edges may
// differ by a shade); QV_UPDATE_REFERENCES=1 writes the reference instead.
void CompareSurface(HWND window, const std::string &name);

}  // namespace uitest
