// ZEL::String: the reference-counted, copy-on-write UTF-16 string of the system. Its
// representation crosses module boundaries as the COM-style interface IZELString; a string
// shares the representations of kind 9 (its own and the core library's) and copies others.
#pragma once

#include <string>

#include "platform/com/com.h"
#include "platform/owl/app/except.h"
#include "platform/vek/zelstring.h"
#include "utility/text/widestream.h"

// The message exception of the system, shared with the application framework.
using owl::xmsg;

namespace ZELString {

// The count of the shared empty representation. Strings of this library do not count a
// representation whose count is at or above kPinnedFloor; others' counting keeps it there.
inline constexpr LONG kPinnedCount = 0x40000000;
inline constexpr LONG kPinnedFloor = 0x20000000;

inline bool IsPinned(const StringRepBase *rep) {
  return rep->m_refs.load(std::memory_order_relaxed) >= kPinnedFloor;
}

// The utility library's representation (see platform/vek/zelstring.h): made and freed here,
// with the process's one empty representation.
class StringRep final : public StringRepBase {
 public:
  STDMETHOD_(void, Destroy)() override;
  ~StringRep() override = default;

  // A new representation with count 1, length 1 and max(8, capacity) code units; throws
  // xmsg when capacity exceeds kMaxCapacity, std::bad_alloc when memory runs out.
  static StringRep *Create(ULONG capacity);
  // The representation, made by this library, whose characters start at chars.
  static StringRep *FromChars(const WCHAR *chars) {
    return static_cast<StringRep *>(StringRepBase::FromChars(chars));
  }
  // True when rep was made by this library (its interface table is this module's).
  static bool IsOwn(const IZELString *rep);
  // The shared empty representation, with one added reference.
  static StringRep *Empty();

  static void operator delete(void *p);

 protected:
  StringRepBase *Allocate(ULONG capacity) override;

 private:
  explicit StringRep(ULONG capacity) : StringRepBase(capacity) {}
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
  ~String() {
    ZELString::StringRepBase *rep = Rep();
    if (!ZELString::IsPinned(rep) && rep->ReleaseInPlace() == 0) rep->Destroy();
  }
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
  // Any representation of kind 9: this library's or another module's.
  ZELString::StringRepBase *Rep() const { return ZELString::StringRepBase::FromChars(m_p); }
  void SetRep(ZELString::StringRepBase *rep) { m_p = rep->Chars(); }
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
