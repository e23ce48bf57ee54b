/*
 * Keeps track of which document view is current in the process and of the window (MDI child or
 * floating frame) that hosts each view. Windows enter the lists through the Register calls,
 * Associate ties a view to its site and root document, and RemoveContext undoes that tie. A switch
 * runs SetContext, SetContextPrivate, ChangeContext and then UpdateFrames; while a lock is held or
 * a switch is running, SetContext only records the request, and the final unlock carries it out.
 * All of this works on one State object reached through S(), made of plain containers and counters
 * without a mutex, so callers must share one thread. The maps hold raw, uncounted pointers, so a
 * view has to be taken out with RemoveContext or ContextDestroyed before it goes away.
 */
#include "trevo/views/appcontext.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "framework/documents/documentinterfaces.h"
#include "platform/com/atlbase.h"
#include "platform/kernel/showcmd.h"
#include "platform/kernel/sync.h"
#include "platform/win/geometry.h"
#include "platform/win/input.h"
#include "platform/win/window.h"
#include "trevo/views/extensionview.h"
#include "trevo/views/frametrace.h"

namespace {

// The trace groups of the context.
namespace Group {
constexpr std::u16string_view App = u"TrevoApp";
constexpr std::u16string_view Context = u"TrevoContext";
constexpr std::u16string_view ContextMap = u"TrevoContextMap";
constexpr std::u16string_view HideShow = u"TrevoContextHideShowWindows";
}  // namespace Group

using Trevo::frames::Trace;
using Trevo::frames::TraceAt;

const void *P(const void *p) { return p; }

// One root document with the views associated under it. Associate creates it with a root's first
// view, and RemoveContext drops it with the last one, so an entry in the map has at least one
// view.
struct DocEntry {
  IDocument *root = nullptr;
  // Set by ChangeContext; null until one of the document's views has been made current, and again
  // after that view is removed.
  IDocView *activeView = nullptr;
  // Associate appends new views at the end, and ChangeContext moves the activated one to the
  // front.
  std::vector<IDocView *> views;
};

// The process-wide state.
struct State {
  // Both lists run from most to least recently registered or activated, front first. The Restore
  // methods try candidates in this order, and GetViewZOrder reads it backwards.
  std::vector<AbstractTrevoFrameWindow *> frames;
  std::vector<AbstractTrevoMDIChild *> children;
  std::map<IDocView *, AbstractViewSite *> siteOf;
  std::map<IDocView *, ZEL::String> nameOf;
  std::map<IDocView *, std::shared_ptr<TrevoAppContextBase::ViewEntry>> entryOf;
  // The reverse of siteOf, holding one view per site: the one associated last.
  std::map<AbstractViewSite *, IDocView *> contextOf;
  // Keyed by root document. The entries are shared pointers so that ShowDocument can keep one
  // alive while window calls re-enter and change the map.
  std::map<IDocument *, std::shared_ptr<DocEntry>> documents;
  IDocView *current = nullptr;
  // The view asked for last. It differs from current while a lock or a running switch holds the
  // request back.
  IDocView *requested = nullptr;
  TrevoAppMainFrameWindow *mainFrame = nullptr;
  // True while SetContext runs a switch, so that a nested SetContext from an activation callback
  // records its request instead of recursing.
  bool switching = false;
  // Nesting depth of LockCommandContext; switches wait until it is back to 0.
  uint32_t locks = 0;
  bool refreshPending = false;
  // The switch the final unlock runs carries the pending forced refresh.
  bool forceSwitch = false;
  // The root whose contextual windows were shown last. It is only compared, to skip the window
  // enumeration when a switch stays within the same document.
  IDocument *contextualRoot = nullptr;
};

// A function-local static, so the state exists from the first call on, even one made during static
// initialisation.
State &S() {
  static State state;
  return state;
}

// Removes the first match and reports whether there was one; the callers use the answer to tell a
// listed item from an unknown one.
template <class T>
bool Erase(std::vector<T *> &list, T *item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// With the list A, B, C, moving C gives C, A, B. An item that was not in the list is inserted all
// the same.
template <class T>
void MoveToFront(std::vector<T *> &list, T *item) {
  Erase(list, item);
  list.insert(list.begin(), item);
}

void CountTrace() {
  Trace(Group::ContextMap, "Number of floating frames = ", S().frames.size(),
        ", Number of MDI children = ", S().children.size());
}

AbstractTrevoMDIChild *AsChild(AbstractViewSite *site) {
  return dynamic_cast<AbstractTrevoMDIChild *>(site);
}

AbstractTrevoFrameWindow *AsFrame(AbstractViewSite *site) {
  return dynamic_cast<AbstractTrevoFrameWindow *>(site);
}

// Takes a site out of both lists wherever it stands.
void EraseEverywhere(AbstractViewSite *site) {
  if (auto *frame = AsFrame(site)) Erase(S().frames, frame);
  if (auto *child = AsChild(site)) Erase(S().children, child);
}

AbstractViewSite *SiteOf(IDocView *context) {
  auto it = S().siteOf.find(context);
  return it == S().siteOf.end() ? nullptr : it->second;
}

HWND SiteWindow(AbstractViewSite *site) { return site ? site->GetWindow() : nullptr; }

std::string NameText(IDocView *context) {
  auto it = S().nameOf.find(context);
  return it == S().nameOf.end() ? std::string() : it->second.ToUtf8();
}

// The root of a document: its parent link followed to the top. Not counted.
IDocument *RootOf(IDocument *document) {
  if (!document) return nullptr;
  CComPtr<IDocument> at(document);
  // The bound ends the walk even if the parent links form a loop.
  for (int guard = 0; guard < 1000; ++guard) {
    CComPtr<IDocument> parent;
    if (FAILED(at->GetParentDocument(&parent.p)) || !parent) break;
    at = parent;
  }
  return at.p;
}

// A failing GetDocument leaves the pointer null, which RootOf and TopOf accept and answer with
// null.
CComPtr<IDocument> DocumentOf(IDocView *context) {
  CComPtr<IDocument> document;
  if (context) context->GetDocument(&document.p);
  return document;
}

CComPtr<IDocument> TopOf(IDocument *document) {
  CComPtr<IDocument> top;
  if (document) document->GetTopDocument(&top.p);
  return top;
}

// Shows or hides the sites of a list of views; the MDI children among them are collected.
void ShowViews(const std::vector<IDocView *> &views, bool show, std::vector<HWND> &children) {
  for (IDocView *view : views) {
    AbstractViewSite *site = SiteOf(view);
    if (!site) continue;
    HWND window = site->GetWindow();
    if (!window) continue;
    ShowWindow(window, show ? SW_SHOWNA : SW_HIDE);
    if (AsChild(site)) children.push_back(window);
  }
}

// Moves the hidden MDI children to the bottom of the client's Z order, keeping their order.
void SinkChildren(const std::vector<HWND> &hidden) {
  TrevoAppMainFrameWindow *main = S().mainFrame;
  HWND client = main ? main->GetClientWindowHandle() : nullptr;
  if (!client || hidden.empty()) return;
  std::vector<HWND> order;
  // The order is gathered completely before anything moves, because SetWindowPos changes the very
  // sibling chain that this loop walks.
  for (HWND w = GetWindow(client, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (std::find(hidden.begin(), hidden.end(), w) != hidden.end()) order.push_back(w);
  // The first window goes to the bottom and each later one directly behind its predecessor. From
  // A, H1, B, H2 with H1 and H2 hidden, the first step gives A, B, H2, H1 and the second A, B, H1,
  // H2.
  HWND after = HWND_BOTTOM;
  for (HWND w : order) {
    SetWindowPos(w, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = w;
  }
}

// Activates the first site in the list that is visible and has a view; later candidates are not
// tried once one has been chosen. True means the candidate survived the activation, not that it is
// current: under a lock SetContext has only recorded it.
template <class List>
bool RestoreFrom(List &list, const char *warning, const char *exit, bool raise) {
  // Runs over a copy, since SetContext moves the site to the front of the original and callbacks
  // may unregister windows.
  for (auto *site : List(list)) {
    if (!TrevoAppContext::IsViewSiteVisible(site)) continue;
    IDocView *context = TrevoAppContext::FindContext(site);
    if (!context) continue;
    if (raise) {
      // The raise step is compiled only for the list of frames, and comes before the context
      // switch.
      if constexpr (std::is_same_v<List, std::vector<AbstractTrevoFrameWindow *>>)
        if (HWND w = site->GetFrameWindow()) BringWindowToTop(w);
    }
    TrevoAppContext::SetContext(context);
    // Activation can run code that unregisters the view, so the tie is checked again. SetContext's
    // own answer would not do here, as it is also false for a view that is already current.
    if (SiteOf(context) == site) return true;
    TraceAt(Group::App, utl::trace::kLevelWarning, warning);
    return false;
  }
  Trace(Group::Context, exit);
  return false;
}

struct FindWindowsArgs {
  HWND owner;
  std::vector<HWND> windows;
};

// For an owned top-level window GetParent answers the owner, so this picks the popups belonging to
// the given window. Returning TRUE keeps the enumeration going to the end.
BOOL CollectOwned(HWND window, LPARAM lParam) {
  auto *args = reinterpret_cast<FindWindowsArgs *>(lParam);
  if (GetParent(window) == args->owner) args->windows.push_back(window);
  return TRUE;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Frames

void AbstractTrevoFrameWindow::BringToForeground() {
  if (HWND w = GetFrameWindow()) SetForegroundWindow(w);
}

TrevoAppFrameWindow::~TrevoAppFrameWindow() { UnRegisterFrameWindow(this); }

TrevoAppMDIChildWindow::~TrevoAppMDIChildWindow() { UnRegisterMDIChildWindow(this); }

TrevoAppMainFrameWindow::TrevoAppMainFrameWindow() { SetMainFrame(this); }

TrevoAppMainFrameWindow::~TrevoAppMainFrameWindow() {
  // Clears the pointer only if it still names this object, so a main frame created later stays in
  // place.
  if (S().mainFrame == this) SetMainFrame(nullptr);
}

void TrevoAppMainFrameWindow::SetCurrentSite(IDocView *, bool) {}

void TrevoAppMainFrameWindow::ShowSideBar(bool, IDocument *) {}

void TrevoAppContext::SetMainFrame(TrevoAppMainFrameWindow *frame) { S().mainFrame = frame; }

TrevoAppMainFrameWindow *TrevoAppContext::GetMainFrame() { return S().mainFrame; }

TrevoAppContext &TrevoAppContext::Get() {
  static TrevoAppContext context;
  return context;
}

// ---------------------------------------------------------------------------------------
// Registration

void TrevoAppContext::RegisterFrameWindow(AbstractTrevoFrameWindow *frame) {
  Trace(Group::Context, "TrevoAppContext::RegisterFrameWindow");
  S().frames.insert(S().frames.begin(), frame);
  CountTrace();
}

// Called from the frame's destructor. Only the window lists change here; the ties between views
// and sites are left to RemoveContext.
void TrevoAppContext::UnRegisterFrameWindow(AbstractTrevoFrameWindow *frame) {
  Trace(Group::Context, "TrevoAppContext::UnRegisterFrameWindow");
  const bool found = Erase(S().frames, frame);
  CountTrace();
  if (!found)
    Trace(Group::Context, "TrevoAppContext::UnRegisterFrameWindow - frame already removed?");
  EraseEverywhere(frame);
}

void TrevoAppContext::RegisterMDIChildWindow(AbstractTrevoMDIChild *child) {
  Trace(Group::Context, "TrevoAppContext::RegisterMDIChildWindow");
  S().children.insert(S().children.begin(), child);
}

void TrevoAppContext::UnRegisterMDIChildWindow(AbstractTrevoMDIChild *child) {
  Trace(Group::Context, "TrevoAppContext::UnRegisterMDIChildWindow");
  if (!Erase(S().children, child))
    Trace(Group::Context, "TrevoAppContext::UnRegisterMDIChildWindow - frame already removed?");
  EraseEverywhere(child);
}

// ---------------------------------------------------------------------------------------
// Association

void TrevoAppContext::Associate(AbstractViewSite *site, IDocView *context,
                                const ZEL::String &viewName) {
  const char *type = AsChild(site) ? "MDI" : "Floating";
  Trace(Group::ContextMap, "TrevoAppContext::Associate: context = ", P(context),
        ", viewSite = ", P(site));
  Trace(Group::ContextMap, "TrevoAppContext::Associate: context = ", P(context),
        ", Frame = ", P(site), ", FrameType = ", type);
  if (!context) return;
  State &s = S();
  s.entryOf[context] = std::make_shared<ViewEntry>(ViewEntry{site, viewName});
  if (IDocument *root = RootDocument(context)) {
    std::shared_ptr<DocEntry> &entry = s.documents[root];
    if (!entry) {
      entry = std::make_shared<DocEntry>();
      entry->root = root;
    }
    if (std::find(entry->views.begin(), entry->views.end(), context) == entry->views.end())
      entry->views.push_back(context);
  }
  s.siteOf[context] = site;
  s.nameOf[context] = viewName;
  // Drops the reverse link from the view's earlier site. Without this, that site would still lead
  // to a view that now lives elsewhere.
  for (auto it = s.contextOf.begin(); it != s.contextOf.end(); ++it)
    if (it->second == context) {
      s.contextOf.erase(it);
      break;
    }
  s.contextOf[site] = context;
  TraceContextMap();
}

// Safe to repeat: a view without a site returns early, after the current and requested pointers
// have been cleared. The root is found by scanning the documents rather than by asking the view,
// so no call goes into an object that may be in the middle of its destruction.
void TrevoAppContext::RemoveContext(IDocView *context) {
  Trace(Group::ContextMap, "TrevoAppContext::RemoveContext: context = ", P(context));
  if (!context) return;
  State &s = S();
  if (s.requested == context) s.requested = nullptr;
  if (s.current == context) s.current = nullptr;
  auto site = s.siteOf.find(context);
  if (site == s.siteOf.end()) return;
  AbstractViewSite *viewSite = site->second;
  s.nameOf.erase(context);
  s.siteOf.erase(site);
  auto back = s.contextOf.find(viewSite);
  // The site may have been given to another view since; that newer link must stay.
  if (back != s.contextOf.end() && back->second == context) s.contextOf.erase(back);
  EraseEverywhere(viewSite);
  s.entryOf.erase(context);
  for (auto it = s.documents.begin(); it != s.documents.end(); ++it) {
    DocEntry &entry = *it->second;
    if (!Erase(entry.views, context)) continue;
    if (entry.activeView == context) entry.activeView = nullptr;
    // Erasing invalidates the iterator, which is harmless only because the loop ends right after
    // it.
    if (entry.views.empty()) s.documents.erase(it);
    break;
  }
  // With the last view gone, the main frame is told that there is no current site, with a forced
  // update.
  if (s.siteOf.empty()) {
    s.requested = nullptr;
    s.current = nullptr;
    if (s.mainFrame) s.mainFrame->SetCurrentSite(nullptr, true);
  }
  TraceContextMap();
}

void TrevoAppContext::ContextDestroyed(IDocView *context) {
  Trace(Group::Context, "TrevoAppContext::ContextDestroyed ", P(context));
  // Must be read before RemoveContext, which deletes the site entry that the type is worked out
  // from.
  const ViewSiteType type = GetViewSiteType(context);
  RemoveContext(context);
  // Only the end of a floating view picks a successor here: another floating frame if any is left,
  // otherwise an MDI child together with the main window.
  if (type != FrameViewSite) return;
  if (!S().frames.empty()) {
    RestoreFrameContext();
  } else {
    RestoreMDIContext();
    if (S().mainFrame) S().mainFrame->BringToForeground();
  }
}

// ---------------------------------------------------------------------------------------
// Activation

bool TrevoAppContext::SetContext(IDocView *context) {
  State &s = S();
  if (!context || !s.siteOf.count(context)) {
    TraceAt(Group::App, utl::trace::kLevelWarning,
            "TrevoAppContext::SetContext: ignoring unregistered context ", P(context));
    return false;
  }
  // Recorded before the checks below, so that the last request made under a lock is the one the
  // unlock performs.
  s.requested = context;
  if (s.switching || s.locks != 0 || s.current == context) return false;
  AbstractViewSite *site = s.siteOf[context];
  // Puts the site at the front of its list before any callback runs, so code called during the
  // switch already sees the new order.
  if (auto *child = AsChild(site))
    MoveToFront(s.children, child);
  else if (auto *frame = AsFrame(site))
    MoveToFront(s.frames, frame);
  s.switching = true;
  try {
    SetContextPrivate(context);
  } catch (...) {
    s.switching = false;
    throw;
  }
  s.switching = false;
  return true;
}

void TrevoAppContext::SetMDIContext(IDocView *context, bool refresh) {
  Trace(Group::Context, "TrevoAppContext::SetMDIContext: context = ", P(context),
        ", refresh = ", refresh ? 1 : 0);
  SetContext(context);
}

bool TrevoAppContext::SetContextPrivate(IDocView *context) {
  Trace(Group::Context, "TrevoAppContext::SetContextPrivate",
        " - enter: ", "TrevoAppContext::SetContext: context = ", P(context),
        ", current context = ", P(S().current));
  CountTrace();
  ChangeContext(context);
  TraceContextMap();
  Trace(Group::Context, "TrevoAppContext::SetContextPrivate", " - exit");
  return true;
}

// Updates the records first, then tells the view, the contextual windows, the top document and the
// frames. Without a main frame it stops after the records and answers false.
bool TrevoAppContext::ChangeContext(IDocView *context) {
  Trace(Group::Context, "TrevoAppContext::ChangeContext: context = ", P(context));
  State &s = S();
  s.current = context;
  if (context) {
    if (IDocument *root = RootDocument(context)) {
      auto it = s.documents.find(root);
      if (it != s.documents.end()) {
        it->second->activeView = context;
        // Reinserts the view only if the document listed it, so a switch cannot add a view that
        // Associate did not.
        if (Erase(it->second->views, context))
          it->second->views.insert(it->second->views.begin(), context);
      }
    }
    TraceContextMap();
  }
  if (!s.mainFrame) return false;
  if (IDocView *now = s.current) {
    now->Activate();
    CComPtr<IDocument> document = DocumentOf(now);
    // Looked up after Activate, which may have unregistered the view; in that case the contextual
    // windows are left as they are.
    if (AbstractViewSite *site = SiteOf(now))
      HideShowContextualWindows(document, site->GetWindow());
    if (CComPtr<IDocument> top = TopOf(document)) {
      CComPtr<ISubject> sink;
      if (SUCCEEDED(top->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&sink.p))) &&
          sink) {
        // The observers receive the address of this local pointer, and top keeps the document
        // alive for the length of the call.
        IDocument *argument = top.p;
        sink->Notify(VEKIds::ContextChanged, &argument);
      }
    }
  }
  // The frames compare the commands and build only when they differ, unless a forced
  // refresh waited for this switch.
  UpdateFrames(std::exchange(s.forceSwitch, false));
  return true;
}

void TrevoAppContext::NcActivate(bool activate, AbstractViewSite *site, IDocView *context) {
  Trace(Group::ContextMap, "TrevoAppContext::NcActivate: activate = ",
        reinterpret_cast<const void *>(static_cast<uintptr_t>(activate)), ", viewSite = ", P(site),
        ", context = ", P(context), ", viewType = ", SiteTypeName(AsChild(site) ? 1 : 0));
  if (!activate) return;
  // Unregistered views are filtered out here, so an activation message that arrives before
  // Associate or after RemoveContext does not cause SetContext's warning.
  if (context && S().siteOf.count(context)) SetContext(context);
}

bool TrevoAppContext::RestoreMDIContext() {
  Trace(Group::Context, "TrevoAppContext::RestoreMDIContext mdi count = ", S().children.size());
  return RestoreFrom(S().children,
                     "TrevoAppContext::RestoreMDIContext: candidate was unregistered during "
                     "activation",
                     "TrevoAppContext::RestoreMDIContext - exit", false);
}

bool TrevoAppContext::RestoreFrameContext() {
  Trace(Group::Context, "TrevoAppContext::RestoreFrameContext - enter = ", S().frames.size());
  return RestoreFrom(S().frames,
                     "TrevoAppContext::RestoreFrameContext: candidate was unregistered during "
                     "activation",
                     "TrevoAppContext::RestoreFrameContext - exit", true);
}

void TrevoAppContext::ActivateView(IDocView *context) {
  if (!context) return;
  // The result is ignored because false is also the answer for a view that is already current.
  // Whether the site still exists afterwards decides if the window is shown, so the window comes
  // up even while a lock delays the switch.
  SetContext(context);
  if (AbstractViewSite *site = SiteOf(context)) {
    if (HWND w = site->GetWindow()) {
      ShowWindow(w, SW_SHOW);
      BringWindowToTop(w);
    }
  } else {
    TraceAt(Group::App, utl::trace::kLevelWarning,
            "TrevoAppContext::ActivateView: view is no longer registered ", P(context));
  }
}

// Expects a root document that has associated views; anything else is ignored. The views of all
// other documents are hidden and their MDI children sunk before the document's own views are shown
// and one of them is activated.
void TrevoAppContext::ShowDocument(IDocument *document) {
  State &s = S();
  auto own = s.documents.find(document);
  if (!document || own == s.documents.end()) return;
  // Holds the entry past the window calls below, which may remove it from the map.
  std::shared_ptr<DocEntry> entry = own->second;
  std::vector<HWND> hidden;
  // Copies: showing windows may re-enter and change the map.
  std::vector<std::shared_ptr<DocEntry>> others;
  for (auto &[root, other] : s.documents)
    if (root != document) others.push_back(other);
  for (auto &other : others) ShowViews(std::vector<IDocView *>(other->views), false, hidden);
  SinkChildren(hidden);
  std::vector<HWND> shown;
  ShowViews(std::vector<IDocView *>(entry->views), true, shown);
  if (entry->activeView) {
    ActivateView(entry->activeView);
    return;
  }
  // Reached when none of the document's views has been active yet. Every registered view is
  // checked by its top document, and the last match in the map's order is taken.
  IDocView *found = nullptr;
  for (auto &[context, site] : s.siteOf) {
    CComPtr<IDocument> top = TopOf(DocumentOf(context));
    if (top.p == document) found = context;
  }
  if (found) ActivateView(found);
}

void TrevoAppContext::HideShowContextualWindows(IDocument *document, HWND activeSiteWindow) {
  Trace(Group::HideShow, "TrevoAppContext::HideShowContextualWindows 0x", P(document),
        " activeSiteWindow = ", P(activeSiteWindow));
  State &s = S();
  IDocument *root = RootOf(document);
  // Does nothing for a null document or an unchanged root, so switching between two views of one
  // document costs no enumeration.
  if (!root || root == s.contextualRoot) return;
  Trace(Group::HideShow,
        "TrevoAppContext::HideShowContextualWindows root doc changed doc = ", P(root));
  s.contextualRoot = root;
  // Registering the same string gives the same message number throughout the session, so windows
  // from other modules can recognise the question.
  const UINT ask = RegisterWindowMessageW(u"VEKGetWindowContext");
  HWND owner = s.mainFrame ? s.mainFrame->GetWindow() : nullptr;
  if (owner) {
    FindWindowsArgs args{owner, {}};
    EnumThreadWindows(GetCurrentThreadId(), CollectOwned, reinterpret_cast<LPARAM>(&args));
    for (HWND window : args.windows) {
      const LRESULT answer = SendMessageW(window, ask, 0, 0);
      // An answer of 0 means the window names no document, and its visibility is left alone.
      // Otherwise the answer is compared as a document pointer: equal to the root shows the
      // window, different hides it.
      if (answer == 0) continue;
      ShowWindow(window,
                 reinterpret_cast<IDocument *>(answer) == root ? SW_SHOWNOACTIVATE : SW_HIDE);
    }
  }
  if (s.mainFrame) s.mainFrame->ShowSideBar(true, root);
}

void TrevoAppContext::UpdateFrames(bool force) {
  // Iterates over a copy, because OnContextChanged may register or unregister frames and so change
  // the list.
  for (AbstractTrevoFrameWindow *frame : std::vector<AbstractTrevoFrameWindow *>(S().frames))
    frame->OnContextChanged();
  if (S().mainFrame) S().mainFrame->SetCurrentSite(S().current, force);
}

// A forced refresh waits for the next final unlock, which then runs a switch even if the current
// view has not changed. An unforced one leaves no trace.
void TrevoAppContext::DeferRefresh(bool force) {
  if (force) S().refreshPending = true;
}

// ---------------------------------------------------------------------------------------
// Lock

void TrevoAppContext::LockCommandContext() {
  Trace(Group::Context, "TrevoAppContext::LockCommandContext");
  ++S().locks;
}

// Only the call that brings the count to 0 acts, and a surplus unlock is ignored. Example: two
// locks, then SetContext(A) and SetContext(B); the first unlock leaves the count at 1, the second
// switches straight to B, and A is never activated.
void TrevoAppContext::UnlockCommandContext() {
  Trace(Group::Context, "TrevoAppContext::UnlockCommandContext - enter");
  State &s = S();
  if (s.locks > 0 && --s.locks == 0 && (s.refreshPending || s.requested != s.current)) {
    // Cleared before the switch: a refresh asked for while it runs is a new one.
    s.forceSwitch = std::exchange(s.refreshPending, false);
    SetContextPrivate(s.requested);
    // ChangeContext returns before using the flag when there is no main frame; clearing it here
    // keeps it from forcing some later, unrelated switch.
    s.forceSwitch = false;
  }
  Trace(Group::Context, "TrevoAppContext::UnlockCommandContext - exit");
}

bool TrevoAppContext::IsCommandContextLocked() { return S().locks > 0; }

int TrevoAppContext::LockCount() { return int(S().locks); }

// ---------------------------------------------------------------------------------------
// Queries

IDocView *TrevoAppContext::GetCurrentContext() { return S().current; }

IDocView *TrevoAppContext::GetRequestedContext() { return S().requested; }

bool TrevoAppContext::IsRefreshPending() { return S().refreshPending; }

AbstractViewSite *TrevoAppContext::GetCurrentSite() {
  return S().current ? SiteOf(S().current) : nullptr;
}

AbstractViewSite *TrevoAppContext::GetSiteOf(IDocView *context) {
  return context ? SiteOf(context) : nullptr;
}

IClientWindowSite *TrevoAppContext::ActiveClientWindowSite() {
  AbstractViewSite *site = GetCurrentSite();
  if (!site) return nullptr;
  // The site's own client window takes precedence; the one of the hosted extension view is the
  // fallback.
  if (IClientWindowSite *own = site->GetClientWindowSite()) return own;
  TrevoExtensionView *host = site->GetExtensionView();
  return host ? host->Site() : nullptr;
}

ViewSiteType TrevoAppContext::GetViewSiteType(IDocView *context) {
  AbstractViewSite *site = SiteOf(context);
  if (!site) return UnknownViewSite;
  // Any registered site that is not an MDI child counts as a frame.
  return AsChild(site) ? MDIChildViewSite : FrameViewSite;
}

// A linear search through siteOf; if several views share the site, the first in the map's order is
// returned.
IDocView *TrevoAppContext::FindContext(AbstractViewSite *site) {
  for (auto &[context, at] : S().siteOf)
    if (at == site) return context;
  return nullptr;
}

// Both levels must agree: a hidden extension view rules the site out even if its window is
// visible. IsWindowVisible also takes the parent windows into account.
bool TrevoAppContext::IsViewSiteVisible(AbstractViewSite *site) {
  if (!site) return false;
  if (TrevoExtensionView *view = site->GetExtensionView())
    if (view->IsHidden()) return false;
  HWND w = site->GetWindow();
  return w && IsWindowVisible(w) != FALSE;
}

std::vector<TrevoAppFrameWindow *> TrevoAppContext::GetFloatingFrames() {
  std::vector<TrevoAppFrameWindow *> frames;
  for (AbstractTrevoFrameWindow *frame : S().frames)
    if (frame != static_cast<AbstractTrevoFrameWindow *>(S().mainFrame))
      if (auto *floating = dynamic_cast<TrevoAppFrameWindow *>(frame)) frames.push_back(floating);
  return frames;
}

std::vector<AbstractTrevoFrameWindow *> TrevoAppContext::FrameList() { return S().frames; }

std::vector<AbstractTrevoMDIChild *> TrevoAppContext::MDIChildList() { return S().children; }

IDocument *TrevoAppContext::RootDocument(IDocView *context) { return RootOf(DocumentOf(context)); }

IDocument *TrevoAppContext::GetCurrentRootDocument() { return RootDocument(S().current); }

IDocView *TrevoAppContext::ActiveViewOf(IDocument *root) {
  auto it = S().documents.find(root);
  return it == S().documents.end() ? nullptr : it->second->activeView;
}

std::vector<IDocView *> TrevoAppContext::ViewsOf(IDocument *root) {
  auto it = S().documents.find(root);
  return it == S().documents.end() ? std::vector<IDocView *>() : it->second->views;
}

std::vector<Trevo::ZOrderEntry> TrevoAppContext::GetViewZOrder(const owl::TDocument &document) {
  std::vector<Trevo::ZOrderEntry> entries;
  auto add = [&](AbstractViewSite *site) {
    TrevoExtensionView *view = site->GetExtensionView();
    if (!view || &view->GetDocument() != &document) return;
    HWND w = view->FrameWindow() ? view->FrameWindow() : site->GetWindow();
    entries.push_back({view->ViewClassId(), view->Instance(), w && IsWindowVisible(w) != FALSE});
  };
  // Read from back to front, so the least recently activated comes first within each group, and
  // MDI children precede frames. With children A, B and frames C, D, all showing the document, the
  // result is B, A, D, C.
  for (auto it = S().children.rbegin(); it != S().children.rend(); ++it) add(*it);
  for (auto it = S().frames.rbegin(); it != S().frames.rend(); ++it) add(*it);
  return entries;
}

const char *TrevoAppContext::SiteTypeName(int type) {
  switch (type) {
    case FrameViewSite:
      return "FrameViewSite";
    case MDIChildViewSite:
      return "MDIChildViewSite";
    case UnknownViewSite:
      return "Unknown";
    default:
      return "Invalid";
  }
}

void TrevoAppContext::TraceContextMap() {
  // Leaves before any text is built, since this runs on every association, removal and switch.
  if (!Trevo::frames::TraceGroupOf(Group::ContextMap).Enabled()) return;
  State &s = S();
  for (auto &[context, site] : s.siteOf)
    Trace(Group::ContextMap, "TrevoAppContext::TraceContextMap: context = ", P(context),
          ", Frame = ", P(site), ", FrameType = ", AsChild(site) ? "MDI" : "Floating",
          "ViewName = ", NameText(context));
  auto listText = [&](const char *title, const auto &list) {
    std::ostringstream out;
    out << title << "\r\n";
    for (auto *site : list) {
      out << P(site) << ", ";
      auto it = s.contextOf.find(site);
      if (it != s.contextOf.end())
        out << "context = " << P(it->second) << ", viewName = " << NameText(it->second);
      out << "\r\n";
    }
    return out.str();
  };
  Trace(Group::ContextMap, listText("Mdi Children: ", s.children));
  std::string text = listText("Frames Children: ", s.frames);
  std::ostringstream docs;
  docs << "Documents: \r\n";
  for (auto &[root, entry] : s.documents) {
    docs << "Document: " << P(root) << ", Name = "
         << ", ViewCount = " << entry->views.size() << "\r\n";
    for (IDocView *view : entry->views) {
      HWND w = SiteWindow(SiteOf(view));
      docs << "  View: " << P(view) << ", visible = " << (w && IsWindowVisible(w) ? 1 : 0)
           << ", viewName = " << NameText(view) << "\r\n";
    }
  }
  Trace(Group::ContextMap, text, docs.str());
}

// ---------------------------------------------------------------------------------------
// Floating frames

void TrevoAppFrameWindow::CloseFloatingFrames() {
  Trace(Group::App, "TrevoAppFrameWindow::CloseFloatingFrames - enter");
  std::vector<AbstractTrevoFrameWindow *> &frames = S().frames;
  while (!frames.empty()) {
    const size_t before = frames.size();
    AbstractTrevoFrameWindow *first = frames.front();
    first->CloseFrame();
    // If the frame is still at the front and the list did not shrink, it is dropped here so that
    // the loop ends: with 3 frames and a CloseFrame that changes nothing, 2 remain. After
    // CloseFrame the pointer may be dead, so it is only compared, not used.
    if (frames.size() >= before && !frames.empty() && frames.front() == first)
      frames.erase(frames.begin());
  }
  Trace(Group::App, "TrevoAppFrameWindow::CloseFloatingFrames - exit");
}

// Answers 1 without hiding anything when there is no main frame or client window, otherwise 0. The
// client's direct child windows are hidden as well as the floating frames.
int TrevoAppFrameWindow::HideFloatingFrames() {
  TrevoAppMainFrameWindow *main = S().mainFrame;
  HWND client = main ? main->GetClientWindowHandle() : nullptr;
  if (!client) return 1;
  for (HWND w = ::GetWindow(client, GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
    ShowWindow(w, SW_HIDE);
  Trace(Group::App, "TrevoAppFrameWindow::HideFloatingFrames");
  for (TrevoAppFrameWindow *frame : GetFloatingFrames())
    if (HWND w = frame->GetFrameWindow()) ShowWindow(w, SW_HIDE);
  return 0;
}
