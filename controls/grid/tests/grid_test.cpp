// The grid over a small derived grid that keeps its cells in vectors and logs its hooks.
#include "controls/grid/grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/grid/gdialog.h"
#include "controls/grid/gridcells.h"
#include "controls/grid/tests/lookguard.h"
#include "platform/testing/win_testing.h"

namespace {

using gridtest::LookGuard;

// Control ids double as the cell ids that the grid passes to its hooks, so the same numbers appear
// in the expected log entries.
constexpr int kEdit = 201, kCheck = 202, kButton = 203, kCombo = 206;

// Each logged hook adds one line of the form "name a b", such as "store 0 201". Tests compare
// whole logs, so the order of the hooks is checked as well as their number.
class LogGrid : public TGrid {
 public:
  LogGrid(owl::TWindow *parent, int rows, uint flags, int enterMode = 0, int tabMode = 0,
          int markerStyle = 2)
      : TGrid(parent, 100) {
    Attr.X = 5;
    Attr.Y = 5;
    Attr.W = 300;
    Attr.H = 202;
    Init(rows, enterMode, tabMode, markerStyle, flags);
    // A row count of -1 stands for an open-ended grid. It starts with empty vectors, which then
    // grow through CanAddRow.
    Resize(rows < 0 ? 0 : rows);
  }
  // Sizes the three cell vectors together and rewrites each row's text as "r" plus the last digit
  // of its number, so row 29 reads "r9". Text stored earlier is overwritten too, while check
  // values of existing rows are kept.
  void Resize(int rows) {
    text.resize(rows);
    checks.resize(rows);
    combos.resize(rows);
    // Just the combos without strings are filled, so growing the grid neither doubles their lists
    // nor resets a choice. "two" starts out selected, which makes the default index 1.
    for (auto &c : combos)
      if (c.GetStrings().empty()) {
        c.AddString(u"one");
        c.AddString(u"two", true);
        c.AddString(u"three");
      }
    for (int i = 0; i < rows; ++i) text[i] = u"r" + std::u16string(1, u'0' + i % 10);
  }
  // One buffer per kind of cell serves every row, since the row argument is ignored. The button
  // column has no value to edit and gets null.
  void *GetCellBuffer(int, int id) override {
    if (id == kButton) return nullptr;
    if (id == kCombo) return &comboBuffer;
    return id == kCheck ? static_cast<void *>(&checkBuffer) : textBuffer;
  }
  // Counts every request, including those for rows out of range, which get null. The pointers for
  // text, check and combo cells lead into the vectors, so a later Resize may leave them dangling.
  void *GetCellData(int row, int id) override {
    ++dataRequests;
    lastDataRow = std::max(lastDataRow, row);
    if (row < 0 || row >= static_cast<int>(text.size())) return nullptr;
    if (id == kEdit) return text[row].data();
    if (id == kCheck) return &checks[row];
    if (id == kButton) return const_cast<char16_t *>(u"...");
    if (id == kCombo) return &combos[row];
    return nullptr;
  }
  // Copies the edited value into the row's vectors. The row indexes them directly, so it must
  // already exist. The type behind the pointer depends on the id: a terminated string, a 16-bit
  // check state or combo data.
  void StoreCell(int row, int id, void *data) override {
    Log("store", row, id);
    if (id == kEdit) text[row] = static_cast<char16_t *>(data);
    if (id == kCheck) checks[row] = *static_cast<owl::uint16 *>(data);
    if (id == kCombo)
      combos[row].SelectString(static_cast<owl::TComboBoxData *>(data)->GetSelection());
  }
  // Refuses the text "bad" in the edit column and accepts everything else. The log entry comes
  // before the verdict, so a refusal shows up as "validate" with no "store" after it.
  bool ValidateCell(int row, int id, void *data) override {
    Log("validate", row, id);
    return !(id == kEdit && std::u16string(static_cast<char16_t *>(data)) == u"bad");
  }
  void CellChanged(int row, int id, void *) override { Log("changed", row, id); }
  void RowSelected(int row, bool on) override { Log(on ? "select" : "deselect", row, 0); }
  void CurrentRowChanged(int now, int old) override { Log("current", now, old); }
  // Grows the vectors to hold the requested row, unless the row has reached addLimit. With a limit
  // of 12, row 11 is granted and row 12 refused.
  bool CanAddRow(int &row) override {
    Log("canadd", row, 0);
    if (row >= addLimit) return false;
    Resize(row + 1);
    return true;
  }
  // Looks the cell up under row * 1000 + id, so row 4 of column 201 has key 4201. Ids must stay
  // below 1000 to keep keys apart. Cells without an entry get the base class's answer.
  int GetCellState(int row, int id) override {
    auto it = states.find(row * 1000 + id);
    return it == states.end() ? TGrid::GetCellState(row, id) : it->second;
  }
  // Records the events that did not start in the cell area, which are the ones cell controls pass
  // on. Both kinds then go to the base class, so the grid behaves as usual.
  void MouseEvent(uint keyFlags, const owl::TPoint &point, uint msg, bool fromCellArea) override {
    if (!fromCellArea) mouse.push_back({msg, point.x, point.y});
    TGrid::MouseEvent(keyFlags, point, msg, fromCellArea);
  }
  void Log(const char *what, int a, int b) {
    log.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
  }
  // Returns the log and empties it, so the next call covers just what happened in between.
  std::vector<std::string> Take() { return std::exchange(log, {}); }

