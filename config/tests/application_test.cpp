// The framework application object: identity, last-run answers, the application message box,
// the modal state, start-up warnings and the small queries.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/tests/apphost.h"
#include "config/vekapplication.h"
#include "framework/testing/observerstubs.h"
#include "framework/settings/xmlsettings.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/module.h"
#include "platform/kernel/sync.h"
#include "platform/testing/kernel_env.h"
#include "platform/win/hooks.h"
#include "platform/win/input.h"
#include "platform/win/msgbox.h"
#include "platform/win/win.h"
#include "trevodoccore/docfaces.h"
#include "utility/system/versionnumber.h"

namespace {

using config_testing::Host;

// Owns one application object for a test. CreateInstance returns it with a count of zero, and the
// QueryInterface call takes the first reference into app. made only borrows the object and is
// valid as long as app holds it, so the reference has to be taken before SetUp runs.
class Application {
 public:
  explicit Application(VEKApplicationHost *host) {
    EXPECT_EQ(ATL::CComObject<VEKApplication>::CreateInstance(&made), S_OK);
    made->QueryInterface(IID_IVEKApplication, reinterpret_cast<void **>(&app.p));
    made->SetUp(host);
  }
  IVEKApplication *operator->() { return app; }
  ATL::CComObject<VEKApplication> *made = nullptr;
  CComPtr<IVEKApplication> app;
};

HWND MakeWindow(const char16_t *title) {
  // A class name can be registered once per process, so the static initialiser does it on the
  // first call only. The windows start hidden, and each caller destroys its own.
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"AppTestWindow";
    return RegisterClassW(&wc);
  }();
  (void)atom;
  return CreateWindowExW(0, u"AppTestWindow", title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                         nullptr, nullptr, nullptr, nullptr);
}

class ApplicationTest : public ::testing::Test {
 protected:
  qv::testing::ScopedKernelFolders folders;
  // A fixture member, so it outlives the Application objects that the test bodies make over it.
  Host host;
};

TEST_F(ApplicationTest, IdentityWithAndWithoutAVersionResource) {
  struct Case {
    const char *library;  // null: a module without a version resource
    const char16_t *product;
    DWORD fileHigh, fileLow, internalHigh, internalLow;
    const char16_t *versionText;
    WORD language;
  };
  // Versions are packed as two 16-bit halves: 0x00090002 holds 9 and 2, and the upper half of
  // 0x00010400 is 1, which gives the text 9.2.1. Without a resource all bits are set, so each half
  // reads 65535.
  const Case cases[] = {
      {QV_VERSIONLIB_FULL, u"Quorvane", 0x00090002, 0x00010400, 0x00090000, 0x00000203,
       u"9.2.1", 0x1409},
      {QV_VERSIONLIB_NOINTERNAL, u"Quorvane", 0x00090002, 0x00010400, ~0u, ~0u, u"9.2.1",
       0x1409},
      {nullptr, u"", ~0u, ~0u, ~0u, ~0u, u"65535.65535.65535 255", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.library ? c.library : "none");
    // Without a library: the test program, which has no version resource.
    host.module =
        c.library ? HINSTANCE(LoadLibraryW(ZEL::String::FromUtf8(c.library).c_str())) : nullptr;
    // A library that failed to load would leave a null module and quietly turn this row into the
    // one without a resource.
    if (c.library) {
      ASSERT_NE(host.module, nullptr);
    }
    Application app(&host);
    BSTR product = nullptr, root = nullptr;
    app->GetProductName(&product);
    app->GetRegistryRoot(&root);
    // A null BSTR stands for an empty string, but a std::u16string cannot be built from a null
    // pointer.
    EXPECT_EQ(std::u16string(product ? product : u""), c.product);
    EXPECT_EQ(std::u16string(root ? root : u""),
              c.library ? u"SOFTWARE\\Morvelanthics\\Quorvane" : u"");
    SysFreeString(product);
    SysFreeString(root);
    DWORD high = 0, low = 0;
    app->GetFileVersion(&high, &low);
    EXPECT_EQ(high, c.fileHigh);
    EXPECT_EQ(low, c.fileLow);
    app->GetInternalVersion(&high, &low);
    EXPECT_EQ(high, c.internalHigh);
    EXPECT_EQ(low, c.internalLow);
    ZEL::String text;
    EXPECT_EQ(app->GetVersionText(text.Out()), S_OK);
    EXPECT_EQ(text.ToStdWString(), c.versionText);
    // Starts at a value no row expects, so an answer of 0 has to be written by the call.
    WORD language = 7;
    app->GetLanguageId(&language);
    EXPECT_EQ(language, c.language);
  }
}

