// The comment list's copy onto the clipboard as Unicode text.
//
// Threads: GUI thread only (the clipboard belongs to the thread that opened it).
#pragma once

#include <string_view>

#include "platform/win/win.h"

namespace comments {

// How a copy ended.
enum class ClipboardCopy { Copied, NotOpened, NoMemory };

// Puts text on the clipboard as CF_UNICODETEXT, ended by a NUL, for owner. The block is made
// at its final size and filled before the clipboard is touched, so nothing is written past
// it; when it cannot be made, or the clipboard cannot be opened, the clipboard keeps what it
// had and the caller tells the user.
ClipboardCopy PutTextOnClipboard(HWND owner, std::u16string_view text);

}  // namespace comments
