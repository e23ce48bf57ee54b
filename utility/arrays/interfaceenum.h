// A COM enumerator over its own copy of an interface array: Next, Skip, Reset and Clone with
// a read position that starts at 0. The enumerator interface IEnum declares, after IUnknown,
// Next(ULONG, I **, ULONG *), Skip(ULONG), Reset() and Clone(IEnum **).
//
// Threads: one enumerator is used by one thread at a time; its reference count is atomic.
#pragma once

#include <new>

#include "platform/com/refcount.h"
#include "utility/arrays/arrays.h"

namespace ZEL {

// The identity an enumerator answers besides IUnknown.
template <class IEnum>
struct EnumXXXTraits {
  static const IID &Iid() { return __uuidof(IEnum); }
};

}  // namespace ZEL

namespace InterfaceEnum {

template <class IEnum, class I, template <class> class Traits = ZEL::EnumXXXTraits>
class EnumArray : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>, IEnum> {
 public:
  // Holds a new reference on each item.
  explicit EnumArray(const InterfaceArray<I> &items) : m_items(items) {}
  // The count starts afresh; the items gain a reference each.
  EnumArray(const EnumArray &other) : m_items(other.m_items), m_position(other.m_position) {}

  // A new enumerator with one reference, or null without memory.
  static EnumArray *Make(const InterfaceArray<I> &items) {
    auto *made = new (std::nothrow) EnumArray(items);
    if (made) made->AddRef();
    return made;
  }

  // Not a list: the enumerator's IID is its traits' choice.
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == Traits<IEnum>::Iid()) {
      *object = static_cast<IEnum *>(this);
      this->AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  // Up to count items from the position with a reference each; S_OK when count were copied,
  // else S_FALSE. E_POINTER for a null array, or a null fetched pointer when count is not 1,
  // and for an empty slot (nothing more is copied).
  STDMETHODIMP Next(ULONG count, I **items, ULONG *fetched) override {
    if (!items || (count != 1 && !fetched)) return E_POINTER;
    ULONG copied = 0;
    HRESULT hr = S_OK;
    while (copied < count && m_position < m_items.GetCount()) {
      I *item = m_items.GetAt(m_position);
      if (!item) {
        hr = E_POINTER;
        break;
      }
      item->AddRef();
      items[copied++] = item;
      ++m_position;
    }
    if (fetched) *fetched = copied;
    if (FAILED(hr)) return hr;
    return copied == count ? S_OK : S_FALSE;
  }
  // Past the end stops at the end with S_FALSE.
  STDMETHODIMP Skip(ULONG count) override {
    const ULONG left = m_items.GetCount() - m_position;
    if (count > left) {
      m_position = m_items.GetCount();
      return S_FALSE;
    }
    m_position += count;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    m_position = 0;
    return S_OK;
  }
  // The same items (new references) at the same position.
  STDMETHODIMP Clone(IEnum **copy) override {
    if (!copy) return E_POINTER;
    auto *made = new (std::nothrow) EnumArray(*this);
    *copy = made;
    if (!made) return E_OUTOFMEMORY;
    made->AddRef();
    return S_OK;
  }

  InterfaceArray<I> &Items() { return m_items; }
  ULONG Position() const { return m_position; }

 private:
  InterfaceArray<I> m_items;
  ULONG m_position = 0;
};

}  // namespace InterfaceEnum
