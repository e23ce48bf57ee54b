#include "utility/arrays/bitset.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/com/refcount.h"
#include "utility/tests/fake_binstream.h"

using testing_util::ByteStream;
using ZEL::Bitset;

namespace {

// Every bit of the set below `limit`, as indices.
std::vector<ULONG> Bits(const Bitset &s, ULONG limit) {
  std::vector<ULONG> out;
  for (ULONG i = 0; i < limit; ++i)
    if (s.GetBit(i)) out.push_back(i);
  return out;
}

Bitset FillOnes(ULONG words = 2) {
  Bitset s;
  s.Reserve(words - 1);
  s.SetFill(0xFFFFFFFF);
  return s;
}

template <class F>
HRESULT CodeOf(F f) {
  try {
    f();
  } catch (const XZEL &e) {
    return e.GetCode();
  }
  return S_OK;
}

// An implementation of IZELBitset with a layout of its own.
class ForeignBitset : public qv::ImmortalObject<IZELBitset> {
 public:
  STDMETHOD(QueryInterface)(REFIID, void **) override { return E_NOINTERFACE; }
  STDMETHOD_(ULONG, GetKind)() override { return 7; }
  STDMETHOD(Destroy)() override { return E_FAIL; }
  STDMETHOD(GetWordCount)(ULONG *n) override {
    *n = static_cast<ULONG>(words.size());
    return S_OK;
  }
  STDMETHOD(GetWords)(ULONG max, ULONG *out, ULONG *f) override {
    for (ULONG i = 0; i < max && i < words.size(); ++i) out[i] = words[i];
    *f = fill;
    return max >= words.size() ? S_OK : S_FALSE;
  }
  STDMETHOD(Clone)(IZELBitset **) override { return E_NOTIMPL; }
  std::vector<ULONG> words;
  ULONG fill = 0;
};

}  // namespace

TEST(Bitset, FindFirstAndLast) {
  Bitset empty;
  EXPECT_EQ(empty.WordCount(), 2u);
  EXPECT_EQ(empty.FindFirst(), 0xFFFFFFFFu);
  EXPECT_EQ(empty.FindLast(), 0u);

  Bitset ones = FillOnes();
  EXPECT_EQ(ones.FindFirst(), 64u);
  EXPECT_EQ(ones.FindLast(), 0xFFFFFFFFu);

  Bitset s;
  s.SetBit(5, true);
  s.SetBit(70, true);
  EXPECT_EQ(s.FindFirst(), 5u);
  EXPECT_EQ(s.FindLast(), 71u);
  s.SetBit(31, true);
  s.SetBit(70, false);
  EXPECT_EQ(s.FindLast(), 32u);
}

TEST(Bitset, SetBitGrowsOnlyWhenTheFillDiffers) {
  Bitset s;
  s.SetBit(100, false);
  EXPECT_EQ(s.WordCount(), 2u);
  s.SetBit(100, true);
  EXPECT_EQ(s.WordCount(), 4u);
  EXPECT_EQ(Bits(s, 200), std::vector<ULONG>{100});

  // With the fill set, growing fills the new words with ones across the word boundaries.
  Bitset f = FillOnes();
  f.SetBit(200, true);
  EXPECT_EQ(f.WordCount(), 2u);
  f.SetBit(100, false);
  EXPECT_EQ(f.WordCount(), 4u);
  EXPECT_EQ(f.Word(2), 0xFFFFFFFFu);
  EXPECT_EQ(f.Word(3), 0xFFFFFFEFu);
  EXPECT_FALSE(f.GetBit(100));
  EXPECT_TRUE(f.GetBit(99));
  EXPECT_TRUE(f.GetBit(101));
  EXPECT_TRUE(f.GetBit(5000));
}

TEST(Bitset, SetRange) {
  struct Case {
    ULONG from, to, words;
  } cases[] = {{3, 3 + 32 * 3, 4}, {0, 64, 2}, {5, 9, 2}, {31, 33, 2}, {32, 64, 2}, {60, 130, 5}};
  for (const Case &c : cases) {
    Bitset s;
    s.SetRange(c.from, c.to);
    std::vector<ULONG> want;
    for (ULONG i = c.from; i < c.to; ++i) want.push_back(i);
    EXPECT_EQ(Bits(s, 300), want) << c.from << ".." << c.to;
    EXPECT_EQ(s.WordCount(), c.words) << c.from << ".." << c.to;
  }
  Bitset s;
  s.SetBit(1, true);
  s.SetRange(10, 10);  // empty range
  EXPECT_EQ(Bits(s, 100), std::vector<ULONG>{1});
}

