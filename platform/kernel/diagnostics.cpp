/*
 * Turns POSIX signals, floating-point exceptions and syslog into the Windows calls declared in the
 * header. A hardware fault enters OnFault, which builds an exception record and a CONTEXT from the
 * signal data and passes them to the installed filter through RunFilter; RaiseException reaches
 * the same filter without a signal. The filter's answer decides whether execution resumes, the
 * process exits or the default action follows. Traps enabled through _control87 arrive as SIGFPE
 * and so take the same path. Event sources are heap objects used as handles, and the dump writer
 * formats an exception that its caller hands over.
 */
#include "platform/kernel/diagnostics.h"

#include <execinfo.h>
#include <fenv.h>
#include <signal.h>
#include <syslog.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/utf16.h"
#include "platform/kernel/file.h"
#include "platform/kernel/module.h"
#include "platform/kernel/sync.h"

namespace {

// Atomic because OnFault and RaiseException may read it on one thread while another thread
// replaces it.
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// Entry i holds the action that was in force for kSignals[i] before OnFault took over, so both
// arrays must keep the same length and order.
struct sigaction g_previous[4];
bool g_installed = false;
// Set while this thread is running the filter. Being per thread, it does not stop another thread's
// fault from reaching the filter at the same time.
thread_local bool t_inFilter = false;

// The signal number alone is too coarse for most faults, so si_code picks the precise code: SIGFPE
// with FPE_INTDIV becomes EXCEPTION_INT_DIVIDE_BY_ZERO. A stack overflow arrives as SIGSEGV and is
// therefore reported as an access violation.
DWORD CodeFor(int sig, const siginfo_t *si) {
  switch (sig) {
    case SIGSEGV:
      return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS:
      return si->si_code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
    case SIGILL:
      return si->si_code == ILL_PRVOPC ? EXCEPTION_PRIV_INSTRUCTION : EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
      switch (si->si_code) {
        case FPE_INTDIV:
          return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF:
          return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV:
          return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF:
          return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND:
          return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES:
          return EXCEPTION_FLT_INEXACT_RESULT;
        case FPE_FLTSUB:
          return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
        default:
          return EXCEPTION_FLT_INVALID_OPERATION;
      }
    default:
      return EXCEPTION_NONCONTINUABLE_EXCEPTION;
  }
}

#if defined(__x86_64__)
// Copies a filter's changes back into the context the kernel reloads when the handler returns.
// Segment registers are not written back, and MXCSR is taken from FltSave.MxCsr, so a change to
// the top-level MxCsr field has no effect.
void ToUcontext(const CONTEXT &c, ucontext_t *uc) {
  greg_t *g = uc->uc_mcontext.gregs;
  g[REG_RAX] = c.Rax, g[REG_RCX] = c.Rcx, g[REG_RDX] = c.Rdx, g[REG_RBX] = c.Rbx;
  g[REG_RSP] = c.Rsp, g[REG_RBP] = c.Rbp, g[REG_RSI] = c.Rsi, g[REG_RDI] = c.Rdi;
  g[REG_R8] = c.R8, g[REG_R9] = c.R9, g[REG_R10] = c.R10, g[REG_R11] = c.R11;
  g[REG_R12] = c.R12, g[REG_R13] = c.R13, g[REG_R14] = c.R14, g[REG_R15] = c.R15;
  g[REG_RIP] = c.Rip;
  g[REG_EFL] = c.EFlags;
  // The pointer may be null when no floating-point state was saved; the general registers are
  // restored regardless.
  if (uc->uc_mcontext.fpregs) {
    uc->uc_mcontext.fpregs->cwd = c.FltSave.ControlWord;
    uc->uc_mcontext.fpregs->swd = c.FltSave.StatusWord;
    uc->uc_mcontext.fpregs->mxcsr = c.FltSave.MxCsr;
  }
}
#else
void ToUcontext(const CONTEXT &, ucontext_t *) {}
#endif

void RestoreDefault(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

LONG RunFilter(EXCEPTION_RECORD &rec, CONTEXT &ctx) {
  LPTOP_LEVEL_EXCEPTION_FILTER f = g_filter.load();
  // A second exception raised by the filter itself is not sent to it again. The answer is
  // EXCEPTION_CONTINUE_SEARCH, which ends the process by way of OnFault or RaiseException instead
  // of recursing.
  if (!f || t_inFilter) return EXCEPTION_CONTINUE_SEARCH;
  t_inFilter = true;
  EXCEPTION_POINTERS ptrs{&rec, &ctx};
  LONG r = f(&ptrs);
  t_inFilter = false;
  return r;
}

void OnFault(int sig, siginfo_t *si, void *ucv) {
  auto *uc = static_cast<ucontext_t *>(ucv);
  EXCEPTION_RECORD rec{};
  CONTEXT ctx{};
  rec.ExceptionCode = CodeFor(sig, si);
  qv::ContextFromUcontext(uc, ctx);
  // Rip stays zero where ContextFromUcontext has nothing to copy, off x86-64; the address the
  // signal reports stands in for it then.
  rec.ExceptionAddress =
      reinterpret_cast<PVOID>(ctx.Rip ? ctx.Rip : reinterpret_cast<uintptr_t>(si->si_addr));
  // Memory faults carry two parameters, as on Windows: the kind of access and the address touched.
  // ExceptionAddress, by contrast, is the instruction that was running.
  if (sig == SIGSEGV || sig == SIGBUS) {
    rec.NumberParameters = 2;
#if defined(__x86_64__)
    rec.ExceptionInformation[0] = (uc->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0;  // 1 = write
#endif
    rec.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(si->si_addr);
  }
  LONG r = RunFilter(rec, ctx);
  // An exit status has eight bits, so just the low byte of the code survives: 0xC0000005 ends the
  // process with status 5. _exit skips atexit handlers and static destructors, which could touch
  // state the fault left half changed.
  if (r == EXCEPTION_EXECUTE_HANDLER) _exit(static_cast<int>(rec.ExceptionCode & 0xFF));
  if (r == EXCEPTION_CONTINUE_EXECUTION) {
    // Returning from the handler reloads the registers from uc, so the changes must be copied
    // there first. If the filter changed nothing, the faulting instruction runs again.
    ToUcontext(ctx, uc);
    return;
  }
  // Continue the search: the signal's default action ends the process.
  RestoreDefault(sig);
}

std::atomic<qv::EventSink> g_eventSink{nullptr};

struct EventSource {
  // Marks a live handle. ReportEventW and DeregisterEventSource compare it with the same constant
  // before using the object, so the three places must agree.
  uint32_t magic = 0x45564C47;
  std::string name;
};

}  // namespace

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  // The filter is stored before the handlers are installed, so that a fault arriving right after
  // sigaction already finds it.
  LPTOP_LEVEL_EXCEPTION_FILTER prev = g_filter.exchange(filter);
  // Replacing one filter with another leaves the handlers alone. Installing again would store
  // OnFault itself in g_previous, and the earlier actions could no longer be restored.
  if (filter && !g_installed) {
    // An alternate stack lets a stack overflow reach the filter too.
    static char *altStack = new char[1 << 16];
    // The 65536-byte block is static and never freed, because the kernel may switch to it at a
    // later fault.
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = 1 << 16;
    sigaltstack(&ss, nullptr);
    for (int i = 0; i < 4; ++i) {
      struct sigaction sa {};
      sa.sa_sigaction = OnFault;
      sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&sa.sa_mask);
      sigaction(kSignals[i], &sa, &g_previous[i]);
    }
    g_installed = true;
  } else if (!filter && g_installed) {
    for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed = false;
  }
  return prev;
}

