// Units conversions: the definition (UnitConvData), the immutable shared conversion object
// (UnitConvRep) seen through IUnitsConversion, the class object that makes and shares them
// (IUnitsConversionClass), the handle that holders keep (UnitConvHandle) with its stream
// form, and the settings text (UnitConvText).
//
// Threads: a conversion is immutable once handed out; any thread may create, share, change
// (through the class object) and release conversions. The class object's cache is the one
// shared mutable state; see unitconvclass.cpp for its lock rule.
// Ownership: out-parameters of conversions and strings carry one reference for the caller;
// in/out conversion arguments consume the caller's reference and hand back one.
// Exceptions: none cross an interface; UnitConvData and UnitConvHandle throw XZEL.
#pragma once

#include <atomic>

#include "data/units/unitname.h"
#include "platform/com/refcount.h"
#include "storage/binstream.h"
#include "utility/unitscale.h"
#include "utility/xzel.h"
#include "utility/text/zelstring.h"

// Flags of the conversion operations.
inline constexpr DWORD kUnitsConvUnits = 0x1000;             // GetRange: converted limits
inline constexpr DWORD kUnitsConvPrefixed = 0x2000;          // in the prefixed unit
inline constexpr DWORD kUnitsConvBaseOnly = 0x4000;          // ignore the user conversion
inline constexpr DWORD kUnitsConvNoOffset = 0x8000;          // scale only (differences)
inline constexpr DWORD kUnitsConvGeneralFormat = 0x1000000;  // general number format
inline constexpr DWORD kUnitsConvClassicLocale = 0x4000000;  // read numbers in "C" only
inline constexpr DWORD kUnitsConvCreateDisabled = 0x8000000;
inline constexpr DWORD kUnitsConvTolerateErrors = 0x10000000;
inline constexpr DWORD kUnitsConvUserUnitFlag = 0x20000000;

// The layout token that the creating operations answer; a caller that gets another value
// is bound to a class object of another layout.
inline constexpr HRESULT kUnitConvRepSize = 192;

// Result codes.
inline constexpr HRESULT kErrUnitsSizeMismatch = static_cast<HRESULT>(0xA0048210);
inline constexpr HRESULT kErrUnitsNewerVersion = static_cast<HRESULT>(0xA0048205);
inline constexpr HRESULT kErrUnitsBadIndex = static_cast<HRESULT>(0xA0048201);
// Calibration results, 0xA0040A40 to 0xA0040A4B (bit order, see unitcalib.cpp).
inline constexpr HRESULT kCalFirstBaseInvalid = static_cast<HRESULT>(0xA0040A40);
inline constexpr HRESULT kCalSecondBaseInvalid = static_cast<HRESULT>(0xA0040A41);
inline constexpr HRESULT kCalFirstUnitsInvalid = static_cast<HRESULT>(0xA0040A42);
inline constexpr HRESULT kCalSecondUnitsInvalid = static_cast<HRESULT>(0xA0040A43);
inline constexpr HRESULT kCalFirstBaseRange = static_cast<HRESULT>(0xA0040A44);
inline constexpr HRESULT kCalSecondBaseRange = static_cast<HRESULT>(0xA0040A45);
inline constexpr HRESULT kCalFirstUnitsRange = static_cast<HRESULT>(0xA0040A46);
inline constexpr HRESULT kCalSecondUnitsRange = static_cast<HRESULT>(0xA0040A47);
inline constexpr HRESULT kCalBaseEqual = static_cast<HRESULT>(0xA0040A48);
inline constexpr HRESULT kCalConvertEqual = static_cast<HRESULT>(0xA0040A49);
inline constexpr HRESULT kCalZeroDelta = static_cast<HRESULT>(0xA0040A4A);
inline constexpr HRESULT kCalScaling = static_cast<HRESULT>(0xA0040A4B);

// The numeric part of a user scale as it crosses interfaces.
struct UserScaleInfo {
  double gain;
  double offset;
  INT32 decimals;
  INT32 prefixIndex;
  INT16 unitFlag;  // 0 or -1
  INT16 enabled;   // 0 or -1
};

