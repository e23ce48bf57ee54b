// Gadgets and gadget windows: sizes and positions, button presses by the mouse, exclusive
// groups, idle command enabling, tooltips, the status bar, painting at two DPIs, and the
// splash window.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/owl/hinttext.h"
#include "platform/owl/owl.h"
#include "platform/testing/win_testing.h"

using namespace owl;
using qv::win::MouseEvent;

namespace {

constexpr uint CM_GO = 701;       // handled
constexpr uint CM_OFF = 702;      // enabler disables it
constexpr uint CM_NOBODY = 703;   // no handler
constexpr uint CM_CHECKED = 704;  // enabler checks it
constexpr uint CM_HINT = 100;     // no handler; its string is "Open a file\nOpen"

// Handlers of the test frames append here and the tests compare the content, so both the number
// and the order of entries matter. It is a global that lives across tests, which is why SetUp
// empties it.
std::vector<std::string> g_log;

// Renders a rectangle as "left,top,right,bottom", so a failed comparison prints readable edges.
// Right and bottom are the exclusive edges: a 20 x 10 gadget at (3,5) gives "3,5,23,15".
std::string Text(const TRect &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// Frame whose handlers and enablers give the gadgets something to talk to. CM_OFF is routed to
// CmGo as well, so if its disabled state ever let a command through, a stray "go" would show up in
// g_log.
class TCmdFrame : public TFrameWindow {
 public:
  // TWindow is a virtual base, so this most derived class has to initialise it itself; the
  // arguments TFrameWindow would pass to it are not used.
  TCmdFrame() : TWindow(nullptr, u"Cmd"), TFrameWindow(nullptr, u"Cmd") {
    // A popup without caption or border has a client area equal to its whole window. A child at
    // the frame's origin then has the same coordinates as the frame, which the pixel checks on the
    // frame's surface rely on.
    Attr.Style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    Attr.X = Attr.Y = 0;
    Attr.W = 400;
    Attr.H = 200;
  }
  void CmGo() { g_log.push_back("go"); }
  void CmChecked() { g_log.push_back("checked"); }
  // The text set here has two readers: a text button showing CM_GO takes it as its caption during
  // idle enabling, and the tooltip of a CM_GO gadget shows it in place of a hint string.
  void CeGo(TCommandEnabler &ce) {
    ce.Enable(true);
    ce.SetText(u"Go now");
  }
  void CeOff(TCommandEnabler &ce) { ce.Enable(false); }
  void CeChecked(TCommandEnabler &ce) {
    ce.Enable(true);
    ce.SetCheck(TCommandEnabler::Checked);
  }
  DECLARE_RESPONSE_TABLE(TCmdFrame);
};
// clang-format off
DEFINE_RESPONSE_TABLE1(TCmdFrame, TFrameWindow)
  EV_COMMAND(CM_GO, CmGo),
  EV_COMMAND(CM_OFF, CmGo),
  EV_COMMAND(CM_CHECKED, CmChecked),
  EV_COMMAND_ENABLE(CM_GO, CeGo),
  EV_COMMAND_ENABLE(CM_OFF, CeOff),
  EV_COMMAND_ENABLE(CM_CHECKED, CeChecked),
END_RESPONSE_TABLE;
// clang-format on

// A gadget of a fixed size.
TGadget *Fixed(int id, int w, int h, TGadget::TBorderStyle style = TGadget::None) {
  auto *g = new TGadget(id, style);
  g->SetSize(TSize(w, h));
  return g;
}

// A button with a 16 x 16 glyph.
template <class B = TButtonGadget>
B *Button(uint id, TButtonGadget::TType type = TButtonGadget::Command) {
  auto *b = new B(TResId(), static_cast<int>(id), type, true);
  TScreenDC screen;
  b->SetGlyph(new TBitmap(screen, 16, 16));
  return b;
}

// A horizontal bar 300 pixels wide in the frame.
TGadgetWindow *Bar(TWindow &frame) {
  auto *gw = new TGadgetWindow(&frame);
  gw->Attr.W = 300;
  return gw;
}

class GadgetTest : public ::testing::Test {
 protected:
  // The application object is a fixture member, so it is built before SetUp and destroyed after
  // TearDown. Windows local to a test body are gone before either reset in TearDown runs.
  void SetUp() override {
    g_log.clear();
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  void TearDown() override {
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  // Mouse input at a point of the gadget window.
  static void Mouse(MouseEvent e, TWindow &w, TPoint p) {
    qv::testing::MouseAt(e, w.GetHandle(), p);
    qv::testing::PumpUntilIdle();
  }
  TApplication app{u"OwlTest"};
};

TEST_F(GadgetTest, DesiredSizesAndPositionsFollowDirectionMarginsAndShrinkWrap) {
  struct Case {
    TGadgetWindow::TTileDirection direction;
    bool wrapWidth, wrapHeight;
    bool wideSecond;
    std::string size;  // the window's size
    std::vector<std::string> bounds;
  };
  // The margins below are left 3, right 4, top 5, bottom 6. Wrapped horizontally the width is 3 +
  // 20 + 30 + 6 + 4 = 63 and the height 5 + 14 + 6 = 25. With the width held at 200, the right
  // margin ends the row at 196, the separator takes 190 to 196, and the wide gadget stretches from
  // 23 to 190.
  const std::vector<Case> cases = {
      {TGadgetWindow::Horizontal,
       true,
       true,
       false,
       "63x25",
       {"3,5,23,19", "23,5,53,19", "53,5,59,19"}},
      {TGadgetWindow::Vertical,
       true,
       true,
       false,
       "37x41",
       {"3,5,33,15", "3,15,33,29", "3,29,33,35"}},
      // Not shrink-wrapped across: the window keeps its 200 pixels and the wide gadget
      // takes what the others leave.
      {TGadgetWindow::Horizontal,
       false,
       true,
       true,
       "200x25",
       {"3,5,23,19", "23,5,190,19", "190,5,196,19"}},
      {TGadgetWindow::Vertical,
       true,
       false,
       true,
       "37x120",
       {"3,5,33,15", "3,15,33,108", "3,108,33,114"}},
  };
  for (const Case &c : cases) {
    // A new frame for each case, so no gadget or size carries over from the last one. The gadget
    // window is its child and is not deleted here.
    TCmdFrame frame;
    auto *gw = new TGadgetWindow(&frame, c.direction);
    gw->Attr.W = 200;
    gw->Attr.H = 120;
    // A wrapped dimension replaces the Attr size set above with what the gadgets need; an
    // unwrapped one keeps it. That is why 200 and 120 appear only in the last two cases.
    gw->SetShrinkWrap(c.wrapWidth, c.wrapHeight);
    gw->SetMargins(TMargins(TMargins::Pixels, 3, 4, 5, 6));
    TGadget *a = Fixed(1, 20, 10), *b = Fixed(2, 30, 14);
    // Set in the unwrapped cases only: a wrapped window has no spare room for a wide gadget to
    // take up.
    b->SetWideAsPossible(c.wideSecond);
    gw->Insert(*a);
    gw->Insert(*b);
    gw->Insert(*new TSeparatorGadget(6));
    frame.Create();
    TRect wr = gw->GetWindowRect();
    EXPECT_EQ(std::to_string(wr.Width()) + "x" + std::to_string(wr.Height()), c.size);
    std::vector<std::string> got;
    for (TGadget *g = gw->FirstGadget(); g; g = gw->NextGadget(*g))
      got.push_back(Text(g->GetBounds()));
    EXPECT_EQ(got, c.bounds) << c.size;
    // Point (24, 6) tells the directions apart: in a row the first gadget ends at x = 23, so the
    // point is in the second; in a column the first spans x 3 to 33 and y 5 to 15, so it still
    // holds the point.
    EXPECT_EQ(gw->GadgetFromPoint(TPoint(24, 6)), c.direction == TGadgetWindow::Horizontal ? b : a);
    EXPECT_EQ(gw->GadgetWithId(2), b);
  }

  // Rectangular tiling fills rows of the given width.
  {
    TCmdFrame rows;
    auto *grid = new TGadgetWindow(&rows, TGadgetWindow::Rectangular);
    grid->SetMargins(TMargins(TMargins::Pixels, 0, 0, 0, 0));
    // Two gadgets of 20 fit in 50 and a third would reach 60, so the rows break after every second
    // one. The window then shrinks to the 40 pixels in use, not the 50 allowed.
    grid->SetRectangularDimensions(50);
    for (int i = 1; i <= 4; ++i) grid->Insert(*Fixed(i, 20, 10));
    rows.Create();
    std::vector<std::string> got;
    for (TGadget *g = grid->FirstGadget(); g; g = grid->NextGadget(*g))
      got.push_back(Text(g->GetBounds()));
    EXPECT_EQ(got,
              (std::vector<std::string>{"0,0,20,10", "20,0,40,10", "0,10,20,20", "20,10,40,20"}));
    EXPECT_EQ(Text(grid->GetClientRect()), "0,0,40,20");
  }

  // Layout units are eighths of the font height; adjacent plain borders overlap.
  TCmdFrame frame;
  auto *gw = new TGadgetWindow(&frame, TGadgetWindow::Horizontal);
  gw->SetShrinkWrap(true, true);
  // Eight layout units make one whole font height, so the left margin is expected to equal
  // GetFontHeight whatever font is in use.
  gw->SetMargins(TMargins(TMargins::LayoutUnits, 8, 0, 0, 0));
  TGadget *p1 = Fixed(1, 10, 10, TGadget::Plain), *p2 = Fixed(2, 10, 10, TGadget::Plain);
  gw->Insert(*p1);
  gw->Insert(*p2);
  frame.Create();
  int fh = static_cast<int>(gw->GetFontHeight());
  EXPECT_GT(fh, 0);
  EXPECT_EQ(p1->GetBounds().left, fh);
  // The second gadget starts one pixel early, so that two touching one-pixel borders are drawn as
  // a single line instead of a double one.
  EXPECT_EQ(p2->GetBounds().left, fh + 10 - 1);
  // Inserting before a sibling, removing, and bad siblings.
  TGadget *first = Fixed(3, 5, 5);
  gw->Insert(*first, TGadgetList::Before, p1);
  EXPECT_EQ(gw->FirstGadget(), first);
  // Remove hands the gadget back to the caller and clears its window pointer, so from here on the
  // test must delete it.
  EXPECT_EQ(gw->Remove(*first), first);
  EXPECT_EQ(first->GetGadgetWindow(), nullptr);
  std::unique_ptr<TGadget> stray(Fixed(4, 5, 5));
  // The sibling belongs to no window, so Insert throws and does not take the gadget. That is why
  // the explicit delete below is correct, and why the count ends at 2.
  EXPECT_THROW(gw->Insert(*first, TGadgetList::After, stray.get()), TXOwl);
  // A gadget that is already in the window is refused as well; accepting it would put the same
  // object in the list twice.
  EXPECT_THROW(gw->Insert(*p1), TXOwl);
  delete first;
  EXPECT_EQ(gw->GadgetCount(), 2u);
}

TEST_F(GadgetTest, AButtonSendsItsCommandOnlyWhenReleasedInside) {
  TCmdFrame frame;
  TGadgetWindow *gw = Bar(frame);
  TButtonGadget *go = Button(CM_GO);
  gw->Insert(*go);
  frame.Create();
  TRect b = go->GetBounds();
  // The outside point lies on the same row, 30 pixels past the button's right edge. It is still
  // within the bar, so the test depends on the gadget's bounds and not on the mouse leaving the
  // window.
  TPoint inside(b.left + 5, b.top + 5), outside(b.right + 30, b.top + 5);

  // Press, release inside: one command.
  Mouse(MouseEvent::LeftDown, *gw, inside);
  EXPECT_TRUE(go->IsPressed());
  // The press captures the mouse for the gadget, which is how the button still hears of moves and
  // a release that happen outside its bounds.
  EXPECT_EQ(gw->GadgetGetCaptured(), go);
  Mouse(MouseEvent::LeftUp, *gw, inside);
  EXPECT_FALSE(go->IsPressed());
  EXPECT_EQ(g_log, (std::vector<std::string>{"go"}));
  EXPECT_EQ(::GetCapture(), nullptr);

  // Press, drag off (the button comes up), back on (down again), off and release: none.
  g_log.clear();
  Mouse(MouseEvent::LeftDown, *gw, inside);
  Mouse(MouseEvent::Move, *gw, outside);
  EXPECT_FALSE(go->IsPressed());
  Mouse(MouseEvent::Move, *gw, inside);
  EXPECT_TRUE(go->IsPressed());
  Mouse(MouseEvent::Move, *gw, outside);
  Mouse(MouseEvent::LeftUp, *gw, outside);
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(gw->GadgetGetCaptured(), nullptr);

  // Losing the capture cancels the press.
  Mouse(MouseEvent::LeftDown, *gw, inside);
  ::ReleaseCapture();
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(go->IsPressed());
  // The release lands on the button, yet must send nothing: the press it would complete ended when
  // the capture was lost.
  Mouse(MouseEvent::LeftUp, *gw, inside);
  EXPECT_TRUE(g_log.empty());

  // A disabled button does not take the press.
  go->SetEnabled(false);
  Mouse(MouseEvent::LeftDown, *gw, inside);
  Mouse(MouseEvent::LeftUp, *gw, inside);
  EXPECT_FALSE(go->IsPressed());
  EXPECT_TRUE(g_log.empty());
}

// The button sends once on the press, again after the keyboard delay, then at the keyboard repeat
// rate. The clock is faked, so each boundary is checked to the millisecond without waiting.
TEST_F(GadgetTest, ARepeatButtonRepeatsAfterTheKeyboardDelayAtTheRepeatRateWhileHeld) {
  qv::testing::FakeTime time;
  struct Case {
    UINT delay, speed;
    uint64_t first, every;  // ms
  };
  // The delay setting n means (n + 1) * 250 ms, so 0, 3 and 1 give 250, 1000 and 500. The speed
  // runs linearly from 2.5 repeats a second at 0 to 30 at 31: setting 15 gives about 15.8 a
  // second, or 63 ms. It is the rate that is linear, not the interval.
  const Case cases[] = {{0, 31, 250, 33}, {3, 0, 1000, 400}, {1, 15, 500, 63}};
  // The two settings are system parameters, not state of the button, so they are set before the
  // button is pressed and written once more after the loop for the tests that follow.
  for (const Case &c : cases) {
    ::SystemParametersInfoW(SPI_SETKEYBOARDDELAY, c.delay, nullptr, 0);
    ::SystemParametersInfoW(SPI_SETKEYBOARDSPEED, c.speed, nullptr, 0);
    TCmdFrame frame;
    TGadgetWindow *gw = Bar(frame);
    TButtonGadget *go = Button(CM_GO, TButtonGadget::RepeatCmd);
    gw->Insert(*go);
    frame.Create();
    TRect b = go->GetBounds();
    TPoint inside(b.left + 5, b.top + 5), outside(b.right + 30, b.top + 5);
    auto sent = [] { return g_log.size(); };
    // The counts in the steps run from zero for each case, so the entries of the previous case
    // have to go first.
    g_log.clear();
    // Each step: what happens, then how many commands have gone out.
    struct Step {
      const char *what;
      std::function<void()> act;
      size_t count;
    };
    // The counts are cumulative and each step starts from the state the last one left, so steps
    // cannot be reordered or dropped without recounting. Advancing by the interval less 1 and then
    // by 1 pins the moment of a repeat from both sides. The list is rebuilt for each case because
    // its lambdas refer to that case's window, button and times.
    const Step steps[] = {
        {"press", [&] { Mouse(MouseEvent::LeftDown, *gw, inside); }, 1},
        {"just before the delay", [&] { time.Advance(c.first - 1); }, 1},
        {"the delay", [&] { time.Advance(1); }, 2},
        {"just before the rate", [&] { time.Advance(c.every - 1); }, 2},
        {"the rate", [&] { time.Advance(1); }, 3},
        {"again", [&] { time.Advance(c.every); }, 4},
        // Moved off, it waits; back on, it goes on at the rate.
        {"off",
         [&] {
           Mouse(MouseEvent::Move, *gw, outside);
           time.Advance(c.every);
         },
         4},
        {"on",
         [&] {
           Mouse(MouseEvent::Move, *gw, inside);
           time.Advance(c.every);
         },
         5},
        // The release sends nothing more, and stops it.
        {"release", [&] { Mouse(MouseEvent::LeftUp, *gw, inside); }, 5},
        {"after release", [&] { time.Advance(c.first + c.every); }, 5},
        // Losing the capture stops it too.
        {"press again", [&] { Mouse(MouseEvent::LeftDown, *gw, inside); }, 6},
        {"capture lost",
         [&] {
           ::ReleaseCapture();
           time.Advance(c.first + c.every);
         },
         6},
        {"press, disabled",
         [&] {
           // The press itself sends the seventh command at once; disabling the button while it is
           // held must then stop the repeats, so the count stays at 7 after a full delay and
           // interval.
           Mouse(MouseEvent::LeftDown, *gw, inside);
           go->SetEnabled(false);
           time.Advance(c.first + c.every);
         },
         7},
    };
    for (const Step &st : steps) {
      st.act();
      EXPECT_EQ(sent(), st.count) << c.delay << "/" << c.speed << ": " << st.what;
    }
  }
  ::SystemParametersInfoW(SPI_SETKEYBOARDDELAY, 1, nullptr, 0);
  ::SystemParametersInfoW(SPI_SETKEYBOARDSPEED, 31, nullptr, 0);
}

TEST_F(GadgetTest, SharedGlyphsAreTheWindowsCelsAndOutliveTheGadgets) {
  TScreenDC screen;
  // Two cels of 10 x 8 side by side: red for index 0, blue for index 1. Different colours let a
  // pixel tell which cel was drawn.
  auto *strip = new TBitmap(screen, 20, 8);
  {
    // The inner scope ends the memory DC before the strip is used elsewhere, because GDI allows a
    // bitmap to be selected into only one DC at a time.
    TMemoryDC mem(*strip);
    TBrush red(TColor(200, 0, 0)), blue(TColor(0, 0, 200));
    mem.FillRect(TRect(0, 0, 10, 8), red);
    mem.FillRect(TRect(10, 0, 20, 8), blue);
  }
  TCmdFrame frame;
  TGadgetWindow *gw = Bar(frame);
  gw->SetCelArray(new TCelArray(strip, 2));
  // With the last argument true the resource id is an index into the window's cel array, not a
  // bitmap resource: TResId(1) is the blue cel.
  auto *shared = new TButtonGadget(TResId(1), static_cast<int>(CM_GO), TButtonGadget::Command, true,
                                   TButtonGadget::Up, true);
  auto *other = new TButtonGadget(TResId(0), static_cast<int>(CM_GO), TButtonGadget::Command, true,
                                  TButtonGadget::Up, true);
  gw->Insert(*shared);
  gw->Insert(*other);
  frame.Create();
  frame.UpdateWindow();
  gw->UpdateWindow();
  // Cel 1 of the window's cels is the glyph.
  TPoint origin = shared->GetBitmapOrigin();
  // Three pixels into the glyph from its top left corner, clear of the cel's edge. The position is
  // in bar coordinates but is read from the frame's surface, which works because the bar sits at
  // the frame's origin.
  TPoint glyph(shared->GetBounds().left + origin.x + 3, shared->GetBounds().top + origin.y + 3);
  EXPECT_EQ(qv::testing::SurfacePixel(frame.GetHandle(), glyph), RGB(0, 0, 200));
  // Colour changes and deleting a gadget leave the shared cels alone.
  gw->SendMessage(WM_SYSCOLORCHANGE, 0, 0);
  delete gw->Remove(*shared);
  ASSERT_EQ(gw->GetCelArray().NumCels(), 2);
  EXPECT_EQ(gw->GetCelArray().GetBitmap(), strip);
  TBitmap target(screen, 10, 8);
  TMemoryDC dc(target);
  EXPECT_TRUE(gw->GetCelArray().BitBlt(1, dc, 0, 0));
  EXPECT_EQ(dc.GetPixel(4, 4).GetValue(), TColor(0, 0, 200).GetValue());
  // An index past the cels draws no glyph.
  auto *missing =
      new TButtonGadget(TResId(5), 9, TButtonGadget::Command, true, TButtonGadget::Up, true);
  gw->Insert(*missing);
  TSize none;
  missing->GetDesiredSize(none);
  TSize one;
  other->GetDesiredSize(one);
  // Both buttons are built alike but for the index. The one with no cel to draw is narrower by
  // exactly one cel width, so 5 neither fails nor wraps round to an existing cel.
  EXPECT_EQ(one.cx - none.cx, 10);
}

TEST_F(GadgetTest, ExclusiveButtonsKeepOneDownAndNonExclusiveOnesToggle) {
  TCmdFrame frame;
  TGadgetWindow *gw = Bar(frame);
  TButtonGadget *e[3];
  // Neighbouring exclusive buttons form one group; the separator inserted next ends it, so the
  // button after it is a group of its own.
  for (int i = 0; i < 3; ++i) gw->Insert(*(e[i] = Button(CM_GO, TButtonGadget::Exclusive)));
  gw->Insert(*new TSeparatorGadget);
  TButtonGadget *other = Button(CM_GO, TButtonGadget::Exclusive);  // another group
  gw->Insert(*other);
  TButtonGadget *toggle = Button(CM_GO, TButtonGadget::NonExclusive);
  gw->Insert(*toggle);
  frame.Create();
  other->SetButtonState(TButtonGadget::Down);
  auto click = [&](TGadget *g) {
    TPoint p = g->GetBounds().TopLeft().OffsetBy(4, 4);
    qv::testing::ClickAt(gw->GetHandle(), p);
  };
  // One letter per button in the order e[0], e[1], e[2], other, toggle. "uDuDu" means e[1] and the
  // lone button of the second group are down.
  auto states = [&] {
    std::string s;
    for (TButtonGadget *b : {e[0], e[1], e[2], other, toggle})
      s += b->GetButtonState() == TButtonGadget::Down ? 'D' : 'u';
    return s;
  };
  click(e[1]);
  EXPECT_EQ(states(), "uDuDu");
  click(e[2]);
  EXPECT_EQ(states(), "uuDDu");
  click(e[2]);  // an exclusive button stays down
  EXPECT_EQ(states(), "uuDDu");
  click(toggle);
  EXPECT_EQ(states(), "uuDDD");
  click(toggle);
  EXPECT_EQ(states(), "uuDDu");
  // Five clicks, five commands: clicking the exclusive button that is already down still sends
  // one, while setting the state from code sent none.
  EXPECT_EQ(g_log.size(), 5u);
}

TEST_F(GadgetTest, IdleActionEnablesTheGadgetsThroughTheFramesCommandChain) {
  TCmdFrame frame;
  auto *gw = new TGadgetWindow(&frame);
  TButtonGadget *go = Button(CM_GO), *off = Button(CM_OFF), *nobody = Button(CM_NOBODY);
  TButtonGadget *checked = Button(CM_CHECKED, TButtonGadget::NonExclusive);
  auto *texty = new TButtonTextGadget(CM_GO, TResId(), u"Go", TButtonTextGadget::sText);
  for (TGadget *g : std::initializer_list<TGadget *>{go, off, nobody, checked, texty})
    gw->Insert(*g);
  frame.Create();
  // Disabled by hand first, so finding it enabled afterwards proves that the idle pass did it.
  texty->SetEnabled(false);
  // Idle processing asks the frame's enablers about each gadget's command. A command with a
  // handler and enabler takes the enabler's answer, and CM_NOBODY, having neither, ends up
  // disabled.
  EXPECT_FALSE(frame.IdleAction(0));
  EXPECT_TRUE(go->GetEnabled());
  EXPECT_FALSE(off->GetEnabled());
  EXPECT_FALSE(nobody->GetEnabled());  // nobody answers for its command
  EXPECT_TRUE(checked->GetEnabled());
  EXPECT_EQ(checked->GetButtonState(), TButtonGadget::Down);
  EXPECT_TRUE(texty->GetEnabled());
  EXPECT_EQ(tstring(texty->GetText()), u"Go now");  // the enabler's text
}

TEST_F(GadgetTest, TooltipTextComesFromTheEnablerElseFromTheHintString) {
  TCmdFrame frame;
  auto *gw = new TGadgetWindow(&frame);
  TButtonGadget *go = Button(CM_GO), *hint = Button(CM_HINT);
  gw->Insert(*go);
  gw->Insert(*hint);
  gw->EnableTooltip();
  frame.Create();
  ASSERT_TRUE(gw->GetTooltip() && gw->GetTooltip()->GetHandle());
  EXPECT_EQ(gw->GetTooltip()->GetToolCount(), 2);
  // Reads the text back from the tooltip control. A tool is found by the window and id together,
  // so both must match what the bar registered; the 80 passed with the message is the buffer's
  // size in characters.
  auto tipOf = [&](uint id) {
    WCHAR buffer[80] = {};
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = gw->GetHandle();
    ti.uId = id;
    ti.lpszText = buffer;
    gw->GetTooltip()->SendMessage(TTM_GETTEXTW, 80, reinterpret_cast<TParam2>(&ti));
    return tstring(buffer);
  };
  EXPECT_EQ(tipOf(CM_GO), u"Go now");
  // CM_HINT has no enabler, so the string resource decides: the tooltip is the part after the
  // newline, while the part before it is the status bar hint.
  EXPECT_EQ(tipOf(CM_HINT), u"Open");
  // The tools follow the gadgets.
  gw->Remove(*hint);
  delete hint;
  EXPECT_EQ(gw->GetTooltip()->GetToolCount(), 1);
}

// A decorated frame that answers the hints itself, as a main frame does.
class THintFrame : public TDecoratedFrame {
 public:
  THintFrame()
      : TWindow(nullptr, u"Hints"),
        TDecoratedFrame(nullptr, u"Hints", new TWindow(static_cast<TWindow *>(nullptr))) {}
  // Each request is recorded and answered with the id in the text, so a test sees both which id
  // was asked for and which kind of hint. The method is const, hence the mutable vector.
  tstring GetHintText(uint id, int hintType) const override {
    kinds.push_back(hintType);
    const std::string number = std::to_string(id);
    return u"frame " + tstring(number.begin(), number.end());
  }
  mutable std::vector<int> kinds;
};

TEST_F(GadgetTest, ABarInADecoratedFrameTakesItsGadgetsTooltipsFromTheFrame) {
  THintFrame frame;
  auto *bar = new TGadgetWindow(&frame);
  bar->Insert(*new TTextGadget(32761, TGadget::Recessed, TTextGadget::Left, 5, u"x"));
  // The control is created as a child of the bar itself, and its gadget answers to the control's
  // id, 32763.
  auto *control = new TStatic(bar, 32763, u"", 0, 0, 40, 12);
  bar->Insert(*new TControlGadget(*control, TGadget::Recessed));
  bar->EnableTooltip();
  frame.Insert(*bar, TDecoratedFrame::Bottom);
  ASSERT_TRUE(frame.Create());
  ASSERT_TRUE(bar->GetTooltip() && bar->GetTooltip()->GetHandle());
  ASSERT_NE(control->GetHandle(), nullptr);
  auto tipOf = [&](UINT_PTR id) {
    WCHAR buffer[80] = {};
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = bar->GetHandle();
    ti.uId = id;
    ti.lpszText = buffer;
    bar->GetTooltip()->SendMessage(TTM_GETTEXTW, 80, reinterpret_cast<TParam2>(&ti));
    return tstring(buffer);
  };
  EXPECT_EQ(tipOf(32761), u"frame 32761");
  // The control's window is its gadget's tool, answered under the control's id.
  EXPECT_EQ(tipOf(reinterpret_cast<UINT_PTR>(control->GetHandle())), u"frame 32763");
  // Exactly two entries: the frame was asked once for each tip read, as a tooltip both times, and
  // not earlier when the tools were set up.
  EXPECT_EQ(frame.kinds, (std::vector<int>{htTooltip, htTooltip}));
  // A removed control gadget takes its tool along.
  TGadget *gauge = bar->GadgetWithId(32763);
  ASSERT_NE(gauge, nullptr);
  delete bar->Remove(*gauge);
  EXPECT_EQ(bar->GetTooltip()->GetToolCount(), 1);
}

// A decorated frame that records the non-client presses it is sent.
class TGripFrame : public TDecoratedFrame {
 public:
  explicit TGripFrame(TWindow *client, bool track = false)
      : TWindow(nullptr, u"Status"), TDecoratedFrame(nullptr, u"Status", client, track) {}
  // Does not pass the press on to the base class. Default handling of a press on a sizing corner
  // starts a modal sizing loop, which would hold up the test.
  void EvNCLButtonDown(uint hit, const TPoint &) override {
    g_log.push_back("nclbuttondown " + std::to_string(hit));
  }
};

TEST_F(GadgetTest, StatusBarKeepsModeGadgetsAtTheEndAndItsGripOnlyWhileNotMaximised) {
  auto *client = new TWindow(static_cast<TWindow *>(nullptr));
  TGripFrame frame(client);
  auto *status = new TStatusBar(&frame, TGadget::Recessed,
                                TStatusBar::CapsLock | TStatusBar::NumLock | TStatusBar::SizeGrip);
  frame.Insert(*status, TDecoratedFrame::Bottom);
  // Made without a border on purpose: the status bar gives an inserted gadget its own style, so it
  // is expected to read back as Recessed.
  auto *extra = new TTextGadget(77, TGadget::None, TTextGadget::Left, 4, u"x");
  status->Insert(*extra);  // no sibling: before the mode gadgets
  frame.Create();
  frame.ShowWindow(SW_SHOW);
  auto ids = [&] {
    std::vector<int> v;
    for (TGadget *g = status->FirstGadget(); g; g = status->NextGadget(*g)) v.push_back(g->GetId());
    return v;
  };
  EXPECT_EQ(ids(),
            (std::vector<int>{IDG_MESSAGE, 77, IDG_STATUS_CAPS, IDG_STATUS_NUM, IDG_SIZEGRIP}));
  EXPECT_EQ(extra->GetBorderStyle(), TGadget::Recessed);
  // The grip answers as the frame's corner.
  TRect grip = status->GetSizeGrip()->GetBounds();
  TPoint corner(grip.right - 2, grip.bottom - 2);
  // Hit test messages carry screen coordinates, while gadget bounds are relative to the bar.
  status->ClientToScreen(corner);
  EXPECT_EQ(status->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)), HTBOTTOMRIGHT);
  // Pressing it sizes the frame.
  status->SendMessage(WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, MAKELPARAM(corner.x, corner.y));
  EXPECT_EQ(g_log, (std::vector<std::string>{"nclbuttondown " + std::to_string(HTBOTTOMRIGHT)}));

  // A maximised frame cannot be sized by its corner, so the grip leaves the gadget list altogether
  // and the old grip position must no longer answer as a corner. Restoring puts it back as the
  // last gadget.
  frame.ShowWindow(SW_MAXIMIZE);
  EXPECT_EQ(ids(), (std::vector<int>{IDG_MESSAGE, 77, IDG_STATUS_CAPS, IDG_STATUS_NUM}));
  EXPECT_NE(status->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)), HTBOTTOMRIGHT);
  frame.ShowWindow(SW_RESTORE);
  EXPECT_EQ(ids().back(), IDG_SIZEGRIP);
  EXPECT_EQ(status->GetSizeGrip()->GetBounds().right,
            status->GetClientRect().right - 1);  // a margin of one pixel
  // Spacing goes before each mode indicator.
  TGadget *caps = status->GadgetWithId(IDG_STATUS_CAPS);
  EXPECT_EQ(caps->GetBounds().left - extra->GetBounds().right, status->LayoutUnitsToPixels(2));
  // An indicator shows its key's state through the gadget's enabled flag, so switching the mode on
  // must enable it.
  status->SetModeIndicator(TStatusBar::CapsLock, true);
  EXPECT_TRUE(caps->GetEnabled());
  EXPECT_TRUE(status->GetModeIndicator(TStatusBar::CapsLock));
}

