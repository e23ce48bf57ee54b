// Positions, sizes, show states, placement, coordinate mapping, monitors and DPI.
#include <algorithm>
#include <cstring>

#include "platform/base/rect.h"
#include "platform/base/utf16.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/region.h"
#include "platform/win/internal.h"

namespace qv::win::detail {

// The initialiser is positional, so its values must stay in the order in which FrameMetrics
// declares its fields. The static is built on the first call, which makes it usable from other
// static initialisers.
const FrameMetrics &Metrics() {
  static const FrameMetrics m{23, 8, 3, 1, 2, 23, 20, 136, 39, 160, 28, 4, 4, 4, 36};
  return m;
}

// Gives the thickness of the non-client area on each side at 96 DPI. It depends on the arguments
// and the metrics alone, so it needs no lock and works before a window exists, as
// AdjustWindowRectEx requires.
RECT NonClientInsets(DWORD style, DWORD exStyle, bool menu) {
  const FrameMetrics &m = Metrics();
  int frame = 0;
  // The frame kinds exclude each other, and the first match wins: a sizing frame hides a dialog
  // frame, which hides a plain border.
  if (style & WS_THICKFRAME)
    frame = m.sizeFrame;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    frame = m.fixedFrame;
  else if (style & WS_BORDER)
    frame = m.border;
  // The comparison is true when the static edge is set and the dialog frame is not, so a window
  // with both styles gets no extra pixel.
  if ((exStyle & (WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME)) == WS_EX_STATICEDGE) frame += 1;
  RECT r{frame, frame, frame, frame};
  // WS_CAPTION is two bits, WS_BORDER | WS_DLGFRAME, so both must be present. A nonzero test would
  // give a caption to a window that has just a border.
  if ((style & WS_CAPTION) == WS_CAPTION)
    r.top += (exStyle & WS_EX_TOOLWINDOW) ? m.smallCaption : m.captionHeight;
  if (menu) r.top += m.menuHeight;
  if (exStyle & WS_EX_CLIENTEDGE) {
    r.left += m.edge;
    r.top += m.edge;
    r.right += m.edge;
    r.bottom += m.edge;
  }
  return r;
}

// Fills in the default limits, then lets the window change them through WM_GETMINMAXINFO. The
// message is sent after the lock is released, because the handler may run arbitrary code. If the
// handle no longer resolves, mmi stays unwritten, so callers must check the window again before
// using the result.
void GetMinMaxInfo(HWND hwnd, MINMAXINFO *mmi) {
  RECT ins;
  RECT work;
  bool child;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return;
    ins = NonClientInsets(w->style, w->exStyle, false);
    child = (w->style & WS_CHILD) != 0;
    // A child maximises inside its parent's client area, shifted here to start at 0,0 because
    // child positions are relative to it. A lost parent gives an empty area.
    if (child) {
      Window *p = Get(w->parent);
      work = p ? p->rcClient : RECT{};
      OffsetRect(&work, -work.left, -work.top);
    } else {
      // GetMonitorInfoW and MonitorFromWindow take Mutex() again while it is held here, so the
      // mutex has to stay recursive.
      MONITORINFO mi{sizeof(mi), {}, {}, 0};
      GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &mi);
      // A popup without a caption may cover the whole monitor, task bar included; other top-level
      // windows stop at the work area. On the default monitor that is a height of 1080 against
      // 1040.
      work = ((w->style & WS_CAPTION) == WS_CAPTION || !(w->style & WS_POPUP)) ? mi.rcWork
                                                                               : mi.rcMonitor;
    }
  }
  const FrameMetrics &m = Metrics();
  int xinc = ins.left;
  // The left inset serves for both directions, because the top inset may also contain the caption.
  // The maximised window overhangs the area by its frame: with an inset of 4, a 1920x1040 work
  // area gives size 1928x1048 at -4,-4.
  int yinc = ins.left;
  mmi->ptReserved = {0, 0};
  mmi->ptMaxSize = {work.right - work.left + 2 * xinc, work.bottom - work.top + 2 * yinc};
  mmi->ptMaxPosition = {work.left - xinc, work.top - yinc};
  mmi->ptMinTrackSize = {m.minTrackX, m.minTrackY};
  mmi->ptMaxTrackSize = {32767, 32767};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(mmi));
}

}  // namespace qv::win::detail

using namespace qv::win::detail;

// ---- Monitors ----------------------------------------------------------------------------

namespace {

// One 1920x1080 monitor at 96 DPI with a 40-pixel task bar at the bottom.
const qv::win::MonitorConfig kDefaultMonitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96};

// The list is allocated once and not freed, so it stays valid while other statics are destroyed.
// It is never empty, since SetMonitors falls back to the default, and entry 0 is the primary
// monitor; code that uses front() or [0] relies on both.
std::vector<qv::win::MonitorConfig> &Monitors() {
  static auto *m = new std::vector<qv::win::MonitorConfig>{kDefaultMonitor};
  return *m;
}

int g_cascade = 0;  // the last cascade step used; restarts with the monitor layout

// A handle is an index in disguise, not a pointer: monitor 0 becomes 0x10001, so a valid handle is
// never null. After SetMonitors, a handle kept from before names whichever monitor now has that
// position in the list.
HMONITOR MonitorHandle(size_t i) {
  return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001 + i));
}

// Answers -1 for null and for handles beyond the current list. With one monitor, 0x10001 is
// accepted and 0x10002 is not. It reads the shared list, so hold Mutex() around the call and the
// use of the index.
int MonitorIndex(HMONITOR h) {
  auto v = reinterpret_cast<uintptr_t>(h);
  if (v < 0x10001 || v >= 0x10001 + Monitors().size()) return -1;
  return static_cast<int>(v - 0x10001);
}

// Squared distance from a point to a rectangle, 0 inside. The right and bottom edges are
// exclusive, hence the + 1: for a rectangle spanning x 0 to 1920, x = 1920 is 1 away and x = 1930
// is 11 away.
long DistanceSq(const RECT &r, POINT p) {
  long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
  long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

// While this is false, the DPI queries and DpiAt answer 96 whatever the monitors say, and
// SetMonitors sends no WM_DPICHANGED.
bool g_dpiAware = false;

}  // namespace

