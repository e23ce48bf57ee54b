// Classes, windows, window longs, relations, text, properties and registered messages.
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include <unistd.h>

#include "platform/base/rect.h"
#include "platform/base/utf16.h"
#include "platform/win/hooks_internal.h"
#include "platform/win/internal.h"
#include "platform/win/lifecycle_internal.h"
#include "platform/win/menu_internal.h"

namespace qv::win::detail {

namespace {

// Handles start here and go up in steps of 2: 0x10020, 0x10022 and so on. Get refuses anything
// lower or odd.
constexpr uintptr_t kFirstHandle = 0x10020;

// Everything the window system knows about windows, classes and queues, guarded by Mutex(). The
// map owns the windows through unique_ptr, so a Window keeps its address until EraseWindow removes
// it.
struct State {
  std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
  // The windows by handle, as (handle - kFirstHandle) / 2, for lookups without hashing;
  // null once erased from `windows` (handles are never given out again).
  std::vector<Window *> byHandle;
  // Windows point to their class directly, so a class may be dropped only when no window counts on
  // it.
  std::vector<std::unique_ptr<Class>> classes;
  uintptr_t nextHandle = kFirstHandle;
  Window *desktop = nullptr;
  Window *messageRoot = nullptr;
  // Weak, because the owners are the thread's holder and the windows; an entry does not keep a
  // queue alive.
  std::map<DWORD, std::weak_ptr<Queue>> queues;
};

State &S() {
  static State *s = new State;  // lives until exit; windows may outlive static destructors
  return *s;
}

// Gives out the next handle and enters the window in both tables. The push_back has to happen once
// per handle, as Get computes the slot from the handle: the third window is 0x10024 and has slot
// (0x10024 - 0x10020) / 2 = 2.
Window *NewWindow() {
  auto w = std::make_unique<Window>();
  w->hwnd = reinterpret_cast<HWND>(S().nextHandle);
  S().nextHandle += 2;
  Window *raw = w.get();
  S().windows.emplace(reinterpret_cast<uintptr_t>(raw->hwnd), std::move(w));
  S().byHandle.push_back(raw);
  return raw;
}

void EraseWindow(HWND hwnd) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
  const size_t i = (v - kFirstHandle) / 2;
  // The slot is cleared and kept, not removed, as removal would shift the slots of all later
  // handles. For a value below the first handle the index has wrapped around, so that is tested as
  // well.
  if (v >= kFirstHandle && i < S().byHandle.size()) S().byHandle[i] = nullptr;
  // This frees the Window; pointers to it are dead from here on.
  S().windows.erase(v);
}

// Makes the two windows at the top of the trees on first use: the desktop for ordinary windows and
// the message root for message-only ones. Neither gets a class, a queue or a parent, so code that
// handles windows in general has to allow for null there.
void EnsureRoots() {
  State &s = S();
  if (s.desktop) return;
  s.desktop = NewWindow();
  s.desktop->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  s.desktop->text = u"";
  s.desktop->rcWindow = VirtualScreenRect();
  s.desktop->rcClient = s.desktop->rcWindow;
  s.desktop->created = true;
  s.messageRoot = NewWindow();
  s.messageRoot->style = WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  s.messageRoot->created = true;
  s.messageRoot->messageOnly = true;
}

}  // namespace

// Recursive because functions that hold it call others that lock again: DestroyWindow calls
// ThisQueue under the lock, and that locks too when the thread has no queue yet. It is not freed,
// as threads may still end during process exit.
std::recursive_mutex &Mutex() {
  static std::recursive_mutex *m = new std::recursive_mutex;
  return *m;
}

// Turns a handle into its window, or null when the handle is null, out of range, odd, erased or
// marked destroyed. The pointer is good only while the lock is held. After a message, hook or
// other call made without the lock, look the handle up again.
Window *Get(HWND hwnd) {
  if (!hwnd) return nullptr;
  EnsureRoots();
  const uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
  // Without the parity test 0x10021 would be divided down to slot 0 and find the desktop.
  if (v < kFirstHandle || ((v - kFirstHandle) & 1)) return nullptr;
  const std::vector<Window *> &all = S().byHandle;
  const size_t i = (v - kFirstHandle) / 2;
  Window *w = i < all.size() ? all[i] : nullptr;
  return w && !w->destroyed ? w : nullptr;
}

Window *Desktop() {
  EnsureRoots();
  return S().desktop;
}

Window *MessageRoot() {
  EnsureRoots();
  return S().messageRoot;
}

// Compares with the desktop only, so windows under the message root are not top-level, nor is the
// desktop itself.
bool IsTopLevel(const Window *w) { return w && w->parent == Desktop()->hwnd; }

namespace {

void WakeAllQueues();

// Holds a thread's queue; when the thread ends, waiting senders are released.
struct QueueHolder {
  std::shared_ptr<Queue> q;
  // Runs at the end of the thread, because the holder is thread-local. It releases the senders
  // first and then removes the thread's windows.
  ~QueueHolder() {
    if (!q) return;
    Lock lock(Mutex());
    q->alive = false;
    for (auto &m : q->sent) {
      // Marked done before the notification, so that a woken sender finds its condition met.
      m->done = true;
      if (m->sender) m->sender->cv.notify_all();
    }
    q->sent.clear();
    S().queues.erase(q->threadId);
    // Windows of an ended thread go away with it, without messages.
    std::vector<HWND> gone;
    // Handles are collected first, and the windows are erased only in the last loop, because the
    // loops in between still walk the map.
    for (auto &kv : S().windows)
      if (kv.second->queue == q) gone.push_back(kv.second->hwnd);
    for (HWND h : gone) {
      Window *w = Get(h);
      if (!w) continue;
      // When the parent was marked destroyed earlier in this loop, Get gives null and there is no
      // list to update.
      if (Window *p = Get(w->parent)) ZOrderRemove(p, h);
      for (auto &kv : S().windows)
        if (kv.second->owner == h) kv.second->owner = nullptr;
      WindowDestroyedInput(h);
      PaintDestroyed(w);
      // Balances the count taken at creation; otherwise the class could not be unregistered any
      // more.
      if (w->cls) --w->cls->windows;
      w->destroyed = true;
    }
    for (HWND h : gone) EraseWindow(h);
  }
};

}  // namespace

std::shared_ptr<Queue> ThisQueuePtr() {
  // Each thread gets its queue at its first call. The same shared pointer is stored in the windows
  // it creates, and comparing it later shows which thread owns a window.
  thread_local QueueHolder holder;
  std::shared_ptr<Queue> &q = holder.q;
  if (!q) {
    q = std::make_shared<Queue>();
    q->threadId = CurrentThreadId();
    // A static local, so the clock listener is added once for the process, by the first thread to
    // come here.
    static int listener = qv::AddClockListener(WakeAllQueues);
    (void)listener;
    Lock lock(Mutex());
    S().queues[q->threadId] = q;
  }
  return q;
}

Queue &ThisQueue() { return *ThisQueuePtr(); }

// Call with the lock held. The result is null for a thread that has made no queue and for one
// whose queue is gone.
std::shared_ptr<Queue> QueueForThread(DWORD threadId) {
  auto it = S().queues.find(threadId);
  return it == S().queues.end() ? nullptr : it->second.lock();
}

