// The shared conversion object's interface, and the handle with its stream form.
#include "data/units/unitsconv.h"
#include "data/units/unitsinternal.h"
#include "utility/text/numtext.h"

using ZEL::String;

namespace {

// For texts the definition already holds; those that must be built go through TextOut.
HRESULT PutText(const String &text, IZELString **out) {
  if (!out) return E_POINTER;
  text.GetInterface(out);
  return S_OK;
}

template <class F>
HRESULT TextOut(IZELString **out, F &&make) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The text is built inside the boundary, since that can throw and an exception must not cross a
  // COM method. The output was cleared before, so a failure leaves null there.
  return qv::ComBoundary([&] {
    make().GetInterface(out);
    return S_OK;
  });
}

}  // namespace

// --- UnitConvRep --------------------------------------------------------------------------

UnitConvRep *UnitConvRep::Of(IUnknown *conversion) {
  // Gives null for a null pointer and for an object of another implementation. The result carries
  // no reference of its own, so a caller that keeps it must call AddRef.
  if (!conversion) return nullptr;
  void *p = nullptr;
  if (FAILED(conversion->QueryInterface(IID_UnitConvRepIdentity, &p))) return nullptr;
  // The cast is valid because QueryInterface stored a UnitConvRep pointer, not an interface
  // pointer, for this identifier.
  return static_cast<UnitConvRep *>(p);
}

STDMETHODIMP UnitConvRep::QueryInterface(REFIID iid, void **object) {
  // The identity query hands out the object itself, uncounted.
  if (object && iid == IID_UnitConvRepIdentity) {
    *object = this;
    return S_OK;
  }
  return qv::QueryInterfaceList<IUnitsConversion>(this, iid, object);
}

STDMETHODIMP_(ULONG) UnitConvRep::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) UnitConvRep::Release() { return m_refs.Release(this); }

// Disposal is left to the class object, so it fails when there is none.
STDMETHODIMP UnitConvRep::Dispose() {
  IUnitsConversionClass *cls = UnitConvert::GetClassObject();
  if (!cls) return E_FAIL;
  return cls->Dispose(this);
}

STDMETHODIMP UnitConvRep::GetScaleAndOffset(DWORD flags, double *scaleAndOffset) {
  // The caller provides room for two doubles: scale first, then offset.
  if (!scaleAndOffset) return E_FAIL;
  data.GetScaleAndOffset(flags, scaleAndOffset);
  return S_OK;
}

STDMETHODIMP UnitConvRep::GetUnitText(DWORD flags, IZELString **text) {
  return PutText(data.UnitText(flags), text);
}

STDMETHODIMP UnitConvRep::Convert(DWORD flags, double raw, double *value) {
  if (!value) return E_POINTER;
  *value = data.Convert(flags, raw);
  return S_OK;
}

STDMETHODIMP UnitConvRep::FormatValue(DWORD flags, double raw, IZELString **text) {
  return TextOut(text, [&] { return data.FormatValue(flags, raw); });
}

STDMETHODIMP UnitConvRep::FormatDifference(DWORD flags, double a, double b, IZELString **text) {
  return TextOut(text, [&] { return data.FormatDifference(flags, a, b); });
}

STDMETHODIMP UnitConvRep::FormatValueWithUnit(DWORD flags, double raw, IZELString **text) {
  return TextOut(text, [&] { return data.FormatValueWithUnit(flags, raw); });
}

STDMETHODIMP UnitConvRep::FormatDifferenceWithUnit(DWORD flags, double a, double b,
                                                   IZELString **text) {
  return TextOut(text, [&] { return data.FormatDifferenceWithUnit(flags, a, b); });
}

STDMETHODIMP UnitConvRep::FormatValueWithUnitFixed(DWORD flags, double raw, INT32 decimals,
                                                   IZELString **text) {
  return TextOut(text, [&] { return data.FormatValueWithUnitFixed(flags, raw, decimals); });
}

STDMETHODIMP UnitConvRep::FormatDifferenceWithUnitFixed(DWORD flags, double a, double b,
                                                        INT32 decimals, IZELString **text) {
  return TextOut(text, [&] { return data.FormatDifferenceWithUnitFixed(flags, a, b, decimals); });
}

STDMETHODIMP UnitConvRep::GetDecimals(INT32 *decimals) {
  // There are no flags here: an enabled user scale alone decides which decimals count.
  if (!decimals) return E_POINTER;
  *decimals = data.userEnabled ? data.userDecimals : data.base.decimals;
  return S_OK;
}

STDMETHODIMP UnitConvRep::GetDefinition(UnitScaleInfo *base, IZELString **baseUnit,
                                        UserScaleInfo *user, IZELString **userUnit) {
  // Each of the four outputs may be null and is then skipped.
  data.GetDefinition(base, user);
  if (baseUnit) data.base.unit.unit.GetInterface(baseUnit);
  if (userUnit) data.userUnit.unit.GetInterface(userUnit);
  return S_OK;
}

