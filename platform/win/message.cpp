// Message queues: sending, posting, retrieval in Windows priority order, and timers.
#include <algorithm>
#include <chrono>

#include "platform/win/hooks_internal.h"
#include "platform/win/internal.h"

namespace qv::win::detail {

// Moves window messages between threads through per-thread queues kept under one shared lock, and
// hands them out in a fixed order. A send to the caller's own thread calls the window procedure
// directly; a send to another thread puts a SentMessage on that queue and waits while still
// serving incoming sends. Posts go to the target's posted list, which Retrieve scans for
// GetMessageW and PeekMessageW, building WM_QUIT, WM_PAINT and WM_TIMER on demand from queue
// state. DispatchMessageW then passes the result to the procedure. Procedures, hooks and tasks are
// called after the lock is released, as they may call back into this code.
bool MessageFilterMatch(UINT msg, UINT lo, UINT hi) {
  if (lo == 0 && hi == 0) return true;
  if (lo <= hi) return msg >= lo && msg <= hi;
  // With lo 0x200 and hi 0x100, messages 0x250 and 0x80 pass while 0x180 is refused.
  return msg >= lo || msg <= hi;  // an inverted range excludes the gap
}

// A null filter accepts everything, -1 accepts just messages without a window, and a window
// accepts its own messages and those of its children.
bool WindowFilterMatch(HWND msgHwnd, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return msgHwnd == nullptr;
  if (msgHwnd == filter) return true;
  return msgHwnd && IsChild(filter, msgHwnd);
}

// Caches the earliest due time so that MsgWaitForMultipleObjectsEx can read it without the lock.
// Call it with the lock held after each change to the timers. Dues of 500 and 320 store 320; no
// timers store UINT64_MAX, meaning no deadline.
void UpdateNextDue(Queue &q) {
  uint64_t d = UINT64_MAX;
  for (auto &t : q.timers) d = std::min(d, t.due);
  q.nextDue.store(d);
}

// Sleeps until the queue is woken or the time runs out; the caller holds the lock and gets it back
// on return. A return does not prove that a message is there, so callers loop and look again.
void BlockQueue(Queue &q, Lock &lock, uint64_t timeoutMs) {
  // The shared pointer keeps this hook alive during the wait even if SetWaitHook replaces it
  // meanwhile.
  auto hook = q.waitHook;
  if (hook && hook->wait) {
    // The signal is read before the lock is released, so a wake that lands between the unlock and
    // the wait is still seen as a change.
    unsigned seen = q.signal.load();
    lock.unlock();
    DWORD ms = timeoutMs >= INFINITE ? INFINITE : static_cast<DWORD>(timeoutMs);
    hook->wait(ms, [&q, seen] { return q.signal.load() != seen; });
    lock.lock();
    return;
  }
  if (timeoutMs == UINT64_MAX)
    q.cv.wait(lock);
  else
    q.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs));
}

// Copies the procedure under the lock and calls it after release; otherwise other threads would be
// stuck for as long as the procedure runs. A window that no longer exists yields 0.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return 0;
    proc = w->proc;
  }
  if (!proc) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return proc(hwnd, msg, wParam, lParam);
}

// Wraps the procedure call with the hooks that watch sent messages. Their return values are
// ignored, so they can neither block the message nor replace the result. DispatchMessageW uses
// CallProc instead, so dispatched messages do not reach these hooks.
LRESULT CallProcSent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool fromThisThread) {
  if (HasHook(WH_CALLWNDPROC)) {
    CWPSTRUCT cwp{lParam, wParam, msg, hwnd};
    CallHooks(WH_CALLWNDPROC, HC_ACTION, fromThisThread, reinterpret_cast<LPARAM>(&cwp));
  }
  LRESULT r = CallProc(hwnd, msg, wParam, lParam);
  if (HasHook(WH_CALLWNDPROCRET)) {
    CWPRETSTRUCT ret{r, lParam, wParam, msg, hwnd};
    CallHooks(WH_CALLWNDPROCRET, HC_ACTION, fromThisThread, reinterpret_cast<LPARAM>(&ret));
  }
  return r;
}

