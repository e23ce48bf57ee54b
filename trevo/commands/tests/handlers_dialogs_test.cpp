// Settings dialogs in their command blocks, and the menu shortcuts a document publishes.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/commands/commands.h"
#include "framework/commands/menutree.h"
#include "framework/testing/observerstubs.h"
#include "framework/vekids.h"
#include "platform/testing/win_testing.h"
#include "trevo/commands/dialoghandlers.h"
#include "trevo/testing/handler_fixtures.h"
#include "trevo/testing/host_fixtures.h"
#include "utility/xzel.h"

namespace {

using namespace trevotest;

// Dialogs that send what the test gives them to the block's target and answer as told.
struct Seam : trevotest::FakeHost {
  // Hands the queued messages to the target in order and then returns the answer, so a test can
  // let even a cancelled dialog send messages. The list is not emptied, so a second dialog sends
  // the same messages again until the test replaces them.
  int Send(IMessageHandler *target) {
    for (IMessage *m : produce) target->HandleMessage(m);
    return answer;
  }
  int RunDisplaySettingsDialog(DocDataInfo &, IMessageHandler *target) override {
    ++shown;
    return Send(target);
  }
  int RunCursorDialog(DWORD current, DWORD *style) override {
    ++shown;
    // The style is written even when the answer is cancel. A cancel test can therefore show that
    // the caller ignores the output: with 1 current and 3 chosen, the setting must stay 1.
    seenStyle = current;
    *style = chosenStyle;
    return answer;
  }
  int RunFindDialog(DocDataInfo &, IMessageHandler *target, const ZEL::String &) override {
    ++shown;
    return Send(target);
  }
  int RunDefaultSettingsDialog(const ZEL::String &) override {
    ++shown;
    return answer;
  }
  HRESULT SaveDefaultSettings(DocDataInfo &) override { return saveResult; }
  void RevertDefaultSettings() override { ++reverts; }
  int MessageBox(const ZEL::String &text, UINT style) override {
    // Recording the box instead of showing it keeps a test from waiting on a modal window, and the
    // text and icon can be checked afterwards.
    boxes.push_back({text.ToStdWString(), style});
    return IDOK;
  }
  ZEL::String LoadText(UINT id) override {
    return id == Trevo::kStringDefaultsSaveError ? u"Could not save.\n" : u"";
  }
  std::vector<CComPtr<IMessage>> produce;
  // With IDCANCEL as the default, a test that sets no answer exercises the cancelled path.
  int answer = IDCANCEL, shown = 0, reverts = 0;
  DWORD seenStyle = 0, chosenStyle = 0;
  HRESULT saveResult = S_OK;
  std::vector<std::pair<std::u16string, UINT>> boxes;
};

class DialogTest : public CaughtDocTest {
 protected:
  // Counts over everything caught since the fixture began. The total accumulates across several
  // Send calls in one test.
  size_t Blocks() const {
    size_t n = 0;
    for (const auto &c : catcher->caught) n += c.id == VEKIds::ModalCommandBlock;
    return n;
  }
  CComPtr<IMessage> LastBlock() const {
    // Searches from the newest message backwards, so after two dialogs the second one's block is
    // returned. The result is null when no block was caught, and CountOf dereferences its
    // argument, so tests assert Blocks() first.
    for (auto it = catcher->caught.rbegin(); it != catcher->caught.rend(); ++it)
      if (it->id == VEKIds::ModalCommandBlock) return it->message;
    return nullptr;
  }
  static DWORD CountOf(IMessage *block) {
    CComPtr<IMessageContainer> list;
    DWORD n = 0;
    // QueryInterface stores an owned reference straight into the smart pointer, which releases it
    // on return. If the message is no container, n stays 0.
    if (SUCCEEDED(block->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&list.p))))
      list->GetCount(&n);
    return n;
  }
  Seam &S() { return seam.services; }
  Installed<Seam> seam;
};

// Nothing is queued and the answer stays cancel, yet one block with zero messages must arrive. The
// find dialog differs: its block depends on acceptance.
TEST_F(DialogTest, ACancelledDisplayDialogStillSendsItsEmptyBlock) {
  Send(VEKIds::OpenDisplaySettingsDialog);
  EXPECT_EQ(S().shown, 1);
  ASSERT_EQ(Blocks(), 1u);
  EXPECT_EQ(CountOf(LastBlock()), 0u);
}

