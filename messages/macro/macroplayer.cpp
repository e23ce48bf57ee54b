/*
 * Drives macro playback as a series of short runs. Play and PushBlock put containers on m_stack;
 * Run pulls one message at a time through NextMessage into m_pending, and Send hands it to the
 * target, whose handler may call back to push a block, break, pause or stop. When a run yields,
 * control returns to the message loop until the scheduler window's timer calls Tick. The restarter
 * plugs into Pause and calls Resume when its subject reports.
 */
#include "messages/macro/macroplayer.h"

#include "framework/vekids.h"
#include "messages/macro/macrorecorder.h"
#include "platform/kernel/systime.h"
#include "platform/win/input.h"

namespace {

constexpr DWORD kFirstPass = 0x80000000;
constexpr DWORD kBreakBit = 0x40000000;
constexpr LONG kPlayMs = 200;
constexpr DWORD kTickMs = 100;
constexpr UINT_PTR kTimerId = 1;

MacroProgressMaker g_progressMaker = nullptr;

// Whether Stop runs (a progress window's cancel calls it again from inside).
bool g_stopping = false;

// What the player's notifications carry.
struct PlayerEventRecord {
  DWORD zero;
  IMessageHandler *target;
  void *reserved;
};

}  // namespace

// ---- MacroPlayerSchedular

MacroPlayerSchedular::MacroPlayerSchedular(MacroPlayer *player)
    : owl::TWindow(nullptr, u"MacroPlayerSchedular"), m_player(player) {
  Attr.Style = WS_POPUP;
  Create();
}

// The interval is stored even when no timer is set, because Play rearms with it: after an
// unlimited Wait it is -1, so queueing a macro then leaves the timer off.
void MacroPlayerSchedular::Rearm(LONG ms) {
  Kill();
  m_interval = ms;
  if (ms != -1 && GetHandle()) m_timer = SetTimer(kTimerId, uint(ms));
}

void MacroPlayerSchedular::Kill() {
  if (m_timer && GetHandle()) KillTimer(m_timer);
  m_timer = 0;
}

void MacroPlayerSchedular::EvTimer(uint timerId) {
  if (timerId == kTimerId && m_player) m_player->Tick();
}

// ---- MacroPlayer

MacroPlayer::MacroPlayerStackEntry::MacroPlayerStackEntry(IMessageContainer *b, IMacroBlockTerminationCondition *c)
    : block(b), condition(c) {
  // The condition is asked while the entry is built. On a refusal messages stays null, which
  // NextMessage treats like a finished pass. Without a condition the block gets a single pass.
  if (condition) {
    VARIANT_BOOL first = VARIANT_FALSE;
    condition->Test(kFirstPass, &first);
    if (!first) return;
  }
  Open();
}

void MacroPlayer::MacroPlayerStackEntry::Open() {
  messages.Release();
  CComPtr<IUnknown> items;
  if (block && SUCCEEDED(block->EnumMessages(&items.p)) && items)
    items->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void **>(&messages.p));
}

void MacroPlayer::SetProgressMaker(MacroProgressMaker maker) { g_progressMaker = maker; }

CComPtr<MacroPlayer> MacroPlayer::Create(owl::TWindow *parent) {
  CComPtr<MacroPlayer> p;
  p.p = new MacroPlayer(parent);
  p.p->AddRef();
  return p;
}

MacroPlayer::MacroPlayer(owl::TWindow *parent)
    : VEKClassObjectIdentity<IVEKClassObject>(nullptr, u"MacroPlayer", VEKClassIds::MacroPlayer),
      m_parent(parent) {
  m_scheduler = std::make_unique<MacroPlayerSchedular>(this);
  m_scheduler->Rearm(kPlayMs);
  m_scheduler->Kill();
}

