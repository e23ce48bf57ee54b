// Multiple add to the data pad: the settings message, the repeat-select layouts and the
// readers of the settings text.
#pragma once

#include <string>

#include "trevo/commands/handlershared.h"
#include "trevo/document/docdatainfo.h"

namespace Trevo {

inline constexpr UINT kStringMultiAddTitle = 19438;
// The layout codes of the repeat-select messages by mode (time, comments, event markers,
// pages).
inline constexpr DWORD kRepeatSelectLayout[4] = {0x11313, 0x1713172, 0x11312, 0x1331};

// The text before the first ";" (all of it when there is none); the text keeps what follows
// the ";" (empty when nothing does).
std::u16string SplitSettingsField(std::u16string &text);
// The field readers of the settings text: a number that does not read is 0; a quoted text is
// the one word of the field between its quotes, else empty.
LONG ReadIntField(const std::u16string &field);
long ReadLongField(const std::u16string &field);
double ReadNumberField(const std::u16string &field);
std::u16string ReadQuotedField(const std::u16string &field);
// Presets the settings from a settings text; stored settings stand in for a text without a
// ";" (null: none). Mode words are case-sensitive.
void ApplyMultiAddText(const std::u16string &text, const RepeatSelectData *stored,
                       RepeatSelectData *settings);

}  // namespace Trevo