TEST(Bitset, EqualsComparesWordsBeyondTheShorterSetWithItsFill) {
  Bitset two, four;
  four.Reserve(3);
  EXPECT_TRUE(two.Equals(four));
  EXPECT_TRUE(four.Equals(two));

  four.SetBit(100, true);
  EXPECT_FALSE(two.Equals(four));

  Bitset ones2 = FillOnes(2), ones4 = FillOnes(4);
  ones4.Reserve(3) = 0xFFFFFFFF;
  ones4.Reserve(2) = 0xFFFFFFFF;
  EXPECT_TRUE(ones2.Equals(ones4));
  ones2.SetFill(1);  // any non-zero fill means set
  EXPECT_TRUE(ones2.Equals(ones4));
  EXPECT_FALSE(ones2.Equals(two));
}

TEST(Bitset, IntersectWith) {
  // Longer set and a shorter one with the fill set: the further words stay.
  Bitset a;
  a.SetBit(1, true);
  a.SetBit(70, true);
  a.SetBit(100, true);
  Bitset a2 = a;
  a.IntersectWith(FillOnes(2));  // its two words are clear
  EXPECT_EQ(a.WordCount(), 4u);
  EXPECT_EQ(Bits(a, 300), (std::vector<ULONG>{70, 100}));
  EXPECT_EQ(a.Fill(), 0u);

  // ... and with the fill clear they go.
  Bitset low;
  low.SetRange(0, 64);
  a2.IntersectWith(low);
  EXPECT_EQ(a2.WordCount(), 4u);
  EXPECT_EQ(Bits(a2, 300), std::vector<ULONG>{1});

  // Shorter set with the fill clear: only the common words count.
  Bitset b;
  b.SetBit(3, true);
  Bitset wide;
  wide.SetRange(0, 200);
  b.IntersectWith(wide);
  EXPECT_EQ(Bits(b, 300), std::vector<ULONG>{3});

  // Shorter set with the fill set and a longer one: the other's further words become
  // this set's words, and bits the fill gave survive where the other has them.
  Bitset c = FillOnes(2);
  c.Reserve(0) = 0xFFFFFFFE;
  c.Reserve(1) = 0xFFFFFFFF;
  Bitset d;
  d.SetRange(0, 128);
  d.SetBit(100, false);
  c.IntersectWith(d);
  std::vector<ULONG> want;
  for (ULONG i = 1; i < 128; ++i)
    if (i != 100) want.push_back(i);
  EXPECT_EQ(Bits(c, 300), want);
  EXPECT_EQ(c.Fill(), 0u);

  // Both fills set: the fill stays set.
  Bitset e = FillOnes(2), f = FillOnes(4);
  f.Reserve(3) = 0xFFFFFFFF;
  f.Reserve(2) = 0xFFFF0000;
  e.IntersectWith(f);
  EXPECT_EQ(e.Fill(), 0xFFFFFFFFu);
  EXPECT_FALSE(e.GetBit(64));
  EXPECT_TRUE(e.GetBit(80));
  EXPECT_TRUE(e.GetBit(1000));
}

TEST(Bitset, CopiesArePrivate) {
  Bitset a;
  a.SetBit(3, true);
  Bitset b = a;
  EXPECT_NE(a.AsInterface(), b.AsInterface());
  b.SetBit(4, true);
  EXPECT_FALSE(a.GetBit(4));
  a = b;
  EXPECT_TRUE(a.GetBit(4));
  EXPECT_NE(a.AsInterface(), b.AsInterface());

  ForeignBitset foreign;
  foreign.words = {0x1, 0x0, 0x80000000};
  foreign.fill = 5;
  Bitset c(&foreign);
  EXPECT_EQ(c.WordCount(), 3u);
  EXPECT_EQ(Bits(c, 96), (std::vector<ULONG>{0, 95}));
  EXPECT_TRUE(c.GetBit(96));

  Bitset fromNull(nullptr);
  EXPECT_EQ(fromNull.WordCount(), 2u);
  EXPECT_EQ(fromNull.FindFirst(), Bitset::kNone);
}

