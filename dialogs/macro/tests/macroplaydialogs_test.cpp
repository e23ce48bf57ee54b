// The playback window and the replace question on the headless window system.
#include "dialogs/macro/macroplaydialogs.h"

#include <gtest/gtest.h>

#include <functional>

#include "framework/classobject.h"
#include "framework/messaging/eventtable.h"
#include "framework/testing/observerstubs.h"
#include "messages/macro/macro.h"
#include "platform/kernel/localeinfo.h"
#include "platform/testing/com_faces.h"
#include "platform/testing/win_testing.h"
#include "utility/locale/localesetup.h"
#include "utility/locale/zeltime.h"

namespace {

// A player that counts stops and answers a set wait progress; its stop cancels the window
// as the real player's does.
class FakePlayer final : public IMacroPlayer {
 public:
  // Answers for IUnknown and IMacroPlayer come from the shared list helper, so the dialog can
  // treat the fake like any other player.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IMacroPlayer>(this, iid, out);
  }
  // The fake lives on the test's stack, so the counts are constants and no Release ever destroys
  // it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Play(IMessageContainer *, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP PushBlock(IMessageContainer *, IMacroBlockTerminationCondition *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP IsPlaying(VARIANT_BOOL *) override { return E_NOTIMPL; }
  // The count goes up before the cancel, so if Cancel called Stop again from inside this call,
  // stops would reach 2 and the tests that expect 1 would fail.
  STDMETHODIMP Stop() override {
    ++stops;
    if (progress) progress->Cancel();
    return S_OK;
  }
  STDMETHODIMP DestroyScheduler() override { return S_OK; }
  STDMETHODIMP Pause(IMacroPlayerPauseCondition *) override { return E_NOTIMPL; }
  STDMETHODIMP Wait(LONG, const OLECHAR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetWaitProgress(double *p) override {
    *p = percent;
    return S_OK;
  }
  STDMETHODIMP Resume() override { return S_OK; }
  STDMETHODIMP BreakBlock() override { return S_OK; }
  STDMETHODIMP SetTarget(IUnknown *) override { return S_OK; }
  STDMETHODIMP IsPaused(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP IsBreaking(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP IsPlayingBlock(IMessageContainer *, VARIANT_BOOL *) override { return E_NOTIMPL; }
  int stops = 0;
  double percent = 0;
  // Not owned. A test sets it after Make and clears it before releasing the window itself; while
  // it is null, Stop only counts.
  IMacroPlayerProgress *progress = nullptr;
};

// A macro on the stack with fixed answers, one for each thing the replace question shows: name,
// step count and creation time.
class FakeMacro final : public IMacro {
 public:
  FakeMacro(const char16_t *n, DWORD s, HRESULT timeResult, double sec, double z)
      : name(n), steps(s), result(timeResult), seconds(sec), zone(z) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IMacro>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // A null name is reported as a null string with S_OK, which is how the unnamed macro is played.
  // Otherwise the caller gets a newly allocated string and must free it.
  STDMETHODIMP GetName(BSTR *n) override {
    *n = name ? SysAllocString(name) : nullptr;
    return S_OK;
  }
  STDMETHODIMP GetStepCount(DWORD *n) override {
    *n = steps;
    return S_OK;
  }
  STDMETHODIMP GetMenuPlacement(BSTR *, BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetCommandId(DWORD *id) override {
    *id = 0;
    return S_OK;
  }
  // Both values are written even when the result is not S_OK, so a test can show that the result
  // code, and not the numbers, decides between a date and "unknown date".
  STDMETHODIMP GetCreationTime(double *s, double *z) override {
    *s = seconds;
    *z = zone;
    return result;
  }
  const char16_t *name;
  DWORD steps;
  HRESULT result;
  double seconds, zone;
};

// Holds the user locale at en_US for one scope. The locale info has to be rebuilt after each
// switch, in the destructor too, or later tests would go on with the tables built here.
class PinnedLocale {
 public:
  PinnedLocale() {
    qv::SetUserLocale("en_US");
    ZEL::RebuildLocaleInfo();
  }
  ~PinnedLocale() {
    qv::SetUserLocale(nullptr);
    ZEL::RebuildLocaleInfo();
  }
};

class PlayDialogs : public ::testing::Test {
 protected:
  void TearDown() override { qv::testing::ResetWindowSystem(); }
};

std::u16string TextOf(owl::TStatic *s) { return std::u16string(s->GetText().c_str()); }

TEST_F(PlayDialogs, ProgressTextGaugeAndStop) {
  // Time moves only through Advance, so the gauge is refreshed at known points and the test needs
  // no real waiting.
  qv::testing::FakeTime time;
  FakePlayer player;
  IMacroPlayerProgress *face = MacroProgressDlg::Make(nullptr, &player);
  ASSERT_NE(face, nullptr);
  auto *dlg = static_cast<MacroProgressDlg *>(face);
  player.progress = face;
  EXPECT_EQ(TextOf(dlg->Text), u"Playing Macro...");
  EXPECT_FALSE(dlg->GaugeShown());

  // A pause: the text without the gauge; a timed wait: the gauge follows the player.
  face->SetText(0, ZEL::String(u"Macro Playback waiting for sampling to end").AsInterface());
  EXPECT_EQ(TextOf(dlg->Text), u"Macro Playback waiting for sampling to end");
  EXPECT_FALSE(dlg->GaugeShown());
  // A first argument of 0 showed the text alone; the non-zero one here brings up the gauge.
  face->SetText(0xFFFF, ZEL::String(u"Waiting").AsInterface());
  EXPECT_TRUE(dlg->GaugeShown());
  player.percent = 42.5;
  time.Advance(100);
  // 42.5 percent reads as 42, so the half is not rounded up.
  EXPECT_EQ(dlg->Gauge->GetValue(), 42);
  player.percent = 100;
  time.Advance(100);
  EXPECT_EQ(dlg->Gauge->GetValue(), 100);
  face->Reset();
  EXPECT_EQ(TextOf(dlg->Text), u"Playing Macro...");
  EXPECT_FALSE(dlg->GaugeShown());

  // Stop: the player is stopped once (its stop cancelling the window again does nothing)
  // and the window closes; the player's reference still holds the object.
  HWND hwnd = dlg->GetHandle();
  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_EQ(player.stops, 1);
  EXPECT_FALSE(::IsWindow(hwnd));
  // The release below may end the object, so the fake lets go of its pointer first.
  player.progress = nullptr;
  face->Release();
}

TEST_F(PlayDialogs, TheProgressDialogAnswersOnlyItsProgressFace) {
  FakePlayer player;
  IMacroPlayerProgress *face = MacroProgressDlg::Make(nullptr, &player);
  ASSERT_NE(face, nullptr);
  // The first list holds the interfaces that must be answered, with the pointer expected for each;
  // the second holds the one that must be refused.
  qv::testing::ExpectFaces(face, {QV_FACE(IUnknown, face), QV_FACE(IMacroPlayerProgress, face)},
                           {&IID_IMessageHandler});
  face->Cancel();
  face->Release();
}

TEST_F(PlayDialogs, CancelFromThePlayerStopsItOnce) {
  FakePlayer player;
  IMacroPlayerProgress *face = MacroProgressDlg::Make(nullptr, &player);
  ASSERT_NE(face, nullptr);
  HWND hwnd = static_cast<MacroProgressDlg *>(face)->GetHandle();
  // Starts from the interface instead of the button. This player has no progress pointer, so its
  // Stop does not call back, and the one stop counted comes from Cancel itself.
  EXPECT_EQ(face->Cancel(), S_OK);
  EXPECT_EQ(player.stops, 1);
  EXPECT_FALSE(::IsWindow(hwnd));
  face->Release();
}

// Takes every message.
class Sink final : public MessageHandler {
 public:
  STDMETHODIMP_(int) HandleMessage(IMessage *) override {
    ++count;
    return 1;
  }
  size_t count = 0;
};

// Counts just the one notification that the stop test waits for; other ids are accepted and
// ignored.
class Stopped final : public fwtest::ObserverStub {
 public:
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD id, void *) override {
    if (id == VEKIds::Document_29()) ++count;
    return S_OK;
  }
  int count = 0;
};

// The core library with the class objects of the registration list.
void EnsureRegistered() {
  // The static's initialiser runs once in the process, however many tests call this, so the class
  // objects are not registered twice.
  static bool done = [] {
    VEK::LoadFramework();
    if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
    VEK::RegisterClassObjects();
    return true;
  }();
  (void)done;
}

// Joins the real player to the real window: the button press has to travel through the dialog to
// the player, end the playback, notify the observer once and clear the player's progress pointer.
TEST_F(PlayDialogs, StopButtonEndsPlaybackOnce) {
  EnsureRegistered();
  qv::testing::FakeTime time;
  // Must be set before Play, which is when the window is made. The setting is static, so the last
  // line of the test puts it back to null for the tests that follow.
  MacroPlayer::SetProgressMaker(&MacroProgressDlg::Make);
  CComPtr<MacroPlayer> player = MacroPlayer::Create(nullptr);
  Stopped stopped;
  player->Attach(&stopped);
  CComPtr<Sink> sink;
  sink.p = new Sink();
  // Writing to p directly adds no reference, so this one pairs with the Release that the smart
  // pointer makes at the end of the scope.
  sink.p->AddRef();
  Macro macro;
  CComPtr<IMessageContainer> c;
  macro.Get()->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&c.p));
  // Three messages go in, but Play delivers only the first at once. The other two are what the
  // stop has to hold back.
  for (int i = 0; i < 3; ++i) {
    CComPtr<IMessage> m;
    VEKMessageMaker::Get()->MakeMessage(0x00070001, 0x80000, 0, nullptr, nullptr, &m.p);
    c->Add(m);
  }
  player->SetTarget(sink->AsHandler());
  ASSERT_EQ(player->Play(c, 0), S_OK);
  EXPECT_EQ(sink->count, 1u);
  auto *dlg = static_cast<MacroProgressDlg *>(player->Progress());
  ASSERT_NE(dlg, nullptr);
  // The handle is taken before the press, because Progress() gives null afterwards and the window
  // could no longer be asked for it.
  HWND hwnd = dlg->GetHandle();
  EXPECT_TRUE(::IsWindowVisible(hwnd));
  ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(player->Progress(), nullptr);
  EXPECT_EQ(stopped.count, 1);
  // Gives a timer left over from the playback the chance to fire; the count staying at 1 shows
  // that the two waiting messages are gone.
  time.Advance(1000);
  EXPECT_EQ(sink->count, 1u) << "nothing more is played";
  // The observer is a local declared after the player, so it is destroyed first and has to be
  // detached by hand.
  player->Detach(&stopped);
  player->DestroyScheduler();
  MacroPlayer::SetProgressMaker(nullptr);
}

TEST_F(PlayDialogs, DescribeMacro) {
  PinnedLocale locale;
  TimeDate now;
  ZEL::GetLocalTimeAndZone(&now);
  const double when = 1.7e9;
  FakeMacro one(u"m", 1, S_OK, when, now.utcOffset), none(u"m", 0, E_FAIL, when, 0);
  const std::u16string a = MacroReplaceQueryDlg::DescribeMacro(&one).c_str();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // date after it depends on the machine's zone, so the next line checks only that something
  // follows.
  EXPECT_EQ(a.rfind(u"1 step\ncreated: ", 0), 0u) << std::string(a.begin(), a.end());
  EXPECT_GT(a.size(), std::u16string(u"1 step\ncreated: ").size());
  // S_FALSE passes SUCCEEDED, yet it must still read as an unknown date.
  FakeMacro zero(u"m", 0, S_FALSE, when, 0);
  EXPECT_EQ(std::u16string(MacroReplaceQueryDlg::DescribeMacro(&zero).c_str()),
            u"0 steps\ncreated: unknown date");
  FakeMacro many(u"m", 12, E_FAIL, when, 0);
  EXPECT_EQ(std::u16string(MacroReplaceQueryDlg::DescribeMacro(&many).c_str()),
            u"12 steps\ncreated: unknown date");

  // Moved into the current zone: an hour further from UTC reads an hour later; a time
  // without a zone is one of the current zone.
  FakeMacro shifted(u"m", 1, S_OK, when, now.utcOffset + 3600);
  // 1700000000 seconds in a zone 3600 seconds further on must give the same text as 1700003600
  // seconds in the current zone.
  FakeMacro later(u"m", 1, S_OK, when + 3600, now.utcOffset);
  EXPECT_EQ(MacroReplaceQueryDlg::DescribeMacro(&shifted),
            MacroReplaceQueryDlg::DescribeMacro(&later));
  FakeMacro noZone(u"m", 1, S_OK, when, TimeDate::NoOffset());
  EXPECT_EQ(MacroReplaceQueryDlg::DescribeMacro(&noZone),
            MacroReplaceQueryDlg::DescribeMacro(&one));
  EXPECT_EQ(std::u16string(MacroReplaceQueryDlg::DescribeMacro(nullptr).c_str()),
            u"0 steps\ncreated: unknown date");
}

// Runs the question and presses a button (or closes it) once it is set up.
class Pressing : public MacroReplaceQueryDlg {
 public:
  Pressing(IMacro *a, IMacro *b, std::function<void(Pressing &)> press)
      : MacroReplaceQueryDlg(nullptr, a, b), m_press(std::move(press)) {}
  std::u16string name, existing, incoming;

