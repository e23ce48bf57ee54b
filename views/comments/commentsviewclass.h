// The comments view's class object: the framework makes comments views through it, for
// documents that answer the document data's automation face. Start-up registers it with the
// class registry.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "views/comments/commentsview.h"
#include "views/viewbase/viewadaptor.h"

namespace comments {

using CommentsViewClass = TrevoOwlViewClass<CommentsView, viewbase::kCommentsViewClassNumber>;

// The class object holding the application: named "Comments View", shown by string 18556
// ("Comments"), flags 1.
std::unique_ptr<CommentsViewClass> MakeCommentsViewClass(owl::TModule *application);

}  // namespace comments
