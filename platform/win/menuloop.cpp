// Menu windows, layout and drawing, the menu bar, and the modal menu loop.
#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/win/hooks_internal.h"
#include "platform/win/menu_internal.h"
#include "platform/win/metrics.h"
#include "platform/win/msgbox.h"

using namespace qv::win::detail;

namespace {

// Shows menus, either as popup windows or inside a window's bar, and runs the modal loop that
// turns mouse and key input into a chosen command. A tracking call puts a Tracker on its stack,
// publishes it through a thread-local pointer, announces the menu, opens the first popup or
// selects a bar item, runs the loop and then finishes, which closes everything and delivers the
// command. Item rectangles and the highlight live in the shared menu objects and are read and
// written under the lock. Messages to windows go out with the lock released, because their
// handlers may change or destroy the same menus; menus are therefore looked up again afterwards.
constexpr ATOM kMenuClass = 32768;
// Space between a popup's edge and its items. Submenus also open this much higher than their
// parent item, so that their first item lines up with it.
constexpr int kBorder = 3;
constexpr int kSeparatorHeight = 9;
// Space on each side of a bar label: a label 30 wide takes 30 + 2 * 7 = 44.
constexpr int kBarPad = 7;

struct Fonts {
  HFONT normal = nullptr;
  HFONT bold = nullptr;
};

// Both fonts are created on the first call and shared from then on, so callers must not delete
// them. The bold one is the same font description with just the weight changed.
Fonts &MenuFonts() {
  static Fonts f = [] {
    Fonts r;
    NONCLIENTMETRICSW nc{};
    nc.cbSize = sizeof nc;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, &nc, 0);
    r.normal = CreateFontIndirectW(&nc.lfMenuFont);
    nc.lfMenuFont.lfWeight = FW_BOLD;
    r.bold = CreateFontIndirectW(&nc.lfMenuFont);
    return r;
  }();
  return f;
}

LRESULT MenuWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

void EnsureMenuClass() {
  // The static initialiser makes the registration run once, however many popups are opened.
  static bool done = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_SAVEBITS | CS_DBLCLKS;
    wc.lpfnWndProc = &MenuWndProc;
    wc.lpszClassName = MAKEINTATOM(kMenuClass);
    RegisterClassExW(&wc);
    return true;
  }();
  (void)done;
}

// Returns a copy, so that callers can loop over the items and send messages without the lock.
// States and rectangles are those of the moment of copying; a destroyed menu gives an empty list.
std::vector<MenuItem> ItemsOf(HMENU menu) {
  Lock lock(Mutex());
  Menu *m = GetMenuObject(menu);
  return m ? m->items : std::vector<MenuItem>{};
}

void StoreRects(HMENU menu, const std::vector<RECT> &rects) {
  Lock lock(Mutex());
  Menu *m = GetMenuObject(menu);
  if (!m) return;
  // Measuring may have sent messages that changed the menu, so the item count need not match the
  // layout any more; the shorter of the two wins.
  for (size_t i = 0; i < m->items.size() && i < rects.size(); ++i) m->items[i].rect = rects[i];
}

// The part before the first tab: "Open\tCtrl+O" gives "Open". Accel returns the rest, "Ctrl+O", or
// nothing when there is no tab.
std::u16string Label(const std::u16string &t) {
  size_t tab = t.find(u'\t');
  return tab == std::u16string::npos ? t : t.substr(0, tab);
}
std::u16string Accel(const std::u16string &t) {
  size_t tab = t.find(u'\t');
  return tab == std::u16string::npos ? std::u16string() : t.substr(tab + 1);
}

SIZE TextSize(HDC dc, const std::u16string &s, bool prefix) {
  RECT r{0, 0, 0, 0};
  if (s.empty()) return SIZE{0, 0};
  // With prefix set an ampersand counts as the mnemonic mark and takes no width; shortcut text is
  // measured with it as an ordinary character.
  DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r,
            DT_CALCRECT | DT_SINGLELINE | (prefix ? 0 : DT_NOPREFIX));
  return SIZE{r.right - r.left, r.bottom - r.top};
}

bool IsSeparator(const MenuItem &it) { return (it.type & MFT_SEPARATOR) != 0; }
// Either bit is enough, so items set with MF_GRAYED or MF_DISABLED alone count as well as those
// with MFS_GRAYED, which has both.
bool IsDisabled(const MenuItem &it) { return (it.state & (MF_GRAYED | MF_DISABLED)) != 0; }

// The bitmaps the menu draws itself (HBMMENU_*).
bool IsDrawnBitmap(HBITMAP b) {
  return b == HBMMENU_SYSTEM || b == HBMMENU_MBAR_RESTORE || b == HBMMENU_MBAR_MINIMIZE ||
         b == HBMMENU_MBAR_CLOSE;
}

// Size of one item. The order of the tests has to match DrawItem: owner-draw first, then
// separators, then the bitmaps the menu draws itself, then real bitmaps, then text. The insets
// must match too, or text is drawn outside the space measured for it.
SIZE Measure(HWND owner, HDC dc, const MenuItem &it, bool bar) {
  if (it.type & MFT_OWNERDRAW) {
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
    // The sizes start at zero, so an owner that doesn't answer gets an item without height.
    if (owner) SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
    int extra = bar ? 0 : GetSystemMetrics(SM_CXMENUCHECK) + 8;
    return SIZE{static_cast<LONG>(mis.itemWidth) + extra, static_cast<LONG>(mis.itemHeight)};
  }
  if (IsSeparator(it)) return SIZE{0, bar ? 0 : kSeparatorHeight};
  int height = std::max<int>(GetSystemMetrics(SM_CYMENU), 0);
  // Must come before the general bitmap case, because these handles are markers that GetObjectW
  // can't describe.
  if ((it.type & MFT_BITMAP) && IsDrawnBitmap(it.bitmap)) {
    int side = std::max<int>(GetSystemMetrics(SM_CYMENU) - 1, 1);
    return SIZE{side + (bar ? 0 : GetSystemMetrics(SM_CXMENUCHECK) + 8), side};
  }
  if (it.type & MFT_BITMAP) {
    BITMAP bm{};
    if (it.bitmap && GetObjectW(it.bitmap, sizeof bm, &bm)) {
      int w = bm.bmWidth + (bar ? 2 * kBarPad : GetSystemMetrics(SM_CXMENUCHECK) + 8 + 8);
      return SIZE{w, std::max<int>(bar ? height - 1 : height, bm.bmHeight + 4)};
    }
    // Without a readable bitmap the item still gets a small area, so it can be seen and hit.
    return SIZE{bar ? 2 * kBarPad : 40, height};
  }
  // The default item is drawn bold, and bold text is wider, so it is measured in that font too.
  HGDIOBJ old = SelectObject(dc, (it.state & MFS_DEFAULT) ? MenuFonts().bold : MenuFonts().normal);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SIZE label = TextSize(dc, Label(it.text), true);
  SIZE accel = TextSize(dc, Accel(it.text), false);
  SelectObject(dc, old);
  if (bar) return SIZE{label.cx + 2 * kBarPad, height - 1};
  int check = GetSystemMetrics(SM_CXMENUCHECK) + 8;
  // Check column, label, a gap of 24 before the shortcut if there is one, and 22 for the submenu
  // arrow. With a check metric of 15, a label of 60 and a shortcut of 40 this is 23 + 60 + 64 + 22
  // = 169; without the shortcut it is 105.
  int w = check + label.cx + (accel.cx ? accel.cx + 24 : 0) + 22;
  return SIZE{w, std::max<int>(height, tm.tmHeight + 4)};
}

