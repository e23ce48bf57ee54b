#include "config/cmdline.h"

#include <sys/stat.h>

#include "platform/base/utf16.h"

namespace {

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

WCHAR FoldAscii(WCHAR c) { return (c >= u'A' && c <= u'Z') ? WCHAR(c - u'A' + u'a') : c; }

}  // namespace

bool SplitCommandLineToken(const WCHAR *&pos, WCHAR (&token)[kCommandTokenSize]) {
  token[0] = 0;
  if (!pos) return false;
  while (IsBlank(*pos)) ++pos;
  if (!*pos) return false;
  int n = 0;
  auto put = [&](WCHAR c) {
    if (n < kCommandTokenSize - 1) token[n++] = c;
  };
  if (*pos == u'"') {
    ++pos;
    while (*pos && *pos != u'"') put(*pos++);
    if (*pos == u'"') ++pos;
  } else {
    while (*pos && !IsBlank(*pos)) put(*pos++);
  }
  token[n] = 0;
  return true;
}

bool IsCommandSwitch(const WCHAR *token) {
  if (!token || token[0] != u'/') return false;
  for (const WCHAR *p = token + 1; *p; ++p)
    if (*p == u'/') return false;
  struct stat st {};
  return ::stat(qv::Utf16ToUtf8(token).c_str(), &st) != 0;
}

bool IsSwitchWithPrefix(const WCHAR *token, const char16_t *prefix) {
  if (!IsCommandSwitch(token)) return false;
  for (; *prefix; ++prefix, ++token)
    if (!*token || FoldAscii(*token) != FoldAscii(*prefix)) return false;
  return true;
}
