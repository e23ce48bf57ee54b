/*
 * Tests the exception filter in two ways. In process, made-up exception records go straight to the
 * filter, and its log entries are captured for comparison. For real faults, a death-test child
 * installs the handlers and crashes, and the parent then examines the signal or exit code, the
 * error output and the dump folder. Both processes must agree on that folder, so its root travels
 * in an environment variable.
 */
#include "utility/system/crash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cfenv>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/sanitizers.h"

namespace fs = std::filesystem;

namespace {

// A folder shared by the test and the death-test children it starts (they inherit it).
fs::path StableRoot() {
  // The name holds the process id, which differs in a child. Keeping the first answer in the
  // environment makes later calls, and children, return the same path.
  if (!std::getenv("QV_UTILITY_TEST_TMP")) {
    std::string root =
        (fs::temp_directory_path() / ("qv_utility_" + std::to_string(::getpid()))).string();
    ::setenv("QV_UTILITY_TEST_TMP", root.c_str(), 1);
  }
  return fs::path(std::getenv("QV_UTILITY_TEST_TMP"));
}

// Entries in the order they were logged. They are global because the log hook is a plain function
// with no context argument.
std::vector<std::string> g_entries;
void Capture(const char *text) { g_entries.emplace_back(text); }
// 12345 milliseconds, which the entries show as 12.345.
DWORD FixedClock() { return 12345; }

// Captures the filter's boot-log entries for one test.
class CrashFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_entries.clear();
    ZEL::SetBootLog(Capture, FixedClock);
  }
  void TearDown() override { ZEL::SetBootLog(nullptr, nullptr); }
};

// Runs the filter on a record built on the stack and returns its verdict. The context is passed by
// pointer, so the caller can inspect what the filter changed in it.
LONG Filter(DWORD code, CONTEXT *ctx, void *address = reinterpret_cast<void *>(0x1234abcd)) {
  EXCEPTION_RECORD rec{};
  rec.ExceptionCode = code;
  rec.ExceptionAddress = address;
  EXCEPTION_POINTERS p{&rec, ctx};
  return sFLTExceptionFilter(&p);
}

std::string ReadFile(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> Dumps(const fs::path &folder) {
  std::vector<fs::path> out;
  // Iterating a missing folder would throw, and a run without dumps may never create one.
  if (!fs::exists(folder)) return out;
  for (auto &e : fs::directory_iterator(folder))
    if (e.path().extension() == ".dmp") out.push_back(e.path());
  return out;
}

fs::path FreshDir(const char *tag) {
  fs::path dir = StableRoot() / (std::string("qv_crash_") + tag);
  // Clears the folder but does not create it again, so whatever writes there has to make it.
  fs::remove_all(dir);
  return dir;
}

}  // namespace

TEST(CrashNames, CodesByTableOrLowerCaseHex) {
  char buffer[32];
  EXPECT_STREQ(ZEL::ExceptionCodeName(0xC0000005, buffer), "EXCEPTION_ACCESS_VIOLATION");
  EXPECT_STREQ(ZEL::ExceptionCodeName(0xC00000FD, buffer), "EXCEPTION_STACK_OVERFLOW");
  EXPECT_STREQ(ZEL::ExceptionCodeName(0x80000001, buffer), "EXCEPTION_GUARD_PAGE");
  EXPECT_STREQ(ZEL::ExceptionCodeName(0xE06D7363, buffer), "0xe06d7363");
  // No padding to eight digits: 0x15 stays two digits long.
  EXPECT_STREQ(ZEL::ExceptionCodeName(0x15, buffer), "0x15");
}

TEST(CrashNames, DumpPathHasNoLeadingZeros) {
  char path[4096];
  MiniDump::FormatDumpPath("/home/u/data", 2026, 4, 3, 9, 5, 7, path);
  EXPECT_STREQ(path, "/home/u/data/Quorvane9.0_2026-4-3_9h5m7s.dmp");
}

