/*
 * Hosts a framework view (IDocView) inside an OWL child window and ties it to its document, to
 * message routing and to the frame that carries it. The constructor picks the document or
 * sub-document the view class needs, creates the hosted view and links its handler; SetupWindow
 * later creates the client window inside this one, and EvSize keeps their sizes equal. Messages
 * reach the counted TrevoViewHandler, go through the view to the hosted view, and return to the
 * handler's RouteOn when they are not taken. Teardown can begin with Close, with the window's
 * destruction or with the destructor, so these paths clear pointers and check them before use.
 */
#include "trevo/views/extensionview.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "framework/views/views.h"
#include "platform/com/oleauto.h"
#include "platform/com/refcount.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/gdidefs.h"
#include "platform/owl/gdi/dc.h"
#include "platform/owl/windows/windowev.h"
#include "platform/win/metrics.h"
#include "platform/win/window.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/settingsdocument.h"
#include "trevo/document/trevodocument.h"
#include "trevo/views/viewprintout.h"
#include "utility/diagnostics/trace_groups.h"
#include "zoomview/zoomlayout.h"

using utl::trace::kLevelInfo;
namespace groups = utl::trace::groups;

namespace {

// SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER.
constexpr UINT kChildMoveFlags = 0x214;
constexpr DWORD kClassFlagHideOnClose = 0x08;
// The print messages sent to the active view.
constexpr DWORD kFlagFixedFrame = 0x10;

// One source for the whole process, empty until SetActiveSiteSource fills it; while it is empty,
// IsActiveView asks TrevoAppContext instead.
TrevoExtensionView::ActiveSiteSource &ActiveSite() {
  static TrevoExtensionView::ActiveSiteSource source;
  return source;
}

std::string Utf8(const ZEL::String &text) { return text.c_str() ? text.ToUtf8() : std::string(); }

std::string Address(const void *p) {
  // Room for "0x", two hexadecimal digits per pointer byte and the terminator: 2 + 16 + 1 = 19
  // characters with 8-byte pointers.
  char text[2 + 2 * sizeof(void *) + 1];
  std::snprintf(text, sizeof text, "0x%0*llX", int(2 * sizeof(void *)),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

// The framework's text of an id ("{GUID}-n"), or its hexadecimal value.
std::string IdText(DWORD id) {
  ZEL::String text;
  // Without a message factory the text stays empty and the hexadecimal form below is used, so a
  // trace has something to show for the id.
  if (IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get())
    factory->IdToText(VEK_IDTEXT_GUID, id, text.Out());
  if (!text.IsEmpty()) return Utf8(text);
  char hex[11];
  std::snprintf(hex, sizeof hex, "0x%08X", unsigned(id));
  return hex;
}

ZEL::String ClassNameOf(IViewClass *viewClass) {
  BSTR name = nullptr;
  if (!viewClass || FAILED(viewClass->GetInternalName(&name)) || !name) return ZEL::String();
  return ZEL::String::FromBSTR(&name);
}

// The framework document of an OWL document: its own face, else its data object's.
CComPtr<IDocument> DocumentFace(owl::TDocument &doc) {
  CComPtr<IDocument> face;
  if (auto *handler = dynamic_cast<DocumentMessageHandlerBase *>(&doc))
    if (SUCCEEDED(handler->QueryInterface(IID_IDocument, reinterpret_cast<void **>(&face.p))) &&
        face)
      return face;
  if (auto *trevo = dynamic_cast<DTrevoDocument *>(&doc))
    if (DocDataInfo *data = trevo->DataInfo())
      data->QueryInterface(IID_IDocument, reinterpret_cast<void **>(&face.p));
  return face;
}

// The order is the reverse of DocumentFace: the data object is asked first, and the document's own
// interface only when that gave nothing.
CComPtr<IAutoTrevoDoc> DocumentDataOf(owl::TDocument &doc) {
  CComPtr<IAutoTrevoDoc> data;
  if (auto *trevo = dynamic_cast<DTrevoDocument *>(&doc))
    if (DocDataInfo *info = trevo->DataInfo()) data = info->AutoInterface();
  if (!data)
    if (auto *handler = dynamic_cast<DocumentMessageHandlerBase *>(&doc))
      handler->QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&data.p));
  return data;
}

// True when the document has all the required interfaces. An empty list is met by any document, so
// a view class without requirements gets the first document tried.
bool Answers(IDocument *document, const std::vector<GUID> &required) {
  for (const GUID &iid : required) {
    CComPtr<IUnknown> face;
    if (FAILED(document->QueryInterface(iid, reinterpret_cast<void **>(&face.p))) || !face)
      return false;
  }
  return true;
}

// Searches depth first: a child is tested before its own children, and its whole subtree before
// the next sibling. The first match wins; null means that no sub-document fits or that the
// document has no IDocumentSite.
CComPtr<IDocument> SearchSubDocuments(IDocument *document, const std::vector<GUID> &required) {
  CComPtr<IDocumentSite> site;
  if (FAILED(document->QueryInterface(IID_IDocumentSite, reinterpret_cast<void **>(&site.p))) ||
      !site)
    return nullptr;
  CComPtr<IEnumDocuments> children;
  if (FAILED(site->EnumChildDocuments(&children.p)) || !children) return nullptr;
  for (;;) {
    // Declared inside the loop so that each call of Next gets an empty pointer; reusing a filled
    // one would lose its reference.
    CComPtr<IDocument> child;
    ULONG fetched = 0;
    if (children->Next(1, &child.p, &fetched) != S_OK || !child) break;
    if (Answers(child, required)) return child;
    if (CComPtr<IDocument> found = SearchSubDocuments(child, required)) return found;
  }
  return nullptr;
}

}  // namespace

