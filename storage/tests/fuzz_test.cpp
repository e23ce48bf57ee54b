// Damaged files: seeded random mutations of a valid file never crash the reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "storage/testing/fuzz_walk.h"
#include "storage/tests/stgtest_util.h"

using namespace zeltest;

TEST(CompoundFuzz, RandomMutationsOpenAndWalkSafely) {
  auto *lb = new MemLockBytes();
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorageOnLockBytes(lb, STGM_READWRITE | STGM_TRANSACTED, 0, &stg), S_OK);
  Tree want;
  FillTree(stg, 3, &want);
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  FillTree(stg, 4, &want);
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  stg->Release();
  const std::vector<uint8_t> good = lb->data;
  lb->Release();
  // The file seeds the libFuzzer target's corpus when asked for.
  if (const char *seeds = std::getenv("QV_FUZZ_SEED_DIR")) {
    std::ofstream(std::string(seeds) + "/tree.zeltvo", std::ios::binary)
        .write(reinterpret_cast<const char *>(good.data()),
               static_cast<std::streamsize>(good.size()));
  }
  EXPECT_EQ(FuzzOpenAndWalk(good.data(), good.size()), 3);
  int opened = 0;

  std::mt19937 rng(1234);
  // Mutations land mostly in the header, the tables and the map, where they matter.
  std::vector<size_t> hot = {128, 148, 152, 156, 160, 164, 172, 176, 184, 248, 264, 344};
  for (int iter = 0; iter < 2000; ++iter) {
    std::vector<uint8_t> bytes = good;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      size_t at;
      switch (rng() % 3) {
        case 0:
          at = hot[rng() % hot.size()] + rng() % 16;
          break;
        default:
          at = rng() % bytes.size();
      }
      switch (rng() % 4) {
        case 0:
          bytes[at] = static_cast<uint8_t>(rng());
          break;
        case 1:
          bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
          break;
        case 2:
          if (at + 4 <= bytes.size()) {
            uint32_t v = rng() % 4 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng() % 300);
            std::memcpy(&bytes[at & ~size_t{3}], &v, 4);
          }
          break;
        default:
          bytes.resize(at);
          if (bytes.empty()) bytes.push_back(0);
      }
    }
    opened += FuzzOpenAndWalk(bytes.data(), bytes.size()) > 0;
  }
  // Many damaged files still open, so their tables and chains were walked.
  EXPECT_GT(opened, 200);
}