QV_DEFINE_IID(IUnitsConversion, "{0A35CCE0-7E8D-11D2-8201-00C0DFE13362}");
// Identity face: answers the UnitConvRep itself, without a reference.
inline constexpr IID IID_UnitConvRepIdentity =
    qv::MakeGuid("{78138040-F845-11D2-80AB-00A0C9E26433}");

struct DECLSPEC_NOVTABLE IUnitsConversion : public IUnknown {
  STDMETHOD(Dispose)() PURE;    // 3
  STDMETHOD(Reserved1)() PURE;  // 4
  STDMETHOD(Reserved2)() PURE;  // 5
  STDMETHOD(GetScaleAndOffset)(DWORD flags, double *scaleAndOffset) PURE;
  STDMETHOD(GetUnitText)(DWORD flags, IZELString **text) PURE;
  STDMETHOD(Convert)(DWORD flags, double raw, double *value) PURE;
  STDMETHOD(FormatValue)(DWORD flags, double raw, IZELString **text) PURE;
  STDMETHOD(FormatDifference)(DWORD flags, double a, double b, IZELString **text) PURE;
  STDMETHOD(FormatValueWithUnit)(DWORD flags, double raw, IZELString **text) PURE;
  STDMETHOD(FormatDifferenceWithUnit)(DWORD flags, double a, double b, IZELString **text) PURE;
  STDMETHOD(GetDecimals)(INT32 *decimals) PURE;
  STDMETHOD(GetDefinition)
  (UnitScaleInfo *base, IZELString **baseUnit, UserScaleInfo *user, IZELString **userUnit) PURE;
  STDMETHOD(GetRange)(DWORD flags, double *maximum, double *minimum) PURE;
  STDMETHOD(GetPrefixFactor)(double *factor) PURE;
  STDMETHOD(GetCalibrationTexts)
  (IZELString **raw1, IZELString **user1, IZELString **raw2, IZELString **user2,
   INT16 *deltaMode) PURE;
  STDMETHOD(IsUserEnabled)(INT16 *enabled) PURE;
  STDMETHOD(GetUnitName)(DWORD flags, IUnitName **name) PURE;
  STDMETHOD(GetCalibrationValues)
  (DWORD flags, double *raw1, double *user1, double *raw2, double *user2, INT16 *deltaMode) PURE;
  STDMETHOD(FormatValueWithUnitFixed)
  (DWORD flags, double raw, INT32 decimals, IZELString **text) PURE;
  STDMETHOD(FormatDifferenceWithUnitFixed)
  (DWORD flags, double a, double b, INT32 decimals, IZELString **text) PURE;
  virtual ~IUnitsConversion() = default;
};

namespace ZEL {
class BinIStream;
class BinOStream;
}  // namespace ZEL

