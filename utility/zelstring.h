// ZEL::String: the reference-counted, copy-on-write UTF-16 string of the system, and its
// representation, which crosses module boundaries as the COM-style interface IZELString.
#pragma once

#include <atomic>
#include <exception>
#include <string>

#include "platform/com/com.h"
#include "utility/widestream.h"

// Message exception with an 8-bit text.
class xmsg : public std::exception {
 public:
  explicit xmsg(const std::string &text) : m_text(text) {}
  explicit xmsg(const char *text) : m_text(text ? text : "") {}
  xmsg(const xmsg &) = default;
  xmsg &operator=(const xmsg &) = default;
  ~xmsg() override;
  const char *what() const noexcept override { return m_text.c_str(); }

 private:
  std::string m_text;
};

struct IZELString;

QV_DEFINE_IID(IAutoZELString, "{2D3B7EC5-BF24-11CF-97E6-00C0DF492697}");
struct DECLSPEC_NOVTABLE IAutoZELString : public IUnknown {
  // Replaces the text in place; E_FAIL when shared or when the BSTR does not fit.
  STDMETHOD(SetFromBSTR)(BSTR text) PURE;
  // A new BSTR of the text (null for an empty text); frees the BSTR already in *out.
  STDMETHOD(GetBSTR)(BSTR *out) PURE;
  STDMETHOD(IsEmpty)(VARIANT_BOOL *out) PURE;
  // Length without the NUL.
  STDMETHOD(GetLength)(LONG *out) PURE;
  STDMETHOD(IsEqual)(IZELString *other, VARIANT_BOOL *out) PURE;
  STDMETHOD(IsShared)(VARIANT_BOOL *out) PURE;
};

QV_DEFINE_IID(IZELString, "{3904AA0E-3E8D-11D1-997F-00C0DF492697}");
struct DECLSPEC_NOVTABLE IZELString : public IAutoZELString {
  // 9 marks an object laid out as ZELString::StringRep.
  STDMETHOD_(ULONG, GetKind)() PURE;
  // Copies the text with its NUL; E_FAIL when byteSize is too small.
  STDMETHOD(CopyTo)(ULONG byteSize, void *buffer) PURE;
  // Length without the NUL and the bytes of one character (2, or 1 for 8-bit text).
  STDMETHOD(GetLengthAndCharSize)(ULONG *length, ULONG *charSize) PURE;
  // Capacity without room for the NUL.
  STDMETHOD(GetCapacity)(ULONG *out) PURE;
  // A new empty representation with room for n characters.
  STDMETHOD(CreateNew)(ULONG n, IZELString **out) PURE;
  // VT_BSTR with a new BSTR of the text; the old content of *out is not cleared.
  STDMETHOD(GetVariant)(VARIANT *out) PURE;
  STDMETHOD_(ULONG, Length)() PURE;
  // Frees the object once its count has reached 0, in the module that made it.
  STDMETHOD_(void, Destroy)() PURE;
  STDMETHOD_(LONG, Reserved)() PURE;
  STDMETHOD_(const WCHAR *, GetData)() PURE;
};

namespace ZELString {

inline constexpr ULONG kKind = 9;

// Declares every IZELString operation abstract and owns the destructor.
class StringRepBase : public IZELString {
 public:
  virtual ~StringRepBase() = default;
};

// The representation: a 32-byte header followed by the characters, in one heap block.
// Capacity and length count the terminating NUL.
class StringRep final : public StringRepBase {
 public:
  STDMETHOD(QueryInterface)(REFIID riid, void **ppv) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(SetFromBSTR)(BSTR text) override;
  STDMETHOD(GetBSTR)(BSTR *out) override;
  STDMETHOD(IsEmpty)(VARIANT_BOOL *out) override;
  STDMETHOD(GetLength)(LONG *out) override;
  STDMETHOD(IsEqual)(IZELString *other, VARIANT_BOOL *out) override;
  STDMETHOD(IsShared)(VARIANT_BOOL *out) override;
  STDMETHOD_(ULONG, GetKind)() override;
  STDMETHOD(CopyTo)(ULONG byteSize, void *buffer) override;
  STDMETHOD(GetLengthAndCharSize)(ULONG *length, ULONG *charSize) override;
  STDMETHOD(GetCapacity)(ULONG *out) override;
  STDMETHOD(CreateNew)(ULONG n, IZELString **out) override;
  STDMETHOD(GetVariant)(VARIANT *out) override;
  STDMETHOD_(ULONG, Length)() override;
  STDMETHOD_(void, Destroy)() override;
  STDMETHOD_(LONG, Reserved)() override;
  STDMETHOD_(const WCHAR *, GetData)() override;
  ~StringRep() override;

