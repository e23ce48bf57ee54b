// BufferedFloatEnumerator: reads a float sample enumerator up to 16 values per call and hands
// them out through a cursor, tracking the source's position and its last result. A value
// type embedded in its user; not shared between threads. It holds a counted reference to its
// source and releases it when destroyed.
#pragma once

#include <cstdint>

#include "data/blocks/enuminterfaces.h"

class BufferedFloatEnumerator {
 public:
  static constexpr uint32_t kBufferSize = 16;

  BufferedFloatEnumerator() = default;
  // Takes a reference to source (may be null); with one, takes its position and refills.
  explicit BufferedFloatEnumerator(IEnumFloatEx *source);
  // The source cloned, the unread values, cursor, count, position and status copied; no
  // cancel flag. Without a source (or when it cannot be cloned) the copy is empty.
  BufferedFloatEnumerator(const BufferedFloatEnumerator &other);
  BufferedFloatEnumerator &operator=(const BufferedFloatEnumerator &) = delete;
  ~BufferedFloatEnumerator();

  // As the constructor, without the first refill.
  void Attach(IEnumFloatEx *source);
  // Reads min(n, 16) values; whether any came.
  bool Refill(uint32_t n);
  // Reads the refill size's worth (16 unless set).
  bool Refill() { return Refill(m_refillSize); }
  void SetRefillSize(uint32_t n) { m_refillSize = n; }
  // Clears the window and status, takes the source's position and refills.
  void Restart();
  // Moves the read position by n values; *moved the distance moved. S_OK when moved = n or
  // values remain in the window, else the source's status.
  HRESULT Skip(LONG n, LONG *moved);

  // Moves the cursor one value back. Leaving the window, the source steps back by the
  // buffered count plus 16 (not before its start) and the values before the old window, at
  // most 16, are read anew with the cursor on the last. False, with an empty window, when
  // none lie before (the start reached) or the cancel flag is set.
  bool StepBack();

  // While *flag is nonzero refills read nothing.
  void SetCancelFlag(const SHORT *flag) { m_cancel = flag; }

  bool HasUnread() const { return m_cursor < m_end; }
  // The next value (HasUnread); refills when the window is used up.
  float Take() {
    const float v = m_buffer[m_cursor++];
    if (m_cursor >= m_end) Refill();
    return v;
  }
  // The next value without taking it (HasUnread).
  float Peek() const { return m_buffer[m_cursor]; }
  // The source position of the cursor.
  LONG SamplePosition() const { return m_position - LONG(m_end - m_cursor); }
  uint32_t Count() const { return m_count; }
  HRESULT Status() const { return m_status; }
  IEnumFloatEx *Source() const { return m_source; }

 private:
  void TakePosition();

  uint32_t m_cursor = 0;  // indexes into m_buffer: cursor, window start, window end
  uint32_t m_start = 0;
  uint32_t m_end = 0;
  uint32_t m_count = 0;
  LONG m_position = 0;
  IEnumFloatEx *m_source = nullptr;
  HRESULT m_status = S_OK;
  const SHORT *m_cancel = nullptr;
  uint32_t m_refillSize = kBufferSize;
  float m_buffer[kBufferSize] = {};
};
