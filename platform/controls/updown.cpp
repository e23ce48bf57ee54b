// "msctls_updown32": arrow buttons that step a position, optionally shown in a buddy window.
#include <algorithm>
#include <cstdio>

#include "platform/controls/internal.h"

namespace qv::controls {

namespace {

// Turns mouse presses, arrow keys and messages into changes of one position and mirrors it as text
// in a second window, the buddy. A press or key goes through Step, which takes the current number
// from the buddy when it can, asks the parent with UDN_DELTAPOS, bounds the result, stores it,
// rewrites the buddy and then sends the parent a scroll message. The buddy's text can change on
// its own, so pos is a cached value that Step and the position queries refresh through ReadBuddy.
// The held arrow lives in pressed, which also gates the repeat timer.
constexpr UINT_PTR kRepeatTimer = 2;

class UpDown : public Control {
 public:
  using Control::Control;
  // The range may run backwards, and does so by default. Code that needs ordered bounds takes the
  // min and max of the two.
  int minV = 100, maxV = 0, pos = 0;
  HWND buddy = nullptr;
  int base = 10;
  std::vector<UDACCEL> accel{{0, 1}};
  int pressed = 0;  // +1 up, -1 down
  bool horz() const { return (style() & UDS_HORZ) != 0; }

  // A null b drops the buddy. With an alignment style the control takes its width out of the
  // buddy: 100 wide next to a control of 20 becomes 80 plus 20, filling the old 100.
  void Attach(HWND b) {
    buddy = b;
    if (!buddy) return;
    DWORD s = style();
    if (s & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
      RECT br, mine;
      GetWindowRect(buddy, &br);
      GetWindowRect(hwnd, &mine);
      int w = mine.right - mine.left;
      HWND p = GetParent(buddy);
      // GetWindowRect answers in screen coordinates, while SetWindowPos places a child in its
      // parent's. Both moves use the buddy's parent, so the control must be a child of the same
      // window.
      MapWindowPoints(nullptr, p, reinterpret_cast<POINT *>(&br), 2);
      int bw = br.right - br.left - w;
      if (s & UDS_ALIGNRIGHT) {
        SetWindowPos(buddy, nullptr, br.left, br.top, bw, br.bottom - br.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(hwnd, nullptr, br.left + bw, br.top, w, br.bottom - br.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      } else {
        SetWindowPos(buddy, nullptr, br.left + w, br.top, bw, br.bottom - br.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(hwnd, nullptr, br.left, br.top, w, br.bottom - br.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
    }
    UpdateBuddy();
  }

  void UpdateBuddy() {
    if (!buddy || !(style() & UDS_SETBUDDYINT)) return;
    char16_t buf[40];
    std::u16string s;
    if (base == 16) {
      char tmp[24];
      snprintf(tmp, sizeof tmp, "0x%X", static_cast<unsigned>(pos));
      for (char *c = tmp; *c; ++c) s += static_cast<char16_t>(*c);
    } else {
      // Widened before negation, since the lowest int has no positive counterpart in 32 bits.
      long long v = pos;
      bool neg = v < 0;
      unsigned long long u =
          neg ? static_cast<unsigned long long>(-v) : static_cast<unsigned long long>(v);
      int digits = 0;
      // Digits go in front one by one from the lowest, with a comma before each further group of
      // three: 1234567 becomes 1,234,567. The loop runs at least once, so zero still gives a
      // digit.
      do {
        if (digits && digits % 3 == 0 && !(style() & UDS_NOTHOUSANDS)) s.insert(s.begin(), u',');
        s.insert(s.begin(), static_cast<char16_t>(u'0' + u % 10));
        u /= 10;
        ++digits;
      } while (u);
      if (neg) s.insert(s.begin(), u'-');
    }
    (void)buf;
    SetWindowTextW(buddy, s.c_str());
  }

  // The buddy's number, when it holds one.
  bool ReadBuddy(int &out) {
    if (!buddy || !(style() & UDS_SETBUDDYINT)) return false;
    std::u16string t = TextOf(buddy);
    std::u16string digits;
    for (char16_t c : t)
      if (c != u',' && c != u' ') digits += c;
    if (digits.empty()) return false;
    long long v = 0;
    size_t i = 0;
    bool neg = false;
    int b = base;
    if (digits[0] == u'-') neg = true, i = 1;
    if (b == 16 && digits.size() > i + 1 && digits[i] == u'0' &&
        (digits[i + 1] == u'x' || digits[i + 1] == u'X'))
      i += 2;
    // A lone sign or a bare 0x leaves no digit to read.
    if (i >= digits.size()) return false;
    for (; i < digits.size(); ++i) {
      char16_t c = digits[i];
      int d = c >= u'0' && c <= u'9'                ? c - u'0'
              : (b == 16 && c >= u'a' && c <= u'f') ? c - u'a' + 10
              : (b == 16 && c >= u'A' && c <= u'F') ? c - u'A' + 10
                                                    : -1;
      if (d < 0) return false;
      v = v * b + d;
      // Tested after each digit, so v stays small enough for the next multiplication to fit.
      if (v > 0x7FFFFFFF) return false;
    }
    // Written only on success, so callers preload out with their fallback, the cached pos.
    out = static_cast<int>(neg ? -v : v);
    return true;
  }

  void Step(int dir) {
    int cur = pos;
    ReadBuddy(cur);
    // On a reversed range the sign flips so that up still moves towards maxV: with 100 to 0, dir 1
    // gives -1.
    int delta = (maxV >= minV ? 1 : -1) * dir * static_cast<int>(accel.empty() ? 1 : accel[0].nInc);
    NMUPDOWN nm{};
    nm.iPos = cur;
    nm.iDelta = delta;
    // A nonzero answer cancels the step. The parent may also edit nm.iDelta, so the code below
    // reads that and not delta.
    if (Notify(hwnd, &nm.hdr, UDN_DELTAPOS)) return;
    int lo = std::min(minV, maxV), hi = std::max(minV, maxV);
    int next = cur + nm.iDelta;
    if (next > hi) next = (style() & UDS_WRAP) ? lo : hi;
    if (next < lo) next = (style() & UDS_WRAP) ? hi : lo;
    // Already stopped at an end: at 100 in a range of 0 to 100, a step up is cut back to 100 and
    // no scroll message is sent.
    if (next == pos && cur == pos && !(style() & UDS_WRAP)) {
      if (cur + nm.iDelta != next) return;
    }
    // Stored first, because UpdateBuddy formats pos and the scroll message carries its low 16
    // bits.
    pos = next;
    UpdateBuddy();
    SendMessageW(parent(), horz() ? WM_HSCROLL : WM_VSCROLL,
                 MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(pos)),
                 reinterpret_cast<LPARAM>(hwnd));
  }

  // The top half is +1 but the left half is -1. Paint draws its arrows by the same split, so the
  // two must change together.
  int PartAt(POINT p) {
    RECT r = Client();
    if (horz()) return p.x < r.right / 2 ? -1 : 1;
    return p.y < r.bottom / 2 ? 1 : -1;
  }

  void Paint(HDC dc) {
    RECT r = Client();
    RECT a = r, b = r;
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    if (horz()) {
      a.right = b.left = r.right / 2;
      DrawArrowButton(dc, a, DFCS_SCROLLLEFT, pressed == -1, !enabled);
      DrawArrowButton(dc, b, DFCS_SCROLLRIGHT, pressed == 1, !enabled);
    } else {
      a.bottom = b.top = r.bottom / 2;
      DrawArrowButton(dc, a, DFCS_SCROLLUP, pressed == 1, !enabled);
      DrawArrowButton(dc, b, DFCS_SCROLLDOWN, pressed == -1, !enabled);
    }
  }

  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case WM_CREATE:
        if (style() & UDS_AUTOBUDDY) Attach(GetWindow(hwnd, GW_HWNDPREV));
        return 0;
      case UDM_SETRANGE:
        maxV = static_cast<short>(LOWORD(l));
        minV = static_cast<short>(HIWORD(l));
        return 0;
      case UDM_GETRANGE:
        return MAKELRESULT(static_cast<WORD>(maxV), static_cast<WORD>(minV));
      case UDM_SETRANGE32:
        minV = static_cast<int>(w);
        maxV = static_cast<int>(l);
        return 0;
      case UDM_GETRANGE32:
        if (w) *reinterpret_cast<int *>(w) = minV;
        if (l) *reinterpret_cast<int *>(l) = maxV;
        return 0;
      case UDM_SETPOS:
      case UDM_SETPOS32: {
        int old = pos;
        int v = msg == UDM_SETPOS ? static_cast<short>(LOWORD(l)) : static_cast<int>(l);
        // std::clamp requires ordered bounds, which a reversed range does not have.
        pos = std::clamp(v, std::min(minV, maxV), std::max(minV, maxV));
        UpdateBuddy();
        return old;
      }
      case UDM_GETPOS: {
        int v = pos;
        // If the buddy should hold the number but its text does not parse, pos keeps its last
        // value and the high word of the result is 1.
        bool bad = buddy && (style() & UDS_SETBUDDYINT) && !ReadBuddy(v);
        if (!bad) pos = v;
        return MAKELRESULT(static_cast<WORD>(pos), bad ? 1 : 0);
      }
      case UDM_GETPOS32: {
        int v = pos;
        bool bad = buddy && (style() & UDS_SETBUDDYINT) && !ReadBuddy(v);
        if (!bad) pos = v;
        if (l) *reinterpret_cast<BOOL *>(l) = bad;
        return pos;
      }
      case UDM_SETBUDDY: {
        HWND old = buddy;
        Attach(reinterpret_cast<HWND>(w));
        return reinterpret_cast<LRESULT>(old);
      }
      case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(buddy);
      case UDM_SETBASE: {
        if (w != 10 && w != 16) return 0;
        int old = base;
        base = static_cast<int>(w);
        UpdateBuddy();
        return old;
      }
      case UDM_GETBASE:
        return base;
      case UDM_SETACCEL: {
        auto *a = reinterpret_cast<const UDACCEL *>(l);
        if (!a || !w) return FALSE;
        accel.assign(a, a + w);
        return TRUE;
      }
      case UDM_GETACCEL: {
        auto *a = reinterpret_cast<UDACCEL *>(l);
        size_t n = std::min<size_t>(w, accel.size());
        if (a) std::copy_n(accel.begin(), n, a);
        // The full count is returned even when fewer entries were copied.
        return static_cast<LRESULT>(accel.size());
      }
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (!IsWindowEnabled(hwnd)) return 0;
        pressed = PartAt(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        Step(pressed);
        // The first repeat waits 400 ms; WM_TIMER then resets the interval to 100 ms.
        SetTimer(hwnd, kRepeatTimer, 400, nullptr);
        return 0;
      case WM_TIMER:
        if (w == kRepeatTimer && pressed) {
          SetTimer(hwnd, kRepeatTimer, 100, nullptr);
          Step(pressed);
        }
        return 0;
      case WM_LBUTTONUP:
      case WM_CAPTURECHANGED:
        if (pressed) {
          // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this handler.
          // With pressed at zero the nested call does nothing, so SB_ENDSCROLL goes out once.
          pressed = 0;
          KillTimer(hwnd, kRepeatTimer);
          if (GetCapture() == hwnd) ReleaseCapture();
          InvalidateRect(hwnd, nullptr, FALSE);
          SendMessageW(parent(), horz() ? WM_HSCROLL : WM_VSCROLL,
                       MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(pos)),
                       reinterpret_cast<LPARAM>(hwnd));
        }
        return 0;
      case WM_KEYDOWN:
        if ((style() & UDS_ARROWKEYS) &&
            (w == VK_UP || w == VK_DOWN || w == VK_LEFT || w == VK_RIGHT)) {
          Step((w == VK_UP || w == VK_RIGHT) ? 1 : -1);
          return 0;
        }
        break;
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
      case WM_PRINTCLIENT:
        return PaintMessage(*this, msg, w);
    }
    return Control::Handle(msg, w, l);
  }
};

}  // namespace

void RegisterUpDown() {
  RegisterControlClass(UPDOWN_CLASSW, &ControlProc<UpDown>, CS_HREDRAW | CS_VREDRAW, IDC_ARROW);
}

}  // namespace qv::controls
