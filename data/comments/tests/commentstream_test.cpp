// The stored form of comments: bodies, block lists, and what a failing stream leaves.
#include <gtest/gtest.h>

#include "data/comments/tests/comments_fixtures.h"

using namespace commentstest;

namespace {

// Body of the current form with the kind as a constant class id (written as it is).
Bytes Body(DWORD version, DWORD kind, DWORD number, INT16 channel, INT16 tick,
           const std::u16string &text, const std::u16string *second = nullptr) {
  Bytes b;
  PutU32(b, version);
  PutU32(b, kind);
  // Versions 0 and 1 hold the number in two bytes, version 2 and later in four. The fixed part
  // before the text is therefore 14 bytes for the early versions and 16 for the later ones.
  if (version < 2)
    PutU16(b, WORD(number));
  else
    PutU32(b, number);
  PutU16(b, WORD(channel));
  PutU16(b, WORD(tick));
  PutText(b, text);
  if (second) PutText(b, *second);
  return b;
}

// The count is given apart from the bodies, so a test can claim more comments than the list holds,
// such as 5 for three bodies.
Bytes List(std::initializer_list<Bytes> bodies, WORD count) {
  Bytes b;
  PutU16(b, count);
  for (const Bytes &body : bodies) b = Join(b, body);
  return b;
}

// An input face of another module: every call goes through the face to a stream of ours.
class ForeignIn final : public qv::ImmortalObject<IBinInStream> {
 public:
  // The pointer is kept without a reference being added: the stream must outlive the face.
  explicit ForeignIn(IBinInStream *in) : m_in(in) {}
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    // Each query is refused, even one for IUnknown, so code that holds this face can get at the
    // stream through the IBinInStream calls alone.
    return E_NOINTERFACE;
  }
  STDMETHODIMP GetStatus() override { return m_in->GetStatus(); }
  STDMETHODIMP GetPosition(DWORD *p) override { return m_in->GetPosition(p); }
  STDMETHODIMP Rewind() override { return m_in->Rewind(); }
  STDMETHODIMP ReadByte(BYTE *v) override { return m_in->ReadByte(v); }
  STDMETHODIMP ReadShort(WORD *v) override { return m_in->ReadShort(v); }
  STDMETHODIMP ReadLong(DWORD *v) override { return m_in->ReadLong(v); }
  STDMETHODIMP ReadFloat(float *v) override { return m_in->ReadFloat(v); }
  STDMETHODIMP ReadDouble(double *v) override { return m_in->ReadDouble(v); }
  STDMETHODIMP ReadBytes(void *d, DWORD n) override { return m_in->ReadBytes(d, n); }
  STDMETHODIMP ReadClassIndex(WORD *v) override { return m_in->ReadClassIndex(v); }
  STDMETHODIMP ReadClassId(DWORD *v) override { return m_in->ReadClassId(v); }
  STDMETHODIMP ReadObject(IUnknown **o) override { return m_in->ReadObject(o); }
  STDMETHODIMP ReadObjectAs(REFIID i, void **o) override { return m_in->ReadObjectAs(i, o); }
  STDMETHODIMP ReadSharedObject(IUnknown **o) override { return m_in->ReadSharedObject(o); }
  STDMETHODIMP ReadSharedObjectAs(REFIID i, void **o) override {
    return m_in->ReadSharedObjectAs(i, o);
  }
  STDMETHODIMP ReadString(IZELString **t) override { return m_in->ReadString(t); }
  STDMETHODIMP GetFormatVersion(DWORD *v) override { return m_in->GetFormatVersion(v); }
  STDMETHODIMP ReadUShort(WORD *v) override { return m_in->ReadUShort(v); }
  STDMETHODIMP ReadULong(DWORD *v) override { return m_in->ReadULong(v); }
  STDMETHODIMP ReadInt64(LONGLONG *v) override { return m_in->ReadInt64(v); }
  STDMETHODIMP ReadUInt64(ULONGLONG *v) override { return m_in->ReadUInt64(v); }

 private:
  IBinInStream *m_in;
};

}  // namespace

