// The extension view host with a recording view class and view: the target document, the
// view id, create then attach, the close questions, Close once, the order of EvDestroy,
// WM_CLOSE, titles, sizing, message routing and the trace lines with their groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "framework/commands/commands.h"
#include "framework/testing/documentstub.h"
#include "framework/testing/sitestub.h"
#include "framework/vekcore.h"
#include "framework/views/views.h"
#include "platform/com/oleauto.h"
#include "platform/com/refcount.h"
#include "platform/owl/app/applicat.h"
#include "platform/owl/windows/decframe.h"
#include "platform/owl/windows/mdi.h"
#include "platform/testing/com_faces.h"
#include "platform/testing/win_testing.h"
#include "platform/win/window.h"
#include "trevo/automation/automation.h"
#include "trevo/commands/handlershared.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/frames/mdichild.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/frame_fixtures.h"
#include "trevo/testing/host_fixtures.h"
#include "trevo/testing/records_fixture.h"
#include "trevo/views/extensionview.h"
#include "trevo/views/viewfactory.h"
#include "utility/diagnostics/trace_groups.h"

namespace {

using trevotest::EnsureFramework;

// Completes a method declaration with a body that answers E_NOTIMPL. It writes no out parameter,
// so a caller has to look at the result before it uses one.
#define HOST_NOT_HERE \
  override { return E_NOTIMPL; }

// Ids made up for these tests. A view class lists them as required and a fake document lists them
// as answered, which steers the search for the target document.
QV_DEFINE_IID(IFirstNeed, "{6A1E0001-0000-4000-8000-000000000001}");
QV_DEFINE_IID(ISecondNeed, "{6A1E0002-0000-4000-8000-000000000002}");

using Log = std::vector<std::string>;

// A document with sub-documents that answers the interface ids it is given.
class FakeDocument final : public fwtest::SiteSlots<fwtest::DocumentStubOf<IDocumentSite>> {
 public:
  FakeDocument(std::string name, Log &log) : name(std::move(name)), log(log) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    // An id listed in answers is granted with the plain IDocument pointer, whatever interface it
    // names. That is enough for a search that only asks whether a document answers; methods of the
    // named interface must not be called through it.
    if (iid == IID_IUnknown || iid == IID_IDocument ||
        std::find(answers.begin(), answers.end(), iid) != answers.end())
      *out = static_cast<IDocument *>(this);
    else if (iid == IID_IDocumentSite && hasSite)
      *out = static_cast<IDocumentSite *>(this);
    else if (iid == IID_IMessageHandler && handler)
      return handler->QueryInterface(iid, out);
    // The handler's branch has returned by now, because that object fills the pointer and counts
    // its own reference. Only pointers to this document are counted below.
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // IDocument
  STDMETHODIMP CanCloseView(IDocView *, VARIANT_BOOL *ok) override {
    *ok = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP AttachView(IDocView *) override {
    log.push_back("attach " + name);
    return S_OK;
  }
  STDMETHODIMP CloseView(IDocView *) override {
    log.push_back("close view " + name);
    return S_OK;
  }
  // IDocumentSite
  STDMETHODIMP EnumChildDocuments(IEnumDocuments **items) override {
    *items = new ZELCOM::IterEnum<IEnumDocuments, IDocument *>(nullptr, children.data(),
                                                               children.data() + children.size());
    (*items)->AddRef();
    return S_OK;
  }

  std::string name;
  Log &log;
  std::vector<GUID> answers;
  std::vector<IDocument *> children;
  bool hasSite = true;
  IMessageHandler *handler = nullptr;
};

// A handler that records the ids offered to it and answers as told.
class RecordingHandler final : public MessageHandler {
 public:
  // The id is recorded before the answer is given, so a test can tell a message that was offered
  // and answered with 0 from one that never arrived.
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    DWORD id = 0;
    message->GetId(&id);
    seen.push_back(id);
    return answer;
  }
  std::vector<DWORD> seen;
  int answer = 0;
};

// The hosted view: numbers, name, close answer, a raw child window and observer events.
class FakeView final
    : public qv::ImmortalObject<IDocView2, IClientWindow, IClientWindowActivate, IObserver> {
 public:
  explicit FakeView(Log &log) : log(log) { handler.AddRef(); }  // a member: never deleted
  IDataDisplay *display = nullptr;  // answered when set
  // The child may already be gone with its host's window, which does not reset the handle kept
  // here, so the handle is checked before it is used.
  ~FakeView() {
    if (child && ::IsWindow(child)) ::DestroyWindow(child);
  }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    // IUnknown and both view interfaces give the same IDocView2 pointer, and the tests compare
    // identities with exactly that cast. Requests for the message handler and the display go to
    // separate objects, which count their own references.
    if (iid == IID_IUnknown || iid == IID_IDocView || iid == IID_IDocView2)
      *out = static_cast<IDocView2 *>(this);
    else if (iid == IID_IClientWindow)
      *out = static_cast<IClientWindow *>(this);
    else if (iid == IID_IClientWindowActivate)
      *out = static_cast<IClientWindowActivate *>(this);
    else if (iid == IID_IObserver)
      *out = static_cast<IObserver *>(this);
    else if (iid == IID_IMessageHandler)
      return handler.QueryInterface(iid, out);
    else if (iid == IID_IDataDisplay && display)
      return display->QueryInterface(iid, out);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // IDocView2
  STDMETHODIMP GetTitle(IZELString **title) override {
    name.GetInterface(title);
    return S_OK;
  }
  STDMETHODIMP CanClose(VARIANT_BOOL *ok) override {
    log.push_back("view can close");
    *ok = agrees ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP Close() override {
    log.push_back("view close");
    return S_OK;
  }
  STDMETHODIMP SetViewNumber(DWORD n) override {
    number = n;
    return S_OK;
  }
  STDMETHODIMP GetViewNumber(DWORD *n) override {
    *n = number;
    return S_OK;
  }
  // Packs the class id into the low 32 bits, the view number into bits 32 to 47 and the second
  // number above them. Class 0x7E570001 with number 2 and second number 3 gives
  // 0x000300027E570001. The mask keeps a number above 0xFFFF from running into the second number's
  // half.
  STDMETHODIMP GetViewId(ULONGLONG *id) override {
    *id = ULONGLONG((second << 16) | (number & 0xFFFF)) << 32 | classId;
    return S_OK;
  }
  STDMETHODIMP Activate() override {
    log.push_back("view activate");
    return S_OK;
  }
  STDMETHODIMP GetViewClass(IViewClass **) HOST_NOT_HERE;
  STDMETHODIMP GetDocument(IDocument **) HOST_NOT_HERE;
  STDMETHODIMP Reserved12(IUnknown **) HOST_NOT_HERE;
  STDMETHODIMP GetSecondNumber(DWORD *n) override {
    *n = second;
    return S_OK;
  }
  STDMETHODIMP SetSecondNumber(DWORD n) override {
    second = n;
    return S_OK;
  }
  // IClientWindow
  STDMETHODIMP CreateWindow(IClientWindowSite *site, HWND *window) override {
    log.push_back("create window");
    HWND parent = nullptr;
    site->GetWindowHandle(&parent);
    // The failure comes after the attempt is logged and the site is asked for its window, so a
    // test of it still sees "create window". The caller's handle is not written in that case.
    if (failCreate) return E_FAIL;
    // The odd place and size, 5,5 and 10 by 10, let the sizing test see that the host really moves
    // and stretches the child.
    child = ::CreateWindowExW(0, u"QvHostedChild", nullptr, WS_CHILD | WS_VISIBLE, 5, 5, 10, 10,
                              parent, nullptr, nullptr, nullptr);
    *window = child;
    return child ? S_OK : E_FAIL;
  }
  STDMETHODIMP DestroyWindow() override {
    log.push_back("destroy window");
    // The scope operator is needed, since the plain name would find this member and not the
    // platform function. Clearing the handle afterwards makes a second call do nothing and keeps
    // the destructor away from a dead window.
    if (child) ::DestroyWindow(child);
    child = nullptr;
    return S_OK;
  }
  STDMETHODIMP Reserved5() override { return S_OK; }
  STDMETHODIMP GetSite(IClientWindowSite **) HOST_NOT_HERE;
  // IClientWindowActivate
  STDMETHODIMP GetActivationObject(IUnknown **object) override {
    *object = activation;
    // The caller gets a reference of its own. Without an activation object the answer is S_FALSE
    // with null, and OnActivate of the host is then expected to return the view itself.
    if (activation) activation->AddRef();
    return activation ? S_OK : S_FALSE;
  }
  // IObserver
  STDMETHODIMP AttachTo(ISubject *) HOST_NOT_HERE;
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD eventId, void *) override {
    // The text has 16 characters, as in "event 0x80050004", so it fits the buffer with its
    // terminator.
    char text[32];
    std::snprintf(text, sizeof text, "event 0x%08X", unsigned(eventId));
    log.push_back(text);
    return S_OK;
  }

  Log &log;
  ZEL::String name{u"Trace"};
  DWORD classId = 0;
  // The two halves of the view id: number is the low 16 bits and second the high 16 bits, which
  // the host reports as its instance.
  DWORD number = 0, second = 0;
  bool agrees = true;
  bool failCreate = false;
  HWND child = nullptr;
  IUnknown *activation = nullptr;
  RecordingHandler handler;
};

// A view class that lists the interfaces a target must answer and makes FakeViews.
class FakeViewClass final : public qv::ImmortalObject<IViewClass> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IViewClass>(this, iid, out);
  }
  STDMETHODIMP GetClassId(DWORD *id) override {
    *id = classId;
    return S_OK;
  }
  STDMETHODIMP GetGuid(const GUID **) HOST_NOT_HERE;
  STDMETHODIMP GetName(IZELString **) HOST_NOT_HERE;
  STDMETHODIMP IsOtherGuid(const GUID *) HOST_NOT_HERE;
  STDMETHODIMP GetInternalName(BSTR *name) override {
    *name = ::SysAllocString(u"Test View");
    return S_OK;
  }
  STDMETHODIMP GetModule(HMODULE *) HOST_NOT_HERE;
  STDMETHODIMP GetFlags(DWORD *f) override {
    *f = flags;
    return S_OK;
  }
  STDMETHODIMP Initialise() HOST_NOT_HERE;
  // Notes the document before anything can fail, so tests can check which target the host chose.
  // Every successful call hands out the same view, so two hosts of this class share one set of
  // numbers, one handler and one child handle.
  STDMETHODIMP CreateView(DWORD, IDocument *document, IDocView **out) override {
    target = document;
    *out = nullptr;
    if (!view) return E_FAIL;
    // The view takes the class id as it is at this moment, so a test that needs another id has to
    // set it before it makes the host.
    view->classId = classId;
    view->AddRef();
    *out = view;
    return S_OK;
  }
  STDMETHODIMP EnumInterfaces(IEnumInterface **items) override {
    *items = nullptr;
    // Having no list differs from having an empty one: with an empty list the document itself
    // qualifies as the target, while without an enumerator the search finds none.
    if (!listsInterfaces) return E_NOTIMPL;
    *items = new InterfaceEnum(nullptr, required.data(), required.data() + required.size());
    (*items)->AddRef();
    return S_OK;
  }
  STDMETHODIMP ViewCountUp(IDocView *) HOST_NOT_HERE;
  STDMETHODIMP ViewCountDown(IDocView *) HOST_NOT_HERE;
  STDMETHODIMP GetViewCount(DWORD, DWORD *) HOST_NOT_HERE;
  STDMETHODIMP CreateCommandGroup(IVEKCommandHandler *) HOST_NOT_HERE;

  DWORD classId = 0x7E570001;
  DWORD flags = 0;
  std::vector<const GUID *> required;
  bool listsInterfaces = true;
  FakeView *view = nullptr;
  // Kept for comparison with the expected document only; no reference is held.
  IDocument *target = nullptr;
};