// Records why the queue is woken and then wakes its waiters. The signal count moves even when the
// bits were set before, so a repeated wake can be noticed too.
void Wake(Queue &q, UINT bits) {
  q.wakeBits |= bits;
  q.changedBits |= bits;
  q.signal.fetch_add(1);
  q.cv.notify_all();
  if (q.waitHook && q.waitHook->wake) q.waitHook->wake();
  qv::WakeWaiters();
}

namespace {

// Fake time that moves wakes every queue, so that waits for timers re-check.
void WakeAllQueues() {
  {
    // No wake bits are set, as nothing has arrived; waiters are only made to look at the time
    // again.
    Lock lock(Mutex());
    for (auto &kv : S().queues)
      if (auto q = kv.second.lock()) {
        q->signal.fetch_add(1);
        q->cv.notify_all();
        if (q->waitHook && q->waitHook->wake) q->waitHook->wake();
      }
  }
  qv::WakeWaiters();
}

}  // namespace

// Adds up client offsets from the window to its top-level ancestor, because each rectangle is
// relative to the parent's client area. A child's client at (5, 5) inside a top-level client at
// (18, 41) gives (23, 46). A null window gives (0, 0).
POINT ClientOrigin(const Window *w) {
  POINT p{0, 0};
  for (; w && w != Desktop() && w != MessageRoot(); w = Get(w->parent)) {
    p.x += w->rcClient.left;
    p.y += w->rcClient.top;
  }
  return p;
}

// Adds the window rectangle's corner, frame included, to the client origin of the parent.
// ClientOrigin of the window itself would give the corner inside the frame.
POINT WindowOrigin(const Window *w) {
  POINT p = ClientOrigin(Get(w->parent));
  if (w == Desktop()) return {0, 0};
  p.x += w->rcWindow.left;
  p.y += w->rcWindow.top;
  return p;
}

RECT ScreenWindowRect(const Window *w) {
  RECT r = w->rcWindow;
  if (w == Desktop()) return r;
  POINT p = ClientOrigin(Get(w->parent));
  OffsetRect(&r, p.x, p.y);
  return r;
}

// The client rectangle, like the window rectangle, is stored relative to the parent's client area,
// so both are shifted by the same origin.
RECT ScreenClientRect(const Window *w) {
  RECT r = w->rcClient;
  if (w == Desktop()) return r;
  POINT p = ClientOrigin(Get(w->parent));
  OffsetRect(&r, p.x, p.y);
  return r;
}

// Visible means that the window and each ancestor up to the desktop have WS_VISIBLE. Message-only
// windows fail at their root, which is made without that style.
bool IsVisibleChain(const Window *w) {
  for (; w; w = Get(w->parent)) {
    if (w == Desktop()) return true;
    if (!(w->style & WS_VISIBLE)) return false;
  }
  return false;
}

// Climbs until the parent is the desktop or the message root. Called on one of these roots it
// returns that root, since they have no parent. The result is null when a parent on the way no
// longer exists.
Window *RootOf(Window *w) {
  while (w && w->parent && w->parent != Desktop()->hwnd && w->parent != MessageRoot()->hwnd)
    w = Get(w->parent);
  return w;
}

// Taking out a window that is not listed leaves the list as it was, which ZOrderInsert uses for
// windows not yet linked.
void ZOrderRemove(Window *parent, HWND hwnd) {
  auto &c = parent->children;
  c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
  WindowTreeChanged();
}

// Inserts hwnd after `after` (HWND_TOP, HWND_BOTTOM or a sibling). Top-level windows
// without WS_EX_TOPMOST never go above topmost ones, and topmost ones stay above.
void ZOrderInsert(Window *parent, HWND hwnd, HWND after) {
  // The list runs from the top of the Z order to the bottom. The window is taken out first, so
  // that it cannot be listed twice and positions are counted without it.
  auto &c = parent->children;
  ZOrderRemove(parent, hwnd);
  Window *w = Get(hwnd);
  bool topLevel = parent == Desktop();
  size_t pos;
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    pos = 0;
  } else if (after == HWND_BOTTOM) {
    pos = c.size();
  } else {
    auto it = std::find(c.begin(), c.end(), after);
    // A sibling that is not in the list counts as HWND_TOP.
    pos = it == c.end() ? 0 : static_cast<size_t>(it - c.begin()) + 1;
  }
  // Keeps the topmost windows together at the front. Raising the normal window A in [T, B, A],
  // with T topmost, leaves [T, B]; firstNormal is 1, so position 0 becomes 1 and the result is [T,
  // A, B]. A topmost window sent to the bottom stops at firstNormal, still above the normal ones.
  if (topLevel && w) {
    size_t firstNormal = 0;
    while (firstNormal < c.size() && Get(c[firstNormal]) &&
           (Get(c[firstNormal])->exStyle & WS_EX_TOPMOST))
      ++firstNormal;
    if (w->exStyle & WS_EX_TOPMOST)
      pos = std::min(pos, firstNormal);
    else
      pos = std::max(pos, firstNormal);
  }
  c.insert(c.begin() + static_cast<ptrdiff_t>(std::min(pos, c.size())), hwnd);
}

// All windows of the tree in creation-independent order (for searches).
std::vector<HWND> AllWindows() {
  // The desktop and the message root are in the result too, and the order is that of the hash map.
  std::vector<HWND> out;
  for (auto &kv : S().windows)
    if (!kv.second->destroyed) out.push_back(kv.second->hwnd);
  return out;
}

// The name is either a text, compared without ASCII case, or an atom packed into the pointer. The
// class found keeps its address when others are registered, because the list holds it by
// unique_ptr. Call with the lock held.
Class *FindClass(LPCWSTR name, HINSTANCE instance) {
  (void)instance;  // one process, one module namespace: names are unique
  if (!name) return nullptr;
  for (auto &c : S().classes) {
    if (IS_INTRESOURCE(name)) {
      if (c->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))) return c.get();
    } else if (qv::StrICmpAscii(c->name.c_str(), name) == 0) {
      return c.get();
    }
  }
  return nullptr;
}

}  // namespace qv::win::detail

using namespace qv::win::detail;

// Uses the global atom table, so equal names give equal numbers whoever asks. Names packed as
// integers and empty names are refused, leaving 0 to mean failure.
UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || IS_INTRESOURCE(name) || !*name) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return GlobalAddAtomW(name);
}

// ---- Classes ---------------------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW *wc) {
  // The size must match exactly, and both extra sizes must lie between 0 and 40000.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || wc->cbClsExtra < 0 ||
      wc->cbWndExtra < 0 || wc->cbClsExtra > 40000 || wc->cbWndExtra > 40000) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Lock lock(Mutex());
  // The instance does not separate classes, so a name can be taken only once in the process.
  if (FindClass(wc->lpszClassName, wc->hInstance)) {
    SetError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_unique<Class>();
  if (IS_INTRESOURCE(wc->lpszClassName)) {
    // A class registered by number gets a readable name for GetClassNameW: atom 123 becomes
    // "#123".
    c->atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(wc->lpszClassName));
    c->name = u"#" + qv::Widen(std::to_string(c->atom));
  } else {
    c->name = wc->lpszClassName;
    c->atom = GlobalAddAtomW(wc->lpszClassName);
    if (!c->atom) return 0;
  }
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->iconSm = wc->hIconSm;
  c->cursor = wc->hCursor;
  c->brush = wc->hbrBackground;
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) {
    // The text is copied, so the caller may free its own. menuName points into the copy and stays
    // right when the class list grows, as the Class itself does not move.
    c->menuNameText = wc->lpszMenuName;
    c->menuName = c->menuNameText.c_str();
  } else {
    // A null or an integer resource id is kept as it is.
    c->menuName = wc->lpszMenuName;
  }
  // The class's extra bytes start as zero and are shared by all its windows.
  c->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
  // Taken out before the move, after which c is empty.
  ATOM atom = c->atom;
  S().classes.push_back(std::move(c));
  return atom;
}

