/*
 * Hands the caller sole ownership of a new view class object, whose shown title comes from the
 * view's own DefaultTitle, not a literal.
 */
#include "views/comments/commentsviewclass.h"
#include "framework/vekids.h"

namespace comments {

std::unique_ptr<CommentsViewClass> MakeCommentsViewClass(owl::TModule *application) {
  return std::make_unique<CommentsViewClass>(application, ZEL::String(u"Comments View"),
                                             &CATID_VEKViewClasses, 1,
                                             CommentsView::DefaultTitle().c_str());
}

}  // namespace comments
