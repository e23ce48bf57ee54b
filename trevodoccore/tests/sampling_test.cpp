// The core document's sampling operations, asked through its IAutoTrevoDoc face: sending
// the settings to the hardware with and without a device, starting and stopping through the
// log, the action and the controller.
#include <algorithm>
#include <sstream>

#include "data/settings/channelinterfaces.h"
#include "framework/vekids.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/corequorvanedocument.h"
#include "trevodoccore/memsettings.h"
#include "trevodoccore/tests/doc_fixtures.h"

using namespace doctest;
using TrevoDocCore::kErrNoHardware;

namespace {

// Has nothing but an identity: the tests hand it in and later compare its address with what
// arrived at the other end.
class Marker final : public qv::ImmortalObject<IUnknown> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IUnknown>(this, iid, out);
  }
};

// A controller whose device and pending settings the test chooses; records its calls.
class DeviceController final : public ISamplingController, public IDeviceChannelObjects {
 public:
  // Must point at a list before any call that records something; the fixture's SetUp connects it
  // to the document's.
  std::vector<std::string> *log = nullptr;
  IUnknown *device = nullptr;
  IUnknown *pending = nullptr;
  HRESULT stopAnswer = S_OK;
  IUnknown *sentChannels = nullptr, *sentSettings = nullptr, *connected = nullptr;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // The two bases lie at different addresses, so each answer is cast to the base asked for.
    // IUnknown goes through ISamplingController every time, which keeps the object's identity the
    // same. No reference is counted, as the counts below are constants.
    if (iid == IID_IDeviceChannelObjects)
      *out = static_cast<IDeviceChannelObjects *>(this);
    else if (iid == IID_IUnknown || iid == IID_ISamplingController)
      *out = static_cast<ISamplingController *>(this);
    else
      *out = nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  // Fixed answers: the fixture owns the controller, so no Release deletes it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP_(LONG) IsIdle(DWORD, DWORD) override { return 1; }
  STDMETHODIMP_(LONG) CanChangeSettings() override { return 1; }
  STDMETHODIMP StartSampling(DWORD) override { return S_OK; }
  STDMETHODIMP StopSampling() override {
    log->push_back("stop");
    return stopAnswer;
  }
  STDMETHODIMP GetGuard(IUnknown **g) override {
    *g = nullptr;
    return S_OK;
  }
  STDMETHODIMP SetOption(DWORD, DWORD, VARIANT_BOOL) override { return S_OK; }
  STDMETHODIMP RemoveObserver(IUnknown *) override { return S_OK; }
  // A missing device is still answered with S_OK and a null pointer, so the caller has to look at
  // the pointer and not just the code. A device that exists is handed out with a reference, which
  // the caller gives back.
  STDMETHODIMP GetDevice(DWORD, IUnknown **d) override {
    log->push_back("device");
    *d = device;
    if (device) device->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetPendingHardwareSettings(IUnknown **s) override {
    log->push_back("pending");
    *s = pending;
    if (pending) pending->AddRef();
    return S_OK;
  }
  STDMETHODIMP SendChannelSettings(DWORD, IUnknown *channels, IUnknown *settings,
                                   DWORD mask) override {
    log->push_back("send " + std::to_string(mask));
    // Remembered without a reference, for the address checks after the call.
    sentChannels = channels;
    sentSettings = settings;
    return S_OK;
  }
  STDMETHODIMP ConnectData(DWORD, IUnknown *sink) override {
    log->push_back("connect");
    connected = sink;
    return S_OK;
  }
  STDMETHODIMP DoCommand(DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP Tick(DWORD, DWORD) override { return S_OK; }
  // IDeviceChannelObjects
  STDMETHODIMP GetChannelObject(DWORD, LONG, IDeviceChannelObject **o) override {
    *o = nullptr;
    return E_NOTIMPL;
  }
  // The flags are written in decimal, so 0x80000000 shows as 2147483648 in the expected lines, and
  // the last word tells whether the settings passed are the pending ones handed out before.
  STDMETHODIMP MapDevice(DWORD flags, IUnknown *settings, DWORD device) override {
    log->push_back("map " + std::to_string(flags) + " " + std::to_string(device) +
                   (settings == pending ? " pending" : " other"));
    return S_OK;
  }
};

class HardwareSettings final : public TrevoDocCore::MemSettings {
 public:
  std::vector<std::string> *log = nullptr;
  // Two separate objects, so that a mix-up of channel settings and general settings shows in the
  // controller's record.
  Marker channels, own;
  std::shared_ptr<Trevo::SettingsChildDoc> Copy() const override { return nullptr; }
  IUnknown *ChannelSettingsFace() override { return &channels; }
  IUnknown *SettingsFace() override { return &own; }
  void ReapplyUnitsConversions() override { log->push_back("units"); }
};

class SamplingAction final : public Action {
 public:
  explicit SamplingAction(std::vector<std::string> *log) : m_log(log) {}
  STDMETHODIMP GetTypeId(LONG *id) override {
    *id = 2;
    return S_OK;
  }

 protected:
  // The log line is the proof that the action ran. It reports success but no modification of the
  // document.
  bool DoImpl(bool &modified) override {
    m_log->push_back("sample");
    modified = false;
    return true;
  }
  bool UndoImpl(bool &) override { return true; }
  LONG FlagsImpl() override { return 0; }
  ZEL::String NameImpl() override { return ZEL::String(u"Sampling"); }

 private:
  std::vector<std::string> *m_log;
};

// The document, the controller, the settings and the action all write to this one log, so a single
// comparison checks the order of calls across all four.
class SamplingDoc : public TestDoc {
 public:
  std::vector<std::string> log;
  bool online = false;
  bool makesAction = true;
  Marker sink;
  void LogDocumentEvent(const WCHAR *event, const ZEL::String &name) override {
    log.push_back(ZEL::String(event).ToUtf8() + ": " + name.ToUtf8());
  }
  IAction *MakeSamplingAction(double time) override {
    std::ostringstream text;
    text << "action " << time;
    // Written before the refusal below, so even a start that gets no action leaves its "action"
    // line. The stream's default format gives "action 3" for 3 and "action 7.25" for 7.25.
    log.push_back(text.str());
    if (!makesAction) return nullptr;
    IAction *action = new SamplingAction(&log);
    // The action is returned with one reference, which passes to the caller.
    action->AddRef();
    return action;
  }
  bool IsHardwareOnline() override { return online; }
  IUnknown *RecordingDataSink() override { return &sink; }
};

const DWORD kSettingsSent = VEKMakeId(VEK::IdSpaceOf(GUID_VEKDeviceSpace), 29);

}  // namespace

class SamplingTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    doc = new SamplingDoc();
    // The log belongs to the document, so each new document needs the controller and the settings
    // connected to it again.
    controller.log = &doc->log;
    settings->log = &doc->log;
    ASSERT_EQ(doc->QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&face)), S_OK);
    // The query's reference is given back at once; the pointer stays good because the document
    // lives until TearDown.
    face->Release();
  }
  void TearDown() override {
    doc->Release();
    DocTest::TearDown();
  }
  SamplingDoc *doc = nullptr;
  IAutoTrevoDoc *face = nullptr;  // the document's, not counted
  // The controller, settings and markers are members, destroyed only after TearDown has released
  // the document, so the document does not outlast what it points to.
  DeviceController controller;
  std::shared_ptr<HardwareSettings> settings = std::make_shared<HardwareSettings>();
  Marker device, pending;
};

