// The shortcut-key capture: the combination built from key sequences (presses, repeats and
// releases with the modifiers held), which events are swallowed, and the control over real
// keyboard input: its text, paste refused, and the hook gone with the control.
#include <gtest/gtest.h>

#include <string>

#include "platform/owl/dialogs/dialog.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "vekexe/keycontrol.h"

namespace {

// Bits 30 and 31 of a keystroke message's lParam: bit 30 says the key was already down, bit 31
// that it is going up. A repeat sets only the first. A release sets both, because a key going up
// was down before.
constexpr unsigned long kRepeat = 1ul << 30, kRelease = 3ul << 30;

// One keyboard event as ApplyKeyEvent receives it. `held` is the modifier state once the event has
// taken effect: pressing Ctrl already carries ctrl, and releasing Shift with Ctrl still down
// carries ctrl alone.
struct Event {
  unsigned vk;
  unsigned long flags;
  HeldModifiers held;
};

// Feeds the events in order into one key, so each event builds on what the earlier ones left.
// `changed` and the return value are dropped here; only the final combination counts.
AccelKey Capture(const std::vector<Event> &events, AccelKey start = {}) {
  AccelKey key = start;
  for (const Event &e : events) {
    bool changed = false;
    ApplyKeyEvent(key, e.vk, e.flags, e.held, changed);
  }
  return key;
}

TEST(KeyCapture, CombinationsFromKeySequences) {
  const HeldModifiers none, ctrl{false, true, false}, ctrlShift{true, true, false},
      shift{true, false, false}, alt{false, false, true};
  // The first number of an AccelKey is a set of bits: 1 is present in each expected result, 4 is
  // Shift, 8 Ctrl and 16 Alt. Ctrl+Shift+S is thus 1 + 4 + 8 = 0x0D with 'S'. Releases leave a
  // finished combination alone, but drop modifiers that never got a key: Ctrl pressed and released
  // goes from {0x09, 0} back to {1, 0}.
  struct Case {
    const char *name;
    std::vector<Event> events;
    AccelKey start, key;
  } cases[] = {
      {"Ctrl, Shift, S; then the releases",
       {{17, 0, ctrl},
        {16, 0, ctrlShift},
        {'S', 0, ctrlShift},
        {16, kRelease, ctrl},
        {17, kRelease, none}},
       {},
       {0x0D, 'S'}},
      {"Ctrl held, then released", {{17, 0, ctrl}, {17, kRelease, none}}, {}, {1, 0}},
      {"Ctrl held only", {{17, 0, ctrl}}, {}, {0x09, 0}},
      {"Shift after Ctrl+S starts anew", {{16, 0, shift}}, {0x09, 'S'}, {0x05, 0}},
      {"Backspace clears", {{8, 0, none}}, {0x09, 'S'}, {1, 0}},
      {"Tab, Escape, Caps Lock and Num Lock change nothing",
       {{9, 0, none}, {27, 0, none}, {20, 0, none}, {144, 0, none}},
       {0x09, 'S'},
       {0x09, 'S'}},
      {"A held key repeats without change",
       {{'A', 0, ctrl}, {'A', kRepeat, ctrl}},
       {},
       {0x09, 'A'}},
      {"Ctrl+V is a combination", {{17, 0, ctrl}, {'V', 0, ctrl}}, {}, {0x09, 'V'}},
      {"Alt+F", {{18, 0, alt}, {'F', 0, alt}}, {}, {0x11, 'F'}},
  };
  for (const Case &c : cases) EXPECT_EQ(Capture(c.events, c.start), c.key) << c.name;
}

TEST(KeyCapture, SwallowedEvents) {
  const HeldModifiers none, alt{false, false, true}, ctrlAlt{false, true, true};
  // A swallowed event goes no further than the capture. Alt+F is swallowed but Ctrl+Alt+F is not;
  // Enter, Home and Delete are, while Tab and Escape pass on.
  struct Case {
    unsigned vk;
    HeldModifiers held;
    bool swallowed;
  } cases[] = {{'F', alt, true}, {'F', ctrlAlt, false}, {13, none, true},  {36, none, true},
               {46, none, true}, {9, none, false},      {27, none, false}, {'S', none, false}};
  for (const Case &c : cases) {
    AccelKey key;
    bool changed = false;
    EXPECT_EQ(ApplyKeyEvent(key, c.vk, 0, c.held, changed), c.swallowed) << c.vk;
  }
}

// The editor's dialog holding a key control, as the editor does.
class KeyControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent = new owl::TDialog(nullptr, owl::TResId(u"EditMenuDlg"));
    // The control writes the captured combination through this pointer, so `key` belongs to the
    // fixture and outlives the dialog.
    control = new KeyControl(parent, &key, 103);
    ASSERT_TRUE(parent->Create());
    ::ShowWindow(parent->GetHandle(), SW_SHOW);
    qv::testing::PumpUntilIdle();
  }
  void TearDown() override {
    // Null when a test has already destroyed the dialog itself.
    if (parent) {
      parent->Destroy();
      delete parent;
    }
    qv::testing::ResetWindowSystem();
  }
  std::u16string Shown() const {
    WCHAR text[64] = {};
    ::GetWindowTextW(control->GetHandle(), text, 64);
    return text;
  }
  // The dialog as drawn against its reference picture.
  void Compare(const std::string &name) {
    RedrawWindow(parent->GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    qv::testing::PumpUntilIdle();
    // An empty result means the picture matched; otherwise the returned text becomes the failure
    // message.
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  parent->GetHandle(), std::string(QV_VEKEXE_DATA) + "/" + name + ".png",
                  "qv-vekexe-" + name),
              "");
  }
  // Pumps after each injected key, so that it is fully handled before the next one arrives or the
  // text is read.
  void Press(int vk) {
    qv::win::InjectKey(vk, true);
    qv::testing::PumpUntilIdle();
  }
  void Release(int vk) {
    qv::win::InjectKey(vk, false);
    qv::testing::PumpUntilIdle();
  }
  AccelKey key;
  owl::TDialog *parent = nullptr;
  KeyControl *control = nullptr;
};

