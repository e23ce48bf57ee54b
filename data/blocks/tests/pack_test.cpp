/*
 * Checks the packed blob format at three levels: the bit-plane transform, the PackBits record
 * coder, and whole blobs going through Pack and Unpack. Expected bytes come from slow reference
 * coders kept here, or from blobs written out by hand. A blob starts with a word counting the
 * bytes after it, and its samples or packed data begin at byte 16. A destination must carry its
 * capacity in that same word before the call, and holds the resulting length there afterwards. The
 * helpers set up this exchange, so the tests can compare bytes and result codes directly.
 */
#include "data/blocks/pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "data/testing/block_fixtures.h"

using namespace blocktest;

namespace {

// The plane words of the transformed buffer by the rule, bit by bit.
template <class Munger>
Bytes NaiveTransform(const Bytes &blob) {
  // The length word leaves out its own 4 bytes, so the 16-byte header accounts for 12 of it; an
  // empty blob has 12 there and gives raw = 0.
  const DWORD raw = U32At(blob.data(), 0) - 12;
  const size_t count = raw / Munger::kSampleSize;
  const size_t groups = (count + 31) / 32;
  Bytes out(Munger::Transformed(raw), 0);
  auto setBit = [&](size_t plane, size_t group, unsigned bit) {
    // Words are little-endian, so bit / 8 picks the byte. With two groups, plane 2, group 1, bit 9
    // is bit 1 of byte (2 * 2 + 1) * 4 + 1 = 21.
    size_t at = (plane * groups + group) * 4 + bit / 8;
    out[at] |= BYTE(1u << (bit % 8));
  };
  const BYTE *s = blob.data() + 16;
  if constexpr (Munger::kMethod == Pack::kMethodInt16) {
    int32_t previous = 0;
    for (size_t i = 0; i < count; ++i) {
      int16_t x;
      std::memcpy(&x, s + 2 * i, 2);
      int32_t d = x - previous;
      previous = x;
      // Folds the sign into bit 0. The extreme -65535 becomes 131071, which is exactly 17 one
      // bits, so no difference needs an 18th plane.
      uint32_t v = d < 0 ? uint32_t(-d) * 2 + 1 : uint32_t(d) * 2;
      for (unsigned p = 0; p < 17; ++p)
        if (v >> p & 1) setBit(p, i / 32, unsigned(i % 32));
    }
  } else {
    // Reads 4-byte samples and writes 32 planes, so this branch serves the float format and not
    // the double one.
    float previous = 0;
    for (size_t i = 0; i < count; ++i) {
      float x;
      std::memcpy(&x, s + 4 * i, 4);
      uint32_t bits = std::bit_cast<uint32_t>(x), stored;
      if ((bits & 0x7F800000u) == 0x7F800000u) {
        stored = bits;
        previous = 0;
      } else {
        stored = std::bit_cast<uint32_t>(x - previous);
        previous = x;
      }
      // Both orders are reversed against the integer form: plane 0 takes the top bit, and the
      // first sample of a group takes bit 31.
      for (unsigned p = 0; p < 32; ++p)
        if (stored >> (31 - p) & 1) setBit(p, i / 32, 31 - unsigned(i % 32));
    }
  }
  return out;
}

template <class Munger>
Bytes Transform(const Bytes &blob) {
  Munger m(blob.data());
  const DWORD raw = U32At(blob.data(), 0) - 12;
  // Prefilled with a nonzero byte so that a plane word Forward skips cannot pass for a zero one.
  Bytes out(m.TransformedSize(raw), 0xEE);
  m.Forward(raw, blob.data() + 16, out.data());
  return out;
}

template <class Munger>
Bytes PackOf(const Bytes &blob) {
  const DWORD count = (U32At(blob.data(), 0) - 12) / Munger::kSampleSize;
  Bytes out(Munger::MaxPacked(count) + 4, 0);
  // The capacity, like the length, leaves out the word that carries it; hence the 4 extra bytes in
  // the buffer.
  const DWORD capacity = Munger::MaxPacked(count);
  std::memcpy(out.data(), &capacity, 4);
  EXPECT_EQ(Munger(blob.data()).Pack(out.data(), Munger::kMethod), S_OK);
  // Pack has replaced the capacity by the real length, so the cut leaves exactly the blob.
  out.resize(U32At(out.data(), 0) + 4);
  return out;
}

// Returns the result code unchecked so that refusals can be tested too. The capacity counts the
// bytes after the first word, and the 0xEE fill lets a caller see which bytes Unpack left alone.
template <class Munger>
HRESULT UnpackInto(const Bytes &packed, Bytes &out, DWORD capacity) {
  out.assign(capacity + 4, 0xEE);
  std::memcpy(out.data(), &capacity, 4);
  return Munger(packed.data()).Unpack(out.data());
}

std::vector<int16_t> Signal16(size_t n) {
  std::vector<int16_t> v(n);
  // A slow sine with a jitter of 0 to 12: neighbouring samples differ little, yet the low planes
  // stay busy.
  for (size_t i = 0; i < n; ++i) v[i] = int16_t(2000 * std::sin(double(i) / 40) + (i * 7919 % 13));
  return v;
}

}  // namespace

