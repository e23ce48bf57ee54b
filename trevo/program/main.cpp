#include <cstdio>
#include <string_view>

#include "analysis/calc/enumhost.h"
#include "dialogs/macro/macroplaydialogs.h"
#include "messages/macro/macroplayer.h"
#include "platform/base/hwytargets.h"
#include "platform/owl/app/owlmain.h"
#include "platform/qt/presenter.h"
#include "platform/win/window.h"
#include "printing/printout/printouthook.h"
#include "trevo/app/owlmain.h"
#include "trevo/app/programhost.h"
#include "trevo/startup/runmodes.h"
#include "trevo/startup/startup.h"

int OwlMain(int argc, owl::tchar *argv[]) {
  StartupTrace("OwlMain entered");
  static Trevo::ProgramHost host;
  Trevo::Host::Set(&host);
  // Help asked for: the usage text, no window.
  if (AsksForUsage(argc, argv)) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  // On a desktop the program's windows show there. Without one, the test modes run with
  // boxes that answer themselves, and an interactive run ends at once.
  const bool desktop = qv::qt::DesktopAvailable();
  if (!desktop && IsInteractiveRun(argc, argv)) {
    std::fprintf(stderr,
                 "quorvane: no display to show the main window on (DISPLAY is not set or "
                 "QV_HEADLESS is)\n");
    return 1;
  }
  // The start-up's change of the environment comes before the presenter, the listener and Qt
  // start their threads: libraries read the environment on those without a lock.
  PrepareMemLeakVariable(GetMachineDataFolder());
  if (desktop) {
    // The start-up log marks the main window's first paint on the desktop.
    qv::qt::SetFirstPaintNotice([](HWND window) {
      WCHAR name[32] = {};
      if (!GetClassNameW(window, name, 32)) return;
      if (std::u16string_view(name) == u"ZELTrevoMainWin")
        BootLogMilestone("Main window shown");
      else
        StartupTrace(("First paint " + ZEL::String(name).ToUtf8()).c_str());
      // Where a window's Cancel button lies, for whoever presses it by its place.
      if (ZEL::String line = CancelButtonLine(window); !line.IsEmpty()) BootLogMilestone(line);
    });
    qv::qt::InstallPresenter();
    // After the presenter's own libraries: a load on another thread holds the loader's lock.
    qv::LoadVectorTargetsAhead();
    StartupTrace("Presenter installed");
  } else {
    InstallHeadlessMessageBoxes();
  }
  // Calculations build on the full calculation host.
  CalcEnums::InstallEnumHost();
  // The macro player shows its progress in the program's own dialog.
  MacroPlayer::SetProgressMaker(&MacroProgressDlg::Make);
  // The views print and copy their channels through the printing layer.
  TrevoLib::InstallPrintoutHook();
  StartupTrace("Hooks installed");
  return RunOwlMain(argc, argv);
}
