// What the layer asks of Qt (implemented in .cpp files that include Qt). No Qt types here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/internal.h"

namespace qv::gdi {

// Makes sure Qt has an application object (for fonts); never needs a display.
void EnsureQt();

// The pixels a wide pen covers along a polyline (target pixels), non-antialiased.
struct WidePen {
  double width = 1;
  DWORD endcap = PS_ENDCAP_ROUND;
  DWORD join = PS_JOIN_ROUND;
  DWORD dash = PS_SOLID;
  const std::vector<DWORD> *user = nullptr;
  double miter = 10;
};
// With `limit` (target pixels, the clip), only what falls inside it is stroked and
// rasterised: the path is cut to the reach of the pen around it, each piece keeping its dash
// phase, and a dash pattern finer than the ceiling of dashes is stroked solid.
RegionData StrokeRegion(const std::vector<std::pair<double, double>> &pts, bool closed,
                        const WidePen &pen, const RECT *limit = nullptr);

}  // namespace qv::gdi

namespace qv::gdi {

struct LineClip;

// The DC's selected font at the DC's scale.
struct FontInfo {
  LOGFONTW lf{};
  double pixelHeight = 0;  // device units; LOGFONT rules (negative: em height)
  double widthScale = 0;   // device units for lfWidth
};
FontInfo CurrentFont(const DC *dc);
// Fonts the text paths keep resolved (a bounded cache; for tests).
size_t ResolvedFontCount();
void FontMetrics(const FontInfo &f, TEXTMETRICW &tm);
// Integer advance of each code unit (the low half of a surrogate pair advances 0), into out
// (its storage reused: a text measured before costs no allocation).
void Advances(const FontInfo &f, std::u16string_view s, std::vector<int> &out);
// ABC widths of one character.
ABC CharABC(const FontInfo &f, char32_t c);
std::u16string FamilyOf(const FontInfo &f);
// Draws glyphs (coverage blended in `color`) with their left edges at xs (device offsets from the
// reference point along the baseline) within the clip's rectangles and `bound` (target pixels);
// ref is the baseline start in target pixels; angle in tenths of a degree, counter-clockwise.
// A run drawn before blends its kept coverage and allocates nothing. With `ink`, receives the
// rectangle (target pixels) outside which the run has no coverage (empty: none at all), or
// nothing when that is not known in full (a large run is rendered only where it is visible).
void DrawGlyphs(const Target &t, const LineClip &clip, const RECT &bound, const FontInfo &f,
                std::u16string_view s, const std::vector<int> &xs, double refX, double refY,
                int angle, uint32_t color, std::optional<RECT> *ink = nullptr);
// Whether new texts of the calling thread are made of glyphs rendered one by one and kept (the
// default) or rendered whole; for tests, which compare the two.
void ComposeGlyphs(bool on);
bool GlyphsComposed();

}  // namespace qv::gdi
