// The column dialog: what it lists, and OK, Cancel and a missing choice by real input.
#include <gtest/gtest.h>

#include <memory>

#include "analysis/datapad/datapadcolumndialog.h"
#include "analysis/datapad/tests/datapad_fixtures.h"
#include "platform/controls/stdctrl.h"
#include "platform/testing/win_testing.h"

using namespace dptest;
using datapad::DataPad;
using datapad::DataPadColumnDialog;

namespace {

// Stands in for the document a pad asks about its channels. It is a plain member of the fixture,
// so AddRef and Release return fixed numbers and delete nothing, and the fixture must outlive
// every holder of the pointer.
class ChannelHost final : public acttest::AutoDocStub {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetNumDataChannels(LONG *count) override {
    *count = 2;
    return S_OK;
  }
  // Channel 0 is "Pressure" and any other number is "Flow"; the number is not checked against the
  // count of 2.
  STDMETHODIMP QueryChannelTitle(LONG channel, IZELString **title) override {
    ZEL::String(channel == 0 ? u"Pressure" : u"Flow").GetInterface(title);
    return S_OK;
  }
};

class ColumnDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    msgtest::EnsureRegistered();
    // Attach adds no reference of its own, so the pad is released when the smart pointer lets go.
    pad.Attach(new DataPad(&host));
  }
  void TearDown() override {
    // OK and Cancel may already have destroyed the window, so only a dialog that still has a
    // handle is destroyed here. This comes before the window system is reset.
    if (dialog && dialog->GetHandle()) dialog->Destroy();
    dialog.reset();
    qv::testing::ResetWindowSystem();
  }
  // Shows the dialog for a new column (-1) or for an existing zero-based one. It replaces the
  // previous dialog object, so AddedColumn() has to be read before the next call.
  HWND Open(LONG column = -1) {
    dialog = std::make_unique<DataPadColumnDialog>(nullptr, pad, column);
    EXPECT_TRUE(dialog->Create());
    dialog->ShowWindow(SW_SHOW);
    qv::testing::PumpUntilIdle();
    return dialog->GetHandle();
  }
  static void ClickItem(HWND dialog, int id) {
    HWND item = ::GetDlgItem(dialog, id);
    RECT r{};
    ::GetClientRect(item, &r);
    // The middle of the client area, in the item's own coordinates: a button of 80 by 24 is
    // clicked at (40, 12).
    qv::testing::ClickAt(item, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  // Clicks the list's row (from the top).
  static void ClickListRow(HWND dialog, int row) {
    HWND list = ::GetDlgItem(dialog, DataPadColumnDialog::kFunctionList);
    // The middle of the row avoids its edges: with rows 16 high, row 1 is clicked at 16 + 8 = 24.
    // This holds for a list that is not scrolled and has rows of equal height.
    const int height = int(::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    qv::testing::ClickAt(list, POINT{20, height * row + height / 2});
  }
  static std::u16string Text(HWND dialog, int id) {
    WCHAR text[512] = {};
    ::GetDlgItemTextW(dialog, id, text, 512);
    return text;
  }

  ChannelHost host;
  CComPtr<DataPad> pad;
  std::unique_ptr<DataPadColumnDialog> dialog;
};

}  // namespace

TEST_F(ColumnDialogTest, ListsTheFunctionsInCategoryAndSortOrderAndAsItIsPainted) {
  const auto classes = DataPadColumnDialog::ListedClasses();
  ASSERT_EQ(classes.size(), datapad::kClassObjectCount);
  // Comparing neighbours is enough to prove the whole order. Category decides first and sort order
  // only within a category: (1, 9) before (2, 0) passes, (2, 3) before (2, 1) does not. Equal
  // pairs are allowed.
  for (size_t i = 1; i < classes.size(); ++i) {
    LONG c0 = 0, c1 = 0, s0 = 0, s1 = 0;
    classes[i - 1]->GetCategoryOrder(0, &c0);
    classes[i]->GetCategoryOrder(0, &c1);
    classes[i - 1]->GetSortOrder(0, &s0);
    classes[i]->GetSortOrder(0, &s1);
    EXPECT_TRUE(c0 < c1 || (c0 == c1 && s0 <= s1)) << i;
  }
  HWND h = Open();
  WCHAR caption[128] = {};
  ::GetWindowTextW(h, caption, 128);
  // The caption counts from 1, so the first new column of an empty pad is 1.
  EXPECT_EQ(std::u16string(caption), u"Data Pad Column 1 Setup");
  HWND list = ::GetDlgItem(h, DataPadColumnDialog::kFunctionList);
  EXPECT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), LRESULT(datapad::kClassObjectCount));
  HWND channels = ::GetDlgItem(h, DataPadColumnDialog::kChannel);
  // The host's two channels follow one entry for any channel, so channel n stands at entry n + 1.
  EXPECT_EQ(::SendMessageW(channels, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(::SendMessageW(channels, CB_GETCURSEL, 0, 0), 0);  // "Any Channel"

  // List rows and ListedClasses() share one order, so row 1 must show the description of
  // classes[1].
  ClickListRow(h, 1);
  EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  ZEL::String description;
  IZELString *text = nullptr;
  classes[1]->GetDescription(0, &text);
  description.Attach(text);
  EXPECT_EQ(Text(h, DataPadColumnDialog::kDescription), std::u16string(description.c_str()));
  // An empty string means that the picture matches. The reference shows row 1 chosen, so the
  // comparison has to follow the click.
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                h, std::string(QV_ANALYSIS_datapad_DATA) + "/column_dialog.png",
                "datapad_column_dialog"),
            "");
}

