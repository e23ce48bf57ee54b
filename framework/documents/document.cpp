/*
 * Builds the outer half of a document around an inner aggregate that the constructor creates
 * through the class registry. Interface queries try the outer object's own list first and fall
 * through to the aggregate. Messages take the same direction, while subject events reach the
 * aggregate before the document's own table. Events fired here go out through the aggregate's
 * subject, so without one they reach nobody. Pointers into the aggregate and the site are
 * borrowed, which makes the order of teardown matter.
 */
#include "framework/documents/document.h"

#include <mutex>
#include <string>

#include "framework/documents/documentagg.h"
#include "framework/framework_res.h"
#include "framework/vekids.h"
#include "utility/xzel.h"

VEKDocument::VEKDocument(IUnknown *site, IUnknown *documentClass, DWORD flags) : m_flags(flags) {
  MakeAggregate(site, documentClass, flags, false);
}

VEKDocument::VEKDocument(IUnknown *site, IUnknown *documentClass, DWORD flags, AggregateOptional)
    : m_flags(flags) {
  MakeAggregate(site, documentClass, flags, true);
}

void VEKDocument::MakeAggregate(IUnknown *site, IUnknown *documentClass, DWORD flags,
                                bool optional) {
  if (site) {
    IDocument *siteDocument = nullptr;
    if (SUCCEEDED(site->QueryInterface(&siteDocument)) && siteDocument) {
      // Kept without a reference, because the document doesn't own the site it lives in. The site
      // document must therefore outlive the use of this pointer.
      m_siteDocument = siteDocument;
      siteDocument->Release();
    }
  }
  m_documentClass = documentClass;
  if (documentClass) documentClass->QueryInterface(&m_documentClassFace.p);

  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  if (!registry) {
    if (optional) return;
    throw XZEL(E_FAIL);
  }
  CComPtr<IDocumentBaseClass> aggregateClass;
  HRESULT hr = registry->GetClassObject(VEKClassIds::DocumentAggregate, IID_IDocumentBaseClass,
                                        reinterpret_cast<void **>(&aggregateClass.p));
  if (FAILED(hr) || !aggregateClass) {
    if (optional) return;
    // A success code with no object is treated as a failure too, and then REGDB_E_CLASSNOTREG
    // stands in for the missing error code.
    throw XZEL(FAILED(hr) ? hr : REGDB_E_CLASSNOTREG);
  }
  // The count is held at 1 while the aggregate is made. An AddRef and Release pair on this object
  // then runs 1, 2, 1; starting from 0 it would end at 0 and delete a half-built document.
  m_refs.Set(1);
  // Bit 30 of the flags travels as a BOOL: 0x40000000 gives 1, while 0x80000000 shifts to 2 and is
  // masked to 0.
  hr = aggregateClass->CreateInstance(documentClass, site, static_cast<ICustomDocument2 *>(this),
                                      (flags >> 30) & 1, &m_inner.p);
  m_refs.Set(0);
  if (FAILED(hr) || !m_inner) {
    m_inner.Release();
    throw XZEL(FAILED(hr) ? hr : E_FAIL);
  }
}

VEKDocument::~VEKDocument() {
  m_refs.MarkDestroying();
  m_documentClassFace.Release();
  m_documentClass.Release();
  // These point into the aggregate, so they are cleared before m_inner gives up its reference.
  m_innerHandler = nullptr;
  m_innerObserver = nullptr;
  m_innerSubject = nullptr;
  m_aggDocument = nullptr;
  m_inner.Release();
  LeaveParent();
  RemoveAllHandlers();
}

STDMETHODIMP VEKDocument::QueryInterface(REFIID iid, void **out) {
  // The aggregate has IMessageHandler and IObserver faces as well, but the document's own come
  // first in the list. Outside callers therefore reach HandleMessage and AttachTo here, which
  // forward to the inner ones.
  return qv::QueryInterfaceList<ICustomDocument2, qv::Via<ICustomDocument, ICustomDocument2>,
                                IMessageHandler, IObserver, IVEKCommandHandler,
                                qv::ThenAsk<&VEKDocument::m_inner>>(this, iid, out);
}

namespace {

// Looks the interface up on the inner object once; kept without a reference.
template <class I>
I *Remembered(IUnknown *inner, I *&slot, bool &looked) {
  if (!looked && inner) {
    // Set before the query, so an interface the aggregate lacks is asked for once and stays null.
    // Without an inner object the mark stays clear.
    looked = true;
    I *p = nullptr;
    if (SUCCEEDED(inner->QueryInterface(&p)) && p) {
      slot = p;
      // An aggregated face counts on the outer object. Holding this reference would make the
      // document keep itself alive.
      p->Release();
    }
  }
  return slot;
}

}  // namespace

IMessageHandler *VEKDocument::InnerHandler() {
  return Remembered(m_inner.p, m_innerHandler, m_innerLooked[0]);
}
IObserver *VEKDocument::InnerObserver() {
  return Remembered(m_inner.p, m_innerObserver, m_innerLooked[1]);
}
ISubject *VEKDocument::InnerSubject() {
  return Remembered(m_inner.p, m_innerSubject, m_innerLooked[2]);
}