QV_DEFINE_IID(IUnitsConversionClass, "{8CB4ED60-84EB-11D2-8208-00C0DFE13362}");
struct DECLSPEC_NOVTABLE IUnitsConversionClass : public IUnknown {
  STDMETHOD(Create)
  (int reserved, const UnitScaleInfo *base, IZELString *baseUnit, const UserScaleInfo *user,
   IZELString *userUnit, IUnitsConversion **out) PURE;
  STDMETHOD(CreateFromCalibration)
  (int flags, const UnitScaleInfo *base, IZELString *baseUnit, IZELString *raw1, IZELString *raw2,
   IZELString *user1, IZELString *user2, IZELString *userUnit, int userPrefixIndex,
   int userDecimals, INT16 deltaMode, IUnitsConversion **out, IZELString **message,
   IZELString **caption, int *failureFlags) PURE;
  STDMETHOD(CreateExact)
  (DWORD tag, const UnitScaleInfo *base, IZELString *baseUnit, const UserScaleInfo *user,
   IZELString *userUnit, IZELString *raw1, IZELString *raw2, IZELString *user1, IZELString *user2,
   INT16 deltaMode, IUnitsConversion **out) PURE;
  STDMETHOD(SetBaseScale)
  (int reserved, const UnitScaleInfo *base, IZELString *baseUnit, IUnitsConversion **inout) PURE;
  STDMETHOD(CopyBaseFrom)(int reserved, IUnitsConversion *source, IUnitsConversion **inout) PURE;
  STDMETHOD(CopyUserFrom)(int reserved, IUnitsConversion *source, IUnitsConversion **inout) PURE;
  STDMETHOD(SetDeltaMode)(int reserved, INT16 flag, IUnitsConversion **inout) PURE;
  STDMETHOD(SetUserEnabled)(int reserved, INT16 flag, IUnitsConversion **inout) PURE;
  STDMETHOD(GetDefault)(IUnitsConversion **out) PURE;
  STDMETHOD(Intern)(IUnitsConversion **inout) PURE;
  // 192, or the XZEL code of a body that could not be read (the conversion unchanged).
  STDMETHOD(ReadBody)(ZEL::BinIStream *in, IUnitsConversion **inout) PURE;
  STDMETHOD(WriteBody)(ZEL::BinOStream *out, IUnitsConversion *conversion) PURE;
  STDMETHOD(Dispose)(IUnitsConversion *conversion) PURE;
  STDMETHOD(IsCached)(IUnitsConversion *conversion) PURE;
  STDMETHOD(CreateUnitName)(int prefixIndex, IZELString *name, int unitFlag, IUnitName **out) PURE;
};

// The definition of a conversion, also an editable value.
class UnitConvData {
 public:
  // Base side.
  ZEL::UnitScale base;
  // User side.
  double userGain = 1;
  double userOffset = 0;
  INT32 userDecimals = 2;
  INT32 userPrefixIndex = 1;
  INT16 userUnitFlag = 0;
  INT16 userEnabled = 0;
  DWORD tag = 0;
  ZEL::PrefixedUnit userUnit;
  ZEL::String raw1, raw2, user1, user2;
  BYTE deltaMode = 0;
  double userPrefixedGain = 1;

  // The default: 32000 raw is 10 V, limits +-32767, no user conversion.
  UnitConvData();
  // From scales; with a user record the calibration texts describe its line.
  UnitConvData(const UnitScaleInfo &baseInfo, const ZEL::String &baseUnit,
               const UserScaleInfo *user, const ZEL::String &userUnitName);
  // From calibration texts; throws UnitConvert::XUnitsErr when they fail (see the source).
  UnitConvData(DWORD flags, const UnitScaleInfo &baseInfo, const ZEL::String &baseUnit,
               const ZEL::String &r1, const ZEL::String &r2, const ZEL::String &u1,
               const ZEL::String &u2, const ZEL::String &userUnitName, int userPrefix,
               int userDecimalCount, bool delta);
  UnitConvData(const UnitConvData &other) = default;
  UnitConvData &operator=(const UnitConvData &other) = default;
  void Assign(const UnitConvData &other) { *this = other; }

  // User units are in force.
  bool UserInForce(DWORD flags) const { return userEnabled && !(flags & kUnitsConvBaseOnly); }
  double Convert(DWORD flags, double raw) const;
  double ConvertPrefixed(DWORD flags, double raw) const {
    return Convert(flags | kUnitsConvPrefixed, raw);
  }
  // [S, offset] with value = (raw + offset) * S.
  void GetScaleAndOffset(DWORD flags, double out[2]) const;
  int Decimals(DWORD flags) const { return UserInForce(flags) ? userDecimals : base.decimals; }
  const ZEL::String &UnitText(DWORD flags) const;
  bool InRange(float x) const { return x < base.rangeMax && x > base.rangeMin; }

