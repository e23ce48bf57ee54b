/*
 * Keeps two fixed colour tables and one shared palette object that points into one of them. Get
 * makes the choice on first use, and Choose takes the screen's depth and hands it to
 * ChooseForDepth, which sets the pointers and group bounds together. The lookups then turn a
 * channel or group-relative index into a table entry, wrapping with the group's count.
 */
#include "data/settings/palette.h"

#include <algorithm>
#include <cmath>

#include "data/settings/hsvcolour.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

namespace {

constexpr COLORREF Rgb(BYTE r, BYTE g, BYTE b) {
  return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16;
}

// Entries 0 to 17 are the trace group and 18 to 36 the graticule group; the bounds set in
// ChooseForDepth must follow a change of this layout.
constexpr COLORREF kLarge[37] = {
    Rgb(213, 0, 0),     Rgb(234, 88, 0),    Rgb(170, 128, 0),   Rgb(168, 191, 0),
    Rgb(85, 170, 0),    Rgb(14, 106, 0),    Rgb(0, 128, 32),    Rgb(0, 170, 106),
    Rgb(0, 170, 170),   Rgb(0, 147, 234),   Rgb(0, 64, 255),    Rgb(19, 0, 149),
    Rgb(106, 0, 213),   Rgb(168, 0, 191),   Rgb(213, 0, 159),   Rgb(234, 0, 88),
    Rgb(106, 106, 106), Rgb(0, 0, 0),       Rgb(234, 85, 255),  Rgb(255, 106, 218),
    Rgb(255, 128, 175), Rgb(255, 106, 106), Rgb(255, 163, 106), Rgb(255, 213, 85),
    Rgb(237, 255, 106), Rgb(170, 255, 85),  Rgb(69, 255, 43),   Rgb(64, 255, 112),
    Rgb(85, 255, 191),  Rgb(64, 255, 255),  Rgb(106, 200, 255), Rgb(106, 143, 255),
    Rgb(125, 106, 255), Rgb(181, 106, 255), Rgb(181, 181, 181), Rgb(138, 138, 138),
    Rgb(85, 85, 85)};
// A permutation of the 18 trace entries, so the first 18 channels get different colours. Channel 1
// gets entry 10, Rgb(0, 64, 255); channel 18 starts over with entry 0.
constexpr WORD kLargeOrder[18] = {0, 10, 5, 14, 11, 7, 2, 12, 6, 1, 9, 4, 15, 13, 8, 16, 3, 17};

constexpr COLORREF kSmall[12] = {Rgb(255, 0, 0),   Rgb(0, 0, 255),   Rgb(0, 128, 0),
                                 Rgb(255, 0, 255), Rgb(0, 0, 128),   Rgb(128, 0, 0),
                                 Rgb(128, 128, 0), Rgb(128, 0, 128), Rgb(0, 128, 128),
                                 Rgb(0, 0, 0),     Rgb(0, 255, 0),   Rgb(0, 255, 255)};
constexpr WORD kSmallOrder[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

ColourPalette &Instance() {
  static ColourPalette palette;
  return palette;
}

}  // namespace

const ColourPalette &ColourPalette::Get() {
  if (!Instance().chosen) Choose();
  return Instance();
}

void ColourPalette::Choose() {
  ColourPalette &p = Instance();
  if (p.chosen && !p.lowColour) return;
  HDC dc = GetDC(nullptr);
  // Without a screen context the depth counts as 32, which selects the large table.
  const int bits = dc ? GetDeviceCaps(dc, BITSPIXEL) : 32;
  if (dc) ReleaseDC(nullptr, dc);
  ChooseForDepth(bits);
}

void ColourPalette::ChooseForDepth(int bitsPerPixel) {
  ColourPalette &p = Instance();
  if (p.chosen && !p.lowColour) return;
  if (bitsPerPixel > 8) {
    p.colours = kLarge;
    p.traceOrder = kLargeOrder;
    p.traceStart = 0;
    p.traceCount = 18;
    p.graticuleStart = 18;
    p.graticuleCount = 19;
    // Counted from the start of the table, not of the group: entry 29 is graticule index 29 - 18 =
    // 11.
    p.defaultGraticule = 29;
    p.lowColour = false;
  } else {
    p.colours = kSmall;
    p.traceOrder = kSmallOrder;
    p.traceStart = 0;
    p.traceCount = 12;
    p.graticuleStart = 0;
    p.graticuleCount = 12;
    p.defaultGraticule = 11;
    p.lowColour = true;
  }
  p.chosen = true;
}

COLORREF ColourPalette::TraceColour(UINT index) const {
  return traceCount ? colours[traceStart + index % traceCount] : 0;
}

COLORREF ColourPalette::DarkTraceColour(UINT index) const {
  const COLORREF c = TraceColour(index);
  // Compares the whole value with 0, which is how the tables store black.
  return c == 0 ? Rgb(255, 255, 255) : c;
}

WORD ColourPalette::DefaultTraceIndex(UINT channel) const {
  if (!traceCount) return 0;
  return WORD(traceOrder[channel % traceCount + traceStart] % traceCount);
}

COLORREF ColourPalette::DefaultGraticuleColour() const {
  if (!graticuleCount) return 0;
  return colours[graticuleStart + (defaultGraticule - graticuleStart) % graticuleCount];
}

WORD ColourPalette::NearestTraceColourIndex(COLORREF c) const {
  // Equality goes first because hue cannot tell a grey from a red: both have hue 0, so the grey at
  // entry 16 would otherwise come back as entry 0.
  for (WORD i = 0; i < traceCount; ++i)
    if (colours[traceStart + i] == c) return i;
  const double hue = ColourHue(c);
  WORD best = 0;
  double bestDiff = INFINITY;
  for (WORD i = 0; i < traceCount; ++i) {
    // Rgb(1, 2, 3) has hue 210; entry 9 is about 8 degrees away and entry 10 about 15, so the
    // answer is 9.
    const double d = std::fabs(ColourHue(colours[traceStart + i]) - hue);
    if (d < bestDiff) {
      bestDiff = d;
      best = i;
    }
  }
  return best;
}

double ColourHue(COLORREF c) {
  HsvColour hsv;
  hsv.FromColour(c);
  return hsv.hue;
}
