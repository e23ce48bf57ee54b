// Command-line tokens and switches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

// The longest token SplitCommandLineToken hands out, its terminator included.
inline constexpr int kCommandTokenSize = 260;

// Takes the next token at pos: leading blanks (space, tab) are skipped; a token that begins
// with a double quote runs to the next double quote (or the end) and keeps its blanks, the
// quotes removed; any other runs to the next blank. The token is cut to 259 characters.
// pos moves past the token (and its closing quote). False, with an empty token, when no
// token is left; a null pos counts as an empty line.
bool SplitCommandLineToken(const WCHAR *&pos, WCHAR (&token)[kCommandTokenSize]);

// A switch begins with "/", holds no further "/" and names no existing file:
// "/unittest" is one, "/units/a.zeltvo" is not, and neither is "/tmp" on a machine that
// has that folder.
bool IsCommandSwitch(const WCHAR *token);

// True when token is a switch whose first characters equal prefix, ignoring ASCII case.
bool IsSwitchWithPrefix(const WCHAR *token, const char16_t *prefix);

// The program's arguments, parsed once at start: the program path, the switches
// (IsCommandSwitch) and every other non-empty argument, the files, each in the order given.
// Arguments are taken as the system split them; nothing is joined or split again.
struct CommandLine {
  std::u16string program;
  std::vector<std::u16string> switches;
  std::vector<std::u16string> files;

  static CommandLine Parse(int argc, const char16_t *const *argv);
  // Splits a line as SplitCommandLineToken does, for callers that receive one line; the first
  // token is the program path. A token that filled the token buffer was cut: it is left out,
  // and what was read of it goes to *cut.
  static CommandLine FromLine(const WCHAR *line, std::vector<std::u16string> *cut = nullptr);
  // True when a switch equals name, ASCII case ignored.
  bool HasSwitch(std::u16string_view name) const;
};
