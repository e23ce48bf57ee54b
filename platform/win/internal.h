// Private state of the window system, shared by its source files.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/error.h"
#include "platform/kernel/sync.h"
#include "platform/win/presenter.h"
#include "platform/win/win.h"

namespace qv::win::detail {

// One lock guards the window tree, the classes and every queue. It is never held while a
// window procedure, timer procedure or presenter callback runs.
std::recursive_mutex &Mutex();
using Lock = std::unique_lock<std::recursive_mutex>;

// Clock, threads and errors come from the kernel library.
inline uint64_t NowMs() { return qv::Clock().TickCount64(); }
inline DWORD NowTick() { return static_cast<DWORD>(NowMs()); }
inline DWORD CurrentThreadId() { return ::GetCurrentThreadId(); }
inline void SetError(DWORD code) { ::SetLastError(code); }

struct Class {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSm = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH brush = nullptr;
  LPCWSTR menuName = nullptr;
  std::u16string menuNameText;
  std::vector<uint8_t> extra;
  int windows = 0;
  bool system = false;
};

struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  bool replied = false;
  bool notify = false;  // SendNotifyMessage: nobody waits
  struct Queue *sender = nullptr;
  std::function<LRESULT()> task;  // work run on the receiving thread instead of a message
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  uint64_t due;
  bool system = false;
};

// A mouse or keyboard event waiting in a thread's queue, turned into messages when read.
struct RawInput {
  bool mouse;
  UINT message;  // WM_MOUSEMOVE, WM_LBUTTONDOWN..., WM_KEYDOWN/WM_KEYUP/WM_SYSKEYDOWN..., WM_CHAR
  POINT pt;
  DWORD time;
  WPARAM wParam;     // mouse: wheel delta or X button; keyboard: virtual key or character
  LPARAM lParam;     // keyboard: the message's lParam bits
  HWND hwnd;         // keyboard target decided when queued
  WORD keys;         // MK_ state after the event
  uint64_t seq = 0;  // identifies the event while handlers re-enter the queue
};

struct Queue {
  DWORD threadId = 0;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<MSG> posted;
  std::deque<RawInput> input;
  std::vector<Timer> timers;
  std::condition_variable_any cv;
  bool quit = false;
  int quitCode = 0;
  bool alive = true;
  UINT wakeBits = 0;     // QS_ bits of what arrived since the last look
  UINT changedBits = 0;  // QS_ bits since the last GetQueueStatus
  // Per-thread input state.
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  BYTE keyState[256] = {};
  DWORD msgTime = 0;
  POINT msgPos = {0, 0};
  std::vector<std::shared_ptr<SentMessage>> receiving;  // sent messages being handled
  int inSendDepth = 0;
  // Double-click detection.
  UINT lastClickMsg = 0;
  HWND lastClickHwnd = nullptr;
  DWORD lastClickTime = 0;
  POINT lastClickPt = {0, 0};
  LRESULT lastClickHit = 0;
  // Mouse tracking.
  HWND trackHwnd = nullptr;
  DWORD trackFlags = 0;
  HWND lastMouseHwnd = nullptr;
  LRESULT lastMouseHit = HTNOWHERE;
  UINT_PTR nextTimerId = 0x7FF0;
  uint64_t nextInputSeq = 1;
  std::atomic<unsigned> signal{0};            // bumped by every Wake, read without the lock
  std::atomic<uint64_t> nextDue{UINT64_MAX};  // earliest timer, read without the lock
  std::shared_ptr<const WaitHook> waitHook;   // the desktop's loop runs where this queue blocks
};

// Fresh zeroed memory for a window surface, and its release (bytes as allocated). A large
// block comes as fresh pages, committed only when written, on huge-page boundaries where the
// system gives huge pages on request.
void *AllocateSurfaceMemory(size_t bytes);
void FreeSurfaceMemory(void *p, size_t bytes) noexcept;