namespace qv::win {

// Replaces the layout under the lock, then handles the top-level windows one at a time, releasing
// the lock for each message. A null list or a count of 0 or less restores the default monitor.
void SetMonitors(const MonitorConfig *monitors, int count) {
  std::vector<HWND> affected;
  {
    Lock lock(Mutex());
    if (!monitors || count <= 0) {
      Monitors() = {kDefaultMonitor};
    } else {
      Monitors().assign(monitors, monitors + count);
    }
    g_cascade = 0;
    Desktop()->rcWindow = Desktop()->rcClient = VirtualScreenRect();
    WindowTreeChanged();
    // The handles are copied because WM_DPICHANGED handlers can create or destroy windows, which
    // would invalidate an iteration over the live child list.
    for (HWND h : Desktop()->children) affected.push_back(h);
  }
  // Windows whose monitor DPI changed are told so, with a rectangle scaled about its origin
  // (per-monitor aware processes only).
  if (!g_dpiAware) affected.clear();
  for (HWND h : affected) {
    UINT oldDpi;
    UINT newDpi;
    RECT r;
    {
      Lock lock(Mutex());
      Window *w = Get(h);
      // An earlier handler in this loop may have destroyed the window.
      if (!w) continue;
      oldDpi = w->dpi;
      r = w->rcWindow;
      // The monitor at the centre of the window decides its DPI, so a window straddling two
      // monitors follows the one that holds its middle.
      POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      newDpi = DpiAt(c);
      if (newDpi == oldDpi) continue;
      w->dpi = newDpi;
      // Descendants get the new DPI before the message goes out, so a handler that queries its
      // children already sees the new value. The explicit stack visits the whole subtree, and just
      // the top-level window is sent the message.
      std::vector<HWND> stack(w->children);
      while (!stack.empty()) {
        Window *c2 = Get(stack.back());
        stack.pop_back();
        if (!c2) continue;
        c2->dpi = newDpi;
        stack.insert(stack.end(), c2->children.begin(), c2->children.end());
      }
    }
    // For example, an 800x600 window going from 96 to 144 DPI is offered 1200x900 at the same
    // top-left corner. Nothing is resized here; applying the suggestion is up to whoever handles
    // the message.
    RECT suggested{
        r.left, r.top,
        r.left + MulDiv(r.right - r.left, static_cast<int>(newDpi), static_cast<int>(oldDpi)),
        r.top + MulDiv(r.bottom - r.top, static_cast<int>(newDpi), static_cast<int>(oldDpi))};
    SendMessageW(h, WM_DPICHANGED, MAKEWPARAM(newDpi, newDpi),
                 reinterpret_cast<LPARAM>(&suggested));
  }
}

void ResetMonitors() { SetMonitors(nullptr, 0); }

}  // namespace qv::win

namespace qv::win::detail {

// UnionRect ignores empty rectangles, so starting from an empty one does not pull the point 0,0
// into the result when no monitor covers it. Takes no lock itself; SetMonitors calls it with the
// lock held.
RECT VirtualScreenRect() {
  RECT all{};
  for (auto &m : Monitors()) UnionRect(&all, &all, &m.rect);
  return all;
}

void DefaultOverlappedRect(int *x, int *y, int *cx, int *cy) {
  const RECT &work = Monitors().front().work;
  int workW = work.right - work.left, workH = work.bottom - work.top;
  // CW_USEDEFAULT in the width replaces the height too, whatever it was: a 1920x1040 work area
  // gives 1440x780. The size has to be settled first, since the cascade check below depends on it.
  if (*cx == CW_USEDEFAULT) {
    *cx = workW * 3 / 4;
    *cy = workH * 3 / 4;
  }
  if (*x == CW_USEDEFAULT) {
    // Each new window one caption lower and to the right, ten steps, back to the corner
    // when the window would leave the work area.
    constexpr int kStep = 26;
    // The step is advanced before use, so the first window after a reset sits at offset 26, not 0.
    // For a 1440x780 window in a 1920x1040 area, step 9 gives 234 and still fits (1674 and 1014),
    // and the next step wraps to 0.
    g_cascade = (g_cascade + 1) % 10;
    int offset = kStep * g_cascade;
    // A negative size, such as a height still set to CW_USEDEFAULT, counts as 0 here.
    if (offset + std::max(*cx, 0) > workW || offset + std::max(*cy, 0) > workH) {
      g_cascade = 0;
      offset = 0;
    }
    *x = work.left + offset;
    *y = work.top + offset;
  }
}

// The nearest monitor is used, so a point off the desktop still has a DPI. The index lookup takes
// no lock, so callers need to hold Mutex(), as SetMonitors does.
UINT DpiAt(POINT pt) {
  HMONITOR m = MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST);
  int i = MonitorIndex(m);
  if (i < 0) return 96;
  return g_dpiAware ? Monitors()[static_cast<size_t>(i)].dpi : 96;
}
}  // namespace qv::win::detail

// The flags matter solely when the point lies on no monitor. The search tracks the nearest monitor
// as it goes; bestD = -1 means none measured yet, and the strict comparison keeps the earlier
// monitor on a tie.
HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
  Lock lock(Mutex());
  auto &v = Monitors();
  size_t best = 0;
  long bestD = -1;
  for (size_t i = 0; i < v.size(); ++i) {
    if (PtInRect(&v[i].rect, pt)) return MonitorHandle(i);
    long d = DistanceSq(v[i].rect, pt);
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
    }
  }
  if (flags == MONITOR_DEFAULTTONULL) return nullptr;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return MonitorHandle(0);
  return MonitorHandle(best);
}

// The monitor with the largest overlap wins. With two 1920-wide monitors side by side, a window
// from x 1800 to 2200 has 120 columns on the first and 280 on the second, so the second is chosen.
// Equal areas keep the earlier one.
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags) {
  if (!rect) return nullptr;
  Lock lock(Mutex());
  auto &v = Monitors();
  long bestArea = 0;
  int best = -1;
  for (size_t i = 0; i < v.size(); ++i) {
    RECT x;
    if (IntersectRect(&x, &v[i].rect, rect)) {
      long a = static_cast<long>(x.right - x.left) * (x.bottom - x.top);
      if (a > bestArea) {
        bestArea = a;
        best = static_cast<int>(i);
      }
    }
  }
  // Without any overlap, which includes an empty rectangle, the centre point decides and the flags
  // come into effect.
  if (best >= 0) return MonitorHandle(static_cast<size_t>(best));
  POINT c{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
  return MonitorFromPoint(c, flags);
}

// A child is judged by its top-level window, not by its own rectangle. A handle that does not
// resolve still yields a monitor unless MONITOR_DEFAULTTONULL was asked for.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint({0, 0}, flags);
    Window *root = RootOf(w);
    if (root->style & WS_MINIMIZE) {
      // A minimised window belongs to the monitor of its restored position.
      r = root->normalRect;
    } else {
      r = ScreenWindowRect(root);
    }
  }
  // An empty window has no area to compare, so its top-left corner stands for it.
  if (IsRectEmpty(&r)) {
    POINT p{r.left, r.top};
    return MonitorFromPoint(p, flags);
  }
  return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  // cbSize tells which of the two structures the caller passed, so it must be set before the call;
  // another value is refused without writing anything.
  if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW)))
    return FALSE;
  Lock lock(Mutex());
  int i = MonitorIndex(monitor);
  if (i < 0) return FALSE;
  auto &m = Monitors()[static_cast<size_t>(i)];
  info->rcMonitor = m.rect;
  info->rcWork = m.work;
  info->dwFlags = i == 0 ? MONITORINFOF_PRIMARY : 0;
  // The downcast is valid because cbSize has just confirmed the larger structure. Device names
  // count from 1, so monitor 0 is DISPLAY1, and the copy stops at 31 characters to leave room for
  // the terminator.
  if (info->cbSize == sizeof(MONITORINFOEXW)) {
    auto *ex = static_cast<MONITORINFOEXW *>(info);
    std::u16string name = u"\\\\.\\DISPLAY" + qv::Widen(std::to_string(i + 1));
    size_t n = std::min<size_t>(name.size(), 31);
    std::memcpy(ex->szDevice, name.data(), n * sizeof(WCHAR));
    ex->szDevice[n] = 0;
  }
  return TRUE;
}

