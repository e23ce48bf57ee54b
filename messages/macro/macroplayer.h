// The macro player: replays macros (message containers) into a target handler from a
// window timer on the GUI thread, nested blocks on a stack under termination conditions,
// further macros in a queue, pauses for a time or until a condition releases them; and the
// restarter, the pause condition that waits for sampling to end.
//
// Runs: Play runs at most 200 ms of messages, each tick at most 100 ms. A message with flag
// 0x4 or 0x400000, or the macro message box (0x800C0038), is sent from the timer only (the
// timer is set to 0 ms and the message waits); after a message with flag 0x80000 the run
// ends and the next message goes 200 ms later. Timer id 1 of the scheduler window.
//
// Threads: GUI thread only.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "framework/classobject.h"
#include "framework/messaging/eventtable.h"
#include "framework/messaging/messages.h"
#include "framework/messaging/sender.h"
#include "framework/messaging/subject.h"
#include "platform/owl/windows/window.h"

QV_DEFINE_IID(IMacroBlockTerminationCondition, "{FF9DFCC1-8D76-11D2-B7E1-008048C36FE8}");
struct IMacroBlockTerminationCondition : IUnknown {
  // Before each pass: the state word is 0x80000000 before the first, else the break word.
  STDMETHOD(Test)(DWORD state, VARIANT_BOOL *again) PURE;  // 3
  // Before each message of a pass.
  STDMETHOD(Continue)(DWORD state, VARIANT_BOOL *goOn) PURE;  // 4
};

QV_DEFINE_IID(IMacroPlayerPauseCondition, "{766AAE70-1FB7-11D3-B87B-008048C36FE8}");
struct IMacroPlayerPauseCondition : IUnknown {
  STDMETHOD(IsReady)(DWORD *ready) PURE;  // 3: bit 0
  STDMETHOD(GetText)(BSTR *text) PURE;    // 4
  STDMETHOD(Cancel)() PURE;               // 5
  STDMETHOD(IsWaiting)() PURE;            // 6: S_OK ready, S_FALSE still waiting
};

QV_DEFINE_IID(IMacroPlayerProgress, "{F0E33C91-036B-11D3-B866-008048C36FE8}");
struct IMacroPlayerProgress : IUnknown {
  STDMETHOD(Update)() PURE;                               // 3
  STDMETHOD(Cancel)() PURE;                               // 4
  STDMETHOD(SetText)(DWORD mode, IZELString *text) PURE;  // 5: low word set: with the gauge
  STDMETHOD(Reset)() PURE;                                // 6
};

// IID_IMacroPlayer is framework/vekcore.h's.
struct IMacroPlayer : IUnknown {
  // Flags: 0x1 stop what plays and play this now; 0x2 E_FAIL while playing; 0x4 no time
  // limit for the first run. E_FAIL without a target.
  STDMETHOD(Play)(IMessageContainer *macro, DWORD flags) PURE;                              // 3
  STDMETHOD(PushBlock)(IMessageContainer *block, IMacroBlockTerminationCondition *c) PURE;  // 4
  STDMETHOD(IsPlaying)(VARIANT_BOOL *playing) PURE;                                         // 5
  STDMETHOD(Stop)() PURE;                                                                   // 6
  STDMETHOD(DestroyScheduler)() PURE;                                                       // 7
  STDMETHOD(Pause)(IMacroPlayerPauseCondition *condition) PURE;                             // 8
  // -1: no time limit.
  STDMETHOD(Wait)(LONG ms, const OLECHAR *text) PURE;  // 9
  STDMETHOD(GetWaitProgress)(double *percent) PURE;    // 10
  STDMETHOD(Resume)() PURE;                            // 11
  STDMETHOD(BreakBlock)() PURE;                        // 12
  STDMETHOD(SetTarget)(IUnknown *handler) PURE;        // 13
  STDMETHOD(IsPaused)(VARIANT_BOOL *paused) PURE;      // 14
  STDMETHOD(IsBreaking)(VARIANT_BOOL *breaking) PURE;  // 15
  // Whether the block is on the stack now.
  STDMETHOD(IsPlayingBlock)(IMessageContainer *block, VARIANT_BOOL *playing) PURE;  // 16
};

class MacroPlayer;

// The timer window of the player: no parent, created at once, one timer (id 1).
class MacroPlayerSchedular : public owl::TWindow {
 public:
  explicit MacroPlayerSchedular(MacroPlayer *player);
  // Kills the timer, then sets it with the interval unless it is -1; the interval is kept.
  void Rearm(LONG ms);
  void Kill();
  LONG Interval() const { return m_interval; }
  bool Running() const { return m_timer != 0; }

 protected:
  void EvTimer(uint timerId) override;

 private:
  MacroPlayer *m_player;
  UINT_PTR m_timer = 0;
  LONG m_interval = 200;
};

// Makes the progress window of a player (with one reference for the caller); null: none.
using MacroProgressMaker = IMacroPlayerProgress *(*)(owl::TWindow *parent, IMacroPlayer *player);