TEST(CommentStream, SaveWritesTheCurrentBodyAndTheKindsSpaceOnFirstUse) {
  Ref<ZELTrevoComment> c = Ordinary(u"Hi", -1, -2, 7, kOtherKind);
  // The number needs more than 16 bits, so a save that narrowed it would show up in the expected
  // bytes.
  c->SetNumber(0x10203);
  Writer w;
  ASSERT_EQ(c->Save(w.out), S_OK);
  // Saved twice into one stream, because the form of the kind depends on whether that stream has
  // already met its id space.
  ASSERT_EQ(c->Save(w.out), S_OK);
  Bytes expected;
  for (int pass = 0; pass < 2; ++pass) {
    PutU32(expected, 2);
    if (pass == 0) {
      // The stream numbers the id spaces itself: kOtherSpace is number 1 here, not the registry's
      // 0x23. On first use the flag 0x4000 is set and the GUID follows, so the word is 0x40010005;
      // the second body has just 0x00010005.
      PutU32(expected, (DWORD(1 | 0x4000) << 16) | 5);
      PutGuid(expected, kOtherSpace);
    } else {
      PutU32(expected, (1u << 16) | 5);
    }
    PutU32(expected, 0x10203);
    PutU16(expected, 0xFFFF);
    PutU16(expected, 0xFFFE);
    PutText(expected, u"Hi");
  }
  EXPECT_EQ(w.Body(), expected);
}

TEST(CommentStream, ABlockListHoldsOnlyStoredCommentsInArrayOrder) {
  Ref<TestBlock> block = Block();
  block->AddComment(Ordinary(u"b", 1, 20, 7, 0, CommentFlags::kStored).get());
  // This comment lies in the array between or beside the stored ones at tick 10. It must be left
  // out of the count as well as the bodies, or a reader would look for a third body that isn't
  // there.
  block->AddComment(Ordinary(u"not stored", 0, 10, 7, 0, CommentFlags::kOrdinary).get());
  block->AddComment(Ordinary(u"a", 0, 10, 7, 0x80000003, CommentFlags::kDataMade).get());
  Writer w;
  ASSERT_EQ(WriteBlockComments(*w.out, block->comments), S_OK);
  Bytes expected;
  // Two of the three comments are counted. "a" comes first although it was added last, since
  // AddComment inserts in sorted order and tick 10 precedes tick 20.
  PutU16(expected, 2);
  expected = Join(expected, Body(2, 0x80000003, 0, 0, 10, u"a"));
  expected = Join(expected, Body(2, 0, 0, 1, 20, u"b"));
  EXPECT_EQ(w.Body(), expected);

  Writer none;
  ASSERT_EQ(WriteBlockComments(*none.out, nullptr), S_OK);
  // A block without an array still writes its count, two zero bytes, so that what follows in the
  // stream stays in place.
  EXPECT_EQ(none.Body(), Bytes({0, 0}));
}

TEST(CommentStream, SaveAndReadBackKeepEveryStoredField) {
  Ref<TestBlock> source = Block(3);
  // The two ticks are the ends of the 16-bit range. The marker is added first but has the later
  // tick, so the order found after reading comes from sorting and not from insertion.
  Ref<ZELTrevoComment> marker = Ordinary(u"marker", 4, 32767, 3, kMarkerKind);
  Ref<ZELTrevoComment> plain = Ordinary(u"plain", -1, -32768, 3, kOtherKind);
  marker->SetNumber(-5);
  plain->SetNumber(70000);
  source->AddComment(marker.get());
  source->AddComment(plain.get());
  Writer w;
  ASSERT_EQ(WriteBlockComments(*w.out, source->comments), S_OK);

  // Body() has dropped the writer's 16-byte header; the Reader puts its own in front, for format
  // 21.
  Reader r(21, w.Body());
  Ref<TestBlock> block = Block(5);
  ReadBlockComments(r.in, block.get(), block->comments);
  ASSERT_TRUE(r.in.Good());
  ASSERT_EQ(block->Count(), 2u);
  ZELTrevoComment *first = block->At(0), *second = block->At(1);
  // Tick -32768 sorts before 32767, so the order is that of signed ticks, even though Position()
  // packs the tick as an unsigned upper half, where -32768 would be the larger.
  EXPECT_EQ(first->Text().ToStdWString(), u"plain");
  EXPECT_EQ(first->Number(), 70000);
  EXPECT_EQ(first->Channel(), -1);
  EXPECT_EQ(first->Tick(), -32768);
  EXPECT_EQ(first->Kind(), kOtherKind);
  EXPECT_EQ(first->Flags(), CommentFlags::kDataMade);
  EXPECT_TRUE(first->SecondText().IsEmpty());
  EXPECT_EQ(first->Owner(), static_cast<IAllChan *>(block.get()));
  // The array holds the one reference to the comment; reading must not leave a second one behind.
  EXPECT_EQ(first->RefCount(), 1u);
  // The marker kind comes back as an event marker.
  EXPECT_EQ(second->Text().ToStdWString(), u"marker");
  EXPECT_EQ(second->Number(), -5);
  EXPECT_EQ(second->Tick(), 32767);
  EXPECT_EQ(second->Kind(), kMarkerKind);
  // Loading a comment of the marker kind clears kOrdinary, which the block reader had no way to
  // know before the kind was decoded.
  EXPECT_EQ(second->Flags(), CommentFlags::kDataMade & ~CommentFlags::kOrdinary);
  EXPECT_EQ(VEKIds::SpaceEA881A0C_26(), kMarkerKind);
}

