// TWindow: the framework's window object over an HWND, with its creation protocol,
// children, response table, command enabling, transfer and painting.
#pragma once

#include <exception>
#include <memory>
#include <vector>

#include "platform/controls/stdctrl.h"
#include "platform/owl/gdi/color.h"
#include "platform/owl/windows/eventhan.h"
#include "platform/owl/app/except.h"
#include "platform/owl/geometry.h"
#include "platform/owl/resid.h"
#include "platform/owl/windows/windowev.h"
#include "platform/win/win.h"

namespace owl {

class TApplication;
class TModule;
class TDC;
class TScroller;
class TWindow;

// A WM_NOTIFY header as the handlers receive it.
struct TNotify : NMHDR {
  TNotify() : NMHDR{} {}
  TNotify(HWND ctl, uint id, uint code) : NMHDR{ctl, id, code} {}
};

// Asks a command's target whether it is enabled, checked, and what it reads.
class TCommandEnabler {
 public:
  enum TCheckState { Unchecked = 0, Checked = 1, Indeterminate = 2 };
  explicit TCommandEnabler(uint id, HWND receiver = nullptr) : Id(id), HWndReceiver(receiver) {}
  virtual ~TCommandEnabler() = default;
  uint GetId() const { return Id; }
  HWND GetReceiver() const { return HWndReceiver; }
  bool IsReceiver(HWND hwnd) const { return hwnd == HWndReceiver; }
  virtual void Enable(bool enable = true);
  virtual void SetText(LPCWSTR text);
  virtual void SetCheck(int check);
  void SetCheck(bool check) { SetCheck(check ? Checked : Unchecked); }
  bool GetHandled() const { return Handled; }
  void SetHandled(bool handled = true) { Handled = handled; }
  bool GetEnabled() const { return Enabled; }
  int GetCheck() const { return Check; }
  const tstring &GetText() const { return Text; }

 protected:
  const uint Id;
  HWND HWndReceiver;
  bool Handled = false;
  bool Enabled = true;
  int Check = Unchecked;
  tstring Text;
};

// What a window is created with.
struct TWindowAttr {
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, W = 0, H = 0;
  TResId Menu;
  int Id = 0;
  LPVOID Param = nullptr;
  TResId AccelTable;
};

// The message being handled, for DefaultProcessing.
struct TCurrentEvent {
  TWindow *Win = nullptr;
  TMsgId Message = 0;
  TParam1 Param1 = 0;
  TParam2 Param2 = 0;
};

// Window flags.
enum TWindowFlag {
  wfAlias = 0x0001,
  wfAutoCreate = 0x0002,
  wfFromResource = 0x0004,
  wfShrinkToClient = 0x0008,
  wfMainWindow = 0x0010,
  wfFullyCreated = 0x0020,
  wfStreamTop = 0x0040,
  wfPredefinedClass = 0x0080,
  wfTransfer = 0x0100,
  wfUnHidden = 0x0200,
  wfUnDisabled = 0x0400,
  wfDeleteOnClose = 0x0800,
  wfPropagateIdle = 0x1000,
  wfModalWindow = 0x2000,
  wfDetached = 0x4000,
  wfInsertAtEdge = 0x8000,
  wfCleanedUp = 0x10000,
  wfSetupDone = 0x20000,
};

// A window creation failure.
class TXWindow : public TXOwl {
 public:
  TXWindow(TWindow *win, const tstring &msg) : TXOwl(msg), Window(win) {}
  TXWindow *Clone() const override { return new TXWindow(*this); }
  [[noreturn]] void Throw() override { throw *this; }
  TWindow *GetWindow() const { return Window; }

 private:
  TWindow *Window;
};

class TWindow : virtual public TEventHandler, virtual public TStreamableBase {
 public:
  using TActionFunc = void (*)(TWindow *win, void *param);
  using TCondFunc = bool (*)(TWindow *win, void *param);
  using TActionMemFunc = void (TWindow::*)(void *param);
  using TCondMemFunc = bool (TWindow::*)(void *param);

