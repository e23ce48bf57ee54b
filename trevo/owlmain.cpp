/*
 * Takes the program from its command line to its exit code: sets up tracing and the memory
 * reserve, registers the class objects, then makes and runs the application. The way out has a
 * fixed order: the application is destroyed, the core stopped, the extensions pointer released,
 * then the OLE and boot log object, and the memory reserve last. The inner try reports errors
 * while the boot log object still exists; the outer one handles an ending session and failures
 * outside the inner part.
 */
#include "trevo/owlmain.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "config/cmdline.h"
#include "controls/ui/progress.h"
#include "controls/ui/shelllook.h"
#include "framework/commands.h"
#include "framework/vekcore.h"
#include "framework/viewclassagg.h"
#include "platform/controls/commctrl.h"
#include "platform/kernel/version.h"
#include "platform/owl/except.h"
#include "platform/win/msgbox.h"
#include "storage/discardheap.h"
#include "trevo/startup.h"
#include "trevo/trevoapp.h"
#include "utility/crash.h"
#include "utility/trace.h"
#include "utility/trace_groups.h"
#include "utility/xzel.h"

namespace g = utl::trace::groups;

namespace {

// Runs the framework core's stop operation when the run's frame ends.
struct CoreStopGuard {
  // Cleared after the ordinary stop, so the destructor acts when an exception leaves the frame
  // early.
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
  // Release also nulls the pointer, so the later Release in RunOwlMain does nothing.
  extensions.Release();
  UTL_TRACE(g::OwlMain, utl::trace::kLevelInfo, "Exiting Trevo normally ");
  BootLogMilestone("Exiting Trevo normally");
  VEK::BootLogLine(ZEL::String());
  VEK::BootLogLine(ZEL::String());
  utl::diagtrace::ReportObjectCounts();
}

std::u16string Widen(const char *text) {
  return ZEL::String::FromUtf8(text ? text : "").ToStdWString();
}

// The error box and its log line for an exception that ended the run.
void ReportSeriousError(const std::u16string &message) {
  std::u16string text = message.substr(0, 511);
  // The box comes first, so the trace and boot log lines are written after the user closes it. All
  // three get the same text, cut to 511 UTF-16 units.
  MessageBoxExW(nullptr, text.c_str(), kSeriousErrorCaption, MB_TASKMODAL | MB_ICONERROR, 0);
  UTL_TRACE(g::OwlMain, utl::trace::kLevelError, ZEL::String::FromStdWString(text).ToUtf8());
  BootLogMilestone(ZEL::String::FromStdWString(text));
}

}  // namespace

int RunOwlMain(int argc, char16_t **argv, TrevoAppMaker make) {
  g_argc = argc;
  g_argv = argv;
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
  (void)conversionMode;  // the single-instance check that it skips lands with its own Part
  InitCommonControls();

  // Declared outside the try blocks so that every exit, the outer handlers included, can release
  // them in the same order.
  std::unique_ptr<InitOleAndBootLog> oleAndLog;
  CComPtr<IUnknown> extensions;
  try {
    oleAndLog = std::make_unique<InitOleAndBootLog>();
    SetProcessDiscardHeap(new DiscardHeap());

    int exitCode = 0;
    bool constructionFailed = false;
    try {
      CoreStopGuard coreStop;
      coreStop.armed = true;
      // The low byte of GetVersion is the major version, so 10.0 gives 10 and turns the look on.
      NewShellLook = (GetVersion() & 0xFF) >= 4;
      VEK::RegisterClassObjects();
      RegisterCommandClasses();
      VEK::RegisterViewClassAggregateClass();
      ZELControls::InstallProgressMaker();
      {
        // The inner block destroys the application before the core is stopped below. A null make
        // gives a plain TrevoApp.
        std::unique_ptr<TrevoApp> app(make ? make() : new TrevoApp);
        // Copied out because the application is gone when the result is needed again after the
        // block.
        constructionFailed = app->ConstructionFailed();
        if (!constructionFailed) {
          if (IVEKApplication *framework = app->Framework())
            framework->GetExtensionManager(&extensions.p);
          // The run preparation's safety net: the fault filter over the crash handlers.
          ZEL::InstallCrashHandlers(&TopLevelExceptionFilter);
          exitCode = app->Run();
        }
      }
      // The failure ends here too: the guard stops the core before the log goes.
      if (constructionFailed) exitCode = -1;
      if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Stop();
      coreStop.armed = false;
      // Skipped after a failed construction, so the log does not claim a normal exit.
      if (!constructionFailed) Shutdown(extensions);
    } catch (owl::TXEndSession &) {
      // Passed to the outer handler, which returns 0 without an error box. It stands first so that
      // a broader handler below cannot take it.
      throw;
    } catch (owl::xmsg &x) {
      ReportSeriousError(u"Unhandled xmsg exception.\n" + Widen(x.what()));
      exitCode = -1;
    } catch (XZEL &x) {
      // Eight hex digits and the terminator need 9 characters, so 16 are enough.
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
    oleAndLog.reset();
    ReleaseMemoryReserve(previousHandler);
    return exitCode;
  } catch (owl::TXEndSession &) {
    extensions.Release();
    oleAndLog.reset();
    ReleaseMemoryReserve(previousHandler);
    return 0;
  } catch (std::exception &x) {
    // Goes to stderr because the boot log object may not exist, for instance when making it was
    // what failed.
    std::fprintf(stderr, "Unhandled standard exception during initialisation or shutdown.\n%s\n",
                 x.what());
    extensions.Release();
    oleAndLog.reset();
    ReleaseMemoryReserve(previousHandler);
    return -1;
  }
}
