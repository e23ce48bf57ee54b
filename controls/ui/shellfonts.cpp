#include "controls/ui/shellfonts.h"

#include "controls/ui/metricfont.h"
#include "platform/kernel/localeinfo.h"
#include "platform/owl/windows/window.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"

namespace ZEL {

int DefaultShellDlgFontSize() {
  LANGID primary = GetUserDefaultUILanguage() & 0x3FF;
  return primary == 0x04 || primary == 0x11 ? 12 : 10;
}

HFONT CreateShellDlgFontForDC(HDC dc, int points, int escapement) {
  if (points <= 0) points = DefaultShellDlgFontSize();
  bool raster = dc && GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY;
  LOGFONTW lf{};
  lf.lfHeight = MetricFontHeight(dc, points);
  lf.lfEscapement = escapement;
  lf.lfOrientation = escapement;
  lf.lfWeight = 400;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = escapement != 0 || !raster ? OUT_TT_ONLY_PRECIS : OUT_DEFAULT_PRECIS;
  lf.lfPitchAndFamily = FF_SWISS | VARIABLE_PITCH;
  const char16_t face[] = u"MS Shell Dlg 2";
  for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

int PointsToLogicalHeight(HDC dc, int points) {
  HDC screen = dc ? nullptr : GetDC(nullptr);
  HDC use = dc ? dc : screen;
  int height = MulDiv(points, GetDeviceCaps(use, LOGPIXELSY), 72);
  SIZE window{1, 1}, viewport{1, 1};
  GetWindowExtEx(use, &window);
  GetViewportExtEx(use, &viewport);
  if (viewport.cx != 0) height = MulDiv(height, window.cx, viewport.cx);
  if (screen) ReleaseDC(nullptr, screen);
  return height;
}

HFONT CreateShellDlgFont(HDC dc, int points, bool bold, bool italic, bool underline) {
  if (points <= 0) points = DefaultShellDlgFontSize();
  HDC screen = dc ? nullptr : GetDC(nullptr);
  HDC use = dc ? dc : screen;
  LOGFONTW lf{};
  lf.lfHeight = PointsToLogicalHeight(use, points);
  lf.lfWeight = bold ? 700 : 400;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfUnderline = underline ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfPitchAndFamily = FF_SWISS | VARIABLE_PITCH;
  lf.lfOutPrecision =
      GetDeviceCaps(use, TECHNOLOGY) == DT_RASDISPLAY ? OUT_DEFAULT_PRECIS : OUT_TT_ONLY_PRECIS;
  const char16_t face[] = u"MS Shell Dlg 2";
  for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i) lf.lfFaceName[i] = face[i];
  if (screen) ReleaseDC(nullptr, screen);
  return CreateFontIndirectW(&lf);
}

HFONT CreateMessageFont() {
  static const HFONT shared = [] {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    metrics.lfMessageFont.lfHeight = -12;
    return CreateFontIndirectW(&metrics.lfMessageFont);
  }();
  return shared;
}

std::u16string FitTextWithEllipsis(HDC dc, const std::u16string &text, int maxWidth) {
  static const std::u16string dots = u"...";
  SIZE dotsSize{};
  GetTextExtentPoint32W(dc, dots.c_str(), int(dots.size()), &dotsSize);
  int fit = 0;
  SIZE size{};
  GetTextExtentExPointW(dc, text.c_str(), int(text.size()), maxWidth - dotsSize.cx, &fit, nullptr,
                        &size);
  const size_t keep = fit > 1 ? size_t(fit - 1) : 0;
  return text.substr(0, keep) + dots;
}

void EnablePopupChildren(owl::TWindow *window, bool enable) {
  if (!window) return;
  for (owl::TWindow *child : window->GetChildren()) {
    HWND handle = child->GetHandle();
    if (handle && (GetWindowLongW(handle, GWL_STYLE) & WS_POPUP)) child->EnableWindow(enable);
  }
}

}  // namespace ZEL
