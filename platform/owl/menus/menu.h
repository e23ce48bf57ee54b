// Menu wrappers: menus and menu bars, popup and system menus, menu descriptors whose
// groups merge (a view's menu into its frame's), and item information.
#pragma once

#include "platform/owl/gdi/gdiobjec.h"
#include "platform/owl/app/module.h"
#include "platform/owl/resid.h"
#include "platform/win/menu.h"

namespace owl {

class TXMenu : public TXOwl {
 public:
  explicit TXMenu(const tstring &what) : TXOwl(what) {}
  TXMenu *Clone() const override { return new TXMenu(*this); }
  [[noreturn]] void Throw() override { throw *this; }
};

class TMenu {
 public:
  // A new, empty menu bar.
  explicit TMenu(TAutoDelete autoDelete = AutoDelete);
  // The menu of a window.
  explicit TMenu(HWND hwnd, TAutoDelete autoDelete = NoAutoDelete);
  TMenu(HMENU handle, TAutoDelete autoDelete);
  // A deep copy of another menu.
  TMenu(const TMenu &original, TAutoDelete autoDelete = AutoDelete);
  explicit TMenu(const void *menuTemplate);
  TMenu(HINSTANCE instance, TResId resId);
  virtual ~TMenu();
  TMenu &operator=(const TMenu &) = delete;

  HMENU GetHandle() const { return Handle; }
  operator HMENU() const { return Handle; }
  bool IsOK() const { return Handle && ::IsMenu(Handle); }
  void SetAutoDelete(TAutoDelete autoDelete) { ShouldDelete = autoDelete == AutoDelete; }

  bool AppendMenu(uint flags, UINT_PTR newItem = static_cast<UINT_PTR>(-1),
                  LPCWSTR newStr = nullptr);
  bool AppendMenu(uint flags, UINT_PTR newItem, const TBitmap &bitmap);
  bool InsertMenu(uint item, uint flags, UINT_PTR newItem = static_cast<UINT_PTR>(-1),
                  LPCWSTR newStr = nullptr);
  bool ModifyMenu(uint item, uint flags, UINT_PTR newItem = static_cast<UINT_PTR>(-1),
                  LPCWSTR newStr = nullptr);
  bool DeleteMenu(uint item, uint flags) { return ::DeleteMenu(Handle, item, flags); }
  bool RemoveMenu(uint item, uint flags) { return ::RemoveMenu(Handle, item, flags); }
  uint CheckMenuItem(uint item, uint check) { return ::CheckMenuItem(Handle, item, check); }
  bool CheckMenuRadioItem(uint first, uint last, uint check, uint flags) {
    return ::CheckMenuRadioItem(Handle, first, last, check, flags);
  }
  uint EnableMenuItem(uint item, uint enable) { return ::EnableMenuItem(Handle, item, enable); }
  bool SetDefaultItem(uint item, bool byPosition) {
    return ::SetMenuDefaultItem(Handle, item, byPosition);
  }
  int GetMenuItemCount() const { return ::GetMenuItemCount(Handle); }
  uint GetMenuItemID(int pos) const { return ::GetMenuItemID(Handle, pos); }
  uint GetMenuState(uint item, uint flags) const { return ::GetMenuState(Handle, item, flags); }
  int GetMenuString(uint item, LPWSTR str, int count, uint flags) const {
    return ::GetMenuStringW(Handle, item, str, count, flags);
  }
  tstring GetMenuString(uint item, uint flags) const;
  HMENU GetSubMenu(int pos) const { return ::GetSubMenu(Handle, pos); }
  bool GetMenuItemInfo(uint item, bool byPos, MENUITEMINFOW &info) const {
    return ::GetMenuItemInfoW(Handle, item, byPos, &info);
  }
  bool SetMenuItemInfo(uint item, bool byPos, const MENUITEMINFOW &info) {
    return ::SetMenuItemInfoW(Handle, item, byPos, &info);
  }
  bool InsertMenuItem(uint item, bool byPos, const MENUITEMINFOW &info) {
    return ::InsertMenuItemW(Handle, item, byPos, &info);
  }
  // The position of the item with a command id (searching submenus when deep); -1 if absent.
  int GetMenuItemPos(uint id) const;
  // Whether a command id is anywhere in the menu.
  bool HasItem(uint id) const;

  // Appends copies of count items of src from srcOff (count -1: to the end) to dst.
  static void DeepCopy(TMenu &dst, const TMenu &src, int srcOff = 0, int count = -1);

 protected:
  HMENU Handle = nullptr;
  bool ShouldDelete = true;
  void CheckValid();
};

class TSystemMenu : public TMenu {
 public:
  explicit TSystemMenu(HWND hwnd, bool revert = false);
};

class TPopupMenu : public TMenu {
 public:
  explicit TPopupMenu(TAutoDelete autoDelete = AutoDelete);
  TPopupMenu(HMENU handle, TAutoDelete autoDelete = NoAutoDelete) : TMenu(handle, autoDelete) {}
  explicit TPopupMenu(const TMenu &menu, TAutoDelete autoDelete = AutoDelete);
  // Runs the popup at a screen point; with TPM_RETURNCMD answers the command chosen.
  int TrackPopupMenu(uint flags, int x, int y, int reserved, HWND hwnd,
                     const TRect *rect = nullptr);
  int TrackPopupMenu(uint flags, const TPoint &p, int reserved, HWND hwnd,
                     const TRect *rect = nullptr) {
    return TrackPopupMenu(flags, p.x, p.y, reserved, hwnd, rect);
  }
};

// A menu in groups that merge with another descriptor's (the frame's with a view's).
class TMenuDescr : public TMenu {
 public:
  enum TGroup {
    FileGroup,
    EditGroup,
    ContainerGroup,
    ObjectGroup,
    WindowGroup,
    HelpGroup,
    NumGroups
  };
  TMenuDescr();
  TMenuDescr(const TMenuDescr &original);
  // A menu resource with the number of top-level popups in each group.
  TMenuDescr(TResId id, int fg, int eg, int cg, int og, int wg, int hg, TModule *module = nullptr);
  // A menu resource whose groups are separated by top-level separators.
  explicit TMenuDescr(TResId id, TModule *module = nullptr);
  TMenuDescr(HMENU handle, int fg, int eg, int cg, int og, int wg, int hg,
             TModule *module = nullptr);

  TResId GetId() const { return Id; }
  TModule *GetModule() const { return Module; }
  void SetModule(TModule *module) { Module = module; }
  int GetGroupCount(int group) const { return GroupCount[group]; }
  void SetGroupCount(int group, int count) { GroupCount[group] = count; }
  // Takes src's popups for every group src has (a count of -1 removes the group).
  bool Merge(const TMenuDescr &src);
  // Builds into dst the merge of this descriptor and src.
  bool Merge(const TMenuDescr &src, TMenu &dst) const;

 private:
  void ExtractGroups();
  TResId Id;
  TModule *Module = nullptr;
  int GroupCount[NumGroups] = {};
};

// MENUITEMINFO made ready for use.
class TMenuItemInfo : public MENUITEMINFOW {
 public:
  explicit TMenuItemInfo(uint mask = 0);
  // The item's information read from a menu (text included when the mask asks for it).
  TMenuItemInfo(TMenu &menu, uint posOrId, bool isPos,
                uint mask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING |
                            MIIM_DATA);
  TMenuItemInfo(const TMenuItemInfo &other);
  TMenuItemInfo &operator=(const TMenuItemInfo &other);
  const tstring &GetText() const { return Text; }
  void SetText(const tstring &text);

 private:
  tstring Text;
};

}  // namespace owl
