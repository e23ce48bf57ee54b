// Asking the views of a document, and of every sub-document, to show a changed selection.
//
// ShowSelectionInView picks what one view shows: the changed end when it is out of sight, or
// the middle of a selection that does not touch the shown range when both ends (or neither)
// changed. ShowSelectionInViews walks the document's views and its sub-documents at every
// depth. The views are reached through their display face (IDataDisplay); a view without it
// is passed over. GUI thread only.
#pragma once

#include "framework/documents/documentinterfaces.h"
#include "messages/selection/selectionobject.h"
#include "trevodoccore/autotrevodoc.h"

struct SelectionShowRequest {
  bool startChanged = false;
  bool endChanged = false;
  ULONGLONG start = 0;  // data positions, record << 32 | tick
  ULONGLONG end = 0;
  LONG flag = 0;
  DataSpaceId key;
  IRecordData *data = nullptr;  // one reference held by the request
};

// Shows the chosen position of the request in one view; nothing without a display face or
// record data.
void ShowSelectionInView(const SelectionShowRequest &request, IUnknown *view);

// Runs ShowSelectionInView over every view of the document and of its sub-documents. It
// consumes the request's reference to the record data (released before it returns); each
// sub-document's copy takes a reference of its own.
void ShowSelectionInViews(IDocument *document, SelectionShowRequest request);
