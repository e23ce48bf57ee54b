// Colours: plain RGB values, palette forms and the system-colour forms that resolve to the
// current system colour when used.
#pragma once

#include "platform/gdi/gdidefs.h"
#include "platform/owl/defs.h"

namespace owl {

class TColor {
 public:
  // The default is black, RGB 0, and not None; a caller who wants no colour has to ask for None.
  TColor() : Value(0) {}
  TColor(COLORREF value) : Value(value) {}
  TColor(int r, int g, int b) : Value(RGB(r, g, b)) {}
  TColor(const PALETTEENTRY &pe) : Value(RGB(pe.peRed, pe.peGreen, pe.peBlue)) {}
  TColor(const RGBQUAD &q) : Value(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue)) {}

  // A system colour (COLOR_ index) kept by index.
  static TColor SysColor(int index) { return TColor(SysColorFlag | static_cast<DWORD>(index)); }
  // Compares the whole top byte, which a plain RGB() value leaves zero. SysColor(5) stores
  // 0x80000005, so this is true and Index() gives 5.
  bool IsSysColor() const { return (Value & 0xFF000000) == SysColorFlag; }
  // System colours are not special: 0x80000005 masked with 0xF0000000 gives 0x80000000, which
  // fails the first test.
  bool IsSpecialColor() const { return (Value & 0xF0000000) == 0xF0000000 || *this == None; }
  // Meaningful only when IsSysColor() is true; for a plain RGB value these 16 bits are the green
  // and red bytes.
  int Index() const { return static_cast<int>(Value & 0xFFFF); }

  // The RGB value: system colours resolved now.
  COLORREF GetValue() const;
  operator COLORREF() const { return GetValue(); }
  // The stored form, with a system colour's flag and index still in it, so GDI calls need
  // GetValue() instead.
  COLORREF Raw() const { return Value; }
  uint8 Red() const { return GetRValue(GetValue()); }
  uint8 Green() const { return GetGValue(GetValue()); }
  uint8 Blue() const { return GetBValue(GetValue()); }
  void SetValue(COLORREF v) { Value = v; }

  // Compares stored forms, so a system colour differs from the plain RGB value it currently
  // resolves to.
  bool operator==(const TColor &c) const { return Value == c.Value; }
  bool operator!=(const TColor &c) const { return Value != c.Value; }

  static constexpr DWORD SysColorFlag = 0x80000000;

  static const TColor Black, LtGray, Gray, LtRed, LtGreen, LtYellow, LtBlue, LtMagenta, LtCyan,
      White;
  static const TColor None, Transparent;
  static const TColor SysScrollbar, SysDesktop, SysActiveCaption, SysInactiveCaption, SysMenu,
      SysWindow, SysWindowFrame, SysMenuText, SysWindowText, SysCaptionText, SysActiveBorder,
      SysInactiveBorder, SysAppWorkspace, SysHighlight, SysHighlightText, SysBtnFace, SysBtnShadow,
      SysGrayText, SysBtnText, SysInactiveCaptionText, SysBtnHighlight, Sys3dDkShadow, Sys3dLight,
      SysInfoText, SysInfoBk, Sys3dFace, Sys3dShadow, Sys3dHilight;

 private:
  COLORREF Value;
};

}  // namespace owl
