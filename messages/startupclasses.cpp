// The ActiveX site and calculation-host class objects, and the least calculation host.
#include "messages/startupclasses.h"

#include <atomic>

#include "framework/vekids.h"
#include "platform/vek/vek_ids.h"

namespace CalcEnums {

AggEnumHostBase::AggEnumHostBase(IUnknown *outer)
    : m_inner(this), m_outer(outer ? outer : &m_inner) {}

HRESULT AggEnumHostBase::QueryFace(REFIID, void **out) {
  *out = nullptr;
  return E_NOINTERFACE;
}

// Not a list: every IID but IUnknown goes to the host's QueryFace, which calculations override.
STDMETHODIMP AggEnumHostBase::InnerUnknown::QueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown) {
    *out = static_cast<IUnknown *>(this);
    AddRef();
    return S_OK;
  }
  return host->QueryFace(iid, out);
}

STDMETHODIMP_(ULONG) AggEnumHostBase::InnerUnknown::Release() { return refs.Release(host); }

namespace {
std::atomic<EnumHostMaker> g_maker{nullptr};
}  // namespace

EnumHostMaker SetEnumHostMaker(EnumHostMaker maker) { return g_maker.exchange(maker); }

AggEnumHostBase *MakeEnumHost(IUnknown *outer) {
  const EnumHostMaker maker = g_maker.load();
  return maker ? maker(outer) : new AggEnumHostBase(outer);
}

}  // namespace CalcEnums

namespace {

// A generic class object: IUnknown and IGenericClassObject only.
class GenericClass : public VEKClassObjectBase<IGenericClassObject> {
 public:
  using VEKClassObjectBase::VEKClassObjectBase;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IGenericClassObject>(this, iid, out);
  }
};

constexpr DWORD kOleSiteClassId = 0x80000019;

}  // namespace

// What the two generic class objects make, named by their makers.
namespace OleControlSite {
struct Creator;
}  // namespace OleControlSite
template <class Creator>
class GenericATLObjectClass;
template <class Made>
class GenericClassObjectClass;

// "VEKOleSite": ActiveX control host windows.
template <>
class GenericATLObjectClass<OleControlSite::Creator> final : public GenericClass {
 public:
  GenericATLObjectClass() : GenericClass(nullptr, u"VEKOleSite", kOleSiteClassId) {}
  // Control hosting windows do not exist on this platform.
  STDMETHODIMP CreateInstance(IUnknown *, REFIID, void **object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    return E_NOTIMPL;
  }
};

namespace {
DWORD CalcEnumHostClassId() { return VEKDynamicId<GUID_VEKFrameworkSpace, 17>(); }
}  // namespace

// "CalcEnumHost": calculation enumerator hosts.
template <>
class GenericClassObjectClass<CalcEnums::AggEnumHostBase> final : public GenericClass {
 public:
  GenericClassObjectClass() : GenericClass(nullptr, u"CalcEnumHost", &CalcEnumHostClassId) {}
  // Always the new host's non-delegating IUnknown, whatever else was asked.
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer && iid != IID_IUnknown) return E_INVALIDARG;
    return qv::ComBoundary([&] {
      *object = CalcEnums::MakeEnumHost(outer)->Inner();
      return S_OK;
    });
  }
};

namespace {
GenericATLObjectClass<OleControlSite::Creator> g_oleSite;
GenericClassObjectClass<CalcEnums::AggEnumHostBase> g_calcEnumHost;
}  // namespace

IGenericClassObject *OleSiteClass() { return &g_oleSite; }
IGenericClassObject *CalcEnumHostClass() { return &g_calcEnumHost; }
