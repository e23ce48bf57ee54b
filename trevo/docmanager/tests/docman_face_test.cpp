// The document manager's framework face, its base's stubs, the macro save-as dialog's rules
// and the manager's event table.
#include <sys/stat.h>

#include <fstream>

#include "framework/testing/observerstubs.h"
#include "platform/kernel/file.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/win/menu.h"
#include "messages/macro/macro.h"
#include "messages/macro/macrorecorder.h"
#include "trevo/docmanager/documentclass.h"
#include "trevo/docmanager/doctemplates.h"
#include "trevo/docmanager/doctypes.h"
#include "trevo/docmanager/macrosaveas.h"
#include "trevo/docmanager/trevodocman.h"
#include "trevo/document/trevodocument.h"
#include "trevo/saving/docsave.h"
#include "trevo/testing/docman_fixtures.h"
#include "trevo/testing/recording_fixture.h"
#include "trevo/testing/records_fixture.h"
#include "trevodoccore/diskbuffers.h"
#include "vekexe/statusbar.h"

using namespace dmtest;

namespace {

// The casts answer null for a null document or one of another class, and a document without a data
// object gives null too, so callers can compare the result directly.
IDocument *Face(owl::TDocument *doc) {
  auto *trevo = dynamic_cast<DTrevoDocument *>(doc);
  return trevo && trevo->DataInfo() ? trevo->DataInfo()->DocumentInterface() : nullptr;
}

// Makes a one-character file under the test directory. The directory may be there from an earlier
// call, so the result of mkdir is not looked at. The content is no recording, so a test built on
// it can depend on the name and the existence alone.
std::string MakeFile(const std::string &name) {
  const std::string dir = ::testing::TempDir() + "qv_docman/";
  ::mkdir(dir.c_str(), 0700);
  const std::string path = dir + name;
  std::ofstream(path) << "x";
  return path;
}

ZEL::String U(const std::string &s) { return ZEL::String::FromUtf8(s); }

}  // namespace

// ---------------------------------------------------------------------------------------
// The base's faces and stubs

TEST_F(ManagerTest, FacesAndTheSlotsThatDoNothing) {
  IDocManager *face = manager.get();
  // Each face must be reachable from the IDocManager pointer; the CComPtr gives its reference back
  // at the end of each round, so the loop leaves the count as it found it.
  for (const IID *iid : {&IID_IDocManager, &IID_IVEKCommandHandler, &IID_ISubject, &IID_IObserver,
                         &IID_ITrevoDocManager}) {
    CComPtr<IUnknown> got;
    EXPECT_EQ(face->QueryInterface(*iid, reinterpret_cast<void **>(&got.p)), S_OK);
  }
  // The count only counts: the application owns the manager.
  face->AddRef();
  face->Release();
  // One Release more than AddRef brings the count to 0, and the manager is still called on the
  // next lines: reaching 0 must not delete it.
  EXPECT_EQ(face->Release(), 0u);
  // 0x80004001 is E_NOTIMPL, the answer each of these reserved slots must give.
  for (HRESULT hr : {face->Reserved4(), face->Reserved6(), face->Reserved11(), face->Reserved15(),
                     face->Reserved18(), face->Reserved21()})
    EXPECT_EQ(hr, static_cast<HRESULT>(0x80004001));
}

namespace {
// A handler with nothing of its own, used to count the reference the root holds on a child.
class Leaf : public MessageHandler {};
}  // namespace

// The root handler exists as long as the manager does: it is its own target, it holds a counted
// reference on a child, and it is no longer found once the manager is gone.
TEST_F(ManagerTest, TheDocumentsRootLivesWithTheManager) {
  MessageHandler *root = DocumentsRootHandler();
  ASSERT_NE(root, nullptr);
  CComPtr<IMessageHandler> target;
  root->GetTarget(&target.p);
  EXPECT_EQ(target, root->AsHandler());
  // The test's own reference on the target goes before the manager is destroyed.
  target.Release();
  CComPtr<Leaf> leaf;
  // Setting the raw member takes no reference, so the AddRef below supplies the one that the
  // CComPtr releases at the end.
  leaf.p = new Leaf();
  leaf.p->AddRef();
  ASSERT_EQ(root->AddHandler(leaf), S_OK);
  // Read after AddHandler, so the number includes the root's reference; the drop by one after the
  // reset is that reference.
  const ULONG held = leaf->RefCount();
  manager.reset();
  EXPECT_EQ(DocumentsRootHandler(), nullptr);
  EXPECT_EQ(leaf->RefCount(), held - 1);  // the root let its child go
}

TEST_F(ManagerTest, DocumentsHangUnderTheRootAndStillSendToThemselves) {
  MessageHandler *root = DocumentsRootHandler();
  ASSERT_NE(root, nullptr);
  auto *first = dynamic_cast<DTrevoDocument *>(NewDocument());
  auto *second = dynamic_cast<DTrevoDocument *>(NewDocument());
  ASSERT_TRUE(first && second);
  // The children stand in the order the documents were made, which the index checks below rely on.
  ASSERT_EQ(root->ChildCount(), 2u);
  EXPECT_EQ(root->Child(0), first->AsHandler());
  EXPECT_EQ(root->Child(1), second->AsHandler());
  // A document's own messages never reach another document first.
  EXPECT_EQ(first->GetRawTarget(), first->AsHandler());
  EXPECT_EQ(second->GetRawTarget(), second->AsHandler());
  // Closing takes the document out from under the root, so the second one moves from index 1 to
  // index 0.
  EXPECT_EQ(manager->DoFileCloseHR(first), S_OK);
  ASSERT_EQ(root->ChildCount(), 1u);
  EXPECT_EQ(root->Child(0), second->AsHandler());
}

