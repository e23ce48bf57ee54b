// The faces through which components set up, draw and query a scale: the axis itself, its
// ticks and client limits, its wrapping range and its fonts. A pair is two doubles; a range
// pair is (upper, lower) as the axis reads them.
#pragma once

#include "controls/scales/scale.h"
#include "platform/com/unknwn.h"
#include "platform/vek/zelstring.h"

struct IUnitsConversion;

QV_DEFINE_IID(IScale, "{5C1E0A41-3D2B-4F7A-9E61-2B8D4C7F0A11}");
struct DECLSPEC_NOVTABLE IScale : public IUnknown {
  STDMETHOD(SetUnits)(const double *conversion, IZELString *unitText) PURE;
  STDMETHOD(GetUnits)(double *conversion, IZELString **unitText) PURE;
  STDMETHOD(SetRange)(const double *range) PURE;  // scale units
  STDMETHOD(GetRange)(double *range) PURE;
  STDMETHOD(SetDisplayRange)(const double *range) PURE;  // data units
  STDMETHOD(SetRect)(const RECT *rect) PURE;
  // The stored geometry value and (pixelsPerDataUnit, -originValue).
  STDMETHOD(GetPixelGeometry)(int *value, double *geometry) PURE;
  STDMETHOD(SetUnitsConversion)(IUnitsConversion *conversion) PURE;
  STDMETHOD(GetPreferredThickness)(int characters, HDC dc, HDC printer, int *out) PURE;
  STDMETHOD(GetMinorTicks)(int *out, double *first, double *spacing) PURE;
  STDMETHOD(SetCaption)(IZELString *caption) PURE;
  STDMETHOD(ShowCaption)(bool show) PURE;
  // E_FAIL, output untouched, while the axis has no pixel scale.
  STDMETHOD(PixelToDataValue)(int pixel, double *out) PURE;
  STDMETHOD(PixelToValue)(int pixel, double *out) PURE;
  STDMETHOD(DataValueToPixel)(double value, double *out) PURE;
  STDMETHOD(ToScaleUnits)(double value, double *out) PURE;
  STDMETHOD(Draw)(HDC dc, HDC printer, bool screenFonts) PURE;
  STDMETHOD(Reserved20)() PURE;
  STDMETHOD(GetDisplayRange)(double *range) PURE;
  STDMETHOD(GetPixelExtent)(int *a, int *b) PURE;
};

QV_DEFINE_IID(IScaleEx, "{5C1E0A42-3D2B-4F7A-9E61-2B8D4C7F0A11}");
struct DECLSPEC_NOVTABLE IScaleEx : public IUnknown {
  STDMETHOD(GetTickCount)(int *out) PURE;
  STDMETHOD(GetTicks)(int n, ScaleTick *out, int *count) PURE;
  STDMETHOD(GetClientRect)(RECT *out) PURE;
  STDMETHOD(GetClientLimits)(double *a, double *b) PURE;
  STDMETHOD(SetClientLimits)(double a, double b) PURE;
  STDMETHOD(SetPixelGeometry)(int value, const double *geometry, int pixelLength) PURE;
  STDMETHOD(GetTickSpacing)(int flags, int *out, double *first, double *spacing) PURE;
};

QV_DEFINE_IID(IModuloScale, "{5C1E0A43-3D2B-4F7A-9E61-2B8D4C7F0A11}");
struct DECLSPEC_NOVTABLE IModuloScale : public IUnknown {
  STDMETHOD(SetModulo)(double range, double base) PURE;
  STDMETHOD(GetModulo)(double *range, double *base) PURE;
};

QV_DEFINE_IID(IScaleFonts, "{5C1E0A44-3D2B-4F7A-9E61-2B8D4C7F0A11}");
struct DECLSPEC_NOVTABLE IScaleFonts : public IUnknown {
  STDMETHOD(SetFontSize)(int points) PURE;
  STDMETHOD(GetDefaultFontSize)(int *out) PURE;
  STDMETHOD(GetFontSize)(int *out) PURE;
};

// COM style word of the scales made through these faces.
namespace ScaleStyle {
inline constexpr int kHorizontal = 0x1;
inline constexpr int kNearSide = 0x2;
inline constexpr int kButtonFace = 0x20;
inline constexpr int kAlias = 0x8000;
}  // namespace ScaleStyle
