// The HTML frame and dialog shown by the application from a TAR archive, driven by real
// input: titles, local and web links, page links reaching the document's script sink, Esc in
// modal and modeless dialogs, the sizing border, a destroyed frame leaving the message loop
// alone, and notifications from other children ignored.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/htmlwindows.h"
#include "config/tests/apphost.h"
#include "config/vekapplication.h"
#include "framework/testing/documentstub.h"
#include "platform/base/utf16.h"
#include "platform/com/oleauto.h"
#include "platform/controls/htmlview.h"
#include "platform/gdi/htmldocument.h"
#include "platform/kernel/shell.h"
#include "platform/testing/gdi_canvas.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/win/win.h"

namespace {

// The data holds zero bytes, so its length must come from sizeof; treated as a C string it would
// end early.
const char kGif[] =
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
    "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";

// Both the view and ClickLink lay out this text, so a link's place is found without asking the
// view. The &amp; in the pair link is read as &, which is why the tests look for
// "qvpage:pair?n=key&t=value".
const char kIndex[] =
    "<html><head><title>Help Start</title></head><body><h1>Help</h1>"
    "<table border=1><tr><td>one</td><td><img src=\"pic.png\"></td>"
    "<td><img src=\"dot.gif\"></td></tr></table>"
    "<p><a href=\"next.html\">next page</a></p>"
    "<p><a href=\"https://example.org/more\">web page</a></p>"
    "<p><a href=\"qvpage:text?t=first\">first</a></p>"
    "<p><a href=\"qvpage:pair?n=key&amp;t=value\">pair</a></p>"
    "<p><a href=\"qvpage:text?t=second\">second</a></p>"
    "<p><a href=\"qvpage:close-document\">close document</a></p>"
    "<p><a href=\"qvpage:close\">close window</a></p></body></html>";

// Records what the page hands over.
class Sink : public qv::ImmortalObject<IScriptManager> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IScriptManager>(this, iid, out);
  }
  STDMETHODIMP TakeOverMacros(DWORD, IStorage *, IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP GetScripts(IScriptList **) override { return E_NOTIMPL; }
  STDMETHODIMP PlayMacro(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP MakeMessage(DWORD, BSTR, IMessage **) override { return E_NOTIMPL; }
  STDMETHODIMP ShowProgress(DWORD, DWORD, DWORD, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP HideProgress(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP IsStopRequested() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
  STDMETHODIMP GetServices(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP IsBusy() override { return E_NOTIMPL; }
  STDMETHODIMP TakeText(BSTR text, DWORD flags) override {
    // The flags are logged as one character, which reads as a digit for 0 to 9: text "first" with
    // flags 1 becomes "text first 1".
    log.push_back(u"text " + std::u16string(text) + u" " + char16_t(u'0' + flags));
    return S_OK;
  }
  STDMETHODIMP TakeNamedText(DWORD a, BSTR name, BSTR text, DWORD b, DWORD c) override {
    // The three numbers follow the pair in the order a, b, c. For key and value with 0, 1 and 0
    // the entry is "pair key=value 010".
    log.push_back(u"pair " + std::u16string(name) + u"=" + std::u16string(text) + u" " +
                  char16_t(u'0' + a) + char16_t(u'0' + b) + char16_t(u'0' + c));
    return S_OK;
  }
  std::vector<std::u16string> log;
};

class Document : public fwtest::DocumentStub {
 public:
  STDMETHODIMP GetClassHandler(DWORD, IUnknown **handler, void *) override {
    *handler = static_cast<IScriptManager *>(&sink);
    return S_OK;
  }
  // Closing is only counted, so the same document can serve further links and the test can tell
  // one request from two.
  STDMETHODIMP Close() override {
    ++closed;
    return S_OK;
  }
  Sink sink;
  int closed = 0;
};

using Host = config_testing::Host;

// Names the window that Show opens by default, so that SetBrowserWindowContent and
// IsBrowserWindowOpen can address it later. Windows shown with a null key are found by their title
// instead.
constexpr GUID kKey = {0x22222222, 0x3333, 0x4444, {5, 5, 5, 5, 5, 5, 5, 5}};

class HtmlWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ATL::CComObject<VEKApplication>::CreateInstance(&made), S_OK);
    // The new object has no references until this call, so app owns it and made is only a second,
    // raw view of it.
    made->QueryInterface(IID_IVEKApplication, reinterpret_cast<void **>(&app.p));
    made->SetUp(&host);
    made->SetBrowserWindowFactory(&factory);
    // Addresses meant for the system's browser are recorded here instead, and true reports them as
    // opened. The handler captures the fixture, so TearDown has to take it out again.
    qv::SetShellOpenHandler([this](const std::string &target) {
      opened.push_back(target);
      return true;
    });
    const std::string tree = dir.File("tree");
    std::filesystem::create_directories(tree);
    Write(tree + "/index.html", kIndex);
    Write(tree + "/next.html", "<html><head><title>Next</title></head><body>next</body></html>");
    // The length leaves out the terminator that the compiler adds to the literal but keeps the
    // zero bytes inside the data.
    Write(tree + "/dot.gif", std::string(kGif, sizeof kGif - 1));
    {
      qv::testing::GdiCanvas canvas(24, 24, RGB(0, 128, 255));
      ASSERT_TRUE(canvas.SavePng(tree + "/pic.png"));
    }
    archive = dir.File("help.tar");
    ASSERT_EQ(std::system(("tar --format=ustar -C '" + tree + "' -cf '" + archive +
                           "' index.html next.html dot.gif pic.png")
                              .c_str()),
              0);
  }
  void TearDown() override {
    // The application goes first, while the handler, factory, host and document it was given still
    // exist. The window system is reset last.
    app.Release();
    qv::SetShellOpenHandler(nullptr);
    qv::testing::ResetWindowSystem();
  }
  static void Write(const std::string &path, const std::string &data) {
    std::ofstream(path, std::ios::binary) << data;
  }
  // Passing nullptr as the key is different from leaving it out: the default is kKey, while
  // nullptr opens a window that has no key.
  HRESULT Show(const std::string &page, const char16_t *title, DWORD flags,
               const GUID *key = &kKey) {
    return app->ShowBrowserWindow(ZEL::String::FromUtf8(page).AsInterface(),
                                  ZEL::String(title).AsInterface(), nullptr, key, flags);
  }
  HWND Frame() { return qv::testing::FindWindowByText(nullptr, u"QvHTMLFrame", nullptr); }
  static HWND ViewIn(HWND window) {
    return qv::testing::FindWindowByText(window, WC_QVHTMLVIEW, nullptr);
  }
  static std::u16string TextOf(HWND window) {
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
  }
  // Clicks the link of the index page in the view (laid out the same way, with its images).
  void ClickLink(HWND view, const std::u16string &href) {
    // A second document gets the same HTML and the same width as the view, so a point found in it
    // is the same point in the view. This holds only while the view shows the index page
    // unscrolled; callers navigate back to it before the next click.
    qv::gdi::HtmlDocument doc;
    const std::string tree = dir.File("tree/");
    doc.SetResourceCallback([tree](const std::u16string &address, std::string *bytes, auto *) {
      std::ifstream in(tree + qv::Utf16ToUtf8(address.substr(15)), std::ios::binary);
      bytes->assign(std::istreambuf_iterator<char>(in), {});
      // A file that can't be opened yields no bytes, and the false result reports the resource as
      // not found.
      return !bytes->empty();
    });
    doc.SetHtml(qv::Utf8ToUtf16(kIndex), u"http://qvpages/index.html");
    RECT c{};
    GetClientRect(view, &c);
    // The width decides where lines break, so it is taken from the real view and not fixed.
    doc.Layout(c.right);
    // Rows are searched from the top and each from the left, so the first hit is on the link's
    // upper edge. The click goes two pixels further in each direction to land inside it.
    for (int y = 0; y < 2000; ++y)
      for (int x = 0; x < c.right; ++x)
        if (doc.AnchorAt(x, y) == href) {
          // The point must be in the visible part of the view. With a client height of 200, a link
          // found at 198 fails because 200 is not below 200. The assertion leaves only this
          // helper; the test goes on.
          ASSERT_LT(y + 2, c.bottom) << "link below the view";
          qv::testing::ClickAt(view, {x + 2, y + 2});
          return;
        }
    ADD_FAILURE() << "no link " << qv::Utf16ToUtf8(href);
  }

  qv::testing::ScopedKernelFolders folders;
  qv::testing::ScopedTempDir dir;
  std::string archive;
  Host host;
  Document document;
  // Whatever window asks for a document gets the fixture's own, so its log and close count cover
  // every window of the test.
  VEK::HtmlWindowFactory factory{[this] { return CComPtr<IDocument>(&document); }};
  ATL::CComObject<VEKApplication> *made = nullptr;
  CComPtr<IVEKApplication> app;
  std::vector<std::string> opened;
};

TEST_F(HtmlWindowsTest, FrameTitlesAndLinks) {
  // The empty title lets the frame take the page's title, and an archive path without a "|page"
  // part opens index.html.
  ASSERT_EQ(Show(archive, u"", 0x80000000), S_OK);
  HWND frame = Frame();
  ASSERT_TRUE(frame);
  // Masking first asks only that these bits are set; other style bits may have either value.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(frame, GWL_STYLE)) & 0x06CF0000u, 0x06CF0000u);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(frame, GWL_EXSTYLE)) & 0x00040100u, 0x00040100u);
  EXPECT_NE(SendMessageW(frame, WM_GETICON, ICON_BIG, 0), 0);
  HWND view = ViewIn(frame);
  ASSERT_TRUE(view);
  EXPECT_EQ(qv::controls::HtmlViewAddress(view), u"http://qvpages/index.html");
  EXPECT_EQ(TextOf(frame), u"Help Start");
  RECT client{}, area{};
  GetClientRect(frame, &client);
  GetClientRect(view, &area);
  EXPECT_EQ(area.right, client.right);
  EXPECT_EQ(area.bottom, client.bottom);

  ClickLink(view, u"next.html");
  EXPECT_EQ(qv::controls::HtmlViewAddress(view), u"http://qvpages/next.html");
  EXPECT_EQ(TextOf(frame), u"Next");
  // The previous click left the view on next.html, while ClickLink computes positions for the
  // index page.
  qv::controls::HtmlViewNavigate(view, u"http://qvpages/index.html");
  ClickLink(view, u"https://example.org/more");
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/more"});
  EXPECT_EQ(qv::controls::HtmlViewAddress(view), u"http://qvpages/index.html");

  // A frame given a title keeps it; the page address changes through the key.
  ASSERT_EQ(Show(archive + "|next.html", u"Given", 0x80000000, nullptr), S_OK);
  // Two frames of the same class are open now, so Frame() could return either one; the title tells
  // them apart.
  HWND titled = nullptr;
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (TextOf(w) == u"Given") titled = w;
  ASSERT_TRUE(titled);
  EXPECT_EQ(qv::controls::HtmlViewAddress(ViewIn(titled)), u"http://qvpages/next.html");
  // The key belongs to the first frame, so that one is renamed and navigated, although the titled
  // frame was opened later.
  EXPECT_EQ(app->SetBrowserWindowContent(ZEL::String(u"http://qvpages/next.html").AsInterface(),
                                         ZEL::String(u"Renamed").AsInterface(), &kKey),
            S_OK);
  EXPECT_EQ(TextOf(frame), u"Renamed");
  EXPECT_EQ(qv::controls::HtmlViewAddress(view), u"http://qvpages/next.html");

  // Destroying a frame does not end the message loop.
  DestroyWindow(frame);
  EXPECT_EQ(app->IsBrowserWindowOpen(&kKey), S_FALSE);
  // A PostQuitMessage during the frame's destruction would show up here as WM_QUIT. The filter
  // looks for nothing else, and PM_NOREMOVE leaves the queue as it is.
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(HtmlWindowsTest, PageLinksReachTheDocumentOnlyFromServedPages) {
  ASSERT_EQ(Show(archive, u"", 0x80000000), S_OK);
  HWND frame = Frame();
  HWND view = ViewIn(frame);
  ASSERT_TRUE(view);
  ClickLink(view, u"qvpage:text?t=first");
  ClickLink(view, u"qvpage:pair?n=key&t=value");
  ClickLink(view, u"qvpage:text?t=second");
  EXPECT_EQ(document.sink.log, (std::vector<std::u16string>{u"text first 1", u"pair key=value 010",
                                                            u"text second 1"}));
  ClickLink(view, u"qvpage:close-document");
  EXPECT_EQ(document.closed, 1);

  // Another child's notifications change nothing.
  HWND other =
      CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 10, 10, frame, nullptr, nullptr, nullptr);
  // A marker title: if a notification were taken for one from the view, the frame could replace it
  // with the page's title.
  SetWindowTextW(frame, u"Kept");
  // The handle in lParam is the other child's, so the frame has to judge a notification by its
  // sender and not by its code alone.
  SendMessageW(frame, WM_COMMAND, MAKEWPARAM(0, 2), reinterpret_cast<LPARAM>(other));
  SendMessageW(frame, WM_COMMAND, MAKEWPARAM(0, 6), reinterpret_cast<LPARAM>(other));
  SendMessageW(frame, WM_COMMAND, MAKEWPARAM(0, 7), reinterpret_cast<LPARAM>(other));
  DestroyWindow(other);
  // Anything the notifications had posted is handled before the checks, so a delayed close would
  // be noticed too.
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(TextOf(frame), u"Kept");
  EXPECT_EQ(document.closed, 1);
  EXPECT_TRUE(IsWindow(frame));

  // The same page read from a file hands nothing over.
  document.sink.log.clear();
  // The markup is the same as in the archive; only the address differs. That makes the address of
  // the page the one thing that decides whether its links are obeyed.
  Write(dir.File("index.html"), kIndex);
  qv::controls::HtmlViewNavigate(view, qv::Utf8ToUtf16(dir.File("index.html")));
  ClickLink(view, u"qvpage:text?t=first");
  ClickLink(view, u"qvpage:close-document");
  ClickLink(view, u"qvpage:close");
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(document.sink.log.empty());
  EXPECT_EQ(document.closed, 1);
  EXPECT_TRUE(IsWindow(frame));

  // From the served page, close shuts this window.
  qv::controls::HtmlViewNavigate(view, u"http://qvpages/index.html");
  // The same link in the same frame did nothing a moment ago, so closing now depends on the page
  // alone.
  ClickLink(view, u"qvpage:close");
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(frame));
}

