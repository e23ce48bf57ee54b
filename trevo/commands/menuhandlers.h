// Menu texts: replacing a pattern and an entry's display path.
#pragma once

#include <string>
#include <string_view>

#include "trevo/commands/handlershared.h"

namespace Trevo {

// A copy of the text with every occurrence of the pattern replaced.
std::u16string ReplaceAll(std::u16string text, std::u16string_view pattern,
                          std::u16string_view replacement);
// The path of an entry: the menu's text and the entry's, each without "&", joined by "|".
std::u16string MenuDisplayPath(std::u16string_view menu, std::u16string_view entry);

}  // namespace Trevo
