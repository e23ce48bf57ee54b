// ITypeInfo and ITypeLib over C++ type tables, and the table-driven ITypeInfo::Invoke.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/atlbase.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/unknown_impl.h"

namespace qv::disp {
namespace {

// ASCII case-insensitive match. A null on either side gives false, even against another null, so a
// table entry without a name can't be found by name.
bool SameName(const OLECHAR *a, const OLECHAR *b) { return a && b && qv::StrICmpAscii(a, b) == 0; }

// Makes a new BSTR that the receiver owns and must free. A null source stays null, which is how an
// absent help string reaches the caller.
BSTR Alloc(const OLECHAR *s) { return s ? SysAllocString(s) : nullptr; }

bool IsRetval(const Param &p) { return (p.flags & PARAMFLAG_FRETVAL) != 0; }

// The parameters a caller passes (all but the [retval]).
size_t CallerParams(const Member &m) {
  size_t n = 0;
  for (const Param &p : m.params)
    if (!IsRetval(p)) ++n;
  return n;
}

// Returns a pointer into the member's own parameter table, or null when the member returns
// nothing. If several parameters carry the flag, the first one counts.
const Param *RetvalOf(const Member &m) {
  for (const Param &p : m.params)
    if (IsRetval(p)) return &p;
  return nullptr;
}

// One allocation unit for a FUNCDESC and everything it points to. GetFuncDesc hands out only the
// address of fd, and ReleaseFuncDesc casts it back to the block, so fd has to stay the first
// member. The vectors must not be resized once fd refers to their elements.
struct FuncDescBlock {
  FUNCDESC fd{};
  std::vector<ELEMDESC> elems;
  std::vector<TYPEDESC> pointees;
  std::vector<PARAMDESCEX> defaults;
};

// Translates a table VARTYPE to a TYPEDESC. By-reference types need a second level: VT_BYREF |
// VT_I4 becomes VT_PTR in td, pointing to a pointee with VT_I4. The pointee is written only in
// that case and has to live as long as td.
void Describe(VARTYPE vt, TYPEDESC &td, TYPEDESC *pointee) {
  if (vt & VT_BYREF) {
    pointee->vt = vt & ~VT_BYREF;
    pointee->lptdesc = nullptr;
    td.vt = VT_PTR;
    td.lptdesc = pointee;
  } else {
    td.vt = vt;
    td.lptdesc = nullptr;
  }
}

class TableTypeLib;

// Describes either an interface or a coclass, depending on which of itf_ and cls_ is set. Member
// lookups need itf_ and implemented-type lookups need cls_; the wrong kind of query reports not
// found instead of touching the null pointer.
class TableTypeInfo final : public qv::UnknownImpl<ITypeInfo> {
 public:
  TableTypeInfo(const Interface *itf, const CoClass *cls, const Library *lib)
      : itf_(itf), cls_(cls), lib_(lib) {}

  STDMETHODIMP GetTypeAttr(TYPEATTR **pp) override {
    if (!pp) return E_INVALIDARG;
    // Allocated with new, so it has to come back through ReleaseTypeAttr, which deletes it. The
    // value-initialised struct leaves fields that are not set below at zero, including the version
    // when there is no library.
    auto *a = new (std::nothrow) TYPEATTR{};
    if (!a) return E_OUTOFMEMORY;
    a->memidConstructor = a->memidDestructor = MEMBERID_NIL;
    a->cbAlignment = 8;
    a->tdescAlias.vt = VT_EMPTY;
    if (lib_) {
      a->wMajorVerNum = lib_->majorVersion;
      a->wMinorVerNum = lib_->minorVersion;
    }
    if (itf_) {
      a->guid = *itf_->iid;
      a->typekind = TKIND_DISPATCH;
      a->cFuncs = static_cast<WORD>(itf_->members.size());
      a->wTypeFlags = itf_->typeFlags;
      a->cbSizeVft = static_cast<WORD>(7 * sizeof(void *));
    } else {
      a->guid = *cls_->clsid;
      a->typekind = TKIND_COCLASS;
      a->cImplTypes = static_cast<WORD>(cls_->interfaces.size());
      a->wTypeFlags = cls_->typeFlags;
    }
    *pp = a;
    return S_OK;
  }
  STDMETHODIMP_(void) ReleaseTypeAttr(TYPEATTR *p) override { delete p; }

