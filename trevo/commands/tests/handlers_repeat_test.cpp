// The repeat blocks of macros: each handler pushes its block with the condition that decides
// its passes; the conditions run against the document's own records and selection.
#include <gtest/gtest.h>

#include "framework/messaging/messages.h"
#include "messages/docmessages.h"
#include "messages/macro/macroblocks.h"
#include "trevo/commands/macrohandlers.h"
#include "trevo/testing/handler_fixtures.h"
#include "trevo/testing/host_fixtures.h"

namespace {

using namespace trevotest;

// State given to a condition's first Test after its block is pushed; the later calls in these
// tests pass 0. A condition takes its starting point on this call, so a loop that leaves it out
// would test an unprepared condition.
constexpr DWORD kFirst = 0x80000000;

// Stands in for the host and its macro player. The player runs nothing: it keeps the pushed block
// and condition, and the test then calls the condition itself, once before each pass.
struct Seam : trevotest::FakeHost {
  struct Player : Trevo::MacroPlayerFace {
    bool IsPlaying() override { return true; }
    void Wait(int, const ZEL::String &) override {}
    void Stop() override {}
    void BreakBlock() override {}
    void PauseUntilSamplingEnds(ISamplingController *, ISubject *, const ZEL::String &) override {}
    void NestOnce(IUnknown *) override {}
    void Play(IUnknown *, IMessageHandler *, DWORD) override {}
    void SetTarget(IMessageHandler *t) override { target = t; }
    void Resume() override { ++resumed; }
    bool PushBlock(IUnknown *b, IMacroBlockTerminationCondition *c) override {
      block = b;
      condition = c;
      ++pushed;
      return true;
    }
    // Counted references, so the block and its condition stay alive after the message that brought
    // them is released. A later push replaces both.
    CComPtr<IUnknown> block;
    CComPtr<IMacroBlockTerminationCondition> condition;
    int pushed = 0;
    // Kept for comparison alone; the player holds no reference to it.
    IMessageHandler *target = nullptr;
    int resumed = 0;
  };
  Trevo::MacroPlayerFace *MacroPlayer() override { return &player; }
  Player player;
};

class RepeatTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    // The sample counts are also the end ticks expected further down: record 0 ends at 1000,
    // record 1 at 500 and record 2 at 800.
    AddRecords(doc, {Ramp(1000), Ramp(500), Ramp(800)});
    handler = new SelectionHandler(doc);
    doc->AsHandler()->AddHandler(handler);
  }
  void TearDown() override {
    // The handler is taken off while the document still exists, hence before the base class tears
    // it down.
    doc->AsHandler()->RemoveHandler(handler);
    DocTest::TearDown();
  }
  Seam::Player &P() { return seam.services.player; }
  bool Test(DWORD state = 0) {
    // Starts as false, so a condition that leaves the answer unset ends the loop. The result is
    // compared with VARIANT_FALSE because VARIANT_TRUE is -1, not 1.
    VARIANT_BOOL again = VARIANT_FALSE;
    EXPECT_EQ(P().condition->Test(state, &again), S_OK);
    return again != VARIANT_FALSE;
  }
  // The selection as ((record, tick), (record, tick)).
  std::pair<std::pair<LONG, LONG>, std::pair<LONG, LONG>> Selected() {
    TickPosition a, b;
    doc->DataInfo()->SelectionObject()->GetRange(&a, &b);
    return {{a.block, a.offset}, {b.block, b.offset}};
  }
  void Select(LONG record, LONG from, LONG to) {
    doc->SelectRange(Trevo::PositionOf(DWORD(record), DWORD(from)),
                     Trevo::PositionOf(DWORD(record), DWORD(to)), -1, DataSpaceId{});
  }
  DWORD CountOf(IUnknown *block) {
    CComPtr<IMessageContainer> c;
    block->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&c.p));
    // Stays 0 for a block that is no message container, so 0 can mean empty or not countable.
    DWORD n = 0;
    if (c) c->GetCount(&n);
    return n;
  }
  Installed<Seam> seam;
  CComPtr<SelectionHandler> handler;
};

