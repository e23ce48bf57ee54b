/*
 * Checks conversion between UTF-16 and byte code pages, and the building of message texts, by
 * exact output and last error. ToWide and ToNarrow wrap the usual two passes: a call without a
 * buffer returns the size, and a second call fills a string of that size. Both turn a failure into
 * an empty string, so the tests of failure call the API directly and read GetLastError next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"

namespace {
// The explicit length means that no NUL is converted or counted. Size 0, from a failure or from
// empty input, skips the second call.
std::u16string ToWide(UINT cp, const std::string &s, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::u16string w(static_cast<size_t>(n), 0);
  if (n) MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}
// used goes to both calls and must stay null for CP_UTF8, which refuses it.
std::string ToNarrow(UINT cp, const std::u16string &w, BOOL *used = nullptr) {
  int n =
      WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, used);
  std::string s(static_cast<size_t>(n), 0);
  if (n)
    WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, used);
  return s;
}
}  // namespace

TEST(CodePages, Utf8RoundTripAndInvalidInput) {
  std::u16string w = u"Ampl. \u00b5V \u20ac \U0001F600";
  std::string u = ToNarrow(CP_UTF8, w);
  EXPECT_EQ(u, "Ampl. \xC2\xB5V \xE2\x82\xAC \xF0\x9F\x98\x80");
  EXPECT_EQ(ToWide(CP_UTF8, u), w);
  // Ill-formed bytes become U+FFFD, or fail under MB_ERR_INVALID_CHARS.
  EXPECT_EQ(ToWide(CP_UTF8,
                   "a\xFF"
                   "b"),
            u"a\uFFFDb");
  // C0 80 is an overlong form of NUL, which UTF-8 forbids.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC0\x80", 3, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  // A lone surrogate becomes U+FFFD, or fails under WC_ERR_INVALID_CHARS.
  const char16_t lone[] = {u'x', 0xD800, 0};
  EXPECT_EQ(ToNarrow(CP_UTF8, lone), "x\xEF\xBF\xBD");
  EXPECT_EQ(
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, nullptr, 0, nullptr, nullptr),
      0);
  // The default-character arguments are refused for UTF-8.
  BOOL used;
  // Asking for the flag alone, without a default character, is enough to be refused.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, nullptr, 0, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePages, SizesTerminatorsAndSmallBuffers) {
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);  // counts the NUL
  WCHAR w[4];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, w, 4), 4);
  EXPECT_EQ(w[3], 0);
  // Seven units with the NUL do not fit in four, and the call fails rather than reporting a
  // shortened text.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcdef", -1, w, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // A length of 0 is an error, unlike -1, which measures the string up to its NUL.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", 0, w, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  char n[8];
  // The euro sign takes three bytes and the NUL one.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20ac", -1, n, 8, nullptr, nullptr), 4);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20ac", -1, n, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(CodePages, UnmappableCharactersUseTheDefault) {
  struct Case {
    UINT cp;
    std::u16string in;
    std::string out;
    bool used;
  } cases[] = {
      {1252, u"\u20ac\u00e9x", "\x80\xE9x", false},
      {1252, u"a\u0100b", "a?b", true},
      {1252, u"\U0001F600", "?", true},  // a pair is one character
      {20127, u"caf\u00e9", "caf?", true},
      {28591, u"\u00ff\u0100", "\xFF?", true},
      {28592, u"\u0141\u00e9\u4e00", "\xA3\xE9?", true},  // through iconv
  };
  for (const auto &c : cases) {
    // -1 counts as true in the check below, so the first case, which expects false, fails if the
    // flag is never written.
    BOOL used = -1;
    EXPECT_EQ(ToNarrow(c.cp, c.in, &used), c.out) << c.cp;
    EXPECT_EQ(used != FALSE, c.used) << c.cp;
  }
  char buf[8];
  BOOL used = FALSE;
  // The caller's # replaces the usual question mark. With an explicit length of 1 no NUL is
  // written, so n is 1.
  int n = WideCharToMultiByte(1252, 0, u"\u0100", 1, buf, 8, "#", &used);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "#");
  EXPECT_TRUE(used);
  // 1252's upper half decodes, the undefined bytes as C1 controls.
  EXPECT_EQ(ToWide(1252, "\x80\x81\x9F"), u"\u20ac\u0081\u0178");
  EXPECT_EQ(ToWide(28592, "\xA3"), u"\u0141");
}

TEST(CodePages, AnsiCodePageFollowsTheLocale) {
  EXPECT_EQ(qv::SetAnsiCodePage(1252), 0u);
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(ToNarrow(CP_ACP, u"\u00e9"), "\xE9");
  EXPECT_EQ(ToNarrow(CP_THREAD_ACP, u"\u00e9"), "\xE9");
  qv::SetAnsiCodePage(CP_UTF8);
  EXPECT_EQ(ToNarrow(CP_ACP, u"\u00e9"), "\xC3\xA9");
  // Sets 0 again, the value the first call returned, so that later tests do not run with UTF-8 as
  // the ANSI code page.
  qv::SetAnsiCodePage(0);
  EXPECT_TRUE(IsValidCodePage(1252));
  EXPECT_FALSE(IsValidCodePage(12345));
}

TEST(Messages, SystemTextsAndInserts) {
  WCHAR buf[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 2,
                           LANG_USER_DEFAULT, buf, 512, nullptr);
  ASSERT_GT(n, 3u);
  std::u16string t(buf, n);
  EXPECT_EQ(t.substr(t.size() - 3), u".\r\n");
  // The HRESULT form of a Win32 code gives the same text.
  WCHAR buf2[512];
  // 0x80070002 is Win32 code 2 as an HRESULT: facility 7 in the upper half, the code in the low 16
  // bits.
  DWORD n2 = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                            0x80070002u, LANG_USER_DEFAULT, buf2, 512, nullptr);
  EXPECT_EQ(std::u16string(buf2, n2), t);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0xA0048200u, 0, buf, 512, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);

  // Inserts from an argument array; ignored inserts stay as written.
  DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(u"doc.trv"), reinterpret_cast<DWORD_PTR>(u"")};
  // With FORMAT_MESSAGE_ARGUMENT_ARRAY the last argument is really an array of DWORD_PTR, hence
  // the cast.
  n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr,
                     0x80030002u, 0, buf, 511, reinterpret_cast<va_list *>(args));
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::u16string(buf, n).substr(0, 7), u"doc.trv");
  n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     0x80030002u, 0, buf, 511, nullptr);
  EXPECT_EQ(std::u16string(buf, n).substr(0, 2), u"%1");

  // From a string: numbered inserts in any order, printf pictures, %n and %%.
  DWORD_PTR args2[] = {reinterpret_cast<DWORD_PTR>(u"A"), 42};
  // %2!04d! prints the second argument, 42, as 0042, then %1 gives A, %% a percent sign and %n a
  // CR LF. The number picks the argument, not its place in the text.
  n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, u"%2!04d! %1 %%%n",
                     0, 0, buf, 512, reinterpret_cast<va_list *>(args2));
  EXPECT_EQ(std::u16string(buf, n), u"0042 A %\r\n");
  // Too small a buffer fails.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 2,
                           0, buf, 4, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // An allocated buffer.
  LPWSTR out = nullptr;
  // When the function allocates, the buffer argument is the address of the caller's pointer cast
  // to LPWSTR. The caller owns the result and frees it with LocalFree.
  n = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, 5, 0, reinterpret_cast<LPWSTR>(&out), 0, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::u16string(out, n), std::u16string(qv::SystemMessageText(5)));
  LocalFree(out);
}
