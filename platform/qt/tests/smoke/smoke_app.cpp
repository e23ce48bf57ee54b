// The desktop smoke test's program: a window with a button, an edit and a check box shown
// by the presenter on a real X server. It answers one command a line on standard input (read
// on a thread and posted to the window thread, so each one also wakes the desktop's loop):
//   where           -> "where <button x y> <edit x y> <check x y>" (screen pixels, once mapped)
//   state           -> "state clicked=<n> checked=<0|1> text=<edit text>"
//   pixels          -> "pixels <mismatching pixels> of <total>" (the X window against its surface)
//   copy            -> "copied" (text and a metafile on the clipboard)
//   paste           -> "pasted <clipboard text>"
//   verify svg png  -> "verify svg=<0|1> png=<w>x<h>" (files read back from the X clipboard)
//   pointer         -> "pointer <x y>" (the pointer's place in the main window's rectangle)
//   sizes           -> "sizes enter=<n> exit=<n> sizing=<n> edge=<last WMSZ_> size=<w>x<h>
//                      press=<last WM_NCLBUTTONDOWN hit>" (the move and size loops run and
//                      the main window's size)
//   quit
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/utf16.h"
#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/metafile.h"
#include "platform/kernel/memory.h"
#include "platform/qt/internal.h"
#include "platform/qt/presenter.h"
#include "platform/win/win.h"

namespace {

// This is posted to the thread and not to a window, so it arrives with a null hwnd.
// DispatchMessageW has no window procedure to give it to, which is why the loop in main has to
// pick it out itself.
constexpr UINT WM_COMMAND_LINE = WM_APP + 10;
constexpr int kButton = 101, kEdit = 102, kCheck = 103;

// Child passes g_main as the parent, so the main window has to exist before the other three
// handles are filled in.
HWND g_main, g_button, g_edit, g_check;
int g_clicked = 0;
// These counters only grow, so a test compares two "sizes" replies to see what one drag did.
int g_enterSizeMove = 0, g_exitSizeMove = 0, g_sizing = 0;
WPARAM g_sizingEdge = 0, g_press = 0;
// Guards g_lines, which the reader thread fills and the window thread empties. The counters above
// need no lock, since MainProc and Handle both run on the window thread.
std::mutex g_linesMutex;
std::vector<std::string> g_lines;

// The flush matters when standard output is a pipe: it is then buffered in blocks, and a driver
// waiting for its answer would see nothing.
void Reply(const std::string &s) {
  std::printf("%s\n", s.c_str());
  std::fflush(stdout);
}

// Records what the tests ask about and still hands each message to DefWindowProcW, so counting
// never replaces the default handling.
LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && LOWORD(wParam) == kButton && HIWORD(wParam) == BN_CLICKED) ++g_clicked;
  if (msg == WM_DESTROY) PostQuitMessage(0);
  if (msg == WM_NCLBUTTONDOWN) g_press = wParam;
  if (msg == WM_ENTERSIZEMOVE) ++g_enterSizeMove;
  if (msg == WM_EXITSIZEMOVE) ++g_exitSizeMove;
  if (msg == WM_SIZING) {
    ++g_sizing;
    g_sizingEdge = wParam;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Gives the middle in screen pixels, so a driver can click it directly. Edges of 60 and 180 give
// 120.
std::string Centre(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  return std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2);
}

// Runs both the window messages and Qt's events while it waits, because creating and exposing the
// desktop window may depend on either. After 20 seconds it gives up, and "where" answers
// "unmapped" instead of hanging.
bool WaitMapped() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 20000) {
    QWindow *w = qv::qt::detail::DesktopWindowFor(g_main);
    if (w && w->isExposed()) return true;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return false;
}

