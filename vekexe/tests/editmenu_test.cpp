// The menu and shortcut editor over a small tree and a scripted key manager: the messages it
// writes for the click columns, the toolbar box and Set, the reassignment of a key held by
// another entry, OK and Cancel; and the small shortcut key manager itself.
#include <gtest/gtest.h>

#include <map>

#include "framework/documents/documentinterfaces.h"
#include "framework/commands/hotkeys.h"
#include "framework/testing/documentstub.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/testing/win_testing.h"
#include "platform/win/window.h"
#include "utility/guards.h"
#include "vekexe/editmenu.h"

namespace {

// Drives the dialog through its handlers against a fake key manager, then checks the message
// counts, the entries in the dialog's own tree and the order of the manager calls. The dialog
// reaches the fake through ManagerDocument, and a test changes the fake's answers to steer what
// Set does. The fixture calls this function before it creates a message list, and the static makes
// the start happen once per process. The last two tests need no dialog and call the real
// ShortcutKeyManager directly.
void EnsureFramework() {
  static bool started = [] {
    VEK::LoadFramework();
    if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
    return true;
  }();
  (void)started;
}

// The result code is dropped, so a failed creation shows only as a null pointer; SetUp asserts on
// it before any test body runs.
CComPtr<IVEKMessageList> NewList() {
  CComPtr<IVEKMessageList> list;
  VEK::GetClassRegistry()->CreateInstance(nullptr, 0x80000002, IID_IVEKMessageList,
                                          reinterpret_cast<void **>(&list.p));
  return list;
}

// A key manager whose answers the test sets; the slots called are recorded.
class ScriptedManager final : public qv::ImmortalObject<IShortcutKeyManager> {
 public:
  // FindHolder returns holder, CheckKey returns check and AskReassign returns ask. Left at S_OK,
  // they let a new key straight through to RegisterKey.
  HRESULT holder = S_OK, check = S_OK, ask = S_OK;
  DWORD managerKey = 1;  // what GetKey answers
  // The numbers follow the methods' order in the interface after the three of IUnknown, so
  // AskReassign is 3 and Commit is 13. The two reserved methods record nothing.
  std::vector<int> slots;
  std::vector<DWORD> registered;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IShortcutKeyManager>(this, iid, out);
  }
  STDMETHODIMP AskReassign(HWND, DWORD, IZELString *, IZELString *, IZELString *) override {
    slots.push_back(3);
    return ask;
  }
  STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
  // The message pointer is left unwritten, so a refusal scripted here carries no text.
  STDMETHODIMP CheckKey(DWORD, DWORD, DWORD, IZELString *, IZELString *, IZELString *,
                        IZELString **) override {
    slots.push_back(5);
    return check;
  }
  STDMETHODIMP ShowManager(HWND, IZELString *, IZELString *, IZELString *) override {
    slots.push_back(6);
    return S_OK;
  }
  STDMETHODIMP GetKey(DWORD, DWORD, IZELString *, IZELString *, DWORD *key) override {
    slots.push_back(7);
    *key = managerKey;
    return S_OK;
  }
  // None of the three output strings is written, so the dialog learns from this fake that a key is
  // held, but not by whom.
  STDMETHODIMP FindHolder(DWORD, DWORD, DWORD, IZELString *, IZELString *, DWORD, IZELString **,
                          IZELString **, IZELString **) override {
    slots.push_back(8);
    return holder;
  }
  STDMETHODIMP RegisterKey(DWORD, DWORD key, DWORD, IZELString *, IZELString *,
                           IZELString *) override {
    slots.push_back(9);
    registered.push_back(key);
    return S_OK;
  }
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP Begin(DWORD, DWORD) override {
    slots.push_back(11);
    return S_OK;
  }
  STDMETHODIMP Cancel(DWORD, DWORD) override {
    slots.push_back(12);
    return S_OK;
  }
  STDMETHODIMP Commit(DWORD, DWORD) override {
    slots.push_back(13);
    return S_OK;
  }
};

