// What the view tests share: a document with an application and a printer, a view
// class with or without a name, a recording command enabler and a small view.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/testing/appstub.h"
#include "framework/testing/documentstub.h"
#include "platform/com/oleauto.h"
#include "platform/com/refcount.h"
#include "views/viewbase/viewbase.h"

namespace vbtest {

// Only CanPrint and PageSetup do any work here: usable is what a test sets beforehand, and setups
// is what it reads afterwards. The printing calls fail with E_NOTIMPL, so code that starts a print
// or preview job gets an error and no job runs.
class Printer final : public qv::ImmortalObject<IVEKPrinter> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<qv::NoUnknown>(this, iid, out);
  }
  STDMETHODIMP Print(IVEKPrintout *, int) override { return E_NOTIMPL; }
  STDMETHODIMP ShowPrintDialog() override { return E_NOTIMPL; }
  STDMETHODIMP Preview(IVEKPrintout *) override { return E_NOTIMPL; }
  // The call succeeds in both cases; the answer is in *available alone. VARIANT_TRUE is -1, so a
  // caller should compare with VARIANT_FALSE and not with 1.
  STDMETHODIMP CanPrint(VARIANT_BOOL *available) override {
    *available = usable ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP PrintWithOptions(IVEKPrintout *, int, IUnknown *, LPCWSTR, LPCWSTR) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP PageSetup() override {
    // A count, unlike a flag, lets a test tell one page setup request from two.
    ++setups;
    return S_OK;
  }
  bool usable = true;
  int setups = 0;
};

