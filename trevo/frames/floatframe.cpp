/*
 * Implements the floating frame of a view, with its own caption strip drawn in the client area,
 * and the main frame's handling of such frames as a group. A dock request announces the docked
 * place through the document's handler tree; kDockMessage then hands the view to a dock target,
 * after which the empty frame closes itself. A refused dock puts context, registration and
 * position reporting back. The group functions find frames again by window handle, because a frame
 * can disappear while they run. They also share one record of disabled frames and its mouse hook.
 */
#include "trevo/frames/floatframe.h"

#include <algorithm>

#include "controls/ui/monitordpi.h"
#include "framework/commands/commands.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/objects.h"
#include "platform/kernel/error.h"
#include "platform/owl/app/applicat.h"
#include "platform/owl/gdi/dc.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/win/geometry.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "trevo/views/frametrace.h"
#include "vekexe/captioncolours.h"
#include "vekexe/topborder.h"

using Trevo::frames::Trace;
using Trevo::frames::TraceAt;
namespace docking = Trevo::docking;
using Trevo::docking::AbstractDockSource;
using Trevo::docking::AbstractDockTarget;

namespace {

const char *ActivationName(UINT state) {
  switch (state) {
    case WA_INACTIVE:
      return "WA_INACTIVE";
    case WA_ACTIVE:
      return "WA_ACTIVE";
    case WA_CLICKACTIVE:
      return "WA_CLICKACTIVE";
    default:
      return "Unknown";
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The shared frame part

FrameViewSiteBase::FrameViewSiteBase(owl::TWindow *viewWindow)
    : owl::TDecoratedFrame(nullptr, nullptr, viewWindow) {
  // Paired with the call in the destructor. CloseWindow and CloseFrame also unregister, and
  // HandOver registers again after a refused dock.
  RegisterFrameWindow(this);
}

FrameViewSiteBase::~FrameViewSiteBase() {
  Trace(u"TrevoDtors", "FrameViewSiteBase::~FrameViewSiteBase", " - enter");
  UnRegisterFrameWindow(this);
  Trace(u"TrevoDtors", "FrameViewSiteBase::~FrameViewSiteBase", " - exit");
}

void FrameViewSiteBase::SetupWindow() {
  Trace(u"TrevoAppUICreate", "FrameViewSiteBase::SetupWindow - enter");
  owl::TDecoratedFrame::SetupWindow();
  SetIcon(GetModule(), owl::TResId(kFrameIcon));
  SetIconSm(GetModule(), owl::TResId(kFrameIcon));
  const MARGINS margins{0, 0, 1, 0};
  // The margin is one pixel at the top. The SWP_FRAMECHANGED call that follows makes Windows send
  // WM_NCCALCSIZE again, where WindowProc extends the client area over the caption.
  DwmExtendFrameIntoClientArea(GetHandle(), &margins);
  ::SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  const DWORD round = DWMWCP_ROUND;
  DwmSetWindowAttribute(GetHandle(), DWMWA_WINDOW_CORNER_PREFERENCE, &round, sizeof round);
  UpdateDwmBorderColour();
  // The bar needs the window handle, which exists only from this point on.
  m_bar.SetWindow(GetHandle());
  m_bar.commandWindow = GetHandle();
  // A click on the dock button comes back as its command.
  if (owlwidgets::ButtonBase *dock = m_bar.DockOrFloatButton()) dock->target = GetHandle();
  Trace(u"TrevoAppUICreate", "FrameViewSiteBase::SetupWindow - exit");
}

void FrameViewSiteBase::UpdateDwmBorderColour() {
  if (!GetHandle()) return;
  const COLORREF colour = FindCaptionColour(m_active ? 10 : 9);
  const HRESULT hr = DwmSetWindowAttribute(GetHandle(), DWMWA_BORDER_COLOR, &colour, sizeof colour);
  // Windows releases that do not know this attribute answer E_INVALIDARG, so that case is traced
  // as information and other failures as warnings.
  if (hr == E_INVALIDARG)
    Trace(u"TrevoApp",
          "FrameViewSiteBase::UpdateDwmBorderColour: DWM border colour is not supported");
  else if (FAILED(hr))
    TraceAt(u"TrevoApp", utl::trace::kLevelWarning,
            "FrameViewSiteBase::UpdateDwmBorderColour: DwmSetWindowAttribute failed, HRESULT = ",
            static_cast<long>(hr));
}

void FrameViewSiteBase::Layout() {
  owl::TDecoratedFrame::Layout();
  // The client may still be a child of another window while a view is being moved; it is placed
  // only once this frame is its parent.
  if (!GetHandle() || !ClientWnd || !ClientWnd->GetHandle() ||
      ::GetParent(ClientWnd->GetHandle()) != GetHandle())
    return;
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  // Keeps the top from passing the bottom: with a client area 20 high and a strip of 32, the view
  // gets height 0 rather than a negative one.
  client.top = std::min<LONG>(client.bottom, client.top + m_captionHeight);
  ::SetWindowPos(ClientWnd->GetHandle(), nullptr, client.left, client.top,
                 client.right - client.left, client.bottom - client.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void FrameViewSiteBase::EvSize(owl::uint sizeType, const owl::TSize &size) {
  // A minimised frame keeps its last strip geometry. Otherwise height and rectangle are set before
  // the base handler runs, because Layout reads the height.
  if (sizeType != SIZE_MINIMIZED) {
    m_clientWidth = size.cx;
    m_captionHeight = StripHeight();
    m_captionRect = RECT{0, 0, m_clientWidth, m_captionHeight};
    m_bar.SetRect(m_captionRect);
    m_bar.Layout(m_captionRect);
  }
  // The layout places the client under the strip.
  owl::TDecoratedFrame::EvSize(sizeType, size);
  if (sizeType == SIZE_MINIMIZED) return;
  ::InvalidateRect(GetHandle(), &m_captionRect, FALSE);
  // Repaints frame and children at once after a normal resize; a maximised frame waits for
  // ordinary painting.
  if (sizeType == SIZE_RESTORED)
    ::RedrawWindow(GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void FrameViewSiteBase::Paint(owl::TDC &dc, bool erase, owl::TRect &rect) {
  if (m_captionRect.right > m_captionRect.left && m_captionRect.bottom > m_captionRect.top) {
    const int w = m_captionRect.right - m_captionRect.left;
    const int h = m_captionRect.bottom - m_captionRect.top;
    HDC target = dc.GetHDC();
    // The strip is drawn into a memory bitmap and copied in one step to avoid flicker. The old
    // bitmap is selected back before the new one is deleted, because a bitmap cannot be deleted
    // while it is selected into a device context.
    HDC mem = ::CreateCompatibleDC(target);
    HBITMAP bitmap = ::CreateCompatibleBitmap(target, w, h);
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    HBRUSH strip = CreateSolidBrush(FindCaptionColour(12));
    const RECT all{0, 0, w, h};
    ::FillRect(mem, &all, strip);
    ::DeleteObject(strip);
    m_bar.Paint(mem);
    ::BitBlt(target, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(mem);
  }
  owl::TDecoratedFrame::Paint(dc, erase, rect);
}

// Gives points in the strip the meaning of caption parts. Windows sees the strip as client area,
// so without this the frame could not be dragged or sized by its top edge.
LRESULT FrameViewSiteBase::StripHitTest(POINT screen, LRESULT standard) {
  if (standard != HTNOWHERE && standard != HTCLIENT) return standard;
  POINT p = screen;
  ::ScreenToClient(GetHandle(), &p);
  if (p.y >= m_captionHeight) return standard;
  // A maximised frame has no sizing edges, so its top row goes straight to the buttons and the
  // caption.
  if (!::IsZoomed(GetHandle())) {
    const UINT dpi = GetDpiForWindow(GetHandle());
    const int b =
        GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi) + GetSystemMetricsForDpi(SM_CYFRAME, dpi);
    // The corners reach further than the border: at 96 dpi the zone is 14 pixels, at 144 dpi 21,
    // and never less than the border. With a border of 8 at 96 dpi, the point (10, 12) is a corner
    // while (100, 12) goes on to the bar.
    const int g = std::max(MulDiv(14, int(dpi), 96), b);
    if (p.y < g && p.x < g) return HTTOPLEFT;
    if (p.y < g && p.x >= m_clientWidth - g) return HTTOPRIGHT;
    if (p.y < b) return HTTOP;
  }
  const int code = m_bar.HitTest(p);
  if (code != CaptionHit::Nothing) return CaptionBar::ToNonClientCode(code);
  return HTCAPTION;
}

owl::TResult FrameViewSiteBase::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (msg == WM_NCCALCSIZE && p1 && p2) {
    auto *params = reinterpret_cast<NCCALCSIZE_PARAMS *>(p2);
    // On entry rgrc[0] is the new window rectangle, and the base call overwrites it with the
    // client rectangle. The copy lets the client area be extended upwards from the window's own
    // edge.
    const RECT kept = params->rgrc[0];
    owl::TDecoratedFrame::WindowProc(msg, p1, p2);
    const LONG_PTR style = ::GetWindowLongPtrW(GetHandle(), GWL_STYLE);
    // WS_CAPTION consists of two bits, so both are compared. The full-screen style has neither,
    // and the standard client area stays.
    if (!::IsIconic(GetHandle()) && (style & WS_CAPTION) == WS_CAPTION)
      ExtendClientOverCaption(GetHandle(), kept, params->rgrc[0]);
    return 0;
  }
  return owl::TDecoratedFrame::WindowProc(msg, p1, p2);
}

void FrameViewSiteBase::ActivateStrip(bool active) {
  // Set first, since the border colour is chosen from it.
  m_active = active;
  UpdateDwmBorderColour();
  if (GetHandle()) ::InvalidateRect(GetHandle(), &m_captionRect, FALSE);
}

// ---------------------------------------------------------------------------------------
// The floating view frame

FrameViewSite::FrameViewSite(owl::TWindow *mainFrame, HostedView *view, IUnknown *app,
                             IUnknown *viewInterface, bool hideOnClose, bool createHidden)
    : FrameViewSiteBase(view ? view->Window() : nullptr),
      ViewSite(app),
      zeltest::PersistantWnd(nullptr, nullptr, VEKPlacement::Floating),
      m_mainFrame(mainFrame),
      m_view(view),
      m_viewInterface(viewInterface),
      m_hideOnClose(hideOnClose),
      m_createHidden(createHidden) {
  Trace(u"TrevoCtors", "FrameViewSite::FrameViewSite", " - enter");
  owl::TWindow *window = view ? view->Window() : nullptr;
  // Remembered here because SetupWindow must move an existing view window into the frame; by then
  // the handle alone would not tell whether it came from elsewhere.
  m_viewExisted = window && window->GetHandle();
  if (m_viewExisted)
    Trace(u"TrevoApp",
          "FrameViewSite::FrameViewSite, creating FrameViewSite with a client which has a valid "
          "window handle - docking?");
  SetFlag(owl::wfDeleteOnClose);
  Attr.X = 50;
  Attr.Y = 50;
  Attr.W = 1000;
  Attr.H = 800;
  // There is no minimise box. SetupWindow also removes the system-menu command and SysCommand
  // swallows SC_MINIMIZE.
  Attr.Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX |
               WS_CLIPCHILDREN | (createHidden ? 0 : WS_VISIBLE);
  if (view && view->Context()) TrevoAppContext::Associate(this, view->Context(), view->Title());
  if (TrevoExtensionView *host = view ? view->ExtensionView() : nullptr) host->SetSiteLink(this);
  // The node joined here is left again through LeaveViewTree. The target set by the join is not
  // counted, so the frame must let go of it before the document deletes its handlers.
  m_parent = docking::JoinViewTree(*this, view);
  Trace(u"TrevoCtors", "FrameViewSite::FrameViewSite", " - exit");
}

FrameViewSite::~FrameViewSite() {
  Trace(u"TrevoDtors", "FrameViewSite::~FrameViewSite", " - enter");
  Trace(u"TrevoShutdown", "FrameViewSite::~FrameViewSite");
  // The link is cleared only while it still names this frame; another site may have taken the view
  // over.
  if (TrevoExtensionView *host = m_view ? m_view->ExtensionView() : nullptr)
    if (host->SiteLink() == this) host->SetSiteLink(nullptr);
  DestroySite();
  if (IDocView *context = FindContext(this)) TrevoAppContext::RemoveContext(context);
  LeaveViewTree();
  owl::TWindow::Destroy(2);
  Trace(u"TrevoDtors", "FrameViewSite::~FrameViewSite", " - exit");
}

void FrameViewSite::LeaveViewTree() {
  DetachFromParent();
  SetTarget(nullptr, false);
}

// Compares addresses, so the departure of another view of the same document is ignored.
void FrameViewSite::ViewLeavesDocument(TrevoView &view) {
  if (m_view && m_view->ExtensionView() == &view) LeaveViewTree();
}

ZEL::String FrameViewSite::GetSiteName() { return m_view ? m_view->Title() : ZEL::String(); }

IDocView *FrameViewSite::GetDocView() { return m_view ? m_view->Context() : nullptr; }

// The site decides; the window classes among the bases are not asked.
bool FrameViewSite::CanClose() { return ViewSite::CanClose(); }

void FrameViewSite::ReleaseView() {
  m_viewInterface.Release();
  m_view = nullptr;
  DestroySite();
}

owl::TDocument *FrameViewSite::GetDocument() { return m_view ? m_view->Document() : nullptr; }

TrevoExtensionView *FrameViewSite::GetExtensionView() {
  return m_view ? m_view->ExtensionView() : nullptr;
}

// Gives 0 once the view is gone or the site destroyed; SendDockMessage tests the id before
// announcing anything.
uint64_t FrameViewSite::GetWindowId() {
  if (!m_view || IsDestroyed()) return 0;
  return Trevo::docking::WindowIdOf(m_view);
}

HWND FrameViewSite::MdiClient() const {
  TrevoAppMainFrameWindow *main = TrevoAppContext::GetMainFrame();
  return main ? main->GetClientWindowHandle() : nullptr;
}

// A condemned view gets no further notifications, although the pointer is kept until ViewDeleted.
void FrameViewSite::Notify(DWORD id, void *record) {
  if (m_view && !m_condemned) m_view->Notify(id, record);
}

// First of two steps in losing a view: context and interface go now, while m_view stays so that
// ViewDeleted can still recognise the view. A second call does nothing.
void FrameViewSite::ViewIsCondemned(TrevoView &view) {
  if (!m_view || m_view->ExtensionView() != &view || m_condemned) return;
  m_condemned = true;
  SetViewCondemned(true);
  if (IDocView *context = m_view->Context()) TrevoAppContext::RemoveContext(context);
  m_viewInterface.Release();
}

void FrameViewSite::ViewDeleted(TrevoView &view) {
  if (!m_view || m_view->ExtensionView() != &view) return;
  // A view deleted without notice first goes through the condemned step, so the context is removed
  // either way.
  if (!m_condemned) ViewIsCondemned(view);
  // The view's handler still lives: the frame leaves it now.
  LeaveViewTree();
  m_view = nullptr;
}

bool FrameViewSite::Create() {
  Trace(u"TrevoApp", "Create");
  // While this is set, SetDocTitle does not invalidate the strip; one invalidation after creation
  // replaces those.
  m_creating = true;
  const bool created = FrameViewSiteBase::Create();
  m_creating = false;
  if (created) ::InvalidateRect(GetHandle(), &m_captionRect, FALSE);
  return created;
}

void FrameViewSite::SetupWindow() {
  Trace(u"TrevoAppUICreate", "FrameViewSite::SetupWindow - enter");
  FrameViewSiteBase::SetupWindow();
  const HWND self = GetHandle();
  // For a top-level window GWLP_HWNDPARENT sets the owner, not a parent. Owned by the main frame,
  // the floating frame stays above it and is hidden when it is minimised.
  const HWND main = m_mainFrame ? m_mainFrame->GetHandle() : nullptr;
  ::SetWindowLongPtrW(self, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(main));
  owl::TWindow *window = m_view ? m_view->Window() : nullptr;
  const HWND view = window ? window->GetHandle() : nullptr;
  // Tool windows that the main frame held for this view now follow the floating frame.
  if (self && main && view) docking::ReownToolWindows(self, main, view);
  // The stored position is applied before the client area is measured below, so an existing view
  // is sized for the final frame.
  if (m_restorePosition) Position(m_view ? m_view->WindowStateStore() : nullptr);
  UpdateWindowMenu();
  if (m_viewExisted && view) {
    // No WM_SIZE may have set the strip height yet; with 0 the view would cover the strip.
    if (m_captionHeight == 0) m_captionHeight = StripHeight();
    RECT client{};
    ::GetClientRect(self, &client);
    client.top = std::min<LONG>(client.bottom, client.top + m_captionHeight);
    window->SetDocTitle(nullptr, 0);
    if (::GetParent(view) != self) ::SetParent(view, self);
    ::SetWindowPos(view, nullptr, client.left, client.top, client.right - client.left,
                   client.bottom - client.top, SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    ::UpdateWindow(view);
  }
  // Dock goes to position 0 and the separator to position 1, ahead of the standard commands. The
  // choice comes back to SysCommand as WM_SYSCOMMAND.
  if (HMENU system = ::GetSystemMenu(self, FALSE)) {
    if (!::DeleteMenu(system, SC_MINIMIZE, MF_BYCOMMAND))
      Trace(u"TrevoApp",
            "FrameViewSite::SetupWindow - failed to remove the system-menu Minimize command");
    ::InsertMenuW(system, 0, MF_BYPOSITION | MF_STRING, docking::kSysMenuDock, u"Dock");
    ::InsertMenuW(system, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  }
  Trace(u"TrevoAppUICreate", "FrameViewSite::SetupWindow - exit");
}

bool FrameViewSite::SetDocTitle(LPCWSTR name, int index) {
  // A negative index leaves the caption as it is but still counts as handled.
  if (index < 0) return true;
  const ZEL::String text = Trevo::docking::CaptionText(name, index);
  // The window text is set each time, but the strip is redrawn only for a different caption.
  const bool changed = text != m_caption;
  m_caption = text;
  m_bar.captionText = text;
  if (GetHandle()) ::SetWindowTextW(GetHandle(), text.c_str());
  if (changed && !m_creating && GetHandle()) ::InvalidateRect(GetHandle(), &m_captionRect, FALSE);
  return true;
}

bool FrameViewSite::PreProcessMsg(MSG &msg) {
  // The main frame's accelerators and keys work while a floating frame is active.
  if (m_mainFrame && m_mainFrame->GetHandle() && m_mainFrame->PreProcessMsg(msg)) return true;
  return FrameViewSiteBase::PreProcessMsg(msg);
}

void FrameViewSite::HandleOnActivate() {
  Trace(u"TrevoContext", "FrameViewSite::HandleOnActivate", " - enter");
  SetActiveSite();
  Trace(u"TrevoContext", "FrameViewSite::HandleOnActivate", " - exit");
}

void FrameViewSite::DoClose() {
  Trace(u"TrevoApp", "FrameViewSite::DoClose");
  // Three outcomes: the last visible view closes for real; another view with m_hideOnClose set is
  // only hidden and marked so; any other view has its close recorded and then closes for real.
  if (m_view && !m_view->IsLastVisibleView()) {
    RecordClose();
    if (m_hideOnClose) {
      ::ShowWindow(GetHandle(), SW_HIDE);
      m_view->SetHidden(true);
      // Hiding gives up the active context, so another floating frame is tried first and an MDI
      // child only when that fails.
      if (!TrevoAppContext::RestoreFrameContext()) TrevoAppContext::RestoreMDIContext();
      return;
    }
  }
  // Stops WM_NCACTIVATE from making this frame's context active again while the window is going
  // away.
  m_closing = true;
  owl::TWindow::EvClose();
}

void FrameViewSite::CloseWindow(int retVal) {
  Trace(u"TrevoShutdown", "FrameViewSite::CloseWindow");
  // A refusal leaves registration, context and view interface untouched, so the frame can go on
  // working.
  if (!CanClose()) return;
  UnRegisterFrameWindow(this);
  if (IDocView *context = FindContext(this)) TrevoAppContext::ContextDestroyed(context);
  m_viewInterface.Release();
  owl::TWindow::CloseWindow(retVal);
}

void FrameViewSite::CloseFrame() {
  // The closing steps run once; a repeated call returns here.
  if (m_closed) return;
  Trace(u"TrevoShutdown", "FrameViewSite::CloseFrame - enter");
  UnRegisterFrameWindow(this);
  if (IDocView *context = FindContext(this)) TrevoAppContext::ContextDestroyed(context);
  if (m_view && m_view->Context()) m_view->Context()->Close();
  // Hands the frame to the application for deletion instead of deleting it inside its own method.
  // The client window is then detached, so that the frame no longer holds the view's window.
  if (owl::TApplication *app = GetApplication()) app->Condemn(this);
  SetClientWindow(nullptr);
  DestroySite();
  m_closed = true;
  Trace(u"TrevoShutdown", "FrameViewSite::CloseFrame - exit");
}

// Takes the main frame's ownership away for the time of a move loop and gives it back. The flag
// changes only when the call succeeds, so IsOwnerSuspended reflects what was done and a repeated
// request has no effect.
void FrameViewSite::SuspendMainFrameOwner(bool suspend) {
  const HWND self = GetHandle();
  if (!self || suspend == m_ownerSuspended) return;
  const HWND main = m_mainFrame ? m_mainFrame->GetHandle() : nullptr;
  const HWND owner = ::GetWindow(self, GW_OWNER);
  // Only ownership by the main frame is suspended; a frame with another owner stays as it is.
  if (suspend && owner != main) return;
  // An owner that appeared during the suspension is kept rather than overwritten.
  if (!suspend && owner) {
    TraceAt(u"TrevoApp", utl::trace::kLevelWarning,
            "FrameViewSite::SuspendMainFrameOwner: cannot restore ownership because the owner "
            "changed");
    return;
  }
  ::SetLastError(0);
  const LONG_PTR result = ::SetWindowLongPtrW(self, GWLP_HWNDPARENT,
                                              reinterpret_cast<LONG_PTR>(suspend ? nullptr : main));
  // The call returns the previous owner, which is 0 when there was none. Zero is therefore a
  // failure only together with an error code, which is why the last error was cleared beforehand.
  if (result == 0 && ::GetLastError() != 0) {
    TraceAt(u"TrevoApp", utl::trace::kLevelWarning,
            "FrameViewSite::SuspendMainFrameOwner: SetWindowLongPtr failed, error = ",
            ::GetLastError());
    return;
  }
  m_ownerSuspended = suspend;
}

void FrameViewSite::SetFullScreen() {
  Trace(u"TrevoApp", "FrameViewSite::SetFullScreen");
  // A second request must not save the full-screen style and rectangle over the normal ones.
  if (m_fullScreen) return;
  const HWND self = GetHandle();
  if (!self) return;
  m_fullScreen = true;
  m_savedStyle = DWORD(::GetWindowLongPtrW(self, GWL_STYLE));
  ::GetWindowRect(self, &m_savedRect);
  ::SetWindowLongPtrW(self, GWL_STYLE, WS_VISIBLE);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoW(::MonitorFromWindow(self, MONITOR_DEFAULTTONEAREST), &info);
  // The whole monitor is used, not its work area, so the taskbar is covered as well.
  const RECT &m = info.rcMonitor;
  ::SetWindowPos(self, nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top,
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

void FrameViewSite::Restore() {
  Trace(u"TrevoApp", "FrameViewSite::Restore");
  // Without a preceding SetFullScreen there is no saved style or rectangle to apply.
  if (!m_fullScreen) return;
  const HWND self = GetHandle();
  ::SetWindowLongPtrW(self, GWL_STYLE, LONG_PTR(m_savedStyle));
  ::SetWindowPos(self, nullptr, m_savedRect.left, m_savedRect.top,
                 m_savedRect.right - m_savedRect.left, m_savedRect.bottom - m_savedRect.top,
                 SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  m_fullScreen = false;
}

void FrameViewSite::DisplayChanged() {
  const HWND self = GetHandle();
  const HWND main = m_mainFrame ? m_mainFrame->GetHandle() : nullptr;
  // Acts only on a visible, iconic frame while the main frame is visible and not iconic. Since
  // this frame offers no minimise command, it is brought back after a change of display.
  if (!self || !::IsIconic(self) || !::IsWindowVisible(self) || !main || !::IsWindowVisible(main) ||
      ::IsIconic(main))
    return;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!::GetWindowPlacement(self, &placement)) return;
  // A frame that was maximised before returns maximised; otherwise it is shown without taking the
  // activation.
  placement.showCmd =
      (placement.flags & WPF_RESTORETOMAXIMIZED) ? SW_SHOWMAXIMIZED : SW_SHOWNOACTIVATE;
  ::SetWindowPlacement(self, &placement);
}

// ---- Docking

void FrameViewSite::SetFloatState(bool floating) {
  Trace(u"TrevoApp", "FrameViewSite::SetFloatState - floating = ", floating ? 1 : 0);
  if (floating) return;
  // Position reports stop from the request until the outcome. EvDockMessage turns them on again
  // when Alt cancels the dock, and DockInFrame and Dock do so when no target takes the view.
  SetEnabled(false);
  Trace(u"TrevoApp", "FrameViewSite::SetFloatState, posting message WM_DOCK");
  ::PostMessageW(GetHandle(), docking::kDockMessage, 0, 0);
}

// Announces where the frame would dock but moves nothing itself; the docking is done when
// kDockMessage arrives. Without a window, an MDI client or a valid id nothing is announced.
void FrameViewSite::SendDockMessage(bool fromUser) {
  const HWND self = GetHandle();
  const HWND client = MdiClient();
  const VEKPlacement::WindowId id = Id();
  if (!self || !client || !id.IsValid()) return;
  RECT frame{};
  // The window rectangle of a maximised frame fills the monitor, so its normal rectangle is used
  // instead.
  if (::IsZoomed(self)) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!::GetWindowPlacement(self, &placement)) {
      Trace(u"TrevoApp", "FrameViewSite::SendDockMessage - GetWindowPlacement failed");
      return;
    }
    frame = placement.rcNormalPosition;
  } else {
    ::GetWindowRect(self, &frame);
  }
  // Both corners go from screen to MDI client coordinates, the form DockRectangle expects.
  POINT corners[2] = {{frame.left, frame.top}, {frame.right, frame.bottom}};
  ::MapWindowPoints(nullptr, client, corners, 2);
  RECT area{};
  ::GetClientRect(client, &area);
  const ULONGLONG dpi = GetMonitorDpi(self);
  const RECT docked = docking::DockRectangle(
      RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y},
      SIZE{area.right - area.left, area.bottom - area.top}, DpiX(dpi), DpiY(dpi));
  // For a user's request the flags combine to 0x180020; otherwise bit 0 is added, giving 0x180021.
  Announce({VEKPlacement::PositionWindowEx, id, docked, 1,
            docking::kPositionMessageFlags | docking::kRequestFlags | (fromUser ? 0u : 1u)});
}

void FrameViewSite::EvDockMessage(WPARAM transferPosition) {
  Trace(u"TrevoApp", "FrameViewSite::EvDockMessage");
  // A negative value means that Alt is down at this moment. Holding it turns the dock into a
  // DockAll message to the handler tree, and this frame stays floating.
  if (::GetAsyncKeyState(VK_MENU) < 0) {
    Trace(u"TrevoApp", "FrameViewSite::EvDockMessage - Alt key pressed, not docking");
    // The request disabled the sender: the frame stays floating and goes on reporting.
    SetEnabled(true);
    IVEKMessageMaker *maker = VEKMessageMaker::Get();
    CComPtr<IMessage> message;
    if (maker) maker->MakeMessage(VEKIds::DockAll, 0, 0, nullptr, nullptr, &message.p);
    if (message) VEKMessageSender::SendMessage(GetRawTarget(), message);
    return;
  }
  DockInFrame(transferPosition != 0);
}

bool FrameViewSite::DockInFrame(bool transferPosition) {
  Trace(u"TrevoApp", "FrameViewSite::DockInFrame transfer_pos = ", transferPosition ? 1 : 0);
  // Announced first, while the frame still has its floating rectangle.
  if (transferPosition) SendDockMessage(false);
  owl::TWindow *main = m_mainFrame && m_mainFrame->GetHandle()
                           ? owl::TWindow::GetWindowPtr(m_mainFrame->GetHandle())
                           : nullptr;
  AbstractDockTarget *target = docking::FindDockTarget(main);
  if (!target || !m_view) {
    Trace(u"TrevoApp", "FrameViewSite::DockInFrame - no dock target for window ",
          static_cast<const void *>(GetHandle()));
    // The request disabled the sender; without a dock the frame goes on reporting its moves.
    SetEnabled(true);
    return false;
  }
  // The source holds its own reference to the context for the whole call, while FinishDock drops
  // the frame's hold on the view.
  docking::DockSource source(m_view->Context(), m_view);
  return Dock(source, *target, transferPosition);
}

bool FrameViewSite::Dock(AbstractDockSource &source, AbstractDockTarget &target,
                         bool transferPosition) {
  Trace(u"TrevoApp", "FrameViewSite::Dock transfer_pos = ", transferPosition ? 1 : 0);
  Trace(u"TrevoContext", "FrameViewSite::Dock transfer_pos = ", transferPosition ? 1 : 0);
  const HWND self = GetHandle();
  const HWND main = m_mainFrame ? m_mainFrame->GetHandle() : nullptr;
  owl::TWindow *window = source.GetViewWindow();
  // Windows destroys owned windows together with their owner, so the view's tool windows go to the
  // main frame before this frame closes. Their rectangles are recorded on the way.
  if (self && main && window && window->GetHandle())
    docking::ReownToolWindows(main, self, window->GetHandle());
  SetEnabled(false);
  RECT rect{};
  ::GetWindowRect(self, &rect);
  // The rectangle is in screen coordinates here; without a transfer the null lets the target
  // choose the place.
  if (!HandOver(target, source, transferPosition ? &rect : nullptr, false)) {
    SetEnabled(true);
    return false;
  }
  FinishDock();
  return true;
}

// The form used when several frames dock in a row: the caller gives the top left corner in client
// coordinates, and only the size comes from the frame.
bool FrameViewSite::Dock(AbstractDockSource &source, AbstractDockTarget &target, POINT position) {
  const HWND self = GetHandle();
  const HWND main = m_mainFrame ? m_mainFrame->GetHandle() : nullptr;
  const HWND client = MdiClient();
  RECT area{};
  if (client) ::GetClientRect(client, &area);
  owl::TWindow *window = source.GetViewWindow();
  if (self && main && window && window->GetHandle())
    docking::ReownToolWindows(main, self, window->GetHandle());
  SetEnabled(false);
  RECT frame{};
  if (::IsZoomed(self)) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!::GetWindowPlacement(self, &placement)) {
      Trace(u"TrevoApp", "FrameViewSite::Dock - GetWindowPlacement failed");
      SetEnabled(true);
      return false;
    }
    frame = placement.rcNormalPosition;
  } else {
    ::GetWindowRect(self, &frame);
  }
  // A 1000 by 800 frame in a 900 by 1000 client keeps its height and gets the width 720.
  const RECT rect =
      docking::CascadeRectangle(SIZE{frame.right - frame.left, frame.bottom - frame.top},
                                SIZE{area.right - area.left, area.bottom - area.top}, position);
  if (!HandOver(target, source, &rect, true)) {
    SetEnabled(true);
    return false;
  }
  FinishDock();
  return true;
}

bool FrameViewSite::HandOver(AbstractDockTarget &target, AbstractDockSource &source,
                             const RECT *rect, bool rectIsClient) {
  // The context goes with the view; a refused dock leaves it here.
  IDocView *context = FindContext(this);
  // Taken away before the target is asked, so the target can associate the context with its own
  // window.
  if (context) TrevoAppContext::RemoveContext(context);
  if (target.Dock(source, rect, rectIsClient)) return true;
  // Taking the context away unregistered the frame: it comes back as it was.
  RegisterFrameWindow(this);
  // The title comes from the view, so the association is made again only while there is one.
  if (context && m_view) TrevoAppContext::Associate(this, context, m_view->Title());
  return false;
}

// Strips the frame of its view and then closes it. The order matters: a frame that still held the
// client window, the context or the link would take parts of the docked view with it.
void FrameViewSite::FinishDock() {
  const HWND self = GetHandle();
  // Activates the main frame while this one still exists; otherwise Windows would pick the next
  // active window when it closes. A frame in the background leaves the activation alone.
  if (self && ::GetForegroundWindow() == self && m_mainFrame && m_mainFrame->GetHandle())
    ::SetActiveWindow(m_mainFrame->GetHandle());
  if (TrevoExtensionView *host = m_view ? m_view->ExtensionView() : nullptr)
    if (host->SiteLink() == this) host->SetSiteLink(nullptr);
  // The view now belongs to the MDI child the target made: only the frame goes.
  if (ClientWnd) {
    RemoveChildLayoutMetrics(*ClientWnd);
    ClientWnd = nullptr;
  }
  m_hideOnClose = false;
  m_viewInterface.Release();
  // With no view, the WM_CLOSE handler skips CanClose, and DoClose goes straight to the real
  // close.
  m_view = nullptr;
  LeaveViewTree();
  docking::RestoreReownedToolWindows();
  // Sent, not posted, so the close runs before this returns. The frame deletes itself on close;
  // callers must not use its members afterwards.
  if (self) ::SendMessageW(self, WM_CLOSE, 0, 0);
}

// ---- Messages

void FrameViewSite::CaptionMenu(POINT screen) {
  if (docking::CaptionMenuChosen(GetHandle(), screen, u"Dock Window")) SendDockMessage(true);
}

void FrameViewSite::SysCommand(UINT command, owl::TResult &result, bool &handled) {
  Trace(u"TrevoContext", "FrameViewSite::EvSysCommand cmdType = ", command);
  // System commands are compared without their low four bits, which Windows uses itself: 0xF023
  // still counts as SC_MINIMIZE, 0xF020. The dock item has the id 1, which that mask would turn
  // into 0, so it is compared whole.
  handled = false;
  if (command == docking::kSysMenuDock) {
    Trace(u"TrevoContext", "FrameViewSite::EvSysCommand - kMenuSysMenuDock");
    SendDockMessage(true);
    handled = true;
  } else if ((command & 0xFFF0) == SC_MINIMIZE) {
    Trace(u"TrevoContext", "FrameViewSite::EvSysCommand - ignoring SC_MINIMIZE");
    handled = true;
  } else if ((command & 0xFFF0) == SC_CLOSE) {
    Trace(u"TrevoContext", "FrameViewSite::EvSysCommand - SC_CLOSE");
  }
  if (handled) result = 0;
}

void FrameViewSite::CmShowWindow() { Trevo::docking::ShowViewFrame(GetHandle(), m_view); }

// Reached through the event table, so the Window menu can show the frame by a command sent along
// the handler tree.
HRESULT FrameViewSite::OnShowWindowCommand() {
  CmShowWindow();
  return S_OK;
}

HRESULT FrameViewSite::CeShowWindow(IVEKCommandEnabler *enabler) {
  return Trevo::docking::AlwaysEnabled(enabler);
}

// clang-format off
VEK_BEGIN_EVENT_TABLE(FrameViewSite, zeltest::PersistantWnd)
  VEKCommandRow<&FrameViewSite::OnShowWindowCommand>(VEKConstId<kWindowMenuShowCommand>),
  VEKEnableRow<&FrameViewSite::CeShowWindow>(VEKConstId<kWindowMenuShowCommand>),
VEK_END_EVENT_TABLE(FrameViewSite, zeltest::PersistantWnd)
    // clang-format on

    owl::TResult FrameViewSite::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  // A case that breaks goes on to the base window procedure; one that returns has either finished
  // the message or called the base itself.
  switch (msg) {
    case WM_ACTIVATE:
      Trace(u"TrevoContext", "FrameViewSite::EvActivate",
            " - enter: ", "FrameViewSite::EvActivate: ", ActivationName(LOWORD(p1)),
            ", minimzed = ", HIWORD(p1) ? 1 : 0,
            ", hWndOther = ", reinterpret_cast<const void *>(p2),
            ", activetype = ", ActivationName(LOWORD(p1)));
      Trace(u"TrevoApp", "FrameViewSite::EvActivate ");
      break;
    case WM_DESTROY:
      Trace(u"TrevoApp", "FrameViewSite::EvDestroy");
      Trace(u"TrevoShutdown", "FrameViewSite::EvDestroy");
      break;
    case WM_CLOSE:
      Trace(u"TrevoContext", "FrameViewSite::EvClose", " - enter");
      Trace(u"TrevoApp", "FrameViewSite::EvClose");
      Trace(u"TrevoShutdown", "FrameViewSite::EvClose");
      // A docked frame has no view left to ask.
      if (!m_view || ViewSite::CanClose()) DoClose();
      Trace(u"TrevoContext", "FrameViewSite::EvClose", " - exit");
      // Returned without the base call: default handling of WM_CLOSE would destroy the window even
      // when the view refused or was only hidden.
      return 0;
    case WM_SIZING: {
      if (!p2) break;
      RECT &proposed = *reinterpret_cast<RECT *>(p2);
      int minimum[2] = {0, 0};
      SiteNotification::SizingRecord record{int(p1), &proposed, minimum};
      // The view may fill in a minimum width and height; 0 means no limit. With a minimum of 300
      // by 200, a proposed width of 250 is widened by setting the right edge to left plus 300.
      Notify(SiteNotification::Sizing, &record);
      if (minimum[0] > 0 && proposed.right - proposed.left < minimum[0])
        proposed.right = proposed.left + minimum[0];
      if (minimum[1] > 0 && proposed.bottom - proposed.top < minimum[1])
        proposed.bottom = proposed.top + minimum[1];
      return TRUE;
    }
    case WM_GETMINMAXINFO: {
      if (!p2) break;
      SiteNotification::MinMaxRecord record{0, reinterpret_cast<MINMAXINFO *>(p2)};
      Notify(SiteNotification::MinMaxInfo, &record);
      break;
    }
    case WM_SYSCOMMAND: {
      owl::TResult result = 0;
      bool handled = false;
      SysCommand(UINT(p1), result, handled);
      if (handled) return result;
      // Commands that SysCommand did not take are shown to the placement part and then still get
      // default handling.
      PlacementSysCommand(DWORD(p1));
      break;
    }
    case WM_ENTERSIZEMOVE: {
      int zero = 0;
      Notify(SiteNotification::EnterSizeMove, &zero);
      break;
    }
    case WM_EXITSIZEMOVE: {
      // The placement part deals with the finished move before the view hears of it.
      PlacementExitSizeMove();
      int zero = 0;
      Notify(SiteNotification::ExitSizeMove, &zero);
      break;
    }
    case WM_WINDOWPOSCHANGED: {
      // The base goes first, because default handling of this message sends WM_SIZE and so lays
      // out strip and view before the placement part looks at the result.
      const owl::TResult result = FrameViewSiteBase::WindowProc(msg, p1, p2);
      if (p2) PlacementWindowPosChanged(*reinterpret_cast<const WINDOWPOS *>(p2));
      return result;
    }
    case WM_NCACTIVATE: {
      Trace(u"TrevoContext", "FrameViewSite::EvNCActivate active = ", p1 ? 1 : 0);
      Trace(u"TrevoNCActivate", "FrameViewSite::EvNCActivate: active = ", p1 ? 1 : 0);
      // Only activation changes the current context, and not while closing; the strip and the view
      // hear of both directions.
      if (p1 && !m_closing) TrevoAppContext::NcActivate(true, this, GetDocView());
      ActivateStrip(p1 != 0);
      int state = p1 ? 1 : 0;
      Notify(SiteNotification::NcActivate, &state);
      break;
    }
    case WM_NCHITTEST: {
      // The standard answer is needed first, since StripHitTest keeps its border codes. The signed
      // macros matter on monitors left of or above the primary one, where coordinates are
      // negative.
      const LRESULT standard = FrameViewSiteBase::WindowProc(msg, p1, p2);
      return StripHitTest(POINT{GET_X_LPARAM(p2), GET_Y_LPARAM(p2)}, standard);
    }
    case WM_NCRBUTTONUP:
      // The dock menu takes the place of the system menu on the caption; other areas keep default
      // handling.
      if (p1 == HTCAPTION) {
        CaptionMenu(POINT{GET_X_LPARAM(p2), GET_Y_LPARAM(p2)});
        return 0;
      }
      break;
    case WM_NCLBUTTONDOWN: {
      // The strip lies in client coordinates.
      POINT inStrip{GET_X_LPARAM(p2), GET_Y_LPARAM(p2)};
      ::ScreenToClient(GetHandle(), &inStrip);
      // A press the bar takes ends here. Otherwise default handling goes on, which starts dragging
      // or sizing.
      if (m_bar.OnNcLButtonDown(inStrip, int(p1))) return 0;
      break;
    }
    case WM_NCLBUTTONUP: {
      POINT inStrip{GET_X_LPARAM(p2), GET_Y_LPARAM(p2)};
      ::ScreenToClient(GetHandle(), &inStrip);
      m_bar.OnLButtonUp(inStrip);
      break;
    }
    case WM_NCMOUSEMOVE: {
      POINT inStrip{GET_X_LPARAM(p2), GET_Y_LPARAM(p2)};
      ::ScreenToClient(GetHandle(), &inStrip);
      m_bar.OnNcMouseMove(inStrip);
      break;
    }
    case WM_COMMAND:
      // A child control puts its window handle into lParam, so only a command without one counts
      // as the strip's dock button.
      if (LOWORD(p1) == docking::kDockFloatCommand && !p2) {
        Trace(u"TrevoApp", "FrameViewSite::EvCommandDock - user pressed dock message");
        SendDockMessage(true);
        Trace(u"TrevoApp", "FrameViewSite::EvCommandDock, posting message WM_DOCK");
        return 0;
      }
      break;
    case docking::kFullScreenMessage:
      if (p1 == 1)
        SetFullScreen();
      else
        Restore();
      return 1;
    case docking::kDockMessage:
      EvDockMessage(p1);
      return 1;
    case WM_DISPLAYCHANGE: {
      const owl::TResult result = FrameViewSiteBase::WindowProc(msg, p1, p2);
      DisplayChanged();
      return result;
    }
    case WM_ERASEBKGND:
      // Paint covers the whole strip, so leaving it out of the background erase avoids a flash
      // before it is drawn.
      if (p1 && m_captionHeight > 0)
        ::ExcludeClipRect(reinterpret_cast<HDC>(p1), 0, 0, m_clientWidth, m_captionHeight);
      break;
    default:
      break;
  }
  return FrameViewSiteBase::WindowProc(msg, p1, p2);
}

// ---------------------------------------------------------------------------------------
// The main frame's part

namespace Trevo::docking {

// The registered frames may include other kinds, which the cast leaves out.
std::vector<class FrameViewSite *> FloatingViewFrames() {
  std::vector<class FrameViewSite *> frames;
  for (TrevoAppFrameWindow *frame : TrevoAppContext::GetFloatingFrames())
    if (auto *site = dynamic_cast<class FrameViewSite *>(frame)) frames.push_back(site);
  return frames;
}

// Searches the currently registered frames, so the handle of a frame that has closed gives null
// instead of a dangling pointer. Loops that may close frames rely on this.
class FrameViewSite *FloatingViewFrameOf(HWND window) {
  if (!window) return nullptr;
  for (class FrameViewSite *frame : FloatingViewFrames())
    if (frame->GetHandle() == window) return frame;
  return nullptr;
}

namespace {

struct ZOrderWalk {
  std::vector<HWND> wanted, found;
};

BOOL CollectInZOrder(HWND window, LPARAM param) {
  auto &walk = *reinterpret_cast<ZOrderWalk *>(param);
  if (std::find(walk.wanted.begin(), walk.wanted.end(), window) != walk.wanted.end())
    walk.found.push_back(window);
  return TRUE;
}

bool IsTopmost(HWND window) {
  return (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

}  // namespace

std::vector<HWND> GetSuspendedFloatingViewsInZOrder() {
  ZOrderWalk walk;
  for (class FrameViewSite *frame : FloatingViewFrames())
    if (frame->GetHandle() && frame->IsOwnerSuspended()) walk.wanted.push_back(frame->GetHandle());
  if (walk.wanted.empty()) return {};
  // Windows enumerates top-level windows from the top down, so the result lists the frontmost
  // frame first. A failed enumeration still returns what was found.
  if (!::EnumWindows(&CollectInZOrder, reinterpret_cast<LPARAM>(&walk)))
    TraceAt(u"TrevoApp", utl::trace::kLevelWarning,
            "GetSuspendedFloatingViewsInZOrder: EnumWindows failed, error = ", ::GetLastError());
  return walk.found;
}

bool PlaceFloatingViewAfter(HWND window, HWND after) {
  // Putting a topmost window behind an ordinary one would take its topmost status away.
  if (IsTopmost(window) && !IsTopmost(after)) {
    TraceAt(u"TrevoApp", utl::trace::kLevelWarning,
            "PlaceFloatingViewAfter: refusing to change topmost status of window ",
            static_cast<const void *>(window));
    return false;
  }
  if (!::SetWindowPos(window, after, 0, 0, 0, 0,
                      SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE)) {
    TraceAt(u"TrevoApp", utl::trace::kLevelWarning,
            "PlaceFloatingViewAfter: SetWindowPos failed for window ",
            static_cast<const void *>(window), ", error = ", ::GetLastError());
    return false;
  }
  return true;
}

// Runs a move loop of the main frame with its floating frames released from ownership, then
// restores ownership and order. The z-order is read after the suspension, because only suspended
// frames are collected.
void MoveWithFloatingFrames(HWND mainFrame, const std::function<void()> &moveLoop) {
  for (class FrameViewSite *frame : FloatingViewFrames()) frame->SuspendMainFrameOwner(true);
  const std::vector<HWND> saved = GetSuspendedFloatingViewsInZOrder();
  HWND after = mainFrame;
  for (HWND h : saved) {
    class FrameViewSite *frame = FloatingViewFrameOf(h);
    // Each frame goes behind the one placed before it: for A over B the order becomes main frame,
    // A, B. A frame that cannot be placed is skipped and does not become the next anchor.
    if (frame && frame->IsOwnerSuspended() && !::GetWindow(h, GW_OWNER) && ::IsWindow(after) &&
        PlaceFloatingViewAfter(h, after))
      after = h;
  }
  // The work sits in a destructor so that it also runs when the move loop throws.
  struct Restore {
    HWND main;
    const std::vector<HWND> &saved;
    ~Restore() {
      for (class FrameViewSite *frame : FloatingViewFrames()) frame->SuspendMainFrameOwner(false);
      if (!::IsWindow(main)) return;
      for (HWND h : saved) {
        class FrameViewSite *frame = FloatingViewFrameOf(h);
        if (!frame || frame->IsOwnerSuspended() || ::GetWindow(h, GW_OWNER) != main) continue;
        // Read again on each pass, so each frame lands directly above the main frame and below the
        // one before it: first A over main, then A, B, main. This brings back the saved order.
        const HWND above = ::GetWindow(main, GW_HWNDPREV);
        if (h == above) continue;
        // With nothing above the main frame there is no anchor, and the null handle puts the frame
        // at the top.
        if (above) {
          PlaceFloatingViewAfter(h, above);
        } else if (!::SetWindowPos(h, nullptr, 0, 0, 0, 0,
                                   SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE)) {
          TraceAt(u"TrevoApp", utl::trace::kLevelWarning,
                  "TrevoMDIFrame::EvSysCommand: failed to restore floating view order, error = ",
                  ::GetLastError());
        }
      }
    }
  } restore{mainFrame, saved};
  if (moveLoop) moveLoop();
}

// Turns a saved maximised state back to restored before a dock. The check of the id comes before
// the view is used, since a missing view gives the id 0.
void ResetSavedViewState(HostedView *view) {
  const uint64_t id = WindowIdOf(view);
  if (!VEKPlacement::WindowId::FromPacked(id).IsValid()) {
    Trace(u"TrevoApp", "TrevoMDIFrame::DockFloatingFrames - invalid view ID");
    return;
  }
  ISettingsRegistrar *store = view->WindowStateStore();
  CComPtr<ISettingsRegistrarKey> key = SavedViewStateKey(id);
  // Used twice, before and after the reset, so that both look at the store through the same key.
  const auto read = [&]() -> std::optional<SavedViewState> {
    CComPtr<IUnknown> object;
    if (!store || !key || FAILED(store->Lookup(key, &object.p)) || !object) return std::nullopt;
    CComPtr<IMessage> message;
    if (FAILED(object->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p))))
      return std::nullopt;
    return ReadSavedViewState(message);
  };
  const std::optional<SavedViewState> saved = read();
  if (!saved) {
    Trace(u"TrevoApp", "TrevoMDIFrame::DockFloatingFrames - invalid saved view state");
    return;
  }
  // The low four bits are ignored: 0xF032 still counts as SC_MAXIMIZE, 0xF030. Any other state is
  // left alone.
  if ((saved->showState & 0xFFF0) != SC_MAXIMIZE) return;
  VEKMessageSender sender;
  IMessageHandler *node = view->MessageNode();
  CComPtr<IMessageHandler> root;
  if (node) node->GetTarget(&root.p);
  const zeltest::PersistantWnd::Announcement reset{VEKPlacement::SetViewState,
                                                   VEKPlacement::WindowId::FromPacked(id), RECT{},
                                                   SC_RESTORE, kResetViewStateFlags};
  // Sent to the root of the view's tree, or to its node when no root is known.
  const HRESULT hr = zeltest::PersistantWnd::Send(sender, root ? root.p : node, reset);
  if (FAILED(hr)) {
    Trace(u"TrevoApp",
          "TrevoMDIFrame::DockFloatingFrames - failed to reset saved view state, HRESULT = ",
          static_cast<long>(hr));
    return;
  }
  // The message may be accepted without the store changing, so the state is read again; a mismatch
  // is only traced.
  const std::optional<SavedViewState> after = read();
  if (!after || (after->showState & 0xFFF0) != SC_RESTORE)
    Trace(u"TrevoApp", "TrevoMDIFrame::DockFloatingFrames - saved view state was not updated");
}

void DockFloatingFrames(AbstractDockTarget &target, HWND mainFrame, HWND mdiClient,
                        const std::vector<class FrameViewSite *> &frames) {
  if (frames.empty()) return;
  if (mdiClient) {
    const auto active = reinterpret_cast<HWND>(::SendMessageW(mdiClient, WM_MDIGETACTIVE, 0, 0));
    // While the active MDI child is maximised, a newly activated child is maximised too and would
    // lose its cascade place.
    if (active && ::IsZoomed(active)) {
      ::SendMessageW(active, WM_SYSCOMMAND, SC_RESTORE, 0);
      if (::IsZoomed(active))
        Trace(u"TrevoApp",
              "TrevoMDIFrame::DockFloatingFrames - failed to restore active MDI child");
    }
  }
  ULONGLONG dpi = GetMonitorDpi(mainFrame);
  POINT position{CascadeStep(DpiX(dpi)), CascadeStep(DpiY(dpi))};
  // A frame closes itself when docked: the list is walked by handle.
  std::vector<HWND> handles;
  // A null frame becomes a null handle, which the lookup below skips.
  for (class FrameViewSite *frame : frames) handles.push_back(frame ? frame->GetHandle() : nullptr);
  for (HWND handle : handles) {
    class FrameViewSite *frame = FloatingViewFrameOf(handle);
    if (!frame || !frame->View()) continue;
    ResetSavedViewState(frame->View());
    // A docked frame must really close, not hide itself.
    frame->SetHideOnClose(false);
    DockSource source(frame->View()->Context(), frame->View());
    frame->Dock(source, target, position);
    // The dpi is read again after each dock. At 96 dpi the frames go to (37, 37), (74, 74) and
    // (111, 111); a refused dock still uses up its place, while a skipped frame does not.
    dpi = GetMonitorDpi(mainFrame);
    position.x += CascadeStep(DpiX(dpi));
    position.y += CascadeStep(DpiY(dpi));
  }
}

namespace {

// State between disabling and enabling the floating frames: the frames this code disabled, the
// hook, and the main frame it was set for. There is one instance, shared with the hook procedure.
struct DisabledState {
  std::vector<HWND> frames;
  HHOOK hook = nullptr;
  HWND hookOwner = nullptr;
};

DisabledState &Disabled() {
  static DisabledState state;
  return state;
}

// Answers a click on a disabled floating frame by flashing the window that blocks it, as Windows
// does for an ordinary owner of a modal dialog.
LRESULT ClickSkipped(int code, WPARAM wParam, LPARAM lParam) {
  DisabledState &state = Disabled();
  if (code == HCBT_CLICKSKIPPED && lParam) {
    const HWND clicked = reinterpret_cast<const MOUSEHOOKSTRUCT *>(lParam)->hwnd;
    const HWND root = clicked ? ::GetAncestor(clicked, GA_ROOT) : nullptr;
    const auto &frames = state.frames;
    // The click may hit a child window, so its top-level window is looked up as well.
    if (clicked && (std::find(frames.begin(), frames.end(), clicked) != frames.end() ||
                    std::find(frames.begin(), frames.end(), root) != frames.end())) {
      HWND popup = state.hookOwner ? ::GetLastActivePopup(state.hookOwner) : nullptr;
      // GetLastActivePopup returns the owner itself when it has no pop-up; the active window is
      // then the one to flash.
      if (!popup || popup == state.hookOwner) popup = ::GetActiveWindow();
      FLASHWINFO flash{};
      flash.cbSize = sizeof flash;
      flash.hwnd = popup;
      flash.dwFlags = FLASHW_CAPTION;
      flash.uCount = 6;
      flash.dwTimeout = 80;
      if (popup) ::FlashWindowEx(&flash);
    }
  }
  // Passed on in each case, so other hooks on the thread still see the event.
  return ::CallNextHookEx(state.hook, code, wParam, lParam);
}

}  // namespace

const std::vector<HWND> &DisabledFloatingFrames() { return Disabled().frames; }

namespace {

bool IsDialogWindow(HWND window) {
  WCHAR name[16] = {};
  ::GetClassNameW(window, name, 16);
  // This is the system's window class name for dialogs.
  return std::u16string_view(name) == u"#32770";
}

bool IsPopup(HWND window) { return (::GetWindowLongPtrW(window, GWL_STYLE) & WS_POPUP) != 0; }

}  // namespace

// Works in two passes: first the main frame's own child objects that are pop-ups, then the
// thread's pop-ups without a window object. Floating frames are left to EnableFloatingFramesWith,
// which remembers their state.
void EnablePopupsWith(owl::TWindow &mainFrame, bool enable) {
  const HWND main = mainFrame.GetHandle();
  for (owl::TWindow *child : mainFrame.GetChildren()) {
    const HWND h = child->GetHandle();
    if (!h || !IsPopup(h) || dynamic_cast<FrameViewSiteBase *>(child)) continue;
    // A modal dialog must stay usable while the rest is disabled.
    if (auto *dialog = dynamic_cast<owl::TDialog *>(child); dialog && dialog->IsModal()) continue;
    ::EnableWindow(h, enable);
  }
  struct Walk {
    HWND main;
    std::vector<HWND> popups;
  } walk{main, {}};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND h, LPARAM p) -> BOOL {
        auto &w = *reinterpret_cast<Walk *>(p);
        // A dialog's own pop-ups (a combo box's drop list) go with the dialog.
        const HWND owner = ::GetWindow(h, GW_OWNER);
        // Windows with an object were dealt with in the first pass or left out there on purpose.
        // Dialogs and the pop-ups they own are excluded, so a dialog's drop list keeps working.
        if (h != w.main && IsPopup(h) && !owl::TWindow::GetWindowPtr(h) && !IsDialogWindow(h) &&
            !(owner && IsDialogWindow(owner)))
          w.popups.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&walk));
  // Changed only after the enumeration, so no window messages run while it is going on.
  for (HWND h : walk.popups) ::EnableWindow(h, enable);
}

void EnableFloatingFramesWith(HWND mainFrame, bool enable) {
  DisabledState &state = Disabled();
  for (class FrameViewSite *frame : FloatingViewFrames()) {
    const HWND h = frame->GetHandle();
    if (!h) continue;
    if (!enable) {
      // Only frames that were enabled are recorded. One disabled for another reason is not in the
      // list and so stays disabled when the others come back.
      if (::IsWindowEnabled(h)) {
        ::EnableWindow(h, FALSE);
        state.frames.push_back(h);
      }
    } else if (std::find(state.frames.begin(), state.frames.end(), h) != state.frames.end()) {
      ::EnableWindow(h, TRUE);
    }
  }
  if (enable) {
    // The hook is removed only for the main frame it currently belongs to.
    if (state.hook && state.hookOwner == mainFrame) {
      ::UnhookWindowsHookEx(state.hook);
      state.hook = nullptr;
      state.hookOwner = nullptr;
    }
    state.frames.clear();
  } else {
    state.hookOwner = mainFrame;
    // One hook serves repeated calls, with the latest main frame as its owner. It is limited to
    // this thread.
    if (!state.hook)
      state.hook = ::SetWindowsHookExW(WH_CBT, &ClickSkipped, nullptr, ::GetCurrentThreadId());
  }
}

}  // namespace Trevo::docking
