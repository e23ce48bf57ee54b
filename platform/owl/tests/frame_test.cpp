// Frames: command routing, document titles, accelerators, placement, frame-size
// notifications; layout windows and decorated frames; the MDI frame, client and children.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/owl/owl.h"
#include "platform/testing/win_testing.h"

using namespace owl;

namespace {

constexpr uint CM_FOCUS = 501;   // handled by the focus window and the client
constexpr uint CM_CLIENT = 502;  // handled by the client and the frame
constexpr uint CM_FRAME = 503;   // handled by the frame only
constexpr uint CM_OPEN = 301;    // "KEYS": Ctrl+O

std::vector<std::string> g_log;

std::string Text(const TRect &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// The rectangle of a child in its parent's client coordinates.
TRect ChildRect(const TWindow &w) {
  TRect r = w.GetWindowRect();
  ::MapWindowPoints(nullptr, ::GetParent(w.GetHandle()), reinterpret_cast<POINT *>(&r), 2);
  return r;
}

class TFocusWin : public TWindow {
 public:
  explicit TFocusWin(TWindow *parent) : TWindow(parent) {}
  void CmFocus() { g_log.push_back("focus"); }
  void CeFocus(TCommandEnabler &ce) {
    g_log.push_back("enable@focus");
    ce.Enable(true);
  }
  DECLARE_RESPONSE_TABLE(TFocusWin);
};
DEFINE_RESPONSE_TABLE1(TFocusWin, TWindow)
EV_COMMAND(CM_FOCUS, CmFocus), EV_COMMAND_ENABLE(CM_FOCUS, CeFocus), END_RESPONSE_TABLE;

class TClientWin : public TWindow {
 public:
  TClientWin() : TWindow(static_cast<TWindow *>(nullptr)) {}
  void CmFocus() { g_log.push_back("client:focus"); }
  void CmClient() { g_log.push_back("client"); }
  DECLARE_RESPONSE_TABLE(TClientWin);
};
DEFINE_RESPONSE_TABLE1(TClientWin, TWindow)
EV_COMMAND(CM_FOCUS, CmFocus), EV_COMMAND(CM_CLIENT, CmClient), END_RESPONSE_TABLE;

class TTestFrame : public TFrameWindow {
 public:
  TTestFrame(TWindow *client, LPCWSTR title = u"App")
      : TWindow(nullptr, title), TFrameWindow(nullptr, title, client) {}
  void CmClient() { g_log.push_back("frame:client"); }
  void CmFrame() { g_log.push_back("frame"); }
  void CmOpen() { g_log.push_back("open"); }
  DECLARE_RESPONSE_TABLE(TTestFrame);
};
// clang-format off
DEFINE_RESPONSE_TABLE1(TTestFrame, TFrameWindow)
  EV_COMMAND(CM_CLIENT, CmClient),
  EV_COMMAND(CM_FRAME, CmFrame),
  EV_COMMAND(CM_OPEN, CmOpen),
END_RESPONSE_TABLE;
// clang-format on

// Records the frame-size notifications it hears.
class TSizeListener : public TWindow {
 public:
  explicit TSizeListener(TWindow *parent) : TWindow(parent) {}
  TResult FrameSize(TParam1 type, TParam2 size) {
    auto *s = reinterpret_cast<TSize *>(size);
    g_log.push_back("framesize " + std::to_string(type) + " " + std::to_string(s->cx));
    return 0;
  }
  DECLARE_RESPONSE_TABLE(TSizeListener);
};
DEFINE_RESPONSE_TABLE1(TSizeListener, TWindow)
EV_MESSAGE(WM_OWLFRAMESIZE, FrameSize), END_RESPONSE_TABLE;

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    qv::testing::ResetWindowSystem();
  }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
  TApplication app{u"OwlTest"};
};

