// The two generic class objects of this library that belong to no message class: the
// ActiveX control site "VEKOleSite" (class 0x80000019; no ActiveX hosting on this platform)
// and "CalcEnumHost" (number 17 of the framework space {C203FC30-...}), which makes the
// aggregatable host every calculation builds itself on. Both answer QueryInterface for
// IUnknown and IGenericClassObject only and have no GUID.
//
// Threads: class objects may be asked from any thread.
#pragma once

#include <atomic>

#include "framework/classobject.h"
#include "platform/com/refcount.h"

namespace CalcEnums {

// The host of a calculation's enumerators, aggregated by the calculation. This is its least
// form: identity and counting; the full host derives from it (QueryFace gives its faces) and
// is installed as the maker at start-up. The non-delegating
// IUnknown answers IUnknown itself and hands every other interface to the host, which has
// no further faces yet (E_NOINTERFACE). Without an outer object it is its own outer object.
class AggEnumHostBase : public IUnknown {
 public:
  // Starts with one reference, held by the caller through Inner().
  explicit AggEnumHostBase(IUnknown *outer);
  virtual ~AggEnumHostBase() = default;
  AggEnumHostBase(const AggEnumHostBase &) = delete;
  AggEnumHostBase &operator=(const AggEnumHostBase &) = delete;

  IUnknown *Inner() { return &m_inner; }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return m_outer->QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_outer->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_outer->Release(); }

 protected:
  // The faces of the host the non-delegating unknown hands out.
  virtual HRESULT QueryFace(REFIID iid, void **out);

 private:
  struct InnerUnknown final : IUnknown {
    explicit InnerUnknown(AggEnumHostBase *host) : host(host) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return refs.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override;
    AggEnumHostBase *host;
    qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<1>> refs;  // deletes the host
  };

  InnerUnknown m_inner;
  IUnknown *m_outer;
};

// Makes a host for an outer object (null: not aggregated), or throws. The host starts with one
// reference, held through Inner().
using EnumHostMaker = AggEnumHostBase *(*)(IUnknown *outer);
// Installs the maker the "CalcEnumHost" class object uses (null: the least host); the one it
// replaces.
EnumHostMaker SetEnumHostMaker(EnumHostMaker maker);
// A host through the installed maker.
AggEnumHostBase *MakeEnumHost(IUnknown *outer);

}  // namespace CalcEnums

// The class objects, for tests and for whoever registers them by hand.
IGenericClassObject *OleSiteClass();
IGenericClassObject *CalcEnumHostClass();
