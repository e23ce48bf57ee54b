// The IUnknown of the enumerators (private to data/enums): QueryInterface answers IUnknown
// and Face, the count is atomic and starts at 1, the last Release deletes the Derived object.
// A copy starts with its own count of 1.
#pragma once

#include <atomic>

#include "platform/com/com.h"
#include "platform/com/refcount.h"

namespace EnumCommon {

template <class Derived, class Face>
class SimpleUnknown : public Face {
 public:
  SimpleUnknown() = default;
  SimpleUnknown(const SimpleUnknown &) : Face() {}
  SimpleUnknown &operator=(const SimpleUnknown &) = delete;
  virtual ~SimpleUnknown() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    return qv::QueryInterfaceList<Face>(this, iid, object);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_ref.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_ref.Release(static_cast<Derived *>(this)); }

 private:
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<1>> m_ref;
};

}  // namespace EnumCommon