MacroPlayer::~MacroPlayer() {
  m_stack.clear();
  m_queue.clear();
  m_pending.Release();
  m_progress.Release();
  // A restarter keeps a plain pointer to its player, so cancelling it here detaches it from its
  // subject before that pointer goes stale.
  if (m_pause) m_pause->Cancel();
  m_pause.Release();
  VEKMessageSender::SetTarget(nullptr, true);
}

STDMETHODIMP MacroPlayer::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IMacroPlayer, ISubject, IVEKClassObject>(this, iid, out);
}

void MacroPlayer::Rearm(LONG ms) {
  if (m_scheduler) m_scheduler->Rearm(ms);
}

// A null container or a failed count is treated as empty. NextMessage relies on this: an empty
// block under a condition that keeps answering yes would otherwise be reopened forever.
bool MacroPlayer::IsEmpty(IMessageContainer *block) {
  DWORD n = 0;
  return !block || FAILED(block->GetCount(&n)) || n == 0;
}

void MacroPlayer::NotifyPlayers(DWORD eventId) {
  PlayerEventRecord record{0, GetRawTarget(), nullptr};
  VEKSubject::Notify(eventId, &record);
}

IMacroPlayerProgress *MacroPlayer::EnsureProgress() {
  if (!m_progress && g_progressMaker) m_progress.Attach(g_progressMaker(m_parent, this));
  return m_progress;
}

STDMETHODIMP MacroPlayer::Play(IMessageContainer *macro, DWORD flags) {
  if (!macro) return E_POINTER;
  CComPtr<IMessageHandler> target(GetRawTarget());
  if (!target) return E_FAIL;
  CComPtr<MacroPlayer> self(this);
  if (!m_stack.empty()) {
    // Checked before 0x1, so flags 0x3 fail while something plays instead of replacing it.
    if (flags & 0x2) return E_FAIL;
    if (flags & 0x1) {
      Stop();
      // The new macro plays to the target it was given.
      VEKMessageSender::SetTarget(target, true);
    } else {
      // A queued macro keeps no target of its own and plays to the one set when its turn comes;
      // Stop drops it with the rest of the queue.
      Rearm(m_scheduler ? m_scheduler->Interval() : kPlayMs);
      NotifyPlayers(VEKIds::Document_28());
      m_queue.emplace_back(macro);
      return S_OK;
    }
  }
  NotifyPlayers(VEKIds::Document_28());
  Rearm(m_scheduler ? m_scheduler->Interval() : kPlayMs);
  m_paused = false;
  m_waiting = false;
  m_break = 0;
  m_stack.push_back(std::make_unique<MacroPlayerStackEntry>(macro, nullptr));
  Run((flags & 0x4) ? 0 : DWORD(kPlayMs), false);
  if (!m_stack.empty()) EnsureProgress();
  return S_OK;
}

// Only stacks the block; Run picks it up. The entry below keeps its place: if A, B are playing and
// A's handler pushes X, Y, the order is A, X, Y, B.
STDMETHODIMP MacroPlayer::PushBlock(IMessageContainer *block, IMacroBlockTerminationCondition *c) {
  if (!block) return E_POINTER;
  m_stack.push_back(std::make_unique<MacroPlayerStackEntry>(block, c));
  return S_OK;
}

