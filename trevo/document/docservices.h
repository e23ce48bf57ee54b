// The seams through which the document object reaches the parts that later work supplies:
// the macro controller, undoable actions by class, the application's context and views, the
// side bar, window layouts, tiling and docking. The program's services make nothing and do
// nothing (actions answer E_NOTIMPL); tests install their own to record the calls.
//
// Threads: GUI thread only. The installed services are not owned.
#pragma once

#include <memory>

#include "platform/com/atlbase.h"
#include "platform/vek/vek.h"
#include "trevodoccore/executor.h"

struct IViewClass;
class DTrevoDocument;
class DocDataInfo;
class TrevoExtensionView;
class ITrevoMainWindow;
namespace ZEL {
class QuorvaneSideBar;
}

namespace Trevo {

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

class DocumentServices {
 public:
  virtual ~DocumentServices() = default;
  // The installed services; the program's when none is installed.
  static DocumentServices &Get();
  // Null restores the program's.
  static void Set(DocumentServices *services);

  // ---- The application
  // Whether the main frame has its client window.
  virtual bool HasMainClientWindow();

  // Whether the application shows its windows.
  virtual bool IsApplicationVisible();

  // The message box of a text resource (task-modal, the application's name as caption);
  // the button chosen.
  virtual int ShowMessage(UINT textId, UINT type);
  // The user's settings folder; empty when the application has none.
  virtual ZEL::String UserSettingsFolder();
  // The folder of the executable.
  virtual ZEL::String ProgramFolder();
  // Tells the application's observers that default settings were loaded; false when one
  // refused them.
  virtual bool AcceptLoadedDefaults(DWORD eventId);
  // Adds every unit name recorded so far in the process to the units library, when there
  // is one.
  virtual void AddKnownUnits();

  // ---- Views and windows
  // A view class as the registry holds it: its class object (not counted: the registry keeps
  // it alive) and its flags (bit 0: its views are reused).
  struct ViewClassRef {
    IViewClass *object = nullptr;
    DWORD flags = 0;
  };
  // Looks a view class up; false when the class has none. The program's asks the framework's
  // class registry.
  virtual bool FindViewClass(DWORD viewClass, ViewClassRef *found);
  // The flags alone, through FindViewClass.
  bool ViewClassFlags(DWORD viewClass, DWORD *flags);
  // Whether a view class is one of the document-level classes registered with the framework.
  virtual bool IsDocumentViewClass(DWORD) { return false; }
  // A new view of a class already looked up, for the document (not yet attached); null when
  // none is made. The program's comes from the view factory.
  virtual TrevoExtensionView *CreateView(DWORD flags, const ViewClassRef &found, DWORD viewClass,
                                         DTrevoDocument &document, DWORD viewId);
  // The main frame's face towards the documents' side bars; null without the main frame.
  virtual ITrevoMainWindow *MainWindowFace();
  // A new side-bar window of the view class for the document, not yet placed; null when
  // the class makes none.
  virtual ZEL::QuorvaneSideBar *MakeSideBar(DWORD viewClass, DTrevoDocument &document);
  // Shows the document's Set Selection dialog, made on first use.
  // Only while the application is visible.
  virtual void ShowSetSelectionDialog(DTrevoDocument &document);
  // Whether the document has its Set Selection dialog and the dialog runs.
  virtual bool IsSetSelectionDialogRunning(DTrevoDocument &document);
  // The document is being destroyed: its Set Selection dialog lets it go and is destroyed
  // (deleted with the windows condemned), so that it never outlives what it points to.
  virtual void CloseSetSelectionDialog(DTrevoDocument &document);
  // The document's digital readout of a window id and instance: opened (closed again when it
  // is open) when open is set, else closed. Only while the application is visible.
  virtual void OpenCloseDvmWindow(DTrevoDocument &document, DWORD windowId, DWORD instance,
                                  bool open);
  // The document is being destroyed: its readouts close.
  virtual void CloseDvmWindows(DTrevoDocument &document);
  // The side bar's document buttons: their count, the active document's (-1: none) and
  // bringing a button's document forward.
  virtual size_t DocumentButtonCount() { return 0; }
  virtual int ActiveDocumentButton() { return -1; }
  virtual void SelectDocumentButton(size_t) {}
  // The application's window layouts by command id (0x801C0000 + number - 1), and restoring
  // one by number.
  // The program's reach the application's layout manager.
  virtual void DeleteLayout(DWORD commandId);
  virtual void SaveLayout(DWORD commandId);
  virtual void RestoreLayout(DWORD number);
  // Adding a layout and changing one's texts and options (window positions 1, mini windows
  // 2, channel heights 4, ...).
  virtual void AddLayout(const ZEL::String &tooltip, const ZEL::String &label, DWORD options);
  virtual void EditLayout(DWORD number, const ZEL::String &tooltip, const ZEL::String &label,
                          DWORD options);
  // Smart tiling of the main frame's children and the tiling of the mini windows.
  virtual void StartSmartTile();
  virtual void TileMiniWindows();
  // Every mini window of the document with the window id gets the close system command.
  virtual void CloseMiniWindows(DTrevoDocument &document, DWORD windowId);

  // The document service of class Space FF44065D+0 (supplied from outside this system): its
  // tenth operation with the argument, when the document has the service.
  virtual void NotifyDocumentService(DTrevoDocument &, DWORD) {}
  // Lets the GUI thread handle the window messages that wait.
  virtual void PumpWaitingMessages();

  // ---- Macros
  // Stops macro playback when the framework's macro player runs (the player's face comes
  // with the macro engine; until then the program's does nothing).
  virtual void StopMacroPlayback() {}

  // ---- Settings of a document
  // The message carrying the current value of the setting with the message id: the one the
  // settings' registrar keeps under the id's key; null when it keeps none.
  virtual CComPtr<IMessage> SettingMessage(DocDataInfo &data, DWORD id);
  // The settings' notifier, which the document observes; null without one. The program's
  // is the subject of the document's settings.
  virtual ISubject *SettingsNotifier(DocDataInfo &data);

  // ---- Macros and actions
  // The document's macro controller over its handler face, its settings' macro library and
  // the process-wide recorder; null without settings.
  virtual std::unique_ptr<MacroControllerFace> MakeMacroController(DTrevoDocument &document);
  // The macro state shown in the main window (0: none, 3: recording).
  virtual void SetMacroStatus(DWORD state);
  // The document's macros were added, replaced or deleted: the Macro menu lists them anew.
  virtual void MacrosChanged(DocDataInfo &data);
  // The document became the active one: the Macro menu lists its macros (nothing is rebuilt
  // when it lists them already).
  virtual void MacrosOfActiveDocument(DocDataInfo &data);
  // The action that sets the number of display channels (1..64).
  virtual HRESULT MakeSetNumDisplayChannels(DocDataInfo &data, LONG count, IAction **action);
};

}  // namespace Trevo