  std::vector<std::u16string> text;
  std::vector<owl::uint16> checks;
  std::vector<owl::TComboBoxData> combos;
  owl::TComboBoxData comboBuffer;
  std::map<int, int> states;
  char16_t textBuffer[64] = {};
  owl::uint16 checkBuffer = 0;
  // High enough to act as no limit until a test lowers it.
  int addLimit = 1 << 30;
  int dataRequests = 0;
  int lastDataRow = -1;
  std::vector<std::string> log;
  // The presses and releases that cell controls handed over: message, cell-area x and y.
  struct Press {
    uint msg;
    int x, y;
    bool operator==(const Press &) const = default;
  };
  std::vector<Press> mouse;
};

// Builds the controls first and then hands each to the grid as a column. The column order is
// fixed: edit and check box, or else the label, then the combo box, then the button.
class Host : public TGDialog {
 public:
  Host(int rows, uint flags, int enterMode = 0, int tabMode = 0, bool withButton = false,
       bool editable = true, bool withCombo = false, int markerStyle = 2)
      : TGDialog(nullptr, owl::TResId(u"GridHost")) {
    grid = new LogGrid(this, rows, flags, enterMode, tabMode, markerStyle);
    if (editable) {
      edit = new TGEdit(this, kEdit, u"", 0, 0, 80, 19, 64);
      check = new TGCheckBox(this, kCheck, u"", 0, 0, 40, 19);
      grid->AddColumn(edit, u"Name", DT_LEFT, false);
      grid->AddColumn(check, u"On", DT_CENTER, false);
    }
    if (!editable) {
      label = new owl::TStatic(this, 205, u"", 0, 0, 60, 19);
      grid->AddColumn(label, u"Label", 0, false);
    }
    if (withCombo) {
      combo = new TGComboBox(this, kCombo, 0, 0, 70, 19, CBS_DROPDOWNLIST | WS_VSCROLL);
      grid->AddColumn(combo, u"Pick", 0, false);
    }
    if (withButton) {
      button = new TGButton(this, kButton, u"", 0, 0, 30, 19);
      grid->AddColumn(button, u"", 0, false);
    }
  }
  LogGrid *grid;
  TGEdit *edit = nullptr;
  TGCheckBox *check = nullptr;
  TGButton *button = nullptr;
  owl::TStatic *label = nullptr;
  TGComboBox *combo = nullptr;
};

class GridTest : public ::testing::Test {
 protected:
  // A test may have closed the dialog already, so the handle is checked before Destroy. The host
  // goes before the window system is reset.
  void TearDown() override {
    if (host && host->GetHandle()) host->Destroy();
    host.reset();
    qv::testing::ResetWindowSystem();
  }
  // Creates the dialog, lets pending messages run and drops the hooks logged during set-up, so a
  // test sees just its own entries. EXPECT_TRUE is used because ASSERT_TRUE would need a function
  // returning void. A test that calls it again destroys the previous dialog first.
  LogGrid &Make(int rows, uint flags, int enterMode = 0, int tabMode = 0, bool withButton = false,
                bool editable = true, bool withCombo = false) {
    host = std::make_unique<Host>(rows, flags, enterMode, tabMode, withButton, editable, withCombo);
    EXPECT_TRUE(host->Create());
    qv::testing::PumpUntilIdle();
    host->grid->Take();
    return *host->grid;
  }
  // Injects the key as input, so it reaches whichever window has the focus. Modifiers go down
  // before the key and come up after it in reverse order, and the pump lets the grid finish
  // reacting before the test looks.
  static void Key(int vk, bool ctrl = false, bool shift = false) {
    if (ctrl) qv::win::InjectKey(VK_CONTROL, true);
    if (shift) qv::win::InjectKey(VK_SHIFT, true);
    qv::win::InjectKey(vk, true);
    qv::win::InjectKey(vk, false);
    if (shift) qv::win::InjectKey(VK_SHIFT, false);
    if (ctrl) qv::win::InjectKey(VK_CONTROL, false);
    qv::testing::PumpUntilIdle();
  }
  // The offset counts rows from the top of the view, not from row 0; the two agree while the grid
  // is unscrolled. The click lands 3 pixels inside the column and 4 below the row's top.
  void ClickCell(int offset, int column) {
    LogGrid &g = *host->grid;
    GridColumn *c = g.GetFirstColumn();
    for (int i = 0; i < column; ++i) c = c->Next;
    POINT p{c->X + 3, offset * g.GetRowHeight() + 4};
    qv::testing::ClickAt(g.GetClient()->GetHandle(), p);
  }
  std::unique_ptr<Host> host;
};

TEST_F(GridTest, SetsUpOnceEverythingExistsAndFocusesTheFirstCell) {
  LogGrid &g = Make(30, gfVScroll);
  // The mask leaves bits 8 to 15 out of the comparison.
  EXPECT_EQ(g.GetStyle() & 0xFFFF00FF, TGrid::GridStyle & 0xFFFF00FF);
  EXPECT_TRUE(g.IsSetupCompleted());
  // The 19-pixel edit plus one makes a row of 20, and ten such rows fit in the grid's height of
  // 202.
  EXPECT_EQ(g.GetRowHeight(), 20);
  EXPECT_EQ(g.GetVisibleRows(), 10);
  EXPECT_EQ(g.GetColumnCount(), 2);
  // The edit asked for 80 pixels and its column is one wider. The check box asked for 40 and gets
  // 43, which brings the total to 124.
  EXPECT_EQ(g.GetFirstColumn()->Width, 81);
  EXPECT_EQ(g.GetFirstColumn()->Next->Width, 43);
  EXPECT_EQ(g.GetTotalWidth(), 124);
  EXPECT_EQ(::GetFocus(), host->edit->GetHandle());
  EXPECT_EQ(host->edit->GetText(), u"r0");
  // Editors are moved into the grid's client window, so their positions are measured in the cell
  // area and not in the dialog.
  EXPECT_EQ(::GetParent(host->edit->GetHandle()), g.GetClient()->GetHandle());
  EXPECT_FALSE(host->check->IsWindowVisible());
  EXPECT_EQ(g.GetVScroll()->GetScale(), 1);
}

TEST_F(GridTest, NoRowsMeansNoMovesAndNoEditor) {
  LogGrid &g = Make(0, gfVScroll);
  // With no rows there is nothing to move to: both calls leave the current row at 0 and call none
  // of the logged hooks.
  g.SetCurrentRow(5, true, true);
  g.MoveCurrentRow(1, true);
  EXPECT_EQ(g.GetCurrentRow(), 0);
  EXPECT_FALSE(host->edit->IsWindowVisible());
  EXPECT_FALSE(host->check->IsWindowVisible());
  EXPECT_TRUE(g.Take().empty());
}

TEST_F(GridTest, CtrlPageDownGoesToTheLastPageThenTheLastRow) {
  LogGrid &g = Make(30, gfVScroll);
  Key(VK_NEXT, true);
  auto log = g.Take();
  std::vector<std::string> current;
  // Keeps just the row changes, so other hooks called along the way do not matter here.
  for (auto &l : log)
    if (l.rfind("current", 0) == 0) current.push_back(l);
  // The key works in two moves, first to row 19 and then to the last row, 29. The view ends with
  // top row 20, which is 30 rows less the 10 visible.
  EXPECT_EQ(current, (std::vector<std::string>{"current 19 0", "current 29 19"}));
  EXPECT_EQ(g.GetCurrentRow(), 29);
  EXPECT_EQ(g.GetTopRow(), 20);
  EXPECT_EQ(::GetFocus(), host->edit->GetHandle());
  EXPECT_EQ(host->edit->GetText(), u"r9");
  Key(VK_PRIOR, true);
  EXPECT_EQ(g.GetCurrentRow(), 0);
  EXPECT_EQ(g.GetTopRow(), 0);
}

TEST_F(GridTest, ArrowsAndPagesMoveRowsWithinBounds) {
  LogGrid &g = Make(30, gfVScroll);
  struct Case {
    int key;
    int row;
  } cases[] = {{VK_UP, 0},    {VK_DOWN, 1},  {VK_NEXT, 11},  {VK_NEXT, 21},
               {VK_NEXT, 29}, {VK_DOWN, 29}, {VK_PRIOR, 19}, {VK_HOME, 19}};
  for (const Case &c : cases) {
    Key(c.key);
    EXPECT_EQ(g.GetCurrentRow(), c.row) << c.key;
    // Wherever the row goes, the view must follow, so the current row stays between the top row
    // and the last visible one.
    EXPECT_GE(g.GetCurrentRow(), g.GetTopRow());
    EXPECT_LT(g.GetCurrentRow(), g.GetTopRow() + g.GetVisibleRows());
  }
}

TEST_F(GridTest, TypingThenClickingAnotherCellOfTheRowStoresOnce) {
  LogGrid &g = Make(30, gfVScroll);
  // Setting the text from code clears the edit's modified flag, so the message after it raises the
  // flag to imitate typing.
  host->edit->SetText(u"typed");
  ::SendMessageW(host->edit->GetHandle(), EM_SETMODIFY, TRUE, 0);
  // Clicks the check box in the same row. Leaving a changed cell commits it even though the row
  // stays, in the order validate, store, changed.
  ClickCell(0, 1);
  EXPECT_EQ(g.Take(), (std::vector<std::string>{"validate 0 201", "store 0 201", "changed 0 201"}));
  EXPECT_EQ(g.text[0], u"typed");
  EXPECT_TRUE(g.IsModified());
  EXPECT_EQ(::GetFocus(), host->check->GetHandle());
  // Leaving the row does not store the text again.
  Key(VK_DOWN);
  for (const std::string &entry : g.Take()) EXPECT_NE(entry, "store 0 201");
}

TEST_F(GridTest, ARejectedValueKeepsTheRow) {
  LogGrid &g = Make(30, gfVScroll);
  host->edit->SetText(u"bad");
  ::SendMessageW(host->edit->GetHandle(), EM_SETMODIFY, TRUE, 0);
  // The move has to commit the edit first. As validation fails, there is no store and no "current"
  // entry, and row 0 keeps its old text.
  g.SetCurrentRow(3, true, false);
  EXPECT_EQ(g.GetCurrentRow(), 0);
  EXPECT_EQ(g.Take(), (std::vector<std::string>{"validate 0 201"}));
  EXPECT_EQ(g.text[0], u"r0");
}

TEST_F(GridTest, LeftAndRightMoveBetweenColumnsOnlyFromCheckBoxes) {
  LogGrid &g = Make(30, gfVScroll, 0, 0, true);
  Key(VK_RIGHT);
  EXPECT_EQ(::GetFocus(), host->edit->GetHandle()) << "the edit keeps the arrow for its caret";
  Key(VK_TAB);
  EXPECT_EQ(::GetFocus(), host->check->GetHandle());
  Key(VK_RIGHT);
  EXPECT_EQ(::GetFocus(), host->button->GetHandle());
  // Two steps back, from the button to the check box and then to the edit; the check box and the
  // button both give up the arrow.
  Key(VK_LEFT);
  Key(VK_LEFT);
  EXPECT_EQ(::GetFocus(), host->edit->GetHandle());
  EXPECT_EQ(g.GetCurrentRow(), 0);
}

TEST_F(GridTest, EnterAndTabModes) {
  struct Case {
    int enterMode, tabMode, key;
    bool shift;
    int row;
    int focusColumn;
  } cases[] = {
      {0, 0, VK_RETURN, false, 0, 1},  // next column
      {1, 0, VK_RETURN, false, 1, 0},  // down, first column
      {3, 0, VK_RETURN, false, 0, 0},  // swallowed
      {0, 0, VK_TAB, true, 0, 0},      // stops at the row's start
      {0, 1, VK_TAB, true, 0, 1},      // no row before the first: the row's last column
  };
  // Each pass builds a grid with its own modes and destroys it before the next. Focus column 0
  // means the edit and 1 the check box.
  for (const Case &c : cases) {
    LogGrid &g = Make(30, gfVScroll, c.enterMode, c.tabMode);
    Key(c.key, false, c.shift);
    EXPECT_EQ(g.GetCurrentRow(), c.row) << c.enterMode << " " << c.tabMode;
    HWND expected = c.focusColumn ? host->check->GetHandle() : host->edit->GetHandle();
    EXPECT_EQ(::GetFocus(), expected) << c.enterMode << " " << c.tabMode;
    host->Destroy();
  }
  // With tab mode 1, Tab runs on past the end of a row: the second press leaves the check box for
  // the edit of row 1. Shift+Tab goes back the same way, to the check box of row 0.
  LogGrid &g = Make(30, gfVScroll, 0, 1);
  Key(VK_TAB);
  Key(VK_TAB);
  EXPECT_EQ(g.GetCurrentRow(), 1);
  EXPECT_EQ(::GetFocus(), host->edit->GetHandle());
  Key(VK_TAB, false, true);
  EXPECT_EQ(g.GetCurrentRow(), 0);
  EXPECT_EQ(::GetFocus(), host->check->GetHandle());
}

TEST_F(GridTest, EscapeClosesTheDialogButCtrlEscapeDoesNot) {
  Make(30, gfVScroll);
  // The combinations that must not close the dialog come first, because the plain Escape at the
  // end destroys the window.
  Key(VK_ESCAPE, true);
  EXPECT_TRUE(host->IsWindow());
  Key(VK_ESCAPE, false, true);
  EXPECT_TRUE(host->IsWindow());
  Key(VK_ESCAPE);
  EXPECT_FALSE(host->IsWindow());
}

TEST_F(GridTest, ShiftClickExtendsFromTheAnchorAndAPlainClickStartsOver) {
  LogGrid &g = Make(30, gfVScroll | gfMultipleSelection);
  g.SelectRow(2, MK_CONTROL);
  g.SelectRow(5, MK_CONTROL);
  g.Take();
  // The last Ctrl+click left the anchor at 5, so the range is 5 to 9. Row 5 is already selected
  // and is not reported again. Rows 2, 5, 6, 7, 8 and 9 make six, and the anchor moves to 9.
  g.SelectRow(9, MK_SHIFT);
  EXPECT_EQ(g.Take(),
            (std::vector<std::string>{"select 6 0", "select 7 0", "select 8 0", "select 9 0"}));
  EXPECT_EQ(g.GetSelectedCount(), 6);
  EXPECT_TRUE(g.IsRowSelected(2));
  EXPECT_EQ(g.GetAnchor(), 9);
  // Without a modifier the earlier selection is dropped and row 4 alone remains.
  g.SelectRow(4, 0);
  EXPECT_EQ(g.GetSelectedCount(), 1);
  EXPECT_TRUE(g.IsRowSelected(4));
  EXPECT_FALSE(g.IsRowSelected(2));
  EXPECT_FALSE(g.SelectRow(30, 0));
  // Passes if the call returns false, or if it returns true and exactly one row is still selected.
  EXPECT_FALSE(g.SelectRow(-1, 0) && g.GetSelectedCount() != 1);
}

TEST_F(GridTest, SingleSelectionFollowsTheCurrentRow) {
  LogGrid &g = Make(30, gfVScroll | gfSingleSelection);
  EXPECT_EQ(g.GetSelectedRow(), 0);
  Key(VK_DOWN);
  // The row change is reported before the selection follows it, and the old row is deselected
  // before the new one is selected.
  EXPECT_EQ(g.Take(), (std::vector<std::string>{"current 1 0", "deselect 0 0", "select 1 0"}));
  EXPECT_EQ(g.GetSelectedRow(), 1);
  EXPECT_TRUE(g.SelectRow(1, 0));
  EXPECT_TRUE(g.Take().empty()) << "the selected row stays selected";
}

TEST_F(GridTest, PlainAndBlankCellsTakeNoEditor) {
  LogGrid &g = Make(30, gfVScroll);
  // Row 4 gets state 2 in the edit column and 3 in the check box column. Neither state takes an
  // editor, yet a click there still makes the row current.
  g.states[4 * 1000 + kEdit] = 2;
  g.states[4 * 1000 + kCheck] = 3;
  ClickCell(4, 0);
  EXPECT_EQ(g.GetCurrentRow(), 4);
  EXPECT_FALSE(host->edit->IsWindowVisible());
  EXPECT_FALSE(host->check->IsWindowVisible());
  // Row 5 has no entries in the map, so its check box takes the focus again. An editor refused on
  // one row is not lost for the others.
  ClickCell(5, 1);
  EXPECT_EQ(g.GetCurrentRow(), 5);
  EXPECT_EQ(::GetFocus(), host->check->GetHandle());
}

TEST_F(GridTest, HiddenColumnTakesNoWidthAndNoFocus) {
  // The host is built by hand because the extra column has to be added before Create.
  host = std::make_unique<Host>(10, gfVScroll | gfTitles);
  auto *extra = new TGEdit(host.get(), 204, u"", 0, 0, 50, 19, 64);
  host->grid->AddColumn(extra, u"Hidden", 0, true);
  ASSERT_TRUE(host->Create());
  LogGrid &g = *host->grid;
  GridColumn *hidden = g.GetFirstColumn()->Next->Next;
  // A hidden column has no width of its own but remembers the one it would have, 50 + 1. The total
  // therefore stays at 124.
  EXPECT_EQ(hidden->Width, 0);
  EXPECT_EQ(hidden->HiddenWidth, 51);
  EXPECT_EQ(g.GetTotalWidth(), 124);
  EXPECT_EQ(g.GetColumnTitle(204), nullptr);
  // The second Tab leaves the check box, the last visible column, and must not land in the hidden
  // one that follows.
  Key(VK_TAB);
  Key(VK_TAB);
  EXPECT_NE(::GetFocus(), extra->GetHandle());
  EXPECT_FALSE(extra->IsWindowVisible());
}

TEST_F(GridTest, OpenEndedGridGrowsUntilRefused) {
  LogGrid &g = Make(-1, gfVScroll);
  EXPECT_GE(g.GetRowCount(), g.GetVisibleRows()) << "painting asked for the visible rows";
  int count = g.GetRowCount();
  // Allows exactly one more row: index count is below the limit, and index count + 1 reaches it
  // and is refused.
  g.addLimit = count + 1;
  g.Take();
  g.SetCurrentRow(count, true, false);
  EXPECT_EQ(g.GetRowCount(), count + 1);
  EXPECT_EQ(g.GetCurrentRow(), count);
  // The refused row leaves both the row count and the current row as they were.
  g.SetCurrentRow(count + 1, true, false);
  EXPECT_EQ(g.GetRowCount(), count + 1);
  EXPECT_EQ(g.GetCurrentRow(), count);
  int lo = 0, hi = 0;
  g.GetVScroll()->GetRange(lo, hi);
  EXPECT_EQ(hi, count + 1);
}

TEST_F(GridTest, HundredThousandRowsScrollInScaledUnits) {
  LogGrid &g = Make(100000, gfVScroll);
  // The bar counts in units of several rows to keep its range small. At 4 rows a unit the last
  // row, 99999, gives an upper end of 24999.
  EXPECT_EQ(g.GetVScroll()->GetScale(), 4);
  int lo = 0, hi = 0;
  g.GetVScroll()->GetRange(lo, hi);
  EXPECT_EQ(hi, 24999);
  // Unit 24999 stands for row 99996, but the top row is held to 99990 so that the last ten rows
  // fill the view. Asking for 99996 again then moves nothing and returns false.
  g.GetVScroll()->SBThumbPosition(24999);
  EXPECT_EQ(g.GetTopRow(), 100000 - 10);
  EXPECT_EQ(g.GetCurrentRow(), 0) << "the current row stays";
  EXPECT_FALSE(g.ScrollToRow(99996));
  g.GetVScroll()->SBTop();
  EXPECT_EQ(g.GetTopRow(), 0);
}

TEST_F(GridTest, OpenEndedRangeDoesNotOverflow) {
  TGrid::VScroll *bar = nullptr;
  LogGrid &g = Make(-1, gfVScroll);
  bar = g.GetVScroll();
  // Ten times this row count would exceed the 32-bit limit of 2147483647. The bar of an open-ended
  // grid leaves room for about a ninth more rows, 333333334 here.
  g.UpdateRowCount(300000000);
  int lo = 0, hi = 0;
  bar->GetRange(lo, hi);
  int scale = bar->GetScale();
  // Dividing by 32768 with rounding gives 10173 rows a unit. The upper end is then 32766, which
  // still fits in a signed 16-bit position.
  EXPECT_EQ(scale, static_cast<int>((int64_t{333333334} + 0x8000) >> 15));
  EXPECT_EQ(hi, 333333334 / scale);
}

TEST_F(GridTest, CheckBoxWithoutTabStopTogglesInPlace) {
  host = std::make_unique<Host>(10, gfVScroll);
  // The style has to change before Create, since the window is made with it.
  host->check->Attr.Style &= ~WS_TABSTOP;
  ASSERT_TRUE(host->Create());
  LogGrid &g = *host->grid;
  g.Take();
  ClickCell(2, 1);
  // One click does all the work: it moves to row 2, ticks the box and stores the value. The row
  // change comes first in the log, so the store goes to the new row.
  EXPECT_EQ(g.checks[2], 1);
  EXPECT_EQ(g.Take(), (std::vector<std::string>{"current 2 0", "validate 2 202", "store 2 202",
                                                "changed 2 202"}));
}

TEST_F(GridTest, NoEditableColumnSendsTheFocusToTheScrollBar) {
  LogGrid &g = Make(30, gfVScroll, 0, 0, false, false);
  EXPECT_TRUE(g.HasNoEditableColumn());
  // The label column is static text, emptied when the row changes.
  EXPECT_EQ(g.GetFirstColumn()->Kind, gkStatic);
  // Puts a marker text in the label, so that its emptying can be seen when the row changes.
  host->label->SetText(u"old");
  g.SetCurrentRow(3, false, false);
  EXPECT_EQ(host->label->GetText(), u"");
  g.SetFocus();
  qv::testing::PumpUntilIdle();
  // No column can take the focus here, so it goes to the vertical bar.
  EXPECT_EQ(::GetFocus(), g.GetVScroll()->GetHandle());
}

// The bar's own keys (and its arrows and track) notify the grid, which scrolls its rows.
TEST_F(GridTest, TheScrollBarsKeysScrollTheRows) {
  LogGrid &g = Make(30, gfVScroll);
  HWND bar = g.GetVScroll()->GetHandle();
  // Sends the key straight to the bar's window, because an injected key would go to the edit,
  // which has the focus.
  auto key = [&](int vk) {
    ::SendMessageW(bar, WM_KEYDOWN, vk, 0);
    qv::testing::PumpUntilIdle();
  };
  key(VK_NEXT);
  // The size of a page is not fixed here; the next step is measured from wherever the page key
  // arrived.
  const int page = g.GetTopRow();
  EXPECT_GT(page, 0);
  key(VK_DOWN);
  EXPECT_EQ(g.GetTopRow(), page + 1);
  key(VK_HOME);
  EXPECT_EQ(g.GetTopRow(), 0);
  EXPECT_EQ(g.GetCurrentRow(), 0);
}

TEST_F(GridTest, ArrowsInAComboCellMoveTheListOnlyWhileItIsOpen) {
  LogGrid &g = Make(30, gfVScroll, 0, 0, false, true, true);
  // Row 1 gets choice 0 while the other rows keep choice 1, so the index shown tells which row the
  // combo box was loaded from.
  g.combos[1].Select(0);
  Key(VK_TAB);
  Key(VK_TAB);
  ASSERT_EQ(::GetFocus(), host->combo->GetHandle());
  EXPECT_EQ(host->combo->GetSelIndex(), 1);
  EXPECT_EQ(host->combo->GetCount(), 3);
  // With the list closed, Down belongs to the grid: the row changes, the column stays, and the
  // choice comes from the new row.
  Key(VK_DOWN);
  EXPECT_EQ(g.GetCurrentRow(), 1);
  EXPECT_EQ(::GetFocus(), host->combo->GetHandle());
  EXPECT_EQ(host->combo->GetSelIndex(), 0) << "loaded from the new row";
  g.Take();
  host->combo->ShowList(true);
  qv::testing::PumpUntilIdle();
  ASSERT_TRUE(host->combo->IsListOpen());
  // With the list open, the same key moves the choice from 0 to 1 and the row must not change.
  Key(VK_DOWN);
  EXPECT_EQ(g.GetCurrentRow(), 1);
  EXPECT_EQ(host->combo->GetSelIndex(), 1);
  host->combo->ShowList(false);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(g.combos[1].GetSelIndex(), 1) << "closing the list commits";
  auto log = g.Take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "store 1 206"), 1);
  Key(VK_UP);
  EXPECT_EQ(g.GetCurrentRow(), 0);
  // The log was emptied before the key, so a second store on leaving the row would show here.
  log = g.Take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "store 1 206"), 0) << "stored once";
}

