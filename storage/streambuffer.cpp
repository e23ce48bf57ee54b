#include "storage/streambuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/kernel/memory.h"

using namespace ZEL;

// --- StorageStreamBuf --------------------------------------------------------------------

StorageStreamBuf::~StorageStreamBuf() { Close(); }

void StorageStreamBuf::EmptyAreas() {
  setg(Start(), Start(), Start());
  setp(Start(), Start());
}

StorageStreamBuf *StorageStreamBuf::Open(IStorage *storage, const WCHAR *name, DWORD mode) {
  if (m_open || !storage || !name || !*name || mode == 0) return nullptr;
  IStream *stream = nullptr;
  HRESULT hr = E_FAIL;
  if (mode & kModeOut) {
    if (!(mode & (kModeIn | kModeAtEnd | kModeAppend))) mode |= kModeTruncate;
    bool truncate = (mode & kModeTruncate) != 0;
    DWORD access = ((mode & kModeIn) ? STGM_READWRITE : STGM_WRITE) | STGM_SHARE_EXCLUSIVE;
    if (!truncate) hr = storage->OpenStream(name, nullptr, access, 0, &stream);
    if (truncate || FAILED(hr))
      hr = storage->CreateStream(name, access | (truncate ? STGM_CREATE : 0), 0, 0, &stream);
  } else if (mode & kModeIn) {
    hr = storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
  } else {
    return nullptr;
  }
  if (FAILED(hr) || !stream) return nullptr;
  LONGLONG position = 0;
  if (mode & kModeAtEnd) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    ULARGE_INTEGER end;
    if (FAILED(stream->Seek(zero, STREAM_SEEK_END, &end))) {
      stream->Release();
      return nullptr;
    }
    position = LONGLONG(end.QuadPart);
  }
  m_stream = stream;
  m_mode = mode;
  m_open = 1;
  m_position = position;
  m_highWater = 0;
  EmptyAreas();
  return this;
}

StorageStreamBuf *StorageStreamBuf::Open(IStorage *storage, const char *name, DWORD mode) {
  if (!name) return nullptr;
  return Open(storage, String::FromUtf8(name).c_str(), mode);
}

StorageStreamBuf *StorageStreamBuf::Attach(IStream *stream) {
  if (m_open || !stream) return nullptr;
  STATSTG stat;
  std::memset(&stat, 0, sizeof stat);
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return nullptr;
  if (stat.pwcsName) CoTaskMemFree(stat.pwcsName);
  DWORD access = stat.grfMode & 3;
  DWORD mode = access == STGM_WRITE       ? kModeOut
               : access == STGM_READWRITE ? (kModeIn | kModeOut)
                                          : kModeIn;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER position;
  if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &position))) return nullptr;
  stream->AddRef();
  m_stream = stream;
  m_mode = mode;
  m_open = 1;
  m_position = LONGLONG(position.QuadPart);
  m_highWater = 0;
  EmptyAreas();
  return this;
}

void StorageStreamBuf::Close() {
  if (!m_open) return;
  sync();
  m_stream->Release();
  m_stream = nullptr;
  m_open = 0;
  EmptyAreas();
}

LONGLONG StorageStreamBuf::LogicalPosition() {
  if (PutActive()) return m_position + (pptr() - Start());
  return m_position - (egptr() - gptr());
}

bool StorageStreamBuf::StreamSeek(LONGLONG offset, DWORD origin) {
  LARGE_INTEGER move;
  move.QuadPart = offset;
  ULARGE_INTEGER position;
  if (FAILED(m_stream->Seek(move, origin, &position))) return false;
  m_position = LONGLONG(position.QuadPart);
  return true;
}

int StorageStreamBuf::sync() {
  if (!m_open) return -1;
  if (PutActive()) {
    LONG written = LONG(pptr() - Start());
    LONG count = std::max(written, m_highWater);
    m_highWater = 0;
    if (count > 0) {
      ULONG done = 0;
      HRESULT hr = m_stream->Write(Start(), ULONG(count), &done);
      if (done <= ULONG(count)) m_position += done;
      if (FAILED(hr) || done != ULONG(count)) {
        EmptyAreas();
        return -1;
      }
      // After a seek back inside the buffer the stream goes on where the writing stopped.
      if (written < count && !StreamSeek(m_position - count + written, STREAM_SEEK_SET)) {
        EmptyAreas();
        return -1;
      }
    }
    EmptyAreas();
    return 0;
  }
  LONG unread = LONG(egptr() - gptr());
  if (unread > 0 && !StreamSeek(-LONGLONG(unread), STREAM_SEEK_CUR)) return -1;
  EmptyAreas();
  return 0;
}

