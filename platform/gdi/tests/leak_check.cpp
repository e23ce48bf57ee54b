#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"

// LeakSanitizer: fontconfig keeps its caches (patterns, language sets) until the process ends
// and frees nothing at exit. Only its allocations are exempt; ours are all checked.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Every test program run ends with no GDI object or DC alive.
class NoLeaks : public ::testing::Environment {
 public:
  void TearDown() override { EXPECT_EQ(qv::gdi::LiveObjectCount(), 0u); }
};
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new NoLeaks);

}  // namespace
