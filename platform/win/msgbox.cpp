// Message boxes as dialogs of this window system, and the beep.
#include "platform/win/msgbox.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/environment.h"
#include "platform/win/dialog.h"
#include "platform/win/internal.h"
#include "platform/win/menu.h"
#include "platform/win/metrics.h"

using namespace qv::win::detail;

namespace {

// Shows message boxes and routes the beep. The public message box calls end in RunBox, which hands
// the request to an installed service, prints it and returns a default answer when nobody could
// click, or builds a dialog. For the dialog it writes a template in memory with zero positions,
// and BoxProc has Layout measure and place the controls when the dialog starts. Private button and
// static classes stand in when the standard ones are not both registered. The sound sink and the
// service share one mutex and are copied out before being called, so either may call back into
// these functions.
std::mutex &SinkMutex() {
  static std::mutex m;
  return m;
}
// Allocated once and not freed, so it can still be used during static destruction. An empty sink
// means silence. Access goes through SinkMutex, as it does for Service.
qv::win::SoundSink &Sink() {
  static auto *s = new qv::win::SoundSink;
  return *s;
}
qv::win::MessageBoxService &Service() {
  static auto *s = new qv::win::MessageBoxService;
  return *s;
}

// The same message numbers as the standard static control uses, so BoxProc can send one message
// whichever static class is in use.
constexpr UINT kStmSetIcon = 0x0170;
constexpr UINT kStmGetIcon = 0x0171;
constexpr DWORD kSsIcon = 0x03;
constexpr DWORD kSsNoPrefix = 0x80;
constexpr DWORD kBsDefPushButton = 0x01;
// Byte offsets into the window's extra memory. Each slot holds one LONG_PTR, so the font takes
// bytes 0 to 7, the state takes 8 to 15, and kExtraBytes covers both.
constexpr int kExtraFont = 0;
constexpr int kExtraState = 8;  // button: 1 default, 2 pushed; static: the icon
constexpr int kExtraBytes = 16;

// Private names, so these windows cannot be confused with the standard classes if those are
// registered later.
const char16_t kButtonClass[] = u"QvMsgBoxButton";
const char16_t kStaticClass[] = u"QvMsgBoxStatic";

LONG_PTR Extra(HWND h, int i) { return GetWindowLongPtrW(h, i); }
void SetExtra(HWND h, int i, LONG_PTR v) { SetWindowLongPtrW(h, i, v); }

// Reports a click as WM_COMMAND with notification code 0, which is BN_CLICKED. A disabled button
// or one without a parent does nothing.
void Click(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (parent && IsWindowEnabled(hwnd))
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), 0),
                 reinterpret_cast<LPARAM>(hwnd));
}

