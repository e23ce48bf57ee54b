// Private parts of the presenter, shared by its files and its tests.
#pragma once

#include <QtCore/QSize>
#include <functional>

#include "platform/gdi/gdidefs.h"
#include "platform/win/types.h"

class QWindow;
class QObject;
class QImage;

namespace qv::qt::detail {

// The desktop window showing a top-level window (null when none is shown yet).
QWindow *DesktopWindowFor(HWND hwnd);
// The size of the backing store of that desktop window (invalid when there is none).
QSize DesktopStoreSizeFor(HWND hwnd);
// Runs fn on the desktop's thread once its events are handled.
void RunOnDesktop(std::function<void()> fn);
// The picture of an icon or cursor (premultiplied ARGB); null when it has none.
QImage IconImage(HICON icon, POINT *hotspot = nullptr);

// The header of a top-down 32-bit DIB.
BITMAPINFO TopDown32(int width, int height);

// The clipboard bridge (clipboard.cpp) and the tray host (tray.cpp).
void InstallClipboardBridge();
void RemoveClipboardBridge();
void InstallTrayHost();
void RemoveTrayHost();
// Whether the desktop's session bus can be reached without launching one: an address in the
// environment, or the user's bus socket in the runtime folder (sessionbus.cpp).
bool SessionBusReachable();
// Held while the application is made: with no session bus to reach, Qt's first (and kept)
// connection is made to an address that fails at once, so that no bus is launched; the
// environment is as it was once ApplicationMade() has run.
class NoSessionBusLaunch {
 public:
  NoSessionBusLaunch();
  ~NoSessionBusLaunch();
  NoSessionBusLaunch(const NoSessionBusLaunch &) = delete;
  NoSessionBusLaunch &operator=(const NoSessionBusLaunch &) = delete;
  void ApplicationMade();

 private:
  void Restore();
  bool pinned_;
  bool wasEmpty_ = false;
};
// The common dialogs' desktop forms (dialogs.cpp).
void InstallDialogForms();
void RemoveDialogForms();

}  // namespace qv::qt::detail
