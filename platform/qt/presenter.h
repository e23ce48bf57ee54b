// The desktop presenter: top-level windows shown as desktop windows, the desktop's input,
// screens, clipboard, tray and session end fed into the window system. The window system
// stays the authority; the desktop only shows surfaces and reports what the user does.
#pragma once

#include <memory>

#include "platform/win/paint.h"
#include "platform/win/types.h"

namespace qv::qt {

// True when a desktop can be shown on: a display is set and QV_HEADLESS is not.
bool DesktopAvailable();

// Installs the presenter for the calling thread, which becomes the desktop's thread (the
// Qt application is made here when there is none). Windows of other threads are shown too;
// their input is queued to them. Removing it (or ending the program) closes its windows.
void InstallPresenter();
void RemovePresenter();
bool PresenterInstalled();
// Called once for each presented window, on the desktop's thread, when its surface has first
// reached the desktop. Null removes it.
void SetFirstPaintNotice(void (*notice)(HWND));

// The desktop's session ends (its session manager, or SIGTERM with closeApp):
// WM_QUERYENDSESSION to every top-level window until one answers FALSE, then WM_ENDSESSION
// to those asked, TRUE when none refused. The process is not ended here: after a SIGTERM
// that nobody refused, WM_QUIT goes to the desktop's thread and the program's own shutdown
// runs. True when the session may end.
bool EndSession(bool closeApp);

// Copies the dirty rectangles of a window surface into a desktop backing store of the same
// size, as the presenter flushes a window (measured by the benchmarks).
class SurfaceTarget {
 public:
  SurfaceTarget(int width, int height);
  ~SurfaceTarget();
  SurfaceTarget(const SurfaceTarget &) = delete;
  SurfaceTarget &operator=(const SurfaceTarget &) = delete;
  void Flush(const qv::win::SurfaceView &surface, const RECT *rects, int count);
  // A pixel of the backing store (premultiplied ARGB), for checks.
  uint32_t PixelAt(int x, int y) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::qt
