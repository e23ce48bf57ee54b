// The one seam through which the document, its data object, its command handlers and its
// automation objects reach the program above them: the application and its windows, views and
// side bars, layouts and tiling, the macro controller and player, actions by class, dialogs,
// the clock and sound, settings and the services that come from extensions.
//
// The program installs its host (trevo/app) at start-up; tests install a fake. Where a member
// has a body here, it is what the program does too (nothing, or the neutral answer given).
//
// Threads: GUI thread only. The installed host is not owned.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/datapad/datapad.h"
#include "messages/script/scriptcollection.h"
#include "platform/com/atlbase.h"
#include "platform/vek/vek.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/executor.h"
#include "utility/text/zelstring.h"

struct IViewClass;
class DTrevoDocument;
class DocDataInfo;
class TrevoExtensionView;
class ITrevoMainWindow;
class Menu;
struct IShortcutKeyManager;
struct ISamplingController;
struct IZELCalcVariable;
struct IRecordData;
struct RepeatSelectData;
struct UnitConvRep;
struct ISettingsRegistrar;
struct IDocManager;
class MessageHandler;
struct ICustomDocClass;
struct IDocFileDescr;
struct IStorage;
namespace owl {
class TDocManager;
class TDocTemplate;
class TDocument;
}
namespace ZEL {
class QuorvaneSideBar;
class AutomationDevices;
struct SaveAsRequest;
}

namespace Trevo {

class MultipleAddToDataPad;
class SettingsDocument;
class MacroPlayerFace;
class ProgressFace;
struct UnitsDialogParams;
struct DataExportOptions;

// The document's macro controller.
class MacroControllerFace {
 public:
  virtual ~MacroControllerFace() = default;
  virtual bool IsRecording() = 0;
  virtual void StopRecording() = 0;
  virtual void ClearCommands() = 0;
  // The controller's COM object (its command handler and IMacroController; no reference);
  // null when it has none.
  virtual IUnknown *Object() { return nullptr; }
};

// A modeless dialog the document owns; deleting it closes it.
class OwnedDialog {
 public:
  virtual ~OwnedDialog() = default;
};

class Host {
 public:
  virtual ~Host() = default;
  // The installed host. Using it before one is installed is a fault of the program's set-up:
  // it is reported on standard error and the process aborts.
  static Host &Get();
  // Installs the host (not owned); null leaves none installed.
  static void Set(Host *host);

  // ---- The application
  // Whether the main frame has its client window.
  virtual bool HasMainClientWindow() = 0;

  // Whether the application shows its windows.
  virtual bool IsApplicationVisible() = 0;

  // The message box of a text resource (task-modal, the application's name as caption);
  // the button chosen.
  virtual int ShowMessage(UINT textId, UINT type) = 0;
  // The user's settings folder; empty when the application has none.
  virtual ZEL::String UserSettingsFolder() = 0;
  // The folder of the executable.
  virtual ZEL::String ProgramFolder() = 0;
  // Tells the application's observers that default settings were loaded; false when one
  // refused them.
  virtual bool AcceptLoadedDefaults(DWORD eventId) = 0;
  // Adds every unit name recorded so far in the process to the units library, when there
  // is one.
  virtual void AddKnownUnits() = 0;

