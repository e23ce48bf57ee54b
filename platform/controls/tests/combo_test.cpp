#include "fixture.h"

using namespace ctltest;
using qv::testing::ClickAt;
using qv::testing::MouseAt;
using qv::testing::PumpUntilIdle;
using qv::win::MouseEvent;

namespace {

class Combos : public ControlTest {
 protected:
  HWND MakeCombo(DWORD kind, int id) {
    HWND c = Make(WC_COMBOBOXW, u"", kind | WS_VSCROLL | WS_TABSTOP, 10, 10, 150, 200, id);
    for (auto *s : {u"red", u"green", u"blue", u"cyan"})
      SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    return c;
  }
  std::vector<UINT> CodesOf(int id) {
    std::vector<UINT> v;
    for (auto &n : Commands())
      if (n.id == id) v.push_back(n.code);
    return v;
  }
  HWND ListOf(HWND combo) {
    COMBOBOXINFO info{sizeof info};
    EXPECT_TRUE(GetComboBoxInfo(combo, &info));
    return info.hwndList;
  }
};

TEST_F(Combos, DropDownListOpenedNavigatedAndClosedByKeys) {
  HWND c = MakeCombo(CBS_DROPDOWNLIST, 1);
  RECT wr;
  GetWindowRect(c, &wr);
  EXPECT_LT(wr.bottom - wr.top, 30);  // the window is the selection field; the list drops below
  SendMessageW(c, CB_SETCURSEL, 0, 0);
  ClickAt(c, {20, 10});
  EXPECT_EQ(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0), TRUE);
  HWND list = ListOf(c);
  EXPECT_TRUE(IsWindowVisible(list));
  RECT lr;
  GetWindowRect(list, &lr);
  EXPECT_EQ(lr.top, wr.bottom);
  qv::testing::PressKey(VK_DOWN);
  qv::testing::PressKey(VK_DOWN);
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 2);
  qv::testing::PressKey(VK_RETURN);
  EXPECT_EQ(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0), FALSE);
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(CodesOf(1), (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELCHANGE,
                                           CBN_SELENDOK, CBN_CLOSEUP}));
  EXPECT_EQ(Text(c), u"blue");

  // F4 opens, Escape closes and restores the selection the list opened with.
  Clear();
  qv::testing::PressKey(VK_F4);
  qv::testing::PressKey(VK_UP);
  qv::testing::PressKey(VK_ESCAPE);
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(CodesOf(1), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDCANCEL,
                                           CBN_CLOSEUP, CBN_SELCHANGE}));
}

TEST_F(Combos, ItemPickedWithTheMouse) {
  HWND c = MakeCombo(CBS_DROPDOWNLIST, 2);
  ClickAt(c, {140, 10});
  HWND list = ListOf(c);
  ASSERT_TRUE(IsWindowVisible(list));
  RECT ir{};
  SendMessageW(list, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&ir));
  Clear();
  ClickAt(list, {ir.left + 5, (ir.top + ir.bottom) / 2});
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(CodesOf(2), (std::vector<UINT>{CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
  // A click outside the open list closes it without choosing.
  ClickAt(c, {140, 10});
  ASSERT_TRUE(IsWindowVisible(list));
  Clear();
  ClickAt(parent, {350, 250});
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(CodesOf(2), (std::vector<UINT>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 3);
}

TEST_F(Combos, DropDownEditsItsText) {
  HWND c = MakeCombo(CBS_DROPDOWN | CBS_AUTOHSCROLL, 3);
  COMBOBOXINFO info{sizeof info};
  ASSERT_TRUE(GetComboBoxInfo(c, &info));
  EXPECT_NE(info.hwndItem, c);  // the edit
  EXPECT_EQ(info.hwndCombo, c);
  EXPECT_GT(info.rcButton.right, info.rcButton.left);
  SetFocus(c);
  EXPECT_EQ(GetFocus(), info.hwndItem);
  Clear();
  Type(u"gr");
  EXPECT_EQ(Text(c), u"gr");
  EXPECT_EQ(CodesOf(3),
            (std::vector<UINT>{CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE}));
  EXPECT_EQ(
      SendMessageW(c, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"gr")),
      1);
  EXPECT_EQ(Text(c), u"green");
  EXPECT_EQ(SendMessageW(c, CB_GETEDITSEL, 0, 0), MAKELRESULT(0, 5));
}

TEST_F(Combos, SimpleComboKeepsItsListShown) {
  HWND c = MakeCombo(CBS_SIMPLE, 5);
  COMBOBOXINFO info{sizeof info};
  ASSERT_TRUE(GetComboBoxInfo(c, &info));
  EXPECT_TRUE(IsWindowVisible(info.hwndList));
  EXPECT_EQ(GetParent(info.hwndList), c);
  EXPECT_EQ(info.stateButton, STATE_SYSTEM_INVISIBLE);
  RECT ir{};
  SendMessageW(info.hwndList, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&ir));
  Clear();
  ClickAt(info.hwndList, {ir.left + 5, (ir.top + ir.bottom) / 2});
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Text(c), u"green");
  auto codes = CodesOf(5);
  EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_SELCHANGE), codes.end());
  EXPECT_EQ(std::find(codes.begin(), codes.end(), CBN_DROPDOWN), codes.end());
}

