#include "test_controls.h"

#include <map>

namespace wintest {
namespace {

constexpr DWORD kTypeMask = 0xF;
constexpr DWORD kPush = 0, kDefPush = 1, kCheck = 2, kAutoCheck = 3, kRadio = 4, kGroup = 7,
                kAutoRadio = 9;

std::map<HWND, std::u16string> &Typed() {
  static std::map<HWND, std::u16string> m;
  return m;
}

DWORD Type(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & kTypeMask; }

void Notify(HWND h) {
  SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), 0),
               reinterpret_cast<LPARAM>(h));
}

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETDLGCODE:
      switch (Type(h)) {
        case kPush:
          return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case kDefPush:
          return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case kRadio:
        case kAutoRadio:
          return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case kGroup:
          return DLGC_STATIC;
        default:
          return DLGC_BUTTON;
      }
    case BM_SETSTYLE: {
      DWORD s = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
      SetWindowLongW(h, GWL_STYLE, static_cast<LONG>((s & ~kTypeMask) | (wp & kTypeMask)));
      return 0;
    }
    case BM_GETCHECK:
      return GetWindowLongPtrW(h, GWLP_USERDATA);
    case BM_SETCHECK:
      SetWindowLongPtrW(h, GWLP_USERDATA, static_cast<LONG_PTR>(wp));
      return 0;
    case BM_CLICK:
      if (Type(h) == kAutoCheck)
        SetWindowLongPtrW(h, GWLP_USERDATA, !GetWindowLongPtrW(h, GWLP_USERDATA));
      if (Type(h) == kAutoRadio) {
        // Unchecks the rest of its group.
        HWND dlg = GetParent(h);
        HWND c = h;
        do {
          SendMessageW(c, BM_SETCHECK, c == h, 0);
          c = GetNextDlgGroupItem(dlg, c, FALSE);
        } while (c && c != h);
      }
      Notify(h);
      return 0;
    case WM_LBUTTONUP:
      SendMessageW(h, BM_CLICK, 0, 0);
      return 0;
    case WM_KEYUP:
      if (wp == static_cast<WPARAM>(VK_SPACE)) SendMessageW(h, BM_CLICK, 0, 0);
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

LRESULT EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_CHAR:
      Typed()[h].push_back(static_cast<char16_t>(wp));
      return 0;
    case WM_DESTROY:
      Typed().erase(h);
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

LRESULT StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_GETDLGCODE) return DLGC_STATIC;
  if (msg == WM_NCHITTEST) return HTTRANSPARENT;
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

void RegisterTestControls() {
  static bool done = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &ButtonProc;
    wc.lpszClassName = u"Button";
    RegisterClassExW(&wc);
    wc.lpfnWndProc = &EditProc;
    wc.lpszClassName = u"Edit";
    RegisterClassExW(&wc);
    wc.lpfnWndProc = &StaticProc;
    wc.lpszClassName = u"Static";
    RegisterClassExW(&wc);
    return true;
  }();
  (void)done;
}

std::u16string EditTyped(HWND edit) { return Typed()[edit]; }

}  // namespace wintest