  STDMETHODIMP GetTypeComp(ITypeComp **pp) override {
    if (pp) *pp = nullptr;
    return E_NOTIMPL;
  }

  // Builds the descriptor for the member at a table position, not for a memid. The [retval]
  // parameter is left out of the parameter list and becomes the function's return type instead.
  STDMETHODIMP GetFuncDesc(UINT index, FUNCDESC **pp) override {
    if (!pp) return E_INVALIDARG;
    *pp = nullptr;
    if (!itf_ || index >= itf_->members.size()) return TYPE_E_ELEMENTNOTFOUND;
    const Member &m = itf_->members[index];
    auto block = std::make_unique<FuncDescBlock>();
    size_t n = CallerParams(m);
    // All three vectors get their final size before any element address is taken, since a later
    // growth would leave fd with dangling pointers. With two caller parameters, pointees has slots
    // 0 and 1 for them and slot 2 for the return type.
    block->elems.resize(n);
    block->pointees.resize(n + 1);
    block->defaults.resize(n);
    FUNCDESC &fd = block->fd;
    fd.memid = m.memid;
    fd.funckind = FUNC_DISPATCH;
    fd.invkind = m.invkind;
    fd.callconv = CC_STDCALL;
    fd.cParams = static_cast<SHORT>(n);
    fd.lprgelemdescParam = n ? block->elems.data() : nullptr;
    size_t k = 0;
    // k counts only caller parameters, so it stays in step with elems, pointees and defaults even
    // if the [retval] is not the last table entry.
    for (const Param &p : m.params) {
      if (IsRetval(p)) continue;
      ELEMDESC &e = block->elems[k];
      Describe(p.vt, e.tdesc, &block->pointees[k]);
      e.paramdesc.wParamFlags = p.flags;
      e.paramdesc.pparamdescex = nullptr;
      // Every slot is made VT_EMPTY, with or without a default, because ReleaseFuncDesc clears all
      // of them.
      VariantInit(&block->defaults[k].varDefaultValue);
      if ((p.flags & PARAMFLAG_FHASDEFAULT) && p.defaultValue) {
        PARAMDESCEX &d = block->defaults[k];
        d.cBytes = sizeof(PARAMDESCEX);
        VARIANT text;
        VariantInit(&text);
        text.vt = VT_BSTR;
        text.bstrVal = SysAllocString(p.defaultValue);
        // Defaults are stored as text in the table and converted to the parameter's type: "5" for
        // a VT_I4 parameter becomes the integer 5. The fixed locale id keeps the reading of
        // numbers and dates independent of the user's settings; Invoke converts with the same one.
        VariantChangeTypeEx(&d.varDefaultValue, &text, 0x409, 0, p.vt & ~VT_BYREF);
        VariantClear(&text);
        e.paramdesc.pparamdescex = &d;
      }
      // Only optional parameters without a default are counted here; those with one are recognised
      // by PARAMFLAG_FHASDEFAULT and their pparamdescex.
      if ((p.flags & PARAMFLAG_FOPT) && !(p.flags & PARAMFLAG_FHASDEFAULT)) ++fd.cParamsOpt;
      ++k;
    }
    // The return type is described without its by-reference level: a [retval] of VT_BYREF |
    // VT_BSTR is reported as a function returning VT_BSTR. Members without a [retval] return
    // VT_VOID.
    if (const Param *r = RetvalOf(m))
      Describe(r->vt & ~VT_BYREF, fd.elemdescFunc.tdesc, &block->pointees[n]);
    else
      fd.elemdescFunc.tdesc.vt = VT_VOID;
    *pp = &block.release()->fd;
    return S_OK;
  }
  // Accepts only pointers that came from GetFuncDesc, as it frees the whole enclosing block.
  // Default values may own BSTRs, which the vector's destructor would not free, so they are
  // cleared first.
  STDMETHODIMP_(void) ReleaseFuncDesc(FUNCDESC *p) override {
    if (!p) return;
    auto *block = reinterpret_cast<FuncDescBlock *>(p);  // fd is the first member
    for (PARAMDESCEX &d : block->defaults) VariantClear(&d.varDefaultValue);
    delete block;
  }