TEST_F(DialogTest, TheBlockReplaysTheDialogsMessagesAndReplaysAgainWithoutTheDialog) {
  const Record on = Bool(true);
  S().produce.push_back(Make(VEKIds::ShowGraticule, &on));  // ShowGraticule (On)
  S().answer = IDOK;
  // Starting from false means the later true can come only from the message inside the block.
  doc->DataInfo()->Display().graticuleShown = false;
  Send(VEKIds::OpenDisplaySettingsDialog);
  ASSERT_EQ(Blocks(), 1u);
  EXPECT_EQ(CountOf(LastBlock()), 1u);
  EXPECT_TRUE(doc->DataInfo()->Display().graticuleShown) << "the block ran its message";

  // A recorded step: the block alone applies the change; the dialog is not shown.
  const CComPtr<IMessage> recorded = LastBlock();
  // Switched off again so that replaying the block has a visible effect to check.
  doc->DataInfo()->Display().graticuleShown = false;
  doc->SetMacroFlags(1);
  doc->AsHandler()->HandleMessage(recorded);
  EXPECT_TRUE(doc->DataInfo()->Display().graticuleShown);
  // The graticule message is still queued in the fake. An empty block here shows that the dialog
  // was skipped, since running it would have given a count of 1.
  Send(VEKIds::OpenDisplaySettingsDialog);
  EXPECT_EQ(S().shown, 1) << "no dialog while a recorded step runs";
  EXPECT_EQ(CountOf(LastBlock()), 0u);
}

// What the display and cursor dialogs change is one step of the undo history: undo brings the
// settings before the dialog back, redo those after it; a dialog that changes nothing adds no
// step.
TEST_F(DialogTest, DisplayAndCursorDialogsAreOneUndoStepEach) {
  IUndoHistory *history = doc->DataInfo();
  // Empties the history first, so that CanUndo reports on the dialogs of this test and not on
  // earlier changes.
  history->Clear(VARIANT_FALSE);
  TrevoDisplayInfo &display = doc->DataInfo()->Display();
  // The graticule starts on, so that the Off message sent below is a real change and not a repeat
  // of the current value.
  display.graticuleShown = true;
  Send(VEKIds::OpenDisplaySettingsDialog);  // cancelled
  // Starts as true so that a CanUndo call that wrote nothing would fail the check. Further down
  // the variable still holds false, which guards the opposite check in the same way.
  VARIANT_BOOL can = VARIANT_TRUE;
  history->CanUndo(&can);
  EXPECT_EQ(can, VARIANT_FALSE) << "nothing changed, no step";

  const Record off = Bool(false);
  S().produce.push_back(Make(VEKIds::ShowGraticule, &off));  // ShowGraticule (Off)
  S().answer = IDOK;
  Send(VEKIds::OpenDisplaySettingsDialog);
  EXPECT_FALSE(display.graticuleShown);
  history->CanUndo(&can);
  ASSERT_NE(can, VARIANT_FALSE);
  ZEL::String text;
  history->GetUndoText(ZEL::String::OutParam(text));
  // Looks for the dialog's name as a part of the undo text, so wording around it does not matter.
  EXPECT_NE(text.ToStdWString().find(u"Display Settings"), std::u16string::npos);
  ASSERT_EQ(history->Undo(), S_OK);
  EXPECT_TRUE(doc->DataInfo()->Display().graticuleShown);
  ASSERT_EQ(history->Redo(), S_OK);
  EXPECT_FALSE(doc->DataInfo()->Display().graticuleShown);

  // A value only the setting messages keep (not the settings stream) makes a step as well.
  const Record blackRecord = Values({{2, 0}, {4, 0}});
  // Assigning replaces the queue, so the earlier graticule message is not sent a second time and
  // this step holds the colour alone.
  S().produce = {Make(VEKIds::SetBackgroundColor,
                      &blackRecord)};  // SetBackgroundColor (black), as the dialog sends it
  Send(VEKIds::OpenDisplaySettingsDialog);
  EXPECT_EQ(doc->DataInfo()->Display().backgroundColour, 0u);
  // Reads the stored settings afresh on each call and returns the object kept for the background
  // message, or null if there is none.
  auto storedBackground = [&] {
    for (const auto &[id, object] : doc->DataInfo()->TakeStoredDisplaySettings())
      if (id == VEKIds::SetBackgroundColor) return object;
    return CComPtr<IUnknown>();
  };
  // Redo is checked by object identity, not by value. Holding this reference keeps the object
  // alive, so its address cannot be reused by a different one.
  const CComPtr<IUnknown> black = storedBackground();
  ASSERT_EQ(history->Undo(), S_OK);
  // Undo gives back white, the colour before the dialog, where the dialog had set 0 for black.
  EXPECT_EQ(doc->DataInfo()->Display().backgroundColour, 0xFFFFFFu);
  // The registrar, where the dialog reads its boxes, holds what it held before the dialog.
  EXPECT_EQ(storedBackground(), nullptr);
  ASSERT_EQ(history->Redo(), S_OK);
  EXPECT_EQ(storedBackground(), black);
  EXPECT_EQ(doc->DataInfo()->Display().backgroundColour, 0u);
  ASSERT_EQ(history->Undo(), S_OK);

  // The answer is still IDOK from above, so this choice is accepted.
  S().chosenStyle = 2;
  Send(VEKIds::OpenCursorPreferencesDialog);
  EXPECT_EQ(doc->DataInfo()->Display().cursorStyle, 2u);
  ASSERT_EQ(history->Undo(), S_OK);
  EXPECT_EQ(doc->DataInfo()->Display().cursorStyle, 0u);
  // Undoing the cursor step must leave the graticule off. If both dialogs shared one step, this
  // undo would have switched it on again.
  EXPECT_FALSE(doc->DataInfo()->Display().graticuleShown) << "one step each";
}

