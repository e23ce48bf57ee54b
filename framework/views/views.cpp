/*
 * Joins a hosted window and a framework view in one object, and gives view classes their shared
 * behaviour. A site calls CreateWindow, which wraps or finds the parent window and builds the
 * client under it; Close later asks the site, removes the window and tells the document, in that
 * order. A view counts itself in with its class on construction and out on destruction. View
 * classes hand interface requests they don't answer to the aggregate made in their constructor,
 * and Initialise depends on it. The last functions build a class's command group and fill combo
 * box data from enumerated objects.
 */
#include "framework/views/views.h"

#include "framework/vekcore.h"
#include "platform/com/oleauto.h"
#include "platform/owl/controls/listbox.h"
#include "utility/arrays/interfaceenumbuffer.h"

// ---------------------------------------------------------------------------------------
// OwlExtClientWindowBase

OwlExtClientWindowBase::~OwlExtClientWindowBase() { DeleteClientWindow(); }

STDMETHODIMP OwlExtClientWindowBase::CreateWindow(IClientWindowSite *site, HWND *window) {
  if (m_clientWindow) return E_FAIL;
  if (!site || !window) return E_POINTER;
  *window = nullptr;
  HWND parentHandle = nullptr;
  HRESULT hr = site->GetWindowHandle(&parentHandle);
  if (FAILED(hr)) return hr;
  if (!parentHandle || !::IsWindow(parentHandle)) return E_FAIL;
  return qv::ComBoundary([&]() -> HRESULT {
    owl::TWindow *parent = owl::TWindow::GetWindowPtr(parentHandle);
    // A parent handle with no OWL object behind it gets an alias object. The view owns that alias,
    // because the client keeps its parent pointer long after this call returns.
    if (!parent) {
      m_aliasParent = std::make_unique<owl::TWindow>(parentHandle, m_module);
      parent = m_aliasParent.get();
    }
    // The site is stored before the client is built, so CreateClientWindow and WindowCreated can
    // already read Site(). The pointer is not counted, so each failure path below clears it, and
    // the site must outlive its use here.
    m_site = site;
    owl::TWindow *client = CreateClientWindow(parent, m_module);
    if (!client) {
      m_site = nullptr;
      m_aliasParent.reset();
      return E_FAIL;
    }
    // Recorded before Create, so that calls arriving during creation find the window through
    // ClientWindow(), and DeleteClientWindow can remove a half-made one.
    m_clientWindow = client;
    bool created = false;
    // A throw counts as an ordinary failure, so the cleanup below runs for it as well.
    try {
      created = client->Create();
    } catch (...) {
      created = false;
    }
    if (!created || !client->GetHandle()) {
      DeleteClientWindow();
      m_site = nullptr;
      return E_FAIL;
    }
    *window = client->GetHandle();
    return S_OK;
  });
}

// The order matters. The member is cleared first, so a nested call made while the window is being
// destroyed finds nothing to delete twice. The alias parent goes last, since the client is its
// child. With no client window only the alias is dropped, so repeated calls do no harm.
void OwlExtClientWindowBase::DeleteClientWindow() {
  if (owl::TWindow *client = m_clientWindow) {
    m_clientWindow = nullptr;
    if (client->GetHandle()) client->Destroy(0);
    delete client;
  }
  m_aliasParent.reset();
}

STDMETHODIMP OwlExtClientWindowBase::DestroyWindow() {
  if (m_clientWindow) {
    owl::TWindow *parent = m_clientWindow->GetParentO();
    // The alias flag tells who owns the client. Under an alias this view must delete it; under a
    // real OWL parent only the pointer is forgotten, and deleting here would take the window away
    // from that parent.
    if (parent && parent->IsFlagSet(owl::wfAlias))
      DeleteClientWindow();
    else
      m_clientWindow = nullptr;
  }
  m_site = nullptr;
  return S_OK;
}

