// "tooltips_class32": tools, relaying or subclassing, delays on the window system's clock,
// tracking, balloons and titles.
#include <algorithm>
#include <map>

#include "platform/controls/internal.h"

namespace qv::controls {

namespace {

// These ids tell the timers apart in WM_TIMER, where each is killed on its first tick and so fires
// once per start.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr int kBelowCursor = 20;  // pixels from the cursor down to a tip

// The pair of hwnd and id identifies a tool; Find compares just these two.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  std::u16string text;
  // Set when the owner supplies the text on request; `text` is then empty.
  bool callback = false;
  LPARAM lParam = 0;
  HINSTANCE hinst = nullptr;
};

// Subclassed tool windows: their old procedures and the tooltips that watch them.
struct Subclass {
  // The procedure that SubclassProc replaced; it still receives the messages and is put back on
  // WM_NCDESTROY.
  WNDPROC old = nullptr;
  std::vector<HWND> tips;
};
// One map shared by the tooltips, so a window watched by several of them is subclassed only once.
// It is a local static, built on first use.
std::map<HWND, Subclass> &Subclassed() {
  static std::map<HWND, Subclass> m;
  return m;
}
LRESULT SubclassProc(HWND h, UINT msg, WPARAM w, LPARAM l);

// Mouse messages reach Relay through TTM_RELAYEVENT, sent by SubclassProc or by the application.
// Relay finds the tool under the mouse and starts the show timer; WM_TIMER then calls
// ShowAtCursor, and Show resolves the text, sizes and places the window and starts the pop timer.
// Tracking goes around this path: TTM_TRACKACTIVATE calls Show directly. `current` is an index
// into `tools` and has to be kept in step when entries are removed.
class Tooltip : public Control {
 public:
  using Control::Control;
  std::vector<Tool> tools;
  bool active = true;
  int current = -1;  // tool under the mouse
  bool shown = false;
  // While set, Relay ignores the mouse and Show starts no pop timer.
  bool tracking = false;
  bool suppressed = false;  // a click hides the tip until the mouse leaves the tool
  POINT trackAt{0, 0};
  // A negative value means the delay is derived when it is needed.
  int delayInitial = -1, delayAutopop = -1, delayReshow = -1;
  COLORREF bk = CLR_DEFAULT, fg = CLR_DEFAULT;
  // A positive value wraps the text at that width; otherwise it is drawn on a single line.
  int maxWidth = -1;
  RECT margin{0, 0, 0, 0};
  std::u16string title;
  WPARAM titleIcon = 0;
  // The text resolved when the tip was shown or updated. Paint draws from it, so a repaint does
  // not ask the owner again.
  std::u16string shownText;

  int Initial() const {
    return delayInitial >= 0 ? delayInitial : static_cast<int>(GetDoubleClickTime());
  }
  // Both derived delays follow Initial(), including one set by the caller. A double-click time of
  // 500 gives 500 to show, 5000 to pop and 100 to reshow; an initial delay of 300 gives 3000 and
  // 60.
  int Autopop() const { return delayAutopop >= 0 ? delayAutopop : Initial() * 10; }
  int Reshow() const { return delayReshow >= 0 ? delayReshow : Initial() / 5; }
  bool balloon() const { return (style() & TTS_BALLOON) != 0; }

  // A null pointer gives -1, so callers that test the result need no null check of their own
  // before reading ti.
  int Find(const TTTOOLINFOW *ti) const {
    if (!ti) return -1;
    for (size_t i = 0; i < tools.size(); ++i)
      if (tools[i].hwnd == ti->hwnd && tools[i].id == ti->uId) return static_cast<int>(i);
    return -1;
  }

  // Replaces the text from one of four forms. The callback marker is tested first because it is a
  // special value and not a readable pointer; then come null, a string resource id and a plain
  // string, which is copied.
  static void SetText(Tool &t, const TTTOOLINFOW *ti) {
    t.callback = ti->lpszText == LPSTR_TEXTCALLBACKW;
    t.text.clear();
    if (t.callback || !ti->lpszText) return;
    if (IS_INTRESOURCE(ti->lpszText)) {
      WCHAR buf[512];
      int n = LoadStringW(ti->hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(ti->lpszText)),
                          buf, 512);
      // A failed load leaves the text empty, and a tool with empty text shows no tip.
      t.text.assign(buf, static_cast<size_t>(std::max(n, 0)));
    } else {
      t.text = ti->lpszText;
    }
  }

