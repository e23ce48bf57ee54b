// Automation data types: BSTR, VARIANT, SAFEARRAY, OLE dates and their conversions.
#pragma once

#include "platform/com/objbase.h"

// ---- BSTR: a 32-bit byte count, the characters, then a NUL character. A null BSTR is an
// empty text.
using BSTR = OLECHAR *;
using LPBSTR = BSTR *;

BSTR SysAllocString(const OLECHAR *psz);
// ui characters copied from strIn (zeroed when strIn is null).
BSTR SysAllocStringLen(const OLECHAR *strIn, UINT ui);
// len bytes copied from psz (zeroed when psz is null); the length may be odd.
BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
// Replaces *pbstr with a copy of psz and frees the old one: TRUE, or FALSE out of memory
// (the old text is then kept).
INT SysReAllocString(BSTR *pbstr, const OLECHAR *psz);
INT SysReAllocStringLen(BSTR *pbstr, const OLECHAR *psz, UINT len);
void SysFreeString(BSTR bstrString);
// Characters (the byte count halved, rounded down); 0 for null.
UINT SysStringLen(BSTR pbstr);
UINT SysStringByteLen(BSTR bstr);

// ---- Basic automation types
using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using DATE = double;
using DISPID = LONG;
using MEMBERID = DISPID;
using HREFTYPE = DWORD;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

union CY {
  struct {
    ULONG Lo;
    LONG Hi;
  };
  LONGLONG int64;
};

struct DECIMAL {
  USHORT wReserved;
  BYTE scale;
  BYTE sign;
  ULONG Hi32;
  ULONGLONG Lo64;
};

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_INT_PTR = 37,
  VT_UINT_PTR = 38,
  VT_FILETIME = 64,
  VT_BLOB = 65,
  VT_CLSID = 72,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_ILLEGAL = 0xFFFF,
  VT_ILLEGALMASKED = 0x0FFF,
  VT_TYPEMASK = 0x0FFF,
};

struct IDispatch;
struct IRecordInfo;

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};
using LPSAFEARRAYBOUND = SAFEARRAYBOUND *;

// rgsabound holds the bounds last dimension first: rgsabound[cDims - 1] is dimension 1.
// The array's VARTYPE is kept in the four bytes before the descriptor (FADF_HAVEVARTYPE).
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  PVOID pvData;
  SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY *;

inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_STATIC = 0x0002;
inline constexpr USHORT FADF_EMBEDDED = 0x0004;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_RECORD = 0x0020;
inline constexpr USHORT FADF_HAVEIID = 0x0040;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;
inline constexpr USHORT FADF_RESERVED = 0xF008;

// Members are reached directly (v.vt, v.lVal); the layout is that of 64-bit Windows
// (24 bytes, the value at offset 8).
struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown *punkVal;
    IDispatch *pdispVal;
    SAFEARRAY *parray;
    BYTE *pbVal;
    SHORT *piVal;
    LONG *plVal;
    LONGLONG *pllVal;
    FLOAT *pfltVal;
    DOUBLE *pdblVal;
    VARIANT_BOOL *pboolVal;
    SCODE *pscode;
    CY *pcyVal;
    DATE *pdate;
    BSTR *pbstrVal;
    IUnknown **ppunkVal;
    IDispatch **ppdispVal;
    SAFEARRAY **pparray;
    VARIANT *pvarVal;
    PVOID byref;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    DECIMAL *pdecVal;
    CHAR *pcVal;
    USHORT *puiVal;
    ULONG *pulVal;
    ULONGLONG *pullVal;
    INT *pintVal;
    UINT *puintVal;
    struct {
      PVOID pvRecord;
      IRecordInfo *pRecInfo;
    } brecVal;
  };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT *;
using LPVARIANTARG = VARIANT *;
using tagVARIANT = VARIANT;
static_assert(sizeof(VARIANT) == 24);

// The V_ accessors, as inline functions on pointers (V_VT(&v) = VT_I4 works).
inline VARTYPE &V_VT(VARIANT *v) { return v->vt; }
inline VARTYPE V_VT(const VARIANT *v) { return v->vt; }
inline bool V_ISBYREF(const VARIANT *v) { return (v->vt & VT_BYREF) != 0; }
inline bool V_ISARRAY(const VARIANT *v) { return (v->vt & VT_ARRAY) != 0; }
#define QV_VARIANT_ACCESSOR(name, member)             \
  inline auto &name(VARIANT *v) { return v->member; } \
  inline const auto &name(const VARIANT *v) { return v->member; }
