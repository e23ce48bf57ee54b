// Macro steps, waits, sound, starting sampling and the idle step of a document.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "framework/vekids.h"
#include "messages/macro/macro.h"
#include "messages/macro/macrolibrary.h"
#include "platform/com/oleauto.h"
#include "platform/win/msgbox.h"
#include "trevo/commands/macrohandlers.h"
#include "trevo/saving/docsave.h"
#include "trevo/testing/handler_fixtures.h"
#include "trevo/testing/host_fixtures.h"

namespace {

using namespace trevotest;

// NaN serves as an absent tolerance in most wait rows, and as an unusable wait value in the rows
// that expect 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The current time and midnight are passed in as plain seconds, so the results depend on no clock.
// Times of day are seconds since midnight, and intervals are counted from midnight too.
TEST(MacroWait, SecondsByModeAndTime) {
  const double midnight = 86400.0 * 20000;  // some day
  // This is 36420 s into the day. 9:00 (32400) has passed, so its wait runs to tomorrow: 32400 +
  // 86400 - 36420 = 82380 s. 11:00 (39600) is still ahead by 3180 s. The next multiple of 900 is
  // 36900, which leaves 480 s.
  const double at1007 = midnight + 10 * 3600 + 7 * 60;
  // A target 10 s in the past gives -10 within a tolerance of 20, but an infinite tolerance counts
  // as none and gives 86400 - 10 = 86390. A value that is not finite gives 0 in these rows, as
  // does an interval that is zero, negative or too small to count. The unknown mode 7 returns its
  // value unchanged, like a plain wait.
  struct Case {
    LONG mode;
    double value, tolerance, now, wait;
  } cases[] = {
      {Trevo::kWaitFor, 5.0, kNaN, at1007, 5.0},
      {Trevo::kWaitUntil, 9 * 3600.0, kNaN, at1007, 9 * 3600.0 + 86400 - (at1007 - midnight)},
      {Trevo::kWaitUntil, 11 * 3600.0, kNaN, at1007, 11 * 3600.0 - (at1007 - midnight)},
      // Within the tolerance after the target: no waiting until tomorrow.
      {Trevo::kWaitUntil, at1007 - midnight - 10, 20.0, at1007, -10.0},
      {Trevo::kWaitUntil, at1007 - midnight - 10, INFINITY, at1007, 86390.0},
      {Trevo::kWaitUntilNext, 900.0, kNaN, at1007, 480.0},
      {Trevo::kWaitUntilNext, 60.0, kNaN, midnight + 120, 60.0},  // on a multiple: the next
      {Trevo::kWaitUntilNext, 0.0, kNaN, at1007, 0.0},
      {Trevo::kWaitUntilNext, -900.0, kNaN, at1007, 0.0},
      {Trevo::kWaitUntilNext, 1e-300, kNaN, at1007, 0.0},  // more intervals than 32 bits
      {Trevo::kWaitFor, kNaN, kNaN, at1007, 0.0},
      {Trevo::kWaitUntil, INFINITY, kNaN, at1007, 0.0},
      {7, 3.0, kNaN, at1007, 3.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.value);
    // Wall times near 1.7e9 s leave a double a spacing of about 2.4e-7 s, so the comparison allows
    // for rounding.
    EXPECT_NEAR(Trevo::MacroWaitSeconds(c.mode, c.value, c.tolerance, c.now, midnight), c.wait,
                1e-6);
  }
}

// 1.2349 s is 1234.9 ms and becomes 1234, not 1235. Negative values and NaN become 0, and what is
// too large stops at INT_MAX, because converting an out-of-range double to int is undefined in
// C++.
TEST(MacroWait, MillisecondsAreTruncatedAndHeldToTheIntRange) {
  struct Case {
    double seconds;
    int ms;
  } cases[] = {{1.2349, 1234},  {0.0, 0},   {-1.0, 0},           {kNaN, 0},
               {1e12, INT_MAX}, {-1e12, 0}, {INFINITY, INT_MAX}, {2147483.647, INT_MAX}};
  for (const Case &c : cases) EXPECT_EQ(Trevo::WaitMilliseconds(c.seconds), c.ms) << c.seconds;
}

// Icons 0, 1 and 2 pick exclamation, information and hand; 3 and -1 add no icon bits. A box with
// just an OK button adds nothing either, since MB_OK is 0.
TEST(MacroMessageBox, StyleOfIconAndButtons) {
  EXPECT_EQ(Trevo::MessageBoxStyle(0, false), UINT(MB_ICONEXCLAMATION));
  EXPECT_EQ(Trevo::MessageBoxStyle(1, false), UINT(MB_ICONINFORMATION));
  EXPECT_EQ(Trevo::MessageBoxStyle(2, true), UINT(MB_ICONHAND | MB_OKCANCEL));
  EXPECT_EQ(Trevo::MessageBoxStyle(3, true), UINT(MB_OKCANCEL));
  EXPECT_EQ(Trevo::MessageBoxStyle(-1, false), 0u);
}

// A player, a clock, a sound and message box that record; texts are their ids' forms.
struct Seam : trevotest::FakeHost {
  // Each call is counted or stored and returns at once, so a wait of hours costs the test nothing.
  // Play does not set playing: a test sets that flag itself to choose between nested and fresh
  // playback.
  struct Player : Trevo::MacroPlayerFace {
    bool IsPlaying() override { return playing; }
    void Wait(int ms, const ZEL::String &text) override {
      waits.push_back({ms, text.ToStdWString()});
    }
    void Stop() override { ++stops; }
    void BreakBlock() override { ++breaks; }
    // Just the text is kept; the controller and subject passed in are not checked.
    void PauseUntilSamplingEnds(ISamplingController *, ISubject *, const ZEL::String &text) override {
      pauses.push_back(text.ToStdWString());
    }
    void NestOnce(IUnknown *) override { ++nested; }
    void Play(IUnknown *, IMessageHandler *, DWORD) override { ++played; }
    bool playing = false;
    std::vector<std::pair<int, std::u16string>> waits;
    std::vector<std::u16string> pauses;
    int stops = 0, breaks = 0, nested = 0, played = 0;
  };
  // A null player stands for a program without macro playback, which the handlers have to cope
  // with.
  Trevo::MacroPlayerFace *MacroPlayer() override { return withPlayer ? &player : nullptr; }
  // Both times come from fields, so a test fixes the time of day and can work out exact waits.
  void LocalSeconds(double *n, double *m) override {
    *n = now;
    *m = midnight;
  }
  DWORD TickCount() override { return tick; }
  // Notes the controller instead of ticking it, so the idle test can count the document's requests
  // apart from what a tick does.
  void TickController(ISamplingController *c) override { ticked.push_back(c); }
  bool ClosingNormally() override { return closing; }
  void PlaySound(const ZEL::String &path) override { sounds.push_back(path.ToStdWString()); }
  int MessageBox(const ZEL::String &text, UINT style) override {
    boxes.push_back({text.ToStdWString(), style});
    return answer;
  }
  // The %1 is left for the code under test to fill in, so the tests can check both the wording and
  // the inserted time.
  ZEL::String LoadText(UINT id) override {
    switch (id) {
      case Trevo::kStringWaitFor:
      case Trevo::kStringWaitUntilNext:
        return u"Waiting for %1";
      case Trevo::kStringWaitUntil:
        return u"Waiting until %1";
      case Trevo::kStringWaitSampling:
        return u"Macro Playback waiting for sampling to end";
      default:
        return u"";
    }
  }
  Player player;
  bool withPlayer = true;
  double now = 0, midnight = 0;
  DWORD tick = 0;
  bool closing = false;
  std::vector<ISamplingController *> ticked;
  std::vector<std::u16string> sounds;
  std::vector<std::pair<std::u16string, UINT>> boxes;
  int answer = IDOK;
};

// Gives each test a document whose host is the recording Seam and whose sampling is answered by a
// fake controller.
class MacroTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    doc->DataInfo()->SetSamplingController(&controller);
  }
  void TearDown() override {
    // The controller is a member of this fixture, not owned by the document, so it is detached
    // before the base class tears down.
    doc->DataInfo()->SetSamplingController(nullptr);
    DocTest::TearDown();
  }
  // Shortcut to the installed host, through which tests set up answers and read what was recorded.
  Seam &S() { return seam.services; }
  Installed<Seam> seam;
  FakeController controller;
};

