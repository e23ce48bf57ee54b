// VariantChangeType(Ex): conversions between VARIANT types with US-English texts. Numbers
// are read and written with std::from_chars/to_chars, never through the C library's locale.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/com/oaidl.h"
#include "platform/com/oledate.h"
#include "platform/com/variant_internal.h"

namespace {

using i128 = __int128;

// ---- Numbers read from text

struct ParsedNumber {
  // An integer too long for 64 bits keeps integral true with fits false; callers then fall back to
  // value.
  bool integral = false;  // no fraction or exponent: magnitude is exact when fits
  bool fits = false;      // magnitude fits 64 bits
  bool negative = false;
  uint64_t magnitude = 0;
  double value = 0;  // always set
};

// 0xA0 is the no-break space.
bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0;
}

// Leading and trailing blanks, a sign before or after the number or parentheses for a
// negative one, a "$" sign, "," between integer digits, "." before the fraction, an
// exponent, and "&H"/"&O" hexadecimal and octal integers.
bool ParseNumberText(const OLECHAR *s, ParsedNumber &out) {
  if (!s) return false;
  const OLECHAR *p = s;
  while (IsSpace(*p)) ++p;
  // Tested before any sign, so "-&H10" is rejected later: "&" is not a digit. The result is
  // unsigned, so "&HFFFF" gives 65535.
  if (*p == u'&' && (p[1] == u'H' || p[1] == u'h' || p[1] == u'O' || p[1] == u'o')) {
    int base = (p[1] == u'H' || p[1] == u'h') ? 16 : 8;
    p += 2;
    uint64_t v = 0;
    int digits = 0;
    for (;; ++p) {
      int d = qv::detail::HexDigit(*p);
      if (d < 0 || d >= base) break;
      // Checks before the shift by one digit: if any of the top 4 bits (3 for octal) are set, the
      // next digit would push them out of 64 bits. Sixteen significant hex digits still fit.
      if (v > (UINT64_MAX >> (base == 16 ? 4 : 3))) return false;
      v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      ++digits;
    }
    while (IsSpace(*p)) ++p;
    if (!digits || *p) return false;
    out.integral = out.fits = true;
    out.magnitude = v;
    out.value = static_cast<double>(v);
    return true;
  }
  bool neg = false, signSeen = false, paren = false;
  if (*p == u'(') {
    paren = true;
    ++p;
    while (IsSpace(*p)) ++p;
  }
  if (*p == u'+' || *p == u'-') {
    neg = *p == u'-';
    signSeen = true;
    ++p;
    while (IsSpace(*p)) ++p;
  }
  if (*p == u'$') {
    ++p;
    while (IsSpace(*p)) ++p;
  }
  // Collects a cleaned ASCII copy without sign, "$" or commas, the form std::from_chars accepts.
  // "$1,234.50" becomes "1234.50".
  std::string digits;  // mantissa digits, then optional ".frac" and "e±exp"
  bool any = false, lastDigit = false, fraction = false, exponent = false;
  for (; *p; ++p) {
    if (*p >= u'0' && *p <= u'9') {
      digits += static_cast<char>(*p);
      any = lastDigit = true;
    } else if (*p == u',' && lastDigit && !fraction) {
      lastDigit = false;
    } else {
      break;
    }
  }
  if (*p == u'.') {
    fraction = true;
    digits += '.';
    ++p;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
      digits += static_cast<char>(*p);
      any = true;
    }
  }
  // At least one digit is needed on either side of the point: ".5" and "5." pass, while "." and
  // empty text fail.
  if (!any) return false;
  if (*p == u'e' || *p == u'E' || *p == u'd' || *p == u'D') {
    // Looks ahead with q and moves p only if exponent digits follow. For "1e" p stays on the "e",
    // and the text is rejected as having trailing characters. A "d" exponent is rewritten as "e"
    // for std::from_chars.
    const OLECHAR *q = p + 1;
    std::string ex = "e";
    if (*q == u'+' || *q == u'-') ex += static_cast<char>(*q++);
    if (*q >= u'0' && *q <= u'9') {
      for (; *q >= u'0' && *q <= u'9'; ++q) ex += static_cast<char>(*q);
      digits += ex;
      exponent = true;
      p = q;
    }
  }
  while (IsSpace(*p)) ++p;
  // A trailing sign counts only if there was no leading one, so "5-" is -5 and "-5-" fails.
  if (!signSeen && (*p == u'-' || *p == u'+')) {
    neg = *p == u'-';
    signSeen = true;
    ++p;
    while (IsSpace(*p)) ++p;
  }
  if (paren) {
    // Parentheses already mean negative: "(5)" is -5, but "(-5)" and "(5-)" are rejected.
    if (*p != u')' || signSeen) return false;
    neg = true;
    ++p;
    while (IsSpace(*p)) ++p;
  }
  if (*p) return false;
  out.negative = neg;
  double d = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), d);
  if (r.ec == std::errc::result_out_of_range)
    d = HUGE_VAL;
  else if (r.ec != std::errc())
    return false;
  out.value = neg ? -d : d;
  if (!fraction && !exponent) {
    out.integral = true;
    uint64_t m = 0;
    // Parsed a second time as an integer because a double cannot hold every 64-bit value exactly.
    auto ri = std::from_chars(digits.data(), digits.data() + digits.size(), m);
    out.fits = ri.ec == std::errc();
    out.magnitude = m;
  }
  return true;
}

