// The program side of a framework document. VEKDocument is the controlling outer object: at
// construction it creates the framework's document aggregate (class 0x80000011,
// framework/documents/documentagg.h) inside itself and hands it every interface it does not answer
// itself (IDocument, ISubject, IDocumentSite, IPersistStorageDocument). It adds the name, a
// second text, the creation flags and a state value, its own event table, and forwards the
// messages and subject events it does not take to the aggregate.
//
// Construction throws XZEL when the aggregate cannot be made; a document made with
// kAggregateOptional runs without one where no aggregate class is registered (its framework
// calls then find no aggregate and its events are dropped). Counted from 0; the last release
// deletes. Threads: GUI thread only.
#pragma once

#include "framework/documents/documentinterfaces.h"
#include "framework/refcount.h"
#include "platform/com/atlbase.h"
#include "utility/text/zelstring.h"

// The argument block of VEKEVENT_DOC_NAME_CHANGED: the site document, the previous name.
struct DocumentNameChange {
  IDocument *document;
  ZEL::String previousName;
};

class VEKDocument : public ICustomDocument2, public VEKEventHandlerT<1> {
 public:
  // Tag of the constructor for which a missing aggregate class is no error.
  struct AggregateOptional {};
  static constexpr AggregateOptional kAggregateOptional{};

  // site: the object the document lives in (a parent's IDocumentSite), or null.
  VEKDocument(IUnknown *site, IUnknown *documentClass, DWORD flags);
  // As above, except that no class registry or no registered aggregate class leaves the
  // document without an aggregate; a registered class that fails still throws.
  VEKDocument(IUnknown *site, IUnknown *documentClass, DWORD flags, AggregateOptional);
  ~VEKDocument() override;
  VEKDocument(const VEKDocument &) = delete;
  VEKDocument &operator=(const VEKDocument &) = delete;

  // ICustomDocument2, ICustomDocument, IMessageHandler, IObserver, IVEKCommandHandler; the
  // aggregate answers the rest.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  template <class Q>
  HRESULT QueryInterface(Q **out) {
    return QueryInterface(qv::IidOf<Q>(), reinterpret_cast<void **>(out));
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  // ICustomDocument2
  STDMETHODIMP GetName(BSTR *name) override;
  STDMETHODIMP QueryYes(VARIANT_BOOL *yes) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP Reserved6(IUnknown **out) override;
  STDMETHODIMP GetFlags(DWORD *flags) override;
  STDMETHODIMP GetUndoHistory(IUnknown **history) override;
  STDMETHODIMP CreatePart(DWORD part, DWORD kind, DWORD *flags, IUnknown **object) override;
  STDMETHODIMP SetText(IZELString *text) override;
  STDMETHODIMP GetText(IZELString **text) override;
  STDMETHODIMP GetState(DWORD *state) override;
  STDMETHODIMP SetState(DWORD state) override;
  STDMETHODIMP Relayed14(DWORD) override { return S_OK; }
  STDMETHODIMP Relayed15(DWORD, const WCHAR *, DWORD, void *, void *) override { return S_OK; }
  STDMETHODIMP Relayed16(DWORD, void *) override { return S_OK; }
  STDMETHODIMP Relayed17(DWORD, void *) override { return S_OK; }

  // The own table or children first, then the aggregate's answer.
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override;
  // The aggregate's observer first (when it has one), then the own table.
  STDMETHODIMP AttachTo(ISubject *subject) override;
  STDMETHODIMP OnObserverEvent(ISubject *subject, DWORD eventId, void *args) override;

  // Notifies the aggregate's subject of the event; 0 without an aggregate or subject.
  HRESULT FireEvent(DWORD eventId, void *args);
  // The aggregate's IDocument, kept after the first query without a reference.
  IDocument *GetAggDocument();

  IUnknown *Inner() const { return m_inner; }
  IDocument *SiteDocument() const { return m_siteDocument; }
  const ZEL::String &Name() const { return m_name; }
  void SetName(const ZEL::String &name) { m_name = name; }

 private:
  void MakeAggregate(IUnknown *site, IUnknown *documentClass, DWORD flags, bool optional);
  IMessageHandler *InnerHandler();
  IObserver *InnerObserver();
  ISubject *InnerSubject();

  CComPtr<IUnknown> m_inner;
  DWORD m_flags;
  DWORD m_state = 0;
  ZEL::String m_text;
  ZEL::String m_name;
  IMessageHandler *m_innerHandler = nullptr;
  IObserver *m_innerObserver = nullptr;
  ISubject *m_innerSubject = nullptr;
  bool m_innerLooked[3] = {false, false, false};
  IUnknown *m_undoHistory = nullptr;
  bool m_undoLooked = false;
  IDocument *m_siteDocument = nullptr;
  IDocument *m_aggDocument = nullptr;
  CComPtr<IUnknown> m_documentClass;
  CComPtr<IDocumentClass> m_documentClassFace;
  VEKObjectCount m_refs;
};

// A document with a file: the untitled-name numbering.
class VEKFileDocument : public VEKDocument, public IFileDocument {
 public:
  using VEKDocument::VEKDocument;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  template <class Q>
  HRESULT QueryInterface(Q **out) {
    return QueryInterface(qv::IidOf<Q>(), reinterpret_cast<void **>(out));
  }
  STDMETHODIMP_(ULONG) AddRef() override { return VEKDocument::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return VEKDocument::Release(); }

  // An empty text and E_NOTIMPL.
  STDMETHODIMP GetFileText(IZELString **text) override;
  // The name becomes "Untitled n" (string 18210); fires VEKEVENT_DOC_NAME_CHANGED.
  STDMETHODIMP SetUntitledNumber(DWORD number) override;
};