  // A new representation with count 1, length 1 and max(8, capacity) code units.
  static StringRep *Create(ULONG capacity);
  // The representation whose characters start at chars.
  static StringRep *FromChars(const WCHAR *chars) {
    return reinterpret_cast<StringRep *>(
        const_cast<char *>(reinterpret_cast<const char *>(chars) - kHeaderSize));
  }
  // True when rep was made by this library (its interface table is this module's).
  static bool IsOwn(const IZELString *rep);
  // The shared empty representation, with one added reference.
  static StringRep *Empty();

  WCHAR *Chars() { return reinterpret_cast<WCHAR *>(reinterpret_cast<char *>(this) + kHeaderSize); }
  const WCHAR *Chars() const {
    return reinterpret_cast<const WCHAR *>(reinterpret_cast<const char *>(this) + kHeaderSize);
  }
  static void operator delete(void *p);

  static constexpr size_t kHeaderSize = 32;
  // Largest capacity, so that byte sizes and lengths never wrap.
  static constexpr ULONG kMaxCapacity = 0x3FFFFFF0;

  char *m_narrow = nullptr;
  LONG m_narrowValid = 0;
  std::atomic<LONG> m_refs{1};
  ULONG m_capacity = 0;
  ULONG m_length = 1;

 private:
  explicit StringRep(ULONG capacity) : m_capacity(capacity) {}
  friend struct EmptyHolder;
};

}  // namespace ZELString

namespace ZEL {

class StringStreamBuf;

class String {
 public:
  // Code-page selector of FromMultiByte: 1 is the ANSI code page, anything else UTF-8.
  static constexpr UINT kAnsi = 1;

  String();
  String(const WCHAR *text);  // NOLINT: as FromWide
  String(const WCHAR *text, int count);
  String(const String &other);
  String(String &&other) noexcept;
  ~String();
  String &operator=(const String &other) {
    Assign(other);
    return *this;
  }
  String &operator=(String &&other) noexcept;
  String &operator=(const WCHAR *text) {
    AssignWide(text);
    return *this;
  }

  static String FromWide(const WCHAR *text);
  // At most count characters, stopping at a NUL; a negative count throws xmsg.
  static String FromWideN(const WCHAR *text, int count);
  static String FromMultiByte(const char *text, UINT codePage);
  static String FromUtf8(const std::string &text);
  static String FromStdWString(const std::u16string &text);
  static String FromChar(ULONG count, WCHAR c);
  // Shares a representation of this layout, copies any other implementation.
  static String FromInterface(IZELString *rep);
  // Takes the BSTR in *slot, frees it and sets the slot to null.
  static String FromBSTR(BSTR *slot);

  void Assign(const String &other);
  void AssignWide(const WCHAR *text);
  void AssignInterface(IZELString *rep);
  // Adopts a pointer received with a reference.
  void Attach(IZELString *rep);
  void CopyFromInterface(IZELString *rep);
  // The representation for an in-parameter, without an added reference.
  IZELString *AsInterface() const { return Rep(); }
  // Hands the representation out through an out-parameter, with one added reference.
  void GetInterface(IZELString **out) const;