TEST_F(FrameTest, CommandsGoToTheFocusChainThenTheClientThenTheFrame) {
  auto *client = new TClientWin;
  auto *focus = new TFocusWin(client);
  TTestFrame frame(client);
  frame.Create();
  frame.ShowWindow(SW_SHOW);
  ASSERT_EQ(client->GetParentO(), &frame);
  // The client fills the frame's client area.
  EXPECT_EQ(Text(ChildRect(*client)), Text(frame.GetClientRect()));

  focus->SetFocus();
  EXPECT_EQ(frame.GetCommandTarget(), focus->GetHandle());
  for (uint id : {CM_FOCUS, CM_CLIENT, CM_FRAME}) frame.SendMessage(WM_COMMAND, id, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"focus", "client", "frame"}));

  // Without the focus inside the frame, the client is the target.
  g_log.clear();
  ::SetFocus(nullptr);
  EXPECT_EQ(frame.GetCommandTarget(), client->GetHandle());
  frame.SendMessage(WM_COMMAND, CM_FOCUS, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"client:focus"}));

  // Enablers take the same road; one addressed from outside the frame stays at the frame.
  focus->SetFocus();
  g_log.clear();
  TCommandEnabler inside(CM_FOCUS, frame.GetHandle());
  frame.EvCommandEnable(inside);
  EXPECT_TRUE(inside.GetHandled());
  EXPECT_EQ(g_log, (std::vector<std::string>{"enable@focus"}));
  TCommandEnabler frameOnly(CM_CLIENT, frame.GetHandle());
  frame.EvCommandEnable(frameOnly);
  EXPECT_TRUE(frameOnly.GetEnabled() && frameOnly.GetHandled());  // the client has a handler
  HWND outsider = ::CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                    nullptr, nullptr);
  g_log.clear();
  TCommandEnabler foreign(CM_FOCUS, outsider);
  frame.EvCommandEnable(foreign);
  EXPECT_FALSE(foreign.GetHandled());
  EXPECT_TRUE(g_log.empty());
  ::DestroyWindow(outsider);
}

TEST_F(FrameTest, DocTitlesJoinTheCaptionTheNameAndTheIndex) {
  struct Case {
    const char16_t *caption;
    const char16_t *doc;
    int index;
    const char16_t *want;
  };
  const Case cases[] = {
      {u"App", u"night.qv", 0, u"App - night.qv"},
      {u"App", u"night.qv", 2, u"App - night.qv:2"},
      {u"App", nullptr, 0, u"App"},
      {u"App", u"night.qv", -1, u"App"},
      {u"", u"night.qv", 3, u"night.qv:3"},
  };
  for (const Case &c : cases) {
    TTestFrame frame(nullptr, c.caption);
    frame.Create();
    EXPECT_TRUE(frame.SetDocTitle(c.doc, c.index));
    EXPECT_EQ(frame.GetWindowText(), tstring(c.want));
    // The caption itself is kept.
    EXPECT_EQ(tstring(frame.GetCaption()), tstring(c.caption));
  }
  // A child passes the title up to its frame.
  TTestFrame frame(nullptr, u"App");
  auto *child = new TWindow(&frame);
  frame.Create();
  EXPECT_TRUE(child->SetDocTitle(u"a.qv", 0));
  EXPECT_EQ(frame.GetWindowText(), tstring(u"App - a.qv"));
}

TEST_F(FrameTest, AcceleratorsOfTheAttrTableReachTheFrameThroughTheFocusWindow) {
  auto *client = new TClientWin;
  auto *focus = new TFocusWin(client);
  TTestFrame frame(client);
  frame.Attr.AccelTable = TResId(u"KEYS");
  frame.Create();
  frame.ShowWindow(SW_SHOW);
  focus->SetFocus();
  ASSERT_TRUE(frame.GetAccelerators());
  BYTE keys[256] = {};
  keys[VK_CONTROL] = 0x80;
  ::SetKeyboardState(keys);
  MSG msg{focus->GetHandle(), WM_KEYDOWN, 'O', 0, 0, {0, 0}};
  EXPECT_TRUE(app.ProcessAppMsg(msg));
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(g_log, (std::vector<std::string>{"open"}));
  // Without Ctrl the key is not an accelerator.
  keys[VK_CONTROL] = 0;
  ::SetKeyboardState(keys);
  g_log.clear();
  EXPECT_FALSE(app.ProcessAppMsg(msg));
  EXPECT_TRUE(g_log.empty());
}