TEST_F(GadgetTest, EnterHintsShowTheGadgetsHintWhileTheMouseIsOverIt) {
  auto *client = new TWindow(static_cast<TWindow *>(nullptr));
  TGripFrame frame(client, true);
  auto *status = new TStatusBar(&frame);
  auto *bar = new TControlBar(&frame);
  bar->SetHintMode(TGadgetWindow::EnterHints);
  TButtonGadget *open = Button(CM_HINT);
  bar->Insert(*open);
  frame.Insert(*bar, TDecoratedFrame::Top);
  frame.Insert(*status, TDecoratedFrame::Bottom);
  frame.Create();
  frame.ShowWindow(SW_SHOW);
  status->SetText(u"Ready");
  auto *message = dynamic_cast<TTextGadget *>(status->GadgetWithId(IDG_MESSAGE));
  TRect b = open->GetBounds();
  Mouse(MouseEvent::Move, *bar, b.TopLeft().OffsetBy(3, 3));
  EXPECT_EQ(bar->GetMouseGadget(), open);
  EXPECT_EQ(tstring(message->GetText()), u"Open a file");
  // Still over the bar but past the button: leaving the gadget is enough to drop the hint, and the
  // text set before it comes back.
  Mouse(MouseEvent::Move, *bar, TPoint(b.right + 40, b.top + 3));
  EXPECT_EQ(bar->GetMouseGadget(), nullptr);
  EXPECT_EQ(tstring(message->GetText()), u"Ready");
}