// A document whose part of the menus' space is the manager.
class ManagerDocument final : public fwtest::DocumentStub {
 public:
  // The pointer is borrowed and may be null, which is how a test runs the dialog without a
  // manager.
  explicit ManagerDocument(IShortcutKeyManager *manager) : manager(manager) {}
  IShortcutKeyManager *manager;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // With a null manager the query falls through to the stub's own answer.
    if (iid == IID_IShortcutKeyManager && manager) {
      *out = manager;
      return S_OK;
    }
    return fwtest::DocumentStub::QueryInterface(iid, out);
  }
  // The document acts as its own child for the menu space, so a query for the key manager on that
  // child lands in QueryInterface above. Any other class id gives null and E_FAIL.
  STDMETHODIMP GetChildDocument(DWORD classId, DWORD, IDocument **child) override {
    *child = classId == EditMenuIds::MenuSpaceBase ? this : nullptr;
    return *child ? S_OK : E_FAIL;
  }
};

// The menu is handed the new entry, and the returned pointer is only for looking at it; callers
// must not delete it.
MenuEntry *Entry(Menu &menu, const char16_t *text, int32_t id, int32_t order, AccelKey accel,
                 bool image) {
  auto *e = new MenuEntry(ZEL::String(text), ZEL::String(text), ZEL::String(u"G"), order, nullptr);
  e->mCommandId = id;
  e->mCommandPath = ZEL::String::FromStdWString(u"file|" + std::u16string(text));
  e->mAccel = accel;
  e->mHasImage = image;
  menu.Insert(e);
  return e;
}

// File: Open (Ctrl+O, with image), Save (Ctrl+S), Recent (a submenu); Edit: Copy.
struct Tree {
  Menu root;
  Tree() {
    auto *file =
        new Menu(ZEL::String(u"file"), ZEL::String(u"File"), ZEL::String(u"A"), 1, nullptr);
    root.Insert(file);
    // The order values 10, 20 and 30 put Open, Save and Recent on rows 0, 1 and 2, which the tests
    // select by number. A new item placed between them would shift those rows.
    Entry(*file, u"Open", 0x5001, 10, {0x09, 'O'}, true);
    Entry(*file, u"Save", 0x5002, 20, {0x09, 'S'}, false);
    file->Insert(
        new Menu(ZEL::String(u"recent"), ZEL::String(u"Recent"), ZEL::String(u"G"), 30, nullptr));
    auto *edit =
        new Menu(ZEL::String(u"edit"), ZEL::String(u"Edit"), ZEL::String(u"B"), 2, nullptr);
    root.Insert(edit);
    Entry(*edit, u"Copy", 0x5003, 10, {0x09, 'C'}, false);
  }
};

// Searches depth first and returns the first entry with the id, or null when no submenu holds it.
// Tests that check changed keys pass the dialog's tree, because the fixture's own tree stays as
// built.
MenuEntry *FindEntry(Menu &menu, int32_t id) {
  for (MenuItem *node = menu.First(); node; node = Menu::Next(node)) {
    if (auto *entry = dynamic_cast<MenuEntry *>(node); entry && entry->mCommandId == id)
      return entry;
    if (auto *sub = dynamic_cast<Menu *>(node))
      if (MenuEntry *found = FindEntry(*sub, id)) return found;
  }
  return nullptr;
}

class EditMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureFramework();
    outer = NewList();
    ASSERT_TRUE(outer);
  }
  void TearDown() override {
    // The pointer is null when a test has already closed its dialog. Otherwise the dialog must go
    // here, before the fixture's members, since it was built on the document, the list and the
    // manager.
    if (dialog) {
      dialog->Destroy();
      delete dialog;
    }
    qv::testing::ResetWindowSystem();
  }
  // Replaces both the document and the dialog pointer without freeing an earlier dialog, so a test
  // that opens a second one must first destroy and delete the first.
  EditMenuDialog &Open(IShortcutKeyManager *manager) {
    document = std::make_unique<ManagerDocument>(manager);
    dialog = new EditMenuDialog(nullptr, u"EditMenuDlg", tree.root, outer, document.get());
    EXPECT_TRUE(dialog->Create());
    return *dialog;
  }
  // Selects the menu and item rows.
  void Select(int menu, int item) {
    dialog->MenusList().SetSelIndex(menu);
    dialog->EvMenusSelChange();
    // A negative item selects the menu alone and leaves the items list as the menu handler filled
    // it.
    if (item < 0) return;
    dialog->ItemsList().SetSelIndex(item);
    dialog->EvItemsSelChange();
  }
  DWORD Count(IVEKMessageList *list) {
    DWORD n = 0;
    list->GetCount(&n);
    return n;
  }
  Tree tree;
  ScriptedManager manager;  // outlives the dialog
  CComPtr<IVEKMessageList> outer;
  std::unique_ptr<ManagerDocument> document;
  EditMenuDialog *dialog = nullptr;
};