  // Copies a tool out to the caller. The text is written only when lpszText is a real pointer;
  // without one, a callback tool returns the callback marker instead.
  void Fill(const Tool &t, TTTOOLINFOW *ti) const {
    ti->uFlags = t.flags;
    ti->hwnd = t.hwnd;
    ti->uId = t.id;
    ti->rect = t.rect;
    ti->hinst = t.hinst;
    ti->lParam = t.lParam;
    if (ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACKW && !IS_INTRESOURCE(ti->lpszText)) {
      std::copy(t.text.begin(), t.text.end(), ti->lpszText);
      ti->lpszText[t.text.size()] = 0;
    } else if (t.callback) {
      ti->lpszText = LPSTR_TEXTCALLBACKW;
    }
  }

  // With TTF_IDISHWND the id is itself the window to watch, while hwnd remains the window that
  // gets the notifications.
  HWND ToolWindow(const Tool &t) const {
    return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd;
  }

  // Does nothing unless the tool asks for subclassing and its window exists. Calling it again for
  // the same window is harmless, which lets both adding and changing a tool call it.
  void Watch(const Tool &t) {
    HWND h = ToolWindow(t);
    if (!(t.flags & TTF_SUBCLASS) || !IsWindow(h)) return;
    auto &m = Subclassed();
    auto it = m.find(h);
    if (it == m.end()) {
      Subclass s;
      s.old = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
      it = m.emplace(h, s).first;
    }
    // A tip listed twice would be relayed each mouse message twice.
    if (std::find(it->second.tips.begin(), it->second.tips.end(), hwnd) == it->second.tips.end())
      it->second.tips.push_back(hwnd);
  }

  // Returns the first match in the order the tools were added, so with overlapping rectangles the
  // earlier tool wins. A TTF_IDISHWND tool covers its whole window; others compare the point with
  // a rectangle in client coordinates. Tracked tools are skipped because the application places
  // them.
  int HitTool(HWND h, POINT client) const {
    for (size_t i = 0; i < tools.size(); ++i) {
      const Tool &t = tools[i];
      if (t.flags & TTF_TRACK) continue;
      if (t.flags & TTF_IDISHWND) {
        if (reinterpret_cast<HWND>(t.id) == h) return static_cast<int>(i);
      } else if (t.hwnd == h && PtInRect(&t.rect, client)) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  // Sends synchronously to the tool's hwnd, so the owner's handler runs, and may send messages
  // back to this tooltip, before it returns.
  LRESULT NotifyTool(const Tool &t, NMHDR *hdr, UINT code) {
    hdr->hwndFrom = hwnd;
    hdr->idFrom = t.id;
    hdr->code = code;
    return SendMessageW(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(hdr));
  }

  std::u16string TextFor(int i) {
    Tool &t = tools[static_cast<size_t>(i)];
    if (!t.callback) return t.text;
    // Zeroed, so an owner that does not answer leaves an empty string and no tip appears.
    NMTTDISPINFOW di{};
    di.lParam = t.lParam;
    di.uFlags = t.flags;
    // The handler may change the tool list, so `t` is not used after this call.
    NotifyTool(t, &di.hdr, TTN_GETDISPINFOW);
    std::u16string s;
    // The owner can answer with a resource id, with a pointer, or by filling the built-in szText
    // buffer, which counts when lpszText is null.
    if (di.lpszText && IS_INTRESOURCE(di.lpszText)) {
      WCHAR buf[512];
      int n = LoadStringW(di.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(di.lpszText)),
                          buf, 512);
      s.assign(buf, static_cast<size_t>(std::max(n, 0)));
    } else if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKW) {
      s = di.lpszText;
    } else {
      s = di.szText;
    }
    // LPSTR_TEXTCALLBACK with TTF_DI_SETITEM-like keeping is not offered; ask each time.
    return s;
  }

