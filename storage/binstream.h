// Binary streams: typed little-endian values and counted strings on a byte stream buffer,
// with a sticky error state, and the interfaces through which persisted objects read and
// write themselves.
#pragma once

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <streambuf>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/com_error.h"
#include "platform/com/refcount.h"
#include "platform/vek/binstreams.h"
#include "platform/vek/vek.h"
#include "utility/text/zelstring.h"

namespace ZEL {

// The text of any string face as a string of this library: its own representations are
// shared, those of other modules copied.
String StringOf(IZELString *text);

// Format versions and the header word that announces them: 0x55vvAAAA.
inline constexpr DWORD kFormatVersion = 21;
inline constexpr DWORD kOldVariantVersion = 19;
inline constexpr DWORD kMagic = 0x5515AAAA;
inline constexpr DWORD kOldVariantMagic = 0x5513AAAA;
constexpr DWORD MagicOfVersion(DWORD version) { return 0x5500AAAA | ((version & 0xFF) << 16); }

// The system's own result codes used by the streams.
inline constexpr HRESULT kErrMapUnreadable = static_cast<HRESULT>(0xA0048200);
inline constexpr HRESULT kErrBadCount = static_cast<HRESULT>(0xA0048203);
inline constexpr HRESULT kErrBadObject = static_cast<HRESULT>(0xA004820A);

// What a stream's shared-object slot holds; the stream deletes it through this base.
class AbstractDelete {
 public:
  virtual ~AbstractDelete() = default;
};

// The shared objects an output stream has written: object to handle number (1, 2, ... in
// order of first writing), shared by every kind of shared object written into the stream.
// A chained table of 1023 buckets; nodes come from chunks of 128 and go only with the map.
// Holds one reference to each object. Not thread-safe: it belongs to its stream.
class SaveHandleMap : public AbstractDelete {
 public:
  static constexpr DWORD kBuckets = 1023;
  static constexpr size_t kChunkNodes = 128;

  SaveHandleMap();
  ~SaveHandleMap() override;
  SaveHandleMap(const SaveHandleMap &) = delete;
  SaveHandleMap &operator=(const SaveHandleMap &) = delete;

  // The object's number, or 0 when it has none yet.
  DWORD Find(IUnknown *object) const;
  // Enters object (which has no number yet) with a reference; its number, Count() + 1.
  DWORD Add(IUnknown *object);
  DWORD Count() const { return m_count; }
  static DWORD BucketOf(const void *object) {
    return DWORD(uint32_t(reinterpret_cast<uintptr_t>(object)) / 16u) % kBuckets;
  }

 private:
  struct Node {
    Node *next;
    IUnknown *object;
    DWORD number;
  };
  Node *NewNode();

  std::unique_ptr<Node *[]> m_buckets;
  std::vector<std::unique_ptr<Node[]>> m_chunks;
  Node *m_free = nullptr;
  DWORD m_count = 0;
};

// The shared objects an input stream has read, by handle number - 1, each with a
// reference; released from the last to the first.
class LoadHandleArray : public AbstractDelete {
 public:
  LoadHandleArray() { m_objects.reserve(128); }
  ~LoadHandleArray() override;
  LoadHandleArray(const LoadHandleArray &) = delete;
  LoadHandleArray &operator=(const LoadHandleArray &) = delete;

  // Appends object with a reference (capacity grows to max((c * 3 + 1) / 2, 8)).
  void Add(IUnknown *object);
  // Object index (not counted); null past the end.
  IUnknown *At(DWORD index) const { return index < Count() ? m_objects[index] : nullptr; }
  DWORD Count() const { return DWORD(m_objects.size()); }

