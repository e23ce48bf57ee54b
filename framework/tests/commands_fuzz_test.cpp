// Damaged hotkey entries and "MenuSettings" streams: seeded random mutations of valid input
// never crash the readers nor give fields over the limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "framework/fuzz/hotkey_check.h"
#include "framework/fuzz/command_settings_check.h"

namespace {

// The fixed generator seed makes each run produce the same texts, so a failing round can be
// repeated. The three seed texts take turns, which gives 1000 rounds for each.
TEST(CommandFuzz, RandomMutationsOfHotkeyEntriesReadSafely) {
  const std::u16string seeds[] = {
      u"5832713#x#Menus#file|save^save_1#rest",
      u"1e400#x#Menus#p",
      u"4294967295#" + std::u16string(600, u's') + u"#Menus#" + std::u16string(600, u'p'),
  };
  const char16_t alphabet[] = u"#0123456789.eE-+infa|^&M\0";
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::u16string text = seeds[round % 3];
    int edits = 1 + int(random() % 8);
    for (int e = 0; e < edits; ++e) {
      // An emptied text gives position 0, which avoids a modulo by zero. Insertion still works
      // there, while replacing and erasing are skipped.
      size_t at = text.empty() ? 0 : random() % text.size();
      // Three draws in four come from the alphabet, the rest from the whole 16-bit range. The
      // subtraction drops just the terminator the compiler adds, so the NUL written at the end of
      // the alphabet can be drawn too.
      char16_t c = random() % 4 ? alphabet[random() % (sizeof alphabet / 2 - 1)]
                                : char16_t(random() % 0x10000);
      switch (random() % 3) {
        case 0:
          if (!text.empty()) text[at] = c;
          break;
        case 1:
          text.insert(text.begin() + at, c);
          break;
        default:
          // The count may run past the end, and erase then stops at the end of the text.
          if (!text.empty()) text.erase(at, 1 + random() % 16);
          break;
      }
    }
    fwfuzz::CheckHotkeyEntry(text);
  }
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, which
// the table test below rejects before it checks any count.
std::string SeedBytes(const char *name) {
  std::ifstream in(std::filesystem::path(QV_MENUSETTINGS_SEEDS) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CommandFuzz, DamagedMenuSettingsKeepTheEntriesReadSoFar) {
  struct Case {
    const char *seed;
    size_t entries;
  } cases[] = {
      {"valid21", 2},  {"version8", 2},  {"tag1", 0},         {"short", 1},
      {"version3", 0}, {"hugecount", 1}, {"unknownclass", 1},
  };
  for (const Case &c : cases) {
    std::string bytes = SeedBytes(c.seed);
    ASSERT_FALSE(bytes.empty()) << c.seed;
    EXPECT_EQ(fwfuzz::CheckMenuSettings(bytes), c.entries) << c.seed;
  }
}

TEST(CommandFuzz, RandomMutationsOfMenuSettingsReadSafely) {
  const std::string seeds[] = {SeedBytes("valid21"), SeedBytes("version8"), SeedBytes("hugecount")};
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = seeds[round % 3];
    int edits = 1 + int(random() % 6);
    // Erasing can empty the stream before the edits are used up. The loop then stops, since a
    // position modulo size zero is undefined, and the empty stream still goes to the reader.
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0:
          bytes[at] = char(random());
          break;
        case 1:
          bytes[at] = char(0xFF);
          break;
        case 2:
          bytes.insert(bytes.begin() + at, char(random()));
          break;
        default:
          bytes.erase(at, 1 + random() % 8);
          break;
      }
    }
    fwfuzz::CheckMenuSettings(bytes);
  }
}

}  // namespace