TEST_F(EditMenuTest, SetupListsTheMenusAndDisablesTheShortcutControls) {
  EditMenuDialog &d = Open(&manager);
  // 11 is Begin: opening the dialog asks nothing else of the manager.
  EXPECT_EQ(manager.slots, std::vector<int>{11});
  EXPECT_EQ(d.MenusList().GetCount(), 2);
  for (int id : {EditMenuIds::Toolbar, EditMenuIds::Label, EditMenuIds::Set, EditMenuIds::Key,
                 EditMenuIds::Manager})
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(d.GetHandle(), id))) << id;
  Select(0, 0);  // File, Open (with an image)
  EXPECT_EQ(d.ItemsList().GetCount(), 3);
  EXPECT_EQ(d.CurrentEntry()->mCommandId, 0x5001);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(d.GetHandle(), EditMenuIds::Toolbar)));
  EXPECT_EQ(d.CapturedKey(), (AccelKey{0x09, 'O'}));
  // A submenu row disables the shortcut controls and keeps the current entry.
  Select(0, 2);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(d.GetHandle(), EditMenuIds::Set)));
  EXPECT_EQ(d.CurrentEntry()->mCommandId, 0x5001);
}

TEST_F(EditMenuTest, TheClickColumnsToggleShownAndLock) {
  EditMenuDialog &d = Open(&manager);
  Select(0, 0);
  MenuEntry *open = d.CurrentEntry();
  // State carries over from row to row. Clicks at 19 and 0 toggle shown, those at 21 and 39 toggle
  // the lock, and 20 and 40 fall on the column edges and change nothing.
  struct Case {
    int x;
    bool shown, locked;
  } cases[] = {{19, false, false}, {20, false, false}, {21, false, true},
               {39, false, false}, {40, false, false}, {0, true, false}};
  for (const Case &c : cases) {
    d.ItemsList().EvLButtonUp(c.x);
    EXPECT_EQ(open->mShown, c.shown) << c.x;
    EXPECT_EQ(open->mLocked, c.locked) << c.x;
  }
  // Four of the six clicks toggled something, and each of those wrote one message.
  EXPECT_EQ(Count(d.LocalList()), 4u);
  // A lock click on a submenu row does nothing.
  d.ItemsList().SetSelIndex(2);
  // Open is still the current entry, so the unchanged count shows that a click goes by the
  // selected row and not by the current entry.
  d.ItemsList().EvLButtonUp(30);
  EXPECT_EQ(Count(d.LocalList()), 4u);
  // The tree given is not changed: the dialog works on its copy.
  EXPECT_FALSE(static_cast<MenuEntry *>(static_cast<Menu *>(tree.root.First())->First())->mLocked);
}

TEST_F(EditMenuTest, SetWritesOnlyAChangedKeyThatTheManagerAllows) {
  EditMenuDialog &d = Open(&manager);
  Select(0, 1);  // Save, Ctrl+S
  d.CmSet();     // the same key
  EXPECT_EQ(Count(d.LocalList()), 0u);
  // An unchanged key ends Set before the manager is consulted, so Begin is still the only call.
  EXPECT_EQ(manager.slots, std::vector<int>{11});

  // Backspace in the key control: no key; Set clears the shortcut.
  d.CapturedKey() = AccelKey{};
  d.CmSet();
  // An empty key reaches the manager as 1, not 0.
  EXPECT_EQ(manager.registered, std::vector<DWORD>{1});
  EXPECT_EQ(d.CurrentEntry()->mAccel, AccelKey{});
  EXPECT_EQ(Count(d.LocalList()), 1u);

  // Refused quietly by another failure: nothing changes.
  manager.check = E_FAIL;
  d.CapturedKey() = AccelKey{0x09, 'K'};
  d.CmSet();
  EXPECT_EQ(Count(d.LocalList()), 1u);
  EXPECT_EQ(d.CurrentEntry()->mAccel, AccelKey{});
}