// A window of the framework's own view adaptor.
class AdaptedWindow : public owl::TWindow, public VEKCppEventHandler {
 public:
  // Only the parent and the module are used, for the base window; the view class, view and
  // document are taken to fit the constructor call and ignored.
  AdaptedWindow(owl::TWindow *parent, IViewClass *, IDocView *, IDocument *, owl::TModule *module)
      : owl::TWindow(parent, u"Adapted", module) {
    Attr.Style = WS_CHILD | WS_VISIBLE;
  }
  static ZEL::String DefaultTitle() { return ZEL::String(u"Adapted views"); }
  VEK_DECLARE_EVENT_TABLE();
};

VEK_BEGIN_EVENT_TABLE(AdaptedWindow, VEKCppEventHandler)
VEK_END_EVENT_TABLE(AdaptedWindow, VEKCppEventHandler)

// The document: answers IDocument with the fake and records its close question.
class HostDocument final : public DTrevoDocument {
 public:
  // Sends requests for IDocument to the fake, so that whoever asks the real document for its
  // interface ends up with top. Other ids, and all ids while no face is set, get the real
  // document's answer.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IDocument && face) return face->QueryInterface(iid, out);
    return DTrevoDocument::QueryInterface(iid, out);
  }
  bool CanClose() override {
    // Counted on every call, so a test can tell a question that was never put from one answered
    // with yes.
    ++closeQuestions;
    return agrees;
  }
  IDocument *face = nullptr;
  int closeQuestions = 0;
  bool agrees = true;
};

