// The owner of a modal dialog or message box when the caller has none.
//
// Threads: GUI thread.
#pragma once

#include <list>

#include "platform/win/window.h"

// The process's top-level windows without the child style, in the order the system lists
// top-level windows (top of the Z order first).
class TopmostWindow {
 public:
  TopmostWindow();
  virtual ~TopmostWindow() = default;
  // The last window listed (the lowest of the process's); null when there is none.
  HWND Last() const { return m_windows.empty() ? nullptr : m_windows.back(); }
  const std::list<HWND> &Windows() const { return m_windows; }

 private:
  std::list<HWND> m_windows;
};

// The application's main window when there is one, else the last of TopmostWindow; null
// when the process has no top-level window.
HWND GetDialogParentWindow();
