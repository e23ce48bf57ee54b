/*
 * Ties one notification-area icon to a frame window: the constructor prepares it, Create adds it
 * and the destructor removes it. OnCallback takes the mouse notice from the icon's message and can
 * open a menu such as MenuOf builds, whose chosen command goes to the frame as WM_COMMAND.
 * ShowBalloon skips the owl wrapper and finds the icon by the frame's handle and id 0, so it
 * succeeds only after Create. The frame is held by reference and must outlive the object.
 */
#include "trevo/frames/trayicon.h"

#include "framework/application.h"
#include "framework/commands/menutree.h"
#include "platform/owl/app/module.h"
#include "platform/owl/windows/window.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/message.h"
#include "platform/win/tray.h"
#include "platform/win/window.h"
#include "vekexe/menubar.h"

namespace Trevo {

bool FrameTrayIcon::Wanted(IXMLSettings *settings, bool normalRun) {
  if (!normalRun || !settings) return false;
  bool shown = false;
  ZEL::String key(kNotifyIconSetting);
  if (FAILED(settings->GetBoolean(key.AsInterface(), &shown))) return false;
  return shown;
}

FrameTrayIcon::FrameTrayIcon(owl::TWindow &frame, const ZEL::String &tip, owl::TModule *module)
    : m_frame(frame) {
  if (module)
    m_icon = std::make_unique<owl::TTrayIcon>(&frame, kTrayCallbackMessage, tip.ToStdWString(),
                                              owl::TResId(kTrayIconResource), 0, *module);
  else
    m_icon = std::make_unique<owl::TTrayIcon>(&frame, kTrayCallbackMessage, tip.ToStdWString(),
                                              HICON(nullptr), 0);
  m_icon->ShowIcon(true);
}

FrameTrayIcon::~FrameTrayIcon() { m_icon->RemoveIcon(); }

bool FrameTrayIcon::Create() { return m_icon->Create(); }

LRESULT FrameTrayIcon::OnCallback(LPARAM lParam, HMENU menu) {
  if (LOWORD(lParam) != WM_RBUTTONUP) return 1;
  const HWND frame = m_frame.GetHandle();
  // The frame comes to the foreground first, or a click elsewhere would not close the menu. The
  // WM_NULL posted afterwards forces a task switch back to the frame and goes out even when no
  // menu was shown.
  POINT at{};
  ::GetCursorPos(&at);
  ::SetForegroundWindow(frame);
  if (menu && ::IsWindowEnabled(frame))
    ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, frame, nullptr);
  ::PostMessageW(frame, WM_NULL, 0, 0);
  return 1;
}

bool FrameTrayIcon::ShowBalloon(LPCWSTR title, LPCWSTR text, DWORD infoFlags) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = m_frame.GetHandle();
  data.uID = 0;
  data.uFlags = NIF_INFO;
  qv::win::CopyNotifyText(data.szInfoTitle, title ? std::u16string_view(title) : u"");
  qv::win::CopyNotifyText(data.szInfo, text ? std::u16string_view(text) : u"");
  data.dwInfoFlags = infoFlags;
  return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

HMENU FrameTrayIcon::MenuOf(const ::Menu &model) {
  HMENU menu = ::CreatePopupMenu();
  for (MenuItem *item = model.First(); item; item = ::Menu::Next(item))
    MenuBar::BuildWindowsMenu(menu, *item);
  return menu;
}

}  // namespace Trevo
