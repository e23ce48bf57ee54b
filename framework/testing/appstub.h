// The framework's application object for tests: every slot answers E_NOTIMPL and leaves its
// outputs alone, so that a test overrides only the slots it asks for. Counted, never deleted:
// a test keeps it in static or automatic storage.
#pragma once

#include "framework/application.h"
#include "platform/com/refcount.h"
#include "platform/com/unknwn.h"

namespace fwtest {

// More: further faces the object answers (ITrevoApplication, ...); their slots are the test's.
template <class... More>
class AppStubOf : public qv::ImmortalObject<IVEKApplication, More...> {
 public:
  // The list is built from the template arguments, so a face named in More is answered without
  // further code, while AppStub, with an empty pack, lists IVEKApplication alone. A test class
  // that gains an interface by plain derivation has to override this as well.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKApplication, More...>(this, iid, out);
  }

  // Because the output is not written, a caller that frees the string whatever the result must
  // have set its pointer to null before the call. The same holds for the string and interface
  // outputs of the slots below.
  STDMETHODIMP GetProductName(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetFileVersion(DWORD *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetInternalVersion(DWORD *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetCompanyName(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRegistryRoot(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetProgramFolder(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetInstance(HINSTANCE *) override { return E_NOTIMPL; }
  STDMETHODIMP GetMainWindow(HWND *) override { return E_NOTIMPL; }
  STDMETHODIMP GetMainClientWindow(HWND *) override { return E_NOTIMPL; }
  // No reference is handed out here, so the caller has none to release. An override that does hand
  // out an object must follow the COM rule and add a reference for the caller.
  STDMETHODIMP GetClassRegistry(IVEKClassRegistry **) override { return E_NOTIMPL; }
  STDMETHODIMP GetMessageFactory(IMessageFactory **) override { return E_NOTIMPL; }
  STDMETHODIMP GetDocManager(IDocManager **) override { return E_NOTIMPL; }
  // Reserved slots are overridden like the rest: a slot left pure would make the class abstract,
  // and a test could not create its application object.
  STDMETHODIMP Reserved15(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP GetExtensionManager(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP AddConfigSections(IUnknown *) override { return E_NOTIMPL; }
  // A test of code that reads settings overrides this, for example with a store derived from
  // StoreBase, whose getters refuse in the same way until they are overridden too.
  STDMETHODIMP GetUserSettings(IXMLSettings **) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved19() override { return E_NOTIMPL; }
  STDMETHODIMP GetPrinter(IVEKPrinter **) override { return E_NOTIMPL; }
  STDMETHODIMP ShowHelpTopic(IZELString *, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP ShowHelpPage(IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP RegisterHelpFile(IZELString *, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP SelectHelpLanguages(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP WriteConfigurationReport(IZELString **) override { return E_NOTIMPL; }
  // An override should store VARIANT_TRUE, which is -1, and not 1, as callers may compare with the
  // constant. SetAppFlag below keeps nothing, so a test that needs the flag to read back overrides
  // both.
  STDMETHODIMP GetAppFlag(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP SetAppFlag(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP AddConfigSection(IVEKConfigInfo *) override { return E_NOTIMPL; }
  STDMETHODIMP QueryServiceFlag(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetConfigTabText(IZELString *, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetLanguageId(WORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRuntimeSettings(IXMLSettings **) override { return E_NOTIMPL; }
  // No box is shown, so a test run never waits here for a user. Neither LONG output is written, so
  // a caller finds there just what it stored before the call.
  STDMETHODIMP MessageBox(HWND, LPCWSTR, LPCWSTR, UINT, LONG, LONG *, ULONGLONG, LONG *,
                          DWORD) override {
    return E_NOTIMPL;
  }
  // This and EndModalState keep no count, so unbalanced calls go unnoticed; a test that checks the
  // pairing has to count in overrides of both.
  STDMETHODIMP SetModalState(HWND) override { return E_NOTIMPL; }
  STDMETHODIMP EndModalState() override { return E_NOTIMPL; }
  // Despite the name, the stub gives no true answer: the call fails and the flag keeps the
  // caller's value.
  STDMETHODIMP QueryAlwaysTrue(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP SetMacroStatus(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP AddMessageFilter(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveMessageFilter(IUnknown *) override { return E_NOTIMPL; }
  // With no output parameter, the result code is the whole answer. E_NOTIMPL is a failure code and
  // so neither S_OK nor S_FALSE: a caller testing for S_OK sees a no, one testing for anything but
  // S_FALSE sees a yes.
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
  // The text is dropped, so a test that wants to see the warnings raised records them in an
  // override.
  STDMETHODIMP AddStartupWarning(DWORD, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP ShowStartupWarnings() override { return E_NOTIMPL; }
  STDMETHODIMP GetVersionText(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetMachineSettings(IXMLSettings **) override { return E_NOTIMPL; }
  STDMETHODIMP GetMachineSettingsPath(DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP SetBrowserWindowContent(IZELString *, IZELString *, const GUID *) override {
    return E_NOTIMPL;
  }
  // As with IsNormalRun, the answer lies in the result code alone, and a failure is not the same
  // as S_FALSE. ShowBrowserWindow above records nothing, so a test that follows a window from
  // opening to closing overrides these slots together.
  STDMETHODIMP IsBrowserWindowOpen(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP GetBrowserWindowRect(const GUID *, RECT *) override { return E_NOTIMPL; }
  STDMETHODIMP CloseBrowserWindow(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP SetThreadExecutionState(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP RefreshBrowserWindow(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved65() override { return E_NOTIMPL; }
};

using AppStub = AppStubOf<>;

// Registers app as the class object of CLSID_VEKApplication for the process, where
// VEK::GetApplication finds it.
HRESULT RegisterApplication(IVEKApplication *app);

}  // namespace fwtest
