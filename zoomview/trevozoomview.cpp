/*
 * Ties a zoom view window to the document and to a controller that holds the panes, the geometry
 * and the mouse state. Window messages and document events arrive here and go on to the
 * controller, which calls back through the host methods to read the document, send messages,
 * repaint and place the drag scales; the scales report to the controller through hooks here. The
 * tracking cursor and the rubber band are drawn straight onto the window and erased by drawing
 * them again, so they must come off before anything under them changes. The event table near the
 * end binds ids to handlers.
 */
#include "zoomview/trevozoomview.h"

#include "controls/scales/scale.h"
#include "data/comments/comment.h"
#include "data/settings/displayinterfaces.h"
#include "framework/classobject.h"
#include "framework/messagerecord.h"
#include "framework/vekids.h"
#include "framework/views/viewhandlers.h"
#include "messages/actions/actionbase.h"
#include "messages/actions/actionscomments.h"
#include "platform/com/oleauto.h"
#include "platform/gdi/gdi.h"
#include "platform/owl/app/applicat.h"
#include "platform/win/menu.h"
#include "platform/win/paint.h"
#include "utility/diagnostics/trace.h"
#include "views/drawing/viewpos.h"
#include "views/viewbase/viewadaptor.h"
#include "zoomview/zoomlayout.h"

namespace {

// The scale font's height and the drag-scale column's width, measured on the screen.
struct ScaleMeasures {
  int height = 12;
  int columnWidth = ZoomView::DragScaleWidth(66);
};

// Falls back on the struct's defaults where the font or its metrics are not to be had. The column
// takes ten zeros in the scale font plus 6 px: a text 60 px wide gives DragScaleWidth(66).
ScaleMeasures MeasureScale() {
  ScaleMeasures m;
  TrevoDraw::MeasureDC screen(nullptr);
  TrevoScale scale;
  scale.CreateFonts(screen);
  HFONT font = scale.GetFont(Scale::kNormalFont);
  if (!font) return m;
  HGDIOBJ old = SelectObject(screen, font);
  TEXTMETRICW tm{};
  if (GetTextMetricsW(screen, &tm)) m.height = int(tm.tmHeight);
  SelectObject(screen, old);
  m.columnWidth = ZoomView::DragScaleWidth(TextExtent(screen, font, u"0000000000").cx + 6);
  return m;
}

// The result is the same object seen through another C++ interface, with no reference added: it
// lives only as long as the caller's face. Null comes back for a null face or an object without
// that interface.
ItfTrevoDisplaySettings *SettingsOf(IUnknown *face) {
  return face ? dynamic_cast<ItfTrevoDisplaySettings *>(face) : nullptr;
}

}  // namespace

namespace {
utl::trace::TraceGroup &ZoomTrace() {
  static utl::trace::TraceGroup group(u"TrevoZoomView", false);
  return group;
}
TrevoZoomView::CommentEditor &DefaultCommentEditor() {
  // Empty until SetDefaultCommentEditor is called. A view copies the editor when it is
  // constructed, so a later change reaches only views made afterwards.
  static TrevoZoomView::CommentEditor editor;
  return editor;
}

}  // namespace

void TrevoZoomView::SetDefaultCommentEditor(CommentEditor editor) {
  DefaultCommentEditor() = std::move(editor);
}

TrevoZoomView::TrevoZoomView(owl::TWindow *parent, IViewClass *viewClass, IDocView *docView,
                             IDocument *document, owl::TModule *module)
    : TrevoViewBase(parent, viewClass, docView, document, module) {
  // The editor is captured by value, and the window handle is fetched at the time of the call
  // because the window does not exist yet here.
  if (CommentEditor editor = DefaultCommentEditor())
    editComment = [this, editor](std::u16string &text) { return editor(GetHandle(), text); };
  // The trace group is registered with the first view, so it can be switched on for the
  // destructor's lines.
  ZoomTrace();
  Attr.Style |= WS_CHILD | WS_VISIBLE;
  // Must come before the controller is made, which gets the settings taken from this face.
  if (m_doc) m_doc->DisplaySettingsFace(&m_displayFace);
  const ScaleMeasures measures = MeasureScale();
  m_scaleFontHeight = measures.height;
  {
    TrevoDraw::MeasureDC dc(nullptr);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    m_markWidth = TextExtent(dc, font, u"9999999").cx;
  }
  m_controller = std::make_unique<ZoomView::ZoomViewController>(
      static_cast<ZoomView::ZoomViewHost &>(*this), SettingsOf(m_displayFace), m_screen,
      measures.height, measures.columnWidth);
  m_controller->SetCommentMarkWidth(m_markWidth);
  ZoomView::MarkerHomeWindow::Links links;
  links.send = [this](IMessage *m) { SendMessage(GetRawTarget(), m); };
  links.marker = [this] { return Marker(); };
  links.data = [this] { return m_controller->Layout().RecordData(); };
  m_home = new ZoomView::MarkerHomeWindow(this, std::move(links));
  m_buttons = new ZoomView::ChannelButtons(this);
  m_toolbar = new ZoomView::ZoomToolbar(this);
}

// A button shows as on when its channel has a pane, so this has to run after the panes were
// rebuilt.
void TrevoZoomView::RebuildButtons() {
  if (!m_buttons) return;
  std::vector<bool> shown;
  const int n = m_controller->ButtonCount();
  for (int k = 0; k < n; ++k) shown.push_back(m_controller->Panes().Pane(k) != nullptr);
  m_buttons->Rebuild(n, shown);
  // Before the row has a window only its contents are set; EvSize calls again and places it.
  if (!m_buttons->GetHandle()) return;
  const RECT &area = m_controller->GetGeometry().paneArea;
  // Only the size is taken from this screen rectangle. The row starts 24 px in, past the 20 px
  // wide marker home window, and 7 px down, below the colour strips, which end at 5.
  RECT r{};
  ::GetWindowRect(m_buttons->GetHandle(), &r);
  ::MoveWindow(m_buttons->GetHandle(), area.left + 24, area.bottom + 7, r.right - r.left,
               r.bottom - r.top, TRUE);
}

