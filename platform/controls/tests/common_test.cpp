/*
 * Drives common controls through window messages, simulated mouse input and hand-moved time, then
 * checks their answers, their drawing and what they tell their parent. Each test creates its
 * controls with Make or CreateWindowExW, acts on them, and reads the notes that the fixture has
 * recorded from the parent. Clear goes just before the step under test, so that notes from setup
 * do not count. Where a test must answer a notification it sets the hook: returning true makes the
 * hook's result the reply, while false leaves the message to the fixture. The list view tests
 * share one small table of three rows.
 */
#include "fixture.h"

using namespace ctltest;
using qv::testing::ClickAt;
using qv::testing::MouseAt;
using qv::testing::PumpUntilIdle;
using qv::win::MouseEvent;

namespace {

class Common : public ControlTest {
 protected:
  // Keeps only the codes, in the order in which they arrived. It does not empty the log, so a
  // second call returns the earlier codes again until Clear is called.
  std::vector<UINT> NotifyCodes() {
    std::vector<UINT> v;
    for (auto &n : Codes(WM_NOTIFY)) v.push_back(n.code);
    return v;
  }
  // Drops the codes that a test does not care about, so that extra notifications cannot break it.
  // Order and duplicates survive: {NM_CLICK, LVN_ITEMCHANGED, NM_CLICK} filtered by {NM_CLICK}
  // gives two clicks.
  static std::vector<UINT> Only(const std::vector<UINT> &v, std::initializer_list<UINT> keep) {
    std::vector<UINT> out;
    for (UINT c : v)
      if (std::find(keep.begin(), keep.end(), c) != keep.end()) out.push_back(c);
    return out;
  }
};

TEST_F(Common, TooltipShowsAfterTheInitialDelayAndPops) {
  qv::testing::FakeTime time;
  HWND tool = Make(WC_BUTTONW, u"Tool", BS_PUSHBUTTON, 10, 10, 80, 24, 3);
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0,
                             0, 0, 0, parent, nullptr, nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  TTTOOLINFOW ti{sizeof ti};
  // With TTF_IDISHWND the uId field holds a window handle instead of a number. TTF_SUBCLASS lets
  // the tooltip watch the tool's mouse messages by itself, so the test need not relay them.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = parent;
  ti.uId = reinterpret_cast<UINT_PTR>(tool);
  ti.lpszText = const_cast<LPWSTR>(u"Does things");
  ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  // The two default delays are checked first because the time steps below are built on them.
  EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 500);
  EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 5000);

  Clear();
  MouseAt(MouseEvent::Move, tool, {20, 10});
  // The move must be handled before the clock goes on, since the delay starts when the tooltip
  // learns of the mouse.
  PumpUntilIdle();
  // 499 ms is one short of the initial delay and the next single millisecond completes it, so a
  // tip that comes too early or too late fails.
  time.Advance(499);
  EXPECT_FALSE(IsWindowVisible(tip));
  time.Advance(1);
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(NotifyCodes(), (std::vector<UINT>{TTN_SHOW}));
  RECT tr;
  GetWindowRect(tip, &tr);
  // The tip was created with zero width, so a wider window shows that it was sized for its text.
  EXPECT_GT(tr.right - tr.left, 20);
  // The tip pops by itself after the autopop delay.
  time.Advance(5000);
  EXPECT_FALSE(IsWindowVisible(tip));
  EXPECT_EQ(NotifyCodes(), (std::vector<UINT>{TTN_SHOW, TTN_POP}));

  // Moving out and in again shows it again; leaving the tool pops it.
  MouseAt(MouseEvent::Move, parent, {300, 200});
  PumpUntilIdle();
  MouseAt(MouseEvent::Move, tool, {30, 12});
  PumpUntilIdle();
  // The whole initial delay passes again here, so a tip that reappears sooner on the second visit
  // would pass as well.
  time.Advance(500);
  EXPECT_TRUE(IsWindowVisible(tip));
  MouseAt(MouseEvent::Move, parent, {300, 200});
  PumpUntilIdle();
  EXPECT_FALSE(IsWindowVisible(tip));
  // The log was last cleared before the first show, so it holds both rounds: the first pop came
  // from the timer, the second from leaving the tool.
  EXPECT_EQ(NotifyCodes(), (std::vector<UINT>{TTN_SHOW, TTN_POP, TTN_SHOW, TTN_POP}));
}

