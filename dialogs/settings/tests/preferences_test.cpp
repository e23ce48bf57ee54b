// The cursor and default settings dialogs run modally, answered by input queued while they
// are set up: the styles of the radios, and the result of each way out.
#include "dialogs/settings/preferences.h"

#include "fixture.h"

namespace {

using namespace settingstest;

class Preferences : public ::testing::Test {
 protected:
  void TearDown() override { qv::testing::ResetWindowSystem(); }
};

// The styles do not follow the order of the radios: 101 to 104 stand for 0, 3, 2 and 1. A style
// without a radio, such as 7, checks none and survives OK unless a radio is clicked. After Cancel
// the style is the old one even though 104 was clicked.
TEST_F(Preferences, CursorRadiosHoldTheStyles) {
  struct Case {
    DWORD style;
    int checked;   // 0: none
    int click;     // 0: none
    int close;
    DWORD result;  // the style after the dialog
  } cases[] = {
      {0, 101, 0, IDOK, 0},     {3, 102, 0, IDOK, 3},       {2, 103, 0, IDOK, 2},
      {1, 104, 102, IDOK, 3},   {7, 0, 0, IDOK, 7},         {7, 0, 103, IDOK, 2},
      {0, 101, 104, IDCANCEL, 0},
  };
  for (const Case &c : cases) {
    DWORD style = c.style;
    // -1 means that the script did not run, while 0 means that it ran and found no radio checked.
    int seen = -1;
    Scripted<CursorPreferencesDlg> dialog(
        [&](CursorPreferencesDlg &d) {
          seen = 0;
          for (int id = 101; id <= 104; ++id)
            if (IsChecked(d.GetHandle(), id)) seen = id;
          // The click is queued before the closing one, so the dialog handles it while it is still
          // open.
          if (c.click) QueueClick(d.GetHandle(), c.click);
          QueueClick(d.GetHandle(), c.close);
        },
        &style);
    EXPECT_EQ(dialog.Execute(), c.close) << c.style;
    EXPECT_EQ(seen, c.checked) << c.style;
    EXPECT_EQ(style, c.result) << c.style << " then " << c.click;
  }
}

// The result of Execute tells the caller which button was chosen; the dialog itself is given just
// the title. Closing in any of the three ways listed gives IDCANCEL.
TEST_F(Preferences, DefaultSettingsEndsWithTheChosenButton) {
  const ZEL::String title(u"Trial 3");
  struct Case {
    const char *what;
    std::function<void(HWND)> answer;
    int result;
  } cases[] = {
      {"Save", [](HWND h) { QueueClick(h, 101); }, NewDocSettsDlg::kSave},
      {"Revert", [](HWND h) { QueueClick(h, 102); }, NewDocSettsDlg::kRevert},
      {"Close", [](HWND h) { QueueClick(h, 2); }, IDCANCEL},
      // Close holds the focus first, so Enter closes like Close, never saving.
      {"Enter", [](HWND) { QueueKey(VK_RETURN); }, IDCANCEL},
      {"Escape", [](HWND) { QueueKey(VK_ESCAPE); }, IDCANCEL},
  };
  for (const Case &c : cases) {
    std::u16string save;
    Scripted<NewDocSettsDlg> dialog(
        [&](NewDocSettsDlg &d) {
          char16_t buffer[200] = {};
          ::GetDlgItemTextW(d.GetHandle(), 104, buffer, 200);
          save = buffer;
          c.answer(d.GetHandle());
        },
        title);
    EXPECT_EQ(dialog.Execute(), c.result) << c.what;
    // The title is put into the text of control 104 at set-up, so it is checked again in each
    // case.
    EXPECT_EQ(save, u"Save settings from document \"Trial 3\" as the Default Settings.");
  }
}

// Choice 0 is radio 101 and choice 1 is radio 102, while box 103 stands for closeCurrent. So {1,
// true} shows 102 and 103 checked, and clicking 101 and 103 gives {0, false}.
TEST_F(Preferences, NewDocumentShowsAndTakesTheChoices) {
  const ZEL::String title(u"Trial 3");
  struct Case {
    const char *what;
    NewDocumentOptions in;
    std::vector<int> checked;  // after set-up, among 101 to 103
    std::vector<int> clicks;
    // A positive number is the button to click, a negative one the key to press: -VK_ESCAPE is -27
    // and queues key 27.
    int close;
    NewDocumentOptions out;
  } cases[] = {
      // Both user options missing read as true: 102 and 103 preselected.
      {"preset", {1, true}, {102, 103}, {}, IDOK, {1, true}},
      {"defaults", {1, true}, {102, 103}, {101, 103}, IDOK, {0, false}},
      {"from current", {0, false}, {101}, {102}, IDOK, {1, false}},
      {"cancel", {0, false}, {101}, {102, 103}, IDCANCEL, {0, false}},
      {"Escape", {1, true}, {102, 103}, {101}, -VK_ESCAPE, {1, true}},
  };
  for (const Case &c : cases) {
    // A copy, since OK writes the choices back into it.
    NewDocumentOptions options = c.in;
    std::vector<int> checked;
    std::u16string close, from;
    Scripted<NewDocumentDlg> dialog(
        [&](NewDocumentDlg &d) {
          for (int id = 101; id <= 103; ++id)
            if (IsChecked(d.GetHandle(), id)) checked.push_back(id);
          close = ItemText(d.GetHandle(), 103);
          from = ItemText(d.GetHandle(), 102);
          for (int id : c.clicks) QueueClick(d.GetHandle(), id);
          if (c.close > 0)
            QueueClick(d.GetHandle(), c.close);
          else
            QueueKey(-c.close);
        },
        title, &options);
    // A key has no button id of its own to return, so the Escape case is expected to end as
    // IDCANCEL.
    EXPECT_EQ(dialog.Execute(), c.close > 0 ? c.close : IDCANCEL) << c.what;
    EXPECT_EQ(checked, c.checked) << c.what;
    EXPECT_EQ(options.choice, c.out.choice) << c.what;
    EXPECT_EQ(options.closeCurrent, c.out.closeCurrent) << c.what;
    // The ampersand is part of the control's text and marks the access key.
    EXPECT_EQ(close, u"&Close \"Trial 3\" after creating the new document");
    EXPECT_EQ(from, u"&Settings from document \"Trial 3\"");
  }
}

// Unlike the other dialogs here, this one works on stored values, so its fixture is the one with a
// registrar.
class Controls : public SettingsDialogTest {
 protected:
  // The stored value, -1 when none.
  int Stored(DWORD id) {
    DWORD v = 0;
    // A result other than S_OK counts as no value, which keeps a missing key apart from a stored
    // 0.
    return registrar->GetInt32(Key(id), &v) == S_OK ? int(v) : -1;
  }
};

// Box 101 shows its value directly and box 1000 shows the opposite of its value: stored 1 is
// unchecked, stored 0 or nothing is checked. In "both flipped" the two boxes are cleared, so print
// becomes 0 and record becomes 1.
TEST_F(Controls, BoxesFollowTheRegistrarAndOkWritesBoth) {
  struct Case {
    const char *what;
    int print, record;  // stored before; -1: none
    bool printChecked, recordChecked;
    std::vector<int> clicks;
    int close;
    int printAfter, recordAfter;
  } cases[] = {
      // Nothing under key 0: read as false, so 1000 is checked; OK writes both anyway.
      {"new document", 1, -1, true, true, {}, IDOK, 1, 0},
      {"both flipped", 1, -1, true, true, {101, 1000}, IDOK, 0, 1},
      {"stored off", 0, 1, false, false, {1000}, IDOK, 0, 0},
      {"cancel writes nothing", 1, -1, true, true, {101, 1000}, IDCANCEL, 1, -1},
  };
  for (const Case &c : cases) {
    // The cases share one registrar, so what the case before wrote has to go first; otherwise -1
    // would not mean a missing value.
    registrar->Remove(Key(ControlsDlg::kPrintWholeFileKey));
    registrar->Remove(Key(ControlsDlg::kRecordControlKey));
    if (c.print >= 0) registrar->SetInt32(Key(ControlsDlg::kPrintWholeFileKey), DWORD(c.print));
    if (c.record >= 0) registrar->SetInt32(Key(ControlsDlg::kRecordControlKey), DWORD(c.record));
    bool print = false, record = false;
    Scripted<ControlsDlg> dialog(
        [&](ControlsDlg &d) {
          // The boxes are read before the clicks are queued, so these are the states on opening.
          print = IsChecked(d.GetHandle(), 101);
          record = IsChecked(d.GetHandle(), 1000);
          for (int id : c.clicks) QueueClick(d.GetHandle(), id);
          QueueClick(d.GetHandle(), c.close);
        },
        registrar.p, static_cast<IUnknown *>(registrar.p));
    EXPECT_EQ(dialog.Execute(), c.close) << c.what;
    EXPECT_EQ(print, c.printChecked) << c.what;
    EXPECT_EQ(record, c.recordChecked) << c.what;
    EXPECT_EQ(Stored(ControlsDlg::kPrintWholeFileKey), c.printAfter) << c.what;
    // After Cancel this must still be -1: not even the value assumed for the missing key may be
    // written.
    EXPECT_EQ(Stored(ControlsDlg::kRecordControlKey), c.recordAfter) << c.what;
  }
}

// The three dialogs stay open together to the end of the test; each comparison is given the handle
// of its own dialog.
TEST_F(Preferences, LookAsReferenced) {
  DWORD style = 2;
  CursorPreferencesDlg cursor(nullptr, &style);
  Show(cursor);
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                cursor.GetHandle(), QV_DIALOGS_settings_DATA "/cursor.png", "cursor"),
            "");
  const ZEL::String title(u"Trial 3");
  NewDocSettsDlg defaults(nullptr, title);
  Show(defaults);
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                defaults.GetHandle(), QV_DIALOGS_settings_DATA "/defaultsettings.png",
                "defaultsettings"),
            "");
  NewDocumentOptions options{1, true};
  NewDocumentDlg create(nullptr, title, &options);
  Show(create);
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                create.GetHandle(), QV_DIALOGS_settings_DATA "/newdocument.png", "newdocument"),
            "");
}

TEST_F(Controls, LooksAsReferenced) {
  // With print stored as 1 and nothing stored for the other key, the picture shows both boxes
  // checked.
  registrar->SetInt32(Key(ControlsDlg::kPrintWholeFileKey), 1);
  ControlsDlg dialog(nullptr, registrar, nullptr);
  Show(dialog);
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                dialog.GetHandle(), QV_DIALOGS_settings_DATA "/controls.png", "controls"),
            "");
}

}  // namespace