TrevoZoomView::~TrevoZoomView() {
  UTL_TRACE(ZoomTrace(), utl::trace::kLevelInfo, "TrevoZoomView::~TrevoZoomView - enter ");
  // The scales call back into the view: they go before it.
  for (ZoomView::ZoomViewDragScale *scale : m_scales) delete scale;
  m_scales.clear();
  if (m_commentMenu) DestroyMenu(m_commentMenu);
  if (m_paneMenu) DestroyMenu(m_paneMenu);
  UTL_TRACE(ZoomTrace(), utl::trace::kLevelInfo, "TrevoZoomView::~TrevoZoomView - exit ");
}

ZEL::String TrevoZoomView::DefaultTitle() {
  static const ZEL::String name = viewbase::DefaultViewName(20201, u"Zoom View");
  return name;
}

ZEL::String TrevoZoomView::GetCopyCommandText() {
  static const ZEL::String text = viewbase::DefaultViewName(9715, u"&Copy Zoom View");
  return text;
}

ZEL::String TrevoZoomView::GetPrintCommandText() {
  static const ZEL::String text = viewbase::DefaultViewName(9714, u"&Print Zoom View...");
  return text;
}

void TrevoZoomView::GetWindowClass(WNDCLASSW &wndClass) {
  TrevoViewBase::GetWindowClass(wndClass);
  wndClass.style |= CS_HREDRAW | CS_VREDRAW;
  wndClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
}

// The base sets up its own part first. The menus are loaded once and kept for the destructor, and
// the first panes come from treating the current selection as a change.
void TrevoZoomView::SetupWindow() {
  TrevoViewBase::SetupWindow();
  HINSTANCE instance = GetModule() ? GetModule()->GetHandle() : nullptr;
  m_commentMenu = ::LoadMenuW(instance, MAKEINTRESOURCEW(ZoomView::kCommentMenu));
  m_paneMenu = ::LoadMenuW(instance, MAKEINTRESOURCEW(ZoomView::kPaneMenu));
  OnSelectionChanged();
}

// Paints from back to front: background, base, colour strips, panes, tracking cursor, marker. The
// marker comes last because it stands over the traces.
void TrevoZoomView::Paint(owl::TDC &dc, bool erase, owl::TRect &rect) {
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  FillRect(dc.GetHDC(), &client, GetSysColorBrush(COLOR_BTNFACE));
  TrevoViewBase::Paint(dc, erase, rect);
  // A strip of each shown channel's trace colour over its button.
  const RECT &area = m_controller->GetGeometry().paneArea;
  ItfTrevoDisplaySettings *settings = SettingsOf(m_displayFace);
  if (m_buttons && m_buttons->GetHandle() && settings) {
    // Gadget bounds count from the row's own corner, so the row is converted from screen to client
    // coordinates and its origin added.
    RECT row{};
    ::GetWindowRect(m_buttons->GetHandle(), &row);
    POINT origin{row.left, row.top};
    ::ScreenToClient(GetHandle(), &origin);
    for (int k = 0; k < m_buttons->ButtonCount(); ++k) {
      owl::TGadget *g = m_buttons->GadgetWithId(ZoomView::kFirstChannelButtonId + k);
      // Buttons can outnumber the channels, so one without a gadget, a pane or settings of its own
      // gets no strip.
      if (!g || !m_controller->Panes().Pane(k) || UINT(k) >= settings->NumChannels()) continue;
      const RECT strip{origin.x + g->GetBounds().left, area.bottom + 2,
                       origin.x + g->GetBounds().right, area.bottom + 5};
      HBRUSH brush = CreateSolidBrush(settings->ChannelInfo(UINT(k)).colour);
      FillRect(dc.GetHDC(), &strip, brush);
      DeleteObject(brush);
    }
  }
  m_controller->Paint(dc.GetHDC());
  // m_cursorDrawn has to keep saying what is on the screen, because the next move erases the
  // cursor by drawing it once more.
  if (m_cursorDrawn) {
    // Painted over: drawn again where it was.
    const int saved = SaveDC(dc.GetHDC());
    IntersectClipRect(dc.GetHDC(), m_cursorClip.left, m_cursorClip.top, m_cursorClip.right,
                      m_cursorClip.bottom);
    m_cursor.Draw(dc.GetHDC());
    RestoreDC(dc.GetHDC(), saved);
  }
  // The panes were just painted anew, so what is known of an earlier marker drawing no longer
  // holds; this also applies when no marker follows.
  m_markerState.Forget();
  POINT tip{};
  if (!MarkerTip(tip)) return;
  const TMarkerInfo marker = Marker();
  const RECT pane = m_controller->Panes().Pane(marker.channel)->rect;
  const int saved = SaveDC(dc.GetHDC());
  IntersectClipRect(dc.GetHDC(), pane.left, pane.top, pane.right, pane.bottom);
  const ZoomView::MarkerBitmapPair &bitmaps = ZoomView::MarkerBitmaps(ZoomView::MarkerScale());
  const SIZE size = ZoomView::MarkerSize(ZoomView::MarkerScale());
  // The point passed is half a marker above the tip: for a marker 16 px high and a tip at y 50 it
  // is y 42.
  m_markerState.Draw(dc.GetHDC(), bitmaps.image, bitmaps.mask, {tip.x, tip.y - size.cy / 2});
  RestoreDC(dc.GetHDC(), saved);
}