// Hand-built bodies of every object version, and of format version 9.
struct BodyCase {
  const char *name;
  // The format version goes into the stream's header and selects between the old and the current
  // layout. It is separate from the object version, which is the first word of a current body.
  DWORD format;
  Bytes body;
  INT32 number, channel, tick;
  DWORD kind;
  std::u16string text, second;
  DWORD flags;
};

TEST(CommentStream, LoadReadsEveryObjectVersionAndTheOldFormat) {
  const std::u16string extra = u"extra";
  Bytes old;
  // A body of format 9 has neither an object version nor a kind: number, channel and tick in two
  // bytes each, then the length and 8-bit text. The kind is expected to come back as 0.
  PutU16(old, 9);
  PutU16(old, 3);
  PutU16(old, WORD(-4));
  PutOldText(old, "old text");
  const DWORD marked = CommentFlags::kDataMade & ~CommentFlags::kOrdinary;
  // The kind's space on its first use in the stream: its GUID follows the id.
  Bytes marker;
  PutU32(marker, 2);
  PutU32(marker, (DWORD(1 | 0x4000) << 16) | 26);
  PutGuid(marker, kMarkerKindSpace);
  PutU32(marker, 1);
  // These four zero bytes are two fields, channel 0 and tick 0.
  PutU32(marker, 0);
  PutText(marker, u"");
  // The two-byte numbers of versions 0 and 1 are widened without a sign: 0xFFFF gives 65535 and
  // 0x8001 gives 32769. The four-byte 0xFFFFFFFF of version 2 gives -1. Channel and tick are
  // signed in each version. Version 4 is expected to load with the layout of version 3, second
  // text included.
  const BodyCase cases[] = {
      {"version 0", 21, Body(0, 0, 0xFFFF, 2, 3, u"v0"), 0xFFFF, 2, 3, 0, u"v0", u"",
       CommentFlags::kDataMade},
      {"version 1", 21, Body(1, 0x80000002, 0x8001, -1, -9, u"v1"), 0x8001, -1, -9, 0x80000002,
       u"v1", u"", CommentFlags::kDataMade},
      {"version 2", 21, Body(2, 0, 0xFFFFFFFF, 0, 16000, u"v2"), -1, 0, 16000, 0, u"v2", u"",
       CommentFlags::kDataMade},
      {"version 3", 21, Body(3, 0, 8, 1, 1, u"v3", &extra), 8, 1, 1, 0, u"v3", extra,
       CommentFlags::kDataMade},
      {"version 4 read as 3", 21, Body(4, 0, 8, 1, 1, u"v4", &extra), 8, 1, 1, 0, u"v4", extra,
       CommentFlags::kDataMade},
      {"marker kind", 21, marker, 1, 0, 0, kMarkerKind, u"", u"", marked},
      {"format 9", 9, old, 9, 3, -4, 0, u"old text", u"", CommentFlags::kDataMade},
  };
  for (const BodyCase &k : cases)
    for (bool foreign : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.name << (foreign ? " through a foreign face" : ""));
      Reader r(k.format, k.body);
      ForeignIn face(&r.in);
      Ref<TestBlock> block = Block();
      Ref<ZELTrevoComment> c(ZELTrevoComment::MakeEmpty(block.get(), CommentFlags::kDataMade));
      ASSERT_EQ(c->Load(foreign ? static_cast<IBinInStream *>(&face) : &r.in), S_OK);
      // Load must stop exactly at the end of the body, because in a list the next body starts
      // there with nothing to mark it.
      EXPECT_EQ(r.Consumed(), std::streamoff(k.body.size()));
      EXPECT_EQ(c->Number(), k.number);
      EXPECT_EQ(c->Channel(), k.channel);
      EXPECT_EQ(c->Tick(), k.tick);
      EXPECT_EQ(c->Kind(), k.kind);
      EXPECT_EQ(c->Text().ToStdWString(), k.text);
      EXPECT_EQ(c->SecondText().ToStdWString(), k.second);
      EXPECT_EQ(c->Flags(), k.flags | CommentFlags::kStored);
    }
}