ATOM RegisterClassW(const WNDCLASSW *wc) {
  if (!wc) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The older structure has no small icon, so that field is null.
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                 wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                 wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  Lock lock(Mutex());
  Class *c = FindClass(className, instance);
  // A system class is reported as if it did not exist, which keeps callers from removing it.
  if (!c || c->system) {
    SetError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Windows hold a plain pointer to their class, so it has to outlive them.
  if (c->windows > 0) {
    SetError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  auto &v = S().classes;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it->get() == c) {
      // Gives back the atom that registration by a text name had added.
      GlobalDeleteAtom(c->atom);
      v.erase(it);
      break;
    }
  }
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW *wc) {
  if (!wc) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Lock lock(Mutex());
  Class *c = FindClass(className, instance);
  if (!c) {
    SetError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hIconSm = c->iconSm;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->brush;
  wc->lpszMenuName = c->menuName;
  // The caller's own name pointer is handed back, so its spelling may differ in case from the
  // registered name.
  wc->lpszClassName = className;
  // The atom serves as the non-zero result.
  return c->atom;
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW *wc) {
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof(ex);
  // Works through the larger structure and copies all but the size and the small icon.
  if (!wc || !GetClassInfoExW(instance, className, &ex)) return FALSE;
  *wc = {ex.style, ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra,   ex.hInstance,
         ex.hIcon, ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
  return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int count) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w || !buffer || count <= 0) {
    SetError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The two root windows have no class, so they get fixed names.
  std::u16string name = w->cls ? w->cls->name : (w == Desktop() ? u"#32769" : u"Message");
  // One unit is kept for the null: with a buffer of 5, "QvClassA" gives "QvCl" and the result 4.
  size_t n = std::min(name.size(), static_cast<size_t>(count - 1));
  std::memcpy(buffer, name.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return static_cast<int>(n);
}

// Checks that the whole value lies inside the extra bytes: 8 bytes at index 4 of 8 would end at 12
// and are refused. It changes nothing but the error code, so callers return 0 at once.
static bool ExtraAccess(std::vector<uint8_t> &bytes, int index, size_t size) {
  if (index < 0 || static_cast<size_t>(index) + size > bytes.size()) {
    SetError(ERROR_INVALID_INDEX);
    return false;
  }
  return true;
}

// Changes the class of the window and so what all its windows share. Indexes from 0 address the
// class's extra bytes, negative ones name a field. The former value is returned, and 0 may be such
// a value as well as a failure.
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w || !w->cls) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  Class *c = w->cls;
  ULONG_PTR old = 0;
  if (index >= 0) {
    if (!ExtraAccess(c->extra, index, sizeof(LONG_PTR))) return 0;
    // Copied by bytes, because any offset is allowed, aligned or not.
    std::memcpy(&old, &c->extra[index], sizeof old);
    std::memcpy(&c->extra[index], &value, sizeof value);
    return old;
  }
  switch (index) {
    case GCLP_HBRBACKGROUND:
      old = reinterpret_cast<ULONG_PTR>(c->brush);
      c->brush = reinterpret_cast<HBRUSH>(value);
      break;
    case GCLP_HCURSOR:
      old = reinterpret_cast<ULONG_PTR>(c->cursor);
      c->cursor = reinterpret_cast<HCURSOR>(value);
      break;
    case GCLP_HICON:
      old = reinterpret_cast<ULONG_PTR>(c->icon);
      c->icon = reinterpret_cast<HICON>(value);
      break;
    case GCLP_HICONSM:
      old = reinterpret_cast<ULONG_PTR>(c->iconSm);
      c->iconSm = reinterpret_cast<HICON>(value);
      break;
    case GCLP_HMODULE:
      old = reinterpret_cast<ULONG_PTR>(c->instance);
      c->instance = reinterpret_cast<HINSTANCE>(value);
      break;
    case GCLP_WNDPROC:
      old = reinterpret_cast<ULONG_PTR>(c->proc);
      // Reaches only windows created from now on; existing ones have their own copy of the
      // procedure.
      c->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GCL_STYLE:
      old = c->style;
      c->style = static_cast<UINT>(value);
      WindowTreeChanged();
      break;
    case GCL_CBWNDEXTRA:
      old = static_cast<ULONG_PTR>(c->wndExtra);
      // Applies to later windows too, as each window's bytes were allocated at its creation.
      c->wndExtra = static_cast<int>(value);
      break;
    default:
      SetError(ERROR_INVALID_INDEX);
      return 0;
  }
  return old;
}

// Reads the same fields as SetClassLongPtrW sets, and also the menu name, the class extra size and
// the atom, which the setter refuses.
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w || !w->cls) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  Class *c = w->cls;
  if (index >= 0) {
    if (!ExtraAccess(c->extra, index, sizeof(LONG_PTR))) return 0;
    ULONG_PTR v;
    std::memcpy(&v, &c->extra[index], sizeof v);
    return v;
  }
  switch (index) {
    case GCLP_HBRBACKGROUND:
      return reinterpret_cast<ULONG_PTR>(c->brush);
    case GCLP_HCURSOR:
      return reinterpret_cast<ULONG_PTR>(c->cursor);
    case GCLP_HICON:
      return reinterpret_cast<ULONG_PTR>(c->icon);
    case GCLP_HICONSM:
      return reinterpret_cast<ULONG_PTR>(c->iconSm);
    case GCLP_HMODULE:
      return reinterpret_cast<ULONG_PTR>(c->instance);
    case GCLP_WNDPROC:
      return reinterpret_cast<ULONG_PTR>(c->proc);
    case GCLP_MENUNAME:
      return reinterpret_cast<ULONG_PTR>(c->menuName);
    case GCL_STYLE:
      return c->style;
    case GCL_CBWNDEXTRA:
      return static_cast<ULONG_PTR>(c->wndExtra);
    case GCL_CBCLSEXTRA:
      return static_cast<ULONG_PTR>(c->clsExtra);
    case GCW_ATOM:
      return c->atom;
    default:
      SetError(ERROR_INVALID_INDEX);
      return 0;
  }
}

DWORD GetClassLongW(HWND hwnd, int index) {
  return static_cast<DWORD>(GetClassLongPtrW(hwnd, index));
}
WORD GetClassWord(HWND hwnd, int index) { return static_cast<WORD>(GetClassLongPtrW(hwnd, index)); }

// ---- Creation and destruction ----------------------------------------------------------