// The monitors are copied under the lock and the callbacks run without it, so a callback may call
// back into this code. A callback that answers FALSE ends the enumeration and makes the whole call
// return FALSE.
BOOL EnumDisplayMonitors(HDC hdc, LPCRECT clip, MONITORENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<std::pair<HMONITOR, RECT>> list;
  {
    Lock lock(Mutex());
    for (size_t i = 0; i < Monitors().size(); ++i) {
      RECT r = Monitors()[i].rect;
      // With a clip, the callback receives the part of the monitor inside it, and monitors outside
      // it are skipped. The device context is passed through and does not limit the list.
      if (clip && !IntersectRect(&r, &r, clip)) continue;
      list.push_back({MonitorHandle(i), r});
    }
  }
  for (auto &e : list)
    if (!proc(e.first, hdc, &e.second, lParam)) return FALSE;
  return TRUE;
}

UINT GetDpiForWindow(HWND hwnd) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return g_dpiAware ? w->dpi : 96;
}

UINT GetDpiForSystem() {
  Lock lock(Mutex());
  return g_dpiAware ? Monitors()[0].dpi : 96;
}

// The DPI type is ignored, and both axes get the same value.
HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE, UINT *dpiX, UINT *dpiY) {
  if (!dpiX || !dpiY) return E_INVALIDARG;
  Lock lock(Mutex());
  int i = MonitorIndex(monitor);
  if (i < 0) return E_INVALIDARG;
  *dpiX = *dpiY = g_dpiAware ? Monitors()[static_cast<size_t>(i)].dpi : 96;
  return S_OK;
}

HRESULT SetProcessDpiAwareness(PROCESS_DPI_AWARENESS value) {
  Lock lock(Mutex());
  // The kinds of awareness are not told apart: each value except PROCESS_DPI_UNAWARE counts as
  // aware, and that one switches awareness off again.
  g_dpiAware = value != PROCESS_DPI_UNAWARE;
  return S_OK;
}

BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT value) {
  Lock lock(Mutex());
  g_dpiAware = value != DPI_AWARENESS_CONTEXT_UNAWARE;
  return TRUE;
}

BOOL SetProcessDPIAware() {
  Lock lock(Mutex());
  g_dpiAware = true;
  return TRUE;
}

BOOL IsProcessDPIAware() {
  Lock lock(Mutex());
  return g_dpiAware;
}

// ---- Rectangles and mapping ------------------------------------------------------------

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ScreenWindowRect(w);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // rcClient is kept in the parent's coordinates; the result is relative to the client area
  // itself, so its left and top are 0.
  SetRect(rect, 0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top);
  return TRUE;
}

// Grows a wanted client rectangle to the window rectangle around it. The left and top edges move
// outwards, so a rectangle starting at 0,0 comes back with negative coordinates when there is a
// frame.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  RECT in = NonClientInsets(style, exStyle, menu != FALSE);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
  return AdjustWindowRectEx(rect, style, menu, 0);
}

