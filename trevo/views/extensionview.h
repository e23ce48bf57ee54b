// The views a document shows in frames. TrevoExtensionView is the OWL window and OWL view
// that hosts a framework document view made by a registered view class: it makes the hosted
// view through its class on the first qualifying (sub-)document, gives it a child window,
// keeps it sized, hangs it into the document's handler tree, numbers it, titles the frame,
// answers the close questions and tears it down in order.
//
// A host made without a view class (frame, instance and sub-index given) is a bare view the
// document and its tests can list and close.
//
// Threads: GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "framework/documents/documentinterfaces.h"
#include "framework/vekids.h"
#include "framework/views/viewhandlers.h"
#include "platform/com/atlbase.h"
#include "platform/owl/docview/docview.h"
#include "trevo/document/zorder.h"
#include "trevo/views/appcontext.h"
#include "trevo/views/hostedview.h"
#include "utility/text/zelstring.h"

class DTrevoDocument;
class TrevoView;
class TrevoExtensionView;
class TrevoExtensionSite;
struct IAutoTrevoDoc;
struct IClientWindow;
struct IClientWindowSite;

// Observer events the host sends its hosted view: the host window closes; a notice without
// arguments.

// What a frame holding a host is, as the host sees it: an MDI child or a floating view
// frame (both view sites). The frames implement it and link their view to it.
class TrevoViewSiteLink {
 public:
  enum class Kind { MdiChild, FrameViewSite, Other };
  virtual Kind SiteKind() const = 0;
  // The view is condemned: an MDI child forgets it; a floating frame marks its view
  // condemned, removes the hosted view's context and drops its reference.
  virtual void ViewIsCondemned(TrevoView &view) = 0;
  // The view's window is being destroyed.
  virtual void ViewWindowGoing(TrevoView &view) = 0;
  // The view object is being deleted: the site forgets it.
  virtual void ViewDeleted(TrevoView &) {}
  // The view's handler leaves its document's tree (it still lives): a site hung under it
  // leaves first.
  virtual void ViewLeavesDocument(TrevoView &) {}

 protected:
  ~TrevoViewSiteLink() = default;
};

// The view's handler in the document's handler tree; its operations are the view's.
class TrevoViewHandler final : public ViewMessageHandler {
 public:
  TrevoViewHandler(TrevoView &view, DocumentMessageHandlerBase *document, DWORD classId);
  // The view is told when the document deletes its handler first.
  ~TrevoViewHandler() override;

  void SetViewNumber(WORD number) override;
  void SetViewInstanceId(WORD id) override;
  void SetViewId(DWORD id) override;
  bool IsActiveView() override;
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override;

  // The base forms, for the view.
  void SetNumberOnly(WORD number) { ViewMessageHandler::SetViewNumber(number); }
  void SetInstanceOnly(WORD id) { ViewMessageHandler::SetViewInstanceId(id); }
  void SetIdOnly(DWORD id) { ViewMessageHandler::SetViewId(id); }
  int RouteOn(IMessage *message) { return ViewMessageHandler::HandleMessage(message); }
  void ForgetView() { m_view = nullptr; }

 private:
  TrevoView *m_view;
};

// The window half of a document's view: its document, document data, view class, flags,
// condemned mark, handler and message sender.
class TrevoView : public owl::TWindow {
 public:
  // A view of the class over the document (its handler joins the document's handlers);
  // without a class: a bare window of the document.
  TrevoView(owl::TDocument &document, IViewClass *viewClass, DWORD creationFlags);
  // Detaches the observer from the document data; tells an MDI child that still holds an
  // uncondemned view.
  ~TrevoView() override;

  // The hosted view's activation object (counted), or null.
  virtual IUnknown *OnActivate();
  virtual IUnknown *GetHostedView() const { return nullptr; }
  // The frame's hide-on-close answer (class flag 0x08); fixed gets whether class or view
  // flag 0x10 is set.
  virtual bool GetFrameFlags(bool *fixed);
  virtual void NotifyHostedView() {}
  // (class id, instance << 16 | number) as the hosted view reports them.
  virtual std::pair<DWORD, DWORD> GetViewId() const { return {m_classId, ViewIdWord()}; }
  virtual LPCWSTR GetViewName() = 0;

