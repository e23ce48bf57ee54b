// The text options dialog driven by input: the factor's clamping, Downsample by and Time
// enabling their controls, OK without channels, Cancel, Whole file / Current selection
// swapping the channel sets, the link box, the help topic and the three faces it shows.
#include "printing/clipboard/textoptionsdialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ui/helpbutton.h"
#include "messages/testing/selection_fixtures.h"
#include "platform/testing/win_testing.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "printing/clipboard/tests/testapp.h"

namespace {

using D = TextOptionsDialog;

ZELControls::ChannelPicker::ChannelMap Titles() {
  return {{0, ZEL::String(u"ECG")},
          {1, ZEL::String(u"BP")},
          {2, ZEL::String(u"Resp")},
          {3, ZEL::String(u"Temp")}};
}

ZEL::Bitset Set(std::initializer_list<ULONG> bits) {
  ZEL::Bitset set;
  for (ULONG b : bits) set.SetBit(b, true);
  return set;
}

// Reads the bits in ascending order, 32 to a word, so that results compare equal to the sorted
// lists the tests write out.
std::vector<ULONG> Bits(const ZEL::Bitset &set) {
  std::vector<ULONG> out;
  for (ULONG i = 0; i < set.WordCount() * 32; ++i)
    if (set.GetBit(i)) out.push_back(i);
  return out;
}

// Fixture that owns the options, the recorded message boxes and the dialog working on them. Some
// edits reach the options before OK, so the tests read them directly. The whole file starts with
// channels 0 and 2, the current selection with channel 1.
class TextOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    options.channelLimit = 4;
    options.SetChannels(Set({0, 2}));
    options.secondaryChannels = Set({1});
    // The requests are recorded and answered with IDOK at once, so no message box waits for a
    // user.
    qv::win::SetMessageBoxService([this](const qv::win::MessageBoxRequest &r) {
      boxes.push_back(r);
      return IDOK;
    });
  }
  void TearDown() override {
    // The service captures this fixture and must not outlive it; the dialog goes next, before the
    // window system under it is reset.
    qv::win::SetMessageBoxService(nullptr);
    dialog.reset();
    qv::testing::ResetWindowSystem();
  }
  // The dialog shown modeless (OK and Cancel close it as they would the modal run).
  D &Open(IAutoTrevoSelection *selection = nullptr, bool *link = nullptr) {
    // The new dialog is built before the assignment destroys the one held, so a test that opens a
    // second dialog calls dialog.reset() first.
    dialog = std::make_unique<D>(nullptr, ZEL::String(u"Convert Data to Text"), selection, Titles(),
                                 options, link);
    EXPECT_TRUE(dialog->Create());
    dialog->ShowWindow(SW_SHOW);
    qv::testing::PumpUntilIdle();
    return *dialog;
  }
  HWND H() const { return dialog->GetHandle(); }
  HWND Item(int id) const { return ::GetDlgItem(H(), id); }
  void Click(int id) {
    RECT r{};
    ::GetClientRect(Item(id), &r);
    // Five pixels in from the left edge; the tests click switches and edits this way and the push
    // buttons in their centre.
    qv::testing::ClickAt(Item(id), POINT{5, r.bottom / 2});
  }
  void ClickCentre(int id) {
    RECT r{};
    ::GetClientRect(Item(id), &r);
    qv::testing::ClickAt(Item(id), POINT{r.right / 2, r.bottom / 2});
  }
  bool Checked(int id) const { return ::IsDlgButtonChecked(H(), id) == BST_CHECKED; }
  bool Enabled(int id) const { return ::IsWindowEnabled(Item(id)) != 0; }
  bool Visible(int id) const { return ::IsWindowVisible(Item(id)) != 0; }
  std::u16string Text(int id) const {
    // Text longer than 63 characters is cut to leave room for the terminator, and the zeroed
    // buffer gives an empty string when nothing is read.
    char16_t buffer[64] = {};
    ::GetDlgItemTextW(H(), id, buffer, 64);
    return buffer;
  }
  // Replaces the edit's text by typing, then moves the focus away by a click.
  void Type(int id, const std::u16string &text) {
    Click(id);
    // With the caret at the end, one backspace per character empties the edit; the length is read
    // once, when the loop starts.
    qv::testing::PressKey(VK_END);
    for (int i = Text(id).size(); i > 0; --i) qv::win::InjectChar(u'\b');
    for (char16_t c : text) qv::win::InjectChar(c);
    qv::testing::PumpUntilIdle();
  }
  // The dialog object outlives its window: after OK or Cancel the pointer is still set, so the
  // window handle decides.
  bool IsOpen() const { return dialog && ::IsWindow(H()); }

  Trevo::DataExportOptions options;
  std::vector<qv::win::MessageBoxRequest> boxes;
  std::unique_ptr<D> dialog;
};