// The order matters: the first masked fault and the first module list are once per process.
TEST_F(CrashFilterTest, FloatingPointFaultsAreMaskedAndReportedOnce) {
  CONTEXT ctx{};
  ctx.FltSave.ControlWord = 0x0372;  // divide by zero, overflow and invalid unmasked
  ctx.FltSave.StatusWord = 0x80A4;   // zero-divide pending with the summary bits
  // The same three exceptions in MXCSR, whose mask bits lie seven places above the flags: 0x0D <<
  // 7 = 0x0680. They are left unmasked here, and the next line raises the zero-divide flag.
  ctx.FltSave.MxCsr = 0x1900 & ~0x0680u;
  ctx.FltSave.MxCsr |= 0x0004;
  // The counter is global to the process, so it is zeroed before expecting exactly one.
  ZEL::FloatingPointFaultSeen = 0;
  EXPECT_EQ(Filter(EXCEPTION_FLT_DIVIDE_BY_ZERO, &ctx), EXCEPTION_CONTINUE_EXECUTION);
  EXPECT_EQ(ZEL::FloatingPointFaultSeen.load(), 1);
  EXPECT_EQ(ctx.FltSave.ControlWord & 0x0D, 0x0D);
  EXPECT_EQ(ctx.FltSave.StatusWord & 0x0D, 0);
  // 0x80 is the x87 error summary and 0x8000 the busy bit that mirrors it.
  EXPECT_EQ(ctx.FltSave.StatusWord & 0x8080, 0);
  // SSE alike: the masks set, the flags cleared, so the instruction does not fault again.
  EXPECT_EQ(ctx.FltSave.MxCsr & 0x0680, 0x0680u);
  EXPECT_EQ(ctx.FltSave.MxCsr & 0x000D, 0u);
  // The context holds MXCSR twice, and both copies have to agree.
  EXPECT_EQ(ctx.MxCsr, ctx.FltSave.MxCsr);
  ASSERT_EQ(g_entries.size(), 2u);
  EXPECT_EQ(g_entries[0].rfind("12.345: SEHHandler: Trevo caused a EXCEPTION_FLT_DIVIDE_BY_ZERO "
                               "fault at 0x1234ABCD\r\n\t\tEAX=",
                               0),
            0u)
      << g_entries[0];
  // The module list follows the first exception the filter sees, whatever its kind.
  EXPECT_EQ(
      g_entries[1].rfind(
          "12.345: SEHHandler Modules: \r\n\tBase       Size       End        Name\r\n\t0x", 0),
      0u);
  EXPECT_NE(g_entries[1].find("libutility.so"), std::string::npos);
  EXPECT_NE(g_entries[1].find("utility_tests\r\n"), std::string::npos);

  // A second masked fault continues silently; so does a stack fault after the first report.
  CONTEXT again{};
  EXPECT_EQ(Filter(EXCEPTION_FLT_OVERFLOW, &again), EXCEPTION_CONTINUE_EXECUTION);
  CONTEXT stack{};
  // 0x41 is invalid operation (0x01) with the x87 stack-fault bit (0x40). The filter passes this
  // one on instead of resuming.
  stack.FltSave.StatusWord = 0x41;
  EXPECT_EQ(Filter(EXCEPTION_FLT_INVALID_OPERATION, &stack), EXCEPTION_CONTINUE_SEARCH);
  EXPECT_EQ(g_entries.size(), 2u);

  // Every other fault is reported every time and passed on.
  CONTEXT regs{};
  // The report prints the low 32 bits, so this value appears as EAX=55667788.
  regs.Rax = 0x1122334455667788;
  regs.Rip = 0xdeadbeef;
  regs.EFlags = 0x246;
  regs.SegCs = 0x33;
  EXPECT_EQ(Filter(EXCEPTION_ACCESS_VIOLATION, &regs), EXCEPTION_CONTINUE_SEARCH);
  EXPECT_EQ(Filter(0xE06D7363, &regs), EXCEPTION_CONTINUE_SEARCH);
  EXPECT_EQ(Filter(0xC00002B5, &regs), EXCEPTION_CONTINUE_SEARCH);
  // Two entries from the first fault plus three here; the module list is not repeated.
  ASSERT_EQ(g_entries.size(), 5u);
  EXPECT_EQ(g_entries[2],
            "12.345: SEHHandler: Trevo caused a EXCEPTION_ACCESS_VIOLATION fault at 0x1234ABCD\r\n"
            "\t\tEAX=55667788  EBX=00000000  ECX=00000000  EDX=00000000  ESI=00000000\r\n"
            "\t\tEDI=00000000  EBP=00000000  ESP=00000000  EIP=DEADBEEF  FLG=00000246\r\n"
            "\t\tCS=0033   DS=0000  SS=0000  ES=0000   \r\n"
            "\t\tFS=0000  GS=0000");
  EXPECT_NE(g_entries[3].find("a 0xe06d7363 fault"), std::string::npos);
  // This code gets a heading of its own, and is passed on although it concerns floating point.
  EXPECT_EQ(g_entries[4].rfind("12.345: sFLTExceptionFilter: Multiple floating point traps "
                               "exception (fatal). \n\tTrevo caused a 0xc00002b5 fault",
                               0),
            0u);
}

