// The faces of the recording data object, and the watcher interfaces its notifications call.
//
// Faces whose operations are not built yet carry no slots beyond IUnknown: QueryInterface
// answers them in their fixed order so that callers can already tell the object apart.
#pragma once

#include "platform/com/com.h"

struct IAllChan;
struct IEnumFloatEx;
struct IEnumFloatPixEx;
struct IEnumTripleFloatPixEx;
struct IEnumShortEx;
struct IProgress;
struct IRecordDataPixMap;
struct ITrevoComment;
struct IUnitName;
struct IUnitsConversion;
struct IZELRecordChannel;
struct IZELBlockDataCpp;
struct IHeap;
struct IZELRecord;
struct IEnumIZELRecord;
struct IZELString;
struct IAutoZELString;
struct EnumRate;
struct ITrevoSetCalcData;
struct IPersistObject;
struct ICalculationClass;
class UnitConvRep;
struct UnitScaleInfo;
struct UserScaleInfo;
namespace ZEL {
class Bitset;
class String;
}  // namespace ZEL

// ---- Watchers

// The state and sampling notifications of a sink; the data object tells its data observers
// and online interface channels of state changes through OnStateChange.
QV_DEFINE_IID(IOnlineDataSinkBase, "{5B7B3C60-2D3E-4C61-9A49-1C0E9E5A7B10}");
struct DECLSPEC_NOVTABLE IOnlineDataSinkBase : public IUnknown {
  STDMETHOD(OnStateChange)(HRESULT code, LONG_PTR value) PURE;
};

QV_DEFINE_IID(IOnlineDataSink, "{C4AEA2A0-0F3D-11D4-80F2-00A0C9E26433}");
struct DECLSPEC_NOVTABLE IOnlineDataSink : public IOnlineDataSinkBase {
  // The order in which the sinks are sorted when sampling starts; smaller comes first.
  STDMETHOD(GetSortOrder)(LONG *order) PURE;
};

// The data side of a channel calculation, held per channel by the data object. Results are
// not checked by the data object.
QV_DEFINE_IID(IOffLineData, "{4021A446-7899-11D4-8110-00A0C9E26433}");
struct DECLSPEC_NOVTABLE IOffLineData : public IUnknown {
  // *can non-zero when the calculation makes a record channel for the record.
  STDMETHOD(CanMakeRecordChannel)(DWORD record, ULONGLONG channelId, LONG *can) PURE;
  // The record channel with a reference; may give none.
  STDMETHOD(MakeRecordChannel)(DWORD record, ULONGLONG channelId, IZELRecordChannel **out) PURE;
  STDMETHOD(GetUnitsConversion)
  (DWORD record, ULONGLONG channelId, IUnitsConversion **conversion) PURE;
  // *uses non-zero (the dependent's flags) when the calculation uses the channel; calculated
  // says whether that channel is a calculated one.
  STDMETHOD(DependsOn)(ULONGLONG channelId, LONG calculated, LONG flags, LONG *uses) PURE;
  // 0x10000000: a recalculation starts at the start of the first touched record; 0x20000000:
  // it ends at the end of the last touched record.
  STDMETHOD(GetRecalcFlags)(DWORD *flags) PURE;
  // Flags 0x40000000 new or changed input, 0x20000000 the whole channel invalidated, or a
  // recalculation entry's action flags.
  STDMETHOD(OnDataChanged)
  (DWORD flags, ULONGLONG start, ULONGLONG end, DWORD firstRecord, DWORD recordEnd) PURE;
  STDMETHOD(OnRecordsChanged)(IUnknown *sender, DWORD firstRecord, DWORD recordEnd) PURE;
};

// The computing side of a channel calculation (the object a calculated channel reads from).
QV_DEFINE_IID(ICalculationOutput, "{6D3B1E52-8A47-4C09-9F2E-31B7C5A0D864}");
struct DECLSPEC_NOVTABLE ICalculationOutput : public IUnknown {
  // Starts from the pair (1, 0); S_OK with a storage scaling pair when the calculation has one.
  STDMETHOD(GetScaling)(double pair[2]) PURE;
  // The data of the requesting record channel from a data position (its first sample given);
  // the caller asks the result for the enumerator interface of its kind. A missing interface
  // means the calculation has no data there.
  STDMETHOD(MakeDataEnum)
  (DWORD flags, ULONGLONG position, LONGLONG firstSample, IUnknown *channel, IUnknown **out) PURE;
};

// The settings face of a channel calculation.
QV_DEFINE_IID(ICalculationSettings, "{4021A447-7899-11D4-8110-00A0C9E26433}");
struct DECLSPEC_NOVTABLE ICalculationSettings : public IUnknown {
  // Called on every calculation as its data object is destroyed.
  STDMETHOD(Detach)() PURE;
  // The record-channel class code of the results (0x801B0001 float values, 0x801B0002
  // events, 256 vectors).
  STDMETHOD(GetResultClass)(LONG index, DWORD *classCode) PURE;
  STDMETHOD(GetSourceCount)(LONG *count) PURE;
  STDMETHOD(GetPrimarySource)(ULONGLONG *channelId) PURE;
  // The calculation's flags; the data object ANDs their low and ORs their high halves.
  STDMETHOD(GetFlags)(DWORD *flags) PURE;
  // Told the output units of the calculated channel.
  STDMETHOD(SetOutputUnits)(IUnitsConversion *units) PURE;
  STDMETHOD(GetUnitsObject)(IUnknown **object) PURE;  // 9
  STDMETHOD(SettingsReserved10)() PURE;
  STDMETHOD(SettingsReserved11)() PURE;
  STDMETHOD(SettingsReserved12)() PURE;
  STDMETHOD(SettingsReserved13)() PURE;
  STDMETHOD(SettingsReserved14)() PURE;
  // The user's units conversion of the results, kept with a reference (the document's units
  // messages of the channel set and read it).
  STDMETHOD(SetUnitsConversion)(DWORD reserved, IUnitsConversion *conversion) PURE;  // 15
  // With a reference, null when none is kept; E_FAIL for a null argument.
  STDMETHOD(GetUnitsConversion)(IUnitsConversion **conversion) PURE;  // 16
};

// A channel calculation as the data and the document set it up: its settings, its channel and
// its class.
QV_DEFINE_IID(ICalculation, "{CA800C31-F889-11D3-80EE-00A0C9E26433}");
struct DECLSPEC_NOVTABLE ICalculation : public IUnknown {
  // notify 0 when set by the document, 0xFFFF for a calculation just made or copied.
  STDMETHOD(SetSettings)(IPersistObject *settings, LONG notify, LONG extra) PURE;  // 3
  // Removes the calculation from its channel.
  STDMETHOD(Detach)() PURE;                                // 4
  STDMETHOD(GetVersion)(LONG *version) PURE;               // 5
  STDMETHOD(GetChannel)(ULONGLONG *channelId) PURE;        // 6
  STDMETHOD(GetSettings)(IPersistObject **settings) PURE;  // 7
  // With a reference; a null argument is answered S_OK.
  STDMETHOD(GetClass)(ICalculationClass **calcClass) PURE;  // 8
  STDMETHOD(GetClassId)(DWORD *classId) PURE;               // 9
};

// A kind of channel calculation, registered by an extension in the class registry.
QV_DEFINE_IID(ICalculationClass, "{CA800C32-F889-11D3-80EE-00A0C9E26433}");
struct DECLSPEC_NOVTABLE ICalculationClass : public IUnknown {
  STDMETHOD(GetClassId)(DWORD *classId) PURE;  // 3
  STDMETHOD(ClassReserved4)() PURE;
  STDMETHOD(ClassReserved5)() PURE;
  STDMETHOD(ClassReserved6)() PURE;
  // The display name.
  STDMETHOD(GetName)(IZELString **name) PURE;  // 7
  STDMETHOD(ClassReserved8)() PURE;
  STDMETHOD(ClassReserved9)() PURE;
  // Bit 0 of the answer set: the user cancelled.
  STDMETHOD(EditSettings)
  (HWND window, IUnknown *application, IUnknown *document, IUnknown *service, ULONGLONG channelId,
   IPersistObject *current, IPersistObject **edited) PURE;  // 10
  // A new calculation of this kind for the channel of the data, attached to it; may give none.
  STDMETHOD(CreateCalculation)
  (ULONGLONG channelId, ITrevoSetCalcData *owner, ICalculation **calculation) PURE;  // 11
};

