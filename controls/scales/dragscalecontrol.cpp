// The drag-scale control: menu items, their commands, and expand, shrink and auto scale.
#include "controls/scales/dragscalecontrol.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "controls/ui/flatbutton.h"
#include "controls/ui/monitordpi.h"
#include "controls/ui/parentbackground.h"
#include "controls/ui/popupmenu.h"
#include "controls/ui/toolbargadgets.h"
#include "platform/owl/gadgets/gadgetwi.h"
#include "platform/win/input.h"
#include "platform/win/win.h"

namespace {

// Stands in until a runner is installed: OnCommand reports a rescale for IDOK alone, so the
// set-scale item then changes nothing.
int CancelEveryDialog(DragScaleControl &, HWND) { return IDCANCEL; }

DragScaleControl::ScaleRangeRunner g_scaleRange = CancelEveryDialog;

// GetMenuState answers -1 for an id the menu lacks; a null menu counts as having no items.
bool HasItem(HMENU menu, UINT id) {
  return menu && GetMenuState(menu, id, MF_BYCOMMAND) != UINT(-1);
}

// The bar of the scale's buttons; a transparent one is erased with the scale's background.
class ScaleButtonBar : public ZELControls::UxGadgetWindow {
 public:
  ScaleButtonBar(owl::TWindow *parent, TTileDirection direction, bool transparent)
      : ZELControls::UxGadgetWindow(parent, direction, new owl::TGadgetWindowFont),
        transparent_(transparent) {}
  bool EvEraseBkgnd(HDC dc) override {
    // Falls back to the ordinary erase when the parent's background cannot be painted, so the bar
    // is not left unerased.
    if (!transparent_ || !ZELControls::PaintParentBackground(GetHandle(), dc))
      return ZELControls::UxGadgetWindow::EvEraseBkgnd(dc);
    return true;
  }

 private:
  bool transparent_;
};

}  // namespace

DragScaleControl::DragScaleControl(owl::TWindow *parent, int id, int inset1, int inset2, int style,
                                   int colourIndex, int vertical, double maxMagnification,
                                   owl::TModule *module)
    : TrevoDragScale(parent, id, inset1, inset2, style, colourIndex, vertical, maxMagnification,
                     module) {
  // A virtual call in a constructor stops at this class: an override of CreateControls in a
  // derived class does not run from here.
  CreateControls();
}

DragScaleControl::DragScaleControl(HWND existing, int id, int inset1, int inset2, int style,
                                   int colourIndex, int vertical, double maxMagnification,
                                   owl::TModule *module)
    : TrevoDragScale(existing, id, inset1, inset2, style, colourIndex, vertical, maxMagnification,
                     module) {
  CreateControls();
}

// The button, the bars and their gadgets are child windows: they go with the window.
DragScaleControl::~DragScaleControl() = default;

std::u16string DragScaleControl::Text(UINT id, const char16_t *fallback) const {
  const owl::TModule *module = GetModule();
  std::u16string text = module ? module->LoadString(id) : std::u16string();
  return text.empty() ? std::u16string(fallback) : text;
}

int DragScaleControl::ButtonSize() const {
  // Before the window exists the parent's monitor decides, and with neither the size is that of 96
  // DPI. At 144 DPI the button is 16 * 144 / 96 = 24 pixels.
  HWND window = GetHandle() ? GetHandle() : (GetParentH() ? GetParentH() : nullptr);
  const int dpi = window ? DpiX(GetMonitorDpi(window)) : 96;
  return 16 * (dpi > 0 ? dpi : 96) / 96;
}

void DragScaleControl::SetScaleRangeRunner(ScaleRangeRunner runner) {
  // Null restores the cancelling default, so OnCommand can call the pointer unchecked. The runner
  // is shared by all drag scales.
  g_scaleRange = runner ? runner : CancelEveryDialog;
}

