// The document's macros through its data object: the commands of its macros reach the macro
// controller after the document's own route, the operation interface plays a macro by name
// and hands out the controller, and a wait for the end of sampling holds the program's
// player until the document's events release it.
#include <gtest/gtest.h>

#include <vector>

#include "data/comments/commentiter.h"
#include "framework/messaging/messages.h"
#include "framework/testing/observerstubs.h"
#include "messages/macro/macro.h"
#include "messages/macro/macrocontroller.h"
#include "messages/macro/macrorecorder.h"
#include "platform/com/stg_api.h"
#include "platform/testing/win_testing.h"
#include "trevo/app/macroplayerlink.h"
#include "trevo/commands/macrohandlers.h"
#include "trevo/testing/handler_fixtures.h"
#include "trevo/testing/host_fixtures.h"
#include "trevo/testing/records_fixture.h"

namespace {

using namespace trevotest;

constexpr DWORD kMacroCommand = 0x80150300;
constexpr DWORD kOtherCommand = 0x80150301;

// A player that records what it is asked to do.
struct Player : Trevo::MacroPlayerFace {
  // The test sets this answer through the field; Play and NestOnce leave it alone.
  bool IsPlaying() override { return playing; }
  void Wait(int, const ZEL::String &) override {}
  void Stop() override {}
  void BreakBlock() override {}
  void PauseUntilSamplingEnds(ISamplingController *, ISubject *, const ZEL::String &) override {}
  // Counted apart from Play, so that a test can tell a macro nested into a running one from a
  // fresh start.
  void NestOnce(IUnknown *) override { ++nested; }
  void Play(IUnknown *block, IMessageHandler *target, DWORD flags) override {
    // The block is kept only as a null test, so no reference to it outlives the call; the target
    // is a raw pointer for comparing, not for calling.
    plays.push_back({block != nullptr, target, flags});
  }
  struct Played {
    bool withBlock;
    IMessageHandler *target;
    DWORD flags;
  };
  bool playing = false;
  int nested = 0;
  std::vector<Played> plays;
};

struct PlayerSeam : trevotest::FakeHost {
  // Hands out the member below, so what the document asks of its player can be read at
  // seam.services.player.
  Trevo::MacroPlayerFace *MacroPlayer() override { return &player; }
  bool RecorderIsRecording() override { return recording; }
  Player player;
  bool recording = false;
};

class Enabler final : public qv::ImmortalObject<IVEKCommandEnabler> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKCommandEnabler>(this, iid, out);
  }
  STDMETHODIMP SetText(IZELString *) override { return S_OK; }
  // Keeps the last value given. A test must set the field back itself before it can tell "not
  // called" from "enabled".
  STDMETHODIMP Enable(VARIANT_BOOL on) override {
    enabled = on;
    return S_OK;
  }
  STDMETHODIMP SetState(DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP GetFourth(DWORD, DWORD *) override { return E_NOTIMPL; }
  VARIANT_BOOL enabled = VARIANT_FALSE;
};

// The macro class, which the program registers at start-up.
void RegisterMacroClass() {
  // The static initialiser runs once per process, so each fixture may call this. It is not tried
  // again if no registry was there the first time, so the framework has to be set up before the
  // first call.
  static const bool registered = [] {
    if (IVEKClassRegistry *classes = VEK::GetClassRegistry())
      classes->RegisterClassObject(MacroClass());
    return true;
  }();
  (void)registered;
}

