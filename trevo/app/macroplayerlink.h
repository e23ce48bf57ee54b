// The program's macro player as the document's handlers reach it: one player per process
// with its timer window, registered as the class registry's macro player, behind the
// handlers' face. Made at start-up once the main window exists; until then, and after it is
// stopped, the handlers see no player.
//
// Threads: GUI thread only.
#pragma once

#include "messages/macro/macroplayer.h"
#include "trevo/commands/macrohandlers.h"

namespace Trevo {

class MacroPlayerLink final : public MacroPlayerFace {
 public:
  explicit MacroPlayerLink(IMacroPlayer *player) : m_player(player) {}
  bool IsPlaying() override;
  void Wait(int milliseconds, const ZEL::String &text) override;
  void Stop() override;
  void BreakBlock() override;
  // Pauses the player under a restarter: ready at once when the controller is idle (or
  // there is none), resumed by an event of the subject with no arguments. Without a subject
  // the player is not held.
  void PauseUntilSamplingEnds(ISamplingController *controller, ISubject *events,
                              const ZEL::String &text) override;
  void NestOnce(IUnknown *block) override;
  void Play(IUnknown *block, IMessageHandler *target, DWORD flags = 0) override;
  bool PushBlock(IUnknown *block, IMacroBlockTerminationCondition *condition) override;
  IMacroPlayer *Player() const { return m_player; }

 private:
  CComPtr<IMacroPlayer> m_player;
};

// Makes the process's player with its timer window under parent and registers it; false when
// it could not be made. A second call keeps the first player.
bool StartMacroPlayer(owl::TWindow *parent);
// Stops what plays, destroys the timer window and lets the player go.
void StopMacroPlayer();
// The running player's link; null before StartMacroPlayer and after StopMacroPlayer.
MacroPlayerLink *ProgramMacroPlayer();

}  // namespace Trevo
