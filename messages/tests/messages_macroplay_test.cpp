// The macro engine at work: the recorder's flag rules and blocks, the player on the fake
// clock as sequences of sent messages, the repeat conditions, play-by-name and the
// controller.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "messages/docmessages.h"
#include "framework/vekids.h"
#include "messages/macro/macroblocks.h"
#include "messages/macro/macrocontroller.h"
#include "messages/testing/messages_fixtures.h"
#include "messages/tests/macro_fixtures.h"
#include "messages/values/valuemessages.h"
#include "platform/com/stg_api.h"
#include "platform/testing/com_faces.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "trevodoccore/corequorvanedocument.h"

namespace {

using macrotest::Events;
using macrotest::Target;

// A subject in automatic storage.
class SamplingSubject final : public VEKSubject {
 public:
  // Goes through the subject's single-interface list, so a caller asking for another interface is
  // refused.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ISubject>(this, iid, out);
  }
  // The count is fixed, so a Release by a holder cannot delete an object on the stack. In exchange
  // the subject has to be declared before whatever holds it, as the tests below do, so that it is
  // destroyed last.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
};

// The handlers in the tests choose what to do by these ids, so the same id can be a plain message
// in one test and a trigger in another.
constexpr DWORD kA = 0x00070001, kB = 0x00070002, kC = 0x00070003, kD = 0x00070004;

// The container face is queried from a local Macro. The reference that QueryInterface adds is what
// keeps the object alive once m goes out of scope.
CComPtr<IMessageContainer> NewContainer() {
  Macro m;
  CComPtr<IMessageContainer> c;
  if (m.Get()) m.Get()->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&c.p));
  return c;
}

CComPtr<IMessageContainer> Container(std::initializer_list<CComPtr<IMessage>> messages) {
  CComPtr<IMessageContainer> c = NewContainer();
  for (const auto &m : messages) c->Add(m);
  return c;
}

CComPtr<IMessage> Msg(DWORD id, DWORD flags = 0) { return msgtest::Make(id, flags); }

// The body is added through the block message's own container face. An empty body is allowed and
// gives a bare block that the recorder can then fill through BeginBlock.
CComPtr<IMessage> Repeat(DWORD count, std::initializer_list<CComPtr<IMessage>> body) {
  CComPtr<IMessage> m((new MacroRepeatMessage(count))->AsMessage());
  CComPtr<IMessageContainer> c;
  m->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&c.p));
  for (const auto &b : body) c->Add(b);
  return m;
}

// Results of the call are dropped here and in Count. The zero start value makes a failed call read
// as no flags or no messages.
DWORD Flags(IMessage *m) {
  DWORD f = 0;
  m->GetFlags(&f);
  return f;
}

DWORD Count(IMessageContainer *c) {
  DWORD n = 0;
  c->GetCount(&n);
  return n;
}

// Walks the container in stored order and returns the ids, so one vector comparison checks both
// the content and the order. Nested blocks show up as their own id; their bodies need a separate
// call.
std::vector<DWORD> Ids(IMessageContainer *c) {
  std::vector<DWORD> out;
  CComPtr<IUnknown> items;
  c->EnumMessages(&items.p);
  CComPtr<IEnumUnknown> e;
  items->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void **>(&e.p));
  CComPtr<IUnknown> item;
  // Next answers S_FALSE when nothing is left, which ends the loop; an empty container gives an
  // empty vector.
  while (e->Next(1, &item.p, nullptr) == S_OK) {
    CComPtr<IMessage> m;
    item->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&m.p));
    DWORD id = 0;
    m->GetId(&id);
    out.push_back(id);
    // Next writes straight into item.p without releasing what was there, so the reference has to
    // be dropped before the next pass or each item would leak.
    item.Release();
  }
  return out;
}

CComPtr<MacroRecorder> NewRecorder() {
  CComPtr<MacroRecorder> r;
  // Writing to r.p goes round the smart pointer's own counting, so the reference it will release
  // later is taken by hand on the next line.
  r.p = new MacroRecorder();
  r.p->AddRef();
  return r;
}

class MacroEngine : public msgtest::MessageTest {
 protected:
  // Shift is let go here too, because a test that ends early could otherwise leave the injected
  // key down for the next one.
  void TearDown() override {
    qv::win::InjectKey(VK_SHIFT, false);
    qv::testing::ResetWindowSystem();
  }
};

// ---- The recorder