// Stands in for the site a host is linked to and logs the two notices the host sends while it
// closes. The kind is chosen at construction: an MDI child by default, or a floating frame for the
// test in which the notices differ.
class RecordingSite final : public TrevoViewSiteLink {
 public:
  explicit RecordingSite(Log &log, Kind kind = Kind::MdiChild) : log(log), kind(kind) {}
  Kind SiteKind() const override { return kind; }
  void ViewIsCondemned(TrevoView &) override { log.push_back("site condemned"); }
  void ViewWindowGoing(TrevoView &) override { log.push_back("site window going"); }
  Log &log;
  Kind kind;
};

// The frame: keeps the title its view gives it.
class TitleFrame final : public owl::TWindow {
 public:
  TitleFrame() : owl::TWindow(nullptr, u"Frame") {}
  bool SetDocTitle(LPCWSTR text, int index) override {
    title = text;
    titleIndex = index;
    return true;
  }
  std::u16string title;
  // Starts at -1, so that an index of 0 is known to come from a call.
  int titleIndex = -1;
};

struct TraceLine {
  std::string group, text;
};

// Keeps the info-level lines and drops the other levels. The group's name and the text are copied
// at once, so the lines can be examined after tracing has been switched off.
class TraceCapture final : public utl::trace::AbstractTraceLogger {
 public:
  void Log(uint64_t, uint32_t groupId, int32_t level, const char *, int32_t, const char *,
           const char *message) override {
    if (level == utl::trace::kLevelInfo)
      lines.push_back({utl::trace::GetGroupName(groupId), message});
  }
  std::vector<TraceLine> lines;
};

// Puts a real document and a real frame window around the fake view class, view and site. The log
// is declared before the fakes that refer to it and so outlives them; the document and the frame
// are plain pointers because TearDown deletes them while the fakes still exist.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureFramework();
    qv::testing::ResetWindowSystem();
    // The class is registered once for the process, since a second registration of the same name
    // would fail. The result is kept in the static, so a failed registration stops each later test
    // as well.
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"QvHostedChild";
      return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    doc = new HostDocument();
    doc->InitDoc();
    // Set after InitDoc, so that during InitDoc the document still answers for itself; every host
    // made later starts from the fake.
    doc->face = &top;
    viewClass.view = &view;
    frame = new TitleFrame();
    frame->Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    frame->Attr.W = 300;
    frame->Attr.H = 200;
    ASSERT_TRUE(frame->Create());
  }
  void TearDown() override {
    // Tests delete their hosts before this point. The frame goes ahead of the document, and the
    // window system is reset after both.
    delete frame;
    delete doc;
    qv::testing::ResetWindowSystem();
  }
  // A host of the fake class, made and shown in the frame.
  TrevoExtensionView *Host(DWORD viewId = 0x00010001, bool create = true) {
    // The parent and the site link are set before Create, because creation already passes the
    // title to the frame and the window needs its parent. The caller owns the host. The default
    // id, 0x00010001, means instance 1 and number 1; without create the host has its view but no
    // window.
    auto *host = new TrevoExtensionView(0, &viewClass, *doc, viewId);
    host->SetParent(frame);
    host->SetSiteLink(&site);
    if (create) EXPECT_TRUE(host->Create());
    return host;
  }

  owl::TApplication app{u"HostTest"};
  Log log;
  FakeDocument top{"top", log};
  FakeView view{log};
  FakeViewClass viewClass;
  HostDocument *doc = nullptr;
  TitleFrame *frame = nullptr;
  RecordingSite site{log};
};

TEST_F(HostTest, TheTargetIsTheFirstDocumentDepthFirstThatAnswersTheRequiredInterfaces) {
  FakeDocument a{"a", log}, a1{"a1", log}, b{"b", log};
  // The tree is top with the children a and b, and a1 below a. Depth first, that is the order top,
  // a, a1, b.
  top.children = {&a, &b};
  a.children = {&a1};
  struct Case {
    const char *what;
    std::vector<const GUID *> required;
    std::vector<std::pair<FakeDocument *, std::vector<GUID>>> answering;
    bool listsInterfaces, topHasSite;
    const FakeDocument *expected;
  } cases[] = {
      {"empty list: the document", {}, {}, true, true, &top},
      {"only a sub-document", {&IID_IFirstNeed}, {{&b, {IID_IFirstNeed}}}, true, true, &b},
      {"depth first: a's child before b",
       {&IID_IFirstNeed},
       {{&a1, {IID_IFirstNeed}}, {&b, {IID_IFirstNeed}}},
       true,
       true,
       &a1},
      {"every listed interface",
       {&IID_IFirstNeed, &IID_ISecondNeed},
       {{&a, {IID_IFirstNeed}}, {&b, {IID_IFirstNeed, IID_ISecondNeed}}},
       true,
       true,
       &b},
      {"none qualifies", {&IID_IFirstNeed}, {}, true, true, nullptr},
      {"no enumerator", {}, {}, false, true, nullptr},
      {"no document site", {}, {}, true, false, nullptr},
  };
  for (const Case &c : cases) {
    // Answers are cleared for each case, so a document that the case does not name cannot qualify
    // through ids left from the case before.
    for (FakeDocument *d : {&top, &a, &a1, &b}) d->answers.clear();
    for (const auto &[d, ids] : c.answering) d->answers = ids;
    viewClass.required = c.required;
    viewClass.listsInterfaces = c.listsInterfaces;
    top.hasSite = c.topHasSite;
    CComPtr<IDocument> found = TrevoExtensionView::FindTargetDocument(&viewClass, &top);
    // Casting a null pointer gives null again, so the same comparison also serves the cases that
    // expect no target.
    EXPECT_EQ(found.p, static_cast<IDocument *>(const_cast<FakeDocument *>(c.expected))) << c.what;
  }
  // The view is made for the target and attached to it once its window exists.
  viewClass.required = {&IID_IFirstNeed};
  viewClass.listsInterfaces = true;
  top.hasSite = true;
  for (FakeDocument *d : {&top, &a, &a1}) d->answers.clear();
  b.answers = {IID_IFirstNeed};
  TrevoExtensionView *host = Host();
  EXPECT_EQ(viewClass.target, static_cast<IDocument *>(&b));
  EXPECT_EQ(host->TargetDocument(), static_cast<IDocument *>(&b));
  EXPECT_EQ(log, (Log{"create window", "attach b"}));
  delete host;
}