// Lays a popup menu out in columns; returns the client size of its window.
SIZE LayoutPopup(HWND owner, HMENU menu) {
  std::vector<MenuItem> items = ItemsOf(menu);
  // The popup's window doesn't exist yet, since its size comes from this layout, so the text is
  // measured on a memory DC.
  HDC dc = CreateCompatibleDC(nullptr);
  std::vector<SIZE> sizes;
  for (auto &it : items) sizes.push_back(Measure(owner, dc, it, false));
  DeleteDC(dc);
  std::vector<RECT> rects(items.size());
  int x = kBorder, y = kBorder, colWidth = 0, maxBottom = kBorder;
  size_t colStart = 0;
  // Widens the items of a finished column to its widest one, so that the highlight and hit testing
  // cover the full column.
  auto finishColumn = [&](size_t end) {
    for (size_t k = colStart; k < end; ++k) rects[k].right = rects[k].left + colWidth;
  };
  for (size_t i = 0; i < items.size(); ++i) {
    // A break on the first item is ignored, as there is no column to end.
    if (i > 0 && (items[i].type & (MFT_MENUBREAK | MFT_MENUBARBREAK))) {
      finishColumn(i);
      // Two items of 100 by 20, the second with MFT_MENUBARBREAK: the first is at 3..103, x
      // becomes 3 + 100 + 4 = 107, and the second is at 107..207. The window is then 107 + 100 + 3
      // = 210 wide and 26 high.
      x += colWidth + ((items[i].type & MFT_MENUBARBREAK) ? 4 : 0);
      y = kBorder;
      colWidth = 0;
      colStart = i;
    }
    rects[i] = RECT{x, y, x + sizes[i].cx, y + sizes[i].cy};
    colWidth = std::max<int>(colWidth, sizes[i].cx);
    y += sizes[i].cy;
    maxBottom = std::max(maxBottom, y);
  }
  finishColumn(items.size());
  StoreRects(menu, rects);
  int width = x + std::max(colWidth, 40) + kBorder;
  return SIZE{width, maxBottom + kBorder};
}

// The bar's item rectangles in window coordinates inside bar.
void LayoutBar(HWND hwnd, HMENU menu, const RECT &bar) {
  std::vector<MenuItem> items = ItemsOf(menu);
  HDC dc = CreateCompatibleDC(nullptr);
  std::vector<RECT> rects(items.size());
  int x = bar.left;
  // The first right-justified item takes all items after it to the right end, whether or not they
  // carry the flag.
  size_t rightFrom = items.size();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].type & MFT_RIGHTJUSTIFY) {
      rightFrom = i;
      break;
    }
  std::vector<SIZE> sizes;
  for (auto &it : items) sizes.push_back(Measure(hwnd, dc, it, true));
  DeleteDC(dc);
  for (size_t i = 0; i < rightFrom; ++i) {
    rects[i] = RECT{x, bar.top, x + sizes[i].cx, bar.bottom};
    x += sizes[i].cx;
  }
  int rx = bar.right;
  // Runs from the last item back, so the group keeps its order. In a bar from 0 to 300 with three
  // items of 50, the second right-justified, item 0 is at 0..50, item 2 at 250..300 and item 1 at
  // 200..250. The test comes before the decrement, so the unsigned index is not used after it
  // wraps.
  for (size_t i = items.size(); i-- > rightFrom;) {
    rects[i] = RECT{rx - sizes[i].cx, bar.top, rx, bar.bottom};
    rx -= sizes[i].cx;
  }
  StoreRects(menu, rects);
}

// The menu bar's rectangle in window coordinates.
bool BarRect(HWND hwnd, RECT *bar) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  // A child window has no menu bar, whatever its menu field holds.
  if (!w || !w->menu || (w->style & WS_CHILD)) return false;
  // The client edge is masked out of the insets because the bar lies outside it, directly under
  // the caption.
  RECT in = NonClientInsets(w->style, w->exStyle & ~WS_EX_CLIENTEDGE, false);
  int width = w->rcWindow.right - w->rcWindow.left;
  *bar = RECT{in.left, in.top, width - in.right, in.top + Metrics().menuHeight};
  return true;
}

// Translates state bits one at a time, as the numbers differ: MFS_GRAYED (3) becomes ODS_GRAYED |
// ODS_DISABLED (6).
UINT OwnerDrawState(const MenuItem &it) {
  UINT s = 0;
  if (it.state & MFS_HILITE) s |= ODS_SELECTED;
  if (it.state & MF_GRAYED) s |= ODS_GRAYED;
  if (it.state & MF_DISABLED) s |= ODS_DISABLED;
  if (it.state & MFS_CHECKED) s |= ODS_CHECKED;
  if (it.state & MFS_DEFAULT) s |= ODS_DEFAULT;
  return s;
}

// A menu glyph (check, bullet, submenu arrow) in the item's text colour over what the item
// shows: the frame control draws it black on white, as a mask.
void DrawGlyph(HDC dc, const RECT &r, UINT glyph, COLORREF colour) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  HDC mem = CreateCompatibleDC(dc);
  // One bit per pixel, so that the blit below can map the glyph to pure black and white.
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  if (!mem || !mask) {
    if (mask) DeleteObject(mask);
    if (mem) DeleteDC(mem);
    return;
  }
  HGDIOBJ oldMask = SelectObject(mem, mask);
  RECT m{0, 0, w, h};
  DrawFrameControl(mem, &m, DFC_MENU, glyph);
  // Black source bits take the brush, white ones keep the destination: ((D ^ P) & S) ^ P.
  constexpr DWORD kPaintWhereBlack = 0x00B8074A;
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  // A monochrome source takes its colours from the target DC: 0 bits become the text colour, 1
  // bits the background colour. They must be black and white here for the raster operation: with S
  // = 0 it yields the brush P, with S all ones it yields (D ^ P) ^ P = D.
  COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
  COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
  BitBlt(dc, r.left, r.top, w, h, mem, 0, 0, kPaintWhereBlack);
  SetBkColor(dc, oldBk);
  SetTextColor(dc, oldText);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
  // The mask has to leave the DC before it is deleted, as GDI doesn't delete a selected bitmap.
  // The brush above is handled the same way.
  SelectObject(mem, oldMask);
  DeleteObject(mask);
  DeleteDC(mem);
}

