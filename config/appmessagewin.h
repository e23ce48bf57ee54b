// The application message window: a hidden popup window on the GUI thread that shows the
// application message boxes other threads ask for.
//
// Threads: PostAndWait may be called from any thread. Off the GUI thread it queues the
// request, posts message 0x40A naming it and blocks until the GUI thread has shown and closed
// the box; requests are shown one at a time, in the order they arrived. Each request carries
// its own completion: the answer is copied into the caller's result and status only while
// the caller still waits, by the caller itself. The wait ends without an answer, leaving the
// caller's preset result and status and answering a failure, when the post fails, when the
// window is destroyed, or when the GUI thread has not taken the request within the pick-up
// time (a box being shown is waited for without limit). On the GUI thread PostAndWait shows
// the box at once. The window is made, used and destroyed on the GUI thread.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include "framework/application.h"
#include "platform/owl/windows/window.h"
#include "utility/text/zelstring.h"

namespace ZEL {

class IAppMessageWin {
 public:
  virtual ~IAppMessageWin() = default;
  virtual HWND GetHandle() = 0;
  // The arguments of IVEKApplication::MessageBox. S_OK once the box was answered; a failure
  // when the wait ended without an answer.
  virtual HRESULT PostAndWait(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, LONG value,
                              LONG *result, ULONGLONG extra, LONG *status, DWORD tail) = 0;
};

class AppMessageWin final : public owl::TWindow, public IAppMessageWin {
 public:
  static constexpr UINT kShowMessageBox = WM_USER + 10;
  static constexpr std::chrono::milliseconds kPickUpTime{120'000};

  // target: the application whose MessageBox shows the box (no reference held). Creates the
  // window on the calling thread, which becomes the GUI thread.
  explicit AppMessageWin(IVEKApplication *target,
                         std::chrono::milliseconds pickUpTime = kPickUpTime);
  // Ends the waits of every request not yet answered.
  ~AppMessageWin() override;

  HWND GetHandle() override { return owl::TWindow::GetHandle(); }
  HRESULT PostAndWait(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, LONG value,
                      LONG *result, ULONGLONG extra, LONG *status, DWORD tail) override;

 private:
  struct Request;
  owl::TResult OnShowMessageBox(owl::TParam1, owl::TParam2 request);
  // Shows the taken requests in order until none is left.
  void ShowTaken();
  // Ends a request's wait; answered: the box was shown.
  void Complete(const std::shared_ptr<Request> &request, bool answered);

  IVEKApplication *m_target;
  const std::chrono::milliseconds m_pickUpTime;
  DWORD m_guiThread;
  bool m_showing = false;                         // GUI thread only
  std::mutex m_lock;                              // guards the lists and every request's state
  std::deque<std::shared_ptr<Request>> m_posted;  // posted, not yet taken
  std::deque<std::shared_ptr<Request>> m_taken;   // taken by the GUI thread, waiting their turn

  DECLARE_RESPONSE_TABLE(AppMessageWin);
};

}  // namespace ZEL