// Esc in a modal dialog, checked from inside its loop.
HWND g_modal = nullptr;
DWORD g_modalStyle = 0;
// If the dialog is not there yet, the early return leaves the timer running and the next tick
// tries again. The timer is killed only once the window has been found.
void OnModalTimer(HWND, UINT, UINT_PTR id, DWORD) {
  g_modal = qv::testing::FindWindowByText(nullptr, nullptr, u"Modal help");
  if (!g_modal) return;
  KillTimer(nullptr, id);
  // The style has to be read before Esc goes in, because the window no longer exists when the
  // modal call returns.
  g_modalStyle = static_cast<DWORD>(GetWindowLongW(g_modal, GWL_STYLE));
  // The dialog's own loop takes the keys.
  qv::win::InjectKey(VK_ESCAPE, true);
  qv::win::InjectKey(VK_ESCAPE, false);
}

TEST_F(HtmlWindowsTest, EscapeEndsAModalDialogAndDestroysAModelessOne) {
  // The flags are 0x80004000 in the first round and 0x80004800 in the second, and only the second
  // may have a sizing border.
  for (DWORD resizable : {0u, 0x0800u}) {
    SCOPED_TRACE(resizable);
    // Without this reset, the handle from the first round would satisfy the check below even if
    // the second dialog never appeared.
    g_modal = nullptr;
    // The timer must be set before Show, which does not return until the dialog has been closed.
    SetTimer(nullptr, 0, 0, &OnModalTimer);
    ASSERT_EQ(Show(archive, u"Modal help", 0x80004000 | resizable, nullptr), S_OK);
    ASSERT_TRUE(g_modal);
    EXPECT_FALSE(IsWindow(g_modal));
    EXPECT_EQ((g_modalStyle & WS_THICKFRAME) != 0, resizable != 0);
  }

  ASSERT_EQ(Show(archive, u"Modeless help", 0x80002000), S_OK);
  HWND dialog = qv::testing::FindWindowByText(nullptr, nullptr, u"Modeless help");
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(GetWindowLongW(dialog, GWL_STYLE) & WS_THICKFRAME);
  HWND view = ViewIn(dialog);
  ASSERT_TRUE(view);
  // With the focus in the child view, Esc first arrives as a message for the view, not for the
  // dialog, and still has to close the dialog.
  SetFocus(view);
  // The host's loop passes the dialog's keys through IsDialogMessage.
  qv::win::InjectKey(VK_ESCAPE, true);
  qv::win::InjectKey(VK_ESCAPE, false);
  MSG msg{};
  // Esc destroys the dialog in the middle of this loop. IsWindow is therefore asked for every
  // message, and those left over are dispatched in the usual way.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (!IsWindow(dialog) || !IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(app->IsBrowserWindowOpen(&kKey), S_FALSE);
}

