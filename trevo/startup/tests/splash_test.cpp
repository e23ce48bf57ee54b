// The splash's texts and their places, the splash window's progress face, and the print
// preview's page layout.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/guid.h"
#include "platform/base/utf16.h"
#include "platform/com/atlbase.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/owl/app/applicat.h"
#include "platform/owl/windows/framewin.h"
#include "platform/owl/gadgets/gadgetwi.h"
#include "platform/owl/gdi/printer.h"
#include "platform/testing/com_faces.h"
#include "platform/testing/win_testing.h"
#include "platform/win/dialog.h"
#include "platform/win/message.h"
#include "trevo/frames/preview.h"
#include "trevo/startup/splash.h"
#include "trevo/testing/bitmapfile.h"

namespace {

// A keyword counts when no other letter adjoins it; a hyphen or digit may, so "v9.0-BETA3" is a
// beta while "v9.0 Betamax" stays a release. A text with no keyword falls back to Release. With
// two keywords the order of the tests decides, not their order in the text: "final alpha" gives
// Alpha.
TEST(Splash, TheVersionTypeComesFromWholeWordsInAnyCase) {
  struct Case {
    const char16_t *text;
    SplashVersionType type;
  } cases[] = {
      {u"v9.0.0.0", SplashVersionType::Release},
      {u"v9.0 Alpha 2", SplashVersionType::Alpha},
      {u"v9.0-BETA3", SplashVersionType::Beta},
      {u"v9.0 dev", SplashVersionType::Development},
      {u"v9.0 Development build", SplashVersionType::Development},
      {u"v9.0 final", SplashVersionType::ReleaseCandidate},
      {u"v9.0 final alpha", SplashVersionType::Alpha},  // the first test in order wins
      // Parts of words name nothing: these were development and beta by substring.
      {u"v9.0 Revision 3", SplashVersionType::Release},
      {u"v9.0 Betamax", SplashVersionType::Release},
      {u"v9.0 Finale", SplashVersionType::Release},
  };
  // The text is turned to UTF-8 for the failure message, since a narrow stream can't print a
  // char16_t string.
  for (const Case &c : cases) EXPECT_EQ(VersionTypeOf(c.text), c.type) << qv::Utf16ToUtf8(c.text);
}

// The month comes first, then the day and the year, parted by slashes or backslashes and ended by
// a blank or a tab. A two-digit year, as in 1/2/99, or parts out of range, as in 13/40/2026, make
// the date invalid.
TEST(Splash, TheBuildDateIsReadByItsSeparators) {
  struct Case {
    const char16_t *text;
    bool valid;
    int month, day, year;
  } cases[] = {
      {u"12/20/2026 10:30:00", true, 12, 20, 2026},
      {u"3\\4\\2025\t1:00", true, 3, 4, 2025},
      {u"1/2/99 10:00", false, 0, 0, 0},
      {u"no date", false, 0, 0, 0},
      {u"13/40/2026 0:00", false, 0, 0, 0},
  };
  for (const Case &c : cases) {
    const SplashBuildDate d = ParseBuildDate(c.text);
    EXPECT_EQ(d.valid, c.valid) << qv::Utf16ToUtf8(c.text);
    // The zeros in the invalid rows are fillers and are not compared: a caller may use the parts
    // only when valid is set.
    if (c.valid) {
      // Comparing the three parts as one vector makes a failure print the whole date, which shows
      // at once when month and day have changed places.
      EXPECT_EQ(std::vector<int>({d.month, d.day, d.year}),
                std::vector<int>({c.month, c.day, c.year}));
    }
  }
  // Unlike "no date", this text yields a usable date. Only its validity is checked, because the
  // day itself differs from run to run.
  EXPECT_TRUE(ParseBuildDate(u"Bogus version").valid) << "today";
}

TEST(Splash, TheVersionLineAndTheNotices) {
  EXPECT_EQ(SplashVersionLine(u"v9.0.0.0", false, u"20/12/2026", u"(C) M", u""),
            u"v9.0.0.0 20/12/2026 (C) M");
  EXPECT_EQ(SplashVersionLine(u"v9.0.0.0", true, u"20/12/2026", u"(C) M", u"Lab build"),
            u"v9.0.0.0, 20/12/2026 (C) MLab build\n");
  const std::u16string dev =
      PreReleaseNotice(SplashVersionType::Development, nullptr).ToStdWString();
  // rfind with position 0 can match only at the very start, so this is a prefix test. It pins the
  // opening words and their line break and leaves the rest of the notice free.
  EXPECT_EQ(dev.rfind(u"This Development version software is\nconfidential", 0), 0u)
      << qv::Utf16ToUtf8(dev);
  const std::u16string alpha = PreReleaseNotice(SplashVersionType::Alpha, nullptr).ToStdWString();
  EXPECT_EQ(alpha.rfind(u"This Alpha version", 0), 0u);
  const std::u16string beta = PreReleaseNotice(SplashVersionType::Beta, nullptr).ToStdWString();
  // The match stops after "copy of ", so the product name that follows can change without breaking
  // the test.
  EXPECT_EQ(beta.rfind(u"Please report any problems with this Beta\ncopy of ", 0), 0u);
  EXPECT_EQ(std::count(beta.begin(), beta.end(), u'\n'), 2) << "three lines";
  // These types carry no notice at all, so a caller can tell from the empty string that there is
  // nothing to paint.
  for (SplashVersionType t : {SplashVersionType::Release, SplashVersionType::ReleaseCandidate,
                              SplashVersionType::BadVersion})
    EXPECT_TRUE(PreReleaseNotice(t, nullptr).IsEmpty());
}

TEST(Splash, TheTextsTakeTheirPlacesAndColours) {
  // For a picture 400 by 300 the baseline is 300 - 28 = 272. The version box reaches 14 above and
  // below it, 258 to 286, and ends 20 short of the right edge, at 380.
  const SplashTextPlaces plain = SplashTextLayout(400, 300, 15, 14, false, false);
  EXPECT_EQ(plain.baseline, 272);
  EXPECT_EQ(plain.version.left, 45);
  EXPECT_EQ(plain.version.right, 380);
  EXPECT_EQ(plain.version.top, 258);
  EXPECT_EQ(plain.version.bottom, 286);
  // The quotient is 166.67, so the place is cut to a whole pixel, not rounded up to 167.
  EXPECT_EQ(plain.notice.left, 166);  // 400 / 2.4
  EXPECT_EQ(plain.notice.top, 11);
  EXPECT_EQ(plain.notice.right, 392);
  // The box has room for three lines of 15 below its top: 11 + 45 = 56. A longer notice would not
  // fit.
  EXPECT_EQ(plain.notice.bottom, 56);
  EXPECT_EQ(plain.versionColour, RGB(255, 255, 255));
  EXPECT_EQ(plain.otherColour, RGB(172, 170, 170));
  // With both flags on, the baseline rises from 272 to 260 and both text colours turn black.
  const SplashTextPlaces oem = SplashTextLayout(400, 300, 15, 14, true, true);
  EXPECT_EQ(plain.baseline - oem.baseline, 12) << "the web address moves the line up";
  // The address is placed by the middle of the version box: 425 / 2 in whole numbers is 212. Its y
  // of 264 lies 4 below the raised baseline.
  EXPECT_EQ(oem.url.x, (45 + 380) / 2);
  EXPECT_EQ(oem.url.y, oem.baseline + 4);
  EXPECT_EQ(oem.versionColour, RGB(0, 0, 0));
  EXPECT_EQ(oem.otherColour, RGB(0, 0, 0));
}

// Rows of an image that hold a pixel of the colour.
std::vector<int> RowsWith(const std::vector<uint32_t> &px, int w, int h, uint32_t rgb) {
  // Each row is entered once, at its first hit, and from the top down. Callers rely on that order:
  // front() is the highest row with the colour and back() the lowest.
  std::vector<int> rows;
  // The top byte of a pixel is masked off, since GDI gives it no meaning in a 32-bit picture. The
  // colour is passed as 0xRRGGBB, the reverse of the byte order that the RGB macro makes.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((px[size_t(y) * w + x] & 0xFFFFFF) == rgb) {
        rows.push_back(y);
        break;
      }
  return rows;
}

