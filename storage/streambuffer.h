// Stream buffers over storage streams, memory and global memory, and the binary streams
// bound to them.
#pragma once

#include <cstdlib>
#include <streambuf>

#include "platform/com/com.h"
#include "platform/com/objidl_storage.h"
#include "storage/binstream.h"
#include "storage/persist.h"
#include "utility/text/stringstream.h"
#include "utility/text/strstreambuf.h"

namespace ZEL {

// Open modes of the buffers.
inline constexpr DWORD kModeIn = 1;
inline constexpr DWORD kModeOut = 2;
inline constexpr DWORD kModeAtEnd = 4;
inline constexpr DWORD kModeAppend = 8;
inline constexpr DWORD kModeTruncate = 16;
inline constexpr DWORD kModeBinary = 32;

}  // namespace ZEL

// A buffered byte stream buffer over an IStream. Writes collect in a 1024-byte buffer and
// reach the stream when it is full, on a seek outside it, or on sync.
class StorageStreamBuf : public std::streambuf {
 public:
  static constexpr int kBufferSize = 1024;

  StorageStreamBuf() { EmptyAreas(); }
  StorageStreamBuf(const StorageStreamBuf &) = delete;
  StorageStreamBuf &operator=(const StorageStreamBuf &) = delete;
  ~StorageStreamBuf() override;

  // Opens the named stream of the storage; null when already open or when the stream
  // cannot be opened or made.
  StorageStreamBuf *Open(IStorage *storage, const WCHAR *name, DWORD mode);
  StorageStreamBuf *Open(IStorage *storage, const char *name, DWORD mode);
  // Attaches to a stream (counted), with the mode of its access and its current position.
  StorageStreamBuf *Attach(IStream *stream);
  // Flushes pending output and releases the stream.
  void Close();

  bool IsOpen() const { return m_open != 0; }
  DWORD Mode() const { return m_mode; }
  IStream *Stream() const { return m_stream; }

 protected:
  int_type overflow(int_type c) override;
  int_type underflow() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
  std::streambuf *setbuf(char_type *, std::streamsize) override { return nullptr; }
  int sync() override;

 private:
  void EmptyAreas();
  char *Start() { return m_area + 4; }
  bool PutActive() { return pbase() == Start() && epptr() == Start() + kBufferSize; }
  LONGLONG LogicalPosition();
  bool StreamSeek(LONGLONG offset, DWORD origin);

  IStream *m_stream = nullptr;
  DWORD m_mode = 0;
  WORD m_open = 0;
  LONGLONG m_position = 0;
  LONG m_highWater = 0;
  char m_area[4 + kBufferSize];
};

class StorageInStreamBuf : public StorageStreamBuf {
 public:
  // A new input buffer on the named stream, or null.
  static StorageInStreamBuf *Open(IStorage *storage, const char *name, DWORD mode);
  using StorageStreamBuf::Open;
};

class StorageOutStreamBuf : public StorageStreamBuf {};

// An object-persistence reader on a named stream of a storage.
class StorageBinInStream : public BinInStreamImpl {
 public:
  StorageBinInStream(IStorage *storage, const WCHAR *name, DWORD mode);
  explicit StorageBinInStream(IStream *stream);

 private:
  static std::streambuf *OpenBuffer(IStorage *storage, const WCHAR *name, DWORD mode);
  static std::streambuf *AttachBuffer(IStream *stream);
};

// An object-persistence writer on an IStream or on a named stream of a storage. Asking for
// the at-end (4) or append (8) mode reopens an existing stream for appending; otherwise the
// stream is truncated.
class StorageBinOutStream : public BinOutStreamImpl {
 public:
  StorageBinOutStream(IStream *stream, LONG variant);
  StorageBinOutStream(IStorage *storage, const WCHAR *name, DWORD mode);
  StorageBinOutStream(IStorage *storage, const char *name, DWORD mode);
  // Starts again after the header and cuts the stream there.
  void Reset() override;

 private:
  static std::streambuf *AttachBuffer(IStream *stream);
  static std::streambuf *OpenBuffer(IStorage *storage, const WCHAR *name, DWORD mode);
};

namespace ZEL::detail {
// Holds a buffer constructed before the stream that uses it and destroyed after it.
template <class Buffer>
struct BufferHolder {
  Buffer m_innerBuffer;
};
}  // namespace ZEL::detail