  // Writes the number of FormatValue; with a null out-of-range text no range test.
  void FormatNumber(DWORD flags, float x, ZEL::WOStream &out, const ZEL::String *outOfRange) const;
  ZEL::String FormatValue(DWORD flags, double raw) const;
  ZEL::String FormatValueWithUnit(DWORD flags, double raw) const;
  ZEL::String FormatValueWithUnitFixed(DWORD flags, double raw, int decimals) const;
  ZEL::String FormatDifference(DWORD flags, double a, double b) const;
  ZEL::String FormatDifferenceWithUnit(DWORD flags, double a, double b) const;
  ZEL::String FormatDifferenceWithUnitFixed(DWORD flags, double a, double b, int decimals) const;
  // ConvertPrefixed with D fixed digits, no range test.
  void FormatFixed(float x, ZEL::WOStream &out) const;
  // The out-of-range text, or the prefixed value with its unit, into 32 characters.
  void FormatToBuffer(float x, WCHAR (&buffer)[32]) const;

  bool IsEqual(const UnitConvData &other) const;
  DWORD Hash() const;
  // Takes the user side of source; enabled only when source's is and the base names agree.
  // False when the user side ends up disabled.
  bool CopyUserFrom(const UnitConvData &source);
  void SetBase(const UnitScaleInfo &info, const ZEL::String &unitName);
  void GetDefinition(UnitScaleInfo *baseInfo, UserScaleInfo *user) const;
  // A conversion equal to this definition, through the class object's CreateExact.
  HRESULT CreateConversion(IUnitsConversion **out) const;

  // Two-point calibration (see unitcalib.cpp).
  HRESULT ParseCalibration(bool delta, const ZEL::String &r1, const ZEL::String &r2,
                           const ZEL::String &u1, const ZEL::String &u2, double *v1, double *v2,
                           double *w1, double *w2, ZEL::String *message, ZEL::String *caption,
                           DWORD *failure, DWORD flags) const;
  HRESULT ComputeGain(bool delta, double v1, double v2, double w1, double w2, ZEL::String *message,
                      ZEL::String *caption, DWORD *failure);
  HRESULT SetCalibration(bool delta, const ZEL::String &r1, const ZEL::String &r2,
                         const ZEL::String &u1, const ZEL::String &u2, ZEL::String *message,
                         ZEL::String *caption, DWORD *failure, DWORD flags);

  // The body of the stream form; Read throws XZEL for newer versions and bad indices and
  // leaves stream failures in the stream's state.
  void Write(ZEL::BinOStream &out) const;
  void Read(ZEL::BinIStream &in);

  void UpdatePrefixedGain();
};

// The shared conversion: a count and one definition, never changed while shared.
class UnitConvRep : public IUnitsConversion {
 public:
  UnitConvRep() = default;
  explicit UnitConvRep(const UnitConvData &d) : data(d) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Dispose() override;
  STDMETHODIMP Reserved1() override { return S_OK; }
  STDMETHODIMP Reserved2() override { return S_OK; }
  STDMETHODIMP GetScaleAndOffset(DWORD flags, double *scaleAndOffset) override;
  STDMETHODIMP GetUnitText(DWORD flags, IZELString **text) override;
  STDMETHODIMP Convert(DWORD flags, double raw, double *value) override;
  STDMETHODIMP FormatValue(DWORD flags, double raw, IZELString **text) override;
  STDMETHODIMP FormatDifference(DWORD flags, double a, double b, IZELString **text) override;
  STDMETHODIMP FormatValueWithUnit(DWORD flags, double raw, IZELString **text) override;
  STDMETHODIMP FormatDifferenceWithUnit(DWORD flags, double a, double b,
                                        IZELString **text) override;
  STDMETHODIMP GetDecimals(INT32 *decimals) override;
  STDMETHODIMP GetDefinition(UnitScaleInfo *base, IZELString **baseUnit, UserScaleInfo *user,
                             IZELString **userUnit) override;
  STDMETHODIMP GetRange(DWORD flags, double *maximum, double *minimum) override;
  STDMETHODIMP GetPrefixFactor(double *factor) override;
  STDMETHODIMP GetCalibrationTexts(IZELString **raw1, IZELString **user1, IZELString **raw2,
                                   IZELString **user2, INT16 *deltaMode) override;
  STDMETHODIMP IsUserEnabled(INT16 *enabled) override;
  STDMETHODIMP GetUnitName(DWORD flags, IUnitName **name) override;
  STDMETHODIMP GetCalibrationValues(DWORD flags, double *raw1, double *user1, double *raw2,
                                    double *user2, INT16 *deltaMode) override;
  STDMETHODIMP FormatValueWithUnitFixed(DWORD flags, double raw, INT32 decimals,
                                        IZELString **text) override;
  STDMETHODIMP FormatDifferenceWithUnitFixed(DWORD flags, double a, double b, INT32 decimals,
                                             IZELString **text) override;
  ~UnitConvRep() override = default;

