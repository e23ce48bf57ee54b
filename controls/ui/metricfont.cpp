/*
 * Derives a font height in the device's logical units, builds the font from the stock GUI face,
 * and measures it by selecting it briefly into the device context. A null dc borrows the screen's
 * and releases it again.
 */
#include "controls/ui/metricfont.h"

#include "platform/win/paint.h"

namespace ZEL {

int MetricFontHeight(HDC dc, int points) {
  HDC screen = dc ? nullptr : GetDC(nullptr);
  HDC use = dc ? dc : screen;
  // 10 points at 96 DPI give 960 / 72 = 13.3, so 13; a window extent of 2 over a viewport extent
  // of 1 then makes it 26.
  int height = MulDiv(points, GetDeviceCaps(use, LOGPIXELSY), 72);
  SIZE window{1, 1}, viewport{1, 1};
  GetWindowExtEx(use, &window);
  GetViewportExtEx(use, &viewport);
  if (viewport.cx != 0) height = MulDiv(height, window.cx, viewport.cx);
  if (screen) ReleaseDC(nullptr, screen);
  // Extents of opposite sign flip the result, while a positive lfHeight is what asks for a cell
  // height.
  return height < 0 ? -height : height;
}

}  // namespace ZEL

namespace {

LOGFONTW MetricLogFont(HDC dc, int points, int escapement, bool bold) {
  LOGFONTW lf{};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  LOGFONTW out{};
  for (size_t i = 0; i < LF_FACESIZE; ++i) out.lfFaceName[i] = lf.lfFaceName[i];
  out.lfHeight = ZEL::MetricFontHeight(dc, points);
  out.lfEscapement = escapement;
  out.lfOrientation = escapement;
  out.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  out.lfCharSet = DEFAULT_CHARSET;
  // Only a raster display counts here, so a printer gets TrueType fonts only.
  bool raster = dc && GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY;
  out.lfOutPrecision = raster || !dc ? OUT_DEFAULT_PRECIS : OUT_TT_ONLY_PRECIS;
  out.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  out.lfQuality = DEFAULT_QUALITY;
  out.lfPitchAndFamily = VARIABLE_PITCH | FF_ROMAN;
  return out;
}

}  // namespace

MetricFont::MetricFont(HDC dc, int points, int escapement, bool bold)
    : owl::TFont(MetricLogFont(dc, points, escapement, bold)) {
  HDC screen = dc ? nullptr : GetDC(nullptr);
  HDC use = dc ? dc : screen;
  HGDIOBJ old = SelectObject(use, GetHandle());
  GetTextMetricsW(use, &metrics);
  SelectObject(use, old);
  if (screen) ReleaseDC(nullptr, screen);
}
