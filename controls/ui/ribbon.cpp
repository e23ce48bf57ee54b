/*
 * Lays out and paints toolbar groups with a caption below their gadgets, and the band behind them.
 * Sizes start from the framework's GetDesiredSize: CaptionRectIn places the caption in that layout
 * and DesiredSizeFrom widens the group if the caption needs it. Paint uses the same two helpers,
 * so drawing and layout agree. Both classes own a theme handle, which they replace when the theme
 * changes and close in the destructor.
 */
#include "controls/ui/ribbon.h"

#include "controls/ui/controltables.h"
#include "controls/ui/toolbargadgets.h"
#include "controls/ui/uxtheme.h"

using owl::TRect;
using owl::TSize;
using ZELLinkingUtils::UxThemeDLL;

namespace ZELRibbonToolbar {

namespace {

// A stock font belongs to the system, so callers select it and never delete it.
HFONT GuiFont() { return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)); }

}  // namespace

ToolbarRibbonGroup::ToolbarRibbonGroup(owl::TWindow *parent, const owl::tstring &caption,
                                       const owl::tstring &name)
    : owl::TGadgetWindow(parent, Horizontal), Caption(caption), Name(name) {
  SetMargins(owl::TMargins(owl::TMargins::Pixels, 3, 3, 3, 12));
  // The width follows the contents while the height stays at Attr.H, as DesiredSizeFrom shows.
  SetShrinkWrap(true, false);
}

ToolbarRibbonGroup::~ToolbarRibbonGroup() {
  if (Theme) UxThemeDLL::CloseThemeData(Theme);
}

void ToolbarRibbonGroup::SetupWindow() {
  // The base call comes first because OpenThemeData needs the window handle.
  owl::TGadgetWindow::SetupWindow();
  if (ZEL::VisualStylesVersion())
    Theme = UxThemeDLL::OpenThemeData(GetHandle(), ZELControls::ScrollbarThemeClass);
}

// Measures with the font that DrawCaption selects; with another one the centring and fitting would
// be off.
TSize ToolbarRibbonGroup::TextSize(const owl::tstring &text) {
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, GuiFont());
  SIZE s{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return TSize(s.cx, s.cy);
}

TRect ToolbarRibbonGroup::CaptionRect() {
  TSize own;
  owl::TGadgetWindow::GetDesiredSize(own);
  return CaptionRectIn(own);
}

// In a layout 100 wide, a caption of 40 is centred from 30 to 70. In one 40 wide, a caption of 60
// runs from 4 to 64, and DesiredSizeFrom makes the group 68 wide, leaving 4 on each side.
TRect ToolbarRibbonGroup::CaptionRectIn(const TSize &own) {
  const TRect area(0, 0, own.cx, own.cy);
  const TSize t = TextSize(Caption);
  TRect r;
  if (t.cx + 8 < area.Width()) {
    r.left = area.left + (area.Width() - t.cx) / 2;
    r.right = r.left + t.cx;
  } else {
    r.left = area.left + 4;
    r.right = area.left + t.cx + 4;
  }
  r.bottom = area.bottom - 3;
  r.top = r.bottom - t.cy;
  return r;
}

owl::tstring ToolbarRibbonGroup::FitCaption(int width) {
  if (TextSize(Caption).cx <= width) return Caption;
  const owl::tstring dots = ZELControls::RibbonEllipsis;
  // Drops one character at a time from the end: "Font" is tried as "Fon...", "Fo...", "F..." and
  // last the dots alone.
  for (size_t n = Caption.size(); n-- > 0;) {
    owl::tstring candidate = Caption.substr(0, n) + dots;
    if (TextSize(candidate).cx <= width) return candidate;
  }
  return owl::tstring();
}

void ToolbarRibbonGroup::GetDesiredSize(TSize &size) {
  TSize layout;
  owl::TGadgetWindow::GetDesiredSize(layout);
  DesiredSizeFrom(layout, CaptionRectIn(layout), size);
}

// A group whose gadgets are all hidden shrinks to width 0, caption included. The height test
// counts hidden gadgets too.
void ToolbarRibbonGroup::DesiredSizeFrom(const TSize &layout, const TRect &caption, TSize &size) {
  bool anyVisible = false;
  for (owl::TGadget *g = FirstGadget(); g; g = NextGadget(*g)) anyVisible |= g->IsVisible();
  if (ShrinkWrapWidth)
    size.cx = anyVisible ? std::max<int>(layout.cx, caption.Width() + 8) : 0;
  else
    size.cx = Attr.W;
  if (ShrinkWrapHeight)
    size.cy = GadgetCount() ? layout.cy : 0;
  else
    size.cy = Attr.H;
}

TRect ToolbarRibbonGroup::TileGadgets() {
  TRect tiled = owl::TGadgetWindow::TileGadgets();
  // Tiling can happen before the window exists, when there is nothing to invalidate.
  if (GetHandle()) {
    TRect strip(0, 0, tiled.right, Attr.H);
    ::InvalidateRect(GetHandle(), &strip, TRUE);
  }
  const TRect caption = CaptionRect();
  // The strip is the text height plus 4 at the bottom: with Attr.H 66 and text 13 high it spans 49
  // to 66.
  return TRect(0, Attr.H + caption.top - caption.bottom - 4, tiled.right, Attr.H);
}

