// The initial settings broadcast: the replayed messages in order, the channel clamp, the
// dirty state, the macro controller, the default view and the way out of a failing handler.
#include <stdexcept>
#include <string>

#include "framework/messaging/subject.h"
#include "framework/vekids.h"
#include "platform/win/window.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/host_fixtures.h"
#include "trevo/views/extensionview.h"

namespace trevotest {
namespace {

// A subject in automatic storage.
class Notifier final : public VEKSubject {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ISubject>(this, iid, out);
  }
  // Fixed counts that never reach 0, so no Release can try to free an object that lives on a
  // test's stack. The test ends its lifetime itself and must detach the document first.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
};

// Offers a message for every setting and records what the broadcast asks of it.
class BroadcastServices : public trevotest::FakeHost {
 public:
  // The id is recorded before the message is made, so asked.size() counts the setting in hand as
  // well. The service and pump steps use that size as their position in the replay.
  CComPtr<IMessage> SettingMessage(DocDataInfo &, DWORD id) override {
    asked.push_back(id);
    if (id == VEKIds::ShowComments || id == VEKIds::ShowGraticule) {
      // Static, because Make is handed the record's address and a local would be gone once this
      // call returns. The true value is what lets a test see graticuleShown set after the
      // broadcast.
      static const Record on = Bool(true);
      return Make(id, &on);
    }
    return Make(id);
  }
  ISubject *SettingsNotifier(DocDataInfo &) override { return notifier; }
  void NotifyDocumentService(DTrevoDocument &, DWORD argument) override {
    steps.push_back({"service", asked.size(), argument});
  }
  void PumpWaitingMessages() override { steps.push_back({"pump", asked.size(), 0}); }
  struct Step {
    std::string what;
    size_t settingsAsked;
    DWORD argument;
    bool operator==(const Step &) const = default;
  };
  std::vector<Step> steps;
  bool IsApplicationVisible() override { return visible; }
  // Declared here and defined below Controller, since make_unique needs the complete type.
  std::unique_ptr<Trevo::MacroControllerFace> MakeMacroController(DTrevoDocument &) override;

  std::vector<DWORD> asked;
  ISubject *notifier = nullptr;
  bool visible = true;
  // Both counters are kept here rather than in the controllers, so a controller's end can still be
  // counted after it has gone.
  int controllersMade = 0;
  int controllersGone = 0;
};

// Stands in for the macro controller and remembers whether its commands were cleared. Its
// destructor writes through owner, so the services have to outlive each controller they make.
class Controller : public Trevo::MacroControllerFace {
 public:
  explicit Controller(BroadcastServices *owner) : owner(owner) {}
  ~Controller() override { ++owner->controllersGone; }
  bool IsRecording() override { return false; }
  void StopRecording() override {}
  void ClearCommands() override { cleared = true; }
  BroadcastServices *owner;
  bool cleared = false;
};

std::unique_ptr<Trevo::MacroControllerFace> BroadcastServices::MakeMacroController(
    DTrevoDocument &) {
  ++controllersMade;
  return std::make_unique<Controller>(this);
}

// A child that records the id and flags of each message; throws on one id when asked.
class Recorder : public MessageHandler {
 public:
  // The message is recorded before the throw, so the failing id is the last entry in seen. With
  // throwOn at 0 nothing throws as long as no message has the id 0.
  STDMETHODIMP_(int) HandleMessage(IMessage *m) override {
    DWORD id = 0, flags = 0;
    m->GetId(&id);
    m->GetFlags(&flags);
    seen.push_back({id, flags});
    if (id == throwOn) throw std::runtime_error("handler failed");
    return 0;
  }
  std::vector<std::pair<DWORD, DWORD>> seen;
  DWORD throwOn = 0;
};

class BroadcastTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    Trevo::Host::Set(&services);
    recorder = new Recorder();
    doc->AsHandler()->AddHandler(recorder);
  }
  // Undoes SetUp in reverse: the document lets go of the recorder before the test's reference is
  // dropped, and the host is restored before the base fixture takes the document down.
  void TearDown() override {
    doc->AsHandler()->RemoveHandler(recorder);
    recorder.Release();
    trevotest::RestoreHost();
    DocTest::TearDown();
  }
  // Reads the count back from the settings the test wrote to, so a clamp that only used a
  // corrected value without storing it would fail.
  LONG Channels() { return doc->DataInfo()->Settings()->ChannelCount(); }
  std::vector<DWORD> SeenIds() {
    std::vector<DWORD> ids;
    for (auto [id, flags] : recorder->seen) ids.push_back(id);
    return ids;
  }
  BroadcastServices services;
  CComPtr<Recorder> recorder;
};

