/*
 * Turns process faults into boot-log entries and at most one automatic dump.
 * ZEL::InstallCrashHandlers prepares the shared state and registers CrashFilter, OnAbort and
 * OnTerminate; the last two build an exception record through FatalFault and enter CrashFilter
 * themselves. CrashFilter runs sFLTExceptionFilter first, which masks a floating-point fault and
 * resumes, or logs the fault, and then calls the unhandled step, by default WriteDumpOnce. Fault
 * and module texts are both built in g_text and copied into g_entry by BootLogEntry, so one text
 * has to be written before the next is built.
 */
#include "utility/system/crash.h"

#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include "platform/base/utf16.h"
#include "platform/kernel/diagnostics.h"
#include "platform/kernel/file.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/process.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/systime.h"
#include "platform/kernel/version.h"
#include "utility/diagnostics/trace.h"
#include "utility/diagnostics/trace_groups.h"

#include <execinfo.h>

// Everything below may run inside a signal handler: it formats into static buffers with
// its own helpers and writes with write(2).

namespace {

constexpr DWORD kMultipleTraps = 0xC00002B5;
// Reported by OnTerminate when a C++ exception is active; without one it reports
// STATUS_FATAL_APP_EXIT.
constexpr DWORD kCppException = 0xE06D7363;
constexpr size_t kTextSize = 102400;

// Appends to a fixed buffer, cutting off what does not fit; always NUL-terminated.
class Text {
 public:
  // The capacity must be at least 1, because the terminator is stored at once. This also empties a
  // buffer that is being reused.
  Text(char *buffer, size_t capacity) : m_buf(buffer), m_cap(capacity) { m_buf[0] = 0; }
  Text &Add(const char *s) {
    while (s && *s && m_len + 1 < m_cap) m_buf[m_len++] = *s++;
    m_buf[m_len] = 0;
    return *this;
  }
  // Collects digits from the lowest up, pads with zeros to width (at most 16) and then reverses
  // them. Hex(0x2A, 4) collects "A2", pads it to "A200" and appends "002A". The width is a
  // minimum, so longer values are not cut.
  Text &Hex(uint64_t v, int width, bool upper = true) {
    char d[17];
    int n = 0;
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
      d[n++] = digits[v & 0xF];
      v >>= 4;
    } while (v && n < 16);
    while (n < width && n < 16) d[n++] = '0';
    char out[17];
    for (int i = 0; i < n; ++i) out[i] = d[n - 1 - i];
    out[n] = 0;
    return Add(out);
  }
  // Works like Hex in base 10; 20 digits hold the largest 64-bit value. Dec(7, 3) appends "007",
  // and Dec(0) appends "0" because the loop body runs before its test.
  Text &Dec(uint64_t v, int width = 0) {
    char d[21];
    int n = 0;
    do {
      d[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (n < width && n < 20) d[n++] = '0';
    char out[21];
    for (int i = 0; i < n; ++i) out[i] = d[n - 1 - i];
    out[n] = 0;
    return Add(out);
  }
  const char *c_str() const { return m_buf; }
  size_t size() const { return m_len; }

 private:
  char *m_buf;
  size_t m_cap;
  size_t m_len = 0;
};

// Continues after a partial write from the first byte not yet written. A failed or zero-length
// write ends it silently, since the callers have nowhere to report an error.
void WriteAll(int fd, const char *data, size_t size) {
  while (size) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// The process-wide state of the filter.
EXCEPTION_POINTERS *g_saved = nullptr;
// Shared by the stack-fault branch and the masked branch of sFLTExceptionFilter: the first fault
// of either kind is logged and later ones of both are counted only. The fatal branches do not
// consult it.
std::atomic<int> g_reportCount{0};
std::atomic<int> g_moduleListCount{0};
char g_text[kTextSize];
char g_codeText[32];
char g_entry[kTextSize + 64];
// Replaced by the value InstallCrashHandlers reads. Floating-point faults are masked and resumed
// only while it equals VER_PLATFORM_WIN32_NT.
DWORD g_platformId = VER_PLATFORM_WIN32_NT;

const ULONGLONG g_bootStart = GetTickCount64();

void DefaultBootLogWriter(const char *text) {
  static char line[kTextSize + 128];
  size_t n = 0;
  for (const char *p = "ZELBOOTLOG: "; *p; ++p) line[n++] = *p;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
       p && *p && n + 2 < sizeof line; ++p)
    line[n++] = (*p < 0x80 && *p != '\n' && *p != '\r') ? static_cast<char>(*p) : '?';
  line[n++] = '\n';
  WriteAll(2, line, n);
}

// The cast keeps the low 32 bits, so the count starts again from 0 after about 49.7 days.
DWORD DefaultBootLogClock() { return static_cast<DWORD>(GetTickCount64() - g_bootStart); }

// Neither pointer is ever null, because SetBootLog puts the default in place of a null argument.
// The callers therefore load and call without a test.
std::atomic<ZEL::BootLogWriter> g_bootWriter{DefaultBootLogWriter};
std::atomic<ZEL::BootLogClock> g_bootClock{DefaultBootLogClock};

// One boot-log entry: the seconds since the log began, three decimals, ": ", then the text.
void BootLogEntry(const char *head, const char *text) {
  // Needs a buffer apart from g_text, because the text argument usually points into g_text.
  Text entry(g_entry, sizeof g_entry);
  DWORD ms = ZEL::BootLogElapsedMs();
  // The remainder is padded to three digits so that it reads as decimals: 12005 ms gives "12.005:
  // ".
  entry.Dec(ms / 1000).Add(".").Dec(ms % 1000, 3).Add(": ").Add(head).Add(text);
  g_bootWriter.load()(entry.c_str());
}

struct CodeName {
  DWORD code;
  const char *name;
};
// Searched from the top by ExceptionCodeName; a code that is not listed is shown as a hexadecimal
// number instead.
const CodeName kCodeNames[] = {
    {0x80000001, "EXCEPTION_GUARD_PAGE"},
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {EXCEPTION_BREAKPOINT, "EXCEPTION_BREAKPOINT"},
    {EXCEPTION_SINGLE_STEP, "EXCEPTION_SINGLE_STEP"},
    {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
};

// Masks invalid operation, divide by zero and overflow in the saved x87 and SSE state and
// clears their flags, so the faulting instruction completes with the default result.
void MaskFloatingPointFaults(CONTEXT *c) {
  XMM_SAVE_AREA32 &f = c->FltSave;
  // 0x000D is bits 0, 2 and 3, which stand for the three faults in both the control and the status
  // word. A status of 0x8084 becomes 0x8080 here, and the summary step below then clears it to 0.
  f.ControlWord |= 0x000D;
  f.StatusWord &= 0xFFF2;
  // Without an unmasked exception left pending, the summary bits go too.
  if ((f.StatusWord & 0x3F & ~f.ControlWord) == 0) f.StatusWord &= 0x7F7F;
  // The MXCSR flags use the same bits, and their masks lie seven bits higher: 0x000D shifted left
  // by 7 is 0x0680.
  f.MxCsr = (f.MxCsr | 0x0680) & ~0x000Du;
  // The context holds MXCSR twice, and both copies have to agree whichever one is restored.
  c->MxCsr = f.MxCsr;
}

// Loaded modules -------------------------------------------------------------------------

struct Module {
  uintptr_t base;
  size_t size;
  char name[520];
};
// Static storage, so that listing modules inside a handler needs neither the heap nor a large
// stack. Modules past the 1024th are not listed.
Module g_modules[1024];
size_t g_moduleCount = 0;

// Cuts the name to 519 bytes plus the terminator; a null source gives an empty name.
void CopyName(char (&dst)[520], const char *src) {
  size_t i = 0;
  for (; src && src[i] && i + 1 < sizeof dst; ++i) dst[i] = src[i];
  dst[i] = 0;
}

// Called by dl_iterate_phdr for one module at a time; a nonzero return ends the walk. The module's
// range runs from its lowest to its highest loaded byte, gaps included: with load address 0x7000
// and segments at 0 (size 0x1000) and 0x2000 (size 0x800), base is 0x7000 and size 0x2800.
int CollectModule(dl_phdr_info *info, size_t, void *) {
  if (g_moduleCount >= 1024) return 1;
  uintptr_t lo = ~uintptr_t(0), hi = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto &ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (start < lo) lo = start;
    if (start + ph.p_memsz > hi) hi = start + ph.p_memsz;
  }
  // Without a PT_LOAD segment, lo and hi still have their starting values, and the module is
  // skipped.
  if (hi <= lo) return 0;
  Module &m = g_modules[g_moduleCount];
  m.base = lo;
  m.size = hi - lo;
  if (info->dlpi_name && info->dlpi_name[0]) {
    CopyName(m.name, info->dlpi_name);
  } else if (g_moduleCount == 0) {
    // The executable has no name in the list.
    ssize_t n = ::readlink("/proc/self/exe", m.name, sizeof m.name - 1);
    // readlink adds no terminator and returns -1 on failure, which leaves an empty name here.
    m.name[n > 0 ? n : 0] = 0;
  } else {
    m.name[0] = 0;
  }
  if (!m.name[0]) return 0;  // a module without a readable name is left out
  // The slot counts only from here on. A module skipped above leaves the count alone, and the next
  // one overwrites its slot.
  ++g_moduleCount;
  return 0;
}

void CollectModules() {
  g_moduleCount = 0;
  dl_iterate_phdr(CollectModule, nullptr);
  // By load address.
  for (size_t i = 1; i < g_moduleCount; ++i) {
    // An insertion sort by neighbouring swaps, which works in place and allocates nothing.
    for (size_t j = i; j > 0 && g_modules[j - 1].base > g_modules[j].base; --j) {
      Module t = g_modules[j];
      g_modules[j] = g_modules[j - 1];
      g_modules[j - 1] = t;
    }
  }
}

// Handlers -------------------------------------------------------------------------------

LPTOP_LEVEL_EXCEPTION_FILTER g_unhandled = nullptr;
// Set before the dump is attempted, so a failed attempt is not repeated and a second faulting
// thread does not start another.
std::atomic<bool> g_dumpWritten{false};
// UTF-8 copy of the dump folder, ready for use in a handler without any string conversion. Empty
// means that no dump can be written.
char g_dumpFolder[4096];
// Set while this thread is in FatalFault. An abort raised by the filter chain itself then comes
// back through OnAbort without running the chain again.
thread_local bool t_handling = false;

// Only EXCEPTION_CONTINUE_EXECUTION passes through from the unhandled step; any other answer is
// returned as EXCEPTION_CONTINUE_SEARCH.
LONG CrashFilter(EXCEPTION_POINTERS *p) {
  LONG r = sFLTExceptionFilter(p);
  if (r == EXCEPTION_CONTINUE_EXECUTION) return r;
  LPTOP_LEVEL_EXCEPTION_FILTER next = g_unhandled ? g_unhandled : ZEL::WriteDumpOnce;
  LONG n = next(p);
  return n == EXCEPTION_CONTINUE_EXECUTION ? n : EXCEPTION_CONTINUE_SEARCH;
}

// Runs the filter chain for a fault that cannot continue (abort, terminate).
void FatalFault(DWORD code, const ucontext_t *uc, void *address) {
  if (t_handling) return;
  t_handling = true;
  EXCEPTION_RECORD rec{};
  CONTEXT ctx{};
  rec.ExceptionCode = code;
  rec.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  if (uc) qv::ContextFromUcontext(uc, ctx);
  // The instruction pointer from the context is preferred. The address argument serves when there
  // is no context, as when getcontext fails in OnTerminate.
  rec.ExceptionAddress = ctx.Rip ? reinterpret_cast<PVOID>(ctx.Rip) : address;
  EXCEPTION_POINTERS ptrs{&rec, &ctx};
  CrashFilter(&ptrs);
  t_handling = false;
}

void OnAbort(int, siginfo_t *, void *ucv) {
  FatalFault(STATUS_FATAL_APP_EXIT, static_cast<ucontext_t *>(ucv), nullptr);
  // Let abort end the process with the signal's default action.
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGABRT, &sa, nullptr);
}

[[noreturn]] void OnTerminate() {
  ucontext_t uc;
  bool haveContext = getcontext(&uc) == 0;
  // An active exception means that terminate was reached through a throw rather than by a direct
  // call.
  DWORD code = std::current_exception() ? kCppException : STATUS_FATAL_APP_EXIT;
  FatalFault(code, haveContext ? &uc : nullptr, __builtin_return_address(0));
  // The default action is restored before abort, or OnAbort would report the same fault a second
  // time.
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGABRT, &sa, nullptr);
  std::abort();
}

}  // namespace