STDMETHODIMP OwlExtClientWindowBase::GetSite(IClientWindowSite **site) {
  if (!site) return E_POINTER;
  *site = m_site;
  if (m_site) m_site->AddRef();
  return S_OK;
}

STDMETHODIMP OwlExtClientWindowBase::GetActivationObject(IUnknown **object) {
  if (object) *object = nullptr;
  return S_FALSE;
}

// ---------------------------------------------------------------------------------------
// DocViewBase

DocViewBase::DocViewBase(IViewClass *viewClass, IDocument *document)
    : m_viewClass(viewClass), m_document(document) {
  if (m_viewClass) m_viewClass->ViewCountUp(this);
}

DocViewBase::~DocViewBase() {
  // The class is told before m_viewClass is released, as the pointer is needed to balance the
  // constructor's ViewCountUp.
  if (m_viewClass) m_viewClass->ViewCountDown(this);
  m_document.Release();
  m_viewClass.Release();
  LeaveParent();
  RemoveAllHandlers();
}

STDMETHODIMP DocViewBase::GetTitle(IZELString **title) {
  if (title) *title = nullptr;
  return S_FALSE;
}

STDMETHODIMP DocViewBase::CanClose(VARIANT_BOOL *ok) {
  if (!ok) return E_POINTER;
  if (m_document) m_document->CanCloseView(this, ok);
  return S_OK;
}

STDMETHODIMP DocViewBase::Close() {
  // The local reference keeps the document alive during CloseView, even if that call leads to
  // m_document being released. A second Close finds no document and does nothing.
  if (CComPtr<IDocument> document = m_document) {
    document->CloseView(this);
    m_document.Release();
  }
  return S_OK;
}

STDMETHODIMP DocViewBase::SetViewNumber(DWORD number) {
  m_viewNumber = number;
  return S_OK;
}

STDMETHODIMP DocViewBase::GetViewNumber(DWORD *number) {
  if (!number) return E_POINTER;
  *number = m_viewNumber;
  return S_OK;
}

STDMETHODIMP DocViewBase::GetViewId(ULONGLONG *viewId) {
  if (!viewId) return E_POINTER;
  DWORD classId = 0;
  if (m_viewClass) m_viewClass->GetClassId(&classId);
  // Only the low 16 bits of both numbers survive. Second number 2 and view number 3 give
  // 0x00020003; with class id 0x00120001 the view id is 0x0002000300120001.
  DWORD high = (m_secondNumber << 16) | (m_viewNumber & 0xFFFF);
  *viewId = (ULONGLONG(high) << 32) | classId;
  return S_OK;
}

STDMETHODIMP DocViewBase::Activate() {
  if (m_viewClass) {
    // The class's reply to ViewActivated is ignored, so a class without an aggregate, or one that
    // doesn't implement the call, still lets the document make this view active.
    CComPtr<IViewClassAggBase> aggregate;
    if (SUCCEEDED(m_viewClass->QueryInterface(&aggregate.p)) && aggregate)
      aggregate->ViewActivated(this);
  }
  if (m_document) m_document->SetActiveView(this, 0, 0);
  return S_OK;
}

STDMETHODIMP DocViewBase::GetViewClass(IViewClass **viewClass) {
  if (!viewClass) return S_OK;
  *viewClass = m_viewClass;
  if (m_viewClass) m_viewClass->AddRef();
  return S_OK;
}

STDMETHODIMP DocViewBase::GetDocument(IDocument **document) {
  if (!document) return S_OK;
  *document = m_document;
  if (m_document) m_document->AddRef();
  return S_OK;
}

STDMETHODIMP DocViewBase::Reserved12(IUnknown **out) {
  if (out) *out = nullptr;
  return S_FALSE;
}

STDMETHODIMP DocViewBase::GetSecondNumber(DWORD *number) {
  if (!number) return E_POINTER;
  *number = m_secondNumber;
  return S_OK;
}

