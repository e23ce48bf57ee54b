#include "printing/clipboard/valuetext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <locale>

#include "utility/zelstring.h"
#include "utility/zeltime.h"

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
  const auto end =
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