TEST_F(RepeatTest, RepeatNPushesItsBlockForItsCount) {
  CComPtr<IMessage> m((new MacroRepeatMessage(3))->AsMessage());
  doc->AsHandler()->HandleMessage(m);
  ASSERT_EQ(P().pushed, 1);
  EXPECT_EQ(CountOf(P().block), 0u) << "the block itself, not a copy";
  int passes = 0;
  // A count of 3 answers yes three times and no on the fourth call. The limit of 10 turns a
  // condition that does not end into a failed comparison instead of a hang.
  for (DWORD state = kFirst; Test(state) && passes < 10; state = 0) ++passes;
  EXPECT_EQ(passes, 3);
}

TEST_F(RepeatTest, RepeatSelectWalksEveryRecordAndFillsAnEmptyBlock) {
  CComPtr<IMessage> m = Make(VEKIds::RepeatSelectBlock);
  ASSERT_TRUE(m);
  // A bare id message carries no block: nothing is pushed.
  doc->AsHandler()->HandleMessage(m);
  EXPECT_EQ(P().pushed, 0);

  CComPtr<IMessage> block((new BlockMessageBase(VEKIds::RepeatSelectBlock))->AsMessage());
  doc->AsHandler()->HandleMessage(block);
  ASSERT_EQ(P().pushed, 1);
  EXPECT_EQ(CountOf(P().block), 1u) << "an empty block gets one message";
  std::vector<std::pair<LONG, LONG>> seen;
  // The condition moves the selection during Test, so the selection is read after the call and
  // shows the range the coming pass would work on.
  for (DWORD state = kFirst; Test(state) && seen.size() < 10; state = 0) {
    const auto s = Selected();
    EXPECT_EQ(s.first.first, s.second.first);
    EXPECT_EQ(s.first.second, 0);
    seen.push_back({s.first.first, s.second.second});
  }
  // One pass for each record, from tick 0 to its own end, in file order; the call after record 2
  // answers no.
  EXPECT_EQ(seen, (std::vector<std::pair<LONG, LONG>>{{0, 1000}, {1, 500}, {2, 800}}));
}

TEST_F(RepeatTest, RepeatWithinSelectionStepsThroughTheFirstSelection) {
  // The first Test takes this range as the limit of the whole loop. Later selections are measured
  // against 100 to 400, not against the selection before them.
  Select(1, 100, 400);
  CComPtr<IMessage> block((new BlockMessageBase(VEKIds::RepeatSelectEachBlock))->AsMessage());
  doc->AsHandler()->HandleMessage(block);
  ASSERT_EQ(P().pushed, 1);
  EXPECT_TRUE(Test(kFirst));
  EXPECT_EQ(Selected().first, (std::pair<LONG, LONG>{1, 100})) << "starts at the first point";
  Select(1, 200, 250);  // the body moved the selection on
  EXPECT_TRUE(Test());
  // The start, 390, still lies inside the first selection, but the end, 420, is beyond 400, and
  // that is enough to stop. The condition then leaves an empty selection at tick 400.
  Select(1, 390, 420);  // past the end of the first selection
  EXPECT_FALSE(Test());
  EXPECT_EQ(Selected().first, (std::pair<LONG, LONG>{1, 400}));
  EXPECT_EQ(Selected().second, (std::pair<LONG, LONG>{1, 400}));
}

TEST_F(RepeatTest, RepeatWhileInBlockEndsWhenTheSelectionLeavesItsRecord) {
  Select(0, 10, 20);
  CComPtr<IMessage> block((new BlockMessageBase(VEKIds::RepeatWhileSelectionInBlock))->AsMessage());
  doc->AsHandler()->HandleMessage(block);
  ASSERT_EQ(P().pushed, 1);
  EXPECT_TRUE(Test(kFirst));
  // Far outside the first range of 10 to 20 but still in record 0, so the loop goes on: the record
  // counts here, not the range.
  Select(0, 600, 700);
  EXPECT_TRUE(Test());
  Select(1, 5, 6);  // a find moved it into the next record
  EXPECT_FALSE(Test());
  // On ending, the condition takes the selection back from record 1 to the end of the record it
  // started in, tick 1000 of record 0.
  EXPECT_EQ(Selected().first, (std::pair<LONG, LONG>{0, 1000})) << "the end of its record";
}

}  // namespace

