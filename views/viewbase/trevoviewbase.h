// The base of the zoom and comments views: the view base over the document's automation
// face. It replays the settings the document's registrar keeps for the view, gives the
// view's identity for the messages addressed to it alone, and the caption "document: view".
//
// Threads: GUI thread only.
#pragma once

#include "platform/com/atlbase.h"
#include "views/viewbase/viewbase.h"

class TrevoViewBase : public ViewBase {
 public:
  // The view's identity: the view class's id, then (instance << 16) | number.
  struct ViewPosition {
    DWORD classId = 0;
    DWORD viewId = 0;
    // The value a view-specific message carries: the class id low, the view id high.
    ULONGLONG Value() const { return (ULONGLONG(viewId) << 32) | classId; }
  };

  // Builds the view base; takes the document data's automation face, and aims the sender
  // at the root of the document's handler tree (counted). Any argument may be null.
  TrevoViewBase(owl::TWindow *parent, IViewClass *viewClass, IDocView *docView,
                IDocument *document, owl::TModule *module);

  // The document data's automation face; null when the document gives none.
  IAutoTrevoDoc *GetAutoDoc() const { return m_doc; }

  // Runs the message the document's settings registrar keeps under the id through the
  // view's own table; false when there is none (or no registrar).
  bool ReplaySetting(DWORD id);
  // Zero words when the view object gives no identity.
  void GetViewPosition(ViewPosition &position) const;
  // The document's name, ": ", the view class's internal name; an absent part is empty.
  void GetCaption(ZEL::String &caption) const;

 protected:
  CComPtr<IAutoTrevoDoc> m_doc;

  VEK_DECLARE_EVENT_TABLE();
  DECLARE_RESPONSE_TABLE(TrevoViewBase);
};
