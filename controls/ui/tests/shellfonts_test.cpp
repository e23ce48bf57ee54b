/*
 * Checks the heights, styles and sharing of the fonts and the shortening of text with dots. The
 * device contexts are recording ones, whose resolution and mapping the test sets itself. Fonts are
 * read back through GetObjectW, and the test deletes those it creates, except the message font,
 * which is one shared handle. Text is measured in the same context and font that the fitting uses.
 */
#include "controls/ui/shellfonts.h"

#include <gtest/gtest.h>

#include "controls/ui/metricfont.h"
#include "platform/gdi/recording.h"

namespace {

// Consumes the font: it is deleted here and must not be used afterwards, so a shared handle must
// not be passed in.
LONG HeightOf(HFONT font) {
  LOGFONTW lf{};
  GetObjectW(font, sizeof lf, &lf);
  DeleteObject(font);
  return lf.lfHeight;
}

TEST(ShellDlgFont, HeightFollowsTheMetricFontRule) {
  HDC screen = qv::gdi::CreateRecordingDC(100, 100);
  // 10 points at 96 dpi are 10 x 96 / 72 = 13.3, so 13; 9 points without a context give exactly
  // 12.
  EXPECT_EQ(HeightOf(ZEL::CreateShellDlgFontForDC(screen, 10, 0)), 13);
  EXPECT_EQ(HeightOf(ZEL::CreateShellDlgFontForDC(nullptr, 9, 0)), 12);
  // Size 0 stands for the default size.
  EXPECT_EQ(HeightOf(ZEL::CreateShellDlgFontForDC(screen, 0, 0)),
            ZEL::MetricFontHeight(screen, ZEL::DefaultShellDlgFontSize()));
  // Logical units twice the device's: half as many of them.
  SetMapMode(screen, MM_ANISOTROPIC);
  // The extents count only in a scalable mapping mode, so the mode is set first. One unit now
  // covers two pixels, and 13.3 / 2 = 6.7 rounds to 7.
  SetWindowExtEx(screen, 1, 1, nullptr);
  SetViewportExtEx(screen, 2, 2, nullptr);
  EXPECT_EQ(HeightOf(ZEL::CreateShellDlgFontForDC(screen, 10, 0)), 7);
  DeleteDC(screen);
}

TEST(ShellDlgFont, StyleAndPrecisionFollowTheDevice) {
  HDC screen = qv::gdi::CreateRecordingDC(100, 100);
  HDC printer = qv::gdi::CreateRecordingDC(100, 100, 600, 600, DT_RASPRINTER);
  LOGFONTW lf{};
  HFONT font = ZEL::CreateShellDlgFont(screen, 10, true, true, false);
  GetObjectW(font, sizeof lf, &lf);
  DeleteObject(font);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfUnderline, 0);
  EXPECT_EQ(lf.lfOutPrecision, OUT_DEFAULT_PRECIS);
  EXPECT_EQ(lf.lfHeight, ZEL::PointsToLogicalHeight(screen, 10));
  font = ZEL::CreateShellDlgFont(printer, 10, false, false, true);
  GetObjectW(font, sizeof lf, &lf);
  DeleteObject(font);
  EXPECT_EQ(lf.lfOutPrecision, OUT_TT_ONLY_PRECIS);
  EXPECT_EQ(lf.lfHeight, 83);  // 10 points at 600 dpi
  EXPECT_EQ(lf.lfUnderline, 1);
  DeleteDC(printer);
  DeleteDC(screen);
}

TEST(MessageFont, OneSharedHandleAtHeightMinus12) {
  HFONT font = ZEL::CreateMessageFont();
  ASSERT_NE(font, nullptr);
  // Each call returns the same handle, so a caller must not delete it.
  EXPECT_EQ(ZEL::CreateMessageFont(), font);
  LOGFONTW lf{};
  GetObjectW(font, sizeof lf, &lf);
  // A negative height is that of the characters, without the internal leading; the positive ones
  // above are cell heights.
  EXPECT_EQ(lf.lfHeight, -12);
}

TEST(FitTextWithEllipsis, KeepsOneCharacterFewerThanFitBesideTheDots) {
  HDC dc = qv::gdi::CreateRecordingDC(400, 100);
  HFONT font = ZEL::CreateShellDlgFontForDC(dc, 10, 0);
  HGDIOBJ old = SelectObject(dc, font);
  const std::u16string text(20, u'W');
  SIZE ten{}, dots{};
  // Measured only after the font is selected, since widths depend on it.
  GetTextExtentPoint32W(dc, text.c_str(), 10, &ten);
  GetTextExtentPoint32W(dc, u"...", 3, &dots);
  // Room for ten characters beside "...": nine are kept.
  EXPECT_EQ(ZEL::FitTextWithEllipsis(dc, text, ten.cx + dots.cx), std::u16string(9, u'W') + u"...");
  // Room for the dots alone: nothing of the text.
  EXPECT_EQ(ZEL::FitTextWithEllipsis(dc, text, dots.cx), u"...");
  // A font still selected into a context cannot be deleted, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

}  // namespace