// The option follows the edit without an OK and is held between 1 and 10000000: 0, -5 and x give
// 1, 20000000 gives 10000000, and 250 passes unchanged.
TEST_F(TextOptions, TheFactorTypedIsClampedOnLeavingTheEdit) {
  options.downsample = true;
  options.downsampleFactor = 4;
  Open();
  EXPECT_EQ(Text(D::kFactor), u"4");
  EXPECT_TRUE(Enabled(D::kFactor) && Enabled(D::kFactorSpin));
  struct Case {
    std::u16string typed, shown;
    LONG factor;
  };
  for (const Case &c : {Case{u"0", u"1", 1}, Case{u"-5", u"1", 1}, Case{u"x", u"1", 1},
                        Case{u"20000000", u"10000000", 10000000}, Case{u"250", u"250", 250}}) {
    Type(D::kFactor, c.typed);
    Click(D::kDate);  // the focus leaves the edit
    EXPECT_EQ(Text(D::kFactor), c.shown) << std::string(c.typed.begin(), c.typed.end());
    EXPECT_EQ(options.downsampleFactor, c.factor);
  }
  // The first nine of the eleven characters are 000000012, hence 12 and not 1234.
  EXPECT_EQ(D::ReadFactor(u"00000001234"), 12) << "nine characters are read";
}

// Clearing the box shows 1 in the edit at once, and OK then replaces the stored 7 by 1.
TEST_F(TextOptions, DownsampleOffStoresAFactorOfOneOnOk) {
  options.downsample = true;
  options.downsampleFactor = 7;
  Open();
  Click(D::kDownsample);
  EXPECT_FALSE(Enabled(D::kFactor));
  EXPECT_FALSE(Enabled(D::kFactorSpin));
  EXPECT_EQ(Text(D::kFactor), u"1");
  ClickCentre(IDOK);
  EXPECT_FALSE(IsOpen());
  EXPECT_FALSE(options.downsample);
  EXPECT_EQ(options.downsampleFactor, 1);
}

// Each of these controls is clicked once, so the expected values are the opposite of the starting
// ones. Always seconds is not clicked and stays true, although switching Time off disables it.
TEST_F(TextOptions, OkStoresTheSwitchesAndTheLinkBox) {
  bool link = false;
  Open(nullptr, &link);
  for (int id :
       {D::kTime, D::kComments, D::kBlockHeader, D::kDate, D::kIgnoreRegional, D::kLinkBox})
    Click(id);
  Click(D::kClipValues);
  ClickCentre(IDOK);
  EXPECT_FALSE(IsOpen());
  EXPECT_FALSE(options.timeColumn);
  EXPECT_TRUE(options.alwaysSeconds);
  EXPECT_FALSE(options.commentsColumn);
  EXPECT_TRUE(options.eventMarkers);
  EXPECT_FALSE(options.blockHeader);
  EXPECT_TRUE(options.dateColumn);
  EXPECT_TRUE(options.ignoreRegionalSettings);
  EXPECT_TRUE(options.clipValues);
  EXPECT_FALSE(options.currentSelection);
  EXPECT_TRUE(link);
  EXPECT_EQ(Bits(options.channels), (std::vector<ULONG>{0, 2}));
}

// An empty channel set makes OK raise one warning and leave the dialog up for another try.
TEST_F(TextOptions, OkWithoutChannelsWarnsAndStaysOpen) {
  options.SetChannels(ZEL::Bitset());
  Open();
  ClickCentre(IDOK);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Please select one or more channels to save.");
  EXPECT_EQ(boxes[0].caption, u"Export As");
  // Just the icon bits are compared; the button bits of the type are left open.
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
  EXPECT_TRUE(IsOpen());
}

TEST_F(TextOptions, CancelKeepsTheOptionsAndTheLinkFlag) {
  bool link = true;
  // Copied before Open, since the dialog can change the options while it is still running.
  const Trevo::DataExportOptions before = options;
  Open(nullptr, &link);
  EXPECT_TRUE(Checked(D::kLinkBox));
  // Each click departs from the starting state, so a Cancel that stored one of them would show in
  // the comparisons below.
  for (int id : {D::kTime, D::kLinkBox, D::kDownsample, D::kClipValues}) Click(id);
  ClickCentre(IDCANCEL);
  EXPECT_FALSE(IsOpen());
  EXPECT_TRUE(link);
  EXPECT_EQ(options.timeColumn, before.timeColumn);
  EXPECT_EQ(options.downsample, before.downsample);
  EXPECT_EQ(options.clipValues, before.clipValues);
  EXPECT_EQ(Bits(options.channels), Bits(before.channels));
}

TEST_F(TextOptions, TimeOffDisablesAlwaysSeconds) {
  Open();
  EXPECT_TRUE(Enabled(D::kAlwaysSeconds));
  Click(D::kTime);
  EXPECT_FALSE(Enabled(D::kAlwaysSeconds));
  Click(D::kTime);
  EXPECT_TRUE(Enabled(D::kAlwaysSeconds));
}