TEST_F(EditMenuTest, AReassignedKeyWritesTheOldHolderOnlyWhenTheTreeHadOne) {
  // The fake now reports every key as held, so the difference between the cases comes from the
  // tree: C belongs to Copy there, while Q belongs to no entry.
  manager.holder = S_FALSE;  // held elsewhere
  EditMenuDialog &d = Open(&manager);
  Select(0, 1);                           // Save
  d.CapturedKey() = AccelKey{0x09, 'C'};  // Edit|Copy's key
  d.CmSet();
  EXPECT_EQ(Count(d.LocalList()), 2u);  // SetMenuItemAccelOld for Copy, SetMenuItemAccel
  EXPECT_EQ(FindEntry(d.Tree(), 0x5003)->mAccel, AccelKey{});
  EXPECT_EQ(FindEntry(d.Tree(), 0x5002)->mAccel, (AccelKey{0x09, 'C'}));

  // Held by something outside the tree: SetMenuItemAccel alone.
  d.CapturedKey() = AccelKey{0x09, 'Q'};
  d.CmSet();
  EXPECT_EQ(Count(d.LocalList()), 3u);

  // The user keeps the holder's key: nothing more.
  manager.ask = S_FALSE;
  d.CapturedKey() = AccelKey{0x09, 'W'};
  d.CmSet();
  EXPECT_EQ(Count(d.LocalList()), 3u);
}

TEST_F(EditMenuTest, WithoutAManagerSetDoesNothing) {
  EditMenuDialog &d = Open(nullptr);
  Select(0, 1);
  d.CapturedKey() = AccelKey{0x09, 'K'};
  d.CmSet();
  EXPECT_EQ(Count(d.LocalList()), 0u);
  d.CmKeyManager();
  EXPECT_EQ(Count(d.LocalList()), 0u);
}

TEST_F(EditMenuTest, OkHandsTheMessagesOnAndCancelDropsThem) {
  {
    EditMenuDialog &d = Open(&manager);
    Select(0, 0);
    d.ItemsList().EvLButtonUp(5);
    d.CmCancel();
    EXPECT_EQ(Count(outer), 0u);
    EXPECT_EQ(manager.slots.back(), 12);
    // The next Open replaces the document this dialog was built on, so the dialog has to go first.
    // Clearing the pointer keeps TearDown from deleting it twice if that Open fails early.
    dialog->Destroy();
    delete dialog;
    dialog = nullptr;
  }
  EditMenuDialog &d = Open(&manager);
  Select(0, 0);
  d.ItemsList().EvLButtonUp(5);
  d.ItemsList().EvLButtonUp(25);
  d.CmOk();
  EXPECT_EQ(Count(outer), 2u);
  // The recorded calls run on across both dialogs, so only the last one is compared.
  EXPECT_EQ(manager.slots.back(), 13);
}

TEST_F(EditMenuTest, TheManagersWindowsKeyIsSetLikeATypedOne) {
  // The key sits in the high word and the modifiers in the low word, which is why this reads back
  // as the pair 0x09 and M below.
  manager.managerKey = 'M' << 16 | 0x09;
  EditMenuDialog &d = Open(&manager);
  Select(1, 0);  // Edit|Copy
  d.CmKeyManager();
  EXPECT_EQ(d.CurrentEntry()->mAccel, (AccelKey{0x09, 'M'}));
  EXPECT_EQ(Count(d.LocalList()), 1u);
  // The typed key first, the manager's window, its key read back, then Set with it.
  EXPECT_EQ(manager.slots, (std::vector<int>{11, 8, 5, 9, 6, 7, 8, 5, 9}));
}

