/*
 * Runs one MDI child window that hosts a view and draws its own caption, rounded frame and hit
 * test in place of the standard ones. WindowProc routes the window messages: size and paint
 * messages keep the caption bar laid out in window coordinates, activation messages set the
 * application's menu and toolbar context, and sizing messages are passed to the view through
 * Notify. Closing either hides the child or ends it, and floating moves the view into a new
 * FrameViewSite and destroys the child. Once the view is condemned or gone, m_condemned or a null
 * m_view turns these paths into no-ops. The live children are linked in one unlocked list, so they
 * must be created and destroyed on one thread.
 */
#include "trevo/frames/mdichild.h"

#include <string_view>

#include "controls/ui/monitordpi.h"
#include "framework/application.h"
#include "framework/commands/commands.h"
#include "framework/documents/documentinterfaces.h"
#include "framework/vekids.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/gdiplus.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/region.h"
#include "platform/kernel/showcmd.h"
#include "platform/owl/app/applicat.h"
#include "platform/win/geometry.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "trevo/frames/floatframe.h"
#include "trevo/views/frametrace.h"
#include "vekexe/captioncolours.h"

using Trevo::frames::Trace;

namespace {

// A view whose class flags have this bit makes its child count in redrawAfterSizing. While that
// count is above zero, whichever child ends a size or move loop is redrawn in full.
constexpr DWORD kRedrawAfterSizing = 0x20;

// The list is intrusive: head points to the oldest child and the links are the children's own
// m_nextChild, so a child must unlink itself before its memory goes.
struct ChildList {
  TrevoMDIChild *head = nullptr;
  int redrawAfterSizing = 0;
};

// The static is created on the first call, so the list exists however early a child is
// constructed.
ChildList &LiveChildren() {
  static ChildList list;
  return list;
}

}  // namespace

// Ties the view to this child before any window exists: context, site link, redraw count, list,
// handler and view tree. The destructor undoes these ties, so a new one made here needs its
// counterpart there. A null view is allowed and leaves the child without a caption source or
// context.
TrevoMDIChild::TrevoMDIChild(owl::TMDIClient &parent, IMessageHandler *documentHandler,
                             HostedView *view, bool hideOnClose, bool createHidden)
    : owl::TMDIChild(parent, nullptr, view ? view->Window() : nullptr),
      MDIChildMessageHandler(parent, nullptr, view ? view->Window() : nullptr),
      ViewSiteBase(1),
      m_view(view),
      m_documentHandler(documentHandler),
      m_hideOnClose(hideOnClose),
      m_createHidden(createHidden) {
  RegisterMDIChildWindow(this);
  // Docked, positions relative to the MDI client.
  SetWindowFlags(VEKPlacement::Docked | VEKPlacement::ChildWindow | 0x04);
  Trace(u"TrevoCtors", "TrevoMDIChild::TrevoMDIChild", " - enter");
  if (view && view->Window() && view->Window()->GetHandle())
    Trace(u"TrevoApp",
          "TrevoMDIChild::TrevoMDIChild, creating MDIChild with a client which has a valid "
          "window handle - docking?");
  if (view && view->Context()) TrevoAppContext::Associate(this, view->Context(), view->Title());
  if (TrevoExtensionView *host = view ? view->ExtensionView() : nullptr) host->SetSiteLink(this);
  // The child also starts hidden while the application itself is invisible. The view is told only
  // what the caller asked for, so in that case it does not count as hidden and SetupWindow still
  // restores its state.
  m_createHidden = createHidden || !VEK::IsApplicationVisible();
  if (view) {
    view->SetHidden(createHidden);
    if (view->ViewClassFlags() & kRedrawAfterSizing) {
      // Remembers that this child was counted. The destructor cannot ask the view again, because
      // m_view may be null by then, after floating or ViewDeleted.
      m_countsForRedraw = true;
      ++LiveChildren().redrawAfterSizing;
    }
  }
  // Walking the address of each link appends at the tail, and an empty list needs no special case:
  // the new child is then written straight into head.
  TrevoMDIChild **at = &LiveChildren().head;
  while (*at) at = &(*at)->m_nextChild;
  *at = this;
  // The document's handler sits on the child's own proxy handler until ViewIsCondemned or the
  // destructor takes it off.
  if (m_documentHandler)
    if (IMessageHandler *own = ProxyHandler()) own->AddHandler(m_documentHandler);
  m_parent = Trevo::docking::JoinViewTree(*this, view);
  Trace(u"TrevoCtors", "TrevoMDIChild::TrevoMDIChild", " - exit");
}

// Runs with or without a view: FloatWindow and ViewDeleted have cleared m_view by then, and the
// null tests skip the view's part.
TrevoMDIChild::~TrevoMDIChild() {
  Trace(u"TrevoDtors", "TrevoMDIChild::~TrevoMDIChild", " - enter");
  Trace(u"TrevoShutdown", "TrevoMDIChild::~TrevoMDIChild");
  // The view may outlive the child's own part (the window deletes its children last).
  if (TrevoExtensionView *host = m_view ? m_view->ExtensionView() : nullptr)
    if (host->SiteLink() == this) host->SetSiteLink(nullptr);
  DestroySite();
  // A view that never announced its end leaves no context behind at a destroyed site.
  if (IDocView *context = FindContext(this)) TrevoAppContext::RemoveContext(context);
  // Balances the constructor's increment exactly once. A missed decrement would keep every child
  // redrawing after each size or move.
  if (m_countsForRedraw) --LiveChildren().redrawAfterSizing;
  for (TrevoMDIChild **at = &LiveChildren().head; *at; at = &(*at)->m_nextChild)
    if (*at == this) {
      *at = m_nextChild;
      break;
    }
  // ViewIsCondemned releases m_documentHandler after removing it, so the handler is not removed a
  // second time here.
  if (m_documentHandler)
    if (IMessageHandler *own = ProxyHandler()) own->RemoveHandler(m_documentHandler);
  DetachFromParent();
  owl::TMDIChild::Destroy(0);
  Trace(u"TrevoDtors", "TrevoMDIChild::~TrevoMDIChild", " - exit");
}

