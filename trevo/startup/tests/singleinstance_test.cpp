// One instance per account: the command-line walk, the received-path check, two holders of
// the lock handing files over, and the delivery to a main frame on its own thread.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/cmdline.h"
#include "platform/base/utf16.h"
#include "platform/kernel/atom.h"
#include "platform/testing/kernel_env.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/window.h"
#include "trevo/startup/singleinstance.h"

namespace {

using qv::Utf16ToUtf8;
using qv::Utf8ToUtf16;

// Stands at the receiving end of the walk: ProcessCommandLine calls HandleFile for a file that
// passed its checks and Dropped for a token that did not, or whose file HandleFile refused.
class Recorder final : public FilesOnCommandLine {
 public:
  std::vector<std::u16string> handled, dropped;
  std::set<std::u16string> refuse;
  // Records the path before deciding, so a refused file appears in handled and then in dropped as
  // well.
  bool HandleFile(const ZEL::String &path) override {
    handled.push_back(path.ToStdWString());
    return !refuse.count(path.ToStdWString());
  }
  void Dropped(const std::u16string &token, const std::string &) override {
    dropped.push_back(token);
  }
};

// Gives each test its own folder of small files. One name holds a real asterisk and one folder
// carries the file extension, so neither a pattern nor a name alone can pass for a file.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = folders.root().File("docs");
    mkdir(dir.c_str(), 0700);
    for (const char *name : {"a.zeltvo", "b.zeltvo", "with blank.zeltvo", "star*.zeltvo"})
      std::ofstream(dir + "/" + name) << "x";
    mkdir((dir + "/folder.zeltvo").c_str(), 0700);
  }
  // Joins without resolving anything, so a name with "*" or of a missing file comes back as
  // written.
  std::u16string File(const std::string &name) const { return Utf8ToUtf16(dir + "/" + name); }

  qv::testing::ScopedKernelFolders folders;
  std::string dir;
};

TEST_F(SingleInstanceTest, TheCommandLineWalkHandsOnlyExistingFilesInCanonicalForm) {
  const std::u16string a = File("a.zeltvo"), b = File("b.zeltvo");
  const std::u16string longToken(300, u'q');
  // The first token is taken as the program and never as a file. Switches count neither as handled
  // nor as dropped, so "a /analysis b" gives two files and no drop.
  struct Case {
    const char *what;
    std::u16string line;
    std::vector<std::u16string> handled;
    size_t dropped;
  } cases[] = {
      {"a switch between two files", u"prog " + a + u" /analysis " + b, {a, b}, 0},
      {"quoted blanks",
       u"prog \"" + File("with blank.zeltvo") + u"\"",
       {File("with blank.zeltvo")},
       0},
      {"a missing file", u"prog " + File("missing.zeltvo") + u" " + a, {a}, 1},
      {"a folder", u"prog " + File("folder.zeltvo"), {}, 1},
      {"a wildcard is no pattern", u"prog " + File("*.zeltvo"), {}, 1},
      {"a wildcard literal", u"prog \"" + File("star*.zeltvo") + u"\"", {File("star*.zeltvo")}, 0},
      {"an over-long token and the next", u"prog " + longToken + u" " + a, {a}, 1},
      {"a path with dots", u"prog " + Utf8ToUtf16(dir + "/./../docs//a.zeltvo"), {a}, 0},
      {"the program path alone", u"prog", {}, 0},
      {"nothing at all", u"", {}, 0},
  };
  for (const Case &c : cases) {
    // A fresh recorder for each case, because its lists would otherwise carry over into the next.
    Recorder r;
    EXPECT_EQ(r.ProcessCommandLine(c.line.c_str()), c.handled.size()) << c.what;
    EXPECT_EQ(r.handled, c.handled) << c.what;
    EXPECT_EQ(r.dropped.size(), c.dropped) << c.what;
    EXPECT_EQ(r.DroppedCount(), c.dropped) << c.what;
  }

  // A relative path is taken from the current folder.
  char here[4096];
  // The current folder belongs to the whole process, so it is kept here and put back below for the
  // tests that follow.
  ASSERT_TRUE(getcwd(here, sizeof here));
  ASSERT_EQ(chdir(dir.c_str()), 0);
  Recorder relative;
  EXPECT_EQ(relative.ProcessCommandLine(u"prog b.zeltvo"), 1u);
  // The handler receives the full path, not the relative one that was typed.
  EXPECT_EQ(relative.handled, std::vector<std::u16string>{b});
  ASSERT_EQ(chdir(here), 0);

  // A file the handler does not take counts as dropped.
  Recorder refusing;
  refusing.refuse = {b};
  // The result counts the files taken, not those offered: a is taken and b refused, which gives 1.
  EXPECT_EQ(refusing.ProcessCommandLine((u"prog " + a + u" " + b).c_str()), 1u);
  EXPECT_EQ(refusing.dropped, std::vector<std::u16string>{b});
}

