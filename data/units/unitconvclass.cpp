// The units conversion class object and its sharing cache.
//
// Lock rule: the cache is a concurrent hash map keyed by definition; every insert, erase
// and count test that decides whether a registered conversion may be handed out, changed
// in place or deleted is made while holding that entry's write lock (a map accessor). A
// conversion whose count has reached 0 is never handed out again: a Commit that meets it
// takes its entry away and registers the newcomer, and the dying conversion's Dispose then
// finds itself unregistered and deletes it. So each conversion is disposed of exactly once.
#include <limits>
#include <mutex>

#include <oneapi/tbb/concurrent_hash_map.h>

#include "data/units/unitsconv.h"
#include "data/units/unitsinternal.h"
#include "framework/vekids.h"
#include "storage/persist.h"

using ZEL::String;

namespace UnitConvert {

namespace {

struct RepHashCompare {
  static size_t hash(const UnitConvRep *r) { return r->data.Hash(); }
  static bool equal(const UnitConvRep *a, const UnitConvRep *b) { return a->data.IsEqual(b->data); }
};

using Cache = tbb::concurrent_hash_map<UnitConvRep *, UnitConvRep *, RepHashCompare>;

// Outlives every static holder of a conversion.
Cache &TheCache() {
  static Cache *cache = new Cache;
  return *cache;
}

UnitConvRep *DefaultRep();

}  // namespace

class ClassObject::DefaultUnitsRep final : public UnitConvRep {};

namespace {

UnitConvRep *DefaultRep() {
  static ClassObject::DefaultUnitsRep *rep =
      new ClassObject::DefaultUnitsRep;  // its one reference is never released
  return rep;
}

// Registers c, which the caller holds; the registered equal conversion with one reference
// for the caller. With release the caller's reference to an unregistered c is released,
// otherwise c (held by nobody else) is deleted.
UnitConvRep *Commit(UnitConvRep *c, bool release) {
  Cache &cache = TheCache();
  for (;;) {
    Cache::accessor acc;
    if (cache.insert(acc, c)) {
      acc->second = c;
      return c;
    }
    UnitConvRep *e = acc->second;
    if (e == c) return c;
    if (e->TryAddRef()) {
      acc.release();
      if (release)
        c->Release();
      else
        delete c;
      return e;
    }
    // e is being disposed of: its entry goes, and c takes its place on the next pass.
    cache.erase(acc);
  }
}

// Makes *c the caller's own: when the caller is the only holder, takes it out of the cache
// to be changed in place; otherwise replaces it by a private copy.
void TakeForChange(UnitConvRep *&c) {
  {
    Cache::accessor acc;
    bool found = TheCache().find(acc, c);
    if (c->Count() == 1) {
      if (found && acc->second == c) TheCache().erase(acc);
      return;
    }
  }
  UnitConvRep *copy = new UnitConvRep(c->data);
  c->Release();
  c = copy;
}

String Text(IZELString *s) { return s ? ZEL::StringOf(s) : String(); }

const UnitScaleInfo kNeutralScale = {
    1, 0, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 2, 1, 0};

template <class Change>
HRESULT ChangeConversion(IUnitsConversion **inout, Change &&change) {
  if (!inout) return E_INVALIDARG;
  UnitConvRep *c = UnitConvRep::Of(*inout);
  if (!c) return E_INVALIDARG;
  return qv::ComBoundary([&] {
    TakeForChange(c);
    *inout = c;  // the caller's reference, while the change runs
    HRESULT hr = change(c->data);
    *inout = Commit(c, false);
    return hr;
  });
}

}  // namespace

ClassObject &ClassObject::Instance() {
  static ClassObject object;
  return object;
}

HRESULT ClassObject::Register(IVEKClassRegistry *registry) {
  if (!registry) registry = ZEL::PersistClassRegistry();
  if (!registry) return E_FAIL;
  return registry->RegisterClassObject(static_cast<IVEKClassObject *>(&Instance()));
}

DWORD ClassObject::ClassId() {
  static std::atomic<WORD> space{0};
  return DWORD(ZEL::CachedIdSpace(space, GUID_VEKSpaceC783D4E3)) << 16;
}

size_t ClassObject::CachedCount() { return TheCache().size(); }

IUnitsConversionClass *GetClassObject() {
  static std::mutex lock;
  static IUnitsConversionClass *kept = nullptr;
  std::lock_guard guard(lock);
  if (kept) return kept;
  IVEKClassRegistry *registry = ZEL::PersistClassRegistry();
  DWORD id = ClassObject::ClassId();
  IUnitsConversionClass *found = nullptr;
  if (registry && id &&
      SUCCEEDED(registry->GetClassObject(id, IID_IUnitsConversionClass,
                                         reinterpret_cast<void **>(&found))) &&
      found) {
    found->Release();  // the class object is static
    kept = found;
  } else {
    // Until start-up registers the static class objects, the process's own one serves.
    kept = &ClassObject::Instance();
  }
  return kept;
}

STDMETHODIMP ClassObject::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IVEKClassObject, IUnitsConversionClass>(this, iid, object);
}