// The filter ---------------------------------------------------------------------------

LONG sFLTExceptionFilter(EXCEPTION_POINTERS *pointers) {
  // Stored before the null test because ExceptionCodeName() reads the fault from here; with null
  // it yields an empty text.
  g_saved = pointers;
  if (!pointers || !pointers->ExceptionRecord) return EXCEPTION_CONTINUE_SEARCH;
  DWORD code = pointers->ExceptionRecord->ExceptionCode;
  CONTEXT *context = pointers->ContextRecord;
  LONG result = EXCEPTION_CONTINUE_SEARCH;
  // An x87 stack fault arrives as an invalid operation with status bit 0x40 set. It has to be
  // recognised first, since the next branch would mask it and resume.
  bool stackFault =
      code == EXCEPTION_FLT_INVALID_OPERATION && context && (context->FltSave.StatusWord & 0x40);
  if (stackFault) {
    if (g_reportCount.fetch_add(1) == 0)
      BootLogEntry("sFLTExceptionFilter: Detected FPU Stack fault. \n\t", ZEL::ExceptionCodeName());
  } else if (code == EXCEPTION_FLT_DIVIDE_BY_ZERO || code == EXCEPTION_FLT_OVERFLOW ||
             code == EXCEPTION_FLT_INVALID_OPERATION) {
    ZEL::FloatingPointFaultSeen.store(1);
    // Resuming works only through the context: the masks take effect when the changed registers
    // are restored.
    if (g_platformId == VER_PLATFORM_WIN32_NT && context) {
      MaskFloatingPointFaults(context);
      if (g_reportCount.fetch_add(1) == 0) BootLogEntry("SEHHandler: ", ZEL::ExceptionCodeName());
      result = EXCEPTION_CONTINUE_EXECUTION;
    } else {
      BootLogEntry("sFLTExceptionFilter: Multiple floating point traps exception (fatal). \n\t",
                   ZEL::ExceptionCodeName());
    }
  } else if (code == kMultipleTraps) {
    BootLogEntry("sFLTExceptionFilter: Multiple floating point traps exception (fatal). \n\t",
                 ZEL::ExceptionCodeName());
  } else {
    BootLogEntry("SEHHandler: ", ZEL::ExceptionCodeName());
  }
  ZEL::LogLoadedModules();
  return result;
}

