/*
 * Converts text between code pages and UTF-16 and decides which code page counts as the ANSI one.
 * Both conversion functions check their arguments, resolve placeholder code pages through GetACP,
 * and build the whole result in a string before looking at the output size. UTF-8, 1252,
 * ISO-8859-1 and ASCII have their own paths, while other code pages go through iconv. The ANSI
 * code page comes from an override if one is set, otherwise from the locale variables.
 */
#include "platform/kernel/codepage.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/utf16.h"
#include "platform/kernel/environment.h"

namespace {

// Zero means that no override is set and the locale decides.
std::atomic<UINT> g_acpOverride{0};

std::string Upper(std::string s) {
  for (auto &c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// Case, hyphens and underscores are removed before comparing, so "iso_8859-1" becomes "ISO88591".
// That charset is answered as 1252, which has the same characters outside 0x80-0x9F. Unknown names
// fall back to UTF-8.
UINT CodePageOfCharset(const std::string &cs0) {
  std::string cs = Upper(cs0);
  std::string n;
  for (char c : cs)
    if (c != '-' && c != '_') n.push_back(c);
  if (n.empty() || n == "UTF8") return CP_UTF8;
  if (n == "ISO88591" || n == "CP1252" || n == "LATIN1" || n == "WINDOWS1252") return 1252;
  // "ANSI_X3.4-1968" looks like this once its underscore and hyphen are gone; the dot stays.
  if (n == "ANSIX3.41968" || n == "ASCII" || n == "USASCII") return CP_US_ASCII;
  if (n == "ISO885915") return 28605;
  if (n == "ISO88592") return 28592;
  if (n == "ISO88595") return 28595;
  if (n == "ISO88597") return 28597;
  if (n == "KOI8R") return 20866;
  if (n == "EUCJP") return 20932;
  if (n == "SJIS" || n == "SHIFTJIS" || n == "CP932") return 932;
  if (n == "GBK" || n == "GB2312" || n == "CP936" || n == "GB18030") return 936;
  if (n == "BIG5" || n == "BIG5HKSCS" || n == "CP950") return 950;
  if (n == "EUCKR" || n == "CP949") return 949;
  if (n.compare(0, 2, "CP") == 0) return static_cast<UINT>(atoi(n.c_str() + 2));
  return CP_UTF8;
}

// The first variable that is not empty decides, in the order of precedence POSIX gives them.
// "de_DE.ISO-8859-15@euro" is cut to "ISO-8859-15", which gives 28605.
UINT LocaleCodePage() {
  const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char *v : names) {
    const std::string loc = qv::EnvValue(v).value_or("");
    if (loc.empty()) continue;
    auto dot = loc.find('.');
    if (dot == std::string::npos) {
      // "C"/"POSIX" and plain language names: UTF-8, the Linux default today.
      return CP_UTF8;
    }
    std::string cs = loc.substr(dot + 1);
    auto at = cs.find('@');
    if (at != std::string::npos) cs = cs.substr(0, at);
    return CodePageOfCharset(cs);
  }
  return CP_UTF8;
}

// Turns the placeholder values into the actual ANSI code page; there is no separate OEM, Mac or
// per-thread one.
UINT Resolve(UINT cp) {
  if (cp == CP_ACP || cp == CP_THREAD_ACP || cp == CP_OEMCP || cp == CP_MACCP) return GetACP();
  return cp;
}

// 0x80-0x9F of code page 1252; the five undefined bytes map to the C1 controls.
const char16_t k1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Returns the byte, or -1 when 1252 has none. U+2122 is entry 25 of the table and gives 0x99. The
// five C1 controls in the table convert back to their bytes, but others such as U+0080 do not.
int From1252(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; ++i)
    if (k1252[i] == c) return 0x80 + i;
  return -1;
}

std::string IconvName(UINT cp) {
  // The numbers run in step with the parts of the standard: 28592 is ISO-8859-2 and 28605 is
  // ISO-8859-15.
  if (cp >= 28591 && cp <= 28606) return "ISO-8859-" + std::to_string(cp - 28590);
  switch (cp) {
    case 20866:
      return "KOI8-R";
    case 21866:
      return "KOI8-U";
    case 20932:
      return "EUC-JP";
    case 51949:
      return "EUC-KR";
    case 54936:
      return "GB18030";
    case 65000:
      return "UTF-7";
    case 1200:
      return "UTF-16LE";
    default:
      return "CP" + std::to_string(cp);
  }
}

bool Utf8Valid(const unsigned char *p, size_t n) {
  size_t i = 0;
  while (i < n) {
    unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int len;
    // Bounds for the second byte, narrowed below for four lead bytes. After E0 and F0 they exclude
    // overlong forms, after ED the surrogates, and after F4 values above U+10FFFF. Leads C0 and C1
    // could only start overlong forms and are refused outright.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF)
      len = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else
      return false;
    // Must come before the continuation bytes are read, since a sequence cut off at the end would
    // lead past the input.
    if (i + len > n) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (int k = 2; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// Converts through iconv; bytes that do not convert become U+FFFD (or fail).
bool IconvToWide(UINT cp, const char *src, size_t n, bool strict, std::u16string &out) {
  // Naming the byte order keeps iconv from putting a byte order mark in front of the output.
  iconv_t cd = iconv_open("UTF-16LE", IconvName(cp).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  char buf[4096];
  char *in = const_cast<char *>(src);
  size_t left = n;
  bool ok = true;
  while (left > 0) {
    char *o = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &in, &left, &o, &room);
    // iconv may have converted some text before it stopped, so its output is collected before the
    // error is examined.
    for (char *q = buf; q + 1 < o; q += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(q[0]) |
                                          (static_cast<unsigned char>(q[1]) << 8)));
    if (r == static_cast<size_t>(-1)) {
      // The output buffer is full but the input position has advanced, so the next round goes on
      // from there with an empty buffer.
      if (errno == E2BIG) continue;
      if (strict) {
        ok = false;
        break;
      }
      // One input byte is replaced and conversion resumes at the next, after a reset of the
      // converter's state. A sequence cut off at the end of the input takes this path too.
      out.push_back(0xFFFD);
      ++in;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  // Set after iconv_close, which may change errno. MultiByteToWideChar uses this value to tell bad
  // input from a converter that could not be opened.
  if (!ok) errno = EILSEQ;
  return ok;
}

// Returns false only if the converter cannot be opened. Characters that do not convert are
// replaced by defChar and reported through usedDefault, which is set here but never cleared.
bool IconvFromWide(UINT cp, const char16_t *src, size_t n, const std::string &defChar,
                   bool &usedDefault, std::string &out) {
  iconv_t cd = iconv_open(IconvName(cp).c_str(), "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  // The code units are laid out low byte first to match "UTF-16LE" whatever the byte order of the
  // machine.
  std::string in8;
  in8.resize(n * 2);
  for (size_t i = 0; i < n; ++i) {
    in8[2 * i] = static_cast<char>(src[i] & 0xFF);
    in8[2 * i + 1] = static_cast<char>(src[i] >> 8);
  }
  char *in = in8.data();
  size_t left = in8.size();
  char buf[4096];
  while (left > 0) {
    char *o = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &in, &left, &o, &room);
    out.append(buf, static_cast<size_t>(o - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // Skip one character (a surrogate pair counts as one) and put the default there.
      size_t skip = 2;
      char16_t u = static_cast<char16_t>(static_cast<unsigned char>(in[0]) |
                                         (static_cast<unsigned char>(in[1]) << 8));
      if (u >= 0xD800 && u <= 0xDBFF && left >= 4) skip = 4;
      if (skip > left) skip = left;
      in += skip;
      left -= skip;
      out += defChar;
      usedDefault = true;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else if (r > 0) {
      // iconv counts irreversible conversions; they are best-fit replacements.
      usedDefault = true;
    }
  }
  // Flush any shift state.
  char *o = buf;
  size_t room = sizeof buf;
  iconv(cd, nullptr, nullptr, &o, &room);
  out.append(buf, static_cast<size_t>(o - buf));
  iconv_close(cd);
  return true;
}

}  // namespace

namespace qv {
// Returns the former override so that a caller can put it back; passing 0 returns to the locale.
UINT SetAnsiCodePage(UINT cp) { return g_acpOverride.exchange(cp); }
}  // namespace qv

// Without an override the environment is read at each call, so a changed locale variable takes
// effect at once.
UINT GetACP() {
  UINT o = g_acpOverride.load();
  return o ? o : LocaleCodePage();
}

UINT GetOEMCP() { return GetACP(); }

BOOL IsValidCodePage(UINT cp) {
  if (cp == CP_UTF8 || cp == 1252 || cp == CP_US_ASCII || cp == CP_ISO_8859_1) return TRUE;
  // These values stand for some other code page and are not code pages themselves, so they are
  // refused although the conversions accept them.
  if (cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_MACCP) return FALSE;
  iconv_t cd = iconv_open("UTF-16LE", IconvName(cp).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return FALSE;
  iconv_close(cd);
  return TRUE;
}

int MultiByteToWideChar(UINT cp0, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst) ||
      (dst && static_cast<const void *>(dst) == static_cast<const void *>(src))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp = Resolve(cp0);
  // For the two UTF code pages any other flag is an error; for the rest such flags are ignored.
  if ((cp == CP_UTF8 || cp == CP_UTF7) && (flags & ~MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // With -1 the terminator is converted and counted: "abc" gives 4, but with a length of 3 it
  // gives 3 and no NUL is added.
  size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  const auto *u = reinterpret_cast<const unsigned char *>(src);
  bool strict = flags & MB_ERR_INVALID_CHARS;
  std::u16string out;
  switch (cp) {
    case CP_UTF8:
      if (strict && !Utf8Valid(u, n)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      out = qv::Utf8ToUtf16(std::string_view(src, n));
      break;
    case 1252:
      for (size_t i = 0; i < n; ++i)
        out.push_back(u[i] >= 0x80 && u[i] < 0xA0 ? k1252[u[i] - 0x80] : u[i]);
      break;
    case CP_ISO_8859_1:
      for (size_t i = 0; i < n; ++i) out.push_back(u[i]);
      break;
    case CP_US_ASCII:
      for (size_t i = 0; i < n; ++i) {
        if (u[i] >= 0x80 && strict) {
          SetLastError(ERROR_NO_UNICODE_TRANSLATION);
          return 0;
        }
        out.push_back(u[i] < 0x80 ? u[i] : u'?');
      }
      break;
    default:
      if (!IconvToWide(cp, src, n, strict, out)) {
        SetLastError(errno == EILSEQ ? ERROR_NO_UNICODE_TRANSLATION : ERROR_INVALID_PARAMETER);
        return 0;
      }
  }
  // A zero dstLen asks for the size. The conversion has already run, so invalid input is reported
  // at this stage as well.
  if (dstLen == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(dstLen)) {
    // The part that fits is still written, although the return value is 0.
    std::copy(out.begin(), out.begin() + dstLen, dst);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(out.begin(), out.end(), dst);
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT cp0, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefault) {
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst) ||
      (dst && static_cast<const void *>(dst) == static_cast<const void *>(src))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp = Resolve(cp0);
  if (cp == CP_UTF8 || cp == CP_UTF7) {
    if (defaultChar || usedDefault) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (flags & ~WC_ERR_INVALID_CHARS) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
  }
  size_t n = srcLen == -1 ? qv::StrLen(src) + 1 : static_cast<size_t>(srcLen);
  // Only the first byte of defaultChar is used.
  std::string def = defaultChar ? std::string(defaultChar, 1) : std::string("?");
  bool used = false;
  std::string out;
  // Converts with a map that returns a byte, or a negative number if there is none. U+1F600,
  // stored as D83D DE00, yields one default character because its second half is skipped.
  auto single = [&](auto map) {
    for (size_t i = 0; i < n; ++i) {
      char16_t c = src[i];
      int b = map(c);
      if (b < 0) {
        out += def;
        used = true;
        // A surrogate pair is one character.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF)
          ++i;
      } else {
        out.push_back(static_cast<char>(b));
      }
    }
  };
  switch (cp) {
    case CP_UTF8: {
      if (flags & WC_ERR_INVALID_CHARS) {
        for (size_t i = 0; i < n; ++i) {
          char16_t c = src[i];
          bool hi = c >= 0xD800 && c <= 0xDBFF, lo = c >= 0xDC00 && c <= 0xDFFF;
          // Fails on a low surrogate without a high one before it, or a high one without a low one
          // after it. The low half of a good pair is stepped over below, so it is not taken for a
          // stray.
          if (lo || (hi && !(i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF))) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
          }
          if (hi) ++i;
        }
      }
      out = qv::Utf16ToUtf8(std::u16string_view(src, n));
      break;
    }
    case 1252:
      single(From1252);
      break;
    case CP_ISO_8859_1:
      single([](char16_t c) { return c <= 0xFF ? static_cast<int>(c) : -1; });
      break;
    case CP_US_ASCII:
      single([](char16_t c) { return c < 0x80 ? static_cast<int>(c) : -1; });
      break;
    default:
      if (!IconvFromWide(cp, src, n, def, used, out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
  }
  // Stored before the size checks, so a size query or a buffer that is too small reports it too.
  if (usedDefault) *usedDefault = used ? TRUE : FALSE;
  if (dstLen == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(dstLen)) {
    // Cuts at a byte count, so the last multibyte character in the buffer may be incomplete.
    std::memcpy(dst, out.data(), static_cast<size_t>(dstLen));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size());
  return static_cast<int>(out.size());
}
