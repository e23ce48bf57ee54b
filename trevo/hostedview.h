// The view window a frame hosts, as the frames use it: its framework view (the context), its
// hidden mark, its class and instance, its document and title, and the event handler that
// hears the site notifications. The view host implements it; tests give fake view windows.
//
// Threads: GUI thread only.
#pragma once

#include "platform/win/types.h"
#include "utility/zelstring.h"

struct IDocView;
struct IMessageHandler;
struct ISettingsRegistrar;
class TrevoExtensionView;
namespace owl {
class TDocument;
class TWindow;
}  // namespace owl

// Site notifications a frame sends to its view: enter and exit of a move or size, sizing,
// non-client activation and the min/max query.
namespace SiteNotification {
inline constexpr DWORD EnterSizeMove = 0x80080000;
inline constexpr DWORD ExitSizeMove = 0x80080001;
inline constexpr DWORD Sizing = 0x80080002;
inline constexpr DWORD NcActivate = 0x80080003;
inline constexpr DWORD MinMaxInfo = 0x80080004;

// The record of Sizing: the edge, the proposed window rectangle and the least size the view
// asks for (both 0 on entry).
struct SizingRecord {
  int edge;
  RECT *rect;
  int *minimum;
};
// The record of MinMaxInfo.
struct MinMaxRecord {
  int zero;
  MINMAXINFO *info;
};
}  // namespace SiteNotification

class HostedView {
 public:
  virtual ~HostedView() = default;
  // The view window, the frame's client.
  virtual owl::TWindow *Window() = 0;
  // Its framework view, not counted.
  virtual IDocView *Context() = 0;
  virtual bool IsHidden() = 0;
  virtual void SetHidden(bool hidden) = 0;
  virtual DWORD ViewClassId() = 0;
  virtual LONG Instance() = 0;
  // The flags of the view's class (0x08: hide on close, 0x20: redraw after sizing).
  virtual DWORD ViewClassFlags() = 0;
  // "document title: view name".
  virtual ZEL::String Title() = 0;
  virtual owl::TDocument *Document() = 0;
  // Whether its view is the document's last visible one.
  virtual bool IsLastVisibleView() = 0;
  // A site notification with its record (framework event, sender 0, flags 0).
  virtual void Notify(DWORD id, void *record) = 0;
  // The view host, when the window is one.
  virtual TrevoExtensionView *ExtensionView() { return nullptr; }
  // The view's handler in its document's handler tree (not counted): the frame holding the
  // view hangs its own handler under it. Null when the view has none.
  virtual IMessageHandler *MessageNode() { return nullptr; }
  // The document's store of the last window messages (not counted); null without one.
  virtual ISettingsRegistrar *WindowStateStore() { return nullptr; }
};
