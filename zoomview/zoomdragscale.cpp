/*
 * Forwards the scale control's events to the view's hooks, each but the drag start tagged with the
 * channel number, which the base control keeps as its id.
 */
#include "zoomview/zoomdragscale.h"

namespace ZoomView {

ZoomViewDragScale::ZoomViewDragScale(owl::TWindow *parent, LONG channel, int h,
                                     ZoomScaleHooks &hooks)
    : DragScaleControl(parent, int(channel), -h / 2, -h / 2, kZoomScaleStyle, 5, 1, 1e35),
      m_hooks(hooks) {}

void ZoomViewDragScale::Setup(const UnitConvHandle &conversion, const std::u16string &name) {
  units = conversion;
  SetUnits(ScaleConversion(conversion));
  SetCaption(name);
  showCaption = true;
}

void ZoomViewDragScale::OnScaleChanged() {
  // A hidden scale reports no mapping, so its pane keeps the one it has.
  if (hidden) return;
  m_hooks.ScaleMappingChanged(Channel(), pixelsPerDataUnit, originValue, pixelLength);
}

void ZoomViewDragScale::OnUserRescale(int code) {
  // An auto scale is the document's to do (DoAutoScale); its band comes back as a selection.
  if (code == kRescaleAuto) return;
  // The hook gets the range the control displays after the rescale, not the code that caused it.
  double top = 0, bottom = 0;
  GetDisplayRange(top, bottom);
  m_hooks.ScaleBandSet(Channel(), top, bottom);
}

void ZoomViewDragScale::OnDragStart(int) { m_hooks.ScaleDragStarted(); }

void ZoomViewDragScale::DoAutoScale() { m_hooks.ScaleAutoScale(Channel()); }

}  // namespace ZoomView
