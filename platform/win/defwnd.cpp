// The default window procedure: Windows' default answers, the non-client area (hit
// testing, frame and caption drawing), system commands and the modal move/size loop.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/base/rect.h"
#include "platform/gdi/gdi.h"
#include "platform/win/internal.h"
#include "platform/win/menu_internal.h"
#include "platform/win/ncscroll.h"

using namespace qv::win::detail;

namespace {

// Set through SetNcScrollHandler and not owned here. Users load it once into a local, so a change
// between the null test and the call cannot hurt.
std::atomic<const qv::win::NcScrollHandler *> g_ncScroll{nullptr};

// Gives presses on a scroll bar to the installed handler, with the point in screen coordinates.
// False means the press was not taken and the caller goes on with its own handling.
bool NcScrollPress(HWND hwnd, LRESULT hit, LPARAM lParam) {
  const qv::win::NcScrollHandler *h = g_ncScroll.load();
  if ((hit != HTHSCROLL && hit != HTVSCROLL) || !h || !h->press) return false;
  h->press(hwnd, hit, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  return true;
}

// System colour indexes used by the frame drawing.
constexpr int kColorWindow = 5;
constexpr int kColorWindowFrame = 6;
constexpr int kColorBtnFace = 15;
constexpr int kColorScrollbar = 0;

// Stands in when no presenter is set, so callers of Presenter() need no null test.
class NullPresenter : public qv::win::IPresenter {
 public:
  void WindowCreated(HWND) override {}
  void WindowShown(HWND, bool) override {}
  void WindowMoved(HWND, const RECT &) override {}
  void WindowDestroyed(HWND) override {}
  void SurfaceUpdated(HWND, const RECT &) override {}
  void TextChanged(HWND) override {}
};

NullPresenter g_null;
qv::win::IPresenter *g_presenter = &g_null;

// A class background may be a system colour index plus 1 instead of a brush handle: the value 6
// gives colour 5. Values from 1 to 31 are read that way, anything else is returned as it is.
HBRUSH ResolveClassBrush(HBRUSH b) {
  auto v = reinterpret_cast<uintptr_t>(b);
  if (v > 0 && v <= 31) return qv::gdi::SysColorBrush(static_cast<int>(v - 1));
  return b;
}

// The style with the caption taken out but its frame kept.
DWORD FrameOnlyStyle(DWORD style) {
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so 0x00C00000 becomes 0x00400000: the
  // caption test then fails while the dialog frame remains.
  if ((style & WS_CAPTION) == WS_CAPTION) style &= ~WS_BORDER;
  return style;
}

// An empty rectangle means the window has no such part. Hit testing and drawing share this layout,
// which keeps the buttons where they are drawn.
struct CaptionLayout {
  RECT caption;  // window coordinates
  RECT icon;
  RECT close;
  RECT max;
  RECT min;
  bool hasCaption;
};

// Places the caption parts from the right edge inwards. If buttons were 46 wide in a caption
// ending at 200, close would take 154-200, maximize 108-154 and minimize 62-108. The window must
// be locked by the caller or be a snapshot, since its fields are read directly.
CaptionLayout Layout(Window *w) {
  CaptionLayout l{};
  const FrameMetrics &m = Metrics();
  RECT ins = NonClientInsets(FrameOnlyStyle(w->style), w->exStyle & ~WS_EX_CLIENTEDGE, false);
  int width = w->rcWindow.right - w->rcWindow.left;
  l.hasCaption = (w->style & WS_CAPTION) == WS_CAPTION;
  if (!l.hasCaption) return l;
  bool tool = (w->exStyle & WS_EX_TOOLWINDOW) != 0;
  int ch = tool ? m.smallCaption : m.captionHeight;
  SetRect(&l.caption, ins.left, ins.top, width - ins.right, ins.top + ch);
  RECT r = l.caption;
  if ((w->style & WS_SYSMENU) && !tool) {
    SetRect(&l.icon, r.left, r.top, r.left + ch, r.bottom);
    r.left += ch;
  }
  if (w->style & WS_SYSMENU) {
    int bw = tool ? ch : m.captionButtonW;
    SetRect(&l.close, r.right - bw, r.top, r.right, r.bottom);
    r.right -= bw;
    // Either style reserves room for both buttons; DrawGlyphs then paints the one whose style is
    // absent in grey.
    if (!tool && (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
      SetRect(&l.max, r.right - m.captionButtonW, r.top, r.right, r.bottom);
      r.right -= m.captionButtonW;
      SetRect(&l.min, r.right - m.captionButtonW, r.top, r.right, r.bottom);
    }
  }
  return l;
}

void Fill(HDC dc, const RECT &r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Right and bottom edges are exclusive, so adding 1 gives a line one pixel thick.
void HLine(HDC dc, int x0, int x1, int y, COLORREF c) { Fill(dc, RECT{x0, y, x1, y + 1}, c); }
void VLine(HDC dc, int x, int y0, int y1, COLORREF c) { Fill(dc, RECT{x, y0, x + 1, y1}, c); }

void DrawGlyphs(HDC dc, const CaptionLayout &l, Window *w, COLORREF c) {
  auto centre = [](const RECT &r, int size, int *x, int *y) {
    *x = (r.left + r.right - size) / 2;
    *y = (r.top + r.bottom - size) / 2;
  };
  int x, y;
  if (!IsRectEmpty(&l.close)) {
    // Each glyph is a 10-pixel square centred in its button: in a button from 0 to 46 it starts at
    // (46 - 10) / 2 = 18.
    centre(l.close, 10, &x, &y);
    // Draws both diagonals pixel by pixel: row 0 sets columns 0 and 9, row 9 sets columns 9 and 0.
    for (int i = 0; i < 10; ++i) {
      Fill(dc, RECT{x + i, y + i, x + i + 1, y + i + 1}, c);
      Fill(dc, RECT{x + 9 - i, y + i, x + 10 - i, y + i + 1}, c);
    }
  }
  if (!IsRectEmpty(&l.max)) {
    COLORREF mc = (w->style & WS_MAXIMIZEBOX) ? c : RGB(0xCC, 0xCC, 0xCC);
    centre(l.max, 10, &x, &y);
    if (w->style & WS_MAXIMIZE) {
      // Restore glyph: two overlapping squares.
      RECT back{x + 2, y, x + 10, y + 8};
      // Only the top and right sides of the back square are drawn, as the front one covers the
      // rest.
      HLine(dc, back.left, back.right, back.top, mc);
      VLine(dc, back.right - 1, back.top, back.bottom, mc);
      RECT front{x, y + 2, x + 8, y + 10};
      HBRUSH b = CreateSolidBrush(mc);
      FrameRect(dc, &front, b);
      DeleteObject(b);
    } else {
      RECT box{x, y, x + 10, y + 10};
      HBRUSH b = CreateSolidBrush(mc);
      FrameRect(dc, &box, b);
      DeleteObject(b);
    }
  }
  if (!IsRectEmpty(&l.min)) {
    COLORREF mc = (w->style & WS_MINIMIZEBOX) ? c : RGB(0xCC, 0xCC, 0xCC);
    centre(l.min, 10, &x, &y);
    HLine(dc, x, x + 10, y + 5, mc);
  }
}

// The one move or size the desktop drives at a time: what it last proposed.
struct DesktopSizeMove {
  // A mutex of its own, because the desktop's reports may arrive while the loop runs. An operation
  // is in progress exactly while hwnd is set.
  std::mutex mutex;
  HWND hwnd = nullptr;
  bool resized = false;
  SIZE size{};
  bool ended = false;
};
DesktopSizeMove &DesktopOp() {
  static DesktopSizeMove op;
  return op;
}

}  // namespace

namespace qv::win {
void SetPresenter(IPresenter *presenter) {
  Lock lock(Mutex());
  // Null brings back the do-nothing presenter, so the pointer is never null.
  g_presenter = presenter ? presenter : &g_null;
}

void SystemSizeMoveResize(HWND hwnd, SIZE size) {
  DesktopSizeMove &op = DesktopOp();
  {
    std::lock_guard<std::mutex> lock(op.mutex);
    // Reports for a window that is not being sized, or that come after its loop ended, are
    // dropped.
    if (!hwnd || op.hwnd != hwnd) return;
    // Only the newest size is kept; proposals that come faster than the loop turns merge into one.
    op.size = size;
    op.resized = true;
  }
  PostMessageW(hwnd, WM_NULL, 0, 0);  // wakes the loop
}

void SystemSizeMoveEnded(HWND hwnd) {
  DesktopSizeMove &op = DesktopOp();
  {
    std::lock_guard<std::mutex> lock(op.mutex);
    if (!hwnd || op.hwnd != hwnd) return;
    op.ended = true;
  }
  // Wakes the loop, which may be waiting in GetMessageW and would not see the flag otherwise.
  PostMessageW(hwnd, WM_NULL, 0, 0);
}
}  // namespace qv::win

namespace {

// The move and size loop when the desktop drives it: each size it proposes goes through
// WM_SIZING (held within the tracking sizes, the edge opposite the dragged one fixed) to
// SetWindowPos. The desktop never tells where it moved a window, so a move has no WM_MOVING.
// False when the desktop does not take the operation on.
bool DesktopSizeMoveLoop(HWND hwnd, WPARAM sys, LRESULT hit, const MINMAXINFO &mmi, RECT sizing) {
  DesktopSizeMove &op = DesktopOp();
  {
    std::lock_guard<std::mutex> lock(op.mutex);
    // Another window's operation is still running, so this one falls back to the mouse loop.
    if (op.hwnd) return false;
    // Set before the presenter is asked, so a size reported right after the start already finds
    // its window.
    op.hwnd = hwnd;
    op.resized = op.ended = false;
  }
  // When the presenter declines, the slot is freed again and SizeMoveLoop tracks the mouse itself.
  if (!qv::win::detail::Presenter()->StartSystemSizeMove(hwnd, hit)) {
    std::lock_guard<std::mutex> lock(op.mutex);
    op.hwnd = nullptr;
    return false;
  }
  const bool left = hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT;
  const bool right = hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT;
  const bool top = hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT;
  const bool bottom = hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT;
  SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  for (;;) {
    bool ended, resized;
    SIZE size;
    {
      std::lock_guard<std::mutex> lock(op.mutex);
      ended = op.ended;
      resized = op.resized;
      size = op.size;
      // Taken and cleared in one locked step, so a size arriving during the work below is handled
      // on the next turn.
      op.resized = false;
    }
    if (resized && sys == SC_SIZE && IsWindow(hwnd)) {
      RECT nr = sizing;
      int cw = std::clamp<int>(size.cx, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
      int ch = std::clamp<int>(size.cy, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
      // The edge opposite the dragged one stays: dragging the left edge of 100-500 to a width of
      // 300 gives 200-500.
      if (left)
        nr.left = nr.right - cw;
      else if (right)
        nr.right = nr.left + cw;
      if (top)
        nr.top = nr.bottom - ch;
      else if (bottom)
        nr.bottom = nr.top + ch;
      if (!EqualRect(&nr, &sizing)) {
        // Hit codes and WMSZ codes run in the same order, so HTTOPLEFT, 13, becomes 13 - 10 + 1 =
        // 4, WMSZ_TOPLEFT. The handler may change the rectangle, and the changed one is applied.
        SendMessageW(hwnd, WM_SIZING, WMSZ_LEFT + static_cast<WPARAM>(hit - HTLEFT),
                     reinterpret_cast<LPARAM>(&nr));
        sizing = nr;
        SetWindowPos(hwnd, nullptr, nr.left, nr.top, nr.right - nr.left, nr.bottom - nr.top,
                     SWP_NOACTIVATE | SWP_NOZORDER);
      }
    }
    // Tested after the size was applied, so a last proposal that came together with the end is not
    // lost.
    if (ended || !IsWindow(hwnd)) break;
    MSG msg;
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      // WM_QUIT ends this inner loop only; posting it again lets the outer message loop end too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  {
    std::lock_guard<std::mutex> lock(op.mutex);
    op.hwnd = nullptr;
  }
  // A handler run by the loop may have destroyed the window, in which case there is nobody left to
  // tell.
  if (IsWindow(hwnd)) SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
  return true;
}

}  // namespace

namespace qv::win::detail {

IPresenter *Presenter() {
  Lock lock(Mutex());
  return g_presenter;
}

bool HasPresenter() {
  Lock lock(Mutex());
  return g_presenter != &g_null;
}

COLORREF FrameColor(int index) { return qv::gdi::SysColor(index); }

// Turns a window rectangle into its client rectangle in place. It reads just style, exStyle and
// menu, which is why WM_NCCALCSIZE can pass a partly filled Window.
void NcCalcSize(Window *w, RECT *rect) {
  // A minimized window has an empty client area at its top left corner.
  if (w->style & WS_MINIMIZE) {
    rect->right = rect->left;
    rect->bottom = rect->top;
    return;
  }
  // For a child window the menu field is not a menu bar, so no room is taken for one.
  bool menu = w->menu && !(w->style & WS_CHILD);
  RECT in = NonClientInsets(w->style, w->exStyle, menu);
  rect->left += in.left;
  rect->top += in.top;
  rect->right -= in.right;
  rect->bottom -= in.bottom;
  if (w->style & WS_VSCROLL) rect->right -= 17;   // SM_CXVSCROLL
  if (w->style & WS_HSCROLL) rect->bottom -= 17;  // SM_CYHSCROLL
  // A window smaller than its frame gets an empty client area, not a negative one: a width of 10
  // less a 17-pixel scroll bar ends as 0.
  if (rect->right < rect->left) rect->right = rect->left;
  if (rect->bottom < rect->top) rect->bottom = rect->top;
}

// Tests from the outside in: the window, the client area, the sizing frame or border, the caption
// and its buttons, the menu bar, then the scroll bars. The point is in screen coordinates, and the
// first match wins.
LRESULT NcHitTest(HWND hwnd, POINT pt) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) return HTERROR;
  RECT wr = ScreenWindowRect(w);
  if (!PtInRect(&wr, pt)) return HTNOWHERE;
  RECT cr = ScreenClientRect(w);
  if (PtInRect(&cr, pt)) return HTCLIENT;
  if (w->style & WS_MINIMIZE) return HTCAPTION;
  const FrameMetrics &m = Metrics();
  RECT r = wr;
  if (w->style & WS_THICKFRAME) {
    InflateRect(&r, -m.sizeFrame, -m.sizeFrame);
    if (!PtInRect(&r, pt)) {
      // Corners reach further along the edge than the frame is thick, so they are easier to grab.
      // With buttons 46 wide and an 8-pixel frame, the first 31 pixels of the top edge count as
      // the top left corner.
      int cornerX = m.captionButtonW / 2 + m.sizeFrame;
      int cornerY = m.captionHeight / 2 + m.sizeFrame;
      bool left = pt.x < wr.left + cornerX;
      bool right = pt.x >= wr.right - cornerX;
      bool top = pt.y < wr.top + cornerY;
      bool bottom = pt.y >= wr.bottom - cornerY;
      if (pt.y < r.top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
      if (pt.y >= r.bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
      // The point is in the left or right frame here, since the rows above and below were answered
      // already.
      if (pt.x < r.left) return top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
      return top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
    }
  } else {
    RECT in = NonClientInsets(FrameOnlyStyle(w->style), w->exStyle & ~WS_EX_CLIENTEDGE, false);
    r.left += in.left;
    r.top += in.top;
    r.right -= in.right;
    r.bottom -= in.bottom;
    if (!PtInRect(&r, pt)) return HTBORDER;
  }
  CaptionLayout l = Layout(w);
  // The caption layout is relative to the window's corner, so the point is converted before it is
  // compared.
  POINT wp{pt.x - wr.left, pt.y - wr.top};
  if (l.hasCaption && PtInRect(&l.caption, wp)) {
    if (PtInRect(&l.icon, wp)) return HTSYSMENU;
    if (PtInRect(&l.close, wp)) return HTCLOSE;
    if (PtInRect(&l.max, wp)) return HTMAXBUTTON;
    if (PtInRect(&l.min, wp)) return HTMINBUTTON;
    return HTCAPTION;
  }
  if (w->menu && !(w->style & WS_CHILD)) {
    // The menu bar starts right under the caption, or inside the frame when there is no caption.
    int menuTop = l.hasCaption ? l.caption.bottom : r.top - wr.top;
    if (wp.y >= menuTop && wp.y < menuTop + m.menuHeight) return HTMENU;
  }
  if (w->style & WS_VSCROLL) {
    if (pt.x >= cr.right && pt.x < cr.right + 17 && pt.y >= cr.top) {
      // With both scroll bars, the square below the vertical one belongs to neither and acts as a
      // size box.
      if ((w->style & WS_HSCROLL) && pt.y >= cr.bottom) return HTSIZE;
      if (pt.y < cr.bottom) return HTVSCROLL;
    }
  }
  if (w->style & WS_HSCROLL) {
    if (pt.y >= cr.bottom && pt.y < cr.bottom + 17 && pt.x >= cr.left && pt.x < cr.right)
      return HTHSCROLL;
  }
  return HTNOWHERE;
}

// Draws the frame of a window into a DC whose origin is the window's top left.
void DrawFrame(HWND hwnd, HDC dc, bool active) {
  // The needed fields are copied under the lock and the drawing uses the copy, so the lock is not
  // held through the GDI and menu calls.
  Window snapshot;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return;
    snapshot.style = w->style;
    snapshot.exStyle = w->exStyle;
    snapshot.rcWindow = w->rcWindow;
    snapshot.rcClient = w->rcClient;
    snapshot.text = w->text;
    snapshot.menu = w->menu;
  }
  Window *w = &snapshot;
  int width = w->rcWindow.right - w->rcWindow.left;
  int height = w->rcWindow.bottom - w->rcWindow.top;
  RECT client = w->rcClient;
  // From here on everything is relative to the window's top left corner, as the DC is.
  OffsetRect(&client, -w->rcWindow.left, -w->rcWindow.top);
  RECT whole{0, 0, width, height};
  // Nothing of the frame is drawn into the client area, wherever WM_NCCALCSIZE put it.
  const int saved = SaveDC(dc);
  ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
  // The frame area (everything outside the client) in the caption colour.
  HRGN frame = CreateRectRgn(0, 0, width, height);
  HRGN cl = CreateRectRgnIndirect(&client);
  // The frame region is the whole window minus the client rectangle, whatever its shape.
  CombineRgn(frame, frame, cl, RGN_DIFF);
  bool caption = (w->style & WS_CAPTION) == WS_CAPTION;
  COLORREF face =
      caption || (w->style & WS_THICKFRAME) ? RGB(0xFF, 0xFF, 0xFF) : FrameColor(kColorBtnFace);
  HBRUSH fb = CreateSolidBrush(face);
  FillRgn(dc, frame, fb);
  DeleteObject(fb);
  DeleteObject(frame);
  DeleteObject(cl);
  COLORREF border = active ? RGB(0x70, 0x70, 0x70) : RGB(0xAA, 0xAA, 0xAA);
  if (caption || (w->style & (WS_THICKFRAME | WS_DLGFRAME))) {
    HBRUSH bb = CreateSolidBrush(border);
    FrameRect(dc, &whole, bb);
    DeleteObject(bb);
  } else if (w->style & WS_BORDER) {
    HBRUSH bb = CreateSolidBrush(FrameColor(kColorWindowFrame));
    FrameRect(dc, &whole, bb);
    DeleteObject(bb);
  }
  if (caption) {
    CaptionLayout l = Layout(w);
    COLORREF textColor = active ? RGB(0, 0, 0) : RGB(0x99, 0x99, 0x99);
    RECT tr = l.caption;
    // The title runs from the icon, or 6 pixels in when there is none, to the leftmost button;
    // longer text ends in an ellipsis.
    tr.left = IsRectEmpty(&l.icon) ? tr.left + 6 : l.icon.right;
    if (!IsRectEmpty(&l.min))
      tr.right = l.min.left;
    else if (!IsRectEmpty(&l.close))
      tr.right = l.close.left;
    if (!w->text.empty()) {
      int oldMode = SetBkMode(dc, TRANSPARENT);
      COLORREF oldColor = SetTextColor(dc, textColor);
      HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
      DrawTextW(dc, w->text.c_str(), static_cast<int>(w->text.size()), &tr,
                DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
      SelectObject(dc, oldFont);
      SetTextColor(dc, oldColor);
      SetBkMode(dc, oldMode);
    }
    DrawGlyphs(dc, l, w, textColor);
  }
  if (w->menu && !(w->style & WS_CHILD)) {
    // The client edge is left out of the insets because the bar lies above it, next to the outer
    // frame.
    RECT in = NonClientInsets(w->style, w->exStyle & ~WS_EX_CLIENTEDGE, false);
    RECT bar{in.left, in.top, width - in.right, in.top + Metrics().menuHeight};
    DrawMenuBarInto(hwnd, dc, bar);
  }
  if (w->exStyle & WS_EX_CLIENTEDGE) {
    RECT e = client;
    // The sunken edge is the 2-pixel ring directly around the client area.
    InflateRect(&e, 2, 2);
    DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
  }
  if (w->style & (WS_VSCROLL | WS_HSCROLL)) {
    // Plain strips 17 pixels wide, matching the room NcCalcSize reserves. An installed handler
    // then paints its scroll bars over them.
    if (w->style & WS_VSCROLL)
      Fill(dc, RECT{client.right, client.top, client.right + 17, client.bottom},
           FrameColor(kColorScrollbar));
    if (w->style & WS_HSCROLL)
      Fill(dc, RECT{client.left, client.bottom, client.right, client.bottom + 17},
           FrameColor(kColorScrollbar));
    if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL))
      Fill(dc, RECT{client.right, client.bottom, client.right + 17, client.bottom + 17},
           FrameColor(kColorBtnFace));
    if (const qv::win::NcScrollHandler *h = g_ncScroll.load(); h && h->paint)
      h->paint(hwnd, dc, client);
  }
  // Also takes back the exclusion of the client area, so the caller's DC is as it was.
  RestoreDC(dc, saved);
}

// The modal move and size loop of SC_MOVE and SC_SIZE, driven by the mouse messages
// that reach the window while it holds the capture.
void SizeMoveLoop(HWND hwnd, WPARAM command, POINT start) {
  // The low four bits carry the sizing edge. SC_SIZE + 8 is 0xF008, which splits into 0xF000 and
  // 8, and 8 + 10 - 1 = 17 is HTBOTTOMRIGHT.
  WPARAM sys = command & 0xFFF0;
  LRESULT hit = static_cast<LRESULT>(command & 0x0F);
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  // A maximized window is neither moved nor sized.
  if (style & WS_MAXIMIZE) return;
  if (sys == SC_MOVE) {
    hit = HTCAPTION;
  } else {
    if (!(style & WS_THICKFRAME)) return;
    // A size command that names no edge, with low bits of 0, ends here without doing anything.
    if (hit < static_cast<LRESULT>(WMSZ_LEFT) || hit > static_cast<LRESULT>(WMSZ_BOTTOMRIGHT))
      return;
    hit += HTLEFT - static_cast<LRESULT>(WMSZ_LEFT);
  }
  MINMAXINFO mmi;
  GetMinMaxInfo(hwnd, &mmi);
  RECT sizing;
  GetWindowRect(hwnd, &sizing);
  // Kept for Escape, which puts the window back where it was.
  RECT orig = sizing;
  HWND parent = (style & WS_CHILD) ? GetAncestor(hwnd, GA_PARENT) : nullptr;
  // Top-level windows offer the operation to the desktop first; child windows are always tracked
  // here.
  if (!parent && DesktopSizeMoveLoop(hwnd, sys, hit, mmi, sizing)) return;
  POINT capture = start;
  SetCapture(hwnd);
  SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  bool cancelled = false;
  auto onLeft = [&] { return hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT; };
  auto onRight = [&] { return hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT; };
  auto onTop = [&] { return hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT; };
  auto onBottom = [&] { return hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT; };
  for (;;) {
    MSG msg;
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Losing the capture to another window ends the operation at the place reached so far.
    if (GetCapture() != hwnd) break;
    if (msg.message == WM_LBUTTONUP) break;
    // Return accepts the current position; Escape also leaves the loop but restores the original
    // rectangle below.
    if (msg.message == WM_KEYDOWN && (msg.wParam == static_cast<WPARAM>(VK_RETURN) ||
                                      msg.wParam == static_cast<WPARAM>(VK_ESCAPE))) {
      cancelled = msg.wParam == static_cast<WPARAM>(VK_ESCAPE);
      break;
    }
    // Other messages are dispatched as usual, so painting and timers go on during the drag.
    if (msg.message != WM_MOUSEMOVE && msg.message != WM_KEYDOWN) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      continue;
    }
    POINT pt = msg.pt;
    if (msg.message == WM_KEYDOWN) {
      switch (msg.wParam) {
        case VK_UP:
          // Arrow keys act like a mouse movement of 8 pixels from the last point; other keys are
          // swallowed.
          pt = {capture.x, capture.y - 8};
          break;
        case VK_DOWN:
          pt = {capture.x, capture.y + 8};
          break;
        case VK_LEFT:
          pt = {capture.x - 8, capture.y};
          break;
        case VK_RIGHT:
          pt = {capture.x + 8, capture.y};
          break;
        default:
          continue;
      }
    }
    int dx = pt.x - capture.x;
    int dy = pt.y - capture.y;
    if (!dx && !dy) continue;
    RECT nr = sizing;
    if (hit == HTCAPTION) {
      OffsetRect(&nr, dx, dy);
    } else {
      if (onLeft())
        nr.left += dx;
      else if (onRight())
        nr.right += dx;
      if (onTop())
        nr.top += dy;
      else if (onBottom())
        nr.bottom += dy;
      // Keep within the tracking sizes by holding the moving edge.
      int w = nr.right - nr.left;
      int h = nr.bottom - nr.top;
      int cw = std::clamp<int>(w, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
      int ch = std::clamp<int>(h, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
      // The dragged edge gives way, not the fixed one. With 100-300 and a minimum width of 120,
      // dragging the left edge 150 to the right asks for 250-300 and gets 180-300.
      if (cw != w) {
        if (onLeft())
          nr.left = nr.right - cw;
        else
          nr.right = nr.left + cw;
      }
      if (ch != h) {
        if (onTop())
          nr.top = nr.bottom - ch;
        else
          nr.bottom = nr.top + ch;
      }
    }
    // Each step is measured from the previous point, because the rectangle already holds the
    // earlier movement.
    capture = pt;
    if (sys == SC_SIZE)
      SendMessageW(hwnd, WM_SIZING, WMSZ_LEFT + static_cast<WPARAM>(hit - HTLEFT),
                   reinterpret_cast<LPARAM>(&nr));
    else
      SendMessageW(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&nr));
    // Taken after the message, so a handler's correction, such as snapping, is the base of the
    // next step.
    sizing = nr;
    RECT pr = nr;
    // Tracking works in screen coordinates, but a child window is positioned relative to its
    // parent. The rectangle is mapped as two points.
    if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&pr), 2);
    SetWindowPos(hwnd, nullptr, pr.left, pr.top, pr.right - pr.left, pr.bottom - pr.top,
                 (hit == HTCAPTION ? SWP_NOSIZE : 0) | SWP_NOACTIVATE | SWP_NOZORDER);
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  if (cancelled) {
    RECT pr = orig;
    if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&pr), 2);
    SetWindowPos(hwnd, nullptr, pr.left, pr.top, pr.right - pr.left, pr.bottom - pr.top,
                 SWP_NOACTIVATE | SWP_NOZORDER);
  }
  SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace qv::win::detail

namespace {

// Tracks a press on a caption button until the button comes up; true when it comes up
// over the same button.
bool TrackCaptionButton(HWND hwnd, LRESULT button) {
  // The capture brings the button's release here even when it happens outside the window.
  SetCapture(hwnd);
  bool over = true;
  for (;;) {
    MSG msg;
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    // Something else took the capture, so the press counts as abandoned and no command follows.
    if (GetCapture() != hwnd) return false;
    if (msg.message == WM_LBUTTONUP) {
      // Only the place of the release counts: leaving the button and coming back still triggers
      // it.
      over = NcHitTest(hwnd, msg.pt) == button;
      break;
    }
    if (msg.message == WM_MOUSEMOVE) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  ReleaseCapture();
  return over;
}

LRESULT DefSysCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  WPARAM cmd = wParam & 0xFFF0;
  switch (cmd) {
    case SC_MOVE:
    case SC_SIZE: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // No position was given, as with a command from the keyboard, so tracking starts at the
      // cursor.
      if (!lParam) GetCursorPos(&pt);
      SizeMoveLoop(hwnd, wParam, pt);
      return 0;
    }
    case SC_MINIMIZE:
      ShowWindow(hwnd, SW_MINIMIZE);
      return 0;
    case SC_MAXIMIZE:
      ShowWindow(hwnd, SW_MAXIMIZE);
      return 0;
    case SC_RESTORE:
      ShowWindow(hwnd, SW_RESTORE);
      return 0;
    case SC_CLOSE:
      // A class with CS_NOCLOSE ignores the command, while WM_CLOSE sent directly still works.
      if (GetClassLongW(hwnd, GCL_STYLE) & CS_NOCLOSE) return 0;
      SendMessageW(hwnd, WM_CLOSE, 0, 0);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT menuResult;
  // The menu code sees each message first and, when it takes one, its result is final.
  if (MenuDefWindowProc(hwnd, msg, wParam, lParam, &menuResult)) return menuResult;
  switch (msg) {
    case WM_NCCREATE: {
      auto *cs = reinterpret_cast<CREATESTRUCTW *>(lParam);
      // A name that is a resource number in disguise is not a string and must not be read as one.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        Lock lock(Mutex());
        if (Window *w = Get(hwnd)) w->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      Lock lock(Mutex());
      Window *w = Get(hwnd);
      if (!w || !lParam) return 0;
      // With a nonzero wParam the rectangle to adjust is the first of the three in
      // NCCALCSIZE_PARAMS; otherwise lParam points to it directly.
      RECT *r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS *>(lParam)->rgrc[0]
                       : reinterpret_cast<RECT *>(lParam);
      Window copy;
      copy.style = w->style;
      copy.exStyle = w->exStyle;
      copy.menu = w->menu;
      NcCalcSize(&copy, r);
      return 0;
    }
    case WM_NCHITTEST:
      return NcHitTest(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT: {
      bool active;
      {
        Lock lock(Mutex());
        Window *w = Get(hwnd);
        if (!w) return 0;
        active = w->ncActive;
      }
      // The value 1 means the whole frame and is no region handle.
      HRGN rgn = wParam > 1 ? reinterpret_cast<HRGN>(wParam) : nullptr;
      HRGN copy = nullptr;
      if (rgn) {
        // GetDCEx takes over the region it clips with, so it gets a copy and the sender keeps its
        // own.
        copy = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(copy, rgn, nullptr, RGN_COPY);
      }
      HDC dc = GetDCEx(hwnd, copy, DCX_WINDOW | (copy ? DCX_INTERSECTRGN : 0));
      if (dc) {
        DrawFrame(hwnd, dc, active);
        ReleaseDC(hwnd, dc);
      }
      return 0;
    }
    case WM_NCACTIVATE: {
      bool changed;
      {
        Lock lock(Mutex());
        Window *w = Get(hwnd);
        if (!w) return TRUE;
        changed = w->ncActive != (wParam != 0);
        w->ncActive = wParam != 0;
      }
      // An lParam of -1 asks for the new state to be recorded without a repaint.
      if (changed && lParam != -1 && IsWindowVisible(hwnd)) {
        HDC dc = GetWindowDC(hwnd);
        if (dc) {
          // Only the frame: the client area is left alone.
          RECT wr, cr;
          GetWindowRect(hwnd, &wr);
          GetClientRect(hwnd, &cr);
          POINT o{0, 0};
          ClientToScreen(hwnd, &o);
          ExcludeClipRect(dc, o.x - wr.left, o.y - wr.top, o.x - wr.left + cr.right,
                          o.y - wr.top + cr.bottom);
          DrawFrame(hwnd, dc, wParam != 0);
          ReleaseDC(hwnd, dc);
        }
      }
      return TRUE;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = reinterpret_cast<HBRUSH>(GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND));
      // Returning 0 reports the background as not erased, which leaves it to the painting code.
      if (!brush) return 0;
      HDC dc = reinterpret_cast<HDC>(wParam);
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(dc, &r, ResolveClassBrush(brush));
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty pair validates the update region; without it WM_PAINT would keep coming.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINT: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      if ((lParam & PRF_CHECKVISIBLE) && !IsWindowVisible(hwnd)) return 0;
      RECT wr, cr;
      GetWindowRect(hwnd, &wr);
      POINT co{0, 0};
      ClientToScreen(hwnd, &co);
      GetClientRect(hwnd, &cr);
      int cx = co.x - wr.left;
      int cy = co.y - wr.top;
      if (lParam & PRF_NONCLIENT) {
        Lock lock(Mutex());
        Window *w = Get(hwnd);
        bool active = w && w->ncActive;
        lock.unlock();
        // The frame is drawn before the origin moves, as DrawFrame expects the window's corner and
        // not the client's.
        DrawFrame(hwnd, dc, active);
      }
      int saved = SaveDC(dc);
      // From here the DC's origin is the client corner and drawing is clipped to the client area.
      OffsetViewportOrgEx(dc, cx, cy, nullptr);
      IntersectClipRect(dc, 0, 0, cr.right, cr.bottom);
      if (lParam & PRF_ERASEBKGND) SendMessageW(hwnd, WM_ERASEBKGND, wParam, 0);
      if (lParam & PRF_CLIENT) SendMessageW(hwnd, WM_PRINTCLIENT, wParam, lParam);
      if (lParam & PRF_CHILDREN) {
        std::vector<HWND> kids;
        {
          Lock lock(Mutex());
          Window *w = Get(hwnd);
          // Children are printed in reverse list order, so the first in the list comes last and
          // lies on top. The copy lets them be printed without the lock.
          if (w) kids.assign(w->children.rbegin(), w->children.rend());
        }
        for (HWND c : kids) {
          if (!IsWindowVisible(c)) continue;
          RECT kr;
          GetWindowRect(c, &kr);
          int s2 = SaveDC(dc);
          OffsetViewportOrgEx(dc, kr.left - co.x, kr.top - co.y, nullptr);
          IntersectClipRect(dc, 0, 0, kr.right - kr.left, kr.bottom - kr.top);
          // Each child is asked for its frame, background and contents whatever the caller chose,
          // and PRF_CHILDREN carries on to its own children. The visibility check is dropped
          // because it was made above.
          SendMessageW(c, WM_PRINT, wParam,
                       (lParam | PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND) & ~PRF_CHECKVISIBLE);
          RestoreDC(dc, s2);
        }
      }
      RestoreDC(dc, saved);
      return 0;
    }
    case WM_PRINTCLIENT:
      return 0;
    case WM_SETTEXT: {
      auto *text = reinterpret_cast<LPCWSTR>(lParam);
      bool top;
      bool caption;
      {
        Lock lock(Mutex());
        Window *w = Get(hwnd);
        if (!w) return FALSE;
        w->text = text ? std::u16string(text) : std::u16string();
        top = IsTopLevel(w);
        caption = (w->style & WS_CAPTION) == WS_CAPTION;
      }
      if (caption && IsWindowVisible(hwnd))
        RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
      // Called after the lock is released; only top-level titles concern the presenter.
      if (top) Presenter()->TextChanged(hwnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto *buf = reinterpret_cast<LPWSTR>(lParam);
      if (!buf || wParam == 0) return 0;
      Lock lock(Mutex());
      Window *w = Get(hwnd);
      if (!w) return 0;
      // The buffer size includes the terminator: with wParam 4, "hello" is copied as "hel" and 3
      // is returned.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
      std::memcpy(buf, w->text.data(), n * sizeof(WCHAR));
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      Lock lock(Mutex());
      Window *w = Get(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      return DefSysCommand(hwnd, wParam, lParam);
    case WM_NCLBUTTONDOWN: {
      LRESULT hit = static_cast<LRESULT>(wParam);
      if (NcScrollPress(hwnd, hit, lParam)) return 0;
      if (hit == HTCAPTION) {
        if (GetAncestor(hwnd, GA_ROOT) == hwnd && GetActiveWindow() != hwnd) SetActiveWindow(hwnd);
        // Sent as a message and not called directly, so the window can see or refuse the command.
        // The low bits are masked off in DefSysCommand.
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lParam);
      } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
        // Packs the edge into the low bits for SizeMoveLoop: HTTOPLEFT gives 13 - 10 + 1 = 4,
        // hence 0xF004.
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(hit - HTLEFT + WMSZ_LEFT),
                     lParam);
      } else if (hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCLOSE) {
        if (TrackCaptionButton(hwnd, hit)) {
          WPARAM cmd = hit == HTCLOSE       ? SC_CLOSE
                       : hit == HTMINBUTTON ? SC_MINIMIZE
                                            : (IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE);
          SendMessageW(hwnd, WM_SYSCOMMAND, cmd, lParam);
        }
      }
      return 0;
    }
    case WM_NCLBUTTONDBLCLK: {
      LRESULT hit = static_cast<LRESULT>(wParam);
      if (NcScrollPress(hwnd, hit, lParam)) return 0;
      DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
      // Double-clicking the caption switches between maximized and restored, provided the window
      // has a maximize box.
      if (hit == HTCAPTION && (style & WS_MAXIMIZEBOX))
        SendMessageW(hwnd, WM_SYSCOMMAND,
                     (style & (WS_MAXIMIZE | WS_MINIMIZE)) ? SC_RESTORE : SC_MAXIMIZE, lParam);
      else if (hit == HTSYSMENU)
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      return 0;
    }
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Client coordinates come in, while WM_CONTEXTMENU carries screen coordinates. The
      // non-client case below has them already.
      ClientToScreen(hwnd, &p);
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                   MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      return 0;
    }
    case WM_NCRBUTTONUP:
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lParam);
      return 0;
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_APPCOMMAND: {
      DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
      // A child passes these on to its parent, and so up the chain until a window handles them or
      // one without WS_CHILD is reached. wParam is unchanged, so the context menu still names the
      // window clicked.
      if (style & WS_CHILD) {
        HWND parent = GetParent(hwnd);
        if (parent)
          return SendMessageW(parent, msg, msg == WM_CONTEXTMENU ? wParam : wParam, lParam);
      }
      return 0;
    }
    case WM_MOUSEACTIVATE: {
      DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
      if (style & WS_CHILD) {
        HWND parent = GetParent(hwnd);
        if (parent) {
          // A nonzero answer from the parent decides; otherwise the click activates the window.
          LRESULT r = SendMessageW(parent, WM_MOUSEACTIVATE, wParam, lParam);
          if (r) return r;
        }
      }
      return MA_ACTIVATE;
    }
    case WM_SETCURSOR: {
      DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
      if (style & WS_CHILD) {
        HWND parent = GetParent(hwnd);
        // The parent is asked first and can set a cursor for its children by returning TRUE.
        if (parent && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      }
      // The hit code fills 16 bits, and the signed cast turns 0xFFFE back into HTERROR, -2.
      auto hit = static_cast<short>(LOWORD(lParam));
      LPCWSTR id = nullptr;
      switch (hit) {
        case HTCLIENT: {
          HCURSOR c = reinterpret_cast<HCURSOR>(GetClassLongPtrW(hwnd, GCLP_HCURSOR));
          if (c) {
            SetCursor(c);
            return TRUE;
          }
          // With no class cursor the current one is left alone and the message counts as
          // unhandled.
          return FALSE;
        }
        case HTLEFT:
        case HTRIGHT:
          id = IDC_SIZEWE;
          break;
        case HTTOP:
        case HTBOTTOM:
          id = IDC_SIZENS;
          break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
          id = IDC_SIZENWSE;
          break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
          id = IDC_SIZENESW;
          break;
        case HTERROR:
        case HTNOWHERE:
          return FALSE;
        default:
          id = IDC_ARROW;
          break;
      }
      SetCursor(LoadCursorW(nullptr, id));
      return TRUE;
    }
    case WM_WINDOWPOSCHANGING: {
      auto *wp = reinterpret_cast<WINDOWPOS *>(lParam);
      DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
      // Limits apply to windows with a sizing frame and to plain overlapped ones. Popups and
      // children without that frame may take any size, and a minimized window is left out.
      if (wp && !(wp->flags & SWP_NOSIZE) &&
          ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) && !(style & WS_MINIMIZE)) {
        MINMAXINFO mmi;
        GetMinMaxInfo(hwnd, &mmi);
        if (!(style & WS_MAXIMIZE)) {
          // std::clamp needs an upper bound no smaller than the lower one, which std::max provides
          // if the minimum exceeds the maximum.
          wp->cx = std::clamp<int>(wp->cx, mmi.ptMinTrackSize.x,
                                   std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
          wp->cy = std::clamp<int>(wp->cy, mmi.ptMinTrackSize.y,
                                   std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
        }
      }
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto *wp = reinterpret_cast<WINDOWPOS *>(lParam);
      if (!wp) return 0;
      RECT client;
      DWORD style;
      {
        // The client rectangle and style are copied, because the messages below are sent without
        // the lock.
        Lock lock(Mutex());
        Window *w = Get(hwnd);
        if (!w) return 0;
        client = w->rcClient;
        style = w->style;
      }
      if (!(wp->flags & SWP_NOCLIENTMOVE))
        SendMessageW(hwnd, WM_MOVE, 0,
                     MAKELPARAM(static_cast<WORD>(client.left), static_cast<WORD>(client.top)));
      // A change of state sends WM_SIZE even when the client size stayed the same, so the window
      // learns of being maximized or restored.
      if (!(wp->flags & SWP_NOCLIENTSIZE) || (wp->flags & SWP_STATECHANGED)) {
        // The minimized style is tested first, as a window can carry both styles when it was
        // minimized from the maximized state.
        WPARAM type = (style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                      : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                              : SIZE_RESTORED;
        SendMessageW(hwnd, WM_SIZE, type,
                     MAKELPARAM(client.right - client.left, client.bottom - client.top));
      }
      return 0;
    }
    case WM_ACTIVATE:
      // An activated window takes the keyboard focus itself unless it is minimized.
      if (LOWORD(wParam) != WA_INACTIVE && !(GetWindowLongW(hwnd, GWL_STYLE) & WS_MINIMIZE))
        SetFocus(hwnd);
      return 0;
    case WM_SETREDRAW: {
      Lock lock(Mutex());
      Window *w = Get(hwnd);
      if (!w) return 0;
      if (wParam) {
        // Turning drawing back on makes the window visible again but repaints nothing; the caller
        // invalidates what it changed.
        w->style |= WS_VISIBLE;
        w->redraw = true;
        WindowTreeChanged();
      } else {
        lock.unlock();
        // Drops pending paints of the window and its children before it stops counting as visible.
        RedrawWindow(hwnd, nullptr, nullptr, RDW_ALLCHILDREN | RDW_VALIDATE);
        lock.lock();
        // Looked up again, since the window may have gone while the lock was released.
        if ((w = Get(hwnd))) {
          w->style &= ~WS_VISIBLE;
          w->redraw = false;
          WindowTreeChanged();
        }
      }
      return 0;
    }
    case WM_CANCELMODE:
      // Ends a menu the thread tracks too: a frame that opens another title while a
      // drop-down is up cancels the one open first.
      EndMenu();
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == static_cast<WPARAM>(VK_F4) && (HIWORD(lParam) & KF_ALTDOWN)) {
        // The command goes to the root window, so Alt+F4 in a child closes the whole top-level
        // window. It is posted, so the key message finishes first.
        HWND top = GetAncestor(hwnd, GA_ROOT);
        PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_GETICON: {
      Lock lock(Mutex());
      Window *w = Get(hwnd);
      if (!w) return 0;
      if (wParam == ICON_BIG) return reinterpret_cast<LRESULT>(w->iconBig);
      if (wParam == ICON_SMALL) return reinterpret_cast<LRESULT>(w->iconSmall);
      // Falls back step by step: the window's small icon, its big one, the class's small icon,
      // then the class's normal one.
      if (wParam == ICON_SMALL2) {
        if (w->iconSmall) return reinterpret_cast<LRESULT>(w->iconSmall);
        if (w->iconBig) return reinterpret_cast<LRESULT>(w->iconBig);
        return reinterpret_cast<LRESULT>(w->cls ? (w->cls->iconSm ? w->cls->iconSm : w->cls->icon)
                                                : nullptr);
      }
      return 0;
    }
    case WM_SETICON: {
      Lock lock(Mutex());
      Window *w = Get(hwnd);
      if (!w) return 0;
      // The replaced icon is returned and not destroyed here.
      HICON old;
      if (wParam == ICON_BIG) {
        old = w->iconBig;
        w->iconBig = reinterpret_cast<HICON>(lParam);
      } else {
        old = w->iconSmall;
        w->iconSmall = reinterpret_cast<HICON>(lParam);
      }
      bool top = IsTopLevel(w);
      // Released before the presenter is called, with top already worked out under the lock.
      lock.unlock();
      if (top) Presenter()->IconChanged(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_SHOWWINDOW: {
      // Only the owner's closing and opening are handled; ShowWindow's own notice is not.
      if (!lParam) return 0;
      DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
      // Only owned popups follow their owner; other windows keep their state.
      if (!(style & WS_POPUP) || !GetWindow(hwnd, GW_OWNER)) return 0;
      // Already in the wanted state, so nothing is done.
      if (((style & WS_VISIBLE) != 0) == (wParam != 0)) return 0;
      if ((style & WS_MINIMIZE) && wParam) return 0;
      ShowWindow(hwnd, wParam ? SW_SHOWNOACTIVATE : SW_HIDE);
      return 0;
    }
    case WM_QUERYOPEN:
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_SIZING:
    case WM_MOVING:
      return TRUE;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      // Tells the list box to carry out its own default action for the key.
      return -1;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      // Edit and list boxes get the window background; the other controls and dialogs get the
      // button face. The background colour and the returned brush must match, or text would stand
      // on patches of another colour.
      bool windowColour = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
      if (msg == WM_CTLCOLORSCROLLBAR) {
        SetTextColor(dc, FrameColor(kColorWindowFrame));
        SetBkColor(dc, FrameColor(kColorScrollbar));
        return reinterpret_cast<LRESULT>(qv::gdi::SysColorBrush(kColorScrollbar));
      }
      SetTextColor(dc, FrameColor(8));  // COLOR_WINDOWTEXT
      SetBkColor(dc, FrameColor(windowColour ? kColorWindow : kColorBtnFace));
      return reinterpret_cast<LRESULT>(
          qv::gdi::SysColorBrush(windowColour ? kColorWindow : kColorBtnFace));
    }
    default:
      return 0;
  }
}

// Just the pointer is stored, so the handler must live as long as it is installed. Null takes it
// away, leaving the plain scroll bar strips.
void qv::win::SetNcScrollHandler(const NcScrollHandler *handler) { g_ncScroll.store(handler); }
