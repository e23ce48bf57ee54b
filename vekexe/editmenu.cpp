/*
 * Runs the dialog that shows, hides and locks menu items, puts them on the toolbar and sets their
 * shortcut keys. Choosing a menu fills the items list, and choosing an entry loads its key and
 * toolbar flag into the controls. Edits change the nodes of m_tree at once and go through Write,
 * which queues them in m_local as messages. OK commits the key manager and delivers the queue to
 * the outer object; Cancel cancels the manager and delivers nothing. List rows hold plain pointers
 * to the nodes, so the tree must outlive them.
 */
#include "vekexe/editmenu.h"

#include "controls/ui/placement.h"
#include "framework/classobject.h"
#include "framework/documents/documentinterfaces.h"
#include "framework/messagerecord.h"
#include "framework/commands/shortcuttext.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/controls/stdctrl.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/loaders.h"
#include "platform/kernel/module.h"
#include "platform/owl/app/module.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"

namespace {

constexpr DWORD kNoKeyPacked = 1;
constexpr int kBitmapShown = 1000, kBitmapHidden = 3001, kBitmapLocked = 3002,
              kBitmapUnlocked = 3003;
constexpr int kAcceleratorWidth = 100;
const char16_t *const kOwner = u"Menus";

ZEL::String PlainText(const MenuItem *node) { return node->GetText(false); }

void Enable(owl::TWindow *parent, int id, bool enable) {
  if (HWND item = ::GetDlgItem(parent->GetHandle(), id)) ::EnableWindow(item, enable);
}

ZEL::String TextOf(IZELString *s) { return ZEL::String::FromInterface(s); }

}  // namespace

// ---- The lists

MenuItemListBox::MenuItemListBox(EditMenuDialog *dialog, int id, bool itemsList)
    : owl::TListBox(dialog, id), m_dialog(dialog), m_items(itemsList) {
  owl::TModule *module = dialog->GetModule();
  const auto load = [module](int id) -> HBITMAP {
    if (module) return module->LoadBitmap(owl::TResId(id));
    return ::LoadBitmapW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
  };
  m_shown = load(kBitmapShown);
  m_hidden = load(kBitmapHidden);
  m_locked = load(kBitmapLocked);
  m_unlocked = load(kBitmapUnlocked);
}

MenuItemListBox::~MenuItemListBox() {
  for (HBITMAP b : {m_shown, m_hidden, m_locked, m_unlocked})
    if (b) ::DeleteObject(b);
}

MenuItem *MenuItemListBox::NodeAt(int index) const {
  // Takes any index, so callers may pass GetSelIndex directly: with no selection it is negative
  // and the result is null.
  if (index < 0 || index >= GetCount()) return nullptr;
  const LPARAM data = GetItemData(index);
  return data == LB_ERR ? nullptr : reinterpret_cast<MenuItem *>(data);
}

void MenuItemListBox::AddNode(MenuItem *node) {
  // The string stays empty since ODADrawEntire draws from the node in the item data, so a changed
  // node needs only a repaint.
  const int row = AddString(u"");
  if (row >= 0) SetItemData(row, reinterpret_cast<LPARAM>(node));
}

owl::TResult MenuItemListBox::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (msg != WM_LBUTTONUP) return owl::TListBox::WindowProc(msg, p1, p2);
  // The list box handles the release first, so EvLButtonUp reads the settled selection.
  const owl::TResult result = owl::TListBox::WindowProc(msg, p1, p2);
  EvLButtonUp(GET_X_LPARAM(p2));
  return result;
}

// The row comes from the selection and only x picks the column; a click outside the two image
// columns toggles nothing.
void MenuItemListBox::EvLButtonUp(int x) {
  const int row = GetSelIndex();
  MenuItem *node = NodeAt(row);
  if (!node) return;
  if (x < EditMenuIds::ShownColumnEnd)
    m_dialog->ToggleShown(node);
  else if (x >= EditMenuIds::LockColumnFirst && x <= EditMenuIds::LockColumnLast)
    m_dialog->ToggleLocked(node);
  RECT rect{};
  if (::SendMessageW(GetHandle(), LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&rect)) !=
      LB_ERR)
    ::InvalidateRect(GetHandle(), &rect, TRUE);
}

