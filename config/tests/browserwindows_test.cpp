// The application's browser windows over fake frames and dialogs: reuse by key, the page
// path's folders, the archive start address, picture sizes, placement, remembered dialog
// rectangles and the keyed queries.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/tests/apphost.h"
#include "config/vekapplication.h"
#include "platform/testing/kernel_env.h"
#include "platform/win/win.h"
#include "utility/system/userpaths.h"

namespace {

// Shows browser windows through the application while a fake factory makes the frames, dialogs and
// loader. The factory and its windows write to one log, and the factory keeps the windows'
// handles, so a test learns what was asked for from the log and what became of a window from its
// handle. The windows are real top-level ones that delete themselves when destroyed. The fixture
// gives the application its host and factory before the first request, and after releasing it
// checks that no window is left.
ZEL::String S(const char16_t *text) { return ZEL::String(text); }

// A window object as the factory makes them: a top-level window that tells its owner at
// WM_DESTROY, writes its dialog record, and deletes itself at WM_NCDESTROY.
class FakeWindow : public ZEL::BrowserWindow {
 public:
  FakeWindow(std::vector<std::u16string> *log, RECT *record) : log_(log), record_(record) {
    // A class name can be registered only once in a process, so the static runs the registration
    // for the first window and skips it for later ones.
    static const ATOM atom = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = u"FakeBrowserWindow";
      return RegisterClassW(&wc);
    }();
    (void)atom;
    // The object passes itself as the creation parameter. Proc receives messages while
    // CreateWindowExW is still running, when hwnd_ is not yet set, and so works from its own hwnd
    // argument.
    hwnd_ =
        CreateWindowExW(0x00040100, u"FakeBrowserWindow", u"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 300, 200, nullptr, nullptr, nullptr, this);
  }
  HWND OwnedWindow() const override { return hwnd_; }
  void Navigate(const ZEL::String &address) override {
    log_->push_back(u"navigate " + address.ToStdWString());
  }
  void SetTitle(const ZEL::String &title) override {
    log_->push_back(u"title " + title.ToStdWString());
    SetWindowTextW(hwnd_, title);
  }
  HWND ControlWindow() const override { return hwnd_; }

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE)
      SetWindowLongPtrW(
          hwnd, GWLP_USERDATA,
          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lp)->lpCreateParams));
    // A top-level window can get messages, such as WM_GETMINMAXINFO, before WM_NCCREATE has stored
    // the pointer, so self may be null and is tested below.
    auto *self = reinterpret_cast<FakeWindow *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_DESTROY && self) {
      // The record takes the window's top left corner and the size of its client area. A window at
      // 70, 80 with a client area of 320 by 210 is recorded as {70, 80, 390, 290}. It is written
      // before the owner is told, so the owner can already use it.
      if (self->record_) {
        RECT w{}, c{};
        GetWindowRect(hwnd, &w);
        GetClientRect(hwnd, &c);
        *self->record_ = {w.left, w.top, w.left + c.right, w.top + c.bottom};
      }
      self->TellOwnerGone();
    }
    // WM_NCDESTROY is the last message a window gets. The stored pointer is cleared before the
    // delete so that nothing can reach the freed object, and the call after it uses only the
    // arguments.
    if (msg == WM_NCDESTROY && self) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      delete self;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  std::vector<std::u16string> *log_;
  RECT *record_;
  HWND hwnd_ = nullptr;
};

class FakeLoader : public IZELBrowserResourceLoader {
 public:
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // The loader is a member of the factory, so reaching zero must not delete it.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetResource(IZELString *, IZELString **, IZELStreamReader **) override {
    return E_FAIL;
  }
  ULONG refs = 1;
};