void DragScaleControl::CreateControls() {
  // The menu button is left out by its own style bit and also when bits 8 to 12 of the style hold
  // 0x1D.
  if (!(windowStyle & kNoMenuButton) && (windowStyle & 0x1F00) != 0x1D00) {
    MakeMenuButton(kChannelMenu, true);
    // Has to follow MakeMenuButton, which sets the menu that UpdateMenu edits.
    UpdateMenu(windowStyle);
  }
  if (windowStyle & kAutoScaleButton) {
    autoBar = MakeBar();
    // Bit 1 of the id marks a horizontal scale and bit 2 the far side, so a horizontal far-side
    // scale uses 0x206. WindowProc accepts the whole block from 0x200 to 0x2FF.
    autoButton = MakeButton(kAutoScaleCommand | (vertical ? 0 : 2) | (farSide ? 4 : 0),
                            u"DRAGSCALEAUTOSCALE");
    autoBar->Insert(*autoButton);
  }
  if (windowStyle & kResizeButtons) {
    resizeBar = MakeBar();
    expandButton = MakeButton(ExpandCommand(), u"DRAGSCALEEXPAND");
    // Bit 0 tells shrink from expand; WindowProc hands it to Resize as the direction.
    shrinkButton = MakeButton(ExpandCommand() | 1, u"DRAGSCALESHRINK");
    // Expand comes first on a vertical bar and last on a horizontal one.
    resizeBar->Insert(vertical ? *expandButton : *shrinkButton);
    resizeBar->Insert(vertical ? *shrinkButton : *expandButton);
  }
  // On a window that already exists the bars are created here, since PlaceControls skips bars
  // without a handle.
  if (aliased && GetHandle()) {
    if (autoBar) autoBar->Create();
    if (resizeBar) resizeBar->Create();
  }
}

void DragScaleControl::MakeMenuButton(int menuResource, bool withTip, int size) {
  // The old popup goes first, and menu and menuButton are set anew below because they refer to it.
  // Deleting null on the first call does nothing.
  delete menuPopup;
  const int s = size > 0 ? size : ButtonSize();
  menuPopup = new PopupMenuWithTooltip(
      this, s, s, menuResource, (windowStyle & kFlatControls) ? ExclusivePopupMenu::kFlat : 0);
  menuPopup->SetTransparentBackground(true);
  if (withTip) {
    menuPopup->SetToolTipText(Text(kOptionsTip, u"Channel options"));
    // The items' tips are the strings of their own ids.
    const std::pair<UINT, const char16_t *> tips[] = {
        {kBipolarItem, u"Show full +ve and -ve range"},
        {kInvertItem, u"Place minimum scale value at top"},
        {kUnipolarItem, u"Offset display to show +ve values only"}};
    for (const auto &[item, tip] : tips) menuPopup->SetItemToolTip(item, Text(item, tip));
  }
  // The qualified call fetches the menu's handle; the plain GetHandle further down gives the
  // button's window.
  menu = menuPopup->ExclusivePopupMenu::GetHandle();
  // Stays null while the scale has no window; SetupWindow picks the handle up later.
  menuButton = nullptr;
  if (GetHandle() && menuPopup->Create()) menuButton = menuPopup->GetHandle();
  if (GetHandle()) PlaceControls();
}

ZELControls::UxGadgetWindow *DragScaleControl::MakeBar() {
  const bool flat = (windowStyle & kFlatControls) != 0;
  auto *bar = new ScaleButtonBar(
      this, vertical ? owl::TGadgetWindow::Vertical : owl::TGadgetWindow::Horizontal, flat);
  // The bar takes its size from its gadgets, and PlaceControls reads that size back from the bar's
  // window.
  bar->SetShrinkWrap(true, true);
  if (flat) {
    bar->Attr.Style &= ~WS_BORDER;
    bar->Attr.Style |= WS_CHILD;
  }
  return bar;
}

UxSizableButtonGadget *DragScaleControl::MakeButton(UINT command, LPCWSTR image) {
  UxSizableButtonGadget *button;
  if (windowStyle & kFlatControls)
    button = new FlatButtonGadget(int(command), owl::TResId(image));
  else
    button =
        new UxSizableButtonGadget(int(command), owl::TResId(image), owl::TButtonTextGadget::sBitmap,
                                  owl::TButtonGadget::Command, true);
  button->SetShrinkWrap(true, true);
  return button;
}

