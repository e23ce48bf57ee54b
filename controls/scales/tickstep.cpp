/*
 * Rounds tick steps up to a fixed set of factors and pulls values or range ends onto a regular
 * grid; a grid that is off leaves its input unchanged.
 */
#include "controls/scales/tickstep.h"

#include <cmath>

namespace {

int RoundStep(double &step, int low, int mid, int high) {
  if (!(step > 0) || !std::isfinite(step)) return 0;
  double b = std::pow(10.0, std::floor(std::log10(step)));
  // The added half moves the limits down: 1.6 becomes 2.1, past 2, so the decimal step is 5.
  double m = step / b + 0.5;
  int c = m <= low ? low : m <= mid ? mid : high;
  step = c * b;
  return c;
}

}  // namespace

int TickStep::RoundDecimal(double &step) { return RoundStep(step, 2, 5, 10); }
int TickStep::RoundClock(double &step) { return RoundStep(step, 2, 6, 12); }

double SnapGrid::Round(double v) const {
  if (!IsOn()) return v;
  return std::floor((v + step / 2 - base) / step) * step + base;
}

double SnapGrid::SnapValue(double v, double pixelsPerUnit) const {
  if (!IsOn()) return v;
  // fmod keeps the sign of v - base, so the remainder is folded into half a step either way.
  double c = std::fmod(v - base, step);
  if (c < -step / 2) c += step;
  if (c > step / 2) c -= step;
  if (std::fabs(c) < step / 2 && std::fabs(c * pixelsPerUnit) < 10) v -= c;
  return v;
}

void SnapGrid::SnapRange(double &first, double &second, bool rounding) const {
  if (!IsOn()) return;
  double a = rounding ? Round(first) : first, b = rounding ? Round(second) : second;
  if (std::fabs(a - b) < step / 2) {
    // e carries the original order of the ends, so moving one of them never swaps the two.
    double e = std::copysign(step, first - second);
    if (std::fabs(b - second) > std::fabs(a - first)) {
      first = a;
      second = a - e;
    } else {
      first = b + e;
      second = b;
    }
  } else {
    first = a;
    second = b;
  }
}
