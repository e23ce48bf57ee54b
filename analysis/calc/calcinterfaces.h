// The faces between a calculation kind and the calculation host it aggregates: what the
// calculation calls on the host (ICalcEnumHost), what it may offer on its enumerators
// (ICalcEnumChannel), and the live path: the host's online source face and the face of the
// calculated record channel it feeds while sampling.
//
// The calculation's own faces (ICalcImplementation, ICalcEnum, the variables) are the data
// model's, in data/recording/.
#pragma once

#include "data/blocks/enuminterfaces.h"
#include "data/recording/datainterfaces.h"
#include "data/recording/eventinterfaces.h"
#include "platform/com/com.h"

struct IZELRecordChannel;

// One source of a calculation, as the calculation describes it.
struct CalcEnumSourceInfo {
  LONG channel;
  // Low 8 bits the channel kind (1 sampled, 2 calculated, 4 vector); bit 30: whichever of 1
  // and 2 the channel currently shows; bit 31: the caller's position is kept unconverted unless
  // all sources share one rate.
  DWORD kindFlags;
  // Passed to the source enumerator factory; any bit of 0x0B000000 marks an event source.
  DWORD options;
};
static_assert(sizeof(CalcEnumSourceInfo) == 12);

// The class category the calculation kinds register under.
inline constexpr GUID kCalculationClassCategory =
    qv::MakeGuid("{5388E470-F2ED-11D2-809C-00A0C9E26433}");

inline constexpr DWORD kEventSourceOptions = 0x0B000000;
inline constexpr DWORD kCalcOutputVector = 0x100;

// What a calculation calls on the host it aggregates. Positions are record << 32 | tick.
QV_DEFINE_IID(ICalcEnumHost, "{B3E1A7C2-5D84-4F19-9A6E-0C27D8F41B95}");
struct DECLSPEC_NOVTABLE ICalcEnumHost : public IUnknown {
  // Copies count infos and the 16-byte identity block (none when null).
  STDMETHOD(SetSources)(LONG count, const CalcEnumSourceInfo *infos, const BYTE *identity) PURE;
  // The primary enumerator's HostRequest; E_FAIL with null without a primary.
  STDMETHOD(PrimaryRequest)(IZELString **out, LONG_PTR a, LONG_PTR b) PURE;
  // Starts the primary, clones the secondary from it and observes the primary's variables.
  STDMETHOD(Start)(IZELString *settings, DWORD *flags, LONG_PTR reserved) PURE;
  // AutoScale after normalising two positions of two LONGs each (tick, record).
  STDMETHOD(AutoScaleAt)
  (IUnknown *target, const LONG start[2], const LONG end[2], float *top, float *bottom,
   DWORD flags) PURE;
  STDMETHOD(Initialise)
  (ICalculationClass *calcClass, ULONGLONG channelId, ITrevoSetCalcData *owner,
   ICalcEnum *primary) PURE;
  // Writes the count always; S_FALSE for an index past it.
  STDMETHOD(GetSource)(LONG index, LONG *count, CalcEnumSourceInfo *info) PURE;
  STDMETHOD(GetIdentity)(BYTE block[16]) PURE;
  // Measures the output over [start, end), tells target the display range and units, and
  // gives a widened range; S_FALSE and (10, -10) when nothing could be measured.
  STDMETHOD(AutoScale)
  (IUnknown *target, ULONGLONG start, ULONGLONG end, float *top, float *bottom, DWORD flags) PURE;
  STDMETHOD(IsEventOutput)(VARIANT_BOOL *isEvent) PURE;
  STDMETHOD(GetCalcVariables)(IZELCalcVariables **variables) PURE;
  STDMETHOD(Shutdown)() PURE;
  // which 0 the primary, 1 the secondary.
  STDMETHOD(GetEnum)(LONG which, ICalcEnum **out) PURE;
  STDMETHOD(SetUnitsConversion)(DWORD reserved, IUnitsConversion *conversion) PURE;
  STDMETHOD(GetUnitsConversion)(IUnitsConversion **conversion) PURE;
};

// Offered by a calculation enumerator that wants to know its channel.
QV_DEFINE_IID(ICalcEnumChannel, "{D33E6813-0F99-4618-9F53-67EE2FB6E50D}");
struct DECLSPEC_NOVTABLE ICalcEnumChannel : public IUnknown {
  STDMETHOD(SetChannel)(DWORD reserved, ULONGLONG channelId) PURE;
};

// The live face of a calculated record channel that the host feeds while sampling.
QV_DEFINE_IID(ICalcOnlineTarget, "{7A52C0E4-18D9-4B63-8F2A-E94D61B7C305}");
struct DECLSPEC_NOVTABLE ICalcOnlineTarget : public IUnknown {
  STDMETHOD(OnRecordStart)
  (LONG record, IUnknown *source, LONG_PTR c, LONG_PTR d, VARIANT_BOOL flag, IUnknown *allocator,
   DWORD reserved) PURE;
  // The running total of samples.
  STDMETHOD(SetLength)(LONGLONG total) PURE;
  STDMETHOD(OnRecordEnd)(DWORD *flags) PURE;
  STDMETHOD(Abort)() PURE;
};

// The host's online source face: where its output goes while sampling.
QV_DEFINE_IID(IOnlineDataSource, "{C0AAC7A1-0E0A-47F6-9057-9795CEDC98A0}");
struct DECLSPEC_NOVTABLE IOnlineDataSource : public IUnknown {
  STDMETHOD(SetOnlineTarget)
  (DWORD reserved, IUnknown *recordChannel, IUnknown *allocator, LONGLONG startCount) PURE;
};