// A push button for message boxes when no button class is registered.
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      if (GetWindowLongW(hwnd, GWL_STYLE) & kBsDefPushButton) SetExtra(hwnd, kExtraState, 1);
      return 0;
    case WM_GETDLGCODE:
      // The dialog manager asks this to find the current default button, so the answer must follow
      // the state bit and not the creation style.
      return DLGC_BUTTON |
             ((Extra(hwnd, kExtraState) & 1) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_SETSTYLE: {
      LONG_PTR st = Extra(hwnd, kExtraState);
      // Only the default bit changes; a button that is held down keeps its pushed bit.
      SetExtra(hwnd, kExtraState, (wParam & kBsDefPushButton) ? (st | 1) : (st & ~1));
      DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
      // The low four bits are the button type. They are replaced while the other style bits stay
      // as they are.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>((style & ~0xFu) | (wParam & 0xF)));
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      Click(hwnd);
      return 0;
    case WM_SETFONT:
      SetExtra(hwnd, kExtraFont, static_cast<LONG_PTR>(wParam));
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return Extra(hwnd, kExtraFont);
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      // With the capture the button sees the release even if the mouse has moved off it by then.
      SetCapture(hwnd);
      SetExtra(hwnd, kExtraState, Extra(hwnd, kExtraState) | 2);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONUP: {
      // Must be read before ReleaseCapture, which clears it. It shows that the press started on
      // this button.
      bool was = GetCapture() == hwnd;
      SetExtra(hwnd, kExtraState, Extra(hwnd, kExtraState) & ~2);
      if (was) ReleaseCapture();
      InvalidateRect(hwnd, nullptr, TRUE);
      RECT r;
      GetClientRect(hwnd, &r);
      // The macros keep the sign, so a release to the left of or above the button gives negative
      // coordinates and fails the hit test.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // The click comes last, after the pushed state is cleared, because the parent may end the
      // dialog in response. Releasing outside the button cancels the click.
      if (was && PtInRect(&r, p)) Click(hwnd);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == static_cast<WPARAM>(VK_SPACE)) {
        SetExtra(hwnd, kExtraState, Extra(hwnd, kExtraState) | 2);
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_KEYUP:
      // The pushed bit proves that the key went down here. Without this test, a space pressed in
      // another control and released after focus moved would count as a click.
      if (wParam == static_cast<WPARAM>(VK_SPACE) && (Extra(hwnd, kExtraState) & 2)) {
        SetExtra(hwnd, kExtraState, Extra(hwnd, kExtraState) & ~2);
        InvalidateRect(hwnd, nullptr, TRUE);
        Click(hwnd);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETTEXT: {
      // The default procedure stores the text; the repaint is requested afterwards so it shows the
      // new label.
      LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_ERASEBKGND:
      // Claims the background is erased, since WM_PAINT fills the whole client area and a separate
      // erase would only flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      LONG_PTR st = Extra(hwnd, kExtraState);
      FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
      RECT f = r;
      // The default button gets a one-pixel frame, and the face is drawn one pixel further in so
      // that it does not cover the frame.
      if (st & 1) {
        FrameRect(dc, &f, GetSysColorBrush(COLOR_HIGHLIGHT));
        InflateRect(&f, -1, -1);
      }
      DrawFrameControl(dc, &f, DFC_BUTTON, DFCS_BUTTONPUSH | ((st & 2) ? DFCS_PUSHED : 0));
      // The buffer has one unit more than the length for the terminator, then is cut to the count
      // returned: "OK" uses three units and ends as two.
      std::u16string text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, 0);
      text.resize(
          static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
      // A font slot of 0 means that no WM_SETFONT arrived, and the stock font is used.
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(Extra(hwnd, kExtraFont))
                                         ? reinterpret_cast<HGDIOBJ>(Extra(hwnd, kExtraFont))
                                         : GetStockObject(DEFAULT_GUI_FONT));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      // The old font goes back before EndPaint, so the device context does not keep a font that
      // its owner may delete.
      SelectObject(dc, old);
      if (GetFocus() == hwnd) {
        RECT fr = r;
        InflateRect(&fr, -4, -4);
        DrawFocusRect(dc, &fr);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// A text or icon label for message boxes when no static class is registered.
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_NCHITTEST:
      // Makes the label transparent to the mouse, so clicks on it go to the window beneath.
      return HTTRANSPARENT;
    case kStmSetIcon: {
      // The previous icon is returned, as the message promises, so the sender can release it. In
      // this class the state slot holds an icon handle and not flags.
      LONG_PTR old = Extra(hwnd, kExtraState);
      SetExtra(hwnd, kExtraState, static_cast<LONG_PTR>(wParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case kStmGetIcon:
      return Extra(hwnd, kExtraState);
    case WM_SETFONT:
      SetExtra(hwnd, kExtraFont, static_cast<LONG_PTR>(wParam));
      return 0;
    case WM_GETFONT:
      return Extra(hwnd, kExtraFont);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      HWND parent = GetParent(hwnd);
      // The parent picks the background and may set colours on the same device context before the
      // text is drawn. BoxProc answers with the window colour; a null answer falls back to the
      // face colour.
      auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
          parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
      FillRect(dc, &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
      DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
      // The low five bits of the style select the kind of static control.
      if ((style & 0x1F) == kSsIcon) {
        auto icon = reinterpret_cast<HICON>(Extra(hwnd, kExtraState));
        // Stretched to the client area, which Layout sets to the system icon size.
        if (icon) DrawIconEx(dc, 0, 0, icon, r.right, r.bottom, 0, nullptr, DI_NORMAL);
      } else {
        std::u16string text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, 0);
        text.resize(
            static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
        HGDIOBJ font = reinterpret_cast<HGDIOBJ>(Extra(hwnd, kExtraFont));
        HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        // The no-prefix style keeps an ampersand in the message as text instead of turning it into
        // an underline.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                  DT_WORDBREAK | DT_EXPANDTABS | ((style & kSsNoPrefix) ? DT_NOPREFIX : 0) |
                      ((style & 0x2) ? DT_RIGHT : 0));
        SelectObject(dc, old);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

bool ClassExists(const char16_t *name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  return GetClassInfoExW(nullptr, name, &wc) != FALSE;
}

void EnsureFallbackClasses() {
  // The initialiser of a local static runs once even with several threads, so the classes are
  // registered a single time.
  static bool done = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // The extra bytes start as zero, so a new window has no font and a clear state.
    wc.cbWndExtra = kExtraBytes;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpfnWndProc = &ButtonProc;
    wc.lpszClassName = kButtonClass;
    RegisterClassExW(&wc);
    // The same structure serves the second class; only the procedure and the name differ.
    wc.lpfnWndProc = &StaticProc;
    wc.lpszClassName = kStaticClass;
    RegisterClassExW(&wc);
    return true;
  }();
  (void)done;
}

struct Button {
  int id;
  const char16_t *label;
};

// The order matters: it is the order on screen from left to right, and the MB_DEFBUTTON flags
// count along it. An unknown type gets a lone OK, so the list is not empty.
std::vector<Button> ButtonsFor(UINT type) {
  std::vector<Button> b;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      b = {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
      break;
    case MB_ABORTRETRYIGNORE:
      b = {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
      break;
    case MB_YESNOCANCEL:
      b = {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
      break;
    case MB_YESNO:
      b = {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
      break;
    case MB_RETRYCANCEL:
      b = {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
      break;
    case MB_CANCELTRYCONTINUE:
      b = {{IDCANCEL, u"Cancel"}, {IDTRYAGAIN, u"&Try Again"}, {IDCONTINUE, u"&Continue"}};
      break;
    default:
      b = {{IDOK, u"OK"}};
      break;
  }
  // Help goes last so that it does not shift the positions of the answer buttons.
  if (type & MB_HELP) b.push_back({IDHELP, u"Help"});
  return b;
}

// Null means no standard icon. MB_USERICON also ends here, and RunBox then loads the caller's own
// icon.
LPCWSTR IconFor(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return MAKEINTATOM(qv::gdi::kIdiHand);
    case MB_ICONQUESTION:
      return MAKEINTATOM(qv::gdi::kIdiQuestion);
    case MB_ICONEXCLAMATION:
      return MAKEINTATOM(qv::gdi::kIdiExclamation);
    case MB_ICONASTERISK:
      return MAKEINTATOM(qv::gdi::kIdiAsterisk);
    default:
      return nullptr;
  }
}

// What the dialog needs while it runs. It lives on the stack of RunBox, which does not return
// before the modal dialog has ended, and BoxProc finds it through DWLP_USER.
struct Box {
  int bandTop = 0;  // where the grey band with the buttons starts
  // A shallow copy: the string and icon name pointers still belong to the caller.
  MSGBOXPARAMSW params;
  std::u16string text;
  std::vector<Button> buttons;
  HICON icon = nullptr;
};

// Extended dialog template bytes.
class TemplateWriter {
 public:
  void U16(WORD v) {
    // Low byte first, the order the template format requires: 0x1234 becomes 34 12. U32 builds on
    // this and writes its low word first.
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
  }
  void U32(DWORD v) {
    U16(static_cast<WORD>(v));
    U16(static_cast<WORD>(v >> 16));
  }
  void Text(const std::u16string &s) {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  void Align() {
    while (b.size() % 4) b.push_back(0);
  }
  void Item(DWORD style, DWORD exStyle, DWORD id, const std::u16string &cls,
            const std::u16string &title) {
    // Each item must start at a multiple of four bytes, and the strings of the item before it can
    // end anywhere.
    Align();
    U32(0);
    U32(exStyle);
    U32(style | WS_CHILD | WS_VISIBLE);
    // Position and size are left at zero, because Layout works them out once the font and the DPI
    // are known.
    for (int i = 0; i < 4; ++i) U16(0);
    U32(id);
    Text(cls);
    Text(title);
    // The length of the creation data, of which there is none.
    U16(0);
  }
  std::vector<BYTE> b;
};

std::u16string TextOf(HWND h) {
  // A negative length is raised to 0 before the cast, which would otherwise turn it into a huge
  // size.
  std::u16string s(static_cast<size_t>(std::max(GetWindowTextLengthW(h), 0)) + 1, 0);
  s.resize(
      static_cast<size_t>(std::max(GetWindowTextW(h, s.data(), static_cast<int>(s.size())), 0)));
  return s;
}

// Measures the text and labels in the dialog's font, sizes the buttons alike, places the controls,
// and then sizes and centres the window. It works in pixels at the window's DPI and must run after
// the controls exist.
void Layout(HWND hwnd, Box *box) {
  UINT dpi = GetDpiForWindow(hwnd);
  int margin = MulDiv(12, static_cast<int>(dpi), 96);
  int gap = MulDiv(6, static_cast<int>(dpi), 96);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old =
      SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  GetMonitorInfoW(MonitorFromWindow(box->params.hwndOwner ? box->params.hwndOwner : hwnd,
                                    MONITOR_DEFAULTTONEAREST),
                  &mi);
  // The text wraps at half the work area or 480 pixels at 96 DPI, whichever is less: 480 on a
  // screen 1920 wide, 400 on one 800 wide.
  int maxText =
      std::min<int>((mi.rcWork.right - mi.rcWork.left) / 2, MulDiv(480, static_cast<int>(dpi), 96));
  RECT tr{0, 0, maxText, 0};
  HWND textWnd = GetDlgItem(hwnd, IDC_MSGBOX_TEXT);
  // Taken from the control so that the measured text is the text shown; the stored copy is used
  // only if the control is absent.
  std::u16string text = textWnd ? TextOf(textWnd) : box->text;
  // Nothing is drawn: DT_CALCRECT sets tr to the space needed. The other flags match how the label
  // paints, or the text could wrap differently from its measured size.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  RECT dlu{0, 0, 50, 14};  // the standard button size in dialog units
  MapDialogRect(hwnd, &dlu);
  int bw = dlu.right, bh = dlu.bottom;
  std::vector<HWND> buttons;
  for (const Button &b : box->buttons) {
    HWND c = GetDlgItem(hwnd, b.id);
    if (!c) continue;
    buttons.push_back(c);
    RECT lr{0, 0, 0, 0};
    std::u16string label = TextOf(c);
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &lr, DT_CALCRECT | DT_SINGLELINE);
    // The widest label sets one width for the whole row. At 96 DPI a label 100 wide needs 100 + 2
    // * 6 = 112.
    bw = std::max<int>(bw, lr.right + 2 * gap);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  int iconSize = box->icon ? GetSystemMetrics(SM_CXICON) : 0;
  int textLeft = margin + (iconSize ? iconSize + margin : 0);
  int textH = std::max<int>(tr.bottom, 1);
  int contentH = std::max(iconSize, textH);
  // Gaps lie only between buttons: three of width 75 with a gap of 6 take 225 + 12 = 237.
  int buttonsW =
      static_cast<int>(buttons.size()) * bw + (static_cast<int>(buttons.size()) - 1) * gap;
  // The wider of the message and the button row decides. Text 100 wide without an icon needs 124
  // at 96 DPI, but the 237 row needs 261, so 261 is used.
  int clientW = std::max(textLeft + static_cast<int>(tr.right) + margin, buttonsW + 2 * margin);
  // With a margin of 12 and content 32 high, the band starts at 56. A button height of 23 then
  // gives a client height of 56 + 6 + 23 + 6 + 6 = 97.
  int bandTop = margin + contentH + margin;
  int clientH = bandTop + gap + bh + gap + margin / 2;
  // Kept for WM_ERASEBKGND, which paints the two areas on either side of this line.
  box->bandTop = bandTop;
  if (textWnd)
    SetWindowPos(textWnd, nullptr, textLeft, margin + (contentH - textH) / 2, tr.right, textH,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  if (HWND iconWnd = GetDlgItem(hwnd, IDC_MSGBOX_ICON))
    SetWindowPos(iconWnd, nullptr, margin, margin, iconSize, iconSize,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  // The row is aligned to the right margin.
  int x = clientW - margin - buttonsW;
  for (HWND c : buttons) {
    SetWindowPos(c, nullptr, x, bandTop + gap, bw, bh, SWP_NOZORDER | SWP_NOACTIVATE);
    x += bw + gap;
  }
  // The sizes so far are for the client area; this adds the caption and frame for the window's
  // styles.
  RECT wr{0, 0, clientW, clientH};
  AdjustWindowRectEx(&wr, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  // The box is centred on the work area unless there is an owner that is visible and not
  // minimised, in which case the owner's root window is used.
  RECT c = mi.rcWork;
  if (box->params.hwndOwner && IsWindowVisible(box->params.hwndOwner) &&
      !IsIconic(box->params.hwndOwner))
    GetWindowRect(GetAncestor(box->params.hwndOwner, GA_ROOT), &c);
  // Centred, then pushed back inside the work area. With an owner spanning 0 to 200 and a box 400
  // wide, the centre gives -100 and the result is 0. If the box is wider than the screen, its left
  // edge wins and stays visible.
  int px = std::max<int>(mi.rcWork.left,
                         std::min<int>(c.left + (c.right - c.left - w) / 2, mi.rcWork.right - w));
  int py = std::max<int>(mi.rcWork.top,
                         std::min<int>(c.top + (c.bottom - c.top - h) / 2, mi.rcWork.bottom - h));
  SetWindowPos(hwnd, nullptr, px, py, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool HasButton(const Box *box, int id) {
  for (const Button &b : box->buttons)
    if (b.id == id) return true;
  return false;
}

INT_PTR BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored it, so messages that arrive earlier must not use it.
  auto *box = reinterpret_cast<Box *>(GetWindowLongPtrW(hwnd, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      box = reinterpret_cast<Box *>(lParam);
      SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      if (box->icon)
        SendDlgItemMessageW(hwnd, IDC_MSGBOX_ICON, kStmSetIcon, reinterpret_cast<WPARAM>(box->icon),
                            0);
      // Shifts the MB_DEFBUTTON bits down to an index: MB_DEFBUTTON2 is 0x100 and gives 1. An
      // index past the last button falls back to the first.
      UINT def = (box->params.dwStyle & MB_DEFMASK) >> 8;
      size_t visible = box->buttons.size();
      int defId = box->buttons[def < visible ? def : 0].id;
      if (!HasButton(box, IDCANCEL) && box->buttons.size() > 1) {
        // Without a Cancel button the box cannot be closed.
        HMENU sys = GetSystemMenu(hwnd, FALSE);
        EnableMenuItem(sys, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
      }
      Layout(hwnd, box);
      SendMessageW(hwnd, DM_SETDEFID, static_cast<WPARAM>(defId), 0);
      // Moves the focus through the dialog manager instead of SetFocus, so that the default button
      // state follows. TRUE says that wParam is a window handle.
      SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, defId)), TRUE);
      if (box->params.dwStyle & MB_SETFOREGROUND) SetForegroundWindow(hwnd);
      MessageBeep(box->params.dwStyle & MB_ICONMASK);
      // FALSE keeps the dialog manager from moving the focus away from the button just chosen.
      return FALSE;
    }
    case WM_ERASEBKGND: {
      // The message on the window colour above a band of the face colour.
      if (!box) return FALSE;
      HDC dc = reinterpret_cast<HDC>(wParam);
      RECT r;
      GetClientRect(hwnd, &r);
      RECT top = r, band = r;
      top.bottom = band.top = box->bandTop;
      FillRect(dc, &top, GetSysColorBrush(COLOR_WINDOW));
      FillRect(dc, &band, GetSysColorBrush(COLOR_3DFACE));
      // A dialog procedure returns the real result of this message through DWLP_MSGRESULT; TRUE
      // alone only says that it was handled.
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 1);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      // For this message the brush is returned directly, without DWLP_MSGRESULT. It matches the
      // upper area, so labels blend into it.
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_COMMAND: {
      if (!box) return FALSE;
      int id = LOWORD(wParam);
      // Help leaves the box open. The caller's callback is preferred, and the owner receives
      // WM_HELP only if there is no callback.
      if (id == IDHELP && HasButton(box, IDHELP)) {
        HELPINFO hi{sizeof(HELPINFO),
                    1 /* HELPINFO_WINDOW */,
                    IDHELP,
                    hwnd,
                    box->params.dwContextHelpId,
                    {}};
        GetCursorPos(&hi.MousePos);
        if (box->params.lpfnMsgBoxCallback)
          box->params.lpfnMsgBoxCallback(&hi);
        else if (box->params.hwndOwner)
          SendMessageW(box->params.hwndOwner, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
        return TRUE;
      }
      if (id == IDCANCEL && !HasButton(box, IDCANCEL)) {
        // Escape and Close answer a lone OK; otherwise they do nothing.
        if (box->buttons.size() == 1 || (box->buttons.size() == 2 && HasButton(box, IDHELP)))
          EndDialog(hwnd, box->buttons.front().id);
        return TRUE;
      }
      HWND from = reinterpret_cast<HWND>(lParam);
      // The second test lets a direct child control that is not in the button list close the box
      // with its own identifier.
      if (HasButton(box, id) || (from && GetParent(from) == hwnd)) EndDialog(hwnd, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Only collects windows; RunBox disables them once the enumeration is over. Windows that are
// already disabled are left out, so RunBox does not enable them by mistake afterwards.
BOOL DisableTopLevel(HWND hwnd, LPARAM lp) {
  auto *list = reinterpret_cast<std::vector<HWND> *>(lp);
  if (GetParent(hwnd) == nullptr && IsWindowEnabled(hwnd)) {
    list->push_back(hwnd);
  }
  return TRUE;
}

std::atomic<bool> &InProcessBoxesFlag() {
  // Whether the variable exists decides the starting value, not what it contains. It is read once,
  // on first use, and SetInProcessBoxes can change the flag later.
  static std::atomic<bool> on{qv::EnvValue("QV_INPROCESS_BOXES").has_value()};
  return on;
}

bool InProcessBoxes() { return InProcessBoxesFlag().load(); }

// The order of the three ways matters: an installed service wins, then the printed default answer,
// and only then the dialog. The result is the button's identifier, or 0 on failure.
int RunBox(const MSGBOXPARAMSW &p) {
  qv::win::MessageBoxService service;
  {
    std::lock_guard<std::mutex> lock(SinkMutex());
    // Copied so that the service runs without the lock. It may take long, open another box or
    // replace itself.
    service = Service();
  }
  std::u16string text = p.lpszText ? std::u16string(p.lpszText) : std::u16string();
  // Only a null caption becomes "Error"; an empty one stays empty.
  std::u16string caption = p.lpszCaption ? std::u16string(p.lpszCaption) : std::u16string(u"Error");
  if (service)
    return service({p.hwndOwner, text, caption, p.dwStyle, static_cast<WORD>(p.dwLanguageId)});
  // Without a presenter nobody could answer, and a modal dialog would wait for ever. The message
  // goes to stderr instead.
  if (!InProcessBoxes() && !qv::win::detail::HasPresenter()) {
    const std::string line = "Message box: " + qv::Utf16ToUtf8(caption) + ": " + qv::Utf16ToUtf8(text) + "\n";
    // Written by length and not as a format string, so a percent sign in the message is printed as
    // it is.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return qv::win::DefaultBoxAnswer(p.dwStyle);
  }
  if (p.hwndOwner && !IsWindow(p.hwndOwner)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  Box box;
  box.params = p;
  box.text = text;
  box.buttons = ButtonsFor(p.dwStyle);
  // A standard icon takes precedence over the caller's own. If loading fails, the icon stays null
  // and the box is built without one.
  if (LPCWSTR id = IconFor(p.dwStyle))
    box.icon = LoadIconW(nullptr, id);
  else if ((p.dwStyle & MB_USERICON) && p.lpszIcon)
    box.icon = LoadIconW(p.hInstance, p.lpszIcon);

  // Both standard classes are required; otherwise both private ones are used, so the two kinds are
  // not mixed.
  bool real = ClassExists(u"Button") && ClassExists(u"Static");
  if (!real) EnsureFallbackClasses();
  std::u16string buttonClass = real ? u"Button" : kButtonClass;
  std::u16string staticClass = real ? u"Static" : kStaticClass;
  TemplateWriter w;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK;
  DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;
  if (p.dwStyle & (MB_TOPMOST | MB_SYSTEMMODAL)) exStyle |= WS_EX_TOPMOST;
  // Must equal the number of Item calls below: three buttons, the text and an icon make 5.
  int count = static_cast<int>(box.buttons.size()) + 1 + (box.icon ? 1 : 0);
  // The version 1 followed by 0xFFFF marks the extended template format, and the fields after it
  // must keep this order.
  w.U16(1);
  w.U16(0xFFFF);
  w.U32(0);
  w.U32(exStyle);
  w.U32(style);
  w.U16(static_cast<WORD>(count));
  for (int i = 0; i < 4; ++i) w.U16(0);
  // Two zero words: no menu and the standard dialog class.
  w.U16(0);
  w.U16(0);
  w.Text(caption);
  w.U16(0x7FFF);  // the message-box font
  w.U16(FW_NORMAL);
  // Italic and character set are single bytes in this format, so U16 cannot be used for them.
  w.b.push_back(0);
  w.b.push_back(DEFAULT_CHARSET);
  w.Text(u"");
  if (box.icon) w.Item(kSsIcon, 0, IDC_MSGBOX_ICON, staticClass, u"");
  w.Item(kSsNoPrefix | WS_GROUP | ((p.dwStyle & MB_RIGHT) ? 0x2 : 0), 0, IDC_MSGBOX_TEXT,
         staticClass, text);
  bool first = true;
  for (const Button &b : box.buttons) {
    // The first button opens a new group, so the arrow keys move among the buttons and do not
    // reach the message text.
    w.Item(WS_TABSTOP | (first ? WS_GROUP : 0), 0, static_cast<DWORD>(b.id), buttonClass, b.label);
    first = false;
  }

  std::vector<HWND> disabled;
  if (p.dwStyle & (MB_TASKMODAL | MB_SYSTEMMODAL)) {
    // Disabled in a second step, so the state of a window does not change while the enumeration is
    // testing it.
    EnumThreadWindows(GetCurrentThreadId(), &DisableTopLevel, reinterpret_cast<LPARAM>(&disabled));
    for (HWND h : disabled) EnableWindow(h, FALSE);
  }
  // Returns only after EndDialog, so the template bytes and the box can be passed as pointers to
  // local objects.
  INT_PTR r = DialogBoxIndirectParamW(p.hInstance, reinterpret_cast<LPCDLGTEMPLATEW>(w.b.data()),
                                      p.hwndOwner, &BoxProc, reinterpret_cast<LPARAM>(&box));
  for (HWND h : disabled)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  // A failed dialog gives -1, whereas message box callers expect 0 on failure.
  return r < 0 ? 0 : static_cast<int>(r);
}

}  // namespace

namespace qv::win {
void SetSoundSink(SoundSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink() = std::move(sink);
}
void SetMessageBoxService(MessageBoxService service) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Service() = std::move(service);
}

// Picks the declining answer where the type has one: Cancel, No or Abort. The caller's
// MB_DEFBUTTON choice plays no part, so an unattended MB_YESNO box answers No even if Yes is its
// default.
int DefaultBoxAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
    case MB_CANCELTRYCONTINUE:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDOK;
  }
}

void SetInProcessBoxes(bool on) { InProcessBoxesFlag() = on; }
}  // namespace qv::win

BOOL MessageBeep(UINT type) {
  qv::win::SoundSink s;
  {
    std::lock_guard<std::mutex> lock(SinkMutex());
    // Copied and then called without the lock, so a sink may install another one. With no sink the
    // call is silent and still returns TRUE.
    s = Sink();
  }
  if (s) s(type);
  return TRUE;
}

int MessageBoxIndirectW(const MSGBOXPARAMSW *params) {
  if (!params || params->cbSize != sizeof(MSGBOXPARAMSW)) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return RunBox(*params);
}

int MessageBoxExW(HWND hwnd, LPCWSTR text, LPCWSTR caption, UINT type, WORD language) {
  // Zeroing leaves the instance, icon name, help context and callback empty, so Help goes to the
  // owner if there is one.
  MSGBOXPARAMSW p{};
  p.cbSize = sizeof p;
  p.hwndOwner = hwnd;
  p.lpszText = text;
  p.lpszCaption = caption;
  p.dwStyle = type;
  p.dwLanguageId = language;
  return RunBox(p);
}

int MessageBoxW(HWND hwnd, LPCWSTR text, LPCWSTR caption, UINT type) {
  return MessageBoxExW(hwnd, text, caption, type, 0);
}
