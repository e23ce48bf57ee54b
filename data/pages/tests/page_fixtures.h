// Shared pieces of the page data tests: a float source over a vector, and stream faces of
// another module that forward to streams of ours.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <vector>

#include "data/blocks/enuminterfaces.h"
#include "storage/binstream.h"
#include "utility/progress.h"

namespace pagetest {

// Values 0..n-1 (or given ones), seekable both ways; Next answers S_FALSE at the end.
class VectorSource final : public IEnumFloatEx {
 public:
  // position must lie within 0 to the number of values; Next relies on it.
  explicit VectorSource(std::vector<float> values, LONG position = 0)
      : m_values(std::move(values)), m_position(position) {}
  // The caller owns the single reference. Ramp(3, 10) gives 10, 11, 12.
  static VectorSource *Ramp(int n, float first = 0.0f) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = first + float(i);
    return new VectorSource(v);
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == __uuidof(IEnumFloatEx)) {
      *out = static_cast<IEnumFloatEx *>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The result is kept in a local because no member may be read after the delete. An object on
    // the stack must keep its first reference, or this would delete it.
    const ULONG left = --m_refs;
    if (!left) delete this;
    return left;
  }
  // The clone has its own values, position and count of one, so it starts where this one stands
  // and then moves alone.
  STDMETHODIMP Clone(IEnumExBase **clone) override {
    *clone = new VectorSource(m_values, m_position);
    return S_OK;
  }
  STDMETHODIMP Skip(LONG count, LONG *skipped) override {
    // The target stays within the values. Of ten values at position 6, a skip of 5 stops at 10,
    // reports 4 and answers S_FALSE; a skip of -2 goes to 4, reports -2 and answers S_OK.
    const LONG target = std::clamp<LONG>(m_position + count, 0, LONG(m_values.size()));
    if (skipped) *skipped = target - m_position;
    // Compared before m_position changes; afterwards the distance would be 0.
    const bool full = target - m_position == count;
    m_position = target;
    return full ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetPosition(LONG *position) override {
    *position = m_position;
    return S_OK;
  }
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    const bool more = size_t(m_position) < m_values.size();
    if (has) *has = more ? VARIANT_TRUE : VARIANT_FALSE;
    return more ? S_OK : S_FALSE;
  }
  // The same fixed rate whatever the values are.
  STDMETHODIMP GetRate(EnumRate *rate) override {
    *rate = EnumRate{3, 7, 0.5};
    return S_OK;
  }
  STDMETHODIMP Next(ULONG count, float *values, ULONG *delivered) override {
    // Position 8 of ten values with count 4 gives two values and S_FALSE. With count 2 the same
    // two values come with S_OK, and only the following call, which gets none, answers S_FALSE.
    const ULONG left = ULONG(m_values.size() - size_t(m_position));
    const ULONG n = std::min(count, left);
    std::copy_n(m_values.begin() + m_position, n, values);
    m_position += LONG(n);
    if (delivered) *delivered = n;
    return n == count ? S_OK : S_FALSE;
  }
  ULONG Refs() const { return m_refs; }

 private:
  std::vector<float> m_values;
  LONG m_position;
  // Only the count is atomic. The position is not, so one source must not be read from two threads
  // at once.
  std::atomic<ULONG> m_refs{1};
};