STDMETHODIMP MacroPlayer::IsPlaying(VARIANT_BOOL *playing) {
  if (!playing) return E_POINTER;
  *playing = m_stack.empty() ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP MacroPlayer::Stop() {
  // A progress window cancelled from here stops the player again: once is enough.
  if (g_stopping) return S_OK;
  CComPtr<MacroPlayer> self(this);
  g_stopping = true;
  // Run compares this count after each send, so it notices a stop even when the handler has
  // already started another macro and the stack is filled again.
  ++m_stops;
  m_stack.clear();
  if (CComPtr<IMacroPlayerProgress> progress = m_progress) progress->Cancel();
  if (CComPtr<IMacroPlayerPauseCondition> pause = m_pause) {
    m_pause.Release();
    pause->Cancel();
  }
  m_progress.Release();
  m_paused = false;
  m_waiting = false;
  m_queue.clear();
  m_pending.Release();
  CComPtr<IMessageHandler> target(GetRawTarget());
  NotifyPlayers(VEKIds::Document_29());
  VEKMessageSender::SetTarget(nullptr, true);
  if (m_scheduler) m_scheduler->Kill();
  g_stopping = false;
  return S_OK;
}

STDMETHODIMP MacroPlayer::DestroyScheduler() {
  m_scheduler.reset();
  return S_OK;
}

STDMETHODIMP MacroPlayer::Pause(IMacroPlayerPauseCondition *condition) {
  if (!condition) return E_POINTER;
  m_pause = condition;
  CComBSTR text;
  condition->GetText(&text.m_str);
  if (IMacroPlayerProgress *progress = EnsureProgress())
    progress->SetText(0, ZEL::String(text.m_str ? text.m_str : u"").AsInterface());
  // A ready condition needs the timer, since a tick then asks IsWaiting and resumes. Otherwise the
  // timer is stopped and the condition itself must call Resume.
  DWORD ready = 0;
  condition->IsReady(&ready);
  if (ready & 1)
    Rearm(m_scheduler ? m_scheduler->Interval() : kPlayMs);
  else if (m_scheduler)
    m_scheduler->Kill();
  m_paused = true;
  return S_OK;
}

STDMETHODIMP MacroPlayer::Wait(LONG ms, const OLECHAR *text) {
  m_paused = true;
  // The timer interval is the wait itself: with ms 1500 the first tick comes after about 1.5 s,
  // and Tick resumes without comparing times.
  Rearm(ms < 0 ? -1 : ms);
  if (IMacroPlayerProgress *progress = EnsureProgress())
    progress->SetText(0xFFFF, ZEL::String(text ? text : u"").AsInterface());
  m_waitMs = ms < 0 ? -1 : ms;
  m_waitStart = GetTickCount();
  m_waitEnd = m_waitStart + DWORD(m_waitMs);
  m_waiting = true;
  return S_OK;
}

STDMETHODIMP MacroPlayer::GetWaitProgress(double *percent) {
  if (!percent) return E_POINTER;
  *percent = 0.0;
  if (!m_waiting || m_waitMs < 0) return S_OK;
  // Unsigned subtraction stays right when the tick count wraps. 500 ms into a 2000 ms wait gives
  // 25; a 0 ms wait gives 100 without dividing by zero.
  const DWORD elapsed = GetTickCount() - m_waitStart;
  *percent = elapsed >= DWORD(m_waitMs) ? 100.0 : double(elapsed) / double(m_waitMs) * 100.0;
  return S_OK;
}

STDMETHODIMP MacroPlayer::Resume() {
  if (CComPtr<IMacroPlayerPauseCondition> pause = m_pause) {
    m_pause.Release();
    pause->Cancel();
  }
  Rearm(kPlayMs);
  m_paused = false;
  m_waiting = false;
  return S_OK;
}

// Drops only the innermost block. The bit remains until the next NextMessage, which passes it to
// the conditions below, so a break in a nested block can end the enclosing loop.
STDMETHODIMP MacroPlayer::BreakBlock() {
  m_break = kBreakBit;
  if (!m_stack.empty()) m_stack.pop_back();
  return S_OK;
}

STDMETHODIMP MacroPlayer::SetTarget(IUnknown *handler) {
  CComPtr<IMessageHandler> target;
  if (handler) handler->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&target.p));
  // A handler without IMessageHandler clears the target too, besides returning E_NOINTERFACE.
  VEKMessageSender::SetTarget(target, true);
  return handler && !target ? E_NOINTERFACE : S_OK;
}

