/*
 * Shows an input error as a small icon that explains itself when the mouse reaches it. A validator
 * or SetError fills in the title and text and shows the window; the flags then pick the picture in
 * Paint and the reaction to the mouse. Mouse messages either open a balloon at once or start a
 * timer whose ticks open and later close a popup. The label class creates its icon as a sibling
 * window, so it has to place the icon again after set-up, a new text or a move.
 */
#include "controls/edits/errorprovider.h"

#include <cmath>

#include "controls/edits/balloonhelp.h"
#include "controls/ui/monitordpi.h"
#include "platform/controls/commctrl.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/owl/gdi/dc.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/stockicon.h"
#include "utility/text/formatstream.h"
#include "utility/text/resstring.h"

namespace ZELControls {

namespace {

constexpr UINT kInvalidTitleId = 22022;
constexpr UINT kInvalidTextId = 22023;
constexpr DWORD kBalloonOptions = 0x87E00;
constexpr DWORD kBalloonLinkOptions = 0xE7E00;
constexpr DWORD kBalloonLayout = 0x2111;

const ZEL::String &InvalidTitle() {
  static const ZEL::String text = ZEL::GetResString(nullptr, kInvalidTitleId, true);
  return text;
}

const ZEL::String &InvalidText() {
  static const ZEL::String text = ZEL::GetResString(nullptr, kInvalidTextId, true);
  return text;
}

// Puts the limits into the resource text, minimum first, and shows the icon. T is long for one
// validator and double for the other, so each limit is formatted in its own type.
template <class T>
void Report(ErrorProvider &provider, T minimum, T maximum) {
  ZEL::OFormatStringStream f(InvalidText());
  f << minimum << maximum;
  provider.title = InvalidTitle();
  provider.text = f.str();
  provider.ShowWindow(SW_SHOW);
}

// Clears the whole group and puts one bit back, leaving bits outside the group alone. Through
// ExclusiveFlags, 0x1B first keeps warning and becomes 0x13, then keeps the balloon and becomes
// 0x11.
int KeepFirst(int flags, const int (&order)[3], int fallback) {
  int keep = fallback;
  for (int bit : order)
    if (flags & bit) {
      keep = bit;
      break;
    }
  for (int bit : order) flags &= ~bit;
  return flags | keep;
}

}  // namespace

ErrorProvider::ErrorProvider(owl::TWindow *parent, int resourceId)
    : owl::TStatic(parent, resourceId) {
  BuildIcons();
  Attr.Style &= ~WS_VISIBLE;
  Attr.ExStyle |= WS_EX_TRANSPARENT;
}

ErrorProvider::~ErrorProvider() = default;

void ErrorProvider::BuildIcons() {
  // The window does not exist yet: the DPI of the last window asked for.
  const ULONGLONG dpi = GetMonitorDpi(nullptr);
  const int w = IconSide(DpiX(dpi)), h = IconSide(DpiY(dpi));
  try {
    auto list = std::make_unique<owl::TImageList>(owl::TSize(w, h), ILC_COLOR32 | ILC_MASK, 3, 1);
    // The order fixes the image indexes that Paint uses: 0 error, 1 warning, 2 information. Any
    // failure returns before icons is set, so a list with shifted indexes is not kept.
    for (SHSTOCKICONID id : {SIID_ERROR, SIID_WARNING, SIID_INFO}) {
      SHSTOCKICONINFO info{};
      info.cbSize = sizeof info;
      if (FAILED(SHGetStockIconInfo(id, SHGSI_ICON | SHGSI_SMALLICON, &info))) return;
      const int added = list->Add(info.hIcon);
      // The caller of SHGetStockIconInfo must destroy the icon it receives, so this comes before
      // the test of whether Add worked.
      DestroyIcon(info.hIcon);
      if (added < 0) return;
    }
    icons = std::move(list);
  } catch (const owl::TXOwl &) {
    // No list: the icon paints nothing but still answers the mouse.
  }
}

int ErrorProvider::ExclusiveFlags(int flags) {
  flags = KeepFirst(flags, {SeverityWarning, SeverityError, SeverityInfo}, SeverityError);
  return KeepFirst(flags, {HoverBalloon, HoverPopup, HoverNone}, HoverBalloon);
}

void ErrorProvider::SetupWindow() {
  owl::TStatic::SetupWindow();
  const HWND h = GetHandle();
  ::SetWindowLongW(h, GWL_STYLE, ::GetWindowLongW(h, GWL_STYLE) | SS_NOTIFY);
  ::SetWindowLongW(h, GWL_EXSTYLE, ::GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
  flags = ExclusiveFlags(flags);
  const ULONGLONG dpi = GetMonitorDpi(h);
  const int w = IconSide(DpiX(dpi)), ht = IconSide(DpiY(dpi));
  RECT r{};
  ::GetWindowRect(h, &r);
  // MoveWindow takes a child's position in the parent's client coordinates, while GetWindowRect
  // answers in screen coordinates. The bottom edge stays put: a control at y 100 with height 20
  // and a new height of 12 moves to y 108.
  POINT origin{r.left, r.top};
  if (HWND parent = ::GetParent(h)) ::ScreenToClient(parent, &origin);
  ::MoveWindow(h, origin.x, origin.y + (r.bottom - r.top) - ht, w, ht, TRUE);
  // A SetError made before the window existed could only store its wish in shown; it takes effect
  // here.
  ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

void ErrorProvider::SetError(const ZEL::String &newTitle, const ZEL::String &newText, bool show) {
  title = newTitle;
  text = newText;
  shown = show;
  if (GetHandle()) ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void ErrorProvider::SetWarning() {
  // Both other severity bits are cleared, which keeps the group exclusive when this is called
  // after set-up.
  flags = (flags & ~(SeverityError | SeverityInfo)) | SeverityWarning;
  if (GetHandle()) Invalidate();
}

bool ErrorProvider::IsShown() const {
  // Reads the window's own style bit, so an icon inside a hidden parent still counts as shown.
  // Before creation the stored wish answers.
  return GetHandle() ? (::GetWindowLongW(GetHandle(), GWL_STYLE) & WS_VISIBLE) != 0 : shown;
}

void ErrorProvider::EvPaint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(GetHandle(), &ps);
  owl::TDC wrapped(dc);
  owl::TRect rect(ps.rcPaint);
  Paint(wrapped, ps.fErase != FALSE, rect);
  EndPaint(GetHandle(), &ps);
}

void ErrorProvider::Paint(owl::TDC &dc, bool, owl::TRect &) {
  // Error is tested first here but information first in ShowBalloon. The two agree as long as only
  // one severity bit is set, which set-up ensures.
  const int index = flags & SeverityError ? 0 : flags & SeverityWarning ? 1 : 2;
  if (!icons || index >= icons->GetImageCount()) return;
  const ULONGLONG dpi = GetMonitorDpi(GetHandle());
  ImageList_DrawEx(*icons, index, dc, 0, 0, IconSide(DpiX(dpi)), IconSide(DpiY(dpi)), CLR_NONE,
                   CLR_NONE, ILD_NORMAL);
}

void ErrorProvider::ShowBalloon() {
  auto *balloon = new WTL::CBalloonHelp();
  balloon->SetAnchorToWindow(GetHandle());
  balloon->mouseTolerance = 3;
  balloon->SetStockIcon(flags & SeverityInfo    ? SIID_INFO
                        : flags & SeverityError ? SIID_ERROR
                                                : SIID_WARNING);
  DWORD options = kBalloonOptions;
  // The link needs the flag, a text and a handler together; if one is missing the plain options
  // are used.
  if ((flags & ShowLink) && !linkText.IsEmpty() && linkHandler) {
    options = kBalloonLinkOptions;
    balloon->linkText = linkText.c_str();
    balloon->linkCallback = linkHandler;
  }
  if (!balloon->Show(GetHandle(), title.c_str(), text.c_str(), nullptr, options, nullptr, 0,
                     kBalloonLayout)) {
    // A balloon that was shown deletes itself on closing, so it is freed here only when Show
    // fails.
    delete balloon;
    return;
  }
  POINT origin{0, 0};
  ::ClientToScreen(GetHandle(), &origin);
  RECT r{};
  ::GetWindowRect(GetHandle(), &r);
  balloon->firstWindowRect =
      RECT{origin.x, origin.y, origin.x + (r.right - r.left), origin.y + (r.bottom - r.top)};
  lastBalloon = balloon;
  ++balloons;
}

void ErrorProvider::EvMouseMove(uint modKeys, const owl::TPoint &point) {
  // Windows reports the mouse leaving once per request, so tracking is asked for again on the
  // first move after each leave.
  if (!mouseTracked) {
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetHandle(), 0};
    ::TrackMouseEvent(&track);
    mouseTracked = true;
  }
  if (flags & HoverBalloon) {
    // The distance runs from where the last balloon was opened by a move, not from the previous
    // move. Starting at (0, 0), a move to (3, 0) opens nothing, while (3, 1) is about 3.16 away
    // and opens one.
    const double dx = point.x - lastBalloonPoint.x, dy = point.y - lastBalloonPoint.y;
    if (std::sqrt(dx * dx + dy * dy) > kBalloonDistance) {
      lastBalloonPoint = point;
      ShowBalloon();
    }
  }
  // Setting a timer that is already running restarts it, so each move before the popup appears
  // begins the 50 ms wait again.
  if ((flags & HoverPopup) && !popupShown && !text.IsEmpty()) SetTimer(kPopupTimer, kPopupDelay);
  owl::TStatic::EvMouseMove(modKeys, point);
}

// A press opens the balloon without the distance test that moves go through.
void ErrorProvider::Pressed() {
  if (flags & HoverBalloon) ShowBalloon();
  if ((flags & HoverPopup) && !popupShown && !text.IsEmpty()) SetTimer(kPopupTimer, kPopupDelay);
}

void ErrorProvider::EvLButtonDown(uint, const owl::TPoint &) {
  Pressed();
  if (clickHandler) clickHandler();
}

void ErrorProvider::EvRButtonDown(uint, const owl::TPoint &) { Pressed(); }

owl::TResult ErrorProvider::EvMButtonDown(owl::TParam1, owl::TParam2) {
  Pressed();
  return 0;
}

void ErrorProvider::EvMouseLeave() {
  if (flags & HoverPopup) {
    KillTimer(kPopupTimer);
    popup.reset();
    popupShown = false;
  }
  mouseTracked = false;
}

void ErrorProvider::EvTimer(uint) {
  if (text.IsEmpty()) return;
  hoverTime += kPopupDelay;
  if (hoverTime < kPopupDelay) return;
  // Counting from 0, the 100th tick reaches 5000 and passes; the 101st makes 5050 and closes the
  // popup. popupShown stays true, so the popup does not come back until the mouse leaves.
  if (hoverTime > kPopupLifetime) {
    KillTimer(kPopupTimer);
    hoverTime = 0;
    popup.reset();
    return;
  }
  if ((flags & HoverPopup) && !popupShown) {
    popupShown = true;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    popup.reset();
    popup = std::make_unique<ZEL::Popup>(this, owl::TPoint(cursor.x - 3, cursor.y + 19), text);
  }
}

// clang-format off
DEFINE_RESPONSE_TABLE1(ErrorProvider, owl::TStatic)
  EV_WM_PAINT,
  EV_WM_MOUSEMOVE,
  EV_WM_LBUTTONDOWN,
  EV_MESSAGE(WM_MBUTTONDOWN, EvMButtonDown),
  EV_WM_RBUTTONDOWN,
  EV_WM_MOUSELEAVE,
  EV_WM_TIMER,
END_RESPONSE_TABLE;
// clang-format on

StaticTextErrorProvider::MoveableErrProv::MoveableErrProv(owl::TWindow *parent)
    : ErrorProvider(parent, 1) {
  // Made in code: a new static child with id 1 instead of a resource control.
  Attr.Style = WS_CHILD;
  Attr.X = Attr.Y = 0;
  Attr.W = Attr.H = 12;
  // OWL creates children with this flag along with their parent. With wfFromResource cleared,
  // Create makes a new window instead of attaching to a dialog control.
  SetFlag(owl::wfAutoCreate);
  ClearFlag(owl::wfFromResource);
}

StaticTextErrorProvider::MoveableErrProv::~MoveableErrProv() = default;

// The icon is registered as a child of parent, and OWL windows delete their children, so the label
// holds a plain pointer and does not delete it.
StaticTextErrorProvider::StaticTextErrorProvider(owl::TWindow *parent, int resourceId)
    : owl::TStatic(parent, resourceId), icon(new MoveableErrProv(parent)) {}

void StaticTextErrorProvider::SetupWindow() {
  owl::TStatic::SetupWindow();
  // Creating the icon runs its SetupWindow, which sets its size for the DPI; PlaceIcon then reads
  // that size to centre it.
  if (icon && !icon->GetHandle() && Parent && Parent->GetHandle()) icon->Create();
  PlaceIcon();
}

bool StaticTextErrorProvider::PlaceIcon() {
  if (!icon || !icon->GetHandle() || !GetHandle()) return false;
  RECT label{};
  ::GetWindowRect(GetHandle(), &label);
  POINT at{label.left, label.top};
  ::ScreenToClient(::GetParent(GetHandle()), &at);
  RECT own{};
  ::GetWindowRect(icon->GetHandle(), &own);
  const owl::tstring caption = GetText();
  int x = at.x, y = at.y;
  if (!caption.empty()) {
    HDC dc = ::GetDC(nullptr);
    // WM_GETFONT answers null for a control that uses the system font, hence the stand-by in the
    // next step.
    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    SIZE extent{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
    SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    // The icon goes 5 pixels after the text and is centred on the label, one pixel lower: with a
    // label 20 high and an icon 12 high, y grows by 5. With an empty caption it sits at the
    // label's top left corner.
    x = at.x + extent.cx + 5;
    y = at.y + ((label.bottom - label.top) - (own.bottom - own.top)) / 2 + 1;
  }
  POINT before{own.left, own.top};
  ::ScreenToClient(::GetParent(GetHandle()), &before);
  ::SetWindowPos(icon->GetHandle(), nullptr, x, y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  return before.x != x || before.y != y;
}

void StaticTextErrorProvider::SetText(LPCWSTR newText) {
  owl::TStatic::SetText(newText);
  // The new text must be set first, since PlaceIcon measures the caption it reads back from the
  // window.
  if (PlaceIcon()) {
    Invalidate();
    icon->Invalidate();
  }
}

void StaticTextErrorProvider::SetError(bool show, const ZEL::String &newTitle,
                                       const ZEL::String &newText) {
  if (icon) icon->SetError(newTitle, newText, show);
}

void StaticTextErrorProvider::EvMove(const owl::TPoint &clientOrigin) {
  owl::TStatic::EvMove(clientOrigin);
  // The icon is a sibling, not a child, so Windows does not move it along with the label.
  PlaceIcon();
}

// clang-format off
DEFINE_RESPONSE_TABLE1(StaticTextErrorProvider, owl::TStatic)
  EV_WM_MOVE,
END_RESPONSE_TABLE;
// clang-format on

void LongRangeValidatorErrProv::Error(owl::TWindow *owner) {
  if (!errorProvider) {
    ZELRangeValidator::Error(owner);
    return;
  }
  Report(*errorProvider, GetMin(), GetMax());
}

void FltRangeValidatorErrProv::Error(owl::TWindow *owner) {
  if (!errorProvider) {
    FltRangeValidator::Error(owner);
    return;
  }
  Report(*errorProvider, minimum, maximum);
}

}  // namespace ZELControls