// Paints a bar with a recessed text gadget on a monitor at dpi and reads its pixels.
struct Painted {
  int height;
  COLORREF shadow, face, inside;
  int darkTextPixels;
};

// The monitor and the awareness are set before the frame is created, since a window takes its DPI
// awareness at creation. The awareness applies to the whole process and is left set on return, so
// the caller has to put it back after its last call.
Painted PaintAt(UINT dpi) {
  qv::win::MonitorConfig m{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, dpi};
  qv::win::SetMonitors(&m, 1);
  ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  TCmdFrame frame;
  auto *gw = new TGadgetWindow(&frame);
  gw->Attr.W = 200;
  gw->SetMargins(TMargins(TMargins::Pixels, 2, 2, 2, 2));
  auto *text = new TTextGadget(1, TGadget::Recessed, TTextGadget::Left, 0, u"MMMM");
  gw->Insert(*text);
  frame.Create();
  // Both windows are painted at once, parent first, because the pixels are read directly below
  // without running the message loop.
  frame.UpdateWindow();
  gw->UpdateWindow();
  Painted p{};
  TRect wr = gw->GetWindowRect();
  p.height = wr.Height();
  TRect b = text->GetBounds();
  p.shadow = qv::testing::SurfacePixel(frame.GetHandle(), b.TopLeft());  // sunken: shadow
  p.face = qv::testing::SurfacePixel(frame.GetHandle(), TPoint(0, 0));   // margin: face
  // Right and bottom are exclusive and the border is one pixel, so minus 2 is the last pixel
  // inside the border. The text starts at the left, so this one should show plain face colour.
  p.inside = qv::testing::SurfacePixel(frame.GetHandle(), TPoint(b.right - 2, b.bottom - 2));
  // Skips the border and counts only pixels that are fully black; blended edges of smoothed
  // letters are not counted.
  for (int y = b.top + 1; y < b.bottom - 1; ++y)
    for (int x = b.left + 1; x < b.right - 1; ++x)
      if (qv::testing::SurfacePixel(frame.GetHandle(), TPoint(x, y)) == RGB(0, 0, 0))
        ++p.darkTextPixels;
  return p;
}