QV_VARIANT_ACCESSOR(V_I1, cVal)
QV_VARIANT_ACCESSOR(V_I2, iVal)
QV_VARIANT_ACCESSOR(V_I4, lVal)
QV_VARIANT_ACCESSOR(V_I8, llVal)
QV_VARIANT_ACCESSOR(V_UI1, bVal)
QV_VARIANT_ACCESSOR(V_UI2, uiVal)
QV_VARIANT_ACCESSOR(V_UI4, ulVal)
QV_VARIANT_ACCESSOR(V_UI8, ullVal)
QV_VARIANT_ACCESSOR(V_INT, intVal)
QV_VARIANT_ACCESSOR(V_UINT, uintVal)
QV_VARIANT_ACCESSOR(V_R4, fltVal)
QV_VARIANT_ACCESSOR(V_R8, dblVal)
QV_VARIANT_ACCESSOR(V_CY, cyVal)
QV_VARIANT_ACCESSOR(V_DATE, date)
QV_VARIANT_ACCESSOR(V_BSTR, bstrVal)
QV_VARIANT_ACCESSOR(V_BOOL, boolVal)
QV_VARIANT_ACCESSOR(V_ERROR, scode)
QV_VARIANT_ACCESSOR(V_UNKNOWN, punkVal)
QV_VARIANT_ACCESSOR(V_DISPATCH, pdispVal)
QV_VARIANT_ACCESSOR(V_ARRAY, parray)
QV_VARIANT_ACCESSOR(V_BYREF, byref)
QV_VARIANT_ACCESSOR(V_VARIANTREF, pvarVal)
QV_VARIANT_ACCESSOR(V_I4REF, plVal)
QV_VARIANT_ACCESSOR(V_R8REF, pdblVal)
QV_VARIANT_ACCESSOR(V_BSTRREF, pbstrVal)
QV_VARIANT_ACCESSOR(V_ARRAYREF, pparray)
#undef QV_VARIANT_ACCESSOR

void VariantInit(VARIANTARG *pvarg);
// Frees what the variant owns (BSTR, interface reference, array) and leaves VT_EMPTY.
// DISP_E_BADVARTYPE for an unknown type, DISP_E_ARRAYISLOCKED for a locked array (the
// variant is then left as it was).
HRESULT VariantClear(VARIANTARG *pvarg);
// Clears the destination and copies the source: texts, arrays and references are
// duplicated or counted. A by-reference source is copied as a reference.
HRESULT VariantCopy(VARIANTARG *pvargDest, const VARIANTARG *pvargSrc);
// As VariantCopy, following a by-reference source to its value.
HRESULT VariantCopyInd(VARIANT *pvarDest, const VARIANTARG *pvargSrc);

// VariantChangeType flags.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr USHORT VARIANT_CALENDAR_HIJRI = 0x08;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;
// Var*From* flags.
inline constexpr ULONG VAR_TIMEVALUEONLY = 0x01;
inline constexpr ULONG VAR_DATEVALUEONLY = 0x02;

// Converts pvarSrc to vt into pvargDest (which may be pvarSrc). Texts are read and written
// in US-English form (LCID 0x409, 1033 and the defaults 0x400, 0x800, 0 and 0x7F) whatever
// the process locale: "." decimal separator, "," thousands separator, M/d/yyyy dates and
// h:mm:ss AM/PM times. Reals become integers rounded half to even; VARIANT_TRUE is -1
// (all bits set for unsigned targets); a VT_BOOL becomes "-1"/"0", or "True"/"False" with
// VARIANT_ALPHABOOL. A by-reference source is followed; an object converts through its
// DISPID_VALUE property unless VARIANT_NOVALUEPROP. DISP_E_TYPEMISMATCH for a value of no
// such type (VT_NULL, VT_ERROR, VT_DECIMAL, VT_RECORD and arrays of another type included),
// DISP_E_OVERFLOW for one out of range, DISP_E_BADVARTYPE for a type that does not exist;
// the destination is then left as it was.
HRESULT VariantChangeType(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, USHORT wFlags,
                          VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, LCID lcid,
                            USHORT wFlags, VARTYPE vt);

