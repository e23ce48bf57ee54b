/*
 * Tests the enumerators that reduce events to one mean, or one low, high and mean, per pixel. All
 * tests use the same three events at 10 ticks per pixel, so the results can be worked out by hand.
 * A pixel with events also takes in the last event before it, even from outside the requested
 * range, while one without events normally holds a fixed bit pattern. Skipping, new tick ranges,
 * cloning and the interfaces answered are checked on the same data.
 */
#include <gtest/gtest.h>

#include <bit>

#include "data/testing/event_fixtures.h"
#include "platform/testing/com_faces.h"

namespace eventtest {
namespace {

// Empty pixels are recognised by their exact bits; comparing floats would never match a NaN and
// would take 0 and -0 as equal.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// Owns one reference to any of the pixel enumerators. As p is filled through its address, use a
// fresh Ptr for each creation or clone.
template <class Face>
struct Ptr {
  Face *p = nullptr;
  ~Ptr() {
    if (p) p->Release();
  }
  Face *operator->() const { return p; }
};

// Pixels of 10 samples: events 1.0 and 3.0 in pixel 1, 2.0 in pixel 2, none in pixel 0.
ChannelPtr ThreeEvents() {
  auto list = std::make_shared<EventList>();
  list->Add(12, 1.0);
  list->Add(15, 3.0);
  list->Add(24, 2.0);
  return MakeChannel(list, 1000);
}

// Pixel 2 holds only 2.0, but joined to the 3.0 before it gives low 2, high 3 and mean (3 + 2) / 2
// = 2.5.
TEST(EventEnumPix, TriplesJoinEachPixelToTheEventBefore) {
  auto channel = ThreeEvents();
  const LONGLONG tpp[2] = {10, 1};
  Ptr<IEnumTripleFloatPixEx> e;
  ASSERT_EQ(ZELData::CreateEventMinMaxPixEnum(channel.get(), tpp, 0, 5, nullptr, false, &e.p),
            S_OK);
  TripleFloat out[6];
  ULONG got = 0;
  // Six are asked for and five exist, so the call fills five and answers S_FALSE.
  EXPECT_EQ(e->Next(6, out, &got), S_FALSE);
  ASSERT_EQ(got, 5u);
  // Pixels 3 and 4 have events before them but none of their own, so the join does not fill them.
  for (int i : {0, 3, 4}) {
    EXPECT_EQ(Bits(out[i].low), ZELData::kEmptyPixelBits) << i;
    EXPECT_EQ(Bits(out[i].high), ZELData::kEmptyPixelBits) << i;
    EXPECT_EQ(Bits(out[i].mean), ZELData::kEmptyPixelBits) << i;
  }
  EXPECT_EQ(out[1].low, 1.0f);
  EXPECT_EQ(out[1].high, 3.0f);
  EXPECT_EQ(out[2].low, 2.0f);
  EXPECT_EQ(out[2].high, 3.0f);
  EXPECT_EQ(out[2].mean, 2.5f);
  EXPECT_EQ(e->Next(1, out, &got), S_FALSE);

  // A negative scale exchanges low and high.
  const double pair[2] = {-1.0, 0.0};
  Ptr<IEnumTripleFloatPixEx> negative;
  ASSERT_EQ(ZELData::CreateEventMinMaxPixEnum(channel.get(), tpp, 2, 3, pair, false, &negative.p),
            S_OK);
  // Reading starts at pixel 2, yet the 3.0 of pixel 1 still takes part. Scaled by -1, the values 2
  // and 3 become -2 and -3, so the old high is the new low.
  ASSERT_EQ(negative->Next(1, out, &got), S_OK);
  EXPECT_EQ(out[0].low, -3.0f);
  EXPECT_EQ(out[0].high, -2.0f);
}

TEST(EventEnumPix, MeansAndTheirEmptyPattern) {
  auto channel = ThreeEvents();
  const LONGLONG tpp[2] = {10, 1};
  Ptr<IEnumFloatPixEx> e;
  ASSERT_EQ(ZELData::CreateEventMeanPixEnum(channel.get(), tpp, 0, 3, nullptr, false, &e.p), S_OK);
  float out[3];
  ULONG got = 0;
  // Exactly as many as remain gives S_OK; the end shows only in the next call.
  EXPECT_EQ(e->Next(3, out, &got), S_OK);
  EXPECT_EQ(Bits(out[0]), ZELData::kEmptyMeanPixelBits);
  EXPECT_FLOAT_EQ(out[1], 5.0f / 3.0f);  // 1, then 1 and 3 joined
  EXPECT_EQ(out[2], 2.5f);
  EXPECT_EQ(e->Next(1, out, &got), S_FALSE);
  EXPECT_EQ(got, 0u);
}

// Unlike the event enumerator, this one must refuse IZELCloneable; the pixel interface used below
// has a Clone of its own.
TEST(EventEnumPix, AnswersOnlyItsEnumerator) {
  auto channel = ThreeEvents();
  const LONGLONG tpp[2] = {10, 1};
  Ptr<IEnumFloatPixEx> e;
  ASSERT_EQ(ZELData::CreateEventMeanPixEnum(channel.get(), tpp, 0, 3, nullptr, false, &e.p), S_OK);
  qv::testing::ExpectFaces(e.p, {QV_FACE(IUnknown, e.p), QV_FACE(IEnumFloatPixEx, e.p)},
                           {&IID_IEnumEventEx, &IID_IZELCloneable});
}

TEST(EventEnumPix, SkipAndTickRange) {
  auto channel = ThreeEvents();
  const LONGLONG tpp[2] = {10, 1};
  Ptr<IEnumTripleFloatPixEx> e;
  ASSERT_EQ(ZELData::CreateEventMinMaxPixEnum(channel.get(), tpp, 0, 5, nullptr, false, &e.p),
            S_OK);
  LONGLONG moved = 7;
  EXPECT_EQ(e->Skip(0, &moved), S_FALSE);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(e->Skip(2, &moved), S_OK);
  TripleFloat out[1];
  ULONG got = 0;
  ASSERT_EQ(e->Next(1, out, &got), S_OK);
  EXPECT_EQ(out[0].low, 2.0f);  // reaches back to 3.0 before the skip target
  EXPECT_EQ(out[0].high, 3.0f);
  // Two pixels were skipped and one read, so only pixels 3 and 4 are left to skip and the position
  // stops at 5.
  EXPECT_EQ(e->Skip(100, &moved), S_FALSE);
  EXPECT_EQ(moved, 2);
  LONGLONG position = 0;
  e->GetPosition(&position);
  EXPECT_EQ(position, 5);

  LONGLONG first = 9;
  // A new range makes the exhausted enumerator readable again, with pixel 0 now starting at tick
  // 20. Its event at 24 is joined to the one at 15, before the range.
  EXPECT_EQ(e->SetTickRange(0, 0.0, 20, 40, &first), S_OK);
  EXPECT_EQ(first, 0);
  ASSERT_EQ(e->Next(1, out, &got), S_OK);
  EXPECT_EQ(out[0].low, 2.0f);
  EXPECT_EQ(out[0].high, 3.0f);
  EnumRatio rate{};
  e->GetRate(0, &rate);
  // One pixel per 10 ticks, the inverse of tpp.
  EXPECT_EQ(rate.numerator, 1);
  EXPECT_EQ(rate.denominator, 10);

  Ptr<IEnumTripleFloatPixEx> clone;
  ASSERT_EQ(e->Clone(&clone.p), S_OK);
  // The clone and the original must each be able to read on.
  EXPECT_EQ(clone->Next(1, out, &got), S_OK);
  EXPECT_EQ(e->Next(1, out, &got), S_OK);
}

// Pixel 0 whose end equals its start shows the event the iterator stands on: the first one
// after the range start, or the last one at or before it.
TEST(EventEnumPix, PixelZeroWithoutSamplesShowsTheEventUnderTheIterator) {
  struct Case {
    LONG firstTick;
    float pixel0;
    TripleFloat pixel1;
  };
  // In the first case the 1.0 shown in pixel 0 does not count as an event before pixel 1: the mean
  // there stays (1 + 1 + 3) / 3, where another join would make it (1 + 1 + 1 + 3) / 4 = 1.5.
  const Case cases[] = {
      {10, 1.0f, {1.0f, 3.0f, 5.0f / 3.0f}},  // no event before sample 10: the one at 12
      {20, 3.0f, {2.0f, 3.0f, 2.5f}},         // the event at 15, joined again in pixel 1
  };
  auto channel = ThreeEvents();
  const LONGLONG tpp[2] = {10, 1};
  for (const Case &c : cases) {
    Ptr<IEnumTripleFloatPixEx> e;
    ASSERT_EQ(ZELData::CreateEventMinMaxPixEnum(channel.get(), tpp, 0, 5, nullptr, false, &e.p),
              S_OK);
    LONGLONG first = 9;
    ASSERT_EQ(e->SetTickRange(0, -10.0, c.firstTick, 40, &first), S_OK);
    TripleFloat out[2];
    ULONG got = 0;
    ASSERT_EQ(e->Next(2, out, &got), S_OK);
    ASSERT_EQ(got, 2u);
    EXPECT_EQ(out[0].low, c.pixel0) << c.firstTick;
    EXPECT_EQ(out[0].high, c.pixel0) << c.firstTick;
    EXPECT_EQ(out[0].mean, c.pixel0) << c.firstTick;
    EXPECT_EQ(out[1].low, c.pixel1.low) << c.firstTick;
    EXPECT_EQ(out[1].high, c.pixel1.high) << c.firstTick;
    // 5/3 has no exact float form, so the mean is compared with a tolerance, unlike the lows and
    // highs.
    EXPECT_FLOAT_EQ(out[1].mean, c.pixel1.mean) << c.firstTick;
  }
}

}  // namespace
}  // namespace eventtest
