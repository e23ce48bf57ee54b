// The layer's own colour and font forms, driven by control id as a user would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_script.h"
#include "platform/base/utf16.h"
#include "platform/commdlg/commdlg.h"
#include "platform/controls/stdctrl.h"
#include "platform/testing/win_testing.h"
#include "platform/win/win.h"

namespace {

using namespace qv::commdlg::testing;

// Chooses the combo box entry with this text, as a click on it would.
void ChooseText(HWND dlg, int combo, const std::u16string &text) {
  LRESULT n = SendDlgItemMessageW(dlg, combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char16_t buf[64] = {};
    SendDlgItemMessageW(dlg, combo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                        reinterpret_cast<LPARAM>(buf));
    // Stops at the first entry whose whole text matches, and goes through Choose rather than
    // setting the index alone.
    if (text == buf) return Choose(dlg, combo, static_cast<int>(i));
  }
  // Reached only when no entry matched; the test fails here but the script continues.
  ADD_FAILURE() << "no entry " << qv::Utf16ToUtf8(text);
}

// Returns empty text when nothing is selected, because the buffer starts zeroed.
std::u16string Selected(HWND dlg, int combo) {
  LRESULT sel = SendDlgItemMessageW(dlg, combo, CB_GETCURSEL, 0, 0);
  char16_t buf[64] = {};
  if (sel >= 0)
    SendDlgItemMessageW(dlg, combo, CB_GETLBTEXT, static_cast<WPARAM>(sel),
                        reinterpret_cast<LPARAM>(buf));
  return buf;
}

// Installs the built-in colour and font forms and an owner window, and lets a test store a script
// that works the controls while the modal call runs.
class ChooseFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = MakeScriptedOwner();
    // Puts the owner's centre at 300 + 400 = 700 and 200 + 300 = 500, the point ExpectCentred
    // tests against.
    MoveWindow(owner, 300, 200, 800, 600, TRUE);
    // Message boxes are answered at once with IDOK and their text is kept, so a warning neither
    // blocks the script nor goes unseen.
    qv::win::SetMessageBoxService([this](const qv::win::MessageBoxRequest &r) {
      boxes.push_back(qv::Utf16ToUtf8(r.text));
      return IDOK;
    });
    qv::commdlg::SetColorForm(qv::commdlg::BuiltinColorForm());
    qv::commdlg::SetFontForm(qv::commdlg::BuiltinFontForm());
    // The script runner reads the steps through this global pointer, which refers to a member of
    // the fixture.
    g_steps = &steps;
    g_next = 0;
  }
  void TearDown() override {
    // Cleared before the fixture dies, since the pointer would outlive the vector. The message box
    // service holds the fixture too and is removed below.
    g_steps = nullptr;
    qv::commdlg::SetColorForm(nullptr);
    qv::commdlg::SetFontForm(nullptr);
    qv::win::SetMessageBoxService(nullptr);
    qv::testing::ResetWindowSystem();
  }
  // Stores the script and rewinds it; nothing runs until the test opens a dialog, so this has to
  // come before the ChooseColorW or ChooseFontW call.
  void Run(std::vector<Step> script) {
    steps = std::move(script);
    g_next = 0;
  }
  void ExpectCentred(HWND dlg) {
    RECT r;
    GetWindowRect(dlg, &r);
    // One pixel of tolerance allows for the rounding when a size is halved.
    EXPECT_NEAR((r.left + r.right) / 2, 700, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, 500, 1);
  }

  HWND owner = nullptr;
  std::vector<Step> steps;
  std::vector<std::string> boxes;
};

TEST_F(ChooseFormTest, ColourFormTakesASwatchOrTypedPartsAndCancelKeepsEverything) {
  // The first custom colour is given and the other fifteen are zero, which is black.
  COLORREF custom[16] = {RGB(1, 2, 3)};
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = owner;
  cc.lpCustColors = custom;
  cc.rgbResult = RGB(10, 20, 30);
  cc.Flags = CC_RGBINIT;
  // A basic swatch, a part typed over it, the result added to the custom colours.
  Run({[&](HWND dlg) {
    ExpectCentred(dlg);
    EXPECT_EQ(Text(dlg, COLOR_RED), u"10");
    EXPECT_EQ(Text(dlg, COLOR_BLUE), u"30");
    Click(dlg, COLOR_BOX1 + 8);  // red
    EXPECT_EQ(Text(dlg, COLOR_RED), u"255");
    EXPECT_EQ(Text(dlg, COLOR_GREEN), u"0");
    // This part is typed over the swatch, then lost when the click on the custom box below loads
    // black into the fields.
    SetDlgItemTextW(dlg, COLOR_GREEN, u"128");
    Click(dlg, COLOR_CUSTOM1 + 1);  // the custom box to fill (empty: black)
    EXPECT_EQ(Text(dlg, COLOR_RED), u"0");
    // Typed after the box was chosen, so COLOR_ADD stores RGB(255, 128, 0) in that box, and OK
    // returns the same colour.
    SetDlgItemTextW(dlg, COLOR_RED, u"255");
    SetDlgItemTextW(dlg, COLOR_GREEN, u"128");
    Click(dlg, COLOR_ADD);
    Click(dlg, IDOK);
  }});
  ASSERT_TRUE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(255, 128, 0));
  // Adding to the second box must leave the first as it was.
  EXPECT_EQ(custom[0], RGB(1, 2, 3));
  EXPECT_EQ(custom[1], RGB(255, 128, 0));

  // A part past 255 is cut to it; a custom swatch gives its colour.
  Run({[&](HWND dlg) {
    Click(dlg, COLOR_CUSTOM1);
    EXPECT_EQ(Text(dlg, COLOR_GREEN), u"2");
    SetDlgItemTextW(dlg, COLOR_BLUE, u"999");
    Click(dlg, IDOK);
  }});
  ASSERT_TRUE(ChooseColorW(&cc));
  // Red 1 and green 2 come from the custom swatch, and the typed 999 is held to 255.
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 255));

  // Cancel changes neither the colour nor the custom colours.
  Run({[&](HWND dlg) {
    Click(dlg, COLOR_BOX1);
    Click(dlg, COLOR_ADD);
    Click(dlg, IDCANCEL);
  }});
  EXPECT_FALSE(ChooseColorW(&cc));
  // An extended error of 0 marks the false result as a cancel and not a failure.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 255));
  // The add made before Cancel did not reach the caller's array.
  EXPECT_EQ(custom[1], RGB(255, 128, 0));
}