TEST_F(DialogTest, AFindDialogSendsItsBlockOnlyWhenAccepted) {
  Send(VEKIds::OpenFindDialog);
  EXPECT_EQ(Blocks(), 0u);
  S().answer = IDOK;
  Send(VEKIds::OpenFindDialog);
  EXPECT_EQ(Blocks(), 1u);
  // Both runs showed the dialog, so the missing first block is due to the cancel and not to a
  // dialog that never opened.
  EXPECT_EQ(S().shown, 2);
}

TEST_F(DialogTest, TheCursorDialogsChoiceComesBackThroughItsBlock) {
  doc->DataInfo()->Display().cursorStyle = 1;
  S().chosenStyle = 3;
  Send(VEKIds::OpenCursorPreferencesDialog);
  EXPECT_EQ(S().seenStyle, 1u);
  // The fake did write 3 to the output, but the answer was cancel, so the value from before the
  // dialog remains.
  EXPECT_EQ(doc->DataInfo()->Display().cursorStyle, 1u) << "cancelled";
  S().answer = IDOK;
  Send(VEKIds::OpenCursorPreferencesDialog);
  EXPECT_EQ(doc->DataInfo()->Display().cursorStyle, 3u);
  // Cancelled and accepted runs each send a block, as with the display dialog.
  EXPECT_EQ(Blocks(), 2u);
}

