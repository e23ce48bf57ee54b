// Menus: menu objects and their items, menu bars, the system menu, menu templates, and
// popup tracking with the modal menu loop.
#pragma once

#include "platform/win/types.h"

// Gives programs the Win32 menu interface: typed flag constants, the structures that pass item,
// menu and drawing data, and the functions that build menus and track them. The unsuffixed inline
// functions at the end forward their arguments unchanged to the wide-character ones. The macro
// turns the flag values into scoped UINT constants and is undefined after the last of them.
// Several flag families reuse the same bits, so a value has meaning only together with the
// parameter or field it is passed in.
#define QV_MF(name, value) inline constexpr UINT name = value
QV_MF(MF_INSERT, 0x00000000);
// Shares its value with MF_HILITE and MF_END. In the same way MF_APPEND equals MF_OWNERDRAW and
// MF_DELETE equals MF_USECHECKBITMAPS, so action flags and item flags can't be told apart by
// value.
QV_MF(MF_CHANGE, 0x00000080);
QV_MF(MF_APPEND, 0x00000100);
QV_MF(MF_DELETE, 0x00000200);
QV_MF(MF_REMOVE, 0x00001000);
// Zero, so it can't be tested with a bitwise and: an item is meant by command whenever
// MF_BYPOSITION is absent. The same goes for MF_ENABLED, MF_UNCHECKED and MF_STRING.
QV_MF(MF_BYCOMMAND, 0x00000000);
QV_MF(MF_BYPOSITION, 0x00000400);
QV_MF(MF_SEPARATOR, 0x00000800);
QV_MF(MF_ENABLED, 0x00000000);
QV_MF(MF_GRAYED, 0x00000001);
QV_MF(MF_DISABLED, 0x00000002);
QV_MF(MF_UNCHECKED, 0x00000000);
QV_MF(MF_CHECKED, 0x00000008);
QV_MF(MF_USECHECKBITMAPS, 0x00000200);
QV_MF(MF_STRING, 0x00000000);
QV_MF(MF_BITMAP, 0x00000004);
QV_MF(MF_OWNERDRAW, 0x00000100);
QV_MF(MF_POPUP, 0x00000010);
QV_MF(MF_MENUBARBREAK, 0x00000020);
QV_MF(MF_MENUBREAK, 0x00000040);
QV_MF(MF_UNHILITE, 0x00000000);
QV_MF(MF_HILITE, 0x00000080);
QV_MF(MF_DEFAULT, 0x00001000);
QV_MF(MF_SYSMENU, 0x00002000);
QV_MF(MF_HELP, 0x00004000);
QV_MF(MF_RIGHTJUSTIFY, 0x00004000);
QV_MF(MF_MOUSESELECT, 0x00008000);
QV_MF(MF_END, 0x00000080);

QV_MF(MFT_STRING, 0x00000000);
QV_MF(MFT_BITMAP, 0x00000004);
QV_MF(MFT_MENUBARBREAK, 0x00000020);
QV_MF(MFT_MENUBREAK, 0x00000040);
QV_MF(MFT_OWNERDRAW, 0x00000100);
QV_MF(MFT_RADIOCHECK, 0x00000200);
QV_MF(MFT_SEPARATOR, 0x00000800);
QV_MF(MFT_RIGHTORDER, 0x00002000);
QV_MF(MFT_RIGHTJUSTIFY, 0x00004000);
// Both bits of MF_GRAYED | MF_DISABLED (1 | 2 = 3). MFS_DISABLED has the same value, so these two
// names can't be told apart in an item's state.
QV_MF(MFS_GRAYED, 0x00000003);
QV_MF(MFS_DISABLED, 0x00000003);
QV_MF(MFS_CHECKED, 0x00000008);
// The same bit as MF_HILITE. The menu loop keeps its current selection in this bit of the items
// and holds no separate index for popups.
QV_MF(MFS_HILITE, 0x00000080);
QV_MF(MFS_ENABLED, 0x00000000);
QV_MF(MFS_UNCHECKED, 0x00000000);
QV_MF(MFS_UNHILITE, 0x00000000);
QV_MF(MFS_DEFAULT, 0x00001000);

QV_MF(MIIM_STATE, 0x00000001);
QV_MF(MIIM_ID, 0x00000002);
QV_MF(MIIM_SUBMENU, 0x00000004);
QV_MF(MIIM_CHECKMARKS, 0x00000008);
QV_MF(MIIM_TYPE, 0x00000010);
QV_MF(MIIM_DATA, 0x00000020);
QV_MF(MIIM_STRING, 0x00000040);
QV_MF(MIIM_BITMAP, 0x00000080);
QV_MF(MIIM_FTYPE, 0x00000100);

