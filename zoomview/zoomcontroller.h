// What the zoom view does, apart from its window: it follows the document's selection
// (rebuilding its panes or only rescaling them), switches between overlay and stacked mode,
// picks the channel the readouts follow, zooms by a rubber band, answers the channel
// buttons, the history keys, Print and Copy, and writes the readouts. The window feeds it
// sizes, mouse and key input and paints through it; everything it sends or asks of the
// document goes through its host.
//
// Threads: GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/units/unitsconv.h"
#include "trevodoccore/autotrevodoc.h"
#include "views/drawing/commentsoverlay.h"
#include "views/printout/printhook.h"
#include "zoomview/markerhome.h"
#include "zoomview/zoompanes.h"

namespace ZoomView {

class ZoomViewHost {
 public:
  // The document's current selection, counted; null for none.
  virtual IAutoTrevoSelection *CurrentSelection() = 0;
  // The record data of a data space, borrowed; null for none.
  virtual IRecordData *RecordDataOf(const DataSpaceId &space) = 0;
  virtual LONG ChannelCount() = 0;
  // A framework message with its flags and arguments.
  virtual void Send(DWORD id, DWORD flags, const std::vector<LONG> &arguments) = 0;
  // A selection message (its selection face; the host takes a reference when it keeps it).
  virtual void SendSelection(IAutoTrevoSelection *selection) = 0;
  virtual bool CanGoBack() = 0;
  virtual bool CanGoForward() = 0;
  // The marker record of the document.
  virtual TMarkerInfo Marker() = 0;
  // The view's stored display mode (the view setting 0x800C0036); false when none.
  virtual bool StoredDisplayMode(DWORD &mode) = 0;
  // Part of the window to repaint; null for all of it.
  virtual void Invalidate(const RECT *rect) = 0;
  virtual std::u16string ChannelName(LONG channel) = 0;
  virtual std::u16string ViewTitle() = 0;
  // The time of a position relative to the marker, as the document writes it for the view's
  // data space; false when the marker lies in another block.
  virtual bool FormatMarkerTime(ULONGLONG position, std::u16string &text) = 0;
  // Asks the document to place the marker (DTrevoDocument::SetMarker).
  virtual void SetMarker(LONG channel, ULONGLONG position, const DataSpaceId &space) = 0;
  // The channels' drag scales: all removed; one made for a channel with its units, its name
  // and its band (normalised); a channel's band set; a scale moved to its place or hidden.
  // A host without scale windows ignores them.
  virtual void RemoveScales() {}
  virtual void MakeScale(LONG, const UnitConvHandle &, const std::u16string &, double, double) {}
  virtual void SetScaleBand(LONG, double, double) {}
  virtual void PlaceScale(LONG, const ScalePlace &) {}
  // The document's comment operations (through its undo history); a host without a document
  // ignores them.
  virtual void DeleteComment(ITrevoComment *) {}
  virtual void SetCommentText(ITrevoComment *, const std::u16string &) {}
  // The comment edit dialog over text, run modally: true on OK with the new text. The
  // default answers cancel.
  virtual bool EditCommentText(std::u16string &) { return false; }
  // The document's move of a comment to a data position.
  virtual void MoveComment(DWORD, ITrevoComment *, ULONGLONG) {}
  // Inverts the one-pixel drag line at x: in the pane of a channel, or for the marks of all
  // channels (-1) across every pane; inverting twice erases it.
  virtual void InvertDragLine(int, LONG) {}
  // A comment's popup over a vertical extent at x, with the time text of its record position:
  // the comment object shows it (its ShowPopup); true when one shows. It goes when the
  // button is released.
  virtual bool ShowCommentPopup(ITrevoComment *, const CommentDrawRequest &, ULONGLONG) {
    return false;
  }
  virtual void EndCommentPopup() {}
  // The comment shows its highlight in the view's window for a time (its Flash).
  virtual void FlashComment(ITrevoComment *, const CommentDrawRequest &, DWORD) {}

