// The drag-scale control behind the scale faces, driven and observed by other components.
#pragma once

#include <vector>

#include "controls/scales/comscale.h"
#include "controls/scales/dragscalecontrol.h"
#include "framework/messaging/eventtable.h"
#include "platform/com/objidl.h"
#include "platform/com/refcount.h"

// Told about every change of a drag scale; each call carries the scale's id.
QV_DEFINE_IID(IDragScaleObserver, "{EBAD47D0-A398-11D3-80C0-005004AD3C53}");
struct DECLSPEC_NOVTABLE IDragScaleObserver : public IUnknown {
  STDMETHOD(OnDragStart)(int id, int zone) PURE;
  STDMETHOD(OnUserRescale)(int id, int code) PURE;
  // geometry: (pixelsPerDataUnit, -originValue).
  STDMETHOD(OnScaleChanged)(int id, int reserved, const double *geometry) PURE;
  STDMETHOD(OnAutoScale)(int id) PURE;
  // S_OK when a data range (upper, lower) was given.
  STDMETHOD(GetDataRange)(int id, double *range, short *valid) PURE;
};

// Offered by an observer that owns the scale's extra menu items (include in auto scale, guide
// lines): the commands run and their states through an enabler. id: the scale's id.
QV_DEFINE_IID(IScaleCommandOwner, "{D1B8A1A3-0A73-4816-9034-D1879B28D469}");
struct DECLSPEC_NOVTABLE IScaleCommandOwner : public IUnknown {
  STDMETHOD(RunCommand)(int id, DWORD command) PURE;
  STDMETHOD(QueryCommand)(int id, DWORD command, IVEKCommandEnabler *enabler) PURE;
};

QV_DEFINE_IID(IDragScale, "{5C1E0A45-3D2B-4F7A-9E61-2B8D4C7F0A11}");
struct DECLSPEC_NOVTABLE IDragScale : public IScale {
  STDMETHOD(SetPresetRange)(const double *range) PURE;      // scale units
  STDMETHOD(SetPresetRangeData)(const double *range) PURE;  // data units
  STDMETHOD(Advise)(IDragScaleObserver *observer) PURE;
  STDMETHOD(Unadvise)(IDragScaleObserver *observer) PURE;
  STDMETHOD(SetLimitRange)(double maximum, double minimum) PURE;
  STDMETHOD(SetSnap)(double step, double base) PURE;
  STDMETHOD(AutoScale)() PURE;
  STDMETHOD(SetDragMode)(int mode) PURE;
  STDMETHOD(GetDragMode)(int *mode) PURE;
  STDMETHOD(GetStyle)(int *style) PURE;
  STDMETHOD(SetStyle)(int style) PURE;
  STDMETHOD(CreatePrintScale)(const RECT *rect, IScale **out) PURE;
  STDMETHOD(ShowScale)(bool show) PURE;
  STDMETHOD(Enable)(bool enable) PURE;
  STDMETHOD(SetColourKey)(bool show, COLORREF colour) PURE;
  STDMETHOD(GetSideCode)(int which, int *out) PURE;
};

