// A process that adds, edits and deletes layouts over a store saved to a file is killed at
// seeded points: the file then holds the layouts of a completed save, the last one the
// process reported or the one it was reporting.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "platform/testing/kernel_env.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/layout_fixtures.h"

namespace {

using layouttest::MemorySettings;
using layouttest::RecordingHost;

// The same operations every run: adds, edits and deletes chosen by a fixed generator.
void RunOperations(Layout::LayoutManager &manager, RecordingHost &host, int count) {
  std::mt19937 pick(42);
  for (int i = 0; i < count; ++i) {
    host.captured.binHex = ZEL::String::FromUtf8("AAAA1555" + std::to_string(1000 + i));
    const DWORD number = 1 + pick() % 10;
    const ZEL::String tip = ZEL::String::FromUtf8("tip " + std::to_string(i));
    switch (pick() % 3) {
      case 0:
        manager.AddLayout(tip, ZEL::String(), 1 + pick() % 31);
        break;
      case 1:
        manager.EditLayout(number, tip, ZEL::String(u"E"), pick() % 32);
        break;
      default:
        manager.DeleteLayout(Trevo::DocCmd::FirstLayout + number - 1);
        break;
    }
  }
}

TEST(LayoutsKill, TheFileHoldsTheLayoutsOfACompletedSave) {
  trevotest::EnsureFramework();
  constexpr int kOperations = 400;
  // The store after each save, from a run in this process.
  std::vector<std::string> states{MemorySettings::Serialise({})};
  {
    RecordingHost host;
    host.settings.onSave = [&] {
      states.push_back(MemorySettings::Serialise(host.settings.values));
    };
    Layout::LayoutManager manager(nullptr, &host);
    RunOperations(manager, host, kOperations);
  }
  ASSERT_GT(states.size(), 100u);

  qv::testing::ScopedTempDir dir;
  std::mt19937 seeds(7);
  for (int run = 0; run < 12; ++run) {
    const std::string file = dir.File("layouts" + std::to_string(run) + ".txt");
    const size_t killAfter = 1 + seeds() % (states.size() - 2);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      RecordingHost host;
      host.settings.file = file;
      host.settings.onSave = [&] {
        const char tick = 1;
        if (write(fds[1], &tick, 1) != 1) _exit(3);
      };
      Layout::LayoutManager manager(nullptr, &host);
      RunOperations(manager, host, kOperations);
      for (;;) pause();  // waits for the kill
    }
    close(fds[1]);
    size_t reported = 0;
    char tick;
    // A child that stops reporting for ten seconds fails the run instead of hanging it.
    pollfd wait{fds[0], POLLIN, 0};
    bool stalled = false;
    while (reported < killAfter) {
      if (poll(&wait, 1, 10000) != 1) {
        stalled = true;
        break;
      }
      if (read(fds[0], &tick, 1) != 1) break;
      ++reported;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    while (read(fds[0], &tick, 1) == 1) ++reported;
    close(fds[0]);
    ASSERT_FALSE(stalled) << run;
    ASSERT_TRUE(WIFSIGNALED(status)) << run;

    const std::string stored = MemorySettings::Serialise(MemorySettings::Load(file));
    const bool last = stored == states[reported];
    const bool next = reported + 1 < states.size() && stored == states[reported + 1];
    EXPECT_TRUE(last || next) << "run " << run << " after " << reported << " saves";
  }
}

}  // namespace
