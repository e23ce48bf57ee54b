// The zoom view's panes: one channel-data pane per shown channel over a shared record span
// layout, the time scale under them, built from the document's selection, laid out in
// overlay or stacked mode, rescaled when only amplitudes change, and painted.
//
// Threads: GUI thread only. The layout, data and display settings outlive the panes.
#pragma once

#include <memory>
#include <vector>

#include "views/printout/channeldatatp.h"
#include "zoomview/zoomlayout.h"

namespace ZoomView {

// The data-reading style that reads sampled values.
inline constexpr WORD kSampledStyle = 2;

class ZoomViewChannelDataPane : public TrevoLib::ChannelDataTP {
 public:
  ZoomViewChannelDataPane(TrevoLib::RecordSpanLayout *layout, int channel,
                          ItfTrevoDisplaySettings *settings, double top, double bottom);

  // An empty or inverted rectangle hides the pane; else it is stored with its height.
  void SetPaneBounds(const RECT &rect);
  // The mapping from the pane's band and height.
  void RecomputeMapping();
  // A drag scale's pixel mapping: factor, origin (negated into the offset) and height.
  void TakeMapping(double factor, double origin, int pixelHeight);
  void SetRange(double top, double bottom);
  // The channel-kind word values are read with: 0xC0000000 for style 2, else 0xC0000100.
  DWORD DataKind() const { return style == kSampledStyle ? 0xC0000000 : 0xC0000100; }
  int ValueToY(double value) const { return mapping.ValueToY(value, rect.top); }

  RECT rect{};
  double range[2];
  int height = 0;
  WORD style = kSampledStyle;
  bool hidden = true;
  bool showOwnScale = false;
  bool scaleShown = false;
  bool firstPane = false;
  PaneMapping mapping;
};

class ZoomViewTimeScale : public TrevoLib::TrevoTimeScaleTP {
 public:
  using TrevoLib::TrevoTimeScaleTP::TrevoTimeScaleTP;
};

// Where a drag scale sits beside its pane.
struct ScalePlace {
  bool shown = false;
  RECT rect{};
};

class ZoomPaneSet {
 public:
  ZoomPaneSet(TrevoLib::RecordSpanLayout *layout, ItfTrevoDisplaySettings *settings);

  // New panes for the selected channels that have data in the selection's records, in
  // channel order, one slot per document channel.
  void Build(IAutoTrevoSelection *selection, LONG channelCount, Mode mode);
  // The channels' bands from the selection (from {32000, -32000}); overlay panes take them
  // and their mappings at once, stacked panes through their drag scales.
  void Rescale(IAutoTrevoSelection *selection, Mode mode);
  // Rectangles for the panes and the time scale; the panes rectangle's bottom moves to the
  // last stacked pane's bottom + 1.
  void Layout(Geometry &geometry, int h, Mode mode);
  // Scale-shown flags for a mode.
  void ApplyMode(Mode mode);
  // Where each channel's drag scale goes in a mode: stacked, all; overlay, the one pane's.
  std::vector<ScalePlace> PlaceScales(const Geometry &geometry, int dragScaleWidth, int h,
                                      Mode mode) const;
  // Styles read from the display settings (kind 1), for the channels with a pane.
  void RefreshDisplaySettings();

  // -2 in overlay mode, -1 without panes or when none (its rectangle extended 20 px up)
  // holds the point, else the channel.
  int PaneIndexAt(POINT point, Mode mode) const;
  // Stacked: the pane index at the point; overlay: the pane whose value at the point's x
  // lies nearest the point (value read with the active pane's kind).
  int NearestChannel(POINT point, Mode mode, int activeChannel, LONG stripLeft) const;

  // Fills and frames the pane area and draws the panes and the time scale when the span is
  // a range; light grey when the area is too small or nothing is shown.
  void Paint(HDC dc, const Geometry &geometry, Mode mode, bool range);

  ZoomViewChannelDataPane *Pane(LONG channel) const;
  int PaneCount() const { return m_count; }
  bool OnlyOnePane() const { return m_count == 1; }
  int LastShown() const { return m_last; }
  int FirstShown() const;
  const std::vector<float> &Weights() const { return m_weights; }
  ZoomViewTimeScale &TimeScale() { return m_timeScale; }
  const ZoomViewTimeScale &TimeScale() const { return m_timeScale; }

 private:
  TrevoLib::RecordSpanLayout *m_layout;
  ItfTrevoDisplaySettings *m_settings;
  std::vector<std::shared_ptr<ZoomViewChannelDataPane>> m_panes;
  std::vector<float> m_weights;
  ZoomViewTimeScale m_timeScale;
  int m_count = 0;
  int m_last = 0;
};

}  // namespace ZoomView