BOOL AdjustWindowRectExForDpi(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi) {
  if (!rect) return FALSE;
  RECT in = NonClientInsets(style, exStyle, menu != FALSE);
  // A DPI of 0 counts as 96. Each side is scaled and rounded separately: an inset of 4 becomes 6
  // at 144 DPI.
  int d = static_cast<int>(dpi ? dpi : 96);
  rect->left -= MulDiv(in.left, d, 96);
  rect->top -= MulDiv(in.top, d, 96);
  rect->right += MulDiv(in.right, d, 96);
  rect->bottom += MulDiv(in.bottom, d, 96);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
  if (!pt) return FALSE;
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  POINT o = ClientOrigin(w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
  if (!pt) return FALSE;
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  POINT o = ClientOrigin(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

// A null handle stands for the screen, whose origin is 0,0. Both windows are resolved before a
// point is touched, so a bad handle leaves the array unchanged.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  Lock lock(Mutex());
  POINT a{0, 0};
  POINT b{0, 0};
  if (from) {
    Window *w = Get(from);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    a = ClientOrigin(w);
  }
  if (to) {
    Window *w = Get(to);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    b = ClientOrigin(w);
  }
  int dx = a.x - b.x;
  int dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // The result packs the shift, dx in the low word and dy in the high word. Two windows with the
  // same origin give 0, the same as failure, so the error code is cleared for callers to tell the
  // cases apart.
  SetError(ERROR_SUCCESS);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

namespace {

// The window region is relative to the window's own top-left corner, hence the subtraction.
// Without a region, the full rectangle counts.
bool PointInWindowShape(Window *w, POINT screen) {
  RECT r = ScreenWindowRect(w);
  if (!PtInRect(&r, screen)) return false;
  if (w->windowRgn && !PtInRegion(w->windowRgn, screen.x - r.left, screen.y - r.top)) return false;
  return true;
}

}  // namespace

namespace qv::win::detail {

// The deepest visible window at a screen point, by geometry alone. A transparent child is
// found like any other: it receives the mouse, so leaving it must be noticed too.
HWND GeometricWindowFromPoint(POINT pt, HWND skip) {
  Lock lock(Mutex());
  Window *parent = Desktop();
  HWND found = nullptr;
  for (;;) {
    Window *hit = nullptr;
    // Children are stored topmost first, so the first one that contains the point is the one on
    // top.
    for (HWND c : parent->children) {
      Window *w = Get(c);
      if (!w || c == skip || !(w->style & WS_VISIBLE)) continue;
      if (!PointInWindowShape(w, pt)) continue;
      hit = w;
      break;
    }
    if (!hit) return found;
    found = hit->hwnd;
    // The descent stops at a disabled or minimised window, and at a point on the frame, where no
    // child can be.
    if (hit->style & WS_DISABLED) return found;
    if (hit->style & WS_MINIMIZE) return found;
    RECT cr = ScreenClientRect(hit);
    if (!PtInRect(&cr, pt)) return found;
    parent = hit;
  }
}

// Window under a point for mouse input: descends by geometry and asks each candidate
// with WM_NCHITTEST, skipping windows that answer HTTRANSPARENT (same thread only).
HWND HitTestWindowFromPoint(POINT pt, LRESULT *hitOut) {
  std::vector<HWND> skipped;
  HWND parent;
  {
    Lock lock(Mutex());
    parent = Desktop()->hwnd;
  }
  HWND result = nullptr;
  LRESULT hit = HTNOWHERE;
  for (;;) {
    std::vector<HWND> kids;
    {
      Lock lock(Mutex());
      Window *p = Get(parent);
      if (!p) break;
      // A copy, because the WM_NCHITTEST handlers below run without the lock and may rearrange or
      // destroy children.
      kids = p->children;
    }
    HWND next = nullptr;
    for (HWND c : kids) {
      bool sameThread;
      {
        Lock lock(Mutex());
        Window *w = Get(c);
        if (!w || !(w->style & WS_VISIBLE) || !PointInWindowShape(w, pt)) continue;
        sameThread = w->queue.get() == &ThisQueue();
        if (w->style & WS_DISABLED) {
          // Input for a disabled child goes to its parent; a disabled top-level reports
          // HTERROR.
          if (parent == Desktop()->hwnd) {
            result = c;
            hit = HTERROR;
            if (hitOut) *hitOut = hit;
            return result;
          }
          // The search moves on to siblings below. If none takes the point, result still holds the
          // parent from the previous round, with its hit code.
          continue;
        }
      }
      // Only windows of this thread are asked; others count as client area. A hit code is a
      // 32-bit int: a handler that answers it as an unsigned value (0xFFFFFFFF for
      // HTTRANSPARENT) means the same code.
      LRESULT h = sameThread ? static_cast<int>(SendMessageW(
                                   c, WM_NCHITTEST, 0,
                                   MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y))))
                             : HTCLIENT;
      // A transparent answer passes the point to the next sibling below. If that leaves no
      // candidate, the parent found earlier keeps the input.
      if (h == HTTRANSPARENT) continue;
      next = c;
      hit = h;
      break;
    }
    if (!next) break;
    result = next;
    bool descend;
    {
      Lock lock(Mutex());
      Window *w = Get(next);
      RECT cr = w ? ScreenClientRect(w) : RECT{};
      // The window is looked up again because the hit-test handler may have destroyed it. The
      // search goes deeper when the point is in the client area of a window that is not minimised
      // and has children.
      descend = w && PtInRect(&cr, pt) && !(w->style & WS_MINIMIZE) && !w->children.empty();
    }
    if (!descend) break;
    parent = next;
  }
  if (hitOut) *hitOut = hit;
  return result;
}

}  // namespace qv::win::detail

HWND WindowFromPoint(POINT pt) {
  // Geometry alone decides here; no WM_NCHITTEST is sent, so a window that would answer
  // HTTRANSPARENT is still found. The climb below needs WS_CHILD as well, so a disabled top-level
  // window is returned itself.
  HWND h = GeometricWindowFromPoint(pt, nullptr);
  // A disabled child yields its parent.
  Lock lock(Mutex());
  Window *w = Get(h);
  while (w && (w->style & WS_DISABLED) && (w->style & WS_CHILD)) w = Get(w->parent);
  return w ? w->hwnd : nullptr;
}

// Looks one level down and no deeper, with the point in the parent's client coordinates. Outside
// the client area the answer is null; inside it but over no matching child, it is the parent.
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
  Lock lock(Mutex());
  Window *p = Get(parent);
  if (!p) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  RECT cr{0, 0, p->rcClient.right - p->rcClient.left, p->rcClient.bottom - p->rcClient.top};
  // The desktop is exempt because cr starts at 0,0, while monitors may lie at negative
  // coordinates.
  if (p != Desktop() && !PtInRect(&cr, pt)) return nullptr;
  POINT screen = pt;
  POINT o = ClientOrigin(p);
  screen.x += o.x;
  screen.y += o.y;
  for (HWND c : p->children) {
    Window *w = Get(c);
    if (!w) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(w->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (w->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (w->exStyle & WS_EX_TRANSPARENT)) continue;
    if (PointInWindowShape(w, screen)) return c;
  }
  return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  return ChildWindowFromPointEx(parent, pt, CWP_ALL);
}
HWND RealChildWindowFromPoint(HWND parent, POINT pt) {
  return ChildWindowFromPointEx(parent, pt, CWP_SKIPTRANSPARENT | CWP_SKIPINVISIBLE);
}

// ---- SetWindowPos ----------------------------------------------------------------------

namespace {

// When these are the sole status flags left, nothing moved, resized or changed order, and
// SetWindowPosImpl sends no WM_WINDOWPOSCHANGED. A frame change, show or hide still causes the
// message.
constexpr UINT kAggNoPosChange =
    SWP_NOSIZE | SWP_NOMOVE | SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE | SWP_NOZORDER;
constexpr UINT kAggStatusFlags =
    kAggNoPosChange | SWP_FRAMECHANGED | SWP_HIDEWINDOW | SWP_SHOWWINDOW;

// Redundant flags are added and contradictory ones removed, as Windows does before
// WM_WINDOWPOSCHANGING.
bool FixupFlags(WINDOWPOS *wp) {
  Lock lock(Mutex());
  Window *w = Get(wp->hwnd);
  if (!w) return false;
  if (wp->cx < 0) wp->cx = 0;
  if (wp->cy < 0) wp->cy = 0;
  if (w->style & WS_VISIBLE) {
    wp->flags &= ~SWP_SHOWWINDOW;
  } else {
    // Hiding a hidden window is redundant, and unless this call shows it there is nothing to
    // redraw.
    wp->flags &= ~SWP_HIDEWINDOW;
    if (!(wp->flags & SWP_SHOWWINDOW)) wp->flags |= SWP_NOREDRAW;
  }
  RECT r = w->rcWindow;
  // This comparison needs real values in wp, so SetWindowPosImpl first fills in the position and
  // size that the caller left out.
  if (r.right - r.left == wp->cx && r.bottom - r.top == wp->cy) wp->flags |= SWP_NOSIZE;
  if (r.left == wp->x && r.top == wp->y) wp->flags |= SWP_NOMOVE;
  bool child = (w->style & (WS_CHILD | WS_POPUP)) == WS_CHILD;
  if (!child) {
    // A window whose root is already in the foreground needs no activation when it stays in place
    // or goes to the top.
    if (!(wp->flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) &&
        ((wp->flags & SWP_NOZORDER) || wp->hwndInsertAfter == HWND_TOP) &&
        RootOf(w)->hwnd == GetForegroundWindow())
      wp->flags |= SWP_NOACTIVATE;
  } else if (wp->hwndInsertAfter == HWND_TOPMOST || wp->hwndInsertAfter == HWND_NOTOPMOST) {
    // Topmost state is for top-level windows, so for a child both values mean the top of its
    // siblings.
    wp->hwndInsertAfter = HWND_TOP;
  }
  if (wp->flags & SWP_NOZORDER) return true;
  Window *p = Get(w->parent);
  if (!p) return true;
  auto &c = p->children;
  auto it = std::find(c.begin(), c.end(), wp->hwnd);
  if (it == c.end()) return true;
  // From here on, a request that would leave the window where it already stands in the order is
  // turned into SWP_NOZORDER.
  if (wp->hwndInsertAfter == HWND_TOP) {
    if (it == c.begin()) wp->flags |= SWP_NOZORDER;
  } else if (wp->hwndInsertAfter == HWND_BOTTOM) {
    if (it + 1 == c.end()) wp->flags |= SWP_NOZORDER;
  } else if (wp->hwndInsertAfter == HWND_TOPMOST) {
    if ((w->exStyle & WS_EX_TOPMOST) && it == c.begin()) wp->flags |= SWP_NOZORDER;
  } else if (wp->hwndInsertAfter == HWND_NOTOPMOST) {
    if (!(w->exStyle & WS_EX_TOPMOST)) wp->flags |= SWP_NOZORDER;
  } else {
    Window *after = Get(wp->hwndInsertAfter);
    // The window to insert after has to be a sibling; otherwise the whole call fails with
    // ERROR_INVALID_PARAMETER.
    if (!after || after->parent != w->parent) return false;
    if (wp->hwndInsertAfter == wp->hwnd || (it != c.begin() && *(it - 1) == wp->hwndInsertAfter))
      wp->flags |= SWP_NOZORDER;
  }
  return true;
}

}  // namespace

namespace qv::win::detail {

// Works in a fixed order: complete the request, announce it, calculate the new rectangles, store
// them, repaint, activate, report the result, then inform the presenter. The messages are sent
// without the lock, so the window is looked up again afterwards. If it is gone before the
// rectangles are stored the call fails; after that it succeeds.
BOOL SetWindowPosImpl(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS wp{hwnd,
               insertAfter,
               x,
               y,
               cx,
               cy,
               flags & ~(SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE | SWP_STATECHANGED)};
  // Kept aside so that WM_WINDOWPOSCHANGING does not show this internal flag; it is added back for
  // WM_WINDOWPOSCHANGED.
  UINT stateChanged = flags & SWP_STATECHANGED;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w || w == Desktop()) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    RECT r = w->rcWindow;
    if (wp.flags & SWP_NOMOVE) {
      wp.x = r.left;
      wp.y = r.top;
    }
    if (wp.flags & SWP_NOSIZE) {
      wp.cx = r.right - r.left;
      wp.cy = r.bottom - r.top;
    }
  }
  if (!FixupFlags(&wp)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The handler may edit wp, so from here on the code reads wp and not the arguments.
  if (!(wp.flags & SWP_NOSENDCHANGING))
    SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));

  RECT oldWindow, oldClient, newWindow, newClient;
  RECT oldScreen;
  bool wasVisible;
  DWORD style;
  bool topLevel;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return FALSE;
    oldWindow = w->rcWindow;
    oldClient = w->rcClient;
    oldScreen = ScreenWindowRect(w);
    wasVisible = IsVisibleChain(w);
    style = w->style;
    topLevel = IsTopLevel(w);
    newWindow = oldWindow;
    if (!(wp.flags & SWP_NOMOVE))
      OffsetRect(&newWindow, wp.x - oldWindow.left, wp.y - oldWindow.top);
    // Negative sizes are clamped again because the WM_WINDOWPOSCHANGING handler may have written
    // new ones after FixupFlags ran.
    if (!(wp.flags & SWP_NOSIZE)) {
      newWindow.right = newWindow.left + std::max(wp.cx, 0);
      newWindow.bottom = newWindow.top + std::max(wp.cy, 0);
    }
    newClient = oldClient;
    OffsetRect(&newClient, newWindow.left - oldWindow.left, newWindow.top - oldWindow.top);
  }
  // Assume that the client area is unchanged, then clear each bit once a difference is found.
  wp.flags |= SWP_NOCLIENTMOVE | SWP_NOCLIENTSIZE;
  UINT wvr = 0;
  // True unless SWP_NOSIZE is set without SWP_FRAMECHANGED. A pure move therefore skips
  // WM_NCCALCSIZE and keeps the client rectangle already shifted along with the window.
  if ((wp.flags & (SWP_FRAMECHANGED | SWP_NOSIZE)) != SWP_NOSIZE) {
    NCCALCSIZE_PARAMS params;
    params.rgrc[0] = newWindow;
    params.rgrc[1] = oldWindow;
    params.rgrc[2] = oldClient;
    // The handler gets a copy, so changes it makes through lppos do not reach the rest of this
    // call. What comes back is rgrc[0], the new client rectangle.
    WINDOWPOS copy = wp;
    params.lppos = &copy;
    wvr = static_cast<UINT>(
        SendMessageW(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params)));
    newClient = params.rgrc[0];
    // Keeps the client area inside the window and its size at 0 or more. Left is settled before
    // right because it is the lower limit for it: in a window from 0 to 100, an answer of left 120
    // and right 90 becomes 100 and 100.
    newClient.left = std::clamp(newClient.left, newWindow.left, newWindow.right);
    newClient.right = std::clamp(newClient.right, newClient.left, newWindow.right);
    newClient.top = std::clamp(newClient.top, newWindow.top, newWindow.bottom);
    newClient.bottom = std::clamp(newClient.bottom, newClient.top, newWindow.bottom);
    if (newClient.left != oldClient.left || newClient.top != oldClient.top)
      wp.flags &= ~SWP_NOCLIENTMOVE;
    if (newClient.right - newClient.left != oldClient.right - oldClient.left ||
        newClient.bottom - newClient.top != oldClient.bottom - oldClient.top)
      wp.flags &= ~SWP_NOCLIENTSIZE;
  } else if (!(wp.flags & SWP_NOMOVE) &&
             (newClient.left != oldClient.left || newClient.top != oldClient.top)) {
    wp.flags &= ~SWP_NOCLIENTMOVE;
  }

  bool visibleNow;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return FALSE;
    if (!(wp.flags & SWP_NOZORDER)) {
      Window *p = Get(w->parent);
      HWND after = wp.hwndInsertAfter;
      if (after == HWND_TOPMOST)
        w->exStyle |= WS_EX_TOPMOST;
      else if (after == HWND_NOTOPMOST)
        w->exStyle &= ~WS_EX_TOPMOST;
      if (p) {
        ZOrderInsert(p, hwnd, after);
        if (p == Desktop() && !(wp.flags & SWP_NOOWNERZORDER) &&
            (after == HWND_TOP || after == HWND_TOPMOST)) {
          // Owned windows stay above their owner.
          std::vector<HWND> owned;
          for (HWND c : p->children) {
            Window *o = Get(c);
            if (o && o->owner == hwnd) owned.push_back(c);
          }
          // The owned windows were collected from top to bottom, so they are reinserted in reverse
          // to keep their order: for A above B, B goes to the top first and A after it.
          for (auto it2 = owned.rbegin(); it2 != owned.rend(); ++it2)
            ZOrderInsert(p, *it2, HWND_TOP);
        }
      }
    }
    w->rcWindow = newWindow;
    w->rcClient = newClient;
    // Recorded in the normal state only, so that a later restore finds the size from before
    // minimising or maximising.
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = newWindow;
    if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    WindowTreeChanged();
    if (topLevel) EnsureSurface(w);
    visibleNow = IsVisibleChain(w);
  }

  // Showing and hiding repaint even when SWP_NOREDRAW is set, since what is on screen has changed.
  if (!(wp.flags & SWP_NOREDRAW) || (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))) {
    bool sizeChanged = !(wp.flags & SWP_NOCLIENTSIZE);
    // Full repaints are for a window being shown, a new frame, or a new client size where the
    // class or the WM_NCCALCSIZE answer demands it. Other changes are handled more sparingly
    // below.
    bool redrawAll =
        (wp.flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED)) ||
        (sizeChanged &&
         ((wvr & WVR_REDRAW) || (GetClassLongW(hwnd, GCL_STYLE) & (CS_HREDRAW | CS_VREDRAW))));
    if (wasVisible || visibleNow) {
      if (wp.flags & SWP_HIDEWINDOW) {
        InvalidateAfterMove(hwnd, oldScreen, true);
      } else if (visibleNow) {
        bool moved =
            !(wp.flags & SWP_NOMOVE) || !(wp.flags & SWP_NOSIZE) || !(wp.flags & SWP_NOZORDER);
        if (!topLevel && moved && wasVisible) InvalidateAfterMove(hwnd, oldScreen, true);
        if (redrawAll || (!topLevel && moved)) {
          InvalidateWindowTree(hwnd, true, true);
        } else if (sizeChanged || !(wp.flags & SWP_NOSIZE)) {
          // Only what the new size uncovered needs painting, and the frame.
          RECT cl{0, 0, newClient.right - newClient.left, newClient.bottom - newClient.top};
          RECT oldCl{0, 0, oldClient.right - oldClient.left, oldClient.bottom - oldClient.top};
          HRGN add = CreateRectRgnIndirect(&cl);
          HRGN keep = CreateRectRgnIndirect(&oldCl);
          // Leaves the part of the new client area that the old one did not cover: growing from
          // 200x100 to 300x100 gives the strip from x 200 to 300. Shrinking gives an empty region,
          // though RDW_FRAME still asks for the frame.
          CombineRgn(add, add, keep, RGN_DIFF);
          RedrawWindow(hwnd, nullptr, add,
                       RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
          // Both regions belong to this function; RedrawWindow does not take ownership of the one
          // it is given.
          DeleteObject(add);
          DeleteObject(keep);
        }
      }
      if (!(wp.flags & SWP_DEFERERASE) && visibleNow) SyncErase(hwnd);
    }
  }

  // A hidden window must not go on receiving captured mouse input.
  if (wp.flags & SWP_HIDEWINDOW) ReleaseCaptureFor(hwnd);

  if (!(wp.flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW))) {
    if ((style & (WS_CHILD | WS_POPUP)) == WS_CHILD)
      SendMessageW(hwnd, WM_CHILDACTIVATE, 0, 0);
    else
      SetForegroundWindow(hwnd);
  }

  wp.flags |= stateChanged;
  if ((wp.flags & kAggStatusFlags) != kAggNoPosChange) {
    WINDOWPOS changed = wp;
    // Reports the rectangle as calculated above, which can differ from wp, for instance where a
    // negative size was clamped.
    changed.x = newWindow.left;
    changed.y = newWindow.top;
    changed.cx = newWindow.right - newWindow.left;
    changed.cy = newWindow.bottom - newWindow.top;
    SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changed));
  }

  if (wp.flags & SWP_HIDEWINDOW) {
    // The active window going out of sight hands activation on.
    bool active;
    {
      Lock lock(Mutex());
      active = ThisQueue().active == hwnd;
    }
    // Done after the window was marked hidden and its change reported, so activation moves on from
    // the final state.
    if (active) ActivateOtherWindow(hwnd);
  }

  if (topLevel) {
    RECT sr;
    bool vis;
    {
      Lock lock(Mutex());
      Window *w = Get(hwnd);
      // The move itself was carried out, so a window destroyed by a later handler still counts as
      // success. The rectangle is read afresh because handlers may have moved the window again.
      if (!w) return TRUE;
      sr = ScreenWindowRect(w);
      vis = (w->style & WS_VISIBLE) != 0;
    }
    if (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) Presenter()->WindowShown(hwnd, vis);
    if (!(wp.flags & SWP_NOZORDER)) Presenter()->ZOrderChanged(hwnd, GetWindow(hwnd, GW_HWNDPREV));
    // The second test catches a move made by a nested call even when this call itself changed no
    // position or size.
    if ((wp.flags & kAggNoPosChange) != kAggNoPosChange || !EqualRect(&sr, &oldScreen))
      Presenter()->WindowMoved(hwnd, sr);
  }
  return TRUE;
}

}  // namespace qv::win::detail

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return SetWindowPosImpl(hwnd, insertAfter, x, y, cx, cy, flags);
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // Moves and resizes without touching the z-order or activation; without repaint, SWP_NOREDRAW is
  // added too.
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (!repaint) flags |= SWP_NOREDRAW;
  return SetWindowPos(hwnd, nullptr, x, y, width, height, flags);
}

