// TrevoDocUserInterface: the command handler of a recording document's user interface. It
// turns the document's menu and toolbar commands into messages sent to the document's message
// target (or, for the edit and print commands, to the active view), runs the dialogs of the
// macro steps and of clearing data first, fills the comment drop-down, and enables the
// commands from the document's state.
//
// What it reads of the document, the application and the device is behind two faces: the
// main component (the device's answers) and the host (the document, its views, dialogs and
// the macro recorder). The program's host reads the document and runs the macro-step
// dialogs (wait, repeat count, message box) over the main window; its other dialogs answer
// Cancel until they land. Threads: GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "framework/messaging/eventtable.h"
#include "messages/macro/macrodata.h"
#include "messages/selection/repeatselect.h"
#include "trevo/commands/doccommands.h"
#include "trevo/document/documentids.h"
#include "utility/text/zelstring.h"

class DocDataInfo;

namespace Trevo {


// The most comment items the drop-down lists.
inline constexpr DWORD kMaxListedComments = 100;

// The document's main component as the handler asks it (the device's answers). Without one
// the handler sees no device: sampling unavailable, not sampling, nothing else allowed.
class MainComponentFace {
 public:
  virtual ~MainComponentFace() = default;
  // 0 lets the auto-add command run.
  virtual LONG AutoAddState() = 0;
  // Non-zero: no sampling device (sampling disabled).
  virtual LONG SamplingUnavailable() = 0;
  // Whether sampling is in progress.
  virtual bool Sampling() = 0;
  // Non-zero: the document default settings may be edited.
  virtual LONG DefaultsEditable() = 0;
  // The recording state (1: recording).
  virtual LONG RecordingState() = 0;
};

// What the handler reads and runs of its document and the application.
class DocUserInterfaceHost {
 public:
  virtual ~DocUserInterfaceHost() = default;
  // Where "to the active view" messages go: the document's own handling (null: nowhere).
  virtual IMessageHandler *DocumentTarget() = 0;
  // The address of the active view (its class id low, its view word high); 0 without one.
  virtual ULONGLONG ActiveViewId() = 0;
  // Whether the DVM windows belong to a view rather than the frame.
  virtual bool DvmTargetsView() = 0;
  virtual bool SelectionValid() = 0;
  // A range (start and end differ) of the recording data.
  virtual bool SelectionIsRecordingRange() = 0;
  virtual bool RecordingMacro() = 0;
  // The application's printer is usable.
  virtual bool CanPrint() = 0;
  virtual bool BusySampling() = 0;
  virtual bool MacroPlayerBusy() = 0;
  virtual DWORD RecordCount() = 0;
  virtual DWORD CommentCount() = 0;
  // The comments of every record in record order, each with its number and text, until the
  // visitor answers false.
  virtual void ForEachComment(const std::function<bool(LONG, const ZEL::String &)> &visit) = 0;
  // Whether Find Next has a find to repeat (the records are checked by the handler).
  virtual bool HasFindToRepeat() = 0;
  // The document's device word and its setter (the document's operation 92).
  virtual DWORD DeviceWord() = 0;
  virtual void SetDeviceWord(DWORD word) = 0;
  // Tells the document manager's observers that sampling was started or stopped.
  virtual void NotifySamplingToggled() = 0;
  // A settings key of the key factory (0x80010016, window, instance, the window key GUID);
  // null without a factory.
  virtual CComPtr<IUnknown> WindowKey(DWORD windowId, DWORD instance) = 0;

  // ---- Dialogs: each answers 1 for OK (here: Cancel)
  virtual int RunDeleteDataDialog(bool * /*alsoFlag*/) { return 2; }
  virtual int RunControlsDialog() { return 2; }
  virtual int RunMacroRepeatDialog(DWORD * /*count*/) { return 2; }
  virtual int RunMacroMessageDialog(MacroMessageData * /*data*/) { return 2; }
  virtual int RunRepeatSelectDialog(RepeatSelectData * /*data*/) { return 2; }
  // The wave file to play: filter "Wave Files" / "*.wav".
  virtual int RunSoundFileDialog(ZEL::String * /*path*/) { return 2; }
  virtual int RunMacroWaitDialog(MacroWaitData * /*data*/) { return 2; }

