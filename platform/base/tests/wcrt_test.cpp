/*
 * Checks the wide run-time functions for number parsing, formatting, bounded copying, case mapping
 * and path handling. The expected values fix Windows behavior where it differs from the host's C
 * library, such as a 32-bit LONG and %s meaning wide text. Many cases target the edges: a result
 * that exactly fills its buffer, one unit too many, or a number one past its range. Formatting
 * cases go through Fmt, while the bounded forms are called directly so that their error codes and
 * leftover buffer contents can be compared.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>

#include "platform/base/base.h"

namespace {

// Formats into a fixed buffer and returns the text up to its terminator. A failed format is
// recorded but does not stop the test; the buffer is still terminated then, so returning it is
// well defined.
std::u16string Fmt(const char16_t *fmt, ...) {
  char16_t buf[256];
  va_list a;
  va_start(a, fmt);
  int n = qv_vswprintf(buf, 256, fmt, a);
  va_end(a);
  EXPECT_GE(n, 0);
  return buf;
}

TEST(WideCrt, IntegerParsingWithWindowsWidths) {
  struct Case {
    const char16_t *text;
    int base;
    LONG value;
    int consumed;
    bool range;
  };
  // The consumed count includes leading spaces and the sign, and out-of-range numbers are still
  // consumed whole: "-2147483649" counts 11 units although its value is clamped.
  const Case cases[] = {
      {u"  42xyz", 10, 42, 4, false},
      {u"-17", 10, -17, 3, false},
      {u"+8", 10, 8, 2, false},
      {u"0x1F", 16, 31, 4, false},
      {u"0x1F", 0, 31, 4, false},
      {u"017", 0, 15, 3, false},
      {u"0xG", 16, 0, 1, false},  // the "0" alone
      {u"2147483647", 10, 2147483647, 10, false},
      {u"2147483648", 10, INT32_MAX, 10, true},
      {u"-2147483649", 10, INT32_MIN, 11, true},
      {u"abc", 10, 0, 0, false},
  };
  for (const Case &c : cases) {
    char16_t *end = nullptr;
    // The parsers set errno on failure but do not clear it on success, so an earlier ERANGE would
    // leak into this case.
    errno = 0;
    EXPECT_EQ(wcstol(c.text, &end, c.base), c.value) << qv::Utf16ToUtf8(c.text);
    EXPECT_EQ(end - c.text, c.consumed) << qv::Utf16ToUtf8(c.text);
    EXPECT_EQ(errno == ERANGE, c.range) << qv::Utf16ToUtf8(c.text);
  }
  // The magnitude 1 is in range and is then negated modulo 2^32.
  EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 0xFFFFFFFFu);
  EXPECT_EQ(_wtoi(u" 12 34"), 12);
  // The magnitude 2^63 is one more than INT64_MAX and is valid only with the minus sign.
  EXPECT_EQ(_wcstoi64(u"-9223372036854775808", nullptr, 10), INT64_MIN);
}

TEST(WideCrt, DoubleParsingIgnoresProcessLocale) {
  const char *old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because the next setlocale call may overwrite the text the pointer refers to.
  std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may be missing: the result must not change
  char16_t *end;
  EXPECT_DOUBLE_EQ(wcstod(u"1.5e3 rest", &end), 1500.0);
  EXPECT_EQ(std::u16string(end), u" rest");
  EXPECT_DOUBLE_EQ(wcstod(u"  -0.25", nullptr), -0.25);
  // The comma ends the number even where the process locale uses it as the decimal separator.
  EXPECT_DOUBLE_EQ(_wtof(u"3,5"), 3.0);
  EXPECT_EQ(wcstod(u"x", &end), 0.0);
  EXPECT_EQ(*end, u'x');
  errno = 0;
  EXPECT_TRUE(std::isinf(wcstod(u"1e999", nullptr)));
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(Fmt(u"%.2f", 2.5), u"2.50");
  // Restored because later code such as _gcvt formats with the process locale.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(WideCrt, PrintfForms) {
  struct Case {
    std::u16string got, expected;
  };
  // In the first row both stars take an argument: width 8, then precision 3. 1.0005 prints as
  // 1.000 because the nearest double lies just below the halfway point. %ld is given a plain int,
  // matching the 32-bit LONG.
  const Case cases[] = {
      {Fmt(u"%0*.*lf", 8, 3, 3.14159), u"0003.142"},
      {Fmt(u"%lg", 0.0001), u"0.0001"},
      {Fmt(u"%g", 1e20), u"1e+20"},
      {Fmt(u"%d|%02d|%ld", -5, 7, 123456), u"-5|07|123456"},
      {Fmt(u"%.3f", 1.0005), u"1.000"},
      {Fmt(u"%s and %hs", u"wide", "narrow"), u"wide and narrow"},
      {Fmt(u"%-5s|%5s|", u"ab", u"cd"), u"ab   |   cd|"},
      {Fmt(u"%c%c", u'\u00E9', u'x'), u"\u00E9x"},
      {Fmt(u"%I64d %llu", 1ll << 40, 18446744073709551615ull),
       u"1099511627776 18446744073709551615"},
      {Fmt(u"%X %08x", 0xBEEFu, 0xABu), u"BEEF 000000ab"},
      {Fmt(u"100%%"), u"100%"},
      {Fmt(u"%s", static_cast<const char16_t *>(nullptr)), u"(null)"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << qv::Utf16ToUtf8(c.got);
}

TEST(WideCrt, BoundedFormattingCutsAndReports) {
  char16_t buf[6];
  EXPECT_EQ(StringCchPrintfW(buf, 6, u"%s", u"abc"), S_OK);
  EXPECT_EQ(std::u16string(buf), u"abc");
  char16_t *end = nullptr;
  size_t remaining = 0;
  // The buffer holds 12 bytes, or six units, so five digits and the terminator fit.
  EXPECT_EQ(StringCbPrintfExW(buf, sizeof buf, &end, &remaining, 0, u"%d", 1234567),
            STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buf), u"12345");
  EXPECT_EQ(end, buf + 5);
  EXPECT_EQ(remaining, 2u);  // the terminator's two bytes
  // With STRSAFE_IGNORE_NULLS a null format counts as empty text and succeeds.
  EXPECT_EQ(StringCbPrintfExW(buf, sizeof buf, nullptr, nullptr, STRSAFE_IGNORE_NULLS, nullptr),
            S_OK);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(swprintf_s(buf, 6, u"%s", u"toolong"), -1);
  EXPECT_EQ(buf[0], 0);  // the _s form leaves an empty text, not a cut one
  EXPECT_EQ(StringCchPrintfW(buf, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);
}

TEST(WideCrt, BoundedCopies) {
  char16_t buf[4];
  EXPECT_EQ(wcscpy_s(buf, 4, u"abc"), 0);
  // Four characters need five units with the terminator.
  EXPECT_EQ(wcscpy_s(buf, 4, u"abcd"), ERANGE);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(wcsncpy_s(buf, 4, u"abcdef", _TRUNCATE), STRUNCATE);
  EXPECT_EQ(std::u16string(buf), u"abc");
  wcscpy_s(buf, 4, u"ab");
  // "abc" and its terminator fill the buffer exactly, so the next append has to fail.
  EXPECT_EQ(wcscat_s(buf, 4, u"c"), 0);
  EXPECT_EQ(wcscat_s(buf, 4, u"d"), ERANGE);
  char16_t small[3];
  EXPECT_EQ(std::u16string(lstrcpynW(small, u"hello", 3)), u"he");
  EXPECT_EQ(std::u16string(wcsstr(u"find the needle", u"needle")), u"needle");
  EXPECT_EQ(wcsstr(u"abc", u"x"), nullptr);
  EXPECT_EQ(std::u16string(wcsrchr(u"a/b/c", u'/')), u"/c");
}

TEST(WideCrt, CaseMapping) {
  char16_t s[] = u"Stra\u00DFe \u00C4rger";
  EXPECT_EQ(std::u16string(_wcslwr(s)), u"stra\u00DFe \u00C4rger");  // C locale: ASCII only
  char16_t t[] = u"\u00E4rger";
  EXPECT_EQ(std::u16string(CharUpperW(t)), u"\u00C4RGER");
  // A value below 0x10000 is treated as a character rather than an address, and the converted
  // character comes back in the pointer.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<char16_t *>(uintptr_t{u'q'}))),
            uintptr_t{u'Q'});
  // Unlike _wcsicmp, this comparison folds letters outside ASCII.
  EXPECT_EQ(lstrcmpiW(u"\u00C4BC", u"\u00E4bc"), 0);
  EXPECT_LT(lstrcmpiW(u"abc", u"ABD"), 0);
  EXPECT_TRUE(iswspace(u'\u3000'));
  EXPECT_FALSE(iswspace(u'x'));
}

TEST(WideCrt, SplitAndMakePaths) {
  char16_t drive[4], dir[64], fname[32], ext[16];
  ASSERT_EQ(_wsplitpath_s(u"/home/user/rec.v2.zeltvo", drive, 4, dir, 64, fname, 32, ext, 16), 0);
  EXPECT_EQ(std::u16string(drive), u"");
  EXPECT_EQ(std::u16string(dir), u"/home/user/");
  EXPECT_EQ(std::u16string(fname), u"rec.v2");
  EXPECT_EQ(std::u16string(ext), u".zeltvo");
  // A null drive with size 0 means the part is not wanted.
  ASSERT_EQ(_wsplitpath_s(u"noext", nullptr, 0, dir, 64, fname, 32, ext, 16), 0);
  EXPECT_EQ(std::u16string(dir), u"");
  EXPECT_EQ(std::u16string(fname), u"noext");
  EXPECT_EQ(std::u16string(ext), u"");
  // "/a/" needs four units with its terminator, but dir is given as two.
  EXPECT_EQ(_wsplitpath_s(u"/a/b.c", nullptr, 0, dir, 2, fname, 32, ext, 16), ERANGE);
  char16_t path[64];
  ASSERT_EQ(_wmakepath_s(path, 64, nullptr, u"/tmp", u"file", u"txt"), 0);
  EXPECT_EQ(std::u16string(path), u"/tmp/file.txt");
  ASSERT_EQ(_wmakepath_s(path, 64, nullptr, u"/tmp/", u"file", u".txt"), 0);
  EXPECT_EQ(std::u16string(path), u"/tmp/file.txt");
  EXPECT_EQ(_wmakepath_s(path, 5, nullptr, u"/tmp", u"file", u"txt"), ERANGE);
}

TEST(WideCrt, GcvtKeepsTheSeparator) {
  char buf[32];
  EXPECT_STREQ(_gcvt(512.0, 4, buf), "512.");
  EXPECT_STREQ(_gcvt(0.5, 4, buf), "0.5");
  EXPECT_STREQ(_gcvt(1.5, 4, buf), "1.5");
  EXPECT_STREQ(_gcvt(1023.0, 4, buf), "1023.");
  // The exponent 5 is not below the 4 requested digits, so %g switches to exponent form.
  EXPECT_STREQ(_gcvt(123456.0, 4, buf), "1.235e+05");
}

}  // namespace