  // ---- Views and windows
  // A view class as the registry holds it: its class object (not counted: the registry keeps
  // it alive) and its flags (bit 0: its views are reused).
  struct ViewClassRef {
    IViewClass *object = nullptr;
    DWORD flags = 0;
  };
  // Looks a view class up; false when the class has none. The program's asks the framework's
  // class registry.
  virtual bool FindViewClass(DWORD viewClass, ViewClassRef *found) = 0;
  // The flags alone, through FindViewClass.
  bool ViewClassFlags(DWORD viewClass, DWORD *flags) {
    ViewClassRef found;
    if (!FindViewClass(viewClass, &found)) return false;
    if (flags) *flags = found.flags;
    return true;
  }
  // Whether a view class is one of the document-level classes registered with the framework.
  virtual bool IsDocumentViewClass(DWORD) { return false; }
  // A new view of a class already looked up, for the document (not yet attached); null when
  // none is made. The program's comes from the view factory.
  virtual TrevoExtensionView *CreateView(DWORD flags, const ViewClassRef &found, DWORD viewClass,
                                         DTrevoDocument &document, DWORD viewId) = 0;
  // The document's floating view frames go back into the main frame's MDI client (nothing
  // without a main frame that docks, or without floating frames of the document).
  virtual void DockFloatingViews(DTrevoDocument &document) = 0;
  // The ShowWindow command for the frames (MDI children and floating frames) of the
  // document's views; a view marked to stay hidden is not shown again.
  virtual void ShowDocumentFrames(owl::TDocument &document, int command) = 0;
  // The main frame's face towards the documents' side bars; null without the main frame.
  virtual ITrevoMainWindow *MainWindowFace() = 0;
  // A new side-bar window of the view class for the document, not yet placed; null when
  // the class makes none.
  virtual ZEL::QuorvaneSideBar *MakeSideBar(DWORD viewClass, DTrevoDocument &document) = 0;
  // Shows the document's Set Selection dialog, made on first use.
  // Only while the application is visible.
  virtual void ShowSetSelectionDialog(DTrevoDocument &document) = 0;
  // Whether the document has its Set Selection dialog and the dialog runs.
  virtual bool IsSetSelectionDialogRunning(DTrevoDocument &document) = 0;
  // The document is being destroyed: its Set Selection dialog lets it go and is destroyed
  // (deleted with the windows condemned), so that it never outlives what it points to.
  virtual void CloseSetSelectionDialog(DTrevoDocument &document) = 0;
  // The document's digital readout of a window id and instance: opened (closed again when it
  // is open) when open is set, else closed. Only while the application is visible.
  virtual void OpenCloseDvmWindow(DTrevoDocument &document, DWORD windowId, DWORD instance,
                                  bool open) = 0;
  // The document is being destroyed: its readouts close.
  virtual void CloseDvmWindows(DTrevoDocument &document) = 0;
  // The side bar's document buttons: their count, the active document's (-1: none) and
  // bringing a button's document forward.
  virtual size_t DocumentButtonCount() { return 0; }
  virtual int ActiveDocumentButton() { return -1; }
  virtual void SelectDocumentButton(size_t) {}
  // The application's window layouts by command id (0x801C0000 + number - 1), and restoring
  // one by number.
  // The program's reach the application's layout manager.
  virtual void DeleteLayout(DWORD commandId) = 0;
  virtual void SaveLayout(DWORD commandId) = 0;
  virtual void RestoreLayout(DWORD number) = 0;
  // Adding a layout and changing one's texts and options (window positions 1, mini windows
  // 2, channel heights 4, ...).
  virtual void AddLayout(const ZEL::String &tooltip, const ZEL::String &label, DWORD options) = 0;
  virtual void EditLayout(DWORD number, const ZEL::String &tooltip, const ZEL::String &label,
                          DWORD options) = 0;
  // Smart tiling of the main frame's children and the tiling of the mini windows.
  virtual void StartSmartTile() = 0;
  virtual void TileMiniWindows() = 0;
  // Every mini window of the document with the window id gets the close system command.
  virtual void CloseMiniWindows(DTrevoDocument &document, DWORD windowId) = 0;

  // The document service of class Space FF44065D+0 (supplied from outside this system): its
  // tenth operation with the argument, when the document has the service.
  virtual void NotifyDocumentService(DTrevoDocument &, DWORD) {}
  // The root of the documents' handler tree, under which each document hangs its handler;
  // null while no document manager exists.
  virtual MessageHandler *DocumentsRoot() = 0;
  // Lets the GUI thread handle the window messages that wait.
  virtual void PumpWaitingMessages() = 0;

  // ---- Macros
  // Stops macro playback when the framework's macro player runs (the player's face comes
  // with the macro engine; until then the program's does nothing).
  virtual void StopMacroPlayback() {}

  // ---- Settings of a document
  // The message carrying the current value of the setting with the message id: the one the
  // settings' registrar keeps under the id's key; null when it keeps none.
  virtual CComPtr<IMessage> SettingMessage(DocDataInfo &data, DWORD id) = 0;
  // The settings' notifier, which the document observes; null without one. The program's
  // is the subject of the document's settings.
  virtual ISubject *SettingsNotifier(DocDataInfo &data) = 0;

