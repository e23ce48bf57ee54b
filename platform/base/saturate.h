// A floating value taken from a file or a message as an integer: one conversion with no undefined
// case. Values beyond the integer's range give its nearest end, infinities included; NaN has no
// nearest end, so each caller says what it means there.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace qv {

// v truncated towards zero into T; NaN gives ifNaN.
template <class T>
constexpr T SaturatingCast(double v, T ifNaN) noexcept {
  static_assert(std::is_integral_v<T>);
  using L = std::numeric_limits<T>;
  if (v != v) return ifNaN;
  // Both ends are powers of two (or zero) and exact as doubles; max() + 1 is the first value out.
  constexpr double kBeyond = double(L::max() / 2 + 1) * 2.0;
  if (v >= kBeyond) return L::max();
  if (v <= double(L::min())) return L::min();
  return T(v);
}

// v rounded half up (floor(v + 0.5)) into T; NaN gives ifNaN.
template <class T>
T SaturatingRound(double v, T ifNaN) noexcept {
  return SaturatingCast<T>(std::floor(v + 0.5), ifNaN);
}

}  // namespace qv
