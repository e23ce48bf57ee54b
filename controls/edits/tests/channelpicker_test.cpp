// The channel picker: ticking channels and "All"/"None" in its list, the text it shows, typed
// channel lists read after the pause or at once, and the parent's EN_CHANGE notifications.
#include "controls/edits/channelpicker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/edits/channellist.h"
#include "controls/edits/tests/dialogfixture.h"
#include "controls/edits/tests/dpiguard.h"
#include "controls/edits/tests/pinnedlocale.h"
#include "platform/controls/stdctrl.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/testing/win_testing.h"

namespace {

using ZELControls::ChannelPicker;

class PickerDialog : public owl::TDialog {
 public:
  PickerDialog() : owl::TDialog(nullptr, owl::TResId(u"PickerHost")) {
    // The first picker takes over control 140 of the dialog template; the second has no template
    // control and is created under kControlId. Both must behave alike.
    bound = new ChannelPicker(this, 140);
    made = new ChannelPicker(this);
  }
  // Counted as the window receives them.
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override {
    const int id = LOWORD(p1);
    // For WM_COMMAND the low word of p1 is the control's id and the high word the notification.
    // Only EN_CHANGE from the two pickers counts, and the message is passed on in either case.
    if (msg == WM_COMMAND && HIWORD(p1) == EN_CHANGE &&
        (id == 140 || id == ChannelPicker::kControlId))
      ++changes;
    return owl::TDialog::WindowProc(msg, p1, p2);
  }
  ChannelPicker *bound;
  ChannelPicker *made;
  int changes = 0;
};

// The map's keys count from 0 while the list shows numbers from 1, so key 0 appears as "1 ECG".
// The six titles repeat for longer maps.
ChannelPicker::ChannelMap Channels(unsigned n) {
  ChannelPicker::ChannelMap map;
  const char16_t *titles[] = {u"ECG", u"BP", u"Resp", u"Temp", u"Flow", u"EMG"};
  for (unsigned i = 0; i < n; ++i) map[i] = ZEL::String(titles[i % 6]);
  return map;
}

// The channels (1-based) of a set that does not mean all channels.
std::vector<unsigned> Numbers(const ZEL::Bitset &set) {
  std::vector<unsigned> out;
  for (ULONG i = 0; i < set.WordCount() * 32; ++i)
    if (set.GetBit(i)) out.push_back(i + 1);
  return out;
}

class Picker : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed creation ends the test here, since everything after it needs the dialog's windows.
    ASSERT_TRUE(dialog.Create());
    // A fixed place and size, so that the screenshot does not depend on the dialog template's
    // units.
    SetWindowPos(picker().GetHandle(), nullptr, 10, 30, 150, 160, SWP_NOZORDER);
  }
  void TearDown() override {
    dialog.Destroy();
    qv::testing::ResetWindowSystem();
  }
  ChannelPicker &picker() { return *dialog.bound; }
  // Typing goes to the edit window inside the combo box, not to the combo itself. cbSize has to be
  // filled in before the call, which fails without it.
  HWND Edit() {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    GetComboBoxInfo(picker().GetHandle(), &info);
    return info.hwndItem;
  }
  std::u16string Shown() {
    WCHAR text[400] = {};
    GetWindowTextW(Edit(), text, 400);
    return text;
  }
  void Type(const std::u16string &keys) {
    for (char16_t k : keys) SendMessageW(Edit(), WM_CHAR, static_cast<WPARAM>(k), 1);
  }
  void Press(int index) { editstest::PressListItem(picker(), index); }
  // Turns a channel number from 1 into its list index: with the first channel at item 3, channel 2
  // is item 4. It needs a picker with channels, as the first item is -1 without them.
  int Channel(unsigned number) { return picker().GetFirstChannelItem() + int(number) - 1; }
  // The DPI and locale guards are declared before the dialog, so they are already in force while
  // it is constructed and are released only after it is destroyed.
  editstest::DpiGuard dpi{96};
  editstest::PinnedLocale locale{"en_US"};
  PickerDialog dialog;
};