TEST_F(MacroEngine, RecorderFlagRules) {
  // One row holds the message's flags and the state of Shift, then what is expected: whether it
  // lands in the container, what HandleMessage returns and how the flags read afterwards.
  struct Case {
    const char *what;
    DWORD flags;
    bool shift;
    bool recorded;
    int result;
    DWORD flagsAfter;
  };
  // Two rules are independent here. The result is 1 when 0x2 or 0x40000 is set, recorded or not.
  // Recording is refused by 0x1, or by 0x4 while Shift is up, and in that case 0x1 is added to the
  // message: 0x4 becomes 0x5 and 0x6 becomes 0x7.
  const Case cases[] = {
      {"plain", 0, false, true, 0, 0},
      {"record only", 0x2, false, true, 1, 0x2},
      {"never recorded", 0x1, false, false, 0, 0x1},
      {"never recorded, consumed", 0x1 | 0x40000, false, false, 1, 0x40001},
      {"consumed", 0x40000, false, true, 1, 0x40000},
      {"interactive, Shift up", 0x4, false, false, 0, 0x5},
      {"interactive, Shift down", 0x4, true, true, 0, 0x4},
      {"interactive record-only, Shift up", 0x6, false, false, 1, 0x7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CComPtr<MacroRecorder> r = NewRecorder();
    // The same flags go first to an idle recorder, which must return 0 and leave them alone. Even
    // 0x6, which gives 1 and becomes 0x7 while recording, passes through unchanged.
    CComPtr<IMessage> idle = Msg(kA, c.flags);
    EXPECT_EQ(r->HandleMessage(idle), 0) << "not recording: always carried out";
    EXPECT_EQ(Flags(idle), c.flags);

    CComPtr<IMessageContainer> root = NewContainer();
    ASSERT_EQ(r->Start(root), S_OK);
    // The key has to be in place while HandleMessage runs, so it is set just before the call and
    // let go right after.
    qv::win::InjectKey(VK_SHIFT, c.shift);
    CComPtr<IMessage> m = Msg(kA, c.flags);
    EXPECT_EQ(r->HandleMessage(m), c.result);
    qv::win::InjectKey(VK_SHIFT, false);
    EXPECT_EQ(Count(root), c.recorded ? 1u : 0u);
    EXPECT_EQ(Flags(m), c.flagsAfter);
  }
}

TEST_F(MacroEngine, TheProcessRecorderIsTheDocumentsRecorder) {
  // Instance() makes the recorder and hands it to the document core: ask it first.
  ISimpleMessageHandler *recorder = MacroRecorder::Instance();
  EXPECT_EQ(TrevoDocCore::CoreQuorvaneDocument::ProcessMacroRecorder(), recorder);
}

TEST_F(MacroEngine, RecorderBlocksDepthAndStop) {
  CComPtr<MacroRecorder> r = NewRecorder();
  // 5 is a value Depth should not give here, so a call that wrote nothing would fail the check for
  // -1.
  LONG depth = 5;
  r->Depth(&depth);
  EXPECT_EQ(depth, -1);
  CComPtr<IMessageContainer> root = NewContainer();
  ASSERT_EQ(r->Start(root), S_OK);
  EXPECT_EQ(r->Start(NewContainer()), E_FAIL) << "a recording goes on untouched";
  r->Depth(&depth);
  // Depth counts the blocks open above the root: -1 while idle, 0 with only the root, 1 inside one
  // block. The refused second Start has left the first root in place.
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(r->EndBlock(), S_OK) << "the root is never removed";

  CComPtr<IMessage> plain = Msg(kD);
  EXPECT_EQ(r->BeginBlock(plain), E_FAIL) << "not a container";
  CComPtr<IMessage> block = Repeat(2, {});
  // BeginBlock does two things: it adds the block message to the current container, and it makes
  // that block the container for what follows. The block is not sent through HandleMessage, yet
  // its id is first in the root below.
  ASSERT_EQ(r->BeginBlock(block), S_OK);
  r->Depth(&depth);
  EXPECT_EQ(depth, 1);
  for (DWORD id : {kA, kB, kC}) r->HandleMessage(Msg(id));
  r->EndBlock();
  // Recorded after EndBlock, so kD lands in the root beside the block and not inside it.
  r->HandleMessage(Msg(kD));
  EXPECT_EQ(Ids(root), (std::vector<DWORD>{VEKIds::MacroRepeatBlock, kD}));
  CComPtr<IMessageContainer> inner;
  block->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&inner.p));
  // Read from the test's own block pointer, which shows that the recorder filled the very object
  // it was given.
  EXPECT_EQ(Ids(inner), (std::vector<DWORD>{kA, kB, kC}));

  CComPtr<IMessageContainer> back;
  EXPECT_EQ(r->Stop(&back.p), S_OK);
  EXPECT_EQ(back.p, root.p);
  // The pointer is emptied before its address is passed again. Stop while idle then gives S_FALSE
  // and a null container, so callers must look at more than SUCCEEDED.
  back.Release();
  EXPECT_EQ(r->Stop(&back.p), S_FALSE);
  EXPECT_EQ(back.p, nullptr);
  r->Depth(&depth);
  EXPECT_EQ(depth, -1);
  EXPECT_EQ(r->BeginBlock(Repeat(1, {})), E_FAIL) << "no container while idle";
}

TEST_F(MacroEngine, RecordingCommandsMakeALibraryMacro) {
  CComPtr<MacroRecorder> r = NewRecorder();
  MacroLibrary library;
  ASSERT_EQ(StartMacroRecording(r), S_OK);
  // The running recording is kept: kA and kB below still end up in it.
  EXPECT_EQ(StartMacroRecording(r), E_FAIL);
  r->HandleMessage(Msg(kA));
  // Flag 0x2 makes the recorder return 1, but the message is recorded all the same, so both ids
  // are expected in the library's macro.
  r->HandleMessage(Msg(kB, 0x2));
  EXPECT_EQ(StopMacroRecording(r, &library, u"Recorded", 77), S_OK);
  ASSERT_EQ(library.Count(), 1u);
  EXPECT_EQ(library.At(0).GetName(), ZEL::String(u"Recorded"));
  EXPECT_EQ(library.At(0).GetCommandId(), 77u);
  CComPtr<IMessageContainer> c;
  library.At(0).Get()->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&c.p));
  EXPECT_EQ(Ids(c), (std::vector<DWORD>{kA, kB}));

  // Stopping without a name drops the recording; stopping while idle adds nothing.
  ASSERT_EQ(StartMacroRecording(r), S_OK);
  EXPECT_EQ(StopMacroRecording(r, &library, u""), S_FALSE);
  // The dropped recording has left the recorder idle, so even a proper name gives no macro now.
  // The count of 1 below is the macro from the first half.
  EXPECT_NE(StopMacroRecording(r, &library, u"Late"), S_OK);
  EXPECT_EQ(library.Count(), 1u);
}

// ---- The player

class Player : public MacroEngine {
 protected:
  // The target is made here but not yet given to the player. That happens in Play below, which
  // leaves a test free to try the player without one.
  void SetUp() override {
    MacroEngine::SetUp();
    player = MacroPlayer::Create(nullptr);
    target = Target::Make();
    player->Attach(&events);
  }
  // The order matters. A test's locals are already gone while target->onMessage may still refer to
  // them, so playback is stopped before anything else can send a message. The player is then let
  // go before the base class resets the window system.
  void TearDown() override {
    player->Stop();
    player->Detach(&events);
    player->DestroyScheduler();
    player.Release();
    MacroEngine::TearDown();
  }
  // Sets the target again on each call. Tests that queue or replace a macro call player->Play
  // directly, so that the target stays the one set earlier.
  HRESULT Play(IMessageContainer *macro, DWORD flags = 0) {
    player->SetTarget(target->AsHandler());
    return player->Play(macro, flags);
  }
  bool Playing() {
    VARIANT_BOOL p = VARIANT_FALSE;
    player->IsPlaying(&p);
    return p != VARIANT_FALSE;
  }
  // Starts at -1, outside the range of a percentage, so a call that writes nothing cannot pass for
  // 0 %.
  double Progress() {
    double p = -1;
    player->GetWaitProgress(&p);
    return p;
  }

