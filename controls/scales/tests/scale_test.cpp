// The numeric axis: range checks, wrapping, tick rules, label texts, drawing (through a
// recording DC), the presets, and a seeded run of random geometry.
#include "controls/scales/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/gdi/recording.h"

namespace {

// A near-side vertical scale of the given length.
struct Vertical : Scale {
  // The last argument caps the pixels per data unit, as SizeLimitsMagnification shows with 100. At
  // 1e35 it is far above what the ranges set on this type reach.
  explicit Vertical(int length) : Scale(false, 0, 0, 0, 0, true, 1e35) { SetSize(30, length); }
};

}  // namespace

TEST(ScaleRange, ValidateCorrectsAndReports) {
  Scale s(false, 0, 0, 0, 0, true, 1e35);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A finite value past 1e24 is clamped and reported. Infinities and NaN are replaced without a
  // message: an unusable start becomes 1e24 and an unusable end -1e24, so even infinity at both
  // ends gives a full, descending range.
  struct Case {
    double start, end;
    bool ok;
    double wantStart, wantEnd;
    const char16_t *message;
  } cases[] = {
      {10, -10, true, 10, -10, u""},
      {2e24, 0, false, 1e24, 0, u"Scale range must lie between 1e+24 and -1e+24."},
      {0, 0, false, 1e-35, -1e-35, u"Scale range must be greater than 2.22045e-46."},
      {inf, -inf, true, 1e24, -1e24, u""},
      {inf, inf, true, 1e24, -1e24, u""},
      {nan, 5, true, 1e24, 5, u""},
      {5, nan, true, 5, -1e24, u""},
  };
  for (const Case &c : cases) {
    double a = c.start, b = c.end;
    // The old text has to disappear even when the range is accepted, so a caller can show the
    // message without clearing it first.
    std::u16string message = u"stale";
    EXPECT_EQ(s.ValidateRange(a, b, &message), c.ok) << c.start << " " << c.end;
    EXPECT_DOUBLE_EQ(a, c.wantStart);
    EXPECT_DOUBLE_EQ(b, c.wantEnd);
    EXPECT_EQ(message, c.message);
  }

  // A span of 1e-12 about 1 is widened symmetrically to 2.22e-11, keeping the order.
  double a = 1, b = 1 + 1e-12;
  std::u16string message;
  EXPECT_FALSE(s.ValidateRange(a, b, &message));
  EXPECT_LT(a, b);
  // The smallest span is relative to the size of the values. About 1 it is the factor itself, and
  // the 2.22045e-46 reported for the zero pair above is the same factor times 1e-35.
  EXPECT_NEAR(b - a, Scale::kRelativeMinimumSpan, 1e-15);
  EXPECT_NEAR((a + b) / 2, 1 + 5e-13, 1e-15);
  EXPECT_EQ(message, u"Scale range must be greater than 2.22045e-11.");
}

TEST(ScaleRange, ModuloWrap) {
  ScaleConversion angle;
  // Values outside the range are shifted by whole turns: 725 - 720 = 5 and -10 + 360 = 350. The
  // upper end 360 is kept and not turned into 0, while a rounding remainder such as -1e-12 becomes
  // 0 instead of jumping to almost 360.
  angle.moduloRange = 360;
  struct {
    double in, out;
  } cases[] = {{370, 10}, {360, 360}, {-1e-12, 0}, {-10, 350}, {180, 180}, {725, 5}};
  for (auto c : cases) EXPECT_DOUBLE_EQ(angle.Wrap(c.in), c.out) << c.in;

  Scale s(false, 0, 0, 0, 0, true, 1e35);
  s.conversion = angle;
  // Each end is wrapped on its own, so a descending pair can come out ascending: 370 becomes 10
  // and -10 becomes 350.
  s.SetLimits(370, -10);
  EXPECT_DOUBLE_EQ(s.top, 10);
  EXPECT_DOUBLE_EQ(s.bottom, 350);
  EXPECT_DOUBLE_EQ(s.ToScaleUnits(-90), 270);
}

