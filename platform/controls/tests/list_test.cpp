/*
 * Drives list boxes with injected clicks and keys and with LB_ messages, then checks selection,
 * order, item data, drawing and scrolling. Tests fill a list, click items at the point computed
 * from their rectangles, and read the selection back through messages. Notifications are checked
 * through the notes that the parent window records. Steps within a test build on each other: the
 * selection, anchor, caret and focus left by one are the start of the next.
 */
#include "fixture.h"

using namespace ctltest;
using qv::testing::ClickAt;
using qv::testing::MouseAt;
using qv::testing::PumpUntilIdle;
using qv::win::MouseEvent;

namespace {

class Lists : public ControlTest {
 protected:
  HWND Fill(HWND lb, std::initializer_list<const char16_t *> items) {
    for (auto *s : items) SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    return lb;
  }
  // Takes a point 5 px in from the left at half the item's height. The item has to be scrolled
  // into view for a click there to hit it.
  POINT ItemPoint(HWND lb, int i) {
    RECT r{};
    SendMessageW(lb, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return POINT{r.left + 5, (r.top + r.bottom) / 2};
  }
  // A vk of 0 means a plain click; otherwise that key is held down around the click.
  void ClickWith(HWND lb, int i, int vk) {
    if (vk) qv::win::InjectKey(vk, true);
    ClickAt(lb, ItemPoint(lb, i));
    if (vk) qv::win::InjectKey(vk, false);
    PumpUntilIdle();
  }
  std::vector<int> Selected(HWND lb) {
    int n = static_cast<int>(SendMessageW(lb, LB_GETSELCOUNT, 0, 0));
    // LB_GETSELCOUNT answers LB_ERR, which is -1, for a single-selection list. Raising it to 0
    // gives an empty result instead of a huge size.
    std::vector<int> v(static_cast<size_t>(std::max(n, 0)));
    if (n > 0)
      SendMessageW(lb, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(v.data()));
    return v;
  }
};

TEST_F(Lists, ExtendedSelectionWithShiftAndCtrlClicks) {
  HWND lb = Fill(
      Make(WC_LISTBOXW, nullptr, LBS_EXTENDEDSEL | LBS_NOTIFY | WS_BORDER, 10, 10, 120, 150, 1),
      {u"a", u"b", u"c", u"d", u"e", u"f"});
  // A plain click selects item 1 and makes it the anchor, so the Shift click on 3 selects 1 to 3.
  ClickWith(lb, 1, 0);
  EXPECT_EQ(Selected(lb), (std::vector<int>{1}));
  ClickWith(lb, 3, VK_SHIFT);
  EXPECT_EQ(Selected(lb), (std::vector<int>{1, 2, 3}));
  ClickWith(lb, 5, VK_CONTROL);
  EXPECT_EQ(Selected(lb), (std::vector<int>{1, 2, 3, 5}));
  ClickWith(lb, 2, VK_CONTROL);  // toggles off and moves the anchor
  EXPECT_EQ(Selected(lb), (std::vector<int>{1, 3, 5}));
  ClickWith(lb, 4, VK_SHIFT);  // from the new anchor, replacing the rest
  EXPECT_EQ(Selected(lb), (std::vector<int>{2, 3, 4}));
  // The Shift click moved the caret to 4 but left the anchor at 2, where the last Ctrl click had
  // put it.
  EXPECT_EQ(SendMessageW(lb, LB_GETCARETINDEX, 0, 0), 4);
  EXPECT_EQ(SendMessageW(lb, LB_GETANCHORINDEX, 0, 0), 2);
  auto c = Commands();
  // One focus notification from the first click, then one selection change for each of the five
  // clicks.
  ASSERT_EQ(c.size(), 6u);
  EXPECT_EQ(c[0].code, LBN_SETFOCUS);
  for (size_t i = 1; i < c.size(); ++i) EXPECT_EQ(c[i].code, LBN_SELCHANGE);
  // Shift+Down extends from the anchor.
  Clear();
  qv::win::InjectKey(VK_SHIFT, true);
  qv::win::InjectKey(VK_DOWN, true);
  qv::win::InjectKey(VK_DOWN, false);
  qv::win::InjectKey(VK_SHIFT, false);
  PumpUntilIdle();
  // The caret goes from 4 to 5 while the anchor stays at 2, so the range grows to 2 to 5. Shift
  // itself adds no notification.
  EXPECT_EQ(Selected(lb), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(Commands().size(), 1u);
}

TEST_F(Lists, SingleAndMultipleSelection) {
  HWND single =
      Fill(Make(WC_LISTBOXW, nullptr, LBS_NOTIFY, 10, 10, 120, 100, 2), {u"x", u"y", u"z"});
  // Adding strings selects nothing, so there is no current item yet.
  EXPECT_EQ(SendMessageW(single, LB_GETCURSEL, 0, 0), LB_ERR);
  ClickWith(single, 2, 0);
  EXPECT_EQ(SendMessageW(single, LB_GETCURSEL, 0, 0), 2);
  // The click gave the list the focus, so the key reaches it and moves the selection from 2 to 1.
  qv::testing::PressKey(VK_UP);
  EXPECT_EQ(SendMessageW(single, LB_GETCURSEL, 0, 0), 1);
  // The selection count exists for multiple-selection lists; a single-selection list answers
  // LB_ERR.
  EXPECT_EQ(SendMessageW(single, LB_GETSELCOUNT, 0, 0), LB_ERR);
  // A programmatic selection does not notify; a click on the selected item does not either.
  Clear();
  SendMessageW(single, LB_SETCURSEL, 0, 0);
  ClickWith(single, 0, 0);
  EXPECT_TRUE(Commands().empty());
  // Quick presses at one point give one LBN_DBLCLK. Item 0 is already selected, so no
  // LBN_SELCHANGE comes with it.
  qv::testing::MouseAt(MouseEvent::LeftDown, single, ItemPoint(single, 0));
  qv::testing::MouseAt(MouseEvent::LeftUp, single, ItemPoint(single, 0));
  qv::testing::MouseAt(MouseEvent::LeftDown, single, ItemPoint(single, 0));
  qv::testing::MouseAt(MouseEvent::LeftUp, single, ItemPoint(single, 0));
  PumpUntilIdle();
  EXPECT_EQ(Commands(), (std::vector<Note>{{WM_COMMAND, 2, LBN_DBLCLK}}));

  HWND multi =
      Fill(Make(WC_LISTBOXW, nullptr, LBS_MULTIPLESEL, 150, 10, 120, 100, 3), {u"x", u"y", u"z"});
  // With LBS_MULTIPLESEL a plain click toggles its item and leaves the others, so the second click
  // on item 0 clears it.
  ClickWith(multi, 0, 0);
  ClickWith(multi, 2, 0);
  EXPECT_EQ(Selected(multi), (std::vector<int>{0, 2}));
  ClickWith(multi, 0, 0);
  EXPECT_EQ(Selected(multi), (std::vector<int>{2}));
  // Index -1 applies the state to the whole list.
  SendMessageW(multi, LB_SETSEL, TRUE, -1);
  EXPECT_EQ(Selected(multi), (std::vector<int>{0, 1, 2}));
}

TEST_F(Lists, SortingFindingAndItemData) {
  HWND lb = Fill(Make(WC_LISTBOXW, nullptr, LBS_SORT | LBS_HASSTRINGS, 10, 10, 120, 100, 4),
                 {u"pear", u"Apple", u"fig", u"banana"});
  // LB_GETTEXT is given no buffer size, so this must hold the longest item with its terminator;
  // "banana" needs 7.
  WCHAR buf[16];
  std::vector<std::u16string> order;
  for (int i = 0; i < 4; ++i) {
    SendMessageW(lb, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    order.push_back(buf);
  }
  EXPECT_EQ(order, (std::vector<std::u16string>{u"Apple", u"banana", u"fig", u"pear"}));
  // A start index of -1 searches from the top. "B" matches as a prefix regardless of case and
  // finds "banana" at 1.
  EXPECT_EQ(
      SendMessageW(lb, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"B")), 1);
  EXPECT_EQ(SendMessageW(lb, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(u"FIG")),
            2);
  // "fi" is merely a prefix of "fig", so the exact search fails.
  EXPECT_EQ(SendMessageW(lb, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(u"fi")),
            LB_ERR);
  EXPECT_EQ(SendMessageW(lb, LB_SETITEMDATA, 2, 77), TRUE);
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 2, 0), 77);
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 9, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(lb, LB_GETTEXTLEN, 3, 0), 4);
  // Deleting answers the number of items left, 3 of 4, which puts index 5 out of range for the
  // next call.
  EXPECT_EQ(SendMessageW(lb, LB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(SendMessageW(lb, LB_DELETESTRING, 5, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(lb, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"zz")),
            0);  // no sorting
}

TEST_F(Lists, OwnerDrawnItemsAreMeasuredAndDrawnByTheParent) {
  std::vector<DRAWITEMSTRUCT> draws;
  int measured = 0;
  // Set before the list is created, because a fixed-height owner-drawn list asks for its item
  // height while being created. It is asked once, not per item.
  hook = [&](UINT m, WPARAM, LPARAM l, LRESULT *r) {
    if (m == WM_MEASUREITEM) {
      reinterpret_cast<MEASUREITEMSTRUCT *>(l)->itemHeight = 20;
      ++measured;
      *r = TRUE;
      return true;
    }
    if (m == WM_DRAWITEM) {
      // Copied, since the structure is valid just while the message is handled.
      draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT *>(l));
      *r = TRUE;
      return true;
    }
    return false;
  };
  HWND lb = Make(WC_LISTBOXW, nullptr, LBS_OWNERDRAWFIXED, 10, 10, 120, 100, 5);
  SendMessageW(lb, LB_ADDSTRING, 0, 1001);  // without LBS_HASSTRINGS the value is the item data
  SendMessageW(lb, LB_ADDSTRING, 0, 1002);
  SendMessageW(lb, LB_SETCURSEL, 1, 0);
  UpdateWindow(lb);
  EXPECT_EQ(measured, 1);
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0), 20);
  ASSERT_GE(draws.size(), 2u);
  // The number of repaints isn't fixed, so the last one is examined: item 1, selected, whose top
  // is 1 * 20 px.
  auto &d = draws[draws.size() - 1];
  EXPECT_EQ(d.CtlType, ODT_LISTBOX);
  EXPECT_EQ(d.itemID, 1u);
  EXPECT_EQ(d.itemData, 1002u);
  EXPECT_TRUE(d.itemState & ODS_SELECTED);
  EXPECT_EQ(d.rcItem.top, 20);
}

TEST_F(Lists, ScrollsWithItsWindowScrollBar) {
  HWND lb = Make(WC_LISTBOXW, nullptr, WS_VSCROLL | LBS_NOTIFY, 10, 10, 120, 65, 6);
  for (int i = 0; i < 30; ++i) SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"item"));
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(lb, SB_VERT, &si));
  // The bar counts items, not pixels: 30 items give a range of 0 to 29, and its position equals
  // the top index.
  EXPECT_EQ(si.nMax, 29);
  EXPECT_GT(si.nPage, 0u);
  SendMessageW(lb, LB_SETCURSEL, 20, 0);  // brought into view
  EXPECT_GT(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 0);
  EXPECT_EQ(GetScrollPos(lb, SB_VERT), SendMessageW(lb, LB_GETTOPINDEX, 0, 0));
  // Sent straight to the list, as its own window scroll bar would do.
  SendMessageW(lb, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 0);
}

}  // namespace
