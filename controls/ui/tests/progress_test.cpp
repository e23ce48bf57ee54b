// The progress reporter: the time rule on a fake clock, the check throttle across a tick
// wrap, the step counts, the dialog and its cancelling, and the pump's handling of input.
#include "controls/ui/progress.h"

#include "fixture.h"
#include "framework/uiservices/progressclass.h"
#include "platform/controls/commctrl.h"
#include "platform/testing/win_testing.h"

namespace {

using qv::testing::FakeTime;

// Window messages that reached the test's main window, in arrival order. The record is global
// because a window procedure gets no pointer to the fixture.
struct Counted {
  std::vector<UINT> messages;
};
Counted g_main;

LRESULT MainProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // Only these kinds are recorded, so the painting, activation and sizing messages that any window
  // receives can't upset the exact list compared in the pump test.
  if (msg == WM_KEYDOWN || msg == WM_LBUTTONDOWN || msg == WM_TIMER || msg == WM_COMMAND ||
      msg == WM_USER + 7)
    g_main.messages.push_back(msg);
  return DefWindowProcW(h, msg, w, l);
}

class Progress : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = u"ProgressTestMain";
    RegisterClassW(&wc);
    main = CreateWindowExW(0, u"ProgressTestMain", u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                           100, 600, 400, nullptr, nullptr, nullptr, nullptr);
    uitest::App().mainWindow = main;
    uitest::App().store.visible = true;
    // g_main outlives each fixture, so it has to be emptied here or a test would see the messages
    // of the one before.
    g_main.messages.clear();
    // The handler stands in for the user: it logs the question and reads answer at the moment of
    // the call, so a test can change the reply between boxes. It captures this, which is why
    // TearDown has to remove it before the fixture goes.
    qv::win::SetMessageBoxService([this](const qv::win::MessageBoxRequest &r) {
      boxes.push_back(r.text);
      return answer;
    });
  }
  void TearDown() override {
    qv::win::SetMessageBoxService(nullptr);
    uitest::App().mainWindow = nullptr;
    qv::testing::ResetWindowSystem();
  }
  HWND main = nullptr;
  int answer = IDYES;
  std::vector<std::u16string> boxes;
};

// The nearer the work is to its end, the longer the wait before showing: 20 % shows at 400 ms,
// while 50 % is still hidden at 840 ms and shows at 900 ms. At 100 % even 100 seconds don't show
// it. An indeterminate count (-1) goes by time alone, with its edge between 600 and 601 ms.
TEST_F(Progress, TimeRuleDecidesWhenTheDialogShows) {
  uitest::App().store.visible = false;  // the decision alone: no dialog is made
  struct Case {
    int count;
    double percent;
    uint64_t elapsed;
    bool shown;
  } cases[] = {
      {10, 0, 1, true},    {10, 0, 0, false},    {10, 20, 400, true},     {10, 50, 300, false},
      {10, 50, 900, true}, {10, 50, 840, false}, {10, 99.9, 5000, false}, {10, 100, 100000, false},
      {-1, 0, 600, false}, {-1, 0, 601, true},   {0, 50, 2000, true},
  };
  for (const Case &c : cases) {
    // The fake clock comes before the reporter, so that the elapsed time is counted from a start
    // on that clock.
    FakeTime time;
    ShowProgress p(c.count, u"", u"", false);
    time.Advance(c.elapsed, false);
    // The result is false in the shown cases too: it doesn't report whether the dialog shows.
    EXPECT_EQ(p.Update(c.percent), false);
    EXPECT_EQ(p.IsShown(), c.shown) << c.count << " " << c.percent << "% at " << c.elapsed;
    // IsShown holds the decision and not the existence of a window, so it can be true while
    // GetDialog is null.
    EXPECT_EQ(p.GetDialog(), nullptr);
  }
}

