/*
 * Brings menu paths into a comparable form and reads stored hotkey lines that are matched against
 * them. MenuPathStep normalises a path first and derives key, depth and submenu from the result.
 * HotkeyEntryMatches expects a path that is already normalised and compares the entry's path as it
 * was stored.
 */
#include "framework/commands/commandpath.h"

#include <cmath>
#include "platform/base/wcrt.h"

namespace VEK {

ZEL::String NormaliseMenuPath(const ZEL::String &path) {
  std::u16string text;
  text.reserve(path.length());
  for (ULONG i = 0; i < path.length(); ++i) {
    WCHAR c = path.c_str()[i];
    if (c != u'&') text.push_back(towlower(c));
  }
  return ZEL::String::FromStdWString(text);
}

// For "File^a|Open^b" the pieces "file" and "a|open" are kept and "b" is dropped, giving
// "filea|open".
ZEL::String MenuPathKey(const ZEL::String &path) {
  ZEL::String normalised = NormaliseMenuPath(path);
  const WCHAR *p = normalised.c_str();
  ULONG n = normalised.length();
  std::u16string key;
  ULONG start = 0;
  bool sawCaret = false;
  for (ULONG i = 0; i < n; ++i) {
    if (p[i] != u'^') continue;
    key.append(p + start, i - start);
    start = i + 1;
    sawCaret = true;
  }
  if (!sawCaret) return normalised;
  return ZEL::String::FromStdWString(key);
}

MenuPathInfo MenuPathStep(const ZEL::String &path) {
  MenuPathInfo info;
  info.path = NormaliseMenuPath(path);
  info.key = MenuPathKey(info.path);
  const WCHAR *p = info.path.c_str();
  ULONG n = info.path.length();
  for (ULONG i = 0; i < n; ++i) {
    if (p[i] != u'|') continue;
    // A closing bar marks a submenu and adds no depth: "file|recent|" has depth 1.
    if (i + 1 == n) {
      info.submenu = true;
      break;
    }
    ++info.depth;
  }
  return info;
}

HotkeyEntry ParseHotkeyEntry(const WCHAR *text) {
  HotkeyEntry entry;
  if (!text) return entry;
  // Fields 1 to 4; the rest of the line is not read.
  std::u16string fields[4];
  const WCHAR *p = text;
  for (int f = 0; f < 4 && *p; ++f) {
    const WCHAR *begin = p;
    while (*p && *p != u'#') ++p;
    size_t length = size_t(p - begin);
    fields[f].assign(begin, length < kHotkeyFieldMax ? length : kHotkeyFieldMax);
    // Skipping just one "#" keeps empty fields in place, so "5439497##Menus#file|open" still has
    // its path in the fourth.
    if (*p == u'#') ++p;
  }
  entry.context = ZEL::String::FromStdWString(fields[2]);
  entry.path = ZEL::String::FromStdWString(fields[3]);
  // The number 5439497 is 0x530009, so modifiers are 9 and key is 0x53. Text without a number
  // parses as 0, meaning no shortcut; context and path are filled in regardless.
  double number = wcstod(fields[0].c_str(), nullptr);
  if (!std::isfinite(number)) return entry;
  number = std::trunc(number);
  if (number < 0.0 || number > 4294967295.0) return entry;
  DWORD value = DWORD(number);
  entry.modifiers = value & 0xFFFF;
  entry.key = value >> 16;
  entry.hasShortcut = value != 0;
  return entry;
}

bool HotkeyEntryMatches(const HotkeyEntry &entry, const ZEL::String &normalisedPath) {
  if (!entry.hasShortcut) return false;
  if (entry.context.ToStdWString().find(u"Menus") == std::u16string::npos) return false;
  return entry.path == normalisedPath;
}

}  // namespace VEK
