// The package log: its lines, the rotation of ten logs, and a folder not the account's own.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/diagnostics.h"
#include "platform/kernel/environment.h"
#include "platform/testing/kernel_env.h"
#include "utility/system/packagelog.h"

namespace {

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string.
std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text of a UTF-16LE file after its FF FE; "<no mark>" without one.
std::string Text(const std::string &path) {
  const std::string bytes = ReadAll(path);
  if (bytes.size() < 2 || bytes.substr(0, 2) != "\xFF\xFE") return "<no mark>";
  std::string text;
  // Each character is two bytes, low byte first. A unit whose high byte is not zero becomes '?',
  // so unexpected non-ASCII text can't pass as ASCII.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i + 1] ? '?' : bytes[i];
  return text;
}

// Number 0 is the current log and has no digit in its name: Log(0) ends in ZELPakLog.txt, Log(3)
// in ZELPakLog3.txt.
std::string Log(int n) {
  return Util::PackageLogFolder() + "/ZELPakLog" + (n ? std::to_string(n) : "") + ".txt";
}

// These are globals because the event sink is a plain function pointer and can't carry state. A
// test that counts events has to reset the counter itself.
int g_events = 0;
DWORD g_eventId = 0;
void CountEvent(WORD type, DWORD id, const char16_t *) {
  if (type == EVENTLOG_ERROR_TYPE) ++g_events;
  g_eventId = id;
}

// The log state is process-wide, so it is reset both before and after each test; otherwise a log
// opened by one test would still count as open in the next.
class PackageLog : public ::testing::Test {
 protected:
  void SetUp() override { Util::ResetPackageLog(); }
  void TearDown() override { Util::ResetPackageLog(); }
  qv::testing::ScopedKernelFolders folders;
};

TEST_F(PackageLog, EntriesHaveTheTimeAndTheLevelsTag) {
  Util::WritePackageLog(0, ZEL::String(u"Path in registry is munted: x"));
  Util::WritePackageLog(1, ZEL::String(u"warned"));
  Util::WritePackageLog(2, ZEL::String(u"told"));
  // A level without a tag of its own, here 7, writes the text straight after the time.
  Util::WritePackageLog(7, ZEL::String(u"plain"));
  WCHAR user[256] = {};
  DWORD size = 256;
  ASSERT_TRUE(GetUserNameW(user, &size));
  const std::string text = Text(Log(0));
  const std::string header = "Log file created by user: " + ZEL::String(user).ToUtf8() + "\r\n";
  // ASSERT is needed here, because the substr below starts at the header's length and would throw
  // on a shorter text.
  ASSERT_EQ(text.substr(0, header.size()), header);
  const std::string stamp = R"(\[\d\d/\d\d/\d{4}, \d\d:\d\d\] )";
  EXPECT_TRUE(
      std::regex_match(text.substr(header.size()),
                       std::regex(stamp + R"(\{\*\*ERR\*\*\} Path in registry is munted: x\r\n)" +
                                  stamp + R"(\{Warning\} warned\r\n)" + stamp +
                                  R"(\{ Info  \} told\r\n)" + stamp + "plain\r\n")))
      << text;
  struct stat st {};
  ASSERT_EQ(::stat(Util::PackageLogFolder().c_str(), &st), 0);
  // The folder and the file are closed to group and others, whatever the process's umask would
  // have left.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(Log(0).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PackageLog, OpeningKeepsNineOlderLogsAndDropsTheOldest) {
  std::filesystem::create_directories(Util::PackageLogFolder());
  // The folder has to be private to its owner before the log is opened, since a folder open to
  // others is refused.
  std::filesystem::permissions(Util::PackageLogFolder(), std::filesystem::perms::owner_all);
  // Each temporary stream is closed at the end of its statement, so the contents are on disk
  // before the rotation.
  for (int n = 0; n <= 9; ++n) std::ofstream(Log(n)) << "log " << n;
  EXPECT_EQ(Util::OpenPackageLog().ToUtf8(), Log(0));
  EXPECT_EQ(ReadAll(Log(1)), "log 0");
  // Every log moves up by one: ZELPakLog9.txt ends up with "log 8", and the old "log 9" is gone.
  for (int n = 2; n <= 9; ++n) EXPECT_EQ(ReadAll(Log(n)), "log " + std::to_string(n - 1));
  EXPECT_FALSE(std::filesystem::exists(Util::PackageLogFolder() + "/ZELPakLog10.txt"));
  EXPECT_EQ(Text(Log(0)).rfind("Log file created by user: ", 0), 0u);
  // The first entry of the process does not open it a second time.
  Util::WritePackageLog(2, ZEL::String(u"one"));
  EXPECT_EQ(ReadAll(Log(1)), "log 0");
  EXPECT_NE(Text(Log(0)).find("{ Info  } one\r\n"), std::string::npos);
}

TEST_F(PackageLog, AFolderOpenToOthersIsNotUsedAndTheFailureIsReportedOnce) {
  std::filesystem::create_directories(Util::PackageLogFolder());
  std::filesystem::permissions(Util::PackageLogFolder(), std::filesystem::perms::all);
  g_events = 0;
  qv::EventSink previous = qv::SetEventSink(&CountEvent);
  Util::WritePackageLog(0, ZEL::String(u"first"));
  Util::WritePackageLog(0, ZEL::String(u"second"));
  // The earlier sink is put back before the checks, so later tests don't report to this counter.
  qv::SetEventSink(previous);
  EXPECT_FALSE(std::filesystem::exists(Log(0)));
  // Two entries failed but only one event came, so the failure is remembered between writes.
  EXPECT_EQ(g_events, 1);
  EXPECT_EQ(g_eventId, 0xC0020100u);
}

}  // namespace
