/*
 * Tests the file and print dialog calls together with the printer functions beneath them. Small
 * functions set as forms stand in for the user: a dialog call hands its block to the form and then
 * checks or completes the answer. The forms and the printer list are shared by the whole process,
 * so the fixture resets them after a test, while a scoped profile holds the default printer. The
 * later tests call the printer functions directly, then follow a change of default printer from
 * the profile to the notice a window receives.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/utf16.h"
#include "platform/base/wcrt.h"
#include "platform/commdlg/commdlg.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/printers.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/registry.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/win/win.h"

namespace {

// DEVNAMES offsets count characters from the start of the block, so the pointer is cast before the
// offset is added. The text is copied out before the unlock, after which the pointer must not be
// used.
std::u16string DeviceOf(HGLOBAL names, WORD DEVNAMES::*which) {
  auto *dn = static_cast<DEVNAMES *>(GlobalLock(names));
  std::u16string s(reinterpret_cast<const char16_t *>(dn) + dn->*which);
  GlobalUnlock(names);
  return s;
}

class CommDlgTest : public ::testing::Test {
 protected:
  // Clears the process-wide forms and list, so a form set by one test does not answer the dialogs
  // of the next.
  void TearDown() override {
    qv::commdlg::SetFileForm(nullptr);
    qv::commdlg::SetPrintForm(nullptr);
    qv::gdi::SetPrinterList({});
  }
  qv::testing::ScopedKernelFolders folders;  // the profile that holds the default printer
};

TEST_F(CommDlgTest, FileDialogsRunTheFormAndCheckItsAnswer) {
  char16_t buf[16] = u"";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = buf;
  ofn.nMaxFile = 16;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));  // no form: cancel
  // False with error 0 is how a cancel is told from a failure.
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  bool sawSave = false;
  qv::commdlg::SetFileForm([&](OPENFILENAMEW &o, bool save) {
    sawSave = save;
    wcsncpy_s(o.lpstrFile, o.nMaxFile, u"/d/a.log", _TRUNCATE);
    return true;
  });
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_TRUE(sawSave);
  // In "/d/a.log" the name starts at index 3 and the extension, after the dot, at index 5. The
  // dialog call works these out, since the form sets neither.
  EXPECT_EQ(ofn.nFileOffset, 3);
  EXPECT_EQ(ofn.nFileExtension, 5);

  // A form that fills the whole buffer without a terminator is refused.
  qv::commdlg::SetFileForm([](OPENFILENAMEW &o, bool) {
    for (DWORD i = 0; i < o.nMaxFile; ++i) o.lpstrFile[i] = u'x';
    return true;
  });
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  // The form said yes, yet the call fails because all 16 units were filled without a terminator.
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  // The last unit is zero again, so the caller can still read the buffer as a string.
  EXPECT_EQ(buf[15], 0);
  // A wrong structure size is reported with an error of its own.
  ofn.lStructSize = 4;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

TEST_F(CommDlgTest, PrintDialogDefaultsChoicesAndDC) {
  qv::gdi::SetPrinterList({{u"Office", u"usb://office"}});
  ASSERT_TRUE(qv::gdi::SetDefaultPrinterName(u"Office"));
  PRINTDLGW pd{};
  pd.lStructSize = sizeof pd;
  // Asks for the default printer's blocks without showing a form; none is set here.
  pd.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlgW(&pd));
  EXPECT_EQ(DeviceOf(pd.hDevNames, &DEVNAMES::wDeviceOffset), u"Office");
  EXPECT_EQ(DeviceOf(pd.hDevNames, &DEVNAMES::wOutputOffset), u"usb://office");
  EXPECT_EQ(DeviceOf(pd.hDevNames, &DEVNAMES::wDriverOffset), u"winspool");
  // The default again with blocks already given is a caller's error.
  EXPECT_FALSE(PrintDlgW(&pd));
  // The first call filled pd's handles, and PD_RETURNDEFAULT needs them to be null.
  EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);

  // The form picks five copies; a DC comes with PD_RETURNDC.
  qv::commdlg::SetPrintForm([](PRINTDLGW &p) {
    p.nCopies = 5;
    return true;
  });
  // The blocks of the first call are still in pd and go in as the starting choice.
  pd.Flags = PD_RETURNDC;
  ASSERT_TRUE(PrintDlgW(&pd));
  EXPECT_EQ(pd.nCopies, 5);
  ASSERT_NE(pd.hDC, nullptr);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, TECHNOLOGY), DT_RASPRINTER);
  // The DC and both blocks belong to the caller after a successful call, so the test releases
  // them.
  DeleteDC(pd.hDC);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);

  // The default printer gone from the list: the PDF printer takes its place.
  qv::gdi::SetPrinterList({});
  PRINTDLGW def{};
  def.lStructSize = sizeof def;
  def.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlgW(&def));
  // The profile still names Office, but the list no longer has it.
  EXPECT_EQ(DeviceOf(def.hDevNames, &DEVNAMES::wDeviceOffset), u"PDF");
  GlobalFree(def.hDevMode);
  GlobalFree(def.hDevNames);
}

TEST_F(CommDlgTest, PrinterListAndDeviceModes) {
  qv::gdi::SetPrinterList({{u"Lab", u"ipp://lab"}});
  DWORD needed = 0, count = 0;
  // The first call has no buffer: it fails, but reports the number of bytes that the second call
  // needs.
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count));
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buf.data(), needed, &needed, &count));
  // The built-in PDF printer comes first, ahead of the one printer set above.
  ASSERT_EQ(count, 2u);
  auto *info = reinterpret_cast<PRINTER_INFO_4W *>(buf.data());
  EXPECT_EQ(std::u16string(info[0].pPrinterName), u"PDF");
  EXPECT_NE(info[0].Attributes & PRINTER_ATTRIBUTE_DEFAULT, 0u);
  EXPECT_EQ(std::u16string(info[1].pPrinterName), u"Lab");

  char16_t name[8];
  DWORD size = 2;
  EXPECT_FALSE(GetDefaultPrinterW(name, &size));
  // Two units are too few for "PDF" and its terminator, so the call fails and returns the needed
  // 4. The second call uses that count.
  EXPECT_EQ(size, 4u);
  ASSERT_TRUE(GetDefaultPrinterW(name, &size));
  EXPECT_EQ(std::u16string(name), u"PDF");

  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, u"Nowhere", nullptr, nullptr, 0), -1);
  // With mode 0 and no buffers the call returns the size of a device mode.
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, u"Lab", nullptr, nullptr, 0),
            LONG(sizeof(DEVMODEW)));
  DEVMODEW in{}, out{};
  in.dmSize = sizeof in;
  // Names the paper size as the one field to merge; the zeros in the other fields are not marked
  // as set.
  in.dmFields = DM_PAPERSIZE;
  in.dmPaperSize = DMPAPER_LETTER;
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, u"Lab", &out, &in, DM_OUT_BUFFER | DM_IN_BUFFER),
            1);
  EXPECT_EQ(out.dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(std::u16string(out.dmDeviceName), u"Lab");
  // The size claimed ends before dmFields and dmPaperSize, so the merge has to fail rather than
  // read past it.
  in.dmSize = 8;  // an input too short for the fields merged is refused
  EXPECT_LT(DocumentPropertiesW(nullptr, nullptr, u"Lab", &out, &in, DM_OUT_BUFFER | DM_IN_BUFFER),
            0);

  POINT sizes[3];
  ASSERT_EQ(
      DeviceCapabilitiesW(u"Lab", nullptr, DC_PAPERSIZE, reinterpret_cast<LPWSTR>(sizes), nullptr),
      3);
  // Sizes are in tenths of a millimetre: 2100 is the 210 mm width of A4.
  EXPECT_EQ(sizes[0].x, 2100);
  EXPECT_EQ(DeviceCapabilitiesW(u"Nowhere", nullptr, DC_PAPERS, nullptr, nullptr), -1);
}

TEST_F(CommDlgTest, EveryPrinterDCHasAPhysicalSize) {
  // Papers that give no usable size fall back to A4, so HORZSIZE and VERTSIZE stay non-zero.
  struct Case {
    DWORD fields;
    short width, length, dmSize;
    // The expected width is 8 mm less than the paper's: 210 gives 202 for A4, and a width of 1000
    // tenths, 100 mm, gives 92.
    int horzMM;
  } cases[] = {
      {0, 0, 0, sizeof(DEVMODEW), 202},
      {DM_PAPERWIDTH | DM_PAPERLENGTH, 0, 0, sizeof(DEVMODEW), 202},
      {DM_PAPERWIDTH | DM_PAPERLENGTH, 1, 1, sizeof(DEVMODEW), 202},
      {DM_PAPERWIDTH | DM_PAPERLENGTH, -500, 3000, sizeof(DEVMODEW), 202},
      {DM_PAPERWIDTH | DM_PAPERLENGTH, 1000, 1500, sizeof(DEVMODEW), 92},
  };
  for (const Case &c : cases) {
    // Zeroed for each case, so nothing carries over from the case before.
    DEVMODEW dm{};
    dm.dmSize = static_cast<WORD>(c.dmSize);
    dm.dmFields = c.fields;
    dm.dmPaperWidth = c.width;
    dm.dmPaperLength = c.length;
    HDC dc = CreateDCW(u"winspool", u"PDF", nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), c.horzMM) << c.width << "x" << c.length;
    EXPECT_GT(GetDeviceCaps(dc, VERTSIZE), 0);
    EXPECT_GT(GetDeviceCaps(dc, HORZRES), 0);
    DeleteDC(dc);
  }
}

// A global because a window procedure is a plain function and cannot capture the test's variables.
std::vector<std::u16string> g_settingChanges;
// Records the section named by each WM_SETTINGCHANGE and passes the message on; a null lParam is
// noted as text so that it shows up in a comparison.
LRESULT Listener(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_SETTINGCHANGE)
    g_settingChanges.push_back(l ? reinterpret_cast<const char16_t *>(l) : u"(null)");
  return DefWindowProcW(h, msg, w, l);
}

TEST_F(CommDlgTest, ANewDefaultPrinterIsInTheProfileAndAnnounced) {
  qv::testing::ResetWindowSystem();
  WNDCLASSW wc{};
  wc.lpfnWndProc = Listener;
  wc.lpszClassName = u"PrinterListener";
  RegisterClassW(&wc);
  // A top-level window, since the notice is broadcast to those; it need not be visible.
  HWND top = CreateWindowExW(0, u"PrinterListener", u"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                             nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  // Drops anything recorded while the window was being set up.
  g_settingChanges.clear();
  qv::gdi::SetPrinterList({{u"Lab", u"ipp://lab"}});

  ASSERT_TRUE(qv::commdlg::SetDefaultPrinter(u"Lab"));
  char16_t device[256];
  GetProfileStringW(u"windows", u"device", u"", device, 256);
  // The profile entry joins the printer, driver and port with commas.
  EXPECT_EQ(std::u16string(device), u"Lab,winspool,ipp://lab");
  EXPECT_EQ(qv::gdi::DefaultPrinterName(), u"Lab");
  EXPECT_EQ(g_settingChanges, std::vector<std::u16string>{u"windows"});

  ASSERT_TRUE(qv::commdlg::SetDefaultPrinter(u"Lab"));  // no change: no notice
  EXPECT_EQ(g_settingChanges.size(), 1u);
  // An unknown printer is refused and the default stays as it was.
  EXPECT_FALSE(qv::commdlg::SetDefaultPrinter(u"Nowhere"));
  EXPECT_EQ(qv::gdi::DefaultPrinterName(), u"Lab");

  // The default printer leaving the list: the PDF printer is the default again.
  qv::gdi::SetPrinterList({});
  EXPECT_EQ(qv::gdi::DefaultPrinterName(), u"PDF");
  // The window goes before the reset, while its procedure and class are still in place.
  DestroyWindow(top);
  qv::testing::ResetWindowSystem();
}

}  // namespace
