// The SIMD kernels against their scalar forms, bit for bit: every 16-bit sample under the
// scalings the channels use, and the scan for the first value beyond a limit at every place
// in and after the vector width.
#include "data/enums/enumkernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

TEST(EnumKernels, ScaledConversionMatchesTheScalarFormForEverySample) {
  std::vector<int16_t> samples(65536 + 7);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(uint16_t(i * 40503u));
  const struct {
    double offset, scale;
  } cases[] = {{0, 1.0 / 3200}, {-2048.5, 0.1}, {17, -3.3e-7}, {0.25, 1e30}, {1e300, 1e10}};
  std::vector<float> out(samples.size());
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " " << c.scale);
    // From an odd start, so that the tail and unaligned loads are both taken.
    EnumKernels::ScaledInt16ToFloat(samples.data() + 1, samples.size() - 1, c.offset, c.scale,
                                    out.data());
    for (size_t i = 1; i < samples.size(); ++i) {
      const float want = float((double(samples[i]) + c.offset) * c.scale);
      ASSERT_EQ(std::memcmp(&out[i - 1], &want, sizeof want), 0) << "sample " << samples[i];
    }
  }
}

TEST(EnumKernels, FirstBeyondFindsTheFirstValueOutsideTheLimit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const bool above : {true, false}) {
    const float outside = above ? 5.0f : -5.0f;
    for (size_t count : {size_t(0), size_t(1), size_t(7), size_t(37)}) {
      for (size_t at = 0; at <= count; ++at) {
        SCOPED_TRACE(testing::Message() << above << " " << count << " " << at);
        std::vector<float> values(count, 1.0f);
        for (size_t i = 0; i < at; ++i) values[i] = i % 3 ? nan : (above ? 1.0f : 1.5f);
        if (at < count) values[at] = outside;
        if (at + 1 < count) values[at + 1] = outside;
        EXPECT_EQ(EnumKernels::FirstBeyond(values.data(), count, 1.25f, above), at);
      }
    }
  }
  // The limit itself is not beyond it.
  const float edge[] = {2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f};
  EXPECT_EQ(EnumKernels::FirstBeyond(edge, 10, 2.0f, true), 10u);
  EXPECT_EQ(EnumKernels::FirstBeyond(edge, 10, 2.0f, false), 10u);
}

}  // namespace
