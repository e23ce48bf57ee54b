/*
 * Turns a command's flags and image into the settings a toolbar button's base needs, then sizes
 * the button and renders its image once it is created. SvgGadgetStart is a temporary that lives
 * until the delegated constructor has finished.
 */
#include "vekexe/svggadgets.h"

#include <algorithm>
#include <cmath>

namespace VEKToolBar {

owl::TSize SvgTargetSize(const owl::TSize &design, int dpiX, int dpiY) {
  const auto side = [](int d, int dpi) {
    // A side of 16 gives 14 at 96 DPI and 18 at 120 DPI (20 - 2).
    return std::max(1, static_cast<int>(std::lround(d * double(dpi) / 96.0)) - 2);
  };
  return owl::TSize(side(design.cx, dpiX), side(design.cy, dpiY));
}

SvgGadgetStart::SvgGadgetStart(const ButtonInfo &info) {
  const int flags = info.flags;
  if (info.command) {
    DWORD handle = 0;
    info.command->GetHandle(&handle);
    id = static_cast<int>(handle);
    Gdiplus::Image *copy = info.command->CloneImage(kCommandImage);
    image = dynamic_cast<Gdiplus::Bitmap *>(copy);
    // The clone is owned here; one that is not a bitmap cannot be handed to the base, so it is
    // freed.
    if (!image) delete copy;
  }
  const bool withText = (flags & ToolbarFlags::TextWithImage) != 0;
  themeKind = withText ? 1 : 2;
  style = withText ? owl::TButtonTextGadget::sBitmapText : owl::TButtonTextGadget::sBitmap;
  type = (flags & ToolbarFlags::Toggle) ? owl::TButtonGadget::NonExclusive
                                        : owl::TButtonGadget::Command;
  emptyMenu = ::CreatePopupMenu();
}

SvgGadgetStart::~SvgGadgetStart() {
  // Only the menu is released; the image already belongs to the gadget's base.
  if (emptyMenu) ::DestroyMenu(emptyMenu);
}

ButtonGadget::ButtonGadget(const ButtonInfo &info, const SvgGadgetStart &s)
    : SvgToolbarGadget(info, s.id, s.image, s.themeKind, s.style, s.type, false, 0u) {}

void ButtonGadget::Created() {
  UxSizableButtonGadget::Created();
  UpdateSvgImages();
  FixSize(0);
}

MenuGadget::MenuGadget(const ButtonInfo &info, owl::TWindow *owner, const SvgGadgetStart &s)
    : SvgToolbarGadget(info, s.emptyMenu, owner, s.id, nullptr, s.image) {
  ApplyStart(s);
  if (info.flags & ToolbarFlags::RightClickMenu) ButtonMode = true;
}

void MenuGadget::Created() {
  ZEL::UxMenuGadget::Created();
  UpdateSvgImages();
}

TBSplitGadget::TBSplitGadget(const ButtonInfo &info, owl::TWindow *owner, const SvgGadgetStart &s)
    : SvgToolbarGadget(info, s.emptyMenu, owner, s.id, nullptr, s.image) {
  ApplyStart(s);
}

void TBSplitGadget::Created() {
  ZEL::SplitGadget::Created();
  // The extra width makes room for the arrow part beside the button.
  FixSize(ZEL::SplitGadget::ArrowWidth);
  UpdateSvgImages();
}

}  // namespace VEKToolBar