class DocMacroTest : public DocTest {
 protected:
  // The order matters: the base class makes the document, the macro class is registered before a
  // Macro is created, and the macro is in the library before the controller is made.
  void SetUp() override {
    DocTest::SetUp();
    RegisterMacroClass();
    // A macro of the document's library that carries a command.
    Macro macro;
    ASSERT_TRUE(macro.Get());
    CComPtr<IMacroMenuItem> item;
    macro.Get()->QueryInterface(IID_IMacroMenuItem, reinterpret_cast<void **>(&item.p));
    ASSERT_TRUE(item);
    item->SetText(u"Beat");
    item->SetCommandId(kMacroCommand);
    ASSERT_NE(doc->DataInfo()->SettingsDoc(), nullptr);
    doc->DataInfo()->SettingsDoc()->Rep().macros.Append(macro);
    doc->SendInitialSettings();  // makes the document's controller
  }
  // Asks the data object and not the controller, so that a command takes the document's own route
  // first. The result is null if the interface is not given, which the caller has to check.
  CComPtr<IVEKCommandHandler> Commands() {
    CComPtr<IVEKCommandHandler> commands;
    doc->DataInfo()->QueryInterface(IID_IVEKCommandHandler,
                                    reinterpret_cast<void **>(&commands.p));
    return commands;
  }
  Installed<PlayerSeam> seam;
};

TEST_F(DocMacroTest, AMacrosCommandIsEnabledAndPlaysItOthersPassOn) {
  CComPtr<IVEKCommandHandler> commands = Commands();
  ASSERT_TRUE(commands);
  Enabler enabler;
  EXPECT_EQ(commands->EnableCommand(kMacroCommand, &enabler), S_OK);
  EXPECT_EQ(enabler.enabled, VARIANT_TRUE);
  // Set back so that the second call shows the enabler was left untouched, not merely that it
  // still holds the first answer.
  enabler.enabled = VARIANT_FALSE;
  EXPECT_EQ(commands->EnableCommand(kOtherCommand, &enabler), S_FALSE);
  EXPECT_EQ(enabler.enabled, VARIANT_FALSE);
  EXPECT_EQ(commands->OnCommand(kOtherCommand), S_FALSE);
  EXPECT_TRUE(seam.services.player.plays.empty());
  // While a macro is recorded the command plays nothing and is not taken.
  seam.services.recording = true;
  EXPECT_EQ(commands->OnCommand(kMacroCommand), S_FALSE);
  EXPECT_TRUE(seam.services.player.plays.empty());
  seam.services.recording = false;

  EXPECT_EQ(commands->OnCommand(kMacroCommand), S_OK);
  ASSERT_EQ(seam.services.player.plays.size(), 1u);
  EXPECT_TRUE(seam.services.player.plays[0].withBlock);
  // The macro's messages are to enter by the same handler that the document's other messages use.
  EXPECT_EQ(seam.services.player.plays[0].target, doc->DataInfo()->HandlerInterface());
}

TEST_F(DocMacroTest, TheOperationInterfaceGivesTheControllerAndPlaysByName) {
  IAutoTrevoDoc *face = doc->DataInfo()->AutoInterface();
  CComPtr<IUnknown> controller;
  ASSERT_EQ(face->GetMacroController(&controller.p), S_OK);
  ASSERT_TRUE(controller);
  CComPtr<IMacroController> asController;
  EXPECT_EQ(controller->QueryInterface(IID_IMacroController,
                                       reinterpret_cast<void **>(&asController.p)),
            S_OK);
  EXPECT_EQ(face->GetMacroController(nullptr), S_OK);

  CComPtr<IUnknown> library;
  EXPECT_EQ(face->GetMacroLibrary(&library.p), S_OK);
  CComPtr<IMacroLibrary> asLibrary;
  ASSERT_TRUE(library);
  EXPECT_EQ(library->QueryInterface(IID_IMacroLibrary, reinterpret_cast<void **>(&asLibrary.p)),
            S_OK);

  Player &player = seam.services.player;
  // An unknown name, and a known name during recording, both fail before the player is reached;
  // the one check for empty plays covers both.
  EXPECT_EQ(face->PlayMacroByName(ZEL::String(u"Missing").AsInterface(), 0), E_FAIL);
  seam.services.recording = true;
  EXPECT_EQ(face->PlayMacroByName(ZEL::String(u"Beat").AsInterface(), 0), E_FAIL);
  seam.services.recording = false;
  EXPECT_TRUE(player.plays.empty());

  // With a macro already playing the call still succeeds, but by nesting: nested goes from 0 to 1
  // and plays stays empty.
  player.playing = true;
  EXPECT_EQ(face->PlayMacroByName(ZEL::String(u"Beat").AsInterface(), 4), S_OK);
  EXPECT_EQ(player.nested, 1);
  EXPECT_TRUE(player.plays.empty());

  player.playing = false;
  // Cleared so that events[0] below is the first event of this play and not one left by SetUp or
  // the earlier calls.
  events.clear();
  EXPECT_EQ(face->PlayMacroByName(ZEL::String(u"Beat").AsInterface(), 4), S_OK);
  ASSERT_EQ(player.plays.size(), 1u);
  EXPECT_EQ(player.plays[0].flags, 4u);
  EXPECT_EQ(player.plays[0].target, doc->DataInfo()->HandlerInterface());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].id, VEKIds::Document_28());
}