  STDMETHODIMP GetVarDesc(UINT, VARDESC **pp) override {
    if (pp) *pp = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  STDMETHODIMP_(void) ReleaseVarDesc(VARDESC *) override {}

  // The member's name, then its parameters' (without the [retval] and without the value
  // of a property put).
  STDMETHODIMP GetNames(MEMBERID memid, BSTR *names, UINT cMax, UINT *pcNames) override {
    if (!names || !pcNames) return E_INVALIDARG;
    *pcNames = 0;
    // A property's get and put can share a memid; the first one in table order then supplies the
    // name and the parameter names.
    const Member *m = Find(memid, 0);
    if (!m) return TYPE_E_ELEMENTNOTFOUND;
    if (cMax == 0) return S_OK;
    names[(*pcNames)++] = Alloc(m->name);
    size_t n = CallerParams(*m);
    // The value is the last caller parameter of a put, so dropping one from the count hides it. A
    // put with parameters (index, value) yields the member's name and "index".
    if (m->invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) n = n ? n - 1 : 0;
    size_t k = 0;
    for (const Param &p : m->params) {
      if (IsRetval(p) || k >= n) continue;
      ++k;
      if (*pcNames >= cMax) break;
      names[(*pcNames)++] = Alloc(p.name);
    }
    return S_OK;
  }

  // The reference handle is simply the index into the coclass's interface list, which
  // GetRefTypeInfo uses to look the interface up again. A handle therefore has meaning only for
  // the coclass it came from.
  STDMETHODIMP GetRefTypeOfImplType(UINT index, HREFTYPE *p) override {
    if (!p) return E_INVALIDARG;
    if (!cls_ || index >= cls_->interfaces.size()) return TYPE_E_ELEMENTNOTFOUND;
    *p = index;
    return S_OK;
  }
  STDMETHODIMP GetImplTypeFlags(UINT index, INT *p) override {
    if (!p) return E_INVALIDARG;
    if (!cls_ || index >= cls_->interfaces.size()) return TYPE_E_ELEMENTNOTFOUND;
    *p = cls_->interfaces[index].flags;
    return S_OK;
  }
  STDMETHODIMP GetRefTypeInfo(HREFTYPE h, ITypeInfo **pp) override {
    if (!pp) return E_INVALIDARG;
    *pp = nullptr;
    if (!cls_ || h >= cls_->interfaces.size()) return TYPE_E_ELEMENTNOTFOUND;
    return CreateTypeInfo(*cls_->interfaces[h].itf, lib_, pp);
  }

  // Maps a member name and, after it, parameter names to ids. One unknown parameter name makes the
  // result DISP_E_UNKNOWNNAME, but the remaining names are still resolved and the unknown one
  // keeps DISPID_UNKNOWN.
  STDMETHODIMP GetIDsOfNames(LPOLESTR *rgszNames, UINT cNames, MEMBERID *pMemId) override {
    if (!rgszNames || !pMemId) return E_INVALIDARG;
    if (cNames == 0) return E_INVALIDARG;
    for (UINT i = 0; i < cNames; ++i) pMemId[i] = DISPID_UNKNOWN;
    if (!itf_) return DISP_E_UNKNOWNNAME;
    // The member with the name taking the most parameters names them best.
    const Member *found = nullptr;
    // The size compared includes the [retval]. A get with (index, [retval]) and a put with (index,
    // value) both count two, and on such a tie the earlier table entry is kept.
    for (const Member &m : itf_->members)
      if (SameName(m.name, rgszNames[0]) && (!found || m.params.size() > found->params.size()))
        found = &m;
    if (!found) return DISP_E_UNKNOWNNAME;
    pMemId[0] = found->memid;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < cNames; ++i) {
      DISPID id = 0;
      bool ok = false;
      // A parameter's id is its zero-based position among the caller's parameters: for (a, b) the
      // name b gets 1. The [retval] is skipped before id is advanced, so it never shifts the
      // numbers.
      for (const Param &p : found->params) {
        if (IsRetval(p)) continue;
        if (SameName(p.name, rgszNames[i])) {
          ok = true;
          break;
        }
        ++id;
      }
      if (ok)
        pMemId[i] = id;
      else
        hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }

  STDMETHODIMP Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS *pDispParams,
                      VARIANT *pVarResult, EXCEPINFO *pExcepInfo, UINT *puArgErr) override;

