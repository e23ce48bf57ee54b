// Moving a view between an MDI child and a floating frame without recreating it: the dock
// source and target faces, the dock-target search, the rectangles a docked view takes, the
// window messages the frames send through their document's handler tree, the saved view
// state a dock resets, and the tool windows that follow a view from owner to owner.
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "framework/messaging/eventtable.h"
#include "framework/views/mdichildhandler.h"
#include "platform/com/atlbase.h"
#include "platform/win/win.h"
#include "utility/text/zelstring.h"

class HostedView;
namespace owl {
class TWindow;
}

namespace Trevo::docking {

// Private window messages of the frames.
inline constexpr UINT kFullScreenMessage = WM_USER;      // to a floating frame: wParam 1 enters
inline constexpr UINT kFloatMessage = WM_USER + 1;       // to an MDI child: float now
inline constexpr UINT kDockMessage = WM_USER + 500;      // to a floating frame: dock now
inline constexpr DWORD kRequestFlags = 0x00100020;       // send flags of a float or dock request
inline constexpr DWORD kPositionMessageFlags = 0x80020;  // flags of "PositionWindowEx" itself
inline constexpr DWORD kResetViewStateFlags = 0x300021;
// The system-menu items and the caption-button command.
inline constexpr UINT kSysMenuDock = 1;
inline constexpr UINT kSysMenuFloat = 0x10;
inline constexpr UINT kDockFloatCommand = 0x2000;
// The property of tool windows that move with their view; its value is a window in the view.
inline constexpr const char16_t *kToolWindowProperty = u"Quorvane.DVMWindow";

// The view being docked: its drag-source object and its window.
class AbstractDockSource {
 public:
  virtual ~AbstractDockSource() = default;
  // Gives the view's document; may be null.
  virtual IUnknown *GetDragSource() = 0;
  virtual owl::TWindow *GetViewWindow() = 0;
  // The frames' face of the view.
  virtual HostedView *GetHostedView() = 0;
};

class DockSource final : public AbstractDockSource {
 public:
  DockSource(IUnknown *dragSource, HostedView *view) : m_dragSource(dragSource), m_view(view) {}
  IUnknown *GetDragSource() override { return m_dragSource; }
  owl::TWindow *GetViewWindow() override;
  HostedView *GetHostedView() override { return m_view; }

 private:
  CComPtr<IUnknown> m_dragSource;
  HostedView *m_view;
};

// A window that takes docked views.
class AbstractDockTarget {
 public:
  virtual ~AbstractDockTarget() = default;
  virtual bool CanDock() { return true; }
  // True when the view was taken over. The rectangle is in screen coordinates unless
  // rectIsClient; null leaves the place to the target.
  virtual bool Dock(AbstractDockSource &source, const RECT *rect, bool rectIsClient) = 0;
};

// The window itself when it is a target, else the first target among its children, depth
// first in order; null when none.
AbstractDockTarget *FindDockTarget(owl::TWindow *window);

// ---- Rectangles

// int(dpi × 37 / 96.0): the first docked place and the cascade step.
int CascadeStep(int dpi);
// The frame's size, each side cut to int(0.8 × the client's) where it is larger.
SIZE CutToClient(SIZE frame, SIZE client);
// Where a frame docks: its rectangle in the client's coordinates when it lies wholly inside
// the client, else at (CascadeStep(dpiX), CascadeStep(dpiY)) with its size cut to the client.
RECT DockRectangle(const RECT &frameInClient, SIZE client, int dpiX, int dpiY);
// The frame's size cut to the client, placed at the position.
RECT CascadeRectangle(SIZE frame, SIZE client, POINT position);

// ---- Window messages

// The window's handler joins its view's node in the document's tree: its proxy hangs under
// the node and its sender addresses the tree's root (not counted: the document deletes its
// handlers itself, and the window leaves before, when its view leaves the document). The
// node, or null when the view has none (nothing changes then).
IMessageHandler *JoinViewTree(VEKCppEventHandler &window, HostedView *view);

// The saved view state a dock resets: {0x114, window id, show state}.
struct SavedViewState {
  uint64_t windowId = 0;
  DWORD showState = 0;
};
inline constexpr DWORD kSavedViewStateSignature = 0x114;
inline constexpr size_t kSavedViewStateSize = 16;
// The record of a byte range; nothing for a short or foreign record.
std::optional<SavedViewState> ReadSavedViewState(const BYTE *data, size_t size);
// The record of a stored message; nothing without data or for a foreign record.
std::optional<SavedViewState> ReadSavedViewState(IMessage *message);
// The saved state's key: kind 0x80010015, the window id, the window-key space.
CComPtr<ISettingsRegistrarKey> SavedViewStateKey(uint64_t windowId);

// ---- What both frames of a view do

// The window id of a view: its class id low, its instance high; 0 without a view.
uint64_t WindowIdOf(HostedView *view);
// A frame's caption: the name, with ":" and the index when the index is positive.
ZEL::String CaptionText(LPCWSTR name, int index);

// The Window menu's show command on a frame: to the top, restored when iconic, the view's
// hidden mark cleared.
void ShowViewFrame(HWND frame, HostedView *view);
// The enabler of a command that is always enabled.
HRESULT AlwaysEnabled(IVEKCommandEnabler *enabler);
// The caption's right-button menu of one item (id 1); true when it was chosen.
bool CaptionMenuChosen(HWND window, POINT screen, const char16_t *item);

// ---- Tool windows

// Tool windows handed to another owner, with their rectangles at that moment.
std::unordered_map<HWND, RECT> &ReownedToolWindows();
// Hands the thread's tool windows of the view (property kToolWindowProperty naming a window
// inside the view, not WS_CHILD, owned or root-owned by oldOwner) to newOwner, recording
// each one's rectangle.
void ReownToolWindows(HWND newOwner, HWND oldOwner, HWND viewWindow);
// Moves every recorded tool window that still exists back to its rectangle.
void RestoreReownedToolWindows();

}  // namespace Trevo::docking
