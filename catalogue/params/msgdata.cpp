#include "catalogue/params/msgdata.h"

namespace ZEL::catalogue_params {

namespace {

// A VARIANT cleared when it goes.
struct Changed {
  VARIANT v;
  Changed() { VariantInit(&v); }
  ~Changed() { VariantClear(&v); }
  Changed(const Changed &) = delete;
  Changed &operator=(const Changed &) = delete;
};

void ChangeTo(Changed &out, const VARIANT &v, VARTYPE type) {
  const HRESULT hr = VariantChangeTypeEx(&out.v, &v, Automation::kScriptLocale, 0, type);
  if (FAILED(hr)) throw XZEL(hr);
}

thread_local int t_reading = -1;

}  // namespace

void ReadingArgument(int position) { t_reading = position; }
int ArgumentBeingRead() { return t_reading; }

bool ArgumentToBool(const VARIANT &v) {
  if (v.vt == VT_BOOL) return v.boolVal != VARIANT_FALSE;
  Changed t;
  ChangeTo(t, v, VT_BOOL);
  return t.v.boolVal != VARIANT_FALSE;
}

double ArgumentToDouble(const VARIANT &v) {
  if (v.vt == VT_R8) return v.dblVal;
  Changed t;
  ChangeTo(t, v, VT_R8);
  return t.v.dblVal;
}

LONGLONG ArgumentToInt64(const VARIANT &v) {
  if (v.vt == VT_I8) return v.llVal;
  Changed t;
  ChangeTo(t, v, VT_I8);
  return t.v.llVal;
}

DWORD ArgumentToId(const VARIANT &v) {
  const String text = Automation::VariantAsText(v);
  // No id: the empty text, or zero ("ViewType - Unused. Can just be set to zero.").
  if (text.IsEmpty() || text == u"0") return 0;
  DWORD id = 0;
  IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
  if (!factory || factory->GetIdOfName(0, text.AsInterface(), &id) != S_OK)
    throw XZEL(E_INVALIDARG);
  return id;
}

namespace {
struct Copied {
  VARIANT v;
  explicit Copied(const VARIANT &from) {
    VariantInit(&v);
    const HRESULT hr = VariantCopy(&v, &from);
    if (FAILED(hr)) throw XZEL(hr);
  }
  ~Copied() { VariantClear(&v); }
  Copied(const Copied &) = delete;
  Copied &operator=(const Copied &) = delete;
};
}  // namespace

DWORD CopyVariantToULong(const VARIANT &v) {
  const Copied copy(v);
  return Automation::VariantToULong(copy.v);
}

HRESULT MakeBlockMessage(DWORD id, DWORD flags, ULONGLONG view, const void *record,
                         IMessage **message) {
  IVEKMessageMaker *maker = VEKMessageMaker::Get();
  if (!maker) return E_FAIL;
  const HRESULT hr = maker->MakeMessage(id, flags, view, nullptr, record, message);
  if (FAILED(hr)) {
    if (*message) (*message)->Release();
    *message = nullptr;
    return hr;
  }
  return *message ? hr : E_FAIL;
}

}  // namespace ZEL::catalogue_params
