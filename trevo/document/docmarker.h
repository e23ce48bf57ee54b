// The document's marker: the views' marker object (ZEL::Marker) with a COM identity of its
// own, answering IDataMarker2 and IDataMarker, shared by the data object and its marker
// face. A new one is unset: position (INT_MAX, INT_MAX), channel 0, not placed, on the
// recording data. Its record (`info`) is the document's marker record.
//
// Counted from 1 (the maker's reference). Threads: GUI thread only.
#pragma once

#include <atomic>

#include "platform/com/refcount.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/docdatafaces.h"
#include "views/marker/marker.h"

namespace ZEL {

class AspectMarker final : public Marker, public IDataMarker2 {
 public:
  // The record of a marker nobody placed, as the document keeps for its other data.
  static constexpr TMarkerInfo kUnset{kNoPosition, -1, 0, 0, 0, kMainDataKind, 0, 0};

  AspectMarker() = default;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDataMarker2, IDataMarker>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  STDMETHODIMP Unimplemented() override { return Marker::Unimplemented(); }
  STDMETHODIMP GetValue(SHORT *value) override { return Marker::GetValue(value); }
  STDMETHODIMP GetPosition(ULONGLONG *position, LONG *channel) override {
    return Marker::GetPosition(position, channel);
  }
  STDMETHODIMP GetDataReference(DataKindRecord *kind) override {
    return Marker::GetDataReference(kind);
  }
  STDMETHODIMP_(void) Reserved() override {}
  STDMETHODIMP_(void) Draw(HDC dc, POINT centre, BOOL highlighted) override {
    Marker::Draw(dc, centre, highlighted != FALSE);
  }
  STDMETHODIMP_(void) Erase(HDC dc, POINT centre) override { Marker::Erase(dc, centre); }
  STDMETHODIMP_(void) DrawHighlightedAtTip(HDC dc, POINT tip) override {
    Marker::DrawHighlightedAtTip(dc, tip);
  }
  STDMETHODIMP_(void) EraseAtTip(HDC dc, POINT tip) override { Marker::EraseAtTip(dc, tip); }
  STDMETHODIMP_(void) DrawImage(HDC dc, POINT point) override { Marker::DrawImage(dc, point); }
  STDMETHODIMP_(void) RedrawNow(HWND window, POINT point) override {
    Marker::RedrawNow(window, point);
  }
  STDMETHODIMP_(void) Invalidate(HWND window, POINT centre) override {
    Marker::Invalidate(window, centre);
  }
  STDMETHODIMP_(BOOL) HitTest(POINT test, POINT markerPoint) override {
    return Marker::HitTest(test, markerPoint) ? TRUE : FALSE;
  }
  STDMETHODIMP_(SIZE) Size() override { return Marker::Size(); }

 private:
  friend struct qv::DeleteAtZero<1>;
  ~AspectMarker() = default;
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<1>> m_refs;
};

}  // namespace ZEL
