// The observer through which the desktop presenter follows top-level windows.
#pragma once

#include <functional>

#include "platform/win/types.h"

namespace qv::win {

class IPresenter {
 public:
  virtual ~IPresenter() = default;
  virtual void WindowCreated(HWND hwnd) = 0;
  virtual void WindowShown(HWND hwnd, bool visible) = 0;
  // The window rectangle in screen coordinates changed (position, size or Z order).
  virtual void WindowMoved(HWND hwnd, const RECT &windowRect) = 0;
  virtual void WindowDestroyed(HWND hwnd) = 0;
  // Pixels of the window's surface changed inside dirty (surface coordinates).
  virtual void SurfaceUpdated(HWND hwnd, const RECT &dirty) = 0;
  virtual void TextChanged(HWND hwnd) = 0;

  // The cursor shape set with SetCursor (null hides it).
  virtual void CursorChanged(HCURSOR) {}
  // The capture window of a thread changed (null: released).
  virtual void CaptureChanged(HWND) {}
  // A top-level window became the active one (null: none of this program's is).
  virtual void WindowActivated(HWND) {}
  // hwnd moved in the Z order; insertAfter is the window now above it (null: the top).
  virtual void ZOrderChanged(HWND, HWND) {}
  // Minimised, maximised or restored (an SW_ value).
  virtual void ShowStateChanged(HWND, int) {}
  // The owner (GWLP_HWNDPARENT) of a top-level window changed.
  virtual void OwnerChanged(HWND, HWND) {}
  // SetWindowRgn changed the window's shape.
  virtual void RegionChanged(HWND) {}
  // WM_SETICON changed the big or small icon.
  virtual void IconChanged(HWND) {}
  // AnimateWindow is about to show or hide the window (AW_ flags, duration in ms).
  virtual void Animated(HWND, DWORD, DWORD) {}
  // FlashWindow(Ex): FLASHW_ flags and the count asked for.
  virtual void Flash(HWND, DWORD, UINT) {}
  // The real pointer's position; false leaves the window system's own.
  virtual bool QueryCursorPos(POINT *) { return false; }
  // Moves the real pointer; false when the desktop cannot.
  virtual bool MoveCursor(POINT) { return false; }
  // The desktop moves or sizes a top-level window itself, holding the pointer (a Wayland
  // compositor does): hit is HTCAPTION or the HT value of the edge or corner dragged. True
  // when it took the operation on; the move and size loop then follows
  // SystemSizeMoveResize and SystemSizeMoveEnded instead of mouse messages. Called on the
  // window's thread, outside the window system's lock.
  virtual bool StartSystemSizeMove(HWND, LRESULT) { return false; }
};

// During a move or size the desktop drives (IPresenter::StartSystemSizeMove), from any
// thread: the desktop proposes a window size (device pixels; the dragged edge moves, the
// opposite one stays), or the operation is over. Ignored for any other window.
void SystemSizeMoveResize(HWND hwnd, SIZE size);
void SystemSizeMoveEnded(HWND hwnd);

// Null restores the default, which ignores every notification. Called on the windows'
// threads; the presenter must not re-enter the window system from the callbacks.
void SetPresenter(IPresenter *presenter);

// Where a queue would block (GetMessageW, WaitMessage, MsgWaitForMultipleObjectsEx), the
// desktop's event loop runs instead, without the window system's lock.
struct WaitHook {
  // Runs the desktop's events until woken() is true or timeoutMs passes (INFINITE: no limit).
  std::function<void(DWORD timeoutMs, const std::function<bool()> &woken)> wait;
  // Ends a wait from any thread; called under the window system's lock, so it only signals.
  std::function<void()> wake;
  // Lets the desktop handle what is pending once (an empty PeekMessage).
  std::function<void()> poll;
};
// Installs the hook for the calling thread's queue; an empty hook removes it.
void SetWaitHook(WaitHook hook);

}  // namespace qv::win
