/*
 * Binds C++ window objects to window handles and routes messages to them. CreateWithClass
 * registers the class when needed and leaves the object in t_creating, WindowProc takes it from
 * there on the first message and stores it as a window property, and later messages find it
 * through that property. Messages the object leaves unhandled go to the default procedure, and
 * WM_NCDESTROY undoes the binding.
 */
#include "platform/win/atlwin.h"

#include <type_traits>

#include "platform/gdi/loaders.h"
#include "platform/win/input.h"

namespace ATL {

namespace {

constexpr char16_t kSelfProperty[] = u"qv.atl.window";
// The object whose window is being made on this thread: the first message binds it.
thread_local CWindowImplRoot *t_creating = nullptr;

}  // namespace

CWindowImplRoot::~CWindowImplRoot() {
  // The property goes first, so messages sent during DestroyWindow reach DefWindowProcW and not
  // the virtual methods of a half-destroyed object.
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    RemovePropW(m_hWnd, kSelfProperty);
    HWND h = m_hWnd;
    m_hWnd = nullptr;
    ::DestroyWindow(h);
  }
}

HWND CWindowImplRoot::CreateWithClass(CWndClassInfo &info, HWND parent, const RECT *rect,
                                      LPCWSTR name, DWORD style, DWORD exStyle, UINT id) {
  if (m_hWnd) return nullptr;
  // Registered on first use, and again when the window system was reset since.
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (!info.atom || !GetClassInfoExW(nullptr, info.name, &existing)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = info.style;
    wc.lpfnWndProc = WindowProc;
    wc.hCursor = info.cursor ? LoadCursorW(nullptr, info.cursor) : nullptr;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(info.background);
    wc.lpszClassName = info.name;
    info.atom = RegisterClassExW(&wc);
    if (!info.atom) return nullptr;
  }
  const RECT r = rect ? *rect : RECT{0, 0, 0, 0};
  t_creating = this;
  HWND hwnd = CreateWindowExW(exStyle, info.name, name ? name : u"", style, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, parent,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  // Creation can fail before any message arrives; a pointer left here would bind this object to
  // the next window made on the thread.
  t_creating = nullptr;
  return hwnd;
}

LRESULT CWindowImplRoot::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

LRESULT CWindowImplRoot::DefWindowProc() {
  return m_pCurrentMsg
             ? DefWindowProc(m_pCurrentMsg->message, m_pCurrentMsg->wParam, m_pCurrentMsg->lParam)
             : 0;
}

LRESULT CWindowImplRoot::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto *self = static_cast<CWindowImplRoot *>(GetPropW(hwnd, kSelfProperty));
  if (!self && t_creating) {
    self = t_creating;
    t_creating = nullptr;
    self->m_hWnd = hwnd;
    SetPropW(hwnd, kSelfProperty, self);
  }
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  MSG current{hwnd, msg, wParam, lParam, 0, {0, 0}};
  // Handlers can send messages to their own window, so the outer message and flag are kept on the
  // stack and put back afterwards.
  const MSG *outer = self->m_pCurrentMsg;
  const BOOL outerHandled = self->m_bMsgHandled;
  self->m_pCurrentMsg = &current;
  self->m_bMsgHandled = TRUE;
  LRESULT result = 0;
  const BOOL handled = self->ProcessWindowMessage(hwnd, msg, wParam, lParam, result, 0);
  self->m_pCurrentMsg = outer;
  self->m_bMsgHandled = outerHandled;
  if (!handled) result = DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    RemovePropW(hwnd, kSelfProperty);
    self->m_hWnd = nullptr;
    // Nothing may touch self after this call, since the object may have deleted itself.
    self->OnFinalMessage(hwnd);
  }
  return result;
}

}  // namespace ATL