// Gives the start of the list in order of creation, or null when no child lives.
TrevoMDIChild *TrevoMDIChild::FirstChild() { return LiveChildren().head; }

int TrevoMDIChild::RedrawAfterSizingCount() { return LiveChildren().redrawAfterSizing; }

ZEL::String TrevoMDIChild::GetSiteName() { return m_view ? m_view->Title() : ZEL::String(); }

IDocView *TrevoMDIChild::GetDocView() { return m_view ? m_view->Context() : nullptr; }

owl::TDocument *TrevoMDIChild::GetDocument() { return m_view ? m_view->Document() : nullptr; }

TrevoExtensionView *TrevoMDIChild::GetExtensionView() {
  return m_view ? m_view->ExtensionView() : nullptr;
}

// Delivers an event to the view synchronously. The record usually points to the caller's locals,
// and EvSizing reads the view's answers back from it after the call. A condemned or missing view
// leaves the record untouched.
void TrevoMDIChild::Notify(DWORD id, void *record) {
  if (m_view && !m_condemned) m_view->Notify(id, record);
}

// Creates the window in the state that suits its neighbours: hidden when asked, maximised when the
// active child is maximised. While m_creating is set, SetDocTitle stores the caption without
// sending a paint message.
bool TrevoMDIChild::Create() {
  m_creating = true;
  owl::TMDIClient *client = dynamic_cast<owl::TMDIClient *>(GetParentO());
  // The active child is looked up before the creation, which can make the new window the active
  // one.
  owl::TMDIChild *active = client ? client->GetActiveMDIChild() : nullptr;
  const HWND activeWindow = active ? active->GetHandle() : nullptr;
  bool created;
  if (m_createHidden || !VEK::IsApplicationVisible()) {
    // The style bit must go before the window is created, or it would flash up before it could be
    // hidden.
    Attr.Style &= ~WS_VISIBLE;
    created = owl::TMDIChild::Create();
    // A client without MDIS_ALLCHILDSTYLES shows every new child.
    if (created && ::IsWindowVisible(GetHandle())) ::ShowWindow(GetHandle(), SW_HIDE);
  } else {
    if (activeWindow && ::IsZoomed(activeWindow)) Attr.Style |= WS_MAXIMIZE;
    created = owl::TMDIChild::Create();
    // A minimised former active child is restored beside the new one. IsWindow guards against a
    // handle that died while the new window was being created.
    if (created && activeWindow && activeWindow != GetHandle() && ::IsWindow(activeWindow) &&
        ::IsIconic(activeWindow))
      ::ShowWindow(activeWindow, SW_RESTORE);
  }
  m_creating = false;
  if (created) RebuildWindowMenu();
  return created;
}

// Prepares the window in a fixed order: take in a moved view, run the base setup, attach the bar,
// then choose position and show state. The bar needs the window handle, and the stored position is
// read only when no position was set beforehand.
void TrevoMDIChild::SetupWindow() {
  Trace(u"TrevoApp", "TrevoMDIChild::SetupWindow - enter");
  // A view docked from a floating frame keeps its window: it moves into this child.
  owl::TWindow *movedIn = nullptr;
  // Only a view that already has a window under another parent is moved. A view without a handle
  // is left to the base setup.
  if (owl::TWindow *window = m_view ? m_view->Window() : nullptr)
    if (const HWND view = window->GetHandle(); view && ::GetParent(view) != GetHandle()) {
      ::SetParent(view, GetHandle());
      ::ShowWindow(view, SW_SHOW);
      movedIn = window;
    }
  MDIChildMessageHandler::SetupWindow();
  m_bar.SetWindow(GetHandle());
  m_bar.commandWindow = GetHandle();
  // A click on the float button comes back as its command.
  if (owlwidgets::ButtonBase *button = m_bar.DockOrFloatButton()) button->target = GetHandle();
  LayoutBar();
  // The moved view gives this child its caption (it told its former frame before).
  if (movedIn) movedIn->SetDocTitle(nullptr, 0);
  const bool restored = !m_positionSet && Position(m_view ? m_view->WindowStateStore() : nullptr);
  Trace(u"TrevoApp", "TrevoMDIChild::SetupWindow - RestorePosition = ", restored ? 1 : 0,
        " and positionSet = ", m_positionSet ? 1 : 0);
  // The main trace view without a place of its own takes the whole client area.
  if (!restored && !m_positionSet && m_view && m_view->ViewClassId() == VEKIds::Framework_2() &&
      FillClientArea())
    RecordPosition(false);
  // A shown view comes back minimised or maximised as its store keeps it, else restored.
  if (m_view && !m_view->IsHidden()) {
    ISettingsRegistrar *store = m_view->WindowStateStore();
    const CComPtr<ISettingsRegistrarKey> key =
        Trevo::docking::SavedViewStateKey(Trevo::docking::WindowIdOf(m_view));
    // SC_RESTORE is the fallback: it is sent when there is no store, when there is no saved key,
    // or when SendMessageToTable returns true.
    if (!store || !key || SendMessageToTable(store, key)) SendViewState(SC_RESTORE, false);
  }
  if (HMENU system = ::GetSystemMenu(GetHandle(), FALSE)) {
    // Float goes to position 0 and the separator to position 1, ahead of the standard items.
    // Choosing it arrives as WM_SYSCOMMAND and ends in RequestFloat.
    if (!::InsertMenuW(system, 0, MF_BYPOSITION | MF_STRING, Trevo::docking::kSysMenuFloat,
                       u"Float"))
      Trace(u"TrevoApp", "TrevoMDIChild::SetupWindow - failed to add Float to system menu");
    else if (!::InsertMenuW(system, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr))
      Trace(u"TrevoApp", "TrevoMDIChild::SetupWindow - failed to add system menu separator");
  } else {
    Trace(u"TrevoApp", "TrevoMDIChild::SetupWindow - failed to get system menu");
  }
  Trace(u"TrevoApp", "TrevoMDIChild::SetupWindow - exit");
}