STDMETHODIMP MacroPlayer::IsPaused(VARIANT_BOOL *paused) {
  if (!paused) return E_POINTER;
  *paused = m_paused ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP MacroPlayer::IsBreaking(VARIANT_BOOL *breaking) {
  if (!breaking) return E_POINTER;
  *breaking = (m_break & kBreakBit) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP MacroPlayer::IsPlayingBlock(IMessageContainer *block, VARIANT_BOOL *playing) {
  if (!playing) return E_POINTER;
  *playing = VARIANT_FALSE;
  // COM gives an object one IUnknown pointer, while its other interface pointers may differ, so
  // identities are compared.
  CComPtr<IUnknown> identity;
  if (block) block->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity.p));
  for (const auto &e : m_stack) {
    CComPtr<IUnknown> other;
    e->block->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&other.p));
    if (identity && other == identity) *playing = VARIANT_TRUE;
  }
  return S_OK;
}

HRESULT MacroPlayer::Register() {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  return registry ? registry->RegisterClassObject(static_cast<IVEKClassObject *>(this)) : E_FAIL;
}

void MacroPlayer::Tick() {
  CComPtr<MacroPlayer> self(this);
  // 0x8000 means Escape is down now, 0x0001 that it was pressed since the previous query, so a
  // short press between ticks can still stop playback.
  if (GetAsyncKeyState(VK_ESCAPE) & 0x8001) Stop();
  if (m_paused) {
    if (m_pause && m_pause->IsWaiting() != S_OK) return;
    if (m_waiting && m_waitMs < 0) return;  // no time limit: only Resume or Stop end it
    Resume();
  }
  if (!m_stack.empty()) {
    Run(kTickMs, true);
    return;
  }
  if (m_progress) Stop();
}

void MacroPlayer::Run(DWORD limitMs, bool fromTimer) {
  // A handler that runs its own message loop lets timer ticks in while its message is being sent;
  // they must not start a second run.
  if (m_sending) return;
  CComPtr<MacroPlayer> self(this);
  const unsigned stops = m_stops;
  if (m_pending) {
    if (Send() || stops != m_stops) return;
  }
  const DWORD deadline = GetTickCount() + limitMs;
  for (;;) {
    if (m_stack.empty()) {
      if (m_queue.empty()) {
        Stop();
        return;
      }
      CComPtr<IMessageContainer> next = m_queue.front();
      m_queue.pop_front();
      m_stack.push_back(std::make_unique<MacroPlayerStackEntry>(next, nullptr));
    }
    // The signed difference survives tick wraparound: with deadline 0x10 and a count of 0xFFFFFFF0
    // it is -32, so time remains. A limit of 0 skips the check.
    if (limitMs != 0 && LONG(GetTickCount() - deadline) > 0) {
      Rearm(kPlayMs);
      return;
    }
    if (!m_stack.empty()) {
      if (m_progress) m_progress->Update();
      m_pending = NextMessage();
      if (m_pending) {
        m_pending->SetSender(nullptr);
        DWORD flags = 0, id = 0;
        m_pending->GetFlags(&flags);
        m_pending->GetId(&id);
        if (!fromTimer && ((flags & (MacroFlags::kInteractive | MacroFlags::kFromTimerOnly)) ||
                           id == VEKIds::MessageBox)) {
          Rearm(0);
          return;
        }
        if (Send() || stops != m_stops) return;
      }
    }
    if (m_paused) return;
  }
}

bool MacroPlayer::Send() {
  m_sending = true;
  CComPtr<IMessage> message;
  // Taken out of m_pending before sending, so a Stop in the handler cannot release it and no later
  // run sends it again.
  message.Attach(m_pending.Detach());
  struct Clear {
    bool &flag;
    ~Clear() { flag = false; }
  } clear{m_sending};
  VEKMessageSender::Send(GetRawTarget(), message);
  DWORD flags = 0;
  message->GetFlags(&flags);
  // The stack is empty here after a Stop in the handler; rearming then would revive the timer that
  // Stop has killed.
  if (!m_stack.empty() && (flags & MacroFlags::kYieldAfter)) {
    Rearm(kPlayMs);
    return true;
  }
  return false;
}

