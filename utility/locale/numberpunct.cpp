#include "utility/locale/numberpunct.h"

#include <climits>
#include <string>

#include "utility/text/widestream.h"

namespace ZEL {

NumberPunct GetNumberPunct(const std::locale &loc) {
  // Unnamed locales compare equal only to copies of themselves.
  thread_local std::locale last;
  thread_local NumberPunct punct;
  thread_local bool looked = false;
  if (looked && loc == last) return punct;
  punct = NumberPunct();
  if (std::has_facet<std::numpunct<char16_t>>(loc)) {
    const auto &facet = std::use_facet<std::numpunct<char16_t>>(loc);
    const std::string grouping = facet.grouping();
    punct.decimalPoint = facet.decimal_point();
    punct.grouped = !grouping.empty() && grouping[0] > 0 && grouping[0] != CHAR_MAX;
    punct.known = true;
  }
  last = loc;
  looked = true;
  return punct;
}

}  // namespace ZEL