// Gives one letter per question, in order, and also checks that the result code agrees with the
// answer: S_OK goes with true, S_FALSE with false.
std::string Answers(IVEKApplication *app) {
  std::string out;
  for (DWORD question = 0; question < 3; ++question) {
    VARIANT_BOOL answer = 7;
    const HRESULT hr = app->GetLastRunVersionState(question, &answer);
    EXPECT_EQ(hr, answer == VARIANT_TRUE ? S_OK : S_FALSE);
    out += answer == VARIANT_TRUE ? 'T' : 'F';
  }
  return out;
}

TEST_F(ApplicationTest, LastRunQuestionsOverTheUserSettingsFile) {
  // The steps below build on each other through the settings file. Each temporary Application is
  // destroyed at the end of its statement, so the first run has left its record before the second
  // one starts.
  host.module = HINSTANCE(LoadLibraryW(ZEL::String::FromUtf8(QV_VERSIONLIB_FULL).c_str()));
  { EXPECT_EQ(Answers(Application(&host).app), "TTF"); }  // no earlier run
  { EXPECT_EQ(Answers(Application(&host).app), "FFF"); }  // the same version again
  // An older version recorded: an upgrade.
  const std::string file =
      qv::UserSettingsFolder() + "/Morvelanthics/Quorvane9Reader/TrevoSettings.zelpset";
  {
    // Attach takes over the new object's pointer without adding a reference, so the store is
    // released at the end of this block, before the next application starts.
    CComPtr<IXMLSettings> store;
    store.Attach(new XMLSettings(file));
    // 0x00080001 is version 8.1, older than the 9.2 of the loaded library.
    store->SetInt32(ZEL::String(u"zel\\last_run_version\\major").AsInterface(), 0x00080001);
    ASSERT_EQ(store->Save(), S_OK);
  }
  Application app(&host);
  EXPECT_EQ(Answers(app.app), "FTT");
  VARIANT_BOOL untouched = 7;
  // Questions run from 0 to 2. An invalid one must fail and leave the output alone, which the
  // preset 7 shows.
  EXPECT_EQ(app->GetLastRunVersionState(3, &untouched), E_INVALIDARG);
  EXPECT_EQ(untouched, 7);
  LONG major = 0;
  CComPtr<IXMLSettings> user;
  ASSERT_EQ(app->GetUserSettings(&user.p), S_OK);
  user->GetInt32(ZEL::String(u"zel\\last_run_version\\major").AsInterface(), &major);
  // The running version 9.2 has by now replaced the 8.1 planted above.
  EXPECT_EQ(major, 0x00090002);
}

// An observer of the application's events that answers message boxes itself.
class BoxObserver final : public fwtest::ObserverStub {
 public:
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD eventId, void *args) override {
    if (eventId != kEventAppMessageBox) return S_OK;
    auto *request = static_cast<AppMessageBoxRequest *>(args);
    // Kept before the handler overwrites it below, so the test can see the value the caller passed
    // in.
    seenStatus = *request->status;
    texts.push_back(request->text);
    code = request->boxId;
    extra = request->extra;
    extra2 = request->extra2;
    *request->status = -1;
    // The caller's result pointer is optional; 42 is no standard button id, so it can only come
    // from here.
    if (request->result) *request->result = 42;
    return S_OK;
  }
  LONG seenStatus = 0, code = 0;
  ULONGLONG extra = 0;
  DWORD extra2 = 0;
  std::vector<std::u16string> texts;
};