// Storage for a window surface, whose elements are left as that zeroed memory holds them when
// the vector is made. A surface so costs the pages drawn on, not its full size. Made at its
// full size only: an element added within reserved room would not be zero.
template <class T>
struct SurfaceAllocator {
  using value_type = T;
  SurfaceAllocator() = default;
  template <class U>
  SurfaceAllocator(const SurfaceAllocator<U> &) noexcept {}
  T *allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T *>(AllocateSurfaceMemory(n * sizeof(T)));
  }
  void deallocate(T *p, size_t n) noexcept { FreeSurfaceMemory(p, n * sizeof(T)); }
  template <class U>
  void construct(U *p) noexcept {
    ::new (static_cast<void *>(p)) U;
  }
  template <class U, class... Args>
  void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const SurfaceAllocator &, const SurfaceAllocator &) { return true; }
};
using SurfacePixels = std::vector<uint32_t, SurfaceAllocator<uint32_t>>;

struct Prop {
  std::u16string name;
  ATOM atom;
  HANDLE data;
};

struct Window {
  HWND hwnd = nullptr;
  Class *cls = nullptr;
  std::shared_ptr<Queue> queue;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;  // the desktop for top-level windows
  HWND owner = nullptr;
  std::vector<HWND> children;  // Z order, topmost first
  RECT rcWindow = {};          // parent client coordinates
  RECT rcClient = {};          // parent client coordinates
  std::u16string text;
  std::vector<uint8_t> extra;
  std::vector<Prop> props;
  HMENU menu = nullptr;
  HICON iconBig = nullptr;
  HICON iconSmall = nullptr;
  HFONT font = nullptr;
  // Painting.
  HRGN update = nullptr;  // client coordinates; null when the client area is valid
  bool erase = false;
  bool ncPaint = false;
  bool internalPaint = false;
  bool redraw = true;
  bool inPaint = false;
  HRGN windowRgn = nullptr;
  // Visible regions derived for DCs, each for one set of clipping flags, valid while the
  // tree generation they were derived at is current (surface coordinates).
  struct KeptRegion {
    uint64_t generation = 0;
    DWORD flags = 0;
    HRGN rgn = nullptr;
  };
  KeptRegion kept[2];
  unsigned nextKept = 0;
  // Placement.
  RECT normalRect = {};
  POINT minPos = {-1, -1};
  POINT maxPos = {-1, -1};
  bool restoreToMaximized = false;
  bool placementValid = false;
  // State.
  bool destroying = false;
  bool destroyed = false;
  bool ncActive = false;
  bool created = false;
  bool messageOnly = false;
  UINT dpi = 96;
  HWND lastActivePopup = nullptr;
  bool hiddenByOwner = false;  // hidden while its owner is minimised
  // Surface (top-level windows).
  SurfacePixels pixels;
  int surfW = 0;
  int surfH = 0;
  // A DC has reached the surface (a visible region not empty): until then every pixel is
  // still zero.
  bool surfaceDrawn = false;
};

Window *Get(HWND hwnd);  // under the lock; null when not a window
Window *Desktop();
Window *MessageRoot();
bool IsTopLevel(const Window *w);  // parent is the desktop
Queue &ThisQueue();
std::shared_ptr<Queue> ThisQueuePtr();
std::shared_ptr<Queue> QueueForThread(DWORD threadId);
void Wake(Queue &q, UINT bits);
// Blocks the calling thread's queue (lock held on entry and exit) until it is signalled or
// timeoutMs (UINT64_MAX: none) passes; with a wait hook, the desktop's loop runs meanwhile.
void BlockQueue(Queue &q, Lock &lock, uint64_t timeoutMs);

// Geometry helpers (under the lock).
POINT ClientOrigin(const Window *w);  // screen position of the client area's top left
POINT WindowOrigin(const Window *w);  // screen position of the window rectangle's top left
RECT ScreenWindowRect(const Window *w);
RECT ScreenClientRect(const Window *w);
bool IsVisibleChain(const Window *w);
Window *RootOf(Window *w);

// Calls the window's procedure (never under the lock).
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs fn on the thread that owns q, waiting for it (at once when that is this thread).
LRESULT RunOnQueue(std::shared_ptr<Queue> q, std::function<LRESULT()> fn);
// The same, waiting at most timeoutMs; false when fn was not done by then (withdrawn when that
// thread had not taken it up; once taken up it runs to its end) or that thread has ended.
bool RunOnQueue(std::shared_ptr<Queue> q, std::function<LRESULT()> fn, UINT timeoutMs,
                LRESULT *result);
// Queues fn for the thread that owns q without waiting.
void PostTaskToQueue(std::shared_ptr<Queue> q, std::function<LRESULT()> fn);

