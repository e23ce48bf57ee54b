/*
 * Gives toolbar buttons drop-down menus, and gives the window around themed gadgets its mouse
 * tracking and theme. A press that opens a menu goes through DropDown, which shows the gadget
 * pressed, runs the modal menu in Track with the gadget's screen rectangle excluded, and cancels
 * the press once the menu has closed. Presses on a command part go to the base button instead.
 * UxGadgetWindow passes mouse moves and leaves on to its gadgets in their own coordinates, and the
 * hot look depends on that.
 */
#include "controls/ui/toolbargadgets.h"

#include "controls/ui/uxtheme.h"

using owl::TPoint;
using owl::TRect;
using owl::TSize;
using ZELLinkingUtils::UxThemeDLL;

namespace ZEL {

namespace {

// A null menu gives an empty popup, so a gadget's Menu is never null. NoAutoDelete leaves the
// caller's handle alive when the temporary wrapper goes.
std::unique_ptr<owl::TPopupMenu> CopyMenu(HMENU menu) {
  if (!menu) return std::make_unique<owl::TPopupMenu>();
  return std::make_unique<owl::TPopupMenu>(owl::TMenu(menu, owl::NoAutoDelete));
}

// Empty text counts as no text. With neither text nor image the answer is sBitmap.
owl::TButtonTextGadget::TStyle StyleFor(LPCWSTR text, Gdiplus::Bitmap *image) {
  const bool hasText = text && *text;
  if (hasText && image) return owl::TButtonTextGadget::sBitmapText;
  return hasText ? owl::TButtonTextGadget::sText : owl::TButtonTextGadget::sBitmap;
}

// Runs the menu; the click that closed it on the gadget is taken off the queue so that it
// does not open the menu again.
BOOL Track(owl::TGadget &gadget, HMENU menu, owl::TWindow *target, UINT flags, POINT at,
           const RECT &exclude) {
  HWND owner = target ? target->GetHandle() : nullptr;
  TPMPARAMS params{};
  params.cbSize = sizeof params;
  params.rcExclude = exclude;
  BOOL r = ::TrackPopupMenuEx(menu, flags, at.x, at.y, owner, &params);
  owl::TGadgetWindow *w = gadget.GetGadgetWindow();
  MSG msg;
  if (w && w->GetHandle() &&
      ::PeekMessageW(&msg, w->GetHandle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE)) {
    // The message's coordinates are signed 16-bit values in the window's client area, where the
    // gadget's bounds lie too; 0xFFFE has to read as -2, hence the casts. The click is only peeked
    // at first, so that one outside the gadget stays in the queue for whoever it was meant for.
    POINT p{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
    if (::PtInRect(&gadget.GetBounds(), p))
      ::GetMessageW(&msg, w->GetHandle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN);
  }
  return r;
}

// Maps both corners of the bounds from the gadget window to the screen. Without a gadget window
// they come back unmapped.
RECT ScreenBounds(owl::TGadget &gadget) {
  RECT r = gadget.GetBounds();
  if (owl::TGadgetWindow *w = gadget.GetGadgetWindow())
    ::MapWindowPoints(w->GetHandle(), nullptr, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

}  // namespace

// ---- SplitGadget ----

SplitGadget::SplitGadget(HMENU menu, owl::TWindow *target, int id, LPCWSTR text,
                         Gdiplus::Bitmap *image, TSize displaySize)
    : UxCustomButtonGadget(id, image, 1, StyleFor(text, image), Command, true, 0, displaySize),
      Menu(CopyMenu(menu)),
      Target(target) {
  SetShrinkWrap(true, true);
  if (text && *text) SetText(text, false);
}

// In a gadget 60 wide the arrow takes 48 to 60; one narrower than 12 is all arrow.
TRect SplitGadget::ArrowRect() const {
  const int w = Bounds.Width(), h = Bounds.Height();
  return TRect(std::max(0, w - ArrowWidth), 0, w, h);
}

void SplitGadget::SetBounds(const TRect &rect) {
  UxCustomButtonGadget::SetBounds(rect);
  // Half of ArrowWidth to the left centres the image in the command part. The base call works the
  // origin out anew each time, so the shift doesn't add up over repeated calls.
  BitmapOrigin.x = std::max(0, static_cast<int>(BitmapOrigin.x) - 6);
}

void SplitGadget::Created() {
  UxCustomButtonGadget::Created();
  // Widens the gadget once by the arrow part. Turning width shrink-wrap off keeps that width and
  // also makes this condition false if Created runs again.
  if (ShrinkWrapWidth && ShrinkWrapHeight) {
    TSize size;
    GetDesiredSize(size);
    size.cx += ArrowWidth;
    SetShrinkWrap(false, true);
    SetSize(size);
  }
}

void SplitGadget::CancelIfPressed(const TPoint &point) {
  if (Pressed) CancelPressed(point, false);
}

void SplitGadget::DropDown(const TPoint &point) {
  BeginPressed(point);
  const RECT screen = ScreenBounds(*this);
  // Blocks until the menu closes, and the gadget stays pressed for that time.
  LastTrack = Track(*this, GetMenu(), Target, TPM_VERTICAL, {screen.left, screen.top}, screen);
  CancelIfPressed(point);
}

void SplitGadget::LButtonDown(uint modKeys, const TPoint &point) {
  const TRect arrow = ArrowRect();
  // Both parts are half-open: at a width of 60, x = 47 is the command, 48 the arrow, and -1 or 60
  // does nothing.
  if (point.x >= arrow.left && point.x < arrow.right) {
    DropDown(point);
  } else if (point.x >= 0 && point.x < arrow.left) {
    UxCustomButtonGadget::LButtonDown(modKeys, point);
  }
}

void SplitGadget::RButtonDown(uint, const TPoint &point) { DropDown(point); }

void SplitGadget::LButtonUp(uint modKeys, const TPoint &point) {
  UxCustomButtonGadget::LButtonUp(modKeys, point);
  CancelIfPressed(point);
}

void SplitGadget::RButtonUp(uint, const TPoint &point) { CancelIfPressed(point); }

void SplitGadget::PaintFaceImage(owl::TDC &dc, const TRect &rect) {
  TRect command = rect;
  command.right = std::min<int>(command.right, ArrowRect().left);
  UxCustomButtonGadget::PaintFaceImage(dc, command);
}

void SplitGadget::PaintArrow(owl::TDC &dc) {
  const TRect a = ArrowRect();
  // In the 12-pixel part the 7-pixel arrow starts (12 - 7) / 2 = 2 pixels in. At a height of 24
  // its rows are 11 to 14, from 1 + (24 - 4) / 2.
  const int x0 = a.left + (a.Width() - 7) / 2, x1 = x0 + 7;
  const int y0 = a.top + 1 + static_cast<int>(static_cast<unsigned>(Bounds.Height() - 4) / 2);
  HPEN shadow = ::CreatePen(PS_SOLID, 1, SplitArrowShadowColour);
  HPEN arrow = ::CreatePen(PS_SOLID, 1, Enabled ? SplitArrowColour : SplitArrowDisabledColour);
  HGDIOBJ old = ::SelectObject(dc.GetHDC(), shadow);
  // The light line goes one row below the dark one, and the next, shorter dark row covers its
  // middle, so one light pixel is left at each end. LineTo leaves out its end point, which makes
  // the first row 7 pixels and not 8.
  for (int i = 0; i < 4; ++i) {
    const int y = y0 + i;
    if (i < 3) {
      ::SelectObject(dc.GetHDC(), shadow);
      ::MoveToEx(dc.GetHDC(), x0 + i, y + 1, nullptr);
      ::LineTo(dc.GetHDC(), x1 - i, y + 1);
    }
    ::SelectObject(dc.GetHDC(), arrow);
    ::MoveToEx(dc.GetHDC(), x0 + i, y, nullptr);
    ::LineTo(dc.GetHDC(), x1 - i, y);
  }
  ::SelectObject(dc.GetHDC(), old);
  ::DeleteObject(shadow);
  ::DeleteObject(arrow);
}

void SplitGadget::PaintThemedBackground(owl::TDC &dc, const TRect &rect) {
  if (Enabled)
    Flags &= ~DisabledBit;
  else
    Flags = (Flags | DisabledBit) & ~HotBit;
  // The whole button is drawn first, then the command part is cleared to the parent's background
  // and drawn as a button of its own. What remains of the first drawing on the right becomes the
  // arrow part. For 60 pixels that is 0 to 48 and 48 to 60.
  if (Window) DrawThemedButton(dc, rect);
  TRect command = rect;
  command.right = std::max<int>(command.left, command.right - ArrowWidth);
  UxThemeDLL::DrawThemeParentBackground(Window ? Window->GetHandle() : nullptr, dc.GetHDC(),
                                        &command);
  DrawThemedButton(dc, command);
  PaintArrow(dc);
}

void SplitGadget::PaintBorder(owl::TDC &dc) {
  UxCustomButtonGadget::PaintBorder(dc);
  // With a theme the base call has already reached PaintThemedBackground, which draws the arrow
  // itself.
  if (!Theme) PaintArrow(dc);
}

// ---- UxMenuGadget ----

UxMenuGadget::UxMenuGadget(HMENU menu, owl::TWindow *target, int id, LPCWSTR text,
                           Gdiplus::Bitmap *image, TSize displaySize)
    : UxCustomButtonGadget(id, image, 1, StyleFor(text, image), Command, true, 0, displaySize),
      Menu(CopyMenu(menu)),
      Target(target) {
  if (text && *text) SetText(text, false);
  WCHAR first[513] = {};
  if (menu && ::GetMenuItemCount(menu) > 0 &&
      ::GetMenuStringW(menu, 0, first, 512, MF_BYPOSITION) > 0) {
    // A gadget built without text has the sBitmap style only, which would keep the first item's
    // text from showing.
    if (!(Style & sText)) SetStyle(image ? sBitmapText : sText, false);
    SetText(first, false);
  }
  SetShrinkWrap(true, true);
}

void UxMenuGadget::CancelIfPressed(const TPoint &point) {
  if (Pressed) CancelPressed(point, false);
}

void UxMenuGadget::DropDown(const TPoint &point, bool atBottomLeft) {
  BeginPressed(point);
  const RECT screen = ScreenBounds(*this);
  if (atBottomLeft)
    LastTrack = Track(*this, GetMenu(), Target, 0, {screen.left, screen.bottom}, screen);
  else
    LastTrack = Track(*this, GetMenu(), Target, TPM_VERTICAL, {screen.left, screen.top}, screen);
  CancelIfPressed(point);
}

void UxMenuGadget::LButtonDown(uint modKeys, const TPoint &point) {
  if (ButtonMode)
    UxCustomButtonGadget::LButtonDown(modKeys, point);
  else
    DropDown(point, false);
}

// Outside button mode a right press does nothing, as the left one already opens the menu.
void UxMenuGadget::RButtonDown(uint, const TPoint &point) {
  if (ButtonMode) DropDown(point, true);
}

void UxMenuGadget::LButtonUp(uint modKeys, const TPoint &point) {
  if (ButtonMode) UxCustomButtonGadget::LButtonUp(modKeys, point);
  CancelIfPressed(point);
}

void UxMenuGadget::RButtonUp(uint, const TPoint &point) { CancelIfPressed(point); }

}  // namespace ZEL

namespace ZELControls {

bool TrackMouseLeave(HWND window) {
  TRACKMOUSEEVENT t{};
  t.cbSize = sizeof t;
  t.dwFlags = TME_LEAVE;
  t.hwndTrack = window;
  t.dwHoverTime = 0;
  return ::TrackMouseEvent(&t) != FALSE;
}

UxGadgetWindow::UxGadgetWindow(owl::TWindow *parent, TTileDirection direction, owl::TFont *font)
    : owl::TGadgetWindow(parent, direction, font) {
  // The window has no handle yet, so the theme is opened without one; OnThemeChanged opens it
  // again with the handle.
  if (ZEL::VisualStylesVersion()) Theme = UxThemeDLL::OpenThemeData(nullptr, u"BUTTON");
}

UxGadgetWindow::~UxGadgetWindow() {
  if (Theme) UxThemeDLL::CloseThemeData(Theme);
}

void UxGadgetWindow::EvMouseMove(uint modKeys, const TPoint &point) {
  // Windows sends one WM_MOUSELEAVE per request and then stops tracking, so the request is made
  // again on the first move after EvMouseLeave clears Tracked.
  if (!Tracked) Tracked = TrackMouseLeave(GetHandle());
  if (auto *g = dynamic_cast<UxSizableButtonGadget *>(GetMouseGadget())) {
    TPoint p(point.x - g->GetBounds().left, point.y - g->GetBounds().top);
    g->MouseEnter(modKeys, p);
  }
  Invalidate(false);
  owl::TGadgetWindow::EvMouseMove(modKeys, point);
}

void UxGadgetWindow::EvMouseLeave() {
  if (auto *g = dynamic_cast<UxSizableButtonGadget *>(GetMouseGadget())) {
    // WM_MOUSELEAVE carries no position, so the cursor is asked for it.
    POINT c{};
    ::GetCursorPos(&c);
    ::ScreenToClient(GetHandle(), &c);
    g->MouseLeave(0, TPoint(c.x - g->GetBounds().left, c.y - g->GetBounds().top));
  }
  Tracked = false;
  owl::TGadgetWindow::EvMouseLeave();
}

bool UxGadgetWindow::OnThemeChanged() {
  if (Theme) UxThemeDLL::CloseThemeData(Theme);
  // Cleared before reopening, so that when styles are off no closed handle is kept.
  Theme = nullptr;
  if (ZEL::VisualStylesVersion())
    Theme = UxThemeDLL::OpenThemeData(GetHandle(), ThemeSelector == 1 ? u"BUTTON" : u"TOOLBAR");
  LayoutSession();
  return Theme != nullptr;
}

void UxGadgetWindow::EvThemeChanged() { OnThemeChanged(); }

}  // namespace ZELControls
