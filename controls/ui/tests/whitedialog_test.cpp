// The white dialog's band, its brush's life, the dialog base's language and the XOR cursor.
#include "controls/ui/whitedialog.h"

#include <gtest/gtest.h>

#include "controls/ui/bitmapcursor.h"
#include "controls/ui/buttontextbox.h"
#include "controls/ui/contextualwindow.h"
#include "controls/ui/settingswarning.h"
#include "controls/ui/sicnbutton.h"
#include "fixture.h"
#include "platform/gdi/gdi.h"
#include "platform/testing/win_testing.h"

namespace {

using ZELControls::WhiteOwlDialog;

// The monitors and windows a test sets up are shared by the whole process, so TearDown resets
// both; without that, a test that ends at 144 dpi would hand its scale to the next one.
class WhiteDialog : public ::testing::Test {
 protected:
  void TearDown() override {
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  // The pattern's colour at row y (from the bottom when negative).
  static COLORREF PatternAt(const WhiteOwlDialog &dialog, int y) {
    HBITMAP pattern = dialog.GetPatternBitmap();
    BITMAP info{};
    ::GetObjectW(pattern, sizeof info, &info);
    // A bitmap can be selected into only one DC at a time, so it is read through a memory DC of
    // its own and the old object is selected back before that DC goes.
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, pattern);
    // Only column 0 is read, since the pattern varies by row. A negative y counts up from the end:
    // with 200 rows, -1 reads row 199.
    COLORREF c = ::GetPixel(dc, 0, y < 0 ? info.bmHeight + y : y);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    return c;
  }
  static int PatternHeight(const WhiteOwlDialog &dialog) {
    BITMAP info{};
    ::GetObjectW(dialog.GetPatternBitmap(), sizeof info, &info);
    return info.bmHeight;
  }
};

TEST_F(WhiteDialog, BandFollowsTheMonitorsDpi) {
  const COLORREF white = RGB(255, 255, 255), line = RGB(223, 223, 223);
  const COLORREF face = ZELControls::BandFaceColour();
  struct Case {
    UINT dpi;
    // The band is 50 pixels at 96 dpi and is cut, not rounded, to whole pixels: 50 * 120 / 96 =
    // 62.5 is expected as 62, and 50 * 144 / 96 as 75.
    int band;
  } cases[] = {{96, 50}, {120, 62}, {144, 75}};
  for (const Case &c : cases) {
    uitest::UseMonitors({c.dpi});
    WhiteOwlDialog dialog(nullptr, owl::TResId(u"WhiteButtons"));
    ASSERT_TRUE(dialog.Create());
    HDC dc = ::GetDC(dialog.GetHandle());
    // Called directly, so that the pattern exists without waiting for a paint; PatternHeight and
    // PatternAt read what this call left in the dialog.
    dialog.MakeBackgroundBrush(dc);
    ::ReleaseDC(dialog.GetHandle(), dc);
    int height = PatternHeight(dialog);
    EXPECT_EQ(height, dialog.GetClientRect().Height());
    // These four rows pin the band's edge to the pixel. With 200 rows at 96 dpi, row 149 is still
    // white, 150 is the dividing line, and 151 and 199 have the face colour.
    EXPECT_EQ(PatternAt(dialog, height - c.band - 1), white) << c.dpi;
    EXPECT_EQ(PatternAt(dialog, height - c.band), line) << c.dpi;
    EXPECT_EQ(PatternAt(dialog, height - c.band + 1), face) << c.dpi;
    EXPECT_EQ(PatternAt(dialog, -1), face) << c.dpi;
    dialog.Destroy();
  }
}

TEST_F(WhiteDialog, AnyStandardButtonMakesTheBandAndNoneLeavesItWhite) {
  uitest::UseMonitors({96});
  struct Case {
    const char16_t *name;
    bool band;
  } cases[] = {{u"WhiteHelpOnly", true}, {u"WhitePlain", false}};
  for (const Case &c : cases) {
    WhiteOwlDialog dialog(nullptr, owl::TResId(c.name));
    ASSERT_TRUE(dialog.Create());
    HDC dc = ::GetDC(dialog.GetHandle());
    dialog.MakeBackgroundBrush(dc);
    ::ReleaseDC(dialog.GetHandle(), dc);
    // The last row tells whether there is a band: any colour but white counts. The top row must be
    // white in both cases.
    EXPECT_EQ(PatternAt(dialog, -1) != RGB(255, 255, 255), c.band);
    EXPECT_EQ(PatternAt(dialog, 0), RGB(255, 255, 255));
    dialog.Destroy();
  }
}

TEST_F(WhiteDialog, ResizingRebuildsWithoutLeaking) {
  uitest::UseMonitors({96});
  // The count is taken before the dialog exists and compared after the inner scope has run its
  // destructor and the window system is reset, so an object that any step leaves behind shows up
  // as a difference.
  const size_t before = qv::gdi::LiveObjectCount();
  {
    WhiteOwlDialog dialog(nullptr, owl::TResId(u"WhiteButtons"));
    ASSERT_TRUE(dialog.Create());
    qv::testing::PumpUntilIdle();
    // Six heights, 200 to 250. The pattern is checked straight after SetWindowPos with no message
    // pump between, so the rebuild has to happen while the size message is being sent.
    for (int h = 200; h < 260; h += 10) {
      dialog.SetWindowPos(nullptr, 0, 0, 300, h, SWP_NOMOVE | SWP_NOZORDER);
      EXPECT_EQ(PatternHeight(dialog), dialog.GetClientRect().Height());
    }
    // RDW_UPDATENOW makes the erase happen inside RedrawWindow, so the brush can be compared as
    // soon as the call returns.
    HBRUSH used = dialog.GetBackgroundBrush();
    ::RedrawWindow(dialog.GetHandle(), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_NE(dialog.GetBackgroundBrush(), used) << "each WM_CTLCOLORDLG makes a new brush";
    EXPECT_EQ(dialog.PendingDeletes(), 0u);
    dialog.Destroy();
  }
  qv::testing::ResetWindowSystem();
  EXPECT_EQ(qv::gdi::LiveObjectCount(), before);
}

TEST_F(WhiteDialog, LooksAt96And144Dpi) {
  for (UINT dpi : {96u, 144u}) {
    uitest::UseMonitors({dpi});
    WhiteOwlDialog dialog(nullptr, owl::TResId(u"WhiteButtons"));
    ASSERT_TRUE(dialog.Create());
    ::RedrawWindow(dialog.GetHandle(), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    qv::testing::PumpUntilIdle();
    uitest::CompareSurface(dialog.GetHandle(), "white-" + std::to_string(dpi));
    dialog.Destroy();
  }
}

TEST(DialogBase, TakesTheApplicationsLanguageWithoutAParent) {
  uitest::App().languageId = 0x0407;
  // With a null parent, the language can come only from the application object, which therefore
  // has to be set before the dialog is built. The last line sets 0x1409 for the tests that run
  // later in the same process.
  ZEL::DialogBase dialog(nullptr, owl::TResId(u"WhitePlain"));
  EXPECT_EQ(dialog.GetTemplateLanguage(), 0x0407);
  uitest::App().languageId = 0x1409;
}

TEST(BitmapCursorTest, DrawnTwiceLeavesTheViewAsItWas) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  // At 32 bits per pixel GetPixel gives back exactly the colour that was set. The gradient gives
  // each pixel its own colour, and its largest value, 19 * 12 = 228, still fits a byte, so a
  // shifted or partly restored picture can't pass.
  HBITMAP view = ::CreateBitmap(20, 20, 1, 32, nullptr);
  HGDIOBJ old = ::SelectObject(dc, view);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ::SetPixel(dc, x, y, RGB(x * 12, y * 12, 77));
  BitmapCursor cursor(37, nullptr, 1, 1);
  cursor.x = 5;
  cursor.y = 6;
  cursor.Draw(dc);
  bool changed = false;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) changed |= ::GetPixel(dc, x, y) != RGB(x * 12, y * 12, 77);
  EXPECT_TRUE(changed);
  // With the position (5, 6) and a hot spot of (1, 1), the image's top left corner falls on (5 -
  // 1, 6 - 1) = (4, 5).
  EXPECT_NE(::GetPixel(dc, 4, 5), RGB(4 * 12, 5 * 12, 77)) << "the hot spot sits at (x, y)";
  // XOR with the same bits at the same place undoes itself, so the second Draw must use an
  // unchanged x and y. ASSERT stops at the first wrong pixel instead of reporting up to 400.
  cursor.Draw(dc);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(::GetPixel(dc, x, y), RGB(x * 12, y * 12, 77));
  ::SelectObject(dc, old);
  ::DeleteObject(view);
  ::DeleteDC(dc);
}

}  // namespace

