// Macro playback as the handlers use it, and the waits, message boxes and files of the macro
// commands.
#pragma once

#include <string>

#include "messages/macro/macroplayer.h"
#include "platform/win/msgbox.h"
#include "trevo/commands/handlershared.h"

namespace Trevo {

// The framework's macro player, as the handlers use it.
class MacroPlayerFace {
 public:
  virtual ~MacroPlayerFace() = default;
  virtual bool IsPlaying() = 0;
  // Holds playback for milliseconds, showing the text.
  virtual void Wait(int milliseconds, const ZEL::String &text) = 0;
  virtual void Stop() = 0;
  // Ends the current block of the running playback.
  virtual void BreakBlock() = 0;
  // Holds playback until sampling ends (the restarter's condition over the controller's idle
  // state, released by the document's events), showing the text.
  virtual void PauseUntilSamplingEnds(ISamplingController *controller, ISubject *events,
                                      const ZEL::String &text) = 0;
  // Runs the block once, nested at this point of the running playback.
  virtual void NestOnce(IUnknown *block) = 0;
  // Starts playback of the block into the target with the player's play flags.
  virtual void Play(IUnknown *block, IMessageHandler *target, DWORD flags = 0) = 0;
  // Pushes the block on the running playback under the condition, which decides before
  // each pass whether it runs again; false when the player took nothing.
  virtual bool PushBlock(IUnknown *block, IMacroBlockTerminationCondition *condition) {
    (void)block;
    (void)condition;
    return false;
  }
  // Points the running playback at the target, and lets a held playback go on.
  virtual void SetTarget(IMessageHandler *target) { (void)target; }
  virtual void Resume() {}
};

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
