// The document's user-interface handler with a fake host and main component: what each
// command sends and where, the enablers, Start Sampling's states and texts, the comment
// drop-down, the window records and keys, and the dialog-led macro steps.
#include "platform/testing/com_faces.h"
#include "analysis/selection/setselectiondialog.h"
#include "trevo/commands/docuserinterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/datapad/datapadview.h"
#include "framework/owlapp.h"
#include "framework/vekids.h"
#include "messages/docmessages.h"
#include "messages/macro/macro.h"
#include "messages/macro/macrolibrary.h"
#include "messages/macro/macrorecorder.h"
#include "messages/values/valuemessages.h"
#include "platform/owl/app/applicat.h"
#include "platform/owl/gdi/printer.h"
#include "platform/testing/win_testing.h"
#include "platform/win/menu.h"
#include "trevo/document/docstringmsg.h"
#include "trevo/document/settingsdocument.h"
#include "trevo/testing/handler_fixtures.h"
#include "views/comments/commentsgrid.h"

namespace {

using namespace Trevo;
using trevotest::Catcher;

// Tests the handler behind the document's menu commands, with fakes and over a real document. In
// the DocUi tests a case sets fields of FakeHost and FakeMain, sends a command or asks for its
// state, and then reads what arrived: one Catcher takes messages for the active view, another
// those for the document's handlers, and the host logs the rest. The InstalledUi tests use the
// program's own host instead, with a real document, macro library and dialogs. Those share
// process-wide state such as the recorder and the open windows, so their recordings and dialogs
// are finished within the test.
class FakeMain final : public MainComponentFace {
 public:
  LONG AutoAddState() override { return autoAdd; }
  LONG SamplingUnavailable() override { return unavailable; }
  bool Sampling() override { return sampling; }
  LONG DefaultsEditable() override { return defaults; }
  LONG RecordingState() override { return recording; }
  // The starting values describe a device that is present and idle: no timed add is running,
  // sampling is not unavailable, and the default settings may be edited. A test changes only the
  // field it is about.
  LONG autoAdd = 0, unavailable = 0, defaults = 1, recording = 0;
  bool sampling = false;
};

// A key object the fake host hands out.
class FakeKey final : public qv::ImmortalObject<IUnknown> {
 public:
  // Only IUnknown is offered, which is enough: the tests compare the key by identity and never
  // call anything on it.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
};

// A host that answers from its public fields and logs what it is told. Most of its dialogs return
// the shared answer field, and several fill in their results even when that answer is Cancel, so a
// handler that ignored a Cancel would send a believable message and be caught.
class FakeHost final : public DocUserInterfaceHost {
 public:
  IMessageHandler *DocumentTarget() override { return view; }
  ULONGLONG ActiveViewId() override { return 7; }
  bool DvmTargetsView() override { return dvmOfView; }
  bool SelectionValid() override { return selectionValid; }
  bool SelectionIsRecordingRange() override { return recordingRange; }
  bool RecordingMacro() override { return macro; }
  bool CanPrint() override { return canPrint; }
  bool BusySampling() override { return busy; }
  bool MacroPlayerBusy() override { return playing; }
  DWORD RecordCount() override { return records; }
  DWORD CommentCount() override { return DWORD(comments.size()); }
  // Comments are numbered from 1, and the walk ends as soon as the visitor returns false. The
  // counter lets a test tell an item that was refused outright from one that was searched for and
  // not found.
  void ForEachComment(const std::function<bool(LONG, const ZEL::String &)> &visit) override {
    ++walks;
    for (size_t i = 0; i < comments.size(); ++i)
      if (!visit(LONG(i + 1), ZEL::String::FromStdWString(comments[i]))) return;
  }
  bool HasFindToRepeat() override { return findStored; }
  DWORD DeviceWord() override { return deviceWord; }
  // Only logs the word. DeviceWord keeps returning the old one, so each time the handler sets it
  // back shows up as a further entry.
  void SetDeviceWord(DWORD w) override { deviceWords.push_back(w); }
  void NotifySamplingToggled() override { ++toggled; }
  // Hands out the same key for every window and notes which window and instance were asked for.
  CComPtr<IUnknown> WindowKey(DWORD windowId, DWORD instance) override {
    keys.push_back({windowId, instance});
    return CComPtr<IUnknown>(&key);
  }
  int RunDeleteDataDialog(bool *flag) override {
    *flag = deleteFlag;
    return answer;
  }
  int RunMacroRepeatDialog(DWORD *count) override {
    // Saves the count that the dialog was opened with before it is overwritten, so both the
    // proposal and the result can be checked.
    repeatStart = *count;
    *count = 5;
    return answer;
  }
  int RunMacroMessageDialog(MacroMessageData *d) override {
    d->text = u"Look";
    d->icon = 1;
    d->showCancel = true;
    return answer;
  }
  // Leaves the settings as the handler prepared them; only the answer matters here.
  int RunRepeatSelectDialog(RepeatSelectData *) override { return answer; }
  int RunSoundFileDialog(ZEL::String *path) override {
    *path = ZEL::String(soundPath);
    return answer;
  }
  int RunMacroWaitDialog(MacroWaitData *d) override {
    d->mode = MacroWaitData::WaitUntilNext;
    d->showDialog = true;
    return answer;
  }
  // The CComPtr keeps the block alive, so its id can still be read after the handler has finished.
  void BeginRecorderBlock(IMessage *block) override { blocks.emplace_back(block); }
  void EndRecorderBlock() override { ++ends; }
  bool RecorderBusy() override { return recorderBusy; }
  // Counts the call but does not set the macro field. A test that needs a running recording sets
  // that itself.
  bool StartRecording() override {
    ++starts;
    return true;
  }
  void StopRecording(const ZEL::String &name) override { stopped.push_back(name.ToStdWString()); }
  std::vector<ZEL::String> MacroNames() override {
    std::vector<ZEL::String> names;
    for (const auto &n : macroNames) names.push_back(ZEL::String::FromStdWString(n));
    return names;
  }
  void DeleteMacro(const ZEL::String &name) override { deleted.push_back(name.ToStdWString()); }
  // The names in typed form a queue, with one taken per call. An empty queue means Cancel, which
  // ends a handler that keeps asking for another name.
  int RunSaveMacroDialog(ZEL::String *name) override {
    offered.push_back(name->ToStdWString());
    if (typed.empty()) return IDCANCEL;
    *name = ZEL::String::FromStdWString(typed.front());
    // Without removing the name, a refused replacement would be answered with the same name again
    // and the handler would ask forever.
    typed.erase(typed.begin());
    return IDOK;
  }
  bool ConfirmReplaceMacro(const ZEL::String &name) override {
    asked.push_back(name.ToStdWString());
    return replace;
  }
  // The index is written whatever the answer, so a deletion after Cancel would show in the deleted
  // list.
  int RunDeleteMacroDialog(const std::vector<ZEL::String> &names, int *index) override {
    listed = names.size();
    *index = deleteIndex;
    return answer;
  }
  bool recorderBusy = false, replace = false;
  int starts = 0, deleteIndex = 0;
  size_t listed = 0;
  std::vector<std::u16string> macroNames, typed, offered, asked, stopped, deleted;