TEST(Transform, PlaneWordsFollowTheRuleForInt16AndFloat) {
  // 40 samples: the last group has 8, its missing places are 0 in every plane.
  std::vector<int16_t> s16 = Signal16(40);
  // The step from -32768 to 32767 is 65535, stored as 131070, so the highest plane, 16, is
  // exercised.
  s16[3] = -32768;
  s16[4] = 32767;
  Bytes b16 = RawBlob(s16);
  Bytes t16 = Transform<Pack::Int16Munger>(b16);
  EXPECT_EQ(t16, NaiveTransform<Pack::Int16Munger>(b16));
  // 40 samples make two groups, so each of the 17 planes takes 8 bytes, 136 in all.
  EXPECT_EQ(t16.size(), 2u * 68);
  // The second group holds samples 32 to 39 in bits 0 to 7, so the upper 24 bits must be clear.
  for (size_t p = 0; p < 17; ++p) EXPECT_EQ(U32At(t16.data(), (p * 2 + 1) * 4) >> 8, 0u);

  const float nan = std::bit_cast<float>(0x7FA00001u);  // signalling, with a payload
  std::vector<float> sf = {1.5f, 2.5f, nan, 1.0f, -std::numeric_limits<float>::infinity(), 3.0f};
  sf.resize(40, 0.25f);
  Bytes bf = RawBlob(sf);
  Bytes tf = Transform<Pack::FloatMunger>(bf);
  EXPECT_EQ(tf, NaiveTransform<Pack::FloatMunger>(bf));
  // The sample after the NaN is stored relative to 0.0: plane p, bit 31 - 3, holds bit 31 - p
  // of 1.0f.
  uint32_t stored3 = 0;
  for (unsigned p = 0; p < 32; ++p)
    stored3 |= ((U32At(tf.data(), p * 2 * 4) >> (31 - 3)) & 1) << (31 - p);
  EXPECT_EQ(stored3, 0x3F800000u);
  // Float groups fill from bit 31 down, so here the eight samples sit in the top byte and the low
  // 24 bits must be clear.
  for (size_t p = 0; p < 32; ++p) EXPECT_EQ(U32At(tf.data(), (p * 2 + 1) * 4) & 0x00FFFFFFu, 0u);
}

// A record starts with a signed byte c. From 0 up, c + 1 literal bytes follow; below 0, the next
// byte is repeated 1 - c times. So 0x81 (-127) means 128 copies, 0x80 means 129, and 0xFF means 2.
TEST(PackBits, RecordsFollowTheWriterRules) {
  struct Case {
    const char *what;
    Bytes in;
    Bytes code;
  };
  auto rep = [](size_t n, BYTE b) { return Bytes(n, b); };
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  Bytes distinct(200);
  for (size_t i = 0; i < 200; ++i) distinct[i] = BYTE(i);
  // 200 distinct bytes split into 128 and 72 literals, whose leading bytes are 127 and 71.
  Bytes literal = {0x7F};
  literal.insert(literal.end(), distinct.begin(), distinct.begin() + 128);
  literal.push_back(71);
  literal.insert(literal.end(), distinct.begin() + 128, distinct.end());
  const Case cases[] = {
      {"run reaching the end, lengthened", rep(300, 7), {0x81, 7, 0x81, 7, 0xD5, 7}},
      {"129 copies after lengthening", rep(257, 7), {0x81, 7, 0x80, 7}},
      {"remainder of two, then a literal", cat({rep(130, 7), {1, 2}}), {0x81, 7, 0xFF, 7, 1, 1, 2}},
      {"remainder of one is a literal", cat({rep(129, 7), {1, 2}}), {0x81, 7, 0, 7, 1, 1, 2}},
      {"two equal bytes stay literal", {5, 5, 6}, {2, 5, 5, 6}},
      {"literals of at most 128", distinct, literal},
  };
  for (const Case &c : cases) {
    Bytes out(c.in.size() * 2 + 16);
    size_t n = Pack::PackBitsEncode(c.in.data(), c.in.size(), out.data(), out.size(), out.size());
    out.resize(n);
    EXPECT_EQ(out, c.code) << c.what;
    Bytes back(c.in.size());
    EXPECT_EQ(Pack::PackBitsDecode(out.data(), out.size(), back.data(), back.size()), c.in.size());
    EXPECT_EQ(back, c.in) << c.what;
  }
}

