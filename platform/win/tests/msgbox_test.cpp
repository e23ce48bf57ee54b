// Message boxes: a real dialog answered by the test, relabelled by a CBT hook, task modal.
#include <string>
#include <vector>

#include "test_util.h"

using namespace wintest;

namespace {

// Sends the press and the release together, so no key stays down for the next step.
void Key(int vk) {
  qv::win::InjectKey(vk, true);
  qv::win::InjectKey(vk, false);
}

// Text beyond 255 characters is cut off, because the buffer also holds the terminator.
std::u16string Text(HWND h) {
  WCHAR buf[256];
  GetWindowTextW(h, buf, 256);
  return buf;
}

class MessageBoxTest : public WinTest {
 protected:
  // The owner answers the box when it goes idle.
  HWND Owner(std::function<void(HWND box)> answer) {
    // The box runs its own loop inside MessageBoxW, so the test cannot act after the call starts.
    // It acts from WM_ENTERIDLE instead, which the dialog sends to its owner when its queue runs
    // empty.
    HWND owner = Make("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 400);
    // The callback is copied into the handler because the parameter ends when Owner returns.
    // Locals that the callback itself captures by reference must outlive the box.
    Recorder::Get().handlers[owner] = [answer](HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT *) {
      // For a dialog, wParam is MSGF_DIALOGBOX and lParam is the dialog's handle. This can arrive
      // several times for one box, so callers keep a counter to answer once.
      if (msg == WM_ENTERIDLE && wp == static_cast<WPARAM>(MSGF_DIALOGBOX)) {
        answer(reinterpret_cast<HWND>(lp));
        return true;
      }
      return false;
    };
    return owner;
  }
};

TEST_F(MessageBoxTest, AnsweredByKeysWithTheDefaultButton) {
  std::vector<UINT> beeps;
  qv::win::SetSoundSink([&](UINT t) { beeps.push_back(t); });
  HWND seen = nullptr;
  int calls = 0;
  HWND owner = Owner([&](HWND box) {
    if (calls++) return;
    seen = box;
    WCHAR cls[16];
    GetClassNameW(box, cls, 16);
    EXPECT_EQ(std::u16string(cls), u"#32770");
    EXPECT_EQ(Text(box), u"Quorvane");
    EXPECT_EQ(Text(GetDlgItem(box, IDC_MSGBOX_TEXT)), u"Save the changes?");
    EXPECT_NE(GetDlgItem(box, IDYES), nullptr);
    EXPECT_NE(GetDlgItem(box, IDNO), nullptr);
    EXPECT_NE(GetDlgItem(box, IDCANCEL), nullptr);
    EXPECT_NE(GetDlgItem(box, IDC_MSGBOX_ICON), nullptr);
    EXPECT_EQ(GetFocus(), GetDlgItem(box, IDNO));  // MB_DEFBUTTON2
    // The box is modal, so its owner must be disabled while it is open. The owner is looked up
    // either as parent or through GW_OWNER.
    EXPECT_FALSE(IsWindowEnabled(GetParent(box) ? GetParent(box) : GetWindow(box, GW_OWNER)));
    // The buttons sit in a row below the text, inside the box.
    RECT yes, no, text, client;
    GetWindowRect(GetDlgItem(box, IDYES), &yes);
    GetWindowRect(GetDlgItem(box, IDNO), &no);
    GetWindowRect(GetDlgItem(box, IDC_MSGBOX_TEXT), &text);
    GetClientRect(box, &client);
    EXPECT_EQ(yes.top, no.top);
    EXPECT_LT(yes.right, no.left);
    EXPECT_GE(yes.top, text.bottom);
    EXPECT_GT(text.right - text.left, 0);
    // The text on the window colour, the buttons on a band of the face colour.
    UpdateWindow(box);
    // Two pixels left of the text control, so the sample hits the box's own background and not a
    // glyph.
    POINT inText{text.left - 2, text.top};
    ScreenToClient(box, &inText);
    POINT inBand{2, client.bottom - 2};
    EXPECT_EQ(qv::testing::SurfacePixel(box, inText), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(qv::testing::SurfacePixel(box, inBand), GetSysColor(COLOR_3DFACE));
    Key(VK_RETURN);
  });
  int r = MessageBoxW(owner, u"Save the changes?", u"Quorvane",
                      MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
  EXPECT_EQ(r, IDNO);
  // By the time MessageBoxW returns, the dialog must be gone and the owner enabled again.
  EXPECT_FALSE(IsWindow(seen));
  EXPECT_TRUE(IsWindowEnabled(owner));
  // One box makes exactly one sound, and it carries the icon bits without the button bits.
  EXPECT_EQ(beeps, std::vector<UINT>{MB_ICONQUESTION});
  // The sink refers to the local beeps, so it is removed before that vector goes out of scope.
  qv::win::SetSoundSink(nullptr);

  // Each row is a box style, the keys typed at its first idle and the result they must give.
  struct Case {
    UINT type;
    std::function<void()> keys;
    int result;
    const char *what;
  } cases[] = {
      {MB_OKCANCEL, [] { Key(VK_ESCAPE); }, IDCANCEL, "Escape cancels"},
      {MB_OK, [] { Key(VK_ESCAPE); }, IDOK, "Escape answers a lone OK"},
      {MB_YESNOCANCEL, [] { Key(VK_ESCAPE); }, IDCANCEL, "Escape answers Cancel of Yes/No/Cancel"},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, [] { Key(VK_ESCAPE); }, IDCANCEL,
       "Escape answers Cancel with the focus on No"},
      {MB_YESNO,
       [] {
         // Yes/No has no Cancel, so Escape must leave the box open. The y that follows then picks
         // Yes by its mnemonic; had Escape closed the box, the result would not be IDYES.
         Key(VK_ESCAPE);
         qv::win::InjectChar(u'y');
       },
       IDYES, "no escape from Yes/No"},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, [] { Key(VK_RETURN); }, IDIGNORE, "third default"},
      {MB_RETRYCANCEL,
       [] {
         // Tab moves the focus from Retry to Cancel, and Space presses the focused button.
         Key(VK_TAB);
         Key(VK_SPACE);
       },
       IDCANCEL, "tab and space"},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, [] { Key(VK_RETURN); }, IDTRYAGAIN, "try again"},
  };
  for (const Case &c : cases) {
    // Counts idles afresh for each box, so the keys go in once and a later idle does not repeat
    // them.
    int n = 0;
    HWND o = Owner([&](HWND) {
      if (!n++) c.keys();
    });
    EXPECT_EQ(MessageBoxW(o, u"Text", u"Caption", c.type), c.result) << c.what;
    DestroyWindow(o);
  }
}

HWND g_box = nullptr;
// Works in two stages: it remembers the dialog when it is created, then changes its buttons when
// it is activated. At creation the buttons do not exist yet, so GetDlgItem would find nothing.
LRESULT RelabelHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND) {
    auto *cbt = reinterpret_cast<CBT_CREATEWNDW *>(lp);
    // The class can be an atom or a string pointer, so this is tested before the value is compared
    // with 32770, the atom of the dialog class #32770.
    if (IS_INTRESOURCE(cbt->lpcs->lpszClass) &&
        reinterpret_cast<uintptr_t>(cbt->lpcs->lpszClass) == 32770)
      g_box = reinterpret_cast<HWND>(wp);
  } else if (code == HCBT_ACTIVATE && reinterpret_cast<HWND>(wp) == g_box) {
    // Relabel and widen the buttons, and give one a result of its own.
    HWND yes = GetDlgItem(g_box, IDYES), no = GetDlgItem(g_box, IDNO);
    SetWindowTextW(yes, u"&Keep");
    SetWindowTextW(no, u"&Discard all");
    // A button reports its id when pressed, so MessageBoxW returns 1002 for this one. The handle
    // was fetched earlier because looking up IDNO no longer finds it.
    SetWindowLongPtrW(no, GWLP_ID, 1002);
    RECT r;
    GetWindowRect(no, &r);
    // SetWindowPos places a child in its parent's client coordinates, while GetWindowRect gives
    // screen coordinates.
    MapWindowPoints(nullptr, g_box, reinterpret_cast<POINT *>(&r), 2);
    SetWindowPos(no, nullptr, r.left, r.top, (r.right - r.left) * 2, r.bottom - r.top,
                 SWP_NOZORDER);
  }
  // A nonzero result from a CBT hook would stop the window from being created or activated, so the
  // next hook's answer is passed on.
  return CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(MessageBoxTest, RelabelledByACbtHook) {
  g_box = nullptr;
  HHOOK hook = SetWindowsHookExW(WH_CBT, &RelabelHook, nullptr, GetCurrentThreadId());
  std::u16string label;
  int width = 0;
  int n = 0;
  HWND owner = Owner([&](HWND box) {
    if (n++) return;
    EXPECT_EQ(box, g_box);
    // Looking the button up by 1002 shows that the hook's new id took effect before the box first
    // went idle.
    label = Text(GetDlgItem(box, 1002));
    RECT r;
    GetWindowRect(GetDlgItem(box, 1002), &r);
    width = r.right - r.left;
    qv::win::InjectChar(u'd');  // the new mnemonic
  });
  EXPECT_EQ(MessageBoxW(owner, u"Close the recording?", u"Quorvane", MB_YESNO | MB_ICONWARNING),
            1002);
  EXPECT_EQ(label, u"&Discard all");
  EXPECT_GT(width, 0);
  UnhookWindowsHookEx(hook);
}

