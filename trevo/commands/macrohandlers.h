// Macro playback as the handlers use it, and the waits, message boxes and files of the macro
// commands.
#pragma once

#include <string>

#include "messages/macro/macroplayer.h"
#include "platform/win/msgbox.h"
#include "trevo/commands/handlershared.h"
#include "trevo/document/macroplayerface.h"

namespace Trevo {

// ---------------------------------------------------------------------------------------
// Waits

enum MacroWaitMode : LONG { kWaitFor = 0, kWaitUntil = 1, kWaitUntilNext = 2 };
inline constexpr UINT kStringWaitSampling = 18692;
inline constexpr UINT kStringWaitFor = 18688;
inline constexpr UINT kStringWaitUntil = 18689;
inline constexpr UINT kStringWaitUntilNext = 18690;
// The seconds a wait lasts: now and midnight are seconds on the local clock's count.
// WaitUntil with a tolerance that is NaN or infinite has none. WaitUntilNext with an
// interval of 0 or less, or any value that is not finite, waits 0.
double MacroWaitSeconds(LONG mode, double value, double tolerance, double now, double midnight);
// Seconds to whole milliseconds, truncated toward zero and held to 0..INT_MAX.
int WaitMilliseconds(double seconds);

// The message box style of an icon index (0 exclamation, 1 information, 2 stop; another
// index none) and the OK-and-Cancel flag.
UINT MessageBoxStyle(LONG icon, bool okCancel);

// Whether a path names a regular file this process can read.
bool IsReadableRegularFile(const ZEL::String &path);

}  // namespace Trevo