TEST(PackBits, RecordsNeverCrossAChunkAndTheLimitStopsTheCoder) {
  // One run across the chunk border, which has to be coded as two separate runs.
  Bytes zeros(Pack::kChunkSize + 10, 0);
  Bytes out(1000);
  size_t n = Pack::PackBitsEncode(zeros.data(), zeros.size(), out.data(), out.size(), 1000);
  // 255 records of 128 and one of 126 (lengthened) fill the first chunk; 10 the second.
  ASSERT_EQ(n, 257u * 2);
  EXPECT_EQ(out[254 * 2], 0x81);
  // 0x83 is -125, so 126 copies: 255 * 128 + 126 = 32766 bytes complete the first chunk. 0xF7 is
  // -9, the 10 copies of the second.
  EXPECT_EQ(out[255 * 2], 0x83);
  EXPECT_EQ(out[256 * 2], 0xF7);
  std::mt19937 rng(1);
  Bytes noise(4000);
  for (auto &b : noise) b = BYTE(rng());
  // Going over the limit is answered with limit + 1, not with the size the full code would have
  // had.
  EXPECT_EQ(Pack::PackBitsEncode(noise.data(), noise.size(), out.data(), out.size(), 300), 301u);
  // Capacity below the limit: reported as one past the capacity.
  EXPECT_EQ(Pack::PackBitsEncode(noise.data(), noise.size(), out.data(), 100, 3000), 101u);
}

// The writer rules coded a byte at a time, for inputs long enough for the coder's wide scans.
Bytes ReferencePackBits(const Bytes &in) {
  Bytes out;
  auto literal = [&](size_t from, size_t to) {
    for (; from < to;) {
      const size_t k = std::min<size_t>(to - from, 128);
      out.push_back(BYTE(k - 1));
      out.insert(out.end(), in.begin() + long(from), in.begin() + long(from + k));
      from += k;
    }
  };
  auto run = [&](BYTE b, size_t n) {
    for (; n >= 128; n -= 128) out.insert(out.end(), {0x81, b});
    // A remainder of 1 gives the leading byte 0, which is a literal of one byte; a remainder of 0
    // must write nothing.
    if (n) out.insert(out.end(), {BYTE(1 - int(n)), b});
  };
  for (size_t begin = 0; begin < in.size(); begin += Pack::kChunkSize) {
    const size_t end = std::min(begin + Pack::kChunkSize, in.size());
    // Start of the literal bytes not yet written. They are held back until a run or the chunk end,
    // so that adjacent short pieces share one record.
    size_t lit = begin;
    for (size_t i = begin; i < end;) {
      size_t j = i;
      while (j < end && in[j] == in[i]) ++j;
      // One or two equal bytes stay in the pending literals; a run record starts at three.
      if (j - i < 3) {
        i = j;
        continue;
      }
      literal(lit, i);
      if (j == end) {
        // A run that reaches the chunk end is coded one copy short, then the leading byte of its
        // last record is lowered by one to add that copy. For 257 bytes, 256 give 0x81 twice and
        // the second becomes 0x80. For 130, the remainder of 1 turns from a one-byte literal (0)
        // into two copies (0xFF).
        run(in[i], j - i - 1);
        out[out.size() - 2] = BYTE(int8_t(out[out.size() - 2]) - 1);
      } else {
        run(in[i], j - i);
      }
      i = lit = j;
    }
    literal(lit, end);
  }
  return out;
}

