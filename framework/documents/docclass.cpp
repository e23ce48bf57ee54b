/*
 * Routes commands and document notices for document classes. The aggregate records the active
 * document and its command handler, while VEKDocumentClassBase creates that aggregate through the
 * class registry and is its controlling object. A command tries the aggregate's event table, then
 * the active document's handler, then the document class's own table, and stops at the first S_OK.
 * The active document and handler are kept without references, so OnCloseDoc has to arrive before
 * an active document is destroyed.
 */
#include "framework/documents/docclass.h"

#include <cstdio>

#include "framework/application.h"
#include "utility/diagnostics/trace.h"
#include "utility/diagnostics/trace_groups.h"
#include "utility/xzel.h"

// ---------------------------------------------------------------------------------------
// DocumentClassAggBase

STDMETHODIMP DocumentClassAggBase::GetApplication(IVEKApplication **application) {
  // Without an application the answer is still S_OK, with null in *application, so callers must
  // test the pointer too.
  if (!application) return E_POINTER;
  *application = m_application;
  if (m_application) m_application->AddRef();
  return S_OK;
}

STDMETHODIMP DocumentClassAggBase::OnActivateDocument(IDocument *document) {
  m_activeDocument = document;
  // Cleared first, so that a document without a command handler does not leave the previous
  // document's handler receiving commands.
  m_activeHandler = nullptr;
  if (document) {
    IVEKCommandHandler *handler = nullptr;
    if (SUCCEEDED(document->QueryInterface(&handler)) && handler) {
      m_activeHandler = handler;
      // The pointer stays in use after this release and is valid only as long as the document
      // keeps its handler alive. Counting it would let the class hold a document open.
      handler->Release();
    }
  }
  return S_OK;
}

STDMETHODIMP DocumentClassAggBase::OnCloseDoc(IDocument *document) {
  char address[32];
  // Sixteen hexadecimal digits are enough for a 64-bit address, so 32 bytes leave room for the
  // terminator.
  std::snprintf(address, sizeof address, "%llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(document)));
  UTL_TRACE(utl::trace::groups::TrevoDocClose, utl::trace::kLevelInfo,
            "DocumentClassAggBase::OnCloseDoc"
                << ": "
                << "DocumentClassAggBase::OnCloseDoc doc = " << address);
  // Closing a background document leaves the active one in place. The pointer is only compared and
  // printed, not called through.
  if (document == m_activeDocument) {
    m_activeDocument = nullptr;
    m_activeHandler = nullptr;
  }
  return S_OK;
}

STDMETHODIMP DocumentClassAggBase::OnCommand(DWORD id) {
  HRESULT hr = VEKEventHandlerT<1>::OnCommand(id);
  // S_OK alone means taken. S_FALSE and failure codes both pass the command on, and the code from
  // the table is then replaced by the handler's answer.
  if (hr == S_OK) return hr;
  return m_activeHandler ? m_activeHandler->OnCommand(id) : S_FALSE;
}

STDMETHODIMP DocumentClassAggBase::EnableCommand(DWORD id, IVEKCommandEnabler *enabler) {
  HRESULT hr = VEKEventHandlerT<1>::EnableCommand(id, enabler);
  // The enabler may already have been seen by the table's handler when it reaches the document,
  // since only S_OK ends the search.
  if (hr == S_OK) return hr;
  return m_activeHandler ? m_activeHandler->EnableCommand(id, enabler) : S_FALSE;
}

STDMETHODIMP DocumentClassAggBase::DispatchCommand(DWORD id, DWORD kind, void *object,
                                                   DWORD value) {
  HRESULT hr = VEKEventHandlerT<1>::DispatchCommand(id, kind, object, value);
  if (hr == S_OK) return hr;
  return m_activeHandler ? m_activeHandler->DispatchCommand(id, kind, object, value) : S_FALSE;
}

// ---------------------------------------------------------------------------------------
// DocumentClassAggBaseClass

DocumentClassAggBaseClass::DocumentClassAggBaseClass()
    : VEKClassObjectBase(nullptr, "DocumentClassAggBaseClass",
                         VEKClassIds::DocumentClassAggregate) {}

STDMETHODIMP DocumentClassAggBaseClass::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IDocClassBaseClass>(this, iid, out);
}