// Looks the commands up through the command class by id and menu text, then checks that they have
// no owner, which keys they carry, and that the group reports having shortcuts.
TEST_F(ManagerTest, NewOpenAndCloseAreCommandsOfTheManagersSpace) {
  ASSERT_NE(manager->CommandGroup(), nullptr);
  IVEKCommandClass *commands = VEK::GetCommandClass();
  ASSERT_NE(commands, nullptr);
  struct Case {
    WORD number;
    const char16_t *menu;
  } cases[] = {{0, u"&New"}, {6, u"&Open..."}, {4, u"&Close"}};
  // The command of a number and menu text (the menu groups, of number 0 too, share New's id).
  auto find = [&](WORD number, const char16_t *menu) {
    CComPtr<IVEKEnumCommand> all;
    commands->EnumCommands(nullptr, &all.p);
    CComPtr<IVEKCommand> found;
    // Next hands out a counted reference, and the loop's step releases it for each command,
    // matching or not.
    for (IVEKCommand *c = nullptr; all && all->Next(1, &c, nullptr) == S_OK; c->Release()) {
      DWORD id = 0;
      ZEL::String text;
      c->GetId(&id);
      c->GetMenuText(text.Out());
      // The first match is kept and the loop runs on; a break here would skip the Release in the
      // loop's step.
      if (!found && id == Trevo::ManagerCommandId(number) && text.ToStdWString() == menu)
        found = c;
    }
    return found;
  };
  for (const Case &c : cases) {
    CComPtr<IVEKCommand> command = find(c.number, c.menu);
    ASSERT_NE(command, nullptr) << c.number;
    // No owner: the manager's commands show in every context, whatever view is current.
    CComPtr<IUnknown> owner;
    command->GetOwner(0, &owner.p);
    EXPECT_EQ(owner.p, nullptr) << c.number;
  }
  // New and Open take Ctrl+N and Ctrl+O, their default keys; a command with a key marks the
  // group.
  for (const Case &c : {cases[0], cases[1]}) {
    CComPtr<IVEKCommand> keyed = find(c.number, c.menu);
    ASSERT_NE(keyed, nullptr);
    DWORD key = 0;
    keyed->GetShortcut(&key);
    // The key's letter is in the high word of the shortcut, so it is shifted down before it is
    // compared with 'N' or 'O'.
    EXPECT_EQ(key >> 16, DWORD(c.number == 0 ? 'N' : 'O')) << c.number;
  }
  // New and Open already carry keys, so the group answers true here, and adding one more keyed
  // command must leave that as it is.
  EXPECT_TRUE(manager->CommandGroupHasShortcuts());
  const ZEL::String path(u"File|&Keyed^CREATE_9"), text(u"&Keyed"), none;
  CComPtr<IVEKCommand> keyed;
  // The shortcut 0x00530008 has a nonzero high word, the part that held the letter in the check
  // above, so this counts as a command with a key.
  ASSERT_EQ(commands->CreateCommand(Trevo::ManagerCommandId(31), path.AsInterface(),
                                    text.AsInterface(), none.AsInterface(), 0x00530008, nullptr,
                                    none.AsInterface(), none.AsInterface(), none.AsInterface(), 2,
                                    nullptr, nullptr, 0, &keyed.p),
            S_OK);
  manager->AddToCommandGroup(keyed);
  EXPECT_TRUE(manager->CommandGroupHasShortcuts());
}

TEST_F(ManagerTest, TheMasterDiskBufferAndTheRequests) {
  // mkdtemp writes the final name into this array, so it has to be a writable buffer and not a
  // pointer to a literal.
  char folder[] = "/tmp/qv_docman_buffers-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // The root is set before the buffer is opened, so that the buffer's files land in the temporary
  // folder.
  Trevo::SetDiskBufferRoot(ZEL::String::FromUtf8(folder));
  EXPECT_EQ(manager->OpenMasterDiskBuffer(true), 0);
  EXPECT_FALSE(manager->StartSampling());
  EXPECT_TRUE(manager->HasMasterDiskBuffer());
  // The manager goes first, while its folder still exists; then the root is put back to empty and
  // the folder is removed.
  manager.reset();
  Trevo::SetDiskBufferRoot(ZEL::String());
  (void)!system((std::string("rm -rf '") + folder + "'").c_str());
  // The requests below need a manager without a master buffer, so a new one is made and the
  // application is pointed at it in place of the destroyed one.
  manager = std::make_unique<TestDocMan>(owl::dmMDI, &app, head);
  app.manager = manager.get();
  CComPtr<IStorage> storage;
  ZEL::String path;
  // Nothing to recover is no error: S_FALSE, with the storage null and the path empty.
  EXPECT_EQ(manager->GetRecoveryDiskBuffer(&storage.p, path.Out(), nullptr), S_FALSE);
  EXPECT_EQ(storage, nullptr);
  EXPECT_TRUE(path.IsEmpty());
  // The storage out is required; a null one is refused even though the path out is given.
  EXPECT_EQ(manager->GetRecoveryDiskBuffer(nullptr, path.Out(), nullptr), E_INVALIDARG);
  DWORD mode = 7;
  EXPECT_EQ(manager->GetPendingDocRequest(&mode, nullptr), E_INVALIDARG);
  DiskBufferSettings settings;
  // Set to false first, so that the true read back must have been written by the call.
  settings.regularUpdate = false;
  EXPECT_EQ(manager->GetDiskBufferSettings(&settings), 0);
  EXPECT_TRUE(settings.regularUpdate);
}

TEST_F(ManagerTest, IsShuttingDownFollowsTheFlags) {
  // The variable starts as the opposite of the expected answer, so each check also shows that the
  // call wrote it. The result and the out value must agree: S_FALSE with FALSE, S_OK with TRUE.
  VARIANT_BOOL down = VARIANT_TRUE;
  EXPECT_EQ(manager->IsShuttingDown(&down), S_FALSE);
  EXPECT_EQ(down, VARIANT_FALSE);
  manager->SetTerminating(true);
  EXPECT_EQ(manager->IsShuttingDown(&down), S_OK);
  EXPECT_EQ(down, VARIANT_TRUE);
}

// ---------------------------------------------------------------------------------------
// Opening and making documents

TEST_F(ManagerTest, OpenDocumentOnAMissingFile) {
  const ZEL::String missing(u"/tmp/qv_docman_missing/none.zeltvo");
  CComPtr<IDocument> doc;
  // With bit 31 a missing file is answered with S_FALSE, a null document and no message box.
  EXPECT_EQ(manager->OpenDocument(missing.AsInterface(), 0, 0x80000000, &doc.p, nullptr), S_FALSE);
  EXPECT_EQ(doc, nullptr);
  EXPECT_TRUE(app.boxes.empty());
  // Without bit 31 the open goes on and fails with the manager's error report.
  EXPECT_EQ(manager->OpenDocument(missing.AsInterface(), 0, 0, &doc.p, nullptr), E_FAIL);
  // One box in all: it comes from the second call, since the first was checked to show none.
  EXPECT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(manager->GetDocumentCount(), 0);
  // No template for the path.
  EXPECT_EQ(manager->OpenDocument(ZEL::String(u"/x.txt").AsInterface(), 0, 0, &doc.p, nullptr),
            E_FAIL);
}

TEST_F(ManagerTest, OpenDocumentFindsAnOpenOneFirst) {
  TrevoDataDocTemplate *plain = MakeTemplate(head, u"*.zeltvo", u"zeltvo", 0);
  manager->AttachTemplate(*plain);
  // The document is made under this path directly and the test writes no such file, so the open
  // below can succeed only by finding it among the open documents.
  owl::TDocument *open = manager->CreateDoc(plain, u"/tmp/qv_dm/open.zeltvo");
  ASSERT_NE(open, nullptr);
  CComPtr<IDocument> doc;
  // With an owner (0x10000000) and quietly (0x40000000); both hold for the call only.
  EXPECT_EQ(manager->OpenDocument(ZEL::String(u"/tmp/qv_dm/open.zeltvo").AsInterface(), 0,
                                  0x58000000, &doc.p, reinterpret_cast<HWND>(0x42)),
            S_FALSE);
  EXPECT_EQ(manager->DialogOwner(), nullptr);
  // S_FALSE together with a document means that it was found and not made; the count of 1 below
  // confirms that no second one was opened.
  EXPECT_EQ(doc, Face(open));
  EXPECT_EQ(manager->GetDocumentCount(), 1);
  EXPECT_FALSE(manager->OpeningQuietly());
}