  // The rep behind a conversion of this implementation, or null.
  static UnitConvRep *Of(IUnknown *conversion);
  // The default conversion (no reference added); throws XZEL 0xA0048210 on a size mismatch.
  static UnitConvRep *GetDefaultPtr();

  LONG Count() const { return LONG(m_refs.Count()); }
  // Adds a reference unless the count is 0 (the object is being disposed of).
  bool TryAddRef() { return m_refs.TryAddRef(); }
  // The last release hands the object to the class object (Dispose), which decides whether
  // it is deleted or kept in its cache.
  void LastRelease() { Dispose(); }

  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::CallsLastRelease<UnitConvRep>> m_refs;
  UnitConvData data;
};

// A resolved scale and offset for converting a run of raw values as Convert does.
struct UnitConvBlock {
  double scale = 1;
  double offset = 0;
  double constant = 0;  // added after scaling (a user line of zero slope)
  bool round = true;    // raw values are rounded to float first
  UnitConvBlock() = default;
  UnitConvBlock(const UnitConvData &d, DWORD flags);
  // out[i] = Convert(flags, raw[i]).
  void Apply(const float *raw, double *out, size_t n) const;
  void Apply(const double *raw, double *out, size_t n) const;
};

// One counted reference to a shared conversion.
class UnitConvHandle {
 public:
  UnitConvHandle() = default;
  UnitConvHandle(const UnitConvHandle &other);
  UnitConvHandle &operator=(const UnitConvHandle &other);
  ~UnitConvHandle();

  IUnitsConversion *Get() const { return m_p; }
  IUnitsConversion *operator->() const { return m_p; }
  bool IsEmpty() const { return m_p == nullptr; }
  // The definition behind the handle (the handle must not be empty).
  const UnitConvData &Data() const;
  // Takes over one reference (the previous conversion is released).
  void Adopt(IUnitsConversion *p);

  static void InitDefault(UnitConvHandle &h);
  static void Bind(UnitConvHandle &h, const UnitScaleInfo &base, const ZEL::String &baseUnit,
                   const UserScaleInfo *user, const ZEL::String &userUnit);
  static void BindConversion(UnitConvHandle &h, IUnitsConversion *p);
  static void Write(const UnitConvHandle &h, ZEL::BinOStream &out);
  static void Read(UnitConvHandle &h, ZEL::BinIStream &in);

 private:
  IUnitsConversion *m_p = nullptr;
};