namespace {

void CopyBitmap(HDC dc, HBITMAP bitmap, const RECT &box) {
  if (!bitmap) return;
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, memory, 0, 0,
           SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}

}  // namespace

void MenuItemListBox::ODADrawEntire(const DRAWITEMSTRUCT &d) {
  // An empty list box with the focus is still asked to draw, with itemID −1 and no node.
  if (int(d.itemID) < 0) return;
  const MenuItem *node = reinterpret_cast<const MenuItem *>(d.itemData);
  if (!node) return;
  HDC dc = d.hDC;
  RECT row = d.rcItem;
  ::FillRect(dc, &row, ::GetSysColorBrush(COLOR_WINDOW));
  // With row.left 0 the shown image takes 4 to 20. In the menus list the label starts at 24; in
  // the items list the lock image takes 24 to 40, the label starts at 44 and the last 100 pixels
  // belong to the shortcut.
  RECT box{row.left + 4, row.top, row.left + 20, row.bottom};
  if (node->IsTextItem()) CopyBitmap(dc, node->mShown ? m_shown : m_hidden, box);
  const auto *entry = dynamic_cast<const MenuEntry *>(node);
  if (m_items) {
    box.left += 20;
    box.right += 20;
    if (entry) {
      CopyBitmap(dc, entry->mLocked ? m_locked : m_unlocked, box);
      const VEK::Accelerator a{DWORD(entry->mAccel.flags), DWORD(entry->mAccel.key)};
      const ZEL::String shortcut = VEK::AcceleratorToText(a, false);
      RECT right{row.right - kAcceleratorWidth, row.top, row.right, row.bottom};
      ::DrawTextW(dc, shortcut.c_str(), -1, &right, DT_VCENTER);
    }
  }
  if (dynamic_cast<const MenuSeparator *>(node)) {
    const int middle = (row.top + row.bottom) / 2;
    ::MoveToEx(dc, box.right + 4, middle, nullptr);
    ::LineTo(dc, row.right - 16, middle);
  } else {
    RECT text{box.right + 4, row.top, row.right - (m_items ? kAcceleratorWidth : 0), row.bottom};
    const ZEL::String label = PlainText(node);
    ::DrawTextW(dc, label.c_str(), -1, &text, DT_VCENTER);
  }
  if (d.itemState & ODS_FOCUS) ::DrawFocusRect(dc, &row);
  // Inversion comes last because it flips what is already drawn, images and text alike.
  if (d.itemState & ODS_SELECTED) ::InvertRect(dc, &row);
}

// ---- The dialog

// clang-format off
DEFINE_RESPONSE_TABLE1(EditMenuDialog, owl::TDialog)
  EV_CHILD_NOTIFY(EditMenuIds::Menus, LBN_SELCHANGE, EvMenusSelChange),
  EV_CHILD_NOTIFY(EditMenuIds::Items, LBN_SELCHANGE, EvItemsSelChange),
  EV_CHILD_NOTIFY(EditMenuIds::Set, BN_CLICKED, CmSet),
  EV_CHILD_NOTIFY(EditMenuIds::Toolbar, BN_CLICKED, CmShowOnToolbar),
  EV_COMMAND(IDOK, CmOk),
  EV_COMMAND(IDCANCEL, CmCancel),
  EV_CHILD_NOTIFY(EditMenuIds::Manager, BN_CLICKED, CmKeyManager),
END_RESPONSE_TABLE;
// clang-format on

