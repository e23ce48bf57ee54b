/*
 * Turns a scheme and a count into a table of colours and looks values up in it. Build fills the
 * table and works out the value step of one colour from top and bottom, so a caller that changes
 * those limits must call Build again. ColourOf picks an entry by dividing by that step, and Paint
 * calls it once per pixel row. The menu helpers convert between item ids and powers of two.
 */
#include "controls/scales/colourmap.h"

#include <cmath>

#include "data/settings/hsvcolour.h"

namespace {

// Fractions are cut off, so 127.5 becomes 127. Each channel must lie within 0 to 255, or it would
// spill into its neighbour.
COLORREF Rgb(double r, double g, double b) { return DWORD(r) | (DWORD(g) << 8) | (DWORD(b) << 16); }

COLORREF Hsv(double hue, double saturation, double value) {
  HsvColour c;
  // One turn is added to a negative hue, so -120 becomes 240.
  c.hue = hue < 0 ? hue + 360 : hue;
  c.saturation = saturation;
  c.value = value;
  c.ToRgb();
  return Rgb(c.red * 255, c.green * 255, c.blue * 255);
}

COLORREF SchemeColour(int scheme, int i, int count) {
  // A count of 1 would divide by zero here; Build refuses it beforehand. With 31 colours, i = 15
  // gives f = 0.5 and i = 30 gives exactly 1.
  const double f = double(i) / (count - 1);
  const double level = 255.0 * i / (count - 1);  // 255 f, exact for whole levels
  switch (scheme) {
    case ColourMap::kGrayscale:
      return Rgb(level, level, level);
    case ColourMap::kYellow:
      return Rgb(level, level, 0);
    case ColourMap::kGreen:
      return Rgb(0, level, 0);
    case ColourMap::kRed:
      return Rgb(level, 0, 0);
    case ColourMap::kHsvRed:
      return Hsv(180 * f - 120, 1, 1);
    case ColourMap::kHsvGreen:
      return Hsv(240 - 180 * f, 1, 1);
    case ColourMap::kRainbow:
      return Hsv(240 - 240 * f, 1, 1);
    case ColourMap::kHeat:
      // Heat has three stretches: value rises at hue 240 up to f = 0.2, hue runs from 240 through
      // 0 to 60 up to 0.9, and then saturation falls from 1 to 0.
      if (f < 0.2) return Hsv(240, 1, f / 0.2);
      if (f < 0.9) return Hsv((f - 0.2) / 0.7 * 180 - 120, 1, 1);
      return Hsv(60, (1 - f) / (1 - 0.9), 1);
    default:
      return 0;
  }
}

}  // namespace

HRESULT ColourMap::Build(int newScheme, int newCount) {
  // The check precedes the assignments, so a refused count leaves the old map whole.
  if (newCount < 2) return E_INVALIDARG;
  scheme = newScheme;
  count = newCount;
  span = top - bottom;
  step = span / count;
  colours.resize(size_t(count));
  for (int i = 0; i < count; ++i) colours[size_t(i)] = SchemeColour(scheme, i, count);
  return S_OK;
}

COLORREF ColourMap::ColourOf(double value) const {
  if (colours.empty()) return 0;
  if (value <= bottom || step == 0 || !std::isfinite(step)) return colours.front();
  if (value >= top) return colours.back();
  // With bottom 0, top 10 and 5 colours the step is 2, so the value 5 gives floor(2.5) = 2, the
  // third colour.
  double at = std::floor((value - bottom) / step);
  // The negated test also catches NaN, which must not be converted to an index, as well as a
  // quotient rounded up to the table's size.
  if (!(at < double(colours.size() - 1))) return colours.back();
  return colours[size_t(at)];
}

void ColourMap::Paint(HDC dc, const RECT &rect) const {
  if (rect.bottom < rect.top || colours.empty()) return;
  const int rows = rect.bottom - rect.top;
  // Both end rows are drawn, so the last one gets exactly bottom. With rows 0 to 100 and a range
  // of 10 to 0, row 50 shows 5.
  for (int y = rect.top; y <= rect.bottom; ++y) {
    // A single row has no extent to spread the range over: it shows top.
    double value = rows == 0 ? top : top + double(y - rect.top) * (bottom - top) / rows;
    HPEN pen = CreatePen(PS_SOLID, 1, ColourOf(value));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, rect.left, y, nullptr);
    LineTo(dc, rect.right, y);
    // The pen has to be deselected before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

UINT ColourMap::CountItem(int n) {
  for (UINT id = kFirstCountItem; id <= kLastCountItem; ++id)
    if (CountOfItem(id) == n) return id;
  return 0;
}

int ColourMap::CountOfItem(UINT id) {
  if (id < kFirstCountItem || id > kLastCountItem) return 0;
  // The first item gives 1 << 1 = 2 and the seventh 1 << 7 = 128.
  return 1 << (id - kFirstCountItem + 1);
}
