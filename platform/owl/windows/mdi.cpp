#include "platform/owl/windows/mdi.h"

#include <vector>

#include "platform/owl/app/applicat.h"

namespace owl {

// ---- TMDIClient ----

TMDIClient::TMDIClient(TModule *module) {
  if (!IsFlagSet(wfAutoCreate)) TWindow::Init(nullptr, nullptr, module);
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  Attr.ExStyle |= WS_EX_CLIENTEDGE;
  Attr.X = Attr.Y = Attr.W = Attr.H = 0;
  Attr.Id = IDW_MDICLIENT;
  SetFlag(wfPredefinedClass);
}

TMDIClient::~TMDIClient() = default;

void TMDIClient::PerformCreate() {
  Attr.Param = &ClientAttr;
  TWindow::PerformCreate();
}

bool TMDIClient::PreProcessMsg(MSG &msg) { return Handle && ::TranslateMDISysAccel(Handle, &msg); }

TMDIChild *TMDIClient::GetActiveMDIChild() {
  if (!Handle) return nullptr;
  HWND h = reinterpret_cast<HWND>(SendMessage(WM_MDIGETACTIVE));
  return dynamic_cast<TMDIChild *>(GetWindowPtr(h));
}

bool TMDIClient::CloseChildren() {
  std::vector<TWindow *> kids;
  for (TWindow *w : GetChildren())
    if (dynamic_cast<TMDIChild *>(w)) kids.push_back(w);
  for (TWindow *w : kids)
    if (w->GetHandle() && !w->CanClose()) return false;
  for (TWindow *w : kids) {
    w->Destroy();
    delete w;
  }
  return true;
}

void TMDIClient::ArrangeIcons() {
  if (Handle) SendMessage(WM_MDIICONARRANGE);
}

void TMDIClient::CascadeChildren() {
  if (Handle) SendMessage(WM_MDICASCADE);
}

void TMDIClient::TileChildren(int tile) {
  if (Handle) SendMessage(WM_MDITILE, static_cast<TParam1>(tile));
}

TWindow *TMDIClient::CreateChild() {
  auto *child = new TMDIChild(*this);
  child->Create();
  return child;
}

void TMDIClient::CmChildActionEnable(TCommandEnabler &ce) {
  ce.Enable(Handle && ::GetWindow(Handle, GW_CHILD) != nullptr);
}

// clang-format off
DEFINE_RESPONSE_TABLE1(TMDIClient, TWindow)
  EV_COMMAND(CM_CREATECHILD, CmCreateChild),
  EV_COMMAND(CM_TILECHILDREN, CmTileChildren),
  EV_COMMAND(CM_TILECHILDRENHORIZ, CmTileChildrenHoriz),
  EV_COMMAND(CM_CASCADECHILDREN, CmCascadeChildren),
  EV_COMMAND(CM_ARRANGEICONS, CmArrangeIcons),
  EV_COMMAND(CM_CLOSECHILDREN, CmCloseChildren),
  EV_COMMAND_ENABLE(CM_TILECHILDREN, CmChildActionEnable),
  EV_COMMAND_ENABLE(CM_TILECHILDRENHORIZ, CmChildActionEnable),
  EV_COMMAND_ENABLE(CM_CASCADECHILDREN, CmChildActionEnable),
  EV_COMMAND_ENABLE(CM_ARRANGEICONS, CmChildActionEnable),
  EV_COMMAND_ENABLE(CM_CLOSECHILDREN, CmChildActionEnable),
END_RESPONSE_TABLE;
// clang-format on

// ---- TMDIChild ----

TMDIChild::TMDIChild() = default;

TMDIChild::TMDIChild(TMDIClient &parent, LPCWSTR title, TWindow *clientWnd, bool shrinkToClient,
                     TModule *module) {
  if (!IsFlagSet(wfAutoCreate)) TWindow::Init(&parent, title, module);
  TFrameWindow::Init(clientWnd, shrinkToClient);
  InitChildAttr();
}

void TMDIChild::InitChildAttr() {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_CAPTION |
               WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  Attr.ExStyle |= WS_EX_MDICHILD;
  Attr.X = Attr.Y = Attr.W = Attr.H = CW_USEDEFAULT;
}

TMDIChild::~TMDIChild() {
  if (Handle && !IsFlagSet(wfAlias)) Destroy();
}

TMDIClient *TMDIChild::GetMDIClient() const { return dynamic_cast<TMDIClient *>(Parent); }

void TMDIChild::PerformCreate() {
  if (!Parent || !Parent->GetHandle())
    throw TXWindow(this, u"An MDI child needs a created MDI client");
  if (!Register()) throw TXWindow(this, u"The window class could not be registered");
  MDICREATESTRUCTW cs{};
  cs.szClass = GetClassName();
  cs.szTitle = Title.c_str();
  cs.hOwner = Module ? Module->GetHandle() : nullptr;
  cs.x = Attr.X;
  cs.y = Attr.Y;
  cs.cx = Attr.W;
  cs.cy = Attr.H;
  cs.style = Attr.Style;
  cs.lParam = reinterpret_cast<LPARAM>(Attr.Param);
  TWindow *previous = SetCreationWindow(this);
  auto h = reinterpret_cast<HWND>(
      ::SendMessageW(Parent->GetHandle(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&cs)));
  // Attached: the slot was emptied, as TWindow::PerformCreate leaves it.
  TWindow *left = SetCreationWindow(previous);
  if (left != this) SetCreationWindow(left);
  if (h && Handle != h) SetHandle(h);
  if (!h) SetHandle(nullptr);
}

TResult TMDIChild::DefWindowProc(TMsgId msg, TParam1 p1, TParam2 p2) {
  if (IsFlagSet(wfAlias) || !Handle) return TWindow::DefWindowProc(msg, p1, p2);
  return ::DefMDIChildProcW(Handle, msg, p1, p2);
}

bool TMDIChild::PreProcessMsg(MSG &msg) { return TFrameWindow::PreProcessMsg(msg); }

bool TMDIChild::ShowWindow(int cmdShow) {
  bool wasVisible = TFrameWindow::ShowWindow(cmdShow);
  if (!Handle || !Parent || !Parent->GetHandle()) return wasVisible;
  if (wasVisible != (cmdShow != SW_HIDE)) {
    HWND active = reinterpret_cast<HWND>(Parent->SendMessage(WM_MDIGETACTIVE));
    if (active == Handle) {
      if (cmdShow == SW_HIDE)
        Parent->SendMessage(WM_MDINEXT, reinterpret_cast<TParam1>(Handle));
      else
        SendMessage(WM_NCACTIVATE, TRUE);
    }
    Parent->SendMessage(WM_MDIREFRESHMENU);
  }
  return wasVisible;
}

bool TMDIChild::EnableWindow(bool enable) {
  bool wasDisabled = TFrameWindow::EnableWindow(enable);
  if (!Handle || !Parent || !Parent->GetHandle()) return wasDisabled;
  if (!enable) {
    HWND active = reinterpret_cast<HWND>(Parent->SendMessage(WM_MDIGETACTIVE));
    if (active == Handle) Parent->SendMessage(WM_MDINEXT, reinterpret_cast<TParam1>(Handle));
  }
  Parent->SendMessage(WM_MDIREFRESHMENU);
  return wasDisabled;
}

void TMDIChild::Destroy(int retVal) {
  if (!Handle || IsFlagSet(wfAlias) || !Parent || !Parent->GetHandle()) {
    TFrameWindow::Destroy(retVal);
    return;
  }
  CleanupTree();
  for (TWindow *w : GetChildren())
    if (w->GetHandle()) w->EnableAutoCreate();
  ::SendMessageW(Parent->GetHandle(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(Handle), 0);
}

void TMDIChild::EvMDIActivate(HWND hWndActivated, HWND hWndDeactivated) {
  TFrameWindow *frame = Parent ? dynamic_cast<TFrameWindow *>(Parent->GetParentO()) : nullptr;
  if (hWndActivated == Handle) {
    if (GetMenuDescr() && frame) frame->MergeMenu(*GetMenuDescr());
  } else if (GetMenuDescr() && frame && !hWndActivated) {
    frame->RestoreMenu();
  }
  // The client window hears of the activation too.
  if (TWindow *w = GetClientWindow(); w && w->GetHandle())
    w->HandleMessage(WM_MDIACTIVATE, reinterpret_cast<TParam1>(hWndDeactivated),
                     reinterpret_cast<TParam2>(hWndActivated));
  DefaultProcessing();
}

bool TMDIChild::EvNCActivate(bool active) {
  // A hidden child draws no caption.
  if (!IsWindowVisible()) return true;
  return TFrameWindow::EvNCActivate(active);
}

DEFINE_RESPONSE_TABLE1(TMDIChild, TFrameWindow)
EV_WM_MDIACTIVATE, END_RESPONSE_TABLE;

// ---- TMDIFrame ----

TMDIFrame::TMDIFrame() = default;

TMDIFrame::TMDIFrame(LPCWSTR title, TResId menuResId, TMDIClient &clientWnd, TModule *module) {
  if (!IsFlagSet(wfAutoCreate)) TWindow::Init(nullptr, title, module);
  TFrameWindow::Init(&clientWnd, false);
  InitFrame(menuResId, clientWnd);
}

void TMDIFrame::InitFrame(TResId menuResId, TMDIClient &clientWnd) {
  Attr.Menu = menuResId;
  clientWnd.Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
}

TMDIClient *TMDIFrame::MDIClient() const { return dynamic_cast<TMDIClient *>(ClientWnd); }

TMDIClient *TMDIFrame::GetClientWindow() { return MDIClient(); }

HWND TMDIFrame::GetCommandTarget() {
  if (TMDIClient *c = MDIClient())
    if (TMDIChild *child = c->GetActiveMDIChild()) return child->GetCommandTarget();
  return TFrameWindow::GetCommandTarget();
}

HMENU TMDIFrame::FindChildMenu(HMENU menu) {
  if (!menu) return nullptr;
  int n = ::GetMenuItemCount(menu);
  for (int i = n - 1; i >= 0; --i) {
    HMENU sub = ::GetSubMenu(menu, i);
    if (!sub) continue;
    int m = ::GetMenuItemCount(sub);
    for (int j = 0; j < m; ++j) {
      uint id = ::GetMenuItemID(sub, j);
      if (id == CM_CASCADECHILDREN || id == CM_TILECHILDREN || id == CM_ARRANGEICONS ||
          id == CM_TILECHILDRENHORIZ)
        return sub;
    }
  }
  return nullptr;
}

bool TMDIFrame::SetMenu(HMENU newMenu) {
  TMDIClient *c = MDIClient();
  if (c && c->GetHandle() && Handle && newMenu) {
    // The client sets the bar, moving a maximised child's system menu out of the old one
    // before it is destroyed.
    HMENU old = ::GetMenu(Handle);
    c->SendMessage(WM_MDISETMENU, reinterpret_cast<TParam1>(newMenu),
                   reinterpret_cast<TParam2>(FindChildMenu(newMenu)));
    if (::GetMenu(Handle) != newMenu) return false;
    if (old && old != newMenu && (!MenuDescr || old != MenuDescr->GetHandle())) ::DestroyMenu(old);
    ::DrawMenuBar(Handle);
    return true;
  }
  if (!TFrameWindow::SetMenu(newMenu)) return false;
  if (c && c->GetHandle()) {
    ::DrawMenuBar(Handle);
  } else if (c) {
    c->GetClientAttr().hWindowMenu = FindChildMenu(newMenu);
  }
  return true;
}

void TMDIFrame::SetupWindow() {
  // The client is made knowing the Window menu.
  if (!MenuDescr && !Attr.Menu.IsNull() && !::GetMenu(Handle)) AssignMenu(Attr.Menu);
  if (MenuDescr && !::GetMenu(Handle)) RestoreMenu();
  if (TMDIClient *c = MDIClient())
    c->GetClientAttr().hWindowMenu = FindChildMenu(::GetMenu(Handle));
  TFrameWindow::SetupWindow();
}

TResult TMDIFrame::DefWindowProc(TMsgId msg, TParam1 p1, TParam2 p2) {
  if (IsFlagSet(wfAlias) || !Handle) return TFrameWindow::DefWindowProc(msg, p1, p2);
  TMDIClient *c = MDIClient();
  return ::DefFrameProcW(Handle, c ? c->GetHandle() : nullptr, msg, p1, p2);
}

DEFINE_RESPONSE_TABLE1(TMDIFrame, TFrameWindow)
END_RESPONSE_TABLE;

// ---- TDecoratedMDIFrame ----

TDecoratedMDIFrame::TDecoratedMDIFrame(LPCWSTR title, TResId menuResId, TMDIClient &clientWnd,
                                       bool trackMenuSelection, TModule *module) {
  if (!IsFlagSet(wfAutoCreate)) TWindow::Init(nullptr, title, module);
  TFrameWindow::Init(&clientWnd, false);
  InitFrame(menuResId, clientWnd);
  TDecoratedFrame::Init(&clientWnd, trackMenuSelection);
}

void TDecoratedMDIFrame::SetupWindow() {
  TMDIFrame::SetupWindow();
  TDecoratedFrame::Layout();
}

TResult TDecoratedMDIFrame::DefWindowProc(TMsgId msg, TParam1 p1, TParam2 p2) {
  if (msg == WM_SIZE) return TWindow::DefWindowProc(msg, p1, p2);
  return TMDIFrame::DefWindowProc(msg, p1, p2);
}

DEFINE_RESPONSE_TABLE2(TDecoratedMDIFrame, TMDIFrame, TDecoratedFrame)
END_RESPONSE_TABLE;

}  // namespace owl