// The text background and the rest of the control are filled separately, the first with the colour
// and the second with the returned brush, so both are set to the button face.
HBRUSH TrevoZoomView::EvCtlColor(HDC dc, HWND child, owl::uint ctlType) {
  constexpr owl::uint kStatic = 6;  // the control type WM_CTLCOLORSTATIC passes
  if (ctlType != kStatic) return TrevoViewBase::EvCtlColor(dc, child, ctlType);
  ::SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return GetSysColorBrush(COLOR_BTNFACE);
}

// Inverting the same rectangles twice restores the pixels, so a caller erases the band by passing
// the rectangles it last drew.
void TrevoZoomView::InvertBand(const std::vector<RECT> &rects) {
  if (rects.empty() || !GetHandle()) return;
  HDC dc = ::GetDC(GetHandle());
  for (const RECT &r : rects) InvertRect(dc, &r);
  ::ReleaseDC(GetHandle(), dc);
}

// The painting, cursor and mouse handlers ask here whether the marker is on show: it needs a valid
// marker, a shown range, a visible pane for its channel and a position within the range. On false
// the tip is left as it was.
bool TrevoZoomView::MarkerTip(POINT &tip) {
  const TMarkerInfo marker = Marker();
  if (!marker.valid || !m_controller->IsRange()) return false;
  const ZoomView::ZoomViewChannelDataPane *pane = m_controller->Panes().Pane(marker.channel);
  if (!pane || pane->hidden || !PositionInRange(marker.channel, marker.position)) return false;
  tip = PointOfPosition(marker.channel, marker.position);
  return true;
}

bool TrevoZoomView::EvSetCursor(HWND window, owl::uint hitTest, owl::TMsgId mouseMsg) {
  if (window != GetHandle() || hitTest != HTCLIENT)
    return TrevoViewBase::EvSetCursor(window, hitTest, mouseMsg);
  POINT p{};
  ::GetCursorPos(&p);
  ::ScreenToClient(GetHandle(), &p);
  POINT tip{};
  const SIZE size = ZoomView::MarkerSize(ZoomView::MarkerScale());
  // The marker stands on its tip and is centred on it across. With a size of 11 x 16 and a tip at
  // (100, 50) it covers x 95 to 105 and y 35 to 50; adding the full width to the left edge keeps
  // odd widths whole.
  const bool onMarker = MarkerTip(tip) && p.x >= tip.x - size.cx / 2 &&
                        p.x < tip.x - size.cx / 2 + size.cx && p.y >= tip.y - size.cy + 1 &&
                        p.y < tip.y + 1;
  // The module's own cross (cursor 400), else the system's.
  static const HCURSOR cross = [this] {
    HINSTANCE instance = GetModule() ? GetModule()->GetHandle() : nullptr;
    HCURSOR own = instance ? ::LoadCursorW(instance, MAKEINTRESOURCEW(400)) : nullptr;
    return own ? own : ::LoadCursorW(nullptr, IDC_CROSS);
  }();
  static const HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
  const HCURSOR wanted = m_controller->InDataArea(p) && !onMarker ? cross : arrow;
  if (::GetCursor() != wanted) ::SetCursor(wanted);
  return true;
}

void TrevoZoomView::EvLButtonDblClk(owl::uint modKeys, const owl::TPoint &p) {
  TrevoViewBase::EvLButtonDblClk(modKeys, p);
  // The controller has the first say; only a double click it does not take is tested against the
  // marker.
  if (m_controller->DoubleClick(p)) return;
  POINT tip{};
  const SIZE size = ZoomView::MarkerSize(ZoomView::MarkerScale());
  if (MarkerTip(tip) && m_home) {
    const RECT r{tip.x - size.cx / 2, tip.y - size.cy, tip.x - size.cx / 2 + size.cx, tip.y};
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y <= r.bottom) m_home->SendHome();
  }
}

owl::TResult TrevoZoomView::EvCommand(owl::uint id, HWND control, owl::uint notifyCode) {
  if (m_controller->OnCommand(id)) return 0;
  return TrevoViewBase::EvCommand(id, control, notifyCode);
}

// The controller has to compute the new geometry first, since the home window and the buttons are
// placed from it. A child that has no window yet is skipped.
void TrevoZoomView::EvSize(owl::uint sizeType, const owl::TSize &size) {
  TrevoViewBase::EvSize(sizeType, size);
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  m_controller->Resize(client, kButtonRowHeight);
  if (m_toolbar && m_toolbar->GetHandle())
    ::SetWindowPos(m_toolbar->GetHandle(), nullptr, 0, 0, client.right, ZoomView::kToolbarHeight,
                   SWP_NOZORDER | SWP_NOREDRAW);
  const RECT &area = m_controller->GetGeometry().paneArea;
  if (m_home && m_home->GetHandle())
    ::MoveWindow(m_home->GetHandle(), area.left, area.bottom + 5, 20, kButtonRowHeight + 4, TRUE);
  RebuildButtons();
  // The rebuild named the active channel: its label shows.
  ShowReadouts();
}

void TrevoZoomView::EvMouseMove(owl::uint modKeys, const owl::TPoint &p) {
  TrevoViewBase::EvMouseMove(modKeys, p);
  m_controller->MouseMove(p);
  // The old band is inverted away before the new rectangles replace it, and m_band keeps what is
  // on the screen for the next step.
  if (m_controller->BandMoved()) {
    InvertBand(m_band);
    m_band = m_controller->BandRects();
    InvertBand(m_band);
  }
  // Runs before the cursor is moved, which then asks the controller for the cursor's point.
  m_controller->UpdateReadouts(p);
  // The tracking cursor stays hidden while a comment is dragged.
  MoveTrackingCursor(m_controller->DraggedComment() != nullptr);
  ShowReadouts();
}

