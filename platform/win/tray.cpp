// The notification area's headless record and its desktop host.
#include "platform/win/tray.h"

#include <algorithm>
#include <mutex>

#include "platform/win/internal.h"

namespace {

// The mutex guards both the icon list and the host pointer. An icon is identified by its window
// and id together.
struct Tray {
  std::mutex mutex;
  std::vector<qv::win::TrayIconRecord> icons;
  qv::win::ITrayHost *host = nullptr;
};

Tray &T() {
  // Allocated once and not freed, so it stays usable during process exit.
  static auto *t = new Tray;
  return *t;
}

// A fixed array's text up to its null, cut to leave room for one when it has none.
template <size_t N>
std::u16string Bounded(const WCHAR (&text)[N]) {
  // At most N - 1 units are taken: a 64-unit title without a null gives 63.
  size_t n = 0;
  while (n < N - 1 && text[n]) ++n;
  return std::u16string(reinterpret_cast<const char16_t *>(text), n);
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW *data) {
  // A record must reach at least up to szInfo, so the fields before it can be read.
  if (!data || data->cbSize < offsetof(NOTIFYICONDATAW, szInfo)) {
    qv::win::detail::SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A shorter record is accepted, but its balloon fields are not read.
  bool full = data->cbSize >= sizeof(NOTIFYICONDATAW);
  qv::win::TrayIconRecord changed;
  qv::win::ITrayHost *host;
  bool removed = false;
  {
    // The change is made under the lock and copied into `changed`. The host is called after the
    // lock is released, so it may call TrayIcons without blocking on this non-recursive mutex.
    std::lock_guard<std::mutex> lock(T().mutex);
    auto &v = T().icons;
    auto it = std::find_if(v.begin(), v.end(), [&](const qv::win::TrayIconRecord &r) {
      return r.hwnd == data->hWnd && r.id == data->uID;
    });
    host = T().host;
    switch (message) {
      case NIM_ADD:
        if (it != v.end() || !IsWindow(data->hWnd)) return FALSE;
        v.push_back({});
        // push_back may move the elements, so the iterator is taken anew.
        it = v.end() - 1;
        it->hwnd = data->hWnd;
        it->id = data->uID;
        break;
      case NIM_MODIFY:
        if (it == v.end()) return FALSE;
        break;
      case NIM_DELETE:
        if (it == v.end()) return FALSE;
        v.erase(it);
        removed = true;
        break;
      case NIM_SETFOCUS:
      case NIM_SETVERSION:
        return it != v.end() ? TRUE : FALSE;
      default:
        qv::win::detail::SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The record is already erased, so its identity comes from the caller's data.
    if (removed) {
      changed.hwnd = data->hWnd;
      changed.id = data->uID;
    }
    if (!removed && (data->uFlags & NIF_MESSAGE)) it->callbackMessage = data->uCallbackMessage;
    if (!removed) {
      if (data->uFlags & NIF_ICON) it->icon = data->hIcon;
      if (data->uFlags & NIF_TIP) it->tip = Bounded(data->szTip);
      if ((data->uFlags & NIF_INFO) && full) {
        it->balloonText = Bounded(data->szInfo);
        it->balloonTitle = Bounded(data->szInfoTitle);
        it->balloonFlags = data->dwInfoFlags;
        // The serial tells a repeated balloon with the same text from an unchanged one.
        if (!it->balloonText.empty()) ++it->balloonSerial;
      }
      changed = *it;
    }
  }
  if (host && removed)
    host->IconRemoved(changed.hwnd, changed.id);
  else if (host)
    host->IconChanged(changed);
  return TRUE;
}

namespace qv::win {

std::vector<TrayIconRecord> TrayIcons() {
  std::lock_guard<std::mutex> lock(T().mutex);
  return T().icons;
}

bool TrayNotify(HWND hwnd, UINT id, UINT event) {
  UINT msg = 0;
  {
    std::lock_guard<std::mutex> lock(T().mutex);
    for (auto &r : T().icons)
      if (r.hwnd == hwnd && r.id == id) msg = r.callbackMessage;
  }
  // An icon can outlast its window, so the window is checked before posting.
  if (!msg || !IsWindow(hwnd)) return false;
  return PostMessageW(hwnd, msg, id, static_cast<LPARAM>(event)) != FALSE;
}

void SetTrayHost(ITrayHost *host) {
  std::lock_guard<std::mutex> lock(T().mutex);
  T().host = host;
}

void ResetTray() {
  std::lock_guard<std::mutex> lock(T().mutex);
  T().icons.clear();
}

}  // namespace qv::win
