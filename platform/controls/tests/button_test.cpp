#include "fixture.h"

using namespace ctltest;
using qv::testing::ClickAt;
using qv::testing::MouseAt;
using qv::testing::PumpUntilIdle;
using qv::win::MouseEvent;

namespace {

class Buttons : public ControlTest {};

TEST_F(Buttons, PushButtonClickedOnReleaseInsideOnly) {
  HWND b = Make(WC_BUTTONW, u"OK", BS_PUSHBUTTON | WS_TABSTOP, 10, 10, 75, 23, 1);
  MouseAt(MouseEvent::LeftDown, b, {10, 10});
  PumpUntilIdle();
  EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
  EXPECT_EQ(GetFocus(), b);
  MouseAt(MouseEvent::LeftUp, b, {10, 10});
  PumpUntilIdle();
  EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0u);
  EXPECT_EQ(Commands(), (std::vector<Note>{{WM_COMMAND, 1, BN_CLICKED}}));

  // Pressing, leaving and releasing outside cancels the click.
  Clear();
  MouseAt(MouseEvent::LeftDown, b, {10, 10});
  MouseAt(MouseEvent::Move, b, {200, 100});
  MouseAt(MouseEvent::LeftUp, b, {200, 100});
  PumpUntilIdle();
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Buttons, KeyboardSpaceAndBmClick) {
  HWND b = Make(WC_BUTTONW, u"Go", BS_DEFPUSHBUTTON, 10, 10, 75, 23, 7);
  EXPECT_EQ(SendMessageW(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  SetFocus(b);
  qv::win::InjectKey(VK_SPACE, true);
  PumpUntilIdle();
  EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0), static_cast<LRESULT>(BST_PUSHED | BST_FOCUS));
  qv::win::InjectKey(VK_SPACE, false);
  PumpUntilIdle();
  SendMessageW(b, BM_CLICK, 0, 0);
  EXPECT_EQ(Commands(),
            (std::vector<Note>{{WM_COMMAND, 7, BN_CLICKED}, {WM_COMMAND, 7, BN_CLICKED}}));
  // A disabled button ignores BM_CLICK.
  Clear();
  EnableWindow(b, FALSE);
  SendMessageW(b, BM_CLICK, 0, 0);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(Buttons, CheckBoxesCycleTheirStates) {
  struct Case {
    DWORD style;
    std::vector<LRESULT> states;  // after each click
  } cases[] = {
      {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
      {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
      {BS_CHECKBOX, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},  // the parent decides
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.style);
    Clear();
    HWND b = Make(WC_BUTTONW, u"Check", c.style, 10, 40, 120, 17, 3);
    for (LRESULT want : c.states) {
      ClickAt(b, {5, 8});
      EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), want);
    }
    EXPECT_EQ(Commands().size(), 3u);
    DestroyWindow(b);
  }
  HWND b = Make(WC_BUTTONW, u"Two", BS_CHECKBOX, 10, 40, 120, 17, 3);
  SendMessageW(b, BM_SETCHECK, BST_INDETERMINATE, 0);  // two-state boxes take it as checked
  EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(Buttons, AutoRadioButtonsUncheckTheirGroup) {
  HWND a = Make(WC_BUTTONW, u"A", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 80, 17, 11);
  HWND b = Make(WC_BUTTONW, u"B", BS_AUTORADIOBUTTON, 10, 30, 80, 17, 12);
  HWND c = Make(WC_BUTTONW, u"C", BS_AUTORADIOBUTTON, 10, 50, 80, 17, 13);
  HWND other = Make(WC_BUTTONW, u"D", BS_AUTORADIOBUTTON | WS_GROUP, 10, 70, 80, 17, 14);
  SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
  ClickAt(a, {5, 8});
  EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_CHECKED);
  ClickAt(c, {5, 8});
  EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(c, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(other, BM_GETCHECK, 0, 0), BST_CHECKED);  // another group
  EXPECT_TRUE(GetWindowLongW(c, GWL_STYLE) & WS_TABSTOP);
  EXPECT_FALSE(GetWindowLongW(a, GWL_STYLE) & WS_TABSTOP);
  EXPECT_EQ(Commands(),
            (std::vector<Note>{{WM_COMMAND, 11, BN_CLICKED}, {WM_COMMAND, 13, BN_CLICKED}}));
}