  TWindow(TWindow *parent, LPCWSTR title = nullptr, TModule *module = nullptr);
  // An alias for a window made elsewhere: never subclassed, never destroyed by the object.
  explicit TWindow(HWND handle, TModule *module = nullptr);
  ~TWindow() override;
  TWindow(const TWindow &) = delete;
  TWindow &operator=(const TWindow &) = delete;

  // Creation and destruction.
  virtual bool Create();
  virtual void Destroy(int retVal = 0);
  virtual bool CanClose();
  virtual void CloseWindow(int retVal = 0);
  // Destroys the window and deletes the object.
  virtual void ShutDownWindow(int retVal = 0);
  virtual int Execute();

  // The handle and the object behind a handle.
  HWND GetHandle() const { return Handle; }
  operator HWND() const { return Handle; }
  bool IsWindow() const { return Handle && ::IsWindow(Handle); }
  static TWindow *GetWindowPtr(HWND hwnd);

  // Relations.
  TWindow *GetParentO() const { return Parent; }
  TWindow *GetParent() const { return Parent; }
  HWND GetParentH() const {
    return Handle ? ::GetParent(Handle) : (Parent ? Parent->Handle : nullptr);
  }
  virtual void SetParent(TWindow *newParent);
  TApplication *GetApplication() const;
  TModule *GetModule() const { return Module; }
  void SetModule(TModule *module) { Module = module; }

  // Children, in creation order.
  TWindow *GetFirstChild() const { return Children.empty() ? nullptr : Children.front(); }
  TWindow *GetLastChild() const { return Children.empty() ? nullptr : Children.back(); }
  TWindow *Next() const;
  TWindow *Previous() const;
  uint NumChildren() const { return static_cast<uint>(Children.size()); }
  const std::vector<TWindow *> &GetChildren() const { return Children; }
  void ForEach(TActionFunc action, void *param = nullptr);
  void ForEach(TActionMemFunc action, void *param = nullptr);
  template <class F>
  void ForEach(F action) {
    std::vector<TWindow *> copy = Children;
    for (TWindow *w : copy) action(*w);
  }
  TWindow *FirstThat(TCondFunc test, void *param = nullptr) const;
  TWindow *FirstThat(TCondMemFunc test, void *param = nullptr) const;
  template <class F>
  TWindow *FirstThat(F test) const {
    for (TWindow *w : Children)
      if (test(*w)) return w;
    return nullptr;
  }
  TWindow *ChildWithId(int id) const;
  virtual void RemoveChild(TWindow *child);
  void AddChild(TWindow *child);

  // Flags.
  void SetFlag(uint mask) { Flags |= mask; }
  void ClearFlag(uint mask) { Flags &= ~mask; }
  bool IsFlagSet(uint mask) const { return (Flags & mask) != 0; }
  void EnableAutoCreate() { SetFlag(wfAutoCreate); }
  void DisableAutoCreate() { ClearFlag(wfAutoCreate); }
  void EnableTransfer() { SetFlag(wfTransfer); }
  void DisableTransfer() { ClearFlag(wfTransfer); }

  // Messages.
  virtual TResult WindowProc(TMsgId msg, TParam1 p1, TParam2 p2);
  // Passes the current message to the window's default procedure.
  TResult DefaultProcessing();
  virtual TResult DefWindowProc(TMsgId msg, TParam1 p1, TParam2 p2);
  // Runs the message through the object's handlers, with or without a handle.
  TResult HandleMessage(TMsgId msg, TParam1 p1 = 0, TParam2 p2 = 0);
  TResult ReceiveMessage(HWND hwnd, TMsgId msg, TParam1 p1, TParam2 p2);
  TCurrentEvent &GetCurrentEvent();
  virtual bool PreProcessMsg(MSG &msg);
  virtual bool IdleAction(long idleCount);
  TResult SendMessage(TMsgId msg, TParam1 p1 = 0, TParam2 p2 = 0) const;
  bool PostMessage(TMsgId msg, TParam1 p1 = 0, TParam2 p2 = 0) const;
  TResult SendDlgItemMessage(int childId, TMsgId msg, TParam1 p1 = 0, TParam2 p2 = 0) const;