// Adds the sizing frame and the padded border above and below the font height. With a font height
// of 16 and metrics of 4 and 4 the caption is 16 + 2 * 8 = 32 pixels. Without a window the metrics
// are taken for 96 dpi.
int TrevoMDIChild::CaptionHeight() {
  const UINT dpi = GetHandle() ? GetDpiForWindow(GetHandle()) : 96;
  return DefaultGuiFontHeight() + 2 * (GetSystemMetricsForDpi(SM_CYFRAME, dpi) +
                                       GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi));
}

// Sets the bar to the full window width, in window coordinates starting at 0, 0. Paint, hit test
// and mouse handling rely on this rectangle, so it is run again whenever the window size changes.
void TrevoMDIChild::LayoutBar() {
  if (!GetHandle()) return;
  // Zero means not yet computed. The first caller, here or in CalcNonClient, fixes the height for
  // the child's lifetime.
  if (m_captionHeight == 0) m_captionHeight = CaptionHeight();
  RECT window{};
  ::GetWindowRect(GetHandle(), &window);
  const int width = window.right - window.left, height = window.bottom - window.top;
  if (owlwidgets::ButtonBase *floatButton = m_bar.DockOrFloatButton())
    floatButton->visible = !::IsIconic(GetHandle());
  // The bar is cut to the window height, so it does not reach below a window lower than the
  // caption.
  const RECT bar{0, 0, width, std::min(m_captionHeight, height)};
  m_bar.SetRect(bar);
  m_bar.Layout(bar);
}

// Returns true only when the window was really placed; SetupWindow records the position on that
// answer.
bool TrevoMDIChild::FillClientArea() {
  const HWND self = GetHandle();
  const HWND parent = self ? ::GetParent(self) : nullptr;
  // A maximised child fills the area already; an iconic one keeps its place.
  if (!parent || ::IsZoomed(self) || ::IsIconic(self)) return false;
  RECT area{};
  ::GetClientRect(parent, &area);
  return ::SetWindowPos(self, nullptr, area.left, area.top, area.right - area.left,
                        area.bottom - area.top, SWP_NOACTIVATE | SWP_NOZORDER) != FALSE;
}

// Called on WM_SIZE for a maximised child. It first puts back missing caption and button styles,
// then stretches the window over the client area of its MDI client.
void TrevoMDIChild::FillMDIClient() {
  HWND self = GetHandle();
  if (!self) return;
  constexpr LONG kFrameStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  const LONG style = ::GetWindowLongW(self, GWL_STYLE);
  // A style changed with SetWindowLong takes effect on the frame only after a SetWindowPos with
  // SWP_FRAMECHANGED. The other flags keep position, size, order and activation as they are.
  if ((style & kFrameStyle) != kFrameStyle) {
    ::SetWindowLongW(self, GWL_STYLE, style | kFrameStyle);
    ::SetWindowPos(self, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  }
  // The MDI client places a maximised child by the standard frame of its style; this
  // child's own frame keeps only the caption, so the window itself covers the client area
  // (else its bottom, with the view's scroll bar, lies under the frame's bottom bar).
  HWND parent = ::GetParent(self);
  WCHAR name[32] = {};
  if (!parent || !::GetClassNameW(parent, name, 32) ||
      std::u16string_view(name) != std::u16string_view(MDICLIENT_CLASS))
    return;
  RECT area{}, window{};
  ::GetClientRect(parent, &area);
  ::GetWindowRect(self, &window);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&window), 2);
  // This test also ends the recursion: the SetWindowPos below can send another WM_SIZE, which
  // calls this method again, and by then the rectangles match.
  if (window.left == area.left && window.top == area.top && window.right == area.right &&
      window.bottom == area.bottom)
    return;
  ::SetWindowPos(self, nullptr, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_NOACTIVATE | SWP_NOZORDER);
}

// Turns the window rectangle into the client rectangle in place. With a caption of 32 and a border
// of 4, 0, 0, 400, 300 becomes 4, 32, 396, 296. A maximised child loses only the caption, giving
// 0, 32, 400, 300.
void TrevoMDIChild::CalcNonClient(RECT &r) {
  if (m_captionHeight == 0) m_captionHeight = CaptionHeight();
  r.top += m_captionHeight;
  if (!::IsZoomed(GetHandle())) {
    const int b = FrameBorder(DpiY(GetMonitorDpi(GetHandle())));
    r.left += b;
    r.right -= b;
    r.bottom -= b;
  }
}