class FakeFactory : public ZEL::IBrowserWindowFactory {
 public:
  // Logs the case rule as a word, so that a test can compare the prefix, the rule and the location
  // in one string. The returned CComPtr adds a reference to the member and gives it back later.
  CComPtr<IZELBrowserResourceLoader> MakeLoader(const ZEL::String &prefix, bool ignoreCase,
                                                const ZEL::String &location) override {
    log.push_back(u"loader " + prefix.ToStdWString() + (ignoreCase ? u" nocase " : u" case ") +
                  location.ToStdWString());
    return &loader;
  }
  ZEL::BrowserWindow *CreateFrame(IZELBrowserResourceLoader *withLoader, const ZEL::String &url,
                                  const ZEL::String &title) override {
    log.push_back(u"frame " + url.ToStdWString() + u" " + title.ToStdWString() +
                  (withLoader ? u" +loader" : u""));
    // Frames are given no record, so only modeless dialogs write down where they were when they
    // close.
    auto *made = new FakeWindow(&log, nullptr);
    // The handle is kept because the object deletes itself with its window, and IsWindow can still
    // be asked about a handle whose window has gone.
    windows.push_back(made->OwnedWindow());
    return made;
  }
  ZEL::BrowserWindow *CreateModelessDialog(const ZEL::BrowserDialogRequest &request,
                                           HWND) override {
    log.push_back(u"dialog " + request.url.ToStdWString());
    auto *made = new FakeWindow(&log, request.record);
    windows.push_back(made->OwnedWindow());
    return made;
  }
  // Opens no window and returns at once as if cancelled, so a modal request shows up only in the
  // log and the test never blocks.
  INT_PTR RunDialog(const ZEL::BrowserDialogRequest &request, HWND) override {
    log.push_back(u"modal " + request.url.ToStdWString() +
                  (request.resizable ? u" resizable" : u""));
    return IDCANCEL;
  }
  std::vector<std::u16string> log;
  std::vector<HWND> windows;
  FakeLoader loader;
};

using Host = config_testing::Host;

constexpr GUID kKey = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
// Differs from kKey only in its last eight bytes, so keys compared by their first fields alone
// would be mixed up.
constexpr GUID kOther = {0x11111111, 0x2222, 0x3333, {5, 5, 5, 5, 5, 5, 5, 5}};

class BrowserWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ATL::CComObject<VEKApplication>::CreateInstance(&made), S_OK);
    // CreateInstance returns an object with a reference count of zero, and this call takes the
    // first reference. made is a plain pointer and is valid only while app holds the object.
    made->QueryInterface(IID_IVEKApplication, reinterpret_cast<void **>(&app.p));
    made->SetUp(&host);
    made->SetBrowserWindowFactory(&factory);
  }
  void TearDown() override {
    // The release has to come before the loop, since the application closes its open windows as it
    // goes. The handles of windows closed earlier in the test are checked too.
    app.Release();
    for (HWND window : factory.windows) EXPECT_FALSE(IsWindow(window));
  }
  HRESULT Show(const char16_t *page, const RECT *rect, const GUID *key, DWORD flags,
               const char16_t *title = u"T") {
    // The temporary strings live until the end of the full expression, so both interfaces stay
    // valid for the whole call.
    return app->ShowBrowserWindow(S(page).AsInterface(), S(title).AsInterface(), rect, key, flags);
  }
  // Combines the window's outer corner with the client area's size, the same form as FakeWindow's
  // record, and not the true place of the client area. For a request of {10, 20, 310, 220} it
  // gives that rectangle back, although the whole window is larger.
  static RECT ClientOnScreen(HWND window) {
    RECT w{}, c{};
    GetWindowRect(window, &w);
    GetClientRect(window, &c);
    return {w.left, w.top, w.left + c.right, w.top + c.bottom};
  }
  qv::testing::ScopedKernelFolders folders;
  Host host;
  FakeFactory factory;
  ATL::CComObject<VEKApplication> *made = nullptr;
  CComPtr<IVEKApplication> app;
};

TEST_F(BrowserWindowsTest, AKeyedFrameIsNavigatedWithoutARectangleAndReplacedWithOne) {
  ASSERT_EQ(Show(u"https://example.org/a", nullptr, &kKey, 0), S_OK);
  ASSERT_EQ(factory.windows.size(), 1u);
  const HWND first = factory.windows[0];
  EXPECT_TRUE(IsWindowVisible(first));

  factory.log.clear();
  ASSERT_EQ(Show(u"https://example.org/b", nullptr, &kKey, 0x8000, u"Second"), S_OK);
  EXPECT_EQ(factory.windows.size(), 1u);
  EXPECT_EQ(factory.log,
            (std::vector<std::u16string>{u"navigate https://example.org/b", u"title Second"}));

  // A modal request under the key reaches the open frame, not a dialog.
  factory.log.clear();
  ASSERT_EQ(Show(u"https://example.org/c", nullptr, &kKey, 0x4000, u"Third"), S_OK);
  EXPECT_EQ(factory.log,
            (std::vector<std::u16string>{u"navigate https://example.org/c", u"title Third"}));

  const RECT rect{10, 20, 310, 220};
  // With a rectangle the open window is not reused: it is destroyed and another is made under the
  // same key, so the key still counts as open.
  ASSERT_EQ(Show(u"https://example.org/d", &rect, &kKey, 0), S_OK);
  ASSERT_EQ(factory.windows.size(), 2u);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(app->IsBrowserWindowOpen(&kKey), S_OK);
  RECT placed = ClientOnScreen(factory.windows[1]);
  EXPECT_EQ(placed.left, 10);
  EXPECT_EQ(placed.top, 20);
  EXPECT_EQ(placed.right - placed.left, 300);
  EXPECT_EQ(placed.bottom - placed.top, 200);
}