  // ---- The macro recorder (nothing until it lands)
  virtual void BeginRecorderBlock(IMessage * /*block*/) {}
  virtual void EndRecorderBlock() {}

  // ---- The Macro menu
  // Whether the process-wide recorder records (in any document).
  virtual bool RecorderBusy() { return false; }
  // Starts recording a new macro for this document; false when that cannot be.
  virtual bool StartRecording() { return false; }
  // Stops the recording; with a name the macro joins the document's macros under it,
  // replacing the one of that name, with the first free macro command. Empty: dropped.
  virtual void StopRecording(const ZEL::String & /*name*/) {}
  // The names of the document's macros in library order.
  virtual std::vector<ZEL::String> MacroNames() { return {}; }
  virtual void DeleteMacro(const ZEL::String & /*name*/) {}
  // The name of a recorded macro (the default given); 1 for OK.
  virtual int RunSaveMacroDialog(ZEL::String * /*name*/) { return 2; }
  // Asks whether the macro of that name is replaced: true for Yes.
  virtual bool ConfirmReplaceMacro(const ZEL::String & /*name*/) { return false; }
  // The macro to delete, an index into the names; 1 for OK.
  virtual int RunDeleteMacroDialog(const std::vector<ZEL::String> & /*names*/, int * /*index*/) {
    return 2;
  }
};

class TrevoDocUserInterface : public MessageHandler {
 public:
  // Neither is owned; both must outlive the handler.
  explicit TrevoDocUserInterface(DocUserInterfaceHost *host,
                                 MainComponentFace *mainComponent = nullptr);
  // The host owned by the handler.
  explicit TrevoDocUserInterface(std::unique_ptr<DocUserInterfaceHost> host);

  // IUnknown and IVEKCommandHandler only.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;

  // The document replaces it whenever its main component changes (null: none).
  void SetMainComponent(MainComponentFace *mainComponent) { m_main = mainComponent; }
  MainComponentFace *MainComponent() const { return m_main; }

  // ---- Command handlers
  HRESULT Save();
  HRESULT SaveAs();
  HRESULT OpenAppend();
  HRESULT ImportMacros();
  HRESULT SaveSelection();
  HRESULT SaveSettings();
  HRESULT Export();
  HRESULT Print();
  HRESULT PrintPreview();
  HRESULT PageSetup();
  HRESULT Undo();
  HRESULT Redo();
  HRESULT ControlsPreferences();
  HRESULT MenuPreferences();
  HRESULT Cursor();
  HRESULT DefaultSettings();
  HRESULT Cut();
  HRESULT Copy();
  HRESULT Paste();
  HRESULT ClearSelectionData();
  HRESULT SelectAll();
  HRESULT DisplaySettings();
  HRESULT ChannelSettings();
  HRESULT AutoAdd();
  HRESULT MarkerAtSelection(DWORD id);
  HRESULT OpenSetSelectionWindow();
  HRESULT Find();
  HRESULT FindNext();
  HRESULT AddToDataPad();
  HRESULT MultipleAddToDataPad();
  HRESULT GotoStart();
  HRESULT GotoEnd();
  // DVM Time, DVM Date or the DVM of channel id - DvmChannelFirst: its window in the view
  // or in the frame.
  HRESULT OpenDvmWindow(DWORD id);
  HRESULT Nothing(DWORD id);
  HRESULT AutoScale();
  HRESULT ContinuousAutoScale();
  HRESULT StartStopSampling();
  HRESULT ToggleRecording();
  HRESULT OpenView21();
  HRESULT OpenComments();
  HRESULT OpenZoom();
  HRESULT OpenDataPad();
  HRESULT OpenView22();
  HRESULT BeginRepeatBlock();
  HRESULT EndMacroBlock();
  HRESULT StopSamplingStep();
  HRESULT AddMessageStep();
  HRESULT RepeatInSelectionStep();
  HRESULT AddRepeatSelectStep();
  HRESULT RepeatInBlockStep();
  HRESULT AddPlaySoundStep();
  HRESULT AddWaitStep();
  HRESULT WaitWhileSamplingStep();
  HRESULT RepeatEachBlockStep();
  HRESULT RecordMacro();
  HRESULT StopRecordingMacro();
  HRESULT DeleteMacro();
  // The comment drop-down: fills the popup menu; an item chosen.
  HRESULT FillCommentList(void *menu);
  HRESULT ShowListedComment(void *menu, DWORD item);

