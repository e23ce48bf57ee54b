/*
 * Checks the platform's string, variant, date and safe array functions against exact results,
 * error codes and ownership rules. Conversions are table driven: a short source description is
 * built into a VARIANT, converted for a given locale, compared by target type and then cleared.
 * The same path runs the US English table and a smaller one under a process locale with a decimal
 * comma, so conversion must follow the LCID and not the C library. The remaining tests call the
 * functions directly and free what they receive, since strings, variants and arrays handed out are
 * the caller's to release.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/com/com.h"
#include "platform/testing/comma_locale.h"

namespace {

// The length comes from the BSTR itself, so embedded NULs survive. A null BSTR has length 0 and is
// read as an empty text, since a std::u16string must not be built from a null pointer.
std::u16string Text(BSTR b) { return std::u16string(b ? b : u"", SysStringLen(b)); }

TEST(Bstr, LengthsWithEmbeddedNulsAndOddBytes) {
  // Five characters, two of them NUL: a scan for the terminator would stop at 1.
  BSTR s = SysAllocStringLen(u"a\0b\0c", 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(SysStringByteLen(s), 10u);
  // The terminator lies behind the counted text and is not part of the length.
  EXPECT_EQ(s[5], 0);
  uint32_t prefix;
  // The four bytes in front of the text hold its length in bytes, 5 * 2 = 10, without the
  // terminator.
  std::memcpy(&prefix, reinterpret_cast<char *>(s) - 4, 4);
  EXPECT_EQ(prefix, 10u);
  SysFreeString(s);

  // Three bytes make one whole character, 3 / 2 = 1, while the byte length keeps the odd byte.
  BSTR odd = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  EXPECT_EQ(SysStringLen(odd), 1u);
  EXPECT_EQ(reinterpret_cast<char *>(odd)[3], 0);
  EXPECT_EQ(odd[2], 0);  // a NUL character follows the odd byte
  SysFreeString(odd);

  // A null source gives a null BSTR, not an empty one, and the length and free functions accept
  // null.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  // A length without a source gives zeroed characters. The fourth one read is the terminator.
  BSTR zeros = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(zeros[0] | zeros[1] | zeros[2] | zeros[3], 0);
  SysFreeString(zeros);

  BSTR r = SysAllocString(u"hello");
  // r + 1 points into the block being replaced, so the new text has to be copied before the old
  // block is freed.
  EXPECT_TRUE(SysReAllocString(&r, r + 1));  // the source may lie inside the old text
  EXPECT_EQ(Text(r), u"ello");
  // Two of the three characters are taken: the length argument decides, not the terminator.
  EXPECT_TRUE(SysReAllocStringLen(&r, u"xyz", 2));
  EXPECT_EQ(Text(r), u"xy");
  SysFreeString(r);
}

TEST(Bstr, ComBstrAppendAndCompare) {
  CComBSTR a(u"ab");
  a += u"cd";
  a.Append(u'e');
  EXPECT_EQ(a.Length(), 5u);
  EXPECT_TRUE(a == u"abcde");
  CComBSTR b = a;
  EXPECT_TRUE(b == a);
  CComBSTR empty;
  // A CComBSTR that holds no string compares equal to the empty text.
  EXPECT_TRUE(empty == u"");
  BSTR out = nullptr;
  // CopyTo hands out a separate string that the caller frees; a still owns its own.
  EXPECT_EQ(a.CopyTo(&out), S_OK);
  EXPECT_EQ(Text(out), u"abcde");
  SysFreeString(out);
}

// ---- Conversions

struct Src {
  VARTYPE vt;
  double r = 0;
  LONGLONG i = 0;
  const char16_t *s = nullptr;
};

// Builds the source variant. A VT_BSTR result owns a fresh string, so the caller must clear it.
VARIANT Make(const Src &s) {
  VARIANT v;
  VariantInit(&v);
  v.vt = s.vt;
  // Clears the whole eight-byte value, so a narrower member set later leaves no stray bytes beside
  // it.
  v.llVal = 0;
  switch (s.vt) {
    case VT_R8: case VT_DATE: v.dblVal = s.r; break;
    case VT_R4: v.fltVal = static_cast<float>(s.r); break;
    case VT_BSTR: v.bstrVal = SysAllocString(s.s); break;
    case VT_BOOL: v.boolVal = s.i ? VARIANT_TRUE : VARIANT_FALSE; break;
    // A currency is an integer count of ten-thousandths, so i = 25000 stands for 2.5.
    case VT_CY: v.cyVal.int64 = s.i; break;
    default: v.llVal = s.i; break;  // little-endian: the low bytes give the narrower members
  }
  if (s.vt == VT_I2) v.iVal = static_cast<SHORT>(s.i);
  if (s.vt == VT_I4) v.lVal = static_cast<LONG>(s.i);
  return v;
}

// One conversion and its expected outcome. The type in to decides which of i, r and text is
// compared; after an expected failure none of them is.
struct Case {
  Src src;
  VARTYPE to;
  HRESULT hr;
  LONGLONG i;               // integer results and VT_BOOL
  double r;                 // real results
  const char16_t *text;     // VT_BSTR results
};

// Names the failing row, since the tables have no row names of their own.
std::string Describe(const Case &c) {
  return "vt " + std::to_string(c.src.vt) + " -> " + std::to_string(c.to) +
         (c.src.s ? " \"" + qv::Utf16ToUtf8(c.src.s) + "\"" : "") + " " + std::to_string(c.src.r) +
         "/" + std::to_string(c.src.i);
}

void RunCases(const Case *cases, size_t n, LCID lcid) {
  for (size_t k = 0; k < n; ++k) {
    const Case &c = cases[k];
    SCOPED_TRACE(Describe(c));
    VARIANT src = Make(c.src), dst;
    // The destination starts as VT_EMPTY, which the failure branch relies on to show that a failed
    // conversion wrote nothing.
    VariantInit(&dst);
    HRESULT hr = VariantChangeTypeEx(&dst, &src, lcid, 0, c.to);
    EXPECT_EQ(hr, c.hr);
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(dst.vt, c.to);
      switch (c.to) {
        case VT_BSTR: EXPECT_EQ(Text(dst.bstrVal), c.text); break;
        case VT_R8: case VT_DATE: EXPECT_DOUBLE_EQ(dst.dblVal, c.r); break;
        case VT_R4: EXPECT_FLOAT_EQ(dst.fltVal, static_cast<float>(c.r)); break;
        // VARIANT_TRUE is -1, so the tables must give that and not 1.
        case VT_BOOL: EXPECT_EQ(dst.boolVal, c.i); break;
        case VT_I2: EXPECT_EQ(dst.iVal, c.i); break;
        case VT_I4: EXPECT_EQ(dst.lVal, c.i); break;
        case VT_UI1: EXPECT_EQ(dst.bVal, c.i); break;
        // The expected value is signed and 64 bits wide; the cast brings 4294967295 to the
        // member's own type.
        case VT_UI4: EXPECT_EQ(dst.ulVal, static_cast<ULONG>(c.i)); break;
        case VT_I8: EXPECT_EQ(dst.llVal, c.i); break;
        case VT_CY: EXPECT_EQ(dst.cyVal.int64, c.i); break;
        default: break;
      }
    } else {
      EXPECT_EQ(dst.vt, VT_EMPTY);  // untouched on failure
    }
    // Both sides own their strings, so both are cleared whether or not the conversion succeeded.
    VariantClear(&src);
    VariantClear(&dst);
  }
}

// Rounding to even decides the edges: 2.5 gives 2 and 3.5 gives 4. 2147483647.5 rounds up to
// 2147483648 and overflows, while -2147483648.5 rounds to -2147483648 and fits. Currency follows
// the same rule, 25000 being 2.5 and giving 2. Text that is no number is a type mismatch, but a
// number too large for the target is an overflow. A VT_R8 target takes 1e400 as infinity, and
// VT_I4 refuses it.
const Case kCases[] = {
    // numbers between types, rounding half to even
    {{VT_R8, 2.5}, VT_I4, S_OK, 2, 0, nullptr},
    {{VT_R8, 3.5}, VT_I4, S_OK, 4, 0, nullptr},
    {{VT_R8, -2.5}, VT_I4, S_OK, -2, 0, nullptr},
    {{VT_R8, -3.5}, VT_I4, S_OK, -4, 0, nullptr},
    {{VT_R8, 2.4999}, VT_I4, S_OK, 2, 0, nullptr},
    {{VT_R8, 0.5}, VT_UI1, S_OK, 0, 0, nullptr},
    {{VT_R4, 1.5}, VT_I2, S_OK, 2, 0, nullptr},
    {{VT_R8, 2147483647.4}, VT_I4, S_OK, 2147483647, 0, nullptr},
    {{VT_R8, 2147483647.5}, VT_I4, DISP_E_OVERFLOW, 0, 0, nullptr},
    {{VT_R8, -2147483648.5}, VT_I4, S_OK, INT32_MIN, 0, nullptr},
    {{VT_R8, NAN}, VT_I4, DISP_E_OVERFLOW, 0, 0, nullptr},
    {{VT_I4, 0, 40000}, VT_I2, DISP_E_OVERFLOW, 0, 0, nullptr},
    {{VT_I4, 0, -1}, VT_UI4, DISP_E_OVERFLOW, 0, 0, nullptr},
    {{VT_I4, 0, 255}, VT_UI1, S_OK, 255, 0, nullptr},
    {{VT_I4, 0, 256}, VT_UI1, DISP_E_OVERFLOW, 0, 0, nullptr},
    {{VT_I8, 0, 1LL << 40}, VT_I4, DISP_E_OVERFLOW, 0, 0, nullptr},
    {{VT_I4, 0, 7}, VT_R8, S_OK, 0, 7.0, nullptr},
    {{VT_R8, 1e39}, VT_R4, DISP_E_OVERFLOW, 0, 0, nullptr},
    {{VT_R8, 1.25}, VT_CY, S_OK, 12500, 0, nullptr},
    {{VT_CY, 0, 25000}, VT_I4, S_OK, 2, 0, nullptr},
    {{VT_CY, 0, 35000}, VT_I4, S_OK, 4, 0, nullptr},
    {{VT_EMPTY}, VT_I4, S_OK, 0, 0, nullptr},
    {{VT_NULL}, VT_I4, DISP_E_TYPEMISMATCH, 0, 0, nullptr},
    // booleans
    {{VT_I4, 0, 5}, VT_BOOL, S_OK, VARIANT_TRUE, 0, nullptr},
    {{VT_R8, 0.0}, VT_BOOL, S_OK, VARIANT_FALSE, 0, nullptr},
    {{VT_R8, 0.1}, VT_BOOL, S_OK, VARIANT_TRUE, 0, nullptr},
    {{VT_BOOL, 0, 1}, VT_I4, S_OK, -1, 0, nullptr},
    {{VT_BOOL, 0, 1}, VT_UI1, S_OK, 255, 0, nullptr},
    {{VT_BOOL, 0, 1}, VT_R8, S_OK, 0, -1.0, nullptr},
    {{VT_BSTR, 0, 0, u"True"}, VT_BOOL, S_OK, VARIANT_TRUE, 0, nullptr},
    {{VT_BSTR, 0, 0, u" false "}, VT_BOOL, S_OK, VARIANT_FALSE, 0, nullptr},
    {{VT_BSTR, 0, 0, u"0"}, VT_BOOL, S_OK, VARIANT_FALSE, 0, nullptr},
    {{VT_BSTR, 0, 0, u"-2.5"}, VT_BOOL, S_OK, VARIANT_TRUE, 0, nullptr},
    {{VT_BSTR, 0, 0, u"yes"}, VT_BOOL, DISP_E_TYPEMISMATCH, 0, 0, nullptr},
    // texts to numbers
    {{VT_BSTR, 0, 0, u"1.5"}, VT_R8, S_OK, 0, 1.5, nullptr},
    {{VT_BSTR, 0, 0, u"  -1,234.5e1 "}, VT_R8, S_OK, 0, -12345.0, nullptr},
    {{VT_BSTR, 0, 0, u"(42)"}, VT_I4, S_OK, -42, 0, nullptr},
    {{VT_BSTR, 0, 0, u"&H1F"}, VT_I4, S_OK, 31, 0, nullptr},
    {{VT_BSTR, 0, 0, u"2.5"}, VT_I4, S_OK, 2, 0, nullptr},
    {{VT_BSTR, 0, 0, u"1,5"}, VT_I4, S_OK, 15, 0, nullptr},  // "," groups digits in 0x409
    {{VT_BSTR, 0, 0, u"9223372036854775807"}, VT_I8, S_OK, INT64_MAX, 0, nullptr},
    {{VT_BSTR, 0, 0, u"9223372036854775808"}, VT_I8, DISP_E_OVERFLOW, 0, 0, nullptr},
    {{VT_BSTR, 0, 0, u"4294967295"}, VT_UI4, S_OK, 4294967295LL, 0, nullptr},
    {{VT_BSTR, 0, 0, u"4294967296"}, VT_UI4, DISP_E_OVERFLOW, 0, 0, nullptr},
    {{VT_BSTR, 0, 0, u"1e400"}, VT_R8, S_OK, 0, HUGE_VAL, nullptr},
    {{VT_BSTR, 0, 0, u"1e400"}, VT_I4, DISP_E_OVERFLOW, 0, 0, nullptr},
    {{VT_BSTR, 0, 0, u"abc"}, VT_I4, DISP_E_TYPEMISMATCH, 0, 0, nullptr},
    {{VT_BSTR, 0, 0, u""}, VT_R8, DISP_E_TYPEMISMATCH, 0, 0, nullptr},
    {{VT_BSTR, 0, 0, u"1.5.2"}, VT_R8, DISP_E_TYPEMISMATCH, 0, 0, nullptr},
    {{VT_BSTR, 0, 0, u"12abc"}, VT_I4, DISP_E_TYPEMISMATCH, 0, 0, nullptr},
    // numbers to texts
    {{VT_I4, 0, 3}, VT_BSTR, S_OK, 0, 0, u"3"},
    {{VT_I4, 0, -2147483647 - 1}, VT_BSTR, S_OK, 0, 0, u"-2147483648"},
    {{VT_R8, 1.5}, VT_BSTR, S_OK, 0, 0, u"1.5"},
    {{VT_R8, 0.1}, VT_BSTR, S_OK, 0, 0, u"0.1"},
    {{VT_R8, 1e20}, VT_BSTR, S_OK, 0, 0, u"1E+20"},
    {{VT_R8, 1.0 / 3}, VT_BSTR, S_OK, 0, 0, u"0.333333333333333"},
    {{VT_R8, -0.0}, VT_BSTR, S_OK, 0, 0, u"0"},
    {{VT_R4, 0.1}, VT_BSTR, S_OK, 0, 0, u"0.1"},
    {{VT_CY, 0, 12345}, VT_BSTR, S_OK, 0, 0, u"1.2345"},
    {{VT_CY, 0, -30000}, VT_BSTR, S_OK, 0, 0, u"-3"},
    {{VT_BOOL, 0, 1}, VT_BSTR, S_OK, 0, 0, u"-1"},
    {{VT_BOOL, 0, 0}, VT_BSTR, S_OK, 0, 0, u"0"},
    {{VT_EMPTY}, VT_BSTR, S_OK, 0, 0, u""},
    {{VT_NULL}, VT_BSTR, DISP_E_TYPEMISMATCH, 0, 0, nullptr},
    // dates
    {{VT_DATE, 25569.0}, VT_BSTR, S_OK, 0, 0, u"1/1/1970"},
    {{VT_DATE, 25569.75}, VT_BSTR, S_OK, 0, 0, u"1/1/1970 6:00:00 PM"},
    {{VT_DATE, 0.5}, VT_BSTR, S_OK, 0, 0, u"12:00:00 PM"},
    {{VT_DATE, 0.0}, VT_BSTR, S_OK, 0, 0, u"12:00:00 AM"},
    {{VT_DATE, -1.25}, VT_BSTR, S_OK, 0, 0, u"12/29/1899 6:00:00 AM"},
    {{VT_BSTR, 0, 0, u"1/1/1970"}, VT_DATE, S_OK, 0, 25569.0, nullptr},
    {{VT_BSTR, 0, 0, u"12/29/1899 6:00 AM"}, VT_DATE, S_OK, 0, -1.25, nullptr},
    {{VT_BSTR, 0, 0, u"1970-01-01 18:00:00"}, VT_DATE, S_OK, 0, 25569.75, nullptr},
    {{VT_BSTR, 0, 0, u"January 1, 1970 12:00 PM"}, VT_DATE, S_OK, 0, 25569.5, nullptr},
    {{VT_BSTR, 0, 0, u"1 Jan 70"}, VT_DATE, S_OK, 0, 25569.0, nullptr},
    {{VT_BSTR, 0, 0, u"6:00:00 PM"}, VT_DATE, S_OK, 0, 0.75, nullptr},
    {{VT_BSTR, 0, 0, u"2/30/2020"}, VT_DATE, DISP_E_TYPEMISMATCH, 0, 0, nullptr},
    {{VT_BSTR, 0, 0, u"13:00 PM"}, VT_DATE, DISP_E_TYPEMISMATCH, 0, 0, nullptr},
    {{VT_BSTR, 0, 0, u"tomorrow"}, VT_DATE, DISP_E_TYPEMISMATCH, 0, 0, nullptr},
    {{VT_R8, 3e6}, VT_DATE, DISP_E_OVERFLOW, 0, 0, nullptr},
    {{VT_I4, 0, 2}, VT_DATE, S_OK, 0, 2.0, nullptr},
};

TEST(VariantChangeType, TableForUsEnglish) {
  // 0x409 and 1033 are the same number, and 0x400 is the user default locale. The default must
  // give the US English results too.
  for (LCID lcid : {0x409u, 1033u, 0x400u}) {
    SCOPED_TRACE(lcid);
    RunCases(kCases, std::size(kCases), lcid);
  }
}

TEST(VariantChangeType, DotDecimalUnderGermanProcessLocale) {
  qv::testing::ScopedCommaLocale german;
  if (!german.active()) GTEST_SKIP() << "no German locale could be set";
  // Proves that the locale change took effect. Without it the cases below would pass even if the
  // conversion used the C library's decimal point.
  ASSERT_EQ(std::strtod("1,5", nullptr), 1.5);  // the C library now reads ',' as decimal point
  // The point stays the decimal sign and the comma a group sign, so "1,000.25" is 1000.25, and
  // numbers are still written with a point.
  const Case cases[] = {
      {{VT_BSTR, 0, 0, u"1.5"}, VT_R8, S_OK, 0, 1.5, nullptr},
      {{VT_BSTR, 0, 0, u"1,000.25"}, VT_R8, S_OK, 0, 1000.25, nullptr},
      {{VT_BSTR, 0, 0, u"2.5"}, VT_I4, S_OK, 2, 0, nullptr},
      {{VT_R8, 2.75}, VT_BSTR, S_OK, 0, 0, u"2.75"},
      {{VT_R4, 0.5}, VT_BSTR, S_OK, 0, 0, u"0.5"},
      {{VT_DATE, 25569.75}, VT_BSTR, S_OK, 0, 0, u"1/1/1970 6:00:00 PM"},
  };
  RunCases(cases, std::size(cases), 0x409);
}

TEST(VariantChangeType, ByRefAndInPlace) {
  LONG n = 41;
  VARIANT ref;
  VariantInit(&ref);
  // The variant borrows the address of n and owns nothing, so it needs no clearing.
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &n;
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(VariantChangeTypeEx(&out, &ref, 0x409, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Text(out.bstrVal), u"41");
  // In place: the text becomes a number and the text is freed.
  EXPECT_EQ(VariantChangeType(&out, &out, 0, VT_I2), S_OK);
  // Source and destination were the same variant, so the text had to be read before it was freed.
  EXPECT_EQ(out.vt, VT_I2);
  EXPECT_EQ(out.iVal, 41);

  VARIANT inner;
  VariantInit(&inner);
  inner.vt = VT_BSTR;
  inner.bstrVal = SysAllocString(u"2.5");
  VARIANT vref;
  VariantInit(&vref);
  // A reference to a variant is followed to the inner one, and its text "2.5" is what gets
  // converted. vref does not own inner, which is cleared once, on its own.
  vref.vt = VT_BYREF | VT_VARIANT;
  vref.pvarVal = &inner;
  EXPECT_EQ(VariantChangeType(&out, &vref, 0, VT_R8), S_OK);
  EXPECT_EQ(out.dblVal, 2.5);
  VARIANT bad;
  VariantInit(&bad);
  // A reference type cannot be a conversion target. The next check puts the unknown type 0x7F on
  // the source side and expects the same code.
  EXPECT_EQ(VariantChangeType(&out, &vref, 0, VT_BYREF | VT_I4), DISP_E_BADVARTYPE);
  bad.vt = 0x7F;
  EXPECT_EQ(VariantChangeType(&out, &bad, 0, VT_I4), DISP_E_BADVARTYPE);
  VariantClear(&inner);
  // ALPHABOOL gives the words.
  VARIANT b;
  VariantInit(&b);
  b.vt = VT_BOOL;
  b.boolVal = VARIANT_TRUE;
  // Without this flag a true value becomes "-1", as the table above has it.
  EXPECT_EQ(VariantChangeType(&out, &b, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
  EXPECT_EQ(Text(out.bstrVal), u"True");
  VariantClear(&out);
}

// An object whose default (DISPID_VALUE) property is the text "42".
class ValueObject : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
 public:
  BEGIN_COM_MAP(ValueObject)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  STDMETHODIMP GetTypeInfoCount(UINT *p) override {
    *p = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *, VARIANT *r, EXCEPINFO *, UINT *) override {
    // All three conditions must hold: the default property, a property read, and a place to put
    // the result.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || !r) return DISP_E_MEMBERNOTFOUND;
    r->vt = VT_BSTR;
    r->bstrVal = SysAllocString(u"42");
    return S_OK;
  }
};

TEST(VariantChangeType, ObjectsThroughTheirValueProperty) {
  CComObject<ValueObject> *obj = nullptr;
  // CreateInstance leaves the new object with a count of 0. The variant below takes the first
  // reference, and its destructor ends the object.
  CComObject<ValueObject>::CreateInstance(&obj);
  CComVariant v(static_cast<IDispatch *>(obj));
  VARIANT out;
  VariantInit(&out);
  // Two steps: the object's default property gives the text "42", and that text is then converted
  // to a number.
  EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_I4), S_OK);
  EXPECT_EQ(out.lVal, 42);
  // The flag forbids the call to the object, so there is no value to convert and the types do not
  // match.
  EXPECT_EQ(VariantChangeType(&out, &v, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
  // Object to object needs no default property: the result is a reference on the same object's
  // IUnknown, which VariantClear releases.
  EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(out.vt, VT_UNKNOWN);
  VariantClear(&out);
  VARIANT nothing;
  VariantInit(&nothing);
  nothing.vt = VT_DISPATCH;
  // A null object has no property to ask, and must give an error code instead of a call through
  // null.
  nothing.pdispVal = nullptr;
  EXPECT_EQ(VariantChangeType(&out, &nothing, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
}

TEST(Variant, CopyClearAndCopyInd) {
  CComVariant a(u"text");
  VARIANT copy;
  VariantInit(&copy);
  EXPECT_EQ(VariantCopy(&copy, &a), S_OK);
  // The copy has its own string, so clearing one side leaves the other intact.
  EXPECT_NE(copy.bstrVal, a.bstrVal);
  EXPECT_EQ(Text(copy.bstrVal), u"text");
  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(copy.vt, VT_EMPTY);

  BSTR held = SysAllocString(u"by ref");
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &held;
  EXPECT_EQ(VariantCopy(&copy, &ref), S_OK);  // a reference stays a reference
  EXPECT_EQ(copy.vt, VT_BYREF | VT_BSTR);
  // Unlike VariantCopy, this follows the reference and returns an owned copy of the string. The
  // old content of copy was itself a reference, so replacing it leaves held alone.
  EXPECT_EQ(VariantCopyInd(&copy, &ref), S_OK);
  EXPECT_EQ(copy.vt, VT_BSTR);
  EXPECT_NE(copy.bstrVal, held);
  EXPECT_EQ(Text(copy.bstrVal), u"by ref");
  VariantClear(&copy);
  EXPECT_EQ(VariantClear(&ref), S_OK);  // clearing a reference frees nothing
  SysFreeString(held);

  // A reference to a reference to a variant is refused.
  VARIANT innerRef, outerRef;
  VariantInit(&innerRef);
  VariantInit(&outerRef);
  // innerRef refers to copy and outerRef to innerRef, which makes two levels. VariantCopyInd
  // follows one and refuses the second.
  innerRef.vt = VT_BYREF | VT_VARIANT;
  innerRef.pvarVal = &copy;
  outerRef.vt = VT_BYREF | VT_VARIANT;
  outerRef.pvarVal = &innerRef;
  EXPECT_EQ(VariantCopyInd(&copy, &outerRef), E_INVALIDARG);

  VARIANT bad;
  VariantInit(&bad);
  // 0x7F is not a type these functions know, so both clearing and copying must report it rather
  // than treat the value as plain data.
  bad.vt = 0x7F;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);

  CComVariant i(5), j(5), k(6);
  // Equality compares the values: the two texts in the last check are separate strings with the
  // same content.
  EXPECT_TRUE(i == j);
  EXPECT_FALSE(i == k);
  EXPECT_TRUE(CComVariant(u"x") == CComVariant(u"x"));
}

// ---- Dates

TEST(OleDate, SystemTimeRoundTripIncludingNegativeDates) {
  // Day 0 is 30 December 1899, and dow counts from Sunday as 0. The fraction is the time of day
  // and runs forward even for negative dates, so -1.25 is day -1 at 6:00 and -1.75 the same day at
  // 18:00, not a point before it. In the last row 3661 seconds are one hour, one minute and one
  // second.
  struct {
    double date;
    WORD y, mo, d, h, mi, s, dow;
  } cases[] = {
      {0.0, 1899, 12, 30, 0, 0, 0, 6},
      {25569.0, 1970, 1, 1, 0, 0, 0, 4},
      {25569.5, 1970, 1, 1, 12, 0, 0, 4},
      {-1.25, 1899, 12, 29, 6, 0, 0, 5},
      {-1.75, 1899, 12, 29, 18, 0, 0, 5},
      {2958465.0, 9999, 12, 31, 0, 0, 0, 5},
      {-657434.0, 100, 1, 1, 0, 0, 0, 5},
      {45000.0 + 1.0 / 86400 * 3661, 2023, 3, 15, 1, 1, 1, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.date);
    SYSTEMTIME st{};
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st));
    EXPECT_EQ(st.wYear, c.y);
    EXPECT_EQ(st.wMonth, c.mo);
    EXPECT_EQ(st.wDay, c.d);
    EXPECT_EQ(st.wHour, c.h);
    EXPECT_EQ(st.wMinute, c.mi);
    EXPECT_EQ(st.wSecond, c.s);
    EXPECT_EQ(st.wDayOfWeek, c.dow);
    double back = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &back));
    // The tolerance of 1e-9 days is under a tenth of a millisecond, enough for rounding in the
    // fraction but not for a lost second.
    EXPECT_NEAR(back, c.date, 1e-9);
  }
  SYSTEMTIME st{};
  // One day past either end of the range in the table, 1 January 100 to 31 December 9999.
  EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &st));
  EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &st));
  // 23:59:59.9 rounds to the next midnight.
  ASSERT_TRUE(VariantTimeToSystemTime(25569.0 - 0.1 / 86400, &st));
  EXPECT_EQ(st.wYear, 1970);
  EXPECT_EQ(st.wHour, 0);
  // The third field is the day of the week and the fourth the day, so this is 29 February 2021.
  // That year has no such day, and the date is refused instead of moving on to 1 March.
  SYSTEMTIME bad{2021, 2, 0, 29, 0, 0, 0, 0};
  double d;
  EXPECT_FALSE(SystemTimeToVariantTime(&bad, &d));
  // A two-digit year is completed: 70 is read as 1970.
  SYSTEMTIME twoDigit{70, 1, 0, 1, 0, 0, 0, 0};
  ASSERT_TRUE(SystemTimeToVariantTime(&twoDigit, &d));
  EXPECT_EQ(d, 25569.0);
}

// ---- SAFEARRAY

TEST(SafeArray, OneDimensionWithLowerBound) {
  // Five elements from -2 give the indices -2 to 2, so the upper bound is -2 + 5 - 1 = 2.
  SAFEARRAY *psa = SafeArrayCreateVector(VT_R8, -2, 5);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(SafeArrayGetDim(psa), 1u);
  LONG lo = 0, hi = 0;
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
  EXPECT_EQ(lo, -2);
  EXPECT_EQ(hi, 2);
  // Dimensions are numbered from 1, so both 0 and 2 are outside this array.
  EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lo), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetLBound(psa, 0, &lo), DISP_E_BADINDEX);
  for (LONG i = -2; i <= 2; ++i) {
    double v = i * 1.5;
    EXPECT_EQ(SafeArrayPutElement(psa, &i, &v), S_OK);
  }
  // One index past each end; reading and writing must both check the bounds.
  LONG outside[] = {3, -3};
  double v = 0;
  EXPECT_EQ(SafeArrayGetElement(psa, &outside[0], &v), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayPutElement(psa, &outside[1], &v), DISP_E_BADINDEX);
  double *data = nullptr;
  EXPECT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void **>(&data)), S_OK);
  // Index -2 was stored as -2 * 1.5 = -3.0 and sits in the first cell.
  EXPECT_EQ(data[0], -3.0);  // storage starts at the lower bound
  EXPECT_EQ(data[4], 3.0);
  // Access to the data holds a lock, and a locked array cannot be destroyed while its pointer is
  // in use. After the matching unaccess the count is 0, and one more unlock is an error.
  EXPECT_EQ(psa->cLocks, 1u);
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
  VARTYPE vt = 0;
  EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(vt, VT_R8);
  EXPECT_EQ(psa->rgsabound[0].lLbound, -2);
  EXPECT_EQ(psa->rgsabound[0].cElements, 5u);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, TwoDimensionsFirstIndexFastest) {
  // The element count comes first in a bound, then the lower bound.
  SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, 10}};  // dimension 1: 1..3, dimension 2: 10..11
  SAFEARRAY *psa = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(psa, nullptr);
  LONG lo, hi;
  SafeArrayGetLBound(psa, 1, &lo);
  SafeArrayGetUBound(psa, 1, &hi);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 3);
  SafeArrayGetLBound(psa, 2, &lo);
  SafeArrayGetUBound(psa, 2, &hi);
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 11);
  for (LONG j = 10; j <= 11; ++j)
    for (LONG i = 1; i <= 3; ++i) {
      LONG idx[2] = {i, j};
      LONG v = i * 100 + j;
      ASSERT_EQ(SafeArrayPutElement(psa, idx, &v), S_OK);
    }
  // The cell number is (i - 1) + (j - 10) * 3. Index (2, 10) lands in cell 1 and (1, 11) in cell
  // 3, so the first index moves fastest through memory.
  auto *cells = static_cast<LONG *>(psa->pvData);
  EXPECT_EQ(cells[0], 110);
  EXPECT_EQ(cells[1], 210);
  EXPECT_EQ(cells[3], 111);
  LONG idx[2] = {3, 11}, v = 0;
  EXPECT_EQ(SafeArrayGetElement(psa, idx, &v), S_OK);
  EXPECT_EQ(v, 311);
  // Each bad pair has one index out of range and one inside, so both dimensions must be checked
  // separately.
  LONG bad[2] = {4, 10};
  EXPECT_EQ(SafeArrayGetElement(psa, bad, &v), DISP_E_BADINDEX);
  LONG bad2[2] = {1, 9};
  EXPECT_EQ(SafeArrayGetElement(psa, bad2, &v), DISP_E_BADINDEX);
  SAFEARRAY *copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  EXPECT_EQ(SafeArrayGetElement(copy, idx, &v), S_OK);
  EXPECT_EQ(v, 311);
  SafeArrayDestroy(copy);
  SafeArrayDestroy(psa);
}

TEST(SafeArray, OwningElementTypesCopyAndFree) {
  SAFEARRAY *texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
  // The same index serves both arrays: the last element of texts (0 to 1) and the first of vars (1
  // to 2).
  LONG i = 1;
  BSTR s = SysAllocString(u"two");
  // A BSTR is passed as the pointer itself, not its address. The array stores its own copy, so the
  // caller still frees s.
  EXPECT_EQ(SafeArrayPutElement(texts, &i, s), S_OK);
  SysFreeString(s);
  s = SysAllocString(u"again");
  EXPECT_EQ(SafeArrayPutElement(texts, &i, s), S_OK);  // replaces and frees the old text
  SysFreeString(s);
  BSTR got = nullptr;
  EXPECT_EQ(SafeArrayGetElement(texts, &i, &got), S_OK);
  EXPECT_EQ(Text(got), u"again");
  SysFreeString(got);

  SAFEARRAY *vars = SafeArrayCreateVectorEx(VT_VARIANT, 1, 2, nullptr);
  VARIANT v;
  VariantInit(&v);
  // From here v owns texts, so the test must not destroy the array itself; clearing v does that.
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = texts;
  EXPECT_EQ(SafeArrayPutElement(vars, &i, &v), S_OK);  // a deep copy of the array
  VARIANT out;
  EXPECT_EQ(SafeArrayGetElement(vars, &i, &out), S_OK);
  EXPECT_EQ(out.vt, VT_ARRAY | VT_BSTR);
  // The element read back is again a separate array, which out owns and clears.
  EXPECT_NE(out.parray, texts);
  VariantClear(&out);
  VARTYPE vt;
  EXPECT_EQ(SafeArrayGetVartype(vars, &vt), S_OK);
  EXPECT_EQ(vt, VT_VARIANT);
  EXPECT_EQ(VariantClear(&v), S_OK);  // destroys texts
  SafeArrayDestroy(vars);

  // VT_VOID cannot be an element type and an array needs at least one dimension; both give null.
  EXPECT_EQ(SafeArrayCreateVector(VT_VOID, 0, 1), nullptr);
  SAFEARRAYBOUND none{1, 0};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &none), nullptr);
  SAFEARRAY *bare = nullptr;
  // Allocates the descriptor without element storage. Element access must notice that and fail,
  // while destroying it still works.
  ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_I4, 1, &bare), S_OK);
  LONG zero = 0, val = 0;
  EXPECT_EQ(SafeArrayGetElement(bare, &zero, &val), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(bare), S_OK);
  // An array of no elements is valid and not null. Its upper bound is one below the lower, 0 + 0 -
  // 1 = -1, so a loop from lower to upper bound runs zero times.
  SAFEARRAY *bytes = SafeArrayCreateVector(VT_UI1, 0, 0);
  ASSERT_NE(bytes, nullptr);
  LONG ub = 0;
  EXPECT_EQ(SafeArrayGetUBound(bytes, 1, &ub), S_OK);
  EXPECT_EQ(ub, -1);
  SafeArrayDestroy(bytes);
}

}  // namespace