TEST_F(ApplicationTest, AnObserverThatAnswersTheBoxSuppressesIt) {
  Application app(nullptr);
  BoxObserver observer;
  ISubject *subject = nullptr;
  app->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject));
  ASSERT_EQ(subject->Attach(&observer), S_OK);
  // Both start at values the observer does not write, so a later -1 and 42 prove that its answers
  // reached the caller's variables.
  LONG result = IDOK, status = 5;
  EXPECT_EQ(app->MessageBox(nullptr, u"Hello", u"Title", MB_OK, 77, &result, 0x1234567890ull,
                            &status, 9),
            S_OK);
  EXPECT_EQ(observer.seenStatus, 5);
  EXPECT_EQ(observer.code, 77);
  EXPECT_EQ(observer.extra, 0x1234567890ull);
  EXPECT_EQ(observer.extra2, 9u);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(result, 42);
  // The observer lives on the stack and must be detached before it goes away. The subject pointer
  // came from QueryInterface and owes one Release.
  subject->Detach(&observer);
  subject->Release();
}

// The owner of each box shown on this thread, answered with OK as it activates; while a box
// is open, a child process looks for the marker mutex.
std::vector<HWND> g_owners;
// Exit codes of the child processes: 0 where the mutex was found, 1 where it was not.
std::vector<int> g_childSaw;
std::vector<std::string> g_childEnv;
// A CBT hook for this thread; for HCBT_ACTIVATE, wp is the window about to become active. The
// test's own windows activate too, so the class name is checked: "#32770" is the system's dialog
// class, which message boxes use.
LRESULT AnswerBox(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wp);
    WCHAR cls[16] = {};
    GetClassNameW(box, cls, 16);
    if (std::u16string(cls) == u"#32770") {
      g_owners.push_back(GetWindow(box, GW_OWNER));
      // The child's exit code is needed before the box is answered, since the marker is expected
      // only while a box is open.
      g_childSaw.push_back(
          qv::testing::RunChildTest("ApplicationMarker.DISABLED_MutexProbe", g_childEnv));
      // Posted, not sent: the box is still being activated, and it takes the command later from
      // its own message loop.
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

// Exits 0 when the marker mutex exists, 1 when it does not (in the folders it was given).
TEST(ApplicationMarker, DISABLED_MutexProbe) {
  // The DISABLED_ prefix keeps this out of ordinary runs; the tests start it by name in a child
  // process. Opening never creates the mutex, so a probe cannot produce the marker it looks for.
  HANDLE marker = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"DoVekAppMessageBoxMutex");
  if (marker) CloseHandle(marker);
  // Leaves at once with the answer as exit code, before the test framework can report a code of
  // its own.
  std::_Exit(marker ? 0 : 1);
}

