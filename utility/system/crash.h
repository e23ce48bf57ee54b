// Fault handling: the exception filter that masks floating-point faults and logs every
// other fault with the loaded-module list, and the crash dump written on the first
// unhandled fault. On Linux the faults arrive from signal handlers (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT) and from std::terminate.
#pragma once

#include <atomic>

#include "platform/kernel/diagnostics.h"
#include "utility/text/zelstring.h"

// The filter of the guarded run: EXCEPTION_CONTINUE_EXECUTION (-1) for a masked
// floating-point fault, otherwise EXCEPTION_CONTINUE_SEARCH (0).
LONG sFLTExceptionFilter(EXCEPTION_POINTERS *pointers);

namespace ZEL {

// Set whenever a divide-by-zero, overflow or invalid-operation fault is filtered; the
// application's message processing reads and clears it.
extern std::atomic<unsigned char> FloatingPointFaultSeen;

// The description of the exception being filtered, in a process-wide buffer.
const char *ExceptionCodeName();
// The name of a code: the table's name or "0x%x".
const char *ExceptionCodeName(DWORD code, char (&buffer)[32]);
// Writes the loaded-module list to the boot log, once per process.
void LogLoadedModules();

// Where the filter's entries go. The default writes "ZELBOOTLOG: " and the text as one
// US-ASCII line to the standard error stream; the framework may install its boot log.
using BootLogWriter = void (*)(const char *text);
using BootLogClock = DWORD (*)();
void SetBootLog(BootLogWriter writer, BootLogClock elapsedMs);
// Milliseconds since the boot log began.
DWORD BootLogElapsedMs();

// Installs the fault handlers. Every fault passes sFLTExceptionFilter; one it does not
// continue goes to `unhandled` (by default: the crash dump, written the first time), after
// which the process ends with the fault's signal. Sets the dump folder to the user's data
// folder unless one was set.
void InstallCrashHandlers(LPTOP_LEVEL_EXCEPTION_FILTER unhandled = nullptr);
// The default unhandled-fault step: writes the dump on its first call.
LONG WriteDumpOnce(EXCEPTION_POINTERS *pointers);

}  // namespace ZEL

namespace MiniDump {

// The folder of crash dumps (the user's own data folder); use SetDumpFolder to change it.
extern ZEL::String DumpFolder;
// Sets the folder, creating it private to the user when it does not exist.
void SetDumpFolder(const ZEL::String &folder);
// Writes Quorvane9.0_<y>-<m>-<d>_<h>h<m>m<s>s.dmp in the dump folder: the fault, the
// registers, the modules and a backtrace as text. True when it was written.
bool WriteDump(void *ignored, EXCEPTION_POINTERS *pointers);
// The path WriteDump would use for a local time.
void FormatDumpPath(const char *folder, int year, int month, int day, int hour, int minute,
                    int second, char (&path)[4096]);

}  // namespace MiniDump
