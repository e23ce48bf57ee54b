// The in-memory data of one recording: its records, the block index over all their blocks in
// time order, the channel names, the totals and the lists of objects that watch the data.
//
// Threads: the data lock guards the blocks' comment lists and block-index walks; the
// record-list lock guards the record list and the records' channel arrays. Where both are
// needed the data lock is always taken first. Reference counts are atomic.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "data/channels/datasource.h"
#include "data/comments/comment.h"
#include "data/recording/blockingenum.h"
#include "data/recording/channelnames.h"
#include "data/recording/datainterfaces.h"
#include "data/recording/record.h"
#include "data/recording/timeorigin.h"
#include "data/recording/unitsarray.h"
#include "data/recording/unitsruns.h"
#include "data/recording/vchans.h"
#include "platform/com/refcount.h"
#include "platform/kernel/sync.h"
#include "platform/vek/binstreams.h"

class MapIStream;
namespace Trevo {
class EventComments;
class BlockStreamer;
}  // namespace Trevo

namespace ZELData {

class TrevoDataSubRange;

// Block index that names the default record.
inline constexpr DWORD kDefaultRecordBlock = 0xFFFFFFFE;
// The most entries the block index holds.
inline constexpr DWORD kMaxBlockIndex = 0xFFFFFFF8;
inline constexpr DWORD kMaxChannels = 64;

// State codes told to data observers.
inline constexpr HRESULT kStateRebuilt = static_cast<HRESULT>(0x80070001);
inline constexpr HRESULT kStateDataChanged = static_cast<HRESULT>(0x80070006);

// Block-record flags kept by the rebuild.
inline constexpr DWORD kBlockStartsRecord = 0x80000000;
inline constexpr DWORD kBlockAfterBoundary = 0x40000000;

// A data position: record << 32 | tick.
constexpr ULONGLONG DataPosition(DWORD record, DWORD tick) {
  return (ULONGLONG(record) << 32) | tick;
}

// IRecordData and ITrevoData2 share operation shapes with different meanings (record against
// block addressing); these faces give each its own name.
class RecordDataFace : public IRecordData {
 public:
  STDMETHODIMP GetUnitsText(DWORD kind, DWORD record, DWORD channel, ZEL::String *text) final {
    return RecordUnitsText(kind, record, channel, text);
  }
  virtual HRESULT RecordUnitsText(DWORD kind, DWORD record, DWORD channel, ZEL::String *text) = 0;
  STDMETHODIMP GetScaling(DWORD kind, DWORD record, DWORD channel, double scaling[2]) final {
    return RecordScaling(kind, record, channel, scaling);
  }
  virtual HRESULT RecordScaling(DWORD kind, DWORD record, DWORD channel, double scaling[2]) = 0;
  STDMETHODIMP GetSampleInterval(DWORD kind, DWORD record, DWORD channel, double *seconds) final {
    return RecordSampleInterval(kind, record, channel, seconds);
  }
  virtual HRESULT RecordSampleInterval(DWORD kind, DWORD record, DWORD channel,
                                       double *seconds) = 0;
  STDMETHODIMP SampleToTick(DWORD kind, DWORD record, DWORD channel, double sample,
                            double *tick) final {
    return RecordSampleToTick(kind, record, channel, sample, tick);
  }
  virtual HRESULT RecordSampleToTick(DWORD kind, DWORD record, DWORD channel, double sample,
                                     double *tick) = 0;
  STDMETHODIMP TickToSample(DWORD kind, DWORD record, DWORD channel, double tick,
                            double *sample) final {
    return RecordTickToSample(kind, record, channel, tick, sample);
  }
  virtual HRESULT RecordTickToSample(DWORD kind, DWORD record, DWORD channel, double tick,
                                     double *sample) = 0;
  STDMETHODIMP IsRangeInData(ULONGLONG start, ULONGLONG end, SHORT *inside) final {
    return RecordIsRangeInData(start, end, inside);
  }
  virtual HRESULT RecordIsRangeInData(ULONGLONG start, ULONGLONG end, SHORT *inside) = 0;
};

class TrevoData2Face : public ITrevoData2 {
 public:
  STDMETHODIMP IsRangeInData(ULONGLONG start, ULONGLONG end, SHORT *inside) final {
    return BlockIsRangeInData(start, end, inside);
  }
  virtual HRESULT BlockIsRangeInData(ULONGLONG start, ULONGLONG end, SHORT *inside) = 0;
  STDMETHODIMP GetUnitsText(DWORD kind, DWORD block, DWORD channel, ZEL::String *text) final {
    return BlockUnitsText(kind, block, channel, text);
  }
  virtual HRESULT BlockUnitsText(DWORD kind, DWORD block, DWORD channel, ZEL::String *text) = 0;
  STDMETHODIMP TickToSample(DWORD kind, DWORD block, DWORD channel, double tick,
                            double *sample) final {
    return BlockTickToSample(kind, block, channel, tick, sample);
  }
  virtual HRESULT BlockTickToSample(DWORD kind, DWORD block, DWORD channel, double tick,
                                    double *sample) = 0;
  STDMETHODIMP SampleToTick(DWORD kind, DWORD block, DWORD channel, double sample,
                            double *tick) final {
    return BlockSampleToTick(kind, block, channel, sample, tick);
  }
  virtual HRESULT BlockSampleToTick(DWORD kind, DWORD block, DWORD channel, double sample,
                                    double *tick) = 0;
  STDMETHODIMP GetScaling(DWORD kind, DWORD block, DWORD channel, double scaling[2]) final {
    return BlockScaling(kind, block, channel, scaling);
  }
  virtual HRESULT BlockScaling(DWORD kind, DWORD block, DWORD channel, double scaling[2]) = 0;
  STDMETHODIMP GetSampleInterval(DWORD kind, DWORD block, DWORD channel, double *seconds) final {
    return BlockSampleInterval(kind, block, channel, seconds);
  }
  virtual HRESULT BlockSampleInterval(DWORD kind, DWORD block, DWORD channel, double *seconds) = 0;
};

// IZELData's operations share names with those of IRecordData and ITrevoData2; this face
// gives each its own name. Those whose shape and meaning are the same as IRecordData's (the
// record count, lengths, time information, position times) or ICommentContainer's (the comment
// enumerators) are the same operations of the data object.
class ZELDataFace : public IZELData {
 public:
  STDMETHODIMP GetNumChannels(DWORD kind, DWORD *count) final {
    return ZelNumChannels(kind, count);
  }
  virtual HRESULT ZelNumChannels(DWORD kind, DWORD *count) = 0;
  STDMETHODIMP QueryChannelTitle(ULONGLONG channelId, ZEL::String *text) final {
    return ZelChannelTitle(channelId, text);
  }
  virtual HRESULT ZelChannelTitle(ULONGLONG channelId, ZEL::String *text) = 0;
  STDMETHODIMP HasChannelData(ULONGLONG channelId, DWORD record, SHORT *has) final {
    return ZelHasChannelData(channelId, record, has);
  }
  virtual HRESULT ZelHasChannelData(ULONGLONG channelId, DWORD record, SHORT *has) = 0;
  STDMETHODIMP GetNumSamples(DWORD kind, ULONGLONG channelId, DWORD record, LONG *count) final {
    return ZelNumSamples(kind, channelId, record, count);
  }
  virtual HRESULT ZelNumSamples(DWORD kind, ULONGLONG channelId, DWORD record, LONG *count) = 0;
  STDMETHODIMP GetSampleInterval(DWORD kind, ULONGLONG channelId, DWORD record,
                                 double *seconds) final {
    return ZelSampleInterval(kind, channelId, record, seconds);
  }
  virtual HRESULT ZelSampleInterval(DWORD kind, ULONGLONG channelId, DWORD record,
                                    double *seconds) = 0;
  STDMETHODIMP GetSampleRateAndOffset(DWORD kind, ULONGLONG channelId, DWORD record,
                                      LONGLONG rate[2], double *offset) final {
    return ZelSampleRateAndOffset(kind, channelId, record, rate, offset);
  }
  virtual HRESULT ZelSampleRateAndOffset(DWORD kind, ULONGLONG channelId, DWORD record,
                                         LONGLONG rate[2], double *offset) = 0;
  STDMETHODIMP GetDataFormat(ULONGLONG channelId, DWORD record, DWORD *code) final {
    return ZelDataFormat(channelId, record, code);
  }
  virtual HRESULT ZelDataFormat(ULONGLONG channelId, DWORD record, DWORD *code) = 0;
  STDMETHODIMP GetUnitsText(DWORD kind, ULONGLONG channelId, DWORD record,
                            ZEL::String *text) final {
    return ZelUnitsText(kind, channelId, record, text);
  }
  virtual HRESULT ZelUnitsText(DWORD kind, ULONGLONG channelId, DWORD record,
                               ZEL::String *text) = 0;
  STDMETHODIMP GetScaling(DWORD kind, ULONGLONG channelId, DWORD record, double scaling[2]) final {
    return ZelScaling(kind, channelId, record, scaling);
  }
  virtual HRESULT ZelScaling(DWORD kind, ULONGLONG channelId, DWORD record, double scaling[2]) = 0;
  STDMETHODIMP GetUnitsDescription(DWORD kind, ULONGLONG channelId, DWORD record,
                                   UnitScaleInfo *base, IZELString **baseUnit, UserScaleInfo *user,
                                   IZELString **userUnit) final {
    return ZelUnitsDescription(kind, channelId, record, base, baseUnit, user, userUnit);
  }
  virtual HRESULT ZelUnitsDescription(DWORD kind, ULONGLONG channelId, DWORD record,
                                      UnitScaleInfo *base, IZELString **baseUnit,
                                      UserScaleInfo *user, IZELString **userUnit) = 0;
  STDMETHODIMP GetDataRange(DWORD kind, ULONGLONG channelId, ULONGLONG start, ULONGLONG end,
                            DWORD option, double range[2]) final {
    return ZelDataRange(kind, channelId, start, end, option, range);
  }
  virtual HRESULT ZelDataRange(DWORD kind, ULONGLONG channelId, ULONGLONG start, ULONGLONG end,
                               DWORD option, double range[2]) = 0;
  STDMETHODIMP FindLastComment(DWORD kind, ULONGLONG start, ULONGLONG end, LONG channel,
                               IUnknown **comment) final {
    return ZelFindLastComment(kind, start, end, channel, comment);
  }
  virtual HRESULT ZelFindLastComment(DWORD kind, ULONGLONG start, ULONGLONG end, LONG channel,
                                     IUnknown **comment) = 0;
  STDMETHODIMP MakeFloatEnum(DWORD kind, ULONGLONG channelId, ULONGLONG start, LONG endTick,
                             const double *scaling, IEnumFloatEx **out) final {
    return ZelFloatEnum(kind, channelId, start, endTick, scaling, out);
  }
  virtual HRESULT ZelFloatEnum(DWORD kind, ULONGLONG channelId, ULONGLONG start, LONG endTick,
                               const double *scaling, IEnumFloatEx **out) = 0;
  STDMETHODIMP MakeTypedEnum(DWORD kind, DWORD elementType, ULONGLONG channelId, ULONGLONG start,
                             LONG endTick, const double *scaling, IUnknown **out) final {
    return ZelTypedEnum(kind, elementType, channelId, start, endTick, scaling, out);
  }
  virtual HRESULT ZelTypedEnum(DWORD kind, DWORD elementType, ULONGLONG channelId, ULONGLONG start,
                               LONG endTick, const double *scaling, IUnknown **out) = 0;
  STDMETHODIMP GetValueAt(DWORD kind, ULONGLONG channelId, ULONGLONG position,
                          const double *scaling, double *value) final {
    return ZelValueAt(kind, channelId, position, scaling, value);
  }
  virtual HRESULT ZelValueAt(DWORD kind, ULONGLONG channelId, ULONGLONG position,
                             const double *scaling, double *value) = 0;
  STDMETHODIMP GetErrorText(HRESULT code, DWORD, ZEL::String *text) final {
    return ZelErrorText(code, text);
  }
  virtual HRESULT ZelErrorText(HRESULT code, ZEL::String *text) = 0;
};

class TrevoMemData;
// Answered only by this program's recording data: the object behind any of its faces. What a
// face of another component is cannot be told from its C++ type; this question can.
QV_DEFINE_IID(IMemDataIdentity, "{585D1C31-559C-4318-8694-CB55348AA47B}");
struct DECLSPEC_NOVTABLE IMemDataIdentity : public IUnknown {
  virtual TrevoMemData *MemData() = 0;
};

class TrevoMemData : public TrevoData2Face,
                     public RecordDataFace,
                     public ICommentContainer,
                     public IRecordDataServices,
                     public ISetVirtualChans,
                     public IZELCalcVariablesAccess,
                     public IZELChannelInfo,
                     public ITrevoDataSink,
                     public ITrevoSetCalcData,
                     public ITrevoDataObservers,
                     public IEventCommentContainer,
                     public ISetTrevoData,
                     public IVimbeTriggerSettingsSink,
                     public ZELDataFace,
                     public IZELDataSink,
                     public IMemDataIdentity {
 public:
  // Empty data; the block index starts with room for capacity entries. Count 1.
  explicit TrevoMemData(DWORD capacity = 256, LONG highestComment = 0);
  // A copy of source with the block-index room given: the comment counter, channel count and
  // names, virtual channels and the default record's fields (no channels, no blocks). With
  // flags bit 31 the records of [start, end] (data positions; null for the data's start or
  // end) are copied with the flags and the mask. A mask names the channels kept: the channel
  // count is the number in it and their names move to consecutive places. Without flags bit 28
  // the source's channel calculations are made again for the copy by their classes. Count 1.
  TrevoMemData(TrevoMemData &source, DWORD capacity, DWORD flags, const ULONGLONG *start,
               const ULONGLONG *end, const ZEL::Bitset *mask);
  TrevoMemData(const TrevoMemData &) = delete;
  TrevoMemData &operator=(const TrevoMemData &) = delete;
  virtual ~TrevoMemData();

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  TrevoMemData *MemData() override { return this; }

  // ITrevoData2 (block positions)
  STDMETHODIMP GetBlockCount(DWORD *count) override;
  STDMETHODIMP GetNumRecords(DWORD *count) override;
  STDMETHODIMP GetNumChannels(LONG *count) override;
  STDMETHODIMP GetTotalTicks(DWORD *ticks) override;
  STDMETHODIMP TickToBlockPosition(DWORD tick, ULONGLONG *position) override;
  STDMETHODIMP BlockPositionToTick(ULONGLONG position, LONG *tick) override;
  STDMETHODIMP GetEndBlockPosition(ULONGLONG *position) override;
  STDMETHODIMP IsInsideBlock(ULONGLONG position, SHORT *inside) override;
  HRESULT BlockIsRangeInData(ULONGLONG start, ULONGLONG end, SHORT *inside) override;
  STDMETHODIMP NormalizeBlockRange(ULONGLONG *start, ULONGLONG *end) override;
  STDMETHODIMP NormalizeBlockPositions(ULONGLONG *a, ULONGLONG *b) override;
  STDMETHODIMP GetBlockLength(DWORD block, LONG *ticks) override;
  STDMETHODIMP HasChannelInBlock(DWORD kind, DWORD block, DWORD channel, SHORT *has) override;
  HRESULT BlockUnitsText(DWORD kind, DWORD block, DWORD channel, ZEL::String *text) override;
  STDMETHODIMP AreInSameRecord(DWORD a, DWORD b, SHORT *same) override;
  STDMETHODIMP AreInSameRecord3(DWORD a, DWORD b, DWORD c, SHORT *same) override;
  STDMETHODIMP GetTickInterval(DWORD block, double *seconds) override;
  STDMETHODIMP NextTick(ULONGLONG *position) override;
  STDMETHODIMP PreviousTick(ULONGLONG *position) override;
  STDMETHODIMP MoveTicks(LONG ticks, ULONGLONG *position, LONG *remaining, SHORT *stopped) override;
  STDMETHODIMP MoveByTime(DWORD flags, double seconds, ULONGLONG *position, SHORT *stopped,
                          SHORT *atDataEdge) override;
  // The last comment of [start, end) whose channel the mode accepts (0 that channel, 1 it or
  // all channels, 2 any), whatever its flags.
  STDMETHODIMP FindComment(ULONGLONG start, ULONGLONG end, LONG channel, DWORD mode,
                           ITrevoComment **comment) override;
  // E_FAIL past the blocks, S_FALSE and null for a block without comments; otherwise an
  // enumerator over the block's comments that enters the data lock while it steps.
  STDMETHODIMP EnumBlockComments(DWORD block, IUnknown **enumerator) override;
  STDMETHODIMP QueryChannelName(DWORD channel, ZEL::String *name) override;
  STDMETHODIMP GetBlockRecord(DWORD block, DWORD *record) override;
  STDMETHODIMP GetBlockTimeZeroTick(DWORD block, LONG *tick) override;
  STDMETHODIMP GetBlockStartTime(DWORD block, double time[2]) override;
  STDMETHODIMP GetBlockRecordRange(DWORD block, DWORD *firstBlock, ULONGLONG *endPosition) override;
  STDMETHODIMP GetBlockIndexInRecord(DWORD block, DWORD *index) override;
  STDMETHODIMP IsBlockContinued(DWORD block, SHORT *continued) override;
  STDMETHODIMP GetFirstBlockOfRecordOf(DWORD block, DWORD *first) override;
  STDMETHODIMP GetRecordFirstBlock(DWORD record, DWORD *block) override;
  STDMETHODIMP HasChannelInSomeRecord(DWORD kind, DWORD blockA, DWORD blockB, DWORD channel,
                                      SHORT *has) override;
  STDMETHODIMP HasChannelInAllRecords(DWORD kind, DWORD blockA, DWORD blockB, DWORD channel,
                                      SHORT *has) override;
  STDMETHODIMP HasChannelInRecord(DWORD kind, DWORD record, DWORD channel, SHORT *has) override;
  STDMETHODIMP RecordTickToBlockPosition(DWORD block, LONG tick, ULONGLONG *position) override;
  STDMETHODIMP BlockPositionToSample(DWORD kind, ULONGLONG position, DWORD channel,
                                     LONG *sample) override;
  HRESULT BlockTickToSample(DWORD kind, DWORD block, DWORD channel, double tick,
                            double *sample) override;
  HRESULT BlockSampleToTick(DWORD kind, DWORD block, DWORD channel, double sample,
                            double *tick) override;
  HRESULT BlockScaling(DWORD kind, DWORD block, DWORD channel, double scaling[2]) override;
  STDMETHODIMP GetUnitsConversion(DWORD kind, DWORD block, DWORD channel,
                                  IUnitsConversion **conversion) override;
  STDMETHODIMP GetDate(ULONGLONG position, BOOL local, LONG *month, LONG *day, LONG *year) override;
  STDMETHODIMP GetOleDate(ULONGLONG position, BOOL local, double *date) override;
  // Format flag 0x800000 takes the absolute time (only with a negative mode here); a negative
  // mode gives the whole time in seconds.
  STDMETHODIMP GetTimeParts(ULONGLONG position, DWORD formatFlags, LONG mode, LONG *hours,
                            LONG *minutes, double *seconds) override;
  // Format flag 0x1000000 gives E_FAIL and no text; 0x800000 the date and (unless 0x400000)
  // the time of day.
  STDMETHODIMP FormatTime(ULONGLONG position, DWORD formatFlags, LONG mode,
                          ZEL::String *text) override;
  STDMETHODIMP Unsupported1(DWORD, DWORD, DWORD, DWORD, DWORD, LONG *value) override;
  STDMETHODIMP Unsupported2(DWORD, DWORD, DWORD, DWORD, DWORD, LONG *value) override;
  STDMETHODIMP MakeFloatEnum(DWORD kind, ULONGLONG start, ULONGLONG end, DWORD channel,
                             DWORD options, IEnumFloatEx **out) override;
  STDMETHODIMP GetValueAt(DWORD kind, ULONGLONG position, DWORD channel, DWORD flags,
                          double *value) override;
  STDMETHODIMP GetValueAtFloat(DWORD kind, ULONGLONG position, DWORD channel, DWORD flags,
                               float *value) override;
  STDMETHODIMP IsAtOrInsideBlock(ULONGLONG position, SHORT *inside) override;
  STDMETHODIMP GetBlock(DWORD block, IAllChan **out) override;
  STDMETHODIMP GetBlock2(DWORD block, IAllChan **out) override;
  STDMETHODIMP RecordEndToSample(DWORD kind, DWORD block, DWORD channel, LONG *sample) override;
  HRESULT BlockSampleInterval(DWORD kind, DWORD block, DWORD channel, double *seconds) override;
  STDMETHODIMP GetSampleRateAndOffset(DWORD kind, DWORD block, DWORD channel, LONGLONG *numerator,
                                      LONGLONG *denominator, double *offset) override;
  STDMETHODIMP MakeFloatEnumFromBlock(DWORD kind, DWORD firstBlock, DWORD blockLimit, DWORD channel,
                                      DWORD options, IEnumFloatEx **out) override;
  STDMETHODIMP DataPositionToBlockPosition(ULONGLONG dataPosition, ULONGLONG *position) override;
  STDMETHODIMP BlockPositionToDataPosition(ULONGLONG position, ULONGLONG *dataPosition) override;
  STDMETHODIMP MakeRangeFloatEnum(DWORD kind, ULONGLONG start, ULONGLONG end, DWORD channel,
                                  DWORD options, IEnumFloatEx **out) override;
  STDMETHODIMP Unsupported3(DWORD, DWORD, DWORD, DWORD, DWORD, LONG *value) override;
  STDMETHODIMP GetDataRange(DWORD kind, ULONGLONG start, ULONGLONG end, DWORD channel, DWORD option,
                            IZELString *title, IZELString *message, float range[2]) override;
  STDMETHODIMP BlockPositionToTime(ULONGLONG position, double time[2]) override;
  STDMETHODIMP TimeToBlockPosition(const double time[2], ULONGLONG *position,
                                   BOOL exclusive) override;
  STDMETHODIMP TimeToBlockPositionFrom(const double time[2], ULONGLONG *position, DWORD block,
                                       BOOL exclusive) override;
  STDMETHODIMP GetOpenRecordLength(DWORD value, LONG *ticks) override;
  STDMETHODIMP QueryChannelTitle(DWORD kind, DWORD channel, DWORD flags,
                                 ZEL::String *text) override;
  STDMETHODIMP TimeRangeToBlockRange(const double a[2], const double b[2], ULONGLONG *start,
                                     ULONGLONG *end, DWORD flags) override;
  STDMETHODIMP BlockPositionsToTimes(ULONGLONG a, ULONGLONG b, double *timeA,
                                     double *timeB) override;
  STDMETHODIMP GetCalcData(ITrevoSetCalcData **out) override;
  STDMETHODIMP GetOpenRecordSampleCount(DWORD kind, DWORD channel, LONG *count) override;
  STDMETHODIMP GetRecordCount(DWORD value, DWORD *count) override;
  // Block 0xFFFFFFFE: the channels whose units in the default record differ from those in
  // force at the end of the data; 0xFFFFFFFD while sampling: the last block.
  STDMETHODIMP QueryChangedUnitsMask(DWORD value, DWORD block, ZEL::Bitset *mask) override;
  STDMETHODIMP QueryChannelCalculation(ULONGLONG channelId, IOffLineData **calculation) override;
  STDMETHODIMP GetTotalTicks64(DWORD value, ULONGLONG *ticks) override;
  STDMETHODIMP TickToBlockPosition64(LONGLONG tick, ULONGLONG *position) override;
  STDMETHODIMP BlockPositionToTick64(ULONGLONG position, LONGLONG *tick) override;

  // IRecordData (data positions); QueryChannelTitle is the same operation in both faces.
  STDMETHODIMP GetNumChannels(DWORD kind, LONG *count) override;
  STDMETHODIMP GetTotalLength(DWORD kind, DWORD *ticks) override;
  STDMETHODIMP GetSamplingNumSamples(DWORD kind, DWORD channel, LONG *count) override;
  STDMETHODIMP GetNumRecords(DWORD kind, DWORD *count) override;
  STDMETHODIMP GetNumSamples(DWORD kind, DWORD record, DWORD channel, LONG *count) override;
  STDMETHODIMP GetRecordLength(DWORD kind, DWORD record, LONG *ticks) override;
  STDMETHODIMP GetEndPosition(DWORD kind, ULONGLONG *position) override;
  STDMETHODIMP GetRecordChannelSet(DWORD kind, DWORD record, ZEL::Bitset *set) override;
  STDMETHODIMP GetNumCompleteRecords(DWORD kind, DWORD *count) override;
  STDMETHODIMP GetDataRange(DWORD kind, DWORD channel, ULONGLONG start, ULONGLONG end, DWORD option,
                            IZELString *title, IZELString *message, double range[2]) override;
  STDMETHODIMP HasChannelData(DWORD kind, DWORD record, DWORD channel, SHORT *has) override;
  HRESULT RecordUnitsText(DWORD kind, DWORD record, DWORD channel, ZEL::String *text) override;
  STDMETHODIMP GetUnitName(DWORD kind, DWORD record, DWORD channel, IUnitName **unit) override;
  STDMETHODIMP GetUnitsConversion(DWORD kind, DWORD record, DWORD channel,
                                  UnitConvRep **conversion) override;
  HRESULT RecordScaling(DWORD kind, DWORD record, DWORD channel, double scaling[2]) override;
  STDMETHODIMP GetTickInterval(DWORD kind, DWORD record, double *seconds) override;
  HRESULT RecordSampleInterval(DWORD kind, DWORD record, DWORD channel, double *seconds) override;
  STDMETHODIMP GetSampleRateAndOffset(DWORD kind, DWORD record, DWORD channel, LONGLONG rate[2],
                                      double *offset) override;
  STDMETHODIMP GetSampleRate(DWORD kind, DWORD record, DWORD channel, LONGLONG rate[2]) override;
  HRESULT RecordSampleToTick(DWORD kind, DWORD record, DWORD channel, double sample,
                             double *tick) override;
  HRESULT RecordTickToSample(DWORD kind, DWORD record, DWORD channel, double tick,
                             double *sample) override;
  STDMETHODIMP PositionToSamplePosition(DWORD kind, DWORD channel, ULONGLONG position,
                                        ULONGLONG *samplePosition) override;
  STDMETHODIMP SamplePositionToPosition(DWORD kind, DWORD channel, ULONGLONG samplePosition,
                                        ULONGLONG *position) override;
  STDMETHODIMP AddDataSink(DWORD kind, IUnknown *sink) override;
  STDMETHODIMP RemoveDataSink(DWORD kind, IUnknown *sink) override;
  STDMETHODIMP GetValueAt(DWORD kind, ULONGLONG position, DWORD channel, const double *scaling,
                          double *value) override;
  STDMETHODIMP GetValueAtFloat(DWORD kind, ULONGLONG position, DWORD channel, const double *scaling,
                               float *value) override;
  STDMETHODIMP MakeTypedEnum(DWORD kind, DWORD channel, DWORD elementType, ULONGLONG start,
                             LONG endTick, const double *scaling, IUnknown **out) override;
  STDMETHODIMP MakeFloatEnum(DWORD kind, DWORD channel, ULONGLONG start, LONG endTick,
                             const double *scaling, IEnumFloatEx **out) override;
  STDMETHODIMP MakePixMap(DWORD kind, IRecordDataPixMap **out) override;
  STDMETHODIMP GetNumPixels(DWORD kind, DWORD record, const LONGLONG ticksPerPixel[2],
                            LONGLONG *pixels) override;
  STDMETHODIMP PixelsToTicks(DWORD kind, DWORD record, const LONGLONG ticksPerPixel[2],
                             LONGLONG pixels, LONG *ticks) override;
  STDMETHODIMP MakePolyLineEnum(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                                ULONGLONG start, LONGLONG endPixel, const double *scaling,
                                DWORD option, IUnknown **out) override;
  STDMETHODIMP Reserved1(DWORD) override { return E_FAIL; }
  STDMETHODIMP MakePixelEnum(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                             ULONGLONG start, LONGLONG endPixel, const double *scaling,
                             DWORD option, IEnumFloatPixEx **out) override;
  STDMETHODIMP Reserved2(DWORD) override { return E_FAIL; }
  STDMETHODIMP GetRecordTimeInfo(DWORD kind, DWORD record, DWORD reserved,
                                 RecordTimeInfo *info) override;
  // The raw input (kind 3) of a device channel of the live data source, read no further than
  // the online input has announced; one a channel, made before the sampled record has data.
  STDMETHODIMP MakeBlockingEnum(DWORD kind, DWORD channel, DWORD, DWORD, DWORD,
                                IEnumShortEx **out) override;
  STDMETHODIMP MakePixelRangeEnum(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                                  ULONGLONG start, LONGLONG endPixel, const double *scaling,
                                  DWORD option, IEnumTripleFloatPixEx **out) override;
  STDMETHODIMP GetNumChannelsOfKind(DWORD kind, LONG *count) override;
  STDMETHODIMP PositionToBlockPosition(ULONGLONG position, ULONGLONG *blockPosition) override;
  STDMETHODIMP BlockPositionToPosition(const ULONGLONG *blockPosition,
                                       ULONGLONG *position) override;
  STDMETHODIMP GetRecordChannel(DWORD kind, DWORD record, DWORD channel,
                                IZELRecordChannel **out) override;
  // The operation of ISetVirtualChans; the kind is not used.
  STDMETHODIMP FindChannelMapping(DWORD kind, DWORD keyChannel, DWORD n, BYTE mapping[16],
                                  DWORD *count) override;
  STDMETHODIMP GetCompleteDataEnd(DWORD kind, ULONGLONG *position) override;
  STDMETHODIMP GetTickIntervalRatio(DWORD kind, DWORD record, LONGLONG ratio[2]) override;
  STDMETHODIMP GetTotalLength64(DWORD kind, LONGLONG *ticks) override;
  STDMETHODIMP FindChannelSetup(ULONGLONG channelId, IUnknown **setup) override;
  STDMETHODIMP GetDataTypeId(DWORD kind, BYTE id[12]) override;
  STDMETHODIMP GetPositionTime(DWORD kind, DWORD timeBase, ULONGLONG position,
                               double time[2]) override;
  STDMETHODIMP TimesToPositions(DWORD kind, const double start[2], const double end[2],
                                ULONGLONG *startPosition, ULONGLONG *endPosition) override;
  STDMETHODIMP PositionsToTimes(DWORD kind, ULONGLONG start, ULONGLONG end, double *startTime,
                                double *endTime) override;
  STDMETHODIMP FindChannelsWithData(DWORD kind, DWORD firstRecord, DWORD lastRecord,
                                    ZEL::Bitset *set) override;
  HRESULT RecordIsRangeInData(ULONGLONG start, ULONGLONG end, SHORT *inside) override;
  STDMETHODIMP ClampRange(ULONGLONG *start, ULONGLONG *end) override;
  STDMETHODIMP NormalizeRange(ULONGLONG *first, ULONGLONG *second) override;
  STDMETHODIMP HasChannelDataInRecords(DWORD kind, DWORD firstRecord, DWORD lastRecord,
                                       DWORD channel, SHORT *has) override;
  STDMETHODIMP PositionToAbsoluteTick(ULONGLONG position, LONGLONG *tick) override;
  STDMETHODIMP AbsoluteTickToPosition(LONGLONG tick, ULONGLONG *position) override;
  STDMETHODIMP GetSamplingCommonLength(DWORD kind, LONG *ticks) override;

  // ISetVirtualChans (over virtualChannels)
  STDMETHODIMP AddVirtualChannel(LONG value, WORD flag, IZELString *name, IZELString **finalName,
                                 ULONGLONG *channelId) override;
  STDMETHODIMP RemoveVirtualChannel(IZELString *name) override;
  STDMETHODIMP FindVirtualChannel(IZELString *name, ULONGLONG *channelId) override;
  STDMETHODIMP GetVirtualChannelName(ULONGLONG channelId, IZELString **name) override;
  STDMETHODIMP AddChannelMapping(ULONGLONG key, const VChanMapping *mapping) override;
  STDMETHODIMP FindChannelMapping(LONG key, LONG n, VChanMapping *mapping, LONG *count) override;
  STDMETHODIMP RemoveChannelMapping(ULONGLONG key, const VChanMapping *mapping) override;
  STDMETHODIMP SetListed(IZELString *name, WORD flag) override;
  STDMETHODIMP GetListed(IZELString *name, SHORT *listed) override;
  STDMETHODIMP EnumNames(LONG filter, IEnumVChanName **names) override;
  STDMETHODIMP SetTitle(IZELString *name, IZELString *title) override;
  STDMETHODIMP GetTitle(IZELString *name, IZELString **title) override;

  // ICommentContainer (commentstore.cpp): the enumerators of data/comments/commentenums.h;
  // S_FALSE and none for the record being sampled.
  STDMETHODIMP MakeCommentEnum(DWORD selection, LONG channel, ULONGLONG start, LONG endTick,
                               LONG kind, IUnknown **out) override;
  STDMETHODIMP MakeCommentEnumAt(DWORD selection, LONG channel, LONG record, ULONGLONG start,
                                 LONG endTick, LONG kind, IUnknown **out) override;
  STDMETHODIMP MakeCommentEnumReverse(DWORD selection, LONG channel, ULONGLONG start, LONG endTick,
                                      LONG kind, IUnknown **out) override;
  STDMETHODIMP GetLastCommentNumber(LONG *number) override;
  STDMETHODIMP FindLastComment(DWORD flagMask, ULONGLONG start, ULONGLONG end, LONG channel,
                               LONG mode, ITrevoComment **comment) override;

  // IZELChannelInfo (channelinfo.cpp). The calculation-settings face of calculations is not
  // built yet: a channel answered by its calculation gives E_FAIL.
  STDMETHODIMP FindChannelInfo(DWORD searchFlags, IZELString *name, ULONGLONG *channelId,
                               DWORD *infoFlags, DWORD *second, ULONGLONG reference) override;
  STDMETHODIMP QueryChannelInfo(DWORD value, ULONGLONG channelId, DWORD *infoFlags, DWORD *second,
                                ULONGLONG reference) override;

  // IVimbeTriggerSettingsSink: keeps the settings and tells every trigger-settings sink.
  STDMETHODIMP OnTriggerSettings(IUnknown *sender, const TriggerSettings *settings) override;
  const TriggerSettings &CurrentTriggerSettings() const { return m_triggerSettings; }

  // IZELCalcVariablesAccess (setdata.cpp): the collection is made on first use.
  STDMETHODIMP AddVariablesFrom(DWORD, DWORD, IZELCalcVariables *source) override;
  STDMETHODIMP GetCalcVariables(DWORD, DWORD, IZELCalcVariables **variables) override;
  STDMETHODIMP AddVariable(DWORD, DWORD, IZELCalcVariable *variable) override;
  STDMETHODIMP FindVariable(DWORD, IZELString *name, IZELCalcVariable **variable) override;

  // ISetTrevoData (setdata.cpp). A bad format code or a channel of 64 or above is refused with
  // E_INVALIDARG; a buffer the heap cannot give is E_OUTOFMEMORY.
  STDMETHODIMP BeginRecord(double tickInterval, const double startTime[2],
                           double timeZeroTick) override;
  STDMETHODIMP ConfigureChannel(BYTE enable, DWORD formatCode, DWORD channel, IUnknown *units,
                                double tickInterval) override;
  STDMETHODIMP GetFloatBuffer(DWORD channel, DWORD count, float **buffer, DWORD *got) override;
  STDMETHODIMP GetShortBuffer(DWORD channel, DWORD count, SHORT **buffer, DWORD *got) override;
  STDMETHODIMP CommitBlock() override;
  STDMETHODIMP EndRecord() override;
  // ISetTrevoData's comment: the flags are the comment's kind, its flags those of a new
  // ordinary comment; E_INVALIDARG when no block takes it.
  STDMETHODIMP AddComment(LONG channel, ULONGLONG dataPosition, IZELString *text,
                          DWORD flags) override;
  // Channels given data while sampling or writing.
  const ZEL::Bitset &OnlineChannelMask() const { return m_onlineChannels; }
  // The writer's rate of a channel: numerator / denominator samples a tick (at most one),
  // taken by a record when its first block is committed; one a tick unless set, and again once
  // ConfigureChannel configures the channel. The channel's buffers then hold that many samples: its blocks are of
  // one size but the last, and need not match the blocks' ticks (set them with
  // SetWriteBlockLength). E_INVALIDARG for a channel of 64 or above or another ratio.
  HRESULT SetWriterSampleRate(DWORD channel, LONGLONG numerator, LONGLONG denominator);
  // The length in ticks of the block being written, in place of the most samples given to a
  // channel; E_FAIL without a block being written, E_INVALIDARG for a negative length.
  HRESULT SetWriteBlockLength(LONG ticks);

  // ITrevoDataSink (onlineinput.cpp): the acquisition side's calls while the document
  // samples. OnStateChange is not taken from the acquisition side.
  STDMETHODIMP OnStateChange(HRESULT, LONG_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP CanSample(ULONGLONG *needed, SHORT *ok) override;
  STDMETHODIMP OnSamplingStart(DWORD value) override;
  STDMETHODIMP OnRecordStart(LONG id, IUnknown *source, double tickRate, const double start[2],
                             ULONGLONG offset, DWORD zeroTick, WORD newRecord) override;
  STDMETHODIMP OnNewData(ULONGLONG ticks) override;
  STDMETHODIMP OnRecordEnd(HRESULT reason, LONG_PTR reserved) override;
  STDMETHODIMP OnSamplingStop(LONG value) override;
  STDMETHODIMP OnEvent(HRESULT code, ULONGLONG b, ULONGLONG c) override;
  STDMETHODIMP Unused10() override { return E_NOTIMPL; }
  STDMETHODIMP Unused11() override { return E_NOTIMPL; }
  STDMETHODIMP NameChannel(ULONGLONG channel, IZELString *name, IZELString **previous) override;
  // The source's configuration sets the tick rate and every channel of the default record
  // (those it does not list are disabled); E_NOINTERFACE without one.
  STDMETHODIMP SetupChannels(IUnknown *source) override;
  // Bit 62 of the channel is dropped (kind 0 then kind 1). Enabling makes a sampled record
  // channel of the kind's array of the default record, named by the source; a given tick
  // interval becomes the data's. The calculations that use the channel renew their
  // default-record channels. E_INVALIDARG for an interval or rate that is not positive.
  STDMETHODIMP ConfigureChannel(ULONGLONG channel, SHORT enable, IUnitsConversion *units,
                                const LONGLONG *channelRate, const LONGLONG *tickInterval,
                                DWORD reserved, IUnknown *source) override;
  // The channels enabled through ConfigureChannel (kinds other than 4).
  const ZEL::Bitset &EnabledChannels() const { return m_enabledChannels; }
  // The storage of the last configuration the channels were set up from.
  IUnknown *SourceStorage() const { return m_sourceStorage; }

  // IZELDataSink (onlineinput.cpp); its sampling calls are ITrevoDataSink's.
  STDMETHODIMP NameChannel(ULONGLONG channel, const WCHAR *name, IZELString **previous) override;
  STDMETHODIMP ConfigureChannel(ULONGLONG channel, SHORT enable, double rate,
                                const UnitScaleInfo *base, const WCHAR *baseUnit,
                                const UserScaleInfo *user, const WCHAR *userUnit, DWORD reserved,
                                IUnknown *source) override;
  STDMETHODIMP OnRecordStart(LONG id, IUnknown *source, const double start[2], ULONGLONG offset,
                             DWORD zeroTick, WORD newRecord) override;
  STDMETHODIMP Unused12() override { return E_NOTIMPL; }
  STDMETHODIMP AddComment(ULONGLONG channel, const WCHAR *text, ULONGLONG position, LONG flags,
                          IUnknown **comment) override;
  STDMETHODIMP DeleteComment(IUnknown *comment) override;
  // The record being sampled (null between records) and whether it is in the record list.
  Record *SamplingRecord() const { return m_sampling.record; }
  bool SamplingRecordListed() const { return m_sampling.listed; }
  // The new-record flag of the run (0xFFFF new, 0 continuing the last record).
  WORD NewRecordFlag() const { return m_sampling.newRecord; }

  // IEventCommentContainer (eventcomments.cpp), through EventCommentStore();
  // MakeEventCommentEnum makes an EnumEventComment (the value is the kind it keeps).
  STDMETHODIMP AddEventComments(DWORD count, ITrevoComment *const *comments) override;
  STDMETHODIMP DeleteEventComments(LONG count, ITrevoComment *const *comments) override;
  STDMETHODIMP DeleteEventCommentsOfKind(LONG kind, DWORD, DWORD) override;
  STDMETHODIMP DeleteChannelEventComments(LONG channel, LONG kind, DWORD) override;
  STDMETHODIMP DeleteEventCommentsInRange(LONG first, LONG limit, LONG channel, LONG kind) override;
  STDMETHODIMP MakeEventCommentEnum(DWORD, LONG channel, const ULONGLONG *start, LONG endTick,
                                    LONG value, IEnumEventComment **out) override;
  STDMETHODIMP BeginEventComments(LONG value) override;
  STDMETHODIMP EndEventComments(LONG value) override;
  STDMETHODIMP AddEventComment(DWORD, LONG channel, ULONGLONG dataPosition, LONG kind, DWORD flags,
                               LONG eventValue, IZELString *text) override;
  // The event-comment state of this data, made on first use; its hooks call those below.
  Trevo::EventComments &EventCommentStore();
  // Event-comment hooks, empty here (begin is 1 when an update begins, 0 when it ends).
  virtual void OnEventCommentsAdded(DWORD, ITrevoComment *const *) {}
  virtual void OnEventCommentsChanged() {}
  virtual void OnEventCommentBatch(LONG /*begin*/, LONG /*value*/) {}
  // Called once by the online input when the record being sampled becomes the first entry of
  // the record list; empty here.
  virtual void OnFirstRecordListed() {}
  // Tells every comment observer of a change (0 added, 1 deleted, 2 moved); comments may be
  // null. The flag asks a derived data object to announce the change further; the data's own
  // comment operations pass false.
  virtual void NotifyCommentObservers(LONG value, DWORD change, DWORD count,
                                      ITrevoComment *const *comments, bool flag);

  // ITrevoDataObservers
  STDMETHODIMP AddObserver(IOnlineDataSink *observer) override;
  STDMETHODIMP RemoveObserver(IOnlineDataSink *observer) override;
  STDMETHODIMP ObserverReserved1() override { return E_NOTIMPL; }
  STDMETHODIMP ObserverReserved2() override { return E_NOTIMPL; }

  // ITrevoDataServices and ITrevoSetCalcData (calcdata.cpp)
  STDMETHODIMP NewBlock(DWORD formatCode, DWORD argument, IZELBlockDataCpp **out) override;
  STDMETHODIMP BindUnitsConversion(const UnitScaleInfo *base, IZELString *baseUnit,
                                   const UserScaleInfo *user, IZELString *userUnit,
                                   IUnitsConversion **out) override;
  STDMETHODIMP GetHeap(DWORD kind, IHeap **out) override;
  STDMETHODIMP NewDataObject(IRecordData **out) override;
  STDMETHODIMP MakePolyLineEnum(IEnumFloatEx *source, double samplesPerPixel, LONG startX,
                                const double yScale[2], IUnknown **out) override;
  STDMETHODIMP MakeComment(IZELString *text, LONG channel, ULONGLONG blockPosition, LONG kind,
                           ITrevoComment **out) override;
  STDMETHODIMP AttachCalculation(ULONGLONG channelId, ULONGLONG flags,
                                 IOffLineData *calculation) override;
  STDMETHODIMP FindCalculation(ULONGLONG channelId, IOffLineData **out) override;
  STDMETHODIMP GetCalculationCount(LONG kind, LONG *count) override;
  STDMETHODIMP GetData(ITrevoData2 **out) override;
  // Appends the lines describing the channel's calculation and, through single primary
  // sources, the calculations behind it, indented two spaces per depth (which grows along the
  // chain); stoppedAt gets the plain channel the chain ended at, else -1. S_FALSE, text
  // unchanged, for a channel without a describable calculation.
  STDMETHODIMP DescribeCalculation(ULONGLONG channelId, LONG record, DWORD *depth,
                                   ZEL::String *text, LONG *stoppedAt) override;
  STDMETHODIMP AddChildData(ITrevoDataChildData *child) override;
  STDMETHODIMP FindChildData(LONG id, ITrevoDataChildData **out) override;
  STDMETHODIMP RemoveChildData(LONG id) override;
  STDMETHODIMP GetDependentChannels(ULONGLONG channelId, WORD flag, ZEL::Bitset *calculated,
                                    ZEL::Bitset *virtuals) override;
  STDMETHODIMP ChannelChanged(DWORD unused, ULONGLONG channelId) override;
  STDMETHODIMP NotImplemented() override { return E_NOTIMPL; }

  // ---- Calculated channels (calcdata.cpp). GUI thread.
  // A calculated channel in computing order: level 1 uses no other calculated channel,
  // higher levels one more than the highest they use; inside a level higher priority first.
  struct ChanLevel {
    ULONGLONG channelId;
    LONG level;
    LONG priority;
    BYTE offline;  // 1 when the calculation cannot compute while sampling
  };
  // A channel to recalculate over [start, end) (data positions) with its action flags.
  struct ChanDependence {
    ULONGLONG channelId;
    LONG flags;
    ULONGLONG start;
    ULONGLONG end;
  };
  using DependenceList = std::vector<ChanDependence>;
  // Appends, depth first, every channel whose calculation uses channel (directly or through
  // other calculated channels); a channel reached along two paths appears twice. False when
  // root turns up among them (or a path is longer than there are calculations).
  bool FindDependentChannels(ULONGLONG root, ULONGLONG channel, LONG flags, DependenceList &list);
  void RebuildChannelLevels();
  // Clears every dependence bit and sizes the dependence arrays to the calculation arrays.
  void ClearDependenceBits();
  // Invalidates the channel and the channels its dependence entry names (appended to
  // recalculated when given); S_FALSE and only marked pending while updates are deferred;
  // E_FAIL for a channel past its dependence array.
  HRESULT RecalculateChannel(ULONGLONG channelId, std::vector<ULONGLONG> *recalculated);
  // Tells each entry's calculation of the change (unless noNotification) and applies the
  // entries' actions to the record channels of the records in [start, end]. A derived data
  // object may add its own notice after this work.
  virtual void RecalculateChannels(ULONGLONG source, LONG flags, const DependenceList &list,
                           ULONGLONG start, ULONGLONG end, bool noNotification);
  // After a change of data in [start, end] (data positions): every computed channel level is
  // recalculated over that range, widened to whole records for calculations that ask for it
  // (their recalculation flags 0x10000000 and 0x20000000). Nothing without channel levels.
  void RecalcDependentChannels(ULONGLONG start, ULONGLONG end);
  // The dependants of the channel over [start, end] recalculated; bit 62 asks for the
  // automatic kind.
  void RecalcChannelDependants(ULONGLONG channelId, LONG flags, ULONGLONG start, ULONGLONG end);
  // Tells every child data and aspect that the channel was recalculated (or, flags
  // 0x10000000, that its units changed).
  void NotifyChannelRecalculated(DWORD flags, ULONGLONG channelId, ULONGLONG start, ULONGLONG end,
                                 DWORD firstRecord, DWORD recordEnd);
  // Set when a recalculation renewed channels of the default record.
  bool channelSetupRenewed = false;
  const std::vector<ChanLevel> &ChannelLevels() const { return m_levels; }
  // The calculated (first) and kind-4 (second) channels that use a channel index directly.
  const ZEL::Bitset *DependenceOf(ULONGLONG channelId, bool virtualSet) const;
  DWORD CombinedCalcFlags() const { return m_calcFlags; }
  bool CalculationChanged() const { return m_calcChanged; }
  // Non-zero while recalculations are deferred; the channels marked meanwhile.
  WORD deferredUpdates = 0;
  const ZEL::Bitset &PendingRecalculations(bool virtualKind) const {
    return m_pendingRecalc[virtualKind ? 1 : 0];
  }

  // IRecordDataServices (dataservices.cpp, descriptions.cpp and unitsruns.cpp; Save and Load
  // in data/persistence/datafile.cpp, the disk buffer in data/persistence/diskbuffer.cpp).
  STDMETHODIMP CreateData(DWORD kind, IRecordData **out) override;
  STDMETHODIMP GetSettingText(DWORD kind, DWORD record, LONG channel, const ZEL::String *key,
                              ZEL::String *text) override;
  STDMETHODIMP SetSettingText(DWORD kind, DWORD firstRecord, DWORD lastRecord, LONG channel,
                              const ZEL::String *key, const ZEL::String *value) override;
  STDMETHODIMP GetDataFormat(DWORD kind, DWORD record, DWORD channel, DWORD *code) override;
  // Cuts [start, end) out (positions normalised forward): whole records go, a touched first
  // and last record leave their head and tail pieces; E_OUTOFMEMORY with a message when both
  // pieces would pass the block limit. Without the kind's sign bit the block index is rebuilt.
  STDMETHODIMP DeleteRange(DWORD kind, ULONGLONG start, ULONGLONG end,
                           IEnumIZELRecord **removed) override;
  // Puts back what DeleteRange cut with the same positions: the pieces are dropped and the
  // records inserted. E_INVALIDARG, nothing changed, for a malformed range or enumerator.
  STDMETHODIMP ReinsertRange(DWORD kind, ULONGLONG start, ULONGLONG end,
                             IEnumIZELRecord *records) override;
  STDMETHODIMP Save(DWORD flags, IStorage *storage, ULONGLONG from, ULONGLONG to) override;
  STDMETHODIMP Load(IStorage *storage) override;
  STDMETHODIMP DescribeRecordChannel(DWORD kind, DWORD record, DWORD channel, DWORD options,
                                     ZEL::String *text) override;
  STDMETHODIMP FormatPositionText(DWORD reserved, ULONGLONG position, DWORD textFlags,
                                  DWORD timeFormat, const PositionMark *reference,
                                  ZEL::String *text) override;
  STDMETHODIMP QueryDataSinks(DWORD reserved, REFIID iid, void **out) override;
  STDMETHODIMP CreateDataCopy(DWORD reserved, DWORD kind, DWORD capacity, ULONGLONG start,
                              ULONGLONG end, IRecordData **out) override;
  STDMETHODIMP DescribeChannelData(DWORD reserved, DWORD kind, DWORD record, DWORD channel,
                                   DWORD options, ZEL::String *text) override;
  STDMETHODIMP ProbeRecord(DWORD kind, DWORD record, IZELRecord **out) override;
  // The rate and range lines of a recorded channel at an indent level (descriptions.cpp).
  ZEL::String RecordedChannelLines(DWORD record, DWORD channel, DWORD level);
  // Whether the shared data component reports the global data flag set; false without one.
  static bool QueryGlobalDataFlag();
  // A TrevoDataSubRange from MakeSubRange (subrange.cpp); E_INVALIDARG when it made none.
  STDMETHODIMP GetSubRange(DWORD reserved, ULONGLONG start, ULONGLONG end, IUnknown **out) override;
  // Under both locks: a sub-range over [start, end] when both records exist (the record count
  // standing for the open record), else null. With calculations the whole records are copied
  // and the sub-range limited to the positions afterwards. Count 1.
  TrevoDataSubRange *MakeSubRange(IRecordData *owner, ULONGLONG start, ULONGLONG end);
  STDMETHODIMP QueryUnitsAndCalculation(DWORD reserved, DWORD channel, DWORD record,
                                        UnitConvRep **units, IUnknown **object) override;
  STDMETHODIMP GetServiceValue(DWORD *value) override;
  STDMETHODIMP GetPositionVariant(DWORD reserved, ULONGLONG position, DWORD textFlags,
                                  DWORD timeFormat, const PositionMark *reference,
                                  VARIANT *out) override;
  STDMETHODIMP SetDiskBuffer(DWORD flags, IStorage *storage) override;
  STDMETHODIMP GetDiskBuffer(IStorage **out) override;
  STDMETHODIMP ApplyChannelUnits(IUnitsConversion *units, ULONGLONG channelId, DWORD firstRecord,
                                 DWORD lastRecord) override;
  STDMETHODIMP CreateDataLike(DWORD kind, const ZEL::Bitset *mask, const ULONGLONG *start,
                              const ULONGLONG *end, IRecordData **out) override;
  // A new record enumerator over a copy of the record list (a reference on each record); no
  // lock is taken.
  HRESULT EnumRecords(IEnumIZELRecord **out);
  // Inserts up to count records of a record enumerator at the record index (the block index
  // is not rebuilt); E_OUTOFMEMORY with a message when their blocks would take the block index
  // past its limit, E_INVALIDARG for another kind of enumerator, S_FALSE for a count below 1.
  // The caller holds both locks.
  HRESULT InsertRecords(DWORD reserved, DWORD index, IEnumIZELRecord *records, DWORD reserved2,
                        LONG count, LONG *inserted);
  // Takes up to count records from the record index on out of the list (the block index is
  // not rebuilt) and hands them out when asked, in an enumerator InsertRecords takes back;
  // S_FALSE when there is none there. Unlike DeleteRange it goes by record, so empty records
  // go as well. The caller holds both locks.
  HRESULT TakeRecords(DWORD index, LONG count, IEnumIZELRecord **removed, LONG *taken);
  // The service value (0xFFFF unless changed).
  DWORD serviceValue = 0xFFFF;

  // IZELData (zeldata.cpp)
  HRESULT ZelNumChannels(DWORD kind, DWORD *count) override;
  HRESULT ZelChannelTitle(ULONGLONG channelId, ZEL::String *text) override;
  HRESULT ZelHasChannelData(ULONGLONG channelId, DWORD record, SHORT *has) override;
  HRESULT ZelNumSamples(DWORD kind, ULONGLONG channelId, DWORD record, LONG *count) override;
  HRESULT ZelSampleInterval(DWORD kind, ULONGLONG channelId, DWORD record,
                            double *seconds) override;
  HRESULT ZelSampleRateAndOffset(DWORD kind, ULONGLONG channelId, DWORD record, LONGLONG rate[2],
                                 double *offset) override;
  HRESULT ZelDataFormat(ULONGLONG channelId, DWORD record, DWORD *code) override;
  HRESULT ZelUnitsText(DWORD kind, ULONGLONG channelId, DWORD record, ZEL::String *text) override;
  HRESULT ZelScaling(DWORD kind, ULONGLONG channelId, DWORD record, double scaling[2]) override;
  HRESULT ZelUnitsDescription(DWORD kind, ULONGLONG channelId, DWORD record, UnitScaleInfo *base,
                              IZELString **baseUnit, UserScaleInfo *user,
                              IZELString **userUnit) override;
  HRESULT ZelDataRange(DWORD kind, ULONGLONG channelId, ULONGLONG start, ULONGLONG end,
                       DWORD option, double range[2]) override;
  HRESULT ZelFindLastComment(DWORD kind, ULONGLONG start, ULONGLONG end, LONG channel,
                             IUnknown **comment) override;
  HRESULT ZelFloatEnum(DWORD kind, ULONGLONG channelId, ULONGLONG start, LONG endTick,
                       const double *scaling, IEnumFloatEx **out) override;
  HRESULT ZelTypedEnum(DWORD kind, DWORD elementType, ULONGLONG channelId, ULONGLONG start,
                       LONG endTick, const double *scaling, IUnknown **out) override;
  HRESULT ZelValueAt(DWORD kind, ULONGLONG channelId, ULONGLONG position, const double *scaling,
                     double *value) override;
  HRESULT ZelErrorText(HRESULT code, ZEL::String *text) override;

  // ---- Addressing
  // The record channel of a kind word, record index and channel, chosen under the record-list
  // lock (automatic kinds resolved); no reference, null for none.
  RecordChannelBase *GetRecordChannel(DWORD kind, DWORD record, DWORD channel);
  // The kind word with an automatic kind resolved for the channel.
  DWORD ResolveKind(DWORD kind, DWORD channel) const;
  // True for the index that stands for the open record (while it is already listed, its list
  // index; else the record count).
  bool IsOpenRecordIndex(DWORD index) const;
  // True for the record a run that continues the previous record is sampling into while its
  // record is open: the last record once data arrived, else the next one. The comment
  // container and block positions do not answer for it.
  bool IsRecordBeingSampled(DWORD index) const;
  // The block of the data holding tick of a record (the tick clamped to that block's end;
  // negative ticks count as 0); -1 when the record has no blocks.
  LONG FindBlockInRecord(DWORD record, LONG *tick) const;
  // The absolute time (seconds since 1970, offset) of a block position; false when it has none.
  bool BlockTimeOf(ULONGLONG position, double time[2]) const;
  // Sets formatter up for the time of a block position (the live position included) in the
  // display mode of mode's low byte (bit 30 local time); false past the blocks.
  bool SetupTimeFormat(ULONGLONG position, ZEL::TimeHMS &formatter, LONG mode) const;
  // Splits into formatter, under mode as its format word, the time from position a to position
  // b (the live position included): within their records for mode 2, where both must lie in one
  // record, else with their records' start times. False past the blocks or for two records.
  bool FormatTimeDifference(ULONGLONG a, ULONGLONG b, ZEL::TimeHMS &formatter, LONG mode) const;
  // Moves a data position by seconds within its record; E_INVALIDARG for no record, a tick
  // interval below 1e-7 s or too many ticks, else 1 when the move was clamped toward its
  // direction's end, 0 when not.
  HRESULT MoveInRecordByTime(double seconds, ULONGLONG *position, double *moved) const;
  // The block position of an absolute time, searched backwards from the last block of the
  // record of startBlock (of the data for 0xFFFFFFFF or beyond); exclusive leaves out the
  // record's end tick.
  bool FindTime(const double time[2], ULONGLONG *position, DWORD startBlock, bool exclusive) const;
  // Data position forward and backward normalisation; S_FALSE without records.
  HRESULT NormalizePositionForward(ULONGLONG *position) const;
  HRESULT NormalizePositionBackward(ULONGLONG *position) const;
  DWORD RecordCount() const { return DWORD(m_records.size()); }
  // The record of a record index (see the addressing rules), no reference; null for none.
  Record *RecordAt(DWORD index) const;
  // The record index a block index stands for.
  DWORD RecordOfBlock(DWORD blockIndex) const;
  DWORD BlockCount() const { return DWORD(m_blockIndex.size()); }
  AllChan *BlockAt(DWORD i) const { return i < m_blockIndex.size() ? m_blockIndex[i].p : nullptr; }
  Record &DefaultRecord() { return m_defaultRecord; }
  // Sets (or, with null, drops) the open record.
  void SetOpenRecord(Record *record) { m_openRecord = record; }
  Record *OpenRecord() const { return m_openRecord; }
  // Appends a record (with a reference) to the record list; the caller rebuilds.
  void AppendRecord(Record *record);

  // ---- Locks
  void LockData() { EnterCriticalSection(&m_dataLock); }
  void LockRecords() { EnterCriticalSection(&m_recordLock); }
  // Leaves the data lock, then the record-list lock.
  void UnlockData();
  void UnlockRecords() { LeaveCriticalSection(&m_recordLock); }
  // Leaves the data lock alone.
  void LeaveDataLock() { LeaveCriticalSection(&m_dataLock); }

  // ---- Block index, totals and notification
  // One pass over the records (or, fromBlocks, over the block index as read from an old
  // file). False when old blocks had to be split into more records than their flags said, or
  // when the blocks exceed the block index's limit (nothing is dropped then).
  bool RebuildBlockIndex(bool fromBlocks);
  // Empties the records and the block index under both locks; the default and open records,
  // names and channel count stay. S_OK.
  STDMETHODIMP ClearAllData() override;
  void NotifyDataChanged(ULONGLONG start, ULONGLONG end, DWORD firstRecord, DWORD recordEnd);
  void NotifyRecordsChanged(DWORD firstRecord, DWORD recordEnd);
  void NotifyState(HRESULT code, LONG_PTR value);
  void GrowChannelCount(LONG count);
  // The units in force at a record, per channel (the calculated channel where the data has a
  // calculation for the index): with the default record its channels' conversions (the
  // default one for a channel without); else, per channel below the channel count, that of
  // the nearest record at or before it that has the channel (clamped to the last record).
  // Channels no record has are left alone. set marks the channels filled.
  void CollectRecordUnits(UnitsArray &units, ZEL::Bitset &set, DWORD record) const;
  // The units of the channels whose entries in block hold a sample block (the first block of
  // an old file, before any record exists).
  void TakeBlockUnits(const AllChan &block);
  // The changed-units mask of the record's first block (the record clamped to the last):
  // the channels whose units differ from those of units, which then take the record's.
  void MarkRecordUnitsChanges(DWORD record, UnitsArray &units, ZEL::Bitset &set);
  // Per channel the units in force at the end of the data, and the channels that have one.
  const UnitsArray &ChannelUnits() const { return m_channelUnits; }
  const ZEL::Bitset &ChannelUnitsSet() const { return m_channelUnitsSet; }

  // Watcher lists (each entry holds a reference).
  void AddAspect(IZELAspectData *aspect) { m_aspects.emplace_back(aspect); }
  // A calculation for a channel index of the first (sampled and calculated) or second
  // (virtual) calculation array.
  void SetCalculation(bool virtualKind, DWORD index, IOffLineData *calculation);

  // ---- Units runs (unitsruns.cpp)
  // Under both locks gives the channel of the identifier's kind (4 virtual, 2 calculated, else
  // sampled) in each record from first to last (limited to the records there are) the run in
  // force: the first run, then each next run from its first record on; last 0x7FFFFFFE also
  // gives the default record's channel the last run (and its calculation the output units).
  // The records' first blocks are told where the units change. undo, when given, gets the
  // conversions replaced as runs (a new run where they change; 0x7FFFFFFE for the default
  // record's). The watchers are told and the dependants recalculated when a channel changed;
  // an open log gets record 6. True when the walk reached the last record, whose run then
  // becomes the data's channel units (not for kind 4).
  bool ApplyUnitsRuns(const UnitsRunArray &runs, ULONGLONG channelId, DWORD first, DWORD last,
                      UnitsRunArray *undo);
  void SetUnitsRuns(const UnitsRunArray &runs, ULONGLONG channelId, DWORD first, DWORD last,
                    UnitsRunArray *previous) {
    ApplyUnitsRuns(runs, channelId, first, last, previous);
  }

  // ---- Comments (commentstore.cpp). All on the GUI thread.
  // What the online input tells the comment operations (set by the sampling code).
  struct OnlineFlags {
    DWORD sampling = 0;      // non-zero while the document samples
    bool receiving = false;  // data of the open record is arriving
  };
  OnlineFlags online;
  // The last position of the data: block 0 tick 0 without blocks; else the last block at its
  // length less one, or, when that block is empty and not the first, the block before it at
  // its full length.
  ULONGLONG LastDataPosition() const;
  // True when the block position lies past LastDataPosition (unsigned comparisons).
  bool IsBeyondEnd(ULONGLONG blockPosition) const;
  // A data position as a block position, under both locks; adjust keeps the tick as the block
  // lookup clamped it. E_FAIL (out unchanged) for a negative record; (block count, 0) for the
  // record count at tick 0; S_OK and no position for 0x7FFFFFFF; S_FALSE and no position for
  // the record being sampled; E_INVALIDARG otherwise.
  HRESULT ToBlockPosition(ULONGLONG dataPosition, ULONGLONG *blockPosition, bool adjust);
  // First addition: positions past the end go to the last block (tick kept), numbered comments
  // get the next number; E_FAIL when an element was null (the others are added).
  HRESULT AddNewComments(DWORD count, ITrevoComment *const *comments);
  // Puts back comments that were in the data, each into the block it names; no numbering.
  void AddComments(DWORD count, ITrevoComment *const *comments);
  // Removes each comment from its block, last element first. A null or detached element
  // throws XZEL 0xA0048210 "Failed to delete comments" before anything is removed.
  void DeleteComments(DWORD count, ITrevoComment *const *comments, bool flush);
  // E_INVALIDARG, nothing changed, when the indexes name no comment.
  HRESULT SetCommentText(DWORD block, DWORD index, IZELString *text);
  // Moves a comment of the data to a data position (past the end: the last position); false
  // for a null or detached comment.
  bool InsertComment(ITrevoComment *comment, ULONGLONG dataPosition);
  // Makes a comment (flag bit 24 an ordinary one, else a standard event comment) at the block
  // position, which is updated in place, and adds it; null when no block can take it or when
  // it is held pending (made while sampling for a block that does not exist yet).
  CComPtr<ITrevoComment> NewComment(const ZEL::String &text, LONG channel, ULONGLONG *blockPosition,
                                    DWORD kind, DWORD flags);
  const std::vector<CComPtr<ITrevoComment>> &PendingComments() const { return m_pendingComments; }
  // The largest number over the numbered comments of all blocks, 0 for none.
  void RecomputeHighestComment();

  // Generated comments (data/comments/commentenums.cpp). The channel identifiers (index, kind
  // 2) for the calculated channels and then (index, kind 4) for the virtual channels that the
  // comment generators mark for a walk of channel in mode, each group in ascending order; a
  // set whose fill is set gives the bits of its stored words.
  void CollectCommentChannels(BYTE mode, LONG channel, std::vector<ULONGLONG> *list);
  // Under the data lock, unless the block's record is the one being sampled: for each
  // identifier of list whose record channel still needs the block's tick range (its
  // NeedsRecalculation in ticks answers S_FALSE), the range is offered to the generators in
  // turn; at the first that takes it the record channel is told the range is done
  // (Recalculate of the blocks it named).
  void CollectCommentChannelsInRecord(BYTE mode, DWORD block, LONG channel,
                                      const std::vector<ULONGLONG> &list);

  // One record's sampled channel and the comments of one channel taken out of its blocks.
  struct RecordChanWithComments {
    CComPtr<RecordChannelBase> channel;
    std::vector<std::unique_ptr<CommentArray>> comments;  // one slot per block of the record
  };
  using TakenChannelData = std::vector<RecordChanWithComments>;
  // Takes the channel's sampled record channels (below 64) and comments out of every record;
  // nothing is logged or told.
  std::unique_ptr<TakenChannelData> TakeChannelData(DWORD channel);
  // Puts taken data back when the record count (and per record the block count, for the
  // comments) still matches; false, nothing restored, when not.
  bool RestoreChannelData(DWORD channel, std::unique_ptr<TakenChannelData> taken);

  // ---- Disk buffer (data/persistence/diskbuffer.cpp). GUI thread.
  // The log of a disk buffer: its bytes so far (since the last flush), for inspection.
  std::vector<BYTE> PendingLogBytes() const;
  // The checkpoint: "FullMap" gets the whole map, "IncMap" is cut back to its header and
  // version; then the full-map-written hook. Nothing without a log.
  void LogFullMap();
  // Called with the full map's path after each checkpoint; empty here.
  virtual void OnFullMapLogged(const ZEL::String &) {}
  // "DocInfo" (text, data-file header) and, when older is not empty, "FilesToDelete" (their
  // file names and the current block stream's) of the disk buffer, then its commit; E_FAIL
  // without a disk buffer.
  HRESULT WriteDocInfo(const ZEL::String &text, const std::vector<HBlkIStream> *older);
  // After a crash: replays the incremental log (positioned after its header and version) on
  // top of the full map this data holds, following chained buffer files of the system's own
  // folders. namesChanged (may be null) is set when a channel name was replayed. True when
  // every record was applied and nothing had to be dropped or repaired.
  bool IncrementalRecover(MapIStream &log, bool *namesChanged);
  // Continues the disk buffer in a new file: the older buffer files (the system's own only)
  // and the new one are listed in the first one's "FilesToDelete", the log names the new file
  // (code 11), the streamer moves to the new storage and, while the last record is sampled,
  // its tail follows (code 12). end gets the position up to which every channel of the last
  // record holds data. E_INVALIDARG without a storage or a name, E_FAIL when not buffering.
  HRESULT ChainDiskBuffer(IStorage *storage, const ZEL::String &name, ULONGLONG *end,
                          const std::vector<HBlkIStream> *older);
  // The file name the buffer continues in (empty until a chain).
  const ZEL::String &ChainedFileName() const { return m_chainedName; }
  // Records up to the position's record (clamped to the last) refer their blocks to the newly
  // saved file: every earlier one entirely, that one up to the position's tick.
  HRESULT SwitchToNewFile(const HBlkIStream &file, ULONGLONG position, DWORD flags);
  // Logs the sampling record's online state (code 13): 1 when the run continues a record or
  // no record is sampled; else the record's result.
  HRESULT LogRecordState(bool commit);
  // Channel names set through the log (codes 7 and 10, each with a full flush).
  void AssignChannelName(DWORD index, const ZEL::String &name, ZEL::String *previous);
  void AssignChannelNames(const ZEL::ChannelNamesArray &names);
  // The block streamer of the disk buffer (shared with the channels' allocators); null when
  // none.
  const std::shared_ptr<Trevo::BlockStreamer> &Streamer() const { return m_streamer; }
  DWORD DiskBufferFlags() const { return m_diskBufferFlags; }
  WORD PendingFlush() const { return m_pendingFlush; }
  DWORD LastFullFlush() const { return m_lastFullFlush; }

  // ---- Disk-buffer log hooks: inert until a log stream is attached.
  void SetLogStream(IBinOutStream *log) { m_log = log; }
  // Record 3 (added: block, comment body), 4 (text: block, index, body) or 5 (deleted:
  // block, index); each value is written only while the stream reports no error.
  void LogComment(DWORD code, DWORD block, DWORD index, ITrevoComment *comment);
  void FlushLog(DWORD flags);
  // While sampling and within 2000 ms of the last full flush a partial flush, else a full one.
  void FlushLogThrottled(bool throttle);

  // ---- Sampling failures (samplingerror.cpp)
  // The result of the last sink call that takes data; a failure stops sampling.
  void SetLastSinkResult(HRESULT result) { m_lastSinkResult = result; }
  HRESULT LastSinkResult() const { return m_lastSinkResult; }
  // The last sink result; when it is not 0 also the message for the user and its caption
  // (either out-pointer may be null), and the result is cleared, so it is told once. 0.
  STDMETHODIMP GetLastError(HRESULT *code, IZELString **message, IZELString **caption) override;
  // The message GetLastError gives for result (empty for 0); caption gets its caption.
  ZEL::String SamplingStoppedText(HRESULT result, ZEL::String *caption);

  // ---- Fields read and written with the data file
  LONG ChannelCount() const { return m_channelCount; }
  void SetChannelCount(LONG count) { m_channelCount = count; }
  bool mapFlag = false;
  ZEL::ChannelNamesArray channelNames;
  VChans virtualChannels;
  ULONGLONG totalStoredSize = 0;
  ULONGLONG blockByteLength = 0;
  ZEL::String dataText;
  ULONGLONG TotalTicks() const { return m_totalTicks; }
  LONG HighestComment() const { return m_highestComment; }
  // The comment counter as an undone paste, append or sampling restores it.
  void SetHighestComment(LONG number) { m_highestComment = number; }
  // The storage of the disk buffer: a save of the whole data into it writes only the map.
  void SetDiskBufferStorage(IStorage *storage) { m_diskBufferStorage = storage; }
  IStorage *DiskBufferStorage() const { return m_diskBufferStorage; }
  // The block stream the blocks read last were read from (counted); null when none.
  BlkIStream *CurrentBlockStream() const { return m_blockStream.Get(); }
  void SetCurrentBlockStream(HBlkIStream stream) { m_blockStream = std::move(stream); }

  // ---- Whole-data save and load (data/persistence/datafile.cpp)
  // Opens "Blocks_0" and "Map" of the storage and reads the map; when asked, hands the block
  // stream in use back through blockStream.
  bool ReadMap(IStorage *storage, HBlkIStream *blockStream);
  // Reads the map into the data; the caller tests the stream's state afterwards.
  MapIStream &Read(MapIStream &in);
  // Reports to progress (one step per block; E_ABORT once it asks to stop), or to one made
  // through MakeProgress when null.
  HRESULT Write(DWORD flags, IStream *blockStream, IStream *mapStream, ULONGLONG from, ULONGLONG to,
                IProgress *progress = nullptr);
  HRESULT WriteMap(ZEL::BinOStream &out, BYTE diskBuffer, ULONGLONG from, ULONGLONG to,
                   Record *firstPartial, Record *lastPartial, const ZEL::String &text);

 private:
  // Records and blocks, in order.
  std::vector<CComPtr<AllChan>> m_blockIndex;
  std::vector<CComPtr<Record>> m_records;
  RecordNonCOM m_defaultRecord{static_cast<ITrevoData2 *>(this)};
  CComPtr<Record> m_openRecord;
  LONG m_highestComment;
  // The running state of the block being rebuilt or written, with the writer's per-channel
  // entries; a member, never released.
  AllChan m_blockState;
  ULONGLONG m_totalTicks = 0;
  LONG m_ticksInRecord = 0;
  LONG m_channelCount = 0;
  UnitsArray m_channelUnits;
  ZEL::Bitset m_channelUnitsSet;
  // The channels with a calculation of the first calculation array.
  ZEL::Bitset CalculatedChannels() const;

  CRITICAL_SECTION m_dataLock;
  CRITICAL_SECTION m_recordLock;

  std::vector<CComPtr<IOnlineDataSink>> m_observers;
  std::vector<CComPtr<ITrevoDataChildData>> m_childData;
  std::vector<CComPtr<IZELAspectData>> m_aspects;
  // Gives this copy new calculations made by the classes of the source's.
  void CopyCalculationsOf(TrevoMemData &source);
  std::vector<CComPtr<IOffLineData>> m_calculations[2];
  std::vector<CComPtr<IDynamicCommentGenerator>> m_generators;
  std::vector<ChanLevel> m_levels;
  std::vector<std::array<ZEL::Bitset, 2>> m_dependence[2];
  DWORD m_calcFlags = 0xFFFF;
  bool m_calcChanged = false;
  ZEL::Bitset m_pendingRecalc[2];
  void RecomputeCalcFlags();
  // Renews the default record's channel of the identifier.
  void RenewDefaultChannel(ULONGLONG channelId);

  // Dependent data objects attached through IRecordData::AddDataSink.
  std::vector<CComPtr<IOnlineDataSink>> m_dataSinks;
  std::vector<CComPtr<IVimbeTriggerSettingsSink>> m_triggerSinks;
  std::vector<CComPtr<ICommentsObserver>> m_commentObservers;
  TriggerSettings m_triggerSettings;

  bool ChoosePixelSource(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                         ULONGLONG start, LONGLONG *endPixel, CComPtr<RecordChannelBase> &c,
                         HRESULT missing, HRESULT *hr);

  // Comment storage.
  std::vector<CComPtr<ITrevoComment>> m_pendingComments;
  // The last comment of [start, end) (block positions) whose channel the mode accepts and
  // whose flags meet flagMask (any flags with anyFlags), searched backwards block by block.
  CComPtr<ITrevoComment> LastCommentIn(ULONGLONG start, ULONGLONG end, LONG channel, LONG mode,
                                       DWORD flagMask, bool anyFlags);
  CComPtr<IBinOutStream> m_log;
  // The log's typed face and its memory (owned by the stream); null without a log.
  ZEL::BinOStream *m_logOut = nullptr;
  std::stringbuf *m_logBuffer = nullptr;
  std::shared_ptr<Trevo::BlockStreamer> m_streamer;
  DWORD m_diskBufferFlags = 0;
  ZEL::String m_fullMapPath;
  ZEL::String m_chainedName;
  // Opens a fresh log: header and version 1.
  void OpenLog();
  DWORD m_lastFullFlush = 0;
  WORD m_pendingFlush = 0;

  HRESULT m_lastSinkResult = S_OK;
  ZEL::Bitset m_enabledChannels;
  CComPtr<IUnknown> m_sourceStorage;
  // A default-record channel enabled or disabled; the names come from provider (may be null).
  HRESULT SetDefaultChannel(ULONGLONG channelId, bool enable, DWORD formatCode,
                            IUnitsConversion *units, const LONGLONG channelRate[2],
                            IChannelNameProvider *provider);
  // The calculations that use the channel renew their default-record channels.
  void InvalidateDependants(ULONGLONG channelId);
  // The state of a sampling run (onlineinput.cpp).
  struct SamplingRun {
    CComPtr<Record> record;    // the record being sampled
    bool listed = false;       // it is in the record list
    bool newBlock = false;     // its first block is still to be made
    CComPtr<AllChan> current;  // the block being filled
    CComPtr<IUnknown> source;  // the run's data source
    WORD newRecord = 0xFFFF;   // 0 when the run continues the last record
    bool continueMarker = false;
    bool recordOpen = false;
    bool blocksTrimmed = false;
    DWORD recordsAtStart = 0;
    DWORD ticksInRecord = 0;
    double totalTicks = 0;
    DWORD countdown = 2;        // blocks until the next record-state update
    DWORD lastStateUpdate = 0;  // tick count of the last record-state update
    DWORD lastRelease = 0;      // tick count of the last memory release
    // The sinks the sampling calls are passed on to: those of calculations that compute while
    // sampling, with their channel, and the data sinks in the order they report.
    std::vector<std::pair<CComPtr<ITrevoDataSink>, ULONGLONG>> channelSinks;
    std::vector<CComPtr<ITrevoDataSink>> generalSinks;
    bool rebuildSinks = true;
    // What the sinks were told when the open record started, told again to a sink that is
    // brought up to date when it is attached.
    struct RecordStartCall {
      LONG id = 0;
      CComPtr<IUnknown> source;
      double tickRate = 0;
      double start[2] = {0, 0};
      ULONGLONG offset = 0;
      DWORD zeroTick = 0;
      WORD newRecord = 0xFFFF;
    } startCall;
    // The record ended by the continuity event, kept until its continuation starts, and the
    // run's first-sample time.
    CComPtr<Record> previous;
    double firstSampleTime[2] = {0, 0};
    // Calculated (first) and kind-4 (second) channels computed after sampling that already
    // have values: recalculated when sampling stops.
    ZEL::Bitset recalc[2];
  };
  SamplingRun m_sampling;
  // The blocking enumerators by raw channel, and what the online input announces new samples
  // to (OnNewData).
  std::vector<CComPtr<IEnumShortEx>> m_blockingEnums;
  std::vector<CComPtr<IOnlineRecordUpdate>> m_recordUpdates;
  // The sampling faces of the calculations that compute while sampling (offline ones are
  // marked for recalculation when mark is set) and of the data sinks, sorted by their order.
  void CollectChannelSinks(std::vector<std::pair<CComPtr<ITrevoDataSink>, ULONGLONG>> &sinks,
                           bool mark);
  // The order of the data observers while sampling: a comes first when its sort order is
  // smaller (a missing observer counts as 0x7FFFFFFF).
  static bool ObserverComesFirst(IOnlineDataSink *a, IOnlineDataSink *b);
  void CollectGeneralSinks(std::vector<CComPtr<ITrevoDataSink>> &sinks);
  void RebuildOnlineSinks();
  // The next record of a run that the continuity event split: it starts where the previous
  // one ended, its channels reading on from the same sources.
  HRESULT StartContinuation();
  // Moves to each sampled channel of record its predecessor's data source; false, nothing
  // changed, when the channel sets differ or a predecessor has no source.
  static bool LinkPredecessors(Record &record, const Record &previous);
  // A record ended with its sources kept for a continuation that never came lets them go.
  static void ReleaseKeptSources(Record *record);
  // Ends the run of every channel of the sampling record (its current block closes).
  static void StopChannelsSampling(Record &record);
  // A calculation attached while a record is sampled joins the per-channel sinks and its
  // record channel is started; a replaced or removed one leaves them.
  void StartOnlineCalculation(ULONGLONG channelId, IOffLineData *calculation);
  void DropOnlineCalculation(IOffLineData *calculation);
  // Calls call on the per-channel sinks, then on the general sinks, as chosen.
  template <class F>
  void ForwardSampling(bool toChannelSinks, bool toGeneralSinks, F &&call);
  // Makes the next block of the sampling record and appends it (logged as code 0 once the
  // record is listed); E_FAIL when the block index is full.
  HRESULT AppendSamplingBlock();
  // The record joins the record list with its first data (logged as codes 8 and 1).
  void ListSamplingRecord();
  CComPtr<IStorage> m_diskBufferStorage;
  HBlkIStream m_blockStream;
  bool m_dataChanged = true;
  DWORD m_lastChange = 0;
  DWORD m_created = 0;
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<1>> m_refs;
  std::unique_ptr<Trevo::EventComments> m_eventComments;

  // The writer of ISetTrevoData: its template (a copy of the block state) and the block being
  // filled; and the calculation variables.
  CComPtr<AllChan> m_blockSettings;
  CComPtr<AllChan> m_writeBlock;
  ZEL::Bitset m_onlineChannels;
  std::vector<Rational> m_writerRates;  // by channel; missing entries one a tick
  CComPtr<IZELCalcVariables> m_calcVariables;
  void MakeBlockSettings();
  // The next block to write, a copy of the block state; a record start is taken by it.
  void MakeBlockToWrite();
  HRESULT GetSampleBuffer(DWORD format, DWORD bytesPerSample, DWORD channel, DWORD count,
                          void **buffer, DWORD *got);

 protected:
  // Empty data starting with a copy of the virtual channels (entry by entry) when given.
  TrevoMemData(DWORD capacity, LONG highestComment, const VChans *virtuals);
};

}  // namespace ZELData
