// The layout button dialog on its record: the caption and controls of a new and an existing
// layout, the edits' limits on typing only, what OK writes back and what Cancel keeps.
#include "dialogs/settings/layoutbutton.h"

#include "fixture.h"

namespace {

using namespace settingstest;
using Layout::LayoutButtonDlg;
using Layout::LayoutButtonInfo;

class LayoutButton : public ::testing::Test {
 protected:
  // Resets the window system after each test, so that the next one starts afresh.
  void TearDown() override { qv::testing::ResetWindowSystem(); }
};

// What the dialog shows once it is set up, taken before any input reaches it.
struct Seen {
  std::u16string caption, tooltip, label;
  DWORD boxes = 0;  // bit i: box 1004 + i checked
  bool labelFocused = false;
};

Seen Look(LayoutButtonDlg &d) {
  Seen s;
  char16_t caption[128] = {};
  ::GetWindowTextW(d.GetHandle(), caption, 128);
  s.caption = caption;
  s.tooltip = ItemText(d.GetHandle(), LayoutButtonDlg::kTooltipEdit);
  s.label = ItemText(d.GetHandle(), LayoutButtonDlg::kLabelEdit);
  // Box 1004 gives bit 0, so 0x1A (binary 11010) means that 1005, 1007 and 1008 are checked.
  for (int i = 0; i < LayoutButtonDlg::kBoxCount; ++i)
    if (IsChecked(d.GetHandle(), LayoutButtonDlg::kFirstBox + i)) s.boxes |= 1u << i;
  s.labelFocused = ::GetFocus() == ::GetDlgItem(d.GetHandle(), LayoutButtonDlg::kLabelEdit);
  return s;
}

// The table covers the record both ways. The stored number counts from 0 and the caption from 1,
// so 2 shows as "Layout 3". A new layout ignores the options it is given: 0x1F comes in, the first
// box alone is checked, and OK writes 1. An empty tooltip is replaced by "Restore Layout".
TEST_F(LayoutButton, ShowsTheRecordAndOkWritesItBack) {
  const std::u16string longTip(95, u'x');
  struct Case {
    const char *what;
    LayoutButtonInfo in;
    Seen shown;
    std::function<void(HWND)> edit;
    int close;
    DWORD options;
    std::u16string tooltip, label;
    // clang-format off
  } cases[] = {
      {"add the third", {true, 2, u"", 0x1F, u"3"}, {u"Add Layout 3", u"Restore Layout", u"3", 1, true},
       [](HWND) {}, IDOK, 1, u"Restore Layout", u"3"},
      {"edit 0x1A", {false, 6, u"Review", 0x1A, u"Rv"}, {u"Edit Layout 7", u"Review", u"Rv", 0x1A, true},
       [](HWND h) {
         // The two clicks turn bit 0 on and bit 1 off, which makes 0x19 of 0x1A.
         QueueClick(h, 1004);
         QueueClick(h, 1005);
       },
       IDOK, 0x19, u"Review", u"Rv"},
      // Typing stops at 4 and 80 characters; a longer stored tooltip is shown whole.
      {"limits", {false, 0, ZEL::String(longTip.c_str()), 0, u"A"}, {u"Edit Layout 1", longTip, u"A", 0, true},
       [](HWND h) {
         // Seven characters are typed and four stay; of the 90 below, 80 stay.
         TypeInto(h, LayoutButtonDlg::kLabelEdit, u"ABCDEFG");
         TypeInto(h, LayoutButtonDlg::kTooltipEdit, std::u16string(90, u'y'));
       },
       IDOK, 0, std::u16string(80, u'y'), u"ABCD"},
      {"cancel", {false, 1, u"Tip", 0x1A, u"L"}, {u"Edit Layout 2", u"Tip", u"L", 0x1A, true},
       [](HWND h) {
         // Everything is changed before Cancel, so an unchanged record shows that the edits were
         // dropped.
         for (int id = 1004; id <= 1008; ++id) QueueClick(h, id);
         TypeInto(h, LayoutButtonDlg::kLabelEdit, u"New");
         TypeInto(h, LayoutButtonDlg::kTooltipEdit, u"Other");
       },
       IDCANCEL, 0x1A, u"Tip", u"L"},
  };
  // clang-format on
  for (const Case &c : cases) {
    // The dialog writes into this copy; the case keeps the input for the comparison of isNew.
    LayoutButtonInfo info = c.in;
    Seen seen;
    // The script runs when the dialog has been set up. The clicks it queues are handled later,
    // inside Execute, so the closing click must be queued last.
    Scripted<LayoutButtonDlg> dialog(
        [&](LayoutButtonDlg &d) {
          seen = Look(d);
          c.edit(d.GetHandle());
          QueueClick(d.GetHandle(), c.close);
        },
        &info);
    EXPECT_EQ(dialog.Execute(), c.close) << c.what;
    EXPECT_EQ(seen.caption, c.shown.caption) << c.what;
    EXPECT_EQ(seen.tooltip, c.shown.tooltip) << c.what;
    EXPECT_EQ(seen.label, c.shown.label) << c.what;
    EXPECT_EQ(seen.boxes, c.shown.boxes) << c.what;
    EXPECT_TRUE(seen.labelFocused) << c.what;
    // OK turns a new layout into an existing one; Cancel leaves the mark as it was.
    EXPECT_EQ(info.isNew, c.close == IDOK ? false : c.in.isNew) << c.what;
    EXPECT_EQ(info.options, c.options) << c.what;
    EXPECT_EQ(info.tooltip.ToStdWString(), c.tooltip) << c.what;
    EXPECT_EQ(info.label.ToStdWString(), c.label) << c.what;
  }
}

TEST_F(LayoutButton, HelpButtonHasItsOwnTip) {
  LayoutButtonInfo info{true, 0, u"", 0, u"1"};
  LayoutButtonDlg dialog(nullptr, &info);
  Show(dialog);
  // The cast gives null when the control is missing or is of another class, and the assertion then
  // ends the test before the button is used.
  auto *button = dynamic_cast<ZELControls::TBmpTxtButton *>(
      owl::TWindow::GetWindowPtr(::GetDlgItem(dialog.GetHandle(), 9)));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetTipText().ToStdWString(), u"Get help on using Layouts");
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                dialog.GetHandle(), QV_DIALOGS_settings_DATA "/layoutbutton.png", "layoutbutton"),
            "");
}

}  // namespace
