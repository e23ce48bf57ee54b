// The commands' part of the program's host (actions, macro playback, dialogs, the clock and
// sound); tests install a fake host. Threads: GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include "trevo/commands/exporthandlers.h"
#include "trevo/commands/handlershared.h"
#include "trevo/commands/unitshandlers.h"

namespace Trevo {

// Runs a modal dialog over the application's main window: its window object, or one made over
// the handle for the time the dialog runs; a null parent without a main window.
int RunOverMainWindow(IVEKApplication *app, const std::function<int(owl::TWindow *parent)> &run);

// What the program's host (trevo/app/programhost.h) answers from here: actions by class, the
// macro recorder, dialogs over the main window, the clock and sound, saving the defaults,
// export and units.
class CommandHost : public Host {
 public:
  void InstallUserInterface(DocDataInfo &data, IMessageHandler *documentTarget) override;
  HRESULT MakeAddComment(DocDataInfo &data, LONG channel, const ZEL::String &text,
                         ULONGLONG position, DWORD kind, DWORD flags, IAction **action) override;
  HRESULT MakeChannelCalc(DocDataInfo &data, IMessage *message, IAction **action) override;
  HRESULT MakeCalcVariable(const ZEL::String &name, IUnknown *data,
                           IZELCalcVariable **variable) override;
  bool RecorderIsRecording() override;
  IUnknown *MacroLibrary(DocDataInfo &data) override;
  int ScriptHostRecording(DocDataInfo &data) override;
  void LocalSeconds(double *now, double *midnight) override;
  DWORD TickCount() override;
  void PlaySound(const ZEL::String &path) override;
  int MessageBox(const ZEL::String &text, UINT style) override;
  ZEL::String LoadText(UINT id) override;
  HRESULT SaveDefaultSettings(DocDataInfo &data) override;
  std::unique_ptr<ProgressFace> OpenProgress(DWORD steps, const ZEL::String &caption) override;
  int RunTextOptionsDialog(DocDataInfo &data, const ZEL::String &title,
                           DataExportOptions &options) override;
  void ReportError(UINT id) override;
  void SetUnitsConversion(DocDataInfo &data, LONG mode, DWORD channel,
                          IUnknown *conversion) override;
  bool ChannelCalculation(DocDataInfo &data, DWORD channel, DWORD *flags, DWORD *kind) override;
  void SetCalcUserUnits(DocDataInfo &data, DWORD channel, IUnknown *conversion) override;
  int RunUnitsDialog(DocDataInfo &, UnitsDialogParams &, IMessageHandler *target) override;
  int RunDisplaySettingsDialog(DocDataInfo &, IMessageHandler *target) override;
  int RunCursorDialog(DWORD current, DWORD *style) override;
  int RunEditMenuDialog(DocDataInfo &, const Menu &tree, IUnknown *outer,
                        IUnknown *document) override;
  int RunDefaultSettingsDialog(const ZEL::String &title) override;
  int RunFindDialog(DocDataInfo &, IMessageHandler *target, const ZEL::String &caption) override;
  int RunAutoAddDialog(DocDataInfo &) override;
  bool RunMultipleAddDialog(DocDataInfo &, RepeatSelectData &, bool recording) override;
  void TickController(ISamplingController *controller) override;
};

}  // namespace Trevo