TEST(ScaleTicks, NiceStepAndExponent) {
  // The step is the next of 2, 5 or 10 times a power of ten that lies strictly above x, so 2 gives
  // 5 and 5 gives 10. Steps of 5 are divided into 4 minors, the others into 5.
  struct {
    double x, step;
    int minors;
  } steps[] = {{1, 2, 5},  {1.99, 2, 5},      {2, 5, 4},    {4.99, 5, 4},
               {5, 10, 5}, {0.0293, 0.05, 4}, {12.8, 20, 5}};
  for (auto c : steps) {
    int minors = 0;
    EXPECT_DOUBLE_EQ(NiceStep(c.x, &minors), c.step) << c.x;
    EXPECT_EQ(minors, c.minors) << c.x;
  }
  // The larger magnitude of the two decides, and the result is a multiple of three. From 0.001 to
  // 9999 numbers stay unscaled, 10000 moves to 3, and 0.0009 moves to -6, which makes it read 900.
  struct {
    double a, b;
    int e;
  } exps[] = {{0, 50000, 3},   {0, 9999, 0}, {0, 0, 0},    {0.001, 0, 0},
              {0.0009, 0, -6}, {-2e7, 1, 6}, {10000, 0, 3}};
  for (auto c : exps) EXPECT_EQ(EngineeringExponent(c.a, c.b), c.e) << c.a << " " << c.b;
}

TEST(ScaleTicks, ShortScaleLabelsEveryTick) {
  Vertical s(50);
  s.minTickSpacing = 8;
  s.ComputeTicks();
  EXPECT_TRUE(s.labelEveryTick);
  // 12.8 pixels over 50 / 22 pixels per unit is 5.63: a step of 10.
  EXPECT_DOUBLE_EQ(std::fabs(s.tickStep), 10);

  s.SetSize(30, 600);
  s.minTickSpacing = 8;
  s.ComputeTicks();
  EXPECT_FALSE(s.labelEveryTick);
  // At 600 / 22 = 27.3 pixels per unit, 8 pixels are 0.293 units, and the next step up is 0.5 with
  // its 4 minors.
  EXPECT_DOUBLE_EQ(std::fabs(s.tickStep), 0.5);
  EXPECT_EQ(s.minorsPerMajor, 4);
}

TEST(ScaleTicks, LabelsUseExponentAndNeverShowMinusZero) {
  Vertical s(300);
  s.SetRange(50000, 0);
  EXPECT_EQ(s.labelExponent, 3);
  EXPECT_EQ(s.FormatLabel(20000), u"20");
  s.SetRange(9999, 0);
  EXPECT_EQ(s.labelExponent, 0);

  s.labelExponent = 0;
  s.labelDecimals = 1;
  EXPECT_EQ(s.FormatLabel(-1e-17), u"0.0");
  // Rounding to one decimal would give "-0.0" here, so the sign is dropped. -0.05 rounds to a
  // value that is not zero and keeps its sign.
  EXPECT_EQ(s.FormatLabel(-0.04), u"0.0");
  EXPECT_EQ(s.FormatLabel(-0.05), u"-0.1");
}