namespace {

// Reports a child's creation or destruction to its parent, then to that parent's parent, as long
// as each window on the way is a child without WS_EX_NOPARENTNOTIFY. It stops below the desktop.
void SendParentNotify(HWND hwnd, UINT event) {
  HWND child = hwnd;
  for (;;) {
    HWND parent;
    LPARAM lp;
    {
      Lock lock(Mutex());
      Window *w = Get(child);
      if (!w || (w->style & (WS_CHILD | WS_POPUP)) != WS_CHILD ||
          (w->exStyle & WS_EX_NOPARENTNOTIFY))
        return;
      parent = w->parent;
      // Handle and id are those of the first window at every level, so a grandparent learns which
      // window it was and not which child passed it on.
      lp = reinterpret_cast<LPARAM>(hwnd);
      if (!Get(parent) || parent == Desktop()->hwnd) return;
    }
    WPARAM wp = MAKEWPARAM(event, static_cast<WORD>(GetWindowLongPtrW(hwnd, GWLP_ID)));
    // Sent after the block has released the lock, as the parent's procedure may run any code.
    SendMessageW(parent, WM_PARENTNOTIFY, wp, lp);
    child = parent;
  }
}

// WS_EX_WINDOWEDGE is computed and not taken from the caller. A dialog frame in the extended style
// sets it; otherwise WS_DLGFRAME or WS_THICKFRAME does, unless WS_EX_STATICEDGE is there. All
// other bits pass unchanged.
DWORD FixExStyle(DWORD style, DWORD exStyle) {
  if ((exStyle & WS_EX_DLGMODALFRAME) ||
      (!(exStyle & WS_EX_STATICEDGE) && (style & (WS_DLGFRAME | WS_THICKFRAME))))
    exStyle |= WS_EX_WINDOWEDGE;
  else
    exStyle &= ~WS_EX_WINDOWEDGE;
  return exStyle;
}

}  // namespace

// Builds the window under the lock, then sends the creation messages with the lock released. A
// hook or procedure may destroy the window at any of these steps, so the code looks the handle up
// again and returns null when it is gone. The order is visible to programs: CBT hook, size limits,
// WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, the notice to the parent and last the
// showing.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  auto queue = ThisQueuePtr();
  Window *w;
  HWND hwnd;
  CREATESTRUCTW cs{};
  HWND owner = nullptr;
  bool messageOnly = parent == HWND_MESSAGE;
  {
    Lock lock(Mutex());
    Class *cls = FindClass(className, instance);
    if (!cls) {
      SetError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    Window *parentWin = nullptr;
    // HWND_MESSAGE is tested first, so it decides the parent even when WS_CHILD is set.
    if (messageOnly) {
      parentWin = MessageRoot();
    } else if (style & WS_CHILD) {
      parentWin = Get(parent);
      if (!parentWin) {
        // A bad parent handle and a missing one give different errors.
        SetError(parent ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
    } else {
      if (parent) {
        Window *p = Get(parent);
        if (!p) {
          SetError(ERROR_INVALID_WINDOW_HANDLE);
          return nullptr;
        }
        Window *root = RootOf(p);
        // The owner is always a root: when a button is passed as the parent, the window that
        // contains it becomes the owner. Passing the desktop means no owner.
        owner = root && root != Desktop() ? root->hwnd : nullptr;
      }
      parentWin = Desktop();
    }
    bool overlapped = (style & (WS_CHILD | WS_POPUP)) == 0;
    // With neither WS_CHILD nor WS_POPUP the window is overlapped and gets a caption whether asked
    // for or not. This comes before FixExStyle, which looks at the frame bits.
    if (overlapped) style |= WS_CLIPSIBLINGS | WS_CAPTION;
    exStyle = FixExStyle(style, exStyle);

    if (overlapped && !messageOnly) {
      DefaultOverlappedRect(&x, &y, &width, &height);
    } else {
      // Outside overlapped windows there is no default placement, so a default x clears y too, and
      // a default width clears the height.
      if (x == CW_USEDEFAULT) x = y = 0;
      if (width == CW_USEDEFAULT) width = height = 0;
    }
    if (width < 0) width = 0;
    if (height < 0) height = 0;

    w = NewWindow();
    hwnd = w->hwnd;
    w->cls = cls;
    // Keeps the class from being unregistered; FreeWindow or the end of the thread takes it back.
    ++cls->windows;
    w->queue = queue;
    // The window starts hidden. The local `style` still has WS_VISIBLE and leads to ShowWindow at
    // the very end, when the window is complete.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    // A copy, so one window can be subclassed without touching the class or its other windows.
    w->proc = cls->proc;
    w->instance = instance;
    w->parent = parentWin->hwnd;
    w->owner = owner;
    w->messageOnly = messageOnly;
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    // The menu argument has two meanings: for a child it is the numeric id, otherwise a menu
    // handle.
    if (style & WS_CHILD)
      w->id = reinterpret_cast<LONG_PTR>(menu);
    else
      w->menu = menu;
    SetRect(&w->rcWindow, x, y, x + width, y + height);
    // Until WM_NCCALCSIZE is answered the client area is the whole window.
    w->rcClient = w->rcWindow;
    w->normalRect = w->rcWindow;
    w->dpi = 96;
    if (!(style & WS_CHILD)) {
      // The screen under the window's centre decides its DPI; children take that of their parent.
      POINT c{x + width / 2, y + height / 2};
      w->dpi = DpiAt(c);
    } else {
      w->dpi = parentWin->dpi;
    }
    // Windows without WS_CHILD are listed at once. A child is linked only after it has accepted
    // WM_NCCREATE, so its parent does not list a refused one.
    if (!(style & WS_CHILD)) ZOrderInsert(parentWin, hwnd, HWND_TOP);

    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = messageOnly ? HWND_MESSAGE : (style & WS_CHILD ? parent : owner);
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
  }

  // For refusals after the handle exists: the window goes through normal destruction, which undoes
  // the counts and links made above.
  auto fail = [&]() -> HWND {
    DestroyWindow(hwnd);
    return nullptr;
  };

  if (HasHook(WH_CBT)) {
    CBT_CREATEWNDW cbt{&cs, (style & WS_CHILD) ? HWND_BOTTOM : HWND_TOP};
    // The hook may change position and size in cs; the copy shows whether it did.
    CREATESTRUCTW before = cs;
    if (CallHooks(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd),
                  reinterpret_cast<LPARAM>(&cbt))) {
      {
        // Refused: the window goes without a word to its procedure.
        Lock lock(Mutex());
        // The class's procedure has not seen this window yet. With the default procedure in its
        // place it does not get the messages of the destruction either.
        if (Window *ww = Get(hwnd)) ww->proc = &DefWindowProcW;
      }
      return fail();
    }
    if (!IsWindow(hwnd)) return nullptr;
    if (cs.x != before.x || cs.y != before.y || cs.cx != before.cx || cs.cy != before.cy) {
      Lock lock(Mutex());
      if (Window *ww = Get(hwnd)) {
        // Negative sizes from the hook count as 0. Client and normal rectangles follow, as no
        // frame has been computed yet.
        SetRect(&ww->rcWindow, cs.x, cs.y, cs.x + std::max(0, cs.cx), cs.y + std::max(0, cs.cy));
        ww->rcClient = ww->rcWindow;
        ww->normalRect = ww->rcWindow;
        WindowTreeChanged();
      }
    }
  }

  // Only windows with a sizing frame and overlapped ones are held to the size limits.
  if ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) {
    MINMAXINFO mmi;
    GetMinMaxInfo(hwnd, &mmi);
    // The maximum is applied first and the minimum last, so the minimum wins if they conflict. A
    // width of 50 with a minimum of 120 becomes 120.
    int cx = std::max<int>(std::min<int>(cs.cx, mmi.ptMaxTrackSize.x), mmi.ptMinTrackSize.x);
    int cy = std::max<int>(std::min<int>(cs.cy, mmi.ptMaxTrackSize.y), mmi.ptMinTrackSize.y);
    if (cx != cs.cx || cy != cs.cy) {
      Lock lock(Mutex());
      if (Window *ww = Get(hwnd)) {
        SetRect(&ww->rcWindow, cs.x, cs.y, cs.x + cx, cs.y + cy);
        ww->rcClient = ww->rcWindow;
        ww->normalRect = ww->rcWindow;
        WindowTreeChanged();
      }
      // WM_NCCREATE and WM_CREATE pass cs on, so it has to show the corrected size.
      cs.cx = cx;
      cs.cy = cy;
    }
  }
  if (!IsWindow(hwnd)) return nullptr;

  // A zero answer refuses the window.
  if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) return fail();
  {
    Lock lock(Mutex());
    Window *ww = Get(hwnd);
    if (!ww) return nullptr;
    // Children go to the bottom, so the first one created stays in front. A message-only window
    // that is not a child goes to the top of its root.
    if (style & WS_CHILD)
      ZOrderInsert(Get(ww->parent), hwnd, HWND_BOTTOM);
    else if (messageOnly)
      ZOrderInsert(MessageRoot(), hwnd, HWND_TOP);
  }

  RECT rc;
  {
    Lock lock(Mutex());
    Window *ww = Get(hwnd);
    if (!ww) return nullptr;
    // The procedure works on this copy, so no lock is needed while the message runs; the result is
    // checked before it is stored.
    rc = ww->rcWindow;
  }
  SendMessageW(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rc));
  {
    Lock lock(Mutex());
    Window *ww = Get(hwnd);
    if (!ww) return nullptr;
    RECT wr = ww->rcWindow;
    // The client area cannot lie outside the window.
    rc.left = std::clamp(rc.left, wr.left, wr.right);
    // Limited by the left edge just corrected, so the width cannot become negative. The bottom
    // edge is treated the same way.
    rc.right = std::clamp(rc.right, rc.left, wr.right);
    rc.top = std::clamp(rc.top, wr.top, wr.bottom);
    rc.bottom = std::clamp(rc.bottom, rc.top, wr.bottom);
    ww->rcClient = rc;
    WindowTreeChanged();
    // The surface is set up before WM_CREATE, the first message in which programs usually set up
    // their window.
    if (IsTopLevel(ww)) EnsureSurface(ww);
  }

  // Only -1 refuses the window here, while 0 is the normal answer; WM_NCCREATE works the other way
  // round.
  if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) return fail();
  if (!IsWindow(hwnd)) return nullptr;

  RECT client;
  {
    Lock lock(Mutex());
    Window *ww = Get(hwnd);
    if (!ww) return nullptr;
    // Read again, because WM_CREATE may have moved or resized the window.
    client = ww->rcClient;
    ww->created = true;
  }
  // Sent directly, as the rectangles were set without SetWindowPos and no other message has told
  // the window its size and place. WM_MOVE gives the client corner relative to the parent's client
  // area.
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED,
               MAKELPARAM(client.right - client.left, client.bottom - client.top));
  SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));

  if (style & (WS_MINIMIZE | WS_MAXIMIZE)) {
    {
      Lock lock(Mutex());
      // The bits are cleared so that ShowWindow starts from a restored window and carries out the
      // change itself.
      if (Window *ww = Get(hwnd)) ww->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    }
    ShowWindow(hwnd, (style & WS_MINIMIZE) ? SW_MINIMIZE : SW_MAXIMIZE);
    // The state change must not show the window yet.
    if (!(style & WS_VISIBLE)) {
      Lock lock(Mutex());
      if (Window *ww = Get(hwnd)) ww->style &= ~WS_VISIBLE;
      WindowTreeChanged();
    }
  }

  // The parent hears of the child after its WM_CREATE and before it is shown.
  SendParentNotify(hwnd, WM_CREATE);
  if (!IsWindow(hwnd)) return nullptr;

  {
    bool top;
    {
      Lock lock(Mutex());
      Window *ww = Get(hwnd);
      top = ww && IsTopLevel(ww);
    }
    // Only top-level windows are announced, and without the lock, as the presenter is foreign
    // code.
    if (top) Presenter()->WindowCreated(hwnd);
  }

  if (style & WS_VISIBLE) {
    int cmd = SW_SHOW;
    if (style & WS_MINIMIZE)
      cmd = SW_SHOWMINIMIZED;
    else if (style & WS_MAXIMIZE)
      cmd = SW_SHOWMAXIMIZED;
    ShowWindow(hwnd, cmd);
  }
  // Showing runs the window's procedure too, which may have destroyed it.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

