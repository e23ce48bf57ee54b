// The ThreadSanitizer suppressions hide only the third-party libraries' own races: a race in
// our code on a thread that Qt starts (its pool) is still reported. Built with ThreadSanitizer
// only.
#include <gtest/gtest.h>

#include <QThreadPool>

#include "platform/testing/kernel_env.h"

#if defined(__SANITIZE_THREAD__)

namespace {

// Written by a pool task and by the test's thread with no lock between them.
long g_unguarded = 0;

}  // namespace

// Run by the test below in a child process: the child's sanitizer ends it with its report's
// exit code once it saw the race.
TEST(TsanSuppressions, DISABLED_ChildRacesOnAQtPoolThread) {
  QThreadPool pool;
  pool.start([] {
    for (int i = 0; i < 100000; ++i) g_unguarded = g_unguarded + 1;
  });
  for (int i = 0; i < 100000; ++i) g_unguarded = g_unguarded + 1;
  pool.waitForDone();
}

TEST(TsanSuppressions, ARaceInOurCodeOnAQtPoolThreadIsReported) {
  // 66: the sanitizer's exit code when it reported something.
  EXPECT_EQ(qv::testing::RunChildTest("TsanSuppressions.DISABLED_ChildRacesOnAQtPoolThread",
                                      {"TSAN_OPTIONS=exitcode=66"}, 120000),
            66);
}

#endif
