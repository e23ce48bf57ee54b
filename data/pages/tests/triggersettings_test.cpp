// The settings record: defaults, the assignment rule and the stream form of every version.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "data/pages/tests/page_fixtures.h"
#include "data/pages/triggersettings.h"
#include "storage/testing/memory_streams.h"

namespace {

using namespace memstreams;
using ZELData::PageTriggerSettings;

// The bytes are copied out instead of being read through a cast pointer because doubles in the
// stream need not be aligned: the one tested at offset 68 is no multiple of 8. The caller makes
// sure that at + 8 lies within b.
double DoubleAt(const Bytes &b, size_t at) {
  double d;
  std::memcpy(&d, b.data() + at, 8);
  return d;
}

// Bits that are not listed read as clear, unlike a record's default sets, whose fill of 1 makes
// unlisted bits read as set.
ZEL::Bitset Channels(std::initializer_list<ULONG> bits) {
  ZEL::Bitset set;
  for (ULONG b : bits) set.SetBit(b, true);
  return set;
}

// Reads bytes into record; the XZEL code thrown, or the read's result.
HRESULT ReadInto(const Bytes &bytes, PageTriggerSettings &record, bool foreign = false) {
  InStream s(bytes);
  // The foreign face wraps the same stream, so both choices read the same bytes and differ just in
  // the object the record sees.
  pagetest::ForeignIn face(&s.in);
  try {
    return record.Read(foreign ? static_cast<IBinInStream *>(&face) : &s.in);
  } catch (const XZEL &e) {
    return e.GetCode();
  }
}

Bytes WriteOf(const PageTriggerSettings &record, bool foreign = false) {
  OutStream s;
  pagetest::ForeignOut face(&s.out);
  // EXPECT is used because gtest's fatal assertions need a void function. After a failed write the
  // bytes written so far are still returned.
  EXPECT_EQ(record.Write(foreign ? static_cast<IBinOutStream *>(&face) : &s.out), S_OK);
  return s.Contents();
}

// A record of the given version with the values a reader must find: average 4, source 2 of
// kind 7, pre 0.25, post 0.5; rejection channel 3 of kind 9, limits 2 and -2, 5 and 50 percent,
// every flag set; comment channels {1, 4}, comment text "beat", trigger channel name "vc",
// reference page 6/2 with reference on, reference channels {0}.
Bytes Fixture(LONG version, LONG block = 3, bool onLong = true) {
  // The six opening fields take 32 bytes, which puts the rejection block's version at offset 32.
  // Its two longs and four doubles run to 76 and the flag bytes to 81 for block 3, where the
  // comment channels begin. TooNewVersionsAreRefused patches offsets 0 and 32, so a change of this
  // order has to be carried over there.
  OutStream s;
  ZEL::BinOStream &o = s.out;
  o.WriteLong(DWORD(version));
  o.WriteLong(4);
  o.WriteLong(2);
  o.WriteLong(7);
  o.WriteDouble(0.25);
  o.WriteDouble(0.5);
  if (version > 1) {
    o.WriteLong(DWORD(block));
    o.WriteLong(3);
    o.WriteLong(9);
    o.WriteDouble(2.0);
    o.WriteDouble(-2.0);
    o.WriteDouble(5.0);
    o.WriteDouble(50.0);
    if (block > 1)
      for (int i = 0; i < 4; ++i) o.WriteByte(1);
    if (block >= 3) o.WriteByte(1);
  }
  if (version > 2) {
    Channels({1, 4}).Write(o);
    o.WriteString(ZEL::String(u"beat"));
  }
  if (version > 3) o.WriteString(ZEL::String(u"vc"));
  if (version == 5) {
    o.WriteLong(6);
    o.WriteLong(2);
    // Off is written as 2 and not as 0, so that a reader taking any nonzero long as true would be
    // caught.
    o.WriteLong(onLong ? 1 : 2);
    Channels({0}).Write(o);
  }
  return s.Contents();
}

// The default sets take in all channels: a fill of 1 also answers for bits past the stored words,
// which is why bit 1000 reads as set. The references are compared by interface pointer, since
// equal contents would not prove that they name the record's own members.
TEST(TriggerSettings, DefaultsAndOwnReferences) {
  PageTriggerSettings r;
  EXPECT_EQ(r.averageSize, 1);
  EXPECT_EQ(r.triggerSource, LONG(0x80000000u));
  EXPECT_EQ(r.triggerKind, 0xc0000000u);
  EXPECT_EQ(r.preTrigger, -1.0);
  EXPECT_EQ(r.postTrigger, -1.0);
  EXPECT_EQ(r.rejection.minimumLengthPercent, 100.0);
  EXPECT_EQ(r.rejection.rejectionChannel, LONG(0x80000000u));
  EXPECT_EQ(r.referencePage, -1);
  EXPECT_EQ(r.referenceSubPage, -1);
  EXPECT_EQ(r.referenceOn, -1);
  EXPECT_EQ(r.commentChannels.Fill(), 1u);
  EXPECT_TRUE(r.commentChannels.GetBit(1000));
  EXPECT_TRUE(r.referenceChannels.GetBit(3));
  EXPECT_EQ(r.commentChannelsRef, r.commentChannels.AsInterface());
  EXPECT_EQ(r.referenceChannelsRef, r.referenceChannels.AsInterface());
  EXPECT_EQ(r.commentTextRef, r.commentText.AsInterface());
}

// Fixed offsets work up to 105, where the strings start. From there the test counts back from the
// end: page, sub-page, the reference-on long and a set of six words make nine words, or 36 bytes.
TEST(TriggerSettings, DefaultStreamsByteExactAndBack) {
  PageTriggerSettings def;
  const Bytes b = WriteOf(def);
  EXPECT_EQ(U32At(b, 0), 5u);
  EXPECT_EQ(U32At(b, 4), 1u);
  EXPECT_EQ(U32At(b, 8), 0x80000000u);
  EXPECT_EQ(U32At(b, 12), 0xc0000000u);
  EXPECT_EQ(DoubleAt(b, 16), -1.0);
  EXPECT_EQ(DoubleAt(b, 24), -1.0);
  EXPECT_EQ(U32At(b, 32), 3u);
  EXPECT_EQ(U32At(b, 36), 0x80000000u);
  EXPECT_EQ(U32At(b, 40), 0xc0000000u);
  EXPECT_EQ(DoubleAt(b, 68), 100.0);
  EXPECT_EQ(Bytes(b.begin() + 76, b.begin() + 81), (Bytes{0, 0, 1, 0, 0}));
  // Comment channel set: version 1, fill 1, two words, check -2, all ones.
  EXPECT_EQ(Bytes(b.begin() + 81, b.begin() + 105),
            Words({1, 1, 2, 0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFFFu}));
  // The tail: reference page -1/-1, reference on 1, the reference channel set.
  const size_t tail = b.size() - 36;
  EXPECT_EQ(Bytes(b.begin() + tail, b.end()),
            Words({0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1, 1, 2, 0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFFFu}));

  // This record starts from values other than the defaults, so a field that the read left alone
  // would show when the record is written again and compared with b.
  PageTriggerSettings back(2, 5, 0.1, 0.2, 3, ZELData::SweepRejectionSettings{});
  back.referenceOn = 0;
  back.referencePage = 4;
  back.commentChannels = Channels({2});
  back.commentText = u"x";
  ASSERT_EQ(ReadInto(b, back), S_OK);
  EXPECT_EQ(WriteOf(back), b);
  // Reference on is -1 in memory but the long 1 in the stream.
  EXPECT_EQ(back.referenceOn, -1);
  EXPECT_EQ(back.commentChannels, def.commentChannels);
  EXPECT_TRUE(back.commentText.IsEmpty());
  EXPECT_EQ(back.commentTextRef, back.commentText.AsInterface());
}

TEST(TriggerSettings, HandBuiltVersionsReadWhatTheyHold) {
  struct Case {
    LONG version, block;
    bool rejection, flags, clipped, sets, name, reference;
  } cases[] = {
      {1, 0, false, false, false, false, false, false},
      {2, 1, true, false, false, false, false, false},
      {2, 2, true, true, false, false, false, false},
      {2, 3, true, true, true, false, false, false},
      {3, 3, true, true, true, true, false, false},
      {4, 3, true, true, true, true, true, false},
      {5, 3, true, true, true, true, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " block " << c.block);
    PageTriggerSettings r;
    // Values that no fixture holds go in first, to tell a field the read skipped from one it set.
    // With version 1 rejectionValue stays 77; a rejection block does not carry this value, but
    // reading one resets it to 0.
    r.rejection.rejectionValue = 77;
    r.rejection.rejectClippedSweeps = -1;
    r.triggerChannelName = u"old";
    r.commentText = u"old";
    ASSERT_EQ(ReadInto(Fixture(c.version, c.block), r), S_OK);
    EXPECT_EQ(r.averageSize, 4);
    EXPECT_EQ(r.triggerSource, 2);
    EXPECT_EQ(r.triggerKind, 7u);
    EXPECT_EQ(r.postTrigger, 0.5);
    EXPECT_EQ(r.rejection.rejectionChannel, c.rejection ? 3 : LONG(0x80000000u));
    EXPECT_EQ(r.rejection.minimumLengthPercent, c.rejection ? 50.0 : 100.0);
    EXPECT_EQ(r.rejection.rejectionValue, c.rejection ? 0 : 77);
    EXPECT_EQ(r.rejection.upperLimitOn, c.flags ? -1 : 0);
    EXPECT_EQ(r.rejection.rejectShortSweeps, c.flags ? -1 : 0);
    // A rejection block without the clipped flag clears it; no block keeps it.
    EXPECT_EQ(r.rejection.rejectClippedSweeps, c.clipped || !c.rejection ? -1 : 0);
    // Bit 4 is set both in the fixture's {1, 4} and in the default set, so it holds for all
    // versions. Bit 2 tells the two apart: it is clear once the set has been read and set while
    // the default remains.
    EXPECT_TRUE(r.commentChannels.GetBit(4));
    EXPECT_EQ(r.commentChannels.GetBit(2), !c.sets);
    EXPECT_EQ(r.commentText == u"beat", c.sets);
    EXPECT_EQ(r.triggerChannelName == u"vc", c.name);
    EXPECT_EQ(r.referencePage, c.reference ? 6 : -1);
    EXPECT_EQ(r.referenceSubPage, c.reference ? 2 : -1);
    EXPECT_EQ(r.referenceChannels.GetBit(5), !c.reference);
    EXPECT_EQ(r.commentChannelsRef, r.commentChannels.AsInterface());
    EXPECT_EQ(r.commentTextRef, r.commentText.AsInterface());
  }
  // Reference on is true exactly for the long 1.
  PageTriggerSettings r;
  ASSERT_EQ(ReadInto(Fixture(5, 3, false), r), S_OK);
  EXPECT_EQ(r.referenceOn, 0);
}

// A source below zero with a post time that is infinite or NaN comes back with average 1. A finite
// post time or a source of 0 leaves the 5 alone, and an average of 0 stays 0, so the rule lowers
// an average but does not raise it.
TEST(TriggerSettings, EndlessPagesOfNegativeSourcesAverageOne) {
  struct Case {
    LONG source;
    double post;
    LONG average, expected;
  } cases[] = {
      {LONG(0x80000000u), std::numeric_limits<double>::infinity(), 5, 1},
      {-3, std::nan(""), 5, 1},
      {LONG(0x80000000u), 2.0, 5, 5},
      {0, std::numeric_limits<double>::infinity(), 5, 5},
      {-3, std::numeric_limits<double>::infinity(), 0, 0},
  };
  for (const Case &c : cases) {
    PageTriggerSettings w(c.source, 0xc0000000u, 1.0, c.post, c.average,
                          ZELData::SweepRejectionSettings{});
    PageTriggerSettings r;
    ASSERT_EQ(ReadInto(WriteOf(w), r), S_OK);
    EXPECT_EQ(r.averageSize, c.expected) << c.source << " " << c.post;
  }
}

TEST(TriggerSettings, TooNewVersionsAreRefused) {
  // The stream is little-endian, so replacing the low byte turns 5 into 6 at offset 0 and 3 into 4
  // at offset 32. The record's version and the rejection block's version are refused with the same
  // code.
  Bytes record6 = Fixture(5);
  record6[0] = 6;
  Bytes block4 = Fixture(5);
  block4[32] = 4;
  for (const Bytes &b : {record6, block4}) {
    PageTriggerSettings r;
    EXPECT_EQ(ReadInto(b, r), HRESULT(0xA0048205));
  }
}

TEST(TriggerSettings, AReadThatFailsLeavesTheReferencesOnTheOwnStorage) {
  // A comment set of four words (its representation is replaced as it grows), then a
  // reference set whose word count does not match its check.
  OutStream s;
  PageTriggerSettings w;
  w.commentChannels = Channels({100});
  w.ReferOwn();
  w.Write(&s.out);
  Bytes b = s.Contents();
  // The last set ends with its check and two words, so the check starts 12 bytes before the end.
  // Changing its low byte from FE to 7F breaks the match with the count of 2, at a point where the
  // comment set has already been read.
  b[b.size() - 12] = 0x7F;
  PageTriggerSettings r;
  EXPECT_EQ(ReadInto(b, r), HRESULT(0xA0048203));
  // The read does not roll back: the comment set taken before the failure stays in the record.
  EXPECT_TRUE(r.commentChannels.GetBit(100));
  EXPECT_EQ(r.commentChannelsRef, r.commentChannels.AsInterface());
  EXPECT_EQ(r.referenceChannelsRef, r.referenceChannels.AsInterface());
  EXPECT_EQ(r.commentTextRef, r.commentText.AsInterface());
  EXPECT_TRUE(ZEL::Bitset(r.commentChannelsRef).GetBit(100));
}

TEST(TriggerSettings, SetsTravelOnlyOnTheSystemsOwnStreams) {
  PageTriggerSettings w;
  w.commentChannels = Channels({3});
  w.commentText = u"beat";
  const Bytes own = WriteOf(w);
  const Bytes foreign = WriteOf(w, true);
  // A set of two words takes 24 bytes with its version, fill, count and check. The foreign stream
  // gets neither of the record's two sets.
  EXPECT_EQ(own.size(), foreign.size() + 2 * 24);

  PageTriggerSettings r;
  r.commentChannels = Channels({9});
  // A foreign stream has no sets to offer, so the set the record held before stays, while the text
  // is still replaced.
  ASSERT_EQ(ReadInto(foreign, r, true), S_OK);
  EXPECT_TRUE(r.commentChannels.GetBit(9));
  EXPECT_TRUE(r.commentText == u"beat");
  ASSERT_EQ(ReadInto(own, r), S_OK);
  EXPECT_TRUE(r.commentChannels.GetBit(3));
  EXPECT_FALSE(r.commentChannels.GetBit(9));
}

// Assignment leaves the target's own sets and trigger channel name alone and takes over the
// source's references, so afterwards the sets a record owns and the sets it refers to can differ.
// Flags are normalised on the way: 5 and 3 arrive as -1.
TEST(TriggerSettings, AssignmentTakesScalarsAndTextNotOwnSets) {
  PageTriggerSettings target;
  target.triggerChannelName = u"mine";
  const ZEL::Bitset ownComments = target.commentChannels;
  {
    auto source = std::make_unique<PageTriggerSettings>();
    source->averageSize = 8;
    source->triggerSource = -4;
    source->rejection.upperLimitOn = 5;
    source->referenceOn = 3;
    source->commentChannels = Channels({2});
    source->referenceChannels = Channels({7});
    source->commentText = u"pulse";
    source->triggerChannelName = u"theirs";
    // The references have to name the sets assigned just above, because the references are what
    // the target receives.
    source->ReferOwn();
    target = *source;
    PageTriggerSettings copy(*source);
    EXPECT_EQ(copy.averageSize, 8);
    EXPECT_TRUE(copy.commentText == u"pulse");
  }
  // The source is gone: what the references name is still readable and is the source's.
  EXPECT_EQ(target.averageSize, 8);
  EXPECT_EQ(target.triggerSource, -4);
  EXPECT_EQ(target.rejection.upperLimitOn, -1);
  EXPECT_EQ(target.referenceOn, -1);
  EXPECT_TRUE(target.commentText == u"pulse");
  EXPECT_TRUE(target.triggerChannelName == u"mine");
  EXPECT_EQ(target.commentChannels, ownComments);
  EXPECT_TRUE(ZEL::Bitset(target.commentChannelsRef).GetBit(2));
  EXPECT_FALSE(ZEL::Bitset(target.commentChannelsRef).GetBit(3));
  EXPECT_TRUE(ZEL::Bitset(target.referenceChannelsRef).GetBit(7));
  EXPECT_TRUE(ZEL::String::FromInterface(target.commentTextRef) == u"pulse");
  // Assigning a record to itself through its references keeps it whole.
  PageTriggerSettings &alias = target;
  target = alias;
  EXPECT_TRUE(ZEL::Bitset(target.commentChannelsRef).GetBit(2));
  PageTriggerSettings again;
  again = target;
  EXPECT_TRUE(ZEL::Bitset(again.commentChannelsRef).GetBit(2));
}

}  // namespace
