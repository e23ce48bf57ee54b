/*
 * Carries the document handlers' macro calls to a single player held in a process-wide pointer.
 * StartMacroPlayer makes and registers the player and wraps it in the link, ProgramMacroPlayer
 * hands the link out, and StopMacroPlayer takes it down. Calls that bring a block first need a
 * message container from it; without a player or a container nothing is played or pushed.
 */
#include "trevo/app/macroplayerlink.h"

#include <memory>

#include "messages/macro/macroblocks.h"

namespace Trevo {

namespace {

std::unique_ptr<MacroPlayerLink> g_link;

}  // namespace

bool MacroPlayerLink::IsPlaying() {
  // A failed call counts as not playing. VARIANT_TRUE is -1, so the test is against VARIANT_FALSE.
  VARIANT_BOOL playing = VARIANT_FALSE;
  return m_player && SUCCEEDED(m_player->IsPlaying(&playing)) && playing != VARIANT_FALSE;
}

void MacroPlayerLink::Wait(int milliseconds, const ZEL::String &text) {
  if (m_player) m_player->Wait(LONG(milliseconds), text.c_str());
}

void MacroPlayerLink::Stop() {
  if (m_player) m_player->Stop();
}

void MacroPlayerLink::BreakBlock() {
  if (m_player) m_player->BreakBlock();
}

void MacroPlayerLink::PauseUntilSamplingEnds(ISamplingController *controller, ISubject *events,
                                             const ZEL::String &text) {
  // Without events nothing could let the player go on: it is not held.
  if (!m_player || !events) return;
  // The state is the controller given to Create below, so the cast goes back to its own type.
  auto idle = [](IUnknown *state) {
    auto *c = static_cast<ISamplingController *>(state);
    return !c || c->IsIdle(0, 0) != 0;
  };
  CComPtr<MacroPlayerRestarter> restarter =
      MacroPlayerRestarter::Create(controller, idle, events, m_player, text);
  // Pausing without a restarter would leave nothing to resume the player.
  if (restarter) m_player->Pause(restarter);
}

void MacroPlayerLink::NestOnce(IUnknown *block) {
  PushBlock(block, MacroCondition::Make<PlayOnce>());
}

void MacroPlayerLink::Play(IUnknown *block, IMessageHandler *target, DWORD flags) {
  CComPtr<IMessageContainer> macro = ContainerOf(block);
  if (!m_player || !macro) return;
  m_player->SetTarget(target);
  m_player->Play(macro, flags);
}

bool MacroPlayerLink::PushBlock(IUnknown *block, IMacroBlockTerminationCondition *condition) {
  CComPtr<IMessageContainer> b = ContainerOf(block);
  return m_player && b && SUCCEEDED(m_player->PushBlock(b, condition));
}

bool StartMacroPlayer(owl::TWindow *parent) {
  if (g_link) return true;
  CComPtr<MacroPlayer> player = MacroPlayer::Create(parent);
  if (!player) return false;
  player->Register();
  g_link = std::make_unique<MacroPlayerLink>(player);
  return true;
}

void StopMacroPlayer() {
  if (!g_link) return;
  if (IMacroPlayer *player = g_link->Player()) {
    // The link still holds its reference here, so the bare pointer stays valid until the reset
    // below.
    player->Stop();
    player->DestroyScheduler();
  }
  g_link.reset();
}

MacroPlayerLink *ProgramMacroPlayer() { return g_link.get(); }

}  // namespace Trevo
