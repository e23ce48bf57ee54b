// A buffered walk over a COM enumerator: items are requested in batches of at most 16 and
// handed out one by one. IEnum declares Next(ULONG, I **, ULONG *) after IUnknown; the
// enumerators of InterfaceEnumBuffer2 take a selector first: Next(DWORD key, ULONG, I **,
// ULONG *).
//
// Threads: one buffer is used by one thread.
#pragma once

#include <algorithm>

#include "platform/com/unknwn.h"
#include "utility/text/zelstring.h"

namespace interface_enum_detail {

// The buffer of both forms; Derived::Fetch(n, items, fetched) asks the source.
template <class Derived, class IEnum, class I>
class Buffer {
 public:
  static constexpr ULONG kCapacity = 16;

  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
  ~Buffer() {
    ReleaseItems();
    if (m_source) m_source->Release();
  }

  // Releases the buffered items and asks the source for min(n, 16) more; true when any came.
  // Nothing is asked while the stop text is set or without a source.
  bool NextBatch(ULONG n) {
    ReleaseItems();
    m_batch = 0;
    if (m_source && m_stop.IsEmpty()) {
      ULONG fetched = 0;
      const ULONG asked = std::min(n, kCapacity);
      m_result = static_cast<Derived *>(this)->Fetch(asked, m_items, &fetched);
      // A source that reports more than it was asked for is held to the request.
      m_batch = std::min(fetched, asked);
      for (ULONG i = m_batch; i < kCapacity; ++i) m_items[i] = nullptr;
    }
    m_total += m_batch;
    m_first = m_current = m_items;
    m_end = m_items + m_batch;
    return m_batch != 0;
  }

  // Releases the buffered items, clears the counts and, with a source, requests 16.
  void Reset() {
    ReleaseItems();
    m_first = m_current = m_end = m_items;
    m_batch = m_total = 0;
    m_result = S_OK;
    if (m_source) NextBatch(~ULONG(0));
  }

  // The next item into item (the buffer keeps its reference; a source may hand out null
  // entries), refilling as needed; false at the end.
  bool Next(I *&item) {
    while (m_current == m_end)
      if (!NextBatch(kCapacity)) return false;
    item = *m_current++;
    return true;
  }

  // While not empty, no batch is requested.
  void SetStopText(const ZEL::String &text) { m_stop = text; }
  const ZEL::String &StopText() const { return m_stop; }

  ULONG BatchCount() const { return m_batch; }
  ULONG TotalCount() const { return m_total; }
  HRESULT LastResult() const { return m_result; }
  I *const *begin() const { return m_current; }
  I *const *end() const { return m_end; }

 protected:
  explicit Buffer(IEnum *source) : m_source(source) {
    if (m_source) m_source->AddRef();
  }
  IEnum *Source() const { return m_source; }

 private:
  void ReleaseItems() {
    for (ULONG i = 0; i < kCapacity; ++i) {
      if (m_items[i]) m_items[i]->Release();
      m_items[i] = nullptr;
    }
  }

  I **m_current = nullptr;
  I **m_first = nullptr;
  I **m_end = nullptr;
  ULONG m_batch = 0;
  ULONG m_total = 0;
  IEnum *m_source = nullptr;
  HRESULT m_result = S_OK;
  ZEL::String m_stop;
  I *m_items[kCapacity] = {};
};

}  // namespace interface_enum_detail

template <class IEnum, class I = IUnknown>
class InterfaceEnumBuffer
    : public interface_enum_detail::Buffer<InterfaceEnumBuffer<IEnum, I>, IEnum, I> {
  using Base = interface_enum_detail::Buffer<InterfaceEnumBuffer<IEnum, I>, IEnum, I>;
  friend Base;

 public:
  // Holds a reference on source (which may be null) and requests a first batch.
  explicit InterfaceEnumBuffer(IEnum *source = nullptr) : Base(source) { this->Reset(); }

 private:
  HRESULT Fetch(ULONG n, I **items, ULONG *fetched) {
    return this->Source()->Next(n, items, fetched);
  }
};

// The same over an enumerator whose request takes a key (a selector) first.
template <class IEnum, class I = IUnknown>
class InterfaceEnumBuffer2
    : public interface_enum_detail::Buffer<InterfaceEnumBuffer2<IEnum, I>, IEnum, I> {
  using Base = interface_enum_detail::Buffer<InterfaceEnumBuffer2<IEnum, I>, IEnum, I>;
  friend Base;

 public:
  // Holds a reference on source (which may be null) and requests a first batch with key.
  explicit InterfaceEnumBuffer2(DWORD key, IEnum *source = nullptr) : Base(source), m_key(key) {
    this->Reset();
  }
  DWORD Key() const { return m_key; }

 private:
  HRESULT Fetch(ULONG n, I **items, ULONG *fetched) {
    return this->Source()->Next(m_key, n, items, fetched);
  }
  DWORD m_key;
};
