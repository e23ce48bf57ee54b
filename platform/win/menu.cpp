// Menu objects, items, menu bars, the system menu and menu templates.
#include <algorithm>
#include <cstring>
#include <map>
#include <span>

#include "platform/resources/resources.h"
#include "platform/resources/template_reader.h"
#include "platform/win/menu_internal.h"

using namespace qv::win::detail;

namespace {

// Holds the menus and the table that finds them. Each Menu is owned through its unique_ptr and
// keyed by the handle's integer value, so an HMENU is a lookup key and not a pointer, and a handle
// kept after its menu is destroyed simply fails to be found. The functions here hold Mutex() while
// they use the table or a Menu taken from it.
struct MenuTable {
  std::map<uintptr_t, std::unique_ptr<Menu>> menus;
  // Handles count up from here in steps of 4 (0x50000, 0x50004, 0x50008) and destroying a menu
  // does not give its number back, so an old handle does not come to name a newer menu.
  uintptr_t next = 0x50000;
  // The private system menu of each window that has asked for one. GetSystemMenu adds and reverts
  // entries, and MenusWindowDestroyed removes them with the window.
  std::map<HWND, HMENU> systemMenus;
};

// Built on first use and never freed, so menu calls made while static objects are being torn down
// still find the table.
MenuTable &T() {
  static MenuTable *t = new MenuTable;
  return *t;
}

HMENU NewMenu(bool popup) {
  Lock lock(Mutex());
  auto m = std::make_unique<Menu>();
  m->handle = reinterpret_cast<HMENU>(T().next);
  T().next += 4;
  m->popup = popup;
  // The handle is read here because the move below leaves m empty.
  HMENU h = m->handle;
  T().menus.emplace(reinterpret_cast<uintptr_t>(h), std::move(m));
  return h;
}

// The lookup for callers that must report a bad handle as an error; GetMenuObject is the silent
// form. The pointer belongs to the table, so it must not be used after the lock is released.
Menu *CheckedMenu(HMENU menu) {
  Menu *m = GetMenuObject(menu);
  if (!m) SetError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

// Searches depth first and writes owner and index on success alone. At each level the first pass
// tries commands, going into a submenu before looking at the items after it; popups are matched by
// their own id in a second pass. If item 0 is a popup containing command 100 and item 1 is also
// command 100, the one inside the popup is found.
bool FindByCommand(Menu *m, UINT id, Menu **owner, int *index, int depth) {
  // A menu can be attached beneath itself, so the depth limit is what ends the recursion in that
  // case.
  if (depth > 32) return false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem &it = m->items[i];
    if (it.sub) {
      Menu *s = GetMenuObject(it.sub);
      if (s && FindByCommand(s, id, owner, index, depth + 1)) return true;
    }
    if (!it.sub && it.id == id) {
      *owner = m;
      *index = static_cast<int>(i);
      return true;
    }
  }
  // A popup item can be addressed by its id (the submenu handle's value or its own id).
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem &it = m->items[i];
    if (it.sub && it.id == id) {
      *owner = m;
      *index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

// Needs the lock held. It does not touch items or windows that still name the handle; their later
// lookups find nothing.
void DestroyMenuLocked(HMENU menu, int depth) {
  auto it = T().menus.find(reinterpret_cast<uintptr_t>(menu));
  if (it == T().menus.end()) return;
  std::unique_ptr<Menu> m = std::move(it->second);
  // The entry leaves the table before the submenus are visited, so a submenu that is shared, or
  // that leads back to this menu, is not found a second time and the recursion ends.
  T().menus.erase(it);
  if (depth > 32) return;
  for (auto &item : m->items)
    if (item.sub) DestroyMenuLocked(item.sub, depth + 1);
}

// The item an MF_ flag set describes (AppendMenu, InsertMenu, ModifyMenu).
bool ItemFromFlags(UINT flags, UINT_PTR idOrPopup, LPCWSTR text, MenuItem *item) {
  // Type and state are split out of the one flag word. MF_POPUP is stored in neither; ItemFlags
  // derives it again from sub.
  item->type = flags & (MFT_BITMAP | MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_OWNERDRAW |
                        MFT_SEPARATOR | MFT_RIGHTJUSTIFY);
  item->state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
  item->text.clear();
  item->bitmap = nullptr;
  item->data = 0;
  if (flags & MF_POPUP) {
    item->sub = reinterpret_cast<HMENU>(idOrPopup);
    // Failing here leaves the item partly overwritten, so callers pass a scratch item and store it
    // after success.
    if (!GetMenuObject(item->sub)) return false;
    // A popup takes its submenu handle's value as its id, so a submenu with handle 0x50004 can be
    // addressed as item 0x50004 through the second pass of FindByCommand.
    item->id = static_cast<UINT>(idOrPopup);
  } else {
    item->sub = nullptr;
    item->id = static_cast<UINT>(idOrPopup);
  }
  // For owner-drawn items the text argument is the program's own value, and for bitmap items it is
  // the bitmap handle. Neither may be read as a string.
  if (flags & MF_OWNERDRAW) {
    item->data = reinterpret_cast<ULONG_PTR>(text);
  } else if (flags & MF_BITMAP) {
    item->bitmap = reinterpret_cast<HBITMAP>(const_cast<WCHAR *>(text));
  } else if (!(flags & MF_SEPARATOR)) {
    if (text && !IS_INTRESOURCE(text)) item->text = text;
    // A null text with no other content makes a separator. An empty but non-null string does not:
    // it stays an ordinary item with no text.
    if (item->text.empty() && !(flags & MF_POPUP) && !text) item->type |= MFT_SEPARATOR;
  }
  return true;
}

UINT ItemFlags(const MenuItem &it) {
  UINT f = it.type | it.state;
  if (it.sub) f |= MF_POPUP;
  return f;
}

// Menu template parsing ------------------------------------------------------------------

using qv::res::TemplateReader;

// Reads one level of a classic template. Each item is an option word, an id that popups lack, and
// a text; a popup's own items follow it at once and are read by recursion. The nested call returns
// at its level's MF_END, after which this level tests the popup's own option word to see whether
// it was the last here.
bool ParseClassic(TemplateReader &r, HMENU menu, int depth) {
  if (depth > 32) return false;
  for (;;) {
    WORD option = r.U16();
    WORD id = (option & MF_POPUP) ? 0 : r.U16();
    std::u16string text = r.Text();
    if (!r.ok()) return false;
    // MF_END has the same value as MF_HILITE, so without this mask the last item of each level
    // would be stored as highlighted.
    UINT flags = option & ~(MF_END | MF_POPUP);
    if (option & MF_POPUP) {
      HMENU sub = CreatePopupMenu();
      if (!ParseClassic(r, sub, depth + 1)) {
        // The submenu is not attached to its parent yet, so destroying the root would miss it and
        // it has to be destroyed here.
        DestroyMenu(sub);
        return false;
      }
      AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text.c_str());
    } else if (id == 0 && text.empty() && !(flags & MF_OWNERDRAW)) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(menu, flags | MF_STRING, id, text.c_str());
    }
    if (option & MF_END) return true;
  }
}

// Reads one level of an extended template, where type, state and id are separate 32-bit fields. In
// resInfo, bit 0x01 announces a submenu and bit 0x80 the last item of the level. As in
// ParseClassic, the end bit is tested after the submenu has been read.
bool ParseExtended(TemplateReader &r, HMENU menu, int depth) {
  if (depth > 32) return false;
  for (;;) {
    DWORD type = r.U32();
    DWORD state = r.U32();
    DWORD id = r.U32();
    WORD resInfo = r.U16();
    std::u16string text = r.Text();
    // The text has a variable length, and the field after it, a help id or the next item's type,
    // starts on a 4-byte boundary.
    r.Align4();
    if (!r.ok()) return false;
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
    mii.fType = type;
    mii.fState = state;
    mii.wID = id;
    // Separators and owner-drawn items get no MIIM_STRING; their text is read to move past it and
    // then dropped.
    if (!(type & MFT_SEPARATOR) && !(type & MFT_OWNERDRAW)) {
      mii.fMask |= MIIM_STRING;
      // Points into the local string, which is enough because ApplyInfo copies the text before
      // InsertMenuItemW returns.
      mii.dwTypeData = text.data();
    }
    if (resInfo & 0x01) {
      DWORD helpId = r.U32();
      HMENU sub = CreatePopupMenu();
      SetMenuContextHelpId(sub, helpId);
      if (!ParseExtended(r, sub, depth + 1)) {
        DestroyMenu(sub);
        return false;
      }
      mii.fMask |= MIIM_SUBMENU;
      mii.hSubMenu = sub;
    }
    InsertMenuItemW(menu, static_cast<UINT>(-1), TRUE, &mii);
    if (resInfo & 0x80) return true;
  }
}

// Builds a menu from a template: version 0 is the classic form, 1 the extended one, and higher
// versions are refused before a menu is made. The caller owns the result.
HMENU LoadMenuFrom(std::span<const BYTE> bytes) {
  TemplateReader r(bytes);
  WORD version = r.U16();
  WORD offset = r.U16();
  if (!r.ok() || version > 1) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HMENU menu = CreateMenu();
  bool ok;
  if (version == 0) {
    r.Seek(4 + offset);
    ok = ParseClassic(r, menu, 0);
  } else {
    DWORD helpId = r.U32();
    SetMenuContextHelpId(menu, helpId);
    // The offset counts from the end of the 4-byte header. An extended template with offset 4 has
    // its first item at byte 8, just behind the help id.
    r.Seek(4 + offset);
    ok = ParseExtended(r, menu, 0);
  }
  if (!ok) {
    // Destroying the root also destroys the submenus already attached to it, so a template that
    // fails halfway leaves nothing from the finished items.
    DestroyMenu(menu);
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return menu;
}

// Makes a fresh menu for each call, so a program that edits one window's system menu does not
// change another's.
HMENU DefaultSystemMenu() {
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, SC_RESTORE, u"&Restore");
  AppendMenuW(m, MF_STRING, SC_MOVE, u"&Move");
  AppendMenuW(m, MF_STRING, SC_SIZE, u"&Size");
  AppendMenuW(m, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
  AppendMenuW(m, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
  SetMenuDefaultItem(m, SC_CLOSE, FALSE);
  Lock lock(Mutex());
  if (Menu *o = GetMenuObject(m)) o->system = true;
  return m;
}

// Redraws the bar when the changed menu is one, going by the shownIn window that SetMenu recorded;
// popups are skipped. The window is noted under the lock and drawn after it is released, since
// drawing goes back into window code.
void InvalidateBarOf(HMENU menu) {
  HWND bar = nullptr;
  {
    Lock lock(Mutex());
    Menu *m = GetMenuObject(menu);
    if (m && !m->popup) bar = m->shownIn;
  }
  if (bar) DrawMenuBar(bar);
}

}  // namespace

namespace qv::win::detail {

Menu *GetMenuObject(HMENU menu) {
  auto it = T().menus.find(reinterpret_cast<uintptr_t>(menu));
  return it == T().menus.end() ? nullptr : it->second.get();
}

// A position refers to this menu's own items, while an id is also looked for in its submenus, so
// owner may come back as a different menu. Callers must edit the item through owner, and may read
// owner and index after true alone.
bool FindItem(HMENU menu, UINT item, bool byPosition, Menu **owner, int *index) {
  Menu *m = GetMenuObject(menu);
  if (!m) return false;
  if (byPosition) {
    if (item >= m->items.size()) return false;
    *owner = m;
    *index = static_cast<int>(item);
    return true;
  }
  return FindByCommand(m, item, owner, index, 0);
}

// Destroys both the window's private system menu and the menu passed in. The handles are collected
// and unlinked under the lock, and DestroyMenu then takes the lock itself.
void MenusWindowDestroyed(HWND hwnd, HMENU menu) {
  HMENU sys = nullptr;
  {
    Lock lock(Mutex());
    auto it = T().systemMenus.find(hwnd);
    if (it != T().systemMenus.end()) {
      sys = it->second;
      T().systemMenus.erase(it);
    }
    Menu *m = GetMenuObject(menu);
    if (m && m->shownIn == hwnd) m->shownIn = nullptr;
  }
  if (sys) DestroyMenu(sys);
  if (menu) DestroyMenu(menu);
}

}  // namespace qv::win::detail

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
  Lock lock(Mutex());
  if (!CheckedMenu(menu)) return FALSE;
  DestroyMenuLocked(menu, 0);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  Lock lock(Mutex());
  return GetMenuObject(menu) ? TRUE : FALSE;
}

// Inserts before the given item. An id found in a submenu inserts there, and an id not found
// appends to the menu itself. Position -1 appends too, and a position past the end is cut back: 10
// in a menu of 3 items gives index 3.
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  {
    Lock lock(Mutex());
    Menu *m = CheckedMenu(menu);
    if (!m) return FALSE;
    MenuItem item;
    if (!ItemFromFlags(flags, idOrPopup, text, &item)) {
      SetError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    Menu *owner = m;
    int index = static_cast<int>(m->items.size());
    if (position != static_cast<UINT>(-1)) {
      if (flags & MF_BYPOSITION) {
        index = std::min<int>(static_cast<int>(position), static_cast<int>(m->items.size()));
      } else if (!FindByCommand(m, position, &owner, &index, 0)) {
        owner = m;
        index = static_cast<int>(m->items.size());
      }
    }
    if (item.sub) {
      // A menu made by CreateMenu turns into a popup once it is attached as a submenu.
      if (Menu *s = GetMenuObject(item.sub)) s->popup = true;
    }
    owner->items.insert(owner->items.begin() + index, std::move(item));
  }
  InvalidateBarOf(menu);
  return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  return InsertMenuW(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, idOrPopup, text);
}

// Replaces the whole item except for its check-mark bitmaps. State is not carried over: a checked
// item becomes unchecked unless flags contains MF_CHECKED again.
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  {
    Lock lock(Mutex());
    if (!CheckedMenu(menu)) return FALSE;
    Menu *owner;
    int index;
    if (!FindItem(menu, position, (flags & MF_BYPOSITION) != 0, &owner, &index)) {
      SetError(kErrorMenuItemNotFound);
      return FALSE;
    }
    MenuItem &it = owner->items[static_cast<size_t>(index)];
    HMENU oldSub = it.sub;
    MenuItem fresh;
    fresh.checked = it.checked;
    fresh.unchecked = it.unchecked;
    if (!ItemFromFlags(flags, idOrPopup, text, &fresh)) {
      SetError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    // A submenu replaced by something else is destroyed, as Windows does.
    if (oldSub && oldSub != fresh.sub) DestroyMenuLocked(oldSub, 0);
    it = std::move(fresh);
  }
  InvalidateBarOf(menu);
  return TRUE;
}

namespace {

// Shared by RemoveMenu and DeleteMenu. With destroySub false the detached submenu stays alive, and
// its handle is then the caller's to reuse or destroy.
BOOL RemoveItem(HMENU menu, UINT position, UINT flags, bool destroySub) {
  {
    Lock lock(Mutex());
    if (!CheckedMenu(menu)) return FALSE;
    Menu *owner;
    int index;
    if (!FindItem(menu, position, (flags & MF_BYPOSITION) != 0, &owner, &index)) {
      SetError(kErrorMenuItemNotFound);
      return FALSE;
    }
    // The submenu handle is copied out first because the erase destroys the item holding it.
    HMENU sub = owner->items[static_cast<size_t>(index)].sub;
    owner->items.erase(owner->items.begin() + index);
    if (destroySub && sub) DestroyMenuLocked(sub, 0);
  }
  InvalidateBarOf(menu);
  return TRUE;
}

}  // namespace

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  return RemoveItem(menu, position, flags, false);
}
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  return RemoveItem(menu, position, flags, true);
}

