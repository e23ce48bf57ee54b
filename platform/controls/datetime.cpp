// "SysDateTimePick32": one date or none, shown in the locale's short date form. The arrow keys
// step the day by one; each change made by the user is told as DTN_DATETIMECHANGE, while
// DTM_SETSYSTEMTIME changes the date quietly.
#include <algorithm>

#include "platform/controls/internal.h"
#include "platform/kernel/localeinfo.h"
#include "platform/kernel/systime.h"

namespace qv::controls {

namespace {

// Days since 1970-01-01 of a Gregorian date, and back (March-based years).
long long DaysFromCivil(int y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // leaves the lengths of the other months fixed.
  y -= m <= 2;
  // Rounds towards minus infinity, so yoe stays within 0 to 399 for negative years too.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * month + 2) / 5 is the number of days before it: 0, 31, 61 and so
  // on.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, y is 1969, era 4, yoe 369 and doy 306, so doe is 135080; 584388 + 135080 -
  // 719468 gives 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, SYSTEMTIME &st) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365, so the last day of an era, 146096, still falls
  // in year 399 and not in year 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  st.wYear = static_cast<WORD>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  // The remainder is negative before 1970, down to -6; adding 11 keeps the sum positive. Day 0
  // gives 4 and day -1 gives 3, a Wednesday.
  st.wDayOfWeek = static_cast<WORD>(((z - 719468) % 7 + 11) % 7);  // 1970-01-01 a Thursday
}

// The day is checked against 31 whatever the month. Normalise carries the excess over, so 31 April
// is accepted and becomes 1 May.
bool Plausible(const SYSTEMTIME &st) {
  return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 &&
         st.wDay >= 1 && st.wDay <= 31 && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
         st.wMilliseconds < 1000;
}

// Holds the date as a SYSTEMTIME plus a flag for "none". Messages from the program set it without
// a notification; the arrow keys go through UserChange, which sends one.
class DateTimePick : public Control {
 public:
  using Control::Control;
  SYSTEMTIME time{};
  bool valid = true;

  void Init() {
    GetLocalTime(&time);
    Normalise();
  }
  // The round trip through a day number turns an overrun day into a real date and refills
  // wDayOfWeek. The time of day is left as it was.
  void Normalise() { CivilFromDays(DaysFromCivil(time.wYear, time.wMonth, time.wDay), time); }

  std::u16string Text() const {
    if (!valid) return {};
    WCHAR buf[80] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, buf, 80);
    return buf;
  }

  void Paint(HDC dc) {
    RECT r = Client();
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    FillRect(dc, &r, SysBrush(enabled ? kWindow : kBtnFace));
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    HGDIOBJ old = SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Sys(enabled ? kWindowText : kGrayText));
    std::u16string text = Text();
    RECT t = r;
    t.left += 2;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    if (GetFocus() == hwnd) {
      InflateRect(&r, -1, -1);
      DrawFocus(dc, r);
    }
  }

  // The new date must already be in time, because the parent may ask for it while it handles the
  // notification.
  void UserChange() {
    NMDATETIMECHANGE nm{};
    nm.dwFlags = valid ? GDT_VALID : GDT_NONE;
    nm.st = time;
    Invalidate();
    Notify(hwnd, &nm.nmhdr, DTN_DATETIMECHANGE);
  }

  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case WM_CREATE:
        Init();
        return 0;
      case DTM_GETSYSTEMTIME: {
        auto *out = reinterpret_cast<SYSTEMTIME *>(l);
        if (!out) return GDT_ERROR;
        // With no date set the caller's structure is left unwritten.
        if (!valid) return GDT_NONE;
        *out = time;
        return GDT_VALID;
      }
      case DTM_SETSYSTEMTIME: {
        if (static_cast<LONG>(w) == GDT_NONE) {
          // "None" is refused unless the control was given DTS_SHOWNONE, and the current date then
          // stays.
          if (!(style() & DTS_SHOWNONE)) return FALSE;
          valid = false;
        } else if (static_cast<LONG>(w) == GDT_VALID) {
          auto *in = reinterpret_cast<const SYSTEMTIME *>(l);
          if (!in || !Plausible(*in)) return FALSE;
          time = *in;
          Normalise();
          valid = true;
        } else {
          return FALSE;
        }
        Invalidate();
        return TRUE;
      }
      case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(Text().size());
      case WM_GETTEXT: {
        std::u16string text = Text();
        auto *buf = reinterpret_cast<WCHAR *>(l);
        if (!buf || w == 0) return 0;
        // One unit of the caller's buffer is kept for the terminator, so a buffer of 5 takes 4
        // characters.
        size_t n = std::min<size_t>(text.size(), static_cast<size_t>(w) - 1);
        text.copy(buf, n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
      }
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
      case WM_KEYDOWN:
        if ((w == VK_UP || w == VK_DOWN) && valid) {
          CivilFromDays(DaysFromCivil(time.wYear, time.wMonth, time.wDay) + (w == VK_UP ? 1 : -1),
                        time);
          // A step outside the range is undone and not notified: going down from 1601-01-01 gives
          // 1600-12-31, which fails the year check, and the opposite step restores the date.
          if (!Plausible(time)) {
            CivilFromDays(DaysFromCivil(time.wYear, time.wMonth, time.wDay) + (w == VK_UP ? -1 : 1),
                          time);
            return 0;
          }
          UserChange();
          return 0;
        }
        break;
      case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
      case WM_SETFOCUS:
        Invalidate();
        NotifyCode(hwnd, NM_SETFOCUS);
        return 0;
      case WM_KILLFOCUS:
        Invalidate();
        NotifyCode(hwnd, NM_KILLFOCUS);
        return 0;
      case WM_SETFONT:
        font = reinterpret_cast<HFONT>(w);
        if (l) Invalidate();
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font);
      case WM_ENABLE:
        Invalidate();
        return 0;
      // Paint fills the whole client area, so erasing first would just add flicker.
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
      case WM_PRINTCLIENT:
        return PaintMessage(*this, msg, w);
    }
    return Control::Handle(msg, w, l);
  }
};

}  // namespace

void RegisterDateTimePick() {
  RegisterControlClass(DATETIMEPICK_CLASSW, &ControlProc<DateTimePick>, CS_HREDRAW | CS_VREDRAW,
                       IDC_ARROW);
}

}  // namespace qv::controls
