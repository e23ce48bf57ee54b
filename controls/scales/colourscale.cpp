/*
 * Draws a scale with a colour bar on any device context, without a window. Draw measures the bar
 * in the given device, lays out the axis around it from the stored rectangle, draws the plain
 * scale and then paints the map. SetLimits passes each new range on to the map, so the bar and the
 * ticks share the same limits. A scheme or count change rebuilds the map but asks for no repaint.
 */
#include "controls/scales/colourscale.h"

namespace ZELControls {

ColourScale::ColourScale(int style, int inset1, int inset2, int scheme)
    : COMScale(style, inset1, inset2) {
  // A virtual SetLimits call during base construction would not reach this class, so the limits
  // are copied here before the first Build.
  map_.top = top;
  map_.bottom = bottom;
  map_.Build(scheme, ColourMap::kDefaultCount);
}

HRESULT ColourScale::Create(int style, int inset1, int inset2, int scheme, IScale **out) {
  if (!out) return E_POINTER;
  auto *s = new ColourScale(style, inset1, inset2, scheme);
  s->AddRef();
  *out = s;
  return S_OK;
}

STDMETHODIMP ColourScale::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IScale, IScaleEx, IModuloScale, IScaleFonts, IColourScale>(
      this, iid, out);
}

STDMETHODIMP ColourScale::SetScheme(int scheme) {
  if (scheme == map_.scheme) return S_OK;
  return map_.Build(scheme, map_.count);
}

STDMETHODIMP ColourScale::SetColourCount(int count) {
  // The current count is at least 2, so a smaller one gets past this test and Build rejects it.
  if (count == map_.count) return S_OK;
  return map_.Build(map_.scheme, count);
}

STDMETHODIMP ColourScale::GetScheme(int *out) {
  if (!out) return E_FAIL;
  *out = map_.scheme;
  return S_OK;
}

STDMETHODIMP ColourScale::GetColourCount(int *out) {
  if (!out) return E_FAIL;
  *out = map_.count;
  return S_OK;
}

int ColourScale::CharacterThickness(HDC dc) {
  // Fonts are made for dc only when there is no normal font yet. The height of the digit, not its
  // width, sets the bar's thickness.
  if (!GetFont(kNormalFont)) CreateFonts(dc);
  return TextExtent(dc, GetFont(kNormalFont), u"0").cy;
}

STDMETHODIMP ColourScale::GetPreferredThickness(int characters, HDC dc, HDC printer, int *out) {
  if (!out) return E_POINTER;
  // The bar width is stored as well as used: SetRect reads it later. A 16 pixel character and a
  // plain thickness of 50 give 16 + 50 + 4 = 70.
  colourBarWidth = dc ? CharacterThickness(dc) : kDefaultBarWidth;
  int plain = 0;
  const HRESULT hr = COMScale::GetPreferredThickness(characters, dc, printer, &plain);
  if (FAILED(hr)) return hr;
  *out = colourBarWidth + plain + kBarGap;
  return S_OK;
}

STDMETHODIMP ColourScale::SetRect(const RECT *r) {
  if (!r) return E_POINTER;
  // Draw lays out again from this stored copy. The call below takes a reference and so picks the
  // other SetRect overload.
  rect = *r;
  SetRect(*r);
  return S_OK;
}

void ColourScale::SetLimits(double start, double end) {
  COMScale::SetLimits(start, end);
  // The members are read back rather than the arguments, so the map takes the limits the base has
  // kept.
  map_.top = top;
  map_.bottom = bottom;
  map_.Build(map_.scheme, map_.count);
}

void ColourScale::SetRect(const RECT &r) {
  // The base layout runs first, and the origin is then overwritten. For a far-side vertical scale
  // with right edge 200 and a 20 pixel bar, x becomes 176.
  Scale::SetRect(r);
  const int barSide = colourBarWidth + kBarGap;
  if (vertical)
    x = farSide ? r.right - barSide : r.left;
  else
    y = farSide ? r.bottom - barSide : r.top;
}

void ColourScale::Draw(HDC dc, const void *unused, bool computeOnly, const POINT *offset) {
  // The width must be known before SetRect, which places the axis by it. A compute-only call
  // therefore updates the layout too, but stops before the bar.
  colourBarWidth = dc ? CharacterThickness(dc) : kDefaultBarWidth;
  SetRect(rect);
  Scale::Draw(dc, unused, computeOnly, offset);
  if (computeOnly || !dc) return;
  // With a right edge of 200 and a 16 pixel bar, the bar runs from 180 to 196. The margins
  // lengthen it at both ends.
  const RECT bar{rect.right - colourBarWidth - kBarGap, rect.top - int(startMargin),
                 rect.right - kBarGap, rect.bottom + endMargin};
  map_.Paint(dc, bar);
}

}  // namespace ZELControls