TEST(CommentStream, ACountOfZeroRemovesTheArrayAndDetachesItsComments) {
  Ref<TestBlock> block = Block(4);
  Ref<ZELTrevoComment> held = Ordinary(u"held", 0, 1, 4);
  block->AddComment(held.get());
  Reader r(21, Bytes{0, 0});
  ReadBlockComments(r.in, block.get(), block->comments);
  EXPECT_TRUE(r.in.Good());
  EXPECT_EQ(block->comments, nullptr);
  EXPECT_EQ(held->Owner(), nullptr);
  // Detaching clears the owner but keeps the block index, so the comment can still tell which
  // block it came from.
  EXPECT_EQ(held->BlockIndex(), 4u);
  // The array has given up its reference, and the one left is that of held.
  EXPECT_EQ(held->RefCount(), 1u);
}

TEST(CommentStream, AFailingListKeepsTheCommentsReadWholeAndMakesNoMore) {
  const Bytes whole = Body(2, 0, 1, 0, 50, u"whole");
  Bytes cut = Body(2, 0, 2, 0, 40, u"cut short");
  // The body is 48 bytes: 16 fixed, 12 of count words, and 20 for nine characters and the NUL.
  // Without the last three bytes it ends inside the text, after all the other fields have been
  // read.
  cut.resize(cut.size() - 3);
  Bytes badString = Body(2, 0, 3, 0, 30, u"bad");
  // The third count word must be the negated count. For "bad" the count is 4 and the word
  // 0xFFFFFFFC; flipping its lowest bit gives 0xFFFFFFFD, which no longer matches.
  badString[24] ^= 1;  // the check word of the text's count (after 16 bytes and two words)

  struct Case {
    const char *name;
    Bytes list;
    DWORD state;
  } cases[] = {
      {"truncated body", List({whole, whole, cut}, 5), ZEL::BinStream::kShort},
      {"damaged string", List({whole, badString, whole}, 3), ZEL::BinStream::kBad},
      {"truncated count", Bytes{1}, ZEL::BinStream::kShort},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Ref<TestBlock> block = Block();
    // The block starts with a comment of its own, to show that reading replaces the old list even
    // when the new one fails.
    block->AddComment(Ordinary(u"replaced", 0, 1).get());
    Reader r(21, k.list);
    ReadBlockComments(r.in, block.get(), block->comments);
    EXPECT_EQ(r.in.State(), k.state);
    if (k.list.size() < 2) {
      // Half a count is no count: the old array is gone and no new one is made.
      EXPECT_EQ(block->comments, nullptr);
      continue;
    }
    const ULONG expected = std::string(k.name) == "truncated body" ? 2 : 1;
    // The two equal comments of the truncated list both stay; sorting in a comment doesn't drop
    // duplicates.
    ASSERT_EQ(block->Count(), expected);
    for (ULONG i = 0; i < expected; ++i) EXPECT_EQ(block->At(i)->Text().ToStdWString(), u"whole");
  }
}

// The count is not trusted: a list that claims 65535 comments and holds two grows its array
// as the comments arrive.
TEST(CommentStream, AListCountReservesNothingBeyondTheCommentsRead) {
  const Bytes whole = Body(2, 0, 1, 0, 50, u"whole");
  Ref<TestBlock> block = Block();
  Reader r(21, List({whole, whole}, 0xFFFF));
  ReadBlockComments(r.in, block.get(), block->comments);
  EXPECT_EQ(r.in.State(), ZEL::BinStream::kShort);
  ASSERT_EQ(block->Count(), 2u);
  EXPECT_LT(block->comments->GetCapacity(), 64u);
}

