// The font in which printed and drawn text is set, with its metrics on the device context it
// was made for.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/owl/gdi/gdiobjec.h"

namespace ZEL {

// The cell height of points on dc in its logical units: points x LOGPIXELSY / 72, scaled by
// the window extent over the viewport extent (both rounded as MulDiv rounds). The screen is
// measured when dc is null.
int MetricFontHeight(HDC dc, int points);

}  // namespace ZEL

// A font of the default GUI face at a point size on one device context, rotated by escapement
// tenths of a degree, and its TEXTMETRIC there. The font is not left selected in dc; the
// object owns its font.
class MetricFont : public owl::TFont {
 public:
  MetricFont(HDC dc, int points, int escapement = 0, bool bold = false);

  const TEXTMETRICW &Metrics() const { return metrics; }
  int TextHeight() const { return metrics.tmHeight; }

  TEXTMETRICW metrics{};
};