// The document service after the first 15 settings, the waiting window messages after the
// last; the settings' channel names reach the recording data.
TEST_F(BroadcastTest, TheServiceThePumpAndTheChannelNamesComeInTheirPlace) {
  Trevo::SettingsDocument *settings = doc->DataInfo()->SettingsDoc();
  ASSERT_NE(settings, nullptr);
  settings->SetChannelName(1, u"Flow");
  doc->SendInitialSettings();
  // Each step holds the number of settings asked by then: 15 for the service and 18, the whole
  // list, for the pump. A setting added to or taken from the list shifts these numbers and the
  // ones in CanCloseRefusesDuringTheBroadcast.
  EXPECT_EQ(services.steps,
            (std::vector<BroadcastServices::Step>{{"service", 15, 0}, {"pump", 18, 0}}));
  const ZELData::TrevoMemData &data = *doc->DataInfo()->GetMemData();
  // An assertion rather than an expectation, because index 1 is read next and needs at least two
  // entries.
  ASSERT_GE(data.channelNames.GetCount(), 2u);
  EXPECT_EQ(data.channelNames[1], u"Flow");
}

TEST_F(BroadcastTest, SettingsReplayInOrderThenTheDefaultViewIsOpened) {
  doc->SendInitialSettings();
  size_t n = 0;
  const DWORD *ids = DTrevoDocument::InitialSettingIds(&n);
  std::vector<DWORD> expected(ids, ids + n);
  // Holds only setting ids: the two view messages added to expected below do not come from
  // SettingMessage, so this comparison has to stand before them.
  EXPECT_EQ(services.asked, expected);
  // OpenView opens the view's window through OpenCloseWindowEx, which the children see first.
  expected.push_back(VEKIds::OpenCloseWindowEx);
  expected.push_back(VEKIds::OpenView);
  EXPECT_EQ(SeenIds(), expected);
  // The last message seen is OpenView. The mask checks the one bit and leaves its other flags
  // open.
  EXPECT_EQ(recorder->seen.back().second & 0x80000, 0x80000u);
  // Replayed settings do not mark the settings modified, nor the document dirty.
  EXPECT_TRUE(doc->DataInfo()->Display().graticuleShown);
  EXPECT_FALSE(doc->DataInfo()->SettingsModified());
  EXPECT_FALSE(doc->IsDirty());
  EXPECT_FALSE(doc->IsInitialising());
  EXPECT_EQ(TrevoAppContext::Get().LockCount(), 0);
  ASSERT_NE(doc->MacroController(), nullptr);
  // The cast holds because the services installed in SetUp make only this Controller type. The
  // flag shows that the broadcast called ClearCommands on the new controller.
  EXPECT_TRUE(static_cast<Controller *>(doc->MacroController())->cleared);
}

TEST_F(BroadcastTest, ChannelsAreClampedAndTheDirtyStateIsKept) {
  // Pairs of stored and expected count. The range is 1 to 64: 0 and -3 are raised to 1, 100 is
  // lowered to 64, and 12 passes unchanged.
  const std::pair<LONG, LONG> counts[] = {{0, 1}, {100, 64}, {-3, 1}, {12, 12}};
  for (auto [stored, expected] : counts) {
    doc->DataInfo()->Settings()->SetChannelCount(stored);
    doc->SendInitialSettings();
    EXPECT_EQ(Channels(), expected) << stored;
  }
  // Both states are tried, since a broadcast that simply set or simply cleared the flag would pass
  // with one of them.
  for (bool dirty : {true, false}) {
    doc->DataInfo()->SetDirty(dirty);
    doc->SendInitialSettings();
    EXPECT_EQ(doc->IsDirty(), dirty);
  }
}