// Logs what the frame is asked to hold, by the names of the windows.
class THoldFrame : public TTestFrame {
 public:
  using TTestFrame::TTestFrame;
  std::map<HWND, std::string> names;
  bool HoldFocusHWnd(HWND hLose, HWND hGain) override {
    bool held = TTestFrame::HoldFocusHWnd(hLose, hGain);
    g_log.push_back("hold " + names[hLose] + "->" + (names.count(hGain) ? names[hGain] : "?") +
                    (held ? " held" : ""));
    return held;
  }
};

TEST_F(FrameTest, AChildLosingTheFocusIsHeldAndTheFocusComesBackOnReactivation) {
  auto *client = new TClientWin;
  auto *a = new TFocusWin(client);
  auto *b = new TFocusWin(client);
  THoldFrame frame(client);
  frame.Create();
  frame.ShowWindow(SW_SHOW);
  TWindow other(nullptr, u"Other");
  other.Attr.Style = WS_POPUP | WS_VISIBLE;
  other.Create();
  frame.names = {{a->GetHandle(), "A"}, {b->GetHandle(), "B"}, {other.GetHandle(), "O"}};
  ::SetActiveWindow(frame.GetHandle());
  a->SetFocus();
  HWND before = frame.GetRestoreFocus();
  g_log.clear();
  // Within the frame: asked and held, but not remembered.
  b->SetFocus();
  EXPECT_EQ(frame.GetRestoreFocus(), before);
  EXPECT_NE(before, b->GetHandle());
  // Out of the frame: remembered, and given back when the frame is active again.
  ::SetActiveWindow(other.GetHandle());
  EXPECT_EQ(frame.GetRestoreFocus(), b->GetHandle());
  ::SetActiveWindow(frame.GetHandle());
  EXPECT_EQ(::GetFocus(), b->GetHandle());
  EXPECT_EQ(g_log, (std::vector<std::string>{"hold A->B held", "hold B->O held"}));
  // The frame losing the focus itself is nothing to hold.
  g_log.clear();
  frame.SetFocus();
  ::SetActiveWindow(other.GetHandle());
  EXPECT_EQ(frame.GetRestoreFocus(), b->GetHandle());
}