namespace {

bool ValidInfoSize(UINT cb) {
  // The structure before hbmpItem was added is accepted too.
  return cb == sizeof(MENUITEMINFOW) || cb == offsetof(MENUITEMINFOW, hbmpItem);
}

// Applies the masked fields of info to the item.
bool ApplyInfo(MenuItem &it, const MENUITEMINFOW *info) {
  UINT mask = info->fMask;
  // MIIM_TYPE is the older request that covers type, text and bitmap together, so it cannot be
  // combined with the flags that set them separately. Both checks come before the first write, so
  // a refused call leaves the item unchanged.
  if ((mask & MIIM_TYPE) && (mask & (MIIM_FTYPE | MIIM_STRING | MIIM_BITMAP))) return false;
  if (mask & MIIM_SUBMENU) {
    if (info->hSubMenu && !GetMenuObject(info->hSubMenu)) return false;
  }
  if (mask & MIIM_TYPE) {
    it.type = info->fType;
    it.text.clear();
    it.bitmap = nullptr;
    if (info->fType & MFT_BITMAP) {
      it.bitmap = reinterpret_cast<HBITMAP>(info->dwTypeData);
    } else if (!(info->fType & (MFT_SEPARATOR | MFT_OWNERDRAW)) && info->dwTypeData) {
      it.text = info->dwTypeData;
    }
  }
  // The bitmap bit is kept from the item and ignored in fType, so this mask can neither turn an
  // item into a bitmap item nor stop it being one; MIIM_TYPE does that.
  if (mask & MIIM_FTYPE) it.type = (it.type & MFT_BITMAP) | (info->fType & ~MFT_BITMAP);
  if (mask & MIIM_STRING) {
    it.text = info->dwTypeData ? std::u16string(info->dwTypeData) : std::u16string();
    // Giving a separator a text makes it an ordinary item, unless the same call sets the type
    // explicitly.
    if (!(mask & MIIM_FTYPE)) it.type &= ~MFT_SEPARATOR;
  }
  if (mask & MIIM_BITMAP) it.bitmap = info->hbmpItem;
  if (mask & MIIM_STATE)
    it.state = info->fState & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT);
  if (mask & MIIM_ID) it.id = info->wID;
  if (mask & MIIM_SUBMENU) {
    it.sub = info->hSubMenu;
    if (Menu *s = GetMenuObject(it.sub)) s->popup = true;
  }
  if (mask & MIIM_CHECKMARKS) {
    it.checked = info->hbmpChecked;
    it.unchecked = info->hbmpUnchecked;
  }
  if (mask & MIIM_DATA) it.data = info->dwItemData;
  return true;
}

}  // namespace

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
  if (!info || !ValidInfoSize(info->cbSize)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    Lock lock(Mutex());
    Menu *m = CheckedMenu(menu);
    if (!m) return FALSE;
    MenuItem it;
    if (!ApplyInfo(it, info)) {
      SetError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    Menu *owner = m;
    int index = static_cast<int>(m->items.size());
    if (byPosition) {
      // The value -1 is tested before the cast: as an int it would win the minimum and give an
      // index before the first item.
      if (item != static_cast<UINT>(-1)) index = std::min<int>(static_cast<int>(item), index);
    } else if (!FindByCommand(m, item, &owner, &index, 0)) {
      owner = m;
      index = static_cast<int>(m->items.size());
    }
    owner->items.insert(owner->items.begin() + index, std::move(it));
  }
  InvalidateBarOf(menu);
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
  if (!info || !ValidInfoSize(info->cbSize)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    Lock lock(Mutex());
    if (!CheckedMenu(menu)) return FALSE;
    Menu *owner;
    int index;
    if (!FindItem(menu, item, byPosition != FALSE, &owner, &index)) {
      SetError(kErrorMenuItemNotFound);
      return FALSE;
    }
    // The changes go into a copy, which replaces the stored item once ApplyInfo has accepted them.
    MenuItem copy = owner->items[static_cast<size_t>(index)];
    if (!ApplyInfo(copy, info)) {
      SetError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    owner->items[static_cast<size_t>(index)] = std::move(copy);
  }
  InvalidateBarOf(menu);
  return TRUE;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info) {
  if (!info || !ValidInfoSize(info->cbSize)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Lock lock(Mutex());
  if (!CheckedMenu(menu)) return FALSE;
  Menu *owner;
  int index;
  if (!FindItem(menu, item, byPosition != FALSE, &owner, &index)) {
    SetError(kErrorMenuItemNotFound);
    return FALSE;
  }
  const MenuItem &it = owner->items[static_cast<size_t>(index)];
  UINT mask = info->fMask;
  // On entry cch is the buffer's size including the terminator; on return it is the length without
  // it. For the six characters of "&Close", a cch of 4 copies "&Cl" and returns 3. With no buffer,
  // or a cch of 0, it returns the full 6, so a caller can ask first and then allocate cch + 1.
  auto copyText = [&] {
    UINT n = static_cast<UINT>(it.text.size());
    if (info->dwTypeData && info->cch > 0) {
      UINT c = std::min(n, info->cch - 1);
      std::memcpy(info->dwTypeData, it.text.data(), c * sizeof(WCHAR));
      info->dwTypeData[c] = 0;
      info->cch = c;
    } else {
      info->cch = n;
    }
  };
  if (mask & MIIM_TYPE) {
    info->fType = it.type;
    if (it.type & MFT_BITMAP)
      info->dwTypeData = reinterpret_cast<LPWSTR>(it.bitmap);
    else if (!(it.type & (MFT_SEPARATOR | MFT_OWNERDRAW)))
      copyText();
    else
      info->cch = 0;
  }
  if (mask & MIIM_FTYPE) info->fType = it.type;
  if (mask & MIIM_STRING) {
    // The & binds before the &&, so this branch is for items of these types that have no text; a
    // bitmap item that was given a text still returns it.
    if (it.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW) && it.text.empty()) {
      if (info->dwTypeData && info->cch) info->dwTypeData[0] = 0;
      info->cch = 0;
    } else {
      copyText();
    }
  }
  // The handle of an MFT_BITMAP item is returned through dwTypeData under MIIM_TYPE, so hbmpItem
  // is null for it.
  if (mask & MIIM_BITMAP) info->hbmpItem = (it.type & MFT_BITMAP) ? nullptr : it.bitmap;
  if (mask & MIIM_STATE) info->fState = it.state;
  if (mask & MIIM_ID) info->wID = it.id;
  if (mask & MIIM_SUBMENU) info->hSubMenu = it.sub;
  if (mask & MIIM_CHECKMARKS) {
    info->hbmpChecked = it.checked;
    info->hbmpUnchecked = it.unchecked;
  }
  if (mask & MIIM_DATA) info->dwItemData = it.data;
  return TRUE;
}

// Answers the previous check state, 0 or MF_CHECKED, and -1 when there is no such item. A return
// of 0 therefore means "was unchecked", not failure.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  Lock lock(Mutex());
  Menu *owner;
  int index;
  if (!FindItem(menu, item, (flags & MF_BYPOSITION) != 0, &owner, &index))
    return static_cast<DWORD>(-1);
  MenuItem &it = owner->items[static_cast<size_t>(index)];
  DWORD old = it.state & MF_CHECKED;
  it.state = (it.state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

// Checks one item of a range and clears the others. With ids 10 to 12 at positions 2 to 4 and
// check 11, a is 2, b is 4 and c is 3.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  Lock lock(Mutex());
  Menu *m = CheckedMenu(menu);
  if (!m) return FALSE;
  Menu *owner = m;
  int a, b, c;
  if (flags & MF_BYPOSITION) {
    if (first > last || last >= m->items.size() || check < first || check > last) return FALSE;
    a = static_cast<int>(first);
    b = static_cast<int>(last);
    c = static_cast<int>(check);
  } else {
    Menu *o1, *o2;
    int i1, i2;
    // Both ends must lie in the same menu, because the range is walked by position within one
    // owner. The ids may come in either order; min and max below sort the positions.
    if (!FindByCommand(m, first, &o1, &i1, 0) || !FindByCommand(m, last, &o2, &i2, 0) || o1 != o2)
      return FALSE;
    owner = o1;
    a = std::min(i1, i2);
    b = std::max(i1, i2);
    c = -1;
    for (int i = a; i <= b; ++i)
      if (owner->items[static_cast<size_t>(i)].id == check &&
          !owner->items[static_cast<size_t>(i)].sub)
        c = i;
    if (c < 0) return FALSE;
  }
  for (int i = a; i <= b; ++i) {
    MenuItem &it = owner->items[static_cast<size_t>(i)];
    if (it.type & MFT_SEPARATOR) continue;
    if (i == c) {
      it.state |= MFS_CHECKED;
      // The radio mark is a type bit and stays on items chosen earlier; the loop takes away just
      // their check.
      it.type |= MFT_RADIOCHECK;
    } else {
      it.state &= ~MFS_CHECKED;
    }
  }
  return TRUE;
}

// Answers the previous grayed and disabled bits, so 0 means the item was enabled, and -1 means it
// was not found. The result cannot be tested as success or failure.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  DWORD old;
  {
    Lock lock(Mutex());
    Menu *owner;
    int index;
    if (!FindItem(menu, item, (enable & MF_BYPOSITION) != 0, &owner, &index)) return -1;
    MenuItem &it = owner->items[static_cast<size_t>(index)];
    old = it.state & (MF_GRAYED | MF_DISABLED);
    it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  }
  InvalidateBarOf(menu);
  return static_cast<BOOL>(old);
}

BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT hilite) {
  {
    Lock lock(Mutex());
    Menu *owner;
    int index;
    if (!FindItem(menu, item, (hilite & MF_BYPOSITION) != 0, &owner, &index)) return FALSE;
    MenuItem &it = owner->items[static_cast<size_t>(index)];
    it.state = (it.state & ~MF_HILITE) | (hilite & MF_HILITE);
  }
  // Runs after the lock is released, and redraws when the menu passed in is the window's own bar.
  if (hwnd && GetMenu(hwnd) == menu) DrawMenuBar(hwnd);
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  Lock lock(Mutex());
  Menu *m = CheckedMenu(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Lock lock(Mutex());
  Menu *m = GetMenuObject(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
    return static_cast<UINT>(-1);
  const MenuItem &it = m->items[static_cast<size_t>(position)];
  // A popup answers -1, the same as a position out of range; GetSubMenu tells the two apart.
  return it.sub ? static_cast<UINT>(-1) : it.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Lock lock(Mutex());
  Menu *owner;
  int index;
  if (!FindItem(menu, item, (flags & MF_BYPOSITION) != 0, &owner, &index))
    return static_cast<UINT>(-1);
  const MenuItem &it = owner->items[static_cast<size_t>(index)];
  UINT f = ItemFlags(it);
  if (it.sub) {
    // Popups: the item count in the high byte, the flags in the low byte.
    Menu *s = GetMenuObject(it.sub);
    UINT count = s ? static_cast<UINT>(s->items.size()) : 0;
    // A plain popup with 5 items gives 0x0510: the count 5 above MF_POPUP, 0x10. Flags above the
    // low byte, such as MFT_OWNERDRAW, are cut off to make room for the count.
    return (count << 8) | (f & 0xFF);
  }
  return f;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max, UINT flags) {
  Lock lock(Mutex());
  Menu *owner;
  int index;
  if (!FindItem(menu, item, (flags & MF_BYPOSITION) != 0, &owner, &index)) {
    if (buffer && max > 0) buffer[0] = 0;
    return 0;
  }
  const std::u16string &t = owner->items[static_cast<size_t>(index)].text;
  if (!buffer || max <= 0) return static_cast<int>(t.size());
  // max includes the terminator: "Open" with max 3 copies "Op" and answers 2. Without a buffer the
  // full length is returned above.
  int n = std::min<int>(static_cast<int>(t.size()), max - 1);
  std::memcpy(buffer, t.data(), static_cast<size_t>(n) * sizeof(WCHAR));
  buffer[n] = 0;
  return n;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Lock lock(Mutex());
  Menu *m = GetMenuObject(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].sub;
}

// Marks one of the menu's own items as the default and clears the mark on the rest; submenus are
// not searched, unlike in FindItem. An item of -1 leaves target at -1, which matches nothing, so
// the menu ends up without a default.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
  Lock lock(Mutex());
  Menu *m = CheckedMenu(menu);
  if (!m) return FALSE;
  int target = -1;
  if (item != static_cast<UINT>(-1)) {
    if (byPosition) {
      if (item >= m->items.size()) return FALSE;
      target = static_cast<int>(item);
    } else {
      for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].id == item) target = static_cast<int>(i);
      if (target < 0) return FALSE;
    }
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (static_cast<int>(i) == target)
      m->items[i].state |= MFS_DEFAULT;
    else
      m->items[i].state &= ~MFS_DEFAULT;
  }
  return TRUE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT) {
  Lock lock(Mutex());
  Menu *m = CheckedMenu(menu);
  if (!m) return static_cast<UINT>(-1);
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].state & MFS_DEFAULT) return byPosition ? static_cast<UINT>(i) : m->items[i].id;
  return static_cast<UINT>(-1);
}

