// The main frame's icon in the desktop's notification area: shown only in a normal run when
// the setting "zel\application\notifyicon" is true; its right-button menu holds the commands
// marked for it, and components raise balloons at it through a framework event. Another
// program's notification area is never read or written.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "platform/owl/windows/trayicon.h"
#include "utility/text/zelstring.h"

struct IXMLSettings;
class Menu;
namespace owl {
class TModule;
class TWindow;
}  // namespace owl

namespace Trevo {

inline constexpr UINT kTrayCallbackMessage = WM_USER;
inline constexpr UINT kTrayBalloonNotice = WM_USER + 3;
inline constexpr DWORD kTrayBalloonEvent = 0x80010011;
inline constexpr int kTrayIconResource = 10004;
inline constexpr const char16_t *kNotifyIconSetting = u"zel\\application\\notifyicon";
// The arguments of the balloon event.
struct TrayBalloonArgs {
  const WCHAR *title;
  const WCHAR *text;
  DWORD infoFlags;
};

class FrameTrayIcon {
 public:
  // Only a normal run whose settings say true shows an icon (absent: false).
  static bool Wanted(IXMLSettings *settings, bool normalRun);

  // The icon of the frame, id 0, with the tip; shown once the frame's window is made.
  FrameTrayIcon(owl::TWindow &frame, const ZEL::String &tip, owl::TModule *module);
  ~FrameTrayIcon();
  FrameTrayIcon(const FrameTrayIcon &) = delete;
  FrameTrayIcon &operator=(const FrameTrayIcon &) = delete;

  // Adds the icon to the notification area (at the frame's set-up).
  bool Create();
  // The icon's callback: a right-button release brings the frame forward and, when it is
  // enabled, tracks the menu at the cursor. Always 1.
  LRESULT OnCallback(LPARAM lParam, HMENU menu);
  // A balloon at the icon; absent texts are empty, long ones are cut to the record.
  bool ShowBalloon(LPCWSTR title, LPCWSTR text, DWORD infoFlags);
  // The popup menu of a menu model's entries (the caller destroys it).
  static HMENU MenuOf(const ::Menu &model);

  owl::TTrayIcon &Icon() { return *m_icon; }

 private:
  owl::TWindow &m_frame;
  std::unique_ptr<owl::TTrayIcon> m_icon;
};

}  // namespace Trevo