// The host's IClientWindowSite face.
class TrevoExtensionSite final : public IClientWindowSite {
 public:
  // The host owns this object and is held by plain reference. References taken by a client window
  // therefore prolong neither the site's life nor the view's.
  explicit TrevoExtensionSite(TrevoExtensionView &host) : m_host(host) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IClientWindowSite>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }
  STDMETHODIMP GetClientWindow(IClientWindow **window) override {
    return m_host.GetClientWindow(window);
  }
  STDMETHODIMP GetWindowHandle(HWND *window) override { return m_host.GetWindowHandle(window); }
  STDMETHODIMP Close() override { return m_host.Close(); }
  STDMETHODIMP IsActive(VARIANT_BOOL *active) override { return m_host.IsActive(active); }

 private:
  TrevoExtensionView &m_host;
  // A member of its view, never deleted; a release too many stays at 0.
  qv::ObjectCount<ATL::CComSingleThreadModel, qv::NeverDeleteNorBelowZero<>> m_refs;
};

// The host as the frames see it.
class TrevoExtensionView::Face final : public ::HostedView {
 public:
  explicit Face(TrevoExtensionView &host) : m_host(host) {}
  owl::TWindow *Window() override { return static_cast<TrevoView *>(&m_host); }
  IDocView *Context() override { return m_host.HostedView(); }
  bool IsHidden() override { return m_host.IsHidden(); }
  void SetHidden(bool hidden) override { m_host.SetHidden(hidden); }
  DWORD ViewClassId() override { return m_host.ViewClassId(); }
  LONG Instance() override { return m_host.Instance(); }
  DWORD ViewClassFlags() override {
    DWORD flags = 0;
    // A failed call may have left something in flags, so the value is set back to 0 instead of
    // being passed on.
    if (IViewClass *viewClass = m_host.ViewClass())
      if (FAILED(viewClass->GetFlags(&flags))) flags = 0;
    return flags;
  }
  ZEL::String Title() override { return m_host.GetTitle(); }
  owl::TDocument *Document() override { return &m_host.Document(); }
  // Only the other views are examined; the answer does not depend on whether this view is itself
  // visible.
  bool IsLastVisibleView() override { return !m_host.AnotherViewShown(); }
  void Notify(DWORD id, void *record) override { m_host.SiteNotification(id, record); }
  TrevoExtensionView *ExtensionView() override { return &m_host; }
  IMessageHandler *MessageNode() override { return m_host.Handler(); }
  // Each link from document to data to settings may be absent, which gives null. The registrar is
  // returned without an added reference, so it must not be released by the caller.
  ISettingsRegistrar *WindowStateStore() override {
    DTrevoDocument *document = m_host.TrevoDocument();
    DocDataInfo *data = document ? document->DataInfo() : nullptr;
    Trevo::SettingsDocument *settings = data ? data->SettingsDoc() : nullptr;
    return settings ? settings->Rep().registrar.p : nullptr;
  }

 private:
  TrevoExtensionView &m_host;
};

// ---------------------------------------------------------------------------------------
// TrevoViewHandler

TrevoViewHandler::TrevoViewHandler(TrevoView &view, DocumentMessageHandlerBase *document,
                                   DWORD classId)
    : ViewMessageHandler(document, classId), m_view(&view) {}

// Runs with a view still set when the handler ends before its view. The pointer is cleared before
// HandlerGone, so a call back from the view finds no view here.
TrevoViewHandler::~TrevoViewHandler() {
  if (TrevoView *view = m_view) {
    m_view = nullptr;
    view->HandlerGone();
  }
}

// With a view the number takes the long way round, because TrevoExtensionView also passes it to
// the hosted view. The view then stores it here through SetNumberOnly; calling SetViewNumber from
// there would recurse without end. The instance and id setters follow the same pattern.
void TrevoViewHandler::SetViewNumber(WORD number) {
  if (m_view)
    m_view->SetViewNumber(number);
  else
    SetNumberOnly(number);
}

