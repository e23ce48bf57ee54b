// What the view tests share: the core library with the view-class aggregate registered, a
// small view window, a document, a client-window site and a recording document handler.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/testing/documentstub.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/testing/commands_fixtures.h"
#include "framework/views/viewclassagg.h"
#include "framework/views/viewhandlers.h"
#include "framework/views/views.h"
#include "platform/com/refcount.h"
#include "platform/owl/app/applicat.h"
#include "platform/testing/win_testing.h"

namespace viewtest {

using owl::TApplication;
using owl::TModule;
using owl::TWindow;

#define VIEW_NOT_HERE \
  override { return E_NOTIMPL; }

// The view window: counts how many were made; takes command 0x00230010 in its table.
class TestWindow : public TWindow, public VEKCppEventHandler {
 public:
  TestWindow(TWindow *parent, IViewClass *viewClass, IDocView *view, IDocument *document,
             TModule *module)
      : TWindow(parent, u"Test view", module),
        viewClass(viewClass),
        view(view),
        document(document) {
    ++made;
  }
  ~TestWindow() override { ++gone; }
  bool CanClose() override { return agrees; }
  HRESULT OnTestCommand() {
    ++commands;
    return S_OK;
  }
  static ZEL::String DefaultTitle() { return ZEL::String(u"Test views"); }

  IViewClass *viewClass;
  IDocView *view;
  IDocument *document;
  bool agrees = true;
  int commands = 0;
  static inline int made = 0;
  static inline int gone = 0;
  VEK_DECLARE_EVENT_TABLE();
};

using TestView = VEKOwlDocView<TestWindow>;

// A view class with a constant class id. withView: the view its QueryInterface answers for
// IDocView2 (as a view's own class object would); agg: a face answered for IViewClassAggBase
// in place of the aggregate's.
template <DWORD Id>
class TestViewClass : public VEKOwlDocViewClass<TestWindow> {
 public:
  explicit TestViewClass(TModule *module = nullptr)
      : VEKOwlDocViewClass<TestWindow>(module, &VEKConstId<Id>, ZEL::String(u"TestViews"),
                                       nullptr, 0) {}
  // Hand-written: IID_IDocView2 is asked of another object before the base's list.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IDocView2 && withView) return withView->QueryInterface(iid, out);
    if (iid == IID_IViewClassAggBase && agg) {
      agg->AddRef();
      *out = agg;
      return S_OK;
    }
    return VEKOwlDocViewClass<TestWindow>::QueryInterface(iid, out);
  }
  IDocView2 *withView = nullptr;
  IViewClassAggBase *agg = nullptr;
};

// Records the view it is told was activated.
class RecordingAgg final : public qv::ImmortalObject<IViewClassAggBase> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IViewClassAggBase>(this, iid, out);
  }
  STDMETHODIMP ViewActivated(IDocView *view) override {
    activated = view;
    return S_OK;
  }
  STDMETHODIMP Reserved4() VIEW_NOT_HERE;
  STDMETHODIMP Initialise() override { return S_OK; }
  STDMETHODIMP Reserved6() override { return S_OK; }
  IDocView *activated = nullptr;
};

// The document: answers the close questions, records closes and activation, and keeps a
// command handler for one view class id.
class Document final : public fwtest::DocumentStub {
 public:
  STDMETHODIMP CanCloseView(IDocView *, VARIANT_BOOL *ok) override {
    ++closeQuestions;
    *ok = agreesToClose ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP CloseView(IDocView *view) override {
    ++closes;
    if (onCloseView) onCloseView(view);
    return S_OK;
  }
  STDMETHODIMP GetClassHandler(DWORD classId, IUnknown **handler, void *) override {
    *handler = nullptr;
    if (!classHandler || classId != handlerClassId) return E_FAIL;
    classHandler->AddRef();
    *handler = classHandler;
    return S_OK;
  }
  STDMETHODIMP SetActiveView(IDocView *view, DWORD, DWORD) override {
    activeView = view;
    return S_OK;
  }

  bool agreesToClose = true;
  int closeQuestions = 0;
  int closes = 0;
  std::function<void(IDocView *)> onCloseView;
  IDocView *activeView = nullptr;
  IVEKCommandHandler *classHandler = nullptr;
  DWORD handlerClassId = 0;
};

// The site: a parent window handle, and an answer to Close.
class Site final : public qv::ImmortalObject<IClientWindowSite> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IClientWindowSite>(this, iid, out);
  }
  STDMETHODIMP GetClientWindow(IClientWindow **) VIEW_NOT_HERE;
  STDMETHODIMP GetWindowHandle(HWND *window) override {
    *window = parent;
    return S_OK;
  }
  STDMETHODIMP Close() override {
    ++closes;
    return closeAnswer;
  }
  STDMETHODIMP IsActive(VARIANT_BOOL *) VIEW_NOT_HERE;
  HWND parent = nullptr;
  HRESULT closeAnswer = S_OK;
  int closes = 0;
};

// A document handler that records the messages (and their flags) offered to its table, and
// answers IDocument with the document given.
class RecordingDocumentHandler : public DocumentMessageHandlerBase {
 public:
  // Hand-written: IID_IDocument is asked of another object, which no entry kind expresses.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IDocument && document) return document->QueryInterface(iid, out);
    return DocumentMessageHandlerBase::QueryInterface(iid, out);
  }
  bool AcceptsMessages() override { return accepts; }
  void OnActivated() override { ++activations; }
  int Record(IMessage *message) {
    DWORD id = 0, f = 0;
    message->GetId(&id);
    message->GetFlags(&f);
    ids.push_back(id);
    flags.push_back(f);
    return 0;
  }
  IDocument *document = nullptr;
  bool accepts = true;
  int activations = 0;
  std::vector<DWORD> ids, flags;
  VEK_DECLARE_EVENT_TABLE();
};

// A view handler whose active-view answer is set by the test.
class TestViewHandler final : public ViewMessageHandler {
 public:
  using ViewMessageHandler::ViewMessageHandler;
  bool IsActiveView() override { return active; }
  bool active = false;
};

// The framework runs before the fixtures' view classes are made.
inline bool RegisterViewClassAggregate() {
  fwtest::EnsureFramework();
  static bool registered = SUCCEEDED(VEK::RegisterViewClassAggregateClass());
  return registered;
}

class ViewTest : public fwtest::FrameworkTest {
 protected:
  ViewTest() : registered(RegisterViewClassAggregate()) {}
  void SetUp() override {
    fwtest::FrameworkTest::SetUp();
    ASSERT_TRUE(registered);
    qv::testing::ResetWindowSystem();
    TestWindow::made = TestWindow::gone = 0;
  }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
  bool registered;
  TApplication app{u"ViewTest"};
};

}  // namespace viewtest