namespace ZEL {

std::atomic<unsigned char> FloatingPointFaultSeen{0};

// Returns either a table string or the caller's buffer, so the buffer must live as long as the
// result is used. A code of 0xC0001234 is not in the table and gives "0xc0001234".
const char *ExceptionCodeName(DWORD code, char (&buffer)[32]) {
  for (const auto &c : kCodeNames)
    if (c.code == code) return c.name;
  Text t(buffer, sizeof buffer);
  t.Add("0x").Hex(code, 0, false);
  return buffer;
}

const char *ExceptionCodeName() {
  Text t(g_text, kTextSize);
  if (!g_saved || !g_saved->ExceptionRecord) return t.c_str();
  const EXCEPTION_RECORD *rec = g_saved->ExceptionRecord;
  const char *name = ExceptionCodeName(rec->ExceptionCode, g_codeText);
  t.Add("Trevo caused a ").Add(name).Add(" fault at 0x");
  // Addresses and general registers are printed as their low 32 bits: 0x7F12345678AB appears as
  // "345678AB".
  t.Hex(reinterpret_cast<uintptr_t>(rec->ExceptionAddress) & 0xFFFFFFFF, 8).Add("\r\n");
  if (const CONTEXT *c = g_saved->ContextRecord) {
    auto low = [](DWORD64 v) { return v & 0xFFFFFFFF; };
    t.Add("\t\tEAX=").Hex(low(c->Rax), 8).Add("  EBX=").Hex(low(c->Rbx), 8);
    t.Add("  ECX=").Hex(low(c->Rcx), 8).Add("  EDX=").Hex(low(c->Rdx), 8);
    t.Add("  ESI=").Hex(low(c->Rsi), 8).Add("\r\n");
    t.Add("\t\tEDI=").Hex(low(c->Rdi), 8).Add("  EBP=").Hex(low(c->Rbp), 8);
    t.Add("  ESP=").Hex(low(c->Rsp), 8).Add("  EIP=").Hex(low(c->Rip), 8);
    t.Add("  FLG=").Hex(c->EFlags, 8).Add("\r\n");
    t.Add("\t\tCS=").Hex(c->SegCs, 4).Add("   DS=").Hex(c->SegDs, 4);
    t.Add("  SS=").Hex(c->SegSs, 4).Add("  ES=").Hex(c->SegEs, 4).Add("   \r\n");
    t.Add("\t\tFS=").Hex(c->SegFs, 4).Add("  GS=").Hex(c->SegGs, 4);
  }
  return t.c_str();
}

void LogLoadedModules() {
  int expected = 0;
  // The first caller wins the exchange and later ones leave at once, before touching g_text. As
  // even a masked fault gets here, the list shows the modules present at the first fault filtered.
  if (!g_moduleListCount.compare_exchange_strong(expected, 1)) return;
  Text t(g_text, kTextSize);
  t.Add("\r\n\tBase       Size       End        Name\r\n");
  CollectModules();
  for (size_t i = 0; i < g_moduleCount; ++i) {
    const Module &m = g_modules[i];
    // Base, size and end are each cut to 32 bits: base 0x7F0012340000 with size 0x5000 prints
    // 0x12340000, 0x00005000 and 0x12345000.
    t.Add("\t0x").Hex(m.base & 0xFFFFFFFF, 8).Add(" 0x").Hex(m.size & 0xFFFFFFFF, 8);
    t.Add(" 0x").Hex((m.base + m.size) & 0xFFFFFFFF, 8).Add(m.name).Add("\r\n");
  }
  BootLogEntry("SEHHandler Modules: ", t.c_str());
}

void SetBootLog(BootLogWriter writer, BootLogClock elapsedMs) {
  // A null argument brings back the default for that part alone, so writer and clock can be
  // replaced separately.
  g_bootWriter.store(writer ? writer : DefaultBootLogWriter);
  g_bootClock.store(elapsedMs ? elapsedMs : DefaultBootLogClock);
}

DWORD BootLogElapsedMs() { return g_bootClock.load()(); }

LONG WriteDumpOnce(EXCEPTION_POINTERS *pointers) {
  if (!g_dumpWritten.exchange(true)) MiniDump::WriteDump(nullptr, pointers);
  return EXCEPTION_CONTINUE_SEARCH;
}

void InstallCrashHandlers(LPTOP_LEVEL_EXCEPTION_FILTER unhandled) {
  g_unhandled = unhandled;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (GetVersionExW(&info)) g_platformId = info.dwPlatformId;
  // A folder given through SetDumpFolder is already in g_dumpFolder. One assigned straight to
  // DumpFolder is not, and is passed through SetDumpFolder to be copied and created.
  if (!g_dumpFolder[0]) {
    if (MiniDump::DumpFolder.IsEmpty())
      MiniDump::SetDumpFolder(ZEL::String::FromUtf8(qv::UserDataFolder()));
    else
      MiniDump::SetDumpFolder(MiniDump::DumpFolder);
  }
  // The first backtrace loads the unwinder; do it now rather than inside a handler.
  void *frames[4];
  backtrace(frames, 4);
  // Loads the time-zone rules now, since localtime_r in WriteDump is not required to do so.
  tzset();
  // Handlers are registered only after the platform id, folder and unwinder are ready, because a
  // fault may use them immediately.
  SetUnhandledExceptionFilter(CrashFilter);
  struct sigaction sa {};
  sa.sa_sigaction = OnAbort;
  // SA_ONSTACK runs the handler on the thread's alternate signal stack if it has one, which
  // matters when the normal stack is exhausted.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGABRT, &sa, nullptr);
  std::set_terminate(OnTerminate);
}

}  // namespace ZEL