TEST_F(ManagerTest, OpenDocumentWithCreateAnyDocLeavesTheOutUntouched) {
  // A marker address that must never be followed. It is held in a plain pointer because a CComPtr
  // would call Release on it.
  IDocument *untouched = reinterpret_cast<IDocument *>(0x1234);
  EXPECT_EQ(manager->OpenDocument(nullptr, owl::dtNewDoc, 0x20000000, &untouched, nullptr), S_OK);
  EXPECT_EQ(untouched, reinterpret_cast<IDocument *>(0x1234));
  // The document was made all the same, so the flag affects what the caller gets back and not the
  // making itself.
  EXPECT_EQ(manager->GetDocumentCount(), 1);
}

TEST_F(ManagerTest, NewDocumentsWithAMode) {
  CComPtr<IDocument> doc;
  // Mode 0 with the manager itself as the second argument must fail and leave neither a document
  // nor an out value. The final count of 2 relies on this call having added nothing.
  EXPECT_EQ(
      manager->CreateNewDocumentWithMode(0, static_cast<IDocManager *>(manager.get()), &doc.p),
      E_FAIL);
  EXPECT_EQ(doc, nullptr);
  EXPECT_EQ(manager->GetDocumentCount(), 0);
  EXPECT_EQ(manager->CreateNewDocumentWithMode(0x40000000, nullptr, &doc.p), S_OK);
  ASSERT_NE(doc, nullptr);
  // The mode is pending during the call alone; if it stayed set, the next document would be made
  // with it too.
  EXPECT_EQ(manager->PendingDocMode(), 0u);
  auto *made = static_cast<DTrevoDocument *>(manager->GetDocList().back());
  EXPECT_EQ(made->Automation(), nullptr);  // bit 30: no automation object
  // The next call writes through the address of the raw pointer, which releases nothing, so the
  // held reference has to be dropped here.
  doc.Release();
  EXPECT_EQ(manager->CreateNewDocument(nullptr, &doc.p), S_OK);
  EXPECT_NE(doc, nullptr);
  EXPECT_EQ(manager->GetDocumentCount(), 2);
}

// Three documents are walked with the COM enumerator rules: a short read gives S_FALSE and the
// number copied, and a read of several items needs somewhere to put that number.
TEST_F(ManagerTest, EnumeratorsAndCounts) {
  for (int i = 0; i < 3; ++i) ASSERT_NE(NewDocument(), nullptr);
  DWORD count = 0;
  EXPECT_EQ(manager->GetDocumentCount(&count), S_OK);
  EXPECT_EQ(count, 3u);
  CComPtr<IEnumDocuments> items;
  ASSERT_EQ(manager->EnumDocuments(&items.p), S_OK);
  EXPECT_EQ(items->Skip(1), S_OK);
  IDocument *got[3] = {};
  // The 9 is a value the call cannot mean, so the 2 checked below must have been written.
  ULONG copied = 9;
  // After Skip(1) two of the three are left, so asking for 3 gives S_FALSE with 2 copied, the
  // first being the document at index 1.
  EXPECT_EQ(items->Next(3, got, &copied), S_FALSE);
  EXPECT_EQ(copied, 2u);
  EXPECT_EQ(got[0], Face(manager->GetDocList()[1]));
  // Next gave counted references into a raw array, so they are released by hand.
  for (ULONG i = 0; i < copied; ++i) got[i]->Release();
  items->Reset();
  // Skipping 5 of 3 stops at the end with S_FALSE, and the Next that follows finds nothing there.
  EXPECT_EQ(items->Skip(5), S_FALSE);
  EXPECT_EQ(items->Next(1, got, &copied), S_FALSE);
  EXPECT_EQ(copied, 0u);
  // A null count is refused here because, with more than one item asked for, the caller could not
  // tell how many were filled.
  EXPECT_EQ(items->Next(2, got, nullptr), E_POINTER);

  CComPtr<IUnknown> kinds;
  // The kinds come back as a plain IUnknown, and the caller must ask for the enumerator's
  // interface itself.
  ASSERT_EQ(manager->EnumFileKinds(0, &kinds.p), S_OK);
  CComPtr<IEnumDocFileDescr> kindList;
  EXPECT_EQ(kinds->QueryInterface(IID_IEnumDocFileDescr, reinterpret_cast<void **>(&kindList.p)),
            S_OK);
}

TEST_F(ManagerTest, FindCloseForgetAndSave) {
  owl::TDocument *doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  IDocument *face = Face(doc);
  CComPtr<IDocument> found;
  // The cast picks the overload that takes a path. With a null path the one open document is
  // found.
  EXPECT_EQ(manager->FindDocument(static_cast<IZELString *>(nullptr), &found.p), S_OK);
  EXPECT_EQ(found, face);
  found.Release();
  EXPECT_EQ(manager->FindDocument(ZEL::String(u"/nowhere.zeltvo").AsInterface(), &found.p), E_FAIL);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(manager->SaveDocument(face), E_FAIL);
  // The manager is a valid COM object but no document, which gives E_INVALIDARG; a real document
  // that cannot be saved gives E_FAIL, as on the line before.
  EXPECT_EQ(manager->SaveDocument(static_cast<IDocManager *>(manager.get())), E_INVALIDARG);
  manager->SetActiveDocument(face);
  CComPtr<IDocument> active;
  manager->GetActiveDocument(&active.p);
  EXPECT_EQ(active, face);
  // The test's reference on the active document is dropped before the manager is told that the
  // document is gone.
  active.Release();
  // DocumentGone makes the manager forget the active document but does not close it: CloseDocument
  // still works on it afterwards, and the count reaches 0 only then.
  EXPECT_EQ(manager->DocumentGone(face), S_OK);
  EXPECT_EQ(manager->ActiveDocument(), nullptr);
  EXPECT_EQ(manager->CloseDocument(static_cast<IDocManager *>(manager.get())), E_INVALIDARG);
  EXPECT_EQ(manager->CloseDocument(face), S_OK);
  EXPECT_EQ(manager->GetDocumentCount(), 0);
}

TEST_F(ManagerTest, WhichFilesAreDocumentFiles) {
  struct Case {
    std::string name;
    bool exists;
    VARIANT_BOOL answer;
  } cases[] = {
      {"run.zeltvo", true, VARIANT_TRUE}, {"RUN.ZELSET", true, VARIANT_TRUE},
      {"old.zeldat", true, VARIANT_TRUE},  // the recording template opens it
      {"notes.txt", true, VARIANT_FALSE}, {"gone.zeltvo", false, VARIANT_FALSE},
  };
  for (const Case &c : cases) {
    // A name that should not exist is placed in a directory this test never makes, so a file left
    // by another run cannot change the answer.
    const std::string path = c.exists ? MakeFile(c.name) : ::testing::TempDir() + "qv_no/" + c.name;
    // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so an answer that was not written would fail
    // both kinds of row.
    VARIANT_BOOL answer = 7;
    EXPECT_EQ(manager->IsDocumentFile(U(path).AsInterface(), &answer), S_OK);
    EXPECT_EQ(answer, c.answer) << c.name;
  }
  VARIANT_BOOL answer;
  // A missing path or a missing answer pointer is an invalid argument, unlike a missing file,
  // which is S_OK with FALSE.
  EXPECT_EQ(manager->IsDocumentFile(nullptr, &answer), E_INVALIDARG);
  EXPECT_EQ(manager->IsDocumentFile(ZEL::String(u"/x").AsInterface(), nullptr), E_INVALIDARG);
}

