/*
 * Draws menu titles inside a caption bar and runs their drop-downs by mouse and keyboard. SetMenu
 * collects the titles with their positions in the Windows menu, LayoutTitles gives them
 * rectangles, and drawing and hit tests work from those rectangles. Clicks, mnemonics and the
 * keyboard selection end in TrackTitle, which blocks while a drop-down is open and may then move
 * on to a neighbour. The globals describe the drop-down being tracked, because the message filter
 * is a plain callback that gets no object pointer.
 */
#include "vekexe/menubar.h"

#include <algorithm>

#include "controls/ui/monitordpi.h"
#include "platform/base/rect.h"
#include "platform/base/wcrt.h"
#include "platform/gdi/gdi.h"
#include "platform/win/hooks.h"
#include "platform/win/keys.h"

namespace {

// Index of the title whose drop-down is open, or -1; it is shared between bars, not kept per
// object.
int g_openTitle = -1;

// While a title's drop-down is tracked: the bar, its drop-down and the neighbouring title
// that Left or Right at the drop-down's top level asked for.
MenuBar *g_trackingBar = nullptr;
HMENU g_trackedMenu = nullptr;
int g_nextTitle = -1;
HHOOK g_filter = nullptr;

// Counts visible top-level windows of the menu class. While a title is tracked, a count of one
// means that no submenu is open beside the drop-down.
int VisiblePopupMenus() {
  int count = 0;
  for (HWND w = FindWindowExW(nullptr, nullptr, MAKEINTATOM(32768), nullptr); w;
       w = FindWindowExW(nullptr, w, MAKEINTATOM(32768), nullptr))
    if (IsWindowVisible(w)) ++count;
  return count;
}

// The highlighted item of the menu opens a submenu.
bool HighlightHasSubmenu(HMENU menu) {
  int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i)
    if (GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_HILITE)
      return GetSubMenu(menu, i) != nullptr;
  return false;
}

// Left and Right are taken over only at the drop-down's top level, and Right is left to the menu
// when the highlighted item has a submenu to open. With 5 titles, Left on title 0 gives (0 + 4) %
// 5 = 4, and Right on title 4 gives 0. EndMenu makes TrackPopupMenuEx return, after which
// TrackTitle picks up g_nextTitle.
LRESULT MenuFilter(int code, WPARAM wParam, LPARAM lParam) {
  auto *msg = reinterpret_cast<MSG *>(lParam);
  if (code == MSGF_MENU && g_trackingBar && msg && msg->message == WM_KEYDOWN &&
      (msg->wParam == WPARAM(VK_LEFT) || msg->wParam == WPARAM(VK_RIGHT)) &&
      VisiblePopupMenus() <= 1 &&
      !(msg->wParam == WPARAM(VK_RIGHT) && HighlightHasSubmenu(g_trackedMenu))) {
    int n = int(g_trackingBar->titles.size());
    int step = msg->wParam == WPARAM(VK_RIGHT) ? 1 : n - 1;
    g_nextTitle = (g_openTitle + step) % n;
    EndMenu();
    return 1;
  }
  return CallNextHookEx(g_filter, code, wParam, lParam);
}

// Removes a waiting button-down of that kind whose point lies on the rectangle.
void DropClickOn(HWND window, UINT message, const RECT &title, bool screenPoint, POINT offset) {
  MSG msg{};
  // Looks without removing first, since a click elsewhere must stay in the queue.
  if (!PeekMessageW(&msg, window, message, message, PM_NOREMOVE)) return;
  // The casts to short keep the sign: screen coordinates are negative on a monitor left of or
  // above the primary one.
  POINT p{short(LOWORD(msg.lParam)), short(HIWORD(msg.lParam))};
  if (screenPoint) {
    ScreenToClient(window, &p);
    p.x += offset.x;
    p.y += offset.y;
  }
  if (PtInRect(&title, p)) PeekMessageW(&msg, window, message, message, PM_REMOVE);
}

}  // namespace

MenuBar::MenuBar(HWND window, bool active, bool drawTitles, bool nonClient, bool dockOrFloatShown,
                 bool dockGlyph, bool minimiseShown)
    : CaptionBar(window, active, nonClient, dockOrFloatShown, dockGlyph, minimiseShown),
      drawTitles(drawTitles) {}