// Built on DocTest and not on DocMacroTest, whose SetUp sends the initial settings and so makes a
// controller.
TEST_F(DocTest, WithoutAControllerTheSlotGivesNone) {
  // Starts as a non-null value, so the null found afterwards proves that the method wrote to it.
  IUnknown *controller = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(doc->DataInfo()->AutoInterface()->GetMacroController(&controller), S_OK);
  EXPECT_EQ(controller, nullptr);
}

// A subject that tells its observers directly.
class Events final : public fwtest::SubjectStub {
 public:
  STDMETHODIMP Notify(DWORD id, void *args) override {
    // Works on a copy, because an observer may detach inside its own event, as the resumed
    // restarter does, and the erase would invalidate an iterator over the live list.
    const std::vector<IObserver *> now = observers;
    for (IObserver *o : now) o->OnObserverEvent(this, id, args);
    return S_OK;
  }
  STDMETHODIMP Attach(IObserver *o) override {
    observers.push_back(o);
    return S_OK;
  }
  STDMETHODIMP Detach(IObserver *o) override {
    std::erase(observers, o);
    return S_OK;
  }
  // The event filter is dropped: an observer attached this way hears all events, so it has to sort
  // them out itself.
  STDMETHODIMP AttachForEvent(IObserver *o, DWORD, DWORD) override { return Attach(o); }
  std::vector<IObserver *> observers;
};

class RestarterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureFramework();
    // The link exists only once the player is started, and it is a raw pointer that must not be
    // used after TearDown.
    ASSERT_TRUE(Trevo::StartMacroPlayer(nullptr));
    link = Trevo::ProgramMacroPlayer();
    ASSERT_NE(link, nullptr);
  }
  void TearDown() override { Trevo::StopMacroPlayer(); }
  bool Paused() {
    // Starts as false, so a failed IsPaused reads as not paused.
    VARIANT_BOOL paused = VARIANT_FALSE;
    link->Player()->IsPaused(&paused);
    return paused != VARIANT_FALSE;
  }
  Trevo::MacroPlayerLink *link = nullptr;
  FakeController controller;
  Events events;
};

TEST_F(RestarterTest, APauseForSamplingLastsUntilAnEventWithoutArguments) {
  controller.idle = 0;
  link->PauseUntilSamplingEnds(&controller, &events, u"Macro Playback waiting for sampling to end");
  EXPECT_TRUE(Paused());
  ASSERT_EQ(events.observers.size(), 1u);
  // The same event is sent twice and differs only in its argument pointer; the null one releases
  // the player. The value 1 plays no part.
  DWORD argument = 1;
  events.Notify(VEKIds::FrameworkDocumentEvent1,
                &argument);  // an event with arguments is not the end
  EXPECT_TRUE(Paused());
  events.Notify(VEKIds::FrameworkDocumentEvent1, nullptr);
  EXPECT_FALSE(Paused());
  EXPECT_TRUE(events.observers.empty()) << "the resumed restarter leaves the subject";
}

// Without a subject there is nothing to observe, so no event could end a pause; the player must
// then not be paused at all.
TEST_F(RestarterTest, WithoutEventsThePlayerIsNotHeld) {
  controller.idle = 0;
  link->PauseUntilSamplingEnds(&controller, nullptr, u"waiting");
  EXPECT_FALSE(Paused());
}