// Calls the filter directly on the raising thread. The record's address is the return address in
// the caller, and the CONTEXT passed along is all zeros, since no registers are captured.
void RaiseException(DWORD code, DWORD flags, DWORD numArgs, const ULONG_PTR *args) {
  EXCEPTION_RECORD rec{};
  rec.ExceptionCode = code;
  rec.ExceptionFlags = flags;
  rec.ExceptionAddress = __builtin_return_address(0);
  // Caps the count at the size of ExceptionInformation: 20 arguments are recorded as 15. With null
  // args the count is kept and the values stay zero.
  rec.NumberParameters =
      numArgs > EXCEPTION_MAXIMUM_PARAMETERS ? EXCEPTION_MAXIMUM_PARAMETERS : numArgs;
  for (DWORD i = 0; i < rec.NumberParameters && args; ++i) rec.ExceptionInformation[i] = args[i];
  CONTEXT ctx{};
  LONG r = RunFilter(rec, ctx);
  // The call returns to its caller just in this case. A request to continue an exception flagged
  // EXCEPTION_NONCONTINUABLE falls through to abort.
  if (r == EXCEPTION_CONTINUE_EXECUTION && !(flags & EXCEPTION_NONCONTINUABLE)) return;
  if (r == EXCEPTION_EXECUTE_HANDLER) _exit(static_cast<int>(code & 0xFF));
  // SIGABRT is not among kSignals, so aborting does not bring the exception back to the filter.
  abort();
}

