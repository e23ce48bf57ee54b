// Scroll bars: the "SCROLLBAR" control and the scroll bars of WS_HSCROLL/WS_VSCROLL windows.
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/controls/internal.h"
#include "platform/win/ncscroll.h"

namespace qv::controls {

namespace {

// Timer id shared by Tracker, the modal loop in TrackScroll and the control's WM_TIMER case; the
// latter two act only on a timer with this id.
constexpr UINT_PTR kRepeatTimer = 0xFFF1;
// Milliseconds before the first repeat. It is much longer than kRepeatDelay, so a short click
// gives one step, not several.
constexpr UINT kFirstDelay = 400;
constexpr UINT kRepeatDelay = 50;

// The last page starts at the highest position, so range 0..100 with page 10 gives 91. Pages 0 and
// 1 both give s.max. The result is at least s.min, which keeps it a valid upper bound for
// std::clamp.
int MaxPos(const ScrollState &s) {
  int page = s.page ? static_cast<int>(s.page) - 1 : 0;
  return std::max(s.min, s.max - page);
}

// A page as long as the range leaves nothing to scroll. For range 0..99, page 100 gives false,
// while page 99 gives true with positions 0 and 1.
bool Needed(const ScrollState &s) {
  if (s.max <= s.min) return false;
  return s.page == 0 || static_cast<long long>(s.page) <= static_cast<long long>(s.max) - s.min;
}

// Applies the fields of info to s as SetScrollInfo does; returns the position.
int Apply(ScrollState &s, const SCROLLINFO &info) {
  // The order matters: the page is limited by the new range, and the position by both.
  if (info.fMask & SIF_RANGE) {
    s.min = info.nMin;
    s.max = info.nMax;
    if (s.max < s.min) s.max = s.min;
  }
  if (info.fMask & SIF_PAGE) s.page = info.nPage;
  // Computed in 64 bits because the full int range does not fit in an int.
  long long range = static_cast<long long>(s.max) - s.min + 1;
  if (static_cast<long long>(s.page) > range) s.page = static_cast<UINT>(range);
  if (info.fMask & SIF_POS) s.pos = info.nPos;
  // Runs even without SIF_POS, so a smaller range or larger page pulls the old position in. With
  // range 0..100, position 91 becomes 81 when the page grows from 10 to 20.
  s.pos = std::clamp(s.pos, s.min, MaxPos(s));
  return s.pos;
}

void Fill(HDC dc, const RECT &r, int colour) { FillRect(dc, &r, SysBrush(colour)); }

}  // namespace

// Turns a WM_VSCROLL wParam into a new top row. The result is not clamped: line up from 0 gives -1
// and SB_BOTTOM gives count, so the caller must limit it. Codes without a target, such as
// SB_ENDSCROLL, give nullopt.
std::optional<int> VScrollTarget(HWND hwnd, WPARAM w, int top, int page, int count) {
  switch (LOWORD(w)) {
    case SB_LINEUP:
      return top - 1;
    case SB_LINEDOWN:
      return top + 1;
    case SB_PAGEUP:
      return top - page;
    case SB_PAGEDOWN:
      return top + page;
    case SB_TOP:
      return 0;
    case SB_BOTTOM:
      return count;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // The message carries only 16 bits of position, so 70000 would arrive as 4464. The full
      // value is read back through SIF_TRACKPOS, which Tracker keeps valid while these messages
      // are sent.
      SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(hwnd, SB_VERT, &si);
      return si.nTrackPos;
    }
  }
  return std::nullopt;
}