TEST_F(DialogTest, DefaultSettingsAreNotABlockAndWaitForSamplingToEnd) {
  FakeController controller;
  doc->DataInfo()->SetSamplingController(&controller);
  // The two conditions are tried one at a time: first the controller is busy, then it is idle but
  // does not allow changes. Either one alone must keep the dialog closed.
  controller.idle = 0;
  Send(VEKIds::OpenNewDocumentSettingsDialog);
  controller.idle = 1;
  controller.canChange = 0;
  Send(VEKIds::OpenNewDocumentSettingsDialog);
  EXPECT_EQ(S().shown, 0) << "not while sampling, nor when settings may not change";

  controller.canChange = 1;
  S().answer = Trevo::kDialogRevert;
  Send(VEKIds::OpenNewDocumentSettingsDialog);
  EXPECT_EQ(S().reverts, 1);
  S().answer = Trevo::kDialogSave;
  // Makes the save fail, so that the path that reports an error runs.
  S().saveResult = E_ACCESSDENIED;
  Send(VEKIds::OpenNewDocumentSettingsDialog);
  ASSERT_EQ(S().boxes.size(), 1u);
  // The expected text is the loaded message with its own newline, then a carriage return and line
  // feed, then the system's text for the error code.
  EXPECT_EQ(S().boxes[0].first,
            u"Could not save.\n\r\n" + ZEL::GetErrorText(nullptr, E_ACCESSDENIED).ToStdWString())
      << "the code's text follows the message";
  // Without this check, an empty error text would let the comparison above pass even though the
  // box explained nothing.
  EXPECT_FALSE(ZEL::GetErrorText(nullptr, E_ACCESSDENIED).IsEmpty());
  EXPECT_EQ(S().boxes[0].second, UINT(MB_ICONEXCLAMATION));
  EXPECT_EQ(Blocks(), 0u) << "saving or reverting the defaults records nothing";
  // The controller is a local of this test, while the document lives until the fixture is torn
  // down, so the pointer must be cleared before the controller goes out of scope.
  doc->DataInfo()->SetSamplingController(nullptr);
}

// ---------------------------------------------------------------------------------------
// Menus

// The document's key manager: the slots the menu build calls record their arguments; the
// menu build calls no other.
class Registration final : public qv::ImmortalObject<IShortcutKeyManager> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IShortcutKeyManager>(this, iid, out);
  }
  // The number passed to Unexpected is the method's place in the interface table. Counting starts
  // at 3 because IUnknown takes 0 to 2.
  STDMETHODIMP AskReassign(HWND, DWORD, IZELString *, IZELString *, IZELString *) override {
    return Unexpected(3);
  }
  STDMETHODIMP Reserved4() override { return Unexpected(4); }
  STDMETHODIMP CheckKey(DWORD, DWORD, DWORD, IZELString *, IZELString *, IZELString *,
                        IZELString **) override {
    return Unexpected(5);
  }
  STDMETHODIMP ShowManager(HWND, IZELString *, IZELString *, IZELString *) override {
    return Unexpected(6);
  }
  STDMETHODIMP GetKey(DWORD, DWORD, IZELString *, IZELString *, DWORD *) override {
    return Unexpected(7);
  }
  STDMETHODIMP FindHolder(DWORD, DWORD shortcut, DWORD id, IZELString *category, IZELString *,
                          DWORD commandId, IZELString **holderOwner, IZELString **holderPath,
                          IZELString **holderText) override {
    EXPECT_EQ(commandId, id) << "the holder is asked about the entry's command";
    EXPECT_TRUE(holderOwner && holderPath && holderText);
    // The path is left out of the record and stays empty. The three output strings are checked for
    // presence but not written.
    queried.push_back({id, shortcut, ZEL::String::FromInterface(category).ToStdWString()});
    return 0;
  }
  STDMETHODIMP RegisterKey(DWORD, DWORD shortcut, DWORD id, IZELString *category, IZELString *,
                           IZELString *path) override {
    // The strings are copied into the record, so it does not depend on how long the caller keeps
    // its own.
    registered.push_back({id, shortcut, ZEL::String::FromInterface(category).ToStdWString(),
                          ZEL::String::FromInterface(path).ToStdWString()});
    return S_OK;
  }
  STDMETHODIMP Reserved10() override { return Unexpected(10); }
  STDMETHODIMP Begin(DWORD, DWORD) override { return Unexpected(11); }
  STDMETHODIMP Cancel(DWORD, DWORD) override { return Unexpected(12); }
  STDMETHODIMP Commit(DWORD, DWORD) override { return Unexpected(13); }
  // ADD_FAILURE marks the test as failed without stopping it, so the menu build runs on and
  // further unexpected calls are reported too.
  static HRESULT Unexpected(int slot) {
    ADD_FAILURE() << "the menu build called slot " << slot;
    return E_NOTIMPL;
  }
  struct Call {
    DWORD id, shortcut;
    std::u16string category, path;
  };
  // Returns the first record with this id, or null. The pointer leads into the vector, so it must
  // not be used after another key is registered; the test asks once the build is done.
  const Call *Registered(DWORD id) const {
    for (const Call &c : registered)
      if (c.id == id) return &c;
    return nullptr;
  }
  bool Queried(DWORD id) const {
    for (const Call &c : queried)
      if (c.id == id) return true;
    return false;
  }
  std::vector<Call> queried, registered;
};

