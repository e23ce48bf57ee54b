// A scale without a window behind the scale faces: set up like a drag scale and drawn into
// any device context, a printer's included. Print copies of drag scales are made of it.
#pragma once

#include <atomic>

#include "controls/scales/scale.h"
#include "controls/scales/scalefaces.h"
#include "platform/com/refcount.h"
#include "utility/text/zelstring.h"

// Marks the objects behind the scale faces.
class COMScaleBase {};

// What the window-less scale and the drag scale answer alike through the faces.
namespace ScaleFaceOps {
HRESULT GetUnits(const Scale &s, double *conversion, IZELString **unitText);
HRESULT GetRange(const Scale &s, double *range);
HRESULT SetDisplayRange(Scale &s, const double *range);
HRESULT GetDisplayRange(const Scale &s, double *range);
// E_FAIL, output untouched, while there is no pixel scale.
HRESULT PixelToDataValue(const Scale &s, int pixel, double *out);
HRESULT PixelToValue(const Scale &s, int pixel, double *out);
HRESULT DataValueToPixel(const Scale &s, double value, double *out);
HRESULT ToScaleUnits(const Scale &s, double value, double *out);
HRESULT GetMinorTicks(const Scale &s, int *out, double *first, double *spacing);
HRESULT GetPixelExtent(const Scale &s, int *a, int *b);
HRESULT GetTicks(Scale &s, int n, ScaleTick *out, int *count);
HRESULT GetClientLimits(const Scale &s, double *a, double *b);
HRESULT SetClientLimits(Scale &s, double a, double b);
HRESULT SetPixelGeometry(Scale &s, int value, const double *geometry, int pixelLength);
HRESULT GetTickSpacing(const Scale &s, int flags, int *out, double *first, double *spacing);
HRESULT SetModulo(Scale &s, double range, double base);
HRESULT GetModulo(const Scale &s, double *range, double *base);
HRESULT SetFontSize(Scale &s, int points);
HRESULT GetDefaultFontSize(int *out);
HRESULT GetFontSize(const Scale &s, int *out);
// Binds p as the scale's units (held in units), keeping the modulo; changed tells whether the
// binding moved. A null p is no change.
HRESULT SetUnitsConversion(Scale &s, UnitConvHandle &units, IUnitsConversion *p, bool *changed);
// value: the geometry flag; geometry: (pixelsPerDataUnit, -originValue); either may be null.
void GetPixelGeometry(const Scale &s, int *value, double *geometry);
}  // namespace ScaleFaceOps

// The face members the window-less scale and the drag scale answer alike, each through
// ScaleFaceOps over the Scale that Self is. Face is the first face Self answers (IScale, or a
// face built on it); Self declares IUnknown and the members it answers its own way.
template <class Self, class Face>
class ScaleFaces : public Face, public IScaleEx, public IModuloScale, public IScaleFonts {
 public:
  // IScale.
  STDMETHODIMP GetRange(double *range) override { return ScaleFaceOps::GetRange(TheScale(), range); }
  STDMETHODIMP SetDisplayRange(const double *range) override {
    return ScaleFaceOps::SetDisplayRange(TheScale(), range);
  }
  STDMETHODIMP GetMinorTicks(int *out, double *first, double *spacing) override {
    return ScaleFaceOps::GetMinorTicks(TheScale(), out, first, spacing);
  }
  STDMETHODIMP PixelToDataValue(int pixel, double *out) override {
    return ScaleFaceOps::PixelToDataValue(TheScale(), pixel, out);
  }
  STDMETHODIMP PixelToValue(int pixel, double *out) override {
    return ScaleFaceOps::PixelToValue(TheScale(), pixel, out);
  }
  STDMETHODIMP DataValueToPixel(double value, double *out) override {
    return ScaleFaceOps::DataValueToPixel(TheScale(), value, out);
  }
  STDMETHODIMP ToScaleUnits(double value, double *out) override {
    return ScaleFaceOps::ToScaleUnits(TheScale(), value, out);
  }
  STDMETHODIMP Reserved20() override { return E_NOTIMPL; }
  STDMETHODIMP GetDisplayRange(double *range) override {
    return ScaleFaceOps::GetDisplayRange(TheScale(), range);
  }
  STDMETHODIMP GetPixelExtent(int *a, int *b) override {
    return ScaleFaceOps::GetPixelExtent(TheScale(), a, b);
  }