  // Commands, notifications and their enabling.
  virtual TResult EvCommand(uint id, HWND hWndCtl, uint notifyCode);
  virtual void EvCommandEnable(TCommandEnabler &commandEnabler);
  virtual TResult EvNotify(uint id, TNotify &notifyInfo);
  // Sends the enabler through the window's table (WM_COMMAND_ENABLE).
  void RouteCommandEnable(HWND hInitCmdTarget, TCommandEnabler &ce);
  virtual tstring GetHintText(uint id, int hintType = 0) const;

  // Transfer of control data through a buffer laid out in the order of the children.
  void SetTransferBuffer(void *buffer, uint size = 0);
  template <class T>
  void SetTransferBuffer(T *buffer) {
    SetTransferBuffer(static_cast<void *>(buffer), sizeof(T));
  }
  void *GetTransferBuffer() const { return TransferBuffer; }
  uint GetTransferBufferSize() const { return TransferBufferSize; }
  virtual void TransferData(TTransferDirection direction);
  // One control's share of the buffer: copies in or out and answers its size.
  virtual uint Transfer(void *buffer, TTransferDirection direction);
  // The alignment of that share within the buffer.
  virtual uint TransferAlignment() const { return 1; }

  // Class and attributes.
  TWindowAttr Attr;
  virtual LPCWSTR GetClassName();
  virtual void GetWindowClass(WNDCLASSW &wndClass);
  virtual bool Register();

  // Caption.
  LPCWSTR GetCaption() const { return Title.c_str(); }
  void SetCaption(LPCWSTR title);
  void SetCaption(uint resId);
  virtual bool SetDocTitle(LPCWSTR docname, int index);
  // Asked, up the parent chain, when a child loses the focus: a window that keeps hLose to
  // give the focus back later answers true. Windows answer false; frames keep their children.
  virtual bool HoldFocusHWnd(HWND hLose, HWND hGain);
  tstring GetWindowText() const;
  void SetWindowText(LPCWSTR text) { ::SetWindowTextW(Handle, text); }
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(Handle); }

  // Showing and placement.
  virtual bool ShowWindow(int cmdShow);
  virtual bool EnableWindow(bool enable);
  bool IsWindowEnabled() const { return ::IsWindowEnabled(Handle); }
  bool IsWindowVisible() const { return ::IsWindowVisible(Handle); }
  bool IsIconic() const { return ::IsIconic(Handle); }
  bool IsZoomed() const { return ::IsZoomed(Handle); }
  bool SetWindowPos(HWND insertAfter, int x, int y, int w, int h, uint flags);
  bool SetWindowPos(HWND insertAfter, const TRect &r, uint flags) {
    return SetWindowPos(insertAfter, r.left, r.top, r.Width(), r.Height(), flags);
  }
  bool MoveWindow(int x, int y, int w, int h, bool repaint = false);
  bool MoveWindow(const TRect &r, bool repaint = false) {
    return MoveWindow(r.left, r.top, r.Width(), r.Height(), repaint);
  }
  TRect GetClientRect() const;
  TRect GetWindowRect() const;
  void ClientToScreen(TPoint &p) const { ::ClientToScreen(Handle, &p); }
  void ScreenToClient(TPoint &p) const { ::ScreenToClient(Handle, &p); }
  void MapWindowPoints(HWND to, TPoint *pts, int count) const {
    ::MapWindowPoints(Handle, to, pts, count);
  }
  void Invalidate(bool erase = true) { ::InvalidateRect(Handle, nullptr, erase); }
  void InvalidateRect(const TRect &r, bool erase = true) { ::InvalidateRect(Handle, &r, erase); }
  void Validate() { ::ValidateRect(Handle, nullptr); }
  void UpdateWindow() { ::UpdateWindow(Handle); }
  HWND SetFocus() { return ::SetFocus(Handle); }
  HWND SetCapture() { return ::SetCapture(Handle); }
  void ReleaseCapture() { ::ReleaseCapture(); }
  int GetId() const { return Handle ? ::GetDlgCtrlID(Handle) : Attr.Id; }
  HWND GetDlgItem(int childId) const { return ::GetDlgItem(Handle, childId); }
  DWORD GetStyle() const;
  DWORD SetStyle(DWORD style);
  DWORD GetExStyle() const;
  DWORD SetExStyle(DWORD style);
  bool ModifyStyle(DWORD remove, DWORD add, uint swpFlags = 0);
  bool ModifyExStyle(DWORD remove, DWORD add, uint swpFlags = 0);

