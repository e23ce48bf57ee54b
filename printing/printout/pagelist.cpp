#include "printing/printout/pagelist.h"

#include <string>
#include <utility>

namespace TrevoLib {

namespace {

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }
bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

// Reads a number at *p (after blanks), saturating above limit; false when none is there.
bool ReadNumber(const WCHAR *&p, long long limit, long long *value) {
  while (IsBlank(*p)) ++p;
  if (!IsDigit(*p)) return false;
  long long v = 0;
  for (; IsDigit(*p); ++p) {
    v = v * 10 + (*p - u'0');
    if (v > limit) v = limit + 1;  // past the range: no need to read further digits exactly
  }
  while (IsBlank(*p)) ++p;
  *value = v;
  return true;
}

}  // namespace

PageListResult ParsePageList(const WCHAR *text, int first, int last, ZEL::Bitset *pages) {
  if (pages) *pages = ZEL::Bitset();
  if (!text) return PageListResult::Valid;
  size_t length = 0;
  for (; text[length] && length < kMaxPageListLength; ++length) {
    const WCHAR c = text[length];
    if (!IsBlank(c) && c != u',' && c != u'-' && !IsDigit(c)) return PageListResult::BadCharacter;
  }
  const bool ranged = first != -1 && last != -1;
  const long long low = ranged ? first : 1;
  const long long high = ranged ? last : kMaxListedPage;
  // Collected first, applied only once the whole list passed the range check.
  ZEL::Bitset found;
  const std::u16string cut(text, length);
  const WCHAR *p = cut.c_str();
  while (*p) {
    long long a = 0, b = 0;
    if (!ReadNumber(p, high, &a)) break;
    b = a;
    bool end = false;
    if (*p == u'-') {
      ++p;
      if (!ReadNumber(p, high, &b)) b = a, end = true;  // "a-" ends the list after a
    }
    if (a > b) std::swap(a, b);
    if (a < low || b > high) return PageListResult::OutOfRange;
    found.SetRange(ULONG(a - 1), ULONG(b));
    if (end || *p != u',') break;
    ++p;
  }
  if (pages) *pages = found;
  return PageListResult::Valid;
}

}  // namespace TrevoLib
