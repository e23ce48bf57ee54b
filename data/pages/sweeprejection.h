// The sweep-rejection check: watches the rejection channel's values while a sub-page grows
// and decides, when it closes, whether the sub-page is left out of its page's average.
#pragma once

#include "data/enums/bufferedreader.h"
#include "data/pages/triggersettings.h"

namespace ZELData {

// What the short-sweep test needs of the page whose last sub-page is under test.
struct SweepPageExtent {
  // The smallest tick period (seconds) of the page's sub-pages.
  double smallestTickPeriod = 0.0;
  // The largest length in ticks (before plus after the trigger) of the page's sub-pages.
  LONG longestTicks = 0;
};

class SweepRejectionCheck {
 public:
  // values: the rejection channel's values from the sub-page's start (referenced; null when
  // none could be made); rawTop and rawBottom: the raw range of the channel's units
  // conversion; scale and offset: its raw scaling.
  SweepRejectionCheck(const PageTriggerSettings &settings, IEnumFloatEx *values, double rawTop,
                      double rawBottom, double scale, double offset);
  SweepRejectionCheck(const SweepRejectionCheck &) = delete;
  SweepRejectionCheck &operator=(const SweepRejectionCheck &) = delete;

  // Reads and counts up to n values.
  void Feed(LONG n);
  // The sub-page's real length in ticks, set when it closes.
  void SetSeen(LONG n) { m_seen = n; }
  bool IsRejected(const SweepPageExtent &page) const;

  LONG Seen() const { return m_seen; }
  LONG Below() const { return m_below; }
  LONG Above() const { return m_above; }
  LONG Clipped() const { return m_clipped; }

 private:
  const PageTriggerSettings &m_settings;
  LONG m_seen = 0;
  LONG m_below = 0;
  LONG m_above = 0;
  LONG m_clipped = 0;
  double m_lower;
  double m_upper;
  double m_rawTop;
  double m_rawBottom;
  BufferedFloatEnumerator m_values;
  double m_scale = 1.0;
  double m_offset = 0.0;
};

}  // namespace ZELData