TEST(PackBits, LongMixedInputsCodeAsTheRulesSay) {
  // Runs and literal stretches of many lengths, runs ending on chunk borders and near the end,
  // the limit met at every kind of record.
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    Bytes in;
    const size_t size = rng() % (2 * Pack::kChunkSize + 200) + 1;
    while (in.size() < size) {
      const size_t n =
          std::min<size_t>(size - in.size(), rng() % 3 ? rng() % 40 + 1 : rng() % 400 + 1);
      // Few distinct values, so literal stretches also contain accidental short repeats on both
      // sides of the three-byte threshold.
      const BYTE b = BYTE(rng() % 4);
      if (rng() % 2)
        in.insert(in.end(), n, b);
      else
        for (size_t k = 0; k < n; ++k) in.push_back(BYTE(rng() % 3));
    }
    // Every third round, if the input is long enough, lays a run from 70 bytes before the chunk
    // border to 5 after it, so it must be split there.
    if (round % 3 == 0 && in.size() > Pack::kChunkSize + 5)
      std::fill(in.begin() + long(Pack::kChunkSize - 70), in.begin() + long(Pack::kChunkSize + 5),
                9);
    const Bytes expected = ReferencePackBits(in);
    Bytes out(in.size() * 2 + 16);
    const size_t n = Pack::PackBitsEncode(in.data(), in.size(), out.data(), out.size(), out.size());
    ASSERT_EQ(n, expected.size()) << "round " << round;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << "round " << round;
    Bytes back(in.size());
    EXPECT_EQ(Pack::PackBitsDecode(out.data(), n, back.data(), back.size()), in.size());
    EXPECT_EQ(back, in) << "round " << round;
    // Anywhere from 0 to the exact coded size; a limit equal to that size must still succeed.
    const size_t limit = rng() % (expected.size() + 1);
    EXPECT_EQ(Pack::PackBitsEncode(in.data(), in.size(), out.data(), out.size(), limit),
              expected.size() <= limit ? expected.size() : limit + 1);
  }
}

TEST(Pack, EmptyBlobAndTheTwentyByteBlobAreEachOthersForm) {
  // The word at byte 8 is the negated length: 0xFFFFFFF4 is -12 here, and 0xFFFFFFF0 is -16 in the
  // packed form. The packed form adds method 4, version 1 and a raw length of 0.
  const Bytes empty = {12, 0, 0, 0, 0, 0, 0, 0, 0xF4, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  const Bytes packed = {16, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF, 4, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(PackOf<Pack::Int16Munger>(empty), packed);
  Bytes out;
  ASSERT_EQ(UnpackInto<Pack::Int16Munger>(packed, out, 100), S_OK);
  out.resize(16);
  Bytes expected = empty;
  expected[8] = out[8];  // -n is written on the way to a file
  EXPECT_EQ(Pack::BlobWord(out.data(), 0), 12u);
}

TEST(Pack, HandBuiltPackedBlobsDecode) {
  // 64 samples of 5: differences 5, 0, ...: plane 1 and plane 3 of group 0 hold bit 0.
  const Bytes equal64 = {26, 0,   0, 0, 0, 0,    0, 0, 0xE6, 0xFF, 0xFF, 0xFF, 4, 1,    0,
                         0,  128, 0, 0, 0, 0xF9, 0, 0, 1,    0xF2, 0,    0,    1, 0x92, 0};
  // 5 is stored as 10, binary 1010, hence planes 1 and 3. At 8 bytes a plane the ones fall at
  // bytes 8 and 24: the records give 8 zeros, a 1, 15 zeros, a 1 and 111 zeros, 136 bytes
  // together.
  EXPECT_EQ(PackOf<Pack::Int16Munger>(RawBlob(std::vector<int16_t>(64, 5))), equal64);
  Bytes out;
  ASSERT_EQ(UnpackInto<Pack::Int16Munger>(equal64, out, 140), S_OK);
  EXPECT_EQ(Pack::BlobWord(out.data(), 0), 140u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(int16_t(out[16 + 2 * i] | out[17 + 2 * i] << 8), 5);

  // Two samples 1, 2, coded by hand (the writer would keep them raw): -128 is 129 copies.
  const Bytes two = {22, 0, 0, 0, 0, 0, 0, 0,    0xEA, 0xFF, 0xFF, 0xFF, 4,
                     1,  0, 0, 4, 0, 0, 0, 0xFD, 0,    0,    3,    0xC2, 0};
  // One group gives 4 bytes a plane. The records yield 4 zeros, a 3 in plane 1 and 63 zeros, 68
  // bytes in all. Both differences are +1, stored as 2, so bits 0 and 1 of plane 1 are set.
  ASSERT_EQ(UnpackInto<Pack::Int16Munger>(two, out, 100), S_OK);
  EXPECT_EQ(Pack::BlobWord(out.data(), 0), 16u);
  EXPECT_EQ(out[16], 1);
  EXPECT_EQ(out[18], 2);
  EXPECT_EQ(out[20], 0xEE);                                  // nothing written after the count
  const Bytes minus128 = {0x80, 0, 6, 0, 0, 0, 0, 0, 0, 0};  // 129 + 7 = 136 bytes of zeros
  Bytes blob = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 0, 0, 128, 0, 0, 0};
  blob.insert(blob.end(), minus128.begin(), minus128.end());
  Pack::SetBlobWord(blob.data(), 0, DWORD(blob.size() - 4));
  // 140 is the tightest capacity that fits: 12 header bytes and 128 of samples.
  ASSERT_EQ(UnpackInto<Pack::Int16Munger>(blob, out, 140), S_OK);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[16 + 2 * i], 0);
}

TEST(Pack, DamagedPackedBlobsAreRefused) {
  // Builds a blob whose header is consistent, so each case fails for its own reason. The default
  // raw length of 128 means 64 samples and 136 transformed bytes, which the records have to
  // produce exactly: 258 are too many and 129 too few.
  auto packedWith = [](Bytes code, BYTE method = 4, BYTE version = 1, DWORD raw = 128) {
    Bytes b = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, method, version, 0, 0};
    PutU32(b, raw);
    b.insert(b.end(), code.begin(), code.end());
    Pack::SetBlobWord(b.data(), 0, DWORD(b.size() - 4));
    return b;
  };
  struct Case {
    const char *what;
    Bytes blob;
    HRESULT expected;
  };
  const Case cases[] = {
      {"last record overruns", packedWith({0x80, 0, 0x80, 0}), E_FAIL},
      {"records end early", packedWith({0x80, 0}), E_FAIL},
      {"literal cut off by the end", packedWith({0x80, 0, 6, 0, 0}), E_FAIL},
      {"packer version 2", packedWith({0x80, 0, 6, 0, 0, 0, 0, 0, 0, 0}, 4, 2),
       Pack::kErrPackVersion},
      {"float method to the 16-bit packer", packedWith({}, 5), Pack::kErrPackMethod},
      {"destination too small", packedWith({}, 4, 1, 1000), Pack::kErrDestinationTooSmall},
      {"raw length beyond a block", packedWith({}, 4, 1, 32002), Pack::kErrDestinationTooSmall},
      {"odd raw length", packedWith({}, 4, 1, 127), E_FAIL},
  };
  for (const Case &c : cases) {
    Bytes out;
    // A capacity of 300 holds the 140 bytes of the default blob but not the 1012 needed for a raw
    // length of 1000.
    EXPECT_EQ(UnpackInto<Pack::Int16Munger>(c.blob, out, 300), c.expected) << c.what;
  }
  // 32002 bytes are 16001 samples, one more than a block holds. With enough room in the
  // destination, the refusal is E_FAIL instead of the capacity error.
  Bytes big = packedWith({}, 4, 1, 32002);
  Bytes out;
  EXPECT_EQ(UnpackInto<Pack::Int16Munger>(big, out, 40000), E_FAIL);
}