STDMETHODIMP DocViewBase::SetSecondNumber(DWORD number) {
  m_secondNumber = number;
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// DocWindowViewBase

DocWindowViewBase::DocWindowViewBase(IViewClass *viewClass, IDocument *document,
                                     owl::TModule *module)
    : OwlExtClientWindowBase(module), DocViewBase(viewClass, document) {}

// The window must go here, while the DocViewBase part that serves as its proxy is still whole.
// That part is destroyed before OwlExtClientWindowBase, whose own destructor call then finds no
// window left.
DocWindowViewBase::~DocWindowViewBase() {
  m_refs.MarkDestroying();
  DeleteClientWindow();
}

STDMETHODIMP DocWindowViewBase::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IClientWindow, IDocView, IView, IDocView2, IClientWindowActivate,
                                IObserver, IVEKCommandHandler, IMessageHandler>(this, iid, out);
}

STDMETHODIMP DocWindowViewBase::CanClose(VARIANT_BOOL *ok) {
  if (!ok) return E_POINTER;
  // Starts as a refusal, so a missing window and a throwing CanClose both keep the view open.
  bool windowAgrees = false;
  if (owl::TWindow *w = ClientWindow()) {
    try {
      windowAgrees = w->CanClose();
    } catch (...) {
      windowAgrees = false;
    }
  }
  if (!windowAgrees) {
    *ok = VARIANT_FALSE;
    return S_FALSE;
  }
  *ok = VARIANT_TRUE;
  // The answer is read from *ok alone and the document's HRESULT is ignored. That is why *ok is
  // set to true first: with no document, it stands.
  if (m_document) m_document->CanCloseView(this, ok);
  return *ok != VARIANT_FALSE ? S_OK : S_FALSE;
}

STDMETHODIMP DocWindowViewBase::Close() {
  if (m_closing) return S_OK;
  // The window's end releases its proxy reference on this view.
  CComPtr<IDocView2> self(static_cast<IDocView2 *>(this));
  // Any answer but S_OK, S_FALSE included, is passed back before anything has changed, so Close
  // can be called again later.
  if (IClientWindowSite *site = m_site) {
    HRESULT hr = site->Close();
    if (hr != S_OK) return hr;
  }
  // The site may have called Close on this view from within its own Close. If that inner call ran
  // to the end, stopping here keeps the document from getting CloseView twice.
  if (m_closing) return S_OK;
  m_site = nullptr;
  m_closing = true;
  // The window is gone before the document hears of the close. DocViewBase::Close then drops the
  // document.
  DeleteClientWindow();
  return DocViewBase::Close();
}

// ---------------------------------------------------------------------------------------
// OwlDocViewClassBase

OwlDocViewClassBase::OwlDocViewClassBase(const ZEL::String &name, const GUID *classGuid,
                                         DWORD flags, const WCHAR *display, DWORD (*classId)())
    : VEKClassObjectIdentity<IDocViewClass>(classGuid, display && *display ? display : name.c_str(),
                                            classId),
      m_internalName(name),
      m_flags(flags) {
  // The aggregate receives this object as its outer unknown while the constructor is still
  // running, so the count is held across any AddRef and Release it makes.
  m_refs.Hold();
  if (IVEKClassRegistry *registry = VEK::GetClassRegistry()) {
    CComPtr<IGenericClassObject> aggregateClass;
    if (SUCCEEDED(registry->GetClassObject(VEKClassIds::ViewClassAggregate, IID_IGenericClassObject,
                                           reinterpret_cast<void **>(&aggregateClass.p))) &&
        aggregateClass) {
      aggregateClass->CreateInstance(static_cast<IDocViewClass *>(this), IID_IUnknown,
                                     reinterpret_cast<void **>(&m_inner.p));
    }
  }
  m_refs.Unhold();
}

OwlDocViewClassBase::~OwlDocViewClassBase() {
  // Released by hand to put the command group, which has this object as owner, ahead of the
  // aggregate; member destruction alone would run the other way round.
  m_commandGroup.Release();
  m_inner.Release();
}