HDWP BeginDeferWindowPos(int count) {
  if (count < 0) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The count is checked for its sign and otherwise unused, since the vector grows as needed. The
  // handle owns this heap object until EndDeferWindowPos frees it, so each handle must be ended
  // exactly once.
  return reinterpret_cast<HDWP>(new std::vector<WINDOWPOS>());
}

HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                    UINT flags) {
  // A null handle passes through, so a caller can chain calls and check just the last result.
  if (!info) return nullptr;
  reinterpret_cast<std::vector<WINDOWPOS> *>(info)->push_back(
      {hwnd, insertAfter, x, y, cx, cy, flags});
  return info;
}

BOOL EndDeferWindowPos(HDWP info) {
  if (!info) return FALSE;
  auto *v = reinterpret_cast<std::vector<WINDOWPOS> *>(info);
  BOOL ok = TRUE;
  // The moves are applied one after another in the order they were added. A failure makes the
  // result FALSE but does not stop or undo the others.
  for (auto &p : *v)
    if (!SetWindowPos(p.hwnd, p.hwndInsertAfter, p.x, p.y, p.cx, p.cy, p.flags)) ok = FALSE;
  delete v;
  return ok;
}

// ---- ShowWindow ------------------------------------------------------------------------

namespace {

// Changes the minimised/maximised state for cmd and answers the new rectangle (parent
// coordinates) and the SWP_ flags the change needs.
UINT MinMaximize(HWND hwnd, int cmd, RECT *rect) {
  UINT swp = 0;
  bool iconic;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return SWP_NOSIZE | SWP_NOMOVE;
    iconic = (w->style & WS_MINIMIZE) != 0;
    // Saves the rectangle to return to before the state bits change below.
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = w->rcWindow;
  }
  if (iconic && cmd != SW_MINIMIZE && cmd != SW_SHOWMINIMIZED && cmd != SW_SHOWMINNOACTIVE &&
      cmd != SW_FORCEMINIMIZE) {
    // The window refuses to be restored. Its style is untouched, and the two flags make
    // SetWindowPosImpl ignore the rectangle, which was not filled in.
    if (!SendMessageW(hwnd, WM_QUERYOPEN, 0, 0)) return SWP_NOSIZE | SWP_NOMOVE;
    swp |= SWP_NOCOPYBITS;
  }
  const FrameMetrics &m = Metrics();
  switch (cmd) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: {
      Lock lock(Mutex());
      Window *w = Get(hwnd);
      if (!w) return 0;
      DWORD old = w->style;
      // Remembers that the window was maximised, so that restoring it from the minimised state
      // returns to that.
      w->restoreToMaximized = (old & WS_MAXIMIZE) != 0;
      w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
      POINT pos;
      if (w->style & WS_CHILD) {
        Window *p = Get(w->parent);
        int ph = p ? p->rcClient.bottom - p->rcClient.top : 0;
        // A minimised child defaults to the bottom-left corner of its parent: in a client area 500
        // high, its top is 500 minus the minimised height.
        pos = {0, ph - m.minimizedY};
      } else {
        // Far off the desktop, so a minimised top-level window covers nothing on screen.
        pos = {-32000, -32000};
      }
      // A position of -1,-1 means that none was set. A stored one is used for children only.
      if (w->minPos.x != -1 || w->minPos.y != -1) {
        if (w->style & WS_CHILD) pos = w->minPos;
      }
      SetRect(rect, pos.x, pos.y, pos.x + m.minimizedX, pos.y + m.minimizedY);
      swp |= SWP_NOCOPYBITS;
      if (old != w->style) swp |= SWP_STATECHANGED;
      break;
    }
    case SW_MAXIMIZE: {
      MINMAXINFO mmi;
      // This sends a message, so it comes before the lock is taken, and the window is looked up
      // again afterwards.
      GetMinMaxInfo(hwnd, &mmi);
      Lock lock(Mutex());
      Window *w = Get(hwnd);
      if (!w) return 0;
      DWORD old = w->style;
      if (old & WS_MINIMIZE) w->restoreToMaximized = true;
      w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
      SetRect(rect, mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
              mmi.ptMaxPosition.y + mmi.ptMaxSize.y);
      w->maxPos = mmi.ptMaxPosition;
      if (old != w->style) swp |= SWP_STATECHANGED;
      break;
    }
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT: {
      bool toMax = false;
      {
        Lock lock(Mutex());
        Window *w = Get(hwnd);
        if (!w) return 0;
        DWORD old = w->style;
        // SW_SHOWNOACTIVATE goes to the normal size even if the window was maximised before it was
        // minimised.
        if (cmd == SW_SHOWNOACTIVATE) w->restoreToMaximized = false;
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        if (old != w->style) swp |= SWP_STATECHANGED;
        // Three outcomes follow: back to maximised, stay at the current rectangle when the window
        // was in neither state, or return to the saved normal rectangle.
        if ((old & WS_MINIMIZE) && w->restoreToMaximized) {
          toMax = true;
        } else if (!(old & (WS_MINIMIZE | WS_MAXIMIZE))) {
          *rect = w->rcWindow;
          break;
        }
        w->restoreToMaximized = false;
        *rect = w->normalRect;
      }
      // Handled outside the block above so that GetMinMaxInfo can send its message without the
      // lock.
      if (toMax) {
        MINMAXINFO mmi;
        GetMinMaxInfo(hwnd, &mmi);
        Lock lock(Mutex());
        Window *w = Get(hwnd);
        if (!w) return 0;
        w->style |= WS_MAXIMIZE;
        SetRect(rect, mmi.ptMaxPosition.x, mmi.ptMaxPosition.y,
                mmi.ptMaxPosition.x + mmi.ptMaxSize.x, mmi.ptMaxPosition.y + mmi.ptMaxSize.y);
      }
      break;
    }
    default:
      break;
  }
  return swp;
}

}  // namespace

