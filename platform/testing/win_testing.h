// Test helpers for the window system: pumping, the fake clock, input at a point, window
// lookup and surface reading.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kernel/clock.h"
#include "platform/win/win.h"

namespace qv::testing {

// Retrieves and dispatches every message of the calling thread's queue until none is
// left (timers that are due count; future ones do not). Bounded by maxMessages.
// Returns the number of messages dispatched.
int PumpUntilIdle(int maxMessages = 10000);

// Installs a fake clock for the test's scope; Advance moves it and pumps.
class FakeTime {
 public:
  explicit FakeTime(uint64_t startMs = 1'000'000);
  ~FakeTime();
  FakeTime(const FakeTime &) = delete;
  FakeTime &operator=(const FakeTime &) = delete;
  // Moves the clock by ms and pumps the queue (timers due fire).
  void Advance(uint64_t ms, bool pump = true);
  qv::FakeClock &clock() { return clock_; }

 private:
  qv::FakeClock clock_;
  qv::IClock *previous_;
};

// Mouse input at a point in the client coordinates of hwnd (screen when hwnd is null).
void MouseAt(qv::win::MouseEvent type, HWND hwnd, POINT client, int wheel = 0);
// A full left click (down and up) at the point, then pumping.
void ClickAt(HWND hwnd, POINT client);
// Key press and release of vk, then pumping.
void PressKey(int vk);

// The first window (depth first, Z order) with the class name and/or text given; null
// arguments match anything. Searches under parent, or all top-level windows when null.
HWND FindWindowByText(HWND parent, const char16_t *className, const char16_t *text);

// The pixel of a top-level window's surface at a point in hwnd's client coordinates, as
// a COLORREF (alpha dropped). 0xFFFFFFFF when outside the surface.
COLORREF SurfacePixel(HWND hwnd, POINT client);
// Writes a top-level window's surface (or that of hwnd's top-level) as a PNG file.
bool SaveSurfacePng(HWND hwnd, const std::string &path);

// Compares hwnd's surface with the reference PNG at referencePath, saving what it shows as
// <temp>/<actualName>.png: empty when they match (text edges may differ by a shade in 1 of
// 500 pixels), else what differs. With QV_UPDATE_REFERENCES=1 it writes the reference instead.
std::string CompareSurfaceWithReference(HWND hwnd, const std::string &referencePath,
                                        const std::string &actualName);

// Destroys every window of the calling thread and clears its queue and input state, for
// test isolation.
void ResetWindowSystem();

}  // namespace qv::testing
