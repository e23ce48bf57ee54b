/*
 * Converts script arguments held in VARIANTs into numbers, texts, ids, objects and arrays, and
 * writes rectangles and ids back as text. A scalar passes through a temporary VARIANT and one
 * conversion call with a fixed locale, while ids and objects are found, decoded or created from a
 * text. SafeArray owns its array together with one lock, which keeps the data and end pointers
 * valid between calls; Create, CopyOf and Resize lock the array they make. The two replaceable
 * lock functions are state shared by all holders.
 */
#include "messages/values/variantconv.h"

#include <algorithm>
#include <new>
#include <sstream>

#include "framework/messaging/sender.h"
#include "framework/vekcore.h"
#include "storage/persist.h"

namespace ZEL::Automation {

namespace {

// A VARIANT cleared when it goes.
struct Temp {
  VARIANT v;
  // VariantClear in the destructor needs a valid type tag, so v is made VT_EMPTY even if no
  // conversion follows.
  Temp() { VariantInit(&v); }
  ~Temp() { VariantClear(&v); }
  // Copying is barred because two holders would each clear the same BSTR or array.
  Temp(const Temp &) = delete;
  Temp &operator=(const Temp &) = delete;
};

void Check(HRESULT hr) {
  // Only failure codes throw; other success codes such as S_FALSE pass.
  if (FAILED(hr)) throw XZEL(hr);
}

void ChangeTo(Temp &t, const VARIANT &source, VARTYPE type) {
  // The fixed locale makes a text such as "1.5" convert alike whatever the user's regional
  // settings. If the call fails, the exception leaves through the owner of t, which still clears
  // it.
  Check(VariantChangeTypeEx(&t.v, &source, kScriptLocale, 0, type));
}

}  // namespace

float VariantToFloat(const VARIANT &v) {
  Temp t;
  ChangeTo(t, v, VT_R4);
  return t.v.fltVal;
}

LONG VariantToLong(const VARIANT &v) {
  Temp t;
  ChangeTo(t, v, VT_I4);
  return t.v.lVal;
}

DWORD VariantToULong(const VARIANT &v) {
  if (v.vt == VT_UI4) return v.ulVal;
  Temp t;
  ChangeTo(t, v, VT_UI4);
  return t.v.ulVal;
}

String VariantAsText(const VARIANT &v) {
  // A null BSTR stands for an empty string, so it must not reach String as a null pointer.
  if (v.vt == VT_BSTR) return String(v.bstrVal ? v.bstrVal : u"");
  Temp t;
  ChangeTo(t, v, VT_BSTR);
  return String(t.v.bstrVal ? t.v.bstrVal : u"");
}

String VariantToString(const VARIANT &v) { return VariantAsText(v); }

String VariantCopyToString(const VARIANT &v) {
  Temp copy;
  Check(VariantCopy(&copy.v, &v));
  return VariantAsText(copy.v);
}

DWORD VariantToVEKId(const VARIANT &v) {
  const String name = VariantAsText(v);
  // Stays 0 when there is no factory, which callers read as no id.
  DWORD id = 0;
  if (IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get())
    factory->GetIdOfName(0, name.AsInterface(), &id);
  return id;
}

namespace {

CComPtr<IPersistObject> FromImage(const String &hex) {
  // The size is checked before decoding, so an oversized text allocates no image. The limit of
  // 1048576 bytes lets through 2097152 digits, or one more because a trailing odd digit is not
  // decoded.
  if (hex.Length() / 2 > kMaxPersistImage) throw XZEL(E_INVALIDARG);
  std::string bytes;
  if (!HexTextToBytes(hex, bytes)) throw XZEL(E_INVALIDARG);
  std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
  ZEL::BinInStreamNoShare in(&buffer);
  // The header value is not used, but it must be consumed for the object to start at the right
  // position.
  in.GetLong();  // the persistence header
  CComPtr<IUnknown> object;
  if (in.Good()) in.ReadObject(&object.p);
  CComPtr<IPersistObject> persist;
  // The query adds a reference of its own, so the result outlives object. An object without the
  // interface leaves persist null, which is returned and not thrown.
  if (object) object->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&persist.p));
  return persist;
}

