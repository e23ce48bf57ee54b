// The interface every drawing object implements, its base, and the base of the objects that
// draw along time over a shared view position.
//
// Threads: GUI thread only. Plain drawing objects are not reference counted: their owner
// deletes them; automation faces wrap them and answer the IUnknown slots themselves.
#pragma once

#include "platform/com/unknwn.h"
#include "platform/gdi/gdi.h"
#include "platform/owl/gdi/dc.h"
#include "views/drawing/spanlayout.h"

QV_DEFINE_IID(ITrevoDrawingObj2, "{D9E76DF6-B89F-41BA-943C-F2B1BF97F981}");
struct DECLSPEC_NOVTABLE ITrevoDrawingObj2 : public IUnknown {
  // Wraps dc (with printer, a preview DC over both), sets the bounds and draws in them.
  STDMETHOD(DrawInRect)(HDC dc, HDC printer, const RECT *rect) PURE;  // 3
  STDMETHOD(SetXOffset)(int offset) PURE;                             // 4
  // Wraps dc as DrawInRect does and draws with flags.
  STDMETHOD(DrawWithFlags)(HDC dc, HDC printer, DWORD flags) PURE;  // 5
  virtual ~ITrevoDrawingObj2() = default;                           // 6
  virtual void SetBounds(const RECT &rect) = 0;                     // 7
  virtual void Draw(owl::TDC &dc, DWORD flags) = 0;                 // 8
  virtual void DrawInBounds(owl::TDC &dc, int mode) = 0;            // 9
};

namespace TrevoDraw {

class TrevoDrawingObj : public ITrevoDrawingObj2 {
 public:
  // Plain objects answer E_NOTIMPL and keep their lifetime.
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(E_NOTIMPL); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(E_NOTIMPL); }
  STDMETHODIMP DrawInRect(HDC dc, HDC printer, const RECT *rect) override;
  // Stores nothing; the automation faces keep the offset.
  STDMETHODIMP SetXOffset(int) override { return S_OK; }
  STDMETHODIMP DrawWithFlags(HDC dc, HDC printer, DWORD flags) override;
  // Stored non-empty: right at least left + 1, bottom at least top + 1.
  void SetBounds(const RECT &rect) override;
  void DrawInBounds(owl::TDC &, int) override {}

  const RECT &Bounds() const { return bounds; }

 protected:
  RECT bounds{};
};

// Drawing objects along time share one view position, held without a count.
class ViewPosDependentObject {
 public:
  explicit ViewPosDependentObject(SpanLayout *layout) : viewPos(layout) {}

 protected:
  SpanLayout *viewPos;
};
// The printout objects share the same base.
using ViewPosDependentObjectTP = ViewPosDependentObject;

// Where drawing starts for a horizontal scroll: the first visible position, the distance
// into its gap, the first x and the last column.
struct VisibleSpan {
  SegPos first;
  double gap = 0;
  double x = 0;
  int lastColumn = 0;
};
// xOffset: layout pixels hidden left of the bounds; xEnd: the last layout pixel (-1 to the
// right edge).
VisibleSpan FirstVisible(const SpanLayout &layout, const RECT &bounds, int xOffset, int xEnd);

}  // namespace TrevoDraw
