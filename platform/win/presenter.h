// The observer through which the desktop presenter follows top-level windows.
#pragma once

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
};

// Null restores the default, which ignores every notification. Called on the windows'
// threads; the presenter must not re-enter the window system from the callbacks.
void SetPresenter(IPresenter *presenter);

}  // namespace qv::win