  // ---- Enablers
  HRESULT EnableIfComments(IVEKCommandEnabler *e);
  HRESULT NotSampling(IVEKCommandEnabler *e);
  HRESULT EnableIfRecordingRange(IVEKCommandEnabler *e);
  HRESULT CanPrint(IVEKCommandEnabler *e);
  HRESULT Disable(IVEKCommandEnabler *e);
  HRESULT Enable(IVEKCommandEnabler *e);
  HRESULT EnableDefaultSettings(IVEKCommandEnabler *e);
  HRESULT EnableChannelSettings(IVEKCommandEnabler *e);
  HRESULT EnableAutoAdd(IVEKCommandEnabler *e);
  HRESULT EnableMarker(IVEKCommandEnabler *e);
  HRESULT EnableIfRecords(IVEKCommandEnabler *e);
  HRESULT CanFindNext(IVEKCommandEnabler *e);
  HRESULT EnableChannelRange(DWORD id, IVEKCommandEnabler *e);
  HRESULT StartSamplingState(IVEKCommandEnabler *e);
  HRESULT ToggleRecordingState(IVEKCommandEnabler *e);
  HRESULT RecordingMacro(IVEKCommandEnabler *e);
  HRESULT EnableRecordMacro(IVEKCommandEnabler *e);
  HRESULT EnableIfMacros(IVEKCommandEnabler *e);

  VEK_DECLARE_EVENT_TABLE();

 private:
  // "send M, flags F" and "send by id M, flags F": to the handler's target.
  HRESULT SendId(DWORD id, DWORD extraFlags);
  // M to the active view, with the record's values when given.
  HRESULT ToActiveView(DWORD id, DWORD flags = 0, const void *record = nullptr);
  HRESULT SendRecord(DWORD id, const void *record, DWORD extraFlags, IUnknown *parameter = nullptr);
  HRESULT OpenView(DWORD viewClass);
  HRESULT OpenWindow(DWORD windowId, DWORD instance, DWORD extraFlags);
  HRESULT BeginBlockOf(DWORD messageId);
  HRESULT SendNew(IMessage *message);
  bool Sampling();

  std::unique_ptr<DocUserInterfaceHost> m_ownedHost;
  DocUserInterfaceHost *m_host;
  MainComponentFace *m_main;
};

// The name a recorded macro is offered: "Macro n" (string 12849) with the first n from the
// count + 1 up that no name holds.
ZEL::String DefaultMacroName(const std::vector<ZEL::String> &names);
// The first macro command (DocCmd::MacroCommandFirst up) that no macro uses; 0 when all are.
DWORD FirstFreeMacroCommand(const std::vector<DWORD> &used);

// The program's host of a document's handler: reads the document's data object and runs
// the macro-step dialogs. Comments are not enumerated and the other dialogs answer Cancel
// until they land.
std::unique_ptr<DocUserInterfaceHost> MakeDocUserInterfaceHost(DocDataInfo *document);

// Makes the document's handler over the program's host and gives it to the data object as its
// user interface; its messages go to the document's message target.
void InstallDocUserInterface(DocDataInfo *document, IMessageHandler *documentTarget);

}  // namespace Trevo