TEST_F(Common, ATipAtTheMonitorsBottomRightStaysOnItAboveTheCursor) {
  qv::testing::FakeTime time;
  HWND tool = Make(WC_BUTTONW, u"Tool", BS_PUSHBUTTON, 10, 10, 80, 24, 3);
  RECT onScreen{};
  GetWindowRect(tool, &onScreen);
  // The monitor ends just below and right of the tool.
  const qv::win::MonitorConfig monitor[] = {
      {{0, 0, onScreen.right + 4, onScreen.bottom + 4},
       {0, 0, onScreen.right + 4, onScreen.bottom + 4},
       96}};
  qv::win::SetMonitors(monitor, 1);
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0,
                             0, 0, 0, parent, nullptr, nullptr, nullptr);
  TTTOOLINFOW ti{sizeof ti};
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = parent;
  ti.uId = reinterpret_cast<UINT_PTR>(tool);
  ti.lpszText = const_cast<LPWSTR>(u"Near the edge");
  ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  // The point is 14 pixels from the monitor's right edge (80 - 70 + 4) and 16 from its bottom (24
  // - 12 + 4). A tip that needs more room than that must move left and above the cursor.
  MouseAt(MouseEvent::Move, tool, {70, 12});
  PumpUntilIdle();
  time.Advance(500);
  ASSERT_TRUE(IsWindowVisible(tip));
  RECT tr{};
  GetWindowRect(tip, &tr);
  // The bottom of a RECT is exclusive, so a tip that ends exactly at the cursor's y still leaves
  // the cursor's row uncovered.
  EXPECT_LE(tr.bottom, onScreen.top + 12) << "above the cursor";
  EXPECT_LE(tr.right, onScreen.right + 4);
  // Moving the tip away from the right edge must not push it out over the left one.
  EXPECT_GE(tr.left, 0);
  qv::win::ResetMonitors();
}

TEST_F(Common, TooltipAsksForCallbackTextAndTracks) {
  std::u16string asked;
  hook = [&](UINT m, WPARAM, LPARAM l, LRESULT *) {
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR *>(l)->code == TTN_GETDISPINFOW) {
      auto *di = reinterpret_cast<NMTTDISPINFOW *>(l);
      std::u16string s = u"From the owner";
      // std::copy writes no terminator, so the next line adds it at index 14, right after the
      // text.
      std::copy(s.begin(), s.end(), di->szText);
      di->szText[s.size()] = 0;
      asked = u"yes";
    }
    // The text travels back in the structure, not in the message result, so the message need not
    // be claimed.
    return false;
  };
  HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP | TTS_BALLOON, 0, 0, 0, 0,
                             parent, nullptr, nullptr, nullptr);
  TTTOOLINFOW ti{sizeof ti};
  // TTF_TRACK takes the tip out of the mouse's control: it shows, moves and hides by message.
  // TTF_ABSOLUTE puts it exactly at the given point, which the comparison with 300 and 400 relies
  // on.
  ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  ti.hwnd = parent;
  ti.uId = 7;
  // This is a marker value and not a string. It makes the tooltip ask the tool's owner with
  // TTN_GETDISPINFOW when it needs the text.
  ti.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  // The position is given before activation, so that the tip is already in place when it first
  // shows.
  SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(300, 400));
  SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(asked, u"yes");
  EXPECT_TRUE(IsWindowVisible(tip));
  RECT r;
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 400);
  WCHAR buf[80] = {};
  // The same record still names the tool through hwnd and uId; only the text pointer changes, from
  // the callback marker to a buffer that receives the answer.
  ti.lpszText = buf;
  SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(std::u16string(buf), u"From the owner");
  SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
  EXPECT_FALSE(IsWindowVisible(tip));
}