// Takes the cursor off if it is drawn and, unless hide is set, draws it at the controller's point.
// Handlers call it with true before they move or repaint what lies under it, since erasing over
// changed pixels would leave a ghost.
void TrevoZoomView::MoveTrackingCursor(bool hide) {
  if (!GetHandle()) return;
  HDC dc = ::GetDC(GetHandle());
  if (m_cursorDrawn) {
    // Erased under the clip it was drawn with, as the active channel may have changed since;
    // another clip could leave parts behind.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, m_cursorClip.left, m_cursorClip.top, m_cursorClip.right,
                      m_cursorClip.bottom);
    m_cursor.Draw(dc);
    RestoreDC(dc, saved);
    m_cursorDrawn = false;
  }
  const ZoomView::ZoomViewChannelDataPane *pane =
      m_controller->Panes().Pane(m_controller->ActiveChannel());
  if (!hide && m_controller->CursorShown() && pane) {
    const POINT at = m_controller->CursorPoint();
    m_cursor.x = at.x;
    m_cursor.y = at.y;
    m_cursorClip = pane->rect;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, m_cursorClip.left, m_cursorClip.top, m_cursorClip.right,
                      m_cursorClip.bottom);
    m_cursor.Draw(dc);
    RestoreDC(dc, saved);
    m_cursorDrawn = true;
  }
  ::ReleaseDC(GetHandle(), dc);
}

bool TrevoZoomView::TrackingCursor(POINT &at) const {
  at = {m_cursor.x, m_cursor.y};
  return m_cursorDrawn;
}

int TrevoZoomView::OnSetCursorStyle(DWORD style) {
  MoveTrackingCursor(true);
  // The old cursor had to be erased with its own bitmap before this changes. Style 0 selects
  // bitmap 1.
  m_cursor.bitmapId = int(style) + 1;
  return 0;
}

// A mouse that leaves the window sends it no further move messages, so the cursor would stay
// behind. The first idle pass after the messages looks where the mouse is and clears cursor and
// readouts once it is outside the tracking area.
bool TrevoZoomView::IdleAction(long idleCount) {
  TrevoViewBase::IdleAction(idleCount);
  if (idleCount == 0 && m_cursorDrawn) {
    POINT p{};
    ::GetCursorPos(&p);
    ::ScreenToClient(GetHandle(), &p);
    const RECT &area = m_controller->GetGeometry().tracking;
    if (!(p.x >= area.left && p.x < area.right && p.y >= area.top && p.y < area.bottom)) {
      MoveTrackingCursor(true);
      m_controller->ClearReadouts();
      ShowReadouts();
    }
  }
  return false;
}

void TrevoZoomView::ShowReadouts() {
  if (!m_toolbar) return;
  const ZoomView::Readouts &r = m_controller->GetReadouts();
  m_toolbar->ShowReadouts(r.time, r.value, r.valueLabel);
}

// A press on the marker goes to the home window and does not reach the controller. Elsewhere it
// may start a rubber band or a comment drag.
void TrevoZoomView::EvLButtonDown(owl::uint modKeys, const owl::TPoint &p) {
  TrevoViewBase::EvLButtonDown(modKeys, p);
  MoveTrackingCursor(true);
  // A press on the marker drawn in the panes takes it away for a drag.
  POINT tip{};
  const SIZE size = ZoomView::MarkerSize(ZoomView::MarkerScale());
  if (m_home && MarkerTip(tip) && p.x >= tip.x - size.cx / 2 &&
      p.x < tip.x - size.cx / 2 + size.cx && p.y >= tip.y - size.cy + 1 && p.y < tip.y + 1) {
    m_home->BeginDrag();
    return;
  }
  m_controller->LButtonDown(p);
  // Only a drag needs the capture, which brings the moves and the release here even from outside
  // the window. m_capture remembers that it has to be given back.
  if (m_controller->BandArmed() || m_controller->DraggedComment()) {
    ::SetCapture(GetHandle());
    m_capture = true;
  }
}

// The band comes off before the controller acts on it: if the release changes the panes, inverting
// afterwards would leave the band on the new picture.
void TrevoZoomView::EvLButtonUp(owl::uint modKeys, const owl::TPoint &p) {
  TrevoViewBase::EvLButtonUp(modKeys, p);
  InvertBand(m_band);
  m_band.clear();
  m_controller->LButtonUp(p);
  // Also gives back the capture that ShowCommentPopup takes.
  if (m_capture) {
    m_capture = false;
    ::ReleaseCapture();
  }
}

void TrevoZoomView::EvRButtonUp(owl::uint modKeys, const owl::TPoint &p) {
  TrevoViewBase::EvRButtonUp(modKeys, p);
  const UINT which = m_controller->RButtonUp(p);
  if (!which) return;
  // TrackPopupMenuEx needs the popup inside the loaded menu, not the outer menu that holds it.
  HMENU menu = GetSubMenu(which == ZoomView::kCommentMenu ? m_commentMenu : m_paneMenu, 0);
  if (!menu) return;
  if (which == ZoomView::kPaneMenu) {
    // The texts and states follow the channel the menu is for.
    const ZoomView::PaneMenuState state = m_controller->MenuState();
    const bool dots = state.asDots;
    const ZEL::String dotsText = viewbase::DefaultViewName(dots ? 25044 : 25043, state.dots.c_str());
    const ZEL::String allText =
        viewbase::DefaultViewName(dots ? 25050 : 25049, state.allDots.c_str());
    // The item is replaced under the same id, so its text changes and the command it gives does
    // not.
    ModifyMenuW(menu, ZoomView::kShowAsDots, MF_BYCOMMAND | MF_STRING, ZoomView::kShowAsDots,
                dotsText.c_str());
    ModifyMenuW(menu, ZoomView::kShowAllAsDots, MF_BYCOMMAND | MF_STRING,
                ZoomView::kShowAllAsDots, allText.c_str());
    const UINT grey = MF_BYCOMMAND | (state.greyed ? MF_GRAYED : MF_ENABLED);
    for (const UINT id : {ZoomView::kAddComment, ZoomView::kAutoScaleChannel, ZoomView::kSetMarker})
      EnableMenuItem(menu, id, grey);
  }
  POINT screen = p;
  ::ClientToScreen(GetHandle(), &screen);
  static const HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
  ::SetCursor(arrow);
  // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message, and 0
  // when the menu is dismissed. A showMenu function, if set, takes the place of the real menu and
  // answers the same way.
  const UINT command = showMenu ? showMenu(menu, screen)
                                : UINT(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_LEFTALIGN,
                                                        screen.x, screen.y, GetHandle(), nullptr));
  if (command) m_controller->OnMenuCommand(command);
}