// The result is relative to the window's top left corner, not to the client area, because the bar
// lies in the non-client part.
POINT TrevoMDIChild::InBar(POINT screen) const {
  RECT window{};
  ::GetWindowRect(GetHandle(), &window);
  return {screen.x - window.left, screen.y - window.top};
}

// Compares only the width. An iconic window never fits, so its bar is laid out again each time it
// is asked for.
bool TrevoMDIChild::BarFitsWindow() const {
  RECT window{};
  ::GetWindowRect(GetHandle(), &window);
  return m_bar.barRect.right == window.right - window.left && !::IsIconic(GetHandle());
}

// Asks three sources in turn: the standard resize edges, the bar, then the client area. The edges
// come first, so the window can still be sized along the top, where they overlap the bar. The WORD
// casts keep negative screen coordinates of monitors to the left or above intact.
LRESULT TrevoMDIChild::NonClientHitTest(POINT screen) {
  const LRESULT standard =
      ::DefWindowProcW(GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(WORD(screen.x), WORD(screen.y)));
  if (standard == HTGROWBOX || (standard >= HTLEFT && standard <= HTBOTTOMRIGHT)) return standard;
  if (!BarFitsWindow()) LayoutBar();
  const POINT inBar = InBar(screen);
  if (::PtInRect(&m_bar.barRect, inBar)) {
    const LRESULT code = CaptionBar::ToNonClientCode(m_bar.HitTest(inBar));
    // The system gets HTBORDER for the maximise button, so it does not treat that spot as a
    // standard maximise button.
    return code == HTMAXBUTTON ? HTBORDER : code;
  }
  POINT client = screen;
  ::ScreenToClient(GetHandle(), &client);
  RECT area{};
  ::GetClientRect(GetHandle(), &area);
  return ::PtInRect(&area, client) ? HTCLIENT : HTNOWHERE;
}

// Draws the whole frame into a bitmap and copies it to the window in one step, which avoids
// flicker. Order matters: background strips, then the bar, then the outline on top.
void TrevoMDIChild::PaintNonClient() {
  const HWND self = GetHandle();
  // A restore paints the frame before its WM_SIZE: the bar follows the window as it is.
  if (!BarFitsWindow()) LayoutBar();
  const int dpi = DpiY(GetMonitorDpi(self));
  RECT window{};
  ::GetWindowRect(self, &window);
  const int width = window.right - window.left, height = window.bottom - window.top;
  const bool maximised = ::IsZoomed(self) != FALSE;
  // The region is one pixel larger than the window because CreateRoundRectRgn leaves out its right
  // and bottom edge. After SetWindowRgn the system owns the region, so it is not deleted here. A
  // maximised child, or one being sized or moved, has square corners.
  const int d = CornerEllipse(dpi);
  ::SetWindowRgn(
      self,
      maximised || m_inSizeMove ? nullptr : CreateRoundRectRgn(0, 0, width + 1, height + 1, d, d),
      FALSE);
  // The MDI client repaints what lies under the window, the corners cut off included.
  if (HWND parent = ::GetParent(self)) {
    RECT under = window;
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&under), 2);
    ::InflateRect(&under, 2, 2);
    ::RedrawWindow(parent, &under, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN);
  }
  // The client rectangle in window coordinates.
  RECT client{};
  ::GetClientRect(self, &client);
  POINT origin{0, 0};
  ::ClientToScreen(self, &origin);
  ::OffsetRect(&client, origin.x - window.left, origin.y - window.top);
  HDC dc = ::GetWindowDC(self);
  if (!dc) return;
  HDC mem = ::CreateCompatibleDC(dc);
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old = ::SelectObject(mem, bitmap);
  ::SetBkMode(mem, TRANSPARENT);
  // The clip is set on the window's own DC, so the final copy skips the client area and does not
  // paint over the view.
  if (!::IsIconic(self))
    ::ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
  HBRUSH strip = CreateSolidBrush(FindCaptionColour(12));
  // The strips cover the area left, right, above and below the client rectangle. They overlap at
  // the corners, which does no harm with one solid colour.
  const RECT strips[] = {{0, 0, client.left, height},
                         {client.right, 0, width, height},
                         {0, 0, width, client.top},
                         {0, client.bottom, width, height}};
  for (const RECT &r : strips) ::FillRect(mem, &r, strip);
  ::DeleteObject(strip);
  m_bar.Paint(mem);
  // The Graphics object must end with this block, before the memory DC is copied and deleted, so
  // that its drawing is finished.
  if (!maximised) {
    Gdiplus::Graphics graphics(mem);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    const owl::TColor colour = FindCaptionColour(m_active ? 10 : 9);
    Gdiplus::Pen pen(Gdiplus::Color(255, colour.Red(), colour.Green(), colour.Blue()),
                     Gdiplus::REAL(OutlinePen(dpi)));
    Gdiplus::GraphicsPath path;
    // Four quarter arcs run clockwise from the top left, and the path joins them with straight
    // lines. The extra 1 keeps the outline inside: at width 400 and d = 16 the right arcs span 383
    // to 399, the last column.
    path.AddArc(0, 0, d, d, 180.0f, 90.0f);
    path.AddArc(width - d - 1, 0, d, d, 270.0f, 90.0f);
    path.AddArc(width - d - 1, height - d - 1, d, d, 0.0f, 90.0f);
    path.AddArc(0, height - d - 1, d, d, 90.0f, 90.0f);
    path.CloseFigure();
    graphics.DrawPath(&pen, &path);
  }
  ::BitBlt(dc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(mem);
  ::ReleaseDC(self, dc);
}

