// The print dialog's page list: "2-4,7" names pages 2, 3, 4 and 7 (one-based), held as the
// zero-based indices 1, 2, 3 and 6. Items are joined by commas; an item is a page number or
// a range "a-b" (either order); blanks may stand around numbers. Reading stops at the first
// item that does not fit the grammar and keeps the items read before it.
//
// Numbers are checked against the range while they are read, so nothing is ever set past
// it: a text can never make a set larger than the range allows.
#pragma once

#include "utility/arrays/bitset.h"
#include "utility/text/zelstring.h"

namespace TrevoLib {

enum class PageListResult {
  Valid,
  BadCharacter,  // a character other than a blank, a comma, a hyphen or a digit
  OutOfRange,    // a page number outside first … last
};

// The highest page a list may name when the caller gives no page range.
inline constexpr int kMaxListedPage = 65535;
// Characters of the list read (the edit's text is cut there).
inline constexpr size_t kMaxPageListLength = 1000;

// Checks text (null reads as empty) and, when it is valid, fills *pages (which may be null)
// with the indices it names; an empty text is valid and names no page (every page). first and
// last bound the page numbers; either being -1 means no range: 1 … kMaxListedPage. On a
// refusal *pages is left empty.
PageListResult ParsePageList(const WCHAR *text, int first, int last, ZEL::Bitset *pages);

}  // namespace TrevoLib