int MenuBar::OpenTitle() { return g_openTitle; }

void MenuBar::SetMenu(const Menu &tree, HMENU handle, HWND owner) {
  ClearTitles();
  // Positions as BuildWindowsMenu places the nodes: group placeholders and hidden nodes take
  // none, a separator it adds takes one.
  int count = 0;
  bool lastSeparator = false;
  for (MenuItem *c = tree.First(); c; c = Menu::Next(c)) {
    // The separator is counted before the node itself is tested, in the same order as
    // BuildWindowsMenu adds it. File followed by Help with a separator gives File position 0, the
    // separator 1 and Help 2. If the two methods differ, a title opens the wrong drop-down.
    if (c->HasSeparatorBefore() && count > 0 && !lastSeparator) {
      ++count;
      lastSeparator = true;
    }
    if (!AddsWindowsMenuItem(*c)) continue;
    ZEL::String text = c->GetText(false);
    // An item without text gets no title but still takes up a position.
    if (!text.empty()) titles.push_back({text, RECT{}, count});
    ++count;
    lastSeparator = false;
  }
  menu = handle;
  menuOwner = owner;
}

void MenuBar::ClearTitles() {
  titles.clear();
  hotTitle = -1;
}

int MenuBar::TitleAt(POINT point) const {
  for (size_t i = 0; i < titles.size(); ++i)
    if (PtInRect(&titles[i].rect, point)) return int(i);
  return -1;
}

int MenuBar::HitTest(POINT point) {
  int code = CaptionBar::HitTest(point);
  // Only a plain caption hit is turned into a title hit, so any other result of the base class
  // wins over a title.
  if (active && code == CaptionHit::Caption && TitleAt(point) != -1) return CaptionHit::MenuTitle;
  return code;
}

namespace {

LOGFONTW MenuFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  return metrics.lfMenuFont;
}

// The text inset above and below the titles.
int TitleInset(HWND window) { return 4 * DpiY(GetMonitorDpi(window)) / 96; }

}  // namespace