namespace {

TEST(SicnButton, ShowsTheImageOfItsState) {
  owl::TWindow host(nullptr, u"host");
  host.Attr.Style = WS_POPUP;
  host.Attr.W = 100;
  host.Attr.H = 100;
  // The host owns its child windows and deletes them, so the test never deletes the button.
  auto *button = new TSICNButton(&host, 77, 60);
  button->Attr.W = 20;
  button->Attr.H = 20;
  ASSERT_TRUE(host.Create());
  EXPECT_TRUE(button->GetStyle() & BS_OWNERDRAW);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HBITMAP surface = ::CreateBitmap(20, 20, 1, 32, nullptr);
  HGDIOBJ old = ::SelectObject(dc, surface);
  // Hands DrawItem a hand-made request that paints into the private surface, so no message or
  // visible window is needed. Only itemState differs between calls, and the answer is the pixel in
  // the middle.
  auto centreAfter = [&](UINT itemState) {
    DRAWITEMSTRUCT info{};
    info.CtlType = ODT_BUTTON;
    info.CtlID = 77;
    info.itemState = itemState;
    info.hwndItem = button->GetHandle();
    info.hDC = dc;
    info.rcItem = RECT{0, 0, 20, 20};
    button->DrawItem(info);
    return ::GetPixel(dc, 10, 10);
  };
  EXPECT_EQ(centreAfter(0), RGB(200, 30, 30));
  EXPECT_EQ(centreAfter(ODS_SELECTED), RGB(30, 200, 30));
  // An 8 x 8 image centred in 20 x 20 starts at (20 - 8) / 2 = 6, so (6, 6) is its first pixel.
  EXPECT_EQ(::GetPixel(dc, 6, 6), RGB(30, 200, 30)) << "8 x 8, centred";
  // The request still says selected and carries no ODS_DISABLED, so the disabled image must be
  // chosen from the window's own enabled state, which wins over the pressed one.
  button->EnableWindow(false);
  EXPECT_EQ(centreAfter(ODS_SELECTED), RGB(30, 30, 200));
  EXPECT_EQ(button->BitmapFor(true, 0), 63);
  ::SelectObject(dc, old);
  ::DeleteObject(surface);
  ::DeleteDC(dc);
  host.Destroy();
  qv::testing::ResetWindowSystem();
}

}  // namespace