CComPtr<IPersistObject> FromClassName(const String &text) {
  const std::u16string s = text.ToStdWString();
  const size_t blank = s.find(u' ');
  // "Ruler 10 20" splits at the first blank into the name "Ruler" and the settings "10 20".
  // Without a blank the whole text serves as both.
  const String name =
      blank == std::u16string::npos ? text : String::FromStdWString(s.substr(0, blank));
  const String settings =
      blank == std::u16string::npos ? text : String::FromStdWString(s.substr(blank + 1));
  IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  if (!factory || !registry) throw XZEL(E_INVALIDARG);
  DWORD classId = 0;
  // Anything but S_OK counts as not found, even another success code, and so does an id of 0.
  if (factory->GetIdOfName(0, name.AsInterface(), &classId) != S_OK || classId == 0)
    throw XZEL(E_INVALIDARG);
  CComPtr<IInitFromText> init;
  if (FAILED(registry->CreateInstance(nullptr, classId, IID_IInitFromText,
                                      reinterpret_cast<void **>(&init.p))) ||
      !init)
    throw XZEL(E_INVALIDARG);
  // The interface is requested before SetText, so an object that cannot be returned is turned away
  // before it receives settings.
  CComPtr<IPersistObject> persist;
  if (FAILED(init->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&persist.p))) ||
      !persist)
    throw XZEL(E_INVALIDARG);
  if (FAILED(init->SetText(settings.AsInterface()))) throw XZEL(E_INVALIDARG);
  return persist;
}

}  // namespace

CComPtr<IPersistObject> TextToPersistObject(const String &text) {
  if (text.IsEmpty()) return CComPtr<IPersistObject>();
  const std::u16string s = text.ToStdWString();
  // The prefix match is case-sensitive: "0X41" is taken as a class name.
  if (s.compare(0, 2, u"0x") == 0) return FromImage(String::FromStdWString(s.substr(2)));
  return FromClassName(text);
}

CComPtr<IPersistObject> VariantToPersistObject(const VARIANT &v) {
  if (v.vt == (VT_BYREF | VT_VARIANT)) {
    if (!v.pvarVal) throw XZEL(E_INVALIDARG);
    Temp copy;
    Check(VariantCopy(&copy.v, v.pvarVal));
    // Only one level of reference is followed, so the call below recurses at most once and a chain
    // of references cannot loop.
    if (copy.v.vt == (VT_BYREF | VT_VARIANT)) throw XZEL(E_INVALIDARG);
    return VariantToPersistObject(copy.v);
  }
  if (v.vt != VT_BSTR) throw XZEL(E_INVALIDARG);
  return TextToPersistObject(String(v.bstrVal ? v.bstrVal : u""));
}

// ---------------------------------------------------------------------------------------

namespace {
SafeArrayLockFn g_lock = nullptr;
SafeArrayLockFn g_unlock = nullptr;
HRESULT Lock(SAFEARRAY *a) { return g_lock ? g_lock(a) : SafeArrayLock(a); }
// Resize alone goes through this function. Destroy and the clean-up of a failed Resize call
// SafeArrayUnlock directly, so a replacement that fails does not disturb them.
HRESULT Unlock(SAFEARRAY *a) { return g_unlock ? g_unlock(a) : SafeArrayUnlock(a); }
}  // namespace

void SetSafeArrayLockForTesting(SafeArrayLockFn lock, SafeArrayLockFn unlock) {
  g_lock = lock;
  g_unlock = unlock;
}

template <class T>
SafeArray<T> &SafeArray<T>::operator=(SafeArray &&other) noexcept {
  if (this != &other) {
    // The holder's present array has to go first, since overwriting m_array would lose the last
    // pointer to it.
    Destroy();
    m_array = other.m_array;
    m_growth = other.m_growth;
    m_end = other.m_end;
    other.m_array = nullptr;
    other.m_end = nullptr;
  }
  return *this;
}

