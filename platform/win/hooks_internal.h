// Where the window system calls the hooks (private to the library).
#pragma once

#include "platform/win/hooks.h"

namespace qv::win::detail {

bool HasHook(int type);
// Calls the newest hook of the type this thread sees; 0 when there is none. called tells
// whether a hook ran.
LRESULT CallHooks(int type, int code, WPARAM wParam, LPARAM lParam, bool *called = nullptr);

}  // namespace qv::win::detail
