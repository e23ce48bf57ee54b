#include <gtest/gtest.h>

#include <cstdlib>

// LeakSanitizer: fontconfig keeps its caches (patterns, language sets) until the process ends
// and frees nothing at exit. Only its allocations are exempt; ours are all checked.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char **argv) {
  // Tests never need a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
