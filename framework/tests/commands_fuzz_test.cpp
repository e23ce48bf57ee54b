// Damaged hotkey entries: seeded random mutations of valid entries never crash the reader
// nor give fields over the limit.
#include <gtest/gtest.h>

#include <random>

#include "framework/fuzz/hotkey_check.h"

namespace {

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
      size_t at = text.empty() ? 0 : random() % text.size();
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
          if (!text.empty()) text.erase(at, 1 + random() % 16);
          break;
      }
    }
    fwfuzz::CheckHotkeyEntry(text);
  }
}

}  // namespace
