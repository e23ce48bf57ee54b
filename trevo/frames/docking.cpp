/*
 * Shared steps for moving a view between an MDI child and a floating frame: finding a dock target,
 * computing the docked rectangle, joining the document's handler tree and reading the saved view
 * state. It also passes tool windows from one owner to another. ReownToolWindows fills a map of
 * window rectangles that RestoreReownedToolWindows later applies, so the two work as a pair around
 * a change of frame.
 */
#include "trevo/frames/docking.h"

#include <cstdio>

#include "framework/messagerecord.h"
#include "framework/vekcore.h"
#include "platform/kernel/sync.h"
#include "platform/owl/windows/window.h"
#include "platform/win/geometry.h"
#include "platform/win/menu.h"
#include "platform/win/window.h"
#include "trevo/views/hostedview.h"

namespace Trevo::docking {

namespace {

using VEKPlacement::StateRecord;
// Keeps the size constant in the header equal to the placement code's record.
static_assert(sizeof(StateRecord) == kSavedViewStateSize);

}  // namespace

owl::TWindow *DockSource::GetViewWindow() { return m_view ? m_view->Window() : nullptr; }

AbstractDockTarget *FindDockTarget(owl::TWindow *window) {
  if (!window) return nullptr;
  if (auto *target = dynamic_cast<AbstractDockTarget *>(window)) return target;
  for (owl::TWindow *child : window->GetChildren())
    if (AbstractDockTarget *found = FindDockTarget(child)) return found;
  return nullptr;
}

// The fraction is dropped: 96 dpi gives 37, 120 dpi gives 46 and 144 dpi gives 55.
int CascadeStep(int dpi) { return int(dpi * 37 / 96.0); }

SIZE CutToClient(SIZE frame, SIZE client) {
  // The sides are cut independently: a 1000 by 500 frame in an 800 by 600 client becomes 640 by
  // 500.
  if (frame.cx > client.cx) frame.cx = LONG(0.8 * client.cx);
  if (frame.cy > client.cy) frame.cy = LONG(0.8 * client.cy);
  return frame;
}

RECT DockRectangle(const RECT &frameInClient, SIZE client, int dpiX, int dpiY) {
  // A frame that touches the client's edges still counts as inside.
  if (frameInClient.left >= 0 && frameInClient.top >= 0 && frameInClient.right <= client.cx &&
      frameInClient.bottom <= client.cy)
    return frameInClient;
  const SIZE frame{frameInClient.right - frameInClient.left,
                   frameInClient.bottom - frameInClient.top};
  // At 96 dpi a 400 by 300 frame at (-10, 20) in an 800 by 600 client goes to (37, 37, 437, 337).
  return CascadeRectangle(frame, client, POINT{CascadeStep(dpiX), CascadeStep(dpiY)});
}

RECT CascadeRectangle(SIZE frame, SIZE client, POINT position) {
  const SIZE size = CutToClient(frame, client);
  return RECT{position.x, position.y, position.x + size.cx, position.y + size.cy};
}

IMessageHandler *JoinViewTree(VEKCppEventHandler &window, HostedView *view) {
  IMessageHandler *node = view ? view->MessageNode() : nullptr;
  IMessageHandler *proxy = window.ProxyHandler();
  // Both ends are checked before the tree is touched, so a null result means nothing changed.
  if (!node || !proxy) return nullptr;
  node->AddHandler(proxy);
  CComPtr<IMessageHandler> root;
  node->GetTarget(&root.p);
  // When the node reports no root, the node itself is addressed.
  window.SetTarget(root ? root.p : node, false);
  return node;
}

namespace {
std::optional<SavedViewState> ReadSavedViewState(const RecordReader &in) {
  if (in.Signature() != kSavedViewStateSignature || in.Count() != 3) return std::nullopt;
  // Field 0 is the low half and field 1 the high half: fields 5 and 2 give the id
  // 0x0000000200000005.
  return SavedViewState{uint64_t(in.U32Or(1)) << 32 | in.U32Or(0), in.U32Or(2)};
}
}  // namespace

std::optional<SavedViewState> ReadSavedViewState(const BYTE *data, size_t size) {
  return ReadSavedViewState(RecordReader(data, size));
}

std::optional<SavedViewState> ReadSavedViewState(IMessage *message) {
  return ReadSavedViewState(RecordReader(message));
}

CComPtr<ISettingsRegistrarKey> SavedViewStateKey(uint64_t windowId) {
  CComPtr<ISettingsRegistrarKey> key;
  if (IKeyFactory *keys = VEK::GetKeyFactory())
    if (FAILED(keys->CreateKeyWith2(VEKPlacement::SetViewState, DWORD(windowId),
                                    DWORD(windowId >> 32), &VEKPlacement::WindowKeySpace, &key.p)))
      key.Release();
  return key;
}

uint64_t WindowIdOf(HostedView *view) {
  // Class id 7 with instance -1 gives 0xFFFFFFFF00000007.
  return view ? uint64_t(uint32_t(view->Instance())) << 32 | view->ViewClassId() : 0;
}

ZEL::String CaptionText(LPCWSTR name, int index) {
  ZEL::String text(name ? name : u"");
  // The name "Output" with index 2 gives "Output:2"; with index 0 it stays "Output".
  if (index > 0) {
    text += u":";
    text += ZEL::String::FromUtf8(std::to_string(index));
  }
  return text;
}

void ShowViewFrame(HWND frame, HostedView *view) {
  if (!frame) return;
  ::BringWindowToTop(frame);
  ::ShowWindow(frame, ::IsIconic(frame) ? SW_SHOWNORMAL : SW_SHOW);
  if (view) view->SetHidden(false);
}

HRESULT AlwaysEnabled(IVEKCommandEnabler *enabler) {
  if (enabler) enabler->Enable(VARIANT_TRUE);
  return S_OK;
}

bool CaptionMenuChosen(HWND window, POINT screen, const char16_t *item) {
  HMENU menu = ::CreatePopupMenu();
  if (!menu) return false;
  ::AppendMenuW(menu, MF_STRING, 1, item);
  // TPM_RETURNCMD makes the call wait and return the chosen id, or 0 when the menu is dismissed;
  // no WM_COMMAND is sent.
  const int chosen = ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                      screen.x, screen.y, 0, window, nullptr);
  ::DestroyMenu(menu);
  return chosen == 1;
}

