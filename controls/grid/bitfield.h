// A growable set of bits with a cursor over the set ones; holds a grid's selected rows.
#pragma once

#include <cstdint>

class TBitField {
 public:
  // Room for at least expectedBits bits (128 when 0), in whole steps of the granularity.
  explicit TBitField(int expectedBits = 0);
  // An empty set that grows on first use (open-ended grids).
  struct Empty {};
  explicit TBitField(Empty);
  ~TBitField();
  TBitField(const TBitField &) = delete;
  TBitField &operator=(const TBitField &) = delete;

  // Flips the bit (growing the set as needed); its new state.
  bool Toggle(int bit);
  // False for a negative bit or one beyond the words.
  bool Test(int bit) const;
  // The first set bit from the start, or -1; the cursor rests on it.
  int FirstSet();
  // The next set bit after the cursor, or -1. Clearing the bit under the cursor is safe.
  int NextSet();
  // Grows to at least words words, rounded up to the granularity; keeps the bits.
  void Reserve(int words);

  int WordCount() const { return wordCount; }
  int Capacity() const { return wordCount * 32; }

  static constexpr int Granularity = 32;

 private:
  int ScanFrom(int word, int bit);

  uint32_t *words = nullptr;
  int wordCount = 0;
  int cursorWord = 0;
  int cursorBit = 0;
};
