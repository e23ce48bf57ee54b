#include "messages/recordwriter.h"

#include <cstring>

namespace Trevo {

RecordWriter &RecordWriter::Put(DWORD digit, const void *v, size_t n) {
  if (m_count >= 8) return *this;
  m_signature |= digit << (4 * m_count++);
  const BYTE *b = static_cast<const BYTE *>(v);
  m_bytes.insert(m_bytes.end(), b, b + n);
  return *this;
}

RecordWriter &RecordWriter::Text(const ZEL::String &s) {
  m_texts.push_back(std::make_unique<ZEL::String>(s));
  const char16_t *chars = m_texts.back()->c_str();
  return Put(7, &chars, sizeof chars);
}

const void *RecordWriter::Data() {
  std::memcpy(m_bytes.data(), &m_signature, 4);
  return m_bytes.data();
}

}  // namespace Trevo