namespace {

// Sends WM_DESTROY to the window first and then to its children, so a parent can still reach its
// children while it handles the message. The child list is copied because handlers may change it.
void SendDestroyMessages(HWND hwnd) {
  ClipboardOwnerDestroying(hwnd);
  CaretWindowDestroyed(hwnd);
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return;
    kids = w->children;
  }
  for (HWND c : kids)
    if (IsWindow(c)) SendDestroyMessages(c);
}

// The second pass over the tree frees the children first, so WM_NCDESTROY reaches a window after
// its descendants are gone. After that message everything that refers to the window is cut and its
// memory released.
void FreeWindow(HWND hwnd) {
  std::vector<HWND> kids;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return;
    kids = w->children;
  }
  for (HWND c : kids) FreeWindow(c);
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  {
    HMENU menu = nullptr;
    {
      Lock lock(Mutex());
      Window *w = Get(hwnd);
      if (w && !(w->style & WS_CHILD)) menu = w->menu;
      // The menu is taken off the window under the lock and then handled without it. Children are
      // left out, as their menu argument was stored as the id.
      if (w) w->menu = nullptr;
    }
    MenusWindowDestroyed(hwnd, menu);
  }
  bool top = false;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return;
    // Noted now, as the window no longer exists when the presenter is told.
    top = IsTopLevel(w);
    WindowDestroyedInput(hwnd);
    if (Window *p = Get(w->parent)) ZOrderRemove(p, hwnd);
    // Owned windows lose their owner; the desktop no longer lists the window.
    for (auto &kv : S().windows)
      if (kv.second->owner == hwnd) kv.second->owner = nullptr;
    if (w->queue) {
      // Timers and posted messages for this handle would otherwise be delivered to a window that
      // is gone.
      auto &t = w->queue->timers;
      t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer &tm) { return tm.hwnd == hwnd; }),
              t.end());
      auto &pm = w->queue->posted;
      pm.erase(std::remove_if(pm.begin(), pm.end(), [&](const MSG &m) { return m.hwnd == hwnd; }),
               pm.end());
    }
    PaintDestroyed(w);
    if (w->cls) --w->cls->windows;
    w->destroyed = true;
    // Frees the object, so w must not be used below this line.
    EraseWindow(hwnd);
  }
  if (top) Presenter()->WindowDestroyed(hwnd);
}

}  // namespace