void ToolbarRibbonGroup::Paint(owl::TDC &dc, bool erase, TRect &rect) {
  const TRect client = GetClientRect();
  if (client.IsEmpty() || rect.IsEmpty()) return;
  // The whole client area is composed off screen and only the invalid rectangle is copied, which
  // avoids flicker.
  HDC mem = Buffer.Get(dc.GetHDC(), client.Width(), client.Height());
  if (!mem) return;
  {
    owl::TDC m(mem);
    HBRUSH face = ::CreateSolidBrush(::GetSysColor(COLOR_3DFACE));
    ::FillRect(mem, &client, face);
    ::DeleteObject(face);
    // The gadgets' layout is measured once for the desired size and the caption.
    TSize layout, desired;
    owl::TGadgetWindow::GetDesiredSize(layout);
    const TRect cr = CaptionRectIn(layout);
    DesiredSizeFrom(layout, cr, desired);
    const TRect r(0, 0, desired.cx, desired.cy);
    if (!Theme || !NoSeparator) {
      // LineTo leaves out its end point, so in a group 66 high the line covers rows 2 to 63.
      HPEN pen = ::CreatePen(PS_SOLID, 1, SeparatorColour);
      HGDIOBJ oldPen = ::SelectObject(mem, pen);
      ::MoveToEx(mem, r.right - 1, r.top + 2, nullptr);
      ::LineTo(mem, r.right - 1, r.bottom - 2);
      ::SelectObject(mem, oldPen);
      ::DeleteObject(pen);
    }
    DrawCaption(mem, cr);
    TRect all = client;
    // Gadgets are painted last, over the face, the line and the caption.
    PaintGadgets(m, erase, all);
  }
  ::BitBlt(dc.GetHDC(), rect.left, rect.top, rect.Width(), rect.Height(), mem, rect.left, rect.top,
           SRCCOPY);
}

void ToolbarRibbonGroup::DrawCaption(HDC dc, const TRect &captionRect) {
  HGDIOBJ oldFont = ::SelectObject(dc, GuiFont());
  const COLORREF oldColour = ::SetTextColor(dc, CaptionColour);
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  // CaptionRectIn gives the text its own full width, so Paint gets the caption unshortened; only a
  // narrower rectangle leads to the dots.
  const owl::tstring text = captionRect.Width() > 0 ? FitCaption(captionRect.Width()) : Caption;
  ::ExtTextOutW(dc, captionRect.left, captionRect.top, ETO_CLIPPED, &captionRect, text.c_str(),
                static_cast<UINT>(text.size()), nullptr);
  ::SetBkMode(dc, oldMode);
  ::SetTextColor(dc, oldColour);
  ::SelectObject(dc, oldFont);
}

void ToolbarRibbonGroup::EvMouseMove(uint modKeys, const owl::TPoint &point) {
  if (!Hot) {
    // Windows reports a mouse leave once per request, so tracking is requested again on each
    // entry. If the request fails, Hot stays false and the next move tries again.
    Hot = ZELControls::TrackMouseLeave(GetHandle());
    Invalidate(false);
  }
  owl::TGadgetWindow::EvMouseMove(modKeys, point);
}

void ToolbarRibbonGroup::EvMouseLeave() {
  Hot = false;
  Invalidate(false);
  owl::TGadgetWindow::EvMouseLeave();
}

// A handle opened under the old theme is stale, so it is closed before a new one is opened. With
// themes off Theme stays null, and Paint then draws the separator whatever NoSeparator says.
void ToolbarRibbonGroup::EvThemeChanged() {
  if (Theme) UxThemeDLL::CloseThemeData(Theme);
  Theme = nullptr;
  if (UxThemeDLL::IsThemeActive())
    Theme = UxThemeDLL::OpenThemeData(GetHandle(), ZELControls::ScrollbarThemeClass);
}

// Claims the erase as done, since Paint covers the whole client area; a real erase would flicker.
bool ToolbarRibbonGroup::EvEraseBkgnd(HDC) { return true; }

ToolbarRibbonBand::ToolbarRibbonBand(owl::TWindow *parent) : owl::TWindow(parent) {}

ToolbarRibbonBand::~ToolbarRibbonBand() {
  if (Theme) UxThemeDLL::CloseThemeData(Theme);
  // Runs before the members are destroyed, so the group objects in Groups still exist while the
  // band's window goes away.
  Destroy();
}

void ToolbarRibbonBand::Paint(owl::TDC &dc, bool erase, TRect &rect) {
  owl::TWindow::Paint(dc, erase, rect);
  const TRect client = GetClientRect();
  // Fills the entire client area after the base class has painted, so the face colour covers
  // whatever that drew.
  HBRUSH face = ::CreateSolidBrush(::GetSysColor(COLOR_3DFACE));
  ::FillRect(dc.GetHDC(), &client, face);
  ::DeleteObject(face);
}

bool ToolbarRibbonBand::EvEraseBkgnd(HDC) { return true; }

void ToolbarRibbonBand::EvThemeChanged() {
  if (Theme) UxThemeDLL::CloseThemeData(Theme);
  Theme = nullptr;
  if (UxThemeDLL::IsAppThemed() && UxThemeDLL::IsThemeActive())
    Theme = UxThemeDLL::OpenThemeData(GetHandle(), ZELControls::ScrollbarThemeClass);
}

}  // namespace ZELRibbonToolbar