  IMessageHandler *view = nullptr;
  bool dvmOfView = false, selectionValid = false, recordingRange = false, macro = false;
  bool canPrint = false, busy = false, playing = false, findStored = false, deleteFlag = true;
  DWORD records = 0, deviceWord = 0;
  std::vector<std::u16string> comments;
  // answer starts at 1, which is IDOK; the tests of Cancel set it to 2 or to IDCANCEL.
  int walks = 0, toggled = 0, ends = 0, answer = 1;
  DWORD repeatStart = 0;
  const char16_t *soundPath = u"/tmp/ping.wav";
  std::vector<DWORD> deviceWords;
  std::vector<std::pair<DWORD, DWORD>> keys;
  std::vector<CComPtr<IMessage>> blocks;
  FakeKey key;
};

// Joins the handler to the two fakes and two catchers. The fakes are plain members that the
// handler reaches by pointer, so it has to be released before they go away, which TearDown sees
// to.
class DocUi : public trevotest::DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    view = new Catcher();
    target = new Catcher();
    host.view = view;
    // The handler takes the addresses of the fakes, so a field changed later in a test takes
    // effect on its next question.
    ui = new TrevoDocUserInterface(&host, &main);
    ui->AddHandler(target);
  }
  void TearDown() override {
    // Undoes AddHandler from SetUp and drops the handler while the fakes it points to, and
    // whatever the base class set up, still exist.
    ui->RemoveHandler(target);
    ui.Release();
    DocTest::TearDown();
  }
  // The enabler's answer for the command.
  CommandEnabler Query(DWORD id, DWORD fourth = 1) {
    // The argument is passed through to the enabler. Start Sampling answers with a short text for
    // 1 and a long one for 8; the other tests mostly leave it at 1.
    CommandEnabler e(fourth);
    ui->EnableCommand(id, &e);
    return e;
  }
  bool Enabled(DWORD id) { return Query(id).Enabled(); }

  FakeMain main;
  FakeHost host;
  CComPtr<Catcher> view, target;
  CComPtr<TrevoDocUserInterface> ui;
};

// Ids of messages to the device, computed from a small number. The tests below expect 47 for
// starting, 49 for stopping, 50 for the recording switch and 53 for the channel settings.
DWORD DeviceMsg(WORD n) { return VEKIds::Space87D10240(n); }

TEST_F(DocUi, CommandsSendTheirMessagesToTheTargetOrTheActiveView) {
  struct Case {
    // flags lists bits that must be set, not the complete value; 0 puts no demand on them.
    DWORD command, message, flags;
    bool toView;
  } cases[] = {
      {VEKIds::Space00668B09_1(), VEKIds::Save, 0, false},
      {VEKIds::Space00668B09_3(), VEKIds::FileSaveAsDialog, 0x400004, false},
      {VEKIds::CmdAppend, VEKIds::OpenFileAppendDialog, 0, false},
      {VEKIds::CmdImportMacros, VEKIds::OpenImportMacrosDialog, 0, false},
      {VEKIds::CmdSaveSelection, VEKIds::FileSaveSelectionDialog, 0x400004, false},
      {VEKIds::CmdSaveSettings, VEKIds::FileSaveSettingsDialog, 0x400004, false},
      {VEKIds::CmdExport, VEKIds::FileExportDialog, 0x400004, false},
      {VEKIds::CmdPrint, VEKIds::PrintMsg, 0, true},
      {VEKIds::CmdPrintPreview, VEKIds::PrintPreviewMsg, 0, true},
      {VEKIds::CmdPageSetup, VEKIds::PageSetupMsg, 0, true},
      {VEKIds::CmdUndo, VEKIds::UndoMsg, 0, false},
      {VEKIds::CmdRedo, VEKIds::RedoMsg, 0, false},
      {VEKIds::CmdMenuPreferences, VEKIds::OpenMenuPrefsDialog, 4, false},
      {VEKIds::CmdCursorPreferences, VEKIds::OpenCursorPreferencesDialog, 4, false},
      {VEKIds::CmdDefaultSettings, VEKIds::OpenNewDocumentSettingsDialog, 4, false},
      {VEKIds::CmdCutData, VEKIds::CutMsg, 0, true},
      {VEKIds::CmdCopyData, VEKIds::CopyMsg, 0, true},
      {VEKIds::CmdPaste, VEKIds::PasteMsg, 0, true},
      {VEKIds::CmdSelectAll, VEKIds::SelectAllMsg, 0, true},
      {VEKIds::CmdDisplaySettings, VEKIds::OpenDisplaySettingsDialog, 4, false},
      {VEKIds::CmdChannelSettings, DeviceMsg(53), 0x400004, false},
      {VEKIds::CmdTimedAddToDataPad, VEKIds::OpenAutoAddToDataPadDialog, 0x400004, false},
      {VEKIds::CmdFind, VEKIds::OpenFindDialog, 0x400004, false},
      {VEKIds::CmdFindNext, VEKIds::FindNext, 0, false},
      {VEKIds::CmdGotoStart, VEKIds::GotoStart, 0, false},
      {VEKIds::CmdGotoEnd, VEKIds::GotoEnd, 0, false},
      {VEKIds::CmdAutoScale, VEKIds::AutoScaleMsg, 0x40, true},
      {VEKIds::CmdContinuousAutoScale, VEKIds::ContinuousAutoScaleMsg, 0x40, true},
      {VEKIds::CmdOpenView21, VEKIds::OpenView, 0x80000, false},
      {VEKIds::CmdCommentsView, VEKIds::OpenView, 0x80000, false},
      {VEKIds::CmdZoomView, VEKIds::OpenView, 0x80000, false},
      {VEKIds::CmdOpenView22, VEKIds::OpenView, 0x80000, false},
      {Trevo::DocCmd::DataPad, VEKIds::OpenView, 0x80000, false},
      {VEKIds::CmdMacroSend, DeviceMsg(49), 0, false},
      {VEKIds::CmdMacroWaitWhileSampling, VEKIds::WaitWhileSampling, 2, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.command));
    // Both catchers are emptied for each case, since the check below wants to see exactly one
    // message.
    view->caught.clear();
    target->caught.clear();
    EXPECT_EQ(ui->OnCommand(c.command), S_OK);
    // One catcher must hold the message and the other nothing, so a command that sent to both
    // places would fail too.
    Catcher *got = c.toView ? view.p : target.p;
    Catcher *other = c.toView ? target.p : view.p;
    ASSERT_EQ(got->Ids(), std::vector<DWORD>{c.message});
    EXPECT_TRUE(other->caught.empty());
    // Masking first means that additional flag bits do not fail the case.
    EXPECT_EQ(got->caught[0].flags & c.flags, c.flags);
  }
}