  // Declared first, so the fake clock is built before the player and destroyed after it.
  qv::testing::FakeTime time;
  CComPtr<MacroPlayer> player;
  CComPtr<Target> target;
  Events events;
};

TEST_F(Player, ThreePlainMessagesPlayInsidePlay) {
  // Called directly because no target has been set so far. The refusal sends no event: the list
  // checked below holds just the pair from the Play that follows.
  EXPECT_EQ(player->Play(Container({Msg(kA)}), 0), E_FAIL) << "no target";
  ASSERT_EQ(Play(Container({Msg(kA), Msg(kB), Msg(kC)})), S_OK);
  // No time has been advanced, so the whole macro ran inside the call and needed no timer.
  EXPECT_EQ(target->ids, (std::vector<DWORD>{kA, kB, kC}));
  EXPECT_FALSE(Playing());
  EXPECT_EQ(events.ids, (std::vector<DWORD>{VEKIds::Document_28(), VEKIds::Document_29()}));
  EXPECT_FALSE(player->Scheduler()->Running());

  // The class object the class registry hands out as the process's player.
  CComPtr<IVEKClassObject> classObject;
  ASSERT_EQ(player->QueryInterface(IID_IVEKClassObject, reinterpret_cast<void **>(&classObject.p)),
            S_OK);
  DWORD classId = 0;
  classObject->GetClassId(&classId);
  EXPECT_EQ(classId, 0x80000015u);
  CComPtr<IMacroPlayer> face;
  EXPECT_EQ(classObject->QueryInterface(IID_IMacroPlayer, reinterpret_cast<void **>(&face.p)),
            S_OK);
  // Going from the class object back to IMacroPlayer must give the player's own interface pointer,
  // not a separate object.
  EXPECT_EQ(face.p, static_cast<IMacroPlayer *>(player.p));
}

TEST_F(Player, DeferredMessagesWaitForTheTimer) {
  for (DWORD deferred : {DWORD(0x4), DWORD(0x400000)}) {
    SCOPED_TRACE(deferred);
    target->ids.clear();
    ASSERT_EQ(Play(Container({Msg(kA), Msg(kB, deferred), Msg(kC)})), S_OK);
    // kB is held for the timer and kC waits behind it though it has no flag itself, so the
    // recorded order is kept.
    EXPECT_EQ(target->ids, (std::vector<DWORD>{kA}));
    EXPECT_TRUE(player->HasPending());
    EXPECT_EQ(player->Scheduler()->Interval(), 0);
    time.Advance(10);  // the window system's shortest timer
    // One tick is enough: it sends the held kB and then plays on through kC to the end.
    EXPECT_EQ(target->ids, (std::vector<DWORD>{kA, kB, kC}));
    EXPECT_FALSE(Playing());
  }
  // The macro message box is sent from the timer by its id.
  target->ids.clear();
  // This message has no flags at all, so its id alone must cause the wait.
  ASSERT_EQ(Play(Container({Msg(VEKIds::MessageBox)})), S_OK);
  EXPECT_TRUE(target->ids.empty());
  time.Advance(10);
  EXPECT_EQ(target->ids, (std::vector<DWORD>{VEKIds::MessageBox}));
}

TEST_F(Player, YieldQueueAndEsc) {
  // Flag 0x80000 makes the player give way after sending the message: kA goes out inside Play, and
  // kB follows at 200 ms, not at 199.
  ASSERT_EQ(Play(Container({Msg(kA, 0x80000), Msg(kB)})), S_OK);
  EXPECT_EQ(target->ids, (std::vector<DWORD>{kA}));
  // Played while playing: queued, started when the first has finished.
  ASSERT_EQ(player->Play(Container({Msg(kC)}), 0), S_OK);
  EXPECT_EQ(player->QueueLength(), 1u);
  // With 0x2 a busy player refuses the macro and does not queue it, so kD appears in no list
  // below.
  EXPECT_EQ(player->Play(Container({Msg(kD)}), 0x2), E_FAIL);
  time.Advance(199);
  EXPECT_EQ(target->ids.size(), 1u);
  time.Advance(1);
  // The same tick sends kB, finishes the first macro and plays the queued one.
  EXPECT_EQ(target->ids, (std::vector<DWORD>{kA, kB, kC}));
  EXPECT_FALSE(Playing());
  // Two start events but one stop event: a queued macro announces its own start, while the stop is
  // sent once, when nothing is left to play.
  EXPECT_EQ(events.Count(VEKIds::Document_28()), 2u);
  EXPECT_EQ(events.Count(VEKIds::Document_29()), 1u);

  // Esc: the next tick stops, drops the held message and the queue.
  target->ids.clear();
  ASSERT_EQ(Play(Container({Msg(kA), Msg(kB, 0x4)})), S_OK);
  player->Play(Container({Msg(kC)}), 0);
  // The key is held across Advance because it is the tick that looks at it. The tick that would
  // have sent kB stops playback instead.
  qv::win::InjectKey(VK_ESCAPE, true);
  time.Advance(10);
  qv::win::InjectKey(VK_ESCAPE, false);
  EXPECT_EQ(target->ids, (std::vector<DWORD>{kA}));
  EXPECT_FALSE(Playing());
  EXPECT_FALSE(player->HasPending());
  EXPECT_EQ(player->QueueLength(), 0u);
}

TEST_F(Player, StopNowKeepsTheTarget) {
  ASSERT_EQ(Play(Container({Msg(kA, 0x80000), Msg(kB)})), S_OK);
  // With 0x1 the running macro is stopped and the new one starts at once, so kB is lost. No target
  // is set for this call; kC arrives because stopping left the earlier one in place.
  ASSERT_EQ(player->Play(Container({Msg(kC)}), 0x1), S_OK);
  EXPECT_EQ(target->ids, (std::vector<DWORD>{kA, kC})) << "the new macro plays to the target";
}

