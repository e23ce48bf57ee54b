// View objects, their windows, and view classes.
#include "framework/testing/views_fixtures.h"
#include "platform/testing/com_faces.h"

namespace viewtest {
namespace {

using ClassA = TestViewClass<0x00230005>;
using ClassB = TestViewClass<0x00240005>;

// A failed creation is recorded and the test runs on: ASSERT cannot be used here, as it needs a
// function that returns void.
CComPtr<IDocView> MakeView(IViewClass &viewClass, IDocument *document) {
  CComPtr<IDocView> view;
  EXPECT_EQ(viewClass.CreateView(0, document, &view.p), S_OK);
  return view;
}

// The returned pointer holds a reference of its own, so the face stays valid to the end of an
// expression such as ClientOf(view)->CreateWindow(...).
CComPtr<IClientWindow> ClientOf(IDocView *view) {
  CComPtr<IClientWindow> client;
  view->QueryInterface(&client.p);
  return client;
}

// Windows made through site become children of the frame. The views are locals of the test bodies,
// so they are released before the document, the site and the view class they were made with.
class ViewWindowTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    frame = std::make_unique<TWindow>(nullptr, u"Frame");
    frame->Create();
    site.parent = frame->GetHandle();
  }
  // The frame's window, with the children still under it, ends before the base fixture is taken
  // down.
  void TearDown() override {
    frame.reset();
    ViewTest::TearDown();
  }
  std::unique_ptr<TWindow> frame;
  Site site;
  Document document;
  ClassA viewClass{&app};
};

TEST_F(ViewWindowTest, CreateWindowTwiceFailsTheSecondTimeAndKeepsTheSite) {
  CComPtr<IDocView> view = MakeView(viewClass, &document);
  CComPtr<IClientWindow> client = ClientOf(view);
  HWND first = nullptr;
  ASSERT_EQ(client->CreateWindow(&site, &first), S_OK);
  EXPECT_EQ(::GetParent(first), frame->GetHandle());

  Site other;
  other.parent = frame->GetHandle();
  HWND second = reinterpret_cast<HWND>(1);
  EXPECT_EQ(client->CreateWindow(&other, &second), E_FAIL);
  // Still one window made, and the first site kept: the refusal comes before a window is built or
  // the site is replaced.
  EXPECT_EQ(TestWindow::made, 1);
  CComPtr<IClientWindowSite> kept;
  client->GetSite(&kept.p);
  EXPECT_EQ(kept.p, &site);

  EXPECT_EQ(client->CreateWindow(nullptr, &second), E_FAIL);  // still the window first
  EXPECT_EQ(view->Close(), S_OK);
  EXPECT_EQ(TestWindow::gone, 1);
  EXPECT_FALSE(::IsWindow(first));
}

TEST_F(ViewWindowTest, CreateWindowRefusesSitesWithoutAParent) {
  CComPtr<IDocView> view = MakeView(viewClass, &document);
  CComPtr<IClientWindow> client = ClientOf(view);
  HWND window = nullptr;
  // Without a window a null site gets E_POINTER, while the test above gets E_FAIL for the same
  // argument once a window exists. That fixes the order of the two checks.
  EXPECT_EQ(client->CreateWindow(nullptr, &window), E_POINTER);
  // This site keeps the parent a new Site starts with. Being refused, it must not be remembered
  // either, so GetSite still gives null below.
  Site orphan;
  EXPECT_EQ(client->CreateWindow(&orphan, &window), E_FAIL);
  EXPECT_EQ(TestWindow::made, 0);
  CComPtr<IClientWindowSite> kept;
  client->GetSite(&kept.p);
  EXPECT_EQ(kept.p, nullptr);
}