class ListViews : public Common {
 protected:
  // Builds a report list with id 40 whose rows are beta/2, alpha/1 and gamma/3, with item data 10,
  // 20 and 30. Both columns are 120 wide. The names are not in alphabetical order, so sorting has
  // a visible effect.
  HWND MakeList(DWORD extra = 0) {
    HWND lv = Make(WC_LISTVIEWW, nullptr,
                   LVS_REPORT | LVS_SHOWSELALWAYS | LVS_EDITLABELS | WS_BORDER | extra, 10, 10, 300,
                   200, 40);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 120;
    col.pszText = const_cast<LPWSTR>(u"Name");
    SendMessageW(lv, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    col.pszText = const_cast<LPWSTR>(u"Size");
    SendMessageW(lv, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col));
    const char16_t *names[] = {u"beta", u"alpha", u"gamma"};
    const char16_t *sizes[] = {u"2", u"1", u"3"};
    for (int i = 0; i < 3; ++i) {
      LVITEMW it{};
      it.mask = LVIF_TEXT | LVIF_PARAM;
      it.iItem = i;
      it.pszText = const_cast<LPWSTR>(names[i]);
      it.lParam = 10 * (i + 1);
      // Each row is appended, so the returned index must equal i. A sort style in extra would
      // break this, as alpha would then land at 0 and not at 1.
      EXPECT_EQ(SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)), i);
      // Inserting an item sets only its first column, so the size follows in a message of its own.
      // That message takes the row from wParam and the column from iSubItem.
      it.iSubItem = 1;
      it.pszText = const_cast<LPWSTR>(sizes[i]);
      SendMessageW(lv, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
    }
    return lv;
  }
  // Reads at most 63 characters and a terminator. The buffer starts zeroed, so a cell without text
  // gives an empty string. On an owner-data list the same call makes the list ask its parent.
  std::u16string ItemText(HWND lv, int i, int sub = 0) {
    WCHAR buf[64] = {};
    LVITEMW it{};
    it.iSubItem = sub;
    it.pszText = buf;
    it.cchTextMax = 64;
    SendMessageW(lv, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
    return buf;
  }
};

// LVM_SORTITEMS hands over the lParam values of two items. For 10 and 30 the result is 1, which
// puts 30 first. Comparing instead of subtracting avoids squeezing a wide LPARAM difference into
// an int.
int ByParamDescending(LPARAM a, LPARAM b, LPARAM) { return a > b ? -1 : a < b ? 1 : 0; }
// The list that ByTextOfIndex reads from. The callback's one free argument already carries the
// column, so this must be set before the sort starts.
HWND g_sortList;
// LVM_SORTITEMSEX passes item indexes and not item data, so the comparison fetches both texts from
// the list. They are compared by code unit, without regard to locale.
int ByTextOfIndex(LPARAM a, LPARAM b, LPARAM sub) {
  WCHAR x[32] = {}, y[32] = {};
  LVITEMW it{};
  it.iSubItem = static_cast<int>(sub);
  it.cchTextMax = 32;
  it.pszText = x;
  SendMessageW(g_sortList, LVM_GETITEMTEXTW, static_cast<WPARAM>(a), reinterpret_cast<LPARAM>(&it));
  // The record is used twice, so it must point at the second buffer before the second query;
  // otherwise the first text would be overwritten and a text compared with itself.
  it.pszText = y;
  SendMessageW(g_sortList, LVM_GETITEMTEXTW, static_cast<WPARAM>(b), reinterpret_cast<LPARAM>(&it));
  return std::u16string(x).compare(y);
}

