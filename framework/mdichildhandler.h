// Windows that are framework handlers: the persistent-window base (an OWL window whose
// handler hangs under a parent handler) and the MDI child that hosts one view, linked with
// that view's message handler.
//
// Threads: GUI thread only.
#pragma once

#include "framework/proxy.h"
#include "framework/viewhandlers.h"
#include "platform/owl/mdi.h"

namespace zeltest {

// An OWL window that is a framework handler; its proxy hangs under the parent handler
// (when given). The window's destroy notification is EvDestroy.
class PersistantWnd : virtual public owl::TWindow, public AppMessageHandler {
 public:
  explicit PersistantWnd(IMessageHandler *parentHandler = nullptr)
      : AppMessageHandler(parentHandler) {}
  ~PersistantWnd() override { DetachFromParent(); }

  void EvDestroy() override { owl::TWindow::EvDestroy(); }
};

}  // namespace zeltest

// An MDI child linked with the view message handler of the view it hosts: it takes framework
// messages only while linked and accepting, as the view handler's filter decides, and makes
// the view's document the active one when it is activated.
class MDIChildMessageHandler : public zeltest::PersistantWnd,
                               virtual public owl::TMDIChild,
                               public ViewHandlerLink {
 public:
  MDIChildMessageHandler(owl::TMDIClient &parent, LPCWSTR title, owl::TWindow *client,
                         IMessageHandler *parentHandler = nullptr);
  // Unlinks the view handler and leaves the parent handler.
  ~MDIChildMessageHandler() override;

  // Links both sides (a view handler linked before is let go); null unlinks.
  void LinkViewHandler(ViewMessageHandler *handler);
  ViewMessageHandler *LinkedViewHandler() const { return m_viewHandler; }

  // False while not accepting or without a linked view handler; else the view handler's
  // filter.
  bool AcceptsMessage(IMessage *message) override;

  // The MDI child's activation, then, when this child's window is the one activated, the
  // linked view handler's MakeDocumentCurrent.
  void EvMDIActivate(HWND activated, HWND deactivated) override;
  void EvDestroy() override { owl::TMDIChild::EvDestroy(); }

  void ViewHandlerGone(ViewMessageHandler *handler) override;

 protected:
  DECLARE_RESPONSE_TABLE(MDIChildMessageHandler);

 private:
  ViewMessageHandler *m_viewHandler = nullptr;
};
