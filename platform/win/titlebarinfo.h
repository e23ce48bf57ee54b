// WM_GETTITLEBARINFOEX's structure (140 bytes): the title bar and the rectangles of its parts
// in screen coordinates; index 2 minimise, 3 maximise, 5 close. The window system answers the
// message for no window, so a window that does not answer it leaves the structure as it was.
#pragma once

#include "platform/win/types.h"

struct TITLEBARINFOEX {
  DWORD cbSize;
  RECT rcTitleBar;
  DWORD rgstate[6];
  RECT rgrect[6];
};
static_assert(sizeof(TITLEBARINFOEX) == 140);
