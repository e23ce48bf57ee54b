/*
 * Keeps bits in 32-bit words and walks over the set ones with a cursor made of a word and a bit
 * index. FirstSet starts a walk and NextSet resumes behind the cursor, both through ScanFrom.
 * Toggle grows the words on demand, whereas Test only looks.
 */
#include "controls/grid/bitfield.h"

#include <algorithm>
#include <limits>

namespace {

int RoundUp(int words) {
  return (words + TBitField::Granularity - 1) / TBitField::Granularity * TBitField::Granularity;
}

}  // namespace

TBitField::TBitField(int expectedBits) {
  if (expectedBits <= 0) expectedBits = 128;
  // 128 bits need 4 words, which Reserve rounds up to 32, room for 1024 bits.
  Reserve(static_cast<int>((static_cast<int64_t>(expectedBits) + 31) / 32));
}

TBitField::TBitField(Empty) {}

TBitField::~TBitField() { delete[] words; }

void TBitField::Reserve(int n) {
  if (n <= wordCount) return;
  // Stay clear of int overflow for absurd requests: the grid's rows are ints.
  constexpr int most = std::numeric_limits<int>::max() / 32 / Granularity * Granularity;
  int count = std::min(RoundUp(std::min(n, most)), most);
  auto *grown = new uint32_t[count]();
  std::copy(words, words + wordCount, grown);
  delete[] words;
  words = grown;
  wordCount = count;
}

bool TBitField::Toggle(int bit) {
  if (bit < 0) return false;
  Reserve(bit / 32 + 1);
  words[bit / 32] ^= 1u << (bit % 32);
  return Test(bit);
}

bool TBitField::Test(int bit) const {
  return bit >= 0 && bit / 32 < wordCount && (words[bit / 32] >> (bit % 32) & 1u) != 0;
}

int TBitField::ScanFrom(int word, int bit) {
  for (; word < wordCount; ++word, bit = 0) {
    // Shifting right and back left clears the bits below the starting one, so they are not found
    // again.
    uint32_t rest = bit < 32 ? words[word] >> bit << bit : 0;
    if (rest != 0) {
      cursorWord = word;
      cursorBit = __builtin_ctz(rest);
      return word * 32 + cursorBit;
    }
  }
  // A finished walk parks the cursor behind the last word.
  cursorWord = wordCount;
  cursorBit = 0;
  return -1;
}

int TBitField::FirstSet() {
  cursorWord = 0;
  cursorBit = 0;
  return ScanFrom(0, 0);
}

int TBitField::NextSet() {
  int word = cursorWord, bit = cursorBit + 1;
  if (bit == 32) {
    ++word;
    bit = 0;
  }
  return ScanFrom(word, bit);
}