// Translates the command into SWP_ flags and a rectangle, then leaves the change to
// SetWindowPosImpl. The result is whether the window was visible before, not whether the call
// worked. The style read at the start is kept on purpose, for comparing before and after.
BOOL ShowWindow(HWND hwnd, int cmd) {
  DWORD style;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    style = w->style;
  }
  bool wasVisible = (style & WS_VISIBLE) != 0;
  bool showFlag = cmd != SW_HIDE;
  UINT swp = 0;
  RECT newPos{};
  bool haveRect = false;
  switch (cmd) {
    case SW_HIDE:
      if (!wasVisible) return FALSE;
      swp |= SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE;
      // Hiding an inactive window leaves activation and z-order alone.
      if (hwnd != GetActiveWindow()) swp |= SWP_NOACTIVATE | SWP_NOZORDER;
      break;
    case SW_SHOWMINNOACTIVE:
    case SW_MINIMIZE:
    case SW_FORCEMINIMIZE:
      swp |= SWP_NOACTIVATE | SWP_NOZORDER;
      [[fallthrough]];
    case SW_SHOWMINIMIZED:
      swp |= SWP_SHOWWINDOW | SWP_FRAMECHANGED;
      // Already minimised and visible, so return before MinMaximize changes state or messages are
      // sent.
      if ((style & WS_MINIMIZE) && wasVisible) return TRUE;
      swp |= MinMaximize(hwnd, cmd, &newPos);
      haveRect = true;
      break;
    case SW_SHOWMAXIMIZED:
      if (!wasVisible) swp |= SWP_SHOWWINDOW;
      swp |= SWP_FRAMECHANGED;
      if ((style & WS_MAXIMIZE) && wasVisible) return TRUE;
      swp |= MinMaximize(hwnd, SW_MAXIMIZE, &newPos);
      haveRect = true;
      break;
    case SW_SHOWNA:
      swp |= SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE;
      if (style & WS_CHILD) swp |= SWP_NOZORDER;
      break;
    case SW_SHOW:
      if (wasVisible) return TRUE;
      swp |= SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE;
      if (style & WS_CHILD) swp |= SWP_NOACTIVATE | SWP_NOZORDER;
      break;
    case SW_SHOWNOACTIVATE:
      swp |= SWP_NOACTIVATE | SWP_NOZORDER;
      [[fallthrough]];
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      if (!wasVisible) swp |= SWP_SHOWWINDOW;
      if (style & (WS_MINIMIZE | WS_MAXIMIZE)) {
        swp |= SWP_FRAMECHANGED;
        swp |= MinMaximize(hwnd, cmd, &newPos);
        haveRect = true;
      } else {
        if (wasVisible) return TRUE;
        swp |= SWP_NOSIZE | SWP_NOMOVE;
      }
      // A child that is merely shown takes neither activation nor a new place in the order; a real
      // state change keeps the flags as they are.
      if ((style & WS_CHILD) && !(swp & SWP_STATECHANGED)) swp |= SWP_NOACTIVATE | SWP_NOZORDER;
      break;
    default:
      return wasVisible;
  }
  // WM_SHOWWINDOW announces a change of visibility. It is left out for state changes and for
  // SW_SHOWMAXIMIZED.
  if ((showFlag != wasVisible || cmd == SW_SHOWNA) && cmd != SW_SHOWMAXIMIZED &&
      !(swp & SWP_STATECHANGED)) {
    SendMessageW(hwnd, WM_SHOWWINDOW, showFlag, 0);
    // The handler may have destroyed the window.
    if (!IsWindow(hwnd)) return wasVisible;
  }
  // Without a rectangle newPos is all zeros, which must not be applied as a position and size.
  if (!haveRect) swp |= SWP_NOSIZE | SWP_NOMOVE;
  bool topLevel = !(style & WS_CHILD);
  bool minimising = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE ||
                    cmd == SW_FORCEMINIMIZE;
  // Owned popups go before their owner is minimised and come back after it is restored, once
  // IsIconic confirms that the restore happened.
  if (topLevel && minimising && !(style & WS_MINIMIZE)) ShowOwnedPopups(hwnd, FALSE);
  SetWindowPosImpl(hwnd, HWND_TOP, newPos.left, newPos.top, newPos.right - newPos.left,
                   newPos.bottom - newPos.top, swp);
  if (topLevel && (style & WS_MINIMIZE) && cmd != SW_HIDE && !IsIconic(hwnd))
    ShowOwnedPopups(hwnd, TRUE);
  if (cmd == SW_HIDE) {
    HWND focus = GetFocus();
    // Focus inside the hidden window moves to its parent, or to nothing for a top-level window, so
    // keys do not go to a window out of sight.
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) {
      HWND parent = GetAncestor(hwnd, GA_PARENT);
      if (parent == GetDesktopWindow()) parent = nullptr;
      SetFocus(parent);
    }
    return wasVisible;
  }
  // True when the window was minimised on entry and no longer is, so a restore refused through
  // WM_QUERYOPEN does not pull the focus.
  if ((style & WS_MINIMIZE) && IsWindow(hwnd) && !(GetWindowLongW(hwnd, GWL_STYLE) & WS_MINIMIZE)) {
    SetFocus(hwnd);
    if (GetAncestor(hwnd, GA_ROOT) == hwnd && !(swp & SWP_NOACTIVATE))
      SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
  }
  if (IsWindow(hwnd) && GetAncestor(hwnd, GA_ROOT) == hwnd && cmd != SW_HIDE)
    Presenter()->ShowStateChanged(hwnd, cmd);
  return wasVisible;
}

