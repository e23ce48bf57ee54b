/*
 * Builds a date text by walking the user's short date picture run by run, putting day, month and
 * year numbers for the letters, and hands the finished text to the stream in one unformatted
 * write, so width and fill do not apply.
 */
#include "utility/locale/localedate.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/kernel/localeinfo.h"

namespace ZEL {

String ShortDatePicture() {
  WCHAR picture[101] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, picture, 101) <= 0) return String();
  picture[100] = 0;
  return String(picture);
}

WOStream &WriteLocaleDate(WOStream &out, double seconds) {
  // The negated test also turns away NaN, and the upper limit keeps the year at four digits.
  if (!(seconds > 0) || !std::isfinite(seconds) || seconds > 253402300799.0) return out;
  const time_t whole = time_t(std::floor(seconds));
  tm parts{};
  if (!gmtime_r(&whole, &parts)) return out;
  String stored = ShortDatePicture();
  const std::u16string picture = stored.length() ? stored.ToStdWString() : u"yyyy-MM-dd";
  std::u16string text;
  auto number = [&text](int value, int width) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%0*d", width, value);
    for (int i = 0; i < n; ++i) text += char16_t(digits[i]);
  };
  // 5 March 2024 under "d/M/yyyy" gives "5/3/2024".
  for (size_t i = 0; i < picture.size();) {
    const char16_t c = picture[i];
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    if (c == u'\'') {
      // An unclosed quote runs to the end of the picture, and stop + 1 then ends the loop.
      const size_t close = picture.find(u'\'', i + 1);
      const size_t stop = close == std::u16string::npos ? picture.size() : close;
      text.append(picture, i + 1, stop - i - 1);
      i = stop + 1;
      continue;
    }
    if (c == u'd' && run <= 2)
      number(parts.tm_mday, int(run));
    else if (c == u'M' && run <= 2)
      number(parts.tm_mon + 1, int(run));
    else if (c == u'y' && run <= 2)
      number((parts.tm_year + 1900) % 100, 2);
    else if (c == u'y')
      number(parts.tm_year + 1900, 4);
    else
      text.append(run, c);
    i += run;
  }
  out.write(text.data(), std::streamsize(text.size()));
  return out;
}

}  // namespace ZEL