TEST_F(MacroTest, WaitsGoToThePlayerWithTheirTexts) {
  S().midnight = 86400.0 * 20000;
  S().now = S().midnight + 10 * 3600 + 7 * 60;
  RecordBuilder next;
  // A wait record holds the value, the tolerance and then the mode, in that order.
  next.F64(900.0).F64(kNaN).U32(Trevo::kWaitUntilNext);
  Send(VEKIds::Wait, reinterpret_cast<const Record *>(next.Data()));
  RecordBuilder until;
  until.F64(9 * 3600.0).F64(kNaN).U32(Trevo::kWaitUntil);
  Send(VEKIds::Wait, reinterpret_cast<const Record *>(until.Data()));
  RecordBuilder back;  // a negative wait is no wait
  back.F64(-5.0).F64(kNaN).U32(Trevo::kWaitFor);
  Send(VEKIds::Wait, reinterpret_cast<const Record *>(back.Data()));
  // The negative wait still reaches the player, as 0 ms, so three calls are expected and not two.
  ASSERT_EQ(S().player.waits.size(), 3u);
  EXPECT_EQ(S().player.waits[0].first, 480000);
  EXPECT_EQ(S().player.waits[0].second.rfind(u"Waiting for 0", 0), 0u) << "a duration";
  // 480 s is eight minutes, which the duration text shows as 08.
  EXPECT_NE(S().player.waits[0].second.find(u"08"), std::u16string::npos);
  // 82380 s from 10:07 to 9:00 the next day make 82380000 ms, well inside the int range.
  EXPECT_EQ(S().player.waits[1].first, (9 * 3600 + 86400 - (10 * 3600 + 7 * 60)) * 1000);
  EXPECT_EQ(S().player.waits[1].second.rfind(u"Waiting until ", 0), 0u);
  EXPECT_EQ(S().player.waits[2].first, 0);

  // The same record as the first wait is sent again, so the missing player is the one difference.
  S().withPlayer = false;
  Send(VEKIds::Wait, reinterpret_cast<const Record *>(next.Data()));
  EXPECT_EQ(S().player.waits.size(), 3u) << "no player, no wait";
}

