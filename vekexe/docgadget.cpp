/*
 * Lays out, paints and runs the document buttons, chiefly the close image that appears while the
 * mouse is over one. Mouse events move closeState between hidden, normal, hot and pressed;
 * SetCloseState loads the matching image, and Paint calls LayoutRects, which leaves closeRect
 * where the mouse handlers test it. A press on the close image takes the window's capture, and a
 * release still inside it posts WM_COMMAND with the gadget's id. Other left clicks go to the base
 * class.
 */
#include "vekexe/docgadget.h"

#include <algorithm>
#include <cmath>

#include "controls/ui/gdiplusbitmaps.h"
#include "controls/ui/monitordpi.h"

namespace ZELControls {

namespace {

int CommandHandle(IVEKCommand *command) {
  DWORD handle = 0;
  if (command) command->GetHandle(&handle);
  return static_cast<int>(handle);
}

// Draws image scaled into target with the colour key of opaque light grey unless it is
// premultiplied ARGB.
void DrawKeyed(Gdiplus::Graphics &g, Gdiplus::Bitmap *image, const Gdiplus::Rect &target) {
  Gdiplus::ImageAttributes attrs;
  const bool keyed = image->GetPixelFormat() != Gdiplus::PixelFormat32bppPARGB;
  if (keyed) attrs.SetColorKey(Gdiplus::Color(192, 192, 192), Gdiplus::Color(192, 192, 192));
  g.DrawImage(image, target, 0, 0, static_cast<INT>(image->GetWidth()),
              static_cast<INT>(image->GetHeight()), Gdiplus::UnitPixel, keyed ? &attrs : nullptr);
}

}  // namespace

DocumentGadget::DocumentGadget(HMENU source, IVEKCommand *documentCommand, owl::TResId glyph)
    : AnimatedBmpTextGadget(CommandHandle(documentCommand), glyph, 1, sBitmapText, 20),
      command(documentCommand) {
  SetButtonType(Exclusive);
  menu = std::make_unique<owl::TPopupMenu>(owl::AutoDelete);
  // The temporary wrapper does not own source, so the caller's menu outlives it; the gadget keeps
  // its own copy.
  if (source) owl::TMenu::DeepCopy(*menu, owl::TMenu(source, owl::NoAutoDelete));
}

DocumentGadget::~DocumentGadget() = default;

void DocumentGadget::Created() {
  AnimatedBmpTextGadget::Created();
  owl::TRect grown = Bounds;
  grown.Inflate(1, 1);
  SetBounds(grown);
  SetMargins(owl::TMargins(owl::TMargins::Pixels, 5, 5, 2, 2));
  SetLayoutStyle(lTextRight, false);
  // Without shrink wrap the size set next holds, whatever the length of the document's name.
  SetShrinkWrap(false, false);
  SetSize(ScaleSizeForDpi(owl::TSize(120, 22)));
}

void ShowAllDocumentsGadget::Created() {
  UxSizableButtonGadget::Created();
  owl::TRect grown = Bounds;
  grown.Inflate(1, 1);
  SetBounds(grown);
  SetMargins(owl::TMargins(owl::TMargins::Pixels, 3, 3, 2, 2));
  SetShrinkWrap(true, false);
  SetSize(ScaleSizeForDpi(owl::TSize(120, 22)));
}

bool DocumentGadget::LoadCloseImage(int state) {
  if (state == CloseHidden) {
    closeImage.reset();
    return true;
  }
  const int id = state == ClosePressed ? kCloseImagePressed
                 : state == CloseHot   ? kCloseImageHot
                                       : kCloseImageNormal;
  HINSTANCE module = ::GetModuleHandleW(nullptr);
  if (Window && Window->GetModule()) module = Window->GetModule()->GetHandle();
  const ULONGLONG dpi = GetMonitorDpi(Window ? Window->GetHandle() : nullptr);
  std::unique_ptr<Gdiplus::Bitmap> source;
  bool keyed = false;
  // The PNG resource comes first and a bitmap resource of the same id is the fallback; with
  // neither, the old image is dropped and the result is false.
  TGdiPlusBitmapResource png(id, u"PNG", module);
  if (png.GetBitmap()) {
    source.reset(png.Detach());
  } else if (HBITMAP hb = ::LoadBitmapW(module, MAKEINTRESOURCEW(id))) {
    source = std::make_unique<Gdiplus::Bitmap>(hb, nullptr);
    ::DeleteObject(hb);
    keyed = true;
  }
  if (!source || source->GetWidth() == 0 || source->GetHeight() == 0) {
    closeImage.reset();
    return false;
  }
  // Scales from 96 DPI with rounding and a floor of one pixel: 15 pixels at 144 DPI give
  // lround(22.5) = 23.
  const int w = std::max(1L, std::lround(source->GetWidth() * DpiX(dpi) / 96.0));
  const int h = std::max(1L, std::lround(source->GetHeight() * DpiY(dpi) / 96.0));
  // Premultiplied ARGB keeps the scaled edges translucent and makes DrawKeyed in Paint skip the
  // colour key.
  auto scaled = std::make_unique<Gdiplus::Bitmap>(w, h, Gdiplus::PixelFormat32bppPARGB);
  {
    Gdiplus::Graphics g(scaled.get());
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
    const Gdiplus::Rect target(0, 0, w, h);
    if (keyed)
      DrawKeyed(g, source.get(), target);
    else
      g.DrawImage(source.get(), target);
  }
  closeImage = std::move(scaled);
  return true;
}

// The state changes even when its image fails to load; closeImage is then null, so the button
// draws no close image and reserves no room. Repainting is left to the caller.
void DocumentGadget::SetCloseState(int state) {
  closeState = state;
  LoadCloseImage(state);
}

bool DocumentGadget::InCloseRect(const owl::TPoint &point) const {
  return closeState != CloseHidden && closeImage && closeRect.Contains(point);
}

// At 96 DPI with inner 0 to 100 and images 16 wide, the image spans 0 to 16, the text 20 to 82 and
// the close image 84 to 100. A close image 16 high in an inner height of 20 starts at 2 + 1 = 3.
void DocumentGadget::LayoutRects(owl::TRect &imageRect, owl::TRect &textRect) {
  owl::TRect inner;
  GetInnerRect(inner);
  const ULONGLONG dpi = GetMonitorDpi(Window ? Window->GetHandle() : nullptr);
  const int g = static_cast<int>(std::lround(2 * DpiX(dpi) / 96.0));
  const int gy = static_cast<int>(std::lround(2 * DpiY(dpi) / 96.0));
  const bool showClose = closeState != CloseHidden && closeImage;
  const int cw = showClose ? static_cast<int>(closeImage->GetWidth()) : 0;
  const int ch = showClose ? static_cast<int>(closeImage->GetHeight()) : 0;
  const int reserved = showClose ? cw + g : 0;
  imageRect = owl::TRect(inner.left, inner.top, inner.left, inner.bottom);
  if (Style & sBitmap) imageRect.right = inner.left + GetScaledImageSize().cx;
  textRect = owl::TRect(imageRect.right + 2 * g, inner.top, inner.right - reserved, inner.bottom);
  const int top = inner.top + (inner.Height() - ch) / 2 + gy / 2;
  closeRect = owl::TRect(textRect.right + g, top, textRect.right + g + cw, top + ch);
}

void DocumentGadget::Paint(owl::TDC &dc) {
  if (!IsVisible()) return;
  PaintBorder(dc);
  owl::TRect imageRect, textRect;
  LayoutRects(imageRect, textRect);
  if (Style & sText) PaintFaceText(dc, textRect, Text);
  if (Style & sBitmap) PaintFaceImage(dc, imageRect);
  if (closeState != CloseHidden && closeImage) {
    Gdiplus::Graphics g(dc.GetHDC());
    g.SetClip(Gdiplus::Rect(0, 0, Bounds.Width(), Bounds.Height()));
    DrawKeyed(g, closeImage.get(),
              Gdiplus::Rect(closeRect.left, closeRect.top, closeRect.Width(), closeRect.Height()));
  }
}

void DocumentGadget::MouseEnter(uint modKeys, const owl::TPoint &point) {
  SetCloseState(CloseNormal);
  AnimatedBmpTextGadget::MouseEnter(modKeys, point);
}

void DocumentGadget::MouseLeave(uint modKeys, const owl::TPoint &point) {
  // While the window's capture is on this button the image stays, so LButtonUp can still see the
  // pressed state.
  if (!Window || Window->GadgetGetCaptured() != this) SetCloseState(CloseHidden);
  AnimatedBmpTextGadget::MouseLeave(modKeys, point);
}

void DocumentGadget::LButtonDown(uint modKeys, const owl::TPoint &point) {
  if (InCloseRect(point)) {
    SetCloseState(ClosePressed);
    if (Window) Window->GadgetSetCapture(*this);
    InvalidateRect(closeRect, false);
    return;
  }
  AnimatedBmpTextGadget::LButtonDown(modKeys, point);
}

void DocumentGadget::LButtonUp(uint modKeys, const owl::TPoint &point) {
  lastPoint = point;
  const bool closing = closeState == ClosePressed && Window && Window->GadgetGetCaptured() == this;
  // Tested before SetCloseState below replaces the image and state that InCloseRect reads.
  const bool inClose = InCloseRect(point);
  if (closing) {
    Window->GadgetReleaseCapture(*this);
    SetCloseState(CloseNormal);
    // Dragging off the close image before letting go cancels the close. The command is posted, so
    // it is handled only after this method has returned.
    if (inClose) {
      owl::TWindow *target = notifyOwnWindow ? Window : Window->GetParentO();
      if (!target) target = Window;
      ::PostMessageW(target->GetHandle(), WM_COMMAND, static_cast<WPARAM>(GetId()), 0);
    }
    InvalidateRect(closeRect, false);
    return;
  }
  SetCloseState(CloseNormal);
  AnimatedBmpTextGadget::LButtonUp(modKeys, point);
}

void DocumentGadget::RButtonDown(uint, const owl::TPoint &point) {
  lastPoint = point;
  if (!Window || !menu) return;
  RECT screen = Bounds;
  ::MapWindowPoints(Window->GetHandle(), nullptr, reinterpret_cast<POINT *>(&screen), 2);
  // The button's own screen rectangle is the area to keep clear, so a menu without room below
  // opens above it.
  TPMPARAMS params{sizeof(TPMPARAMS), screen};
  menuOpen = ::TrackPopupMenuEx(menu->GetHandle(), TPM_VERTICAL, screen.left, screen.bottom,
                                Window->GetHandle(), &params) != FALSE;
  MSG msg;
  // Drops queued left presses on this button, so that the click that dismissed the menu does not
  // press it as well; the loop stops at a press elsewhere, which stays queued.
  while (::PeekMessageW(&msg, Window->GetHandle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE)) {
    owl::TPoint at(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
    if (!Bounds.Contains(at)) break;
    ::PeekMessageW(&msg, Window->GetHandle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE);
  }
}

bool DocumentGadget::OnBarMouseMove(const owl::TPoint &point, bool buttonHeld) {
  // An unchanged state returns early below, which spares reloading the image on every mouse move.
  // Leaving a hot image gives normal, or pressed while the button is held; a pressed image stays
  // pressed inside and outside.
  int next = closeState;
  if (closeImage && closeRect.Contains(point)) {
    if (closeState == CloseNormal || closeState == CloseHidden) next = CloseHot;
  } else if (closeState == CloseHot) {
    next = buttonHeld ? ClosePressed : CloseNormal;
  }
  if (next == closeState) return false;
  SetCloseState(next);
  InvalidateRect(closeRect, false);
  return true;
}

}  // namespace ZELControls
