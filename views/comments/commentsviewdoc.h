// What a document keeps for its comments views besides its interfaces: the comments filter
// text, which lives with the document, and whether a change may be made now. The document's
// data object derives from it; a view finds it by a cast of the document data.
//
// Threads: GUI thread only.
#pragma once

#include "utility/text/zelstring.h"

class CommentsViewDocument {
 public:
  virtual ZEL::String CommentsFilterText() const = 0;
  virtual void SetCommentsFilterText(const ZEL::String &text) = 0;
  // False while the document may not be changed (sampling runs).
  virtual bool PermitsChange() const = 0;

 protected:
  ~CommentsViewDocument() = default;
};