  // ---- Macros and actions
  // The document's macro controller over its handler face, its settings' macro library and
  // the process-wide recorder; null without settings.
  virtual std::unique_ptr<MacroControllerFace> MakeMacroController(DTrevoDocument &document) = 0;
  // The macro state shown in the main window (0: none, 3: recording).
  virtual void SetMacroStatus(DWORD state) = 0;
  // The document's macros were added, replaced or deleted: the Macro menu lists them anew.
  virtual void MacrosChanged(DocDataInfo &data) = 0;
  // The document became the active one: the Macro menu lists its macros (nothing is rebuilt
  // when it lists them already).
  virtual void MacrosOfActiveDocument(DocDataInfo &data) = 0;
  // The action that sets the number of display channels (1..64).
  virtual HRESULT MakeSetNumDisplayChannels(DocDataInfo &data, LONG count, IAction **action) = 0;

  // ---- The document's command handlers
  // Makes the document's user interface handler and gives it to the data object; its
  // messages go to the document's message target.
  virtual void InstallUserInterface(DocDataInfo &data, IMessageHandler *documentTarget) = 0;
  // ---- Actions
  // The undoable comment addition (kind 0: an ordinary comment).
  virtual HRESULT MakeAddComment(DocDataInfo &data, LONG channel, const ZEL::String &text,
                                 ULONGLONG position, DWORD kind, DWORD flags, IAction **action) = 0;
  // The undoable setting of a channel's calculation from a set-calculation message.
  virtual HRESULT MakeChannelCalc(DocDataInfo &data, IMessage *message, IAction **action) = 0;
  // A new number variable of the name (value 0) for the data; its observers are told when
  // its value changes.
  virtual HRESULT MakeCalcVariable(const ZEL::String &name, IUnknown *data,
                                   IZELCalcVariable **variable) = 0;

  // ---- Data
  // The data of a position space the data object does not answer (the page display's data
  // until it is built); null when none.
  virtual CComPtr<IRecordData> SpaceData(DocDataInfo &, DWORD /*spaceId*/, DWORD /*word*/) {
    return nullptr;
  }

  // ---- Macros
  // The program's player (trevo/app/macroplayerlink.h); null while there is none.
  virtual MacroPlayerFace *MacroPlayer() = 0;
  // Whether the process-wide macro recorder records.
  virtual bool RecorderIsRecording() = 0;
  // The macro library of the document's settings; null without one.
  virtual IUnknown *MacroLibrary(DocDataInfo &data) = 0;
  // The document's main data view's display face (not counted); null without one.
  virtual IDataDisplay *DataDisplay(DTrevoDocument &) { return nullptr; }
  // The document's script host: whether it records (-1: the document has no host, or one
  // without the recording face). The program's asks the document's component of class
  // VEKIds::SpaceFF44065D_0.
  virtual int ScriptHostRecording(DocDataInfo &data) = 0;
  // Tells the document's script host, when it has one, a find's result.
  virtual void SetFindResult(DocDataInfo &, bool) {}

  // ---- Sampling and the document manager
  // The sampling controller's idle tick.
  virtual void TickController(ISamplingController *controller) = 0;
  // The document manager's closing-normally flag.
  virtual bool ClosingNormally() { return false; }
  // The document goes before its manager told its observers so: the program's manager, when
  // it is the document's, tells them now.
  virtual void AnnounceDocumentRemoval(DTrevoDocument &document) = 0;
  // The program's document manager (the one that opens, lists, closes and names documents)
  // as the OWL manager it is, when manager is it; null for another manager or none.
  virtual owl::TDocManager *ProgramDocManager(IDocManager *manager) = 0;
  // Closes the document through the program's document manager (as File Close does, but the
  // answer as an HRESULT); E_FAIL when the manager is not the program's.
  virtual HRESULT CloseDocument(IDocManager *manager, DTrevoDocument &document) = 0;
  // Gives a new document its untitled name from its document manager, when that is the
  // program's.
  virtual void NameNewDocument(DTrevoDocument &document) = 0;
  // The document template of recordings, which a document takes when it becomes one.
  virtual owl::TDocTemplate &RecordingTemplate() = 0;
  // The document classes registered with the program that make a document's components: the
  // first device class (null when none) and the add-on classes, in registration order. Not
  // counted: the process's lists keep them.
  struct ComponentClasses {
    ICustomDocClass *device = nullptr;
    std::vector<ICustomDocClass *> addOns;
  };
  virtual ComponentClasses DocumentComponentClasses() = 0;
  // The registered file kinds' descriptors in registration order. Not counted: the process's
  // list keeps them.
  virtual std::vector<IDocFileDescr *> FileDescriptors() = 0;

