#include "trevo/app/owlmain.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "analysis/datapad/datapadgrid.h"
#include "config/cmdline.h"
#include "controls/scales/dragscalecontrol.h"
#include "controls/ui/progress.h"
#include "controls/ui/shelllook.h"
#include "dialogs/settings/deletedata.h"
#include "dialogs/settings/layoutbutton.h"
#include "framework/commands/commands.h"
#include "framework/vekcore.h"
#include "framework/views/viewclassagg.h"
#include "platform/controls/commctrl.h"
#include "platform/kernel/single_instance.h"
#include "platform/kernel/version.h"
#include "platform/owl/app/applicat.h"
#include "platform/owl/app/except.h"
#include "platform/owl/app/module.h"
#include "platform/owl/app/registrar.h"
#include "platform/win/msgbox.h"
#include "trevo/app/trevoapp.h"
#include "trevo/commands/commandhost.h"
#include "trevo/layouts/layouts.h"
#include "trevo/startup/desktopreg.h"
#include "trevo/startup/singleinstance.h"
#include "trevo/startup/startup.h"
#include "utility/system/crash.h"
#include "utility/diagnostics/trace.h"
#include "utility/diagnostics/trace_groups.h"
#include "utility/xzel.h"

namespace g = utl::trace::groups;

namespace {

// The dialogs lower layers open through hooks: the scale's "Set Scale" and the layout
// button dialog, each over the main window.
void InstallSettingsDialogs() {
  DragScaleControl::SetScaleRangeRunner(
      [](DragScaleControl &scale, HWND owner) { return ZELDialogs::RunScaleRangeDialog(scale, owner); });
  Layout::SetLayoutDialogHook([](Layout::LayoutButtonInfo &info) {
    return Trevo::RunOverMainWindow(VEK::GetApplication(), [&](owl::TWindow *parent) {
      Layout::LayoutButtonDlg dialog(parent, &info);
      return dialog.Execute();
    });
  });
}

// Runs the framework core's stop operation when the run's frame ends.
struct CoreStopGuard {
  bool armed = false;
  ~CoreStopGuard() {
    if (!armed) return;
    if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Stop();
  }
};

void RegisterCommandClasses() {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  if (!registry) return;
  registry->RegisterClassObject(VEK::CommandGroupClassObject());
  registry->RegisterClassObject(VEK::CommandClassObject());
}

void Shutdown(CComPtr<IUnknown> &extensions) {
  UTL_TRACE(g::OwlMain, utl::trace::kLevelInfo, "Unloading extensions ");
  BootLogMilestone("Unloading extensions");
  extensions.Release();
  UTL_TRACE(g::OwlMain, utl::trace::kLevelInfo, "Exiting Trevo normally ");
  BootLogMilestone("Exiting Trevo normally");
  VEK::BootLogLine(ZEL::String());
  VEK::BootLogLine(ZEL::String());
  utl::diagtrace::ReportObjectCounts();
}

// The product version of the program file; empty when it has none.
ZEL::String ProgramProductVersion(const char16_t *program) {
  try {
    owl::TModuleVersionInfo info(owl::tstring(program ? program : u""));
    owl::tstring version;
    if (info.GetProductVersion(version)) return ZEL::String::FromStdWString(version);
  } catch (const std::exception &) {
  }
  return ZEL::String();
}

unsigned g_registrarOptions = 0;

// The arguments after the program path as one line, those with blanks quoted.
std::u16string ArgumentLine(int argc, char16_t **argv) {
  std::u16string line;
  for (int i = 1; argv && i < argc && argv[i]; ++i) {
    const std::u16string arg(argv[i]);
    if (!line.empty()) line += u' ';
    line += arg.find_first_of(u" \t") == std::u16string::npos ? arg : u"\"" + arg + u"\"";
  }
  return line;
}

// The association check and repair (steps 13 and 14) and the descriptor's switches (step 16);
// "RegServer" writes the program's own desktop files, "UnregServer" removes them (step 17).
unsigned CheckDesktopRegistration(const std::u16string &commandLine) {
  owl::TRegList application{{"clsid", u"{10240F57-E39C-4e2b-BF80-02615B9EE5D3}"},
                            {"appname", u"ZELDuzirArovoz"}};
  owl::TAppDescriptor descriptor(application, commandLine, nullptr);
  const unsigned options = descriptor.GetOptions();
  const desktopreg::Folders folders = desktopreg::Folders::FromEnvironment();
  const std::string program = desktopreg::ProgramPath();
  if (options & owl::amUnregServer) {
    BootLogMilestone(desktopreg::RemoveUserRegistration(folders)
                         ? "Desktop registration removed"
                         : "Desktop registration not fully removed");
  } else if (options & owl::amRegServer) {
    BootLogMilestone(desktopreg::WriteUserRegistration(folders, program)
                         ? "Desktop registration written"
                         : "Desktop registration failed");
  } else if (!(options & owl::amRegistration)) {
    // The databases' tools finish in the background, off the start.
    desktopreg::RepairAssociation(folders, program, desktopreg::ToolWait::Start);
  }
  return options;
}

}  // namespace

unsigned StartupRegistrarOptions() { return g_registrarOptions; }

namespace {

std::u16string Widen(const char *text) {
  return ZEL::String::FromUtf8(text ? text : "").ToStdWString();
}

// The error box and its log line for an exception that ended the run.
void ReportSeriousError(const std::u16string &message) {
  std::u16string text = message.substr(0, 511);
  MessageBoxExW(nullptr, text.c_str(), kSeriousErrorCaption, MB_TASKMODAL | MB_ICONERROR, 0);
  UTL_TRACE(g::OwlMain, utl::trace::kLevelError, ZEL::String::FromStdWString(text).ToUtf8());
  BootLogMilestone(ZEL::String::FromStdWString(text));
}

}  // namespace

