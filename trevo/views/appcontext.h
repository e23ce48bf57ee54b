// The application context: which frame shows which view of which document, which view is
// current, and the command-context lock that defers context switches while a command runs.
// Every frame that shows views (the main frame, MDI children, floating view frames) derives
// from one of the bases below; all state is process-wide and every operation is static.
//
// A context is the framework view (IDocView) a view window hosts; contexts are compared by
// pointer and held without a reference.
//
// Threads: GUI thread only. Re-entrance is expected: a switch may activate windows whose
// handlers ask for another switch; those requests are recorded and applied later.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/win/win.h"
#include "trevo/document/zorder.h"
#include "utility/text/zelstring.h"

struct IDocView;
struct IDocument;
struct IClientWindowSite;
class TrevoExtensionView;
namespace owl {
class TDocument;
}

// A window that can show a view.
class AbstractViewSite {
 public:
  virtual ~AbstractViewSite() = default;
  // A floating frame lets go of its view and its view site; others do nothing.
  virtual void ReleaseView() {}
  // The document of the hosted view; null for the main frame.
  virtual owl::TDocument *GetDocument() = 0;
  virtual TrevoExtensionView *GetExtensionView() = 0;
  virtual IClientWindowSite *GetClientWindowSite() = 0;
  // The site's own window.
  virtual HWND GetWindow() = 0;
};

class AbstractTrevoFrameWindow : public AbstractViewSite {
 public:
  // The main frame does nothing.
  virtual void CloseFrame() = 0;
  virtual void OnMenuAndToolBarChanged() = 0;
  virtual void OnContextChanged() = 0;
  virtual void BringToForeground();
  virtual HWND GetFrameWindow() { return GetWindow(); }
};

class AbstractTrevoMDIChild : public AbstractViewSite {};

// 0 floating frame, 1 MDI child, 2 not registered.
enum ViewSiteType : int { FrameViewSite = 0, MDIChildViewSite = 1, UnknownViewSite = 2 };

class TrevoAppFrameWindow;
class TrevoAppMainFrameWindow;

class TrevoAppContextBase {
 public:
  struct ViewEntry {
    AbstractViewSite *site;
    ZEL::String name;
  };
};

class TrevoAppContext : public TrevoAppContextBase {
 public:
  virtual ~TrevoAppContext() = default;

  // A no-data instance for callers that reach the static operations through an object.
  static TrevoAppContext &Get();

  // ---- Registration
  static void RegisterFrameWindow(AbstractTrevoFrameWindow *frame);
  static void UnRegisterFrameWindow(AbstractTrevoFrameWindow *frame);
  static void RegisterMDIChildWindow(AbstractTrevoMDIChild *child);
  static void UnRegisterMDIChildWindow(AbstractTrevoMDIChild *child);

  // ---- Association
  static void Associate(AbstractViewSite *site, IDocView *context, const ZEL::String &viewName);
  static void RemoveContext(IDocView *context);
  static void ContextDestroyed(IDocView *context);

  // ---- Activation
  // True when the switch was carried out now.
  static bool SetContext(IDocView *context);
  static void SetMDIContext(IDocView *context, bool refresh);
  static bool SetContextPrivate(IDocView *context);
  static bool ChangeContext(IDocView *context);
  static void NcActivate(bool activate, AbstractViewSite *site, IDocView *context);
  static bool RestoreMDIContext();
  static bool RestoreFrameContext();
  static void ActivateView(IDocView *context);
  // Shows only the views of one top-level document and activates one of them.
  static void ShowDocument(IDocument *document);
  static void HideShowContextualWindows(IDocument *document, HWND activeSiteWindow);
  static void UpdateFrames(bool force);
  static void DeferRefresh(bool force);

  // ---- Command-context lock
  static void LockCommandContext();
  // An unlock without a lock is ignored.
  static void UnlockCommandContext();
  static bool IsCommandContextLocked();
  static int LockCount();

  class CommandContextLock {
   public:
    CommandContextLock() { LockCommandContext(); }
    ~CommandContextLock() { UnlockCommandContext(); }
    CommandContextLock(const CommandContextLock &) = delete;
    CommandContextLock &operator=(const CommandContextLock &) = delete;
  };

  // ---- Queries
  static IDocView *GetCurrentContext();
  static AbstractViewSite *GetCurrentSite();
  // The site that shows a context; null when it is not registered.
  static AbstractViewSite *GetSiteOf(IDocView *context);
  // The client-window site of the current context's frame: its own, else its view host's;
  // null when no frame is current.
  static IClientWindowSite *ActiveClientWindowSite();
  static ViewSiteType GetViewSiteType(IDocView *context);
  static IDocView *FindContext(AbstractViewSite *site);
  static bool IsViewSiteVisible(AbstractViewSite *site);
  static std::vector<TrevoAppFrameWindow *> GetFloatingFrames();
  // Not counted.
  static IDocument *GetCurrentRootDocument();
  // The document's views in its sites: MDI children least recently activated first, then
  // the floating frames likewise.
  static std::vector<Trevo::ZOrderEntry> GetViewZOrder(const owl::TDocument &document);
  static void TraceContextMap();

  // The registered frames and children, most recently activated first.
  static std::vector<AbstractTrevoFrameWindow *> FrameList();
  static std::vector<AbstractTrevoMDIChild *> MDIChildList();
  static IDocView *GetRequestedContext();
  static bool IsRefreshPending();
  static TrevoAppMainFrameWindow *GetMainFrame();
  // The root document (not counted) of a context; null when it has none.
  static IDocument *RootDocument(IDocView *context);
  // The active view of a root document's group and its views, most recent first.
  static IDocView *ActiveViewOf(IDocument *root);
  static std::vector<IDocView *> ViewsOf(IDocument *root);

  // The name of a site type in traces.
  static const char *SiteTypeName(int type);

 protected:
  friend class TrevoAppMainFrameWindow;
  static void SetMainFrame(TrevoAppMainFrameWindow *frame);
};

// Base of the floating view frame.
class TrevoAppFrameWindow : public AbstractTrevoFrameWindow, public TrevoAppContext {
 public:
  ~TrevoAppFrameWindow() override;
  virtual owl::TDocument *GetViewDocument() { return nullptr; }

  static void CloseFloatingFrames();
  // 1 when the main window has no client window, else 0.
  static int HideFloatingFrames();
};

// Base of the MDI child.
class TrevoAppMDIChildWindow : public AbstractTrevoMDIChild, public TrevoAppContext {
 public:
  ~TrevoAppMDIChildWindow() override;
};

// Base of the main frame: constructing it makes it the context's main frame.
class TrevoAppMainFrameWindow : public AbstractTrevoFrameWindow, public TrevoAppContext {
 public:
  TrevoAppMainFrameWindow();
  ~TrevoAppMainFrameWindow() override;
  TrevoAppMainFrameWindow(const TrevoAppMainFrameWindow &) = delete;
  TrevoAppMainFrameWindow &operator=(const TrevoAppMainFrameWindow &) = delete;

  // The main MDI frame remembers the context and rebuilds its menus and toolbar.
  virtual void SetCurrentSite(IDocView *context, bool force);
  // The window of the main frame's MDI client; null without one.
  virtual HWND GetClientWindowHandle() { return nullptr; }
  // Shows or hides a root document's side bar.
  virtual void ShowSideBar(bool show, IDocument *root);
};