 protected:
  ~ZoomViewHost() = default;
};

// The value readout: the value in the cursor record's units, or, with the marker on the
// channel, the difference from the marker's value; "Δ Not Valid" when the marker's record
// converts differently.
struct MarkerReading {
  IUnitsConversion *conversion;
  double value;
};
std::u16string ValueReadoutText(IUnitsConversion *conversion, double value,
                                const MarkerReading *marker);

// Menu resources of the view.
inline constexpr UINT kCommentMenu = 10004;
inline constexpr UINT kPaneMenu = 10011;

// A comment or event mark under a point, as its hit test answered: the part hit (4: the
// selectable part) and the comment's flags.
struct CommentHit {
  bool hit = false;
  bool selectablePart = false;
  DWORD flags = 0;
  INT32 part = 0;
  CComPtr<ITrevoComment> comment;
  LONG x = 0;              // where the mark is drawn
  ULONGLONG position = 0;  // its record position
};
// Comment flags the view reads: a comment that offers its menu, one that opens in the
// comments view on a double-click.
inline constexpr DWORD kCommentHasMenu = 0x40000;
// A comment that can be made the active one; one moved by its part 8 (else 4); one that
// moves only once it is active.
inline constexpr DWORD kCommentSelectable = 0x400000;
inline constexpr DWORD kCommentMovesByPart8 = 0x200000;
inline constexpr DWORD kCommentMovesWhenActive = 0x100000;
// The document's move of a comment numbered in the data.
inline constexpr DWORD kMoveNumberedComment = 0x40000000;
// A comment that shows no popup.
inline constexpr DWORD kCommentNoPopup = 0x80000;
inline constexpr DWORD kCommentOpensInList = 0x40000000;
// The comments view's view type (Framework+5).
inline constexpr LONG kCommentsViewType = 5;
// The menu for a right click: the comment menu for a selectable part of a comment that
// offers it (flag 0x40000), else the pane menu (also for a comment that does not).
UINT ChooseContextMenu(const CommentHit &hit);

// The texts and states the pane menu shows.
struct PaneMenuState {
  std::u16string dots;     // item 15816
  std::u16string allDots;  // item 15802
  bool greyed = false;     // items 15810, 15801 and 15814: no records
  bool asDots = false;     // the channel is shown as dots
};

// What the readouts show.
struct Readouts {
  std::u16string time;
  std::u16string value;
  std::u16string valueLabel;
};

class ZoomViewController : public MarkerTargetWnd {
 public:
  // h: the scale font's height; dragScaleWidth: the scale column (DragScaleWidth).
  ZoomViewController(ZoomViewHost &host, ItfTrevoDisplaySettings *settings, HDC screen, int h,
                     int dragScaleWidth);
  ~ZoomViewController();
  ZoomViewController(const ZoomViewController &) = delete;
  ZoomViewController &operator=(const ZoomViewController &) = delete;

  // The client size and the channel-button window's height: a full rebuild.
  void Resize(const RECT &client, int buttonWindowHeight);
  // The document's selection changed: nothing when it equals what is shown, a rescale when
  // only amplitudes changed, else a full rebuild.
  void SelectionChanged();
  void FullRebuild();

  // The display-mode message (v nonzero: stacked); nothing when the mode is current.
  void OnDisplayMode(DWORD v);
  // The framework event that restores the view's settings.
  void RestoreSettings();
  // A command: the mode buttons send the display-mode message, undo and redo the history
  // messages (when the history can move), the channel buttons "SetCursorChannel"; false for
  // other ids.
  bool OnCommand(UINT id);
  // "SetCursorChannel": channels without a pane are ignored.
  void SetActiveChannel(int channel);
  int ActiveChannel() const { return m_active; }

  void LButtonDown(POINT point);
  void MouseMove(POINT point);
  void LButtonUp(POINT point);
  void KeyUp(UINT key);
  // A channel's drag scale ended a drag showing {top, bottom}: the band goes to the document
  // in a selection message, and that selection becomes the one shown, so that the event it
  // causes finds only amplitudes changed.
  void OnScaleDragEnd(LONG channel, double top, double bottom);
  // A drag scale's mapping changed: its pane takes it; in overlay mode the other panes
  // recompute theirs from their own bands when more than one pane is shown.
  void OnScaleRangeChanged(LONG channel, double factor, double origin, int height);
  // The auto-scale item of a drag scale's own menu.
  void OnScaleAutoScale(LONG channel);
  // Comments added, deleted or changed at positions (data positions): the tracking area and
  // the time scale are redrawn when any lies in the shown span (start inclusive, end
  // exclusive); answers whether they were.
  bool OnCommentsChanged(const std::vector<ULONGLONG> &positions);
  // The width W of "9999999" in the screen font, which comment areas are measured by.
  void SetCommentMarkWidth(int width) { m_markWidth = width; }
  // The area a comment of a channel (-1: all) at a position covers: the column W/2 + 1 either
  // side of its x, over its pane (the whole window for all channels); false outside the span.
  bool CommentArea(LONG channel, ULONGLONG position, RECT &area) const;
  // A comment moved: the areas at both positions are redrawn.
  void OnCommentMoved(LONG channel, ULONGLONG from, ULONGLONG to);

