// The class objects of persistable message types: one static VEKPersistClass<T> per type,
// on the registration list (framework/classobject.h), through which the class registry
// makes messages of T by class id and reads them from streams.
//
// A persist class answers IUnknown, IGenericClassObject and IPersistClassObject (one face),
// counts nothing (AddRef and Release answer 1), has no GUID, the name "class <T's name>" and
// T's class id (asked on first use). CreateInstance refuses an outer object with E_FAIL;
// CreateFromStream hands out the new T even when its Load fails, answering Load's result.
//
// A class whose fresh object differs from T() says so with static members: T *NewDefault()
// (what CreateInstance makes) and T *NewForReading(DWORD id) (what CreateFromStream makes,
// given the id argument); without them both make T().
#pragma once

#include <concepts>
#include <string>

#include "framework/classobject.h"
#include "platform/com/com_error.h"
#include "platform/com/refcount.h"

template <class T>
T *NewPersistDefault() {
  if constexpr (requires {
                  { T::NewDefault() } -> std::same_as<T *>;
                })
    return T::NewDefault();
  else
    return new T();
}

template <class T>
T *NewPersistForReading(DWORD id) {
  if constexpr (requires {
                  { T::NewForReading(id) } -> std::same_as<T *>;
                })
    return T::NewForReading(id);
  else
    return NewPersistDefault<T>();
}

// The persistence face of a new object: a message's IMessage, else T's AsPersist().
template <class T>
IPersistObject *PersistFaceOf(T *object) {
  if constexpr (requires { object->AsMessage(); })
    return object->AsMessage();
  else
    return object->AsPersist();
}

template <class T>
class VEKPersistClass final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>,
                            VEKClassObjectIdentity<IPersistClassObject>>,
      public VEKClassObject {
 public:
  // name: the class name after "class ".
  explicit VEKPersistClass(const char *name)
      : VEKPersistClass::RefCounted(nullptr, (std::string("class ") + name).c_str(), &ClassIdOfT) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IPersistClassObject, IGenericClassObject>(this, iid, out);
  }

  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return E_FAIL;
    return qv::ComBoundary([&]() -> HRESULT {
      IPersistObject *made = PersistFaceOf(NewPersistDefault<T>());
      made->AddRef();
      HRESULT hr = made->QueryInterface(iid, object);
      made->Release();
      return hr;
    });
  }

  STDMETHODIMP CreateFromStream(DWORD id, IBinInStream *in, IPersistObject **object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!in) return E_POINTER;
    return qv::ComBoundary([&]() -> HRESULT {
      IPersistObject *made = PersistFaceOf(NewPersistForReading<T>(id));
      made->AddRef();
      *object = made;
      return made->Load(in);
    });
  }

  IVEKClassObject *GetClassObject() override { return this; }

 private:
  static DWORD ClassIdOfT() { return T().ClassId(); }
};

// The class object of IdMessage (class id: number 0 of the message type space), on the
// registration list like the persist classes. Its CreateInstance is not implemented
// (E_NOTIMPL); CreateFromStream reads a message made with id 0 and flags 0; MakeMessage
// makes one of the given id and flags.
IMessageClass *IdMessageClass();

// The persist classes this library defines (the generic message classes), in one table for
// whoever needs them all.
IPersistClassObject *const *GenericMessagePersistClasses(size_t *count);
