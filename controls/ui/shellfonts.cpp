#include "controls/ui/shellfonts.h"

#include "controls/ui/metricfont.h"
#include "platform/kernel/localeinfo.h"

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

}  // namespace ZEL
