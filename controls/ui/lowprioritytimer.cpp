/*
 * Runs system timers without a window and routes each tick to its object through a map keyed by
 * timer id. Start enters the object and Stop, which the destructor also calls, removes it, so a
 * tick still queued for a stopped timer finds no entry.
 */
#include "controls/ui/lowprioritytimer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace ZEL {

namespace {

// Timer id to object: the bound procedure finds its object here.
std::unordered_map<UINT_PTR, LowPriorityTimer *> &Timers() {
  static std::unordered_map<UINT_PTR, LowPriorityTimer *> timers;
  return timers;
}

void TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = Timers().find(id);
  if (it != Timers().end()) it->second->OnTimer();
}

}  // namespace

struct LowPriorityTimer::Impl {
  LowPriorityTimer *owner;
  UINT_PTR id = 0;
};

LowPriorityTimer::LowPriorityTimer(double seconds) : impl_(new Impl{this}) {
  if (seconds != 0) Start(seconds);
}

LowPriorityTimer::~LowPriorityTimer() { Stop(); }

UINT LowPriorityTimer::IntervalMs(double seconds) {
  // Adding 0.5 before the cast rounds: 0.0126 s is 12.6 ms and becomes 13.
  return static_cast<UINT>(std::min(seconds * 1000, 2147483647.0) + 0.5);
}

bool LowPriorityTimer::Start(double seconds) {
  // The negated test also catches NaN, which fails every comparison.
  if (!(seconds >= 0)) return false;
  UINT_PTR id = ::SetTimer(nullptr, impl_->id, IntervalMs(seconds), &TimerProc);
  if (impl_->id && id != impl_->id) Timers().erase(impl_->id);
  impl_->id = id;
  if (id) Timers()[id] = this;
  return id != 0;
}

void LowPriorityTimer::Stop() {
  if (!impl_->id) return;
  ::KillTimer(nullptr, impl_->id);
  Timers().erase(impl_->id);
  impl_->id = 0;
}

UINT_PTR LowPriorityTimer::GetTimerId() const { return impl_->id; }

}  // namespace ZEL