STDMETHODIMP UnitConvRep::GetRange(DWORD flags, double *maximum, double *minimum) {
  // Without a unit flag the raw limits are returned. Converted limits are not reordered: a slope
  // of -2 with no offset turns a raw maximum of 10 into -20.
  bool converted = flags & (kUnitsConvUnits | kUnitsConvPrefixed);
  if (maximum)
    *maximum = converted ? data.Convert(flags, data.base.rangeMax) : double(data.base.rangeMax);
  if (minimum)
    *minimum = converted ? data.Convert(flags, data.base.rangeMin) : double(data.base.rangeMin);
  return S_OK;
}

STDMETHODIMP UnitConvRep::GetPrefixFactor(double *factor) {
  if (!factor) return E_FAIL;
  // The output is a pair like that of GetScaleAndOffset: the factor, then an offset that is always
  // 0.
  factor[0] =
      ZEL::SIPrefixIndexFactor(data.userEnabled ? data.userPrefixIndex : data.base.prefixIndex);
  factor[1] = 0;
  return S_OK;
}

STDMETHODIMP UnitConvRep::GetCalibrationTexts(IZELString **raw1, IZELString **user1,
                                              IZELString **raw2, IZELString **user2,
                                              INT16 *deltaMode) {
  if (raw1) data.raw1.GetInterface(raw1);
  if (user1) data.user1.GetInterface(user1);
  if (raw2) data.raw2.GetInterface(raw2);
  if (user2) data.user2.GetInterface(user2);
  if (deltaMode) *deltaMode = data.deltaMode;
  // S_FALSE tells that the user scale is disabled; the texts have been handed out all the same.
  return data.userEnabled ? S_OK : S_FALSE;
}

STDMETHODIMP UnitConvRep::IsUserEnabled(INT16 *enabled) {
  if (enabled) *enabled = data.userEnabled ? -1 : 0;
  return data.userEnabled ? S_OK : S_FALSE;
}

STDMETHODIMP UnitConvRep::GetUnitName(DWORD flags, IUnitName **name) {
  if (!name) return E_INVALIDARG;
  *name = nullptr;
  return qv::ComBoundary([&] {
    bool user = data.UserInForce(flags);
    auto *entry = user ? new ZEL::UnitEntry(data.userUnitFlag ? 1 : 0, data.userPrefixIndex,
                                            data.userUnit.unit)
                       : new ZEL::UnitEntry(data.base.unitFlag ? 1 : 0, data.base.prefixIndex,
                                            data.base.unit.unit);
    // This reference passes to the caller, who has to release it.
    entry->AddRef();
    *name = entry;
    return S_OK;
  });
}

STDMETHODIMP UnitConvRep::GetCalibrationValues(DWORD flags, double *raw1, double *user1,
                                               double *raw2, double *user2, INT16 *deltaMode) {
  return qv::ComBoundary([&]() -> HRESULT {
    // Order here is raw1, raw2, user1, user2, while the parameters alternate raw and user; keep
    // this in mind when matching indexes.
    double v[4] = {};
    HRESULT hr =
        data.ParseCalibration(data.deltaMode != 0, data.raw1, data.raw2, data.user1, data.user2,
                              &v[0], &v[1], &v[2], &v[3], nullptr, nullptr, nullptr, flags);
    // Any nonzero code, not just a failure, ends the call before an output is written.
    if (hr != 0) return hr;
    if (flags & kUnitsConvPrefixed) {
      // Raw points take the base prefix and user points the user prefix, as each pair is in its
      // own unit.
      double fb = ZEL::SIPrefixIndexFactor(data.base.prefixIndex);
      double fu = ZEL::SIPrefixIndexFactor(data.userPrefixIndex);
      v[0] *= fb;
      v[1] *= fb;
      v[2] *= fu;
      v[3] *= fu;
    }
    if (raw1) *raw1 = v[0];
    if (raw2) *raw2 = v[1];
    if (user1) *user1 = v[2];
    if (user2) *user2 = v[3];
    if (deltaMode) *deltaMode = data.deltaMode;
    // The values 0 and 1 are S_OK and S_FALSE, with the same meaning as in GetCalibrationTexts.
    return data.userEnabled ? 0 : 1;
  });
}

// --- UnitConvHandle -----------------------------------------------------------------------

namespace {

[[noreturn]] void ThrowBindMismatch() {
  throw XZEL(String(u"Units size mismatch in UnitConvHandle::Bind()"), kErrUnitsSizeMismatch);
}

IUnitsConversionClass &ClassOrThrow() {
  IUnitsConversionClass *cls = UnitConvert::GetClassObject();
  if (!cls) throw XZEL(E_FAIL);
  return *cls;
}

}  // namespace

// Copies share one conversion object; only its count changes.
UnitConvHandle::UnitConvHandle(const UnitConvHandle &other) : m_p(other.m_p) {
  if (m_p) m_p->AddRef();
}

UnitConvHandle &UnitConvHandle::operator=(const UnitConvHandle &other) {
  // The new reference is taken before the old one is released, so assigning a handle to itself
  // cannot destroy the object in between.
  if (other.m_p) other.m_p->AddRef();
  IUnitsConversion *old = m_p;
  m_p = other.m_p;
  if (old) old->Release();
  return *this;
}

