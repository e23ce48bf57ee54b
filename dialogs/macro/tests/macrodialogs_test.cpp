// The macro dialogs run modally on the headless window system: each test drives the open
// dialog from its set-up and closes it with OK or Cancel.
#include "dialogs/macro/macrodialogs.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/kernel/localeinfo.h"
#include "platform/testing/win_testing.h"
#include "utility/locale/localesetup.h"

namespace {

// Runs the dialog with script called once it is set up, then closes it with the command.
template <class D>
class Scripted : public D {
 public:
  // The extra arguments go to the dialog's constructor after a null parent, so one template serves
  // all three dialogs.
  template <class... A>
  explicit Scripted(std::function<void(D &)> script, int close, A... args)
      : D(nullptr, args...), m_script(std::move(script)), m_close(close) {}

 protected:
  void SetupWindow() override {
    D::SetupWindow();
    // Called after the dialog's own set-up, so the script finds the controls filled and can change
    // them as a user would.
    if (m_script) m_script(*this);
    // Posted, not sent: the command waits in the queue until set-up is over and the modal loop
    // runs, and then ends Execute. The this-> is needed because the base class depends on D.
    this->PostMessage(WM_COMMAND, MAKEWPARAM(m_close, BN_CLICKED), 0);
  }

 private:
  std::function<void(D &)> m_script;
  int m_close;
};

// The user's regional settings pinned for a test, the locale record rebuilt on both ends.
class PinnedLocale {
 public:
  // The locale is switched before the rebuild, because the record is made from the locale in
  // force.
  explicit PinnedLocale(const char *name) {
    qv::SetUserLocale(name);
    ZEL::RebuildLocaleInfo();
  }
  ~PinnedLocale() {
    qv::SetUserLocale(nullptr);
    ZEL::RebuildLocaleInfo();
  }
  // A copy would restore the locale a second time, perhaps in the middle of another test.
  PinnedLocale(const PinnedLocale &) = delete;
  PinnedLocale &operator=(const PinnedLocale &) = delete;
};

class MacroDialogs : public ::testing::Test {
 protected:
  // Clears the window state after each test, so that focus or windows left by one cannot affect
  // the next.
  void TearDown() override { qv::testing::ResetWindowSystem(); }
};

// Selecting an item from code raises no CBN_SELCHANGE in Windows, so the notification is sent by
// hand. The mode number doubles as the list index, since the dialog adds the modes in that order.
void SelectMode(MacroWaitDlg &d, int mode) {
  d.ModeCombo->SetSelIndex(mode);
  d.SendMessage(WM_COMMAND, MAKEWPARAM(101, CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(d.ModeCombo->GetHandle()));
}

// The control's own visibility (the dialog is not shown yet while it is set up).
bool Visible(owl::TWindow *w) {
  return (::GetWindowLongW(w->GetHandle(), GWL_STYLE) & WS_VISIBLE) != 0;
}

// One set of user input and the seconds it must store. A negative mode, hours, minutes or seconds
// leaves that control as the dialog opened it.
struct WaitCase {
  const char *what;
  int mode;
  double hours, minutes, seconds;
  int amPm;  // item shown in the AM/PM edit, -1 to leave it
  double expected;
};

TEST_F(MacroDialogs, WaitStoresWhatTheUserSet) {
  PinnedLocale locale("en_US");
  // Covers the untouched dialog, the longest duration and the edges of the 12-hour clock, where 12
  // AM must give 0 while 12 PM and 0 PM must both give noon.
  const WaitCase cases[] = {
      {"for, as opened", -1, -1, -1, -1, -1, 1}, {"for 99:59:59", 0, 99, 59, 59, -1, 359999},
      {"until 12 AM", 1, 12, 0, 0, 0, 0},        {"until 12 PM", 1, 12, 0, 0, 1, 43200},
      {"until 0 PM", 1, 0, 0, 0, 1, 43200},      {"until 11:30 PM", 1, 11, 30, 0, 1, 84600},
  };
  for (const WaitCase &c : cases) {
    MacroWaitData data;
    // Start values that match no expected result, so the checks below prove that OK replaced both
    // the time and its zone.
    data.time.seconds = 77;
    data.time.utcOffset = 5;
    Scripted<MacroWaitDlg> dlg(
        [&](MacroWaitDlg &d) {
          if (c.mode >= 0) SelectMode(d, c.mode);
          if (c.hours >= 0) d.HoursEdit->SetValue(c.hours, false);
          if (c.minutes >= 0) d.MinutesEdit->SetValue(c.minutes, false);
          if (c.seconds >= 0) d.SecondsEdit->SetValue(c.seconds, false);
          if (c.amPm >= 0) d.AmPmEdit->SetText(d.AmPmEdit->GetItem(c.amPm));
        },
        IDOK, &data);
    ASSERT_EQ(dlg.Execute(), IDOK) << c.what;
    // A mode of -1 leaves the first item selected, which is stored as 0.
    EXPECT_EQ(data.mode, c.mode < 0 ? 0 : c.mode) << c.what;
    EXPECT_EQ(data.time.seconds, c.expected) << c.what;
    EXPECT_FALSE(data.time.HasOffset()) << c.what;
    EXPECT_FALSE(data.showDialog) << c.what;
  }
}

TEST_F(MacroDialogs, WaitModesShowTheirControlsAndClampHours) {
  PinnedLocale locale("en_US");
  MacroWaitData data;
  Scripted<MacroWaitDlg> dlg(
      [&](MacroWaitDlg &d) {
        EXPECT_FALSE(Visible(d.ShowDialogCheck));  // hidden: playback ignores the flag
        EXPECT_FALSE(Visible(d.AmPmEdit));
        EXPECT_FALSE(Visible(d.IntervalCombo));
        EXPECT_EQ(d.AmPmEdit->GetText(), u"AM");
        // 50 is within the range of a duration, so it stands until the mode changes.
        d.HoursEdit->SetValue(50, false);
        SelectMode(d, 1);
        // Clock mode allows 12 hours at most, so the 50 is cut.
        EXPECT_EQ(d.HoursEdit->GetValue(), 12);
        EXPECT_TRUE(Visible(d.AmPmEdit));
        SelectMode(d, 0);
        // Returning to the duration mode widens the range again but does not bring back the 50.
        EXPECT_EQ(d.HoursEdit->GetValue(), 12);
        EXPECT_FALSE(Visible(d.AmPmEdit));
        SelectMode(d, 2);
        EXPECT_TRUE(Visible(d.IntervalCombo));
        EXPECT_TRUE(Visible(d.ExampleText));
        EXPECT_FALSE(Visible(d.HoursEdit));
        // Sets the flag on the hidden box from code, to show that OK stores it all the same.
        d.ShowDialogCheck->Check();
      },
      IDOK, &data);
  ASSERT_EQ(dlg.Execute(), IDOK);
  EXPECT_EQ(data.mode, MacroWaitData::WaitUntilNext);
  // No interval was picked, so this is the first row of the table, one minute.
  EXPECT_EQ(data.time.seconds, 60);
  EXPECT_TRUE(data.showDialog);
}

// Checks the example and the stored interval where times are written in 24-hour form.
TEST_F(MacroDialogs, WaitExampleAndIntervalInA24HourLocale) {
  PinnedLocale locale("de_DE");
  MacroWaitData data;
  Scripted<MacroWaitDlg> dlg(
      [&](MacroWaitDlg &d) {
        SelectMode(d, 2);
        d.IntervalCombo->SetSelIndex(4);  // Quarter Hour
        // Sent by hand for the same reason as in SelectMode; without it the example would still
        // show the one-minute steps.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(102, CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(d.IntervalCombo->GetHandle()));
        EXPECT_EQ(d.ExampleText->GetText(), u"For example: 11:00:00, 11:15:00 and 11:30:00");
        // The locale has no AM and PM designators: "am" and "pm" stand in.
        EXPECT_EQ(d.AmPmEdit->GetItem(0), u"am");
        EXPECT_EQ(d.AmPmEdit->GetItem(1), u"pm");
        EXPECT_EQ(d.AmPmEdit->GetText(), u"am");
      },
      IDOK, &data);
  ASSERT_EQ(dlg.Execute(), IDOK);
  EXPECT_EQ(data.time.seconds, 900);
  // Checks the last row and the first, which would show a table or string ids out of step.
  EXPECT_EQ(MacroWaitDlg::Intervals()[7].seconds, 3600u);
  EXPECT_EQ(MacroWaitDlg::Intervals()[0].text, u"Minute");
}

TEST_F(MacroDialogs, CancelLeavesTheRecords) {
  MacroWaitData wait;
  wait.time.seconds = 5;
  wait.mode = MacroWaitData::WaitUntil;
  // The script changes the mode first, so a Cancel that wrote the record would be noticed: mode 2
  // would replace the WaitUntil set above.
  Scripted<MacroWaitDlg> w([](MacroWaitDlg &d) { SelectMode(d, 2); }, IDCANCEL, &wait);
  EXPECT_EQ(w.Execute(), IDCANCEL);
  EXPECT_EQ(wait.time.seconds, 5);
  EXPECT_EQ(wait.mode, MacroWaitData::WaitUntil);

  int count = 7;
  Scripted<RepeatMacroDlg> r([](RepeatMacroDlg &d) { d.CountEdit->SetText(u"3"); }, IDCANCEL,
                             &count);
  EXPECT_EQ(r.Execute(), IDCANCEL);
  EXPECT_EQ(count, 7);

  MacroMessageData message;
  // Differs from the warning icon the dialog opens with, so storing the controls would turn this 2
  // into 0.
  message.icon = 2;
  Scripted<MacroMessageDlg> m([](MacroMessageDlg &d) { d.TextEdit->SetText(u"x"); }, IDCANCEL,
                              &message);
  EXPECT_EQ(m.Execute(), IDCANCEL);
  EXPECT_TRUE(message.text.IsEmpty());
  EXPECT_EQ(message.icon, 2);
}

TEST_F(MacroDialogs, RepeatCountText) {
  const struct {
    const char16_t *text;
    // The null text leaves the edit alone, so the count shown at the start is read back unchanged.
    int count;
  } cases[] = {{nullptr, 2},
               {u"", 1},
               {u"0", 0},
               {u"  42 ", 42},
               {u"12x", 12},
               {u"x", 0},
               {u"1234567890123", 123456789}};
  for (const auto &c : cases) {
    int count = 2;
    std::u16string shown;
    Scripted<RepeatMacroDlg> dlg(
        [&](RepeatMacroDlg &d) {
          shown = d.CountEdit->GetText();
          // Windows applies an edit's length limit to typing and not to text set this way. The 13
          // digits therefore test the cut to nine characters in CmOk.
          if (c.text) ::SetWindowTextW(d.CountEdit->GetHandle(), c.text);
        },
        IDOK, &count);
    ASSERT_EQ(dlg.Execute(), IDOK);
    // Every case starts from a count of 2, which must appear before the script changes the text.
    EXPECT_EQ(shown, u"2");
    EXPECT_EQ(count, c.count) << (c.text ? std::string(c.text, c.text + 1) : "");
  }
}

TEST_F(MacroDialogs, MessageTextIconAndCancel) {
  MacroMessageData data;
  Scripted<MacroMessageDlg> dlg(
      [&](MacroMessageDlg &d) {
        EXPECT_TRUE(d.WarningRadio->IsChecked());
        // 107 and 106 are the ids of the icons, not of the radio buttons, so this tests the
        // handlers that move the check mark.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(107, STN_CLICKED), 0);
        EXPECT_TRUE(d.ErrorRadio->IsChecked());
        EXPECT_FALSE(d.WarningRadio->IsChecked());
        d.SendMessage(WM_COMMAND, MAKEWPARAM(106, STN_CLICKED), 0);
        EXPECT_TRUE(d.InformationRadio->IsChecked());
        EXPECT_FALSE(d.ErrorRadio->IsChecked());
        // Enter in the text makes a new line rather than closing.
        ::SetFocus(d.TextEdit->GetHandle());
        d.TextEdit->SetText(u"one");
        // Puts the caret after "one", so the new line and the inserted text follow it.
        d.TextEdit->SetSelection(3, 3);
        qv::testing::PressKey(VK_RETURN);
        // Had Enter acted as the default button, the dialog would be closing here.
        EXPECT_TRUE(::IsWindow(d.GetHandle()));
        d.TextEdit->Insert(u"two");
        d.CancelCheck->Check();
      },
      IDOK, &data);
  ASSERT_EQ(dlg.Execute(), IDOK);
  // A multi-line edit holds a line break as CR LF, and the record keeps it in that form.
  EXPECT_EQ(data.text, u"one\r\ntwo");
  // The information icon was clicked last, and its code is 1.
  EXPECT_EQ(data.icon, 1);
  EXPECT_TRUE(data.showCancel);
}

// A plain test without the fixture: the call returns before a dialog is built, so there is no
// window state to reset.
TEST(MultipleAdd, WithoutSettingsAnswersCancel) {
  const ZEL::String caption(u"Multiple Add to Data Pad");
  EXPECT_EQ(RunMultipleAddDialog(nullptr, nullptr, 1, nullptr, false, &caption), IDCANCEL);
}

}  // namespace
