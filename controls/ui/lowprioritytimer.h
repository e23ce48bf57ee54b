// A timer without a window that every themed button gadget carries to repaint itself later.
// Its ticks arrive through the thread's message loop and reach only their own object's
// OnTimer. GUI thread: the timer runs on the thread that started it.
#pragma once

#include <memory>

#include "platform/win/win.h"

namespace ZEL {

class LowPriorityTimer {
 public:
  // Starts at once unless seconds is 0.
  explicit LowPriorityTimer(double seconds = 0);
  // Kills a running timer.
  virtual ~LowPriorityTimer();
  LowPriorityTimer(const LowPriorityTimer &) = delete;
  LowPriorityTimer &operator=(const LowPriorityTimer &) = delete;

  virtual void OnTimer() = 0;

  // Starts or replaces the timer with round(min(seconds x 1000, 2147483647)) ms; false when
  // the system gives no timer or seconds is negative or not a number.
  bool Start(double seconds);
  void Stop();
  // The running timer's id; 0 when none runs.
  UINT_PTR GetTimerId() const;
  static UINT IntervalMs(double seconds);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ZEL