// While they edit a cell the controls keep the keys the grid moves by: every key is asked for,
// the Tab, Enter and Escape characters never reach the text, and a click on the live editor
// reaches the grid at its place in the cell area.
TEST_F(GridTest, CellEditorsKeepTheGridsKeysAndPassClicksOn) {
  LogGrid &g = Make(30, gfVScroll, 0, 0, true, true, true);
  // Claiming every key in answer to WM_GETDLGCODE keeps the dialog manager from taking Tab, Enter,
  // Escape and the arrows before the control sees them.
  for (owl::TControl *control : std::initializer_list<owl::TControl *>{
           host->edit, host->check, host->button, host->combo})
    EXPECT_TRUE(control->SendMessage(WM_GETDLGCODE) & DLGC_WANTALLKEYS) << control->GetId();
  ASSERT_EQ(::GetFocus(), host->edit->GetHandle());
  // Puts the caret after the two characters of "r0", so that a typed letter is added at the end.
  host->edit->SetSelection(2, 2);
  // The characters are sent directly as WM_CHAR, which tests the edit's own filter apart from the
  // key handling.
  for (char16_t c : {u'\t', u'\r', char16_t(0x1B)}) host->edit->SendMessage(WM_CHAR, c, 1);
  EXPECT_EQ(host->edit->GetText(), u"r0");
  host->edit->SendMessage(WM_CHAR, u'x', 1);
  EXPECT_EQ(host->edit->GetText(), u"r0x") << "other characters are typed";
  g.mouse.clear();
  // The editor stands over its cell: the point in the cell area is where the click fell.
  POINT at{5, 4};
  ::ClientToScreen(host->edit->GetHandle(), &at);
  ::ScreenToClient(g.GetClient()->GetHandle(), &at);
  qv::testing::ClickAt(host->edit->GetHandle(), POINT{5, 4});
  // At least two events are required, and the first two must be the press and the release, both
  // converted to cell-area coordinates.
  ASSERT_GE(g.mouse.size(), 2u);
  EXPECT_EQ(g.mouse[0], (LogGrid::Press{WM_LBUTTONDOWN, at.x, at.y}));
  EXPECT_EQ(g.mouse[1], (LogGrid::Press{WM_LBUTTONUP, at.x, at.y}));
  EXPECT_EQ(::GetFocus(), host->edit->GetHandle()) << "the click stays in the editor";
  // A click on another row's cell goes to the grid once (the control's echo is not taken
  // again) and moves the editor there.
  g.mouse.clear();
  ClickCell(2, 0);
  EXPECT_EQ(g.GetCurrentRow(), 2);
  EXPECT_EQ(::GetFocus(), host->edit->GetHandle());
  EXPECT_EQ(host->edit->GetText(), u"r2");
}

