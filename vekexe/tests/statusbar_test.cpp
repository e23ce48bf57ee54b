// The status bars: timer slots, the size grip around maximising, insertion before the mode
// gadgets; the document gadget's close image, its close click and its menu routing.
#include "vekexe/statusbar.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "bars_fixture.h"
#include "controls/ui/monitordpi.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"
#include "platform/win/input.h"
#include "utility/guards.h"
#include "vekexe/captionbar.h"
#include "vekexe/docgadget.h"

namespace {

using barstest::FakeCommand;
using ZELControls::DocumentGadget;
using ZELControls::ZELDocStatusBar;

// Builds a real status bar inside a recording frame and drives it by window messages and by direct
// gadget calls. Make must run first, because AddDocument, Mouse and CloseCentre use the bar it
// stores. What reaches the frame is read from frame->ids, and what reaches a document's own
// command from the calls of its FakeCommand.
class StatusBarTest : public barstest::BarsTest {
 protected:
  ZELDocStatusBar &Make() {
    frame = &MakeFrame(700, 200);
    bar = new ZELDocStatusBar(frame);
    bar->Attr.Style |= WS_CHILD | WS_VISIBLE;
    bar->Attr.W = 700;
    EXPECT_TRUE(bar->Create());
    return *bar;
  }
  // The menu is destroyed as soon as the gadget exists, so a gadget that kept the handle instead
  // of a copy would fail later. LayoutSession gives the new gadget its bounds, which CloseCentre
  // needs.
  DocumentGadget &AddDocument(FakeCommand &command) {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 203, u"&Close");
    auto *d = new DocumentGadget(menu, &command, owl::TResId(88));
    DestroyMenu(menu);
    bar->Insert(*d);
    bar->LayoutSession();
    return *d;
  }
  // Mouse input at a bar point, then pumping.
  void Mouse(qv::win::MouseEvent type, owl::TPoint p) {
    qv::testing::MouseAt(type, bar->GetHandle(), p);
    qv::testing::PumpUntilIdle();
  }
  static owl::TPoint Centre(const owl::TRect &r) {
    return owl::TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // A close rectangle's centre in bar coordinates, after the gadget shows its close image.
  owl::TPoint CloseCentre(DocumentGadget &d) {
    // Entering loads the close image, and LayoutRects then sets the close rectangle, so both must
    // come before GetCloseRect.
    d.MouseEnter(0, owl::TPoint(1, 1));
    owl::TRect image, text;
    d.LayoutRects(image, text);
    const owl::TRect &c = d.GetCloseRect();
    EXPECT_FALSE(c.IsEmpty());
    const owl::TPoint p = Centre(c);
    // The close rectangle is relative to the gadget, while mouse messages go to the bar, so the
    // gadget's origin is added.
    return owl::TPoint(p.x + d.GetBounds().left, p.y + d.GetBounds().top);
  }
  // Adding to the end of a deque leaves references to earlier elements valid, so a test can hold
  // several commands at once.
  FakeCommand &Command(DWORD handle) { return commands.emplace_back(ZEL::String(), 0, handle); }
  std::deque<FakeCommand> commands;  // outlive the gadgets that hold them
  barstest::RecordingFrame *frame = nullptr;
  ZELDocStatusBar *bar = nullptr;  // a child of frame
};

TEST_F(StatusBarTest, TimerSlotsAreReusedAndTheTimerRunsWhileOneIsStored) {
  qv::testing::FakeTime time;
  ZELDocStatusBar &b = Make();
  std::vector<int> ran;
  EXPECT_FALSE(b.TimerRunning());
  EXPECT_EQ(b.AddTimer([&] { ran.push_back(0); }), 0);
  EXPECT_EQ(b.AddTimer([&] { ran.push_back(1); }), 1);
  EXPECT_EQ(b.AddTimer([&] { ran.push_back(2); }), 2);
  EXPECT_TRUE(b.TimerRunning());
  b.RemoveTimer(1);
  EXPECT_EQ(b.AddTimer([&] { ran.push_back(3); }), 1) << "the lowest empty slot";
  // One advance of 100 runs each stored callback once. Slot 1 now holds the callback added last,
  // so 3 comes between 0 and 2: the order is that of the slots, not of the additions.
  time.Advance(100);
  EXPECT_EQ(ran, (std::vector<int>{0, 3, 2})) << "slot order on timer 1";
  b.RemoveTimer(0);
  b.RemoveTimer(1);
  EXPECT_TRUE(b.TimerRunning());
  b.RemoveTimer(2);
  EXPECT_FALSE(b.TimerRunning());
  ran.clear();
  time.Advance(300);
  EXPECT_TRUE(ran.empty());
  // Numbers outside the slots must be ignored; the next AddTimer still gets slot 0.
  b.RemoveTimer(7);   // no such slot
  b.RemoveTimer(-1);  // nor this one
  EXPECT_EQ(b.AddTimer([&] { ran.push_back(9); }), 0);
  EXPECT_TRUE(b.TimerRunning());
  time.Advance(100);
  EXPECT_EQ(ran, (std::vector<int>{9}));
  // A callback that empties its own slot while the timer runs.
  int self = -1;
  // The lambda captures self by reference, so it reads the slot number assigned after AddTimer
  // returns. The slot is emptied while OnTimer is still going through the slots, which must not
  // upset that pass.
  self = b.AddTimer([&] { b.RemoveTimer(self); });
  b.OnTimer();
  EXPECT_TRUE(b.TimerRunning()) << "slot 0 still holds one";
}

TEST_F(StatusBarTest, TheGripGoesWhenMaximisedAndComesBackAtTheEnd) {
  ZELDocStatusBar &b = Make();
  ASSERT_NE(b.SizeGrip(), nullptr);
  EXPECT_EQ(b.LastGadget(), b.SizeGrip());
  // The count of mode gadgets marks how many gadgets stay at the end. With the grip as the only
  // one, Insert places a new gadget just before it.
  EXPECT_EQ(b.ModeGadgetCount(), 1);
  auto *text = new owl::TTextGadget(41, owl::TGadget::None);
  b.Insert(*text);
  EXPECT_EQ(b.NextGadget(*text), b.SizeGrip()) << "inserted before the grip";
  EXPECT_EQ(b.FirstGadget(), b.MessageText());

  b.OnFrameSize(SIZE_MAXIMIZED);
  EXPECT_EQ(b.SizeGrip(), nullptr);
  EXPECT_EQ(b.ModeGadgetCount(), 0);
  auto *late = new owl::TTextGadget(42, owl::TGadget::None);
  // With no mode gadget left the insertion point is the very end. Restoring must then put the grip
  // after this gadget, not back at its old position.
  b.Insert(*late);
  EXPECT_EQ(b.LastGadget(), late);
  b.OnFrameSize(SIZE_RESTORED);
  ASSERT_NE(b.SizeGrip(), nullptr);
  EXPECT_EQ(b.LastGadget(), b.SizeGrip());
  EXPECT_EQ(b.ModeGadgetCount(), 1);
  // A frame can report SIZE_RESTORED on any ordinary resize, so a repeat must not add a second
  // grip.
  b.OnFrameSize(SIZE_RESTORED);
  EXPECT_EQ(b.ModeGadgetCount(), 1) << "one grip only";

  // The grip answers HTBOTTOMRIGHT, one pixel beyond its right and bottom too.
  const owl::TRect g = b.SizeGrip()->GetBounds();
  // A rectangle's right and bottom lie just outside it, so the second point is one pixel beyond
  // the grip in both directions. The loop variable is a copy, which ClientToScreen may overwrite,
  // as WM_NCHITTEST carries screen coordinates.
  for (owl::TPoint p : {Centre(g), owl::TPoint(g.right, g.bottom)}) {
    b.ClientToScreen(p);
    EXPECT_EQ(SendMessageW(b.GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTBOTTOMRIGHT);
  }
  owl::TPoint outside(g.left - 5, g.top + 2);
  b.ClientToScreen(outside);
  EXPECT_NE(SendMessageW(b.GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(outside.x, outside.y)),
            HTBOTTOMRIGHT);
}

TEST_F(StatusBarTest, BarShape) {
  ZELDocStatusBar &b = Make();
  EXPECT_EQ(b.Attr.Id, 32040);
  EXPECT_EQ(b.Attr.H, DefaultGuiFontHeight() + 10);
  ASSERT_NE(b.MessageText(), nullptr);
  // The message text takes the width the other gadgets leave, which pushes them to the right end
  // of the bar.
  EXPECT_TRUE(b.MessageText()->GetWideAsPossible());
  WCHAR name[32] = {};
  GetClassNameW(b.GetHandle(), name, 32);
  EXPECT_EQ(std::u16string(name), u"ZELStatusBar");
}

// Walks the gadget through its close states. The image exists only while the state is not hidden,
// and OnBarMouseMove returns true when the move changed the state.
TEST_F(StatusBarTest, CloseImageStates) {
  ZELDocStatusBar &b = Make();
  FakeCommand &command = Command(0x1234);
  DocumentGadget &d = AddDocument(command);
  EXPECT_EQ(d.GetId(), 0x1234);
  EXPECT_STREQ(d.GetTypeName(), "DocumentGadget");
  EXPECT_EQ(d.GetCloseState(), DocumentGadget::CloseHidden);
  EXPECT_EQ(d.GetCloseImage(), nullptr);
  d.MouseEnter(0, owl::TPoint(1, 1));
  EXPECT_EQ(d.GetCloseState(), DocumentGadget::CloseNormal);
  ASSERT_NE(d.GetCloseImage(), nullptr);
  EXPECT_EQ(d.GetCloseImage()->GetWidth(), 12u);
  d.MouseLeave(0, owl::TPoint(-1, -1));
  EXPECT_EQ(d.GetCloseState(), DocumentGadget::CloseHidden) << "no capture: hidden";
  EXPECT_EQ(d.GetCloseImage(), nullptr);

  const owl::TPoint close = CloseCentre(d);
  // OnBarMouseMove takes gadget coordinates, so the origin added by CloseCentre is taken off
  // again.
  const owl::TPoint inGadget(close.x - d.GetBounds().left, close.y - d.GetBounds().top);
  EXPECT_TRUE(d.OnBarMouseMove(inGadget, false));
  EXPECT_EQ(d.GetCloseState(), DocumentGadget::CloseHot);
  EXPECT_FALSE(d.OnBarMouseMove(inGadget, false)) << "no change, no reload";
  // The second argument says that the button is held. Leaving the close area that way gives the
  // pressed state rather than the normal one.
  EXPECT_TRUE(d.OnBarMouseMove(owl::TPoint(2, 2), true));
  EXPECT_EQ(d.GetCloseState(), DocumentGadget::ClosePressed) << "left while held";
  d.OnBarMouseMove(inGadget, false);
  EXPECT_EQ(d.GetCloseState(), DocumentGadget::ClosePressed) << "pressed stays pressed";
  // Moves alone do not end the pressed state; entering the gadget again resets it to normal, after
  // which hot and normal follow the pointer.
  d.MouseEnter(0, owl::TPoint(1, 1));
  d.OnBarMouseMove(inGadget, false);
  d.OnBarMouseMove(owl::TPoint(2, 2), false);
  EXPECT_EQ(d.GetCloseState(), DocumentGadget::CloseNormal);

  // Through the bar's own mouse moves.
  Mouse(qv::win::MouseEvent::Move, close);
  // Here the bar gets the move in its own coordinates and has to pass it on in the gadget's.
  EXPECT_EQ(d.GetCloseState(), DocumentGadget::CloseHot);
}

TEST_F(StatusBarTest, CloseImagesScaleWithTheDpi) {
  barstest::SetMonitorDpi(144);
  Make();
  FakeCommand &command = Command(0x1234);
  DocumentGadget &d = AddDocument(command);
  for (int state : {1, 2, 3}) {
    ASSERT_TRUE(d.LoadCloseImage(state));
    // The 12 pixel image of 96 DPI grows to 12 * 144 / 96 = 18.
    EXPECT_EQ(d.GetCloseImage()->GetWidth(), 18u);
    EXPECT_EQ(d.GetCloseImage()->GetHeight(), 18u);
  }
  // State 0 counts as a success although it loads nothing: it drops the current image.
  EXPECT_TRUE(d.LoadCloseImage(0));
  EXPECT_EQ(d.GetCloseImage(), nullptr);
}

TEST_F(StatusBarTest, TheCloseClickPostsTheCommandWithoutPressingTheButton) {
  ZELDocStatusBar &b = Make();
  FakeCommand &command = Command(0x1234);
  DocumentGadget &d = AddDocument(command);
  const owl::TPoint close = CloseCentre(d);
  Mouse(qv::win::MouseEvent::Move, close);
  Mouse(qv::win::MouseEvent::LeftDown, close);
  EXPECT_EQ(d.GetCloseState(), DocumentGadget::ClosePressed);
  EXPECT_EQ(b.GadgetGetCaptured(), &d);
  // The gadget takes the capture for the close click but skips the button's own press. Otherwise
  // the release would send the command a second time.
  EXPECT_EQ(d.GetButtonState(), owl::TButtonGadget::Up);
  Mouse(qv::win::MouseEvent::LeftUp, close);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(frame->ids, (std::vector<uint>{0x1234})) << "one command, from the close click";
  EXPECT_EQ(b.GadgetGetCaptured(), nullptr);
  EXPECT_EQ(d.GetButtonState(), owl::TButtonGadget::Up) << "the button was never pressed";
  EXPECT_EQ(d.GetCloseState(), DocumentGadget::CloseNormal);
  EXPECT_EQ(d.GetLastPoint(),
            owl::TPoint(close.x - d.GetBounds().left, close.y - d.GetBounds().top));

  // Pressed in the close area, released outside the gadget: nothing, and normal again.
  frame->ids.clear();
  // The pointer must be back over the close area before the press, and CloseCentre also enters the
  // gadget again.
  const owl::TPoint again = CloseCentre(d);
  Mouse(qv::win::MouseEvent::LeftDown, again);
  Mouse(qv::win::MouseEvent::Move, owl::TPoint(50, 5));
  Mouse(qv::win::MouseEvent::LeftUp, owl::TPoint(50, 5));
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(frame->ids.empty());
  EXPECT_EQ(d.GetCloseState(), DocumentGadget::CloseNormal);
}

// Both menus hold the same item id 203, so the id cannot tell which document is meant. The popup's
// handle selects the gadget when a menu opens, and the menuOpen mark selects it when a choice
// arrives.
TEST_F(StatusBarTest, DocumentMenusReachTheirCommand) {
  ZELDocStatusBar &b = Make();
  FakeCommand &one = Command(0x1201), &two = Command(0x1202);
  DocumentGadget &d1 = AddDocument(one);
  DocumentGadget &d2 = AddDocument(two);
  ASSERT_NE(d2.GetMenu(), nullptr);
  EXPECT_EQ(GetMenuItemID(d2.GetMenu(), 0), 203u) << "a copy of the menu given";
  d1.menuOpen = true;
  SendMessageW(b.GetHandle(), WM_INITMENUPOPUP, WPARAM(d2.GetMenu()), 0);
  EXPECT_FALSE(d1.menuOpen) << "every document gadget loses its open mark";
  ASSERT_EQ(two.calls.size(), 1u);
  // Kind 6 asks the command to fill its menu before it shows; kind 7 reports the chosen item's id.
  EXPECT_EQ(two.calls[0].kind, 6u);
  EXPECT_EQ(two.calls[0].object, d2.GetMenu());
  EXPECT_EQ(two.calls[0].value, DWORD(-1));
  EXPECT_TRUE(one.calls.empty());

  d2.menuOpen = true;
  SendMessageW(b.GetHandle(), WM_COMMAND, 203, 0);
  ASSERT_EQ(two.calls.size(), 2u);
  EXPECT_EQ(two.calls[1].kind, 7u);
  EXPECT_EQ(two.calls[1].value, 203u);
  EXPECT_TRUE(frame->ids.empty());

  // The right button opens the menu below the gadget; Enter chooses the first item.
  d2.menuOpen = false;
  // The keys are queued before the menu opens, because RButtonDown does not return until the menu
  // has closed.
  PostMessageW(b.GetHandle(), WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(b.GetHandle(), WM_KEYDOWN, VK_RETURN, 0);
  d2.RButtonDown(0, owl::TPoint(3, 3));
  EXPECT_TRUE(d2.menuOpen);
  qv::testing::PumpUntilIdle();
  ASSERT_GE(two.calls.size(), 4u);
  EXPECT_EQ(two.calls[2].kind, 6u) << "filled when it opened";
  EXPECT_EQ(two.calls.back().kind, 7u);
  EXPECT_EQ(two.calls.back().value, 203u);
}

}  // namespace
