// Every compiled SIMD target of the transforms against the others: the vector widths take
// different paths (a step shorter than a group, a last step past the groups), so each
// target the processor runs must give the same planes, exactness and samples.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <random>
#include <vector>

#include "data/blocks/pack.h"

namespace {

using Bytes = std::vector<BYTE>;

struct Result {
  Bytes transformed;
  HRESULT forward;
  Bytes samples;  // Inverse of transformed
  Bytes random;   // Inverse of random plane words (bits past the count included)
  bool operator==(const Result &) const = default;
};

template <class Munger>
Result Run(const Bytes &samples, const Bytes &noise) {
  const DWORD raw = DWORD(samples.size());
  Bytes blob(16, 0);
  Pack::SetBlobWord(blob.data(), 0, raw + 12);
  Munger m(blob.data());
  Result r;
  r.transformed.assign(Munger::Transformed(raw), 0xEE);
  r.forward = m.Forward(raw, samples.data(), r.transformed.data());
  r.samples.assign(raw, 0x5A);
  r.random.assign(raw, 0x5A);
  m.Inverse(raw, r.samples.data(), r.transformed.data());
  m.Inverse(raw, r.random.data(), noise.data());
  return r;
}

// Random bits, with the exponent of one floating sample in eight set to all ones (NaN and
// infinity) and runs of equal samples.
template <class Munger>
Bytes Samples(std::mt19937 &rng, size_t count) {
  const size_t size = Munger::kSampleSize;
  Bytes b(count * size);
  for (auto &v : b) v = BYTE(rng());
  for (size_t i = 1; i < count; ++i) {
    if (rng() % 4 == 0) std::memcpy(&b[i * size], &b[(i - 1) * size], size);
    if (size > 2 && rng() % 8 == 0) {
      b[i * size + size - 1] |= 0x7F;
      b[i * size + size - 2] |= size == 4 ? 0x80 : 0xF0;
    }
  }
  return b;
}

template <class Munger>
void CheckTargetsAgree(uint32_t seed) {
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  std::mt19937 rng(seed);
  // Around a step of 16, 32 and 64 samples, odd and even group counts, the largest block.
  const size_t counts[] = {0,  1,  15, 16, 17,  31,  32,  33,   48,    63,   64,
                           65, 95, 96, 97, 127, 160, 161, 1000, 15999, 16000};
  for (size_t count : counts) {
    const Bytes samples = Samples<Munger>(rng, count);
    Bytes noise(Munger::Transformed(DWORD(samples.size())));
    for (auto &v : noise) v = BYTE(rng());
    hwy::SetSupportedTargetsForTest(targets.front());
    const Result want = Run<Munger>(samples, noise);
    for (int64_t target : targets) {
      hwy::SetSupportedTargetsForTest(target);
      EXPECT_TRUE(Run<Munger>(samples, noise) == want)
          << hwy::TargetName(target) << " differs from " << hwy::TargetName(targets.front())
          << " at " << count << " samples";
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

TEST(TransformTargets, EveryTargetGivesTheSameResult) {
  CheckTargetsAgree<Pack::Int16Munger>(21);
  CheckTargetsAgree<Pack::FloatMunger>(22);
  CheckTargetsAgree<Pack::DoubleMunger>(23);
}

}  // namespace