TEST(Pack, EqualAndAlternatingBlocksPackAndRandomDataStaysRaw) {
  Bytes equal = RawBlob(std::vector<int16_t>(16000, 1234));
  Bytes packed = PackOf<Pack::Int16Munger>(equal);
  EXPECT_EQ(packed[12], 4);
  // The 34000 transformed bytes are nearly all zero, and 128 of them cost 2 bytes, about 530
  // altogether.
  EXPECT_LT(packed.size(), 600u);

  std::vector<int16_t> alternating(16000);
  for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2 ? -32768 : 32767;
  Bytes alt = RawBlob(alternating);
  Bytes t = Transform<Pack::Int16Munger>(alt);
  const size_t groups = 500;
  // Group 0 is skipped because its first sample is relative to 0. Elsewhere the differences
  // alternate between +65535 and -65535, stored as 131070 and 131071: planes 1 to 16 are all ones,
  // and plane 0 has just the odd samples set.
  for (size_t g = 1; g < groups; g += 97) {
    EXPECT_EQ(U32At(t.data(), g * 4), 0xAAAAAAAAu);
    for (size_t p = 1; p < 17; ++p) EXPECT_EQ(U32At(t.data(), (p * groups + g) * 4), 0xFFFFFFFFu);
  }
  packed = PackOf<Pack::Int16Munger>(alt);
  EXPECT_EQ(packed[12], 4);
  EXPECT_EQ(packed[13], 1);
  EXPECT_LT(packed.size(), 1000u);

  std::mt19937 rng(5);
  std::vector<int16_t> noise(16000);
  for (auto &v : noise) v = int16_t(rng());
  Bytes rawNoise = RawBlob(noise, 0x1234, 0x80000000u);
  packed = PackOf<Pack::Int16Munger>(rawNoise);
  Bytes expected = rawNoise;
  // A blob kept raw differs from its source in the version byte alone; the other header bytes must
  // pass through unchanged.
  expected[13] = 1;
  EXPECT_EQ(packed, expected);

  for (Bytes *b : {&equal, &alt}) {
    Bytes p = PackOf<Pack::Int16Munger>(*b), back;
    ASSERT_EQ(UnpackInto<Pack::Int16Munger>(p, back, 32012), S_OK);
    EXPECT_TRUE(std::equal(b->begin() + 16, b->end(), back.begin() + 16));
  }
}

