// The print and page set-up forms from a caller's template and the built-in ones, driven by
// control id.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "form_script.h"
#include "platform/base/utf16.h"
#include "platform/commdlg/commdlg.h"
#include "platform/controls/stdctrl.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/printers.h"
#include "platform/kernel/memory.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/win/win.h"

namespace {

using namespace qv::commdlg::testing;

// Runs the print and page set-up dialogs with scripted input and compares the structures they hand
// back. A test fills steps with callbacks, rewinds g_next and calls the dialog; the callbacks then
// work the controls by id and press a button. Warnings go to a message box service that stores
// their text in boxes, and RecordingHook notes what a dialog's hook hears. The globals g_steps,
// g_next and g_hook link the fixture to these callbacks, so a second dialog in the same test needs
// g_next set back to 0. The device mode and names blocks that come back are freed by the test.
std::u16string Names(HGLOBAL names, WORD DEVNAMES::*which) {
  auto *dn = static_cast<DEVNAMES *>(GlobalLock(names));
  // The offsets in DEVNAMES count characters from the start of the block, so the cast comes before
  // the addition. The member access binds tighter than the plus: the offset is read first, then
  // added.
  std::u16string s(reinterpret_cast<const char16_t *>(dn) + dn->*which);
  GlobalUnlock(names);
  return s;
}

struct HookLog {
  std::vector<UINT> messages;
  LPARAM initParam = 0;
  // How many presses of OK the hook still has to take for itself; each one taken lowers it by one.
  int okToSwallow = 0;
};
HookLog *g_hook = nullptr;

// Needs g_hook set, which SetUp does. A return of TRUE stops the form from acting on the message,
// while 0 lets it through.
UINT_PTR RecordingHook(HWND, UINT msg, WPARAM wp, LPARAM lp) {
  g_hook->messages.push_back(msg);
  if (msg == WM_INITDIALOG) g_hook->initParam = lp;
  if (msg == WM_COMMAND && LOWORD(wp) == IDOK && g_hook->okToSwallow > 0) {
    --g_hook->okToSwallow;
    return TRUE;  // handled: the form does not see it
  }
  return 0;
}

// Gives each test two known printers, an owner window and a silent message box, and undoes them
// afterwards.
class PrintFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is set first, so that the default chosen next names a printer in it.
    qv::gdi::SetPrinterList({{u"Office", u"usb://office"}, {u"Lab", u"ipp://lab"}});
    ASSERT_TRUE(qv::gdi::SetDefaultPrinterName(u"Office"));
    owner = MakeScriptedOwner();
    // Answers IDOK at once, so a warning never waits for a user, and keeps the text so that tests
    // can count the warnings.
    qv::win::SetMessageBoxService([this](const qv::win::MessageBoxRequest &r) {
      boxes.push_back(qv::Utf16ToUtf8(r.text));
      return IDOK;
    });
    g_steps = &steps;
    g_next = 0;
    g_hook = &hook;
  }
  void TearDown() override {
    // The globals point at members of this fixture, and the message box service holds its this
    // pointer, so they are dropped before the object dies.
    g_steps = nullptr;
    g_hook = nullptr;
    qv::win::SetMessageBoxService(nullptr);
    qv::gdi::SetPrinterList({});
    qv::testing::ResetWindowSystem();
  }
  // Builds a request that uses the test template. A test that wants the built-in form has to take
  // the template flag and name out again.
  PRINTDLGW Request(DWORD flags) {
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = owner;
    pd.Flags = flags | PD_ENABLEPRINTTEMPLATE;
    pd.lpPrintTemplateName = u"PRINTOPTIONSDLG";
    pd.nCopies = 1;
    return pd;
  }
  static void Free(PRINTDLGW &pd) {
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
    // Nulling the handles keeps a second Free of the same request from releasing the blocks twice.
    pd.hDevMode = pd.hDevNames = nullptr;
  }

  qv::testing::ScopedKernelFolders folders;  // the profile that holds the default printer
  HWND owner = nullptr;
  std::vector<Step> steps;
  std::vector<std::string> boxes;
  HookLog hook;
};