TEST_F(Combos, OwnerDrawnComboAsksForHeightsAndDrawing) {
  std::vector<DRAWITEMSTRUCT> draws;
  std::vector<MEASUREITEMSTRUCT> measures;
  hook = [&](UINT m, WPARAM, LPARAM l, LRESULT *r) {
    if (m == WM_MEASUREITEM) {
      auto *mi = reinterpret_cast<MEASUREITEMSTRUCT *>(l);
      measures.push_back(*mi);
      mi->itemHeight = 18;
      *r = TRUE;
      return true;
    }
    if (m == WM_DRAWITEM) {
      draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT *>(l));
      *r = TRUE;
      return true;
    }
    return false;
  };
  HWND c = Make(WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 10, 10, 150, 200, 6);
  SendMessageW(c, CB_ADDSTRING, 0, 501);
  SendMessageW(c, CB_ADDSTRING, 0, 502);
  SendMessageW(c, CB_SETCURSEL, 1, 0);
  UpdateWindow(c);
  ASSERT_FALSE(measures.empty());
  EXPECT_EQ(measures[0].CtlType, ODT_COMBOBOX);
  EXPECT_EQ(measures[0].CtlID, 6u);
  EXPECT_EQ(SendMessageW(c, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 18);
  EXPECT_EQ(SendMessageW(c, CB_GETITEMDATA, 1, 0), 502);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().CtlType, ODT_COMBOBOX);
  EXPECT_EQ(draws.back().itemID, 1u);
  EXPECT_EQ(draws.back().itemData, 502u);
  // The dropped list's items are drawn by the parent too, under the combo's id.
  draws.clear();
  qv::testing::ClickAt(c, {20, 10});
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().CtlID, 6u);
  qv::testing::PressKey(VK_ESCAPE);
}

TEST_F(Combos, MessagesAnsweredByTheList) {
  HWND c =
      Make(WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | CBS_SORT | CBS_HASSTRINGS, 10, 10, 150, 200, 4);
  for (auto *s : {u"b", u"c", u"a"}) SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  WCHAR buf[8];
  SendMessageW(c, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buf));
  EXPECT_EQ(std::u16string(buf), u"a");
  EXPECT_EQ(SendMessageW(c, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(c, CB_SETCURSEL, 7, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(c, CB_SETITEMDATA, 1, 42), TRUE);
  EXPECT_EQ(SendMessageW(c, CB_GETITEMDATA, 1, 0), 42);
  EXPECT_EQ(
      SendMessageW(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"C")),
      2);
  EXPECT_EQ(SendMessageW(c, CB_SETDROPPEDWIDTH, 300, 0), 300);
  EXPECT_EQ(SendMessageW(c, CB_GETDROPPEDWIDTH, 0, 0), 300);
  EXPECT_EQ(SendMessageW(c, CB_DELETESTRING, 0, 0), 2);
  SendMessageW(c, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(Text(c), u"b");
  EXPECT_EQ(SetWindowTextW(c, u"c"), TRUE);  // a drop-down list selects the matching item
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 1);
  SendMessageW(c, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageW(c, CB_GETCOUNT, 0, 0), 0);
  // Only user actions notify.
  EXPECT_TRUE(Commands().empty());
}

}  // namespace