EditMenuDialog::EditMenuDialog(owl::TWindow *parent, LPCWSTR resource, const Menu &tree,
                               IUnknown *outer, IUnknown *document, owl::TModule *module)
    : owl::TDialog(parent, owl::TResId(resource), module), m_outer(outer), m_tree(tree) {
  m_menus = new MenuItemListBox(this, EditMenuIds::Menus, false);
  m_items = new MenuItemListBox(this, EditMenuIds::Items, true);
  // The control works on m_key itself, so code that assigns m_key calls UpdateText afterwards to
  // keep the display in step.
  m_keyControl = new KeyControl(this, &m_key, EditMenuIds::Key);
  m_set = new owl::TButton(this, EditMenuIds::Set);
  m_toolbar = new owl::TCheckBox(this, EditMenuIds::Toolbar);
  m_managerButton = new owl::TButton(this, EditMenuIds::Manager);
  if (IVEKClassRegistry *registry = VEK::GetClassRegistry())
    registry->CreateInstance(nullptr, VEKClassIds::MessageCollector, IID_IVEKMessageList,
                             reinterpret_cast<void **>(&m_local.p));
  // The key manager is a child document of the given one. If any step fails m_manager stays null,
  // and CmSet then leaves every key as it is.
  CComPtr<IDocument> face;
  if (document &&
      SUCCEEDED(document->QueryInterface(IID_IDocument, reinterpret_cast<void **>(&face.p))) &&
      face) {
    CComPtr<IDocument> part;
    if (SUCCEEDED(face->GetChildDocument(EditMenuIds::MenuSpaceBase, 0, &part.p)) && part)
      part->QueryInterface(IID_IShortcutKeyManager, reinterpret_cast<void **>(&m_manager.p));
  }
  // Opens the session that CmOk ends with Commit and CmCancel with Cancel.
  if (m_manager) m_manager->Begin(0, 0);
}

EditMenuDialog::~EditMenuDialog() = default;

void EditMenuDialog::SetupWindow() {
  // The base call creates the list windows, which must exist before rows are added.
  owl::TDialog::SetupWindow();
  ZELControls::PositionWindow(*this, 0, nullptr, 0);
  for (MenuItem *node = m_tree.First(); node; node = Menu::Next(node))
    if (node->IsVisible() && dynamic_cast<Menu *>(node)) m_menus->AddNode(node);
  EnableShortcutControls(false);
  Enable(this, EditMenuIds::Toolbar, false);
}

void EditMenuDialog::EnableShortcutControls(bool enable) {
  Enable(this, EditMenuIds::Label, enable);
  Enable(this, EditMenuIds::Set, enable);
  Enable(this, EditMenuIds::Key, enable);
  Enable(this, EditMenuIds::Manager, enable);
}

void EditMenuDialog::EvMenusSelChange() {
  auto *menu = dynamic_cast<Menu *>(m_menus->NodeAt(m_menus->GetSelIndex()));
  if (!menu) return;
  m_items->ClearList();
  for (MenuItem *node = menu->First(); node; node = Menu::Next(node))
    if (node->IsVisible()) m_items->AddNode(node);
  // The refilled list has no selection, so the key field is emptied and the item controls stay off
  // until an entry is chosen.
  m_key = AccelKey{};
  m_keyControl->UpdateText();
  m_toolbar->Uncheck();
  Enable(this, EditMenuIds::Toolbar, false);
  EnableShortcutControls(false);
  m_menu = menu;
}

void EditMenuDialog::EvItemsSelChange() {
  MenuItem *node = m_items->NodeAt(m_items->GetSelIndex());
  if (!node) return;
  if (auto *entry = dynamic_cast<MenuEntry *>(node)) {
    EnableShortcutControls(true);
    m_entry = entry;
    // m_key is a working copy; the entry keeps its own key until CmSet accepts the new one.
    m_key = entry->mAccel;
    m_keyControl->UpdateText();
    // An entry without an image cannot go on the toolbar, so its box is disabled and unchecked
    // whatever mOnToolbar says.
    Enable(this, EditMenuIds::Toolbar, entry->mHasImage);
    m_toolbar->SetCheck(entry->mHasImage && entry->mOnToolbar ? owl::TCheckBox::BF_CHECKED
                                                              : owl::TCheckBox::BF_UNCHECKED);
    return;
  }
  m_key = AccelKey{};
  m_keyControl->UpdateText();
  EnableShortcutControls(false);
  m_toolbar->Uncheck();
  Enable(this, EditMenuIds::Toolbar, false);
}