namespace {

// Handles one message another thread sent to this one. Returns false when none waits.
bool HandleOneSent(Queue &q) {
  // Sharing ownership keeps the message valid even if the sender times out and leaves while it is
  // being handled.
  std::shared_ptr<SentMessage> m;
  {
    Lock lock(Mutex());
    if (q.sent.empty()) return false;
    m = q.sent.front();
    q.sent.pop_front();
    // The bit stands for the whole list, so it may go only when the last entry has been taken.
    if (q.sent.empty()) q.wakeBits &= ~QS_SENDMESSAGE;
    // Works as a stack: a procedure that itself sends can be handed another message before it
    // returns. The last entry is the innermost one, which InSendMessage and ReplyMessage look at.
    q.receiving.push_back(m);
  }
  LRESULT r = m->task ? m->task() : CallProcSent(m->hwnd, m->msg, m->wParam, m->lParam, false);
  Lock lock(Mutex());
  q.receiving.pop_back();
  // After ReplyMessage the sender already has its answer, so the procedure's own return value is
  // dropped.
  if (!m->replied) {
    m->result = r;
    m->done = true;
    // The sender pointer is null once the sender has stopped waiting, and then there is nobody to
    // notify.
    if (m->sender) m->sender->cv.notify_all();
  }
  return true;
}

// Also picks up messages that arrive while earlier ones are being handled, and stops at the first
// moment the list is empty.
void HandleAllSent(Queue &q) {
  while (HandleOneSent(q)) {
  }
}

// Cross-thread send. Waits for the answer while handling messages sent to this thread.
// Returns false on timeout or when the receiving thread is gone.
bool SendAcross(std::shared_ptr<Queue> target, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                UINT timeoutMs, LRESULT *result, std::function<LRESULT()> task = nullptr) {
  auto self = ThisQueuePtr();
  auto m = std::make_shared<SentMessage>();
  m->hwnd = hwnd;
  m->msg = msg;
  m->wParam = wParam;
  m->lParam = lParam;
  m->task = std::move(task);
  // A raw pointer to the caller's queue. Every exit without an answer after the message is queued
  // must clear it, since the receiver may still hold the message and would notify a queue that no
  // longer waits.
  m->sender = self.get();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  {
    Lock lock(Mutex());
    if (!target->alive) return false;
    target->sent.push_back(m);
    Wake(*target, QS_SENDMESSAGE);
  }
  for (;;) {
    // Two threads sending to each other would both wait forever if neither served its incoming
    // messages here.
    HandleAllSent(*self);
    Lock lock(Mutex());
    // The receiver sets done under this same lock, so an answer cannot slip in unnoticed between
    // this test and the wait below.
    if (m->done) {
      *result = m->result;
      return true;
    }
    if (!target->alive) {
      m->sender = nullptr;
      return false;
    }
    // A message that came in after HandleAllSent must be served before sleeping, as its wake-up
    // may already be over.
    if (!self->sent.empty()) continue;
    // On timeout the state is tested again: an answer that arrived at the last moment still
    // counts, and a newly arrived message gets one more pass before the send gives up.
    if (timeoutMs == INFINITE) {
      self->cv.wait(lock);
    } else if (self->cv.wait_until(lock, deadline) == std::cv_status::timeout && !m->done &&
               self->sent.empty()) {
      // Withdraw the message if it has not been picked up yet.
      auto &s = target->sent;
      // Nothing is erased when the receiver has already taken the message. It then runs to its
      // end, but with sender cleared its result goes nowhere.
      s.erase(std::remove(s.begin(), s.end(), m), s.end());
      m->sender = nullptr;
      return false;
    }
  }
}

}  // namespace

// Queues a task without waiting for it. It travels as a sent message, so the target runs it ahead
// of its posted messages. With a null or dead queue the task is dropped silently. The notify mark
// makes ReplyMessage refuse it, as nobody awaits an answer.
void PostTaskToQueue(std::shared_ptr<Queue> q, std::function<LRESULT()> fn) {
  if (!q) return;
  auto m = std::make_shared<SentMessage>();
  m->hwnd = nullptr;
  m->msg = WM_NULL;
  m->wParam = 0;
  m->lParam = 0;
  m->notify = true;
  m->task = std::move(fn);
  Lock lock(Mutex());
  if (!q->alive) return;
  q->sent.push_back(m);
  Wake(*q, QS_SENDMESSAGE);
}

