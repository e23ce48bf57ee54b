// The IUnknown of the enumerators (private to data/enums): QueryInterface answers IUnknown
// and Face, the count is atomic and starts at 1, the last Release deletes the Derived object.
// A copy starts with its own count of 1.
#pragma once

#include <atomic>

#include "platform/com/com.h"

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
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_ref; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --m_ref;
    if (left == 0) delete static_cast<Derived *>(this);
    return left;
  }

 private:
  std::atomic<ULONG> m_ref{1};
};

}  // namespace EnumCommon