struct MenuSeam : trevotest::FakeHost {
  // The same object is returned whichever document asks. It is a member of the fake, so it lives
  // as long as the fake does.
  IShortcutKeyManager *ShortcutService(DocDataInfo &) override { return &registration; }
  Registration registration;
};

class MenuTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    // The program registers its command class at start-up.
    if (!VEK::GetCommandClass())
      VEK::GetClassRegistry()->RegisterClassObject(VEK::CommandClassObject());
  }
  void TearDown() override {
    // Commands are created through the program's command class, which outlasts a single test.
    // Unregistering them keeps them out of later tests' menus, and it happens before the base
    // teardown because a command may be bound to the document.
    for (IVEKCommand *c : made) c->Unregister();
    made.clear();
    DocTest::TearDown();
  }
  // Creates a command and keeps it for TearDown to unregister. An ASSERT in here leaves just this
  // helper, not the calling test.
  void Command(DWORD id, const char16_t *path, const char16_t *text, DWORD shortcut, DWORD flags,
               IUnknown *owner = nullptr) {
    IVEKCommandClass *commands = VEK::GetCommandClass();
    ASSERT_NE(commands, nullptr);
    const ZEL::String p(path), t(text), none;
    CComPtr<IVEKCommand> c;
    ASSERT_EQ(commands->CreateCommand(id, p.AsInterface(), t.AsInterface(), none.AsInterface(),
                                      shortcut, nullptr, none.AsInterface(), none.AsInterface(),
                                      none.AsInterface(), flags, nullptr, owner, 0, &c.p),
              S_OK);
    made.push_back(c);
  }
  std::vector<CComPtr<IVEKCommand>> made;
  Installed<MenuSeam> seam;
};

TEST_F(MenuTest, EntriesUnderTopMenusArePublishedWithTheirDisplayPaths) {
  constexpr DWORD kFile = 0x8C7F0001, kSave = 0x8C7F0002, kPlain = 0x8C7F0003, kHidden = 0x8C7F0004,
                  kOther = 0x8C7F0005, kOwn = 0x8C7F0006;
  const DWORD menus = VEKCommandFlags::InMenus;
  // A path that ends in the bar names the menu itself; the entries below add their own text after
  // the bar.
  Command(kFile, u"&Quorvanetest|", u"&Quorvanetest", 0, menus);
  // The one command here with a shortcut, and so the one that must be queried before it is
  // registered.
  Command(kSave, u"&Quorvanetest|&Save^SAVE_1", u"&Save", 0x00530008, menus);
  Command(kPlain, u"&Quorvanetest|&Plain^SAVE_2", u"&Plain", 0, menus);
  Command(kHidden, u"&Quorvanetest|&Hidden^SAVE_3", u"&Hidden", 0,
          menus | VEKCommandFlags::NotInMenus);
  // Any object other than the document's identity will do as a foreign owner, and the key manager
  // is at hand. The next command has the same flags but the document as its owner, so ownership
  // alone decides between them.
  Command(kOther, u"&Quorvanetest|&Other^SAVE_4", u"&Other", 0,
          menus | VEKCommandFlags::DocumentBound,
          static_cast<IShortcutKeyManager *>(&seam.services.registration));
  Command(kOwn, u"&Quorvanetest|&Own^SAVE_5", u"&Own", 0, menus | VEKCommandFlags::DocumentBound,
          doc->DataInfo()->Identity());

  doc->BuildMenus();
  const Registration &r = seam.services.registration;
  const Registration::Call *save = r.Registered(kSave);
  ASSERT_NE(save, nullptr);
  // Both ampersands and the part from the caret on are dropped: "&Quorvanetest|&Save^SAVE_1"
  // becomes "Quorvanetest|Save".
  EXPECT_EQ(save->path, u"Quorvanetest|Save");
  EXPECT_EQ(save->category, u"Menus");
  EXPECT_GE(save->shortcut, 2u);
  EXPECT_TRUE(r.Queried(kSave));
  ASSERT_NE(r.Registered(kPlain), nullptr);
  EXPECT_FALSE(r.Queried(kPlain)) << "no shortcut: registered, not queried";
  EXPECT_EQ(r.Registered(kHidden), nullptr);
  EXPECT_NE(r.Registered(kOwn), nullptr);
  EXPECT_EQ(r.Registered(kOther), nullptr) << "another document's command";
  EXPECT_EQ(r.Registered(kFile), nullptr) << "the menu itself is no entry";
}