// ---------------------------------------------------------------------------------------
// The open dialog through the framework face

TEST_F(ManagerTest, AppendKindOfTheChosenFile) {
  std::u16string pick;
  manager->openDialog = [&](owl::TDvOpenSaveData &data, const WCHAR *caption) {
    EXPECT_EQ(std::u16string(caption), u"File Append");
    data.SetFileName(pick.c_str());
    return IDOK;
  };
  CComPtr<IDocFileDescr> kind;
  pick = u"/data/run.zeltvo";
  // The template of the chosen file has no class id yet, and without one the query fails even
  // though the dialog was confirmed.
  EXPECT_EQ(manager->QueryAppendFileKind(nullptr, &kind.p), E_FAIL);  // no "clsid"
  struct Case {
    const char16_t *clsid;
    bool kind;
  } cases[] = {
      {u"{84E2F6BA-3A5A-45e7-B5D4-9B365EC52C17}", true},  // the template's own class id
      {u"{1B2662FA-C9B5-431c-9EB2-C403DB27FD8D}", true},
      {u"{00000000-0000-0000-0000-000000000001}", false},
  };
  for (const Case &c : cases) {
    // The class id is set on the recording template, the one the chosen ".zeltvo" path belongs to.
    // An id with no known kind is still S_OK, with a null kind, so callers must check the pointer
    // as well as the result.
    recording->GetRegList().Set("clsid", c.clsid);
    kind.Release();
    EXPECT_EQ(manager->QueryAppendFileKind(nullptr, &kind.p), S_OK);
    EXPECT_EQ(kind != nullptr, c.kind) << std::string(c.clsid, c.clsid + 10);
  }
  // Cancel gives E_FAIL, the same result as a missing class id.
  manager->openDialog = [](owl::TDvOpenSaveData &, const WCHAR *) { return IDCANCEL; };
  EXPECT_EQ(manager->QueryAppendFileKind(nullptr, &kind.p), E_FAIL);
}

TEST_F(ManagerTest, OpenPathRunsTheDialogWithTheCaptionAndOwner) {
  // A made-up handle: no window stands behind it, and the test does nothing but compare it.
  const HWND owner = reinterpret_cast<HWND>(0x42);
  HWND seen = nullptr;
  manager->openDialog = [&](owl::TDvOpenSaveData &data, const WCHAR *caption) {
    EXPECT_EQ(std::u16string(caption), u"Pick");
    // The owner can be read only while the dialog runs, so it is noted here and compared
    // afterwards, when the manager must have cleared it again.
    seen = manager->DialogOwner();
    // The types in the dialog are the templates offered for opening.
    EXPECT_EQ(data.GetTmplCount(), 2);
    data.SetFileName(u"/data/set.zelset");
    // The filter index counts from 1, so 2 is the second of the two templates, the settings one,
    // which must carry the selected flag afterwards.
    data.FilterIndex = 2;
    return IDOK;
  };
  ZEL::String path;
  EXPECT_EQ(manager->QueryOpenPath(nullptr, owner, ZEL::String(u"Pick").AsInterface(), path.Out()),
            S_OK);
  EXPECT_EQ(path.ToStdWString(), u"/data/set.zelset");
  EXPECT_EQ(seen, owner);
  EXPECT_EQ(manager->DialogOwner(), nullptr);
  // The chosen type is remembered as the selected template.
  EXPECT_TRUE(settings->IsFlagSet(owl::dtSelected));
  // The flag marks a single template: choosing the settings type must leave the recording template
  // without it.
  EXPECT_FALSE(recording->IsFlagSet(owl::dtSelected));
}

// ---------------------------------------------------------------------------------------
// The macro save-as dialog

namespace {

// The running dialog, found by a timer: the clicks go to the child panel's buttons, the
// panel's state is read back, then a name is typed and OK or Cancel pressed.
struct MacroScript {
  // The test fills this struct by position with the clicks, the button and the name, so these
  // three fields must stay first and in this order.
  std::vector<int> clicks;
  int button = IDOK;
  std::u16string name;
  // Set once the panel has been reached, so that a script that never ran is told apart from a
  // panel in a wrong state.
  bool found = false;
  std::string state;  // per control: C/c checked or not and enabled, X/x disabled, '-' hidden
};
// A timer callback gets no pointer to the caller's data, so the script is passed through this
// global.
MacroScript g_macro;

// Plays the script from inside the dialog's modal loop. While the dialog is not up yet it returns
// with the timer running and is called again; once the window is found it stops the timer first,
// so that the clicks are played once and not again on the next tick.
void RunMacroScript(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dialog = qv::testing::FindWindowByText(nullptr, nullptr, u"Save As");
  if (!dialog) return;
  ::KillTimer(nullptr, id);
  HWND panel = nullptr;
  // The panel has no name to search for, so it is recognised as the child window that holds the
  // Append button.
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child && !panel;
       child = ::GetWindow(child, GW_HWNDNEXT))
    if (::GetDlgItem(child, MacroSaveAsDialog::kAppend)) panel = child;
  if (!panel) return;
  g_macro.found = true;
  // SendMessage returns after the click has been handled, so each click meets the state left by
  // the one before it, and the state below is read after the last one.
  for (int control : g_macro.clicks) ::SendMessageW(::GetDlgItem(panel, control), BM_CLICK, 0, 0);
  using M = MacroSaveAsDialog;
  for (int control :
       {M::kSaveSelection, M::kUniqueNumber, M::kTime, M::kDate, M::kOverwrite, M::kAppend}) {
    HWND item = ::GetDlgItem(panel, control);
    const bool checked = ::SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // Visibility is asked first, so a hidden control gives '-' whether or not it is checked. The
    // letters follow the order of the control list above, and the state text of each case must use
    // the same order.
    g_macro.state += !::IsWindowVisible(item)  ? '-'
                     : ::IsWindowEnabled(item) ? (checked ? 'C' : 'c')
                                               : (checked ? 'X' : 'x');
  }
  ::SetWindowTextW(::GetDlgItem(dialog, 0x480), g_macro.name.c_str());  // the name box
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(g_macro.button, BN_CLICKED), 0);
}

}  // namespace