 private:
  std::vector<IUnknown *> m_objects;
};

namespace detail {
// The read window of any stream buffer: member pointers named through a derived class reach
// the window of every buffer.
struct ReadWindow : std::streambuf {
  static char *Next(std::streambuf &b) { return (b.*&ReadWindow::gptr)(); }
  static char *End(std::streambuf &b) { return (b.*&ReadWindow::egptr)(); }
  static void Skip(std::streambuf &b, int n) { (b.*&ReadWindow::gbump)(n); }
};

// The write window of any stream buffer, named the same way. Bytes copied into it are what
// the stream buffer's own copying puts there; no buffer here overrides that copying while
// it keeps a write window.
struct WriteWindow : std::streambuf {
  static char *Next(std::streambuf &b) { return (b.*&WriteWindow::pptr)(); }
  static char *End(std::streambuf &b) { return (b.*&WriteWindow::epptr)(); }
  static void Skip(std::streambuf &b, int n) { (b.*&WriteWindow::pbump)(n); }
};

template <class T>
T LoadLittle(const char *p) {
  T v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, sizeof v);
  } else {
    for (size_t i = sizeof v; i-- > 0;) v = T((ULONGLONG(v) << 8) | BYTE(p[i]));
  }
  return v;
}
}  // namespace detail

// The buffer, the sticky error state and the owning flag shared by both directions.
class BinStream {
 public:
  static constexpr DWORD kGood = 0;
  static constexpr DWORD kShort = 2;  // a transfer moved fewer bytes than asked, or a seek failed
  static constexpr DWORD kBad = 4;    // no buffer, a failed synchronise, or a refused header

  BinStream(std::streambuf *buffer, bool owning);
  BinStream(const BinStream &) = delete;
  BinStream &operator=(const BinStream &) = delete;
  virtual ~BinStream();

  DWORD State() const { return m_state; }
  bool Good() const { return m_state == kGood; }
  void SetState(DWORD state) { m_state = state; }
  void ClearState() { m_state = kGood; }
  std::streambuf *Buffer() const { return m_buffer; }
  bool Owning() const { return m_owning; }

  // Raw transfers; nothing moves once the state is not 0, a short transfer sets state 2.
  bool GetBytes(void *data, size_t n) {
    if (const char *p = TakeFromWindow(n)) {
      std::memcpy(data, p, n);
      return true;
    }
    return GetBytesSlow(data, n);
  }
  bool PutBytes(const void *data, size_t n) {
    if (m_state == kGood && n - 1 < size_t(INT_MAX)) {
      char *p = detail::WriteWindow::Next(*m_buffer);
      if (size_t(detail::WriteWindow::End(*m_buffer) - p) >= n) {
        std::memcpy(p, data, n);
        detail::WriteWindow::Skip(*m_buffer, int(n));
        return true;
      }
    }
    return PutBytesSlow(data, n);
  }
  // Seeks of one side; -1 sets state 2 and is returned.
  std::streamoff SeekIn(std::streamoff offset, std::ios_base::seekdir dir);
  std::streamoff SeekOut(std::streamoff offset, std::ios_base::seekdir dir);
  std::streamoff TellIn() { return SeekIn(0, std::ios_base::cur); }
  std::streamoff TellOut() { return SeekOut(0, std::ios_base::cur); }
  // The stream's size, the read position kept; -1 (state 2) when the buffer cannot seek.
  std::streamoff SizeIn();
  // Whether an offset taken from the bytes lies inside the stream (the end included).
  bool InsideIn(std::streamoff offset) {
    std::streamoff size = SizeIn();
    return offset >= 0 && size >= 0 && offset <= size;
  }
  // The position as the 32-bit value the formats hold; a position the format cannot hold
  // (4 GiB or more, or a failed seek) sets state 2 and gives false.
  bool TellIn32(DWORD *position);
  bool TellOut32(DWORD *position);
  // Synchronises the buffer; a failure sets state 4.
  bool Sync();

  HRESULT Status() const { return m_state == kGood ? S_OK : E_FAIL; }

  // The next n (1 to INT_MAX) bytes, consumed, straight from the buffer's read window when it
  // holds them and the state is 0; null otherwise, with nothing consumed.
  const char *TakeFromWindow(size_t n) {
    if (m_state != kGood || n - 1 >= size_t(INT_MAX)) return nullptr;
    char *p = detail::ReadWindow::Next(*m_buffer);
    if (size_t(detail::ReadWindow::End(*m_buffer) - p) < n) return nullptr;
    detail::ReadWindow::Skip(*m_buffer, int(n));
    return p;
  }