void EditMenuDialog::Write(DWORD id, DWORD commandId, DWORD state, const ZEL::String &path,
                           const ZEL::String &text) {
  // Without a message maker or a queue nothing is recorded, though the caller's change to the node
  // stands.
  IVEKMessageMaker *maker = VEKMessageMaker::Get();
  if (!maker || !m_local) return;
  CComPtr<ISettingsRegistrarKey> key;
  VEK::CreateKeyWithParams(&key.p, id, commandId, nullptr);
  // command id, state, full path and text
  Trevo::RecordWriter record;
  record.U32(commandId, VEKARG_ID).U32(state).Text(path).Text(text);
  CComPtr<IMessage> message;
  if (SUCCEEDED(maker->MakeMessage(id, 0, 0, key, record.Data(), &message.p)) && message)
    m_local->AddMessage(message);
}

void EditMenuDialog::ToggleShown(MenuItem *node) {
  if (!node) return;
  node->mShown = !node->mShown;
  const auto *text = dynamic_cast<const TextMenuItem *>(node);
  Write(VEKIds::SetMenuItemDisplayState, DWORD(node->GetCommandId()), node->mShown ? 1 : 0,
        text ? text->mCommandPath : ZEL::String(), PlainText(node));
}

void EditMenuDialog::ToggleLocked(MenuItem *node) {
  // Clicks in the lock column arrive here for rows of both lists, and nodes that are not entries
  // are ignored.
  auto *entry = dynamic_cast<MenuEntry *>(node);
  if (!entry) return;
  entry->mLocked = !entry->mLocked;
  Write(VEKIds::SetMenuItemLockState, DWORD(entry->mCommandId), entry->mLocked ? 1 : 0,
        entry->mCommandPath, PlainText(entry));
}

void EditMenuDialog::CmShowOnToolbar() {
  if (!m_entry) return;
  m_entry->mOnToolbar = m_toolbar->GetCheck() == owl::TCheckBox::BF_CHECKED;
  Write(VEKIds::SetMenuItemToolBarState, DWORD(m_entry->mCommandId), m_entry->mOnToolbar ? 1 : 0,
        m_entry->mCommandPath, PlainText(m_entry));
}

ZEL::String EditMenuDialog::MenuPath() const {
  // Joins menu and entry labels with a bar, as in File|Open; without an entry the result is File|,
  // without a menu |Open.
  std::u16string path = m_menu ? PlainText(m_menu).ToStdWString() : u"";
  path += u"|";
  if (m_entry) path += PlainText(m_entry).ToStdWString();
  return ZEL::String::FromStdWString(path);
}