// Drives the real dialog and checks two things for each list of clicks: how the panel looks
// afterwards, and which options word the manager makes of it.
TEST_F(ManagerTest, TheMacroSaveAsPanelsClicksGiveTheOptionsWord) {
  owl::TDocument *doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  qv::testing::ScopedTempDir dir;
  using M = MacroSaveAsDialog;
  struct Case {
    const char *what;
    // Each row passes 0x20000000; the row that also sets 0x80000000 gets the selection box hidden
    // and its option set without a click.
    DWORD flags;
    std::vector<int> clicks;
    // For example "cxxxCc" reads: selection off, the three name boxes off and disabled, overwrite
    // on, append off.
    const char *state;  // save selection, unique number, time, date, overwrite, append
    int button;
    HRESULT result;
    // The rows show the word as a sum: 1 for the selection, 2 for the unique number, 4 for the
    // time and 16 for overwrite. So 17 is overwrite with the selection, 5 is the time with the
    // selection, and a cancelled dialog gives 0.
    DWORD options;
  } cases[] = {
      {"the first state means the time", 0x20000000, {}, "ccCccC", IDOK, S_OK, 4},
      {"a unique number takes time and date away",
       0x20000000,
       {M::kUniqueNumber},
       "cCxxcC",
       IDOK,
       S_OK,
       2},
      {"and gives them back",
       0x20000000,
       {M::kUniqueNumber, M::kUniqueNumber},
       "ccCccC",
       IDOK,
       S_OK,
       4},
      {"nothing left to append overwrites", 0x20000000, {M::kTime}, "cxxxCc", IDOK, S_OK, 16},
      {"append again with no box means the time",
       0x20000000,
       {M::kTime, M::kAppend},
       "cccccC",
       IDOK,
       S_OK,
       4},
      {"overwrite with the selection",
       0x20000000,
       {M::kOverwrite, M::kSaveSelection},
       "CxXxCc",
       IDOK,
       S_OK,
       17},
      {"overwrite wins over a checked date",
       0x20000000,
       {M::kDate, M::kOverwrite},
       "cxXXCc",
       IDOK,
       S_OK,
       16},
      {"a disabled box does not click",
       0x20000000,
       {M::kOverwrite, M::kDate},
       "cxXxCc",
       IDOK,
       S_OK,
       16},
      {"the selection is forced and hidden", 0xA0000000, {}, "-cCccC", IDOK, S_OK, 5},
      {"cancelled", 0x20000000, {M::kDate}, "ccCCcC", IDCANCEL, S_FALSE, 0},
  };
  // The timer has to be set before Execute, which does not return until the dialog closes; its
  // messages are then delivered by the dialog's own loop.
  manager->macroDialog = [](MacroSaveAsDialog &d) {
    ::SetTimer(nullptr, 0, 0, &RunMacroScript);
    return d.Execute();
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh script for each case also clears the found flag and the state text, to which the
    // callback appends.
    g_macro = MacroScript{c.clicks, c.button, dir.WFile("step.zeltvo")};
    // No row expects 99, so the 0 of the cancelled row must have been written by the call.
    DWORD options = 99;
    ZEL::String path;
    CComPtr<IDocFileDescr> kind;
    EXPECT_EQ(manager->QuerySaveAsPath(Face(doc), 1, c.flags, path.Out(), &kind.p, &options),
              c.result);
    EXPECT_TRUE(g_macro.found);
    EXPECT_EQ(g_macro.state, c.state);
    EXPECT_EQ(options, c.options);
    // The path is compared for confirmed runs alone; for the cancelled one the result and the
    // options word are what counts.
    if (c.result == S_OK) EXPECT_EQ(path.ToStdWString(), dir.WFile("step.zeltvo"));
  }
  DWORD options = 0;
  // Without a document the call is refused, though the options pointer is valid.
  EXPECT_EQ(manager->QuerySaveAsPath(nullptr, 1, 0x20000000, nullptr, nullptr, &options),
            E_INVALIDARG);
}

// ---------------------------------------------------------------------------------------
// The event table

class ButtonTest : public ManagerTest {
 protected:
  // Sends kind 6, which asks the handler to fill the given menu for a command; the last argument
  // is not used for a choice here and is 0.
  HRESULT Menu(DWORD command, HMENU menu) {
    return static_cast<IVEKCommandHandler *>(manager.get())->DispatchCommand(command, 6, menu, 0);
  }
  bool Greyed(DWORD command) {
    // A new menu for each call, so the state read below comes from this command's filling and not
    // from an earlier one.
    HMENU menu = CreatePopupMenu();
    EXPECT_EQ(Menu(command, menu), S_OK);
    // Item 207 is looked up by its command id and not by position, so items added around it do not
    // matter.
    const UINT state = GetMenuState(menu, 207, MF_BYCOMMAND);
    DestroyMenu(menu);
    return (state & MF_GRAYED) != 0;
  }
};

TEST_F(ButtonTest, SaveFromAButtonsMenuCommitsThatDocument) {
  Trevo::DocumentClass documentClass;
  TrevoDocumentClass::SetInstance(&documentClass);
  // Takes the stack object out of the global instance again. It is declared after the class object
  // and therefore destroyed before it, also when a failed ASSERT leaves the test early, so the
  // global never points to a dead object.
  struct Uninstall {
    ~Uninstall() { TrevoDocumentClass::SetInstance(nullptr); }
  } uninstall;
  // The recording built below is made from these default settings, so they are loaded first.
  documentClass.LoadDefaultSettings();
  const std::string dir = ::testing::TempDir() + "qv_button_save/";
  ::mkdir(dir.c_str(), 0700);
  const ZEL::String path = ZEL::String::FromUtf8(dir + "doc.zeltvo");
  ::unlink((dir + "doc.zeltvo").c_str());
  // An ASSERT inside BuildRecording leaves that function alone; this wrapper makes the test stop
  // as well, instead of opening a half-built file.
  ASSERT_NO_FATAL_FAILURE(BuildRecording(path, *documentClass.DefaultSettings()));
  owl::TDocument *doc = manager->CreateDoc(recording, path.c_str());
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(manager->Buttons().size(), 1u);
  const DWORD command = manager->Buttons()[0].commandId;
  // The document was just loaded from its file, so it is marked as changed to give the save
  // something to clear.
  static_cast<DTrevoDocument *>(doc)->DataInfo()->SetDirty(true);
  ASSERT_TRUE(doc->IsDirty());
  // Choice 201 is the menu's Save. The document is picked by the button's command id, and the
  // cleared dirty state shows that this document was saved.
  EXPECT_EQ(manager->OnDocumentButtonMenu(command, nullptr, 201), S_OK);
  EXPECT_FALSE(doc->IsDirty());
  // The document already has a path, so the save must go through without asking or reporting
  // anything.
  EXPECT_TRUE(app.boxes.empty() && plainBoxes.empty());
  // An unknown button does nothing.
  EXPECT_EQ(manager->OnDocumentButtonMenu(command + 7, nullptr, 201), S_OK);
}