TEST_F(PrintFormTest, TemplateShowsThePrintersAndReturnsTheChoices) {
  PRINTDLGW pd = Request(PD_ENABLEPRINTHOOK);
  pd.lpfnPrintHook = &RecordingHook;
  // The first OK is swallowed by the hook and the second reaches the form, so the script needs two
  // steps.
  hook.okToSwallow = 1;
  steps = {
      [&](HWND dlg) {
        // The printers with the default chosen, its labels, the caller's copies; the
        // template's own controls are there beside the standard ones.
        EXPECT_EQ(SendDlgItemMessageW(dlg, cmb4, CB_GETCOUNT, 0, 0), 3);
        EXPECT_EQ(SendDlgItemMessageW(dlg, cmb4, CB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(Text(dlg, stc14), u"usb://office");
        EXPECT_EQ(Text(dlg, stc12), u"Ready");
        EXPECT_EQ(Text(dlg, edt3), u"1");
        EXPECT_NE(GetDlgItem(dlg, 102), nullptr);
        // The hook gets the address of the caller's own structure as the WM_INITDIALOG parameter,
        // not that of a copy.
        EXPECT_EQ(hook.initParam, reinterpret_cast<LPARAM>(&pd));
        Choose(dlg, cmb4, 2);
        // Choosing another printer must refresh the label at once, before OK.
        EXPECT_EQ(Text(dlg, stc14), u"ipp://lab");
        SetDlgItemTextW(dlg, edt3, u"3");
        Click(dlg, chx2);
        Click(dlg, chx1);
        Click(dlg, IDOK);  // the hook handles this one: the form stays
      },
      [&](HWND dlg) { Click(dlg, IDOK); },
  };
  ASSERT_TRUE(PrintDlgW(&pd));
  // Both steps ran, which shows that the swallowed OK left the form open.
  EXPECT_EQ(g_next, 2u);
  EXPECT_EQ(pd.nCopies, 3);
  EXPECT_EQ(pd.Flags & (PD_COLLATE | PD_PRINTTOFILE), PD_COLLATE | PD_PRINTTOFILE);
  EXPECT_EQ(Names(pd.hDevNames, &DEVNAMES::wDeviceOffset), u"Lab");
  EXPECT_EQ(Names(pd.hDevNames, &DEVNAMES::wOutputOffset), u"ipp://lab");
  auto *dm = static_cast<DEVMODEW *>(GlobalLock(pd.hDevMode));
  // The printer's name comes back in two places, the names block and the device mode, and both
  // must say Lab.
  EXPECT_EQ(std::u16string(dm->dmDeviceName), u"Lab");
  GlobalUnlock(pd.hDevMode);
  EXPECT_EQ(hook.messages.front(), static_cast<UINT>(WM_INITDIALOG));
  Free(pd);
}

// Each case fills the range and copies and presses OK once; a refused OK leaves the form
// open behind a warning, and the script then cancels.
TEST_F(PrintFormTest, RangeAndCopiesAreCheckedOnOk) {
  // The want fields are compared just where ok is true, so the refused cases leave them at 0. With
  // an empty last page, 5 stands for the range 5 to 5. Where the range is not by pages, the 1 to
  // 10 passed in must come back unchanged.
  struct Case {
    const char *what;
    DWORD flags;
    int radio;
    const char16_t *from, *to, *copies;
    bool ok;
    WORD wantFrom, wantTo, wantCopies;
    DWORD wantRange;
  } cases[] = {
      {"pages inside the range", 0, rad3, u"2", u"4", u"2", true, 2, 4, 2, PD_PAGENUMS},
      {"one page, no last", 0, rad3, u"5", u"", u"1", true, 5, 5, 1, PD_PAGENUMS},
      {"pages past the last", 0, rad3, u"9", u"12", u"1", false, 0, 0, 0, 0},
      {"from after to", 0, rad3, u"4", u"2", u"1", false, 0, 0, 0, 0},
      {"no copies", 0, rad1, u"", u"", u"0", false, 0, 0, 0, 0},
      {"the selection", 0, rad2, u"", u"", u"1", true, 1, 10, 1, PD_SELECTION},
      {"copies in the device mode", PD_USEDEVMODECOPIESANDCOLLATE, rad1, u"", u"", u"4", true, 1,
       10, 1, PD_ALLPAGES},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    // Rewinds the script; otherwise the second case would find its one step already used.
    g_next = 0;
    PRINTDLGW pd = Request(c.flags);
    pd.nMinPage = 1;
    // The limit that "pages past the last" breaks: 9 is within 1 to 10, but 12 is not.
    pd.nMaxPage = 10;
    pd.nFromPage = 1;
    pd.nToPage = 10;
    steps = {[&](HWND dlg) {
      CheckRadioButton(dlg, rad1, rad3, c.radio);
      SetDlgItemTextW(dlg, edt1, c.from);
      SetDlgItemTextW(dlg, edt2, c.to);
      SetDlgItemTextW(dlg, edt3, c.copies);
      Click(dlg, IDOK);
    }};
    EXPECT_EQ(PrintDlgW(&pd) != FALSE, c.ok);
    EXPECT_EQ(boxes.size(), c.ok ? 0u : 1u);
    if (c.ok) {
      // PD_ALLPAGES is 0 and has no bit to test, so it is recognised by both range bits being
      // clear.
      EXPECT_EQ(pd.Flags & (PD_PAGENUMS | PD_SELECTION), c.wantRange);
      EXPECT_EQ(pd.nFromPage, c.wantFrom);
      EXPECT_EQ(pd.nToPage, c.wantTo);
      EXPECT_EQ(pd.nCopies, c.wantCopies);
      if (c.flags & PD_USEDEVMODECOPIESANDCOLLATE) {
        auto *dm = static_cast<DEVMODEW *>(GlobalLock(pd.hDevMode));
        // With this flag the count of 4 is expected in the device mode, while nCopies comes back
        // as 1.
        EXPECT_EQ(dm->dmCopies, 4);
        GlobalUnlock(pd.hDevMode);
      }
    }
    Free(pd);
  }
}

TEST_F(PrintFormTest, MissingTemplateAndCancel) {
  PRINTDLGW pd = Request(0);
  // The lookup fails before there is a form to drive, so no script is set.
  pd.lpPrintTemplateName = u"NO SUCH FORM";
  EXPECT_FALSE(PrintDlgW(&pd));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_FINDRESFAILURE);
  Free(pd);

  // Cancel keeps the caller's printer and copies.
  PRINTDLGW kept = Request(0);
  kept.nCopies = 2;
  steps = {[](HWND dlg) {
    Choose(dlg, cmb4, 2);
    SetDlgItemTextW(dlg, edt3, u"7");
    Click(dlg, IDCANCEL);
  }};
  EXPECT_FALSE(PrintDlgW(&kept));
  // An extended error of 0 is what tells a cancel from a failure, as both return FALSE.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(kept.nCopies, 2);
  // The names block is filled even after a cancel, and it names the default printer rather than
  // the Lab entry picked in the form.
  EXPECT_EQ(Names(kept.hDevNames, &DEVNAMES::wDeviceOffset), u"Office");
  Free(kept);
}

TEST_F(PrintFormTest, PageSetupMarginsInBothUnits) {
  // Margins are held in hundredths of a millimetre or thousandths of an inch, so 2500 is shown as
  // 25 and 1000 as 1. A typed 0.5 becomes 50 or 500. The paper is A4: 210 mm is 21000, or 210 /
  // 25.4 * 1000 = 8268 after rounding.
  struct Case {
    const char *what;
    DWORD unitFlag;
    DWORD wantUnit;
    LONG margin, paperX, paperY;
    const char16_t *shown;
    LONG halfUnit;  // "0.5" typed
  } cases[] = {
      {"no unit named: millimetres", 0, PSD_INHUNDREDTHSOFMILLIMETERS, 2500, 21000, 29700, u"25",
       50},
      {"millimetres", PSD_INHUNDREDTHSOFMILLIMETERS, PSD_INHUNDREDTHSOFMILLIMETERS, 2500, 21000,
       29700, u"25", 50},
      {"inches", PSD_INTHOUSANDTHSOFINCHES, PSD_INTHOUSANDTHSOFINCHES, 1000, 8268, 11693, u"1",
       500},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PAGESETUPDLGW psd{};
    psd.lStructSize = sizeof psd;
    // PSD_RETURNDEFAULT fills the structure without showing a form, so this call needs neither
    // owner nor script.
    psd.Flags = c.unitFlag | PSD_RETURNDEFAULT;
    ASSERT_TRUE(PageSetupDlgW(&psd));
    EXPECT_EQ(psd.Flags & (PSD_INHUNDREDTHSOFMILLIMETERS | PSD_INTHOUSANDTHSOFINCHES), c.wantUnit);
    EXPECT_EQ(psd.rtMargin.left, c.margin);
    EXPECT_EQ(psd.rtMargin.bottom, c.margin);
    EXPECT_EQ(psd.ptPaperSize.x, c.paperX);
    EXPECT_EQ(psd.ptPaperSize.y, c.paperY);
    GlobalFree(psd.hDevMode);
    GlobalFree(psd.hDevNames);

    // The form shows the margins in the unit, takes a typed one back and turns the paper.
    PAGESETUPDLGW form{};
    form.lStructSize = sizeof form;
    form.hwndOwner = owner;
    form.Flags = c.unitFlag | PSD_ENABLEPAGESETUPTEMPLATE;
    form.lpPageSetupTemplateName = u"PAGEFORMDLG";
    g_next = 0;
    steps = {[&](HWND dlg) {
      EXPECT_EQ(Text(dlg, edt4), c.shown);
      EXPECT_EQ(IsDlgButtonChecked(dlg, rad1), BST_CHECKED);
      SetDlgItemTextW(dlg, edt4, u"0.5");
      // rad2 is landscape, which swaps the paper's width and height in the result.
      Click(dlg, rad2);
      Click(dlg, IDOK);
    }};
    ASSERT_TRUE(PageSetupDlgW(&form));
    EXPECT_EQ(form.rtMargin.left, c.halfUnit);
    // Just the left margin was typed, so the top one keeps its default.
    EXPECT_EQ(form.rtMargin.top, c.margin);
    EXPECT_EQ(form.ptPaperSize.x, c.paperY);  // landscape
    EXPECT_EQ(form.ptPaperSize.y, c.paperX);
    GlobalFree(form.hDevMode);
    GlobalFree(form.hDevNames);
  }
}

TEST_F(PrintFormTest, PageSetupRefusesMarginsBelowTheLeastOrNotNumbers) {
  // The first and last entries are not numbers. The middle one is a number, but 0.2 mm is 20
  // hundredths, below the least margin of 500.
  for (const char16_t *typed : {u"abc", u"0.2", u""}) {
    SCOPED_TRACE(qv::Utf16ToUtf8(typed));
    boxes.clear();
    g_next = 0;
    PAGESETUPDLGW psd{};
    psd.lStructSize = sizeof psd;
    psd.hwndOwner = owner;
    psd.Flags = PSD_INHUNDREDTHSOFMILLIMETERS | PSD_MINMARGINS | PSD_ENABLEPAGESETUPTEMPLATE;
    psd.rtMinMargin = RECT{500, 500, 500, 500};
    psd.lpPageSetupTemplateName = u"PAGEFORMDLG";
    steps = {[&](HWND dlg) {
      SetDlgItemTextW(dlg, edt6, typed);
      Click(dlg, IDOK);
    }};
    // The refused OK leaves the form open after one warning, and it then ends as a cancel, hence
    // FALSE.
    EXPECT_FALSE(PageSetupDlgW(&psd));
    EXPECT_EQ(boxes.size(), 1u);
    GlobalFree(psd.hDevMode);
    GlobalFree(psd.hDevNames);
  }
}

// Without a caller's template the layer's own forms serve, with the same controls; the hook
// hears them from WM_INITDIALOG on.
TEST_F(PrintFormTest, BuiltinFormsTakeTheChoices) {
  qv::commdlg::SetPrintForm(qv::commdlg::BuiltinPrintForm());
  qv::commdlg::SetPageSetupForm(qv::commdlg::BuiltinPageSetupForm());
  PRINTDLGW pd = Request(PD_ENABLEPRINTHOOK | PD_COLLATE);
  // Request sets the template flag on its own, so it is removed here to reach the built-in form.
  pd.Flags &= ~PD_ENABLEPRINTTEMPLATE;
  pd.lpPrintTemplateName = nullptr;
  pd.lpfnPrintHook = &RecordingHook;
  pd.nMinPage = 1;
  pd.nMaxPage = 9;
  steps = {[&](HWND dlg) {
    EXPECT_EQ(SendDlgItemMessageW(dlg, cmb4, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(Text(dlg, stc14), u"usb://office");
    EXPECT_EQ(IsDlgButtonChecked(dlg, chx2), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, rad1), BST_CHECKED);
    Choose(dlg, cmb4, 2);
    SetDlgItemTextW(dlg, edt3, u"2");
    // PD_COLLATE made the box start checked, so one click clears it and the flag must be missing
    // from the result.
    Click(dlg, chx2);
    Click(dlg, rad3);
    SetDlgItemTextW(dlg, edt1, u"3");
    SetDlgItemTextW(dlg, edt2, u"5");
    Click(dlg, IDOK);
  }};
  ASSERT_TRUE(PrintDlgW(&pd));
  // The built-in form must not leave traces of its own template in the caller's structure.
  EXPECT_EQ(pd.Flags & (PD_ENABLEPRINTTEMPLATE | PD_ENABLEPRINTTEMPLATEHANDLE), 0u);
  EXPECT_EQ(pd.hPrintTemplate, nullptr);
  EXPECT_EQ(pd.nCopies, 2);
  EXPECT_EQ(pd.Flags & (PD_COLLATE | PD_PAGENUMS), PD_PAGENUMS);
  EXPECT_EQ(pd.nFromPage, 3);
  EXPECT_EQ(pd.nToPage, 5);
  EXPECT_EQ(Names(pd.hDevNames, &DEVNAMES::wDeviceOffset), u"Lab");
  ASSERT_FALSE(hook.messages.empty());
  EXPECT_EQ(hook.messages.front(), static_cast<UINT>(WM_INITDIALOG));
  Free(pd);

  PAGESETUPDLGW psd{};
  psd.lStructSize = sizeof psd;
  psd.hwndOwner = owner;
  psd.Flags = PSD_INTHOUSANDTHSOFINCHES;
  g_next = 0;
  steps = {[&](HWND dlg) {
    EXPECT_EQ(Text(dlg, edt5), u"1");
    SetDlgItemTextW(dlg, edt7, u"0.75");
    Click(dlg, IDOK);
  }};
  ASSERT_TRUE(PageSetupDlgW(&psd));
  // 0.75 inch is 750 thousandths, while the untouched top margin stays at 1000.
  EXPECT_EQ(psd.rtMargin.bottom, 750);
  EXPECT_EQ(psd.rtMargin.top, 1000);
  GlobalFree(psd.hDevMode);
  GlobalFree(psd.hDevNames);
  // Put back here because the fixture's TearDown does not call these two setters.
  qv::commdlg::SetPrintForm(nullptr);
  qv::commdlg::SetPageSetupForm(nullptr);
}

// The built-in page set-up names the margins' unit and offers the paper sizes; the size chosen
// is the paper of the mode, which the printer's page then has (Letter at 8.5 x 11 in).
TEST_F(PrintFormTest, BuiltinPageSetupNamesTheUnitAndSetsThePaperSize) {
  qv::commdlg::SetPageSetupForm(qv::commdlg::BuiltinPageSetupForm());
  struct Case {
    DWORD flags;
    const char16_t *group;
  } cases[] = {{PSD_INHUNDREDTHSOFMILLIMETERS, u"Margins (millimeters)"},
               {PSD_INTHOUSANDTHSOFINCHES, u"Margins (inches)"}};
  for (const Case &c : cases) {
    PAGESETUPDLGW psd{};
    psd.lStructSize = sizeof psd;
    psd.hwndOwner = owner;
    psd.Flags = c.flags;
    g_next = 0;
    steps = {[&](HWND dlg) {
      EXPECT_EQ(Text(dlg, grp4), c.group);
      EXPECT_EQ(SendDlgItemMessageW(dlg, cmb2, CB_GETCOUNT, 0, 0), 5);
      EXPECT_EQ(SendDlgItemMessageW(dlg, cmb2, CB_GETCURSEL, 0, 0), 0);  // A4 by default
      Choose(dlg, cmb2, 1);
      Click(dlg, IDOK);
    }};
    ASSERT_TRUE(PageSetupDlgW(&psd));
    const bool mm = c.flags == PSD_INHUNDREDTHSOFMILLIMETERS;
    // Letter is 215.9 by 279.4 mm, hence 21590 by 27940 in hundredths, or 8500 by 11000 in
    // thousandths of an inch.
    EXPECT_EQ(psd.ptPaperSize.x, mm ? 21590 : 8500);
    EXPECT_EQ(psd.ptPaperSize.y, mm ? 27940 : 11000);
    auto *mode = static_cast<DEVMODEW *>(GlobalLock(psd.hDevMode));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->dmPaperSize, DMPAPER_LETTER);
    // A DEVMODEW field counts when its bit in dmFields is set, so the bit goes in along with the
    // value. At 100 dots an inch, 8.5 by 11 inches gives 850 by 1100 device units.
    mode->dmFields |= DM_PRINTQUALITY;
    mode->dmPrintQuality = 100;
    HDC dc = CreateDCW(nullptr, qv::gdi::kPdfPrinterName, nullptr, mode);
    // Unlocked after CreateDCW has read the mode, since the pointer is valid just while the block
    // is locked.
    GlobalUnlock(psd.hDevMode);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 850);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 1100);
    DeleteDC(dc);
    // Shown again, the form starts from the chosen size.
    g_next = 0;
    // psd still carries the device mode from the first call, and that is where the form finds
    // Letter, at index 1.
    steps = {[&](HWND dlg) {
      EXPECT_EQ(SendDlgItemMessageW(dlg, cmb2, CB_GETCURSEL, 0, 0), 1);
      Click(dlg, IDCANCEL);
    }};
    EXPECT_FALSE(PageSetupDlgW(&psd));
    GlobalFree(psd.hDevMode);
    GlobalFree(psd.hDevNames);
  }
  qv::commdlg::SetPageSetupForm(nullptr);
}

