// The floating view frame: a top-level window owned by the main frame that hosts one view
// instead of an MDI child. It draws a caption strip with a dock button at the top of its
// client area, registers as a floating-frame context, is a view site and reports its own
// placement through its document's handler tree. It refuses to be minimised, can fill its
// monitor, and hands its view back to the main frame's MDI client when docked.
//
// Threads: GUI thread only.
#pragma once

#include <functional>
#include <vector>

#include "framework/views/mdichildhandler.h"
#include "platform/owl/windows/decframe.h"
#include "trevo/frames/docking.h"
#include "trevo/views/appcontext.h"
#include "trevo/views/extensionview.h"
#include "trevo/views/hostedview.h"
#include "trevo/views/viewsite.h"
#include "vekexe/captionbar.h"

// The frame part every floating view frame shares: the caption strip and the border colour.
class FrameViewSiteBase : public owl::TDecoratedFrame, public TrevoAppFrameWindow {
 public:
  explicit FrameViewSiteBase(owl::TWindow *viewWindow);
  ~FrameViewSiteBase() override;

  // The strip's height: the default GUI font's height + 16 (no DPI factor).
  static int StripHeight() { return DefaultGuiFontHeight() + 16; }
  // The frame's large and small icon.
  static constexpr int kFrameIcon = 1010;
  int CaptionHeight() const { return m_captionHeight; }
  const RECT &CaptionRect() const { return m_captionRect; }
  bool IsActive() const { return m_active; }
  CaptionBar &Bar() { return m_bar; }
  // The border colour the frame asks the window manager for: 10 active, 9 inactive.
  void UpdateDwmBorderColour();
  // The hit code of a point (screen coordinates) of the strip or the standard one.
  LRESULT StripHitTest(POINT screen, LRESULT standard);
  // The client area covers the standard caption but for one pixel (WM_NCCALCSIZE).
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

 protected:
  void SetupWindow() override;
  // The decorated frame's layout, then the client under the strip.
  void Layout() override;
  void EvSize(owl::uint sizeType, const owl::TSize &size) override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  // The base's part of WM_NCACTIVATE.
  void ActivateStrip(bool active);

  int m_captionHeight = 0;
  int m_clientWidth = 0;
  RECT m_captionRect{};
  bool m_active = false;
  CaptionBar m_bar{nullptr, true, false, true, true, false};
};