  // The handler's operations.
  virtual void SetViewNumber(WORD number);
  virtual void SetViewInstance(WORD instance);
  virtual void SetViewId(DWORD id);
  virtual bool IsActiveView() { return false; }
  virtual int HandleViewMessage(IMessage *message);

  owl::TDocument &Document() const { return *m_document; }
  DTrevoDocument *TrevoDocument() const;
  IViewClass *ViewClass() const { return m_viewClass; }
  IAutoTrevoDoc *DocumentData() const { return m_documentData; }
  const ZEL::String &ClassName() const { return m_className; }
  DWORD CreationFlags() const { return m_creationFlags; }
  DWORD ClassId() const { return m_classId; }
  DWORD ViewIdWord() const { return m_handler ? m_handler->ViewId() : 0; }
  bool IsCondemned() const { return m_condemned; }
  TrevoViewHandler *Handler() const { return m_handler; }
  VEKMessageSender &Sender() { return m_sender; }
  // The view site holding the view: set by the frame when it takes the view, cleared
  // before the frame goes.
  TrevoViewSiteLink *SiteLink() const { return m_siteLink; }
  void SetSiteLink(TrevoViewSiteLink *link) { m_siteLink = link; }

  void HandlerGone() { m_handler = nullptr; }
  // Detaches the observer from the document data, clears the sender and lets the handler
  // go (leaving the handler tree). Once; the destructor runs it when a subclass has not, and
  // a document that goes before its views runs it while its handler still lives.
  void LeaveDocument();
  bool EvEraseBkgnd(HDC) override { return true; }

 protected:
  owl::TDocument *m_document;
  IViewClass *m_viewClass;
  CComPtr<IAutoTrevoDoc> m_documentData;
  ZEL::String m_className;
  DWORD m_creationFlags;
  DWORD m_classId = 0;
  bool m_condemned = false;
  CComPtr<IDocView2> m_positionView;

 private:
  TrevoViewHandler *m_handler = nullptr;  // counted
  TrevoViewSiteLink *m_siteLink = nullptr;
  CComPtr<ISubject> m_dataSubject;
  VEKMessageSender m_sender;

  DECLARE_RESPONSE_TABLE(TrevoView);
};

// The OWL document view over the window.
class NonOleTrevoView : public TrevoView, public owl::TView {
 public:
  NonOleTrevoView(owl::TDocument &document, IViewClass *viewClass, DWORD creationFlags)
      : TrevoView(document, viewClass, creationFlags), owl::TView(document) {}

  owl::TWindow *GetWindow() override { return this; }
  // True for the host window's handle and its descendants'.
  bool VnIsWindow(HWND hwnd);

  DECLARE_RESPONSE_TABLE(NonOleTrevoView);
};

class TrevoExtensionView : public NonOleTrevoView {
 public:
  // The hidden bit of the view's state flags.
  static constexpr DWORD kStateHidden = 0x8;

  // A bare view of a class id with its instance (-1 without one), frame window and
  // sub-index.
  TrevoExtensionView(owl::TDocument &doc, DWORD viewClass, LONG instance, HWND frame,
                     WORD subIndex = 1);
  // The host of a view the class makes for the first (sub-)document that answers the
  // class's required interfaces, numbered by the view id (instance << 16 | number).
  TrevoExtensionView(DWORD creationFlags, IViewClass *viewClass, owl::TDocument &doc, DWORD viewId);
  ~TrevoExtensionView() override;

  // ---- The host's face towards the hosted view (IClientWindowSite, answering only that
  // and IUnknown; its count never deletes). Its operations are these.
  IClientWindowSite *Site() const;
  HRESULT GetClientWindow(IClientWindow **window);
  HRESULT GetWindowHandle(HWND *window);
  // Once: tells the site, marks the view condemned, destroys the window, lets the client
  // window go. S_OK.
  HRESULT Close();
  HRESULT IsActive(VARIANT_BOOL *active);

  // ---- TrevoView
  IUnknown *OnActivate() override;
  IUnknown *GetHostedView() const override { return m_hostedView; }
  bool GetFrameFlags(bool *fixed) override;
  void NotifyHostedView() override;
  std::pair<DWORD, DWORD> GetViewId() const override;
  LPCWSTR GetViewName() override;
  void SetViewNumber(WORD number) override;
  void SetViewInstance(WORD instance) override;
  void SetViewId(DWORD id) override;
  bool IsActiveView() override;
  int HandleViewMessage(IMessage *message) override;

