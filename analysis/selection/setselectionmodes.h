// What the Set Selection dialog takes from the document's time display word, the time view
// template of each mode and format, and the acceleration of its spin buttons.
#pragma once

#include "platform/base/wintypes.h"

namespace SetSelection {

// Combo index of the time display word's low byte: 1 (from start of file) -> 1, 2 (from start
// of block) -> 0, 3 (time of day) -> 2; any other byte keeps the current index.
inline int ModeIndexOfTimeDisplay(DWORD word, int current) {
  switch (word & 0xFF) {
    case 1:
      return 1;
    case 2:
      return 0;
    case 3:
      return 2;
    default:
      return current;
  }
}
inline bool AsSecondsDefaultOf(DWORD word) { return (word & 0x80000000u) != 0; }
inline bool ClockFlagOf(DWORD word) { return (word & 0x40000000u) != 0; }

// The dialog template of the time view for a mode index (0 block, 1 file, 2 time of day).
inline const char16_t *TimeViewTemplate(int mode, bool seconds) {
  static const char16_t *const names[3][2] = {{u"STARTOFBLOCKVIEWHMS", u"STARTOFBLOCKVIEWSECS"},
                                              {u"STARTOFFILEVIEWHMS", u"STARTOFFILEVIEWSECS"},
                                              {u"TIMEOFDAYVIEWHMS", u"TIMEOFDAYVIEWSECS"}};
  if (mode < 0 || mode > 2) mode = 1;
  return names[mode][seconds ? 1 : 0];
}

// One spin button's acceleration: a notification less than 100 ms after the previous one
// counts as a repeat; from the 15th on the step is multiplied by 5 * 2^(n - 1), n = count / 15.
struct SpinAccelerator {
  static constexpr DWORD kRepeatGap = 100;  // ms
  DWORD last = 0;
  LONG count = 0;

  // The step for a notification at now (milliseconds) with the given step.
  LONGLONG Step(DWORD now, LONGLONG step) {
    if (count > 0 && now - last < kRepeatGap)
      ++count;
    else
      count = 1;
    last = now;
    const LONG n = count / 15;
    if (n < 1) return step;
    const int shift = n - 1 < 40 ? n - 1 : 40;
    return step * 5 * (LONGLONG(1) << shift);
  }
};

}  // namespace SetSelection
