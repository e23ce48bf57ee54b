#include "platform/owl/windows/window.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/owl/app/applicat.h"
#include "platform/owl/gdi/dc.h"
#include "platform/owl/hinttext.h"
#include "platform/owl/windows/scroller.h"

namespace owl {

namespace {

std::mutex g_mapMutex;
std::unordered_map<HWND, TWindow *> &WindowMap() {
  static std::unordered_map<HWND, TWindow *> map;
  return map;
}

// The object whose window is being created on this thread; attached at the first message.
thread_local TWindow *t_creating = nullptr;
thread_local TCurrentEvent t_currentEvent;
thread_local std::exception_ptr t_suspended;

const char16_t kDefaultClassName[] = u"OWL_Window";

}  // namespace

void SuspendThrow(std::exception_ptr e) {
  if (!t_suspended) t_suspended = e;
}

void ResumeThrow() {
  if (t_suspended) {
    std::exception_ptr e = t_suspended;
    t_suspended = nullptr;
    std::rethrow_exception(e);
  }
}

bool HasSuspendedThrow() { return static_cast<bool>(t_suspended); }

// ---- Command enablers ----

void TCommandEnabler::Enable(bool enable) {
  Enabled = enable;
  Handled = true;
}

void TCommandEnabler::SetText(LPCWSTR text) { Text = text ? text : u""; }

void TCommandEnabler::SetCheck(int check) { Check = check; }

// ---- Event handler ----

bool TEventHandler::DefaultEqual(const TResponseTableEntry &e, const TEventInfo &info) {
  return e.Msg == info.Msg && e.Id == info.Id &&
         (e.NotifyCode == info.NotifyCode || e.NotifyCode == AnyNotifyCode);
}

bool TEventHandler::SearchEntries(const TResponseTableEntry *entries, TEventInfo &info,
                                  TEqualOperator equal, void *object) {
  if (!equal) equal = &DefaultEqual;
  for (const TResponseTableEntry *e = entries; e->Dispatch; ++e) {
    if (equal(*e, info)) {
      info.Entry = e;
      info.Object = object;
      return true;
    }
  }
  return false;
}

bool TEventHandler::Find(TEventInfo &, TEqualOperator) { return false; }

TResult TEventHandler::Dispatch(TEventInfo &info, TParam1 p1, TParam2 p2) {
  return info.Entry->Dispatch(info.Object, p1, p2);
}

// ---- Window procedure ----

LRESULT StdWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWindow *win = TWindow::GetWindowPtr(hwnd);
  if (!win && t_creating) {
    win = t_creating;
    t_creating = nullptr;
    win->SetHandle(hwnd);
    win->DefaultProc = &::DefWindowProcW;
  }
  if (!win) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
  return win->ReceiveMessage(hwnd, msg, wParam, lParam);
}

TWindow *TWindow::GetWindowPtr(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard<std::mutex> lock(g_mapMutex);
  auto it = WindowMap().find(hwnd);
  return it == WindowMap().end() ? nullptr : it->second;
}

void TWindow::SetHandle(HWND handle) {
  std::lock_guard<std::mutex> lock(g_mapMutex);
  if (Handle) {
    auto it = WindowMap().find(Handle);
    if (it != WindowMap().end() && it->second == this) WindowMap().erase(it);
  }
  Handle = handle;
  if (handle) WindowMap()[handle] = this;
}

TWindow *TWindow::SetCreationWindow(TWindow *win) {
  TWindow *previous = t_creating;
  t_creating = win;
  return previous;
}

TCurrentEvent &TWindow::GetCurrentEvent() { return t_currentEvent; }

TResult TWindow::ReceiveMessage(HWND hwnd, TMsgId msg, TParam1 p1, TParam2 p2) {
  TCurrentEvent saved = t_currentEvent;
  t_currentEvent = TCurrentEvent{this, msg, p1, p2};
  TResult result = 0;
  try {
    result = WindowProc(msg, p1, p2);
  } catch (...) {
    SuspendThrow(std::current_exception());
  }
  t_currentEvent = saved;
  (void)hwnd;
  return result;
}

TResult TWindow::HandleMessage(TMsgId msg, TParam1 p1, TParam2 p2) {
  TCurrentEvent saved = t_currentEvent;
  t_currentEvent = TCurrentEvent{this, msg, p1, p2};
  struct Restore {
    TCurrentEvent saved;
    ~Restore() { t_currentEvent = saved; }
  } restore{saved};
  return WindowProc(msg, p1, p2);
}

