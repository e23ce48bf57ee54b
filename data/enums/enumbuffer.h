// EnumBuffer: reads a float sample enumerator N values per refill and hands them out through
// a cursor, tracking the source position after the window and the source's last result. It
// holds counted references to the source and to the source's {C8EAB070-...} face (when it
// has one; only held). A value type embedded in its user; not shared between threads.
#pragma once

#include <algorithm>
#include <cstdint>

#include "data/blocks/enuminterfaces.h"

template <uint32_t N>
class EnumBuffer {
 public:
  static constexpr IID kCompanionIid = ::qv::MakeGuid("{C8EAB070-59CC-11D3-80D4-00A0C9E26433}");

  EnumBuffer() = default;
  // The source cloned (its clone taken as is) and the unread values copied; the companion
  // face is not carried over. Without a source (or when it cannot be cloned) the copy is
  // empty.
  EnumBuffer(const EnumBuffer &other) {
    IEnumExBase *clone = nullptr;
    if (!other.m_source || FAILED(other.m_source->Clone(&clone)) || !clone) return;
    m_source = static_cast<IEnumFloatEx *>(clone);
    m_cursor = other.m_cursor;
    m_start = other.m_start;
    m_end = other.m_end;
    std::copy(other.m_buffer + m_cursor, other.m_buffer + m_end, m_buffer + m_cursor);
    m_count = other.m_count;
    m_position = other.m_position;
    m_status = other.m_status;
    m_window = other.m_window;
  }
  EnumBuffer &operator=(const EnumBuffer &) = delete;
  ~EnumBuffer() { Detach(); }

  // Takes source (may be null) with an empty window and the source's position.
  void Attach(IEnumFloatEx *source) {
    if (source) source->AddRef();
    Detach();
    m_source = source;
    if (m_source) {
      void *companion = nullptr;
      if (SUCCEEDED(m_source->QueryInterface(kCompanionIid, &companion)))
        m_companion = static_cast<IUnknown *>(companion);
      m_source->GetPosition(&m_position);
    }
    Empty();
  }

  // Reads up to N values; whether any came.
  bool Refill() {
    ULONG got = 0;
    if (m_source) m_status = m_source->Next(N, m_buffer, &got);
    m_count = std::min<uint32_t>(uint32_t(got), N);
    m_position += LONG(m_count);
    m_cursor = m_start = 0;
    m_end = m_count;
    m_window = true;
    return m_count != 0;
  }

  // Moves the read position by n values; *moved the distance moved. Before the first refill
  // the source is brought to the buffer's position and read; E_FAIL when that gives nothing.
  // S_OK when moved = n or values remain in the window, else the source's status.
  HRESULT Skip(LONG n, LONG *moved) {
    if (moved) *moved = 0;
    if (n == 0) return S_OK;
    if (!m_window) {
      Reposition(m_position);
      if (!Refill()) return E_FAIL;
    }
    const LONGLONG to = LONGLONG(m_cursor) + n;
    if (to >= LONGLONG(m_start) && to < LONGLONG(m_end)) {
      m_cursor = uint32_t(to);
      if (moved) *moved = n;
      return S_OK;
    }
    if (!m_source) {
      const LONG done = LONG(m_end) - LONG(m_cursor);
      Empty();
      if (moved) *moved = done;
      return done == n ? S_OK : m_status;
    }
    const LONG beyond = LONG(to - LONGLONG(m_end));
    LONG skipped = 0;
    m_status = m_source->Skip(beyond, &skipped);
    m_position += skipped;
    if (moved) *moved = n - (beyond - skipped);
    if (skipped != beyond) {
      Empty();
      m_window = true;
      return m_status;
    }
    Refill();
    return S_OK;
  }

  bool HasUnread() const { return m_cursor < m_end; }
  // The next value (HasUnread); refills when the window is used up.
  float Take() {
    const float v = m_buffer[m_cursor++];
    if (m_cursor >= m_end) Refill();
    return v;
  }
  float Peek() const { return m_buffer[m_cursor]; }
  // The unread values of the window (*n of them), for taking a run at once with Advance.
  const float *Unread(uint32_t *n) const {
    *n = m_end - m_cursor;
    return m_buffer + m_cursor;
  }
  // Takes n unread values (at most those of the window); refills when it is used up.
  void Advance(uint32_t n) {
    m_cursor += std::min(n, m_end - m_cursor);
    if (m_cursor >= m_end) Refill();
  }
  // The source position of the cursor.
  LONG SamplePosition() const { return m_position - LONG(m_end - m_cursor); }
  uint32_t Count() const { return m_count; }
  HRESULT Status() const { return m_status; }

 private:
  void Empty() {
    m_cursor = m_start = m_end = m_count = 0;
    m_window = false;
  }
  // Brings the source to position a (as far as it goes).
  void Reposition(LONG a) {
    Empty();
    m_position = a;
    if (!m_source) return;
    LONG at = 0;
    m_source->GetPosition(&at);
    LONG skipped = 0;
    if (at != a) m_source->Skip(a - at, &skipped);
    m_position = at + skipped;
  }
  void Detach() {
    if (m_companion) m_companion->Release();
    if (m_source) m_source->Release();
    m_companion = nullptr;
    m_source = nullptr;
  }

  uint32_t m_cursor = 0;  // indexes into m_buffer: cursor, window start, window end
  uint32_t m_start = 0;
  uint32_t m_end = 0;
  IEnumFloatEx *m_source = nullptr;
  IUnknown *m_companion = nullptr;
  uint32_t m_count = 0;
  LONG m_position = 0;
  HRESULT m_status = S_OK;
  bool m_window = false;  // a refill has happened since the last reposition
  float m_buffer[N] = {};
};
