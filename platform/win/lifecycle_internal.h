// What part of the window system hears of a window going away (private to the library).
#pragma once

#include "platform/win/types.h"

namespace qv::win::detail {

// Before WM_DESTROY: the clipboard owner renders what it promised.
void ClipboardOwnerDestroying(HWND hwnd);
// The caret of a window that goes is destroyed.
void CaretWindowDestroyed(HWND hwnd);

}  // namespace qv::win::detail
