// The vector transforms against the plain scalar form they replaced, over many random blocks
// of every format: the same transformed bytes, the same exactness answer, the same samples.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "data/blocks/pack.h"

namespace {

using Bytes = std::vector<BYTE>;

// ---- The scalar reference: the planes built a byte slot at a time.

template <class U>
bool AllOnesExponent(U bits) {
  // Tests the exponent field alone, so infinities and NaNs of either sign and any payload answer
  // true.
  if constexpr (sizeof(U) == 4)
    return (bits & 0x7F800000u) == 0x7F800000u;
  else
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// Transposes 32 bytes into eight words: bit j of words[b] is bit b of bytes[j]. With bytes[3] =
// 0x05, bit 3 is set in words[0] and words[2].
void BytePlanes(const BYTE bytes[32], uint32_t words[8]) {
  for (int b = 0; b < 8; ++b) {
    uint32_t w = 0;
    for (int j = 0; j < 32; ++j) w |= uint32_t(bytes[j] >> b & 1) << j;
    words[b] = w;
  }
}
// Undoes BytePlanes by the same index rule, rebuilding each byte from one bit of each of the eight
// words.
void PlaneBytes(const uint32_t words[8], BYTE bytes[32]) {
  for (int j = 0; j < 32; ++j) {
    BYTE v = 0;
    for (int b = 0; b < 8; ++b) v |= BYTE((words[b] >> j & 1) << b);
    bytes[j] = v;
  }
}

template <class Sample>
struct Ref {
  static constexpr bool kInt = std::is_same_v<Sample, int16_t>;
  using U = std::conditional_t<sizeof(Sample) == 8, uint64_t, uint32_t>;
  // Differences of 16-bit samples lie in -65535..65535: 16 bits of magnitude and one of sign make
  // 17 planes, spread over three bytes.
  static constexpr int kPlanes = kInt ? 17 : int(8 * sizeof(Sample));
  static constexpr int kBytes = kInt ? 3 : int(sizeof(Sample));

  // Integer plane p holds bit p of the stored value, but floating planes run from the top bit
  // down: for float, byte 3 bit 7 is plane 0.
  static size_t Plane(int byte, int bit) {
    return kInt ? size_t(8 * byte + bit) : size_t(kPlanes - 1 - (8 * byte + bit));
  }

  // Stores each sample as its difference from the one before, then writes the bits plane by plane,
  // one 4-byte word per group of 32. The planes are written in full even when the answer is false.
  static bool Forward(const BYTE *src, size_t count, BYTE *transformed) {
    const size_t groups = (count + 31) / 32;
    // Rounded up to whole groups with zeros, so the places past count give 0 bits in every plane.
    std::vector<U> all(groups * 32, 0);
    bool exact = true;
    if constexpr (kInt) {
      int32_t previous = 0;
      for (size_t i = 0; i < count; ++i) {
        int16_t x;
        std::memcpy(&x, src + 2 * i, 2);
        int32_t d = int32_t(x) - previous;
        // The sign word is all ones for a negative difference, which makes the xor and subtraction
        // yield the magnitude. The sign then goes to bit 0: -3 is stored as 7 and +3 as 6.
        uint32_t sign = uint32_t(d >> 31);
        all[i] = (((uint32_t(d) ^ sign) - sign) << 1) | (sign & 1);
        previous = x;
      }
    } else {
      Sample previous = 0;
      for (size_t i = 0; i < count; ++i) {
        Sample x;
        std::memcpy(&x, src + i * sizeof(Sample), sizeof(Sample));
        U bits = std::bit_cast<U>(x);
        // NaN and infinity are stored as their own bits, and the next sample is taken relative to
        // 0, since a difference from either could not be undone.
        if (AllOnesExponent(bits)) {
          all[i] = bits;
          previous = 0;
          continue;
        }
        Sample d = x - previous;
        Sample back = d + previous;
        // A difference that overflows to infinity would be read back as a stored special value.
        // Comparing bits rather than values also catches -0.0 after 0.0, which comes back as +0.0.
        if (AllOnesExponent(std::bit_cast<U>(d)) || std::bit_cast<U>(back) != bits) exact = false;
        all[i] = std::bit_cast<U>(d);
        previous = x;
      }
    }
    for (size_t g = 0; g < groups; ++g) {
      for (int k = 0; k < kBytes; ++k) {
        BYTE bytes[32];
        // Sample i of a group sits at bit i for integers and at bit 31 - i for floating samples.
        for (int i = 0; i < 32; ++i) bytes[kInt ? i : 31 - i] = BYTE(all[g * 32 + i] >> (8 * k));
        uint32_t words[8];
        BytePlanes(bytes, words);
        for (int b = 0; b < 8 && 8 * k + b < kPlanes; ++b)
          std::memcpy(transformed + (Plane(k, b) * groups + g) * 4, &words[b], 4);
      }
    }
    return exact;
  }

  static void Inverse(const BYTE *transformed, size_t count, BYTE *dst) {
    const size_t groups = (count + 31) / 32;
    std::vector<U> all(groups * 32, 0);
    for (size_t g = 0; g < groups; ++g) {
      for (int k = 0; k < kBytes; ++k) {
        // Zeroed because the third integer byte fills just words[0]; the other seven must add no
        // bits.
        uint32_t words[8] = {};
        for (int b = 0; b < 8 && 8 * k + b < kPlanes; ++b)
          std::memcpy(&words[b], transformed + (Plane(k, b) * groups + g) * 4, 4);
        BYTE bytes[32];
        PlaneBytes(words, bytes);
        for (int i = 0; i < 32; ++i) all[g * 32 + i] |= U(bytes[kInt ? i : 31 - i]) << (8 * k);
      }
    }
    if constexpr (kInt) {
      uint32_t previous = 0;
      for (size_t i = 0; i < count; ++i) {
        uint32_t d = all[i] >> 1;
        if (all[i] & 1) d = 0u - d;
        // Truncated to 16 bits at each step, so arbitrary plane words wrap around instead of
        // growing out of the sample range.
        previous = uint32_t(uint16_t(previous + d));
        int16_t x = int16_t(uint16_t(previous));
        std::memcpy(dst + i * 2, &x, 2);
      }
    } else {
      Sample previous = 0;
      for (size_t i = 0; i < count; ++i) {
        Sample x;
        // The exponent pattern alone marks a value stored whole, so the reset of previous here
        // must mirror the one in Forward.
        if (AllOnesExponent(all[i])) {
          x = std::bit_cast<Sample>(all[i]);
          previous = 0;
        } else {
          x = std::bit_cast<Sample>(all[i]) + previous;
          previous = x;
        }
        std::memcpy(dst + i * sizeof(Sample), &x, sizeof(Sample));
      }
    }
  }
};

// ---- Random blocks: noise, smooth traces, runs, and floats with NaN, infinity and values
// whose differences lose bits.

template <class Sample>
std::vector<Sample> RandomSamples(std::mt19937 &rng, size_t count) {
  std::vector<Sample> s(count);
  const int kind = int(rng() % 4);
  double level = 0;
  for (size_t i = 0; i < count; ++i) {
    if constexpr (std::is_same_v<Sample, int16_t>) {
      switch (kind) {
        case 0:
          s[i] = int16_t(rng());
          break;
        case 1:
          s[i] = int16_t(rng() % 2 ? 32767 : -32768);
          break;
        case 2:
          // The test of i keeps the first sample from reading s[-1]; later ones repeat their
          // neighbour seven times in eight.
          s[i] = i && rng() % 8 ? s[i - 1] : int16_t(rng());
          break;
        default:
          level += double(int(rng() % 21) - 10);
          s[i] = int16_t(int(level) % 30000);
      }
    } else {
      using U = std::conditional_t<sizeof(Sample) == 8, uint64_t, uint32_t>;
      switch (kind) {
        case 0: {
          // Two shifts of 16, because one shift by 32 is undefined for a 32-bit U. For float the
          // second draw drops out; for double it fills the upper half.
          U bits = U(rng()) | U(rng()) << 16 << 16;
          s[i] = std::bit_cast<Sample>(bits);
          break;
        }
        case 1: {
          const Sample special[] = {std::numeric_limits<Sample>::infinity(),
                                    -std::numeric_limits<Sample>::infinity(),
                                    std::numeric_limits<Sample>::quiet_NaN(),
                                    std::numeric_limits<Sample>::denorm_min(),
                                    Sample(-0.0),
                                    std::numeric_limits<Sample>::max(),
                                    Sample(1.5)};
          s[i] = rng() % 3 ? Sample(int(rng() % 200) - 100) * Sample(0.125)
                           : special[rng() % std::size(special)];
          break;
        }
        case 2:
          s[i] = i && rng() % 8 ? s[i - 1] : Sample(int(rng() % 1000));
          break;
        default:
          level += double(int(rng() % 21) - 10) * 0.0625;
          s[i] = Sample(level);
      }
    }
  }
  return s;
}

size_t RandomCount(std::mt19937 &rng) {
  switch (rng() % 4) {
    case 0:
      return rng() % 70;
    case 1:
      return (rng() % 500) * 32 + rng() % 3;  // around whole groups
    case 2:
      return Pack::kMaxSamples - rng() % 40;
    default:
      return rng() % (Pack::kMaxSamples + 1);
  }
}

template <class Munger>
void CheckMatchesReference(uint32_t seed) {
  using Sample = typename Munger::Sample;
  std::mt19937 rng(seed);
  for (int round = 0; round < 300; ++round) {
    const size_t count = std::min<size_t>(RandomCount(rng), Pack::kMaxSamples);
    const std::vector<Sample> s = RandomSamples<Sample>(rng, count);
    const DWORD raw = DWORD(count * sizeof(Sample));
    // Samples at an odd address: the transforms take any alignment.
    Bytes source(raw + 1);
    // An empty vector may give a null data pointer, which memcpy must not be handed even for zero
    // bytes.
    if (raw) std::memcpy(source.data() + 1, s.data(), raw);
    Bytes blob(16 + raw, 0);
    // The first word counts the bytes after itself: 12 more of header, then the samples.
    Pack::SetBlobWord(blob.data(), 0, raw + 12);
    Munger m(blob.data());

    const size_t t = Munger::Transformed(raw);
    // The 0xEE fill exposes any transformed byte that Forward leaves unwritten.
    Bytes expected(t, 0), got(t, 0xEE);
    const bool exact = Ref<Sample>::Forward(source.data() + 1, count, expected.data());
    const HRESULT hr = m.Forward(raw, source.data() + 1, got.data());
    ASSERT_EQ(hr, exact ? S_OK : S_FALSE) << "count " << count << " round " << round;
    ASSERT_EQ(got, expected) << "count " << count << " round " << round;

    // Inverse of the forward planes, and of arbitrary plane words (bits past the count too).
    Bytes planes = expected;
    if (rng() % 2)
      for (auto &b : planes) b = BYTE(rng());
    // The extra leading byte puts the samples at an odd address and, being part of the comparison
    // below, shows a write just before the destination.
    Bytes want(raw + 1, 0x5A), back(raw + 1, 0x5A);
    Ref<Sample>::Inverse(planes.data(), count, want.data() + 1);
    m.Inverse(raw, back.data() + 1, planes.data());
    ASSERT_EQ(std::memcmp(want.data(), back.data(), raw + 1), 0)
        << "count " << count << " round " << round;
  }
}

TEST(TransformEquivalence, Int16MatchesTheScalarForm) {
  CheckMatchesReference<Pack::Int16Munger>(11);
}
TEST(TransformEquivalence, FloatMatchesTheScalarForm) {
  CheckMatchesReference<Pack::FloatMunger>(12);
}
TEST(TransformEquivalence, DoubleMatchesTheScalarForm) {
  CheckMatchesReference<Pack::DoubleMunger>(13);
}

}  // namespace