// The combo box's owner-drawn list: items a dialog-unit line high, the selected one in the
// grid's selection colours, the others on the window colour.
TEST_F(GridTest, OwnerDrawnComboListUsesTheGridsSelectionColours) {
  Make(30, gfVScroll, 0, 0, false, true, true);
  MEASUREITEMSTRUCT measure{};
  // The measure and draw calls are made directly on the control, so the list need not be opened.
  host->combo->MeasureItem(measure);
  EXPECT_EQ(int(measure.itemHeight), HIWORD(::GetDialogBaseUnits()));
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  // The bitmap is made from the screen's context because a fresh memory context would give a
  // monochrome one. It holds two items of 20 pixels, one above the other.
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 60, 40);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  DRAWITEMSTRUCT draw{};
  draw.CtlType = ODT_COMBOBOX;
  draw.itemID = 1;
  draw.itemAction = ODA_DRAWENTIRE;
  draw.itemState = ODS_SELECTED;
  draw.hDC = dc;
  draw.rcItem = RECT{0, 0, 60, 20};
  host->combo->DrawItem(draw);
  draw.itemID = 0;
  draw.itemState = 0;
  draw.rcItem = RECT{0, 20, 60, 40};
  host->combo->DrawItem(draw);
  // Both samples lie near the right edge, beyond the short texts, so they show just the
  // background. Row 2 belongs to the selected item and row 22 to the other.
  EXPECT_EQ(::GetPixel(dc, 58, 2), COLORREF(host->grid->GetSelectionBkColor()));
  EXPECT_EQ(::GetPixel(dc, 58, 22), ::GetSysColor(COLOR_WINDOW));
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
}