// Destroys a window of the calling thread with its children and the windows it owns. First come
// the hook and the notice to the parent, then hiding, owned windows, activation, capture and
// focus, and only then the two destroy messages. After steps that run other code the handle is
// checked again; a window already gone counts as success.
BOOL DestroyWindow(HWND hwnd) {
  bool isChild;
  bool visible;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w || w == Desktop() || w == MessageRoot()) {
      SetError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // A queue belongs to one thread, so this refuses calls from another thread.
    if (w->queue.get() != &ThisQueue()) {
      SetError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A handler that destroys its window again during the destruction gets TRUE, and the outer
    // call finishes the work.
    if (w->destroying) return TRUE;
  }
  if (HasHook(WH_CBT) && CallHooks(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0))
    return FALSE;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    // The hook ran without the lock and may have destroyed the window or begun to.
    if (!w) return TRUE;
    if (w->destroying) return TRUE;
    w->destroying = true;
    // Kept for the rest of the function, so that a handler changing the style cannot switch the
    // path halfway.
    isChild = (w->style & (WS_CHILD | WS_POPUP)) == WS_CHILD;
    visible = (w->style & WS_VISIBLE) != 0;
  }
  if (isChild) SendParentNotify(hwnd, WM_DESTROY);
  if (!IsWindow(hwnd)) return TRUE;

  if (visible) {
    if (isChild)
      ShowWindow(hwnd, SW_HIDE);
    else
      SetWindowPosImpl(hwnd, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  }
  if (!IsWindow(hwnd)) return TRUE;

  if (!isChild) {
    // Owned windows go first.
    for (;;) {
      // Searches from the start each round, because destroying one window runs handlers that may
      // add or remove others.
      HWND owned = nullptr;
      {
        Lock lock(Mutex());
        for (HWND c : Desktop()->children) {
          Window *o = Get(c);
          if (o && o->owner == hwnd && !o->destroying) {
            if (o->queue.get() == &ThisQueue()) {
              owned = c;
              break;
            }
            // A window of another thread cannot be destroyed from here, so it stays and only loses
            // its owner.
            o->owner = nullptr;
          }
        }
      }
      if (!owned) break;
      DestroyWindow(owned);
    }
  }
  // Activation moves on before WM_DESTROY, while this window can still receive the messages about
  // losing it.
  ActivateOtherWindow(hwnd);
  ReleaseCaptureFor(hwnd);
  {
    // Focus inside a dying child moves to its parent; inside a dying top-level it is lost.
    HWND focus;
    HWND parent;
    {
      Lock lock(Mutex());
      focus = ThisQueue().focus;
      parent = Get(hwnd) ? Get(hwnd)->parent : nullptr;
    }
    // Includes focus on a descendant, which is about to go as well.
    if (focus && (focus == hwnd || IsChild(hwnd, focus)))
      SetFocusWindow(isChild ? parent : nullptr);
  }
  if (!IsWindow(hwnd)) return TRUE;
  SendDestroyMessages(hwnd);
  if (!IsWindow(hwnd)) return TRUE;
  FreeWindow(hwnd);
  return TRUE;
}

// Still true while a window is being destroyed, up to the moment it is erased, and true for the
// two root windows.
BOOL IsWindow(HWND hwnd) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  return w != nullptr;
}

// ---- Window longs ----------------------------------------------------------------------

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // As for classes, indexes from 0 address the extra bytes and negative ones name a field.
  if (index >= 0) {
    if (!ExtraAccess(w->extra, index, sizeof(LONG_PTR))) return 0;
    LONG_PTR v;
    std::memcpy(&v, &w->extra[index], sizeof v);
    return v;
  }
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      // One index has two meanings: the parent for a child, the owner for other windows.
      if ((w->style & (WS_CHILD | WS_POPUP)) == WS_CHILD)
        return reinterpret_cast<LONG_PTR>(w->parent);
      return reinterpret_cast<LONG_PTR>(w->owner);
    case GWL_STYLE:
      // Passing through LONG extends the sign, so a style with WS_POPUP, the top bit, comes back
      // as a negative number.
      return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA:
      return w->userData;
    case GWLP_ID:
      return w->id;
    default:
      SetError(ERROR_INVALID_INDEX);
      return 0;
  }
}

// Has three paths. Styles are announced by messages before and after, the parent index changes the
// owner or calls SetParent, and the rest is a plain exchange under the lock. The result is the
// former value; 0 may also mean failure.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  LONG_PTR old = 0;
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    STYLESTRUCT ss;
    {
      Lock lock(Mutex());
      Window *w = Get(hwnd);
      if (!w) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
      ss.styleNew = static_cast<DWORD>(value);
      // The edge bit is computed again, so a caller cannot set or clear it directly.
      if (index == GWL_EXSTYLE) ss.styleNew = FixExStyle(w->style, ss.styleNew);
      if (w->queue.get() != &ThisQueue()) {
        SetError(ERROR_ACCESS_DENIED);
        return 0;
      }
    }
    old = static_cast<LONG>(ss.styleOld);
    // The procedure gets a pointer to ss and may change styleNew, so the value is stored only
    // afterwards.
    SendMessageW(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    {
      Lock lock(Mutex());
      Window *w = Get(hwnd);
      // The handler may have destroyed the window.
      if (!w) return 0;
      if (index == GWL_STYLE) {
        // WS_CHILD of a top-level window cannot be changed afterwards.
        w->style = ss.styleNew;
      } else {
        w->exStyle = ss.styleNew;
      }
      WindowTreeChanged();
    }
    SendMessageW(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    return old;
  }
  if (index == GWLP_HWNDPARENT) {
    HWND newOwner = reinterpret_cast<HWND>(value);
    bool child;
    {
      Lock lock(Mutex());
      Window *w = Get(hwnd);
      if (!w) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      child = (w->style & (WS_CHILD | WS_POPUP)) == WS_CHILD;
      if (!child) {
        old = reinterpret_cast<LONG_PTR>(w->owner);
        Window *o = Get(newOwner);
        // As at creation, the owner is the root of the given window. Null, an unknown handle and
        // the desktop all mean no owner.
        w->owner = o && o != Desktop() ? RootOf(o)->hwnd : nullptr;
        HWND owner = w->owner;
        bool top = IsTopLevel(w);
        // Released by hand, so the presenter is called without the lock; what it needs was copied
        // before.
        lock.unlock();
        if (top) Presenter()->OwnerChanged(hwnd, owner);
        return old;
      }
    }
    // For a child this is a real move to another parent, with all that SetParent does.
    return reinterpret_cast<LONG_PTR>(SetParent(hwnd, newOwner));
  }
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index >= 0) {
    if (!ExtraAccess(w->extra, index, sizeof(LONG_PTR))) return 0;
    std::memcpy(&old, &w->extra[index], sizeof old);
    std::memcpy(&w->extra[index], &value, sizeof value);
    return old;
  }
  switch (index) {
    case GWLP_WNDPROC:
      // Only the window's own thread may replace the procedure, as that thread runs it.
      if (w->queue.get() != &ThisQueue()) {
        SetError(ERROR_ACCESS_DENIED);
        return 0;
      }
      // The former procedure is returned so that a subclass can pass messages on to it.
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    default:
      SetError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG GetWindowLongW(HWND hwnd, int index) {
  // Reads 4 bytes, so with 16 extra bytes index 12 is valid here but not in GetWindowLongPtrW,
  // which needs 8.
  if (index >= 0) {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (!ExtraAccess(w->extra, index, sizeof(LONG))) return 0;
    LONG v;
    std::memcpy(&v, &w->extra[index], sizeof v);
    return v;
  }
  return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  if (index >= 0) {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (!ExtraAccess(w->extra, index, sizeof(LONG))) return 0;
    LONG old;
    std::memcpy(&old, &w->extra[index], sizeof old);
    std::memcpy(&w->extra[index], &value, sizeof value);
    return old;
  }
  // The value goes through DWORD, so a style with its top bit set is not sign-extended on the way.
  if (index == GWL_STYLE || index == GWL_EXSTYLE)
    return static_cast<LONG>(
        SetWindowLongPtrW(hwnd, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

// Only for the extra bytes: negative indexes name no field here and are refused by ExtraAccess.
WORD GetWindowWord(HWND hwnd, int index) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!ExtraAccess(w->extra, index, sizeof(WORD))) return 0;
  WORD v;
  std::memcpy(&v, &w->extra[index], sizeof v);
  return v;
}

WORD SetWindowWord(HWND hwnd, int index, WORD value) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!ExtraAccess(w->extra, index, sizeof(WORD))) return 0;
  WORD old;
  std::memcpy(&old, &w->extra[index], sizeof old);
  std::memcpy(&w->extra[index], &value, sizeof value);
  return old;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A subclass whose former procedure is null gets 0 instead of a crash. The procedure is called
  // directly, on the caller's thread.
  if (!proc) return 0;
  return proc(hwnd, msg, wParam, lParam);
}

