// The single-instance hand-off: the message form, the runtime folder, refusals, and two
// processes of the test helper acting out a first and a later instance.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/single_instance.h"
#include "platform/testing/kernel_env.h"

namespace {

std::vector<uint8_t> Bytes(const std::string &s) { return {s.begin(), s.end()}; }

// The message header: four magic bytes, then the count of bytes that follow, low byte first, so a
// count of 4 becomes 4, 0, 0, 0. The magic must have at least four characters, as four are copied
// without a length check.
std::vector<uint8_t> Header(const char *magic, uint32_t count) {
  std::vector<uint8_t> v(magic, magic + 4);
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(count >> (8 * i)));
  return v;
}

std::vector<uint8_t> Plus(std::vector<uint8_t> v, std::initializer_list<uint8_t> tail) {
  v.insert(v.end(), tail);
  return v;
}

// A name travels as UTF-16, low byte first, and ends in a two-byte NUL, so the tail {'a', 0, 0, 0}
// is the one name "a" and needs a count of 4. No names at all is still a valid message, the bare
// 8-byte header, and decodes to an empty list, not to a failure.
TEST(HandOffMessage, DecodesOnlyWellFormedMessages) {
  auto two = qv::EncodeHandOff({u"/a/b.trv", u"/c d/\u00e9.trv"});
  auto back = qv::DecodeHandOff(two.data(), two.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (std::vector<std::u16string>{u"/a/b.trv", u"/c d/\u00e9.trv"}));
  auto none = qv::EncodeHandOff({});
  ASSERT_EQ(none.size(), 8u);
  ASSERT_TRUE(qv::DecodeHandOff(none.data(), none.size()));
  EXPECT_TRUE(qv::DecodeHandOff(none.data(), none.size())->empty());

  // Each case breaks one rule and leaves the rest as intact as it can, so a decoder that drops a
  // check fails under that case's label.
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"short", Bytes("QVHO")},
      {"wrong magic", Plus(Header("QVHX", 2), {'a', 0})},
      {"count over the size", Plus(Header("QVHO", 4), {'a', 0})},
      {"count under the size", Plus(Header("QVHO", 2), {'a', 0, 0, 0})},
      {"odd count", Plus(Header("QVHO", 3), {'a', 0, 0})},
      {"empty name", Plus(Header("QVHO", 4), {0, 0, 0, 0})},
      {"last name without NUL", Plus(Header("QVHO", 6), {'a', 0, 0, 0, 'b', 0})},
  };
  for (auto &c : bad) EXPECT_FALSE(qv::DecodeHandOff(c.bytes.data(), c.bytes.size())) << c.what;

  // The text alone fills the limit, two bytes to a character, and its NUL takes it over. The empty
  // result can't be mistaken for a message without names, which has 8 bytes.
  std::vector<std::u16string> huge{std::u16string(qv::kMaxHandOffBytes / 2, u'x')};
  EXPECT_TRUE(qv::EncodeHandOff(huge).empty()) << "too large to send";
  // A count equal to the limit is already refused. The claimed total, header included, is filled
  // in even then.
  auto big = Header("QVHO", qv::kMaxHandOffBytes);
  size_t claimed = 0;
  EXPECT_FALSE(qv::HandOffMessageSize(big.data(), &claimed));
  EXPECT_EQ(claimed, qv::kMaxHandOffBytes + 8);
}

class HandOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture's folders member is constructed before SetUp runs. The variable must be set by
    // this point, since a std::string can't be assigned a null pointer.
    root = std::getenv("XDG_RUNTIME_DIR");
    qv::SetHandOffLog([this](const std::string &line) {
      // The listener works on another thread while the test thread waits for a reply, so the log
      // lines need the lock.
      std::lock_guard lock(mutex);
      logged.push_back(line);
    });
  }
  // The log callback holds this, so it is taken out before the members go. The peer source is
  // reset too, because a test that stops at a failed assertion could leave its own in place. A
  // first instance of the helper never exits by itself, hence the kill.
  void TearDown() override {
    qv::SetHandOffLog(nullptr);
    qv::SetPeerUidSource(nullptr);
    for (pid_t p : children) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
  }

  std::vector<std::string> Logged() {
    std::lock_guard lock(mutex);
    return logged;
  }

  // The helper with its log file and names; not waited for.
  pid_t Spawn(const std::string &log, const std::vector<std::string> &names) {
    pid_t pid = fork();
    if (pid == 0) {
      std::vector<std::string> args{QV_HANDOFF_HELPER, log};
      args.insert(args.end(), names.begin(), names.end());
      std::vector<char *> argv;
      for (auto &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      // The pointers in argv point into the strings of args, which must not change between the
      // loop and this call. If execv fails, _exit ends the child at once, without running the test
      // program's exit handlers.
      execv(argv[0], argv.data());
      _exit(127);
    }
    children.push_back(pid);
    return pid;
  }
  // For a helper that ends by itself: the wait has no time limit, and a helper that became the
  // first instance would block it for good. The pid, last in children because Spawn has just added
  // it, is dropped once reaped, so TearDown can't signal a process that later gets the same
  // number. A helper ended by a signal gives -1.
  int RunToEnd(const std::string &log, const std::vector<std::string> &names) {
    pid_t pid = Spawn(log, names);
    int status = 0;
    waitpid(pid, &status, 0);
    children.pop_back();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A file that does not exist yet gives no lines, which lets WaitForLines poll before the helper
  // has created its log.
  static std::vector<std::string> Lines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }
  // Gives up after 500 tries 10 ms apart, about five seconds.
  static bool WaitForLines(const std::string &path, size_t n) {
    for (int i = 0; i < 500; ++i) {
      if (Lines(path).size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Sends raw bytes to the socket and answers the reply byte (-1 for none).
  int SendRaw(const std::string &socketPath, const std::vector<uint8_t> &bytes) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
      close(fd);
      return -1;
    }
    (void)!write(fd, bytes.data(), bytes.size());
    unsigned char c = 0;
    // Without the time limit a listener that never replies would hang the test; with it the read
    // fails after five seconds and the answer is -1. A failed connect gives -1 as well.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ssize_t n = read(fd, &c, 1);
    close(fd);
    return n == 1 ? c : -1;
  }

  qv::testing::ScopedKernelFolders folders;
  std::string root;
  std::mutex mutex;
  std::vector<std::string> logged;
  // Helpers started and not yet reaped; TearDown kills what is left here.
  std::vector<pid_t> children;
};

TEST_F(HandOffTest, TheRuntimeFolderIsPrivate) {
  std::string folder = qv::HandOffFolder();
  ASSERT_EQ(folder, root + "/Quorvane");
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A folder with wider rights is refused, not repaired. An instance is then neither first nor
  // later, the state in which the helper exits with 2.
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(qv::HandOffFolder(), "") << "open to others";
  qv::SingleInstance refused(u"QvT");
  EXPECT_FALSE(refused.IsFirst());
  EXPECT_FALSE(refused.AlreadyExists());
  // Private again, so that the refusal below comes from the name and not from the folder.
  chmod(folder.c_str(), 0700);
  EXPECT_FALSE(qv::SingleInstance(u"../QvT").IsFirst()) << "a name is not a path";
}

TEST_F(HandOffTest, ALaterInstanceHandsItsNamesToTheFirst) {
  std::mutex m;
  std::vector<std::u16string> got;
  qv::SingleInstance first(u"QvT");
  ASSERT_TRUE(first.IsFirst());
  ASSERT_TRUE(first.Listen([&](const std::vector<std::u16string> &files) {
    std::lock_guard lock(m);
    got.insert(got.end(), files.begin(), files.end());
  }));
  // The lock also holds between two objects in one process, so this test needs no helper.
  qv::SingleInstance later(u"QvT");
  EXPECT_FALSE(later.IsFirst());
  EXPECT_TRUE(later.AlreadyExists());
  EXPECT_FALSE(later.Listen([](auto &) {}));
  ASSERT_TRUE(later.HandOff({u"/x/one.trv", u"/y/two.trv"}));
  {
    // There is no wait before this check: HandOff may report success only after the first
    // instance's callback has run.
    std::lock_guard lock(m);
    EXPECT_EQ(got, (std::vector<std::u16string>{u"/x/one.trv", u"/y/two.trv"}));
  }
  EXPECT_FALSE(first.HandOff({u"/z"})) << "the first does not hand to itself";
}

TEST_F(HandOffTest, AnotherUserOrABadMessageIsRefusedAndLogged) {
  int calls = 0;
  qv::SingleInstance first(u"QvT");
  ASSERT_TRUE(first.Listen([&](auto &) { ++calls; }));
  std::string socketPath = root + "/Quorvane/QvT.socket";

  // First the peer appears to be another user, then its user can't be told; both must be refused.
  qv::SetPeerUidSource([](int) { return std::optional<uint32_t>(geteuid() + 1); });
  EXPECT_FALSE(qv::SingleInstance(u"QvT").HandOff({u"/evil"}));
  qv::SetPeerUidSource([](int) { return std::optional<uint32_t>(); });
  EXPECT_FALSE(qv::SingleInstance(u"QvT").HandOff({u"/evil"}));
  qv::SetPeerUidSource(nullptr);

  // Just the header is sent, so the size has to be refused from the count, without waiting for a
  // body. 0x15 is the reply to a refused message, 0x06 to one that was taken.
  EXPECT_EQ(SendRaw(socketPath, Header("QVHO", 1u << 20)), 0x15) << "oversized";
  EXPECT_EQ(SendRaw(socketPath, Plus(Header("QVHX", 2), {'a', 0})), 0x15) << "wrong magic";
  EXPECT_EQ(SendRaw(socketPath, Plus(Header("QVHO", 4), {0, 0, 0, 0})), 0x15) << "empty name";
  EXPECT_EQ(calls, 0);

  auto lines = Logged();
  // Two refused peers and three refused messages make five lines, in that order, so lines[2]
  // belongs to the oversized one. They are read right after the last reply, which relies on a
  // refusal being logged before it is answered.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].find("user"), std::string::npos) << lines[0];
  EXPECT_NE(lines[2].find("oversized"), std::string::npos) << lines[2];

  auto good = qv::EncodeHandOff({u"/fine"});
  EXPECT_EQ(SendRaw(socketPath, good), 0x06) << "still listening";
  EXPECT_EQ(calls, 1);
}

TEST_F(HandOffTest, TwoProcessesAndAStaleLockAfterAKill) {
  std::string log1 = root + "/first.log";
  pid_t first = Spawn(log1, {});
  // The helper writes "first" after Listen has succeeded, so from this line on it can take names.
  ASSERT_TRUE(WaitForLines(log1, 1));
  EXPECT_EQ(Lines(log1)[0], "first");

  EXPECT_EQ(RunToEnd(root + "/later.log", {"/data/a.trv", "/data/b c.trv"}), 0);
  EXPECT_EQ(Lines(log1), (std::vector<std::string>{"first", "/data/a.trv", "/data/b c.trv"}));
  // The name must be the one the helper uses, or this would test an unrelated lock.
  EXPECT_FALSE(qv::SingleInstance(u"QvHandOffTest").IsFirst()) << "the helper holds it";

  // Killed, the first leaves its lock and socket behind; the next start takes them over.
  kill(first, SIGKILL);
  // kill returns before the process is gone; the wait makes sure it has ended before the next
  // helper tries for the lock.
  waitpid(first, nullptr, 0);
  children.clear();
  // A new log, since the old one already has lines and would end the wait below too early.
  std::string log2 = root + "/again.log";
  Spawn(log2, {});
  ASSERT_TRUE(WaitForLines(log2, 1));
  EXPECT_EQ(Lines(log2)[0], "first");
  EXPECT_EQ(RunToEnd(root + "/later2.log", {"/data/c.trv"}), 0);
  EXPECT_EQ(Lines(log2), (std::vector<std::string>{"first", "/data/c.trv"}));
}

}  // namespace
