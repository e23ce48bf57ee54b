// "msctls_progress32": smooth, segmented and marquee progress bars.
#include <algorithm>

#include "platform/controls/internal.h"

namespace qv::controls {

namespace {

// Timer ids are scoped to the window passed to SetTimer, so several bars can share this value.
constexpr UINT_PTR kMarqueeTimer = 1;

// Handle changes the fields and invalidates; Paint works out the whole picture from them each
// time, so nothing drawn is cached.
class Progress : public Control {
 public:
  using Control::Control;
  // lo may be greater than hi, which is why range checks go through std::min and std::max.
  int lo = 0, hi = 100, pos = 0, step = 10;
  // CLR_DEFAULT is kept as is and resolved to a system colour at paint time.
  COLORREF bar = CLR_DEFAULT, bk = CLR_DEFAULT;
  bool marquee = false;
  // Leading edge of the moving block in pixels, advanced by WM_TIMER and read by Paint.
  int marqueeAt = 0;
  WPARAM state = PBST_NORMAL;

  // Clamps to the range and returns the previous position, which the messages pass back. With
  // 0..100, SetPos(130) stores 100.
  int SetPos(int p) {
    int old = pos;
    pos = std::clamp(p, std::min(lo, hi), std::max(lo, hi));
    if (old != pos) Invalidate();
    return old;
  }