CComPtr<IMessage> MacroPlayer::NextMessage() {
  // The break bit is read once and cleared, so it reaches conditions during this call only, and
  // each level visited in it sees the same state.
  const DWORD state = m_break;
  m_break &= ~kBreakBit;
  while (!m_stack.empty()) {
    MacroPlayerStackEntry &e = *m_stack.back();
    for (;;) {
      CComPtr<IMessage> message;
      if (e.messages) {
        CComPtr<IUnknown> item;
        ULONG fetched = 0;
        if (e.messages->Next(1, &item.p, &fetched) == S_OK && item)
          item->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p));
      }
      if (message) {
        bool goOn = true;
        if (e.condition) {
          if (IsEmpty(e.block)) {
            goOn = false;
          } else {
            VARIANT_BOOL answer = VARIANT_TRUE;
            e.condition->Continue(state, &answer);
            goOn = answer != VARIANT_FALSE;
          }
        }
        if (goOn) return message;
      }
      VARIANT_BOOL again = VARIANT_FALSE;
      // Decides on another pass: a condition that answers yes when the entry is built, then yes,
      // yes and no here, gives three passes.
      if (e.condition && !IsEmpty(e.block)) e.condition->Test(state, &again);
      if (!again) break;
      e.Open();
    }
    m_stack.pop_back();
  }
  return nullptr;
}

// ---- MacroPlayerRestarter

CComPtr<MacroPlayerRestarter> MacroPlayerRestarter::Create(IUnknown *state, StateQuery query,
                                                           ISubject *subject, IMacroPlayer *player,
                                                           const ZEL::String &text) {
  CComPtr<MacroPlayerRestarter> r;
  r.p = new MacroPlayerRestarter();
  r.p->AddRef();
  r->m_text = text;
  // Not counted: the player holds its pause condition, and a counted pointer back would make a
  // cycle.
  r->m_player = player;
  // Not updated later, so a restarter that starts unready is released by an event, not by a tick
  // asking IsWaiting.
  r->m_ready = query && query(state);
  if (subject) {
    r->m_subject = subject;
    subject->Attach(r.p);
  }
  return r;
}

const ZEL::String &MacroPlayerRestarter::WaitingForSamplingText() {
  static const ZEL::String text(u"Macro Playback waiting for sampling to end");
  return text;
}

MacroPlayerRestarter::~MacroPlayerRestarter() {
  if (m_subject) m_subject->Detach(this);
}

// IObserver is for the subject's registry only.
STDMETHODIMP MacroPlayerRestarter::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IMacroPlayerPauseCondition, IObserver>(this, iid, out);
}

STDMETHODIMP MacroPlayerRestarter::IsReady(DWORD *ready) {
  if (!ready) return E_POINTER;
  *ready = m_ready ? 1 : 0;
  return S_OK;
}

STDMETHODIMP MacroPlayerRestarter::GetText(BSTR *text) {
  if (!text) return E_POINTER;
  *text = SysAllocString(m_text.c_str());
  return S_OK;
}

STDMETHODIMP MacroPlayerRestarter::Cancel() {
  if (CComPtr<ISubject> subject = m_subject) {
    m_subject.Release();
    subject->Detach(this);
  }
  return S_OK;
}

STDMETHODIMP MacroPlayerRestarter::IsWaiting() { return m_ready ? S_OK : S_FALSE; }

STDMETHODIMP MacroPlayerRestarter::AttachTo(ISubject *subject) {
  return subject ? subject->Attach(this) : E_POINTER;
}

STDMETHODIMP MacroPlayerRestarter::OnObserverEvent(ISubject *, DWORD, void *args) {
  if (args == nullptr && m_player) {
    // Resume makes the player release this condition and cancel it, which may drop the last other
    // reference while this method still runs.
    CComPtr<MacroPlayerRestarter> self(this);
    m_player->Resume();
  }
  return S_OK;
}
