#include "platform/vek/src/zel_string.h"

#include <cstring>
#include <new>

#include "platform/com/oleauto.h"

namespace vek {
namespace {

// Header fields in the shared order: vtable, narrow copy, narrow-copy-valid flag, count,
// capacity and length in code units (both including the NUL); the text follows.
class StringRep final : public IZELString {
 public:
  static StringRep *Make(DWORD capacity) {
    if (capacity < 8) capacity = 8;
    if (capacity > 0x3FFFFFFF) return nullptr;
    void *block = ::operator new(sizeof(StringRep) + 2 * size_t(capacity), std::nothrow);
    if (!block) return nullptr;
    auto *rep = new (block) StringRep(capacity);
    std::memset(rep->Chars(), 0, 2 * size_t(capacity));
    return rep;
  }

  WCHAR *Chars() {
    return reinterpret_cast<WCHAR *>(reinterpret_cast<char *>(this) + sizeof(StringRep));
  }
  void SetText(std::u16string_view text) {
    std::memcpy(Chars(), text.data(), text.size() * 2);
    Chars()[text.size()] = 0;
    length_ = DWORD(text.size() + 1);
    narrowValid_ = 0;
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IAutoZELString || iid == IID_IZELString) {
      *out = static_cast<IZELString *>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++count_); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG n = --count_;
    if (n == 0) Destroy();
    return ULONG(n);
  }

  STDMETHODIMP SetFromBSTR(BSTR bstr) override {
    DWORD n = SysStringLen(bstr);
    if (count_ > 1 || n >= capacity_) return E_FAIL;
    SetText(std::u16string_view(bstr ? bstr : u"", n));
    return S_OK;
  }
  STDMETHODIMP GetBSTR(BSTR *bstr) override {
    if (!bstr) return E_FAIL;
    SysFreeString(*bstr);
    *bstr = length_ < 2 ? nullptr : SysAllocStringLen(Chars(), length_ - 1);
    return S_OK;
  }
  STDMETHODIMP IsEmpty(VARIANT_BOOL *empty) override {
    if (!empty) return E_POINTER;
    *empty = length_ < 2 ? -1 : 0;
    return S_OK;
  }
  STDMETHODIMP GetLength(LONG *length) override {
    if (!length) return E_POINTER;
    *length = LONG(length_ - 1);
    return S_OK;
  }
  STDMETHODIMP IsEqual(IZELString *other, VARIANT_BOOL *equal) override {
    if (!equal) return E_POINTER;
    *equal = (other == this || (other && ReadString(other) == Text())) ? -1 : 0;
    return S_OK;
  }
  STDMETHODIMP IsShared(VARIANT_BOOL *shared) override {
    if (!shared) return E_POINTER;
    *shared = count_ > 1 ? -1 : 0;
    return S_OK;
  }
  STDMETHODIMP_(DWORD) GetKind() override { return kStringKind; }
  STDMETHODIMP CopyTo(DWORD byteSize, WCHAR *buffer) override {
    if (!buffer || byteSize < 2 * length_) return E_FAIL;
    std::memcpy(buffer, Chars(), 2 * size_t(length_));
    return S_OK;
  }
  STDMETHODIMP GetLengthAndCharSize(DWORD *length, DWORD *charSize) override {
    if (length) *length = length_ - 1;
    if (charSize) *charSize = 2;
    return S_OK;
  }
  STDMETHODIMP GetCapacity(DWORD *capacity) override {
    if (!capacity) return E_POINTER;
    *capacity = capacity_ - 1;
    return S_OK;
  }
  STDMETHODIMP CreateNew(UINT capacity, IZELString **out) override {
    if (!out) return E_POINTER;
    *out = capacity >= 0x3FFFFFFF ? nullptr : Make(capacity + 1);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP GetVariant(VARIANT *variant) override {
    if (!variant) return E_POINTER;
    variant->vt = VT_BSTR;
    variant->bstrVal = length_ < 2 ? nullptr : SysAllocStringLen(Chars(), length_ - 1);
    return S_OK;
  }
  STDMETHODIMP_(DWORD) Length() override { return length_ - 1; }
  STDMETHODIMP_(void) Destroy() override {
    this->~StringRep();
    ::operator delete(this);
  }
  STDMETHODIMP_(DWORD) Reserved() override { return 0; }
  STDMETHODIMP_(const WCHAR *) GetData() override { return Chars(); }

  std::u16string_view Text() { return std::u16string_view(Chars(), length_ - 1); }

 private:
  explicit StringRep(DWORD capacity) : capacity_(capacity) {}
  virtual ~StringRep() { delete[] narrow_; }

  char *narrow_ = nullptr;
  DWORD narrowValid_ = 0;
  std::atomic<LONG> count_{1};
  DWORD capacity_;
  DWORD length_ = 1;
};
static_assert(sizeof(StringRep) == 32);

}  // namespace

IZELString *MakeString(std::u16string_view text) {
  if (text.size() >= 0x3FFFFFFF) return nullptr;
  StringRep *rep = StringRep::Make(DWORD(text.size() + 1));
  if (rep) rep->SetText(text);
  return rep;
}

std::u16string ReadString(IZELString *s) {
  if (!s) return {};
  if (s->GetKind() == kStringKind) {
    const WCHAR *p = s->GetData();
    return p ? std::u16string(p, s->Length()) : std::u16string();
  }
  LONG n = 0;
  if (FAILED(s->GetLength(&n)) || n <= 0 || n >= 0x3FFFFFFF) return {};
  std::u16string text(size_t(n) + 1, u'\0');
  if (FAILED(s->CopyTo(DWORD(text.size() * 2), text.data()))) return {};
  text.resize(std::u16string_view(text.c_str()).size());
  return text;
}

HRESULT PutString(std::u16string_view text, IZELString **out) {
  if (!out) return E_POINTER;
  *out = MakeString(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace vek
