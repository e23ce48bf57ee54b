// Damaged message forms: seeded random mutations of valid forms never crash a load, and a
// load that fails leaves the message as it was.
#include <fstream>
#include <random>

#include "framework/fuzz/block_container.h"
#include "framework/fuzz/message_load_check.h"
#include "framework/views/placement.h"
#include "framework/testing/messaging_fixtures.h"
#include "storage/testing/persist_fixtures.h"

namespace {

using bstest::Bytes;

std::vector<std::string> Seeds() {
  auto stream = [](BYTE kind, const Bytes &body) {
    Bytes b;
    b.u8(kind).u32(ZEL::kMagic).u32(2).u32(0).u32(0);
    return b.s + body.s;
  };
  const GUID space = qv::MakeGuid("{5A1E0C3B-7F00-4D2A-9E11-0000000000F2}");
  return {
      stream(0, Bytes().u16(1).u32(0x80010026).u32(0x80020).u32(0)),
      stream(0, Bytes().u16(1).u32(0x40010003).guid(space).u32(0x41).u32(0x00010005).u32(9).u32(0)),
      stream(1, Bytes().u32(3).u32(0x800C0005).u32(0x200001)),
      stream(2, Bytes().u16(1).u32(0x80040002).u32(0x1).u32(0).u32(3).u32(12)),
  };
}

class MessageFuzz : public fwtest::FrameworkTest {};

TEST_F(MessageFuzz, RandomMutationsLoadSafely) {
  ASSERT_TRUE(
      SUCCEEDED(VEK::GetClassRegistry()->RegisterClassObject(&fwtest::TheContainerClass())));
  const std::vector<std::string> seeds = Seeds();
  // The seeds of the libFuzzer target's corpus, when asked for.
  if (const char *dir = std::getenv("QV_FUZZ_SEED_DIR")) {
    for (size_t i = 0; i < seeds.size(); ++i)
      std::ofstream(std::string(dir) + "/message" + std::to_string(i), std::ios::binary)
          << seeds[i];
  }
  for (const std::string &s : seeds)
    EXPECT_TRUE(
        fwtest::LoadLeavesMessageWhole(reinterpret_cast<const uint8_t *>(s.data()), s.size()));
  std::mt19937 rng(31);
  for (int iter = 0; iter < 3000; ++iter) {
    std::string bytes = seeds[rng() % seeds.size()];
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 3) {
        case 0:  // a byte of the body changed
          if (bytes.size() > 17) bytes[17 + rng() % (bytes.size() - 17)] = char(rng());
          break;
        case 1:  // cut short
          bytes.resize(1 + rng() % bytes.size());
          break;
        default:  // a 32-bit value replaced at a 4-byte boundary of the body
          if (bytes.size() > 21) {
            size_t at = 17 + 2 + 4 * (rng() % ((bytes.size() - 21) / 4 + 1));
            DWORD v = rng();
            if (at + 4 <= bytes.size()) bytes.replace(at, 4, reinterpret_cast<const char *>(&v), 4);
          }
      }
    }
    ASSERT_TRUE(fwtest::LoadLeavesMessageWhole(reinterpret_cast<const uint8_t *>(bytes.data()),
                                               bytes.size()))
        << "iteration " << iter;
  }
}

}  // namespace