TResult TWindow::WindowProc(TMsgId msg, TParam1 p1, TParam2 p2) {
  switch (msg) {
    case WM_COMMAND:
      return EvCommand(LOWORD(p1), reinterpret_cast<HWND>(p2), HIWORD(p1));
    case WM_NOTIFY: {
      auto *n = reinterpret_cast<TNotify *>(p2);
      return n ? EvNotify(static_cast<uint>(n->idFrom), *n) : DefaultProcessing();
    }
    case WM_COMMAND_ENABLE:
      if (p2) EvCommandEnable(*reinterpret_cast<TCommandEnabler *>(p2));
      return 0;
    case WM_OWLVIEW: {
      // View notifications are keyed by their event code.
      TEventInfo view(WM_OWLVIEW, static_cast<uint>(p1));
      if (Find(view)) return Dispatch(view, p1, p2);
      return DefaultProcessing();
    }
    default:
      break;
  }
  TEventInfo info(msg);
  if (Find(info)) return Dispatch(info, p1, p2);
  return DefaultProcessing();
}

TResult TWindow::DefaultProcessing() {
  TCurrentEvent &e = t_currentEvent;
  if (e.Win != this) return 0;
  if (e.Message == WM_COMMAND_ENABLE) return 0;
  return DefWindowProc(e.Message, e.Param1, e.Param2);
}

TResult TWindow::DefWindowProc(TMsgId msg, TParam1 p1, TParam2 p2) {
  if (!Handle) return 0;
  if (DefaultProc) return ::CallWindowProcW(DefaultProc, Handle, msg, p1, p2);
  return ::DefWindowProcW(Handle, msg, p1, p2);
}

TResult TWindow::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
  if (hWndCtl) {
    // The control may handle its own notification first.
    TWindow *child = GetWindowPtr(hWndCtl);
    if (child && child != this) {
      TEventInfo childInfo(WM_OWLNOTIFY, 0, notifyCode);
      if (child->Find(childInfo)) {
        TNotify n(hWndCtl, id, notifyCode);
        return child->Dispatch(childInfo, 0, reinterpret_cast<TParam2>(&n));
      }
    }
    TEventInfo info(WM_COMMAND, id, notifyCode);
    if (Find(info)) return Dispatch(info, id, notifyCode);
    return DefaultProcessing();
  }
  // Menu (0) and accelerator (1) commands.
  TEventInfo info(WM_COMMAND, id, 0);
  if (Find(info)) return Dispatch(info, id, 0);
  return DefaultProcessing();
}

TResult TWindow::EvNotify(uint id, TNotify &n) {
  TWindow *child = GetWindowPtr(n.hwndFrom);
  if (child && child != this) {
    TEventInfo childInfo(WM_OWLNOTIFY, 0, n.code);
    if (child->Find(childInfo)) return child->Dispatch(childInfo, 0, reinterpret_cast<TParam2>(&n));
  }
  TEventInfo info(WM_NOTIFY, id, n.code);
  if (Find(info)) return Dispatch(info, id, reinterpret_cast<TParam2>(&n));
  return DefaultProcessing();
}

void TWindow::EvCommandEnable(TCommandEnabler &ce) {
  TEventInfo info(WM_COMMAND_ENABLE, ce.GetId());
  if (Find(info)) {
    Dispatch(info, 0, reinterpret_cast<TParam2>(&ce));
    return;
  }
  // A command with a handler and no enabler is enabled.
  TEventInfo cmd(WM_COMMAND, ce.GetId(), 0);
  if (Find(cmd)) ce.Enable(true);
}

void TWindow::RouteCommandEnable(HWND hInitCmdTarget, TCommandEnabler &ce) {
  for (HWND h = hInitCmdTarget ? hInitCmdTarget : Handle; h; h = ::GetParent(h)) {
    if (TWindow *w = GetWindowPtr(h)) {
      w->HandleMessage(WM_COMMAND_ENABLE, 0, reinterpret_cast<TParam2>(&ce));
      if (ce.GetHandled()) return;
    }
    if (h == Handle) break;
  }
  if (!ce.GetHandled() && Handle != hInitCmdTarget)
    HandleMessage(WM_COMMAND_ENABLE, 0, reinterpret_cast<TParam2>(&ce));
}

tstring TWindow::GetHintText(uint id, int hintType) const {
  TModule *m = Module ? Module : ::owl::GetApplicationObject();
  if (!m) return tstring();
  // The resource holds "status hint\ntooltip"; a text without the tooltip part serves both.
  tstring s = m->LoadString(id);
  size_t nl = s.find(u'\n');
  if (nl == tstring::npos) return s;
  return hintType == htTooltip ? s.substr(nl + 1) : s.substr(0, nl);
}

// ---- Construction ----

TWindow::TWindow() = default;

TWindow::TWindow(TWindow *parent, LPCWSTR title, TModule *module) { Init(parent, title, module); }

TWindow::TWindow(HWND handle, TModule *module) {
  Module = module;
  SetFlag(wfAlias | wfFullyCreated | wfSetupDone);
  SetHandle(handle);
  if (handle) {
    Title = GetWindowText();
    Attr.Style = GetStyle();
    Attr.ExStyle = GetExStyle();
    Attr.Id = ::GetDlgCtrlID(handle);
    if (TWindow *p = GetWindowPtr(::GetParent(handle))) {
      Parent = p;
      p->AddChild(this);
    }
  }
}

