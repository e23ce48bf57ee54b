// The system's predefined bitmaps, loaded with LoadBitmap(nullptr, MAKEINTRESOURCE(id)).
#pragma once

#include "platform/base/base.h"

// A 4 x 3 table of 13 x 13 images: rows check box, radio button, three-state box; columns
// unchecked, checked, pressed unchecked, pressed checked.
inline constexpr int OBM_CHECKBOXES = 32759;

namespace qv::gdi {

// A new bitmap for one of the ids above; null for any other id.
HBITMAP CreateSystemBitmap(int id);

}  // namespace qv::gdi
