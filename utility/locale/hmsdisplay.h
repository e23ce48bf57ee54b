// Times shown against recorded data: split into hours, minutes and seconds with a chosen
// number of decimals, elapsed or as a time of day, written in the user's regional form, in
// seconds or milliseconds, or with unit letters.
#pragma once

#include "utility/text/widestream.h"
#include "utility/locale/zeltime.h"

namespace ZEL {

// The difference of two times, in UTC when both have an offset.
double TimeDifference(const TimeDate &time, const TimeDate &reference);
// Decimals for times that advance by step seconds: 1 s gives 1, 0.1 s 2, 0.001 s 4; 6 for
// a step of 0 or below.
int DecimalPlacesForStep(double step);

class TimeHMS {
 public:
  // Time format word: mode in bits 0 to 7 and options.
  static constexpr ULONG kModeMask = 0xFF;
  static constexpr ULONG kModeFile = 1;    // since the start of the file
  static constexpr ULONG kModeRecord = 2;  // within the record
  static constexpr ULONG kModeTimeOfDay = 3;
  static constexpr ULONG kPlainSeconds = 0x10000000;
  static constexpr ULONG kMilliseconds = 0x20000000;
  static constexpr ULONG kUniversalTime = 0x40000000;
  static constexpr ULONG kTotalSeconds = 0x80000000;

  // Display flags.
  static constexpr ULONG kNever12Hour = 0x40000;
  static constexpr ULONG kUnitLetters = 0x80000;
  static constexpr ULONG kKeepZeros = 0x100000;
  static constexpr ULONG kUTSuffix = 0x200000;
  static constexpr ULONG kHoursMod24 = 0x2000000;
  static constexpr ULONG k12Hour = 0x4000000;
  static constexpr ULONG kFullLayout = 0x8000000;
  static constexpr ULONG kUnitSuffix = 0x10000000;
  static constexpr ULONG kElapsed = 0x20000000;
  static constexpr ULONG kNoDayMarker = 0x40000000;
  static constexpr ULONG kTag = 0x80000000;

  TimeHMS();

  // Sets the time by the mode of the format word: the value plus the time since the
  // reference (mode 1), the value (mode 2), or the value plus the time of day (mode 3);
  // with absolute set the value alone.
  void SetTime(ULONG format, const TimeDate &time, const TimeDate &reference, double value,
               bool absolute);
  // A time of day; the caller's kNever12Hour flag keeps the 24-hour form.
  void SetClockTime(ULONG format, const TimeDate &time);
  void SetDecimalPlaces(int decimals);
  void Split(double seconds);
  // The signed value; hours modulo 24 when flags has kHoursMod24.
  double TotalSeconds(ULONG flags) const;
  // Steps the time by d seconds, carrying through the fields.
  void AddSeconds(double d);
  WOStream &Write(WOStream &out, ULONG flags) const;
  // Write with the object's flags added, after "d" (elapsed, unless kNoDayMarker) and "t="
  // (kTag).
  WOStream &WriteTagged(WOStream &out, ULONG flags) const;
  // The text with the object's flags in a process-wide buffer of 32 characters (at most 31
  // kept), overwritten by the next call. For immediate use on the GUI thread.
  const WCHAR *ToStaticText() const;

  ULONG Mode() const { return format & kModeMask; }

  double seconds = 0;  // within the minute; the whole value with kPlainSeconds
  ULONG format = kModeRecord;
  ULONG flags = 0;
  LONG minutes = 0;
  LONG hours = 0;  // not wrapped at 24
  LONG decimals = 6;
  double halfUnit;
  double correction = 0;  // seconds rounded up to a whole minute by the last split
  bool negative = false;

 private:
  // Rolls seconds that would show as 60 into the next minute.
  void RollOver();
};

}  // namespace ZEL
