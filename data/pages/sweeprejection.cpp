/*
 * Decides whether a sweep is thrown out because too many samples of one channel are clipped or
 * outside the limits, or because it is too short. Feed counts samples as they are read, and
 * IsRejected turns the counts into shares, so it belongs after the sweep's last Feed. Neither
 * resets the counts.
 */
#include "data/pages/sweeprejection.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace ZELData {

SweepRejectionCheck::SweepRejectionCheck(const PageTriggerSettings &settings, IEnumFloatEx *values,
                                         double rawTop, double rawBottom, double scale,
                                         double offset)
    : m_settings(settings), m_rawTop(rawTop), m_rawBottom(rawBottom) {
  const SweepRejectionSettings &r = settings.rejection;
  if (r.rejectionChannel >= 0) {
    m_values.Attach(values);
    m_scale = scale;
    m_offset = offset;
  }
  m_lower = r.lowerLimitOn ? r.lowerLimit : -DBL_MAX;
  m_upper = r.upperLimitOn ? r.upperLimit : DBL_MAX;
}

void SweepRejectionCheck::Feed(LONG n) {
  const SweepRejectionSettings &r = m_settings.rejection;
  if (r.rejectionChannel < 0 || !m_values.Source()) return;
  const bool limits = r.upperLimitOn || r.lowerLimitOn;
  for (LONG i = 0; i < n; ++i) {
    if (!m_values.HasUnread() && !m_values.Refill()) return;
    const float v = m_values.Take();
    if (r.rejectClippedSweeps) {
      const double raw = m_scale != 0.0 ? v / m_scale - m_offset : 0.0;
      // All exponent bits set means infinity or NaN; NaN would slip through the comparisons below.
      const bool special = (std::bit_cast<uint32_t>(v) & 0x7F800000u) == 0x7F800000u;
      if (special || raw <= m_rawBottom + 0.5 || raw >= m_rawTop - 0.5) ++m_clipped;
    }
    if (limits) {
      if (v < m_lower) ++m_below;
      if (v > m_upper) ++m_above;
    }
    ++m_seen;
  }
}

bool SweepRejectionCheck::IsRejected(const SweepPageExtent &page) const {
  const SweepRejectionSettings &r = m_settings.rejection;
  if (r.rejectionChannel >= 0) {
    const double seen = m_seen;
    // Of 1000 samples, 30 above, 20 below and 40 clipped give 5 percent, the larger share, not 9.
    const double share = std::max((double(m_above) + m_below) / seen, m_clipped / seen);
    if (share > r.allowedOutOfRangePercent * 0.01) return true;
  }
  if (!r.rejectShortSweeps) return false;
  // The short-sweep test counts comments among the triggered sources.
  const LONG source = m_settings.triggerSource;
  double full;
  if (source >= 0 || (source >= -5 && source <= -2)) {
    full = std::trunc((m_settings.preTrigger + m_settings.postTrigger) / page.smallestTickPeriod);
  } else {
    full = page.longestTicks;
  }
  // With a minimum of 80 percent, 700 of 1000 ticks are too short.
  return r.minimumLengthPercent * 0.01 > m_seen / full;
}

}  // namespace ZELData
