// Runs a step once, when the next window of this thread is activated (a modal dialog opening).
#pragma once

#include <functional>
#include <utility>

#include "platform/kernel/sync.h"
#include "platform/win/hooks.h"

namespace config_testing {

inline std::function<void(HWND)> g_onOpen;

inline LRESULT OnActivated(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE && g_onOpen) {
    auto run = std::move(g_onOpen);
    g_onOpen = nullptr;
    run(reinterpret_cast<HWND>(wp));
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

// The hook for OnActivated on this thread, removed at scope end.
class ActivationHook {
 public:
  ActivationHook()
      : m_hook(SetWindowsHookExW(WH_CBT, &OnActivated, nullptr, GetCurrentThreadId())) {}
  ~ActivationHook() { UnhookWindowsHookEx(m_hook); }
  ActivationHook(const ActivationHook &) = delete;
  ActivationHook &operator=(const ActivationHook &) = delete;

 private:
  HHOOK m_hook;
};

}  // namespace config_testing
