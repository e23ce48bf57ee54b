#include "utility/notifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/kernel/sync.h"
#include "platform/win/win.h"

namespace {

struct Received {
  uint64_t first;
  std::u16string text;
  int64_t value;
  DWORD thread;
};

class RecordingNotifier : public ZEL::InterThreadNotifier {
 public:
  int64_t Notify(uint64_t first, int64_t second) override {
    Received r{first, {}, second, GetCurrentThreadId()};
    if (first == 1001 && second) r.text = reinterpret_cast<const WCHAR *>(second);
    received.push_back(r);
    ++count;
    return 7;
  }
  std::vector<Received> received;
  std::atomic<int> count{0};
};

// Dispatches the calling thread's waiting messages.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

}  // namespace

TEST(Notifier, WorkerTextsArriveInOrderOnTheOwningThreadWithTheirOwnCopies) {
  RecordingNotifier n;
  HWND hwnd = n.Window();
  ASSERT_TRUE(IsWindow(hwnd));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & WS_POPUP, WS_POPUP);
  std::thread worker([&n] {
    ZEL::String text(u"Error reading file : first");
    n.PostNotifyText(1001, text);
    // The caller's text changes and goes away before the owner runs Notify.
    text = u"overwritten";
    n.PostNotifyText(1001, text);
    n.PostNotify(2, -5);
  });
  worker.join();
  EXPECT_TRUE(n.received.empty());  // nothing until the owner's loop runs
  Pump();
  ASSERT_EQ(n.received.size(), 3u);
  EXPECT_EQ(n.received[0].text, u"Error reading file : first");
  EXPECT_EQ(n.received[1].text, u"overwritten");
  EXPECT_EQ(n.received[2].first, 2u);
  EXPECT_EQ(n.received[2].value, -5);
  for (const auto &r : n.received) EXPECT_EQ(r.thread, GetCurrentThreadId());
  // Each copy was freed once its Notify returned.
  EXPECT_EQ(SendMessageW(hwnd, ZEL::InterThreadNotifier::kNotifyMessage, 3, 4), 7);
}

TEST(Notifier, DestroyingOnItsThreadEndsTheWindowAndLaterPostsAreLost) {
  HWND hwnd;
  {
    RecordingNotifier n;
    hwnd = n.Window();
    n.PostNotifyText(1001, ZEL::String(u"never shown"));
    // Other messages go to the default procedure.
    EXPECT_EQ(SendMessageW(hwnd, 0x0400 + 3, 0, 0), 0);
  }
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessageW(hwnd, ZEL::InterThreadNotifier::kNotifyMessage, 1, 2));
  Pump();
}

TEST(Notifier, DestroyedFromAnotherThreadWhileTheOwnerPumps) {
  auto *n = new RecordingNotifier;
  HWND hwnd = n->Window();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    n->PostNotify(5, 6);
    // Notify must not be pending once the subclass's part is gone.
    while (n->count.load() == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    delete n;  // waits until the owner has handled WM_USER+2
    done = true;
  });
  for (int i = 0; i < 20000 && !done; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_FALSE(IsWindow(hwnd));
}