TEST(ScaleTicks, TickListsAndMerge) {
  Vertical s(400);
  s.SetRange(10, -10);
  ASSERT_GT(s.TickMarkCount(), 0);
  // Positions fall strictly from the far end of the pixel axis to its start, so a repeated tick
  // would fail here as well as a misplaced one.
  for (const auto *list : {&s.majorTicks, &s.allTicks})
    for (size_t i = 1; i < list->size(); ++i) EXPECT_GT((*list)[i - 1], (*list)[i]);
  // One position beyond each end.
  EXPECT_GT(s.allTicks.front(), s.pixelLength);
  EXPECT_LT(s.allTicks.back(), 0);

  // Room for both lists together, so the merge cannot be cut short even if the lists shared no
  // tick.
  std::vector<ScaleTick> ticks(s.majorTicks.size() + s.allTicks.size());
  int n = 0;
  s.TickMarks(int(ticks.size()), ticks.data(), &n);
  // Majors also in the all-ticks list are reported once, as kind 2.
  EXPECT_EQ(size_t(n), s.allTicks.size());
  int majors = 0;
  for (int i = 0; i < n; ++i) {
    if (i) {
      EXPECT_GT(ticks[i - 1].pixel, ticks[i].pixel);
    }
    majors += ticks[i].kind == 2;
  }
  EXPECT_GE(majors, int(s.majorTicks.size()) - 2);

  s.options |= Scale::kTicksWithMargin;
  s.startMargin = 5;
  // With room for one tick, TickMarks stops there and reports 1. It is the same tick as before,
  // moved by the margin of 5 because the option is now set.
  ScaleTick first{};
  s.TickMarks(1, &first, &n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(first.pixel, ticks[0].pixel + 5);
}

TEST(ScaleTicks, FarAwayRangeDrawsNothing) {
  // The first tick 10,000 or more steps beyond the end stops the walk.
  Vertical s(400);
  s.SetRangeDirect(1e6, 999999);
  // Puts the walk's starting point a billion pixels away, so reaching the 400 visible ones step by
  // step would take far too long. The limit keeps the list near 10,000 entries.
  s.firstTickPixel = 1e9;
  s.Draw(nullptr, nullptr, true);
  EXPECT_LE(s.allTicks.size(), 10002u);
}

TEST(ScaleDraw, HorizontalLabelsNeverOverlap) {
  Scale s(false, 0, 0, 0, 0, false, 1e35);
  s.SetSize(300, 30);
  s.SetRange(1e7, 1.00002e7);  // wide labels, close ticks
  HDC dc = qv::gdi::CreateRecordingDC(400, 60);
  s.Draw(dc, nullptr, false);
  std::vector<std::pair<int, int>> spans;  // left, right of each drawn label
  // Text can be measured correctly only with the font the labels were drawn in. The old font is
  // selected again before the context is deleted.
  HGDIOBJ old = SelectObject(dc, s.GetFont(Scale::kNormalFont));
  for (const auto &call : qv::gdi::RecordedCalls(dc)) {
    if (call.name.find("TextOut") == std::string::npos) continue;
    SIZE size{};
    GetTextExtentPoint32W(dc, call.text.c_str(), int(call.text.size()), &size);
    // The recorded x is the centre of a label, so its left edge is half the text width before it.
    int left = int(call.args[0]) - size.cx / 2;
    spans.push_back({left, left + size.cx});
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  // With fewer than two labels the overlap loop would compare nothing and pass.
  ASSERT_GE(spans.size(), 2u);
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i) EXPECT_LT(spans[i - 1].second, spans[i].first);
}

// Labels at the ends of a horizontal scale (0 and 10 on a scale from 0 to 10) are drawn
// whole inside it, moved inward from their ticks.
TEST(ScaleDraw, HorizontalEndLabelsStayInside) {
  Scale s(false, 0, 0, 0, 0, false, 1e35);
  s.SetSize(300, 30);
  s.SetRange(0, 10);
  HDC dc = qv::gdi::CreateRecordingDC(400, 60);
  s.Draw(dc, nullptr, false);
  HGDIOBJ old = SelectObject(dc, s.GetFont(Scale::kNormalFont));
  // These starting values lie beyond any real coordinate, so the first label replaces both. If
  // nothing were drawn they would satisfy the limits below, which is why the texts are checked
  // too.
  int leftmost = 1 << 30, rightmost = -(1 << 30);
  std::vector<std::u16string> texts;
  for (const auto &call : qv::gdi::RecordedCalls(dc)) {
    if (call.name.find("TextOut") == std::string::npos) continue;
    SIZE size{};
    GetTextExtentPoint32W(dc, call.text.c_str(), int(call.text.size()), &size);
    const int left = int(call.args[0]) - size.cx / 2;
    leftmost = std::min(leftmost, left);
    rightmost = std::max(rightmost, left + size.cx);
    texts.push_back(call.text);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"10"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"0"), texts.end());
  EXPECT_GE(leftmost, 0);
  // The limit is the scale's length. The device context is 400 wide, so a label running past 300
  // would be recorded and noticed.
  EXPECT_LE(rightmost, 300);
}

TEST(ScaleDraw, VerticalDrawsTicksAndLabelsOnItsSide) {
  for (bool far : {false, true}) {
    Scale s(far, 0, 0, 0, 0, true, 1e35);
    RECT r{10, 20, 50, 520};
    s.SetRect(r);
    s.SetRange(10, -10);
    HDC dc = qv::gdi::CreateRecordingDC(100, 300);
    s.Draw(dc, nullptr, false);
    int lines = 0, texts = 0;
    for (const auto &call : qv::gdi::RecordedCalls(dc)) {
      if (call.name == "LineTo") {
        ++lines;
        // A near-side scale draws its ticks to the right of its left edge at 10. On a far-side
        // scale no tick ends beyond the right edge at 50.
        EXPECT_EQ(call.args[0] > (far ? 50 : 10), !far);
      } else if (call.name.find("TextOut") != std::string::npos) {
        ++texts;
        EXPECT_EQ(call.state.textAlign, far ? (TA_BASELINE | TA_RIGHT) : (TA_BASELINE | TA_LEFT));
      }
    }
    DeleteDC(dc);
    // Minor ticks have a line but no text, so there must be more lines than labels.
    EXPECT_GT(lines, texts);
    EXPECT_GE(texts, 2);
  }
}