TEST_F(HostTest, TheViewIdNumbersTheHostedViewAndTheHandlerAndNamesTheDestructorTrace) {
  TraceCapture capture;
  utl::trace::CurrentLogger.store(&capture);
  const char16_t *names[] = {u"TrevoApp", u"TrevoCtors", u"TrevoDtors", u"TrevoAppUIDestroy"};
  for (const char16_t *g : names) utl::trace::TraceGroup on(g, true);
  // The long-lived group objects are asked to update after the logger and the switches have been
  // set, so that the trace lines below reach the capture.
  for (auto *g : {&utl::trace::groups::TrevoApp, &utl::trace::groups::TrevoCtors,
                  &utl::trace::groups::TrevoDtors, &utl::trace::groups::TrevoAppUIDestroy})
    g->UpdateLogger();

  // The halves of 0x00030002 differ, instance 3 and number 2, so an exchange of the two would show
  // in the checks.
  TrevoExtensionView *host = Host(0x00030002);
  EXPECT_EQ(view.number, 2u);
  EXPECT_EQ(view.second, 3u);
  ASSERT_NE(host->Handler(), nullptr);
  EXPECT_EQ(host->Handler()->ViewId(), 0x00030002u);
  EXPECT_EQ(host->GetViewId(), (std::pair<DWORD, DWORD>{viewClass.classId, 0x00030002u}));
  EXPECT_EQ(host->Instance(), 3);
  EXPECT_EQ(host->SubIndex(), 2);
  // Renumbering passes each half on and keeps the other.
  host->Handler()->SetViewNumber(7);
  EXPECT_EQ(host->Handler()->ViewId(), 0x00030007u);
  host->Handler()->SetViewInstanceId(4);
  EXPECT_EQ(host->Handler()->ViewId(), 0x00040007u);
  EXPECT_EQ(view.number, 7u);
  EXPECT_EQ(view.second, 4u);
  // Puts the id back to instance 3 and number 2, which the pattern for the destructor's line
  // expects below.
  host->Handler()->SetViewId(0x00030002);
  EXPECT_EQ(view.number, 2u);
  EXPECT_EQ(view.second, 3u);
  host->Close();
  delete host;

  for (const char16_t *g : names) utl::trace::TraceGroup off(g, false);
  // The capture is a local of this test, so the logger is taken away and the groups are updated
  // again before it goes out of scope.
  utl::trace::CurrentLogger.store(nullptr);
  for (auto *g : {&utl::trace::groups::TrevoApp, &utl::trace::groups::TrevoCtors,
                  &utl::trace::groups::TrevoDtors, &utl::trace::groups::TrevoAppUIDestroy})
    g->UpdateLogger();

  // Gives the first line that matches the whole pattern, not just a part of it. The pointer leads
  // into the captured lines and stays valid because nothing is captured any more.
  auto find = [&](const std::string &pattern) -> const TraceLine * {
    for (const TraceLine &line : capture.lines)
      if (std::regex_match(line.text, std::regex(pattern))) return &line;
    return nullptr;
  };
  // Each entry pairs a pattern with the group its line must belong to; the order of the lines is
  // not checked. The number 196610 is the view id 0x00030002 in decimal, 3 * 65536 + 2. The
  // destructor's enter and exit lines are expected in the constructors' group, and its line with
  // the view id in TrevoDtors.
  struct Expect {
    const char *pattern, *group;
  } expected[] = {
      {"TrevoView::TrevoView", "TrevoApp"},
      {"TrevoExtensionView::TrevoExtensionView - enter", "TrevoCtors"},
      {"TrevoExtensionView::TrevoExtensionView: Created view of type Test View num \\+ instance "
       "196610",
       "TrevoCtors"},
      {"TrevoExtensionView::TrevoExtensionView - exit", "TrevoCtors"},
      {"TrevoExtensionView::SetupWindow", "TrevoApp"},
      {"TrevoExtensionView::Close - enter IsCondemed \\(\\) 0", "TrevoApp"},
      {"TrevoExtensionView::Close called with TrevoMDIChild as site", "TrevoApp"},
      {"TrevoExtensionView::EvDestroy TWindow \\* 0x[0-9A-F]+", "TrevoApp"},
      {"TrevoExtensionView::EvDestroy - enter", "TrevoAppUIDestroy"},
      {"TrevoExtensionView::EvDestroy - exit", "TrevoAppUIDestroy"},
      {"TrevoExtensionView::~TrevoExtensionView - enter", "TrevoCtors"},
      {"TrevoExtensionView::~TrevoExtensionView: Test View viewId ViewId: Type = .+, Instance "
       "= 3, Number = 2",
       "TrevoDtors"},
      {"TrevoExtensionView::~TrevoExtensionView - exit", "TrevoCtors"},
      {"TrevoView::~TrevoView", "TrevoApp"},
  };
  for (const Expect &e : expected) {
    const TraceLine *line = find(e.pattern);
    ASSERT_NE(line, nullptr) << e.pattern;
    // The group is looked for within the registered name, so a name that carries more text around
    // it is accepted.
    EXPECT_NE(line->group.find(e.group), std::string::npos) << e.pattern << " in " << line->group;
  }
}