// Output and input faces that are not streams of this library.
class ForeignOut final : public IBinOutStream {
 public:
  // The wrapped stream is borrowed: it must outlive this object, and the test reads the result
  // from it.
  explicit ForeignOut(ZEL::BinOStream *to) : m_to(to) {}
  // Refuses every interface, even IUnknown, so code that asks whether this is one of the library's
  // own streams gets no, and has to go through the virtual calls.
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed answers: the object's scope alone decides its lifetime, and the result says nothing
  // about references held.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetStatus() override { return m_to->GetStatus(); }
  STDMETHODIMP GetPosition(DWORD *p) override { return m_to->GetPosition(p); }
  STDMETHODIMP Seek(DWORD p) override { return m_to->Seek(p); }
  STDMETHODIMP Restart() override { return E_NOTIMPL; }
  STDMETHODIMP WriteByte(BYTE v) override { return m_to->WriteByte(v); }
  STDMETHODIMP WriteShort(WORD v) override { return m_to->WriteShort(v); }
  STDMETHODIMP WriteLong(DWORD v) override { return m_to->WriteLong(v); }
  STDMETHODIMP WriteFloat(float v) override { return m_to->WriteFloat(v); }
  STDMETHODIMP WriteDouble(double v) override { return m_to->WriteDouble(v); }
  STDMETHODIMP WriteBytes(const void *d, DWORD n) override { return m_to->WriteBytes(d, n); }
  // Class and object writes are refused, so only plain values, bytes and strings can pass through
  // this face.
  STDMETHODIMP WriteClassIndex(WORD) override { return E_NOTIMPL; }
  STDMETHODIMP WriteClassId(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP WriteObject(IPersistObject *) override { return E_NOTIMPL; }
  STDMETHODIMP WriteSharedObject(IPersistObject *) override { return E_NOTIMPL; }
  STDMETHODIMP WriteObjectUnknown(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP WriteSharedObjectUnknown(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP WriteString(IZELString *t) override { return m_to->WriteString(t); }
  STDMETHODIMP WriteInt64(LONGLONG v) override { return m_to->WriteInt64(v); }
  // Not forwarded: the wrapped stream stays open.
  STDMETHODIMP Close() override { return S_OK; }

 private:
  ZEL::BinOStream *m_to;
};

// The reading counterpart of ForeignOut, with the same borrowed stream and fixed reference counts.
// Plain values and strings are forwarded; objects and class marks are refused.
class ForeignIn final : public IBinInStream {
 public:
  explicit ForeignIn(ZEL::BinIStream *from) : m_from(from) {}
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetStatus() override { return m_from->GetStatus(); }
  STDMETHODIMP GetPosition(DWORD *p) override { return m_from->GetPosition(p); }
  STDMETHODIMP Rewind() override { return E_NOTIMPL; }
  STDMETHODIMP ReadByte(BYTE *v) override { return m_from->ReadByte(v); }
  STDMETHODIMP ReadShort(WORD *v) override { return m_from->ReadShort(v); }
  STDMETHODIMP ReadLong(DWORD *v) override { return m_from->ReadLong(v); }
  STDMETHODIMP ReadFloat(float *v) override { return m_from->ReadFloat(v); }
  STDMETHODIMP ReadDouble(double *v) override { return m_from->ReadDouble(v); }
  STDMETHODIMP ReadBytes(void *d, DWORD n) override { return m_from->ReadBytes(d, n); }
  STDMETHODIMP ReadClassIndex(WORD *) override { return E_NOTIMPL; }
  STDMETHODIMP ReadClassId(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP ReadObject(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP ReadObjectAs(REFIID, void **) override { return E_NOTIMPL; }
  STDMETHODIMP ReadSharedObject(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP ReadSharedObjectAs(REFIID, void **) override { return E_NOTIMPL; }
  STDMETHODIMP ReadString(IZELString **t) override { return m_from->ReadString(t); }
  // Forwarded, so reads that depend on the format version see that of the wrapped stream.
  STDMETHODIMP GetFormatVersion(DWORD *v) override { return m_from->GetFormatVersion(v); }
  STDMETHODIMP ReadUShort(WORD *v) override { return m_from->ReadUShort(v); }
  STDMETHODIMP ReadULong(DWORD *v) override { return m_from->ReadULong(v); }
  STDMETHODIMP ReadInt64(LONGLONG *v) override { return m_from->ReadInt64(v); }
  STDMETHODIMP ReadUInt64(ULONGLONG *v) override { return m_from->ReadUInt64(v); }

 private:
  ZEL::BinIStream *m_from;
};

// Answers cancel at every position; counts the positions it was given.
class CancellingProgress final : public IProgress {
 public:
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Step() override { return 0; }
  // The one call that answers 1; the other progress calls answer 0. Work that stops at the first
  // cancel leaves calls at 1.
  STDMETHODIMP SetPosition(LONG) override {
    ++calls;
    return 1;
  }
  STDMETHODIMP SetMessage(IZELString *) override { return 0; }
  STDMETHODIMP StepBy(double) override { return 0; }
  STDMETHODIMP SetButtonText(IZELString *) override { return 0; }
  int calls = 0;
};

// An event of a trigger channel: its tick and fraction.
struct Ev {
  // Events of a list must stand in rising tick order, because EventList::Next looks only at the
  // next one and stops there when it is not before the end tick.
  LONG tick;
  float fraction;
};

// The events of one record from a tick on, one per Next call. A live list (a record being
// sampled) never reports the end of its events, only how far it searched.
class EventList final : public IEnumEventEx {
 public:
  // size is both the event size reported and the smallest capacity Next accepts.
  EventList(std::vector<Ev> events, DWORD size) : m_events(std::move(events)), m_size(size) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == __uuidof(IEnumEventEx)) {
      *out = static_cast<IEnumEventEx *>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG n = --m_refs;
    if (n == 0) {
      --s_live;
      delete this;
    }
    return n;
  }
  STDMETHODIMP Next(ULONG capacity, LONG end, void *buffer, LONG *count, LONG *reached) override {
    *count = 0;
    // With events at ticks 20 and 50 and end 40, the first call gives 20 and reached 21, the
    // second gives none and reached 40. The event at 50 stays for a later call with a larger end.
    // Once it is taken, a finished list reports the largest LONG as reached, a live one the end
    // asked for. A buffer that is too small also gets S_FALSE and consumes nothing.
    if (capacity < m_size || m_next >= m_events.size() || m_events[m_next].tick >= end) {
      *reached = m_next >= m_events.size() && !live ? 0x7fffffff : end;
      return S_FALSE;
    }
    // Only the base part is written; in a larger event the remaining bytes stay as the caller left
    // them. The size given to the constructor must be at least sizeof e, since capacity is checked
    // against that size alone.
    ZELEventBase e{m_events[m_next].tick, m_events[m_next].fraction, 1.0};
    std::memcpy(buffer, &e, sizeof e);
    ++m_next;
    *count = 1;
    *reached = e.position + 1;
    return S_OK;
  }
  STDMETHODIMP Seek(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetPosition(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Skip(LONG, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IEnumEventEx **) override { return E_NOTIMPL; }
  STDMETHODIMP GetEventSize(DWORD *size) override {
    *size = m_size;
    return S_OK;
  }
  STDMETHODIMP GetEventTag(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved() override { return E_NOTIMPL; }
  STDMETHODIMP GetRate(EnumRate *) override { return E_NOTIMPL; }

  // Raised in RecordEvents and lowered on deletion, so it balances only for lists made there. Back
  // at its earlier value, it shows that each such list was released.
  static inline int s_live = 0;
  bool live = false;

 private:
  std::vector<Ev> m_events;
  DWORD m_size;
  // Only moves forward; a list that has been read cannot be rewound.
  size_t m_next = 0;
  ULONG m_refs = 1;
};

// The event list of the record of position among events by record (24-byte events, counted
// in EventList::s_live); E_FAIL for a record without events.
inline HRESULT RecordEvents(const std::map<LONG, std::vector<Ev>> &events, ULONGLONG position,
                            IEnumEventEx **out, bool live = false) {
  *out = nullptr;
  // The record is the upper 32 bits of the position. The tick in the lower half plays no part
  // here, so the list starts at the record's first event.
  const auto it = events.find(LONG(position >> 32));
  if (it == events.end()) return E_FAIL;
  ++EventList::s_live;
  // The list takes its own copy of the events, so it does not depend on the map afterwards.
  auto *list = new EventList(it->second, 24);
  list->live = live;
  *out = list;
  return S_OK;
}

}  // namespace pagetest
