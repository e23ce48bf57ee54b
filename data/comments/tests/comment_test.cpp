// The comment objects: faces, order and sameness, positions, copies and event markers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "data/comments/tests/comments_fixtures.h"
#include "platform/testing/com_faces.h"
#include "utility/xzel.h"

using namespace commentstest;

namespace {

// The initializer runs before main, so the environment is registered before the tests start.
// googletest takes ownership of it; the pointer must not be deleted here.
const auto *const kRegistry = ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);

// A mark on channel 1 with a fixed text, kind and flags; the tests vary the tick, the colour and
// the block index it reports while detached.
Ref<Trevo::EventCommentStd> Event(INT32 tick, COLORREF colour, DWORD blockIndex = 7) {
  return Ref<Trevo::EventCommentStd>(new Trevo::EventCommentStd(
      ZEL::String(u"event"), 1, Position(tick, blockIndex), kOtherKind, 0x00100000, colour));
}

}  // namespace

// COM identity: IUnknown must give the same pointer whichever face is asked, and the second face
// shares the object's count.
TEST(CommentFaces, QueryInterfaceAnswersThePrimaryAndTheSecondFace) {
  Ref<ZELTrevoComment> c = Ordinary(u"x", 0, 5);
  ITrevoCommentEx *primary = c.get();
  for (const IID *iid : {&IID_IUnknown, &IID_ITrevoComment, &IID_ITrevoCommentEx}) {
    void *p = nullptr;
    ASSERT_EQ(c->QueryInterface(*iid, &p), S_OK);
    EXPECT_EQ(p, static_cast<void *>(primary));
    // QueryInterface took a reference on the same object, so releasing through primary gives it
    // back.
    primary->Release();
  }
  IZELComment *second = nullptr;
  ASSERT_EQ(c->QueryInterface(IID_IZELComment, reinterpret_cast<void **>(&second)), S_OK);
  // The second face is another base subobject with its own address, so a void pointer to one must
  // not be cast to the other.
  EXPECT_NE(static_cast<void *>(second), static_cast<void *>(primary));
  // The second face counts on the object and finds its way back.
  EXPECT_EQ(c->RefCount(), 2u);
  void *back = nullptr;
  ASSERT_EQ(second->QueryInterface(IID_ITrevoComment, &back), S_OK);
  EXPECT_EQ(back, static_cast<void *>(primary));
  primary->Release();
  second->Release();
  EXPECT_EQ(c->RefCount(), 1u);

  // Starts non-null to show that a refused query clears the caller's pointer.
  void *none = &back;
  EXPECT_EQ(c->QueryInterface(IID_IAllChan, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(c->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(CommentFaces, OrdinaryAndEventCommentsAnswerTheirFaceTable) {
  Ref<ZELTrevoComment> ordinary = Ordinary(u"x", 0, 5);
  Ref<Trevo::EventCommentStd> event = Event(5, RGB(1, 2, 3));
  // Both kinds of comment are reached through their common base, so one table of faces is checked
  // for both. IAllChan is the face they must refuse.
  for (TrevoCommentBase *c : {static_cast<TrevoCommentBase *>(ordinary.get()),
                              static_cast<TrevoCommentBase *>(event.get())}) {
    ITrevoCommentEx *primary = c;
    qv::testing::ExpectFaces(
        primary,
        {QV_FACE(IUnknown, primary), QV_FACE(ITrevoCommentEx, primary),
         QV_FACE(ITrevoComment, primary), QV_FACE(IZELComment, static_cast<IZELComment *>(c))},
        {&IID_IAllChan});
  }
}

TEST(CommentFaces, SecondFaceHandsOutWhatThePrimaryHolds) {
  Ref<TestBlock> block = Block();
  Ref<ZELTrevoComment> c = Ordinary(u"note", 3, 5, 7, 0, CommentFlags::kDataMade);
  c->SetNumber(12);
  block->AddComment(c.get());
  IZELComment *z = c.get();
  INT32 tick = 0, channel = 0, number = 0;
  ZEL::String text;
  EXPECT_EQ(z->GetInfo(&tick, &channel, &number, text.Out()), S_OK);
  // The second face reports the tick within the record, not within the block: the block's start
  // 1000 plus the comment's tick 5.
  EXPECT_EQ(tick, 1005);
  EXPECT_EQ(channel, 3);
  EXPECT_EQ(number, 12);
  EXPECT_EQ(text.ToStdWString(), u"note");
  // Each output is optional, so a caller may ask for any part of the answer.
  EXPECT_EQ(z->GetInfo(nullptr, nullptr, nullptr, nullptr), S_OK);
  DWORD flags = 0, eventClass = 1;
  EXPECT_EQ(z->GetFlags(&flags), S_OK);
  EXPECT_EQ(flags, CommentFlags::kDataMade);
  EXPECT_EQ(z->GetEventClass(&eventClass), S_OK);
  EXPECT_EQ(eventClass, 0u);

  // Without a block there is no start to add. GetInfo still succeeds and marks the missing tick
  // with -1, whereas GetRecordTick fails in the same state.
  c->SetBlock(nullptr);
  EXPECT_EQ(z->GetInfo(&tick, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(tick, -1);
}

// Each row changes one field of b against a (block 7, tick 5, number 3, kind 9, channel 0,
// text "m"); the first difference in the order block, tick, number, kind, channel, text
// decides, block index and tick compared unsigned.
struct OrderCase {
  const char *name;
  DWORD block;
  INT32 tick;
  INT32 number;
  DWORD kind;
  INT32 channel;
  std::u16string text;
  // The expected answers in both directions; when neither comes first, the two must be the same.
  bool aBeforeB;
  bool bBeforeA;
  bool same;
};

TEST(CommentOrder, FieldByFieldWithTheFirstDifferenceDeciding) {
  // Signedness decides several rows. A tick of -1 compares as 0xFFFFFFFF and so comes after 5,
  // while number -1 and channel -1 compare signed and come before 3 and 0. The row with the higher
  // block has tick 0, which shows that the block is compared before the tick.
  const OrderCase cases[] = {
      {"equal copy", 7, 5, 3, 9, 0, u"m", false, false, true},
      {"higher block beats lower tick", 8, 0, 3, 9, 0, u"m", true, false, false},
      {"later tick", 7, 6, 3, 9, 0, u"m", true, false, false},
      {"negative tick last", 7, -1, 3, 9, 0, u"m", true, false, false},
      {"negative block last", 0xFFFFFFFF, 5, 3, 9, 0, u"m", true, false, false},
      {"lower number", 7, 5, 2, 9, 0, u"m", false, true, false},
      {"negative number first", 7, 5, -1, 9, 0, u"m", false, true, false},
      {"higher kind", 7, 5, 3, 10, 0, u"m", true, false, false},
      {"kind with top bit after", 7, 5, 3, 0x80000001, 0, u"m", true, false, false},
      {"all channels before channel 0", 7, 5, 3, 9, -1, u"m", false, true, false},
      {"lower text", 7, 5, 3, 9, 0, u"a", false, true, false},
      {"longer text with the same start", 7, 5, 3, 9, 0, u"mm", true, false, false},
      {"empty text first", 7, 5, 3, 9, 0, u"", false, true, false},
      {"code units unsigned", 7, 5, 3, 9, 0, u"\x8000", true, false, false},
  };
  Ref<ZELTrevoComment> a = Ordinary(u"m", 0, 5, 7, 9);
  a->SetNumber(3);
  for (const OrderCase &k : cases) {
    SCOPED_TRACE(k.name);
    Ref<ZELTrevoComment> b = Ordinary(k.text, k.channel, k.tick, k.block, k.kind, 0);
    b->SetNumber(k.number);
    // Asking both ways catches an order that puts two comments before each other, which would
    // break sorting.
    EXPECT_EQ(a->IsBefore(b.get()), k.aBeforeB ? S_OK : S_FALSE);
    EXPECT_EQ(b->IsBefore(a.get()), k.bBeforeA ? S_OK : S_FALSE);
    EXPECT_EQ(a->IsSame(b.get()), k.same ? S_OK : S_FALSE);
    EXPECT_EQ(b->IsSame(a.get()), k.same ? S_OK : S_FALSE);
  }
}

// The order is strict: a comment is not before itself. Null is handled differently by the two
// calls: it is simply not the same as any comment, but it is an error for IsBefore.
TEST(CommentOrder, ItselfIsSameAndNotBefore) {
  Ref<ZELTrevoComment> a = Ordinary(u"m", 0, 5);
  EXPECT_EQ(a->IsSame(a.get()), S_OK);
  EXPECT_EQ(a->IsBefore(a.get()), S_FALSE);
  EXPECT_EQ(a->IsSame(nullptr), S_FALSE);
  EXPECT_EQ(a->IsBefore(nullptr), E_POINTER);
  // Sameness reads the block index the comment reports: the owner's, not the one it was made
  // with; flags play no part.
  Ref<TestBlock> block = Block(4);
  Ref<ZELTrevoComment> b = Ordinary(u"m", 0, 5, 4, 0, 0);
  Ref<ZELTrevoComment> c = Ordinary(u"m", 0, 5, 99, 0, CommentFlags::kStored);
  EXPECT_EQ(b->IsSame(c.get()), S_FALSE);
  // Once attached, c reports the block's index 4 instead of its own 99, so the same pair now
  // compares as equal.
  block->AddComment(c.get());
  EXPECT_EQ(b->IsSame(c.get()), S_OK);
  EXPECT_EQ(c->IsSame(b.get()), S_OK);
}

// The comment stores a tick relative to its block. Positions in the record and in the data are
// worked out from the block when asked, so they follow the block's values.
TEST(CommentPositions, AttachedCommentsTakeThemFromTheirBlock) {
  Ref<TestBlock> block = Block(7, 2, 1000, 50000);
  Ref<ZELTrevoComment> c = Ordinary(u"x", 0, 5, 3);
  ULONGLONG position = 0;
  EXPECT_EQ(c->GetBlockPosition(&position), S_OK);
  EXPECT_EQ(position, Position(5, 3));
  block->AddComment(c.get());

  EXPECT_EQ(c->GetBlockPosition(&position), S_OK);
  // The tick is the high half and the block index the low half; attaching changes the low half
  // from 3 to 7.
  EXPECT_EQ(position, Position(5, 7));
  INT32 pair[2] = {};
  EXPECT_EQ(c->GetTickAndBlock(pair), S_OK);
  EXPECT_EQ(pair[0], 5);
  EXPECT_EQ(pair[1], 7);
  INT32 tick = 0;
  EXPECT_EQ(c->GetRecordTick(&tick), S_OK);
  EXPECT_EQ(tick, 1005);
  EXPECT_EQ(c->GetRecordPosition(&position), S_OK);
  // Here the high half is the record index 2, and the low half is the tick in the record, 1000 +
  // 5.
  EXPECT_EQ(position, (2ull << 32) | 1005);
  EXPECT_EQ(c->GetRecordPosition(nullptr), S_OK);
  LONGLONG dataTick = 0;
  EXPECT_EQ(c->GetDataTick(&dataTick), S_OK);
  // The block's data start 50000 plus the tick 5.
  EXPECT_EQ(dataTick, 50005);
  IAllChan *owner = nullptr;
  EXPECT_EQ(c->GetBlock(&owner), S_OK);
  EXPECT_EQ(owner, static_cast<IAllChan *>(block.get()));
  owner->Release();

  // A data tick beyond 32 bits.
  block->dataStart = 0x123456789ull;
  EXPECT_EQ(c->GetDataTick(&dataTick), S_OK);
  // 0x123456789 + 5 = 0x12345678E. A sum cut to 32 bits would give 0x2345678E.
  EXPECT_EQ(dataTick, 0x12345678Ell);
}

// Leaving a block makes the comment take over the block's index at that moment, so it can still
// answer GetBlockPosition. Answers that need the block's start fail from then on.
TEST(CommentPositions, DetachedCommentsKeepTheIndexOfTheirLastBlock) {
  Ref<TestBlock> block = Block(7);
  Ref<ZELTrevoComment> c = Ordinary(u"x", 0, 5, 3);
  block->AddComment(c.get());
  block->blockIndex = 8;  // the block moved in the data's list before the comment left
  ASSERT_EQ(block->RemoveComment(0), S_OK);

  // The marker values show which failing calls write their output: GetRecordTick sets -1 and
  // GetBlock sets null, while GetRecordPosition and GetDataTick leave the caller's value alone.
  ULONGLONG position = 0xAAAA;
  EXPECT_EQ(c->GetBlockPosition(&position), S_OK);
  // The index is 8, the block's latest, and neither the 7 it had when the comment was added nor
  // the 3 the comment was made with.
  EXPECT_EQ(position, Position(5, 8));
  INT32 tick = 0;
  EXPECT_EQ(c->GetRecordTick(&tick), E_FAIL);
  EXPECT_EQ(tick, -1);
  position = 0xAAAA;
  EXPECT_EQ(c->GetRecordPosition(&position), E_FAIL);
  EXPECT_EQ(position, 0xAAAAu);
  LONGLONG dataTick = 0xBBBB;
  EXPECT_EQ(c->GetDataTick(&dataTick), E_FAIL);
  EXPECT_EQ(dataTick, 0xBBBB);
  IAllChan *owner = block.get();
  EXPECT_EQ(c->GetBlock(&owner), S_FALSE);
  EXPECT_EQ(owner, nullptr);
}

TEST(CommentPositions, ABlockThatEndsDetachesTheCommentsKeptElsewhere) {
  Ref<ZELTrevoComment> kept = Ordinary(u"kept", 0, 5);
  {
    Ref<TestBlock> block = Block(6);
    block->AddComment(kept.get());
    block->AddComment(Ordinary(u"other", 0, 2).get());
    // One reference is held by kept and one by the block.
    EXPECT_EQ(kept->RefCount(), 2u);
  }
  // The block's Ref ended with the scope. The block must clear the comment's owner as it goes, or
  // Owner would point to a deleted block; the index 6 stays behind.
  EXPECT_EQ(kept->RefCount(), 1u);
  EXPECT_EQ(kept->Owner(), nullptr);
  EXPECT_EQ(kept->BlockIndex(), 6u);
  INT32 tick = 0;
  EXPECT_EQ(kept->GetRecordTick(&tick), E_FAIL);
}

// A clone takes its owner and block index from the target block, and its number, channel, kind,
// flags and text from the source.
TEST(CommentCopies, CloneIntoTakesTheNewBlockAndTheTickAsked) {
  Ref<TestBlock> from = Block(1), to = Block(9, 4, 200, 0);
  Ref<ZELTrevoComment> source = Ordinary(u"text", 2, 30, 1, kOtherKind, 0x12345678);
  source->SetNumber(17);
  from->AddComment(source.get());

  struct Case {
    INT32 tick;
    // A negative tick asks for the source's own tick, 30. Zero is a real tick and is taken as
    // given.
    INT32 expected;
  } cases[] = {{-1, 30}, {-32768, 30}, {0, 0}, {12, 12}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.tick);
    Ref<ZELTrevoComment> copy = CloneOf<ZELTrevoComment>(source.get(), to.get(), k.tick);
    ASSERT_NE(copy.get(), nullptr);
    // The Ref here holds the sole reference: the clone names the target block as its owner, but
    // the block has not taken it into its array. Adding it is left to the caller.
    EXPECT_EQ(copy->RefCount(), 1u);
    EXPECT_EQ(copy->Owner(), static_cast<IAllChan *>(to.get()));
    EXPECT_EQ(copy->Tick(), k.expected);
    EXPECT_EQ(copy->BlockIndex(), 9u);
    EXPECT_EQ(copy->Number(), 17);
    EXPECT_EQ(copy->Channel(), 2);
    EXPECT_EQ(copy->Kind(), kOtherKind);
    EXPECT_EQ(copy->Flags(), 0x12345678u);
    // The text is shared between source and clone rather than duplicated.
    EXPECT_TRUE(copy->Text().SharesWith(source->Text()));
    INT32 tick = 0;
    EXPECT_EQ(copy->GetRecordTick(&tick), S_OK);
    // The start comes from the new block: with tick -1 that gives 200 + 30 = 230.
    EXPECT_EQ(tick, 200 + k.expected);
  }

  // Starts non-null, so the refusal for a null block must also clear it.
  ITrevoComment *copy = source.get();
  EXPECT_EQ(source->CloneInto(nullptr, 0, &copy), E_INVALIDARG);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(source->CloneInto(to.get(), 0, nullptr), E_POINTER);
}

TEST(CommentCopies, ACopyNeverCarriesTheSecondText) {
  Bytes body;
  // Object version 3 is the lowest that brings a second text. The fields after it are kind 0,
  // number 4, channel 0 and tick 1, then the two texts; their order and widths must match what
  // Load reads.
  PutU32(body, 3);
  PutU32(body, 0);
  PutU32(body, 4);
  PutU16(body, 0);
  PutU16(body, 1);
  PutText(body, u"first");
  PutText(body, u"second");
  // The first argument is the stream's format version; 21 selects the body layout that begins with
  // an object version.
  Reader r(21, body);
  Ref<TestBlock> block = Block();
  Ref<ZELTrevoComment> c(ZELTrevoComment::MakeEmpty(block.get(), CommentFlags::kDataMade));
  ASSERT_EQ(c->Load(&r.in), S_OK);
  ASSERT_EQ(c->SecondText().ToStdWString(), u"second");
  Ref<ZELTrevoComment> copy = CloneOf<ZELTrevoComment>(c.get(), block.get(), -1);
  ASSERT_NE(copy.get(), nullptr);
  EXPECT_EQ(copy->Text().ToStdWString(), u"first");
  EXPECT_TRUE(copy->SecondText().IsEmpty());
}

// A source that cannot tell its kind.
class UnreadableSource final : public ZELTrevoComment {
 public:
  // Every other getter works as in the base class, so one unreadable field must be enough to stop
  // the copy.
  UnreadableSource() : ZELTrevoComment(ZEL::String(u"x"), 0, 0, 0, 0) {}
  STDMETHODIMP GetKind(DWORD *) override { return E_FAIL; }
};

TEST(CommentCopies, AnUnreadableSourceRaisesTheCopyError) {
  Ref<TestBlock> block = Block();
  Ref<ZELTrevoComment> target = Ordinary(u"before", 1, 2);
  Ref<UnreadableSource> source(new UnreadableSource);
  for (ITrevoComment *s :
       {static_cast<ITrevoComment *>(source.get()), static_cast<ITrevoComment *>(nullptr)}) {
    // A source that fails and a null source must end in the same error, with code and description
    // alike.
    try {
      target->CopyFrom(s, block.get(), 0);
      ADD_FAILURE() << "no exception";
    } catch (const XZEL &e) {
      EXPECT_EQ(e.GetCode(), HRESULT(0xA0048210));
      EXPECT_EQ(e.GetDescription().ToStdWString(),
                u"Internal error.  Failed to construct comment from ITrevoComment pointer");
    }
  }
  // After both failures the target is as it was: the text is not replaced and the block not taken
  // before the source has been read.
  EXPECT_EQ(target->Text().ToStdWString(), u"before");
  EXPECT_EQ(target->Owner(), nullptr);
}

TEST(EventComments, StandardAndLegacyMarkersAnswerTheirClassAndColour) {
  Ref<TestBlock> block = Block(7), other = Block(3);
  Ref<Trevo::EventCommentStd> e = Event(40, 0x00336699);
  DWORD eventClass = 0, third = 1;
  COLORREF colour = 0;
  EXPECT_EQ(e->GetEventClass(&eventClass), S_OK);
  // An event mark answers a fixed class id, number 18 in the framework's space; it is built from
  // the space number the test registry gives.
  EXPECT_EQ(eventClass, VEKMakeId(kFrameworkSpaceNumber, 18));
  EXPECT_EQ(VEKIds::Framework_18(), eventClass);
  EXPECT_EQ(e->GetEventInfo(&eventClass, &colour, &third), S_OK);
  EXPECT_EQ(colour, 0x00336699u);
  EXPECT_EQ(third, 0u);
  EXPECT_EQ(e->GetMarkColour(FALSE), 0x00336699u);
  EXPECT_EQ(e->GetMarkColour(TRUE), 0u);

  // The tick -1 keeps the source's 40; colour and flags go along with the clone.
  Ref<Trevo::EventCommentStd> copy = CloneOf<Trevo::EventCommentStd>(e.get(), other.get(), -1);
  ASSERT_NE(copy.get(), nullptr);
  EXPECT_EQ(copy->Colour(), 0x00336699u);
  EXPECT_EQ(copy->Tick(), 40);
  EXPECT_EQ(copy->Flags(), 0x00100000u);

  // A legacy marker made from an ordinary comment: no number, no flags, white.
  Ref<ZELTrevoComment> ordinary = Ordinary(u"old mark", 2, 11, 7, kOtherKind);
  ordinary->SetNumber(5);
  block->AddComment(ordinary.get());
  // Built from another comment, the legacy marker takes over kind, channel, text and owner, but
  // not the number 5 set above.
  Ref<LegacyEventComment> legacy(new LegacyEventComment(*ordinary.get()));
  EXPECT_EQ(legacy->Number(), 0);
  EXPECT_EQ(legacy->Flags(), 0u);
  EXPECT_EQ(legacy->Colour(), 0xFFFFFFu);
  EXPECT_EQ(legacy->Kind(), kOtherKind);
  EXPECT_EQ(legacy->Channel(), 2);
  EXPECT_EQ(legacy->Text().ToStdWString(), u"old mark");
  EXPECT_EQ(legacy->Owner(), static_cast<IAllChan *>(block.get()));
  // GetBlock adds a reference that the constructor must release; a count of 2 here would mean the
  // block is never deleted.
  EXPECT_EQ(block->RefCount(), 1u);  // the owner's reference from GetBlock went back
  eventClass = 1;
  EXPECT_EQ(legacy->GetEventClass(&eventClass), S_OK);
  EXPECT_EQ(eventClass, 0u);
  // The colour starts at 1 to show that it is written. A legacy marker reports 0 through
  // GetEventInfo although Colour holds white, so the two must not be taken for each other.
  colour = 1;
  EXPECT_EQ(legacy->GetEventInfo(&eventClass, &colour, &third), S_OK);
  EXPECT_EQ(colour, 0u);
  Ref<LegacyEventComment> legacyCopy = CloneOf<LegacyEventComment>(legacy.get(), other.get(), 3);
  ASSERT_NE(legacyCopy.get(), nullptr);
  EXPECT_EQ(legacyCopy->Colour(), 0xFFFFFFu);
  EXPECT_EQ(legacyCopy->Tick(), 3);

  // From a detached source: detached, with its block index.
  Ref<ZELTrevoComment> loose = Ordinary(u"loose", 0, 1, 12);
  Ref<LegacyEventComment> detached(new LegacyEventComment(*loose.get()));
  EXPECT_EQ(detached->Owner(), nullptr);
  EXPECT_EQ(detached->BlockIndex(), 12u);
}

TEST(EventComments, RefuseLoadAndSaveTouchingNoByte) {
  Bytes body;
  // A valid start of a body, so that a Load that began to read would consume bytes.
  PutU32(body, 2);
  Reader r(21, body);
  Writer w;
  Ref<Trevo::EventCommentStd> e = Event(1, 0);
  EXPECT_EQ(e->Load(&r.in), E_FAIL);
  EXPECT_EQ(r.Consumed(), 0);
  // The refusal is told by the return value alone. The stream stays good, so its owner can go on
  // using it.
  EXPECT_TRUE(r.in.Good());
  EXPECT_EQ(e->Save(w.out), E_FAIL);
  EXPECT_TRUE(w.Body().empty());
  EXPECT_TRUE(w.out->Good());
}

// Knows no id space: every lookup through it fails.
class NoSpaces final : public qv::ImmortalObject<IMessageFactory> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IMessageFactory) return E_NOINTERFACE;
    *out = static_cast<IMessageFactory *>(this);
    return S_OK;
  }
  STDMETHODIMP GetIdSpace(REFGUID, WORD *) override { return E_FAIL; }
  STDMETHODIMP GetGuidOfIdSpace(WORD, GUID *) override { return E_FAIL; }
  STDMETHODIMP RegisterIdName(DWORD, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP GetNameOfId(DWORD, DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIdOfName(DWORD, IZELString *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP IdToText(DWORD, DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP TextToId(DWORD, IZELString *, DWORD *) override { return E_NOTIMPL; }
};

// Run in a fresh process, so that no earlier test has filled the ids.
TEST(CommentIdsDeathTest, AFailedLookupIsAskedAgain) {
  // The threadsafe style runs the test binary anew for the child, so the ids begin unfilled there.
  // The fast style would fork this process along with any ids that earlier tests had already
  // looked up.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static NoSpaces none;
        static FixedFactory fixed;
        ZEL::SetPersistServices(&none, nullptr);
        const bool failed = VEKIds::Framework_18() == 0 && VEKIds::SpaceEA881A0C_26() == 0;
        ZEL::SetPersistServices(&fixed, nullptr);
        const bool found = VEKIds::Framework_18() == VEKMakeId(kFrameworkSpaceNumber, 18) &&
                           VEKIds::SpaceEA881A0C_26() == kMarkerKind;
        std::_Exit(failed && found ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
