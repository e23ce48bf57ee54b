// Linked into every libFuzzer target (cmake/Fuzz.cmake): the settings the test programs
// have, for the fuzzers.
#include <cstdlib>

// fontconfig keeps its caches until the process ends; only its allocations are exempt.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Readers that reach the window system never need a display.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Damaged images make Qt warn on every input.
  setenv("QT_LOGGING_RULES", "*=false", 0);
  return 0;
}