// Compares what the X server shows with the surface the window was painted on. A difference in
// size is reported as such, since a pixel by pixel comparison would have no meaning then.
std::string Pixels() {
  QWindow *w = qv::qt::detail::DesktopWindowFor(g_main);
  if (!w) return "pixels no-window";
  // Let pending painting reach the X server first.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // RGB32 gives one 32-bit word a pixel, which lets the loop below compare whole words.
  QImage shown =
      w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  // Taken after the events above have run, so that painting done by them is already in the
  // surface.
  qv::win::SurfaceView s = qv::win::GetSurface(g_main);
  if (shown.width() != s.width || shown.height() != s.height)
    return "pixels size " + std::to_string(shown.width()) + "x" + std::to_string(shown.height()) +
           " surface " + std::to_string(s.width) + "x" + std::to_string(s.height);
  long bad = 0;
  for (int y = 0; y < s.height; ++y) {
    auto *row = reinterpret_cast<const uint32_t *>(shown.constScanLine(y));
    // The stride counts bytes, so the row is found through a byte pointer before the cast to
    // pixels. With a stride of 1680, row 2 starts 3360 bytes in.
    auto *src = reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(s.pixels) +
                                                   static_cast<size_t>(y) * s.stride);
    // The mask drops the top byte, which holds no colour; without it, equal colours could count as
    // mismatches.
    for (int x = 0; x < s.width; ++x) bad += (row[x] & 0xFFFFFF) != (src[x] & 0xFFFFFF);
  }
  return "pixels " + std::to_string(bad) + " of " + std::to_string(long{s.width} * s.height);
}

// Puts two formats on the clipboard in one open and close. SetClipboardData takes over each
// handle, so neither the memory nor the metafile is freed here.
std::string Copy() {
  if (!OpenClipboard(g_main)) return "copy failed";
  EmptyClipboard();
  const char16_t text[] = u"smoke \u2713";
  // The size includes the terminating zero that CF_UNICODETEXT needs: seven characters and the
  // zero make 16 bytes. Clipboard memory has to be movable, hence the lock around the copy.
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  std::memcpy(GlobalLock(g), text, sizeof text);
  GlobalUnlock(g);
  SetClipboardData(CF_UNICODETEXT, g);
  // The frame is in hundredths of a millimetre: 5080 is 50.8 mm or two inches, which is 192 pixels
  // at 96 to the inch.
  RECT frame{0, 0, 5080, 2540};  // 192 x 96 pixels
  HDC rec = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  Rectangle(rec, 10, 10, 100, 60);
  Ellipse(rec, 20, 20, 80, 50);
  // Closing the recording context ends the recording and yields the metafile handle that the
  // clipboard wants.
  SetClipboardData(CF_ENHMETAFILE, CloseEnhMetaFile(rec));
  CloseClipboard();
  // The bridge offers the store once the desktop's loop runs.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return "copied";
}

// Runs the desktop's events first, so that a change of clipboard owner still in the queue is
// handled before the read.
std::string Paste() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if (!OpenClipboard(g_main)) return "pasted <not-open>";
  std::string out = "pasted ";
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    // The handle stays the clipboard's own: it is unlocked but not freed, and the text is
    // converted before the clipboard closes.
    out += qv::Utf16ToUtf8(static_cast<const char16_t *>(GlobalLock(h)));
    GlobalUnlock(h);
  } else {
    out += "<none>";
  }
  CloseClipboard();
  return out;
}

std::string Verify(const std::string &svgPath, const std::string &pngPath) {
  QFile svg(QString::fromStdString(svgPath));
  bool svgOk = false;
  if (svg.open(QIODevice::ReadOnly)) {
    QXmlStreamReader xml(&svg);
    bool root = false;
    // Reads on to the end, because a file can start well and break later. A syntax error also
    // makes atEnd true, so the loop stops there and hasError tells the two apart.
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && !root) root = xml.name() == QLatin1String("svg");
    }
    svgOk = root && !xml.hasError();
  }
  QImageReader png(QString::fromStdString(pngPath), "PNG");
  // An image whose size can't be read gives an invalid QSize, which shows in the reply as -1x-1.
  QSize size = png.size();
  return "verify svg=" + std::to_string(svgOk ? 1 : 0) + " png=" + std::to_string(size.width()) +
         "x" + std::to_string(size.height());
}