// What the menu editor showed when the timer found it, and the button it pressed.
struct EditorScript {
  int button = IDCANCEL;
  bool found = false;
  std::vector<std::u16string> menus;
};
// Global because a timer procedure receives no pointer of the caller's through which results could
// be returned.
EditorScript g_editor;

// Runs from the message loop of the open editor. The button press at the end is posted, not sent,
// so this procedure returns before the editor handles it and closes.
void PressInEditor(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dialog = qv::testing::FindWindowByText(nullptr, nullptr, u"Menus");
  // The editor is not up yet. The timer is left running, so the next tick looks again.
  if (!dialog) return;
  ::KillTimer(nullptr, id);
  g_editor.found = true;
  HWND list = ::GetDlgItem(dialog, 101);
  const LRESULT n = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // Each list row carries its menu node as item data. The texts are copied now, while the editor
    // is still open.
    auto *node = reinterpret_cast<MenuItem *>(::SendMessageW(list, LB_GETITEMDATA, WPARAM(i), 0));
    if (node) g_editor.menus.push_back(node->GetText(false).ToStdWString());
  }
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(g_editor.button, BN_CLICKED), 0);
}

// Menu Preferences runs the program's editor over the document's own menu tree and sends
// its block whatever the editor answers.
TEST_F(MenuTest, MenuPreferencesOpensTheEditorOverTheDocumentsMenus) {
  constexpr DWORD kMenu = 0x8C7F0011, kSave = 0x8C7F0012, kOtherMenu = 0x8C7F0014, kOther = 0x8C7F0015;
  const DWORD menus = VEKCommandFlags::InMenus;
  Command(kMenu, u"&Quorvaneedit|", u"&Quorvaneedit", 0, menus);
  Command(kSave, u"&Quorvaneedit|&Save^SAVE_1", u"&Save", 0, menus);
  IUnknown *other = static_cast<IShortcutKeyManager *>(&seam.services.registration);
  Command(kOtherMenu, u"&Elsewhere|", u"&Elsewhere", 0, menus | VEKCommandFlags::DocumentBound,
          other);
  Command(kOther, u"&Elsewhere|&Other^SAVE_4", u"&Other", 0,
          menus | VEKCommandFlags::DocumentBound, other);
  // This fixture does not derive from the catching one, so the test attaches its own catcher and
  // removes it at the end.
  CComPtr<Catcher> catcher = new Catcher();
  doc->AsHandler()->AddHandler(catcher);
  for (int button : {IDCANCEL, IDOK}) {
    g_editor = {button, false, {}};
    // Without this, the block caught in the cancel round would satisfy the check in the OK round.
    catcher->caught.clear();
    ::SetTimer(nullptr, 0, 0, &PressInEditor);
    // Does not return until the editor closes, which is why the timer is set beforehand.
    Send(VEKIds::OpenMenuPrefsDialog);
    EXPECT_TRUE(g_editor.found) << button;
    EXPECT_NE(std::find(g_editor.menus.begin(), g_editor.menus.end(), u"&Quorvaneedit"),
              g_editor.menus.end())
        << "the document's command makes its menu";
    EXPECT_EQ(std::find(g_editor.menus.begin(), g_editor.menus.end(), u"&Elsewhere"),
              g_editor.menus.end())
        << "another document's command is left out";
    EXPECT_NE(catcher->Find(VEKIds::ModalCommandBlock), nullptr) << button;
  }
  doc->AsHandler()->RemoveHandler(catcher);
  qv::testing::ResetWindowSystem();
}