class MacroPlayer final : public IMacroPlayer,
                          public VEKClassObjectIdentity<IVEKClassObject>,
                          public VEKSubject,
                          public VEKMessageSender {
 public:
  // Made with one reference; idle, interval 200 ms, no timer running.
  static CComPtr<MacroPlayer> Create(owl::TWindow *parent);
  // The maker every player uses for its progress window (null: none is shown).
  static void SetProgressMaker(MacroProgressMaker maker);

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  STDMETHODIMP Play(IMessageContainer *macro, DWORD flags) override;
  STDMETHODIMP PushBlock(IMessageContainer *block, IMacroBlockTerminationCondition *c) override;
  STDMETHODIMP IsPlaying(VARIANT_BOOL *playing) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP DestroyScheduler() override;
  STDMETHODIMP Pause(IMacroPlayerPauseCondition *condition) override;
  STDMETHODIMP Wait(LONG ms, const OLECHAR *text) override;
  // 0 % when no wait runs or the wait has no limit; 100 % once it is over.
  STDMETHODIMP GetWaitProgress(double *percent) override;
  STDMETHODIMP Resume() override;
  STDMETHODIMP BreakBlock() override;
  STDMETHODIMP SetTarget(IUnknown *handler) override;
  STDMETHODIMP IsPaused(VARIANT_BOOL *paused) override;
  STDMETHODIMP IsBreaking(VARIANT_BOOL *breaking) override;
  STDMETHODIMP IsPlayingBlock(IMessageContainer *block, VARIANT_BOOL *playing) override;
  // Registers the player with the class registry as the class object of 0x80000015.
  HRESULT Register();

  // The timer's tick.
  void Tick();
  MacroPlayerSchedular *Scheduler() const { return m_scheduler.get(); }
  size_t Depth() const { return m_stack.size(); }
  size_t QueueLength() const { return m_queue.size(); }
  bool HasPending() const { return m_pending != nullptr; }
  IMacroPlayerProgress *Progress() const { return m_progress; }

 private:
  struct MacroPlayerStackEntry {
    MacroPlayerStackEntry(IMessageContainer *block, IMacroBlockTerminationCondition *condition);
    void Open();
    CComPtr<IEnumUnknown> messages;
    CComPtr<IMessageContainer> block;
    CComPtr<IMacroBlockTerminationCondition> condition;
  };

  explicit MacroPlayer(owl::TWindow *parent);
  ~MacroPlayer() override;
  friend struct qv::DeleteOnce<>;

  void Run(DWORD limitMs, bool fromTimer);
  // True when the run is to yield.
  bool Send();
  CComPtr<IMessage> NextMessage();
  IMacroPlayerProgress *EnsureProgress();
  void NotifyPlayers(DWORD eventId);
  void Rearm(LONG ms);
  static bool IsEmpty(IMessageContainer *block);

  VEKObjectCount m_refs;
  owl::TWindow *m_parent;
  std::deque<CComPtr<IMessageContainer>> m_queue;
  std::vector<std::unique_ptr<MacroPlayerStackEntry>> m_stack;
  CComPtr<IMacroPlayerProgress> m_progress;
  CComPtr<IMacroPlayerPauseCondition> m_pause;
  CComPtr<IMessage> m_pending;
  std::unique_ptr<MacroPlayerSchedular> m_scheduler;
  LONG m_waitMs = 0;
  DWORD m_waitStart = 0, m_waitEnd = 0;
  bool m_waiting = false;
  bool m_paused = false;
  bool m_sending = false;
  DWORD m_break = 0;
  unsigned m_stops = 0;  // Stop's count: a stop during a send ends the run
};

// A pause condition that waits for sampling to end: ready from the start when the state
// query says so; any event of the observed subject with a zero argument resumes the player.
class MacroPlayerRestarter final : public IMacroPlayerPauseCondition, public IObserver {
 public:
  // The sampling state: nonzero when playback may go on at once.
  using StateQuery = bool (*)(IUnknown *state);
  static CComPtr<MacroPlayerRestarter> Create(IUnknown *state, StateQuery query, ISubject *subject,
                                              IMacroPlayer *player, const ZEL::String &text);
  // The text the document's handlers give.
  static const ZEL::String &WaitingForSamplingText();

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  STDMETHODIMP IsReady(DWORD *ready) override;
  STDMETHODIMP GetText(BSTR *text) override;
  STDMETHODIMP Cancel() override;
  STDMETHODIMP IsWaiting() override;

  STDMETHODIMP AttachTo(ISubject *subject) override;
  STDMETHODIMP OnObserverEvent(ISubject *subject, DWORD eventId, void *args) override;

 private:
  MacroPlayerRestarter() = default;
  ~MacroPlayerRestarter();
  friend struct qv::DeleteOnce<>;

  VEKObjectCount m_refs;
  ZEL::String m_text;
  IMacroPlayer *m_player = nullptr;
  CComPtr<ISubject> m_subject;
  bool m_ready = false;
};
