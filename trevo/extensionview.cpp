#include "trevo/extensionview.h"

#include "platform/win/window.h"

TrevoAppContext &TrevoAppContext::Get() {
  static TrevoAppContext context;
  return context;
}

std::vector<Trevo::ZOrderEntry> TrevoAppContext::ViewList(const owl::TDocument &doc) const {
  std::vector<Trevo::ZOrderEntry> entries;
  const std::vector<owl::TView *> &views = doc.GetViews();
  for (auto it = views.rbegin(); it != views.rend(); ++it)
    if (auto *view = dynamic_cast<TrevoExtensionView *>(*it))
      entries.push_back({view->ViewClassId(), view->Instance(),
                         view->FrameWindow() && IsWindowVisible(view->FrameWindow()) != FALSE});
  return entries;
}
