#include "utility/text/widestream.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace {

using Mask = std::ctype_base::mask;

Mask Classify(char16_t c) {
  if (c < 128) {
    // The classic table answers every mask bit for ASCII.
    static const Mask *table = std::use_facet<std::ctype<char>>(std::locale::classic()).table();
    return table[c];
  }
  if (ZEL::IsWideSpace(c)) return std::ctype_base::space;
  if (c >= 0xD800 && c <= 0xDFFF) return 0;  // half of a pair: not classifiable alone
  Mask m = std::ctype_base::print | std::ctype_base::graph;
  if (c >= 0xC0 || c == 0xAA || c == 0xB5 || c == 0xBA)
    m |= std::ctype_base::alpha;
  else if (c >= 0xA0)
    m |= std::ctype_base::punct;
  else
    m = std::ctype_base::cntrl;
  return m;
}

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

// The char16_t members of the standard ctype and numpunct templates, which the library
// declares but defines only for char and wchar_t.
namespace std {

template <>
ctype<char16_t>::~ctype() {}
template <>
bool ctype<char16_t>::do_is(mask m, char16_t c) const {
  return (Classify(c) & m) != 0;
}
template <>
const char16_t *ctype<char16_t>::do_is(const char16_t *lo, const char16_t *hi, mask *vec) const {
  for (; lo < hi; ++lo, ++vec) *vec = Classify(*lo);
  return hi;
}
template <>
const char16_t *ctype<char16_t>::do_scan_is(mask m, const char16_t *lo, const char16_t *hi) const {
  while (lo < hi && !(Classify(*lo) & m)) ++lo;
  return lo;
}
template <>
const char16_t *ctype<char16_t>::do_scan_not(mask m, const char16_t *lo, const char16_t *hi) const {
  while (lo < hi && (Classify(*lo) & m)) ++lo;
  return lo;
}
template <>
char16_t ctype<char16_t>::do_toupper(char16_t c) const {
  return Upper(c);
}
template <>
const char16_t *ctype<char16_t>::do_toupper(char16_t *lo, const char16_t *hi) const {
  for (; lo < hi; ++lo) *lo = Upper(*lo);
  return hi;
}
template <>
char16_t ctype<char16_t>::do_tolower(char16_t c) const {
  return Lower(c);
}
template <>
const char16_t *ctype<char16_t>::do_tolower(char16_t *lo, const char16_t *hi) const {
  for (; lo < hi; ++lo) *lo = Lower(*lo);
  return hi;
}
template <>
char16_t ctype<char16_t>::do_widen(char c) const {
  return static_cast<unsigned char>(c);
}
template <>
const char *ctype<char16_t>::do_widen(const char *lo, const char *hi, char16_t *to) const {
  while (lo < hi) *to++ = static_cast<unsigned char>(*lo++);
  return hi;
}
template <>
char ctype<char16_t>::do_narrow(char16_t c, char dfault) const {
  return c < 128 ? static_cast<char>(c) : dfault;
}
template <>
const char16_t *ctype<char16_t>::do_narrow(const char16_t *lo, const char16_t *hi, char dfault,
                                           char *to) const {
  for (; lo < hi; ++lo) *to++ = *lo < 128 ? static_cast<char>(*lo) : dfault;
  return hi;
}

template <>
void numpunct<char16_t>::_M_initialize_numpunct(__c_locale) {
  if (!_M_data) _M_data = new __numpunct_cache<char16_t>;
  static const char16_t kTrue[] = u"true";
  static const char16_t kFalse[] = u"false";
  _M_data->_M_grouping = "";
  _M_data->_M_grouping_size = 0;
  _M_data->_M_use_grouping = false;
  _M_data->_M_decimal_point = u'.';
  _M_data->_M_thousands_sep = u',';
  _M_data->_M_truename = kTrue;
  _M_data->_M_truename_size = 4;
  _M_data->_M_falsename = kFalse;
  _M_data->_M_falsename_size = 5;
  for (size_t i = 0; i < __num_base::_S_oend; ++i)
    _M_data->_M_atoms_out[i] = static_cast<unsigned char>(__num_base::_S_atoms_out[i]);
  for (size_t i = 0; i < __num_base::_S_iend; ++i)
    _M_data->_M_atoms_in[i] = static_cast<unsigned char>(__num_base::_S_atoms_in[i]);
}
template <>
numpunct<char16_t>::~numpunct() {
  delete _M_data;
}

}  // namespace std

namespace ZEL {

bool IsWideSpace(char16_t c) {
  if (c < 128) return c == u' ' || (c >= 9 && c <= 13);
  return c == 0x1680 || (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

const std::locale &WideLocale() {
  static const std::locale loc = [] {
    std::locale l(std::locale::classic(), new std::ctype<char16_t>);
    l = std::locale(l, new std::numpunct<char16_t>);
    l = std::locale(l, new std::num_put<char16_t>);
    l = std::locale(l, new std::num_get<char16_t>);
    return l;
  }();
  return loc;
}

namespace {
// Replaced locales stay allocated: a stream may be copying one while it is replaced.
std::atomic<const std::locale *> g_streamLocale{nullptr};
}  // namespace

std::locale StreamLocale() {
  const std::locale *loc = g_streamLocale.load(std::memory_order_acquire);
  return loc ? *loc : WideLocale();
}

void SetStreamLocale(const std::locale *loc) {
  static std::mutex mu;
  static auto *kept = new std::deque<std::locale>;  // never freed, see above
  if (!loc) {
    g_streamLocale.store(nullptr, std::memory_order_release);
    return;
  }
  std::lock_guard lk(mu);
  kept->push_back(*loc);
  g_streamLocale.store(&kept->back(), std::memory_order_release);
}

void ImbueWide(WIos &stream) { stream.imbue(StreamLocale()); }

}  // namespace ZEL
