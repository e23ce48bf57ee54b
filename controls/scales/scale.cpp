/*
 * Converts between data values, scale units and pixels, picks tick steps and draws the labelled
 * scale. A range or size sets the limits and derives the pixels per unit from them, while a pixel
 * geometry works the other way and derives the limits. Both routes lead to ComputeTicks, whose
 * step and first tick Draw uses to paint and to fill the tick lists that TickMarks merges. Limits
 * are held in scale units, and callers' data values pass through the conversion. A scale that is
 * too short is hidden: it keeps its limits but does not paint. The normal, small and rotated fonts
 * are shared by the process until CreateFonts gives a scale its own.
 */
#include "controls/scales/scale.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "controls/ui/shellfonts.h"
#include "platform/vek/zelstring.h"
#include "platform/win/paint.h"
#include "utility/text/numtext.h"

namespace {

std::u16string Ascii(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Default stream formatting keeps six significant digits: 1234567 reads 1.23457e+06.
std::string StreamText(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

std::u16string Substitute(std::u16string text, const std::u16string &one,
                          const std::u16string &two = {}) {
  for (auto [key, value] : {std::pair{u"%1", &one}, std::pair{u"%2", &two}}) {
    // The first occurrence of each key is replaced, %1 before %2; a key the text lacks is skipped.
    size_t at = text.find(key);
    if (at != std::u16string::npos) text.replace(at, 2, *value);
  }
  return text;
}

// Casting a NaN or a double outside the int range is undefined, so NaN becomes 0 and large values
// stop at the int limits.
int ClampToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

// Halves round upward on both sides of zero: 2.5 gives 3 and -2.5 gives -2, so neighbouring ticks
// round alike.
int RoundPixel(double p) { return ClampToInt(std::floor(p + 0.5)); }

// The zero test guards the division. Negative indices work too, since an exact multiple leaves
// remainder 0 whatever its sign.
bool IsMultiple(long long index, long long of) { return of != 0 && index % of == 0; }

// The shared screen fonts and their measures.
struct SharedFonts {
  HFONT fonts[Scale::kFontCount] = {};
  int size = 0;
  int height = 0;
  int halfHeight = 0;
};
SharedFonts g_shared;

void MeasureFont(HDC dc, HFONT font, int &height, int &halfHeight) {
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SIZE digit{};
  GetTextExtentPoint32W(dc, u"0", 1, &digit);
  SelectObject(dc, old);
  height = digit.cy > 0 ? digit.cy : tm.tmHeight;
  // About half the height of a digit above the baseline. Draw lowers the baseline by it to centre
  // a label on its tick.
  halfHeight = (tm.tmAscent - tm.tmInternalLeading) / 2;
}

// The handles belong to the caller: CreateFonts marks them as owned, while the shared set stays
// for the process.
void MakeFonts(HDC dc, int size, int smallSize, HFONT out[Scale::kFontCount]) {
  out[Scale::kNormalFont] = ZEL::CreateShellDlgFontForDC(dc, size, 0);
  out[Scale::kSmallFont] = ZEL::CreateShellDlgFontForDC(dc, smallSize, 0);
  out[Scale::kUpFont] = ZEL::CreateShellDlgFontForDC(dc, size, 900);
  out[Scale::kDownFont] = ZEL::CreateShellDlgFontForDC(dc, size, -900);
}

}  // namespace

// --- conversion ---------------------------------------------------------------------------

ScaleConversion::ScaleConversion(const UnitConvHandle &units) {
  // An empty handle leaves the members at their defaults. A failed or non-finite answer below does
  // the same for multiplier and offset, though the unit text is still read.
  if (units.IsEmpty()) return;
  double so[2] = {1, 0};
  if (SUCCEEDED(units->GetScaleAndOffset(kUnitsConvPrefixed, so)) && std::isfinite(so[0]) &&
      std::isfinite(so[1])) {
    multiplier = so[0];
    offset = so[1];
  }
  unitText = ZEL::GetUnitLabel(units.Get()).ToStdWString();
}

// Brings a value into the modulo range, whose two ends both count as inside. With base 0, range
// 360 and no modulo offset, 370 becomes 10, -10 becomes 350 and 360 stays 360. A negative range
// mirrors the tests.
double ScaleConversion::Wrap(double value) const {
  const double r = moduloRange, b = moduloBase;
  if (r == 0 || !std::isfinite(value)) return value;
  if (r > 0 ? (value >= b && value <= b + r) : (value <= b && value >= b + r)) return value;
  double d = value + moduloOffset - b;
  // A value within a billionth of the range beyond an end is pulled onto that end; otherwise
  // rounding noise could throw it to the opposite one.
  if (r > 0 ? (d >= r && d < r + r / 1e9) : (d <= r && d > r + r / 1e9))
    d = r;
  else if (r > 0 ? (d < 0 && d > -r / 1e9) : (d > 0 && d < -r / 1e9))
    d = 0;
  else if (d != r)
    d = std::fmod(d, r);
  // fmod keeps the sign of its argument, so a remainder on the wrong side of the base is moved by
  // one whole range.
  return (d < 0) != (r < 0) && d != 0 ? b + d + r : b + d;
}

// --- limits -------------------------------------------------------------------------------

void Graticle::SetLimits(double start, double end) {
  top = start;
  bottom = end;
  // Start minus end: positive when the start value is the larger, so reversed means that values
  // grow from start to end.
  span = start - end;
  reversed = span < 0;
}

// --- tick helpers -------------------------------------------------------------------------

double NiceStep(double x, int *minorsPerMajor) {
  // Returns the next 2, 5 or 10 times a power of ten above x, which must be positive and finite.
  // For x = 0.13 the step is 0.2 with 5 minors to a major, so majors fall on whole units; for x =
  // 3 it is 5 with 4, giving majors every 20.
  double p = std::pow(10.0, std::floor(std::log10(x)));
  double m = x / p;
  if (m < 2) {
    *minorsPerMajor = 5;
    return 2 * p;
  }
  if (m < 5) {
    *minorsPerMajor = 4;
    return 5 * p;
  }
  *minorsPerMajor = 5;
  return 10 * p;
}

int EngineeringExponent(double a, double b) {
  double m = std::max(std::fabs(a), std::fabs(b));
  // Magnitudes from 0.001 up to 10000, and zero, are labelled without an exponent.
  if (m == 0 || !std::isfinite(m) || (m >= 0.001 && m < 10000)) return 0;
  ZEL::EngineeringValue v;
  v.Set(m, {});
  return v.exponent;
}

// --- Scale --------------------------------------------------------------------------------

Scale::Scale(bool farSide, int inset1, int inset2, short style, int options, bool vertical,
             double maxMagnification)
    : startMargin(inset1),
      endMargin(inset2),
      style(style),
      maxMagnification(maxMagnification),
      dataTop(std::numeric_limits<double>::infinity()),
      dataBottom(-std::numeric_limits<double>::infinity()),
      vertical(vertical),
      farSide(farSide),
      options(options) {
  fontSize = ZEL::DefaultShellDlgFontSize();
  smallFontSize = int(fontSize * 0.85);
  CreateSharedFonts();
  UseSharedFonts();
  // On a horizontal scale top is the left end, so these limits make values grow to the right.
  if (!vertical) SetLimits(-11, 11);
  SetDataLimits(ToDataUnits(top), ToDataUnits(bottom));
}

Scale::~Scale() { ReleaseFonts(); }

void Scale::SetLimits(double start, double end) {
  // Wrapped before the base computes span and reversed, so both describe the limits as stored.
  Graticle::SetLimits(conversion.Wrap(start), conversion.Wrap(end));
}

// Adds the offset, then multiplies: with multiplier 2 and offset 3, data 5 gives 16. The modulo
// step here is half-open, so with base 0 and range 360 a value of 360 becomes 0, unlike in Wrap.
double Scale::ToScaleUnits(double x) const {
  double v = (x + conversion.offset) * conversion.multiplier;
  const double r = conversion.moduloRange;
  if (r != 0 && std::isfinite(v)) {
    double d = v + conversion.moduloOffset - conversion.moduloBase;
    d -= std::floor(d / r) * r;
    v = conversion.moduloBase + d;
  }
  return v;
}

// Inverts the multiplier and offset, 16 / 2 - 3 = 5 in the same example, but not the modulo step.
// A zero multiplier gives 0 instead of a division by zero.
double Scale::ToDataUnits(double v) const {
  return conversion.multiplier != 0 ? v / conversion.multiplier - conversion.offset : 0;
}

// Repairs the range in place and returns whether finite input could stand as given; replacing an
// infinite or NaN end does not by itself count as a failure. The order matters: ends are made
// finite, then clamped, then parted if too close. The message may be null.
bool Scale::ValidateRange(double &start, double &end, std::u16string *message) const {
  const double hi = maximum, lo = minimum;
  const bool replaced = !std::isfinite(start) || !std::isfinite(end);
  // Positive infinity becomes the upper bound and negative infinity the lower. A NaN fails the
  // comparison, so it gives the upper bound as start and the lower as end.
  if (!std::isfinite(start)) start = start < end ? lo : hi;
  if (!std::isfinite(end)) end = end > start ? hi : lo;
  if (replaced && start == end) {
    start = hi;
    end = lo;
  }
  bool outOfBounds = false, narrow = false;
  auto clamp = [&](double &v) {
    double c = std::clamp(v, lo, hi);
    if (c != v) outOfBounds = true;
    v = c;
  };
  clamp(start);
  clamp(end);
  double m = std::max(std::fabs(start), std::fabs(end));
  // Both ends practically zero: the range becomes symmetrical about zero, with the sign of the
  // start kept. This also keeps m above zero for the division below.
  if (m < kAbsoluteMinimum) {
    start = start < 0 ? -kAbsoluteMinimum : kAbsoluteMinimum;
    end = -start;
    m = kAbsoluteMinimum;
    narrow = !outOfBounds;
  }
  if (std::fabs(start - end) / m < kRelativeMinimumSpan) {
    // Halving before adding keeps the sum of two very large ends from overflowing. The range
    // widens about its middle and keeps its direction.
    double mean = start / 2 + end / 2, half = m * kRelativeMinimumSpan / 2;
    bool down = start >= end;
    start = down ? mean + half : mean - half;
    end = down ? mean - half : mean + half;
    narrow = narrow || !outOfBounds;
  }
  // The relative test can pass on ends near zero, so the span is also held above an absolute
  // minimum.
  if (std::fabs(start - end) <= kTinySpan) {
    double mean = start / 2 + end / 2;
    bool down = start >= end;
    start = down ? mean + kTinySpan / 2 : mean - kTinySpan / 2;
    end = down ? mean - kTinySpan / 2 : mean + kTinySpan / 2;
    narrow = narrow || !outOfBounds;
  }
  if (message) {
    if (outOfBounds)
      *message = Substitute(u"Scale range must lie between %1 and %2.", Ascii(StreamText(hi)),
                            Ascii(StreamText(lo)));
    else if (narrow)
      *message = Substitute(u"Scale range must be greater than %1.",
                            Ascii(StreamText(m * kRelativeMinimumSpan)));
    else
      message->clear();
  }
  return !outOfBounds && !narrow;
}

void Scale::SetRange(double start, double end) {
  // The verdict is ignored because the ends have been corrected by then.
  ValidateRange(start, end);
  SetRangeDirect(start, end);
}

int Scale::SetRangeDirect(double start, double end) {
  SetLimits(start, end);
  // A hidden scale has no usable length, so only the limits are stored. SetSize derives the rest
  // from them once the scale is long enough.
  if (hidden) return 1;
  // Negative for an upright scale, as pixels grow downward: 200 pixels from 10 to -10 give -10
  // pixels per unit.
  if (span != 0 && std::isfinite(span)) pixelsPerUnit = -pixelLength / span;
  lengthSet = true;
  ComputeTicks();
  UpdateOrigin();
  return originPixel;
}

void Scale::UpdateOrigin() {
  const double m = conversion.multiplier;
  pixelsPerDataUnit = pixelsPerUnit * m;
  // The pixel of the top limit measured from data value 0. With top 10, offset 0 and -10 pixels
  // per unit it is -100: the top lies 100 pixels above zero.
  originPixel = ClampToInt((top - m * conversion.offset) * pixelsPerUnit);
  originValue = m != 0 ? top / m - conversion.offset : 0;
}

// Takes data units. The first value is the top of a vertical scale but the right-hand end of a
// horizontal one, whose limits run from left to right.
void Scale::SetDisplayRange(double first, double second) {
  double a = ToScaleUnits(first), b = ToScaleUnits(second);
  if (hidden) {
    originValue = vertical ? first : second;
    vertical ? SetLimits(a, b) : SetLimits(b, a);
  } else {
    vertical ? SetRange(a, b) : SetRange(b, a);
  }
}

// The counterpart of SetDisplayRange for values already in scale units; the order of the two ends
// is the same.
void Scale::ApplyRange(double first, double second) {
  double a = vertical ? first : second, b = vertical ? second : first;
  if (hidden) {
    originValue = ToDataUnits(a);
    SetLimits(a, b);
  } else {
    SetRange(a, b);
  }
}

void Scale::GetDisplayRange(double &first, double &second) const {
  double a = ToDataUnits(top), b = ToDataUnits(bottom);
  first = vertical ? a : b;
  second = vertical ? b : a;
}

void Scale::Invert() {
  double a, b;
  GetDisplayRange(a, b);
  SetDisplayRange(b, a);
}

void Scale::FullRange() {
  presetIndex = 0;
  double a = float(fullTop), b = float(fullBottom);
  // A negative multiplier turns the order round, so the ends are swapped to keep the larger scale
  // value first.
  if (conversion.multiplier < 0) std::swap(a, b);
  SetDisplayRange(a, b);
}

void Scale::UpperHalfRange() {
  presetIndex = 2;
  // Runs from the preset top to the middle of the full range: presets of 5 and -5 give 5 to 0.
  double a = float(fullTop), mid = float((fullTop + fullBottom) / 2);
  if (conversion.multiplier < 0) std::swap(a, mid);
  SetDisplayRange(a, mid);
}

HRESULT Scale::GetDataRange(double *, double *, bool *, void *) { return E_NOTIMPL; }

void Scale::AutoScale(void *context) {
  if (hidden) return;
  presetIndex = 1;
  double hi = std::numeric_limits<double>::max(), lo = std::numeric_limits<double>::lowest();
  bool converted = false;
  // The base GetDataRange answers E_NOTIMPL, so a scale without a data source falls back to its
  // full range, as it does for non-finite answers.
  if (GetDataRange(&hi, &lo, &converted, context) != S_OK || !std::isfinite(hi) ||
      !std::isfinite(lo)) {
    FullRange();
    presetIndex = 0;
    return;
  }
  if (!(options & kAutoScaleNoMargin)) {
    // A tenth of the data's span is added at both ends: 0 to 10 becomes -1 to 11. Data at one
    // value v gets v plus and minus a tenth, or 10 to -10 when v is 0.
    double margin = (hi - lo) * 0.1;
    hi += margin;
    lo -= margin;
    if (hi == lo) {
      double v = hi;
      if (v == 0) {
        hi = 10;
        lo = -10;
      } else {
        hi = v > 0 ? v * 1.1 : v * 0.9;
        lo = v > 0 ? v * 0.9 : v * 1.1;
      }
    }
  }
  // Converted data is already in scale units and goes straight to SetRange; otherwise
  // SetDisplayRange converts it.
  if (converted)
    vertical ? SetRange(hi, lo) : SetRange(lo, hi);
  else
    SetDisplayRange(hi, lo);
}

void Scale::SetRect(const RECT &r) {
  // x and y give the edge the ticks grow from: the right or bottom edge on the far side, the left
  // or top edge otherwise.
  if (vertical) {
    y = r.top;
    x = farSide ? r.right : r.left;
  } else {
    x = r.left;
    y = farSide ? r.bottom : r.top;
  }
  SetSize(r.right - r.left, r.bottom - r.top);
}

void Scale::SetSize(int width, int height) {
  // The insets are added to the length, so negative ones shorten the scale.
  double along = (vertical ? height : width) + startMargin + endMargin;
  int length = ClampToInt(along);
  if (length < minLength || height < minLength) {
    hidden = true;
    return;
  }
  hidden = false;
  pixelLength = length;
  const double m = conversion.multiplier;
  if (span == 0 || !std::isfinite(span)) {
    // Limits that collapsed (a geometry finer than a double resolves) are widened first.
    double a = top, b = bottom;
    ValidateRange(a, b);
    SetLimits(a, b);
  }
  if (span != 0 && std::isfinite(span) && m != 0) {
    // Pixels per data unit, whose magnitude is kept between kAbsoluteMinimum and maxMagnification
    // with its sign unchanged.
    double e = -length / span * m;
    bool clamped = false;
    if (std::fabs(e) > maxMagnification) {
      e = std::copysign(maxMagnification, e);
      clamped = true;
    } else if (std::fabs(e) < kAbsoluteMinimum) {
      e = std::copysign(kAbsoluteMinimum, e);
      clamped = true;
    }
    pixelsPerUnit = e / m;
    if (clamped) {
      // After clamping, the limits are rebuilt about the same middle to fit the length. For 200
      // pixels, limits 1 and -1, multiplier 1 and a maximum of 50, the factor goes from -100 to
      // -50 and the limits become 2 and -2.
      double d = length / pixelsPerUnit;
      double start = (top + bottom - d) / 2;
      SetLimits(start, start + d);
    }
  }
  lengthSet = true;
  ComputeTicks();
  UpdateOrigin();
}

void Scale::SetPixelGeometry(double ppdu, double origin, int length, int flag) {
  // Cleared before the checks below, so a rejected geometry does not leave the ticks of an earlier
  // one.
  majorTicks.clear();
  allTicks.clear();
  geometryFlag = flag;
  pixelLength = length;
  lengthSet = false;
  hidden = length < minLength;
  const double m = conversion.multiplier;
  if (ppdu == 0 || m == 0 || !std::isfinite(ppdu) || !std::isfinite(origin)) return;
  pixelsPerDataUnit = ppdu;
  originValue = origin;
  pixelsPerUnit = ppdu / m;
  double s = ToScaleUnits(origin);
  // The far limit follows from the length: origin 10 at -10 pixels per unit over 200 pixels ends
  // at -10 when the conversion is the identity.
  SetLimits(s, s + length / pixelsPerUnit);
  ComputeTicks();
}

void Scale::SetUnits(const ScaleConversion &c) {
  // The end must be turned back to data units by the old conversion before that is replaced. The
  // start is held in data units as originValue.
  double end = ToDataUnits(bottom);
  conversion = c;
  SetDataLimits(originValue, end);
}

void Scale::SetDataLimits(double start, double end) {
  majorTicks.clear();
  allTicks.clear();
  originValue = start;
  double a = ToScaleUnits(start), b = ToScaleUnits(end);
  if (a == b) {
    // Equal limits would leave no span; part them by the smallest relative step.
    double d = std::ldexp(std::max(1.0, std::fabs(a)), -52);
    // Chooses the way to part the limits so that they keep their direction; a negative multiplier
    // reverses it.
    bool down = (start >= end) == (conversion.multiplier >= 0);
    a += down ? d : -d;
    b += down ? -d : d;
  }
  SetLimits(a, b);
  if (hidden || conversion.multiplier == 0 || pixelsPerDataUnit == 0) return;
  // New units keep the pixels per data unit, so the data does not move on screen while the labels
  // change.
  pixelsPerUnit = pixelsPerDataUnit / conversion.multiplier;
  ComputeTicks();
  originPixel = ClampToInt((top - conversion.multiplier * conversion.offset) * pixelsPerUnit);
}

// --- ticks --------------------------------------------------------------------------------

void Scale::ComputeTicks() {
  // Zero means no ticks; the early returns leave it so, and Draw tries once more before giving up.
  tickStep = 0;
  tickPixelStep = 0;
  const double k = pixelsPerUnit;
  if (k == 0 || !std::isfinite(k) || !std::isfinite(span)) return;
  double s = minTickSpacing;
  // A short scale labels each tick and asks for 1.6 times the spacing. With a minimum spacing of
  // 10 pixels that applies below about 211 pixels.
  labelEveryTick = pixelLength / (s * 2.01 * 5) < 2.1;
  double x = std::fabs((labelEveryTick ? 1.6 * s : s) / k);
  if (!(x > 0) || !std::isfinite(x)) return;
  // The step is that of the minor ticks. At 10 pixels per unit and 10 pixels minimum spacing, x is
  // 1 and the step 2, or 20 pixels, with majors every 10.
  double step = NiceStep(x, &minorsPerMajor);
  if (!std::isfinite(step) || step == 0) return;
  tickStep = reversed ? -step : step;
  // Negative for both directions, since step and factor change sign together. Ticks therefore run
  // from the bottom or right end toward the origin.
  tickPixelStep = tickStep * k;
  if (tickPixelStep >= -1) return;
  FirstTick();
  double labelStep = std::fabs(tickStep) * labelsPerMajor * (labelEveryTick ? 1 : minorsPerMajor);
  labelExponent = EngineeringExponent(top, bottom);
  int lg = labelStep != 0 ? int(std::floor(std::log10(labelStep))) : 0;
  // Enough decimals for the label step: steps of 0.2 with exponent 0 show one, and steps of 500
  // with exponent 3 are written 0.5, also with one.
  labelDecimals = std::clamp(labelExponent - lg, 0, 6);
}

void Scale::FirstTick() {
  double q = bottom / tickStep;
  // Style bit 0 and the direction decide between rounding up and down. Bottom -11 with step 2
  // gives -5.5, and rounding up puts the first tick at -10.
  double n = (style & 1) == int(reversed) ? std::ceil(q) : std::floor(q);
  // Keeps the cast to long long within its range.
  n = std::clamp(n, -9.0e18, 9.0e18);
  firstTickIndex = static_cast<long long>(n);
  firstTickValue = n * tickStep;
  firstTickPixel = (firstTickValue - top) * pixelsPerUnit - startMargin;
}

std::u16string Scale::FormatLabel(double value) const {
  double v = value / std::pow(10.0, labelExponent);
  // A value that would round to zero is made exactly zero, so no label reads -0.0.
  if (std::fabs(v) < 0.5 * std::pow(10.0, -labelDecimals)) v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", labelDecimals, v);
  return Ascii(buf);
}

// With computeOnly it fills the tick lists without painting, needs no device context and works on
// a hidden scale too.
void Scale::Draw(HDC dc, const void *, bool computeOnly, const POINT *offset) {
  if (hidden && !computeOnly) return;
  if (tickStep == 0) ComputeTicks();
  if (tickStep == 0) return;
  const bool paint = !computeOnly && dc;
  const int ax = x + (offset ? offset->x : 0), ay = y + (offset ? offset->y : 0);
  int majorLength, minorLength, labelOffset;
  UINT align;
  if (!farSide) {
    align = vertical ? (TA_BASELINE | TA_LEFT) : (TA_TOP | TA_CENTER);
    labelOffset = majorTickLength + 4;
    majorLength = majorTickLength;
    minorLength = minorTickLength;
  } else {
    align = vertical ? (TA_BASELINE | TA_RIGHT) : (TA_BOTTOM | TA_CENTER);
    labelOffset = -majorTickLength - 5;
    // On the far side lengths are negative, so ticks and labels extend left or up from the edge.
    majorLength = -(majorTickLength + 1);
    minorLength = -(minorTickLength + 1);
  }
  HGDIOBJ oldPen = nullptr, oldFont = nullptr;
  UINT oldAlign = 0;
  if (paint) {
    oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    oldFont = SelectObject(dc, fonts[kNormalFont].font);
    oldAlign = SetTextAlign(dc, align);
  }
  majorTicks.clear();
  allTicks.clear();
  if (std::fabs(span) >= kTinySpan && tickPixelStep < -1) {
    const long long perMajor = minorsPerMajor,
                    perLabel = (long long)minorsPerMajor * labelsPerMajor;
    auto pixelAt = [&](long long i) { return firstTickPixel + double(i) * tickPixelStep; };
    // An extra mark before the first tick goes into both lists, so they reach past that end of the
    // scale; another follows after the last tick.
    int beyond = RoundPixel(pixelAt(IsMultiple(firstTickIndex, perMajor) ? -2 : -1));
    majorTicks.push_back(beyond);
    allTicks.push_back(beyond);
    const double endPixel = pixelLength - startMargin + 0.5;
    int prevLeft = INT_MAX;
    long long i = 0;
    bool stopped = false;
    // Ticks beyond the far end are recorded but not drawn. After 10000 of them the loop gives up,
    // and the drawing and closing mark are skipped.
    for (; pixelAt(i) > endPixel; ++i) {
      if (i >= 10000) {
        stopped = true;
        break;
      }
      int p = RoundPixel(pixelAt(i));
      allTicks.push_back(p);
      if (IsMultiple(firstTickIndex + i, perLabel)) majorTicks.push_back(p);
    }
    if (!stopped) {
      for (; pixelAt(i) >= -startMargin; ++i) {
        const long long index = firstTickIndex + i;
        const int p = RoundPixel(pixelAt(i));
        const bool major = IsMultiple(index, perMajor);
        const bool labelled = labelEveryTick || IsMultiple(index, perLabel);
        allTicks.push_back(p);
        if (IsMultiple(index, perLabel)) majorTicks.push_back(p);
        if (!paint) continue;
        int len = major || labelEveryTick ? majorLength : minorLength;
        if (vertical) {
          MoveToEx(dc, ax, ay + p, nullptr);
          LineTo(dc, ax + len, ay + p);
        } else {
          MoveToEx(dc, ax + p, ay, nullptr);
          LineTo(dc, ax + p, ay + len);
        }
        if (!labelled) continue;
        // The value comes from the tick's index and not from a running sum, so rounding errors do
        // not build up.
        std::u16string text = FormatLabel(double(index) * tickStep);
        const int n = int(text.size());
        if (vertical) {
          TextOutW(dc, ax + labelOffset, ay + p + labelHalfHeight, text.c_str(), n);
        } else {
          SIZE size{};
          GetTextExtentPoint32W(dc, text.c_str(), n, &size);
          int left = ax + p - size.cx / 2, right = left + size.cx;
          // A label at either end is moved inward to be read whole, not cut by the edge.
          int shift = 0;
          if (right > ax + pixelLength) shift = ax + pixelLength - right;
          // Tested after the right edge, so a label wider than the scale is aligned with its left
          // edge.
          if (left + shift < ax) shift = ax - left;
          left += shift;
          right += shift;
          // Labels are placed from right to left; one that would touch its right-hand neighbour is
          // dropped, though its tick stays.
          if (right + 1 >= prevLeft) continue;
          prevLeft = left - 1;
          TextOutW(dc, ax + p + shift, ay + labelOffset, text.c_str(), n);
        }
      }
      long long extra = IsMultiple(firstTickIndex + i, perMajor) ? i : i + 1;
      int p = RoundPixel(pixelAt(extra));
      majorTicks.push_back(p);
      allTicks.push_back(p);
    }
  }
  if (paint) {
    SetTextAlign(dc, oldAlign);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
  }
}

int Scale::TickMarkCount() {
  if (majorTicks.empty() && allTicks.empty()) {
    ComputeTicks();
    Draw(nullptr, nullptr, true);
  }
  // An upper bound for TickMarks, which merges a major tick with the ordinary one at the same
  // pixel.
  return int(majorTicks.size() + allTicks.size());
}

void Scale::TickMarks(int maxCount, ScaleTick *out, int *count) {
  if (majorTicks.empty() && allTicks.empty()) {
    ComputeTicks();
    Draw(nullptr, nullptr, true);
  }
  const int add = (options & kTicksWithMargin) ? int(startMargin) : 0;
  size_t a = 0, b = 0;
  int n = 0;
  // Merges two lists that both run from high to low pixels, the larger first. Majors {50} and
  // ticks {60, 50, 40} give 60 as kind 0, 50 as kind 2 and 40 as kind 0. With out null the marks
  // are just counted, up to maxCount.
  while (n < maxCount && (a < majorTicks.size() || b < allTicks.size())) {
    int p;
    int kind;
    if (b >= allTicks.size() || (a < majorTicks.size() && majorTicks[a] >= allTicks[b])) {
      p = majorTicks[a++];
      kind = 2;
      if (b < allTicks.size() && allTicks[b] == p) ++b;
    } else {
      p = allTicks[b++];
      kind = 0;
    }
    if (out) out[n] = {p + add, kind};
    ++n;
  }
  if (count) *count = n;
}

// --- fonts --------------------------------------------------------------------------------

void Scale::ReleaseFonts() {
  for (HeldFont &f : fonts) {
    // Shared handles are dropped without being deleted, because other scales still use them.
    if (f.owned && f.font) DeleteObject(f.font);
    f = {};
  }
}

void Scale::TakeMeasures(int height, int halfHeight) {
  labelHalfHeight = halfHeight;
  if (height != labelHeight) {
    labelHeight = height;
    // Makes the next Draw compute the ticks again, as their spacing depends on the label height:
    // 13 pixels give a minimum of 11.
    tickStep = 0;
    minTickSpacing = std::max(1, int(0.9 * height));
  }
}

void Scale::CreateSharedFonts() {
  // The normal font's handle marks the set as made, so repeated calls cost nothing.
  if (g_shared.fonts[kNormalFont]) return;
  HDC screen = GetDC(nullptr);
  g_shared.size = ZEL::DefaultShellDlgFontSize();
  MakeFonts(screen, g_shared.size, int(g_shared.size * 0.85), g_shared.fonts);
  MeasureFont(screen, g_shared.fonts[kNormalFont], g_shared.height, g_shared.halfHeight);
  ReleaseDC(nullptr, screen);
}

int Scale::SharedLabelHeight() {
  CreateSharedFonts();
  return g_shared.height;
}

void Scale::UseSharedFonts() {
  CreateSharedFonts();
  ReleaseFonts();
  for (int i = 0; i < kFontCount; ++i) fonts[i] = {g_shared.fonts[i], false};
  TakeMeasures(g_shared.height, g_shared.halfHeight);
}

void Scale::CreateFonts(HDC dc) {
  // Without a device context the present fonts stay. Otherwise new ones are made for that device,
  // a printer for instance, and owned by this scale.
  if (!dc) return;
  HFONT made[kFontCount];
  MakeFonts(dc, fontSize, smallFontSize, made);
  ReleaseFonts();
  for (int i = 0; i < kFontCount; ++i) fonts[i] = {made[i], true};
  int height = 0, half = 0;
  MeasureFont(dc, made[kNormalFont], height, half);
  TakeMeasures(height, half);
}

std::u16string ScaleTitleText(const std::u16string &caption, bool showCaption,
                              const std::u16string &unit) {
  // Caption "Voltage" and unit "mV" give "Voltage (mV)"; with the caption off, the unit stands
  // alone. The result is cut at 127 characters.
  std::u16string text = showCaption ? caption : unit;
  if (showCaption && !unit.empty()) text += u" (" + unit + u")";
  if (text.size() > 127) text.resize(127);
  return text;
}

SIZE TextExtent(HDC dc, HFONT font, const std::u16string &text) {
  // Without a device context the text is measured on the screen's, which is then released; a
  // caller's own is left to the caller.
  HDC screen = dc ? nullptr : GetDC(nullptr);
  HDC measure = dc ? dc : screen;
  HGDIOBJ old = SelectObject(measure, font);
  SIZE size{};
  GetTextExtentPoint32W(measure, text.c_str(), int(text.size()), &size);
  SelectObject(measure, old);
  if (screen) ReleaseDC(nullptr, screen);
  return size;
}

int ScaleLabelWidth() {
  Scale::CreateSharedFonts();
  return TextExtent(nullptr, g_shared.fonts[Scale::kNormalFont], u"0000000000").cx + 6;
}

// --- TrevoScale ---------------------------------------------------------------------------

// Until a channel's conversion arrives the handle is empty and the record the identity.
TrevoScale::TrevoScale() : Scale(true, 0, 0, 0, 0, true, 1e35) {}

TrevoScale::TrevoScale(bool farSide, int inset1, int inset2, bool vertical, double maxMagnification)
    : Scale(farSide, inset1, inset2, 0, 0, vertical, maxMagnification) {}

void TrevoScale::SetFromChannel(double ppdu, double origin, const UnitConvHandle &u, int length) {
  units = u;
  // The conversion has to be in place first, as SetPixelGeometry uses it to turn the origin into
  // scale units.
  conversion = ScaleConversion(u);
  SetPixelGeometry(ppdu, origin, length, 0);
}

void TrevoScale::SetRangeAndUnits(double first, double second, const UnitConvHandle &u,
                                  int length) {
  units = u;
  // Installed before the ends are converted, so that they use the new units; the limits it carries
  // over are replaced just below.
  SetUnits(ScaleConversion(u));
  double a = ToScaleUnits(vertical ? first : second), b = ToScaleUnits(vertical ? second : first);
  SetLimits(a, b);
  pixelLength = length;
  hidden = length < minLength;
  if (span != 0 && std::isfinite(span)) pixelsPerUnit = -length / span;
  ComputeTicks();
  UpdateOrigin();
}

int TrevoScale::LabelSpace(int characters, HDC dc) const {
  HDC use = dc ? dc : GetDC(nullptr);
  HGDIOBJ old = SelectObject(use, fonts[kNormalFont].font);
  SIZE digit{};
  GetTextExtentPoint32W(use, u"0", 1, &digit);
  SelectObject(use, old);
  if (!dc) ReleaseDC(nullptr, use);
  // Room needed across the scale: a vertical one takes the width of that many digits, a horizontal
  // one the height of a line, each plus 6 pixels.
  return vertical ? characters * digit.cx + 6 : digit.cy + 6;
}
