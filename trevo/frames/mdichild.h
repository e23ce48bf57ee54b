// The MDI child that hosts one view of a document: a framework handler under the document's
// handler, a registered MDI-child context associated with its view, a view site with its
// Window-menu entry. It is created maximised when the active child is, hidden when asked or
// when the application is not visible; it may hide instead of closing while its view is not
// the document's last visible one; it tells its view of moves, sizing and activation.
//
// Threads: GUI thread only.
#pragma once

#include "framework/views/mdichildhandler.h"
#include "trevo/frames/docking.h"
#include "trevo/views/appcontext.h"
#include "trevo/views/extensionview.h"
#include "trevo/views/hostedview.h"
#include "trevo/views/viewsite.h"
#include "vekexe/captionbar.h"

class TrevoMDIChild : public MDIChildMessageHandler,
                      public TrevoAppMDIChildWindow,
                      public ViewSiteBase,
                      public TrevoViewSiteLink {
 public:
  // The view's window becomes the child's client; the document handler hears the messages
  // that reach the window. A class derived further constructs the virtual base
  // owl::TMDIChild itself with the same client and view window.
  TrevoMDIChild(owl::TMDIClient &parent, IMessageHandler *documentHandler, HostedView *view,
                bool hideOnClose, bool createHidden);
  ~TrevoMDIChild() override;

  // ViewSiteBase
  ZEL::String GetSiteName() override;
  IDocView *GetDocView() override;
  IClientWindow *GetViewClientWindow() override { return nullptr; }
  bool HasView() override { return m_view != nullptr; }
  IUnknown *GetProxyEventHandler() override { return ProxyHandler(); }

  // AbstractViewSite
  owl::TDocument *GetDocument() override;
  TrevoExtensionView *GetExtensionView() override;
  IClientWindowSite *GetClientWindowSite() override { return nullptr; }
  HWND GetWindow() override { return GetHandle(); }

  bool Create() override;
  // The caption: name, and ":" with the index when it is positive; a negative index
  // changes nothing.
  bool SetDocTitle(LPCWSTR name, int index) override;
  void EvMDIActivate(HWND activated, HWND deactivated) override;
  bool EvSizing(uint side, owl::TRect &rect) override;
  void EvGetMinMaxInfo(MINMAXINFO &info) override;
  void EvClose() override;
  void CloseWindow(int retVal = 0) override;
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

  // WM_CLOSE and the system menu's Close: hides or closes.
  virtual void DoClose();
  // The close is announced once, and never for the document's last visible view.
  void RecordClose() override;
  // The view's class id and instance; 0 without a view or once the site is destroyed.
  uint64_t GetWindowId() override;

  // ---- Floating
  // Asks for the float as "PositionWindowEx" with Flags 2 and the window's screen rectangle.
  void RequestFloat();
  // Floating: the sender goes quiet and the float is posted (WM_USER+1).
  void SetFloatState(bool floating) override;
  // Hands the view to a new floating frame and destroys this child; the frame, or null
  // when the view cannot float (the child stays as it was).
  class FrameViewSite *FloatWindow(bool restorePosition);
  // The posted float (WM_USER+1): floats with the stored position; answers 0.
  owl::TResult EvFloatRequest();
  // A child given its place (a docked view at a rectangle) does not take the stored one.
  void SetExplicitPosition(bool set) { m_positionSet = set; }
  // A child linked to a view handler takes what that handler's filter lets through.
  bool AcceptsMessage(IMessage *message) override;
  // The view announces its destruction.
  void ViewIsCondemned(HostedView *view);
  // TrevoViewSiteLink: a view host links itself to the child that holds it.
  TrevoViewSiteLink::Kind SiteKind() const override { return TrevoViewSiteLink::Kind::MdiChild; }
  void ViewIsCondemned(TrevoView &view) override;
  void ViewWindowGoing(TrevoView &) override {}
  void ViewDeleted(TrevoView &view) override;
  void ViewLeavesDocument(TrevoView &view) override;
  // Makes the view the current context unless it is condemned.
  void EstablishMenuToolBarContext();
  // The Window menu's show command, and its enabler (always enabled).
  void CmShowWindow();
  HRESULT OnShowWindowCommand();
  HRESULT CeShowWindow(IVEKCommandEnabler *enabler);

  // The self-drawn frame at a vertical DPI: side and bottom strips, the corner ellipse of the
  // window's shape and the outline's pen.
  static int FrameBorder(int dpiY) { return int(dpiY * 6 / 96.0); }
  static int CornerEllipse(int dpiY) { return int(dpiY * 12 / 96.0); }
  static int OutlinePen(int dpiY) { return int(dpiY * 2 / 96.0); }
  // The default GUI font's height and twice the frame with its padding, at the window's DPI.
  int CaptionHeight();
  CaptionBar &Bar() { return m_bar; }

  HostedView *View() const { return m_view; }
  const ZEL::String &CaptionText() const { return m_caption; }
  bool IsCondemned() const { return m_condemned; }
  bool HidesOnClose() const { return m_hideOnClose; }
  bool IsActive() const { return m_active; }
  bool InSizeMove() const { return m_inSizeMove; }

  // The live children in order of construction, and how many redraw after sizing.
  static TrevoMDIChild *FirstChild();
  TrevoMDIChild *NextChild() const { return m_nextChild; }
  static int RedrawAfterSizingCount();

 protected:
  VEK_DECLARE_EVENT_TABLE();

 private:
  void Notify(DWORD id, void *record);
  void CaptionMenu(POINT screen);
  // Whether the view window is this child's hosted one.
  bool Holds(const TrevoView &view) const;
  void SetupWindow() override;
  // Lays the caption bar out over the caption.
  void LayoutBar();
  // Whether the bar was laid out for the window's present width (never while iconic, where
  // the bar is laid out afresh each time).
  bool BarFitsWindow() const;
  void CalcNonClient(RECT &proposed);
  // Moves the child over its MDI client's whole client area; false when it did not move.
  bool FillClientArea();
  // Maximised: the frame style complete, and the window sized to its MDI client's area.
  void FillMDIClient();
  LRESULT NonClientHitTest(POINT screen);
  // A screen point in the caption bar's coordinates (the window's).
  POINT InBar(POINT screen) const;
  void PaintNonClient();
  // Lets the client's active child take the context after this one was hidden or closed.
  static void ReactivateActiveChild(owl::TMDIClient *client, HWND closed);

  HostedView *m_view;
  CaptionBar m_bar{nullptr, true, true, true, false, true};
  int m_captionHeight = 0;
  CComPtr<IMessageHandler> m_documentHandler;
  ZEL::String m_caption;
  TrevoMDIChild *m_nextChild = nullptr;
  bool m_hideOnClose;
  bool m_createHidden;
  bool m_condemned = false;
  bool m_countsForRedraw = false;
  bool m_creating = false;
  bool m_active = false;
  bool m_inSizeMove = false;
  bool m_positionSet = false;
};
