// The window-less colour scale: a scale with a colour bar beside its ticks, for printing and
// copying. Its map follows the scale's range; the scheme and number of colours are set
// through IColourScale.
#pragma once

#include "controls/scales/colourmap.h"
#include "controls/scales/comscale.h"

QV_DEFINE_IID(IColourScale, "{997932B9-815B-42E5-958B-BA9102E628F6}");
struct DECLSPEC_NOVTABLE IColourScale : public IUnknown {
  // Rebuild the map when the value differs.
  STDMETHOD(SetScheme)(int scheme) PURE;
  // E_INVALIDARG, nothing changed, for a count below 2.
  STDMETHOD(SetColourCount)(int count) PURE;
  STDMETHOD(GetScheme)(int *out) PURE;
  STDMETHOD(GetColourCount)(int *out) PURE;
};

QV_DEFINE_IID(IColourScaleObserver, "{41664366-E3C2-47C2-94E5-16DA82B96CB9}");
struct DECLSPEC_NOVTABLE IColourScaleObserver : public IUnknown {
  STDMETHOD(OnSchemeChanged)(int id, int scheme) PURE;
  STDMETHOD(OnColourCountChanged)(int id, int count) PURE;
};

namespace ZELControls {

class ColourScale : public IColourScale, public COMScale {
 public:
  // Width of the bar without a device to measure in, and the gap after it.
  static constexpr int kDefaultBarWidth = 20;
  static constexpr int kBarGap = 4;

  ColourScale(int style, int inset1, int inset2, int scheme);

  // A new scale with one reference, its map built for (scheme, 31).
  static HRESULT Create(int style, int inset1, int inset2, int scheme, IScale **out);

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return COMScale::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return COMScale::Release(); }

  // IColourScale.
  STDMETHODIMP SetScheme(int scheme) override;
  STDMETHODIMP SetColourCount(int count) override;
  STDMETHODIMP GetScheme(int *out) override;
  STDMETHODIMP GetColourCount(int *out) override;

  // The bar is one character thick in a given device (20 pixels without one); the result
  // adds it and its gap to the plain scale's thickness.
  STDMETHODIMP GetPreferredThickness(int characters, HDC dc, HDC printer, int *out) override;
  STDMETHODIMP SetRect(const RECT *rect) override;

  // The map's limits follow the scale's.
  void SetLimits(double start, double end) override;
  // The axis origin moves beside the bar on the far side.
  void SetRect(const RECT &rect) override;
  // Measures the bar, lays out, draws the scale and then the bar at the right edge.
  void Draw(HDC dc, const void *unused, bool computeOnly, const POINT *offset = nullptr) override;

  const ColourMap &Map() const { return map_; }

 private:
  // The thickness of one character in dc.
  int CharacterThickness(HDC dc);

  ColourMap map_;
};

}  // namespace ZELControls