int RunOwlMain(int argc, char16_t **argv, TrevoAppMaker make) {
  StartupTrace("RunOwlMain entered");
  g_argc = argc;
  g_argv = argv;
  g_commandLine = CommandLine::Parse(argc, argv);
  g_machineDataFolder = GetMachineDataFolder();
  if (!g_machineDataFolder.IsEmpty()) MiniDump::SetDumpFolder(g_machineDataFolder);
  // Per-monitor DPI awareness is the presenter's own on this platform.
  utl::trace::SetupTraceLog();
  UTL_TRACE(g::OwlMain, utl::trace::kLevelInfo,
            "OwlMain started with command line: "
                << ZEL::String::FromStdWString(owl::GetProcessCmdLine()).ToUtf8());
  std::new_handler previousHandler = InstallMemoryReserve();
  _clearfp();
  const bool conversionMode = argc >= 2 && argv && IsSwitchWithPrefix(argv[1], u"/conv");
  std::unique_ptr<ZEL::MutexHolder> instance;
  // The listener starts on a thread of its own, beside the start-up; joined before the
  // instance stops listening or goes.
  std::thread listening;
  struct JoinListening {
    std::thread &thread;
    ~JoinListening() {
      if (thread.joinable()) thread.join();
    }
  } joinListening{listening};
  const auto stopListening = [&] {
    if (listening.joinable()) listening.join();
    if (instance) instance->Lock().StopListening();
  };
  if (!conversionMode) {
    const ZEL::String version = ProgramProductVersion(argv ? argv[0] : nullptr);
    StartupTrace("Program version read");
    instance = std::make_unique<ZEL::MutexHolder>(ZEL::String(kSingleInstanceName), version);
    if (instance->AlreadyExists()) {
      const int code = HandFilesToFirstInstance(*instance, g_commandLine.files);
      instance.reset();
      ReleaseMemoryReserve(previousHandler);
      return code;
    }
    listening = std::thread([holder = instance.get()] {
      holder->Listen([](const std::u16string &file) { return DeliverHandedOverFile(file); });
    });
  }
  StartupTrace("Single instance checked");
  InitCommonControls();
  StartupTrace("Common controls initialised");

  std::unique_ptr<InitOleAndBootLog> oleAndLog;
  CComPtr<IUnknown> extensions;
  try {
    oleAndLog = std::make_unique<InitOleAndBootLog>();
    // The process's discard heap is made when first asked for (ProcessDiscardHeap).

    int exitCode = 0;
    bool constructionFailed = false;
    try {
      // Steps 13 to 17: the document type's association, then the automation switches;
      // a registration request ends here with 0.
      g_registrarOptions = CheckDesktopRegistration(ArgumentLine(argc, argv));
      StartupTrace("Desktop registration checked");
      if (g_registrarOptions & owl::amRegistration) {
        Shutdown(extensions);
      } else {
        CoreStopGuard coreStop;
        coreStop.armed = true;
        UseNewLookControls = (GetVersion() & 0xFF) >= 4;
        // The data pad's grid is served in this process for the life of the main function.
        datapad::DataPadGridRegistration dataPadGrid;
        VEK::RegisterClassObjects();
        RegisterCommandClasses();
        VEK::RegisterViewClassAggregateClass();
        ZELControls::InstallProgressMaker();
        InstallSettingsDialogs();
        StartupTrace("Class objects and hooks registered");
        {
          std::unique_ptr<TrevoApp> app(make ? make() : new TrevoApp);
          constructionFailed = app->ConstructionFailed();
          if (!constructionFailed) {
            if (IVEKApplication *framework = app->Framework())
              framework->GetExtensionManager(&extensions.p);
            // The run preparation's safety net: the fault filter over the crash handlers.
            ZEL::InstallCrashHandlers(&TopLevelExceptionFilter);
            StartupTrace("Application constructed");
            exitCode = app->Run();
          }
        }
        dataPadGrid.Revoke();
        // The failure ends here too: the guard stops the core before the log goes.
        if (constructionFailed) exitCode = -1;
        if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Stop();
        coreStop.armed = false;
        if (!constructionFailed) Shutdown(extensions);
      }
    } catch (owl::TXEndSession &) {
      throw;
    } catch (owl::xmsg &x) {
      ReportSeriousError(u"Unhandled xmsg exception.\n" + Widen(x.what()));
      exitCode = -1;
    } catch (XZEL &x) {
      char code[16];
      std::snprintf(code, sizeof code, "%08X", unsigned(x.GetCode()));
      ReportSeriousError(u"Unhandled XZEL exception.\n" + x.GetDescription().ToStdWString() +
                         u"\nErrorCode = " + Widen(code));
      exitCode = -1;
    } catch (std::exception &x) {
      ReportSeriousError(u"Unhandled standard exception.\n" + Widen(x.what()));
      exitCode = -1;
    }
    extensions.Release();
    stopListening();
    oleAndLog.reset();
    ReleaseMemoryReserve(previousHandler);
    return exitCode;
  } catch (owl::TXEndSession &) {
    extensions.Release();
    stopListening();
    oleAndLog.reset();
    ReleaseMemoryReserve(previousHandler);
    return 0;
  } catch (std::exception &x) {
    std::fprintf(stderr, "Unhandled standard exception during initialisation or shutdown.\n%s\n",
                 x.what());
    extensions.Release();
    stopListening();
    oleAndLog.reset();
    ReleaseMemoryReserve(previousHandler);
    return -1;
  }
}
