/*
 * Extends the time edit with units, validation and an error icon. A TimeValue coming in selects
 * the display form and is written as text; each later change of the text is checked for its form,
 * updates the icon and is passed on to the parent. The range is tested when the focus leaves, in
 * seconds whatever the unit, and text that passes is rewritten in its normal form. Parsing and
 * checking are split into functions that take the text and separators as arguments, with the
 * methods on the control supplying the current ones.
 */
#include "controls/edits/timeedit.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/owl/app/regexp.h"
#include "utility/text/formatstream.h"
#include "utility/locale/localesetup.h"
#include "utility/text/resstring.h"

namespace ZELTimeUnitCtrl {

namespace {

// One less than the 100 characters of the base class's text buffers, leaving room for the
// terminator.
constexpr size_t kTextLimit = 99;

// The twelve accepted forms: S the time separator, D the decimal separator, M the minus.
std::vector<owl::tstring> Patterns(WCHAR d, WCHAR s) {
  // The marks %1 to %3 are replaced by the symbols that a, b and c name, and the backslash before
  // each makes the symbol literal inside its brackets. Most fields may be empty, so 1: is
  // accepted, as is a lone minus, which lets a user start a negative number without an error.
  struct Form {
    const char16_t *text;
    char a, b, c;
  } forms[] = {
      {u"^[0-9]*[\\%1][0-9]*[\\%2][0-9]*[\\%3][0-9]*$", 'S', 'S', 'D'},
      {u"^[0-9]*[\\%1][0-9]*[\\%2][0-9]*$", 'S', 'S', 0},
      {u"^[0-9]*[\\%1][0-9]*[\\%2][0-9]*$", 'S', 'D', 0},
      {u"^[0-9]*[\\%1][0-9]*$", 'S', 0, 0},
      {u"^[0-9]*[\\%1][0-9]*$", 'D', 0, 0},
      {u"^[0-9]+$", 0, 0, 0},
      {u"^[\\%1][0-9]*[\\%2][0-9]*[\\%3][0-9]*$", 'M', 'S', 'S'},
      {u"^[\\%1][0-9]*[\\%2][0-9]*[\\%3][0-9]*$", 'M', 'S', 'D'},
      {u"^[\\%1][0-9]*[\\%2][0-9]*$", 'M', 'S', 0},
      {u"^[\\%1][0-9]*[\\%2][0-9]*$", 'M', 'D', 0},
      {u"^[\\%1][0-9]+$", 'M', 0, 0},
      {u"^[\\%1]$", 'M', 0, 0},
  };
  auto symbol = [&](char which) -> char16_t { return which == 'S' ? s : which == 'D' ? d : u'-'; };
  std::vector<owl::tstring> out;
  for (const Form &f : forms) {
    owl::tstring p = f.text;
    const char subs[3] = {f.a, f.b, f.c};
    for (int i = 0; i < 3; ++i) {
      if (!subs[i]) continue;
      owl::tstring mark = u"%" + owl::tstring(1, static_cast<char16_t>(u'1' + i));
      size_t at = p.find(mark);
      if (at != owl::tstring::npos) p.replace(at, 2, owl::tstring(1, symbol(subs[i])));
    }
    out.push_back(p);
  }
  return out;
}

}  // namespace

// Seconds and the two clock units take the default, since a clock value is itself a count of
// seconds.
double ToUnit(double seconds, int unit) {
  switch (unit) {
    case Microseconds:
      return seconds * 1000000;
    case Milliseconds:
      return seconds * 1000;
    case Minutes:
      return seconds / 60;
    case Hours:
      return seconds / 3600;
    default:
      return seconds;
  }
}

double FromUnit(double value, int unit) {
  switch (unit) {
    case Microseconds:
      return value / 1000000;
    case Milliseconds:
      return value / 1000;
    case Minutes:
      return value * 60;
    case Hours:
      return value * 3600;
    default:
      return value;
  }
}

// The number changes just when crossing between a plain unit and a clock: 1.5 from Minutes to
// MinSec becomes 90 seconds, and 90 from MinSec to Minutes becomes 1.5. Between two plain units
// the number stays and its meaning changes, so 5 milliseconds becomes 5 seconds.
double SwitchUnit(double b, int previous, int next) {
  const bool fromClock = previous == MinSec || previous == HourMinSec;
  const bool toClock = next == MinSec || next == HourMinSec;
  if (fromClock && !toClock) return ToUnit(b, next);  // b is in seconds
  if (toClock && !fromClock) return FromUnit(b, previous);
  return b;
}

STimeEdit::STimeEdit(owl::TWindow *parent, int resourceId, ZELControls::ErrorProvider *provider)
    : ZELTimeGUI::TSSTimeControl(parent, resourceId, false), errorProvider(provider) {}

// The edit owns the provider given to its constructor, so nobody else may delete it. Null is
// allowed.
STimeEdit::~STimeEdit() { delete errorProvider; }

void STimeEdit::SetTimeValue(const TimeValue &time) {
  stored = time;
  unit = time.unit;
  ShowStoredValue();
  // Must follow the writing of the text, because that write runs TextChangedByUser, which sets the
  // icon from the text's form alone. WrongUnit gets no message.
  if (time.error != NoError && time.error != WrongUnit) ShowError(time.error);
}

void STimeEdit::ShowStoredValue() {
  quiet[0] = quiet[1] = false;
  double shown = stored.value, step = 0;
  switch (stored.unit) {
    case Microseconds:
    case Milliseconds:
    case Minutes:
    case Hours:
      displayForm = Decimal;
      break;
    case Seconds:
      displayForm = wholeSeconds ? Whole : Decimal;
      break;
    case MinSec:
      displayForm = ShortClock;
      break;
    case HourMinSec:
      displayForm = Clock;
      break;
    // An unknown unit shows a plain 0; the step of 1 removes the decimals.
    default:
      displayForm = Whole;
      shown = 0;
      step = 1;
      break;
  }
  // Has to be set before SetValue, since UpdateText writes nothing until then.
  ready = true;
  // UpdateText skips a text equal to the one shown. Going through 0 first makes the text differ,
  // so a nonzero value is written again even if it was already on display.
  SetValue(0, step);
  SetValue(shown, step);
  // A value stored with an error shows the text that came with it in place of the formatted
  // number.
  if (stored.error != NoError && IsWindow()) SetText(stored.text.c_str());
  quiet[0] = quiet[1] = false;
}

void STimeEdit::ErrorTexts(int code, double minimum, double maximum, ZEL::String &title,
                           ZEL::String &text) {
  struct Ids {
    UINT title, text;
  };
  static constexpr Ids ids[] = {{460, 461}, {458, 459}, {456, 457}, {462, 463}, {464, 465}};
  if (code < Empty || code > AboveMaximum) {
    title = ZEL::String();
    text = ZEL::String();
    return;
  }
  // The table follows the order of the error codes, starting with Empty at 1, so a new code needs
  // its row in the same position.
  const Ids &id = ids[code - 1];
  ZEL::LoadResString(title, nullptr, id.title, true);
  ZEL::LoadResString(text, nullptr, id.text, true);
  if (code == BelowMinimum || code == AboveMaximum) {
    auto written = [](double v) {
      ZEL::OStringStream out;
      out.imbue(ZEL::GetUserLocale());
      out << v;
      return out.str();
    };
    // The message takes the minimum first and then the maximum, both already formatted in the
    // user's locale.
    ZEL::OFormatStringStream format(text);
    format << written(minimum) << written(maximum);
    text = format.str();
  }
}

// A disabled or not yet created edit shows no error; the call then leaves the icon as it was.
void STimeEdit::ShowError(int code) {
  ZEL::String title, text;
  ErrorTexts(code, minimum, maximum, title, text);
  if (IsWindow() && IsWindowEnabled()) SetError(true, title, text);
}

void STimeEdit::SetError(bool show, const ZEL::String &title, const ZEL::String &text) {
  if (errorProvider) errorProvider->SetError(title, text, show);
}

int STimeEdit::CheckText(const owl::tstring &text, WCHAR d, WCHAR s) {
  if (text.empty()) return Empty;
  // Rejects foreign characters before any pattern is compiled. Text such as 1-2 gets through here
  // and fails the patterns, which allow a minus just in front.
  for (char16_t c : text)
    if (!(c >= u'0' && c <= u'9') && c != u'-' && c != d && c != s) return Invalid;
  for (const owl::tstring &pattern : Patterns(d, s)) {
    owl::TRegexp re(pattern.c_str());
    size_t length = 0;
    // The match must start at 0 and cover the whole text, so a number followed by something else
    // is not accepted.
    if (re.find(text, &length) == 0 && length == text.size()) return NoError;
  }
  return Invalid;
}

// Adds the fields from the last to the first, weighting them 1, 60 and 3600: 2:15 gives 15 + 2 *
// 60 = 135, and -2:15 gives -135. Fields are not limited to 59. Text shorter than two characters
// is read as a plain number.
double STimeEdit::ParseClock(const owl::tstring &text, bool clock, WCHAR separator) {
  owl::tstring t = text.substr(0, kTextLimit);
  if (!clock || t.size() < 2) return ParseNumber(t.c_str());
  double v = 0, multiplier = 1;
  for (size_t i = t.size(); i-- > 0;) {
    char16_t c = t[i];
    bool cut = c == separator || c == u'-';
    if (!cut && i != 0) continue;
    const char16_t *field = t.c_str() + (cut ? i + 1 : i);
    if (*field) v += ParseNumber(field) * multiplier;
    if (cut) multiplier *= 60;
    if (c == u'-') v = -v;
    t.resize(i);
  }
  return v;
}

// Scales the number by the unit, so 250 in Milliseconds gives 0.25 and 2 in Minutes gives 120.
// Text is cut to the limit before it is read.
double STimeEdit::SecondsOf(const owl::tstring &text, int unit, WCHAR separator) {
  owl::tstring t = text.substr(0, kTextLimit);
  bool clock = t.find(separator) != owl::tstring::npos;
  double v = clock ? ParseClock(t, true, separator) : ParseNumber(t.c_str());
  switch (unit) {
    case Microseconds:
      return v / 1000000;
    case Milliseconds:
      return v / 1000;
    case Minutes:
      return v * 60;
    case Hours:
      return v * 3600;
    default:
      return v;
  }
}

bool STimeEdit::ValidateText(int &code) {
  code = CheckText(IsWindow() ? GetText().substr(0, kTextLimit) : owl::tstring(),
                   GetDecimalSeparator(), GetTimeSeparator());
  return code == NoError;
}

bool STimeEdit::ValidateWithRange(int &code) {
  // The form has to be checked first, because the parser turns malformed text into some number,
  // often 0, that could pass the range. Both bounds are themselves allowed.
  if (!ValidateText(code)) return false;
  double s = GetSeconds().value;
  if (s < minimum)
    code = BelowMinimum;
  else if (s > maximum)
    code = AboveMaximum;
  return code == NoError;
}

// The value is in seconds while `unit` names the unit on display, so the pair must not be
// converted a second time.
TimeValue STimeEdit::GetSeconds() {
  TimeValue out;
  out.value = SecondsOf(IsWindow() ? GetText() : owl::tstring(), unit, GetTimeSeparator());
  out.unit = unit;
  return out;
}

// Unlike the base class, writes the hours without a leading zero: 3725 reads 1:02:05.0.
void STimeEdit::FormatClock(WCHAR *buffer, int size, double value) {
  ClockParts p = SplitClock(value);
  WriteClock(buffer, size, p, "%.0f", p.hours, true);
}

// Stays in minutes and seconds past the hour, where the base class switches to the full clock:
// 3725 reads 62:05.0.
void STimeEdit::FormatShortClock(WCHAR *buffer, int size, double value) {
  ClockParts p = SplitClock(value);
  WriteClock(buffer, size, p, "%.0f", p.hours * 60 + p.minutes, false);
}

// Sends a real window message and waits for it, so the header on the stack is valid for the
// receiver during the call and no longer. Without a parent window nothing is sent.
void NotifyParent(owl::TWindow &from, UINT_PTR idFrom, UINT code, WPARAM wParam) {
  HWND parent = from.GetParentH();
  if (!parent) return;
  NMHDR header{};
  header.hwndFrom = from.GetHandle();
  header.idFrom = idFrom;
  header.code = code;
  ::SendMessageW(parent, WM_NOTIFY, wParam, reinterpret_cast<LPARAM>(&header));
}

void STimeEdit::SendToParent(UINT code) {
  NotifyParent(*this, static_cast<UINT_PTR>(GetId()), code, reinterpret_cast<WPARAM>(GetHandle()));
}

// Tests the form but not the range, because a number still being typed may pass through values
// outside the limits. The parent is notified for invalid text too.
void STimeEdit::TextChangedByUser() {
  int code = 0;
  if (ValidateText(code))
    SetError(false, ZEL::String(), ZEL::String());
  else
    ShowError(code);
  if (!quiet[0] && !quiet[1]) SendToParent(Changed);
}

void STimeEdit::EvSetFocus(HWND lost) {
  ZELTimeGUI::TSSTimeControl::EvSetFocus(lost);
  SendToParent(FocusGained);
}

void STimeEdit::EvKillFocus(HWND getting) {
  ZELTimeGUI::TSSTimeControl::EvKillFocus(getting);
  int code = 0;
  if (ValidateWithRange(code)) {
    owl::tstring text = GetText().substr(0, kTextLimit);
    size_t separators = 0;
    // The number of separators in the text picks the display form, so the user can enter a clock
    // time in a field that showed a plain number.
    for (char16_t c : text) separators += c == GetTimeSeparator();
    if (separators <= 2) {
      double v = 0;
      if (separators == 1) {
        displayForm = ShortClock;
        v = ParseClock(text, true, GetTimeSeparator());
      } else if (separators == 2) {
        displayForm = Clock;
        v = ParseClock(text, true, GetTimeSeparator());
      } else {
        v = ParseNumber(text.c_str());
        displayForm = unit == Seconds && wholeSeconds ? Whole : Decimal;
      }
      // The form must be set by now, as this call rewrites the text in it: 1:75 parses to 135 and
      // comes back as 2:15.0. A plain number is stored in the displayed unit, not in seconds.
      SetValue(v, 0);
    }
  } else if (code == BelowMinimum || code == AboveMaximum) {
    ShowError(code);
  }
  // Sent last, so the parent finds the rewritten text, and sent when validation failed as well.
  SendToParent(FocusLost);
}

// clang-format off
DEFINE_RESPONSE_TABLE1(STimeEdit, ZELTimeGUI::TSSTimeControl)
  EV_NOTIFY_AT_CHILD(EN_CHANGE, TextChangedByUser),
END_RESPONSE_TABLE;
// clang-format on

}  // namespace ZELTimeUnitCtrl