// The dialog as drawn: File's entries, Open hidden and selected, Save locked, each with its
// shortcut; compared with a reference image.
TEST_F(EditMenuTest, Screenshot) {
  GdiplusStarter::Instance();
  EditMenuDialog &d = Open(&manager);
  ::ShowWindow(d.GetHandle(), SW_SHOW);
  Select(0, 1);
  d.ItemsList().EvLButtonUp(30);  // Save locked
  // Open is picked last so that it is the selected row in the picture.
  Select(0, 0);
  d.ItemsList().EvLButtonUp(5);  // Open hidden
  ::RedrawWindow(d.GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  qv::testing::PumpUntilIdle();
  // An empty text means the window matches the reference; any other text fails the test.
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                d.GetHandle(), std::string(QV_VEKEXE_DATA) + "/editmenu.png", "qv-vekexe-editmenu"),
            "");
}

// ---- The small shortcut key manager

TEST(ShortcutKeyManager, KeysArePendingUntilCommitAndReadAsHotkeys) {
  ShortcutKeyManager *manager = new ShortcutKeyManager(nullptr);
  const ZEL::String owner(u"Menus"), open(u"File|&Open"), save(u"file|save");
  // With O as 0x4F this packs to 0x004F0009.
  const DWORD ctrlO = 'O' << 16 | 0x09;
  manager->Begin(0, 0);
  EXPECT_EQ(manager->RegisterKey(0, ctrlO, 1, owner.AsInterface(), open.AsInterface(), nullptr),
            S_OK);
  DWORD key = 0;
  // A registered key can be read back before Commit.
  manager->GetKey(0, 1, owner.AsInterface(), open.AsInterface(), &key);
  EXPECT_EQ(key, ctrlO);
  // Another command asking for the key finds its holder.
  EXPECT_NE(manager->FindHolder(0, ctrlO, 0, owner.AsInterface(), save.AsInterface(), 2, nullptr,
                                nullptr, nullptr),
            S_OK);
  // A command that asks for the key it already holds is no conflict, unlike the other command
  // above.
  EXPECT_EQ(manager->FindHolder(0, ctrlO, 0, owner.AsInterface(), open.AsInterface(), 1, nullptr,
                                nullptr, nullptr),
            S_OK);
  manager->Cancel(0, 0);
  manager->GetKey(0, 1, owner.AsInterface(), open.AsInterface(), &key);
  // After Cancel the key reads as 1, the value for no key.
  EXPECT_EQ(key, 1u);
  manager->Begin(0, 0);
  manager->RegisterKey(0, ctrlO, 1, owner.AsInterface(), open.AsInterface(), nullptr);
  manager->Commit(0, 0xFFFF);
  EXPECT_EQ(manager->Committed().size(), 1u);
  manager->Release();
}

TEST(ShortcutKeyManager, TypingKeysAreRefusedWithAReason) {
  ShortcutKeyManager manager(nullptr);
  // A letter is refused with 0x01 or 0x05 in the low word and passes with 0x09 or 0x11, while key
  // 0x70 passes even with 0x01. The value 1 alone means no key and is accepted, but 0x09 without a
  // key is refused.
  struct Case {
    DWORD key;
    HRESULT result;
  } cases[] = {{'A' << 16 | 0x01, S_FALSE},
               {'A' << 16 | 0x05, S_FALSE},
               {' ' << 16 | 0x01, S_FALSE},
               {'A' << 16 | 0x09, S_OK},
               {'A' << 16 | 0x11, S_OK},
               {0x70 << 16 | 0x01, S_OK},
               {1, S_OK},
               {0x09, S_FALSE}};
  for (const Case &c : cases) {
    // A fresh pointer for each case, so a message from an earlier refusal cannot satisfy the check
    // below.
    CComPtr<IZELString> message;
    EXPECT_EQ(manager.CheckKey(0, c.key, 1, nullptr, nullptr, nullptr, &message.p), c.result)
        << std::hex << c.key;
    EXPECT_EQ(message != nullptr, c.result == S_FALSE);
  }
}

}  // namespace
