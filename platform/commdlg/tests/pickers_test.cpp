// Colour, font, and the modeless find and replace forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/commdlg/commdlg.h"
#include "platform/controls/stdctrl.h"
#include "platform/testing/win_testing.h"
#include "platform/win/win.h"

namespace {

// Exercises the colour and font pickers and the two modeless text-search forms without a user. The
// pickers are answered by callbacks installed through SetColorForm and SetFontForm, while the
// modeless forms are real windows whose controls are clicked by message. Those forms report to the
// owner window; OwnerProc copies each report into the vector that g_heard points to, and the test
// then reads it from the fixture's heard member. The fixture sets g_heard before a test body runs
// and clears it first in TearDown.
struct Heard {
  DWORD flags;
  std::u16string what, with;
};
std::vector<Heard> *g_heard = nullptr;

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The message number is not a constant: registering the same string that the form registers
  // yields the same number, and one lookup per process is enough.
  static const UINT findMsg = RegisterWindowMessageW(FINDMSGSTRINGW);
  if (msg == findMsg && g_heard) {
    auto *fr = reinterpret_cast<FINDREPLACEW *>(lp);
    // The strings are copied because the pointers lead to buffers the test owns and the form
    // writes again. The find form has no replacement buffer, so a null pointer is recorded as an
    // empty string.
    g_heard->push_back(
        {fr->Flags, fr->lpstrFindWhat, fr->lpstrReplaceWith ? fr->lpstrReplaceWith : u""});
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class PickersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &OwnerProc;
    wc.lpszClassName = u"QvFindOwner";
    RegisterClassW(&wc);
    owner = CreateWindowExW(0, u"QvFindOwner", u"owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                            nullptr, nullptr, nullptr, nullptr);
    g_heard = &heard;
  }
  void TearDown() override {
    // Cleared before the window system is reset, so a late message to the owner falls through to
    // DefWindowProcW.
    g_heard = nullptr;
    qv::commdlg::SetColorForm(nullptr);
    qv::commdlg::SetFontForm(nullptr);
    qv::testing::ResetWindowSystem();
  }
  HWND owner = nullptr;
  std::vector<Heard> heard;
};

TEST_F(PickersTest, ColourAndFontFormsAndTheirChecks) {
  COLORREF custom[16] = {};
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.rgbResult = RGB(1, 2, 3);
  EXPECT_FALSE(ChooseColorW(&cc));  // no custom colours
  EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
  cc.lpCustColors = custom;
  qv::commdlg::SetColorForm([](CHOOSECOLORW &c) {
    EXPECT_EQ(c.rgbResult, 0u);  // without CC_RGBINIT the choice starts at black
    // lpCustColors still points at the caller's array, so this write shows up in custom[3] after
    // the call.
    c.lpCustColors[3] = RGB(9, 9, 9);
    c.rgbResult = RGB(10, 20, 30);
    return true;
  });
  ASSERT_TRUE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30));
  EXPECT_EQ(custom[3], RGB(9, 9, 9));

  LOGFONTW lf{};
  lf.lfHeight = -16;
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &lf;
  cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE | CF_EFFECTS;
  cf.nSizeMin = 8;
  cf.nSizeMax = 20;
  // The form captures height by reference, so one callback serves both calls: 32 * 72 / 96 gives
  // 24 points, over the maximum of 20, and 16 * 72 / 96 gives 12, which lies in 8 to 20.
  int height = -32;  // 24 points at 96 dots an inch: past the limit
  qv::commdlg::SetFontForm([&](CHOOSEFONTW &c) {
    EXPECT_EQ(c.lpLogFont->lfHeight, -16);
    c.lpLogFont->lfHeight = height;
    c.rgbColors = RGB(200, 0, 0);
    return true;
  });
  EXPECT_FALSE(ChooseFontW(&cf));
  EXPECT_EQ(lf.lfHeight, -16);  // a refused size leaves the caller's font
  height = -16;
  ASSERT_TRUE(ChooseFontW(&cf));
  // iPointSize is in tenths of a point, so 12 points read 120.
  EXPECT_EQ(cf.iPointSize, 120);
  EXPECT_EQ(cf.rgbColors, RGB(200, 0, 0));
  // The maximum of 4 now lies below the minimum of 8, which makes the request itself invalid
  // whatever size is picked.
  cf.nSizeMax = 4;
  EXPECT_FALSE(ChooseFontW(&cf));
  EXPECT_EQ(CommDlgExtendedError(), CFERR_MAXLESSTHANMIN);
}

TEST_F(PickersTest, FindAndReplaceTellTheOwnerWhatWasPressed) {
  char16_t what[8] = u"abc", with[8] = u"";
  FINDREPLACEW fr{};
  fr.lStructSize = sizeof fr;
  fr.hwndOwner = owner;
  fr.lpstrFindWhat = what;
  fr.wFindWhatLen = 8;
  // FR_DOWN makes the form start with rad2 checked, and FR_HIDEWHOLEWORD hides chx1.
  fr.Flags = FR_DOWN | FR_HIDEWHOLEWORD;
  HWND find = FindTextW(&fr);
  ASSERT_NE(find, nullptr);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(find, chx1)));
  EXPECT_EQ(IsDlgButtonChecked(find, rad2), BST_CHECKED);
  SetDlgItemTextW(find, edt1, u"needle");
  SendDlgItemMessageW(find, chx2, BM_CLICK, 0, 0);
  SendDlgItemMessageW(find, IDOK, BM_CLICK, 0, 0);
  // Closing the form is reported too: the owner hears a second message, with FR_DIALOGTERM, and
  // the window is gone.
  SendDlgItemMessageW(find, IDCANCEL, BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindow(find));
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].what, u"needle");  // 7 characters fit the buffer of 8
  EXPECT_EQ(heard[0].flags & (FR_FINDNEXT | FR_MATCHCASE | FR_DOWN),
            FR_FINDNEXT | FR_MATCHCASE | FR_DOWN);
  EXPECT_NE(heard[1].flags & FR_DIALOGTERM, 0u);

  heard.clear();
  fr.lpstrReplaceWith = with;
  fr.wReplaceWithLen = 8;
  // Starts from no flags, so nothing set for the find form carries into the replace form.
  fr.Flags = 0;
  HWND replace = ReplaceTextW(&fr);
  ASSERT_NE(replace, nullptr);
  SetDlgItemTextW(replace, edt2, u"pin");
  SendDlgItemMessageW(replace, psh1, BM_CLICK, 0, 0);
  SendDlgItemMessageW(replace, psh2, BM_CLICK, 0, 0);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].with, u"pin");
  EXPECT_NE(heard[0].flags & FR_REPLACE, 0u);
  EXPECT_NE(heard[1].flags & FR_REPLACEALL, 0u);
  DestroyWindow(replace);

  // Blocks without buffers or owner are refused.
  fr.wReplaceWithLen = 0;
  EXPECT_EQ(ReplaceTextW(&fr), nullptr);
  EXPECT_EQ(CommDlgExtendedError(), FRERR_BUFFERLENGTHZERO);
  // The zero replacement length is still in the block, but for FindTextW the missing owner is what
  // decides the error.
  fr.hwndOwner = nullptr;
  EXPECT_EQ(FindTextW(&fr), nullptr);
  EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
}

}  // namespace
