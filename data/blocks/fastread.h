// Fixed-size little-endian reads that take their bytes straight from a binary stream's get
// area when it holds them, and fall back on the stream's own reads (with its error state)
// when it does not. Results and stream states are those of BinIStream::GetLong and friends.
#pragma once

#include <cstring>
#include <streambuf>

#include "storage/binstream.h"

namespace ZELData {

namespace detail {

// Reaches the get-area pointers of any stream buffer through pointers to its members.
struct GetArea : std::streambuf {
  static char *Next(std::streambuf *b) { return (b->*&GetArea::gptr)(); }
  static char *End(std::streambuf *b) { return (b->*&GetArea::egptr)(); }
  static void Bump(std::streambuf *b, int n) { (b->*&GetArea::gbump)(n); }
};

}  // namespace detail

// Reads n bytes; false (and the stream's state set) when they are not all there.
inline bool ReadRaw(ZEL::BinIStream &in, void *data, size_t n) {
  std::streambuf *b = in.Buffer();
  if (b && in.Good()) {
    char *next = detail::GetArea::Next(b);
    if (next && size_t(detail::GetArea::End(b) - next) >= n) {
      std::memcpy(data, next, n);
      detail::GetArea::Bump(b, int(n));
      return true;
    }
  }
  return in.GetBytes(data, n);
}

// The next n bytes in the stream's get area, not consumed; null when the area holds fewer or
// the stream has failed. Skip consumes them.
inline const BYTE *PeekRaw(ZEL::BinIStream &in, size_t n) {
  std::streambuf *b = in.Buffer();
  if (!b || !in.Good()) return nullptr;
  char *next = detail::GetArea::Next(b);
  if (!next || size_t(detail::GetArea::End(b) - next) < n) return nullptr;
  return reinterpret_cast<const BYTE *>(next);
}
inline void Skip(ZEL::BinIStream &in, size_t n) { detail::GetArea::Bump(in.Buffer(), int(n)); }
// The bytes the get area holds (after PeekRaw has found it).
inline size_t WindowSize(ZEL::BinIStream &in) {
  return size_t(detail::GetArea::End(in.Buffer()) - detail::GetArea::Next(in.Buffer()));
}

template <class T>
inline T ReadLE(ZEL::BinIStream &in) {
  unsigned char b[sizeof(T)];
  if (!ReadRaw(in, b, sizeof b)) return T(0);
  unsigned long long v = 0;
  for (size_t i = 0; i < sizeof b; ++i) v |= (unsigned long long)b[i] << (8 * i);
  return T(v);
}

inline WORD ReadU16(ZEL::BinIStream &in) { return ReadLE<WORD>(in); }
inline DWORD ReadU32(ZEL::BinIStream &in) { return ReadLE<DWORD>(in); }
inline ULONGLONG ReadU64(ZEL::BinIStream &in) { return ReadLE<ULONGLONG>(in); }

}  // namespace ZELData