  // ---- OWL
  bool SetDocTitle(LPCWSTR docName, int index) override;
  // The hosted view's close answer, then: true unless this is the document's last visible
  // view, else the document's answer.
  bool CanClose() override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  void EvSize(owl::uint sizeType, const owl::TSize &size) override;
  void EvDestroy() override;
  void EvClose() override {}
  // The document title, ": " and the view name (no dirty mark).
  ZEL::String GetTitle();

  // ---- The document's view list
  DWORD ViewClassId() const { return m_viewClassId; }
  LONG Instance() const { return m_hostedView ? LONG(ViewIdWord() >> 16) : m_instance; }
  // The frame holding the view: the given one, else the host window's parent.
  HWND FrameWindow() const { return m_frame ? m_frame : GetParentH(); }
  // The low 16 bits of the view's instance word (from 1).
  WORD SubIndex() const { return m_hostedView ? WORD(ViewIdWord()) : m_subIndex; }
  // Asks the view to close (its framework view's close).
  virtual void RequestClose();
  bool IsHidden() const { return m_hidden; }
  void SetHidden(bool hidden) { m_hidden = hidden; }
  // The saved-state query: whether the state flags say hidden.
  bool SavedHidden() const { return (m_stateFlags & kStateHidden) != 0; }
  void SetStateFlags(DWORD flags) { m_stateFlags = flags; }

  // ---- The hosted view
  IDocView *HostedView() const { return m_hostedView; }
  // The document the hosted view reports (counted), or null.
  CComPtr<IDocument> HostedDocument() const;
  // A frame's site notification (0x80080000 to 0x80080004) with its record, handed to the
  // hosted view's observer face.
  void SiteNotification(DWORD id, void *record);
  IDocument *TargetDocument() const { return m_targetDocument; }
  IClientWindow *ClientWindow() const { return m_clientWindow; }
  owl::TWindow *ChildWindow() const { return m_childWindow; }
  // The face a frame hosts: this window as client, the hosted view as context.
  ::HostedView *Hosted();
  bool IsFloatable() const { return m_floatable; }
  void SetFloatable(bool floatable) { m_floatable = floatable; }

  // The client-window site active in the current context, as the application context
  // answers it; replaced by the application (null: none is active).
  using ActiveSiteSource = std::function<IClientWindowSite *()>;
  static void SetActiveSiteSource(ActiveSiteSource source);

  // The first of document and its sub-documents (depth first) that answers every interface
  // the class requires; null when none does, the class lists none, or the document has no
  // site. An empty list gives the document itself.
  static CComPtr<IDocument> FindTargetDocument(IViewClass *viewClass, IDocument *document);

 protected:
  void SetupWindow() override;

 private:
  // Whether the view's window shows (the frame's, for a bare view).
  bool IsShown() const;
  // Whether another view of the document shows.
  bool AnotherViewShown() const;
  class Face;
  // The document's title, ": ", the hosted view's name.
  ZEL::String BuildTitle();

  DWORD m_viewClassId;
  LONG m_instance = -1;
  HWND m_frame = nullptr;
  WORD m_subIndex = 1;
  bool m_hidden = false;
  DWORD m_stateFlags = 0;
  bool m_floatable = true;
  std::unique_ptr<TrevoExtensionSite> m_site;
  std::unique_ptr<Face> m_face;

  CComPtr<IDocument> m_targetDocument;
  CComPtr<IDocView> m_hostedView;
  CComPtr<IClientWindow> m_clientWindow;
  CComPtr<IObserver> m_hostedObserver;
  CComPtr<IMessageHandler> m_hostedHandler;
  CComPtr<IVEKCommandHandler> m_hostedCommands;
  owl::TWindow *m_childWindow = nullptr;
  HWND m_childHandle = nullptr;
  std::unique_ptr<owl::TWindow> m_childAlias;
  ZEL::String m_viewName;
  bool m_bare;

  DECLARE_RESPONSE_TABLE(TrevoExtensionView);
};