STDMETHODIMP OwlDocViewClassBase::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IDocViewClass, qv::Via<IVEKClassObject, IDocViewClass>,
                                qv::Via<IViewClass, IDocViewClass>,
                                qv::ThenAsk<&OwlDocViewClassBase::m_inner>>(this, iid, out);
}

STDMETHODIMP OwlDocViewClassBase::GetInternalName(BSTR *name) {
  if (!name) return E_POINTER;
  *name = SysAllocString(m_internalName.c_str());
  return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP OwlDocViewClassBase::GetModule(HMODULE *module) {
  if (module) *module = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP OwlDocViewClassBase::GetFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = m_flags;
  return S_OK;
}

STDMETHODIMP OwlDocViewClassBase::Initialise() {
  CComPtr<IViewClassAggBase> aggregate;
  if (FAILED(QueryInterface(IID_IViewClassAggBase, reinterpret_cast<void **>(&aggregate.p))) ||
      !aggregate)
    return E_FAIL;
  HRESULT hr = aggregate->Initialise();
  if (FAILED(hr)) return hr;
  CComPtr<IVEKCommandHandler> handler;
  // The handler is found through the class's own QueryInterface, so the aggregate can supply it. A
  // class without one gets no command group and still succeeds.
  if (SUCCEEDED(QueryInterface(IID_IVEKCommandHandler, reinterpret_cast<void **>(&handler.p))) &&
      handler)
    CreateCommandGroup(handler);
  return S_OK;
}

STDMETHODIMP OwlDocViewClassBase::ViewCountUp(IDocView *) {
  ++m_viewCount;
  return S_OK;
}

STDMETHODIMP OwlDocViewClassBase::ViewCountDown(IDocView *) {
  --m_viewCount;
  return S_OK;
}

STDMETHODIMP OwlDocViewClassBase::GetViewCount(DWORD, DWORD *count) {
  if (!count) return E_POINTER;
  *count = DWORD(m_viewCount);
  return S_OK;
}

// The high word of classId selects the id space: 0x00120003 asks for space 0x0012. On entry *group
// must be null or a counted reference, because the failure path releases what it holds.
HRESULT VEK::CreateViewClassCommandGroup(IVEKCommandGroup **group, DWORD classId,
                                         IVEKCommandHandler *handler, IUnknown *owner) {
  if (!group) return E_POINTER;
  IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
  GUID space = GUID_NULL;
  if (!factory || FAILED(factory->GetGuidOfIdSpace(WORD(classId >> 16), &space))) {
    if (*group) (*group)->Release();
    *group = nullptr;
    return E_FAIL;
  }
  return VEK::CreateCommandGroup(group, &space, handler, owner);
}

namespace {

// The text of an enumerated object: a string object's own, else its value as text.
ZEL::String TextOf(IUnknown *object) {
  ZEL::String text;
  if (!object) return text;
  CComPtr<IZELString> string;
  if (SUCCEEDED(object->QueryInterface(IID_IZELString, reinterpret_cast<void **>(&string.p))) &&
      string) {
    if (const WCHAR *chars = string->GetData()) text = chars;
    return text;
  }
  VARIANT value;
  VariantInit(&value);
  // The variant only borrows the object: no reference is added, so value must not be cleared. Only
  // converted owns something, its string.
  value.vt = VT_UNKNOWN;
  value.punkVal = object;
  VARIANT converted;
  VariantInit(&converted);
  if (SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_BSTR)) && converted.bstrVal)
    text = converted.bstrVal;
  VariantClear(&converted);
  return text;
}

}  // namespace

HRESULT VEK::FillComboFromEnumeration(owl::TComboBoxData &data, IEnumUnknown *items) {
  // Cleared before the null check, so a failed call leaves an empty list. The overload that takes
  // a source passes null just for this effect.
  data.Clear();
  if (!items) return E_POINTER;
  InterfaceEnumBuffer<IEnumUnknown> buffer(items);
  for (IUnknown *object = nullptr; buffer.Next(object);)
    data.AddString(TextOf(object).ToStdWString());
  return S_OK;
}