QV_MF(MIM_MAXHEIGHT, 0x00000001);
QV_MF(MIM_BACKGROUND, 0x00000002);
QV_MF(MIM_HELPID, 0x00000004);
QV_MF(MIM_MENUDATA, 0x00000008);
QV_MF(MIM_STYLE, 0x00000010);
QV_MF(MIM_APPLYTOSUBMENUS, 0x80000000);
// The same bit as MIM_APPLYTOSUBMENUS, but this one belongs in MENUINFO::dwStyle and that one in
// fMask.
QV_MF(MNS_NOCHECK, 0x80000000);
QV_MF(MNS_MODELESS, 0x40000000);
QV_MF(MNS_DRAGDROP, 0x20000000);
QV_MF(MNS_AUTODISMISS, 0x10000000);
// Makes a choice arrive as WM_MENUCOMMAND with the item's index instead of WM_COMMAND with its id.
// It is read from the menu that holds the chosen item, not from the menu that was opened first.
QV_MF(MNS_NOTIFYBYPOS, 0x08000000);
QV_MF(MNS_CHECKORBMP, 0x04000000);

QV_MF(TPM_LEFTBUTTON, 0x0000);
QV_MF(TPM_RIGHTBUTTON, 0x0002);
QV_MF(TPM_LEFTALIGN, 0x0000);
QV_MF(TPM_CENTERALIGN, 0x0004);
QV_MF(TPM_RIGHTALIGN, 0x0008);
QV_MF(TPM_TOPALIGN, 0x0000);
QV_MF(TPM_VCENTERALIGN, 0x0010);
QV_MF(TPM_BOTTOMALIGN, 0x0020);
QV_MF(TPM_HORIZONTAL, 0x0000);
// Decides how a popup avoids the excluded rectangle: with it the popup moves below or above,
// without it to the right or left.
QV_MF(TPM_VERTICAL, 0x0040);
// Stops the enter, init, select and exit messages to the owner. The chosen command is still
// posted, and WM_MENUCHAR, WM_ENTERIDLE and the owner-draw messages are still sent.
QV_MF(TPM_NONOTIFY, 0x0080);
// The id comes back as the function's result and nothing is posted. An item with id 0 then looks
// the same as a cancelled menu.
QV_MF(TPM_RETURNCMD, 0x0100);
QV_MF(TPM_RECURSE, 0x0001);
QV_MF(TPM_HORPOSANIMATION, 0x0400);
QV_MF(TPM_HORNEGANIMATION, 0x0800);
QV_MF(TPM_VERPOSANIMATION, 0x1000);
QV_MF(TPM_VERNEGANIMATION, 0x2000);
QV_MF(TPM_NOANIMATION, 0x4000);
QV_MF(TPM_LAYOUTRTL, 0x8000);
QV_MF(TPM_WORKAREA, 0x10000);

// The MNC_ codes are the high word of the answer to WM_MENUCHAR. For MNC_EXECUTE and MNC_SELECT
// the low word is the item's index, not its id.
QV_MF(MNC_IGNORE, 0);
QV_MF(MNC_CLOSE, 1);
QV_MF(MNC_EXECUTE, 2);
QV_MF(MNC_SELECT, 3);

// Owner-draw: control types, actions and states.
QV_MF(ODT_MENU, 1);
QV_MF(ODT_LISTBOX, 2);
QV_MF(ODT_COMBOBOX, 3);
QV_MF(ODT_BUTTON, 4);
QV_MF(ODT_STATIC, 5);
QV_MF(ODA_DRAWENTIRE, 0x0001);
QV_MF(ODA_SELECT, 0x0002);
QV_MF(ODA_FOCUS, 0x0004);
QV_MF(ODS_SELECTED, 0x0001);
// These bits don't line up with the menu state bits (MF_GRAYED is 1, ODS_GRAYED is 2), so a state
// has to be translated flag by flag before it goes into itemState.
QV_MF(ODS_GRAYED, 0x0002);
QV_MF(ODS_DISABLED, 0x0004);
QV_MF(ODS_CHECKED, 0x0008);
QV_MF(ODS_FOCUS, 0x0010);
QV_MF(ODS_DEFAULT, 0x0020);
QV_MF(ODS_HOTLIGHT, 0x0040);
QV_MF(ODS_INACTIVE, 0x0080);
QV_MF(ODS_NOACCEL, 0x0100);
QV_MF(ODS_NOFOCUSRECT, 0x0200);
#undef QV_MF

// Set when a popup is requested while this thread already tracks a menu and TPM_RECURSE is not
// given.
inline constexpr DWORD ERROR_POPUP_ALREADY_ACTIVE_CODE = 1446;

struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
};
using LPMENUITEMINFOW = MENUITEMINFOW *;
using LPCMENUITEMINFOW = const MENUITEMINFOW *;
using MENUITEMINFO = MENUITEMINFOW;

