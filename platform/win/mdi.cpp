// The MDI client window class and the MDI default procedures.
#include "platform/win/mdi.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/win/win.h"

namespace {

// Runs multiple-document windows over the ordinary window calls: one record for each client window
// holds its children, the active child and what a maximised child has put into the frame. Requests
// reach ClientProc as WM_MDI messages, while DefFrameProcW and DefMDIChildProcW turn frame and
// child messages into such requests or into changes of that record. Activation runs through
// SwitchActive and ChildActivate, and the Window menu is rebuilt from the record after a change.
// The record is made at the client's WM_CREATE and dropped at WM_NCDESTROY. Messages sent on the
// way can re-enter this code, so the record is looked up again after many of them.
struct ClientInfo {
  HMENU windowMenu = nullptr;
  UINT idFirst = 0;
  HWND active = nullptr;
  std::vector<HWND> order;  // creation order: ids and Window-menu lines
  // Set in the client's WM_DESTROY. ChildGoing then returns at once, so activation is not passed
  // from child to child while they are destroyed with their parent.
  bool destroying = false;
  // While a child is maximised: the child, the menu bar holding its system menu and
  // buttons, and the frame's own title.
  HWND maxChild = nullptr;
  HMENU maxBar = nullptr;
  HMENU maxSysMenu = nullptr;
  std::u16string frameTitle;
};

// GUI-thread state keyed by the client window.
std::map<HWND, ClientInfo> &Clients() {
  // Allocated once and not deleted, so the map stays usable while other static objects are being
  // destroyed at exit.
  static auto *m = new std::map<HWND, ClientInfo>;
  return *m;
}

// The pointer goes into a map node: it survives the adding of other clients but dangles once
// WM_NCDESTROY erases this one. Look it up again after a call that can run window procedures.
ClientInfo *Info(HWND client) {
  auto it = Clients().find(client);
  return it == Clients().end() ? nullptr : &it->second;
}

// The client of an MDI child, or null.
HWND ClientOf(HWND child) {
  // A parent that is not a registered MDI client gives null, which makes DefMDIChildProcW behave
  // as plain DefWindowProcW.
  HWND p = GetParent(child);
  return p && Info(p) ? p : nullptr;
}

// The client's children, topmost first.
std::vector<HWND> ZOrder(HWND parent) {
  // The handles are copied out before use, so a caller may move or restack windows without
  // upsetting its own walk.
  std::vector<HWND> out;
  for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
  return out;
}

bool Eligible(HWND h, bool skipDisabled = true) {
  return IsWindowVisible(h) && (!skipDisabled || IsWindowEnabled(h));
}

int Metric(int index) { return GetSystemMetrics(index); }

// The distance between cascaded windows.
int CascadeStep() { return Metric(SM_CYCAPTION) + Metric(SM_CYFRAME); }

// ---- The Window menu ----

std::u16string TextOf(HWND h) {
  int len = GetWindowTextLengthW(h);
  // One extra character holds the terminator that GetWindowTextW writes. The final resize drops
  // it, and also shortens the string when fewer characters were copied than the length promised.
  std::u16string text(static_cast<size_t>(std::max(len, 0)) + 1, u'\0');
  int got = GetWindowTextW(h, text.data(), len + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

// Rebuilds the child lines from scratch, so it can be called after any change of title, order,
// visibility or active child. It does nothing without a live Window menu.
void RefreshMenu(HWND client) {
  ClientInfo *ci = Info(client);
  if (!ci || !ci->windowMenu || !IsMenu(ci->windowMenu)) return;
  HMENU m = ci->windowMenu;
  // Remove the lines of the children (and the separator before them).
  UINT last = ci->idFirst + MDI_MAXMENULINES;
  // Walks backwards, because a deletion shifts only the positions after it, which have already
  // been visited. The upper bound is inclusive since the "More Windows" line uses the id just past
  // the numbered lines.
  for (int i = GetMenuItemCount(m) - 1; i >= 0; --i) {
    UINT id = GetMenuItemID(m, i);
    if (id >= ci->idFirst && id <= last) {
      DeleteMenu(m, static_cast<UINT>(i), MF_BYPOSITION);
      if (i > 0 && GetMenuState(m, static_cast<UINT>(i - 1), MF_BYPOSITION) & MF_SEPARATOR) {
        DeleteMenu(m, static_cast<UINT>(i - 1), MF_BYPOSITION);
        // Steps over the separator just deleted. With a separator at 4 and the first child line at
        // 5, both go, i becomes 4 and the loop continues at 3.
        --i;
      }
    }
  }
  std::vector<HWND> kids;
  // Hidden children get no line but keep their place in the order, and so their id.
  for (HWND h : ci->order)
    if (IsWindow(h) && IsWindowVisible(h)) kids.push_back(h);
  if (kids.empty()) return;
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  UINT n = 0;
  for (HWND h : kids) {
    UINT id = static_cast<UINT>(GetWindowLongPtrW(h, GWLP_ID));
    if (n == MDI_MAXMENULINES) {
      AppendMenuW(m, MF_STRING, last, u"&More Windows...");
      break;
    }
    std::u16string line = u"&";
    line += static_cast<char16_t>(u'1' + n);
    line += u' ';
    line += TextOf(h);
    AppendMenuW(m, MF_STRING | (h == ci->active ? MF_CHECKED : MF_UNCHECKED), id, line.c_str());
    ++n;
  }
}

// Ids follow the creation order.
void Renumber(HWND client) {
  ClientInfo *ci = Info(client);
  if (!ci) return;
  UINT id = ci->idFirst;
  // Keeps id minus idFirst equal to the index in order, which DefFrameProcW relies on. With ids
  // 100, 101 and 102, removing the middle child turns 102 into 101.
  for (HWND h : ci->order) SetWindowLongPtrW(h, GWLP_ID, static_cast<LONG_PTR>(id++));
}

// Reached twice for a child made by WM_MDICREATE whose procedure passes WM_CREATE to
// DefMDIChildProcW, so a handle already listed is ignored and keeps its place.
void AddChild(HWND client, HWND child) {
  ClientInfo *ci = Info(client);
  if (!ci || std::find(ci->order.begin(), ci->order.end(), child) != ci->order.end()) return;
  ci->order.push_back(child);
  Renumber(client);
}

// ---- A maximised child in the frame ----

// "Frame - [Child]" while a child is maximised, the frame's own title otherwise.
void ShowFrameTitle(HWND client) {
  ClientInfo *ci = Info(client);
  HWND frame = GetParent(client);
  if (!ci || !frame) return;
  std::u16string text = ci->frameTitle;
  if (ci->maxChild && IsWindow(ci->maxChild)) {
    std::u16string child = TextOf(ci->maxChild);
    if (!child.empty()) {
      if (!text.empty()) text += u" - ";
      text += u"[" + child + u"]";
    }
  }
  // Goes straight to the default procedure. Sent as a message, the text would come back through
  // DefFrameProcW, which would store the combined title as the frame's own and then call this
  // function again.
  DefWindowProcW(frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Needs both the bitmap flag and one of the three commands, so a text item of the frame that uses
// the same command id is left in the bar.
bool IsChildButton(HMENU bar, int pos) {
  UINT id = GetMenuItemID(bar, pos);
  return (GetMenuState(bar, static_cast<UINT>(pos), MF_BYPOSITION) & MF_BITMAP) &&
         (id == SC_MINIMIZE || id == SC_RESTORE || id == SC_CLOSE);
}

// Takes the child's system menu and buttons out of the frame's menu bar (the system menu
// stays the child's) and gives the frame its own title back.
void RestoreFrameMenu(HWND client) {
  ClientInfo *ci = Info(client);
  // Without a recorded maximised child there is nothing to undo, which makes repeated calls
  // harmless.
  if (!ci || !ci->maxChild) return;
  HMENU bar = ci->maxBar;
  if (bar && IsMenu(bar)) {
    for (int i = GetMenuItemCount(bar) - 1; i >= 0; --i)
      if (IsChildButton(bar, i)) RemoveMenu(bar, static_cast<UINT>(i), MF_BYPOSITION);
    // RemoveMenu only detaches a submenu, where DeleteMenu would destroy the child's system menu
    // with the item. The comparison protects the frame's first menu when the child's is no longer
    // at position 0.
    if (ci->maxSysMenu && GetSubMenu(bar, 0) == ci->maxSysMenu) RemoveMenu(bar, 0, MF_BYPOSITION);
  }
  // Cleared before the title is shown, because ShowFrameTitle adds the child's name for as long as
  // maxChild is set.
  ci->maxChild = nullptr;
  ci->maxBar = nullptr;
  ci->maxSysMenu = nullptr;
  ShowFrameTitle(client);
  if (HWND frame = GetParent(client)) DrawMenuBar(frame);
}

// Puts the maximised child's system menu first in the frame's menu bar and its minimise,
// restore and close buttons at the right end; the frame's title names the child.
void AugmentFrameMenu(HWND client, HWND child) {
  ClientInfo *ci = Info(client);
  HWND frame = GetParent(client);
  if (!ci || !frame || !IsWindow(child)) return;
  HMENU bar = GetMenu(frame);
  // Already installed in this bar: only the title can have changed, so the items are not taken out
  // and put back.
  if (ci->maxChild == child && ci->maxBar == bar) {
    ShowFrameTitle(client);
    return;
  }
  // Undo comes first so that TextOf reads the frame's own title. Read while another child is still
  // shown there, it would save "Frame - [Child]" as the frame's title.
  RestoreFrameMenu(client);
  ci = Info(client);
  ci->frameTitle = TextOf(frame);
  ci->maxChild = child;
  DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
  // Without a menu bar or WS_SYSMENU only the title changes. maxBar then stays null, and
  // RestoreFrameMenu has no items to look for.
  if (bar && IsMenu(bar) && (style & WS_SYSMENU)) {
    HMENU sys = GetSystemMenu(child, FALSE);
    if (sys &&
        InsertMenuW(bar, 0, MF_BYPOSITION | MF_POPUP | MF_BITMAP, reinterpret_cast<UINT_PTR>(sys),
                    reinterpret_cast<LPCWSTR>(HBMMENU_SYSTEM))) {
      MENUITEMINFOW mii{};
      mii.cbSize = sizeof mii;
      mii.fMask = MIIM_DATA;
      // The system bitmap draws the icon of the window named in the item data, so the bar shows
      // the child's icon.
      mii.dwItemData = reinterpret_cast<ULONG_PTR>(child);
      SetMenuItemInfoW(bar, 0, TRUE, &mii);
      ci->maxSysMenu = sys;
    }
    // Only the first button added carries the flag, since the items after a right-justified one
    // follow it to the right end. Which button comes first depends on the child's style.
    UINT right = MF_RIGHTJUSTIFY;
    auto button = [&](UINT id, HBITMAP glyph) {
      AppendMenuW(bar, MF_BITMAP | right, id, reinterpret_cast<LPCWSTR>(glyph));
      right = 0;
    };
    if (style & WS_MINIMIZEBOX) button(SC_MINIMIZE, HBMMENU_MBAR_MINIMIZE);
    if (style & WS_MAXIMIZEBOX) button(SC_RESTORE, HBMMENU_MBAR_RESTORE);
    button(SC_CLOSE, HBMMENU_MBAR_CLOSE);
    ci->maxBar = bar;
    DrawMenuBar(frame);
  }
  ShowFrameTitle(client);
}

// ---- Activation ----

// Makes child the active child (null: none) in Windows' order.
void ChildActivate(HWND client, HWND child) {
  // Sends the deactivation messages first, then records the new child, then raises and notifies
  // it. Passing null leaves the client with no active child.
  ClientInfo *ci = Info(client);
  if (!ci) return;
  HWND prev = ci->active;
  if (prev == child) return;
  if (prev && !IsWindow(prev)) prev = nullptr;
  HWND frame = GetParent(client);
  // Captions are lit and focus is moved only when the frame's top-level window is the active one,
  // so a switch in a background frame does not take the focus.
  bool frameActive = frame && GetActiveWindow() == GetAncestor(frame, GA_ROOT);
  if (prev) {
    SendMessageW(prev, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(prev, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(prev),
                 reinterpret_cast<LPARAM>(child));
  }
  // The handlers of the two messages above may have destroyed the client, which would leave the
  // old pointer dangling.
  ci = Info(client);
  if (!ci) return;
  // Recorded before the child is raised and told. A WM_CHILDACTIVATE or WM_SETFOCUS that this
  // causes then finds the child already active in DefMDIChildProcW and does not start another
  // switch.
  ci->active = child;
  if (!child) {
    HWND focus = GetFocus();
    // Focus moves to the client only when it was inside the child being left; focus held elsewhere
    // is not disturbed.
    if (prev && focus && (focus == prev || IsChild(prev, focus))) SetFocus(client);
    RefreshMenu(client);
    return;
  }
  SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (frameActive) SendMessageW(child, WM_NCACTIVATE, TRUE, 0);
  SendMessageW(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(prev),
               reinterpret_cast<LPARAM>(child));
  if (frameActive) {
    HWND focus = GetFocus();
    if (!focus || !(focus == child || IsChild(child, focus))) {
      // Focus reaches the child by way of the client, whose WM_SETFOCUS hands it on. SetFocus on a
      // window that already has the focus sends nothing, so in that case the message is sent
      // directly.
      if (focus == client)
        SendMessageW(client, WM_SETFOCUS, reinterpret_cast<WPARAM>(client), 0);
      else
        SetFocus(client);
    }
  }
  RefreshMenu(client);
}

// Activates child; a maximised child hands its state to it.
void SwitchActive(HWND client, HWND child) {
  ClientInfo *ci = Info(client);
  if (!ci || !child || !IsWindow(child)) return;
  HWND prev = ci->active;
  if (child == prev) {
    ChildActivate(client, child);
    return;
  }
  if (prev && IsWindow(prev) && IsZoomed(prev)) {
    // Redraw is off so that the old child does not paint at its restored size between the two
    // states. Its WM_SIZE on restoring takes its items out of the frame's bar.
    SendMessageW(prev, WM_SETREDRAW, FALSE, 0);
    ShowWindow(prev, SW_RESTORE);
    SendMessageW(prev, WM_SETREDRAW, TRUE, 0);
    // Activation precedes maximising, so the child's WM_SIZE handler finds it active already and
    // goes on to fill the frame's bar.
    ChildActivate(client, child);
    ShowWindow(child, SW_SHOWMAXIMIZED);
    return;
  }
  ChildActivate(client, child);
}

// The child after (or before) from in Z order that can take activation, wrapping round.
HWND NextChild(HWND client, HWND from, bool previous) {
  std::vector<HWND> z = ZOrder(client);
  if (z.empty()) return nullptr;
  auto it = std::find(z.begin(), z.end(), from);
  size_t start = it == z.end() ? 0 : static_cast<size_t>(it - z.begin());
  size_t n = z.size();
  // With four children and from at index 1, the steps visit 2, 3, 0, 1 forwards and 0, 3, 2, 1
  // backwards. The last step is from itself, which is refused. If from is not in the list the
  // start is 0, and index 0 is tried last.
  for (size_t k = 1; k <= n; ++k) {
    size_t i = previous ? (start + n - k) % n : (start + k) % n;
    if (z[i] != from && Eligible(z[i])) return z[i];
  }
  return nullptr;
}

// Forgets a child that goes; the next one in Z order becomes active.
void ChildGoing(HWND client, HWND child) {
  ClientInfo *ci = Info(client);
  if (!ci || ci->destroying) return;
  auto it = std::find(ci->order.begin(), ci->order.end(), child);
  // WM_MDIDESTROY calls this and then DestroyWindow, whose WM_DESTROY calls it again through
  // DefMDIChildProcW. The second call ends here because the child has left the list.
  if (it == ci->order.end()) return;
  if (ci->active == child) {
    HWND next = NextChild(client, child, false);
    if (next) {
      SwitchActive(client, next);
    } else {
      // The child is still in the list when ChildActivate refreshes the menu; being hidden keeps
      // its line out.
      ShowWindow(child, SW_HIDE);
      ChildActivate(client, nullptr);
    }
  }
  ci = Info(client);
  if (!ci) return;
  // Switching to another child has normally restored a maximised one already. This covers a last
  // child that goes while still maximised.
  if (ci->maxChild == child) RestoreFrameMenu(client);
  ci = Info(client);
  if (!ci) return;
  ci->order.erase(std::remove(ci->order.begin(), ci->order.end(), child), ci->order.end());
  if (ci->active == child) ci->active = nullptr;
  // New ids come before the menu is rebuilt, because the lines copy their ids from the windows.
  Renumber(client);
  RefreshMenu(client);
}

// ---- Placement ----

// The default rectangle of the n-th child (client coordinates).
RECT DefaultChildRect(HWND client, size_t n) {
  RECT rc{};
  GetClientRect(client, &rc);
  int step = CascadeStep();
  // In an 800 by 600 client with a step of 30, stagger is 600 / 90 = 6, giving seven positions and
  // a size of 620 by 420. Child 8 has k = 1 and gets (30, 30, 650, 450). The furthest position, k
  // = 6, ends exactly at the right and bottom edges.
  int stagger = std::max(1, static_cast<int>((rc.bottom - rc.top) / (3 * step)));
  int k = static_cast<int>(n % static_cast<size_t>(stagger + 1));
  int w = std::max(0, static_cast<int>(rc.right - stagger * step));
  int h = std::max(0, static_cast<int>(rc.bottom - stagger * step));
  return RECT{k * step, k * step, k * step + w, k * step + h};
}

// An explicit list keeps the caller's order; otherwise the children come topmost first. Hidden or
// dead windows are dropped, and minimized selects either the icons or the windows that are not
// icons.
std::vector<HWND> Arrangeable(HWND parent, UINT how, UINT count, const HWND *kids, bool minimized) {
  std::vector<HWND> list;
  if (kids) {
    list.assign(kids, kids + count);
  } else {
    list = ZOrder(parent);
  }
  std::vector<HWND> out;
  for (HWND h : list) {
    if (!IsWindow(h) || !IsWindowVisible(h)) continue;
    if ((how & MDITILE_SKIPDISABLED) && !IsWindowEnabled(h)) continue;
    if ((IsIconic(h) != FALSE) != minimized) continue;
    out.push_back(h);
  }
  return out;
}

bool HasIcons(HWND parent) {
  for (HWND h : ZOrder(parent))
    if (IsWindowVisible(h) && IsIconic(h)) return true;
  return false;
}

// The rectangle to arrange in: the one given, else the client area less a row of icons.
RECT Area(HWND parent, const RECT *rect) {
  RECT rc{};
  if (rect) return *rect;
  GetClientRect(parent, &rc);
  if (HasIcons(parent)) {
    int bottom = rc.bottom - Metric(SM_CYMINSPACING);
    // The icon row is left out only when some height remains above it, so a very low client is
    // used whole.
    if (bottom > rc.top) rc.bottom = bottom;
  }
  return rc;
}

// ---- The client's window procedure ----

LRESULT ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      auto *cs = reinterpret_cast<CREATESTRUCTW *>(lParam);
      ClientInfo ci;
      // Without creation parameters the client has no Window menu and its child ids start at 0.
      if (cs && cs->lpCreateParams) {
        auto *ccs = static_cast<CLIENTCREATESTRUCT *>(cs->lpCreateParams);
        ci.windowMenu = static_cast<HMENU>(ccs->hWindowMenu);
        ci.idFirst = ccs->idFirstChild;
      }
      Clients()[hwnd] = ci;
      return 0;
    }
    case WM_DESTROY:
      // The frame's menu goes after the client: the children's system menus come out first.
      RestoreFrameMenu(hwnd);
      if (ClientInfo *ci = Info(hwnd)) ci->destroying = true;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
      // Dropped only with the last message the client gets, so children destroyed after its
      // WM_DESTROY still find the record and its destroying flag.
      Clients().erase(hwnd);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_MDICREATE: {
      auto *mcs = reinterpret_cast<MDICREATESTRUCTW *>(lParam);
      ClientInfo *ci = Info(hwnd);
      if (!mcs || !ci) return 0;
      DWORD style = mcs->style | WS_CHILD | WS_CLIPSIBLINGS;
      if (!(GetWindowLongW(hwnd, GWL_STYLE) & MDIS_ALLCHILDSTYLES))
        style |=
            WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE;
      HWND prev = ci->active;
      // When the active child is maximised, a visible new child takes over that state.
      bool maximize = prev && IsWindow(prev) && IsZoomed(prev);
      int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
      RECT def = DefaultChildRect(hwnd, ci->order.size());
      // A default x decides y as well, so the caller's y is ignored then. A width that is default
      // or zero likewise replaces the height too.
      if (x == CW_USEDEFAULT) {
        x = def.left;
        y = def.top;
      }
      if (cx == CW_USEDEFAULT || !cx) {
        cx = def.right - def.left;
        cy = def.bottom - def.top;
      }
      bool visible = (style & WS_VISIBLE) != 0;
      if (maximize) style &= ~WS_MAXIMIZE;
      // Created hidden and not maximised; the wanted state is applied by ShowWindow below, once
      // the child is listed. The id passed is the one Renumber gives the next child in the list.
      HWND child = CreateWindowExW(
          WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style & ~WS_VISIBLE & ~WS_MAXIMIZE, x, y, cx,
          cy, hwnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ci->idFirst + ci->order.size())),
          static_cast<HINSTANCE>(mcs->hOwner), mcs);
      if (!child) return 0;
      AddChild(hwnd, child);
      if (visible) {
        if (maximize || (style & WS_MAXIMIZE)) {
          if (maximize) {
            SendMessageW(prev, WM_SETREDRAW, FALSE, 0);
            ShowWindow(prev, SW_RESTORE);
            SendMessageW(prev, WM_SETREDRAW, TRUE, 0);
          }
          ShowWindow(child, SW_SHOWMAXIMIZED);
        } else if (style & WS_MINIMIZE) {
          ShowWindow(child, SW_SHOWMINIMIZED);
        } else {
          ShowWindow(child, SW_SHOW);
        }
        // Handlers run by ShowWindow may have destroyed the child. If a maximising WM_SIZE has
        // already activated it, this call changes nothing.
        if (IsWindow(child)) ChildActivate(hwnd, child);
      }
      RefreshMenu(hwnd);
      return IsWindow(child) ? reinterpret_cast<LRESULT>(child) : 0;
    }
    case WM_MDIDESTROY: {
      HWND child = reinterpret_cast<HWND>(wParam);
      if (!child || GetParent(child) != hwnd) return 0;
      // Runs while the child is still a window, so it can be deactivated, hidden and removed from
      // the frame's bar in the normal way.
      ChildGoing(hwnd, child);
      DestroyWindow(child);
      return 0;
    }
    // Sent to the client this message asks for a switch; sent to a child by ChildActivate it
    // reports one. The parent check keeps foreign windows out of the record.
    case WM_MDIACTIVATE: {
      HWND child = reinterpret_cast<HWND>(wParam);
      if (child && GetParent(child) == hwnd) SwitchActive(hwnd, child);
      return 0;
    }
    case WM_MDIGETACTIVE: {
      ClientInfo *ci = Info(hwnd);
      HWND a = ci ? ci->active : nullptr;
      if (lParam) *reinterpret_cast<BOOL *>(lParam) = a && IsZoomed(a);
      return reinterpret_cast<LRESULT>(a);
    }
    case WM_MDINEXT: {
      ClientInfo *ci = Info(hwnd);
      if (!ci) return 0;
      HWND from = wParam ? reinterpret_cast<HWND>(wParam) : ci->active;
      HWND next = NextChild(hwnd, from, lParam != 0);
      if (!next) return 0;
      // With A, B, C from the top, going forwards raises B and sinks A, giving B, C, A, so the
      // next step reaches C. Going backwards raises the bottom child, which walks round without
      // sinking one.
      SwitchActive(hwnd, next);
      // The child left behind goes to the bottom, so that repeating walks every child.
      if (!lParam && from && IsWindow(from))
        SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return 0;
    }
    // Only the window state changes here. The resulting WM_SIZE makes DefMDIChildProcW activate
    // the child and fill the frame's menu bar.
    case WM_MDIMAXIMIZE:
      if (HWND c = reinterpret_cast<HWND>(wParam); c && GetParent(c) == hwnd)
        ShowWindow(c, SW_MAXIMIZE);
      return 0;
    case WM_MDIRESTORE:
      if (HWND c = reinterpret_cast<HWND>(wParam); c && GetParent(c) == hwnd)
        ShowWindow(c, SW_RESTORE);
      return 0;
    case WM_MDITILE:
      return TileWindows(hwnd, static_cast<UINT>(wParam), nullptr, 0, nullptr);
    case WM_MDICASCADE:
      return CascadeWindows(hwnd, static_cast<UINT>(wParam), nullptr, 0, nullptr);
    case WM_MDIICONARRANGE:
      return ArrangeIconicWindows(hwnd);
    case WM_MDISETMENU: {
      ClientInfo *ci = Info(hwnd);
      if (!ci) return 0;
      HWND frame = GetParent(hwnd);
      HMENU old = frame ? GetMenu(frame) : nullptr;
      auto frameMenu = reinterpret_cast<HMENU>(wParam);
      auto windowMenu = reinterpret_cast<HMENU>(lParam);
      if (windowMenu && windowMenu != ci->windowMenu) {
        HMENU prevMenu = ci->windowMenu;
        ci->windowMenu = nullptr;
        if (prevMenu) {
          // Take the child lines out of the old menu by refreshing it with no children.
          std::vector<HWND> keep;
          // RefreshMenu may delete lines only from the menu in the record, so the old menu is put
          // back for this one call while the list is empty.
          keep.swap(ci->order);
          ci->windowMenu = prevMenu;
          RefreshMenu(hwnd);
          ci = Info(hwnd);
          ci->order.swap(keep);
        }
        ci->windowMenu = windowMenu;
      }
      if (frameMenu && frame && frameMenu != old) {
        // A maximised child's items move to the new bar.
        HWND maximized = ci->maxChild;
        // Clears maxChild, hence the copy above, and must run before SetMenu while the old bar is
        // still the frame's.
        RestoreFrameMenu(hwnd);
        SetMenu(frame, frameMenu);
        if (maximized && IsWindow(maximized) && IsZoomed(maximized))
          AugmentFrameMenu(hwnd, maximized);
      }
      RefreshMenu(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_MDIREFRESHMENU: {
      RefreshMenu(hwnd);
      HWND frame = GetParent(hwnd);
      return reinterpret_cast<LRESULT>(frame ? GetMenu(frame) : nullptr);
    }
    case WM_SETFOCUS: {
      ClientInfo *ci = Info(hwnd);
      // Completes the path by which focus given to the frame or the client ends up in the active
      // child. A minimised child does not get it.
      if (ci && ci->active && IsWindow(ci->active) && !IsIconic(ci->active)) SetFocus(ci->active);
      return 0;
    }
    case WM_NCACTIVATE: {
      ClientInfo *ci = Info(hwnd);
      // Passes on the frame's activation state, which DefFrameProcW sends here, so the active
      // child's caption changes with the frame's.
      if (ci && ci->active && IsWindow(ci->active))
        SendMessageW(ci->active, WM_NCACTIVATE, wParam, lParam);
      return TRUE;
    }
    case WM_SIZE: {
      // A maximised child keeps filling the client.
      ClientInfo *ci = Info(hwnd);
      if (ci && ci->active && IsWindow(ci->active) && IsZoomed(ci->active)) {
        RECT r{0, 0, LOWORD(lParam), HIWORD(lParam)};
        // Grows the client area by the child's own frame, so that the frame falls outside. With
        // insets of 8 and a top of 31, an 800 by 600 client gives position (-8, -31) and size 816
        // by 639.
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(ci->active, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(ci->active, GWL_EXSTYLE)));
        SetWindowPos(ci->active, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// Registers "MDICLIENT" when the library loads, like the other system classes.
const bool g_registered = [] {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = 0;
  wc.lpfnWndProc = &ClientProc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A class background may be a system colour index plus one in place of a brush handle.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_APPWORKSPACE + 1));
  wc.lpszClassName = MDICLIENT_CLASS;
  return RegisterClassExW(&wc) != 0;
}();

}  // namespace

// ---- Frames ----

LRESULT DefFrameProcW(HWND hwnd, HWND client, UINT msg, WPARAM wParam, LPARAM lParam) {
  ClientInfo *ci = client ? Info(client) : nullptr;
  if (ci) {
    switch (msg) {
      case WM_COMMAND: {
        UINT id = LOWORD(wParam);
        // A zero lParam and high word mean a menu choice; controls and accelerators go to the
        // default procedure.
        if (!lParam && HIWORD(wParam) == 0) {
          // With idFirst 100 and three children, id 101 picks order[1]. Ids past the numbered
          // lines are not taken as children.
          if (id >= ci->idFirst && id < ci->idFirst + ci->order.size() &&
              id < ci->idFirst + MDI_MAXMENULINES) {
            HWND child = ci->order[id - ci->idFirst];
            SendMessageW(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
            return 0;
          }
          // System commands of a maximised child's menu go to the child.
          if (id >= 0xF000 && ci->active && IsWindow(ci->active)) {
            SendMessageW(ci->active, WM_SYSCOMMAND, wParam, lParam);
            return 0;
          }
        }
        break;
      }
      case WM_NCACTIVATE:
        SendMessageW(client, WM_NCACTIVATE, wParam, lParam);
        break;
      case WM_SETTEXT:
        // While a child is maximised, the text is the frame's own title before the child's.
        if (ci->maxChild) {
          ci->frameTitle = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
          ShowFrameTitle(client);
          return TRUE;
        }
        break;
      case WM_SETFOCUS:
        SetFocus(client);
        return 0;
      case WM_SIZE:
        // Gives the client the frame's whole client area. A frame that keeps room for bars has to
        // place the client itself and not pass WM_SIZE on to here.
        MoveWindow(client, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- Children ----

LRESULT DefMDIChildProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND client = ClientOf(hwnd);
  if (!client) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE:
      // Children made with CreateWindowEx and WS_EX_MDICHILD join the list too.
      AddChild(client, hwnd);
      break;
    case WM_SETTEXT: {
      // The default procedure stores the text first, because the menu line and the frame title are
      // both read back from the window.
      LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
      RefreshMenu(client);
      if (ClientInfo *ci = Info(client); ci && ci->maxChild == hwnd) ShowFrameTitle(client);
      return r;
    }
    case WM_CLOSE:
      // The default handling would destroy the window directly. Going through the client moves
      // activation on before the window is destroyed.
      SendMessageW(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
      return 0;
    case WM_DESTROY:
      // Destroyed without WM_MDIDESTROY: still hand activation on.
      ChildGoing(client, hwnd);
      break;
    case WM_CHILDACTIVATE:
    case WM_SETFOCUS: {
      ClientInfo *ci = Info(client);
      // The check ends the recursion: ChildActivate records the child before it raises it or moves
      // the focus.
      if (ci && ci->active != hwnd) SwitchActive(client, hwnd);
      break;
    }
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command for itself, so they are masked off before
      // comparing.
      switch (wParam & 0xFFF0) {
        case SC_NEXTWINDOW:
          SendMessageW(client, WM_MDINEXT, 0, 0);
          return 0;
        case SC_PREVWINDOW:
          SendMessageW(client, WM_MDINEXT, 0, 1);
          return 0;
        default:
          break;
      }
      break;
    case WM_GETMINMAXINFO: {
      // Maximised, the frame and caption lie outside the client: the child's client area
      // fills it.
      DefWindowProcW(hwnd, msg, wParam, lParam);
      auto *mmi = reinterpret_cast<MINMAXINFO *>(lParam);
      RECT r{};
      GetClientRect(client, &r);
      // Must match the calculation in the client's WM_SIZE, or a maximised child would shift when
      // the client is resized.
      AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
      mmi->ptMaxSize = {r.right - r.left, r.bottom - r.top};
      mmi->ptMaxPosition = {r.left, r.top};
      return 0;
    }
    case WM_SIZE:
      if (wParam == SIZE_MAXIMIZED) {
        // The child takes the client's whole area; it becomes the active one, and its
        // system menu and buttons go into the frame's menu bar.
        ClientInfo *ci = Info(client);
        if (ci && ci->active != hwnd) SwitchActive(client, hwnd);
        // Tested again because activating the child runs handlers that may have closed or restored
        // it.
        if (IsWindow(hwnd) && IsZoomed(hwnd)) AugmentFrameMenu(client, hwnd);
      } else if (ClientInfo *ci = Info(client); ci && ci->maxChild == hwnd) {
        RestoreFrameMenu(client);
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

BOOL TranslateMDISysAccel(HWND client, LPMSG msg) {
  if (!msg || !client) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  ClientInfo *ci = Info(client);
  if (!ci || !ci->active || !IsWindow(ci->active) || !IsWindowEnabled(ci->active)) return FALSE;
  // A negative key state means the key is down: Ctrl must be held and Alt must not.
  if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return FALSE;
  WPARAM cmd;
  switch (msg->wParam) {
    case VK_F4:
      cmd = SC_CLOSE;
      break;
    case VK_F6:
    case VK_TAB:
      cmd = GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW;
      break;
    default:
      return FALSE;
  }
  // Sent to the child, so its own procedure sees the command before DefMDIChildProcW turns next
  // and previous into WM_MDINEXT. TRUE tells the message loop that the key is used up.
  SendMessageW(ci->active, WM_SYSCOMMAND, cmd, static_cast<LPARAM>(msg->wParam));
  return TRUE;
}

// ---- Arranging ----

WORD TileWindows(HWND parent, UINT how, const RECT *rect, UINT count, const HWND *kids) {
  if (!parent) parent = GetDesktopWindow();
  std::vector<HWND> list = Arrangeable(parent, how, count, kids, false);
  if (list.empty()) return 0;
  RECT area = Area(parent, rect);
  // A grid of floor(sqrt(n)) windows a line; the last line takes what is left. Vertical
  // tiling puts the lines side by side, horizontal tiling stacks them.
  bool horizontal = (how & MDITILE_HORIZONTAL) != 0;
  int n = static_cast<int>(list.size());
  int perLine = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n))));
  // At least 1, since perLine does not exceed n. Seven windows give perLine 2 and three lines,
  // holding 2, 2 and 3.
  int lines = n / perLine;
  int across = horizontal ? area.bottom - area.top : area.right - area.left;
  int along = horizontal ? area.right - area.left : area.bottom - area.top;
  int lineSize = across / lines;
  int placed = 0;
  for (int l = 0; l < lines; ++l) {
    int inLine = l == lines - 1 ? n - placed : perLine;
    // In a 1000 by 600 area, five windows tiled vertically make two columns 500 wide, the first
    // with two cells 300 high and the second with three 200 high. Pixels left over by the
    // divisions stay uncovered.
    int cell = along / inLine;
    for (int k = 0; k < inLine; ++k, ++placed) {
      HWND h = list[static_cast<size_t>(placed)];
      int a = l * lineSize, b = k * cell;
      int x = area.left + (horizontal ? b : a), y = area.top + (horizontal ? a : b);
      int w = horizontal ? cell : lineSize, ht = horizontal ? lineSize : cell;
      // A maximised window is restored before it gets its cell, so it does not keep the maximised
      // state at a smaller size.
      if (IsZoomed(h)) ShowWindow(h, SW_RESTORE);
      SetWindowPos(h, nullptr, x, y, w, ht, SWP_NOZORDER | SWP_NOACTIVATE | SWP_DRAWFRAME);
    }
  }
  return static_cast<WORD>(n);
}

WORD CascadeWindows(HWND parent, UINT how, const RECT *rect, UINT count, const HWND *kids) {
  if (!parent) parent = GetDesktopWindow();
  std::vector<HWND> list = Arrangeable(parent, how, count, kids, false);
  if (list.empty()) return 0;
  RECT area = Area(parent, rect);
  int step = CascadeStep();
  int height = area.bottom - area.top;
  int stagger = std::max(1, height / (3 * step));
  int w = std::max(0, static_cast<int>(area.right - area.left) - stagger * step);
  int h = std::max(0, height - stagger * step);
  // The bottom of the Z order first, so that the topmost window lands last, on top.
  int n = static_cast<int>(list.size());
  for (int i = 0; i < n; ++i) {
    HWND win = list[static_cast<size_t>(n - 1 - i)];
    // Wraps back to the corner after stagger + 1 windows. With stagger 6, nine windows take
    // offsets 0 to 6, then 0 and 1. Positions alone change, as SWP_NOZORDER keeps the stacking.
    int k = i % (stagger + 1);
    if (IsZoomed(win)) ShowWindow(win, SW_RESTORE);
    SetWindowPos(win, nullptr, area.left + k * step, area.top + k * step, w, h,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_DRAWFRAME);
  }
  return static_cast<WORD>(n);
}

UINT ArrangeIconicWindows(HWND parent) {
  if (!parent) return 0;
  std::vector<HWND> icons;
  std::vector<HWND> z = ZOrder(parent);
  // Creation order reads left to right for an MDI client.
  if (ClientInfo *ci = Info(parent)) z = ci->order;
  for (HWND h : z)
    if (IsWindow(h) && IsWindowVisible(h) && IsIconic(h)) icons.push_back(h);
  if (icons.empty()) return 0;
  RECT area{};
  GetClientRect(parent, &area);
  int sx = Metric(SM_CXMINSPACING), sy = Metric(SM_CYMINSPACING);
  int mw = Metric(SM_CXMINIMIZED), mh = Metric(SM_CYMINIMIZED);
  int perRow = std::max(1, static_cast<int>((area.right - area.left) / sx));
  for (size_t i = 0; i < icons.size(); ++i) {
    int col = static_cast<int>(i) % perRow;
    int row = static_cast<int>(i) / perRow;
    int x = area.left + col * sx;
    // Rows fill from the bottom edge upwards. With spacing 160 by 28 and icons 28 high in a 1000
    // by 600 area, a row holds 6, so index 7 is in column 1, row 1, at (160, 544).
    int y = area.bottom - mh - row * sy;
    SetWindowPos(icons[i], nullptr, x, y, mw, mh, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The result is the height of one icon row, or 0 above when there was nothing to arrange.
  return static_cast<UINT>(sy);
}