// Runs fn on the thread of q and waits for its result. A null queue or the caller's own runs it at
// once, since waiting on oneself would never end. If the target queue is dead the result is 0,
// which looks the same as fn returning 0.
LRESULT RunOnQueue(std::shared_ptr<Queue> q, std::function<LRESULT()> fn) {
  if (!q || q.get() == &ThisQueue()) return fn();
  LRESULT r = 0;
  SendAcross(q, nullptr, WM_NULL, 0, 0, INFINITE, &r, std::move(fn));
  return r;
}

// As above but with a time limit; false means no result came and *result is untouched. A task
// already picked up keeps running after a timeout, so whatever fn refers to must outlive this
// call. INFINITE becomes INFINITE - 1, about 49.7 days, which keeps the send on the deadline path.
bool RunOnQueue(std::shared_ptr<Queue> q, std::function<LRESULT()> fn, UINT timeoutMs,
                LRESULT *result) {
  LRESULT r = 0;
  if (!q || q.get() == &ThisQueue()) {
    r = fn();
  } else if (!SendAcross(q, nullptr, WM_NULL, 0, 0,
                         timeoutMs == INFINITE ? INFINITE - 1 : timeoutMs, &r, std::move(fn))) {
    return false;
  }
  if (result) *result = r;
  return true;
}

}  // namespace qv::win::detail

using namespace qv::win::detail;

namespace {

// Returns a copy so that broadcasts can loop without the lock while handlers create or destroy
// windows.
std::vector<HWND> TopLevelWindows() {
  Lock lock(Mutex());
  return Desktop()->children;
}

}  // namespace

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    // An earlier handler may have destroyed a window in the copied list, hence the check before
    // each send.
    for (HWND h : TopLevelWindows())
      if (IsWindow(h)) SendMessageW(h, msg, wParam, lParam);
    return 1;
  }
  std::shared_ptr<Queue> target;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (!w->queue) return 0;  // the desktop answers nothing
    // Holding the queue by shared pointer keeps it valid after the lock is released, even if the
    // window goes away.
    target = w->queue;
  }
  if (target.get() == &ThisQueue()) return CallProcSent(hwnd, msg, wParam, lParam, true);
  LRESULT r = 0;
  SendAcross(target, hwnd, msg, wParam, lParam, INFINITE, &r);
  return r;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, PDWORD_PTR result) {
  (void)flags;
  if (hwnd == HWND_BROADCAST) {
    // The limit applies to each window separately: three windows that do not answer within 100 ms
    // can hold the caller for about 300 ms.
    for (HWND h : TopLevelWindows()) {
      DWORD_PTR r;
      if (IsWindow(h)) SendMessageTimeoutW(h, msg, wParam, lParam, flags, timeoutMs, &r);
    }
    if (result) *result = 0;
    return 1;
  }
  std::shared_ptr<Queue> target;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    target = w->queue;
    if (!target) {
      if (result) *result = 0;
      return 1;
    }
  }
  LRESULT r = 0;
  if (target.get() == &ThisQueue()) {
    r = CallProcSent(hwnd, msg, wParam, lParam, true);
  } else if (!SendAcross(target, hwnd, msg, wParam, lParam,
                         timeoutMs == INFINITE ? INFINITE - 1 : timeoutMs, &r)) {
    // Set both when the time ran out and when the receiving thread's queue is gone; *result keeps
    // its old value in either case.
    SetError(ERROR_TIMEOUT);
    return 0;
  }
  if (result) *result = static_cast<DWORD_PTR>(r);
  return 1;
}

// On the caller's own thread the procedure runs before this returns. For another thread the
// message is queued and the call returns at once, so TRUE says nothing about whether it was
// handled.
BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Queue> target;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    target = w->queue;
    if (!target) return TRUE;
    if (target.get() != &ThisQueue()) {
      auto m = std::make_shared<SentMessage>();
      m->hwnd = hwnd;
      m->msg = msg;
      m->wParam = wParam;
      m->lParam = lParam;
      m->notify = true;
      target->sent.push_back(m);
      Wake(*target, QS_SENDMESSAGE);
      return TRUE;
    }
  }
  CallProcSent(hwnd, msg, wParam, lParam, true);
  return TRUE;
}

