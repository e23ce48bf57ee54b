#include "views/printout/printoutbase.h"

#include <string>

#include "controls/ui/metricfont.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/localeinfo.h"
#include "platform/kernel/systime.h"
#include "views/viewbase/viewadaptor.h"

ZEL::String MakePrintedOnText() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  WCHAR date[64] = {}, time[64] = {}, user[128] = {};
  ::GetDateFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, date, 64);
  ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, 64);
  DWORD size = 128;
  if (!::GetUserNameW(user, &size)) user[0] = 0;
  std::u16string text(viewbase::DefaultViewName(25034, u"Printed on %1 for %2").c_str());
  const std::u16string when = std::u16string(date) + u" " + time;
  if (const size_t at = text.find(u"%1"); at != std::u16string::npos) text.replace(at, 2, when);
  if (const size_t at = text.find(u"%2"); at != std::u16string::npos) text.replace(at, 2, user);
  return ZEL::String(text.c_str());
}

PrintoutBase::PrintoutBase(const ZEL::String &title) : owl::TPrintout(title.c_str()) {}

int PrintoutBase::PrintHeader(HDC dc, owl::TRect &rect) {
  if (!dc) return 0;
  MetricFont font(dc, 10);
  HGDIOBJ old = ::SelectObject(dc, font.GetHandle());
  const int line = font.TextHeight();
  const int top = rect.top;
  RECT r{rect.left, rect.top, rect.right, rect.top + line};
  ::DrawTextW(dc, Title.c_str(), -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  rect.top += line;
  if (m_showSecondLine && !m_secondLine.IsEmpty()) {
    r = RECT{rect.left, rect.top, rect.right, rect.top + line};
    ::DrawTextW(dc, m_secondLine.c_str(), -1, &r,
                DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    rect.top += line;
  }
  rect.top += line / 2;
  ::SelectObject(dc, old);
  return rect.top - top;
}

void PrintoutBase::PrintPage(int page, owl::TRect &rect, owl::uint flags) {
  if (DC) PrintHeader(DC->GetHDC(), rect);
  PrintPageBody(page, rect, flags);
}
