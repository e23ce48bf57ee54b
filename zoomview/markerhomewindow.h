// The marker home window at the left end of the zoom view's button row, the marker's bitmaps
// (the program's own drawing, made once per scale) and the drag that starts from the home or
// from the marker drawn in the panes.
//
// Threads: GUI thread only.
#pragma once

#include <functional>

#include "platform/owl/windows/window.h"
#include "trevodoccore/autotrevodoc.h"
#include "views/marker/marker.h"
#include "zoomview/markerhome.h"

namespace ZoomView {

struct MarkerBitmapPair {
  HBITMAP image = nullptr;
  HBITMAP mask = nullptr;
};
// The marker image and mask for a DPI scale (DPI / 96), made on first use and kept.
const MarkerBitmapPair &MarkerBitmaps(double scale);
// The marker's size at a scale.
SIZE MarkerSize(double scale);
// The screen's DPI scale (DPI / 96) that chooses the marker bitmaps.
double MarkerScale();

class MarkerHomeWindow : public owl::TWindow, public MarkerMessageSink {
 public:
  struct Links {
    std::function<void(IMessage *)> send;
    std::function<TMarkerInfo()> marker;
    std::function<IRecordData *()> data;
  };
  MarkerHomeWindow(owl::TWindow *parent, Links links);

  // Starts a drag from the marker drawn in the view.
  void BeginDrag();
  // Sends the marker home (a double-click on it).
  void SendHome() { m_drag.SendHome(); }
  bool Dragging() const { return m_drag.Dragging(); }

  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint &p) override;
  void EvLButtonDblClk(owl::uint modKeys, const owl::TPoint &p) override;
  void EvMouseMove(owl::uint modKeys, const owl::TPoint &p) override;
  void EvLButtonUp(owl::uint modKeys, const owl::TPoint &p) override;
  void EvRButtonDown(owl::uint modKeys, const owl::TPoint &p) override;

  void SendMarkerMessage(IMessage *message) override;

 private:
  // The marker target under a point of this window, with the point in its client
  // coordinates; null when the window there is none.
  MarkerTargetWnd *TargetAt(const owl::TPoint &p, POINT &client, HWND &window) const;
  void EndDrag();

  Links m_links;
  MarkerDrag m_drag;
  ZEL::MarkerDrawState m_state;

  DECLARE_RESPONSE_TABLE(MarkerHomeWindow);
};

}  // namespace ZoomView