TEST(ScaleDraw, HiddenDrawsNothing) {
  Scale s(false, 0, 0, 0, 0, true, 1e35);
  s.SetSize(30, 1);
  EXPECT_TRUE(s.hidden);
  HDC dc = qv::gdi::CreateRecordingDC(100, 100);
  s.Draw(dc, nullptr, false);
  // The list has to be completely empty, so a hidden scale must return before it makes any
  // recorded call on the device context.
  EXPECT_TRUE(qv::gdi::RecordedCalls(dc).empty());
  DeleteDC(dc);
}

TEST(ScalePresets, InvertFullAndHalf) {
  Vertical s(200);
  s.SetDisplayRange(7, -3);
  s.Invert();
  EXPECT_DOUBLE_EQ(s.top, -3);
  EXPECT_DOUBLE_EQ(s.bottom, 7);
  s.Invert();
  EXPECT_DOUBLE_EQ(s.top, 7);
  EXPECT_DOUBLE_EQ(s.bottom, -3);

  s.FullRange();
  EXPECT_EQ(s.presetIndex, 0);
  EXPECT_DOUBLE_EQ(s.top, 32000);
  s.UpperHalfRange();
  EXPECT_EQ(s.presetIndex, 2);
  EXPECT_DOUBLE_EQ(s.top, 32000);
  EXPECT_DOUBLE_EQ(s.bottom, 0);

  // A negative multiplier still puts the larger converted value at the start.
  ScaleConversion negate;
  negate.multiplier = -2;
  s.SetUnits(negate);
  // The data limits 32000 and -32000 become -64000 and 64000 when multiplied by -2, and the ends
  // are then ordered by converted value.
  s.FullRange();
  EXPECT_DOUBLE_EQ(s.top, 64000);
  EXPECT_DOUBLE_EQ(s.bottom, -64000);
  s.UpperHalfRange();  // data 32000..0 reads 0 at the start
  EXPECT_DOUBLE_EQ(s.top, 0);
  EXPECT_DOUBLE_EQ(s.bottom, -64000);

  Scale h(false, 0, 0, 0, 0, false, 1e35);
  h.SetSize(200, 30);
  h.SetDisplayRange(5, 1);  // (upper, lower): the left end takes the lower value
  EXPECT_DOUBLE_EQ(h.top, 1);
  EXPECT_DOUBLE_EQ(h.bottom, 5);
  double a, b;
  // The pair comes back as (upper, lower) although the horizontal scale stores it the other way
  // round in top and bottom.
  h.GetDisplayRange(a, b);
  EXPECT_DOUBLE_EQ(a, 5);
  EXPECT_DOUBLE_EQ(b, 1);
}

namespace {

struct AutoScaled : Scale {
  AutoScaled() : Scale(false, 0, 0, 0, 0, true, 1e35) { SetSize(30, 200); }
  HRESULT GetDataRange(double *hi, double *lo, bool *converted, void *) override {
    // S_FALSE passes a SUCCEEDED test, so the caller has to compare with S_OK to notice that there
    // is no data. AutoScale then falls back to the full range, as the end of the next test shows.
    if (fail) return S_FALSE;
    *hi = top_;
    *lo = bottom_;
    *converted = false;
    return S_OK;
  }
  bool fail = false;
  double top_ = 0, bottom_ = 0;
};

}  // namespace

TEST(ScalePresets, AutoScaleMargins) {
  AutoScaled s;
  // A tenth of the span is added at each end: 0 to 10 becomes -1 to 11. Equal values have no span,
  // so a tenth of their magnitude is used, 0.5 for both 5 and -5. Zero has neither and gets 10 on
  // each side.
  struct {
    double hi, lo, wantTop, wantBottom;
  } cases[] = {{10, 0, 11, -1}, {0, 0, 10, -10}, {5, 5, 5.5, 4.5}, {-5, -5, -4.5, -5.5}};
  for (auto c : cases) {
    s.top_ = c.hi;
    s.bottom_ = c.lo;
    s.AutoScale();
    EXPECT_EQ(s.presetIndex, 1);
    EXPECT_DOUBLE_EQ(s.top, c.wantTop);
    EXPECT_DOUBLE_EQ(s.bottom, c.wantBottom);
  }
  s.fail = true;
  s.AutoScale();
  EXPECT_EQ(s.presetIndex, 0);
  EXPECT_DOUBLE_EQ(s.top, 32000);
}