  // ---- Clock and sound
  // The local clock as seconds since the program's day base, and its midnight.
  virtual void LocalSeconds(double *now, double *midnight) = 0;
  virtual DWORD TickCount() = 0;
  virtual void PlaySound(const ZEL::String &path) = 0;
  // A message box owned by the main window with the application's name as caption.
  virtual int MessageBox(const ZEL::String &text, UINT style) = 0;
  // A text of the string table.
  virtual ZEL::String LoadText(UINT id) = 0;

  // ---- Document services supplied from outside
  // The document's shortcut key manager, where its menus register their keys (not counted);
  // null without one.
  virtual IShortcutKeyManager *ShortcutService(DocDataInfo &) { return nullptr; }

  // ---- Default settings
  // A settings file's settings as the program's document class reads them; E_FAIL without
  // that class.
  virtual HRESULT LoadSettingsFromStorage(IStorage *root,
                                          std::shared_ptr<SettingsDocument> *loaded) = 0;
  // The settings become the program's document class's defaults (its answer); E_FAIL
  // without that class.
  virtual HRESULT SetDefaultSettingsFrom(SettingsDocument &settings) = 0;
  // Saves the document's settings as the defaults (the user's defaults file); negative on
  // failure.
  virtual HRESULT SaveDefaultSettings(DocDataInfo &data) = 0;
  // The defaults back to the program's own: the user's defaults file deleted.
  virtual void RevertDefaultSettings() = 0;

  // ---- Export
  // The progress window of an export, in steps; null shows none.
  virtual std::unique_ptr<ProgressFace> OpenProgress(DWORD steps, const ZEL::String &caption) = 0;
  // The export's options dialog over the process-wide options, with the document's
  // selection (Whole file / Current selection) and channel titles; IDOK to go on.
  virtual int RunTextOptionsDialog(DocDataInfo &data, const ZEL::String &title,
                                   DataExportOptions &options) = 0;
  // An error of a string-table text, owned by the application.
  virtual void ReportError(UINT id) = 0;

  // ---- Units
  // The data object's set-units operation: 0 the channel and its data, 1 the selection's
  // data, 2 the channel's setting only.
  virtual void SetUnitsConversion(DocDataInfo &data, LONG mode, DWORD channel,
                                  IUnknown *conversion) = 0;
  // The channel's calculation: false when it has none; its implementation flags (bit 30:
  // user units; bit 31 alone: a raw channel; 0 without an implementation face) and its class
  // id as the kind.
  virtual bool ChannelCalculation(DocDataInfo &data, DWORD channel, DWORD *flags, DWORD *kind) = 0;
  // User units of a calculated channel (mode 0): kept by the channel's calculation.
  virtual void SetCalcUserUnits(DocDataInfo &data, DWORD channel, IUnknown *conversion) = 0;
  // The Units Conversion dialog of the application's dialog service: 0 for OK.
  // The Units Conversion dialog through the application over the main window: 0 after OK
  // with the results in params (see FillUnitsRequest and ReadUnitsRequest).
  virtual int RunUnitsDialog(DocDataInfo &, UnitsDialogParams &, IMessageHandler *target) = 0;

  // ---- Dialogs
  // Each runs modally over the main window; target is the block's collector. Display
  // Settings hands its messages to target on OK.
  virtual int RunDisplaySettingsDialog(DocDataInfo &, IMessageHandler *target) = 0;
  // The chosen style in *style on OK (1).
  virtual int RunCursorDialog(DWORD current, DWORD *style) = 0;
  // The menu and shortcut editor over the document's menu tree; outer receives the
  // collected messages on OK; document is asked for its shortcut key manager.
  virtual int RunEditMenuDialog(DocDataInfo &, const Menu &tree, IUnknown *outer,
                                IUnknown *document) = 0;
  // kDialogSave, kDialogRevert, or IDCANCEL / IDOK for nothing.
  virtual int RunDefaultSettingsDialog(const ZEL::String &title) = 0;
  // Find and Select over the main window: IDOK when the request was handed to target. A
  // caption replaces the dialog's title.
  virtual int RunFindDialog(DocDataInfo &, IMessageHandler *target, const ZEL::String &caption) = 0;
  // Timed Add to Data Pad over the main window; the dialog sends the options on OK.
  virtual int RunAutoAddDialog(DocDataInfo &) = 0;
  // Multiple Add to Data Pad: true for OK, the settings changed in place.
  virtual bool RunMultipleAddDialog(DocDataInfo &, RepeatSelectData &, bool recording) = 0;