TEST_F(GridTest, CellColoursFollowTheLookAndSetColors) {
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 40, 20);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  owl::TDC odc(dc);
  for (bool look : {false, true}) {
    // The guard comes before the controls, so they are built under the look being tested.
    LookGuard guard(look);
    TGEdit edit(nullptr, 1, u"", 0, 0, 40, 20);
    TGCheckBox check(nullptr, 2, u"", 0, 0, 40, 20);
    // The control's own background stays the window colour under both looks; it is the cell
    // background that turns to the button face under the new one.
    EXPECT_EQ(COLORREF(edit.GetBkColor()), ::GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(COLORREF(edit.GetCellBkColor()), ::GetSysColor(look ? COLOR_BTNFACE : COLOR_WINDOW));
    EXPECT_EQ(COLORREF(check.GetTextColor()),
              ::GetSysColor(look ? COLOR_BTNTEXT : COLOR_WINDOWTEXT));
    // An owner's colours reach the live editor and the painted cells alike.
    edit.SetColors(owl::TColor(10, 20, 30), owl::TColor(200, 100, 50));
    HBRUSH brush = edit.CtlColor(dc);
    EXPECT_EQ(brush, edit.GetBrush());
    EXPECT_EQ(::GetBkColor(dc), RGB(200, 100, 50));
    EXPECT_EQ(::GetTextColor(dc), RGB(10, 20, 30));
    // With an empty text nothing covers the middle of the cell, so the pixel there is pure
    // background.
    edit.PaintCell(odc, owl::TRect(0, 0, 40, 20), u"", DT_LEFT);
    EXPECT_EQ(::GetPixel(dc, 20, 10), RGB(200, 100, 50));
  }
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
}

