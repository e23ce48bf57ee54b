// Private helpers shared by the controls' sources.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"

namespace qv::controls {

// System colour indices.
enum : int {
  kScrollbar = 0,
  kWindow = 5,
  kWindowFrame = 6,
  kWindowText = 8,
  kHighlight = 13,
  kHighlightText = 14,
  kBtnFace = 15,
  kBtnShadow = 16,
  kGrayText = 17,
  kBtnText = 18,
  kBtnHighlight = 20,
  kDkShadow = 21,
  kLight = 22,
  kInfoText = 23,
  kInfoBk = 24,
  kHotlight = 26,
};
inline COLORREF Sys(int i) { return qv::gdi::SysColor(i); }
inline HBRUSH SysBrush(int i) { return qv::gdi::SysColorBrush(i); }

inline constexpr int kScrollSize = 17;  // SM_CXVSCROLL, SM_CYHSCROLL

inline DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
inline DWORD ExStyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)); }
std::u16string TextOf(HWND h);
HFONT DefaultFont();
// WM_COMMAND with the control's id and the code to the parent.
void Command(HWND ctl, WORD code);
// WM_NOTIFY to the parent after filling hwndFrom, idFrom and code.
LRESULT Notify(HWND ctl, NMHDR *hdr, UINT code);
LRESULT NotifyCode(HWND ctl, UINT code);
// NM_CUSTOMDRAW for a whole control: the CDRF_ answer of the parent.
LRESULT CustomDrawStage(HWND ctl, HDC dc, DWORD stage, const RECT &rc, UINT itemState,
                        HWND to = nullptr);
// Asks the parent for the control's brush (and DC colours); fallback when it answers none.
HBRUSH ControlColor(HWND ctl, HDC dc, UINT msg, int fallback);
// The line height and average character width of a font.
int LineHeight(HDC dc);
int TextWidth(HDC dc, const std::u16string &s, size_t from = 0, size_t n = std::u16string::npos);
// The Windows 10 classic push-button frame, check box and radio glyphs.
void DrawPushFrame(HDC dc, RECT r, bool pushed, bool isDefault);
void DrawFocus(HDC dc, RECT r);
void DrawArrowButton(HDC dc, RECT r, UINT dfcs, bool pushed, bool disabled);
// Unicode text on the clipboard; false when it cannot be opened or holds no text.
bool PutClipboardText(HWND owner, const std::u16string &text);
bool GetClipboardText(HWND owner, std::u16string &text);
bool ClipboardHasText();
// Shows a popup menu of items (id, text; text null is a separator); returns the id chosen
// or 0. Items with id & 0x10000 are greyed (the flag is stripped).
UINT TrackMenu(HWND owner, POINT screen,
               const std::vector<std::pair<UINT, const char16_t *>> &items);

// Each control keeps a C++ object in its first extra bytes.
class Control {
 public:
  explicit Control(HWND h) : hwnd(h) {}
  virtual ~Control() = default;
  virtual LRESULT Handle(UINT msg, WPARAM w, LPARAM l) {
    if (msg == CCM_GETVERSION || msg == CCM_SETVERSION) return 6;  // common controls 6.0
    return DefWindowProcW(hwnd, msg, w, l);
  }
  HWND hwnd;
  HFONT font = nullptr;
  DWORD style() const { return StyleOf(hwnd); }
  HWND parent() const { return GetParent(hwnd); }
  int id() const { return GetDlgCtrlID(hwnd); }
  void Invalidate() { InvalidateRect(hwnd, nullptr, TRUE); }
  HFONT Font() const { return font ? font : DefaultFont(); }
  RECT Client() const {
    RECT r;
    GetClientRect(hwnd, &r);
    return r;
  }
};

template <class T>
LRESULT ControlProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  auto *self = reinterpret_cast<Control *>(GetWindowLongPtrW(h, 0));
  if (!self) {
    if (msg != WM_NCCREATE) return DefWindowProcW(h, msg, w, l);
    self = new T(h);
    SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(self));
  }
  LRESULT r = self->Handle(msg, w, l);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(h, 0, 0);
    delete self;
  }
  return r;
}
// WM_PAINT and WM_PRINTCLIENT for a control that paints its client area with Paint(HDC).
template <class C>
LRESULT PaintMessage(C &control, UINT msg, WPARAM w) {
  if (msg == WM_PRINTCLIENT) {
    control.Paint(reinterpret_cast<HDC>(w));
    return 0;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(control.hwnd, &ps);
  control.Paint(dc);
  EndPaint(control.hwnd, &ps);
  return 0;
}

// The first visible row a WM_VSCROLL request asks for, before clamping; none for codes that
// do not move.
std::optional<int> VScrollTarget(HWND hwnd, WPARAM w, int top, int page, int count);

template <class T>
T *Get(HWND h) {
  return dynamic_cast<T *>(reinterpret_cast<Control *>(GetWindowLongPtrW(h, 0)));
}

void RegisterControlClass(const char16_t *name, WNDPROC proc, UINT style, LPCWSTR cursor,
                          int brush = -1);
// The standard classes ("BUTTON", "EDIT", ...), registered when the library loads.
void RegisterStandardClasses();
void RegisterScrollBar();
void RegisterButton();
void RegisterStatic();
void RegisterEdit();
void RegisterListBox();
void RegisterComboBox();
// The common-controls classes, registered once (InitCommonControlsEx).
void RegisterCommonClasses();
void RegisterProgress();
void RegisterUpDown();
void RegisterTooltip();
void RegisterHeader();
void RegisterListView();
void RegisterRichEdit();
void RegisterTabs();
void RegisterToolbar();
void RegisterSysLink();
void RegisterDateTimePick();

// Scroll-bar geometry shared by the control and the window scroll bars.
struct ScrollState {
  int min = 0, max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  bool tracking = false;
  UINT disabled = 0;  // ESB_ bits
  bool shown = true;
};
struct ScrollLayout {
  RECT up, down, thumb, track;  // track: between the arrows
};
ScrollLayout LayoutScroll(const RECT &r, bool vertical, const ScrollState &s);
void PaintScroll(HDC dc, const RECT &r, bool vertical, const ScrollState &s, int pressed,
                 bool enabled);
// The mouse loop of a scroll bar: sends msg (WM_HSCROLL/WM_VSCROLL) with SB_ codes to
// target, lParam ctl. r is the bar's rectangle in the coordinates of `owner`'s client
// (window coordinates when window is true). Runs until the button comes up.
void TrackScroll(HWND owner, bool window, RECT r, bool vertical, int bar, POINT start, HWND target,
                 HWND ctl, UINT msg);
ScrollState *WindowScroll(HWND h, int bar, bool create);

}  // namespace qv::controls
