// TFrameWindow: a top-level or MDI frame around an optional client window. It routes menu
// commands and their enabling to the focus window's chain, then the client, then itself;
// keeps the focus it had when it was deactivated; merges menu descriptors; and tells its
// children of every size change (WM_OWLFRAMESIZE with the size type and the client size).
//
// Attr.X, Y, W and H follow the window's normal (restored) rectangle after every move and
// size, so that a placement read from them is never stale.
#pragma once

#include <memory>

#include "platform/owl/menus/menu.h"
#include "platform/owl/windows/window.h"

namespace owl {

class TFrameWindow : virtual public TWindow {
 public:
  TFrameWindow(TWindow *parent, LPCWSTR title = nullptr, TWindow *clientWnd = nullptr,
               bool shrinkToClient = false, TModule *module = nullptr);
  ~TFrameWindow() override;

  // Menus.
  virtual bool AssignMenu(TResId menuResId);
  virtual bool SetMenu(HMENU newMenu);
  void SetMenuDescr(const TMenuDescr &menuDescr);
  const TMenuDescr *GetMenuDescr() const { return MenuDescr.get(); }
  // Shows the frame's descriptor merged with a child's; RestoreMenu shows the frame's own.
  virtual bool MergeMenu(const TMenuDescr &childMenuDescr);
  bool RestoreMenu();

  // The client window, reparented to the frame and kept filling its client area.
  virtual TWindow *GetClientWindow();
  // Replaces the client; answers the old one, which the caller then owns.
  virtual TWindow *SetClientWindow(TWindow *clientWnd);
  // Where commands start: the focus window when it lies in the frame, else the client.
  virtual HWND GetCommandTarget();

  bool SetIcon(TModule *iconModule, TResId iconResId);
  bool SetIconSm(TModule *iconModule, TResId iconResId);
  // Remembers hLose as the window to refocus when focus leaves the frame.
  bool HoldFocusHWnd(HWND hLose, HWND hGain) override;
  HWND GetRestoreFocus() const { return HWndRestoreFocus; }

  bool SetDocTitle(LPCWSTR docname, int index) override;
  bool IdleAction(long idleCount) override;
  bool PreProcessMsg(MSG &msg) override;
  void RemoveChild(TWindow *child) override;
  TResult EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
  void EvCommandEnable(TCommandEnabler &commandEnabler) override;

  void EvSize(uint sizeType, const TSize &size) override;
  void EvMove(const TPoint &clientOrigin) override;
  void EvSetFocus(HWND hWndLostFocus) override;
  void EvActivate(uint active, bool minimized, HWND other) override;
  void EvInitMenuPopup(HMENU popup, uint index, bool sysMenu) override;
  void EvParentNotify(uint event, uint childId, TParam2 p2) override;

 protected:
  TFrameWindow();
  void Init(TWindow *clientWnd, bool shrinkToClient);
  void SetupWindow() override;
  void CleanupWindow() override;
  // Resizes the client to the frame's client area (less decorations in derived frames).
  virtual void ResizeClientWindow(bool repaint = true);
  // Sends WM_OWLFRAMESIZE to every child.
  void BroadcastResizeToChildren(uint sizeType, const TSize &size);
  // Copies the normal rectangle into Attr.
  void UpdateNormalPlacement();
  // Loads and sets the big or small icon, keeping the one the frame loaded in held.
  bool ApplyIcon(int which, TModule *module, TResId resId, HICON &held);

  TWindow *ClientWnd = nullptr;
  HWND HWndRestoreFocus = nullptr;
  int DocTitleIndex = 0;
  TModule *MergeModule = nullptr;
  std::unique_ptr<TMenuDescr> MenuDescr;
  TModule *IconModule = nullptr;
  TResId IconResId;
  TModule *IconSmModule = nullptr;
  TResId IconSmResId;
  HICON HIcon = nullptr;
  HICON HIconSm = nullptr;

  DECLARE_RESPONSE_TABLE(TFrameWindow);
};

// Sets the enabler's check state and text on a menu item.
class TMenuItemEnabler : public TCommandEnabler {
 public:
  TMenuItemEnabler(HMENU menu, uint id, HWND receiver, int position)
      : TCommandEnabler(id, receiver), Menu(menu), Position(position) {}
  void Enable(bool enable = true) override;
  void SetText(LPCWSTR text) override;
  void SetCheck(int check) override;
  using TCommandEnabler::SetCheck;
  HMENU GetMenu() const { return Menu; }
  int GetPosition() const { return Position; }

 private:
  HMENU Menu;
  int Position;
};

}  // namespace owl
