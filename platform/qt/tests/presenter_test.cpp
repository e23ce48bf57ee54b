// The presenter under Qt's offscreen platform: desktop events in, window-system messages out.
#include <gtest/gtest.h>

#include <QtGui/qevent.h>
#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtDBus/QDBusConnection>
#include <QtWidgets/QSystemTrayIcon>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <functional>
#include <thread>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/metafile.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/qt/internal.h"
#include "platform/qt/keymap.h"
#include "platform/qt/mime.h"
#include "platform/qt/presenter.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/win/desktopclipboard.h"
#include "platform/win/win.h"

namespace {

// One message as RecProc received it, copied by value. The lParam may point at data that lives
// only while the message is handled, as the rectangle of WM_SIZING does, so tests compare it as a
// number and don't follow it later.
struct Logged {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Shared by every window of the recording class, in order of arrival, so a test with several
// windows can check the order between them. Tests clear it just before the step whose messages
// they count.
std::vector<Logged> g_log;
// Answers of WM_QUERYENDSESSION by window (TRUE when absent).
std::vector<std::pair<HWND, BOOL>> g_refuse;
// Text rendered on WM_RENDERFORMAT.
const char16_t *g_render = u"rendered later";
// Whether the last WM_RENDERFORMAT was a read made for another program.
bool g_renderedForDesktop = false;

// Only the messages listed here reach g_log; the rest are still handled, but Of can't see them. A
// test that expects a message, or its absence, proves something only if the message is in this
// list: WM_RBUTTONDBLCLK, for one, is not.
bool Logs(UINT m) {
  switch (m) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_SIZING:
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
    case WM_RENDERFORMAT:
    case WM_TIMER:
    case WM_APP:
    case WM_USER:
    case WM_SYSCOMMAND:
    case WM_SYSCOLORCHANGE:
      return true;
    default:
      return false;
  }
}

LRESULT RecProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Logged before it is handled, so the entry is there even when the handling destroys the window,
  // as SC_CLOSE does, or runs a loop of its own, as a frame press does. Nested messages then
  // follow the one that caused them.
  if (Logs(msg)) g_log.push_back({hwnd, msg, wParam, lParam});
  switch (msg) {
    case WM_QUERYENDSESSION:
      for (auto &r : g_refuse)
        if (r.first == hwnd) return r.second;
      return TRUE;
    case WM_ENDSESSION:
      return 0;
    case WM_RENDERFORMAT: {
      // Has to be read here, while the request is running: the flag is down again once the read is
      // over, which the clipboard test also checks.
      g_renderedForDesktop = qv::win::ClipboardReadForDesktop();
      // Counts the terminating null: "rendered later" has 14 characters, so n is 15 and the block
      // 30 bytes. The text is UTF-16 whatever format is asked for, so the only format a test may
      // promise with this procedure is CF_UNICODETEXT.
      size_t n = std::char_traits<char16_t>::length(g_render) + 1;
      HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n * 2);
      std::memcpy(GlobalLock(h), g_render, n * 2);
      GlobalUnlock(h);
      // By the Win32 rule an owner answering WM_RENDERFORMAT sets the data without opening the
      // clipboard, which the reader has open. The block belongs to the clipboard afterwards, so it
      // is not freed here.
      SetClipboardData(static_cast<UINT>(wParam), h);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      HBRUSH b = CreateSolidBrush(RGB(200, 30, 60));
      FillRect(dc, &r, b);
      DeleteObject(b);
      // The inner block gives rows and columns that differ from the background, so an image shown
      // at a shifted position differs from the surface. A single flat colour would hide such a
      // shift.
      RECT inner{10, 10, 40, 30};
      FillRect(dc, &inner, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      // Tests depend on the default handling: it carries out SC_CLOSE, runs the size loop after a
      // press on the frame and picks the class cursor on WM_SETCURSOR.
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// The class is registered once per process and shared by all tests, so a change to the class
// itself, such as its cursor, lasts into later tests unless it is undone.
void RegisterRec() {
  static bool done = false;
  if (done) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // Without this style the second quick press would arrive as another WM_LBUTTONDOWN and no
  // WM_LBUTTONDBLCLK would be made.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = RecProc;
  wc.lpszClassName = reinterpret_cast<LPCWSTR>(u"QvPresenterRec");
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassExW(&wc);
  done = true;
}

// Runs the window system's queue and the desktop's events until pred holds (bounded).
template <class Pred>
bool PumpUntil(Pred pred, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  // The condition is tested before anything is pumped, so one that holds already returns at once
  // with no message handled. The time limit is checked only between rounds: a dispatched message
  // that runs its own loop is not cut short by it.
  while (!pred()) {
    if (t.elapsed() > ms) return false;
    MSG m;
    // With no window or range given, this takes every message of the thread, WM_QUIT included, and
    // would lose it. A test that waits for WM_QUIT needs a loop of its own.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The condition never holds, so this runs both queues for a little over 60 ms and ignores the
// result. It serves where there is nothing definite to wait for, such as showing that no further
// message comes.
void Pump() {
  PumpUntil([] { return false; }, 60);
}

class PresenterTest : public ::testing::Test {
 protected:
  // Runs before the first test of the suite, since SetUp and the tests need the desktop
  // application and its screens to be there. The suite leaves the presenter installed for the
  // tests that follow.
  static void SetUpTestSuite() { qv::qt::InstallPresenter(); }

  void SetUp() override {
    RegisterRec();
    g_log.clear();
    g_refuse.clear();
  }
  void TearDown() override {
    // Windows go first, then the clipboard and the tray. The pump at the end lets whatever these
    // resets queued run now, not amid the messages that the next test counts.
    qv::testing::ResetWindowSystem();
    qv::win::ResetClipboard();
    qv::win::ResetTray();
    Pump();
  }

  // A shown window and its desktop window, exposed.
  HWND Open(DWORD style = WS_OVERLAPPEDWINDOW, RECT r = {100, 100, 400, 300}) {
    // The rectangle holds edges while the call takes a size: the default {100, 100, 400, 300}
    // makes a window 300 wide and 200 high.
    HWND h = CreateWindowExW(
        0, reinterpret_cast<LPCWSTR>(u"QvPresenterRec"), reinterpret_cast<LPCWSTR>(u"rec"), style,
        r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
    UpdateWindow(h);
    // A desktop window may not exist yet, hence the null test. EXPECT is used because ASSERT can't
    // return from a function with a result; after a timeout the test goes on with the handle.
    EXPECT_TRUE(PumpUntil([h] {
      QWindow *w = qv::qt::detail::DesktopWindowFor(h);
      return w && w->isExposed();
    }));
    // Messages that follow from showing the window are run and then dropped, so a test starts with
    // an empty log. Opening a second window therefore also forgets what the first one logged.
    Pump();
    g_log.clear();
    return h;
  }

  // Null while the window has no desktop window. The pointer is the desktop's and must be fetched
  // again after its window is destroyed.
  static QWindow *Desk(HWND h) { return qv::qt::detail::DesktopWindowFor(h); }

  // The global (logical) position of a point in hwnd's client area.
  static QPointF Global(HWND h, POINT client) {
    // The parameter is a copy, turned into screen pixels in place. Qt counts in logical units, so
    // at a ratio of 2 the screen pixel 300 becomes 150.
    ClientToScreen(h, &client);
    qreal dpr = Desk(h)->devicePixelRatio();
    return QPointF(client.x / dpr, client.y / dpr);
  }

  static void SendMouse(HWND h, QEvent::Type type, POINT client, Qt::MouseButton b,
                        Qt::MouseButtons held) {
    QWindow *w = Desk(h);
    QPointF g = Global(h, client);
    // The button is the one that changed, and held is the state after the event: a press names the
    // button in both, a release passes NoButton as held. The event is handled before sendEvent
    // returns, but the resulting messages wait until the queue is pumped.
    QMouseEvent e(type, w->mapFromGlobal(g), g, b, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  }

  // Picks by number, both ends included, so a range also takes in the messages numbered between
  // its ends: WM_LBUTTONDOWN to WM_XBUTTONDBLCLK spans WM_MOUSEWHEEL. The result is a copy, so the
  // log may be cleared afterwards.
  static std::vector<Logged> Of(UINT lo, UINT hi) {
    std::vector<Logged> v;
    for (auto &l : g_log)
      if (l.msg >= lo && l.msg <= hi) v.push_back(l);
    return v;
  }
};

TEST_F(PresenterTest, ScreensBecomeMonitorsAtTheirPixelRatio) {
  QScreen *s = QGuiApplication::primaryScreen();
  ASSERT_NE(s, nullptr);
  POINT origin{0, 0};
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &mi));
  qreal dpr = s->devicePixelRatio();
  // Qt's geometry is logical and the monitor's rectangle is in pixels, so the ratio is applied
  // before comparing. The system DPI follows the same ratio: 96 at 1, 144 at 1.5.
  EXPECT_EQ(mi.rcMonitor.right - mi.rcMonitor.left, std::lround(s->geometry().width() * dpr));
  EXPECT_EQ(GetDpiForSystem(), static_cast<UINT>(std::lround(96 * dpr)));
}

TEST_F(PresenterTest, ShownWindowShowsItsSurfacePixelForPixel) {
  HWND h = Open();
  QWindow *w = Desk(h);
  RECT r;
  GetWindowRect(h, &r);
  // Compares Qt's logical geometry with screen pixels without dividing, so this check needs a
  // pixel ratio of 1.
  EXPECT_EQ(w->geometry(), QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
  QImage shown = w->screen()
                     ->grabWindow(w->winId())
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  qv::win::SurfaceView s = qv::win::GetSurface(h);
  ASSERT_EQ(shown.size(), QSize(s.width, s.height));
  int diff = 0;
  // Compared row by row because the two images may pad their rows differently: stride is the
  // surface's distance between rows, while only width * 4 bytes of each hold pixels. The sum
  // counts differing rows, not pixels.
  for (int y = 0; y < s.height; ++y)
    diff += std::memcmp(shown.constScanLine(y),
                        reinterpret_cast<const uint8_t *>(s.pixels) + y * s.stride,
                        static_cast<size_t>(s.width) * 4) != 0;
  EXPECT_EQ(diff, 0);
  // Later painting reaches the desktop too.
  HDC dc = GetDC(h);
  RECT cell{0, 0, 5, 5};
  FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ReleaseDC(h, dc);
  POINT p{2, 2};
  ClientToScreen(h, &p);
  // Painting reaches the desktop only when events run, so the image is grabbed again in each
  // round. The point is on the screen; taking away the window's corner gives its place in the
  // image, which includes the frame.
  ASSERT_TRUE(PumpUntil([&] {
    QImage img = w->screen()->grabWindow(w->winId()).toImage();
    return img.pixel(p.x - r.left, p.y - r.top) == qRgb(255, 255, 255);
  }));
  ShowWindow(h, SW_HIDE);
  EXPECT_TRUE(PumpUntil([w] { return !w->isVisible(); }));
}

// A maximised window's borders lie beyond its monitor: the desktop window holds the part on
// the monitor, from the surface's matching corner, and the pointer lands where the window
// system has it.
TEST_F(PresenterTest, MaximisedWindowShowsThePartOnItsMonitor) {
  HWND h = Open();
  ShowWindow(h, SW_MAXIMIZE);
  UpdateWindow(h);
  RECT r;
  GetWindowRect(h, &r);
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &mi));
  ASSERT_LT(r.left, mi.rcMonitor.left);  // the borders hang over the edges
  QWindow *w = Desk(h);
  // The part of the window inside the monitor. The bottom is the smaller of the two edges because
  // a maximised window may end above the monitor's bottom, and then the desktop window has to be
  // that much shorter.
  const QRect onMonitor(mi.rcMonitor.left, mi.rcMonitor.top,
                        mi.rcMonitor.right - mi.rcMonitor.left,
                        std::min(r.bottom, mi.rcMonitor.bottom) - mi.rcMonitor.top);
  ASSERT_TRUE(PumpUntil([&] { return w->geometry() == onMonitor && w->isExposed(); }));
  HDC dc = GetDC(h);
  RECT cell{0, 0, 6, 6};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &cell, red);
  DeleteObject(red);
  ReleaseDC(h, dc);
  POINT p{2, 2};
  ClientToScreen(h, &p);
  // The image begins at the monitor's corner, not the window's, so the monitor's corner is taken
  // away here. With a border of 8 pixels outside, say, image column 0 is surface column 8.
  ASSERT_TRUE(PumpUntil([&] {
    QImage img = w->screen()->grabWindow(w->winId()).toImage();
    return img.pixel(p.x - mi.rcMonitor.left, p.y - mi.rcMonitor.top) == qRgb(255, 0, 0);
  }));
  g_log.clear();
  SendMouse(h, QEvent::MouseButtonPress, POINT{3, 4}, Qt::LeftButton, Qt::LeftButton);
  Pump();
  auto downs = Of(WM_LBUTTONDOWN, WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  // The same client point must come back. Were the hidden border left out or counted twice on the
  // way in, it would be off by the border's width.
  EXPECT_EQ(downs[0].lParam, MAKELPARAM(3, 4));
  SendMouse(h, QEvent::MouseButtonRelease, POINT{3, 4}, Qt::LeftButton, Qt::NoButton);
  // Restored, the window is shown whole again.
  ShowWindow(h, SW_RESTORE);
  GetWindowRect(h, &r);
  EXPECT_TRUE(PumpUntil([&] {
    return w->geometry() == QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }));
}

// A child that paints its update area in a new colour each time, so that an area shown
// from an older paint differs.
LRESULT TileProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Shared by all tiles, so no two paints in a row have the same colour, even in different
  // children. The first paint gives red 37 and green 71, the second 74 and 142; the remainder
  // keeps each within 0 to 255.
  static int paints = 0;
  switch (msg) {
    case WM_ERASEBKGND:
      // Claims the erasing as done, so the area gets its colour from WM_PAINT alone.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      ++paints;
      HBRUSH b = CreateSolidBrush(RGB(paints * 37 % 256, paints * 71 % 256, 90));
      RECT r;
      GetClientRect(hwnd, &r);
      // The rectangle is the whole client area, but the DC from BeginPaint is clipped to the
      // update area. Parts that were not invalidated keep their older colour.
      FillRect(dc, &r, b);
      DeleteObject(b);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// Rows of the desktop's image of h that differ from h's surface.
int StaleRows(HWND h) {
  QWindow *w = qv::qt::detail::DesktopWindowFor(h);
  qv::win::SurfaceView s = qv::win::GetSurface(h);
  // A result of -1 means there is nothing to compare yet, or below that the sizes differ. It is
  // kept apart from 0, a full match, so a wait for 0 goes on while the desktop window is still
  // changing size.
  if (!w || !s.pixels) return -1;
  QImage shown = w->screen()
                     ->grabWindow(w->winId())
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (shown.size() != QSize(s.width, s.height)) return -1;
  int stale = 0;
  for (int y = 0; y < s.height; ++y)
    stale += std::memcmp(shown.constScanLine(y),
                         reinterpret_cast<const uint8_t *>(s.pixels) + y * s.stride,
                         static_cast<size_t>(s.width) * 4) != 0;
  return stale;
}

// Rows of the desktop's image of h that differ from the part of h's surface it shows (a
// maximised window's shows its surface from inside its borders).
int ShownStaleRows(HWND h) {
  QWindow *w = qv::qt::detail::DesktopWindowFor(h);
  qv::win::SurfaceView s = qv::win::GetSurface(h);
  RECT r;
  if (!w || !s.pixels || !GetWindowRect(h, &r)) return -1;
  QImage shown = w->screen()
                     ->grabWindow(w->winId())
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Where the desktop window's corner lies within the surface. With the window's left edge at -8
  // and the desktop window at 0, ox is 0 - (-8) = 8.
  const int ox = w->geometry().x() - r.left, oy = w->geometry().y() - r.top;
  // While a size change is under way, the desktop's image may not fit inside the new surface.
  // Without this check the comparison below would read outside the pixel memory.
  if (shown.isNull() || ox < 0 || oy < 0 || ox + shown.width() > s.width ||
      oy + shown.height() > s.height)
    return -1;
  int stale = 0;
  // Row y of the image is matched with surface row oy + y, starting ox pixels, or ox * 4 bytes,
  // into it. Only the shown width is compared, so the hidden borders don't count.
  for (int y = 0; y < shown.height(); ++y)
    stale += std::memcmp(shown.constScanLine(y),
                         reinterpret_cast<const uint8_t *>(s.pixels) + (oy + y) * s.stride + ox * 4,
                         static_cast<size_t>(shown.width()) * 4) != 0;
  return stale;
}

// Whatever the desktop window is sent, its backing store has a real size: never an empty
// one, which the xcb store takes as 65535 pixels each way.
class StoreSizes : public QObject {
 public:
  explicit StoreSizes(HWND h) : h_(h) {}
  std::vector<QSize> odd;  // the sizes seen that no window has

 protected:
  // An event filter runs before the window handles the event, so each look at the store shows what
  // the events before it left. Returning false lets the event go on to the window unchanged.
  bool eventFilter(QObject *, QEvent *) override {
    QSize s = qv::qt::detail::DesktopStoreSizeFor(h_);
    if (s.isEmpty()) odd.push_back(s);
    return false;
  }

 private:
  HWND h_;
};

TEST_F(PresenterTest, MaximisedAndRestoredWindowsStoreKeepsARealSizeAndShowsTheWholeSurface) {
  HWND h = Open();
  QWindow *w = Desk(h);
  StoreSizes sizes(h);
  w->installEventFilter(&sizes);
  // The second maximise starts from a store that has already grown and shrunk, while the first
  // starts from the window as it was opened.
  for (int show : {SW_MAXIMIZE, SW_RESTORE, SW_MAXIMIZE}) {
    SCOPED_TRACE(show);
    ShowWindow(h, show);
    UpdateWindow(h);
    // The window's new part fills only once the whole surface reaches the desktop.
    EXPECT_TRUE(PumpUntil([&] {
      return qv::qt::detail::DesktopStoreSizeFor(h) == w->size() && ShownStaleRows(h) == 0;
    }));
  }
  w->removeEventFilter(&sizes);
  // The streamed values are evaluated only when the expectation fails, so odd[0] is read only when
  // there is an entry.
  EXPECT_TRUE(sizes.odd.empty()) << sizes.odd.size() << " events saw the store at "
                                 << sizes.odd[0].width() << "x" << sizes.odd[0].height();
}

TEST_F(PresenterTest, EveryWayOfDrawingLeavesNoStaleAreaOnTheDesktop) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TileProc;
  wc.lpszClassName = reinterpret_cast<LPCWSTR>(u"QvPresenterTile");
  RegisterClassExW(&wc);
  // WS_CLIPCHILDREN keeps the parent's drawing out of the children, so filling the parent later
  // must leave the tiles as they are on the desktop too.
  HWND h = Open(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
  auto tile = [h](int x, int y, int w, int ht) {
    return CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"QvPresenterTile"), nullptr,
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y, w, ht, h, nullptr,
                           nullptr, nullptr);
  };
  HWND a = tile(10, 10, 80, 50), b = tile(20, 90, 150, 100);
  UpdateWindow(h);
  int colour = 0;
  auto fill = [&colour](HDC dc, RECT r) {
    // Each fill gets a new colour, so an area left from the fill before it shows as a difference.
    // The remainder is taken before the subtraction, which keeps red within 0 to 255: the first
    // colour is (255, 0, 200), the second (226, 53, 200).
    HBRUSH br = CreateSolidBrush(RGB(255 - colour * 29 % 256, colour * 53 % 256, 200));
    ++colour;
    FillRect(dc, &r, br);
    DeleteObject(br);
  };
  // The steps run in order on the same windows and each starts from what the last one left: the
  // window is larger by the time of the region step, and child b has been scrolled. The lambdas
  // capture by reference and so must run inside this test.
  struct Step {
    const char *what;
    std::function<void()> run;
  } steps[] = {
      {"a child's DC",
       [&] {
         HDC dc = GetDC(a);
         fill(dc, RECT{-5, -5, 200, 200});  // clipped to the child
         ReleaseDC(a, dc);
       }},
      {"a paint of part of a child",
       [&] {
         RECT part{5, 5, 40, 30};
         // Only 35 by 25 pixels become invalid, so the child's new colour covers that part alone
         // and the desktop must show old and new side by side.
         InvalidateRect(b, &part, FALSE);
         UpdateWindow(b);
       }},
      {"the frame through the window DC",
       [&] {
         HDC dc = GetWindowDC(h);
         // A window DC has its origin at the window's outer corner, so this strip of 60 by 6
         // pixels lies on the frame, which GetDC would not reach.
         fill(dc, RECT{0, 0, 60, 6});
         ReleaseDC(h, dc);
       }},
      {"the parent under its children",
       [&] {
         HDC dc = GetDC(h);
         fill(dc, RECT{0, 0, 400, 300});
         ReleaseDC(h, dc);
       }},
      {"a child moved, uncovering its parent",
       [&] {
         SetWindowPos(a, nullptr, 120, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
         UpdateWindow(h);
       }},
      {"a child scrolled",
       [&] {
         // The contents move 7 right and 11 down. SW_INVALIDATE marks the uncovered strips for
         // painting, so both the moved pixels and the newly painted strips must reach the desktop.
         ScrollWindowEx(b, 7, 11, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
         UpdateWindow(b);
       }},
      {"the window made larger",
       [&] {
         SetWindowPos(h, nullptr, 0, 0, 380, 320, SWP_NOMOVE | SWP_NOZORDER);
         UpdateWindow(h);
       }},
      {"a DC clipped to a region",
       [&] {
         HRGN rgn = CreateRectRgn(0, 0, 0, 0);
         RECT wr;
         GetWindowRect(b, &wr);
         // A region for GetDCEx is in screen coordinates, hence the window rectangle. The fill
         // asks for 150 by 100 pixels, but only the region's 28 by 28 change. By the Win32 rule
         // the system owns the region after DCX_INTERSECTRGN, so it is not deleted here.
         SetRectRgn(rgn, wr.left + 2, wr.top + 2, wr.left + 30, wr.top + 30);
         HDC dc = GetDCEx(b, rgn, DCX_INTERSECTRGN);
         fill(dc, RECT{0, 0, 150, 100});
         ReleaseDC(b, dc);
       }},
  };
  // Desktop and surface must agree before the first step; otherwise an earlier difference would be
  // put down to that step.
  ASSERT_TRUE(PumpUntil([h] { return StaleRows(h) == 0; })) << StaleRows(h);
  for (auto &step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    EXPECT_TRUE(PumpUntil([h] { return StaleRows(h) == 0; }, 1500)) << StaleRows(h);
  }
}

TEST_F(PresenterTest, ButtonsArriveAsMessagesAndDesktopDoubleClicksAreDropped) {
  HWND h = Open();
  struct Case {
    Qt::MouseButton button;
    UINT down, up;
    WPARAM x;  // X button number
  } cases[] = {
      {Qt::LeftButton, WM_LBUTTONDOWN, WM_LBUTTONUP, 0},
      {Qt::RightButton, WM_RBUTTONDOWN, WM_RBUTTONUP, 0},
      {Qt::MiddleButton, WM_MBUTTONDOWN, WM_MBUTTONUP, 0},
      {Qt::BackButton, WM_XBUTTONDOWN, WM_XBUTTONUP, XBUTTON1},
      {Qt::ForwardButton, WM_XBUTTONDOWN, WM_XBUTTONUP, XBUTTON2},
  };
  int n = 0;
  for (auto &c : cases) {
    SCOPED_TRACE(c.down);
    g_log.clear();
    // The x values are 20, 50, 80, 110 and 140. The two X buttons share their messages, and the
    // distance helps keep the second press from counting as a double click of the first.
    POINT at{20 + 30 * n++, 40};
    SendMouse(h, QEvent::MouseButtonPress, at, c.button, c.button);
    SendMouse(h, QEvent::MouseButtonRelease, at, c.button, Qt::NoButton);
    Pump();
    auto clicks = Of(WM_LBUTTONDOWN, WM_XBUTTONDBLCLK);
    // Exactly two, so an extra press, release or logged double click fails the case as well as a
    // missing one.
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].msg, c.down);
    EXPECT_EQ(clicks[1].msg, c.up);
    EXPECT_EQ(LOWORD(clicks[0].lParam), at.x);
    EXPECT_EQ(HIWORD(clicks[0].lParam), at.y);
    // Both X buttons send the same message, and only the high word of wParam tells them apart. The
    // other buttons have 0 in the table and skip this check.
    if (c.x) EXPECT_EQ(HIWORD(clicks[0].wParam), c.x);
    // Let the window system's double-click time pass between the cases.
    Sleep(GetDoubleClickTime() / 10);
  }
  // The desktop's own double-click event adds nothing; the window system makes its own.
  g_log.clear();
  POINT at{200, 60};
  SendMouse(h, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  SendMouse(h, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  SendMouse(h, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  // Qt sends its double-click event on top of the second press. Five desktop events therefore give
  // four messages: the second press itself becomes WM_LBUTTONDBLCLK by the window system's own
  // timing, and this event adds none.
  SendMouse(h, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  SendMouse(h, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  Pump();
  std::vector<UINT> seen;
  for (auto &l : Of(WM_LBUTTONDOWN, WM_MBUTTONDBLCLK)) seen.push_back(l.msg);
  EXPECT_EQ(seen,
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
}

TEST_F(PresenterTest, WheelNotchesOnBothAxes) {
  HWND h = Open();
  // Wheel messages go to the window with the focus, so without this they might not reach the
  // recording procedure.
  SetFocus(h);
  struct Case {
    QPoint angle;
    UINT msg;
    int delta;
  } cases[] = {
      {{0, 120}, WM_MOUSEWHEEL, 120},
      {{0, -240}, WM_MOUSEWHEEL, -240},
      {{-120, 0}, WM_MOUSEHWHEEL, 120},  // Qt's negative x is to the right
      {{120, 0}, WM_MOUSEHWHEEL, -120},
  };
  for (auto &c : cases) {
    g_log.clear();
    QWindow *w = Desk(h);
    QPointF g = Global(h, {50, 50});
    QWheelEvent e(w->mapFromGlobal(g), g, QPoint(), c.angle, Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
    Pump();
    auto wheel = Of(WM_MOUSEWHEEL, WM_MOUSEHWHEEL);
    ASSERT_EQ(wheel.size(), 1u) << c.delta;
    EXPECT_EQ(wheel[0].msg, c.msg);
    // The high word is signed: a turn of -240 is stored as 0xFF10, which would read as 65296
    // without the cast to short.
    EXPECT_EQ(static_cast<short>(HIWORD(wheel[0].wParam)), c.delta);
  }
}

TEST_F(PresenterTest, KeysymsBecomeVirtualKeysAndTheDesktopsTextBecomesCharacters) {
  HWND h = Open();
  SetFocus(h);
  struct Case {
    uint32_t keysym;
    int qtKey;
    // Used when the keysym alone does not name a key. X11 key codes are 8 above the scan codes: in
    // the last case 48 - 8 = 40 = 0x28, whose key is 0xDE, although the letter typed is from
    // another layout.
    uint32_t x11Code;
    const char16_t *text;
    int vk;
    UINT scan;
    bool extended;
  } cases[] = {
      {0x61, Qt::Key_A, 0, u"a", 'A', 0x1E, false},
      {0xff0d, Qt::Key_Return, 0, u"\r", VK_RETURN, 0x1C, false},
      {0xff8d, Qt::Key_Enter, 0, u"\r", VK_RETURN, 0x1C, true},
      {0xff52, Qt::Key_Up, 0, u"", VK_UP, 0x48, true},
      {0xffc2, Qt::Key_F5, 0, u"", VK_F5, 0x3F, false},
      {0x21, Qt::Key_Exclam, 0, u"!", '1', 0x02, false},
      {0, Qt::Key_Delete, 0, u"", VK_DELETE, 0x53, true},  // no native key: Qt's
      {0xe4, 0, 48, u"\u00e4", 0xDE, 0x28, false},         // another layout's letter
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.vk);
    g_log.clear();
    QWindow *w = Desk(h);
    QString text = QString::fromUtf16(c.text);
    // Qt takes the native values in the order scan code, virtual key, modifiers, so the X11 code
    // comes before the keysym.
    QKeyEvent down(QEvent::KeyPress, c.qtKey, Qt::NoModifier, c.x11Code, c.keysym, 0, text);
    QKeyEvent up(QEvent::KeyRelease, c.qtKey, Qt::NoModifier, c.x11Code, c.keysym, 0, text);
    QCoreApplication::sendEvent(w, &down);
    QCoreApplication::sendEvent(w, &up);
    Pump();
    auto keys = Of(WM_KEYDOWN, WM_SYSCHAR);
    std::vector<Logged> downs, chars;
    for (auto &k : keys) {
      if (k.msg == WM_KEYDOWN) downs.push_back(k);
      if (k.msg == WM_CHAR) chars.push_back(k);
    }
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(c.vk));
    // A key message keeps the scan code in bits 16 to 23 of lParam and the extended flag in bit
    // 24. For the Up key these are 0x48 and 1, which tells it from the keypad's 8.
    EXPECT_EQ((downs[0].lParam >> 16) & 0xFF, static_cast<LPARAM>(c.scan));
    EXPECT_EQ(((downs[0].lParam >> 24) & 1) != 0, c.extended);
    // Exactly the desktop's characters: TranslateMessage adds none.
    std::u16string got;
    for (auto &ch : chars) got.push_back(static_cast<char16_t>(ch.wParam));
    // The whole text is compared, so the arrow, F5 and Delete cases, whose text is empty, also
    // prove that no WM_CHAR came.
    EXPECT_EQ(got, std::u16string(c.text));
  }
  // An input method's text arrives as characters alone.
  g_log.clear();
  QInputMethodEvent im;
  im.setCommitString(QString::fromUtf16(u"\u65e5\u672c"));
  QCoreApplication::sendEvent(Desk(h), &im);
  Pump();
  auto chars = Of(WM_KEYDOWN, WM_SYSCHAR);
  // The range includes the key-down and key-up messages, so a count of two shows that the
  // committed text brought no key messages with it.
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].msg, static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(chars[0].wParam, 0x65e5u);
}

// Alt pressed, then its release kept by the desktop (a window manager's Alt+F4): the next
// key, whose modifiers hold no Alt, releases it, so Escape reaches the program as Escape.
TEST_F(PresenterTest, AModifierReleasedUnseenIsReleasedByTheNextKey) {
  HWND h = Open();
  SetFocus(h);
  QWindow *w = Desk(h);
  QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, 0, 0xffe9, 0);
  QCoreApplication::sendEvent(w, &alt);
  Pump();
  // The high bit means the key is down. Without this check the test could pass although Alt had
  // not been registered at all.
  ASSERT_NE(GetAsyncKeyState(VK_MENU) & 0x8000, 0);
  g_log.clear();
  // NoModifier on this event is the only sign that Alt was let go, as no release event for Alt is
  // sent.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 0, 0xff1b, 0, "\x1b");
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, 0, 0xff1b, 0, "\x1b");
  QCoreApplication::sendEvent(w, &down);
  QCoreApplication::sendEvent(w, &up);
  Pump();
  EXPECT_EQ(GetAsyncKeyState(VK_MENU) & 0x8000, 0);
  auto keys = Of(WM_KEYDOWN, WM_SYSKEYUP);
  bool escape = false, sysEscape = false;
  for (auto &k : keys) {
    escape |= k.msg == WM_KEYDOWN && k.wParam == VK_ESCAPE;
    // With Alt still counted as down, the same key would arrive as WM_SYSKEYDOWN, so both kinds
    // are looked for: one must be there, the other must not.
    sysEscape |= k.msg == WM_SYSKEYDOWN && k.wParam == VK_ESCAPE;
  }
  EXPECT_TRUE(escape);
  EXPECT_FALSE(sysEscape);
  // Held with the key, a modifier stays down.
  QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 0, 0xffe3, 0);
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, 0, 0x61, 0, "\x01");
  QCoreApplication::sendEvent(w, &ctrl);
  QCoreApplication::sendEvent(w, &a);
  Pump();
  EXPECT_NE(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
  // Lets Control go again, so that the held state is not carried into later tests.
  QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, 0, 0xffe3, 0);
  QCoreApplication::sendEvent(w, &ctrlUp);
  Pump();
  DestroyWindow(h);
}

// Calls the table directly, with no window involved. Keypad 7 and keypad Home share scan code 0x47
// and differ only in the virtual key, so the keysym must decide. A keysym without an entry, and
// with no usable code, gives zeros and not some neighbouring key.
TEST_F(PresenterTest, KeymapTableNamesTheKeysOfEveryBlock) {
  struct Case {
    uint32_t keysym;
    uint32_t code;
    int vk;
    UINT scan;
    bool ext;
  } cases[] = {
      {0xffe4, 0, VK_CONTROL, 0x1D, true},
      {0xffe1, 0, VK_SHIFT, 0x2A, false},
      {0xffb7, 0, VK_NUMPAD7, 0x47, false},
      {0xff95, 0, VK_HOME, 0x47, false},
      {0xffaf, 0, VK_DIVIDE, 0x35, true},
      {0x5a, 0, 'Z', 0x2C, false},
      {0x1234, 0, 0, 0, false},
      {0x1234, 0x59 + 8, 0, 0, false},
  };
  for (auto &c : cases) {
    auto k = qv::qt::KeyFromKeysym(c.keysym, c.code);
    EXPECT_EQ(k.vk, c.vk) << std::hex << c.keysym;
    EXPECT_EQ(k.scan, c.scan) << std::hex << c.keysym;
    EXPECT_EQ(k.extended, c.ext) << std::hex << c.keysym;
  }
}

TEST_F(PresenterTest, BlockedWaitRunsTheDesktopUntilATimerOrACrossThreadPost) {
  HWND h = Open();
  // A due timer ends the wait; the desktop's events ran meanwhile.
  bool desktopRan = false;
  QTimer::singleShot(5, [&] { desktopRan = true; });
  SetTimer(h, 7, 80, nullptr);
  QElapsedTimer t;
  t.start();
  MSG m;
  // Messages taken in these loops are not dispatched, only looked at, so the timer is recognised
  // by its message and not through g_log.
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  while (m.message != WM_TIMER) ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  // The timer is set to 80 ms, so the limit leaves 20 ms for coarse clocks. A wait that returned
  // at once would fail here, and one that missed the timer fails the upper limit.
  EXPECT_GE(t.elapsed(), 60);
  EXPECT_LT(t.elapsed(), 2000);
  EXPECT_TRUE(desktopRan);
  // Otherwise the timer would go on posting WM_TIMER into the loops below.
  KillTimer(h, 7);
  // A post from another thread wakes it.
  Pump();
  std::thread poster([h] {
    // The delay gives this thread time to empty its queue and block in GetMessageW, so the post
    // has to wake a waiting thread. Joining before that loop would leave nothing to wake.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostMessageW(h, WM_APP, 42, 0);
  });
  t.restart();
  do {
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  } while (m.message != WM_APP);
  poster.join();
  EXPECT_EQ(m.wParam, 42u);
  EXPECT_LT(t.elapsed(), 2000);
  // An empty peek lets the desktop run once.
  Pump();
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  EXPECT_TRUE(ran);
}

TEST_F(PresenterTest, SizeLoopFollowsTheDesktopsPointer) {
  HWND h = Open(WS_OVERLAPPEDWINDOW, {100, 100, 400, 300});
  RECT before;
  GetWindowRect(h, &before);
  QWindow *w = Desk(h);
  qreal dpr = w->devicePixelRatio();
  // The right edge of the frame, in screen pixels.
  QPointF press((before.right - 2) / dpr, (before.top + before.bottom) / 2 / dpr);
  QPointF moved = press + QPointF(40 / dpr, 0);
  auto post = [w](QEvent::Type type, QPointF g, Qt::MouseButton b, Qt::MouseButtons held) {
    QCoreApplication::postEvent(
        w, new QMouseEvent(type, w->mapFromGlobal(g), g, b, held, Qt::NoModifier));
  };
  // The press starts the loop, which waits in the desktop's events; the moves and the
  // release arrive there.
  {
    QMouseEvent e(QEvent::MouseButtonPress, w->mapFromGlobal(press), press, Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  }
  post(QEvent::MouseMove, press + QPointF(20 / dpr, 0), Qt::NoButton, Qt::LeftButton);
  post(QEvent::MouseMove, moved, Qt::NoButton, Qt::LeftButton);
  post(QEvent::MouseButtonRelease, moved, Qt::LeftButton, Qt::NoButton);
  // The size loop runs inside this pump and needs the posted release to end. The pump's own limit
  // is checked only after the loop has returned.
  bool ended = PumpUntil([] { return !Of(WM_EXITSIZEMOVE, WM_EXITSIZEMOVE).empty(); });
  ASSERT_TRUE(ended);
  auto sizing = Of(WM_SIZING, WM_SIZING);
  ASSERT_FALSE(sizing.empty());
  EXPECT_EQ(sizing.back().wParam, static_cast<WPARAM>(WMSZ_RIGHT));
  RECT after;
  GetWindowRect(h, &after);
  // The moves give positions, not steps: 20 and then 40 pixels from the press add up to 40 and not
  // 60. The window opened 300 wide ends 340 wide.
  EXPECT_EQ(after.right - after.left, before.right - before.left + 40);
  EXPECT_TRUE(PumpUntil([&] { return w->width() * dpr == after.right - after.left; }));
}

TEST_F(PresenterTest, StoreTextAndPicturesReachTheDesktopWhenAsked) {
  HWND h = Open();
  UINT native = RegisterClipboardFormatW(reinterpret_cast<LPCWSTR>(u"TrevoData"));
  ASSERT_TRUE(OpenClipboard(h));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, nullptr);  // rendered when asked
  // A metafile's frame is in hundredths of a millimetre: 2540 is 25.4 mm, one inch, which is 96
  // pixels at 96 DPI, and 1270 is half of that, 48. The PNG below must come out at this size.
  RECT frame{0, 0, 2540, 1270};               // 96 x 48 pixels
  HDC rec = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  Rectangle(rec, 5, 5, 60, 30);
  SetClipboardData(CF_ENHMETAFILE, CloseEnhMetaFile(rec));
  // The null in the middle shows that the data is carried by size and not as a string: 7 + 1 + 5
  // characters and the final null make 14 bytes.
  const char bytes[] = "docfile\0bytes";
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof bytes);
  std::memcpy(GlobalLock(g), bytes, sizeof bytes);
  GlobalUnlock(g);
  SetClipboardData(native, g);
  CloseClipboard();
  QClipboard *cb = QGuiApplication::clipboard();
  ASSERT_TRUE(PumpUntil([cb] { return cb->mimeData() && cb->mimeData()->hasFormat("image/emf"); }));
  const QMimeData *md = cb->mimeData();
  for (const char *f : {"text/plain;charset=utf-8", "text/plain;charset=utf-16", "image/emf",
                        "image/svg+xml", "image/png", "application/x-trevodata"})
    EXPECT_TRUE(md->formats().contains(QLatin1String(f))) << f;
  EXPECT_TRUE(Of(WM_RENDERFORMAT, WM_RENDERFORMAT).empty());  // nothing rendered yet
  g_renderedForDesktop = false;
  EXPECT_EQ(md->data("text/plain;charset=utf-8"), QByteArray("rendered later"));
  // One read renders the promise once. Listing the formats above must not, or the owner would be
  // asked for data that nobody wanted.
  EXPECT_EQ(Of(WM_RENDERFORMAT, WM_RENDERFORMAT).size(), 1u);
  EXPECT_TRUE(g_renderedForDesktop) << "the owner is told the read is another program's";
  EXPECT_FALSE(qv::win::ClipboardReadForDesktop());
  QByteArray utf16 = md->data("text/plain;charset=utf-16");
  // The 14 characters take 28 bytes, so the text given to the desktop has neither a byte order
  // mark nor the terminating null of the clipboard's block.
  EXPECT_EQ(utf16.size(), 28);
  EXPECT_TRUE(md->data("image/svg+xml").contains("<svg"));
  QImage png = QImage::fromData(md->data("image/png"), "PNG");
  EXPECT_EQ(png.size(), QSize(96, 48));
  EXPECT_EQ(md->data("application/x-trevodata"), QByteArray(bytes, sizeof bytes));
  // Each call of data returns a temporary that lives until the end of this statement, long enough
  // for the pointer. A pointer kept for a later statement would dangle.
  HENHMETAFILE back =
      SetEnhMetaFileBits(static_cast<UINT>(md->data("image/emf").size()),
                         reinterpret_cast<const BYTE *>(md->data("image/emf").constData()));
  EXPECT_NE(back, nullptr);
  DeleteEnhMetaFile(back);
}

// Desktop data that counts what is read of it.
class CountingMime : public QMimeData {
 public:
  // Mutable because Qt asks for data through a const method. A count of 0 shows that the clipboard
  // has looked at the names of the formats only.
  mutable int reads = 0;

 protected:
  QVariant retrieveData(const QString &m, QMetaType t) const override {
    ++reads;
    return QMimeData::retrieveData(m, t);
  }
};

QByteArray Png(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(qRgba(10, 20, 30, 255));
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return out;
}

TEST_F(PresenterTest, DesktopDataEntersAsPromisesReadWhenAsked) {
  Open();
  UINT native = RegisterClipboardFormatW(reinterpret_cast<LPCWSTR>(u"TrevoData"));
  // The clipboard takes ownership in setMimeData, so this is not deleted here, and the pointer is
  // good for the count only while the clipboard still holds it.
  auto *md = new CountingMime;
  md->setData("text/plain;charset=utf-8", QByteArray("desk \xE2\x9C\x93 \xFF end"));
  // Of the lines, only the first names a local file: the second is a comment, the third is not a
  // file address and the fourth names another host. The file list below must therefore hold one
  // entry.
  md->setData("text/uri-list",
              "file:///tmp/a%20b.txt\r\n# comment\r\nhttp://example.com/x\r\n"
              "file://otherhost/etc/passwd\r\n");
  md->setData("image/png", Png(3, 2));
  md->setData("application/x-trevodata", QByteArray("native"));
  // CF_ENHMETAFILE is number 14. A desktop name that spells a format by its number must not be
  // taken for that format, so the metafile must be absent below.
  md->setData("application/x-#14", QByteArray("not a metafile"));
  QGuiApplication::clipboard()->setMimeData(md);
  Pump();
  // Announcing the data must not read it; the reads start when a program asks for a format.
  EXPECT_EQ(md->reads, 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  EXPECT_TRUE(IsClipboardFormatAvailable(native));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
  // Text: invalid bytes become replacement characters.
  auto *text = static_cast<const char16_t *>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"desk \u2713 \uFFFD end");
  // Asking again gives access to the clipboard's own block, which is unlocked but not freed, since
  // the clipboard still owns it.
  GlobalUnlock(GetClipboardData(CF_UNICODETEXT));
  EXPECT_NE(GetClipboardData(CF_TEXT), nullptr);  // made from the Unicode text
  // Files: local ones only.
  auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
  ASSERT_NE(drop, nullptr);
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  ASSERT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 1u);
  WCHAR name[64];
  DragQueryFileW(drop, 0, name, 64);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(name)), u"/tmp/a b.txt");
  // Pictures as a 32-bit DIB.
  HANDLE dib = GetClipboardData(CF_DIB);
  ASSERT_NE(dib, nullptr);
  BITMAPINFOHEADER hdr;
  std::memcpy(&hdr, GlobalLock(dib), sizeof hdr);
  GlobalUnlock(dib);
  EXPECT_EQ(hdr.biWidth, 3);
  EXPECT_EQ(hdr.biHeight, 2);
  EXPECT_EQ(hdr.biBitCount, 32);
  HANDLE nat = GetClipboardData(native);
  ASSERT_NE(nat, nullptr);
  EXPECT_EQ(std::memcmp(GlobalLock(nat), "native", 6), 0);
  GlobalUnlock(nat);
  CloseClipboard();
}