// The control is made with the one reference its creator gets: the last release ends it and
// its view.
TEST(BrowserControl, TheCreatorsReleaseEndsTheControlAndItsView) {
  // A class name can be registered once per process, so the static keeps the atom when the test is
  // repeated.
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BrowserControlParent";
    return RegisterClassW(&wc);
  }();
  ASSERT_NE(atom, 0);
  HWND parent = CreateWindowExW(0, u"BrowserControlParent", u"", WS_OVERLAPPEDWINDOW, 0, 0, 300,
                                200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(parent);
  IZELBrowserControl *control = nullptr;
  ASSERT_EQ(ZEL::BrowserControlClassObject()->CreateControl(kBrowserControlCreateFlags, parent,
                                                            nullptr, nullptr, &control),
            S_OK);
  ASSERT_NE(control, nullptr);
  HWND view = nullptr;
  {
    // This interface pointer holds a reference of its own. The block drops it before the Release
    // below, which would otherwise return 1 and leave the view open.
    CComPtr<IZELBrowserControlWindow> face;
    ASSERT_EQ(
        control->QueryInterface(IID_IZELBrowserControlWindow, reinterpret_cast<void **>(&face.p)),
        S_OK);
    face->GetWindow(&view);
  }
  EXPECT_TRUE(IsWindow(view));
  EXPECT_EQ(control->Release(), 0u);
  EXPECT_FALSE(IsWindow(view));
  // The parent goes only after the view was seen to be gone; destroying it earlier would take the
  // child view along and prove nothing about the release.
  DestroyWindow(parent);
}

}  // namespace