// ---- Relations -------------------------------------------------------------------------

HWND GetDesktopWindow() {
  Lock lock(Mutex());
  return Desktop()->hwnd;
}

// Gives the parent of a child and the owner of a popup. An overlapped window gets null even if it
// has an owner; GetWindow with GW_OWNER tells that.
HWND GetParent(HWND hwnd) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (w->style & WS_CHILD) return w->parent == Desktop()->hwnd ? nullptr : w->parent;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (w == Desktop()) return nullptr;
  switch (flags) {
    case GA_PARENT:
      // The real parent, so a top-level window gives the desktop here, where GetParent gives its
      // owner or null.
      return w->parent;
    case GA_ROOT:
      return RootOf(w)->hwnd;
    case GA_ROOTOWNER: {
      Window *r = RootOf(w);
      // Goes from owner to owner, taking the root each time, until a window has none. A dialog
      // owned by a dialog owned by the main window gives the main window.
      for (;;) {
        Window *o = Get(r->owner);
        if (!o) break;
        r = RootOf(o);
      }
      return r->hwnd;
    }
    default:
      return nullptr;
  }
}

// Owner, first child and enabled popup come from the window itself or the desktop; the other
// commands work on the parent's child list, which runs from top to bottom. GW_HWNDNEXT therefore
// means the next lower sibling.
HWND GetWindow(HWND hwnd, UINT cmd) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (cmd == GW_OWNER) return w->owner;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_ENABLEDPOPUP) {
    // The desktop's list is in Z order, so this finds the uppermost matching popup.
    for (HWND c : Desktop()->children) {
      Window *o = Get(c);
      if (o && o->owner == hwnd && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return c;
    }
    return nullptr;
  }
  Window *p = Get(w->parent);
  // The two root windows have no parent and so no siblings.
  if (!p) return nullptr;
  auto &c = p->children;
  auto it = std::find(c.begin(), c.end(), hwnd);
  if (it == c.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST:
      return c.front();
    case GW_HWNDLAST:
      return c.back();
    case GW_HWNDNEXT:
      return it + 1 == c.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return it == c.begin() ? nullptr : *(it - 1);
    default:
      SetError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) hwnd = GetDesktopWindow();
  return GetWindow(hwnd, GW_CHILD);
}

HWND GetNextWindow(HWND hwnd, UINT cmd) { return GetWindow(hwnd, cmd); }

HWND GetLastActivePopup(HWND hwnd) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) return nullptr;
  // The stored handle may be out of date. Handles are not reused, so Get gives null for a dead
  // one, and the window itself is the answer.
  Window *p = Get(w->lastActivePopup);
  if (p && p->owner == hwnd && (p->style & WS_VISIBLE) && !(p->style & WS_DISABLED)) return p->hwnd;
  return hwnd;
}

// Climbs only while the window is a true child, so the search ends at a popup and an owned window
// is not a child of its owner. A window is not its own child.
BOOL IsChild(HWND parent, HWND hwnd) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  while (w && (w->style & (WS_CHILD | WS_POPUP)) == WS_CHILD) {
    if (w->parent == parent) return TRUE;
    w = Get(w->parent);
  }
  return FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  return w && IsVisibleChain(w);
}

BOOL IsWindowEnabled(HWND hwnd) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL IsIconic(HWND hwnd) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}

BOOL BringWindowToTop(HWND hwnd) {
  // Activation is not suppressed here, so SetWindowPos decides about it.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

int GetDlgCtrlID(HWND hwnd) { return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)); }

HWND GetDlgItem(HWND dialog, int id) {
  Lock lock(Mutex());
  Window *w = Get(dialog);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Looks at direct children only. If two share an id, the one higher in the Z order is found.
  for (HWND c : w->children) {
    Window *cw = Get(c);
    if (cw && static_cast<int>(cw->id) == id) return c;
  }
  SetError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
  return nullptr;
}

// Moves a window under another parent; null means the desktop and HWND_MESSAGE the message root. A
// visible window is hidden first and shown again at the new place. Apart from that the style
// stays, so a popup remains a popup under its new parent. The result is the former parent.
HWND SetParent(HWND child, HWND newParent) {
  HWND old;
  bool wasVisible;
  {
    Lock lock(Mutex());
    Window *w = Get(child);
    Window *np =
        newParent ? (newParent == HWND_MESSAGE ? MessageRoot() : Get(newParent)) : Desktop();
    if (!w || !np || w == Desktop()) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // Refuses a new parent that is the window itself or lies inside it, as that would close the
    // tree into a ring without a root.
    for (Window *a = np; a; a = Get(a->parent))
      if (a == w) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
    old = w->parent;
    wasVisible = (w->style & WS_VISIBLE) != 0;
  }
  // Hiding runs message handlers, so both windows are looked up again below.
  if (wasVisible) ShowWindow(child, SW_HIDE);
  {
    Lock lock(Mutex());
    Window *w = Get(child);
    Window *np =
        newParent ? (newParent == HWND_MESSAGE ? MessageRoot() : Get(newParent)) : Desktop();
    if (!w || !np) return nullptr;
    // Taken out of the old list before the parent changes; afterwards the old list could not be
    // found through w->parent.
    if (Window *op = Get(w->parent)) ZOrderRemove(op, child);
    // The window keeps its position relative to its parent's client area.
    w->parent = np->hwnd;
    w->messageOnly = np == MessageRoot();
    WindowTreeChanged();
    ZOrderInsert(np, child, HWND_TOP);
    // A child that becomes top-level has had no surface of its own so far.
    if (IsTopLevel(w)) EnsureSurface(w);
  }
  // Position and size are kept. The call brings the window to the top, and shows it only if it was
  // visible before.
  SetWindowPosImpl(child, HWND_TOP, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | (wasVisible ? SWP_SHOWWINDOW : 0));
  return old == Desktop()->hwnd ? GetDesktopWindow() : old;
}

