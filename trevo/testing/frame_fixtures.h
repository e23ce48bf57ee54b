// Fakes for the frames' tests: framework documents and views that record what is asked of
// them, sites of each kind around real windows, and a main frame that records its calls.
// The fakes are not counted: they live on the test's stack or in its members.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "framework/documents/documentinterfaces.h"
#include "framework/testing/documentstub.h"
#include "platform/owl/windows/window.h"
#include "platform/testing/com_stubs.h"
#include "platform/win/window.h"
#include "trevo/views/appcontext.h"
#include "trevo/views/hostedview.h"

namespace trevotest {

// The record the fakes write their calls into.
struct CallLog {
  // Lines stay in the order of the calls, so a test can check that order as well as the calls
  // themselves.
  std::vector<std::string> lines;
  void Add(const std::string &line) { lines.push_back(line); }
  std::string Joined() const {
    std::string all;
    // The separator goes in only once there is text before it, so "a" and "b" give "a; b". An
    // empty first line leaves the result empty and gets no separator after it.
    for (const std::string &l : lines) all += (all.empty() ? "" : "; ") + l;
    return all;
  }
};

class FakeDocument : public fwtest::DocumentSlots<IDocument>, public ISubject {
 public:
  // The parent and the log are borrowed and must outlive this document. A null parent makes it a
  // root; a null log makes Notify record nothing.
  explicit FakeDocument(std::string name, FakeDocument *parent = nullptr, CallLog *log = nullptr)
      : name(std::move(name)), parent(parent), log(log) {}
  virtual ~FakeDocument() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDocument, qv::Member<&FakeDocument::SubjectIfSink, ISubject>>(
        this, iid, out);
  }
  // The subject face is answered only while sink is set.
  ISubject *SubjectIfSink() { return sink ? this : nullptr; }
  // The counts are fixed numbers that own nothing. Callers may pair AddRef and Release as COM
  // asks, yet no Release here destroys an object that lives on the stack.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  // A root stores null and answers S_FALSE, which still passes SUCCEEDED, so a caller has to look
  // at the pointer or at the exact code.
  STDMETHODIMP GetParentDocument(IDocument **out) override {
    *out = parent;
    return parent ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetTopDocument(IDocument **out) override {
    // The walk starts at this document, so a root is its own top and the result is not null. The
    // parent links must not form a ring, or the loop would not end.
    FakeDocument *top = this;
    while (top->parent) top = top->parent;
    *out = top;
    return S_OK;
  }

  // The event sink.
  STDMETHODIMP Notify(DWORD id, void *args) override {
    std::ostringstream out;
    // The id is written in hexadecimal without a prefix: id 31 on a document named "doc" gives
    // "doc event 1f".
    out << name << " event " << std::hex << id;
    // The argument is read as the address of an IDocument pointer, so whoever raises an event must
    // pass that or null. This object is cast to IDocument for the comparison because it has two
    // interface bases at different addresses.
    if (args && *static_cast<IDocument **>(args) == static_cast<IDocument *>(this)) out << " self";
    if (log) log->Add(out.str());
    return S_OK;
  }
  QV_NOTIMPL(Attach, IObserver *)
  QV_NOTIMPL(Detach, IObserver *)
  QV_NOTIMPL(AttachForEvent, IObserver *, DWORD, DWORD)

  IDocument *Face() { return static_cast<IDocument *>(this); }

  std::string name;
  FakeDocument *parent;
  CallLog *log;
  // QueryInterface asks SubjectIfSink on each call, so a test can switch the sink on or off in
  // mid-run.
  bool sink = false;
};

class FakeView : public IDocView {
 public:
  FakeView(std::string name, FakeDocument *document, CallLog *log = nullptr)
      : name(std::move(name)), document(document), log(log) {}
  virtual ~FakeView() = default;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDocView, qv::Via<IView, IDocView>>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Activate() override {
    if (log) log->Add(name + " active");
    return S_OK;
  }
  // The null test comes first because Face must not be called on a null document. A view without a
  // document answers as a root does for its parent: null and S_FALSE.
  STDMETHODIMP GetDocument(IDocument **out) override {
    *out = document ? document->Face() : nullptr;
    return document ? S_OK : S_FALSE;
  }
  // S_OK says only that the question was answered; a refusal travels in the flag. A test clears
  // canClose to make the view refuse.
  STDMETHODIMP CanClose(VARIANT_BOOL *ok) override {
    *ok = canClose ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  QV_NOTIMPL(GetTitle, IZELString **)
  QV_NOTIMPL(Close)
  QV_NOTIMPL(SetViewNumber, DWORD)
  QV_NOTIMPL(GetViewNumber, DWORD *)
  QV_NOTIMPL(GetViewId, ULONGLONG *)
  QV_NOTIMPL(GetViewClass, IViewClass **)
  QV_NOTIMPL(Reserved12, IUnknown **)

  std::string name;
  FakeDocument *document;
  CallLog *log;
  bool canClose = true;
};


// A plain popup window for sites, visible unless asked otherwise.
inline HWND MakeSiteWindow(bool visible = true, HWND parent = nullptr) {
  // The flag lasts for the whole process, as the window class does. Registering the same name a
  // second time would fail.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"QvFrameTestSite";
    RegisterClassW(&wc);
    registered = true;
  }
  // A parent selects WS_CHILD and no parent WS_POPUP, so the parent is never paired with the popup
  // style. For example, (false, p) gives WS_CHILD alone, a hidden child of p.
  const DWORD style = (parent ? WS_CHILD : WS_POPUP) | (visible ? WS_VISIBLE : 0);
  return CreateWindowExW(0, u"QvFrameTestSite", nullptr, style, 0, 0, 60, 40, parent, nullptr,
                         nullptr, nullptr);
}

// Holds the answers that both kinds of site share. Registering is left to the derived classes,
// because each kind has its own register call.
template <class Base>
class FakeSite : public Base {
 public:
  explicit FakeSite(HWND window, std::string name = {}, CallLog *log = nullptr)
      : window(window), name(std::move(name)), log(log) {}
  owl::TDocument *GetDocument() override { return nullptr; }
  TrevoExtensionView *GetExtensionView() override { return view; }
  IClientWindowSite *GetClientWindowSite() override { return nullptr; }
  HWND GetWindow() override { return window; }