TEST_F(KeyControlTest, InjectedKeysShowTheCombination) {
  ::SetFocus(control->GetHandle());
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(KeyControl::HookInstalled());
  Press(17);
  EXPECT_EQ(Shown(), u"Ctrl+");
  Press(16);
  Press('S');
  Release('S');
  Release(16);
  Release(17);
  // The keys went up one by one, S first, yet the combination stays as it was when S went down.
  EXPECT_EQ(key, (AccelKey{0x0D, 'S'}));
  EXPECT_EQ(Shown(), u"Ctrl+Shift+S");
  Compare("keycontrol-ctrl-shift-s");
  // Nothing typed or pasted reaches the text.
  ::SendMessageW(control->GetHandle(), WM_CHAR, 'x', 0);
  ::SendMessageW(control->GetHandle(), WM_PASTE, 0, 0);
  EXPECT_EQ(Shown(), u"Ctrl+Shift+S");
  // Alt+F is captured; no menu opens (the event goes no further).
  Press(18);
  Press('F');
  Release('F');
  Release(18);
  EXPECT_EQ(key, (AccelKey{0x11, 'F'}));
  EXPECT_EQ(Shown(), u"Alt+F");
  // An opened menu or another window would show here as a change of the active window.
  EXPECT_EQ(::GetActiveWindow(), parent->GetHandle());
  Compare("keycontrol-alt-f");
  Press(8);
  Release(8);
  EXPECT_EQ(Shown(), u"");
}

TEST_F(KeyControlTest, ADestroyedControlTakesItsHookAlong) {
  ::SetFocus(control->GetHandle());
  qv::testing::PumpUntilIdle();
  // Both conditions must hold first, or finding no control and no hook afterwards would prove
  // nothing.
  ASSERT_EQ(KeyControl::Current(), control);
  ASSERT_TRUE(KeyControl::HookInstalled());
  parent->Destroy();
  delete parent;
  // Keeps TearDown from destroying and deleting the dialog a second time.
  parent = nullptr;
  EXPECT_EQ(KeyControl::Current(), nullptr);
  EXPECT_FALSE(KeyControl::HookInstalled());
  // A key after the control is gone reaches no freed control.
  qv::win::InjectKey('A', true);
  qv::win::InjectKey('A', false);
  qv::testing::PumpUntilIdle();
}

}  // namespace