  // IScaleEx.
  STDMETHODIMP GetTicks(int n, ScaleTick *out, int *count) override {
    return ScaleFaceOps::GetTicks(TheScale(), n, out, count);
  }
  STDMETHODIMP GetClientLimits(double *a, double *b) override {
    return ScaleFaceOps::GetClientLimits(TheScale(), a, b);
  }
  STDMETHODIMP SetClientLimits(double a, double b) override {
    return ScaleFaceOps::SetClientLimits(TheScale(), a, b);
  }
  STDMETHODIMP SetPixelGeometry(int value, const double *geometry, int length) override {
    return ScaleFaceOps::SetPixelGeometry(TheScale(), value, geometry, length);
  }
  STDMETHODIMP GetTickSpacing(int flags, int *out, double *first, double *spacing) override {
    return ScaleFaceOps::GetTickSpacing(TheScale(), flags, out, first, spacing);
  }

  // IModuloScale.
  STDMETHODIMP SetModulo(double range, double base) override {
    return ScaleFaceOps::SetModulo(TheScale(), range, base);
  }
  STDMETHODIMP GetModulo(double *range, double *base) override {
    return ScaleFaceOps::GetModulo(TheScale(), range, base);
  }

  // IScaleFonts.
  STDMETHODIMP SetFontSize(int points) override { return ScaleFaceOps::SetFontSize(TheScale(), points); }
  STDMETHODIMP GetDefaultFontSize(int *out) override {
    return ScaleFaceOps::GetDefaultFontSize(out);
  }
  STDMETHODIMP GetFontSize(int *out) override { return ScaleFaceOps::GetFontSize(TheScale(), out); }

 private:
  Scale &TheScale() { return static_cast<Self &>(*this); }
};

class COMScale : public ScaleFaces<COMScale, IScale>,
                 public TrevoScale,
                 public COMScaleBase {
 public:
  // style: the COM style word (bit 0x1 horizontal, 0x2 tick band on the near side).
  COMScale(int style, int inset1, int inset2);
  ~COMScale() override = default;

  // A new scale with one reference.
  static HRESULT Create(int style, int inset1, int inset2, IScale **out);

  // The face members hide the scale's own of the same names, as the faces' callers expect.
  using ScaleFaces<COMScale, IScale>::SetDisplayRange;
  using ScaleFaces<COMScale, IScale>::GetDisplayRange;
  using ScaleFaces<COMScale, IScale>::ToScaleUnits;
  using ScaleFaces<COMScale, IScale>::SetPixelGeometry;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IScale.
  STDMETHODIMP SetUnits(const double *conversion, IZELString *unitText) override;
  STDMETHODIMP GetUnits(double *conversion, IZELString **unitText) override;
  STDMETHODIMP SetRange(const double *range) override;
  STDMETHODIMP SetRect(const RECT *rect) override;
  STDMETHODIMP GetPixelGeometry(int *value, double *geometry) override;
  STDMETHODIMP SetUnitsConversion(IUnitsConversion *conversion) override;
  STDMETHODIMP GetPreferredThickness(int characters, HDC dc, HDC printer, int *out) override;
  STDMETHODIMP SetCaption(IZELString *caption) override;
  STDMETHODIMP ShowCaption(bool show) override;
  STDMETHODIMP Draw(HDC dc, HDC printer, bool screenFonts) override;

  // IScaleEx.
  STDMETHODIMP GetTickCount(int *out) override;
  STDMETHODIMP GetClientRect(RECT *out) override;

  // The caption and unit, rotated beside a vertical axis, centred below or above a
  // horizontal one.
  void DrawTitle(HDC dc);

  ZEL::String caption;
  bool showCaption = true;
  RECT rect{};
  int colourBarWidth = 0;

 private:
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> refs_;
};
