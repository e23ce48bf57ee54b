// IUnknown for an object that implements one interface: QueryInterface answers IUnknown,
// I and the bases of I listed in Also with the one face; the object starts with a count of
// one and, atomically counted, deletes itself when the count falls to zero.
//   class Stream final : public qv::UnknownImpl<IStream, ISequentialStream> { ... };
#pragma once

#include "platform/com/refcount.h"

namespace qv {

template <class I, class... Also>
class UnknownImpl : public HeapObject<I> {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    return QueryInterfaceList<I, Also...>(this, riid, ppv);
  }

 protected:
  UnknownImpl() = default;
};

}  // namespace qv