// Painting and hit testing share this geometry, so what is drawn is what can be pressed. The parts
// come out in the coordinate system of r: the device context's for painting, the screen's for
// Tracker.
ScrollLayout LayoutScroll(const RECT &r, bool vertical, const ScrollState &s) {
  ScrollLayout l{};
  int len = vertical ? r.bottom - r.top : r.right - r.left;
  int thick = vertical ? r.right - r.left : r.bottom - r.top;
  // On a short bar the arrows share the length and the track vanishes: length 20 and thickness 16
  // give two arrows of 10.
  int arrow = std::min(thick, len / 2);
  auto span = [&](int a, int b) {
    return vertical ? RECT{r.left, r.top + a, r.right, r.top + b}
                    : RECT{r.left + a, r.top, r.left + b, r.bottom};
  };
  l.up = span(0, arrow);
  l.down = span(len - arrow, len);
  l.track = span(arrow, len - arrow);
  int track = len - 2 * arrow;
  long long range = static_cast<long long>(s.max) - s.min + 1;
  // An empty thumb rectangle means that there is nothing to drag or page; HitPart and PaintScroll
  // both test for it.
  if (track <= 0 || !Needed(s) || s.disabled == ESB_DISABLE_BOTH) {
    l.thumb = RECT{0, 0, 0, 0};
    return l;
  }
  // The thumb takes the page's share of the track: a track of 100 pixels, page 10 and range 0..99
  // give 10 pixels. Without a page it is square where the track allows.
  int thumb = s.page ? static_cast<int>(track * static_cast<long long>(s.page) / range)
                     : std::min(thick, track);
  // Long ranges would shrink the thumb to nothing, so it keeps 8 pixels, or the whole track if
  // that is shorter.
  thumb = std::max(thumb, std::min(8, track));
  if (thumb > track) thumb = track;
  // During a drag the thumb follows the pointer, even if the application has not set the new
  // position.
  int pos = s.tracking ? s.trackPos : s.pos;
  int span2 = MaxPos(s) - s.min;
  // Positions s.min..MaxPos map onto the free part of the track. With track 100, thumb 10 and
  // positions 0..90, position 45 gives offset 45. Tracker::Move does the reverse.
  int off = span2 > 0
                ? static_cast<int>((track - thumb) * static_cast<long long>(pos - s.min) / span2)
                : 0;
  // trackPos is not clamped when the application changes the range during a drag, so the offset is
  // limited here.
  off = std::clamp(off, 0, track - thumb);
  l.thumb = span(arrow + off, arrow + off + thumb);
  return l;
}

