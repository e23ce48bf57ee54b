// The numeric axis beside a trace: the mapping of values to pixels along one direction, the
// tick rules, label texts, fonts and drawing into any device context.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/units/unitsconv.h"
#include "platform/gdi/gdi.h"

// The linear map from data units to scale units, with an optional wrapping range.
struct ScaleConversion {
  double multiplier = 1;
  double offset = 0;
  double moduloRange = 0;
  double moduloBase = 0;
  double moduloOffset = 0;
  std::u16string unitText;

  ScaleConversion() = default;
  // The linear form and prefixed unit label of a conversion (identity for an empty handle).
  explicit ScaleConversion(const UnitConvHandle &conversion);

  // value brought into the wrapping range (unchanged without one, or when already inside).
  double Wrap(double value) const;
};

// The two limits and their span.
class Graticle {
 public:
  virtual ~Graticle() = default;
  virtual void SetLimits(double start, double end);

  double top = 11;        // value at the origin pixel
  double bottom = -11;    // value at the far end
  double span = 22;       // top - bottom
  bool reversed = false;  // span < 0
};

// One reported tick: its pixel and kind (2 major, 0 minor).
struct ScaleTick {
  int pixel;
  int kind;
};

class Scale : public Graticle {
 public:
  enum Font { kNormalFont, kSmallFont, kUpFont, kDownFont, kFontCount };
  static constexpr double kBound = 1e24;
  static constexpr double kRelativeMinimumSpan = 2.220446049250313e-11;
  static constexpr double kAbsoluteMinimum = 1e-35;
  static constexpr double kTinySpan = 1.1754943508222875e-38;
  static constexpr UINT kBoundsMessageId = 22000;
  static constexpr UINT kNarrowMessageId = 22001;
  // Options: reported ticks include the start margin; automatic scaling adds no margin.
  static constexpr int kTicksWithMargin = 0x4000;
  static constexpr int kAutoScaleNoMargin = 0x80000;

  Scale(bool farSide, int inset1, int inset2, short style, int options, bool vertical,
        double maxMagnification);
  ~Scale() override;
  Scale(const Scale &) = delete;
  Scale &operator=(const Scale &) = delete;

  // Slot 1: each limit wrapped into the modulo range, then stored.
  void SetLimits(double start, double end) override;
  // Slot 2: records the ticks and, unless computeOnly, draws them with their labels.
  virtual void Draw(HDC dc, const void *unused, bool computeOnly, const POINT *offset = nullptr);
  // Slot 3: the owner's data range (GetDataRange) with a margin, else the full range.
  virtual void AutoScale(void *context = nullptr);
  virtual void Invert();
  virtual void FullRange();
  virtual void UpperHalfRange();
  // Slot 7: the owner's data extent; converted tells that it is in scale units already.
  virtual HRESULT GetDataRange(double *dataTop, double *dataBottom, bool *converted, void *context);
  virtual void SetRect(const RECT &rect);
  // Slot 9: checked, stored, then the pixel scale and ticks derived from it.
  virtual void SetRange(double start, double end);
  // Slot 10: as SetRange without the check; 1 when hidden, else the zero pixel.
  virtual int SetRangeDirect(double start, double end);

  // Brings the pair inside [minimum, maximum] and at least a minimal span apart; true when
  // nothing changed, else the corrected pair and, when asked for, the message to show.
  bool ValidateRange(double &start, double &end, std::u16string *message = nullptr) const;

  double ToScaleUnits(double dataValue) const;
  double ToDataUnits(double scaleValue) const;
  void UpdateOrigin();
  // Data units, (upper, lower) as the axis reads them (a horizontal scale swaps the ends).
  void SetDisplayRange(double first, double second);
  void GetDisplayRange(double &first, double &second) const;
  // The same routing in scale units.
  void ApplyRange(double first, double second);
  void SetSize(int width, int height);
  void SetPixelGeometry(double pixelsPerDataUnit, double originDataValue, int length, int flag);
  void SetUnits(const ScaleConversion &conversion);
  void SetDataLimits(double start, double end);

  void ComputeTicks();
  void FirstTick();
  // The label of a tick value with the current exponent and decimals.
  std::u16string FormatLabel(double value) const;
  int TickMarkCount();
  // Up to maxCount ticks merged from both lists in decreasing pixel order.
  void TickMarks(int maxCount, ScaleTick *out, int *count);

  // Fonts made for dc (owned); back to the shared screen fonts.
  void CreateFonts(HDC dc);
  void UseSharedFonts();
  static void CreateSharedFonts();
  // Text height of the shared label font (made first when missing).
  static int SharedLabelHeight();
  HFONT GetFont(Font which) const { return fonts[which].font; }

  bool hidden = true;
  double startMargin;
  int endMargin;
  double pixelsPerUnit = 0;
  double firstTickPixel = 0;
  double tickPixelStep = 0;
  double firstTickValue = 0;
  double tickStep = 0;
  int minTickSpacing = 8;
  int labelsPerMajor = 1;
  int minorsPerMajor = 5;
  long long firstTickIndex = 0;
  int labelExponent = 0;
  int labelDecimals = 2;
  short style;
  bool labelEveryTick = false;
  int pixelLength = 0;
  bool lengthSet = false;
  int labelHeight = 0;
  ScaleConversion conversion;
  double pixelsPerDataUnit = 0;
  double originValue = 0;
  double maximum = kBound;
  double minimum = -kBound;
  double maxMagnification;
  double dataTop;
  double dataBottom;
  int geometryFlag = 0;
  int originPixel = 0;
  int x = 0;
  int y = 0;
  int minLength = 2;
  int labelHalfHeight = 0;
  int majorTickLength = 2;
  int minorTickLength = 1;
  struct HeldFont {
    HFONT font = nullptr;
    bool owned = false;
  } fonts[kFontCount];
  bool vertical;
  double fullTop = 32000;
  double fullBottom = -32000;
  int presetIndex = 0;
  bool farSide;  // ticks left of (above) the axis line
  std::vector<int> majorTicks;
  std::vector<int> allTicks;
  int options;
  int fontSize;
  int smallFontSize;

 private:
  void ReleaseFonts();
  void TakeMeasures(int height, int halfHeight);
};

// The minor step for a value distance x: 2, 5 or 10 times a power of ten, with the minor
// ticks per major (5, 4, 5).
double NiceStep(double x, int *minorsPerMajor);
// The power of ten (a multiple of 3) by which labels of a range are divided; 0 when the
// larger magnitude lies in [0.001, 10000).
int EngineeringExponent(double a, double b);

// A vertical scale that holds the channel's units conversion.
class TrevoScale : public Scale {
 public:
  TrevoScale();
  TrevoScale(bool farSide, int inset1, int inset2, bool vertical, double maxMagnification);
  void SetFromChannel(double pixelsPerDataUnit, double originDataValue, const UnitConvHandle &units,
                      int length);
  void SetRangeAndUnits(double first, double second, const UnitConvHandle &units, int length);
  // Pixels beside the axis for labels of characters digits.
  int LabelSpace(int characters, HDC dc) const;

  UnitConvHandle units;
};

// A scale's title: the caption with the unit in parentheses (none when the unit is empty), or
// the unit alone; at most 127 characters.
std::u16string ScaleTitleText(const std::u16string &caption, bool showCaption,
                              const std::u16string &unit);

// The extent of text in font on dc (a screen DC when null).
SIZE TextExtent(HDC dc, HFONT font, const std::u16string &text);

// Width of "0000000000" in the shared label font, plus 6.
int ScaleLabelWidth();
