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

// The category the comments view class is registered in.
inline constexpr GUID kCommentsViewCategory =
    qv::MakeGuid("{D6F52E80-B34D-11D3-80C7-005004AD3C53}");

// The class object holding the application: named "Comments View", shown by string 18556
// ("Comments"), flags 1.
std::unique_ptr<CommentsViewClass> MakeCommentsViewClass(owl::TModule *application);

}  // namespace comments
