// The side bar in a decorated frame: the grip along its right edge (3 pixels, the width the
// pointer gives, the limits the frame sets), a second close, the active query, and the main
// frame's bookkeeping: hidden at width 0, shown again at the last width; with a view, its
// window inside the bar's edges and the document told when the bar goes.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/messaging/eventtable.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/testing/com_faces.h"
#include "platform/testing/com_stubs.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "platform/win/metrics.h"
#include "platform/win/window.h"
#include "trevo/frames/sidebar.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/frame_fixtures.h"

namespace trevotest {
namespace {

using ZEL::QuorvaneSideBar;

TEST(SideBarGrip, TheLastThreePixelsGripAndThePointerGivesTheWidth) {
  EXPECT_TRUE(QuorvaneSideBar::InGrip({249, 10}, 252, 400));
  EXPECT_FALSE(QuorvaneSideBar::InGrip({248, 10}, 252, 400));
  EXPECT_FALSE(QuorvaneSideBar::InGrip({252, 10}, 252, 400));
  struct Case {
    int x, width, expected;
  } cases[] = {
      {100, 252, 103},  // left of the grip: x + 3
      {249, 252, -1},   // within the grip: unchanged
      {252, 252, -1},   // the right edge itself
      {300, 252, 300},  // right of the edge: x
  };
  for (const Case &c : cases) EXPECT_EQ(QuorvaneSideBar::GripWidthAt(c.x, c.width), c.expected);
  // Never below 24 nor past the frame's client width less 200, scaled by DPI.
  EXPECT_EQ(QuorvaneSideBar::ClampWidth(-5, 1000, 96), 24);
  EXPECT_EQ(QuorvaneSideBar::ClampWidth(900, 1000, 96), 800);
  EXPECT_EQ(QuorvaneSideBar::ClampWidth(900, 1000, 144), 700);
  EXPECT_EQ(QuorvaneSideBar::ClampWidth(10, 1000, 144), 36);
  EXPECT_EQ(QuorvaneSideBar::ClampWidth(100, 150, 96), 24);  // a frame too narrow for any room
}

class SideBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new owl::TDecoratedFrame(nullptr, u"Main", new owl::TWindow(nullptr, u"client"));
    frame->Attr.W = 1000;
    frame->Attr.H = 600;
    frame->Attr.Style |= WS_VISIBLE;
    ASSERT_TRUE(frame->Create());
    bars = std::make_unique<Trevo::SideBars>(*frame);
  }
  void TearDown() override {
    bars.reset();
    frame->Destroy();
    delete frame;
    qv::testing::ResetWindowSystem();
  }
  QuorvaneSideBar *Bar(FakeDocument &document) {
    auto *bar = new QuorvaneSideBar(nullptr, document.Face(), 0);
    bar->Attr.H = 400;
    bars->SetSideBar(bar, document.Face());
    return bar;
  }
  static int Width(owl::TWindow *w) {
    RECT r{};
    ::GetWindowRect(w->GetHandle(), &r);
    return r.right - r.left;
  }
  owl::TDecoratedFrame *frame = nullptr;
  std::unique_ptr<Trevo::SideBars> bars;
  FakeDocument a{"a"}, b{"b"};
};