TEST_F(FrameTest, AttrKeepsTheNormalRectangleAndChildrenHearEverySize) {
  TTestFrame frame(nullptr);
  new TSizeListener(&frame);
  frame.Create();
  frame.ShowWindow(SW_SHOW);
  g_log.clear();
  frame.MoveWindow(40, 50, 300, 200, true);
  auto attr = [&] {
    return std::to_string(frame.Attr.X) + "," + std::to_string(frame.Attr.Y) + "," +
           std::to_string(frame.Attr.W) + "," + std::to_string(frame.Attr.H);
  };
  EXPECT_EQ(attr(), "40,50,300,200");
  int clientWidth = frame.GetClientRect().Width();
  EXPECT_EQ(g_log.back(), "framesize 0 " + std::to_string(clientWidth));
  // Maximised and minimised, Attr still holds the normal rectangle.
  frame.ShowWindow(SW_MAXIMIZE);
  EXPECT_EQ(attr(), "40,50,300,200");
  EXPECT_EQ(g_log.back().rfind("framesize 2 ", 0), 0u);  // SIZE_MAXIMIZED
  frame.ShowWindow(SW_MINIMIZE);
  EXPECT_EQ(attr(), "40,50,300,200");
  frame.ShowWindow(SW_RESTORE);
  EXPECT_EQ(attr(), "40,50,300,200");
  frame.ShowWindow(SW_RESTORE);
  frame.SetWindowPos(nullptr, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(attr(), "40,50,320,240");
}

// ---- Layout ----

// A plain child of a fixed size, as a decoration.
TWindow *Bar(TWindow *parent, int w, int h) {
  auto *b = new TWindow(parent);
  b->Attr.Style = WS_CHILD | WS_VISIBLE;
  b->Attr.W = w;
  b->Attr.H = h;
  return b;
}

class TPopupDecoratedFrame : public TDecoratedFrame {
 public:
  explicit TPopupDecoratedFrame(TWindow *client, bool track = false)
      : TWindow(nullptr, u"Deco"), TDecoratedFrame(nullptr, u"Deco", client, track) {
    // No caption or border: the client area is the window.
    Attr.Style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    Attr.X = Attr.Y = 0;
    Attr.W = 400;
    Attr.H = 300;
  }
};

TEST_F(FrameTest, DecorationsOnTopBottomAndLeftFrameTheClientAtEverySize) {
  auto *client = new TWindow(static_cast<TWindow *>(nullptr));
  TPopupDecoratedFrame frame(client);
  TWindow *top1 = Bar(&frame, 0, 20), *top2 = Bar(&frame, 0, 10);
  TWindow *bottom = Bar(&frame, 0, 15), *left = Bar(&frame, 30, 0);
  frame.Insert(*top1, TDecoratedFrame::Top);
  frame.Insert(*top2, TDecoratedFrame::Top);
  frame.Insert(*bottom, TDecoratedFrame::Bottom);
  frame.Insert(*left, TDecoratedFrame::Left);
  frame.Create();
  struct Case {
    int w, h;
  };
  for (Case c : {Case{400, 300}, Case{640, 480}, Case{100, 60}, Case{31, 46}}) {
    frame.SetWindowPos(nullptr, 0, 0, c.w, c.h, SWP_NOMOVE | SWP_NOZORDER);
    std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
    EXPECT_EQ(Text(ChildRect(*top1)), Text(TRect(0, 0, c.w, 20))) << at;
    EXPECT_EQ(Text(ChildRect(*top2)), Text(TRect(0, 20, c.w, 30))) << at;
    EXPECT_EQ(Text(ChildRect(*bottom)), Text(TRect(0, c.h - 15, c.w, c.h))) << at;
    EXPECT_EQ(Text(ChildRect(*left)), Text(TRect(0, 30, 30, c.h - 15))) << at;
    EXPECT_EQ(Text(ChildRect(*client)), Text(TRect(30, 30, c.w, c.h - 15))) << at;
  }
  // A hidden decoration gives its room to the client.
  top2->ShowWindow(SW_HIDE);
  frame.Layout();
  EXPECT_EQ(Text(ChildRect(*client)), Text(TRect(30, 20, 31, 31)));
  EXPECT_EQ(frame.GetLocation(*top2), TDecoratedFrame::Top);
  EXPECT_EQ(frame.GetLocation(*client), TDecoratedFrame::None);
  EXPECT_THROW(frame.Insert(*Bar(&frame, 1, 1), TDecoratedFrame::None), TXOwl);
}

TEST_F(FrameTest, LayoutMetricsSolveRelativeToTheParentAndSiblings) {
  TLayoutWindow parent(nullptr, u"Layout");
  parent.Attr.Style = WS_POPUP | WS_VISIBLE;
  parent.Attr.W = 200;
  parent.Attr.H = 100;
  TWindow *a = Bar(&parent, 10, 10), *b = Bar(&parent, 10, 10);
  parent.Create();

  TLayoutMetrics ma;
  ma.SetMeasurementUnits(lmPixels);
  ma.X.Absolute(lmLeft, 5);
  ma.Y.PercentOf(lmParent, lmBottom, 25);
  ma.Width.PercentOf(lmParent, 50);
  ma.Height.Absolute(0);  // an absolute size of 0 is kept
  parent.SetChildLayoutMetrics(*a, ma);
  TLayoutMetrics mb;
  mb.SetMeasurementUnits(lmPixels);
  mb.X.RightOf(a, 4);
  mb.Y.SameAs(a, lmTop);
  mb.Width.SameAs(lmParent, lmRight);  // an edge: to the parent's right
  mb.Height.Absolute(8);
  parent.SetChildLayoutMetrics(*b, mb);
  parent.Layout();
  EXPECT_EQ(Text(ChildRect(*a)), "5,25,105,25");
  EXPECT_EQ(Text(ChildRect(*b)), "109,25,200,33");
  TLayoutMetrics got;
  EXPECT_TRUE(parent.GetChildLayoutMetrics(*b, got));
  EXPECT_EQ(got.X.RelWin, a);

  // Layout units follow the font height; removing a sibling's metrics keeps it as it is.
  mb.Height.Units = lmLayoutUnits;
  mb.Height.Absolute(8);
  parent.SetChildLayoutMetrics(*b, mb);
  EXPECT_TRUE(parent.RemoveChildLayoutMetrics(*a));
  EXPECT_FALSE(parent.RemoveChildLayoutMetrics(*a));
  parent.Layout();
  TRect rb = ChildRect(*b);
  EXPECT_EQ(rb.left, 109);
  EXPECT_GT(rb.Height(), 8);

  // Constraints that refer to each other cannot be solved.
  TLayoutMetrics ca, cb;
  ca.X.RightOf(b);
  cb.X.RightOf(a);
  parent.SetChildLayoutMetrics(*a, ca);
  parent.SetChildLayoutMetrics(*b, cb);
  EXPECT_THROW(parent.Layout(), TXOwl);
}

// A band that, given its first size, asks its layout window for a taller height, as a
// toolbar wrapping onto a second row does inside its own size handler.
class TGrowingBand : public TWindow {
 public:
  TGrowingBand(TLayoutWindow *layout, int grownHeight)
      : TWindow(layout), Layout(layout), GrownHeight(grownHeight) {
    Attr.Style = WS_CHILD | WS_VISIBLE;
  }
  void EvSize(uint sizeType, const TSize &size) override {
    TWindow::EvSize(sizeType, size);
    if (size.cy == GrownHeight || !Layout->GetHandle()) return;
    TLayoutMetrics m;
    Layout->GetChildLayoutMetrics(*this, m);
    m.Height.Absolute(GrownHeight);
    Layout->SetChildLayoutMetrics(*this, m);
    Layout->Layout();
  }
  TLayoutWindow *Layout;
  int GrownHeight;
};

TEST_F(FrameTest, ASiblingFollowsABandThatGrowsDuringTheLayoutPass) {
  TLayoutWindow parent(nullptr, u"Layout");
  parent.Attr.Style = WS_POPUP | WS_VISIBLE;
  parent.Attr.W = 200;
  parent.Attr.H = 150;
  auto *band = new TGrowingBand(&parent, 40);
  TWindow *below = Bar(&parent, 10, 10);
  TLayoutMetrics mb;
  mb.SetMeasurementUnits(lmPixels);
  mb.X.Absolute(lmLeft, 0);
  mb.Y.Absolute(lmTop, 0);
  mb.Width.SameAs(lmParent, lmRight);
  mb.Height.Absolute(20);
  parent.SetChildLayoutMetrics(*band, mb);
  TLayoutMetrics ms;
  ms.SetMeasurementUnits(lmPixels);
  ms.X.Absolute(lmLeft, 0);
  ms.Y.Below(band);
  ms.Width.SameAs(lmParent, lmRight);
  ms.Height.SameAs(lmParent, lmBottom);
  parent.SetChildLayoutMetrics(*below, ms);
  parent.Create();
  EXPECT_EQ(Text(ChildRect(*band)), "0,0,200,40");
  EXPECT_EQ(Text(ChildRect(*below)), "0,40,200,150");

  // Growing again from a later pass (the parent resized) moves the sibling as well.
  band->GrownHeight = 60;
  parent.SetWindowPos(nullptr, 0, 0, 240, 150, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(Text(ChildRect(*band)), "0,0,240,60");
  EXPECT_EQ(Text(ChildRect(*below)), "0,60,240,150");
}

TEST_F(FrameTest, MenuSelectionShowsTheHintInTheStatusBar) {
  auto *client = new TWindow(static_cast<TWindow *>(nullptr));
  TPopupDecoratedFrame frame(client, true);
  auto *status = new TStatusBar(&frame, TGadget::Recessed);
  frame.Insert(*status, TDecoratedFrame::Bottom);
  frame.Create();
  status->SetText(u"Ready");
  auto *message = dynamic_cast<TTextGadget *>(status->GadgetWithId(IDG_MESSAGE));
  ASSERT_TRUE(message);
  frame.SendMessage(WM_MENUSELECT, MAKEWPARAM(100, 0), reinterpret_cast<TParam2>(::CreateMenu()));
  EXPECT_EQ(tstring(message->GetText()), u"Open a file");
  frame.SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(tstring(message->GetText()), u"Ready");
  // The bar sits at the bottom, as high as it wants to be.
  TSize want;
  status->GetDesiredSize(want);
  EXPECT_EQ(Text(ChildRect(*status)), Text(TRect(0, 300 - want.cy, 400, 300)));
}

// ---- MDI ----

constexpr uint CM_VIEW = 601;

class TViewWin : public TWindow {
 public:
  explicit TViewWin(const char *name) : TWindow(static_cast<TWindow *>(nullptr)), Name(name) {}
  void CmView() { g_log.push_back(std::string("view ") + Name); }
  bool CanClose() override { return !Refuse; }
  const char *Name;
  bool Refuse = false;
  DECLARE_RESPONSE_TABLE(TViewWin);
};
DEFINE_RESPONSE_TABLE1(TViewWin, TWindow)
EV_COMMAND(CM_VIEW, CmView), END_RESPONSE_TABLE;

class TAppFrame : public TMDIFrame {
 public:
  TAppFrame() : TWindow(nullptr, u"Main"), TMDIFrame(u"Main", TResId(u"MDIMENU")) {}
  void CmView() { g_log.push_back("frame view"); }
  DECLARE_RESPONSE_TABLE(TAppFrame);
};
DEFINE_RESPONSE_TABLE1(TAppFrame, TMDIFrame)
EV_COMMAND(CM_VIEW, CmView), END_RESPONSE_TABLE;

TEST_F(FrameTest, MdiCommandsGoToTheActiveChildThenTheClientThenTheFrame) {
  TAppFrame frame;
  frame.Create();
  frame.ShowWindow(SW_SHOW);
  TMDIClient *client = frame.GetClientWindow();
  ASSERT_TRUE(client && client->GetHandle());
  auto *viewA = new TViewWin("A");
  auto *viewB = new TViewWin("B");
  auto *a = new TMDIChild(*client, u"A", viewA);
  a->Create();
  auto *b = new TMDIChild(*client, u"B", viewB);
  b->Create();
  EXPECT_EQ(client->GetActiveMDIChild(), b);
  EXPECT_EQ(::GetFocus(), viewB->GetHandle());  // the child hands the focus to its view
  EXPECT_EQ(::GetWindowLongW(a->GetHandle(), GWL_EXSTYLE) & WS_EX_MDICHILD, WS_EX_MDICHILD);

  frame.SendMessage(WM_COMMAND, CM_VIEW, 0);
  client->SendMessage(WM_MDIACTIVATE, reinterpret_cast<TParam1>(a->GetHandle()));
  frame.SendMessage(WM_COMMAND, CM_VIEW, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"view B", "view A"}));

  // The client's commands come through the frame too.
  frame.SendMessage(WM_COMMAND, CM_TILECHILDREN, 0);
  TRect cl = client->GetClientRect();
  EXPECT_EQ(ChildRect(*a).Width() + ChildRect(*b).Width(), cl.Width());
  TCommandEnabler tile(CM_TILECHILDREN, frame.GetHandle());
  frame.EvCommandEnable(tile);
  EXPECT_TRUE(tile.GetEnabled());

  // The Window menu lists the children.
  HMENU windowMenu = TMDIFrame::FindChildMenu(::GetMenu(frame.GetHandle()));
  ASSERT_TRUE(windowMenu);
  EXPECT_EQ(::GetMenuItemCount(windowMenu), 5);  // Cascade, Tile, separator, A, B

  // Destroying the active child goes through the client, which activates the other.
  a->Destroy();
  EXPECT_FALSE(a->GetHandle());
  EXPECT_EQ(client->GetActiveMDIChild(), b);
  delete a;

  // A child that refuses stops CloseChildren; then all close.
  viewB->Refuse = true;
  EXPECT_FALSE(client->CloseChildren());
  EXPECT_TRUE(b->GetHandle());
  viewB->Refuse = false;
  EXPECT_TRUE(client->CloseChildren());
  EXPECT_EQ(client->GetActiveMDIChild(), nullptr);
  g_log.clear();
  frame.SendMessage(WM_COMMAND, CM_VIEW, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"frame view"}));
  TCommandEnabler none(CM_TILECHILDREN, frame.GetHandle());
  frame.EvCommandEnable(none);
  EXPECT_FALSE(none.GetEnabled());
}