TEST(CommentStream, LoadLeavesTheCommentAsItWasWhenTheStreamFails) {
  Bytes cut = Body(2, 0, 2, 3, 40, u"cut");
  // One byte of the NUL is missing, so kind, number, channel and tick have been read by the time
  // the stream fails. Load has to hold them back until the text is complete.
  cut.pop_back();
  Bytes damaged = Body(2, 0, 2, 3, 40, u"bad");
  damaged[24] ^= 1;  // the check word of the text's count
  for (const Bytes *body : {&cut, &damaged})
    for (bool foreign : {false, true}) {
      SCOPED_TRACE(testing::Message() << (body == &cut ? "cut" : "damaged") << foreign);
      Reader r(21, *body);
      ForeignIn face(&r.in);
      Ref<TestBlock> block = Block();
      ITrevoComment *made = nullptr;
      ASSERT_EQ(NewBlockComment(&made, block.get()), S_OK);
      // NewBlockComment hands out a comment that already carries the caller's reference, so the
      // Ref takes it over without adding one. The cast goes through ITrevoCommentEx to reach the
      // class.
      Ref<ZELTrevoComment> c(static_cast<ZELTrevoComment *>(static_cast<ITrevoCommentEx *>(made)),
                             false);
      EXPECT_EQ(c->RefCount(), 1u);
      EXPECT_EQ(c->Owner(), static_cast<IAllChan *>(block.get()));
      EXPECT_TRUE(FAILED(c->Load(foreign ? static_cast<IBinInStream *>(&face) : &r.in)));
      // These are the values a new block comment starts with. They differ from the body's tick 40,
      // channel 3 and number 2, so a field stored too early would be noticed.
      EXPECT_EQ(c->Tick(), -1);
      EXPECT_EQ(c->Channel(), -1);
      EXPECT_EQ(c->Number(), 0);
      EXPECT_TRUE(c->Text().IsEmpty());
      EXPECT_EQ(c->Flags(), CommentFlags::kDataMade);
    }
  EXPECT_EQ(NewBlockComment(nullptr, nullptr), E_POINTER);

  // A plain stream cannot decode the kind of the current form.
  const Bytes whole = Body(2, 0, 2, 3, 40, u"whole");
  ZEL::BinIStream plain(
      new std::stringbuf(std::string(whole.begin(), whole.end()), std::ios::in | std::ios::binary),
      true);
  Ref<ZELTrevoComment> c = Ordinary(u"kept", 1, 2);
  EXPECT_EQ(c->Load(&plain), E_FAIL);
  EXPECT_EQ(c->Text().ToStdWString(), u"kept");
  EXPECT_EQ(c->Tick(), 2);
}

// The body holds tick and channel in 16 bits: a comment beyond them is refused whole.
TEST(CommentStream, SaveRefusesATickOrChannelBeyondSixteenBits) {
  struct Case {
    INT32 tick, channel;
    bool saved;
  } cases[] = {{40000, 0, false},
               {-32769, 0, false},
               {0, 32768, false},
               {32767, -32768, true},
               {-32768, 32767, true}};
  // Both ends of the signed range, -32768 and 32767, are still saved; one step beyond either, as
  // with -32769 or 32768, is refused.
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << k.tick << " " << k.channel);
    Ref<ZELTrevoComment> c = Ordinary(u"far", k.channel, k.tick);
    Writer w;
    HRESULT hr = c->Save(w.out);
    EXPECT_EQ(hr, k.saved ? S_OK : E_FAIL);
    // The refusal also puts the stream itself in a failed state, so a caller that checks just the
    // stream at the end still learns of it.
    EXPECT_EQ(w.out->Good(), k.saved);
    if (!k.saved) {
      // The range is checked before the first write: not even the version word is in the stream.
      EXPECT_TRUE(w.Body().empty());
    }
  }

  // In a list the save reports the failure.
  Ref<TestBlock> block = Block();
  block->AddComment(Ordinary(u"near", 0, 10, 7, 0, CommentFlags::kStored).get());
  block->AddComment(Ordinary(u"far", 0, 40000, 7, 0, CommentFlags::kStored).get());
  Writer w;
  EXPECT_EQ(WriteBlockComments(*w.out, block->comments), E_FAIL);
  EXPECT_FALSE(w.out->Good());
}