TEST(Bitset, RepresentationFace) {
  ZEL::BitsetRep *rep = ZEL::BitsetRep::Create(3);
  EXPECT_EQ(rep->GetKind(), 1u);
  rep->AddRef();
  EXPECT_EQ(rep->Destroy(), E_FAIL);
  rep->Words()[1] = 0xABCD;
  ULONG words[2] = {9, 9}, fill = 9;
  EXPECT_EQ(rep->GetWords(2, words, &fill), S_FALSE);
  EXPECT_EQ(words[1], 0xABCDu);
  EXPECT_EQ(fill, 0u);
  IZELBitset *face = nullptr;
  EXPECT_EQ(rep->QueryInterface(IID_IZELBitset, reinterpret_cast<void **>(&face)), S_OK);
  EXPECT_EQ(face, static_cast<IZELBitset *>(rep));
  face->Release();
  IUnknown *other = nullptr;
  EXPECT_EQ(rep->QueryInterface(IID_IClassFactory, reinterpret_cast<void **>(&other)),
            E_NOINTERFACE);
  IZELBitset *copy = nullptr;
  ASSERT_EQ(rep->Clone(&copy), S_OK);
  EXPECT_EQ(copy->Release(), 0u);
  EXPECT_EQ(rep->Release(), 0u);

  ZEL::BitsetRep *fresh = ZEL::BitsetRep::Create(2);
  EXPECT_EQ(fresh->Destroy(), S_OK);
}

TEST(Bitset, StreamFormRoundTrip) {
  Bitset s = FillOnes(3);
  s.SetBit(2, true);
  s.Reserve(2) = 0xFBFFFFFF;
  ByteStream out;
  ASSERT_EQ(s.Write(out), S_OK);
  const std::vector<uint8_t> want = {1, 0, 0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 3, 0,
                                     0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 4,    0,    0, 0,
                                     0, 0, 0,    0,    0xFF, 0xFF, 0xFF, 0xFB};
  EXPECT_EQ(out.Bytes(), want);

  ByteStream in(out.Bytes());
  Bitset back;
  ASSERT_EQ(back.Read(in), S_OK);
  EXPECT_TRUE(back.Equals(s));
  EXPECT_EQ(back.WordCount(), 3u);
  EXPECT_EQ(in.Position(), want.size());

  ByteStream full;
  full.SetLimit(10);
  EXPECT_EQ(s.Write(full), E_FAIL);
  EXPECT_EQ(s.Write(static_cast<ByteStream *>(nullptr)), E_POINTER);
}

TEST(Bitset, ReadingStoredBytes) {
  // Version 1, fill 0, two words: bits 0 and 33.
  ByteStream in = ByteStream::OfWords({1, 0, 2, 0xFFFFFFFE, 0x1, 0x2});
  Bitset s;
  s.SetRange(0, 200);  // words from the count on keep their values
  ASSERT_EQ(s.Read(in), S_OK);
  EXPECT_EQ(s.Fill(), 0u);
  EXPECT_EQ(s.Word(0), 1u);
  EXPECT_EQ(s.Word(1), 2u);
  EXPECT_EQ(s.Word(2), 0xFFFFFFFFu);

  // A count of 0 leaves the words alone.
  ByteStream none = ByteStream::OfWords({0, 7, 0, 0});
  Bitset t;
  t.SetBit(1, true);
  ASSERT_EQ(t.Read(none), S_OK);
  EXPECT_EQ(t.Fill(), 7u);
  EXPECT_TRUE(t.GetBit(1));
  EXPECT_TRUE(t.GetBit(64));
}

TEST(Bitset, ReadingDamagedStreams) {
  {
    ByteStream in = ByteStream::OfWords({2, 0, 0, 0});
    Bitset s;
    EXPECT_EQ(static_cast<DWORD>(CodeOf([&] { s.Read(in); })), 0xA0048205u);
  }
  {
    ByteStream in = ByteStream::OfWords({1, 0, 3, 0});
    Bitset s;
    EXPECT_EQ(static_cast<DWORD>(CodeOf([&] { s.Read(in); })), 0xA0048203u);
  }
  {
    // A huge count with a matching check but no words: a failed read, no huge block.
    ByteStream in = ByteStream::OfWords({1, 0, 0x07FFFFFF, 0xF8000001, 5});
    Bitset s;
    EXPECT_EQ(s.Read(in), E_FAIL);
    EXPECT_EQ(s.Word(0), 5u);
    EXPECT_LT(s.WordCount(), 16u);
  }
  {
    // A count beyond every bit index is a wrong-size array.
    ByteStream in = ByteStream::OfWords({1, 0, 0x80000000, 0x80000000});
    Bitset s;
    EXPECT_EQ(static_cast<DWORD>(CodeOf([&] { s.Read(in); })), 0xA0048203u);
  }
  {
    ByteStream in = ByteStream::OfWords({1, 0});
    Bitset s;
    EXPECT_EQ(s.Read(in), E_FAIL);
  }
}