// The implementation face of a channel calculation (optional), found on the calculation
// object that aggregates the calculation host: what the host asks of it, the kind word the
// document reads when a channel's calculation changes (bits 24 and 25: the interpolation), and
// the name the recording data describes the calculation by.
QV_DEFINE_IID(ICalcImplementation, "{8FC37F01-9357-11D4-8112-00A0C9E26433}");
struct DECLSPEC_NOVTABLE ICalcImplementation : public IUnknown {
  // The output's units, rate (a rational with an offset), length in samples and the
  // implementation flags (bit 31 or 30: the length follows the rate; bit 30: sources of one
  // rate share its time base).
  STDMETHOD(Describe)
  (DWORD record, ULONGLONG channelId, IUnitsConversion **units, EnumRate *rate, LONGLONG *length,
   DWORD *flags) PURE;                                                                   // 3
  STDMETHOD(SetSettings)(IPersistObject *settings, VARIANT_BOOL notify, LONG extra) PURE;  // 4
  STDMETHOD(GetKind)(DWORD *kind) PURE;                                                  // 5
  STDMETHOD(GetSettings)(IPersistObject **settings) PURE;                                // 6
  // Handed on by the host unchanged; their arguments are the calculation's.
  STDMETHOD(PassThrough1)(LONG_PTR a, LONG_PTR b, LONG_PTR c) PURE;  // 7
  STDMETHOD(PassThrough2)(LONG_PTR a, LONG_PTR b, LONG_PTR c) PURE;  // 8
  STDMETHOD(GetName)(ZEL::String *name) PURE;                        // 9
  STDMETHOD(OnDetached)(DWORD reserved) PURE;                        // 10
};

// A data aspect (the page data among them).
QV_DEFINE_IID(IZELAspectData, "{DEFD2433-8E0A-4ECD-946B-AA2F957A7CBD}");
struct DECLSPEC_NOVTABLE IZELAspectData : public IUnknown {
  STDMETHOD(OnDataChanged)
  (ULONGLONG start, ULONGLONG end, DWORD firstRecord, DWORD recordEnd) PURE;
  STDMETHOD(OnRecordsChanged)(IUnknown *sender, DWORD firstRecord, DWORD recordEnd) PURE;
  // The channel was recalculated over [start, end) of records [firstRecord, recordEnd): flags
  // 0x20000000 its values were dropped, 0x10000000 its units changed, else a recalculation
  // entry's action flags. The sender is null and reserved 0.
  STDMETHOD(OnChannelRecalculated)
  (IUnknown *sender, DWORD flags, ULONGLONG channelId, DWORD reserved, ULONGLONG start,
   ULONGLONG end, DWORD firstRecord, DWORD recordEnd) PURE;
};

// A calculated-data child of the data, found by its id.
QV_DEFINE_IID(ITrevoDataChildData, "{9C1F4E2B-6A7D-4E58-8B13-2F6D0A4C9E71}");
struct DECLSPEC_NOVTABLE ITrevoDataChildData : public IUnknown {
  STDMETHOD(GetId)(LONG *id) PURE;
  STDMETHOD(OnDataChanged)
  (ULONGLONG start, ULONGLONG end, DWORD firstRecord, DWORD recordEnd) PURE;
  STDMETHOD(OnRecordsChanged)(IUnknown *sender, DWORD firstRecord, DWORD recordEnd) PURE;
  // As IZELAspectData's.
  STDMETHOD(OnChannelRecalculated)
  (IUnknown *sender, DWORD flags, ULONGLONG channelId, DWORD reserved, ULONGLONG start,
   ULONGLONG end, DWORD firstRecord, DWORD recordEnd) PURE;
};

// Child data that makes comments from the data.
QV_DEFINE_IID(IDynamicCommentGenerator, "{5AA115D9-F66A-44FA-800C-0EC5207EB076}");
struct DECLSPEC_NOVTABLE IDynamicCommentGenerator : public IUnknown {
  // The calculation of the channel was set, replaced or removed.
  STDMETHOD(OnCalculationChanged)(ULONGLONG flags, ULONGLONG channelId) PURE;
  // Marks the channels it makes comments for in a walk of channel in mode (0 the channel, 1
  // the channel or all channels, 2 any; the channel ordering asks mode 2, channel -2): kinds 1
  // and 2 in calculated, kind 4 in virtuals.
  STDMETHOD(GetNeededChannels)
  (LONG mode, LONG channel, ZEL::Bitset *calculated, ZEL::Bitset *virtuals) PURE;
  // Makes its comments of channelId over [startTick, endTick) of record and adds them to the
  // data; S_OK when it took the range, anything else leaves it to the next generator.
  STDMETHOD(MakeComments)
  (LONG mode, LONG channel, ULONGLONG channelId, DWORD record, LONG startTick,
   LONG endTick) PURE;
};

// ---- Faces of the data object, in QueryInterface order