// Repeat Select Every: one pass per interval of the settings' times, never across a record;
// the player is pointed at the document and resumed first.
TEST_F(RepeatTest, RepeatSelectEveryWalksTheTimeIntervals) {
  using Range = std::pair<std::pair<LONG, LONG>, std::pair<LONG, LONG>>;
  // Times are in seconds, and a second is 1000 ticks in these records: 0.4 s gives steps of 400.
  // Record 1 has 500 ticks, so its second interval, 400 to 500, is a partial one and appears just
  // when partial is set. With a period of 0.3 s and a length of 0.1 s the starts are 0 and 300;
  // the next, 600, lies past the record's end.
  struct Case {
    const char *what;
    LONG stepThrough;
    double duration;
    bool every;
    double everyPeriod;
    bool partial;
    LONG findUsing;
    std::vector<Range> passes;
  } cases[] = {
      {"whole file, the last part of a record kept",
       0,
       0.4,
       false,
       0,
       true,
       0,
       {{{0, 0}, {0, 400}},
        {{0, 400}, {0, 800}},
        {{0, 800}, {0, 1000}},
        {{1, 0}, {1, 400}},
        {{1, 400}, {1, 500}},
        {{2, 0}, {2, 400}},
        {{2, 400}, {2, 800}}}},
      {"whole file, whole intervals only",
       0,
       0.4,
       false,
       0,
       false,
       0,
       {{{0, 0}, {0, 400}},
        {{0, 400}, {0, 800}},
        {{1, 0}, {1, 400}},
        {{2, 0}, {2, 400}},
        {{2, 400}, {2, 800}}}},
      {"the selection's record, every 0.3 s for 0.1 s",
       1,
       0.1,
       true,
       0.3,
       false,
       0,
       {{{1, 0}, {1, 100}}, {{1, 300}, {1, 400}}}},
      {"the selection itself, given back at the end",
       2,
       0.15,
       false,
       0,
       true,
       0,
       {{{1, 100}, {1, 250}}, {{1, 250}, {1, 400}}, {{1, 400}, {1, 450}}}},
      {"by comments: none in the data, no pass", 0, 0.4, false, 0, true, 1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one document and a walk moves the selection, so the starting range is set
    // again for each case.
    Select(1, 100, 450);
    auto *message = new RepeatSelectIntervalMsg();
    message->StepThrough = c.stepThrough;
    message->SelectTime.time.seconds = c.duration;
    message->EveryChecked = c.every;
    message->EveryTime.time.seconds = c.everyPeriod;
    message->AllowPartial = c.partial;
    message->FindUsing = c.findUsing;
    CComPtr<IMessage> m(message->AsMessage());
    // The player's counters run on from case to case, so the checks look at the increase.
    const int pushed = P().pushed, resumed = P().resumed;
    doc->AsHandler()->HandleMessage(m);
    // The block is pushed even when no pass follows, as in the comments case: it is the
    // condition's first answer that ends it.
    ASSERT_EQ(P().pushed, pushed + 1);
    EXPECT_EQ(P().resumed, resumed + 1);
    EXPECT_EQ(P().target, doc->AsHandler());
    EXPECT_EQ(CountOf(P().block), 1u) << "an empty block gets one message";
    std::vector<Range> seen;
    for (DWORD state = kFirst; Test(state) && seen.size() < 20; state = 0)
      seen.push_back(Selected());
    EXPECT_EQ(seen, c.passes);
    // Once Test has answered no, stepping through the selection puts back the user's range of 100
    // to 450; without that the last part, 400 to 450, would stay selected.
    if (c.stepThrough == 2) EXPECT_EQ(Selected(), (Range{{1, 100}, {1, 450}}));
  }
}