// Runs one command on the window thread, so it can call the window functions directly. Each path
// returns one reply line, and an unknown command is echoed back.
std::string Handle(const std::string &line) {
  if (line == "where")
    return WaitMapped() ? "where " + Centre(g_button) + " " + Centre(g_edit) + " " + Centre(g_check)
                        : "where unmapped";
  if (line == "state") {
    WCHAR text[128] = {};
    // The count includes the terminating zero, so the reply holds at most 127 characters of the
    // edit's text.
    GetWindowTextW(g_edit, text, 128);
    bool checked = SendMessageW(g_check, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return "state clicked=" + std::to_string(g_clicked) + " checked=" + (checked ? "1" : "0") +
           " text=" + qv::Utf16ToUtf8(reinterpret_cast<char16_t *>(text));
  }
  if (line == "pixels") return Pixels();
  if (line == "pointer") {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    POINT pt;
    RECT r;
    GetCursorPos(&pt);
    GetWindowRect(g_main, &r);
    // The origin is the corner of the whole window, frame included, and not that of the client
    // area.
    return "pointer " + std::to_string(pt.x - r.left) + " " + std::to_string(pt.y - r.top);
  }
  if (line == "sizes") {
    RECT r;
    GetWindowRect(g_main, &r);
    return "sizes enter=" + std::to_string(g_enterSizeMove) +
           " exit=" + std::to_string(g_exitSizeMove) + " sizing=" + std::to_string(g_sizing) +
           " edge=" + std::to_string(g_sizingEdge) + " size=" + std::to_string(r.right - r.left) +
           "x" + std::to_string(r.bottom - r.top) + " press=" + std::to_string(g_press);
  }
  if (line == "copy") return Copy();
  if (line == "paste") return Paste();
  if (line.rfind("verify ", 0) == 0) {
    // The prefix is 7 characters long, so the first path starts at index 7 and ends at the next
    // space. For "verify /a.svg /b.png" that space is at 13. Only the second path may contain
    // spaces.
    auto sp = line.find(' ', 7);
    if (sp == std::string::npos) return "verify usage";
    return Verify(line.substr(7, sp - 7), line.substr(sp + 1));
  }
  if (line == "quit") {
    // Destroying the window leads through WM_DESTROY to PostQuitMessage, which ends the loop in
    // main. The reply is still printed, because it goes out before the loop asks for another
    // message.
    DestroyWindow(g_main);
    return "bye";
  }
  return "unknown " + line;
}

// For a child window the menu argument carries the control's id, which comes back in the low word
// of WM_COMMAND's wParam.
HWND Child(const char16_t *cls, const char16_t *text, DWORD style, int x, int y, int w, int h,
           int id) {
  return CreateWindowExW(0, reinterpret_cast<LPCWSTR>(cls), reinterpret_cast<LPCWSTR>(text),
                         WS_CHILD | WS_VISIBLE | style, x, y, w, h, g_main,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

}  // namespace

int main() {
  qv::qt::InstallPresenter();
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = reinterpret_cast<LPCWSTR>(u"QvSmoke");
  // A class background may be a system colour index plus one; the one keeps index 0 apart from a
  // null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassW(&wc);
  g_main =
      CreateWindowExW(0, wc.lpszClassName, reinterpret_cast<LPCWSTR>(u"QvSmoke"),
                      WS_OVERLAPPEDWINDOW, 40, 40, 420, 260, nullptr, nullptr, nullptr, nullptr);
  g_button = Child(u"BUTTON", u"Press", BS_PUSHBUTTON, 20, 20, 120, 32, kButton);
  g_edit = Child(u"EDIT", u"", WS_BORDER | ES_AUTOHSCROLL, 20, 70, 240, 28, kEdit);
  g_check = Child(u"BUTTON", u"Check", BS_AUTOCHECKBOX, 20, 120, 160, 28, kCheck);
  ShowWindow(g_main, SW_SHOW);
  UpdateWindow(g_main);
  // Taken here because the same call inside the reader would give the reader's own id.
  DWORD thread = GetCurrentThreadId();
  // The line is stored before the message is posted, so the window thread finds it when it wakes.
  // The thread is detached because it may sit in getline, where a join would wait for more input.
  std::thread reader([thread] {
    std::string line;
    while (std::getline(std::cin, line)) {
      {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        g_lines.push_back(line);
      }
      PostThreadMessageW(thread, WM_COMMAND_LINE, 0, 0);
      if (line == "quit") break;
    }
  });
  reader.detach();
  MSG m;
  // GetMessageW gives 0 for WM_QUIT and -1 on failure; testing for more than zero ends the loop on
  // both.
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_COMMAND_LINE && !m.hwnd) {
      std::vector<std::string> lines;
      {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        // The swap keeps the lock short, so commands run while the reader stores more. One message
        // may take several lines, and a later one then finds the list empty and does nothing.
        lines.swap(g_lines);
      }
      for (auto &l : lines) Reply(Handle(l));
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  qv::qt::RemovePresenter();
  return 0;
}