namespace {
// Translates <fenv.h> bits to the run-time's bits. The _EM_ and _SW_ constants have equal values
// for these five conditions, so the result serves both as a trap mask and as a status word.
unsigned MaskBits(int fe) {
  unsigned m = 0;
  if (fe & FE_INEXACT) m |= _EM_INEXACT;
  if (fe & FE_UNDERFLOW) m |= _EM_UNDERFLOW;
  if (fe & FE_OVERFLOW) m |= _EM_OVERFLOW;
  if (fe & FE_DIVBYZERO) m |= _EM_ZERODIVIDE;
  if (fe & FE_INVALID) m |= _EM_INVALID;
  return m;
}
int FeBits(unsigned m) {
  int fe = 0;
  if (m & _EM_INEXACT) fe |= FE_INEXACT;
  if (m & _EM_UNDERFLOW) fe |= FE_UNDERFLOW;
  if (m & _EM_OVERFLOW) fe |= FE_OVERFLOW;
  if (m & _EM_ZERODIVIDE) fe |= FE_DIVBYZERO;
  if (m & _EM_INVALID) fe |= FE_INVALID;
  return fe;
}
}  // namespace

// Just the five exception bits of mask have an effect; other bits in it are ignored, and a mask of
// 0 merely reads the current state. For example, value 0 with mask 0x08 enables the divide-by-zero
// trap and leaves the other four as they were.
unsigned int _control87(unsigned int value, unsigned int mask) {
  unsigned em = mask & 0x1F;
  if (em) {
    // Masked (set) bits disable the trap; clear bits enable it.
    int disable = FeBits(value & em), enable = FeBits(~value & em);
    if (disable) fedisableexcept(disable);
    if (enable) feenableexcept(enable);
  }
  // fegetexcept returns the enabled traps, so its complement is the masked set. With
  // divide-by-zero alone enabled this gives 0x17, and the result is 0x90017 once the two fixed
  // bits are added.
  unsigned masked = MaskBits(FE_ALL_EXCEPT & ~fegetexcept());
  return masked | _EM_DENORMAL | _PC_53;
}

unsigned int _controlfp(unsigned int value, unsigned int mask) { return _control87(value, mask); }

unsigned int _statusfp() { return MaskBits(fetestexcept(FE_ALL_EXCEPT)); }

unsigned int _clearfp() {
  // The flags must be read first, since the clear below erases them.
  unsigned s = _statusfp();
  feclearexcept(FE_ALL_EXCEPT);
  return s;
}

HANDLE RegisterEventSourceW(LPCWSTR, LPCWSTR source) {
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *s = new EventSource;
  s->name = qv::Utf16ToUtf8(source);
  return s;
}

// Joins the strings into one line and sends it to the sink if one is set, otherwise to syslog. The
// category, user SID and raw data are ignored.
BOOL ReportEventW(HANDLE log, WORD type, WORD, DWORD eventId, PVOID, WORD numStrings, DWORD,
                  LPCWSTR *strings, LPVOID) {
  auto *s = static_cast<EventSource *>(log);
  if (!s || s->magic != 0x45564C47) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::u16string text;
  for (WORD i = 0; i < numStrings && strings; ++i) {
    if (i) text += u" ";
    // A null entry adds no text but keeps its separator, so "a", null, "b" becomes "a" and "b"
    // with two spaces between them.
    if (strings[i]) text += strings[i];
  }
  if (auto sink = g_eventSink.load()) {
    sink(type, eventId, text.c_str());
    return TRUE;
  }
  int prio = type == EVENTLOG_ERROR_TYPE     ? LOG_ERR
             : type == EVENTLOG_WARNING_TYPE ? LOG_WARNING
                                             : LOG_INFO;
  std::string msg = qv::Utf16ToUtf8(text);
  // openlog may keep the name pointer rather than a copy, so the source must stay alive until
  // closelog.
  openlog(s->name.c_str(), LOG_PID, LOG_USER);
  // The low 16 bits are the event number within the full id: 0xC0000007 is logged as [7]. The sink
  // above receives the whole id.
  syslog(prio, "[%u] %s", static_cast<unsigned>(eventId & 0xFFFF), msg.c_str());
  closelog();
  return TRUE;
}

