/*
 * Lends plain drawing objects their common entry points. Raw device contexts are wrapped for the
 * framework, and the derived object's DrawInBounds or Draw then paints through the wrapper.
 * DrawInRect stores the bounds first, whereas DrawWithFlags leaves them as an earlier SetBounds
 * left them. FirstVisible turns a horizontal scroll into the place where an object along time
 * starts and stops drawing.
 */
#include "views/drawing/drawingobj.h"

#include <memory>

#include "platform/owl/gdi/preview.h"

namespace TrevoDraw {

namespace {

// The framework DC over dc, or a preview DC drawing on dc and measuring on printer.
class WrappedDC {
 public:
  WrappedDC(HDC dc, HDC printer) : m_screen(dc) {
    if (printer) {
      m_printer = std::make_unique<owl::TPrintDC>(printer);
      m_preview = std::make_unique<owl::TPreviewDCBase>(m_screen, *m_printer);
    }
  }
  owl::TDC &Get() { return m_preview ? static_cast<owl::TDC &>(*m_preview) : m_screen; }

 private:
  owl::TDC m_screen;
  // Declared before m_preview, which refers to it and to m_screen and so has to be destroyed
  // first.
  std::unique_ptr<owl::TPrintDC> m_printer;
  std::unique_ptr<owl::TPreviewDCBase> m_preview;
};

}  // namespace

// Not a list: the bare drawing object answers E_NOTIMPL, not E_NOINTERFACE.
STDMETHODIMP TrevoDrawingObj::QueryInterface(REFIID, void **object) {
  if (object) *object = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TrevoDrawingObj::DrawInRect(HDC dc, HDC printer, const RECT *rect) {
  if (!dc || !rect) return E_POINTER;
  WrappedDC wrapped(dc, printer);
  SetBounds(*rect);
  DrawInBounds(wrapped.Get(), 1);
  return S_OK;
}

STDMETHODIMP TrevoDrawingObj::DrawWithFlags(HDC dc, HDC printer, DWORD flags) {
  if (!dc) return E_POINTER;
  WrappedDC wrapped(dc, printer);
  Draw(wrapped.Get(), flags);
  return S_OK;
}

void TrevoDrawingObj::SetBounds(const RECT &rect) {
  bounds = rect;
  if (bounds.right <= bounds.left) bounds.right = bounds.left + 1;
  if (bounds.bottom <= bounds.top) bounds.bottom = bounds.top + 1;
}

VisibleSpan FirstVisible(const SpanLayout &layout, const RECT &bounds, int xOffset, int xEnd) {
  VisibleSpan span;
  if (xOffset > 0) {
    const PixelPlace place = layout.PixelToPosition(xOffset);
    span.first = place.position;
    span.gap = place.gap;
  } else {
    span.first = layout.Start();
    // A negative offset leaves blank space on the left: with bounds.left 10 and xOffset -20,
    // drawing starts at x 30.
    span.gap = -double(xOffset);
  }
  span.x = bounds.left + int(span.gap);
  const int width = bounds.right - bounds.left;
  // Subtracted in 64 bits, so a strongly negative xOffset cannot overflow the comparison.
  if (xEnd == -1 || LONGLONG(xEnd) - xOffset >= width)
    span.lastColumn = bounds.right;
  else
    span.lastColumn = int(span.x + xEnd - xOffset);
  return span;
}

}  // namespace TrevoDraw