TEST_F(Picker, ListsAndStyles) {
  for (ChannelPicker *c : {dialog.bound, dialog.made}) {
    // An empty map leaves "All", "None" and the heading, so 3 items; three channels make 6, the
    // first of them at index 3.
    c->SetChannels({});
    ASSERT_EQ(c->GetCount(), 3);
    EXPECT_EQ(c->GetString(0), u"All");
    EXPECT_EQ(c->GetString(1), u"None");
    EXPECT_TRUE(c->IsHeading(2));
    EXPECT_EQ(c->GetFirstChannelItem(), -1);
    EXPECT_TRUE(Numbers(c->GetSelection()).empty());
    c->SetChannels(Channels(3));
    ASSERT_EQ(c->GetCount(), 6);
    EXPECT_EQ(c->GetFirstChannelItem(), 3);
    EXPECT_EQ(c->GetString(3), u"1 ECG");
    EXPECT_EQ(c->GetString(5), u"3 Resp");
    const DWORD style = static_cast<DWORD>(GetWindowLongW(c->GetHandle(), GWL_STYLE));
    // The low two bits hold the combo box type, and CBS_DROPDOWN is the one with an edit field
    // that can be typed in.
    EXPECT_EQ(style & 0x3, static_cast<DWORD>(CBS_DROPDOWN));
    EXPECT_TRUE(style & CBS_HASSTRINGS);
  }
  EXPECT_EQ(dialog.made->GetId(), ChannelPicker::kControlId);
  WCHAR name[32] = {};
  GetClassNameW(dialog.made->GetHandle(), name, 32);
  EXPECT_EQ(std::u16string(name), u"MenuCombo");
  // Filling the lists is the program's doing, so the parent has heard nothing so far.
  EXPECT_EQ(dialog.changes, 0);
  // "All" chosen on a picker without channels still means all channels.
  picker().SetChannels({});
  Press(0);
  EXPECT_TRUE(ZELControls::MeansAllChannels(picker().GetSelection()));
}

TEST_F(Picker, AllThenOneOffAndCollapse) {
  picker().SetChannels(Channels(5));
  Press(picker().allItem);
  EXPECT_EQ(Shown(), u"All");
  EXPECT_TRUE(ZELControls::MeansAllChannels(picker().GetSelection()));
  EXPECT_EQ(dialog.changes, 1);
  // Taking one channel off "All" leaves the other available ones ticked, so 1,3-5 and no longer a
  // set that covers every channel.
  Press(Channel(2));
  EXPECT_EQ(Shown(), u"1,3-5");
  EXPECT_EQ(Numbers(picker().GetSelection()), (std::vector<unsigned>{1, 3, 4, 5}));
  EXPECT_EQ(dialog.changes, 2);
  // Every channel on, one at a time, with and without the collapse.
  for (bool collapse : {false, true}) {
    picker().CollapseToAll = collapse;
    Press(picker().noneItem);
    // Each press ticks one more channel. After the fifth, CollapseToAll decides whether the result
    // is the open-ended "All" or just the five channels, 1-5, without a fill.
    for (unsigned n = 1; n <= 5; ++n) Press(Channel(n));
    const ZEL::Bitset got = picker().GetSelection();
    EXPECT_EQ(Shown(), collapse ? u"All" : u"1-5");
    EXPECT_EQ(ZELControls::MeansAllChannels(got), collapse);
    if (!collapse) EXPECT_EQ(Numbers(got), (std::vector<unsigned>{1, 2, 3, 4, 5}));
    EXPECT_EQ(got.Fill() != 0, collapse) << "exactly the available channels";
  }
}

