// The value-to-colour map of a colour scale: a fixed number of colours from a scheme spread
// over the scale's range.
#pragma once

#include <vector>

#include "platform/gdi/gdi.h"

class ColourMap {
 public:
  enum Scheme { kGrayscale, kYellow, kGreen, kRed, kHsvRed, kHsvGreen, kRainbow, kHeat };
  static constexpr int kSchemeCount = 8;
  static constexpr int kDefaultCount = 31;
  // Menu items of the schemes (21208 + scheme) and of the counts 2, 4, ... 128.
  static constexpr UINT kFirstSchemeItem = 21208;
  static constexpr UINT kFirstCountItem = 21216;
  static constexpr UINT kLastCountItem = 21222;

  // Stores the scheme and count and fills the colours; E_INVALIDARG (nothing changed) for a
  // count below 2.
  HRESULT Build(int scheme, int count);
  // The colour of one value (the first below the range, the last above it).
  COLORREF ColourOf(double value) const;
  // One horizontal line per pixel row from rect.top to rect.bottom inclusive, the top row in
  // the colour of top.
  void Paint(HDC dc, const RECT &rect) const;

  // The count item to check for count: only an exact menu count has one (0 otherwise).
  static UINT CountItem(int count);
  // The count of a count item, 0 for any other id.
  static int CountOfItem(UINT id);

  int scheme = kGrayscale;
  double top = 1.0;
  double bottom = 0;
  double span = 1.0;
  double step = 1.0 / kDefaultCount;
  int count = kDefaultCount;
  std::vector<COLORREF> colours;
};