TEST_F(GridTest, RepaintAsksOnlyForTheVisibleCells) {
  LogGrid &g = Make(100000, gfVScroll | gfRowHeaders);
  g.ScrollToRow(50000);
  qv::testing::PumpUntilIdle();
  // The counters are reset after the pump, which keeps the painting caused by the scroll out of
  // the count.
  g.dataRequests = 0;
  g.lastDataRow = -1;
  ::RedrawWindow(g.GetClient()->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // Ten visible rows of two columns need 20 requests, one for each cell. The last row asked for is
  // 50000 + 9, so nothing below the view is touched.
  EXPECT_EQ(g.dataRequests, 10 * 2);
  EXPECT_EQ(g.lastDataRow, 50009);
}

TEST_F(GridTest, TitleAndHeaderSizesHaveFloors) {
  host = std::make_unique<Host>(30, gfVScroll | gfTitles | gfRowHeaders | gfResizableColumns);
  // Both sizes are asked for far too small and before Create. The grid raises them to 10 for the
  // title and 16 for the row headers.
  host->grid->SetTitleFont(u"Arial", 2, 400, false);
  host->grid->SetRowHeaderWidth(1);
  ASSERT_TRUE(host->Create());
  LogGrid &g = *host->grid;
  EXPECT_EQ(g.GetTitleHeight(), 10);
  EXPECT_EQ(g.GetRowHeaderWidth(), 16);
  // A title border dragged far to the left stops at 8 pixels of width.
  GridColumn *first = g.GetFirstColumn();
  HWND title = g.GetTitle()->GetHandle();
  POINT border{first->X + first->Width, 4};
  // Grabs the right border of the first column at x = 81 and drags it well outside the window
  // before letting go.
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, title, border);
  qv::testing::MouseAt(qv::win::MouseEvent::Move, title, POINT{-200, 4});
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, title, POINT{-200, 4});
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(first->Width, 8);
  // The next column moves up against the narrowed one and keeps its 43 pixels, so the total falls
  // from 124 to 51.
  EXPECT_EQ(first->Next->X, 8);
  EXPECT_EQ(g.GetTotalWidth(), 8 + 43);
}