TEST_F(Progress, InterfaceCallsCheckOnlyAfterTheThrottleAcrossATickWrap) {
  uitest::App().store.visible = false;
  // The second start lies 100 ms below the 32-bit limit: 200 ms later a 32-bit tick reads 99. Only
  // an unsigned difference, or a wider counter, still gives 200 there.
  for (uint64_t start : {uint64_t{1'000'000}, uint64_t{0xFFFFFFFFull - 100}}) {
    FakeTime time(start);
    ShowProgress p(1000, u"", u"", false);
    time.Advance(200, false);
    EXPECT_EQ(p.Step(), S_OK);
    time.Advance(50, false);  // exactly 250 ms: not yet due
    EXPECT_EQ(p.Step(), S_OK);
    EXPECT_FALSE(p.IsShown()) << start;
    time.Advance(1, false);
    EXPECT_EQ(p.Step(), S_OK);
    EXPECT_TRUE(p.IsShown()) << "at 0.3 % after 251 ms: " << start;
    // Three steps of 1000 make 0.3 %, so the two steps that came too early for a check were
    // counted all the same.
    EXPECT_NEAR(p.GetPosition(), 0.3, 1e-9);
  }
}

TEST_F(Progress, CountsAndStepBy) {
  uitest::App().store.visible = false;
  FakeTime time;
  ShowProgress none(0, u"", u"", false);
  EXPECT_EQ(none.GetPosition(), 100);
  for (int i = 0; i < 10; ++i) {
    // 300 ms is beyond the 250 ms throttle, so the throttle can't be what keeps this reporter
    // hidden.
    time.Advance(300, false);
    none.Step();
  }
  EXPECT_FALSE(none.IsShown()) << "count 0 never shows through Step";
  time.Advance(300, false);
  none.SetPosition(50);
  EXPECT_TRUE(none.IsShown()) << "SetPosition under 100 still can";

  ShowProgress marquee(-5, u"", u"", false);
  EXPECT_TRUE(marquee.IsIndeterminate());
  // An indeterminate reporter also reads 100, as an empty one does; only IsIndeterminate tells
  // them apart.
  EXPECT_EQ(marquee.GetPosition(), 100);

  ShowProgress steps(4, u"", u"", false);
  // At 0 % a check would show the reporter after 1 ms, so staying hidden after a full second
  // proves that StepBy(0) made no check.
  time.Advance(1000, false);
  EXPECT_EQ(steps.StepBy(0), S_OK);
  EXPECT_EQ(steps.GetPosition(), 0);
  EXPECT_FALSE(steps.IsShown()) << "StepBy(0) neither advances nor checks";
  EXPECT_EQ(steps.StepBy(0.5), S_OK);
  // Half a step of four is 0.5 / 4 = 12.5 %.
  EXPECT_DOUBLE_EQ(steps.GetPosition(), 12.5);
  EXPECT_TRUE(steps.IsShown());
}

TEST_F(Progress, DialogShowsTextsHoldsTheModalStateAndCancels) {
  FakeTime time;
  {
    ShowProgress p(u"Stop", 10, u"Loading", u"first");
    // Set before there is a dialog: the text has to be kept and replace "first" when the window is
    // made.
    p.SetMessage(ZEL::String(u"reading").AsInterface());
    time.Advance(400, false);
    p.Step();  // 10 % after 400 ms: shown
    ProgressDlg *d = p.GetDialog();
    ASSERT_NE(d, nullptr);
    HWND dlg = d->GetHandle();
    EXPECT_EQ(uitest::App().modalStates, 1);
    EXPECT_EQ(uitest::App().modalOwners.back(), dlg);
    EXPECT_FALSE(IsWindowEnabled(main));
    EXPECT_TRUE(GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_TOPMOST);
    WCHAR text[64];
    GetWindowTextW(dlg, text, 64);
    EXPECT_EQ(std::u16string(text), u"Loading");
    GetDlgItemTextW(dlg, IDC_PROGRESS_MESSAGE, text, 64);
    EXPECT_EQ(std::u16string(text), u"reading");
    GetDlgItemTextW(dlg, IDCANCEL, text, 64);
    EXPECT_EQ(std::u16string(text), u"Stop");
    EXPECT_EQ(SendDlgItemMessageW(dlg, IDC_PROGRESS_GAUGE, PBM_GETPOS, 0, 0), 10);
    // Centred on the main window (100..700 x 100..500).
    RECT r;
    GetWindowRect(dlg, &r);
    EXPECT_EQ((r.left + r.right) / 2, 400);

    p.SetButtonText(ZEL::String(u"Halt").AsInterface());
    GetDlgItemTextW(dlg, IDCANCEL, text, 64);
    EXPECT_EQ(std::u16string(text), u"Halt");
    // Past the throttle again, so this step reaches the gauge: two of ten steps give 20.
    time.Advance(300, false);
    p.Step();
    EXPECT_EQ(SendDlgItemMessageW(dlg, IDC_PROGRESS_GAUGE, PBM_GETPOS, 0, 0), 20);

    // Escape cancels (no confirmation set); every advancing call then answers 1.
    SetFocus(GetDlgItem(dlg, IDCANCEL));
    // Posted, not sent: the key waits in the queue until the next Step pumps it, and that same
    // Step already answers S_FALSE.
    PostMessageW(GetDlgItem(dlg, IDCANCEL), WM_KEYDOWN, VK_ESCAPE, 0);
    time.Advance(300, false);
    EXPECT_EQ(p.Step(), S_FALSE);
    EXPECT_TRUE(p.IsCancelled());
    EXPECT_EQ(p.SetPosition(5), S_FALSE);
    EXPECT_EQ(p.StepBy(1), S_FALSE);
    EXPECT_TRUE(IsWindow(dlg)) << "the dialog stays until its reporter goes";
  }
  // Destroying the reporter at the end of the scope has to give back the modal state and enable
  // the main window, even after a cancel.
  EXPECT_EQ(uitest::App().modalStates, 0);
  EXPECT_TRUE(IsWindowEnabled(main));
}

