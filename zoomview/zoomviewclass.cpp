#include "zoomview/zoomviewclass.h"

namespace ZoomView {

std::unique_ptr<TrevoZoomViewClass> MakeZoomViewClass(owl::TModule *application) {
  return std::make_unique<TrevoZoomViewClass>(application, TrevoZoomView::DefaultTitle(),
                                              &kZoomViewCategory, 1, u"Zoom View");
}

}  // namespace ZoomView