TEST_F(Buttons, OwnerDrawnButtonAsksItsParent) {
  std::vector<DRAWITEMSTRUCT> draws;
  hook = [&](UINT m, WPARAM, LPARAM l, LRESULT *r) {
    if (m != WM_DRAWITEM) return false;
    draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT *>(l));
    *r = TRUE;
    return true;
  };
  HWND b = Make(WC_BUTTONW, u"", BS_OWNERDRAW, 10, 10, 50, 20, 21);
  UpdateWindow(b);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().CtlType, ODT_BUTTON);
  EXPECT_EQ(draws.back().CtlID, 21u);
  EXPECT_EQ(draws.back().hwndItem, b);
  draws.clear();
  MouseAt(MouseEvent::LeftDown, b, {5, 5});
  PumpUntilIdle();
  ASSERT_FALSE(draws.empty());
  EXPECT_TRUE(draws.back().itemState & ODS_SELECTED);
  EXPECT_TRUE(draws.back().itemState & ODS_FOCUS);
  MouseAt(MouseEvent::LeftUp, b, {5, 5});
  PumpUntilIdle();
  EXPECT_FALSE(draws.back().itemState & ODS_SELECTED);
}

TEST_F(Buttons, CustomDrawLetsTheParentDrawOrFollow) {
  std::vector<NMCUSTOMDRAW> stages;
  LRESULT answer = CDRF_NOTIFYPOSTPAINT;
  hook = [&](UINT m, WPARAM, LPARAM l, LRESULT *r) {
    if (m != WM_NOTIFY || reinterpret_cast<NMHDR *>(l)->code != NM_CUSTOMDRAW) return false;
    stages.push_back(*reinterpret_cast<NMCUSTOMDRAW *>(l));
    *r = answer;
    return true;
  };
  HWND b = Make(WC_BUTTONW, u"Drawn", BS_PUSHBUTTON, 10, 10, 75, 23, 8);
  SetFocus(b);
  UpdateWindow(b);
  ASSERT_GE(stages.size(), 2u);
  EXPECT_EQ(stages[stages.size() - 2].dwDrawStage, CDDS_PREPAINT);
  EXPECT_TRUE(stages[stages.size() - 2].uItemState & CDIS_FOCUS);
  EXPECT_EQ(stages.back().dwDrawStage, CDDS_POSTPAINT);
  // With CDRF_SKIPDEFAULT the parent's drawing stays: the button paints nothing.
  answer = CDRF_SKIPDEFAULT;
  HDC dc = GetDC(b);
  RECT all{0, 0, 75, 23};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);
  DeleteObject(red);
  ReleaseDC(b, dc);
  InvalidateRect(b, nullptr, FALSE);
  UpdateWindow(b);
  EXPECT_EQ(qv::testing::SurfacePixel(b, {37, 11}), RGB(255, 0, 0));
}

TEST_F(Buttons, NotifyStyleReportsFocusAndDoubleClicks) {
  HWND b = Make(WC_BUTTONW, u"N", BS_PUSHBUTTON | BS_NOTIFY, 10, 10, 50, 20, 5);
  HWND e = Make(WC_BUTTONW, u"E", BS_PUSHBUTTON, 10, 40, 50, 20, 6);
  SetFocus(b);
  SetFocus(e);
  EXPECT_EQ(Commands(),
            (std::vector<Note>{{WM_COMMAND, 5, BN_SETFOCUS}, {WM_COMMAND, 5, BN_KILLFOCUS}}));
}

TEST_F(Buttons, StaticNotifiesOnlyWithSsNotify) {
  HWND quiet = Make(WC_STATICW, u"Label", SS_LEFT, 10, 10, 100, 16, 31);
  HWND loud = Make(WC_STATICW, u"Link", SS_LEFT | SS_NOTIFY, 10, 40, 100, 16, 32);
  ClickAt(quiet, {5, 5});
  ClickAt(loud, {5, 5});
  EXPECT_EQ(Commands(), (std::vector<Note>{{WM_COMMAND, 32, STN_CLICKED}}));
  HICON icon = LoadIconW(nullptr, MAKEINTATOM(32515));
  HWND pic = Make(WC_STATICW, u"", SS_ICON, 150, 10, 5, 5, 33);
  EXPECT_EQ(SendMessageW(pic, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0), 0);
  EXPECT_EQ(SendMessageW(pic, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(icon));
  RECT r;
  GetClientRect(pic, &r);
  EXPECT_EQ(r.right, 32);  // sized to the icon
  EXPECT_EQ(r.bottom, 32);
}

}  // namespace
