/*
 * Checks tracing from the group registry to the log on disk. A TraceGroup has an id and an on/off
 * flag; UTL_TRACE builds a message only for a group that is on and hands it to the process's
 * current logger. In this process that is one ForwardingLogger, whose target each test sets and
 * clears again. SetupTraceLog, which starts real logging, runs in death-test children, so it does
 * not disturb the parent. Groups and their flags are shared by the whole process, so a test that
 * switches a shipped group on must switch it off again.
 */
#include "utility/diagnostics/trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/base/utf16.h"
#include "utility/diagnostics/trace_groups.h"

namespace fs = std::filesystem;
using utl::trace::TraceGroup;

namespace {

// A folder shared by the test and the death-test children it starts (they inherit it).
fs::path StableRoot() {
  // The first caller fixes the name. A child that worked it out again would use its own process id
  // and end up in a different folder from its parent.
  if (!std::getenv("QV_UTILITY_TEST_TMP")) {
    std::string root =
        (fs::temp_directory_path() / ("qv_utility_" + std::to_string(::getpid()))).string();
    ::setenv("QV_UTILITY_TEST_TMP", root.c_str(), 1);
  }
  return fs::path(std::getenv("QV_UTILITY_TEST_TMP"));
}

// Collects the messages handed to it.
class CaptureLogger final : public utl::trace::AbstractTraceLogger {
 public:
  void Log(uint64_t elapsed, uint32_t id, int32_t level, const char *, int32_t, const char *,
           const char *message) override {
    // Both lists grow under one lock, so the same index in lines and texts means the same message.
    std::lock_guard<std::mutex> lock(m);
    lines.push_back(utl::trace::FormatTraceLine(elapsed, id, level, message));
    texts.emplace_back(message);
  }
  std::mutex m;
  std::vector<std::string> lines;
  std::vector<std::string> texts;
};

// The process's current logger, set once, forwards to whatever a test points it at.
class ForwardingLogger final : public utl::trace::AbstractTraceLogger {
 public:
  void Log(uint64_t elapsed, uint32_t id, int32_t level, const char *file, int32_t line,
           const char *function, const char *message) override {
    // Loaded once, so the pointer that is tested is the one that is called even if another thread
    // clears the target in between. Without a target the message is dropped.
    if (auto *t = target.load()) t->Log(elapsed, id, level, file, line, function, message);
  }
  std::atomic<utl::trace::AbstractTraceLogger *> target{nullptr};
};

ForwardingLogger &Forwarder() {
  static ForwardingLogger f;
  // A logger that is already installed stays in place. The static object lasts until the process
  // ends, so the stored pointer does not go stale between tests.
  if (!utl::trace::CurrentLogger.load()) utl::trace::CurrentLogger.store(&f);
  return f;
}

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override { Forwarder().target.store(&capture); }
  // The capture dies with the fixture, so the forwarder must let go of it first.
  void TearDown() override { Forwarder().target.store(nullptr); }
  CaptureLogger capture;
};

std::string ReadFile(const fs::path &p) {
  // Binary mode keeps the "\r\n" line ends as they are on disk; the tests check them.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path MakeTempDir(const char *tag) {
  fs::path dir = StableRoot() / (std::string("qv_trace_") + tag);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The log files below a trace base folder.
std::vector<fs::path> LogFiles(const fs::path &base) {
  std::vector<fs::path> found;
  // Iterating over a folder that does not exist would throw; here it simply counts as having no
  // logs.
  if (!fs::exists(base)) return found;
  for (auto &e : fs::recursive_directory_iterator(base))
    if (e.path().filename() == "Quorvane9.log.txt") found.push_back(e.path());
  return found;
}

}  // namespace