TEST_F(SingleInstanceTest, AReceivedPathMustBeItsOwnCanonicalFormAndFitAnAtom) {
  // A file whose canonical path is longer than an atom holds.
  std::string deep = dir;
  // Each round adds 21 characters and one folder level. The loop ends at 250 or more, and
  // "/long.zeltvo" adds 12, so the path has at least 262 characters where an atom holds 255.
  while (deep.size() < 250) {
    deep += "/dddddddddddddddddddd";
    mkdir(deep.c_str(), 0700);
  }
  std::ofstream(deep + "/long.zeltvo") << "x";
  struct Case {
    std::u16string path;
    bool accepted;
  } cases[] = {
      {File("a.zeltvo"), true},
      {u"a.zeltvo", false},
      {Utf8ToUtf16(dir + "/../docs/a.zeltvo"), false},
      {File("missing.zeltvo"), false},
      {File("folder.zeltvo"), false},
      {Utf8ToUtf16(deep + "/long.zeltvo"), false},
      {u"", false},
      {std::u16string(u"/tmp/a\0b", 8), false},
  };
  // The explicit length of 8 in the last case keeps the null and the letter after it in the
  // string; without it the path would end at "/tmp/a".
  for (const Case &c : cases) {
    std::string reason;
    EXPECT_EQ(AcceptHandedOverPath(c.path, &reason), c.accepted) << Utf16ToUtf8(c.path);
    if (!c.accepted) {
      // A refusal must come with a reason; for an accepted path the text is not looked at.
      EXPECT_FALSE(reason.empty());
    }
  }
}

TEST_F(SingleInstanceTest, ALaterHolderHandsEachFileAndLearnsWhichWereTaken) {
  ZEL::MutexHolder first(ZEL::String(kSingleInstanceName), ZEL::String(u"9.0.0.0"));
  ASSERT_FALSE(first.AlreadyExists());
  // Guards received, since the receiver may be called on a thread other than the test's.
  std::mutex m;
  std::vector<std::u16string> received;
  const std::u16string a = File("a.zeltvo"), b = File("b.zeltvo");
  ASSERT_TRUE(first.Listen([&](const std::u16string &file) {
    std::lock_guard lock(m);
    received.push_back(file);
    // The receiver's answer travels back to the later holder: refusing b is what makes the second
    // hand-over below fail.
    return file != b;
  }));

  ZEL::MutexHolder later(ZEL::String(kSingleInstanceName), ZEL::String(u"10.0"));
  ASSERT_TRUE(later.AlreadyExists());
  // The block holds the first instance's version; the later one changes nothing.
  EXPECT_EQ(later.SharedVersion(), ZEL::String(u"9.0.0.0"));
  EXPECT_EQ(first.SharedVersion(), ZEL::String(u"9.0.0.0"));

  // The same file named twice is handed over twice, and the switch between them is not sent.
  EXPECT_EQ(HandCommandLineToFirstInstance(later, (u"prog " + a + u" /x " + a).c_str()), 0);
  ::testing::internal::CaptureStderr();
  // One failure is enough for exit code 1, but it does not stop the others: a is still delivered,
  // b is refused by the receiver, and the missing file never reaches it.
  EXPECT_EQ(HandCommandLineToFirstInstance(
                later, (u"prog " + a + u" " + b + u" " + File("missing.zeltvo")).c_str()),
            1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(dir + "/b.zeltvo"), std::string::npos) << err;
  EXPECT_NE(err.find("missing.zeltvo"), std::string::npos) << err;
  // Only files that were not taken are named, so a must not appear.
  EXPECT_EQ(err.find("a.zeltvo"), std::string::npos) << err;
  // No file: only the window is brought forward (an empty text to the receiver).
  EXPECT_EQ(HandCommandLineToFirstInstance(later, u"prog"), 0);
  std::lock_guard lock(m);
  // The first call brought a twice, the second a and b, and the last the empty text.
  EXPECT_EQ(received, (std::vector<std::u16string>{a, a, a, b, u""}));
}

