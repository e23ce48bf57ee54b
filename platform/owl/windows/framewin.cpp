#include "platform/owl/windows/framewin.h"

#include <string>

#include "platform/owl/app/applicat.h"

namespace owl {

TFrameWindow::TFrameWindow() = default;

TFrameWindow::TFrameWindow(TWindow *parent, LPCWSTR title, TWindow *clientWnd, bool shrinkToClient,
                           TModule *module) {
  // The virtual base is set up once, by the first class that gets to it.
  if (!IsFlagSet(wfAutoCreate)) TWindow::Init(parent, title, module);
  Init(clientWnd, shrinkToClient);
}

TFrameWindow::~TFrameWindow() {
  if (HIcon) ::DestroyIcon(HIcon);
  if (HIconSm) ::DestroyIcon(HIconSm);
}

void TFrameWindow::Init(TWindow *clientWnd, bool shrinkToClient) {
  Attr.Style |= WS_CLIPCHILDREN;
  if (shrinkToClient) SetFlag(wfShrinkToClient);
  ClientWnd = clientWnd;
  if (ClientWnd) {
    ClientWnd->SetParent(this);
    ClientWnd->Attr.Style |= WS_CHILD | WS_VISIBLE;
    ClientWnd->Attr.Style &= ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME);
  }
}

// ---- Menus ----

bool TFrameWindow::AssignMenu(TResId menuResId) {
  if (menuResId != Attr.Menu) Attr.Menu = menuResId;
  if (!Handle || menuResId.IsNull()) return true;
  TModule *m = Module ? Module : GetApplicationObject();
  HMENU menu = m ? m->LoadMenu(menuResId) : nullptr;
  if (!menu) return false;
  return SetMenu(menu);
}

bool TFrameWindow::SetMenu(HMENU newMenu) {
  if (!Handle) return false;
  HMENU old = ::GetMenu(Handle);
  if (!::SetMenu(Handle, newMenu)) return false;
  if (old && old != newMenu && (!MenuDescr || old != MenuDescr->GetHandle())) ::DestroyMenu(old);
  return true;
}

void TFrameWindow::SetMenuDescr(const TMenuDescr &menuDescr) {
  MenuDescr = std::make_unique<TMenuDescr>(menuDescr);
  if (Handle) RestoreMenu();
}

bool TFrameWindow::MergeMenu(const TMenuDescr &childMenuDescr) {
  if (!MenuDescr || !Handle) return false;
  MergeModule = childMenuDescr.GetModule();
  TMenu merged(AutoDelete);
  MenuDescr->Merge(childMenuDescr, merged);
  merged.SetAutoDelete(NoAutoDelete);
  return SetMenu(merged.GetHandle());
}

bool TFrameWindow::RestoreMenu() {
  if (!MenuDescr || !Handle) return false;
  MergeModule = nullptr;
  TMenu copy(*MenuDescr, AutoDelete);
  copy.SetAutoDelete(NoAutoDelete);
  return SetMenu(copy.GetHandle());
}

// ---- Client and command routing ----

TWindow *TFrameWindow::GetClientWindow() { return ClientWnd; }

TWindow *TFrameWindow::SetClientWindow(TWindow *clientWnd) {
  TWindow *old = ClientWnd;
  if (old == clientWnd) return old;
  if (old && old->GetHandle()) old->ShowWindow(SW_HIDE);
  ClientWnd = clientWnd;
  if (ClientWnd) {
    ClientWnd->Attr.Style |= WS_CHILD | WS_VISIBLE;
    if (ClientWnd->GetParentO() != this) ClientWnd->SetParent(this);
    if (Handle) {
      if (!ClientWnd->GetHandle()) ClientWnd->Create();
      ClientWnd->ShowWindow(SW_SHOWNORMAL);
      ResizeClientWindow(true);
      if (::GetActiveWindow() == Handle) ClientWnd->SetFocus();
    }
  }
  if (HWndRestoreFocus && old &&
      (HWndRestoreFocus == old->GetHandle() || ::IsChild(old->GetHandle(), HWndRestoreFocus)))
    HWndRestoreFocus = ClientWnd ? ClientWnd->GetHandle() : nullptr;
  return old;
}

HWND TFrameWindow::GetCommandTarget() {
  HWND focus = ::GetFocus();
  if (focus && Handle && (focus == Handle || ::IsChild(Handle, focus))) return focus;
  if (ClientWnd && ClientWnd->GetHandle()) return ClientWnd->GetHandle();
  return Handle;
}

TResult TFrameWindow::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
  if (!hWndCtl) {
    // Menu and accelerator commands: the first window with an entry, from the target up.
    for (HWND h = GetCommandTarget(); h && h != Handle; h = ::GetParent(h)) {
      TWindow *w = GetWindowPtr(h);
      if (!w) continue;
      TEventInfo info(WM_COMMAND, id, 0);
      if (w->Find(info)) return w->Dispatch(info, id, 0);
    }
  }
  return TWindow::EvCommand(id, hWndCtl, notifyCode);
}