 protected:
  // GetBytes through the buffer's reading call.
  bool GetBytesSlow(void *data, size_t n);
  // PutBytes through the buffer's writing call.
  bool PutBytesSlow(const void *data, size_t n);
  // A face method's body: what it throws answers its code with the state set to 2 (unless
  // already failed), so that no exception leaves an interface method.
  template <class F>
  HRESULT Guarded(F &&body) noexcept {
    try {
      return body();
    } catch (...) {
      if (m_state == kGood) m_state = kShort;
      return qv::CurrentExceptionCode();
    }
  }

  std::streambuf *m_buffer;
  DWORD m_state;
  bool m_owning;

 private:
  std::streamoff Seek(std::streamoff offset, std::ios_base::seekdir dir,
                      std::ios_base::openmode which);
};

// Writes typed values and counted strings.
class BinOStream
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>, IBinOutStream>,
      public BinStream {
 public:
  BinOStream(std::streambuf *buffer, bool owning, LONG variant = 0);

  // Plain streams live on the stack or inside their owner: their count is not kept.
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;

  STDMETHODIMP GetStatus() override { return Status(); }
  STDMETHODIMP GetPosition(DWORD *position) override;
  STDMETHODIMP Seek(DWORD position) override;
  STDMETHODIMP Restart() override { return E_NOTIMPL; }
  STDMETHODIMP WriteByte(BYTE value) override;
  STDMETHODIMP WriteShort(WORD value) override;
  STDMETHODIMP WriteLong(DWORD value) override;
  STDMETHODIMP WriteFloat(float value) override;
  STDMETHODIMP WriteDouble(double value) override;
  STDMETHODIMP WriteBytes(const void *data, DWORD n) override;
  STDMETHODIMP WriteClassIndex(WORD) override { return E_NOTIMPL; }
  STDMETHODIMP WriteClassId(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP WriteObject(IPersistObject *) override { return E_NOTIMPL; }
  STDMETHODIMP WriteSharedObject(IPersistObject *) override { return E_NOTIMPL; }
  STDMETHODIMP WriteObjectUnknown(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP WriteSharedObjectUnknown(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP WriteString(IZELString *text) override;
  STDMETHODIMP WriteInt64(LONGLONG value) override;
  STDMETHODIMP Close() override;
  // Back to position 0 unless the stream has failed.
  virtual void Reset();

  // The counted-string writer.
  void WriteString(const String &text);
  void PutLong(DWORD value);
  void PutShort(WORD value);
  void PutInt64(ULONGLONG value);
  void PutGuid(const GUID &guid);
  std::streamoff Tell() { return TellOut(); }
  std::streamoff SeekTo(std::streamoff offset, std::ios_base::seekdir dir = std::ios_base::beg) {
    return SeekOut(offset, dir);
  }
  LONG Variant() const { return m_variant; }

  // The stream's shared-object table, made on first use.
  SaveHandleMap &HandleMap();
  bool HasHandleMap() const { return m_handleMap != nullptr; }
  // Drops the table (a reset stream numbers its shared objects afresh).
  void DropHandleMap() { m_handleMap.reset(); }

 protected:
  LONG m_variant;
  std::unique_ptr<SaveHandleMap> m_handleMap;
};

// Reads typed values and counted strings.
class BinIStream
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>, IBinInStream>,
      public BinStream {
 public:
  explicit BinIStream(std::streambuf *buffer, bool owning = false);

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;

  STDMETHODIMP GetStatus() override { return Status(); }
  STDMETHODIMP GetPosition(DWORD *position) override;
  STDMETHODIMP Rewind() override { return E_NOTIMPL; }
  STDMETHODIMP ReadByte(BYTE *value) override;
  STDMETHODIMP ReadShort(WORD *value) override;
  STDMETHODIMP ReadLong(DWORD *value) override;
  STDMETHODIMP ReadFloat(float *value) override;
  STDMETHODIMP ReadDouble(double *value) override;
  STDMETHODIMP ReadBytes(void *data, DWORD n) override;
  STDMETHODIMP ReadClassIndex(WORD *) override { return E_NOTIMPL; }
  STDMETHODIMP ReadClassId(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP ReadObject(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP ReadObjectAs(REFIID, void **) override { return E_NOTIMPL; }
  STDMETHODIMP ReadSharedObject(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP ReadSharedObjectAs(REFIID, void **) override { return E_NOTIMPL; }
  STDMETHODIMP ReadString(IZELString **text) override;
  STDMETHODIMP GetFormatVersion(DWORD *version) override;
  STDMETHODIMP ReadUShort(WORD *value) override { return ReadShort(value); }
  STDMETHODIMP ReadULong(DWORD *value) override { return ReadLong(value); }
  STDMETHODIMP ReadInt64(LONGLONG *value) override;
  STDMETHODIMP ReadUInt64(ULONGLONG *value) override;

  // The counted-string reader; throws XZEL 0xA0048203 for a check word that does not match
  // and for an old-form length above 64000. A count the stream cannot hold sets state 2.
  void ReadString(String &text);
  // Reads the header word 0x55vvAAAA; a stream without one is version 1 and is read from
  // the word it starts with.
  void ReadFormatVersion();
  DWORD FormatVersion() const { return m_formatVersion; }
  void SetFormatVersion(DWORD version) { m_formatVersion = version; }
  // The second word of the stream's header (0 in streams of versions below 6).
  DWORD HeaderKind() const { return m_headerKind; }
  void SetHeaderKind(DWORD kind) { m_headerKind = kind; }
  // Map flags: kMapBackingReferences says block records carry their backing references.
  static constexpr DWORD kMapBackingReferences = 0x8000;
  DWORD MapFlags() const { return m_mapFlags; }
  void SetMapFlags(DWORD flags) { m_mapFlags = flags; }
  // The stream's shared-object table, made on first use.
  LoadHandleArray &HandleArray();

  // The byte as a signed value: -1 at the end of the data (state 2), 0 on a failed stream.
  int GetByte();
  // 0 when the stream has failed or fails.
  WORD GetShort() { return GetValue<WORD>(); }
  DWORD GetLong() { return GetValue<DWORD>(); }
  ULONGLONG GetInt64() { return GetValue<ULONGLONG>(); }
  bool GetGuid(GUID *guid);
  std::streamoff Tell() { return TellIn(); }
  std::streamoff SeekBy(std::streamoff offset) { return SeekIn(offset, std::ios_base::cur); }

 protected:
  // A little-endian value; false (value untouched) when the stream has failed or fails.
  template <class T>
  bool GetValue(T *value) {
    if (const char *p = TakeFromWindow(sizeof(T))) {
      *value = detail::LoadLittle<T>(p);
      return true;
    }
    char b[sizeof(T)];
    if (!GetBytesSlow(b, sizeof b)) return false;
    *value = detail::LoadLittle<T>(b);
    return true;
  }
  template <class T>
  T GetValue() {
    T v = 0;
    GetValue(&v);
    return v;
  }
  // The UTF-16 or 8-bit characters of a counted string whose count was checked.
  void ReadStringChars(String &text, DWORD n, bool wide);

  DWORD m_headerKind = 0;
  DWORD m_mapFlags = 0;
  std::unique_ptr<LoadHandleArray> m_handleArray;
  // Plain streams read the current form until a header says otherwise.
  DWORD m_formatVersion = kFormatVersion;
};

}  // namespace ZEL

// A plain input stream over another stream's buffer (not owned), used to read its header.
class VersionBinIStream : public ZEL::BinIStream {
 public:
  explicit VersionBinIStream(std::streambuf *buffer) : BinIStream(buffer, false) {}
};