BOOL DeregisterEventSource(HANDLE log) {
  auto *s = static_cast<EventSource *>(log);
  if (!s || s->magic != 0x45564C47) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  s->magic = 0;
  delete s;
  return TRUE;
}

namespace qv {

#if defined(__x86_64__)
void ContextFromUcontext(const ucontext_t *uc, CONTEXT &c) {
  const greg_t *g = uc->uc_mcontext.gregs;
  c.Rax = g[REG_RAX], c.Rcx = g[REG_RCX], c.Rdx = g[REG_RDX], c.Rbx = g[REG_RBX];
  c.Rsp = g[REG_RSP], c.Rbp = g[REG_RBP], c.Rsi = g[REG_RSI], c.Rdi = g[REG_RDI];
  c.R8 = g[REG_R8], c.R9 = g[REG_R9], c.R10 = g[REG_R10], c.R11 = g[REG_R11];
  c.R12 = g[REG_R12], c.R13 = g[REG_R13], c.R14 = g[REG_R14], c.R15 = g[REG_R15];
  c.Rip = g[REG_RIP];
  c.EFlags = static_cast<DWORD>(g[REG_EFL]);
  // One 64-bit slot packs three selectors, CS in bits 0-15, GS in 16-31 and FS in 32-47. DS, ES
  // and SS are not in it and keep the values the caller's CONTEXT had.
  uint64_t csgsfs = static_cast<uint64_t>(g[REG_CSGSFS]);
  c.SegCs = static_cast<WORD>(csgsfs & 0xFFFF);
  c.SegGs = static_cast<WORD>((csgsfs >> 16) & 0xFFFF);
  c.SegFs = static_cast<WORD>((csgsfs >> 32) & 0xFFFF);
  if (uc->uc_mcontext.fpregs) {
    c.FltSave.ControlWord = uc->uc_mcontext.fpregs->cwd;
    c.FltSave.StatusWord = uc->uc_mcontext.fpregs->swd;
    c.FltSave.MxCsr = uc->uc_mcontext.fpregs->mxcsr;
    c.MxCsr = c.FltSave.MxCsr;
  }
}

#else
void ContextFromUcontext(const ucontext_t *, CONTEXT &) {}
#endif

const char *ExceptionCodeName(DWORD code) {
  switch (code) {
// Each use expands to a case that returns the constant's own spelling, so name and value cannot
// drift apart. A code missing from the list gives null.
#define QV_NAME(x) \
  case x:          \
    return #x;
    QV_NAME(EXCEPTION_ACCESS_VIOLATION)
    QV_NAME(EXCEPTION_DATATYPE_MISALIGNMENT)
    QV_NAME(EXCEPTION_BREAKPOINT)
    QV_NAME(EXCEPTION_SINGLE_STEP)
    QV_NAME(EXCEPTION_ARRAY_BOUNDS_EXCEEDED)
    QV_NAME(EXCEPTION_FLT_DENORMAL_OPERAND)
    QV_NAME(EXCEPTION_FLT_DIVIDE_BY_ZERO)
    QV_NAME(EXCEPTION_FLT_INEXACT_RESULT)
    QV_NAME(EXCEPTION_FLT_INVALID_OPERATION)
    QV_NAME(EXCEPTION_FLT_OVERFLOW)
    QV_NAME(EXCEPTION_FLT_STACK_CHECK)
    QV_NAME(EXCEPTION_FLT_UNDERFLOW)
    QV_NAME(EXCEPTION_INT_DIVIDE_BY_ZERO)
    QV_NAME(EXCEPTION_INT_OVERFLOW)
    QV_NAME(EXCEPTION_PRIV_INSTRUCTION)
    QV_NAME(EXCEPTION_IN_PAGE_ERROR)
    QV_NAME(EXCEPTION_ILLEGAL_INSTRUCTION)
    QV_NAME(EXCEPTION_NONCONTINUABLE_EXCEPTION)
    QV_NAME(EXCEPTION_STACK_OVERFLOW)
    QV_NAME(EXCEPTION_INVALID_DISPOSITION)
    QV_NAME(EXCEPTION_GUARD_PAGE)
    QV_NAME(EXCEPTION_INVALID_HANDLE)
#undef QV_NAME
    default:
      return nullptr;
  }
}
EventSink SetEventSink(EventSink sink) { return g_eventSink.exchange(sink); }
}  // namespace qv