TEST_F(Player, WaitsForATimeAndWithoutLimit) {
  // Wait is called from inside the delivery of a message, so playback is held before the next
  // message goes out.
  target->onMessage = [&](IMessage *, DWORD id) {
    if (id == kA) player->Wait(1000, u"waiting");
    if (id == kC) player->Wait(-1, u"for ever");
  };
  ASSERT_EQ(Play(Container({Msg(kA), Msg(kB), Msg(kC), Msg(kD)})), S_OK);
  EXPECT_EQ(target->ids, (std::vector<DWORD>{kA}));
  EXPECT_DOUBLE_EQ(Progress(), 0.0);
  // Progress is the share of the wait that has passed: 500 of 1000 ms is 50 %.
  time.Advance(500);
  EXPECT_DOUBLE_EQ(Progress(), 50.0);
  time.Advance(499);
  EXPECT_EQ(target->ids.size(), 1u);
  time.Advance(1);
  // kB and kC go out in the same tick; then the handler's wait on kC, with -1 as its length, holds
  // back kD.
  EXPECT_EQ(target->ids, (std::vector<DWORD>{kA, kB, kC})) << "resumed by the first tick after";
  // No limit: no timer, 0 %, until Resume.
  EXPECT_FALSE(player->Scheduler()->Running());
  EXPECT_DOUBLE_EQ(Progress(), 0.0);
  time.Advance(60000);
  EXPECT_EQ(target->ids.size(), 3u);
  player->Resume();
  time.Advance(200);
  EXPECT_EQ(target->ids.back(), kD);

  // A wait of 0 ms is over at once.
  player->Wait(0, u"");
  // A length of 0 has no share to compute and is answered as complete.
  EXPECT_DOUBLE_EQ(Progress(), 100.0);
}

TEST_F(Player, RepeatBlocksAndCounts) {
  // The player sends a block message like any other; its body plays only because the receiver
  // pushes it. Here the target takes the part that ValueDoc takes further down.
  target->onMessage = [&](IMessage *m, DWORD id) {
    if (id == VEKIds::MacroRepeatBlock) PushRepeatBlock(m, player);
  };
  struct Case {
    DWORD count;
    size_t bodySends;
  };
  // With a body of two messages, a count of 3 gives 6 sends and a count of 0 gives none. The block
  // message and kC are sent in each case, which is the 2 in the size check.
  for (const Case &c : {Case{3, 6}, Case{1, 2}, Case{0, 0}}) {
    SCOPED_TRACE(LONG(c.count));
    target->ids.clear();
    ASSERT_EQ(Play(Container({Repeat(c.count, {Msg(kA), Msg(kB)}), Msg(kC)})), S_OK);
    // An assertion that ends the test, since the checks below index into the vector by this size.
    ASSERT_EQ(target->ids.size(), 2 + c.bodySends);
    EXPECT_EQ(target->ids.front(), VEKIds::MacroRepeatBlock) << "the block message first";
    for (size_t i = 0; i < c.bodySends; ++i) EXPECT_EQ(target->ids[1 + i], i % 2 ? kB : kA);
    EXPECT_EQ(target->ids.back(), kC) << "then the enclosing macro goes on";
  }
}

// A negative count repeats the body until playback is stopped; the run still yields at its
// time limit.
TEST_F(Player, ANegativeRepeatCountPlaysUntilStopped) {
  target->onMessage = [&](IMessage *m, DWORD id) {
    if (id == VEKIds::MacroRepeatBlock) PushRepeatBlock(m, player);
    // The fake clock does not move by itself, so without this the endless repeat would not reach
    // its time limit and Play would not return. Each pass is made to cost 100 ms.
    if (id == kB) time.clock().Advance(100);
  };
  // The count travels as a DWORD; -1 becomes 0xFFFFFFFF and is taken as negative, not as a very
  // large number of passes.
  ASSERT_EQ(Play(Container({Repeat(DWORD(-1), {Msg(kA), Msg(kB)}), Msg(kC)})), S_OK);
  EXPECT_TRUE(Playing());
  // One block message and two messages for each of three passes make 7. It is a lower bound, so
  // the exact point of the yield is left open.
  ASSERT_GE(target->ids.size(), 1u + 2 * 3) << "three passes inside the first run";
  EXPECT_EQ(std::count(target->ids.begin(), target->ids.end(), kC), 0);
  time.Advance(200);  // the next tick plays further passes
  const size_t afterTick = target->ids.size();
  EXPECT_GT(afterTick, size_t(1 + 2 * 3));
  EXPECT_EQ(std::count(target->ids.begin(), target->ids.end(), kC), 0);
  player->Stop();
  EXPECT_FALSE(Playing());
}