namespace {

class ToolWindow : public ContextualWindow {
 public:
  // owl::TWindow is a virtual base of ContextualWindow, so this most derived class has to
  // construct it itself.
  explicit ToolWindow(owl::TDocument *document)
      : owl::TWindow(nullptr, u"tool"), ContextualWindow(document) {
    Attr.Style = WS_POPUP;
  }
};

TEST(ContextualWindowTest, AnswersItsDocumentAndOtherWindowsAnswerNothing) {
  // Only the value of this pointer is compared; no object stands behind it, so nothing here may
  // follow it.
  auto *document = reinterpret_cast<owl::TDocument *>(0x1234);
  ToolWindow tool(document);
  owl::TWindow plain(nullptr, u"plain");
  plain.Attr.Style = WS_POPUP;
  ASSERT_TRUE(tool.Create());
  ASSERT_TRUE(plain.Create());
  EXPECT_EQ(::SendMessageW(tool.GetHandle(), VEKGetWindowContextMessage(), 0, 0),
            reinterpret_cast<LRESULT>(document));
  // A zero answer is how a caller tells a window without a document from one that has it.
  EXPECT_EQ(::SendMessageW(plain.GetHandle(), VEKGetWindowContextMessage(), 0, 0), 0);
  owl::TWindow *found = owl::TWindow::GetWindowPtr(tool.GetHandle());
  ASSERT_NE(dynamic_cast<ContextualWindow *>(found), nullptr);
  EXPECT_EQ(dynamic_cast<ContextualWindow *>(found)->GetContext(), document);
  tool.Destroy();
  plain.Destroy();
  qv::testing::ResetWindowSystem();
}

}  // namespace

