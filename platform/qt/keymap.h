// X keysyms to the window system's virtual keys and scan codes.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

namespace qv::qt {

struct KeyCode {
  int vk = 0;  // 0: the key has no virtual key
  UINT scan = 0;
  bool extended = false;
};

// The key for a keysym; x11Keycode (0 when unknown) gives the scan code of keys the table
// does not name, as on a PC keyboard (an X keycode is the Linux key code plus 8).
KeyCode KeyFromKeysym(uint32_t keysym, uint32_t x11Keycode = 0);

}  // namespace qv::qt