void TrevoViewHandler::SetViewInstanceId(WORD id) {
  if (m_view)
    m_view->SetViewInstance(id);
  else
    SetInstanceOnly(id);
}

void TrevoViewHandler::SetViewId(DWORD id) {
  if (m_view)
    m_view->SetViewId(id);
  else
    SetIdOnly(id);
}

bool TrevoViewHandler::IsActiveView() { return m_view && m_view->IsActiveView(); }

STDMETHODIMP_(int) TrevoViewHandler::HandleMessage(IMessage *message) {
  // A counted handler can outlive its view; messages that still arrive are then routed on without
  // it.
  if (!m_view) return RouteOn(message);
  return m_view->HandleViewMessage(message);
}

// ---------------------------------------------------------------------------------------
// TrevoView

DEFINE_RESPONSE_TABLE1(TrevoView, owl::TWindow)
EV_WM_ERASEBKGND, END_RESPONSE_TABLE;

TrevoView::TrevoView(owl::TDocument &document, IViewClass *viewClass, DWORD creationFlags)
    : owl::TWindow(nullptr, nullptr, nullptr),
      m_document(&document),
      m_viewClass(viewClass),
      m_creationFlags(creationFlags) {
  // Without a view class the view stays bare: no handler, document data or message target is set
  // up, which is why the other methods test m_handler.
  if (!viewClass) return;
  UTL_TRACE(groups::TrevoApp, kLevelInfo, "TrevoView::TrevoView");
  viewClass->GetClassId(&m_classId);
  auto *documentHandler = dynamic_cast<DocumentMessageHandlerBase *>(&document);
  m_handler = new TrevoViewHandler(*this, documentHandler, m_classId);
  m_documentData = DocumentDataOf(document);
  m_className = ClassNameOf(viewClass);
  // The handler, not the view, observes the document's data. LeaveDocument undoes this Attach and
  // needs the same handler pointer to do so.
  if (m_documentData &&
      SUCCEEDED(m_documentData->QueryInterface(IID_ISubject,
                                               reinterpret_cast<void **>(&m_dataSubject.p))) &&
      m_dataSubject)
    m_dataSubject->Attach(static_cast<IObserver *>(m_handler));
  if (documentHandler) {
    CComPtr<IMessageHandler> target;
    documentHandler->AsHandler()->GetTarget(&target.p);
    // Commands go to the target the document's handler names, or to that handler itself when it
    // names none.
    m_sender.SetTarget(target ? target.p : documentHandler->AsHandler(), true);
  }
}

TrevoView::~TrevoView() {
  if (m_viewClass) UTL_TRACE(groups::TrevoApp, kLevelInfo, "TrevoView::~TrevoView");
  // For a TrevoExtensionView the derived destructor has already left the document and cleared the
  // site link, so the steps here find nothing more to do.
  LeaveDocument();
  if (TrevoViewSiteLink *site = m_siteLink)
    if (!m_condemned && site->SiteKind() == TrevoViewSiteLink::Kind::MdiChild)
      site->ViewIsCondemned(*this);
  if (TrevoViewSiteLink *site = m_siteLink) {
    // The link is cleared before the call, so whatever the site does in ViewDeleted, this view no
    // longer refers to it.
    m_siteLink = nullptr;
    site->ViewDeleted(*this);
  }
}

// May run more than once: the released subject and the cleared handler make a second call
// harmless. The order matters, as Detach needs the handler.
void TrevoView::LeaveDocument() {
  if (m_dataSubject && m_handler) m_dataSubject->Detach(static_cast<IObserver *>(m_handler));
  m_dataSubject.Release();
  m_sender.ClearTarget();
  if (TrevoViewHandler *handler = m_handler) {
    // The site is told while m_handler is still set, so it can still reach the handler through the
    // view.
    if (m_siteLink) m_siteLink->ViewLeavesDocument(*this);
    m_handler = nullptr;
    // Others may hold references to the handler, so it must let go of this view and its parent
    // before our reference is released.
    handler->ForgetView();
    handler->LeaveParent();
    handler->Release();
  }
}

DTrevoDocument *TrevoView::TrevoDocument() const {
  return dynamic_cast<DTrevoDocument *>(m_document);
}

IUnknown *TrevoView::OnActivate() {
  if (m_handler) m_handler->MakeDocumentCurrent();
  return nullptr;
}