// The data's own block: it reads its list with these readers, owns what it read, finds and
// removes comments, and detaches them when it ends.
TEST(CommentStream, ADataBlockOwnsTheCommentsItReadsAndDetachesThemWhenItEnds) {
  Bytes bytes;
  PutU32(bytes, 3);           // block version 3: length and flags only
  PutU32(bytes, 16000);       // length
  PutU32(bytes, 0x80000000);  // flags
  PutU16(bytes, 0);           // no channel entries
  // "late" is stored before "early"; the block sorts while reading, so they are found at index 1
  // and 0.
  bytes = Join(bytes, List({Body(2, 0, 2, 1, 900, u"late"), Body(2, 0, 1, -1, 15, u"early")}, 2));
  Reader r(21, bytes);
  ZELData::BlockReadContext context;
  // The block's start in the data and in its record are added to a comment's own tick: 900 gives
  // 100000 + 900 = 100900 for the data and 32000 + 900 = 32900 for the record.
  context.dataTicks = 100000;
  context.recordTicks = 32000;
  context.blockIndex = 5;
  auto *block = new ZELData::AllChan(r.in, context);
  ASSERT_TRUE(r.in.Good());
  ASSERT_NE(block->Comments(), nullptr);
  ASSERT_EQ(block->Comments()->GetCount(), 2u);
  // Both Refs add a reference, so the comments can be examined after the block has removed them or
  // ended.
  Ref<ZELTrevoComment> early(
      static_cast<ZELTrevoComment *>(static_cast<ITrevoCommentEx *>(block->Comments()->GetAt(0))));
  Ref<ZELTrevoComment> late(
      static_cast<ZELTrevoComment *>(static_cast<ITrevoCommentEx *>(block->Comments()->GetAt(1))));
  EXPECT_EQ(early->Text().ToStdWString(), u"early");
  EXPECT_EQ(early->Owner(), static_cast<IAllChan *>(block));
  INT32 tick = 0;
  EXPECT_EQ(late->GetRecordTick(&tick), S_OK);
  EXPECT_EQ(tick, 32900);
  LONGLONG dataTick = 0;
  EXPECT_EQ(late->GetDataTick(&dataTick), S_OK);
  EXPECT_EQ(dataTick, 100900);
  EXPECT_EQ(late->BlockIndex(), 5u);

  // Found by an equal comment, removed by index.
  Ref<ZELTrevoComment> probe = Ordinary(u"late", 1, 900, 5, 0);
  probe->SetNumber(2);
  // Neither a valid index nor the -1 that stands for "not found", so the result must have been
  // written by the call.
  LONG index = -2;
  EXPECT_EQ(block->FindComment(probe.get(), &index), S_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(block->RemoveComment(1), S_OK);
  EXPECT_EQ(late->Owner(), nullptr);
  EXPECT_EQ(late->RefCount(), 1u);
  // A search without a match still succeeds; the index -1 carries the answer.
  EXPECT_EQ(block->FindComment(probe.get(), &index), S_OK);
  EXPECT_EQ(index, -1);

  // Written back: the one comment left.
  Writer w;
  EXPECT_EQ(block->Write(*w.out, false), S_OK);
  // The first 14 bytes, three words of four bytes and the channel count of two, come back
  // unchanged. Just the comment list differs, with its count now 1.
  Bytes expected =
      Join(Bytes(bytes.begin(), bytes.begin() + 14), List({Body(2, 0, 1, -1, 15, u"early")}, 1));
  EXPECT_EQ(w.Body(), expected);

  block->Release();
  EXPECT_EQ(early->Owner(), nullptr);
  EXPECT_EQ(early->BlockIndex(), 5u);
  // The tick within the record needs the block's start, so without an owner the call fails, while
  // the stored block index remains available.
  EXPECT_EQ(early->GetRecordTick(&tick), E_FAIL);
}

namespace {

// Hands its bytes out a few at a time, so that no text is ever whole in its read window.
class Trickle final : public std::streambuf {
 public:
  explicit Trickle(std::string bytes) : m_bytes(std::move(bytes)) {}

 protected:
  int_type underflow() override {
    if (m_at >= m_bytes.size()) return traits_type::eof();
    const size_t n = std::min<size_t>(5, m_bytes.size() - m_at);
    char *p = m_bytes.data() + m_at;
    // The read window points straight into m_bytes, so the string must not change while the buffer
    // is in use.
    setg(p, p, p + n);
    m_at += n;
    // The conversion keeps a byte of 0xFF apart from the end-of-file value.
    return traits_type::to_int_type(*p);
  }

  // Tells the position only.
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    if (off != 0 || dir != std::ios_base::cur) return pos_type(off_type(-1));
    // m_at is the end of the current window, so the unread part is taken off: with 10 bytes handed
    // out and 3 of them unread, the position is 7.
    return pos_type(off_type(m_at - size_t(egptr() - gptr())));
  }

 private:
  std::string m_bytes;
  size_t m_at = 0;
};

}  // namespace