// A condition whose answers are given.
class Scripted final : public MacroCondition {
 public:
  // The list of states belongs to the test and is only pointed to, so it has to outlive the
  // condition.
  Scripted(std::vector<bool> tests, std::vector<DWORD> *states)
      : m_tests(std::move(tests)), m_states(states) {}
  STDMETHODIMP Test(DWORD state, VARIANT_BOOL *again) override {
    m_states->push_back(state);
    // Past the end of the script the answer is false, so a block with this condition comes to an
    // end and the vector is not read out of range.
    bool a = m_next < m_tests.size() && m_tests[m_next];
    ++m_next;
    *again = a ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

 private:
  std::vector<bool> m_tests;
  std::vector<DWORD> *m_states;
  size_t m_next = 0;
};

TEST_F(Player, SkippedBlockAndBreak) {
  // Collects the state passed with each question, which shows how often and in what order the
  // player asked.
  std::vector<DWORD> states;
  target->onMessage = [&](IMessage *m, DWORD id) {
    // kD serves as the trigger that pushes a block from within playback, so the block runs between
    // kD and kC.
    if (id == kD) {
      CComPtr<IMessageContainer> block = Container({Msg(kB)});
      player->PushBlock(block,
                        MacroCondition::Make<Scripted>(std::vector<bool>{false, false}, &states));
    }
    if (id == VEKIds::MacroRepeatBlock) PushRepeatBlock(m, player);
    if (id == kB && m) {
      DWORD f = Flags(m);
      // The handler breaks only on a kB that has 0x100 set, so the message itself marks the place
      // of the break.
      if (f & 0x100) player->BreakBlock();
    }
  };
  ASSERT_EQ(Play(Container({Msg(kD), Msg(kC)})), S_OK);
  EXPECT_EQ(target->ids, (std::vector<DWORD>{kD, kC})) << "both tests false: skipped";
  // The first question carries 0x80000000 and the second 0; after two refusals the body has not
  // been sent once.
  EXPECT_EQ(states, (std::vector<DWORD>{0x80000000u, 0u}));

  // A break inside a repeat of 5 abandons it at once; the macro goes on after the block.
  target->ids.clear();
  ASSERT_EQ(Play(Container({Repeat(5, {Msg(kA), Msg(kB, 0x100), Msg(kA)}), Msg(kC)})), S_OK);
  // The break comes in the first pass: the second kA and the four remaining passes are dropped,
  // but kC in the enclosing macro still plays.
  EXPECT_EQ(target->ids, (std::vector<DWORD>{VEKIds::MacroRepeatBlock, kA, kB, kC}));
  VARIANT_BOOL breaking = VARIANT_TRUE;
  player->IsBreaking(&breaking);
  EXPECT_FALSE(breaking) << "taken by the enclosing block's next question";
  // A break that leaves the stack empty is reported after playback.
  target->ids.clear();
  ASSERT_EQ(Play(Container({Msg(kA), Msg(kB, 0x100), Msg(kA)})), S_OK);
  // No block is open here, so the break ends the macro itself and the last kA is not sent. With no
  // enclosing block to take the break, it stays set until the next Play.
  EXPECT_EQ(target->ids, (std::vector<DWORD>{kA, kB}));
  player->IsBreaking(&breaking);
  EXPECT_TRUE(breaking);
  ASSERT_EQ(Play(Container({Msg(kC)})), S_OK);
  player->IsBreaking(&breaking);
  EXPECT_FALSE(breaking) << "cleared by the next Play";
}

TEST_F(Player, PlayByNameNestsOnce) {
  MacroLibrary library;
  auto add = [&](const char16_t *name, std::initializer_list<CComPtr<IMessage>> body) {
    Macro m;
    CComPtr<IMacroMenuItem> item;
    m.Get()->QueryInterface(IID_IMacroMenuItem, reinterpret_cast<void **>(&item.p));
    item->SetText(name);
    CComPtr<IMessageContainer> c;
    m.Get()->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&c.p));
    for (const auto &b : body) c->Add(b);
    library.Append(m);
  };
  CComPtr<MacroRecorder> recorder = NewRecorder();
  target->onMessage = [&](IMessage *, DWORD id) {
    // Starts B while A is still playing. B is nested, not queued: it plays to its end and then A
    // goes on.
    if (id == kD) PlayMacroByName(library, u"B", target->AsHandler(), player, recorder);
    // Runs while B is nested in A. Refusing a macro that is already being played is what keeps
    // macros that name each other from nesting without end.
    if (id == kC)
      EXPECT_FALSE(PlayMacroByName(library, u"A", target->AsHandler(), player, recorder))
          << "A is being played";
  };
  add(u"A", {Msg(kA), Msg(kD), Msg(kA)});
  add(u"B", {Msg(kB), Msg(kC)});
  int started = 0;
  // The target goes in with the call, so the fixture's Play is not used. The result is true when
  // the macro was started.
  EXPECT_TRUE(
      PlayMacroByName(library, u"A", target->AsHandler(), player, recorder, [&] { ++started; }));
  // A sends kA and kD, B is nested there with kB and kC, then A finishes with its second kA. The
  // callback has run once, for A, as the nested call passed none.
  EXPECT_EQ(target->ids, (std::vector<DWORD>{kA, kD, kB, kC, kA}));
  EXPECT_EQ(started, 1);

  EXPECT_FALSE(PlayMacroByName(library, u"missing", target->AsHandler(), player, recorder));
  // B exists and nothing is playing, so the recorder being busy is the one reason left for the
  // refusal.
  ASSERT_EQ(recorder->Start(NewContainer()), S_OK);
  target->ids.clear();
  EXPECT_FALSE(PlayMacroByName(library, u"B", target->AsHandler(), player, recorder));
  EXPECT_TRUE(target->ids.empty()) << "nothing plays while recording";
}

// A progress window that stops the player from its cancel, like the real one.
class FakeProgress final : public IMacroPlayerProgress {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IMacroPlayerProgress>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Counts without deleting, because the object is a global; the count is read after Stop to see
  // that the player gave up its reference.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP Update() override {
    ++updates;
    return S_OK;
  }
  STDMETHODIMP Cancel() override {
    ++cancels;
    // This calls Stop again from inside the player's own Stop, so the player has to bear the
    // nested call without cancelling twice or sending a second stop event.
    if (player) player->Stop();
    return S_OK;
  }
  STDMETHODIMP SetText(DWORD mode, IZELString *text) override {
    modes.push_back(mode);
    texts.push_back(ZEL::String::FromInterface(text));
    return S_OK;
  }
  STDMETHODIMP Reset() override { return S_OK; }
  ULONG refs = 0;
  int updates = 0, cancels = 0;
  std::vector<DWORD> modes;
  std::vector<ZEL::String> texts;
  // A plain pointer without a reference, so window and player do not keep each other alive.
  IMacroPlayer *player = nullptr;
};
// The maker below captures nothing, so it reaches the window through this global.
FakeProgress g_progress;

TEST_F(Player, ProgressWindowAndOneStoppedEvent) {
  // The maker hands over a reference it has already counted, which the player must release.
  MacroPlayer::SetProgressMaker([](owl::TWindow *, IMacroPlayer *p) -> IMacroPlayerProgress * {
    g_progress.player = p;
    g_progress.AddRef();
    return &g_progress;
  });
  target->onMessage = [&](IMessage *, DWORD id) {
    if (id == kA) player->Wait(1000, u"waiting");
  };
  // The 0x80000 on kB makes Play return with playback still open, which is when the window
  // appears. The tick at 200 ms then sends kA, whose Wait passes its text to the window.
  ASSERT_EQ(Play(Container({Msg(kB, 0x80000), Msg(kA), Msg(kC)})), S_OK);
  ASSERT_EQ(player->Progress(), &g_progress) << "shown when playback goes on after Play";
  time.Advance(200);
  EXPECT_EQ(g_progress.modes, (std::vector<DWORD>{0xFFFF}));
  EXPECT_EQ(g_progress.texts.back(), ZEL::String(u"waiting"));
  EXPECT_GT(g_progress.updates, 0);
  player->Stop();
  EXPECT_EQ(g_progress.cancels, 1);
  EXPECT_EQ(g_progress.refs, 0u) << "dropped by Stop";
  EXPECT_EQ(events.Count(VEKIds::Document_29()), 1u) << "the nested stop sends nothing";
  // The maker is set on the class and not on one player, so it is taken away again for the tests
  // that follow.
  MacroPlayer::SetProgressMaker(nullptr);
}