// pressed is the scroll code of the part held down, or -1 for none; 0 cannot mean none because it
// is SB_LINEUP.
void PaintScroll(HDC dc, const RECT &r, bool vertical, const ScrollState &s, int pressed,
                 bool enabled) {
  ScrollLayout l = LayoutScroll(r, vertical, s);
  // A bar with nothing to scroll is drawn like a disabled one: both arrows greyed and no thumb.
  bool off = !enabled || !Needed(s);
  DrawArrowButton(dc, l.up, vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT, pressed == SB_LINEUP,
                  off || (s.disabled & ESB_DISABLE_LTUP));
  DrawArrowButton(dc, l.down, vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT, pressed == SB_LINEDOWN,
                  off || (s.disabled & ESB_DISABLE_RTDN));
  if (IsRectEmpty(&l.track)) return;
  // The classic track is a checker of face and highlight; the light highlight matches it.
  HBRUSH track =
      CreateSolidBrush(RGB((GetRValue(Sys(kBtnFace)) + GetRValue(Sys(kBtnHighlight))) / 2,
                           (GetGValue(Sys(kBtnFace)) + GetGValue(Sys(kBtnHighlight))) / 2,
                           (GetBValue(Sys(kBtnFace)) + GetBValue(Sys(kBtnHighlight))) / 2));
  FillRect(dc, &l.track, track);
  DeleteObject(track);
  if (!IsRectEmpty(&l.thumb) && !off) {
    RECT t = l.thumb;
    // While paging, the stretch of track between the thumb and the pressed side's arrow is
    // darkened.
    if (pressed == SB_PAGEUP || pressed == SB_PAGEDOWN) {
      RECT p = l.track;
      if (vertical) {
        if (pressed == SB_PAGEUP)
          p.bottom = t.top;
        else
          p.top = t.bottom;
      } else {
        if (pressed == SB_PAGEUP)
          p.right = t.left;
        else
          p.left = t.right;
      }
      Fill(dc, p, kDkShadow);
    }
    DrawEdge(dc, &t, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  }
}

namespace {

// Returns the scroll code that a press at p stands for, or -1. The thumb is tested before the
// track because it lies inside it.
int HitPart(const ScrollLayout &l, POINT p, bool vertical) {
  if (PtInRect(&l.up, p)) return SB_LINEUP;
  if (PtInRect(&l.down, p)) return SB_LINEDOWN;
  if (PtInRect(&l.thumb, p)) return SB_THUMBTRACK;
  if (!PtInRect(&l.track, p)) return -1;
  // Without a thumb there is no before or after, so a press on the bare track does nothing.
  if (IsRectEmpty(&l.thumb)) return -1;
  bool before = vertical ? p.y < l.thumb.top : p.x < l.thumb.left;
  return before ? SB_PAGEUP : SB_PAGEDOWN;
}

// The state a tracking loop works on: the control's own or a window bar's.
ScrollState *StateFor(HWND owner, int bar, HWND ctl);

// Repaints before returning, so the pressed look and the moving thumb show while the button is
// still held. A window's own bars belong to its frame, hence WM_NCPAINT; wParam 1 asks for the
// whole frame.
void Redraw(HWND owner, int bar) {
  if (bar == SB_CTL) {
    InvalidateRect(owner, nullptr, FALSE);
    UpdateWindow(owner);
  } else if (IsWindowVisible(owner)) {
    SendMessageW(owner, WM_NCPAINT, 1, 0);
  }
}

int g_pressed = -1;  // the part held down, for painting while a loop runs
// The painting code cannot see the Tracker, so it compares this window, and for window bars also
// g_pressedBar, to decide which bar shows g_pressed.
HWND g_pressedOwner = nullptr;
int g_pressedBar = -1;

// One press on a scroll bar, from the button going down until it comes up.
struct Tracker {
  // Holds the mouse capture and the repeat timer, and is the window repainted.
  HWND owner = nullptr;
  RECT r{};  // screen coordinates
  bool vertical = true;
  int bar = SB_CTL;
  // target receives the scroll messages; ctl goes along as their lParam and is null for a window's
  // own bar.
  HWND target = nullptr, ctl = nullptr;
  UINT msg = WM_VSCROLL;
  int part = -1;
  // Distance from the thumb's leading edge to the press point, kept constant so that the thumb
  // does not jump under the pointer.
  int grab = 0;
  // Last known pointer position, needed by Timer, which gets none of its own.
  POINT cur{};
  bool active = false;

  // The position is cut to 16 bits here; receivers get the full value from GetScrollInfo.
  void Send(WORD code, int pos) {
    SendMessageW(target, msg, MAKEWPARAM(code, static_cast<WORD>(pos)),
                 reinterpret_cast<LPARAM>(ctl));
  }

  // Returns false, with no capture or timer set, when the state is missing, the point hits no part
  // or the arrow is disabled.
  bool Begin(POINT start) {
    ScrollState *s = StateFor(owner, bar, ctl);
    if (!s) return false;
    ScrollLayout l = LayoutScroll(r, vertical, *s);
    part = HitPart(l, start, vertical);
    if (part < 0) return false;
    if ((part == SB_LINEUP && (s->disabled & ESB_DISABLE_LTUP)) ||
        (part == SB_LINEDOWN && (s->disabled & ESB_DISABLE_RTDN)))
      return false;
    grab = vertical ? start.y - l.thumb.top : start.x - l.thumb.left;
    cur = start;
    active = true;
    SetCapture(owner);
    // The thumb has no pressed look, so a drag is recorded as -1.
    g_pressed = part == SB_THUMBTRACK ? -1 : part;
    g_pressedOwner = owner;
    g_pressedBar = bar;
    if (part == SB_THUMBTRACK) {
      // Starting trackPos at the current position means that no SB_THUMBTRACK is sent until the
      // pointer has moved far enough to change it.
      s->tracking = true;
      s->trackPos = s->pos;
    } else {
      // The first step goes out at once; the timer starts only after the target has handled it.
      Send(static_cast<WORD>(part), 0);
      SetTimer(owner, kRepeatTimer, kFirstDelay, nullptr);
    }
    Redraw(owner, bar);
    return true;
  }

  void Move(POINT p) {
    cur = p;
    ScrollState *s = StateFor(owner, bar, ctl);
    if (part != SB_THUMBTRACK || !s) return;
    // Laid out again on each move, since the target may have changed the range or page in answer
    // to the last message.
    ScrollLayout now = LayoutScroll(r, vertical, *s);
    int track = vertical ? now.track.bottom - now.track.top : now.track.right - now.track.left;
    int thumb = vertical ? now.thumb.bottom - now.thumb.top : now.thumb.right - now.thumb.left;
    int off = (vertical ? cur.y - now.track.top : cur.x - now.track.left) - grab;
    int span = MaxPos(*s) - s->min;
    int pos = s->min;
    if (track > thumb && span > 0) {
      off = std::clamp(off, 0, track - thumb);
      // Adding half the divisor rounds to the nearest position. With 90 free pixels and a span of
      // 9, offset 44 gives 4 and offset 45 gives 5.
      pos = s->min + static_cast<int>((static_cast<long long>(off) * span + (track - thumb) / 2) /
                                      (track - thumb));
    }
    if (pos != s->trackPos) {
      // Stored before sending, so a handler that asks for SIF_TRACKPOS already sees the new value.
      s->trackPos = pos;
      Send(SB_THUMBTRACK, pos);
      Redraw(owner, bar);
    }
  }

  void Timer() {
    // Setting the same timer id again replaces the long first delay with the short one.
    SetTimer(owner, kRepeatTimer, kRepeatDelay, nullptr);
    ScrollState *s = StateFor(owner, bar, ctl);
    if (!s) return;
    ScrollLayout now = LayoutScroll(r, vertical, *s);
    // Repeats only while the pointer is over the part first pressed. Paging thus stops when the
    // thumb arrives under the pointer, and resumes if the pointer returns to the part.
    if (HitPart(now, cur, vertical) == part) Send(static_cast<WORD>(part), 0);
  }

  void End() {
    if (!active) return;
    // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at once, and
    // the control answers that with End while active is set.
    active = false;
    KillTimer(owner, kRepeatTimer);
    // Another window may have taken the capture meanwhile, and it must keep it.
    if (GetCapture() == owner) ReleaseCapture();
    g_pressed = -1;
    g_pressedOwner = nullptr;
    ScrollState *s = StateFor(owner, bar, ctl);
    if (part == SB_THUMBTRACK && s) {
      // Sent while tracking is still set, so that SIF_TRACKPOS gives the drop position. The
      // handler may destroy the window, so the state is looked up again before the flag is
      // cleared.
      Send(SB_THUMBPOSITION, s->trackPos);
      if ((s = StateFor(owner, bar, ctl)) != nullptr) s->tracking = false;
    }
    if (IsWindow(owner)) {
      Send(SB_ENDSCROLL, 0);
      Redraw(owner, bar);
    }
  }
};

}  // namespace

// Returns only when the press is over. r and start are in screen coordinates.
void TrackScroll(HWND owner, bool window, RECT r, bool vertical, int bar, POINT start, HWND target,
                 HWND ctl, UINT msg) {
  (void)window;
  Tracker t;
  t.owner = owner;
  t.r = r;
  t.vertical = vertical;
  t.bar = bar;
  t.target = target;
  t.ctl = ctl;
  t.msg = msg;
  if (!t.Begin(start)) return;
  // The modal loop of a window's own scroll bar: its procedure is the application's.
  for (;;) {
    // Checked before every message, so the loop ends as soon as a handler takes or releases the
    // capture.
    if (GetCapture() != owner) break;
    MSG m;
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      // WM_QUIT ends this loop but is meant for the outer one, so it is posted again with the same
      // exit code.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (m.message == WM_LBUTTONUP) break;
    if (m.message == WM_MOUSEMOVE) {
      // MSG::pt is already in screen coordinates, like the tracker's rectangle.
      t.Move(m.pt);
      continue;
    }
    if (m.message == WM_TIMER && m.hwnd == owner && m.wParam == kRepeatTimer) {
      t.Timer();
      continue;
    }
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) break;
    // Other messages are dispatched as usual, so the application keeps painting and running its
    // timers during the press.
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  t.End();
}

namespace {

// ---- The "SCROLLBAR" control ------------------------------------------------------------

class ScrollBarCtl : public Control {
 public:
  using Control::Control;
  ScrollState s;
  Tracker tracker;
  bool vertical() const { return (style() & SBS_VERT) != 0; }
  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case WM_CREATE:
        s.max = 100;
        s.min = 0;
        return 0;
      case SBM_SETPOS: {
        int old = s.pos;
        s.pos = std::clamp(static_cast<int>(w), s.min, MaxPos(s));
        if (l) Invalidate();
        return old;
      }
      case SBM_GETPOS:
        return s.pos;
      case SBM_SETRANGE:
      case SBM_SETRANGEREDRAW: {
        int old = s.pos;
        s.min = static_cast<int>(w);
        // A maximum below the minimum collapses the range to one position.
        s.max = std::max(static_cast<int>(l), s.min);
        s.pos = std::clamp(s.pos, s.min, MaxPos(s));
        if (msg == SBM_SETRANGEREDRAW) Invalidate();
        return old;
      }
      case SBM_GETRANGE:
        if (w) *reinterpret_cast<int *>(w) = s.min;
        if (l) *reinterpret_cast<int *>(l) = s.max;
        return 0;
      case SBM_ENABLE_ARROWS:
        s.disabled = static_cast<UINT>(w) & ESB_DISABLE_BOTH;
        Invalidate();
        return TRUE;
      case SBM_SETSCROLLINFO: {
        auto *info = reinterpret_cast<const SCROLLINFO *>(l);
        if (!info) return 0;
        int r = Apply(s, *info);
        if (w) Invalidate();
        return r;
      }
      case SBM_GETSCROLLINFO: {
        auto *info = reinterpret_cast<SCROLLINFO *>(l);
        if (!info) return FALSE;
        if (info->fMask & SIF_RANGE) {
          info->nMin = s.min;
          info->nMax = s.max;
        }
        if (info->fMask & SIF_PAGE) info->nPage = s.page;
        if (info->fMask & SIF_POS) info->nPos = s.pos;
        if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.tracking ? s.trackPos : s.pos;
        return TRUE;
      }
      case WM_ENABLE:
        Invalidate();
        return 0;
      case WM_GETDLGCODE:
        // Makes a dialog leave the arrow keys to this control instead of moving the focus with
        // them.
        return DLGC_WANTARROWS;
      case WM_ERASEBKGND:
        // Reports the background as erased, because WM_PAINT covers the bar itself; erasing first
        // would flicker.
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r = Client();
        if (style() & (SBS_SIZEBOX | SBS_SIZEGRIP)) {
          FillRect(dc, &r, SysBrush(kBtnFace));
          DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
        } else {
          int pressed = g_pressedOwner == hwnd ? g_pressed : -1;
          PaintScroll(dc, r, vertical(), s, pressed, IsWindowEnabled(hwnd) != FALSE);
        }
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_LBUTTONDOWN:
      // The class has CS_DBLCLKS, so the second of two quick clicks arrives as a double click and
      // must count as a press too.
      case WM_LBUTTONDBLCLK: {
        if (style() & (SBS_SIZEBOX | SBS_SIZEGRIP)) return 0;
        if (style() & WS_TABSTOP) SetFocus(hwnd);
        RECT r = Client();
        // Tracker works in screen coordinates, so both the rectangle and the point are converted.
        MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT *>(&r), 2);
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        ClientToScreen(hwnd, &p);
        // Drops everything left from the previous press; bar returns to SB_CTL, which StateFor
        // needs to find this control.
        tracker = Tracker{};
        tracker.owner = hwnd;
        tracker.r = r;
        tracker.vertical = vertical();
        tracker.target = parent();
        tracker.ctl = hwnd;
        tracker.msg = vertical() ? WM_VSCROLL : WM_HSCROLL;
        tracker.Begin(p);
        return 0;
      }
      case WM_MOUSEMOVE:
        if (tracker.active) {
          POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
          ClientToScreen(hwnd, &p);
          tracker.Move(p);
        }
        return 0;
      case WM_LBUTTONUP:
        tracker.End();
        return 0;
      case WM_CAPTURECHANGED:
        // lParam is the window gaining the capture; losing it to another window ends the press as
        // a release would.
        if (tracker.active && reinterpret_cast<HWND>(l) != hwnd) tracker.End();
        return 0;
      case WM_TIMER:
        if (w == kRepeatTimer && tracker.active) tracker.Timer();
        return 0;
      case WM_KEYDOWN: {
        // Marks a key without a scroll code; 0 would be SB_LINEUP.
        WORD code = 0xFFFF;
        switch (w) {
          case VK_UP:
          case VK_LEFT:
            code = SB_LINEUP;
            break;
          case VK_DOWN:
          case VK_RIGHT:
            code = SB_LINEDOWN;
            break;
          case VK_PRIOR:
            code = SB_PAGEUP;
            break;
          case VK_NEXT:
            code = SB_PAGEDOWN;
            break;
          case VK_HOME:
            code = SB_TOP;
            break;
          case VK_END:
            code = SB_BOTTOM;
            break;
        }
        if (code == 0xFFFF) return 0;
        UINT m = vertical() ? WM_VSCROLL : WM_HSCROLL;
        SendMessageW(parent(), m, code, reinterpret_cast<LPARAM>(hwnd));
        // Each key press counts as a complete scroll, so it is closed with SB_ENDSCROLL like a
        // mouse press.
        SendMessageW(parent(), m, SB_ENDSCROLL, reinterpret_cast<LPARAM>(hwnd));
        return 0;
      }
    }
    return Control::Handle(msg, w, l);
  }
};