void TWindow::Init(TWindow *parent, LPCWSTR title, TModule *module) {
  Title = title ? title : u"";
  Parent = parent;
  Module = module ? module : (parent ? parent->Module : nullptr);
  SetFlag(wfAutoCreate);
  if (parent) {
    Attr.Style = WS_CHILD | WS_VISIBLE;
    parent->AddChild(this);
  } else {
    Attr.Style = WS_OVERLAPPEDWINDOW;
    Attr.X = Attr.Y = Attr.W = Attr.H = CW_USEDEFAULT;
  }
}

TWindow::~TWindow() {
  if (Handle) {
    if (IsFlagSet(wfAlias)) {
      SetHandle(nullptr);
    } else {
      if (DefaultProc && DefaultProc != &::DefWindowProcW)
        ::SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefaultProc));
      CleanupTree();
      HWND h = Handle;
      ::DestroyWindow(h);
      SetHandle(nullptr);
    }
  }
  // Children are owned: delete those still here (each removes itself).
  while (!Children.empty()) delete Children.back();
  if (Parent) Parent->RemoveChild(this);
  if (IsFlagSet(wfMainWindow)) {
    if (TApplication *app = GetApplicationObject())
      if (app->GetMainWindow() == this) app->ClearMainWindow();
  }
  if (TApplication *app = GetApplicationObject()) app->Uncondemn(this);
  delete Scroller;
}

TApplication *TWindow::GetApplication() const { return GetApplicationObject(); }

void TWindow::AddChild(TWindow *child) {
  if (child && std::find(Children.begin(), Children.end(), child) == Children.end())
    Children.push_back(child);
}

void TWindow::RemoveChild(TWindow *child) {
  auto it = std::find(Children.begin(), Children.end(), child);
  if (it != Children.end()) Children.erase(it);
}

void TWindow::LeaveParent() {
  if (Parent) Parent->RemoveChild(this);
  Parent = nullptr;
}

void TWindow::SetParent(TWindow *newParent) {
  if (Parent == newParent) return;
  if (Parent) Parent->RemoveChild(this);
  Parent = newParent;
  if (newParent) newParent->AddChild(this);
  if (Handle) ::SetParent(Handle, newParent ? newParent->Handle : nullptr);
}

TWindow *TWindow::Next() const {
  if (!Parent) return nullptr;
  const auto &c = Parent->Children;
  auto it = std::find(c.begin(), c.end(), this);
  if (it == c.end() || it + 1 == c.end()) return nullptr;
  return *(it + 1);
}

TWindow *TWindow::Previous() const {
  if (!Parent) return nullptr;
  const auto &c = Parent->Children;
  auto it = std::find(c.begin(), c.end(), this);
  if (it == c.end() || it == c.begin()) return nullptr;
  return *(it - 1);
}

void TWindow::ForEach(TActionFunc action, void *param) {
  std::vector<TWindow *> copy = Children;
  for (TWindow *w : copy) action(w, param);
}

void TWindow::ForEach(TActionMemFunc action, void *param) {
  std::vector<TWindow *> copy = Children;
  for (TWindow *w : copy) (w->*action)(param);
}

TWindow *TWindow::FirstThat(TCondFunc test, void *param) const {
  for (TWindow *w : Children)
    if (test(w, param)) return w;
  return nullptr;
}

TWindow *TWindow::FirstThat(TCondMemFunc test, void *param) const {
  for (TWindow *w : Children)
    if ((w->*test)(param)) return w;
  return nullptr;
}

TWindow *TWindow::ChildWithId(int id) const {
  for (TWindow *w : Children)
    if (w->GetId() == id) return w;
  return nullptr;
}

// ---- Creation protocol ----

LPCWSTR TWindow::GetClassName() { return kDefaultClassName; }

void TWindow::GetWindowClass(WNDCLASSW &wc) {
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &StdWndProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = Module ? Module->GetHandle() : nullptr;
  wc.hIcon = nullptr;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(5 + 1));  // COLOR_WINDOW
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = GetClassName();
}

bool TWindow::Register() {
  WNDCLASSW existing{};
  HINSTANCE inst = Module ? Module->GetHandle() : nullptr;
  if (::GetClassInfoW(inst, GetClassName(), &existing)) return true;
  if (inst && ::GetClassInfoW(nullptr, GetClassName(), &existing)) return true;
  WNDCLASSW wc{};
  GetWindowClass(wc);
  return ::RegisterClassW(&wc) != 0;
}