TEST_F(ListViews, SortingThroughACallback) {
  HWND lv = MakeList();
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 3);
  // The item data are 10 for beta, 20 for alpha and 30 for gamma, so descending order gives gamma,
  // alpha, beta.
  SendMessageW(lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&ByParamDescending));
  EXPECT_EQ(ItemText(lv, 0), u"gamma");
  EXPECT_EQ(ItemText(lv, 1), u"alpha");
  EXPECT_EQ(ItemText(lv, 2), u"beta");
  EXPECT_EQ(ItemText(lv, 0, 1), u"3");  // sub-items travel with their items
  g_sortList = lv;
  // The wParam of 0 reaches the callback as its third argument and selects the name column.
  SendMessageW(lv, LVM_SORTITEMSEX, 0, reinterpret_cast<LPARAM>(&ByTextOfIndex));
  EXPECT_EQ(ItemText(lv, 0), u"alpha");
  EXPECT_EQ(ItemText(lv, 2), u"gamma");
  LVFINDINFOW f{};
  f.flags = LVFI_PARAM;
  // 30 is gamma's item data, and gamma is last after the sort by name. The start index of -1 makes
  // the search cover the list from its first item.
  f.lParam = 30;
  EXPECT_EQ(SendMessageW(lv, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&f)),
            2);
  // Clicking a column header reports the column.
  HWND header = reinterpret_cast<HWND>(SendMessageW(lv, LVM_GETHEADER, 0, 0));
  Clear();
  // The first column is 120 wide, so x = 130 lies in the second header item, clear of the divider
  // where a press would begin a resize.
  ClickAt(header, {130, 5});
  EXPECT_EQ(Only(NotifyCodes(), {LVN_COLUMNCLICK}), (std::vector<UINT>{LVN_COLUMNCLICK}));
}

TEST_F(ListViews, DeletingAColumnTakesItsSubItemsAlong) {
  HWND lv = MakeList();
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 60;
  col.pszText = const_cast<LPWSTR>(u"Kind");
  SendMessageW(lv, LVM_INSERTCOLUMNW, 2, reinterpret_cast<LPARAM>(&col));
  LVITEMW it{};
  it.iSubItem = 2;
  it.pszText = const_cast<LPWSTR>(u"file");
  // Only the first row gets a text in the new column; the other two stay empty there.
  SendMessageW(lv, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_TRUE(SendMessageW(lv, LVM_DELETECOLUMN, 1, 0));
  EXPECT_EQ(ItemText(lv, 0), u"beta");
  EXPECT_EQ(ItemText(lv, 0, 1), u"file");  // the later column moved down
  // The second row had size "1" but no kind. An empty cell shows that its old size was removed and
  // did not stay behind.
  EXPECT_EQ(ItemText(lv, 1, 1), u"");
  EXPECT_TRUE(SendMessageW(lv, LVM_DELETECOLUMN, 1, 0));
  EXPECT_EQ(ItemText(lv, 0, 1), u"");
  // Two of the three columns are gone, so index 1 no longer exists.
  EXPECT_FALSE(SendMessageW(lv, LVM_DELETECOLUMN, 1, 0));
}

TEST_F(ListViews, LabelEditingAcceptedAndCancelled) {
  std::vector<std::u16string> ended;
  // Captured by reference, so changing it later changes the answer of the hook that is already
  // installed.
  LRESULT accept = TRUE;
  hook = [&](UINT m, WPARAM, LPARAM l, LRESULT *r) {
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR *>(l)->code == LVN_ENDLABELEDITW) {
      auto *di = reinterpret_cast<NMLVDISPINFOW *>(l);
      // A cancelled edit arrives with a null text pointer, which is logged as a marker because a
      // string cannot be built from null.
      ended.push_back(di->item.pszText ? di->item.pszText : u"<cancel>");
      // The hook claims this message, so it adds the note itself for the check of the begin and
      // end order below.
      notes.push_back({m, 40, LVN_ENDLABELEDITW});
      *r = accept;
      return true;
    }
    return false;
  };
  HWND lv = MakeList();
  Clear();
  HWND edit = reinterpret_cast<HWND>(SendMessageW(lv, LVM_EDITLABELW, 1, 0));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(lv, LVM_GETEDITCONTROL, 0, 0)), edit);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(Text(edit), u"alpha");
  Type(u"delta");  // replaces the selected text
  qv::testing::PressKey(VK_RETURN);
  EXPECT_EQ(ended, (std::vector<std::u16string>{u"delta"}));
  EXPECT_EQ(ItemText(lv, 1), u"delta");
  // The edit control lives only as long as the editing does, so its handle must not be used after
  // this point.
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(SendMessageW(lv, LVM_GETEDITCONTROL, 0, 0), 0);
  EXPECT_EQ(Only(NotifyCodes(), {LVN_BEGINLABELEDITW, LVN_ENDLABELEDITW}),
            (std::vector<UINT>{LVN_BEGINLABELEDITW, LVN_ENDLABELEDITW}));

  // Escape cancels; a refused edit keeps the old text.
  edit = reinterpret_cast<HWND>(SendMessageW(lv, LVM_EDITLABELW, 0, 0));
  Type(u"zzz");
  qv::testing::PressKey(VK_ESCAPE);
  // The parent would still accept here, but a cancelled edit has no text to apply, so the old
  // label stays.
  EXPECT_EQ(ItemText(lv, 0), u"beta");
  accept = FALSE;
  SendMessageW(lv, LVM_EDITLABELW, 2, 0);
  Type(u"omega");
  qv::testing::PressKey(VK_RETURN);
  EXPECT_EQ(ItemText(lv, 2), u"gamma");
  // The refused edit is listed too: the parent is told of the new text before it decides.
  EXPECT_EQ(ended, (std::vector<std::u16string>{u"delta", u"<cancel>", u"omega"}));
}