TEST(PresenterMime, UntrustedDesktopDataIsBounded) {
  qv::qt::InstallPresenter();
  // A picture that claims more pixels than the limit is not decoded.
  QByteArray big;
  {
    static const uint8_t sig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    big.append(reinterpret_cast<const char *>(sig), 8);
    // Width and height are each 0x000186A0, which is 100000, so the header claims ten thousand
    // million pixels while the data is only a few dozen bytes.
    uint8_t ihdr[] = {0,    0, 0, 13,   'I',  'H', 'D', 'R', 0, 1, 0x86,
                      0xA0, 0, 1, 0x86, 0xA0, 8,   6,   0,   0, 0};
    big.append(reinterpret_cast<const char *>(ihdr), sizeof ihdr);
    uint32_t crc = 0xFFFFFFFFu;
    // The checksum of a PNG chunk covers its type and data but not its length, so the first four
    // bytes are skipped. The mask 0u - (crc & 1) is all ones when the low bit is set and zero
    // otherwise. With a valid checksum the header is not refused merely as damaged.
    for (size_t i = 4; i < sizeof ihdr; ++i) {
      crc ^= ihdr[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFFu;
    // PNG stores its numbers with the high byte first.
    for (int s = 24; s >= 0; s -= 8) big.append(static_cast<char>((crc >> s) & 0xFF));
  }
  EXPECT_EQ(
      qv::qt::ImportFormat(CF_DIB, "image/png", reinterpret_cast<const uint8_t *>(big.constData()),
                           static_cast<size_t>(big.size())),
      nullptr);
  // More bytes than a format may bring.
  std::vector<uint8_t> lots(qv::qt::kMaxDesktopBytes + 1, 'a');
  EXPECT_EQ(qv::qt::ImportFormat(CF_UNICODETEXT, "text/plain", lots.data(), lots.size()), nullptr);
  // UTF-16 with an unpaired surrogate; a number in place of a registered name.
  const uint8_t utf16[] = {0xFF, 0xFE, 'h', 0, 0x00, 0xD8, 'i', 0};
  // The bytes are a little-endian mark, h, the lone surrogate 0xD800, and i. The mark is dropped
  // and the surrogate becomes U+FFFD, so an unpaired half doesn't get into the program's text.
  HANDLE t = qv::qt::ImportFormat(CF_UNICODETEXT, "text/plain;charset=utf-16", utf16, 8);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t *>(GlobalLock(t))), u"h\uFFFDi");
  GlobalUnlock(t);
  // A block from ImportFormat that was not handed to the clipboard belongs to the caller.
  GlobalFree(t);
  EXPECT_EQ(qv::qt::FormatForMime("application/x-#14"), 0u);
  EXPECT_EQ(qv::qt::FormatForMime("application/x-nevermade"), 0u);
  // Only the first line passes: the second has a host, the third is not an absolute address, the
  // fourth has another scheme and the last decodes to a null character, which would cut the name
  // short.
  const char *list = "file:///a\nfile://h/b\nfile:relative\nhttps://x/\nfile:///c%00d\n";
  auto files =
      qv::qt::LocalFilesFromUriList(reinterpret_cast<const uint8_t *>(list), std::strlen(list));
  EXPECT_EQ(files, (std::vector<std::u16string>{u"/a"}));
}