// Draws one item at its stored rectangle, so a layout must have run first. The bar passes window
// coordinates and a popup client coordinates, each matching its DC.
void DrawItem(HWND owner, HMENU menu, HDC dc, const MenuItem &it, bool bar) {
  RECT r = it.rect;
  if (it.type & MFT_OWNERDRAW) {
    DRAWITEMSTRUCT dis{
        ODT_MENU, 0, it.id,  ODA_DRAWENTIRE, OwnerDrawState(it), reinterpret_cast<HWND>(menu),
        dc,       r, it.data};
    if (owner) SendMessageW(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  if (IsSeparator(it)) {
    if (bar) return;
    // An etched line of two rows around the middle: for top 10 and bottom 19, y is 13, so the
    // shadow is on row 13 and the light line on row 14.
    int y = (r.top + r.bottom) / 2 - 1;
    RECT line{r.left + 4, y, r.right - 4, y + 1};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
    OffsetRect(&line, 0, 1);
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    return;
  }
  bool hilite = (it.state & MFS_HILITE) != 0;
  if (hilite) FillRect(dc, &r, GetSysColorBrush(bar ? COLOR_MENUHILIGHT : COLOR_HIGHLIGHT));
  // Disabled is tested before highlighted, so a selected disabled item keeps its gray text on the
  // highlight.
  COLORREF text = IsDisabled(it) ? GetSysColor(COLOR_GRAYTEXT)
                  : hilite       ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                 : GetSysColor(COLOR_MENUTEXT);
  // Left inset of text and bitmaps, the same amount that Measure reserved.
  int check = bar ? kBarPad : GetSystemMetrics(SM_CXMENUCHECK) + 8;
  if (!bar && (it.state & MFS_CHECKED)) {
    int c = GetSystemMetrics(SM_CXMENUCHECK);
    RECT cr{r.left + 4, (r.top + r.bottom - c) / 2, r.left + 4 + c, (r.top + r.bottom + c) / 2};
    DrawGlyph(dc, cr, (it.type & MFT_RADIOCHECK) ? DFCS_MENUBULLET : DFCS_MENUCHECK, text);
  }
  if ((it.type & MFT_BITMAP) && IsDrawnBitmap(it.bitmap)) {
    // Largest square that fits with a margin of one pixel, placed at the right end of the item.
    int side = std::min<int>(r.right - r.left, r.bottom - r.top) - 2;
    RECT g{r.right - 1 - side, r.top + 1, r.right - 1, r.top + 1 + side};
    if (it.bitmap == HBMMENU_SYSTEM) {
      // The window's small icon.
      auto w = reinterpret_cast<HWND>(it.data);
      // The window is asked for its icon first and the class icon is the fallback. The item's data
      // may name a window that is gone, hence the checks.
      auto icon =
          reinterpret_cast<HICON>(IsWindow(w) ? SendMessageW(w, WM_GETICON, ICON_SMALL2, 0) : 0);
      if (!icon && IsWindow(w)) icon = reinterpret_cast<HICON>(GetClassLongPtrW(w, GCLP_HICONSM));
      if (icon) DrawIconEx(dc, g.left, g.top, icon, side, side, 0, nullptr, DI_NORMAL);
      return;
    }
    UINT glyph = it.bitmap == HBMMENU_MBAR_CLOSE      ? DFCS_CAPTIONCLOSE
                 : it.bitmap == HBMMENU_MBAR_MINIMIZE ? DFCS_CAPTIONMIN
                                                      : DFCS_CAPTIONRESTORE;
    DrawFrameControl(dc, &g, DFC_CAPTION,
                     glyph | (hilite ? DFCS_PUSHED : 0) | (IsDisabled(it) ? DFCS_INACTIVE : 0));
    return;
  }
  if (it.type & MFT_BITMAP) {
    BITMAP bm{};
    if (it.bitmap && GetObjectW(it.bitmap, sizeof bm, &bm)) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, it.bitmap);
      BitBlt(dc, r.left + check, (r.top + r.bottom - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, mem,
             0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
    }
    return;
  }
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColor = SetTextColor(dc, text);
  HGDIOBJ oldFont =
      SelectObject(dc, (it.state & MFS_DEFAULT) ? MenuFonts().bold : MenuFonts().normal);
  // The right inset of 22 leaves room for the submenu arrow. The shortcut is aligned to the right
  // of this same rectangle, so it ends before the arrow.
  RECT tr{r.left + check, r.top, r.right - (bar ? kBarPad : 22), r.bottom};
  std::u16string label = Label(it.text);
  DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &tr,
            DT_SINGLELINE | DT_VCENTER | (bar ? DT_CENTER : DT_LEFT));
  std::u16string accel = Accel(it.text);
  if (!bar && !accel.empty())
    DrawTextW(dc, accel.c_str(), static_cast<int>(accel.size()), &tr,
              DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
  if (!bar && it.sub) {
    int c = GetSystemMetrics(SM_CXMENUCHECK);
    RECT ar{r.right - 4 - c, (r.top + r.bottom - c) / 2, r.right - 4, (r.top + r.bottom + c) / 2};
    DrawGlyph(dc, ar, DFCS_MENUARROW, text);  // points right; ...RIGHT is the RTL glyph
  }
}

// The state of one thread's menu loop.
struct Level {
  HMENU menu;
  HWND wnd;
  RECT screen;  // the window's rectangle
};

// Everything one tracking call needs, from opening to the delivery of the command. It lives on the
// stack of that call.
struct Tracker {
  HWND owner = nullptr;
  UINT flags = 0;
  bool notify = true;
  bool system = false;  // the system menu
  bool bar = false;
  HWND barWnd = nullptr;
  HMENU barMenu = nullptr;
  // Index of the current bar item. It stays set while no popup is open, which is the state where
  // the arrow keys move along the bar.
  int barSel = -1;
  // The open popups, with the deepest last. Keys go to the last one; the mouse can hit any of
  // them.
  std::vector<Level> levels;
  bool end = false;
  // Tells a choice from a cancel: end alone closes the menu without a command. The cmd fields are
  // meaningful only when this is set.
  bool execute = false;
  UINT cmd = 0;
  HMENU cmdMenu = nullptr;
  int cmdIndex = -1;
  // The window that holds the mouse for this loop. The loop stops when another window takes the
  // capture; null switches that test off.
  HWND capture = nullptr;
  POINT lastPt{};
  // Set when Alt or F10 goes down inside the loop, so that the release of an earlier press doesn't
  // close the bar.
  bool menuKeyDown = false;
};

// Null when no loop runs on this thread. It points into the stack of the tracking call, so that
// call must reset it before it returns.
thread_local Tracker *t_tracker = nullptr;

// Finds the selection by its highlight bit; -1 means nothing is selected.
int Selected(HMENU menu) {
  Lock lock(Mutex());
  Menu *m = GetMenuObject(menu);
  if (!m) return -1;
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].state & MFS_HILITE) return static_cast<int>(i);
  return -1;
}

void Repaint(Tracker &t, HMENU menu) {
  for (auto &l : t.levels)
    if (l.menu == menu) {
      InvalidateRect(l.wnd, nullptr, TRUE);
      UpdateWindow(l.wnd);
    }
  if (t.bar && menu == t.barMenu) {
    // The bar is part of the window's frame, so the frame is redrawn instead of the client area.
    RedrawWindow(t.barWnd, nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOCHILDREN);
  }
}

void SendMenuSelect(Tracker &t, HMENU menu, int index, bool mouse) {
  if (!t.notify) return;
  MenuItem it;
  {
    Lock lock(Mutex());
    Menu *m = GetMenuObject(menu);
    if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size()) return;
    it = m->items[static_cast<size_t>(index)];
  }
  UINT f = it.type | it.state | MF_HILITE | (it.sub ? MF_POPUP : 0) | (mouse ? MF_MOUSESELECT : 0) |
           (t.system ? MF_SYSMENU : 0);
  // An item that opens a submenu is reported by its position, any other by its command id, as
  // WM_MENUSELECT expects.
  UINT item = it.sub ? static_cast<UINT>(index) : it.id;
  SendMessageW(t.owner, WM_MENUSELECT, MAKEWPARAM(item, f & 0xFFFF),
               reinterpret_cast<LPARAM>(menu));
}

// Moves the highlight to one item and clears it on all others; -1 clears it everywhere and sends
// no WM_MENUSELECT.
void Select(Tracker &t, HMENU menu, int index, bool mouse) {
  int old = Selected(menu);
  // Stops repaints and repeated notifications while the mouse moves within one item.
  if (old == index) return;
  {
    Lock lock(Mutex());
    Menu *m = GetMenuObject(menu);
    if (!m) return;
    for (size_t i = 0; i < m->items.size(); ++i) {
      if (static_cast<int>(i) == index)
        m->items[i].state |= MFS_HILITE;
      else
        m->items[i].state &= ~MFS_HILITE;
    }
  }
  Repaint(t, menu);
  if (index >= 0) SendMenuSelect(t, menu, index, mouse);
}

