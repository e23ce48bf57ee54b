/*
 * Hands out scales as COM objects through one static class object. Its create methods forward to
 * the static Create functions of the scale classes, with the arguments put in the order each of
 * them takes, and pass their HRESULT back. GetDragScaleClass gives access to the instance without
 * adding a reference.
 */
#include "controls/scales/dragscaleclass.h"

#include "controls/scales/colourdragscale.h"
#include "framework/vekids.h"

namespace {

class DragScaleClassObject final : public VEKClassObjectBase<IDragScaleClassObject> {
 public:
  DragScaleClassObject() : VEKClassObjectBase(nullptr, u"DragScale", &VEKIds::Framework_9) {}

  STDMETHODIMP CreateDragScale(HWND parent, int inset1, int inset2, int style, int id,
                               IDragScale **out) override {
    return COMDragScale::Create(parent, inset1, inset2, style, id, out);
  }
  STDMETHODIMP CreateScale(int inset1, int inset2, int style, IScale **out) override {
    return COMScale::Create(style, inset1, inset2, out);
  }
  STDMETHODIMP GetDefaultLabelHeight(int *out) override {
    // Measuring creates the shared fonts on first use, so no scale need exist before this call.
    if (!out) return E_POINTER;
    *out = Scale::SharedLabelHeight();
    return S_OK;
  }
  STDMETHODIMP CreateColourDragScale(HWND parent, int inset1, int inset2, int style, int id,
                                     int scheme, IColourScale **out) override {
    return ZELControls::ColourDragScale::Create(parent, inset1, inset2, style, id, scheme, out);
  }
  STDMETHODIMP CreateColourScale(int inset1, int inset2, int style, int scheme,
                                 IColourScale **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The creator yields a plain IScale, so the colour interface has to be queried for. Release
    // then gives up the creator's reference, which leaves the caller holding the one from
    // QueryInterface.
    IScale *scale = nullptr;
    HRESULT hr = ZELControls::ColourScale::Create(style, inset1, inset2, scheme, &scale);
    if (FAILED(hr)) return hr;
    hr = scale->QueryInterface(IID_IColourScale, reinterpret_cast<void **>(out));
    scale->Release();
    return hr;
  }
  STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
};

DragScaleClassObject g_dragScaleClass;

}  // namespace

IDragScaleClassObject *ZELControls::GetDragScaleClass() { return &g_dragScaleClass; }
