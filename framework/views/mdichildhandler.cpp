/*
 * Turns a window's moves, show-state changes and closing into messages keyed by view type and
 * instance, and applies such messages to the window when they arrive. Outgoing changes start in
 * the Placement methods and pass through Announce to Send, which builds key and record; incoming
 * ones enter through the event table, whose rows hand over to handlers that first compare the
 * window id. Position asks the settings store for a saved placement by the same kind of key. The
 * MDI child frame at the end adds a two-way link to its view handler, which decides what messages
 * the frame accepts.
 */
#include "framework/views/mdichildhandler.h"

#include <string>

#include "framework/application.h"
#include "framework/messagerecord.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/showcmd.h"
#include "platform/win/geometry.h"
#include "platform/win/window.h"

namespace zeltest {

using namespace VEKPlacement;

// clang-format off
VEK_BEGIN_EVENT_TABLE(PersistantWnd, AppMessageHandler)
  VEKMessageRow<&PersistantWnd::OnOpenCloseWindowMessage>(VEKConstId<VEKIds::OpenCloseWindow>),
  VEKMessageRow<&PersistantWnd::OnPositionWindowMessage>(VEKConstId<PositionWindow>),
  VEKMessageRow<&PersistantWnd::OnPositionWindowExMessage>(VEKConstId<PositionWindowEx>),
  VEKMessageRow<&PersistantWnd::OnSetViewStateMessage>(VEKConstId<SetViewState>),
VEK_END_EVENT_TABLE(PersistantWnd, AppMessageHandler)
    // clang-format on

    namespace {
  // The result is null when there is no key factory or the key cannot be created. Send and
  // Position must both build their keys here, since a stored message is found again only by the
  // same message id, view type and instance.
  CComPtr<ISettingsRegistrarKey> WindowKey(DWORD message, const WindowId &id) {
    CComPtr<ISettingsRegistrarKey> key;
    if (IKeyFactory *keys = VEK::GetKeyFactory())
      if (FAILED(keys->CreateKeyWith2(message, id.viewTypeId, DWORD(id.instance), &WindowKeySpace,
                                      &key.p)))
        key.Release();
    return key;
  }

