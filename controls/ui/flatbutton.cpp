#include "controls/ui/flatbutton.h"

#include "platform/win/win.h"

FlatButtonGadget::FlatButtonGadget(int id, owl::TResId glyph)
    : UxSizableButtonGadget(id, glyph, sBitmap, Command, true, Up, 0, owl::TSize(0, 0)) {}

FlatButtonGadget::TLook FlatButtonGadget::CurrentLook() const {
  if (!Enabled) return LookDisabled;
  if (State == Down || (Flags & PressedBit)) return LookPressed;
  if (Flags & HotBit) return LookHot;
  return LookNormal;
}

COLORREF FlatButtonGadget::PenColour(TLook look) {
  switch (look) {
    case LookHot:
      return RGB(40, 106, 197);
    case LookPressed:
      return RGB(61, 61, 111);
    case LookDisabled:
      return RGB(172, 168, 153);
    default:
      return RGB(0, 63, 109);
  }
}

COLORREF FlatButtonGadget::FillColour(TLook look) {
  switch (look) {
    case LookHot:
      return RGB(193, 210, 238);
    case LookPressed:
      return RGB(152, 181, 226);
    default:
      return RGB(255, 255, 255);
  }
}

void FlatButtonGadget::PaintBorder(owl::TDC &dc) {
  PaintThemedBackground(dc, owl::TRect(0, 0, Bounds.Width(), Bounds.Height()));
}

void FlatButtonGadget::PaintThemedBackground(owl::TDC &dc, const owl::TRect &rect) {
  const TLook look = CurrentLook();
  HDC hdc = dc.GetHDC();
  HPEN pen = CreatePen(PS_SOLID, 1, PenColour(look));
  HBRUSH brush = CreateSolidBrush(FillColour(look));
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  HGDIOBJ oldBrush = SelectObject(hdc, brush);
  Rectangle(hdc, rect.left, rect.top, rect.right, rect.bottom);
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void FlatButtonGadget::LButtonUp(uint modKeys, const owl::TPoint &point) {
  UxSizableButtonGadget::LButtonUp(modKeys, point);
  Flags &= ~PressedBit;
  if (point.x >= 0 && point.y >= 0 && point.x < Bounds.Width() && point.y < Bounds.Height())
    Flags |= HotBit;
  Invalidate();
}