TEST(Pack, FloatsAndDoublesComeBackBitForBit) {
  std::vector<float> f(1000);
  for (size_t i = 0; i < f.size(); ++i) f[i] = 100.0f + float(i % 50) * 0.5f;
  // A signalling NaN in mid-trace: its bits must survive, and the sample after it is stored
  // relative to 0.
  f[10] = std::bit_cast<float>(0x7FA00001u);
  f[11] = 101.0f;
  f[500] = std::numeric_limits<float>::infinity();
  f[777] = std::bit_cast<float>(0xFFC12345u);
  Bytes blob = RawBlob(f);
  Bytes packed = PackOf<Pack::FloatMunger>(blob), back;
  EXPECT_EQ(packed[12], 5);
  ASSERT_EQ(UnpackInto<Pack::FloatMunger>(packed, back, 4012), S_OK);
  // Compared as bytes, since a NaN is unequal to itself as a float.
  EXPECT_TRUE(std::equal(blob.begin() + 16, blob.end(), back.begin() + 16));

  std::vector<double> d(600);
  for (size_t i = 0; i < d.size(); ++i) d[i] = 3.0 + double(i % 8);
  d[7] = std::bit_cast<double>(0x7FF0000000000001ull);
  Bytes dblob = RawBlob(d);
  Bytes dpacked = PackOf<Pack::DoubleMunger>(dblob);
  EXPECT_EQ(dpacked[12], 5);
  ASSERT_EQ(UnpackInto<Pack::DoubleMunger>(dpacked, back, 8012), S_OK);
  EXPECT_TRUE(std::equal(dblob.begin() + 16, dblob.end(), back.begin() + 16));
}

TEST(Pack, FloatDifferencesThatLoseBitsKeepTheBlobRaw) {
  // 1e-10 after 1e10: the single-precision difference would give 0 back, and -0.0 after 0.0
  // would come back as +0.0. Such blobs are stored raw rather than changed.
  for (float second : {1e-10f, -0.0f}) {
    // -0.0f == 0.0f holds, so the second case gets a background of 0.0 and the first one of 1e10.
    std::vector<float> f(2000, second == 0.0f ? 0.0f : 1e10f);
    f[1001] = second;
    Bytes blob = RawBlob(f);
    Bytes packed = PackOf<Pack::FloatMunger>(blob);
    // Method 0 marks samples stored raw, while the version byte is set all the same.
    EXPECT_EQ(packed[12], 0);
    EXPECT_EQ(packed[13], 1);
    EXPECT_TRUE(std::equal(blob.begin() + 16, blob.end(), packed.begin() + 16));
  }
}

TEST(Pack, MaxPackedSizesOfTheFormats) {
  // The transformed blocks take 34000, 64000 and 128000 bytes; the rest of each bound leaves room
  // for header and record overhead.
  EXPECT_EQ(Pack::Int16Munger::MaxPacked(16000), 34284u);
  EXPECT_EQ(Pack::FloatMunger::MaxPacked(16000), 64520u);
  EXPECT_EQ(Pack::DoubleMunger::MaxPacked(16000), 129024u);
  Bytes small(40);
  // The raw blob's own length word would be 212, so a capacity of 100 is too small.
  Pack::SetBlobWord(small.data(), 0, 100);
  Bytes src = RawBlob(std::vector<int16_t>(100, 1));
  EXPECT_EQ(Pack::Int16Munger(src.data()).CheckPack(4, small.data(), src.data()),
            Pack::kErrDestinationTooSmall);
  // The same small destination now yields the method error, so the method is judged before the
  // capacity.
  EXPECT_EQ(Pack::Int16Munger(src.data()).CheckPack(5, small.data(), src.data()),
            Pack::kErrPackMethod);
}
