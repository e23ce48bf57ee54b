/*
 * Picks a dialog's owner: the main window if the application supplies one, otherwise the last
 * match of a fresh window enumeration.
 */
#include "framework/views/topmostwindow.h"

#include "framework/application.h"
#include "platform/kernel/sync.h"

namespace {

BOOL Collect(HWND window, LPARAM list) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId() && !(GetWindowLongW(window, GWL_STYLE) & WS_CHILD))
    reinterpret_cast<std::list<HWND> *>(list)->push_back(window);
  // TRUE keeps EnumWindows going; FALSE would end the list at the first window.
  return TRUE;
}

}  // namespace

TopmostWindow::TopmostWindow() { EnumWindows(Collect, reinterpret_cast<LPARAM>(&m_windows)); }

HWND GetDialogParentWindow() {
  if (IVEKApplication *application = VEK::GetApplication()) {
    HWND main = nullptr;
    if (SUCCEEDED(application->GetMainWindow(&main)) && main) return main;
  }
  return TopmostWindow().Last();
}