TEST_F(ListViews, ClickSelectsThenASecondClickEditsAfterThePause) {
  qv::testing::FakeTime time;
  HWND lv = MakeList();
  // LVM_GETITEMRECT reads the wanted part from the left field and then overwrites the whole
  // rectangle with the answer.
  RECT label{LVIR_LABEL, 0, 0, 0};
  SendMessageW(lv, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&label));
  POINT p{label.left + 10, (label.top + label.bottom) / 2};
  Clear();
  ClickAt(lv, p);
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
  EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  auto codes = NotifyCodes();
  EXPECT_EQ(Only(codes, {LVN_ITEMCHANGED, NM_CLICK}),
            (std::vector<UINT>{LVN_ITEMCHANGED, NM_CLICK}));
  // Without this gap the second click would pair with the first into a double click, and no label
  // edit would follow.
  time.Advance(1000);  // not a double click
  ClickAt(lv, p);
  // Editing does not start at once, because the list first waits to see whether another click
  // makes this a double click.
  EXPECT_EQ(SendMessageW(lv, LVM_GETEDITCONTROL, 0, 0), 0);
  time.Advance(GetDoubleClickTime());
  EXPECT_NE(SendMessageW(lv, LVM_GETEDITCONTROL, 0, 0), 0);
  qv::testing::PressKey(VK_ESCAPE);
  // Arrow keys move the focus and the selection.
  SetFocus(lv);
  // The click left both focus and selection on item 2, so one step up moves both to item 1.
  qv::testing::PressKey(VK_UP);
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 1);
  LVHITTESTINFO ht{};
  ht.pt = p;
  // The hit test goes by position alone, so it still answers 2 although item 1 is now selected.
  EXPECT_EQ(SendMessageW(lv, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&ht)), 2);
  EXPECT_EQ(ht.iSubItem, 0);
}

