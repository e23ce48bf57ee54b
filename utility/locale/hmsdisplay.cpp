/*
 * Turns a time in seconds into text such as h:mm:ss, plain seconds or milliseconds, as an elapsed
 * time or a clock time. SetTime and SetClockTime work out the seconds to show, and Split breaks
 * them into a sign flag, hours, minutes and seconds. When rounding for display would show 60
 * seconds, Split carries into the minutes and keeps the difference in correction, which
 * TotalSeconds takes off again. Write formats the parts through Fixed, Trim and Pieces;
 * WriteTagged and ToStaticText are built on it. Decimal places are changed through
 * SetDecimalPlaces, because the carry depends on them.
 */
#include "utility/locale/hmsdisplay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <iterator>
#include <string_view>

#include "utility/locale/localesetup.h"
#include "utility/locale/numberpunct.h"
#include "utility/text/stringstream.h"

namespace ZEL {

// The offset is added to reach a common time base, but only when both sides have one. 3600 s with
// offset 18000 and 7200 s with offset 14400 are both 21600, so their difference is 0.
double TimeDifference(const TimeDate &time, const TimeDate &reference) {
  if (!time.HasOffset() || !reference.HasOffset()) return time.seconds - reference.seconds;
  return (time.seconds + time.utcOffset) - (reference.seconds + reference.utcOffset);
}

// A step of 0.01 gives ceil(2 + 0.99) = 3, a step of 0.5 gives ceil(0.30 + 0.99) = 2, and steps of
// 1 or more give 1. Zero, negative and NaN steps fall back to 6.
int DecimalPlacesForStep(double step) {
  if (!(step > 0)) return 6;
  return static_cast<int>(std::ceil(std::max(0.0, -std::log10(step)) + 0.99));
}

TimeHMS::TimeHMS() : halfUnit(RoundingHalfUnit(6)) {}

void TimeHMS::SetTime(ULONG fmt, const TimeDate &time, const TimeDate &reference, double value,
                      bool absolute) {
  format = fmt;
  flags = 0;
  // With absolute set, value is used as it stands; otherwise file mode adds the distance from
  // reference to time, and time-of-day mode adds the clock seconds of time. Record mode ignores
  // both times.
  switch (fmt & kModeMask) {
    case kModeFile:
      flags = kElapsed;
      Split(absolute ? value : value + TimeDifference(time, reference));
      break;
    case kModeRecord:
      flags = kElapsed;
      Split(value);
      break;
    case kModeTimeOfDay: {
      bool ut = (fmt & kUniversalTime) != 0;
      if (!GetLocaleInfo()->is24Hour && !ut) flags |= k12Hour;
      double v = value;
      if (!absolute) {
        v += time.seconds;
        if (ut && time.HasOffset()) v += time.utcOffset;
      }
      Split(v);
      break;
    }
    default:
      break;
  }
}

void TimeHMS::SetClockTime(ULONG fmt, const TimeDate &time) {
  format = fmt;
  // Unlike SetTime, this keeps the other flags, so kNever12Hour stays in force from call to call.
  flags &= ~kElapsed;
  bool ut = (fmt & kUniversalTime) != 0;
  if (!GetLocaleInfo()->is24Hour && !ut && !(flags & kNever12Hour))
    flags |= k12Hour;
  else
    flags &= ~k12Hour;
  Split(ut && time.HasOffset() ? time.seconds + time.utcOffset : time.seconds);
}

void TimeHMS::SetDecimalPlaces(int n) {
  halfUnit = RoundingHalfUnit(n);
  if (n != decimals) {
    // TotalSeconds takes back the old carry before Split decides anew: 59.97 carried to one minute
    // with a halfUnit of 0.05 becomes 59.97 again with 0.005.
    double total = TotalSeconds(flags);
    decimals = n;
    Split(total);
  }
}

void TimeHMS::Split(double x) {
  // In this format the signed value stays whole in seconds; the sign flag, minutes and hours are
  // not touched and must not be read.
  if (format & kPlainSeconds) {
    seconds = x;
    return;
  }
  negative = x < 0;
  double b = std::fabs(x);
  double s = std::fmod(b, 60.0);
  seconds = s;
  correction = 0;
  // Example with halfUnit 0.0005: 119.9996 leaves s = 59.9996, so correction becomes 0.0004 and
  // seconds 0. Adding 0.75 lifts b over the minute, to 120.7496, and the floors below give minute
  // 2.
  if (halfUnit > 60 - s) {
    // Kept as a magnitude, like the seconds, so that TotalSeconds gives the value back
    // for negative times too.
    correction = 60 - s;
    seconds = 0;
    b += 0.75;
  }
  minutes = static_cast<LONG>(std::floor(std::fmod(b / 60, 60.0)));
  hours = static_cast<LONG>(std::floor(b / 3600));
}

double TimeHMS::TotalSeconds(ULONG f) const {
  if (format & kPlainSeconds) return seconds;
  double h = (f & kHoursMod24) ? hours % 24 : hours;
  double v = minutes * 60.0 + h * 3600.0 + seconds - correction;
  return negative ? -v : v;
}

void TimeHMS::RollOver() {
  if (halfUnit > 60 - seconds) {
    correction = 60 - seconds;
    seconds = 0;
    if (++minutes >= 60) {
      minutes = 0;
      ++hours;
    }
  }
}

void TimeHMS::AddSeconds(double d) {
  if (format & kPlainSeconds) {
    seconds += d;
    return;
  }
  seconds -= correction;
  correction = 0;
  seconds += negative ? -d : d;
  // floor keeps seconds from 0 up to 60 for negative sums as well, and the + 59 does the same for
  // the integer division, which rounds toward zero. Example: 0:01:10 plus -75 gives seconds -65,
  // carry -2, seconds 55 and m -1, then hc -1, m 59 and h -1; the magnitude is 5 and the sign
  // flips, giving -0:00:05.
  double carry = std::floor(seconds / 60);
  seconds -= carry * 60;
  long long m = minutes + static_cast<long long>(carry);
  long long hc = m >= 0 ? m / 60 : -((-m + 59) / 60);
  m -= hc * 60;
  long long h = hours + hc;
  if (h < 0) {
    // Crossed zero: the magnitude changes sign.
    double magnitude = -(h * 3600.0 + m * 60.0 + seconds);
    negative = !negative;
    seconds = std::fmod(magnitude, 60.0);
    double wholeMinutes = std::floor(magnitude / 60);
    m = static_cast<long long>(std::fmod(wholeMinutes, 60.0));
    h = static_cast<long long>(std::floor(magnitude / 3600));
  }
  minutes = static_cast<LONG>(m);
  hours = static_cast<LONG>(h);
  RollOver();
}

namespace {

// A number's text: on the stack when the fast formatter made it, else the stream's.
struct NumberText {
  // Holds the longest fixed text that Fixed lets in: a sign, 309 digits, the decimal character and
  // 60 decimals make 371. text may view this object's own storage, so a NumberText must not be
  // copied.
  char16_t digits[400];
  std::u16string streamed;
  std::u16string_view text;
};

// Drops trailing zeros after the decimal character, keeping the digit right after it;
// then, unless full, a lone "0" after it goes with the character.
void Trim(std::u16string_view &text, char16_t dec, bool keepZeros, bool full) {
  if (keepZeros) return;
  size_t at = text.find(dec);
  if (at == std::u16string_view::npos) return;
  size_t end = text.size();
  while (end > at + 2 && text[end - 1] == u'0') --end;
  text = text.substr(0, end);
  if (!full && text.size() == at + 2 && text[at + 1] == u'0') text = text.substr(0, at);
}

// v as a stream in loc writes it in fixed notation with the given decimals. Without digit
// grouping the text is made here: by a scaled integer when its one rounding cannot change the
// digits, else by to_chars, which rounds exactly as the stream's printf does.
void Fixed(NumberText &number, const std::locale &loc, const NumberPunct &punct, int decimals,
           double v) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (punct.known && !punct.grouped && std::isfinite(v) && decimals >= 0 && decimals <= 60) {
    char16_t *to = number.digits;
    const double y = std::fabs(v) * (decimals <= 9 ? kPow10[decimals] : 0);
    const double whole = std::floor(y);
    const double fraction = y - whole;
    // Near a half, the multiplication's rounding error could tip the last digit, so such values go
    // to to_chars: 2.675 with two decimals gives y close to 267.5 and is left to it, which answers
    // 2.67. With 12.34 and one decimal, y is 123.4 and the integer 123 becomes 12.3.
    if (decimals <= 9 && y < 1e15 && std::fabs(fraction - 0.5) > y * 4.5e-16 + 1e-300) {
      unsigned long long n = (unsigned long long)whole + (fraction > 0.5 ? 1 : 0);
      if (std::signbit(v)) *to++ = u'-';
      char16_t text[24];
      int at = 24;
      for (int i = 0; i < decimals; ++i, n /= 10) text[--at] = char16_t(u'0' + n % 10);
      if (decimals) text[--at] = punct.decimalPoint;
      do {
        text[--at] = char16_t(u'0' + n % 10);
        n /= 10;
      } while (n);
      to = std::copy(text + at, text + 24, to);
      number.text = std::u16string_view(number.digits, size_t(to - number.digits));
      return;
    }
    char text[sizeof number.digits / sizeof number.digits[0]];
    const auto [end, failed] =
        std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    if (failed == std::errc()) {
      const size_t n = size_t(end - text);
      for (size_t i = 0; i < n; ++i)
        number.digits[i] = text[i] == '.' ? punct.decimalPoint : char16_t(text[i]);
      number.text = std::u16string_view(number.digits, n);
      return;
    }
  }
  OStringStream s;
  s.imbue(loc);
  s.setf(std::ios_base::fixed, std::ios_base::floatfield);
  s.precision(decimals);
  s << v;
  number.streamed = s.str().ToStdWString();
  number.text = number.streamed;
}

// Digits before the decimal character (or the end).
size_t IntegerDigits(std::u16string_view text, char16_t dec) {
  size_t n = 0;
  for (char16_t c : text) {
    if (c == dec) break;
    if (c >= u'0' && c <= u'9') ++n;
  }
  return n;
}

// The pieces of a time: collected and written at once when the stream has no field width
// and no digit grouping, else written one by one as the stream formats them.
class Pieces {
 public:
  Pieces(WOStream &out, bool direct) : m_out(out), m_direct(direct) {}
  void Char(char16_t c) {
    if (!m_direct) {
      m_out << c;
      return;
    }
    if (m_size == kCapacity) Flush();
    m_text[m_size++] = c;
  }
  void Text(const char16_t *text) {
    if (!m_direct) {
      m_out << text;
      return;
    }
    while (*text) Char(*text++);
  }
  void Integer(long v) {
    if (!m_direct) {
      m_out << v;
      return;
    }
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    for (const char *at = digits; at != end; ++at) Char(char16_t(*at));
  }
  // Written as it stands, whatever the stream's width.
  void Raw(std::u16string_view text) {
    if (m_direct && m_size + text.size() <= kCapacity) {
      std::copy(text.begin(), text.end(), m_text + m_size);
      m_size += text.size();
      return;
    }
    Flush();
    m_out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  void Flush() {
    if (m_size) m_out.write(m_text, static_cast<std::streamsize>(m_size));
    m_size = 0;
  }

 private:
  static constexpr size_t kCapacity = 64;
  WOStream &m_out;
  bool m_direct;
  char16_t m_text[kCapacity];
  size_t m_size = 0;
};

}  // namespace

WOStream &TimeHMS::Write(WOStream &out, ULONG f) const {
  const LocaleInfo *info = GetLocaleInfo();
  char16_t dec = info->decimalSep[0];
  char16_t sep = info->timeSep[0];
  std::locale loc = out.getloc();
  const NumberPunct punct = GetNumberPunct(loc);
  NumberText number;

  if (format & kPlainSeconds) {
    Fixed(number, loc, punct, decimals, seconds);
    Trim(number.text, dec, (f & kKeepZeros) != 0, true);
    out << number.text;  // as a string: width and fill apply
    return out;
  }

  out.unsetf(std::ios_base::floatfield);
  // An elapsed time shows all its hours and no AM or PM; a clock time wraps at 24. With hours = 27
  // the first shows 27, the second 3.
  ULONG e = (f & kElapsed) ? f & ~(kHoursMod24 | k12Hour) : f | kHoursMod24;
  bool elapsed = (e & kElapsed) != 0;
  bool ms = (format & kMilliseconds) && Mode() != kModeTimeOfDay;
  bool split = !ms && !(format & kTotalSeconds);
  bool zeroHM = hours == 0 && minutes == 0;
  const std::ios_base::fmtflags intFlags =
      out.flags() & (std::ios_base::basefield | std::ios_base::showpos);
  // The direct path writes plain decimal integers, so a stream set to another base or to show plus
  // signs must format them itself.
  Pieces pieces(out, punct.known && !punct.grouped && out.width() == 0 &&
                         (intFlags == 0 || intFlags == std::ios_base::dec));

  if (ms) {
    Fixed(number, loc, punct, decimals, TotalSeconds(e) * 1000);
  } else if (!split) {
    Fixed(number, loc, punct, decimals, TotalSeconds(e));
  } else {
    double s = seconds > 0.000001 ? seconds : 0;
    Fixed(number, loc, punct, decimals, s);
    // The parts hold no sign, so the minus is written here, and a time of zero gets none.
    if (negative && (seconds > 0.000001 || minutes != 0 || hours != 0)) pieces.Char(u'-');
    long h = (e & kHoursMod24) ? hours % 24 : hours;
    if (e & k12Hour) {
      if (h == 0)
        h = 12;
      else if (h > 12)
        h -= 12;
    }
    bool minuteSep = false;
    if ((e & kFullLayout) || !elapsed) {
      pieces.Integer(h);
      pieces.Char(sep);
      char16_t mm[3] = {char16_t(u'0' + minutes / 10 % 10), char16_t(u'0' + minutes % 10), 0};
      pieces.Text(mm);
      pieces.Char(sep);
      minuteSep = true;
    } else {
      // Elapsed times leave out leading units that are zero: 5 minutes 7 seconds is 5:07, or 5m07s
      // with letters, and with 2 hours it is 2h05m07s.
      bool letters = (e & kUnitLetters) != 0;
      if (hours != 0) {
        pieces.Integer(h);
        pieces.Char(letters ? u'h' : sep);
      }
      if (hours != 0 || minutes != 0) {
        if (hours != 0) {
          char16_t mm[3] = {char16_t(u'0' + minutes / 10 % 10), char16_t(u'0' + minutes % 10), 0};
          pieces.Text(mm);
        } else {
          pieces.Integer(static_cast<long>(minutes));
        }
        pieces.Char(letters ? u'm' : sep);
        minuteSep = true;
      }
    }
    // Seconds below ten get a leading zero; those that the decimals round up to ten do
    // not.
    if (minuteSep && seconds < 9.999999 && IntegerDigits(number.text, dec) < 2) pieces.Char(u'0');
  }
  Trim(number.text, dec, (e & kKeepZeros) != 0, (e & kFullLayout) != 0);
  pieces.Raw(number.text);
  if (e & kUnitLetters) pieces.Char(u's');
  if (split && (e & k12Hour)) {
    std::tm tm{};
    // The marker needs the 24-hour value, not h, which is already reduced. put writes straight to
    // the stream buffer, hence the Flush before it.
    tm.tm_hour = static_cast<int>((e & kHoursMod24) ? hours % 24 : hours);
    tm.tm_min = minutes;
    pieces.Char(u' ');
    pieces.Flush();
    std::ostreambuf_iterator<char16_t> it(out);
    UseTimePut(loc).put(it, out, out.fill(), &tm, 'p');
  }
  if (e & kUnitSuffix) {
    if (ms)
      pieces.Text(u" ms");
    else if ((format & kTotalSeconds) || (elapsed && zeroHM))
      pieces.Text(u" s");
  }
  if ((e & kUTSuffix) && !elapsed && (format & kUniversalTime)) pieces.Text(u" UT");
  pieces.Flush();
  return out;
}

WOStream &TimeHMS::WriteTagged(WOStream &out, ULONG f) const {
  // f can add to the stored flags but not remove any. With kTag, an elapsed time starts with "dt="
  // unless kNoDayMarker is set, and a clock time with "t=".
  ULONG all = f | flags;
  bool day = (all & kElapsed) && !(all & kNoDayMarker);
  if (day) out << u'd';
  if (all & kTag) out << u"t=";
  return Write(out, all);
}

const WCHAR *TimeHMS::ToStaticText() const {
  // The buffer is shared by all calls, so the text has to be used or copied before the next one;
  // it is cut to 31 characters.
  static WCHAR buffer[32];
  OStringStream s;
  Write(s, flags);
  String text = s.str();
  ULONG n = std::min<ULONG>(text.length(), 31);
  std::copy(text.c_str(), text.c_str() + n, buffer);
  buffer[n] = 0;
  return buffer;
}

}  // namespace ZEL