  // A shown pane's rectangle or the time scale holds the point.
  bool InDataArea(POINT point) const;
  // A right click: the menu to show at the point (0 for none, outside the data area); the
  // comment menu for the comment hit there, whose commands then act on it.
  UINT RButtonUp(POINT point);
  // The comment or event mark at a point for a pane index (-1: the marks of all channels).
  // Comments answer through their own hit test (no hit while they cannot tell); an event
  // mark is the square from (x - U, top) to (x + U + 1, top + 2U + 1) at the top of the
  // pane, hit part 4.
  CommentHit HitTestComments(POINT point, int paneIndex) const;
  // A double-click on the selectable part of a comment in the pane at the point: a comment
  // that opens in the list sends OpenView (the comments view) and SelectComment with its
  // number. True when a comment took the double-click.
  bool DoubleClick(POINT point);
  // The comment made active by a press on it, and the one being dragged; null for none.
  ITrevoComment *ActiveComment() const { return m_activeComment; }
  ITrevoComment *DraggedComment() const { return m_dragComment; }
  bool PopupShown() const { return m_popup; }
  // The data space of the selection shown.
  const DataSpaceId &DataSpace() const { return m_space; }
  // The comment the right-click menu acts on; null for none.
  ITrevoComment *MenuComment() const { return m_menuComment; }
  // Where hit tests take their comments and events from; null (the default) walks the
  // recording's own. The source stays the caller's.
  void SetCommentSource(TrevoDraw::CommentSource *source) { m_commentSource = source; }
  PaneMenuState MenuState() const;
  // A pane or comment menu command; false for another id.
  bool OnMenuCommand(UINT id);
  // The readouts at a client point: inside the tracking area (x clamped to its right - 1)
  // the cursor point and both texts; outside, both texts emptied. True when a value was read.
  bool UpdateReadouts(POINT point);
  bool CursorShown() const { return m_cursorShown; }
  // The cursor hidden and both readouts emptied (the mouse has left).
  void ClearReadouts();
  POINT CursorPoint() const { return m_cursor; }

  // "Print": true (handled) only when the hook printed something.
  bool Print();
  // "Copy": when a pane is shown, the hook's picture of the view on the clipboard; true when
  // copied.
  bool Copy(HWND window);
  // The printout the view hands on: visibility, weights and bands per channel slot.
  TrevoLib::ViewPrintout Printout() const;

  void Paint(HDC dc);

  // MarkerTargetWnd
  bool CanDropAt(POINT point) override;
  bool DropPositionAt(POINT point, DataSpaceId &space, ULONGLONG &position, LONG &channel) override;
  bool PositionInRange(LONG channel, ULONGLONG position) override;
  POINT PointOfPosition(LONG channel, ULONGLONG position) override;

  bool IsRange() const;
  bool BandArmed() const { return m_armed; }
  bool BandMoved() const { return m_moved; }
  POINT BandCorner() const { return m_corner; }
  POINT BandAnchor() const { return m_anchor; }
  int BandPane() const { return m_dragPane; }
  // The rectangles a rubber band inverts: overlay, the band in the panes rectangle; stacked,
  // the band's columns in every pane, the drag pane's only between the band's rows.
  std::vector<RECT> BandRects() const;
  Mode DisplayMode() const { return m_mode; }
  const Geometry &GetGeometry() const { return m_geometry; }
  ZoomPaneSet &Panes() { return m_panes; }
  TrevoLib::RecordSpanLayout &Layout() { return m_layout; }
  const Readouts &GetReadouts() const { return m_readouts; }
  // The channel buttons: one per slot, never fewer than four.
  int ButtonCount() const;

 private:
  // A press on the comments at a point: the active comment and the start of its drag. True
  // when a drag started.
  bool PressComments(POINT point, bool popups);
  void EndCommentDrag();
  // The drawing bounds' vertical extent at a pane index (the time scale's for -1).
  RECT ExtentAt(int index) const;
  // The drag line's x for a point: clamped into the time strip, less the grab offset.
  LONG DragX(POINT point) const;
  TickPosition PositionAtX(LONG x) const;
  // The channel whose pane takes a point: stacked, the pane holding it; overlay, the active
  // channel when the shared area holds it; -1 for none.
  int ChannelAt(POINT point) const;
  bool BeforeEnd(const TickPosition &p) const;
  // The channel of the menu commands: the pane at the right click, else the active one.
  int MenuChannel() const;
  bool ShownAsDots(int channel) const;
  // Lays the panes out and places their drag scales.
  void Relayout();
  void PlaceScales();
  // A drag scale for each shown channel.
  void MakeScales();
  void RefreshValueLabel();

  ZoomViewHost &m_host;
  ItfTrevoDisplaySettings *m_settings;
  int m_h;
  int m_dragScaleWidth;
  int m_buttonHeight = 0;
  TrevoLib::RecordSpanLayout m_layout;
  ZoomPaneSet m_panes;
  Geometry m_geometry;
  Mode m_mode = Mode::Overlay;
  int m_active = 0;
  CComPtr<IAutoTrevoSelection> m_selection;
  CComPtr<IAutoTrevoSelection> m_clone;
  DataSpaceId m_space;
  // The rubber band.
  bool m_armed = false;
  bool m_moved = false;
  int m_dragPane = -1;
  POINT m_anchor{};
  POINT m_corner{};
  Readouts m_readouts;
  bool m_cursorShown = false;
  POINT m_cursor{};
  POINT m_rightClick{};
  CComPtr<ITrevoComment> m_menuComment;
  CComPtr<ITrevoComment> m_activeComment;
  CComPtr<ITrevoComment> m_dragComment;
  bool m_popup = false;
  LONG m_activeX = 0;      // where the active comment is drawn
  int m_activeIndex = -1;  // and its pane index
  LONG m_grabOffset = 0;
  LONG m_dragX = 0;
  int m_dragIndex = -1;
  TrevoDraw::CommentSource *m_commentSource = nullptr;
  HDC m_screen = nullptr;
  int m_markWidth = 42;
};

}  // namespace ZoomView