// Cancel stops the macro; OK lets it go on whether or not a Cancel button was offered. The style
// seen by the host must match what MessageBoxStyle gives for the icon and the button flag.
TEST_F(MacroTest, TheMessageBoxStopsPlaybackOnCancelAndTakesTheMessage) {
  struct Case {
    LONG icon;
    DWORD okCancel;
    int answer;
    UINT style;
    int stops;
  } cases[] = {{1, 0, IDOK, MB_ICONINFORMATION, 0},
               {0, 1, IDCANCEL, MB_ICONEXCLAMATION | MB_OKCANCEL, 1},
               {2, 1, IDOK, MB_ICONHAND | MB_OKCANCEL, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.icon);
    S().answer = c.answer;
    // The player and the box list live through the whole loop, so they are cleared for each row.
    S().player.stops = 0;
    S().boxes.clear();
    RecordBuilder b;
    b.Text(u"Ready?").I32(c.icon).U32(c.okCancel);
    // This handler returns 0 where the sound and sampling handlers return 1, so the result matters
    // to the caller.
    EXPECT_EQ(doc->OnMessageBox(b.Message(VEKIds::MessageBox)), 0);
    ASSERT_EQ(S().boxes.size(), 1u);
    EXPECT_EQ(S().boxes[0].first, u"Ready?");
    EXPECT_EQ(S().boxes[0].second, c.style);
    EXPECT_EQ(S().player.stops, c.stops);
  }
}