StorageStreamBuf::int_type StorageStreamBuf::underflow() {
  if (!m_open || (m_mode & 3) == kModeOut) return traits_type::eof();
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (sync() != 0) return traits_type::eof();
  ULONG got = 0;
  HRESULT hr = m_stream->Read(Start(), kBufferSize, &got);
  if (FAILED(hr) || got == 0 || got > ULONG(kBufferSize)) return traits_type::eof();
  m_position += got;
  setg(Start(), Start(), Start() + got);
  setp(Start(), Start());
  return traits_type::to_int_type(*gptr());
}

StorageStreamBuf::int_type StorageStreamBuf::overflow(int_type c) {
  if (!m_open || (m_mode & 3) == kModeIn) return traits_type::eof();
  if (sync() != 0) return traits_type::eof();
  setg(Start(), Start(), Start());
  setp(Start(), Start() + kBufferSize);
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

StorageStreamBuf::pos_type StorageStreamBuf::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                     std::ios_base::openmode) {
  const pos_type fail = pos_type(off_type(-1));
  if (!m_open) return fail;
  LONGLONG logical = LogicalPosition();
  if (dir == std::ios_base::cur && offset == 0) return pos_type(logical);
  if (dir != std::ios_base::end) {
    LONGLONG target = dir == std::ios_base::beg ? LONGLONG(offset) : logical + offset;
    if (target < 0) return fail;
    if (PutActive()) {
      LONG used = LONG(pptr() - Start());
      m_highWater = std::max(m_highWater, used);
      if (target >= m_position && target <= m_position + m_highWater) {
        pbump(int(target - m_position - used));
        return pos_type(target);
      }
    } else if (egptr() > Start()) {
      LONGLONG first = m_position - (egptr() - Start());
      if (target >= first && target <= m_position) {
        setg(Start(), Start() + (target - first), egptr());
        return pos_type(target);
      }
    }
    if (sync() != 0 || !StreamSeek(target, STREAM_SEEK_SET)) return fail;
    return pos_type(m_position);
  }
  if (sync() != 0 || !StreamSeek(offset, STREAM_SEEK_END)) return fail;
  return pos_type(m_position);
}