// A negative index is accepted and ignored. Otherwise the bar takes the text at once, but the
// frame is repainted only when the text changed and the window is past its creation. The wParam of
// 1 asks for the whole frame.
bool TrevoMDIChild::SetDocTitle(LPCWSTR name, int index) {
  if (index < 0) return true;
  const ZEL::String text = Trevo::docking::CaptionText(name, index);
  const bool changed = text != m_caption;
  m_caption = text;
  m_bar.captionText = text;
  if (changed && !m_creating && GetHandle()) ::SendMessageW(GetHandle(), WM_NCPAINT, 1, 0);
  return true;
}

// Makes the view's context the current MDI context. It is reached from activation and from mouse
// clicks. A condemned view is refused, since its context has already been announced as destroyed.
void TrevoMDIChild::EstablishMenuToolBarContext() {
  if (m_condemned) {
    Trevo::frames::TraceAt(u"TrevoApp", utl::trace::kLevelWarning,
                           "TrevoMDIChild::EstablishMenuToolBarContext: ignoring activation of "
                           "a condemned view");
    return;
  }
  if (!m_view || !m_view->Context()) return;
  Trace(u"TrevoContext", "TrevoMDIChild::EvMDIActivate, calling TrevoAppContext::SetMDIContext");
  TrevoAppContext::SetMDIContext(m_view->Context(), true);
}

// Handles three cases: this child becomes active, no child is active any more, or another child
// takes over, where only the base handler acts.
void TrevoMDIChild::EvMDIActivate(HWND activated, HWND deactivated) {
  Trace(u"TrevoContext", "TrevoMDIChild::EvMDIActivate: hActivated ",
        static_cast<const void *>(activated), ", hDeactivated ",
        static_cast<const void *>(deactivated));
  const HWND self = GetHandle();
  // A hidden child must not take over the menus, so its activation goes no further, not even to
  // the base handler.
  if (activated == self && !::IsWindowVisible(self)) return;
  if (activated == self) {
    EstablishMenuToolBarContext();
  } else if (!activated) {
    // With no child activated, the context falls back to the MDI context while children remain in
    // the list, and to the main frame's once it is empty.
    if (deactivated == self) ClearWindowMenu();
    if (!MDIChildList().empty())
      TrevoAppContext::RestoreMDIContext();
    else
      TrevoAppContext::RestoreFrameContext();
  }
  MDIChildMessageHandler::EvMDIActivate(activated, deactivated);
}

// Lets the view adjust the proposed rectangle or name a minimum width and height, then enforces
// that minimum. Without a view it returns false and leaves the rectangle alone.
bool TrevoMDIChild::EvSizing(uint side, owl::TRect &rect) {
  if (!m_view) return false;
  RECT proposed{rect.left, rect.top, rect.right, rect.bottom};
  int minimum[2] = {0, 0};
  SiteNotification::SizingRecord record{int(side), &proposed, minimum};
  Notify(SiteNotification::Sizing, &record);
  if ((minimum[0] > 0 || minimum[1] > 0) && side >= WMSZ_LEFT && side <= WMSZ_BOTTOMRIGHT) {
    const bool low = proposed.bottom - proposed.top < minimum[1];
    const bool narrow = proposed.right - proposed.left < minimum[0];
    const bool topEdge =
        side == WMSZ_LEFT || side == WMSZ_TOP || side == WMSZ_TOPLEFT || side == WMSZ_TOPRIGHT;
    const bool leftEdge =
        side == WMSZ_LEFT || side == WMSZ_TOP || side == WMSZ_TOPLEFT || side == WMSZ_BOTTOMLEFT;
    // The edge being dragged gives way and the opposite one stays. With a minimum width of 300,
    // dragging the right edge to 100..350 gives 100..400, while dragging the left edge to 200..400
    // gives 100..400.
    if (low) {
      if (topEdge)
        proposed.top = proposed.bottom - minimum[1];
      else
        proposed.bottom = proposed.top + minimum[1];
    }
    if (narrow) {
      if (leftEdge)
        proposed.left = proposed.right - minimum[0];
      else
        proposed.right = proposed.left + minimum[0];
    }
  }
  rect = owl::TRect(proposed.left, proposed.top, proposed.right, proposed.bottom);
  Trace(u"TrevoApp", "TrevoMDIChildBase::EvSizing");
  return true;
}

// The view fills in its limits first, so the base handler works on a structure that already holds
// them.
void TrevoMDIChild::EvGetMinMaxInfo(MINMAXINFO &info) {
  SiteNotification::MinMaxRecord record{0, &info};
  Notify(SiteNotification::MinMaxInfo, &record);
  MDIChildMessageHandler::EvGetMinMaxInfo(info);
}

void TrevoMDIChild::EvClose() {
  Trace(u"TrevoApp", "TrevoMDIChild::EvClose");
  DoClose();
}

