// Private menu state shared by the menu sources.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win/internal.h"
#include "platform/win/menu.h"

namespace qv::win::detail {

inline constexpr DWORD kErrorMenuItemNotFound = 1456;  // ERROR_MENU_ITEM_NOT_FOUND
inline constexpr DWORD kErrorChildWindowMenu = 1436;   // ERROR_CHILD_WINDOW_MENU

struct MenuItem {
  UINT type = MFT_STRING;  // MFT_ bits
  UINT state = 0;          // MFS_ bits
  UINT id = 0;
  HMENU sub = nullptr;
  HBITMAP checked = nullptr;
  HBITMAP unchecked = nullptr;
  ULONG_PTR data = 0;
  std::u16string text;
  HBITMAP bitmap = nullptr;  // MFT_BITMAP (the handle in place of the text) or hbmpItem
  RECT rect{};               // layout while shown, in the menu window's client coordinates
};

struct Menu {
  HMENU handle = nullptr;
  bool popup = false;
  std::vector<MenuItem> items;
  DWORD style = 0;
  UINT cyMax = 0;
  HBRUSH background = nullptr;
  DWORD helpId = 0;
  ULONG_PTR menuData = 0;
  bool system = false;     // a window's system menu
  HWND shownIn = nullptr;  // the popup window or the bar's window while shown
};

// Under the lock.
Menu *GetMenuObject(HMENU menu);
// Finds an item by command (depth first through submenus) or position; the menu that
// holds it and the index.
bool FindItem(HMENU menu, UINT item, bool byPosition, Menu **owner, int *index);

// Tracking and drawing (menuloop.cpp).
// The menu bar inside a window's frame; the rect in window coordinates.
void DrawMenuBarInto(HWND hwnd, HDC dc, const RECT &bar);
// Menu-related default processing; true when handled.
bool MenuDefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result);
// The window is going: its menus go with it.
void MenusWindowDestroyed(HWND hwnd, HMENU menu);

}  // namespace qv::win::detail
