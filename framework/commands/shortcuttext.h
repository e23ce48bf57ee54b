// Shortcut texts: a shortcut {modifiers, key} as menus and the shortcut editor show it.
#pragma once

#include "utility/text/zelstring.h"

namespace VEK {

// A shortcut as two 32-bit fields; 0 in both means none.
struct Accelerator {
  DWORD modifiers = 0;  // FVIRTKEY, FSHIFT, FCONTROL, FALT
  DWORD key = 0;        // a virtual-key code with FVIRTKEY, else a character code
};

// "Ctrl+", "Shift+" and "Alt+" as the modifiers have them, then the key's name: F1 to F12,
// the named keys (their names read once from the program's string table), the punctuation
// keys' shifted characters, else the key's character. A key 0 gives the empty text unless
// force is set, then the modifiers alone. Codes below 0x20 never show as control
// characters: with FVIRTKEY 0x08 is "Backspace", 0x09 "Tab", 0x1B "Esc" and another one
// without a name "0x" and two hex digits; a character shortcut with code 1 to 26 is
// "Ctrl+" and the letter.
ZEL::String AcceleratorToText(const Accelerator &shortcut, bool force);

}  // namespace VEK