// The forms come up centred on their owner, whatever place the template gives (the caller's
// print template is at 32, 32; the built-in page set-up at 0, 0).
TEST_F(PrintFormTest, FormsComeUpCentredOnTheirOwner) {
  // The owner spans 300 to 1100 across and 200 to 800 down, so its centre is 700, 500.
  MoveWindow(owner, 300, 200, 800, 600, TRUE);
  std::vector<POINT> centres;
  auto centre = [&](HWND dlg) {
    RECT r;
    GetWindowRect(dlg, &r);
    centres.push_back(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    Click(dlg, IDCANCEL);
  };
  PRINTDLGW pd = Request(0);
  // The same step serves both dialogs; setting g_next to 0 before the second lets it run again.
  steps = {centre};
  EXPECT_FALSE(PrintDlgW(&pd));
  Free(pd);
  qv::commdlg::SetPageSetupForm(qv::commdlg::BuiltinPageSetupForm());
  PAGESETUPDLGW psd{};
  psd.lStructSize = sizeof psd;
  psd.hwndOwner = owner;
  g_next = 0;
  EXPECT_FALSE(PageSetupDlgW(&psd));
  GlobalFree(psd.hDevMode);
  GlobalFree(psd.hDevNames);
  qv::commdlg::SetPageSetupForm(nullptr);
  ASSERT_EQ(centres.size(), 2u);
  for (const POINT &c : centres) {
    // One pixel of tolerance covers the halves lost when a form's size is odd.
    EXPECT_NEAR(c.x, 700, 1);
    EXPECT_NEAR(c.y, 500, 1);
  }
}

}  // namespace