// A plain input stream on an IStream that reads the format version first.
class StorageBinIStreamLite : private ZEL::detail::BufferHolder<StorageInStreamBuf>,
                              public ZEL::BinIStream {
 public:
  explicit StorageBinIStreamLite(IStream *stream);
};

// A plain output stream on an IStream that starts with the magic word.
class StorageBinOStreamLite : private ZEL::detail::BufferHolder<StorageOutStreamBuf>,
                              public ZEL::BinOStream {
 public:
  explicit StorageBinOStreamLite(IStream *stream);
  ~StorageBinOStreamLite() override;
  // Back to position 0 with the stream emptied (the magic is not written again).
  void Reset() override;
};

namespace ZEL {

// A narrow stream buffer over one block that its subclass supplies.
class MemStreamBufBaseT : public std::streambuf {
 public:
  explicit MemStreamBufBaseT(DWORD mode) : m_mode(mode) {}
  DWORD Mode() const { return m_mode; }

  // The first block, its size and the bytes already in it.
  virtual char *LockBuffer(size_t *size, size_t *used) = 0;
  // The block grown to n bytes, or null.
  virtual char *GrowBuffer(size_t n) = 0;
  virtual void UnlockBuffer() = 0;

  // The bytes written so far.
  const char *Data() const { return m_block; }
  size_t DataSize() const;

 protected:
  int_type overflow(int_type c) override;
  int_type underflow() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

  DWORD m_mode;
  char *m_block = nullptr;
  size_t m_size = 0;
  size_t m_high = 0;  // end of the readable data

 private:
  void NoteHigh();
};

// A memory buffer from the C heap that starts at 512 bytes and grows by half.
class MemStreamBuf : public MemStreamBufBaseT {
 public:
  explicit MemStreamBuf(DWORD mode = kModeIn | kModeOut) : MemStreamBufBaseT(mode) {}
  ~MemStreamBuf() override;
  char *LockBuffer(size_t *size, size_t *used) override;
  // Throws std::bad_alloc after freeing the block when it cannot grow.
  char *GrowBuffer(size_t n) override;
  void UnlockBuffer() override;
  size_t BlockSize() const { return m_size; }
};

// An object-persistence writer into a growing memory buffer.
class MemBinOutStream : private detail::BufferHolder<MemStreamBuf>, public BinOutStreamImpl {
 public:
  MemBinOutStream();
  ~MemBinOutStream() override;
  MemStreamBuf &MemBuffer() { return m_innerBuffer; }
};

// A wide memory buffer in a global-memory block, for text placed on the clipboard.
class GlobalMemStreamBuf : public MemStreamBufBase {
 public:
  // The block is the caller's and stays so; it grows by reallocation.
  explicit GlobalMemStreamBuf(HGLOBAL block);
  ~GlobalMemStreamBuf() override;
  HGLOBAL Block() const { return m_global; }
  WCHAR *LockBuffer(ULONG *capacity, ULONG *used) override;
  WCHAR *GrowBuffer(ULONG wanted, ULONG *capacity) override;
  void UnlockBuffer() override;

 private:
  HGLOBAL m_global;
  bool m_locked = false;
};

class GlobalMemOStream : public WOStream {
 public:
  explicit GlobalMemOStream(HGLOBAL block) : WOStream(nullptr), m_buf(block) { rdbuf(&m_buf); }
  GlobalMemStreamBuf *buffer() { return &m_buf; }

 private:
  GlobalMemStreamBuf m_buf;
};

// A growing byte buffer whose content is taken out once as upper-case hexadecimal text.
class HexStringStreamBuf : public basic_strstreambuf<char> {
 public:
  HexStringStreamBuf() : basic_strstreambuf<char>(32) {}
  ~HexStringStreamBuf() override;
  String HexText();

 private:
  bool m_taken = false;
};

// Builds a string name block: a null-terminated array of string pointers at the start of
// one block, the strings themselves from its end downwards.
class CSNB {
 public:
  CSNB();
  ~CSNB();
  CSNB(const CSNB &) = delete;
  CSNB &operator=(const CSNB &) = delete;
  void Add(const WCHAR *name);
  SNB Block() const { return reinterpret_cast<SNB>(m_start); }
  operator SNB() const { return Block(); }

 private:
  void Grow(size_t shortfall);

  ULONGLONG *m_start = nullptr;
  WCHAR **m_pointersEnd = nullptr;  // the null pointer after the last entry
  char *m_lowest = nullptr;         // the lowest string byte
  size_t m_capacity = 8;            // in 8-byte units
};

}  // namespace ZEL