TEST_F(Player, RestarterHoldsUntilSamplingEnds) {
  SamplingSubject sampling;
  bool samplingNow = true;
  // The address of the bool is passed as an IUnknown pointer, but there is no COM object behind
  // it. It is just a token for the predicate to cast back, and no method may be called through it.
  CComPtr<MacroPlayerRestarter> restarter = MacroPlayerRestarter::Create(
      reinterpret_cast<IUnknown *>(&samplingNow),
      [](IUnknown *s) { return !*reinterpret_cast<bool *>(s); }, &sampling, player,
      MacroPlayerRestarter::WaitingForSamplingText());
  target->onMessage = [&](IMessage *, DWORD id) {
    if (id == kA) player->Pause(restarter);
  };
  ASSERT_EQ(Play(Container({Msg(kA), Msg(kB)})), S_OK);
  EXPECT_EQ(target->ids, (std::vector<DWORD>{kA}));
  // With no timer running, the 5000 ms below change nothing; playback depends on the subject's
  // notification alone.
  EXPECT_FALSE(player->Scheduler()->Running()) << "not ready: the restarter resumes";
  time.Advance(5000);
  EXPECT_EQ(target->ids.size(), 1u);
  // The bool is still true at this point, so it is the notification that lets playback go on to
  // kB.
  sampling.Notify(1, nullptr);
  time.Advance(200);
  EXPECT_EQ(target->ids, (std::vector<DWORD>{kA, kB}));
}

// ---- Repeat Select Each Block

class Records final : public RepeatSelectContinuation {
 public:
  explicit Records(LONG n) : count(n) {}
  LONG RecordCount() override { return count; }
  // The length differs from record to record, 102 for record 2, so the check on the end tick shows
  // that the right record was measured.
  LONG RecordLength(LONG record) override { return 100 + record; }
  // Expected once per record, with a range from tick 0 to that record's full length. The record
  // numbers are kept so that the order can be checked afterwards.
  void ApplyRange(DWORD space) override {
    EXPECT_EQ(space, VEKIds::DataSpaceRecords);
    selected.push_back(start.record);
    EXPECT_EQ(start.tick, 0);
    EXPECT_EQ(end.tick, RecordLength(start.record));
  }
  LONG count;
  std::vector<LONG> selected;
};

TEST_F(Player, SelectEachRecordInTurn) {
  for (LONG records : {4, 0}) {
    SCOPED_TRACE(records);
    target->ids.clear();
    auto *walker = new Records(records);
    CComPtr<IMacroBlockTerminationCondition> c;
    // Attach takes the pointer without counting it, so the reference is added by hand. The plain
    // walker pointer stays usable for the checks as long as c lives.
    c.Attach(walker);
    walker->AddRef();
    target->onMessage = [&](IMessage *m, DWORD id) {
      if (id == VEKIds::RepeatSelectBlock) PushSelectBlock(m, player, c);
    };
    // A repeat block is turned into a select block by changing its id. Its count of 0 plays no
    // part: four records still give four passes, so the condition alone decides.
    CComPtr<IMessage> block = Repeat(0, {Msg(kA)});
    CComPtr<IModifyMessage> modify;
    block->QueryInterface(IID_IModifyMessage, reinterpret_cast<void **>(&modify.p));
    modify->SetId(VEKIds::RepeatSelectBlock);
    ASSERT_EQ(Play(Container({block, Msg(kC)})), S_OK);
    // With no records ApplyRange is not called and the body is not sent, yet the macro goes on to
    // kC.
    EXPECT_EQ(walker->selected.size(), size_t(records));
    for (LONG i = 0; i < LONG(walker->selected.size()); ++i) EXPECT_EQ(walker->selected[i], i);
    EXPECT_EQ(std::count(target->ids.begin(), target->ids.end(), kA), records);
    EXPECT_EQ(target->ids.back(), kC);
  }
  // An empty block gets one message of id 0 so that the passes still run.
  CComPtr<IMessage> empty = Repeat(0, {});
  auto *walker = new Records(3);
  CComPtr<IMacroBlockTerminationCondition> c;
  c.Attach(walker);
  walker->AddRef();
  // Pushing is enough to get the filler message; nothing is played here. It goes into the block
  // itself, as the ids read back show.
  ASSERT_EQ(PushSelectBlock(empty, player, c), S_OK);
  CComPtr<IMessageContainer> inner;
  empty->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&inner.p));
  EXPECT_EQ(Ids(inner), (std::vector<DWORD>{0}));
}

// ---- The selection continuations

// Records of ten blocks of 100 ticks; the body's message kA moves the selection by step
// blocks.
class Walk final : public SelectionWalk {
 public:
  bool Selection(Point *s, Point *e) override {
    *s = start;
    *e = end;
    return valid;
  }
  LONG RecordOfBlock(DWORD block) override { return LONG(block / 10); }
  // Integer division finds the record: block 12 gives 12 / 10 * 10 + 9 = 19, the last block of
  // record 1, at its end tick 100.
  Point EndOfRecord(DWORD block) override { return {block / 10 * 10 + 9, 100}; }
  // Collapses the selection to one point and keeps a log, so the last entry tells where a
  // continuation left the selection.
  void SelectPoint(const Point &at) override {
    start = end = at;
    points.push_back(at);
  }
  void Move(DWORD step) {
    start.block += step;
    end.block += step;
  }
  Point start, end;
  bool valid = true;
  std::vector<Point> points;
};