// Four paths are tried: a file, a directory, a missing file and an empty path. The handler checks
// the path before it asks the host to play.
TEST_F(MacroTest, OnlyAReadableRegularFileIsPlayed) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::filesystem::path wav = dir / "handlers_sound_test.wav";
  {
    // An empty file is enough, because the contents do not decide whether the host is asked.
    std::FILE *f = std::fopen(wav.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  for (const std::string &path :
       {wav.string(), dir.string(), (dir / "missing.wav").string(), std::string()}) {
    RecordBuilder b;
    b.Text(ZEL::String::FromUtf8(path));
    // The message counts as handled even when nothing is played; the difference shows just in the
    // recorded sounds.
    EXPECT_EQ(doc->OnPlaySound(b.Message(VEKIds::PlaySoundFile)), 1);
  }
  // Removed before the assertions, since a failing ASSERT leaves the test at once.
  std::filesystem::remove(wav);
  ASSERT_EQ(S().sounds.size(), 1u);
  EXPECT_EQ(S().sounds[0], ZEL::String::FromUtf8(wav.string()).ToStdWString());
}

// The pause is requested from the player by two routes, the wait message and a start message with
// its wait flag, and both must look at the controller first.
TEST_F(MacroTest, WaitingForSamplingPausesOnlyWhileSampling) {
  Send(VEKIds::WaitWhileSampling);
  EXPECT_TRUE(S().player.pauses.empty()) << "not sampling";
  // An idle value of 0 makes the fake controller count as sampling.
  controller.idle = 0;
  Send(VEKIds::WaitWhileSampling);
  ASSERT_EQ(S().player.pauses.size(), 1u);
  EXPECT_EQ(S().player.pauses[0], u"Macro Playback waiting for sampling to end");

  // A start message with the wait flag waits the same way, whatever its mode.
  RecordBuilder start;
  // The last word is the wait flag; the 9 before it is the mode.
  start.F64(10.0).F64(kNaN).U32(9).U32(1);
  EXPECT_EQ(doc->OnStartSampling(start.Message(VEKIds::Space87D10240_48())), 1);
  EXPECT_EQ(S().player.pauses.size(), 2u);
}

// The document keeps the time of its last idle step in CreateTick and acts when more than 2000 ms
// have passed. Separately, an idle count of 0 compares the modified state with the one last
// reported.
TEST_F(MacroTest, TheIdleStepTicksAtMostEvery2000MsAndReportsDirtChangesOnce) {
  const DWORD base = doc->CreateTick();
  S().tick = base + 2000;
  doc->IdleAction(1);
  EXPECT_TRUE(S().ticked.empty()) << "exactly 2000 ms makes no tick";
  S().tick = base + 2001;
  doc->IdleAction(1);
  EXPECT_EQ(S().ticked, std::vector<ISamplingController *>{&controller});
  // 4001 - 2001 is exactly 2000, which is not enough. Counted from the first base it would be 4001
  // and would wrongly allow a tick.
  S().tick = base + 4001;
  doc->IdleAction(1);
  EXPECT_EQ(S().ticked.size(), 1u) << "the interval counts from the last tick";
  S().closing = true;
  S().tick = base + 6002;
  doc->IdleAction(1);
  EXPECT_EQ(S().ticked.size(), 1u) << "no tick while the manager closes";
  EXPECT_EQ(doc->CreateTick(), base + 6002) << "the time moves on without a tick too";
  // The tick itself is the controller's.
  trevotest::FakeHost plain;
  // The plain fake host passes the tick on to the controller, which the Seam's override does not.
  plain.TickController(&controller);
  EXPECT_EQ(controller.ticks, (std::vector<std::pair<DWORD, DWORD>>{{0x80000000, 0x80000000}}));

  // A non-zero idle count does not look at the modified state.
  doc->DataInfo()->SetDirty(true);
  doc->IdleAction(1);
  EXPECT_TRUE(events.empty());

  // A change is told by two events: the first carries the new state as 1 or 0, the second carries
  // it as bit 0x10000000 of its third argument.
  doc->IdleAction(0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (Event{0x80050009, {1}}));
  EXPECT_EQ(events[1].id, VEKIds::Document_36());
  ASSERT_EQ(events[1].args.size(), 3u);
  EXPECT_EQ(events[1].args[2] & 0x10000000, 0x10000000u);
  doc->IdleAction(0);
  EXPECT_EQ(events.size(), 2u) << "no change, nothing told";

  // Going back to unmodified is a change as well, so two more events follow, now with 0 and with
  // the bit clear.
  doc->DataInfo()->SetDirty(false);
  doc->IdleAction(0);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2], (Event{0x80050009, {0}}));
  EXPECT_EQ(events[3].args[2] & 0x10000000, 0u);
}

