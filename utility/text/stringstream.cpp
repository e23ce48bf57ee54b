#include "utility/text/stringstream.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace ZEL {

using ZELString::StringRep;

void MemStreamBufBase::SetPutArea(WCHAR *block, ULONG capacity, ULONG used) {
  off_type getOffset = eback() ? gptr() - eback() : -1;
  setp(block, block + capacity);
  pbump(static_cast<int>(used));
  if (getOffset >= 0) {
    WCHAR *end = std::min(pptr() + 1, epptr());
    setg(block, block + std::min<off_type>(getOffset, end - block), end);
  }
}

MemStreamBufBase::int_type MemStreamBufBase::overflow(int_type c) {
  if (!(m_mode & kWritable)) return traits_type::eof();
  if (!pbase()) {
    ULONG capacity = 0, used = 0;
    WCHAR *block = LockBuffer(&capacity, &used);
    if (!block) return traits_type::eof();
    capacity = std::min<ULONG>(capacity, INT_MAX);
    used = std::min(used, capacity);
    setp(block, block + capacity);
    pbump(static_cast<int>(used));
    if (m_mode & kReadable) setg(block, block, block);
  }
  if (pptr() == epptr()) {
    ULONG n = static_cast<ULONG>(epptr() - pbase());
    if (n >= INT_MAX) return traits_type::eof();
    ULONG wanted =
        static_cast<ULONG>(std::min<uint64_t>(std::max<uint64_t>(2ull * n, n + 1), INT_MAX));
    ULONG capacity = 0;
    WCHAR *block = GrowBuffer(wanted, &capacity);
    if (!block || capacity <= n) return traits_type::eof();
    SetPutArea(block, std::min<ULONG>(capacity, INT_MAX), n);
  }
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  if (eback() && egptr() < pptr()) setg(eback(), gptr(), pptr());
  return c;
}

MemStreamBufBase::pos_type MemStreamBufBase::SeekGet(off_type off, std::ios_base::seekdir dir) {
  if (!eback()) return pos_type(off_type(-1));
  off_type base;
  if (dir == std::ios_base::beg)
    base = 0;
  else if (dir == std::ios_base::cur)
    base = gptr() - eback();
  else
    return pos_type(off_type(-1));
  off_type target = base + off;
  if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
  setg(eback(), eback() + target, egptr());
  return pos_type(target);
}

MemStreamBufBase::pos_type MemStreamBufBase::SeekPut(off_type off, std::ios_base::seekdir dir) {
  if (!pbase()) {
    bool emptyWritable = (m_mode & kWritable) && dir != std::ios_base::end && off == 0;
    return pos_type(off_type(emptyWritable ? 0 : -1));
  }
  if (m_mode & kFixedAtEnd) return pos_type(off_type(pptr() - pbase()));
  off_type base;
  if (dir == std::ios_base::beg)
    base = 0;
  else if (dir == std::ios_base::cur)
    base = pptr() - pbase();
  else
    return pos_type(off_type(-1));
  off_type target = base + off;
  if (target < 0 || target > epptr() - pbase()) return pos_type(off_type(-1));
  WCHAR *start = pbase();
  WCHAR *end = epptr();
  setp(start, end);
  pbump(static_cast<int>(target));
  if (eback()) {
    if (pptr() >= gptr()) setg(eback(), gptr(), pptr());
  } else if ((m_mode & kWritable) && !(m_mode & kReadable)) {
    setg(start, pptr(), pptr());
  }
  return pos_type(target);
}

MemStreamBufBase::pos_type MemStreamBufBase::seekoff(off_type off, std::ios_base::seekdir dir,
                                                     std::ios_base::openmode which) {
  bool in = which & std::ios_base::in;
  bool out = which & std::ios_base::out;
  if (in && out) {
    if (dir == std::ios_base::cur) return pos_type(off_type(-1));
    pos_type p = SeekPut(off, dir);
    if (p == pos_type(off_type(-1))) return p;
    return SeekGet(off, dir);
  }
  if (in) return SeekGet(off, dir);
  if (out) return SeekPut(off, dir);
  return pos_type(off_type(-1));
}

MemStreamBufBase::pos_type MemStreamBufBase::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

StringStreamBuf::StringStreamBuf() : MemStreamBufBase(kReadable | kWritable) {}

StringStreamBuf::StringStreamBuf(const String &text)
    : MemStreamBufBase(kReadable), m_text(text), m_readOnly(true) {
  WCHAR *chars = const_cast<WCHAR *>(m_text.c_str());
  setg(chars, chars, chars + m_text.length());
}

ULONG StringStreamBuf::PutPosition() const {
  return pptr() ? static_cast<ULONG>(pptr() - m_text.c_str()) : 0;
}