  // Timers.
  UINT_PTR SetTimer(UINT_PTR timerId, uint timeout, TIMERPROC proc = nullptr);
  bool KillTimer(UINT_PTR timerId);

  // The cursor shown over the client area: a stock cursor (module null) or a module's.
  bool SetCursor(TModule *module, TResId resId);
  HCURSOR GetCursorHandle() const { return HCursor; }

  // The window's own scroll bars (SB_HORZ, SB_VERT).
  int GetScrollPos(int bar) const;
  int SetScrollPos(int bar, int pos, bool redraw = true);
  void GetScrollRange(int bar, int &minPos, int &maxPos) const;
  void SetScrollRange(int bar, int minPos, int maxPos, bool redraw = true);
  bool GetScrollInfo(int bar, SCROLLINFO &info) const;
  int SetScrollInfo(int bar, const SCROLLINFO &info, bool redraw = true);
  void ShowScrollBar(int bar, bool show = true);

  // Scrolling through a TScroller owned by the window.
  TScroller *GetScroller() const { return Scroller; }
  void SetScroller(TScroller *scroller);

  // Accelerators applied in PreProcessMsg.
  HACCEL GetAccelerators() const { return HAccel; }
  void SetAccelerators(HACCEL accel) { HAccel = accel; }

  // Painting.
  virtual void Paint(TDC &dc, bool erase, TRect &rect);

 protected:
  TWindow();
  void Init(TWindow *parent, LPCWSTR title, TModule *module);
  virtual void PerformCreate();
  virtual void SetupWindow();
  virtual void CleanupWindow();
  void SetHandle(HWND handle);
  // Creates the children marked for automatic creation.
  bool CreateChildren();
  // Subclasses a window that was not created with the framework's procedure.
  void SubclassWindowFunction();
  void PerformSetupAndTransfer();
  // Runs CleanupWindow on the children, then on this window, once.
  void CleanupTree();
  WNDPROC GetDefaultProc() const { return DefaultProc; }
  // Makes win the object the next window created on this thread attaches to (for windows
  // created by another window, such as MDI children); answers the one it replaces.
  static TWindow *SetCreationWindow(TWindow *win);

