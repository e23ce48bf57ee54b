// The zoom view's class object: the framework makes zoom views through it, for documents that
// answer the document data's automation face. Start-up registers it with the class registry.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "views/viewbase/viewadaptor.h"
#include "zoomview/trevozoomview.h"

namespace ZoomView {

using TrevoZoomViewClass = TrevoOwlViewClass<TrevoZoomView, viewbase::kZoomViewClassNumber>;

// The class object holding the application: named by string 20201 ("Zoom View"), flags 1.
std::unique_ptr<TrevoZoomViewClass> MakeZoomViewClass(owl::TModule *application);

}  // namespace ZoomView