// Places the titles from left to right, each as wide as its text plus 16, with a gap of 2. A text
// 40 wide starting at 30 ends at 86, and the next title starts at 88. The rectangles stay in use
// for hit tests until the next layout.
void MenuBar::LayoutTitles(HDC dc, int left) {
  if (!active || !drawTitles) return;
  const LOGFONTW lf = MenuFont();
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  int limit = buttonsLeft >= 1 ? buttonsLeft : int(barRect.right - barRect.left) - 135;
  int inset = TitleInset(window);
  int h = std::max(0, std::min(GetMenuBarHeight(window), barHeight) - 2 * inset);
  // On a maximised window with a client-area bar the rectangles start at the bar's very top, so a
  // click on the topmost row still hits a title. DrawMenuTitles keeps the inset for the text
  // itself.
  bool flush = !nonClient && GetFrame() && IsZoomed(GetFrame());
  int x = left;
  for (MenuTitle &t : titles) {
    SIZE extent{};
    GetTextExtentPoint32W(dc, t.text.c_str(), int(t.text.length()), &extent);
    int right = x + int(extent.cx) + 16;
    if (right > limit) {
      // An empty rectangle can neither be hit nor drawn. The loop goes on because a shorter title
      // further along may still fit.
      t.rect = RECT{};
      continue;
    }
    int top = int(barRect.top) + (flush ? 0 : inset);
    int bottom = int(barRect.top) + inset + h;
    t.rect = {x, top, right, bottom};
    x = right + 2;
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

void MenuBar::DrawMenuTitles(HDC dc, int left) {
  if (!active || !drawTitles) return;
  LayoutTitles(dc, left);
  const LOGFONTW lf = MenuFont();
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  COLORREF oldColour = SetTextColor(dc, RGB(0, 0, 0));
  UINT oldAlign = SetTextAlign(dc, TA_LEFT);
  const int inset = TitleInset(window);
  for (size_t i = 0; i < titles.size(); ++i) {
    MenuTitle &t = titles[i];
    if (t.rect.right <= t.rect.left) continue;  // did not fit
    if (int(i) == hotTitle) {
      HBRUSH hot = CreateSolidBrush(RGB(229, 229, 229));
      FillRect(dc, &t.rect, hot);
      DeleteObject(hot);
    }
    RECT textRect{t.rect.left, int(barRect.top) + inset, t.rect.right, t.rect.bottom};
    DrawTextW(dc, t.text.c_str(), -1, &textRect, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  }
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColour);
  // The old font goes back first, as a font must not be deleted while it is selected into a device
  // context.
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

void MenuBar::AppendPictureKey(HDC dc, std::vector<int64_t> &key) {
  CaptionBar::AppendPictureKey(dc, key);
  key.insert(key.end(), {drawTitles, hotTitle});
  if (!active || !drawTitles || IsIconic(window)) return;
  // Lays the titles out first, so that the key holds the rectangles for the present size and DPI
  // and not those of an earlier layout.
  LayoutTitles(dc, int(LayoutIcon().right) + 6 * DpiX(GetMonitorDpi(window)) / 96);
  const LOGFONTW lf = MenuFont();
  key.insert(key.end(), {lf.lfHeight, lf.lfWeight, lf.lfItalic, lf.lfCharSet});
  key.insert(key.end(), lf.lfFaceName, lf.lfFaceName + LF_FACESIZE);
  for (const MenuTitle &t : titles) {
    key.insert(key.end(), {t.rect.left, t.rect.top, t.rect.right, t.rect.bottom,
                           int64_t(t.text.length())});
    key.insert(key.end(), t.text.c_str(), t.text.c_str() + t.text.length());
  }
}

// Returns the right edge of the furthest title that fits plus a gap of 6 pixels at 96 DPI (9 at
// 144), or afterIcon unchanged when none fits. It reads the rectangles of the last layout.
int MenuBar::CaptionTextLeft(int afterIcon) const {
  if (!drawTitles) return afterIcon;
  int left = afterIcon;
  for (const MenuTitle &t : titles)
    if (t.rect.right > t.rect.left) left = std::max(left, int(t.rect.right));
  return left == afterIcon ? left : left + 6 * DpiX(GetMonitorDpi(window)) / 96;
}

UINT MenuBar::CaptionTextAlignment() const {
  return drawTitles && !titles.empty() ? UINT(DT_CENTER) : UINT(DT_LEFT);
}

bool MenuBar::OnLButtonDown(POINT point) {
  if (!active) return false;
  if (CaptionBar::OnLButtonDown(point)) return true;
  int t = TitleAt(point);
  if (t == -1) return false;
  TrackTitle(t);
  return true;
}

bool MenuBar::OnNcLButtonDown(int hitCode, POINT screen) {
  if (!active) return false;
  POINT p = ScreenToBar(screen);
  if (CaptionBar::OnNcLButtonDown(p, hitCode)) return true;
  int t = TitleAt(p);
  if (t == -1) return false;
  TrackTitle(t);
  return true;
}

void MenuBar::OnNcMouseMoveTitles(POINT screen) {
  if (!active) return;
  POINT p = ScreenToBar(screen);
  OnNcMouseMove(p);
  int t = TitleAt(p);
  if (t == hotTitle) return;
  hotTitle = t;
  RedrawBar();
  // A leave request is used up once it fires, so the flag prevents asking again while one is
  // pending.
  if (!leaveTracking) {
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_NONCLIENT, window, 0};
    TrackMouseEvent(&tme);
    leaveTracking = true;
  }
}

void MenuBar::OnEnterIdle(UINT reason, HWND) {
  if (!active || reason != MSGF_MENU || g_openTitle == -1) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(window, &cursor);
  int t = TitleAt(cursor);
  if (t == -1 || t == g_openTitle) return;
  // Cleared first, so that further idle messages do not post the switch a second time. The cancel
  // is posted ahead of the click, which closes the old drop-down before the press on the new title
  // is handled.
  g_openTitle = -1;
  PostMessageW(window, WM_CANCELMODE, 0, 0);
  const RECT &r = titles[size_t(t)].rect;
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 5, r.top + 5));
}