// Each case paints into a bitmap in memory and then finds the texts by their colours. This checks
// the places where pixels really land, not the numbers of the layout.
TEST(Splash, PaintedTextsLandInTheirBands) {
  const int w = 400, h = 300;
  struct Case {
    bool custom, url;
    const char16_t *notice;
  } cases[] = {{false, false, u""},
               {false, true, u"Please report\nany problems\nhere."},
               {true, true, u"A\nB\nC"}};
  for (const Case &c : cases) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top down, so that row y in memory is row y of
    // the picture. With a positive height every band below would be upside down.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    // The pixel memory belongs to the bitmap: bits is valid only until DeleteObject.
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dib && bits);
    auto *px = static_cast<uint32_t *>(bits);
    // A background neither black nor white nor the notice grey.
    std::fill(px, px + w * h, c.custom ? 0xFFFFFF00u : 0xFF005180u);
    HDC dc = CreateCompatibleDC(nullptr);
    // The bitmap that was selected before is kept and put back later, because a bitmap can't be
    // deleted while it is selected into a device context.
    HGDIOBJ old = SelectObject(dc, dib);
    PaintSplashTexts(dc, w, h, u"v9.0.0.0 20/12/2026 Copyright", c.notice, c.custom, c.url,
                     u"example.org");
    // GDI may hold drawing calls back in a batch. They must be carried out before the pixels are
    // read straight from memory.
    GdiFlush();
    // The pixels are copied out here because the checks come after the bitmap and its memory are
    // gone.
    std::vector<uint32_t> image(px, px + w * h);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
    const uint32_t versionRgb = c.custom ? 0x000000 : 0xFFFFFF;
    const std::vector<int> version = RowsWith(image, w, h, versionRgb);
    ASSERT_FALSE(version.empty());
    // The two baselines are 260 with the web address and 272 without it, as in the layout test.
    const int baseline = c.url ? h - 40 : h - 28;
    // The bands can be told apart only in the built-in colours. On a custom picture all the texts
    // are black, so there the test asks just that something black was painted and nothing white.
    if (!c.custom) {
      // For the baseline 272 the white rows must lie between 256 and 273. White belongs to the
      // version line alone, so no other text can disturb this range.
      EXPECT_GE(version.front(), baseline - 16) << "the version line sits above the baseline";
      EXPECT_LE(version.back(), baseline + 1);
      // This is the layout's grey, RGB(172, 170, 170), written as red, green, blue. The notice and
      // the web address share it, so their rows arrive in one list.
      const std::vector<int> grey = RowsWith(image, w, h, 0xACAAAA);
      if (c.url) {
        ASSERT_FALSE(grey.empty());
        EXPECT_LE(grey.back(), h - 1);
        // The two grey texts are told apart by height: a row below the baseline can come only from
        // the address, and a row above 60 only from the notice, whose box ends at 56.
        EXPECT_TRUE(std::any_of(grey.begin(), grey.end(), [&](int y) { return y > baseline; }))
            << "the web address lies below the version line";
        EXPECT_TRUE(std::any_of(grey.begin(), grey.end(), [](int y) { return y < 60; }))
            << "the notice sits at the top";
      } else {
        // With an empty notice and no address nothing may be painted in grey.
        EXPECT_TRUE(grey.empty());
      }
    } else {
      EXPECT_TRUE(RowsWith(image, w, h, 0xFFFFFF).empty()) << "a custom splash paints black only";
    }
  }
}