TEST_F(ApplicationTest, TheBoxOwnerIsTheArgumentTheActiveWindowOrTheMainWindow) {
  HWND given = MakeWindow(u"given"), active = MakeWindow(u"active"), main = MakeWindow(u"main");
  host.main = main;
  Application app(&host);
  g_owners.clear();
  g_childSaw.clear();
  // The child gets this test's folders, so that it looks for the mutex where this process made it.
  g_childEnv = folders.Environment();
  // Installed before the first box, because each MessageBox call blocks until the hook has posted
  // OK.
  HHOOK hook = SetWindowsHookExW(WH_CBT, &AnswerBox, nullptr, GetCurrentThreadId());
  LONG result = 0, status = 3;
  EXPECT_EQ(app->MessageBox(given, u"One", u"T", MB_OK, 0, &result, 0, &status, 0), S_OK);
  EXPECT_EQ(result, IDOK);
  // With no observer attached, the status passed in stays as it was.
  EXPECT_EQ(status, 3);
  ShowWindow(active, SW_SHOW);
  SetActiveWindow(active);
  ASSERT_EQ(GetActiveWindow(), active);
  app->MessageBox(nullptr, u"Two", u"T", MB_OK, 0, &result, 0, nullptr, 0);
  // Removes the active window so that the third box has neither an argument nor an active window
  // and must fall back to host.main.
  ShowWindow(active, SW_HIDE);
  DestroyWindow(active);
  SetActiveWindow(nullptr);
  ASSERT_EQ(GetActiveWindow(), nullptr);
  app->MessageBox(nullptr, u"Three", u"T", MB_OK, 0, &result, 0, nullptr, 0);
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(g_owners, (std::vector<HWND>{given, active, main}));
  EXPECT_EQ(g_childSaw, (std::vector<int>{0, 0, 0}));
  // With no box open the marker is gone.
  EXPECT_EQ(qv::testing::RunChildTest("ApplicationMarker.DISABLED_MutexProbe",
                                      folders.Environment()),
            1);
  DestroyWindow(given);
  DestroyWindow(main);
}

// An application whose end takes and drops a reference to its aggregation wrapper.
IUnknown *g_wrapper = nullptr;
int g_ended = 0;
class EndingApplication : public VEKApplication {
 public:
  ~EndingApplication() override {
    ++g_ended;
    if (g_wrapper) {
      // The wrapper's count is already zero here, so this pair raises it to 1 and drops it to zero
      // again. A wrapper that deleted itself at each zero would be destroyed twice.
      g_wrapper->AddRef();
      g_wrapper->Release();
    }
  }
};

// Only counts references; it lives on the stack and never deletes itself. The initial 1 stands for
// the test's own hold, so any surplus shows as a higher number.
class Outer final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  LONG refs = 1;
};

TEST_F(ApplicationTest, TheAggregationWrapperIsDeletedOnceAtZero) {
  Outer outer;
  ATL::CComAggObject<EndingApplication> *wrapper = nullptr;
  ASSERT_EQ(ATL::CComAggObject<EndingApplication>::CreateInstance(&outer, &wrapper), S_OK);
  // Taken after creation, so it includes the lock held for the wrapper; deleting the wrapper once
  // must lower it by exactly one.
  const LONG locks = ATL::_pAtlModule->GetLockCount();
  // The wrapper is created with a count of zero. This is its only reference, dropped by the
  // Release below.
  wrapper->AddRef();
  // The contained object's faces count on the outer object.
  CComPtr<IVEKApplication> face;
  ASSERT_EQ(wrapper->QueryInterface(IID_IVEKApplication, reinterpret_cast<void **>(&face.p)), S_OK);
  EXPECT_EQ(outer.refs, 2);
  face.Release();
  g_wrapper = wrapper;
  g_ended = 0;
  EXPECT_EQ(wrapper->Release(), 0u);
  // The wrapper is gone, so a later destructor must not reach it through this pointer.
  g_wrapper = nullptr;
  EXPECT_EQ(g_ended, 1);
  EXPECT_EQ(ATL::_pAtlModule->GetLockCount(), locks - 1);
  EXPECT_EQ(outer.refs, 1);
}