TEST_F(SamplingTest, SendingTheSettingsFollowsTheHardwareTheSettingsAndTheDocument) {
  constexpr DWORD kUntitled = TrevoDocCore::kOpenWordUntitled;
  struct Case {
    const char *what;
    DWORD flags;
    bool controller, device, pending, online, settings;
    DWORD openWord;  // 0: never opened
    bool opened;
    HRESULT result;
    std::vector<std::string> log;
    bool sent;  // event 29 fired and the state's top bit cleared
  } cases[] = {
      {"no controller, no hardware",
       0,
       false,
       false,
       false,
       false,
       true,
       kUntitled,
       false,
       kErrNoHardware,
       {},
       false},
      {"a controller without a device",
       0,
       true,
       false,
       false,
       false,
       true,
       kUntitled,
       false,
       kErrNoHardware,
       {"device"},
       false},
      {"without hardware asked for: sent, not marked",
       0x40000000,
       true,
       false,
       false,
       false,
       true,
       kUntitled,
       false,
       S_OK,
       {"device", "send 65535", "connect", "units"},
       false},
      {"a device, no settings",
       0,
       true,
       true,
       false,
       false,
       false,
       kUntitled,
       false,
       1,
       {"device"},
       false},
      {"a new document hands the device its pending settings",
       0,
       true,
       true,
       true,
       false,
       true,
       kUntitled,
       false,
       S_OK,
       {"device", "pending", "map 2147483648 65535 pending", "send 65535", "connect", "units"},
       true},
      {"no pending settings",
       0,
       true,
       true,
       false,
       false,
       true,
       kUntitled,
       false,
       S_OK,
       {"device", "pending", "send 65535", "connect", "units"},
       true},
      {"an existing file keeps the device's settings",
       0,
       true,
       true,
       true,
       false,
       true,
       kUntitled,
       true,
       S_OK,
       {"device", "send 65535", "connect", "units"},
       true},
      {"so does a settings file",
       0,
       true,
       true,
       true,
       false,
       true,
       TrevoDocCore::kOpenWordSettingsFile,
       false,
       S_OK,
       {"device", "send 65535", "connect", "units"},
       true},
      {"a file opened by path",
       0,
       true,
       true,
       true,
       false,
       true,
       TrevoDocCore::kOpenWordWithPath | TrevoDocCore::kOpenWordSkipData,
       false,
       S_OK,
       {"device", "send 65535", "connect", "units"},
       true},
      {"online hardware asks for no device",
       0,
       true,
       true,
       true,
       true,
       true,
       kUntitled,
       false,
       S_OK,
       {"send 65535", "connect", "units"},
       true},
  };
  // Every row starts with a new document, because a successful send changes the state that the
  // next row would begin with. The controller and settings objects stay the same and are only set
  // up anew.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    controller.device = c.device ? &device : nullptr;
    controller.pending = c.pending ? &pending : nullptr;
    // Without this call the document keeps its null controller, which writes nothing to the log.
    if (c.controller) doc->SetSamplingController(&controller);
    doc->online = c.online;
    doc->SetSettings(c.settings ? settings : nullptr);
    if (c.openWord) doc->LoadData(c.openWord, false);
    doc->SetOpenedExisting(c.opened);
    // Whatever loading and preparing logged is dropped, so the comparison covers the send alone.
    doc->log.clear();
    // The device is asked for first, unless the hardware is online. Pending settings are fetched
    // just for an untitled document that was not opened from an existing file, and mapped before
    // the send. A result of 1 is S_FALSE: no failure, but nothing was sent.
    EXPECT_EQ(face->SendSettingsToHardware(c.flags, 0), c.result);
    EXPECT_EQ(doc->log, c.log);
    const bool fired =
        std::find(doc->events.begin(), doc->events.end(), kSettingsSent) != doc->events.end();
    EXPECT_EQ(fired, c.sent);
    // The bit and the event go together. The row with flag 0x40000000 is the telling one: it
    // sends, connects and returns S_OK, yet fires no event and leaves the bit set.
    EXPECT_EQ((doc->HardwareState() & TrevoDocCore::kHardwareNotSent) == 0, c.sent);
    if (c.result == S_OK && c.controller) {
      EXPECT_EQ(controller.sentChannels, &settings->channels);
      EXPECT_EQ(controller.sentSettings, &settings->own);
      EXPECT_EQ(controller.connected, &doc->sink);
    }
  }
}

