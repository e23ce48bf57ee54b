/*
 * Turns automation arguments into the values CreateMessageFromArgs packs, and passes the packed
 * record to the message maker. A conversion that fails throws XZEL, which that builder catches and
 * returns as an HRESULT. The builder also notes each argument's position here before reading it,
 * so the position left behind after a throw names the argument that failed.
 */
#include "catalogue/params/msgdata.h"

#include <string>

#include "platform/com/atlbase.h"

namespace ZEL::catalogue_params {

namespace {

void ChangeTo(CComVariant &out, const VARIANT &v, VARTYPE type) {
  const HRESULT hr = VariantChangeTypeEx(&out, &v, Automation::kScriptLocale, 0, type);
  if (FAILED(hr)) throw XZEL(hr);
}

// A VariantCopy of from; XZEL with the HRESULT of a copy that fails.
void CopyTo(CComVariant &out, const VARIANT &from) {
  const HRESULT hr = out.Copy(&from);
  if (FAILED(hr)) throw XZEL(hr);
}

// Per thread; -1 while no argument is being read. A failed conversion leaves its position in place
// until the next build on the thread resets it.
thread_local int t_reading = -1;

}  // namespace

void ReadingArgument(int position) { t_reading = position; }
int ArgumentBeingRead() { return t_reading; }

bool ArgumentToBool(const VARIANT &v) {
  if (v.vt == VT_BOOL) return v.boolVal != VARIANT_FALSE;
  CComVariant t;
  ChangeTo(t, v, VT_BOOL);
  return t.boolVal != VARIANT_FALSE;
}

double ArgumentToDouble(const VARIANT &v) {
  if (v.vt == VT_R8) return v.dblVal;
  CComVariant t;
  ChangeTo(t, v, VT_R8);
  return t.dblVal;
}

LONGLONG ArgumentToInt64(const VARIANT &v) {
  if (v.vt == VT_I8) return v.llVal;
  CComVariant t;
  ChangeTo(t, v, VT_I8);
  return t.llVal;
}

namespace {
// The id the factory knows under a text; 0 for "" and "0"; E_INVALIDARG for another unknown.
DWORD IdOfText(const String &text) {
  // No id: the empty text, or zero ("ViewType - Unused. Can just be set to zero.").
  if (text.IsEmpty() || text == u"0") return 0;
  DWORD id = 0;
  IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
  // Only S_OK counts as found; another success code is treated as an unknown name too.
  if (!factory || factory->GetIdOfName(0, text.AsInterface(), &id) != S_OK)
    throw XZEL(E_INVALIDARG);
  return id;
}
}  // namespace

DWORD ArgumentToId(const VARIANT &v) { return IdOfText(Automation::VariantAsText(v)); }

ULONGLONG ArgumentToView(const VARIANT &v) {
  const String whole = Automation::VariantAsText(v);
  const std::u16string text = whole.ToStdWString();
  const size_t hash = text.rfind(u'#');
  // At most ten digits, so stoull below cannot overflow; a longer run leaves the text to be looked
  // up whole.
  const bool numbered = hash != std::u16string::npos && hash + 1 < text.size() &&
                        text.size() - hash - 1 <= 10 &&
                        text.find_first_not_of(u"0123456789", hash + 1) == std::u16string::npos;
  IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
  DWORD id = 0;
  // The whole text is tried first, so a registered name that itself ends in "#3" keeps its meaning
  // and gets view number 1.
  if (!numbered || (factory && factory->GetIdOfName(0, whole.AsInterface(), &id) == S_OK))
    return ULONGLONG(IdOfText(whole)) | (ULONGLONG(1) << 32);
  const ULONGLONG number = std::stoull(std::string(text.begin() + long(hash + 1), text.end()));
  // Ten digits can still exceed 32 bits: 4294967296 is refused rather than spilling out of the
  // high half.
  if (number > 0xFFFFFFFFull) throw XZEL(E_INVALIDARG);
  return ULONGLONG(IdOfText(String::FromStdWString(text.substr(0, hash)))) | (number << 32);
}

String ViewArgumentText(ULONGLONG view) {
  const String name = Automation::VEKIdToText(VEKId(DWORD(view)));
  const DWORD number = DWORD(view >> 32);
  if (number == 0 || number == 1 || name.length() < 2) return name;
  Automation::ClassicOStringStream suffix;
  suffix << u'#' << ULONG(number);
  std::u16string text = name.ToStdWString();
  // Inserted before the closing quote: "Trevo View" with number 3 becomes "Trevo View#3", which
  // ArgumentToView splits again.
  text.insert(text.size() - 1, suffix.str().ToStdWString());
  return String::FromStdWString(text);
}

DWORD CopyVariantToULong(const VARIANT &v) {
  CComVariant copy;
  CopyTo(copy, v);
  return Automation::VariantToULong(copy);
}

ULONGLONG CopyVariantToView(const VARIANT &v) {
  CComVariant copy;
  CopyTo(copy, v);
  return ArgumentToView(copy);
}

HRESULT MakeBlockMessage(DWORD id, DWORD flags, ULONGLONG view, const void *record,
                         IMessage **message) {
  IVEKMessageMaker *maker = VEKMessageMaker::Get();
  if (!maker) return E_FAIL;
  const HRESULT hr = maker->MakeMessage(id, flags, view, nullptr, record, message);
  // Whatever the maker left in *message is released, so the caller must pass it in as null.
  if (FAILED(hr)) {
    if (*message) (*message)->Release();
    *message = nullptr;
    return hr;
  }
  // Success without a message becomes E_FAIL, so a success code guarantees a non-null message.
  return *message ? hr : E_FAIL;
}

}  // namespace ZEL::catalogue_params