  HWND window;
  std::string name;
  CallLog *log;
  TrevoExtensionView *view = nullptr;
};

// A registered MDI child.
class FakeChild : public FakeSite<TrevoAppMDIChildWindow> {
 public:
  FakeChild(HWND window, std::string name = {}, CallLog *log = nullptr)
      : FakeSite(window, std::move(name), log) {
    // The base is already built here, so the window and the name are in place before the registry
    // learns of this object.
    RegisterMDIChildWindow(this);
  }
};

// A registered floating frame.
class FakeFrame : public FakeSite<TrevoAppFrameWindow> {
 public:
  FakeFrame(HWND window, std::string name = {}, CallLog *log = nullptr)
      : FakeSite(window, std::move(name), log) {
    RegisterFrameWindow(this);
  }
  void CloseFrame() override {
    if (log) log->Add(name + " close");
    // The close is logged in either case. With the flag cleared the frame stays registered, which
    // lets a test see what its callers do with a frame that does not go away.
    if (unregisterOnClose) UnRegisterFrameWindow(this);
  }
  void OnMenuAndToolBarChanged() override {}
  void OnContextChanged() override {
    if (log) log->Add(name + " changed");
  }
  void BringToForeground() override {
    if (log) log->Add(name + " foreground");
  }
  bool unregisterOnClose = true;
};

// Unlike the other fakes, this one writes to its log without a null test, so a log is required. It
// does not register itself.
class FakeMainFrame : public TrevoAppMainFrameWindow {
 public:
  FakeMainFrame(HWND window, CallLog *log) : window(window), log(log) {}
  owl::TDocument *GetDocument() override { return nullptr; }
  TrevoExtensionView *GetExtensionView() override { return nullptr; }
  IClientWindowSite *GetClientWindowSite() override { return nullptr; }
  HWND GetWindow() override { return window; }
  void CloseFrame() override {}
  void OnMenuAndToolBarChanged() override {}
  void OnContextChanged() override {}
  void BringToForeground() override { log->Add("main foreground"); }
  HWND GetClientWindowHandle() override { return client; }
  void SetCurrentSite(IDocView *context, bool force) override {
    // A null context and a view of another class both fail the cast and are logged as "null". A
    // forced call for a view named "v" gives "site v forced".
    auto *view = dynamic_cast<FakeView *>(context);
    log->Add("site " + (view ? view->name : std::string("null")) + (force ? " forced" : ""));
  }
  void ShowSideBar(bool show, IDocument *root) override {
    // A root that is null or not a FakeDocument is logged as "?", as in "sidebar hide ?".
    auto *doc = dynamic_cast<FakeDocument *>(root);
    log->Add(std::string("sidebar ") + (show ? "show " : "hide ") + (doc ? doc->name : "?"));
  }

  HWND window;
  HWND client = nullptr;
  CallLog *log;
};

// A view with no document and a title of its own, for a floating frame.
class LoneView final : public HostedView {
 public:
  // The title pointer is kept, not copied, so the text must outlive the view; a string literal
  // does.
  explicit LoneView(const char16_t *title)
      : window(new owl::TWindow(nullptr, u"view")), title(title) {}
  owl::TWindow *Window() override { return window; }
  IDocView *Context() override { return nullptr; }
  bool IsHidden() override { return false; }
  void SetHidden(bool) override {}
  DWORD ViewClassId() override { return 0x90010002; }
  LONG Instance() override { return 1; }
  DWORD ViewClassFlags() override { return 0; }
  ZEL::String Title() override { return ZEL::String(title); }
  owl::TDocument *Document() override { return nullptr; }
  bool IsLastVisibleView() override { return false; }
  void Notify(DWORD, void *) override {}
  owl::TWindow *window;
  const char16_t *title;
};

}  // namespace trevotest
