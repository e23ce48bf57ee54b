// A byte-vector binary stream for tests: little-endian 32-bit words with the sticky error
// state of the system's binary streams (2 after a short transfer).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/base.h"

namespace testing_util {

class ByteStream {
 public:
  ByteStream() = default;
  explicit ByteStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  // Writing leaves the read position at zero, so the first ReadLong returns the first word given.
  static ByteStream OfWords(std::initializer_list<uint32_t> words) {
    ByteStream s;
    for (uint32_t w : words) s.WriteLong(w);
    s.m_state = 0;
    return s;
  }

  HRESULT GetStatus() const { return m_state ? E_FAIL : S_OK; }
  HRESULT WriteLong(ULONG v) {
    if (m_state) return E_FAIL;
    // A limit of zero means none. A write that would pass the limit appends nothing, and later
    // calls fail too, even ones that would fit.
    if (m_limit && m_bytes.size() + 4 > m_limit) {
      m_state = 2;
      return E_FAIL;
    }
    // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return S_OK;
  }
  HRESULT ReadLong(ULONG *v) {
    if (m_state) return E_FAIL;
    if (m_pos + 4 > m_bytes.size()) {
      // A short read uses up the tail and leaves *v alone. With 6 bytes, the second read finds 4 +
      // 4 > 6, moves to 6 and fails.
      m_pos = m_bytes.size();
      m_state = 2;
      return E_FAIL;
    }
    *v = 0;
    for (int i = 0; i < 4; ++i) *v |= static_cast<ULONG>(m_bytes[m_pos++]) << (8 * i);
    return S_OK;
  }
  HRESULT WriteBytes(const void *data, ULONG n) {
    if (m_state) return E_FAIL;
    const auto *p = static_cast<const uint8_t *>(data);
    if (m_limit && m_bytes.size() + n > m_limit) {
      m_state = 2;
      return E_FAIL;
    }
    m_bytes.insert(m_bytes.end(), p, p + n);
    return S_OK;
  }

  // Writes beyond this many bytes fail.
  void SetLimit(size_t limit) { m_limit = limit; }
  const std::vector<uint8_t> &Bytes() const { return m_bytes; }
  size_t Position() const { return m_pos; }

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_pos = 0;
  size_t m_limit = 0;
  // Zero while good; no call clears it after a failure.
  DWORD m_state = 0;
};

}  // namespace testing_util