TEST_F(PresenterTest, TrayCallbacksReachTheirWindowThroughTheDesktopsLoop) {
  HWND h = Open();
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = h;
  d.uID = 0;
  d.uFlags = NIF_MESSAGE | NIF_TIP;
  d.uCallbackMessage = WM_USER;
  qv::win::CopyNotifyText(d.szTip, u"TREVO");
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &d));
  std::thread tray([h] {
    qv::win::TrayNotify(h, 0, WM_RBUTTONUP);
    qv::win::TrayNotify(h, 0, NIN_BALLOONTIMEOUT);
  });
  // Both notices are sent from another thread and are waiting before the loop starts. The loop
  // must then find them in the order they were sent.
  tray.join();
  MSG m;
  std::vector<LPARAM> events;
  // GetMessageW returns FALSE for WM_QUIT, which ends the loop early; the comparison then fails on
  // a short list.
  while (events.size() < 2 && GetMessageW(&m, nullptr, 0, 0)) {
    DispatchMessageW(&m);
    if (m.message == WM_USER) events.push_back(m.lParam);
  }
  EXPECT_EQ(events, (std::vector<LPARAM>{WM_RBUTTONUP, NIN_BALLOONTIMEOUT}));
}

TEST_F(PresenterTest, SessionEndAsksEveryWindowThenTellsThem) {
  HWND a = Open(WS_OVERLAPPEDWINDOW, {10, 10, 110, 110});
  HWND b = Open(WS_OVERLAPPEDWINDOW, {20, 20, 120, 120});
  HWND c = Open(WS_OVERLAPPEDWINDOW, {30, 30, 130, 130});
  g_log.clear();
  EXPECT_TRUE(qv::qt::EndSession(false));
  auto se = Of(WM_QUERYENDSESSION, WM_ENDSESSION);
  ASSERT_EQ(se.size(), 6u);
  // Entries 0 to 2 are the questions and 3 to 5 the answers, so no window hears the outcome before
  // all have been asked. The lParam is 0 here because EndSession was given false.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(se[i].msg, static_cast<UINT>(WM_QUERYENDSESSION));
    EXPECT_EQ(se[i + 3].msg, static_cast<UINT>(WM_ENDSESSION));
    EXPECT_EQ(se[i + 3].wParam, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(se[i].lParam, 0);
  }
  // One refusal cancels: the windows asked hear FALSE, the others nothing.
  HWND order[3] = {se[0].hwnd, se[1].hwnd, se[2].hwnd};
  g_refuse.push_back({order[1], FALSE});
  g_log.clear();
  EXPECT_FALSE(qv::qt::EndSession(true));
  se = Of(WM_QUERYENDSESSION, WM_ENDSESSION);
  // Two questions and two notices with FALSE. The third window was not asked and so must hear
  // nothing.
  ASSERT_EQ(se.size(), 4u);
  EXPECT_EQ(se[0].hwnd, order[0]);
  EXPECT_EQ(se[1].hwnd, order[1]);
  EXPECT_EQ(se[1].lParam, ENDSESSION_CLOSEAPP);
  EXPECT_EQ(se[2].msg, static_cast<UINT>(WM_ENDSESSION));
  EXPECT_EQ(se[2].wParam, static_cast<WPARAM>(FALSE));
  EXPECT_EQ(se[3].hwnd, order[1]);
  MSG m;
  // A cancelled end of session must not leave a quit message behind. PM_NOREMOVE only looks, so
  // the queue is unchanged.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  (void)a;
  (void)b;
  (void)c;
}

