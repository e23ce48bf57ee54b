#include "utility/notifier.h"

#include "platform/win/win.h"

namespace ZEL {

namespace {

constexpr const WCHAR *kClassName = u"ZELInterThreadNotifier";

void RegisterNotifierClass(WNDPROC proc) {
  static std::once_flag once;
  std::call_once(once, [proc] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);
  });
}

}  // namespace

InterThreadNotifier::InterThreadNotifier() {
  m_window = new ZELInterThreadNotifierImpl(this);
  m_window->Create();
}

InterThreadNotifier::~InterThreadNotifier() {
  if (!m_window) return;
  if (m_window->m_hWnd && IsWindow(m_window->m_hWnd))
    SendMessageW(m_window->m_hWnd, kCloseMessage, 0, 0);
  delete m_window;
  m_window = nullptr;
}

HWND InterThreadNotifier::Window() const { return m_window ? m_window->m_hWnd : nullptr; }

void InterThreadNotifier::PostNotify(uint64_t first, int64_t second) {
  PostMessageW(Window(), kNotifyMessage, static_cast<WPARAM>(first), static_cast<LPARAM>(second));
}

void InterThreadNotifier::PostNotifyText(uint64_t first, const ZEL::String &text) {
  if (!m_window) return;
  const WCHAR *copy = m_window->KeepText(text);
  if (!PostMessageW(Window(), kNotifyMessage, static_cast<WPARAM>(first),
                    reinterpret_cast<LPARAM>(copy)))
    m_window->ReleaseText(copy);
}

ZELInterThreadNotifierImpl::~ZELInterThreadNotifierImpl() {
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  // Copies of notifications that never arrived go with the window object.
}

HWND ZELInterThreadNotifierImpl::Create() {
  RegisterNotifierClass(WindowProc);
  return CreateWindowExW(0, kClassName, nullptr, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, this);
}

BOOL ZELInterThreadNotifierImpl::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam,
                                                      LPARAM lParam, LRESULT &result, DWORD mapId) {
  if (mapId != 0) return FALSE;
  switch (msg) {
    case InterThreadNotifier::kNotifyMessage:
      result = static_cast<LRESULT>(
          m_owner->Notify(static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam)));
      ReleaseText(reinterpret_cast<const WCHAR *>(lParam));
      return TRUE;
    case InterThreadNotifier::kCloseMessage:
      DestroyWindow(hwnd);
      result = 1;
      return TRUE;
    default:
      return FALSE;
  }
}

const WCHAR *ZELInterThreadNotifierImpl::KeepText(const ZEL::String &text) {
  // A representation of its own, shared with nobody.
  ZEL::String copy = ZEL::String::FromWideN(text.c_str(), static_cast<int>(text.length()));
  const WCHAR *p = copy.c_str();
  std::lock_guard<std::mutex> lock(m_textLock);
  m_texts.emplace(p, std::move(copy));
  return p;
}

void ZELInterThreadNotifierImpl::ReleaseText(const WCHAR *p) {
  std::lock_guard<std::mutex> lock(m_textLock);
  m_texts.erase(p);
}

size_t ZELInterThreadNotifierImpl::PendingTexts() {
  std::lock_guard<std::mutex> lock(m_textLock);
  return m_texts.size();
}

LRESULT ZELInterThreadNotifierImpl::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto *cs = reinterpret_cast<CREATESTRUCTW *>(lParam);
    auto *self = static_cast<ZELInterThreadNotifierImpl *>(cs->lpCreateParams);
    self->m_hWnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto *self =
      reinterpret_cast<ZELInterThreadNotifierImpl *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  LRESULT result = 0;
  if (self && self->ProcessWindowMessage(hwnd, msg, wParam, lParam, result)) return result;
  result = DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY && self) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->m_hWnd = nullptr;
    self->OnFinalMessage(hwnd);
  }
  return result;
}

}  // namespace ZEL