IDocument *VEKDocument::GetAggDocument() {
  // Unlike the three lookups above, a failed query is not remembered and is tried again on the
  // next call.
  if (!m_aggDocument && m_inner) {
    IDocument *p = nullptr;
    if (SUCCEEDED(m_inner->QueryInterface(&p)) && p) {
      m_aggDocument = p;
      p->Release();
    }
  }
  return m_aggDocument;
}

STDMETHODIMP VEKDocument::GetName(BSTR *name) {
  if (!name) return E_POINTER;
  *name = SysAllocString(m_name.c_str());
  // The caller owns the string and frees it with SysFreeString.
  return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP VEKDocument::QueryYes(VARIANT_BOOL *yes) {
  if (!yes) return E_POINTER;
  *yes = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP VEKDocument::Disconnect() {
  SetTarget(nullptr, false);
  return S_OK;
}

STDMETHODIMP VEKDocument::Reserved6(IUnknown **out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP VEKDocument::GetFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = m_flags;
  return S_OK;
}

STDMETHODIMP VEKDocument::GetUndoHistory(IUnknown **history) {
  if (!history) return E_POINTER;
  *history = nullptr;
  // The site document is asked a single time. S_OK also comes back when there is no history, so
  // callers must test the pointer and not the result.
  if (!m_undoLooked && m_siteDocument) {
    m_undoLooked = true;
    IUnknown *p = nullptr;
    if (SUCCEEDED(
            m_siteDocument->QueryInterface(IID_IUndoHistory, reinterpret_cast<void **>(&p))) &&
        p) {
      m_undoHistory = p;
      p->Release();
    }
  }
  if (m_undoHistory) {
    m_undoHistory->AddRef();
    *history = m_undoHistory;
  }
  return S_OK;
}

STDMETHODIMP VEKDocument::CreatePart(DWORD, DWORD, DWORD *flags, IUnknown **object) {
  if (flags) *flags = 0;
  if (object) *object = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP VEKDocument::SetText(IZELString *text) {
  m_text = ZEL::String::FromInterface(text);
  return S_OK;
}

STDMETHODIMP VEKDocument::GetText(IZELString **text) {
  if (!text) return E_POINTER;
  m_text.GetInterface(text);
  return S_OK;
}

STDMETHODIMP VEKDocument::GetState(DWORD *state) {
  if (!state) return E_POINTER;
  *state = m_state;
  return S_OK;
}

STDMETHODIMP VEKDocument::SetState(DWORD state) {
  m_state = state;
  return S_OK;
}

STDMETHODIMP_(int) VEKDocument::HandleMessage(IMessage *message) {
  // Only an answer of 1 ends the search. A message that AcceptsMessage turns down skips both of
  // the document's own steps but still reaches the aggregate.
  if (VEKMessageHandler::AcceptsMessage(message) &&
      (VEKCppEventHandler::HandleMessage(this, message) == 1 ||
       VEKMessageHandler::HandleMessage(message) == 1))
    return 1;
  IMessageHandler *inner = InnerHandler();
  return inner ? inner->HandleMessage(message) : 0;
}

STDMETHODIMP VEKDocument::AttachTo(ISubject *subject) {
  if (IObserver *inner = InnerObserver()) inner->AttachTo(subject);
  VEKEventHandlerT<1>::AttachTo(subject);
  return S_OK;
}

STDMETHODIMP VEKDocument::OnObserverEvent(ISubject *subject, DWORD eventId, void *args) {
  if (IObserver *inner = InnerObserver()) inner->OnObserverEvent(subject, eventId, args);
  VEKEventHandlerT<1>::OnObserverEvent(subject, eventId, args);
  return S_OK;
}

HRESULT VEKDocument::FireEvent(DWORD eventId, void *args) {
  ISubject *subject = InnerSubject();
  // The 0 equals S_OK, so a caller can't tell an event that had no subject from one that was
  // delivered.
  return subject ? subject->Notify(eventId, args) : 0;
}

// ---------------------------------------------------------------------------------------
// VEKFileDocument

STDMETHODIMP VEKFileDocument::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IFileDocument, qv::ThenBase<VEKDocument>>(this, iid, out);
}

STDMETHODIMP VEKFileDocument::GetFileText(IZELString **text) {
  // The caller gets a valid empty string along with the failure code and has to release it.
  if (text) ZEL::String().GetInterface(text);
  return E_NOTIMPL;
}

STDMETHODIMP VEKFileDocument::SetUntitledNumber(DWORD number) {
  // Read from the string table on the first call and reused for later documents. With the text
  // "Untitled", number 3 gives "Untitled 3".
  static const ZEL::String untitled = VEK::DocumentString(IDS_UNTITLED);
  ZEL::String name = untitled;
  name += u" ";
  name += ZEL::String::FromUtf8(std::to_string(number));
  // Filled before SetName, since afterwards the old name is gone. The block lives on the stack, so
  // a receiver must copy what it wants to keep.
  DocumentNameChange change{SiteDocument(), Name()};
  SetName(name);
  FireEvent(VEKIds::FrameworkDocumentEvent0, &change);
  return S_OK;
}