struct MENUINFO {
  DWORD cbSize;
  DWORD fMask;
  DWORD dwStyle;
  UINT cyMax;
  HBRUSH hbrBack;
  DWORD dwContextHelpID;
  ULONG_PTR dwMenuData;
};
using LPMENUINFO = MENUINFO *;
using LPCMENUINFO = const MENUINFO *;

// The exclusion counts only when cbSize is at least the size of this structure; with a smaller
// value tracking goes on as if no parameters had been passed.
struct TPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
};
using LPTPMPARAMS = TPMPARAMS *;

// For a menu item itemWidth and itemHeight start at zero and the owner fills them in. In a popup
// the menu adds the check mark column to the width, so the owner reports its content alone.
struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT *;

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  // For menus this holds the HMENU cast to a window handle, so it must not be used as a window.
  HWND hwndItem;
  HDC hDC;
  // In the coordinates of hDC: the client area for a popup, the whole window for a menu bar.
  RECT rcItem;
  ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT *;

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);  // submenus go with it
BOOL IsMenu(HMENU menu);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCWSTR item);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR item);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR item);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // keeps a submenu alive
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a submenu
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
// The previous check state (MF_CHECKED or MF_UNCHECKED), -1 when the item is absent.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// The previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), -1 when the item is absent.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT hilite);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);  // -1 for submenus and absent items
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max, UINT flags);
HMENU GetSubMenu(HMENU menu, int position);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
BOOL SetMenuInfo(HMENU menu, LPCMENUINFO info);
BOOL GetMenuInfo(HMENU menu, LPMENUINFO info);
DWORD GetMenuContextHelpId(HMENU menu);
BOOL SetMenuContextHelpId(HMENU menu, DWORD id);
// The item is a position, not a command id, and the rectangle is in screen coordinates. A popup
// that is not on screen has no rectangle, and the call fails.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, LPRECT rect);
int MenuItemFromPoint(HWND hwnd, HMENU menu, POINT screen);
LONG GetMenuCheckMarkDimensions();

// Menu bars.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
// Bitmaps of menu items that the menu draws itself: a window's small icon (the item's data is
// the window) and the minimise, restore and close buttons a maximised MDI child puts into its
// frame's menu bar.
inline const HBITMAP HBMMENU_SYSTEM = reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(1));
// These handles are small marker numbers, not GDI objects, so code must compare against them
// before it passes an item's bitmap to GDI.
inline const HBITMAP HBMMENU_MBAR_RESTORE = reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(2));
inline const HBITMAP HBMMENU_MBAR_MINIMIZE = reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(3));
inline const HBITMAP HBMMENU_MBAR_CLOSE = reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(5));
// The window's own copy of the system menu; revert restores the default (returns null).
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

// Templates: MENUITEMTEMPLATEHEADER with its items, or the extended form.
HMENU LoadMenuW(HINSTANCE module, LPCWSTR name);
HMENU LoadMenuIndirectW(const void *menuTemplate);

// Tracking. Without TPM_RETURNCMD the chosen command is posted as WM_COMMAND (WM_SYSCOMMAND
// for the system menu) and the result is nonzero on success.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND hwnd, LPTPMPARAMS params);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND hwnd,
                    const RECT *reserved2);
// Only asks the loop of the calling thread to stop; the menus close when that loop next checks its
// end flag. Returns FALSE when this thread tracks no menu.
BOOL EndMenu();

inline BOOL AppendMenu(HMENU m, UINT f, UINT_PTR id, LPCWSTR t) { return AppendMenuW(m, f, id, t); }
inline BOOL InsertMenu(HMENU m, UINT p, UINT f, UINT_PTR id, LPCWSTR t) {
  return InsertMenuW(m, p, f, id, t);
}
inline BOOL ModifyMenu(HMENU m, UINT p, UINT f, UINT_PTR id, LPCWSTR t) {
  return ModifyMenuW(m, p, f, id, t);
}
inline BOOL InsertMenuItem(HMENU m, UINT i, BOOL b, LPCMENUITEMINFOW mi) {
  return InsertMenuItemW(m, i, b, mi);
}
inline BOOL GetMenuItemInfo(HMENU m, UINT i, BOOL b, LPMENUITEMINFOW mi) {
  return GetMenuItemInfoW(m, i, b, mi);
}
inline BOOL SetMenuItemInfo(HMENU m, UINT i, BOOL b, LPCMENUITEMINFOW mi) {
  return SetMenuItemInfoW(m, i, b, mi);
}
inline int GetMenuString(HMENU m, UINT i, LPWSTR b, int n, UINT f) {
  return GetMenuStringW(m, i, b, n, f);
}
inline HMENU LoadMenu(HINSTANCE i, LPCWSTR n) { return LoadMenuW(i, n); }
inline HMENU LoadMenuIndirect(const void *t) { return LoadMenuIndirectW(t); }
