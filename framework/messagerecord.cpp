/*
 * Packs typed values into one flat byte record and reads them back. The record starts with a
 * 32-bit signature holding one hex digit per value, lowest digit first, and the values follow in
 * the same order without padding. RecordWriter writes the signature in Data(), so that call must
 * come after the last Put. RecordReader walks the signature once, then finds values by index and
 * type.
 */
#include "framework/messagerecord.h"

#include <cstdint>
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
  // The record stores only the address of the characters, so the writer keeps its own copy and
  // must outlive the use of the record.
  m_texts.push_back(std::make_unique<ZEL::String>(s));
  const char16_t *chars = m_texts.back()->c_str();
  return Put(7, &chars, sizeof chars);
}

const void *RecordWriter::Data() {
  std::memcpy(m_bytes.data(), &m_signature, 4);
  return m_bytes.data();
}


size_t RecordValueSize(DWORD digit) {
  switch (digit) {
    case 1:
    case 2:
    case 4:
      return 4;
    case 3:
    case 7:
    case 0xB:
      return 8;
    case 8:
      return 16;
    default:
      return 0;
  }
}

RecordReader::RecordReader(const void *record) {
  if (!record) return;
  m_base = static_cast<const BYTE *>(record);
  Walk(SIZE_MAX);
}

RecordReader::RecordReader(const void *record, size_t size) {
  if (!record || size < 4) return;
  m_base = static_cast<const BYTE *>(record);
  Walk(size);
}

void RecordReader::Walk(size_t size) {
  std::memcpy(&m_signature, m_base, 4);
  size_t offset = 4;
  for (int i = 0; i < 8; ++i) {
    const DWORD digit = (m_signature >> (4 * i)) & 0xF;
    const size_t width = RecordValueSize(digit);
    // A zero or unknown digit ends the walk, as does a value that would run past the end. With
    // signature 0x71 and size 10, digit 1 takes bytes 4 to 7, but digit 7 needs 8 bytes where 2
    // are left, so one value is kept.
    if (width == 0 || width > size - offset) break;
    m_digits.push_back(digit);
    m_offsets.push_back(offset);
    offset += width;
  }
}

namespace {
const void *DataOf(IMessage *message) {
  const void *data = nullptr;
  if (!message || FAILED(message->GetData(&data))) return nullptr;
  return data;
}
}  // namespace

RecordReader::RecordReader(IMessage *message) : RecordReader(DataOf(message)) {}

BYTE *RecordReader::At(size_t i) const {
  return i < m_offsets.size() ? const_cast<BYTE *>(m_base + m_offsets[i]) : nullptr;
}

bool RecordReader::U32(size_t i, DWORD *value) const {
  const DWORD d = Digit(i);
  if (d != 1 && d != 2 && d != 4) return false;
  std::memcpy(value, At(i), 4);
  return true;
}

DWORD RecordReader::U32Or(size_t i, DWORD fallback) const {
  DWORD v = fallback;
  // A failed U32 leaves v untouched, so the fallback comes back.
  U32(i, &v);
  return v;
}

LONG RecordReader::I32(size_t i, LONG fallback) const { return LONG(U32Or(i, DWORD(fallback))); }

double RecordReader::F64(size_t i, double fallback) const {
  if (Digit(i) != 3) return fallback;
  double v;
  // An 8-byte value in first place lies at offset 4, so it is copied out instead of read through a
  // double pointer.
  std::memcpy(&v, At(i), 8);
  return v;
}

bool RecordReader::I64(size_t i, ULONGLONG *value) const {
  if (Digit(i) != 0xB) return false;
  std::memcpy(value, At(i), 8);
  return true;
}

bool RecordReader::Rect(size_t i, RECT *value) const {
  if (Digit(i) != 8) return false;
  std::memcpy(value, At(i), 16);
  return true;
}

ZEL::String RecordReader::Text(size_t i) const {
  if (Digit(i) != 7) return {};
  const char16_t *chars = nullptr;
  std::memcpy(&chars, At(i), sizeof chars);
  return chars ? ZEL::String(chars) : ZEL::String();
}

bool ReadLeadingWord(IMessage *message, DWORD *value) {
  const RecordReader in(message);
  return in.HasRecord() && in.U32(0, value);
}

}  // namespace Trevo
