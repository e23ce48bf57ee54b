// The start-up dialogs driven by real input over a fake application and a fake add-on
// service: the failure dialog's link, help and update buttons, the ways each dialog ends, the
// tab order, the layout under a fake and the real text measurer, the warnings' texts as the
// application chooses them, the dialogs of a start with failed add-ons, and how they look at
// 96 and 144 dpi (QV_UPDATE_REFERENCES=1 writes the references; check them by eye).
//
// The add-on service, once found, stays for the process: the tests without it come first.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/startupdialogs.h"
#include "config/tests/apphost.h"
#include "framework/testing/addonservice.h"
#include "framework/testing/appstub.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/atlbase.h"
#include "platform/controls/commctrl.h"
#include "platform/kernel/shell.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"
#include "platform/win/win.h"

namespace {

using qv::testing::PumpUntilIdle;
using ZEL::String;

constexpr GUID kAddon = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

// The framework application as the dialogs reach it: help topics, boxes and the main window.
class FakeApp final : public fwtest::AppStubOf<> {
 public:
  // Topics are kept for comparison. A help file passed along with one is counted in wrong, since
  // the dialogs are expected to name a topic only.
  STDMETHODIMP ShowHelpTopic(IZELString *topic, IZELString *file) override {
    topics.push_back(String::FromInterface(topic).ToStdWString());
    if (file) ++wrong;
    return S_OK;
  }
  // Without a main window the call fails and still stores null, so that a caller which ignores the
  // result does not use a stale handle.
  STDMETHODIMP GetMainWindow(HWND *window) override {
    *window = main;
    return main ? S_OK : E_FAIL;
  }
  // Records the box and answers OK at once. A real box would start a modal loop of its own, and no
  // step is armed to close it.
  STDMETHODIMP MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, LONG, LONG *result,
                          ULONGLONG, LONG *, DWORD) override {
    boxes.push_back({text, caption, style, owner});
    if (result) *result = IDOK;
    return S_OK;
  }
  struct Box {
    std::u16string text, caption;
    UINT style;
    HWND owner;
  };
  std::vector<std::u16string> topics;
  std::vector<Box> boxes;
  HWND main = nullptr;
  int wrong = 0;
};

// Both statics are set up on the first call. The cookie is not kept, so the registration lasts as
// long as the process, and the object has to be static to last as long. Its records are therefore
// shared by all tests and are cleared in the fixture's SetUp.
FakeApp &App() {
  static FakeApp app;
  static const bool registered = [] {
    DWORD cookie = 0;
    return SUCCEEDED(CoRegisterClassObject(CLSID_VEKApplication, &app, CLSCTX_INPROC_SERVER,
                                           REGCLS_MULTIPLEUSE, &cookie));
  }();
  EXPECT_TRUE(registered);
  return app;
}

// The product installer behind the shared object: its calls in order.
class FakeService final : public fwtest::AddonServiceClass {
 public:
  // The log holds a word in place of the handle, so that expected calls can be written as fixed
  // strings. A test sets expectedOwner before the call arrives.
  STDMETHODIMP Present(HWND owner) override {
    calls.push_back("Present " + std::string(owner == expectedOwner ? "owner" : "other"));
    return S_OK;
  }
  // Puts the arguments into one string, such as "QueryAddon 8 null id" for code 8, a null pointer
  // and the id of kAddon. A missing or different id shows as a question mark.
  STDMETHODIMP QueryAddon(DWORD code, void *pointer, const GUID *id) override {
    calls.push_back("QueryAddon " + std::to_string(code) + (pointer ? " ptr" : " null") +
                    (id && *id == kAddon ? " id" : " ?"));
    return queryAnswer;
  }
  STDMETHODIMP SelectAddon(DWORD code, const GUID *id) override {
    calls.push_back("SelectAddon " + std::to_string(code) + (id && *id == kAddon ? " id" : " ?"));
    return S_OK;
  }
  std::vector<std::string> calls;
  HRESULT queryAnswer = S_OK;
  HWND expectedOwner = nullptr;
};

// The framework must exist before its class registry can be used. Registering is not enough for
// success: the shared object the dialogs will find has to be this very instance. From the first
// call on the service is there for the rest of the process.
FakeService &Service() {
  static FakeService service;
  static const bool registered = [] {
    fwtest::EnsureFramework();
    return SUCCEEDED(VEK::GetClassRegistry()->RegisterClassObject(&service)) &&
           VEK::GetSharedObject() == static_cast<IVEKAddonService *>(&service);
  }();
  EXPECT_TRUE(registered);
  return service;
}