  // MEMBERID_NIL asks about the type itself, any other id about a member. Each output is optional,
  // and the strings returned belong to the caller.
  STDMETHODIMP GetDocumentation(MEMBERID memid, BSTR *pName, BSTR *pDoc, DWORD *pHelpContext,
                                BSTR *pHelpFile) override {
    const OLECHAR *name, *doc;
    DWORD ctx = 0;
    if (memid == MEMBERID_NIL) {
      name = itf_ ? itf_->name : cls_->name;
      doc = itf_ ? itf_->helpString : cls_->helpString;
    } else {
      const Member *m = Find(memid, 0);
      if (!m) return TYPE_E_ELEMENTNOTFOUND;
      name = m->name;
      doc = m->helpString;
      ctx = m->helpContext;
    }
    if (pName) *pName = Alloc(name);
    if (pDoc) *pDoc = Alloc(doc);
    if (pHelpContext) *pHelpContext = ctx;
    if (pHelpFile) *pHelpFile = nullptr;
    return S_OK;
  }

  STDMETHODIMP GetDllEntry(MEMBERID, INVOKEKIND, BSTR *, BSTR *, WORD *) override {
    return TYPE_E_BADMODULEKIND;
  }
  STDMETHODIMP AddressOfMember(MEMBERID, INVOKEKIND, PVOID *ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  // Only a coclass can be created; an interface has no clsid to pass on.
  STDMETHODIMP CreateInstance(IUnknown *pUnkOuter, REFIID riid, PVOID *ppvObj) override {
    if (!ppvObj) return E_INVALIDARG;
    *ppvObj = nullptr;
    if (!cls_) return TYPE_E_BADMODULEKIND;
    return CoCreateInstance(*cls_->clsid, pUnkOuter, CLSCTX_ALL, riid, ppvObj);
  }
  STDMETHODIMP GetMops(MEMBERID, BSTR *p) override {
    if (p) *p = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetContainingTypeLib(ITypeLib **pp, UINT *pIndex) override;

 private:
  // A member with the id whose kind is among wanted (0: any).
  const Member *Find(MEMBERID memid, WORD wanted) const {
    if (!itf_) return nullptr;
    for (const Member &m : itf_->members)
      if (m.memid == memid && (wanted == 0 || (m.invkind & wanted))) return &m;
    return nullptr;
  }

  // Exactly one of itf_ and cls_ is non-null, as the two CreateTypeInfo overloads ensure; several
  // methods dereference cls_ as soon as itf_ is null. lib_ may be null. None of the three is
  // owned, so the tables must outlive this object.
  const Interface *itf_;
  const CoClass *cls_;
  const Library *lib_;
};

// Overwrites the whole structure without freeing earlier strings, so the caller passes it in empty
// and frees bstrSource afterwards.
void FillException(EXCEPINFO *ei, HRESULT hr, const OLECHAR *source) {
  if (!ei) return;
  *ei = EXCEPINFO{};
  ei->scode = hr;
  ei->bstrSource = Alloc(source);
}

// Finds the member, turns the reversed DISPPARAMS into an array in declaration order, calls the
// member's invoke function with it and moves the result out. Argument errors are returned
// directly, while a failure of the member itself is reported as DISP_E_EXCEPTION.
HRESULT TableTypeInfo::Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS *dp,
                              VARIANT *pVarResult, EXCEPINFO *pExcepInfo, UINT *puArgErr) {
  if (!pvInstance || !dp) return E_INVALIDARG;
  if (!itf_) return TYPE_E_ELEMENTNOTFOUND;
  if (dp->cArgs && !dp->rgvarg) return E_INVALIDARG;
  // Callers may combine flags, such as method and property get, when their syntax can't tell the
  // two apart. Find then takes the first entry with this memid whose kind is in the set.
  WORD kinds = 0;
  if (wFlags & DISPATCH_METHOD) kinds |= INVOKE_FUNC;
  if (wFlags & DISPATCH_PROPERTYGET) kinds |= INVOKE_PROPERTYGET;
  if (wFlags & DISPATCH_PROPERTYPUT) kinds |= INVOKE_PROPERTYPUT;
  if (wFlags & DISPATCH_PROPERTYPUTREF) kinds |= INVOKE_PROPERTYPUTREF;
  const Member *m = Find(memid, kinds);
  if (!m) return DISP_E_MEMBERNOTFOUND;
  bool put = (m->invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) != 0;
  // The one named argument accepted is the DISPID_PROPERTYPUT marker on the value of a put.
  if (dp->cNamedArgs) {
    if (!put || dp->cNamedArgs != 1 || !dp->rgdispidNamedArgs ||
        dp->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
      return DISP_E_NONAMEDARGS;
  }

  const size_t nParams = m->params.size();
  const size_t nCaller = CallerParams(*m);
  const UINT cArgs = dp->cArgs;
  // Too many arguments fail here. Too few are allowed for now, since the loop below may fill the
  // gaps from defaults or optional parameters.
  if (cArgs > nCaller) return DISP_E_BADPARAMCOUNT;

  // One slot per table parameter, the [retval] included, because invoke receives the array in
  // exactly the table's order.
  std::vector<VARIANT> args(nParams);
  // Marks the slots whose contents were made here by conversion or copy. The others borrow the
  // caller's data, and clearing those would free memory the caller still uses.
  std::vector<bool> owned(nParams, false);
  for (VARIANT &a : args) VariantInit(&a);
  VARIANT ret;
  VariantInit(&ret);
  auto cleanup = [&] {
    for (size_t i = 0; i < nParams; ++i)
      if (owned[i]) VariantClear(&args[i]);
  };

  size_t pos = 0;  // position among the caller's parameters
  for (size_t i = 0; i < nParams; ++i) {
    const Param &p = m->params[i];
    VARIANT &a = args[i];
    if (IsRetval(p)) {
      // The callee writes its result through a pointer into ret. For a VARIANT result that is ret
      // itself; for other types it is ret's data area, with ret.vt set beforehand. The data is
      // zeroed first so that clearing ret is harmless when the callee fails before writing, for
      // instance with a BSTR result still null.
      VARTYPE base = p.vt & ~VT_BYREF;
      ret.llVal = 0;
      ret.brecVal.pRecInfo = nullptr;
      ret.vt = base == VT_VARIANT ? VARTYPE(VT_EMPTY) : base;
      a.vt = static_cast<VARTYPE>(VT_BYREF | base);
      a.byref = base == VT_VARIANT ? static_cast<void *>(&ret) : static_cast<void *>(&ret.llVal);
      continue;
    }
    const size_t k = pos++;
    // Arguments come last first; a put's value is rgvarg[0] and the member's last parameter.
    const VARIANT *src = nullptr;
    UINT argIndex = 0;
    // The value is bound first so that it can't be mistaken for a left-out index. With three
    // caller parameters and two arguments, k = 2 takes rgvarg[0], k = 0 takes rgvarg[1], and k = 1
    // counts as missing because 1 + 1 < 2 is false.
    if (put && dp->cNamedArgs == 1) {
      if (k == nCaller - 1) {
        argIndex = 0;
        src = &dp->rgvarg[0];
      } else if (k + 1 < cArgs) {
        argIndex = cArgs - 1 - static_cast<UINT>(k);
        src = &dp->rgvarg[argIndex];
      }
    } else if (k < cArgs) {
      // With two arguments, parameter 0 is rgvarg[1] and parameter 1 is rgvarg[0].
      argIndex = cArgs - 1 - static_cast<UINT>(k);
      src = &dp->rgvarg[argIndex];
    }
    // An argument can be left out by passing fewer of them or by the DISP_E_PARAMNOTFOUND
    // placeholder, which lets a caller skip one in the middle.
    bool missing = !src || (src->vt == VT_ERROR && src->scode == DISP_E_PARAMNOTFOUND);
    if (missing) {
      if ((p.flags & PARAMFLAG_FHASDEFAULT) && p.defaultValue) {
        VARIANT text;
        VariantInit(&text);
        text.vt = VT_BSTR;
        text.bstrVal = SysAllocString(p.defaultValue);
        // VT_VARIANT is not a type a value can be converted to, so a VARIANT parameter receives
        // the default as a BSTR.
        HRESULT hr = p.vt == VT_VARIANT
                         ? VariantCopy(&a, &text)
                         : VariantChangeTypeEx(&a, &text, 0x409, 0, p.vt & ~VT_BYREF);
        VariantClear(&text);
        if (FAILED(hr)) {
          cleanup();
          return hr;
        }
        owned[i] = true;
        continue;
      }
      // Only a VARIANT can carry the placeholder on to the implementation, which can then tell
      // that the argument was omitted. Other types need a default.
      if ((p.flags & PARAMFLAG_FOPT) && p.vt == VT_VARIANT) {
        a.vt = VT_ERROR;
        a.scode = DISP_E_PARAMNOTFOUND;
        continue;
      }
      cleanup();
      // A placeholder for a required parameter and an argument that wasn't passed at all give
      // different errors.
      return src ? DISP_E_PARAMNOTOPTIONAL : DISP_E_BADPARAMCOUNT;
    }
    if (p.vt == VT_VARIANT) {
      a = *src;  // borrowed
    } else if (p.vt == (VT_BYREF | VT_VARIANT)) {
      a.vt = VT_BYREF | VT_VARIANT;
      // A caller's reference is passed through. A plain value is passed by the address of its own
      // rgvarg entry, so what the callee writes ends up in the caller's argument array.
      a.pvarVal = src->vt == (VT_BYREF | VT_VARIANT) ? src->pvarVal : const_cast<VARIANT *>(src);
    } else if (p.vt & VT_BYREF) {
      // Typed references need an exact match: a converted temporary would take the callee's write
      // and the caller's variable would not change.
      if (src->vt != p.vt) {
        cleanup();
        if (puArgErr) *puArgErr = argIndex;
        return DISP_E_TYPEMISMATCH;
      }
      a = *src;
    } else {
      HRESULT hr = VariantChangeTypeEx(&a, src, 0x409, 0, p.vt);
      if (FAILED(hr)) {
        cleanup();
        // The reported index is the position in the reversed rgvarg, not the parameter's position.
        if (puArgErr) *puArgErr = argIndex;
        return hr;
      }
      owned[i] = true;
    }
  }

  HRESULT hr = qv::ComBoundary([&] { return m->invoke(pvInstance, args.data()); });
  // Runs before the result is checked so that converted arguments are released on success and
  // failure alike. ret is not part of args and is dealt with separately on each path.
  cleanup();
  if (FAILED(hr)) {
    VariantClear(&ret);
    // The member's own HRESULT survives only in scode, because the return value becomes
    // DISP_E_EXCEPTION. Without a library, the interface name serves as the source.
    FillException(pExcepInfo, hr, lib_ ? lib_->name : itf_->name);
    return DISP_E_EXCEPTION;
  }
  // The result replaces (and frees) what the caller's variant held.
  if (pVarResult && SUCCEEDED(VariantClear(pVarResult)))
    *pVarResult = ret;
  else
    VariantClear(&ret);
  return S_OK;
}

// Presents a library's table under one index range. Type infos are created anew on each request,
// so two requests for the same type give different pointers.
class TableTypeLib final : public qv::UnknownImpl<ITypeLib> {
 public:
  explicit TableTypeLib(const Library *lib) : lib_(lib) {}
  // Interfaces first, then coclasses.
  STDMETHODIMP_(UINT) GetTypeInfoCount() override {
    return static_cast<UINT>(lib_->interfaces.size() + lib_->coclasses.size());
  }
  STDMETHODIMP GetTypeInfo(UINT index, ITypeInfo **pp) override {
    if (!pp) return E_INVALIDARG;
    *pp = nullptr;
    if (index < lib_->interfaces.size()) return CreateTypeInfo(*lib_->interfaces[index], lib_, pp);
    // Past the interfaces, the index is rebased to the coclass list: with three interfaces, index
    // 4 becomes coclass 1.
    index -= static_cast<UINT>(lib_->interfaces.size());
    if (index < lib_->coclasses.size()) return CreateTypeInfo(*lib_->coclasses[index], lib_, pp);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  STDMETHODIMP GetTypeInfoType(UINT index, TYPEKIND *p) override {
    if (!p) return E_INVALIDARG;
    if (index >= GetTypeInfoCount()) return TYPE_E_ELEMENTNOTFOUND;
    *p = index < lib_->interfaces.size() ? TKIND_DISPATCH : TKIND_COCLASS;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfoOfGuid(REFGUID guid, ITypeInfo **pp) override {
    if (!pp) return E_INVALIDARG;
    *pp = nullptr;
    for (const Interface *i : lib_->interfaces)
      if (*i->iid == guid) return CreateTypeInfo(*i, lib_, pp);
    for (const CoClass *c : lib_->coclasses)
      if (*c->clsid == guid) return CreateTypeInfo(*c, lib_, pp);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  STDMETHODIMP GetLibAttr(TLIBATTR **pp) override {
    if (!pp) return E_INVALIDARG;
    auto *a = new (std::nothrow) TLIBATTR{};
    if (!a) return E_OUTOFMEMORY;
    a->guid = *lib_->libid;
    a->syskind = SYS_WIN64;
    a->wMajorVerNum = lib_->majorVersion;
    a->wMinorVerNum = lib_->minorVersion;
    *pp = a;
    return S_OK;
  }
  STDMETHODIMP_(void) ReleaseTLibAttr(TLIBATTR *p) override { delete p; }
  STDMETHODIMP GetTypeComp(ITypeComp **pp) override {
    if (pp) *pp = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDocumentation(INT index, BSTR *pName, BSTR *pDoc, DWORD *pCtx,
                                BSTR *pFile) override {
    // Index -1 means the library itself. Other indices are answered by the type info's own
    // documentation, through a temporary reference that is released here.
    if (index == -1) {
      if (pName) *pName = Alloc(lib_->name);
      if (pDoc) *pDoc = Alloc(lib_->helpString);
      if (pCtx) *pCtx = 0;
      if (pFile) *pFile = nullptr;
      return S_OK;
    }
    ITypeInfo *ti = nullptr;
    HRESULT hr = GetTypeInfo(static_cast<UINT>(index), &ti);
    if (FAILED(hr)) return hr;
    hr = ti->GetDocumentation(MEMBERID_NIL, pName, pDoc, pCtx, pFile);
    ti->Release();
    return hr;
  }
  STDMETHODIMP IsName(LPOLESTR name, ULONG, BOOL *pfName) override {
    if (!name || !pfName) return E_INVALIDARG;
    *pfName = FALSE;
    for (const Interface *i : lib_->interfaces) {
      if (SameName(i->name, name)) *pfName = TRUE;
      for (const Member &m : i->members)
        if (SameName(m.name, name)) *pfName = TRUE;
    }
    for (const CoClass *c : lib_->coclasses)
      if (SameName(c->name, name)) *pfName = TRUE;
    return S_OK;
  }
  STDMETHODIMP FindName(LPOLESTR, ULONG, ITypeInfo **, MEMBERID *, USHORT *pcFound) override {
    if (pcFound) *pcFound = 0;
    return E_NOTIMPL;
  }

 private:
  const Library *lib_;
};

// Defined after TableTypeLib because it has to construct one. The index follows the order used by
// TableTypeLib::GetTypeInfo.
HRESULT TableTypeInfo::GetContainingTypeLib(ITypeLib **pp, UINT *pIndex) {
  if (!pp) return E_INVALIDARG;
  *pp = nullptr;
  if (!lib_) return E_NOTIMPL;
  UINT index = 0;
  for (const Interface *i : lib_->interfaces) {
    if (i == itf_) break;
    ++index;
  }
  // For a coclass itf_ is null, so the loop above has counted all interfaces. With three of them,
  // the second coclass gets 3 + 1 = 4.
  if (!itf_) {
    for (const CoClass *c : lib_->coclasses) {
      if (c == cls_) break;
      ++index;
    }
  }
  *pp = new (std::nothrow) TableTypeLib(lib_);
  if (!*pp) return E_OUTOFMEMORY;
  if (pIndex) *pIndex = index;
  return S_OK;
}

// Maps libid and major version to a table it does not own; mutex guards every access to libs. A
// table has to stay valid while registered and while objects created from it are in use.
struct Registry {
  std::mutex mutex;
  std::map<std::pair<GUID, WORD>, const Library *> libs;
};

Registry &Libraries() {
  // Allocated once and never deleted, so that libraries can still be unregistered from destructors
  // that run at program exit.
  static Registry *r = new Registry;
  return *r;
}

}  // namespace

HRESULT CreateTypeInfo(const Interface &itf, const Library *lib, ITypeInfo **pp) {
  if (!pp) return E_INVALIDARG;
  *pp = new (std::nothrow) TableTypeInfo(&itf, nullptr, lib);
  return *pp ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateTypeInfo(const CoClass &cls, const Library *lib, ITypeInfo **pp) {
  if (!pp) return E_INVALIDARG;
  *pp = new (std::nothrow) TableTypeInfo(nullptr, &cls, lib);
  return *pp ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateTypeLib(const Library &lib, ITypeLib **pp) {
  if (!pp) return E_INVALIDARG;
  *pp = new (std::nothrow) TableTypeLib(&lib);
  return *pp ? S_OK : E_OUTOFMEMORY;
}

HRESULT RegisterLibrary(const Library *lib) {
  if (!lib || !lib->libid) return E_INVALIDARG;
  Registry &r = Libraries();
  std::lock_guard lock(r.mutex);
  // The minor version is not in the key: registering 1.3 after 1.2 of the same libid replaces the
  // 1.2 entry.
  r.libs[{*lib->libid, lib->majorVersion}] = lib;
  return S_OK;
}

HRESULT UnregisterLibrary(const Library *lib) {
  if (!lib || !lib->libid) return E_INVALIDARG;
  Registry &r = Libraries();
  std::lock_guard lock(r.mutex);
  auto it = r.libs.find({*lib->libid, lib->majorVersion});
  // The pointer is compared too, so a table that has been replaced can't remove its successor's
  // entry.
  if (it == r.libs.end() || it->second != lib) return TYPE_E_LIBNOTREGISTERED;
  r.libs.erase(it);
  return S_OK;
}

}  // namespace qv::disp

HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID, ITypeLib **pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  const qv::disp::Library *lib = nullptr;
  {
    auto &r = qv::disp::Libraries();
    std::lock_guard lock(r.mutex);
    auto it = r.libs.find({rguid, wVerMajor});
    if (it != r.libs.end() && it->second->minorVersion >= wVerMinor) lib = it->second;
  }
  if (!lib) return TYPE_E_LIBNOTREGISTERED;
  return qv::disp::CreateTypeLib(*lib, pptlib);
}

HRESULT DispGetIDsOfNames(ITypeInfo *ptinfo, LPOLESTR *rgszNames, UINT cNames, DISPID *rgdispid) {
  if (!ptinfo) return E_INVALIDARG;
  return ptinfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}

// _this reaches the member's invoke function as an untyped pointer, so it must point to the object
// type that the table behind ptinfo was written for.
HRESULT DispInvoke(void *_this, ITypeInfo *ptinfo, DISPID dispidMember, WORD wFlags,
                   DISPPARAMS *pparams, VARIANT *pvarResult, EXCEPINFO *pexcepinfo,
                   UINT *puArgErr) {
  if (!ptinfo) return E_INVALIDARG;
  return ptinfo->Invoke(_this, dispidMember, wFlags, pparams, pvarResult, pexcepinfo, puArgErr);
}
