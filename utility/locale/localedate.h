// Dates of recorded times in the user's short date form.
#pragma once

#include "utility/text/widestream.h"
#include "utility/text/zelstring.h"

namespace ZEL {

// The user's short date picture (LOCALE_SSHORTDATE, at most 100 characters); empty when the
// system gives none.
String ShortDatePicture();
// The date of a time (seconds since 1 January 1970, the clock's own) in the short date
// picture: "d", "dd", "M", "MM", "yy" and "yyyy" are the day, month and year, text in single
// quotes and every other character as it stands; "yyyy-MM-dd" without a picture. Nothing
// for times up to 1970.
WOStream &WriteLocaleDate(WOStream &out, double seconds);

}  // namespace ZEL
