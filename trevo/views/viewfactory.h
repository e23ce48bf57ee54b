// The one place where a document's view window is made: the view class is looked up in the
// framework's class registry and a view host is built around a new view of it. The factory
// does not place the window; the document's view initialisation does.
//
// Threads: GUI thread only.
#pragma once

#include <functional>

#include "platform/win/win.h"

struct IViewClass;
class TrevoExtensionView;
namespace owl {
class TDocument;
class TView;
}  // namespace owl

class ViewFactory {
 public:
  // Builds the host of a view of a class that the registry knows: (creation flags, the class
  // object, not counted, the document, the view class id, the view id).
  using ViewMaker =
      std::function<TrevoExtensionView *(DWORD, IViewClass *, owl::TDocument &, DWORD, DWORD)>;

  // The registry's view class of that id, not counted (the registry keeps it alive); null
  // when it has none.
  static IViewClass *FindViewClass(DWORD viewClassId);
  // A new view of a class already looked up, for the document. viewId is
  // instance << 16 | number.
  static TrevoExtensionView *CreateView(DWORD flags, IViewClass *viewClass, DWORD viewClassId,
                                        owl::TDocument &document, DWORD viewId);
  // The same, looking the class up first; null when the registry has no view class of that id.
  static TrevoExtensionView *CreateView(DWORD flags, DWORD viewClassId, owl::TDocument &document,
                                        DWORD viewId);

  // Replaces the maker of hosts; an empty one restores the default.
  static void SetViewMaker(ViewMaker maker);
  static TrevoExtensionView *DefaultViewMaker(DWORD flags, IViewClass *viewClass,
                                              owl::TDocument &document, DWORD viewClassId,
                                              DWORD viewId);
};