TEST_F(Player, SelectionContinuationsFollowTheSelection) {
  struct Case {
    const char *what;
    bool within;
    SelectionWalk::Point start, end;
    DWORD step;
    size_t passes;
    SelectionWalk::Point last;
  };
  // First row: from block 2 in steps of 1, three passes reach the old end at block 5. Second: 12,
  // 15 and 18 lie in record 1 and 21 does not, so three passes. Third: 18 goes to 21 at once, one
  // pass. The last two rows finish at the end of the record they started in.
  const Case cases[] = {
      {"while in selection", true, {2, 0}, {5, 0}, 1, 3, {5, 0}},
      {"while in block", false, {12, 0}, {13, 0}, 3, 3, {19, 100}},
      {"while in block, leaving at once", false, {18, 0}, {18, 50}, 3, 1, {19, 100}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Shared with the condition, so the selection can be read after playback whatever the player
    // has released.
    auto walk = std::make_shared<Walk>();
    walk->start = c.start;
    walk->end = c.end;
    target->ids.clear();
    target->onMessage = [&](IMessage *, DWORD id) {
      if (id == kD) {
        CComPtr<IMacroBlockTerminationCondition> condition =
            c.within ? MacroCondition::Make<RepeatWithinSelectionContinuation>(walk)
                     : MacroCondition::Make<RepeatWhileSelectionInContinuation>(walk);
        player->PushBlock(Container({Msg(kA)}), condition);
      }
      // Stands for an edit that moves the selection; the continuation sees the new place when it
      // is next asked.
      if (id == kA) walk->Move(c.step);
    };
    ASSERT_EQ(Play(Container({Msg(kD), Msg(kC)})), S_OK);
    EXPECT_EQ(size_t(std::count(target->ids.begin(), target->ids.end(), kA)), c.passes);
    EXPECT_EQ(target->ids.back(), kC);
    ASSERT_FALSE(walk->points.empty());
    EXPECT_EQ(walk->points.back(), c.last);
  }

  // A break, or a selection no longer valid, ends the pass.
  for (bool within : {true, false}) {
    auto walk = std::make_shared<Walk>();
    walk->start = {2, 0};
    walk->end = {5, 0};
    CComPtr<IMacroBlockTerminationCondition> c =
        within ? MacroCondition::Make<RepeatWithinSelectionContinuation>(walk)
               : MacroCondition::Make<RepeatWhileSelectionInContinuation>(walk);
    VARIANT_BOOL answer = VARIANT_FALSE;
    // The opening question comes first, as it does in playback, before Continue is asked about
    // further passes.
    c->Test(0x80000000, &answer);
    EXPECT_TRUE(answer);
    c->Continue(0, &answer);
    EXPECT_TRUE(answer);
    // State 0x40000000 tells the condition of a break, and it must say no although the selection
    // has not moved. The next call uses state 0 again, so there the invalid selection is the
    // reason.
    c->Continue(0x40000000, &answer);
    EXPECT_FALSE(answer);
    walk->valid = false;
    c->Continue(0, &answer);
    EXPECT_FALSE(answer);
  }
}

// ---- Recorded, stored, reloaded and played

// A document of the tests: what it carries out sets its values; the recorder sees every
// message first, as the core document's does.
class ValueDoc final : public MessageHandler {
 public:
  // Recorder and player are kept as plain pointers, so the test has to keep both alive. Without a
  // recorder the document just carries messages out.
  static CComPtr<ValueDoc> Make(MacroRecorder *recorder, IMacroPlayer *player) {
    CComPtr<ValueDoc> d;
    d.p = new ValueDoc();
    d.p->AddRef();
    d->recorder = recorder;
    d->player = player;
    return d;
  }
  STDMETHODIMP_(int) HandleMessage(IMessage *m) override {
    // A result of 1 means the message was consumed by the recorder and must not be carried out as
    // well.
    if (recorder && recorder->HandleMessage(m) == 1) return 1;
    DWORD id = 0, classId = 0;
    m->GetId(&id);
    m->GetClassId(&classId);
    // Handled before the id is noted, so blocks leave no trace in carried. That lets a live run,
    // whose block goes straight to the recorder, be compared with a playback.
    if (id == VEKIds::MacroRepeatBlock) return SUCCEEDED(PushRepeatBlock(m, player)) ? 1 : 0;
    carried.push_back(id);
    // The class id is checked before the cast, since other messages have no such value. Values are
    // added up, so a message lost or played twice changes the sum.
    if (classId == MsgTypeId<5>::Id()) values[id] += msgtest::As<ULongMessage>(m)->Value();
    return 1;
  }
  MacroRecorder *recorder = nullptr;
  IMacroPlayer *player = nullptr;
  std::map<DWORD, DWORD> values;
  std::vector<DWORD> carried;
};

TEST_F(Player, ARecordedRunPlaysBackTheSameAfterStorage) {
  CComPtr<MacroRecorder> recorder = NewRecorder();
  CComPtr<ValueDoc> live = ValueDoc::Make(recorder, player);
  MacroLibrary library;
  ASSERT_EQ(StartMacroRecording(recorder), S_OK);
  auto value = [](DWORD id, DWORD v) {
    return CComPtr<IMessage>((new ULongMessage(id, v))->AsMessage());
  };
  live->HandleMessage(value(kA, 3));
  live->HandleMessage(CComPtr<IMessage>((new MarkerMessage())->AsMessage()));
  // A count of 1 makes the playback match the live run, in which the body's messages were carried
  // out once.
  CComPtr<IMessage> block = Repeat(1, {});
  ASSERT_EQ(recorder->BeginBlock(block), S_OK);
  live->HandleMessage(value(kB, 10));
  live->HandleMessage(value(kA, 1));
  recorder->EndBlock();
  live->HandleMessage(value(kC, 7));
  ASSERT_EQ(StopMacroRecording(recorder, &library, u"Run"), S_OK);

  CComPtr<IStorage> file, storage;
  // Without a name the system makes a temporary compound file, and the delete flag removes it on
  // the last release.
  ASSERT_EQ(StgCreateDocfile(
                nullptr, STGM_DELETEONRELEASE | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                0, &file.p),
            S_OK);
  ASSERT_EQ(
      file->CreateStorage(u"MacroStorage", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                          0, &storage.p),
      S_OK);
  ASSERT_TRUE(library.Save(storage));
  // A second library, so what is played can only have come from the storage.
  MacroLibrary reopened;
  ASSERT_TRUE(reopened.Load(storage));
  ASSERT_EQ(reopened.Count(), 1u);

  CComPtr<ValueDoc> fresh = ValueDoc::Make(nullptr, player);
  ASSERT_TRUE(PlayMacroByName(reopened, u"Run", fresh->AsHandler(), player, recorder));
  EXPECT_FALSE(Playing());
  EXPECT_EQ(fresh->values, live->values);
  EXPECT_EQ(fresh->carried, live->carried);
  // The absolute list is needed as well, because two empty runs would also compare equal. kA is
  // there twice, once outside and once inside the block, for a sum of 3 + 1 = 4.
  EXPECT_EQ(fresh->carried, (std::vector<DWORD>{kA, DWORD(VEKIds::MarkerMsg), kB, kA, kC}));
}

// ---- The controller

std::u16string PlayedName(IMessage *m) {
  // The data is a 4-byte signature followed directly by a text pointer. In a 64-bit build that
  // pointer is not aligned, so it is copied out with memcpy. A message without such a string gives
  // a question mark, which matches no macro name.
  const void *data = nullptr;
  if (FAILED(m->GetData(&data)) || !data) return u"?";
  DWORD sig;
  std::memcpy(&sig, data, 4);
  if (sig != VEKARG_STRING) return u"?";
  const WCHAR *text;
  std::memcpy(&text, static_cast<const char *>(data) + 4, sizeof text);
  return text ? std::u16string(text) : u"";
}

class Enabler final : public IVEKCommandEnabler {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKCommandEnabler>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SetText(IZELString *) override { return S_OK; }
  STDMETHODIMP Enable(VARIANT_BOOL e) override {
    enabled = e;
    return S_OK;
  }
  STDMETHODIMP SetState(DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP GetFourth(DWORD, DWORD *) override { return E_NOTIMPL; }
  // VARIANT_FALSE is 0 too, so this value alone does not show whether Enable was called; the
  // S_FALSE from the controller tells that a command was passed on.
  VARIANT_BOOL enabled = 0;
};

TEST_F(MacroEngine, ControllerPlaysTheFirstMacroOfTheCommand) {
  MacroLibrary library;
  // The macros stay empty, because the controller only sends the document a message with the
  // macro's name and plays nothing itself.
  auto add = [&](const char16_t *name, DWORD command) {
    Macro m;
    CComPtr<IMacroMenuItem> item;
    m.Get()->QueryInterface(IID_IMacroMenuItem, reinterpret_cast<void **>(&item.p));
    item->SetText(name);
    item->SetCommandId(command);
    library.Append(m);
  };
  add(u"First", 500);
  add(u"Second", 500);
  add(u"Other", 501);
  CComPtr<Target> document = Target::Make();
  std::vector<std::u16string> played;
  document->onMessage = [&](IMessage *m, DWORD id) {
    if (id == VEKIds::PlayMacroOld) played.push_back(PlayedName(m));
  };
  CComPtr<MacroController> controller =
      MacroController::Create(document->AsHandler(), 0, &library, nullptr);
  EXPECT_EQ(controller->OnCommand(500), S_OK);
  EXPECT_EQ(controller->OnCommand(501), S_OK);
  EXPECT_EQ(controller->OnCommand(502), S_FALSE) << "no macro: passed on";
  EXPECT_EQ(controller->OnCommand(0), S_FALSE);
  // Two macros share command 500 and the one added first wins. Commands 502 and 0 sent nothing.
  EXPECT_EQ(played, (std::vector<std::u16string>{u"First", u"Other"}));

  // The lookup runs at command time: a replaced macro plays at once.
  library.DeleteByName(u"First");
  add(u"Imported", 500);
  played.clear();
  controller->OnCommand(500);
  // With First gone the library holds Second, Other and Imported in that order. Imported also has
  // command 500 but stands behind Second.
  EXPECT_EQ(played, (std::vector<std::u16string>{u"Second"}));

  // A send the document does not take does not count as handled.
  document->refused = VEKIds::PlayMacroOld;
  // Command 501 does have a macro, so S_FALSE here comes from the document's answer and not from
  // the lookup.
  EXPECT_EQ(controller->OnCommand(501), S_FALSE);

  Enabler on, off;
  EXPECT_EQ(controller->EnableCommand(501, &on), S_OK);
  EXPECT_EQ(on.enabled, VARIANT_TRUE);
  EXPECT_EQ(controller->EnableCommand(999, &off), S_FALSE) << "others pass on";
  EXPECT_EQ(off.enabled, 0);

  CComPtr<IMacroController> face;
  ASSERT_EQ(controller->QueryInterface(IID_IMacroController, reinterpret_cast<void **>(&face.p)),
            S_OK);
  EXPECT_EQ(face->RebuildMenu(), S_OK);
}

// ---- What the engine's objects answer

using qv::testing::ExpectFaces;

TEST_F(Player, PlayerRestarterRecorderAndControllerAnswerTheirFaces) {
  IMacroPlayer *playerFace = player;
  // The first list gives the interfaces that must be answered, each with the exact pointer
  // expected, as every base has its own address in the object. The second list must be refused.
  ExpectFaces(playerFace,
              {QV_FACE(IUnknown, playerFace), QV_FACE(IMacroPlayer, playerFace),
               QV_FACE(ISubject, static_cast<ISubject *>(player.p)),
               QV_FACE(IVEKClassObject, static_cast<IVEKClassObject *>(player.p))},
              {&IID_IObserver, &IID_IMessageHandler, &IID_IMacroPlayerPauseCondition});

  SamplingSubject sampling;
  bool samplingNow = false;
  CComPtr<MacroPlayerRestarter> restarter = MacroPlayerRestarter::Create(
      reinterpret_cast<IUnknown *>(&samplingNow),
      [](IUnknown *s) { return !*reinterpret_cast<bool *>(s); }, &sampling, player,
      MacroPlayerRestarter::WaitingForSamplingText());
  IMacroPlayerPauseCondition *condition = restarter;
  // The restarter works on a player and listens to a subject, but must not answer for either of
  // them.
  ExpectFaces(condition,
              {QV_FACE(IUnknown, condition), QV_FACE(IMacroPlayerPauseCondition, condition),
               QV_FACE(IObserver, static_cast<IObserver *>(restarter.p))},
              {&IID_IMacroPlayer, &IID_ISubject});

  CComPtr<MacroRecorder> recorder = NewRecorder();
  IMacroRecorder *recorderFace = recorder;
  ExpectFaces(recorderFace,
              {QV_FACE(IUnknown, recorderFace), QV_FACE(IMacroRecorder, recorderFace),
               QV_FACE(IMessageHandler, static_cast<IMessageHandler *>(recorder.p))},
              {&IID_IMacroController, &IID_IVEKCommandHandler});

  MacroLibrary macros;
  CComPtr<Target> document = Target::Make();
  CComPtr<MacroController> controller =
      MacroController::Create(document->AsHandler(), 0, &macros, nullptr);
  IVEKCommandHandler *handler = controller;
  ExpectFaces(handler,
              {QV_FACE(IUnknown, handler), QV_FACE(IVEKCommandHandler, handler),
               QV_FACE(IMacroController, static_cast<IMacroController *>(controller.p))},
              {&IID_IMessageHandler, &IID_IMacroRecorder});
}


}  // namespace
