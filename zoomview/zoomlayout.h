// The zoom view's geometry and the arithmetic of its panes: the pane area and the strips
// around it, the stacking of panes by weight, each pane's value-to-pixel mapping, when a
// selection change needs new panes, the rubber-band zoom and the channel buttons.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

#include "messages/selection/selectionobject.h"
#include "platform/win/win.h"
#include "utility/arrays/bitset.h"

namespace ZoomView {

// Framework message ids.
inline constexpr DWORD kDisplayModeMessage = 0x800C0036;  // 0 overlay, 1 stacked
inline constexpr DWORD kSetCursorChannelMessage = 0x800C0035;
inline constexpr DWORD kSettingsRestoreEvent = 0x80050006;
// The flags of the selection message a zoom or a scale drag sends.
inline constexpr DWORD kZoomSelectionFlags = 0x100020;

// Menu commands.
enum MenuCommand : UINT {
  kAutoScaleChannel = 15801,
  kShowAllAsDots = 15802,
  kAddComment = 15810,
  kEditComment = 15811,
  kDeleteComment = 15812,
  kMoveComment = 15813,
  kSetMarker = 15814,
  kAutoScaleAll = 15815,
  kShowAsDots = 15816,
};
// Toolbar commands.
enum ToolbarCommand : UINT {
  kOverlayMode = 20207,
  kStackedMode = 20208,
  kUndoSelection = 20209,
  kRedoSelection = 20210,
};

enum class Mode { Overlay = 0, Stacked = 1 };

// Heights and widths the geometry is made of.
inline constexpr int kToolbarHeight = 30;
inline constexpr int kTimeStripHeight = 26;
inline constexpr int kFirstChannelButtonId = 5;
inline constexpr int kMinChannelButtons = 4;
inline constexpr double kMappingClamp = 16000;

// The drag-scale column: the scale label width and 18.
inline int DragScaleWidth(int scaleLabelWidth) { return scaleLabelWidth + 18; }
// Buttons for a document of channels: never fewer than four.
inline int ChannelButtonCount(int channels) {
  return channels > kMinChannelButtons ? channels : kMinChannelButtons;
}
// The channel of a button command, or -1 for another command.
int ChannelOfCommand(UINT id, int buttons);

struct Geometry {
  RECT client{};
  RECT paneArea{};
  RECT tracking{};
  RECT panes{};
  RECT timeStrip{};
  int dataWidth = 0;
  bool tooSmall = true;
};

// h: the scale font's height.
Geometry ComputeGeometry(const RECT &client, int buttonWindowHeight, int dragScaleWidth, int h);

// y = top + clamp((v + offset) x factor, +-16000).
struct PaneMapping {
  double factor = 0;
  double offset = 0;
  int ValueToY(double value, int top) const;
  // The value at y, in single precision; 0 when the factor is 0.
  float YToValue(int y, int top) const;
};
// From a band {top, bottom} over height pixels; equal ends or no height give factor 0.
PaneMapping MappingFor(double top, double bottom, int height);

// Stacked panes over the panes rectangle: each shown slot's share of the free height after
// h per pane, the last pane ending at the bottom; empty rectangles for the others. bottom:
// the last pane's bottom + 1.
std::vector<RECT> StackPanes(const RECT &panes, int h, const std::vector<float> &weights,
                             LONG *bottom);

// Compared word by word from the highest down, with each set's fill for words beyond it.
bool ChannelSetsDiffer(const ZEL::Bitset &a, const ZEL::Bitset &b);

// What a selection shows, as the view compares it.
struct ShownSpan {
  ZEL::Bitset channels;
  TickPosition start;
  TickPosition end;
  DataSpaceId space;
};
ShownSpan ReadShownSpan(IAutoTrevoSelection *selection);
// Channels, ends or data space differ: new panes; else only amplitudes changed.
bool NeedsRebuild(const ShownSpan &now, const ShownSpan &shown);

// A rubber band counts once it is more than 5 px from its anchor.
bool BandMoved(POINT anchor, POINT point);

// One channel's vertical zoom: the band between two y in its pane.
struct BandChannel {
  LONG channel;
  PaneMapping mapping;
  int paneTop;
};
// A new selection message (flags 0x100020) copied from current, each listed channel's range
// between the two y (ordered), and the span from start to end; null when current is null.
IAutoTrevoSelection *MakeZoomSelection(IAutoTrevoSelection *current,
                                       const std::vector<BandChannel> &channels, int y0, int y1,
                                       TickPosition start, TickPosition end);

// Half the side of an event mark: 3 x max(1, dpi / 96), truncated.
int EventMarkHalf(int dpi);

}  // namespace ZoomView