namespace {

// Time and cursor position are recorded at posting, not at retrieval, so GetMessageTime and
// GetMessagePos later describe the moment of the post.
BOOL PostTo(std::shared_ptr<Queue> q, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MSG m{hwnd, msg, wParam, lParam, NowTick(), {}};
  POINT pt;
  GetCursorPos(&pt);
  m.pt = pt;
  Lock lock(Mutex());
  if (!q->alive) return FALSE;
  q->posted.push_back(m);
  Wake(*q, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
  return TRUE;
}

}  // namespace

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Without a window the message goes to the calling thread itself.
  if (!hwnd) return PostThreadMessageW(ThisQueue().threadId, msg, wParam, lParam);
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : TopLevelWindows()) {
      std::shared_ptr<Queue> q;
      {
        Lock lock(Mutex());
        Window *w = Get(h);
        if (w) q = w->queue;
      }
      if (q) PostTo(q, h, msg, wParam, lParam);
    }
    return TRUE;
  }
  std::shared_ptr<Queue> q;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // A window without a queue, such as the desktop, swallows the message and still reports
    // success.
    if (!w->queue) return TRUE;
    q = w->queue;
  }
  return PostTo(q, hwnd, msg, wParam, lParam);
}

// The message carries no window, so DispatchMessageW discards it; the thread's own loop has to act
// on it after retrieval.
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Queue> q;
  {
    Lock lock(Mutex());
    q = threadId == ThisQueue().threadId ? ThisQueuePtr() : QueueForThread(threadId);
  }
  if (!q) {
    SetError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return PostTo(q, nullptr, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  Queue &q = ThisQueue();
  Lock lock(Mutex());
  // Quit is a flag, not a list entry. Retrieve delivers it after matching posted messages, and a
  // second call before that only replaces the exit code.
  q.quit = true;
  q.quitCode = exitCode;
  Wake(q, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

namespace {

// The keyboard and mouse hooks see input as it is taken; true when a hook discards it.
bool InputHooksEat(const MSG &m, LRESULT hit, bool removing) {
  // On a peek the hooks are told HC_NOREMOVE and their verdict is ignored, because the event stays
  // in the queue. Character messages skip the keyboard hook.
  int code = removing ? HC_ACTION : HC_NOREMOVE;
  if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) {
    if (m.message == WM_CHAR || m.message == WM_SYSCHAR || m.message == WM_DEADCHAR ||
        m.message == WM_SYSDEADCHAR || m.message == WM_UNICHAR)
      return false;
    if (!HasHook(WH_KEYBOARD)) return false;
    return CallHooks(WH_KEYBOARD, code, m.wParam, m.lParam) != 0 && removing;
  }
  bool mouse = (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
               (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCXBUTTONDBLCLK);
  if (!mouse) return false;
  bool eaten = false;
  if (HasHook(WH_MOUSE)) {
    MOUSEHOOKSTRUCT mh{m.pt, m.hwnd, static_cast<UINT>(hit), 0};
    eaten = CallHooks(WH_MOUSE, code, m.message, reinterpret_cast<LPARAM>(&mh)) != 0 && removing;
    if (removing && HasHook(WH_CBT))
      CallHooks(WH_CBT, HCBT_CLICKSKIPPED, m.message, reinterpret_cast<LPARAM>(&mh));
  }
  return eaten;
}

// Windows orders retrieval: sent messages (handled in place), posted messages, WM_QUIT,
// input, WM_PAINT, WM_TIMER.
bool Retrieve(MSG *out, HWND hwnd, UINT lo, UINT hi, UINT flags, bool wait) {
  auto qp = ThisQueuePtr();
  Queue &q = *qp;
  bool remove = (flags & PM_REMOVE) != 0;
  UINT types = flags >> 16;
  // The high word of the flags selects message kinds; with none given, all kinds are considered.
  if (types == 0) types = QS_ALLINPUT;
  for (;;) {
    HandleAllSent(q);
    {
      Lock lock(Mutex());
      // Cleared before the scan, so a bit seen just before blocking belongs to something that
      // arrived during it and forces another pass.
      q.wakeBits = 0;
      if (types & (QS_POSTMESSAGE | QS_HOTKEY)) {
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
          if (!MessageFilterMatch(it->message, lo, hi) || !WindowFilterMatch(it->hwnd, hwnd))
            continue;
          *out = *it;
          if (remove) q.posted.erase(it);
          q.msgTime = out->time;
          q.msgPos = out->pt;
          return true;
        }
        // Reached when no posted message matched. The flag survives a peek, so WM_QUIT is found
        // again until it is removed.
        if (q.quit && MessageFilterMatch(WM_QUIT, lo, hi)) {
          *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, NowTick(), q.msgPos};
          if (remove) q.quit = false;
          return true;
        }
      }
    }
    if (types & QS_INPUT) {
      for (size_t i = 0;; ++i) {
        RawInput raw;
        {
          Lock lock(Mutex());
          if (i >= q.input.size()) break;
          // Worked on as a copy, because translating an event can run handlers that change the
          // list while the lock is free.
          raw = q.input[i];
        }
        MSG m{};
        LRESULT hit = HTNOWHERE;
        // Handlers of the hit-test may pump this queue: events are found again by id.
        auto take = [&q, &raw] {
          Lock lock(Mutex());
          auto it = std::find_if(q.input.begin(), q.input.end(),
                                 [&](const RawInput &e) { return e.seq == raw.seq; });
          if (it == q.input.end()) return false;
          q.input.erase(it);
          return true;
        };
        // An event that yields no message is dropped, even on a peek. Stepping i back makes the
        // loop look at the entry that moved into its place; at i = 0 it wraps round and ++i brings
        // it back to 0.
        if (!TranslateRawInput(raw, &m, &hit)) {
          if (take()) --i;
          continue;
        }
        if (!MessageFilterMatch(m.message, lo, hi) || !WindowFilterMatch(m.hwnd, hwnd)) continue;
        if (remove) {
          if (!take()) {
            // The list has changed under the scan, so it starts over: ++i turns the largest size_t
            // into 0.
            i = static_cast<size_t>(-1);
            continue;
          }
          if (!AcceptRawInput(raw, m, hit)) {
            i = static_cast<size_t>(-1);
            continue;
          }
          // The key state follows removed events only, so peeking at the same key press twice does
          // not count it twice.
          UpdateKeyStateFromMessage(q, m);
          if (InputHooksEat(m, hit, true)) {
            i = static_cast<size_t>(-1);
            continue;
          }
        } else {
          InputHooksEat(m, hit, false);
        }
        q.msgTime = m.time;
        q.msgPos = m.pt;
        *out = m;
        return true;
      }
    }
    // Input handling may have taken time or run handlers, so sent messages get another turn ahead
    // of painting and timers.
    HandleAllSent(q);
    if ((types & QS_PAINT) && MessageFilterMatch(WM_PAINT, lo, hi)) {
      Lock lock(Mutex());
      HWND p = FindPaintWindow(q, hwnd);
      if (p) {
        Window *w = Get(p);
        // Removing WM_PAINT leaves w->update alone; only a request resting on internalPaint by
        // itself is used up here.
        if (remove && w && !w->update) w->internalPaint = false;
        *out = MSG{p, WM_PAINT, 0, 0, NowTick(), q.msgPos};
        q.msgTime = out->time;
        return true;
      }
    }
    // Stays at UINT64_MAX when timers were not asked for or none matches the window, and the wait
    // below then has no deadline.
    uint64_t nextDue = UINT64_MAX;
    if ((types & QS_TIMER) && MessageFilterMatch(WM_TIMER, lo, hi)) {
      Lock lock(Mutex());
      uint64_t now = NowMs();
      Timer *best = nullptr;
      for (auto &t : q.timers) {
        if (!WindowFilterMatch(t.hwnd, hwnd)) continue;
        // The timer longest overdue wins: at 1000, one due at 970 goes before one due at 990. On a
        // tie the one earlier in the list is kept.
        if (t.due <= now && (!best || t.due < best->due)) best = &t;
        nextDue = std::min(nextDue, t.due);
      }
      if (best) {
        *out = MSG{best->hwnd,
                   WM_TIMER,
                   best->id,
                   reinterpret_cast<LPARAM>(best->proc),
                   static_cast<DWORD>(now),
                   q.msgPos};
        if (remove) {
          // Counts from now rather than from the old due time, so missed ticks do not pile up. A
          // 100 ms timer due at 1000 but taken at 1350 is next due at 1450.
          best->due = now + best->elapse;
          UpdateNextDue(q);
        }
        q.msgTime = out->time;
        return true;
      }
    }
    if (!wait) return false;
    Lock lock(Mutex());
    if (!q.sent.empty() || !q.posted.empty() || q.quit || q.wakeBits) continue;
    if (nextDue == UINT64_MAX) {
      BlockQueue(q, lock, UINT64_MAX);
    } else {
      uint64_t now = NowMs();
      // Sleeps at most 50 ms at a time and then scans again; a timer that has come due meanwhile
      // skips the sleep.
      if (nextDue > now) BlockQueue(q, lock, std::min<uint64_t>(nextDue - now, 50));
    }
  }
}

}  // namespace

// Errors return -1, which a loop testing just for non-zero takes for a message.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  Retrieve(msg, hwnd, filterMin, filterMax, PM_REMOVE, true);
  if (HasHook(WH_GETMESSAGE))
    CallHooks(WH_GETMESSAGE, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(msg));
  // Tested after the hook has run, so a hook that rewrites the message also decides whether the
  // loop ends.
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  MSG dummy;
  if (!msg) msg = &dummy;
  if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!Retrieve(msg, hwnd, filterMin, filterMax, removeFlags, false)) {
    // An empty queue lets the desktop run once, so that loops which only peek keep it live.
    std::shared_ptr<const qv::win::WaitHook> hook;
    {
      Lock lock(Mutex());
      hook = ThisQueue().waitHook;
    }
    // Polled with the lock released. A message that this produces is found by the next peek, as
    // this call still returns FALSE.
    if (hook && hook->poll) hook->poll();
    return FALSE;
  }
  if (HasHook(WH_GETMESSAGE))
    CallHooks(WH_GETMESSAGE, HC_ACTION, removeFlags & PM_REMOVE, reinterpret_cast<LPARAM>(msg));
  return TRUE;
}

