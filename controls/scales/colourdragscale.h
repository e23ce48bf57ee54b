// The colour scale as a window: a drag scale with a colour bar in the 24 pixels at its right
// edge and a menu that also chooses the colour scheme and the number of colours. Observers
// that offer IColourScaleObserver hear of every scheme and count choice.
#pragma once

#include "controls/scales/colourscale.h"
#include "controls/scales/comdragscale.h"
#include "controls/ui/paintbuffer.h"

namespace ZELControls {

class ColourDragScale : public IColourScale, public COMDragScale {
 public:
  // The bar's band at the right edge and the gap after the bar.
  static constexpr int kBarBand = 24;
  static constexpr int kBarGap = 4;
  static constexpr int kColourMenu = 10301;
  static constexpr int kMenuButtonSize = 16;

  ColourDragScale(owl::TWindow *parent, int inset1, int inset2, int style, int id, int scheme);
  ColourDragScale(HWND existing, int inset1, int inset2, int style, int id, int scheme);

  // A new scale with its window and one reference, its map built for (scheme, 31).
  static HRESULT Create(HWND parent, int inset1, int inset2, int style, int id, int scheme,
                        IColourScale **out);

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return COMDragScale::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return COMDragScale::Release(); }

  // IColourScale: rebuild when the value differs, then tell the observers and repaint.
  STDMETHODIMP SetScheme(int scheme) override;
  STDMETHODIMP SetColourCount(int count) override;
  STDMETHODIMP GetScheme(int *out) override;
  STDMETHODIMP GetColourCount(int *out) override;

  using COMDragScale::SetRect;
  STDMETHODIMP GetPreferredThickness(int characters, HDC dc, HDC printer, int *out) override;
  // A windowless colour scale with this scale's set-up, scheme and count.
  STDMETHODIMP CreatePrintScale(const RECT *rect, IScale **out) override;

  // The axis of a far-side vertical scale moves left of the bar with the band.
  void SetRect(const RECT &rect) override;
  int GetDragBandWidth(int available) override { return available - kBarBand; }
  RECT GetScaleRect(const RECT &rect) override;
  RECT GetPaintRect(const RECT &rect) override;
  // The tick lists go, the observers hear, and the map follows the range.
  void ScaleChanged() override;
  // The scale and the bar composed off screen, then copied to the window. The off-screen
  // bitmap is kept while the client size stays the same.
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

  // Where the bar goes in the client area.
  RECT BarRect() const;
  const ColourMap &Map() const { return map_; }

 private:
  void Init(int scheme);
  // Calls each observer offering IColourScaleObserver.
  template <class Call>
  void TellColourObservers(Call call);

  ColourMap map_;
  PaintBuffer buffer_;
  // Set while a paint composes in buffer_; a paint nested inside it uses a bitmap of its own.
  bool composing_ = false;
};

}  // namespace ZELControls
