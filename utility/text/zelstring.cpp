/*
 * Implements a copy-on-write UTF-16 string whose one field points straight at its characters;
 * count, length and capacity sit in the representation's header, reached back from that pointer.
 * Both m_length and m_capacity include the NUL, so "abc" has m_length 4. Copies share a
 * representation, while editing methods first obtain a private one through MakeUnique, SetCapacity
 * or Reserve and then write in place. A new representation starts with count 1, which SetRep takes
 * over without counting. Default and moved-from strings point at one static empty representation,
 * which the counting helpers leave alone.
 */
#include "utility/text/zelstring.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/kernel/kernel.h"

namespace {

[[noreturn]] void ThrowTooBig() { throw xmsg("ZEL::String size too big"); }

}  // namespace

using ZELString::IsPinned;
using ZELString::kPinnedCount;

namespace ZELString {

// The empty representation lives in static storage with a pinned count: strings of this
// library neither count nor free it, and other holders' counting never brings it to zero.
struct EmptyHolder {
  StringRep *rep;
  const void *vtable;
  EmptyHolder() {
    // The capacity 9 must agree with the nine code units reserved in storage. Being placed in raw
    // static storage, the object is not destroyed at exit, so strings that end late in shutdown
    // can still point here.
    rep = ::new (static_cast<void *>(storage)) StringRep(9);
    std::memset(rep->Chars(), 0, 2 * 9);
    rep->m_refs.store(kPinnedCount);
    // The first pointer of the object is its interface table; IsOwn compares it to tell this
    // module's representations from others of the same layout.
    vtable = *reinterpret_cast<void *const *>(rep);
  }
  static EmptyHolder &Get() {
    static EmptyHolder holder;
    return holder;
  }
  alignas(StringRep) static inline unsigned char storage[StringRep::kHeaderSize + 2 * 9];
};

StringRep *StringRep::Create(ULONG capacity) {
  // Tested before the minimum is applied and before anything is allocated. Create(3) then gives 8
  // code units: seven characters and the NUL.
  if (capacity > kMaxCapacity) ThrowTooBig();
  capacity = std::max<ULONG>(8, capacity);
  void *mem = ::operator new(kHeaderSize + 2 * static_cast<size_t>(capacity));
  StringRep *rep = ::new (mem) StringRep(capacity);
  rep->Chars()[0] = 0;
  return rep;
}

// Reports exhausted memory as null, because the caller reaches this through the interface table; a
// capacity above the limit still leaves as the exception thrown by Create.
StringRepBase *StringRep::Allocate(ULONG capacity) {
  try {
    return Create(capacity);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

// Create allocates more than sizeof(StringRep), so the block must go back through the unsized
// global delete that matches its plain operator new.
void StringRep::operator delete(void *p) { ::operator delete(p); }

void StringRep::Destroy() { delete this; }

StringRep *StringRep::Empty() {
  StringRep *rep = EmptyHolder::Get().rep;
  rep->AddRefInPlace();
  return rep;
}

bool StringRep::IsOwn(const IZELString *rep) {
  return rep && *reinterpret_cast<void *const *>(rep) == EmptyHolder::Get().vtable;
}

}  // namespace ZELString

namespace ZEL {

using ZELString::StringRep;
using ZELString::StringRepBase;

namespace {

// The characters of the shared empty representation, without a reference.
WCHAR *EmptyChars() {
  // Empty() adds a reference, so its result is kept in a static: the count rises once, not with
  // every empty string.
  static WCHAR *const chars = ZELString::StringRep::Empty()->Chars();
  return chars;
}

// A pinned representation is not counted by strings of this library.
void AddRefRep(StringRepBase *rep) {
  if (!IsPinned(rep)) rep->AddRefInPlace();
}

// Drops one reference; at zero the module that made the representation frees it.
void DropRep(StringRepBase *rep) {
  if (!IsPinned(rep) && rep->ReleaseInPlace() == 0) rep->Destroy();
}

// A new representation holding the first n code units of chars and a NUL.
StringRep *MakeRep(const WCHAR *chars, ULONG n, ULONG capacity) {
  // n + 1 cannot overflow as long as n went through CheckedLength or came from an existing
  // representation. Three characters with capacity 8 give m_capacity 8 and m_length 4.
  StringRep *rep = StringRep::Create(std::max(capacity, n + 1));
  if (n) std::memcpy(rep->Chars(), chars, 2 * static_cast<size_t>(n));
  rep->Chars()[n] = 0;
  rep->m_length = n + 1;
  return rep;
}

// Length of at most max code units, stopping at a NUL.
ULONG BoundedLength(const WCHAR *text, ULONG max) {
  // The bound is tested before the character, so text[max] is not read and the source needs no NUL
  // within max units.
  ULONG n = 0;
  while (n < max && text[n]) ++n;
  return n;
}

ULONG CheckedLength(size_t n) {
  // Equality is refused too, since the NUL needs one more code unit than n.
  if (n >= StringRep::kMaxCapacity) ThrowTooBig();
  return static_cast<ULONG>(n);
}

int CompareChars(const WCHAR *a, const WCHAR *b) {
  for (;; ++a, ++b) {
    // Code units compare as unsigned values, without locale or case rules. The walk ends at the
    // first NUL, so text behind an embedded NUL does not count.
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

}  // namespace

String::String() : m_p(EmptyChars()) {}

String::String(const WCHAR *text) : String(FromWide(text)) {}

String::String(const WCHAR *text, int count) : String(FromWideN(text, count)) {}

String::String(const String &other) : m_p(other.m_p) { AddRefRep(Rep()); }

// The reference moves with the pointer, so no count changes; the source stays a valid empty
// string.
String::String(String &&other) noexcept : m_p(other.m_p) { other.m_p = EmptyChars(); }

String &String::operator=(String &&other) noexcept {
  if (this != &other) {
    // The old representation is dropped last, when both strings already point at their new
    // characters.
    StringRepBase *old = Rep();
    m_p = other.m_p;
    other.m_p = EmptyChars();
    DropRep(old);
  }
  return *this;
}

String String::FromWide(const WCHAR *text) {
  String s;
  if (!text || !*text) return s;
  ULONG n = CheckedLength(wcslen(text));
  StringRep *rep = MakeRep(text, n, 8);
  // s still holds the pinned empty representation here, so this drop changes nothing; it keeps the
  // usual order of drop and SetRep.
  DropRep(s.Rep());
  s.SetRep(rep);
  return s;
}

String String::FromWideN(const WCHAR *text, int count) {
  if (count < 0) ThrowTooBig();
  String s;
  // The count is tested before *text is read, so a zero count never touches the source.
  if (!text || count == 0 || !*text) return s;
  ULONG n = BoundedLength(text, CheckedLength(static_cast<size_t>(count)));
  StringRep *rep = MakeRep(text, n, 8);
  DropRep(s.Rep());
  s.SetRep(rep);
  return s;
}

String String::FromMultiByte(const char *text, UINT codePage) {
  String s;
  if (!text || !*text) return s;
  // Only the value 1 selects the ANSI page; CP_UTF8, as passed by FromUtf8, falls into the other
  // case.
  UINT cp = codePage == kAnsi ? CP_ACP : CP_UTF8;
  int m = MultiByteToWideChar(cp, 0, text, -1, nullptr, 0);
  // With -1 as source length the result includes the NUL: "ab" gives 3. Zero means failure and 1
  // an empty text, and both return the empty string.
  if (m < 2) return s;
  StringRep *rep = StringRep::Create(CheckedLength(static_cast<size_t>(m)));
  int got = MultiByteToWideChar(cp, 0, text, -1, rep->Chars(), m);
  if (got < 2 || got > m) {
    // Nobody else has seen this representation, so it is deleted directly instead of through its
    // count.
    delete rep;
    return s;
  }
  rep->Chars()[got - 1] = 0;
  rep->m_length = static_cast<ULONG>(got);
  DropRep(s.Rep());
  s.SetRep(rep);
  return s;
}

String String::FromUtf8(const std::string &text) { return FromMultiByte(text.c_str(), CP_UTF8); }

String String::FromStdWString(const std::u16string &text) {
  String s;
  ULONG n = CheckedLength(text.size());
  // Copies by size, so embedded NULs are kept and length() can exceed what wcslen finds. An empty
  // text gets its own representation instead of the shared one.
  StringRep *rep = MakeRep(text.data(), n, 8);
  DropRep(s.Rep());
  s.SetRep(rep);
  return s;
}

String String::FromChar(ULONG count, WCHAR c) {
  String s;
  ULONG n = CheckedLength(count);
  StringRep *rep = StringRep::Create(n + 1);
  // A zero character leaves the string empty but with room for count characters.
  if (c) {
    std::fill(rep->Chars(), rep->Chars() + n, c);
    rep->Chars()[n] = 0;
    rep->m_length = n + 1;
  }
  DropRep(s.Rep());
  s.SetRep(rep);
  return s;
}

String String::FromInterface(IZELString *rep) {
  String s;
  s.AssignInterface(rep);
  return s;
}

String String::FromBSTR(BSTR *slot) {
  String s;
  if (!slot || !*slot) return s;
  BSTR b = *slot;
  ULONG len = SysStringLen(b);
  // n is the final m_length with its NUL. "ab" without a trailing NUL has len 2 and gives n 3; if
  // the BSTR itself counts a trailing NUL, len is 3 and n stays 3. An empty BSTR gives 1.
  ULONG n = (len > 0 && b[len - 1] == 0) ? len : len + 1;
  StringRep *rep = StringRep::Create(CheckedLength(n));
  ULONG copy = std::min(n, len);
  if (copy) std::memcpy(rep->Chars(), b, 2 * static_cast<size_t>(copy));
  rep->Chars()[n - 1] = 0;
  rep->m_length = n;
  // Freed only after the copy exists: if Create throws, the slot still holds the BSTR and the
  // caller still owns it.
  SysFreeString(b);
  *slot = nullptr;
  DropRep(s.Rep());
  s.SetRep(rep);
  return s;
}

void String::Assign(const String &other) {
  StringRepBase *mine = Rep();
  // Counting the new representation before dropping the old one keeps it alive when both are the
  // same.
  AddRefRep(other.Rep());
  m_p = other.m_p;
  DropRep(mine);
}

void String::AssignWide(const WCHAR *text) { *this = FromWide(text); }

void String::AssignInterface(IZELString *rep) {
  if (!rep) {
    *this = String();
    return;
  }
  // A representation of the shared layout is found again from its character pointer alone, so
  // storing GetData() is enough. Others have no such header and must be copied.
  if (StringRep::IsOwn(rep) || rep->GetKind() == ZELString::kKind) {
    StringRepBase *old = Rep();
    m_p = const_cast<WCHAR *>(rep->GetData());
    AddRefRep(Rep());
    DropRep(old);
    return;
  }
  CopyFromInterface(rep);
}

void String::Attach(IZELString *rep) {
  if (!rep) {
    *this = String();
    return;
  }
  if (StringRep::IsOwn(rep) || rep->GetKind() == ZELString::kKind) {
    // No reference is added, since the caller's is adopted. If rep is already held here, dropping
    // the old reference leaves exactly the adopted one.
    StringRepBase *old = Rep();
    m_p = const_cast<WCHAR *>(rep->GetData());
    // The reference that came with a pinned representation is not kept.
    if (IsPinned(Rep())) rep->Release();
    DropRep(old);
    return;
  }
  try {
    CopyFromInterface(rep);
  } catch (...) {
    // The incoming reference is consumed even when copying throws, so the caller must not release
    // it again.
    rep->Release();
    throw;
  }
  rep->Release();
}

void String::CopyFromInterface(IZELString *rep) {
  if (!rep) {
    *this = String();
    return;
  }
  ULONG n = 0, size = 0;
  // A failed query or an unknown character size empties the target instead of keeping its former
  // text.
  if (FAILED(rep->GetLengthAndCharSize(&n, &size)) || (size != 1 && size != 2)) {
    *this = String();
    return;
  }
  CheckedLength(n);
  StringRep *made = nullptr;
  if (size == 2) {
    made = StringRep::Create(n + 1);
    // The size is given in bytes and includes the NUL: five characters ask for 12 bytes here, but
    // 6 in the narrow branch below.
    if (FAILED(rep->CopyTo(2 * (n + 1), made->Chars()))) {
      delete made;
      *this = String();
      return;
    }
    made->Chars()[n] = 0;  // the other object's NUL is not trusted
    made->m_length = n + 1;
  } else {
    std::string narrow(static_cast<size_t>(n) + 1, '\0');
    if (FAILED(rep->CopyTo(n + 1, narrow.data()))) {
      *this = String();
      return;
    }
    narrow[n] = 0;
    // Narrow text is converted up to its first NUL, so m may be smaller than n + 1; m includes the
    // NUL.
    int m = MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, nullptr, 0);
    if (m < 1) {
      *this = String();
      return;
    }
    made = StringRep::Create(static_cast<ULONG>(m));
    int got = MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, made->Chars(), m);
    // A failed conversion becomes length 1, the empty string, so the index got - 1 stays in range.
    if (got < 1 || got > m) got = 1;
    made->Chars()[got - 1] = 0;
    made->m_length = static_cast<ULONG>(got);
  }
  // The old representation is held until the copy is complete, so an exception on the way leaves
  // this string unchanged.
  StringRepBase *old = Rep();
  SetRep(made);
  DropRep(old);
}

void String::GetInterface(IZELString **out) const {
  if (!out) return;
  // The receiver releases what it gets: the reference is counted even when pinned.
  Rep()->AddRefInPlace();
  *out = Rep();
}

std::string String::ToUtf8() const { return qv::Utf16ToUtf8(std::u16string_view(m_p, length())); }

bool String::Equals(const String &other) const {
  // Strings sharing one representation are equal without a look at the characters.
  return m_p == other.m_p || CompareChars(m_p, other.m_p) == 0;
}

int String::Compare(const String &other) const {
  return m_p == other.m_p ? 0 : CompareChars(m_p, other.m_p);
}

bool String::operator==(const WCHAR *text) const {
  // A null pointer compares like an empty text.
  return CompareChars(m_p, text ? text : u"") == 0;
}

const char *String::ToNarrow() {
  // The narrow copy hangs on the representation, so other strings must not share it.
  MakeUnique();
  StringRepBase *rep = Rep();
  // The narrow copy is freed by the module that frees the representation: keep it in one
  // of this library's own.
  if (!StringRep::IsOwn(rep)) {
    SetRep(MakeRep(m_p, rep->m_length - 1, rep->m_capacity));
    DropRep(rep);
    rep = Rep();
  }
  rep->m_narrowValid = 1;
  delete[] rep->m_narrow;
  // Cleared before the new allocation, so that a throwing new does not leave a freed pointer to be
  // deleted again.
  rep->m_narrow = nullptr;
  int size = WideCharToMultiByte(CP_THREAD_ACP, 0, m_p, -1, nullptr, 0, nullptr, nullptr);
  // A failed conversion yields an empty narrow string, never null.
  if (size < 1) size = 1;
  char *narrow = new char[static_cast<size_t>(size)];
  int got = WideCharToMultiByte(CP_THREAD_ACP, 0, m_p, -1, narrow, size, nullptr, nullptr);
  if (got < 1 || got > size) got = 1;
  narrow[got - 1] = 0;
  rep->m_narrow = narrow;
  return narrow;
}

String String::Trimmed() const {
  ULONG n = length();
  ULONG b = 0;
  while (b < n && IsWideSpace(m_p[b])) ++b;
  ULONG e = n;
  while (e > b && IsWideSpace(m_p[e - 1])) --e;
  // Text of white space alone ends here with b equal to e. For "  ab " b is 2 and e is 4, so two
  // characters are copied; untouched text is shared by the next line.
  if (b == e) return String();
  if (b == 0 && e == n) return *this;
  String s;
  StringRep *rep = MakeRep(m_p + b, e - b, 8);
  DropRep(s.Rep());
  s.SetRep(rep);
  return s;
}

ULONG Find(const WCHAR *text, ULONG textLength, const WCHAR *pattern, ULONG start) {
  size_t m = wcslen(pattern);
  // start is compared first because the unsigned subtraction would wrap for a start beyond the
  // end. An empty pattern is never found.
  if (m == 0 || start > textLength || textLength - start < m) return npos;
  for (ULONG i = start; i + m <= textLength; ++i) {
    if (text[i] == pattern[0] && std::memcmp(text + i, pattern, 2 * m) == 0) return i;
  }
  return npos;
}

String String::ReplaceAll(const String &text, const String &pattern, const String &replacement) {
  // Without this an empty pattern would offer nothing to search for; the result simply shares the
  // text.
  if (pattern.IsEmpty()) return text;
  // wcsstr stops at the first NUL of the text.
  ULONG n = BoundedLength(text.c_str(), text.length());
  ULONG m = pattern.length();
  String result;
  ULONG p = 0;
  // p is the end of the last match, so replacements are not searched again and matches do not
  // overlap: "aaa" with "aa" replaced by "b" gives "ba".
  for (;;) {
    ULONG f = Find(text.c_str(), n, pattern.c_str(), p);
    if (f == npos) {
      result.AppendSub(text, p, n - p);
      return result;
    }
    if (f > p) result.AppendSub(text, p, f - p);
    result.Append(replacement);
    p = f + m;
  }
}

void String::MakeUnique() {
  StringRepBase *rep = Rep();
  // Count 1 means this string is the sole holder and may write. The pinned empty representation
  // never qualifies, so it is copied before any change. Clearing m_narrowValid marks the narrow
  // text as outdated.
  if (rep->m_refs.load() == 1) {
    rep->m_narrowValid = 0;
    return;
  }
  StringRep *made = MakeRep(m_p, rep->m_length - 1, rep->m_capacity);
  SetRep(made);
  DropRep(rep);
}

void String::SetCapacity(ULONG capacity) {
  StringRepBase *rep = Rep();
  if (rep->m_refs.load() == 1 && rep->m_capacity == capacity) {
    rep->m_narrowValid = 0;
    return;
  }
  StringRep *made = StringRep::Create(capacity);
  // A smaller capacity cuts the text: ten characters (m_length 11) set to capacity 4 get the
  // minimum of 8 units, keeping seven characters and a NUL.
  ULONG keep = std::min(rep->m_length, made->m_capacity);
  if (keep > 1) std::memcpy(made->Chars(), m_p, 2 * static_cast<size_t>(keep - 1));
  made->Chars()[keep - 1] = 0;
  made->m_length = keep;
  SetRep(made);
  DropRep(rep);
}

void String::Reserve(ULONG newLength, bool byHalf) {
  // Both branches leave a private representation, so callers may write at once. newLength includes
  // the NUL.
  if (newLength > Rep()->m_capacity) {
    ULONG cap = newLength;
    if (byHalf) {
      // Computed as double, since 1.5 times a large ULONG could overflow; the result is capped at
      // the limit. A newLength of 20 gives capacity 30.
      double grown = 1.5 * static_cast<double>(newLength);
      cap = grown >= StringRep::kMaxCapacity ? StringRep::kMaxCapacity : static_cast<ULONG>(grown);
    }
    SetCapacity(cap);
  } else {
    MakeUnique();
  }
}

void String::AppendChars(const WCHAR *chars, ULONG n) {
  if (n == 0) {
    MakeUnique();
    return;
  }
  // A source inside this string's own block would not survive a reallocation.
  std::u16string copy;
  const WCHAR *begin = m_p;
  if (chars >= begin && chars < begin + Rep()->m_capacity) {
    copy.assign(chars, n);
    chars = copy.data();
  }
  ULONG len = Rep()->m_length;
  // Added in 64 bits so the sum cannot wrap before it is compared.
  if (static_cast<uint64_t>(len) + n > StringRep::kMaxCapacity) ThrowTooBig();
  ULONG newLength = len + n;
  Reserve(newLength, true);
  // Starts on the old NUL. Appending two characters to "abc" (len 4) fills indexes 3 and 4 and
  // puts the new NUL at 5. m_p is read again after Reserve, which may have moved the text.
  std::memcpy(m_p + len - 1, chars, 2 * static_cast<size_t>(n));
  m_p[newLength - 1] = 0;
  Rep()->m_length = newLength;
}

void String::Append(const String &other) {
  String keep(other);  // survives when other is this string
  AppendChars(keep.c_str(), keep.length());
}

void String::AppendWide(const WCHAR *text) {
  if (!text) return;
  AppendChars(text, CheckedLength(wcslen(text)));
}

void String::AppendChar(WCHAR c) { AppendChars(&c, 1); }

void String::AppendSub(const String &other, ULONG start, ULONG count) {
  ULONG olen = other.length();
  if (start >= olen) return;
  String keep(other);
  // The count is clipped to what remains after start, so a huge count means up to the end; a NUL
  // also stops it.
  ULONG n = BoundedLength(keep.c_str() + start, std::min(count, olen - start));
  AppendChars(keep.c_str() + start, n);
}

void String::Replace(ULONG index, ULONG count, const String &other) {
  ULONG textLength = length();
  if (index > textLength) throw xmsg("ZEL::String index out of range");
  // The extra reference preserves the inserted text if other is this string: MakeUnique then sees
  // a count above 1 and edits a copy.
  String keep(other);
  if (index == textLength) {
    Append(keep);
    return;
  }
  MakeUnique();
  StringRepBase *rep = Rep();
  ULONG k = std::min(count, textLength - index);
  if (index + k < textLength) {
    // Closes the gap, moving the tail with its NUL. For "abcdef" with index 1 and count 2, four
    // units move from 3 to 1, leaving "adef" and m_length 5.
    std::memmove(m_p + index, m_p + index + k, 2 * static_cast<size_t>(rep->m_length - index - k));
    rep->m_length -= k;
  } else {
    m_p[index] = 0;
    rep->m_length = index + 1;
  }
  ULONG m = keep.length();
  if (m == 0) return;
  if (static_cast<uint64_t>(rep->m_length) + m > StringRep::kMaxCapacity) ThrowTooBig();
  ULONG newLength = rep->m_length + m;
  if (newLength > rep->m_capacity) SetCapacity(newLength);
  // SetCapacity may have replaced the representation, so the earlier pointer must not be used.
  rep = Rep();
  // Opens a gap of m units, again moving the NUL along. Inserting "XYZ" into "adef" at 1 moves
  // four units to index 4 and gives "aXYZdef", m_length 8.
  std::memmove(m_p + index + m, m_p + index, 2 * static_cast<size_t>(rep->m_length - index));
  std::memcpy(m_p + index, keep.c_str(), 2 * static_cast<size_t>(m));
  rep->m_length = newLength;
}

void String::ReplaceChar(WCHAR from, WCHAR to) {
  MakeUnique();
  ULONG n = length();
  for (ULONG i = 0; i < n; ++i)
    if (m_p[i] == from) m_p[i] = to;
}

void String::Erase(ULONG index, ULONG count) { Replace(index, count, String()); }

WCHAR *String::GetBuffer(ULONG n) {
  CheckedLength(n);
  StringRepBase *rep = Rep();
  // A private block that is large enough is reused. This frees the narrow copy, so a pointer from
  // an earlier ToNarrow ends here.
  if (rep->m_refs.load() == 1 && rep->m_capacity >= n + 1) {
    delete[] rep->m_narrow;
    rep->m_narrow = nullptr;
    rep->m_narrowValid = 0;
  } else {
    StringRep *made = StringRep::Create(n + 1);
    SetRep(made);
    DropRep(rep);
    rep = made;
  }
  m_p[0] = 0;
  // Terminates the text even if the caller writes all n characters without a NUL.
  m_p[n] = 0;
  rep->m_length = 1;
  return m_p;
}

WCHAR *String::AllocBuffer(ULONG n) {
  // Unlike in GetBuffer, n is a capacity that includes the NUL.
  StringRep *made = StringRep::Create(n);
  StringRepBase *old = Rep();
  SetRep(made);
  DropRep(old);
  return m_p;
}

void String::ReleaseBuffer() {
  // Do not copy the string between GetBuffer and this call: m_length is still 1, so MakeUnique
  // would copy none of the written characters.
  MakeUnique();
  StringRepBase *rep = Rep();
  ULONG n = BoundedLength(m_p, rep->m_capacity);
  // No NUL was found, so the last unit is given up for it: eight filled units become seven
  // characters.
  if (n == rep->m_capacity) {
    m_p[rep->m_capacity - 1] = 0;
    rep->m_length = rep->m_capacity;
  } else {
    rep->m_length = n + 1;
  }
}

void String::EmptyForRead() {
  StringRepBase *rep = Rep();
  if (rep->m_refs.load() == 1) {
    delete[] rep->m_narrow;
    rep->m_narrow = nullptr;
    rep->m_narrowValid = 0;
  } else {
    StringRep *made = StringRep::Create(rep->m_capacity);
    SetRep(made);
    DropRep(rep);
    rep = made;
  }
  m_p[0] = 0;
  rep->m_length = 1;
}

WIStream &String::GetLine(WIStream &in, WCHAR delimiter) {
  using Traits = std::char_traits<char16_t>;
  EmptyForRead();
  // The true argument keeps leading white space. The string has already been emptied, so it is
  // empty when the stream is not usable.
  WIStream::sentry ok(in, true);
  if (!ok) return in;
  std::ios_base::iostate state = std::ios_base::goodbit;
  WStreamBuf *buf = in.rdbuf();
  ULONG got = 0;
  for (;;) {
    Traits::int_type c = buf->sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) {
      state |= std::ios_base::eofbit;
      // End of input fails only if nothing was read; a last line without delimiter succeeds with
      // eofbit alone, and an empty line sets no bit.
      if (got == 0) state |= std::ios_base::failbit;
      break;
    }
    if (Traits::to_char_type(c) == delimiter) break;
    StringRepBase *rep = Rep();
    if (rep->m_length == rep->m_capacity) {
      // Stops before doubling could exceed the limit. The character just taken from the stream is
      // not stored.
      if (rep->m_capacity >= StringRep::kMaxCapacity / 2) {
        state |= std::ios_base::failbit;
        break;
      }
      SetCapacity(2 * rep->m_capacity);
      rep = Rep();
    }
    // The character replaces the NUL, and a new NUL follows it, so the string is complete after
    // each step.
    m_p[rep->m_length - 1] = Traits::to_char_type(c);
    m_p[rep->m_length] = 0;
    ++rep->m_length;
    ++got;
  }
  // Set last because setstate may throw, depending on the stream's exception mask.
  if (state) in.setstate(state);
  return in;
}

WIStream &String::Extract(WIStream &in) {
  using Traits = std::char_traits<char16_t>;
  EmptyForRead();
  WIStream::sentry ok(in, true);
  if (!ok) return in;
  WStreamBuf *buf = in.rdbuf();
  // Peeks instead of consuming, so the white space that ends the word stays in the stream, unlike
  // GetLine's delimiter.
  Traits::int_type c = buf->sgetc();
  while (!Traits::eq_int_type(c, Traits::eof()) && IsWideSpace(Traits::to_char_type(c)))
    c = buf->snextc();
  std::ios_base::iostate state = std::ios_base::goodbit;
  ULONG got = 0;
  while (!Traits::eq_int_type(c, Traits::eof()) && !IsWideSpace(Traits::to_char_type(c))) {
    StringRepBase *rep = Rep();
    if (rep->m_length == rep->m_capacity) {
      if (rep->m_capacity >= StringRep::kMaxCapacity / 2) break;
      SetCapacity(2 * rep->m_capacity);
      rep = Rep();
    }
    m_p[rep->m_length - 1] = Traits::to_char_type(c);
    m_p[rep->m_length] = 0;
    ++rep->m_length;
    ++got;
    c = buf->snextc();
  }
  if (Traits::eq_int_type(c, Traits::eof())) state |= std::ios_base::eofbit;
  if (got == 0) state |= std::ios_base::failbit;
  in.width(0);
  if (state) in.setstate(state);
  return in;
}

String IndentText(const String &text, ULONG levels) {
  String s(text);
  // The spaces go after the text, two for each level; with zero levels the result shares the text.
  for (ULONG i = 0; i < levels; ++i) s.AppendWide(u"  ");
  return s;
}

WOStream &operator<<(WOStream &out, const String &s) {
  // Writes up to the first NUL. As write is unformatted, field width and fill have no effect.
  return out.write(s.c_str(), static_cast<std::streamsize>(wcslen(s.c_str())));
}

}  // namespace ZEL
static_assert(sizeof(ZEL::String) == sizeof(void *), "one pointer per string");