QV_DEFINE_IID(ITrevoData, "{2BC6F320-B62F-11D2-8227-00C0DFE13362}");
struct DECLSPEC_NOVTABLE ITrevoData : public IUnknown {};
QV_DEFINE_IID(ITrevoData2, "{2BC6F321-B62F-11D2-8227-00C0DFE13362}");
// Addresses the data by block position: block index in the low half, tick within the block in
// the high half. Block index 0xFFFFFFFE names the default record, any index at or past the
// block count the open record; (0xFFFFFFFF, 0xFFFF) is the live end while sampling. Absolute
// times are (seconds since 1970, time-zone offset or the no-value pattern).
struct DECLSPEC_NOVTABLE ITrevoData2 : public ITrevoData {
  STDMETHOD(GetBlockCount)(DWORD *count) PURE;
  STDMETHOD(GetNumRecords)(DWORD *count) PURE;
  STDMETHOD(GetNumChannels)(LONG *count) PURE;
  STDMETHOD(GetTotalTicks)(DWORD *ticks) PURE;
  STDMETHOD(TickToBlockPosition)(DWORD tick, ULONGLONG *position) PURE;
  STDMETHOD(BlockPositionToTick)(ULONGLONG position, LONG *tick) PURE;
  STDMETHOD(GetEndBlockPosition)(ULONGLONG *position) PURE;
  STDMETHOD(IsInsideBlock)(ULONGLONG position, SHORT *inside) PURE;
  STDMETHOD(IsRangeInData)(ULONGLONG start, ULONGLONG end, SHORT *inside) PURE;
  STDMETHOD(NormalizeBlockRange)(ULONGLONG *start, ULONGLONG *end) PURE;
  STDMETHOD(NormalizeBlockPositions)(ULONGLONG *a, ULONGLONG *b) PURE;
  STDMETHOD(GetBlockLength)(DWORD block, LONG *ticks) PURE;
  STDMETHOD(HasChannelInBlock)(DWORD kind, DWORD block, DWORD channel, SHORT *has) PURE;
  STDMETHOD(GetUnitsText)(DWORD kind, DWORD block, DWORD channel, ZEL::String *text) PURE;
  STDMETHOD(AreInSameRecord)(DWORD a, DWORD b, SHORT *same) PURE;
  STDMETHOD(AreInSameRecord3)(DWORD a, DWORD b, DWORD c, SHORT *same) PURE;
  STDMETHOD(GetTickInterval)(DWORD block, double *seconds) PURE;
  STDMETHOD(NextTick)(ULONGLONG *position) PURE;
  STDMETHOD(PreviousTick)(ULONGLONG *position) PURE;
  STDMETHOD(MoveTicks)(LONG ticks, ULONGLONG *position, LONG *remaining, SHORT *stopped) PURE;
  STDMETHOD(MoveByTime)
  (DWORD flags, double seconds, ULONGLONG *position, SHORT *stopped, SHORT *atDataEdge) PURE;
  STDMETHOD(FindComment)
  (ULONGLONG start, ULONGLONG end, LONG channel, DWORD mode, ITrevoComment **comment) PURE;
  STDMETHOD(EnumBlockComments)(DWORD block, IUnknown **enumerator) PURE;
  STDMETHOD(QueryChannelName)(DWORD channel, ZEL::String *name) PURE;
  STDMETHOD(GetBlockRecord)(DWORD block, DWORD *record) PURE;
  STDMETHOD(GetBlockTimeZeroTick)(DWORD block, LONG *tick) PURE;
  STDMETHOD(GetBlockStartTime)(DWORD block, double time[2]) PURE;
  STDMETHOD(GetBlockRecordRange)(DWORD block, DWORD *firstBlock, ULONGLONG *endPosition) PURE;
  STDMETHOD(GetBlockIndexInRecord)(DWORD block, DWORD *index) PURE;
  STDMETHOD(IsBlockContinued)(DWORD block, SHORT *continued) PURE;
  STDMETHOD(GetFirstBlockOfRecordOf)(DWORD block, DWORD *first) PURE;
  STDMETHOD(GetRecordFirstBlock)(DWORD record, DWORD *block) PURE;
  STDMETHOD(HasChannelInSomeRecord)
  (DWORD kind, DWORD blockA, DWORD blockB, DWORD channel, SHORT *has) PURE;
  STDMETHOD(HasChannelInAllRecords)
  (DWORD kind, DWORD blockA, DWORD blockB, DWORD channel, SHORT *has) PURE;
  STDMETHOD(HasChannelInRecord)(DWORD kind, DWORD record, DWORD channel, SHORT *has) PURE;
  STDMETHOD(RecordTickToBlockPosition)(DWORD block, LONG tick, ULONGLONG *position) PURE;
  STDMETHOD(BlockPositionToSample)
  (DWORD kind, ULONGLONG position, DWORD channel, LONG *sample) PURE;
  STDMETHOD(TickToSample)(DWORD kind, DWORD block, DWORD channel, double tick, double *sample) PURE;
  STDMETHOD(SampleToTick)(DWORD kind, DWORD block, DWORD channel, double sample, double *tick) PURE;
  STDMETHOD(GetScaling)(DWORD kind, DWORD block, DWORD channel, double scaling[2]) PURE;
  STDMETHOD(GetUnitsConversion)
  (DWORD kind, DWORD block, DWORD channel, IUnitsConversion **conversion) PURE;
  STDMETHOD(GetDate)(ULONGLONG position, BOOL local, LONG *month, LONG *day, LONG *year) PURE;
  STDMETHOD(GetOleDate)(ULONGLONG position, BOOL local, double *date) PURE;
  STDMETHOD(GetTimeParts)
  (ULONGLONG position, DWORD formatFlags, LONG mode, LONG *hours, LONG *minutes,
   double *seconds) PURE;
  STDMETHOD(FormatTime)
  (ULONGLONG position, DWORD formatFlags, LONG mode, ZEL::String *text) PURE;
  STDMETHOD(Unsupported1)(DWORD, DWORD, DWORD, DWORD, DWORD, LONG *value) PURE;
  STDMETHOD(Unsupported2)(DWORD, DWORD, DWORD, DWORD, DWORD, LONG *value) PURE;
  STDMETHOD(MakeFloatEnum)
  (DWORD kind, ULONGLONG start, ULONGLONG end, DWORD channel, DWORD options,
   IEnumFloatEx **out) PURE;
  STDMETHOD(GetValueAt)
  (DWORD kind, ULONGLONG position, DWORD channel, DWORD flags, double *value) PURE;
  STDMETHOD(GetValueAtFloat)
  (DWORD kind, ULONGLONG position, DWORD channel, DWORD flags, float *value) PURE;
  STDMETHOD(IsAtOrInsideBlock)(ULONGLONG position, SHORT *inside) PURE;
  STDMETHOD(GetBlock)(DWORD block, IAllChan **out) PURE;
  STDMETHOD(GetBlock2)(DWORD block, IAllChan **out) PURE;
  STDMETHOD(RecordEndToSample)(DWORD kind, DWORD block, DWORD channel, LONG *sample) PURE;
  STDMETHOD(GetSampleInterval)(DWORD kind, DWORD block, DWORD channel, double *seconds) PURE;
  STDMETHOD(GetSampleRateAndOffset)
  (DWORD kind, DWORD block, DWORD channel, LONGLONG *numerator, LONGLONG *denominator,
   double *offset) PURE;
  STDMETHOD(MakeFloatEnumFromBlock)
  (DWORD kind, DWORD firstBlock, DWORD blockLimit, DWORD channel, DWORD options,
   IEnumFloatEx **out) PURE;
  STDMETHOD(DataPositionToBlockPosition)(ULONGLONG dataPosition, ULONGLONG *position) PURE;
  STDMETHOD(BlockPositionToDataPosition)(ULONGLONG position, ULONGLONG *dataPosition) PURE;
  STDMETHOD(MakeRangeFloatEnum)
  (DWORD kind, ULONGLONG start, ULONGLONG end, DWORD channel, DWORD options,
   IEnumFloatEx **out) PURE;
  STDMETHOD(Unsupported3)(DWORD, DWORD, DWORD, DWORD, DWORD, LONG *value) PURE;
  STDMETHOD(GetDataRange)
  (DWORD kind, ULONGLONG start, ULONGLONG end, DWORD channel, DWORD option, IZELString *title,
   IZELString *message, float range[2]) PURE;
  STDMETHOD(BlockPositionToTime)(ULONGLONG position, double time[2]) PURE;
  STDMETHOD(TimeToBlockPosition)(const double time[2], ULONGLONG *position, BOOL exclusive) PURE;
  STDMETHOD(TimeToBlockPositionFrom)
  (const double time[2], ULONGLONG *position, DWORD block, BOOL exclusive) PURE;
  STDMETHOD(GetOpenRecordLength)(DWORD value, LONG *ticks) PURE;
  STDMETHOD(QueryChannelTitle)(DWORD kind, DWORD channel, DWORD flags, ZEL::String *text) PURE;
  STDMETHOD(TimeRangeToBlockRange)
  (const double a[2], const double b[2], ULONGLONG *start, ULONGLONG *end, DWORD flags) PURE;
  STDMETHOD(BlockPositionsToTimes)(ULONGLONG a, ULONGLONG b, double *timeA, double *timeB) PURE;
  STDMETHOD(GetCalcData)(ITrevoSetCalcData **out) PURE;
  STDMETHOD(GetOpenRecordSampleCount)(DWORD kind, DWORD channel, LONG *count) PURE;
  STDMETHOD(GetRecordCount)(DWORD value, DWORD *count) PURE;
  STDMETHOD(QueryChangedUnitsMask)(DWORD value, DWORD block, ZEL::Bitset *mask) PURE;
  STDMETHOD(QueryChannelCalculation)(ULONGLONG channelId, IOffLineData **calculation) PURE;
  STDMETHOD(GetTotalTicks64)(DWORD value, ULONGLONG *ticks) PURE;
  STDMETHOD(TickToBlockPosition64)(LONGLONG tick, ULONGLONG *position) PURE;
  STDMETHOD(BlockPositionToTick64)(ULONGLONG position, LONGLONG *tick) PURE;
};

// The time information of a record.
struct RecordTimeInfo {
  double tickInterval;
  double startTime;
  double startTimeSecond;
  double dataOrigin;
  double dataOriginSecond;
  LONG timeZeroTick;
};