// Child side of the fault tests: installs the handlers and faults as asked.
void CrashChild(const char *kind) {
  ZEL::InstallCrashHandlers();
  std::string k = kind;
  if (k == "segv") {
    // The volatile address keeps the compiler from reasoning about the bad pointer; 16 lies in the
    // unmapped first page.
    volatile uintptr_t address = 16;
    *reinterpret_cast<volatile int *>(address) = 1;
  } else if (k == "abort") {
    std::abort();
  } else if (k == "terminate") {
    // Terminating inside the handler keeps the exception current. The parent expects 0xe06d7363
    // for this, against 0x40000015 for a plain abort.
    try {
      throw std::runtime_error("unhandled");
    } catch (...) {
      std::terminate();
    }
  } else if (k == "fpe") {
    // Unmasked divides by zero in SSE (double) code are masked by the filter and complete
    // with their default result.
    feenableexcept(FE_DIVBYZERO);
    // Volatile operands force the divisions to happen at run time instead of being folded by the
    // compiler.
    volatile double zero = 0.0;
    volatile double r = 1.0 / zero;
    volatile double s = 2.0 / zero;
    // Two divisions but one fault: the first leaves the exception masked, so the second yields
    // infinity quietly.
    if (!(r > 1e300 && s > 1e300) || ZEL::FloatingPointFaultSeen.load() != 1) std::exit(8);
    // x87 (long double) code faults after the instruction; it goes on, without faulting
    // again, once the filter has masked the exception.
    ZEL::FloatingPointFaultSeen = 0;
    // Divide by zero has to be unmasked again, because the filter masked it while resuming the SSE
    // code.
    feenableexcept(FE_DIVBYZERO);
    volatile long double lzero = 0.0L;
    volatile long double x = 3.0L / lzero;
    // More x87 instructions follow so that a fault still pending would show. Infinity divided by
    // zero is infinity and raises no exception itself.
    volatile long double y = x / lzero + 1.0L;
    (void)y;
    // 7 is the code the parent waits for; 8 and 9 tell which half went wrong.
    std::exit(ZEL::FloatingPointFaultSeen.load() == 1 ? 7 : 9);
  }
  // Reached when the kind is unknown or a fatal fault did not end the process; no test accepts 3.
  std::exit(3);
}

class CrashDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This style starts the program anew for the child, which runs SetUp again and so empties the
    // data folder before it faults.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#if defined(QV_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the address sanitizer owns the fault handlers";
#endif
    data = FreshDir("data");
    const char *old = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    saved = old ? old : "";
    hadOld = old != nullptr;
    ::setenv("XDG_DATA_HOME", data.string().c_str(), 1);
  }
  void TearDown() override {
    if (hadOld)
      ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(data);
    // Removing works on an empty folder, so the data folder has to go first.
    fs::remove(StableRoot());
  }
  fs::path DumpFolder() const { return data / "Quorvane"; }
  fs::path data;
  std::string saved;
  bool hadOld = false;
};

TEST_F(CrashDeathTest, AccessViolationLogsAndLeavesOnePrivateDump) {
  // The line break inside an entry arrives on the error stream as two question marks, hence the
  // escaped pairs; a real newline ends the entry.
  EXPECT_EXIT(CrashChild("segv"), ::testing::KilledBySignal(SIGSEGV),
              "ZELBOOTLOG: [0-9]+\\.[0-9]{3}: SEHHandler: Trevo caused a "
              "EXCEPTION_ACCESS_VIOLATION fault at 0x[0-9A-F]{8}\\?\\?\t\tEAX=[^\n]*\n"
              "ZELBOOTLOG: [0-9.]+: SEHHandler Modules: \\?\\?\tBase ");
  auto dumps = Dumps(DumpFolder());
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      dumps[0].filename().string(),
      std::regex(R"(Quorvane9\.0_\d{4}-\d{1,2}-\d{1,2}_\d{1,2}h\d{1,2}m\d{1,2}s\.dmp)")));
  struct stat st {};
  ASSERT_EQ(::stat(dumps[0].c_str(), &st), 0);
  // Mask 077 covers the group and other permissions, none of which may be set on the file or its
  // folder.
  EXPECT_EQ(st.st_mode & 077, 0u);
  ASSERT_EQ(::stat(DumpFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  std::string dump = ReadFile(dumps[0]);
  EXPECT_NE(dump.find("EXCEPTION_ACCESS_VIOLATION"), std::string::npos) << dump;
  EXPECT_NE(dump.find("rip "), std::string::npos);
  EXPECT_NE(dump.find("libutility.so"), std::string::npos);
  // The backtrace runs through the faulting function.
  EXPECT_NE(dump.find("CrashChild"), std::string::npos) << dump;
}

TEST_F(CrashDeathTest, AbortAndTerminateAreLoggedAndDumped) {
  EXPECT_EXIT(CrashChild("abort"), ::testing::KilledBySignal(SIGABRT),
              "SEHHandler: Trevo caused a 0x40000015 fault");
  EXPECT_EQ(Dumps(DumpFolder()).size(), 1u);
  // Dump names resolve to one second, so the first dump is cleared before the next child writes
  // its own.
  for (auto &d : Dumps(DumpFolder())) fs::remove(d);
  EXPECT_EXIT(CrashChild("terminate"), ::testing::KilledBySignal(SIGABRT),
              "SEHHandler: Trevo caused a 0xe06d7363 fault");
  auto dumps = Dumps(DumpFolder());
  ASSERT_EQ(dumps.size(), 1u);
  // The dump writes the code in upper-case hex, the log in lower case.
  EXPECT_NE(ReadFile(dumps[0]).find("0xE06D7363"), std::string::npos);
}

TEST_F(CrashDeathTest, MaskedFloatingPointFaultContinues) {
  EXPECT_EXIT(CrashChild("fpe"), ::testing::ExitedWithCode(7),
              "SEHHandler: Trevo caused a EXCEPTION_FLT_DIVIDE_BY_ZERO fault");
  // A fault that was masked and resumed is logged but leaves no dump.
  EXPECT_TRUE(Dumps(DumpFolder()).empty());
}