// While second is visible, first is not the last visible view and closes without a question. Once
// second is hidden the document decides: the count goes to 1 with its no and to 2 with its yes,
// and stays at 2 when the hosted view has already refused.
TEST_F(HostTest, OnlyTheLastVisibleViewAsksTheDocumentAndAHostedNoKeepsTheViewOpen) {
  TrevoExtensionView *first = Host(0x00010001);
  TrevoExtensionView *second = Host(0x00010002);
  EXPECT_TRUE(first->CanClose());
  EXPECT_EQ(doc->closeQuestions, 0);
  second->ShowWindow(SW_HIDE);
  doc->agrees = false;
  EXPECT_FALSE(first->CanClose());
  EXPECT_EQ(doc->closeQuestions, 1);
  doc->agrees = true;
  EXPECT_TRUE(first->CanClose());
  // The hosted view's answer is asked first; a no keeps the view and its document.
  log.clear();
  view.agrees = false;
  EXPECT_FALSE(first->CanClose());
  EXPECT_EQ(log, Log{"view can close"});
  EXPECT_EQ(doc->closeQuestions, 2);
  delete second;
  delete first;
}

// Close condemns the view first and tells the site, then the window goes: the site hears of it,
// the hosted view gets its event and loses its window, and is itself closed last. The second call
// still returns S_OK but adds no line.
TEST_F(HostTest, CloseActsOnceAndDestroysInOrder) {
  TrevoExtensionView *host = Host();
  const HWND handle = host->GetHandle();
  const HWND child = view.child;
  ASSERT_TRUE(::IsWindow(child));
  log.clear();
  EXPECT_EQ(host->Close(), S_OK);
  EXPECT_EQ(host->Close(), S_OK);
  EXPECT_EQ(log, (Log{"site condemned", "site window going", "event 0x80050004", "destroy window",
                      "view close"}));
  EXPECT_TRUE(host->IsCondemned());
  EXPECT_FALSE(::IsWindow(handle));
  EXPECT_EQ(host->ClientWindow(), nullptr);
  // The destructor closes the hosted view again; the frame, told already, hears nothing.
  log.clear();
  delete host;
  EXPECT_EQ(log, Log{"view close"});
}

TEST_F(HostTest, AFloatingFrameIsToldOnceAndAnUncondemnedMdiChildAtTheEnd) {
  RecordingSite floating(log, TrevoViewSiteLink::Kind::FrameViewSite);
  TrevoExtensionView *host = Host();
  host->SetSiteLink(&floating);
  host->Close();
  delete host;
  // The count covers both Close and the destructor, so 1 means that the destructor did not tell
  // the floating frame again.
  EXPECT_EQ(std::count(log.begin(), log.end(), "site condemned"), 1);
  // A view that was never condemned tells its MDI child as it goes.
  host = Host(0x00010001, false);
  log.clear();
  delete host;
  // In the destructor the hosted view is closed before the site is told, the reverse of the order
  // in Close. No window lines appear because this host was made without a window.
  EXPECT_EQ(log, (Log{"view close", "site condemned"}));
}

// WM_CLOSE by itself neither destroys the window nor reaches the view or the site. Destroy then
// gives the same teardown as Close but without "site condemned", because nothing has condemned the
// view.
TEST_F(HostTest, WmCloseLeavesTheHostAndTheFrameDecides) {
  TrevoExtensionView *host = Host();
  log.clear();
  host->SendMessage(WM_CLOSE);
  EXPECT_TRUE(host->IsWindow());
  EXPECT_TRUE(log.empty());
  // Destroyed by its frame, the host still runs its ordered teardown.
  host->Destroy(0);
  EXPECT_EQ(log, (Log{"site window going", "event 0x80050004", "destroy window", "view close"}));
  delete host;
}

// A new host gives its frame the title at once: the document's title and the view's name.
TEST_F(HostTest, ANewHostTitlesItsFrame) {
  // The document's title and the view's name are set before the host is made, since this test
  // makes no later call that would pass a title to the frame.
  doc->SetTitle(u"Rec0");
  view.name = ZEL::String(u"Chart");
  TrevoExtensionView *host = Host();
  EXPECT_EQ(frame->title, u"Rec0: Chart");
  delete host;
}