TEST_F(ListViews, OwnerDataAsksForTextAndCustomDrawIsOffered) {
  std::vector<DWORD> stages;
  hook = [&](UINT m, WPARAM, LPARAM l, LRESULT *r) {
    if (m != WM_NOTIFY) return false;
    auto *h = reinterpret_cast<NMHDR *>(l);
    if (h->code == LVN_GETDISPINFOW) {
      auto *di = reinterpret_cast<NMLVDISPINFOW *>(l);
      // The mask says which fields the list wants; the text buffer is written only when text is
      // asked for.
      if (di->item.mask & LVIF_TEXT) {
        // One digit is added to the character '0', so index 3 gives "row3". This works for indexes
        // 0 to 9 and is enough for the five rows here.
        std::u16string s = u"row" + std::u16string(1, static_cast<char16_t>(u'0' + di->item.iItem));
        std::copy(s.begin(), s.end(), di->item.pszText);
        di->item.pszText[s.size()] = 0;
      }
      return false;
    }
    if (h->code == NM_CUSTOMDRAW) {
      auto *cd = reinterpret_cast<NMLVCUSTOMDRAW *>(l);
      // The item stages come only because the answer to CDDS_PREPAINT asks for them with
      // CDRF_NOTIFYITEMDRAW. Every other stage is left to default drawing.
      stages.push_back(cd->nmcd.dwDrawStage);
      *r = cd->nmcd.dwDrawStage == CDDS_PREPAINT ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
      return true;
    }
    return false;
  };
  // With LVS_OWNERDATA the list stores no rows, only a count, so MakeList with its inserted items
  // would not do here.
  HWND lv = Make(WC_LISTVIEWW, nullptr, LVS_REPORT | LVS_OWNERDATA, 10, 10, 300, 200, 41);
  LVCOLUMNW col{LVCF_WIDTH, 0, 100};
  SendMessageW(lv, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  SendMessageW(lv, LVM_SETITEMCOUNT, 5, 0);
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 5);
  EXPECT_EQ(ItemText(lv, 3), u"row3");
  LVITEMW st{};
  // stateMask names the bits to change and state gives their new values. The list keeps the
  // selection itself, even for rows that it does not store.
  st.stateMask = LVIS_SELECTED;
  st.state = LVIS_SELECTED;
  SendMessageW(lv, LVM_SETITEMSTATE, 4, reinterpret_cast<LPARAM>(&st));
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMSTATE, 4, LVIS_SELECTED),
            static_cast<LRESULT>(LVIS_SELECTED));
  // Forces the pending paint now, so that the stages are recorded before they are checked. All
  // five rows fit the window and give one CDDS_ITEMPREPAINT each.
  UpdateWindow(lv);
  ASSERT_FALSE(stages.empty());
  EXPECT_EQ(stages[0], CDDS_PREPAINT);
  EXPECT_EQ(std::count(stages.begin(), stages.end(), CDDS_ITEMPREPAINT), 5);
}