TEST_F(ChooseFormTest, FontFormShowsTheGivenFontAndReturnsTheChoice) {
  LOGFONTW lf{};
  // A negative height is the character height: 12 * 96 / 72 = 16.
  lf.lfHeight = -16;  // 12 points at 96 dots an inch
  std::u16string arial = u"Arial";
  std::copy(arial.begin(), arial.end(), lf.lfFaceName);
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = owner;
  cf.lpLogFont = &lf;
  cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_LIMITSIZE;
  // The limits are in points and apply because CF_LIMITSIZE is set; the 36 typed below lies
  // outside them.
  cf.nSizeMin = 8;
  cf.nSizeMax = 20;
  cf.rgbColors = RGB(0, 0, 128);
  // Refused sizes warn and keep the form; then Cancel leaves the caller's font.
  Run({[&](HWND dlg) {
         ExpectCentred(dlg);
         EXPECT_EQ(Selected(dlg, cmb1), u"Arial");
         EXPECT_EQ(Selected(dlg, cmb2), u"Regular");
         EXPECT_EQ(Text(dlg, cmb3), u"12");
         EXPECT_EQ(Selected(dlg, cmb4), u"Navy");
         EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, chx2)));
         SetDlgItemTextW(dlg, cmb3, u"big");
         Click(dlg, IDOK);
       },
       [&](HWND dlg) {
         SetDlgItemTextW(dlg, cmb3, u"36");
         Click(dlg, IDOK);
       },
       [&](HWND dlg) { Click(dlg, IDCANCEL); }});
  EXPECT_FALSE(ChooseFontW(&cf));
  // The two warnings, in this order, show that the text was tested as a number first and for its
  // range second.
  EXPECT_EQ(boxes, (std::vector<std::string>{"Size must be a number.",
                                             "Size must be between 8 and 20 points."}));
  // The caller's font is untouched after the refused sizes and the cancel.
  EXPECT_EQ(lf.lfHeight, -16);

  Run({[&](HWND dlg) {
    ChooseText(dlg, cmb1, u"Times New Roman");
    ChooseText(dlg, cmb2, u"Bold Italic");
    SetDlgItemTextW(dlg, cmb3, u"15");
    Click(dlg, chx2);
    ChooseText(dlg, cmb4, u"Red");
    Click(dlg, IDOK);
  }});
  ASSERT_TRUE(ChooseFontW(&cf));
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"Times New Roman");
  // 15 points give 15 * 96 / 72 = 20, negative as a character height.
  EXPECT_EQ(lf.lfHeight, -20);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_TRUE(lf.lfItalic);
  // Set by the click on chx2; chx1 was not clicked, so strikeout stays off.
  EXPECT_TRUE(lf.lfUnderline);
  EXPECT_FALSE(lf.lfStrikeOut);
  // The size is returned in tenths of a point, so 15 points are 150.
  EXPECT_EQ(cf.iPointSize, 150);
  EXPECT_EQ(cf.rgbColors, RGB(255, 0, 0));

  // Without CF_EFFECTS the effects are not offered and the colour is left alone.
  cf.Flags = CF_INITTOLOGFONTSTRUCT;
  Run({[&](HWND dlg) {
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, chx1)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, cmb4)));
    // The form starts from the font that the run before wrote into lf.
    EXPECT_EQ(Selected(dlg, cmb2), u"Bold Italic");
    Click(dlg, IDOK);
  }});
  ASSERT_TRUE(ChooseFontW(&cf));
  EXPECT_EQ(cf.rgbColors, RGB(255, 0, 0));
  // Worked back from the height: 20 * 72 / 96 = 15 points, or 150 tenths.
  EXPECT_EQ(cf.iPointSize, 150);
}

}  // namespace
