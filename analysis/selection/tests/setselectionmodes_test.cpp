// The time display word, the time view templates and the spin buttons' acceleration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/selection/setselectionmodes.h"

namespace {

using namespace SetSelection;

TEST(SetSelectionModes, ModesFromTheTimeDisplayWord) {
  EXPECT_EQ(ModeIndexOfTimeDisplay(0x80000001, 0), 1);
  EXPECT_EQ(ModeIndexOfTimeDisplay(2, 1), 0);
  EXPECT_EQ(ModeIndexOfTimeDisplay(0x40000003, 1), 2);
  EXPECT_EQ(ModeIndexOfTimeDisplay(0x104, 2), 2);  // only the low byte counts
  EXPECT_TRUE(AsSecondsDefaultOf(0x80000002));
  EXPECT_FALSE(AsSecondsDefaultOf(0x40000002));
  EXPECT_TRUE(ClockFlagOf(0x40000003));
  EXPECT_EQ(std::u16string(TimeViewTemplate(0, true)), u"STARTOFBLOCKVIEWSECS");
  EXPECT_EQ(std::u16string(TimeViewTemplate(2, false)), u"TIMEOFDAYVIEWHMS");
  EXPECT_EQ(std::u16string(TimeViewTemplate(1, false)), u"STARTOFFILEVIEWHMS");
}

TEST(SetSelectionModes, TwentyQuickSpinsStepFourteenTicksThenFive) {
  SpinAccelerator spin;
  std::vector<LONGLONG> steps;
  for (int i = 0; i < 20; ++i) steps.push_back(spin.Step(DWORD(10000 + 50 * i), 1));
  std::vector<LONGLONG> expected(14, 1);
  expected.resize(20, 5);
  EXPECT_EQ(steps, expected);
  // A pause restarts the count; the sign of the step is kept.
  EXPECT_EQ(spin.Step(10000 + 50 * 19 + 100, -1), -1);
  EXPECT_EQ(spin.count, 1);
}

TEST(SetSelectionModes, TheFactorDoublesEveryFifteenRepeats) {
  SpinAccelerator spin;
  std::vector<LONGLONG> at;
  for (int i = 1; i <= 75; ++i) {
    LONGLONG s = spin.Step(DWORD(i * 10), 1);
    if (i == 14 || i == 15 || i == 29 || i == 30 || i == 45 || i == 60 || i == 75) at.push_back(s);
  }
  EXPECT_EQ(at, (std::vector<LONGLONG>{1, 5, 5, 10, 20, 40, 80}));
  // The clock wrapping keeps counting repeats.
  SpinAccelerator wrap;
  wrap.Step(0xFFFFFFF0u, 1);
  wrap.Step(0x10u, 1);
  EXPECT_EQ(wrap.count, 2);
}

}  // namespace
