// What the start-up sets up before anything can fail visibly: the per-machine data folder,
// the numbered start-up logs in it and their index, the start-up-log holder with OLE, the
// out-of-memory handler with its emergency reserve, and the top-level fault filter that
// cuts the persistent heap's file and writes one crash dump.
//
// Threads: the start-up thread, except the filter, which runs in a signal handler on the
// faulting thread and so uses async-signal-safe calls only.
#pragma once

#include <iosfwd>
#include <new>

#include "config/cmdline.h"
#include "config/bootlog.h"
#include "platform/com/objbase.h"
#include "platform/kernel/diagnostics.h"
#include "utility/text/zelstring.h"

class DiscardHeap;
namespace ZELUtil {
class PersistentHeap;
}

// The folder of the start-up logs and crash dumps: the machine folder, when the administrator
// named one ($QUORVANE_MACHINE_DIR), else the account's state folder, + "Morvelanthics/
// Quorvane9Reader/" (ends in "/"), created private to the account (0700) when missing. An
// existing folder that is not the account's own, or that group or others may enter, is not
// used: the next of the state folder and the account's data folder is answered instead.
// Empty when none can be had.
ZEL::String GetMachineDataFolder();
// The folder of the disk buffers: the named machine folder as above, else the account's
// cache folder (falling back to its state folder), with the same sub-folder and checks.
ZEL::String GetCacheFolder();
// The process-wide data folder that start-up stored (empty before).
extern ZEL::String g_machineDataFolder;
// The arguments OwlMain was given, and the same parsed once into switches and files.
extern int g_argc;
extern char16_t **g_argv;
extern CommandLine g_commandLine;

inline constexpr const char *kBootLogIndexName = "ZELQuorvaneBootLogs.ini";
inline constexpr const char *kMemLeakVariable = "ZEL_QUORVANE_MEMLEAK_PATH";

// The index of the numbered start-up logs: two process-wide values kept in the folder's
// "ZELQuorvaneBootLogs.ini" as "LatestBootLogId\t\t<id>\n" and "NumberOfBootLogs\t<n>\n".
struct BootLogIndex {
  static int LatestBootLogId;   // 1 by default
  static int NumberOfBootLogs;  // 100 by default

  // Reads the folder's index (two entries, in either order; NumberOfBootLogs clamped to
  // 1..1000, LatestBootLogId outside 1..1000 read as 1); an index that cannot be opened is
  // written with the current values.
  static void Read(const ZEL::String &folder);
  // One whitespace-delimited word and one integer; stored when the word is a known key.
  // Nothing is read from a failed stream.
  static void ReadEntry(std::istream &in);
  // Writes the index (truncating it); failures are ignored.
  static void Write(const ZEL::String &folder);
};

// folder + "ZELTrevoBootLog" + n + ("-Latest" when latest) + ".txt".
ZEL::String BootLogFileName(const ZEL::String &folder, int n, bool latest);

// Rotates the logs of folder, answers this run's log path, writes the index and sets
// ZEL_QUORVANE_MEMLEAK_PATH to folder unless the environment has it. An empty folder gives
// an empty path and touches nothing.
ZEL::String PrepareBootLogFile(const ZEL::String &folder);
// The same over GetMachineDataFolder().
ZEL::String PrepareBootLogFile();
// Sets ZEL_QUORVANE_MEMLEAK_PATH to folder unless the environment has it; an empty folder
// sets nothing. The environment is changed only before any other thread runs (libraries read
// it without a lock): the program calls this first, over GetMachineDataFolder().
void PrepareMemLeakVariable(const ZEL::String &folder);

// "%.3f: text": the seconds since the start-up log began, then the text.
void BootLogMilestone(const char *text);
void BootLogMilestone(const ZEL::String &text);
// When QV_STARTUP_TRACE names a file, every milestone, and the steps marked with StartupTrace,
// is appended to it as "<CLOCK_MONOTONIC nanoseconds> <text>" (scripts/startup_harness.py
// times the start from them). Without the variable nothing is written. Any thread.
void StartupTrace(const char *text);

// The start-up log's line for a window painted on the desktop for the first time: its
// caption and where its Cancel button lies, from the window's top-left corner
// ("Window \"Find\" Cancel 284,38 90x24"). The button is the shown child with id IDCANCEL,
// else the shown button child whose text reads "Cancel". Empty for a window without one.
ZEL::String CancelButtonLine(HWND window);

// OLE, the task allocator, the start-up log and the framework core for the run of OwlMain.
// Construction throws owl::TXOle when OLE or the allocator cannot be had.
class InitOleAndBootLog {
 public:
  InitOleAndBootLog();
  // The log on an explicit path (tests).
  explicit InitOleAndBootLog(const ZEL::String &logPath);
  ~InitOleAndBootLog();
  InitOleAndBootLog(const InitOleAndBootLog &) = delete;
  InitOleAndBootLog &operator=(const InitOleAndBootLog &) = delete;

  VEKBootLog *Log() const { return m_log; }
  DWORD Cookie() const { return m_cookie; }

 private:
  void Start(const ZEL::String &logPath);

  IMalloc *m_malloc = nullptr;
  bool m_uninitialiseOle = false;
  VEKBootLog *m_log = nullptr;
  DWORD m_cookie = 0;
  // The debug output's receiver before the run's log took it.
  void (*m_previousDebugSink)(const char16_t *) = nullptr;
  bool m_debugSinkSet = false;
};

// The emergency reserve: 4000 bytes freed by the first out-of-memory event.
inline constexpr size_t kMemoryReserveSize = 4000;
extern void *g_memoryReserve;

struct NewHandlerSetter {
  // Frees the reserve once (writing "Out of memory - NewHandlerSetter::NewHandler()" to the
  // start-up log), then throws std::bad_alloc in every case.
  [[noreturn]] static void NewHandler();
};
// Installs NewHandler and allocates the reserve when there is none; answers the previous
// handler.
std::new_handler InstallMemoryReserve();
// Frees the reserve and reinstalls previous.
void ReleaseMemoryReserve(std::new_handler previous);

// Window callbacks do not swallow faults on this platform: nothing to change.
void SetProcessExceptionPolicy();

// The process-wide discardable block heap (owned; a new one destroys the previous one). It is
// reserved when first asked for, off the start's path (its reservation is a large part of the
// address space). Any thread.
DiscardHeap *ProcessDiscardHeap();
void SetProcessDiscardHeap(DiscardHeap *heap);

// What the fault filter needs to cut the persistent heap's file: the heap (not owned; null
// clears) and whether the document manager has been set up.
void SetFaultPersistentHeap(ZELUtil::PersistentHeap *heap);
ZELUtil::PersistentHeap *FaultPersistentHeap();
void SetFaultDocManagerReady(bool ready);

// The unhandled-fault step of ZEL::InstallCrashHandlers. The first call cuts the persistent
// heap's file to its used length and closes that descriptor (when the document manager is
// set up and the heap exists), writes the crash dump into the dump folder and answers
// EXCEPTION_CONTINUE_SEARCH; every later call answers EXCEPTION_EXECUTE_HANDLER at once.
LONG TopLevelExceptionFilter(EXCEPTION_POINTERS *pointers);
// The number of calls so far (tests).
int TopLevelFilterCalls();