TEST_F(GadgetTest, APaintedBarScalesItsFontWithTheDpi) {
  Painted at96 = PaintAt(96);
  Painted at144 = PaintAt(144);
  ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_UNAWARE);
  for (const Painted &p : {at96, at144}) {
    EXPECT_EQ(p.shadow, ::GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(p.face, ::GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(p.inside, ::GetSysColor(COLOR_BTNFACE));
    EXPECT_GT(p.darkTextPixels, 0);
  }
  // Font height plus 2 * (margin 2 + border 1), at 1.5 times the font.
  EXPECT_NEAR(at144.height - 6, (at96.height - 6) * 3 / 2, 2);
  EXPECT_GT(at144.darkTextPixels, at96.darkTextPixels);
}

TEST_F(GadgetTest, AControlGadgetPlacesItsControlAndOwnsIt) {
  TCmdFrame frame;
  TGadgetWindow *gw = Bar(frame);
  gw->SetMargins(TMargins(TMargins::Pixels, 2, 2, 2, 2));
  // Created with the frame as its parent; putting its gadget into the bar moves it over, which the
  // parent check below confirms.
  auto *edit = new TEdit(&frame, 55, u"abc", 0, 0, 80, 20);
  gw->Insert(*Fixed(1, 10, 10));
  auto *cg = new TControlGadget(*edit, TGadget::Plain);
  gw->Insert(*cg);
  frame.Create();
  EXPECT_EQ(edit->GetParentO(), gw);
  ASSERT_TRUE(edit->GetHandle());
  EXPECT_TRUE(edit->IsWindowVisible());
  TRect r = edit->GetWindowRect();
  ::MapWindowPoints(nullptr, gw->GetHandle(), reinterpret_cast<POINT *>(&r), 2);
  // Inside the gadget's plain border, right after the fixed gadget.
  EXPECT_EQ(Text(r), Text(TRect(13, 3, 93, 23)));
  EXPECT_EQ(Text(cg->GetBounds()), Text(TRect(12, 2, 94, 24)));
  // Removal only hides the control; its window lives on until the gadget is deleted. The handle is
  // fetched before that, as the edit object is gone afterwards.
  gw->Remove(*cg);
  EXPECT_FALSE(edit->IsWindowVisible());
  HWND h = edit->GetHandle();
  delete cg;  // and the control with it
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_EQ(gw->NumChildren(), 0u);
}

TEST_F(GadgetTest, UiHelpersDrawCelsFacesPartsAndMappedButtonBitmaps) {
  TScreenDC screen;
  // A strip of three 8 x 6 cels, one more added from a bitmap.
  auto *strip = new TBitmap(screen, 24, 6);
  {
    TMemoryDC mem(*strip);
    for (int i = 0; i < 3; ++i) {
      TBrush b(TColor(i * 100, 0, 0));
      mem.FillRect(TRect(i * 8, 0, i * 8 + 8, 6), b);
    }
  }
  TCelArray cels(strip, 3);
  EXPECT_EQ(cels.NumCels(), 3);
  EXPECT_EQ(Text(cels.CelRect(2)), "16,0,24,6");
  TBitmap more(screen, 8, 6);
  {
    TMemoryDC mem(more);
    TBrush b(TColor(0, 0, 250));
    mem.FillRect(TRect(0, 0, 8, 6), b);
  }
  // Add returns the new cel's index. Three cels held 0 to 2, so this one is 3 and index 4 remains
  // out of range, where BitBlt returns false.
  EXPECT_EQ(cels.Add(more), 3);
  TBitmap target(screen, 40, 20);
  TMemoryDC dc(target);
  EXPECT_TRUE(cels.BitBlt(3, dc, 30, 10));
  EXPECT_FALSE(cels.BitBlt(4, dc, 0, 0));
  EXPECT_EQ(dc.GetPixel(33, 12).GetValue(), TColor(0, 0, 250).GetValue());
  EXPECT_TRUE(cels.BitBlt(2, dc, 0, 0));
  EXPECT_EQ(dc.GetPixel(3, 3).GetValue(), TColor(200, 0, 0).GetValue());

  // A disabled face draws the cel etched, never in its own colour.
  TUIFace face(TRect(0, 0, 8, 6), cels, 2);
  // Painted at x = 10, so the pixel read at (13, 3) is the cel's own (3, 3), the same spot that
  // was red 200 when cel 2 was copied plainly.
  face.Paint(dc, TPoint(10, 0), TUIFace::Disabled, false);
  EXPECT_NE(dc.GetPixel(13, 3).GetValue(), TColor(200, 0, 0).GetValue());
  EXPECT_EQ(dc.GetPixel(13, 3).GetValue(), ::GetSysColor(COLOR_BTNSHADOW));
  // A border takes its width; a system part paints.
  TUIBorder border(TRect(0, 0, 20, 20), TUIBorder::Recessed);
  EXPECT_EQ(Text(border.GetClientRect()), "1,1,19,19");
  EXPECT_TRUE(TUIPart::Paint(dc, TRect(20, 0, 36, 16), TUIPart::uiScroll, TUIPart::ScrollDown));

  // The classic face colour becomes the system's.
  TBitmap grey(screen, 4, 4);
  {
    TMemoryDC mem(grey);
    TBrush b(TBtnBitmap::DefaultFaceColor);
    mem.FillRect(TRect(0, 0, 4, 4), b);
    // One black pixel beside the grey ones shows that the mapping picks out the face colour and
    // does not repaint the whole bitmap.
    mem.SetPixel(0, 0, TColor(0, 0, 0));
  }
  TBtnBitmap button(grey);
  TMemoryDC mapped(button);
  EXPECT_EQ(mapped.GetPixel(2, 2).GetValue(), ::GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(mapped.GetPixel(0, 0).GetValue(), RGB(0, 0, 0));

  TImageList list(TSize(8, 6), ILC_COLOR32, 2, 2);
  EXPECT_EQ(list.Add(more), 0);
  EXPECT_EQ(list.GetImageCount(), 1);
  EXPECT_EQ(list.GetImageSize(), TSize(8, 6));
  EXPECT_THROW(TCelArray(nullptr, 1), TXOwl);
}

TEST_F(GadgetTest, SplashWindowShowsTextAndProgressAndClosesAfterItsTimeOut) {
  qv::testing::FakeTime time;
  TDib dib(64, 32, 0);
  // Made on the heap and not deleted by the test: the window closes itself, and DeleteCondemned
  // then disposes of the object. After the time-out only the saved handle may be used.
  auto *splash = new TSplashWindow(
      dib, 0, 0, TSplashWindow::ShrinkToFit | TSplashWindow::MakeStatic | TSplashWindow::MakeGauge,
      500, u"Splash");
  splash->Create();
  splash->ShowWindow(SW_SHOW);
  ASSERT_TRUE(splash->GetStatic() && splash->GetGauge());
  splash->SetText(u"Loading");
  EXPECT_EQ(splash->GetStatic()->GetText(), u"Loading");
  // Values above 100 are clamped, so 150 reads back as 100.
  splash->SetPercentDone(150);
  EXPECT_EQ(splash->GetGauge()->GetValue(), 100);
  EXPECT_EQ(splash->GetClientRect().Width(), 64);
  HWND h = splash->GetHandle();
  // The limit is 500 ms: the window must still exist at 400 and be gone at 600.
  time.Advance(400);
  EXPECT_TRUE(::IsWindow(h));
  time.Advance(200);
  EXPECT_FALSE(::IsWindow(h));
  app.DeleteCondemned();
  EXPECT_THROW(TSplashWindow(TDib(0, 0, 0), 0, 0), TXOwl);
}

}  // namespace
