#include "config/appmessagewin.h"

#include <algorithm>
#include <condition_variable>

#include "platform/kernel/sync.h"
#include "platform/win/message.h"

namespace ZEL {

struct AppMessageWin::Request {
  HWND owner;
  String text;
  String caption;
  UINT style;
  LONG value;
  ULONGLONG extra;
  DWORD tail;
  // The box's answers, preset from the caller's; the caller copies them out.
  LONG result;
  LONG status;
  bool taken = false;
  bool done = false;
  bool answered = false;
  std::condition_variable changed;
};

// clang-format off
DEFINE_RESPONSE_TABLE1(AppMessageWin, owl::TWindow)
  EV_MESSAGE(AppMessageWin::kShowMessageBox, OnShowMessageBox),
END_RESPONSE_TABLE;
// clang-format on

AppMessageWin::AppMessageWin(IVEKApplication *target, std::chrono::milliseconds pickUpTime)
    : owl::TWindow(static_cast<owl::TWindow *>(nullptr), u""),
      m_target(target),
      m_pickUpTime(pickUpTime),
      m_guiThread(GetCurrentThreadId()) {
  Attr.Style = WS_POPUP;
  Create();
}

AppMessageWin::~AppMessageWin() {
  std::deque<std::shared_ptr<Request>> open;
  {
    std::lock_guard lock(m_lock);
    open.swap(m_posted);
    open.insert(open.end(), m_taken.begin(), m_taken.end());
    m_taken.clear();
  }
  for (const auto &request : open) Complete(request, false);
  Destroy();
}

void AppMessageWin::Complete(const std::shared_ptr<Request> &request, bool answered) {
  std::lock_guard lock(m_lock);
  if (request->done) return;
  request->done = true;
  request->answered = answered;
  request->changed.notify_all();
}

HRESULT AppMessageWin::PostAndWait(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style,
                                   LONG value, LONG *result, ULONGLONG extra, LONG *status,
                                   DWORD tail) {
  if (GetCurrentThreadId() == m_guiThread)
    return m_target ? m_target->MessageBox(owner, text, caption, style, value, result, extra,
                                           status, tail)
                    : E_FAIL;
  auto request = std::make_shared<Request>();
  request->owner = owner;
  request->text = String(text);
  request->caption = String(caption);
  request->style = style;
  request->value = value;
  request->extra = extra;
  request->tail = tail;
  request->result = result ? *result : 0;
  request->status = status ? *status : 0;
  std::unique_lock lock(m_lock);
  m_posted.push_back(request);
  if (!::PostMessageW(GetHandle(), kShowMessageBox, 0, reinterpret_cast<LPARAM>(request.get()))) {
    m_posted.pop_back();
    return E_FAIL;
  }
  // Until the GUI thread takes it, then for as long as its box is waiting or open.
  const auto deadline = std::chrono::steady_clock::now() + m_pickUpTime;
  while (!request->done && !request->taken)
    if (request->changed.wait_until(lock, deadline) == std::cv_status::timeout) break;
  if (!request->done && !request->taken) {
    m_posted.erase(std::remove(m_posted.begin(), m_posted.end(), request), m_posted.end());
    request->done = true;
    return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
  }
  request->changed.wait(lock, [&] { return request->done; });
  if (!request->answered) return E_FAIL;
  if (result) *result = request->result;
  if (status) *status = request->status;
  return S_OK;
}

owl::TResult AppMessageWin::OnShowMessageBox(owl::TParam1, owl::TParam2 param) {
  {
    std::lock_guard lock(m_lock);
    auto found = std::find_if(m_posted.begin(), m_posted.end(), [&](const auto &r) {
      return reinterpret_cast<LPARAM>(r.get()) == param;
    });
    // A request whose caller stopped waiting is gone from the list.
    if (found == m_posted.end()) return 0;
    (*found)->taken = true;
    (*found)->changed.notify_all();
    m_taken.push_back(*found);
    m_posted.erase(found);
  }
  // A box open already runs its own message loop: this one waits for it to close.
  if (!m_showing) ShowTaken();
  return 0;
}

void AppMessageWin::ShowTaken() {
  m_showing = true;
  for (;;) {
    std::shared_ptr<Request> request;
    {
      std::lock_guard lock(m_lock);
      if (m_taken.empty()) break;
      // It stays listed while its box is open, so that the window's end ends its wait.
      request = m_taken.front();
    }
    // The box writes into the request; its caller copies the answers out.
    LONG result = request->result, status = request->status;
    const HRESULT hr =
        m_target ? m_target->MessageBox(request->owner, request->text.c_str(),
                                        request->caption.c_str(), request->style, request->value,
                                        &result, request->extra, &status, request->tail)
                 : E_FAIL;
    {
      std::lock_guard lock(m_lock);
      if (!request->done) {
        request->result = result;
        request->status = status;
      }
      if (!m_taken.empty() && m_taken.front() == request) m_taken.pop_front();
    }
    Complete(request, SUCCEEDED(hr));
  }
  m_showing = false;
}

}  // namespace ZEL
