#include "controls/ui/shellfonts.h"

#include <gtest/gtest.h>

#include "controls/ui/metricfont.h"

namespace {

LONG HeightOf(HFONT font) {
  LOGFONTW lf{};
  GetObjectW(font, sizeof lf, &lf);
  DeleteObject(font);
  return lf.lfHeight;
}

TEST(ShellDlgFont, HeightFollowsTheMetricFontRule) {
  HDC screen = qv::gdi::CreateRecordingDC(100, 100);
  EXPECT_EQ(HeightOf(ZEL::CreateShellDlgFontForDC(screen, 10, 0)), 13);
  EXPECT_EQ(HeightOf(ZEL::CreateShellDlgFontForDC(nullptr, 9, 0)), 12);
  EXPECT_EQ(HeightOf(ZEL::CreateShellDlgFontForDC(screen, 0, 0)),
            ZEL::MetricFontHeight(screen, ZEL::DefaultShellDlgFontSize()));
  // Logical units twice the device's: half as many of them.
  SetMapMode(screen, MM_ANISOTROPIC);
  SetWindowExtEx(screen, 1, 1, nullptr);
  SetViewportExtEx(screen, 2, 2, nullptr);
  EXPECT_EQ(HeightOf(ZEL::CreateShellDlgFontForDC(screen, 10, 0)), 7);
  DeleteDC(screen);
}

}  // namespace
