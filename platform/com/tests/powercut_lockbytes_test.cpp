// The simulated disk of the power-cut tests: what a cut keeps of the writes since the last
// flush, and that nothing sent after the cut arrives.
#include <gtest/gtest.h>

#include <set>

#include "platform/testing/powercut.h"

namespace {

using qv::testing::PowerCutLockBytes;
using qv::testing::PowerSupply;

void Write(ILockBytes *lb, uint64_t offset, size_t count, uint8_t value) {
  std::vector<uint8_t> bytes(count, value);
  ULARGE_INTEGER at;
  at.QuadPart = offset;
  ULONG put = 0;
  ASSERT_EQ(lb->WriteAt(at, bytes.data(), static_cast<ULONG>(count), &put), S_OK);
  ASSERT_EQ(put, count);
}

// The ranges of bytes equal to value in image.
std::vector<std::pair<size_t, size_t>> Runs(const std::vector<uint8_t> &image, uint8_t value) {
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = 0; i < image.size(); ++i) {
    if (image[i] != value) continue;
    size_t j = i;
    while (j < image.size() && image[j] == value) ++j;
    runs.push_back({i, j});
    i = j;
  }
  return runs;
}

}  // namespace

TEST(PowerCutLockBytes, ACutKeepsEachPendingWriteWholeDroppedOrTornAtASector) {
  std::set<std::pair<size_t, size_t>> seen;
  int dropped = 0;
  for (uint64_t seed = 0; seed < 400; ++seed) {
    auto *lb = new PowerCutLockBytes(std::make_shared<PowerSupply>(), std::vector<uint8_t>(4096));
    Write(lb, 300, 2000, 0xAA);  // sectors 0 to 4, boundaries 512 to 2048 inside
    Write(lb, 2600, 100, 0xBB);  // inside sector 5: never torn
    const auto image = lb->Recover(seed);
    EXPECT_EQ(image, lb->Recover(seed)) << "seed " << seed;
    ASSERT_EQ(image.size(), 4096u);
    const auto a = Runs(image, 0xAA), b = Runs(image, 0xBB);
    ASSERT_LE(a.size(), 1u) << "seed " << seed;
    dropped += a.empty();
    if (!a.empty()) {
      const auto [from, to] = a[0];
      seen.insert(a[0]);
      EXPECT_TRUE(from == 300 || from % 512 == 0) << "seed " << seed;
      EXPECT_TRUE(to == 2300 || to % 512 == 0) << "seed " << seed;
      EXPECT_TRUE(from == 300 || to == 2300) << "seed " << seed;
    }
    EXPECT_TRUE(b.empty() || (b[0].first == 2600 && b[0].second == 2700)) << "seed " << seed;
    lb->Release();
  }
  EXPECT_GT(dropped, 0);
  // Whole, and each of the four cuts kept from either side.
  EXPECT_TRUE(seen.count({300, 2300}));
  for (size_t cut : {512, 1024, 1536, 2048}) {
    EXPECT_TRUE(seen.count({300, cut})) << cut;
    EXPECT_TRUE(seen.count({cut, 2300})) << cut;
  }
}

TEST(PowerCutLockBytes, AFlushIsDurableAndNothingAfterTheCutArrives) {
  auto power = std::make_shared<PowerSupply>(4);  // the fourth event is lost, and all after
  auto *lb = new PowerCutLockBytes(power, {});
  Write(lb, 0, 1024, 1);
  ASSERT_EQ(lb->Flush(), S_OK);
  Write(lb, 0, 512, 2);
  Write(lb, 512, 512, 3);  // event 4: the power is gone
  ASSERT_EQ(lb->Flush(), S_OK);
  EXPECT_FALSE(power->On());
  EXPECT_EQ(power->Flushes(), std::vector<uint64_t>{2});
  // Reads still see the cache.
  uint8_t byte = 0;
  ULARGE_INTEGER at;
  at.QuadPart = 600;
  ASSERT_EQ(lb->ReadAt(at, &byte, 1, nullptr), S_OK);
  EXPECT_EQ(byte, 3);
  std::set<std::vector<uint8_t>> images;
  for (uint64_t seed = 0; seed < 64; ++seed) images.insert(lb->Recover(seed));
  std::vector<uint8_t> flushed(1024, 1), second = flushed;
  std::fill(second.begin(), second.begin() + 512, 2);
  EXPECT_EQ(images, (std::set<std::vector<uint8_t>>{flushed, second}));
  lb->Release();
}
