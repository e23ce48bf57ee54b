// The amplitude scale beside a zoom-view pane: the drag-scale control whose changes go back
// to the view. A changed mapping reaches the pane, a finished drag or rescale the document's
// selection, a drag start hides the tracking cursor and the popup's auto scale asks the
// document to scale the channel.
//
// Threads: GUI thread only. The hooks outlive the scale; the scale is a child window of the
// view and is deleted with it or when the view builds its panes again.
#pragma once

#include <string>

#include "controls/scales/dragscalecontrol.h"

namespace ZoomView {

class ZoomScaleHooks {
 public:
  // The scale's pixel mapping: pixels per normalised unit, the value at the top, the height.
  virtual void ScaleMappingChanged(LONG channel, double factor, double origin, int height) = 0;
  // The user set a band {top, bottom} (normalised) by dragging or through the scale's menu.
  virtual void ScaleBandSet(LONG channel, double top, double bottom) = 0;
  virtual void ScaleDragStarted() = 0;
  virtual void ScaleAutoScale(LONG channel) = 0;

 protected:
  ~ZoomScaleHooks() = default;
};

// The style word of the zoom view's scales: ticks on the pane's side, expand and shrink
// buttons, flat controls, the auto-scale preset.
inline constexpr int kZoomScaleStyle = 0x292;

class ZoomViewDragScale : public DragScaleControl {
 public:
  // h: the scale font's height; the scale reaches h/2 beyond its pane at both ends.
  ZoomViewDragScale(owl::TWindow *parent, LONG channel, int h, ZoomScaleHooks &hooks);

  // The channel's units (the default conversion when empty) and its name as the caption.
  void Setup(const UnitConvHandle &conversion, const std::u16string &name);
  LONG Channel() const { return LONG(id); }

  void OnScaleChanged() override;
  void OnUnitsTextChanged() override {}
  void OnUserRescale(int code) override;
  void OnDragStart(int zone) override;
  void DoAutoScale() override;

 private:
  ZoomScaleHooks &m_hooks;
};

}  // namespace ZoomView