using trevotest::BitmapFile;

TEST(Splash, TheCustomPictureIsTakenOnlyWhenItReads) {
  // The process id in the folder's name keeps test processes that run at the same time out of each
  // other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv-splash-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The rows below cut this file up. Its first 14 bytes are the bitmap file header, so substr(14)
  // leaves the packed form that starts at the info header; the first 60 bytes alone lack most of
  // the pixels.
  const std::string good = BitmapFile(30, 20);
  struct Case {
    const char *name;
    std::string bytes;  // empty: no file
    bool custom;
    // The width tells which picture was loaded: 30 for the file, 420 for the built-in one.
    int width;
  } cases[] = {
      {"no file", "", false, 420},
      {"a bitmap file", good, true, 30},
      {"a packed bitmap", good.substr(14), true, 30},
      {"cut short", good.substr(0, 60), false, 420},
      {"not a picture", "splash", false, 420},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = dir / "splash.zelano";
    // Each row starts without the file, so the row with no bytes really tests a missing file.
    std::filesystem::remove(file);
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the picture is loaded.
    if (!c.bytes.empty()) std::ofstream(file, std::ios::binary) << c.bytes;
    owl::TDib picture(1, 1);
    // The flag starts as true so that the rows expecting false prove that the function writes it.
    bool custom = true;
    // An absent or unreadable file is no failure: the call still returns true and delivers the
    // built-in picture with custom set to false.
    ASSERT_TRUE(LoadSplashPicture(ZEL::String::FromStdWString(qv::Utf8ToUtf16(file.string())),
                                  GetModuleHandleW(nullptr), picture, custom));
    EXPECT_EQ(custom, c.custom);
    // The built-in picture is the program's bitmap 28.
    EXPECT_EQ(picture.Width(), c.width);
  }
  std::filesystem::remove_all(dir);
}

