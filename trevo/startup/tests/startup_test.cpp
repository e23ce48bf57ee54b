// The start-up's data folder, log rotation and index, the start-up log's first lines, the
// out-of-memory handler and the fault filter. Cases that need a fresh process (the log
// object registered as the process's start-up log, a real fault) run as child tests.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/environment.h"
#include "platform/kernel/folders.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/controls/stdctrl.h"
#include "platform/win/msgbox.h"
#include "platform/win/win.h"
#include "storage/discardheap.h"
#include "storage/persistheap.h"
#include "storage/zelstg.h"
#include "trevo/startup/startup.h"
#include "utility/system/crash.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line ends as they are on disk. A file that can't be opened reads as an empty
// string, so a missing file shows up as a failed comparison.
std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// This is the exact text the index writer must produce, with two tabs after the first key and one
// after the second. Reading is looser and takes plain blanks as well.
std::string Index(int latest, int count) {
  return "LatestBootLogId\t\t" + std::to_string(latest) + "\nNumberOfBootLogs\t" +
         std::to_string(count) + "\n";
}

// The log files of a folder, by name.
std::set<std::string> Logs(const std::string &folder) {
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(folder)) {
    std::string n = e.path().filename().string();
    // Only names that begin with the log prefix count, which leaves the index file in the same
    // folder out of the sets.
    if (n.rfind("ZELTrevoBootLog", 0) == 0) names.insert(n);
  }
  return names;
}

// Just the newest log carries "-Latest"; it loses the mark when the next run takes over.
std::string LogName(int n, bool latest) {
  return "ZELTrevoBootLog" + std::to_string(n) + (latest ? "-Latest" : "") + ".txt";
}

class BootLogRotation : public ::testing::Test {
 protected:
  void SetUp() override {
    // The index values are static and outlive a test, so each one starts again from latest id 1
    // and 100 logs.
    BootLogIndex::LatestBootLogId = 1;
    BootLogIndex::NumberOfBootLogs = 100;
    // The folder is passed with its trailing slash.
    folder = ZEL::String::FromUtf8(dir.path() + "/");
    ::setenv(kMemLeakVariable, "/already/set", 1);
  }
  void TearDown() override { ::unsetenv(kMemLeakVariable); }
  void Touch(const std::string &name) { std::ofstream(dir.File(name)) << "x"; }
  void WriteIndex(const std::string &text) { std::ofstream(dir.File(kBootLogIndexName)) << text; }
  // Only the file name is returned, which keeps the random temporary folder out of the
  // comparisons. The log is named but not created: writing it is left to the run.
  std::string Prepare() {
    ZEL::String path = PrepareBootLogFile(folder);
    return fs::path(path.ToUtf8()).filename().string();
  }

  qv::testing::ScopedTempDir dir;
  ZEL::String folder;
};