TEST_F(GridTest, EditorPlacement) {
  LogGrid &g = Make(30, gfVScroll);
  g.SetCurrentRow(3, true, false);
  owl::TRect r = host->edit->GetWindowRect();
  ::MapWindowPoints(nullptr, g.GetClient()->GetHandle(), reinterpret_cast<POINT *>(&r), 2);
  // Row 3 starts at 3 * 20 = 60. The edit fills the column's 81 pixels but keeps its height of 19,
  // which leaves the last pixel of the row free.
  EXPECT_EQ(r, owl::TRect(0, 60, 81, 79));
  Key(VK_TAB);
  r = host->check->GetWindowRect();
  ::MapWindowPoints(nullptr, g.GetClient()->GetHandle(), reinterpret_cast<POINT *>(&r), 2);
  // The centred check box is narrowed to 13 pixels' worth and, being 19 high, shortened.
  const int gap = (43 - 13) / 2;
  // The gap is 15, so the box runs from 96 to 123, one pixel short of the column's end. It loses a
  // pixel at the top and the bottom, giving 61 to 78.
  EXPECT_EQ(r, owl::TRect(81 + gap, 61, 81 + 43 - 1, 78));
  // Columns sized while an editor is open: it follows its cell, wider or moved along.
  auto editorRect = [&](owl::TControl *control) {
    owl::TRect e = control->GetWindowRect();
    ::MapWindowPoints(nullptr, g.GetClient()->GetHandle(), reinterpret_cast<POINT *>(&e), 2);
    return e;
  };
  // Widening the first column by 20 shifts the open check box from 96 to 116 without changing its
  // size.
  g.ResizeColumn(g.GetFirstColumn(), 20, 8);
  EXPECT_EQ(editorRect(host->check), owl::TRect(101 + gap, 61, 101 + 43 - 1, 78));
  Key(VK_TAB, false, true);
  ASSERT_TRUE(host->edit->IsWindowVisible());
  // The first column now goes from 101 to 71, and the edit open in it narrows with it.
  g.ResizeColumn(g.GetFirstColumn(), -30, 8);
  EXPECT_EQ(editorRect(host->edit), owl::TRect(0, 60, 71, 79));
}