TEST_F(PresenterTest, SigtermEndsTheSessionAndLeavesShutdownToTheProgram) {
  Open();
  g_log.clear();
  // By default this signal would end the test process, so getting past this line already depends
  // on the presenter's handling of it.
  raise(SIGTERM);
  // The process lives on; the program's loop receives WM_QUIT.
  MSG m;
  bool quit = false;
  // Written out because PumpUntil would take WM_QUIT from the queue and drop it. The bound is 300
  // rounds, not a time.
  for (int i = 0; i < 300 && !quit; ++i) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) quit = true;
      DispatchMessageW(&m);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_TRUE(quit);
  auto se = Of(WM_QUERYENDSESSION, WM_ENDSESSION);
  ASSERT_EQ(se.size(), 2u);
  EXPECT_EQ(se[0].lParam, ENDSESSION_CLOSEAPP);
  EXPECT_EQ(se[1].wParam, static_cast<WPARAM>(TRUE));
}

TEST(SurfaceTargetTest, FlushCopiesOnlyTheDirtyRectangles) {
  std::vector<uint32_t> px(64 * 32, 0xFF112233u);
  // The view only points at px, so the refill below changes what the next flush reads. The last
  // value is the stride in bytes: 64 pixels of 4 bytes.
  qv::win::SurfaceView view{px.data(), 64, 32, 64 * 4};
  qv::qt::SurfaceTarget target(64, 32);
  RECT all{0, 0, 64, 32};
  target.Flush(view, &all, 1);
  std::fill(px.begin(), px.end(), 0xFF445566u);
  RECT part{8, 4, 16, 12};
  target.Flush(view, &part, 1);
  // The right and bottom edges of the rectangle are not part of it: (15, 11) is the last pixel
  // copied, and (16, 11) still has the first colour.
  EXPECT_EQ(target.PixelAt(8, 4), 0xFF445566u);
  EXPECT_EQ(target.PixelAt(15, 11), 0xFF445566u);
  EXPECT_EQ(target.PixelAt(16, 11), 0xFF112233u);
  EXPECT_EQ(target.PixelAt(0, 0), 0xFF112233u);
}

}  // namespace