TEST_F(DocUi, RecordsCarryTheirValues) {
  struct Case {
    DWORD command;
    std::vector<LONG> values;
  } cases[] = {
      {VEKIds::CmdMarkerMinimum, {1}},
      {VEKIds::CmdMarkerMaximum, {2}},
      {VEKIds::CmdMarkerFirst, {3}},
      {VEKIds::CmdMarkerLast, {4}},
      {VEKIds::CmdAutoScale, {-1}},
      {VEKIds::CmdZoomView, {LONG(VEKIds::Framework_3())}},
      {VEKIds::CmdCommentsView, {LONG(VEKIds::Framework_5())}},
      {Trevo::DocCmd::DataPad, {LONG(datapad::DataPadViewClassId())}},
  };
  // The view's class id is obtained by a call, so it is checked on its own before its row is
  // compared.
  EXPECT_NE(datapad::DataPadViewClassId(), 0u);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.command));
    view->caught.clear();
    target->caught.clear();
    ui->OnCommand(c.command);
    // Where a message goes is the subject of the previous test. Here the values are read from
    // whichever catcher received it, and the count below fails if neither did.
    Catcher *got = view->caught.empty() ? target.p : view.p;
    ASSERT_EQ(got->caught.size(), 1u);
    RecordReader r(got->caught[0].message.p);
    ASSERT_EQ(r.Count(), c.values.size());
    // Compared as signed numbers, so that the -1 of Auto Scale matches the unsigned word
    // 0xFFFFFFFF.
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(LONG(r.U32Or(i)), c.values[i]);
  }
}

TEST_F(DocUi, DvmAndSetSelectionOpenTheirWindowsWithKeys) {
  struct Case {
    // The instance is the channel counted from 0: the first channel command opens instance 0, the
    // command for channel 64 opens 63, and the last id of the range opens 256.
    DWORD command;
    bool ofView;
    DWORD window, instance, flags;
  } cases[] = {
      {VEKIds::CmdDvmTime, false, Trevo::DocUiMsg::DvmTimeOfFrame, 0, 0x100020},
      {VEKIds::CmdDvmTime, true, Trevo::DocUiMsg::DvmTimeOfView, 0, 0x100020},
      {VEKIds::CmdDvmDate, false, Trevo::DocUiMsg::DvmDateOfFrame, 0, 0x100020},
      {VEKIds::CmdDvmDate, true, Trevo::DocUiMsg::DvmDateOfView, 0, 0x100020},
      {VEKIds::CmdWindowRangeFirst, false, Trevo::DocUiMsg::DvmChannelOfFrame, 0, 0x100020},
      {Trevo::DocCmd::DvmChannelLast, true, Trevo::DocUiMsg::DvmChannelOfView, 63, 0x100020},
      {VEKIds::CmdWindowRangeLast, false, Trevo::DocUiMsg::DvmChannelOfFrame, 256, 0x100020},
      {VEKIds::CmdSetSelection, false, SetSelection::kDialogViewType, 0, 0x100024},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.command));
    target->caught.clear();
    host.keys.clear();
    // The same command opens a different window depending on this answer: one that belongs to the
    // view or one that belongs to the frame.
    host.dvmOfView = c.ofView;
    EXPECT_EQ(ui->OnCommand(c.command), S_OK);
    ASSERT_EQ(target->Ids(), std::vector<DWORD>{VEKIds::OpenCloseWindow});
    const Catcher::Caught &m = target->caught[0];
    EXPECT_EQ(m.flags & c.flags, c.flags);
    RecordReader r(m.message.p);
    // The record holds three words: the window, its instance and a 1.
    EXPECT_EQ(r.Count(), 3u);
    EXPECT_EQ(r.Digit(0), 4u);
    EXPECT_EQ(r.U32Or(0), c.window);
    EXPECT_EQ(r.U32Or(1), c.instance);
    EXPECT_EQ(r.U32Or(2), 1u);
    // The key must have been asked for once, and for the very window and instance that the record
    // names.
    EXPECT_EQ(host.keys, (std::vector<std::pair<DWORD, DWORD>>{{c.window, c.instance}}));
    CComPtr<IUnknown> key;
    m.message->GetKey(&key.p);
    // Both sides are IUnknown pointers, so this checks that the message carries the host's own key
    // object.
    EXPECT_EQ(key.p, static_cast<IUnknown *>(&host.key));
  }
  // Past the handled range and the ignored range: nothing sent, the latter still handled.
  target->caught.clear();
  // The two results differ in meaning: S_FALSE leaves the command to other handlers, while S_OK
  // ends its journey even though no message was sent.
  EXPECT_EQ(ui->OnCommand(0x8015022D), S_FALSE);
  EXPECT_EQ(ui->OnCommand(0x80150100), S_OK);
  EXPECT_TRUE(target->caught.empty());
  EXPECT_TRUE(Enabled(VEKIds::CmdWindowRangeFirst));
  EXPECT_TRUE(Enabled(VEKIds::CmdWindowRangeLast));
}