TEST_F(GridTest, MarkerStyleThreeRaisesEveryHeaderAndInvertsTheCurrentOne) {
  for (int style : {2, 3}) {
    // Built by hand because Make has no argument for the marker style.
    host = std::make_unique<Host>(30, gfVScroll | gfRowHeaders, 0, 0, false, true, false, style);
    ASSERT_TRUE(host->Create());
    LogGrid &g = *host->grid;
    g.SetCurrentRow(4, true, false);
    ::RedrawWindow(g.GetVerticalBar()->GetHandle(), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    qv::testing::PumpUntilIdle();
    // The right edge of the box around a header's text, in the middle of the row.
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), face = ::GetSysColor(COLOR_BTNFACE);
    // The view is not scrolled, so offsets equal row numbers: 4 is the current row, and the others
    // stand for ordinary headers on both sides of it.
    for (int offset : {0, 1, 4, 7}) {
      const POINT at{g.GetRowHeaderWidth() - 3, offset * g.GetRowHeight() + g.GetRowHeight() / 2};
      const COLORREF seen = qv::testing::SurfacePixel(g.GetVerticalBar()->GetHandle(), at);
      // Style 2 draws no box, so the button face shows. Style 3 draws the shadow edge on each
      // header and flips its 24 colour bits on the current one, so 0x808080 would become 0x7F7F7F.
      const COLORREF expected =
          style == 2 ? face : offset == 4 ? (shadow ^ 0xFFFFFF) : shadow;
      EXPECT_EQ(seen, expected) << "style " << style << " row " << offset;
    }
    // The old dialog has to be gone before the next pass assigns a new host.
    host->Destroy();
    host.reset();
  }
}

// The parameter is the look: false for the old one and true for the new.
class GridLooks : public GridTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GridLooks, TitlesHeadersMarkerSelectionStatesAndBars) {
  // The look is set before the host exists, so the dialog, the grid and the cell controls are all
  // created under it.
  LookGuard look(GetParam());
  host = std::make_unique<Host>(
      30, gfVScroll | gfHScroll | gfTitles | gfRowHeaders | gfMultipleSelection, 0, 0, true, true,
      true);
  // The four controls ask for 80 + 40 + 70 + 30 = 220 pixels. Row headers and the vertical bar
  // take their share of the 240 as well, which gives the horizontal bar something to scroll.
  host->grid->Attr.W = 240;
  ASSERT_TRUE(host->Create());
  LogGrid &g = *host->grid;
  // Gives row 1 state 1, row 2 state 2 and row 3 state 3 in each of the four columns, so one
  // picture shows them all beside the default of row 0.
  for (int id : {kEdit, kCheck, kButton, kCombo})
    for (int state = 1; state < 4; ++state) g.states[state * 1000 + id] = state;
  g.checks[0] = 1;
  g.checks[5] = 1;
  // The selection goes on row 5 and the current-row marker on row 4, so the two can be told apart
  // in the picture.
  g.SelectRow(5, 0);
  g.SetCurrentRow(4, true, false);
  ::RedrawWindow(host->GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  qv::testing::PumpUntilIdle();
  // Each look is compared with a reference picture of its own, so a deliberate change in drawing
  // may call for updating both.
  const std::string name = GetParam() ? "grid-newlook" : "grid";
  const std::string ref = std::string(QV_CONTROLS_grid_DATA) + "/" + name + ".png";
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(host->GetHandle(), ref, "qv-" + name), "");
}
INSTANTIATE_TEST_SUITE_P(BothLooks, GridLooks, ::testing::Bool());

}  // namespace