STDMETHODIMP ClassObject::GetClassId(DWORD *classId) {
  if (!classId) return E_POINTER;
  *classId = ClassId();
  return S_OK;
}

STDMETHODIMP ClassObject::GetGuid(const GUID **guid) {
  if (!guid) return E_POINTER;
  *guid = &kClassGuid;
  return S_OK;
}

STDMETHODIMP ClassObject::GetName(IZELString **name) {
  if (!name) return E_POINTER;
  static const String kName(u"Units");
  kName.GetInterface(name);
  return S_OK;
}

STDMETHODIMP ClassObject::IsOtherGuid(const GUID *guid) {
  return guid && *guid == kClassGuid ? S_OK : S_FALSE;
}

STDMETHODIMP ClassObject::Create(int, const UnitScaleInfo *base, IZELString *baseUnit,
                                 const UserScaleInfo *user, IZELString *userUnit,
                                 IUnitsConversion **out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return qv::ComBoundary([&] {
    auto *rep = new UnitConvRep(
        UnitConvData(base ? *base : kNeutralScale, Text(baseUnit), user, Text(userUnit)));
    *out = Commit(rep, false);
    return kUnitConvRepSize;
  });
}

STDMETHODIMP ClassObject::CreateFromCalibration(
    int flags, const UnitScaleInfo *base, IZELString *baseUnit, IZELString *raw1, IZELString *raw2,
    IZELString *user1, IZELString *user2, IZELString *userUnit, int userPrefixIndex,
    int userDecimals, INT16 deltaMode, IUnitsConversion **out, IZELString **message,
    IZELString **caption, int *failureFlags) {
  if (out) *out = nullptr;
  if (message) *message = nullptr;
  if (caption) *caption = nullptr;
  if (failureFlags) *failureFlags = 0;
  if (!out) return E_INVALIDARG;
  return qv::ComBoundary([&]() -> HRESULT {
    try {
      auto *rep = new UnitConvRep(UnitConvData(
          DWORD(flags), base ? *base : kNeutralScale, Text(baseUnit), Text(raw1), Text(raw2),
          Text(user1), Text(user2), Text(userUnit), userPrefixIndex, userDecimals, deltaMode != 0));
      *out = Commit(rep, false);
      return S_OK;
    } catch (const XUnitsErr &e) {
      if (message) e.GetDescription().GetInterface(message);
      if (caption) e.caption.GetInterface(caption);
      if (failureFlags) *failureFlags = int(e.failure);
      return e.result;
    }
  });
}

STDMETHODIMP ClassObject::CreateExact(DWORD tag, const UnitScaleInfo *base, IZELString *baseUnit,
                                      const UserScaleInfo *user, IZELString *userUnit,
                                      IZELString *raw1, IZELString *raw2, IZELString *user1,
                                      IZELString *user2, INT16 deltaMode, IUnitsConversion **out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return qv::ComBoundary([&] {
    UnitConvData d(base ? *base : kNeutralScale, Text(baseUnit), user, Text(userUnit));
    d.tag = tag;
    d.raw1 = Text(raw1);
    d.raw2 = Text(raw2);
    d.user1 = Text(user1);
    d.user2 = Text(user2);
    d.deltaMode = deltaMode ? 1 : 0;
    *out = Commit(new UnitConvRep(d), false);
    return kUnitConvRepSize;
  });
}

STDMETHODIMP ClassObject::SetBaseScale(int, const UnitScaleInfo *base, IZELString *baseUnit,
                                       IUnitsConversion **inout) {
  if (!base) return E_INVALIDARG;
  return ChangeConversion(inout, [&](UnitConvData &d) {
    d.SetBase(*base, Text(baseUnit));
    return S_OK;
  });
}

STDMETHODIMP ClassObject::CopyBaseFrom(int, IUnitsConversion *source, IUnitsConversion **inout) {
  if (!inout || !*inout || *inout == source) return S_OK;
  UnitConvRep *s = UnitConvRep::Of(source);
  if (!s) return E_INVALIDARG;
  return ChangeConversion(inout, [&](UnitConvData &d) {
    bool same = d.base.unit.unit == s->data.base.unit.unit;
    d.base = s->data.base;
    return same ? S_OK : E_FAIL;
  });
}