// The fakes are changed step by step and not reset between the blocks, so the order of the steps
// matters. A new step should restore the fields it changes, or be placed where later expectations
// do not depend on them.
TEST_F(DocUi, EnablersFollowTheDocumentAndTheMainComponent) {
  // Always off, always on.
  for (DWORD id :
       {VEKIds::CmdUndo, VEKIds::CmdRedo, VEKIds::CmdCutData, VEKIds::CmdCopyData, VEKIds::CmdPaste,
        VEKIds::CmdClear, VEKIds::CmdSelectAll, VEKIds::CmdGotoStart, VEKIds::CmdGotoEnd,
        VEKIds::CmdAutoScale, VEKIds::CmdContinuousAutoScale, VEKIds::CmdSend80000000})
    EXPECT_FALSE(Enabled(id)) << std::hex << id;
  for (DWORD id : {VEKIds::CmdSetSelection, VEKIds::CmdOpenView22})
    EXPECT_TRUE(Enabled(id)) << std::hex << id;

  // These commands are enabled as long as nothing is being sampled; one field of the main
  // component switches all four off.
  EXPECT_TRUE(Enabled(VEKIds::CmdAppend));
  main.sampling = true;
  for (DWORD id :
       {VEKIds::CmdAppend, VEKIds::CmdImportMacros, VEKIds::CmdSaveSettings, VEKIds::CmdExport})
    EXPECT_FALSE(Enabled(id));
  main.sampling = false;

  EXPECT_FALSE(Enabled(VEKIds::CmdListComments));
  host.comments = {u"one"};
  EXPECT_TRUE(Enabled(VEKIds::CmdListComments));

  // Saving a selection depends on the host reporting a recording range, not on selectionValid,
  // which is still false here.
  EXPECT_FALSE(Enabled(VEKIds::CmdSaveSelection));
  host.recordingRange = true;
  EXPECT_TRUE(Enabled(VEKIds::CmdSaveSelection));

  EXPECT_FALSE(Enabled(VEKIds::CmdPrint));
  EXPECT_FALSE(Enabled(VEKIds::CmdPageSetup));
  host.canPrint = true;
  EXPECT_TRUE(Enabled(VEKIds::CmdPrint));
  EXPECT_TRUE(Enabled(VEKIds::CmdPageSetup));

  // The default settings need two things: no macro may be playing, and the main component must
  // allow editing.
  EXPECT_TRUE(Enabled(VEKIds::CmdDefaultSettings));
  host.playing = true;
  EXPECT_FALSE(Enabled(VEKIds::CmdDefaultSettings));
  EXPECT_FALSE(Enabled(VEKIds::CmdChannelSettings));
  host.playing = false;
  // Busy sampling blocks the channel settings just as a playing macro does. Both fields are back
  // to false before the command is expected to be enabled again.
  host.busy = true;
  EXPECT_FALSE(Enabled(VEKIds::CmdChannelSettings));
  host.busy = false;
  EXPECT_TRUE(Enabled(VEKIds::CmdChannelSettings));
  main.defaults = 0;
  EXPECT_FALSE(Enabled(VEKIds::CmdDefaultSettings));

  EXPECT_TRUE(Enabled(VEKIds::CmdTimedAddToDataPad));
  // Any state other than 0 that is tried here, 3, turns the timed add off; it stays set for the
  // rest of the test.
  main.autoAdd = 3;
  EXPECT_FALSE(Enabled(VEKIds::CmdTimedAddToDataPad));

  // The marker commands need a valid selection or a macro being recorded, and either one is
  // enough. This is the state with neither.
  EXPECT_FALSE(Enabled(VEKIds::CmdMarkerMinimum));
  host.macro = true;
  EXPECT_TRUE(Enabled(VEKIds::CmdMarkerLast));
  // Relies on the ids from Wait to Stop Sampling being consecutive, so the loop covers each of
  // them.
  for (DWORD id = VEKIds::CmdMacroWait; id <= VEKIds::CmdMacroSend; ++id)
    EXPECT_TRUE(Enabled(id)) << std::hex << id;
  EXPECT_TRUE(Enabled(VEKIds::CmdMacroRepeatSelectEachBlock));
  // Taking the recording away must turn the repeat commands off before the selection is switched
  // on; otherwise it would be unclear which of the two enabled the marker command.
  host.macro = false;
  EXPECT_FALSE(Enabled(VEKIds::CmdMacroRepeatSelectEachBlock));
  host.selectionValid = true;
  EXPECT_TRUE(Enabled(VEKIds::CmdMarkerMaximum));

  EXPECT_FALSE(Enabled(VEKIds::CmdFind));
  // A stored search alone does not enable Find Next: it needs records as well. Find needs only the
  // records, as the last three expectations show.
  host.findStored = true;
  EXPECT_FALSE(Enabled(VEKIds::CmdFindNext));
  host.records = 2;
  EXPECT_TRUE(Enabled(VEKIds::CmdFind));
  EXPECT_TRUE(Enabled(VEKIds::CmdFindNext));
  host.findStored = false;
  EXPECT_FALSE(Enabled(VEKIds::CmdFindNext));

  // Commands without a row here are left to other handlers.
  for (DWORD id : {VEKIds::CmdPasteAtEnd, VEKIds::CmdClearChannel, VEKIds::CmdAddComment,
                   Trevo::DocCmd::LastChannelCalculation}) {
    CommandEnabler e;
    // S_FALSE says that the question was not answered, which is different from answering that the
    // command is disabled.
    EXPECT_EQ(ui->EnableCommand(id, &e), S_FALSE) << std::hex << id;
  }
  const CommandEnabler toggle = Query(0x80150249);
  EXPECT_EQ(toggle.Text().ToStdWString(), u"Toggle data recording/monitoring");
}

// The cases cross three inputs: whether a device is there, whether it samples, and which text is
// wanted. Without a device the long text explains why the command is off, while the short one
// stays "Start  ".
TEST_F(DocUi, StartSamplingStatesAndTexts) {
  struct Case {
    LONG unavailable;
    bool sampling;
    DWORD fourth;
    bool enabled;
    LONG state;
    const char16_t *text;
  } cases[] = {
      {0, false, 1, true, 0, u"Start  "},
      {0, true, 1, true, 1, u"Stop"},
      {0, false, 8, true, 0, u"Start/Stop Sampling"},
      {1, false, 8, false, 0, u"No Tarnivox available - sampling is disabled"},
      {1, false, 1, false, 0, u"Start  "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::u16string(c.text).size());
    main.unavailable = c.unavailable;
    main.sampling = c.sampling;
    const CommandEnabler e = Query(VEKIds::CmdStartSampling, c.fourth);
    EXPECT_EQ(e.Enabled(), c.enabled);
    // Only the two low bits are compared, 1 while sampling and 0 otherwise; other bits of the
    // state are left open.
    EXPECT_EQ(e.State() & 3, c.state);
    EXPECT_EQ(e.Text().ToStdWString(), c.text);
  }
  // The device word is set back once its top bit shows, while idle with a device.
  main.unavailable = 0;
  main.sampling = false;
  // The top bit is set along with a lower one. The idle query must write back 0x80000000, and the
  // query made while sampling must write nothing, so the log ends with a single entry.
  host.deviceWord = 0x80000001;
  Query(VEKIds::CmdStartSampling);
  main.sampling = true;
  Query(VEKIds::CmdStartSampling);
  EXPECT_EQ(host.deviceWords, std::vector<DWORD>{0x80000000});
}