TEST_F(SingleInstanceTest, ParsedFilesAreHandedAsTheyAreWithoutJoiningTheLine) {
  ZEL::MutexHolder first(ZEL::String(kSingleInstanceName), ZEL::String(u"9"));
  std::mutex m;
  std::vector<std::u16string> received;
  ASSERT_TRUE(first.Listen([&](const std::u16string &file) {
    std::lock_guard lock(m);
    received.push_back(file);
    return true;
  }));
  ZEL::MutexHolder later(ZEL::String(kSingleInstanceName), ZEL::String(u"9"));
  ASSERT_TRUE(later.AlreadyExists());
  // Blanks and a double quote in a name survive: nothing is joined and split again.
  const std::u16string odd = File("two \"words\".zeltvo"), plain = File("c.zeltvo");
  // SetUp does not create these two, so they are made here before being handed over.
  for (const std::u16string &f : {odd, plain}) std::ofstream(qv::Utf16ToUtf8(f)) << "x";
  const char16_t *argv[] = {u"prog", odd.c_str(), u"/analysis", plain.c_str()};
  // Takes the parsed list instead of a line: splitting a joined line again would trip over the
  // blank and the quotes in the first name.
  EXPECT_EQ(HandFilesToFirstInstance(later, CommandLine::Parse(4, argv).files), 0);
  std::lock_guard lock(m);
  EXPECT_EQ(received, (std::vector<std::u16string>{odd, plain}));
}

TEST_F(SingleInstanceTest, ALaterHolderWithNobodyListeningNamesItsFileAndFails) {
  // This holder owns the name but never calls Listen, so the later one finds an instance that
  // cannot answer.
  ZEL::MutexHolder first(ZEL::String(kSingleInstanceName), ZEL::String(u"9"));
  ZEL::MutexHolder later(ZEL::String(kSingleInstanceName), ZEL::String(u"9"));
  ASSERT_TRUE(later.AlreadyExists());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(HandCommandLineToFirstInstance(later, (u"prog " + File("a.zeltvo")).c_str()), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("a.zeltvo"), std::string::npos);
}

// A stand-in main frame: answers WM_USER+1 as the frame does, 1 when it took the file.
std::vector<std::u16string> g_opened;
// Runs on the thread that created the window, which is the test's own, so g_opened needs no lock.
LRESULT FrameProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER + 1) {
    WCHAR text[260] = {};
    // The path travels as an atom in wParam; 260 characters leave room for the longest atom of 255
    // and its closing null.
    UINT n = GlobalGetAtomNameW(ATOM(wp), text, 260);
    // A disabled window answers 0 and records nothing, as a frame behind a modal dialog would.
    if (!IsWindowEnabled(w)) return 0;
    g_opened.emplace_back(text, n);
    return 1;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

TEST_F(SingleInstanceTest, DeliveryWaitsForTheFramesAnswerOnItsThread) {
  const std::u16string a = File("a.zeltvo");
  // A class of the test's own: the program's frame class may be registered by other tests.
  const char16_t *kClass = u"QvTestHandOffFrame";
  EXPECT_FALSE(DeliverHandedOverFile(a, kClass)) << "no main window yet";

  WNDCLASSW wc{};
  wc.lpfnWndProc = FrameProc;
  wc.lpszClassName = kClass;
  RegisterClassW(&wc);
  HWND frame = CreateWindowExW(0, kClass, u"Quorvane", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(frame);
  // Delivery runs on a second thread while this one pumps messages, because the window's procedure
  // can run only on the thread that made the window.
  auto deliver = [&](const std::u16string &file) {
    // -1 stands for no answer yet, which keeps the loop below going; 0 and 1 are the refused and
    // the taken file.
    std::atomic<int> answer{-1};
    std::thread listener([&] { answer = DeliverHandedOverFile(file, kClass) ? 1 : 0; });
    // PeekMessageW also runs the window procedure for messages sent from other threads, even when
    // it returns none itself, so the frame can answer while this loop turns.
    while (answer < 0) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread holds references to answer and file, so it must end before they go out of scope.
    listener.join();
    return answer == 1;
  };
  // The list is global, so entries left by an earlier run in the same process are cleared first.
  g_opened.clear();
  EXPECT_TRUE(deliver(a));
  EXPECT_EQ(g_opened, std::vector<std::u16string>{a});
  EXPECT_EQ(GlobalFindAtomW(a.c_str()), 0) << "the atom is deleted after the answer";
  // A modal dialog disables the frame: the file is not taken.
  EnableWindow(frame, FALSE);
  // The window is found this time, but its answer of 0 comes back as false.
  EXPECT_FALSE(deliver(a));
  EnableWindow(frame, TRUE);
  // A relative or non-canonical path is dropped before the frame sees it.
  EXPECT_FALSE(deliver(u"a.zeltvo"));
  EXPECT_FALSE(deliver(Utf8ToUtf16(dir + "/../docs/a.zeltvo")));
  // Still the one entry from the first delivery: neither the disabled frame nor the two refused
  // paths added another.
  EXPECT_EQ(g_opened.size(), 1u);
  DestroyWindow(frame);
}

}  // namespace