STDMETHODIMP ClassObject::CopyUserFrom(int, IUnitsConversion *source, IUnitsConversion **inout) {
  if (!inout || !*inout || *inout == source) return S_OK;
  UnitConvRep *s = UnitConvRep::Of(source);
  if (!s) return E_INVALIDARG;
  return ChangeConversion(
      inout, [&](UnitConvData &d) { return d.CopyUserFrom(s->data) ? S_OK : S_FALSE; });
}

STDMETHODIMP ClassObject::SetDeltaMode(int, INT16 flag, IUnitsConversion **inout) {
  return ChangeConversion(inout, [&](UnitConvData &d) {
    d.deltaMode = flag ? 1 : 0;
    return S_OK;
  });
}

STDMETHODIMP ClassObject::SetUserEnabled(int, INT16 flag, IUnitsConversion **inout) {
  return ChangeConversion(inout, [&](UnitConvData &d) {
    d.userEnabled = flag ? -1 : 0;
    return S_OK;
  });
}

STDMETHODIMP ClassObject::GetDefault(IUnitsConversion **out) {
  if (!out) return E_INVALIDARG;
  UnitConvRep *d = DefaultRep();
  d->AddRef();
  *out = d;
  return kUnitConvRepSize;
}

STDMETHODIMP ClassObject::Intern(IUnitsConversion **inout) {
  if (!inout) return E_INVALIDARG;
  UnitConvRep *c = UnitConvRep::Of(*inout);
  if (!c) return E_INVALIDARG;
  return qv::ComBoundary([&] {
    *inout = Commit(c, true);
    return kUnitConvRepSize;
  });
}

STDMETHODIMP ClassObject::ReadBody(ZEL::BinIStream *in, IUnitsConversion **inout) {
  if (!in || !inout) return E_INVALIDARG;
  return qv::ComBoundary([&] {
    UnitConvData d;
    d.Read(*in);
    // A body cut short is neither registered nor handed out; the stream keeps its state.
    if (!in->Good()) return kUnitConvRepSize;
    UnitConvRep *rep = Commit(new UnitConvRep(d), false);
    if (*inout) (*inout)->Release();
    *inout = rep;
    return kUnitConvRepSize;
  });
}

STDMETHODIMP ClassObject::WriteBody(ZEL::BinOStream *out, IUnitsConversion *conversion) {
  UnitConvRep *c = UnitConvRep::Of(conversion);
  if (!out || !c) return E_INVALIDARG;
  return qv::ComBoundary([&] {
    c->data.Write(*out);
    return out->Status();
  });
}

STDMETHODIMP ClassObject::Dispose(IUnitsConversion *conversion) {
  UnitConvRep *c = UnitConvRep::Of(conversion);
  if (!c || c->Count() != 0) return S_OK;
  {
    Cache::accessor acc;
    if (TheCache().find(acc, c) && acc->second == c) {
      if (c->Count() == 0) {
        TheCache().erase(acc);
        acc.release();
        delete c;
      }
      return S_OK;
    }
  }
  // Not registered (dropped by Intern, or displaced while it was dying): nobody reaches it.
  delete c;
  return S_OK;
}

STDMETHODIMP ClassObject::IsCached(IUnitsConversion *conversion) {
  UnitConvRep *c = UnitConvRep::Of(conversion);
  if (!c) return E_INVALIDARG;
  Cache::const_accessor acc;
  return TheCache().find(acc, c) ? S_OK : S_FALSE;
}

STDMETHODIMP ClassObject::CreateUnitName(int prefixIndex, IZELString *name, int unitFlag,
                                         IUnitName **out) {
  if (out) *out = nullptr;
  if (!out || !name) return E_INVALIDARG;
  return qv::ComBoundary([&] {
    auto *entry = new ZEL::UnitEntry(unitFlag ? 1 : 0, prefixIndex, ZEL::StringOf(name));
    entry->AddRef();
    *out = entry;
    return S_OK;
  });
}

}  // namespace UnitConvert

UnitConvRep *UnitConvRep::GetDefaultPtr() {
  static UnitConvRep *const rep = [] {
    IUnitsConversion *c = nullptr;
    IUnitsConversionClass *cls = UnitConvert::GetClassObject();
    HRESULT hr = cls ? cls->GetDefault(&c) : E_FAIL;
    if (hr != kUnitConvRepSize || !Of(c)) {
      if (c) c->Release();
      throw XZEL(String(u"Units size mismatch in UnitConvRep::GetDefaultPtr()"),
                 kErrUnitsSizeMismatch);
    }
    UnitConvRep *r = Of(c);
    c->Release();  // the default conversion keeps its own reference
    return r;
  }();
  return rep;
}