StorageStreamBuf::pos_type StorageStreamBuf::seekpos(pos_type position,
                                                     std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

StorageInStreamBuf *StorageInStreamBuf::Open(IStorage *storage, const char *name, DWORD mode) {
  auto *buffer = new StorageInStreamBuf;
  if (!buffer->StorageStreamBuf::Open(storage, name, mode)) {
    delete buffer;
    return nullptr;
  }
  return buffer;
}

// --- storage-bound streams ---------------------------------------------------------------

std::streambuf *StorageBinInStream::OpenBuffer(IStorage *storage, const WCHAR *name, DWORD mode) {
  auto *buffer = new StorageInStreamBuf;
  if (!buffer->StorageStreamBuf::Open(storage, name, mode | kModeIn | kModeBinary)) {
    delete buffer;
    return nullptr;
  }
  return buffer;
}

std::streambuf *StorageBinInStream::AttachBuffer(IStream *stream) {
  auto *buffer = new StorageInStreamBuf;
  if (!buffer->Attach(stream)) {
    delete buffer;
    return nullptr;
  }
  return buffer;
}

StorageBinInStream::StorageBinInStream(IStorage *storage, const WCHAR *name, DWORD mode)
    : BinInStreamImpl(OpenBuffer(storage, name, mode)) {}

StorageBinInStream::StorageBinInStream(IStream *stream) : BinInStreamImpl(AttachBuffer(stream)) {}

std::streambuf *StorageBinOutStream::AttachBuffer(IStream *stream) {
  auto *buffer = new StorageOutStreamBuf;
  if (!buffer->Attach(stream)) {
    delete buffer;
    return nullptr;
  }
  return buffer;
}

namespace {
// Appending needs the old header and trailer, so the stream is opened for reading as well.
DWORD OutMode(DWORD mode) {
  if (mode & (kModeAtEnd | kModeAppend))
    return (mode & ~kModeAtEnd) | kModeIn | kModeOut | kModeBinary;
  return (mode & ~kModeAtEnd) | kModeOut | kModeBinary;
}
}  // namespace

std::streambuf *StorageBinOutStream::OpenBuffer(IStorage *storage, const WCHAR *name, DWORD mode) {
  auto *buffer = new StorageOutStreamBuf;
  if (!buffer->Open(storage, name, OutMode(mode))) {
    delete buffer;
    return nullptr;
  }
  return buffer;
}

StorageBinOutStream::StorageBinOutStream(IStream *stream, LONG variant)
    : BinOutStreamImpl(AttachBuffer(stream), true, false, variant) {}

StorageBinOutStream::StorageBinOutStream(IStorage *storage, const WCHAR *name, DWORD mode)
    : BinOutStreamImpl(OpenBuffer(storage, name, mode), true,
                       (mode & (kModeAtEnd | kModeAppend)) != 0, 0) {}

StorageBinOutStream::StorageBinOutStream(IStorage *storage, const char *name, DWORD mode)
    : StorageBinOutStream(storage, name ? String::FromUtf8(name).c_str() : nullptr, mode) {}

void StorageBinOutStream::Reset() {
  BinOutStreamImpl::Reset();
  auto *buffer = static_cast<StorageStreamBuf *>(m_buffer);
  if (!buffer || !buffer->IsOpen() || !Good()) return;
  std::streamoff position = TellOut();
  if (!Sync() || position < 0) return;
  ULARGE_INTEGER size;
  size.QuadPart = ULONGLONG(position);
  if (FAILED(buffer->Stream()->SetSize(size))) SetState(kBad);
}

StorageBinIStreamLite::StorageBinIStreamLite(IStream *stream) : BinIStream(&m_innerBuffer, false) {
  if (!m_innerBuffer.Attach(stream)) {
    SetState(kBad);
    return;
  }
  ReadFormatVersion();
}

StorageBinOStreamLite::StorageBinOStreamLite(IStream *stream) : BinOStream(&m_innerBuffer, false) {
  if (!m_innerBuffer.Attach(stream)) {
    SetState(kBad);
    return;
  }
  PutLong(kMagic);
}

StorageBinOStreamLite::~StorageBinOStreamLite() { m_innerBuffer.Close(); }

void StorageBinOStreamLite::Reset() {
  if (!m_innerBuffer.IsOpen()) return;
  Sync();
  ULARGE_INTEGER zero;
  zero.QuadPart = 0;
  if (FAILED(m_innerBuffer.Stream()->SetSize(zero))) SetState(kBad);
  if (Good()) SeekOut(0, std::ios_base::beg);
}

// --- memory buffers ----------------------------------------------------------------------

namespace ZEL {

void MemStreamBufBaseT::NoteHigh() {
  if (m_block && pptr() && size_t(pptr() - m_block) > m_high) m_high = size_t(pptr() - m_block);
}

size_t MemStreamBufBaseT::DataSize() const {
  size_t high = m_high;
  if (m_block && pptr() && size_t(pptr() - m_block) > high) high = size_t(pptr() - m_block);
  return high;
}

MemStreamBufBaseT::int_type MemStreamBufBaseT::overflow(int_type c) {
  if (!(m_mode & kModeOut)) return traits_type::eof();
  if (!m_block) {
    size_t size = 0, used = 0;
    char *block = LockBuffer(&size, &used);
    if (!block) return traits_type::eof();
    m_block = block;
    m_size = std::min<size_t>(size, 0x7FFFFFFF);
    m_high = std::min(used, m_size);
    setp(m_block, m_block + m_size);
    pbump(int(m_high));
    if (m_mode & kModeIn) setg(m_block, m_block, m_block + m_high);
  }
  if (pptr() == epptr()) {
    NoteHigh();
    size_t n = m_size;
    size_t wanted = std::min<size_t>((3 * n + 1) / 2, 0x7FFFFFFF);
    if (wanted <= n) return traits_type::eof();
    size_t putOffset = size_t(pptr() - m_block);
    size_t getOffset = gptr() ? size_t(gptr() - m_block) : 0;
    char *block = GrowBuffer(wanted);
    if (!block) return traits_type::eof();
    m_block = block;
    m_size = wanted;
    setp(m_block, m_block + m_size);
    pbump(int(putOffset));
    if (m_mode & kModeIn) setg(m_block, m_block + getOffset, m_block + m_high);
  }
  if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  NoteHigh();
  if (m_mode & kModeIn) setg(m_block, gptr(), m_block + m_high);
  return c;
}

MemStreamBufBaseT::int_type MemStreamBufBaseT::underflow() {
  if (!(m_mode & kModeIn) || !m_block) return traits_type::eof();
  NoteHigh();
  char *next = gptr() ? gptr() : m_block;
  if (next >= m_block + m_high) return traits_type::eof();
  setg(m_block, next, m_block + m_high);
  return traits_type::to_int_type(*gptr());
}

MemStreamBufBaseT::pos_type MemStreamBufBaseT::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                       std::ios_base::openmode which) {
  const pos_type fail = pos_type(off_type(-1));
  if (dir == std::ios_base::end) return fail;
  bool in = (which & std::ios_base::in) && (m_mode & kModeIn);
  bool out = (which & std::ios_base::out) && (m_mode & kModeOut);
  if (!in && !out) return fail;
  if (!m_block) {
    if (offset == 0) return pos_type(0);
    if (!out) return fail;
    overflow(traits_type::eof());
    if (!m_block) return fail;
  }
  NoteHigh();
  pos_type result = fail;
  if (out) {
    if (m_mode & kModeAppend) {
      setp(m_block, m_block + m_size);
      pbump(int(m_high));
      result = pos_type(off_type(m_high));
    } else {
      off_type base = dir == std::ios_base::beg ? 0 : off_type(pptr() - m_block);
      off_type target = base + offset;
      if (target < 0 || target > off_type(m_size)) return fail;
      setp(m_block, m_block + m_size);
      pbump(int(target));
      NoteHigh();
      result = pos_type(target);
    }
    if (m_mode & kModeIn) setg(m_block, gptr() ? gptr() : m_block, m_block + m_high);
  }
  if (in) {
    off_type base = dir == std::ios_base::beg ? 0 : off_type((gptr() ? gptr() : m_block) - m_block);
    off_type target = base + offset;
    if (out) target = off_type(result);
    if (target < 0 || target > off_type(m_high)) return fail;
    setg(m_block, m_block + target, m_block + m_high);
    result = pos_type(target);
  }
  return result;
}

MemStreamBufBaseT::pos_type MemStreamBufBaseT::seekpos(pos_type position,
                                                       std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

MemStreamBuf::~MemStreamBuf() {
  if (m_block) UnlockBuffer();
}

char *MemStreamBuf::LockBuffer(size_t *size, size_t *used) {
  char *block = static_cast<char *>(std::malloc(512));
  *size = block ? 512 : 0;
  *used = 0;
  return block;
}

char *MemStreamBuf::GrowBuffer(size_t n) {
  char *block = static_cast<char *>(std::realloc(m_block, n));
  if (!block) {
    std::free(m_block);
    m_block = nullptr;
    m_size = m_high = 0;
    setp(nullptr, nullptr);
    setg(nullptr, nullptr, nullptr);
    throw std::bad_alloc();
  }
  return block;
}

void MemStreamBuf::UnlockBuffer() {
  std::free(m_block);
  m_block = nullptr;
  m_size = m_high = 0;
  setp(nullptr, nullptr);
  setg(nullptr, nullptr, nullptr);
}

MemBinOutStream::MemBinOutStream() : BinOutStreamImpl(&m_innerBuffer, false, false, 0) {}

MemBinOutStream::~MemBinOutStream() { Close(); }

GlobalMemStreamBuf::GlobalMemStreamBuf(HGLOBAL block)
    : MemStreamBufBase(kWritable), m_global(block) {}

GlobalMemStreamBuf::~GlobalMemStreamBuf() {
  if (m_locked) UnlockBuffer();
}

WCHAR *GlobalMemStreamBuf::LockBuffer(ULONG *capacity, ULONG *used) {
  *capacity = 0;
  *used = 0;
  if (!m_global) return nullptr;
  auto *p = static_cast<WCHAR *>(GlobalLock(m_global));
  if (!p) return nullptr;
  m_locked = true;
  *capacity = ULONG(std::min<SIZE_T>(GlobalSize(m_global) / 2, 0x7FFFFFFF));
  return p;
}

WCHAR *GlobalMemStreamBuf::GrowBuffer(ULONG wanted, ULONG *capacity) {
  *capacity = 0;
  if (!m_global) return nullptr;
  GlobalUnlock(m_global);
  m_locked = false;
  HGLOBAL grown = GlobalReAlloc(m_global, SIZE_T(wanted) * 2, 0);
  if (grown) m_global = grown;
  auto *p = static_cast<WCHAR *>(GlobalLock(m_global));
  m_locked = p != nullptr;
  if (!grown || !p) return nullptr;
  *capacity = wanted;
  return p;
}

void GlobalMemStreamBuf::UnlockBuffer() {
  if (m_global && m_locked) GlobalUnlock(m_global);
  m_locked = false;
}

HexStringStreamBuf::~HexStringStreamBuf() = default;

namespace {
String HexText_(const char *data, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::u16string text;
  text.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    auto b = static_cast<unsigned char>(data[i]);
    text += char16_t(kDigits[b >> 4]);
    text += char16_t(kDigits[b & 0xF]);
  }
  return text.empty() ? String() : String::FromStdWString(text);
}
}  // namespace

String HexStringStreamBuf::HexText() {
  if (m_taken) return String();
  m_taken = true;
  size_t n = size_t(pcount());
  char *data = str();  // freezes: the block is ours now
  String text = HexText_(data, data ? n : 0);
  if (data) delete[] data;
  setp(nullptr, nullptr);
  setg(nullptr, nullptr, nullptr);
  return text;
}

// --- CSNB --------------------------------------------------------------------------------

CSNB::CSNB() {
  m_start = static_cast<ULONGLONG *>(std::calloc(m_capacity, 8));
  if (!m_start) throw std::bad_alloc();
  m_pointersEnd = reinterpret_cast<WCHAR **>(m_start);
  *m_pointersEnd = nullptr;
  m_lowest = reinterpret_cast<char *>(m_start + m_capacity);
}

CSNB::~CSNB() { std::free(m_start); }

void CSNB::Grow(size_t shortfall) {
  size_t capacity = std::max((shortfall + 8 * m_capacity) / 8 + 1, 2 * m_capacity);
  auto *block = static_cast<ULONGLONG *>(std::calloc(capacity, 8));
  if (!block) throw std::bad_alloc();
  char *oldEnd = reinterpret_cast<char *>(m_start + m_capacity);
  char *newEnd = reinterpret_cast<char *>(block + capacity);
  size_t stringBytes = size_t(oldEnd - m_lowest);
  std::memcpy(newEnd - stringBytes, m_lowest, stringBytes);
  auto **from = reinterpret_cast<WCHAR **>(m_start);
  auto **to = reinterpret_cast<WCHAR **>(block);
  size_t count = size_t(m_pointersEnd - from);
  for (size_t i = 0; i < count; ++i)
    to[i] = reinterpret_cast<WCHAR *>(newEnd - (oldEnd - reinterpret_cast<char *>(from[i])));
  to[count] = nullptr;
  std::free(m_start);
  m_start = block;
  m_capacity = capacity;
  m_pointersEnd = to + count;
  m_lowest = newEnd - stringBytes;
}

void CSNB::Add(const WCHAR *name) {
  if (!name) name = u"";
  size_t length = 0;
  while (name[length]) ++length;
  size_t stringBytes = 2 * (length + 1);
  size_t needed = 8 + stringBytes + 8;
  size_t freeBytes = size_t(m_lowest - reinterpret_cast<char *>(m_pointersEnd));
  if (freeBytes < needed) Grow(needed - freeBytes);
  m_lowest -= stringBytes;
  std::memcpy(m_lowest, name, stringBytes);
  *m_pointersEnd = reinterpret_cast<WCHAR *>(m_lowest);
  ++m_pointersEnd;
  *m_pointersEnd = nullptr;
}

}  // namespace ZEL
