// Small stand-ins for the button, edit and static controls, enough for the dialog manager.
#pragma once

#include <string>

#include "platform/win/win.h"

namespace wintest {

// Registers "Button", "Edit" and "Static" once for the test program.
void RegisterTestControls();
// The text typed into a test edit control, and its last selection.
std::u16string EditTyped(HWND edit);

}  // namespace wintest
