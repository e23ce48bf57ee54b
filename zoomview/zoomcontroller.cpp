/*
 * Turns the selected span of a recording, and the user's mouse, key and menu input, into the
 * panes, scales, readouts and comment marks of a zoom view. A new selection enters through
 * SelectionChanged, which either rescales the panes in place or goes through FullRebuild: span,
 * fit, panes, scales, placement. Input mostly does not alter the span itself: a drag, key or
 * command becomes a message or selection handed to the host. Drawing, message sending and scale
 * windows are reached through ZoomViewHost, while m_layout converts between x and record
 * positions. The mouse handlers share the band state (m_armed, m_moved, m_anchor, m_corner) and
 * the comment drag state, so a press, its moves and its release must arrive in that order.
 */
#include "zoomview/zoomcontroller.h"

#include <algorithm>
#include <sstream>

#include "data/comments/eventdatacomment.h"
#include "framework/vekids.h"
#include "messages/selection/selectionmessage.h"
#include "utility/locale/hmsdisplay.h"
#include "views/comments/commentsgrid.h"
#include "views/viewbase/viewadaptor.h"
#include "zoomview/zoomcopy.h"

namespace ZoomView {

namespace {

// Stands in both halves of a SegPos for a missing position; PositionAtX tests the segment half
// against it.
constexpr LONG kUnset = 0x7FFFFFFF;

RECT Grown(const RECT &r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Left and top belong to the rectangle, right and bottom do not, so stacked rectangles that share
// an edge never both claim a point.
bool Contains(const RECT &r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The last pixel inside is right - 1: with left 10 and right 20, x = 25 becomes 19. The inner max
// keeps the upper bound from falling below the lower one for an empty rectangle, which std::clamp
// does not allow; such a rectangle yields its left or top edge.
POINT ClampInto(POINT p, const RECT &r) {
  return {std::clamp(p.x, r.left, std::max(r.left, r.right - 1)),
          std::clamp(p.y, r.top, std::max(r.top, r.bottom - 1))};
}

// The two position types are filled in opposite order: SegPos takes block then offset,
// TickPosition takes offset then block. Swapping them compiles without complaint, as the halves
// are all plain integers.
TrevoLib::SegPos ToSegPos(const TickPosition &p) {
  if (p.IsUnset()) return {kUnset, kUnset};
  return {p.block, p.offset};
}

// Takes over the caller's reference and releases it, so the pointer must not be used afterwards.
// Null gives empty text, which is how a format call that sets no string shows up in the readout.
std::u16string TextOf(IZELString *text) {
  if (!text) return {};
  const ZEL::String s = ZEL::String::FromInterface(text);
  text->Release();
  const WCHAR *w = s;
  return w ? std::u16string(w) : std::u16string();
}

// The units conversion of a record's channel; the default one when it has none.
UnitConvHandle ConversionOf(IRecordData *data, DWORD record, DWORD channel) {
  UnitConvHandle h;
  UnitConvRep *rep = nullptr;
  if (data && data->GetUnitsConversion(0xC0000000, record, channel, &rep) == S_OK && rep)
    h.Adopt(rep);
  // Reached for null data as well as for a failed query, so callers can pass null on purpose to
  // get the default conversion, as MakeScales does.
  if (h.IsEmpty()) UnitConvHandle::InitDefault(h);
  return h;
}

}  // namespace

// Gives the plain value without a marker, the difference from the marker's value with one, and
// empty text without a conversion.
std::u16string ValueReadoutText(IUnitsConversion *conversion, double value,
                                const MarkerReading *marker) {
  if (!conversion) return {};
  IZELString *text = nullptr;
  if (!marker) {
    conversion->FormatValueWithUnit(0x2000, value, &text);
    return TextOf(text);
  }
  // Compared by pointer, not by content: a difference is formatted only when both readings share
  // one conversion object. Otherwise the text is the delta sign and the "Not Valid" string, which
  // is looked up once and kept.
  if (marker->conversion != conversion) {
    static const ZEL::String notValid = viewbase::DefaultViewName(20211, u"Not Valid");
    return u"\u0394 " + std::u16string(notValid.c_str());
  }
  conversion->FormatDifferenceWithUnit(0x2000, value, marker->value, &text);
  return TextOf(text);
}

// The comment menu needs all three conditions: a hit, on the selectable part, of a comment with
// this flag bit. Anything else, including a default CommentHit, gets the pane menu.
UINT ChooseContextMenu(const CommentHit &hit) {
  return hit.hit && hit.selectablePart && (hit.flags & 0x40000) ? kCommentMenu : kPaneMenu;
}

ZoomViewController::ZoomViewController(ZoomViewHost &host, ItfTrevoDisplaySettings *settings,
                                       HDC screen, int h, int dragScaleWidth)
    : m_host(host),
      m_settings(settings),
      m_h(h),
      m_dragScaleWidth(dragScaleWidth),
      m_layout(nullptr, {kUnset, kUnset}, {kUnset, kUnset}, screen),
      m_panes(&m_layout, settings),
      m_screen(screen) {}

ZoomViewController::~ZoomViewController() = default;

int ZoomViewController::ButtonCount() const { return ChannelButtonCount(m_host.ChannelCount()); }

// True only for a selection with two set and different ends; a bare cursor position, where start
// equals end, is no range. FullRebuild makes panes and scales only when this holds.
bool ZoomViewController::IsRange() const {
  if (!m_selection) return false;
  VARIANT_BOOL has = VARIANT_FALSE;
  m_selection->HasSelection(&has);
  TickPosition s, e;
  m_selection->GetRange(&s, &e);
  return has && !(s == e) && !s.IsUnset() && !e.IsUnset();
}

void ZoomViewController::Resize(const RECT &client, int buttonWindowHeight) {
  // Kept because Relayout computes the geometry again later without being given the height.
  m_buttonHeight = buttonWindowHeight;
  m_geometry = ComputeGeometry(client, buttonWindowHeight, m_dragScaleWidth, m_h);
  FullRebuild();
  // After a resize the span fills the data width itself, two pixels less than the rebuild's.
  if (!m_geometry.tooSmall && IsRange()) {
    // FullRebuild fits the span to its own width, so this must come after it; the scales are then
    // placed again to match.
    m_layout.FitToWidth(m_geometry.dataWidth);
    PlaceScales();
  }
}

void ZoomViewController::SelectionChanged() {
  m_selection.Release();
  // Attach takes over the reference that CurrentSelection returns, without adding one.
  m_selection.Attach(m_host.CurrentSelection());
  if (!m_selection) {
    FullRebuild();
    return;
  }
  VARIANT_BOOL equal = VARIANT_FALSE;
  // m_clone is the copy that a new selection is compared with; an equal one needs no work.
  // OnScaleDragEnd stores a clone of its own message there, so that selection causes no rebuild
  // when it comes back.
  if (m_clone && SUCCEEDED(m_clone->IsEqual(m_selection, &equal)) && equal) return;
  const ShownSpan now = ReadShownSpan(m_selection);
  const ShownSpan shown = m_clone ? ReadShownSpan(m_clone) : ShownSpan{};
  m_space = now.space;
  // Must precede the rebuild: MakeScales reads the records and their units through the layout.
  m_layout.SetRecordData(m_host.RecordDataOf(m_space));
  if (!m_clone || NeedsRebuild(now, shown)) {
    FullRebuild();
    return;
  }
  // Reached when the change needs no rebuild: the panes stay, take their value ranges from the
  // selection, and hand them on to the scales.
  m_panes.Rescale(m_selection, m_mode);
  for (LONG i = 0; i < m_host.ChannelCount(); ++i)
    if (const ZoomViewChannelDataPane *pane = m_panes.Pane(i))
      m_host.SetScaleBand(i, pane->range[0], pane->range[1]);
  if (m_mode == Mode::Overlay) m_host.Invalidate(&m_geometry.paneArea);
}

// Clears the old scales and panes first, then builds new ones if the selection is a range and
// there is room. Without a range the layout's span is unset and the view is repainted empty.
void ZoomViewController::FullRebuild() {
  const RECT &a = m_geometry.paneArea;
  // The width left beside the drag scale and a margin of 10. A pane area 800 wide with a drag
  // scale of 60 gives 730, and the span is then fitted to 731.
  const int w = a.right - m_dragScaleWidth - a.left - 10;
  m_geometry.tooSmall = w <= 0 || m_geometry.dataWidth <= 0;
  m_host.RemoveScales();
  m_panes.Build(nullptr, m_host.ChannelCount(), m_mode);
  // Released first because CComPtr's address operator expects an empty pointer.
  m_clone.Release();
  if (m_selection) m_selection->Clone(&m_clone);
  if (IsRange()) {
    TickPosition s, e;
    m_selection->GetRange(&s, &e);
    m_layout.SetSpan(ToSegPos(s), ToSegPos(e));
    // With too little room the span is still set, but no pane or scale is made.
    if (m_geometry.tooSmall) return;
    m_layout.FitToWidth(w + 1);
    m_panes.Build(m_selection, m_host.ChannelCount(), m_mode);
    // The order matters: MakeScales reads the ranges of the panes just built, and Relayout places
    // the scales just made.
    MakeScales();
    Relayout();
    // The active channel survives a rebuild if it still has a pane; otherwise the first shown
    // channel takes over, or 0 if FirstShown gives a negative number.
    if (!m_panes.Pane(m_active)) m_active = std::max(m_panes.FirstShown(), 0);
  } else {
    m_layout.SetSpan({kUnset, kUnset}, {kUnset, kUnset});
  }
  if (!m_geometry.tooSmall) {
    m_host.Invalidate(nullptr);
    RefreshValueLabel();
  }
  m_armed = m_moved = false;
  // The new panes show no comment as dragged or active; the repaint covers the old line.
  m_dragComment.Release();
  m_dragIndex = -1;
  m_activeComment.Release();
}

// Works from the client rectangle already stored in m_geometry, so a Resize must have come before.
// Panes are laid out from the new geometry, and scales are placed last because their places come
// from the panes.
void ZoomViewController::Relayout() {
  m_geometry = ComputeGeometry(m_geometry.client, m_buttonHeight, m_dragScaleWidth, m_h);
  m_panes.Layout(m_geometry, m_h, m_mode);
  PlaceScales();
}

void ZoomViewController::PlaceScales() {
  // The result is indexed by channel, and channels without a pane are skipped because they have no
  // scale to place.
  const std::vector<ScalePlace> places =
      m_panes.PlaceScales(m_geometry, m_dragScaleWidth, m_h, m_mode);
  for (size_t i = 0; i < places.size(); ++i)
    if (m_panes.Pane(LONG(i))) m_host.PlaceScale(LONG(i), places[i]);
}

// Needs a selection, which FullRebuild has checked through IsRange before calling.
void ZoomViewController::MakeScales() {
  IRecordData *data = m_layout.RecordData();
  TickPosition start, end;
  m_selection->GetRange(&start, &end);
  // Stays 0 without data, so the search loop below never runs and never touches the null pointer.
  DWORD records = 0;
  if (data) data->GetNumRecords(0xC0000000, &records);
  for (LONG i = 0; i < m_host.ChannelCount(); ++i) {
    const ZoomViewChannelDataPane *pane = m_panes.Pane(i);
    if (!pane) continue;
    // The units of the first record from the span's start on that has the channel's data.
    DWORD record = DWORD(std::max<LONG>(start.block, 0));
    for (; record < records; ++record) {
      SHORT has = 0;
      if (data->HasChannelData(0xC0000000, record, DWORD(i), &has) == S_OK && has) break;
    }
    // If the search ran off the end, record equals records and null is passed for the default
    // units. With 5 records and a start in block 2 it tries 2, 3 and 4, then gives up at 5.
    const UnitConvHandle units = ConversionOf(record < records ? data : nullptr, record, DWORD(i));
    m_host.MakeScale(i, units, m_host.ChannelName(i), pane->range[0], pane->range[1]);
  }
}

// Any non-zero value means stacked. The mode changes here and not in OnCommand, which only sends
// the message. The area is invalidated before Relayout replaces the geometry.
void ZoomViewController::OnDisplayMode(DWORD v) {
  const Mode mode = v ? Mode::Stacked : Mode::Overlay;
  if (mode == m_mode) return;
  m_mode = mode;
  m_panes.ApplyMode(mode);
  m_host.Invalidate(&m_geometry.paneArea);
  Relayout();
}

void ZoomViewController::RestoreSettings() {
  DWORD mode = 0;
  if (m_host.StoredDisplayMode(mode)) OnDisplayMode(mode);
}

// Returns true for every command it knows, even when undo or redo has nowhere to go and sends
// nothing. Other ids are tried as channel buttons; a negative channel means the id belongs to
// someone else.
bool ZoomViewController::OnCommand(UINT id) {
  switch (id) {
    case kOverlayMode:
    case kStackedMode:
      // Sent even when the mode is current; the view ignores what does not change it.
      m_host.Send(kDisplayModeMessage, 0x20, {id == kStackedMode ? 1 : 0});
      return true;
    case kUndoSelection:
      if (m_host.CanGoBack()) m_host.Send(VEKIds::PreviousSelection, 0, {});
      return true;
    case kRedoSelection:
      if (m_host.CanGoForward()) m_host.Send(VEKIds::NextSelection, 0, {});
      return true;
    default:
      break;
  }
  const int channel = ChannelOfCommand(id, ButtonCount());
  if (channel < 0) return false;
  m_host.Send(kSetCursorChannelMessage, 0, {channel});
  return true;
}

void ZoomViewController::SetActiveChannel(int channel) {
  // A channel without a pane is ignored, so the readouts keep a channel that has something to
  // show.
  if (!m_panes.Pane(channel)) return;
  m_active = channel;
  RefreshValueLabel();
}

void ZoomViewController::RefreshValueLabel() {
  m_readouts.valueLabel = m_host.ChannelName(m_active) + u" = ";
}

// Expects x relative to the left edge of the time strip, so callers subtract timeStrip.left. Zero
// or a negative x gives the start of the span; without a layout table, or when no valid position
// results, the result is unset.
TickPosition ZoomViewController::PositionAtX(LONG x) const {
  if (!m_layout.HasTable()) return TickPosition{};
  TrevoLib::SegPos p = m_layout.Start();
  if (x > 0) m_layout.XToPosition(double(x), p);
  if (!p.Valid() || p.segment == kUnset) return TickPosition{};
  return TickPosition{p.tick, p.segment};
}

void ZoomViewController::LButtonDown(POINT p) {
  if (m_panes.PaneCount() == 0 || m_geometry.tooSmall) return;
  // A press up to two pixels outside the panes still counts, which makes the outermost values easy
  // to catch.
  const RECT around = Grown(m_geometry.panes, 2);
  if (!Contains(around, p) && !Contains(m_panes.TimeScale().Bounds(), p)) return;
  // Comments have priority: when one takes the press, by a drag or a popup, no zoom band is armed
  // and the active channel stays.
  if (PressComments(p, true)) return;
  m_moved = false;
  const int nearest = m_panes.NearestChannel(p, m_mode, m_active, m_geometry.timeStrip.left);
  if (nearest >= 0) SetActiveChannel(nearest);
  m_anchor = m_corner = p;
  // Stacked arms a band only on a pane, and ties it to that pane through m_dragPane. Overlay arms
  // it anywhere in the grown area, so a press on the time scale outside that area picks a channel
  // but starts no band.
  if (m_mode == Mode::Stacked) {
    m_dragPane = m_panes.PaneIndexAt(p, m_mode);
    if (const ZoomViewChannelDataPane *pane = m_panes.Pane(m_dragPane)) {
      m_armed = true;
      m_anchor = ClampInto(p, Grown(pane->rect, 2));
    }
  } else if (Contains(around, p)) {
    m_armed = true;
    m_anchor = ClampInto(p, around);
  }
}

// Tests the marks at p and may make a comment active, start its drag or open its popup. Returns
// true if a drag started or a popup is open, which tells LButtonDown to leave the press alone.
// Stacked looks in one place only; overlay tries the time scale, index -1, and then each channel
// that has a pane.
bool ZoomViewController::PressComments(POINT p, bool popups) {
  std::vector<int> indexes;
  if (m_mode == Mode::Stacked) {
    indexes.push_back(m_panes.PaneIndexAt(p, m_mode));
  } else {
    indexes.push_back(-1);
    for (LONG i = 0; i < m_host.ChannelCount(); ++i)
      if (m_panes.Pane(i)) indexes.push_back(int(i));
  }
  bool started = false;
  for (const int index : indexes) {
    const CommentHit hit = HitTestComments(p, index);
    // In overlay a miss at one index says nothing about the others, so the state is left for a
    // later index to decide.
    if (!hit.hit && m_mode == Mode::Overlay) continue;
    if (!hit.hit || !(hit.flags & kCommentSelectable)) {
      // A miss, or a comment that cannot be selected: no drag, no active comment.
      EndCommentDrag();
      if (m_activeComment) m_host.Invalidate(nullptr);
      m_activeComment.Release();
      if (!hit.hit) continue;
    } else {
      // Must be read before m_activeComment is overwritten. IsSame covers a comment reached
      // through a different interface pointer.
      const bool wasActive = m_activeComment && (m_activeComment.p == hit.comment.p ||
                                                 m_activeComment->IsSame(hit.comment) == S_OK);
      m_activeComment = hit.comment;
      m_activeX = hit.x;
      m_activeIndex = index;
      m_host.Invalidate(nullptr);
      // The part bit that allows dragging depends on the comment: 8 for those with this flag, 4
      // otherwise. Comments flagged kCommentMovesWhenActive also need to be active already, so the
      // first press only activates them.
      const INT32 movable = hit.flags & kCommentMovesByPart8 ? 8 : 4;
      if ((hit.part & movable) && (!(hit.flags & kCommentMovesWhenActive) || wasActive)) {
        EndCommentDrag();
        m_dragComment = hit.comment;
        // Keeps the distance between pointer and mark during the drag: a press at 105 on a mark at
        // 102 stores 3, and a pointer at 125 then puts the line at 122.
        m_grabOffset = p.x - hit.x;
        m_dragIndex = index;
        m_dragX = hit.x;
        m_host.InvertDragLine(m_dragIndex, m_dragX);
        started = true;
        break;
      }
    }
    if (popups && (hit.part & 4) && !(hit.flags & kCommentNoPopup)) {
      const RECT extent = ExtentAt(index);
      CommentDrawRequest request;
      request.x = hit.x;
      request.top = extent.top;
      request.bottom = extent.bottom;
      if (m_host.ShowCommentPopup(hit.comment, request, hit.position)) {
        m_popup = true;
        break;
      }
    }
  }
  if (!started && m_mode == Mode::Overlay && m_activeComment) {
    m_activeComment.Release();
    m_host.Invalidate(nullptr);
  }
  return started || m_popup;
}

// The vertical extent for drawing a mark: the channel's pane, the first shown pane for -2, and the
// time scale for -1 or when there is no such pane.
RECT ZoomViewController::ExtentAt(int index) const {
  const ZoomViewChannelDataPane *pane =
      index >= 0 ? m_panes.Pane(index) : index == -2 ? m_panes.Pane(m_panes.FirstShown()) : nullptr;
  return pane ? pane->rect : m_panes.TimeScale().Bounds();
}

void ZoomViewController::EndCommentDrag() {
  if (!m_dragComment) return;
  // Pairs with the call that put the line up, so m_dragIndex and m_dragX must still hold the
  // values used there; the line is removed before they are reset.
  m_host.InvertDragLine(m_dragIndex, m_dragX);
  m_dragComment.Release();
  m_dragIndex = -1;
}

LONG ZoomViewController::DragX(POINT p) const {
  const RECT &strip = m_geometry.timeStrip;
  // The pointer is clamped first and the grab offset taken off afterwards, so the result can lie
  // just left of the strip. With a strip starting at 50 and an offset of 3, a pointer at 40 gives
  // 47; LButtonUp turns that into -3, which PositionAtX maps to the start of the span.
  return std::clamp<LONG>(p.x, strip.left, std::max(strip.left, strip.right - 1)) - m_grabOffset;
}

void ZoomViewController::MouseMove(POINT p) {
  // Only m_dragComment is tested, not the button, so a drag started from the menu follows the
  // pointer too. The line is inverted at the old x and then at the new one, and left alone if x
  // has not changed.
  if (m_dragComment) {
    const LONG x = DragX(p);
    if (x != m_dragX) {
      m_host.InvertDragLine(m_dragIndex, m_dragX);
      m_dragX = x;
      m_host.InvertDragLine(m_dragIndex, m_dragX);
    }
    UpdateReadouts(p);
    return;
  }
  // Movement too small for BandMoved does not count, so a plain click never becomes a zoom.
  if (m_panes.PaneCount() == 0 || !m_armed || !ZoomView::BandMoved(m_anchor, p)) return;
  m_moved = true;
  const ZoomViewChannelDataPane *pane = m_panes.Pane(m_dragPane);
  // Stacked keeps the band inside the pane where it began. The mode is checked too because
  // m_dragPane is set only by stacked presses and may be left over in overlay.
  m_corner =
      ClampInto(p, m_mode == Mode::Stacked && pane ? pane->rect : Grown(m_geometry.panes, 2));
}

void ZoomViewController::LButtonUp(POINT p) {
  if (m_popup) {
    m_popup = false;
    m_host.EndCommentPopup();
  }
  if (m_dragComment) {
    const LONG x = DragX(p) - m_geometry.timeStrip.left;
    const TickPosition at = PositionAtX(x);
    // Holds its own reference, since EndCommentDrag releases m_dragComment before the host is
    // asked to move the comment.
    CComPtr<ITrevoComment> moved = m_dragComment;
    EndCommentDrag();
    if (!at.IsUnset()) {
      DWORD flags = 0;
      moved->GetFlags(&flags);
      // Block in the high half, offset in the low half. The DWORD cast stops a negative offset
      // from spreading its sign into the block: block 2 with offset -5 gives 0x00000002FFFFFFFB.
      const ULONGLONG position = (ULONGLONG(DWORD(at.block)) << 32) | DWORD(at.offset);
      // The signed test reads the top flag bit: clear sends kMoveNumberedComment, set sends 0.
      m_host.MoveComment(LONG(flags) >= 0 ? kMoveNumberedComment : 0, moved, position);
    }
    return;
  }
  // Worked out before the flags are cleared on the next line, so the band is finished whichever
  // way the function returns.
  const bool zoom = m_armed && m_moved && m_panes.PaneCount() > 0;
  m_armed = m_moved = false;
  if (!zoom || !m_selection) return;
  std::vector<BandChannel> channels;
  if (m_mode == Mode::Stacked) {
    if (const ZoomViewChannelDataPane *pane = m_panes.Pane(m_dragPane))
      channels.push_back({LONG(m_dragPane), pane->mapping, int(pane->rect.top)});
  } else {
    for (LONG i = 0; i < m_host.ChannelCount(); ++i)
      if (const ZoomViewChannelDataPane *pane = m_panes.Pane(i))
        channels.push_back({i, pane->mapping, int(pane->rect.top)});
  }
  const LONG left = m_geometry.timeStrip.left;
  // The two ends go on in the order of the drag, unsorted: dragging to the left gives a start
  // later than the end, and the y values are handed over likewise.
  const TickPosition start = PositionAtX(m_anchor.x - left);
  const TickPosition end = PositionAtX(m_corner.x - left);
  IAutoTrevoSelection *message =
      MakeZoomSelection(m_selection, channels, int(m_anchor.y), int(m_corner.y), start, end);
  if (!message) return;
  // The span shown is not changed here. The message goes to the host, and the reference obtained
  // from MakeZoomSelection is released afterwards.
  m_host.SendSelection(message);
  message->Release();
}

std::vector<RECT> ZoomViewController::BandRects() const {
  std::vector<RECT> rects;
  if (!m_armed || !m_moved) return rects;
  // The added 1 includes the pixel under both ends: from 10 to 14 the band is 10 to 15, right edge
  // excluded.
  const LONG l = std::min(m_anchor.x, m_corner.x), r = std::max(m_anchor.x, m_corner.x) + 1;
  const LONG t = std::min(m_anchor.y, m_corner.y), b = std::max(m_anchor.y, m_corner.y) + 1;
  // Cuts the band to the given rectangle and keeps it only if something is left.
  auto clip = [&](RECT band, const RECT &to) {
    band = {std::max(band.left, to.left), std::max(band.top, to.top),
            std::min(band.right, to.right), std::min(band.bottom, to.bottom)};
    if (band.left < band.right && band.top < band.bottom) rects.push_back(band);
  };
  if (m_mode == Mode::Overlay) {
    clip({l, t, r, b}, Grown(m_geometry.panes, 2));
    return rects;
  }
  for (LONG i = 0; i < m_host.ChannelCount(); ++i)
    if (const ZoomViewChannelDataPane *pane = m_panes.Pane(i)) {
      if (pane->hidden) continue;
      // The pane where the drag began shows the real box; the others show the same stretch of time
      // over their full height.
      if (int(i) == m_dragPane)
        clip({l, t, r, b}, pane->rect);
      else
        clip({l, pane->rect.top, r, pane->rect.bottom}, pane->rect);
    }
  return rects;
}

void ZoomViewController::KeyUp(UINT key) {
  if ((key == VK_LEFT || key == VK_UP) && m_host.CanGoBack())
    m_host.Send(VEKIds::PreviousSelection, 0, {});
  else if ((key == VK_RIGHT || key == VK_DOWN) && m_host.CanGoForward())
    m_host.Send(VEKIds::NextSelection, 0, {});
}

void ZoomViewController::ClearReadouts() {
  m_cursorShown = false;
  m_readouts.time.clear();
  m_readouts.value.clear();
}

// Returns true when the cursor is shown on a sample of the active channel. Outside the tracking
// area both texts are cleared; when a later lookup fails, the earlier text stays and only the
// cursor goes.
bool ZoomViewController::UpdateReadouts(POINT p) {
  const ZoomViewChannelDataPane *pane = m_panes.Pane(m_active);
  if (!pane) return false;
  m_cursorShown = false;
  const RECT &area = m_geometry.tracking;
  if (!(p.x >= area.left && p.y >= area.top && p.y < area.bottom)) {
    m_readouts.time.clear();
    m_readouts.value.clear();
    return false;
  }
  // There is no test against the right edge above: a pointer beyond it reads the last column, so
  // with right at 600, x = 650 counts as 599.
  const LONG x = std::min(p.x, area.right - 1);
  IRecordData *data = m_layout.RecordData();
  const TickPosition at = PositionAtX(x - m_geometry.timeStrip.left);
  if (!data || at.IsUnset() || !(at < TickPosition{m_layout.End().tick, m_layout.End().segment}))
    return false;
  const ULONGLONG position = (ULONGLONG(DWORD(at.block)) << 32) | DWORD(at.offset);
  float value = 0;
  if (FAILED(data->GetValueAtFloat(pane->DataKind(), position, DWORD(m_active), nullptr, &value)))
    return false;
  SHORT has = 0;
  if (data->HasChannelData(0xC0000000, DWORD(at.block), DWORD(m_active), &has) != S_OK || !has)
    return false;
  m_cursor = {x, pane->ValueToY(value)};
  m_cursorShown = true;
  const TMarkerInfo marker = m_host.Marker();
  const UnitConvHandle here = ConversionOf(data, DWORD(at.block), DWORD(m_active));
  // A marker on another channel gives no difference in value, yet the time further down is still
  // formatted relative to it.
  if (!marker.valid || marker.channel != m_active) {
    m_readouts.value = ValueReadoutText(here.Get(), value, nullptr);
  } else {
    float markerValue = 0;
    if (FAILED(data->GetValueAtFloat(pane->DataKind(), marker.position, DWORD(m_active), nullptr,
                                     &markerValue)))
      return true;
    const UnitConvHandle there = ConversionOf(data, DWORD(marker.position >> 32), DWORD(m_active));
    // The reading carries a raw pointer from there, which must stay alive until the text is made.
    const MarkerReading reading{there.Get(), markerValue};
    m_readouts.value = ValueReadoutText(here.Get(), value, &reading);
  }
  if (marker.valid) {
    if (!m_host.FormatMarkerTime(position, m_readouts.time)) {
      static const ZEL::String notInBlock =
          viewbase::DefaultViewName(20200, u"Marker not in block");
      m_readouts.time = notInBlock.c_str();
    }
    return true;
  }
  // Zeroed first, so a failed query leaves a tick interval of 0: the decimals stay at six and the
  // time part comes out as 0.
  RecordTimeInfo info{};
  data->GetRecordTimeInfo(0xC0000000, DWORD(at.block), 0, &info);
  ZEL::TimeHMS hms;
  hms.format = ZEL::TimeHMS::kModeRecord;
  hms.SetDecimalPlaces(6);
  hms.halfUnit = 0.51e-6;
  if (info.tickInterval > 0) hms.SetDecimalPlaces(ZEL::DecimalPlacesForStep(info.tickInterval));
  const ULONG format = m_settings ? ULONG(m_settings->TimeFormat()) : ZEL::TimeHMS::kModeRecord;
  // Ticks are counted from the record's zero tick and scaled by the interval: offset 1500 with
  // zero at 500 and an interval of 0.001 gives 1.0.
  hms.SetTime(format, TimeDate{info.startTime, info.startTimeSecond},
              TimeDate{info.dataOrigin, info.dataOriginSecond},
              double(at.offset - info.timeZeroTick) * info.tickInterval, false);
  std::basic_ostringstream<char16_t> out;
  ZEL::ImbueWide(out);
  hms.Write(out, hms.flags + ZEL::TimeHMS::kUnitSuffix);
  m_readouts.time = out.str();
  return true;
}

void ZoomViewController::OnScaleDragEnd(LONG channel, double top, double bottom) {
  if (!m_selection) return;
  IAutoTrevoSelection *message = SelectionMessage2::Create(kZoomSelectionFlags);
  if (!message) return;
  message->CopyFrom(m_selection);
  const double band[2] = {top, bottom};
  message->AssignChannelRange(channel, band);
  m_clone.Release();
  // Cloned before sending, so that SelectionChanged already finds an equal clone even if the send
  // calls it directly.
  message->Clone(&m_clone);
  m_host.SendSelection(message);
  message->Release();
}

void ZoomViewController::OnScaleRangeChanged(LONG channel, double factor, double origin,
                                             int height) {
  ZoomViewChannelDataPane *pane = m_panes.Pane(channel);
  if (!pane) return;
  pane->TakeMapping(factor, origin, height);
  m_host.Invalidate(&pane->rect);
  // Overlaid panes share the area: with more than one, each keeps its own band's mapping.
  if (m_mode != Mode::Overlay || m_panes.OnlyOnePane()) return;
  // This includes the pane that has just taken the scale's mapping. In stacked mode, or with a
  // single pane, that mapping stays.
  for (LONG i = 0; i < m_host.ChannelCount(); ++i)
    if (ZoomViewChannelDataPane *shown = m_panes.Pane(i)) shown->RecomputeMapping();
}

void ZoomViewController::OnScaleAutoScale(LONG channel) {
  m_host.Send(VEKIds::AutoScaleMsg, 0x40, {channel});
}

bool ZoomViewController::OnCommentsChanged(const std::vector<ULONGLONG> &positions) {
  if (!m_layout.HasTable()) return false;
  const TickPosition start{m_layout.Start().tick, m_layout.Start().segment};
  // One position inside the span is enough, since the whole tracking area and time strip are
  // invalidated. The start counts as inside, the end does not.
  for (ULONGLONG position : positions) {
    const TickPosition p{LONG(DWORD(position)), LONG(DWORD(position >> 32))};
    if (!(p < start) && BeforeEnd(p)) {
      m_host.Invalidate(&m_geometry.tracking);
      m_host.Invalidate(&m_geometry.timeStrip);
      return true;
    }
  }
  return false;
}

// The area is meant for use only when the result is true. A negative channel spans the full client
// height; otherwise it is cut to the channel's pane, and a channel without one fails.
bool ZoomViewController::CommentArea(LONG channel, ULONGLONG position, RECT &area) const {
  if (!m_layout.HasTable()) return false;
  const TickPosition p{LONG(DWORD(position)), LONG(DWORD(position >> 32))};
  const TickPosition start{m_layout.Start().tick, m_layout.Start().segment};
  if (p < start || !BeforeEnd(p)) return false;
  const TrevoLib::SegPos at{p.block, p.offset};
  const LONG x = LONG(m_layout.PositionToX(at) + 0.5) + m_geometry.timeStrip.left;
  // Half the mark plus a spare pixel: a width of 7 gives 4, so x - 4 up to but not including x + 4
  // is covered.
  const LONG half = m_markWidth / 2 + 1;
  area = {x - half, m_geometry.client.top, x + half, m_geometry.client.bottom};
  if (channel >= 0) {
    const ZoomViewChannelDataPane *pane = m_panes.Pane(channel);
    if (!pane) return false;
    area.top = pane->rect.top;
    area.bottom = pane->rect.bottom;
  }
  return true;
}

void ZoomViewController::OnCommentMoved(LONG channel, ULONGLONG from, ULONGLONG to) {
  // Both places need a repaint, the old to remove the mark and the new to show it; either is
  // skipped if it lies outside the span.
  for (const ULONGLONG position : {from, to}) {
    RECT area{};
    if (CommentArea(channel, position, area)) m_host.Invalidate(&area);
  }
}

bool ZoomViewController::InDataArea(POINT p) const {
  for (LONG i = 0; i < m_host.ChannelCount(); ++i)
    if (const ZoomViewChannelDataPane *pane = m_panes.Pane(i))
      if (!pane->hidden && Contains(pane->rect, p)) return true;
  return Contains(m_panes.TimeScale().Bounds(), p);
}

UINT ZoomViewController::RButtonUp(POINT p) {
  if (m_dragComment) {
    // The drag is cancelled: nothing moves.
    EndCommentDrag();
    m_activeComment.Release();
    m_host.Invalidate(nullptr);
    return 0;
  }
  // Kept because the menu command arrives later, and MenuState and OnMenuCommand work from this
  // point, not from the current pointer. The former menu comment is dropped too, so edit and
  // delete cannot act on an earlier click's.
  m_rightClick = p;
  m_menuComment.Release();
  if (m_panes.PaneCount() == 0 || !InDataArea(p)) return 0;
  const int nearest = m_panes.NearestChannel(p, m_mode, m_active, m_geometry.timeStrip.left);
  if (nearest >= 0) SetActiveChannel(nearest);
  // The marks of all channels first, then overlay every shown pane, stacked the one there.
  std::vector<int> indexes{-1};
  if (m_mode == Mode::Stacked) {
    const int at = m_panes.PaneIndexAt(p, m_mode);
    if (at >= 0) indexes.push_back(at);
  } else {
    for (LONG i = 0; i < m_host.ChannelCount(); ++i)
      if (m_panes.Pane(i)) indexes.push_back(int(i));
  }
  CommentHit hit;
  for (const int index : indexes)
    if ((hit = HitTestComments(p, index)).hit) break;
  const UINT menu = ChooseContextMenu(hit);
  if (menu == kCommentMenu) m_menuComment = hit.comment;
  return menu;
}

// The index chooses where to look: 0 and up is a channel's pane, -1 the time scale, -2 all
// channels over the first shown pane's rectangle. The layout's marks are walked once, filtered by
// x and channel, and then tested exactly.
CommentHit ZoomViewController::HitTestComments(POINT p, int index) const {
  CommentHit none;
  // -2 (overlay): every mark of any channel, over the shared pane area.
  const bool anyChannel = index == -2;
  const ZoomViewChannelDataPane *pane =
      index >= 0 ? m_panes.Pane(index) : anyChannel ? m_panes.Pane(m_panes.FirstShown()) : nullptr;
  if (index != -1 && (!pane || pane->hidden)) return none;
  auto *data = dynamic_cast<ZELData::TrevoMemData *>(m_layout.RecordData());
  if (!data || !m_layout.HasTable()) return none;
  const RECT bounds = pane ? pane->rect : m_panes.TimeScale().Bounds();
  const LONG left = m_geometry.timeStrip.left;
  const int reach = m_markWidth / 2 + 1;
  // The marks within reach of the point, tested from the last back to the first; comments
  // before event marks.
  struct Mark {
    CComPtr<ITrevoComment> comment;
    LONG x;
    ULONGLONG position;
  };
  std::vector<Mark> comments, events;
  for (TrevoDraw::CommentWalk walk(data, m_layout, m_layout.Start(), m_layout.End(),
                                   anyChannel ? -1 : index, true, m_commentSource);
       walk.Current(); walk.Next()) {
    double cx = 0;
    ITrevoComment *c = walk.Current(&cx);
    const LONG x = left + LONG(cx + 0.5);
    if (x < p.x - reach || x > p.x + reach) continue;
    const bool event = dynamic_cast<Trevo::EventDataComment *>(c) != nullptr;
    // Event marks can be hit only through a channel's own pane, so neither the time scale nor the
    // all-channel search returns them.
    if (event && index < 0) continue;
    // Each mark once: those of all channels at index -1, a channel's in its own pane.
    INT32 channel = -1;
    c->QueryChannel(&channel);
    if (!event && !anyChannel && channel != index) continue;
    (event ? events : comments).push_back({c, x, walk.CurrentPosition()});
  }
  const bool showComments = !m_settings || m_settings->ShowComments();
  for (auto it = comments.rbegin(); it != comments.rend(); ++it) {
    DWORD flags = 0;
    it->comment->GetFlags(&flags);
    // Comments with this flag are skipped while the settings hide comments, so nothing invisible
    // can be clicked. Without settings they count as shown.
    if ((flags & 0x1000000) && !showComments) continue;
    CommentDrawRequest request;
    request.x = it->x;
    request.top = bounds.top;
    request.bottom = bounds.bottom;
    INT32 part = 0;
    // A comment that cannot hit-test itself (E_NOTIMPL) is not hit.
    if (it->comment->HitTest(m_screen, &request, p, nullptr, &part) != S_OK || part == 0)
      continue;
    return CommentHit{true, (part & 4) != 0, flags, part, it->comment, it->x, it->position};
  }
  const int dpi = m_screen ? ::GetDeviceCaps(m_screen, LOGPIXELSX) : 96;
  // Scales the mark's half width with the screen: 3 at 96 dpi, 4 at 144 dpi (4.5 cut off), never
  // below 3. At 96 dpi the target is 7 by 7 pixels, centred on x and starting at the top edge.
  const LONG u = LONG(3 * std::max(1.0, dpi / 96.0));
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    const LONG x = it->x, top = bounds.top;
    if (p.x < x - u || p.x >= x + u + 1 || p.y < top || p.y >= top + 2 * u + 1) continue;
    DWORD flags = 0;
    it->comment->GetFlags(&flags);
    return CommentHit{true, true, flags, 4, it->comment, x, it->position};
  }
  return none;
}

bool ZoomViewController::DoubleClick(POINT p) {
  if (m_panes.PaneCount() == 0) return false;
  const CommentHit hit = HitTestComments(p, m_panes.PaneIndexAt(p, m_mode));
  if (!hit.hit || !(hit.part & 4)) return false;
  INT32 number = 0;
  // Only a flagged comment whose number can be read is shown in the list, and the view is asked to
  // open before the comment is selected in it. Any other hit on part 4 still counts as handled.
  if ((hit.flags & kCommentOpensInList) && SUCCEEDED(hit.comment->GetNumber(&number))) {
    m_host.Send(VEKIds::OpenView, 0x80000, {kCommentsViewType});
    m_host.Send(comments::kSelectCommentMsg, 0, {LONG(number)});
  }
  return true;
}

int ZoomViewController::MenuChannel() const {
  const int at = m_panes.PaneIndexAt(m_rightClick, m_mode);
  return at >= 0 ? at : m_active;
}

bool ZoomViewController::ShownAsDots(int channel) const {
  DWORD dots = 0;
  // Without settings, or if the query fails, the channel counts as drawn with lines. A negative
  // channel is looked up as 0.
  return m_settings &&
         SUCCEEDED(m_settings->ChannelDrawKind(0, UINT(std::max(channel, 0)), &dots)) && dots != 0;
}

PaneMenuState ZoomViewController::MenuState() const {
  const int channel =
      m_mode == Mode::Stacked ? m_panes.PaneIndexAt(m_rightClick, m_mode) : m_active;
  PaneMenuState state;
  // The captions name what the command will do, the opposite of the current drawing, while asDots
  // reports the current state.
  const bool dots = ShownAsDots(channel >= 0 ? channel : m_active);
  state.dots = dots ? u"Join Points with &Line" : u"Show Points as &Dots";
  state.allDots = dots ? u"Show All Cha&nnels with Lines" : u"Show All Cha&nnels as Dots";
  state.asDots = dots;
  DWORD records = 0;
  IRecordData *data = m_layout.RecordData();
  if (data) data->GetNumRecords(0xC0000000, &records);
  state.greyed = records == 0;
  return state;
}

bool ZoomViewController::OnMenuCommand(UINT id) {
  const TickPosition at = PositionAtX(m_rightClick.x - m_geometry.timeStrip.left);
  const ULONGLONG position = (ULONGLONG(DWORD(at.block)) << 32) | DWORD(at.offset);
  const int channel = MenuChannel();
  switch (id) {
    case kAutoScaleChannel:
      m_host.Send(VEKIds::AutoScaleMsg, 0x40, {channel});
      return true;
    case kAutoScaleAll:
      m_host.Send(VEKIds::AutoScaleMsg, 0x40, {-1});
      return true;
    case kAddComment: {
      // Unlike MenuChannel this does not fall back to the active channel, so in stacked mode a
      // click off the panes passes on a negative target.
      const int target =
          m_mode == Mode::Stacked ? m_panes.PaneIndexAt(m_rightClick, m_mode) : m_active;
      m_host.Send(VEKIds::OpenAddCommentDialogViewSpecific, 0x40, {target, at.block, at.offset});
      return true;
    }
    case kSetMarker:
      m_host.SetMarker(channel, position, m_space);
      return true;
    case kShowAsDots:
      m_host.Send(VEKIds::ShowChannelSamplesAsDots, 0x20, {ShownAsDots(channel) ? 0 : 1, channel});
      return true;
    case kShowAllAsDots: {
      // Every shown channel takes the opposite of the clicked channel's setting.
      const LONG value = ShownAsDots(channel) ? 0 : 1;
      for (LONG i = 0; i < m_host.ChannelCount(); ++i)
        if (m_panes.Pane(i)) m_host.Send(VEKIds::ShowChannelSamplesAsDots, 0x20, {value, i});
      return true;
    }
    case kEditComment: {
      if (!m_menuComment) return true;
      ZEL::String text;
      ULONGLONG where = 0;
      INT32 on = 0, number = 0;
      if (FAILED(m_menuComment->GetComment(&where, &on, &number, ZEL::String::OutParam(text))))
        return true;
      std::u16string edited = text.c_str();
      // The text is stored only if the host's edit returns true.
      if (m_host.EditCommentText(edited)) m_host.SetCommentText(m_menuComment, edited);
      return true;
    }
    case kDeleteComment:
      if (m_menuComment) m_host.DeleteComment(m_menuComment);
      return true;
    case kMoveComment:
      // As a press on the comment at the right-click point: it becomes active and its drag
      // starts when its part allows.
      EndCommentDrag();
      // Popups are off because LButtonUp is what closes one, and a menu command has no such
      // release.
      PressComments(m_rightClick, false);
      if (m_activeComment) {
        const RECT extent = ExtentAt(m_activeIndex);
        CommentDrawRequest request;
        request.x = m_activeX;
        request.top = extent.top;
        request.bottom = extent.bottom;
        request.flags = 0x40000;  // highlighted
        m_host.FlashComment(m_activeComment, request, 150);
      }
      return true;
    default:
      return false;
  }
}

TrevoLib::ViewPrintout ZoomViewController::Printout() const {
  TrevoLib::ViewPrintout out;
  out.title = m_host.ViewTitle();
  out.overlay = m_mode != Mode::Stacked;
  const LONG n = m_host.ChannelCount();
  for (LONG i = 0; i < n; ++i) {
    out.visible.push_back(m_panes.Pane(i) != nullptr);
    out.weights.push_back(size_t(i) < m_panes.Weights().size() ? m_panes.Weights()[size_t(i)]
                                                               : 0.f);
    // Stays in place for a channel whose range is not filled in. Each channel adds two entries, so
    // channel i is at 2i and 2i + 1 in ranges, while visible and weights have one each.
    double band[2] = {32000, -32000};
    if (m_selection) m_selection->QueryChannelRange(i, band);
    out.ranges.push_back(band[0]);
    out.ranges.push_back(band[1]);
  }
  out.data = m_layout.RecordData();
  out.settings = m_settings;
  out.start = m_layout.Start();
  out.end = m_layout.End();
  return out;
}

bool ZoomViewController::Print() {
  TrevoLib::PrintoutHook *hook = TrevoLib::GetPrintoutHook();
  // Nothing printed is not handled, so that a script's Print fails visibly.
  if (!IsRange() || !hook) return false;
  return hook->Print(Printout());
}

bool ZoomViewController::Copy(HWND window) {
  TrevoLib::PrintoutHook *hook = TrevoLib::GetPrintoutHook();
  // Needs panes on show, where Print needs a range; both need a printout hook. The picture takes
  // the size of the pane area.
  if (m_panes.PaneCount() == 0 || !hook) return false;
  TrevoLib::ViewPrintout printout = Printout();
  printout.settingsWord1 = 0x1010001;
  printout.settingsWord2 = 1;
  const RECT &area = m_geometry.paneArea;
  return CopyPicture(window, {area.right - area.left, area.bottom - area.top}, printout, *hook);
}

// The end itself is excluded, and an unset position is never before it.
bool ZoomViewController::BeforeEnd(const TickPosition &p) const {
  return !p.IsUnset() && p < TickPosition{m_layout.End().tick, m_layout.End().segment};
}

int ZoomViewController::ChannelAt(POINT p) const {
  for (LONG i = 0; i < m_host.ChannelCount(); ++i)
    if (const ZoomViewChannelDataPane *pane = m_panes.Pane(i))
      if (!pane->hidden && Contains(pane->rect, p))
        return m_mode == Mode::Stacked ? int(i) : m_active;
  return -1;
}

bool ZoomViewController::CanDropAt(POINT p) {
  if (m_panes.PaneCount() == 0) return false;
  // Also moves the cursor and readouts, so they follow the pointer while something is dragged over
  // the view.
  UpdateReadouts(p);
  const int channel = ChannelAt(p);
  IRecordData *data = m_layout.RecordData();
  const TickPosition at = PositionAtX(p.x - m_geometry.timeStrip.left);
  if (channel < 0 || !data || !BeforeEnd(at)) return false;
  float value = 0;
  const ULONGLONG position = (ULONGLONG(DWORD(at.block)) << 32) | DWORD(at.offset);
  return SUCCEEDED(data->GetValueAtFloat(m_panes.Pane(channel)->DataKind(), position,
                                         DWORD(channel), nullptr, &value));
}

// Reports the target without testing it, as the tests are in CanDropAt. In stacked mode the
// channel under the pointer becomes the active one.
bool ZoomViewController::DropPositionAt(POINT p, DataSpaceId &space, ULONGLONG &position,
                                        LONG &channel) {
  space = m_space;
  channel = m_active;
  if (m_mode == Mode::Stacked) {
    const int at = ChannelAt(p);
    if (at >= 0) {
      SetActiveChannel(at);
      channel = at;
    }
  }
  const TickPosition at = PositionAtX(p.x - m_geometry.timeStrip.left);
  position = (ULONGLONG(DWORD(at.block)) << 32) | DWORD(at.offset);
  return true;
}

bool ZoomViewController::PositionInRange(LONG channel, ULONGLONG position) {
  if (!m_panes.Pane(channel) || !m_layout.HasTable()) return false;
  const TickPosition p{LONG(DWORD(position)), LONG(DWORD(position >> 32))};
  const TickPosition start{m_layout.Start().tick, m_layout.Start().segment};
  // The start is excluded here as well as the end, while CommentArea accepts the start.
  return start < p && BeforeEnd(p);
}

// A value that cannot be read counts as 0 and gives the y of 0 on that pane; without a pane, y
// itself is 0.
POINT ZoomViewController::PointOfPosition(LONG channel, ULONGLONG position) {
  const ZoomViewChannelDataPane *pane = m_panes.Pane(channel);
  IRecordData *data = m_layout.RecordData();
  const TrevoLib::SegPos at{LONG(DWORD(position >> 32)), LONG(DWORD(position))};
  POINT p{LONG(m_layout.PositionToX(at)) + m_geometry.timeStrip.left, 0};
  float value = 0;
  if (pane && data)
    data->GetValueAtFloat(pane->DataKind(), position, DWORD(channel), nullptr, &value);
  if (pane) p.y = pane->ValueToY(value);
  return p;
}

// The active comment is handed over at each paint, so changing or releasing m_activeComment needs
// only an Invalidate, and newly built panes receive it as well.
void ZoomViewController::Paint(HDC dc) {
  // The panes draw the active comment highlighted.
  for (LONG i = 0; i < m_host.ChannelCount(); ++i)
    if (ZoomViewChannelDataPane *pane = m_panes.Pane(i)) pane->activeComment = m_activeComment;
  m_panes.Paint(dc, m_geometry, m_mode, IsRange());
}

}  // namespace ZoomView
