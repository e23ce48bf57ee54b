// A message's data record (IMessage::GetData): the type signature, one VEKArgType digit a
// value (lowest first), then the values packed as the digits say. RecordWriter builds one
// value by value; RecordReader walks one value by value; ReadMessageRecord reads one into
// typed values, as the event tables' rows do, and refuses a record whose signature is not
// exactly theirs.
#pragma once

#include <cstddef>
#include <memory>
#include <tuple>
#include <vector>

#include "framework/messaging/eventtable.h"
#include "platform/win/types.h"
#include "utility/text/zelstring.h"

namespace Trevo {

// At most eight values; further ones are left off. Strings are kept for the writer's life.
class RecordWriter {
 public:
  RecordWriter &U32(DWORD v, DWORD digit = 1) { return Put(digit, &v, 4); }
  RecordWriter &I32(LONG v) { return Put(2, &v, 4); }
  RecordWriter &F64(double v) { return Put(3, &v, 8); }
  RecordWriter &I64(ULONGLONG v) { return Put(0xB, &v, 8); }
  RecordWriter &Rect(const RECT &v) { return Put(8, &v, 16); }
  RecordWriter &Text(const ZEL::String &s);
  const void *Data();
  DWORD Signature() const { return m_signature; }

 private:
  RecordWriter &Put(DWORD digit, const void *v, size_t n);
  DWORD m_signature = 0;
  int m_count = 0;
  std::vector<BYTE> m_bytes = std::vector<BYTE>(4, 0);
  std::vector<std::unique_ptr<ZEL::String>> m_texts;
};

// Walks a message's data record value by value, as its type signature lays it out. A value
// asked for past the record's end, or of a width that does not match, reads as absent.
class RecordReader {
 public:
  // Null or a record without values reads nothing.
  explicit RecordReader(const void *record);
  // A record in size bytes (bytes from outside): a value that does not fit in them is not
  // read, nor is a record shorter than its signature.
  RecordReader(const void *record, size_t size);
  explicit RecordReader(IMessage *message);
  // Whether there is a record at all (a message without data has none).
  bool HasRecord() const { return m_base != nullptr; }
  // The record's type signature (0 without a record): a reader that takes only one exact
  // shape compares it.
  DWORD Signature() const { return m_signature; }
  size_t Count() const { return m_digits.size(); }
  DWORD Digit(size_t i) const { return i < m_digits.size() ? m_digits[i] : 0; }
  // 32-bit values (digits 1, 2, 4).
  bool U32(size_t i, DWORD *value) const;
  LONG I32(size_t i, LONG fallback = 0) const;
  DWORD U32Or(size_t i, DWORD fallback = 0) const;
  // Digit 3.
  double F64(size_t i, double fallback = 0.0) const;
  // Digit 0xB.
  bool I64(size_t i, ULONGLONG *value) const;
  // Digit 8.
  bool Rect(size_t i, RECT *value) const;
  // Digit 7 (empty when absent or null).
  ZEL::String Text(size_t i) const;
  // The writable address of value i (the message's own copy); null when absent.
  BYTE *At(size_t i) const;

 private:
  void Walk(size_t size);
  const BYTE *m_base = nullptr;
  DWORD m_signature = 0;
  std::vector<DWORD> m_digits;
  std::vector<size_t> m_offsets;
};

// Bytes a value of a signature digit takes; 0 for an unknown digit.
size_t RecordValueSize(DWORD digit);

// Lenient: the first value of the message's record when it is a 32-bit one (digit 1, 2 or
// 4), whatever values follow it; false without a record or for another first value. For
// handlers that take one value from messages of more than one shape (a strict read would
// refuse the longer ones).
bool ReadLeadingWord(IMessage *message, DWORD *value);

// The message's record read into the values (DWORD: digit 1 or 4; LONG: 2; double: 3;
// ZEL::String: 7; RECT: 8; ULONGLONG: 0xB; bool: 1). False, and the values left as they
// were, when the message has no record or its signature has another digit or another count
// of values.
template <class... V>
bool ReadMessageRecord(IMessage *message, V &...values) {
  std::tuple<V...> read;
  if (!vek_detail::ExtractTuple<std::tuple<V...>>(message, &read)) return false;
  std::tie(values...) = read;
  return true;
}

}  // namespace Trevo
