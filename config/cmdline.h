// Command-line tokens and switches.
#pragma once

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
