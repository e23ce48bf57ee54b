/*
 * Serves tick counts, performance counters and system time through one process-wide clock, either
 * the system's or one put in by SetClock. Swapping the clock or moving a FakeClock ends in
 * NotifyClockChanged, which raises the generation before it calls the listeners, so they see the
 * new number. Time passing on the real clock notifies nobody.
 */
#include "platform/kernel/clock.h"

#include <time.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kernel/systime.h"

namespace qv {
namespace {

class RealClock : public IClock {
 public:
  uint64_t TickCount64() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  }
  int64_t PerformanceCounter() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Nanoseconds divided by 100 give 10 MHz ticks: 1.5 s is 15,000,000.
    return static_cast<int64_t>(ts.tv_sec) * kPerformanceFrequency + ts.tv_nsec / 100;
  }
  void SystemTimeAsFileTime(FILETIME *ft) override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    *ft = FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
  }
};

RealClock g_real;
std::atomic<IClock *> g_clock{&g_real};
std::atomic<uint64_t> g_generation{0};

struct Listeners {
  std::mutex mu;
  // Shared pointers keep a function alive while NotifyClockChanged runs it, even if it is removed
  // meanwhile.
  std::map<int, std::shared_ptr<std::function<void()>>> fns;
  int next = 1;
};
Listeners &L() {
  static Listeners *l = new Listeners;
  return *l;
}

// 2024-01-01 00:00:00 UTC.
constexpr uint64_t kFakeEpoch = kFileTimeUnixEpoch + 1704067200ull * 10000000ull;

}  // namespace

IClock *SetClock(IClock *clock) {
  IClock *prev = g_clock.exchange(clock ? clock : &g_real);
  NotifyClockChanged();
  // The real clock is reported as null, so the result can go straight back into SetClock, as
  // ScopedClock does.
  return prev == &g_real ? nullptr : prev;
}

IClock &Clock() { return *g_clock.load(std::memory_order_acquire); }

uint64_t ClockGeneration() { return g_generation.load(); }

int AddClockListener(std::function<void()> fn) {
  auto &l = L();
  std::lock_guard lk(l.mu);
  int id = l.next++;
  l.fns.emplace(id, std::make_shared<std::function<void()>>(std::move(fn)));
  return id;
}

void RemoveClockListener(int id) {
  auto &l = L();
  std::lock_guard lk(l.mu);
  l.fns.erase(id);
}

void NotifyClockChanged() {
  ++g_generation;
  // The functions are copied under the lock and called after it is released, so a listener may add
  // or remove listeners without deadlock. One removed during the calls can still run this once.
  std::vector<std::shared_ptr<std::function<void()>>> copy;
  {
    auto &l = L();
    std::lock_guard lk(l.mu);
    for (auto &[id, fn] : l.fns) copy.push_back(fn);
  }
  for (auto &fn : copy) (*fn)();
}

FakeClock::FakeClock(uint64_t startMs)
    : ms_(startMs), startMs_(startMs), fileTimeAtStart_(kFakeEpoch) {}

uint64_t FakeClock::TickCount64() { return __atomic_load_n(&ms_, __ATOMIC_ACQUIRE); }

int64_t FakeClock::PerformanceCounter() {
  return static_cast<int64_t>(TickCount64()) * (kPerformanceFrequency / 1000);
}

void FakeClock::SystemTimeAsFileTime(FILETIME *ft) {
  // A millisecond is 10,000 file-time units. If Set went below startMs_, the unsigned difference
  // wraps and the sum wraps back: start 1000 and now 400 gives a time 0.6 s earlier.
  uint64_t now = TickCount64();
  *ft = U64ToFileTime(fileTimeAtStart_ + (now - startMs_) * 10000);
}

void FakeClock::Advance(uint64_t ms) {
  __atomic_add_fetch(&ms_, ms, __ATOMIC_ACQ_REL);
  NotifyClockChanged();
}

void FakeClock::Set(uint64_t ms) {
  __atomic_store_n(&ms_, ms, __ATOMIC_RELEASE);
  NotifyClockChanged();
}

void FakeClock::SetSystemTime(const FILETIME &ft) {
  uint64_t now = TickCount64();
  // Works back to the base at startMs_, so that reading the time at the current tick yields ft.
  fileTimeAtStart_ = FileTimeToU64(ft) - (now - startMs_) * 10000;
}

uint64_t FakeClock::Now() const { return __atomic_load_n(&ms_, __ATOMIC_ACQUIRE); }

}  // namespace qv