TEST_F(ColumnDialogTest, OkAddsTheChosenColumnCancelAndAMissingChoiceAddNothing) {
  // OK without a function: the dialog stays and nothing is added.
  HWND h = Open();
  ClickItem(h, IDOK);
  EXPECT_TRUE(::IsWindow(h));
  EXPECT_EQ(pad->ColumnCount(), 0u);
  EXPECT_EQ(dialog->AddedColumn(), -1);

  // Cancel with a choice: nothing.
  ClickListRow(h, 0);
  ClickItem(h, IDCANCEL);
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_EQ(pad->ColumnCount(), 0u);

  // OK with the second function on the second channel ("Flow").
  h = Open();
  ClickListRow(h, 1);
  ::SendDlgItemMessageW(h, DataPadColumnDialog::kChannel, CB_SETCURSEL, 2, 0);
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the dialog has to take the channel from the box
  // itself. Entry 2 is channel 1.
  ClickItem(h, IDOK);
  EXPECT_FALSE(::IsWindow(h));
  ASSERT_EQ(pad->ColumnCount(), 1u);
  EXPECT_EQ(dialog->AddedColumn(), 0);
  const auto classes = DataPadColumnDialog::ListedClasses();
  EXPECT_EQ(pad->ColumnSpec(0).functionId, classes[1]->FunctionId());
  EXPECT_EQ(pad->ColumnSpec(0).channel, 1);
  EXPECT_EQ(pad->ColumnChannelText(0), u"Flow");
}

// Opened for an existing column: its number in the caption, its function and channel chosen;
// OK with another choice sets that column up anew instead of adding one.
TEST_F(ColumnDialogTest, OpenedForAColumnShowsItAndOkSetsItUpAnew) {
  const auto classes = DataPadColumnDialog::ListedClasses();
  // Two different columns, so that a change to the wrong one would show at the end.
  ASSERT_EQ(pad->AddColumn(classes[2], -1), S_OK);
  ASSERT_EQ(pad->AddColumn(classes[3], 1), S_OK);
  HWND h = Open(1);
  WCHAR caption[128] = {};
  ::GetWindowTextW(h, caption, 128);
  EXPECT_EQ(std::u16string(caption), u"Data Pad Column 2 Setup");
  EXPECT_EQ(::SendDlgItemMessageW(h, DataPadColumnDialog::kFunctionList, LB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(::SendDlgItemMessageW(h, DataPadColumnDialog::kChannel, CB_GETCURSEL, 0, 0), 2);
  ClickListRow(h, 0);
  ::SendDlgItemMessageW(h, DataPadColumnDialog::kChannel, CB_SETCURSEL, 0, 0);
  ClickItem(h, IDOK);
  EXPECT_FALSE(::IsWindow(h));
  ASSERT_EQ(pad->ColumnCount(), 2u);
  // For an existing column AddedColumn() gives that column's index, although the count stays at 2.
  EXPECT_EQ(dialog->AddedColumn(), 1);
  EXPECT_EQ(pad->ColumnSpec(1).functionId, classes[0]->FunctionId());
  // Entry 0 of the channel box is stored as -1, any channel.
  EXPECT_EQ(pad->ColumnSpec(1).channel, -1);
  EXPECT_EQ(pad->ColumnSpec(0).functionId, classes[2]->FunctionId());
}