TEST_F(ViewWindowTest, DestroyWindowDeletesOnlyWindowsUnderAForeignParent) {
  // Made straight through the Windows API, so the test holds no TWindow for this handle.
  HWND foreign = ::CreateWindowExW(0, frame->GetClassName(), u"Foreign", WS_CHILD, 0, 0, 10, 10,
                                   frame->GetHandle(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(foreign);
  Site foreignSite;
  foreignSite.parent = foreign;
  CComPtr<IDocView> aliased = MakeView(viewClass, &document);
  HWND w1 = nullptr;
  ASSERT_EQ(ClientOf(aliased)->CreateWindow(&foreignSite, &w1), S_OK);
  EXPECT_EQ(::GetParent(w1), foreign);
  // Under the foreign parent DestroyWindow ends the view's window at once, but the parent window
  // itself has to survive.
  EXPECT_EQ(ClientOf(aliased)->DestroyWindow(), S_OK);
  EXPECT_FALSE(::IsWindow(w1));
  EXPECT_TRUE(::IsWindow(foreign));
  EXPECT_EQ(TestWindow::GetWindowPtr(foreign), nullptr);  // the alias went with it

  CComPtr<IDocView> owned = MakeView(viewClass, &document);
  HWND w2 = nullptr;
  ASSERT_EQ(ClientOf(owned)->CreateWindow(&site, &w2), S_OK);
  // Under the frame the same call answers S_OK and leaves the window to its parent: gone stays at
  // 1 from the first half and reaches 2 only when the frame ends.
  EXPECT_EQ(ClientOf(owned)->DestroyWindow(), S_OK);
  EXPECT_TRUE(::IsWindow(w2));  // the frame's child, destroyed with it
  EXPECT_EQ(TestWindow::gone, 1);
  // TearDown resets the frame once more, which does nothing on an empty pointer.
  frame.reset();
  EXPECT_EQ(TestWindow::gone, 2);
}

TEST_F(ViewWindowTest, CloseDuringACloseDoesNothing) {
  CComPtr<IDocView> view = MakeView(viewClass, &document);
  HWND window = nullptr;
  ASSERT_EQ(ClientOf(view)->CreateWindow(&site, &window), S_OK);
  // Starts as a failure, so a callback that never runs makes the test fail.
  HRESULT inner = E_UNEXPECTED;
  // The document calls Close again from within the outer Close. The inner call must answer S_OK
  // without starting a second round, so the document, the site and the window each count one
  // close.
  document.onCloseView = [&](IDocView *v) { inner = v->Close(); };
  EXPECT_EQ(view->Close(), S_OK);
  EXPECT_EQ(inner, S_OK);
  EXPECT_EQ(document.closes, 1);
  EXPECT_EQ(site.closes, 1);
  EXPECT_EQ(TestWindow::gone, 1);
  // A Close after the finished one also answers S_OK and does not tell the document again.
  EXPECT_EQ(view->Close(), S_OK);
  EXPECT_EQ(document.closes, 1);
}

TEST_F(ViewWindowTest, ASiteThatRefusesStopsTheClose) {
  CComPtr<IDocView> view = MakeView(viewClass, &document);
  HWND window = nullptr;
  ASSERT_EQ(ClientOf(view)->CreateWindow(&site, &window), S_OK);
  // S_FALSE passes SUCCEEDED, so the refusal shows only in the exact value. The close stops before
  // the document is told and leaves the window alive, and the view can still be closed once the
  // site agrees.
  site.closeAnswer = S_FALSE;
  EXPECT_EQ(view->Close(), S_FALSE);
  EXPECT_TRUE(::IsWindow(window));
  EXPECT_EQ(document.closes, 0);
  site.closeAnswer = S_OK;
  EXPECT_EQ(view->Close(), S_OK);
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(document.closes, 1);
}

TEST_F(ViewWindowTest, CanCloseAsksTheWindowThenTheDocument) {
  // The field questions is how often the document was asked: 0 when there is no window or the
  // window refuses, 1 once the window agrees. A view without a window cannot be closed this way,
  // even though both others would agree.
  struct Case {
    bool window, windowAgrees, documentAgrees;
    HRESULT answer;
    VARIANT_BOOL ok;
    int questions;
  } cases[] = {
      {false, true, true, S_FALSE, VARIANT_FALSE, 0},
      {true, false, true, S_FALSE, VARIANT_FALSE, 0},
      {true, true, false, S_FALSE, VARIANT_FALSE, 1},
      {true, true, true, S_OK, VARIANT_TRUE, 1},
  };
  for (const Case &c : cases) {
    // A new document for each case starts the question count afresh. It is declared before the
    // view, so the view lets go of it first.
    Document doc;
    doc.agreesToClose = c.documentAgrees;
    CComPtr<IDocView> view = MakeView(viewClass, &doc);
    if (c.window) {
      HWND window = nullptr;
      ASSERT_EQ(ClientOf(view)->CreateWindow(&site, &window), S_OK);
      // Window() is on no interface, so the test casts down from the view's face to the concrete
      // TestView to reach the window and set its answer.
      static_cast<TestView *>(static_cast<IDocView2 *>(view.p))->Window()->agrees = c.windowAgrees;
    }
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an answer left unwritten fails the
    // comparison below.
    VARIANT_BOOL ok = 7;
    EXPECT_EQ(view->CanClose(&ok), c.answer) << c.window << c.windowAgrees << c.documentAgrees;
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(doc.closeQuestions, c.questions);
    // CanClose only asks. The window has to be ended here, before the next case makes another
    // under the same site.
    view->Close();
  }
}

TEST_F(ViewWindowTest, TheViewIsTheProxyOfItsWindow) {
  CComPtr<IDocView> view = MakeView(viewClass, &document);
  HWND window = nullptr;
  ASSERT_EQ(ClientOf(view)->CreateWindow(&site, &window), S_OK);
  TestWindow *w = static_cast<TestView *>(static_cast<IDocView2 *>(view.p))->Window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->viewClass, static_cast<IViewClass *>(&viewClass));
  EXPECT_EQ(w->document, &document);
  CComPtr<IVEKCommandHandler> commands;
  ASSERT_EQ(view->QueryInterface(&commands.p), S_OK);
  // Both answers come through the view's command face: one command is taken and counted by the
  // window, the other gets S_FALSE.
  EXPECT_EQ(commands->OnCommand(0x00230010), S_OK);
  EXPECT_EQ(w->commands, 1);
  EXPECT_EQ(commands->OnCommand(0x00230011), S_FALSE);

  CComPtr<IZELString> title;
  ASSERT_EQ(view->GetTitle(&title.p), S_OK);
  EXPECT_EQ(ZEL::String::FromInterface(title), ZEL::String(u"Test view"));
  view->Close();
  EXPECT_EQ(commands->OnCommand(0x00230010), S_OK);  // the proxy without its window
  // The pointer must be emptied before its address is handed out again, or the reference to the
  // first string would be lost.
  title.Release();
  view->GetTitle(&title.p);
  // With its window gone the view's title changes from "Test view" to "Test views".
  EXPECT_EQ(ZEL::String::FromInterface(title), ZEL::String(u"Test views"));
}

TEST_F(ViewWindowTest, ActivateReachesTheViewClassAndTheDocument) {
  RecordingAgg agg;
  viewClass.agg = &agg;
  CComPtr<IDocView> view = MakeView(viewClass, &document);
  EXPECT_EQ(view->Activate(), S_OK);
  EXPECT_EQ(agg.activated, view.p);
  EXPECT_EQ(document.activeView, view.p);
  // The aggregate is a local of this test, so the fixture's view class must drop the pointer
  // before it goes out of scope.
  viewClass.agg = nullptr;
}

// ---------------------------------------------------------------------------------------

TEST_F(ViewTest, TheViewCountFollowsTheLivingViews) {
  // The class and the document are declared before the views, so they outlive them even if an
  // assertion ends the test early.
  ClassA viewClass;
  Document document;
  CComPtr<IDocView> a = MakeView(viewClass, &document);
  CComPtr<IDocView> b = MakeView(viewClass, &document);
  DWORD count = 0;
  viewClass.GetViewCount(0, &count);
  EXPECT_EQ(count, 2u);
  // Releasing the last reference is enough to lower the count; no Close is needed.
  a.Release();
  viewClass.GetViewCount(0, &count);
  EXPECT_EQ(count, 1u);
  b.Release();
  viewClass.GetViewCount(0, &count);
  EXPECT_EQ(count, 0u);
}

TEST_F(ViewTest, ViewIdsCarryTheOwnClassIdAndBothNumbers) {
  ClassA a;
  ClassB b;
  Document document;
  CComPtr<IDocView> va = MakeView(a, &document), vb = MakeView(b, &document);
  CComPtr<IDocView2> two;
  ASSERT_EQ(va->QueryInterface(&two.p), S_OK);
  // The high half of the id holds the second number above the low 16 bits of the view number.
  // 0x10005 is cut to 0x0005, and with 2 above it the half reads 0x00020005; the low half is the
  // class id.
  two->SetViewNumber(0x10005);
  two->SetSecondNumber(2);
  ULONGLONG id = 0;
  va->GetViewId(&id);
  EXPECT_EQ(DWORD(id >> 32), 0x00020005u);
  EXPECT_EQ(DWORD(id), 0x00230005u);
  vb->GetViewId(&id);
  // No numbers were set on this view, so its high half is 0 and the whole id equals the class id.
  EXPECT_EQ(id, 0x00240005u);
  // All three view ids answer the one face.
  CComPtr<IUnknown> v1, v2;
  va->QueryInterface(IID_IView, reinterpret_cast<void **>(&v1.p));
  va->QueryInterface(IID_IDocView, reinterpret_cast<void **>(&v2.p));
  EXPECT_EQ(v1.p, v2.p);
  EXPECT_EQ(v1.p, static_cast<IUnknown *>(two.p));
}

TEST_F(ViewTest, TheViewAnswersItsFaceTable) {
  ClassA viewClass;
  Document document;
  CComPtr<IDocView> view = MakeView(viewClass, &document);
  auto *base = dynamic_cast<DocWindowViewBase *>(view.p);
  ASSERT_NE(base, nullptr);
  // The object reaches IUnknown through several interfaces, so each expected face is named by an
  // explicit cast. The pointer expected for IUnknown is the IClientWindow one, not the IDocView2
  // one the check starts from.
  IDocView2 *docView = base;
  qv::testing::ExpectFaces(
      docView,
      {QV_FACE(IUnknown, static_cast<IClientWindow *>(base)), QV_FACE(IDocView, docView),
       QV_FACE(IView, docView), QV_FACE(IDocView2, docView),
       QV_FACE(IClientWindow, static_cast<IClientWindow *>(base)),
       QV_FACE(IClientWindowActivate, static_cast<IClientWindowActivate *>(base)),
       QV_FACE(IObserver, static_cast<IObserver *>(base)),
       QV_FACE(IVEKCommandHandler, static_cast<IVEKCommandHandler *>(base)),
       QV_FACE(IMessageHandler, static_cast<IMessageHandler *>(base))},
      {&IID_IViewClass, &IID_IDocument, &IID_IClientWindowSite});
}

TEST_F(ViewTest, ViewClassesNameThemselves) {
  ClassA plain;
  // Gets an internal name and a shown name that differ, so mixing up the two getters would be
  // noticed.
  VEKOwlDocViewClass<TestWindow> shown(nullptr, &VEKConstId<0x00230006>, ZEL::String(u"Inner"),
                                       nullptr, 0x12, u"Shown");
  CComPtr<IZELString> name;
  plain.GetName(&name.p);
  EXPECT_EQ(ZEL::String::FromInterface(name), ZEL::String(u"TestViews"));
  name.Release();
  shown.GetName(&name.p);
  EXPECT_EQ(ZEL::String::FromInterface(name), ZEL::String(u"Shown"));
  BSTR internal = nullptr;
  ASSERT_EQ(shown.GetInternalName(&internal), S_OK);
  EXPECT_EQ(std::u16string(internal), u"Inner");
  // The internal name is a BSTR that the caller frees, unlike the string objects above, which
  // CComPtr releases.
  SysFreeString(internal);
  DWORD flags = 0;
  shown.GetFlags(&flags);
  EXPECT_EQ(flags, 0x12u);
  // The aggregate answers for the class.
  CComPtr<IViewClassAggBase> agg;
  EXPECT_EQ(shown.QueryInterface(IID_IViewClassAggBase, reinterpret_cast<void **>(&agg.p)), S_OK);
  EXPECT_EQ(shown.Initialise(), S_OK);
}

TEST_F(ViewTest, TheInterfaceEnumeratorStopsAtItsEnd) {
  ClassA viewClass;
  CComPtr<IEnumInterface> items;
  ASSERT_EQ(viewClass.EnumInterfaces(&items.p), S_OK);
  const GUID *got[2] = {nullptr, nullptr};
  // 9 is a count no call here can give, so an unwritten value would stand out.
  ULONG fetched = 9;
  EXPECT_EQ(items->Next(2, got, nullptr), E_POINTER);
  EXPECT_EQ(items->Next(1, nullptr, &fetched), E_POINTER);
  // The two refused calls must not have moved the position, or the single entry would be gone.
  // Asking for 2 where 1 is left gives S_FALSE with a count of 1.
  EXPECT_EQ(items->Next(2, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(*got[0], IID_IDocView2);
  // The count pointer may be null when one item is asked for, so the answer here is the end of the
  // list and not E_POINTER.
  EXPECT_EQ(items->Next(1, got, nullptr), S_FALSE);

  EXPECT_EQ(items->Reset(), S_OK);
  CComPtr<IEnumInterface> copy;
  ASSERT_EQ(items->Clone(&copy.p), S_OK);
  // Skipping 2 where 1 is left reports S_FALSE, and it moves this enumerator only.
  EXPECT_EQ(items->Skip(2), S_FALSE);
  EXPECT_EQ(copy->Next(1, got, nullptr), S_OK);  // the copy kept its own place
  EXPECT_EQ(copy->Clone(nullptr), E_POINTER);
}

}  // namespace
}  // namespace viewtest