namespace {

TEST_F(PresenterTest, ResourceCursorOfTheClassReachesTheDesktopWithItsImageAndHotSpot) {
  // pointer.cur: 32x32, hot spot (9, 13); the left half transparent, the right half white
  // above black.
  HINSTANCE self = GetModuleHandleW(nullptr);
  HCURSOR pointer = LoadCursorW(self, MAKEINTRESOURCEW(300));
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(LoadCursorW(self, MAKEINTRESOURCEW(300)), pointer);  // shared
  EXPECT_EQ(LoadCursorW(self, MAKEINTRESOURCEW(301)), nullptr);
  EXPECT_EQ(LoadCursorW(self, reinterpret_cast<LPCWSTR>(u"NOSUCHCURSOR")), nullptr);
  // Without LR_SHARED this makes a cursor of the test's own, which has to be destroyed, unlike the
  // shared one from LoadCursorW.
  HCURSOR sized =
      static_cast<HCURSOR>(LoadImageW(self, MAKEINTRESOURCEW(300), IMAGE_CURSOR, 0, 0, 0));
  ASSERT_NE(sized, nullptr);
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(sized, &ii));
  EXPECT_FALSE(ii.fIcon);
  EXPECT_EQ(ii.xHotspot, 9u);
  EXPECT_EQ(ii.yHotspot, 13u);
  // GetIconInfo gives the caller new bitmaps; deleting them leaves the cursor whole.
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  DestroyCursor(sized);

