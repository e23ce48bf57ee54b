/*
 * Brings a changed selection into sight in the views of a document tree. ShowSelectionInViews
 * hands the tree to WalkViews, which runs ShowSelectionInView on the document's own views and then
 * calls ShowSelectionInViews again for each child document. What a view shows is decided from its
 * own shown range, so views of one document can act differently on the same request.
 */
#include "analysis/datapad/showselection.h"

#include "data/recording/datainterfaces.h"
#include "platform/com/atlbase.h"

namespace {

constexpr ULONGLONG kUnsetPosition = 0x7FFFFFFF7FFFFFFFull;

// Data positions compare by record first, then by tick: the packed value orders that way.
bool Between(ULONGLONG first, ULONGLONG p, ULONGLONG last) { return first <= p && p <= last; }

// The middle is taken in absolute ticks, as halving packed positions would go wrong across
// records: (0:0 + 1:0) / 2 packed is record 0, tick 2147483648.
bool Middle(IRecordData *data, ULONGLONG start, ULONGLONG end, ULONGLONG *middle) {
  LONGLONG a = 0, b = 0;
  if (FAILED(data->PositionToAbsoluteTick(start, &a)) ||
      FAILED(data->PositionToAbsoluteTick(end, &b)))
    return false;
  return SUCCEEDED(data->AbsoluteTickToPosition((a + b) / 2, middle));
}

void WalkViews(IDocument *document, const SelectionShowRequest &request) {
  if (!document) return;
  CComPtr<IEnumViews> views;
  if (SUCCEEDED(document->EnumViews(&views)) && views) {
    for (;;) {
      IDocView *view = nullptr;
      ULONG fetched = 0;
      if (views->Next(1, &view, &fetched) != S_OK) break;
      if (view) {
        ShowSelectionInView(request, view);
        view->Release();
      }
    }
  }
  CComPtr<IEnumDocuments> children;
  if (SUCCEEDED(document->EnumDocuments(&children)) && children) {
    for (;;) {
      IDocument *child = nullptr;
      ULONG fetched = 0;
      if (children->Next(1, &child, &fetched) != S_OK) break;
      if (child) {
        SelectionShowRequest copy = request;
        if (copy.data) copy.data->AddRef();
        ShowSelectionInViews(child, copy);
        child->Release();
      }
    }
  }
}

}  // namespace

void ShowSelectionInView(const SelectionShowRequest &request, IUnknown *view) {
  if (!view || !request.data) return;
  CComPtr<IDataDisplay> display;
  if (FAILED(view->QueryInterface(IID_IDataDisplay, reinterpret_cast<void **>(&display))) ||
      !display)
    return;
  // With a range left at these values no ordinary position lies between the ends and nothing
  // counts as touching, so such a view is asked to show the position.
  ULONGLONG first = kUnsetPosition, last = kUnsetPosition;
  display->GetShownRange(&first, &last);
  const bool startVisible = Between(first, request.start, last);
  const bool endVisible = Between(first, request.end, last);
  const bool touching = startVisible || endVisible || (request.start < first && last < request.end);
  ULONGLONG shown = 0;
  if (request.startChanged && !request.endChanged) {
    if (startVisible) return;
    shown = request.start;
  } else if (request.endChanged && !request.startChanged) {
    if (endVisible) return;
    shown = request.end;
  } else {
    // With 100 to 200 shown, a selection of 300 to 500 in the same record shows 400; one of 50 to
    // 300 spans the range and changes nothing.
    if (touching || !Middle(request.data, request.start, request.end, &shown)) return;
  }
  const DataKindRecord key{request.key.id, request.key.word};
  display->ShowPosition(shown, &key, request.flag);
}

void ShowSelectionInViews(IDocument *document, SelectionShowRequest request) {
  WalkViews(document, request);
  if (request.data) request.data->Release();
}