// A notice counts for the buttons when both documents in its record are the same. A record naming
// two different ones neither removes a button nor adds one.
TEST_F(ButtonTest, DocumentsGetButtonsOnlyFromTheirOwnNotices) {
  owl::TDocument *a = NewDocument();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(manager->Buttons().size(), 1u);
  EXPECT_EQ(manager->Buttons()[0].document, Face(a));
  EXPECT_EQ(manager->Buttons()[0].text.ToStdWString(), u"Document1");
  // A made-up address that differs from the real document; it is there to be compared, never to be
  // called.
  IDocument *other = reinterpret_cast<IDocument *>(0x10);
  Trevo::DocumentEventRecord differing{Face(a), other};
  static_cast<ISubject *>(manager.get())->Notify(0x80000001, &differing);
  EXPECT_EQ(manager->Buttons().size(), 1u);
  // The same record with the other event: 0x80000000 announces a document where 0x80000001 takes
  // one away, and it must be ignored just as well.
  static_cast<ISubject *>(manager.get())->Notify(0x80000000, &differing);
  EXPECT_EQ(manager->Buttons().size(), 1u);
  Trevo::DocumentEventRecord same{Face(a), Face(a)};
  // With both fields equal the same event now removes the button, so it was the differing pair
  // that stopped it before.
  static_cast<ISubject *>(manager.get())->Notify(0x80000001, &same);
  EXPECT_TRUE(manager->Buttons().empty());
}

TEST_F(ButtonTest, WithABarTheDocumentsGetStatusBarButtonsAndTheShowAllButton) {
  owl::TWindow frame(nullptr, u"frame");
  frame.Attr.Style = WS_POPUP;
  frame.Attr.W = 800;
  ASSERT_TRUE(frame.Create());
  auto *bar = new ZELControls::ZELDocStatusBar(&frame);
  bar->Attr.Style |= WS_CHILD | WS_VISIBLE;
  ASSERT_TRUE(bar->Create());
  // The bar is set before the documents are made, so that their buttons are created on it.
  manager->SetButtonBar(bar);
  owl::TDocument *a = NewDocument();
  owl::TDocument *b = NewDocument();
  ASSERT_TRUE(a && b);
  SBDocumentBtnManager::DocButtonManager *buttons = manager->ButtonManager();
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(buttons->Count(), 2u);
  // Two documents are open, which is when the show-all button appears; it goes again below when
  // one is left.
  EXPECT_NE(buttons->ShowAllButton(), nullptr);
  // The bar's buttons and the manager's own list must give a document the same command id, or a
  // press would reach the wrong one.
  EXPECT_EQ(buttons->CommandOf(Face(b)), manager->Buttons()[1].commandId);
  // A button tip shows a balloon at the document's button.
  EXPECT_EQ(FindWindowW(u"XPBalloonHelp", nullptr), nullptr);
  // No balloon window existed before this record is sent, so the one found afterwards belongs to
  // it.
  Trevo::DocumentButtonTipRecord tip{3, Face(b), u"Sampling", 0, u"Recording started"};
  static_cast<ISubject *>(manager.get())->Notify(Trevo::kEventDocumentButtonTip, &tip);
  EXPECT_NE(FindWindowW(u"XPBalloonHelp", nullptr), nullptr);
  Trevo::DocumentEventRecord gone{Face(a), Face(a)};
  static_cast<ISubject *>(manager.get())->Notify(0x80000001, &gone);
  EXPECT_EQ(buttons->Count(), 1u);
  EXPECT_EQ(buttons->ShowAllButton(), nullptr);
  // The ids are given out anew after a removal: the document that was second in the list is now
  // first, and both lists must agree on its new id.
  EXPECT_EQ(buttons->CommandOf(Face(b)), manager->Buttons()[0].commandId);
  // The bar may go first: the buttons then only forget their gadgets.
  frame.Destroy();
  // The bar's window is already destroyed when this notice arrives, so the removal has to do
  // without it and still bring the count to 0.
  Trevo::DocumentEventRecord last{Face(b), Face(b)};
  static_cast<ISubject *>(manager.get())->Notify(0x80000001, &last);
  EXPECT_EQ(buttons->Count(), 0u);
}

TEST_F(ButtonTest, BringToFrontIsGreyedWithOneDocumentOrForTheActiveOne) {
  owl::TDocument *a = NewDocument();
  ASSERT_NE(a, nullptr);
  const DWORD first = manager->Buttons()[0].commandId;
  // A single document has nothing to be brought in front of.
  EXPECT_TRUE(Greyed(first));
  owl::TDocument *b = NewDocument();
  ASSERT_NE(b, nullptr);
  const DWORD second = manager->Buttons()[1].commandId;
  // The active document is set by hand, so the result does not depend on which one the making left
  // active.
  manager->SetActiveDocument(Face(b));
  EXPECT_FALSE(Greyed(first));
  EXPECT_TRUE(Greyed(second));
}

TEST_F(ButtonTest, APressInTheCloseAreaClosesElsewhereSelects) {
  owl::TDocument *a = NewDocument();
  owl::TDocument *b = NewDocument();
  ASSERT_TRUE(a && b);
  auto *handler = static_cast<IVEKCommandHandler *>(manager.get());
  // The area and the id are read from this entry now, because the entry goes away when its
  // document is closed.
  Trevo::DocumentButton *button = manager->FindButton(Face(a));
  ASSERT_NE(button, nullptr);
  // The test supplies the close area itself: x from 80 to 100 and y from 0 to 20. The point (10,
  // 10) is outside it and selects, while (90, 10) is inside and closes.
  button->closeArea = RECT{80, 0, 100, 20};
  const DWORD command = button->commandId;
  manager->SetLastButtonPoint(POINT{10, 10});
  EXPECT_EQ(handler->OnCommand(command), S_OK);
  EXPECT_EQ(manager->SelectedButtonDocument(), Face(a));
  // Selecting one document hides the others but closes none, so the count below is still 2.
  EXPECT_EQ(manager->HiddenDocuments(), std::vector<IDocument *>{Face(b)});
  EXPECT_EQ(manager->GetDocumentCount(), 2);
  manager->SetLastButtonPoint(POINT{90, 10});
  EXPECT_EQ(handler->OnCommand(command), S_OK);
  EXPECT_EQ(manager->GetDocumentCount(), 1);
  // The closed document's button is gone, so no later press reaches it.
  ASSERT_EQ(manager->Buttons().size(), 1u);
  EXPECT_EQ(manager->Buttons()[0].document, Face(b));
  // The old id and the point are used once more, after the close: the call still answers S_OK, and
  // the remaining document must stay open.
  EXPECT_EQ(handler->OnCommand(command), S_OK);
  EXPECT_EQ(manager->GetDocumentCount(), 1);
}

TEST_F(ButtonTest, WithoutARecentFilesServiceTheDropDownAnswersOne) {
  manager->withoutRecentFiles = true;
  HMENU menu = CreatePopupMenu();
  // The answer 1 is S_FALSE: neither the filling (kind 6) nor a choice (kind 7) is handled, and
  // the menu stays empty.
  EXPECT_EQ(Menu(Trevo::ManagerCommandId(6), menu), 1);
  EXPECT_EQ(static_cast<IVEKCommandHandler *>(manager.get())
                ->DispatchCommand(Trevo::ManagerCommandId(6), 7, menu, 3),
            1);
  EXPECT_EQ(GetMenuItemCount(menu), 0);
  DestroyMenu(menu);
}