// ---- A recorded run on one document, stored, reopened and played into another

// What a run leaves in a document: its comments, the registrar's entries for the messages
// of the run, a channel's device range and colour, and the document events it raised.
struct Outcome {
  // Text, channel and block position, in that order.
  std::vector<std::tuple<std::u16string, LONG, ULONGLONG>> comments;
  // One id for each message of the run, in the same order, with 0 where the registrar holds
  // nothing.
  std::vector<DWORD> stored;
  double range[2] = {0, 0};
  DWORD colourIndex = 0;
  std::vector<DWORD> events;
  // The doubles are compared exactly, since both documents get them from the same message values.
  bool operator==(const Outcome &o) const {
    return comments == o.comments && stored == o.stored && range[0] == o.range[0] &&
           range[1] == o.range[1] && colourIndex == o.colourIndex && events == o.events;
  }
};

class RoundTrip : public ::testing::Test {
 protected:
  struct Doc {
    std::vector<DWORD> events;  // outlives the document, which reports while it closes
    std::unique_ptr<DTrevoDocument> doc;
  };
  void SetUp() override {
    EnsureFramework();
    RegisterMacroClass();
  }
  void TearDown() override { Trevo::StopMacroPlayer(); }
  // The listener keeps a reference to the Doc, so the Doc must stay where it is while the document
  // lives. It is set last, so events from InitDoc and from adding the records are not collected. A
  // failed ASSERT leaves only this function, and the test goes on.
  static void Open(Doc &d) {
    d.doc = std::make_unique<DTrevoDocument>();
    d.doc->InitDoc();
    ASSERT_NE(d.doc->DataInfo(), nullptr);
    autotest::AddRecords(d.doc->DataInfo(), {{std::vector<float>(100, 1.f),
                                              std::vector<float>(100, 2.f)}});
    d.doc->DataInfo()->SetEventListener(
        [&d](DWORD id, const std::vector<ULONG_PTR> &) { d.events.push_back(id); });
  }
  static Outcome OutcomeOf(Doc &d, const std::vector<CComPtr<IMessage>> &keys) {
    Outcome o;
    DocDataInfo *data = d.doc->DataInfo();
    ZEL::Bitset channels;
    // All 64 bits are set so that a comment is found on whichever of these channels it landed.
    for (ULONG i = 0; i < 64; ++i) channels.SetBit(i, true);
    CommentRangeIter comments(data->Identity(), 0, 0x7FFFFFFE7FFFFFFFull, channels);
    while (ITrevoComment *c = comments.Next()) {
      CComPtr<IZELString> text;
      c->GetComment(nullptr, nullptr, nullptr, &text.p);
      // No real channel, so a failed query shows up as -9 in the comparison.
      INT32 channel = -9;
      c->QueryChannel(&channel);
      ULONGLONG at = 0;
      c->GetBlockPosition(&at);
      o.comments.emplace_back(ZEL::String::FromInterface(text).ToStdWString(), channel, at);
    }
    ISettingsRegistrar *registrar = data->SettingsDoc()->Rep().registrar;
    for (IMessage *m : keys) {
      CComPtr<ISettingsRegistrarKey> key;
      m->QueryInterface(IID_ISettingsRegistrarKey, reinterpret_cast<void **>(&key.p));
      CComPtr<IUnknown> stored;
      // A message without a key, or with nothing stored under it, falls through to id 0 instead of
      // being skipped, which keeps the list in step with the keys.
      if (key) registrar->LookupLocal(key, &stored.p);
      CComPtr<IMessage> message;
      if (stored) stored->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p));
      DWORD id = 0;
      if (message) message->GetId(&id);
      o.stored.push_back(id);
    }
    data->Display().QueryChannelRange(0, 1, 1, o.range);
    o.colourIndex = DWORD(data->Display().ChannelInfoForWrite(1).paletteIndex);
    o.events = d.events;
    return o;
  }
  static CComPtr<IMessage> Range() {
    RecordBuilder b;
    b.U32(1).F64(2.5).F64(-4.0);
    return b.Message(VEKIds::SetChannelDataRange, 0x20);
  }
  static CComPtr<IMessage> Colour() {
    RecordBuilder b;
    // The second value, 3, is what the test expects later as the colour index.
    b.I32(2).U32(3);
    return b.Message(VEKIds::SetChannelTraceColor, 0x20);
  }
  static CComPtr<IMessage> Comment() {
    RecordBuilder b;
    // The values follow the handler's parameters: channel 1, the text, record 0, offset 40. The
    // offset lies within the 100 points that Open adds.
    b.I32(1).Text(u"stim").U32(0, 4).U32(40, 4);
    return b.Message(VEKIds::AddCommentAtPosition);
  }
  qv::testing::FakeTime time;
};

