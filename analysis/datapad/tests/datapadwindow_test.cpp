// The data pad's window: its grid over the pad's rows, painted and driven by real input.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "analysis/datapad/datapadcolumndialog.h"
#include "analysis/datapad/datapadwindow.h"
#include "analysis/datapad/tests/datapad_fixtures.h"
#include "platform/testing/win_testing.h"

using namespace dptest;
using datapad::CellValue;
using datapad::DataPad;
using datapad::DataPadRow;
using datapad::DataPadWindow;

namespace {

// Runs once when the next window (the column dialog) is activated.
std::function<void(HWND)> g_onOpen;
// For HCBT_ACTIVATE, wParam is the handle of the window about to become active. The call is passed
// on down the hook chain in every case.
LRESULT OnActivated(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE && g_onOpen) {
    // The callback is taken out and the global cleared before it runs, so an activation caused by
    // the callback itself can't run it a second time.
    auto run = std::move(g_onOpen);
    g_onOpen = nullptr;
    run(reinterpret_cast<HWND>(wp));
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

// The values are multiples of 0.25, which floats hold exactly, so sums carry no rounding. For
// example, indexes 4 to 11 add up to 22.5, and 22.5 / 8 = 2.8125.
const std::vector<float> kValues = {3.25, -2.5, 7.25, 0.5,  4.0,  4.0, -1.75, 9.5,
                                    2.25, 6.75, -3.25, 1.0, 8.75, 0.25, 5.5,  -0.5};

class DataPadWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    msgtest::EnsureRegistered();
    host.data = Recording({kValues});
    pad.Attach(new DataPad(&host));
    ASSERT_EQ(pad->AddColumn(datapad::ClassObjects()[kMean], 0), S_OK);
    ASSERT_EQ(pad->AddColumn(datapad::ClassObjects()[kMax], -1), S_OK);
  }
  void TearDown() override {
    // The window is still null if a test fails before Open, and its handle may be gone already, so
    // both are checked.
    if (window && window->GetHandle()) window->Destroy();
    window.reset();
    qv::testing::ResetWindowSystem();
  }
  // Tests add their first rows and then call this, so the grid starts with them. The default size
  // suits the two-column picture; a wider one leaves space for a third column.
  void Open(int w = 340, int h = 170) {
    window = std::make_unique<DataPadWindow>(nullptr, pad);
    window->Attr.Style = WS_POPUP | WS_VISIBLE | WS_BORDER;
    window->Attr.X = 10;
    window->Attr.Y = 10;
    window->Attr.W = w;
    window->Attr.H = h;
    // A failed ASSERT here leaves only Open, not the test that called it.
    ASSERT_TRUE(window->Create());
    qv::testing::PumpUntilIdle();
  }
  static std::string Reference(const char *name) {
    return std::string(QV_ANALYSIS_datapad_DATA) + "/" + name;
  }

  // Members are destroyed in reverse order: the window goes before the pad it shows, and the pad
  // before the host whose address it was given.
  SelectingHost host;
  CComPtr<DataPad> pad;
  std::unique_ptr<DataPadWindow> window;
};

}  // namespace

TEST(DataPadCellText, NumbersInTheGeneralFormIntegersAndTexts) {
  EXPECT_EQ(datapad::CellText(CellValue(2.8125)), u"2.8125");
  // A fraction without an exact decimal form is cut to ten significant digits.
  EXPECT_EQ(datapad::CellText(CellValue(1.0 / 3)), u"0.3333333333");
  EXPECT_EQ(datapad::CellText(CellValue(1e-12)), u"1e-12");
  EXPECT_EQ(datapad::CellText(CellValue(LONG(-7))), u"-7");
  EXPECT_EQ(datapad::CellText(CellValue(std::u16string(u"Discontinuous"))), u"Discontinuous");
  // A cell without a value gives empty text, not a zero.
  EXPECT_EQ(datapad::CellText(CellValue()), u"");
}

TEST_F(DataPadWindowTest, TwoColumnsAndThreeRowsAsTheyArePainted) {
  // The second and third selections overlap between 8 and 12; each still makes a row of its own.
  for (auto [from, to] : {std::pair{0, 4}, {4, 12}, {8, 16}}) {
    host.Select(0, from, to);
    ASSERT_EQ(pad->AddRow(0, 0), S_OK);
  }
  Open();
  EXPECT_EQ(window->Grid()->GetRowCount(), 3);
  EXPECT_EQ(window->Grid()->GetColumnCount(), 2);
  // The comparison returns a description of the mismatch, so an empty string means the picture
  // matches.
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(window->GetHandle(),
                                                     Reference("window_two_columns.png"),
                                                     "datapad_window_two_columns"),
            "");
  // A row added while the window is open shows at once.
  host.Select(0, 0, 16);
  ASSERT_EQ(pad->AddRow(0, 0), S_OK);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(window->Grid()->GetRowCount(), 4);
}