TEST(TraceRegistry, DottedNamesMakeIntermediateIdsAndReuseExistingOnes) {
  tracesys::TraceGroupImpl r;
  EXPECT_EQ(r.Register(u"tracesys", nullptr, 1), 0u);
  unsigned char *flag = nullptr;
  // Alpha gets id 1 and Alpha.Beta id 2. The default of 1 goes to the last element alone, so the
  // Alpha made on the way stays off.
  EXPECT_EQ(r.Register(u"Alpha.Beta", &flag, 1), 2u);
  EXPECT_EQ(r.Flag(1), 0);
  EXPECT_EQ(r.Flag(2), 1);
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(*flag, 1);
  EXPECT_EQ(r.GetGroupName(1), "Alpha");
  EXPECT_EQ(r.GetGroupName(2), "Alpha.Beta");
  // The same name again gives its old id and its flag takes the later default.
  EXPECT_EQ(r.Register(u"Alpha.Beta", nullptr, 0), 2u);
  // Read through the pointer handed out by the first registration: callers keep that address, so
  // it must go on naming the live flag after later ones.
  EXPECT_EQ(*flag, 0);
  // An existing prefix is followed; only the new tail gets ids.
  EXPECT_EQ(r.Register(u"Alpha.Gamma", nullptr, 1), 3u);
  EXPECT_EQ(r.GetGroupName(3), "Alpha.Gamma");
  // Empty elements remain elements.
  EXPECT_EQ(r.Register(u"a..b", nullptr, 1), 6u);
  EXPECT_EQ(r.GetGroupName(5), "a.");
  EXPECT_EQ(r.Register(u"", nullptr, 1), 7u);
  EXPECT_EQ(r.GetGroupName(7), "");
  EXPECT_EQ(r.IdCount(), 8u);
  EXPECT_EQ(r.GetGroupName(8), "GroupError");
  EXPECT_EQ(r.GetGroupName(0xFFFFFFFF), "GroupError");
}

TEST(TraceRegistry, ShippedGroupsHaveFixedIdsAndOnlyLayoutManagerIsOn) {
  namespace g = utl::trace::groups;
  EXPECT_EQ(utl::trace::GetGroupName(0), "tracesys");
  const TraceGroup *all[] = {&g::OwlMain,
                             &g::TrevoApp,
                             &g::TrevoAppViewSites,
                             &g::TrevoDocManager,
                             &g::TrevoDocView,
                             &g::TrevoDocClose,
                             &g::TrevoDocPersistZOrder,
                             &g::TrevoCtors,
                             &g::TrevoDtors,
                             &g::TrevoShutdown,
                             &g::TrevoLayoutManager,
                             &g::TrevoAppUI,
                             &g::TrevoAppUICreate,
                             &g::TrevoAppUIDestroy,
                             &g::SettingsMessaages,
                             &g::VEKExtensionManager,
                             &g::VEKTrace,
                             &g::TrevoContext,
                             &g::TrevoContextMap,
                             &g::TrevoContextHideShowWindows,
                             &g::TrevoMenuToolbarRefresh,
                             &g::TrevoMenuToolbarUpdate,
                             &g::DWM,
                             &g::NonClient,
                             &g::TrevoViewSiteGDIUsage,
                             &g::TrevoMemLeaks,
                             &g::TrevoNCActivate};
  // Id 0 belongs to "tracesys", so entry i has id i + 1. The array must list the groups in the
  // order of their registration; adding one in the middle shifts all ids after it.
  for (uint32_t i = 0; i < 27; ++i) {
    EXPECT_EQ(all[i]->Id(), i + 1);
    EXPECT_EQ(all[i]->Enabled(), all[i] == &g::TrevoLayoutManager) << i;
  }
  EXPECT_EQ(utl::trace::GetGroupName(11), "TrevoLayoutManager");
  EXPECT_EQ(utl::trace::GetGroupName(100000), "GroupError");
}