// Gives two answers: the result tells whether closing should hide, from the class flags alone,
// while fixed also heeds the creation flags. Class flags 0x08 with creation flags 0x10 make both
// true. A caller not interested in fixed may pass null.
bool TrevoView::GetFrameFlags(bool *fixed) {
  DWORD classFlags = 0;
  if (m_viewClass && FAILED(m_viewClass->GetFlags(&classFlags))) classFlags = 0;
  if (fixed) *fixed = ((classFlags | m_creationFlags) & kFlagFixedFrame) != 0;
  return (classFlags & kClassFlagHideOnClose) != 0;
}

void TrevoView::SetViewNumber(WORD number) {
  // SetNumberOnly stores the number without coming back to the view, which ends the round trip
  // begun by the handler's SetViewNumber.
  if (m_handler) m_handler->SetNumberOnly(number);
}
void TrevoView::SetViewInstance(WORD instance) {
  if (m_handler) m_handler->SetInstanceOnly(instance);
}
void TrevoView::SetViewId(DWORD id) {
  if (m_handler) m_handler->SetIdOnly(id);
}

int TrevoView::HandleViewMessage(IMessage *message) {
  return m_handler ? m_handler->RouteOn(message) : 0;
}

// ---------------------------------------------------------------------------------------
// NonOleTrevoView

DEFINE_RESPONSE_TABLE1(NonOleTrevoView, TrevoView)
EV_VN_ISWINDOW, END_RESPONSE_TABLE;

bool NonOleTrevoView::VnIsWindow(HWND hwnd) {
  const HWND own = GetHandle();
  // IsChild accepts descendants at any depth, so windows inside the hosted client window count as
  // this view's too. A null handle, or a view without a window, gives false.
  return hwnd && own && (hwnd == own || ::IsChild(own, hwnd));
}

// ---------------------------------------------------------------------------------------
// TrevoExtensionView

DEFINE_RESPONSE_TABLE1(TrevoExtensionView, NonOleTrevoView)
EV_WM_SIZE, EV_WM_DESTROY, EV_WM_CLOSE, END_RESPONSE_TABLE;

// Builds a bare view that only carries ids and a frame window. The null class makes the base skip
// its handler, and no hosted view is created; IsShown falls back on the frame while there is no
// window of its own.
TrevoExtensionView::TrevoExtensionView(owl::TDocument &doc, DWORD viewClass, LONG instance,
                                       HWND frame, WORD subIndex)
    : NonOleTrevoView(doc, nullptr, 0),
      m_viewClassId(viewClass),
      m_instance(instance),
      m_frame(frame),
      m_subIndex(subIndex),
      m_site(std::make_unique<TrevoExtensionSite>(*this)),
      m_face(std::make_unique<Face>(*this)),
      m_viewName(u"TrevoExtensionView"),
      m_bare(true) {}

// The view id holds the instance in its high word and the number in its low word: 0x00020003 is
// instance 2, number 3.
TrevoExtensionView::TrevoExtensionView(DWORD creationFlags, IViewClass *viewClass,
                                       owl::TDocument &doc, DWORD viewId)
    : NonOleTrevoView(doc, viewClass, creationFlags),
      m_viewClassId(m_classId),
      m_instance(LONG(viewId >> 16)),
      m_subIndex(WORD(viewId & 0xFFFF)),
      m_site(std::make_unique<TrevoExtensionSite>(*this)),
      m_face(std::make_unique<Face>(*this)),
      m_bare(false) {
  UTL_TRACE(groups::TrevoCtors, kLevelInfo, "TrevoExtensionView::TrevoExtensionView - enter");
  CComPtr<IDocument> document = DocumentFace(doc);
  // This may be null when no document fits; the view class is still asked to create the view and
  // decides for itself.
  m_targetDocument = FindTargetDocument(viewClass, document);
  if (viewClass && FAILED(viewClass->CreateView(creationFlags, m_targetDocument, &m_hostedView.p)))
    m_hostedView.Release();
  if (m_hostedView) {
    // Fetched before SetViewId, which needs this interface to hand the instance to the hosted
    // view; the other way round, only the number would arrive.
    m_hostedView->QueryInterface(IID_IDocView2, reinterpret_cast<void **>(&m_positionView.p));
    SetViewId(viewId);
  } else if (Handler()) {
    // No hosted view came about, but the handler still gets the id, so the view can be identified
    // in message routing.
    Handler()->SetIdOnly(viewId);
  }
  UTL_TRACE(groups::TrevoCtors, kLevelInfo,
            "TrevoExtensionView::TrevoExtensionView: Created view of type "
                << Utf8(m_className) << " num + instance " << viewId);
  if (m_hostedView) {
    // These interfaces are optional. A hosted view that lacks one leaves the pointer null, and
    // each later use tests for that.
    m_hostedView->QueryInterface(IID_IClientWindow, reinterpret_cast<void **>(&m_clientWindow.p));
    m_hostedView->QueryInterface(IID_IObserver, reinterpret_cast<void **>(&m_hostedObserver.p));
    m_hostedView->QueryInterface(IID_IMessageHandler,
                                 reinterpret_cast<void **>(&m_hostedHandler.p));
    m_hostedView->QueryInterface(IID_IVEKCommandHandler,
                                 reinterpret_cast<void **>(&m_hostedCommands.p));
  }
  // The parent is the document the hosted view really works on, which may be a sub-document of the
  // OWL document.
  if (m_targetDocument && m_hostedHandler) {
    CComPtr<IMessageHandler> documentHandler;
    if (SUCCEEDED(m_targetDocument->QueryInterface(
            IID_IMessageHandler, reinterpret_cast<void **>(&documentHandler.p))) &&
        documentHandler)
      m_hostedHandler->SetParent(documentHandler);
  }
  // The clip styles keep this window's own painting, such as the size grip, from drawing over the
  // hosted client window or its siblings.
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  UTL_TRACE(groups::TrevoCtors, kLevelInfo, "TrevoExtensionView::TrevoExtensionView - exit");
}

