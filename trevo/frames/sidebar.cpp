/*
 * Hosts a document view's client window in a resizable panel and keeps track of which document's
 * panel the frame shows. The bar creates the view in its constructor, the client window in
 * SetupWindow, and takes both down in OnDestroy; the view reaches back through the site object. A
 * drag runs from the mouse messages through GripWidthAt and ClampWidth to DragTo, which asks the
 * main window for a new layout. SideBars is that main window: it maps documents to bars it does
 * not own and shares one remembered width among them.
 */
#include "trevo/frames/sidebar.h"

#include <algorithm>

#include "controls/ui/monitordpi.h"
#include "framework/messagerecord.h"
#include "framework/views/placement.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/refcount.h"
#include "platform/gdi/draw.h"
#include "platform/owl/gdi/dc.h"
#include "platform/win/input.h"
#include "platform/win/metrics.h"
#include "platform/win/window.h"
#include "trevo/frames/docking.h"
#include "trevo/views/appcontext.h"
#include "trevo/views/extensionview.h"

namespace ZEL {

// The side bar as the client window's site; its count never deletes.
class QuorvaneSideBar::SiteFace final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<2, 1>, IClientWindowSite> {
 public:
  // The site refers to the bar and is owned by it, so a site pointer is good just as long as the
  // bar lives, whatever its reference count says.
  explicit SiteFace(QuorvaneSideBar &bar) : m_bar(bar) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IClientWindowSite>(this, iid, out);
  }
  STDMETHODIMP GetClientWindow(IClientWindow **window) override {
    return m_bar.GetClientWindow(window);
  }
  STDMETHODIMP GetWindowHandle(HWND *window) override { return m_bar.GetWindowHandle(window); }
  STDMETHODIMP Close() override { return m_bar.Close(); }
  STDMETHODIMP IsActive(VARIANT_BOOL *active) override { return m_bar.IsActive(active); }

 private:
  QuorvaneSideBar &m_bar;
};

// Each step may leave the bar without a view: no class, no fitting document or a failed
// CreateView. Such a bar is still a valid window, and the later methods test m_document, m_docView
// and m_view before use.
QuorvaneSideBar::QuorvaneSideBar(IViewClass *viewClass, IDocument *document, DWORD position)
    : owl::TWindow(nullptr, nullptr, nullptr),
      m_site(std::make_unique<SiteFace>(*this)),
      m_position(position) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  Attr.ExStyle |= WS_EX_CONTROLPARENT;
  Attr.W = kDefaultWidth;
  if (viewClass) viewClass->GetClassId(&m_classId);
  m_document = TrevoExtensionView::FindTargetDocument(viewClass, document);
  if (!m_document || !viewClass) return;
  if (FAILED(viewClass->CreateView(0, m_document, &m_docView.p))) m_docView.Release();
  if (!m_docView) return;
  m_docView->QueryInterface(IID_IClientWindow, reinterpret_cast<void **>(&m_view.p));
  // The low half of position is the view's number and the high half its second number: 0x00020001
  // gives number 1 and, where the view offers IDocView2, second number 2.
  m_docView->SetViewNumber(position & 0xFFFF);
  CComPtr<IDocView2> positioned;
  if (SUCCEEDED(
          m_docView->QueryInterface(IID_IDocView2, reinterpret_cast<void **>(&positioned.p))) &&
      positioned)
    positioned->SetSecondNumber(position >> 16);
  // The view's handler is hung under the document's so that the two form one handler tree; the
  // destructor cuts this link again. Both must offer the interface, else nothing is linked.
  CComPtr<IMessageHandler> documentHandler, viewHandler;
  if (SUCCEEDED(m_document->QueryInterface(IID_IMessageHandler,
                                           reinterpret_cast<void **>(&documentHandler.p))) &&
      SUCCEEDED(m_docView->QueryInterface(IID_IMessageHandler,
                                          reinterpret_cast<void **>(&viewHandler.p))) &&
      documentHandler && viewHandler)
    viewHandler->SetParent(documentHandler);
}