namespace {

// True when something retrievable or a sent message is waiting.
bool QueueHasWork(Queue &q, UINT mask, bool onlyNew) {
  Lock lock(Mutex());
  // Looks at arrivals since the bits were last cleared; messages already seen but left in the
  // queue do not count.
  if (onlyNew) return (q.wakeBits & mask) != 0;
  if ((mask & QS_SENDMESSAGE) && !q.sent.empty()) return true;
  if ((mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && (!q.posted.empty() || q.quit)) return true;
  if ((mask & QS_INPUT) && !q.input.empty()) return true;
  if ((mask & QS_PAINT) && FindPaintWindow(q, nullptr)) return true;
  if (mask & QS_TIMER) {
    uint64_t now = NowMs();
    for (auto &t : q.timers)
      if (t.due <= now) return true;
  }
  return false;
}

// Takes the lock itself although WaitMessage already holds it, so the mutex must let one thread
// lock it repeatedly.
uint64_t NextTimerDue(Queue &q) {
  Lock lock(Mutex());
  uint64_t d = UINT64_MAX;
  for (auto &t : q.timers) d = std::min(d, t.due);
  return d;
}

}  // namespace

BOOL WaitMessage() {
  Queue &q = ThisQueue();
  for (;;) {
    HandleAllSent(q);
    {
      Lock lock(Mutex());
      // Clearing the bits makes the next call wait for something newer, even if the caller leaves
      // these messages in the queue.
      if (q.wakeBits & ~QS_SENDMESSAGE) {
        q.wakeBits = 0;
        return TRUE;
      }
    }
    // Due timers and pending paints are looked up directly, since a timer comes due by the clock
    // alone.
    if (QueueHasWork(q, QS_TIMER | QS_PAINT, false)) return TRUE;
    Lock lock(Mutex());
    if (!q.sent.empty() || (q.wakeBits & ~QS_SENDMESSAGE)) continue;
    uint64_t due = NextTimerDue(q);
    uint64_t now = NowMs();
    if (due == UINT64_MAX)
      BlockQueue(q, lock, UINT64_MAX);
    else if (due > now)
      BlockQueue(q, lock, std::min<uint64_t>(due - now, 50));
  }
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE *handles, DWORD timeoutMs,
                                  DWORD wakeMask, DWORD flags) {
  auto qp = ThisQueuePtr();
  Queue &q = *qp;
  uint64_t start = NowMs();
  bool onlyNew = !(flags & MWMO_INPUTAVAILABLE);
  for (;;) {
    if (wakeMask & QS_SENDMESSAGE) HandleAllSent(q);
    // Timers are tested by the clock even when only new arrivals count.
    if (QueueHasWork(q, wakeMask, onlyNew) ||
        ((wakeMask & QS_TIMER) && QueueHasWork(q, QS_TIMER, false))) {
      Lock lock(Mutex());
      q.wakeBits = 0;
      return WAIT_OBJECT_0 + count;
    }
    uint64_t now = NowMs();
    if (timeoutMs != INFINITE && now - start >= timeoutMs) return WAIT_TIMEOUT;
    uint64_t limit = timeoutMs == INFINITE ? UINT64_MAX : start + timeoutMs;
    // The wait ends at the nearer of the next timer and the caller's limit, in slices of at most
    // 50 ms: 120 ms left gives 50, 20 ms left gives 20.
    uint64_t due = std::min(q.nextDue.load(), limit);
    DWORD slice = due == UINT64_MAX
                      ? 50
                      : static_cast<DWORD>(std::min<uint64_t>(due > now ? due - now : 0, 50));
    unsigned seen = q.signal.load();
    if (count > 0 && handles) {
      std::shared_ptr<const qv::win::WaitHook> hook;
      {
        Lock lock(Mutex());
        hook = q.waitHook;
      }
      // The desktop runs between short waits for the objects.
      if (hook && hook->poll) {
        hook->poll();
        slice = std::min<DWORD>(slice, 10);
      }
      // Kernel objects and the queue together: the queue's signal ends the wait.
      DWORD r = qv::WaitForObjectsOr(count, handles, (flags & MWMO_WAITALL) ? TRUE : FALSE, slice,
                                     [&q, seen] { return q.signal.load() != seen; });
      // An object that was signalled or abandoned, or a failed wait, goes to the caller. Other
      // results mean that the slice ended or the queue was signalled, so the loop looks again.
      if (r < WAIT_OBJECT_0 + count || (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + count) ||
          r == WAIT_FAILED)
        return r;
      continue;
    }
    Lock lock(Mutex());
    // A wake since the signal was read leads to a new pass instead of a sleep.
    if (q.signal.load() != seen) continue;
    // A timer that is due but not in wakeMask gives a slice of 0; waiting 1 ms instead keeps the
    // loop from spinning.
    BlockQueue(q, lock, slice ? slice : 1);
  }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD timeoutMs,
                                DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, timeoutMs, wakeMask,
                                     waitAll ? MWMO_WAITALL : 0);
}