::HostedView *TrevoExtensionView::Hosted() { return m_face.get(); }

TrevoExtensionView::~TrevoExtensionView() {
  if (!m_bare) {
    UTL_TRACE(groups::TrevoCtors, kLevelInfo, "TrevoExtensionView::~TrevoExtensionView - enter");
    // Read before the hosted view is closed, because GetViewId asks the hosted view for its id.
    const std::pair<DWORD, DWORD> id = GetViewId();
    UTL_TRACE(groups::TrevoDtors, kLevelInfo,
              "TrevoExtensionView::~TrevoExtensionView: "
                  << Utf8(m_className) << " viewId ViewId: Type = " << IdText(id.first)
                  << ", Instance = " << (id.second >> 16) << ", Number = " << (id.second & 0xFFFF));
  }
  // A second close of the hosted view is harmless.
  if (m_hostedView) m_hostedView->Close();
  // The site hears of the end while the hosted view and the frames' face still live.
  if (TrevoViewSiteLink *site = SiteLink()) {
    if (!m_condemned && site->SiteKind() == TrevoViewSiteLink::Kind::MdiChild)
      site->ViewIsCondemned(*this);
    // With the link cleared, the base destructor does not report the same deletion to the site a
    // second time.
    SetSiteLink(nullptr);
    site->ViewDeleted(*this);
  }
  if (TrevoViewHandler *handler = Handler()) handler->LeaveParent();
  m_viewName = ZEL::String();
  // A plain pointer that may refer to the alias owned by m_childAlias, so it is cleared before
  // that alias is deleted.
  m_childWindow = nullptr;
  m_childAlias.reset();
  // The additional interfaces go before m_hostedView, and the target document goes last, so the
  // hosted view's document is still referenced while the view is let go.
  m_hostedCommands.Release();
  m_hostedHandler.Release();
  m_hostedObserver.Release();
  m_clientWindow.Release();
  m_positionView.Release();
  m_hostedView.Release();
  m_targetDocument.Release();
  // Before the OWL view's end, which may take the document with it.
  LeaveDocument();
  if (!m_bare)
    UTL_TRACE(groups::TrevoCtors, kLevelInfo, "TrevoExtensionView::~TrevoExtensionView - exit");
}

CComPtr<IDocument> TrevoExtensionView::FindTargetDocument(IViewClass *viewClass,
                                                          IDocument *document) {
  if (!viewClass || !document) return nullptr;
  CComPtr<IEnumInterface> items;
  if (FAILED(viewClass->EnumInterfaces(&items.p)) || !items) return nullptr;
  // The enumerator lends pointers to its GUIDs; they are copied so that the list stays valid
  // however long the search runs.
  std::vector<GUID> required;
  for (;;) {
    const GUID *iid = nullptr;
    ULONG fetched = 0;
    if (items->Next(1, &iid, &fetched) != S_OK || !iid) break;
    required.push_back(*iid);
  }
  // The site is not used further here, but a document without one is rejected even if it has all
  // the required interfaces itself.
  CComPtr<IDocumentSite> site;
  if (FAILED(document->QueryInterface(IID_IDocumentSite, reinterpret_cast<void **>(&site.p))) ||
      !site)
    return nullptr;
  // The document itself is preferred; its sub-documents are searched only when it lacks a required
  // interface.
  if (Answers(document, required)) return CComPtr<IDocument>(document);
  return SearchSubDocuments(document, required);
}

void TrevoExtensionView::SetActiveSiteSource(ActiveSiteSource source) {
  ActiveSite() = std::move(source);
}

// ---- The site face

IClientWindowSite *TrevoExtensionView::Site() const { return m_site.get(); }

