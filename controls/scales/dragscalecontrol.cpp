// The drag-scale control: menu items, their commands, and expand, shrink and auto scale.
#include "controls/scales/dragscalecontrol.h"

#include <cmath>

#include "controls/ui/monitordpi.h"
#include "platform/win/input.h"
#include "platform/win/win.h"

namespace {

int CancelEveryDialog(DragScaleControl &, HWND) { return IDCANCEL; }

DragScaleControl::ScaleRangeRunner g_scaleRange = CancelEveryDialog;

bool HasItem(HMENU menu, UINT id) {
  return menu && GetMenuState(menu, id, MF_BYCOMMAND) != UINT(-1);
}

}  // namespace

DragScaleControl::DragScaleControl(owl::TWindow *parent, int id, int inset1, int inset2, int style,
                                   int colourIndex, int vertical, double maxMagnification,
                                   owl::TModule *module)
    : TrevoDragScale(parent, id, inset1, inset2, style, colourIndex, vertical, maxMagnification,
                     module) {
  CreateControls();
}

DragScaleControl::DragScaleControl(HWND existing, int id, int inset1, int inset2, int style,
                                   int colourIndex, int vertical, double maxMagnification,
                                   owl::TModule *module)
    : TrevoDragScale(existing, id, inset1, inset2, style, colourIndex, vertical, maxMagnification,
                     module) {
  CreateControls();
}

DragScaleControl::~DragScaleControl() {
  if (menu) DestroyMenu(menu);
}

void DragScaleControl::SetScaleRangeRunner(ScaleRangeRunner runner) {
  g_scaleRange = runner ? runner : CancelEveryDialog;
}

void DragScaleControl::CreateControls() {
  if ((windowStyle & kNoMenuButton) || (windowStyle & 0x1F00) == 0x1D00) return;
  MakeMenu();
  UpdateMenu(windowStyle);
}

void DragScaleControl::MakeMenu() {
  menu = CreatePopupMenu();
  const struct {
    UINT id;
    const char16_t *text;
  } items[] = {{kAutoScaleItem, u"&Auto Scale"},
               {kIncludeItem, u"Include in Auto Scale All &Channels"},
               {kUnipolarItem, u"&Unipolar"},
               {kBipolarItem, u"&Bipolar"},
               {kInvertItem, u"&Invert Scale and Data"},
               {kSetScaleItem, u"Se&t Scale..."}};
  for (const auto &item : items) AppendMenuW(menu, MF_STRING, item.id, item.text);
}

void DragScaleControl::UpdateMenu(int style) {
  if (!menu) return;
  auto grey = [&](UINT id, bool off) {
    EnableMenuItem(menu, id, MF_BYCOMMAND | (off ? MF_GRAYED : MF_ENABLED));
  };
  ModifyMenuW(menu, kBipolarItem, MF_BYCOMMAND | MF_STRING, kBipolarItem,
              (style & kDefaultText) ? u"Default" : u"Bipolar");
  grey(kAutoScaleItem, !(style & kAutoPreset));
  if (!(style & kIncludeInAutoScale)) DeleteMenu(menu, kIncludeItem, MF_BYCOMMAND);
  grey(kUnipolarItem, (style & kNoPositivePreset) != 0);
  grey(kInvertItem, (style & kNoInvert) != 0);
  grey(kBipolarItem, (style & (kNoFullPreset | kDefaultText)) == kNoFullPreset);
  grey(kSetScaleItem, (style & kFixedEnds) != 0);
  if (style & kGuideLines) {
    if (!HasItem(menu, kGuideLinesItem))
      AppendMenuW(menu, MF_STRING, kGuideLinesItem, u"&Guide Lines...");
    grey(kGuideLinesItem, false);
  } else {
    DeleteMenu(menu, kGuideLinesItem, MF_BYCOMMAND);
  }
}

HRESULT DragScaleControl::UpdateMenuState() { return E_NOTIMPL; }
HRESULT DragScaleControl::DoMenuCommand(UINT) { return E_NOTIMPL; }

void DragScaleControl::DoAutoScale() {
  TrevoDragScale::DoAutoScale();
  OnUserRescale(kRescaleAuto);
}

int DragScaleControl::GetTitleBandWidth() {
  const int dpi = GetHandle() ? DpiX(GetMonitorDpi(GetHandle())) : 96;
  return 2 + 16 * (dpi > 0 ? dpi : 96) / 96;
}

UINT DragScaleControl::ExpandCommand() const {
  return kExpandCommand | (vertical ? 0 : 2) | (farSide ? 4 : 0);
}

int DragScaleControl::CurrentDragMode() const {
  int mode = (GetAsyncKeyState(VK_CONTROL) & 0x8000) ? 1
             : (GetAsyncKeyState(VK_MENU) & 0x8000)  ? 2
                                                     : dragMode;
  if (mode == 1 && vertical && bottom > minimum) mode = 0;
  return mode;
}

void DragScaleControl::Resize(bool shrink) {
  double hi = vertical ? top : bottom, lo = vertical ? bottom : top;
  const double d = hi - lo;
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
  ApplyRange(hi, lo);
  OnUserRescale(shrink ? kRescaleShrink : kRescaleExpand);
}

owl::TResult DragScaleControl::OnCommand(owl::TParam1 p1, owl::TParam2 p2) {
  const UINT id = LOWORD(p1), code = HIWORD(p1);
  const HWND sender = reinterpret_cast<HWND>(p2);
  const bool fromButton = code == 0xF000 && menuButton && sender == menuButton;
  if (!fromButton && !HasItem(contextMenu, id)) return DragScale::WindowProc(WM_COMMAND, p1, p2);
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
      DoMenuCommand(id);
      break;
  }
  contextMenu = nullptr;
  return 0;
}

owl::TResult DragScaleControl::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  switch (msg) {
    case WM_CONTEXTMENU: {
      POINT screen{short(LOWORD(p2)), short(HIWORD(p2))}, p = screen;
      ::ScreenToClient(GetHandle(), &p);
      const bool inScale = p.x >= scaleRect.left && p.x < scaleRect.right && p.y >= scaleRect.top &&
                           p.y < scaleRect.bottom;
      if (!inScale || !menu) break;
      contextMenu = menu;
      TrackPopupMenu(menu, TPM_NOANIMATION, screen.x, screen.y, 0, GetHandle(), nullptr);
      return 0;
    }
    case WM_INITMENUPOPUP: {
      if (reinterpret_cast<HMENU>(p1) != menu || !menu) break;
      ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      const bool inverted = vertical ? pixelsPerDataUnit > 0 : pixelsPerDataUnit <= 0;
      CheckMenuItem(menu, kInvertItem, MF_BYCOMMAND | (inverted ? MF_CHECKED : MF_UNCHECKED));
      if (windowStyle & kNoInvert) EnableMenuItem(menu, kInvertItem, MF_BYCOMMAND | MF_GRAYED);
      UpdateMenuState();
      return 0;
    }
    case WM_COMMAND: {
      if (p1 >= 0x100 && p1 <= 0x1FF) {
        const bool horizontalBit = (p1 & 2) != 0, sideBit = (p1 & 4) != 0;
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