// The program's icon (1) and document icon (1003), made by the build, load at their sizes.
TEST(ProgramImages, TheIconsLoadAtTheirSizes) {
  for (int id : {1, 1003})
    for (int size : {16, 32, 48}) {
      // Without LR_SHARED the icon belongs to the caller, which is why it is destroyed at the end
      // of each round.
      HICON icon = HICON(
          LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
      ASSERT_NE(icon, nullptr) << id << " " << size;
      ICONINFO info{};
      ASSERT_TRUE(GetIconInfo(icon, &info));
      BITMAP bm{};
      GetObjectW(info.hbmColor, sizeof bm, &bm);
      EXPECT_EQ(bm.bmWidth, size) << id;
      // GetIconInfo hands out fresh copies of both bitmaps. They have to be deleted here, since
      // DestroyIcon doesn't free them.
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
      DestroyIcon(icon);
    }
}

// The painted splash as it shows: a release, a beta with its notice, a custom picture and
// the OEM address, each against its reference image.
TEST(SplashShots, PaintedSplashesMatchTheirReferences) {
  const std::u16string line = u"v9.0.0.0 20/12/2026 Copyright (C) Morvelanthics";
  const std::u16string beta = PreReleaseNotice(SplashVersionType::Beta, nullptr).ToStdWString();
  struct Case {
    const char *name;
    bool custom, showUrl;
    std::u16string notice;
  } cases[] = {
      {"release", false, false, u""},
      {"beta", false, false, beta},
      {"custom", true, false, u""},
      {"oemurl", false, true, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    owl::TDib picture(1, 1);
    if (c.custom) {
      const std::string file = BitmapFile(360, 240);
      // TDib is given the packed bitmap, so the 14 bytes of file header are skipped.
      picture = owl::TDib(file.data() + 14, file.size() - 14);
    } else {
      bool custom = false;
      // An empty path asks for no custom picture, so this loads the built-in one.
      ASSERT_TRUE(LoadSplashPicture(ZEL::String(), GetModuleHandleW(nullptr), picture, custom));
    }
    const std::u16string versionLine = c.custom ? u"v9.0.0.0, 20/12/2026 Copyright" : line;
    // The texts are drawn into the picture before the window is made from it, so the shot shows
    // picture and texts together.
    DrawOnImage(picture, [&](HDC dc) {
      PaintSplashTexts(dc, picture.Width(), picture.Height(), versionLine, c.notice, c.custom,
                       c.showUrl, u"www.example.org");
    });
    TrevoSplashWin splash(picture, u"Loading Quorvane");
    ASSERT_TRUE(splash.Create());
    splash.ShowWindow(SW_SHOWNOACTIVATE);
    // Everything is painted at once, with frame and children, and the waiting messages are then
    // worked off. Comparing sooner could catch a half-drawn window.
    RedrawWindow(splash.GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    qv::testing::PumpUntilIdle();
    const std::string name = std::string("splash-") + c.name;
    // A match gives an empty string. Otherwise the returned text appears in the failure message.
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  splash.GetHandle(), std::string(QV_TREVO_DATA) + "/" + name + ".png",
                  "qv-trevo-" + name),
              "");
    splash.Destroy();
  }
}

// The splash is never created as a window here: its text, styles and progress face must work on
// the bare object.
TEST(SplashWindow, AnswersProgressSetsItsTextAndEndsTheLoopWhenClosed) {
  owl::TDib image(64, 32);
  TrevoSplashWin splash(image, u"Loading Quorvane");
  EXPECT_EQ(splash.GetStatic()->GetText(), u"Loading Quorvane");
  EXPECT_FALSE(splash.Attr.ExStyle & WS_EX_TOPMOST);
  // WS_CAPTION is made of WS_BORDER and WS_DLGFRAME. Masking with it and finding only the border
  // proves that the window has a thin edge but no title bar.
  EXPECT_EQ(splash.Attr.Style & WS_CAPTION, WS_BORDER & WS_CAPTION);
  IProgress *progress = &splash;
  const IID other = qv::MakeGuid("{11111111-2222-3333-4444-555555555555}");
  qv::testing::ExpectFaces(progress, {QV_FACE(IUnknown, progress), QV_FACE(IProgress, progress)},
                           {&other});
  // The count stays at 1 whatever is called. The splash lives on the stack here, so a Release must
  // not delete it.
  EXPECT_EQ(progress->AddRef(), 1u);
  EXPECT_EQ(progress->Release(), 1u);
  // Of the progress calls made here only SetMessage does anything. Code that reports progress has
  // to accept E_NOTIMPL from the others.
  EXPECT_EQ(progress->Step(), E_NOTIMPL);
  EXPECT_EQ(progress->SetPosition(50), E_NOTIMPL);
  EXPECT_EQ(progress->StepBy(0.5), E_NOTIMPL);
  EXPECT_EQ(progress->SetButtonText(nullptr), E_NOTIMPL);
  ZEL::String text(u"Configuring TREVO");
  // GetInterface fills the raw pointer inside the CComPtr, which releases it at the end of the
  // test.
  CComPtr<IZELString> rep;
  text.GetInterface(&rep.p);
  EXPECT_EQ(progress->SetMessage(rep), S_OK);
  EXPECT_EQ(splash.GetStatic()->GetText(), u"Configuring TREVO");

  // Closing is refused, but the attempt posts WM_QUIT, so the message loop ends while the window
  // object remains.
  EXPECT_FALSE(splash.CanClose());
  MSG msg{};
  // PM_REMOVE takes the quit message out of the queue. Left there, it would end the message loop
  // of a later test.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 0u);
}

TEST(SplashWindow, StepsAsideForEachDialogThatComesUpAndReturnsAfterTheLast) {
  owl::TDib image(64, 32);
  TrevoSplashWin splash(image, u"Loading Quorvane");
  ASSERT_TRUE(splash.Create());
  splash.ShowWindow(SW_SHOWNOACTIVATE);
  // A box as the dialog manager makes it, or a plain window of a class of its own.
  alignas(4) WORD dialogTemplate[16] = {};
  // The dialog manager wants the template aligned to four bytes. The zeros behind the header stand
  // for no menu, the standard dialog class and an empty title.
  auto *head = reinterpret_cast<DLGTEMPLATE *>(dialogTemplate);
  // WS_VISIBLE is left out, so a box comes up only at its ShowWindow call and the test controls
  // the moment.
  head->style = WS_POPUP | WS_CAPTION;
  head->cx = 100;
  head->cy = 50;
  // A null class name makes a real dialog; any other name makes a plain window of that class.
  auto make = [&](const char16_t *cls) {
    if (cls) return CreateWindowExW(0, cls, u"Quorvane Zarida", WS_POPUP | WS_CAPTION, 10, 10,
                                    200, 100, nullptr, nullptr, nullptr, nullptr);
    return CreateDialogIndirectParamW(nullptr, head, nullptr, nullptr, 0);
  };
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"SplashTestPlain";
  RegisterClassW(&wc);
  // A window that is no dialog leaves the splash where it is.
  HWND plain = make(u"SplashTestPlain");
  ShowWindow(plain, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(splash.GetHandle()));
  HWND question = make(nullptr);
  ASSERT_NE(question, nullptr);
  ShowWindow(question, SW_SHOW);
  EXPECT_FALSE(IsWindowVisible(splash.GetHandle()));
  EXPECT_TRUE(splash.SteppedAside());
  // The answer comes up before the question goes: the splash waits for both.
  HWND answer = make(nullptr);
  ShowWindow(answer, SW_SHOW);
  DestroyWindow(question);
  // One of two dialogs is gone and one still shows. A splash that came back at the first close
  // would flash up between them.
  EXPECT_FALSE(IsWindowVisible(splash.GetHandle()));
  DestroyWindow(answer);
  EXPECT_TRUE(IsWindowVisible(splash.GetHandle()));
  EXPECT_FALSE(splash.SteppedAside());
  DestroyWindow(plain);
  splash.Destroy();
  // Once destroyed, it watches no more.
  HWND later = make(nullptr);
  // Nothing is asserted here: the step passes when a dialog can come and go without the splash
  // window's being there to react.
  ShowWindow(later, SW_SHOW);
  DestroyWindow(later);
  qv::testing::ResetWindowSystem();
}

// The preview needs a printout to be built, but these tests look only at its commands and windows,
// so printing a page does nothing.
class OnePagePrintout : public owl::TPrintout {
 public:
  OnePagePrintout() : owl::TPrintout(u"Page") {}
  void PrintPage(int, owl::TRect &, owl::uint) override {}
};

TEST(Preview, ToolTipsNameTheirCommandsAndTwoPagesNeedsTwo) {
  owl::TPrinter printer;
  OnePagePrintout out;
  owl::TWindow main(nullptr, u"Main");
  ASSERT_TRUE(main.Create());
  // The layout window is handed over as a bare pointer and is not deleted here.
  TrevoPreviewWin win(&main, printer, out, main, u"Preview", new owl::TLayoutWindow(nullptr));
  const struct {
    owl::uint id;
    const char16_t *tip;
  } tips[] = {{owl::CM_PREVPAGE, u"Previous page"},
              {owl::CM_NEXTPAGE, u"Next page"},
              {owl::CM_ONEUP, u"Show one page"},
              {owl::CM_TWOUP, u"Show two pages"},
              {owl::CM_PREVIEWDONE, u"Close print preview"}};
  for (const auto &t : tips) {
    NMTTDISPINFOW info{};
    info.hdr.idFrom = t.id;
    // A tooltip query takes the same path as command enabling: the preview's EvCommandEnable gets
    // this special enabler, and the text it sets ends up in info.szText.
    owl::TTooltipEnabler tip(info, main.GetHandle());
    win.EvCommandEnable(tip);
    EXPECT_TRUE(tip.HasText()) << t.id;
    EXPECT_EQ(std::u16string(info.szText), t.tip);
  }
  for (int pages : {1, 3}) {
    // The page count is changed after the preview was built, so the window must look it up at each
    // query. One page turns the two-page command off, three turn it on.
    printer.GetSetup().MaxPage = pages;
    owl::TCommandEnabler twoUp(owl::CM_TWOUP, main.GetHandle());
    win.EvCommandEnable(twoUp);
    EXPECT_EQ(twoUp.GetEnabled(), pages > 1) << pages;
  }
}

// The preview stands in for the main window until its bar's Close: then the main window
// is back, shown and active, and the preview gone.
HWND g_previewSeen = nullptr, g_previewMain = nullptr;
// It starts as true, the failing value, so the test can't pass unless the callback has run and
// looked.
bool g_mainShownBesidePreview = true;
// The timer calls this from inside the preview's own message loop. Until the preview frame exists
// it returns with the timer still running and so tries again; then it stops the timer, notes what
// it sees and posts the Close command.
void CloseThePreview(HWND, UINT, UINT_PTR id, DWORD) {
  HWND preview = qv::testing::FindWindowByText(nullptr, nullptr, u"Main Print Preview");
  if (!preview) return;
  ::KillTimer(nullptr, id);
  g_previewSeen = preview;
  // This must be read while the preview is up, because the main window is shown again by the time
  // the test can look.
  g_mainShownBesidePreview = ::IsWindowVisible(g_previewMain) != FALSE;
  ::PostMessageW(preview, WM_COMMAND, MAKEWPARAM(owl::CM_PREVIEWDONE, BN_CLICKED), 0);
}

TEST(Preview, StandsInForTheMainWindowUntilItsClose) {
  owl::TApplication app(u"PreviewApp");
  auto *main = new owl::TFrameWindow(nullptr, u"Main");
  app.SetMainWindow(main);
  ASSERT_TRUE(main->Create());
  main->ShowWindow(SW_SHOWNORMAL);
  owl::TPrinter printer;
  OnePagePrintout out;
  // Cleared first, so that a handle found afterwards can come only from this run.
  g_previewSeen = nullptr;
  g_previewMain = main->GetHandle();
  ::SetTimer(nullptr, 0, 0, &CloseThePreview);
  // The call returns only when the preview has closed, so the timer that closes it has to be set
  // beforehand.
  RunPrintPreview(printer, out);
  ASSERT_NE(g_previewSeen, nullptr) << "no preview frame";
  EXPECT_FALSE(g_mainShownBesidePreview);
  EXPECT_FALSE(::IsWindow(g_previewSeen));
  EXPECT_TRUE(::IsWindowVisible(main->GetHandle()));
  EXPECT_EQ(::GetActiveWindow(), main->GetHandle());
  // The focus may have gone to a child of the main window, which counts as being back too.
  EXPECT_TRUE(::GetFocus() == main->GetHandle() || ::IsChild(main->GetHandle(), ::GetFocus()));
  main->Destroy();
  qv::testing::ResetWindowSystem();
}

// A page is scaled until it meets the margin of 15 in one direction. In 1000 by 600 the height
// decides: 570 high gives 570 * 210 / 297 = 403 wide, so the right edge is 418. The second page
// has the same size and starts 30 further on, at 448.
TEST(Preview, PagesKeepTheirProportionsWithinTheMargins) {
  struct Case {
    int pw, ph, cw, ch;
    // The scale is chosen for one page alone, so the second may reach past the client area: in the
    // tall case it runs to 785 in a client 400 wide.
    RECT first, second;
    const char *what;
  } cases[] = {
      {210, 297, 1000, 600, {15, 15, 418, 585}, {448, 15, 851, 585}, "wide: top, left, bottom"},
      {210, 297, 400, 1000, {15, 15, 385, 538}, {415, 15, 785, 538}, "tall: top, left, right"},
      {297, 210, 500, 500, {15, 15, 485, 347}, {515, 15, 985, 347}, "landscape, square client"},
      {0, 0, 500, 500, {15, 15, 15, 15}, {45, 15, 45, 15}, "no page size"},
  };
  // RECT is a plain C structure without a comparison of its own.
  auto same = [](const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  for (const Case &c : cases) {
    // A page size of 0 by 0 must give empty rectangles at the usual starting points and not a
    // division by zero.
    const PreviewPlaces p = ArrangePreviewPages(c.pw, c.ph, c.cw, c.ch);
    EXPECT_TRUE(same(p.first, c.first)) << c.what << ": " << p.first.left << "," << p.first.top
                                        << "," << p.first.right << "," << p.first.bottom;
    EXPECT_TRUE(same(p.second, c.second)) << c.what;
  }
}

}  // namespace
