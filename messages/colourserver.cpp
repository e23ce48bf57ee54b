// The colour server over the process-wide palette.
#include "messages/colourserver.h"

#include "data/settings/palette.h"

namespace {

// With start 4, count 3 and index 7, 7 % 3 = 1, so entry 5 is read. Once the out pointer is known
// not to be null the colour is set to 0, so a failure leaves black behind and not an old value.
HRESULT ColourOf(WORD start, WORD count, WORD index, COLORREF *colour) {
  if (!colour) return E_POINTER;
  *colour = 0;
  const ColourPalette &p = ColourPalette::Get();
  // An empty count has to be turned away here, since the modulo below would divide by zero.
  if (!p.colours || count == 0) return E_FAIL;
  *colour = p.colours[start + index % count];
  return S_OK;
}

}  // namespace

STDMETHODIMP TrevoColourServer::GetChannelColourCount(WORD *count) {
  if (!count) return E_POINTER;
  *count = ColourPalette::Get().traceCount;
  return S_OK;
}

STDMETHODIMP TrevoColourServer::GetDisplayColourCount(WORD *count) {
  if (!count) return E_POINTER;
  *count = ColourPalette::Get().graticuleCount;
  return S_OK;
}

STDMETHODIMP TrevoColourServer::GetChannelColour(WORD index, COLORREF *colour) {
  const ColourPalette &p = ColourPalette::Get();
  return ColourOf(p.traceStart, p.traceCount, index, colour);
}

STDMETHODIMP TrevoColourServer::GetDisplayColour(WORD index, COLORREF *colour) {
  const ColourPalette &p = ColourPalette::Get();
  return ColourOf(p.graticuleStart, p.graticuleCount, index, colour);
}
