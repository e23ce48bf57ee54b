/*
 * Reads and writes little-endian values and counted strings over a std::streambuf, and numbers the
 * shared objects of a stream. Transfers try the buffer's window inline and fall back to the slow
 * calls here. The first failure sets a state that stops later transfers, so a caller can run
 * several and check Status once. The format version must be set before ReadString, because it
 * selects the string layout. SaveHandleMap numbers objects from 1 in order of entry, and
 * LoadHandleArray keeps number n at index n - 1.
 */
#include "storage/binstream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "utility/xzel.h"

namespace ZEL {

namespace {

// Strings are read in pieces of this many bytes, so that a count larger than the data
// that follows never allocates more than the data that arrived.
constexpr size_t kStringChunk = 64 * 1024;
// Old strings carry no check word, so this limit is the only test of their count. It is a count of
// bytes, since the old form is read as 8-bit text.
constexpr DWORD kOldFormMaxLength = 64000;

// Stores the low byte first, whatever the host's byte order: 0x1234 with n = 2 becomes 34 12.
void StoreLE(BYTE *p, ULONGLONG value, int n) {
  for (int i = 0; i < n; ++i) p[i] = BYTE(value >> (8 * i));
}
ULONGLONG LoadLE(const BYTE *p, int n) {
  ULONGLONG v = 0;
  for (int i = 0; i < n; ++i) v |= ULONGLONG(p[i]) << (8 * i);
  return v;
}

}  // namespace

// A null pointer gives the empty string, so callers need no check of their own.
String StringOf(IZELString *text) {
  String s;
  if (!text) return s;
  if (ZELString::StringRep::IsOwn(text))
    s.AssignInterface(text);
  else
    s.CopyFromInterface(text);
  return s;
}

// --- BinStream ---------------------------------------------------------------------------

BinStream::BinStream(std::streambuf *buffer, bool owning)
    : m_buffer(buffer), m_state(buffer ? kGood : kBad), m_owning(owning) {}

BinStream::~BinStream() {
  if (m_owning) delete m_buffer;
}

// A short read may already have filled part of data and consumed those bytes; the state tells the
// caller not to use them. An exception from the buffer counts as a short read. Zero bytes succeed
// on a good stream without touching the buffer.
bool BinStream::GetBytesSlow(void *data, size_t n) {
  if (m_state != kGood) return false;
  if (n == 0) return true;
  std::streamsize got = 0;
  try {
    got = m_buffer->sgetn(static_cast<char *>(data), std::streamsize(n));
  } catch (...) {
    got = -1;
  }
  if (got != std::streamsize(n)) {
    m_state = kShort;
    return false;
  }
  return true;
}

// Mirrors GetBytesSlow: a short write may leave some of the bytes in the buffer, and the state
// then blocks further writes.
bool BinStream::PutBytesSlow(const void *data, size_t n) {
  if (m_state != kGood) return false;
  if (n == 0) return true;
  std::streamsize put = 0;
  try {
    put = m_buffer->sputn(static_cast<const char *>(data), std::streamsize(n));
  } catch (...) {
    put = -1;
  }
  if (put != std::streamsize(n)) {
    m_state = kShort;
    return false;
  }
  return true;
}

// Unlike a transfer, a seek is still tried on a failed stream, and its success does not clear the
// state.
std::streamoff BinStream::Seek(std::streamoff offset, std::ios_base::seekdir dir,
                               std::ios_base::openmode which) {
  if (!m_buffer) {
    m_state = kBad;
    return -1;
  }
  std::streamoff pos = -1;
  try {
    pos = std::streamoff(m_buffer->pubseekoff(offset, dir, which));
  } catch (...) {
    pos = -1;
  }
  if (pos < 0) {
    // Only a good state is changed, so that an earlier kBad is not weakened to kShort.
    if (m_state == kGood) m_state = kShort;
    return -1;
  }
  return pos;
}

std::streamoff BinStream::SeekIn(std::streamoff offset, std::ios_base::seekdir dir) {
  return Seek(offset, dir, std::ios_base::in);
}
std::streamoff BinStream::SeekOut(std::streamoff offset, std::ios_base::seekdir dir) {
  return Seek(offset, dir, std::ios_base::out);
}

std::streamoff BinStream::SizeIn() {
  const std::streamoff here = TellIn();
  if (here < 0) return -1;
  const std::streamoff size = SeekIn(0, std::ios_base::end);
  // The way back is tried even when the seek to the end failed; size is then -1 and is what the
  // caller gets.
  if (SeekIn(here, std::ios_base::beg) < 0) return -1;
  return size;
}

// 0xFFFFFFFF still fits, while 0x100000000 sets kShort. A negative position needs no state here
// because the failed seek has set it. The output is written in both cases, 0 on failure.
static bool To32(BinStream &s, std::streamoff pos, DWORD *out) {
  if (pos < 0 || pos > std::streamoff(0xFFFFFFFFu)) {
    if (pos >= 0 && s.Good()) s.SetState(BinStream::kShort);
    *out = 0;
    return false;
  }
  *out = DWORD(pos);
  return true;
}

bool BinStream::TellIn32(DWORD *position) { return To32(*this, TellIn(), position); }
bool BinStream::TellOut32(DWORD *position) { return To32(*this, TellOut(), position); }

bool BinStream::Sync() {
  if (!m_buffer) {
    m_state = kBad;
    return false;
  }
  int r = -1;
  try {
    r = m_buffer->pubsync();
  } catch (...) {
    r = -1;
  }
  if (r != 0) {
    // A failed synchronise replaces even an earlier kShort.
    m_state = kBad;
    return false;
  }
  return true;
}

// --- BinOStream --------------------------------------------------------------------------

BinOStream::BinOStream(std::streambuf *buffer, bool owning, LONG variant)
    : BinStream(buffer, owning), m_variant(variant) {}

// Not a list: the stream answers E_NOTIMPL to every IID, IUnknown included.
STDMETHODIMP BinOStream::QueryInterface(REFIID, void **object) {
  if (object) *object = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP BinOStream::GetPosition(DWORD *position) {
  // To32 writes through its pointer unconditionally, so a local takes the value and the caller may
  // pass null.
  DWORD p = 0;
  TellOut32(&p);
  if (position) *position = p;
  return Status();
}

STDMETHODIMP BinOStream::Seek(DWORD position) {
  if (Good()) SeekOut(std::streamoff(position), std::ios_base::beg);
  return Status();
}

void BinOStream::PutLong(DWORD value) {
  BYTE b[4];
  StoreLE(b, value, 4);
  PutBytes(b, 4);
}
void BinOStream::PutShort(WORD value) {
  BYTE b[2];
  StoreLE(b, value, 2);
  PutBytes(b, 2);
}
void BinOStream::PutInt64(ULONGLONG value) {
  BYTE b[8];
  StoreLE(b, value, 8);
  PutBytes(b, 8);
}
// The three integer fields go out little-endian and the last eight bytes in their given order, 16
// bytes in all; GetGuid reverses exactly this.
void BinOStream::PutGuid(const GUID &guid) {
  BYTE b[16];
  StoreLE(b, guid.Data1, 4);
  StoreLE(b + 4, guid.Data2, 2);
  StoreLE(b + 6, guid.Data3, 2);
  std::memcpy(b + 8, guid.Data4, 8);
  PutBytes(b, 16);
}

STDMETHODIMP BinOStream::WriteByte(BYTE value) {
  PutBytes(&value, 1);
  return Status();
}
STDMETHODIMP BinOStream::WriteShort(WORD value) {
  PutShort(value);
  return Status();
}
STDMETHODIMP BinOStream::WriteLong(DWORD value) {
  PutLong(value);
  return Status();
}
STDMETHODIMP BinOStream::WriteFloat(float value) {
  DWORD bits;
  // Copying the bits keeps the exact pattern, NaN payloads included, and avoids reading a float
  // through an integer pointer.
  std::memcpy(&bits, &value, 4);
  PutLong(bits);
  return Status();
}
STDMETHODIMP BinOStream::WriteDouble(double value) {
  ULONGLONG bits;
  std::memcpy(&bits, &value, 8);
  PutInt64(bits);
  return Status();
}
STDMETHODIMP BinOStream::WriteBytes(const void *data, DWORD n) {
  // Null is accepted for zero bytes. PutBytes then goes to the slow path, since n - 1 wraps to a
  // huge value, and that path returns before using data.
  if (n && !data) return E_POINTER;
  PutBytes(data, n);
  return Status();
}
STDMETHODIMP BinOStream::WriteInt64(LONGLONG value) {
  PutInt64(ULONGLONG(value));
  return Status();
}

// Writes a marker whose top bit means UTF-16, the count with its NUL, the negated count as a
// check, then the characters. For "ab" the words are 0x80000001, 3 and 0xFFFFFFFD, followed by 6
// bytes.
void BinOStream::WriteString(const String &text) {
  DWORD n = text.length() + 1;
  PutLong(0x80000001);
  PutLong(n);
  PutLong(0u - n);
  // A stream that has failed would drop the characters, so the temporary copy is not made.
  if (Good()) {
    // The characters and their NUL, little-endian.
    const WCHAR *chars = text.c_str();
    std::vector<BYTE> bytes(size_t(n) * 2);
    for (DWORD i = 0; i < n; ++i) StoreLE(&bytes[size_t(i) * 2], chars[i], 2);
    PutBytes(bytes.data(), bytes.size());
  }
}

STDMETHODIMP BinOStream::WriteString(IZELString *text) {
  try {
    WriteString(StringOf(text));
  } catch (...) {
    // The string copy or the byte vector may throw; the exception is turned into a failed state,
    // as none may leave an interface method.
    if (Good()) SetState(kShort);
  }
  return Status();
}

// Only synchronises: the buffer stays in place, and an earlier failure still shows in the result.
STDMETHODIMP BinOStream::Close() {
  Sync();
  return Status();
}

void BinOStream::Reset() {
  if (Good()) SeekOut(0, std::ios_base::beg);
  // The table goes even when the stream has failed, so that numbering restarts at 1.
  DropHandleMap();
}

SaveHandleMap &BinOStream::HandleMap() {
  if (!m_handleMap) m_handleMap = std::make_unique<SaveHandleMap>();
  return *m_handleMap;
}

// --- BinIStream --------------------------------------------------------------------------

BinIStream::BinIStream(std::streambuf *buffer, bool owning) : BinStream(buffer, owning) {}

LoadHandleArray &BinIStream::HandleArray() {
  if (!m_handleArray) m_handleArray = std::make_unique<LoadHandleArray>();
  return *m_handleArray;
}

// Not a list: the stream answers E_NOTIMPL to every IID, IUnknown included.
STDMETHODIMP BinIStream::QueryInterface(REFIID, void **object) {
  if (object) *object = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP BinIStream::GetPosition(DWORD *position) {
  DWORD p = 0;
  TellIn32(&p);
  if (position) *position = p;
  return Status();
}

int BinIStream::GetByte() {
  if (!Good()) return 0;
  BYTE b;
  if (!GetBytes(&b, 1)) return -1;
  return b;
}
// A failed read gives GUID_NULL, so the caller does not see an unset value.
bool BinIStream::GetGuid(GUID *guid) {
  BYTE b[16];
  if (!GetBytes(b, 16)) {
    *guid = GUID_NULL;
    return false;
  }
  guid->Data1 = DWORD(LoadLE(b, 4));
  guid->Data2 = WORD(LoadLE(b + 4, 2));
  guid->Data3 = WORD(LoadLE(b + 6, 2));
  std::memcpy(guid->Data4, b + 8, 8);
  return true;
}

STDMETHODIMP BinIStream::ReadByte(BYTE *value) {
  if (!value) return E_POINTER;
  // 0xFF marks only the read that runs out of data; on a stream that had already failed, value is
  // left as it was.
  if (Good() && !GetBytes(value, 1)) *value = 0xFF;
  return Status();
}
STDMETHODIMP BinIStream::ReadShort(WORD *value) {
  if (!value) return E_POINTER;
  GetValue(value);
  return Status();
}
STDMETHODIMP BinIStream::ReadLong(DWORD *value) {
  if (!value) return E_POINTER;
  GetValue(value);
  return Status();
}
STDMETHODIMP BinIStream::ReadFloat(float *value) {
  if (!value) return E_POINTER;
  DWORD bits;
  // On failure the caller's value stays untouched, as in the other typed reads built on GetValue.
  if (GetValue(&bits)) std::memcpy(value, &bits, 4);
  return Status();
}
STDMETHODIMP BinIStream::ReadDouble(double *value) {
  if (!value) return E_POINTER;
  ULONGLONG bits;
  if (GetValue(&bits)) std::memcpy(value, &bits, 8);
  return Status();
}
STDMETHODIMP BinIStream::ReadBytes(void *data, DWORD n) {
  if (n && !data) return E_POINTER;
  GetBytes(data, n);
  return Status();
}
STDMETHODIMP BinIStream::ReadInt64(LONGLONG *value) {
  if (!value) return E_POINTER;
  ULONGLONG v;
  if (GetValue(&v)) *value = LONGLONG(v);
  return Status();
}
STDMETHODIMP BinIStream::ReadUInt64(ULONGLONG *value) {
  if (!value) return E_POINTER;
  GetValue(value);
  return Status();
}

STDMETHODIMP BinIStream::GetFormatVersion(DWORD *version) {
  if (version) *version = m_formatVersion;
  return S_OK;
}

void BinIStream::ReadFormatVersion() {
  if (!Good()) {
    m_formatVersion = 0;
    return;
  }
  DWORD w = GetLong();
  // The mask leaves out the version byte: 0x5515AAAA matches and gives 0x15, which is version 21.
  if (Good() && (w & 0xFF00FFFF) == 0x5500AAAA) {
    m_formatVersion = (w >> 16) & 0xFF;
    return;
  }
  m_formatVersion = 1;
  // The word belongs to the data, so it is handed back. With fewer than 4 bytes present the state
  // is already kShort, and no seek is made.
  if (Good()) SeekIn(-4, std::ios_base::cur);
}

// From version 10 on, a string starts with marker, count and check word; before that, with the
// count alone. The marker then stays 0, which selects 8-bit characters.
void BinIStream::ReadString(String &text) {
  DWORD marker = 0, n = 0;
  if (m_formatVersion >= 10) {
    marker = Good() ? GetLong() : 0;
    n = Good() ? GetLong() : 0;
    DWORD check = Good() ? GetLong() : 0;
    // Count and check must cancel in 32 bits: 3 + 0xFFFFFFFD wraps to 0. A stream that ends after
    // a nonzero count also throws, because the missing check word reads as 0.
    if (DWORD(n + check) != 0) throw XZEL(kErrBadCount);
  } else {
    n = Good() ? GetLong() : 0;
    if (n > kOldFormMaxLength) throw XZEL(kErrBadCount);
  }
  if (!Good()) {
    text = String();
    return;
  }
  // Only the top bit of the marker is looked at. The limit below keeps one unit free, as a text
  // stored without its NUL needs room for one.
  bool wide = (marker & 0x80000000u) != 0;
  // More code units than a string can hold cannot be a string of this stream.
  if (wide && n > ZELString::StringRep::kMaxCapacity - 1) {
    SetState(kShort);
    text = String();
    return;
  }
  ReadStringChars(text, n, wide);
}

void BinIStream::ReadStringChars(String &text, DWORD n, bool wide) {
  const size_t byteCount = wide ? size_t(n) * 2 : size_t(n);
  if (byteCount == 0) {
    text = String();
    return;
  }
  // Characters come from the read window when it holds them, else straight from the buffer
  // when they fit one read piece; longer texts arrive in pieces, so that a count larger than
  // the data that follows never allocates more than the data that arrived.
  const char *window = TakeFromWindow(byteCount);
  // 65536 bytes are still read directly; 65537 bytes arrive as one piece of 65536 and one of 1.
  const bool direct = window || byteCount <= kStringChunk;
  std::vector<char> pieces;
  if (!direct) {
    size_t done = 0;
    while (done < byteCount) {
      size_t piece = std::min(kStringChunk, byteCount - done);
      // Growing the vector may move its data, so the target address is taken again for each piece
      // and window is set only after the loop.
      pieces.resize(done + piece);
      if (!GetBytes(pieces.data() + done, piece)) {
        text = String();
        return;
      }
      done += piece;
    }
    window = pieces.data();
  }
  if (wide) {
    // One unit more than the stored count, for the NUL that may have to be added.
    ZELString::StringRep *rep = ZELString::StringRep::Create(n + 1);
    WCHAR *chars = rep->Chars();
    if (window) {
      std::memcpy(chars, window, byteCount);
    } else if (!GetBytes(chars, byteCount)) {
      // Until Attach hands rep to text, this function owns it, so each early return has to release
      // it.
      rep->Release();
      text = String();
      return;
    }
    if constexpr (std::endian::native != std::endian::little) {
      for (DWORD i = 0; i < n; ++i)
        chars[i] = detail::LoadLittle<WORD>(reinterpret_cast<const char *>(chars + i));
    }
    // The stored text normally carries its NUL; one that does not gets it appended.
    ULONG length = chars[n - 1] == 0 ? n - 1 : n;
    // A stored count of 1 that holds just the NUL ends here; the shared empty result replaces the
    // new representation.
    if (length == 0) {
      rep->Release();
      text = String();
      return;
    }
    chars[length] = 0;
    // m_length includes the NUL: "ab" gets 3, whether its stored count was 3 with the NUL or 2
    // without it.
    rep->m_length = length + 1;
    text.Attach(rep);
    return;
  }
  // Short 8-bit texts are converted from the stack.
  char local[256];
  char *z = local;
  if (!pieces.empty()) {
    // The text is already in the vector and lacks only its terminator, so no second copy is
    // needed.
    pieces.push_back(0);
    z = pieces.data();
  } else {
    // 255 bytes and their NUL fill the stack array exactly; from 256 bytes on, the vector is used.
    if (byteCount >= sizeof local) {
      pieces.resize(byteCount + 1);
      z = pieces.data();
    }
    if (window) {
      std::memcpy(z, window, byteCount);
    } else if (!GetBytes(z, byteCount)) {
      text = String();
      return;
    }
    z[byteCount] = 0;
  }
  // No length is passed along, which is why both paths above end the text with a NUL.
  text = String::FromMultiByte(z, String::kAnsi);
}

// A stream that had already failed gives an empty string with E_FAIL. When the count is refused by
// a throw, text stays null and Guarded sets the state.
STDMETHODIMP BinIStream::ReadString(IZELString **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (!Good()) {
    String().GetInterface(text);
    return E_FAIL;
  }
  return Guarded([&] {
    String s;
    ReadString(s);
    s.GetInterface(text);
    return Status();
  });
}

}  // namespace ZEL

// --- Shared-object tables ----------------------------------------------------------------

namespace ZEL {

// The empty parentheses set the bucket pointers to null, which Find and the destructor rely on to
// end their walks.
SaveHandleMap::SaveHandleMap() : m_buckets(new Node *[kBuckets]()) {}

// Only the object references are given back here; the nodes' memory goes with m_chunks afterwards.
SaveHandleMap::~SaveHandleMap() {
  for (DWORD b = 0; b < kBuckets; ++b)
    for (Node *n = m_buckets[b]; n; n = n->next) n->object->Release();
}

// Takes the head of the free list. When the list is empty, a new chunk is linked through its next
// fields, the last one null, so 128 entries cost one allocation.
SaveHandleMap::Node *SaveHandleMap::NewNode() {
  if (!m_free) {
    m_chunks.emplace_back(new Node[kChunkNodes]);
    Node *chunk = m_chunks.back().get();
    for (size_t i = 0; i < kChunkNodes; ++i)
      chunk[i].next = i + 1 < kChunkNodes ? &chunk[i + 1] : nullptr;
    m_free = chunk;
  }
  Node *n = m_free;
  m_free = n->next;
  return n;
}

DWORD SaveHandleMap::Find(IUnknown *object) const {
  for (Node *n = m_buckets[BucketOf(object)]; n; n = n->next)
    if (n->object == object) return n->number;
  return 0;
}

// Does not look for duplicates: the caller must have got 0 from Find, or the object would receive
// a second number.
DWORD SaveHandleMap::Add(IUnknown *object) {
  Node *n = NewNode();
  DWORD bucket = BucketOf(object);
  // Comes after NewNode, which may throw, so that a failed allocation leaves no reference behind.
  object->AddRef();
  n->object = object;
  n->number = ++m_count;
  n->next = m_buckets[bucket];
  m_buckets[bucket] = n;
  return n->number;
}

LoadHandleArray::~LoadHandleArray() {
  for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) (*it)->Release();
}

// Room is made before AddRef, so push_back cannot throw once the reference is taken. The starting
// capacity of 128 grows to (128 * 3 + 1) / 2 = 192.
void LoadHandleArray::Add(IUnknown *object) {
  if (m_objects.size() == m_objects.capacity())
    m_objects.reserve(std::max<size_t>((m_objects.capacity() * 3 + 1) / 2, 8));
  object->AddRef();
  m_objects.push_back(object);
}

}  // namespace ZEL
