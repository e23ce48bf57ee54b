// The menu and shortcut editor: the modal dialog "Menus" (resource "EditMenuDlg") in which the
// user hides and shows menu entries and submenus, locks entries, puts entries with an image
// on the toolbar and assigns shortcut keys. It changes no command itself: every change is a
// message added to its own list, handed to the outer list only on OK. It works on its own
// deep copy of the menu tree.
//
// Shortcut keys go through the document's shortcut key manager (IShortcutKeyManager), when
// the document has one; without one Set changes nothing. A key taken from another entry
// writes SetMenuItemAccelOld for that entry only when an entry of the tree held it.
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "framework/commands/menutree.h"
#include "platform/com/atlbase.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/owl/controls/listbox.h"
#include "platform/vek/vek.h"
#include "vekexe/keycontrol.h"
#include "vekexe/shortcutkeys.h"

namespace EditMenuIds {
inline constexpr int Menus = 101, Items = 102, Key = 103, Set = 104, Toolbar = 105, Label = 106,
                     Manager = 107;
// The base id of the menus' message space, under which the document keeps its key manager.
inline constexpr DWORD MenuSpaceBase = 0x80010000;
// The click columns of a row: shown below 20, lock from 21 to 39.
inline constexpr int ShownColumnEnd = 20, LockColumnFirst = 21, LockColumnLast = 39;
}  // namespace EditMenuIds

class EditMenuDialog;

class MenuItemListBox : public owl::TListBox {
 public:
  MenuItemListBox(EditMenuDialog *dialog, int id, bool itemsList);
  ~MenuItemListBox() override;
  void ODADrawEntire(const DRAWITEMSTRUCT &drawInfo) override;
  void ODASelect(const DRAWITEMSTRUCT &drawInfo) override { ODADrawEntire(drawInfo); }
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;
  // After the list's own handling of the release: the click's column decides.
  void EvLButtonUp(int x);
  // The node of a row; null for none.
  MenuItem *NodeAt(int index) const;
  void AddNode(MenuItem *node);

 private:
  EditMenuDialog *m_dialog;
  bool m_items;
  HBITMAP m_shown, m_hidden, m_unlocked, m_locked;
};

class EditMenuDialog : public owl::TDialog {
 public:
  // document: asked for its part of the menus' id space, which may be the key manager.
  // outer: the list that takes the collected messages on OK, reached as a message handler.
  EditMenuDialog(owl::TWindow *parent, LPCWSTR resource, const Menu &tree, IUnknown *outer,
                 IUnknown *document, owl::TModule *module = nullptr);
  ~EditMenuDialog() override;

  void SetupWindow() override;
  void EvMenusSelChange();
  void EvItemsSelChange();
  void CmSet();
  void CmShowOnToolbar();
  void CmOk() override;
  void CmCancel() override;
  void CmKeyManager();

  // The clicks of a list's columns.
  void ToggleShown(MenuItem *node);
  void ToggleLocked(MenuItem *node);

  Menu &Tree() { return m_tree; }
  AccelKey &CapturedKey() { return m_key; }
  MenuEntry *CurrentEntry() const { return m_entry; }
  Menu *CurrentMenu() const { return m_menu; }
  IVEKMessageList *LocalList() const { return m_local; }
  IShortcutKeyManager *KeyManager() const { return m_manager; }
  MenuItemListBox &MenusList() { return *m_menus; }
  MenuItemListBox &ItemsList() { return *m_items; }
  KeyControl &KeyBox() { return *m_keyControl; }

 private:
  void Write(DWORD id, DWORD commandId, DWORD state, const ZEL::String &path,
             const ZEL::String &text);
  void EnableShortcutControls(bool enable);
  ZEL::String MenuPath() const;

  CComPtr<IUnknown> m_outer;
  CComPtr<IVEKMessageList> m_local;
  MenuItemListBox *m_menus;
  MenuItemListBox *m_items;
  KeyControl *m_keyControl;
  owl::TButton *m_set;
  AccelKey m_key;
  Menu m_tree;
  MenuEntry *m_entry = nullptr;
  owl::TCheckBox *m_toolbar;
  Menu *m_menu = nullptr;
  owl::TButton *m_managerButton;
  CComPtr<IShortcutKeyManager> m_manager;

  DECLARE_RESPONSE_TABLE(EditMenuDialog);
};