TEST(ScaleGeometry, SizeLimitsMagnification) {
  Scale s(false, 0, 0, 0, 0, true, 100);
  s.SetSize(30, 200);
  s.SetRangeDirect(1, 0);  // 200 pixels per unit
  // Keeping 0 to 1 over 300 pixels would need 300 pixels per unit, above the cap of 100. The span
  // therefore grows to 300 / 100 = 3 about the old middle 0.5, which gives 2 to -1.
  s.SetSize(30, 300);
  EXPECT_DOUBLE_EQ(std::fabs(s.pixelsPerDataUnit), 100);
  EXPECT_DOUBLE_EQ(s.top - s.bottom, 3);
  EXPECT_DOUBLE_EQ((s.top + s.bottom) / 2, 0.5);
}

TEST(ScaleGeometry, PixelGeometryAndUnits) {
  Vertical s(100);
  // The end follows from the other values: 2 + 100 / -10 = -8. The last argument is simply stored.
  s.SetPixelGeometry(-10, 2, 100, 7);
  EXPECT_EQ(s.geometryFlag, 7);
  EXPECT_FALSE(s.lengthSet);
  EXPECT_DOUBLE_EQ(s.top, 2);
  EXPECT_DOUBLE_EQ(s.bottom, -8);

  ScaleConversion mv;
  mv.multiplier = 1000;
  mv.unitText = u"mV";
  s.SetUnits(mv);
  double a, b;
  s.GetDisplayRange(a, b);
  // The display range stays in data units, while top and bottom hold converted values: 2 becomes
  // 2000 with the multiplier of 1000.
  EXPECT_DOUBLE_EQ(a, 2);
  EXPECT_DOUBLE_EQ(b, -8);
  EXPECT_DOUBLE_EQ(s.top, 2000);
}

TEST(ScaleConversionTest, FromUnits) {
  ScaleConversion none{UnitConvHandle()};
  EXPECT_EQ(none.multiplier, 1);
  UnitConvHandle identity;
  UnitConvHandle::InitDefault(identity);
  double so[2];
  ASSERT_EQ(identity->GetScaleAndOffset(kUnitsConvPrefixed, so), S_OK);
  ScaleConversion c(identity);
  EXPECT_EQ(c.multiplier, so[0]);
  EXPECT_EQ(c.offset, so[1]);
  EXPECT_EQ(c.moduloRange, 0);
}

TEST(ScaleRandom, NeverNaNNorPastMagnification) {
  // The fixed seed repeats the same run each time, so the step number in a failure message can be
  // reproduced. One scale lives through all 3000 steps, so odd states build on each other.
  std::mt19937 rng(54);
  // The exponents reach past the 1e24 limit at one end and below 1e-35 at the other, so clamping
  // and widening both get exercised.
  std::uniform_real_distribution<double> expo(-40, 30), unit(-1, 1);
  std::uniform_int_distribution<int> size(0, 2000), op(0, 5);
  auto value = [&] { return unit(rng) * std::pow(10.0, expo(rng)); };
  for (bool vertical : {true, false}) {
    Scale s(false, 3, 2, 0, 0, vertical, 1e12);
    for (int i = 0; i < 3000; ++i) {
      switch (op(rng)) {
        case 0:
          s.SetSize(size(rng), size(rng));
          if (!s.hidden) {
            // The cap is checked right after a resize, and only while the scale is visible. The
            // small relative allowance covers rounding in the division.
            ASSERT_LE(std::fabs(s.pixelsPerDataUnit), 1e12 * (1 + 1e-12))
                << i << " " << s.top << " " << s.bottom << " " << s.span << " " << s.pixelLength
                << " " << s.pixelsPerUnit;
          }
          break;
        case 1:
          s.SetRange(value(), value());
          break;
        case 2:
          s.SetDisplayRange(value(), value());
          break;
        case 3:
          s.Invert();
          break;
        case 4:
          s.SetPixelGeometry(value(), value(), size(rng), 0);
          break;
        default:
          s.FullRange();
          break;
      }
      // Works out the ticks anew after every operation, so the checks below see values that belong
      // to the current range.
      s.Draw(nullptr, nullptr, true);
      ASSERT_TRUE(std::isfinite(s.top) && std::isfinite(s.bottom)) << i;
      ASSERT_TRUE(std::isfinite(s.pixelsPerUnit) && std::isfinite(s.tickStep)) << i;
      ASSERT_FALSE(std::isnan(s.pixelsPerDataUnit)) << i;
      // Allows one tick per pixel plus the 10,000 steps after which the walk gives up, with a few
      // to spare.
      ASSERT_LE(s.allTicks.size(), size_t(s.pixelLength) + 10003) << i;
    }
  }
}

