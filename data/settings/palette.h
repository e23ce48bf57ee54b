// The process-wide colour palette of channel traces and graticules. Settings hold indices
// into it, relative to a group: trace index i names entry traceStart + i, graticule index i
// entry graticuleStart + i. Two tables: 37 colours for displays of more than 8 bits per
// pixel, 12 plain colours otherwise.
//
// Threads: GUI thread only; Choose replaces the tables the accessors read.
#pragma once

#include "platform/base/base.h"

class ColourPalette {
 public:
  // The palette, chosen from the screen's depth on first use.
  static const ColourPalette &Get();
  // Chooses again from the screen's depth (start-up and WM_SYSCOLORCHANGE).
  static void Choose();
  // Chooses for a screen of the given depth: once the large palette is in use it stays.
  static void ChooseForDepth(int bitsPerPixel);

  const COLORREF *colours = nullptr;
  const WORD *traceOrder = nullptr;
  WORD traceStart = 0, traceCount = 0;
  WORD graticuleStart = 0, graticuleCount = 0;
  WORD defaultGraticule = 0;
  bool lowColour = false;
  bool chosen = false;

  // Entry traceStart + (index mod traceCount).
  COLORREF TraceColour(UINT index) const;
  // The same on a black background, where black traces show white.
  COLORREF DarkTraceColour(UINT index) const;
  // The trace index channel n takes by default.
  WORD DefaultTraceIndex(UINT channel) const;
  // The default graticule colour and its group-relative index.
  COLORREF DefaultGraticuleColour() const;
  WORD DefaultGraticuleIndex() const { return WORD(defaultGraticule - graticuleStart); }
  // The first trace colour equal to c, else the one nearest in hue (first on ties); 0
  // without trace colours.
  WORD NearestTraceColourIndex(COLORREF c) const;
};

// The hue of a colour in degrees, 0 to below 360; -1 for black, 0 for a grey.
double ColourHue(COLORREF c);