  // Works out the window size and has to match the layout in Paint. Text of 100 by 16 with no
  // title or margin gives 108 by 22 for a plain tip and 118 by 32 for a balloon.
  SIZE Measure(const std::u16string &text) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, Font());
    // 10000 stands for no limit; with DT_CALCRECT the call replaces it with the width the text
    // needs.
    RECT r{0, 0, maxWidth > 0 ? maxWidth : 10000, 0};
    UINT fmt =
        DT_CALCRECT | DT_NOPREFIX | (maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE) | DT_EXPANDTABS;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, fmt);
    if (!title.empty()) {
      RECT tr{0, 0, 10000, 0};
      DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &tr,
                DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      // The title goes above the text, so the wider of the two sets the width and the heights add
      // up with a gap of 2.
      r.right = std::max(r.right, tr.right);
      r.bottom += tr.bottom + 2;
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    int pad = balloon() ? 8 : 3;
    return SIZE{r.right + 2 * pad + margin.left + margin.right + 2,
                r.bottom + 2 * (pad - 1) + margin.top + margin.bottom + 2};
  }

  // A tip shown for the cursor stands below it, or above it where the monitor ends below, and
  // inside the monitor's sides.
  void ShowAtCursor(int i) {
    POINT cursor;
    GetCursorPos(&cursor);
    // Passing the cursor makes Show fit the tip to the monitor.
    Show(i, POINT{cursor.x, cursor.y + kBelowCursor}, &cursor);
  }

  // Places and shows the tip for tool i; a bad index or empty text leaves everything as it was. A
  // null cursor, as used for tracking, keeps the given position exactly.
  void Show(int i, POINT at, const POINT *cursor = nullptr) {
    if (i < 0 || i >= static_cast<int>(tools.size())) return;
    shownText = TextFor(i);
    if (shownText.empty()) return;
    current = i;
    SIZE sz = Measure(shownText);
    Tool &t = tools[static_cast<size_t>(i)];
    RECT mine{at.x, at.y, at.x + sz.cx, at.y + sz.cy};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (cursor && GetMonitorInfoW(MonitorFromPoint(*cursor, MONITOR_DEFAULTTONEAREST), &monitor)) {
      const RECT &area = monitor.rcMonitor;
      // Moves the tip so its bottom is 2 pixels above the cursor. With the monitor ending at 1080,
      // the cursor at 1070 and a height of 22, the tip would span 1090 to 1112; moving it by -44
      // gives 1046 to 1068.
      if (mine.bottom > area.bottom) OffsetRect(&mine, 0, cursor->y - 2 - sz.cy - mine.top);
      // The right side is corrected before the left, so a tip wider than the monitor ends up with
      // its left edge visible.
      if (mine.right > area.right) OffsetRect(&mine, area.right - mine.right, 0);
      if (mine.left < area.left) OffsetRect(&mine, area.left - mine.left, 0);
    }
    SetWindowPos(hwnd, HWND_TOPMOST, mine.left, mine.top, sz.cx, sz.cy, SWP_NOACTIVATE);
    // The system owns the region once it is set, so it must not be deleted here.
    if (balloon())
      SetWindowRgn(hwnd, CreateRoundRectRgn(0, 0, sz.cx + 1, sz.cy + 1, 12, 12), FALSE);
    NMHDR hdr{};
    NotifyTool(t, &hdr, TTN_SHOW);  // the owner may move the tip now
    // The owner's handler may have destroyed this window.
    if (!IsWindow(hwnd)) return;
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    shown = true;
    Invalidate();
    // A tracked tip stays up until the application ends it.
    if (!tracking) SetTimer(hwnd, kPopTimer, static_cast<UINT>(Autopop()), nullptr);
  }

  // Leaves `current` set because TTN_POP is sent for that tool. Callers that reset the index must
  // do so after this call, or the owner is not notified.
  void Hide() {
    KillTimer(hwnd, kPopTimer);
    if (!shown) return;
    // Cleared before the notification, so a nested Hide from the owner's handler returns early and
    // sends no second TTN_POP.
    shown = false;
    ShowWindow(hwnd, SW_HIDE);
    if (current >= 0 && current < static_cast<int>(tools.size())) {
      NMHDR hdr{};
      NotifyTool(tools[static_cast<size_t>(current)], &hdr, TTN_POP);
    }
  }

  // Without TTS_ALWAYSTIP, a tip appears only while the tool's top-level window is the active one.
  bool MayShow(const Tool &t) const {
    if (!active) return false;
    if (style() & TTS_ALWAYSTIP) return true;
    HWND root = GetAncestor(t.hwnd, GA_ROOT);
    return GetActiveWindow() == root;
  }

  void Relay(const MSG &m) {
    if (tracking) return;
    switch (m.message) {
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
        KillTimer(hwnd, kShowTimer);
        Hide();
        // `current` stays set, so further moves within the same tool return early below and do not
        // start the timer again.
        suppressed = true;
        return;
      case WM_MOUSELEAVE:
        KillTimer(hwnd, kShowTimer);
        Hide();
        // Forgetting the tool lets the next move over it count as a new entry.
        current = -1;
        suppressed = false;
        return;
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE:
        break;
      default:
        return;
    }
    POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    int i = HitTool(m.hwnd, p);
    // Moving inside one tool changes nothing, so the delay runs from the moment the mouse entered
    // it.
    if (i == current) return;
    // Read before Hide clears it; it decides which delay applies below.
    bool wasShown = shown;
    KillTimer(hwnd, kShowTimer);
    Hide();
    current = i;
    suppressed = false;
    if (i < 0 || !MayShow(tools[static_cast<size_t>(i)])) return;
    // Going straight from a visible tip to another tool uses the short delay, 100 instead of 500
    // with a double-click time of 500. Crossing a gap between tools hides the tip first, so the
    // next tool waits the full delay.
    SetTimer(hwnd, kShowTimer, static_cast<UINT>(wasShown ? Reshow() : Initial()), nullptr);
  }

  void Paint(HDC dc) {
    RECT r = Client();
    COLORREF back = bk == CLR_DEFAULT ? Sys(kInfoBk) : bk;
    COLORREF text = fg == CLR_DEFAULT ? Sys(kInfoText) : fg;
    HBRUSH b = CreateSolidBrush(back);
    FillRect(dc, &r, b);
    DeleteObject(b);
    if (balloon()) {
      HPEN pen = CreatePen(PS_SOLID, 1, Sys(kBtnShadow));
      HGDIOBJ op = SelectObject(dc, pen);
      // An empty brush keeps RoundRect from painting over the background just filled.
      HGDIOBJ ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
      RoundRect(dc, r.left, r.top, r.right, r.bottom, 12, 12);
      SelectObject(dc, ob);
      SelectObject(dc, op);
      DeleteObject(pen);
    } else {
      HBRUSH frame = CreateSolidBrush(Sys(kWindowFrame));
      FrameRect(dc, &r, frame);
      DeleteObject(frame);
    }
    int pad = balloon() ? 8 : 3;
    // Undoes the padding added by Measure: a plain tip 108 by 22 leaves 4 to 104 across and 3 to
    // 19 down, which is the 100 by 16 of the text.
    RECT tr{r.left + 1 + pad + margin.left, r.top + pad + margin.top,
            r.right - 1 - pad - margin.right, r.bottom - pad - margin.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    HGDIOBJ old = SelectObject(dc, Font());
    if (!title.empty()) {
      LOGFONTW lf{};
      GetObjectW(Font(), sizeof lf, &lf);
      lf.lfWeight = 700;
      HFONT bold = CreateFontIndirectW(&lf);
      SelectObject(dc, bold);
      RECT t = tr;
      int h = DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &t,
                        DT_SINGLELINE | DT_NOPREFIX);
      // The bold font has to be out of the device context before it is deleted.
      SelectObject(dc, Font());
      DeleteObject(bold);
      tr.top += h + 2;
    }
    // Must use the same wrapping flags as Measure, or the lines would break differently from the
    // size computed for them.
    UINT fmt = DT_NOPREFIX | DT_EXPANDTABS | (maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextW(dc, shownText.c_str(), static_cast<int>(shownText.size()), &tr, fmt);
    SelectObject(dc, old);
  }

  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      // Turns the window into a topmost popup without border or caption, whatever style the
      // creator passed, then lets the base class go on.
      case WM_NCCREATE: {
        DWORD s = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
        SetWindowLongW(hwnd, GWL_STYLE,
                       static_cast<LONG>(
                           (s & ~(WS_CHILD | WS_BORDER | WS_CAPTION | WS_THICKFRAME)) | WS_POPUP));
        SetWindowLongW(hwnd, GWL_EXSTYLE,
                       static_cast<LONG>(ExStyleOf(hwnd) | WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
        break;
      }
      // Takes this tip off the watch lists. The tool windows stay subclassed until they are
      // destroyed themselves.
      case WM_DESTROY:
        for (auto &[h, s] : Subclassed())
          s.tips.erase(std::remove(s.tips.begin(), s.tips.end(), hwnd), s.tips.end());
        return 0;
      case WM_NCHITTEST:
        // Lets the mouse through to the window below; otherwise a tip under the cursor would take
        // the moves meant for its tool.
        return HTTRANSPARENT;
      case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
      case WM_SETFONT:
        font = reinterpret_cast<HFONT>(w);
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font);
      case TTM_ACTIVATE:
        active = w != 0;
        if (!active) {
          KillTimer(hwnd, kShowTimer);
          Hide();
        }
        return 0;
      case TTM_ADDTOOLW: {
        auto *ti = reinterpret_cast<const TTTOOLINFOW *>(l);
        // Accepts the shorter structure that ends before lParam, which is why lParam is read only
        // when cbSize covers it.
        if (!ti || ti->cbSize < offsetof(TTTOOLINFOW, lParam)) return FALSE;
        Tool t;
        t.flags = ti->uFlags;
        t.hwnd = ti->hwnd;
        t.id = ti->uId;
        t.rect = ti->rect;
        t.hinst = ti->hinst;
        if (ti->cbSize >= offsetof(TTTOOLINFOW, lpReserved)) t.lParam = ti->lParam;
        SetText(t, ti);
        // Adding a known hwnd and id replaces the entry in place, so the indexes, and with them
        // `current`, stay valid.
        int at = Find(ti);
        if (at >= 0)
          tools[static_cast<size_t>(at)] = t;
        else
          tools.push_back(t);
        Watch(t);
        return TRUE;
      }
      case TTM_DELTOOLW: {
        int i = Find(reinterpret_cast<const TTTOOLINFOW *>(l));
        if (i < 0) return 0;
        // Hide runs before the erase because its notification needs the entry. Removing an earlier
        // tool shifts the rest down: with `current` at 3, deleting index 1 makes it 2.
        if (i == current) {
          Hide();
          current = -1;
        } else if (i < current) {
          --current;
        }
        tools.erase(tools.begin() + i);
        return 0;
      }
      case TTM_NEWTOOLRECTW: {
        auto *ti = reinterpret_cast<const TTTOOLINFOW *>(l);
        int i = Find(ti);
        if (i >= 0) tools[static_cast<size_t>(i)].rect = ti->rect;
        return 0;
      }
      case TTM_GETTOOLINFOW: {
        auto *ti = reinterpret_cast<TTTOOLINFOW *>(l);
        int i = Find(ti);
        if (i < 0) return FALSE;
        Fill(tools[static_cast<size_t>(i)], ti);
        return TRUE;
      }
      case TTM_SETTOOLINFOW: {
        auto *ti = reinterpret_cast<const TTTOOLINFOW *>(l);
        int i = Find(ti);
        if (i < 0) return 0;
        // The hwnd and id are the lookup key and therefore already equal, so only the other fields
        // are copied.
        Tool &t = tools[static_cast<size_t>(i)];
        t.flags = ti->uFlags;
        t.rect = ti->rect;
        t.hinst = ti->hinst;
        t.lParam = ti->lParam;
        SetText(t, ti);
        Watch(t);
        return 0;
      }
      case TTM_UPDATETIPTEXTW: {
        auto *ti = reinterpret_cast<const TTTOOLINFOW *>(l);
        int i = Find(ti);
        if (i < 0) return 0;
        SetText(tools[static_cast<size_t>(i)], ti);
        // A visible tip is resolved and measured again at once, and keeps its position.
        if (shown && i == current) {
          shownText = TextFor(i);
          SIZE sz = Measure(shownText);
          SetWindowPos(hwnd, nullptr, 0, 0, sz.cx, sz.cy,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
          Invalidate();
        }
        return 0;
      }
      case TTM_GETTEXTW: {
        auto *ti = reinterpret_cast<TTTOOLINFOW *>(l);
        int i = Find(ti);
        if (i < 0 || !ti->lpszText) return 0;
        std::u16string s = TextFor(i);
        // w is the buffer size in characters with the terminator; 0 is taken as 80, which allows
        // 79 characters.
        size_t cap = w ? static_cast<size_t>(w) : 80;
        size_t n = std::min(s.size(), cap - 1);
        std::copy_n(s.data(), n, ti->lpszText);
        ti->lpszText[n] = 0;
        return static_cast<LRESULT>(n);
      }
      case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(tools.size());
      case TTM_ENUMTOOLSW: {
        auto *ti = reinterpret_cast<TTTOOLINFOW *>(l);
        if (!ti || w >= tools.size()) return FALSE;
        Fill(tools[w], ti);
        return TRUE;
      }
      case TTM_GETCURRENTTOOLW: {
        // `current` is already set while the show delay is still running, so `shown` is tested
        // too.
        if (current < 0 || !shown) return FALSE;
        if (l) Fill(tools[static_cast<size_t>(current)], reinterpret_cast<TTTOOLINFOW *>(l));
        return TRUE;
      }
      case TTM_HITTESTW: {
        auto *h = reinterpret_cast<TTHITTESTINFOW *>(l);
        if (!h) return FALSE;
        int i = HitTool(h->hwnd, h->pt);
        if (i < 0) return FALSE;
        Fill(tools[static_cast<size_t>(i)], &h->ti);
        return TRUE;
      }
      case TTM_WINDOWFROMPOINT: {
        auto *p = reinterpret_cast<const POINT *>(l);
        return p ? reinterpret_cast<LRESULT>(WindowFromPoint(*p)) : 0;
      }
      case TTM_RELAYEVENT:
        if (l) Relay(*reinterpret_cast<const MSG *>(l));
        return 0;
      case TTM_SETDELAYTIME: {
        // The cast keeps the sign of the low word, so 0xFFFF becomes -1 and restores the derived
        // delay.
        int v = static_cast<short>(LOWORD(l));
        switch (w) {
          case TTDT_AUTOMATIC:
            // Sets all three in the same ratio as the defaults: 400 gives 400, 4000 and 80.
            delayInitial = v < 0 ? -1 : v;
            delayAutopop = v < 0 ? -1 : v * 10;
            delayReshow = v < 0 ? -1 : v / 5;
            break;
          case TTDT_INITIAL:
            delayInitial = v;
            break;
          case TTDT_AUTOPOP:
            delayAutopop = v;
            break;
          case TTDT_RESHOW:
            delayReshow = v;
            break;
        }
        return 0;
      }
      case TTM_GETDELAYTIME:
        return w == TTDT_AUTOPOP ? Autopop() : w == TTDT_RESHOW ? Reshow() : Initial();
      case TTM_SETTIPBKCOLOR:
        bk = static_cast<COLORREF>(w);
        Invalidate();
        return 0;
      case TTM_SETTIPTEXTCOLOR:
        fg = static_cast<COLORREF>(w);
        Invalidate();
        return 0;
      case TTM_GETTIPBKCOLOR:
        return bk == CLR_DEFAULT ? Sys(kInfoBk) : bk;
      case TTM_GETTIPTEXTCOLOR:
        return fg == CLR_DEFAULT ? Sys(kInfoText) : fg;
      case TTM_SETMAXTIPWIDTH: {
        int old = maxWidth;
        maxWidth = static_cast<int>(l);
        return old;
      }
      case TTM_GETMAXTIPWIDTH:
        return maxWidth;
      case TTM_SETMARGIN:
        if (l) margin = *reinterpret_cast<const RECT *>(l);
        return 0;
      case TTM_GETMARGIN:
        if (l) *reinterpret_cast<RECT *>(l) = margin;
        return 0;
      case TTM_SETTITLEW:
        title = l ? reinterpret_cast<LPCWSTR>(l) : u"";
        titleIcon = w;
        return TRUE;
      case TTM_TRACKACTIVATE: {
        int i = Find(reinterpret_cast<const TTTOOLINFOW *>(l));
        if (w && i >= 0) {
          // Set before Show, which reads it to decide whether to start the pop timer.
          tracking = true;
          Show(i, trackAt);
        } else {
          Hide();
          tracking = false;
        }
        return 0;
      }
      case TTM_TRACKPOSITION:
        // Stored even when no tip is visible, so the position can be sent before tracking is
        // turned on.
        trackAt = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        if (tracking && shown)
          SetWindowPos(hwnd, nullptr, trackAt.x, trackAt.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      case TTM_POP:
        KillTimer(hwnd, kShowTimer);
        Hide();
        return 0;
      case TTM_POPUP: {
        // Falls back to the first tool; with no tools, -1 makes Show return at once.
        ShowAtCursor(current >= 0 ? current : (tools.empty() ? -1 : 0));
        return 0;
      }
      case TTM_UPDATE:
        Invalidate();
        return 0;
      case TTM_GETBUBBLESIZE: {
        auto *ti = reinterpret_cast<const TTTOOLINFOW *>(l);
        int i = Find(ti);
        if (i < 0) return 0;
        SIZE sz = Measure(TextFor(i));
        return MAKELRESULT(sz.cx, sz.cy);
      }
      case TTM_ADJUSTRECT: {
        auto *r = reinterpret_cast<RECT *>(l);
        if (!r) return FALSE;
        // The extra 1 is the border. A nonzero w grows a text rectangle into a window rectangle,
        // zero does the reverse: 10 to 110 across becomes 6 to 114 for a plain tip without
        // margins.
        int pad = (balloon() ? 8 : 3) + 1;
        if (w) {
          r->left -= pad + margin.left;
          r->top -= pad + margin.top;
          r->right += pad + margin.right;
          r->bottom += pad + margin.bottom;
        } else {
          r->left += pad + margin.left;
          r->top += pad + margin.top;
          r->right -= pad + margin.right;
          r->bottom -= pad + margin.bottom;
        }
        return TRUE;
      }
      case WM_TIMER:
        if (w == kShowTimer) {
          KillTimer(hwnd, kShowTimer);
          // The state may have changed since the timer was started, so it is tested again here.
          if (current >= 0 && !suppressed && !shown) ShowAtCursor(current);
        } else if (w == kPopTimer) {
          KillTimer(hwnd, kPopTimer);
          Hide();
          // Once the time is up, the tip stays away until the mouse leaves the tool.
          suppressed = true;
        }
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
      case WM_PRINTCLIENT:
        return PaintMessage(*this, msg, w);
    }
    return Control::Handle(msg, w, l);
  }
};

// Relays mouse messages of a watched window to its tooltips, then passes every message on to the
// old procedure, so the window behaves as before.
LRESULT SubclassProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  auto &m = Subclassed();
  auto it = m.find(h);
  if (it == m.end()) return DefWindowProcW(h, msg, w, l);
  // Copied now because the map entry is gone by the final call when the window is being destroyed.
  WNDPROC old = it->second.old;
  if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE ||
      msg == WM_NCMOUSEMOVE) {
    // A leave request is used up when WM_MOUSELEAVE arrives, so it is renewed on each move.
    // Without it Relay would not learn that the mouse has left the window.
    if (msg == WM_MOUSEMOVE) {
      TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, h, 0};
      TrackMouseEvent(&tme);
    }
    MSG copy{h, msg, w, l, 0, {0, 0}};
    // Iterates over a copy, because a relayed message can run owner code that destroys a tip, and
    // its WM_DESTROY edits the original list.
    std::vector<HWND> tips = it->second.tips;
    for (HWND tip : tips)
      if (IsWindow(tip)) SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&copy));
  }
  // The old procedure is restored and the entry erased here, so a later window that reuses the
  // handle does not find a stale record.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    m.erase(h);
  }
  return CallWindowProcW(old, h, msg, w, l);
}

}  // namespace

// Has to run before a window of this class can be created.
void RegisterTooltip() {
  RegisterControlClass(TOOLTIPS_CLASSW, &ControlProc<Tooltip>, CS_SAVEBITS, IDC_ARROW);
}

}  // namespace qv::controls
