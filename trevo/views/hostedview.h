// The view window a frame hosts, as the frames use it: its framework view (the context), its
// hidden mark, its class and instance, its document and title, and the event handler that
// hears the site notifications. The view host implements it; tests give fake view windows.
//
// Threads: GUI thread only.
#pragma once

#include "platform/win/types.h"
#include "utility/text/zelstring.h"
#include "views/viewbase/sitenotify.h"

struct IDocView;
struct IMessageHandler;
struct ISettingsRegistrar;
class TrevoExtensionView;
namespace owl {
class TDocument;
class TWindow;
}  // namespace owl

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
