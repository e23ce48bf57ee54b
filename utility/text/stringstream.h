// Wide stream buffers over growable blocks, and string streams whose text is a
// ZEL::String handed out without copying.
#pragma once

#include "utility/text/widestream.h"
#include "utility/text/zelstring.h"

namespace ZEL {

// A wide stream buffer over a block supplied by a subclass.
class MemStreamBufBase : public WStreamBuf {
 public:
  static constexpr ULONG kReadable = 1;
  static constexpr ULONG kWritable = 2;
  static constexpr ULONG kFixedAtEnd = 8;

  explicit MemStreamBufBase(ULONG mode) : m_mode(mode) {}

  // The block, its capacity and the characters already in it; null when unavailable.
  virtual WCHAR *LockBuffer(ULONG *capacity, ULONG *used) = 0;
  // A block of at least wanted characters holding the text so far; null when it cannot grow.
  virtual WCHAR *GrowBuffer(ULONG wanted, ULONG *capacity) = 0;
  virtual void UnlockBuffer() = 0;

  // Puts the put area over block with used characters written.
  void SetPutArea(WCHAR *block, ULONG capacity, ULONG used);
  ULONG Mode() const { return m_mode; }

 protected:
  int_type overflow(int_type c) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

  ULONG m_mode;

 private:
  pos_type SeekGet(off_type off, std::ios_base::seekdir dir);
  pos_type SeekPut(off_type off, std::ios_base::seekdir dir);
};

// Keeps its block inside a ZEL::String.
class StringStreamBuf : public MemStreamBufBase {
 public:
  StringStreamBuf();
  // Reads text (shared, never changed).
  explicit StringStreamBuf(const String &text);

  // The text written so far, NUL-terminated, shared without copying. Writing afterwards
  // copies first, so a string handed out never changes.
  String str();
  const WCHAR *c_str();
  // The text as an interface pointer carrying one reference.
  IZELString *TakeString();

  // Forgets the text written: the put position goes back to the start.
  void Clear();
  // The characters written so far (not NUL-terminated) and their count.
  const WCHAR *Data() const { return m_text.c_str(); }
  ULONG PutPosition() const;

  WCHAR *LockBuffer(ULONG *capacity, ULONG *used) override;
  WCHAR *GrowBuffer(ULONG wanted, ULONG *capacity) override;
  void UnlockBuffer() override {}

 protected:
  int_type underflow() override;
  int_type pbackfail(int_type c) override;
  int_type overflow(int_type c) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

 private:
  void Finish();
  // Gives the text its own block of capacity (at least used + 1) holding used characters.
  void Regrow(ULONG capacity, ULONG used);
  void CopyIfTaken(bool forOverflow);

  String m_text;
  bool m_taken = false;
  bool m_readOnly = false;
};

class OStringStream : public WOStream {
 public:
  OStringStream();
  ~OStringStream() override;
  String str() { return m_buf.str(); }
  StringStreamBuf *rdbuf() { return &m_buf; }

 private:
  StringStreamBuf m_buf;
};

class IStringStream : public WIStream {
 public:
  explicit IStringStream(const String &text);
  ~IStringStream() override;
  StringStreamBuf *rdbuf() { return &m_buf; }

 private:
  StringStreamBuf m_buf;
};

namespace Automation {
// A string stream in the classic locale with the default state.
class ClassicOStringStream : public OStringStream {
 public:
  ClassicOStringStream() { imbue(WideLocale()); }
};
}  // namespace Automation

}  // namespace ZEL
