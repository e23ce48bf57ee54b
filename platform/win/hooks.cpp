// Hook chains and the calls the window system makes into them.
#include "platform/win/hooks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>

#include "platform/win/hooks_internal.h"
#include "platform/win/internal.h"

using namespace qv::win::detail;

namespace {

// Keeps one process-wide list of installed hooks and runs the newest one that applies to the
// current thread. CallHooks starts a chain, and each hook procedure decides whether to go on by
// calling CallNextHookEx. The list is guarded by Mutex(), which is released before a procedure
// runs; per-type counters let HasHook answer without it.
constexpr DWORD kErrorInvalidHookFilter = 1426;  // ERROR_INVALID_HOOK_FILTER
constexpr DWORD kErrorInvalidFilterProc = 1427;  // ERROR_INVALID_FILTER_PROC
constexpr int kFirst = WH_MSGFILTER;
constexpr int kLast = WH_MOUSE_LL;
// 16 slots: type - kFirst maps WH_MSGFILTER (-1) to 0 and WH_MOUSE_LL (14) to 15.
constexpr int kTypes = kLast - kFirst + 1;

struct Hook {
  HHOOK handle;
  int type;
  HOOKPROC proc;
  DWORD thread;  // 0: every thread
};

struct Hooks {
  std::vector<Hook> list;  // oldest first
  // Grows by 4 per hook and is not reused, so a stale handle matches no later hook.
  uintptr_t next = 0x70000;
  std::array<std::atomic<int>, kTypes> count{};
};

Hooks &H() {
  static Hooks *h = new Hooks;
  return *h;
}

// The hooks of a type this thread sees, newest first.
std::vector<Hook> Chain(int type) {
  DWORD me = CurrentThreadId();
  std::vector<Hook> out;
  // Copies the entries, so a procedure can install or remove hooks while the caller holds the
  // copy.
  Lock lock(Mutex());
  for (auto it = H().list.rbegin(); it != H().list.rend(); ++it)
    if (it->type == type && (it->thread == 0 || it->thread == me)) out.push_back(*it);
  return out;
}

// A hook type is not re-entered on the thread that is running it.
thread_local std::array<int, kTypes> t_depth{};

}  // namespace

namespace qv::win::detail {

// Counts hooks of other threads too, so true can still mean an empty chain on this one.
bool HasHook(int type) {
  if (type < kFirst || type > kLast) return false;
  return H().count[static_cast<size_t>(type - kFirst)].load(std::memory_order_relaxed) > 0;
}

LRESULT CallHooks(int type, int code, WPARAM wParam, LPARAM lParam, bool *called) {
  if (called) *called = false;
  if (!HasHook(type)) return 0;
  int &depth = t_depth[static_cast<size_t>(type - kFirst)];
  // A hook that triggers its own type again gets 0 here and does not recurse.
  if (depth > 0) return 0;
  auto chain = Chain(type);
  if (chain.empty()) return 0;
  if (called) *called = true;
  ++depth;
  LRESULT r = chain.front().proc(code, wParam, lParam);
  --depth;
  return r;
}

}  // namespace qv::win::detail

HHOOK SetWindowsHookExW(int type, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (type < kFirst || type > kLast || type == WH_JOURNALRECORD || type == WH_JOURNALPLAYBACK ||
      type == WH_DEBUG) {
    SetError(kErrorInvalidHookFilter);
    return nullptr;
  }
  if (!proc) {
    SetError(kErrorInvalidFilterProc);
    return nullptr;
  }
  Lock lock(Mutex());
  Hook h{reinterpret_cast<HHOOK>(H().next), type, proc, threadId};
  H().next += 4;
  H().list.push_back(h);
  ++H().count[static_cast<size_t>(type - kFirst)];
  return h.handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  Lock lock(Mutex());
  auto &l = H().list;
  auto it = std::find_if(l.begin(), l.end(), [&](const Hook &h) { return h.handle == hook; });
  if (it == l.end()) {
    SetError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  // Must come before the erase, which invalidates the iterator.
  --H().count[static_cast<size_t>(it->type - kFirst)];
  l.erase(it);
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  int type = 0;
  {
    Lock lock(Mutex());
    auto &l = H().list;
    auto it = std::find_if(l.begin(), l.end(), [&](const Hook &h) { return h.handle == hook; });
    if (it == l.end()) return 0;
    type = it->type;
  }
  auto chain = Chain(type);
  // With A, B and C installed in that order the chain is C, B, A: passing B runs A, and passing A
  // returns 0.
  auto it =
      std::find_if(chain.begin(), chain.end(), [&](const Hook &h) { return h.handle == hook; });
  if (it == chain.end() || ++it == chain.end()) return 0;
  return it->proc(code, wParam, lParam);
}

BOOL CallMsgFilterW(LPMSG msg, int code) {
  if (!msg) return FALSE;
  if (CallHooks(WH_SYSMSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg))) return TRUE;
  return CallHooks(WH_MSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg)) ? TRUE : FALSE;
}
