/*
 * Builds the menu bar from the command tree, greys items as a popup opens and passes chosen
 * command ids to the command class. RebuildMenu needs a window handle, so SetupWindow calls it
 * after the base set-up. Item states are not part of the build: EnableMenuItems asks for them at
 * each WM_INITMENUPOPUP.
 */
#include "trevo/mainwin.h"

#include "framework/commands.h"
#include "framework/menutree.h"
#include "platform/win/menu.h"
#include "trevo/trevoapp.h"
#include "vekexe/menubar.h"

namespace {

// The enabler of one menu item: Enable sets the item's state.
class MenuItemEnabler final : public IVEKCommandEnabler {
 public:
  MenuItemEnabler(HMENU menu, UINT id) : m_menu(menu), m_id(id) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IVEKCommandEnabler) return E_NOINTERFACE;
    *out = static_cast<IVEKCommandEnabler *>(this);
    return S_OK;
  }
  // The enabler is a local of EnableMenuItems and is not counted, so a command must not keep the
  // pointer after its state query returns.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SetText(IZELString *) override { return S_OK; }
  STDMETHODIMP Enable(VARIANT_BOOL enable) override {
    EnableMenuItem(m_menu, m_id, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
    return S_OK;
  }
  STDMETHODIMP SetState(DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP GetFourth(DWORD, DWORD *value) override {
    if (value) *value = 0;
    return S_OK;
  }

 private:
  HMENU m_menu;
  UINT m_id;
};

}  // namespace

ZELTrevoMainWin::ZELTrevoMainWin(TrevoApp *app, LPCWSTR title, owl::TMDIClient &client)
    : owl::TDecoratedMDIFrame(title, owl::TResId(), client, false, app), m_app(app) {}

void ZELTrevoMainWin::SetupWindow() {
  owl::TDecoratedMDIFrame::SetupWindow();
  RebuildMenu();
}

void ZELTrevoMainWin::RebuildMenu() {
  if (!GetHandle()) return;
  Menu tree;
  VEK::AddCommandsToMenu(tree);
  tree.TidySeparators();
  HMENU bar = CreateMenu();
  for (MenuItem *item = tree.First(); item; item = Menu::Next(item))
    MenuBar::BuildWindowsMenu(bar, *item);
  // Read before SetMenu replaces it. The old bar is destroyed after the new one is in place, so
  // the frame does not refer to a dead menu.
  HMENU old = ::GetMenu(GetHandle());
  SetMenu(bar);
  if (old && old != bar) DestroyMenu(old);
}

void ZELTrevoMainWin::EnableMenuItems(HMENU menu) {
  IVEKCommandClass *commands = VEK::GetCommandClass();
  if (!commands || !menu) return;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    UINT id = GetMenuItemID(menu, i);
    // An item that opens a submenu has no id and gives UINT(-1). It is skipped; its own popup
    // sends another WM_INITMENUPOPUP when it opens.
    if (id == UINT(-1) || !VEK::IsCommandHandle(id)) continue;
    MenuItemEnabler enabler(menu, id);
    commands->QueryStateByHandle(id, &enabler);
  }
}

owl::TResult ZELTrevoMainWin::EvCommand(uint id, HWND control, uint notifyCode) {
  // A null control means a menu or accelerator. A child control's notification goes to the base
  // class even if its id looks like a command handle.
  if (!control && VEK::IsCommandHandle(id))
    if (IVEKCommandClass *commands = VEK::GetCommandClass()) {
      commands->ExecuteByHandle(id);
      return 0;
    }
  return owl::TDecoratedMDIFrame::EvCommand(id, control, notifyCode);
}

owl::TResult ZELTrevoMainWin::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  switch (msg) {
    case kOpenFileMessage: {
      // The frame is enabled and shown even when the path is null or empty. The path is a bare
      // pointer, so it must be readable in this process while the message is handled.
      EnableWindow(true);
      if (!IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);
      const auto *path = reinterpret_cast<const WCHAR *>(p2);
      if (m_app && path && *path) return m_app->OpenFileByPath(ZEL::String(path)) ? 1 : 0;
      return 0;
    }
    case WM_INITMENUPOPUP:
      EnableMenuItems(reinterpret_cast<HMENU>(p1));
      break;
    case WM_DROPFILES:
      if (m_app) m_app->OnDropFiles(reinterpret_cast<HDROP>(p1));
      return 0;
    default:
      break;
  }
  return owl::TDecoratedMDIFrame::WindowProc(msg, p1, p2);
}