namespace {

// What a set's interface reads: its words (up to 8) and fill.
std::vector<ULONG> FaceWords(const Bitset &s) {
  std::vector<ULONG> words(8, 0xDEADBEEF);
  ULONG fill = 9;
  ULONG count = 0;
  EXPECT_EQ(s.AsInterface()->GetWordCount(&count), S_OK);
  s.AsInterface()->GetWords(8, words.data(), &fill);
  words.resize(count);
  words.push_back(fill);
  return words;
}

}  // namespace

TEST(Bitset, SmallSetsHoldTheirRepresentationInPlace) {
  // Copies, assignments and moves of a vector's sets each answer their own words through their
  // own interface, small and grown alike, whatever happened to the set they came from.
  std::vector<Bitset> sets;
  for (ULONG i = 0; i < 40; ++i) {
    Bitset s;
    s.SetBit(i, true);
    if (i % 3 == 0) s.SetBit(100 + i, true);  // grown past the in-place words
    sets.push_back(s);
  }
  std::vector<Bitset> copies(sets.begin(), sets.end());
  sets.clear();
  for (ULONG i = 0; i < copies.size(); ++i) {
    std::vector<ULONG> want = {i < 32 ? 1u << i : 0u, i < 32 ? 0u : 1u << (i - 32)};
    if (i % 3 == 0) {
      want.resize(8, 0);
      want[(100 + i) / 32] |= 1u << ((100 + i) % 32);
      want.resize(copies[i].WordCount());
    }
    want.push_back(0);
    EXPECT_EQ(FaceWords(copies[i]), want) << i;
  }

  // A grown set assigned a small one goes back in place; a small one assigned a grown one
  // takes a copy; both stay private.
  Bitset small, grown;
  small.SetBit(2, true);
  grown.SetBit(200, true);
  Bitset a = grown, b = small;
  a = small;
  b = grown;
  a.SetBit(3, true);
  b.SetBit(201, true);
  EXPECT_EQ(Bits(a, 300), (std::vector<ULONG>{2, 3}));
  EXPECT_EQ(Bits(b, 300), (std::vector<ULONG>{200, 201}));
  EXPECT_EQ(Bits(small, 300), std::vector<ULONG>{2});
  EXPECT_EQ(Bits(grown, 300), std::vector<ULONG>{200});
  EXPECT_EQ(a.WordCount(), 2u);

  // The in-place representation is counted like any other but never deleted by a holder: the
  // set's own reference keeps it.
  IZELBitset *face = a.AsInterface();
  EXPECT_EQ(face->GetKind(), ZEL::BitsetRep::kKind);
  face->AddRef();
  face->Release();
  EXPECT_EQ(face->Destroy(), E_FAIL);
  EXPECT_EQ(Bits(a, 300), (std::vector<ULONG>{2, 3}));

  // Read through its interface, copied and cloned, it gives the same set.
  Bitset fromFace(face);
  EXPECT_TRUE(fromFace.Equals(a));
  EXPECT_NE(fromFace.AsInterface(), face);
  IZELBitset *clone = nullptr;
  ASSERT_EQ(face->Clone(&clone), S_OK);
  Bitset fromClone(clone);
  clone->Release();
  EXPECT_TRUE(fromClone.Equals(a));
  ZEL::BitsetRep *heap = Bitset::CopyRep(face);
  EXPECT_EQ(heap->Words()[0], 0xCu);
  EXPECT_EQ(heap->Destroy(), S_OK);

  // A fill carries over into a copy that grows past the in-place words.
  Bitset ones = FillOnes();
  Bitset onesCopy = ones;
  onesCopy.SetBit(90, false);
  EXPECT_TRUE(onesCopy.GetBit(89));
  EXPECT_FALSE(onesCopy.GetBit(90));
  EXPECT_TRUE(ones.GetBit(90));
}