TEST_F(Picker, TypedListsAreReadAfterThePauseOrAtOnce) {
  picker().SetChannels(Channels(4));
  // The shown text is rewritten from what was read: "1, 3" ends at the space and becomes "1", 9 is
  // not among the four channels and leaves the field empty, and the reversed "3-1" comes back as
  // "1-3".
  struct Case {
    const char16_t *typed;
    int how;  // 0 drop-down, 1 GetSelection, 2 the pause, 3 focus loss
    std::vector<unsigned> channels;
    const char16_t *shown;
  } cases[] = {
      {u"2-3", 0, {2, 3}, u"2-3"}, {u"2-3", 1, {2, 3}, u"2-3"},    {u"1, 3", 2, {1}, u"1"},
      {u"9", 1, {}, u""},          {u"3-1", 3, {1, 2, 3}, u"1-3"},
  };
  for (const Case &c : cases) {
    qv::testing::FakeTime time;
    picker().SetSelection(ZEL::Bitset());
    // The count starts again for each case, so the final check sees the notifications of this
    // typing alone.
    dialog.changes = 0;
    SetFocus(Edit());
    Type(c.typed);
    EXPECT_TRUE(picker().IsTyping()) << static_cast<int>(&c - cases);
    // One millisecond short of the pause nothing has been read and the parent has not been told.
    time.Advance(ChannelPicker::kTypingPause - 1);
    EXPECT_TRUE(picker().IsTyping()) << "still within the pause";
    EXPECT_EQ(dialog.changes, 0);
    ZEL::Bitset got;
    if (c.how == 0) {
      picker().ShowList(true);
      qv::testing::PumpUntilIdle();
      EXPECT_FALSE(picker().IsTyping());
      // The ticks must be right as soon as the list is open. Channels 2 and 3 are written out
      // because only the first case, "2-3", opens the list.
      for (unsigned n = 1; n <= 4; ++n) EXPECT_EQ(picker().IsTicked(Channel(n)), n == 2 || n == 3);
      picker().ShowList(false);
    } else if (c.how == 2) {
      time.Advance(1);
      EXPECT_FALSE(picker().IsTyping()) << "read when the pause ends";
    } else if (c.how == 3) {
      SetFocus(dialog.GetHandle());
      qv::testing::PumpUntilIdle();
    }
    // In the second and fourth cases this call is itself what ends the typing and reads the text.
    // In the others it was read before, and asking again must not notify a second time.
    got = picker().GetSelection();
    EXPECT_FALSE(picker().IsTyping());
    EXPECT_EQ(Numbers(got), c.channels) << static_cast<int>(&c - cases);
    EXPECT_EQ(Shown(), c.shown) << static_cast<int>(&c - cases);
    EXPECT_EQ(dialog.changes, 1) << static_cast<int>(&c - cases);
  }
}

TEST_F(Picker, ATypedTextIsReadTo299Characters) {
  picker().SetChannels(Channels(30));
  std::u16string text;
  while (text.size() < 298) text += u"1,";
  text += u"23";  // the 299th character is the '2'
  SetWindowTextW(Edit(), text.c_str());
  // The text was set by the program, so the combo's edit notification is sent by hand to make the
  // picker treat it as typed.
  SendMessageW(dialog.GetHandle(), WM_COMMAND, MAKEWPARAM(140, CBN_EDITCHANGE),
               reinterpret_cast<LPARAM>(picker().GetHandle()));
  ASSERT_TRUE(picker().IsTyping());
  EXPECT_EQ(Numbers(picker().GetSelection()), (std::vector<unsigned>{1, 2}));
}

TEST_F(Picker, OnlyTheUsersChangesNotify) {
  picker().SetChannels(Channels(4));
  ZEL::Bitset set;
  set.SetBit(0, true);
  set.SetBit(3, true);
  set.SetBit(40, true);  // not available: kept, not shown
  picker().SetSelection(set);
  EXPECT_EQ(dialog.changes, 0);
  EXPECT_EQ(Shown(), u"1,4");
  EXPECT_TRUE(picker().IsTicked(Channel(4)));
  // Bit 40 is channel 41, beyond the four available ones, so the selection reports only 1 and 4.
  EXPECT_EQ(Numbers(picker().GetSelection()), (std::vector<unsigned>{1, 4}));
  picker().SetSelection(ZEL::Bitset());
  // Nothing is ticked at this point, so the call changes no tick and must notify all the same.
  picker().SetAllTicks(false);
  EXPECT_EQ(dialog.changes, 1) << "SetAll tells the parent, changed or not";
  picker().SetAllTicks(true);
  EXPECT_EQ(dialog.changes, 2);
  EXPECT_TRUE(picker().IsTicked(Channel(3)));
}

TEST_F(Picker, Screenshot) {
  picker().SetChannels(Channels(5));
  ZEL::Bitset set;
  set.SetRange(1, 3);
  picker().SetSelection(set);
  picker().ShowList(true);
  // The drop-down list is a window of its own outside the dialog's children, so RDW_ALLCHILDREN
  // below does not reach it and it is painted separately.
  RedrawWindow(picker().GetListHandle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RedrawWindow(dialog.GetHandle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  qv::testing::PumpUntilIdle();
  // The comparison answers with an empty text when the surface matches the reference, otherwise
  // with a message that the failed check prints.
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                picker().GetListHandle(), std::string(QV_CONTROLS_edits_DATA) + "/picker.png",
                "qv-controls-edits-picker"),
            "");
}

}  // namespace
