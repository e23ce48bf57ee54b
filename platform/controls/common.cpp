/*
 * Gives the controls their shared plumbing: window text, messages to the parent, colours,
 * measuring, drawing, the clipboard, popup menus and class registration. Messages to the parent go
 * out through SendMessageW, which returns after the parent has handled them, so a control should
 * have its state in order before it calls these helpers. A static initialiser at the end registers
 * the standard and the common classes when the library is loaded.
 */
#include <algorithm>

#include "platform/controls/internal.h"
#include "platform/kernel/memory.h"

namespace qv::controls {

std::u16string TextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  // The extra unit is for the terminator GetWindowTextW writes; the resize then cuts the string to
  // the number of characters really copied.
  std::u16string s(static_cast<size_t>(n) + 1, u'\0');
  s.resize(static_cast<size_t>(GetWindowTextW(h, s.data(), n + 1)));
  return s;
}

HFONT DefaultFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

void Command(HWND ctl, WORD code) {
  HWND p = GetParent(ctl);
  if (!p) return;
  SendMessageW(p, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(ctl)), code),
               reinterpret_cast<LPARAM>(ctl));
}

// Fills in the caller's header and returns the parent's answer, or 0 without a parent. For a
// larger notification, hdr must be its first member, because the parent casts the same address
// back to the full structure.
LRESULT Notify(HWND ctl, NMHDR *hdr, UINT code) {
  hdr->hwndFrom = ctl;
  hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(ctl));
  hdr->code = code;
  HWND p = GetParent(ctl);
  if (!p) return 0;
  return SendMessageW(p, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

LRESULT NotifyCode(HWND ctl, UINT code) {
  NMHDR h{};
  return Notify(ctl, &h, code);
}

LRESULT CustomDrawStage(HWND ctl, HDC dc, DWORD stage, const RECT &rc, UINT itemState, HWND to) {
  NMCUSTOMDRAW cd{};
  cd.hdr.hwndFrom = ctl;
  cd.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(ctl));
  cd.hdr.code = NM_CUSTOMDRAW;
  cd.dwDrawStage = stage;
  cd.hdc = dc;
  cd.rc = rc;
  cd.uItemState = itemState;
  HWND p = to ? to : GetParent(ctl);
  return p ? SendMessageW(p, WM_NOTIFY, cd.hdr.idFrom, reinterpret_cast<LPARAM>(&cd))
           : CDRF_DODEFAULT;
}

// The default colours are set before the parent is asked, so its handler can override them on the
// same DC. A null answer, or no parent, gives the fallback brush.
HBRUSH ControlColor(HWND ctl, HDC dc, UINT msg, int fallback) {
  bool window = fallback == kWindow;
  SetTextColor(dc, Sys(window ? kWindowText : kBtnText));
  SetBkColor(dc, Sys(fallback));
  HWND p = GetParent(ctl);
  HBRUSH b = nullptr;
  if (p)
    b = reinterpret_cast<HBRUSH>(
        SendMessageW(p, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(ctl)));
  return b ? b : SysBrush(fallback);
}

int LineHeight(HDC dc) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The edit control divides by this height, so a failed measurement must not come out as zero.
  return tm.tmHeight > 0 ? tm.tmHeight : 13;
}

int TextWidth(HDC dc, const std::u16string &s, size_t from, size_t n) {
  if (from >= s.size()) return 0;
  // Cuts a run that is too long: with 5 characters, from 3 and n 10, two are measured.
  n = std::min(n, s.size() - from);
  if (n == 0) return 0;
  SIZE sz{};
  GetTextExtentPoint32W(dc, s.data() + from, static_cast<int>(n), &sz);
  return sz.cx;
}

void DrawPushFrame(HDC dc, RECT r, bool pushed, bool isDefault) {
  if (isDefault) {
    FrameRect(dc, &r, SysBrush(kDkShadow));
    InflateRect(&r, -1, -1);
  }
  if (pushed) {
    FrameRect(dc, &r, SysBrush(kBtnShadow));
    InflateRect(&r, -1, -1);
    FillRect(dc, &r, SysBrush(kBtnFace));
  } else {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_SOFT);
  }
}

void DrawFocus(HDC dc, RECT r) {
  COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
  COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
  DrawFocusRect(dc, &r);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
}

void DrawArrowButton(HDC dc, RECT r, UINT dfcs, bool pushed, bool disabled) {
  UINT state = dfcs | (pushed ? DFCS_PUSHED | DFCS_FLAT : 0) | (disabled ? DFCS_INACTIVE : 0);
  DrawFrameControl(dc, &r, DFC_SCROLL, state);
}

bool PutClipboardText(HWND owner, const std::u16string &text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  bool ok = false;
  if (mem) {
    auto *p = static_cast<char16_t *>(GlobalLock(mem));
    std::copy(text.begin(), text.end(), p);
    p[text.size()] = 0;
    GlobalUnlock(mem);
    // On success the system owns the memory and it must not be freed here; after a failure it is
    // still ours.
    ok = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
    if (!ok) GlobalFree(mem);
  }
  CloseClipboard();
  return ok;
}

bool GetClipboardText(HWND owner, std::u16string &text) {
  if (!OpenClipboard(owner)) return false;
  HANDLE h = GetClipboardData(CF_UNICODETEXT);
  bool ok = false;
  if (h) {
    if (auto *p = static_cast<const char16_t *>(GlobalLock(h))) {
      text = p;
      GlobalUnlock(h);
      ok = true;
    }
  }
  CloseClipboard();
  return ok;
}

bool ClipboardHasText() { return IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE; }

// Returns the chosen id, or 0 when the menu is dismissed. A null text makes a separator, and bit
// 0x10000 in an id greys the item; the bit is masked off before the id reaches the menu.
UINT TrackMenu(HWND owner, POINT screen,
               const std::vector<std::pair<UINT, const char16_t *>> &items) {
  HMENU m = CreatePopupMenu();
  for (auto &[id, text] : items) {
    if (!text) {
      AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING | ((id & 0x10000) ? MF_GRAYED : 0);
    AppendMenuW(m, flags, id & 0xFFFF, text);
  }
  UINT r = static_cast<UINT>(TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                            screen.x, screen.y, 0, owner, nullptr));
  DestroyMenu(m);
  return r;
}

void RegisterControlClass(const char16_t *name, WNDPROC proc, UINT style, LPCWSTR cursor,
                          int brush) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = sizeof(void *) * 2;
  wc.hCursor = LoadCursorW(nullptr, cursor ? cursor : IDC_ARROW);
  // A class background given as a system colour is its index plus one, which keeps colour 0 apart
  // from a null brush. A negative brush means no background.
  wc.hbrBackground =
      brush >= 0 ? reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(brush + 1)) : nullptr;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

namespace {
// The standard classes exist as soon as the library is loaded, as the system's are.
const bool g_registered = [] {
  RegisterStandardClasses();
  RegisterCommonClasses();
  return true;
}();
}  // namespace

}  // namespace qv::controls
