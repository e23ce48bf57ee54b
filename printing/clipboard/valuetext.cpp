#include "printing/clipboard/valuetext.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <locale>

#include "utility/text/zelstring.h"
#include "utility/locale/zeltime.h"

namespace {

// Made before the main function, so that writing them allocates nothing.
const ZEL::String kInfText(u"Inf");
const ZEL::String kMinusInfText(u"-Inf");
const ZEL::String kNaNText(u"NaN");

// The value writer's flag word of a cell: general notation, in the prefixed unit.
constexpr DWORD kCellFlags = kUnitsConvGeneralFormat | kUnitsConvPrefixed;
// The most digits a cell asks for (the conversion's decimal places are held to 100).
constexpr int kMaxCellDigits = 101;

size_t CopyText(char16_t *to, const ZEL::String &text) {
  std::copy(text.c_str(), text.c_str() + text.length(), to);
  return text.length();
}

// value in general notation with digits significant digits, as printf's %.*g writes it, for
// up to 15 digits: the value is scaled to an integer of that many digits in one rounded
// operation, whose error is far below the rounding step unless the scaled value lies next to
// a tie. Gives the text's end, or null to leave the value to the exact formatter.
char16_t *FastGeneral(char16_t *to, double value, int digits, char16_t point) {
  static constexpr double kTen[] = {1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14,
                                    1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,
                                    1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,
                                    1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,
                                    1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22};
  static constexpr const double *kPow10 = kTen + 22;  // 1e0 to 1e22
  if (digits < 1 || digits > 15 || !std::isfinite(value)) return nullptr;
  // Signs alternate at random in real signals: written without a branch.
  *to = u'-';
  to += std::signbit(value) ? 1 : 0;
  const double x = std::fabs(value);
  if (x == 0) {
    *to++ = u'0';
    return to;
  }
  // The decimal exponent from the binary one: right or one too small.
  const int binary = int((std::bit_cast<uint64_t>(x) >> 52) & 0x7FF) - 1023;
  if (binary < -1000 || binary > 1000) return nullptr;
  // floor(binary * log10(2)) in integers (the shift floors negative products too).
  int e = (binary * 1262611) >> 22;
  // The estimate made right in most cases by one comparison, so that the loop below seldom
  // takes a second, unpredictable turn; the loop still settles the exponent.
  if (const int k = digits - 1 - e; k < -22 || k > 22) return nullptr;
  if (e + 1 >= -22 && e + 1 <= 22) e += x >= kTen[e + 1 + 22] ? 1 : 0;
  double y = 0;
  for (int tries = 0;; ++tries) {
    const int k = digits - 1 - e;
    if (k < -22 || k > 22 || tries == 3) return nullptr;
    y = k >= 0 ? x * kPow10[k] : x / kPow10[-k];
    if (y < kPow10[digits - 1])
      --e;
    else if (y >= kPow10[digits])
      ++e;
    else
      break;
  }
  // y is at least 1: truncation is its floor.
  long long n = (long long)y;
  const double fraction = y - double(n);
  if (std::fabs(fraction - 0.5) <= y * 4.5e-16) return nullptr;
  n += fraction > 0.5 ? 1 : 0;
  if (n == (long long)kPow10[digits]) {
    n /= 10;
    ++e;
  }
  // The digits go straight to their place, two at a time from the right (to has the room);
  // where the point falls among them, they are written one place on and the leading ones
  // moved back.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  auto writeDigits = [&](char16_t *out) {
    int i = digits;
    for (; i >= 2; i -= 2, n /= 100) {
      out[i - 1] = char16_t(kPairs[2 * (n % 100) + 1]);
      out[i - 2] = char16_t(kPairs[2 * (n % 100)]);
    }
    if (i == 1) out[0] = char16_t(u'0' + n % 10);
    int used = digits;  // without the trailing zeros %g drops
    while (used > 1 && out[used - 1] == u'0') --used;
    return used;
  };
  if (e >= -4 && e < digits) {
    if (e < 0) {
      *to++ = u'0';
      *to++ = point;
      std::memcpy(to, u"000", 3 * sizeof(char16_t));
      to += -e - 1;
      return to + writeDigits(to);
    }
    const int used = writeDigits(to + 1);
    for (int i = 0; i <= e; ++i) to[i] = to[i + 1];
    if (used <= e + 1) return to + e + 1;
    to[e + 1] = point;
    return to + used + 1;
  }
  const int used = writeDigits(to + 1);
  to[0] = to[1];
  if (used > 1) {
    to[1] = point;
    to += used + 1;
  } else {
    to += 1;
  }
  *to++ = u'e';
  *to++ = e < 0 ? u'-' : u'+';
  const int magnitude = e < 0 ? -e : e;
  if (magnitude >= 100) *to++ = char16_t(u'0' + magnitude / 100);
  *to++ = char16_t(u'0' + magnitude / 10 % 10);
  *to++ = char16_t(u'0' + magnitude % 10);
  return to;
}

