// What a locale's char16_t numeric punctuation gives numbers, for writers that make their
// digits themselves.
#pragma once

#include <locale>

namespace ZEL {

// The decimal point and whether digits are grouped. Looked up once for each locale a thread
// asks about in a row; a locale without the facet gives u'.', ungrouped, with known false.
struct NumberPunct {
  char16_t decimalPoint = u'.';
  bool grouped = false;
  bool known = false;
};
NumberPunct GetNumberPunct(const std::locale &loc);

}  // namespace ZEL
