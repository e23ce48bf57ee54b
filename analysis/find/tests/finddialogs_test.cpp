// The kinds' sub-dialogs, made from their templates.
#include <gtest/gtest.h>

#include "analysis/find/find_res.h"
#include "analysis/find/findkinds.h"
#include "analysis/find/tests/find_fixtures.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/stdctrl.h"
#include "platform/testing/win_testing.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"

namespace {

using namespace findtest;

// Creates find sub-dialogs from their templates and drives them with simulated edits, checking
// what a kind shows, corrects and reads back. Open stores the kind in g_kind, creates the dialog
// and lets InitDialog fill it; SubDialogProc then passes WM_COMMAND messages to that kind and
// leaves the answer in g_lastAnswer. ReadDialog carries the entered values into the instance and
// into the defaults that a new instance of the same kind starts with, which the tests observe
// through NewKind and SettingsOf.
Trevo::ITrevoFind *g_kind = nullptr;
LRESULT g_lastAnswer = -1;

// Turns the kind's HRESULT into a dialog procedure result: 0 (S_OK) becomes TRUE, meaning handled,
// while S_FALSE becomes FALSE. Commands that arrive while no kind is set are left unhandled.
INT_PTR SubDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && g_kind) {
    g_lastAnswer = g_kind->OnDialogCommand(dialog, message, wParam, lParam);
    return g_lastAnswer == 0;
  }
  return FALSE;
}