// Closes the view and unhooks its handler before telling the top document's tree. The message goes
// out even for a bar whose view was never made, as long as a document was found.
QuorvaneSideBar::~QuorvaneSideBar() {
  if (m_docView) m_docView->Close();
  if (m_docView) {
    CComPtr<IMessageHandler> viewHandler;
    if (SUCCEEDED(m_docView->QueryInterface(IID_IMessageHandler,
                                            reinterpret_cast<void **>(&viewHandler.p))) &&
        viewHandler)
      viewHandler->SetParent(nullptr);
  }
  // The document hears that this view class is no longer shown.
  CComPtr<IDocument> top;
  if (m_document) m_document->GetTopDocument(&top.p);
  CComPtr<IMessageHandler> target;
  if (top) top->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&target.p));
  IVEKMessageMaker *maker = VEKMessageMaker::Get();
  IKeyFactory *keys = VEK::GetKeyFactory();
  if (target && maker && keys) {
    CComPtr<ISettingsRegistrarKey> key;
    keys->CreateKeyWithParams(VEKIds::OpenCloseWindow, m_classId, &VEKPlacement::WindowKeySpace, &key.p);
    // size, class id, shown
    Trevo::RecordWriter record;
    record.U32(20).U32(m_classId, VEKARG_ID).U32(0);
    CComPtr<IMessage> message;
    maker->MakeMessage(VEKIds::OpenCloseSidebar, 0, 0, key, record.Data(), &message.p);
    VEKMessageSender sender;
    if (message) sender.SendMessage(target, message);
  }
}

// At 96 DPI a frame 1000 wide allows 24 to 800; at 144 DPI, 36 to 700. In a frame 150 wide the
// upper limit would be -50, so it is raised to 24, since std::clamp needs its limits in order.
int QuorvaneSideBar::ClampWidth(int width, int frameClientWidth, int dpi) {
  const int least = 24 * dpi / 96;
  const int most = std::max(least, frameClientWidth - 200 * dpi / 96);
  return std::clamp(width, least, most);
}

// For a bar 252 wide, x from 249 to 252 gives -1; x = 240 gives 243, which puts the grip's left
// edge under the pointer; x = 260 gives 260. The dead zone keeps the bar from resizing while the
// pointer rests on the grip.
int QuorvaneSideBar::GripWidthAt(int x, int width) {
  if (x <= width) return x >= width - kGripWidth ? -1 : x + kGripWidth;
  return x;
}

bool QuorvaneSideBar::InGrip(POINT point, int width, int height) {
  return point.x >= width - kGripWidth && point.x < width && point.y >= 0 && point.y < height;
}

IClientWindowSite *QuorvaneSideBar::Site() { return m_site.get(); }

// The caller receives its own reference and must release it. A bar without a view answers S_OK
// with null.
HRESULT QuorvaneSideBar::GetClientWindow(IClientWindow **window) {
  if (!window) return E_POINTER;
  *window = m_view;
  if (*window) (*window)->AddRef();
  return S_OK;
}

HRESULT QuorvaneSideBar::GetWindowHandle(HWND *window) {
  if (!window) return E_POINTER;
  *window = GetHandle();
  return S_OK;
}

HRESULT QuorvaneSideBar::Close() {
  if (m_closing) return S_OK;
  if (!CanClose()) return S_FALSE;
  // Set before the message is sent, so that a Close arriving while WM_CLOSE is handled returns at
  // once. A refusal above leaves it false, and closing can be tried again.
  m_closing = true;
  if (GetHandle()) ::SendMessageW(GetHandle(), WM_CLOSE, 0, 0);
  return S_OK;
}

