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
}  // namespace ScaleFaceOps

class COMScale : public IScale,
                 public IScaleEx,
                 public IModuloScale,
                 public IScaleFonts,
                 public TrevoScale,
                 public COMScaleBase {
 public:
  // style: the COM style word (bit 0x1 horizontal, 0x2 tick band on the near side).
  COMScale(int style, int inset1, int inset2);
  ~COMScale() override = default;

  // A new scale with one reference.
  static HRESULT Create(int style, int inset1, int inset2, IScale **out);

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IScale.
  STDMETHODIMP SetUnits(const double *conversion, IZELString *unitText) override;
  STDMETHODIMP GetUnits(double *conversion, IZELString **unitText) override;
  STDMETHODIMP SetRange(const double *range) override;
  STDMETHODIMP GetRange(double *range) override;
  STDMETHODIMP SetDisplayRange(const double *range) override;
  STDMETHODIMP SetRect(const RECT *rect) override;
  STDMETHODIMP GetPixelGeometry(int *value, double *geometry) override;
  STDMETHODIMP SetUnitsConversion(IUnitsConversion *conversion) override;
  STDMETHODIMP GetPreferredThickness(int characters, HDC dc, HDC printer, int *out) override;
  STDMETHODIMP GetMinorTicks(int *out, double *first, double *spacing) override;
  STDMETHODIMP SetCaption(IZELString *caption) override;
  STDMETHODIMP ShowCaption(bool show) override;
  STDMETHODIMP PixelToDataValue(int pixel, double *out) override;
  STDMETHODIMP PixelToValue(int pixel, double *out) override;
  STDMETHODIMP DataValueToPixel(double value, double *out) override;
  STDMETHODIMP ToScaleUnits(double value, double *out) override;
  STDMETHODIMP Draw(HDC dc, HDC printer, bool screenFonts) override;
  STDMETHODIMP Reserved20() override { return E_NOTIMPL; }
  STDMETHODIMP GetDisplayRange(double *range) override;
  STDMETHODIMP GetPixelExtent(int *a, int *b) override;

  // IScaleEx.
  STDMETHODIMP GetTickCount(int *out) override;
  STDMETHODIMP GetTicks(int n, ScaleTick *out, int *count) override;
  STDMETHODIMP GetClientRect(RECT *out) override;
  STDMETHODIMP GetClientLimits(double *a, double *b) override;
  STDMETHODIMP SetClientLimits(double a, double b) override;
  STDMETHODIMP SetPixelGeometry(int value, const double *geometry, int pixelLength) override;
  STDMETHODIMP GetTickSpacing(int flags, int *out, double *first, double *spacing) override;

  // IModuloScale.
  STDMETHODIMP SetModulo(double range, double base) override;
  STDMETHODIMP GetModulo(double *range, double *base) override;

  // IScaleFonts.
  STDMETHODIMP SetFontSize(int points) override;
  STDMETHODIMP GetDefaultFontSize(int *out) override;
  STDMETHODIMP GetFontSize(int *out) override;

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
