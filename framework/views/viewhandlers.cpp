/*
 * Ties the lifetimes of document and view handlers together and filters messages by view. A view
 * handler joins its document's list when constructed and leaves it when destroyed; the document
 * deletes those still listed. The active document handler is a process-wide pointer that views
 * change through MakeDocumentCurrent.
 */
#include "framework/views/viewhandlers.h"

namespace {
LONG g_documentHandlers = 0;
DocumentMessageHandlerBase *g_activeDocumentHandler = nullptr;
}  // namespace

// ---------------------------------------------------------------------------------------
// DocumentMessageHandlerBase

DocumentMessageHandlerBase::DocumentMessageHandlerBase() : AppMessageHandler(nullptr) {
  ++g_documentHandlers;
}

DocumentMessageHandlerBase::~DocumentMessageHandlerBase() {
  LeaveParent();
  // Each view must forget the document before RemoveRange deletes it; otherwise its destructor
  // would take itself out of the list while that list is being emptied.
  for (ULONG i = 0; i < m_viewHandlers.GetCount(); ++i)
    if (ViewMessageHandler *view = m_viewHandlers.GetAt(i)) view->ForgetDocument();
  if (--g_documentHandlers <= 0 || g_activeDocumentHandler == this)
    g_activeDocumentHandler = nullptr;
  m_viewHandlers.RemoveRange(0, m_viewHandlers.GetCount(), true);
}

STDMETHODIMP_(int) DocumentMessageHandlerBase::HandleMessage(IMessage *message) {
  if (!message || !AcceptsMessages()) return 0;
  DWORD flags = 0;
  message->GetFlags(&flags);
  if (flags & VEKMSG_DOCUMENT_MARK) {
    CComPtr<IModifyMessage> modify;
    // A message that doesn't offer IModifyMessage is still handled, with its mark left on.
    if (SUCCEEDED(message->QueryInterface(&modify.p)) && modify)
      modify->RemoveFlags(VEKMSG_DOCUMENT_MARK);
  }
  return AppMessageHandler::HandleMessage(message);
}

LONG DocumentMessageHandlerBase::Count() { return g_documentHandlers; }
DocumentMessageHandlerBase *DocumentMessageHandlerBase::Active() { return g_activeDocumentHandler; }
void DocumentMessageHandlerBase::SetActive(DocumentMessageHandlerBase *handler) {
  g_activeDocumentHandler = handler;
}

// ---------------------------------------------------------------------------------------
// ViewMessageHandler

ViewMessageHandler::ViewMessageHandler(DocumentMessageHandlerBase *document, DWORD viewTypeId)
    : AppMessageHandler(document ? document->AsHandler() : nullptr),
      m_document(document),
      m_viewTypeId(viewTypeId) {
  if (m_document) m_document->m_viewHandlers.Add(this);
}

ViewMessageHandler::~ViewMessageHandler() {
  if (ViewHandlerLink *link = m_link) {
    // Cleared before the call, so this handler no longer points at the link while the link reacts.
    m_link = nullptr;
    link->ViewHandlerGone(this);
  }
  LeaveParent();
  if (m_document) {
    CIArray<ViewMessageHandler> &list = m_document->m_viewHandlers;
    ULONG at = list.IndexOf(this);
    // Removed without deleting, as this object is already being destroyed.
    if (at != 0xFFFFFFFF) list.RemoveAt(at, false);
    m_document = nullptr;
  }
}

void ViewMessageHandler::SetViewNumber(WORD number) { m_viewId = (m_viewId & 0xFFFF0000) | number; }
void ViewMessageHandler::SetViewInstanceId(WORD id) {
  // With view id 0x00030001, instance id 7 gives 0x00070001.
  m_viewId = (DWORD(id) << 16) | (m_viewId & 0xFFFF);
}
void ViewMessageHandler::SetViewId(DWORD id) { m_viewId = id; }

void ViewMessageHandler::MakeDocumentCurrent() {
  if (!m_document || DocumentMessageHandlerBase::Active() == m_document) return;
  // Set before OnActivated, so that code called from there already finds this document through
  // Active. The early return above keeps a repeated activation from calling OnActivated again.
  DocumentMessageHandlerBase::SetActive(m_document);
  m_document->OnActivated();
}

bool ViewMessageHandler::FilterMessage(IMessage *message) {
  if (!message || !AppMessageHandler::AcceptsMessage(message)) return false;
  DWORD flags = 0;
  message->GetFlags(&flags);
  if (flags & VEKMSG_FOR_VIEW) {
    CComPtr<IViewSpecificMessage> addressed;
    // An addressed message whose address can't be read is refused, not treated as meant for every
    // view.
    if (FAILED(message->QueryInterface(&addressed.p)) || !addressed) return false;
    ULONGLONG address = 0;
    if (FAILED(addressed->GetViewId(&address))) return false;
    // Address 0x0003000180050002 matches view type 0x80050002 with view id 0x00030001.
    return DWORD(address) == m_viewTypeId && DWORD(address >> 32) == m_viewId;
  }
  if (!(flags & VEKMSG_FOR_ACTIVE_VIEW)) return true;
  return IsActiveView();
}
