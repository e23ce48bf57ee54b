// What the view base tests share: a document with an application and a printer, a view
// class with or without a name, a recording command enabler and a small view.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/application.h"
#include "platform/com/oleauto.h"
#include "platform/com/refcount.h"
#include "views/viewbase/viewbase.h"

namespace vbtest {

// Of the printer's own calls, IsAvailable and Setup are the two that work. A test steers the first
// through usable and checks the second through setups.
class Printer final : public qv::ImmortalObject<IVEKPrinter> {
 public:
  // Every id is refused, that of IUnknown included, so the printer can be used only through the
  // pointer it was handed out as. Null is written first, as COM requires of a failed query.
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // These slots have no behaviour to offer. Since they are marked override, a signature that
  // changes in the interface breaks the build here instead of leaving an unrelated method behind.
  STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  // Whether the printer is available is told by *available, not by the result: S_OK comes back
  // even when usable is false.
  STDMETHODIMP IsAvailable(VARIANT_BOOL *available) override {
    *available = usable ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP Setup() override {
    // Never reset here, so a test that reuses the printer compares with the earlier count.
    ++setups;
    return S_OK;
  }
  bool usable = true;
  int setups = 0;
};

// The application: a language and a printer (none while null).
class App final : public qv::ImmortalObject<IVEKApplication> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKApplication>(this, iid, out);
  }
  // A null printer stands for an application without one: *out becomes null and the call fails.
  // Otherwise the reference is added before the pointer is used by the caller, who must release
  // it.
  STDMETHODIMP GetPrinter(IVEKPrinter **out) override {
    *out = printer;
    if (!printer) return E_FAIL;
    printer->AddRef();
    return S_OK;
  }
  // Succeeds whatever the language is, so a test changes the member to see how a view reacts to
  // another language.
  STDMETHODIMP GetLanguageId(WORD *out) override {
    *out = language;
    return S_OK;
  }
  // From here down the application's calls fail with E_NOTIMPL and leave their output parameters
  // untouched. A caller must check the result before it reads an output, or it reads whatever its
  // variable held before. When a view starts to depend on one of these calls, give that one a real
  // answer, as GetPrinter and GetLanguageId have.
  STDMETHODIMP GetProductName(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetFileVersion(DWORD *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetInternalVersion(DWORD *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetCompanyName(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRegistryRoot(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetProgramFolder(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetInstance(HINSTANCE *) override { return E_NOTIMPL; }
  STDMETHODIMP GetMainWindow(HWND *) override { return E_NOTIMPL; }
  STDMETHODIMP GetMainClientWindow(HWND *) override { return E_NOTIMPL; }
  STDMETHODIMP GetClassRegistry(IVEKClassRegistry **) override { return E_NOTIMPL; }
  STDMETHODIMP GetMessageFactory(IMessageFactory **) override { return E_NOTIMPL; }
  STDMETHODIMP GetDocManager(IDocManager **) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved15(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP GetExtensionManager(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP AddConfigSections(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP GetUserSettings(IXMLSettings **) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved19() override { return E_NOTIMPL; }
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
  STDMETHODIMP GetRuntimeSettings(IXMLSettings **) override { return E_NOTIMPL; }
  // No box appears and no button is reported, so a test can't hang here waiting for a user. The
  // two LONG outputs keep their old values.
  STDMETHODIMP MessageBox(HWND, LPCWSTR, LPCWSTR, UINT, LONG, LONG *, ULONGLONG, LONG *,
                          DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP SetModalState(HWND) override { return E_NOTIMPL; }
  STDMETHODIMP EndModalState() override { return E_NOTIMPL; }
  STDMETHODIMP QueryAlwaysTrue(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP SetMacroStatus(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP AddMessageFilter(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveMessageFilter(IUnknown *) override { return E_NOTIMPL; }
  // With no output parameter the result is the whole answer, and E_NOTIMPL is neither S_OK nor
  // S_FALSE. A caller that tests for S_OK takes this as a no.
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
  // The warning is dropped, not queued, and the caller is told so by the failure.
  STDMETHODIMP AddStartupWarning(DWORD, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP ShowStartupWarnings() override { return E_NOTIMPL; }
  STDMETHODIMP GetVersionText(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetMachineSettings(IXMLSettings **) override { return E_NOTIMPL; }
  STDMETHODIMP GetMachineSettingsPath(DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP SetBrowserWindowContent(IZELString *, IZELString *, const GUID *) override {
    return E_NOTIMPL;
  }
  // Reports an error rather than a closed window; a caller that compares with S_OK sees no
  // difference between the two.
  STDMETHODIMP IsBrowserWindowOpen(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP GetBrowserWindowRect(const GUID *, RECT *) override { return E_NOTIMPL; }
  STDMETHODIMP CloseBrowserWindow(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP SetThreadExecutionState(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP RefreshBrowserWindow(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved65() override { return E_NOTIMPL; }
  // Held without a reference of its own, so the printer must outlive the application's use. It
  // starts null, which makes GetPrinter fail until a test sets it.
  IVEKPrinter *printer = nullptr;
  WORD language = 0x0409;
};

// The document: its application and, when data is set, a data object answered for the
// document data's id.
class Doc final : public qv::ImmortalObject<IDocument> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // Data takes precedence over the interface list for this one id. While it is null the id falls
    // through to the list, which offers IDocument. The object isn't queried for iid: the raw
    // pointer is returned, so the test must store the pointer of the very interface the caller
    // will call through.
    if (data && iid == viewbase::kDocumentDataIid) {
      data->AddRef();
      *out = data;
      return S_OK;
    }
    return qv::QueryInterfaceList<IDocument>(this, iid, out);
  }
  // Leaving app null lets a test run a view whose document can't name its application; *out is
  // null then and the result is E_FAIL.
  STDMETHODIMP GetApplication(IVEKApplication **out) override {
    *out = app;
    if (!app) return E_FAIL;
    app->AddRef();
    return S_OK;
  }
  // Clears *out, which the plain stubs below don't do, so a caller that looks at the pointer alone
  // also finds no class.
  STDMETHODIMP GetDocumentClass(IDocumentClass **out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDocManager(IDocManager **) override { return E_NOTIMPL; }
  STDMETHODIMP GetParentDocument(IDocument **) override { return E_NOTIMPL; }
  STDMETHODIMP GetTopDocument(IDocument **) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
  // Nothing is relayed, as this document has no parent to offer: GetParentDocument fails as well.
  STDMETHODIMP RelayToParent9(DWORD, void *, void *) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP RelayToParent11(DWORD, void *, void *) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
  // The VARIANT_BOOL isn't written, so the failure must not be read as permission or as refusal.
  STDMETHODIMP CanCloseView(IDocView *, VARIANT_BOOL *) override { return E_NOTIMPL; }
  // The document keeps no list of its views. Attaching one stores nothing and takes no reference,
  // and so CloseView and EnumViews have nothing to work on.
  STDMETHODIMP AttachView(IDocView *) override { return E_NOTIMPL; }
  STDMETHODIMP CloseView(IDocView *) override { return E_NOTIMPL; }
  STDMETHODIMP EnumDocuments(IEnumDocuments **) override { return E_NOTIMPL; }
  STDMETHODIMP EnumViews(IEnumViews **) override { return E_NOTIMPL; }
  STDMETHODIMP HasClassHandler(DWORD, VARIANT_BOOL *, void *) override { return E_NOTIMPL; }
  STDMETHODIMP GetClassHandler(DWORD, IUnknown **, void *) override { return E_NOTIMPL; }
  STDMETHODIMP Close() override { return E_NOTIMPL; }
  STDMETHODIMP SetActiveView(IDocView *, DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetViewCount(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved23() override { return E_NOTIMPL; }
  STDMETHODIMP Activate() override { return E_NOTIMPL; }
  STDMETHODIMP GetChildDocument(DWORD, DWORD, IDocument **) override { return E_NOTIMPL; }
  STDMETHODIMP GetDocumentClassId(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetActiveView(IDocView **) override { return E_NOTIMPL; }
  STDMETHODIMP CloseAllViews() override { return E_NOTIMPL; }
  // Borrowed like data below: the document adds a reference only for a caller that asks, and its
  // own pointer is never released.
  IVEKApplication *app = nullptr;
  IUnknown *data = nullptr;
};

// A view class whose internal name is name (none while null).
class ViewClass final : public qv::ImmortalObject<IViewClass> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IViewClass>(this, iid, out);
  }
  // Each call allocates a new BSTR that the caller must free. Without a name the result is
  // S_FALSE, a success code, together with a null string, which BSTR users treat as empty.
  STDMETHODIMP GetInternalName(BSTR *out) override {
    *out = name ? ::SysAllocString(name) : nullptr;
    return name ? S_OK : S_FALSE;
  }
  // Fails without writing an id, so a view that needs its class id can't get one from this class.
  STDMETHODIMP GetClassId(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetGuid(const GUID **) override { return E_NOTIMPL; }
  STDMETHODIMP GetName(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP IsOtherGuid(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP GetModule(HMODULE *) override { return E_NOTIMPL; }
  STDMETHODIMP GetFlags(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP Initialise() override { return E_NOTIMPL; }
  // This class creates no views; tests construct View directly and pass the class to its
  // constructor.
  STDMETHODIMP CreateView(DWORD, IDocument *, IDocView **) override { return E_NOTIMPL; }
  STDMETHODIMP EnumInterfaces(IEnumInterface **) override { return E_NOTIMPL; }
  STDMETHODIMP ViewCountUp(IDocView *) override { return E_NOTIMPL; }
  STDMETHODIMP ViewCountDown(IDocView *) override { return E_NOTIMPL; }
  STDMETHODIMP GetViewCount(DWORD, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP CreateCommandGroup(IVEKCommandHandler *) override { return E_NOTIMPL; }
  // The text isn't copied; a string literal is the simplest choice, as it lives as long as the
  // program.
  const WCHAR *name = nullptr;
};

// Records the texts and enable states it is given.
class Enabler final : public qv::ImmortalObject<IVEKCommandEnabler> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKCommandEnabler>(this, iid, out);
  }
  // Each call appends, so texts.size() counts the calls and texts.back() is the text that stands
  // at the end.
  STDMETHODIMP SetText(IZELString *text) override {
    texts.push_back(std::u16string(ZEL::String::FromInterface(text).c_str()));
    return S_OK;
  }
  STDMETHODIMP Enable(VARIANT_BOOL enable) override {
    // Any nonzero value counts as true: -1 and 1 are both recorded as true, and 0 as false.
    enables.push_back(enable != VARIANT_FALSE);
    return S_OK;
  }
  STDMETHODIMP SetState(DWORD, DWORD) override { return S_OK; }
  // Always answers 0 and ignores its first argument, so the caller reads a defined value.
  STDMETHODIMP GetFourth(DWORD, DWORD *value) override {
    *value = 0;
    return S_OK;
  }
  std::vector<std::u16string> texts;
  std::vector<bool> enables;
};

// A view with fixed menu texts; copy and preview answers set by the test.
class View : public ViewBase {
 public:
  // viewClass and document go straight on to ViewBase, while the two remaining arguments are null
  // for every test view.
  View(owl::TWindow *parent, IViewClass *viewClass, IDocument *document)
      : ViewBase(parent, viewClass, nullptr, document, nullptr) {}
  // The ampersand marks the menu mnemonic, here C, and is part of the text a test compares with.
  ZEL::String GetCopyCommandText() override { return ZEL::String(u"&Copy Test View"); }
  // Reads the member at each query, so a changed printText shows up the next time the text is
  // asked for.
  ZEL::String GetPrintCommandText() override { return printText; }
  bool CanCopy() override { return copies; }
  ZEL::String printText{u"&Print Test View..."};
  // Set to false to see how the view treats its copy command when there is nothing to copy.
  bool copies = true;
};

// The preview answer is fixed by the type, not by a member as with copies, so a test chooses it by
// the class it creates.
class PreviewView final : public View {
 public:
  using View::View;
  bool CanPrintPreview() override { return true; }
};

}  // namespace vbtest
