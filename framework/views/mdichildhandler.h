// Windows that are framework handlers: the persistent-window base (an OWL window whose
// handler hangs under a parent handler) and the MDI child that hosts one view, linked with
// that view's message handler.
//
// Threads: GUI thread only.
#pragma once

#include "framework/views/placement.h"
#include "framework/messaging/proxy.h"
#include "framework/views/viewhandlers.h"
#include "platform/owl/windows/mdi.h"

namespace zeltest {

// An OWL window that is a framework handler; its proxy hangs under the parent handler
// (when given). The window's destroy notification is EvDestroy.
//
// It reports its own placement: moves and sizes as "PositionWindowEx", minimise, maximise
// and restore as "SetViewState", its close as "OpenCloseWindow" (open 0), each through
// Announce, which sends them with its own sender; and its event table obeys those messages
// (and "PositionWindow") for its own window id when they come back. Position replays the
// stored one when the window is made. The window's procedure hands it WM_WINDOWPOSCHANGED,
// WM_EXITSIZEMOVE and WM_SYSCOMMAND.
class PersistantWnd : virtual public owl::TWindow, public AppMessageHandler {
 public:
  explicit PersistantWnd(IMessageHandler *parentHandler = nullptr)
      : AppMessageHandler(parentHandler) {}
  // windowId: the window's id (type low, instance high), or null when GetWindowId is
  // overridden; windowFlags: the VEKPlacement bits.
  PersistantWnd(IMessageHandler *parentHandler, const uint64_t *windowId, DWORD windowFlags)
      : AppMessageHandler(parentHandler), mWindowFlags(windowFlags), m_windowId(windowId) {}
  ~PersistantWnd() override { DetachFromParent(); }

  void EvDestroy() override { owl::TWindow::EvDestroy(); }

  // One announcement: the message, the window id, the rectangle of a position, the value
  // (the position's kind, the system command, or 0 for a close) and the message flags.
  struct Announcement {
    DWORD message;
    VEKPlacement::WindowId id;
    RECT rect;
    DWORD value;
    DWORD flags;
  };

  virtual uint64_t GetWindowId() { return m_windowId ? *m_windowId : 0; }
  // Sends WM_CLOSE to the window.
  virtual void DoClose();
  virtual void SetFloatState(bool) {}
  // "OpenCloseWindow" with open 0; marks the close announced.
  virtual void RecordClose();
  void RecordPosition(bool recorded);
  void SendViewState(DWORD command, bool recorded);
  // Moves the window for its own id; true when it moved.
  bool ApplyPosition(DWORD viewTypeId, LONG instance, const RECT &rect);

  // The window messages coming back; each answers whether it handled the message.
  bool OnPositionWindow(DWORD viewTypeId, LONG instance, const RECT &rect);
  bool OnPositionWindowEx(DWORD viewTypeId, LONG instance, const RECT &rect, DWORD kind);
  bool OnOpenCloseWindow(DWORD viewTypeId, LONG instance, bool open);
  bool OnSetViewState(DWORD viewTypeId, LONG instance, DWORD command);

  // Runs the store's "PositionWindowEx" for the window's id, else its "PositionWindow",
  // through the window's own table with the sender quiet, so the moves it causes announce
  // nothing. True when the store held one.
  bool Position(ISettingsRegistrar *registrar);

  // Sends an announcement through the sender to the target: the message made by the message
  // maker with the window-key class's key. E_FAIL when no message is made.
  static HRESULT Send(VEKMessageSender &sender, IMessageHandler *target,
                      const Announcement &announcement);

  // The window's events.
  void PlacementWindowPosChanged(const WINDOWPOS &position);
  void PlacementExitSizeMove() { RecordPosition(true); }
  void PlacementSysCommand(DWORD command);

  DWORD WindowFlags() const { return mWindowFlags; }
  void SetWindowFlags(DWORD flags) { mWindowFlags = flags; }
  bool IsClosedByCommand() const { return mClosedByCommand; }

 protected:
  // The message route of the announcements: by default Send to the sender's target.
  virtual void Announce(const Announcement &announcement);
  VEKPlacement::WindowId Id() { return VEKPlacement::WindowId::FromPacked(GetWindowId()); }

  // The rows of the window messages; each leaves the message to the other handlers unless
  // it handled it.
  int OnOpenCloseWindowMessage(DWORD viewTypeId, DWORD instance, bool open);
  int OnPositionWindowMessage(DWORD viewTypeId, DWORD instance, RECT rect);
  int OnPositionWindowExMessage(DWORD viewTypeId, DWORD instance, RECT rect, DWORD kind);
  int OnSetViewStateMessage(DWORD viewTypeId, DWORD instance, DWORD command);

  VEK_DECLARE_EVENT_TABLE();

  DWORD mWindowFlags = 0;
  bool mClosedByCommand = false;
  int mLastShowCmd = -1;

 private:
  const uint64_t *m_windowId = nullptr;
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
