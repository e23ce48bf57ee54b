// Checks shared by the hotkey-entry fuzz target and its bounded test: an entry read from any
// text keeps its fields within kHotkeyFieldMax and gives a shortcut only from a finite number
// in range.
#pragma once

#include <cstdlib>
#include <string>

#include "framework/commands/commandpath.h"

namespace fwfuzz {

inline void CheckHotkeyEntry(const std::u16string &text) {
  VEK::HotkeyEntry entry = VEK::ParseHotkeyEntry(text.c_str());
  if (entry.context.length() > VEK::kHotkeyFieldMax || entry.path.length() > VEK::kHotkeyFieldMax)
    std::abort();
  if (!entry.hasShortcut && (entry.modifiers || entry.key)) std::abort();
  if (entry.modifiers > 0xFFFF || entry.key > 0xFFFF) std::abort();
  VEK::HotkeyEntryMatches(entry, entry.path);
}

}  // namespace fwfuzz