 protected:
  // The base class fills the texts, so it runs first. They are copied before the press, since the
  // controls' windows are gone once Execute returns.
  void SetupWindow() override {
    MacroReplaceQueryDlg::SetupWindow();
    name = TextOf(NameText);
    existing = TextOf(ExistingText);
    incoming = TextOf(IncomingText);
    m_press(*this);
  }

 private:
  std::function<void(Pressing &)> m_press;
};

TEST_F(PlayDialogs, ReplaceQueryAnswers) {
  // The failing creation times make both descriptions fixed text, so this test needs neither a
  // pinned locale nor a known zone.
  FakeMacro existing(u"Daily", 3, E_FAIL, 0, 0), incoming(u"Daily", 1, E_FAIL, 0, 0);
  struct Case {
    const char *what;
    std::function<void(Pressing &)> press;
    int result;
  };
  auto click = [](int id) {
    // Posted and not sent, so the click waits in the queue until set-up has returned and the modal
    // loop runs. The id is captured by value because the returned function outlives this call.
    return [id](Pressing &d) { d.PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
  };
  // Each button's id comes back unchanged as the result, 1002 included; the close box has no id of
  // its own and must count as Cancel.
  const Case cases[] = {
      {"Yes", click(IDYES), IDYES},
      {"No", click(IDNO), IDNO},
      {"Yes to All", click(1002), 1002},
      {"Cancel", click(IDCANCEL), IDCANCEL},
      {"close box", [](Pressing &d) { d.PostMessage(WM_CLOSE, 0, 0); }, IDCANCEL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Pressing dlg(&existing, &incoming, c.press);
    EXPECT_EQ(dlg.Execute(), c.result);
    EXPECT_EQ(dlg.name, u"This document already contains a macro named 'Daily'.");
    EXPECT_EQ(dlg.existing, u"3 steps\ncreated: unknown date");
    EXPECT_EQ(dlg.incoming, u"1 step\ncreated: unknown date");
  }
  // A null name has to give empty quotes in the sentence, not a failure.
  FakeMacro unnamed(nullptr, 0, E_FAIL, 0, 0);
  Pressing dlg(&unnamed, &incoming, click(IDNO));
  EXPECT_EQ(dlg.Execute(), IDNO);
  EXPECT_EQ(dlg.name, u"This document already contains a macro named ''.");
}

}  // namespace