TEST_F(ApplicationTest, NestedModalStatesKeepTheFirstOwnerAndEnableAtTheLastEnd) {
  HWND a = MakeWindow(u"a"), b = MakeWindow(u"b");
  host.main = MakeWindow(u"main");
  Application app(&host);
  EXPECT_EQ(app->SetModalState(a), S_OK);
  EXPECT_EQ(app->SetModalState(b), S_OK);
  // The second call raises the count only; the owner of the outermost level stays in place until
  // the count is back at zero.
  EXPECT_EQ(host.modal.owner, a);
  EXPECT_EQ(host.modal.count, 2);
  EXPECT_FALSE(IsWindowEnabled(host.main));
  // The second level found the main window disabled: the other frame windows go too.
  EXPECT_EQ(host.frameWindows, (std::vector<bool>{false}));
  app->EndModalState();
  EXPECT_FALSE(IsWindowEnabled(host.main));
  EXPECT_EQ(host.modal.owner, a);
  app->EndModalState();
  EXPECT_TRUE(IsWindowEnabled(host.main));
  EXPECT_EQ(host.modal.owner, nullptr);
  EXPECT_EQ(host.modal.count, 0);
  // One end more than there were starts: the count must stay at zero, or the next modal state
  // would be off by one.
  app->EndModalState();
  EXPECT_EQ(host.modal.count, 0);
  EXPECT_TRUE(IsWindowEnabled(host.main));
  // A level without an owner counts like any other.
  app->SetModalState(nullptr);
  EXPECT_EQ(host.modal.count, 1);
  EXPECT_FALSE(IsWindowEnabled(host.main));
  app->EndModalState();
  EXPECT_EQ(host.modal.count, 0);
  EXPECT_TRUE(IsWindowEnabled(host.main));
  // Without a main window nothing is counted.
  Application bare(nullptr);
  EXPECT_EQ(bare->SetModalState(a), S_OK);
  EXPECT_EQ(bare->EndModalState(), S_OK);
  for (HWND w : {a, b, host.main}) DestroyWindow(w);
}

// Stands in for the real dialogs and notes the kind, texts and owner of each call.
class RecordingWarnings final : public IStartupWarningDialogs {
 public:
  void ShowMilestoneWarnings(const std::vector<ZEL::String> &texts, HWND owner,
                             HINSTANCE) override {
    shown.push_back({'M', Join(texts)});
    owners.push_back(owner);
  }
  void ShowPreviewWarnings(const std::vector<ZEL::String> &texts, HWND owner,
                           HINSTANCE) override {
    shown.push_back({'P', Join(texts)});
    owners.push_back(owner);
  }
  // Ends each text with ";" so that one comparison checks order, duplicates and boundaries
  // together.
  static std::u16string Join(const std::vector<ZEL::String> &texts) {
    std::u16string out;
    for (const ZEL::String &t : texts) out += t.ToStdWString() + u";";
    return out;
  }
  std::vector<std::pair<char, std::u16string>> shown;
  std::vector<HWND> owners;
};

