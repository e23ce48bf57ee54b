/*
 * Implements what the zoom and comments views take from their document beyond the view base. The
 * constructor stores the automation face and sets the message target; the other methods use that
 * face, or ask the objects held by the base anew on each call. A missing object or interface ends
 * in false, zero or an empty text, not in an error.
 */
#include "views/viewbase/trevoviewbase.h"

#include "data/settings/displayinterfaces.h"
#include "framework/classobject.h"
#include "platform/com/oleauto.h"
#include "platform/owl/windows/windowev.h"

namespace {

// Copies an automation string and frees it; null counts as empty.
ZEL::String TakeBstr(BSTR text) {
  if (!text) return ZEL::String();
  ZEL::String copy(text);
  ::SysFreeString(text);
  return copy;
}

}  // namespace

TrevoViewBase::TrevoViewBase(owl::TWindow *parent, IViewClass *viewClass, IDocView *docView,
                             IDocument *document, owl::TModule *module)
    : ViewBase(parent, viewClass, docView, document, module) {
  // The base constructor has already run and fetched the data object. If the query fails, m_doc
  // stays null, which ReplaySetting checks.
  if (IUnknown *data = GetDocumentData())
    data->QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&m_doc.p));
  // The document answers the handler face with the root of its tree.
  CComPtr<IMessageHandler> root;
  if (document &&
      SUCCEEDED(document->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&root.p))) &&
      root)
    SetTarget(root, true);
}

bool TrevoViewBase::ReplaySetting(DWORD id) {
  CComPtr<IUnknown> face;
  CComPtr<IChannelDisplaySettings2> display;
  CComPtr<ISettingsRegistrar> store;
  // Each step needs the one before it: document, display settings, registrar. A break anywhere
  // leaves store null, and the test below covers them all.
  if (m_doc && SUCCEEDED(m_doc->ChannelDisplaySettingsFace(&face.p)) && face &&
      SUCCEEDED(face->QueryInterface(IID_IChannelDisplaySettings2,
                                     reinterpret_cast<void **>(&display.p))) &&
      display)
    display->QuerySettingsRegistrar(&store.p);
  if (!store) return false;
  CComPtr<ISettingsRegistrarKey> key;
  if (FAILED(VEK::CreateKey(&key.p, id)) || !key) return false;
  // The result is inverted: zero from the table counts as replayed.
  return !SendMessageToTable(store, key);
}

void TrevoViewBase::GetViewPosition(ViewPosition &position) const {
  // Cleared first, so a word whose source is absent reads 0 and not the caller's old value.
  position = ViewPosition{};
  if (IViewClass *viewClass = GetViewClass()) viewClass->GetClassId(&position.classId);
  CComPtr<IDocView2> view;
  ULONGLONG id = 0;
  if (IDocView *docView = GetDocView();
      docView &&
      SUCCEEDED(docView->QueryInterface(IID_IDocView2, reinterpret_cast<void **>(&view.p))) &&
      view && SUCCEEDED(view->GetViewId(&id)))
    position.viewId = DWORD(id >> 32);
}

void TrevoViewBase::GetCaption(ZEL::String &caption) const {
  BSTR name = nullptr;
  CComPtr<ICustomDocument> custom;
  if (IDocument *document = GetDocument();
      document &&
      SUCCEEDED(document->QueryInterface(IID_ICustomDocument,
                                         reinterpret_cast<void **>(&custom.p))) &&
      custom && FAILED(custom->GetName(&name)))
    name = nullptr;
  // The name was set back to null if GetName failed, so TakeBstr frees only strings that a
  // successful call handed over.
  caption = TakeBstr(name);
  caption += u": ";
  BSTR viewName = nullptr;
  if (IViewClass *viewClass = GetViewClass(); viewClass && FAILED(viewClass->GetInternalName(&viewName)))
    viewName = nullptr;
  caption += TakeBstr(viewName).c_str();
}

// Neither table has rows of its own: lookups go on to the view base's.
VEK_BEGIN_EVENT_TABLE(TrevoViewBase, ViewBase)
VEK_END_EVENT_TABLE(TrevoViewBase, ViewBase)

DEFINE_RESPONSE_TABLE1(TrevoViewBase, ViewBase)
END_RESPONSE_TABLE;