// The id moves on only if the "-Latest" file of the current id exists; otherwise that run left no
// log and its id is used again. With 100 logs kept, going from 1000 to 1 keeps 1 and 902 to 1000,
// which makes 100, so 901 goes.
TEST_F(BootLogRotation, RunsRenameAdvanceWrapAndDropTheOldest) {
  struct Case {
    const char *name;
    std::string index;  // empty: no index file
    std::set<std::string> before;
    std::string result;
    std::string indexAfter;
    // These are the logs on disk once the path is prepared. The new log is not among them, because
    // nothing has written it yet.
    std::set<std::string> after;
  } cases[] = {
      {"first run", "", {}, LogName(1, true), Index(1, 100), {}},
      {"second run",
       Index(1, 100),
       {LogName(1, true)},
       LogName(2, true),
       Index(2, 100),
       {LogName(1, false)}},
      {"1000 wraps to 1 and drops 901",
       Index(1000, 100),
       {LogName(1000, true), LogName(901, false), LogName(902, false)},
       LogName(1, true),
       Index(1, 100),
       {LogName(1000, false), LogName(902, false)}},
      {"a missing latest log keeps the id",
       Index(5, 100),
       {LogName(5, false)},
       LogName(5, true),
       Index(5, 100),
       {}},
      {"5000 logs read as 1000",
       Index(7, 5000),
       {LogName(7, true)},
       LogName(8, true),
       Index(8, 1000),
       {LogName(7, false)}},
      {"id 0 read as 1",
       Index(0, 100),
       {LogName(1, true)},
       LogName(2, true),
       Index(2, 100),
       {LogName(1, false)}},
      {"id 1001 read as 1", Index(1001, 100), {}, LogName(1, true), Index(1, 100), {}},
      {"0 logs read as 1",
       "NumberOfBootLogs\t0\nLatestBootLogId\t\t4\n",
       {LogName(4, true)},
       LogName(5, true),
       Index(5, 1),
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one folder and one set of static values, so both are put back before each
    // row. Otherwise a row would see what the one before it left.
    BootLogIndex::LatestBootLogId = 1;
    BootLogIndex::NumberOfBootLogs = 100;
    for (const std::string &n : Logs(dir.path())) fs::remove(dir.File(n));
    fs::remove(dir.File(kBootLogIndexName));
    if (!c.index.empty()) WriteIndex(c.index);
    for (const std::string &n : c.before) Touch(n);
    EXPECT_EQ(Prepare(), c.result);
    EXPECT_EQ(ReadAll(dir.File(kBootLogIndexName)), c.indexAfter);
    EXPECT_EQ(Logs(dir.path()), c.after);
  }
}

// The ids run through ten times as many numbers as logs are kept: 1 to 30 for three logs, as they
// run to 1000 for a hundred. The 65 runs go round the circle twice.
TEST_F(BootLogRotation, ThreeLogsCycleThroughThirtyIdsKeepingTheLastThree) {
  WriteIndex(Index(1, 3));
  for (int run = 0; run < 65; ++run) {
    std::string name = Prepare();
    // Without this file the next call would find no latest log and keep the same id, so the cycle
    // would stand still.
    Touch(name);  // the run writes its log
    int m = BootLogIndex::LatestBootLogId;
    ASSERT_GE(m, 1);
    ASSERT_LE(m, 30);
    std::set<std::string> expected{LogName(m, true)};
    for (int back = 1; back <= 2; ++back) {
      // Going back past 1 continues at 30: with m = 1, one step back gives 0 + 30 = 30 and two
      // steps give -1 + 30 = 29.
      int id = m - back < 1 ? m - back + 30 : m - back;
      // The first runs have fewer logs behind them: run 0 has only its own and run 1 has one
      // older.
      if (run >= back) expected.insert(LogName(id, false));
    }
    ASSERT_EQ(Logs(dir.path()), expected) << "run " << run;
  }
}

// A value that is already there is kept. Only when the variable is missing does preparing the log
// set it, to the log folder with its trailing slash.
TEST_F(BootLogRotation, TheMemoryLeakVariableIsSetOnlyWhenMissing) {
  Prepare();
  EXPECT_STREQ(std::getenv(kMemLeakVariable), "/already/set");
  ::unsetenv(kMemLeakVariable);
  Prepare();
  ASSERT_NE(std::getenv(kMemLeakVariable), nullptr);
  EXPECT_EQ(std::string(std::getenv(kMemLeakVariable)), dir.path() + "/");
}

TEST(BootLogIndexRead, DamagedIndexesAreClampedOrIgnored) {
  // Numbers out of range are pulled in: -5 logs become 1 and 2147483647 become 1000. A value that
  // is no number or overflows ends the reading, so what follows it is ignored. An unknown key is
  // skipped with its value, and a repeated key doesn't replace the first: 12 stands, not 3.
  struct Case {
    const char *text;
    int latest;
    int count;
  } cases[] = {
      {"", 1, 100},
      {"garbage", 1, 100},
      {"NumberOfBootLogs\tabc\nLatestBootLogId\t\t9\n", 1, 100},
      {"LatestBootLogId\t\t9\nNumberOfBootLogs\t-5\n", 9, 1},
      {"LatestBootLogId 12 NumberOfBootLogs 30 LatestBootLogId 3", 12, 30},
      {"Other 4\nLatestBootLogId\t\t9\n", 9, 100},
      {"LatestBootLogId\t\t99999999999999999999\nNumberOfBootLogs\t5\n", 1, 100},
      {"LatestBootLogId\t\t-2147483648\nNumberOfBootLogs\t2147483647\n", 1, 1000},
      {"NumberOfBootLogs 1000 LatestBootLogId 1000", 1000, 1000},
  };
  for (const Case &c : cases) {
    qv::testing::ScopedTempDir dir;
    std::ofstream(dir.File(kBootLogIndexName)) << c.text;
    // These are also the results when nothing can be read, as the rows with empty and garbage text
    // show.
    BootLogIndex::LatestBootLogId = 1;
    BootLogIndex::NumberOfBootLogs = 100;
    BootLogIndex::Read(ZEL::String::FromUtf8(dir.path() + "/"));
    EXPECT_EQ(BootLogIndex::LatestBootLogId, c.latest) << c.text;
    EXPECT_EQ(BootLogIndex::NumberOfBootLogs, c.count) << c.text;
  }
}

TEST(MachineDataFolder, IsMadePrivateAndAnOpenOneIsNotUsed) {
  qv::testing::ScopedKernelFolders folders;
  const std::string machine = qv::MachineDataFolder();
  const std::string user = qv::UserDataFolder();
  std::string expected = machine + "/Morvelanthics/Quorvane9Reader/";
  // Asking for the folder also creates it, which the stat below depends on.
  EXPECT_EQ(GetMachineDataFolder().ToUtf8(), expected);
  struct stat st {};
  ASSERT_EQ(::stat(expected.c_str(), &st), 0);
  // Only the owner may enter or read the folder. The mask drops the file type bits that st_mode
  // holds as well.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Opened to others, the machine folder is passed over for the account's own.
  ::chmod(expected.c_str(), 0777);
  // The opened folder still exists, yet the answer moves to the account's state folder. A caller
  // can't assume that two calls give the same path.
  EXPECT_EQ(GetMachineDataFolder().ToUtf8(),
            qv::UserStateFolder() + "/Morvelanthics/Quorvane9Reader/");
  (void)user;
}

// Without a machine folder named by the administrator, the logs go to the account's state
// folder and the disk buffers to its cache folder; with one, both go there.
TEST(MachineDataFolder, AccountFoldersUnlessTheMachineFolderIsNamed) {
  qv::testing::ScopedKernelFolders folders;
  const std::string sub = "/Morvelanthics/Quorvane9Reader/";
  EXPECT_EQ(GetMachineDataFolder().ToUtf8(), qv::MachineDataFolder() + sub);
  EXPECT_EQ(GetCacheFolder().ToUtf8(), qv::MachineDataFolder() + sub);
  // The value is copied into a string, since the pointer from getenv may no longer hold after the
  // variable is removed.
  const std::string machine = getenv("QUORVANE_MACHINE_DIR");
  unsetenv("QUORVANE_MACHINE_DIR");
  EXPECT_EQ(GetMachineDataFolder().ToUtf8(), folders.root().File("state") + "/Quorvane" + sub);
  EXPECT_EQ(GetCacheFolder().ToUtf8(), folders.root().File("cache") + "/Quorvane" + sub);
  struct stat st {};
  // Asking for the cache folder has created it too, with the same owner-only mode as the machine
  // folder.
  ASSERT_EQ(::stat((folders.root().File("cache") + "/Quorvane" + sub).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The variable is put back so that the rest of the process sees the environment it had before.
  setenv("QUORVANE_MACHINE_DIR", machine.c_str(), 1);
}

// ---- Child processes: the start-up log as the process's log

std::string ChildLogPath() {
  // The parent test passes the path through the environment, since a child test takes no
  // arguments. Without the variable the path is empty.
  const char *p = std::getenv("QV_TEST_LOG");
  return p ? p : "";
}

// The DISABLED_ prefix keeps this out of a normal run; the parent test starts it by name in a
// process of its own. The same goes for the other children, which report through their exit codes.
TEST(StartupChild, DISABLED_FirstLinesAndErrorStreams) {
  // The buffer is noted before the holder exists, so the exit code can tell whether the holder
  // replaced it: 3 means it did not.
  std::wstreambuf *wide = std::wcerr.rdbuf();
  {
    InitOleAndBootLog holder(ZEL::String::FromUtf8(ChildLogPath()));
    // The accented letter has no narrow form here and reaches the log as a question mark, so the
    // parent looks for "wide ?rror".
    std::wcerr << L"wide \u00e9rror" << std::endl;
    std::cerr << "narrow error\n";
    ::_exit(std::wcerr.rdbuf() == wide ? 3 : 0);
  }
}

// One trace line and one wide line come after the holder is gone. Neither may reach the log, and
// exit code 4 reports that the wide stream did not get its first buffer back.
TEST(StartupChild, DISABLED_HolderRestoresTheWideStream) {
  std::wstreambuf *wide = std::wcerr.rdbuf();
  {
    InitOleAndBootLog holder(ZEL::String::FromUtf8(ChildLogPath()));
    OutputDebugStringA("ZELBOOTLOG: traced while the log runs\n");
  }
  OutputDebugStringA("ZELBOOTLOG: traced after\n");
  std::wcerr << L"after\n";
  ::_exit(std::wcerr.rdbuf() == wide ? 0 : 4);
}

// The handler is called directly, which plays two out-of-memory events without using memory up.
// The first has the reserve to give back; the second finds it gone.
TEST(StartupChild, DISABLED_TwoOutOfMemoryEvents) {
  InitOleAndBootLog holder(ZEL::String::FromUtf8(ChildLogPath()));
  // The handler that was installed before is returned and must be handed to ReleaseMemoryReserve,
  // which puts it back.
  std::new_handler previous = InstallMemoryReserve();
  int code = g_memoryReserve ? 0 : 5;
  for (int i = 0; i < 2; ++i) {
    try {
      NewHandlerSetter::NewHandler();
    } catch (const std::bad_alloc &) {
      // Giving up with bad_alloc is allowed only once the reserve is spent. If it is still held at
      // that point, the handler gave up too early.
      if (g_memoryReserve) code = 6;
    }
  }
  ReleaseMemoryReserve(previous);
  if (std::get_new_handler() != previous) code = 7;
  ::_exit(code);
}

// Writing to /dev/full fails as if the disk had no room left, so the real error path runs without
// filling a disk. Exit code 20 tells the parent that the system has no such device.
TEST(StartupChild, DISABLED_DiskFullAsksInARetryCancelBox) {
  ILockBytes *lb = nullptr;
  try {
    lb = ZEL::CreateFileLockBytes(u"/dev/full", STGM_READWRITE | STGM_SHARE_DENY_NONE, false, 0);
  } catch (const XZEL &) {
    ::_exit(20);  // no /dev/full here
  }
  std::vector<qv::win::MessageBoxRequest> asked;
  int code = 0;
  {
    InitOleAndBootLog holder(ZEL::String::FromUtf8(ChildLogPath()));
    // This service answers in place of a box on the screen: Retry to the first question, Cancel to
    // the next. One write therefore asks twice and then gives up with the disk-full error.
    qv::win::SetMessageBoxService([&](const qv::win::MessageBoxRequest &r) {
      asked.push_back(r);
      return asked.size() == 1 ? IDRETRY : IDCANCEL;
    });
    ULARGE_INTEGER at{};
    ULONG n = 0;
    if (lb->WriteAt(at, "abc", 3, &n) != HRESULT_FROM_WIN32(ERROR_DISK_FULL)) code = 1;
    // The answering service is taken away again, since its lambda refers to variables of this
    // test.
    qv::win::SetMessageBoxService(nullptr);
  }
  // Asked, retried, asked again and cancelled; after the run nothing asks.
  if (asked.size() != 2) code = 2;
  for (const auto &r : asked) {
    if (r.type != (MB_TASKMODAL | MB_RETRYCANCEL)) code = 3;
    if (r.text != std::u16string(ZEL::DiskFullText().c_str())) code = 4;
  }
  ULARGE_INTEGER at{};
  // The holder is gone, so the same write must fail at once without a question: the count of
  // questions stays at 2.
  if (lb->WriteAt(at, "abc", 3, nullptr) != HRESULT_FROM_WIN32(ERROR_DISK_FULL) ||
      asked.size() != 2)
    code = 5;
  lb->Release();
  ::_exit(code);
}

class StartupChildren : public ::testing::Test {
 protected:
  // The child gets the environment of the temporary folders plus the log path, so it writes only
  // where the parent can read it back.
  int Run(const char *test) {
    std::vector<std::string> env = folders.Environment();
    env.push_back("QV_TEST_LOG=" + log);
    return qv::testing::RunChildTest(test, env);
  }
  // The order of these two members matters: members are initialised from the top down, and the log
  // path is built from the folders.
  qv::testing::ScopedKernelFolders folders;
  std::string log = folders.root().File("run-log.txt");
};

TEST_F(StartupChildren, TheLogBeginsWithItsBannerAndTakesTheErrorStreams) {
  ASSERT_EQ(Run("StartupChild.DISABLED_FirstLinesAndErrorStreams"), 0);
  std::string text = ReadAll(log);
  // regex_match must cover the whole text, so a stray line before, between or after these would
  // fail. The banner is sixty hyphens between line breaks, followed by two lines stamped with
  // seconds to three places.
  std::regex banner(
      "\n-{60}\n\n\\d+\\.\\d{3}: Logging Initialised\n\\d+\\.\\d{3}: [^\n]+\n"
      "wide \\?rror\nnarrow error\n");
  EXPECT_TRUE(std::regex_match(text, banner)) << text;
}

TEST_F(StartupChildren, AFullDiskAsksWhetherToRetryWhileTheRunLasts) {
  const int code = Run("StartupChild.DISABLED_DiskFullAsksInARetryCancelBox");
  // The child's code 20 means that the device is missing, which is no failure of the program.
  if (code == 20) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(code, 0);
}

TEST_F(StartupChildren, TheHolderGivesTheWideStreamItsBufferBack) {
  ASSERT_EQ(Run("StartupChild.DISABLED_HolderRestoresTheWideStream"), 0);
  const std::string text = ReadAll(log);
  // Both texts written after the holder's end contain "after", so this one search covers the trace
  // line and the wide stream.
  EXPECT_EQ(text.find("after"), std::string::npos);
  // The layers' tracing goes to the log while it runs.
  EXPECT_NE(text.find("\nZELBOOTLOG: traced while the log runs\n"), std::string::npos) << text;
}

TEST_F(StartupChildren, TheFirstOutOfMemoryEventFreesTheReserveAndLogsOnce) {
  ASSERT_EQ(Run("StartupChild.DISABLED_TwoOutOfMemoryEvents"), 0);
  std::string text = ReadAll(log);
  size_t first = text.find(": Out of memory - NewHandlerSetter::NewHandler()\n");
  ASSERT_NE(first, std::string::npos) << text;
  // The match at first begins with a colon and a blank, so "Out" lies at first + 2. Starting one
  // further on skips that entry and finds only a second one.
  EXPECT_EQ(text.find("Out of memory", first + 3), std::string::npos) << text;
}

// The milestone between the two trace calls must land in the same trace file. Its line end of two
// characters is there to test that it can't split the entry.
TEST(StartupChild, DISABLED_TraceSteps) {
  StartupTrace("First step");
  BootLogMilestone("A milestone\r\n");
  StartupTrace("Last step");
  ::_exit(0);
}

TEST_F(StartupChildren, TheStartupTraceHoldsEveryStepWithItsClockOnlyWhenAsked) {
  const std::string trace = folders.root().File("trace.txt");
  std::vector<std::string> env = folders.Environment();
  env.push_back("QV_STARTUP_TRACE=" + trace);
  ASSERT_EQ(qv::testing::RunChildTest("StartupChild.DISABLED_TraceSteps", env), 0);
  std::istringstream in(ReadAll(trace));
  std::vector<std::string> steps;
  // The clock may stand still between two steps but never go back, so equal numbers are accepted.
  long long last = 0;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    // Each line is a whole number, one blank and the step's text. The second group keeps trailing
    // blanks, so the two that replace the milestone's line end can be checked.
    ASSERT_TRUE(std::regex_match(line, m, std::regex("(\\d+) (.*)"))) << line;
    EXPECT_GE(std::stoll(m[1]), last);
    last = std::stoll(m[1]);
    steps.push_back(m[2]);
  }
  // Line ends in a milestone's text become blanks: one step a line.
  EXPECT_EQ(steps, (std::vector<std::string>{"First step", "A milestone  ", "Last step"}));
  // Without the variable nothing is written.
  const std::string before = ReadAll(trace);
  // Run passes no trace variable, so the same steps must leave the earlier file untouched.
  ASSERT_EQ(Run("StartupChild.DISABLED_TraceSteps"), 0);
  EXPECT_EQ(ReadAll(trace), before);
}

// There is one current heap for the process: repeated calls return the same pointer, and setting
// another changes what they return.
TEST(ProcessDiscardHeap, IsMadeWhenFirstAskedForAndReplacedWhenSet) {
  DiscardHeap *first = ProcessDiscardHeap();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ProcessDiscardHeap(), first);
  auto *own = new DiscardHeap(1 << 20);
  SetProcessDiscardHeap(own);
  EXPECT_EQ(ProcessDiscardHeap(), own);
  SetProcessDiscardHeap(nullptr);
}

// ---- The fault filter

TEST(StartupChild, DISABLED_FaultAfterAFault) {
  // The heap is static because the fault filter keeps a pointer to it and uses it when the fault
  // comes.
  static ZELUtil::PersistentHeap heap;
  // The heap's messages are dropped, so that none of them gets in the way of the child.
  ZELUtil::SetPersistHeapMessageSink([](const ZEL::String &, bool) {});
  const std::string folder = std::getenv("QV_TEST_HEAP");
  if (!heap.Initialize(ZEL::String::FromUtf8(folder), u"buffer.dat", 0, 0, 3, 1048576, false,
                       false))
    ::_exit(8);
  // Something must be allocated, so that the used length is above zero and the cut at the end can
  // be measured.
  heap.Alloc(1000);
  // The length is written before the fault because nothing in this function runs after it. The
  // temporary stream closes at once, so the number is on disk in time.
  std::ofstream(folder + "/used.txt") << heap.UsedLength();
  MiniDump::SetDumpFolder(ZEL::String::FromUtf8(folder + "/dumps"));
  // The filter gets the heap and the ready flag before it is installed, so that a fault finds
  // everything in place.
  SetFaultPersistentHeap(&heap);
  SetFaultDocManagerReady(true);
  ZEL::InstallCrashHandlers(&TopLevelExceptionFilter);
  // A first fault already being handled on another thread.
  EXCEPTION_RECORD record{};
  record.ExceptionCode = 0xC0000005;
  CONTEXT context{};
  EXCEPTION_POINTERS pointers{&record, &context};
  // The first fault is played by calling the filter with a record made by hand. It writes the only
  // dump and returns, so the process lives on to meet a real second fault.
  if (TopLevelExceptionFilter(&pointers) != EXCEPTION_CONTINUE_SEARCH) ::_exit(9);
  // Address 8 lies in the lowest page, which is not mapped, so the write faults. volatile keeps
  // the compiler from dropping a write whose result is unused.
  volatile uintptr_t unmapped = 8;
  *reinterpret_cast<volatile int *>(unmapped) = 1;  // the second fault
  ::_exit(10);
}

TEST(FaultFilter, ASecondFaultWritesNoDumpAndTheHeapFileIsCut) {
  qv::testing::ScopedKernelFolders folders;
  const std::string heapFolder = folders.root().File("heap");
  fs::create_directories(heapFolder);
  std::vector<std::string> env = folders.Environment();
  env.push_back("QV_TEST_HEAP=" + heapFolder);
  int status = qv::testing::RunChildTest("StartupChild.DISABLED_FaultAfterAFault", env);
  // The child uses 8, 9 and 10 for a heap that didn't start, a wrong answer from the filter and a
  // write that didn't fault. Any other status except 0 means that the fault itself ended it.
  EXPECT_NE(status, 0);
  EXPECT_NE(status, 8);
  EXPECT_NE(status, 9);
  EXPECT_NE(status, 10);
  int dumps = 0;
  for (const auto &e : fs::directory_iterator(heapFolder + "/dumps"))
    dumps += e.path().extension() == ".dmp";
  // The one dump is from the first fault. A second would mean that the filter started another
  // while one had already been handled.
  EXPECT_EQ(dumps, 1);
  // Starting at 0 makes a missing or unreadable length file fail the next check.
  std::uintmax_t used = 0;
  std::ifstream(heapFolder + "/used.txt") >> used;
  EXPECT_GT(used, 0u);
  // Even on the second fault the heap file is cut to its used part, so its size equals the length
  // noted before the fault.
  EXPECT_EQ(fs::file_size(heapFolder + "/buffer.dat"), used);
}

// The line the journeys read to press a window's Cancel button: its place from the window's
// corner, found by id or else by its text; none without a shown Cancel button.
TEST(CancelButtonLine, GivesTheCaptionAndWhereCancelLies) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = u"QvCancelLineWindow";
  RegisterClassW(&wc);
  // The window stands at 40,30 on the screen, while the expected lines give the button's own
  // 100,150. This proves that places count from the window's corner, not the screen's.
  HWND window = CreateWindowExW(0, wc.lpszClassName, u"Pick", WS_POPUP | WS_VISIBLE, 40, 30, 300,
                                200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // For a child window the menu argument of CreateWindowExW carries the control's id, hence the
  // cast.
  auto button = [&](const char16_t *text, int id, int x, int y) {
    return CreateWindowExW(0, WC_BUTTONW, text, WS_CHILD | WS_VISIBLE, x, y, 60, 20, window,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  };
  EXPECT_TRUE(CancelButtonLine(window).IsEmpty());
  button(u"OK", IDOK, 10, 150);
  // The id 1005 is not IDCANCEL, so this button can be found only by its text, with the mnemonic
  // mark left out of the comparison.
  HWND byText = button(u"&Cancel", 1005, 100, 150);
  EXPECT_EQ(CancelButtonLine(window).ToUtf8(), "Window \"Pick\" Cancel 100,150 60x20");
  // The id goes before the text: the button labelled "Close" wins although a "Cancel" is still
  // shown.
  HWND byId = button(u"Close", IDCANCEL, 200, 150);
  EXPECT_EQ(CancelButtonLine(window).ToUtf8(), "Window \"Pick\" Cancel 200,150 60x20");
  // Both have to be hidden to get an empty line, since with only this one gone the button found by
  // its text could still answer.
  ShowWindow(byId, SW_HIDE);
  ShowWindow(byText, SW_HIDE);
  EXPECT_TRUE(CancelButtonLine(window).IsEmpty());
  DestroyWindow(window);
  qv::testing::ResetWindowSystem();
}

}  // namespace