// Opens title p and keeps looping while Left or Right asks for a neighbour. The call returns only
// after the last drop-down has closed; a title without a submenu is highlighted briefly and ends
// the loop.
void MenuBar::TrackTitle(int p) {
  while (p >= 0 && p < int(titles.size())) {
    hotTitle = p;
    g_openTitle = p;
    RedrawBar();
    const MenuTitle &title = titles[size_t(p)];
    HMENU dropDown = menu ? GetSubMenu(menu, title.position) : nullptr;
    int next = -1;
    if (dropDown) {
      POINT at{title.rect.left, title.rect.bottom};
      // Titles of a non-client bar are in bar coordinates, so the offset is subtracted to get
      // client coordinates; DropClickOn adds it for the opposite direction.
      if (nonClient) {
        at.x -= clientOffset.x;
        at.y -= clientOffset.y;
      }
      ClientToScreen(window, &at);
      // Left and Right at the drop-down's top level open the neighbouring title.
      g_trackingBar = this;
      g_trackedMenu = dropDown;
      // Stays -1 unless the filter sets it, so a choice, Escape or a click outside ends the loop.
      g_nextTitle = -1;
      g_filter = SetWindowsHookExW(WH_MSGFILTER, MenuFilter, nullptr, GetCurrentThreadId());
      TrackPopupMenuEx(dropDown, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y,
                       menuOwner ? menuOwner : window, nullptr);
      if (g_filter) UnhookWindowsHookEx(g_filter);
      g_filter = nullptr;
      g_trackingBar = nullptr;
      g_trackedMenu = nullptr;
      next = g_nextTitle;
      g_nextTitle = -1;
      // The click that closed the drop-down on its own title does not reopen it.
      DropClickOn(window, WM_NCLBUTTONDOWN, title.rect, true, nonClient ? clientOffset : POINT{});
      DropClickOn(window, WM_LBUTTONDOWN, title.rect, false, POINT{});
    }
    hotTitle = -1;
    g_openTitle = -1;
    RedrawBar();
    p = next;
  }
}

// SetMenu and BuildWindowsMenu both rely on this test, which keeps title positions in step with
// the real menu.
bool MenuBar::AddsWindowsMenuItem(const MenuItem &item) {
  if (!item.mShown && item.IsVisible()) return false;
  return dynamic_cast<const Menu *>(&item) || dynamic_cast<const MenuEntry *>(&item);
}

void MenuBar::BuildWindowsMenu(HMENU target, const MenuItem &item) {
  // A kept separator node and the flag of the node after it name the same separator: a
  // separator never follows another one nor starts a menu.
  if (item.HasSeparatorBefore()) {
    int count = GetMenuItemCount(target);
    if (count > 0 && !(GetMenuState(target, UINT(count - 1), MF_BYPOSITION) & MF_SEPARATOR))
      AppendMenuW(target, MF_SEPARATOR, 0, nullptr);
  }
  if (!AddsWindowsMenuItem(item)) return;
  auto *text = static_cast<const TextMenuItem *>(&item);
  ZEL::String label = item.GetText(true);
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fType = MFT_STRING;
  info.fState = MFS_ENABLED;
  info.wID = UINT(text->mMenuCommandId);
  info.dwTypeData = const_cast<LPWSTR>(label.c_str());
  if (auto *sub = dynamic_cast<const Menu *>(&item)) {
    HMENU popup = CreatePopupMenu();
    // The submenu is filled recursively before it is attached; once inserted, it is destroyed
    // along with its parent menu.
    for (MenuItem *c = sub->First(); c; c = Menu::Next(c)) BuildWindowsMenu(popup, *c);
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA;
    info.hSubMenu = popup;
    label = item.GetText(false);
    // The pointer must be taken again, since assigning to label may have moved its characters.
    info.dwTypeData = const_cast<LPWSTR>(label.c_str());
  } else {
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_TYPE;
  }
  InsertMenuItemW(target, UINT(GetMenuItemCount(target)), TRUE, &info);
}

