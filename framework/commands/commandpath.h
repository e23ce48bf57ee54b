// Menu paths of commands and the hotkey entries of the user settings store.
//
// A menu path is a list of levels separated by "|"; after a level, "^" may introduce its
// placement group. Commands keep the path normalised (no "&", lower case); the path key (the
// path without its placement groups' last part) is what the duplicate check compares.
#pragma once

#include "utility/text/zelstring.h"

namespace VEK {

// Every "&" removed ("&&" entirely) and lower case.
ZEL::String NormaliseMenuPath(const ZEL::String &path);

// The text before the first "^", followed by the text between each later pair of "^" (the
// text after the last "^" dropped); normalised as NormaliseMenuPath. Without "^" the whole
// normalised path.
ZEL::String MenuPathKey(const ZEL::String &path);

// The result of the path step that a command runs on every new path.
struct MenuPathInfo {
  ZEL::String path;      // normalised
  ZEL::String key;       // MenuPathKey
  DWORD depth = 0;       // "|" in the path that are not its last character
  bool submenu = false;  // the path ends with "|"
};
MenuPathInfo MenuPathStep(const ZEL::String &path);

// One hotkey entry of the user settings store: "number#skipped#context#path#rest". Fields
// longer than kHotkeyFieldMax characters are cut. A number that is not finite or lies
// outside 0 to 0xFFFFFFFF gives no shortcut (hasShortcut false).
constexpr ULONG kHotkeyFieldMax = 511;
struct HotkeyEntry {
  bool hasShortcut = false;
  DWORD modifiers = 0;  // number & 0xFFFF
  DWORD key = 0;        // number >> 16
  ZEL::String context;
  ZEL::String path;
};
HotkeyEntry ParseHotkeyEntry(const WCHAR *text);

// True when the entry gives a shortcut, its context contains "Menus" and its path equals the
// normalised path exactly.
bool HotkeyEntryMatches(const HotkeyEntry &entry, const ZEL::String &normalisedPath);

}  // namespace VEK