// A script host answer of 0 or 1 decides alone, even against the recorder; -1 means it has no
// answer and the recorder is asked.
TEST_F(MacroTest, RecordingIsTheScriptHostsAnswerElseTheRecorders) {
  struct Host : Seam {
    int ScriptHostRecording(DocDataInfo &) override { return host; }
    bool RecorderIsRecording() override { return recorder; }
    int host = -1;
    bool recorder = false;
  } s;
  Trevo::Host::Set(&s);
  struct Case {
    int host;
    bool recorder, recording;
  } cases[] = {{-1, false, false}, {-1, true, true}, {0, true, false}, {1, false, true}};
  for (const Case &c : cases) {
    s.host = c.host;
    s.recorder = c.recorder;
    EXPECT_EQ(doc->IsMacroRecording(), c.recording) << c.host << c.recorder;
  }
  // The local host s ends with this test, so the fixture's host is put back first.
  Trevo::Host::Set(&S());
}

}  // namespace

namespace {

using namespace trevotest;

// A macro with a name and no steps, enough for a library to find it by name.
class NamedMacro final : public qv::ImmortalObject<IMacro> {
 public:
  explicit NamedMacro(const char16_t *name) : name(name) {}
  // No reference is added for the pointer handed out: the object lives on the test's stack and
  // must not be freed by a count.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IMacro) return E_NOINTERFACE;
    *out = static_cast<IMacro *>(this);
    return S_OK;
  }
  // The string is newly allocated and belongs to the caller, who frees it with SysFreeString.
  STDMETHODIMP GetName(BSTR *out) override {
    *out = SysAllocString(name);
    return S_OK;
  }
  STDMETHODIMP GetStepCount(DWORD *count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetMenuPlacement(BSTR *, BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetCommandId(DWORD *id) override {
    *id = 0;
    return S_OK;
  }
  STDMETHODIMP GetCreationTime(double *, double *) override { return E_NOTIMPL; }
  const char16_t *name;
};

// Goes through the states in turn: unknown name, nested playback, fresh start and recording. Each
// step builds on the flags and counts left by the one before.
TEST_F(MacroTest, PlayMacroOldNestsDuringPlaybackAndStartsOtherwise) {
  NamedMacro loop(u"Loop");  // outlives the library that holds it
  // This host has its own player, so the counts are read from s.player and not from the fixture's
  // S().
  struct Library : Seam {
    IUnknown *MacroLibrary(DocDataInfo &) override { return &library; }
    bool RecorderIsRecording() override { return recording; }
    ::MacroLibrary library;
    bool recording = false;
  } s;
  s.library.Append(Macro(&loop, 0));
  Trevo::Host::Set(&s);
  auto play = [&](const char16_t *name) {
    RecordBuilder b;
    b.Text(name);
    Send(VEKIds::PlayMacroOld, reinterpret_cast<const Record *>(b.Data()));
  };
  play(u"Missing");
  // The sum covers both routes: an unknown name neither starts nor nests a macro.
  EXPECT_EQ(s.player.played + s.player.nested, 0);

  s.player.playing = true;
  play(u"Loop");
  EXPECT_EQ(s.player.nested, 1);
  EXPECT_EQ(s.player.played, 0);

  // The counter of numbered file names starts again with the macro, not with a nested one.
  char folder[] = "/tmp/qvmacro-XXXXXX";
  // mkdtemp replaces the X characters in place, so folder has to be a writable array and not a
  // pointer to a literal.
  ASSERT_NE(mkdtemp(folder), nullptr);
  const ZEL::String base = ZEL::String::FromUtf8(std::string(folder) + "/run");
  // The save raises the counter to 1; without that a later 0 would not prove a reset.
  doc->DataInfo()->SaveWithOptions(base, 0, Trevo::kSaveOptionCounter | Trevo::kSaveOptionQuiet);
  ASSERT_EQ(doc->DataInfo()->SaveNumber(), 1u);
  play(u"Loop");  // nested: the counter stays
  EXPECT_EQ(doc->DataInfo()->SaveNumber(), 1u);
  std::filesystem::remove_all(folder);

  s.player.playing = false;
  // Drops the events of the steps so far, so that events[0] below belongs to this start.
  events.clear();
  play(u"Loop");
  EXPECT_EQ(s.player.played, 1);
  EXPECT_EQ(doc->DataInfo()->SaveNumber(), 0u);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].id, VEKIds::Document_28());

  // Playing is still false here, because the fake Play just counts, so the recorder is what holds
  // the macro back.
  s.recording = true;
  play(u"Loop");
  EXPECT_EQ(s.player.played, 1) << "nothing while a macro is recorded";
  Trevo::Host::Set(&S());
}

}  // namespace
