// The notification area: icons with a tip, balloons and a callback message. A headless
// record keeps what is shown; the presenter shows it in the desktop's tray where one exists.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

inline constexpr DWORD NIM_ADD = 0x00000000;
inline constexpr DWORD NIM_MODIFY = 0x00000001;
inline constexpr DWORD NIM_DELETE = 0x00000002;
inline constexpr DWORD NIM_SETFOCUS = 0x00000003;
inline constexpr DWORD NIM_SETVERSION = 0x00000004;

inline constexpr UINT NIF_MESSAGE = 0x00000001;
inline constexpr UINT NIF_ICON = 0x00000002;
inline constexpr UINT NIF_TIP = 0x00000004;
inline constexpr UINT NIF_STATE = 0x00000008;
inline constexpr UINT NIF_INFO = 0x00000010;

inline constexpr DWORD NIIF_NONE = 0x00000000;
inline constexpr DWORD NIIF_INFO = 0x00000001;
inline constexpr DWORD NIIF_WARNING = 0x00000002;
inline constexpr DWORD NIIF_ERROR = 0x00000003;

inline constexpr UINT NIN_BALLOONSHOW = WM_USER + 2;
inline constexpr UINT NIN_BALLOONHIDE = WM_USER + 3;
inline constexpr UINT NIN_BALLOONTIMEOUT = WM_USER + 4;
inline constexpr UINT NIN_BALLOONUSERCLICK = WM_USER + 5;

struct NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  union {
    UINT uTimeout;
    UINT uVersion;
  };
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
};
using NOTIFYICONDATA = NOTIFYICONDATAW;

// TRUE when done; NIM_ADD of an icon that exists, or NIM_MODIFY/NIM_DELETE of one that does
// not, fail. Texts are read up to their array's end even without a terminating null.
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW *data);
inline BOOL Shell_NotifyIcon(DWORD m, NOTIFYICONDATAW *d) { return Shell_NotifyIconW(m, d); }

namespace qv::win {

// Copies text into one of the record's fixed arrays, cut to fit with its terminating null.
template <size_t N>
void CopyNotifyText(WCHAR (&to)[N], std::u16string_view text) {
  size_t n = std::min(text.size(), N - 1);
  // A surrogate pair is not split at the cut.
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  for (size_t i = 0; i < n; ++i) to[i] = static_cast<WCHAR>(text[i]);
  to[n] = 0;
}

// One icon as the notification area holds it.
struct TrayIconRecord {
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT callbackMessage = 0;  // 0: no callbacks
  HICON icon = nullptr;
  std::u16string tip;
  std::u16string balloonTitle;
  std::u16string balloonText;
  DWORD balloonFlags = 0;
  unsigned balloonSerial = 0;  // bumped by every NIF_INFO with a text
};

// The icons, in the order they were added.
std::vector<TrayIconRecord> TrayIcons();
// What the desktop's tray reports for an icon (a mouse message such as WM_LBUTTONUP, or
// NIN_BALLOONUSERCLICK / NIN_BALLOONTIMEOUT): posts the callback message with wParam = the
// icon's id and lParam = event. False when the icon is unknown or has no callback.
bool TrayNotify(HWND hwnd, UINT id, UINT event);

// The desktop side (the presenter). Called without the lock after each change.
class ITrayHost {
 public:
  virtual ~ITrayHost() = default;
  virtual void IconChanged(const TrayIconRecord &icon) = 0;
  virtual void IconRemoved(HWND hwnd, UINT id) = 0;
};
void SetTrayHost(ITrayHost *host);  // null: headless
// Removes every icon without telling the host (tests).
void ResetTray();

}  // namespace qv::win