  // A row's answer: 0 ends the message's route, anything else passes it on.
  int RowResult(bool handled) { return handled ? 0 : 1; }

}  // namespace

// Fails with E_FAIL without a message maker or target. The result of MakeMessage is not looked at;
// a null message is what counts as failure.
HRESULT PersistantWnd::Send(VEKMessageSender &sender, IMessageHandler *target,
                            const Announcement &a) {
  IVEKMessageMaker *maker = VEKMessageMaker::Get();
  if (!maker || !target) return E_FAIL;
  CComPtr<ISettingsRegistrarKey> key = WindowKey(a.message, a.id);
  CComPtr<IMessage> message;
  // type, instance, then the rectangle and kind of a position or the value of a state
  Trevo::RecordWriter record;
  // The field order must match the parameters of the On...Message rows. The instance travels as a
  // DWORD and the rows cast it back, so -1 goes out as 0xFFFFFFFF and arrives as -1 again.
  record.U32(a.id.viewTypeId, VEKARG_ID).U32(DWORD(a.id.instance));
  if (a.message == PositionWindowEx)
    record.Rect(a.rect).U32(a.value);
  else
    record.U32(a.value);
  maker->MakeMessage(a.message, a.flags, 0, key, record.Data(), &message.p);
  if (!message) return E_FAIL;
  return sender.SendMessage(target, message);
}

// The result of Send is dropped, so callers carry on even when nothing could be sent.
void PersistantWnd::Announce(const Announcement &announcement) {
  Send(*this, GetRawTarget(), announcement);
}

bool PersistantWnd::Position(ISettingsRegistrar *registrar) {
  const WindowId id = Id();
  const std::string line = "PersistantWnd::Position wnd_id = " + WindowIdText(GetWindowId()) + "\n";
  ::OutputDebugStringA(line.c_str());
  if (!registrar) return false;
  // The earlier state is put back afterwards rather than plain true, so a handler that was already
  // disabled stays disabled.
  const bool wasEnabled = IsEnabled();
  SetEnabled(false);
  // SendMessageToTable answers true when the store gave nothing.
  bool found = !SendMessageToTable(registrar, WindowKey(PositionWindowEx, id));
  // PositionWindow is only a fallback: it is asked for when the store holds no PositionWindowEx
  // for this window.
  if (!found) found = !SendMessageToTable(registrar, WindowKey(PositionWindow, id));
  SetEnabled(wasEnabled);
  if (found) ::OutputDebugStringA("Window data found\r\n");
  return found;
}

int PersistantWnd::OnOpenCloseWindowMessage(DWORD viewTypeId, DWORD instance, bool open) {
  return RowResult(OnOpenCloseWindow(viewTypeId, LONG(instance), open));
}

int PersistantWnd::OnPositionWindowMessage(DWORD viewTypeId, DWORD instance, RECT rect) {
  return RowResult(OnPositionWindow(viewTypeId, LONG(instance), rect));
}

int PersistantWnd::OnPositionWindowExMessage(DWORD viewTypeId, DWORD instance, RECT rect,
                                             DWORD kind) {
  return RowResult(OnPositionWindowEx(viewTypeId, LONG(instance), rect, kind));
}

int PersistantWnd::OnSetViewStateMessage(DWORD viewTypeId, DWORD instance, DWORD command) {
  return RowResult(OnSetViewState(viewTypeId, LONG(instance), command));
}

// WM_CLOSE goes straight to the window, not as SC_CLOSE, so it does not pass through
// PlacementSysCommand and its RecordClose. The call is synchronous: the window may be gone when it
// returns.
void PersistantWnd::DoClose() {
  if (GetHandle()) ::SendMessageW(GetHandle(), WM_CLOSE, 0, 0);
}

void PersistantWnd::RecordPosition(bool recorded) {
  const WindowId id = Id();
  const std::optional<RECT> rect = AnnouncedRect(GetHandle(), mWindowFlags, id);
  // No rectangle means there is nothing to announce for this window in its present state.
  if (!rect) return;
  Announce({PositionWindowEx, id, *rect, PositionKind(mWindowFlags),
            AnnouncementFlags(PositionFlags, recorded)});
}

void PersistantWnd::SendViewState(DWORD command, bool recorded) {
  const WindowId id = Id();
  if (!id.IsValid()) return;
  Announce({SetViewState, id, RECT{}, command, AnnouncementFlags(ViewStateFlags, recorded)});
}

// The value 0 reaches the receiving row as open == false. CloseNotRecorded only changes the
// message's flags; the close is announced either way.
void PersistantWnd::RecordClose() {
  Announce({VEKIds::OpenCloseWindow, Id(), RECT{}, 0,
            AnnouncementFlags(CloseFlags, !(mWindowFlags & CloseNotRecorded))});
  mClosedByCommand = true;
}

bool PersistantWnd::ApplyPosition(DWORD viewTypeId, LONG instance, const RECT &rect) {
  if (!(Id() == WindowId{viewTypeId, instance})) return false;
  return ApplyRect(GetHandle(), rect, mWindowFlags);
}

// A floating window is docked and the rectangle ignored, as this message carries no kind. The
// answer is false even when the position was applied, so the message travels on to other handlers.
bool PersistantWnd::OnPositionWindow(DWORD viewTypeId, LONG instance, const RECT &rect) {
  if (!(Id() == WindowId{viewTypeId, instance})) return false;
  if (mWindowFlags & Floating)
    SetFloatState(false);
  else
    ApplyPosition(viewTypeId, instance, rect);
  return false;
}

// PositionExAction weighs the window's present flags against the kind sent; the rectangle is used
// only for Apply. Like OnPositionWindow, it lets the message travel on.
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

// Only closing is handled here; a request to open is passed on. The message's route ends once this
// window has been told to close.
bool PersistantWnd::OnOpenCloseWindow(DWORD viewTypeId, LONG instance, bool open) {
  if (!GetHandle() || !(Id() == WindowId{viewTypeId, instance}) || open) return false;
  DoClose();
  return true;
}

bool PersistantWnd::OnSetViewState(DWORD viewTypeId, LONG instance, DWORD command) {
  if (!(Id() == WindowId{viewTypeId, instance})) return false;
  const bool visible = VEK::IsApplicationVisible();
  // An existing window keeps its placement rectangles because they are read first and only showCmd
  // is replaced. Before creation the state goes into Attr.Style instead, so the window is created
  // with it.
  if (HWND window = GetHandle()) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ::GetWindowPlacement(window, &placement);
    placement.showCmd = UINT(ShowCommandOf(command, visible));
    ::SetWindowPlacement(window, &placement);
  } else {
    Attr.Style = CreationStyleFor(Attr.Style, command, visible);
  }
  return true;
}