// ---- A numeric value of any source type

struct Num {
  // Kind tells which one of i, r and cy holds the value. Keeping three forms avoids rounding
  // 64-bit integers and currency through a double. The default Int with i = 0 is relied on by
  // NumOf, which sets kind only for the other two.
  enum Kind { Int, Real, Cy } kind = Int;
  i128 i = 0;      // Int
  double r = 0;    // Real
  int64_t cy = 0;  // Cy, in 1/10000
  // Set for VT_BOOL sources so that ToInteger can treat VARIANT_TRUE specially for unsigned
  // targets.
  bool fromBool = false;
};

// Rounds to the nearest integer, with ties going to the even neighbour: 2.5 gives 2, 3.5 gives 4.
// For -2.5 the floor is -3 and the difference 0.5; -3 is odd, so the result is -2.
double BankersRound(double d) {
  double f = std::floor(d);
  double diff = d - f;
  if (diff > 0.5) return f + 1;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

HRESULT NumFromText(const OLECHAR *s, Num &n) {
  ParsedNumber pn;
  if (!ParseNumberText(s ? s : u"", pn)) return DISP_E_TYPEMISMATCH;
  // Text without fraction or exponent stays exact up to 64 bits; a longer integer such as
  // "99999999999999999999" continues as a double.
  if (pn.integral && pn.fits) {
    n.kind = Num::Int;
    n.i = pn.negative ? -static_cast<i128>(pn.magnitude) : static_cast<i128>(pn.magnitude);
  } else {
    n.kind = Num::Real;
    n.r = pn.value;
  }
  return S_OK;
}

// Expects a freshly constructed Num. Types without a numeric reading, among them VT_NULL, VT_ERROR
// and objects, give a type mismatch; VT_EMPTY counts as 0.
HRESULT NumOf(const VARIANT &v, Num &n) {
  switch (v.vt) {
    case VT_EMPTY:
      n.i = 0;
      return S_OK;
    case VT_BOOL:
      n.i = v.boolVal;
      n.fromBool = true;
      return S_OK;
    case VT_I1:
      n.i = v.cVal;
      return S_OK;
    case VT_I2:
      n.i = v.iVal;
      return S_OK;
    case VT_I4:
      n.i = v.lVal;
      return S_OK;
    case VT_INT:
      n.i = v.intVal;
      return S_OK;
    case VT_I8:
      n.i = v.llVal;
      return S_OK;
    case VT_UI1:
      n.i = v.bVal;
      return S_OK;
    case VT_UI2:
      n.i = v.uiVal;
      return S_OK;
    case VT_UI4:
      n.i = v.ulVal;
      return S_OK;
    case VT_UINT:
      n.i = v.uintVal;
      return S_OK;
    case VT_UI8:
      n.i = v.ullVal;
      return S_OK;
    case VT_R4:
      n.kind = Num::Real;
      n.r = v.fltVal;
      return S_OK;
    case VT_R8:
    case VT_DATE:
      n.kind = Num::Real;
      n.r = v.dblVal;
      return S_OK;
    case VT_CY:
      n.kind = Num::Cy;
      n.cy = v.cyVal.int64;
      return S_OK;
    case VT_BSTR:
      return NumFromText(v.bstrVal, n);
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Brings each kind to a whole number, then checks it against lo..hi. out is written only on
// success.
HRESULT ToInteger(const Num &n, i128 lo, i128 hi, i128 &out) {
  i128 v;
  if (n.kind == Num::Int) {
    v = n.i;
    // VARIANT_TRUE is -1, which no unsigned range contains, so it becomes the maximum: 255 for
    // VT_UI1. Signed targets keep -1.
    if (n.fromBool && lo == 0 && v < 0) v = hi;  // VARIANT_TRUE fills every bit
  } else if (n.kind == Num::Real) {
    if (std::isnan(n.r)) return DISP_E_OVERFLOW;
    double r = BankersRound(n.r);
    // A coarse limit that rejects infinities and huge values, whose conversion to i128 would be
    // undefined. It lies outside the 64-bit ranges on purpose-built margins of a double; the exact
    // test against lo and hi follows.
    if (r < -1.8e19 || r > 1.9e19) return DISP_E_OVERFLOW;
    v = static_cast<i128>(r);
  } else {
    // Division truncates toward zero, so rem carries the sign of the amount. Ties go to the even
    // number: 2.5 (25000) has q = 2 and stays 2, 3.5 has q = 3 and becomes 4, and -3.5 becomes -4.
    int64_t q = n.cy / 10000, rem = n.cy % 10000;
    if (rem > 5000 || (rem == 5000 && (q & 1))) ++q;
    if (rem < -5000 || (rem == -5000 && (q & 1))) --q;
    v = q;
  }
  if (v < lo || v > hi) return DISP_E_OVERFLOW;
  out = v;
  return S_OK;
}

double ToDouble(const Num &n) {
  if (n.kind == Num::Int) return static_cast<double>(n.i);
  if (n.kind == Num::Real) return n.r;
  return static_cast<double>(n.cy) / 10000.0;
}

// ---- Texts written

std::u16string IntegerText(i128 v) {
  // Room for the 39 digits and sign of the widest 128-bit value; digits are written backwards from
  // the end.
  char buf[48];
  bool neg = v < 0;
  // Adds one before negating so that even the lowest i128 does not overflow: -5 becomes -(-4) + 1
  // = 5.
  unsigned __int128 m =
      neg ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
  char *e = buf + sizeof buf, *p = e;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  } while (m);
  if (neg) *--p = '-';
  return qv::Widen(std::string_view(p, static_cast<size_t>(e - p)));
}

// As "%.<digits>G": general form, upper-case exponent, no trailing zeros.
template <class F>
std::u16string RealText(F v, int digits) {
  // Also catches negative zero, which would otherwise be written as "-0".
  if (v == 0) return u"0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  std::u16string s = qv::Widen(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
  // Only the exponent letter matters for finite numbers: 1e+20 becomes 1E+20.
  for (auto &c : s) c = qv::ToUpperAscii(c);
  return s;
}

std::u16string CurrencyText(int64_t cy) {
  bool neg = cy < 0;
  // Negates in unsigned arithmetic, where INT64_MIN has a magnitude too.
  unsigned long long m =
      neg ? 0ull - static_cast<unsigned long long>(cy) : static_cast<unsigned long long>(cy);
  std::string s = std::to_string(m / 10000);
  unsigned frac = static_cast<unsigned>(m % 10000);
  if (frac) {
    char f[8];
    // Padding to four digits keeps the zeros after the point: 10050 has the fraction 50, written
    // "0050" and trimmed to "005", giving "1.005".
    std::snprintf(f, sizeof f, "%04u", frac);
    std::string fs(f);
    while (!fs.empty() && fs.back() == '0') fs.pop_back();
    s += "." + fs;
  }
  return qv::Widen(neg ? "-" + s : s);
}

HRESULT MakeBstr(const std::u16string &s, VARIANT *out) {
  // The new string belongs to out, which is left unchanged if the allocation fails.
  BSTR b = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  if (!b) return E_OUTOFMEMORY;
  out->vt = VT_BSTR;
  out->bstrVal = b;
  return S_OK;
}

HRESULT ToText(const VARIANT &v, USHORT flags, VARIANT *out) {
  switch (v.vt) {
    case VT_EMPTY:
      return MakeBstr(u"", out);
    case VT_BSTR: {
      BSTR s = v.bstrVal;
      BSTR b = s ? SysAllocStringByteLen(reinterpret_cast<const char *>(s), SysStringByteLen(s))
                 : SysAllocStringLen(u"", 0);
      if (!b) return E_OUTOFMEMORY;
      out->vt = VT_BSTR;
      out->bstrVal = b;
      return S_OK;
    }
    case VT_BOOL:
      // Without either flag a Boolean is written as its number, "-1" or "0".
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
        return MakeBstr(v.boolVal ? u"True" : u"False", out);
      return MakeBstr(v.boolVal ? u"-1" : u"0", out);
    case VT_R4:
      // Seven significant digits for a float and fifteen for a double hide binary noise, so 0.1 is
      // written as "0.1".
      return MakeBstr(RealText(v.fltVal, 7), out);
    case VT_R8:
      return MakeBstr(RealText(v.dblVal, 15), out);
    case VT_DATE: {
      bool ok;
      std::u16string s = qv::FormatOleDate(v.date, 0, ok);
      if (!ok) return DISP_E_OVERFLOW;
      return MakeBstr(s, out);
    }
    case VT_CY:
      return MakeBstr(CurrencyText(v.cyVal.int64), out);
    default: {
      Num n;
      HRESULT hr = NumOf(v, n);
      // Real, date and currency sources have their own cases above, so integers are what remains
      // to be written here.
      if (FAILED(hr) || n.kind != Num::Int) return DISP_E_TYPEMISMATCH;
      return MakeBstr(IntegerText(n.i), out);
    }
  }
}

struct IntRange {
  i128 lo, hi;
};

// Doubles as the test for an integer target: false sends Convert on to its real, date and currency
// cases. VT_ERROR is not treated as an integer.
bool IntegerTarget(VARTYPE vt, IntRange &r) {
  switch (vt) {
    case VT_I1:
      r = {INT8_MIN, INT8_MAX};
      return true;
    case VT_I2:
      r = {INT16_MIN, INT16_MAX};
      return true;
    case VT_I4:
    case VT_INT:
      r = {INT32_MIN, INT32_MAX};
      return true;
    case VT_I8:
      r = {INT64_MIN, INT64_MAX};
      return true;
    case VT_UI1:
      r = {0, UINT8_MAX};
      return true;
    case VT_UI2:
      r = {0, UINT16_MAX};
      return true;
    case VT_UI4:
    case VT_UINT:
      r = {0, UINT32_MAX};
      return true;
    case VT_UI8:
      r = {0, static_cast<i128>(UINT64_MAX)};
      return true;
    default:
      return false;
  }
}

void StoreInteger(VARTYPE vt, i128 v, VARIANT *out) {
  out->vt = vt;
  // Clears the whole 8-byte slot before the narrower member is stored; these members share
  // storage, so the order matters. The value must already be in range, as the casts do not check.
  out->llVal = 0;
  switch (vt) {
    case VT_I1:
      out->cVal = static_cast<CHAR>(v);
      break;
    case VT_I2:
      out->iVal = static_cast<SHORT>(v);
      break;
    case VT_I4:
      out->lVal = static_cast<LONG>(v);
      break;
    case VT_INT:
      out->intVal = static_cast<INT>(v);
      break;
    case VT_I8:
      out->llVal = static_cast<LONGLONG>(v);
      break;
    case VT_UI1:
      out->bVal = static_cast<BYTE>(v);
      break;
    case VT_UI2:
      out->uiVal = static_cast<USHORT>(v);
      break;
    case VT_UI4:
      out->ulVal = static_cast<ULONG>(v);
      break;
    case VT_UINT:
      out->uintVal = static_cast<UINT>(v);
      break;
    case VT_UI8:
      out->ullVal = static_cast<ULONGLONG>(v);
      break;
    default:
      break;
  }
}

// Reads an object's default property without arguments. The caller owns result on success. An
// early mismatch leaves result uninitialised, so it must not be cleared after a failure.
HRESULT ValueProperty(const VARIANT &v, LCID lcid, VARIANT *result) {
  IDispatch *disp = nullptr;
  if (!v.punkVal) return DISP_E_TYPEMISMATCH;
  if (v.vt == VT_DISPATCH) {
    disp = v.pdispVal;
    // Matches the reference QueryInterface gives on the other path, so the single Release below
    // serves both.
    disp->AddRef();
  } else if (FAILED(v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&disp))) ||
             !disp) {
    return DISP_E_TYPEMISMATCH;
  }
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VariantInit(result);
  HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, result,
                            nullptr, nullptr);
  disp->Release();
  if (FAILED(hr)) {
    // A failing Invoke may already have stored something in result.
    VariantClear(result);
    return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

// Converts the by-value src into out (empty on entry).
HRESULT Convert(const VARIANT &src, LCID lcid, USHORT flags, VARTYPE vt, VARIANT *out, int depth) {
  // Comes first so that equal types, including arrays and VT_ERROR, are copied; many of these
  // would be refused further down.
  if (src.vt == vt) return VariantCopy(out, &src);
  // The caller passes out empty, so there is nothing to store.
  if (vt == VT_EMPTY) return S_OK;
  if (vt == VT_NULL) {
    if (src.vt == VT_EMPTY) {
      out->vt = VT_NULL;
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }
  // An array converts only to its own exact type, which was handled above.
  if (src.vt & VT_ARRAY) return DISP_E_TYPEMISMATCH;
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    if ((src.vt != VT_UNKNOWN && src.vt != VT_DISPATCH) || !src.punkVal) return DISP_E_TYPEMISMATCH;
    void *p = nullptr;
    if (FAILED(src.punkVal->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &p)) ||
        !p)
      return DISP_E_TYPEMISMATCH;
    out->vt = vt;
    // The reference obtained by QueryInterface passes to out, so no AddRef or Release is needed.
    out->byref = p;
    return S_OK;
  }
  if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) {
    // An object's default property may be another object, even itself. Depths 0 to 4 may each read
    // one, so a sixth object in a chain ends in a mismatch instead of endless recursion.
    if ((flags & VARIANT_NOVALUEPROP) || depth > 4) return DISP_E_TYPEMISMATCH;
    VARIANT value;
    HRESULT hr = ValueProperty(src, lcid, &value);
    if (FAILED(hr)) return hr;
    VARIANT plain;
    VariantInit(&plain);
    if (value.vt & VT_BYREF) {
      // A by-reference result is turned into an owned copy before value is reset.
      hr = qv::Dereference(&value, &plain);
      VariantClear(&value);
      if (FAILED(hr)) return hr;
    } else {
      // Ownership moves to plain, so value must not be cleared as well.
      plain = value;
    }
    hr = Convert(plain, lcid, flags, vt, out, depth + 1);
    VariantClear(&plain);
    return hr;
  }
  if (src.vt == VT_NULL || src.vt == VT_ERROR || src.vt == VT_DECIMAL || src.vt == VT_RECORD)
    return DISP_E_TYPEMISMATCH;

  if (vt == VT_BSTR) return ToText(src, flags, out);

  if (vt == VT_BOOL) {
    if (src.vt == VT_BSTR) {
      const OLECHAR *s = src.bstrVal ? src.bstrVal : u"";
      std::u16string t(s);
      size_t b = t.find_first_not_of(u" \t"), e = t.find_last_not_of(u" \t");
      // Blank text gives npos for both positions, which substr would reject by throwing.
      t = b == std::u16string::npos ? std::u16string() : t.substr(b, e - b + 1);
      if (qv::StrICmpAscii(t, u"true") == 0 || qv::StrICmpAscii(t, u"#true#") == 0) {
        out->vt = VT_BOOL;
        out->boolVal = VARIANT_TRUE;
        return S_OK;
      }
      if (qv::StrICmpAscii(t, u"false") == 0 || qv::StrICmpAscii(t, u"#false#") == 0) {
        out->vt = VT_BOOL;
        out->boolVal = VARIANT_FALSE;
        return S_OK;
      }
    }
    // Text other than the Boolean words is read as a number: "0" is False, "2" is True, and "abc"
    // is a mismatch.
    Num n;
    HRESULT hr = NumOf(src, n);
    if (FAILED(hr)) return hr;
    bool nonzero = n.kind == Num::Int ? n.i != 0 : n.kind == Num::Real ? n.r != 0 : n.cy != 0;
    out->vt = VT_BOOL;
    out->boolVal = nonzero ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  // Date text goes to the date parser; other sources reach VT_DATE below as a number.
  if (vt == VT_DATE && src.vt == VT_BSTR) {
    double d;
    HRESULT hr = qv::ParseOleDate(src.bstrVal ? src.bstrVal : u"", d);
    if (FAILED(hr)) return hr;
    out->vt = VT_DATE;
    out->date = d;
    return S_OK;
  }

  Num n;
  HRESULT hr = NumOf(src, n);
  if (FAILED(hr)) return hr;

  IntRange range;
  if (IntegerTarget(vt, range)) {
    i128 v;
    hr = ToInteger(n, range.lo, range.hi, v);
    if (FAILED(hr)) return hr;
    StoreInteger(vt, v, out);
    return S_OK;
  }
  switch (vt) {
    case VT_R4: {
      double d = ToDouble(n);
      // Infinity fails this range test and gives an overflow, while NaN is let through to the
      // float.
      if (!std::isnan(d) && (d > FLT_MAX || d < -FLT_MAX)) return DISP_E_OVERFLOW;
      out->vt = VT_R4;
      out->fltVal = static_cast<float>(d);
      return S_OK;
    }
    case VT_R8:
      out->vt = VT_R8;
      out->dblVal = ToDouble(n);
      return S_OK;
    case VT_DATE: {
      double d = ToDouble(n);
      if (!qv::OleDateValid(d)) return DISP_E_OVERFLOW;
      out->vt = VT_DATE;
      out->date = d;
      return S_OK;
    }
    case VT_CY: {
      i128 v;
      if (n.kind == Num::Cy) {
        v = n.cy;
      } else if (n.kind == Num::Int) {
        // Cannot overflow: a source integer has at most 64 bits, and i128 has ample room for the
        // factor. The 64-bit limit is checked afterwards.
        v = n.i * 10000;
      } else {
        if (std::isnan(n.r)) return DISP_E_OVERFLOW;
        double r = BankersRound(n.r * 10000.0);
        // Rejects infinities and values too large to cast; the slightly narrower exact limit is
        // tested after the cast.
        if (r < -9.3e18 || r > 9.3e18) return DISP_E_OVERFLOW;
        v = static_cast<i128>(r);
      }
      if (v < INT64_MIN || v > INT64_MAX) return DISP_E_OVERFLOW;
      out->vt = VT_CY;
      out->cyVal.int64 = static_cast<int64_t>(v);
      return S_OK;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Stricter than IsValidVariantType: no by-reference target and no VT_RECORD. VT_ERROR and
// VT_DECIMAL pass, though Convert can then only copy a source of the same type.
bool ValidTarget(VARTYPE vt) {
  if (vt & VT_BYREF) return false;
  if (vt & VT_ARRAY) return qv::IsValidVariantType(vt);
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The result is completed before the destination is touched, so a failed conversion leaves it as
// it was and both arguments may be the same variant. lcid is passed only to the object's Invoke;
// number and date texts do not use it.
HRESULT VariantChangeTypeEx(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, LCID lcid,
                            USHORT wFlags, VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!qv::IsValidVariantType(pvarSrc->vt) || !ValidTarget(vt)) return DISP_E_BADVARTYPE;
  VARIANT plain;
  VariantInit(&plain);
  HRESULT hr;
  if (pvarSrc->vt & VT_BYREF) {
    hr = qv::Dereference(pvarSrc, &plain);
    if (FAILED(hr)) return hr;
  } else {
    plain = *pvarSrc;  // borrowed, not owned
  }
  VARIANT result;
  VariantInit(&result);
  hr = Convert(plain, lcid, wFlags, vt, &result, 0);
  // Only the dereferenced copy is owned. Clearing the borrowed one would free the caller's string
  // or release its object.
  if (pvarSrc->vt & VT_BYREF) VariantClear(&plain);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  // If source and destination are the same, this frees the source value, which is no longer
  // needed.
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG *pvargDest, const VARIANTARG *pvarSrc, USHORT wFlags,
                          VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, 0x400, wFlags, vt);
}

// The caller owns the returned string and frees it with SysFreeString; it is null when allocation
// fails.
HRESULT VarBstrFromR8(DOUBLE dblIn, LCID, ULONG, BSTR *pbstrOut) {
  if (!pbstrOut) return E_INVALIDARG;
  std::u16string s = RealText(dblIn, 15);
  *pbstrOut = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  return *pbstrOut ? S_OK : E_OUTOFMEMORY;
}

HRESULT VarR8FromStr(const OLECHAR *strIn, LCID, ULONG, DOUBLE *pdblOut) {
  if (!strIn || !pdblOut) return E_INVALIDARG;
  ParsedNumber pn;
  if (!ParseNumberText(strIn, pn)) return DISP_E_TYPEMISMATCH;
  // A number too large for a double, such as "1e999", arrives here as infinity.
  if (std::isinf(pn.value)) return DISP_E_OVERFLOW;
  *pdblOut = pn.value;
  return S_OK;
}

// Fractions round with ties to even, so "2.5" gives 2 and "3.5" gives 4. plOut is written only on
// success.
HRESULT VarI4FromStr(const OLECHAR *strIn, LCID, ULONG, LONG *plOut) {
  if (!strIn || !plOut) return E_INVALIDARG;
  Num n;
  HRESULT hr = NumFromText(strIn, n);
  if (FAILED(hr)) return hr;
  i128 v;
  hr = ToInteger(n, INT32_MIN, INT32_MAX, v);
  if (SUCCEEDED(hr)) *plOut = static_cast<LONG>(v);
  return hr;
}

// NaN and values that round outside the 32-bit range give an overflow and leave plOut untouched.
HRESULT VarI4FromR8(DOUBLE dblIn, LONG *plOut) {
  if (!plOut) return E_INVALIDARG;
  Num n;
  n.kind = Num::Real;
  n.r = dblIn;
  i128 v;
  HRESULT hr = ToInteger(n, INT32_MIN, INT32_MAX, v);
  if (SUCCEEDED(hr)) *plOut = static_cast<LONG>(v);
  return hr;
}

// Goes through Convert, so it accepts the same words and numeric texts as VariantChangeType. src
// only borrows strIn and must not be cleared, because VariantClear would free it as a BSTR.
HRESULT VarBoolFromStr(const OLECHAR *strIn, LCID lcid, ULONG, VARIANT_BOOL *pboolOut) {
  if (!strIn || !pboolOut) return E_INVALIDARG;
  VARIANT src, dst;
  VariantInit(&src);
  VariantInit(&dst);
  src.vt = VT_BSTR;
  src.bstrVal = const_cast<BSTR>(strIn);  // read only; the length prefix is not used here
  HRESULT hr = Convert(src, lcid, 0, VT_BOOL, &dst, 0);
  if (SUCCEEDED(hr)) *pboolOut = dst.boolVal;
  return hr;
}