TEST_F(HostTest, TitlesSizingAndFaces) {
  TrevoExtensionView *host = Host();
  doc->SetTitle(u"Rec1");
  doc->DataInfo()->SetDirty(true);
  view.name = ZEL::String(u"Chart");
  // Both arguments are ignored: the host builds the title itself, adds an asterisk for the changed
  // document and passes index 0. GetTitle gives the same text without the asterisk.
  EXPECT_TRUE(host->SetDocTitle(u"ignored", 3));
  EXPECT_EQ(frame->title, u"Rec1: Chart*");
  EXPECT_EQ(frame->titleIndex, 0);
  EXPECT_EQ(std::u16string(host->GetTitle().c_str()), u"Rec1: Chart");
  EXPECT_EQ(std::u16string(host->GetViewName()), u"Chart");
  // A host without a window sets no title.
  TrevoExtensionView *unmade = Host(0x00010002, false);
  EXPECT_FALSE(unmade->SetDocTitle(u"x", 0));
  delete unmade;

  // Sizing the host has to carry the child from 5,5 to the origin and stretch it from 10 by 10 to
  // 120 by 80.
  host->MoveWindow(0, 0, 120, 80);
  RECT r{};
  ::GetWindowRect(view.child, &r);
  // The rectangle is in screen coordinates, so its corner is converted to the host's client area
  // before it is compared with 0,0. Width and height are differences and need no conversion.
  POINT origin{r.left, r.top};
  ::ScreenToClient(host->GetHandle(), &origin);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_EQ(r.bottom - r.top, 80);

  // The host answers only IClientWindowSite; its count never deletes it.
  CComPtr<IUnknown> face;
  EXPECT_EQ(host->Site()->QueryInterface(IID_IClientWindowSite, reinterpret_cast<void **>(&face.p)),
            S_OK);
  EXPECT_EQ(face.p, static_cast<IUnknown *>(host->Site()));
  face.Release();
  IClientWindowSite *site = host->Site();
  qv::testing::ExpectFaces(site, {QV_FACE(IUnknown, site), QV_FACE(IClientWindowSite, site)},
                           {&IID_IClientWindow, &IID_IDocView});
  void *other = nullptr;
  EXPECT_EQ(host->Site()->QueryInterface(IID_IClientWindow, &other), E_NOINTERFACE);
  EXPECT_EQ(host->Site()->QueryInterface(IID_IDocView, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // The host counts the hosted child as its own window, but not the frame that surrounds the host.
  EXPECT_TRUE(host->VnIsWindow(view.child));
  EXPECT_FALSE(host->VnIsWindow(frame->GetHandle()));
  delete host;
}

TEST_F(HostTest, ActivationFrameFlagsAndTheActiveSite) {
  FakeDocument other{"other", log};  // outlives the reference activated holds
  TrevoExtensionView *host = Host();
  log.clear();
  CComPtr<IUnknown> activated;
  // Attach takes over the reference that OnActivate returns without adding another; a plain
  // assignment would leave one reference too many.
  activated.Attach(host->OnActivate());
  EXPECT_EQ(log, Log{"view activate"});
  EXPECT_EQ(activated.p, static_cast<IUnknown *>(static_cast<IDocView2 *>(&view)));
  view.activation = static_cast<IDocument *>(&other);
  activated.Attach(host->OnActivate());
  EXPECT_EQ(activated.p, static_cast<IUnknown *>(static_cast<IDocument *>(&other)));
  view.activation = nullptr;

  // Class flag 0x08 decides the returned value and 0x10 the value written through the pointer,
  // independently of each other: 0x18 gives true for both.
  struct Flags {
    DWORD classFlags, creationFlags;
    bool result, fixed;
  } table[] = {
      {0, 0, false, false}, {0x08, 0, true, false}, {0x10, 0, false, true}, {0x18, 0, true, true}};
  for (const Flags &f : table) {
    viewClass.flags = f.classFlags;
    // Starts as the opposite of the expected value, so the check fails if GetFrameFlags leaves it
    // unwritten.
    bool fixed = !f.fixed;
    EXPECT_EQ(host->GetFrameFlags(&fixed), f.result) << f.classFlags;
    EXPECT_EQ(fixed, f.fixed) << f.classFlags;
  }
  viewClass.flags = 0;
  // Here 0x10 comes from the creation flags while the class flags are 0, which shows that either
  // source is enough to set fixed.
  auto *flagged = new TrevoExtensionView(0x10, &viewClass, *doc, 0x00010002);
  bool fixed = false;
  EXPECT_FALSE(flagged->GetFrameFlags(&fixed));
  EXPECT_TRUE(fixed);
  delete flagged;

  VARIANT_BOOL active = VARIANT_TRUE;
  EXPECT_FALSE(host->IsActiveView());
  IClientWindowSite *current = nullptr;
  // The source is asked anew at each question, so changing the local current is enough to change
  // the answer. It refers to that local by reference and is therefore cleared before the test
  // ends.
  TrevoExtensionView::SetActiveSiteSource([&] { return current; });
  current = host->Site();
  EXPECT_TRUE(host->IsActiveView());
  host->IsActive(&active);
  EXPECT_EQ(active, VARIANT_TRUE);
  current = nullptr;
  host->IsActive(&active);
  EXPECT_EQ(active, VARIANT_FALSE);
  TrevoExtensionView::SetActiveSiteSource(nullptr);
  delete host;
}

TEST_F(HostTest, OnlyMessagesForThisViewReachTheHostedHandler) {
  TrevoExtensionView *host = Host(0x00030002);
  IMessageHandler *handler = host->Handler();
  auto send = [&](DWORD id, DWORD flags, ULONGLONG address) {
    CComPtr<IMessage> m;
    VEKMessageMaker::Get()->MakeMessage(id, flags, address, nullptr, nullptr, &m.p);
    return handler->HandleMessage(m);
  };
  // The view id goes into the high 32 bits and the class id into the low ones, as in GetViewId of
  // the fake view. The second address differs only in the view number, 1 in place of 2.
  const ULONGLONG mine = ULONGLONG(0x00030002) << 32 | viewClass.classId;
  const ULONGLONG others = ULONGLONG(0x00030001) << 32 | viewClass.classId;
  send(0x80110001, 0, 0);
  send(0x80110002, VEKMSG_FOR_VIEW, others);
  send(0x80110003, VEKMSG_FOR_VIEW, mine);
  send(0x80110004, VEKMSG_FOR_ACTIVE_VIEW, 0);
  // The message without flags and the one with this view's full address arrive. The one for a
  // sibling of the same class and instance is held back, and so is the one for the active view, as
  // this test makes no host active.
  EXPECT_EQ(view.handler.seen, (std::vector<DWORD>{0x80110001, 0x80110003}));
  view.handler.answer = 1;
  // The hosted handler's answer has to come back through the host's handler to the sender.
  EXPECT_EQ(send(0x80110005, 0, 0), 1);
  delete host;
}

TEST_F(HostTest, AViewThatCannotBeMadeOrShownLeavesAnEmptyHost) {
  // No view: every hosted face is null and the host still makes its window and closes.
  viewClass.view = nullptr;
  TrevoExtensionView *empty = Host();
  EXPECT_EQ(empty->HostedView(), nullptr);
  EXPECT_EQ(empty->ClientWindow(), nullptr);
  EXPECT_EQ(std::u16string(empty->GetViewName()), u"");
  empty->NotifyHostedView();
  EXPECT_EQ(empty->Close(), S_OK);
  delete empty;
  // A client window that fails is not attached.
  viewClass.view = &view;
  view.failCreate = true;
  log.clear();
  TrevoExtensionView *host = Host();
  // No "attach top" follows, since the view is attached to its document only when it has a window.
  EXPECT_EQ(log, Log{"create window"});
  EXPECT_EQ(host->ChildWindow(), nullptr);
  log.clear();
  host->NotifyHostedView();
  int record[2] = {};
  // Both events still arrive although there is no child window, so telling the hosted view does
  // not depend on one.
  host->SiteNotification(SiteNotification::EnterSizeMove, record);
  EXPECT_EQ(log, (Log{"event 0x80050006", "event 0x80080000"}));
  delete host;
}

TEST_F(HostTest, AnAdaptedViewClosedFromTheDocumentSideTakesItsHostAlongOnce) {
  VEKOwlDocViewClass<AdaptedWindow> adapted(nullptr, &VEKConstId<0x7E570002>,
                                            ZEL::String(u"Adapted"), nullptr, 0);
  top.answers = {IID_IDocView2};  // what the adaptor's class requires
  auto *host = new TrevoExtensionView(0, &adapted, *doc, 0x00010001);
  host->SetParent(frame);
  host->SetSiteLink(&site);
  ASSERT_TRUE(host->Create());
  auto *window = dynamic_cast<AdaptedWindow *>(host->ChildWindow());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetParentO(), host);
  // The hosted view is a real framework window here and not the fake, so "create window" is
  // missing and only the document's side logs anything.
  EXPECT_EQ(log, Log{"attach top"});
  EXPECT_EQ(std::u16string(host->GetViewName()), u"Adapted");
  const HWND handle = host->GetHandle();
  log.clear();
  // One request takes down the host's window and condemns the host, and each notice is logged
  // once. Deleting the host afterwards must add nothing, or the document would be asked to close
  // the same view twice.
  host->RequestClose();
  EXPECT_FALSE(::IsWindow(handle));
  EXPECT_TRUE(host->IsCondemned());
  EXPECT_EQ(log, (Log{"site condemned", "site window going", "close view top"}));
  log.clear();
  delete host;
  EXPECT_TRUE(log.empty());
}

// A class the registry knows by id is made through the factory and lands in an MDI child: the
// host is the child's client and linked to it, the hosted window sits in the host, the current
// context answers whether the host is active, and either side may go first.
TEST_F(HostTest, AFactoryMadeViewLandsInAnMdiChildWhoseClientIsTheHost) {
  // Another test in the same process may have registered the command class already, so it is
  // registered only when it is missing.
  if (!VEK::GetCommandClass())
    VEK::GetClassRegistry()->RegisterClassObject(VEK::CommandClassObject());
  constexpr DWORD kClassId = 0x7E570005;
  // The registry keeps its classes for the process.
  static FakeViewClass *registered = [] {
    auto *made = new FakeViewClass;
    made->classId = kClassId;
    VEK::GetClassRegistry()->RegisterClassObject(made);
    return made;
  }();
  // The registered class outlives this fixture, so it is pointed at the current fixture's view on
  // each run.
  registered->view = &view;
  // An id the registry does not know gives null, not an empty host.
  EXPECT_EQ(ViewFactory::CreateView(0, kClassId + 1, *doc, 0x00010001), nullptr);

  auto *client = new owl::TMDIClient();
  auto mdiFrame = std::make_unique<owl::TDecoratedMDIFrame>(u"Frame", owl::TResId(), *client);
  mdiFrame->Attr.W = 900;
  mdiFrame->Attr.H = 700;
  mdiFrame->Attr.Style |= WS_VISIBLE;
  ASSERT_TRUE(mdiFrame->Create());
  trevotest::CallLog calls;
  auto main = std::make_unique<trevotest::FakeMainFrame>(mdiFrame->GetHandle(), &calls);
  main->client = client->GetHandle();

  // Both orders of destruction run against the same MDI frame, each with a host and a child of its
  // own.
  for (const bool hostGoesFirst : {true, false}) {
    SCOPED_TRACE(hostGoesFirst ? "host deleted first" : "child deleted first");
    auto *host =
        dynamic_cast<TrevoExtensionView *>(ViewFactory::CreateView(0, kClassId, *doc, 0x00010001));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->HostedView(), static_cast<IDocView *>(&view));
    EXPECT_EQ(host->ViewClassId(), kClassId);
    EXPECT_FALSE(host->IsActiveView());  // in no frame yet
    auto *child = new TrevoMDIChild(*client, nullptr, host->Hosted(), false, false);
    // The link exists as soon as the child is constructed, before it has a window.
    EXPECT_EQ(host->SiteLink(), static_cast<TrevoViewSiteLink *>(child));
    ASSERT_TRUE(child->Create());
    qv::testing::PumpUntilIdle();
    EXPECT_EQ(child->GetClientWindow(), static_cast<owl::TWindow *>(host));
    EXPECT_EQ(host->GetParentH(), child->GetHandle());
    ASSERT_NE(view.child, nullptr);
    EXPECT_EQ(::GetParent(view.child), host->GetHandle());
    EXPECT_EQ(child->GetExtensionView(), host);
    EXPECT_EQ(child->GetSiteName().ToUtf8(), host->GetTitle().ToUtf8());

    // This makes the child's context the current one, which turns the answer of IsActiveView from
    // false to true.
    child->EstablishMenuToolBarContext();
    EXPECT_TRUE(host->IsActiveView());

    if (hostGoesFirst) {
      // The child survives its host, but condemned, without a view and with window id 0, so
      // deleting it below has no host to take along.
      delete host;
      EXPECT_EQ(child->View(), nullptr);
      EXPECT_TRUE(child->IsCondemned());
      EXPECT_EQ(child->GetWindowId(), 0u);
    }
    delete child;  // takes a remaining host with it
    EXPECT_TRUE(doc->GetViews().empty());
    EXPECT_EQ(TrevoAppContext::FindContext(child), nullptr);
  }
  mdiFrame->Destroy();
  mdiFrame.reset();
  main.reset();
  ViewSiteBase::ClearWindowMenu();
}

