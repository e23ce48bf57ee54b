/*
 * Keeps a window of up to 16 samples read from a source enumerator and moves a cursor through it.
 * The source always stands just past the window, and m_position follows every Next and Skip made
 * on it, so the cursor's own position can be derived from the two. Moves inside the window touch
 * only the cursor; longer ones move the source and then read a new window.
 */
#include "data/enums/bufferedreader.h"

#include <algorithm>

BufferedFloatEnumerator::BufferedFloatEnumerator(IEnumFloatEx *source) {
  Attach(source);
  if (m_source) Refill();
}

BufferedFloatEnumerator::BufferedFloatEnumerator(const BufferedFloatEnumerator &other) {
  if (!other.m_source) return;
  IEnumExBase *clone = nullptr;
  if (FAILED(other.m_source->Clone(&clone)) || !clone) return;
  // Takes over the reference that Clone returned, so no AddRef here; the destructor releases it.
  m_source = static_cast<IEnumFloatEx *>(clone);
  m_start = other.m_start;
  m_cursor = other.m_cursor;
  m_end = other.m_end;
  std::copy(other.m_buffer + m_cursor, other.m_buffer + m_end, m_buffer + m_cursor);
  m_count = other.m_count;
  m_refillSize = other.m_refillSize;
  m_position = other.m_position;
  m_status = other.m_status;
}

BufferedFloatEnumerator::~BufferedFloatEnumerator() {
  if (m_source) m_source->Release();
}

void BufferedFloatEnumerator::Attach(IEnumFloatEx *source) {
  // Taken before the old source is released, so attaching the same source again cannot drop its
  // last reference.
  if (source) source->AddRef();
  if (m_source) m_source->Release();
  m_source = source;
  m_cursor = m_start = m_end = m_count = 0;
  m_status = S_OK;
  m_cancel = nullptr;
  TakePosition();
}

void BufferedFloatEnumerator::TakePosition() {
  m_position = 0;
  if (m_source) m_source->GetPosition(&m_position);
}

bool BufferedFloatEnumerator::Refill(uint32_t n) {
  m_count = 0;
  if (m_source && (!m_cancel || *m_cancel == 0)) {
    ULONG got = 0;
    m_status = m_source->Next(std::min(n, kBufferSize), m_buffer, &got);
    m_count = std::min<uint32_t>(got, kBufferSize);
  }
  m_position += LONG(m_count);
  m_start = m_cursor = 0;
  m_end = m_count;
  return m_count != 0;
}

void BufferedFloatEnumerator::Restart() {
  if (!m_source) return;
  m_cursor = m_start = m_end = m_count = 0;
  m_status = S_OK;
  TakePosition();
  Refill();
}

HRESULT BufferedFloatEnumerator::Skip(LONG n, LONG *moved) {
  const LONG ahead = LONG(m_end - m_cursor);
  const LONG behind = LONG(m_start) - LONG(m_cursor);
  LONG done = 0;
  if (n >= behind && n < ahead) {
    m_cursor = uint32_t(LONG(m_cursor) + n);
    done = n;
  } else if (m_source) {
    // The source is already at the window's end, so it moves by n less the unread values. With the
    // cursor at 10 of 16, ahead is 6: n = 20 skips the source by 14, n = -12 by -18.
    const LONG k = n - ahead;
    LONG skipped = 0;
    m_status = m_source->Skip(k, &skipped);
    m_position += skipped;
    done = skipped + ahead;
    if (skipped == k) {
      Refill();
    } else {
      m_cursor = m_start = m_end;
      m_count = 0;
    }
  } else {
    m_cursor = m_start = m_end;
    done = ahead;
  }
  if (moved) *moved = done;
  return (done == n || HasUnread()) ? S_OK : m_status;
}

bool BufferedFloatEnumerator::StepBack() {
  if (m_cursor > m_start && m_cursor <= m_end) {
    --m_cursor;
    return true;
  }
  const uint32_t buffered = m_count;
  m_cursor = m_start = m_end = m_count = 0;
  if (!m_source || (m_cancel && *m_cancel != 0)) return false;
  LONG moved = 0;
  m_status = m_source->Skip(-LONG(buffered + kBufferSize), &moved);
  m_position += moved;
  // Only values before the old window may be read. With 16 buffered and the source at 21, it moves
  // back 21 of the 32 asked, leaving 21 - 16 = 5 values to read and the cursor on index 4.
  const LONG before = std::min<LONG>(-moved - LONG(buffered), LONG(kBufferSize));
  if (before <= 0) return false;
  ULONG got = 0;
  m_status = m_source->Next(ULONG(before), m_buffer, &got);
  m_count = std::min<uint32_t>(got, kBufferSize);
  m_position += LONG(m_count);
  m_end = m_count;
  if (m_count == 0) return false;
  m_cursor = m_count - 1;
  return true;
}