TEST(TrevoScaleTest, RangeAndUnitsAndLabelSpace) {
  TrevoScale s;
  EXPECT_TRUE(s.vertical);
  EXPECT_TRUE(s.farSide);
  EXPECT_EQ(s.conversion.multiplier, 1);
  s.SetRangeAndUnits(5, -5, UnitConvHandle(), 100);
  EXPECT_FALSE(s.hidden);
  EXPECT_DOUBLE_EQ(s.top, 5);
  EXPECT_DOUBLE_EQ(s.bottom, -5);
  // 100 pixels for a change of -10 units is -10 pixels per unit. The sign is negative because
  // values fall as the pixel position grows.
  EXPECT_DOUBLE_EQ(s.pixelsPerUnit, -10);
  EXPECT_DOUBLE_EQ(s.originValue, 5);
  EXPECT_GT(s.TickMarkCount(), 0);

  // The arguments are pixels per unit, start value, units and length, so the end is 1 + 40 / -20 =
  // -1.
  s.SetFromChannel(-20, 1, UnitConvHandle(), 40);
  EXPECT_DOUBLE_EQ(s.top, 1);
  EXPECT_DOUBLE_EQ(s.bottom, -1);
  EXPECT_GT(s.LabelSpace(4, nullptr), s.LabelSpace(1, nullptr));
  EXPECT_GT(ScaleLabelWidth(), 6);
}

TEST(TrevoScaleTest, RangeAndUnitsRoutesThePairByOrientation) {
  struct Row {
    bool vertical;
    double first, second;
    double top, bottom, k;
  };
  // A vertical scale starts at the pair's first value, a horizontal one at its second.
  const Row rows[] = {{true, 8, 2, 8, 2, -10}, {false, 8, 2, 2, 8, 10}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.vertical);
    TrevoScale s(true, 0, 0, r.vertical, 1e35);
    s.SetRangeAndUnits(r.first, r.second, UnitConvHandle(), 60);
    EXPECT_DOUBLE_EQ(s.top, r.top);
    EXPECT_DOUBLE_EQ(s.bottom, r.bottom);
    EXPECT_DOUBLE_EQ(s.pixelsPerUnit, r.k);
    EXPECT_EQ(s.pixelLength, 60);
    EXPECT_DOUBLE_EQ(s.originValue, r.top);
    double a = 0, b = 0;
    s.GetDisplayRange(a, b);
    EXPECT_DOUBLE_EQ(a, r.first);
    EXPECT_DOUBLE_EQ(b, r.second);
  }
}

TEST(TrevoScaleTest, EqualDataLimitsArePartedByTheSmallestStep) {
  struct Row {
    double value;
    bool vertical;
  };
  const Row rows[] = {{1, true}, {0, true}, {1, false}, {-1, true}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.value);
    TrevoScale s(true, 0, 0, r.vertical, 1e35);
    // Gives the scale a length and a valid range first, so that the factor checked at the end has
    // something to be calculated from.
    s.SetRangeAndUnits(5, -5, UnitConvHandle(), 100);
    s.SetDataLimits(r.value, r.value);
    // The step is an absolute 2^-52 in each direction, so it also parts two zeros. For the values
    // in the table the sums are exactly representable, and the differences come out exact.
    const double d = std::ldexp(1.0, -52);
    // Data start not below its end: the start lies above, the span is positive.
    EXPECT_DOUBLE_EQ(s.top - r.value, d);
    EXPECT_DOUBLE_EQ(r.value - s.bottom, d);
    EXPECT_GT(s.span, 0);
    EXPECT_TRUE(std::isfinite(s.pixelsPerUnit));
  }
}