class COMDragScale : public ScaleFaces<COMDragScale, IDragScale>,
                     public IOleWindow,
                     public DragScaleControl,
                     public COMScaleBase {
 public:
  // style: the COM style word; id: passed back in every observer call.
  COMDragScale(owl::TWindow *parent, int inset1, int inset2, int style, int id);
  COMDragScale(HWND existing, int inset1, int inset2, int style, int id);
  ~COMDragScale() override;

  // A new scale with its window and one reference: a child of parent, or (style bit 0x8000)
  // built on that window.
  static HRESULT Create(HWND parent, int inset1, int inset2, int style, int id, IDragScale **out);
  // Makes a scale of a derived class as Create does: onWindow(HWND) with style bit 0x8000,
  // else onParent(TWindow*) and its window; out holds one reference.
  template <class Scale, class OnWindow, class OnParent>
  static HRESULT Build(HWND parent, int style, Scale *&out, OnWindow onWindow, OnParent onParent) {
    out = nullptr;
    Scale *s;
    const bool alias = (style & ScaleStyle::kAlias) != 0;
    if (alias) {
      if (!::IsWindow(parent)) return E_INVALIDARG;
      s = onWindow(parent);
    } else {
      owl::TWindow *owner = owl::TWindow::GetWindowPtr(parent);
      if (!owner) return E_INVALIDARG;  // the parent must be one of the framework's windows
      s = onParent(owner);
    }
    const HRESULT hr = Finish(s, alias);
    if (SUCCEEDED(hr)) out = s;
    return hr;
  }

  // The face members hide the scale's own of the same names, as the faces' callers expect.
  using ScaleFaces<COMDragScale, IDragScale>::SetDisplayRange;
  using ScaleFaces<COMDragScale, IDragScale>::GetDisplayRange;
  using ScaleFaces<COMDragScale, IDragScale>::ToScaleUnits;
  using ScaleFaces<COMDragScale, IDragScale>::SetPixelGeometry;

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

  // IDragScale.
  STDMETHODIMP SetPresetRange(const double *range) override;
  STDMETHODIMP SetPresetRangeData(const double *range) override;
  STDMETHODIMP Advise(IDragScaleObserver *observer) override;
  STDMETHODIMP Unadvise(IDragScaleObserver *observer) override;
  STDMETHODIMP SetLimitRange(double maximum, double minimum) override;
  STDMETHODIMP SetSnap(double step, double base) override;
  STDMETHODIMP AutoScale() override;
  STDMETHODIMP SetDragMode(int mode) override;
  STDMETHODIMP GetDragMode(int *mode) override;
  STDMETHODIMP GetStyle(int *style) override;
  STDMETHODIMP SetStyle(int style) override;
  STDMETHODIMP CreatePrintScale(const RECT *rect, IScale **out) override;
  STDMETHODIMP ShowScale(bool show) override;
  STDMETHODIMP Enable(bool enable) override;
  STDMETHODIMP SetColourKey(bool show, COLORREF colour) override;
  STDMETHODIMP GetSideCode(int which, int *out) override;

  // IScaleEx.
  STDMETHODIMP GetTickCount(int *out) override;
  STDMETHODIMP GetClientRect(RECT *out) override;

  // IOleWindow.
  STDMETHODIMP GetWindow(HWND *out) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // Extension points served through the observers.
  HRESULT GetDataRange(double *dataTop, double *dataBottom, bool *converted,
                       void *context) override;
  void DoAutoScale() override;
  void OnScaleChanged() override;
  void OnUnitsTextChanged() override {}
  void OnUserRescale(int code) override;
  void OnDragStart(int zone) override;
  // Items 21205 and 21207 through the first observer offering IScaleCommandOwner (S_FALSE
  // without one).
  HRESULT UpdateMenuState() override;
  HRESULT DoMenuCommand(UINT id) override;
  static constexpr DWORD kIncludeCommand = 0x80200000;
  static constexpr DWORD kGuideLinesCommand = 0x80200001;

  std::vector<IDragScaleObserver *> observers;
  int observerId;

 protected:
  void CleanupWindow() override;
  // The COM style of a print copy, and the set-up every print copy takes from this scale.
  int PrintStyle() const;
  void CopyInto(IScale &copy, const RECT *rect);
  // Creates the window unless aliased (deleting s when that fails) and adds the reference.
  static HRESULT Finish(COMDragScale *s, bool aliasWindow);

 private:
  void ReleaseObservers();
  // The first observer offering the command interface, with a reference; null when none.
  IScaleCommandOwner *CommandOwner() const;
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> refs_;
};

// The DragScale style word of a COM style word.
int DragScaleStyleOf(int comStyle);
