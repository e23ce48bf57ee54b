#include "views/comments/commentsviewclass.h"

namespace comments {

std::unique_ptr<CommentsViewClass> MakeCommentsViewClass(owl::TModule *application) {
  return std::make_unique<CommentsViewClass>(application, ZEL::String(u"Comments View"),
                                             &kCommentsViewCategory, 1,
                                             CommentsView::DefaultTitle().c_str());
}

}  // namespace comments
