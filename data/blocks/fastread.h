// Fixed-size little-endian reads that take their bytes straight from a binary stream's get
// area when it holds them, and fall back on the stream's own reads (with its error state)
// when it does not. Results and stream states are those of BinIStream::GetLong and friends.
#pragma once

#include <cstring>
#include <memory>
#include <streambuf>

#include "storage/binstream.h"

namespace ZELData {

// A whole stream's bytes in memory as one get area, shared: readers that keep parts of them
// for later (block records made into blocks on first use) hold the bytes instead of copies.
class SharedBytesBuf : public std::streambuf {
 public:
  // Takes the first size bytes of the array.
  SharedBytesBuf(std::shared_ptr<char[]> bytes, size_t size)
      : m_bytes(std::move(bytes)), m_size(size) {
    char *start = m_bytes.get();
    setg(start, start, start + m_size);
  }
  const std::shared_ptr<char[]> &Bytes() const { return m_bytes; }
  size_t Size() const { return m_size; }

 protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    const off_type base = dir == std::ios_base::beg   ? 0
                          : dir == std::ios_base::cur ? off_type(gptr() - eback())
                                                      : off_type(m_size);
    const off_type target = base + offset;
    if (target < 0 || target > off_type(m_size)) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    return seekoff(off_type(position), std::ios_base::beg, which);
  }

 private:
  std::shared_ptr<char[]> m_bytes;
  size_t m_size;
};

// The stream's buffer when it is a SharedBytesBuf, else null.
inline const SharedBytesBuf *SharedBytesOf(const ZEL::BinIStream &in) {
  return dynamic_cast<const SharedBytesBuf *>(in.Buffer());
}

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