STDMETHODIMP DocumentClassAggBaseClass::CreateInstance(IUnknown **inner, IUnknown *outer, BYTE) {
  // The aggregate cannot stand alone: its IUnknown calls go to outer.
  if (!outer) return E_POINTER;
  return qv::ComBoundary([&] {
    ATL::CComAggObject<DocumentClassAggBase> *object = nullptr;
    HRESULT hr = ATL::CComAggObject<DocumentClassAggBase>::CreateInstance(outer, &object);
    if (FAILED(hr)) return hr;
    // The application is copied in at creation. SetApplication on the class object must come
    // earlier, because a later call does not reach aggregates already made.
    object->m_contained.SetApplication(m_application);
    // CreateInstance returns a count of zero. This makes it one, which either passes to the caller
    // through inner or is dropped below, ending the object when nobody asked for it.
    object->AddRef();
    if (inner) {
      *inner = object;
    } else {
      object->Release();
    }
    return S_OK;
  });
}

// ---------------------------------------------------------------------------------------
// VEKDocumentClassBase

VEKDocumentClassBase::VEKDocumentClassBase(const ZEL::String &name, const GUID *typeGuid,
                                           const GUID *classGuid, DWORD classId, DWORD flags,
                                           BYTE option)
    : m_name(name),
      m_typeGuid(typeGuid),
      m_classGuid(classGuid),
      m_classId(classId),
      m_flags(flags) {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  if (!registry) throw XZEL(E_FAIL);
  CComPtr<IDocClassBaseClass> aggregateClass;
  HRESULT hr = registry->GetClassObject(VEKClassIds::DocumentClassAggregate, IID_IDocClassBaseClass,
                                        reinterpret_cast<void **>(&aggregateClass.p));
  // A success code with a null pointer is turned into a failure code, so the exception does not
  // carry S_OK: S_OK with null becomes REGDB_E_CLASSNOTREG.
  if (FAILED(hr) || !aggregateClass) throw XZEL(FAILED(hr) ? hr : REGDB_E_CLASSNOTREG);
  // The cast chooses the ICustomDocClass base, the first one listed in QueryInterface, as the
  // controlling IUnknown.
  hr = aggregateClass->CreateInstance(&m_aggregate.p, static_cast<ICustomDocClass *>(this), option);
  if (FAILED(hr) || !m_aggregate) throw XZEL(FAILED(hr) ? hr : E_FAIL);
  AddRef();
  IDocumentClass *face = nullptr;
  // The face belongs to the aggregate but counts on this object, so keeping the reference would
  // make the class hold itself. The pointer stays valid for as long as m_aggregate does.
  if (SUCCEEDED(m_aggregate->QueryInterface(&face)) && face) {
    m_documentClass = face;
    face->Release();
  }
  m_refs.Unhold();
}

VEKDocumentClassBase::~VEKDocumentClassBase() {
  // As a LONG this is -1073741823, far from zero, so paired AddRef and Release calls made on this
  // object during teardown cannot bring the count to zero.
  m_refs.Set(LONG(0xC0000001));
  // Dropped before the aggregate, since the face is part of it.
  m_documentClass = nullptr;
  m_aggregate.Release();
  RemoveAllHandlers();
}

STDMETHODIMP VEKDocumentClassBase::QueryInterface(REFIID iid, void **out) {
  // IVEKCommandHandler is matched before the aggregate is asked, so outside callers get this
  // class's routing and not the aggregate's handler.
  return qv::QueryInterfaceList<ICustomDocClass, qv::Via<IVEKClassObject, ICustomDocClass>,
                                IVEKCommandHandler, IObserver, IMessageHandler,
                                qv::ThenAsk<&VEKDocumentClassBase::m_aggregate>>(this, iid, out);
}