// Non-client metrics at 96 DPI (Windows 10 values).
struct FrameMetrics {
  int captionHeight;  // SM_CYCAPTION
  int sizeFrame;      // SM_CXSIZEFRAME + SM_CXPADDEDBORDER
  int fixedFrame;     // SM_CXFIXEDFRAME (dialog frame)
  int border;         // SM_CXBORDER
  int edge;           // SM_CXEDGE
  int smallCaption;   // SM_CYSMCAPTION
  int menuHeight;     // SM_CYMENU
  int minTrackX;      // SM_CXMINTRACK
  int minTrackY;      // SM_CYMINTRACK
  int minimizedX;     // SM_CXMINIMIZED
  int minimizedY;     // SM_CYMINIMIZED
  int dragX;          // SM_CXDRAG
  int doubleClickX;   // SM_CXDOUBLECLK
  int doubleClickY;
  int captionButtonW;  // SM_CXSIZE
};
const FrameMetrics &Metrics();
// Colours for the frame drawing (COLORREF).
COLORREF FrameColor(int index);
// Frame thickness of a style, as AdjustWindowRectEx adds it.
RECT NonClientInsets(DWORD style, DWORD exStyle, bool menu);

// Geometry engine (geometry.cpp).
BOOL SetWindowPosImpl(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
void GetMinMaxInfo(HWND hwnd, MINMAXINFO *mmi);
void ZOrderInsert(Window *parent, HWND hwnd, HWND after);
void ZOrderRemove(Window *parent, HWND hwnd);

// Focus and activation (input.cpp).
bool ActivateWindow(HWND hwnd, bool mouse, bool focus);
void SetFocusWindow(HWND hwnd);
void ReleaseCaptureFor(HWND hwnd);
void WindowDestroyedInput(HWND hwnd);
void ActivateOtherWindow(HWND hwnd);
// Turns a queued raw input event into the message it stands for (asking WM_NCHITTEST);
// false when it is dropped. hit receives the hit-test code.
bool TranslateRawInput(const RawInput &raw, MSG *msg, LRESULT *hit);
// The side effects of taking the message from the queue (mouse activation, WM_SETCURSOR,
// double-click bookkeeping); false when the message is eaten.
bool AcceptRawInput(const RawInput &raw, const MSG &msg, LRESULT hit);
HWND GeometricWindowFromPoint(POINT pt, HWND skip);
HWND HitTestWindowFromPoint(POINT pt, LRESULT *hit);
void UpdateKeyStateFromMessage(Queue &q, const MSG &msg);

// Painting (paint.cpp).
// Every change to what visible regions are derived from calls this, under the lock: the tree
// and its Z order, a window's rectangles, WS_VISIBLE or a clipping style, a class's
// CS_PARENTDC, a window region, a surface's size, the locked window. Kept visible regions
// are then derived again.
void WindowTreeChanged();
void EnsureSurface(Window *w);
void PaintDestroyed(Window *w);
void InvalidateAfterMove(HWND hwnd, const RECT &oldScreen, bool wasVisible);
void InvalidateWindowTree(HWND hwnd, bool frame, bool erase);
HWND FindPaintWindow(Queue &q, HWND filter);
void SyncErase(HWND hwnd);  // sends pending WM_NCPAINT/WM_ERASEBKGND now
void DrawFrame(HWND hwnd, HDC hdc, bool active);

// Default window procedure pieces (defwnd.cpp).
LRESULT NcHitTest(HWND hwnd, POINT screen);
void NcCalcSize(Window *w, RECT *rect);
void SizeMoveLoop(HWND hwnd, WPARAM command, POINT start);

// Presenter notifications (a no-op without a presenter); call without the lock.
IPresenter *Presenter();
// Whether a presenter shows the windows on a desktop; call without the lock.
bool HasPresenter();

// Monitors (under the lock).
UINT DpiAt(POINT pt);
// The bounding rectangle of all monitors.
RECT VirtualScreenRect();
// Fills the CW_USEDEFAULT members of an overlapped window's creation rectangle: cascaded
// over the primary monitor's work area, three quarters of its width and height.
void DefaultOverlappedRect(int *x, int *y, int *cx, int *cy);

void UpdateNextDue(Queue &q);  // under the lock
bool MessageFilterMatch(UINT msg, UINT lo, UINT hi);
bool WindowFilterMatch(HWND msgHwnd, HWND filter);

}  // namespace qv::win::detail