bool TWindow::Create() {
  if (Handle) return true;
  if (Parent && !Parent->Handle) throw TXWindow(this, u"The parent window has not been created");
  ClearFlag(wfCleanedUp | wfSetupDone | wfFullyCreated);
  if (IsFlagSet(wfFromResource)) {
    // A control of the parent's dialog template: attach to it.
    HWND h = Parent ? ::GetDlgItem(Parent->Handle, Attr.Id) : nullptr;
    if (!h) throw TXWindow(this, u"The dialog has no control with this id");
    SetHandle(h);
    Title = GetWindowText();
  } else {
    PerformCreate();
  }
  if (!Handle) throw TXWindow(this, u"The window could not be created");
  if (!IsFlagSet(wfSetupDone)) {
    // Created without the framework's procedure: subclass, then set up.
    SubclassWindowFunction();
    PerformSetupAndTransfer();
  }
  SetFlag(wfFullyCreated);
  return true;
}

void TWindow::PerformCreate() {
  if (!Register()) throw TXWindow(this, u"The window class could not be registered");
  HWND parent = Parent ? Parent->Handle : nullptr;
  HMENU menu = nullptr;
  if (Attr.Style & WS_CHILD) menu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(Attr.Id));
  TWindow *previous = t_creating;
  t_creating = this;
  HWND h = ::CreateWindowExW(Attr.ExStyle, GetClassName(), Title.c_str(), Attr.Style, Attr.X,
                             Attr.Y, Attr.W, Attr.H, parent, menu,
                             Module ? Module->GetHandle() : nullptr, Attr.Param);
  if (t_creating == this) t_creating = previous;
  if (h && Handle != h) SetHandle(h);
  if (!h) SetHandle(nullptr);
}

void TWindow::SubclassWindowFunction() {
  if (!Handle || IsFlagSet(wfAlias)) return;
  auto current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(Handle, GWLP_WNDPROC));
  if (current == &StdWndProc) {
    if (!DefaultProc) DefaultProc = &::DefWindowProcW;
    return;
  }
  DefaultProc = current;
  ::SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StdWndProc));
}

void TWindow::PerformSetupAndTransfer() {
  SetFlag(wfSetupDone);
  SetupWindow();
  if (TransferBuffer) TransferData(tdSetData);
}

void TWindow::SetupWindow() {
  if (Scroller) Scroller->SetSBarRange();
  if (!CreateChildren()) throw TXWindow(this, u"A child window could not be created");
  if (!Attr.AccelTable.IsNull() && !HAccel) {
    TModule *m = Module ? Module : GetApplicationObject();
    if (m) HAccel = m->LoadAccelerators(Attr.AccelTable);
  }
}

bool TWindow::CreateChildren() {
  std::vector<TWindow *> copy = Children;
  for (TWindow *w : copy) {
    if (w->Handle || !w->IsFlagSet(wfAutoCreate)) continue;
    if (!w->Create()) return false;
    if (w->IsIconic()) {
      // Keep the child's caption in its icon title.
      w->SetWindowText(w->Title.c_str());
    }
  }
  return true;
}

void TWindow::CleanupWindow() {}

void TWindow::CleanupTree() {
  if (IsFlagSet(wfCleanedUp) || !IsFlagSet(wfSetupDone)) return;
  SetFlag(wfCleanedUp);
  std::vector<TWindow *> copy = Children;
  for (TWindow *w : copy)
    if (w->Handle && !w->IsFlagSet(wfAlias)) w->CleanupTree();
  CleanupWindow();
}

void TWindow::Destroy(int retVal) {
  if (!Handle) return;
  if (IsFlagSet(wfModalWindow)) {
    ClearFlag(wfModalWindow);
    if (TApplication *app = GetApplication()) app->EndModal(retVal);
  }
  if (IsFlagSet(wfAlias)) return;
  CleanupTree();
  // Children made automatically are made again by the next Create.
  for (TWindow *w : Children)
    if (w->Handle) w->EnableAutoCreate();
  ::DestroyWindow(Handle);
}

bool TWindow::CanClose() {
  for (TWindow *w : Children)
    if (w->Handle && !w->CanClose()) return false;
  return true;
}

void TWindow::CloseWindow(int retVal) {
  if (IsFlagSet(wfMainWindow)) {
    TApplication *app = GetApplication();
    if (!app || app->CanClose()) Destroy(retVal);
    return;
  }
  if (CanClose()) ShutDownWindow(retVal);
}

void TWindow::ShutDownWindow(int retVal) {
  Destroy(retVal);
  if (IsFlagSet(wfMainWindow)) return;  // the application owns its main window
  if (TApplication *app = GetApplication())
    app->Condemn(this);
  else
    delete this;
}

int TWindow::Execute() {
  TApplication *app = GetApplication();
  if (!app) throw TXOwl(u"No application to run the modal window");
  if (!Handle) Create();
  SetFlag(wfModalWindow);
  ShowWindow(SW_SHOW);
  return app->BeginModal(this, 0);
}

// ---- Transfer ----

void TWindow::SetTransferBuffer(void *buffer, uint size) {
  TransferBuffer = buffer;
  TransferBufferSize = size;
}