BOOL SetMenuInfo(HMENU menu, LPCMENUINFO info) {
  if (!info || info->cbSize != sizeof(MENUINFO)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Lock lock(Mutex());
  Menu *m = CheckedMenu(menu);
  if (!m) return FALSE;
  std::vector<Menu *> targets{m};
  // The list grows while it is walked, so submenus at each depth are reached without recursion. It
  // is walked by index because push_back may move the vector's storage. The limit of 4096 ends the
  // walk for a menu that contains itself.
  for (size_t k = 0; k < targets.size() && (info->fMask & MIM_APPLYTOSUBMENUS); ++k)
    for (auto &it : targets[k]->items)
      if (Menu *s = GetMenuObject(it.sub); s && targets.size() < 4096) targets.push_back(s);
  for (Menu *t : targets) {
    if (info->fMask & MIM_STYLE) t->style = info->dwStyle;
    if (info->fMask & MIM_MAXHEIGHT) t->cyMax = info->cyMax;
    if (info->fMask & MIM_BACKGROUND) t->background = info->hbrBack;
    if (info->fMask & MIM_HELPID) t->helpId = info->dwContextHelpID;
    if (info->fMask & MIM_MENUDATA) t->menuData = info->dwMenuData;
  }
  return TRUE;
}

BOOL GetMenuInfo(HMENU menu, LPMENUINFO info) {
  if (!info || info->cbSize != sizeof(MENUINFO)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Lock lock(Mutex());
  Menu *m = CheckedMenu(menu);
  if (!m) return FALSE;
  if (info->fMask & MIM_STYLE) info->dwStyle = m->style;
  if (info->fMask & MIM_MAXHEIGHT) info->cyMax = m->cyMax;
  if (info->fMask & MIM_BACKGROUND) info->hbrBack = m->background;
  if (info->fMask & MIM_HELPID) info->dwContextHelpID = m->helpId;
  if (info->fMask & MIM_MENUDATA) info->dwMenuData = m->menuData;
  return TRUE;
}

DWORD GetMenuContextHelpId(HMENU menu) {
  Lock lock(Mutex());
  Menu *m = GetMenuObject(menu);
  return m ? m->helpId : 0;
}

BOOL SetMenuContextHelpId(HMENU menu, DWORD id) {
  Lock lock(Mutex());
  Menu *m = CheckedMenu(menu);
  if (!m) return FALSE;
  m->helpId = id;
  return TRUE;
}

LONG GetMenuCheckMarkDimensions() {
  int c = GetSystemMetrics(SM_CXMENUCHECK);
  // The width metric fills both halves, as the mark is square: 16 would give 0x00100010.
  return MAKELONG(c, c);
}

// Makes the menu the window's bar, or removes the bar when menu is null. The previous menu is
// unlinked but not destroyed, so the caller must keep its handle to reuse or destroy it.
BOOL SetMenu(HWND hwnd, HMENU menu) {
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if ((w->style & (WS_CHILD | WS_POPUP)) == WS_CHILD) {
      SetError(kErrorChildWindowMenu);
      return FALSE;
    }
    Menu *m = nullptr;
    if (menu && !(m = GetMenuObject(menu))) {
      SetError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    if (Menu *old = GetMenuObject(w->menu); old && old->shownIn == hwnd) old->shownIn = nullptr;
    w->menu = menu;
    if (m) {
      // Clearing popup and setting shownIn are what let InvalidateBarOf find this window when the
      // menu's items change later.
      m->popup = false;
      m->shownIn = hwnd;
    }
  }
  // Adding or removing a bar changes the space left for the client area, so the frame is
  // recalculated with size, position and Z order kept. The lock is released first because this
  // call goes back into window code.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  // The same test as in SetMenu: a child window has no menu bar, so its menu field is not reported
  // as one.
  if (!w || (w->style & (WS_CHILD | WS_POPUP)) == WS_CHILD) return nullptr;
  return w->menu;
}

// A window with no menu, or a hidden one, still answers TRUE although nothing is drawn; an invalid
// window is the failure case.
BOOL DrawMenuBar(HWND hwnd) {
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (!w->menu) return TRUE;
  }
  if (IsWindowVisible(hwnd))
    RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
  return TRUE;
}

// The first call without revert makes the window's private copy, and later calls return the same
// handle. With revert the copy is destroyed and null returned, so handles obtained earlier stop
// working and the next plain call starts again from the default items.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  HMENU old = nullptr;
  {
    Lock lock(Mutex());
    if (!Get(hwnd)) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    auto it = T().systemMenus.find(hwnd);
    if (!revert) {
      if (it != T().systemMenus.end()) return it->second;
    } else if (it != T().systemMenus.end()) {
      old = it->second;
      T().systemMenus.erase(it);
    }
  }
  if (revert) {
    if (old) DestroyMenu(old);
    return nullptr;
  }
  // DefaultSystemMenu goes through the public menu functions, which take the lock themselves, so
  // it is called before the lock is taken to store the result.
  HMENU m = DefaultSystemMenu();
  Lock lock(Mutex());
  T().systemMenus[hwnd] = m;
  return m;
}

// Each call parses the template again and returns a new menu, which the caller owns. A missing
// resource and a malformed one give different errors.
HMENU LoadMenuW(HINSTANCE module, LPCWSTR name) {
  std::span<const BYTE> bytes = qv::res::MenuTemplate(module, name);
  if (bytes.empty()) {
    SetError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return LoadMenuFrom(bytes);
}

HMENU LoadMenuIndirectW(const void *menuTemplate) {
  if (!menuTemplate) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The template carries no size: it ends at its last item's end mark.
  return LoadMenuFrom(
      std::span<const BYTE>(static_cast<const BYTE *>(menuTemplate), size_t{1} << 24));
}