template <class T>
void SafeArray<T>::Destroy() {
  if (!m_array) return;
  if (m_array->cLocks != 0) SafeArrayUnlock(m_array);
  // SafeArrayDestroy refuses a locked array. If another owner's lock remains, this holder just
  // forgets the pointer and leaves the array to that owner.
  if (m_array->cLocks == 0) SafeArrayDestroy(m_array);
  m_array = nullptr;
  m_end = nullptr;
}

template <class T>
SafeArray<T> SafeArray<T>::Create(LONG lowerBound, ULONG count) {
  SafeArray result;
  result.m_array = SafeArrayCreateVectorEx(kType, lowerBound, count, nullptr);
  if (!result.m_array) throw std::bad_alloc();
  // result already owns the array here, so when the lock fails its destructor destroys the array.
  Check(Lock(result.m_array));
  result.m_end = result.Data() + count;
  return result;
}

template <class T>
SafeArray<T> SafeArray<T>::CopyOf(SAFEARRAY *source) {
  SafeArray result;
  if (!source) return result;
  // The copy is written straight into result, so if locking throws, the destructor still finds and
  // destroys it.
  ZEL::SafeArrayCopyLocked(&result.m_array, source);
  result.m_end = result.Data() + result.Count();
  return result;
}

template <class T>
void SafeArray<T>::Resize(ULONG capacity) {
  const ULONG used = Size();
  SAFEARRAY *fresh = SafeArrayCreateVectorEx(kType, 0, capacity, nullptr);
  if (!fresh) throw std::bad_alloc();
  HRESULT hr = Lock(fresh);
  if (FAILED(hr)) {
    SafeArrayDestroy(fresh);
    throw XZEL(hr);
  }
  T *data = static_cast<T *>(fresh->pvData);
  // Elements are copied while the old array is still locked and owned. Nothing in the holder
  // changes until the old array has been let go.
  for (ULONG i = 0; i < used && i < capacity; ++i) data[i] = Data()[i];
  // Let the old array go; when it cannot be, keep it and drop the new one.
  auto dropFresh = [&](HRESULT failure) {
    SafeArrayUnlock(fresh);
    SafeArrayDestroy(fresh);
    throw XZEL(failure);
  };
  if (m_array) {
    if (m_array->cLocks != 0) {
      hr = Unlock(m_array);
      if (FAILED(hr)) dropFresh(hr);
    }
    if (m_array->cLocks == 0) {
      hr = SafeArrayDestroy(m_array);
      if (FAILED(hr)) {
        // Takes back the lock released above, so the holder keeps its old array in the state it
        // had before the call.
        Lock(m_array);
        dropFresh(hr);
      }
    }
  }
  m_array = fresh;
  m_end = data + std::min(used, capacity);
}

template <class T>
void SafeArray<T>::Append(const T &value) {
  const ULONG used = Size();
  if (!m_array || used == Count()) {
    // With growth 2 a full array of 4 goes to 5; with growth 3 it would go to 12. The 64-bit
    // arithmetic lets the check below catch a capacity beyond 32 bits.
    ULONGLONG capacity = m_growth <= 2 ? ULONGLONG(used) + 1 : m_growth * used;
    // Multiplying by a size of 0 gives 0, which would leave no room for the new element.
    if (capacity == 0) capacity = 1;
    if (capacity > 0xFFFFFFFFull) throw std::bad_alloc();
    Resize(ULONG(capacity));
  }
  *m_end++ = value;
}