void TWindow::TransferData(TTransferDirection direction) {
  if (!TransferBuffer) return;
  // Each control's data sits where a struct with members in the children's order puts it:
  // at the next offset aligned for that data.
  auto align = [](size_t offset, uint a) { return a > 1 ? (offset + a - 1) / a * a : offset; };
  if (TransferBufferSize) {
    // Refuse a buffer smaller than the controls' data instead of writing past it.
    size_t need = 0;
    for (TWindow *w : Children)
      if (w->IsFlagSet(wfTransfer))
        need = align(need, w->TransferAlignment()) + w->Transfer(nullptr, tdSizeData);
    if (need > TransferBufferSize)
      throw TXOwl(u"The transfer buffer is smaller than the controls' data");
  }
  auto *base = static_cast<uint8 *>(TransferBuffer);
  size_t offset = 0;
  for (TWindow *w : Children) {
    if (!w->IsFlagSet(wfTransfer)) continue;
    offset = align(offset, w->TransferAlignment());
    offset += w->Transfer(direction == tdSizeData ? nullptr : base + offset, direction);
  }
}

uint TWindow::Transfer(void *, TTransferDirection) { return 0; }

// ---- Attributes and state ----

void TWindow::SetCaption(LPCWSTR title) {
  Title = title ? title : u"";
  if (Handle) ::SetWindowTextW(Handle, Title.c_str());
}

void TWindow::SetCaption(uint resId) {
  TModule *m = Module ? Module : GetApplicationObject();
  SetCaption(m ? m->LoadString(resId).c_str() : u"");
}

bool TWindow::SetDocTitle(LPCWSTR docname, int index) {
  return Parent && Parent != this ? Parent->SetDocTitle(docname, index) : false;
}