void TrevoZoomView::EvKeyUp(owl::uint key, owl::uint repeatCount, owl::uint flags) {
  TrevoViewBase::EvKeyUp(key, repeatCount, flags);
  m_controller->KeyUp(key);
}

bool TrevoZoomView::CanPrint() { return TrevoViewBase::CanPrint() && m_controller->IsRange(); }

HRESULT TrevoZoomView::CeAutoScale(IVEKCommandEnabler *enabler) {
  return enabler ? enabler->Enable(m_controller->IsRange() ? VARIANT_TRUE : VARIANT_FALSE)
                 : E_POINTER;
}

int TrevoZoomView::OnAutoScale(LONG channel) {
  if (m_doc) m_doc->AutoScaleChannels(channel);
  return 0;
}

int TrevoZoomView::OnPrint() { return m_controller->Print() ? 0 : 1; }

int TrevoZoomView::OnCopy() {
  m_controller->Copy(GetHandle());
  return 0;
}

int TrevoZoomView::OnDisplayMode(DWORD mode) {
  MoveTrackingCursor(true);
  m_controller->OnDisplayMode(mode);
  // The toolbar gets the mode the controller ended up with, not the one that was asked for.
  if (m_toolbar) m_toolbar->ShowMode(m_controller->DisplayMode() == ZoomView::Mode::Stacked);
  return 0;
}

int TrevoZoomView::OnSetCursorChannel(DWORD channel) {
  MoveTrackingCursor(true);
  m_controller->SetActiveChannel(int(channel));
  ShowReadouts();
  return 0;
}

// The order matters: the cursor comes off the old panes, the controller then updates them, and the
// buttons and readouts read the result.
LONG TrevoZoomView::OnSelectionChanged() {
  MoveTrackingCursor(true);
  m_controller->SelectionChanged();
  RebuildButtons();
  ShowReadouts();
  return 0;
}

LONG TrevoZoomView::OnDataReset() {
  MoveTrackingCursor(true);
  // Data can change under an unchanged selection, which on its own gives no reason for new panes,
  // so a full rebuild is asked for.
  m_controller->FullRebuild();
  RebuildButtons();
  return 0;
}

LONG TrevoZoomView::OnDisplayChanged() {
  m_controller->Panes().RefreshDisplaySettings();
  Invalidate(&m_controller->GetGeometry().paneArea);
  return 0;
}

LONG TrevoZoomView::OnChannelNameChanged() {
  // The scales take the channels' names again (whichever channel it was).
  for (size_t k = 0; k < m_scales.size(); ++k)
    if (m_scales[k]) m_scales[k]->SetCaption(ChannelName(LONG(k)));
  // Naming the active channel again lets the controller take its new name for the value label.
  m_controller->SetActiveChannel(m_controller->ActiveChannel());
  ShowReadouts();
  return 0;
}

LONG TrevoZoomView::OnMarkerChanged() {
  Invalidate(&m_controller->GetGeometry().paneArea);
  // The home window reads the marker too, so it is repainted together with the panes.
  if (m_home && m_home->GetHandle()) ::InvalidateRect(m_home->GetHandle(), nullptr, FALSE);
  return 0;
}

// Serves three document events. Empty entries and comments without a readable position are left
// out, and a list that ends up empty is still passed on.
LONG TrevoZoomView::OnCommentList(ISubject *, void *args) {
  const auto *e = static_cast<const Actions::CommentsEventRecord *>(args);
  if (!e || !e->comments) return 0;
  std::vector<ULONGLONG> positions;
  for (DWORD i = 0; i < e->count; ++i) {
    ULONGLONG position = 0;
    if (e->comments[i] && SUCCEEDED(e->comments[i]->GetBlockPosition(&position)))
      positions.push_back(position);
  }
  m_controller->OnCommentsChanged(positions);
  return 0;
}

LONG TrevoZoomView::OnCommentMoved(ISubject *, void *args) {
  const auto *e = static_cast<const Actions::CommentMoveEventRecord *>(args);
  if (!e || !e->comment) return 0;
  INT32 channel = -1;
  e->comment->QueryChannel(&channel);
  m_controller->OnCommentMoved(channel, e->from, e->to);
  return 0;
}

// Turns the channel's drag scale over when it points the other way from the stored range. A range
// whose second value is the larger counts as upward.
LONG TrevoZoomView::OnSettingsChanged(ISubject *, void *args) {
  if (!args) return 0;
  const LONG channel = LONG(*static_cast<const DWORD *>(args));
  ZoomView::ZoomViewDragScale *scale = DragScaleOf(channel);
  if (!scale) return 0;
  double range[2] = {32000.0, -32000.0};
  CComPtr<IUnknown> face;
  CComPtr<IChannelDisplaySettings2> channels;
  if (m_doc && SUCCEEDED(m_doc->ChannelDisplaySettingsFace(&face.p)) && face)
    face->QueryInterface(IID_IChannelDisplaySettings2, reinterpret_cast<void **>(&channels.p));
  if (channels) channels->QueryChannelRange(0, channel, 2, range);
  const bool upward = range[1] > range[0];
  // The scale's orientation in data units: its own order and the sign of its units factor.
  const bool scaleUpward = !scale->reversed != (scale->conversion.multiplier > 0);
  if (upward != scaleUpward) scale->Invert();
  return 0;
}