QV_DEFINE_IID(IRecordData, "{AD6CD303-7868-4A12-B4AE-97C02EE8F5E3}");
// Addresses the data by data position: record << 32 | tick (tick first in memory). The first
// argument is the kind word except where the operation says "no flags".
struct DECLSPEC_NOVTABLE IRecordData : public IUnknown {
  STDMETHOD(QueryChannelTitle)(DWORD kind, DWORD channel, DWORD options, ZEL::String *text) PURE;
  STDMETHOD(GetNumChannels)(DWORD kind, LONG *count) PURE;
  STDMETHOD(GetTotalLength)(DWORD kind, DWORD *ticks) PURE;
  STDMETHOD(GetSamplingNumSamples)(DWORD kind, DWORD channel, LONG *count) PURE;
  STDMETHOD(GetNumRecords)(DWORD kind, DWORD *count) PURE;
  STDMETHOD(GetNumSamples)(DWORD kind, DWORD record, DWORD channel, LONG *count) PURE;
  STDMETHOD(GetRecordLength)(DWORD kind, DWORD record, LONG *ticks) PURE;
  STDMETHOD(GetEndPosition)(DWORD kind, ULONGLONG *position) PURE;
  STDMETHOD(GetRecordChannelSet)(DWORD kind, DWORD record, ZEL::Bitset *set) PURE;
  STDMETHOD(GetNumCompleteRecords)(DWORD kind, DWORD *count) PURE;
  STDMETHOD(GetDataRange)
  (DWORD kind, DWORD channel, ULONGLONG start, ULONGLONG end, DWORD option, IZELString *title,
   IZELString *message, double range[2]) PURE;
  STDMETHOD(HasChannelData)(DWORD kind, DWORD record, DWORD channel, SHORT *has) PURE;
  STDMETHOD(GetUnitsText)(DWORD kind, DWORD record, DWORD channel, ZEL::String *text) PURE;
  STDMETHOD(GetUnitName)(DWORD kind, DWORD record, DWORD channel, IUnitName **unit) PURE;
  STDMETHOD(GetUnitsConversion)
  (DWORD kind, DWORD record, DWORD channel, UnitConvRep **conversion) PURE;
  STDMETHOD(GetScaling)(DWORD kind, DWORD record, DWORD channel, double scaling[2]) PURE;
  STDMETHOD(GetTickInterval)(DWORD kind, DWORD record, double *seconds) PURE;
  STDMETHOD(GetSampleInterval)(DWORD kind, DWORD record, DWORD channel, double *seconds) PURE;
  STDMETHOD(GetSampleRateAndOffset)
  (DWORD kind, DWORD record, DWORD channel, LONGLONG rate[2], double *offset) PURE;
  STDMETHOD(GetSampleRate)(DWORD kind, DWORD record, DWORD channel, LONGLONG rate[2]) PURE;
  STDMETHOD(SampleToTick)
  (DWORD kind, DWORD record, DWORD channel, double sample, double *tick) PURE;
  STDMETHOD(TickToSample)
  (DWORD kind, DWORD record, DWORD channel, double tick, double *sample) PURE;
  STDMETHOD(PositionToSamplePosition)
  (DWORD kind, DWORD channel, ULONGLONG position, ULONGLONG *samplePosition) PURE;
  STDMETHOD(SamplePositionToPosition)
  (DWORD kind, DWORD channel, ULONGLONG samplePosition, ULONGLONG *position) PURE;
  STDMETHOD(AddDataSink)(DWORD kind, IUnknown *sink) PURE;
  STDMETHOD(RemoveDataSink)(DWORD kind, IUnknown *sink) PURE;
  STDMETHOD(GetValueAt)
  (DWORD kind, ULONGLONG position, DWORD channel, const double *scaling, double *value) PURE;
  STDMETHOD(GetValueAtFloat)
  (DWORD kind, ULONGLONG position, DWORD channel, const double *scaling, float *value) PURE;
  STDMETHOD(MakeTypedEnum)
  (DWORD kind, DWORD channel, DWORD elementType, ULONGLONG start, LONG endTick,
   const double *scaling, IUnknown **out) PURE;
  STDMETHOD(MakeFloatEnum)
  (DWORD kind, DWORD channel, ULONGLONG start, LONG endTick, const double *scaling,
   IEnumFloatEx **out) PURE;
  STDMETHOD(MakePixMap)(DWORD kind, IRecordDataPixMap **out) PURE;
  STDMETHOD(GetNumPixels)
  (DWORD kind, DWORD record, const LONGLONG ticksPerPixel[2], LONGLONG *pixels) PURE;
  STDMETHOD(PixelsToTicks)
  (DWORD kind, DWORD record, const LONGLONG ticksPerPixel[2], LONGLONG pixels, LONG *ticks) PURE;
  STDMETHOD(MakePolyLineEnum)
  (DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2], ULONGLONG start, LONGLONG endPixel,
   const double *scaling, DWORD option, IUnknown **out) PURE;
  STDMETHOD(Reserved1)(DWORD kind) PURE;
  STDMETHOD(MakePixelEnum)
  (DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2], ULONGLONG start, LONGLONG endPixel,
   const double *scaling, DWORD option, IEnumFloatPixEx **out) PURE;
  STDMETHOD(Reserved2)(DWORD kind) PURE;
  STDMETHOD(GetRecordTimeInfo)(DWORD kind, DWORD record, DWORD reserved, RecordTimeInfo *info) PURE;
  STDMETHOD(MakeBlockingEnum)
  (DWORD kind, DWORD channel, DWORD, DWORD, DWORD, IEnumShortEx **out) PURE;
  STDMETHOD(MakePixelRangeEnum)
  (DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2], ULONGLONG start, LONGLONG endPixel,
   const double *scaling, DWORD option, IEnumTripleFloatPixEx **out) PURE;
  STDMETHOD(GetNumChannelsOfKind)(DWORD kind, LONG *count) PURE;
  STDMETHOD(PositionToBlockPosition)(ULONGLONG position, ULONGLONG *blockPosition) PURE;
  STDMETHOD(BlockPositionToPosition)(const ULONGLONG *blockPosition, ULONGLONG *position) PURE;
  STDMETHOD(GetRecordChannel)
  (DWORD kind, DWORD record, DWORD channel, IZELRecordChannel **out) PURE;
  STDMETHOD(FindChannelMapping)
  (DWORD kind, DWORD keyChannel, DWORD n, BYTE mapping[16], DWORD *count) PURE;
  STDMETHOD(GetCompleteDataEnd)(DWORD kind, ULONGLONG *position) PURE;
  STDMETHOD(GetTickIntervalRatio)(DWORD kind, DWORD record, LONGLONG ratio[2]) PURE;
  STDMETHOD(GetTotalLength64)(DWORD kind, LONGLONG *ticks) PURE;
  STDMETHOD(FindChannelSetup)(ULONGLONG channelId, IUnknown **setup) PURE;
  STDMETHOD(GetDataTypeId)(DWORD kind, BYTE id[12]) PURE;
  STDMETHOD(GetPositionTime)
  (DWORD kind, DWORD timeBase, ULONGLONG position, double time[2]) PURE;
  STDMETHOD(TimesToPositions)
  (DWORD kind, const double start[2], const double end[2], ULONGLONG *startPosition,
   ULONGLONG *endPosition) PURE;
  STDMETHOD(PositionsToTimes)
  (DWORD kind, ULONGLONG start, ULONGLONG end, double *startTime, double *endTime) PURE;
  STDMETHOD(FindChannelsWithData)
  (DWORD kind, DWORD firstRecord, DWORD lastRecord, ZEL::Bitset *set) PURE;
  STDMETHOD(IsRangeInData)(ULONGLONG start, ULONGLONG end, SHORT *inside) PURE;
  STDMETHOD(ClampRange)(ULONGLONG *start, ULONGLONG *end) PURE;
  STDMETHOD(NormalizeRange)(ULONGLONG *first, ULONGLONG *second) PURE;
  STDMETHOD(HasChannelDataInRecords)
  (DWORD kind, DWORD firstRecord, DWORD lastRecord, DWORD channel, SHORT *has) PURE;
  STDMETHOD(PositionToAbsoluteTick)(ULONGLONG position, LONGLONG *tick) PURE;
  STDMETHOD(AbsoluteTickToPosition)(LONGLONG tick, ULONGLONG *position) PURE;
  STDMETHOD(GetSamplingCommonLength)(DWORD kind, LONG *ticks) PURE;
};
QV_DEFINE_IID(ICommentContainer, "{1BDB49D0-273D-4FAE-809F-1CAE9093DF05}");
// The comments of a data. Selection flags: bit 31 event comments too, bit 30 no ordinary
// comments, bit 29 only the given kind, low byte the channel mode (0 the channel, 1 it or all
// channels, 2 any). The enumerators answer S_FALSE and null for the record being sampled.
struct DECLSPEC_NOVTABLE ICommentContainer : public IUnknown {
  STDMETHOD(MakeCommentEnum)
  (DWORD selection, LONG channel, ULONGLONG start, LONG endTick, LONG kind, IUnknown **out) PURE;
  // start: low half the tick, high half a count of comments passed over at the start.
  STDMETHOD(MakeCommentEnumAt)
  (DWORD selection, LONG channel, LONG record, ULONGLONG start, LONG endTick, LONG kind,
   IUnknown **out) PURE;
  STDMETHOD(MakeCommentEnumReverse)
  (DWORD selection, LONG channel, ULONGLONG start, LONG endTick, LONG kind, IUnknown **out) PURE;
  STDMETHOD(GetLastCommentNumber)(LONG *number) PURE;
  // The last comment of [start, end) (data positions) whose flags meet the mask and whose
  // channel the mode accepts; S_FALSE and null for none.
  STDMETHOD(FindLastComment)
  (DWORD flagMask, ULONGLONG start, ULONGLONG end, LONG channel, LONG mode,
   ITrevoComment **comment) PURE;
};
// A reference position of the position texts: used only while valid is non-zero.
struct PositionMark {
  ULONGLONG position;
  LONG valid;
};