// The application: a language and a printer (none while null).
class App final : public fwtest::AppStub {
 public:
  STDMETHODIMP GetPrinter(IVEKPrinter **out) override {
    *out = printer;
    // Null has already been written to *out, so a failed call leaves the caller nothing to
    // release. On success the caller gets a reference of its own.
    if (!printer) return E_FAIL;
    printer->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetLanguageId(WORD *out) override {
    *out = language;
    return S_OK;
  }
  // Borrowed: the test keeps the printer alive for as long as the application may be asked for it.
  IVEKPrinter *printer = nullptr;
  WORD language = 0x0409;
};

// The document: its application and, when data is set, a data object answered for the
// document data's id.
class Doc final : public fwtest::DocumentStub {
 public:
  // Hand-written: the data id is answered with whatever object a test sets, of no fixed face.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // The data id is caught before the base class sees it, and only while data is set; otherwise
    // the stub decides the answer. The pointer goes out as it stands, without asking the object
    // for iid, so data must already point at the face the caller expects. For a class with several
    // interface bases, the test picks that face with a static_cast when it assigns data.
    if (data && iid == viewbase::kDocumentDataIid) {
      data->AddRef();
      *out = data;
      return S_OK;
    }
    return fwtest::DocumentStub::QueryInterface(iid, out);
  }
  STDMETHODIMP GetApplication(IVEKApplication **out) override {
    *out = app;
    if (!app) return E_FAIL;
    app->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetDocumentClass(IDocumentClass **out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  // This pointer and data are borrowed and never released here, so both objects must outlive their
  // use through this document.
  IVEKApplication *app = nullptr;
  IUnknown *data = nullptr;
};

// The program document's face: a name (none while null).
class CustomDoc final : public qv::ImmortalObject<ICustomDocument> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ICustomDocument>(this, iid, out);
  }
  // The caller owns the string and frees it with SysFreeString. A null name gives null and E_FAIL,
  // while an empty but non-null name gives S_OK and a zero-length string.
  STDMETHODIMP GetName(BSTR *out) override {
    *out = name ? ::SysAllocString(name) : nullptr;
    return name ? S_OK : E_FAIL;
  }
  STDMETHODIMP QueryYes(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP GetFlags(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetUndoHistory(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP CreatePart(DWORD, DWORD, DWORD *, IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP SetText(IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP GetText(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetState(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP SetState(DWORD) override { return E_NOTIMPL; }
  const WCHAR *name = nullptr;
};

// A document that also answers the program document's face with its custom part.
class NamedDoc final : public fwtest::DocumentStub {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // The pointer handed out belongs to the custom member, not to this object, so it is valid only
    // while this document exists.
    if (iid == IID_ICustomDocument) return custom.QueryInterface(iid, out);
    return fwtest::DocumentStub::QueryInterface(iid, out);
  }
  CustomDoc custom;
};

// A document view whose identity is id.
class DocView final : public qv::ImmortalObject<IDocView2> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDocView2, IDocView>(this, iid, out);
  }
  STDMETHODIMP GetTitle(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP CanClose(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP Close() override { return E_NOTIMPL; }
  STDMETHODIMP SetViewNumber(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetViewNumber(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetViewId(ULONGLONG *out) override {
    *out = id;
    return S_OK;
  }
  STDMETHODIMP Activate() override { return E_NOTIMPL; }
  STDMETHODIMP GetViewClass(IViewClass **) override { return E_NOTIMPL; }
  STDMETHODIMP GetDocument(IDocument **) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved12(IUnknown **) override { return S_FALSE; }
  STDMETHODIMP GetSecondNumber(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP SetSecondNumber(DWORD) override { return E_NOTIMPL; }
  // Views start out with the same identity, 0; a test that uses two of them must set different ids
  // to tell them apart.
  ULONGLONG id = 0;
};

// A view class whose internal name is name (none while null).
class ViewClass final : public qv::ImmortalObject<IViewClass> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IViewClass>(this, iid, out);
  }
  // A nameless class answers S_FALSE, which passes SUCCEEDED. A caller has to compare with S_OK or
  // look at the string to notice, whereas GetName of CustomDoc reports the same case as a failure.
  STDMETHODIMP GetInternalName(BSTR *out) override {
    *out = name ? ::SysAllocString(name) : nullptr;
    return name ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetClassId(DWORD *out) override {
    *out = classId;
    return S_OK;
  }
  STDMETHODIMP GetGuid(const GUID **) override { return E_NOTIMPL; }
  STDMETHODIMP GetName(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP IsOtherGuid(const GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP GetModule(HMODULE *) override { return E_NOTIMPL; }
  STDMETHODIMP GetFlags(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP Initialise() override { return E_NOTIMPL; }
  STDMETHODIMP CreateView(DWORD, IDocument *, IDocView **) override { return E_NOTIMPL; }
  STDMETHODIMP EnumInterfaces(IEnumInterface **) override { return E_NOTIMPL; }
  STDMETHODIMP ViewCountUp(IDocView *) override { return E_NOTIMPL; }
  STDMETHODIMP ViewCountDown(IDocView *) override { return E_NOTIMPL; }
  STDMETHODIMP GetViewCount(DWORD, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP CreateCommandGroup(IVEKCommandHandler *) override { return E_NOTIMPL; }
  // Only the pointer is kept, so the characters must stay alive while the class can be asked for
  // its name.
  const WCHAR *name = nullptr;
  DWORD classId = 0;
};

// Records the texts and enable states it is given.
class Enabler final : public qv::ImmortalObject<IVEKCommandEnabler> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKCommandEnabler>(this, iid, out);
  }
  STDMETHODIMP SetText(IZELString *text) override {
    // The characters are copied, so the recorded text stays readable after the caller releases its
    // string.
    texts.push_back(std::u16string(ZEL::String::FromInterface(text).c_str()));
    return S_OK;
  }
  STDMETHODIMP Enable(VARIANT_BOOL enable) override {
    enables.push_back(enable != VARIANT_FALSE);
    return S_OK;
  }
  // Accepted but not recorded: a test can't see from this object whether a state was set.
  STDMETHODIMP SetState(DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP GetFourth(DWORD, DWORD *value) override {
    *value = 0;
    return S_OK;
  }
  // Texts and enables are kept in call order, each in its own list, so the order between a SetText
  // and an Enable is lost.
  std::vector<std::u16string> texts;
  std::vector<bool> enables;
};

// A view with fixed menu texts; copy and preview answers set by the test.
class View : public ViewBase {
 public:
  // The third and fifth arguments of ViewBase are fixed at null; a test chooses just the parent,
  // the class and the document.
  View(owl::TWindow *parent, IViewClass *viewClass, IDocument *document)
      : ViewBase(parent, viewClass, nullptr, document, nullptr) {}
  ZEL::String GetCopyCommandText() override { return ZEL::String(u"&Copy Test View"); }
  ZEL::String GetPrintCommandText() override { return printText; }
  bool CanCopy() override { return copies; }
  // A member, not a literal in the getter, so a test can change the text between two queries.
  ZEL::String printText{u"&Print Test View..."};
  bool copies = true;
};

// Differs from View in a single answer, for tests that need a view with a print preview.
class PreviewView final : public View {
 public:
  using View::View;
  bool CanPrintPreview() override { return true; }
};

}  // namespace vbtest