namespace MiniDump {

ZEL::String DumpFolder;

void SetDumpFolder(const ZEL::String &folder) {
  DumpFolder = folder;
  std::string path = folder.ToUtf8();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // A path that does not fit with its terminator is dropped whole, which turns dumps off; a
  // shortened path would name a different folder.
  if (path.size() >= sizeof g_dumpFolder) path.clear();
  std::memcpy(g_dumpFolder, path.c_str(), path.size() + 1);
  if (!path.empty()) qv::MakeFolders(path, true);
}

void FormatDumpPath(const char *folder, int year, int month, int day, int hour, int minute,
                    int second, char (&path)[4096]) {
  // Numbers are not padded, so minute 5 gives "5m" and names do not sort by time. The folder
  // should come without a trailing '/', as SetDumpFolder leaves it.
  Text t(path, sizeof path);
  t.Add(folder).Add("/Quorvane9.0_").Dec(year).Add("-").Dec(month).Add("-").Dec(day);
  t.Add("_").Dec(hour).Add("h").Dec(minute).Add("m").Dec(second).Add("s.dmp");
}

bool WriteDump(void *, EXCEPTION_POINTERS *pointers) {
  namespace g = utl::trace::groups;
  UTL_TRACE(g::TrevoApp, utl::trace::kLevelError, "MiniDump::WriteDump");
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  static char path[4096];
  if (!g_dumpFolder[0]) return false;
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  FormatDumpPath(g_dumpFolder, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                 local.tm_min, local.tm_sec, path);
  // Private to the user: created 0600, never through a link.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  // The mode given to open applies only to a new file, so an existing one that was truncated gets
  // its permissions here.
  if (fd >= 0) ::fchmod(fd, 0600);
  UTL_TRACE(g::TrevoApp, utl::trace::kLevelError,
            "DumpExceptionFilter: Opened minidump file " << (fd >= 0 ? "Ok" : "Fail"));
  if (fd < 0) return false;
  ::close(fd);
  // Opened again by name to get the HANDLE that MiniDumpWriteDump takes. OPEN_EXISTING keeps the
  // file made above, with its permissions.
  HANDLE file = CreateFileW(qv::Utf8ToUtf16(path).c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  MINIDUMP_EXCEPTION_INFORMATION info{GetCurrentThreadId(), pointers, FALSE};
  BOOL ok =
      MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file,
                        MiniDumpWithIndirectlyReferencedMemory | 0x10, &info, nullptr, nullptr);
  CloseHandle(file);
  return ok != FALSE;
}

}  // namespace MiniDump