// A view destroyed on its own (its document closed) takes its frame with it; the frame's
// own destruction of its client closes nothing twice.
TEST_F(FrameTest, AFrameWhoseClientIsDestroyedOnItsOwnCloses) {
  TAppFrame frame;
  frame.Create();
  frame.ShowWindow(SW_SHOW);
  TMDIClient *client = frame.GetClientWindow();
  auto *viewA = new TViewWin("A");
  auto *a = new TMDIChild(*client, u"A", viewA);
  a->Create();
  auto *viewB = new TViewWin("B");
  auto *b = new TMDIChild(*client, u"B", viewB);
  b->Create();
  const HWND childA = a->GetHandle();
  const HWND childB = b->GetHandle();
  delete viewB;  // as a closed document deletes its view
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(::IsWindow(childB));
  EXPECT_TRUE(::IsWindow(childA));
  EXPECT_EQ(client->GetActiveMDIChild(), a);
  EXPECT_TRUE(::IsWindow(frame.GetHandle()));

  // Closing the child itself destroys its view with it, and nothing else.
  a->SendMessage(WM_CLOSE);
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(::IsWindow(childA));
  EXPECT_EQ(client->GetActiveMDIChild(), nullptr);
  EXPECT_TRUE(::IsWindow(frame.GetHandle()));
}

