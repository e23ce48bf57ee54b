// The replaceable clock behind tick counts, performance counters and system time.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/base/wintypes.h"

namespace qv {

class IClock {
 public:
  virtual ~IClock() = default;
  // Milliseconds since an arbitrary start, monotonic.
  virtual uint64_t TickCount64() = 0;
  // Ticks of QueryPerformanceFrequency (10 MHz).
  virtual int64_t PerformanceCounter() = 0;
  // UTC, 100 ns units since 1601-01-01.
  virtual void SystemTimeAsFileTime(FILETIME *ft) = 0;
};

// Installs a clock (not owned) and returns the previous one; nullptr restores the real
// clock. Listeners are told of the change.
IClock *SetClock(IClock *clock);
IClock &Clock();

inline constexpr int64_t kPerformanceFrequency = 10'000'000;

// A clock that moves only when told. The system time moves with the tick count.
class FakeClock : public IClock {
 public:
  // Starts at tick `startMs` and at system time 2024-01-01 00:00:00 UTC unless set.
  explicit FakeClock(uint64_t startMs = 0);
  uint64_t TickCount64() override;
  int64_t PerformanceCounter() override;
  void SystemTimeAsFileTime(FILETIME *ft) override;

  // Moves the clock forward and tells the listeners.
  void Advance(uint64_t ms);
  // Sets the tick count (the system time moves by the same amount) and tells the
  // listeners.
  void Set(uint64_t ms);
  // Sets the system time that corresponds to the current tick count.
  void SetSystemTime(const FILETIME &ft);
  uint64_t Now() const;

 private:
  uint64_t ms_;
  uint64_t startMs_;
  uint64_t fileTimeAtStart_;
};

// Incremented whenever fake time moves or the clock is replaced.
uint64_t ClockGeneration();
// Called (on the thread that moved the clock, with no lock held) after Advance, Set
// or SetClock. Returns an id for RemoveClockListener.
int AddClockListener(std::function<void()> fn);
void RemoveClockListener(int id);
// Tells the listeners that the time moved (used by clocks other than FakeClock).
void NotifyClockChanged();

// RAII installation of a clock for a test's scope.
class ScopedClock {
 public:
  explicit ScopedClock(IClock *clock) : prev_(SetClock(clock)) {}
  ~ScopedClock() { SetClock(prev_); }
  ScopedClock(const ScopedClock &) = delete;
  ScopedClock &operator=(const ScopedClock &) = delete;

 private:
  IClock *prev_;
};

}  // namespace qv