TEST_F(Common, ProgressAndUpDownAnswerTheirMessages) {
  HWND pb = Make(PROGRESS_CLASSW, nullptr, 0, 10, 10, 200, 16, 50);
  // Setting the range returns the former one, so this also checks the default of 0 to 100. The
  // step message below likewise returns the former step.
  EXPECT_EQ(SendMessageW(pb, PBM_SETRANGE32, 0, 50), MAKELRESULT(0, 100));
  EXPECT_EQ(SendMessageW(pb, PBM_SETSTEP, 20, 0), 10);
  SendMessageW(pb, PBM_STEPIT, 0, 0);
  SendMessageW(pb, PBM_STEPIT, 0, 0);
  // Each step returns the position before it: 0, 20, then 40. The third step reaches 60, which is
  // 10 beyond the end at 50, and so leaves the bar at 10.
  EXPECT_EQ(SendMessageW(pb, PBM_STEPIT, 0, 0), 40);
  EXPECT_EQ(SendMessageW(pb, PBM_GETPOS, 0, 0), 10);  // past the end it starts over
  // Unlike a step, a position set directly is cut to the range: 999 becomes 50. The return value
  // is the old position.
  EXPECT_EQ(SendMessageW(pb, PBM_SETPOS, 999, 0), 10);
  EXPECT_EQ(SendMessageW(pb, PBM_GETPOS, 0, 0), 50);
  PBRANGE range{};
  EXPECT_EQ(SendMessageW(pb, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 0);
  EXPECT_EQ(range.iHigh, 50);

  // UDS_AUTOBUDDY picks the window just before the up-down control in z-order, so the edit must be
  // created first.
  HWND buddy = Make(WC_EDITW, u"", ES_NUMBER, 10, 40, 60, 20, 51);
  HWND ud = Make(UPDOWN_CLASSW, nullptr, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 17,
                 20, 52);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(ud, UDM_GETBUDDY, 0, 0)), buddy);
  // The low word is the upper limit and the high word the lower one, so this reads as a range from
  // 100 to 0.
  EXPECT_EQ(SendMessageW(ud, UDM_GETRANGE, 0, 0),
            MAKELRESULT(0, 100));  // the classic default runs down
  SendMessageW(ud, UDM_SETRANGE32, 0, 6);
  SendMessageW(ud, UDM_SETPOS32, 0, 5);
  EXPECT_EQ(Text(buddy), u"5");
  RECT r;
  GetClientRect(ud, &r);
  Clear();
  ClickAt(ud, {r.right / 2, 2});  // the up arrow
  EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, 0), 6);
  ClickAt(ud, {r.right / 2, 2});  // at the top it stays
  EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, 0), 6);
  ClickAt(ud, {r.right / 2, r.bottom - 2});
  EXPECT_EQ(Text(buddy), u"5");
  auto n = Codes(WM_NOTIFY);
  // All three clicks are announced, even the one at the upper limit that changes nothing.
  ASSERT_EQ(n.size(), 3u);
  for (auto &x : n) EXPECT_EQ(x.code, UDN_DELTAPOS);
  auto v = Codes(WM_VSCROLL);
  // Two clicks moved the position, to 6 and back to 5. The check leaves open whether the blocked
  // click also sends a scroll message.
  ASSERT_GE(v.size(), 2u);
  EXPECT_EQ(v[0], (Note{WM_VSCROLL, 52, SB_THUMBPOSITION, 6}));
  // A parent that refuses the change keeps the position.
  hook = [](UINT m, WPARAM, LPARAM l, LRESULT *res) {
    // A non-zero answer to UDN_DELTAPOS stops the step, so the click below leaves 5 where it would
    // have given 4.
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR *>(l)->code == UDN_DELTAPOS) {
      *res = TRUE;
      return true;
    }
    return false;
  };
  ClickAt(ud, {r.right / 2, r.bottom - 2});
  EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, 0), 5);
}