namespace {

TEST(SettingsWarning, OpensInsideTheParentsMonitorWithTheMarkAtItsOwnSize) {
  uitest::UseMonitors({96, 96});
  owl::TWindow parent(nullptr, u"parent");
  parent.Attr.Style = WS_POPUP | WS_VISIBLE;
  parent.Attr.X = 1100;
  parent.Attr.Y = 100;
  parent.Attr.W = 400;
  parent.Attr.H = 300;
  ASSERT_TRUE(parent.Create());
  ZELControls::DialogSettingsWarningDlg warning(&parent);
  ASSERT_TRUE(warning.Create());
  EXPECT_EQ(warning.GetWindowText(), u"Quorvane Zarida");
  owl::TRect r = warning.GetWindowRect();
  const owl::TRect work(1000, 0, 2000, 800);
  EXPECT_TRUE(work.Contains(r)) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
  // The centre expected is that of the second monitor's work area, (1000 + 2000) / 2 = 1500, not
  // the parent's, which is 1100 + 400 / 2 = 1300. One pixel is allowed for an odd width.
  EXPECT_NEAR((r.left + r.right) / 2, 1500, 1);
  ASSERT_TRUE(warning.GetMark()->HasBitmap());
  owl::TRect mark = warning.GetMark()->GetClientRect();
  EXPECT_EQ(mark.Width(), 11);
  EXPECT_EQ(mark.Height(), 11);
  warning.ShowWindow(SW_SHOW);
  ::RedrawWindow(warning.GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  qv::testing::PumpUntilIdle();
  uitest::CompareSurface(warning.GetHandle(), "settings-warning");
  warning.Destroy();
  parent.Destroy();
  qv::testing::ResetWindowSystem();
  qv::win::ResetMonitors();
}

}  // namespace

namespace {

// Carries what InspectBox sees out of the modal message box; a timer callback gets no pointer of
// the caller's, hence the global below.
struct BoxSeen {
  bool found = false;
  RECT yes{}, no{};
  std::u16string yesText, noText;
  int t6 = 0, t7 = 0;
};
BoxSeen g_seen;

void InspectBox(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = qv::testing::FindWindowByText(nullptr, nullptr, u"Choose");
  // The timer may fire before the box is up; it then keeps running and the next tick looks again.
  // Once the box is found the timer is killed, so the inspection runs once.
  if (!box) return;
  ::KillTimer(nullptr, id);
  g_seen.found = true;
  // 6 and 7 are IDYES and IDNO, the ids the system's message box gives its buttons.
  HWND yes = ::GetDlgItem(box, 6), no = ::GetDlgItem(box, 7);
  ::GetWindowRect(yes, &g_seen.yes);
  ::GetWindowRect(no, &g_seen.no);
  WCHAR text[64] = {};
  ::GetWindowTextW(yes, text, 64);
  g_seen.yesText = text;
  ::GetWindowTextW(no, text, 64);
  g_seen.noText = text;
  HDC dc = ::GetDC(no);
  // The width has to be measured in the button's own font; a fresh DC would measure in the system
  // font.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(no, WM_GETFONT, 0, 0)));
  SIZE size{};
  ::GetTextExtentPoint32W(dc, g_seen.noText.c_str(), 30, &size);
  g_seen.t7 = size.cx;
  ::SelectObject(dc, old);
  ::ReleaseDC(no, dc);
  ::PostMessageW(box, WM_COMMAND, IDYES, 0);
}

TEST(ButtonTextBox, WidensTheNoButtonToALongTextMeasuredByThirtyCharacters) {
  const char16_t *longNo = u"Discard every change made in this session";  // more than 30
  ZELControls::SetMessageBoxButtonTexts(u"Keep", longNo);
  g_seen = BoxSeen{};
  ::SetTimer(nullptr, 0, 0, &InspectBox);
  // This blocks in the box's own message loop, where the timer set just before calls InspectBox,
  // whose posted IDYES closes the box. The timer must therefore be started first.
  int result = ZELControls::ButtonTextMessageBox(u"Something changed.", u"Choose");
  EXPECT_EQ(result, IDYES);
  ASSERT_TRUE(g_seen.found);
  EXPECT_EQ(g_seen.yesText, u"Keep");
  EXPECT_EQ(g_seen.noText, longNo) << "shown whole";
  // The platform's box lays its buttons out again after WM_INITDIALOG, fitting each to its
  // whole label, so the No button is at least as wide as the measured text.
  EXPECT_GE(g_seen.no.right - g_seen.no.left, g_seen.t7);
  EXPECT_LE(g_seen.yes.right, g_seen.no.left) << "Yes moved left with No";
  qv::testing::ResetWindowSystem();
}

}  // namespace
