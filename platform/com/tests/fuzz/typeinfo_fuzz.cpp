// libFuzzer entry for type information served from tables: a caller's DISPPARAMS (argument
// types, values, by-reference arguments, arrays, named arguments) through DispInvoke and
// ITypeInfo::Invoke, names through GetIDsOfNames, and each argument converted to another type.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "platform/com/dispatch_table.h"
#include "platform/com/oleauto.h"

namespace {

// A plain struct without any COM interface is enough, as the table's calls need only member
// functions with matching signatures.
struct Target {
  LONG value = 0;
  // Adds as unsigned because fuzzed values overflow often and signed overflow is undefined.
  // 2147483647 + 1 wraps to -2147483648.
  HRESULT Add(LONG a, LONG b, LONG *sum) {
    *sum = static_cast<LONG>(static_cast<ULONG>(a) + static_cast<ULONG>(b));
    return S_OK;
  }
  // Reading the length touches the memory in front of the string, so a badly converted BSTR is
  // noticed here. VariantCopy makes the result independent of v, which the caller clears.
  HRESULT Echo(BSTR s, VARIANT v, VARIANT *out) {
    (void)SysStringLen(s);
    return VariantCopy(out, &v);
  }
  // With both optional arguments left out, k is -2 and f is true, so Scale(3) gives -6.
  HRESULT Scale(double d, SHORT k, VARIANT_BOOL f, double *r) {
    *r = f ? d * k : d;
    return S_OK;
  }
  HRESULT GetValue(LONG *v) {
    *v = value;
    return S_OK;
  }
  HRESULT PutValue(LONG v) {
    value = v;
    return S_OK;
  }
};

const qv::disp::Param kAdd[] = {
    {u"a", VT_I4},
    {u"b", VT_I4, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT, u"1"},
    {u"sum", VT_BYREF | VT_I4, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}};
const qv::disp::Param kEcho[] = {
    {u"s", VT_BSTR},
    {u"v", VT_VARIANT},
    {u"out", VT_BYREF | VT_VARIANT, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}};
const qv::disp::Param kScale[] = {
    {u"d", VT_R8},
    {u"k", VT_I2, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT, u"-2"},
    {u"f", VT_BOOL, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT, u"True"},
    {u"r", VT_BYREF | VT_R8, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}};
const qv::disp::Param kGet[] = {{u"v", VT_BYREF | VT_I4, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}};
const qv::disp::Param kPut[] = {{u"v", VT_I4}};
const qv::disp::Member kMembers[] = {
    {1, u"Add", INVOKE_FUNC, kAdd, qv::disp::Call<&Target::Add>},
    {2, u"Echo", INVOKE_FUNC, kEcho, qv::disp::Call<&Target::Echo>},
    {3, u"Scale", INVOKE_FUNC, kScale, qv::disp::Call<&Target::Scale>},
    {4, u"Value", INVOKE_PROPERTYGET, kGet, qv::disp::Call<&Target::GetValue>},
    {4, u"Value", INVOKE_PROPERTYPUT, kPut, qv::disp::Call<&Target::PutValue>}};
const IID kIid = {0x5d1b2c4e, 0x11aa, 0x4b2c, {0x9e, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
const qv::disp::Interface kItf = {&kIid, u"ITarget", kMembers};

// VT_BSTR is the only type here that holds a pointer. Value fills the others with random bits, so
// object or reference types must not be added without building a real value for them.
const VARTYPE kTypes[] = {VT_EMPTY, VT_NULL, VT_I2,    VT_I4,   VT_R4,  VT_R8,  VT_CY,
                          VT_DATE,  VT_BSTR, VT_ERROR, VT_BOOL, VT_I1,  VT_UI1, VT_UI2,
                          VT_UI4,   VT_I8,   VT_UI8,   VT_INT,  VT_UINT};
const VARTYPE kElements[] = {VT_I4, VT_R8, VT_BSTR, VT_VARIANT, VT_UI1, VT_BOOL};

// Two input bytes make one character and an odd last byte is dropped: 5 bytes give 2 characters.
// The text may hold NULs and unpaired surrogates.
BSTR Text(FuzzedDataProvider &in) {
  std::string bytes = in.ConsumeRandomLengthString(64);
  return SysAllocStringLen(reinterpret_cast<const OLECHAR *>(bytes.data()),
                           static_cast<UINT>(bytes.size() / 2));
}

// A value of a type from the table, or an array of one (owned by the variant).
void Value(FuzzedDataProvider &in, VARIANT &v) {
  VariantInit(&v);
  // About one value in eight is an array. A dimension may have no elements, and its lower bound
  // may be any LONG, including the extremes.
  if (in.ConsumeIntegralInRange(0, 7) == 0) {
    VARTYPE el = in.PickValueInArray(kElements);
    SAFEARRAYBOUND b[3];
    UINT dims = in.ConsumeIntegralInRange<UINT>(1, 3);
    for (UINT d = 0; d < dims; ++d) {
      b[d].cElements = in.ConsumeIntegralInRange<ULONG>(0, 6);
      b[d].lLbound = in.ConsumeIntegral<LONG>();
    }
    SAFEARRAY *sa = SafeArrayCreate(el, dims, b);
    // The variant is still VT_EMPTY here, so a failed creation leaves something that can be
    // cleared.
    if (!sa) return;
    v.vt = static_cast<VARTYPE>(VT_ARRAY | el);
    v.parray = sa;
    return;
  }
  v.vt = in.PickValueInArray(kTypes);
  if (v.vt == VT_BSTR) {
    v.bstrVal = Text(in);
  } else {
    // Fills all eight bytes whatever the type, so a VT_BOOL can hold values other than 0 and -1.
    v.llVal = in.ConsumeIntegral<LONGLONG>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Built once and kept for the life of the process, since the tables are constant. A failure here
  // is no fuzz finding about the input, so it stops at once.
  static ITypeInfo *info = [] {
    ITypeInfo *ti = nullptr;
    if (FAILED(qv::disp::CreateTypeInfo(kItf, nullptr, &ti))) __builtin_trap();
    return ti;
  }();
  FuzzedDataProvider in(data, size);
  Target target;

  UINT count = in.ConsumeIntegralInRange<UINT>(0, 6);
  // Both vectors get their full size now, because args will point into refs and growing either
  // would leave those pointers dangling.
  std::vector<VARIANT> args(count), refs(count);
  for (UINT i = 0; i < count; ++i) {
    Value(in, refs[i]);
    if (in.ConsumeBool() && !(refs[i].vt & VT_ARRAY)) {
      // By reference: the variant points at the value held in refs.
      VariantInit(&args[i]);
      // Refers either to the whole variant or straight to its payload with the payload's own type.
      args[i].vt = static_cast<VARTYPE>(VT_BYREF | (in.ConsumeBool() ? VT_VARIANT : refs[i].vt));
      args[i].byref = args[i].vt == (VT_BYREF | VT_VARIANT) ? static_cast<void *>(&refs[i])
                                                            : static_cast<void *>(&refs[i].llVal);
      // Empty and null values have no payload to point at, so these always refer to the whole
      // variant.
      if (refs[i].vt == VT_EMPTY || refs[i].vt == VT_NULL) {
        args[i].vt = VT_BYREF | VT_VARIANT;
        args[i].byref = &refs[i];
      }
    } else {
      args[i] = refs[i];
      // Ownership moved to args with the plain copy. Resetting refs keeps the cleanup below from
      // freeing the same string or array twice.
      VariantInit(&refs[i]);
    }
  }
  // Named arguments are part of the total, so there can be no more of them than count.
  UINT named = in.ConsumeIntegralInRange<UINT>(0, count);
  std::vector<DISPID> names(named);
  for (auto &n : names)
    n = in.ConsumeBool() ? DISPID_PROPERTYPUT : in.ConsumeIntegralInRange<DISPID>(-4, 6);
  DISPPARAMS dp{args.data(), names.data(), count, named};
  DISPID member = in.ConsumeIntegralInRange<DISPID>(-1, 6);
  // 0 to 15 covers every mix of the four DISPATCH flags, including none.
  WORD flags = in.ConsumeIntegralInRange<WORD>(0, 15);
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO excep{};
  UINT argErr = 0;
  if (in.ConsumeBool())
    DispInvoke(&target, info, member, flags, &dp, &result, &excep, &argErr);
  else
    info->Invoke(&target, member, flags, &dp, in.ConsumeBool() ? &result : nullptr, &excep,
                 &argErr);
  VariantClear(&result);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);

  for (UINT i = 0; i < count; ++i) {
    VARIANT to;
    VariantInit(&to);
    // Converts while refs is still intact, because a by-reference argument reads its value from
    // there.
    VariantChangeType(&to, &args[i], 0, in.PickValueInArray(kTypes));
    VariantClear(&to);
    // Clearing a by-reference variant leaves its target alone; the next line frees that target.
    VariantClear(&args[i]);
    VariantClear(&refs[i]);
  }

  std::vector<std::u16string> texts;
  for (int i = in.ConsumeIntegralInRange(1, 3); i > 0; --i) {
    std::string b = in.ConsumeRandomLengthString(24);
    texts.emplace_back(reinterpret_cast<const char16_t *>(b.data()), b.size() / 2);
  }
  std::vector<LPOLESTR> ptrs;
  // Pointers are taken only once texts is complete, as adding a string could move the earlier
  // ones.
  for (auto &t : texts) ptrs.push_back(t.data());
  std::vector<MEMBERID> ids(ptrs.size());
  info->GetIDsOfNames(ptrs.data(), static_cast<UINT>(ptrs.size()), ids.data());
  return 0;
}