// Closes popups, deepest first, until the given number remain: 0 closes all, level + 1 keeps that
// level and its ancestors.
void CloseFrom(Tracker &t, size_t level) {
  while (t.levels.size() > level) {
    // Copied and removed from the list before anything is sent. Clearing the highlight then finds
    // no window to repaint, and handlers that run meanwhile don't meet a popup that is about to
    // go.
    Level l = t.levels.back();
    t.levels.pop_back();
    Select(t, l.menu, -1, false);
    {
      Lock lock(Mutex());
      if (Menu *m = GetMenuObject(l.menu); m && m->shownIn == l.wnd) m->shownIn = nullptr;
    }
    // Forgotten before the window is destroyed, so that the loop doesn't compare against a dead
    // window.
    if (t.capture == l.wnd) t.capture = nullptr;
    DestroyWindow(l.wnd);
    if (t.notify)
      SendMessageW(t.owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(l.menu),
                   MAKELPARAM(0, t.system ? MF_SYSMENU : 0));
  }
}

// Popups stay on the monitor nearest to the requested point, and clear of its taskbar when
// TPM_WORKAREA is given.
RECT Bounds(POINT pt, UINT flags) {
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  GetMonitorInfoW(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &mi);
  return (flags & TPM_WORKAREA) ? mi.rcWork : mi.rcMonitor;
}

// Turns size, anchor point and flags into a screen rectangle: align, flip, slide into the monitor,
// then move off the excluded area. With a right edge of 1920, a width of 200 and a left-aligned
// point at 1900, the popup would end at 2100, so it flips to 1700..1900.
RECT Place(SIZE sz, POINT pt, UINT flags, const RECT *exclude) {
  RECT b = Bounds(pt, flags);
  int w = sz.cx, h = sz.cy;
  int x = (flags & TPM_RIGHTALIGN) ? pt.x - w : (flags & TPM_CENTERALIGN) ? pt.x - w / 2 : pt.x;
  int y = (flags & TPM_BOTTOMALIGN) ? pt.y - h : (flags & TPM_VCENTERALIGN) ? pt.y - h / 2 : pt.y;
  // Flip to the other side of the point before sliding along the edge.
  if (x + w > b.right && pt.x - w >= b.left) x = pt.x - w;
  if (x < b.left && pt.x + w <= b.right) x = pt.x;
  if (y + h > b.bottom && pt.y - h >= b.top) y = pt.y - h;
  if (y < b.top && pt.y + h <= b.bottom) y = pt.y;
  // The upper limit is applied first and the left edge last, so a popup wider than the monitor
  // still shows its left side. The next line does the same for the top.
  x = std::max<int>(b.left, std::min<int>(x, b.right - w));
  y = std::max<int>(b.top, std::min<int>(y, b.bottom - h));
  RECT r{x, y, x + w, y + h};
  RECT tmp;
  // Applies only when the placed popup really touches the area. It moves to the far side (below or
  // right) and, if that doesn't fit, to the near side. If neither fits, the monitor's edge wins
  // over the exclusion.
  if (exclude && IntersectRect(&tmp, &r, exclude)) {
    if (flags & TPM_VERTICAL) {
      y = exclude->bottom;
      if (y + h > b.bottom) y = exclude->top - h;
      if (y < b.top) y = b.top;
    } else {
      x = exclude->right;
      if (x + w > b.right) x = exclude->left - w;
      if (x < b.left) x = b.left;
    }
    r = RECT{x, y, x + w, y + h};
  }
  return r;
}

bool OpenPopup(Tracker &t, HMENU menu, POINT pt, UINT flags, const RECT *exclude,
               int indexInParent) {
  // Sent before anything is checked or measured, because owners fill or change the menu in this
  // message. The validity and item count tests must therefore come after it. A popup that fails
  // after this message gets no WM_UNINITMENUPOPUP.
  if (t.notify)
    SendMessageW(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                 MAKELPARAM(indexInParent < 0 ? 0 : indexInParent, t.system ? 1 : 0));
  if (!IsMenu(menu)) return false;
  if (GetMenuItemCount(menu) <= 0) return false;
  EnsureMenuClass();
  SIZE sz = LayoutPopup(t.owner, menu);
  RECT r = Place(sz, pt, flags, exclude);
  HWND wnd =
      CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, MAKEINTATOM(kMenuClass),
                      nullptr, WS_POPUP | WS_CLIPSIBLINGS, r.left, r.top, r.right - r.left,
                      r.bottom - r.top, t.owner, nullptr, nullptr, nullptr);
  if (!wnd) return false;
  // The window finds its menu through this value when it paints, so it has to be set before the
  // window is shown.
  SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(menu));
  {
    Lock lock(Mutex());
    if (Menu *m = GetMenuObject(menu)) m->shownIn = wnd;
  }
  // Must be added before the window is shown: painting looks in this list to find which window
  // draws the owner-drawn items.
  t.levels.push_back(Level{menu, wnd, r});
  SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  UpdateWindow(wnd);
  // Only the first popup takes the capture, and submenus share it. A bar loop has already given it
  // to the bar's window.
  if (!t.capture && !t.bar) {
    t.capture = wnd;
    SetCapture(wnd);
  }
  return true;
}

RECT ItemScreenRect(Tracker &t, size_t level, int index) {
  RECT r{};
  {
    Lock lock(Mutex());
    Menu *m = GetMenuObject(t.levels[level].menu);
    if (m && index >= 0 && static_cast<size_t>(index) < m->items.size())
      r = m->items[static_cast<size_t>(index)].rect;
  }
  // Popup windows have no frame, so client coordinates need only the window's origin added. The
  // level must be an open one.
  OffsetRect(&r, t.levels[level].screen.left, t.levels[level].screen.top);
  return r;
}

RECT BarItemScreenRect(Tracker &t, int index) {
  RECT r{};
  {
    Lock lock(Mutex());
    Menu *m = GetMenuObject(t.barMenu);
    if (m && index >= 0 && static_cast<size_t>(index) < m->items.size())
      r = m->items[static_cast<size_t>(index)].rect;
  }
  RECT wr;
  GetWindowRect(t.barWnd, &wr);
  OffsetRect(&r, wr.left, wr.top);
  return r;
}

// A bad index or a destroyed menu gives a default item. It has no submenu, so submenu tests fail
// on it, but it also looks enabled; code that executes an item has to check the index itself.
MenuItem ItemAt(HMENU menu, int index) {
  Lock lock(Mutex());
  Menu *m = GetMenuObject(menu);
  if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size()) return MenuItem{};
  return m->items[static_cast<size_t>(index)];
}

