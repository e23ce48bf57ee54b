// The marker's home: where the marker rests while it is not set, and the drag that takes it
// from there (or from the data) to any window that accepts it. A drag starts by sending the
// marker home, so that the document removes it from the data; a drop on a target sends the
// placed marker, a drop anywhere else sends it home again, and the right button cancels.
//
// Threads: GUI thread only.
#pragma once

#include "data/recording/datainterfaces.h"
#include "framework/messaging/messages.h"
#include "messages/selection/selectionobject.h"
#include "platform/win/win.h"

namespace ZoomView {

// The bitmaps of the marker for a DPI scale (DPI / 96): image and mask resource ids.
struct MarkerBitmapIds {
  UINT image;
  UINT mask;
};
MarkerBitmapIds MarkerBitmapsFor(double scale);
inline constexpr UINT kCanDropCursor = 6015;
inline constexpr UINT kCannotDropCursor = 6014;

// The face through which a dragged marker is dropped on a window.
class MarkerTargetWnd {
 public:
  // Whether the marker can be dropped at a client point.
  virtual bool CanDropAt(POINT point) = 0;
  // Where a drop at the point puts it; false when it cannot go there.
  virtual bool DropPositionAt(POINT point, DataSpaceId &space, ULONGLONG &position,
                              LONG &channel) = 0;
  // Whether a position lies strictly inside the span shown for a channel.
  virtual bool PositionInRange(LONG channel, ULONGLONG position) = 0;
  // The client point of a position on a channel's trace.
  virtual POINT PointOfPosition(LONG channel, ULONGLONG position) = 0;

 protected:
  ~MarkerTargetWnd() = default;
};

class MarkerMessageSink {
 public:
  virtual void SendMarkerMessage(IMessage *message) = 0;

 protected:
  ~MarkerMessageSink() = default;
};

class MarkerDrag {
 public:
  explicit MarkerDrag(MarkerMessageSink &sink) : m_sink(sink) {}

  // The marker message (0x800C0045) with the home record: position 0, channel 0, not set.
  void SendHome(DWORD flags = 0x20);
  // Sends it home unrecorded (flag 1 added) and starts dragging.
  void Start();
  // The mouse over target (null: no marker target) at its client point: whether it can drop.
  bool Track(MarkerTargetWnd *target, POINT point);
  // Button up over target; onHome: the point is over the home window itself. data: the
  // record data the dropped value is read from.
  void Drop(MarkerTargetWnd *target, bool onHome, POINT point, IRecordData *data);
  // The right button: the drag ends and nothing is sent.
  void Cancel() { m_dragging = false; }
  bool Dragging() const { return m_dragging; }
  bool OverTarget() const { return m_overTarget; }

 private:
  MarkerMessageSink &m_sink;
  bool m_dragging = false;
  bool m_overTarget = false;
};

}  // namespace ZoomView