  // Receives an IZELString out-parameter and attaches it to the target when it ends.
  class OutParam {
   public:
    explicit OutParam(String &target) : m_target(target) {}
    ~OutParam() { m_target.Attach(m_received); }
    OutParam(const OutParam &) = delete;
    OutParam &operator=(const OutParam &) = delete;
    operator IZELString **() { return &m_received; }
    IZELString **operator&() { return &m_received; }

   private:
    String &m_target;
    IZELString *m_received = nullptr;
  };
  OutParam Out() { return OutParam(*this); }

  const WCHAR *c_str() const { return m_p; }
  operator const WCHAR *() const { return m_p; }
  // Length without the NUL.
  ULONG length() const { return Rep()->m_length - 1; }
  ULONG Length() const { return length(); }
  ULONG Capacity() const { return Rep()->m_capacity; }
  bool IsEmpty() const { return Rep()->m_length < 2; }
  bool empty() const { return IsEmpty(); }
  bool IsShared() const { return Rep()->m_refs.load() > 1; }
  bool SharesWith(const String &other) const { return m_p == other.m_p; }
  LONG RefCount() const { return Rep()->m_refs.load(); }
  std::u16string ToStdWString() const { return std::u16string(m_p, length()); }
  std::string ToUtf8() const;

  bool Equals(const String &other) const;
  // Ordinal order of code units: negative, zero or positive.
  int Compare(const String &other) const;
  bool operator==(const String &other) const { return Equals(other); }
  bool operator!=(const String &other) const { return !Equals(other); }
  bool operator<(const String &other) const { return Compare(other) < 0; }
  bool operator==(const WCHAR *text) const;

  // The text in the thread's ANSI code page, owned by the representation until the next
  // ToNarrow or the representation's end.
  const char *ToNarrow();

  String Trimmed() const;
  static String ReplaceAll(const String &text, const String &pattern, const String &replacement);

  void MakeUnique();
  void SetCapacity(ULONG capacity);
  void Append(const String &other);
  void AppendWide(const WCHAR *text);
  void AppendChar(WCHAR c);
  void AppendSub(const String &other, ULONG start, ULONG count);
  String &operator+=(const String &other) {
    Append(other);
    return *this;
  }
  String &operator+=(const WCHAR *text) {
    AppendWide(text);
    return *this;
  }
  String &operator+=(WCHAR c) {
    AppendChar(c);
    return *this;
  }
  // Replaces count characters at index (at most the text length) by other.
  void Replace(ULONG index, ULONG count, const String &other);
  void ReplaceChar(WCHAR from, WCHAR to);
  void Erase(ULONG index, ULONG count);

  // Empties the string with room for n characters; write them, then ReleaseBuffer.
  WCHAR *GetBuffer(ULONG n);
  // A new empty representation of max(8, n) code units.
  WCHAR *AllocBuffer(ULONG n);
  // Length from the NUL written into the buffer, never beyond the capacity.
  void ReleaseBuffer();

  // Reads up to the delimiter (consumed, not stored).
  WIStream &GetLine(WIStream &in, WCHAR delimiter = u'\n');
  // Reads one white-space-delimited word.
  WIStream &Extract(WIStream &in);

 private:
  ZELString::StringRep *Rep() const { return ZELString::StringRep::FromChars(m_p); }
  void SetRep(ZELString::StringRep *rep) { m_p = rep->Chars(); }
  // Grows (by half when grow is set) so that a text of length newLength fits.
  void Reserve(ULONG newLength, bool byHalf);
  void AppendChars(const WCHAR *chars, ULONG n);
  void EmptyForRead();

  friend class StringStreamBuf;
  WCHAR *m_p;
};

String IndentText(const String &text, ULONG levels);

WOStream &operator<<(WOStream &out, const String &s);
inline WIStream &operator>>(WIStream &in, String &s) { return s.Extract(in); }

// Ordinal, case-sensitive search of pattern in text from start; npos when absent.
inline constexpr ULONG npos = 0xFFFFFFFF;
ULONG Find(const WCHAR *text, ULONG textLength, const WCHAR *pattern, ULONG start);

}  // namespace ZEL
