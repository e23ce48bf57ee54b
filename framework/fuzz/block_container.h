// A stand-in for the core library's block container (class 0x80000003), aggregated under
// its block message: it keeps messages and persists their number (a u32).
#pragma once

#include <vector>

#include "framework/classobject.h"
#include "framework/messaging/messages.h"
#include "platform/com/atlbase.h"

namespace fwtest {

// Builds an aggregated COM object in two halves: the interfaces of Container pass identity and
// reference counting to the outer object, while Inner holds the count that decides the lifetime.
// ContainerClass::CreateInstance and Clone both hand out Inner with one reference, and its last
// Release deletes the whole object. Load brings back just a number, which GetCount then answers in
// place of the list's size.
class Container final : public IMessageContainer, public IPersistObject {
 public:
  explicit Container(IUnknown *outer) : m_outer(outer), m_inner(this) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return m_outer->QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_outer->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_outer->Release(); }

  STDMETHODIMP Add(IMessage *message) override {
    m_messages.emplace_back(message);
    return S_OK;
  }
  STDMETHODIMP EnumMessages(IUnknown **items) override {
    *items = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetCount(DWORD *count) override {
    *count = m_loaded ? m_loadedCount : DWORD(m_messages.size());
    return S_OK;
  }
  STDMETHODIMP RemoveAll() override {
    m_messages.clear();
    return S_OK;
  }
  STDMETHODIMP Clone(IUnknown *outer, IUnknown **copy) override {
    auto *c = new Container(outer);
    // Copies the pointers, not the messages, so both containers share the same message objects.
    c->m_messages = m_messages;
    *copy = &c->m_inner;
    c->m_inner.AddRef();
    return S_OK;
  }
  STDMETHODIMP Load(IBinInStream *in) override {
    DWORD n = 0;
    in->ReadLong(&n);
    // Checked before the fields change, so a failed read leaves the earlier count in place.
    if (in->GetStatus() != S_OK) return E_FAIL;
    m_loaded = true;
    m_loadedCount = n;
    return S_OK;
  }
  STDMETHODIMP Save(IBinOutStream *out) override {
    return out->WriteLong(DWORD(m_messages.size()));
  }
  STDMETHODIMP GetClassId(DWORD *classId) override {
    *classId = VEKClassIds::BlockContainer;
    return S_OK;
  }

  // The non-delegating IUnknown the outer object holds.
  struct Inner final : IUnknown {
    explicit Inner(Container *c) : c(c) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return qv::QueryInterfaceList<IUnknown,
                                    qv::Member<&Inner::c, IMessageContainer, IPersistObject>>(
          this, iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    STDMETHODIMP_(ULONG) Release() override {
      LONG n = --refs;
      // Deletes the Container that this Inner is part of, so the result comes from the local n, as
      // refs is gone by then.
      if (n == 0) delete c;
      return ULONG(n);
    }
    Container *c;
    LONG refs = 0;
  };

  // Held without a reference: the outer object owns this one, and counting it back would keep both
  // alive.
  IUnknown *m_outer;
  Inner m_inner;
  std::vector<CComPtr<IMessage>> m_messages;
  bool m_loaded = false;
  DWORD m_loadedCount = 0;
};

class ContainerClass final : public VEKClassObjectBase<IGenericClassObject> {
 public:
  ContainerClass() : VEKClassObjectBase(nullptr, u"Container", VEKClassIds::BlockContainer) {}
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
    *object = nullptr;
    // Creation needs an outer object and a request for IUnknown, as Inner is the non-delegating
    // side that the outer must hold.
    if (!outer || iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    auto *c = new Container(outer);
    *object = &c->m_inner;
    c->m_inner.AddRef();
    return S_OK;
  }
};

// The class object, for registering with the class registry.
inline ContainerClass &TheContainerClass() {
  static ContainerClass object;
  return object;
}

}  // namespace fwtest