// The lookup goes by the high half of the view id: 0x00030002 is found with 3, while 2, its view
// number, finds nothing.
TEST_F(HostTest, TheDataObjectFindsAViewByTheInstanceItsIdCarries) {
  TrevoExtensionView *host = Host(0x00030002);
  IDocument *face = doc->DataInfo()->DocumentInterface();
  CComPtr<IUnknown> found;
  ASSERT_EQ(face->GetClassHandler(3, &found.p, nullptr), S_OK);
  EXPECT_EQ(found.p, static_cast<IUnknown *>(static_cast<IDocView2 *>(&view)));
  // Another instance, or the view number, finds nothing and still answers S_OK.
  for (DWORD other : {2u, 9u}) {
    CComPtr<IUnknown> none;
    EXPECT_EQ(face->GetClassHandler(other, &none.p, nullptr), S_OK) << other;
    EXPECT_EQ(none.p, nullptr) << other;
  }
  // Without an out pointer nothing is written, and the lookup still succeeds.
  EXPECT_EQ(face->GetClassHandler(3, nullptr, nullptr), S_OK);
  // After the host is deleted the document must no longer find its view; the lookup then gives
  // null and still succeeds.
  delete host;
  CComPtr<IUnknown> gone;
  EXPECT_EQ(face->GetClassHandler(3, &gone.p, nullptr), S_OK);
  EXPECT_EQ(gone.p, nullptr);
}

}  // namespace

