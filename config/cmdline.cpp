/*
 * Cuts a command line into tokens and sorts them into program path, switches and files. Parse
 * takes arguments that are already split, while FromLine walks one string with
 * SplitCommandLineToken; both let IsCommandSwitch decide where an argument goes. That test queries
 * the file system, so the sorting reflects what existed at the time of parsing.
 */
#include "config/cmdline.h"

#include <sys/stat.h>

#include "platform/base/utf16.h"

namespace {

// Only the space separates tokens; a tab is part of one.
bool IsBlank(WCHAR c) { return c == u' '; }

WCHAR FoldAscii(WCHAR c) { return (c >= u'A' && c <= u'Z') ? WCHAR(c - u'A' + u'a') : c; }

}  // namespace

bool SplitCommandLineToken(const WCHAR *&pos, WCHAR (&token)[kCommandTokenSize]) {
  token[0] = 0;
  if (!pos) return false;
  while (IsBlank(*pos)) ++pos;
  if (!*pos) return false;
  int n = 0;
  auto put = [&](WCHAR c) {
    // Characters past the 259th are dropped but still read, so pos ends after the whole token and
    // the last slot stays free for the terminator.
    if (n < kCommandTokenSize - 1) token[n++] = c;
  };
  if (*pos == u'"') {
    ++pos;
    while (IsBlank(*pos)) ++pos;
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
  // Every stat failure counts as "no such file". A lone "/" gets this far but names the root
  // folder, so it is no switch.
  return ::stat(qv::Utf16ToUtf8(token).c_str(), &st) != 0;
}

bool IsSwitchWithPrefix(const WCHAR *token, const char16_t *prefix) {
  if (!IsCommandSwitch(token)) return false;
  // The comparison starts at token[0], so prefix must include the slash.
  for (; *prefix; ++prefix, ++token)
    if (!*token || FoldAscii(*token) != FoldAscii(*prefix)) return false;
  return true;
}

CommandLine CommandLine::Parse(int argc, const char16_t *const *argv) {
  CommandLine line;
  if (!argv || argc < 1) return line;
  if (argv[0]) line.program = argv[0];
  for (int i = 1; i < argc && argv[i]; ++i) {
    if (!*argv[i]) continue;
    (IsCommandSwitch(argv[i]) ? line.switches : line.files).emplace_back(argv[i]);
  }
  return line;
}

CommandLine CommandLine::FromLine(const WCHAR *text, std::vector<std::u16string> *cut) {
  CommandLine line;
  const WCHAR *pos = text;
  WCHAR token[kCommandTokenSize];
  if (!SplitCommandLineToken(pos, token)) return line;
  line.program = token;
  while (SplitCommandLineToken(pos, token)) {
    const std::u16string_view arg(token);
    // A token of exactly 259 characters also counts as cut, because the buffer cannot tell it from
    // a longer one.
    if (arg.size() >= size_t(kCommandTokenSize - 1)) {
      // The rest of a cut token is no token of its own.
      while (*pos && !IsBlank(*pos)) ++pos;
      if (cut) cut->emplace_back(arg);
      continue;
    }
    if (arg.empty()) continue;
    (IsCommandSwitch(token) ? line.switches : line.files).emplace_back(arg);
  }
  return line;
}

bool CommandLine::HasSwitch(std::u16string_view name) const {
  for (const std::u16string &s : switches) {
    if (s.size() != name.size()) continue;
    size_t i = 0;
    while (i < s.size() && FoldAscii(s[i]) == FoldAscii(name[i])) ++i;
    if (i == s.size()) return true;
  }
  return false;
}