HRESULT QuorvaneSideBar::IsActive(VARIANT_BOOL *active) {
  if (!active) return E_POINTER;
  *active = TrevoAppContext::ActiveClientWindowSite() == Site() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

void QuorvaneSideBar::GetWindowClass(WNDCLASSW &wc) {
  owl::TWindow::GetWindowClass(wc);
  // Without the redraw styles a resize does not repaint the whole window by itself; OnSize
  // invalidates it instead. Without a background brush, Paint draws just the edge.
  wc.style = 0;
  wc.hbrBackground = nullptr;
}

void QuorvaneSideBar::SetupWindow() {
  owl::TWindow::SetupWindow();
  // The view is attached to the document after its client window exists; if CreateWindow fails it
  // is not attached and the panel stays empty.
  if (!m_document || !m_view) return;
  HWND created = nullptr;
  if (SUCCEEDED(m_view->CreateWindow(Site(), &created)) && created) {
    m_clientWindow = created;
    if (m_docView) m_document->AttachView(m_docView);
  }
}

void QuorvaneSideBar::Paint(owl::TDC &dc, bool, owl::TRect &) {
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  ::DrawEdge(dc.GetHDC(), &client, EDGE_SUNKEN, BF_RECT);
}

void QuorvaneSideBar::CloseWindow(int retVal) {
  if (CanClose()) Destroy(retVal);
}

void QuorvaneSideBar::OnSize(int cx, int cy) {
  // Keeps the client window inside the sunken edge that Paint draws. With edges of 2 pixels, a bar
  // of 252 by 600 gives it 248 by 596 at (2, 2).
  if (m_clientWindow) {
    const int ex = ::GetSystemMetrics(SM_CXEDGE), ey = ::GetSystemMetrics(SM_CYEDGE);
    ::SetWindowPos(m_clientWindow, nullptr, ex, ey, cx - 2 * ex, cy - 2 * ey,
                   SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
  }
  const RECT all{0, 0, cx, cy};
  ::InvalidateRect(GetHandle(), &all, FALSE);
}

void QuorvaneSideBar::SetCursorFor(POINT point) {
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  ::SetCursor(
      ::LoadCursorW(nullptr, InGrip(point, client.right, client.bottom) ? IDC_SIZEWE : IDC_ARROW));
}

void QuorvaneSideBar::DragTo(int width) {
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  HWND frame = ::GetParent(GetHandle());
  RECT frameClient{};
  if (frame) ::GetClientRect(frame, &frameClient);
  // Without a parent the frame width counts as 0 and the clamp gives its least width.
  width = ClampWidth(width, frameClient.right - frameClient.left, DpiX(GetMonitorDpi(GetHandle())));
  ::SetWindowPos(GetHandle(), nullptr, 0, 0, width, client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
  if (m_mainWindow) m_mainWindow->LayoutSideBar();
}

void QuorvaneSideBar::OnMouseMove(POINT point) {
  if (!m_dragging) {
    SetCursorFor(point);
    return;
  }
  ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  const int width = GripWidthAt(point.x, client.right);
  if (width != -1) DragTo(width);
}

// The order matters: the view hears of the end while its window still exists, then the window
// goes, then the view closes. The main window is told last, under the top document, as m_document
// may be a nested one.
void QuorvaneSideBar::OnDestroy() {
  if (m_docView) {
    CComPtr<IObserver> observer;
    if (SUCCEEDED(
            m_docView->QueryInterface(IID_IObserver, reinterpret_cast<void **>(&observer.p))) &&
        observer)
      observer->OnObserverEvent(nullptr, VEKIds::FrameworkDocumentEvent4, nullptr);
  }
  if (m_view) m_view->DestroyWindow();
  m_clientWindow = nullptr;
  if (m_docView) m_docView->Close();
  CComPtr<IDocument> top;
  if (m_document) m_document->GetTopDocument(&top.p);
  if (top && m_mainWindow) m_mainWindow->RemoveSideBar(top);
}

owl::TResult QuorvaneSideBar::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  switch (msg) {
    case WM_ERASEBKGND:
      return TRUE;
    case WM_SIZE: {
      const owl::TResult result = owl::TWindow::WindowProc(msg, p1, p2);
      OnSize(LOWORD(p2), HIWORD(p2));
      return result;
    }
    case WM_LBUTTONDOWN: {
      RECT client{};
      ::GetClientRect(GetHandle(), &client);
      if (InGrip(POINT{GET_X_LPARAM(p2), GET_Y_LPARAM(p2)}, client.right, client.bottom)) {
        // Capture keeps the mouse messages coming when the pointer leaves the bar, which happens
        // on each drag that widens it.
        m_dragging = true;
        ::SetCapture(GetHandle());
      }
      return 0;
    }
    case WM_LBUTTONUP:
      m_dragging = false;
      ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
      if (::GetCapture() == GetHandle()) ::ReleaseCapture();
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(POINT{GET_X_LPARAM(p2), GET_Y_LPARAM(p2)});
      return 0;
    case WM_DESTROY:
      OnDestroy();
      break;
    default:
      break;
  }
  return owl::TWindow::WindowProc(msg, p1, p2);
}

}  // namespace ZEL

namespace Trevo {

ZEL::QuorvaneSideBar *SideBars::Of(IDocument *document) const {
  auto it = m_bars.find(document);
  return it == m_bars.end() ? nullptr : it->second;
}

void SideBars::SetWidth(ZEL::QuorvaneSideBar *bar, int width) {
  if (!bar || !bar->GetHandle()) return;
  RECT r{};
  ::GetWindowRect(bar->GetHandle(), &r);
  ::SetWindowPos(bar->GetHandle(), nullptr, 0, 0, width, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Safe to call again for a bar already in place, as RemoveSideBar does: creation and insertion are
// skipped when done before. The parent is set before Create, which needs it. A null bar is stored
// as such and shows nothing.
void SideBars::SetSideBar(ZEL::QuorvaneSideBar *sideBar, IDocument *document) {
  if (ZEL::QuorvaneSideBar *old = Of(document); old && old != sideBar)
    m_frame.RemoveChildLayoutMetrics(*old);
  m_bars[document] = sideBar;
  if (!sideBar) return;
  sideBar->SetMainWindow(this);
  sideBar->SetParent(&m_frame);
  if (m_frame.GetHandle() && !sideBar->GetHandle()) sideBar->Create();
  if (m_frame.GetLocation(*sideBar) == owl::TDecoratedFrame::None)
    m_frame.Insert(*sideBar, owl::TDecoratedFrame::Left);
  ShowSideBar(true, document);
}

void SideBars::LayoutSideBar() {
  if (Of(m_current)) m_frame.Layout();
}

void SideBars::RemoveSideBar(IDocument *document) {
  // Looked up before the erase, after which Of would no longer find it.
  ZEL::QuorvaneSideBar *current = Of(m_current);
  m_bars.erase(document);
  if (current && document == m_current) m_frame.RemoveChildLayoutMetrics(*current);
  if (document == m_current)
    m_current = nullptr;
  else if (ZEL::QuorvaneSideBar *bar = Of(m_current))
    SetSideBar(bar, m_current);
  if (m_frame.GetHandle()) m_frame.Layout();
}

// Hiding a bar also makes its document the current one. The new current document is noted even
// when the bar has no window yet and the call returns false.
bool SideBars::ShowSideBar(bool show, IDocument *document) {
  if (!m_current && !show) return false;
  ZEL::QuorvaneSideBar *bar = Of(document);
  if (!bar) return false;
  // Another document's side bar gives way: it keeps no width.
  if (show && m_current && m_current != document)
    if (ZEL::QuorvaneSideBar *other = Of(m_current); other && other != bar) SetWidth(other, 0);
  m_current = document;
  if (!bar->GetHandle()) return false;
  RECT r{};
  ::GetWindowRect(bar->GetHandle(), &r);
  // A width of 0 is not remembered. Hiding a bar of 300 stores 300 and sets 0; showing it again
  // finds 0, keeps the 300 and restores it.
  if (r.right - r.left > 0) m_lastWidth = r.right - r.left;
  SetWidth(bar, show ? m_lastWidth : 0);
  LayoutSideBar();
  return true;
}

}  // namespace Trevo