// Hides the child when it is set to hide on close and another view is still visible; otherwise it
// goes through the base close. The handle and the client are fetched first because the object may
// be gone after that close.
void TrevoMDIChild::DoClose() {
  Trace(u"TrevoApp", "TrevoMDIChild::DoClose");
  owl::TMDIClient *client = dynamic_cast<owl::TMDIClient *>(GetParentO());
  const HWND self = GetHandle();
  if (m_hideOnClose && m_view && !m_view->IsLastVisibleView()) {
    // A maximised child is restored before it is hidden, and the maximised state passes to the
    // child that is active afterwards.
    if (::IsZoomed(self)) {
      ::ShowWindow(self, SW_RESTORE);
      ::ShowWindow(self, SW_HIDE);
      if (owl::TMDIChild *next = client ? client->GetActiveMDIChild() : nullptr)
        if (next->GetHandle() && next->GetHandle() != self)
          ::ShowWindow(next->GetHandle(), SW_SHOWMAXIMIZED);
    } else {
      ::ShowWindow(self, SW_HIDE);
    }
    m_view->SetHidden(true);
    ReactivateActiveChild(client, self);
    return;
  }
  // The close may delete this window: nothing of it is used afterwards.
  MDIChildMessageHandler::EvClose();
  ReactivateActiveChild(client, self);
}

// A close by command, or of the last visible view, is not recorded.
void TrevoMDIChild::RecordClose() {
  if (IsClosedByCommand() || (m_view && m_view->IsLastVisibleView())) return;
  MDIChildMessageHandler::RecordClose();
}

uint64_t TrevoMDIChild::GetWindowId() {
  if (!m_view || IsDestroyed()) return 0;
  return Trevo::docking::WindowIdOf(m_view);
}

// The close is recorded and the context's end announced while the window still exists. A condemned
// child skips the announcement, because ViewIsCondemned has already made it.
void TrevoMDIChild::CloseWindow(int retVal) {
  if (!CanClose()) return;
  RecordClose();
  if (!m_condemned)
    if (IDocView *context = FindContext(this)) TrevoAppContext::ContextDestroyed(context);
  ShutDownWindow(retVal);
}