LONG TrevoZoomView::OnRestoreSettings() {
  // The stored view settings run through the view's own rows: the display mode, then the
  // view base's setting.
  ReplaySetting(ZoomView::kDisplayModeMessage);
  ReplaySetting(0x800C0012);
  return 0;
}

// ---- ZoomViewHost -------------------------------------------------------------------------

IAutoTrevoSelection *TrevoZoomView::CurrentSelection() {
  IAutoTrevoSelection *selection = nullptr;
  if (m_doc) m_doc->GetSelection(&selection);
  return selection;
}

IRecordData *TrevoZoomView::RecordDataOf(const DataSpaceId &space) {
  // The member keeps the reference, so the caller gets a borrowed pointer that is good until the
  // next call. It is emptied first because CComPtr expects a null pointer when its address is
  // taken.
  m_recordData.Release();
  if (!m_doc) return nullptr;
  const DataKindRecord kind{space.id, space.word};
  m_doc->GetRecordDataOfKind(0, &kind, &m_recordData);
  return m_recordData;
}

LONG TrevoZoomView::ChannelCount() {
  LONG n = 0;
  if (m_doc) m_doc->GetNumDataChannels(&n);
  return n;
}

void TrevoZoomView::MoveComment(DWORD flags, ITrevoComment *comment, ULONGLONG position) {
  if (m_doc && comment) m_doc->MoveComment(flags, comment, position);
}

// Inverts a line one pixel wide; a second call with the same arguments removes it. An index below
// 0 means the line crosses the whole display, not one pane.
void TrevoZoomView::InvertDragLine(int index, LONG x) {
  if (!GetHandle()) return;
  // What is waiting to be painted is painted first, so that no paint wipes half the line.
  ::UpdateWindow(GetHandle());
  HDC dc = ::GetDC(GetHandle());
  auto invert = [&](const RECT &r) { ::PatBlt(dc, x, r.top, 1, r.bottom - r.top, DSTINVERT); };
  ZoomView::ZoomPaneSet &panes = m_controller->Panes();
  if (index >= 0) {
    if (const ZoomView::ZoomViewChannelDataPane *pane = panes.Pane(index)) invert(pane->rect);
  } else if (m_controller->DisplayMode() == ZoomView::Mode::Stacked) {
    for (LONG i = 0; i < ChannelCount(); ++i)
      if (const ZoomView::ZoomViewChannelDataPane *pane = panes.Pane(i))
        if (!pane->hidden) invert(pane->rect);
  } else {
    // Overlaid panes share one rectangle: inverted once for each of them, an even number would
    // cancel out.
    invert(m_controller->GetGeometry().panes);
  }
  ::ReleaseDC(GetHandle(), dc);
}

// False means that no popup was taken over: any result but S_OK counts as failure, S_FALSE
// included. Without a document the position text passed on is empty.
bool TrevoZoomView::ShowCommentPopup(ITrevoComment *comment, const CommentDrawRequest &request,
                                     ULONGLONG position) {
  if (!comment || !GetHandle()) return false;
  ZEL::String text;
  if (m_doc) {
    const DataSpaceId &space = m_controller->DataSpace();
    const DataKindRecord kind{space.id, space.word};
    LONG format = 0;
    m_doc->GetTimeFormat(&format);
    m_doc->GetPositionTextOfKind(0, &kind, position, 0, DWORD(format), ZEL::String::OutParam(text));
  }
  CComPtr<IZELString> extra;
  text.GetInterface(&extra.p);
  CommentDrawRequest r = request;
  CComPtr<ICommentPopupWindow> popup;
  if (comment->ShowPopup(GetHandle(), &r, extra, &popup.p, nullptr) != S_OK || !popup)
    return false;
  // Holds the popup until EndCommentPopup; the capture is given back in EvLButtonUp.
  m_commentPopup = popup;
  ::SetCapture(GetHandle());
  m_capture = true;
  return true;
}

void TrevoZoomView::FlashComment(ITrevoComment *comment, const CommentDrawRequest &request,
                                 DWORD milliseconds) {
  if (!comment || !GetHandle()) return;
  CommentDrawRequest r = request;
  comment->Flash(GetHandle(), &r, milliseconds, nullptr);
}

void TrevoZoomView::EndCommentPopup() { m_commentPopup.Release(); }

// Actions go through the document data's undo history so that they can be undone. Without a
// history the action is not run at all.
void TrevoZoomView::RunAction(IAction *action) {
  CComPtr<IUndoHistory> history;
  if (IUnknown *data = GetDocumentData())
    data->QueryInterface(IID_IUndoHistory, reinterpret_cast<void **>(&history.p));
  if (history) history->Execute(action);
}

void TrevoZoomView::DeleteComment(ITrevoComment *comment) {
  if (!m_doc || !comment) return;
  std::vector<CComPtr<ITrevoComment>> doomed{CComPtr<ITrevoComment>(comment)};
  CComPtr<IAction> action(new Trevo::DeleteComments(m_doc, std::move(doomed)));
  RunAction(action);
}

void TrevoZoomView::SetCommentText(ITrevoComment *comment, const std::u16string &text) {
  if (!m_doc || !comment) return;
  CComPtr<IAction> action(
      new Trevo::SetCommentTextAction(m_doc, comment, ZEL::String(text.c_str())));
  RunAction(action);
}