// Crash dumps ------------------------------------------------------------------------------

BOOL MiniDumpWriteDump(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE type,
                       PMINIDUMP_EXCEPTION_INFORMATION exception, PVOID, PVOID) {
  // Either the current process's handle or its id is enough. The file must also map to a
  // descriptor, because the stack is written to that directly.
  if ((process != GetCurrentProcess() && processId != GetCurrentProcessId()) ||
      qv::FileDescriptor(file) < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int fd = qv::FileDescriptor(file);
  char line[512];
  // snprintf returns the length the full text would have had, which can exceed the buffer. A
  // 600-character line is written as its first 511 characters, without the NUL.
  auto put = [&](int n) {
    if (n > 0) {
      DWORD w;
      WriteFile(file, line,
                static_cast<DWORD>(n < static_cast<int>(sizeof line) ? n : sizeof line - 1), &w,
                nullptr);
    }
  };
  put(snprintf(line, sizeof line, "Quorvane crash dump\nprocess %u, type 0x%X\n",
               GetCurrentProcessId(), type));
  if (exception && exception->ExceptionPointers && exception->ExceptionPointers->ExceptionRecord) {
    const EXCEPTION_RECORD *r = exception->ExceptionPointers->ExceptionRecord;
    const char *name = qv::ExceptionCodeName(r->ExceptionCode);
    put(snprintf(line, sizeof line, "thread %u\nexception 0x%08X %s at %p\n", exception->ThreadId,
                 r->ExceptionCode, name ? name : "", r->ExceptionAddress));
    // The second bound protects the read of ExceptionInformation, since the record comes from the
    // caller and its count may be larger than the array.
    for (DWORD i = 0; i < r->NumberParameters && i < EXCEPTION_MAXIMUM_PARAMETERS; ++i)
      put(snprintf(line, sizeof line, "  parameter %u: 0x%llX\n", i,
                   static_cast<unsigned long long>(r->ExceptionInformation[i])));
    if (const CONTEXT *c = exception->ExceptionPointers->ContextRecord) {
      // Sixteen registers at 21 characters each plus 37 for the last line make 373, which fits the
      // 512-byte buffer; added registers must stay within it.
      put(snprintf(
          line, sizeof line,
          "rax %016llx rbx %016llx rcx %016llx rdx %016llx\nrsi %016llx rdi %016llx rbp %016llx "
          "rsp %016llx\n"
          "r8  %016llx r9  %016llx r10 %016llx r11 %016llx\nr12 %016llx r13 %016llx r14 %016llx "
          "r15 %016llx\n"
          "rip %016llx eflags %08x\n",
          (unsigned long long)c->Rax, (unsigned long long)c->Rbx, (unsigned long long)c->Rcx,
          (unsigned long long)c->Rdx, (unsigned long long)c->Rsi, (unsigned long long)c->Rdi,
          (unsigned long long)c->Rbp, (unsigned long long)c->Rsp, (unsigned long long)c->R8,
          (unsigned long long)c->R9, (unsigned long long)c->R10, (unsigned long long)c->R11,
          (unsigned long long)c->R12, (unsigned long long)c->R13, (unsigned long long)c->R14,
          (unsigned long long)c->R15, (unsigned long long)c->Rip, c->EFlags));
    }
  }
  put(snprintf(line, sizeof line, "modules\n"));
  // Static to keep this large table off the stack, which may be the 64 KiB alternate one when a
  // filter writes the dump.
  static qv::LoadedModule mods[256];
  size_t n = qv::EnumerateModules(mods, 256);
  for (size_t i = 0; i < n && i < 256; ++i)
    put(snprintf(line, sizeof line, "  %p %8zx %s\n", static_cast<void *>(mods[i].base),
                 mods[i].size, mods[i].path));
  put(snprintf(line, sizeof line, "stack of the writing thread\n"));
  void *frames[64];
  int count = backtrace(frames, 64);
  // Writes straight to the descriptor without allocating memory, unlike backtrace_symbols, which
  // matters when the heap may be damaged.
  backtrace_symbols_fd(frames, count, fd);
  FlushFileBuffers(file);
  return TRUE;
}