// ---- Enumeration and lookup ------------------------------------------------------------

namespace {

// Returns a copy, so the enumeration can call foreign code without the lock while the real list
// changes.
std::vector<HWND> ChildrenOf(HWND parent) {
  Lock lock(Mutex());
  Window *w = Get(parent);
  return w ? w->children : std::vector<HWND>{};
}

// Visits each child and then its descendants. Windows that died since the list was copied are
// skipped, and a false from the callback ends the walk at every level.
bool EnumTree(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  for (HWND c : ChildrenOf(parent)) {
    if (!IsWindow(c)) continue;
    if (!proc(c, lParam)) return false;
    if (!EnumTree(c, proc, lParam)) return false;
  }
  return true;
}

// A null class or title matches anything. Class names are compared without ASCII case, titles
// exactly.
bool MatchClassAndName(Window *w, LPCWSTR className, LPCWSTR windowName) {
  if (className) {
    if (IS_INTRESOURCE(className)) {
      if (!w->cls || w->cls->atom != static_cast<ATOM>(reinterpret_cast<uintptr_t>(className)))
        return false;
    } else if (!w->cls || qv::StrICmpAscii(w->cls->name.c_str(), className) != 0) {
      return false;
    }
  }
  if (windowName && w->text != windowName) return false;
  return true;
}

}  // namespace

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  for (HWND c : ChildrenOf(GetDesktopWindow()))
    if (IsWindow(c) && !proc(c, lParam)) return FALSE;
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  // Without a parent only the top-level windows are listed, not their children.
  if (!parent) return EnumWindows(proc, lParam);
  return EnumTree(parent, proc, lParam) ? TRUE : FALSE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  // The matching handles are collected under the lock; the callback then runs without it.
  std::vector<HWND> mine;
  {
    Lock lock(Mutex());
    for (HWND c : Desktop()->children) {
      Window *w = Get(c);
      if (w && w->queue && w->queue->threadId == threadId) mine.push_back(c);
    }
  }
  for (HWND c : mine)
    if (IsWindow(c) && !proc(c, lParam)) return FALSE;
  return TRUE;
}

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  Lock lock(Mutex());
  Window *p = parent == HWND_MESSAGE ? MessageRoot() : (parent ? Get(parent) : Desktop());
  if (!p) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto &c = p->children;
  auto it = c.begin();
  // The search starts after this window, so passing the last result again finds the next match. It
  // has to be a direct child of the parent.
  if (childAfter) {
    it = std::find(c.begin(), c.end(), childAfter);
    if (it == c.end()) {
      SetError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    ++it;
  }
  for (; it != c.end(); ++it) {
    Window *w = Get(*it);
    if (w && MatchClassAndName(w, className, windowName)) return *it;
  }
  SetError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  return FindWindowExW(nullptr, nullptr, className, windowName);
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // All windows live in this process, so the id is the same for each.
  if (processId) *processId = static_cast<DWORD>(getpid());
  // The desktop and the message root belong to no thread and give 0.
  return w->queue ? w->queue->threadId : 0;
}

// ---- Text ------------------------------------------------------------------------------

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  // Text goes through messages, so a window can keep or compose it itself. The lock is not held
  // while the procedure runs.
  if (!IsWindow(hwnd)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return static_cast<BOOL>(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int count) {
  if (!buffer || count <= 0) return 0;
  // Makes the buffer an empty string in case the window is gone or does not answer.
  buffer[0] = 0;
  if (!IsWindow(hwnd)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(
      SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// Reads the stored text without sending WM_GETTEXT, so no window procedure runs.
int InternalGetWindowText(HWND hwnd, LPWSTR buffer, int count) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w || !buffer || count <= 0) return 0;
  size_t n = std::min(w->text.size(), static_cast<size_t>(count - 1));
  std::memcpy(buffer, w->text.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return static_cast<int>(n);
}

// ---- Properties ------------------------------------------------------------------------

namespace {

// A property has either a text name, with atom 0, or an atom. Text names are compared without
// ASCII case. The pointer is valid until the property list changes.
Prop *FindProp(Window *w, LPCWSTR name) {
  for (auto &p : w->props) {
    if (IS_INTRESOURCE(name)) {
      if (p.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))) return &p;
    } else if (qv::StrICmpAscii(p.name.c_str(), name) == 0) {
      return &p;
    }
  }
  return nullptr;
}

}  // namespace

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  if (!name) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // An existing name gets the new value, so a name occurs once per window.
  if (Prop *p = FindProp(w, name)) {
    p->data = data;
    return TRUE;
  }
  Prop p{};
  if (IS_INTRESOURCE(name)) {
    p.atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  } else {
    p.name = name;
    p.atom = 0;
  }
  // Only the handle is stored; neither replacing, removing nor destroying the window frees what it
  // refers to.
  p.data = data;
  w->props.push_back(std::move(p));
  return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
  if (!name) return nullptr;
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) return nullptr;
  Prop *p = FindProp(w, name);
  return p ? p->data : nullptr;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
  if (!name) return nullptr;
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) return nullptr;
  Prop *p = FindProp(w, name);
  if (!p) return nullptr;
  HANDLE d = p->data;
  // The vector is contiguous, so the pointer's distance from its start is the index to erase.
  w->props.erase(w->props.begin() + (p - w->props.data()));
  return d;
}

// ---- Information -----------------------------------------------------------------------

BOOL GetWindowInfo(HWND hwnd, WINDOWINFO *info) {
  if (!info) return FALSE;
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  info->rcWindow = ScreenWindowRect(w);
  info->rcClient = ScreenClientRect(w);
  info->dwStyle = w->style;
  info->dwExStyle = w->exStyle;
  Window *root = RootOf(w);
  // Reports 1 only for a root window that is active in the calling thread's queue.
  info->dwWindowStatus = root == w && ThisQueue().active == hwnd ? 1 : 0;
  // The borders are measured at the left and top: a window at (10, 10) with its client at (18, 41)
  // gives 8 and 31, caption included.
  info->cxWindowBorders = static_cast<UINT>(info->rcClient.left - info->rcWindow.left);
  info->cyWindowBorders = static_cast<UINT>(info->rcClient.top - info->rcWindow.top);
  info->atomWindowType = w->cls ? w->cls->atom : 0;
  info->wCreatorVersion = 0x0A00;
  return TRUE;
}

HINSTANCE GetWindowInstance(HWND hwnd) {
  return reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE));
}