TEST_F(BrowserWindowsTest, KindsAndArguments) {
  // The table shows which flag wins. 0x4000 alone runs a modal dialog, but with 0x8000 it gives a
  // frame. 0x0800 makes a modal dialog resizable and leaves a frame's log entry unchanged. 0x1000
  // is refused before the factory is asked for anything.
  struct Case {
    DWORD flags;
    HRESULT result;
    const char16_t *made;  // first factory call, null for none
  } cases[] = {
      {0, S_OK, u"frame https://x.org/ T"},
      {0x0800, S_OK, u"frame https://x.org/ T"},
      {0x8000 | 0x4000, S_OK, u"frame https://x.org/ T"},
      {0x2000, S_OK, u"dialog https://x.org/"},
      {0x4000, S_OK, u"modal https://x.org/"},
      {0x4000 | 0x0800, S_OK, u"modal https://x.org/ resizable"},
      {0x1000, E_NOTIMPL, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    factory.log.clear();
    // The modal rows expect S_OK although the fake dialog returns IDCANCEL: cancelling a dialog
    // does not count as a failed request.
    EXPECT_EQ(Show(u"https://x.org/", nullptr, nullptr, c.flags), c.result);
    if (c.made) {
      ASSERT_FALSE(factory.log.empty());
      EXPECT_EQ(factory.log[0], c.made);
    } else {
      EXPECT_TRUE(factory.log.empty());
    }
  }
  EXPECT_EQ(app->ShowBrowserWindow(nullptr, nullptr, nullptr, nullptr, 0), E_INVALIDARG);
  // Taking the factory away leaves the application nothing to make windows with, and the request
  // fails with E_FAIL. The fixture's own factory object still holds the handles for TearDown.
  made->SetBrowserWindowFactory(nullptr);
  EXPECT_EQ(Show(u"https://x.org/", nullptr, nullptr, 0), E_FAIL);
}

TEST_F(BrowserWindowsTest, ArchiveStartAddresses) {
  // In the archive rows the text before the bar is the archive and the text after it the start
  // page. With no bar, or nothing after it, the page is index.html. 0xC0000000 differs from
  // 0x80000000 by one bit, which turns the case rule to nocase. In the row without flags the part
  // after the bar is dropped and no loader is made.
  struct Case {
    const char16_t *page;
    DWORD flags;
    const char16_t *loader;
    const char16_t *frame;
  } cases[] = {
      {u"/no/pages.tar|help/start.html", 0x80000000, u"loader http://qvpages/ case /no/pages.tar",
       u"frame http://qvpages/help/start.html T +loader"},
      {u"/no/pages.tar", 0xC0000000, u"loader http://qvpages/ nocase /no/pages.tar",
       u"frame http://qvpages/index.html T +loader"},
      {u"/no/pages.tar|", 0x80000000, u"loader http://qvpages/ case /no/pages.tar",
       u"frame http://qvpages/index.html T +loader"},
      {u"/no/page.html|ignored", 0, nullptr, u"frame /no/page.html T"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(ZEL::String(c.page).ToUtf8()));
    factory.log.clear();
    ASSERT_EQ(Show(c.page, nullptr, nullptr, c.flags), S_OK);
    std::vector<std::u16string> expected;
    if (c.loader) expected.push_back(c.loader);
    expected.push_back(c.frame);
    // The whole log is compared, so the loader must come before the frame that uses it, and
    // nothing may follow.
    EXPECT_EQ(factory.log, expected);
  }
}

TEST_F(BrowserWindowsTest, ARelativePathFoundOnlyInTheGalleryFolder) {
  const std::string gallery = Util::GetGalleryDataPath().ToUtf8();
  ASSERT_FALSE(gallery.empty());
  std::filesystem::create_directories(gallery + "/pages");
  // The page has to exist, because a relative path is turned into a full one by finding the file;
  // the full path in the frame's log entry shows where it was found.
  std::ofstream(gallery + "/pages/only-here.html") << "<html></html>";
  ASSERT_EQ(Show(u"pages/only-here.html", nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(
      factory.log.at(0),
      u"frame " + ZEL::String::FromUtf8(gallery + "/pages/only-here.html").ToStdWString() + u" T");
  std::filesystem::remove_all(gallery + "/pages");
}

TEST_F(BrowserWindowsTest, PictureSizesAndPlacement) {
  const ZEL::String picture =
      ZEL::String::FromUtf8(std::string(QV_SOURCE_DIR) + "/config/tests/data/picture640x480.png");
  // A size of -1 is written as right = left - 1. {30, 40, 29, 140} has width -1 and height 100,
  // and a picture 640 wide makes the right edge 30 + 640 = 670. With both sizes at -1 the bottom
  // becomes 40 + 480 = 520. Without a picture the width is left to the system.
  struct Case {
    const char16_t *name;
    RECT rect;
    bool usePicture;
    RECT client;  // expected client area on screen; -1: the system's value
  } cases[] = {
      {u"width -1 over a picture", {30, 40, 29, 140}, true, {30, 40, 670, 140}},
      {u"both -1 over a picture", {30, 40, 29, 39}, true, {30, 40, 670, 520}},
      {u"width -1 without a picture", {30, 40, 29, 140}, false, {30, 40, -1, 140}},
      {u"position -1 kept", {-1, -1, 299, 149}, false, {-1, -1, -1, -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(ZEL::String(c.name).ToUtf8()));
    const size_t before = factory.windows.size();
    ASSERT_EQ(Show(c.usePicture ? picture.c_str() : u"https://x.org/", &c.rect, nullptr, 0), S_OK);
    ASSERT_EQ(factory.windows.size(), before + 1);
    const RECT got = ClientOnScreen(factory.windows.back());
    if (c.client.left != -1) EXPECT_EQ(got.left, c.client.left);
    if (c.client.top != -1) EXPECT_EQ(got.top, c.client.top);
    if (c.client.right != -1) EXPECT_EQ(got.right, c.client.right);
    if (c.client.bottom != -1) EXPECT_EQ(got.bottom, c.client.bottom);
    // With the position left to the system the edges cannot be foretold, but the width can: 299 -
    // (-1) = 300.
    if (c.rect.left == -1) EXPECT_EQ(got.right - got.left, 300);
  }
}

TEST_F(BrowserWindowsTest, WithoutARectangleTheWindowKeepsTheSystemsPlaceAndSize) {
  ASSERT_EQ(Show(u"https://x.org/", nullptr, nullptr, 0x2000), S_OK);
  RECT w{};
  GetWindowRect(factory.windows.at(0), &w);
  // 300 by 200 is the outer size FakeWindow passes to CreateWindowExW, so finding it here means
  // that the application did not resize the window.
  EXPECT_EQ(w.right - w.left, 300);
  EXPECT_EQ(w.bottom - w.top, 200);
  RECT c{};
  GetClientRect(factory.windows.at(0), &c);
  EXPECT_GT(c.right, 0);
  EXPECT_GT(c.bottom, 0);
}

TEST_F(BrowserWindowsTest, AKeyedModelessDialogTakesItsRememberedRectangle) {
  const RECT first{50, 60, 350, 260};
  ASSERT_EQ(Show(u"https://x.org/", &first, &kKey, 0x2000), S_OK);
  // The user moves it and closes it; its record keeps where it was.
  HWND dialog = factory.windows.back();
  RECT w{};
  GetWindowRect(dialog, &w);
  // MoveWindow takes the outer size, so adding 20 and 10 to it makes the client area grow by as
  // much.
  MoveWindow(dialog, 70, 80, w.right - w.left + 20, w.bottom - w.top + 10, TRUE);
  const RECT moved = ClientOnScreen(dialog);
  // DestroyWindow handles WM_DESTROY before it returns, so the record is written and the key is
  // closed by the next line.
  DestroyWindow(dialog);
  EXPECT_EQ(app->IsBrowserWindowOpen(&kKey), S_FALSE);

  ASSERT_EQ(Show(u"https://x.org/", nullptr, &kKey, 0x2000), S_OK);
  RECT again = ClientOnScreen(factory.windows.back());
  EXPECT_EQ(again.left, 70);
  EXPECT_EQ(again.top, 80);
  EXPECT_EQ(again.right - again.left, moved.right - moved.left);
  EXPECT_EQ(again.bottom - again.top, moved.bottom - moved.top);

  // Opened with a rectangle, the rectangle holds (and replaces the open dialog).
  const HWND previous = factory.windows.back();
  const RECT given{5, 6, 305, 156};
  // The dialog being replaced writes its own place into its record as it closes, and the rectangle
  // given here must still win over it.
  ASSERT_EQ(Show(u"https://x.org/", &given, &kKey, 0x2000), S_OK);
  EXPECT_FALSE(IsWindow(previous));
  again = ClientOnScreen(factory.windows.back());
  EXPECT_EQ(again.left, 5);
  EXPECT_EQ(again.top, 6);
  EXPECT_EQ(again.right, 305);
  EXPECT_EQ(again.bottom, 156);
}

TEST_F(BrowserWindowsTest, KeyedQueriesOnOpenClosedAndUnknownKeys) {
  ASSERT_EQ(Show(u"https://x.org/", nullptr, &kKey, 0), S_OK);
  const HWND frame = factory.windows.back();
  RECT rect{};
  EXPECT_EQ(app->IsBrowserWindowOpen(&kKey), S_OK);
  EXPECT_EQ(app->GetBrowserWindowRect(&kKey, &rect), S_OK);
  RECT expected{};
  // The query returns the outer window rectangle, not the corner with client size that
  // ClientOnScreen uses.
  GetWindowRect(frame, &expected);
  EXPECT_EQ(rect.left, expected.left);
  EXPECT_EQ(rect.bottom, expected.bottom);
  factory.log.clear();
  EXPECT_EQ(app->SetBrowserWindowContent(S(u"page2").AsInterface(), nullptr, &kKey), S_OK);
  // A null title is passed on as an empty one: SetTitle is still called.
  EXPECT_EQ(factory.log, (std::vector<std::u16string>{u"navigate page2", u"title "}));
  EXPECT_EQ(app->RefreshBrowserWindow(&kKey), S_OK);

  // The user closes it.
  DestroyWindow(frame);
  EXPECT_EQ(app->IsBrowserWindowOpen(&kKey), S_FALSE);
  // On a closed key the calls differ. New content gives E_INVALIDARG and the rectangle E_FAIL,
  // while refreshing and closing have nothing to do and return S_OK.
  EXPECT_EQ(app->SetBrowserWindowContent(S(u"p").AsInterface(), nullptr, &kKey), E_INVALIDARG);
  EXPECT_EQ(app->GetBrowserWindowRect(&kKey, &rect), E_FAIL);
  EXPECT_EQ(app->RefreshBrowserWindow(&kKey), S_OK);
  EXPECT_EQ(app->CloseBrowserWindow(&kKey), S_OK);
  EXPECT_EQ(app->IsBrowserWindowOpen(&kOther), S_FALSE);
  EXPECT_EQ(app->GetBrowserWindowRect(&kOther, &rect), E_FAIL);

  // CloseBrowserWindow closes an open one.
  ASSERT_EQ(Show(u"https://x.org/", nullptr, &kOther, 0x2000), S_OK);
  EXPECT_EQ(app->CloseBrowserWindow(&kOther), S_OK);
  EXPECT_FALSE(IsWindow(factory.windows.back()));

  EXPECT_EQ(app->IsBrowserWindowOpen(nullptr), E_INVALIDARG);
  EXPECT_EQ(app->SetBrowserWindowContent(nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(app->GetBrowserWindowRect(nullptr, &rect), E_INVALIDARG);
  EXPECT_EQ(app->GetBrowserWindowRect(&kKey, nullptr), E_INVALIDARG);
  EXPECT_EQ(app->CloseBrowserWindow(nullptr), E_INVALIDARG);
  EXPECT_EQ(app->RefreshBrowserWindow(nullptr), E_INVALIDARG);
}

TEST_F(BrowserWindowsTest, TheApplicationGoingClosesItsWindows) {
  ASSERT_EQ(Show(u"https://x.org/", nullptr, &kKey, 0), S_OK);
  // This dialog has no key, so no keyed call could find it; the application has to keep track of
  // it in another way to close it.
  ASSERT_EQ(Show(u"https://x.org/", nullptr, nullptr, 0x2000), S_OK);
  // TearDown checks every window is gone once the application object is.
}

}  // namespace