// A list's texts: the usual form, one stored without its NUL, an empty one, one before a
// second text; read alike from a whole buffer and a trickling one. A text outlives its
// comment, a comment its text, and a replaced text leaves the comment sound.
TEST(CommentStream, ListTextsReadAlikeAndOutliveTheirComments) {
  Bytes noNul;
  PutU32(noNul, 2);
  PutU32(noNul, 0);
  PutU32(noNul, 2);
  PutU16(noNul, 0);
  PutU16(noNul, 20);
  PutU32(noNul, 0x80000001);
  // The count is 3, the letters alone. The usual form would count the NUL too and say 4, so the
  // reader can't simply drop the last character.
  PutU32(noNul, 3);
  PutU32(noNul, 0u - 3);
  for (char16_t c : u"abc") PutU16(noNul, c);
  // The loop over the literal also wrote its closing NUL; these two bytes are taken off again.
  noNul.resize(noNul.size() - 2);  // the NUL of the literal
  const std::u16string second = u"second";
  const Bytes list = List({Body(2, 0, 1, 0, 10, u"first"), noNul, Body(2, 0, 3, 0, 30, u""),
                           Body(3, 0, 4, 0, 40, u"fourth", &second)},
                          4);
  const std::vector<std::u16string> texts{u"first", u"abc", u"", u"fourth"};

  Ref<TestBlock> trickled = Block();
  // The header is joined by hand because this stream is built without the Reader, which would add
  // it.
  const Bytes all = Join(Header(21), list);
  BinInStreamImpl slow(new Trickle(std::string(all.begin(), all.end())));
  ReadBlockComments(slow, trickled.get(), trickled->comments);
  Ref<TestBlock> block = Block();
  Reader r(21, list);
  ReadBlockComments(r.in, block.get(), block->comments);
  for (TestBlock *b : {trickled.get(), block.get()}) {
    ASSERT_EQ(b->Count(), texts.size());
    for (ULONG i = 0; i < b->Count(); ++i) {
      EXPECT_EQ(b->At(i)->Text().ToStdWString(), texts[i]) << i;
      EXPECT_EQ(b->At(i)->Number(), INT32(i + 1));
    }
    EXPECT_EQ(b->At(3)->SecondText().ToStdWString(), second);
  }

  // One text is kept as a string, one as an interface pointer, and one comment by reference, all
  // taken before the array is deleted. Each must live on by its own reference.
  ZEL::String kept = block->At(0)->Text();
  IZELString *handed = nullptr;
  block->At(1)->GetComment(nullptr, nullptr, nullptr, &handed);
  Ref<ZELTrevoComment> held(block->At(1));
  // The text read from the list is swapped for another before the comment is destroyed, so its
  // release has to cope with a text that didn't come from the stream.
  block->At(3)->SetText(ZEL::String(u"replaced").AsInterface());
  DeleteBlockComments(block->comments);
  EXPECT_EQ(kept.ToStdWString(), u"first");
  EXPECT_EQ(held->Text().ToStdWString(), u"abc");
  // The last reference to the comment goes here, while handed still refers to its text.
  held = Ref<ZELTrevoComment>();
  EXPECT_EQ(ZEL::String::FromInterface(handed).ToStdWString(), u"abc");
  // GetComment handed out a counted reference, which the caller has to release.
  handed->Release();
}