namespace {

// The help page in a frame and in a modeless dialog, as shown, scrolled by the wheel and by
// keys, against reference pictures, at 96 and 144 DPI.
TEST_F(HtmlWindowsTest, HelpPagePictures) {
  // A fixed 400 by 250 window, since the pictures are compared at the size they were taken.
  const RECT rect{20, 20, 420, 270};
  struct Case {
    const char *name;
    DWORD flags;
    const char16_t *title;
  } cases[] = {{"htmlframe", 0x80000000, u"Frame help"},
               {"htmldialog", 0x80002000, u"Dialog help"}};
  for (UINT dpi : {96u, 144u}) {
    // The 96 DPI round runs first with the default setup. The changes made here are process-wide
    // and stay in force until the end of the test.
    if (dpi != 96) {
      SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE);
      const qv::win::MonitorConfig monitor{RECT{0, 0, 1200, 900}, RECT{0, 0, 1200, 860}, dpi};
      qv::win::SetMonitors(&monitor, 1);
    }
    // The suffix comes after the step's name: the wheel picture of the frame at 144 DPI is
    // "htmlframe_wheel_144.png", at 96 DPI "htmlframe_wheel.png".
    const std::string suffix = dpi == 96 ? "" : "_" + std::to_string(dpi);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + suffix);
      ASSERT_EQ(app->ShowBrowserWindow(ZEL::String::FromUtf8(archive).AsInterface(),
                                       ZEL::String(c.title).AsInterface(), &rect, nullptr, c.flags),
                S_OK);
      HWND window = qv::testing::FindWindowByText(nullptr, nullptr, c.title);
      ASSERT_TRUE(window);
      HWND view = ViewIn(window);
      ASSERT_TRUE(view);
      EXPECT_EQ(GetDpiForWindow(view), dpi);
      auto compare = [&](const std::string &name) {
        // The window, its frame and its children are painted anew at once, so the comparison
        // doesn't depend on what had been drawn before.
        RedrawWindow(window, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        qv::testing::PumpUntilIdle();
        const std::string ref =
            std::string(QV_SOURCE_DIR) + "/config/tests/data/" + name + suffix + ".png";
        // An empty result means that the pictures match; otherwise the text appears in the failure
        // message.
        EXPECT_EQ(
            qv::testing::CompareSurfaceWithReference(window, ref, "qv-config-" + name + suffix),
            "");
      };
      compare(c.name);
      // A negative wheel delta scrolls towards the end of the page, here by one notch.
      qv::testing::MouseAt(qv::win::MouseEvent::Wheel, view, {100, 100}, -WHEEL_DELTA);
      qv::testing::PumpUntilIdle();
      compare(std::string(c.name) + "_wheel");
      // The view is not scrolled back first, so the "_keys" picture shows the wheel step and the
      // Down key added together.
      SetFocus(view);
      qv::win::InjectKey(VK_DOWN, true);
      qv::win::InjectKey(VK_DOWN, false);
      qv::testing::PumpUntilIdle();
      compare(std::string(c.name) + "_keys");
      DestroyWindow(window);
    }
  }
  // Both settings outlive the fixture, so they are put back for the tests that follow.
  qv::win::ResetMonitors();
  SetProcessDpiAwareness(PROCESS_DPI_UNAWARE);
}

}  // namespace
