#include "framework/mdichildhandler.h"

// clang-format off
DEFINE_RESPONSE_TABLE1(MDIChildMessageHandler, owl::TMDIChild)
  EV_WM_NCACTIVATE,
  EV_WM_MDIACTIVATE,
END_RESPONSE_TABLE;
// clang-format on

MDIChildMessageHandler::MDIChildMessageHandler(owl::TMDIClient &parent, LPCWSTR title,
                                               owl::TWindow *client, IMessageHandler *parentHandler)
    : owl::TMDIChild(parent, title, client), zeltest::PersistantWnd(parentHandler) {}

MDIChildMessageHandler::~MDIChildMessageHandler() {
  LinkViewHandler(nullptr);
  DetachFromParent();
}

void MDIChildMessageHandler::LinkViewHandler(ViewMessageHandler *handler) {
  if (m_viewHandler == handler) return;
  if (m_viewHandler && m_viewHandler->Link() == this) m_viewHandler->SetLink(nullptr);
  m_viewHandler = handler;
  if (handler) handler->SetLink(this);
}

void MDIChildMessageHandler::ViewHandlerGone(ViewMessageHandler *handler) {
  if (m_viewHandler == handler) m_viewHandler = nullptr;
}

bool MDIChildMessageHandler::AcceptsMessage(IMessage *message) {
  if (!IsAccepting() || !m_viewHandler) return false;
  return m_viewHandler->AcceptsMessage(message);
}

void MDIChildMessageHandler::EvMDIActivate(HWND activated, HWND deactivated) {
  owl::TMDIChild::EvMDIActivate(activated, deactivated);
  if (activated && activated == GetHandle() && m_viewHandler) m_viewHandler->MakeDocumentCurrent();
}