void EditMenuDialog::CmSet() {
  // An unchanged key ends here, so CmKeyManager can call this without checking.
  if (!m_entry || m_key == m_entry->mAccel) return;
  const ZEL::String menuPath = MenuPath();
  const ZEL::String owner(kOwner);
  const DWORD packed = m_key.Packed();
  CComPtr<IZELString> a, b, c, message;
  // Every answer but S_OK counts as held, failure codes included, so the user is asked before such
  // a key is taken.
  const bool held =
      m_manager &&
      m_manager->FindHolder(0, packed, 0, owner.AsInterface(), m_entry->mCommandPath.AsInterface(),
                            DWORD(m_entry->mCommandId), &a.p, &b.p, &c.p) != S_OK;
  // S_FALSE refuses the key with a message to show, and other results than S_OK refuse it
  // silently. A missing manager gives E_FAIL, so m_manager is not null past these checks.
  const HRESULT check =
      m_manager ? m_manager->CheckKey(0, packed, DWORD(m_entry->mCommandId), owner.AsInterface(),
                                      m_entry->mCommandPath.AsInterface(), menuPath.AsInterface(),
                                      &message.p)
                : E_FAIL;
  if (check == S_FALSE) {
    const ZEL::String text = TextOf(message);
    ::MessageBoxW(GetHandle(), text.c_str(), u"Shortcut Key Manager", MB_OK | MB_ICONHAND);
    return;
  }
  if (check != S_OK) return;
  if (held) {
    // Unless the user agrees, the field is cleared and the entry keeps its key.
    if (m_manager->AskReassign(GetHandle(), packed, owner.AsInterface(),
                               m_entry->mCommandPath.AsInterface(),
                               menuPath.AsInterface()) != S_OK) {
      ::SetWindowTextW(m_keyControl->GetHandle(), u"");
      ::SetFocus(m_keyControl->GetHandle());
      return;
    }
    // The holder may lie outside the menus, so only one found in m_tree is stripped here. A result
    // other than 0 is queued as the command id of the stripped item, with no key.
    ZEL::String holderPath;
    if (m_tree.FindAccelerator(m_key, holderPath)) {
      const int32_t old = m_tree.SetAcceleratorByPath(holderPath, AccelKey{});
      if (old != 0)
        Write(VEKIds::SetMenuItemAccelOld, DWORD(old), kNoKeyPacked, ZEL::String(), ZEL::String());
    }
  }
  m_manager->RegisterKey(0, packed, DWORD(m_entry->mCommandId), owner.AsInterface(),
                         m_entry->mCommandPath.AsInterface(), menuPath.AsInterface());
  if (m_menus->GetSelIndex() >= 0 && m_items->GetSelIndex() >= 0) {
    MenuItem *selected = m_items->NodeAt(m_items->GetSelIndex());
    m_entry->mAccel = m_key;
    Write(VEKIds::SetMenuItemAccel, DWORD(selected ? selected->GetCommandId() : 0), packed,
          m_entry->mCommandPath, PlainText(m_entry));
    ::InvalidateRect(m_items->GetHandle(), nullptr, TRUE);
  }
}

// Registers the typed key if it is free, shows the manager window, reads back the entry's key and
// hands it to CmSet as if it had been typed.
void EditMenuDialog::CmKeyManager() {
  if (!m_entry) return;
  const ZEL::String menuPath = MenuPath();
  const ZEL::String owner(kOwner);
  const DWORD packed = m_key.Packed();
  DWORD key = kNoKeyPacked;
  if (m_manager) {
    CComPtr<IZELString> a, b, c, message;
    const bool held = m_manager->FindHolder(0, packed, 0, owner.AsInterface(),
                                            m_entry->mCommandPath.AsInterface(),
                                            DWORD(m_entry->mCommandId), &a.p, &b.p, &c.p) != S_OK;
    if (!held && m_manager->CheckKey(0, packed, DWORD(m_entry->mCommandId), owner.AsInterface(),
                                     m_entry->mCommandPath.AsInterface(), menuPath.AsInterface(),
                                     &message.p) == S_OK)
      m_manager->RegisterKey(0, packed, DWORD(m_entry->mCommandId), owner.AsInterface(),
                             m_entry->mCommandPath.AsInterface(), menuPath.AsInterface());
    m_manager->ShowManager(GetHandle(), ZEL::String().AsInterface(), owner.AsInterface(),
                           m_entry->mCommandPath.AsInterface());
    m_manager->GetKey(0, DWORD(m_entry->mCommandId), owner.AsInterface(),
                      m_entry->mCommandPath.AsInterface(), &key);
  }
  // The low word comes first and the high word second: 0x00740003 gives 3 and 116.
  m_key = AccelKey{int32_t(key & 0xFFFF), int32_t(key >> 16)};
  m_keyControl->UpdateText();
  CmSet();
}

void EditMenuDialog::CmOk() {
  // Keys are committed before the queued messages go out. Without a message handler on the outer
  // object the queue is not delivered, but the dialog still closes.
  if (m_manager) m_manager->Commit(0, 0xFFFF);
  if (m_local && m_outer) {
    CComPtr<IMessageHandler> target;
    if (SUCCEEDED(
            m_outer->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&target.p))) &&
        target)
      m_local->DeliverAll(target);
  }
  CloseWindow(IDOK);
}

void EditMenuDialog::CmCancel() {
  if (m_manager) m_manager->Cancel(0, 0);
  CloseWindow(IDCANCEL);
}