TEST_F(DataPadWindowTest, RowsAreAskedOnlyWhenVisibleAndKeysAndClicksMoveThroughThem) {
  // The rows carry ready-made cells, so 5000 of them need no selection and no calculation from the
  // recording.
  pad->InsertRows(0, std::vector<DataPadRow>(5000, DataPadRow{{}, 0, 0, {CellValue(1.5), CellValue(2.5)}}));
  Open();
  datapad::DataPadGrid *grid = window->Grid();
  ASSERT_EQ(grid->GetRowCount(), 5000);
  const int visible = grid->GetVisibleRows();
  ASSERT_GT(visible, 2);
  EXPECT_LE(grid->HighestRowAsked(), visible + 1);  // only the rows on screen

  // A click on the third visible row makes it the current one, and the grid has the keys.
  const int y = grid->GetTitleHeight() + grid->GetRowHeight() * 2 + grid->GetRowHeight() / 2;
  // Row index 2 starts two row heights below the title, and half a height more hits its middle.
  // The x position is 20 pixels past the row header, inside the cells.
  qv::testing::ClickAt(grid->GetHandle(), POINT{grid->GetRowHeaderWidth() + 20, y});
  EXPECT_EQ(grid->GetCurrentRow(), 2);

  // The keys scroll the rows; only the rows that come on screen are asked for.
  grid->ResetAsked();
  qv::testing::PressKey(VK_NEXT);
  // The page size is measured from the first press instead of being fixed, so the second press
  // must land on exactly twice that row.
  const int page = grid->GetTopRow();
  EXPECT_GT(page, 0);
  qv::testing::PressKey(VK_NEXT);
  EXPECT_EQ(grid->GetTopRow(), 2 * page);
  EXPECT_LE(grid->HighestRowAsked(), grid->GetTopRow() + visible + 1);
  qv::testing::PressKey(VK_DOWN);
  // The down key moves the view by one row here; it does not step the current row.
  EXPECT_EQ(grid->GetTopRow(), 2 * page + 1);
  qv::testing::PressKey(VK_END);
  // The bound is a little under 5000 to allow for a row that is only partly on screen at the
  // bottom.
  EXPECT_GE(grid->GetTopRow() + visible, 4998);
  EXPECT_GE(grid->HighestRowAsked(), 4990);
  qv::testing::PressKey(VK_HOME);
  EXPECT_EQ(grid->GetTopRow(), 0);
  EXPECT_EQ(grid->GetCurrentRow(), 2);  // scrolling leaves the current row
}

TEST_F(DataPadWindowTest, TheBlankColumnsTitleRunsTheColumnDialogWhichAddsAColumn) {
  host.Select(0, 0, 4);
  ASSERT_EQ(pad->AddRow(0, 0), S_OK);
  Open(600, 170);
  // Until this call the grid has just the pad's columns; it brings in the blank one, taking the
  // count from 2 to 3.
  window->EnableColumnSetup();
  qv::testing::PumpUntilIdle();
  datapad::DataPadGrid *grid = window->Grid();
  ASSERT_EQ(grid->GetColumnCount(), 3);  // the pad's two and the blank one
  // Columns form a linked list, and the blank one is at its end.
  GridColumn *blank = grid->GetFirstColumn();
  while (blank && blank->Next) blank = blank->Next;
  ASSERT_TRUE(blank && blank->Control);
  EXPECT_EQ(blank->Control->GetId(), datapad::DataPadGrid::kAddColumnId);
  EXPECT_EQ(std::u16string(grid->GetColumnTitle(datapad::DataPadGrid::kAddColumnId)), u"");
  // The last column is looked up again at each click, because adding a column moves the blank one
  // to the right. The click goes to the title's own window, in that window's coordinates.
  auto clickBlank = [&] {
    GridColumn *last = grid->GetFirstColumn();
    while (last->Next) last = last->Next;
    qv::testing::ClickAt(grid->GetTitle()->GetHandle(),
                         POINT{last->X + last->Width / 2, grid->GetTitleHeight() / 2});
    qv::testing::PumpUntilIdle();
  };
  // A click on a column of the pad opens the dialog for that column; Cancel changes nothing.
  std::u16string caption;
  // The command is posted, not sent, so the dialog handles it after the activation hook has
  // returned instead of in the middle of being activated.
  g_onOpen = [&](HWND dialog) {
    WCHAR text[128] = {};
    ::GetWindowTextW(dialog, text, 128);
    caption = text;
    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  };
  // The hook is limited to this thread, so windows of other threads don't trigger the callback.
  HHOOK hook = SetWindowsHookExW(WH_CBT, &OnActivated, nullptr, GetCurrentThreadId());
  GridColumn *first = grid->GetFirstColumn();
  qv::testing::ClickAt(grid->GetTitle()->GetHandle(),
                       POINT{first->X + first->Width / 2, grid->GetTitleHeight() / 2});
  qv::testing::PumpUntilIdle();
  // The caption counts from 1: the first column gives 1, and the blank one after two columns gives
  // 3.
  EXPECT_EQ(caption, u"Data Pad Column 1 Setup");
  EXPECT_EQ(pad->ColumnCount(), 2u);

  // The blank one: Cancel adds nothing.
  g_onOpen = [&](HWND dialog) {
    WCHAR text[128] = {};
    ::GetWindowTextW(dialog, text, 128);
    caption = text;
    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  };
  // The callback cleared itself when the first dialog opened, which is why a new one was set
  // before this click.
  clickBlank();
  EXPECT_EQ(caption, u"Data Pad Column 3 Setup");
  EXPECT_EQ(pad->ColumnCount(), 2u);

  // OK with the first function listed: a third column, shown before the blank one.
  g_onOpen = [](HWND dialog) {
    ::SendDlgItemMessageW(dialog, datapad::DataPadColumnDialog::kFunctionList, LB_SETCURSEL, 0, 0);
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  };
  // The list selection is sent, so it is in place before the posted OK is handled.
  clickBlank();
  UnhookWindowsHookEx(hook);
  // Nothing may stay behind for a later test, since callbacks of this kind can hold references to
  // locals of this one.
  g_onOpen = nullptr;
  ASSERT_EQ(pad->ColumnCount(), 3u);
  EXPECT_EQ(pad->ColumnSpec(2).functionId,
            datapad::DataPadColumnDialog::ListedClasses()[0]->FunctionId());
  EXPECT_EQ(grid->GetColumnCount(), 4);
  // The row that was there before the new column has gained a cell for it, keeping one cell per
  // column.
  EXPECT_EQ(pad->Rows()[0].cells.size(), 3u);
}