// Walks from an item in steps of 1 or -1, wraps at the ends and skips separators. Disabled items
// can be selected. Starting at -1 with step 1 gives the first item; -1 is returned for an empty
// menu or one of separators alone.
int FirstSelectable(HMENU menu, int from, int step) {
  std::vector<MenuItem> items = ItemsOf(menu);
  int n = static_cast<int>(items.size());
  if (n == 0) return -1;
  int i = from;
  for (int k = 0; k < n; ++k) {
    // The remainder of a negative number is negative in C++, so n is added: from 0 with step -1
    // and n = 4 it is -1, then 3, the last item.
    i = ((i + step) % n + n) % n;
    if (!IsSeparator(items[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

// Opens the submenu of the selected item of the deepest level.
void OpenSubmenu(Tracker &t, bool selectFirst) {
  if (t.levels.empty()) return;
  size_t level = t.levels.size() - 1;
  HMENU menu = t.levels[level].menu;
  int sel = Selected(menu);
  MenuItem it = ItemAt(menu, sel);
  if (!it.sub || IsDisabled(it)) return;
  RECT ir = ItemScreenRect(t, level, sel);
  // The excluded area is as wide as the whole parent popup but only as high as the item. The
  // anchor lies just inside it, so Place pushes the submenu to the parent's right edge, or to its
  // left when the right has no room.
  RECT ex = t.levels[level].screen;
  ex.top = ir.top;
  ex.bottom = ir.bottom;
  if (!OpenPopup(t, it.sub, POINT{ir.right - 2, ir.top - kBorder}, TPM_LEFTALIGN | TPM_TOPALIGN,
                 &ex, sel))
    return;
  if (selectFirst) Select(t, it.sub, FirstSelectable(it.sub, -1, 1), false);
}

void OpenBarPopup(Tracker &t, int index, bool selectFirst) {
  // One bar popup is open at a time. The bar item stays selected below even when it has no submenu
  // or is disabled, so the keyboard can move on from it.
  CloseFrom(t, 0);
  Select(t, t.barMenu, index, false);
  t.barSel = index;
  MenuItem it = ItemAt(t.barMenu, index);
  if (!it.sub || IsDisabled(it)) return;
  RECT ir = BarItemScreenRect(t, index);
  // The popup hangs below the item. Since the item is also the excluded area and TPM_VERTICAL is
  // set, a popup that doesn't fit moves above the bar instead of covering the item.
  if (OpenPopup(t, it.sub, POINT{ir.left, ir.bottom}, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL,
                &ir, index) &&
      selectFirst)
    Select(t, it.sub, FirstSelectable(it.sub, -1, 1), false);
}

// Just records the choice and ends the loop; Finish delivers it after the menus have closed.
// Separators, disabled items and items with a submenu leave the menu open.
void Choose(Tracker &t, HMENU menu, int index) {
  MenuItem it = ItemAt(menu, index);
  if (IsSeparator(it) || IsDisabled(it)) return;
  if (it.sub) return;
  t.execute = true;
  t.cmd = it.id;
  t.cmdMenu = menu;
  t.cmdIndex = index;
  t.end = true;
}

// Which menu and item lie under a screen point: level index (or -1 for the bar, -2 for
// nothing) and item index (-1 when between items).
std::pair<int, int> HitTest(Tracker &t, POINT pt) {
  // From the deepest popup up, because submenus lie over their parents.
  for (size_t l = t.levels.size(); l-- > 0;) {
    if (!PtInRect(&t.levels[l].screen, pt)) continue;
    POINT c{pt.x - t.levels[l].screen.left, pt.y - t.levels[l].screen.top};
    std::vector<MenuItem> items = ItemsOf(t.levels[l].menu);
    for (size_t i = 0; i < items.size(); ++i)
      if (PtInRect(&items[i].rect, c)) return {static_cast<int>(l), static_cast<int>(i)};
    return {static_cast<int>(l), -1};
  }
  if (t.bar) {
    RECT wr;
    GetWindowRect(t.barWnd, &wr);
    POINT c{pt.x - wr.left, pt.y - wr.top};
    RECT bar;
    if (BarRect(t.barWnd, &bar) && PtInRect(&bar, c)) {
      std::vector<MenuItem> items = ItemsOf(t.barMenu);
      for (size_t i = 0; i < items.size(); ++i)
        if (PtInRect(&items[i].rect, c)) return {-1, static_cast<int>(i)};
      return {-1, -1};
    }
  }
  return {-2, -1};
}

HMENU CurrentMenu(Tracker &t) { return t.levels.empty() ? t.barMenu : t.levels.back().menu; }

void HandleMnemonic(Tracker &t, WPARAM ch) {
  // Enter, Escape and Tab also arrive as characters after their key press, which HandleKey has
  // already seen.
  if (ch < 0x20) return;
  HMENU menu = CurrentMenu(t);
  if (!menu) return;
  std::vector<MenuItem> items = ItemsOf(menu);
  char16_t want = static_cast<char16_t>(ch);
  auto lower = [](char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  };
  std::vector<int> matches;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::u16string &s = items[i].text;
    // Looks at the first single ampersand of the text; a double one stands for a literal ampersand
    // and is skipped as a pair. "R&&D &List" answers to L. A trailing ampersand marks nothing.
    for (size_t k = 0; k + 1 < s.size(); ++k) {
      if (s[k] != u'&') continue;
      if (s[k + 1] == u'&') {
        ++k;
        continue;
      }
      if (lower(s[k + 1]) == lower(want)) matches.push_back(static_cast<int>(i));
      break;
    }
  }
  int target = -1;
  bool execute = false;
  // A unique match is executed. With several, the key only moves the selection to the next match
  // after the current one and returns to the first after the last.
  if (matches.size() == 1) {
    target = matches[0];
    execute = true;
  } else if (matches.size() > 1) {
    int sel = Selected(menu);
    target = matches[0];
    for (int m : matches)
      if (m > sel) {
        target = m;
        break;
      }
  } else {
    // No item has this mnemonic, so the owner decides. Its menu handle and flags tell it whether a
    // popup or the bar was active.
    LRESULT r = SendMessageW(
        t.owner, WM_MENUCHAR,
        MAKEWPARAM(ch, (t.levels.empty() ? 0 : MF_POPUP) | (t.system ? MF_SYSMENU : 0)),
        reinterpret_cast<LPARAM>(menu));
    switch (HIWORD(r)) {
      case MNC_EXECUTE:
        target = LOWORD(r);
        execute = true;
        break;
      case MNC_SELECT:
        target = LOWORD(r);
        break;
      case MNC_CLOSE:
        t.end = true;
        return;
      default:
        MessageBeep(0);
        return;
    }
  }
  // The index may come from the owner's answer, so it is checked before it is used.
  if (target < 0 || static_cast<size_t>(target) >= items.size()) return;
  if (t.levels.empty()) {
    OpenBarPopup(t, target, true);
    if (execute && !items[static_cast<size_t>(target)].sub) Choose(t, menu, target);
    return;
  }
  Select(t, menu, target, false);
  if (!execute) return;
  if (items[static_cast<size_t>(target)].sub)
    OpenSubmenu(t, true);
  else
    Choose(t, menu, target);
}

void HandleKey(Tracker &t, WPARAM vk) {
  switch (vk) {
    case VK_UP:
    case VK_DOWN: {
      if (t.levels.empty()) {
        if (t.bar && t.barSel >= 0) OpenBarPopup(t, t.barSel, true);
        return;
      }
      HMENU m = t.levels.back().menu;
      // With nothing selected, Down starts from -1 and reaches the first item, while Up starts
      // from 0 and wraps to the last.
      Select(t, m,
             FirstSelectable(m, Selected(m) < 0 && vk == VK_UP ? 0 : Selected(m),
                             vk == VK_DOWN ? 1 : -1),
             false);
      return;
    }
    case VK_RIGHT: {
      if (!t.levels.empty()) {
        MenuItem it = ItemAt(t.levels.back().menu, Selected(t.levels.back().menu));
        if (it.sub && !IsDisabled(it)) {
          OpenSubmenu(t, true);
          return;
        }
      }
      if (t.bar) {
        // Read before the switch, because OpenBarPopup closes all popups: with a popup open the
        // neighbour opens too, otherwise only the highlight moves.
        bool open = !t.levels.empty();
        int next = FirstSelectable(t.barMenu, t.barSel, 1);
        if (open)
          OpenBarPopup(t, next, true);
        else
          Select(t, t.barMenu, t.barSel = next, false);
      }
      return;
    }
    case VK_LEFT: {
      // Left first backs out of a submenu; from the first popup it goes on to the previous bar
      // item.
      if (t.levels.size() > 1) {
        CloseFrom(t, t.levels.size() - 1);
        return;
      }
      if (t.bar) {
        bool open = !t.levels.empty();
        int prev = FirstSelectable(t.barMenu, t.barSel, -1);
        if (open)
          OpenBarPopup(t, prev, true);
        else
          Select(t, t.barMenu, t.barSel = prev, false);
      }
      return;
    }
    case VK_RETURN: {
      if (t.levels.empty()) {
        if (t.bar && t.barSel >= 0) {
          MenuItem it = ItemAt(t.barMenu, t.barSel);
          if (it.sub)
            OpenBarPopup(t, t.barSel, true);
          else
            Choose(t, t.barMenu, t.barSel);
        }
        return;
      }
      HMENU m = t.levels.back().menu;
      int sel = Selected(m);
      if (sel < 0) return;
      MenuItem it = ItemAt(m, sel);
      if (it.sub)
        OpenSubmenu(t, true);
      else if (IsDisabled(it))
        t.end = true;
      else
        Choose(t, m, sel);
      return;
    }
    case VK_ESCAPE: {
      // Escape goes back one step: out of a submenu, then from a bar's popup to the bar itself,
      // then out of the loop.
      if (t.levels.size() > 1) {
        CloseFrom(t, t.levels.size() - 1);
      } else if (t.levels.size() == 1 && t.bar) {
        CloseFrom(t, 0);
        Select(t, t.barMenu, t.barSel, false);
      } else {
        t.end = true;
      }
      return;
    }
    // These reach this function on release, not on press: RunLoop holds back the press.
    case VK_MENU:
    case VK_F10:
      t.end = true;
      return;
    default:
      return;
  }
}

void HandleMouse(Tracker &t, const MSG &msg) {
  POINT pt = msg.pt;
  auto [level, index] = HitTest(t, pt);
  bool rightOk = (t.flags & TPM_RIGHTBUTTON) != 0;
  switch (msg.message) {
    case WM_MOUSEMOVE: {
      // A mouse move also arrives when a window appears under a resting pointer. Acting on it
      // would take the selection away from the keyboard.
      if (pt.x == t.lastPt.x && pt.y == t.lastPt.y) return;
      t.lastPt = pt;
      if (level >= 0) {
        // Closes what is deeper than the popup under the pointer. OpenSubmenu works on the deepest
        // level, so this must come before it here and in the button case.
        CloseFrom(t, static_cast<size_t>(level) + 1);
        HMENU m = t.levels[static_cast<size_t>(level)].menu;
        if (index < 0) return;
        Select(t, m, index, true);
        MenuItem it = ItemAt(m, index);
        if (it.sub && !IsDisabled(it)) OpenSubmenu(t, false);
      } else if (level == -1 && index >= 0 && index != t.barSel && !t.levels.empty()) {
        OpenBarPopup(t, index, false);
      }
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN: {
      // A press outside all menus closes them. The press has already been taken from the queue and
      // isn't dispatched, so the window below doesn't get it.
      if (level == -2) {
        t.end = true;
        return;
      }
      if (level == -1 && index >= 0) {
        // A second press on the bar item whose popup is open closes the menu.
        if (index == t.barSel && !t.levels.empty()) {
          t.end = true;
          return;
        }
        OpenBarPopup(t, index, false);
        return;
      }
      if (level >= 0 && index >= 0) {
        CloseFrom(t, static_cast<size_t>(level) + 1);
        HMENU m = t.levels[static_cast<size_t>(level)].menu;
        Select(t, m, index, true);
        MenuItem it = ItemAt(m, index);
        if (it.sub && !IsDisabled(it)) OpenSubmenu(t, false);
      }
      return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP: {
      bool right = msg.message == WM_RBUTTONUP || msg.message == WM_NCRBUTTONUP;
      if (right && !rightOk) return;  // without TPM_RIGHTBUTTON only the left button chooses
      // Bar items with a submenu already opened on the press; the release matters only for those
      // that are commands themselves.
      if (level == -1 && index >= 0) {
        MenuItem it = ItemAt(t.barMenu, index);
        if (!it.sub) Choose(t, t.barMenu, index);
        return;
      }
      // A release outside any item does nothing, so letting go of the button that opened the menu
      // leaves it open.
      if (level >= 0 && index >= 0) Choose(t, t.levels[static_cast<size_t>(level)].menu, index);
      return;
    }
    default:
      return;
  }
}

void RunLoop(Tracker &t) {
  bool idleSent = false;
  while (!t.end) {
    // Handlers called during the loop may destroy the owner or move the capture, so both are
    // checked before each message.
    if (!IsWindow(t.owner)) break;
    if (t.capture && GetCapture() != t.capture) break;
    MSG msg;
    // Looks without removing, to learn whether the queue is empty. WM_ENTERIDLE is then sent once,
    // and the loop's conditions are tested again before GetMessageW blocks, since the handler may
    // have ended the menu.
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!idleSent) {
        idleSent = true;
        HWND top = t.levels.empty() ? t.barWnd : t.levels.back().wnd;
        SendMessageW(t.owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(top));
        continue;
      }
    }
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      // GetMessageW returns 0 for WM_QUIT. It is posted again with its exit code, so that the
      // program's own message loop ends too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    idleSent = false;
    if (CallMsgFilterW(&msg, MSGF_MENU)) continue;
    UINT m = msg.message;
    if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
        (m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONDBLCLK)) {
      HandleMouse(t, msg);
      continue;
    }
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
      if (msg.wParam == static_cast<WPARAM>(VK_MENU) || msg.wParam == static_cast<WPARAM>(VK_F10))
        t.menuKeyDown = true;
      // Produces the character message that mnemonics depend on. The key press itself isn't
      // dispatched, so the focused window doesn't see it.
      TranslateMessage(&msg);
      if (msg.wParam != static_cast<WPARAM>(VK_MENU) && msg.wParam != static_cast<WPARAM>(VK_F10))
        HandleKey(t, msg.wParam);
      continue;
    }
    if (m == WM_KEYUP || m == WM_SYSKEYUP) {
      // Only a press made inside the loop ends it: the release of the key that opened the
      // menu is still on its way.
      if ((msg.wParam == static_cast<WPARAM>(VK_MENU) ||
           msg.wParam == static_cast<WPARAM>(VK_F10)) &&
          t.bar && t.menuKeyDown)
        HandleKey(t, msg.wParam);
      continue;
    }
    if (m == WM_CHAR || m == WM_SYSCHAR) {
      HandleMnemonic(t, msg.wParam);
      continue;
    }
    // Everything else, such as painting and timers, still reaches its window while the menu is
    // open.
    DispatchMessageW(&msg);
  }
}

// Cleans up after any end of the loop, chosen or cancelled, then delivers the command. The caller
// has already reset t_tracker, so handlers run from here may open a menu of their own.
LRESULT Finish(Tracker &t, bool popupMode) {
  CloseFrom(t, 0);
  if (t.bar) {
    Select(t, t.barMenu, -1, false);
    DrawMenuBar(t.barWnd);
  }
  // Released only if it is still ours; another window may have taken it, which is one way the loop
  // ends.
  if (t.capture && GetCapture() == t.capture) ReleaseCapture();
  if (t.bar && GetCapture() == t.barWnd) ReleaseCapture();
  if (t.notify && IsWindow(t.owner)) {
    // Flags of 0xFFFF with a null menu tell the owner that the menu has closed.
    SendMessageW(t.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageW(t.owner, WM_EXITMENULOOP, popupMode ? TRUE : FALSE, 0);
  }
  if (!t.execute) return 0;
  if (t.flags & TPM_RETURNCMD) return static_cast<LRESULT>(t.cmd);
  DWORD style = 0;
  {
    Lock lock(Mutex());
    // The handlers above may have destroyed the menu. The style then stays 0 and the command goes
    // out as WM_COMMAND.
    if (Menu *m = GetMenuObject(t.cmdMenu)) style = m->style;
  }
  // Commands are posted, so they are handled after the tracking call has returned and not from
  // within it.
  if (t.system)
    PostMessageW(t.owner, WM_SYSCOMMAND, t.cmd, 0);
  else if (style & MNS_NOTIFYBYPOS)
    PostMessageW(t.owner, WM_MENUCOMMAND, static_cast<WPARAM>(t.cmdIndex),
                 reinterpret_cast<LPARAM>(t.cmdMenu));
  else
    PostMessageW(t.owner, WM_COMMAND, MAKEWPARAM(t.cmd, 0), 0);
  return TRUE;
}

void Begin(Tracker &t, HMENU first, bool popupMode) {
  if (t.notify) {
    SendMessageW(t.owner, WM_ENTERMENULOOP, popupMode ? TRUE : FALSE, 0);
    SendMessageW(t.owner, WM_INITMENU, reinterpret_cast<WPARAM>(first), 0);
  }
}

// The system menu's items follow the window's state.
void PrepareSystemMenu(HWND hwnd, HMENU menu) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  // For a maximised window with both caption boxes, Restore and Minimize are enabled, while Move,
  // Size and Maximize are grayed.
  bool iconic = style & WS_MINIMIZE, zoomed = style & WS_MAXIMIZE;
  auto set = [&](UINT cmd, bool on) {
    EnableMenuItem(menu, cmd, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  };
  set(SC_RESTORE, iconic || zoomed);
  set(SC_MOVE, !zoomed);
  set(SC_SIZE, (style & WS_THICKFRAME) && !zoomed && !iconic);
  set(SC_MINIMIZE, (style & WS_MINIMIZEBOX) && !iconic);
  set(SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) && !zoomed);
}

LRESULT TrackSystemMenu(HWND hwnd) {
  if (t_tracker) return 0;
  HMENU sys = GetSystemMenu(hwnd, FALSE);
  // Done before the owner hears of the menu, so changes it makes in WM_INITMENU or
  // WM_INITMENUPOPUP are kept.
  PrepareSystemMenu(hwnd, sys);
  RECT wr;
  GetWindowRect(hwnd, &wr);
  RECT in;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return 0;
    in = NonClientInsets(w->style, w->exStyle & ~WS_EX_CLIENTEDGE, false);
  }
  Tracker t;
  t.owner = hwnd;
  t.system = true;
  t_tracker = &t;
  Begin(t, sys, false);
  // A square at the window's corner, as high as the frame and caption. The menu opens below it, or
  // above when there is no room.
  RECT ex{wr.left, wr.top, wr.left + in.top, wr.top + in.top};
  if (OpenPopup(t, sys, POINT{wr.left + in.left, wr.top + in.top},
                TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL, &ex, 0)) {
    Select(t, sys, FirstSelectable(sys, -1, 1), false);
    RunLoop(t);
  }
  t_tracker = nullptr;
  return Finish(t, false);
}

// Runs the loop for a window's bar. A negative index means the first item that isn't a separator.
// open drops its popup down at once; mouse keeps the popup's first item from being selected.
// Returns 0 without effect when a menu is already tracked or there is no bar.
LRESULT TrackBar(HWND hwnd, int index, bool open, bool mouse) {
  if (t_tracker) return 0;
  HMENU bar = GetMenu(hwnd);
  if (!bar) return 0;
  Tracker t;
  t.owner = hwnd;
  t.bar = true;
  t.barWnd = hwnd;
  t.barMenu = bar;
  t_tracker = &t;
  RECT br;
  // Stores the item rectangles that popup placement and hit testing read.
  if (BarRect(hwnd, &br)) LayoutBar(hwnd, bar, br);
  Begin(t, bar, false);
  SetCapture(hwnd);
  // Set before a popup opens. The bar's window keeps the mouse for the whole loop, and closing a
  // popup doesn't end it.
  t.capture = hwnd;
  if (index < 0) index = FirstSelectable(bar, -1, 1);
  if (index >= 0) {
    if (open)
      OpenBarPopup(t, index, !mouse);
    else
      Select(t, bar, t.barSel = index, false);
  }
  GetCursorPos(&t.lastPt);
  // A bar with nothing to select skips the loop, but Finish still sends the closing messages that
  // match those of Begin.
  if (index >= 0) RunLoop(t);
  t_tracker = nullptr;
  return Finish(t, false);
}

int BarItemAtScreen(HWND hwnd, POINT pt) {
  HMENU bar = GetMenu(hwnd);
  RECT br;
  if (!bar || !BarRect(hwnd, &br)) return -1;
  // Laid out again before the test, because the window or the items may have changed since the bar
  // was last drawn.
  LayoutBar(hwnd, bar, br);
  RECT wr;
  GetWindowRect(hwnd, &wr);
  POINT c{pt.x - wr.left, pt.y - wr.top};
  std::vector<MenuItem> items = ItemsOf(bar);
  for (size_t i = 0; i < items.size(); ++i)
    if (PtInRect(&items[i].rect, c)) return static_cast<int>(i);
  return -1;
}

// Index of the first bar item whose mnemonic is this character, ignoring ASCII case, or -1.
int BarMnemonic(HMENU bar, WPARAM ch) {
  std::vector<MenuItem> items = ItemsOf(bar);
  auto lower = [](char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const std::u16string &s = items[i].text;
    size_t k = s.find(u'&');
    // Jumps over double ampersands as pairs: in "A&&B&C" the first hit at 1 is skipped, the search
    // resumes at 3 and finds the mark before C.
    while (k != std::u16string::npos && k + 1 < s.size() && s[k + 1] == u'&')
      k = s.find(u'&', k + 2);
    if (k != std::u16string::npos && k + 1 < s.size() &&
        lower(s[k + 1]) == lower(static_cast<char16_t>(ch)))
      return static_cast<int>(i);
  }
  return -1;
}

// The last key pressed on this thread. A release of Alt or F10 opens the bar only if no other key
// came after its press.
thread_local WPARAM t_lastSysKey = 0;

LRESULT MenuWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEACTIVATE:
      // Clicking a popup must not activate it, so the owner keeps the activation and the keyboard
      // focus.
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      // Nothing is erased, because painting fills the whole client area; doing both would flicker.
      return 1;
    case MN_GETHMENU:
      return GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      HMENU menu = reinterpret_cast<HMENU>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      RECT cr;
      GetClientRect(hwnd, &cr);
      HBRUSH back = nullptr;
      {
        Lock lock(Mutex());
        if (Menu *m = GetMenuObject(menu)) back = m->background;
      }
      FillRect(dc, &cr, back ? back : GetSysColorBrush(COLOR_MENU));
      FrameRect(dc, &cr, GetSysColorBrush(COLOR_BTNSHADOW));
      // Owner-drawn items go to the window that tracks the menu (a child window too), as
      // their measuring does; the window's owner is only its top-level ancestor.
      HWND owner = GetWindow(hwnd, GW_OWNER);
      // During the first paint this works because OpenPopup adds the level before it shows the
      // window.
      if (t_tracker)
        for (const auto &level : t_tracker->levels)
          if (level.wnd == hwnd) owner = t_tracker->owner;
      for (const MenuItem &it : ItemsOf(menu)) DrawItem(owner, menu, dc, it, false);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

namespace qv::win::detail {

void DrawMenuBarInto(HWND hwnd, HDC dc, const RECT &bar) {
  HMENU menu;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return;
    menu = w->menu;
  }
  // The menu may have been destroyed while the window still refers to it; nothing is drawn then.
  if (!IsMenu(menu)) return;
  LayoutBar(hwnd, menu, bar);
  FillRect(dc, &bar, GetSysColorBrush(COLOR_MENUBAR));
  // Limits drawing to the bar, since items can be wider than the window. Restoring the DC lifts
  // the clip for the caller.
  int saved = SaveDC(dc);
  IntersectClipRect(dc, bar.left, bar.top, bar.right, bar.bottom);
  for (const MenuItem &it : ItemsOf(menu)) DrawItem(hwnd, menu, dc, it, true);
  RestoreDC(dc, saved);
}

bool MenuDefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  *result = 0;
  switch (msg) {
    case WM_NCLBUTTONDOWN:
      if (wParam == static_cast<WPARAM>(HTMENU) || wParam == static_cast<WPARAM>(HTSYSMENU)) {
        // The hit code travels in the low four bits of the command: 0xF090 + 3 (HTSYSMENU) is
        // 0xF093, which the WM_SYSCOMMAND case splits again with 0xFFF0 and 0x0F.
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU + wParam, lParam);
        return true;
      }
      return false;
    case WM_SYSCOMMAND: {
      WPARAM cmd = wParam & 0xFFF0;
      if (cmd == SC_MOUSEMENU) {
        if ((wParam & 0x0F) == static_cast<WPARAM>(HTSYSMENU)) {
          TrackSystemMenu(hwnd);
        } else {
          // Screen coordinates, extracted as signed values because they are negative on a monitor
          // left of or above the primary one.
          POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
          int index = BarItemAtScreen(hwnd, pt);
          if (index >= 0) TrackBar(hwnd, index, true, true);
        }
        return true;
      }
      if (cmd == SC_KEYMENU) {
        // The key may have come to a child window, but the bar and the system menu belong to its
        // top-level window.
        HWND top = GetAncestor(hwnd, GA_ROOT);
        WPARAM ch = static_cast<WPARAM>(lParam);
        // lParam carries the character typed with Alt. A space opens the system menu, and zero,
        // for Alt or F10 alone, highlights the first bar item without opening it.
        if (ch == u' ') {
          if (GetWindowLongW(top, GWL_STYLE) & WS_SYSMENU) TrackSystemMenu(top);
          return true;
        }
        HMENU bar = GetMenu(top);
        if (!bar) {
          if (ch) MessageBeep(0);
          return true;
        }
        if (!ch) {
          TrackBar(top, -1, false, false);
        } else {
          int index = BarMnemonic(bar, ch);
          if (index < 0) {
            LRESULT r =
                SendMessageW(top, WM_MENUCHAR, MAKEWPARAM(ch, 0), reinterpret_cast<LPARAM>(bar));
            if (HIWORD(r) == MNC_EXECUTE || HIWORD(r) == MNC_SELECT) index = LOWORD(r);
          }
          if (index >= 0) {
            RECT br;
            if (BarRect(top, &br)) LayoutBar(top, bar, br);
            MenuItem it = ItemAt(bar, index);
            // An item with a submenu starts the loop with its popup open. A plain command is
            // posted directly, without any loop or menu messages.
            if (it.sub) {
              TrackBar(top, index, true, false);
            } else if (!IsDisabled(it) && !IsSeparator(it)) {
              PostMessageW(top, WM_COMMAND, MAKEWPARAM(it.id, 0), 0);
            }
          } else {
            MessageBeep(0);
          }
        }
        return true;
      }
      return false;
    }
    case WM_SYSKEYDOWN:
    case WM_KEYDOWN:
      t_lastSysKey = wParam;
      return false;
    case WM_SYSKEYUP:
    case WM_KEYUP:
      // After Alt down, F down, F up, Alt up the last press was F, so the release of Alt does
      // nothing. Alt down and up with no other key opens the bar.
      if ((wParam == static_cast<WPARAM>(VK_MENU) &&
           t_lastSysKey == static_cast<WPARAM>(VK_MENU)) ||
          (wParam == static_cast<WPARAM>(VK_F10) && t_lastSysKey == static_cast<WPARAM>(VK_F10))) {
        // Cleared so that one press can't open the bar twice.
        t_lastSysKey = 0;
        HWND top = GetAncestor(hwnd, GA_ROOT);
        if (GetMenu(top)) SendMessageW(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return true;
      }
      return false;
    case WM_SYSCHAR:
      // Alt+Enter and Alt+Escape are no mnemonics; taking them here avoids the beep for an unknown
      // one.
      if (wParam == static_cast<WPARAM>(VK_RETURN) || wParam == static_cast<WPARAM>(VK_ESCAPE))
        return true;
      if (HIWORD(lParam) & KF_ALTDOWN) {
        HWND top = GetAncestor(hwnd, GA_ROOT);
        SendMessageW(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      }
      return true;
    default:
      return false;
  }
}

}  // namespace qv::win::detail

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND hwnd, LPTPMPARAMS params) {
  if (!IsMenu(menu)) {
    SetError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(hwnd)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The loop is modal for its thread. With TPM_RECURSE a second one may run inside it, and the
  // outer tracker is put back afterwards.
  if (t_tracker && !(flags & TPM_RECURSE)) {
    SetError(ERROR_POPUP_ALREADY_ACTIVE_CODE);
    return FALSE;
  }
  Tracker t;
  t.owner = hwnd;
  t.flags = flags;
  t.notify = !(flags & TPM_NONOTIFY);
  Tracker *outer = t_tracker;
  t_tracker = &t;
  Begin(t, menu, true);
  const RECT *ex = params && params->cbSize >= sizeof(TPMPARAMS) ? &params->rcExclude : nullptr;
  GetCursorPos(&t.lastPt);
  // If the popup can't open, for instance because the menu is empty, the loop is skipped, but
  // Finish still runs and the result is 0.
  if (OpenPopup(t, menu, POINT{x, y}, flags, ex, 0)) RunLoop(t);
  // Restored before Finish, so handlers of the closing messages see the outer loop's state, and no
  // pointer to this stack frame is left behind.
  t_tracker = outer;
  LRESULT r = Finish(t, true);
  return static_cast<BOOL>(r);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND hwnd, const RECT *) {
  return TrackPopupMenuEx(menu, flags, x, y, hwnd, nullptr);
}

BOOL EndMenu() {
  if (!t_tracker) return FALSE;
  t_tracker->end = true;
  // The loop may be blocked waiting for a message; this empty one wakes it so that it sees the
  // flag.
  PostMessageW(t_tracker->owner, WM_NULL, 0, 0);
  return TRUE;
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, LPRECT rect) {
  if (!rect) return FALSE;
  HWND shown = nullptr;
  bool popup = false;
  {
    Lock lock(Mutex());
    Menu *m = GetMenuObject(menu);
    if (!m || item >= m->items.size()) return FALSE;
    *rect = m->items[item].rect;
    shown = m->shownIn;
    popup = m->popup;
  }
  // A bar's rectangles are computed afresh for the given window, so hwnd is required here. For a
  // popup hwnd is ignored and the window that shows the menu is used.
  if (!popup) {
    RECT br;
    if (!hwnd || !BarRect(hwnd, &br)) return FALSE;
    LayoutBar(hwnd, menu, br);
    // The layout may have sent measuring messages that changed the menu, so it is looked up and
    // its range checked once more.
    Lock lock(Mutex());
    Menu *m = GetMenuObject(menu);
    if (!m || item >= m->items.size()) return FALSE;
    *rect = m->items[item].rect;
    shown = hwnd;
    lock.unlock();
    RECT wr;
    GetWindowRect(shown, &wr);
    OffsetRect(rect, wr.left, wr.top);
    return TRUE;
  }
  // The stored rectangle of a hidden popup is left over from its last showing or was not set, and
  // there is no window to place it by.
  if (!shown) return FALSE;
  RECT wr;
  GetWindowRect(shown, &wr);
  OffsetRect(rect, wr.left, wr.top);
  return TRUE;
}

int MenuItemFromPoint(HWND hwnd, HMENU menu, POINT screen) {
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    RECT r;
    // Items without a rectangle are passed over, so a popup that isn't shown gives -1 for any
    // point.
    if (GetMenuItemRect(hwnd, menu, static_cast<UINT>(i), &r) && PtInRect(&r, screen)) return i;
  }
  return -1;
}
