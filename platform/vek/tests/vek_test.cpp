#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/vek/vek.h"
#include "platform/vek/src/zel_string.h"

TEST(Vek, Loads) {
  void *h = dlopen(QV_VEK_LIBRARY, RTLD_NOW);
  ASSERT_NE(h, nullptr) << dlerror();
}