TEST_F(ButtonTest, BoxesDuringTheStartupCheckAreLoggedAndRefused) {
  struct Case {
    UINT style;
    // The refusing answer is Cancel where the box has that button, else No or Abort; a box with OK
    // alone can only be answered with OK.
    LONG answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDCANCEL},
      {MB_YESNO, IDNO},
      {MB_YESNOCANCEL, IDCANCEL},
      {MB_RETRYCANCEL, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
  };
  auto *observer = static_cast<IObserver *>(manager.get());
  for (const Case &c : cases) {
    // 77 is no button's id, so it shows whether the manager wrote an answer.
    LONG result = 77, status = 0;
    // The request holds the addresses of result and status, so setting the variables again below
    // also resets it for the second call.
    AppMessageBoxRequest request{nullptr, u"the text", u"the caption", c.style, 1,
                                 &result, 0,           &status,        0};
    manager->SetStartSampling(true);
    // Cleared in each round, so the size of 1 checked below is this box's line alone.
    manager->bootLog.clear();
    observer->OnObserverEvent(nullptr, kEventAppMessageBox, &request);
    EXPECT_EQ(result, c.answer) << c.style;
    // A negative status tells the sender that the request was taken and no box is to be shown.
    EXPECT_LT(status, 0);
    ASSERT_EQ(manager->bootLog.size(), 1u);
    // Just the end of the line is compared, because the text before the caption is not fixed by
    // this test.
    EXPECT_TRUE(manager->bootLog[0].ends_with(u": the caption: the text"));
    // With the check switched off the same request must pass by unanswered: both values stay as
    // they were set, so the box can be shown normally.
    manager->SetStartSampling(false);
    result = 77;
    status = 0;
    observer->OnObserverEvent(nullptr, kEventAppMessageBox, &request);
    EXPECT_EQ(result, 77);
    EXPECT_EQ(status, 0);
  }
}

// File > Save As from the document's commands: the data object asks the application's
// manager for the path through its Save As dialog and saves the document there; Cancel
// leaves no file and the document's name as it was.
// A made document's state goes to the buttons with the data object's state flags.
TEST_F(ManagerTest, AMadeDocumentsStateCarriesTheDataObjectsFlags) {
  owl::TDocument *doc = NewDocument();
  auto *trevo = dynamic_cast<DTrevoDocument *>(doc);
  ASSERT_TRUE(trevo && trevo->DataInfo());
  // Makes sure the flags are not all zero, so that the comparison at the end says something.
  trevo->DataInfo()->SetDirty(true);
  // The observer reads the event's bare argument through this layout, so its fields must match the
  // record the manager sends in order and size.
  struct StateRecord {  // Document+36: the document, its state flags, with the modified bit
    IDocument *document;
    DWORD state, withChanges;
  };
  class States final : public fwtest::ObserverStub {
   public:
    std::vector<std::pair<DWORD, DWORD>> seen;
    STDMETHODIMP OnObserverEvent(ISubject *, DWORD, void *args) override {
      const auto *r = static_cast<const StateRecord *>(args);
      if (r) seen.push_back({r->state, r->withChanges});
      return S_OK;
    }
  } states;
  ISubject &subject = static_cast<ISubject &>(*manager);
  // Attached after the document was made, so the events of its making are not heard and the single
  // entry expected below comes from the direct call.
  subject.AttachForEvent(&states, VEKIds::Document_36(), 0);
  const Trevo::DocumentEventRecord made{Face(doc), Face(doc)};
  manager->OnDocumentCreated(nullptr, const_cast<Trevo::DocumentEventRecord *>(&made));
  // The observer lives on the stack and has to be detached before it goes.
  subject.Detach(&states);
  const DWORD flags = trevo->DataInfo()->StateFlags();
  ASSERT_NE(flags, 0u);
  // Both values come from the same flags, the second with the bit 0x10000000 added.
  EXPECT_EQ(states.seen, (std::vector<std::pair<DWORD, DWORD>>{{flags, flags | 0x10000000u}}));
}

TEST_F(ManagerTest, SaveAsCommandSavesWhereTheDialogSays) {
  owl::TDocument *doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  auto *trevo = dynamic_cast<DTrevoDocument *>(doc);
  ASSERT_TRUE(trevo && trevo->DataInfo());
  autotest::AddRecords(trevo->DataInfo(), {{{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}}});
  CComPtr<IVEKCommandHandler> commands;
  // The command handler is asked for through QueryInterface, so the test runs Save As as a command
  // and not by calling the manager.
  ASSERT_EQ(trevo->DataInfo()->QueryInterface(IID_IVEKCommandHandler,
                                              reinterpret_cast<void **>(&commands.p)),
            S_OK);
  qv::testing::ScopedTempDir dir;
  const std::u16string target = dir.WFile("saved.zeltvo");
  int runs = 0;
  int answer = IDCANCEL;
  // Replaces the dialog's run. The path is set for OK alone, so a save after Cancel would have no
  // target to go to.
  manager->saveAsDialog = [&](VEK::FileSaveAsDlg &dialog) {
    ++runs;
    if (answer == IDOK) dialog.path = ZEL::String(target.c_str());
    return answer;
  };
  // A document that was never saved may have a null path, which is treated as an empty one here
  // and in the comparison below.
  const std::u16string before = doc->GetDocPath() ? doc->GetDocPath() : u"";
  // Cancel is not a failure of the command: it answers S_OK, the dialog has run once, and neither
  // the file nor the path has changed.
  EXPECT_EQ(commands->OnCommand(VEKIds::Space00668B09_3()), S_OK);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(std::u16string(doc->GetDocPath() ? doc->GetDocPath() : u""), before);
  EXPECT_FALSE(::PathFileExistsW(target.c_str()));
  answer = IDOK;
  EXPECT_EQ(commands->OnCommand(VEKIds::Space00668B09_3()), S_OK);
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(::PathFileExistsW(target.c_str()));
  ASSERT_NE(doc->GetDocPath(), nullptr);
  EXPECT_EQ(std::u16string(doc->GetDocPath()), target);
  // The document's button takes the new name.
  const Trevo::DocumentButton *button = manager->FindButton(trevo->DataInfo()->DocumentInterface());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text.ToStdWString(), u"saved.zeltvo");
  // The function holds references to this test's locals, so it is taken away before they go out of
  // scope.
  manager->saveAsDialog = nullptr;
}