QV_DEFINE_IID(IRecordDataServices, "{61E90691-D087-4454-A234-A132834C7D1C}");
// The operations on a data object as a whole: new objects and copies, clearing, the undoable
// cut and put-back, saving and loading, settings texts, units runs and the texts and values
// that describe records, channels and positions.
struct DECLSPEC_NOVTABLE IRecordDataServices : public IUnknown {
  // A new empty data object made from this one; E_FAIL when none was made.
  STDMETHOD(CreateData)(DWORD kind, IRecordData **out) PURE;
  STDMETHOD(ClearAllData)() PURE;
  // S_OK for a non-empty text; S_FALSE when it is empty or nothing is found. Channel -1: the
  // record's own settings. A null key counts as empty.
  STDMETHOD(GetSettingText)
  (DWORD kind, DWORD record, LONG channel, const ZEL::String *key, ZEL::String *text) PURE;
  STDMETHOD(SetSettingText)
  (DWORD kind, DWORD firstRecord, DWORD lastRecord, LONG channel, const ZEL::String *key,
   const ZEL::String *value) PURE;
  STDMETHOD(GetDataFormat)(DWORD kind, DWORD record, DWORD channel, DWORD *code) PURE;
  // Cuts [start, end) out of the data; the removed records are handed out when asked.
  STDMETHOD(DeleteRange)
  (DWORD kind, ULONGLONG start, ULONGLONG end, IEnumIZELRecord **removed) PURE;
  // Puts back what DeleteRange cut with the same positions.
  STDMETHOD(ReinsertRange)
  (DWORD kind, ULONGLONG start, ULONGLONG end, IEnumIZELRecord *records) PURE;
  // Writes the range [from, to] of the data into the storage's "Map" and "Blocks_0".
  STDMETHOD(Save)(DWORD flags, IStorage *storage, ULONGLONG from, ULONGLONG to) PURE;
  // Replaces nothing on failure of the header; see the data object.
  STDMETHOD(Load)(IStorage *storage) PURE;
  STDMETHOD(DescribeRecordChannel)
  (DWORD kind, DWORD record, DWORD channel, DWORD options, ZEL::String *text) PURE;
  STDMETHOD(FormatPositionText)
  (DWORD reserved, ULONGLONG position, DWORD textFlags, DWORD timeFormat,
   const PositionMark *reference, ZEL::String *text) PURE;
  STDMETHOD(QueryDataSinks)(DWORD reserved, REFIID iid, void **out) PURE;
  STDMETHOD(CreateDataCopy)
  (DWORD reserved, DWORD kind, DWORD capacity, ULONGLONG start, ULONGLONG end,
   IRecordData **out) PURE;
  STDMETHOD(DescribeChannelData)
  (DWORD reserved, DWORD kind, DWORD record, DWORD channel, DWORD options, ZEL::String *text) PURE;
  STDMETHOD(ProbeRecord)(DWORD kind, DWORD record, IZELRecord **out) PURE;
  STDMETHOD(GetSubRange)(DWORD reserved, ULONGLONG start, ULONGLONG end, IUnknown **out) PURE;
  STDMETHOD(QueryUnitsAndCalculation)
  (DWORD reserved, DWORD channel, DWORD record, UnitConvRep **units, IUnknown **object) PURE;
  STDMETHOD(GetServiceValue)(DWORD *value) PURE;
  STDMETHOD(GetPositionVariant)
  (DWORD reserved, ULONGLONG position, DWORD textFlags, DWORD timeFormat,
   const PositionMark *reference, VARIANT *out) PURE;
  STDMETHOD(SetDiskBuffer)(DWORD flags, IStorage *storage) PURE;
  STDMETHOD(GetDiskBuffer)(IStorage **out) PURE;
  STDMETHOD(ApplyChannelUnits)
  (IUnitsConversion *units, ULONGLONG channelId, DWORD firstRecord, DWORD lastRecord) PURE;
  STDMETHOD(CreateDataLike)
  (DWORD kind, const ZEL::Bitset *mask, const ULONGLONG *start, const ULONGLONG *end,
   IRecordData **out) PURE;
};
// A mapping that ties an ordinary channel to a virtual channel.
struct VChanMapping {
  ULONGLONG channel;  // the virtual channel's identifier
  LONG type;
  LONG extra;
};
static_assert(sizeof(VChanMapping) == 16);

// The no-channel identifier (index 0x80000000, kind word 0xC0000000).
inline constexpr ULONGLONG kNoChannelId = 0xC000000080000000ull;

QV_DEFINE_IID(IEnumVChanName, "{7E2A9C41-5B3D-4F6E-A1C8-2D9F4B6E8A13}");
struct DECLSPEC_NOVTABLE IEnumVChanName : public IUnknown {
  STDMETHOD(Next)(ULONG count, IAutoZELString **names, ULONG *fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumVChanName **copy) PURE;
};