HRESULT TrevoExtensionView::GetClientWindow(IClientWindow **window) {
  if (!window) return E_POINTER;
  *window = m_clientWindow;
  // The caller receives a counted reference and has to release it. Without a client window the
  // call still succeeds and gives null.
  if (*window) (*window)->AddRef();
  return S_OK;
}

HRESULT TrevoExtensionView::GetWindowHandle(HWND *window) {
  if (!window) return E_POINTER;
  *window = GetHandle();
  return S_OK;
}

// Closes the view once: the site hears of it first, then the window is destroyed. The view object
// is not deleted here; later calls return S_OK without doing anything.
HRESULT TrevoExtensionView::Close() {
  UTL_TRACE(groups::TrevoApp, kLevelInfo,
            "TrevoExtensionView::Close - enter IsCondemed () " << (m_condemned ? 1 : 0));
  if (m_condemned) return S_OK;
  if (TrevoViewSiteLink *site = SiteLink()) {
    switch (site->SiteKind()) {
      case TrevoViewSiteLink::Kind::MdiChild:
        UTL_TRACE(groups::TrevoApp, kLevelInfo,
                  "TrevoExtensionView::Close called with TrevoMDIChild as site");
        site->ViewIsCondemned(*this);
        break;
      case TrevoViewSiteLink::Kind::FrameViewSite:
        UTL_TRACE(groups::TrevoApp, kLevelInfo,
                  "TrevoExtensionView::Close called with FrameViewSite as site");
        UTL_TRACE(groups::TrevoApp, kLevelInfo, "FrameViewSite::ViewIsCondemned");
        site->ViewIsCondemned(*this);
        break;
      case TrevoViewSiteLink::Kind::Other:
        break;
    }
  }
  // Set before Destroy so that a Close coming back during the destruction returns at once. It also
  // tells the destructor that the site has already been notified.
  m_condemned = true;
  Destroy(0);
  // Released only after Destroy, because EvDestroy still needs the client window to destroy it.
  m_clientWindow.Release();
  return S_OK;
}