TEST_F(Progress, ConfirmationAndNoCancel) {
  FakeTime time;
  // IDOK and IDCANCEL both ask to cancel. With a question, the reply decides; with an empty one
  // the job is cancelled without a box, so IDNO has no effect in the third row. With noCancel both
  // commands are ignored and nothing is asked.
  struct Case {
    bool noCancel;
    const char16_t *question;
    int answer;
    int command;
    bool cancelled;
    size_t boxes;
  } cases[] = {
      {false, u"Really?", IDNO, IDCANCEL, false, 1},
      {false, u"Really?", IDYES, IDOK, true, 1},
      {false, u"", IDNO, IDOK, true, 0},
      {true, u"", IDYES, IDCANCEL, false, 0},
      {true, u"", IDYES, IDOK, false, 0},
  };
  for (const Case &c : cases) {
    boxes.clear();
    answer = c.answer;
    ShowProgress p(10, u"Job", u"", c.noCancel);
    p.SetConfirmation(u"Job", c.question);
    time.Advance(400, false);
    p.Step();
    ASSERT_NE(p.GetDialog(), nullptr);
    HWND dlg = p.GetDialog()->GetHandle();
    EXPECT_EQ(IsWindowVisible(GetDlgItem(dlg, IDCANCEL)) != 0, !c.noCancel);
    // Sent, so the command and any box it raises are finished before the checks below.
    SendMessageW(dlg, WM_COMMAND, static_cast<WPARAM>(c.command), 0);
    EXPECT_EQ(p.IsCancelled(), c.cancelled) << c.command << " " << c.answer;
    EXPECT_EQ(boxes.size(), c.boxes);
  }
}

TEST_F(Progress, MarqueeDialogNeverMovesItsGauge) {
  FakeTime time;
  ShowProgress p(-1, u"", u"", false);
  // Beyond the 600 ms that an indeterminate reporter waits.
  time.Advance(700, false);
  p.Step();
  ASSERT_NE(p.GetDialog(), nullptr);
  HWND gauge = GetDlgItem(p.GetDialog()->GetHandle(), IDC_PROGRESS_GAUGE);
  EXPECT_TRUE(GetWindowLongW(gauge, GWL_STYLE) & PBS_MARQUEE);
  p.Update(60);
  EXPECT_EQ(SendMessageW(gauge, PBM_GETPOS, 0, 0), 0);
}

TEST_F(Progress, PumpRunsTimersButNoInputElsewhereAndKeepsQuit) {
  uitest::App().store.visible = false;
  FakeTime time;
  ShowProgress p(10, u"", u"", false);
  time.Advance(400, false);
  PostMessageW(main, WM_KEYDOWN, 'A', 0);
  PostMessageW(main, WM_LBUTTONDOWN, 0, 0);
  PostMessageW(main, WM_USER + 7, 0, 0);
  // Due after 10 ms, so the 20 ms advance below makes it ready for the pump.
  SetTimer(main, 3, 10, nullptr);
  time.Advance(20, false);
  p.Step();
  ASSERT_TRUE(p.IsShown());
  // The key and the click never reach the main window. The timer comes last because Windows
  // produces WM_TIMER only once no posted message is waiting.
  EXPECT_EQ(g_main.messages, (std::vector<UINT>{WM_USER + 7, WM_TIMER}));
  KillTimer(main, 3);
  // A pump that swallowed WM_QUIT would leave the program's outer loop running for ever, so the
  // message has to survive the next Step with its exit code, 4.
  PostQuitMessage(4);
  time.Advance(300, false);
  p.Step();
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "quit put back";
  EXPECT_EQ(msg.wParam, 4u);
}