TEST_F(ApplicationTest, StartupWarnings) {
  struct Add {
    DWORD kind;
    const char16_t *text;
  };
  struct Case {
    const char *name;
    std::vector<Add> adds;
    DWORD runMode;
    bool hidden;
    HRESULT result;
    std::vector<std::pair<char, std::u16string>> shown;
  };
  // In the third row m1 arrives as both kinds but is listed once: milestones come first, then the
  // remaining previews in order of arrival, giving "m1;p1;p2;" in a single preview dialog. The
  // last two rows both show nothing and differ in the result, S_FALSE for the special run and S_OK
  // for the hidden application.
  const Case cases[] = {
      {"nothing", {}, 0, false, S_OK, {}},
      {"milestones once each", {{0, u"m1"}, {0, u"m2"}, {0, u"m1"}}, 0, false, S_OK,
       {{'M', u"m1;m2;"}}},
      {"previews list the milestones first",
       {{1, u"p1"}, {0, u"m1"}, {1, u"m1"}, {1, u"p2"}}, 0, false, S_OK,
       {{'P', u"m1;p1;p2;"}}},
      {"kind 2 is ignored", {{2, u"x"}}, 0, false, S_OK, {}},
      {"a special run shows nothing", {{0, u"m1"}}, 0x80000000, false, S_FALSE, {}},
      {"a hidden application shows nothing", {{1, u"p1"}}, 0, true, S_OK, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    host.main = MakeWindow(u"main");
    host.runMode = c.runMode;
    Application app(&host);
    RecordingWarnings dialogs;
    // Replaced before anything is shown, since a real dialog would wait for a user.
    app.made->SetStartupWarningDialogs(&dialogs);
    if (c.hidden) {
      CComPtr<IXMLSettings> runtime;
      app->GetRuntimeSettings(&runtime.p);
      // Visibility is read from the runtime settings, so this has to be set before
      // ShowStartupWarnings.
      runtime->SetBoolean(ZEL::String(u"zel\\application\\visible").AsInterface(), false);
    }
    for (const Add &a : c.adds)
      EXPECT_EQ(app->AddStartupWarning(a.kind, ZEL::String(a.text).AsInterface()), S_OK);
    EXPECT_EQ(app->ShowStartupWarnings(), c.result);
    EXPECT_EQ(dialogs.shown, c.shown);
    // Checks nothing in the rows that show no dialog; those are covered by the comparison above.
    for (HWND owner : dialogs.owners) EXPECT_EQ(owner, host.main);
    DestroyWindow(host.main);
  }
}

TEST_F(ApplicationTest, SmallQueries) {
  Application bare(nullptr);
  DWORD flags = 7;
  EXPECT_EQ(bare->GetRunModeFlags(0, &flags, nullptr), E_FAIL);
  EXPECT_EQ(bare->AddMessageFilter(nullptr), E_FAIL);
  EXPECT_EQ(bare->RemoveMessageFilter(nullptr), E_FAIL);
  HWND client = nullptr;
  EXPECT_EQ(bare->GetMainClientWindow(&client), E_FAIL);
  // A non-null start value that is never dereferenced; it proves that the call writes null itself.
  IDocManager *manager = reinterpret_cast<IDocManager *>(1);
  EXPECT_EQ(bare->GetDocManager(&manager), S_OK);
  EXPECT_EQ(manager, nullptr);

  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check below also shows that the
  // flag was written.
  VARIANT_BOOL flag = 7;
  EXPECT_EQ(bare->QueryServiceFlag(&flag), S_OK);  // no class registered
  EXPECT_EQ(flag, VARIANT_FALSE);

  // No .NET here: level 0 installed, no level-7 framework.
  struct DotNet {
    LONG selector, level;
    VARIANT_BOOL answer;
  };
  // Level 0 is asked with two selectors and gets different answers, so both arguments matter.
  for (const DotNet &d : {DotNet{0, 0, VARIANT_TRUE}, DotNet{0, 4, VARIANT_FALSE},
                          DotNet{-1, 0, VARIANT_FALSE}}) {
    VARIANT_BOOL answer = 7;
    EXPECT_EQ(bare->QueryDotNetFramework(d.selector, d.level, &answer), S_OK);
    EXPECT_EQ(answer, d.answer) << d.selector << " " << d.level;
  }

  EXPECT_EQ(bare->SetThreadExecutionState(VARIANT_TRUE), S_OK);
  EXPECT_EQ(qv::RequestedExecutionState(), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  // ES_CONTINUOUS alone ends an earlier continuous request; that is why the flag remains while
  // ES_SYSTEM_REQUIRED goes.
  EXPECT_EQ(bare->SetThreadExecutionState(VARIANT_FALSE), S_OK);
  EXPECT_EQ(qv::RequestedExecutionState(), ES_CONTINUOUS);
}

TEST_F(ApplicationTest, TheApplicationHoldsOneReferenceToItsPrinter) {
  Application app(&host);
  CComPtr<IVEKPrinter> printer;
  ASSERT_EQ(app->GetPrinter(&printer), S_OK);
  ASSERT_NE(printer, nullptr);
  // The application's reference and ours; an extra one would keep it past the application.
  EXPECT_EQ(printer.p->AddRef(), 3u);
  // Undoes the extra count just taken for the check. The calls go through the raw pointer p
  // because CComPtr's arrow operator hides AddRef and Release.
  EXPECT_EQ(printer.p->Release(), 2u);
}

}  // namespace