TEST(TraceLine, TimestampLevelAndGroupFields) {
  struct Case {
    uint64_t ms;
    const char *stamp;
  } cases[] = {{0, "0000.000"}, {59999, "0059.999"}, {60000, "0000.000"}, {125007, "0005.007"}};
  // The stamp shows seconds and milliseconds within the current minute: 125007 % 60000 = 5007,
  // written as 0005.007, and 60000 starts again at zero.
  for (const auto &c : cases) {
    std::ostringstream out;
    utl::trace::WriteTimestamp(c.ms, out);
    EXPECT_EQ(out.str(), c.stamp) << c.ms;
    // The zero padding must not stay on the caller's stream, where it would show up in later
    // output.
    EXPECT_EQ(out.fill(), ' ');
  }
  EXPECT_EQ(utl::trace::FormatTraceLine(125007, 0, 3, "hello"), "0005.007: [tracesys][INF]: hello");
  EXPECT_EQ(utl::trace::FormatTraceLine(1, 0, 1, "x"), "0000.001: [tracesys][ERR]: x");
  EXPECT_EQ(utl::trace::FormatTraceLine(1, 0, 2, "x"), "0000.001: [tracesys][WRN]: x");
  // Levels 1 to 3 have names; the values on either side of them, 0 and 4, both give UNK.
  EXPECT_EQ(utl::trace::FormatTraceLine(1, 0, 0, "x"), "0000.001: [tracesys][UNK]: x");
  EXPECT_EQ(utl::trace::FormatTraceLine(1, 0, 4, "x"), "0000.001: [tracesys][UNK]: x");
  EXPECT_EQ(utl::trace::FormatTraceLine(1, 99999, 3, "x"), "0000.001: [GroupError][INF]: x");
}

TEST_F(TraceTest, EnabledGroupsReachTheLoggerAndDisabledOnesBuildNothing) {
  static TraceGroup on(u"TraceTestOn", true);
  static TraceGroup off(u"TraceTestOff", false);
  int built = 0;
  // Counts how often the message expression is evaluated.
  auto text = [&built] {
    ++built;
    return "word";
  };
  // With the group off the expression is not evaluated at all, so a trace message must not do work
  // the program relies on.
  UTL_TRACE(off, 3, text());
  EXPECT_EQ(built, 0);
  UTL_TRACE(on, 3, "a much longer first message " << 42);
  UTL_TRACE(on, 2, "short");
  UTL_TRACE(on, 3, text() << ' ' << 7u << ' ' << -1);
  ASSERT_EQ(capture.texts.size(), 3u);
  EXPECT_EQ(capture.texts[0], "a much longer first message 42");
  // The earlier tail past the NUL is not delivered.
  EXPECT_EQ(capture.texts[1], "short");
  EXPECT_EQ(capture.texts[2], "word 7 -1");
  EXPECT_EQ(built, 1);
  std::regex line(R"(^\d{4}\.\d{3}: \[TraceTestOn\]\[WRN\]: short$)");
  EXPECT_TRUE(std::regex_match(capture.lines[1], line)) << capture.lines[1];
}

TEST_F(TraceTest, EnterExitTracerAndObjectCounts) {
  static TraceGroup on(u"TraceTestEnterExit", true);
  { utl::trace::EnterExitTracer t(on, "SetupWindow"); }
  // The tracer logs once when constructed and once when destroyed, here at the closing brace of
  // its block.
  ASSERT_EQ(capture.texts.size(), 2u);
  EXPECT_EQ(capture.texts[0], "SetupWindow - enter");
  EXPECT_EQ(capture.texts[1], "SetupWindow - exit");
  capture.texts.clear();

  // Static because the list of counters walked below links to it and goes on doing so after this
  // test.
  static utl::diagtrace::ObjectCounter counter("DocumentAggBase");
  counter.created = 3;
  counter.destroyed = 2;
  utl::diagtrace::ReportObjectCounts();  // "TrevoMemLeaks" is off
  EXPECT_TRUE(capture.texts.empty());
  // Registering the name again with the default on switches the shared flag.
  { TraceGroup again(u"TrevoMemLeaks", true); }
  utl::diagtrace::ReportObjectCounts();
  { TraceGroup again(u"TrevoMemLeaks", false); }
  // Other counters in the process are reported too, so the number of lines is compared with the
  // length of the list. The newest counter comes first, which puts this one at index 0.
  size_t counted = 0;
  for (auto *c = utl::diagtrace::FirstObjectCounter(); c; c = c->next) ++counted;
  ASSERT_EQ(capture.texts.size(), counted);
  EXPECT_EQ(capture.texts[0], "Class: DocumentAggBase, Created: 3, Destroyed: 2");
  // The flag has to end up off, as the test of the shipped groups expects it.
  EXPECT_FALSE(utl::trace::groups::TrevoMemLeaks.Enabled());
}