void DragScaleControl::SetupWindow() {
  TrevoDragScale::SetupWindow();
  // A button built before the window had no handle at that time, so it is fetched now, ahead of
  // the placing.
  if (menuPopup) menuButton = menuPopup->GetHandle();
  PlaceControls();
}

void DragScaleControl::SetRect(const RECT &rect) {
  TrevoDragScale::SetRect(rect);
  PlaceControls();
}

// Lays the controls along the title strip and narrows titleTop and titleBottom to what they leave
// free. With a 16-pixel button and an auto bar 20 high on a vertical scale, the title starts 18 +
// 22 = 40 pixels below the top. A horizontal scale keeps the full height.
void DragScaleControl::PlaceControls() {
  const RECT &r = clientRect;
  const int a = menuPopup ? menuPopup->Attr.W : 0;
  owl::TRect autoRect, resizeRect;
  // A bar without a window counts as zero by zero, so it takes up no room in the sums below.
  if (autoBar && autoBar->GetHandle()) autoRect = autoBar->GetWindowRect();
  if (resizeBar && resizeBar->GetHandle()) resizeRect = resizeBar->GetWindowRect();
  const int bw = autoRect.Width(), b = autoRect.Height();
  const int c = resizeRect.Width(), d = resizeRect.Height();
  titleTop = r.top;
  if (vertical) {
    if (menuPopup) titleTop += a + 2;
    if (autoBar) titleTop += b + 2;
  }
  titleBottom = vertical && resizeBar ? r.bottom - d : r.bottom;
  auto place = [](owl::TWindow *w, int x, int y) {
    if (!w || !w->GetHandle()) return;
    ::SetWindowPos(w->GetHandle(), nullptr, x, y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  };
  // The strip runs along the left edge of a far-side scale and along the right edge otherwise, 2
  // pixels in.
  auto column = [&](int size) { return farSide ? r.left + 2 : r.right - size - 2; };
  owl::TWindow *button = menuPopup;
  if (vertical) {
    place(button, column(a), r.top + 2);
    place(autoBar, column(bw), r.top + (menuPopup ? a + 4 : 2));
    // The resize bar sits at the bottom, but on a short scale it stops below the button and the
    // auto bar instead of covering them.
    place(resizeBar, column(c), std::max(r.bottom - 2 - d, r.top + a + (autoButton ? b + 4 : 2)));
  } else {
    // Horizontal scales line the controls up at the bottom: the menu button rightmost, the auto
    // bar to its left and the resize bar at the left end.
    place(button, r.right - a - 2, r.bottom - 2 - a);
    place(autoBar, r.right - (menuPopup ? a + 4 : 2) - bw, r.bottom - 2 - b);
    place(resizeBar, r.left + 2, r.bottom - 2 - d);
  }
}

void DragScaleControl::EvCommandEnable(owl::TCommandEnabler &enabler) {
  const uint id = enabler.GetId();
  // 512 to 767 is the 0x200 block of auto-scale commands, whatever orientation and side bits are
  // or-ed in.
  if (id >= 512 && id <= 767) {
    const std::u16string tip = Text(kAutoScaleTip, u"Auto Scale");
    enabler.SetText(tip.c_str());
    return;
  }
  owl::TWindow::EvCommandEnable(enabler);
}

bool DragScaleControl::EnableWindow(bool enable) {
  if (menuPopup && menuPopup->GetHandle()) menuPopup->EnableWindow(enable);
  for (UxSizableButtonGadget *g : {autoButton, expandButton, shrinkButton})
    if (g) g->SetEnabled(enable);
  return TrevoDragScale::EnableWindow(enable);
}

void DragScaleControl::UpdateMenu(int style) {
  // A scale without a menu button has no menu to edit. The method may be called again whenever the
  // style word changes.
  if (!menu) return;
  auto grey = [&](UINT id, bool off) {
    EnableMenuItem(menu, id, MF_BYCOMMAND | (off ? MF_GRAYED : MF_ENABLED));
  };
  const std::u16string full = (style & kDefaultText) ? Text(kDefaultTextString, u"Default")
                                                     : Text(kBipolarText, u"Bipolar");
  ModifyMenuW(menu, kBipolarItem, MF_BYCOMMAND | MF_STRING, kBipolarItem, full.c_str());
  grey(kAutoScaleItem, !(style & kAutoPreset));
  if (!(style & kIncludeInAutoScale)) DeleteMenu(menu, kIncludeItem, MF_BYCOMMAND);
  grey(kUnipolarItem, (style & kNoPositivePreset) != 0);
  grey(kInvertItem, (style & kNoInvert) != 0);
  // The full-range item is greyed by kNoFullPreset alone; with kDefaultText set as well it stays
  // enabled under its other name.
  grey(kBipolarItem, (style & (kNoFullPreset | kDefaultText)) == kNoFullPreset);
  grey(kSetScaleItem, (style & kFixedEnds) != 0);
  if (style & kGuideLines) {
    // The check keeps repeated calls from appending the item twice. Its id also serves as the id
    // of its text.
    if (!HasItem(menu, kGuideLinesItem))
      AppendMenuW(menu, MF_STRING, kGuideLinesItem,
                  Text(kGuideLinesItem, u"&Guide Lines...").c_str());
    grey(kGuideLinesItem, false);
  } else {
    DeleteMenu(menu, kGuideLinesItem, MF_BYCOMMAND);
  }
}

HRESULT DragScaleControl::UpdateMenuState() { return E_NOTIMPL; }
HRESULT DragScaleControl::DoMenuCommand(UINT) { return E_NOTIMPL; }

void DragScaleControl::DoAutoScale() {
  // The range changes first and is reported afterwards, as for the other rescale commands.
  TrevoDragScale::DoAutoScale();
  OnUserRescale(kRescaleAuto);
}

int DragScaleControl::GetTitleBandWidth() {
  const int dpi = GetHandle() ? DpiX(GetMonitorDpi(GetHandle())) : 96;
  // The 16-pixel button scaled to the monitor plus a 2-pixel gap: 18 at 96 DPI, 26 at 144 DPI.
  return 2 + 16 * (dpi > 0 ? dpi : 96) / 96;
}

UINT DragScaleControl::ExpandCommand() const {
  return kExpandCommand | (vertical ? 0 : 2) | (farSide ? 4 : 0);
}

int DragScaleControl::CurrentDragMode() const {
  // The top bit of the key state means the key is down now. Ctrl wins when both keys are held.
  int mode = (GetAsyncKeyState(VK_CONTROL) & 0x8000) ? 1
             : (GetAsyncKeyState(VK_MENU) & 0x8000)  ? 2
                                                     : dragMode;
  if (mode == 1 && vertical && bottom > minimum) mode = 0;
  return mode;
}

// Mode 1 keeps the low end, mode 2 the high end, and the default the middle. For 0 to 10,
// expanding gives 0 to 5, 5 to 10 or 2.5 to 7.5, and shrinking gives 0 to 20, -10 to 10 or -5 to
// 15.
void DragScaleControl::Resize(bool shrink) {
  double hi = vertical ? top : bottom, lo = vertical ? bottom : top;
  const double d = hi - lo;
  // With snapping on, a tenth of a step is added in the range's own direction. Shrinking uses the
  // widened d2, while expanding works from the plain d.
  const double d2 = snap.IsOn() ? d + std::copysign(0.1 * snap.step, d) : d;
  const double mid = (hi + lo) / 2;
  switch (CurrentDragMode()) {
    case 1:
      hi = shrink ? lo + 2 * d2 : lo + d / 2;
      break;
    case 2:
      lo = shrink ? hi - 2 * d2 : hi - d / 2;
      break;
    default:
      hi = shrink ? mid + d2 : mid + d / 4;
      lo = shrink ? mid - d2 : mid - d / 4;
      break;
  }
  // Both values are in scale units already, hence ApplyRange and not SetDisplayRange, which would
  // convert them again.
  ApplyRange(hi, lo);
  OnUserRescale(shrink ? kRescaleShrink : kRescaleExpand);
}

UINT DragScaleControl::MenuCommandOf(owl::TParam1 p1, owl::TParam2 p2) const {
  const HWND sender = reinterpret_cast<HWND>(p2);
  if (HIWORD(p1) == 0xF000 && menuButton && sender == menuButton)
    return menuPopup && menuPopup->current != ExclusivePopupMenu::kNoItem ? menuPopup->current : 0;
  // contextMenu is null unless a right click showed the menu, so ids of other senders then give 0.
  return HasItem(contextMenu, LOWORD(p1)) ? LOWORD(p1) : 0;
}

owl::TResult DragScaleControl::OnCommand(owl::TParam1 p1, owl::TParam2 p2) {
  const UINT id = MenuCommandOf(p1, p2);
  // Commands that are not menu items are left to the base window procedure.
  if (!id) return DragScale::WindowProc(WM_COMMAND, p1, p2);
  switch (id) {
    case kBipolarItem:
      FullRange();
      OnUserRescale(kRescaleFull);
      break;
    case kSetScaleItem:
      if (g_scaleRange(*this, GetHandle()) == IDOK) OnUserRescale(kRescaleDialog);
      break;
    case kInvertItem:
      Invert();
      OnUserRescale(kRescaleInvert);
      break;
    case kUnipolarItem:
      UpperHalfRange();
      OnUserRescale(kRescalePositive);
      break;
    case kAutoScaleItem:
      DoAutoScale();
      break;
    default:
      // Items not handled here go to the owner's hook; its result is not used.
      DoMenuCommand(id);
      break;
  }
  // Ends the right-click state, so that a later WM_COMMAND with the same id is not taken for a
  // menu choice.
  contextMenu = nullptr;
  return 0;
}

owl::TResult DragScaleControl::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  switch (msg) {
    case WM_CONTEXTMENU: {
      // The casts to short keep the sign: on a monitor left of the primary one x can be negative,
      // and 0xFFF6 must read as -10.
      POINT screen{short(LOWORD(p2)), short(HIWORD(p2))}, p = screen;
      ::ScreenToClient(GetHandle(), &p);
      const bool inScale = p.x >= scaleRect.left && p.x < scaleRect.right && p.y >= scaleRect.top &&
                           p.y < scaleRect.bottom;
      if (!inScale || !menu) break;
      // Set before the menu opens and kept after TrackPopupMenu returns, because the chosen
      // command arrives as a posted WM_COMMAND that MenuCommandOf checks against it.
      contextMenu = menu;
      TrackPopupMenu(menu, TPM_NOANIMATION, screen.x, screen.y, 0, GetHandle(), nullptr);
      return 0;
    }
    case WM_MENUSELECT:
      // The right-click menu shows the same item tips as the button's.
      if (menuPopup && menuPopup->GetHandle()) menuPopup->SendMessage(WM_MENUSELECT, p1, p2);
      break;
    case WM_INITMENUPOPUP: {
      if (reinterpret_cast<HMENU>(p1) != menu || !menu) break;
      ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      // Pixels grow downward, so an upright vertical scale has negative pixels per data unit and a
      // positive value means inverted. Horizontally the signs are the other way round.
      const bool inverted = vertical ? pixelsPerDataUnit > 0 : pixelsPerDataUnit <= 0;
      CheckMenuItem(menu, kInvertItem, MF_BYCOMMAND | (inverted ? MF_CHECKED : MF_UNCHECKED));
      if (windowStyle & kNoInvert) EnableMenuItem(menu, kInvertItem, MF_BYCOMMAND | MF_GRAYED);
      // Comes last, so the owner's hook can override the states set above.
      UpdateMenuState();
      return 0;
    }
    case WM_COMMAND: {
      // The whole parameter is compared, so a notification code in the high word keeps a message
      // out of this block.
      if (p1 >= 0x100 && p1 <= 0x1FF) {
        const bool horizontalBit = (p1 & 2) != 0, sideBit = (p1 & 4) != 0;
        // Acts when the id's orientation and side bits match this scale, then passes the message
        // on either way. 0x107 is shrink on a horizontal far-side scale.
        if (horizontalBit == !vertical && sideBit == farSide) Resize((p1 & 1) != 0);
        return DragScale::WindowProc(msg, p1, p2);
      }
      if (p1 >= 0x200 && p1 <= 0x2FF) {
        DoAutoScale();
        return DragScale::WindowProc(msg, p1, p2);
      }
      return OnCommand(p1, p2);
    }
    default:
      break;
  }
  return DragScale::WindowProc(msg, p1, p2);
}
