// The user's folders as the installer library reports them. For each request whose answer
// is not cached yet the library of the installation that names this program is loaded
// (LoadInstallerDll), or, when no installed entry names it, the library beside the program;
// an answer that is not empty is kept for the process. Any failure gives an empty text;
// nothing throws.
#pragma once

#include "utility/text/zelstring.h"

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

// Asks the installer library to set the user's file associations when the user has none:
// true when it did. The desktop registration sets them on Linux, so the library here has
// no such export and the answer is false.
bool SetUserAssociationsIfNoneSet();

}  // namespace Util
