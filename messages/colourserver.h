// The application's colour palettes as a service: the trace colours of channels and the
// display-wide colours, read from the process-wide palette (data/settings/palette.h), which
// the display settings choose from the screen's depth. The server chooses nothing itself.
//
// Threads: GUI thread, as the palette.
#pragma once

#include "platform/com/unknwn.h"

QV_DEFINE_IID(IColourLibrary, "{4EBE8A1C-A218-4A6C-A970-12116A1A59BC}");
struct IColourLibrary : IUnknown {
  STDMETHOD(GetChannelColourCount)(WORD *count) PURE;              // 3
  STDMETHOD(GetDisplayColourCount)(WORD *count) PURE;              // 4
  STDMETHOD(GetChannelColour)(WORD index, COLORREF *colour) PURE;  // 5
  STDMETHOD(GetDisplayColour)(WORD index, COLORREF *colour) PURE;  // 6
};

// A base of the application object: it owns no data and leaves IUnknown to the object.
// Colours are taken at the index modulo the palette's size; E_POINTER for a null out
// pointer, E_FAIL for an empty palette.
class TrevoColourServer : public IColourLibrary {
 public:
  STDMETHODIMP GetChannelColourCount(WORD *count) override;
  STDMETHODIMP GetDisplayColourCount(WORD *count) override;
  STDMETHODIMP GetChannelColour(WORD index, COLORREF *colour) override;
  STDMETHODIMP GetDisplayColour(WORD index, COLORREF *colour) override;

 protected:
  ~TrevoColourServer() = default;
};
