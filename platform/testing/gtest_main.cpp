#include <gtest/gtest.h>

#include <cstdlib>

// LeakSanitizer: fontconfig keeps its caches (patterns, language sets) until the process ends
// and frees nothing at exit. Only its allocations are exempt; ours are all checked.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer: the races it cannot see through in uninstrumented third-party libraries.
extern "C" const char *__tsan_default_options() { return "suppressions=" QV_TSAN_SUPPRESSIONS; }
#endif

int main(int argc, char **argv) {
  // Tests never need a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