void TFrameWindow::EvCommandEnable(TCommandEnabler &ce) {
  // Enablers from outside the frame's windows are answered by its own table only.
  HWND receiver = ce.GetReceiver();
  if (receiver && receiver != Handle && !::IsChild(Handle, receiver)) {
    TWindow::EvCommandEnable(ce);
    return;
  }
  for (HWND h = GetCommandTarget(); h && h != Handle; h = ::GetParent(h)) {
    TWindow *w = GetWindowPtr(h);
    if (!w) continue;
    w->EvCommandEnable(ce);
    if (ce.GetHandled()) return;
  }
  TWindow::EvCommandEnable(ce);
}

// ---- Set-up and clean-up ----

void TFrameWindow::SetupWindow() {
  TWindow::SetupWindow();
  if (MenuDescr)
    RestoreMenu();
  else if (!Attr.Menu.IsNull() && !::GetMenu(Handle))
    AssignMenu(Attr.Menu);
  if (IconResId.GetPointerRepresentation()) SetIcon(IconModule, IconResId);
  if (IconSmResId.GetPointerRepresentation()) SetIconSm(IconSmModule, IconSmResId);
  if (ClientWnd && ClientWnd->GetHandle()) {
    if (IsFlagSet(wfShrinkToClient)) {
      // The frame takes the client's size.
      TRect cr = ClientWnd->GetWindowRect();
      TRect want(0, 0, cr.Width(), cr.Height());
      ::AdjustWindowRectEx(&want, GetStyle(), ::GetMenu(Handle) != nullptr, GetExStyle());
      SetWindowPos(nullptr, 0, 0, want.Width(), want.Height(),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ResizeClientWindow(false);
    if (!HWndRestoreFocus) HWndRestoreFocus = ClientWnd->GetHandle();
  }
  UpdateNormalPlacement();
}

void TFrameWindow::CleanupWindow() {
  HWndRestoreFocus = nullptr;
  TWindow::CleanupWindow();
}

void TFrameWindow::RemoveChild(TWindow *child) {
  if (child == ClientWnd) ClientWnd = nullptr;
  if (child && child->GetHandle() && HWndRestoreFocus &&
      (HWndRestoreFocus == child->GetHandle() || ::IsChild(child->GetHandle(), HWndRestoreFocus)))
    HWndRestoreFocus = nullptr;
  TWindow::RemoveChild(child);
}

// ---- Icons, titles, idle ----

namespace {
HICON LoadFrameIcon(TModule *module, TResId resId) {
  if (resId.IsNull()) return nullptr;
  HINSTANCE inst = module ? module->GetHandle() : nullptr;
  return ::LoadIconW(inst, resId);
}
}  // namespace

bool TFrameWindow::ApplyIcon(int which, TModule *module, TResId resId, HICON &held) {
  if (!Handle) return true;
  HICON icon = LoadFrameIcon(module, resId);
  if (!icon && !resId.IsNull()) return false;
  HICON old = reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, static_cast<TParam1>(which), reinterpret_cast<TParam2>(icon)));
  if (old && old == held) ::DestroyIcon(old);
  held = icon;
  return true;
}

bool TFrameWindow::SetIcon(TModule *iconModule, TResId iconResId) {
  IconModule = iconModule;
  IconResId = iconResId;
  return ApplyIcon(ICON_BIG, iconModule, iconResId, HIcon);
}

bool TFrameWindow::SetIconSm(TModule *iconModule, TResId iconResId) {
  IconSmModule = iconModule;
  IconSmResId = iconResId;
  return ApplyIcon(ICON_SMALL, iconModule, iconResId, HIconSm);
}

bool TFrameWindow::SetDocTitle(LPCWSTR docname, int index) {
  if (index < 0) {
    // The caption alone.
    if (Handle) ::SetWindowTextW(Handle, Title.c_str());
    return true;
  }
  tstring text = Title;
  if (docname && *docname) {
    if (!text.empty()) text += u" - ";
    text += docname;
    if (index > 0) {
      std::string n = std::to_string(index);
      text += u':';
      text.append(n.begin(), n.end());
    }
  }
  DocTitleIndex = index;
  if (Handle) ::SetWindowTextW(Handle, text.c_str());
  return true;
}

bool TFrameWindow::IdleAction(long idleCount) { return TWindow::IdleAction(idleCount); }

bool TFrameWindow::PreProcessMsg(MSG &msg) {
  // Attr.AccelTable is loaded by TWindow::SetupWindow and translated for the frame.
  return TWindow::PreProcessMsg(msg);
}

