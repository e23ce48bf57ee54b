/*
 * Makes the library's own strings as single blocks, a header with the UTF-16 text behind it, and
 * converts between IZELString and std::u16string. MakeString allocates with StringRep::Make and
 * fills with SetText; ReadString reads the shared kind directly and copies other kinds through
 * their interface. A failed copy or conversion reads as empty text, so ReadString's callers cannot
 * tell the two apart.
 */
#include "platform/vek/src/zel_string_internal.h"

#include <cstring>
#include <new>

#include "platform/kernel/codepage.h"

namespace vek {
namespace {

using ZELString::StringRepBase;

// A representation allocated and freed with this library's allocator.
class StringRep final : public StringRepBase {
 public:
  static StringRep *Make(ULONG capacity) {
    if (capacity > kMaxCapacity) return nullptr;
    if (capacity < 8) capacity = 8;
    void *block = ::operator new(kHeaderSize + 2 * size_t(capacity), std::nothrow);
    if (!block) return nullptr;
    auto *rep = new (block) StringRep(capacity);
    std::memset(rep->Chars(), 0, 2 * size_t(capacity));
    return rep;
  }

  // Needs a capacity of at least text.size() + 1. m_length counts the NUL, so "abc" stores 4.
  void SetText(std::u16string_view text) {
    std::memcpy(Chars(), text.data(), text.size() * 2);
    Chars()[text.size()] = 0;
    m_length = ULONG(text.size() + 1);
    m_narrowValid = 0;
  }

  // The object was built by placement new in a block from ::operator new, so its destructor is run
  // by hand before the matching delete.
  STDMETHODIMP_(void) Destroy() override {
    this->~StringRep();
    ::operator delete(this);
  }

 protected:
  StringRepBase *Allocate(ULONG capacity) override { return Make(capacity); }

 private:
  explicit StringRep(ULONG capacity) : StringRepBase(capacity) {}
};
// The text starts right after the header, so a field added to StringRep would overlap it.
static_assert(sizeof(StringRep) == StringRepBase::kHeaderSize);

}  // namespace

IZELString *MakeString(std::u16string_view text) {
  if (text.size() >= StringRepBase::kMaxCapacity) return nullptr;
  StringRep *rep = StringRep::Make(ULONG(text.size() + 1));
  if (rep) rep->SetText(text);
  return rep;
}

std::u16string ReadString(IZELString *s) {
  if (!s) return {};
  if (s->GetKind() == kStringKind) {
    const WCHAR *p = s->GetData();
    return p ? std::u16string(p, s->Length()) : std::u16string();
  }
  ULONG n = 0, charSize = 0;
  if (FAILED(s->GetLengthAndCharSize(&n, &charSize)) || n == 0 || n >= StringRepBase::kMaxCapacity)
    return {};
  std::u16string text;
  if (charSize == 2) {
    text.assign(size_t(n) + 1, u'\0');
    if (FAILED(s->CopyTo(ULONG(text.size() * 2), text.data()))) return {};
  } else if (charSize == 1) {
    // 8-bit text is in the ANSI code page.
    std::string narrow(size_t(n) + 1, '\0');
    if (FAILED(s->CopyTo(ULONG(narrow.size()), narrow.data()))) return {};
    narrow[n] = 0;
    // Given -1 as the length, the count includes the NUL: "abc" gives 4, and the final resize
    // brings text back to 3.
    int m = MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, nullptr, 0);
    if (m < 1) return {};
    text.assign(size_t(m), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, text.data(), m) < 1) return {};
  } else {
    return {};
  }
  // The other object's NUL is not trusted; the text ends at the first one.
  text.resize(std::u16string_view(text.c_str()).size());
  return text;
}

HRESULT PutString(std::u16string_view text, IZELString **out) {
  if (!out) return E_POINTER;
  *out = MakeString(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace vek
