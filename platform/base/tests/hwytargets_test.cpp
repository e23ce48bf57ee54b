#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdint>

#include <hwy/base.h>
#include <hwy/targets.h>

namespace {

// The program starts without Highway's library (its loading measures the timer for
// milliseconds); the first dispatch loads it, and from then on the library's own detection and
// state answer, so that its test overrides reach every dispatch.
TEST(HighwayTargets, TheLibraryIsLoadedByTheFirstDispatchAndAnswersFromThen) {
  EXPECT_EQ(dlopen(QV_HWY_SONAME, RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "loaded before any dispatch";

  const int64_t targets = hwy::SupportedTargets();
  hwy::ChosenTarget &chosen = hwy::GetChosenTarget();

  void *library = dlopen(QV_HWY_SONAME, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto own = reinterpret_cast<int64_t (*)()>(dlsym(library, "_ZN3hwy16SupportedTargetsEv"));
  auto ownChosen =
      reinterpret_cast<hwy::ChosenTarget &(*)()>(dlsym(library, "_ZN3hwy15GetChosenTargetEv"));
  ASSERT_TRUE(own && ownChosen);
  EXPECT_EQ(targets, own());
  EXPECT_EQ(&chosen, &ownChosen());
  // What the code was built for is always among them.
  EXPECT_NE(targets & HWY_STATIC_TARGET, 0);

  // The library's test override is seen by the dispatch, and undone.
  auto forTest = reinterpret_cast<void (*)(int64_t)>(
      dlsym(library, "_ZN3hwy26SetSupportedTargetsForTestEl"));
  ASSERT_NE(forTest, nullptr);
  chosen.Update(targets);
  forTest(HWY_STATIC_TARGET);
  EXPECT_FALSE(hwy::GetChosenTarget().IsInitialized());
  EXPECT_EQ(hwy::SupportedTargets(), HWY_STATIC_TARGET);
  forTest(0);
  EXPECT_EQ(hwy::SupportedTargets(), targets);
  dlclose(library);
}

// A failed assertion of the vector code ends the process with its place and message, also
// where the library was never loaded.
TEST(HighwayTargetsDeathTest, AnAbortNamesItsPlaceAndMessage) {
  EXPECT_DEATH(hwy::Abort("pack.cpp", 42, "lanes %d of %s", 3, "u16"),
               "Abort at pack\\.cpp:42: lanes 3 of u16");
}

}  // namespace