template <class T>
SafeArray<T> SafeArray<T>::FromVariant(const VARIANT &v) {
  SAFEARRAY *source = nullptr;
  if (v.vt == (VT_ARRAY | VT_VARIANT)) {
    source = v.parray;
  } else if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal &&
             v.pvarVal->vt == (VT_BYREF | VT_ARRAY | VT_VARIANT) && v.pvarVal->pparray) {
    source = *v.pvarVal->pparray;
  }
  if (!source) return SafeArray();
  if (SafeArrayGetDim(source) < 1) throw XZEL(DISP_E_BADINDEX);
  SAFEARRAY *copy = nullptr;
  // Elements are read from a private copy, so the caller's array is neither locked nor changed,
  // and the guard releases the copy even when a conversion throws.
  Check(SafeArrayCopy(source, &copy));
  struct CopyGuard {
    SAFEARRAY *a;
    bool locked = false;
    ~CopyGuard() {
      if (locked) SafeArrayUnlock(a);
      SafeArrayDestroy(a);
    }
  } guard{copy};
  Check(SafeArrayLock(copy));
  guard.locked = true;
  const ULONG count = copy->rgsabound[0].cElements;
  const LONG lower = copy->rgsabound[0].lLbound;
  SafeArray result = Create(lower, count);
  for (ULONG p = 0; p < count; ++p) {
    Temp element;
    // SafeArrayGetElement counts from the lower bound, result from 0: with lower bound 1 and three
    // elements, indices 1 to 3 fill result[0] to result[2].
    LONG index = lower + LONG(p);
    Check(SafeArrayGetElement(copy, &index, &element.v));
    if constexpr (std::is_same_v<T, float>) {
      result[p] = element.v.vt == VT_R4 ? element.v.fltVal : VariantToFloat(element.v);
    } else {
      result[p] = element.v.vt == VT_I4 ? element.v.lVal : VariantToLong(element.v);
    }
  }
  return result;
}

// These match the extern templates in the header. Another element type needs its own pair and its
// own branch in FromVariant, whose else branch converts to LONG.
template class SafeArray<float>;
template class SafeArray<LONG>;

RECT VariantToRect(const VARIANT &v) {
  SafeArray<LONG> a = SafeArray<LONG>::FromVariant(v);
  // An empty holder has a count of 0 and is rejected here too, before any element is read.
  // Elements after the fourth are ignored.
  if (a.Count() < 4) throw XZEL(E_INVALIDARG);
  return RECT{a[0], a[1], a[2], a[3]};
}

String RectToText(const RECT &r) {
  ClassicOStringStream out;
  out << u"{{" << r.left << u"," << r.top << u"," << r.right << u"," << r.bottom << u"}}";
  return out.str();
}

String GuidToText(const GUID &guid) {
  // 38 characters of a braced GUID and the terminating null.
  WCHAR buffer[39] = {};
  StringFromGUID2(guid, buffer, 39);
  return String(buffer);
}

String VEKIdToGuidText(DWORD id) {
  GUID guid{};
  if (IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get())
    if (FAILED(factory->GetGuidOfIdSpace(WORD(id >> 16), &guid))) guid = GUID{};
  ClassicOStringStream out;
  out << u"\"" << GuidToText(guid).c_str() << u"-" << ULONG(id & 0xFFFF) << u"\"";
  return out.str();
}

}  // namespace ZEL::Automation

namespace ZEL {

void SafeArrayCopyLocked(SAFEARRAY **field, SAFEARRAY *source) {
  *field = nullptr;
  const HRESULT copied = SafeArrayCopy(source, field);
  if (FAILED(copied)) {
    *field = nullptr;
    throw XZEL(copied);
  }
  const HRESULT locked = Automation::Lock(*field);
  if (FAILED(locked)) throw XZEL(locked);
}

bool HexTextToBytes(const String &text, std::string &bytes) {
  auto index = [](WCHAR c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  };
  const WCHAR *s = text.c_str();
  const ULONG n = text.Length();
  // Bytes gather in a local string, so a bad digit in a later pair leaves the caller's bytes
  // untouched.
  std::string out;
  out.reserve(n / 2);
  for (ULONG i = 0; i + 1 < n; i += 2) {
    const int hi = index(s[i]), lo = index(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // "A3" gives 10 and 3, hence 0xA3; "1AF" gives only 0x1A.
    out.push_back(char((hi << 4) | lo));
  }
  bytes += out;
  return true;
}

HRESULT SendById(VEKMessageSender &sender, DWORD id, DWORD flags) {
  CComPtr<IMessage> message;
  if (IVEKMessageMaker *maker = VEKMessageMaker::Get())
    maker->MakeMessage(id, flags, 0, nullptr, nullptr, &message.p);
  // The pointer decides, not the maker's HRESULT; this also covers having no maker.
  if (!message) return E_FAIL;
  return sender.SendMessage(sender.GetRawTarget(), message);
}

}  // namespace ZEL