std::vector<BOOL> g_enabled;
std::vector<HWND> g_others;
// Answers a box that has no owner to receive WM_ENTERIDLE. At the first activation it records
// whether the other windows are enabled, then presses OK. The command is posted, so it is handled
// by the box's loop after activation has finished.
LRESULT TaskModalHook(int code, WPARAM wp, LPARAM lp) {
  // The empty list doubles as a once-only flag. Clearing g_enabled arms the hook for the next box.
  if (code == HCBT_ACTIVATE && g_enabled.empty()) {
    for (HWND h : g_others) g_enabled.push_back(IsWindowEnabled(h));
    PostMessageW(reinterpret_cast<HWND>(wp), WM_COMMAND, IDOK, 0);
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(MessageBoxTest, TaskModalDisablesTheThreadsWindows) {
  g_others = {Make("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200),
              Make("b", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200)};
  g_enabled.clear();
  HHOOK hook = SetWindowsHookExW(WH_CBT, &TaskModalHook, nullptr, GetCurrentThreadId());
  EXPECT_EQ(MessageBoxW(nullptr, u"Stop", nullptr, MB_OK | MB_TASKMODAL | MB_ICONERROR), IDOK);
  EXPECT_EQ(g_enabled, (std::vector<BOOL>{FALSE, FALSE}));
  // The windows disabled for the box must be enabled again once it returns.
  for (HWND h : g_others) EXPECT_TRUE(IsWindowEnabled(h));
  // MB_SYSTEMMODAL is treated the same way.
  g_enabled.clear();
  EXPECT_EQ(MessageBoxW(nullptr, u"Stop", nullptr, MB_OK | MB_SYSTEMMODAL), IDOK);
  EXPECT_EQ(g_enabled, (std::vector<BOOL>{FALSE, FALSE}));
  UnhookWindowsHookEx(hook);
}

TEST_F(MessageBoxTest, HelpServiceAndIndirect) {
  // The help button tells the owner and leaves the box open.
  int helps = 0, n = 0;
  // Idle 0 presses Help and leaves the box open. Idle 1 can only come if the box survived that,
  // and it then answers with Return.
  HWND owner = Owner([&](HWND box) {
    if (n == 0)
      PostMessageW(box, WM_COMMAND, IDHELP, reinterpret_cast<LPARAM>(GetDlgItem(box, IDHELP)));
    if (n == 1) {
      EXPECT_TRUE(IsWindowVisible(box));
      Key(VK_RETURN);
    }
    ++n;
  });
  auto base = Recorder::Get().handlers[owner];
  // Wraps the handler that Owner installed. The copy in base keeps the WM_ENTERIDLE answers
  // working after the slot is overwritten.
  Recorder::Get().handlers[owner] = [&, base](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT *r) {
    if (m == WM_HELP) ++helps;
    return base(h, m, w, l, r);
  };
  EXPECT_EQ(MessageBoxW(owner, u"Help?", u"Q", MB_OK | MB_HELP), IDOK);
  EXPECT_EQ(helps, 1);

  static int callbacks = 0;
  // The static keeps its value if the test is repeated in one process, so it is reset here.
  callbacks = 0;
  n = 0;
  HWND owner2 = Owner([&](HWND box) {
    if (n == 0)
      PostMessageW(box, WM_COMMAND, IDHELP, reinterpret_cast<LPARAM>(GetDlgItem(box, IDHELP)));
    if (n == 1) Key(VK_ESCAPE);
    ++n;
  });
  MSGBOXPARAMSW p{};
  p.cbSize = sizeof p;
  p.hwndOwner = owner2;
  p.lpszText = u"Indirect";
  p.dwStyle = MB_OKCANCEL | MB_HELP;
  p.dwContextHelpId = 55;
  // The callback is a plain function pointer, so the lambda cannot capture and counts in a static.
  // With a callback set, Help goes to it, along with the context id 55 given above.
  p.lpfnMsgBoxCallback = [](HELPINFO *hi) {
    EXPECT_EQ(hi->dwContextId, 55u);
    ++callbacks;
  };
  EXPECT_EQ(MessageBoxIndirectW(&p), IDCANCEL);
  EXPECT_EQ(callbacks, 1);
  // A cbSize that does not match the structure makes the call fail with 0 instead of showing a
  // box.
  p.cbSize = 3;
  EXPECT_EQ(MessageBoxIndirectW(&p), 0);

  // A replacing service answers without a dialog.
  std::vector<qv::win::MessageBoxRequest> asked;
  qv::win::SetMessageBoxService([&](const qv::win::MessageBoxRequest &r) {
    asked.push_back(r);
    return IDYES;
  });
  // The service gets the type unchanged, while the null caption reaches it already replaced by
  // Error.
  EXPECT_EQ(MessageBoxExW(owner, u"Sure?", nullptr, 0x2124, 0), IDYES);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, u"Error");
  EXPECT_EQ(asked[0].type, 0x2124u);
  qv::win::SetMessageBoxService(nullptr);
}

// Without a desktop and without a service no one can see a box: it is a line on standard
// error and the answer that changes nothing, at once, owner or not.
TEST_F(MessageBoxTest, WithoutADesktopABoxIsALineOnStandardErrorAndItsDefaultAnswer) {
  // The callback runs only from a dialog's idle message, so reaching it means that a box was
  // opened.
  HWND owner = Owner([](HWND) { ADD_FAILURE() << "a dialog was run"; });
  qv::win::SetInProcessBoxes(false);
  // The answer follows the button set and not the default button: Yes/No gives IDNO even with
  // MB_DEFBUTTON1, and Abort/Retry/Ignore gives IDABORT.
  struct Case {
    HWND owner;
    UINT type;
    int answer;
  } cases[] = {
      {nullptr, MB_OK | MB_ICONERROR, IDOK},
      {owner, MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL},
      {nullptr, MB_YESNO | MB_DEFBUTTON1, IDNO},
      {owner, MB_ABORTRETRYIGNORE, IDABORT},
      {nullptr, MB_RETRYCANCEL | MB_TASKMODAL, IDCANCEL},
  };
  for (const Case &c : cases) {
    // Captures each call separately, so the comparison also catches a second line or a missing
    // one.
    testing::internal::CaptureStderr();
    const int answer = MessageBoxW(c.owner, u"Save the changes?\u00e9", u"Quorvane", c.type);
    // The text is written as UTF-8, so U+00E9 comes out as the two bytes C3 A9.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Message box: Quorvane: Save the changes?\xc3\xa9\n");
    EXPECT_EQ(answer, c.answer) << c.type;
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxW(nullptr, u"Gone", nullptr, MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Message box: Error: Gone\n");
  // A service still answers in place of the line.
  qv::win::SetMessageBoxService([](const qv::win::MessageBoxRequest &) { return IDRETRY; });
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxW(nullptr, u"Again?", u"Q", MB_RETRYCANCEL), IDRETRY);
  // With a service installed, nothing may be written to standard error.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  qv::win::SetMessageBoxService(nullptr);
  // The service and this switch outlast the test, so both are put back for the tests that follow.
  qv::win::SetInProcessBoxes(true);
}

}  // namespace