TEST_F(RoundTrip, APlayedMacroLeavesTheDocumentAsTheLiveRunDid) {
  Doc live, fresh;
  Open(live);
  Open(fresh);
  MacroRecorder *recorder = MacroRecorder::Instance();
  ASSERT_EQ(StartMacroRecording(recorder), S_OK);
  // The list holds references, so the same messages are sent now and serve later as keys for
  // reading the registrar.
  const std::vector<CComPtr<IMessage>> run = {Range(), Comment(), Colour()};
  // Leaves only the run's own events to compare; the fresh document's list is cleared in the same
  // way before playing.
  live.events.clear();
  for (IMessage *m : run) live.doc->DataInfo()->HandlerInterface()->HandleMessage(m);
  MacroLibrary recorded;
  ASSERT_EQ(StopMacroRecording(recorder, &recorded, u"Run"), S_OK);
  const Outcome expected = OutcomeOf(live, run);
  // Without this check two documents that both ignored the comment would compare as equal.
  ASSERT_EQ(expected.comments.size(), 1u) << "the live run added its comment";
  EXPECT_EQ(expected.stored,
            (std::vector<DWORD>{VEKIds::SetChannelDataRange, 0, VEKIds::SetChannelTraceColor}));
  EXPECT_EQ(expected.colourIndex, 3u);

  // Into "MacroStorage" of a compound file and back into the fresh document's library.
  CComPtr<IStorage> file, storage;
  // A null name makes a temporary file, which the delete-on-release flag removes with the last
  // reference.
  ASSERT_EQ(StgCreateDocfile(
                nullptr, STGM_DELETEONRELEASE | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                0, &file.p),
            S_OK);
  ASSERT_EQ(
      file->CreateStorage(u"MacroStorage", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                          0, &storage.p),
      S_OK);
  // The storage is opened in direct mode, so Load can read what Save wrote without a commit
  // between them.
  ASSERT_TRUE(recorded.Save(storage));
  MacroLibrary &library = fresh.doc->DataInfo()->SettingsDoc()->Rep().macros;
  ASSERT_TRUE(library.Load(storage));
  ASSERT_EQ(library.Count(), 1u);

  ASSERT_TRUE(Trevo::StartMacroPlayer(nullptr));
  fresh.events.clear();
  ASSERT_EQ(fresh.doc->DataInfo()->AutoInterface()->PlayMacroByName(
                ZEL::String(u"Run").AsInterface(), 0),
            S_OK);
  // The macro has run to its end before PlayMacroByName returns, so the outcome can be read at
  // once.
  EXPECT_FALSE(Trevo::ProgramMacroPlayer()->IsPlaying());
  ASSERT_FALSE(fresh.events.empty());
  EXPECT_EQ(fresh.events.front(), VEKIds::Document_28());
  // Playing by name raises this event first. The live run got its messages directly and has no
  // such event, so it is taken out before comparing.
  fresh.events.erase(fresh.events.begin());
  EXPECT_TRUE(OutcomeOf(fresh, run) == expected);
  // Repeats parts of the comparison above, which on failure would say only "false"; these show the
  // differing lists.
  EXPECT_EQ(OutcomeOf(fresh, run).events, expected.events);
  EXPECT_EQ(OutcomeOf(fresh, run).comments, expected.comments);
}

}  // namespace