TEST_F(SideBarTest, TheGripDragsTheWidthWithinTheFramesLimits) {
  QuorvaneSideBar *bar = Bar(a);
  ASSERT_EQ(Width(bar), 252);
  const HWND h = bar->GetHandle();
  // A press left of the grip starts nothing.
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, h, {248, 50});
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(bar->IsDragging());
  qv::testing::MouseAt(qv::win::MouseEvent::Move, h, {100, 50});
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(Width(bar), 252);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, h, {100, 50});
  qv::testing::PumpUntilIdle();
  // At width - 3 it drags: inside the strip nothing changes, left of it x + 3.
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, h, {249, 50});
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(bar->IsDragging());
  qv::testing::MouseAt(qv::win::MouseEvent::Move, h, {250, 50});
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(Width(bar), 252);
  qv::testing::MouseAt(qv::win::MouseEvent::Move, h, {140, 50});
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(Width(bar), 143);
  qv::testing::MouseAt(qv::win::MouseEvent::Move, h, {2, 50});
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(Width(bar), 24);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, h, {2, 50});
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(bar->IsDragging());
  EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(SideBarTest, HiddenAtWidthZeroAndShownAgainAtTheLastWidth) {
  EXPECT_FALSE(bars->ShowSideBar(false, a.Face()));  // no current document
  QuorvaneSideBar *bar = Bar(a);
  EXPECT_EQ(bars->Current(), a.Face());
  ::SetWindowPos(bar->GetHandle(), nullptr, 0, 0, 180, 400, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(bars->ShowSideBar(false, a.Face()));
  EXPECT_EQ(Width(bar), 0);
  EXPECT_TRUE(bars->ShowSideBar(true, a.Face()));
  EXPECT_EQ(Width(bar), 180);
  // The client lies right of the side bar.
  RECT client{};
  ::GetWindowRect(frame->GetClientWindow()->GetHandle(), &client);
  POINT left{client.left, client.top};
  ::ScreenToClient(frame->GetHandle(), &left);
  EXPECT_EQ(left.x, 180);

  // Another document's side bar takes the place at its own width, which the frame keeps.
  QuorvaneSideBar *other = new QuorvaneSideBar(nullptr, b.Face(), 0);
  bars->SetSideBar(other, b.Face());
  EXPECT_EQ(bars->Current(), b.Face());
  EXPECT_EQ(Width(bar), 0);
  EXPECT_EQ(Width(other), 252);
  // Removing the side bar of a document that is not current leaves the current one shown.
  EXPECT_TRUE(bars->ShowSideBar(true, a.Face()));
  bars->RemoveSideBar(b.Face());
  EXPECT_EQ(bars->Current(), a.Face());
  EXPECT_EQ(Width(bar), 252);
}

// A document its side-bar views are made for: a site and a handler that keeps the messages.
class ViewDocument : public FakeDocument, public IDocumentSite {
 public:
  class Handler final : public MessageHandler {
   public:
    STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
      DWORD id = 0;
      message->GetId(&id);
      const void *data = nullptr;
      DWORD record[4] = {};
      if (SUCCEEDED(message->GetData(&data)) && data) std::memcpy(record, data, sizeof record);
      seen.push_back({id, record[1], record[2], record[3]});
      return 0;
    }
    std::vector<std::vector<DWORD>> seen;
  };
  ViewDocument() : FakeDocument("viewed") { handler = new Handler(); }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IDocumentSite) {
      *out = static_cast<IDocumentSite *>(this);
      return S_OK;
    }
    if (iid == IID_IMessageHandler) return handler->QueryInterface(iid, out);
    return FakeDocument::QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  QV_NOTIMPL(AddChildDocument, IDocument *)
  QV_NOTIMPL(RemoveChildDocument, IDocument *)
  QV_NOTIMPL(EnumChildDocuments, IEnumDocuments **)
  QV_NOTIMPL(SetContainer, void *)
  QV_NOTIMPL(AddPart, IDocument *, DWORD, IUnknown *, DWORD, IZELString *, IZELString **)
  QV_NOTIMPL(RelayToChildren8, DWORD)
  QV_NOTIMPL(RelayToChildren9, DWORD, const WCHAR *, DWORD, void *, void *)
  QV_NOTIMPL(RelayToChildren10, DWORD, void *)
  QV_NOTIMPL(RelayToChildren11, DWORD, void *)
  QV_NOTIMPL(CreateChildDocument, DWORD, IStorage *, IZELString *, DWORD, DWORD, IDocument **)
  QV_NOTIMPL(ExcludeName, IZELString *)
  QV_NOTIMPL(GetPersistStorageDocument, DWORD, IPersistStorageDocument **)
  QV_NOTIMPL(AddChildHandler, IUnknown *)
  QV_NOTIMPL(RemoveChildHandler, IUnknown *)
  CComPtr<Handler> handler;
};

// The view a side bar hosts: a plain child window of the bar.
class BarView final : public IDocView, public IClientWindow {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDocView) *out = static_cast<IDocView *>(this);
    if (iid == IID_IClientWindow) *out = static_cast<IClientWindow *>(this);
    return *out ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  QV_NOTIMPL(GetTitle, IZELString **)
  QV_NOTIMPL(CanClose, VARIANT_BOOL *)
  STDMETHODIMP Close() override {
    ++closes;
    return S_OK;
  }
  STDMETHODIMP SetViewNumber(DWORD) override { return S_OK; }
  QV_NOTIMPL(GetViewNumber, DWORD *)
  QV_NOTIMPL(GetViewId, ULONGLONG *)
  QV_NOTIMPL(Activate)
  QV_NOTIMPL(GetViewClass, IViewClass **)
  QV_NOTIMPL(GetDocument, IDocument **)
  QV_NOTIMPL(Reserved12, IUnknown **)
  STDMETHODIMP CreateWindow(IClientWindowSite *site, HWND *window) override {
    givenSite = site;
    HWND parent = nullptr;
    site->GetWindowHandle(&parent);
    child = MakeSiteWindow(true, parent);
    *window = child;
    return child ? S_OK : E_FAIL;
  }
  STDMETHODIMP DestroyWindow() override {
    if (child) ::DestroyWindow(child);
    child = nullptr;
    return S_OK;
  }
  STDMETHODIMP Reserved5() override { return S_OK; }
  QV_NOTIMPL(GetSite, IClientWindowSite **)
  HWND child = nullptr;
  int closes = 0;
  IClientWindowSite *givenSite = nullptr;
};