// The change is made during the call, not queued, and the result is TRUE whatever the earlier
// visibility was.
BOOL ShowWindowAsync(HWND hwnd, int cmd) { return ShowWindow(hwnd, cmd) || TRUE; }

// Owned popups hear of their owner closing or opening through WM_SHOWWINDOW; the
// default procedure hides or shows them.
BOOL ShowOwnedPopups(HWND owner, BOOL show) {
  std::vector<HWND> owned;
  {
    Lock lock(Mutex());
    for (HWND c : Desktop()->children) {
      Window *o = Get(c);
      if (!o || o->owner != owner || !(o->style & WS_POPUP)) continue;
      // Showing picks just the popups that were hidden along with their owner, so one that was
      // already hidden by other means stays hidden.
      if (show ? o->hiddenByOwner : (o->style & WS_VISIBLE) != 0) owned.push_back(c);
    }
  }
  for (HWND h : owned) {
    {
      Lock lock(Mutex());
      // Set before the message goes out, so its handler already finds the new value.
      if (Window *o = Get(h)) o->hiddenByOwner = !show;
    }
    SendMessageW(h, WM_SHOWWINDOW, show, show ? SW_PARENTOPENING : SW_PARENTCLOSING);
  }
  return TRUE;
}

BOOL OpenIcon(HWND hwnd) {
  if (!IsIconic(hwnd)) return FALSE;
  ShowWindow(hwnd, SW_SHOWNORMAL);
  return TRUE;
}