class SubDialogTest : public FindTest {
 protected:
  void SetUp() override {
    FindTest::SetUp();
    InitCommonControls();
    owner = CreateWindowExW(0, u"Static", u"owner", WS_OVERLAPPEDWINDOW, 0, 0, 600, 300, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
  }
  void TearDown() override {
    // g_kind holds no reference, and the test body's CComPtr has already gone by now. Clearing it
    // first keeps messages sent during DestroyWindow from reaching a released kind.
    g_kind = nullptr;
    if (dialog) DestroyWindow(dialog);
    DestroyWindow(owner);
    FindTest::TearDown();
  }
  // The kind's sub-dialog from its template name, filled by InitDialog.
  void Open(Trevo::ITrevoFind *kind, const char16_t *name) {
    // Set before the dialog exists, so that commands sent during creation or by InitDialog already
    // go to this kind.
    g_kind = kind;
    dialog = CreateDialogParamW(nullptr, name, owner, &SubDialogProc, 0);
    ASSERT_NE(dialog, nullptr) << "no template";
    EXPECT_EQ(kind->InitDialog(dialog), S_OK);
  }
  std::u16string Text(int id) {
    WCHAR buffer[300] = {};
    GetDlgItemTextW(dialog, id, buffer, 300);
    return buffer;
  }
  // Types text into the edit and leaves it.
  void TypeAndLeave(int id, const char16_t *text) {
    // Setting the text can itself send EN_CHANGE, so g_lastAnswer may change here. The
    // EN_KILLFOCUS sent next overwrites it, and its answer is what the caller sees. Focus never
    // really moves.
    SetDlgItemTextW(dialog, id, text);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }
  HWND owner = nullptr;
  HWND dialog = nullptr;
};

TEST_F(SubDialogTest, TheThresholdIsShownInPercentAndHeldToItsRange) {
  CComPtr<Trevo::ITrevoFind> max = NewKind(Trevo::kFindLocalMax);
  Open(max, u"SubDlgTest");
  EXPECT_EQ(Text(IDC_FIND_THRESHOLD), u"5");
  EXPECT_EQ(Text(IDC_FIND_THRESHOLD_LABEL), u"&Threshold:");
  // The accepted range is 0 to 90 percent: 150 is cut to 90 and -5 raised to 0. Fractions such as
  // 12.5 survive, and text that is no number becomes 0.
  struct Case {
    const char16_t *typed, *shown;
  } cases[] = {{u"150", u"90"}, {u"-5", u"0"}, {u"12.5", u"12.5"}, {u"abc", u"0"}};
  for (const Case &c : cases) {
    // Reset in each round, so that a 0 left by the previous case can't pass for this one's answer.
    g_lastAnswer = -1;
    TypeAndLeave(IDC_FIND_THRESHOLD, c.typed);
    EXPECT_EQ(g_lastAnswer, 0) << "handled";
    EXPECT_EQ(Text(IDC_FIND_THRESHOLD), c.shown);
  }
  // Other notifications are left to the dialog.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_FIND_THRESHOLD, EN_CHANGE), 0);
  EXPECT_EQ(g_lastAnswer, 1);

  // What the user entered becomes the instance's and the next instance's threshold.
  SetDlgItemTextW(dialog, IDC_FIND_THRESHOLD, u"7");
  // The edit holds percent and the setting a fraction, so 7 is read as 0.07. No EN_KILLFOCUS was
  // sent: ReadDialog takes the text straight from the control.
  EXPECT_EQ(max->ReadDialog(dialog), S_OK);
  EXPECT_DOUBLE_EQ(SettingsOf(max).noiseThreshold, 0.07);
  EXPECT_DOUBLE_EQ(SettingsOf(NewKind(Trevo::kFindLocalMax)).noiseThreshold, 0.07);
  EXPECT_DOUBLE_EQ(SettingsOf(NewKind(Trevo::kFindLocalMin)).noiseThreshold, 0.05)
      << "each kind has its own default";
  Trevo::FindClassObject(Trevo::kFindLocalMax)->ResetDefaults();
  EXPECT_DOUBLE_EQ(SettingsOf(NewKind(Trevo::kFindLocalMax)).noiseThreshold, 0.05);
}

TEST_F(SubDialogTest, LimitMoveCommentAndMarkerDialogs) {
  CComPtr<Trevo::ITrevoFind> below = NewKind(Trevo::kFindDataBelow);
  Open(below, u"DataAboveBelowDialog");
  EXPECT_EQ(Text(IDC_FIND_LIMIT_LABEL), u"Below:");
  EXPECT_EQ(Text(IDC_FIND_LIMIT), u"0");
  SetDlgItemTextW(dialog, IDC_FIND_LIMIT, u"2.5");
  below->ReadDialog(dialog);
  EXPECT_FLOAT_EQ(SettingsOf(NewKind(Trevo::kFindDataBelow)).limit, 2.5f);
  // Open overwrites the dialog member and TearDown destroys just the last one, so each dialog is
  // destroyed before the next is opened.
  DestroyWindow(dialog);

  CComPtr<Trevo::ITrevoFind> move = NewKind(Trevo::kFindMoveForward);
  Open(move, u"FindMoveDialog");
  EXPECT_EQ(Text(IDC_FIND_MOVE_BY), u"1");
  SetDlgItemTextW(dialog, IDC_FIND_MOVE_BY, u"0.25");
  move->ReadDialog(dialog);
  EXPECT_DOUBLE_EQ(SettingsOf(NewKind(Trevo::kFindMoveForward)).amountToMove, 0.25);
  EXPECT_DOUBLE_EQ(SettingsOf(NewKind(Trevo::kFindMoveBackward)).amountToMove, 1.0);
  EXPECT_EQ(move->OnDialogCommand(dialog, WM_COMMAND, 0, 0), S_FALSE);
  DestroyWindow(dialog);

  CComPtr<Trevo::ITrevoFind> comment = NewKind(Trevo::kFindComment);
  // Settings given to the instance before Open must appear in the controls. Both are then changed
  // to the opposite or to another value, so the new instance's settings can only have come from
  // ReadDialog.
  comment->SetFindData(u"JustThisChannel=1;WhatToLookFor=New Comment;");
  Open(comment, u"FindCommentDialog");
  EXPECT_EQ(Text(IDC_FIND_CONTAINING), u"New Comment");
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_FIND_JUST_THIS_CHANNEL), UINT(BST_CHECKED));
  SetDlgItemTextW(dialog, IDC_FIND_CONTAINING, u"other");
  CheckDlgButton(dialog, IDC_FIND_JUST_THIS_CHANNEL, BST_UNCHECKED);
  comment->ReadDialog(dialog);
  const Trevo::FindKindSettings next = SettingsOf(NewKind(Trevo::kFindComment));
  EXPECT_EQ(next.whatToLookFor.ToStdWString(), u"other");
  EXPECT_FALSE(next.justThisChannel);
  DestroyWindow(dialog);

  CComPtr<Trevo::ITrevoFind> marker = NewKind(Trevo::kFindEventMarker);
  Open(marker, u"FindEventMarkerDialog");
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_FIND_JUST_THIS_CHANNEL), UINT(BST_UNCHECKED));
  CheckDlgButton(dialog, IDC_FIND_JUST_THIS_CHANNEL, BST_CHECKED);
  marker->ReadDialog(dialog);
  EXPECT_TRUE(SettingsOf(NewKind(Trevo::kFindEventMarker)).justThisChannel);
}

}  // namespace