STDMETHODIMP VEKDocumentClassBase::GetClassId(DWORD *classId) {
  if (!classId) return E_POINTER;
  *classId = m_classId;
  return S_OK;
}

// Gives out the stored pointer, not a copy. The caller must not free it, it may be null, and the
// GUID has to outlive the class.
STDMETHODIMP VEKDocumentClassBase::GetGuid(const GUID **guid) {
  if (!guid) return E_POINTER;
  *guid = m_classGuid;
  return S_OK;
}

STDMETHODIMP VEKDocumentClassBase::GetName(IZELString **name) {
  if (!name) return E_POINTER;
  m_name.GetInterface(name);
  return S_OK;
}

STDMETHODIMP VEKDocumentClassBase::IsOtherGuid(const GUID *guid) {
  // S_OK means a match. Two null pointers also match here, so a class without a GUID answers S_OK
  // to null; the next test compares contents when the pointers differ.
  if (guid == m_classGuid) return S_OK;
  return guid && m_classGuid && *guid == *m_classGuid ? S_OK : S_FALSE;
}

STDMETHODIMP VEKDocumentClassBase::GetDocumentClassName(BSTR *name) {
  if (!name) return E_POINTER;
  *name = SysAllocString(m_name.c_str());
  return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP VEKDocumentClassBase::GetFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = m_flags;
  return S_OK;
}

STDMETHODIMP VEKDocumentClassBase::SetUpCommands(IUnknown *owner) {
  // The result is dropped, so S_OK does not prove that a group exists; CommandGroup() shows that.
  // The call is virtual, so a subclass's MakeCommandGroup is used.
  MakeCommandGroup(static_cast<IVEKCommandHandler *>(this), owner);
  return S_OK;
}

STDMETHODIMP VEKDocumentClassBase::MakeCommandGroup(IVEKCommandHandler *handler, IUnknown *owner) {
  // Passing the raw pointer's address bypasses CComPtr, so releasing the previous group is left to
  // CreateCommandGroup.
  return VEK::CreateCommandGroup(&m_commandGroup.p, m_typeGuid, handler, owner);
}

STDMETHODIMP VEKDocumentClassBase::GetTypeGuid(const GUID **guid) {
  if (!guid) return E_POINTER;
  *guid = m_typeGuid;
  return S_OK;
}

// The aggregate's own face: asked of its inner unknown, since the controlling object answers
// IVEKCommandHandler with itself.
IVEKCommandHandler *VEKDocumentClassBase::AggregateHandler() {
  if (!m_aggregate) return nullptr;
  IVEKCommandHandler *handler = nullptr;
  if (FAILED(m_aggregate->QueryInterface(&handler)) || !handler) return nullptr;
  // The reference was counted on this object, not on the aggregate. The returned pointer is
  // borrowed and must not be released by callers.
  handler->Release();
  return handler;
}

STDMETHODIMP VEKDocumentClassBase::OnCommand(DWORD id) {
  // If the aggregate's table and the active document both answer S_FALSE, the own table decides
  // and its result is returned. A failure code from the aggregate is dropped in the same way.
  if (IVEKCommandHandler *h = AggregateHandler(); h && h->OnCommand(id) == S_OK) return S_OK;
  return VEKEventHandlerT<1>::OnCommand(id);
}

STDMETHODIMP VEKDocumentClassBase::EnableCommand(DWORD id, IVEKCommandEnabler *enabler) {
  if (IVEKCommandHandler *h = AggregateHandler(); h && h->EnableCommand(id, enabler) == S_OK)
    return S_OK;
  return VEKEventHandlerT<1>::EnableCommand(id, enabler);
}

STDMETHODIMP VEKDocumentClassBase::DispatchCommand(DWORD id, DWORD kind, void *object,
                                                   DWORD value) {
  // The same object and value may be offered to several handlers in turn, so one that does not
  // answer S_OK should leave them usable for the next.
  if (IVEKCommandHandler *h = AggregateHandler();
      h && h->DispatchCommand(id, kind, object, value) == S_OK)
    return S_OK;
  return VEKEventHandlerT<1>::DispatchCommand(id, kind, object, value);
}