// ---- Window scroll bars -------------------------------------------------------------------

struct WindowBars {
  // Indexed directly by SB_HORZ (0) and SB_VERT (1).
  ScrollState bars[2];
};

std::mutex &BarsMutex() {
  static std::mutex m;
  return m;
}
// A std::map leaves its entries in place when others come and go, so a pointer from WindowScroll
// holds until that window's own entry is erased.
std::map<HWND, WindowBars> &Bars() {
  static std::map<HWND, WindowBars> m;
  return m;
}

ScrollState *StateFor(HWND owner, int bar, HWND ctl) {
  if (bar == SB_CTL) {
    auto *c = Get<ScrollBarCtl>(ctl);
    return c ? &c->s : nullptr;
  }
  return WindowScroll(owner, bar, false);
}

// The bars lie just outside the client area, right of it and below it. Each strip ends at the
// client's edge, so the corner between them belongs to neither.
RECT BarRect(HWND hwnd, int bar, bool screen) {
  RECT cr;
  GetClientRect(hwnd, &cr);
  POINT o{0, 0};
  ClientToScreen(hwnd, &o);
  OffsetRect(&cr, o.x, o.y);
  if (!screen) {
    RECT wr;
    GetWindowRect(hwnd, &wr);
    OffsetRect(&cr, -wr.left, -wr.top);
  }
  if (bar == SB_VERT) return RECT{cr.right, cr.top, cr.right + kScrollSize, cr.bottom};
  return RECT{cr.left, cr.bottom, cr.right, cr.bottom + kScrollSize};
}

