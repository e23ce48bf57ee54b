// The multiple-document interface: the "MDICLIENT" class, its WM_MDI messages, the default
// procedures of frames and children, the keyboard interface, and tiling and cascading.
//
// A client keeps its children in Z order (the active one on top) and numbers them from
// CLIENTCREATESTRUCT::idFirstChild in creation order; the numbers are the ids of their
// lines in the Window menu. Activation runs in Windows' order: WM_NCACTIVATE(FALSE) and
// WM_MDIACTIVATE to the child losing it, WM_NCACTIVATE(TRUE) and WM_MDIACTIVATE to the child
// gaining it, then the focus. While the active child is maximised, the next child activated
// or made is maximised in its place. GUI thread only, like every window.
#pragma once

#include "platform/win/types.h"

// What WM_CREATE of an "MDICLIENT" takes (CREATESTRUCT::lpCreateParams).
struct CLIENTCREATESTRUCT {
  HANDLE hWindowMenu;  // the frame's Window menu, or null
  UINT idFirstChild;   // the id of the first child and of its Window-menu line
};

// What WM_MDICREATE takes; lpCreateParams of the child's CREATESTRUCT points at it.
struct MDICREATESTRUCTW {
  LPCWSTR szClass;
  LPCWSTR szTitle;
  HANDLE hOwner;  // the instance
  int x;
  int y;
  int cx;
  int cy;
  DWORD style;
  LPARAM lParam;
};
using MDICREATESTRUCT = MDICREATESTRUCTW;

// The client window's class name.
inline constexpr const char16_t MDICLIENT_CLASS[] = u"MDICLIENT";

// Client styles.
inline constexpr DWORD MDIS_ALLCHILDSTYLES = 0x0001;

// TileWindows, CascadeWindows and WM_MDITILE, WM_MDICASCADE flags.
inline constexpr UINT MDITILE_VERTICAL = 0x0000;
inline constexpr UINT MDITILE_HORIZONTAL = 0x0001;
inline constexpr UINT MDITILE_SKIPDISABLED = 0x0002;
inline constexpr UINT MDITILE_ZORDER = 0x0004;

// Lines of the Window menu before "More Windows..." takes the rest.
inline constexpr UINT MDI_MAXMENULINES = 9;

// Default procedures: the frame passes what it does not handle to DefFrameProcW, each child
// to DefMDIChildProcW, in place of DefWindowProcW.
LRESULT DefFrameProcW(HWND hwnd, HWND client, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefMDIChildProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Ctrl+F4 closes the active child, Ctrl+F6 (Ctrl+Tab) activates the next and Ctrl+Shift+F6
// the previous one; true when the message was such a key and was handled.
BOOL TranslateMDISysAccel(HWND client, LPMSG msg);

// Tiles or cascades the given children of parent (all its visible, non-minimised children
// when kids is null) within rect (its client area when null); answers how many moved.
WORD TileWindows(HWND parent, UINT how, const RECT *rect, UINT count, const HWND *kids);
WORD CascadeWindows(HWND parent, UINT how, const RECT *rect, UINT count, const HWND *kids);
// Lines the minimised children of parent up along its bottom edge, left to right, then
// upwards; answers the height of one row of icons (0 when there are none).
UINT ArrangeIconicWindows(HWND parent);

// Plain names used by the system's code.
inline LRESULT DefFrameProc(HWND h, HWND c, UINT m, WPARAM w, LPARAM l) {
  return DefFrameProcW(h, c, m, w, l);
}
inline LRESULT DefMDIChildProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefMDIChildProcW(h, m, w, l);
}
