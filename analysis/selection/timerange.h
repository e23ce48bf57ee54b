// What the Set Selection dialog's time view computes, without its window: the range it edits
// (TimeRange), the calendar conversions of its time-of-day layouts, the fields it shows for a
// range, the range it reads from typed fields, the lock rule, moving by ticks, the active
// point, and the shown and enabled state of the controls it manages.
//
// Positions are data positions, record in the high 32 bits and tick in the low; a range's end
// is exclusive and a range whose start equals its end is the active point. Times are read
// from the record data in its three time bases (from the start of the file, from the start of
// the block, absolute seconds since 1970). GUI thread only; the record data is not owned.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "data/recording/datainterfaces.h"

namespace ZELTimeGUI {

struct TimeRange {
  LONGLONG start = 0;
  LONGLONG end = 1;
  bool valid = false;
  bool IsPoint() const { return valid && start == end; }
  bool Spans() const { return valid && (start >> 32) != (end >> 32); }
  bool operator==(const TimeRange &) const = default;
};

inline constexpr LONGLONG Position(LONG record, LONG tick) {
  return LONGLONG(ULONGLONG(DWORD(record)) << 32 | DWORD(tick));
}
inline constexpr LONG RecordOf(LONGLONG p) { return LONG(ULONGLONG(p) >> 32); }
inline constexpr LONG TickOf(LONGLONG p) { return LONG(DWORD(ULONGLONG(p))); }

// The Julian day number of 1970-01-01.
inline constexpr LONG kUnixDayNumber = 2440588;

struct CalendarDate {
  int year = 0, month = 0, day = 0;
  bool operator==(const CalendarDate &) const = default;
};

// floor(seconds / 86400) + 2440588.
LONG DayNumberOfSeconds(double seconds);
// The Gregorian date of a Julian day number, and back.
CalendarDate DateOfDayNumber(LONG dayNumber);
LONG DayNumberOfDate(const CalendarDate &date);

enum Mode { FromStartOfBlock = 0, FromStartOfFile = 1, TimeOfDay = 2 };
enum Group { StartGroup = 1, EndGroup = 2, DurationGroup = 3 };

// What the fields show of a range, or what the user typed in them. Block and days fields hold
// whole numbers (typed ones are rounded, halves away from zero).
struct Fields {
  double startBlock = 1, endBlock = 1;
  double startDays = 0, endDays = 0, durationDays = 0;
  std::optional<CalendarDate> startDate, endDate;  // none: the picker shows no date
  double startTime = 0, endTime = 0, durationTime = 0;
  double resolution = 0;      // seconds per tick for the time fields; 0 when unknown
  bool durationShown = true;  // false for a range across records
};

// The controls the view shows or enables, in the order of its state table (1-based numbers).
enum Control {
  StartBlock = 1,
  EndBlock,
  StartDays,
  EndDays,
  DurationDays,
  StartDate,
  EndDate,
  StartTime,
  EndTime,
  DurationTime,
  TimeLabel,
  DaysLabel,
  DiscDurLabel,
  ActivePointBox,
  LockedBox,
  ChannelPickerBox,
  NoSelectionText,
  EndLabel,
  DurationLabel,
  StartSpin,
  EndSpin,
  kControlCount = EndSpin
};
struct ControlState {
  bool shown = true;
  bool enabled = true;
  bool operator==(const ControlState &) const = default;
};
using ControlStates = std::array<ControlState, kControlCount + 1>;  // index 0 unused

class TimeRangeEditor {
 public:
  // data may be null (no records).
  TimeRangeEditor(IRecordData *data, Mode mode, bool seconds, bool clock);

  TimeRange range;
  bool locked = false;
  Mode mode;
  bool seconds;  // SECS layouts; HMS otherwise
  bool clock;    // times of day include the records' UTC offsets

  void SetData(IRecordData *data);
  IRecordData *Data() const { return m_data; }
  // The unset value (NaN) when the data gives record 0's time information, else the given
  // machine offset.
  double DefaultUtcOffset() const { return m_defaultOffset; }
  void SetMachineUtcOffset(double seconds);

  // A negative start becomes 0 and an end past the data's end the end; without records the
  // range becomes not valid.
  void Normalise();

  // The fields for the current range.
  Fields Shown() const;

  // The range read from the fields, the typed duration and whether the range is exact.
  struct Reading {
    TimeRange range;
    double duration = 0;
    bool exact = true;
  };
  Reading Read(const Fields &typed) const;

  // Applies a group: from the fields typed (old null), or with the range already changed by
  // a move (old: the range before it). field: the control number of the field whose timer
  // fired, 0 for a focus loss, a date picked or a move. The result says whether the range
  // was applied and whether start and end changed.
  struct Applied {
    bool applied = false;
    bool startChanged = false;
    bool endChanged = false;
  };
  Applied Apply(Group group, const Fields &typed, const TimeRange *old, int field);

  // Moves by ticks (positive to the right); with the lock the other end may move instead.
  Applied MoveStart(LONGLONG step);
  Applied MoveEnd(LONGLONG step);

  // The dialog's "Active point" box.
  Applied SetActivePoint(bool on);

  ControlStates States() const;

  // Time of a position in a base (1 file, 2 block, 3 absolute); the UTC offset of base 3.
  std::optional<double> TimeOf(LONGLONG position, DWORD base, double *offset = nullptr) const;
  // The position of a time in base 1 or 3 (file or absolute); exact when a record holds it.
  LONGLONG PositionOfTime(double time, DWORD base, bool *exact) const;

 private:
  DWORD Records() const;
  LONG Length(LONG record) const;
  double Interval(LONG record) const;
  LONGLONG EndPosition() const;
  LONGLONG TotalTicks() const;
  LONGLONG StepForward(LONGLONG p) const;
  LONGLONG StepBack(LONGLONG p) const;
  LONGLONG MoveInRecord(LONGLONG p, double seconds) const;
  double DurationOf(const TimeRange &r) const;
  bool Usable(const TimeRange &r) const;
  // False when the rule rejects the range.
  bool LockRule(TimeRange &r, double typed, const TimeRange &old, Group group) const;
  LONGLONG StoreEnd(LONGLONG p) const;

  IRecordData *m_data = nullptr;
  double m_defaultOffset;
  double m_machineOffset = 0;
  TimeRange m_saved;
  bool m_hasSaved = false;
};

}  // namespace ZELTimeGUI
