// The main frame on the desktop for the X test: a frame at 200,150 of 900 x 650 with a few
// commands; on stdin "where" answers "where <left> <top> <right> <bottom> <strip height>"
// (screen pixels) and "quit" ends it. Lines are read on a thread and posted to the window
// thread.
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/commands/commands.h"
#include "framework/vekcore.h"
#include "platform/qt/presenter.h"
#include "platform/win/window.h"
#include "trevo/frames/mainwin.h"
#include "vekexe/toolbar.h"

namespace {

// Goes to the thread, not to a window, so the loop knows it by this number together with a null
// hwnd.
constexpr UINT kLineMessage = WM_APP + 7;
std::mutex g_lock;
// Lines waiting for the window thread, oldest first. Both threads touch it, so hold g_lock for
// reads and writes alike.
std::vector<std::string> g_lines;

}  // namespace

int main() {
  qv::qt::InstallPresenter();
  VEK::LoadFramework();
  if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
  if (!VEK::GetCommandClass())
    VEK::GetClassRegistry()->RegisterClassObject(VEK::CommandClassObject());
  std::vector<CComPtr<IVEKCommand>> commands;
  for (const char16_t *path : {u"File|", u"Edit|", u"Window|"}) {
    CComPtr<IVEKCommand> c;
    ZEL::String p(path), none;
    // The id is the base plus the commands made so far: 0x90200000 for File, 0x90200001 for Edit,
    // 0x90200002 for Window.
    VEK::GetCommandClass()->CreateCommand(
        0x90200000 + DWORD(commands.size()), p.AsInterface(), p.AsInterface(), none.AsInterface(),
        0, nullptr, nullptr, nullptr, nullptr, VEKCommandFlags::InMenus, nullptr, nullptr, 0, &c.p);
    commands.push_back(c);
  }
  auto *client = new owl::TMDIClient();
  auto *frame = new TrevoMDIFrame(nullptr, u"QvFrameProbe", *client);
  frame->Attr.X = 200;
  frame->Attr.Y = 150;
  frame->Attr.W = 900;
  frame->Attr.H = 650;
  frame->Attr.Style |= WS_VISIBLE;
  if (!frame->Create()) return 2;
  ::SetWindowTextW(frame->GetHandle(), u"QvFrameProbe");
  // Taken before the reader starts: inside the lambda GetCurrentThreadId would name the reader
  // itself, and the posts would miss the message loop.
  const DWORD thread = GetCurrentThreadId();
  std::thread reader([thread] {
    std::string line;
    while (std::getline(std::cin, line)) {
      {
        std::lock_guard<std::mutex> hold(g_lock);
        g_lines.push_back(line);
      }
      // Posted after the line is queued and the lock let go, so the loop finds the line when the
      // message arrives.
      PostThreadMessageW(thread, kLineMessage, 0, 0);
      if (line == "quit") break;
    }
  });
  // The reader may still be blocked in getline when the loop ends, so it is not joined; a
  // std::thread destroyed while joinable would terminate the process.
  reader.detach();
  MSG m;
  bool running = true;
  while (running && GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == kLineMessage && !m.hwnd) {
      std::vector<std::string> lines;
      {
        std::lock_guard<std::mutex> hold(g_lock);
        // One swap may take several lines, which leaves an empty batch for the messages posted
        // with them; the loop below then does nothing.
        lines.swap(g_lines);
      }
      for (const std::string &line : lines) {
        if (line == "quit") {
          running = false;
          std::cout << "bye" << std::endl;
          break;
        }
        // A line other than "quit" gets this answer, whatever its text.
        RECT r{};
        ::GetWindowRect(frame->GetHandle(), &r);
        std::cout << "where " << r.left << " " << r.top << " " << r.right << " " << r.bottom << " "
                  << frame->GetToolBar()->StripHeight() << std::endl;
      }
      // A thread message belongs to no window, so there is nothing to dispatch it to.
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  frame->Destroy();
  delete frame;
  commands.clear();
  qv::qt::RemovePresenter();
  return 0;
}