tstring TWindow::GetWindowText() const {
  if (!Handle) return Title;
  int n = ::GetWindowTextLengthW(Handle);
  tstring s(static_cast<size_t>(n) + 1, u'\0');
  n = ::GetWindowTextW(Handle, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}

bool TWindow::ShowWindow(int cmdShow) {
  if (!Handle) {
    if (cmdShow == SW_HIDE)
      Attr.Style &= ~WS_VISIBLE;
    else
      Attr.Style |= WS_VISIBLE;
    return false;
  }
  return ::ShowWindow(Handle, cmdShow);
}

bool TWindow::EnableWindow(bool enable) {
  if (!Handle) {
    if (enable)
      Attr.Style &= ~WS_DISABLED;
    else
      Attr.Style |= WS_DISABLED;
    return false;
  }
  return ::EnableWindow(Handle, enable);
}

bool TWindow::SetWindowPos(HWND insertAfter, int x, int y, int w, int h, uint flags) {
  if (!Handle) {
    if (!(flags & SWP_NOMOVE)) {
      Attr.X = x;
      Attr.Y = y;
    }
    if (!(flags & SWP_NOSIZE)) {
      Attr.W = w;
      Attr.H = h;
    }
    return true;
  }
  return ::SetWindowPos(Handle, insertAfter, x, y, w, h, flags);
}

bool TWindow::MoveWindow(int x, int y, int w, int h, bool repaint) {
  if (!Handle) return SetWindowPos(nullptr, x, y, w, h, SWP_NOZORDER);
  return ::MoveWindow(Handle, x, y, w, h, repaint);
}

TRect TWindow::GetClientRect() const {
  TRect r;
  if (Handle) ::GetClientRect(Handle, &r);
  return r;
}

TRect TWindow::GetWindowRect() const {
  TRect r;
  if (Handle) ::GetWindowRect(Handle, &r);
  return r;
}

DWORD TWindow::GetStyle() const {
  return Handle ? static_cast<DWORD>(::GetWindowLongW(Handle, GWL_STYLE)) : Attr.Style;
}

DWORD TWindow::SetStyle(DWORD style) {
  DWORD old = GetStyle();
  Attr.Style = style;
  if (Handle) ::SetWindowLongW(Handle, GWL_STYLE, static_cast<LONG>(style));
  return old;
}

DWORD TWindow::GetExStyle() const {
  return Handle ? static_cast<DWORD>(::GetWindowLongW(Handle, GWL_EXSTYLE)) : Attr.ExStyle;
}

DWORD TWindow::SetExStyle(DWORD style) {
  DWORD old = GetExStyle();
  Attr.ExStyle = style;
  if (Handle) ::SetWindowLongW(Handle, GWL_EXSTYLE, static_cast<LONG>(style));
  return old;
}

bool TWindow::ModifyStyle(DWORD remove, DWORD add, uint swpFlags) {
  DWORD old = GetStyle();
  DWORD now = (old & ~remove) | add;
  if (now == old) return false;
  SetStyle(now);
  if (swpFlags && Handle)
    ::SetWindowPos(Handle, nullptr, 0, 0, 0, 0,
                   swpFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

bool TWindow::ModifyExStyle(DWORD remove, DWORD add, uint swpFlags) {
  DWORD old = GetExStyle();
  DWORD now = (old & ~remove) | add;
  if (now == old) return false;
  SetExStyle(now);
  if (swpFlags && Handle)
    ::SetWindowPos(Handle, nullptr, 0, 0, 0, 0,
                   swpFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

TResult TWindow::SendMessage(TMsgId msg, TParam1 p1, TParam2 p2) const {
  return ::SendMessageW(Handle, msg, p1, p2);
}

bool TWindow::PostMessage(TMsgId msg, TParam1 p1, TParam2 p2) const {
  return ::PostMessageW(Handle, msg, p1, p2);
}

TResult TWindow::SendDlgItemMessage(int childId, TMsgId msg, TParam1 p1, TParam2 p2) const {
  HWND h = ::GetDlgItem(Handle, childId);
  return h ? ::SendMessageW(h, msg, p1, p2) : 0;
}

UINT_PTR TWindow::SetTimer(UINT_PTR timerId, uint timeout, TIMERPROC proc) {
  return ::SetTimer(Handle, timerId, timeout, proc);
}

bool TWindow::KillTimer(UINT_PTR timerId) { return ::KillTimer(Handle, timerId); }

bool TWindow::SetCursor(TModule *module, TResId resId) {
  CursorModule = module;
  CursorResId = resId;
  HCursor = resId.IsNull() ? nullptr : ::LoadCursorW(module ? module->GetHandle() : nullptr, resId);
  if (resId.IsNull() || HCursor) {
    if (Handle && HCursor) {
      POINT p;
      ::GetCursorPos(&p);
      if (::WindowFromPoint(p) == Handle) ::SetCursor(HCursor);
    }
    return true;
  }
  return false;
}

int TWindow::GetScrollPos(int bar) const { return ::GetScrollPos(Handle, bar); }

int TWindow::SetScrollPos(int bar, int pos, bool redraw) {
  return ::SetScrollPos(Handle, bar, pos, redraw);
}

void TWindow::GetScrollRange(int bar, int &minPos, int &maxPos) const {
  INT lo = 0, hi = 0;
  ::GetScrollRange(Handle, bar, &lo, &hi);
  minPos = lo;
  maxPos = hi;
}

void TWindow::SetScrollRange(int bar, int minPos, int maxPos, bool redraw) {
  ::SetScrollRange(Handle, bar, minPos, maxPos, redraw);
}

bool TWindow::GetScrollInfo(int bar, SCROLLINFO &info) const {
  return ::GetScrollInfo(Handle, bar, &info);
}

int TWindow::SetScrollInfo(int bar, const SCROLLINFO &info, bool redraw) {
  return ::SetScrollInfo(Handle, bar, &info, redraw);
}

void TWindow::ShowScrollBar(int bar, bool show) { ::ShowScrollBar(Handle, bar, show); }

void TWindow::SetScroller(TScroller *scroller) {
  if (scroller == Scroller) return;
  delete Scroller;
  Scroller = scroller;
  if (Scroller) Scroller->Window = this;
}

bool TWindow::PreProcessMsg(MSG &msg) {
  return HAccel && Handle && ::TranslateAcceleratorW(Handle, HAccel, &msg);
}

bool TWindow::IdleAction(long idleCount) {
  bool more = false;
  std::vector<TWindow *> copy = Children;
  for (TWindow *w : copy)
    if (w->Handle && w->IdleAction(idleCount)) more = true;
  return more;
}

void TWindow::Paint(TDC &, bool, TRect &) {}

// ---- Default handlers ----

void TWindow::EvPaint() {
  // Foreign windows and the system's own control classes paint themselves.
  if (IsFlagSet(wfAlias) || IsFlagSet(wfPredefinedClass)) {
    DefaultProcessing();
    return;
  }
  TPaintDC dc(*this);
  TRect &rect = *reinterpret_cast<TRect *>(&dc.Ps.rcPaint);
  if (Scroller) Scroller->BeginView(dc, rect);
  Paint(dc, dc.Ps.fErase != FALSE, rect);
  if (Scroller) Scroller->EndView();
}

bool TWindow::EvCreate(CREATESTRUCTW &) {
  PerformSetupAndTransfer();
  return true;
}

void TWindow::EvDestroy() {
  CleanupTree();
  if (IsFlagSet(wfMainWindow)) ::PostQuitMessage(0);
  DefaultProcessing();
}

void TWindow::EvNCDestroy() {
  DefaultProcessing();
  SetHandle(nullptr);
  ClearFlag(wfFullyCreated);
  if (DefaultProc != &::DefWindowProcW) DefaultProc = nullptr;
  if (IsFlagSet(wfDeleteOnClose) && !IsFlagSet(wfMainWindow)) {
    if (TApplication *app = GetApplication()) app->Condemn(this);
  }
}

void TWindow::EvClose() {
  if (IsFlagSet(wfAlias))
    DefaultProcessing();
  else
    CloseWindow();
}

void TWindow::EvSize(uint sizeType, const TSize &size) {
  if (Scroller && sizeType != SIZE_MINIMIZED) {
    Scroller->SetPageSize();
    Scroller->SetSBarRange();
  }
  (void)size;
  DefaultProcessing();
}

void TWindow::EvHScroll(uint code, uint pos, HWND ctl) {
  if (!ctl && Scroller)
    Scroller->HScroll(code, static_cast<int>(pos));
  else
    DefaultProcessing();
}

void TWindow::EvVScroll(uint code, uint pos, HWND ctl) {
  if (!ctl && Scroller)
    Scroller->VScroll(code, static_cast<int>(pos));
  else
    DefaultProcessing();
}

bool TWindow::EvSetCursor(HWND hWndCursor, uint codeHitTest, TMsgId) {
  if (hWndCursor == Handle && codeHitTest == HTCLIENT && HCursor) {
    ::SetCursor(HCursor);
    return true;
  }
  return DefaultProcessing() != 0;
}

#define OWL_DEFAULT_(sig) \
  void TWindow::sig { DefaultProcessing(); }
#define OWL_DEFAULT_R_(type, sig) \
  type TWindow::sig { return static_cast<type>(DefaultProcessing()); }

OWL_DEFAULT_(EvMove(const TPoint &))
OWL_DEFAULT_(EvSysCommand(uint, const TPoint &))
OWL_DEFAULT_R_(bool, EvNCActivate(bool))
OWL_DEFAULT_R_(uint, EvNCHitTest(const TPoint &))
OWL_DEFAULT_(EvEnterSizeMove())
OWL_DEFAULT_(EvExitSizeMove())
OWL_DEFAULT_R_(bool, EvSizing(uint, TRect &))
OWL_DEFAULT_(EvNCLButtonDown(uint, const TPoint &))
OWL_DEFAULT_(EvNCLButtonUp(uint, const TPoint &))
OWL_DEFAULT_(EvNCRButtonUp(uint, const TPoint &))
OWL_DEFAULT_(EvNCMouseMove(uint, const TPoint &))
OWL_DEFAULT_(EvNCMouseLeave())
OWL_DEFAULT_R_(uint, EvNCCalcSize(bool, NCCALCSIZE_PARAMS &))
OWL_DEFAULT_(EvNCPaint(HRGN))
OWL_DEFAULT_(EvMouseMove(uint, const TPoint &))
OWL_DEFAULT_(EvLButtonDown(uint, const TPoint &))
OWL_DEFAULT_(EvLButtonUp(uint, const TPoint &))
OWL_DEFAULT_(EvLButtonDblClk(uint, const TPoint &))
OWL_DEFAULT_(EvRButtonDown(uint, const TPoint &))
OWL_DEFAULT_(EvRButtonUp(uint, const TPoint &))
OWL_DEFAULT_(EvMouseWheel(uint, int, const TPoint &))
OWL_DEFAULT_(EvMouseLeave())
OWL_DEFAULT_(EvActivate(uint, bool, HWND))
OWL_DEFAULT_(EvActivateApp(bool, DWORD))
OWL_DEFAULT_(EvTimer(uint))
OWL_DEFAULT_(EvShowWindow(bool, uint))
OWL_DEFAULT_(EvSetFocus(HWND))

bool TWindow::HoldFocusHWnd(HWND, HWND) { return false; }

void TWindow::EvKillFocus(HWND getting) {
  // The nearest parent that holds the focus remembers this window.
  if (IsFlagSet(wfFullyCreated) && Handle)
    for (TWindow *w = Parent; w && !w->HoldFocusHWnd(Handle, getting); w = w->Parent) {
    }
  DefaultProcessing();
}
OWL_DEFAULT_(EvPrintClient(HDC, uint))
OWL_DEFAULT_(EvWindowPosChanged(const WINDOWPOS &))
OWL_DEFAULT_R_(bool, EvWindowPosChanging(WINDOWPOS &))
OWL_DEFAULT_(EvThemeChanged())
OWL_DEFAULT_(EvKeyDown(uint, uint, uint))
OWL_DEFAULT_(EvKeyUp(uint, uint, uint))
OWL_DEFAULT_(EvSysKeyDown(uint, uint, uint))
OWL_DEFAULT_(EvChar(uint, uint, uint))
OWL_DEFAULT_(EvGetMinMaxInfo(MINMAXINFO &))
OWL_DEFAULT_(EvDisplayChange(uint, uint, uint))
OWL_DEFAULT_(EvInitMenuPopup(HMENU, uint, bool))
OWL_DEFAULT_R_(bool, EvEraseBkgnd(HDC))
OWL_DEFAULT_(EvTimeChange())
OWL_DEFAULT_(EvContextMenu(HWND, const TPoint &))
OWL_DEFAULT_(EvMenuSelect(uint, uint, HMENU))
OWL_DEFAULT_R_(uint, EvGetDlgCode(const MSG *))
OWL_DEFAULT_(EvSysColorChange())
OWL_DEFAULT_(EvSettingChange(uint, LPCWSTR))
OWL_DEFAULT_(EvCaptureChanged(HWND))
OWL_DEFAULT_(EvCancelMode())
OWL_DEFAULT_R_(uint, EvMouseActivate(HWND, uint, TMsgId))
OWL_DEFAULT_R_(bool, EvQueryEndSession(uint))
OWL_DEFAULT_(EvEndSession(bool, uint))
OWL_DEFAULT_(EvHelp(const HELPINFO &))
OWL_DEFAULT_(EvParentNotify(uint, uint, TParam2))
OWL_DEFAULT_(EvDropFiles(HDROP))
OWL_DEFAULT_R_(bool, EvCopyData(HWND, const COPYDATASTRUCT &))
OWL_DEFAULT_(EvDpiChanged(uint, uint, const TRect &))
OWL_DEFAULT_R_(bool, EvInitDialog(HWND))

void TWindow::EvDrawItem(uint ctrlId, const DRAWITEMSTRUCT &drawInfo) {
  // Owner-drawn controls draw themselves.
  if (ctrlId) {
    if (TWindow *w = GetWindowPtr(drawInfo.hwndItem); w && w != this) {
      w->HandleMessage(WM_OWLDRAWITEM, 0, reinterpret_cast<TParam2>(&drawInfo));
      return;
    }
  }
  DefaultProcessing();
}

void TWindow::EvMeasureItem(uint ctrlId, MEASUREITEMSTRUCT &measureInfo) {
  if (ctrlId && measureInfo.CtlType != ODT_MENU) {
    if (TWindow *w = ChildWithId(static_cast<int>(ctrlId))) {
      w->HandleMessage(WM_OWLMEASUREITEM, 0, reinterpret_cast<TParam2>(&measureInfo));
      return;
    }
  }
  DefaultProcessing();
}

HBRUSH TWindow::EvCtlColor(HDC, HWND, uint) {
  return reinterpret_cast<HBRUSH>(DefaultProcessing());
}

#undef OWL_DEFAULT_
#undef OWL_DEFAULT_R_

// clang-format off
DEFINE_RESPONSE_TABLE(TWindow)
  EV_WM_PAINT, EV_WM_SIZE, EV_WM_MOVE, EV_WM_CREATE, EV_WM_DESTROY, EV_WM_NCDESTROY,
  EV_WM_CLOSE, EV_WM_SYSCOMMAND, EV_WM_NCACTIVATE, EV_WM_NCHITTEST, EV_WM_ENTERSIZEMOVE,
  EV_WM_EXITSIZEMOVE, EV_WM_SIZING, EV_WM_NCLBUTTONDOWN, EV_WM_NCLBUTTONUP,
  EV_WM_NCRBUTTONUP, EV_WM_NCMOUSEMOVE, EV_WM_NCMOUSELEAVE, EV_WM_NCCALCSIZE, EV_WM_NCPAINT,
  EV_WM_MOUSEMOVE, EV_WM_LBUTTONDOWN, EV_WM_LBUTTONUP, EV_WM_LBUTTONDBLCLK,
  EV_WM_RBUTTONDOWN, EV_WM_RBUTTONUP, EV_WM_MOUSEWHEEL, EV_WM_MOUSELEAVE, EV_WM_ACTIVATE,
  EV_WM_ACTIVATEAPP, EV_WM_TIMER, EV_WM_SHOWWINDOW, EV_WM_SETFOCUS, EV_WM_KILLFOCUS,
  EV_WM_PRINTCLIENT, EV_WM_WINDOWPOSCHANGED, EV_WM_WINDOWPOSCHANGING, EV_WM_THEMECHANGED,
  EV_WM_KEYDOWN, EV_WM_KEYUP, EV_WM_SYSKEYDOWN, EV_WM_CHAR, EV_WM_GETMINMAXINFO,
  EV_WM_DISPLAYCHANGE, EV_WM_INITMENUPOPUP, EV_WM_ERASEBKGND, EV_WM_TIMECHANGE,
  EV_WM_HSCROLL, EV_WM_VSCROLL, EV_WM_SETCURSOR, EV_WM_CONTEXTMENU, EV_WM_MENUSELECT,
  EV_WM_GETDLGCODE, EV_WM_SYSCOLORCHANGE, EV_WM_SETTINGCHANGE, EV_WM_CAPTURECHANGED,
  EV_WM_CANCELMODE, EV_WM_MOUSEACTIVATE, EV_WM_QUERYENDSESSION, EV_WM_ENDSESSION, EV_WM_HELP,
  EV_WM_PARENTNOTIFY, EV_WM_DROPFILES, EV_WM_CTLCOLORSTATIC, EV_WM_CTLCOLOREDIT,
  EV_WM_CTLCOLORBTN, EV_WM_CTLCOLORLISTBOX, EV_WM_CTLCOLORDLG, EV_WM_COPYDATA,
  EV_WM_DPICHANGED, EV_WM_DRAWITEM, EV_WM_MEASUREITEM,
END_RESPONSE_TABLE;
// clang-format on

}  // namespace owl