// A null link pointer hides the link box and a null selection hides both range choices. Whole file
// stays checked while hidden, so the dialog still has a range mode.
TEST_F(TextOptions, TheLinkBoxAndTheRangeChoiceShowOnlyWhenOffered) {
  Open();
  EXPECT_FALSE(Visible(D::kLinkBox));
  EXPECT_FALSE(Visible(D::kWholeFile));
  EXPECT_FALSE(Visible(D::kCurrentSelection));
  EXPECT_TRUE(Checked(D::kWholeFile));
  EXPECT_TRUE(Checked(D::kOutputNaN));
  bool link = false;
  dialog.reset();
  Open(nullptr, &link);
  EXPECT_TRUE(Visible(D::kLinkBox));
  EXPECT_FALSE(Checked(D::kLinkBox));
  EXPECT_FALSE(Visible(D::kWholeFile));
}

// Each range mode has its own channel set, and the picker shows that of the mode in force. Here
// {1} is edited to {1, 3} and parked in secondaryChannels, {0, 2} is edited to {3} and parked in
// channels, and then {1, 3} comes back.
TEST_F(TextOptions, WholeFileAndCurrentSelectionSwapTheChannelSets) {
  CComPtr<seltest::Selection> selection;
  selection.Attach(new seltest::Selection);
  // From tick 10 of record 0 to tick 90 of record 1.
  const TickPosition a{10, 0}, b{90, 1};
  selection->SelectAllAndSetRange(4, &a, &b);
  options.currentSelection = true;
  D &d = Open(selection);
  EXPECT_TRUE(Visible(D::kWholeFile) && Visible(D::kCurrentSelection));
  EXPECT_TRUE(Checked(D::kCurrentSelection));
  EXPECT_EQ(Bits(d.Picker()->GetSelection()), (std::vector<ULONG>{1}));
  // The picker's choice is kept for the mode left; the other set is shown.
  d.Picker()->SetSelection(Set({1, 3}));
  Click(D::kWholeFile);
  EXPECT_EQ(Bits(options.secondaryChannels), (std::vector<ULONG>{1, 3}));
  EXPECT_EQ(Bits(d.Picker()->GetSelection()), (std::vector<ULONG>{0, 2}));
  d.Picker()->SetSelection(Set({3}));
  Click(D::kCurrentSelection);
  EXPECT_EQ(Bits(options.channels), (std::vector<ULONG>{3}));
  EXPECT_EQ(Bits(d.Picker()->GetSelection()), (std::vector<ULONG>{1, 3}));
  ClickCentre(IDOK);
  EXPECT_TRUE(options.currentSelection);
  // OK puts the set of the mode in force into channels, so {1, 3} takes the place of the {3}
  // parked there.
  EXPECT_EQ(Bits(options.channels), (std::vector<ULONG>{1, 3}));
  EXPECT_EQ(options.rangeStart, 10ull);
  // A position has the record in its upper 32 bits and the tick in the lower ones: record 1, tick
  // 90.
  EXPECT_EQ(options.rangeEnd, 1ull << 32 | 90);
}

TEST_F(TextOptions, HelpOpensItsTopicInTheMainHelpFile) {
  cliptest::ClipboardApp &app = cliptest::TheApp();
  // The application object is shared, so requests recorded by earlier tests are dropped before the
  // lists are compared whole.
  app.topics.clear();
  app.helpFiles.clear();
  Open();
  ClickCentre(ZELControls::kHelpButtonId);
  EXPECT_EQ(app.topics, (std::vector<std::string>{"copytvodatadlg1"}));
  EXPECT_EQ(app.helpFiles, (std::vector<bool>{false}));
  EXPECT_TRUE(IsOpen());
}

TEST_F(TextOptions, Screenshots) {
  struct Case {
    const char *name;
    bool selection, link;
  };
  // The dialog with neither extra, with a checked link box, and with the range choice.
  for (const Case &c :
       {Case{"text", false, false}, Case{"link", false, true}, Case{"export", true, false}}) {
    CComPtr<seltest::Selection> selection;
    selection.Attach(new seltest::Selection);
    const TickPosition a{10, 0}, b{90, 0};
    selection->SelectAllAndSetRange(4, &a, &b);
    bool link = true;
    dialog.reset();
    Open(c.selection ? selection.p : nullptr, c.link ? &link : nullptr);
    ::RedrawWindow(H(), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    qv::testing::PumpUntilIdle();
    // The case name selects the reference image: link is compared with textoptions_link.png.
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  H(), std::string(QV_PRINTING_clipboard_DATA) + "/textoptions_" + c.name + ".png",
                  std::string("qv-printing-textoptions-") + c.name),
              "")
        << c.name;
  }
}

}  // namespace
