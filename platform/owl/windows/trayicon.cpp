#include "platform/owl/windows/trayicon.h"

#include "platform/owl/windows/window.h"

namespace owl {

TTrayIcon::TTrayIcon(TWindow *parent, UINT message, const tstring &tip, TResId icon, UINT id,
                     TModule &module)
    : TTrayIcon(parent, message, tip, module.LoadIcon(icon), id) {}

TTrayIcon::TTrayIcon(TWindow *parent, UINT message, const tstring &tip, HICON icon, UINT id)
    : Parent(parent), Message(message), Tip(tip), Icon(icon), Id(id) {}

TTrayIcon::~TTrayIcon() { RemoveIcon(); }

NOTIFYICONDATAW TTrayIcon::Record(UINT flags) const {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = Parent ? Parent->GetHandle() : nullptr;
  d.uID = Id;
  d.uFlags = flags;
  d.uCallbackMessage = Message;
  d.hIcon = Icon;
  qv::win::CopyNotifyText(d.szTip, Tip);
  return d;
}

bool TTrayIcon::Add() {
  if (Added) return true;
  if (!Visible || !Created || !Parent || !Parent->GetHandle()) return false;
  NOTIFYICONDATAW d = Record(NIF_MESSAGE | NIF_ICON | NIF_TIP);
  Added = Shell_NotifyIconW(NIM_ADD, &d) != FALSE;
  return Added;
}

bool TTrayIcon::ShowIcon(bool show) {
  Visible = show;
  if (show) return !Created || Add();
  if (!Added) return true;
  NOTIFYICONDATAW d = Record(0);
  Added = false;
  return Shell_NotifyIconW(NIM_DELETE, &d) != FALSE;
}

bool TTrayIcon::Create() {
  Created = true;
  return Add();
}

bool TTrayIcon::RemoveIcon() {
  Created = false;
  if (!Added) return false;
  Added = false;
  NOTIFYICONDATAW d = Record(0);
  return Shell_NotifyIconW(NIM_DELETE, &d) != FALSE;
}

bool TTrayIcon::SetIcon(HICON icon) {
  Icon = icon;
  if (!Added) return true;
  NOTIFYICONDATAW d = Record(NIF_ICON);
  return Shell_NotifyIconW(NIM_MODIFY, &d) != FALSE;
}

bool TTrayIcon::SetIcon(TResId icon, TModule &module) { return SetIcon(module.LoadIcon(icon)); }

bool TTrayIcon::SetTip(const tstring &tip) {
  Tip = tip;
  if (!Added) return true;
  NOTIFYICONDATAW d = Record(NIF_TIP);
  return Shell_NotifyIconW(NIM_MODIFY, &d) != FALSE;
}

}  // namespace owl