TEST_F(SamplingTest, OnceSentTheSettingsAreNotSentAgainForAStart) {
  controller.device = &device;
  doc->SetSamplingController(&controller);
  doc->SetSettings(settings);
  doc->path = u"/data/run.zeltvo";
  ASSERT_EQ(face->SendSettingsToHardware(0, 0), S_OK);
  doc->log.clear();
  // After the first send has cleared the not-sent bit, this flag turns the call into a no-op: it
  // returns S_FALSE and does not even ask for the device.
  EXPECT_EQ(face->SendSettingsToHardware(0x80000000, 0), 1);
  EXPECT_TRUE(doc->log.empty());
  // A start after the settings went logs with the path and runs the action for the whole
  // duration, fractions of a second included.
  EXPECT_EQ(face->StartSampling(7.25, 0), S_OK);
  EXPECT_EQ(doc->log, (std::vector<std::string>{"Start sampling: /data/run.zeltvo",
                                                "action 7.25", "sample"}));
}

TEST_F(SamplingTest, StartingWithoutHardwareStillRunsTheAction) {
  // The null controller: the settings cannot go, the start goes on.
  EXPECT_EQ(face->StartSampling(3, 0), S_OK);
  EXPECT_EQ(doc->log,
            (std::vector<std::string>{"Start sampling: Recording", "action 3", "sample"}));
  // The failed send leaves the bit set, so the settings still count as not sent after the start.
  EXPECT_NE(doc->HardwareState() & TrevoDocCore::kHardwareNotSent, 0u);
  // Without an action maker nothing runs.
  doc->makesAction = false;
  doc->log.clear();
  EXPECT_EQ(face->StartSampling(3, 0), E_NOTIMPL);
  // The start is logged before the action is asked for, so its line stands although nothing ran.
  EXPECT_EQ(doc->log, (std::vector<std::string>{"Start sampling: Recording", "action 3"}));
}

TEST_F(SamplingTest, StoppingLogsAndAnswersWhatTheControllerSays) {
  EXPECT_EQ(face->StopSampling(), S_OK);  // the null controller
  EXPECT_EQ(doc->log, std::vector<std::string>{"Stop sampling: Recording"});
  controller.stopAnswer = E_FAIL;
  doc->SetSamplingController(&controller);
  doc->log.clear();
  EXPECT_EQ(face->StopSampling(), E_FAIL);
  // The event is logged before the controller is told to stop, and the controller's failure is
  // returned unchanged.
  EXPECT_EQ(doc->log, (std::vector<std::string>{"Stop sampling: Recording", "stop"}));
}

TEST_F(SamplingTest, TheDocumentNumberAsText) {
  SamplingDoc *next = new SamplingDoc();
  CComPtr<IZELString> text;
  ASSERT_EQ(next->CoreAutomationInterface()->GetDocumentNumberText(&text.p), S_OK);
  EXPECT_EQ(ZEL::String::FromInterface(text).ToUtf8(), std::to_string(next->DocumentNumber()));
  // Numbers are given out one after another: the fixture's document was the last one made before
  // this, so the new one is exactly one higher.
  EXPECT_EQ(next->DocumentNumber(), doc->DocumentNumber() + 1);
  EXPECT_EQ(next->CoreAutomationInterface()->GetDocumentNumberText(nullptr), E_POINTER);
  text.Release();
  next->Release();
}