namespace UnitConvert {

// A failed calibration carried out of a constructor.
class XUnitsErr : public XZEL {
 public:
  XUnitsErr(const ZEL::String &message, const ZEL::String &caption, HRESULT result, DWORD failure)
      : XZEL(message, kErrUnitsSizeMismatch), caption(caption), result(result), failure(failure) {}
  ZEL::String caption;
  HRESULT result;
  DWORD failure;
};

// The class object as IUnitsConversionClass: the registered one, else the process's own
// object (until start-up registers static class objects itself).
IUnitsConversionClass *GetClassObject();

// The class GUID {F9186912-F40A-4077-87A2-21435805812D} and the name "Units".
inline constexpr GUID kClassGuid = qv::MakeGuid("{F9186912-F40A-4077-87A2-21435805812D}");

class ClassObject final : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<2, 1>,
                                                IVEKClassObject, IUnitsConversionClass> {
 public:
  // The type of the one static default conversion (GetDefault).
  class DefaultUnitsRep;

  static ClassObject &Instance();
  // Registers the object with the registry (the framework's when null).
  static HRESULT Register(IVEKClassRegistry *registry = nullptr);
  // The class id: the id space of kIdSpaceGuid << 16 (0 without a type-id registry).
  static DWORD ClassId();
  // Conversions registered in the cache.
  static size_t CachedCount();

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;

  STDMETHODIMP GetClassId(DWORD *classId) override;
  STDMETHODIMP GetGuid(const GUID **guid) override;
  STDMETHODIMP GetName(IZELString **name) override;
  STDMETHODIMP IsOtherGuid(const GUID *guid) override;

  STDMETHODIMP Create(int reserved, const UnitScaleInfo *base, IZELString *baseUnit,
                      const UserScaleInfo *user, IZELString *userUnit,
                      IUnitsConversion **out) override;
  STDMETHODIMP CreateFromCalibration(int flags, const UnitScaleInfo *base, IZELString *baseUnit,
                                     IZELString *raw1, IZELString *raw2, IZELString *user1,
                                     IZELString *user2, IZELString *userUnit, int userPrefixIndex,
                                     int userDecimals, INT16 deltaMode, IUnitsConversion **out,
                                     IZELString **message, IZELString **caption,
                                     int *failureFlags) override;
  STDMETHODIMP CreateExact(DWORD tag, const UnitScaleInfo *base, IZELString *baseUnit,
                           const UserScaleInfo *user, IZELString *userUnit, IZELString *raw1,
                           IZELString *raw2, IZELString *user1, IZELString *user2, INT16 deltaMode,
                           IUnitsConversion **out) override;
  STDMETHODIMP SetBaseScale(int reserved, const UnitScaleInfo *base, IZELString *baseUnit,
                            IUnitsConversion **inout) override;
  STDMETHODIMP CopyBaseFrom(int reserved, IUnitsConversion *source,
                            IUnitsConversion **inout) override;
  STDMETHODIMP CopyUserFrom(int reserved, IUnitsConversion *source,
                            IUnitsConversion **inout) override;
  STDMETHODIMP SetDeltaMode(int reserved, INT16 flag, IUnitsConversion **inout) override;
  STDMETHODIMP SetUserEnabled(int reserved, INT16 flag, IUnitsConversion **inout) override;
  STDMETHODIMP GetDefault(IUnitsConversion **out) override;
  STDMETHODIMP Intern(IUnitsConversion **inout) override;
  STDMETHODIMP ReadBody(ZEL::BinIStream *in, IUnitsConversion **inout) override;
  STDMETHODIMP WriteBody(ZEL::BinOStream *out, IUnitsConversion *conversion) override;
  STDMETHODIMP Dispose(IUnitsConversion *conversion) override;
  STDMETHODIMP IsCached(IUnitsConversion *conversion) override;
  STDMETHODIMP CreateUnitName(int prefixIndex, IZELString *name, int unitFlag,
                              IUnitName **out) override;

 private:
  ClassObject() = default;
};

}  // namespace UnitConvert

// The one-line settings text "A->B;C->D U" of a user conversion.
namespace UnitConvText {

ZEL::String Format(const ZEL::String &raw1, const ZEL::String &user1, const ZEL::String &raw2,
                   const ZEL::String &user2, const ZEL::String &unitText);
// E_INVALIDARG for a text of another form; else the result of CreateFromCalibration.
// flags may carry kUnitsConvClassicLocale.
HRESULT Parse(int enabled, const ZEL::String &text, const ZEL::String &basePrefix,
              const ZEL::String &userPrefix, int userDecimals, IUnitsConversion **out,
              ZEL::String *message, ZEL::String *caption, int *failureFlags, DWORD flags = 0);

}  // namespace UnitConvText

namespace UnitConvNumbers {
// Text with the user's decimal separator read as "." (unless classic), for the classic
// number reader.
ZEL::String ForClassicReading(const ZEL::String &text, DWORD flags);
}  // namespace UnitConvNumbers

namespace ZEL {
// The display label of a conversion's unit: the prefixed label ("mV") when the unit has an SI
// prefix, else its name; empty without a conversion or when the conversion gives no text.
ZEL::String GetUnitLabel(IUnitsConversion *units);
}  // namespace ZEL