  HWND h = Open();
  QWindow *w = Desk(h);
  SetClassLongPtrW(h, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(pointer));
  // The procedure passes WM_SETCURSOR on, and for the client area the default handling sets the
  // class cursor. The cursor therefore comes from the class and not from a direct SetCursor.
  SendMessageW(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  ASSERT_TRUE(PumpUntil([w] { return w->cursor().shape() == Qt::BitmapCursor; }));
  EXPECT_EQ(w->cursor().hotSpot(), QPoint(9, 13));
  QImage img = w->cursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(img.size(), QSize(32, 32));
  EXPECT_EQ(qAlpha(img.pixel(4, 4)), 0);
  EXPECT_EQ(qAlpha(img.pixel(4, 28)), 0);
  EXPECT_EQ(img.pixel(24, 4), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(24, 28), qRgb(0, 0, 0));
  // The shared cursor outlives a DestroyCursor.
  DestroyCursor(pointer);
  EXPECT_EQ(LoadCursorW(self, MAKEINTRESOURCEW(300)), pointer);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  ASSERT_TRUE(PumpUntil([w] { return w->cursor().shape() == Qt::ArrowCursor; }));
  // The class is shared by later tests, so its cursor is put back.
  SetClassLongPtrW(h, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(LoadCursorW(nullptr, IDC_ARROW)));
  DestroyWindow(h);
}

TEST_F(PresenterTest, HandOffFromAnotherThreadShowsTheMinimisedWindowActiveOnTheDesktop) {
  HWND main = Open();
  HWND other = Open(WS_OVERLAPPEDWINDOW, {200, 200, 500, 400});
  QWindow *w = Desk(main);
  ShowWindow(main, SW_MINIMIZE);
  // With another window in front, the minimised one has to be both restored and brought forward by
  // the hand-off; neither is true beforehand.
  SetForegroundWindow(other);
  ASSERT_TRUE(PumpUntil([w] { return (w->windowStates() & Qt::WindowMinimized) != 0; }));
  std::atomic<bool> done{false};
  std::thread listener([&] {
    qv::win::HandOffFiles(main, WM_USER + 1, {u"/tmp/one.rec"});
    done = true;
  });
  // This thread has to keep pumping while the other one makes the call, because the window to be
  // shown belongs to it. The flag is atomic as both threads use it.
  bool returned = PumpUntil([&] { return done.load(); });
  // Joined before the check, since an ASSERT that left the function with the thread still joinable
  // would end the process.
  listener.join();
  ASSERT_TRUE(returned);
  EXPECT_FALSE(IsIconic(main));
  EXPECT_EQ(GetForegroundWindow(), main);
  EXPECT_TRUE(PumpUntil([w] {
    return !(w->windowStates() & Qt::WindowMinimized) && w->isVisible() &&
           QGuiApplication::focusWindow() == w;
  }));
}

// An owned window (a dialog, a message box) the window system activates takes the desktop's
// focus from its owner, although the desktop counts a transient of the focus window active.
TEST_F(PresenterTest, AnActivatedOwnedWindowTakesTheFocusFromItsOwner) {
  HWND owner = Open();
  HWND owned = CreateWindowExW(
      0, reinterpret_cast<LPCWSTR>(u"QvPresenterRec"), reinterpret_cast<LPCWSTR>(u"question"),
      WS_POPUP | WS_CAPTION | WS_SYSMENU, 150, 150, 200, 100, owner, nullptr, nullptr, nullptr);
  ShowWindow(owned, SW_SHOW);
  ASSERT_TRUE(PumpUntil([owned] { return Desk(owned) && Desk(owned)->isExposed(); }));
  EXPECT_EQ(Desk(owned)->transientParent(), Desk(owner));
  // The owner gets the focus first, so the later change can't be mistaken for focus the owned
  // window had from being shown.
  SetActiveWindow(owner);
  ASSERT_TRUE(PumpUntil([owner] { return QGuiApplication::focusWindow() == Desk(owner); }));
  SetActiveWindow(owned);
  EXPECT_TRUE(PumpUntil([owned] { return QGuiApplication::focusWindow() == Desk(owned); }));
  // The owned window goes first; destroying the owner would destroy it too and leave this handle
  // stale.
  DestroyWindow(owned);
  DestroyWindow(owner);
}

TEST_F(PresenterTest, DesktopCommandsCursorsDropsAndColoursReachTheWindowSystem) {
  HWND h = Open();
  QWindow *w = Desk(h);
  // Minimise and close from the desktop are the window's own commands.
  w->setWindowStates(Qt::WindowMinimized);
  ASSERT_TRUE(PumpUntil([h] { return IsIconic(h) != FALSE; }));
  auto sys = Of(WM_SYSCOMMAND, WM_SYSCOMMAND);
  ASSERT_FALSE(sys.empty());
  // The low four bits of a system command are used by the system itself, so they are masked off
  // before comparing.
  EXPECT_EQ(sys[0].wParam & 0xFFF0, SC_MINIMIZE);
  ShowWindow(h, SW_RESTORE);
  Pump();
  g_log.clear();
  QCloseEvent close;
  QCoreApplication::sendEvent(w, &close);
  Pump();
  sys = Of(WM_SYSCOMMAND, WM_SYSCOMMAND);
  ASSERT_EQ(sys.size(), 1u);
  EXPECT_EQ(sys[0].wParam & 0xFFF0, SC_CLOSE);
  EXPECT_FALSE(IsWindow(h));  // the default procedure closed it

  // Cursors: the system's by shape, a cursor of bit planes as a picture.
  h = Open();
  // The first window is gone, so both the handle and the desktop window pointer are fetched anew.
  w = Desk(h);
  SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
  ASSERT_TRUE(PumpUntil([w] { return w->cursor().shape() == Qt::IBeamCursor; }));
  // One bit per pixel makes 4 bytes per row of 32. An AND bit of 0 with an XOR bit of 1 means
  // opaque white, which is the colour read back below.
  std::vector<uint8_t> andPlane(32 * 4, 0x00), xorPlane(32 * 4, 0xFF);
  HCURSOR made = CreateCursor(nullptr, 3, 4, 32, 32, andPlane.data(), xorPlane.data());
  ASSERT_NE(made, nullptr);
  SetCursor(made);
  ASSERT_TRUE(PumpUntil([w] { return w->cursor().shape() == Qt::BitmapCursor; }));
  EXPECT_EQ(w->cursor().hotSpot(), QPoint(3, 4));
  EXPECT_EQ(w->cursor().pixmap().toImage().pixel(5, 5), qRgb(255, 255, 255));
  // The made cursor is replaced before it is destroyed, so the current cursor does not refer to a
  // destroyed one.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  DestroyCursor(made);

  // Local files dropped from the desktop; other addresses are refused.
  SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
  g_log.clear();
  QMimeData files;
  files.setData("text/uri-list", "file:///tmp/one.txt\r\nhttp://example.com/two\r\n");
  QPointF at = w->mapFromGlobal(Global(h, {30, 30}));
  QDropEvent drop(at, Qt::CopyAction, &files, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &drop);
  EXPECT_TRUE(drop.isAccepted());
  MSG m;
  ASSERT_TRUE(
      PumpUntil([&] { return PeekMessageW(&m, h, WM_DROPFILES, WM_DROPFILES, PM_REMOVE); }));
  auto hdrop = reinterpret_cast<HDROP>(m.wParam);
  // The drop is accepted for its one local file, and the web address beside it is left out. The
  // drop below has no local file at all and is refused.
  EXPECT_EQ(DragQueryFileW(hdrop, 0xFFFFFFFF, nullptr, 0), 1u);
  DragFinish(hdrop);
  QMimeData web;
  web.setData("text/uri-list", "https://example.com/\r\n");
  QDropEvent refused(at, Qt::CopyAction, &web, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &refused);
  EXPECT_FALSE(refused.isAccepted());

  // The desktop's colours changed.
  g_log.clear();
  QPalette p = QGuiApplication::palette();
  p.setColor(QPalette::Window, QColor(1, 2, 3));
  QGuiApplication::setPalette(p);
  bool told = PumpUntil([] {
    for (auto &l : g_log)
      if (l.msg == WM_SYSCOLORCHANGE) return true;
    return false;
  });
  EXPECT_TRUE(told);
}

// With no session bus to reach, making the desktop launches none (the bus library's helper is
// forked and read with no time limit): the tray and the bus answer at once that there is none,
// and programs started later find the environment as it was. Runs in its own process, before
// any application; the helper found on the path only leaves a mark.
TEST(SessionBus, DISABLED_ChildMakesTheDesktopWithNoBusToReach) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  std::string path = std::string(std::getenv("QV_TEST_BUS_BIN")) + ":" + std::getenv("PATH");
  setenv("PATH", path.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", std::getenv("QV_TEST_BUS_RUN"), 1);
  const bool empty = std::getenv("QV_TEST_BUS_EMPTY") != nullptr;
  if (empty)
    setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
  else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // The bus library launches a bus only for a display; the desktop itself stays offscreen.
  setenv("DISPLAY", ":0", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ASSERT_FALSE(qv::qt::detail::SessionBusReachable());
  qv::qt::InstallPresenter();
  EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
  const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Unset and set but empty are told apart, because a program started later would see the
  // difference.
  if (empty) {
    ASSERT_NE(address, nullptr);
    EXPECT_STREQ(address, "");
  } else {
    EXPECT_EQ(address, nullptr);
  }
  qv::qt::RemovePresenter();
}

TEST(SessionBus, WithNoBusToReachTheDesktopLaunchesNone) {
  qv::testing::ScopedTempDir dir;
  std::filesystem::create_directories(dir.File("bin"));
  std::filesystem::create_directories(dir.File("run"));
  std::string launcher = dir.File("bin/dbus-launch");
  // The helper writes the mark file and fails. The stream is a temporary, closed at the end of the
  // statement, so the script is complete before it is made executable and run.
  std::ofstream(launcher) << "#!/bin/sh\n: > \"$QV_TEST_BUS_MARK\"\nexit 1\n";
  std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
  std::string mark = dir.File("launched");
  // No address at all, and an address set but empty: each kept as it was.
  for (bool empty : {false, true}) {
    std::vector<std::string> env{"QV_TEST_BUS_BIN=" + dir.File("bin"),
                                 "QV_TEST_BUS_RUN=" + dir.File("run"), "QV_TEST_BUS_MARK=" + mark};
    if (empty) env.push_back("QV_TEST_BUS_EMPTY=1");
    EXPECT_EQ(
        qv::testing::RunChildTest("SessionBus.DISABLED_ChildMakesTheDesktopWithNoBusToReach", env),
        0)
        << empty;
    // Both rounds use the same mark, and it must be absent after each, so a helper run in either
    // one is noticed.
    EXPECT_FALSE(std::filesystem::exists(mark)) << "a session bus was launched " << empty;
  }
}

// A bus is there to reach through an address, or through the user's socket in the runtime
// folder; anything else in the socket's place is none.
TEST(SessionBus, ReachableThroughAnAddressOrTheUsersSocket) {
  qv::testing::ScopedTempDir dir;
  auto saved = [](const char *name) {
    // The value is copied because a later setenv may change or free what getenv returned. An unset
    // variable becomes nullopt, apart from an empty one, so that it can be put back exactly.
    const char *v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  std::optional<std::string> address = saved("DBUS_SESSION_BUS_ADDRESS");
  std::optional<std::string> runtime = saved("XDG_RUNTIME_DIR");
  std::filesystem::create_directories(dir.File("socket"));
  std::filesystem::create_directories(dir.File("file"));
  std::filesystem::create_directories(dir.File("empty"));
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un at{};
  at.sun_family = AF_UNIX;
  std::string bus = dir.File("socket/bus");
  // The path and its null must fit in the fixed array of the address, hence strictly less.
  ASSERT_LT(bus.size(), sizeof at.sun_path);
  std::memcpy(at.sun_path, bus.c_str(), bus.size() + 1);
  // Binding creates the socket's file, but nothing listens on it. Connecting would be refused, so
  // the expected answer rests on a socket being there and not on a connection.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
  std::ofstream(dir.File("file/bus")) << "x";

  // Any address that isn't empty counts, even one whose path doesn't exist, while an empty one
  // falls back to the runtime folder. There a plain file named bus is not enough, nor is a folder
  // without one.
  struct Case {
    const char *address;  // null: unset
    std::string runtime;  // empty: unset
    bool reachable;
  } cases[] = {
      {"unix:path=/nowhere", "", true},
      {nullptr, dir.File("socket"), true},
      {"", dir.File("socket"), true},
      {nullptr, dir.File("file"), false},
      {nullptr, dir.File("empty"), false},
      {"", "", false},
  };
  for (const Case &c : cases) {
    if (c.address)
      setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (c.runtime.empty())
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
    EXPECT_EQ(qv::qt::detail::SessionBusReachable(), c.reachable)
        << (c.address ? c.address : "(no address)") << " " << c.runtime;
  }
  close(fd);
  for (auto [name, value] : {std::pair{"DBUS_SESSION_BUS_ADDRESS", address},
                             std::pair{"XDG_RUNTIME_DIR", runtime}}) {
    // A variable that was unset is unset again, not left empty, so later tests find the
    // environment they had.
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
}

}  // namespace