void PersistantWnd::PlacementWindowPosChanged(const WINDOWPOS &position) {
  // Skipped only when both flags are set, that is, when neither size nor position changed. A pure
  // move has SWP_NOSIZE alone, which differs from the pair, and is recorded.
  if ((position.flags & (SWP_NOSIZE | SWP_NOMOVE)) != (SWP_NOSIZE | SWP_NOMOVE))
    RecordPosition(false);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetHandle() || !::GetWindowPlacement(GetHandle(), &placement)) return;
  const int show = int(placement.showCmd);
  if (show == mLastShowCmd) return;
  // Leaving the maximized state for a normal one is announced as SC_RESTORE. Going from maximized
  // to minimized sends nothing here, but still updates mLastShowCmd for the next comparison.
  if (mLastShowCmd == SW_SHOWMAXIMIZED &&
      (show == SW_SHOWNORMAL || show == SW_SHOW || show == SW_RESTORE || show == SW_SHOWDEFAULT))
    SendViewState(SC_RESTORE, true);
  mLastShowCmd = show;
}

void PersistantWnd::PlacementSysCommand(DWORD command) {
  // Windows uses the low four bits of the command internally, so they are masked before comparing:
  // 0xF032 becomes 0xF030, SC_MAXIMIZE.
  switch (command & 0xFFF0) {
    case SC_MINIMIZE:
    case SC_MAXIMIZE:
    case SC_RESTORE:
      SendViewState(command, true);
      break;
    case SC_CLOSE:
      RecordClose();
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

// The view handler is unlinked first so that it does not keep a link to a destroyed frame.
MDIChildMessageHandler::~MDIChildMessageHandler() {
  LinkViewHandler(nullptr);
  DetachFromParent();
}

void MDIChildMessageHandler::LinkViewHandler(ViewMessageHandler *handler) {
  if (m_viewHandler == handler) return;
  // The old handler's link is cleared only if it still points here; one that has since been linked
  // to another frame keeps that link.
  if (m_viewHandler && m_viewHandler->Link() == this) m_viewHandler->SetLink(nullptr);
  m_viewHandler = handler;
  if (handler) handler->SetLink(this);
}

// Only this side's pointer is cleared and the handler itself is not called. A handler that has
// already been replaced changes nothing.
void MDIChildMessageHandler::ViewHandlerGone(ViewMessageHandler *handler) {
  if (m_viewHandler == handler) m_viewHandler = nullptr;
}

// Without a linked view handler the frame accepts no messages.
bool MDIChildMessageHandler::AcceptsMessage(IMessage *message) {
  if (!IsAccepting() || !m_viewHandler) return false;
  return m_viewHandler->AcceptsMessage(message);
}

void MDIChildMessageHandler::EvMDIActivate(HWND activated, HWND deactivated) {
  owl::TMDIChild::EvMDIActivate(activated, deactivated);
  // WM_MDIACTIVATE reaches both the child losing activation and the one gaining it, so the handle
  // comparison lets only the gaining frame make its document current.
  if (activated && activated == GetHandle() && m_viewHandler) m_viewHandler->MakeDocumentCurrent();
}