// The top-level item texts of a window's menu.
std::vector<tstring> MenuBar(HWND hwnd) {
  std::vector<tstring> out;
  HMENU m = ::GetMenu(hwnd);
  for (int i = 0; m && i < ::GetMenuItemCount(m); ++i) {
    WCHAR text[64] = {};
    ::GetMenuStringW(m, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
    if (*text) out.push_back(text);
  }
  return out;
}

TEST_F(FrameTest, AnActiveChildMergesItsMenuIntoTheFramesAndTheLastOneRestoresIt) {
  TAppFrame frame;
  frame.SetMenuDescr(TMenuDescr(u"FRAMEMENU", &app));
  frame.Create();
  frame.ShowWindow(SW_SHOW);
  const std::vector<tstring> own{u"&File", u"&Edit", u"&Window", u"&Help"};
  EXPECT_EQ(MenuBar(frame.GetHandle()), own);
  TMDIClient *client = frame.GetClientWindow();
  auto *a = new TMDIChild(*client, u"A", new TViewWin("A"));
  a->SetMenuDescr(TMenuDescr(u"VIEWMENU", &app));
  a->Create();
  const std::vector<tstring> merged{u"&File", u"&Edit view", u"&Trace", u"&Window", u"&Help"};
  EXPECT_EQ(MenuBar(frame.GetHandle()), merged);
  // A child without a descriptor leaves the merged menu as it is; the last child going
  // brings the frame's own back.
  auto *b = new TMDIChild(*client, u"B", new TViewWin("B"));
  b->Create();
  EXPECT_EQ(MenuBar(frame.GetHandle()), merged);
  b->Destroy();
  delete b;
  EXPECT_EQ(client->GetActiveMDIChild(), a);
  a->Destroy();
  delete a;
  EXPECT_EQ(MenuBar(frame.GetHandle()), own);
}

TEST_F(FrameTest, MergingMenusWhileAChildIsMaximisedKeepsItsSystemMenuInTheBar) {
  TAppFrame frame;
  frame.SetMenuDescr(TMenuDescr(u"FRAMEMENU", &app));
  frame.Create();
  frame.ShowWindow(SW_SHOW);
  TMDIClient *client = frame.GetClientWindow();
  auto *a = new TMDIChild(*client, u"A", new TViewWin("A"));
  a->SetMenuDescr(TMenuDescr(u"VIEWMENU", &app));
  a->Create();
  client->SendMessage(WM_MDIMAXIMIZE, reinterpret_cast<TParam1>(a->GetHandle()), 0);
  // A second child is made maximised in A's place.
  auto *b = new TMDIChild(*client, u"B", new TViewWin("B"));
  b->SetMenuDescr(TMenuDescr(u"VIEWMENU", &app));
  b->Create();
  ASSERT_TRUE(b->IsZoomed());
  // The menu rebuilt while B is maximised: the old bar, which held B's system menu, goes.
  HMENU oldBar = ::GetMenu(frame.GetHandle());
  ASSERT_TRUE(frame.MergeMenu(*b->GetMenuDescr()));
  EXPECT_NE(::GetMenu(frame.GetHandle()), oldBar);
  EXPECT_FALSE(::IsMenu(oldBar));
  HMENU sys = ::GetSystemMenu(b->GetHandle(), FALSE);
  EXPECT_TRUE(::IsMenu(sys));
  EXPECT_EQ(::GetSubMenu(::GetMenu(frame.GetHandle()), 0), sys);
  EXPECT_EQ(frame.GetWindowText(), tstring(u"Main - [B]"));
  const std::vector<tstring> merged{u"&File", u"&Edit view", u"&Trace", u"&Window", u"&Help"};
  EXPECT_EQ(MenuBar(frame.GetHandle()), merged);
  // The last child going leaves the frame its own menu and title.
  b->Destroy();
  delete b;
  EXPECT_EQ(frame.GetWindowText(), tstring(u"Main - [A]"));
  a->Destroy();
  delete a;
  EXPECT_EQ(frame.GetWindowText(), tstring(u"Main"));
  EXPECT_EQ(MenuBar(frame.GetHandle()),
            (std::vector<tstring>{u"&File", u"&Edit", u"&Window", u"&Help"}));
}

TEST_F(FrameTest, DecoratedMdiFrameLaysTheClientOutAmongItsBars) {
  TDecoratedMDIFrame frame(u"Main", TResId(u"MDIMENU"));
  auto *status = new TStatusBar(&frame, TGadget::Recessed, TStatusBar::SizeGrip);
  auto *bar = new TControlBar(&frame);
  bar->Insert(*new TButtonGadget(TResId(), CM_VIEW));
  frame.Insert(*bar, TDecoratedFrame::Top);
  frame.Insert(*status, TDecoratedFrame::Bottom);
  frame.Create();
  frame.ShowWindow(SW_SHOW);
  TMDIClient *client = frame.GetClientWindow();
  TRect cl = frame.GetClientRect();
  TRect top = ChildRect(*bar), bottom = ChildRect(*status), middle = ChildRect(*client);
  EXPECT_EQ(top.top, 0);
  EXPECT_GT(top.Height(), 0);
  EXPECT_EQ(bottom.bottom, cl.bottom);
  EXPECT_EQ(Text(middle), Text(TRect(0, top.bottom, cl.right, bottom.top)));
  // Maximised, the status bar drops its size grip; restored, it is back at the end.
  ASSERT_TRUE(status->GetSizeGrip());
  frame.ShowWindow(SW_MAXIMIZE);
  EXPECT_EQ(status->GetSizeGrip(), nullptr);
  middle = ChildRect(*client);
  EXPECT_EQ(middle.bottom, ChildRect(*status).top);
  frame.ShowWindow(SW_RESTORE);
  ASSERT_TRUE(status->GetSizeGrip());
  EXPECT_EQ(status->LastGadget(), status->GetSizeGrip());
  TRect grip = status->GetSizeGrip()->GetBounds();
  EXPECT_LE(grip.right, status->GetClientRect().right);
  EXPECT_GT(grip.left, status->GadgetWithId(IDG_MESSAGE)->GetBounds().left);
}

}  // namespace