void TrevoZoomView::Send(DWORD id, DWORD flags, const std::vector<LONG> &arguments) {
  // The mode and the cursor channel are ids (4), the others signed (2).
  const bool ids = id == ZoomView::kDisplayModeMessage || id == ZoomView::kSetCursorChannelMessage;
  // The message points into this buffer, so it has to live until the sending calls below are done.
  Trevo::RecordWriter record;
  for (LONG value : arguments) {
    if (ids)
      record.U32(DWORD(value), VEKARG_ID);
    else
      record.I32(value);
  }
  const MessageIdRecord message{id, flags, nullptr, arguments.empty() ? nullptr : record.Data()};
  // The mode, the cursor channel and the view-specific messages are for this view alone:
  // they carry its identity.
  const bool addressed = (flags & VEKMSG_FOR_VIEW) || id == ZoomView::kDisplayModeMessage ||
                         id == ZoomView::kSetCursorChannelMessage;
  if (!addressed) {
    SendIdMessage(GetRawTarget(), message, 0);
    return;
  }
  ViewPosition position;
  GetViewPosition(position);
  SendIdMessageWithValue(GetRawTarget(), message, position.Value(), VEKMSG_FOR_VIEW);
}

void TrevoZoomView::SendSelection(IAutoTrevoSelection *selection) {
  CComPtr<IMessage> message;
  // A selection can itself be a message, so a zoom is requested by sending it to the target;
  // nothing is changed here directly.
  if (selection &&
      SUCCEEDED(selection->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message))))
    SendMessage(GetRawTarget(), message);
}

bool TrevoZoomView::CanGoBack() {
  CComPtr<ISelectionHistory> history;
  // Stays false if the document is missing or has no history. VARIANT_TRUE is -1, so the result is
  // compared with VARIANT_FALSE and not with 1.
  VARIANT_BOOL can = VARIANT_FALSE;
  if (m_doc &&
      SUCCEEDED(m_doc->QueryInterface(IID_ISelectionHistory, reinterpret_cast<void **>(&history))))
    history->CanGoBack(&can);
  return can != VARIANT_FALSE;
}

bool TrevoZoomView::CanGoForward() {
  CComPtr<ISelectionHistory> history;
  VARIANT_BOOL can = VARIANT_FALSE;
  if (m_doc &&
      SUCCEEDED(m_doc->QueryInterface(IID_ISelectionHistory, reinterpret_cast<void **>(&history))))
    history->CanGoForward(&can);
  return can != VARIANT_FALSE;
}

TMarkerInfo TrevoZoomView::Marker() {
  TMarkerInfo info{kNoPosition, -1, 0, 0, 0, kMainDataKind, 0, 0};
  if (m_doc) m_doc->GetMarkerRecord(&info);
  return info;
}

// Reports that no mode is stored and leaves the argument alone; a stored mode arrives through
// OnRestoreSettings.
bool TrevoZoomView::StoredDisplayMode(DWORD &) { return false; }

void TrevoZoomView::Invalidate(const RECT *rect) {
  // A null rectangle means the whole client area. No background erase is asked for because Paint
  // fills the client itself.
  if (GetHandle()) ::InvalidateRect(GetHandle(), rect, FALSE);
}

std::u16string TrevoZoomView::ChannelName(LONG channel) {
  CComPtr<IZELString> title;
  if (!m_doc || FAILED(m_doc->QueryChannelTitle(channel, &title)) || !title) return {};
  const ZEL::String s = ZEL::String::FromInterface(title);
  return std::u16string(s.c_str());
}

std::u16string TrevoZoomView::ViewTitle() { return std::u16string(GetViewName().c_str()); }

bool TrevoZoomView::FormatMarkerTime(ULONGLONG position, std::u16string &text) {
  if (!m_doc) return false;
  VARIANT v;
  // Initialised before the call and cleared on either outcome, so the string is freed even when it
  // is not used.
  VariantInit(&v);
  const DataKindRecord kind = kMainDataKind;
  LONG format = 0;
  m_doc->GetTimeFormat(&format);
  const HRESULT hr = m_doc->GetPositionTimeOfKind(0, &kind, position, 0x1020000, DWORD(format), &v);
  const bool ok = SUCCEEDED(hr) && v.vt == VT_BSTR && v.bstrVal;
  // The text is copied before VariantClear frees it; on failure the caller's string keeps its
  // value.
  if (ok) text.assign(v.bstrVal, SysStringLen(v.bstrVal));
  VariantClear(&v);
  return ok;
}

void TrevoZoomView::SetMarker(LONG channel, ULONGLONG position, const DataSpaceId &space) {
  const DataKindRecord kind{space.id, space.word};
  if (m_doc) m_doc->SetMarker(channel, position, &kind);
}

// ---- Drag scales --------------------------------------------------------------------------

ZoomView::ZoomViewDragScale *TrevoZoomView::DragScaleOf(LONG channel) const {
  // Null for a channel outside the list as well as for a gap in it, so callers test one result.
  return channel >= 0 && size_t(channel) < m_scales.size() ? m_scales[size_t(channel)] : nullptr;
}

void TrevoZoomView::RemoveScales() {
  std::vector<ZoomView::ZoomViewDragScale *> scales;
  // The member is emptied first, so a call that comes back meanwhile finds no scale through
  // DragScaleOf.
  scales.swap(m_scales);
  // A scale may be inside its own handler (a drag's end reaching the document): it is
  // hidden now and deleted once the application is idle.
  owl::TApplication *app = GetApplication();
  for (ZoomView::ZoomViewDragScale *scale : scales) {
    if (!scale) continue;
    if (scale->GetHandle()) ::ShowWindow(scale->GetHandle(), SW_HIDE);
    if (app)
      app->Condemn(scale);
    else
      delete scale;
  }
}

// The list is indexed by channel and grows with null gaps: channel 2 in an empty list makes three
// entries, the first two null. The channel must have no scale yet, as its entry is overwritten.
void TrevoZoomView::MakeScale(LONG channel, const UnitConvHandle &units,
                              const std::u16string &name, double top, double bottom) {
  if (channel < 0) return;
  if (m_scales.size() <= size_t(channel)) m_scales.resize(size_t(channel) + 1, nullptr);
  auto *scale = new ZoomView::ZoomViewDragScale(this, channel, m_scaleFontHeight,
                                                static_cast<ZoomView::ZoomScaleHooks &>(*this));
  m_scales[size_t(channel)] = scale;
  // Without a window of its own the view cannot be a parent yet, so the scale is only set up.
  if (GetHandle() && !scale->Create()) {
    delete scale;
    m_scales[size_t(channel)] = nullptr;
    return;
  }
  scale->Setup(units, name);
  scale->SetDisplayRange(top, bottom);
}

