// The framework's macro player as the document and its handlers use it. The program's
// player is reached through the host (Trevo::Host::MacroPlayer).
#pragma once

#include "messages/macro/macroplayer.h"
#include "platform/com/atlbase.h"
#include "utility/text/zelstring.h"

struct ISamplingController;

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

}  // namespace Trevo