std::unordered_map<HWND, RECT> &ReownedToolWindows() {
  static std::unordered_map<HWND, RECT> map = [] {
    std::unordered_map<HWND, RECT> m(8);
    m.max_load_factor(1.0f);
    return m;
  }();
  return map;
}

namespace {

struct ReownWalk {
  HWND newOwner, oldOwner, view;
};

// Returns TRUE on each path, since FALSE would stop the enumeration before the remaining windows.
BOOL ReownOne(HWND window, LPARAM param) {
  const auto &walk = *reinterpret_cast<const ReownWalk *>(param);
  if (!walk.newOwner || !walk.oldOwner || !walk.view || window == walk.newOwner ||
      window == walk.oldOwner)
    return TRUE;
  const HWND inView = static_cast<HWND>(::GetPropW(window, kToolWindowProperty));
  if (!inView || (::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD)) return TRUE;
  if (::GetWindow(window, GW_OWNER) != walk.oldOwner &&
      ::GetAncestor(window, GA_ROOTOWNER) != walk.oldOwner)
    return TRUE;
  if (!::IsChild(walk.view, inView)) return TRUE;
  RECT rect{};
  // The rectangle is taken before the owner changes, so it is the place to go back to.
  const bool haveRect = ::GetWindowRect(window, &rect) != FALSE;
  ::SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(walk.newOwner));
  // Reads the owner back to see whether the change took effect; only then is the window recorded.
  if (::GetWindow(window, GW_OWNER) != walk.newOwner) return TRUE;
  // Without a rectangle an older entry for the same handle is dropped, so no outdated place is
  // restored.
  if (haveRect)
    ReownedToolWindows()[window] = rect;
  else
    ReownedToolWindows().erase(window);
  return TRUE;
}

}  // namespace

void ReownToolWindows(HWND newOwner, HWND oldOwner, HWND viewWindow) {
  ReownWalk walk{newOwner, oldOwner, viewWindow};
  ::EnumThreadWindows(::GetCurrentThreadId(), &ReownOne, reinterpret_cast<LPARAM>(&walk));
}

void RestoreReownedToolWindows() {
  // Recorded handles may have been destroyed meanwhile, hence the IsWindow test. A null
  // insert-after handle without SWP_NOZORDER also raises the window.
  for (const auto &[window, rect] : ReownedToolWindows())
    if (::IsWindow(window))
      ::SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_NOACTIVATE);
}

}  // namespace Trevo::docking