UnitConvHandle::~UnitConvHandle() {
  if (m_p) m_p->Release();
}

// Needs a bound handle whose object is a UnitConvRep; the cast checks neither.
const UnitConvData &UnitConvHandle::Data() const { return static_cast<UnitConvRep *>(m_p)->data; }

// Takes over a reference the caller already owns, so there is no AddRef here. If p is the object
// already held, the release drops the surplus reference.
void UnitConvHandle::Adopt(IUnitsConversion *p) {
  IUnitsConversion *old = m_p;
  m_p = p;
  if (old) old->Release();
}

void UnitConvHandle::InitDefault(UnitConvHandle &h) {
  // A handle that is already bound is left alone; an empty one gets its own reference to the
  // shared default.
  if (h.m_p) return;
  UnitConvRep *d = UnitConvRep::GetDefaultPtr();
  d->AddRef();
  h.m_p = d;
}

void UnitConvHandle::Bind(UnitConvHandle &h, const UnitScaleInfo &base, const String &baseUnit,
                          const UserScaleInfo *user, const String &userUnit) {
  IUnitsConversion *p = nullptr;
  HRESULT hr =
      ClassOrThrow().Create(0, &base, baseUnit.AsInterface(), user, userUnit.AsInterface(), &p);
  // As in CreateConversion, the object size means success. Adopt comes last, so h keeps its former
  // conversion if this throws.
  if (hr != kUnitConvRepSize) {
    if (p) p->Release();
    if (FAILED(hr)) throw XZEL(hr);
    ThrowBindMismatch();
  }
  h.Adopt(p);
}

void UnitConvHandle::BindConversion(UnitConvHandle &h, IUnitsConversion *p) {
  // A null conversion leaves the handle as it is.
  if (!p) return;
  p->AddRef();
  // Intern receives the address and may put another object there, so p has to be used afresh after
  // the call.
  HRESULT hr = ClassOrThrow().Intern(&p);
  if (hr != kUnitConvRepSize) {
    if (FAILED(hr)) {
      p->Release();
      throw XZEL(hr);
    }
    ThrowBindMismatch();
  }
  h.Adopt(p);
}

void UnitConvHandle::Write(const UnitConvHandle &h, ZEL::BinOStream &out) {
  // An empty handle is written as the default conversion, through this local one so that h stays
  // empty. It must live until the body is written.
  UnitConvHandle def;
  if (!h.m_p) InitDefault(def);
  IUnitsConversion *p = h.m_p ? h.m_p : def.m_p;
  ZEL::SaveHandleMap &map = out.HandleMap();
  DWORD n = map.Find(p);
  // Zero means the object is not yet in the map. Otherwise its number is enough, and sharing
  // survives saving and loading.
  if (n) {
    out.PutLong(n);
    return;
  }
  n = map.Add(p);
  // The top bit announces that a body follows: an object numbered 3 is written as 0x80000003 with
  // its body the first time and as plain 3 afterwards.
  out.PutLong(n | 0x80000000u);
  HRESULT hr = ClassOrThrow().WriteBody(&out, p);
  if (FAILED(hr) && hr != E_FAIL) throw XZEL(hr);
}

void UnitConvHandle::Read(UnitConvHandle &h, ZEL::BinIStream &in) {
  ZEL::LoadHandleArray &array = in.HandleArray();
  DWORD n = in.GetLong();
  if (!in.Good()) return;
  // Outside format 1, 0 stands for the default conversion and numbers start at 1, so one is
  // subtracted to get an array index: 0x80000003 becomes 0x80000002, with the top bit intact.
  if (in.FormatVersion() != 1) {
    if (n == 0) {
      UnitConvRep *d = UnitConvRep::GetDefaultPtr();
      if (h.m_p != d) {
        d->AddRef();
        h.Adopt(d);
      }
      return;
    }
    n -= 1;
  }
  if (n & 0x80000000u) {
    HRESULT hr = ClassOrThrow().ReadBody(&in, &h.m_p);
    if (hr != kUnitConvRepSize) {
      if (FAILED(hr)) throw XZEL(hr);
      throw XZEL(String(u"Units size mismatch in UnitConvHandle::Read()"), kErrUnitsSizeMismatch);
    }
    if (!in.Good()) return;  // the stream's error state tells the caller
    // A new body must carry the index of the next free slot, or later back references would reach
    // the wrong object.
    if (!h.m_p || (n & 0x7FFFFFFFu) != array.Count()) throw XZEL(ZEL::kErrMapUnreadable);
    array.Add(h.m_p);
    return;
  }
  // The array entry may be another kind of object, or null; Of turns both into null and the load
  // is refused.
  UnitConvRep *rep = UnitConvRep::Of(array.At(n));
  if (!rep) throw XZEL(ZEL::kErrMapUnreadable);
  // Of returns no reference and Adopt takes one over, so the handle's own must be added here.
  rep->AddRef();
  h.Adopt(rep);
}