TEST_F(DocUi, StartStopSamplingAndToggleRecording) {
  // The handler itself has to refuse without a device. A disabled menu entry is not enough,
  // because the command is called directly here.
  main.unavailable = 1;
  ui->OnCommand(VEKIds::CmdStartSampling);
  EXPECT_TRUE(target->caught.empty());
  EXPECT_EQ(host.toggled, 0);
  main.unavailable = 0;
  // The first call starts and the second, with the fake now reporting sampling, stops. The fake
  // does not change by itself, so the field is set in between.
  ui->OnCommand(VEKIds::CmdStartSampling);
  main.sampling = true;
  ui->OnCommand(VEKIds::CmdStartSampling);
  EXPECT_EQ(target->Ids(), (std::vector<DWORD>{DeviceMsg(47), DeviceMsg(49)}));
  EXPECT_EQ(host.toggled, 2);

  target->caught.clear();
  // The message carries the state to change to: while recording it must say false, and otherwise
  // true.
  for (LONG state : {1, 0}) {
    main.recording = state;
    ui->OnCommand(VEKIds::CmdSend80000000);
  }
  ASSERT_EQ(target->Ids(), (std::vector<DWORD>{DeviceMsg(50), DeviceMsg(50)}));
  // The cast is unchecked and steps through ISettingsMessage to the concrete class. It is valid
  // only because the ids were asserted just before.
  auto value = [&](size_t i) {
    return static_cast<BoolMessage *>(static_cast<ISettingsMessage *>(target->caught[i].message.p))
        ->Value();
  };
  EXPECT_FALSE(value(0));
  EXPECT_TRUE(value(1));
}

TEST_F(DocUi, TheCommentListHoldsTheFirstHundred) {
  // 150 comments are more than the list may hold, so the limit of 100 is what decides its length.
  for (int i = 0; i < 150; ++i) {
    const std::string t = "c" + std::to_string(i);
    host.comments.push_back(std::u16string(t.begin(), t.end()));
  }
  HMENU menu = CreatePopupMenu();
  // These two items must vanish: the drop-down replaces the menu's contents and does not append to
  // them.
  AppendMenuW(menu, MF_STRING, 500, u"old");
  AppendMenuW(menu, MF_STRING, 501, u"older");
  // 6 asks the handler to fill the menu; further down, 7 reports that an item was chosen.
  EXPECT_EQ(ui->DispatchCommand(VEKIds::CmdListComments, 6, menu, 0), S_OK);
  ASSERT_EQ(GetMenuItemCount(menu), 100);
  // Item ids count from 0 while the shown numbers count from 1: the item with id 99 reads "100:
  // c99".
  for (int i : {0, 57, 99}) EXPECT_EQ(GetMenuItemID(menu, i), UINT(i));
  char16_t text[64] = {};
  GetMenuStringW(menu, 99, text, 64, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(text), u"100: c99");
  // Filled again: the old items are gone.
  EXPECT_EQ(ui->DispatchCommand(VEKIds::CmdListComments, 6, menu, 0), S_OK);
  EXPECT_EQ(GetMenuItemCount(menu), 100);
  DestroyMenu(menu);

  // Item 5 is the sixth comment, so the message must carry 6.
  EXPECT_EQ(ui->DispatchCommand(VEKIds::CmdListComments, 7, nullptr, 5), S_OK);
  ASSERT_EQ(target->Ids(), std::vector<DWORD>{comments::kShowCommentMsg});
  EXPECT_EQ(static_cast<ShowCommentNameMessage *>(
                static_cast<ISettingsMessage *>(target->caught[0].message.p))
                ->Value(),
            6u);
  target->caught.clear();
  // Items from 100 on can never have been in the list. They must be refused before the comments
  // are walked, which the unchanged counter proves.
  const int walks = host.walks;
  for (DWORD item : {100u, 149u, 1000u})
    ui->DispatchCommand(VEKIds::CmdListComments, 7, nullptr, item);
  EXPECT_TRUE(target->caught.empty());
  EXPECT_EQ(host.walks, walks);
  // An item past the comments there are: nothing.
  host.comments.resize(3);
  // 50 is below the limit, but only three comments remain. This covers a menu that was filled
  // before comments were removed.
  ui->DispatchCommand(VEKIds::CmdListComments, 7, nullptr, 50);
  EXPECT_TRUE(target->caught.empty());
}

TEST_F(DocUi, DialogStepsSendOnOkOnly) {
  // 2 is IDCANCEL. Each of these dialogs must then leave the catchers and the recorder untouched,
  // while the command still counts as handled.
  host.answer = 2;
  for (DWORD id :
       {VEKIds::CmdClear, VEKIds::CmdMacroBeginRepeat, VEKIds::CmdMacroMessage,
        VEKIds::CmdMacroPlaySound, VEKIds::CmdMacroWait, VEKIds::CmdMacroRepeatSelectEvery})
    EXPECT_EQ(ui->OnCommand(id), S_OK);
  EXPECT_TRUE(target->caught.empty());
  EXPECT_TRUE(view->caught.empty());
  EXPECT_TRUE(host.blocks.empty());

  host.answer = 1;
  ui->OnCommand(VEKIds::CmdClear);
  ASSERT_EQ(view->Ids(), std::vector<DWORD>{VEKIds::ClearEx});
  RecordReader clear(view->caught[0].message.p);
  EXPECT_EQ(clear.Digit(0), 2u);
  // The flag that the fake's delete dialog set to true arrives as the number 1.
  EXPECT_EQ(clear.I32(0), 1);

  ui->OnCommand(VEKIds::CmdMacroMessage);
  ui->OnCommand(VEKIds::CmdMacroPlaySound);
  ui->OnCommand(VEKIds::CmdMacroWait);
  // All three go to the document's target; the view received only the clearing.
  ASSERT_EQ(target->Ids(),
            (std::vector<DWORD>{VEKIds::MessageBox, VEKIds::PlaySoundFile, VEKIds::Wait}));
  auto *box =
      static_cast<MessageBoxMsg *>(static_cast<ISettingsMessage *>(target->caught[0].message.p));
  // Compared as a whole, unlike the flags in the table test above, so an additional bit would fail
  // here.
  EXPECT_EQ(box->Flags(), 0x400002u);
  EXPECT_EQ(box->text.ToStdWString(), u"Look");
  EXPECT_EQ(box->icon, 1u);
  // The 1 comes from showCancel, which the fake dialog set to true.
  EXPECT_EQ(box->boxFlags, 1u);
  auto *sound = static_cast<SetDocumentStringMsg *>(
      static_cast<ISettingsMessage *>(target->caught[1].message.p));
  EXPECT_EQ(sound->Flags(), 2u);
  EXPECT_EQ(sound->text.ToStdWString(), u"/tmp/ping.wav");
  auto *wait =
      static_cast<MacroWaitMsg *>(static_cast<ISettingsMessage *>(target->caught[2].message.p));
  EXPECT_EQ(wait->Flags(), 2u);
  EXPECT_EQ(wait->waitMode, 2u);
  // A NaN differs from every number, itself included, so it has to be tested with isnan.
  EXPECT_TRUE(std::isnan(wait->runTime));

  // An empty sound path sends nothing.
  target->caught.clear();
  // The dialog still answers OK here; it is the empty path that must stop the message.
  host.soundPath = u"";
  ui->OnCommand(VEKIds::CmdMacroPlaySound);
  EXPECT_TRUE(target->caught.empty());

  // Blocks go to the recorder.
  ui->OnCommand(VEKIds::CmdMacroBeginRepeat);
  // 2 is the count the handler proposes. The dialog's own result of 5 went into the block.
  EXPECT_EQ(host.repeatStart, 2u);
  ui->OnCommand(VEKIds::CmdMacroRepeatSelectEvery);
  ui->OnCommand(VEKIds::CmdMacroRepeatWhileSelectionIn);
  ui->OnCommand(VEKIds::CmdMacroRepeatSelect);
  ui->OnCommand(VEKIds::CmdMacroRepeatSelectEachBlock);
  ui->OnCommand(VEKIds::CmdMacroEndBlock);
  // Only the ids and their order are compared: five block-opening commands, hence five entries,
  // while the End Repeat command shows up in the separate counter.
  std::vector<DWORD> ids;
  for (auto &b : host.blocks) {
    DWORD id = 0;
    b->GetId(&id);
    ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<DWORD>{VEKIds::MacroRepeatBlock, VEKIds::MultiAddIntervalBlock,
                                     VEKIds::RepeatWhileSelectionInBlock, VEKIds::RepeatSelectBlock,
                                     VEKIds::RepeatSelectEachBlock}));
  EXPECT_EQ(host.ends, 1);
  EXPECT_TRUE(target->caught.empty());
}