bool TFrameWindow::HoldFocusHWnd(HWND hLose, HWND hGain) {
  if (!Handle || !hLose || !::IsChild(Handle, hLose)) return false;
  // The focus leaving the frame is remembered; a move within it is not.
  if (!hGain || !::IsChild(Handle, hGain)) HWndRestoreFocus = hLose;
  return true;
}

// ---- Handlers ----

void TFrameWindow::ResizeClientWindow(bool repaint) {
  if (!ClientWnd || !ClientWnd->GetHandle() || IsIconic()) return;
  TRect r = GetClientRect();
  ClientWnd->SetWindowPos(nullptr, r, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

void TFrameWindow::BroadcastResizeToChildren(uint sizeType, const TSize &size) {
  TSize s = size;
  for (HWND h = ::GetWindow(Handle, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
    ::SendMessageW(h, WM_OWLFRAMESIZE, sizeType, reinterpret_cast<LPARAM>(&s));
}

void TFrameWindow::UpdateNormalPlacement() {
  if (!Handle) return;
  TRect r;
  if (::IsIconic(Handle) || ::IsZoomed(Handle)) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!::GetWindowPlacement(Handle, &wp)) return;
    r = wp.rcNormalPosition;
  } else {
    ::GetWindowRect(Handle, &r);
    if (HWND parent = ::GetParent(Handle); parent && (GetStyle() & WS_CHILD))
      ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
  }
  Attr.X = r.left;
  Attr.Y = r.top;
  Attr.W = r.Width();
  Attr.H = r.Height();
}

void TFrameWindow::EvSize(uint sizeType, const TSize &size) {
  TWindow::EvSize(sizeType, size);
  if (sizeType != SIZE_MINIMIZED) ResizeClientWindow(true);
  BroadcastResizeToChildren(sizeType, size);
  UpdateNormalPlacement();
}

void TFrameWindow::EvMove(const TPoint &clientOrigin) {
  TWindow::EvMove(clientOrigin);
  UpdateNormalPlacement();
}

void TFrameWindow::EvSetFocus(HWND hWndLostFocus) {
  HWND target = HWndRestoreFocus;
  if (!target || !::IsWindow(target) || !::IsChild(Handle, target))
    target = ClientWnd ? ClientWnd->GetHandle() : nullptr;
  if (target && ::IsWindowVisible(target) && ::IsWindowEnabled(target)) {
    ::SetFocus(target);
    return;
  }
  TWindow::EvSetFocus(hWndLostFocus);
}

void TFrameWindow::EvActivate(uint active, bool minimized, HWND other) {
  TWindow::EvActivate(active, minimized, other);
}

void TFrameWindow::EvInitMenuPopup(HMENU popup, uint index, bool sysMenu) {
  if (!sysMenu && popup) {
    // Each item asks the command chain whether it is enabled, checked and what it reads.
    int n = ::GetMenuItemCount(popup);
    for (int i = 0; i < n; ++i) {
      uint id = ::GetMenuItemID(popup, i);
      if (id == 0 || id == static_cast<uint>(-1)) continue;
      TMenuItemEnabler ce(popup, id, Handle, i);
      EvCommandEnable(ce);
    }
  }
  TWindow::EvInitMenuPopup(popup, index, sysMenu);
}

void TFrameWindow::EvParentNotify(uint event, uint childId, TParam2 p2) {
  // A client destroyed on its own (a closed document's view) closes its frame; a frame's own
  // destruction takes its children without this notice.
  if (event == WM_DESTROY && ClientWnd && ClientWnd->GetHandle() == reinterpret_cast<HWND>(p2)) {
    HWndRestoreFocus = nullptr;
    PostMessage(WM_CLOSE);
  }
  TWindow::EvParentNotify(event, childId, p2);
}

// ---- Menu item enabler ----

void TMenuItemEnabler::Enable(bool enable) {
  TCommandEnabler::Enable(enable);
  ::EnableMenuItem(Menu, static_cast<UINT>(Position),
                   MF_BYPOSITION | (enable ? MF_ENABLED : MF_GRAYED));
}

void TMenuItemEnabler::SetText(LPCWSTR text) {
  TCommandEnabler::SetText(text);
  UINT state = ::GetMenuState(Menu, static_cast<UINT>(Position), MF_BYPOSITION);
  ::ModifyMenuW(Menu, static_cast<UINT>(Position), MF_BYPOSITION | MF_STRING | (state & 0xFF), Id,
                text);
}

void TMenuItemEnabler::SetCheck(int check) {
  TCommandEnabler::SetCheck(check);
  ::CheckMenuItem(Menu, static_cast<UINT>(Position),
                  MF_BYPOSITION | (check == Checked ? MF_CHECKED : MF_UNCHECKED));
}

DEFINE_RESPONSE_TABLE1(TFrameWindow, TWindow)
END_RESPONSE_TABLE;

}  // namespace owl
