// The user's folders as the installer library reports them. The library is loaded from
// the program's folder for each request whose answer is not cached yet; an answer that is
// not empty is kept for the process. Any failure gives an empty text; nothing throws.
#pragma once

#include "utility/zelstring.h"

namespace Util {

// The user's settings folder (the installer library's "GetUserSettingsPath").
ZEL::String GetUserSettingsPath();
// The user's data folder (the installer library's "GetUserDataPath").
ZEL::String GetUserDataPath();

}  // namespace Util