// A view class that asks nothing of its document.
class BarViewClass final : public IViewClass {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out =
        (iid == IID_IUnknown || iid == IID_IViewClass) ? static_cast<IViewClass *>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetClassId(DWORD *id) override {
    *id = kClassId;
    return S_OK;
  }
  QV_NOTIMPL(GetGuid, const GUID **)
  QV_NOTIMPL(GetName, IZELString **)
  QV_NOTIMPL(IsOtherGuid, const GUID *)
  QV_NOTIMPL(GetInternalName, BSTR *)
  QV_NOTIMPL(GetModule, HMODULE *)
  QV_NOTIMPL(GetFlags, DWORD *)
  QV_NOTIMPL(Initialise)
  STDMETHODIMP CreateView(DWORD, IDocument *, IDocView **out) override {
    *out = &view;
    return S_OK;
  }
  STDMETHODIMP EnumInterfaces(IEnumInterface **items) override {
    *items = new InterfaceEnum(nullptr, nullptr, nullptr);
    (*items)->AddRef();
    return S_OK;
  }
  QV_NOTIMPL(ViewCountUp, IDocView *)
  QV_NOTIMPL(ViewCountDown, IDocView *)
  QV_NOTIMPL(GetViewCount, DWORD, DWORD *)
  QV_NOTIMPL(CreateCommandGroup, IVEKCommandHandler *)
  static constexpr DWORD kClassId = 0x7E570020;
  BarView view;
};


TEST_F(SideBarTest, ItsViewLiesInsideTheEdgesAndTheDocumentHearsWhenItGoes) {
  EnsureFramework();
  ViewDocument document;
  BarViewClass viewClass;
  auto *bar = new QuorvaneSideBar(&viewClass, document.Face(), 0);
  bar->Attr.H = 400;
  bars->SetSideBar(bar, document.Face());
  const HWND child = viewClass.view.child;
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(::GetParent(child), bar->GetHandle());
  // The bar's site is one face with a count that never ends it.
  IClientWindowSite *site = viewClass.view.givenSite;
  ASSERT_NE(site, nullptr);
  qv::testing::ExpectFaces(site, {QV_FACE(IUnknown, site), QV_FACE(IClientWindowSite, site)},
                           {&IID_IClientWindow, &IID_IDocView});
  EXPECT_EQ(site->AddRef(), 2u);
  EXPECT_EQ(site->Release(), 1u);
  const int ex = ::GetSystemMetrics(SM_CXEDGE), ey = ::GetSystemMetrics(SM_CYEDGE);
  ::SetWindowPos(bar->GetHandle(), nullptr, 0, 0, 252, 400, SWP_NOMOVE | SWP_NOZORDER);
  RECT place{};
  ::GetWindowRect(child, &place);
  ::MapWindowPoints(nullptr, bar->GetHandle(), reinterpret_cast<POINT *>(&place), 2);
  EXPECT_EQ(place.left, ex);
  EXPECT_EQ(place.top, ey);
  EXPECT_EQ(place.right - place.left, 252 - 2 * ex);
  EXPECT_EQ(place.bottom - place.top, 400 - 2 * ey);

  bar->Destroy();
  EXPECT_FALSE(::IsWindow(child));
  delete bar;
  EXPECT_GE(viewClass.view.closes, 1);
  // {20, the view class, not shown} to the top document.
  ASSERT_EQ(document.handler->seen.size(), 1u);
  EXPECT_EQ(document.handler->seen[0],
            (std::vector<DWORD>{VEKIds::OpenCloseSidebar, 20, BarViewClass::kClassId, 0}));
}

TEST_F(SideBarTest, ASecondCloseSendsNothingAndNoContextMeansInactive) {
  QuorvaneSideBar *bar = Bar(a);
  VARIANT_BOOL active = VARIANT_TRUE;
  EXPECT_EQ(bar->IsActive(&active), S_OK);
  EXPECT_EQ(active, VARIANT_FALSE);
  EXPECT_EQ(bar->IsActive(nullptr), E_POINTER);
  EXPECT_EQ(bar->Close(), S_OK);
  EXPECT_FALSE(::IsWindow(bar->GetHandle()));
  EXPECT_EQ(bar->Close(), S_OK);
  HWND parent = reinterpret_cast<HWND>(1);
  EXPECT_EQ(bar->GetWindowHandle(&parent), S_OK);
  EXPECT_EQ(parent, nullptr);
}

}  // namespace
}  // namespace trevotest