TEST(TraceFileLogger, TwoThreadsWriteWholeLines) {
  fs::path dir = MakeTempDir("threads");
  fs::path file = dir / "log.txt";
  {
    // The block ends the logger's life before the file is read, so everything has been written and
    // closed by then.
    utl::FileMessageLogger logger(file.string().c_str());
    ASSERT_TRUE(logger.IsOpen());
    utl::trace::GlobalLogger global;
    global.AddLogger(&logger);
    static TraceGroup first(u"TraceThreadsFirst", true);
    static TraceGroup second(u"TraceThreadsSecond", true);
    static TraceGroup silent(u"TraceThreadsSilent", false);
    // The groups deliver to the process's logger; point it at this file.
    Forwarder().target.store(&global);
    auto run = [](TraceGroup *g, char tag) {
      for (int i = 0; i < 400; ++i) {
        UTL_TRACE(*g, 3, tag << " line " << i << ' ' << std::string(40 + i % 50, tag));
        UTL_TRACE(silent, 3, "never");
      }
    };
    std::thread a(run, &first, 'a');
    std::thread b(run, &second, 'b');
    a.join();
    b.join();
    // Cleared after both joins and before global and logger go out of scope, so the forwarder is
    // never left with a dead target.
    Forwarder().target.store(nullptr);
    // Written without time, group or level, and after both threads have ended, so it must be the
    // last line.
    logger.WriteLine("tail");
  }
  std::string text = ReadFile(file);
  std::regex line(
      R"(^\d{4}\.\d{3}: \[(TraceThreadsFirst|TraceThreadsSecond)\]\[INF\]: ([ab]) line (\d+) ([ab]+)$)");
  std::set<std::string> seen;
  size_t start = 0, count = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "unterminated line";
    std::string l = text.substr(start, end - start);
    start = end + 2;
    if (l == "tail") {
      EXPECT_EQ(start, text.size());
      continue;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    // Group and letter must agree; a mismatch would mean that one thread's prefix got the other's
    // text.
    EXPECT_EQ(m[1] == "TraceThreadsFirst", m[2] == "a");
    int i = std::stoi(m[3]);
    EXPECT_EQ(m[4].str(), std::string(40 + i % 50, m[2].str()[0]));
    // Keys such as "a57" are unique per thread and line. 800 lines and 800 different keys together
    // prove that none was lost or doubled.
    seen.insert(m[2].str() + m[3].str());
    ++count;
  }
  EXPECT_EQ(count, 800u);
  EXPECT_EQ(seen.size(), 800u);
  EXPECT_EQ(text.find("never"), std::string::npos);
  fs::remove_all(dir);
  // The variable naming the root stays set, and the next MakeTempDir creates the folder again.
  fs::remove(StableRoot());
}

TEST(TraceFileLogger, UnopenableFileIsSkippedSilently) {
  utl::FileMessageLogger logger("/nonexistent-folder/sub/log.txt");
  EXPECT_FALSE(logger.IsOpen());
  // Both calls must do nothing when the file did not open, so callers need not check IsOpen first.
  logger.Log(0, 0, 3, "", 0, "", "dropped");
  logger.WriteLine("dropped");
}

