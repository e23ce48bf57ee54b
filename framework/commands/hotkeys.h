// The current shortcut of a command from the hotkey entries of the user settings store
// (children of "zel\hotkey_manager\", written by the menus' shortcut editor).
#pragma once

#include "framework/application.h"
#include "framework/commands/shortcuttext.h"
#include "utility/text/zelstring.h"

namespace VEK {

// The shortcut of the first entry of the store whose context contains "Menus" and whose path
// equals the normalised path; false (out untouched) when there is none or no enumeration.
bool FindHotkey(IXMLSettings *settings, const ZEL::String &normalisedPath, Accelerator &out);

// The shortcut from the application's user settings store, else fromResources (the first
// entry of the command's accelerator resource).
Accelerator CurrentShortcut(const ZEL::String &normalisedPath, const Accelerator &fromResources);

}  // namespace VEK