BOOL CloseWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  // Minimises the window; it is not destroyed.
  ShowWindow(hwnd, SW_MINIMIZE);
  return TRUE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT *placement) {
  if (!placement) return FALSE;
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  placement->length = sizeof(WINDOWPLACEMENT);
  // The flag is reported whatever the current state is, so a saved placement keeps what a
  // minimised window would restore to.
  placement->flags = w->restoreToMaximized ? WPF_RESTORETOMAXIMIZED : 0;
  if (!(w->style & WS_VISIBLE))
    placement->showCmd = SW_HIDE;
  else if (w->style & WS_MINIMIZE)
    placement->showCmd = SW_SHOWMINIMIZED;
  else if (w->style & WS_MAXIMIZE)
    placement->showCmd = SW_SHOWMAXIMIZED;
  else
    placement->showCmd = SW_SHOWNORMAL;
  if (w->style & WS_MINIMIZE)
    placement->ptMinPosition = {w->rcWindow.left, w->rcWindow.top};
  else
    placement->ptMinPosition = w->minPos;
  placement->ptMaxPosition = w->maxPos;
  placement->rcNormalPosition =
      (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rcWindow;
  if (IsTopLevel(w)) {
    // Normal positions are in work-area coordinates.
    MONITORINFO mi{sizeof(mi), {}, {}, 0};
    // Subtracts the offset of the work area in its monitor. With a 40-pixel bar at the top, a
    // window at y = 100 is reported at 60; with the bar at the bottom nothing changes.
    // SetWindowPlacement adds it back.
    GetMonitorInfoW(MonitorFromRect(&placement->rcNormalPosition, MONITOR_DEFAULTTOPRIMARY), &mi);
    OffsetRect(&placement->rcNormalPosition, -(mi.rcWork.left - mi.rcMonitor.left),
               -(mi.rcWork.top - mi.rcMonitor.top));
  }
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT *placement) {
  if (!placement) return FALSE;
  RECT normal = placement->rcNormalPosition;
  bool top;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    top = IsTopLevel(w);
    if (top) {
      MONITORINFO mi{sizeof(mi), {}, {}, 0};
      GetMonitorInfoW(MonitorFromRect(&normal, MONITOR_DEFAULTTOPRIMARY), &mi);
      OffsetRect(&normal, mi.rcWork.left - mi.rcMonitor.left, mi.rcWork.top - mi.rcMonitor.top);
    }
    // Stored before ShowWindow runs below, because a restore reads the normal rectangle from here.
    w->normalRect = normal;
    if (placement->flags & WPF_SETMINPOSITION) w->minPos = placement->ptMinPosition;
    w->maxPos = placement->ptMaxPosition;
    w->restoreToMaximized = (placement->flags & WPF_RESTORETOMAXIMIZED) != 0;
  }
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  // A minimised or maximised window is not moved now; the rectangle waits in normalRect until it
  // is restored.
  if (!(style & (WS_MINIMIZE | WS_MAXIMIZE)))
    SetWindowPos(hwnd, nullptr, normal.left, normal.top, normal.right - normal.left,
                 normal.bottom - normal.top, SWP_NOZORDER | SWP_NOACTIVATE);
  bool restoreMax = (placement->flags & WPF_RESTORETOMAXIMIZED) != 0;
  ShowWindow(hwnd, static_cast<int>(placement->showCmd));
  // Minimising in ShowWindow overwrites both fields, restoreToMaximized from the style at that
  // moment, so the values of the placement are written again.
  if (IsIconic(hwnd)) {
    Lock lock(Mutex());
    if (Window *w = Get(hwnd)) {
      w->restoreToMaximized = restoreMax;
      w->normalRect = normal;
    }
  }
  return TRUE;
}

int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw) {
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // The window takes ownership of the region: the previous one is deleted here, and the caller
    // must not delete or reuse the new one. A null region returns the window to its full
    // rectangle.
    if (w->windowRgn) DeleteObject(w->windowRgn);
    w->windowRgn = rgn;
    WindowTreeChanged();
  }
  // Position and size are ignored because of the flags; the call is made to recalculate the frame
  // and repaint.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED |
                   (redraw ? 0 : SWP_NOREDRAW));
  if (GetAncestor(hwnd, GA_ROOT) == hwnd) Presenter()->RegionChanged(hwnd);
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN rgn) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w || !w->windowRgn || !rgn) return ERROR;
  // Copies into the caller's region, so the window keeps its own. Without a window region the
  // answer is ERROR.
  return CombineRgn(rgn, w->windowRgn, nullptr, RGN_COPY);
}

BOOL AnimateWindow(HWND hwnd, DWORD ms, DWORD flags) {
  // The end state at once; the desktop may show the animation.
  if (!IsWindow(hwnd)) return FALSE;
  // The presenter is told before the state changes, while a window about to be hidden is still
  // visible.
  if (GetAncestor(hwnd, GA_ROOT) == hwnd) Presenter()->Animated(hwnd, flags, ms);
  // ShowWindow answers the earlier visibility, so its result is overridden to report success.
  if (flags & AW_HIDE) return ShowWindow(hwnd, SW_HIDE) || TRUE;
  ShowWindow(hwnd, (flags & AW_ACTIVATE) ? SW_SHOW : SW_SHOWNA);
  return TRUE;
}