TEST_F(DocUi, WithoutAMainComponentNothingSamples) {
  // Taken away after SetUp, so the handler must cope with losing its main component at any time,
  // not just with starting out without one.
  ui->SetMainComponent(nullptr);
  const CommandEnabler e = Query(VEKIds::CmdStartSampling, 8);
  EXPECT_FALSE(e.Enabled());
  ui->OnCommand(VEKIds::CmdStartSampling);
  EXPECT_TRUE(target->caught.empty());
  EXPECT_FALSE(Enabled(VEKIds::CmdTimedAddToDataPad));
  EXPECT_FALSE(Enabled(VEKIds::CmdDefaultSettings));
  // Without a main component nothing can be sampling, so a command that is blocked only by
  // sampling stays enabled.
  EXPECT_TRUE(Enabled(VEKIds::CmdAppend));
}

TEST_F(DocUi, AnswersOnlyTheCommandHandlerFace) {
  CComPtr<IUnknown> face;
  EXPECT_EQ(ui->QueryInterface(IID_IVEKCommandHandler, reinterpret_cast<void **>(&face.p)), S_OK);
  face.Release();
  // The handler takes part in messaging internally, but its QueryInterface must not offer the
  // observer or message-handler interfaces.
  EXPECT_EQ(ui->QueryInterface(IID_IObserver, reinterpret_cast<void **>(&face.p)), E_NOINTERFACE);
  IVEKCommandHandler *handler = ui;
  qv::testing::ExpectFaces(handler,
                           {QV_FACE(IUnknown, handler), QV_FACE(IVEKCommandHandler, handler)},
                           {&IID_IObserver, &IID_IMessageHandler});
}

// The Macro menu: Record while nothing records or plays; Stop Recording names the macro
// (offering the first free "Macro n", asking before a name is reused, Cancel going on
// recording); Delete lists the macros and deletes the one chosen.
TEST_F(DocUi, TheMacroMenusRecordStopAndDelete) {
  EXPECT_TRUE(Enabled(DocCmd::MacroRecord));
  host.playing = true;
  EXPECT_FALSE(Enabled(DocCmd::MacroRecord)) << "while a macro plays";
  // Calling the command directly while it is disabled must not start a recording either; it is
  // merely treated as handled.
  EXPECT_EQ(ui->OnCommand(DocCmd::MacroRecord), S_OK);
  EXPECT_EQ(host.starts, 0);
  host.playing = false;
  host.recorderBusy = true;
  EXPECT_FALSE(Enabled(DocCmd::MacroRecord)) << "while any document records";
  host.recorderBusy = false;
  EXPECT_EQ(ui->OnCommand(DocCmd::MacroRecord), S_OK);
  EXPECT_EQ(host.starts, 1);

  EXPECT_FALSE(Enabled(DocCmd::MacroStopRecording));
  // Set by hand because the fake's StartRecording only counts.
  host.macro = true;
  EXPECT_TRUE(Enabled(DocCmd::MacroStopRecording));
  // The queue of typed names is empty, so the dialog answers Cancel. With two macros the proposal
  // begins at "Macro 3", which is taken, and moves on to "Macro 4".
  host.macroNames = {u"Macro 3", u"Scan"};
  // Cancel: the recording goes on.
  EXPECT_EQ(ui->OnCommand(DocCmd::MacroStopRecording), S_OK);
  EXPECT_TRUE(host.stopped.empty());
  EXPECT_EQ(host.offered, (std::vector<std::u16string>{u"Macro 4"})) << "Macro 3 is taken";
  // A name in use, not to be replaced: asked again; then a new name.
  host.offered.clear();
  // "Scan" exists and replace is false, so the dialog comes up a second time and receives "Sweep".
  // That makes two offers, one question and one stop.
  host.typed = {u"Scan", u"Sweep"};
  EXPECT_EQ(ui->OnCommand(DocCmd::MacroStopRecording), S_OK);
  EXPECT_EQ(host.asked, (std::vector<std::u16string>{u"Scan"}));
  EXPECT_EQ(host.offered.size(), 2u);
  EXPECT_EQ(host.stopped, (std::vector<std::u16string>{u"Sweep"}));
  // Replacing agreed: stopped under the name in use.
  host.typed = {u"Scan"};
  host.replace = true;
  EXPECT_EQ(ui->OnCommand(DocCmd::MacroStopRecording), S_OK);
  EXPECT_EQ(host.stopped.back(), u"Scan");

  EXPECT_TRUE(Enabled(DocCmd::MacroDelete));
  // The index counts from 0 in the list of names, so 1 is "Scan".
  host.deleteIndex = 1;
  EXPECT_EQ(ui->OnCommand(DocCmd::MacroDelete), S_OK);
  EXPECT_EQ(host.listed, 2u);
  EXPECT_EQ(host.deleted, (std::vector<std::u16string>{u"Scan"}));
  // The fake still reports index 1, but Cancel must keep the number of deletions where it was.
  host.answer = IDCANCEL;
  EXPECT_EQ(ui->OnCommand(DocCmd::MacroDelete), S_OK);
  EXPECT_EQ(host.deleted.size(), 1u);
  host.macroNames.clear();
  EXPECT_FALSE(Enabled(DocCmd::MacroDelete)) << "no macros";
}