// Named channels of kind 4 beside the recorded ones. Names are found without regard to case;
// a missing name or out-pointer gives E_INVALIDARG.
QV_DEFINE_IID(ISetVirtualChans, "{920CDDCC-3748-4EC1-83F8-59EFEE7ED007}");
struct DECLSPEC_NOVTABLE ISetVirtualChans : public IUnknown {
  // An empty name gives "vch" + slot + 1; a taken one gets the suffix 1, 2, ...
  STDMETHOD(AddVirtualChannel)
  (LONG value, WORD flag, IZELString *name, IZELString **finalName, ULONGLONG *channelId) PURE;
  STDMETHOD(RemoveVirtualChannel)(IZELString *name) PURE;
  // Not found: E_INVALIDARG and kNoChannelId.
  STDMETHOD(FindVirtualChannel)(IZELString *name, ULONGLONG *channelId) PURE;
  // The empty name for a removed channel; E_INVALIDARG for no kind 4 or an index past the slots.
  STDMETHOD(GetVirtualChannelName)(ULONGLONG channelId, IZELString **name) PURE;
  // E_FAIL for a kind-4 key or a mapping of the key's index and type already there.
  STDMETHOD(AddChannelMapping)(ULONGLONG key, const VChanMapping *mapping) PURE;
  // The n-th mapping of a key index over all channels, count the number of them; S_FALSE
  // and the mapping untouched when there is no n-th one.
  STDMETHOD(FindChannelMapping)(LONG key, LONG n, VChanMapping *mapping, LONG *count) PURE;
  // Erases the first mapping of the key's index and the mapping's type; S_FALSE for none.
  STDMETHOD(RemoveChannelMapping)(ULONGLONG key, const VChanMapping *mapping) PURE;
  STDMETHOD(SetListed)(IZELString *name, WORD flag) PURE;
  STDMETHOD(GetListed)(IZELString *name, SHORT *listed) PURE;
  // A negative filter keeps only the listed channels.
  STDMETHOD(EnumNames)(LONG filter, IEnumVChanName **names) PURE;
  STDMETHOD(SetTitle)(IZELString *name, IZELString *title) PURE;
  // The name while no title is set.
  STDMETHOD(GetTitle)(IZELString *name, IZELString **title) PURE;
};
// A watcher of a subject; code 0 from a calculation variable: its value changed.
QV_DEFINE_IID(ISimpleObserver, "{D87E5110-EF86-48BD-92AC-7B03823572DD}");
struct DECLSPEC_NOVTABLE ISimpleObserver : public IUnknown {
  STDMETHOD(OnNotify)(DWORD code, IUnknown *subject, LONG_PTR arg) PURE;
};
// A named value that calculations share, supplied by the calculations; the name identifies it
// without regard to case.
QV_DEFINE_IID(IZELCalcVariable, "{3E6C1B57-92D4-4A8F-B0E3-5C7A19D2F640}");
struct DECLSPEC_NOVTABLE IZELCalcVariable : public IUnknown {
  STDMETHOD(GetName)(DWORD reserved, IZELString **name) PURE;
  STDMETHOD(VariableReserved)() PURE;
  // The observer is told (code 0) when the value changes.
  STDMETHOD(AddObserver)(DWORD reserved, ISimpleObserver *observer) PURE;
  STDMETHOD(RemoveObserver)(DWORD reserved, ISimpleObserver *observer) PURE;
};
QV_DEFINE_IID(IEnumIZELCalcVariable, "{8B41D0E2-6F3A-4C95-A27E-D94F0C1B3A58}");
struct DECLSPEC_NOVTABLE IEnumIZELCalcVariable : public IUnknown {
  STDMETHOD(Next)(ULONG count, IZELCalcVariable **items, ULONG *fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumIZELCalcVariable **copy) PURE;
};
QV_DEFINE_IID(IEnumIAutoZELString, "{2F0C8E61-4B7A-4D3E-9A15-C6E83B5D0F27}");
struct DECLSPEC_NOVTABLE IEnumIAutoZELString : public IUnknown {
  STDMETHOD(Next)(ULONG count, IAutoZELString **items, ULONG *fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumIAutoZELString **copy) PURE;
};
// A collection of calculation variables ordered by name without regard to case; a name is
// held once. Observers advised to the collection are registered with every variable in it,
// now and later.
QV_DEFINE_IID(IZELCalcVariables, "{9DB9B8AA-770B-4C83-B4D7-3AEF5138D196}");
struct DECLSPEC_NOVTABLE IZELCalcVariables : public IUnknown {
  // S_FALSE and null when no variable has the name (none counts as the empty name).
  STDMETHOD(Find)(DWORD reserved, IZELString *name, IZELCalcVariable **variable) PURE;
  STDMETHOD(EnumNames)(DWORD reserved, IEnumIAutoZELString **names) PURE;
  STDMETHOD(EnumVariables)(DWORD reserved, IEnumIZELCalcVariable **variables) PURE;
  // A variable whose name matches one held replaces it in place; E_INVALIDARG for null.
  STDMETHOD(Add)(DWORD reserved, IZELCalcVariable *variable) PURE;
  // Adds every variable that other lists, in its order.
  STDMETHOD(AddFrom)(DWORD reserved, IZELCalcVariables *other) PURE;
  // mode 0 registers the observer, 1 unregisters it; other modes E_INVALIDARG.
  STDMETHOD(Advise)(DWORD mode, ISimpleObserver *observer) PURE;
  // Unregisters every observer from every variable, then drops both.
  STDMETHOD(Clear)() PURE;
  // The same variables, no observers.
  STDMETHOD(Clone)(IZELCalcVariables **copy) PURE;
};
QV_DEFINE_IID(IZELCalcVariablesAccess, "{6F8B9090-D18A-4D44-B33E-71921A2BFC5F}");
// The data's calculation variables, made on first use.
struct DECLSPEC_NOVTABLE IZELCalcVariablesAccess : public IUnknown {
  STDMETHOD(AddVariablesFrom)(DWORD, DWORD, IZELCalcVariables *source) PURE;
  // Null while none has been made.
  STDMETHOD(GetCalcVariables)(DWORD, DWORD, IZELCalcVariables **variables) PURE;
  STDMETHOD(AddVariable)(DWORD, DWORD, IZELCalcVariable *variable) PURE;
  // E_FAIL while there is no collection.
  STDMETHOD(FindVariable)(DWORD, IZELString *name, IZELCalcVariable **variable) PURE;
};
QV_DEFINE_IID(IZELChannelInfo, "{453B0805-8F54-4EBA-AAD4-2EE4914498E2}");
// What kind of values a channel carries: 0x80000000 values of a sampled or stored channel,
// 0xC0000000 events, 0x01000000 vectors, 0x20000000 another calculated kind; with the element
// type the channel reports.
struct DECLSPEC_NOVTABLE IZELChannelInfo : public IUnknown {
  // The virtual channel of the name, or, with search flags 0xFF000000 or above, the first
  // channel so named without regard to case (automatic kind); E_INVALIDARG for none.
  STDMETHOD(FindChannelInfo)
  (DWORD searchFlags, IZELString *name, ULONGLONG *channelId, DWORD *infoFlags, DWORD *second,
   ULONGLONG reference) PURE;
  // E_INVALIDARG for the no-channel index 0x80000000.
  STDMETHOD(QueryChannelInfo)
  (DWORD value, ULONGLONG channelId, DWORD *infoFlags, DWORD *second, ULONGLONG reference) PURE;
};
QV_DEFINE_IID(ITrevoDataSink, "{53E49453-8EE6-11D2-8211-00C0DFE13362}");
struct DECLSPEC_NOVTABLE ITrevoDataSink : public IOnlineDataSinkBase {
  // needed 0 and ok 0xFFFF unless a calculated channel's sink says no.
  STDMETHOD(CanSample)(ULONGLONG *needed, SHORT *ok) PURE;
  STDMETHOD(OnSamplingStart)(DWORD value) PURE;
  // tickRate in ticks per second; start the start time (seconds and a second part that
  // counts when it is a number); offset the record's first tick in the recording; zeroTick
  // the ticks before time zero; newRecord 0xFFFF for a new record, 0 to continue the last.
  STDMETHOD(OnRecordStart)
  (LONG id, IUnknown *source, double tickRate, const double start[2], ULONGLONG offset,
   DWORD zeroTick, WORD newRecord) PURE;
  // ticks more are available; the result of taking them, kept for GetLastError.
  STDMETHOD(OnNewData)(ULONGLONG ticks) PURE;
  // A calculation's sink is given a DWORD (zeroed) through reserved: flags set there say the
  // record's end changed its channel's data (the channels computed from it are recalculated
  // when sampling stops). Other sinks get what the data's caller passed.
  STDMETHOD(OnRecordEnd)(HRESULT reason, LONG_PTR reserved) PURE;
  STDMETHOD(OnSamplingStop)(LONG value) PURE;
  STDMETHOD(OnEvent)(HRESULT code, ULONGLONG b, ULONGLONG c) PURE;
  // Slots 10 and 11: E_NOTIMPL.
  STDMETHOD(Unused10)() PURE;
  STDMETHOD(Unused11)() PURE;
  // Names the channel of the low half; previous (may be null) gets the name it had.
  STDMETHOD(NameChannel)(ULONGLONG channel, IZELString *name, IZELString **previous) PURE;
  // The channels of the default record and the tick rate from the source's configuration
  // (IDataSourceConfig).
  STDMETHOD(SetupChannels)(IUnknown *source) PURE;
  // Enables (a new sampled record channel of the default record) or disables a channel:
  // channelRate its samples per second and tickInterval the data's seconds per tick, each a
  // ratio or null for what the source's configuration says.
  STDMETHOD(ConfigureChannel)
  (ULONGLONG channel, SHORT enable, IUnitsConversion *units, const LONGLONG *channelRate,
   const LONGLONG *tickInterval, DWORD reserved, IUnknown *source) PURE;
  // The last result of OnNewData; when not 0 the message and caption (either may be null)
  // for the user, and the result is cleared.
  STDMETHOD(GetLastError)(HRESULT *code, IZELString **message, IZELString **caption) PURE;
};
QV_DEFINE_IID(ITrevoDataServices, "{788A2810-F230-11D2-809B-00A0C9E26433}");
// General services of a data object for calculations and record channels.
struct DECLSPEC_NOVTABLE ITrevoDataServices : public IUnknown {
  // A new empty block of one of the four formats with a reference; S_FALSE and none for any
  // other code.
  STDMETHOD(NewBlock)(DWORD formatCode, DWORD argument, IZELBlockDataCpp **out) PURE;
  STDMETHOD(BindUnitsConversion)
  (const UnitScaleInfo *base, IZELString *baseUnit, const UserScaleInfo *user, IZELString *userUnit,
   IUnitsConversion **out) PURE;
  // Kinds 1 to 3: the process's sample heaps with a reference; other kinds none and S_FALSE.
  STDMETHOD(GetHeap)(DWORD kind, IHeap **out) PURE;
  // A new empty data object made for 256 channels.
  STDMETHOD(NewDataObject)(IRecordData **out) PURE;
  // Above one sample per pixel the range poly-line, else the stepping one, over the source.
  STDMETHOD(MakePolyLineEnum)
  (IEnumFloatEx *source, double samplesPerPixel, LONG startX, const double yScale[2],
   IUnknown **out) PURE;
  // A detached comment (flags 0xF7F40000, number 0).
  STDMETHOD(MakeComment)
  (IZELString *text, LONG channel, ULONGLONG blockPosition, LONG kind, ITrevoComment **out) PURE;
};
QV_DEFINE_IID(ITrevoSetCalcData, "{C2406F50-F163-11D2-8098-00A0C9E26433}");
// The calculation bookkeeping of a data object. In a channel identifier bit 62 asks for the
// automatic kind: the kind byte without that bit when it is non-zero, else kind 2.
struct DECLSPEC_NOVTABLE ITrevoSetCalcData : public ITrevoDataServices {
  // S_OK when set; 1 when there was nothing to do or a circular dependency was refused (the
  // old calculation stays).
  STDMETHOD(AttachCalculation)
  (ULONGLONG channelId, ULONGLONG flags, IOffLineData *calculation) PURE;
  // S_FALSE past the array; S_OK and none for an empty index.
  STDMETHOD(FindCalculation)(ULONGLONG channelId, IOffLineData **out) PURE;
  STDMETHOD(GetCalculationCount)(LONG kind, LONG *count) PURE;
  STDMETHOD(GetData)(ITrevoData2 **out) PURE;
  // The description lines of a calculated channel; *stoppedAt the channel at which it stopped,
  // -1 without a describable calculation.
  STDMETHOD(DescribeCalculation)
  (ULONGLONG channelId, LONG record, DWORD *depth, ZEL::String *text, LONG *stoppedAt) PURE;
  STDMETHOD(AddChildData)(ITrevoDataChildData *child) PURE;
  STDMETHOD(FindChildData)(LONG id, ITrevoDataChildData **out) PURE;
  STDMETHOD(RemoveChildData)(LONG id) PURE;
  // The channels that depend on the channel, directly or not (not the channel itself): kinds
  // 1 and 2 in calculated, kind 4 in virtuals.
  STDMETHOD(GetDependentChannels)
  (ULONGLONG channelId, WORD flag, ZEL::Bitset *calculated, ZEL::Bitset *virtuals) PURE;
  // Invalidates the channel and its dependants, or marks it pending while updates are
  // deferred (S_FALSE).
  STDMETHOD(ChannelChanged)(DWORD unused, ULONGLONG channelId) PURE;
  STDMETHOD(NotImplemented)() PURE;
};
QV_DEFINE_IID(ITrevoDataObservers, "{91BC9AF0-D20B-11D3-80E8-00A0C9E26433}");
struct DECLSPEC_NOVTABLE ITrevoDataObservers : public IUnknown {
  STDMETHOD(AddObserver)(IOnlineDataSink *observer) PURE;
  STDMETHOD(RemoveObserver)(IOnlineDataSink *observer) PURE;
  STDMETHOD(ObserverReserved1)() PURE;
  STDMETHOD(ObserverReserved2)() PURE;
};
QV_DEFINE_IID(ICommentsObserver, "{23DF2022-2D41-4B34-821B-5A53D11F1E08}");
struct DECLSPEC_NOVTABLE ICommentsObserver : public IUnknown {
  // change: 0 added, 1 deleted, 2 moved; arrayCount is count when comments are passed, else 0.
  STDMETHOD(OnCommentsChanged)
  (DWORD reserved, DWORD change, IRecordData *data, LONG count, LONG arrayCount,
   ITrevoComment **comments) PURE;
};
// The event comments of one channel and kind in a span of one record, in block order.
QV_DEFINE_IID(IEnumEventComment, "{D9C953DC-B2EE-4B01-A3DD-CCCFD160EF2B}");
struct DECLSPEC_NOVTABLE IEnumEventComment : public IUnknown {
  // Each comment with a reference; S_OK when count were delivered, else S_FALSE.
  STDMETHOD(Next)(ULONG count, ITrevoComment **comments, ULONG *fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  // S_OK when a block with comments was found.
  STDMETHOD(Reset)() PURE;
  // From the beginning again.
  STDMETHOD(Clone)(IEnumEventComment **copy) PURE;
};
QV_DEFINE_IID(IEventCommentContainer, "{F2A1CAB8-A683-410D-8307-9424303CFD13}");
// Event comments added and removed in bulk. Comments added between BeginEventComments and the
// matching EndEventComments are held and added together.
struct DECLSPEC_NOVTABLE IEventCommentContainer : public IUnknown {
  STDMETHOD(AddEventComments)(DWORD count, ITrevoComment *const *comments) PURE;
  STDMETHOD(DeleteEventComments)(LONG count, ITrevoComment *const *comments) PURE;
  STDMETHOD(DeleteEventCommentsOfKind)(LONG kind, DWORD, DWORD) PURE;
  STDMETHOD(DeleteChannelEventComments)(LONG channel, LONG kind, DWORD) PURE;
  // Records [first, limit); channel -3 for any channel.
  STDMETHOD(DeleteEventCommentsInRange)(LONG first, LONG limit, LONG channel, LONG kind) PURE;
  STDMETHOD(MakeEventCommentEnum)
  (DWORD, LONG channel, const ULONGLONG *start, LONG endTick, LONG value,
   IEnumEventComment **out) PURE;
  STDMETHOD(BeginEventComments)(LONG value) PURE;
  // S_OK when the outermost update ended, S_FALSE while still nested.
  STDMETHOD(EndEventComments)(LONG value) PURE;
  STDMETHOD(AddEventComment)
  (DWORD, LONG channel, ULONGLONG dataPosition, LONG kind, DWORD flags, LONG eventValue,
   IZELString *text) PURE;
};
QV_DEFINE_IID(ISetTrevoData, "{B8B7A576-8192-47D1-BCC0-545E6965E508}");
// Builds records block by block without sampling: BeginRecord, ConfigureChannel per channel,
// then per block a buffer per channel and CommitBlock, and EndRecord. GUI thread.
struct DECLSPEC_NOVTABLE ISetTrevoData : public IUnknown {
  // Ends the records before it; the time-zero tick is rounded to the nearest tick.
  STDMETHOD(BeginRecord)(double tickInterval, const double startTime[2], double timeZeroTick) PURE;
  // A units object that is no units conversion stands for the default one.
  STDMETHOD(ConfigureChannel)
  (BYTE enable, DWORD formatCode, DWORD channel, IUnknown *units, double tickInterval) PURE;
  // Room for up to 16000 samples of the channel in the block being written; E_FAIL for a
  // channel of another format.
  STDMETHOD(GetFloatBuffer)(DWORD channel, DWORD count, float **buffer, DWORD *got) PURE;
  STDMETHOD(GetShortBuffer)(DWORD channel, DWORD count, SHORT **buffer, DWORD *got) PURE;
  STDMETHOD(CommitBlock)() PURE;
  STDMETHOD(EndRecord)() PURE;
  STDMETHOD(AddComment)(LONG channel, ULONGLONG dataPosition, IZELString *text, DWORD flags) PURE;
};
// The page-mode trigger settings; the data keeps them and passes them on unchanged.
struct TriggerSettings {
  double first = 1.0;
  double second = 1.0;
  LONGLONG third = 1;
};
QV_DEFINE_IID(IVimbeTriggerSettingsSink, "{C40248BA-C76A-4582-8F57-C69D1D7F9E9F}");
struct DECLSPEC_NOVTABLE IVimbeTriggerSettingsSink : public IUnknown {
  STDMETHOD(OnTriggerSettings)(IUnknown *sender, const TriggerSettings *settings) PURE;
};
QV_DEFINE_IID(IZELData, "{4A0A2EDF-C81C-411E-ABB7-2CC0457DFB16}");
// The record data addressed by 64-bit channel identifiers (kind word in the high half). Where
// an operation takes a kind word as well, the kind used is that word with its low byte
// replaced by the identifier's kind word. Behaviour and failures are those of IRecordData.
struct DECLSPEC_NOVTABLE IZELData : public IUnknown {
  STDMETHOD(GetNumRecords)(DWORD reserved, DWORD *count) PURE;
  // With the automatic flag 0x40000000 the data's channel count, else the largest count of
  // the kind over the listed records (0 without records).
  STDMETHOD(GetNumChannels)(DWORD kind, DWORD *count) PURE;
  STDMETHOD(QueryChannelTitle)(ULONGLONG channelId, ZEL::String *text) PURE;
  STDMETHOD(GetRecordLength)(DWORD reserved, DWORD record, LONG *ticks) PURE;
  STDMETHOD(HasChannelData)(ULONGLONG channelId, DWORD record, SHORT *has) PURE;
  STDMETHOD(GetNumSamples)(DWORD kind, ULONGLONG channelId, DWORD record, LONG *count) PURE;
  STDMETHOD(GetSampleInterval)
  (DWORD kind, ULONGLONG channelId, DWORD record, double *seconds) PURE;
  STDMETHOD(GetSampleRateAndOffset)
  (DWORD kind, ULONGLONG channelId, DWORD record, LONGLONG rate[2], double *offset) PURE;
  STDMETHOD(GetRecordTimeInfo)
  (DWORD reserved, DWORD record, DWORD reserved2, RecordTimeInfo *info) PURE;
  STDMETHOD(GetPositionTime)
  (DWORD reserved, DWORD timeBase, ULONGLONG position, double time[2]) PURE;
  // The block format code; S_FALSE and code untouched without a channel.
  STDMETHOD(GetDataFormat)(ULONGLONG channelId, DWORD record, DWORD *code) PURE;
  STDMETHOD(GetUnitsText)(DWORD kind, ULONGLONG channelId, DWORD record, ZEL::String *text) PURE;
  STDMETHOD(GetScaling)(DWORD kind, ULONGLONG channelId, DWORD record, double scaling[2]) PURE;
  // The channel's units definition; E_INVALIDARG with the identity defaults and null units
  // without a channel or conversion.
  STDMETHOD(GetUnitsDescription)
  (DWORD kind, ULONGLONG channelId, DWORD record, UnitScaleInfo *base, IZELString **baseUnit,
   UserScaleInfo *user, IZELString **userUnit) PURE;
  // range[0] maximum, range[1] minimum.
  STDMETHOD(GetDataRange)
  (DWORD kind, ULONGLONG channelId, ULONGLONG start, ULONGLONG end, DWORD option,
   double range[2]) PURE;
  STDMETHOD(MakeCommentEnum)
  (DWORD kind, LONG channel, ULONGLONG start, LONG endTick, LONG option, IUnknown **out) PURE;
  STDMETHOD(MakeCommentEnumAt)
  (DWORD kind, LONG channel, LONG record, ULONGLONG start, LONG endTick, LONG option,
   IUnknown **out) PURE;
  STDMETHOD(MakeCommentEnumReverse)
  (DWORD kind, LONG channel, ULONGLONG start, LONG endTick, LONG option, IUnknown **out) PURE;
  // The last comment of [start, end) (data positions), answered through IZELComment.
  STDMETHOD(FindLastComment)
  (DWORD kind, ULONGLONG start, ULONGLONG end, LONG channel, IUnknown **comment) PURE;
  STDMETHOD(MakeFloatEnum)
  (DWORD kind, ULONGLONG channelId, ULONGLONG start, LONG endTick, const double *scaling,
   IEnumFloatEx **out) PURE;
  STDMETHOD(MakeTypedEnum)
  (DWORD kind, DWORD elementType, ULONGLONG channelId, ULONGLONG start, LONG endTick,
   const double *scaling, IUnknown **out) PURE;
  // A missing record channel's E_FAIL is answered as E_INVALIDARG.
  STDMETHOD(GetValueAt)
  (DWORD kind, ULONGLONG channelId, ULONGLONG position, const double *scaling, double *value) PURE;
  // The description of code; also written to the standard error stream as a boot-log line.
  STDMETHOD(GetErrorText)(HRESULT code, DWORD reserved, ZEL::String *text) PURE;
};
QV_DEFINE_IID(IZELDataSink, "{C594A482-908C-46FC-A106-F0E9417E75F3}");
// The acquisition side's face for plain texts and rates: the same calls as ITrevoDataSink's.
struct DECLSPEC_NOVTABLE IZELDataSink : public IUnknown {
  // E_NOTIMPL for a virtual channel.
  STDMETHOD(NameChannel)(ULONGLONG channel, const WCHAR *name, IZELString **previous) PURE;
  // rate in samples per second; the units bound from their definition and texts. The data's
  // tick rate follows the fastest channel of the default record.
  STDMETHOD(ConfigureChannel)
  (ULONGLONG channel, SHORT enable, double rate, const UnitScaleInfo *base, const WCHAR *baseUnit,
   const UserScaleInfo *user, const WCHAR *userUnit, DWORD reserved, IUnknown *source) PURE;
  STDMETHOD(GetLastError)(HRESULT *code, IZELString **message, IZELString **caption) PURE;
  STDMETHOD(CanSample)(ULONGLONG *needed, SHORT *ok) PURE;
  STDMETHOD(OnSamplingStart)(DWORD value) PURE;
  // At the data's own tick rate.
  STDMETHOD(OnRecordStart)
  (LONG id, IUnknown *source, const double start[2], ULONGLONG offset, DWORD zeroTick,
   WORD newRecord) PURE;
  STDMETHOD(OnNewData)(ULONGLONG ticks) PURE;
  STDMETHOD(OnRecordEnd)(HRESULT reason, LONG_PTR reserved) PURE;
  STDMETHOD(OnSamplingStop)(LONG value) PURE;
  // Slot 12: E_NOTIMPL.
  STDMETHOD(Unused12)() PURE;
  // A comment at a data position (0 for the end of the data), answered through IZELComment;
  // E_INVALIDARG for a virtual channel or without an out-pointer. S_FALSE and none while the
  // comment waits for the record's first data.
  STDMETHOD(AddComment)
  (ULONGLONG channel, const WCHAR *text, ULONGLONG position, LONG flags, IUnknown **comment) PURE;
  // E_INVALIDARG for an object that is no comment.
  STDMETHOD(DeleteComment)(IUnknown *comment) PURE;
};