void PaintWindowBars(HWND hwnd, HDC dc, const RECT &client) {
  DWORD style = StyleOf(hwnd);
  bool enabled = IsWindowEnabled(hwnd) != FALSE;
  for (int bar : {SB_HORZ, SB_VERT}) {
    if (!(style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) continue;
    ScrollState s;
    // Works on a copy; a window that has the style but no entry yet is painted with a default
    // state.
    if (ScrollState *st = WindowScroll(hwnd, bar, false)) s = *st;
    RECT r = bar == SB_VERT
                 ? RECT{client.right, client.top, client.right + kScrollSize, client.bottom}
                 : RECT{client.left, client.bottom, client.right, client.bottom + kScrollSize};
    int pressed = (g_pressedOwner == hwnd && g_pressedBar == bar) ? g_pressed : -1;
    PaintScroll(dc, r, bar == SB_VERT, s, pressed, enabled);
  }
}

void PressWindowBar(HWND hwnd, LRESULT hit, POINT screen) {
  int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
  // Creates the entry first, because StateFor never does and Begin gives up without a state.
  WindowScroll(hwnd, bar, true);
  TrackScroll(hwnd, true, BarRect(hwnd, bar, true), bar == SB_VERT, bar, screen, hwnd, nullptr,
              bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL);
}

const qv::win::NcScrollHandler g_handler{&PaintWindowBars, &PressWindowBar};

void RedrawFrame(HWND hwnd) {
  if (IsWindowVisible(hwnd)) SendMessageW(hwnd, WM_NCPAINT, 1, 0);
}

}  // namespace