// The converted value as the stream writes a double in general notation with the cell's
// precision (the same digits as printf's %.*g), with the given decimal point. Gives the
// text's length and the precision.
size_t FormatConverted(char16_t *to, const UnitConvData &units, float raw, char16_t point,
                       int &digits) {
  const double value = units.Convert(kCellFlags, raw);
  digits = std::max(std::clamp(units.Decimals(kCellFlags), 0, kMaxCellDigits - 1) + 1, 7);
  char text[TrevoClient::RecordPixIterWithChan::kMaxValueText];
  // Room for every double at the largest precision: sign, digits, point and exponent.
  static_assert(sizeof text >= kMaxCellDigits + 8);
  if (const char16_t *end = FastGeneral(to, value, digits, point)) return size_t(end - to);
  const char *end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits).ptr;
  const size_t n = size_t(end - text);
  for (size_t i = 0; i < n; ++i) to[i] = text[i] == '.' ? point : char16_t(text[i]);
  return n;
}

// The cell's text; digits is the precision of a converted value, 0 for a text in its place.
size_t FormatCell(char16_t *to, const float *at, const UnitConvHandle &handle, bool clip,
                  char16_t point, int &digits) {
  digits = 0;
  float v = *at;
  if (!std::isfinite(v))
    return CopyText(to, std::isnan(v) ? kNaNText : v > 0 ? kInfText : kMinusInfText);
  const UnitConvData &units = handle.IsEmpty() ? UnitConvRep::GetDefaultPtr()->data : handle.Data();
  const float upper = units.base.rangeMax, lower = units.base.rangeMin;
  // A value equal to a limit is out of range.
  if (v >= upper || v <= lower) {
    if (!clip) return CopyText(to, kNaNText);
    v = v >= upper ? upper : lower;
  }
  return FormatConverted(to, units, v, point, digits);
}

}  // namespace

bool SetupPositionTime(ZEL::TimeHMS &formatter, IRecordData *data, const ULONGLONG *position,
                       const ULONG *timeFormat) {
  if (!data || !position || !timeFormat) return false;
  const DWORD record = DWORD(*position >> 32);
  const DWORD tick = DWORD(*position);
  RecordTimeInfo info{};
  if (FAILED(data->GetRecordTimeInfo(0, record, sizeof(RecordTimeInfo), &info))) return false;
  // A tick before the record's time-zero tick is a negative time (32-bit difference).
  const double elapsed = double(LONG(tick - DWORD(info.timeZeroTick))) * info.tickInterval;
  if (info.tickInterval > 0)
    formatter.SetDecimalPlaces(ZEL::DecimalPlacesForStep(info.tickInterval));
  const TimeDate recordStart{info.startTime, info.startTimeSecond};
  const TimeDate dataStart{info.dataOrigin, info.dataOriginSecond};
  formatter.SetTime(*timeFormat, recordStart, dataStart, elapsed, false);
  return true;
}

namespace TrevoClient {

void RecordPixIterWithChan::WriteValueText(ZEL::WOStream &out, bool clip) const {
  WriteValueText(out, clip, std::use_facet<std::numpunct<char16_t>>(out.getloc()).decimal_point());
}

void RecordPixIterWithChan::WriteValueText(ZEL::WOStream &out, bool clip, char16_t point) const {
  char16_t text[kMaxValueText];
  int digits = 0;
  const size_t n = FormatCell(text, m_at, m_units, clip, point, digits);
  if (digits) {
    out.unsetf(std::ios_base::floatfield);
    out.precision(digits);
  }
  out.write(text, std::streamsize(n));
}

size_t RecordPixIterWithChan::FormatValueText(char16_t *to, bool clip, char16_t point) const {
  int digits = 0;
  return FormatCell(to, m_at, m_units, clip, point, digits);
}

}  // namespace TrevoClient

ChannelRecordIterator::ChannelRecordIterator(IRecordData *data, ULONGLONG position)
    : m_data(data), m_position(position) {}

UnitConvHandle &ChannelRecordIterator::GetUnitsConversion(UnitConvHandle &out,
                                                          DWORD channel) const {
  out.Adopt(nullptr);
  UnitConvRep *rep = nullptr;
  // The answer's code is not looked at: what counts is whether a conversion came back.
  if (m_data) m_data->GetUnitsConversion(m_kind, DWORD(m_position >> 32), channel, &rep);
  if (rep) out.Adopt(rep);
  UnitConvHandle::InitDefault(out);
  return out;
}
