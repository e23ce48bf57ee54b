/*
 * Converts a selected range to field values and typed values back to a range, over records that
 * may have gaps between them. Going out, Shown asks TimeOf for the time of each end and splits it
 * into block, days, date and time. Coming in, Read builds a candidate range, LockRule adjusts it
 * and Apply decides whether it is stored; the two move methods change the range first and hand
 * Apply the old one. Fields show the last selected tick while the stored end is exclusive, so
 * StepBack on the way out and StoreEnd on the way in must stay paired.
 */
#include "analysis/selection/timerange.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/recording/datapositions.h"

namespace ZELTimeGUI {

namespace {

constexpr double kDay = 86400;
// In seconds. The slack for comparing a typed time with a tick's time, and the least shortfall
// LockRule reacts to.
constexpr double kExactness = 1e-7;

// NaN compares unequal even to itself, so test for this value with std::isfinite and not with ==.
double Unset() { return std::numeric_limits<double>::quiet_NaN(); }

// Halves away from zero.
LONG Whole(double v) { return LONG(std::round(v)); }

// floor keeps the time within one day even for negative input: 90061 s gives 1 day and 3661 s, and
// -1 s gives day -1 and 86399 s. Seconds layouts keep the whole time in one field.
void SplitDays(double t, bool hms, double *days, double *time) {
  if (!hms) {
    *days = 0;
    *time = t;
    return;
  }
  *days = std::floor(t / kDay);
  *time = t - *days * kDay;
}

}  // namespace

// Rounds down, not towards zero, so that -1 s belongs to the day before 1970-01-01, number
// 2440587.
LONG DayNumberOfSeconds(double seconds) {
  return LONG(std::floor(seconds / kDay)) + kUnixDayNumber;
}

CalendarDate DateOfDayNumber(LONG jdn) {
  // March-based years in 400-year cycles of 146097 days, 4-year cycles of 1461 days and
  // 5-month cycles of 153 days.
  const long long a = (long long)jdn + 32044;
  const long long b = (4 * a + 3) / 146097;
  const long long c = a - 146097 * b / 4;
  const long long d = (4 * c + 3) / 1461;
  const long long e = c - 1461 * d / 4;
  // Months count from March as 0, so January is 10 and February 11, and m / 10 carries those two
  // into the next year. Day number 2440588 gives b = 67, d = 69, e = 306 and m = 10, which is
  // 1970-01-01.
  const long long m = (5 * e + 2) / 153;
  CalendarDate date;
  date.day = int(e - (153 * m + 2) / 5 + 1);
  date.month = int(m + 3 - 12 * (m / 10));
  date.year = int(100 * b + d - 4800 + m / 10);
  return date;
}

// Here a is 1 for January and February, which count as months 10 and 11 of the year before.
// 1970-01-01 gives y = 6769 and m = 10, and the sum is 2440588.
LONG DayNumberOfDate(const CalendarDate &date) {
  const long long a = (14 - date.month) / 12;
  const long long y = (long long)date.year + 4800 - a;
  const long long m = date.month + 12 * a - 3;
  return LONG(date.day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
}

TimeRangeEditor::TimeRangeEditor(IRecordData *data, Mode mode, bool seconds, bool clock)
    : mode(mode), seconds(seconds), clock(clock) {
  SetData(data);
}

// Keeps the pointer without taking a reference and picks the default offset anew. The range is
// left alone, so call Normalise afterwards to fit it to the new data.
void TimeRangeEditor::SetData(IRecordData *data) {
  m_data = data;
  RecordTimeInfo info{};
  if (Records() > 0 && SUCCEEDED(m_data->GetRecordTimeInfo(0, 0, 0, &info)))
    m_defaultOffset = Unset();
  else
    m_defaultOffset = m_machineOffset;
}

// Goes through SetData again because the machine offset counts only when record 0 gives no time
// information.
void TimeRangeEditor::SetMachineUtcOffset(double offset) {
  m_machineOffset = offset;
  SetData(m_data);
}

// Null data and a failed call both count as no records. Callers rely on this: a count above 0
// means that m_data can be used.
DWORD TimeRangeEditor::Records() const {
  DWORD n = 0;
  if (!m_data || FAILED(m_data->GetNumRecords(0, &n))) return 0;
  return n;
}

// Only S_OK counts, so another success code also gives length 0.
LONG TimeRangeEditor::Length(LONG record) const {
  LONG n = 0;
  if (!m_data || m_data->GetRecordLength(0, DWORD(record), &n) != S_OK) return 0;
  return n;
}

// 0 stands for an unknown interval; Shown and LockRule allow for it.
double TimeRangeEditor::Interval(LONG record) const {
  double s = 0;
  if (!m_data || FAILED(m_data->GetTickInterval(0, DWORD(record), &s))) return 0;
  return s;
}

LONGLONG TimeRangeEditor::EndPosition() const {
  ULONGLONG p = 0;
  if (m_data) m_data->GetEndPosition(0, &p);
  return LONGLONG(p);
}

// Summed in 64 bits, since the lengths of several records together may exceed a LONG.
LONGLONG TimeRangeEditor::TotalTicks() const {
  LONGLONG total = 0;
  for (DWORD r = 0; r < Records(); ++r) total += Length(LONG(r));
  return total;
}

// Can reach the tick just past the record's last one, which is a valid exclusive end, but never
// enters the next record. With 3000 ticks, 2999 goes to 3000 and 3000 stays.
LONGLONG TimeRangeEditor::StepForward(LONGLONG p) const {
  return Position(RecordOf(p), std::min(TickOf(p) + 1, std::max(Length(RecordOf(p)), TickOf(p))));
}

// Stops at tick 0 and doesn't go back into the previous record.
LONGLONG TimeRangeEditor::StepBack(LONGLONG p) const {
  return Position(RecordOf(p), std::max(TickOf(p) - 1, 0));
}

LONGLONG TimeRangeEditor::MoveInRecord(LONGLONG p, double s) const {
  ULONGLONG at = ULONGLONG(p);
  double moved = 0;
  if (m_data) ZELData::OffsetPositionInRecord(m_data, 0, s, &moved, &at);
  return LONGLONG(at);
}

// No value unless the call returns S_OK with a finite time. The offset starts as NaN, so a caller
// can tell when the data supplied none.
std::optional<double> TimeRangeEditor::TimeOf(LONGLONG position, DWORD base, double *offset) const {
  double t[2] = {0, Unset()};
  if (!m_data || m_data->GetPositionTime(0, base, ULONGLONG(position), t) != S_OK ||
      !std::isfinite(t[0]))
    return std::nullopt;
  if (offset) *offset = t[1];
  return t[0];
}

void TimeRangeEditor::Normalise() {
  if (Records() == 0) {
    range.valid = false;
    return;
  }
  if (!range.valid) return;
  if (range.start < 0) range.start = 0;
  // Positions compare correctly as plain numbers because the record is in the high half.
  if (range.end > EndPosition()) range.end = EndPosition();
}

// Measures up to the exclusive end, so a single tick at 100 Hz lasts 0.01 s although both time
// fields show the same time. A range across records gives 0, as does an end without a time.
double TimeRangeEditor::DurationOf(const TimeRange &r) const {
  if (r.Spans()) return 0;
  auto a = TimeOf(r.start, 1), b = TimeOf(r.end, 1);
  return a && b ? *b - *a : 0;
}

Fields TimeRangeEditor::Shown() const {
  Fields f;
  const bool hms = !seconds;
  if (!range.valid) {
    f.startBlock = f.endBlock = 0;
    return f;
  }
  const double a = Interval(RecordOf(range.start)), b = Interval(RecordOf(range.end));
  // Takes the finer interval when both are known; if one is 0, max picks the other.
  f.resolution = a > 0 && b > 0 ? std::min(a, b) : std::max(a, b);
  // A point has no last tick before its end, so its end is shown as it is.
  const LONGLONG shownEnd = range.IsPoint() ? range.end : StepBack(range.end);
  auto show = [&](LONGLONG p, double *block, double *days, std::optional<CalendarDate> *date,
                  double *time) {
    *block = RecordOf(p) + 1;
    if (mode == FromStartOfBlock) {
      SplitDays(TimeOf(p, 2).value_or(0), hms, days, time);
    } else if (mode == FromStartOfFile) {
      SplitDays(TimeOf(p, 1).value_or(0), hms, days, time);
    } else {
      double offset = Unset();
      double t = TimeOf(p, 3, &offset).value_or(0);
      // Moves the time before the date is taken from it, so the date can change too: 23:59:50 UTC
      // with an offset of 3600 shows 00:59:50 on the next day.
      if (clock && std::isfinite(offset)) t += offset;
      *date = DateOfDayNumber(DayNumberOfSeconds(t));
      *time = t - std::floor(t / kDay) * kDay;
    }
  };
  show(range.start, &f.startBlock, &f.startDays, &f.startDate, &f.startTime);
  show(shownEnd, &f.endBlock, &f.endDays, &f.endDate, &f.endTime);
  f.durationShown = !range.Spans();
  if (f.durationShown) SplitDays(DurationOf(range), hms, &f.durationDays, &f.durationTime);
  return f;
}

// Looks for the first record that holds the time and otherwise returns the nearest first or last
// tick, not exact. If record 0 ends at 29.99 s and record 1 starts at 100 s, a time of 50 s gives
// the last tick of record 0. Without records the result is position 0, not exact.
LONGLONG TimeRangeEditor::PositionOfTime(double time, DWORD base, bool *exact) const {
  *exact = false;
  const DWORD n = Records();
  LONGLONG best = 0;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (DWORD r = 0; r < n; ++r) {
    const LONG length = Length(LONG(r));
    const LONGLONG first = Position(LONG(r), 0), last = Position(LONG(r), std::max(length - 1, 0));
    auto t0 = TimeOf(first, base), t1 = TimeOf(last, base);
    if (!t0 || !t1) continue;
    // Exact here means only that the time lies between the record's first and last tick. It need
    // not fall on a tick, unlike in the block layouts.
    if (*t0 <= time && time <= *t1) {
      ULONGLONG p = ULONGLONG(first);
      SHORT stopped = 0, edge = 0;
      ZELData::OffsetPositionByTime(m_data, 0, time - *t0, &p, &stopped, &edge);
      *exact = true;
      return LONGLONG(p);
    }
    const double d = std::min(std::fabs(time - *t0), std::fabs(time - *t1));
    // The strict comparison lets the earlier record win a tie.
    if (d < bestDistance) {
      bestDistance = d;
      best = time < *t0 ? first : last;
    }
  }
  return best;
}

// Turns the last selected tick into an exclusive end. Clamping to the data's last tick comes
// first, so that stepping forward can't go past the end: with 3000 ticks in the only record, both
// 2999 and 3000 give 3000.
LONGLONG TimeRangeEditor::StoreEnd(LONGLONG p) const {
  if (p < 0) p = 0;
  const LONGLONG end = EndPosition();
  const LONGLONG lastTick = TickOf(end) > 0 ? StepBack(end) : end;
  if (p > lastTick) p = lastTick;
  return StepForward(p);
}

// Only translates the fields. The ends may come back reversed or equal, which LockRule sorts out,
// and the range is marked valid even when there are no records.
TimeRangeEditor::Reading TimeRangeEditor::Read(const Fields &typed) const {
  Reading out;
  out.range.valid = true;
  const DWORD n = Records();
  auto read = [&](double blockField, double days, const std::optional<CalendarDate> &date,
                  double time, bool *exact) -> LONGLONG {
    const double t = time + kDay * Whole(days);
    if (mode == FromStartOfBlock) {
      const LONG block = Whole(blockField);
      if (block < 1 || n == 0) {
        *exact = false;
        return 0;
      }
      if (DWORD(block) > n) {
        // Past the last block: its last tick, not exact.
        *exact = false;
        return Position(LONG(n) - 1, std::max(Length(LONG(n) - 1) - 1, 0));
      }
      ULONGLONG p = ULONGLONG(Position(block - 1, 0));
      SHORT stopped = 0, edge = 0;
      ZELData::OffsetPositionByTime(m_data, 0, t, &p, &stopped, &edge);
      // Reads back the time of the tick found. At 100 Hz a typed 5.004 s lies 4 ms from the
      // nearest tick, so it isn't exact.
      auto found = TimeOf(LONGLONG(p), 2);
      *exact = found && RecordOf(LONGLONG(p)) == block - 1 && std::fabs(*found - t) < kExactness;
      return LONGLONG(p);
    }
    if (mode == FromStartOfFile) return PositionOfTime(t, 1, exact);
    LONG day = 0;
    // Without a date, or with a year below 100, day stays 0, some 6700 years before 1970. No
    // ordinary recording holds that time, so the result is the nearest edge, not exact.
    if (date && date->year >= 100) day = DayNumberOfDate(*date);
    double absolute = double(day - kUnixDayNumber) * kDay + time;
    // An unset default offset counts as none: the fields showed none added.
    if (clock && std::isfinite(m_defaultOffset)) absolute -= m_defaultOffset;
    return PositionOfTime(absolute, 3, exact);
  };
  bool startExact = true, endExact = true;
  LONGLONG start = read(typed.startBlock, mode == TimeOfDay ? 0 : typed.startDays, typed.startDate,
                        typed.startTime, &startExact);
  LONGLONG end = read(typed.endBlock, mode == TimeOfDay ? 0 : typed.endDays, typed.endDate,
                      typed.endTime, &endExact);
  out.range.start = start < 0 ? 0 : start;
  out.range.end = StoreEnd(end);
  out.duration = typed.durationTime + kDay * Whole(typed.durationDays);
  // One inexact end is enough to make Apply ignore a field timer, even if the other end was being
  // typed.
  out.exact = startExact && endExact;
  return out;
}

// Adjusts the candidate in place: a point stays a point, a locked range keeps its duration, and an
// unlocked one keeps at least one tick. The group tells which end was edited and so which one
// gives way first.
bool TimeRangeEditor::LockRule(TimeRange &r, double typed, const TimeRange &old,
                               Group group) const {
  if (old.IsPoint()) {
    r.end = r.start;
    return true;
  }
  // Unlike DurationOf, this also measures across records, where DurationOf would report 0.
  auto span = [&](const TimeRange &x) {
    auto a = TimeOf(x.start, 1), b = TimeOf(x.end, 1);
    return a && b ? *b - *a : 0.0;
  };
  // Half a tick of rounding doesn't count as shorter: at 100 Hz the range must lack more than
  // 0.005 s.
  auto shorter = [&](double d) {
    return span(r) < d - std::max(Interval(RecordOf(r.start)) / 2, kExactness);
  };
  if (locked) {
    const double d = group == DurationGroup ? typed : DurationOf(old);
    if (group == EndGroup) {
      // The start follows the edited end. If the record begins too soon, the end moves instead:
      // with 2 s locked at 100 Hz, an end at tick 100 gives start 0 and end 200.
      r.start = MoveInRecord(r.end, -d);
      if (shorter(d)) r.end = MoveInRecord(r.start, d);
    } else {
      r.end = MoveInRecord(Position(RecordOf(r.start), TickOf(r.start)), d);
      if (shorter(d)) r.start = MoveInRecord(r.end, -d);
    }
    // A duration below one tick can collapse the range, which would turn it into the active point.
    // One tick is kept, taken before the start if the record has no room after it.
    if (r.IsPoint()) {
      if (TickOf(r.end) <= Length(RecordOf(r.end)) - 1)
        r.end = StepForward(r.end);
      else
        r.start = StepBack(r.start);
    }
    return !r.Spans();
  }
  if (group == DurationGroup) {
    ULONGLONG p = ULONGLONG(r.start);
    SHORT stopped = 0, edge = 0;
    if (m_data) ZELData::OffsetPositionByTime(m_data, 0, typed, &p, &stopped, &edge);
    r.end = LONGLONG(p);
    // The end is exclusive, so tick 0 of a later record selects nothing there. (1, 0) becomes (0,
    // 3000) after a record of 3000 ticks, and the range no longer counts as spanning records.
    if (RecordOf(r.end) > RecordOf(r.start) && TickOf(r.end) == 0)
      r.end = Position(RecordOf(r.end) - 1, Length(RecordOf(r.end) - 1));
  }
  // The edited end stays where possible and the other is put one tick away: an end of 500 before a
  // start of 1000 gives 499 to 500, and a start of 1300 after an end of 1200 gives 1300 to 1301.
  if (r.end <= r.start) {
    if (group == EndGroup) {
      if (TickOf(r.end) == 0)
        r.end = StepForward(r.end);
      else
        r.start = StepBack(r.end);
    } else {
      r.end = StepForward(r.start);
      // Still a point when the start is already past the record's last tick, so the start has to
      // step back.
      if (r.IsPoint()) {
        if (TickOf(r.start) > 0)
          r.start = StepBack(r.start);
        else
          r.end = StepForward(r.end);
      }
    }
  }
  return true;
}

bool TimeRangeEditor::Usable(const TimeRange &r) const {
  return r.valid && r.start <= r.end && TimeOf(r.start, 1) && TimeOf(r.end, 1);
}

// A field timer applies nothing unless the typed values fit as they are, while a focus loss
// accepts the nearest fit. After a move the range has already changed, so typed isn't read and the
// duration comes from the range.
TimeRangeEditor::Applied TimeRangeEditor::Apply(Group group, const Fields &typed,
                                                const TimeRange *given, int field) {
  Applied out;
  const TimeRange old = given ? *given : range;
  TimeRange next;
  double duration = 0;
  if (given) {
    next = range;
    duration = DurationOf(range);
  } else {
    Reading reading = Read(typed);
    if (field != 0 && !reading.exact) return out;
    next = reading.range;
    duration = reading.duration;
  }
  const TimeRange read = next;
  const bool accepted = LockRule(next, duration, old, group);
  // A timer's result is dropped if the rule had to move the value being typed. With 2 s locked in
  // a 30 s record, a typed start of 29 s would be pulled back to about 28 s; that waits for the
  // focus loss.
  if (field != 0) {
    bool ok = accepted;
    if (group == StartGroup) ok = ok && next.start == read.start;
    if (group == EndGroup) ok = ok && next.end == read.end;
    if (group == DurationGroup)
      ok = ok && !next.Spans() &&
           std::fabs(DurationOf(next) - duration) <= Interval(RecordOf(next.start));
    if (!ok || !Usable(next)) return out;
  }
  if (accepted) {
    range = next;
    if (range.IsPoint()) locked = false;
    out.applied = true;
  }
  // Compared with the range before the move, so the move itself is reported as a change.
  out.startChanged = range.start != old.start;
  out.endChanged = range.end != old.end;
  return out;
}

TimeRangeEditor::Applied TimeRangeEditor::MoveStart(LONGLONG step) {
  // With the lock on, the end leads to the right and the start to the left. The two methods hand
  // over on opposite signs, so they can't call each other endlessly.
  if (locked && step > 0) return MoveEnd(step);
  const TimeRange old = range;
  LONGLONG tick = 0;
  // Absolute ticks leave out the gaps between records, so a step from a record's last tick leads
  // into the next record.
  if (!m_data || FAILED(m_data->PositionToAbsoluteTick(ULONGLONG(range.start), &tick))) return {};
  // A range needs a tick after its start: with 3200 ticks in all, the start stops at 3199, while a
  // point may reach 3200.
  const LONGLONG limit = TotalTicks() - (range.IsPoint() ? 0 : 1);
  tick = std::clamp<LONGLONG>(tick + step, 0, std::max<LONGLONG>(limit, 0));
  ULONGLONG p = 0;
  m_data->AbsoluteTickToPosition(tick, &p);
  range.start = LONGLONG(p) < 0 ? 0 : LONGLONG(p);
  if (old.IsPoint()) range.end = range.start;
  return Apply(StartGroup, Fields{}, &old, 0);
}

TimeRangeEditor::Applied TimeRangeEditor::MoveEnd(LONGLONG step) {
  if (locked && step < 0) return MoveStart(step);
  const TimeRange old = range;
  // Steps the last selected tick, and StoreEnd makes it exclusive again: an end of 1200 moved by 1
  // goes from 1199 to 1200 and is stored as 1201.
  const LONGLONG from = range.IsPoint() ? range.end : StepBack(range.end);
  LONGLONG tick = 0;
  if (!m_data || FAILED(m_data->PositionToAbsoluteTick(ULONGLONG(from), &tick))) return {};
  tick = std::clamp<LONGLONG>(tick + step, 0, TotalTicks());
  ULONGLONG p = 0;
  m_data->AbsoluteTickToPosition(tick, &p);
  range.end = StoreEnd(LONGLONG(p));
  return Apply(EndGroup, Fields{}, &old, 0);
}

// Switching on saves the range and collapses it to its start. Switching off restores the saved
// range or, failing that, selects one tick.
TimeRangeEditor::Applied TimeRangeEditor::SetActivePoint(bool on) {
  Applied out;
  const TimeRange before = range;
  if (on) {
    if (range.IsPoint()) return out;
    m_saved = range;
    m_hasSaved = true;
    range.end = range.start;
  } else {
    if (!range.IsPoint()) return out;
    // A point that has moved since must not jump back to the old range. The data may have changed
    // too, so the saved range is checked before it is used.
    if (m_hasSaved && m_saved.start == range.start) {
      TimeRange back = m_saved;
      if (Usable(back) && back.end <= EndPosition() && !back.IsPoint())
        range = back;
      else
        range.end = StepForward(range.start);
    } else if (TickOf(range.start) + 1 <= Length(RecordOf(range.start))) {
      range.end = StepForward(range.start);
    } else if (TickOf(range.start) > 0) {
      // The point was past the record's last tick, so the one tick selected is the one before it.
      range.start = StepBack(range.start);
    }
  }
  Normalise();
  if (range.IsPoint()) locked = false;
  out.applied = true;
  out.startChanged = range.start != before.start;
  out.endChanged = range.end != before.end;
  return out;
}

ControlStates TimeRangeEditor::States() const {
  ControlStates s;
  // Without a valid range, point and spans are both false, so the end and duration fields stay
  // visible but disabled.
  const bool valid = range.valid, point = range.IsPoint(), spans = range.Spans();
  const DWORD n = Records();
  const bool several = n > 1;
  auto dayOf = [&](LONGLONG p, DWORD base) {
    auto t = TimeOf(p, base);
    return t ? std::floor(*t / kDay) : 0.0;
  };
  const LONGLONG end = EndPosition();
  const LONGLONG lastTick = TickOf(end) > 0 ? StepBack(end) : end;
  // Compares calendar days in UTC, not lengths: data from 23:59:50 to shortly after midnight
  // counts as several days.
  const bool multiDayData = n > 0 && dayOf(0, 3) != dayOf(lastTick, 3);
  const bool hasTicks = TotalTicks() > 1;
  auto multiDayRecord = [&](LONG r) {
    return dayOf(Position(r, 0), 1) != dayOf(Position(r, std::max(Length(r) - 1, 0)), 1);
  };
  const bool multiDayStart = valid && multiDayRecord(RecordOf(range.start));
  const bool multiDayEnd = valid && multiDayRecord(RecordOf(range.end));
  const bool hasTicksEnd = valid && Length(RecordOf(range.end)) > 1;
  // Hidden controls get an enabled state as well. Each control number needs its own call here, or
  // it keeps the default of shown and enabled.
  auto set = [&](int c, bool shown, bool enabled) { s[size_t(c)] = {shown, enabled}; };
  set(StartBlock, true, valid && several);
  set(StartDays, true,
      valid && (mode == FromStartOfFile    ? multiDayData
                : mode == FromStartOfBlock ? multiDayStart
                                           : false));
  set(StartDate, true, valid && multiDayData);
  set(StartTime, true, valid);
  set(EndBlock, !point, valid && several);
  set(EndDays, !point,
      valid && (mode == FromStartOfFile    ? multiDayData
                : mode == FromStartOfBlock ? multiDayEnd
                                           : false));
  set(EndDate, !point, valid && multiDayData);
  set(EndTime, !point,
      valid && (mode == TimeOfDay         ? true
                : mode == FromStartOfFile ? hasTicks
                                          : hasTicksEnd));
  set(DurationDays, !point && !spans, valid && multiDayData);
  set(DurationTime, !point && !spans, valid && hasTicks);
  set(TimeLabel, true, true);
  set(DaysLabel, !point && !spans, true);
  set(DiscDurLabel, !point && spans, true);
  set(ActivePointBox, true, valid);
  set(LockedBox, valid && !point && !spans, true);
  set(ChannelPickerBox, true, n > 0);
  set(NoSelectionText, !valid, true);
  set(EndLabel, !point, true);
  set(DurationLabel, !point && !spans, true);
  set(StartSpin, valid, true);
  set(EndSpin, valid && !point, true);
  return s;
}

}  // namespace ZELTimeGUI