TEST_F(BroadcastTest, TheDefaultViewOpensOnlyWhenTheApplicationShowsAndNoViewDoes) {
  // Registered once per process through the static, because registering the same class name a
  // second time fails and would stop a repeated run at the assertion.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"QvBroadcastFrame";
    return RegisterClassW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  struct Case {
    const char *name;
    bool appVisible;
    std::vector<bool> views;  // each view's window visibility
    bool opens;
  } cases[] = {
      {"hidden application", false, {}, false},
      {"no views", true, {}, true},
      {"a visible view", true, {false, true}, false},
      {"all views hidden", true, {false, false}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    services.visible = c.appVisible;
    std::vector<HWND> frames;
    std::vector<TrevoExtensionView *> views;
    for (bool visible : c.views) {
      frames.push_back(CreateWindowExW(0, u"QvBroadcastFrame", nullptr,
                                       WS_POPUP | (visible ? WS_VISIBLE : 0), 0, 0, 10, 10, nullptr,
                                       nullptr, nullptr, nullptr));
      views.push_back(new TrevoExtensionView(*doc, VEKIds::Framework_2(), 0, frames.back()));
    }
    // The recorder gathers over all cases, so without this an OpenView from an earlier case could
    // be taken for one of this case.
    recorder->seen.clear();
    doc->SendInitialSettings();
    const std::vector<DWORD> seen = SeenIds();
    // OpenView is the last message when the view opens, so looking at the end is enough. The empty
    // check guards back().
    EXPECT_EQ(!seen.empty() && seen.back() == VEKIds::OpenView, c.opens);
    // The views go before the windows whose handles they were given.
    for (auto *v : views) delete v;
    for (HWND h : frames) DestroyWindow(h);
  }
}

TEST_F(BroadcastTest, AThrowingHandlerReleasesTheLockAndTheFlag) {
  // ShowGraticule is one of the replayed settings, so the exception leaves from the middle of the
  // replay, while the document is initialising. The flag and the lock count must still be back at
  // rest afterwards.
  recorder->throwOn = VEKIds::ShowGraticule;
  EXPECT_THROW(doc->SendInitialSettings(), std::runtime_error);
  EXPECT_FALSE(doc->IsInitialising());
  EXPECT_EQ(TrevoAppContext::Get().LockCount(), 0);
  EXPECT_EQ(doc->MacroController(), nullptr) << "the steps after the failure are not done";
}

TEST_F(BroadcastTest, CanCloseRefusesDuringTheBroadcast) {
  // A handler asks the document to close while the settings replay.
  struct Asker : MessageHandler {
    DTrevoDocument *doc;
    std::vector<bool> answers;
    STDMETHODIMP_(int) HandleMessage(IMessage *) override {
      answers.push_back(doc->CanClose());
      return 0;
    }
  };
  CComPtr<Asker> asker(new Asker());
  asker->doc = doc;
  doc->AsHandler()->AddHandler(asker);
  doc->SendInitialSettings();
  doc->AsHandler()->RemoveHandler(asker);
  // The 18 settings during the broadcast, then OpenCloseWindowEx and OpenView after it.
  ASSERT_EQ(asker->answers.size(), 20u);
  for (size_t i = 0; i < 18; ++i) EXPECT_FALSE(asker->answers[i]) << i;
  EXPECT_TRUE(asker->answers[18]);
  EXPECT_TRUE(asker->answers[19]);
}

// Two broadcasts on one document stand for a revert. The second must put a new controller in place
// of the first and must not attach to the notifier again.
TEST_F(BroadcastTest, ARevertReplacesTheControllerAndObservesOnce) {
  Notifier notifier;
  services.notifier = &notifier;
  doc->SendInitialSettings();
  Trevo::MacroControllerFace *first = doc->MacroController();
  doc->SendInitialSettings();
  // Compares addresses only; the first controller has been destroyed by now and must not be
  // dereferenced.
  EXPECT_NE(doc->MacroController(), first);
  EXPECT_EQ(services.controllersMade, 2);
  EXPECT_EQ(services.controllersGone, 1);

  // Drops the events of the two broadcasts, so that what is left comes from the single Notify. A
  // second attachment would show as Document_5 twice.
  events.clear();
  DWORD pair[2] = {1, 2};
  notifier.Notify(VEKIds::Space4EC14960_7(), pair);
  EXPECT_EQ(EventIds(), std::vector<DWORD>{VEKIds::Document_5()}) << "delivered once";
  // The notifier is a local, so the document has to be detached before the test returns and the
  // subject ceases to exist.
  notifier.Detach(doc);
}

}  // namespace
}  // namespace trevotest