LRESULT DispatchMessageW(const MSG *msg) {
  if (!msg) return 0;
  // For a timer with a procedure, Retrieve put its address in lParam. This comes before the window
  // test because thread timers have no window.
  if ((msg->message == WM_TIMER) && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    // Only timers that still exist call their procedure.
    bool live = false;
    {
      Lock lock(Mutex());
      for (auto &t : ThisQueue().timers)
        if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc) live = true;
    }
    // Called without the lock, so the procedure may set or kill timers, including its own.
    if (live) proc(msg->hwnd, WM_TIMER, msg->wParam, NowTick());
    return 0;
  }
  if (!msg->hwnd) return 0;
  {
    Lock lock(Mutex());
    Window *w = Get(msg->hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // A procedure must run on the thread that owns its window, so messages for other threads'
    // windows are refused.
    if (w->queue.get() != &ThisQueue()) {
      SetError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  LRESULT r = CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT) {
    // A window that did not paint still gets its frame and background.
    RedrawWindow(msg->hwnd, nullptr, nullptr, RDW_NOINTERNALPAINT | RDW_ERASENOW | RDW_NOCHILDREN);
  }
  return r;
}

// Turns false once the innermost message has been answered, even though its procedure is still
// running.
BOOL InSendMessage() {
  Queue &q = ThisQueue();
  Lock lock(Mutex());
  return !q.receiving.empty() && !q.receiving.back()->replied;
}

DWORD InSendMessageEx(LPVOID) {
  Queue &q = ThisQueue();
  Lock lock(Mutex());
  if (q.receiving.empty()) return ISMEX_NOSEND;
  auto &m = q.receiving.back();
  DWORD r = m->notify ? ISMEX_NOTIFY : ISMEX_SEND;
  if (m->replied) r |= ISMEX_REPLIED;
  return r;
}

// Releases the sender early with this result while the procedure carries on. Only the innermost
// message can be answered, once, and not when nobody waits for it.
BOOL ReplyMessage(LRESULT result) {
  Queue &q = ThisQueue();
  Lock lock(Mutex());
  if (q.receiving.empty()) return FALSE;
  auto &m = q.receiving.back();
  if (m->replied || m->notify) return FALSE;
  m->replied = true;
  m->result = result;
  m->done = true;
  if (m->sender) m->sender->cv.notify_all();
  return TRUE;
}

LONG GetMessageTime() { return static_cast<LONG>(ThisQueue().msgTime); }

DWORD GetMessagePos() {
  POINT p = ThisQueue().msgPos;
  // Each coordinate is cut to 16 bits, x in the low word. An x of -5 becomes 0xFFFB, so readers
  // must extend the sign.
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

LPARAM GetMessageExtraInfo() { return 0; }

DWORD GetQueueStatus(UINT flags) {
  Queue &q = ThisQueue();
  Lock lock(Mutex());
  UINT now = 0;
  if (!q.sent.empty()) now |= QS_SENDMESSAGE;
  if (!q.posted.empty() || q.quit) now |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  for (auto &r : q.input)
    now |= r.mouse ? (r.message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON) : QS_KEY;
  if (FindPaintWindow(q, nullptr)) now |= QS_PAINT;
  uint64_t t = NowMs();
  for (auto &tm : q.timers)
    if (tm.due <= t) now |= QS_TIMER;
  // The low word tells what is waiting now, the high word what changed since last asked. Only the
  // kinds asked for are reset, so the others are still reported later.
  UINT changed = q.changedBits & flags;
  q.changedBits &= ~flags;
  return MAKELONG(now & flags, changed);
}

BOOL GetInputState() {
  Queue &q = ThisQueue();
  Lock lock(Mutex());
  return !q.input.empty();
}

// ---- Timers ----------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  auto qp = ThisQueuePtr();
  Lock lock(Mutex());
  if (hwnd) {
    Window *w = Get(hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // A window's timers live in its own thread's queue, so other threads cannot set them.
    if (w->queue != qp) {
      SetError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  elapseMs = std::clamp<UINT>(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  auto &timers = qp->timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const Timer &t) { return t.hwnd == hwnd && t.id == id; });
  if (!hwnd && (id == 0 || it == timers.end())) {
    // A thread timer gets an id of its own unless it replaces an existing one.
    do {
      id = ++qp->nextTimerId;
      // Ids past 0xFFFF go on from 0x8000, and the loop passes over those still used by a thread
      // timer.
      if (id > 0xFFFF) qp->nextTimerId = id = 0x8000;
    } while (std::any_of(timers.begin(), timers.end(),
                         [&](const Timer &t) { return !t.hwnd && t.id == id; }));
    it = timers.end();
  }
  uint64_t due = NowMs() + elapseMs;
  // Setting an existing timer again restarts its period instead of adding a second one.
  if (it != timers.end()) {
    it->elapse = elapseMs;
    it->proc = proc;
    it->due = due;
  } else {
    timers.push_back(Timer{hwnd, id, elapseMs, proc, due});
  }
  UpdateNextDue(*qp);
  Wake(*qp, 0);
  // Zero means failure, so a window timer with id 0 reports 1. It is still stored under 0, and
  // KillTimer needs that id.
  if (hwnd) return id ? id : 1;
  return id;
}

UINT_PTR SetCoalescableTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc, ULONG) {
  return SetTimer(hwnd, id, elapseMs, proc);
}

// Finds only timers of the calling thread. WM_TIMER is never queued by Retrieve, so no tick stays
// behind; one already retrieved with a procedure is stopped by the check in DispatchMessageW.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto qp = ThisQueuePtr();
  Lock lock(Mutex());
  auto &timers = qp->timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const Timer &t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers.end()) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  timers.erase(it);
  UpdateNextDue(*qp);
  return TRUE;
}

namespace qv::win {

// Sets the hook for the calling thread's queue; one with no callbacks removes it. The old object
// is replaced, not altered, so a wait in progress can finish with it.
void SetWaitHook(WaitHook hook) {
  Queue &q = ThisQueue();
  Lock lock(Mutex());
  if (hook.wait || hook.wake || hook.poll)
    q.waitHook = std::make_shared<const WaitHook>(std::move(hook));
  else
    q.waitHook.reset();
}

}  // namespace qv::win
