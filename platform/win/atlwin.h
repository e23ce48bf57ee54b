// The least of ATL's window classes that the system's ATL-style windows use: CWindow over a
// handle, CWinTraits with the default styles, and CWindowImpl, which registers its class
// once and sends every message to ProcessWindowMessage with a handled flag (saved and
// restored around each message, as extended message maps keep it). Messages left unhandled
// go to DefWindowProcW. After WM_NCDESTROY the handle is cleared and OnFinalMessage runs;
// the object may delete itself there. GUI thread only. Exceptions thrown by a message
// handler are the derived class's to catch; none may leave the window procedure.
#pragma once

#include <type_traits>

#include "platform/win/geometry.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/window.h"

namespace ATL {

class CWindow {
 public:
  CWindow(HWND hwnd = nullptr) : m_hWnd(hwnd) {}
  operator HWND() const { return m_hWnd; }
  BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
  BOOL DestroyWindow() {
    HWND h = m_hWnd;
    return h ? ::DestroyWindow(h) : FALSE;
  }
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL GetWindowRect(RECT *rect) const { return ::GetWindowRect(m_hWnd, rect); }
  BOOL GetClientRect(RECT *rect) const { return ::GetClientRect(m_hWnd, rect); }
  LRESULT SendMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) {
    return ::SendMessageW(m_hWnd, msg, w, l);
  }
  BOOL PostMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) {
    return ::PostMessageW(m_hWnd, msg, w, l);
  }

  HWND m_hWnd;
};

template <DWORD Style = 0, DWORD ExStyle = 0>
class CWinTraits {
 public:
  static DWORD GetWndStyle(DWORD style) { return style ? style : Style; }
  static DWORD GetWndExStyle(DWORD exStyle) { return exStyle ? exStyle : ExStyle; }
};

class CMessageMap {
 public:
  virtual BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                    LRESULT &result, DWORD mapId = 0) = 0;
};

// The class a CWindowImpl registers: name, class styles, cursor (an IDC_ id) and the
// background brush (a COLOR_ index + 1, or 0).
struct CWndClassInfo {
  LPCWSTR name;
  UINT style;
  LPCWSTR cursor;
  INT_PTR background;
  ATOM atom;
};

#define DECLARE_WND_CLASS_EX(name, style, background)                      \
  static ATL::CWndClassInfo &GetWndClassInfo() {                           \
    static ATL::CWndClassInfo info{name, style, IDC_ARROW, background, 0}; \
    return info;                                                           \
  }

// What every CWindowImpl shares: creation, the window procedure and the handled flag.
class CWindowImplRoot : public CWindow, public CMessageMap {
 public:
  virtual ~CWindowImplRoot();
  virtual WNDPROC GetWindowProc() { return WindowProc; }
  // After the last message (WM_NCDESTROY), with the handle already cleared.
  virtual void OnFinalMessage(HWND) {}

  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT DefWindowProc();  // of the current message
  BOOL IsMsgHandled() const { return m_bMsgHandled; }
  void SetMsgHandled(BOOL handled) { m_bMsgHandled = handled; }
  const MSG *GetCurrentMessage() const { return m_pCurrentMsg; }

  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 protected:
  HWND CreateWithClass(CWndClassInfo &info, HWND parent, const RECT *rect, LPCWSTR name,
                       DWORD style, DWORD exStyle, UINT id);

 private:
  BOOL m_bMsgHandled = TRUE;
  const MSG *m_pCurrentMsg = nullptr;
};

template <class T, class TBase = CWindow, class TWinTraits = CWinTraits<>>
class CWindowImpl : public CWindowImplRoot {
  static_assert(std::is_same_v<TBase, CWindow>, "CWindowImpl is built over CWindow only");

 public:
  HWND Create(HWND parent, const RECT *rect = nullptr, LPCWSTR name = nullptr, DWORD style = 0,
              DWORD exStyle = 0, UINT id = 0) {
    return CreateWithClass(T::GetWndClassInfo(), parent, rect, name, TWinTraits::GetWndStyle(style),
                           TWinTraits::GetWndExStyle(exStyle), id);
  }
};

}  // namespace ATL
