/*
 * Checks the boot log, the sections' interfaces, the command-line functions and named shared
 * memory against real files, threads and memory blocks. The log tests that read a file back share
 * one order: build the log on a path in a temporary folder, take a reference, write through the
 * log or the process-wide error streams, drop the last reference, then read. Reading comes last
 * because the log holds the streams' buffers while it lives and may still have a partial line to
 * write. The command-line tests go from single tokens through the switch rule to whole argument
 * lists.
 */
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/bootlog.h"
#include "config/cmdline.h"
#include "config/configsections.h"
#include "config/sharedmem.h"
#include "platform/base/utf16.h"
#include "platform/testing/com_faces.h"
#include "platform/testing/kernel_env.h"

namespace {

// Binary mode keeps line ends as they are on disk, so expected texts can be compared byte for
// byte. A file that cannot be opened reads as an empty string, which then fails the comparison in
// the caller.
std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The string is a named local so that the interface pointer taken from it stays usable for the
// whole Write call.
void WriteLine(VEKBootLog &log, const char16_t *text) {
  ZEL::String s(text);
  log.Write(s.AsInterface());
}

TEST(BootLog, LinesAreAsciiWithQuestionMarksAndEmptyTextIsAnEmptyLine) {
  qv::testing::ScopedTempDir dir;
  std::string path = dir.File("log.txt");
  {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the log opens the same path. The log must append to it, not truncate it.
    std::ofstream(path) << "before\n";
    auto *log = new VEKBootLog(ZEL::String::FromUtf8(path));
    log->AddRef();
    // One question mark stands for one character, not for one byte: the accented letter and the
    // Chinese one take two and three bytes in UTF-8, yet the line becomes "caf? ?".
    WriteLine(*log, u"caf\u00e9 \u4e2d");
    WriteLine(*log, u"");
    WriteLine(*log, u"plain");
    log->Release();
  }
  EXPECT_EQ(ReadAll(path), "before\ncaf? ?\n\nplain\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
}

TEST(BootLog, BothErrorStreamsWriteIntoTheLogUntilItIsGone) {
  qv::testing::ScopedTempDir dir;
  std::string path = dir.File("log.txt");
  // Both buffers are noted before the log exists, because its constructor swaps in its own. They
  // are compared again after the last Release: a stream still pointing at the log's buffer would
  // write into a destroyed object.
  std::streambuf *narrow = std::cerr.rdbuf();
  std::wstreambuf *wide = std::wcerr.rdbuf();
  {
    auto *log = new VEKBootLog(ZEL::String::FromUtf8(path));
    log->AddRef();
    EXPECT_NE(std::cerr.rdbuf(), narrow);
    EXPECT_NE(std::wcerr.rdbuf(), wide);
    std::cerr << "ZELBOOTLOG: narrow " << 7 << "\n";
    std::wcerr << L"wide \u00fc line" << std::endl;
    WriteLine(*log, u"written");
    // No line end follows, so this text is still pending when the log goes. It has to reach the
    // file then, behind the line written directly, and without an added line end.
    std::cerr << "partial";
    log->Release();
  }
  EXPECT_EQ(std::cerr.rdbuf(), narrow);
  EXPECT_EQ(std::wcerr.rdbuf(), wide);
  EXPECT_EQ(ReadAll(path), "ZELBOOTLOG: narrow 7\nwide ? line\nwritten\npartial");
}

TEST(BootLog, LinesFromTwoThreadsStayWholeAndTheStartTickStays) {
  qv::testing::ScopedTempDir dir;
  std::string path = dir.File("log.txt");
  auto *log = new VEKBootLog(ZEL::String::FromUtf8(path));
  log->AddRef();
  CComPtr<IVEKInfo> info;
  ASSERT_EQ(log->QueryInterface(IID_IVEKInfo, reinterpret_cast<void **>(&info.p)), S_OK);
  // The two start with different values, so a GetInfo that stores nothing cannot pass the
  // comparison at the end.
  DWORD first = 0, second = 1;
  info->GetInfo(&first);
  EXPECT_EQ(info->GetInfo(nullptr), S_OK);
  const std::u16string a(200, u'a'), b(200, u'b');
  auto writer = [&](const std::u16string &text) {
    for (int i = 0; i < 200; ++i) WriteLine(*log, text.c_str());
  };
  std::thread t1(writer, a), t2(writer, b);
  t1.join();
  t2.join();
  info->GetInfo(&second);
  EXPECT_EQ(first, second);
  // QueryInterface gave this pointer its own reference. Both references must be dropped before the
  // file is read, or the log would still be alive at that point.
  info.Release();
  log->Release();
  std::istringstream lines(ReadAll(path));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_TRUE(line == std::string(200, 'a') || line == std::string(200, 'b')) << line;
    ++count;
  }
  EXPECT_EQ(count, 400);
}

TEST(BootLog, EightThreadsOnWriteAndBothErrorStreamsKeepEveryLineWhole) {
  qv::testing::ScopedTempDir dir;
  std::string path = dir.File("log.txt");
  auto *log = new VEKBootLog(ZEL::String::FromUtf8(path));
  log->AddRef();
  constexpr int kThreads = 8, kLines = 150;
  // Each line is put together from several insertions, so a shared partial line would mix.
  auto writer = [&](int t) {
    const std::string word(20, char('a' + t));
    for (int i = 0; i < kLines; ++i) {
      // Neighbouring threads start on different ways of writing: thread 0 begins with Write,
      // thread 1 with the narrow stream, thread 2 with the wide one. Over 150 lines each thread
      // uses each way 50 times.
      switch ((t + i) % 3) {
        case 0:
          WriteLine(*log, ZEL::String::FromUtf8("W " + word + " " + word).c_str());
          break;
        case 1:
          std::cerr << "N " << word << ' ' << word << '\n';
          break;
        default:
          std::wcerr << L"V " << std::wstring(word.begin(), word.end()) << L' '
                     << std::wstring(word.begin(), word.end()) << L"\u00e9" << std::endl;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(writer, t);
  for (auto &thread : threads) thread.join();
  log->Release();
  std::istringstream lines(ReadAll(path));
  std::string line;
  std::vector<int> counts(kThreads);
  while (std::getline(lines, line)) {
    // The shortest whole line is 43 characters: a two-character prefix, 20 letters, a blank and 20
    // letters. Stopping here on a shorter one also keeps the read of line[2] within the string.
    ASSERT_GE(line.size(), 43u) << line;
    const int t = line[2] - 'a';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    const std::string word(20, char('a' + t));
    const std::string body = word + " " + word;
    EXPECT_TRUE(line == "W " + body || line == "N " + body || line == "V " + body + "?") << line;
    ++counts[t];
  }
  // Round brackets matter: this is eight elements of 150, one per thread, where braces would make
  // a list of the two numbers.
  EXPECT_EQ(counts, std::vector<int>(kThreads, kLines));
}

TEST(BootLog, AnUnopenableFileMakesEveryLineANoOp) {
  auto *log = new VEKBootLog(ZEL::String(u"/nonexistent-folder/sub/log.txt"));
  log->AddRef();
  EXPECT_FALSE(log->IsOpen());
  EXPECT_EQ(log->Write(ZEL::String(u"dropped").AsInterface()), S_OK);
  std::cerr << "dropped too\n";
  log->Release();
}

TEST(BootLog, AnswersItsTwoFacesAndIUnknownOnly) {
  auto *log = new VEKBootLog(ZEL::String());
  IVEKBootLog *face = log;
  face->AddRef();
  IVEKInfo *info = log;
  qv::testing::ExpectFaces(
      face, {QV_FACE(IUnknown, face), QV_FACE(IVEKBootLog, face), QV_FACE(IVEKInfo, info)},
      {&IID_IVEKFrameworkCore, &IID_IVEKConfigInfo});
  face->Release();
}

TEST(ConfigSections, AnswerTheirOneFace) {
  IVEKConfigInfo *section = new Config::ApplicationConfig(nullptr, ZEL::String(u"Quorvane"));
  section->AddRef();
  qv::testing::ExpectFaces(section, {QV_FACE(IUnknown, section), QV_FACE(IVEKConfigInfo, section)},
                           {&IID_IVEKBootLog, &IID_IVEKInfo});
  section->Release();
}

// Blanks separate tokens but a tab does not, and a quote counts only at the start of a token. An
// empty pair of quotes is a token of its own, so the end of the line is told by the return value
// and not by an empty token. Of 300 characters 259 are kept and the other 41 are skipped, not
// returned as a second token.
TEST(CommandLine, TokensKeepQuotedBlanksAndAreCut) {
  const std::u16string longToken(300, u'x');
  struct Case {
    std::u16string line;
    std::vector<std::u16string> tokens;
  } cases[] = {
      {u"", {}},
      {u"    ", {}},
      {u"a b\tc", {u"a", u"b\tc"}},
      {u"\"  lead\" next", {u"lead", u"next"}},
      {u"  \"two words\" next", {u"two words", u"next"}},
      {u"\"unclosed quote", {u"unclosed quote"}},
      {u"\"\" after", {u"", u"after"}},
      {u"x\"y z", {u"x\"y", u"z"}},
      {longToken, {std::u16string(259, u'x')}},
  };
  for (const Case &c : cases) {
    // The splitter moves this position past what it has read, which is what ends the loop.
    const WCHAR *pos = c.line.c_str();
    WCHAR token[kCommandTokenSize];
    std::vector<std::u16string> got;
    while (SplitCommandLineToken(pos, token)) got.emplace_back(token);
    EXPECT_EQ(got, c.tokens) << qv::Utf16ToUtf8(c.line);
    EXPECT_EQ(token[0], 0);
  }
  const WCHAR *none = nullptr;
  WCHAR token[kCommandTokenSize];
  EXPECT_FALSE(SplitCommandLineToken(none, token));
}

// "/units/a.zeltvo" fails for its second slash, "/" because nothing follows it, and "/tmp" because
// a folder of that name exists. The prefix test ignores case and also needs a valid switch, so
// "/units/a.zeltvo" fails it although the text begins with "/unit".
TEST(CommandLine, SwitchesBeginWithASlashHoldNoOtherAndNameNoFile) {
  qv::testing::ScopedTempDir dir;
  std::ofstream(dir.File("conv")) << "x";
  const std::u16string existing = dir.wpath();  // "/tmp/..." holds further slashes
  struct Case {
    std::u16string token;
    bool isSwitch;
    bool unitPrefix;
  } cases[] = {
      {u"/unittest", true, true},  {u"/UNIT", true, true},
      {u"/uni", true, false},      {u"/units/a.zeltvo", false, false},
      {u"unittest", false, false}, {u"", false, false},
      {u"/", false, false},        {existing, false, false},
      {u"/tmp", false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(IsCommandSwitch(c.token.c_str()), c.isSwitch) << qv::Utf16ToUtf8(c.token);
    EXPECT_EQ(IsSwitchWithPrefix(c.token.c_str(), u"/unit"), c.unitPrefix)
        << qv::Utf16ToUtf8(c.token);
  }
  EXPECT_FALSE(IsCommandSwitch(nullptr));
}

TEST(CommandLine, ArgumentsAreParsedOnceIntoSwitchesAndFilesInOrder) {
  const std::u16string spaced = u"/tmp/two words.zeltvo";
  const char16_t *argv[] = {u"/opt/q/quorvane", u"a.zeltvo", u"/Analysis", u"",
                            spaced.c_str(), u"/units/b.zeltvo", u"/startsampling"};
  const CommandLine line = CommandLine::Parse(int(std::size(argv)), argv);
  EXPECT_EQ(line.program, u"/opt/q/quorvane");
  EXPECT_EQ(line.files, (std::vector<std::u16string>{u"a.zeltvo", spaced, u"/units/b.zeltvo"}))
      << "a blank inside an argument stays; an empty argument is no file";
  EXPECT_EQ(line.switches, (std::vector<std::u16string>{u"/Analysis", u"/startsampling"}));
  EXPECT_TRUE(line.HasSwitch(u"/analysis"));
  EXPECT_TRUE(line.HasSwitch(u"/STARTSAMPLING"));
  EXPECT_FALSE(line.HasSwitch(u"/start")) << "a switch matches whole";
  EXPECT_TRUE(CommandLine::Parse(0, nullptr).files.empty());

  // One line, as a hand-over receives it: the same split, a cut token left out and reported.
  std::vector<std::u16string> cut;
  // The joined string is a temporary that lives until the end of this statement, so its pointer is
  // valid during the call but must not be kept by the result.
  const CommandLine fromLine = CommandLine::FromLine(
      (u"prog \"" + spaced + u"\" /analysis " + std::u16string(300, u'x') + u" c").c_str(), &cut);
  EXPECT_EQ(fromLine.program, u"prog");
  EXPECT_EQ(fromLine.files, (std::vector<std::u16string>{spaced, u"c"}));
  EXPECT_EQ(fromLine.switches, (std::vector<std::u16string>{u"/analysis"}));
  EXPECT_EQ(cut, (std::vector<std::u16string>{std::u16string(259, u'x')}));
}

TEST(NamedSharedMem, TheCreatorWritesLaterOpenersReadAndTheNameGoesWithTheCreator) {
  const ZEL::String name(u"qv test/shared:1");
  {
    // The size is in bytes. The first object to use the name creates the block and stores its
    // text; later ones keep what is there, so "other" is dropped. Asking for less than the block
    // holds is accepted, asking for more than its 64 bytes gives an invalid object with empty
    // text.
    ZEL::NamedSharedMem first(name, 64, u"9.0.0.0");
    ASSERT_TRUE(first.IsValid());
    EXPECT_TRUE(first.Created());
    ZEL::NamedSharedMem second(name, 64, u"other");
    ASSERT_TRUE(second.IsValid());
    EXPECT_FALSE(second.Created());
    EXPECT_EQ(second.Text(), ZEL::String(u"9.0.0.0"));
    EXPECT_EQ(first.Text(), ZEL::String(u"9.0.0.0"));
    ZEL::NamedSharedMem smaller(name, 2, u"");
    EXPECT_EQ(smaller.Text(), ZEL::String(u"9.0.0.0")) << "an opener reads the whole block";
    ZEL::NamedSharedMem larger(name, 4096, nullptr);
    EXPECT_FALSE(larger.IsValid());
    EXPECT_TRUE(larger.Text().IsEmpty());
  }
  // The objects of the inner block went in reverse order, the creator last, so the name is free
  // and this one creates it anew.
  ZEL::NamedSharedMem again(name, 8, u"a longer text than fits");
  EXPECT_TRUE(again.Created());
  EXPECT_EQ(again.Text(), ZEL::String(u"a l")) << "8 bytes: three characters and the end";
  ZEL::NamedSharedMem empty(ZEL::String(u"qv-test-empty"), 16, nullptr);
  EXPECT_TRUE(empty.Created());
  EXPECT_TRUE(empty.Text().IsEmpty());
  // The search starts at index 1 because a POSIX shared memory name may begin with a slash but
  // should hold no other; the blank, slash and colon in the name above make this worth checking.
  EXPECT_EQ(ZEL::NamedSharedMem::SystemName(name).find('/', 1), std::string::npos);
}

}  // namespace
