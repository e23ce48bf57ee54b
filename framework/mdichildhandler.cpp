/*
 * Turns window events into messages about a window's position, show state and closing, and carries
 * out requests of the same kinds that arrive for this window. The On methods compare the type and
 * instance with Id(), so a request for another window changes nothing. MDIChildMessageHandler adds
 * a two-sided link to a view handler, which filters its messages and is told when the child is
 * activated. The destructor undoes that link before it leaves the parent handler.
 */
#include "framework/mdichildhandler.h"

#include "framework/application.h"
#include "platform/kernel/showcmd.h"
#include "platform/win/geometry.h"
#include "platform/win/window.h"

namespace zeltest {

using namespace VEKPlacement;

void PersistantWnd::DoClose() {
  if (GetHandle()) ::SendMessageW(GetHandle(), WM_CLOSE, 0, 0);
}

void PersistantWnd::AnnouncePosition(bool recorded) {
  const WindowId id = Id();
  const std::optional<RECT> rect = AnnouncedRect(GetHandle(), mWindowFlags, id);
  if (!rect) return;
  Announce({PositionWindowEx, id, *rect, PositionKind(mWindowFlags),
            AnnouncementFlags(PositionFlags, recorded)});
}

void PersistantWnd::AnnounceViewState(DWORD command, bool recorded) {
  const WindowId id = Id();
  if (!id.IsValid()) return;
  Announce({SetViewState, id, RECT{}, command, AnnouncementFlags(ViewStateFlags, recorded)});
}

void PersistantWnd::AnnounceClose() {
  Announce({OpenCloseWindow, Id(), RECT{}, 0,
            AnnouncementFlags(CloseFlags, !(mWindowFlags & CloseNotRecorded))});
  mClosedByCommand = true;
}

bool PersistantWnd::ApplyPosition(DWORD viewTypeId, LONG instance, const RECT &rect) {
  if (!(Id() == WindowId{viewTypeId, instance})) return false;
  return ApplyRect(GetHandle(), rect, mWindowFlags);
}

bool PersistantWnd::OnPositionWindow(DWORD viewTypeId, LONG instance, const RECT &rect) {
  if (!(Id() == WindowId{viewTypeId, instance})) return false;
  // A floating window is docked and rect goes unused here; a window that is not floating takes
  // rect directly.
  if (mWindowFlags & Floating)
    SetFloatState(false);
  else
    ApplyPosition(viewTypeId, instance, rect);
  // False even after the position was applied, unlike OnOpenCloseWindow and OnSetViewState, which
  // answer true once they act.
  return false;
}

bool PersistantWnd::OnPositionWindowEx(DWORD viewTypeId, LONG instance, const RECT &rect,
                                       DWORD kind) {
  if (!(Id() == WindowId{viewTypeId, instance})) return false;
  switch (PositionExAction(mWindowFlags, kind)) {
    case PositionAction::Float:
      SetFloatState(true);
      break;
    case PositionAction::Dock:
      SetFloatState(false);
      break;
    case PositionAction::Apply:
      ApplyPosition(viewTypeId, instance, rect);
      break;
    case PositionAction::None:
      break;
  }
  return false;
}

bool PersistantWnd::OnOpenCloseWindow(DWORD viewTypeId, LONG instance, bool open) {
  if (!GetHandle() || !(Id() == WindowId{viewTypeId, instance}) || open) return false;
  DoClose();
  return true;
}

bool PersistantWnd::OnSetViewState(DWORD viewTypeId, LONG instance, DWORD command) {
  if (!(Id() == WindowId{viewTypeId, instance})) return false;
  const bool visible = VEK::IsApplicationVisible();
  if (HWND window = GetHandle()) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ::GetWindowPlacement(window, &placement);
    // Only showCmd changes between reading and writing the placement, so the normal rectangle and
    // the minimized and maximized positions are written back as read.
    placement.showCmd = UINT(ShowCommandOf(command, visible));
    ::SetWindowPlacement(window, &placement);
  } else {
    Attr.Style = CreationStyleFor(Attr.Style, command, visible);
  }
  return true;
}

void PersistantWnd::PlacementWindowPosChanged(const WINDOWPOS &position) {
  // Both flags set means neither size nor position changed. With SWP_NOSIZE alone (0x1) the masked
  // value is 0x1, not 0x3, so the move is announced.
  if ((position.flags & (SWP_NOSIZE | SWP_NOMOVE)) != (SWP_NOSIZE | SWP_NOMOVE))
    AnnouncePosition(false);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetHandle() || !::GetWindowPlacement(GetHandle(), &placement)) return;
  const int show = int(placement.showCmd);
  if (show == mLastShowCmd) return;
  // Only leaving the maximized state is announced here, such as 3 (SW_SHOWMAXIMIZED) to 1
  // (SW_SHOWNORMAL); other changes just update mLastShowCmd.
  if (mLastShowCmd == SW_SHOWMAXIMIZED &&
      (show == SW_SHOWNORMAL || show == SW_SHOW || show == SW_RESTORE || show == SW_SHOWDEFAULT))
    AnnounceViewState(SC_RESTORE, true);
  mLastShowCmd = show;
}

void PersistantWnd::PlacementSysCommand(DWORD command) {
  // The system uses the low four bits of a WM_SYSCOMMAND value itself, so they are masked off:
  // 0xF032 compares as SC_MAXIMIZE (0xF030).
  switch (command & 0xFFF0) {
    case SC_MINIMIZE:
    case SC_MAXIMIZE:
    case SC_RESTORE:
      AnnounceViewState(command, true);
      break;
    case SC_CLOSE:
      AnnounceClose();
      break;
    default:
      break;
  }
}

}  // namespace zeltest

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
  // The old handler may have been linked elsewhere since, so its link is cleared only if it still
  // points to this child.
  if (m_viewHandler && m_viewHandler->Link() == this) m_viewHandler->SetLink(nullptr);
  m_viewHandler = handler;
  if (handler) handler->SetLink(this);
}

void MDIChildMessageHandler::ViewHandlerGone(ViewMessageHandler *handler) {
  // Compared first, so a late notice from a handler already replaced leaves the new link alone.
  if (m_viewHandler == handler) m_viewHandler = nullptr;
}

bool MDIChildMessageHandler::AcceptsMessage(IMessage *message) {
  if (!IsAccepting() || !m_viewHandler) return false;
  return m_viewHandler->AcceptsMessage(message);
}

void MDIChildMessageHandler::EvMDIActivate(HWND activated, HWND deactivated) {
  owl::TMDIChild::EvMDIActivate(activated, deactivated);
  // WM_MDIACTIVATE reaches both the child losing activation and the one gaining it; the handle
  // test lets just the latter act.
  if (activated && activated == GetHandle() && m_viewHandler) m_viewHandler->MakeDocumentCurrent();
}