TEST(MacroNames, DefaultNamesAndCommandsAreTheFirstFree) {
  using N = std::vector<ZEL::String>;
  // The search starts at the number of macros plus one and goes up until a name is free. With
  // "Macro 2" and "Macro 3" in use it starts at 3, finds that taken and returns "Macro 4"; the
  // free "Macro 1" is not considered.
  struct {
    N names;
    const char16_t *expected;
  } names[] = {{{}, u"Macro 1"},
               {{ZEL::String(u"A"), ZEL::String(u"B")}, u"Macro 3"},
               {{ZEL::String(u"Macro 2"), ZEL::String(u"Macro 3")}, u"Macro 4"}};
  for (const auto &c : names) EXPECT_EQ(DefaultMacroName(c.names).ToStdWString(), c.expected);
  // Unlike the names, the commands are searched from the beginning of their range: a gap at the
  // first id is used even when the second is taken. Ids outside the range, such as 0 and 7, do not
  // matter.
  struct {
    std::vector<DWORD> used;
    DWORD expected;
  } ids[] = {{{}, DocCmd::MacroCommandFirst},
             {{0, DocCmd::MacroCommandFirst}, DocCmd::MacroCommandFirst + 1},
             {{DocCmd::MacroCommandFirst + 1, 7}, DocCmd::MacroCommandFirst}};
  for (const auto &c : ids) EXPECT_EQ(FirstFreeMacroCommand(c.used), c.expected);
}

// Every document gets the handler over the program's host.
class InstalledUi : public trevotest::CaughtDocTest {};

TEST_F(InstalledUi, TheDocumentsCommandsReachItsHandling) {
  // The document's own handler, not one made by the test, so its installation is covered as well.
  IVEKCommandHandler *ui = doc->DataInfo()->UserInterface();
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(ui->OnCommand(VEKIds::Space00668B09_3()), S_OK);
  EXPECT_NE(catcher->Find(VEKIds::FileSaveAsDialog), nullptr);
  catcher->caught.clear();
  EXPECT_EQ(ui->OnCommand(VEKIds::CmdCopyData), S_OK);
  EXPECT_NE(catcher->Find(VEKIds::CopyMsg), nullptr);

  // A second host over the same document. It keeps no copy of the record count: the records added
  // below, after it was made, are seen at once.
  std::unique_ptr<DocUserInterfaceHost> host = MakeDocUserInterfaceHost(doc->DataInfo());
  EXPECT_EQ(host->DocumentTarget(), doc->DataInfo()->HandlerInterface());
  EXPECT_EQ(host->RecordCount(), 0u);
  trevotest::AddRecords(doc, {trevotest::Ramp(10), trevotest::Ramp(10)});
  EXPECT_EQ(host->RecordCount(), 2u);
  EXPECT_FALSE(host->SelectionIsRecordingRange());
  EXPECT_FALSE(host->RecordingMacro());
  // Find is enabled once there are records.
  CommandEnabler e;
  // Both the result and the state are checked, since an unanswered question would return S_FALSE.
  EXPECT_EQ(ui->EnableCommand(VEKIds::CmdFind, &e), S_OK);
  EXPECT_TRUE(e.Enabled());
}

// The program's host records into the process-wide recorder: a repeat block holds what is
// recorded until its end, and the stopped macro joins the document's macros with the first
// free macro command, placed in the Macro menu under its name, replacing one of that name.
TEST_F(InstalledUi, ARecordingBecomesAMacroOfTheDocument) {
  // The macro class, which the program registers at start-up.
  static const bool registered = VEK::GetClassRegistry() &&
                                 SUCCEEDED(VEK::GetClassRegistry()->RegisterClassObject(MacroClass()));
  (void)registered;
  std::unique_ptr<DocUserInterfaceHost> host = MakeDocUserInterfaceHost(doc->DataInfo());
  MacroLibrary &library = doc->DataInfo()->SettingsDoc()->Rep().macros;
  // Starts from an empty library, so that the count and the first free command below are known.
  library.Clear();
  MacroRecorder *recorder = MacroRecorder::Instance();
  ASSERT_TRUE(host->StartRecording());
  EXPECT_TRUE(host->RecorderBusy());
  // The recorder is shared by the process, so a second start must fail while the first recording
  // runs.
  EXPECT_FALSE(host->StartRecording()) << "one recording at a time";
  // New messages start without a reference: the pointers take the first.
  CComPtr<IMessage> block(static_cast<IMessage *>(new MacroRepeatMessage(3)));
  host->BeginRecorderBlock(block);
  // Starts at a value that is not expected, so a call that wrote nothing would be noticed.
  LONG depth = -2;
  recorder->Depth(&depth);
  EXPECT_EQ(depth, 1);
  CComPtr<IMessage> step((new IdMessage(VEKIds::AutoScaleMsg))->AsMessage());
  // The block is open, so this step lands inside it. The same message recorded again after
  // EndRecorderBlock lands beside it, in the macro itself.
  recorder->HandleMessage(step);
  host->EndRecorderBlock();
  recorder->HandleMessage(step);
  // Cleared right before the stop, so the dirty state checked below can only come from adding the
  // macro.
  doc->DataInfo()->SetDirty(false);
  host->StopRecording(ZEL::String(u"Run"));
  EXPECT_FALSE(host->RecorderBusy());
  ASSERT_EQ(library.Count(), 1u);
  EXPECT_EQ(library.At(0).GetName().ToStdWString(), u"Run");
  EXPECT_EQ(library.At(0).GetCommandId(), DocCmd::MacroCommandFirst);
  BSTR path = nullptr, item = nullptr;
  ASSERT_EQ(library.At(0).Get()->GetMenuPlacement(&path, &item), S_OK);
  EXPECT_EQ(ZEL::String::FromBSTR(&path).ToStdWString(), u"Macro|Run");
  EXPECT_EQ(ZEL::String::FromBSTR(&item).ToStdWString(), u"Run");
  CComPtr<IMessageContainer> root;
  library.At(0).Get()->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&root.p));
  DWORD steps = 0;
  ASSERT_TRUE(root);
  root->GetCount(&steps);
  // Two, not three: the step inside the block is counted by the block and not by the macro around
  // it.
  EXPECT_EQ(steps, 2u) << "the block, then the step after it";
  CComPtr<IMessageContainer> inside;
  // The test still holds its own pointer to the block, so its contents can be read after the
  // recording has ended.
  block->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&inside.p));
  ASSERT_TRUE(inside);
  inside->GetCount(&steps);
  EXPECT_EQ(steps, 1u);
  EXPECT_EQ(host->MacroNames().size(), 1u);
  EXPECT_TRUE(doc->DataInfo()->IsForcedDirty()) << "the document's macros changed";

  // The same name again replaces it; the freed command is taken again.
  ASSERT_TRUE(host->StartRecording());
  host->StopRecording(ZEL::String(u"Run"));
  ASSERT_EQ(library.Count(), 1u);
  // The old macro has to give up its command before the new one picks the first free id. Otherwise
  // the replacement would get the next one.
  EXPECT_EQ(library.At(0).GetCommandId(), DocCmd::MacroCommandFirst);
  // An empty name drops the recording.
  ASSERT_TRUE(host->StartRecording());
  // The recording still ends, but the library keeps its single macro.
  host->StopRecording(ZEL::String());
  EXPECT_EQ(library.Count(), 1u);
  host->DeleteMacro(ZEL::String(u"Run"));
  EXPECT_EQ(library.Count(), 0u);
}