HRESULT TrevoExtensionView::IsActive(VARIANT_BOOL *active) {
  if (!active) return E_POINTER;
  *active = IsActiveView() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---- TrevoView

IUnknown *TrevoExtensionView::OnActivate() {
  UTL_TRACE(groups::TrevoApp, kLevelInfo, "TrevoView::OnActivate");
  // The document is made current before the hosted view is activated, so the view's activation
  // code already runs with the right document.
  TrevoView::OnActivate();
  if (!m_hostedView) return nullptr;
  m_hostedView->Activate();
  CComPtr<IClientWindowActivate> activate;
  if (SUCCEEDED(m_hostedView->QueryInterface(IID_IClientWindowActivate,
                                             reinterpret_cast<void **>(&activate.p))) &&
      activate) {
    IUnknown *object = nullptr;
    // The object's reference passes to the caller. The fallback below adds one to the hosted view
    // for the same reason, so the caller releases the result in both cases.
    if (SUCCEEDED(activate->GetActivationObject(&object)) && object) return object;
  }
  IUnknown *view = m_hostedView;
  view->AddRef();
  return view;
}

bool TrevoExtensionView::GetFrameFlags(bool *fixed) { return TrevoView::GetFrameFlags(fixed); }

void TrevoExtensionView::NotifyHostedView() {
  if (m_hostedObserver) m_hostedObserver->OnObserverEvent(nullptr, ZoomView::kSettingsRestoreEvent, nullptr);
}

CComPtr<IDocument> TrevoExtensionView::HostedDocument() const {
  CComPtr<IDocument> document;
  // A failed call may not leave a usable pointer, so the result is reset and the caller gets null.
  if (m_hostedView && FAILED(m_hostedView->GetDocument(&document.p))) document.Release();
  return document;
}

void TrevoExtensionView::SiteNotification(DWORD id, void *record) {
  if (m_hostedObserver) m_hostedObserver->OnObserverEvent(nullptr, id, record);
}

std::pair<DWORD, DWORD> TrevoExtensionView::GetViewId() const {
  ULONGLONG id = 0;
  // The hosted view's own id wins: the low 32 bits are the view type, the high 32 bits instance
  // and number. 0x0002000300000007 gives type 7 and 0x00020003. Without an answer the ids stored
  // at construction serve.
  if (m_hostedView && SUCCEEDED(m_hostedView->GetViewId(&id))) return {DWORD(id), DWORD(id >> 32)};
  return {m_viewClassId, ViewIdWord()};
}

LPCWSTR TrevoExtensionView::GetViewName() {
  if (m_bare) return m_viewName.c_str();
  ZEL::String name;
  HRESULT hr = E_FAIL;
  if (m_hostedView) hr = m_hostedView->GetTitle(name.Out());
  // The name is kept in a member because only a pointer is returned; that pointer holds until the
  // next call replaces the name. A failed or missing title gives an empty name, not a null
  // pointer.
  m_viewName = SUCCEEDED(hr) && !name.IsEmpty() ? name : ZEL::String(u"");
  return m_viewName.c_str() ? m_viewName.c_str() : u"";
}

void TrevoExtensionView::SetViewNumber(WORD number) {
  if (TrevoViewHandler *handler = Handler()) handler->SetNumberOnly(number);
  if (m_hostedView) m_hostedView->SetViewNumber(number);
}

void TrevoExtensionView::SetViewInstance(WORD instance) {
  if (TrevoViewHandler *handler = Handler()) handler->SetInstanceOnly(instance);
  if (m_positionView) m_positionView->SetSecondNumber(instance);
}

// Splits the id for the hosted view: 0x00020003 sets number 3 and second number 2. The handler
// keeps the undivided id.
void TrevoExtensionView::SetViewId(DWORD id) {
  if (TrevoViewHandler *handler = Handler()) handler->SetIdOnly(id);
  if (m_hostedView) m_hostedView->SetViewNumber(id & 0xFFFF);
  if (m_positionView) m_positionView->SetSecondNumber(id >> 16);
}

bool TrevoExtensionView::IsActiveView() {
  const ActiveSiteSource &source = ActiveSite();
  // The active site is compared by pointer with this view's own site object. With no frame current
  // the source gives null and the view is not active.
  IClientWindowSite *active = source ? source() : TrevoAppContext::ActiveClientWindowSite();
  return active && active == Site();
}

int TrevoExtensionView::HandleViewMessage(IMessage *message) {
  TrevoViewHandler *handler = Handler();
  if (!handler || !message) return 0;
  // The hosted view gets the message first, and only a result of 1 counts as handled; other
  // results leave the message to the steps below.
  if (m_hostedHandler && handler->FilterMessage(message) &&
      m_hostedHandler->HandleMessage(message) == 1)
    return 1;
  // Print, Print Preview and Page Setup a hosted view leaves: the view's picture as it shows.
  DWORD id = 0;
  // Reached only when the hosted view did not take the message. The built-in printing draws the
  // child window, so it cannot serve before SetupWindow has created one.
  if (m_childWindow && SUCCEEDED(message->GetId(&id)) && handler->FilterMessage(message)) {
    std::optional<ViewPrintCommand> command;
    if (id == VEKIds::PrintMsg) command = ViewPrintCommand::Print;
    if (id == VEKIds::PrintPreviewMsg) command = ViewPrintCommand::Preview;
    if (id == VEKIds::PageSetupMsg) command = ViewPrintCommand::PageSetup;
    if (command) {
      const ZEL::String title = BuildTitle();
      // When the print command is not carried out, the message is routed on like the others
      // instead of being swallowed.
      if (RunViewPrintCommand(*command, *this, *m_childWindow, title.c_str())) return 1;
    }
  }
  return handler->RouteOn(message);
}

// ---- OWL

ZEL::String TrevoExtensionView::BuildTitle() {
  // Joins document title and view name: "Data1" and "Scope" give "Data1: Scope".
  ZEL::String title(m_document->GetTitle());
  title += u": ";
  title += GetViewName();
  return title;
}

ZEL::String TrevoExtensionView::GetTitle() { return BuildTitle(); }

// Both arguments are ignored; the caption is always built from the current document title and view
// name. The star for a changed document appears only in the caption, not in GetTitle. Without a
// window the answer is false.
bool TrevoExtensionView::SetDocTitle(LPCWSTR, int) {
  if (!GetHandle()) return false;
  ZEL::String title = BuildTitle();
  if (m_document->IsDirty()) title += u"*";
  return owl::TWindow::SetDocTitle(title.c_str(), 0);
}

bool TrevoExtensionView::IsShown() const {
  // IsWindowVisible also looks at the parent windows, so a view inside a hidden frame counts as
  // not shown even when its own style says visible.
  if (const HWND own = GetHandle()) return ::IsWindowVisible(own) != FALSE;
  return m_frame && ::IsWindowVisible(m_frame) != FALSE;
}

bool TrevoExtensionView::CanClose() {
  UTL_TRACE(groups::TrevoApp, kLevelInfo, "TrevoExtensionView::CanClose - enter");
  // A failed CanClose of the hosted view counts as consent; only a clear refusal keeps the view
  // open.
  bool answer = true;
  if (m_hostedView) {
    VARIANT_BOOL ok = VARIANT_TRUE;
    // A hosted view that says no keeps the view open.
    if (SUCCEEDED(m_hostedView->CanClose(&ok)) && ok == VARIANT_FALSE) answer = false;
  }
  if (answer) {
    // The document is asked only when no other view of it is shown. With two views visible,
    // closing one does not raise the document's question; closing the last one does.
    if (!AnotherViewShown()) answer = m_document->CanClose();
  }
  UTL_TRACE(groups::TrevoApp, kLevelInfo,
            "TrevoExtensionView::CanClose - exit (" << (answer ? 1 : 0) << ")");
  return answer;
}

bool TrevoExtensionView::AnotherViewShown() const {
  for (owl::TView *view : m_document->GetViews()) {
    // Views of other classes do not count, so a document shown only by them is treated as having
    // no other view.
    auto *other = dynamic_cast<TrevoExtensionView *>(view);
    if (other && other != this && other->IsShown()) return true;
  }
  return false;
}

void TrevoExtensionView::Paint(owl::TDC &dc, bool erase, owl::TRect &rect) {
  // The grip is a square in the lower right corner, as wide as the larger scroll bar measure: 17
  // in a client area of 400 by 300 covers 383 to 400 and 283 to 300.
  const int side = std::max(::GetSystemMetrics(SM_CYVSCROLL), ::GetSystemMetrics(SM_CXHSCROLL));
  const owl::TRect client = GetClientRect();
  owl::TRect grip(client.right - side, client.bottom - side, client.right, client.bottom);
  const HWND frame = GetParentH();
  // A maximised frame cannot be resized by its corner, so plain face colour takes the place of the
  // grip.
  if (frame && ::IsZoomed(frame))
    ::FillRect(dc, &grip, ::GetSysColorBrush(COLOR_BTNFACE));
  else
    ::DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  owl::TWindow::Paint(dc, erase, rect);
}

void TrevoExtensionView::SetupWindow() {
  UTL_TRACE(groups::TrevoApp, kLevelInfo, "TrevoExtensionView::SetupWindow");
  owl::TWindow::SetupWindow();
  // The frame shows the document's title and the view's name from the start: the document
  // tells its views of a title only when it changes.
  SetDocTitle(nullptr, 0);
  if (!m_clientWindow) return;
  HWND child = nullptr;
  // The view stays usable without a child window; EvSize and the print fallback test for it. The
  // hosted view is then not attached to its document either.
  if (FAILED(m_clientWindow->CreateWindow(Site(), &child)) || !child) return;
  m_childWindow = owl::TWindow::GetWindowPtr(child);
  if (!m_childWindow) {
    // An alias under this window is one of its children; any other is kept here.
    auto *alias = new owl::TWindow(child);
    // An alias with a parent is left to that parent's child list; owning it here as well would
    // delete it twice.
    if (!alias->GetParentO()) m_childAlias.reset(alias);
    m_childWindow = alias;
  }
  // The handle is kept beside the window object so that EvSize can check and move the child
  // without going through OWL.
  m_childHandle = child;
  if (m_targetDocument && m_hostedView) m_targetDocument->AttachView(m_hostedView);
}

void TrevoExtensionView::EvSize(owl::uint sizeType, const owl::TSize &size) {
  owl::TWindow::EvSize(sizeType, size);
  // The child may have been destroyed on its own, so its handle is checked before use. The move
  // leaves stacking order and activation unchanged, so a resize does not steal the focus.
  if (m_childHandle && ::IsWindow(m_childHandle))
    ::SetWindowPos(m_childHandle, nullptr, 0, 0, size.cx, size.cy, kChildMoveFlags);
}

void TrevoExtensionView::EvDestroy() {
  UTL_TRACE(
      groups::TrevoApp, kLevelInfo,
      "TrevoExtensionView::EvDestroy TWindow * " << Address(static_cast<owl::TWindow *>(this)));
  UTL_TRACE(groups::TrevoAppUIDestroy, kLevelInfo, "TrevoExtensionView::EvDestroy - enter");
  // The site is told first, while this window, its child and the hosted view all still exist.
  if (TrevoViewSiteLink *site = SiteLink()) site->ViewWindowGoing(*this);
  if (m_hostedObserver)
    m_hostedObserver->OnObserverEvent(nullptr, VEKIds::FrameworkDocumentEvent4, nullptr);
  // The client window goes before the close, so the close does not call back.
  if (m_clientWindow) m_clientWindow->DestroyWindow();
  // Forgotten at once so that a late size message cannot act on the destroyed child, whose handle
  // value the system may give to another window.
  m_childHandle = nullptr;
  if (m_hostedView) m_hostedView->Close();
  owl::TWindow::EvDestroy();
  UTL_TRACE(groups::TrevoAppUIDestroy, kLevelInfo, "TrevoExtensionView::EvDestroy - exit");
}

void TrevoExtensionView::RequestClose() {
  // Only asks the hosted view to close; neither the window nor m_condemned is touched here, unlike
  // in Close.
  if (m_hostedView) m_hostedView->Close();
}