namespace {

std::u16string ItemText(HMENU menu, int position) {
  // Texts longer than 255 characters are cut off, and a failed read gives an empty string.
  WCHAR text[256] = {};
  const int n = GetMenuStringW(menu, UINT(position), text, 256, MF_BYPOSITION);
  return std::u16string(text, size_t(n > 0 ? n : 0));
}

void OutlineItems(HMENU menu, std::u16string &line) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_SEPARATOR) {
      line += u"-|";
    } else if (HMENU sub = GetSubMenu(menu, i)) {
      line += u">" + ItemText(menu, i) + u"[";
      OutlineItems(sub, line);
      line += u"]|";
    } else {
      line += ItemText(menu, i) + u"|";
    }
  }
}

}  // namespace

// Writes one line per drop-down, skipping bar items without a submenu. File with Open, a separator
// and Exit becomes "File: Open|-|Exit|"; a nested submenu appears as ">Name[...]|".
std::vector<std::u16string> MenuBar::Outline(HMENU bar) {
  std::vector<std::u16string> lines;
  const int count = bar ? GetMenuItemCount(bar) : 0;
  for (int i = 0; i < count; ++i) {
    HMENU sub = GetSubMenu(bar, i);
    if (!sub) continue;
    std::u16string line = ItemText(bar, i) + u": ";
    OutlineItems(sub, line);
    lines.push_back(std::move(line));
  }
  return lines;
}

int MenuBar::TitleOfMnemonic(WCHAR c) const {
  WCHAR wanted = towupper(c);
  for (size_t i = 0; i < titles.size(); ++i) {
    const WCHAR *t = titles[i].text.c_str();
    for (; *t; ++t) {
      if (*t != u'&') continue;
      // A doubled ampersand is a literal one and is skipped: "R&&D &Tools" answers to T, not D.
      // The first single ampersand settles the title, and the first matching title wins.
      if (t[1] == u'&') {
        ++t;
        continue;
      }
      if (t[1] && towupper(t[1]) == wanted) return int(i);
      break;
    }
  }
  return -1;
}

void MenuBar::SelectKeyboardTitle(int t) {
  keyboardTitle = t;
  hotTitle = t;
  RedrawBar();
}

// Alt selects the first title only when pressed and released with no other key between, which
// altAlone records. In Alt+F the F key-down clears it, WM_SYSCHAR opens the title, and the release
// of Alt then selects nothing. The result tells whether the key was used.
bool MenuBar::OnMenuKey(UINT message, WPARAM key) {
  if (!active || !drawTitles || titles.empty()) return false;
  bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  if (down && key == WPARAM(VK_MENU)) {
    if (keyboardTitle != -1) {
      SelectKeyboardTitle(-1);
      // Alt has just left the keyboard selection, so its release must not start it again.
      altAlone = false;
    } else {
      altAlone = true;
    }
    return true;
  }
  if (message == WM_SYSKEYUP && key == WPARAM(VK_MENU)) {
    bool select = altAlone;
    altAlone = false;
    if (select) SelectKeyboardTitle(0);
    return select;
  }
  if (message == WM_SYSCHAR) {
    int t = TitleOfMnemonic(WCHAR(key));
    if (t == -1) return false;
    altAlone = false;
    keyboardTitle = -1;
    TrackTitle(t);
    return true;
  }
  if (!down) return false;
  altAlone = false;
  if (key == WPARAM(VK_F10) && keyboardTitle == -1) {
    SelectKeyboardTitle(0);
    return true;
  }
  if (keyboardTitle == -1) return false;
  int n = int(titles.size());
  switch (key) {
    case VK_LEFT:
      // Adding n - 1 avoids a negative remainder: with 4 titles, Left on title 0 gives 3 % 4 = 3.
      SelectKeyboardTitle((keyboardTitle + n - 1) % n);
      return true;
    case VK_RIGHT:
      SelectKeyboardTitle((keyboardTitle + 1) % n);
      return true;
    case VK_DOWN:
    case VK_RETURN: {
      int t = keyboardTitle;
      // The keyboard selection ends before the blocking call, so keys handled after the drop-down
      // closes do not act on an old selection.
      keyboardTitle = -1;
      TrackTitle(t);
      return true;
    }
    case VK_ESCAPE:
    case VK_F10:
      SelectKeyboardTitle(-1);
      return true;
    default:
      return false;
  }
}
