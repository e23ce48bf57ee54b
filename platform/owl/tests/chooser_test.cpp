/*
 * Drives the colour, font and find dialogs without a user. For colour and font, a callback stands
 * in for the form: it edits the dialog structure, and its result decides between IDOK and
 * IDCANCEL. The find dialog makes a real form, whose controls are filled and clicked by messages
 * before UpdateData brings the outcome into the data.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/commdlg/commdlg.h"
#include "platform/owl/owl.h"
#include "platform/testing/win_testing.h"

using namespace owl;

namespace {

class ChooserTest : public ::testing::Test {
 protected:
  // The form callbacks are global, so they are taken out here lest a later test meet them.
  void TearDown() override {
    qv::commdlg::SetColorForm(nullptr);
    qv::commdlg::SetFontForm(nullptr);
    qv::testing::ResetWindowSystem();
  }
};

TEST_F(ChooserTest, ColourAndFontComeBackInTheirData) {
  TColor custom[16];
  TChooseColorDialog::TData colour;
  colour.Color = TColor(1, 2, 3);
  colour.CustColors = custom;
  qv::commdlg::SetColorForm([](CHOOSECOLORW &cc) {
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));  // the data's colour is the first choice
    cc.lpCustColors[0] = RGB(4, 5, 6);
    cc.rgbResult = RGB(7, 8, 9);
    return true;
  });
  EXPECT_EQ(TChooseColorDialog(nullptr, colour).Execute(), IDOK);
  EXPECT_EQ(COLORREF(colour.Color), RGB(7, 8, 9));
  EXPECT_EQ(COLORREF(custom[0]), RGB(4, 5, 6));

  TChooseFontDialog::TData font;
  font.LogFont.lfHeight = -16;
  qv::commdlg::SetFontForm([](CHOOSEFONTW &cf) {
    cf.lpLogFont->lfHeight = -32;
    return true;
  });
  EXPECT_EQ(TChooseFontDialog(nullptr, font).Execute(), IDOK);
  EXPECT_EQ(font.LogFont.lfHeight, -32);
  // Tenths of a point: 32 pixels at 96 to the inch are 32 * 72 / 96 = 24 points, hence 240.
  EXPECT_EQ(font.PointSize, 240);
  qv::commdlg::SetFontForm(nullptr);
  // With no form set the dialog counts as cancelled, which is not an error.
  EXPECT_EQ(TChooseFontDialog(nullptr, font).Execute(), IDCANCEL);
  EXPECT_EQ(font.Error, 0u);
}

TEST_F(ChooserTest, FindDialogReadsTheFormsBlock) {
  HWND ownerHandle = CreateWindowExW(0, u"STATIC", u"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                     nullptr, nullptr, nullptr, nullptr);
  TWindow owner(ownerHandle);
  TFindDialog::TData data(FR_DOWN, 8);
  data.FindWhat = u"a long text cut to the buffer";
  TFindDialog find(&owner, data);
  ASSERT_TRUE(find.Create());
  HWND form = find.GetFormHandle();
  char16_t shown[32] = {};
  GetDlgItemTextW(form, edt1, shown, 32);
  EXPECT_EQ(std::u16string(shown), u"a long ");  // seven characters and the terminator
  SetDlgItemTextW(form, edt1, u"word");
  SendDlgItemMessageW(form, chx1, BM_CLICK, 0, 0);
  SendDlgItemMessageW(form, IDOK, BM_CLICK, 0, 0);
  // The button clicks change only the form's own block; this call copies text and flags to data.
  find.UpdateData();
  EXPECT_EQ(data.FindWhat, u"word");
  EXPECT_EQ(data.Flags & (FR_FINDNEXT | FR_WHOLEWORD), FR_FINDNEXT | FR_WHOLEWORD);
  SendDlgItemMessageW(form, IDCANCEL, BM_CLICK, 0, 0);
  find.UpdateData();
  EXPECT_EQ(find.GetFormHandle(), nullptr);

  TFindDialog orphan(nullptr, data);  // no owner to tell
  EXPECT_FALSE(orphan.Create());
  EXPECT_EQ(data.Error, CDERR_INITIALIZATION);
}

}  // namespace