// Counts the command class's menu-rebuild events.
class RebuildCounter final : public fwtest::ObserverStub {
 public:
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD id, void *args) override {
    // A missing argument is recorded as 9, which cannot pass for the 0 the test expects.
    if (id == VEKEVENT_COMMANDS_INVALID) forced.push_back(args ? *static_cast<DWORD *>(args) : 9);
    return S_OK;
  }
  std::vector<DWORD> forced;
};

TEST_F(MenuTest, MenuSettingMessagesStoreTheOverrideAndAllButTheLockRebuildMenus) {
  CComPtr<ISubject> subject;
  ASSERT_EQ(VEK::GetCommandClass()->QueryInterface(IID_ISubject,
                                                   reinterpret_cast<void **>(&subject.p)),
            S_OK);
  RebuildCounter counter;
  ASSERT_EQ(subject->Attach(&counter), S_OK);
  // The flags of an entry nobody has changed. The cases below expect this value with one bit
  // altered: display state 0 removes InMenus and leaves OnToolbar, toolbar state 0 does the
  // reverse, and lock state 1 adds Locked.
  const DWORD on = VEKCommandFlags::InMenus | VEKCommandFlags::OnToolbar;
  struct Case {
    DWORD message;
    bool withTexts;
    DWORD state;
    DWORD flags, key, modifiers;
    bool rebuilds;
  } cases[] = {
      {VEKIds::SetMenuItemLockState, true, 1, on | VEKCommandFlags::Locked, 0, 0, false},
      {VEKIds::SetMenuItemDisplayState, true, 0, VEKCommandFlags::OnToolbar, 0, 0, true},
      {VEKIds::SetMenuItemAccel, true, 0x00530008, on, 0x53, 0x08, true},
      {VEKIds::SetMenuItemToolBarState, true, 0, VEKCommandFlags::InMenus, 0, 0, true},
      {VEKIds::SetMenuItemLockStateOld, false, 1, on | VEKCommandFlags::Locked, 0, 0, false},
      {VEKIds::SetMenuItemDisplayStateOld, false, 0, VEKCommandFlags::OnToolbar, 0, 0, true},
      {VEKIds::SetMenuItemAccelOld, false, 0x00410003, on, 0x41, 0x03, true},
      {VEKIds::SetMenuItemToolBarStateOld, false, 0, VEKCommandFlags::InMenus, 0, 0, true},
  };
  // No command with this id is created, so the override must be stored by id alone.
  const DWORD id = 0x8C7F0100;
  CommandOverrideMap &menus = doc->DataInfo()->SettingsDoc()->Rep().menuSettings;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.message);
    // Each case starts without an entry, so flags or keys from the case before cannot leak into
    // the next.
    menus.Clear();
    counter.forced.clear();
    RecordBuilder b;
    b.U32(id).U32(c.state);
    // Both forms begin with the id and the state. The older messages end there, after eight bytes,
    // while the newer ones add the full path and the item text.
    if (c.withTexts) b.Text(u"&File|&Save").Text(u"&Save");
    CComPtr<IMessage> m = b.Message(c.message);
    ASSERT_TRUE(m);
    doc->AsHandler()->HandleMessage(m);
    const MenuSettingsEntry *entry = menus.Find(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->flags & (on | VEKCommandFlags::Locked), c.flags);
    // The shortcut state is split in two: the high word is the key and the low word the modifiers.
    // For example, 0x00530008 gives key 0x53 and modifiers 0x08, and 0x00410003 gives 0x41 and
    // 0x03.
    EXPECT_EQ(entry->key, c.key);
    EXPECT_EQ(entry->modifiers, c.modifiers);
    EXPECT_EQ(entry->fullPath.ToUtf8(), c.withTexts ? "&File|&Save" : "");
    EXPECT_EQ(entry->itemText.ToUtf8(), c.withTexts ? "&Save" : "");
    // Comparing whole vectors checks the number of events as well as their argument: exactly one
    // event with 0, or none for the two lock messages.
    EXPECT_EQ(counter.forced, c.rebuilds ? std::vector<DWORD>{0} : std::vector<DWORD>{});
  }
  // The counter is a local object, so it must be detached before the test returns; the command
  // class would otherwise keep notifying a destroyed observer.
  subject->Detach(&counter);
}

}  // namespace
