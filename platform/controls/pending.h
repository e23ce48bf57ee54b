// Window-system names the controls use that the window system may not offer yet: each
// block steps aside once the window system's own header is there.
#pragma once

#include "platform/win/win.h"

#if __has_include("platform/win/menu.h")
#include "platform/win/menu.h"
#else
// The fallbacks are typed constants and real structs, so they cannot coexist with a second
// definition of the same names. The test on the header picks exactly one branch.
inline constexpr UINT ODT_MENU = 1;
inline constexpr UINT ODT_LISTBOX = 2;
inline constexpr UINT ODT_COMBOBOX = 3;
inline constexpr UINT ODT_BUTTON = 4;
inline constexpr UINT ODT_STATIC = 5;
// ODA_ values are separate bits reported in itemAction, so test them with & rather than ==.
inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODA_SELECT = 0x0002;
inline constexpr UINT ODA_FOCUS = 0x0004;
// ODS_ values are also bits and combine in itemState: a selected item with focus carries 0x0001 |
// 0x0010 = 0x0011.
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_GRAYED = 0x0002;
inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_CHECKED = 0x0008;
inline constexpr UINT ODS_FOCUS = 0x0010;
inline constexpr UINT ODS_DEFAULT = 0x0020;
inline constexpr UINT ODS_HOTLIGHT = 0x0040;
inline constexpr UINT ODS_INACTIVE = 0x0080;
inline constexpr UINT ODS_NOACCEL = 0x0100;
inline constexpr UINT ODS_NOFOCUSRECT = 0x0200;
// Travels with WM_MEASUREITEM: the control fills in the identifying fields, and the owner answers
// by writing itemWidth and itemHeight.
struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT *;
// Travels with WM_DRAWITEM. The hDC is lent for that one message, and rcItem bounds the item in
// its coordinates.
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT *;
#endif

#if __has_include("platform/win/dialog.h")
#include "platform/win/dialog.h"
#else
// The first three are alternative values of a two-bit check state, while BST_PUSHED and BST_FOCUS
// are independent bits. Mask with 0x0003 before comparing the check state.
inline constexpr UINT BST_UNCHECKED = 0x0000;
inline constexpr UINT BST_CHECKED = 0x0001;
inline constexpr UINT BST_INDETERMINATE = 0x0002;
inline constexpr UINT BST_PUSHED = 0x0004;
inline constexpr UINT BST_FOCUS = 0x0008;
#endif

#if __has_include("platform/win/clipboard.h")
#include "platform/win/clipboard.h"
// No fallback is declared for this header, so code that uses it has to test the macro first.
#define QV_CONTROLS_HAVE_CLIPBOARD 1
#endif

#if __has_include("platform/win/metrics.h")
#include "platform/win/metrics.h"
#define QV_CONTROLS_HAVE_METRICS 1
#endif

#if __has_include("platform/win/shell.h")
#include "platform/win/shell.h"
#endif