TEST_F(Common, TabsImageListsAndLinks) {
  HWND tab = Make(WC_TABCONTROLW, nullptr, 0, 10, 10, 300, 100, 60);
  for (auto *t : {u"One", u"Two", u"Three"}) {
    TCITEMW it{};
    it.mask = TCIF_TEXT;
    it.pszText = const_cast<LPWSTR>(t);
    // An index past the end appends, so 9 keeps the tabs in the order of the loop.
    SendMessageW(tab, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&it));
  }
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
  RECT r{};
  SendMessageW(tab, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  Clear();
  ClickAt(tab, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 2);
  // The order matters: TCN_SELCHANGING comes while the parent can still refuse, TCN_SELCHANGE
  // after the switch.
  EXPECT_EQ(Only(NotifyCodes(), {TCN_SELCHANGING, TCN_SELCHANGE}),
            (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));

  HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 2);
  ASSERT_NE(il, nullptr);
  // Two cells of 16 pixels side by side: the left stays entirely in the mask colour and the right
  // is painted red.
  qv::testing::GdiCanvas strip(32, 16, RGB(255, 0, 255));
  RECT right{16, 0, 32, 16};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(strip.dc(), &right, red);
  DeleteObject(red);
  SelectObject(strip.dc(), GetStockObject(BLACK_BRUSH));  // the bitmap must not stay selected
  // The number of images follows from the strip's width, 32 / 16 = 2. The return value is the
  // index of the first one added.
  EXPECT_EQ(ImageList_AddMasked(il, strip.bitmap(), RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(il), 2);
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(il, &cx, &cy));
  EXPECT_EQ(cx, 16);
  qv::testing::GdiCanvas out(32, 16, RGB(0, 255, 0));
  EXPECT_TRUE(ImageList_Draw(il, 0, out.dc(), 0, 0, ILD_NORMAL));
  EXPECT_TRUE(ImageList_Draw(il, 1, out.dc(), 16, 0, ILD_NORMAL));
  EXPECT_EQ(out.At(5, 5), RGB(0, 255, 0));  // masked: the background shows
  // x = 20 is column 4 of the second image, which was drawn from x = 16.
  EXPECT_EQ(out.At(20, 5), RGB(255, 0, 0));
  EXPECT_TRUE(ImageList_Remove(il, 0));
  EXPECT_EQ(ImageList_GetImageCount(il), 1);
  // One image is left after the removal, so index 5 is out of range and drawing must fail.
  EXPECT_FALSE(ImageList_Draw(il, 5, out.dc(), 0, 0, ILD_NORMAL));
  EXPECT_TRUE(ImageList_Destroy(il));
  EXPECT_FALSE(ImageList_Destroy(il));

  std::u16string url;
  hook = [&](UINT m, WPARAM, LPARAM l, LRESULT *) {
    // NM_CLICK is shared by several controls. The cast to NMLINK fits because only link controls
    // are clicked while this hook is set.
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR *>(l)->code == NM_CLICK)
      url = reinterpret_cast<NMLINK *>(l)->item.szUrl;
    return false;
  };
  HWND link = Make(WC_LINK, u"See <a href=\"https://example.org/help\">the help</a>.", 0, 10, 150,
                   250, 20, 61);
  HDC dc = GetDC(link);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  // Measures the plain text before the link, trailing blank included, to find where the link
  // begins. The click goes 5 pixels further. The measured font must match the one that the control
  // draws with.
  SIZE see{};
  GetTextExtentPoint32W(dc, u"See ", 4, &see);
  ReleaseDC(link, dc);
  ClickAt(link, {see.cx + 5, 5});
  EXPECT_EQ(url, u"https://example.org/help");

  // A line feed starts a line, and a link's words that do not fit wrap: the link takes the
  // second and third lines.
  url.clear();
  const char16_t *words = u"one two three four five six seven eight nine ten eleven twelve";
  HWND wrapped = Make(
      WC_LINK,
      (u"First line\n<a href=\"https://example.org/w\">" + std::u16string(words) + u"</a>").c_str(),
      0, 10, 180, 150, 60, 62);
  dc = GetDC(wrapped);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SIZE extent{};
  GetTextExtentPoint32W(dc, words, int(std::u16string(words).size()), &extent);
  ReleaseDC(wrapped, dc);
  // The control is 150 wide, so wrapping is certain only if the words measure more than that on
  // one line.
  ASSERT_GT(extent.cx, 150);  // the link needs more than one line
  ClickAt(wrapped, {3, tm.tmHeight / 2});
  EXPECT_EQ(url, u"") << "plain text on the first line";
  // Two and a half line heights down is the middle of the third line; with a height of 13 that is
  // y = 26 + 6 = 32.
  ClickAt(wrapped, {3, tm.tmHeight * 2 + tm.tmHeight / 2});
  EXPECT_EQ(url, u"https://example.org/w");
}

}  // namespace