void TrevoZoomView::SetScaleBand(LONG channel, double top, double bottom) {
  if (ZoomView::ZoomViewDragScale *scale = DragScaleOf(channel)) scale->SetDisplayRange(top, bottom);
}

void TrevoZoomView::PlaceScale(LONG channel, const ZoomView::ScalePlace &place) {
  ZoomView::ZoomViewDragScale *scale = DragScaleOf(channel);
  if (!scale || !scale->GetHandle()) return;
  if (!place.shown) {
    ::ShowWindow(scale->GetHandle(), SW_HIDE);
    return;
  }
  // SW_SHOWNA shows the scale without activating it, so the active window stays what it was.
  const RECT &r = place.rect;
  ::MoveWindow(scale->GetHandle(), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  ::ShowWindow(scale->GetHandle(), SW_SHOWNA);
  ::InvalidateRect(scale->GetHandle(), nullptr, TRUE);
  // The pane takes the scale's mapping.
  scale->ScaleChanged();
}

void TrevoZoomView::ScaleMappingChanged(LONG channel, double factor, double origin, int height) {
  m_controller->OnScaleRangeChanged(channel, factor, origin, height);
}

void TrevoZoomView::ScaleBandSet(LONG channel, double top, double bottom) {
  m_controller->OnScaleDragEnd(channel, top, bottom);
}

// A drag on the scale changes how the traces are drawn, so the cursor comes off them first.
void TrevoZoomView::ScaleDragStarted() { MoveTrackingCursor(true); }

void TrevoZoomView::ScaleAutoScale(LONG channel) { m_controller->OnScaleAutoScale(channel); }

// ---- Tables -------------------------------------------------------------------------------

VEK_BEGIN_EVENT_TABLE(TrevoZoomView, TrevoViewBase)
VEKEnableRow<&TrevoZoomView::CeAutoScale>(VEKConstId<VEKIds::CmdAutoScale>),
    VEKMessageRow<&TrevoZoomView::OnPrint>(VEKConstId<VEKIds::PrintMsg>),
    VEKMessageRow<&TrevoZoomView::OnCopy>(VEKConstId<VEKIds::CopyMsg>),
    VEKMessageRow<&TrevoZoomView::OnSetCursorChannel>(
        VEKConstId<ZoomView::kSetCursorChannelMessage>),
    VEKMessageRow<&TrevoZoomView::OnSetCursorStyle>(VEKConstId<VEKIds::SetCursorStyle>),
    VEKMessageRow<&TrevoZoomView::OnAutoScale>(VEKConstId<VEKIds::AutoScaleMsg>),
    VEKSubjectEventRow<&TrevoZoomView::OnCommentList>(&VEKDynamicId<GUID_VEKDocumentSpace, 10>),
    VEKSubjectEventRow<&TrevoZoomView::OnCommentList>(&VEKDynamicId<GUID_VEKDocumentSpace, 11>),
    VEKSubjectEventRow<&TrevoZoomView::OnCommentMoved>(&VEKDynamicId<GUID_VEKDocumentSpace, 35>),
    VEKSubjectEventRow<&TrevoZoomView::OnCommentList>(&VEKDynamicId<GUID_VEKDocumentSpace, 25>),
    VEKSubjectEventRow<&TrevoZoomView::OnSelectionChanged>(&VEKDynamicId<GUID_VEKDocumentSpace, 0>),
    VEKSubjectEventRow<&TrevoZoomView::OnDataReset>(&VEKDynamicId<GUID_VEKDocumentSpace, 4>),
    VEKSubjectEventRow<&TrevoZoomView::OnDataReset>(&VEKDynamicId<GUID_VEKDocumentSpace, 3>),
    VEKSubjectEventRow<&TrevoZoomView::OnChannelNameChanged>(
        &VEKDynamicId<GUID_VEKDocumentSpace, 5>),
    VEKSubjectEventRow<&TrevoZoomView::OnMarkerChanged>(&VEKDynamicId<GUID_VEKDocumentSpace, 1>),
    VEKSubjectEventRow<&TrevoZoomView::OnDisplayChanged>(&VEKDynamicId<GUID_VEKDocumentSpace, 8>),
    VEKSubjectEventRow<&TrevoZoomView::OnDisplayChanged>(&VEKDynamicId<GUID_VEKDocumentSpace, 7>),
    VEKSubjectEventRow<&TrevoZoomView::OnSettingsChanged>(
        &VEKDynamicId<GUID_VEKSpace4EC14960, 11>),
    VEKSubjectEventRow<&TrevoZoomView::OnRestoreSettings>(
        VEKConstId<ZoomView::kSettingsRestoreEvent>),
    VEKMessageRow<&TrevoZoomView::OnDisplayMode>(VEKConstId<ZoomView::kDisplayModeMessage>),
    VEK_END_EVENT_TABLE(TrevoZoomView, TrevoViewBase)

        DEFINE_RESPONSE_TABLE1(TrevoZoomView, TrevoViewBase) EV_WM_SYSCOLORCHANGE, EV_WM_SIZE,
    EV_WM_MOUSEMOVE, EV_WM_LBUTTONUP, EV_WM_LBUTTONDOWN, EV_WM_KEYUP, EV_WM_ERASEBKGND,
    EV_WM_RBUTTONUP, EV_WM_LBUTTONDBLCLK, EV_WM_SETCURSOR, EV_WM_CTLCOLORSTATIC, END_RESPONSE_TABLE;