// An application with a printer, as the program's application has.
class PrinterApp : public owl::TApplication, public OwlApp {
 public:
  PrinterApp() : owl::TApplication(u"PrinterApp") {}
  // Returns the address of a member, so the printer is valid only as long as the application
  // object lives.
  owl::TPrinter *GetPrinter() override { return &printer; }
  owl::TPrinter printer;
};

// Print and Page Setup are enabled while the application's printer is usable, and the
// print commands reach the view the document names active.
TEST_F(InstalledUi, PrintFollowsTheApplicationsPrinterAndTheActiveView) {
  std::unique_ptr<DocUserInterfaceHost> host = MakeDocUserInterfaceHost(doc->DataInfo());
  IVEKCommandHandler *ui = doc->DataInfo()->UserInterface();
  ASSERT_NE(ui, nullptr);
  // Asks the document's handler and also checks that it answered; the tests of the state alone
  // would not notice an ignored command.
  auto enabled = [&](DWORD command) {
    CommandEnabler e;
    EXPECT_EQ(ui->EnableCommand(command, &e), S_OK);
    return e.Enabled();
  };
  EXPECT_FALSE(host->CanPrint()) << "no application, no printer";
  EXPECT_FALSE(enabled(VEKIds::CmdPrint));
  {
    // The application exists only inside this block. Constructing it is what makes the host find a
    // printer, with the same host object as before.
    PrinterApp app;
    EXPECT_TRUE(host->CanPrint());
    EXPECT_TRUE(enabled(VEKIds::CmdPrint));
    EXPECT_TRUE(enabled(VEKIds::CmdPageSetup));
    // Any setup error makes the printer unusable, although the application and the printer are
    // still there.
    app.printer.GetSetup().Error = 1;
    EXPECT_FALSE(host->CanPrint()) << "a printer whose data reports an error";
    EXPECT_FALSE(enabled(VEKIds::CmdPageSetup));
  }
  EXPECT_EQ(host->ActiveViewId(), 0u) << "no view is active";
}

// The program's host runs the macro-step dialogs: a timer types into the open dialog and
// closes it the way the user would.
struct DialogScript {
  const char16_t *caption = nullptr;
  // Null leaves the control as the dialog filled it in, which is how a dialog's opening values can
  // be tested.
  const char16_t *text = nullptr;  // into control 101
  int button = IDOK;
  bool found = false;
};
// Global because a timer callback receives no pointer of the caller's; only one scripted dialog
// can be pending at a time.
DialogScript g_script;

void PressInDialog(HWND, UINT, UINT_PTR id, DWORD) {
  // Called by the timer until the dialog is there. While it is not, the function returns and
  // leaves the timer running for another try.
  HWND dialog = qv::testing::FindWindowByText(nullptr, nullptr, g_script.caption);
  if (!dialog) return;
  ::KillTimer(nullptr, id);
  g_script.found = true;
  // The text goes in before the button press is posted. Posting instead of sending lets this
  // callback return before the dialog starts to close.
  if (g_script.text) ::SetWindowTextW(::GetDlgItem(dialog, 101), g_script.text);
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(g_script.button, BN_CLICKED), 0);
}

void Script(const char16_t *caption, const char16_t *text, int button) {
  // Replaces the whole script and clears found, so an earlier dialog cannot pass for this one. It
  // has to be called before the dialog is run, because running it blocks until the dialog is
  // closed, and the timer fires from the dialog's message loop.
  g_script = {caption, text, button, false};
  ::SetTimer(nullptr, 0, 0, &PressInDialog);
}

TEST_F(InstalledUi, TheProgramsHostRunsTheMacroStepDialogs) {
  std::unique_ptr<DocUserInterfaceHost> host = MakeDocUserInterfaceHost(doc->DataInfo());
  DWORD count = 2;
  // The 7 is typed and then cancelled. The same input with OK follows, so the only difference
  // between 2 and 7 is the button.
  Script(u"Macro Repeat", u"7", IDCANCEL);
  EXPECT_EQ(host->RunMacroRepeatDialog(&count), IDCANCEL);
  EXPECT_TRUE(g_script.found);
  EXPECT_EQ(count, 2u) << "Cancel leaves the count";
  Script(u"Macro Repeat", u"7", IDOK);
  EXPECT_EQ(host->RunMacroRepeatDialog(&count), IDOK);
  EXPECT_EQ(count, 7u);

  MacroWaitData wait;
  Script(u"Macro Wait", nullptr, IDOK);
  EXPECT_EQ(host->RunMacroWaitDialog(&wait), IDOK);
  EXPECT_TRUE(g_script.found);
  // The dialog was closed untouched, so mode and time show what it opens with.
  EXPECT_EQ(wait.mode, MacroWaitData::WaitFor);
  EXPECT_EQ(wait.time.seconds, 1.0) << "opens as a wait for one second";

  // A handler over the program's host: the message step sends the box the dialog describes.
  CComPtr<TrevoDocUserInterface> ui =
      new TrevoDocUserInterface(MakeDocUserInterfaceHost(doc->DataInfo()));
  CComPtr<Catcher> sink = new Catcher();
  // The sink takes the place of the document's handlers, so the box is caught as a message and not
  // shown.
  ui->SetTarget(sink, false);
  Script(u"Macro Message", u"Check the leads", IDOK);
  EXPECT_EQ(ui->OnCommand(VEKIds::CmdMacroMessage), S_OK);
  EXPECT_TRUE(g_script.found);
  // Found by id, so the cast to the message box class below fits the object.
  const Catcher::Caught *sent = sink->Find(VEKIds::MessageBox);
  ASSERT_NE(sent, nullptr);
  auto *box = static_cast<MessageBoxMsg *>(static_cast<ISettingsMessage *>(sent->message.p));
  EXPECT_EQ(box->text.ToStdWString(), u"Check the leads");
  EXPECT_EQ(box->icon, 0u) << "the warning icon";
  EXPECT_EQ(box->boxFlags, 0u);
  // Emptied so that the cancelled dialog is judged only by what it sends itself, which must be
  // nothing.
  sink->caught.clear();
  Script(u"Macro Message", u"Never sent", IDCANCEL);
  EXPECT_EQ(ui->OnCommand(VEKIds::CmdMacroMessage), S_OK);
  EXPECT_TRUE(sink->caught.empty());
  qv::testing::ResetWindowSystem();
}

}  // namespace
