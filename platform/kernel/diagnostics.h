// Unhandled faults (over signal handlers), floating-point control and the event log.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/kernel/error.h"
#include "platform/kernel/handle.h"

inline constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
inline constexpr DWORD EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002;
inline constexpr DWORD EXCEPTION_BREAKPOINT = 0x80000003;
inline constexpr DWORD EXCEPTION_SINGLE_STEP = 0x80000004;
inline constexpr DWORD EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008C;
inline constexpr DWORD EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008D;
inline constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E;
inline constexpr DWORD EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F;
inline constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090;
inline constexpr DWORD EXCEPTION_FLT_OVERFLOW = 0xC0000091;
inline constexpr DWORD EXCEPTION_FLT_STACK_CHECK = 0xC0000092;
inline constexpr DWORD EXCEPTION_FLT_UNDERFLOW = 0xC0000093;
inline constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
inline constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095;
inline constexpr DWORD EXCEPTION_PRIV_INSTRUCTION = 0xC0000096;
inline constexpr DWORD EXCEPTION_IN_PAGE_ERROR = 0xC0000006;
inline constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
inline constexpr DWORD EXCEPTION_NONCONTINUABLE_EXCEPTION = 0xC0000025;
inline constexpr DWORD EXCEPTION_STACK_OVERFLOW = 0xC00000FD;
inline constexpr DWORD EXCEPTION_INVALID_DISPOSITION = 0xC0000026;
inline constexpr DWORD EXCEPTION_GUARD_PAGE = 0x80000001;
inline constexpr DWORD EXCEPTION_INVALID_HANDLE = 0xC0000008;
inline constexpr DWORD STATUS_FATAL_APP_EXIT = 0x40000015;

inline constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
inline constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
inline constexpr LONG EXCEPTION_CONTINUE_EXECUTION = -1;
inline constexpr DWORD EXCEPTION_NONCONTINUABLE = 0x1;
inline constexpr DWORD EXCEPTION_MAXIMUM_PARAMETERS = 15;

struct EXCEPTION_RECORD {
  DWORD ExceptionCode;
  DWORD ExceptionFlags;
  EXCEPTION_RECORD *ExceptionRecord;
  PVOID ExceptionAddress;
  DWORD NumberParameters;
  ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};
using PEXCEPTION_RECORD = EXCEPTION_RECORD *;

// The processor state at a fault (x86-64 registers; zero elsewhere). Changes made by a
// filter that returns EXCEPTION_CONTINUE_EXECUTION are put back before resuming.
struct XMM_SAVE_AREA32 {
  WORD ControlWord;
  WORD StatusWord;
  BYTE TagWord;
  BYTE Reserved1;
  WORD ErrorOpcode;
  DWORD ErrorOffset;
  WORD ErrorSelector;
  WORD Reserved2;
  DWORD DataOffset;
  WORD DataSelector;
  WORD Reserved3;
  DWORD MxCsr;
  DWORD MxCsr_Mask;
};
struct CONTEXT {
  DWORD ContextFlags;
  DWORD MxCsr;
  WORD SegCs, SegDs, SegEs, SegFs, SegGs, SegSs;
  DWORD EFlags;
  DWORD64 Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi;
  DWORD64 R8, R9, R10, R11, R12, R13, R14, R15;
  DWORD64 Rip;
  XMM_SAVE_AREA32 FltSave;
};
using PCONTEXT = CONTEXT *;

struct EXCEPTION_POINTERS {
  PEXCEPTION_RECORD ExceptionRecord;
  PCONTEXT ContextRecord;
};
using PEXCEPTION_POINTERS = EXCEPTION_POINTERS *;
using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS *info);
using PTOP_LEVEL_EXCEPTION_FILTER = LPTOP_LEVEL_EXCEPTION_FILTER;

// Faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) go to the filter. EXCEPTION_EXECUTE_HANDLER
// ends the process with the exception code as its status; EXCEPTION_CONTINUE_SEARCH lets
// the signal's default action happen; EXCEPTION_CONTINUE_EXECUTION resumes with the
// (possibly changed) context. A null filter removes the handlers. Returns the previous.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
// Raises a software exception: it goes to the filter as a fault would.
void RaiseException(DWORD code, DWORD flags, DWORD numArgs, const ULONG_PTR *args);

// Floating-point control in the run-time's terms; a set mask bit disables the trap.
inline constexpr unsigned _EM_INEXACT = 0x00000001;
inline constexpr unsigned _EM_UNDERFLOW = 0x00000002;
inline constexpr unsigned _EM_OVERFLOW = 0x00000004;
inline constexpr unsigned _EM_ZERODIVIDE = 0x00000008;
inline constexpr unsigned _EM_INVALID = 0x00000010;
inline constexpr unsigned _EM_DENORMAL = 0x00080000;
inline constexpr unsigned _MCW_EM = 0x0008001F;
inline constexpr unsigned _PC_53 = 0x00010000;
inline constexpr unsigned _SW_INEXACT = 0x00000001;
inline constexpr unsigned _SW_UNDERFLOW = 0x00000002;
inline constexpr unsigned _SW_OVERFLOW = 0x00000004;
inline constexpr unsigned _SW_ZERODIVIDE = 0x00000008;
inline constexpr unsigned _SW_INVALID = 0x00000010;
// Changes the bits of `mask` to those of `value` and returns the new control word.
unsigned int _control87(unsigned int value, unsigned int mask);
unsigned int _controlfp(unsigned int value, unsigned int mask);
// Returns the raised exception flags and clears them.
unsigned int _clearfp();
unsigned int _statusfp();

// The event log, written to syslog.
inline constexpr WORD EVENTLOG_SUCCESS = 0x0000;
inline constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
inline constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
inline constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;
HANDLE RegisterEventSourceW(LPCWSTR server, LPCWSTR source);
BOOL ReportEventW(HANDLE log, WORD type, WORD category, DWORD eventId, PVOID userSid,
                  WORD numStrings, DWORD dataSize, LPCWSTR *strings, LPVOID data);
BOOL DeregisterEventSource(HANDLE log);

struct ucontext_t;

namespace qv {
// The registers a signal handler's context holds, as a CONTEXT (zero off x86-64).
void ContextFromUcontext(const ucontext_t *uc, CONTEXT &c);
// The name of an exception code ("EXCEPTION_ACCESS_VIOLATION"), or null.
const char *ExceptionCodeName(DWORD code);
// Receives event-log lines in place of syslog (tests); null restores syslog.
using EventSink = void (*)(WORD type, DWORD eventId, const char16_t *text);
EventSink SetEventSink(EventSink sink);
}  // namespace qv

// Crash dumps: the layer writes its own text dump (exception, registers, loaded modules,
// the faulting thread's call stack as far as it can be walked) to the file.
struct MINIDUMP_EXCEPTION_INFORMATION {
  DWORD ThreadId;
  PEXCEPTION_POINTERS ExceptionPointers;
  BOOL ClientPointers;
};
using PMINIDUMP_EXCEPTION_INFORMATION = MINIDUMP_EXCEPTION_INFORMATION *;
using MINIDUMP_TYPE = DWORD;
inline constexpr MINIDUMP_TYPE MiniDumpNormal = 0x0;
inline constexpr MINIDUMP_TYPE MiniDumpWithDataSegs = 0x1;
inline constexpr MINIDUMP_TYPE MiniDumpWithFullMemory = 0x2;
inline constexpr MINIDUMP_TYPE MiniDumpWithHandleData = 0x4;
inline constexpr MINIDUMP_TYPE MiniDumpWithUnloadedModules = 0x20;
inline constexpr MINIDUMP_TYPE MiniDumpWithIndirectlyReferencedMemory = 0x40;
// Only the current process can be dumped; the stream and callback arguments are ignored.
BOOL MiniDumpWriteDump(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE type,
                       PMINIDUMP_EXCEPTION_INFORMATION exception, PVOID userStreams,
                       PVOID callback);