// The enumerator FrameViewSite of ViewSiteType hides the class name outside the class: other
// code names it as `class FrameViewSite`.
class FrameViewSite : public FrameViewSiteBase,
                      public ViewSite,
                      public zeltest::PersistantWnd,
                      public TrevoViewSiteLink {
 public:
  // The view window becomes the frame's client; it keeps its window when it has one (a view
  // moved in from an MDI child). app: the application object given to the site face.
  FrameViewSite(owl::TWindow *mainFrame, HostedView *view, IUnknown *app, IUnknown *viewInterface,
                bool hideOnClose, bool createHidden);
  ~FrameViewSite() override;

  // ---- ViewSiteBase
  ZEL::String GetSiteName() override;
  IDocView *GetDocView() override;
  IClientWindow *GetViewClientWindow() override { return nullptr; }
  bool HasView() override { return m_view != nullptr; }
  IUnknown *GetProxyEventHandler() override { return ProxyHandler(); }
  HWND GetFrame() override { return GetHandle(); }
  bool CanClose() override;

  // ---- AbstractViewSite / AbstractTrevoFrameWindow
  void ReleaseView() override;
  owl::TDocument *GetDocument() override;
  TrevoExtensionView *GetExtensionView() override;
  IClientWindowSite *GetClientWindowSite() override { return nullptr; }
  HWND GetWindow() override { return GetHandle(); }
  void CloseFrame() override;
  void OnMenuAndToolBarChanged() override {}
  void OnContextChanged() override {}
  HWND GetFrameWindow() override { return GetHandle(); }
  owl::TDocument *GetViewDocument() override { return GetDocument(); }

  // ---- The placement base
  uint64_t GetWindowId() override;
  void DoClose() override;
  void SetFloatState(bool floating) override;

  // ---- TrevoViewSiteLink
  TrevoViewSiteLink::Kind SiteKind() const override {
    return TrevoViewSiteLink::Kind::FrameViewSite;
  }
  void ViewIsCondemned(TrevoView &view) override;
  void ViewWindowGoing(TrevoView &) override {}
  void ViewDeleted(TrevoView &view) override;
  void ViewLeavesDocument(TrevoView &view) override;

  // ---- OWL
  bool Create() override;
  bool SetDocTitle(LPCWSTR name, int index) override;
  bool PreProcessMsg(MSG &msg) override;
  void CloseWindow(int retVal = 0) override;
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

  // The floated view becomes the active site and the current context.
  void HandleOnActivate();
  // Takes the main frame away as owner (true) or gives it back (false).
  void SuspendMainFrameOwner(bool suspend);
  bool IsOwnerSuspended() const { return m_ownerSuspended; }
  // Fills the frame's monitor; Restore leaves it.
  void SetFullScreen();
  void Restore();
  bool IsFullScreen() const { return m_fullScreen; }

  // ---- Docking
  // Sends the docked position as "PositionWindowEx" with Flags 1.
  void SendDockMessage(bool fromUser);
  // WM_DOCK: Alt held sends "DockAll" instead; else DockInFrame.
  void EvDockMessage(WPARAM transferPosition);
  bool DockInFrame(bool transferPosition);
  bool Dock(Trevo::docking::AbstractDockSource &source, Trevo::docking::AbstractDockTarget &target,
            bool transferPosition);
  // The cascade of "DockAll": the frame's size cut to the MDI client, at position (the
  // client's coordinates).
  bool Dock(Trevo::docking::AbstractDockSource &source, Trevo::docking::AbstractDockTarget &target,
            POINT position);
  void FinishDock();

  HostedView *View() const { return m_view; }
  const ZEL::String &CaptionText() const { return m_caption; }
  bool HidesOnClose() const { return m_hideOnClose; }
  void SetHideOnClose(bool hide) { m_hideOnClose = hide; }
  void SetRestorePosition(bool restore) { m_restorePosition = restore; }
  bool ViewExisted() const { return m_viewExisted; }
  // The main frame's MDI client, where a docked view goes; null without one.
  HWND MdiClient() const;
  // The Window menu's show command.
  void CmShowWindow();
  HRESULT OnShowWindowCommand();
  HRESULT CeShowWindow(IVEKCommandEnabler *enabler);

 protected:
  void SetupWindow() override;
  VEK_DECLARE_EVENT_TABLE();

 private:
  void Notify(DWORD id, void *record);
  void SysCommand(UINT command, owl::TResult &result, bool &handled);
  void CaptionMenu(POINT screen);
  void DisplayChanged();
  void LeaveViewTree();
  bool HandOver(Trevo::docking::AbstractDockTarget &target,
                Trevo::docking::AbstractDockSource &source, const RECT *rect, bool rectIsClient);

  owl::TWindow *m_mainFrame;
  HostedView *m_view;
  CComPtr<IUnknown> m_viewInterface;
  ZEL::String m_caption;
  DWORD m_savedStyle = 0;
  RECT m_savedRect{};
  bool m_fullScreen = false;
  bool m_ownerSuspended = false;
  bool m_viewExisted = false;
  bool m_restorePosition = true;
  bool m_creating = false;
  bool m_hideOnClose;
  bool m_createHidden;
  bool m_closing = false;
  bool m_closed = false;
  bool m_condemned = false;
};

namespace Trevo::docking {

// The floating view frame's class, by a name no enumerator hides.
using FloatingFrame = class ::FrameViewSite;

// The registered floating frames that are floating view frames, most recently active first.
std::vector<class FrameViewSite *> FloatingViewFrames();
// The frames of a handle, or null.
class FrameViewSite *FloatingViewFrameOf(HWND window);

// ---- The main frame's move with the system menu
// The handles of the floating frames whose owner is suspended, from the top of the Z order.
std::vector<HWND> GetSuspendedFloatingViewsInZOrder();
// Puts window directly below after; a topmost window is never put below one that is not.
bool PlaceFloatingViewAfter(HWND window, HWND after);
// Runs the main frame's move loop with the floating frames un-owned and stacked right behind
// it, then owned again in their previous order, however the loop ends.
void MoveWithFloatingFrames(HWND mainFrame, const std::function<void()> &moveLoop);

// ---- Docking every floating frame
// Puts the view's saved show state back to restored (0xF120) when it says maximised.
void ResetSavedViewState(HostedView *view);
// Docks the frames into the target one after another, cascading from (37, 37) × DPI / 96
// in the client's coordinates; a maximised active MDI child of the client is restored first.
void DockFloatingFrames(AbstractDockTarget &target, HWND mainFrame, HWND mdiClient,
                        const std::vector<class FrameViewSite *> &frames);

// ---- The main frame disabled by a modal dialog
// Disables the enabled floating frames with the main frame, or enables again those it
// disabled; while disabled, a click on one of them flashes the dialog's caption 6 times.
void EnableFloatingFramesWith(HWND mainFrame, bool enable);
// The frames disabled with the main frame.
const std::vector<HWND> &DisabledFloatingFrames();
// The main frame's own popup children (not its modal dialogs), then the thread's top-level
// popups that are no OWL windows (not dialogs either: the modal one disabling the frame may
// be one of them), enabled or disabled with it.
void EnablePopupsWith(owl::TWindow &mainFrame, bool enable);

}  // namespace Trevo::docking