TEST_F(Progress, MakerBuildsAReferenceCountedReporter) {
  uitest::App().store.visible = true;
  FakeTime time;
  IProgress *p = nullptr;
  ASSERT_EQ(ZELControls::MakeCOMShowProgress(4, u"Copying", u"files", false, u"", &p), S_OK);
  ASSERT_NE(p, nullptr);
  IProgress *again = nullptr;
  ASSERT_EQ(p->QueryInterface(IID_IProgress, reinterpret_cast<void **>(&again)), S_OK);
  // QueryInterface took a second reference; an answer of 1 shows that the maker handed out exactly
  // one.
  EXPECT_EQ(again->Release(), 1u);
  auto *reporter = static_cast<COMShowProgress *>(p);
  time.Advance(500, false);
  p->Step();
  ASSERT_NE(reporter->GetDialog(), nullptr);
  HWND dlg = reporter->GetDialog()->GetHandle();
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, IDCANCEL))) << "not cancellable";
  WCHAR text[64];
  GetWindowTextW(dlg, text, 64);
  EXPECT_EQ(std::u16string(text), u"Copying");
  // The last Release destroys the reporter and its dialog, so reporter and dlg are stale from here
  // on.
  EXPECT_EQ(p->Release(), 0u);
  EXPECT_FALSE(IsWindow(dlg));

  answer = IDNO;
  // The emoji lies outside the 16-bit range and takes two UTF-16 units; both have to reach the
  // message box intact.
  ASSERT_EQ(ZELControls::MakeCOMShowProgress(4, u"Copy", u"", true, u"Stop \U0001F600?", &p), S_OK);
  time.Advance(500, false);
  p->Step();
  reporter = static_cast<COMShowProgress *>(p);
  SendMessageW(reporter->GetDialog()->GetHandle(), WM_COMMAND, IDCANCEL, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], u"Stop \U0001F600?");
  EXPECT_FALSE(reporter->IsCancelled());
  p->Release();
  EXPECT_EQ(ZELControls::MakeCOMShowProgress(1, u"", u"", true, u"", nullptr), E_POINTER);

  ShowProgress plain(1, u"", u"", false);
  // Starts non-null, so the null found afterwards proves that the refused query cleared it.
  void *out = &plain;
  EXPECT_EQ(plain.QueryInterface(IID_IProgress, &out), E_NOTIMPL);
  EXPECT_EQ(out, nullptr);
  // A plain reporter lives on the stack and its lifetime isn't counted: AddRef answers 1 though no
  // reference was handed out before.
  EXPECT_EQ(plain.AddRef(), 1u);
}

TEST_F(Progress, InstalledMakerServesTheProgressClass) {
  uitest::App().store.visible = true;
  FakeTime time;
  ZELControls::InstallProgressMaker();
  ZEL::String caption(u"Loading");
  IProgress *p = nullptr;
  ASSERT_EQ(VEK::GetProgressClass()->CreateProgress(10, caption.AsInterface(), nullptr, TRUE, &p),
            S_OK);
  // A dynamic cast, since the concrete type is the very thing tested here.
  auto *reporter = dynamic_cast<COMShowProgress *>(p);
  ASSERT_NE(reporter, nullptr) << "the controls' reporter, not the headless one";
  time.Advance(500, false);
  p->Step();
  ASSERT_NE(reporter->GetDialog(), nullptr);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(reporter->GetDialog()->GetHandle(), IDCANCEL)));
  EXPECT_EQ(p->Release(), 0u);
  // The maker is shared by the whole process. Clearing it brings back the headless reporter, and
  // keeps this test's choice from reaching later ones.
  VEK::SetProgressMaker(nullptr);
  ASSERT_EQ(VEK::GetProgressClass()->CreateProgress(3, nullptr, nullptr, TRUE, &p), S_OK);
  EXPECT_NE(dynamic_cast<VEK::HeadlessProgress *>(p), nullptr);
  p->Release();
}

}  // namespace