// ---- OLE dates: days since 1899-12-30; the fraction is the time of day. For negative
// dates the fraction counts forward from midnight too (-1.25 is 1899-12-29 06:00).
// Valid from 100-01-01 (-657434) to 9999-12-31 (2958465).
// Rounds to the nearest second (milliseconds 0); FALSE outside the valid range.
INT VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime);
// Ignores milliseconds and the day of week. FALSE for a month, day or time out of range
// or a year above 9999; a year below 100 is read as two digits (0-29: 2000s, 30-99: 1900s).
INT SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE *pvtime);

// ---- Text conversions in the US-English form described at VariantChangeType.
HRESULT VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR *pbstrOut);
HRESULT VarDateFromStr(const OLECHAR *strIn, LCID lcid, ULONG dwFlags, DATE *pdateOut);
HRESULT VarBstrFromR8(DOUBLE dblIn, LCID lcid, ULONG dwFlags, BSTR *pbstrOut);
HRESULT VarR8FromStr(const OLECHAR *strIn, LCID lcid, ULONG dwFlags, DOUBLE *pdblOut);
HRESULT VarI4FromStr(const OLECHAR *strIn, LCID lcid, ULONG dwFlags, LONG *plOut);
HRESULT VarI4FromR8(DOUBLE dblIn, LONG *plOut);
HRESULT VarBoolFromStr(const OLECHAR *strIn, LCID lcid, ULONG dwFlags, VARIANT_BOOL *pboolOut);

// ---- SAFEARRAY
// Element types: I1, I2, I4, I8, UI1, UI2, UI4, UI8, INT, UINT, R4, R8, CY, DATE, BSTR,
// ERROR, BOOL, VARIANT, UNKNOWN, DISPATCH, DECIMAL. Data is zeroed. rgsabound[0] is the
// first dimension. Null for a bad type, no dimensions or too large an array.
SAFEARRAY *SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND *rgsabound);
// pvExtra: the IID of a VT_UNKNOWN/VT_DISPATCH array (null for the default); ignored else.
SAFEARRAY *SafeArrayCreateEx(VARTYPE vt, UINT cDims, SAFEARRAYBOUND *rgsabound, PVOID pvExtra);
SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
SAFEARRAY *SafeArrayCreateVectorEx(VARTYPE vt, LONG lLbound, ULONG cElements, PVOID pvExtra);
HRESULT SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY **ppsaOut);
HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY **ppsaOut);
HRESULT SafeArrayAllocData(SAFEARRAY *psa);
// DISP_E_ARRAYISLOCKED while locked.
HRESULT SafeArrayDestroy(SAFEARRAY *psa);
HRESULT SafeArrayDestroyData(SAFEARRAY *psa);
HRESULT SafeArrayDestroyDescriptor(SAFEARRAY *psa);
// A deep copy (texts, variants and references duplicated), unlocked.
HRESULT SafeArrayCopy(SAFEARRAY *psa, SAFEARRAY **ppsaOut);
UINT SafeArrayGetDim(SAFEARRAY *psa);
UINT SafeArrayGetElemsize(SAFEARRAY *psa);
// nDim counts from 1; DISP_E_BADINDEX outside 1..cDims.
HRESULT SafeArrayGetLBound(SAFEARRAY *psa, UINT nDim, LONG *plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY *psa, UINT nDim, LONG *plUbound);
// E_UNEXPECTED when the lock count would overflow or is already 0.
HRESULT SafeArrayLock(SAFEARRAY *psa);
HRESULT SafeArrayUnlock(SAFEARRAY *psa);
HRESULT SafeArrayAccessData(SAFEARRAY *psa, void **ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY *psa);
// rgIndices[0] is the index in dimension 1; DISP_E_BADINDEX outside the bounds. Get copies
// out (texts, variants and references duplicated); Put copies in and frees what it
// replaces.
HRESULT SafeArrayGetElement(SAFEARRAY *psa, LONG *rgIndices, void *pv);
HRESULT SafeArrayPutElement(SAFEARRAY *psa, LONG *rgIndices, void *pv);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY *psa, LONG *rgIndices, void **ppvData);
HRESULT SafeArrayGetVartype(SAFEARRAY *psa, VARTYPE *pvt);
HRESULT SafeArrayGetIID(SAFEARRAY *psa, GUID *pguid);

namespace qv {
// Same type and same value: texts by content, arrays and references by identity.
bool VariantEqual(const VARIANT &a, const VARIANT &b);
}  // namespace qv