 public:
  // Handlers the table dispatches; each does the default processing unless overridden.
  virtual void EvPaint();
  virtual void EvSize(uint sizeType, const TSize &size);
  virtual void EvMove(const TPoint &clientOrigin);
  virtual bool EvCreate(CREATESTRUCTW &cs);
  virtual void EvDestroy();
  virtual void EvNCDestroy();
  virtual void EvClose();
  virtual void EvSysCommand(uint cmdType, const TPoint &p);
  virtual bool EvNCActivate(bool active);
  virtual uint EvNCHitTest(const TPoint &p);
  virtual void EvEnterSizeMove();
  virtual void EvExitSizeMove();
  virtual bool EvSizing(uint side, TRect &rect);
  virtual void EvNCLButtonDown(uint codeHitTest, const TPoint &p);
  virtual void EvNCLButtonUp(uint codeHitTest, const TPoint &p);
  virtual void EvNCRButtonUp(uint codeHitTest, const TPoint &p);
  virtual void EvNCMouseMove(uint codeHitTest, const TPoint &p);
  virtual void EvNCMouseLeave();
  virtual uint EvNCCalcSize(bool calcValidRects, NCCALCSIZE_PARAMS &params);
  virtual void EvNCPaint(HRGN region);
  virtual void EvMouseMove(uint modKeys, const TPoint &p);
  virtual void EvLButtonDown(uint modKeys, const TPoint &p);
  virtual void EvLButtonUp(uint modKeys, const TPoint &p);
  virtual void EvLButtonDblClk(uint modKeys, const TPoint &p);
  virtual void EvRButtonDown(uint modKeys, const TPoint &p);
  virtual void EvRButtonUp(uint modKeys, const TPoint &p);
  virtual void EvMouseWheel(uint modKeys, int zDelta, const TPoint &p);
  virtual void EvMouseLeave();
  virtual void EvActivate(uint active, bool minimized, HWND other);
  virtual void EvActivateApp(bool active, DWORD threadId);
  virtual void EvTimer(uint timerId);
  virtual void EvShowWindow(bool show, uint status);
  virtual void EvSetFocus(HWND lost);
  virtual void EvKillFocus(HWND getting);
  virtual void EvPrintClient(HDC dc, uint options);
  virtual void EvWindowPosChanged(const WINDOWPOS &pos);
  virtual bool EvWindowPosChanging(WINDOWPOS &pos);
  virtual void EvThemeChanged();
  virtual void EvKeyDown(uint key, uint repeatCount, uint flags);
  virtual void EvKeyUp(uint key, uint repeatCount, uint flags);
  virtual void EvSysKeyDown(uint key, uint repeatCount, uint flags);
  virtual void EvChar(uint key, uint repeatCount, uint flags);
  virtual void EvGetMinMaxInfo(MINMAXINFO &info);
  virtual void EvDisplayChange(uint bitsPerPixel, uint cx, uint cy);
  virtual void EvInitMenuPopup(HMENU popup, uint index, bool sysMenu);
  virtual bool EvEraseBkgnd(HDC dc);
  virtual void EvTimeChange();
  virtual void EvHScroll(uint scrollCode, uint thumbPos, HWND hWndCtl);
  virtual void EvVScroll(uint scrollCode, uint thumbPos, HWND hWndCtl);
  virtual bool EvSetCursor(HWND hWndCursor, uint codeHitTest, TMsgId mouseMsg);
  virtual void EvContextMenu(HWND childHwnd, const TPoint &p);
  virtual void EvMenuSelect(uint menuItemId, uint flags, HMENU menu);
  virtual uint EvGetDlgCode(const MSG *msg);
  virtual void EvSysColorChange();
  virtual void EvSettingChange(uint flags, LPCWSTR section);
  virtual void EvCaptureChanged(HWND capture);
  virtual void EvCancelMode();
  virtual uint EvMouseActivate(HWND topParent, uint codeHitTest, TMsgId msg);
  virtual bool EvQueryEndSession(uint flags);
  virtual void EvEndSession(bool endSession, uint flags);
  virtual void EvHelp(const HELPINFO &info);
  virtual void EvParentNotify(uint event, uint childId, TParam2 p2);
  virtual void EvDropFiles(HDROP drop);
  virtual HBRUSH EvCtlColor(HDC dc, HWND hWndChild, uint ctlType);
  virtual bool EvCopyData(HWND sender, const COPYDATASTRUCT &data);
  virtual void EvDpiChanged(uint dpiX, uint dpiY, const TRect &suggested);
  virtual bool EvInitDialog(HWND hWndFocus);
  // Passes owner drawing on to the control object (WM_OWLDRAWITEM, WM_OWLMEASUREITEM).
  virtual void EvDrawItem(uint ctrlId, const DRAWITEMSTRUCT &drawInfo);
  virtual void EvMeasureItem(uint ctrlId, MEASUREITEMSTRUCT &measureInfo);

 protected:
  HWND Handle = nullptr;
  tstring Title;
  TWindow *Parent = nullptr;
  TModule *Module = nullptr;
  TScroller *Scroller = nullptr;
  HACCEL HAccel = nullptr;
  HCURSOR HCursor = nullptr;
  TModule *CursorModule = nullptr;
  TResId CursorResId;
  WNDPROC DefaultProc = nullptr;
  uint Flags = 0;
  void *TransferBuffer = nullptr;
  uint TransferBufferSize = 0;

 private:
  std::vector<TWindow *> Children;
  // Out of the parent's children, and the parent forgotten: a condemned window belongs to the
  // application and may be deleted after its parent.
  void LeaveParent();
  friend LRESULT StdWndProc(HWND, UINT, WPARAM, LPARAM);
  friend class TApplication;

  DECLARE_RESPONSE_TABLE(TWindow);
};

// The procedure of every window the framework creates or subclasses.
LRESULT StdWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// An exception thrown by a handler is held while the window system unwinds and thrown
// again once the message loop regains control.
void SuspendThrow(std::exception_ptr e);
void ResumeThrow();
bool HasSuspendedThrow();

}  // namespace owl