// Children: each switches tracing on (or not) from its environment, as start-up does.
TEST(TraceSetupDeathTest, LogFolderAndLinesFollowZelTrace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A "threadsafe" child starts the program anew and runs this body up to its own EXPECT_EXIT. It
  // therefore empties and recreates the same folder before it logs, and the parent must look at
  // the files only after the child has ended.
  fs::path base = MakeTempDir("setup");
  // The exit code carries the result of SetupTraceLog back to the parent: 10 for on, 20 for off.
  auto child = [] {
    bool on = utl::trace::SetupTraceLog();
    UTL_TRACE(utl::trace::groups::TrevoLayoutManager, 3, "restored layout");
    UTL_TRACE(utl::trace::groups::TrevoApp, 3, "silent");
    std::exit(on ? 10 : 20);
  };
  // Unset: nothing is written anywhere, even by the one enabled group.
  ::unsetenv("ZELTRACE");
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(20), "");
  EXPECT_TRUE(LogFiles(base).empty());

  ::setenv("ZELTRACE", base.string().c_str(), 1);
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(10), "");
  ::unsetenv("ZELTRACE");
  auto files = LogFiles(base);
  ASSERT_EQ(files.size(), 1u);
  // base/executable name/date-time/Quorvane9.log.txt
  fs::path rel = fs::relative(files[0], base);
  auto it = rel.begin();
  EXPECT_EQ(it->string(), "utility_tests");
  ++it;
  EXPECT_TRUE(std::regex_match(it->string(), std::regex(R"(\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d)")))
      << it->string();
  std::string text = ReadFile(files[0]);
  std::smatch m;
  // regex_match has to cover the whole file, so this also proves that the "silent" line of the
  // disabled group was not written.
  ASSERT_TRUE(std::regex_match(
      text, m, std::regex(R"(0000\.(\d{3}): \[TrevoLayoutManager\]\[INF\]: restored layout\r\n)")))
      << text;
  // The first line of the process is at (or close to) zero.
  EXPECT_LT(std::stoi(m[1]), 500);
  fs::remove_all(base);
  fs::remove(StableRoot());
}

TEST(TraceSetupDeathTest, EmptyZelTraceMeansTheUserDataFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::path data = MakeTempDir("data");
  // Kept as a copy, because setenv below may invalidate the pointer from getenv. An empty old
  // value is treated like an unset one when it is put back.
  std::string oldData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  ::setenv("XDG_DATA_HOME", data.string().c_str(), 1);
  ::setenv("ZELTRACE", "", 1);
  EXPECT_EXIT(
      {
        bool on = utl::trace::SetupTraceLog();
        UTL_TRACE(utl::trace::groups::TrevoLayoutManager, 3, "x");
        std::exit(on ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv("ZELTRACE");
  if (oldData.empty())
    ::unsetenv("XDG_DATA_HOME");
  else
    ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
  // With ZELTRACE set but empty, the log goes below a Quorvane folder in XDG_DATA_HOME.
  EXPECT_EQ(LogFiles(data / "Quorvane").size(), 1u);
  fs::remove_all(data);
  fs::remove(StableRoot());
}

TEST(TraceSetup, ExecutableNameIsCutAtTheFirstExactExe) {
  // The name after the last slash is cut at its first ".exe", so "my.exe.tool.exe" gives "my".
  // Case counts: ".EXE" stays. A name that is just ".exe" becomes empty, and "ab", shorter than
  // the suffix, must pass unharmed.
  struct Case {
    const char16_t *path, *name;
  } cases[] = {{u"/opt/q/quorvane", u"quorvane"},
               {u"/opt/q/Quorvane.exe", u"Quorvane"},
               {u"/opt/q/my.exe.tool.exe", u"my"},
               {u"/opt/q/Quorvane.EXE", u"Quorvane.EXE"},
               {u"quorvane.exe", u"quorvane"},
               {u"/opt/q/.exe", u""},
               {u"/opt/q/ab", u"ab"}};
  for (const auto &c : cases)
    EXPECT_EQ(utl::trace::ExecutableBaseName(c.path), c.name) << qv::Utf16ToUtf8(c.path);
}

TEST(TraceSysCommand, StandardCodesAreQuotedHex) {
  EXPECT_EQ(ZEL::SysCommandText(0xF060), "\"0xF060\"");
  // Only the low 16 bits are used, so 0x1234F180 reads as 0xF180. The low four bits are not masked
  // away: 0xF061 is not taken for 0xF060 and gives an empty text.
  EXPECT_EQ(ZEL::SysCommandText(0x1234F180), "\"0xF180\"");
  EXPECT_EQ(ZEL::SysCommandText(0xF000), "\"0xF000\"");
  EXPECT_EQ(ZEL::SysCommandText(0xF110), "");
  EXPECT_EQ(ZEL::SysCommandText(0xF061), "");
  EXPECT_EQ(ZEL::SysCommandText(0), "");
}