void StringStreamBuf::Regrow(ULONG capacity, ULONG used) {
  StringRep *made = StringRep::Create(std::max(capacity, used + 1));
  if (used) std::memcpy(made->Chars(), m_text.c_str(), 2 * static_cast<size_t>(used));
  made->Chars()[used] = 0;
  made->m_length = used + 1;
  String fresh;
  fresh.Attach(made);
  m_text = std::move(fresh);
}

void StringStreamBuf::CopyIfTaken(bool forOverflow) {
  if (!m_taken || !pptr()) return;
  ULONG used = PutPosition();
  ULONG capacity = m_text.Capacity();
  if (forOverflow && capacity - std::min(used, capacity) < 8) capacity = 2 * capacity;
  off_type getOffset = eback() ? gptr() - eback() : -1;
  Regrow(capacity, used);
  WCHAR *block = const_cast<WCHAR *>(m_text.c_str());
  setp(block, block);
  if (getOffset >= 0) setg(block, block, block);
  SetPutArea(block, m_text.Capacity(), used);
  if (getOffset >= 0) setg(block, block + std::min<off_type>(getOffset, used), pptr());
  m_taken = false;
}

void StringStreamBuf::Finish() {
  if (m_readOnly) return;
  if (pptr() && PutPosition() > 0 && pptr()[-1] != 0) sputc(0);
  if (!pptr()) return;
  ULONG p = PutPosition();
  // The text is this buffer's own while it is written.
  if (p > 0 && p <= m_text.Capacity()) m_text.Rep()->m_length = p;
  setp(pptr(), pptr());
  m_taken = true;
}

String StringStreamBuf::str() {
  Finish();
  return m_text;
}

const WCHAR *StringStreamBuf::c_str() {
  Finish();
  return m_text.c_str();
}

IZELString *StringStreamBuf::TakeString() {
  Finish();
  IZELString *out = nullptr;
  m_text.GetInterface(&out);
  return out;
}

void StringStreamBuf::Clear() {
  if (m_readOnly) return;
  if (m_taken || !pbase()) {
    m_text = String();
    m_taken = false;
    setp(nullptr, nullptr);
    setg(nullptr, nullptr, nullptr);
    return;
  }
  WCHAR *block = const_cast<WCHAR *>(m_text.c_str());
  setp(block, block + m_text.Capacity());
  if (eback()) setg(block, block, block);
}

WCHAR *StringStreamBuf::LockBuffer(ULONG *capacity, ULONG *used) {
  if (m_readOnly) return nullptr;
  ULONG cap = m_text.Capacity();
  ULONG n = m_text.length();
  Regrow(cap, n);
  *capacity = m_text.Capacity();
  *used = n;
  m_taken = false;
  return const_cast<WCHAR *>(m_text.c_str());
}

WCHAR *StringStreamBuf::GrowBuffer(ULONG wanted, ULONG *capacity) {
  if (m_readOnly || wanted > StringRep::kMaxCapacity) return nullptr;
  ULONG used = PutPosition();
  try {
    Regrow(wanted, used);
  } catch (const std::exception &) {
    return nullptr;
  }
  *capacity = m_text.Capacity();
  return const_cast<WCHAR *>(m_text.c_str());
}

StringStreamBuf::int_type StringStreamBuf::underflow() {
  if (!eback()) return traits_type::eof();
  if (!m_readOnly && pptr() && pptr() > egptr()) setg(eback(), gptr(), pptr());
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  return traits_type::eof();
}

StringStreamBuf::int_type StringStreamBuf::pbackfail(int_type c) {
  if (!eback() || gptr() == eback()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    gbump(-1);
    return traits_type::not_eof(c);
  }
  if (traits_type::to_char_type(c) == gptr()[-1]) {
    gbump(-1);
    return c;
  }
  return traits_type::eof();  // the text is never changed by a put-back
}

StringStreamBuf::int_type StringStreamBuf::overflow(int_type c) {
  CopyIfTaken(true);
  return MemStreamBufBase::overflow(c);
}

StringStreamBuf::pos_type StringStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                   std::ios_base::openmode which) {
  CopyIfTaken(false);
  return MemStreamBufBase::seekoff(off, dir, which);
}

StringStreamBuf::pos_type StringStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  CopyIfTaken(false);
  return MemStreamBufBase::seekpos(pos, which);
}

OStringStream::OStringStream() : WOStream(nullptr) {
  init(&m_buf);
  ImbueWide(*this);
}

OStringStream::~OStringStream() = default;

IStringStream::IStringStream(const String &text) : WIStream(nullptr), m_buf(text) {
  init(&m_buf);
  ImbueWide(*this);
}

IStringStream::~IStringStream() = default;

}  // namespace ZEL
