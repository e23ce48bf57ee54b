// Byte builders and binary streams over memory, for the tests of the stream readers and
// writers of every layer.
#pragma once

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "storage/binstream.h"

namespace memstreams {

using Bytes = std::vector<BYTE>;

inline void PutU32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(BYTE(v >> (8 * i)));
}
inline Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes b;
  for (uint32_t v : words) PutU32(b, v);
  return b;
}
inline void PutU16(Bytes &b, uint16_t v) {
  b.push_back(BYTE(v));
  b.push_back(BYTE(v >> 8));
}
inline void PutU64(Bytes &b, uint64_t v) {
  PutU32(b, uint32_t(v));
  PutU32(b, uint32_t(v >> 32));
}
inline void PutF32(Bytes &b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(b, v);
}
inline void Append(Bytes &b, const Bytes &more) { b.insert(b.end(), more.begin(), more.end()); }
inline uint32_t U32At(const Bytes &b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

// An input stream over bytes (current format version unless set).
struct InStream {
  explicit InStream(const Bytes &bytes)
      : in(new std::stringbuf(std::string(bytes.begin(), bytes.end()),
                              std::ios::in | std::ios::binary),
           true) {}
  ZEL::BinIStream in;
};

// An output stream; a negative variant is the compact form.
struct OutStream {
  explicit OutStream(LONG variant = 0)
      : buffer(new std::stringbuf(std::ios::out | std::ios::binary)), out(buffer, true, variant) {}
  Bytes Contents() const {
    std::string s = buffer->str();
    return Bytes(s.begin(), s.end());
  }
  std::stringbuf *buffer;
  ZEL::BinOStream out;
};

}  // namespace memstreams
