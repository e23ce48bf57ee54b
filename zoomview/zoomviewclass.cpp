/*
 * Creates the zoom view's class object around the caller's application pointer and gives the
 * caller sole ownership.
 */
#include "zoomview/zoomviewclass.h"
#include "framework/vekids.h"

namespace ZoomView {

std::unique_ptr<TrevoZoomViewClass> MakeZoomViewClass(owl::TModule *application) {
  return std::make_unique<TrevoZoomViewClass>(application, TrevoZoomView::DefaultTitle(),
                                              &CATID_VEKViewClasses, 1, u"Zoom View");
}

}  // namespace ZoomView
