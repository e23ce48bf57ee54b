/*
 * Formats a time held in seconds into an edit control and parses the text back. SetValue stores
 * the number and derives the decimals from the step, then UpdateText writes the text for the
 * current display form, provided `ready` is set and the window exists. Typing does not change
 * `value`; it is reported to the parent, and ParseText must be called to take the text over. The
 * `updating` flag marks the control's own writes so that they are not reported as changes.
 */
#include "controls/edits/timecontrol.h"

#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>

#include "utility/locale/localesetup.h"

namespace ZELTimeGUI {

namespace {

constexpr double kLargestFloat = 3.4028234663852886e38;
// Counts the terminating zero. Buffers passed to FormatNumber must have this size, as must the
// fraction array in ClockParts.
constexpr int kTextSize = 100;

// value rounded half away from zero, as an int (saturating).
int RoundedInt(double v) {
  // 2.5 becomes 3 and -2.5 becomes -3. NaN gives 0, and the limits are tested before the cast
  // because converting a double outside the range of int is undefined.
  double r = v > 0 ? v + 0.5 : v - 0.5;
  if (!(r == r)) return 0;
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(r);
}

// Needs a size of at least 1 for the terminator and cuts longer text. Going through unsigned char
// keeps characters above 127 from being sign-extended.
void CopyNarrow(WCHAR *out, int size, const std::string &text) {
  int n = 0;
  for (; n < size - 1 && n < static_cast<int>(text.size()); ++n)
    out[n] = static_cast<WCHAR>(static_cast<unsigned char>(text[n]));
  out[n] = 0;
}

std::u16string Widen(const char *text) {
  std::u16string out;
  for (; *text; ++text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
  return out;
}

}  // namespace

// The defaults, a full stop and a colon, remain when there is no locale information or its strings
// are empty. Of a longer separator the first character is used.
TSSTimeControl::TSSTimeControl(owl::TWindow *parent, int resourceId, bool blockLetters)
    : owl::TEdit(parent, resourceId), blockLetters(blockLetters ? 0xFFFF : 0) {
  if (const LocaleInfo *info = ZEL::GetLocaleInfo()) {
    if (info->decimalSep[0]) decimalSeparator = info->decimalSep[0];
    if (info->timeSep[0]) timeSeparator = info->timeSep[0];
  }
}

void TSSTimeControl::SetValue(double v, double step) {
  value = v;
  if (!(step > 0)) {
    decimals = 6;
    trimZeros = 1;
  } else {
    // The 1e-7 makes a step just below a whole number, such as 0.99999999, count as whole; the
    // small negative remainder then becomes 0.
    double f = step - std::floor(step + 1e-7);
    if (f < 0) f = 0;
    if (f > 1e-6) {
      // Counts decimals by stripping trailing zeros from the fraction in millionths: a step of
      // 0.25 gives 250000, which has four zeros, so 6 - 4 = 2 decimals. A step of 1.5 gives 500000
      // and one decimal.
      long long n = static_cast<long long>(f * 1e6);
      int zeros = 0;
      while (n != 0 && n % 10 == 0 && zeros < 6) {
        n /= 10;
        ++zeros;
      }
      decimals = 6 - zeros;
    } else {
      decimals = 0;
    }
    trimZeros = 0;
  }
  UpdateText();
}

void TSSTimeControl::FormatNumber(WCHAR *buffer, double x) {
  buffer[0] = 0;
  // Written as a negated comparison so that NaN is caught along with infinite and too large
  // values. They all leave the text empty.
  if (!(std::fabs(x) <= kLargestFloat)) return;
  if (decimals <= 0) {
    CopyNarrow(buffer, kTextSize, std::to_string(RoundedInt(x)));
    return;
  }
  std::ostringstream out;
  // The classic locale writes a full stop and no digit grouping, so one replacement below is
  // enough to bring in the user's separator.
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed);
  out.precision(decimals);
  out << x;
  std::u16string text = Widen(out.str().c_str());
  for (char16_t &c : text)
    if (c == u'.') c = decimalSeparator;
  size_t point = text.find(decimalSeparator);
  // Untrimmed text keeps exactly `decimals` digits. Trimmed text loses its trailing zeros but
  // keeps one digit after the separator: 1.500000 becomes 1.5 and 2.000000 becomes 2.0.
  if (!trimZeros) {
    if (point == std::u16string::npos) {
      point = text.size();
      text.push_back(decimalSeparator);
    }
    text.resize(point + 1 + decimals, u'0');
    for (size_t i = point + 1; i < text.size(); ++i)
      if (text[i] < u'0' || text[i] > u'9') text[i] = u'0';
  } else if (point != std::u16string::npos) {
    while (text.size() > point + 2 && text.back() == u'0') text.pop_back();
  }
  if (text.size() > kTextSize - 1) text.resize(kTextSize - 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
}

TSSTimeControl::ClockParts TSSTimeControl::SplitClock(double x) {
  ClockParts parts{};
  parts.sign = x < 0 ? u"-" : u"";
  double a = std::fabs(x);
  // At most 9 places, so the scale itself fits the integer arithmetic below.
  int places = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
  double scale = std::pow(10.0, places);
  double whole = 0, fraction = 0;
  // Below this bound a double still holds whole numbers exactly and the product fits a long long.
  // Larger values, infinity and NaN take the other branch and lose their fraction.
  if (a * scale < 9e15) {
    // Round to the shown decimals first, then split: 59.999 at 2 decimals is 60.00.
    long long units = std::llround(a * scale);
    long long unit = static_cast<long long>(scale);
    whole = static_cast<double>(units / unit);
    fraction = static_cast<double>(units % unit) / scale;
  } else {
    whole = std::floor(a + 1e-7);
  }
  // 3725.5 at one decimal is 37255 units, so whole is 3725: 1 hour, a rest of 125, then 2 minutes
  // and 5 seconds. Hours stay a double because they can exceed an int.
  parts.hours = std::floor(whole / 3600);
  double rest = whole - parts.hours * 3600;
  // Beyond exact integers (or for an infinite value) the minutes and seconds carry nothing.
  if (!(rest >= 0 && rest < 3600)) rest = 0;
  parts.minutes = static_cast<int>(rest / 60);
  parts.seconds = static_cast<int>(rest - parts.minutes * 60.0);
  WCHAR number[kTextSize];
  FormatNumber(number, fraction);
  // Drops the leading 0 of a text such as 0.50, leaving .50 to follow the seconds. The fraction is
  // already rounded and below 1, so that digit can't be a 1. With no decimals nothing is left.
  std::copy(number + (number[0] ? 1 : 0), number + kTextSize, parts.fraction);
  return parts;
}

void TSSTimeControl::WriteClock(WCHAR *buffer, int size, const ClockParts &parts,
                                const char *leadFormat, double lead, bool withMinutes) const {
  if (size <= 0) return;
  // Large enough for the hours of the largest double, which %.0f writes out as about 300 digits.
  char number[400];
  std::snprintf(number, sizeof number, leadFormat, lead);
  std::u16string text = parts.sign + Widen(number) + timeSeparator;
  if (withMinutes) {
    std::snprintf(number, sizeof number, "%02d", parts.minutes);
    text += Widen(number) + timeSeparator;
  }
  std::snprintf(number, sizeof number, "%02d", parts.seconds);
  text += Widen(number) + parts.fraction;
  if (static_cast<int>(text.size()) > size - 1) text.resize(size - 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
}

void TSSTimeControl::FormatClock(WCHAR *buffer, int size, double x) {
  ClockParts p = SplitClock(x);
  WriteClock(buffer, size, p, "%02.0f", p.hours, true);
}

// From one hour up the text switches to the full clock: 75 seconds reads 1:15.0 with trimmed
// decimals, 3725 reads 01:02:05.0. FormatClock is virtual, so an override applies here too.
void TSSTimeControl::FormatShortClock(WCHAR *buffer, int size, double x) {
  ClockParts p = SplitClock(x);
  if (p.hours > 0) return FormatClock(buffer, size, x);
  WriteClock(buffer, size, p, "%.0f", p.minutes, false);
}

void TSSTimeControl::UpdateText() {
  updating = true;
  if (!ready || !IsWindow()) {
    updating = false;
    return;
  }
  int start = 0, end = 0;
  // The selection has to be read before SetText, which resets it. A caret at the end stays at the
  // end when the length changes; otherwise the old selection is restored if its start still fits.
  GetSelection(start, end);
  std::u16string old = GetText();
  bool atEnd = start >= static_cast<int>(old.size());
  WCHAR text[kTextSize] = {};
  switch (displayForm) {
    case Clock:
      FormatClock(text, kTextSize, value);
      break;
    case Decimal:
      FormatNumber(text, value);
      break;
    case Whole:
      CopyNarrow(text, kTextSize, std::to_string(RoundedInt(value)));
      break;
    case ShortClock:
      FormatShortClock(text, kTextSize, value);
      break;
    default:
      break;
  }
  std::u16string now = text;
  // Skipping an equal text leaves the caret alone and causes no change message.
  if (now != old) {
    SetText(text);
    if (atEnd || start > static_cast<int>(now.size()))
      SetSelection(static_cast<int>(now.size()), static_cast<int>(now.size()));
    else
      SetSelection(start, end);
  }
  updating = false;
}

// Reads as far as the text forms a number, so 12abc gives 12. Null, empty text and a number too
// large for a double give 0.
double TSSTimeControl::ParseNumber(const WCHAR *text) {
  std::wstring wide;
  for (; text && *text; ++text) wide.push_back(static_cast<wchar_t>(*text));
  std::wistringstream in(wide);
  in.imbue(std::locale::classic());
  double v = 0;
  if (!(in >> v)) return 0;
  return v;
}

double TSSTimeControl::ParseTimeText(const WCHAR *text, int form, WCHAR separator, double current) {
  std::u16string t = text ? text : u"";
  if (t.size() > kTextSize - 1) t.resize(kTextSize - 1);
  if (form == Decimal || form == Whole || ((form == Clock || form == ShortClock) && t.size() < 2))
    return ParseNumber(t.c_str());
  if (form != Clock && form != ShortClock) return current;
  double v = 0, multiplier = 1;
  // Walks from the end, so the last field counts as seconds and each separator multiplies the next
  // by 60: 1:02:05 adds 5, then 2 * 60, then 1 * 3600, making 3725. A minus negates the sum so
  // far, so -1:30 gives -90. An empty field adds nothing.
  for (size_t i = t.size(); i-- > 0;) {
    char16_t c = t[i];
    bool cut = c == separator || c == u'-';
    if (!cut && i != 0) continue;
    const char16_t *field = t.c_str() + (cut ? i + 1 : i);
    if (*field) v += ParseNumber(field) * multiplier;
    if (c == separator) multiplier *= 60;
    if (c == u'-') v = -v;
    // Cuts off the field just read, so the next one ends at the terminator instead of running into
    // it.
    t.resize(i);
  }
  return v;
}

void TSSTimeControl::ParseText() {
  std::u16string text = IsWindow() ? GetText() : std::u16string();
  value = ParseTimeText(text.c_str(), displayForm, timeSeparator, value);
}

// Calls the parent object's handler directly instead of sending a window message. The sender
// handle is null, so the parent must tell controls apart by idFrom, and the header lives just for
// this call.
void TSSTimeControl::Notify(UINT code) {
  owl::TWindow *parent = GetParentO();
  if (!parent) return;
  NMHDR header{};
  header.hwndFrom = nullptr;
  header.idFrom = static_cast<UINT_PTR>(GetId());
  header.code = code;
  parent->HandleMessage(WM_NOTIFY, static_cast<owl::TParam1>(GetId()),
                        reinterpret_cast<owl::TParam2>(&header));
}

bool TSSTimeControl::PreProcessMsg(MSG &msg) {
  if ((msg.message == WM_KEYDOWN || msg.message == WM_CHAR) && msg.wParam == 13) {
    Notify(EnterPressed);
    return true;
  }
  // In WM_KEYDOWN these are the codes of the letter keys, in WM_CHAR the capitals A to Z.
  // Returning true swallows the message.
  if (blockLetters && (msg.message == WM_KEYDOWN || msg.message == WM_CHAR) && msg.wParam >= 65 &&
      msg.wParam <= 90)
    return true;
  return owl::TEdit::PreProcessMsg(msg);
}

void TSSTimeControl::EnChange() {
  if (!updating) Notify(TextChanged);
}

// clang-format off
DEFINE_RESPONSE_TABLE1(TSSTimeControl, owl::TEdit)
  EV_NOTIFY_AT_CHILD(EN_CHANGE, EnChange),
END_RESPONSE_TABLE;
// clang-format on

}  // namespace ZELTimeGUI
