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
// The user's gallery folder ("GetQuorvaneGalleryDataPath").
ZEL::String GetGalleryDataPath();
// The installation's getting-started and resources folders ("GetSystemGettingStartedPath",
// "GetSystemResourcesPath"). The library's result code is not consulted: whatever it wrote
// into the cleared buffer is the answer.
ZEL::String GetSystemGettingStartedPath();
ZEL::String GetSystemResourcesPath();

}  // namespace Util