  void Paint(HDC dc) {
    RECT r = Client();
    HBRUSH bkb = CreateSolidBrush(bk == CLR_DEFAULT ? Sys(kBtnFace) : bk);
    FillRect(dc, &r, bkb);
    DeleteObject(bkb);
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    // BF_ADJUST has already shrunk r to the inside of the edge; this leaves one more pixel of
    // background around the bar.
    InflateRect(&r, -1, -1);
    COLORREF c = bar == CLR_DEFAULT ? Sys(kHighlight) : bar;
    // Error and paused states override even a colour set by PBM_SETBARCOLOR.
    if (state == PBST_ERROR) c = RGB(0xC0, 0, 0);
    if (state == PBST_PAUSED) c = RGB(0xC0, 0xC0, 0);
    HBRUSH b = CreateSolidBrush(c);
    bool vertical = (style() & PBS_VERTICAL) != 0;
    int len = vertical ? r.bottom - r.top : r.right - r.left;
    int thick = vertical ? r.right - r.left : r.bottom - r.top;
    int from = 0, to = 0;
    if ((style() & PBS_MARQUEE) && marquee) {
      // The block is a quarter of the length. At len 200 and marqueeAt 20 it spans -30..20, and
      // the clamp below trims it to 0..20, so it slides in gradually.
      from = marqueeAt - len / 4;
      to = marqueeAt;
    } else if (hi != lo) {
      // The product is widened to 64 bits because length times position can exceed an int. In a
      // reversed range both differences are negative and the ratio stays positive. An empty range
      // skips the division and draws no bar.
      to = static_cast<int>(static_cast<long long>(len) * (pos - lo) / (hi - lo));
    }
    from = std::clamp(from, 0, len);
    to = std::clamp(to, 0, len);
    // Maps distances along the bar to a rectangle; vertical bars grow upward from the bottom.
    auto span = [&](int a, int z) {
      return vertical ? RECT{r.left, r.bottom - z, r.right, r.bottom - a}
                      : RECT{r.left + a, r.top, r.left + z, r.bottom};
    };
    if (style() & (PBS_SMOOTH | PBS_MARQUEE)) {
      RECT f = span(from, to);
      FillRect(dc, &f, b);
    } else {
      // Classic blocks with a two-pixel gap.
      int block = std::max(2, thick * 2 / 3);
      for (int a = from; a < to; a += block + 2) {
        RECT f = span(a, std::min(a + block, len));
        FillRect(dc, &f, b);
      }
    }
    DeleteObject(b);
  }

  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case PBM_SETRANGE: {
        LRESULT old = MAKELRESULT(lo, hi);
        // Going through short sign-extends each half, so negative limits survive the packing.
        lo = static_cast<short>(LOWORD(l));
        hi = static_cast<short>(HIWORD(l));
        // Brings the position into the new range. The explicit Invalidate is still needed, since
        // the filled share changes even when the position does not.
        SetPos(pos);
        Invalidate();
        return old;
      }
      case PBM_SETRANGE32: {
        // The packed result holds only the low 16 bits of each limit; PBM_GETRANGE gives them in
        // full.
        LRESULT old = MAKELRESULT(lo, hi);
        lo = static_cast<int>(w);
        hi = static_cast<int>(l);
        SetPos(pos);
        Invalidate();
        return old;
      }
      case PBM_GETRANGE:
        if (l) *reinterpret_cast<PBRANGE *>(l) = PBRANGE{lo, hi};
        return w ? lo : hi;
      case PBM_SETPOS:
        return SetPos(static_cast<int>(w));
      case PBM_GETPOS:
        return pos;
      case PBM_DELTAPOS:
        return SetPos(pos + static_cast<int>(w));
      case PBM_SETSTEP: {
        int old = step;
        step = static_cast<int>(w);
        return old;
      }
      case PBM_GETSTEP:
        return step;
      case PBM_STEPIT: {
        int old = pos;
        int next = pos + step;
        // Past the end the bar starts again from the beginning.
        if (next > std::max(lo, hi)) next = std::min(lo, hi) + (next - std::max(lo, hi));
        // The mirror case for negative steps: in 0..100, position 5 with step -10 gives -5 and
        // wraps to 95. Upward, 95 with step 10 wraps to 5. SetPos clamps what a step larger than
        // the range leaves outside.
        if (next < std::min(lo, hi)) next = std::max(lo, hi) - (std::min(lo, hi) - next);
        SetPos(next);
        return old;
      }
      case PBM_SETBARCOLOR: {
        COLORREF old = bar;
        bar = static_cast<COLORREF>(l);
        Invalidate();
        return old;
      }
      case PBM_GETBARCOLOR:
        return bar;
      case PBM_SETBKCOLOR: {
        COLORREF old = bk;
        bk = static_cast<COLORREF>(l);
        Invalidate();
        return old;
      }
      case PBM_GETBKCOLOR:
        return bk;
      case PBM_SETMARQUEE:
        // lParam is the interval in milliseconds, with 0 meaning 30. Setting the timer again under
        // the same id replaces it. Stopping keeps marqueeAt, so a restart resumes there.
        marquee = w != 0;
        if (marquee)
          SetTimer(hwnd, kMarqueeTimer, l ? static_cast<UINT>(l) : 30, nullptr);
        else
          KillTimer(hwnd, kMarqueeTimer);
        Invalidate();
        return TRUE;
      case PBM_SETSTATE: {
        WPARAM old = state;
        state = w;
        Invalidate();
        return static_cast<LRESULT>(old);
      }
      case PBM_GETSTATE:
        return static_cast<LRESULT>(state);
      case WM_TIMER:
        if (w == kMarqueeTimer) {
          RECT r = Client();
          int len = (style() & PBS_VERTICAL) ? r.bottom : r.right;
          marqueeAt += std::max(1, len / 40);
          // Wrapping waits until the tail has left too: at len 200 the edge moves 5 pixels a tick
          // and restarts after passing 250.
          if (marqueeAt > len + len / 4) marqueeAt = 0;
          Invalidate();
        }
        return 0;
      case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so a separate erase would only add flicker.
        return 1;
      case WM_PAINT:
      case WM_PRINTCLIENT:
        return PaintMessage(*this, msg, w);
    }
    return Control::Handle(msg, w, l);
  }
};

}  // namespace

void RegisterProgress() {
  // The redraw styles repaint the entire bar on resize, which it needs because its fill and blocks
  // scale with the client size.
  RegisterControlClass(PROGRESS_CLASSW, &ControlProc<Progress>, CS_HREDRAW | CS_VREDRAW, IDC_ARROW);
}

}  // namespace qv::controls