// The Document object's Print and GetViewPos reach the views the hosts hold: Print the main
// view (Framework+2, instance 1) by its address, GetViewPos the window of the view type named.
TEST_F(HostTest, TheDocumentObjectPrintsOnTheMainViewAndGivesAViewsPosition) {
  ASSERT_EQ(ZEL::RegisterTypeLibrary(), S_OK);
  // Set before the host is made, as the view copies the class id on creation and Print looks for a
  // view of this class.
  viewClass.classId = VEKIds::Framework_2();
  TrevoExtensionView *host = Host(0x00010001);
  doc->AttachAutomationObject();
  ASSERT_NE(doc->Automation(), nullptr);
  CComPtr<ZEL::IZELTrevoDocument> automation;
  doc->Automation()->QueryInterface(ZEL::IID_IZELTrevoDocument,
                                    reinterpret_cast<void **>(&automation.p));
  ASSERT_TRUE(automation);

  // Messages that arrived while the host was being set up are dropped, so the list shows only what
  // Print sends.
  view.handler.seen.clear();
  EXPECT_TRUE(SUCCEEDED(automation->Print(VARIANT_TRUE)));
  EXPECT_EQ(view.handler.seen, std::vector<DWORD>{VEKIds::PrintMsg});

  IMessageFactory *names = COMClassObjectAccessor<IMessageFactory>::Get();
  ASSERT_NE(names, nullptr);
  // GetViewPos is given the type of a view by name, so the class id needs a registered name first.
  names->RegisterIdName(viewClass.classId, ZEL::String(u"MainTestView").AsInterface());
  ::SetWindowPos(frame->GetHandle(), nullptr, 40, 30, 300, 200, SWP_NOZORDER);
  RECT expected{};
  ::GetWindowRect(host->GetHandle(), &expected);
  VARIANT value;
  VariantInit(&value);
  BSTR type = SysAllocString(u"MainTestView");
  ASSERT_EQ(automation->GetViewPos(type, &value), S_OK);
  SysFreeString(type);
  ASSERT_EQ(value.vt, VT_ARRAY | VT_VARIANT);
  ASSERT_EQ(value.parray->rgsabound[0].cElements, 4u);
  std::vector<double> sides;
  // The array holds one VARIANT per side, in the order left, top, right, bottom. Each contains a
  // plain double, which needs no clearing; the array itself is freed with value below.
  for (LONG i = 0; i < 4; ++i) {
    VARIANT side;
    VariantInit(&side);
    SafeArrayGetElement(value.parray, &i, &side);
    EXPECT_EQ(side.vt, VT_R8);
    sides.push_back(side.dblVal);
  }
  VariantClear(&value);
  EXPECT_EQ(sides, (std::vector<double>{double(expected.left), double(expected.top),
                                        double(expected.right), double(expected.bottom)}));
  EXPECT_GE(expected.left, 40);  // screen coordinates, not the frame's client ones

  // Another instance is not the main view.
  delete host;
  TrevoExtensionView *second = Host(0x00020001);
  // Without a host of instance 1 Print reports failure and does not fall back to the view of
  // instance 2.
  EXPECT_EQ(automation->Print(VARIANT_FALSE), E_FAIL);
  delete second;
}

namespace {

// The display face of a main view: only the position it reports.
class PositionDisplay final : public qv::ImmortalObject<IDataDisplay> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDataDisplay>(this, iid, out);
  }
  STDMETHODIMP GetNumChannels(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetShownRange(ULONGLONG *, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP ShowPosition(ULONGLONG, const DataKindRecord *, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP ScrollToPosition(ULONGLONG, const DataKindRecord *, DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetChannelLayout(DWORD, LONG, ChannelLayoutRecord *) override { return E_NOTIMPL; }
  // Writes the position even when the answer is S_FALSE, so a caller that ignored the result would
  // act on a position that was not reported.
  STDMETHODIMP GetPosition(ULONGLONG *position) override {
    *position = at;
    return answer;
  }
  STDMETHODIMP Print(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetValue(DWORD, LONG *) override { return E_NOTIMPL; }
  ULONGLONG at = 0;
  HRESULT answer = S_OK;
};

class GuideLinesSeen final : public trevotest::FakeHost {
 public:
  // Takes the place of the dialog, so the number of entries in seen is the number of dialogs that
  // would have been shown.
  void RunGuideLinesDialog(DocDataInfo &, const GuideLinesRequest &r) override {
    seen.push_back(r.conversion != nullptr);
  }
  std::vector<bool> seen;  // per dialog shown: whether it had a conversion
};

}  // namespace

// Channel 1 exists only in record 1: with no block given, no selection and no default
// record, the Guide Lines dialog takes the record of the position the main view
// (Framework+2, instance 1) reports.
TEST_F(HostTest, GuideLinesFallBackToTheRecordTheMainViewShows) {
  GuideLinesSeen services;
  Trevo::Host::Set(&services);
  DocDataInfo *data = doc->DataInfo();
  autotest::AddRecords(data, {{std::vector<float>(10, 1.f)},
                              {std::vector<float>(10, 1.f), std::vector<float>(10, 2.f)}});
  PositionDisplay display;
  view.display = &display;
  // The message is answered with 1 whether or not a dialog comes up, so only the host's list tells
  // the attempts apart.
  const auto open = [&] {
    CComPtr<IMessage> m;
    Trevo::RecordWriter w;
    w.U32(1).U32(0x7FFFFFFF);
    VEKMessageMaker::Get()->MakeMessage(VEKIds::OpenGuideLinesDialog, 0, 0, nullptr, w.Data(),
                                        &m.p);
    EXPECT_EQ(data->HandleDocumentMessage(m, 0, 0), 1);
  };
  open();  // no main view yet
  viewClass.classId = VEKIds::Framework_2();
  TrevoExtensionView *other = Host(0x00020001);  // instance 2 is not the main view
  // The record is in the high 32 bits and the place within it in the low ones: record 1, place 3.
  display.at = 1ull << 32 | 3;
  open();
  delete other;
  TrevoExtensionView *main = Host(0x00010001);
  display.at = 0ull << 32 | 3;  // record 0 lacks the channel
  open();
  display.answer = S_FALSE;
  display.at = 1ull << 32 | 3;
  open();  // no position reported
  display.answer = S_OK;
  open();
  // Of the five attempts only the last has all that is needed: a view of instance 1, a reported
  // position and a record that contains the channel. The single entry proves that the other four
  // showed no dialog.
  EXPECT_EQ(services.seen, std::vector<bool>{true});
  delete main;
  // The display is a local and the view a member of the fixture, so the view lets go of it before
  // the test ends.
  view.display = nullptr;
  trevotest::RestoreHost();
}
