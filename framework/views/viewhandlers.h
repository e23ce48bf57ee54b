// The handlers that hang documents and views into the framework's handler trees.
//
// DocumentMessageHandlerBase is the handler half of a document: it keeps one view message
// handler per view of the document (owning and deleting them) and the process-wide count and
// active document handler. DocumentMessageHandler joins it to an OWL document. A
// ViewMessageHandler hangs a view under its document handler and takes only the messages
// addressed to its view (flag 0x40), to the active view when it is the active one (flag
// 0x100), or to every view.
//
// Threads: GUI thread only.
#pragma once

#include "framework/messaging/eventtable.h"
#include "platform/owl/docview/docview.h"
#include "utility/arrays/arrays.h"

class ViewMessageHandler;

// Message flags read by the handlers here.
inline constexpr DWORD VEKMSG_FOR_VIEW = 0x40;          // carries a view address
inline constexpr DWORD VEKMSG_FOR_ACTIVE_VIEW = 0x100;  // for the active view only
inline constexpr DWORD VEKMSG_DOCUMENT_MARK = 0x200;    // cleared by a document handler

class DocumentMessageHandlerBase : public AppMessageHandler {
 public:
  // A root handler with the first reference taken; counted among the document handlers.
  DocumentMessageHandlerBase();
  // Leaves its parent, makes its view handlers forget it and deletes them; the active
  // document handler is cleared when it is this one (and with the last document handler).
  ~DocumentMessageHandlerBase() override;

  virtual bool AcceptsMessages() { return true; }
  // Called when a view handler makes this the active document handler.
  virtual void OnActivated() {}

  // 0 when the document does not accept messages; flag 0x200 is cleared before the table
  // and the children see the message.
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override;

  CIArray<ViewMessageHandler> &ViewHandlers() { return m_viewHandlers; }

  static LONG Count();
  static DocumentMessageHandlerBase *Active();

 private:
  friend class ViewMessageHandler;
  static void SetActive(DocumentMessageHandlerBase *handler);

  CIArray<ViewMessageHandler> m_viewHandlers{16, 16};
};

// An OWL document that is a framework handler.
class DocumentMessageHandler : public owl::TDocument, public DocumentMessageHandlerBase {
 public:
  explicit DocumentMessageHandler(owl::TDocument *parent = nullptr) : owl::TDocument(parent) {}
};

// What a view handler is linked to (an MDI child frame): told when the handler goes.
class ViewHandlerLink {
 public:
  virtual void ViewHandlerGone(ViewMessageHandler *handler) = 0;

 protected:
  ~ViewHandlerLink() = default;
};

class ViewMessageHandler : public AppMessageHandler {
 public:
  // A child of the document handler (when given) and one of its view handlers, view id 0.
  ViewMessageHandler(DocumentMessageHandlerBase *document, DWORD viewTypeId);
  // Tells the link, leaves the parent and the document's list.
  ~ViewMessageHandler() override;

  // The low half of the view id.
  virtual void SetViewNumber(WORD number);
  // The high half of the view id.
  virtual void SetViewInstanceId(WORD id);
  virtual void SetViewId(DWORD id);
  // Makes the document the active document handler (calling its OnActivated) unless it is.
  virtual void MakeDocumentCurrent();
  virtual bool IsActiveView() = 0;

  // Not enabled: no. Flag 0x40: exactly when the message's view address is this view's.
  // Else flag 0x100: IsActiveView. Else yes.
  bool FilterMessage(IMessage *message);
  STDMETHODIMP_(bool) AcceptsMessage(IMessage *message) override { return FilterMessage(message); }

  DocumentMessageHandlerBase *Document() const { return m_document; }
  void ForgetDocument() { m_document = nullptr; }
  DWORD ViewTypeId() const { return m_viewTypeId; }
  DWORD ViewId() const { return m_viewId; }
  void SetLink(ViewHandlerLink *link) { m_link = link; }
  ViewHandlerLink *Link() const { return m_link; }

 private:
  DocumentMessageHandlerBase *m_document;
  ViewHandlerLink *m_link = nullptr;
  DWORD m_viewTypeId;
  DWORD m_viewId = 0;
  bool m_flag = false;
};
