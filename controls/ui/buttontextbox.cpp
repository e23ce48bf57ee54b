#include "controls/ui/buttontextbox.h"

#include <algorithm>

#include "platform/gdi/gdi.h"

namespace ZELControls {

namespace {

LPCWSTR g_yesText = nullptr;
LPCWSTR g_noText = nullptr;

struct BoxState {
  HHOOK hook = nullptr;
  HWND dialog = nullptr;
  WNDPROC previous = nullptr;
};
thread_local BoxState t_box;

constexpr ATOM kDialogAtom = 32770;
constexpr int kYes = 6, kNo = 7;

bool ItemRect(HWND dialog, int id, RECT &r) {
  HWND item = ::GetDlgItem(dialog, id);
  if (!item) return false;
  ::GetWindowRect(item, &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
  return true;
}

// The width of at most the first 30 characters of text with the button's font.
int TextWidth(HWND button, LPCWSTR text) {
  if (!button || !text) return 0;
  HDC dc = ::GetDC(button);
  HGDIOBJ old = nullptr;
  if (auto font = reinterpret_cast<HFONT>(::SendMessageW(button, WM_GETFONT, 0, 0)))
    old = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text, std::min(lstrlenW(text), 30), &size);
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(button, dc);
  return size.cx;
}

void WidenButtons(HWND dialog) {
  RECT yes{}, no{};
  bool hasYes = ItemRect(dialog, kYes, yes), hasNo = ItemRect(dialog, kNo, no);
  if (hasYes && hasNo) {
    int t6 = TextWidth(::GetDlgItem(dialog, kYes), g_yesText);
    int t7 = TextWidth(::GetDlgItem(dialog, kNo), g_noText);
    int yesWidth = yes.right - yes.left;
    if (no.right - no.left < t7) {
      int grow = t7 - (no.right - no.left);
      ::MoveWindow(::GetDlgItem(dialog, kNo), no.right - t7, no.top, t7, no.bottom - no.top, TRUE);
      yes.left -= grow;
      yes.right -= grow;
      ::MoveWindow(::GetDlgItem(dialog, kYes), yes.left, yes.top, yesWidth, yes.bottom - yes.top,
                   TRUE);
    }
    if (yesWidth < t6)
      ::MoveWindow(::GetDlgItem(dialog, kYes), yes.right - t6, yes.top, t6, yes.bottom - yes.top,
                   TRUE);
  }
  if (g_yesText) ::SetDlgItemTextW(dialog, kYes, g_yesText);
  if (g_noText) ::SetDlgItemTextW(dialog, kNo, g_noText);
}

}  // namespace

void SetMessageBoxButtonTexts(LPCWSTR yesText, LPCWSTR noText) {
  g_yesText = yesText;
  g_noText = noText;
}

LRESULT ButtonTextMessageBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = t_box.previous;
  if (msg == WM_INITDIALOG) WidenButtons(hwnd);
  return previous ? ::CallWindowProcW(previous, hwnd, msg, wParam, lParam) : 0;
}

LRESULT ButtonTextMessageBoxHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code < 0) return ::CallNextHookEx(t_box.hook, code, wParam, lParam);
  auto window = reinterpret_cast<HWND>(wParam);
  if (code == HCBT_CREATEWND) {
    if (static_cast<ATOM>(::GetClassLongW(window, GCW_ATOM)) == kDialogAtom) {
      t_box.dialog = window;
    } else if (t_box.dialog && !t_box.previous) {
      t_box.previous = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
          t_box.dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ButtonTextMessageBoxProc)));
    }
  } else if (code == HCBT_DESTROYWND && window == t_box.dialog) {
    if (t_box.previous)
      ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(t_box.previous));
    t_box.dialog = nullptr;
    t_box.previous = nullptr;
  }
  return 0;
}

int ButtonTextMessageBox(LPCWSTR text, LPCWSTR caption) {
  t_box.hook =
      ::SetWindowsHookExW(WH_CBT, &ButtonTextMessageBoxHook, nullptr, ::GetCurrentThreadId());
  int result = ::MessageBoxW(nullptr, text, caption, MB_YESNO | MB_ICONWARNING);
  ::UnhookWindowsHookEx(t_box.hook);
  t_box = BoxState{};
  return result;
}

}  // namespace ZELControls
