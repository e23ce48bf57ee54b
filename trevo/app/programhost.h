// The program's host: what the document, its commands and its automation objects ask of the
// running program (its views, frames, layouts, settings and macro controller). Installed at
// start-up; tests derive their fake from it.
#pragma once

#include "trevo/commands/commandhost.h"
#include "trevo/commands/macrohandlers.h"
#include "trevo/document/docservices.h"

namespace Trevo {

// Declares no fields of its own: the document, settings data or id to work on comes in with the
// call. Every method is marked override, so a signature changed in CommandHost stops the build
// here instead of quietly adding a new method.
class ProgramHost : public CommandHost {
 public:
  bool HasMainClientWindow() override;
  bool IsApplicationVisible() override;
  int ShowMessage(UINT textId, UINT type) override;
  ZEL::String UserSettingsFolder() override;
  ZEL::String ProgramFolder() override;
  bool AcceptLoadedDefaults(DWORD eventId) override;
  void AddKnownUnits() override;
  // The reference filled in here is of the type CreateView takes, so the lookup comes before the
  // creation.
  bool FindViewClass(DWORD viewClass, ViewClassRef *found) override;
  TrevoExtensionView *CreateView(DWORD flags, const ViewClassRef &found, DWORD viewClass,
                                 DTrevoDocument &document, DWORD viewId) override;
  ITrevoMainWindow *MainWindowFace() override;
  ZEL::QuorvaneSideBar *MakeSideBar(DWORD viewClass, DTrevoDocument &document) override;
  void ShowSetSelectionDialog(DTrevoDocument &document) override;
  bool IsSetSelectionDialogRunning(DTrevoDocument &document) override;
  void CloseSetSelectionDialog(DTrevoDocument &document) override;
  // One call serves both directions, chosen by open; the window is named by its id together with
  // an instance.
  void OpenCloseDvmWindow(DTrevoDocument &document, DWORD windowId, DWORD instance,
                          bool open) override;
  void CloseDvmWindows(DTrevoDocument &document) override;
  // Deleting and saving take a command id, while RestoreLayout and EditLayout take a number. Both
  // are DWORD, so the compiler does not catch a mix-up.
  void DeleteLayout(DWORD commandId) override;
  void SaveLayout(DWORD commandId) override;
  void RestoreLayout(DWORD number) override;
  // Tooltip comes before label, here and in EditLayout; swapped strings would still compile.
  void AddLayout(const ZEL::String &tooltip, const ZEL::String &label, DWORD options) override;
  void EditLayout(DWORD number, const ZEL::String &tooltip, const ZEL::String &label,
                  DWORD options) override;
  void StartSmartTile() override;
  void TileMiniWindows() override;
  void CloseMiniWindows(DTrevoDocument &document, DWORD windowId) override;
  void PumpWaitingMessages() override;
  // The smart pointer gives the caller a reference of its own, unlike the bare pointer
  // SettingsNotifier returns.
  CComPtr<IMessage> SettingMessage(DocDataInfo &data, DWORD id) override;
  ISubject *SettingsNotifier(DocDataInfo &data) override;
  // The caller owns the controller and decides how long it lives.
  std::unique_ptr<MacroControllerFace> MakeMacroController(DTrevoDocument &document) override;
  void SetMacroStatus(DWORD state) override;
  void MacrosChanged(DocDataInfo &data) override;
  void MacrosOfActiveDocument(DocDataInfo &data) override;
  HRESULT MakeSetNumDisplayChannels(DocDataInfo &data, LONG count, IAction **action) override;
  // MacroPlayerLink implements this face and is destroyed by StopMacroPlayer, so a pointer to it
  // must not be kept past that.
  MacroPlayerFace *MacroPlayer() override;
  void RevertDefaultSettings() override;
  void DockFloatingViews(DTrevoDocument &document) override;
  void ShowDocumentFrames(owl::TDocument &document, int command) override;
  MessageHandler *DocumentsRoot() override;
  void AnnounceDocumentRemoval(DTrevoDocument &document) override;
  HRESULT SetDefaultSettingsFrom(SettingsDocument &settings) override;
  owl::TDocManager *ProgramDocManager(IDocManager *manager) override;
  HRESULT CloseDocument(IDocManager *manager, DTrevoDocument &document) override;
  void NameNewDocument(DTrevoDocument &document) override;
  // Returns a reference, so there is no null with which to report a missing template.
  owl::TDocTemplate &RecordingTemplate() override;
  ComponentClasses DocumentComponentClasses() override;
  std::vector<IDocFileDescr *> FileDescriptors() override;
  HRESULT LoadSettingsFromStorage(IStorage *root,
                                  std::shared_ptr<SettingsDocument> *loaded) override;
};

}  // namespace Trevo