// Gives the menus a valid context after a close by sending the active child its activation again.
// It touches no member of the object it is called on, as DoClose calls it when that object may
// already be deleted. The closed window is known by its handle alone.
void TrevoMDIChild::ReactivateActiveChild(owl::TMDIClient *client, HWND closed) {
  if (!client) return;
  auto *active = dynamic_cast<TrevoMDIChild *>(client->GetActiveMDIChild());
  if (!active || !active->GetHandle() || active->GetHandle() == closed || active->m_condemned ||
      !::IsWindowVisible(active->GetHandle()) || !TrevoAppContext::IsViewSiteVisible(active))
    return;
  // If the current context belongs to another visible site, such as a floating frame, it is kept
  // and nothing is sent.
  if (AbstractViewSite *current = TrevoAppContext::GetCurrentSite()) {
    HWND w = current->GetWindow();
    if (w && w != closed && ::IsWindowVisible(w) && TrevoAppContext::IsViewSiteVisible(current))
      return;
  }
  ::SendMessageW(active->GetHandle(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(closed),
                 reinterpret_cast<LPARAM>(active->GetHandle()));
}

// Cuts the child off from a view that is about to end, but keeps m_view. Setting m_condemned
// before ContextDestroyed means that activations arriving during that call are already refused.
void TrevoMDIChild::ViewIsCondemned(HostedView *view) {
  Trace(u"TrevoApp", "TrevoMDIChild::ViewIsCondemned");
  if (m_documentHandler) {
    if (IMessageHandler *own = ProxyHandler()) own->RemoveHandler(m_documentHandler);
    m_documentHandler.Release();
  }
  m_condemned = true;
  SetViewCondemned(true);
  if (view && view->Context()) TrevoAppContext::ContextDestroyed(view->Context());
}

bool TrevoMDIChild::Holds(const TrevoView &view) const {
  return m_view && m_view->ExtensionView() && m_view->ExtensionView() == &view;
}

void TrevoMDIChild::ViewIsCondemned(TrevoView &view) {
  if (Holds(view) && !m_condemned) ViewIsCondemned(m_view);
}

// After this the child holds no pointer to the view. If the view was not condemned beforehand,
// that step is made up first, while m_view can still supply the context.
void TrevoMDIChild::ViewDeleted(TrevoView &view) {
  if (!Holds(view)) return;
  if (!m_condemned) ViewIsCondemned(m_view);
  // The view's handler still lives: the child leaves it now.
  DetachFromParent();
  SetTarget(nullptr, false);
  m_view = nullptr;
}

// Only the place in the handler tree and the message target go. m_view stays set, so title and
// context remain available.
void TrevoMDIChild::ViewLeavesDocument(TrevoView &view) {
  if (!Holds(view)) return;
  DetachFromParent();
  SetTarget(nullptr, false);
}

void TrevoMDIChild::CmShowWindow() { Trevo::docking::ShowViewFrame(GetHandle(), m_view); }

HRESULT TrevoMDIChild::OnShowWindowCommand() {
  CmShowWindow();
  return S_OK;
}

HRESULT TrevoMDIChild::CeShowWindow(IVEKCommandEnabler *enabler) {
  return Trevo::docking::AlwaysEnabled(enabler);
}

// clang-format off
VEK_BEGIN_EVENT_TABLE(TrevoMDIChild, MDIChildMessageHandler)
  VEKCommandRow<&TrevoMDIChild::OnShowWindowCommand>(VEKConstId<kWindowMenuShowCommand>),
  VEKEnableRow<&TrevoMDIChild::CeShowWindow>(VEKConstId<kWindowMenuShowCommand>),
VEK_END_EVENT_TABLE(TrevoMDIChild, MDIChildMessageHandler)
    // clang-format on

    owl::TResult TrevoMDIChild::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  // Cases that return decide the message themselves; those that break go on to the base class at
  // the end.
  switch (msg) {
    // A click inside the child that is already active brings no WM_MDIACTIVATE, so the context is
    // set here as well.
    case WM_MOUSEACTIVATE:
      EstablishMenuToolBarContext();
      break;
    case WM_ENTERSIZEMOVE: {
      Trace(u"TrevoApp", "TrevoMDIChildBase::EvEnterSizeMove");
      // While this is set, PaintNonClient leaves the window without its rounded region.
      m_inSizeMove = true;
      int zero = 0;
      Notify(SiteNotification::EnterSizeMove, &zero);
      break;
    }
    case WM_EXITSIZEMOVE: {
      Trace(u"TrevoApp", "TrevoMDIChildBase::EvExitSizeMove");
      PlacementExitSizeMove();
      m_inSizeMove = false;
      int zero = 0;
      Notify(SiteNotification::ExitSizeMove, &zero);
      // The flag is cleared before this redraw, so the frame is painted with its rounded corners
      // again. The count covers all live children, not just this one.
      if (LiveChildren().redrawAfterSizing > 0 && GetHandle())
        ::RedrawWindow(GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
      break;
    }
    case WM_NCACTIVATE: {
      Trace(u"TrevoNCActivate", "TrevoMDIChild::EvNCActivate: active = ", p1 ? 1 : 0);
      // Set before the redraw below, because PaintNonClient picks the outline colour by it.
      m_active = p1 != 0;
      int state = m_active ? 1 : 0;
      Notify(SiteNotification::NcActivate, &state);
      // Passed on with lParam -1: the default handling would paint the standard caption
      // over the child's own; the child paints its frame in its new state itself.
      const owl::TResult result = MDIChildMessageHandler::WindowProc(msg, p1, owl::TParam2(-1));
      if (GetHandle() && ::IsWindowVisible(GetHandle()))
        ::RedrawWindow(GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
      return result;
    }
    // Swallowed here, since the default handling would pass it on to the parent window.
    case WM_CONTEXTMENU:
      return 0;
    case Trevo::docking::kFloatMessage:
      return EvFloatRequest();
    case WM_NCRBUTTONUP:
      if (p1 == HTCAPTION) {
        CaptionMenu(POINT{GET_X_LPARAM(p2), GET_Y_LPARAM(p2)});
        return 0;
      }
      break;
    case WM_COMMAND:
      // A null p2 means the command does not come from a control, so a control in the view with
      // the same id is not mistaken for the float button.
      if (LOWORD(p1) == Trevo::docking::kDockFloatCommand && !p2) {
        Trace(u"TrevoApp", "TrevoMDIChild::EvCommandFloat - User clicked float button");
        RequestFloat();
        return 0;
      }
      break;
    case WM_NCCALCSIZE:
      if (p2) {
        RECT *proposed =
            p1 ? &reinterpret_cast<NCCALCSIZE_PARAMS *>(p2)->rgrc[0] : reinterpret_cast<RECT *>(p2);
        // The base class may keep its own state from this message, but its rectangle is thrown
        // away: CalcNonClient has to start from the full window rectangle.
        const RECT saved = *proposed;
        MDIChildMessageHandler::WindowProc(msg, p1, p2);
        *proposed = saved;
        CalcNonClient(*proposed);
        return 0;
      }
      break;
    case WM_NCHITTEST:
      return NonClientHitTest(POINT{GET_X_LPARAM(p2), GET_Y_LPARAM(p2)});
    case WM_NCPAINT:
      PaintNonClient();
      return 0;
    case WM_SIZE: {
      const owl::TResult result = MDIChildMessageHandler::WindowProc(msg, p1, p2);
      // The order counts: filling the client can change the window size again, and the bar must be
      // laid out for the final width.
      if (p1 == SIZE_MAXIMIZED) FillMDIClient();
      LayoutBar();
      return result;
    }
    case WM_NCLBUTTONDOWN:
      // The bar lies in window coordinates.
      if (m_bar.OnNcLButtonDown(InBar(POINT{GET_X_LPARAM(p2), GET_Y_LPARAM(p2)}), int(p1)))
        return 0;
      break;
    case WM_NCLBUTTONUP:
      m_bar.OnLButtonUp(InBar(POINT{GET_X_LPARAM(p2), GET_Y_LPARAM(p2)}));
      break;
    case WM_NCMOUSEMOVE:
      m_bar.OnNcMouseMove(InBar(POINT{GET_X_LPARAM(p2), GET_Y_LPARAM(p2)}));
      break;
    case WM_SYSCOMMAND:
      Trace(u"TrevoContext", "TrevoMDIChild::EvSysCommand cmdType = ", DWORD(p1));
      // The system uses the low four bits of the command itself, so they are masked off before
      // comparing: 0xF063 counts as SC_CLOSE, 0xF060.
      if ((p1 & 0xFFF0) == Trevo::docking::kSysMenuFloat) {
        Trace(u"TrevoContext", "TrevoMDIChild::EvSysCommand - kMenuSysMenuFloat");
        RequestFloat();
        return 0;
      }
      PlacementSysCommand(DWORD(p1));
      if ((p1 & 0xFFF0) == SC_CLOSE) {
        // Returns straight afterwards, because DoClose may have deleted this object.
        DoClose();
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGED: {
      const owl::TResult result = MDIChildMessageHandler::WindowProc(msg, p1, p2);
      if (p2) PlacementWindowPosChanged(*reinterpret_cast<const WINDOWPOS *>(p2));
      return result;
    }
    default:
      break;
  }
  return MDIChildMessageHandler::WindowProc(msg, p1, p2);
}

// ---------------------------------------------------------------------------------------
// Floating

bool TrevoMDIChild::AcceptsMessage(IMessage *message) {
  // Without a linked view handler the MDI child's version is bypassed and the plain event handler
  // decides.
  if (LinkedViewHandler()) return MDIChildMessageHandler::AcceptsMessage(message);
  return VEKCppEventHandler::AcceptsMessage(message);
}

owl::TResult TrevoMDIChild::EvFloatRequest() {
  FloatWindow(true);
  return 0;
}

// Only announces the wish to float, with the present window rectangle; the view is not moved here.
// Nothing happens without a window or a valid id.
void TrevoMDIChild::RequestFloat() {
  const VEKPlacement::WindowId id = Id();
  if (!GetHandle() || !id.IsValid()) return;
  RECT rect{};
  ::GetWindowRect(GetHandle(), &rect);
  Announce({VEKPlacement::PositionWindowEx, id, rect, 2,
            Trevo::docking::kPositionMessageFlags | Trevo::docking::kRequestFlags});
}

// Only a change to floating acts. The message is posted, not sent, so the caller finishes its work
// before FloatWindow destroys this child.
void TrevoMDIChild::SetFloatState(bool floating) {
  Trace(u"TrevoApp", "TrevoMDIChild::SetFloatState (", static_cast<const void *>(GetHandle()),
        ") - float = ", floating ? 1 : 0);
  if (!floating) return;
  // The child's own closing moves are not reported.
  SetEnabled(false);
  ::PostMessageW(GetHandle(), Trevo::docking::kFloatMessage, 0, 0);
}

void TrevoMDIChild::CaptionMenu(POINT screen) {
  if (Trevo::docking::CaptionMenuChosen(GetHandle(), screen, u"Float Window")) RequestFloat();
}

// Moves the view into a new floating frame of the same size and ends this child. The view is
// detached first, then the frame is built around it, and only then is the MDI window destroyed.
// Returns null when nothing can move.
class FrameViewSite *TrevoMDIChild::FloatWindow(bool restorePosition) {
  Trace(u"TrevoApp", "TrevoMDIChild::FloatWindow");
  // Held until the method returns, so it also spans the message pumping and the activation of the
  // new frame.
  TrevoAppContext::CommandContextLock lock;
  const HWND self = GetHandle();
  RECT rect{};
  if (self) ::GetWindowRect(self, &rect);
  HostedView *view = m_view;
  if (!view || !view->Window() || m_condemned || !self) {
    // Nothing moves: the child goes on reporting its moves.
    SetEnabled(true);
    return nullptr;
  }
  owl::TMDIClient *client = dynamic_cast<owl::TMDIClient *>(GetParentO());
  owl::TApplication *app = GetApplication();
  owl::TWindow *main = app ? app->GetMainWindow() : nullptr;
  if (!main)
    if (TrevoAppMainFrameWindow *frame = TrevoAppContext::GetMainFrame())
      main = owl::TWindow::GetWindowPtr(frame->GetWindow());
  // The view leaves the child: it goes with its context and its place in the handler tree.
  SetClientWindow(nullptr);
  if (IDocView *context = view->Context()) TrevoAppContext::RemoveContext(context);
  if (TrevoExtensionView *host = view->ExtensionView())
    if (host->SiteLink() == this) host->SetSiteLink(nullptr);
  DetachFromParent();
  SetTarget(nullptr, false);
  // From here the child has no view, so its destructor and any message still arriving leave alone
  // the view that now belongs to the frame.
  m_view = nullptr;
  auto *frame = new class FrameViewSite(main, view, nullptr, nullptr, m_hideOnClose, false);
  // The bar's buttons stay off until the end, so a click delivered by the pumping below cannot
  // dock or close a half-finished frame.
  frame->Bar().buttonsEnabled = false;
  frame->SetRestorePosition(restorePosition);
  frame->Attr.X = rect.left;
  frame->Attr.Y = rect.top;
  frame->Attr.W = rect.right - rect.left;
  frame->Attr.H = rect.bottom - rect.top;
  if (frame->Create()) ::ShowWindow(frame->GetHandle(), SW_SHOW);
  if (client && client->GetHandle()) {
    // Windows are listed from the top of the Z order, so the first visible sibling is the one
    // lying directly under the user's eyes. It is activated before this window is destroyed.
    for (HWND w = ::GetWindow(client->GetHandle(), GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
      if (w != self && ::IsWindowVisible(w)) {
        ::SendMessageW(client->GetHandle(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w), 0);
        break;
      }
    ::SendMessageW(client->GetHandle(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(self), 0);
  }
  if (app) {
    // Deletion is left to the application, and pumping may carry it out. The code after this
    // therefore uses only locals and no member.
    app->Condemn(this);
    app->PumpWaitingMessages();
  }
  Trace(u"TrevoContext", "TrevoMDIChild::FloatWindow - calling ActvateView on floating frame");
  frame->HandleOnActivate();
  frame->Bar().buttonsEnabled = true;
  // Without an application nothing deletes the child later: it goes now, touched no more.
  if (!app) delete this;
  return frame;
}