// Returns null for a bar other than SB_HORZ or SB_VERT, and for an unknown window unless create is
// set.
ScrollState *WindowScroll(HWND h, int bar, bool create) {
  if (bar != SB_HORZ && bar != SB_VERT) return nullptr;
  std::lock_guard<std::mutex> lock(BarsMutex());
  auto &m = Bars();
  auto it = m.find(h);
  if (it == m.end()) {
    if (!create) return nullptr;
    // Entries of destroyed windows are removed here, when a new window is added, so the map does
    // not keep growing.
    for (auto i = m.begin(); i != m.end();) i = IsWindow(i->first) ? std::next(i) : m.erase(i);
    it = m.emplace(h, WindowBars{}).first;
  }
  return &it->second.bars[bar];
}

void RegisterScrollBar() {
  // The redraw styles repaint the whole control on resizing, since every part's place depends on
  // its size.
  RegisterControlClass(WC_SCROLLBARW, &ControlProc<ScrollBarCtl>,
                       CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, IDC_ARROW);
  qv::win::SetNcScrollHandler(&g_handler);
}

}  // namespace qv::controls

using namespace qv::controls;

// Returns the position after clamping, which may differ from the one passed in.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info || !IsWindow(hwnd)) return 0;
  if (bar == SB_CTL)
    return static_cast<int>(
        SendMessageW(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  ScrollState *s = WindowScroll(hwnd, bar, true);
  if (!s) return 0;
  int pos = Apply(*s, *info);
  bool needed = Needed(*s);
  // Only a new range or page can show, hide or disable the bar; setting the position alone leaves
  // that as it is.
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
    if (needed) {
      s->disabled = 0;
      // The style is tested first so that an already visible bar costs no frame change.
      if (!(StyleOf(hwnd) & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)))
        ShowScrollBar(hwnd, bar, TRUE);
    } else if (info->fMask & SIF_DISABLENOSCROLL) {
      // SIF_DISABLENOSCROLL keeps an unneeded bar visible but disabled, so the client area does
      // not change size.
      s->disabled = ESB_DISABLE_BOTH;
    } else if (StyleOf(hwnd) & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) {
      ShowScrollBar(hwnd, bar, FALSE);
    }
  }
  if (redraw) RedrawFrame(hwnd);
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info || !IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL)
    return static_cast<BOOL>(
        SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  ScrollState *s = WindowScroll(hwnd, bar, false);
  // A window whose bars were never set up has no entry, which counts as failure and leaves info
  // untouched.
  if (!s) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = s->min;
    info->nMax = s->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s->page;
  if (info->fMask & SIF_POS) info->nPos = s->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s->tracking ? s->trackPos : s->pos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  // Read before the change, because SetScrollInfo returns the new position, not the old.
  int old = GetScrollPos(hwnd, bar);
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  // Failure also gives 0, so callers cannot tell it from position 0.
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  if (!IsWindow(hwnd)) return FALSE;
  SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  BOOL ok = GetScrollInfo(hwnd, bar, &si);
  if (minPos) *minPos = ok ? si.nMin : 0;
  if (maxPos) *maxPos = ok ? si.nMax : 0;
  // For a live window without scroll data this still succeeds, with both limits reported as 0.
  return ok || IsWindow(hwnd);
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return FALSE;
  // For SB_CTL, hwnd is the scroll bar control itself, so it is shown or hidden as a window.
  if (bar == SB_CTL) return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
  DWORD bits = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL | WS_HSCROLL;
  DWORD style = StyleOf(hwnd);
  DWORD next = show ? style | bits : style & ~bits;
  if (bar == SB_BOTH || bar == SB_VERT) WindowScroll(hwnd, SB_VERT, true);
  if (bar == SB_BOTH || bar == SB_HORZ) WindowScroll(hwnd, SB_HORZ, true);
  if (next != style) {
    SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(next));
    // SWP_FRAMECHANGED makes the window recompute its frame, which gives the bar its strip or
    // returns it to the client area.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == static_cast<UINT>(SB_CTL))
    return static_cast<BOOL>(SendMessageW(hwnd, SBM_ENABLE_ARROWS, arrows, 0));
  for (int b : {SB_HORZ, SB_VERT}) {
    if (bar != static_cast<UINT>(SB_BOTH) && bar != static_cast<UINT>(b)) continue;
    // The bits name the arrows to disable, so 0 enables both. With both set, LayoutScroll also
    // drops the thumb.
    if (ScrollState *s = WindowScroll(hwnd, b, true)) s->disabled = arrows & ESB_DISABLE_BOTH;
  }
  RedrawFrame(hwnd);
  return TRUE;
}