// Save As offers the kinds the document can be saved as, with the recording kind selected
// wherever the list holds it; the settings kind chosen there writes a settings file and the
// document stays where it was.
TEST_F(ManagerTest, SaveAsOffersTheSaveAsKindsWithTheRecordingKindSelected) {
  // This list is shared by the whole process, so the two kinds added here must be taken out again
  // at the end or later tests would see them.
  InterfaceArray<IDocFileDescr> &registered = Trevo::RegisteredDocumentTypes().fileDescriptors;
  // Put first on purpose: the recording kind then is not the first entry, and a dialog that simply
  // selected the first would fail.
  IDocFileDescr *settingsKind = VEKFileDescriptor::Make(
      LONG(Trevo::SettingsFileKind()), ZEL::String(u"zelset"), ZEL::String(u"Settings"), 2, 12);
  // This local hides the fixture's template of the same name for the rest of the test.
  IDocFileDescr *recording = VEKFileDescriptor::Make(
      LONG(Trevo::NativeFileKind()), ZEL::String(u"zeltvo"), ZEL::String(u"Data"), 11, 10);
  registered.Add(settingsKind);  // the list's references; the settings kind first
  registered.Add(recording);
  owl::TDocument *doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  auto *trevo = dynamic_cast<DTrevoDocument *>(doc);
  ASSERT_TRUE(trevo && trevo->DataInfo());
  autotest::AddRecords(trevo->DataInfo(), {{{0, 1, 2, 3, 4, 5}}});
  CComPtr<IVEKCommandHandler> commands;
  ASSERT_EQ(trevo->DataInfo()->QueryInterface(IID_IVEKCommandHandler,
                                              reinterpret_cast<void **>(&commands.p)),
            S_OK);
  qv::testing::ScopedTempDir dir;
  const std::u16string target = dir.WFile("kept.zelset");
  auto extension = [](IDocFileDescr *kind) {
    ZEL::String ext;
    if (kind) kind->GetExtension(ext.Out());
    return ext.ToStdWString();
  };
  std::vector<std::u16string> offered;
  std::u16string selected;
  bool choose = false;
  manager->saveAsDialog = [&](VEK::FileSaveAsDlg &dialog) {
    offered.clear();
    // The list is built anew on each run of the dialog, and the kinds are told apart by their
    // extensions.
    for (ULONG i = 0; i < dialog.kinds.GetCount(); ++i) offered.push_back(extension(dialog.kinds[i]));
    // The filter index counts from 1 and the list from 0: the recording kind at list index 1 is
    // selected with filter index 2.
    if (dialog.FilterIndex >= 1 && ULONG(dialog.FilterIndex) <= dialog.kinds.GetCount())
      selected = extension(dialog.kinds[ULONG(dialog.FilterIndex - 1)]);
    // The first run only reads what is offered and cancels; the second goes on to choose the
    // settings kind.
    if (!choose) return IDCANCEL;
    dialog.path = ZEL::String(target.c_str());
    // The dialog owns a reference on its selected kind, so the old one is released and the new one
    // counted before the dialog is handed back.
    if (dialog.selectedKind) dialog.selectedKind->Release();
    dialog.selectedKind = settingsKind;
    settingsKind->AddRef();
    return IDOK;
  };
  const std::u16string before = doc->GetDocPath() ? doc->GetDocPath() : u"";
  EXPECT_EQ(commands->OnCommand(VEKIds::Space00668B09_3()), S_OK);
  EXPECT_EQ(offered, (std::vector<std::u16string>{u"zelset", u"zeltvo"}));
  EXPECT_EQ(selected, u"zeltvo");
  choose = true;
  EXPECT_EQ(commands->OnCommand(VEKIds::Space00668B09_3()), S_OK);
  EXPECT_TRUE(::PathFileExistsW(target.c_str())) << "the settings kind wrote nothing";
  EXPECT_EQ(std::u16string(doc->GetDocPath() ? doc->GetDocPath() : u""), before);
  manager->saveAsDialog = nullptr;
  // Runs from the end, because removing an entry shifts those behind it. The test i-- > 0 compares
  // before it counts down, so the unsigned index is never used below 0.
  for (ULONG i = registered.GetCount(); i-- > 0;)
    if (registered.GetAt(i) == settingsKind || registered.GetAt(i) == recording)
      registered.RemoveRange(i, i + 1, true);
}

// While a macro is recorded Save As asks with the macro save-as dialog, and the save is the
// recorded "SaveAsAdvanced" step: the base name without the extension, the native kind and
// the dialog's options, which saves the document under that name.
TEST_F(ManagerTest, SaveAsWhileRecordingIsARecordedStepOfTheMacroDialogsChoice) {
  // A static, so the macro class is registered once per process however often the test runs.
  static const bool registered = VEK::GetClassRegistry() &&
                                 SUCCEEDED(VEK::GetClassRegistry()->RegisterClassObject(MacroClass()));
  (void)registered;
  owl::TDocument *doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  auto *trevo = dynamic_cast<DTrevoDocument *>(doc);
  ASSERT_TRUE(trevo && trevo->DataInfo());
  autotest::AddRecords(trevo->DataInfo(), {{{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}}});
  CComPtr<IVEKCommandHandler> commands;
  ASSERT_EQ(trevo->DataInfo()->QueryInterface(IID_IVEKCommandHandler,
                                              reinterpret_cast<void **>(&commands.p)),
            S_OK);
  qv::testing::ScopedTempDir dir;
  const std::u16string target = dir.WFile("step.zeltvo");
  int plain = 0, macro = 0;
  // Counts a run of the plain dialog and cancels it, so that its use shows in the counter and
  // saves nothing.
  manager->saveAsDialog = [&](VEK::FileSaveAsDlg &) { return ++plain, IDCANCEL; };
  // Stands in for the macro dialog: it supplies the path and confirms, without touching the
  // panel's choices.
  manager->macroDialog = [&](MacroSaveAsDialog &dialog) {
    ++macro;
    dialog.path = ZEL::String(target.c_str());
    return IDOK;
  };
  MacroRecorder *recorder = MacroRecorder::Instance();
  ASSERT_EQ(StartMacroRecording(recorder), S_OK);
  EXPECT_EQ(commands->OnCommand(VEKIds::Space00668B09_3()), S_OK);
  CComPtr<IMessageContainer> root;
  // Stop hands over the container of recorded steps, which is counted below; exactly one dialog,
  // the macro one, must have run by then.
  ASSERT_EQ(recorder->Stop(&root.p), S_OK);
  EXPECT_EQ(plain, 0);
  EXPECT_EQ(macro, 1);
  DWORD steps = 0;
  ASSERT_TRUE(root);
  root->GetCount(&steps);
  EXPECT_EQ(steps, 1u) << "the save, and not the command that opened the dialog";
  EXPECT_TRUE(::PathFileExistsW(target.c_str()));
  ASSERT_NE(doc->GetDocPath(), nullptr);
  EXPECT_EQ(std::u16string(doc->GetDocPath()), target);
  // Not recording, the plain dialog asks again.
  EXPECT_EQ(commands->OnCommand(VEKIds::Space00668B09_3()), S_OK);
  // The plain counter goes from 0 to 1 and the macro counter stays at 1, so the choice of dialog
  // follows the recording state at the time of the command.
  EXPECT_EQ(plain, 1);
  EXPECT_EQ(macro, 1);
  // Both functions refer to locals of this test and are removed before those end.
  manager->saveAsDialog = nullptr;
  manager->macroDialog = nullptr;
}