// One add-on's description.
class FakeInfo final : public qv::ImmortalObject<IExtensionInfo> {
 public:
  FakeInfo(const char16_t *message, DWORD flags) : message(message), flags(flags) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IExtensionInfo>(this, iid, out);
  }
  STDMETHODIMP GetName(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetFileVersion(DWORD *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetDisplayName(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetExtraText1(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetExtraText2(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetPath(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetExtensionObject(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP GetFlags(DWORD *f) override {
    *f = flags;
    return S_OK;
  }
  // Hands out the address of a constant, which the caller must not free. The failure message below
  // is different: it is a newly allocated BSTR that belongs to the caller.
  STDMETHODIMP GetClassId(const GUID **id) override {
    *id = &kAddon;
    return S_OK;
  }
  STDMETHODIMP GetFailureMessage(BSTR *text) override {
    *text = SysAllocString(message.c_str());
    return S_OK;
  }
  STDMETHODIMP GetLanguageId(WORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetAllNames(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetExtensionType(LONG *) override { return E_NOTIMPL; }
  std::u16string message;
  DWORD flags;
};

// The manager's descriptions, in container order.
class FakeManager final : public qv::ImmortalObject<IExtensionManager> {
  // Unlike the manager around it, this object is made with new for each enumeration and deletes
  // itself when its count falls to zero. It works on its own copy of the list, so a later change
  // to the manager's items does not disturb a running enumeration.
  class Enum final
      : public qv::RefCounted<ATL::CComSingleThreadModel, qv::DeleteAtZero<>, IEnumExtensionInfo> {
   public:
    explicit Enum(std::vector<FakeInfo *> items) : items(std::move(items)) {}
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    // Follows the COM rule for enumerators: S_OK only when all the requested items were delivered,
    // S_FALSE when fewer were left. Three items taken two at a time give 2 with S_OK, then 1 with
    // S_FALSE, so a caller must look at the count even then. Each pointer carries a reference for
    // the caller.
    STDMETHODIMP Next(ULONG count, IExtensionInfo **out, ULONG *fetched) override {
      ULONG n = 0;
      while (n < count && at < items.size()) {
        out[n] = items[at++];
        out[n++]->AddRef();
      }
      if (fetched) *fetched = n;
      return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Reset() override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IEnumExtensionInfo **) override { return E_NOTIMPL; }
    std::vector<FakeInfo *> items;
    size_t at = 0;
  };

 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IExtensionManager>(this, iid, out);
  }
  STDMETHODIMP EnumExtensions(IEnumExtensionInfo **out) override {
    *out = new Enum(items);
    return S_OK;
  }
  STDMETHODIMP Reserved1() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved2() override { return E_FAIL; }
  STDMETHODIMP SetFlag(SHORT) override { return S_OK; }
  STDMETHODIMP SetEnabled(const GUID *, SHORT) override { return E_FAIL; }
  STDMETHODIMP_(BOOL) AddExtension(IZELString *, DWORD, DWORD, DWORD) override { return FALSE; }
  STDMETHODIMP AddExtensionsFromFolder(IZELString *, DWORD, DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP Close() override { return S_OK; }
  STDMETHODIMP SaveSettingsAndPostLoad() override { return S_OK; }
  STDMETHODIMP InstallPackages() override { return S_OK; }
  std::vector<FakeInfo *> items;
};

// The step to run on the next dialog once its modal loop runs (a timer of the thread).
std::function<void(HWND)> g_step;
// Zero means that no timer is pending.
UINT_PTR g_timer = 0;

// The timer is stopped first because it would otherwise repeat, and the pumping below could enter
// this function again. The step is moved out and the global cleared before it runs, since the step
// may itself arm the next one and that must not be wiped afterwards. Pumping lets the new dialog
// settle before its handle is taken as the active window.
void RunStep(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  g_timer = 0;
  if (auto step = std::move(g_step)) {
    g_step = nullptr;
    PumpUntilIdle();
    step(GetActiveWindow());
  }
}

// Must be called before the dialog is shown, because showing it does not return until it is
// closed. The timer belongs to the thread and not to a window, so the dialog's own modal loop
// delivers it.
void WhenOpen(std::function<void(HWND)> step) {
  g_step = std::move(step);
  g_timer = SetTimer(nullptr, 0, 10, &RunStep);
}

// For dialogs that did not open: a step still armed would otherwise run in some later, unrelated
// dialog.
void CancelStep() {
  if (g_timer) KillTimer(nullptr, g_timer);
  g_timer = 0;
  g_step = nullptr;
}

// A key pressed in a dialog whose modal loop waits for the step: what the queue holds goes
// through the dialog manager as the loop would send it.
void PressKey(int vk) {
  // Steps run inside a timer callback, so the modal loop is not turning and the injected keys
  // would lie in the queue. The function therefore empties the queue itself. What IsDialogMessageW
  // accepts, such as Tab, Enter and Esc, has been dealt with and must not be dispatched a second
  // time.
  qv::win::InjectKey(vk, true);
  qv::win::InjectKey(vk, false);
  HWND dialog = GetActiveWindow();
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (dialog && IsDialogMessageW(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The buffer starts out zeroed, so a missing window gives an empty text. Anything beyond 2047
// characters would be cut off.
std::u16string Text(HWND window) {
  WCHAR text[2048] = {};
  GetWindowTextW(window, text, 2048);
  return text;
}

RECT ClientRectOf(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  // A RECT is passed as two points, its corners, and null as the source stands for the screen. The
  // result is in the dialog's client coordinates, which the layout test compares.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// The point is relative to the control. A negative x, as in the default, stands for the middle of
// the control.
void Click(HWND dialog, int id, POINT at = {-1, -1}) {
  HWND item = GetDlgItem(dialog, id);
  RECT r{};
  GetClientRect(item, &r);
  if (at.x < 0) at = POINT{r.right / 2, r.bottom / 2};
  qv::testing::ClickAt(item, at);
}

// A click on the caption's close box, found by hit-testing along the caption.
void ClickCloseBox(HWND dialog) {
  RECT w{};
  GetWindowRect(dialog, &w);
  POINT client{0, 0};
  ClientToScreen(dialog, &client);
  // Halfway between the window's top edge and the top of its client area lies the caption. With
  // the window at 100 and the client area at 130, the scan runs along y = 115.
  const int y = (w.top + client.y) / 2;
  // Starts at the last pixel column inside the window, as right itself is outside, and goes left
  // until the dialog reports its close box. No button position is assumed, so the search holds at
  // other sizes and styles.
  for (int x = w.right - 1; x > w.left; --x)
    if (SendMessageW(dialog, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) {
      qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, nullptr, POINT{x, y});
      qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, nullptr, POINT{x, y});
      PumpUntilIdle();
      // Leaves at the first hit, because the click may have ended the dialog and the scan has
      // nothing more to ask it.
      return;
    }
  ADD_FAILURE() << "no close box";
}

class StartupDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fwtest::EnsureFramework();
    App().topics.clear();
    App().boxes.clear();
    App().main = nullptr;
  }
  // The step, the opener and the measurer are all global. The latter two are often lambdas that
  // hold references to a test's locals, so leaving them installed would let a later test call into
  // variables that are gone.
  void TearDown() override {
    CancelStep();
    qv::SetShellOpenHandler(nullptr);
    StartupDialogs::SetTextMeasurer(nullptr);
  }
  // Runs a failure dialog for info; step runs on the open dialog.
  int RunFailure(FakeInfo &info, const std::function<void(HWND)> &step) {
    // Armed before the dialog is shown, as ShowFor blocks until the step has closed it. The step
    // must end the dialog, or the test does not go on.
    WhenOpen(step);
    return LoadFailureDlg::ShowFor(&info);
  }
  qv::testing::ScopedKernelFolders folders;
};

// ---- Without the add-on service ----------------------------------------------------------

TEST_F(StartupDialogsTest, WithoutTheAddonServiceNoUpdateButtonIsOffered) {
  // Both start as true, the value the test does not want, so that a step which never ran cannot
  // pass for a hidden button.
  bool failureShows = true, warningShows = true;
  FakeInfo info(u"Failed.", 0);
  RunFailure(info, [&](HWND d) {
    failureShows = IsWindowVisible(GetDlgItem(d, StartupDialogs::kUpdate));
    PressKey(VK_RETURN);
  });
  WhenOpen([&](HWND d) {
    warningShows = IsWindowVisible(GetDlgItem(d, StartupDialogs::kUpdate));
    PressKey(VK_RETURN);
  });
  StartupWarningDialogs::Instance().ShowMilestoneWarnings({String(u"A")}, nullptr, nullptr);
  EXPECT_FALSE(failureShows);
  EXPECT_FALSE(warningShows);
}

// ---- The failure dialog ------------------------------------------------------------------

TEST_F(StartupDialogsTest, AClickOnTheLinkOpensOnlyWebAddresses) {
  struct Case {
    const char16_t *href;
    const char *opened;  // null: refused with the box
  } cases[] = {
      {u"www.morvelanthics.com/downloads/updates/win/a4",
       "https://www.morvelanthics.com/downloads/updates/win/a4"},
      {u"www.morvelanthics.com:8080/a", "https://www.morvelanthics.com:8080/a"},
      {u"HTTP://example.com/x", "HTTP://example.com/x"},
      {u"https://example.com/", "https://example.com/"},
      {u"file:///etc/passwd", nullptr},
      {u"javascript:alert(1)", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(String(c.href).ToUtf8());
    std::vector<std::string> opened;
    qv::SetShellOpenHandler([&](const std::string &target) {
      opened.push_back(target);
      return true;
    });
    App().boxes.clear();
    // The message consists of the link alone, so a click at (4, 4), near the top left corner of
    // the text, lands on it.
    const std::u16string message = u"<a href=\"" + std::u16string(c.href) + u"\">Download</a>";
    FakeInfo info(message.c_str(), 0x100);
    bool stayed = false;
    const int result = RunFailure(info, [&](HWND d) {
      Click(d, StartupDialogs::kFailureText, POINT{4, 4});
      stayed = IsWindow(d) != FALSE;
      PressKey(VK_RETURN);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(stayed);
    if (c.opened) {
      EXPECT_EQ(opened, std::vector<std::string>{c.opened});
      EXPECT_TRUE(App().boxes.empty());
    } else {
      EXPECT_TRUE(opened.empty());
      EXPECT_EQ(App().boxes.size(), 1u);
    }
  }
}

TEST_F(StartupDialogsTest, AFailingOpenerShowsTheBrowserBoxAndTheDialogStays) {
  // Returning false tells the caller that the address could not be opened.
  qv::SetShellOpenHandler([](const std::string &) { return false; });
  FakeInfo info(u"Get it from <a href=\"www.example.com/a\">here</a>.", 0x100);
  HWND dialog = nullptr;
  bool stayed = false;
  RunFailure(info, [&](HWND d) {
    dialog = d;
    // The link follows "Get it from ": click inside its first letters.
    HDC dc = GetDC(GetDlgItem(d, StartupDialogs::kFailureText));
    // The width has to be measured in the dialog's own font; a fresh device context would use its
    // default font and the click could miss the link. The 12 is the length of the text before the
    // link, and 3 more pixels lead into it.
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(d, WM_GETFONT, 0, 0)));
    SIZE before{};
    GetTextExtentPoint32W(dc, u"Get it from ", 12, &before);
    ReleaseDC(GetDlgItem(d, StartupDialogs::kFailureText), dc);
    Click(d, StartupDialogs::kFailureText, POINT{before.cx + 3, 4});
    stayed = IsWindow(d) != FALSE;
    PressKey(VK_ESCAPE);
  });
  ASSERT_EQ(App().boxes.size(), 1u);
  EXPECT_EQ(App().boxes[0].text,
            u"Quorvane Zarida is unable to open the default internet browser. Contact your system "
            u"administrator for assistance.");
  EXPECT_EQ(App().boxes[0].caption, u"Quorvane Zarida");
  // The style is compared as a whole: the error icon and nothing else, which means a box with a
  // single OK button.
  EXPECT_EQ(App().boxes[0].style, UINT(MB_ICONERROR));
  EXPECT_EQ(App().boxes[0].owner, dialog);
  EXPECT_TRUE(stayed);
}

// Clicking OK and pressing Enter give IDOK, while Esc and the close box give IDCANCEL. Each way is
// also tried on both warning dialogs, which must react to it although their result is not
// returned.
TEST_F(StartupDialogsTest, EachDialogEndsWithTheResultOfHowItWasClosed) {
  struct Case {
    const char *name;
    std::function<void(HWND)> close;
    int result;
  } cases[] = {
      {"OK clicked", [](HWND d) { Click(d, IDOK); }, IDOK},
      {"Enter", [](HWND) { PressKey(VK_RETURN); }, IDOK},
      {"Esc", [](HWND) { PressKey(VK_ESCAPE); }, IDCANCEL},
      {"close box", [](HWND d) { ClickCloseBox(d); }, IDCANCEL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeInfo info(u"Failed.", 0x100);
    EXPECT_EQ(RunFailure(info, c.close), c.result);
    // The warnings' result is not kept: they end when closed.
    for (bool preview : {false, true}) {
      HWND shown = nullptr;
      WhenOpen([&](HWND d) {
        PumpUntilIdle();
        shown = d;
        c.close(d);
      });
      if (preview)
        StartupWarningDialogs::Instance().ShowPreviewWarnings({String(u"A")}, nullptr, nullptr);
      else
        StartupWarningDialogs::Instance().ShowMilestoneWarnings({String(u"A")}, nullptr, nullptr);
      // Both halves are needed: a null handle means the dialog never opened, and a live one that
      // it was still there after the call had returned.
      EXPECT_TRUE(shown && !IsWindow(shown)) << preview;
    }
  }
}

TEST_F(StartupDialogsTest, HelpOpensEachDialogsTopic) {
  FakeInfo info(u"Failed.", 0x100);
  RunFailure(info, [](HWND d) {
    Click(d, StartupDialogs::kHelp);
    PressKey(VK_ESCAPE);  // Enter would press the focused help button again
  });
  // The warnings' help button stays hidden as the template has it: its command still opens
  // the topic.
  bool hidden = false;
  WhenOpen([&](HWND d) {
    hidden = !IsWindowVisible(GetDlgItem(d, StartupDialogs::kHelp));
    // Sends the message a click on the button would produce, since a hidden control cannot be
    // clicked with the mouse.
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(StartupDialogs::kHelp, BN_CLICKED),
                 LPARAM(GetDlgItem(d, StartupDialogs::kHelp)));
    PressKey(VK_RETURN);
  });
  StartupWarningDialogs::Instance().ShowMilestoneWarnings({String(u"A")}, nullptr, nullptr);
  // The list holds both dialogs' topics in the order they were opened, so it also shows that
  // neither asked for help twice.
  EXPECT_EQ(App().topics, (std::vector<std::u16string>{u"updatesoftware1", u"MilestoneWarning1"}));
  EXPECT_EQ(App().wrong, 0);
  EXPECT_TRUE(hidden);
}

TEST_F(StartupDialogsTest, TabVisitsTheDialogsControlsInOrder) {
  // Notes the focused control before each Tab, five times in all. That is more than either dialog
  // has stops, so the list also shows the focus wrapping round: the failure dialog comes back to
  // OK after three stops, and the warning has OK as its only one.
  const auto order = [](HWND d) {
    std::vector<int> ids;
    for (int i = 0; i < 5; ++i) {
      ids.push_back(GetDlgCtrlID(GetFocus()));
      PressKey(VK_TAB);
    }
    PressKey(VK_ESCAPE);
    return ids;
  };
  std::vector<int> failure, warning;
  FakeInfo info(u"Failed.", 0x100);
  RunFailure(info, [&](HWND d) { failure = order(d); });
  WhenOpen([&](HWND d) {
    PumpUntilIdle();
    warning = order(d);
  });
  StartupWarningDialogs::Instance().ShowPreviewWarnings({String(u"A")}, nullptr, nullptr);
  EXPECT_EQ(failure, (std::vector<int>{IDOK, 1054, 9, IDOK, 1054}));
  EXPECT_EQ(warning, (std::vector<int>{IDOK, IDOK, IDOK, IDOK, IDOK}));
}

// ---- Layout --------------------------------------------------------------------------------

TEST_F(StartupDialogsTest, ButtonsLieBelowTheMeasuredTextPlus38) {
  struct Case {
    int lines;
    bool realFont;
  } cases[] = {{1, false}, {5, false}, {40, false}, {1, true}, {5, true}, {40, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + (c.realFont ? " real" : " fake"));
    std::u16string message;
    // The line break goes between lines and not after the last one, so the number of lines equals
    // the number of breaks plus one. The fake measurer counts on the same rule.
    for (int i = 0; i < c.lines; ++i) message += (i ? u"\n" : u"") + std::u16string(u"line");
    int asked = 0;
    if (!c.realFont)
      StartupDialogs::SetTextMeasurer([&](HDC, HFONT, const std::u16string &text, int) {
        // Counts the calls, because laying out one dialog is expected to measure its text exactly
        // once.
        ++asked;
        int n = 1;
        for (char16_t ch : text) n += ch == u'\n';
        return n * 11;
      });
    else
      StartupDialogs::SetTextMeasurer(nullptr);
    int lineHeight = 11;
    RECT text{}, ok{}, help{}, update{}, client{};
    FakeInfo info(message.c_str(), 0x100);
    RunFailure(info, [&](HWND d) {
      if (c.realFont) {
        HDC dc = GetDC(d);
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(d, WM_GETFONT, 0, 0)));
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        // With the real measurer the expected height comes from the font the dialog uses, so the
        // test does not depend on which font is installed.
        lineHeight = tm.tmHeight;
        ReleaseDC(d, dc);
      }
      // The rectangles are taken while the dialog is open and checked after it has closed, when
      // the controls no longer exist.
      text = ClientRectOf(d, StartupDialogs::kFailureText);
      ok = ClientRectOf(d, IDOK);
      help = ClientRectOf(d, StartupDialogs::kHelp);
      update = ClientRectOf(d, StartupDialogs::kUpdate);
      GetClientRect(d, &client);
      PressKey(VK_RETURN);
    });
    // Five lines with the fake measurer give 5 * 11 = 55. The text control is then 63 high, the
    // buttons begin at 93, and the client area ends at 103 plus the height of a button, which
    // leaves 10 below them.
    const int measured = c.lines * lineHeight;
    if (!c.realFont) EXPECT_EQ(asked, 1);
    EXPECT_EQ(text.bottom - text.top, measured + 8);
    // The update button is checked too, visible or not: a hidden window still has a position, and
    // it must stay in line with the others.
    for (const RECT &b : {ok, help, update}) EXPECT_EQ(b.top, measured + 38);
    EXPECT_EQ(client.bottom, measured + 8 + (ok.bottom - ok.top) + 40);
  }
}

// ---- The warnings' texts, as the application chooses them ----------------------------------

using config_testing::Host;

TEST_F(StartupDialogsTest, TheWarningTextListsTheNamesAsTheyWereAdded) {
  const std::u16string preview = u"You are using preview versions of Morvelanthics software:\n\n";
  const std::u16string old = u"You are using old preview versions of Morvelanthics software:\n\n";
  // The doubled ampersand is how a static control is told to draw a single one. GetWindowText
  // returns the text as it was set, so both are expected here.
  const std::u16string one =
      u"\nThis version is company confidential and may not be distributed without approval "
      u"from Morvelanthics R&&D office.\n\nFiles created using pre-release software may become "
      u"unreadable. Use release versions to produce any data you wish to keep.";
  const std::u16string many =
      u"\nThese versions are company confidential and may not be distributed without approval "
      u"from Morvelanthics R&&D office.\n\nFiles created using pre-release software may become "
      u"unreadable. Use release versions to produce any data you wish to keep.";
  const std::u16string ceaseOne =
      u"\nAs improvements are made to Morvelanthics software, this preview version may cease to "
      u"function correctly and could damage your data.\n\nUse Vantrel to download and install "
      u"the latest version.";
  const std::u16string ceaseMany =
      u"\nAs improvements are made to Morvelanthics software, these preview versions may cease to "
      u"function correctly and could damage your data.\n\nUse Vantrel to download and install "
      u"the latest versions.\n";
  const auto line = [](const char16_t *name) {
    return u"  \u2022 " + std::u16string(name) + u"\n";
  };
  // A kind of 0 adds a preview name and 1 an old one. As soon as there is one old name, the dialog
  // for old versions is shown and the preview names are left out: preview A with old A and B lists
  // A and B once each. Equal names are merged, but case counts, and the choice between singular
  // and plural follows the merged list, so A added twice is still one version.
  struct Add {
    DWORD kind;
    const char16_t *name;
  };
  struct Case {
    const char *name;
    std::vector<Add> adds;
    DWORD runMode;
    bool hidden;
    std::u16string caption, text;  // empty caption: no dialog
  } cases[] = {
      {"one name", {{0, u"A"}}, 0, false, u"Pre-release Software", preview + line(u"A") + one},
      {"three names in order",
       {{0, u"C"}, {0, u"A"}, {0, u"B"}},
       0,
       false,
       u"Pre-release Software",
       preview + line(u"C") + line(u"A") + line(u"B") + many},
      {"preview A, old A and B",
       {{0, u"A"}, {1, u"A"}, {1, u"B"}},
       0,
       false,
       u"Out-of-date Preview Software",
       old + line(u"A") + line(u"B") + ceaseMany},
      {"only old names",
       {{1, u"B"}},
       0,
       false,
       u"Out-of-date Preview Software",
       old + line(u"B") + ceaseOne},
      {"a name added twice",
       {{0, u"A"}, {0, u"A"}},
       0,
       false,
       u"Pre-release Software",
       preview + line(u"A") + one},
      {"names differing in case",
       {{0, u"a"}, {0, u"A"}},
       0,
       false,
       u"Pre-release Software",
       preview + line(u"a") + line(u"A") + many},
      {"run-mode flags", {{0, u"A"}}, 0x80000000, false, u"", u""},
      {"not visible", {{1, u"A"}}, 0, true, u"", u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the application so that it is destroyed after it; the application is given
    // its address in SetUp.
    Host host;
    host.runMode = c.runMode;
    ATL::CComObject<VEKApplication> *made = nullptr;
    ASSERT_EQ(ATL::CComObject<VEKApplication>::CreateInstance(&made), S_OK);
    CComPtr<IVEKApplication> app;
    made->QueryInterface(IID_IVEKApplication, reinterpret_cast<void **>(&app.p));
    made->SetUp(&host);
    // The setting is written after the set-up, so the application must look at it when the
    // warnings are shown and not rely on what it found earlier.
    if (c.hidden) {
      CComPtr<IXMLSettings> runtime;
      app->GetRuntimeSettings(&runtime.p);
      runtime->SetBoolean(String(u"zel\\application\\visible").AsInterface(), false);
    }
    for (const Add &a : c.adds) app->AddStartupWarning(a.kind, String(a.name).AsInterface());
    // Both stay empty when no dialog opens, which is what the last two cases expect.
    std::u16string caption, text;
    WhenOpen([&](HWND d) {
      PumpUntilIdle();
      caption = Text(d);
      text = Text(GetDlgItem(d, StartupDialogs::kWarningText));
      PressKey(VK_RETURN);
    });
    app->ShowStartupWarnings();
    // In the cases without a dialog the step is still armed here and would otherwise run in the
    // next case's dialog.
    CancelStep();
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(text, c.text);
  }
}

// ---- Start-up ------------------------------------------------------------------------------

TEST_F(StartupDialogsTest, AStartShowsADialogPerFailedAddonInContainerOrder) {
  // Of the three only those with the load-failed flag get a dialog, so the loaded one in the
  // middle is skipped. The second failure has no message and is shown with a general text instead.
  // Being another company's does not keep it from being reported.
  FakeInfo first(u"First failed.", kExtensionInfoLoadFailed), loaded(u"", kExtensionInfoLoaded),
      second(u"", kExtensionInfoLoadFailed | kExtensionInfoOtherCompany);
  FakeManager manager;
  manager.items = {&first, &loaded, &second};
  std::vector<std::u16string> shown;
  // A named std::function and not auto, because the body passes itself on to WhenOpen. It is
  // captured by reference and has to outlive both calls below.
  std::function<void(HWND)> step = [&](HWND d) {
    PumpUntilIdle();
    shown.push_back(Text(GetDlgItem(d, StartupDialogs::kFailureText)));
    WhenOpen(step);  // the next dialog opens after this one closed
    PressKey(VK_RETURN);
  };
  WhenOpen(step);
  StartupDialogs::ShowLoadFailures(&manager);
  EXPECT_EQ(shown,
            (std::vector<std::u16string>{u"First failed.", u"Unknown extension load error"}));

  // A start without failures opens none.
  shown.clear();
  manager.items = {&loaded};
  // The step is armed although no dialog is expected: if one did open, it would be recorded and
  // closed, and the test would fail instead of waiting for ever.
  WhenOpen(step);
  StartupDialogs::ShowLoadFailures(&manager);
  EXPECT_TRUE(shown.empty());
}

// ---- With the add-on service -------------------------------------------------------------

TEST_F(StartupDialogsTest, TheUpdateButtonHandsTheClassIdToTheService) {
  struct Case {
    const char *name;
    HRESULT query;
    bool mainWindow;
    std::vector<std::string> calls;
  } cases[] = {
      {"found, owned by the main window",
       S_OK,
       true,
       {"QueryAddon 8 null id", "SelectAddon 0 id", "Present owner"}},
      {"not found, owned by the dialog", S_FALSE, false, {"QueryAddon 8 null id", "Present owner"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeService &service = Service();
    service.calls.clear();
    service.queryAnswer = c.query;
    HWND main = c.mainWindow ? CreateWindowExW(0, u"Static", u"main", WS_POPUP, 0, 0, 10, 10,
                                               nullptr, nullptr, nullptr, nullptr)
                             : nullptr;
    App().main = main;
    bool shown = false;
    FakeInfo info(u"Failed.", kExtensionInfoLoadFailed);
    const int result = RunFailure(info, [&](HWND d) {
      // Without a main window the dialog itself is to be the owner, and its handle is known only
      // once it is open.
      service.expectedOwner = main ? main : d;
      shown = IsWindowVisible(GetDlgItem(d, StartupDialogs::kUpdate));
      // No key follows, because this button closes the dialog itself. The result is IDCANCEL, the
      // same as for Esc.
      Click(d, StartupDialogs::kUpdate);
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(service.calls, c.calls);
    if (main) DestroyWindow(main);
  }
  // Another company's add-on offers no update.
  bool shown = true;
  FakeInfo other(u"Failed.", kExtensionInfoLoadFailed | kExtensionInfoOtherCompany);
  RunFailure(other, [&](HWND d) {
    shown = IsWindowVisible(GetDlgItem(d, StartupDialogs::kUpdate));
    PressKey(VK_RETURN);
  });
  EXPECT_FALSE(shown);
}

TEST_F(StartupDialogsTest, TheWarningsUpdateButtonPresentsTheServiceAndStaysOpen) {
  FakeService &service = Service();
  // With null expected, the entry "Present owner" means that the service was given a null owner,
  // even though a main window exists. Without a main window the button does not call the service
  // at all.
  service.expectedOwner = nullptr;
  for (bool withMain : {true, false}) {
    SCOPED_TRACE(withMain);
    service.calls.clear();
    HWND main = withMain ? CreateWindowExW(0, u"Static", u"main", WS_POPUP, 0, 0, 10, 10, nullptr,
                                           nullptr, nullptr, nullptr)
                         : nullptr;
    App().main = main;
    bool stayed = false;
    WhenOpen([&](HWND d) {
      PumpUntilIdle();
      Click(d, StartupDialogs::kUpdate);
      stayed = IsWindow(d) != FALSE;
      // Esc ends the dialog wherever the focus is; after the click it may be on the update button,
      // which Enter would press again.
      PressKey(VK_ESCAPE);
    });
    StartupWarningDialogs::Instance().ShowMilestoneWarnings({String(u"A")}, nullptr, nullptr);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(service.calls,
              withMain ? std::vector<std::string>{"Present owner"} : std::vector<std::string>{});
    if (main) DestroyWindow(main);
  }
}

// ---- How they look -------------------------------------------------------------------------

void UseMonitor(UINT dpi) {
  SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE);  // as the program starts
  // A single screen of 1000 by 800, of which the lowest 40 rows are outside the work area. Fixed
  // sizes keep the dialogs' place and scale independent of the machine.
  const qv::win::MonitorConfig monitor{RECT{0, 0, 1000, 800}, RECT{0, 0, 1000, 760}, dpi};
  qv::win::SetMonitors(&monitor, 1);
}

std::string Look(HWND d, const std::string &name) {
  // Draws the dialog and its controls at once, background included, so that no part of the picture
  // is left waiting for a later paint message.
  RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpUntilIdle();
  // An empty string means that the picture matches; other text describes the difference. The same
  // name serves the reference file and the output.
  return qv::testing::CompareSurfaceWithReference(
      d, std::string(QV_CONFIG_DIALOGS_DATA) + "/" + name + ".png", "qv-startup-" + name);
}

TEST_F(StartupDialogsTest, TheDialogsLookAsReferencedAt96And144Dpi) {
  // Whether the service is present decides if the update button can appear. Registering it here
  // gives the same picture whether this test runs alone or after the others.
  Service();
  const std::u16string link =
      u"The extension Analysis could not be loaded.\n\nThe latest version can be downloaded "
      u"from <a href=\"www.morvelanthics.com/downloads/updates/win/a4\">Morvelanthics</a>.";
  std::u16string longText;
  // Twelve sentences without a line break force the text to wrap, so the picture also covers the
  // measured height of wrapped lines.
  for (int i = 0; i < 12; ++i)
    longText += u"This extension needs a later version of the program to run. ";
  struct Failure {
    const char *name;
    std::u16string message;
    DWORD flags;
  } failures[] = {
      {"failure-plain", u"The extension Analysis could not be loaded.", 0x104},
      {"failure-link", link, 0x004},
      {"failure-long", longText, 0x004},
  };
  struct Warning {
    const char *name;
    bool preview;
    std::vector<String> names;
  } warnings[] = {
      {"milestone-one", false, {String(u"Spectrum Analysis 2.1b3")}},
      {"milestone-three", false, {String(u"Spectrum"), String(u"Video Sync"), String(u"Blocks")}},
      {"preview-ab", true, {String(u"A"), String(u"B")}},
  };
  for (UINT dpi : {96u, 144u}) {
    UseMonitor(dpi);
    const std::string at = std::to_string(dpi);
    for (const Failure &f : failures) {
      // Not empty from the start, since an empty string would count as a match if the dialog never
      // opened.
      std::string shot = "not shown";
      FakeInfo info(f.message.c_str(), f.flags);
      RunFailure(info, [&](HWND d) {
        // The resolution is part of the name, as in "failure-link144", so each scale has its own
        // reference.
        shot = Look(d, std::string(f.name) + at);
        PressKey(VK_RETURN);
      });
      EXPECT_EQ(shot, "") << f.name << at;
    }
    for (const Warning &w : warnings) {
      std::string shot = "not shown";
      WhenOpen([&](HWND d) {
        PumpUntilIdle();
        shot = Look(d, std::string(w.name) + at);
        PressKey(VK_RETURN);
      });
      if (w.preview)
        StartupWarningDialogs::Instance().ShowPreviewWarnings(w.names, nullptr, nullptr);
      else
        StartupWarningDialogs::Instance().ShowMilestoneWarnings(w.names, nullptr, nullptr);
      EXPECT_EQ(shot, "") << w.name << at;
    }
  }
  // The monitor set-up is global to the process and would otherwise stay at 144 dpi for tests that
  // run later.
  qv::win::ResetMonitors();
}

}  // namespace
