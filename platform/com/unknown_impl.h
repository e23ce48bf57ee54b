// IUnknown for an object that implements one interface: QueryInterface answers IUnknown,
// I and the bases of I listed in Also with the one face; the object starts with a count of
// one and deletes itself when the count falls to zero.
//   class Stream final : public qv::UnknownImpl<IStream, ISequentialStream> { ... };
#pragma once

#include <atomic>

#include "platform/com/unknwn.h"

namespace qv {

template <class I, class... Also>
class UnknownImpl : public I {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    return QueryInterfaceList<I, Also...>(this, riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }

 protected:
  UnknownImpl() = default;
  virtual ~UnknownImpl() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace qv
