// The message container aggregated under block messages, and its class object.
#include "messages/messagecontainer.h"

#include <vector>

#include "framework/classobject.h"
#include "platform/base/hresult.h"
#include "platform/com/atlcom.h"
#include "platform/com/refcount.h"
#include "storage/zelstg.h"

namespace {

using MessageEnum = ATL::CComObject<
    ATL::CComEnum<IEnumUnknown, &IID_IEnumUnknown, IUnknown *, ATL::_CopyInterface<IUnknown>>>;

class MessageContainer final : public IMessageContainer, public IPersistObject {
 public:
  explicit MessageContainer(IUnknown *outer) : m_outer(outer), m_own(this) {}
  MessageContainer(const MessageContainer &) = delete;
  MessageContainer &operator=(const MessageContainer &) = delete;

  IUnknown *Own() { return &m_own; }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return m_outer->QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_outer->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_outer->Release(); }

  STDMETHODIMP Add(IMessage *message) override {
    if (!message) return E_POINTER;
    return qv::ComBoundary([&] {
      m_messages.emplace_back(message);
      return S_OK;
    });
  }
  STDMETHODIMP EnumMessages(IUnknown **items) override {
    if (!items) return E_POINTER;
    *items = nullptr;
    return qv::ComBoundary([&]() -> HRESULT {
      std::vector<IUnknown *> list;
      for (auto &m : m_messages) list.push_back(m.p);
      MessageEnum *e = nullptr;
      HRESULT hr = MessageEnum::CreateInstance(&e);
      if (FAILED(hr)) return hr;
      hr = e->Init(list.data(), list.data() + list.size(), nullptr, ATL::AtlFlagCopy);
      if (SUCCEEDED(hr)) hr = e->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void **>(items));
      if (FAILED(hr)) delete e;
      return hr;
    });
  }
  STDMETHODIMP GetCount(DWORD *count) override {
    if (!count) return E_POINTER;
    *count = DWORD(m_messages.size());
    return S_OK;
  }
  STDMETHODIMP RemoveAll() override {
    m_messages.clear();
    return S_OK;
  }
  // The copy holds the same messages.
  STDMETHODIMP Clone(IUnknown *outer, IUnknown **copy) override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    if (!outer) return CLASS_E_NOAGGREGATION;
    return qv::ComBoundary([&] {
      auto *c = new MessageContainer(outer);
      c->m_messages = m_messages;
      *copy = c->Own();
      (*copy)->AddRef();
      return S_OK;
    });
  }

  STDMETHODIMP Load(IBinInStream *in) override {
    if (!in) return E_POINTER;
    return qv::ComBoundary([&]() -> HRESULT {
      auto good = [&] { return in->GetStatus() == S_OK; };
      WORD version = 0;
      if (FAILED(in->ReadShort(&version)) || !good()) return E_FAIL;
      if (version > 1) return ZEL::kErrNewerVersion;
      DWORD n = 0, check = 0;
      if (FAILED(in->ReadLong(&n)) || FAILED(in->ReadLong(&check)) || !good()) return E_FAIL;
      if (n + check != 0) return ZEL_E_BADCOUNT;
      std::vector<CComPtr<IMessage>> read;  // grows as messages arrive, never from n
      for (DWORD i = 0; i < n; ++i) {
        CComPtr<IMessage> m;
        HRESULT hr = in->ReadObjectAs(IID_IMessage, reinterpret_cast<void **>(&m.p));
        if (FAILED(hr)) return hr;
        if (!good()) return E_FAIL;
        if (!m) return ZEL_E_BADCOUNT;  // a block holds messages, never a null one
        read.push_back(m);
      }
      m_messages.swap(read);
      return S_OK;
    });
  }
  STDMETHODIMP Save(IBinOutStream *out) override {
    if (!out) return E_POINTER;
    return qv::ComBoundary([&]() -> HRESULT {
      const DWORD n = DWORD(m_messages.size());
      out->WriteShort(1);
      out->WriteLong(n);
      out->WriteLong(0u - n);
      for (auto &m : m_messages) {
        HRESULT hr = out->WriteObject(m.p);
        if (FAILED(hr)) return hr;
      }
      return out->GetStatus() == S_OK ? S_OK : E_FAIL;
    });
  }
  STDMETHODIMP GetClassId(DWORD *classId) override {
    if (!classId) return E_POINTER;
    *classId = VEKClassIds::BlockContainer;
    return S_OK;
  }

 private:
  // The non-delegating IUnknown the outer object holds; its last release ends the container.
  struct OwnUnknown final : IUnknown {
    explicit OwnUnknown(MessageContainer *c) : c(c) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return qv::QueryInterfaceList<IUnknown,
                                    qv::Member<&OwnUnknown::c, IMessageContainer, IPersistObject>>(
          this, iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return refs.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return refs.Release(c); }
    MessageContainer *c;
    qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> refs;  // deletes the container
  };

  IUnknown *m_outer;
  OwnUnknown m_own;
  std::vector<CComPtr<IMessage>> m_messages;
};

class MessageContainerClassObject final : public VEKClassObjectBase<IGenericClassObject> {
 public:
  MessageContainerClassObject()
      : VEKClassObjectBase(nullptr, u"MessageContainer", VEKClassIds::BlockContainer) {}
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!outer || iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return qv::ComBoundary([&] {
      auto *c = new MessageContainer(outer);
      *object = c->Own();
      c->Own()->AddRef();
      return S_OK;
    });
  }
};

MessageContainerClassObject g_containerClass;

}  // namespace

IGenericClassObject *MessageContainerClass() { return &g_containerClass; }