  // ---- The data object's own rows: the multiple add to the data pad, the document
  // manager's file dialogs, the Add Comment and Guide Lines dialogs
  // The document's multiple add to the data pad, made with its components.
  virtual std::unique_ptr<MultipleAddToDataPad> MakeMultipleAddToDataPad(IAutoTrevoDoc *document);
  // The window dialogs of the document are shown over; null without.
  virtual HWND MainWindow() { return nullptr; }
  // The document manager's Save As (0x800C009D) or file dialog (0x800C009E selection,
  // 0x800C009F settings, 0x800C00A0 export) for the document. The program's runs Save As:
  // the application's document manager asks for the path (its Save As dialog), and the
  // document is saved there as a data file (Cancel: nothing); the others are not built yet.
  // While a macro is recorded, Save As asks with the macro save-as dialog and the save goes
  // to the document as the "SaveAsAdvanced" step (MacroSaveAsStep), which the recorder keeps.
  virtual void RunFileDialog(DocDataInfo &document, DWORD messageId);
  struct AddCommentRequest {
    DWORD channel = 0;
    DataKindRecord kind{VEKIds::DataSpaceRecords, 0};
    DWORD block = 0, offset = 0;
    DWORD flags = 0;  // 4: a position is given; 2: the document has a selection
    HWND owner = nullptr;
  };
  // The Add Comment dialog's window, created; null when none was made. The program's is
  // the modeless Add Comment dialog over the document, on the owner (the application's
  // main window when none is given).
  virtual std::unique_ptr<OwnedDialog> OpenAddCommentDialog(DocDataInfo &document,
                                                            const AddCommentRequest &request);
  struct GuideLinesRequest {
    DWORD channel = 0;
    UnitConvRep *conversion = nullptr;  // not counted
    ZEL::String unitsText;
    // The conversion's units information (its unit name), when it gives one: the flag word
    // (1 without one), the text and the second word (0 without one).
    bool hasUnitsInfo = false;
    INT32 unitsFlag = 1;
    ZEL::String unitsInfoText;
    INT32 unitsWord = 0;
    double range[2] = {0, 0};  // the conversion's data range: maximum, minimum
    ISettingsRegistrar *registrar = nullptr;
    IMessageHandler *target = nullptr;
    HWND owner = nullptr;
  };
  // The modal Guide Lines dialog.
  virtual void RunGuideLinesDialog(DocDataInfo &, const GuideLinesRequest &request);
  // Tells the user that the row just added to the data pad has no cells: no column computes
  // anything yet. The program's is a message box while the program is shown.
  virtual void TellDataPadHasNoColumns(DocDataInfo &);

  // ---- Automation: what extensions serve the document's automation objects. The program
  // serves none of these; an empty answer takes the member's own way (the script host and
  // the devices: none; the data pad: the document's own; a save under a name: the data
  // object's commit under the new path; the desktop: none; link items: the clipboard code's
  // parsers and the live data object an item stands for).
  virtual CComPtr<IScriptManager> ScriptHost(DocDataInfo *) { return nullptr; }
  virtual std::optional<CComPtr<IDataPad>> DataPad(DocDataInfo *) { return std::nullopt; }
  virtual std::optional<HRESULT> SaveAs(DocDataInfo *, const ZEL::SaveAsRequest &) {
    return std::nullopt;
  }
  virtual ZEL::AutomationDevices *Devices() { return nullptr; }
  // The user's desktop folder for relative save paths; empty when it cannot be had.
  virtual std::u16string DesktopFolder() { return {}; }
  // Whether a selection or data pad item text reads.
  virtual std::optional<bool> ParseLinkItem(const std::u16string &) { return std::nullopt; }
  virtual std::optional<HRESULT> ResolveLinkItem(DocDataInfo *, const std::u16string &, REFIID,
                                                 void **) {
    return std::nullopt;
  }
};

}  // namespace Trevo
