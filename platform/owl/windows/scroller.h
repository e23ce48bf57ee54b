// TScroller: scrolls a window's client area in units, keeps the position within the
// range and moves the DC origin while the window paints.
#pragma once

#include "platform/owl/geometry.h"

namespace owl {

class TDC;
class TWindow;

class TScroller {
 public:
  TScroller(TWindow *window, int xUnit, int yUnit, long xRange, long yRange);
  virtual ~TScroller() = default;

  virtual void SetUnits(int xUnit, int yUnit);
  virtual void SetRange(long xRange, long yRange);
  // Page sizes from the window's client size.
  virtual void SetPageSize();
  // Tells the window's scroll bars the range and position (when it has them).
  virtual void SetSBarRange();
  virtual void ScrollTo(long x, long y);
  void ScrollBy(long dx, long dy) { ScrollTo(XPos + dx, YPos + dy); }
  virtual void HScroll(uint scrollEvent, int thumbPos);
  virtual void VScroll(uint scrollEvent, int thumbPos);
  // Moves the DC's origin by the scroll position (AutoOrg) while the window paints.
  virtual void BeginView(TDC &dc, TRect &rect);
  virtual void EndView();
  bool IsVisibleRect(long x, long y, int xExt, int yExt) const;
  bool IsAutoMode() const { return AutoMode; }

  TWindow *Window;
  long XPos = 0, YPos = 0;
  long XRange, YRange;
  int XUnit, YUnit;
  int XLine = 1, YLine = 1;
  int XPage = 1, YPage = 1;
  bool AutoMode = true;
  bool TrackMode = true;
  bool AutoOrg = true;
  bool HasHScrollBar = false;
  bool HasVScrollBar = false;

 private:
  long Clamp(long v, long range) const;
};

}  // namespace owl
