// Conversions of script command arguments: VARIANTs to values with the fixed locale 1033,
// texts to ids and persisted objects, arrays of numbers, rectangles, GUIDs and ids as text,
// hexadecimal text to bytes, and the sending of a message by id.
//
// Failures throw XZEL with the HRESULT of the failing call; class objects turn them into
// their answer. Threads: any thread for the pure conversions; the message factory, class
// registry and sender as their own rules say.
#pragma once

#include <string>
#include <type_traits>

#include "messages/script/scripttext.h"
#include "platform/com/atlbase.h"
#include "platform/com/oleauto.h"
#include "utility/xzel.h"

class VEKMessageSender;

namespace ZEL::Automation {

inline constexpr LCID kScriptLocale = 1033;

float VariantToFloat(const VARIANT &v);
LONG VariantToLong(const VARIANT &v);
// A VT_UI4 is taken as it is.
DWORD VariantToULong(const VARIANT &v);
// A VT_BSTR is copied, others are converted.
String VariantAsText(const VARIANT &v);
String VariantToString(const VARIANT &v);
// As VariantToString, on a copy of v.
String VariantCopyToString(const VARIANT &v);
// The id the message factory registered under v's text; 0 when none.
DWORD VariantToVEKId(const VARIANT &v);

// The largest persisted image the "0x" form reads, in bytes.
inline constexpr size_t kMaxPersistImage = 1u << 20;
// Null for an empty text. "0x<hex>": one object read from the image (a header first), null
// when none comes or it lacks IPersistObject; hex that is not upper-case digits, or an image
// above kMaxPersistImage, throws E_INVALIDARG. "<class name> <settings text>" (or one word
// for both): an instance of the named class that answers IInitFromText and IPersistObject,
// given the settings text; any failure there throws E_INVALIDARG. A VT_BYREF | VT_VARIANT is
// followed; any other type than VT_BSTR throws E_INVALIDARG. The result carries a reference.
CComPtr<IPersistObject> VariantToPersistObject(const VARIANT &v);
// The text forms of VariantToPersistObject, on a text.
CComPtr<IPersistObject> TextToPersistObject(const String &text);

// A locked one-dimensional SAFEARRAY of float (VT_R4) or LONG (VT_I4), owned, with the
// elements in use from the data pointer up to End().
//
// The holder keeps one lock on its array; releasing it unlocks once and destroys the array
// only when no lock is left (another owner's locks keep it alive). Failures of the SAFEARRAY
// calls throw XZEL with their HRESULT; an array that cannot be made throws std::bad_alloc.
template <class T>
class SafeArray {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, LONG>, "float or LONG");

 public:
  static constexpr VARTYPE kType = std::is_same_v<T, float> ? VT_R4 : VT_I4;

  SafeArray() = default;
  SafeArray(SafeArray &&other) noexcept
      : m_array(other.m_array), m_growth(other.m_growth), m_end(other.m_end) {
    other.m_array = nullptr;
    other.m_end = nullptr;
  }
  SafeArray &operator=(SafeArray &&other) noexcept;
  SafeArray(const SafeArray &) = delete;
  SafeArray &operator=(const SafeArray &) = delete;
  ~SafeArray() { Destroy(); }

  // A new locked vector of count zero elements, all of them in use; std::bad_alloc when it
  // cannot be made, XZEL when it cannot be locked (the unlocked array is destroyed).
  static SafeArray Create(LONG lowerBound, ULONG count);
  // The array of a VT_ARRAY | VT_VARIANT, or of the VT_BYREF | VT_ARRAY | VT_VARIANT that a
  // VT_BYREF | VT_VARIANT refers to; any other VARIANT gives an empty holder. Elements are
  // read from the array's lower bound on and converted with locale 1033; the result keeps
  // the lower bound.
  static SafeArray FromVariant(const VARIANT &v);
  // A holder of a locked copy of source (null: an empty holder), every element in use.
  static SafeArray CopyOf(SAFEARRAY *source);

  bool IsEmpty() const { return !m_array; }
  SAFEARRAY *Get() const { return m_array; }
  // The capacity: the array's element count.
  ULONG Count() const { return m_array ? m_array->rgsabound[0].cElements : 0; }
  // The elements in use.
  ULONG Size() const { return m_array ? ULONG(m_end - Data()) : 0; }
  LONG LowerBound() const { return m_array ? m_array->rgsabound[0].lLbound : 0; }
  T *Data() const { return m_array ? static_cast<T *>(m_array->pvData) : nullptr; }
  T *End() const { return m_end; }
  T &operator[](ULONG i) const { return Data()[i]; }
  ULONGLONG Growth() const { return m_growth; }

  // A new array of capacity (larger than Size()) holding the elements in use, lower bound 0.
  // When the old array cannot be let go, the holder keeps it and the new one is destroyed.
  void Resize(ULONG capacity);
  // Appends value at End(), growing a missing or full array first: by one element when the
  // growth setting is 2 or less, else to growth times the size.
  void Append(const T &value);

 private:
  void Destroy();
  SAFEARRAY *m_array = nullptr;
  ULONGLONG m_growth = 2;
  T *m_end = nullptr;
};

extern template class SafeArray<float>;
extern template class SafeArray<LONG>;

// SafeArrayLock, and SafeArrayUnlock of an array being replaced, for the holders; tests may
// replace them to make them fail (null restores the real call).
using SafeArrayLockFn = HRESULT (*)(SAFEARRAY *);
void SetSafeArrayLockForTesting(SafeArrayLockFn lock, SafeArrayLockFn unlock = nullptr);

// Elements 0 to 3 of an array of integers as left, top, right and bottom; an array of
// fewer than four elements (or none) throws E_INVALIDARG.
RECT VariantToRect(const VARIANT &v);
// "{{l,t,r,b}}".
String RectToText(const RECT &r);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
String GuidToText(const GUID &guid);
// "\"{GUID}-n\"": the GUID of the id's space (zero when none) and its low 16 bits.
String VEKIdToGuidText(DWORD id);

}  // namespace ZEL::Automation

namespace ZEL {

// A locked copy of source (not null) into *field, set to null first: XZEL when the copy or
// its lock fails; a copy whose lock failed stays in *field, for its owner to destroy.
void SafeArrayCopyLocked(SAFEARRAY **field, SAFEARRAY *source);

// Appends a byte per pair of upper-case hexadecimal digits from the start (a single
// trailing character is ignored). False, and bytes left as they were, when a character of a
// pair is not one of "0123456789ABCDEF".
bool HexTextToBytes(const String &text, std::string &bytes);

// A message of id and flags from the message maker, sent to the sender's target; the send's
// HRESULT (E_FAIL when no message is made).
HRESULT SendById(VEKMessageSender &sender, DWORD id, DWORD flags);

}  // namespace ZEL

// The settings-text face of objects that scripts create from a class name and a text.
using IInitFromText = IPersistObjectText;
inline constexpr const IID &IID_IInitFromText = IID_IPersistObjectText;
