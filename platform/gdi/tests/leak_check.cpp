#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"

namespace {

// Every test program run ends with no GDI object or DC alive.
class NoLeaks : public ::testing::Environment {
 public:
  void TearDown() override { EXPECT_EQ(qv::gdi::LiveObjectCount(), 0u); }
};
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new NoLeaks);

}  // namespace
