// A small recording for the page tests: three records of known lengths and tick periods, a
// sampled channel 0 (value 1000 x record + tick) and an event channel 1 without samples. Every
// operation page data does not call answers E_NOTIMPL.
#pragma once

#include <atomic>
#include <vector>

#include "data/pages/tests/page_fixtures.h"
#include "data/recording/datainterfaces.h"

namespace pagetest {

// Every slot E_NOTIMPL; tests override what they need.
class RecordDataStub : public IRecordData {
 public:
  virtual ~RecordDataStub() = default;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == __uuidof(IRecordData)) {
      *out = static_cast<IRecordData *>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Owned by the test: counted, never deleted.
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
  ULONG Refs() const { return m_refs; }

  STDMETHODIMP QueryChannelTitle(DWORD kind, DWORD channel, DWORD options,
                                 ZEL::String *text) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetNumChannels(DWORD kind, LONG *count) override { return E_NOTIMPL; }
  STDMETHODIMP GetTotalLength(DWORD kind, DWORD *ticks) override { return E_NOTIMPL; }
  STDMETHODIMP GetSamplingNumSamples(DWORD kind, DWORD channel, LONG *count) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetNumRecords(DWORD kind, DWORD *count) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumSamples(DWORD kind, DWORD record, DWORD channel, LONG *count) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetRecordLength(DWORD kind, DWORD record, LONG *ticks) override { return E_NOTIMPL; }
  STDMETHODIMP GetEndPosition(DWORD kind, ULONGLONG *position) override { return E_NOTIMPL; }
  STDMETHODIMP GetRecordChannelSet(DWORD kind, DWORD record, ZEL::Bitset *set) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetNumCompleteRecords(DWORD kind, DWORD *count) override { return E_NOTIMPL; }
  STDMETHODIMP GetDataRange(DWORD kind, DWORD channel, ULONGLONG start, ULONGLONG end, DWORD option,
                            IZELString *title, IZELString *message, double range[2]) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP HasChannelData(DWORD kind, DWORD record, DWORD channel, SHORT *has) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetUnitsText(DWORD kind, DWORD record, DWORD channel, ZEL::String *text) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetUnitName(DWORD kind, DWORD record, DWORD channel, IUnitName **unit) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetUnitsConversion(DWORD kind, DWORD record, DWORD channel,
                                  UnitConvRep **conversion) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetScaling(DWORD kind, DWORD record, DWORD channel, double scaling[2]) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetTickInterval(DWORD kind, DWORD record, double *seconds) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetSampleInterval(DWORD kind, DWORD record, DWORD channel,
                                 double *seconds) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetSampleRateAndOffset(DWORD kind, DWORD record, DWORD channel, LONGLONG rate[2],
                                      double *offset) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetSampleRate(DWORD kind, DWORD record, DWORD channel, LONGLONG rate[2]) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP SampleToTick(DWORD kind, DWORD record, DWORD channel, double sample,
                            double *tick) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP TickToSample(DWORD kind, DWORD record, DWORD channel, double tick,
                            double *sample) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP PositionToSamplePosition(DWORD kind, DWORD channel, ULONGLONG position,
                                        ULONGLONG *samplePosition) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP SamplePositionToPosition(DWORD kind, DWORD channel, ULONGLONG samplePosition,
                                        ULONGLONG *position) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP AddDataSink(DWORD kind, IUnknown *sink) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveDataSink(DWORD kind, IUnknown *sink) override { return E_NOTIMPL; }
  STDMETHODIMP GetValueAt(DWORD kind, ULONGLONG position, DWORD channel, const double *scaling,
                          double *value) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetValueAtFloat(DWORD kind, ULONGLONG position, DWORD channel, const double *scaling,
                               float *value) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MakeTypedEnum(DWORD kind, DWORD channel, DWORD elementType, ULONGLONG start,
                             LONG endTick, const double *scaling, IUnknown **out) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MakeFloatEnum(DWORD kind, DWORD channel, ULONGLONG start, LONG endTick,
                             const double *scaling, IEnumFloatEx **out) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MakePixMap(DWORD kind, IRecordDataPixMap **out) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumPixels(DWORD kind, DWORD record, const LONGLONG ticksPerPixel[2],
                            LONGLONG *pixels) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP PixelsToTicks(DWORD kind, DWORD record, const LONGLONG ticksPerPixel[2],
                             LONGLONG pixels, LONG *ticks) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MakePolyLineEnum(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                                ULONGLONG start, LONGLONG endPixel, const double *scaling,
                                DWORD option, IUnknown **out) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Reserved1(DWORD kind) override { return E_NOTIMPL; }
  STDMETHODIMP MakePixelEnum(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                             ULONGLONG start, LONGLONG endPixel, const double *scaling,
                             DWORD option, IEnumFloatPixEx **out) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Reserved2(DWORD kind) override { return E_NOTIMPL; }
  STDMETHODIMP GetRecordTimeInfo(DWORD kind, DWORD record, DWORD reserved,
                                 RecordTimeInfo *info) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MakeBlockingEnum(DWORD kind, DWORD channel, DWORD, DWORD, DWORD,
                                IEnumShortEx **out) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MakePixelRangeEnum(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                                  ULONGLONG start, LONGLONG endPixel, const double *scaling,
                                  DWORD option, IEnumTripleFloatPixEx **out) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetNumChannelsOfKind(DWORD kind, LONG *count) override { return E_NOTIMPL; }
  STDMETHODIMP PositionToBlockPosition(ULONGLONG position, ULONGLONG *blockPosition) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP BlockPositionToPosition(const ULONGLONG *blockPosition,
                                       ULONGLONG *position) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetRecordChannel(DWORD kind, DWORD record, DWORD channel,
                                IZELRecordChannel **out) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP FindChannelMapping(DWORD kind, DWORD keyChannel, DWORD n, BYTE mapping[16],
                                  DWORD *count) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetCompleteDataEnd(DWORD kind, ULONGLONG *position) override { return E_NOTIMPL; }
  STDMETHODIMP GetTickIntervalRatio(DWORD kind, DWORD record, LONGLONG ratio[2]) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetTotalLength64(DWORD kind, LONGLONG *ticks) override { return E_NOTIMPL; }
  STDMETHODIMP FindChannelSetup(ULONGLONG channelId, IUnknown **setup) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDataTypeId(DWORD kind, BYTE id[12]) override { return E_NOTIMPL; }
  STDMETHODIMP GetPositionTime(DWORD kind, DWORD timeBase, ULONGLONG position,
                               double time[2]) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP TimesToPositions(DWORD kind, const double start[2], const double end[2],
                                ULONGLONG *startPosition, ULONGLONG *endPosition) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP PositionsToTimes(DWORD kind, ULONGLONG start, ULONGLONG end, double *startTime,
                                double *endTime) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP FindChannelsWithData(DWORD kind, DWORD firstRecord, DWORD lastRecord,
                                    ZEL::Bitset *set) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP IsRangeInData(ULONGLONG start, ULONGLONG end, SHORT *inside) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP ClampRange(ULONGLONG *start, ULONGLONG *end) override { return E_NOTIMPL; }
  STDMETHODIMP NormalizeRange(ULONGLONG *first, ULONGLONG *second) override { return E_NOTIMPL; }
  STDMETHODIMP HasChannelDataInRecords(DWORD kind, DWORD firstRecord, DWORD lastRecord,
                                       DWORD channel, SHORT *has) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP PositionToAbsoluteTick(ULONGLONG position, LONGLONG *tick) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP AbsoluteTickToPosition(LONGLONG tick, ULONGLONG *position) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetSamplingCommonLength(DWORD kind, LONG *ticks) override { return E_NOTIMPL; }

 private:
  std::atomic<ULONG> m_refs{1};
};

// Tick period 1/1024 s: page lengths in ticks come out exact.
inline constexpr double kTick = 1.0 / 1024.0;

class TestRecording : public RecordDataStub {
 public:
  std::vector<LONG> lengths{1000, 600, 2000};
  std::vector<double> periods{kTick, kTick, kTick};
  // Seconds per sample of channel 0 in each record (the tick period unless set).
  std::vector<double> samplePeriods{kTick, kTick, kTick};
  double scaling[2] = {1.0, 0.0};
  int enumsMade = 0;
  bool failEnums = false;

  static float Value(LONG record, LONG sample) { return float(1000 * record + sample); }

  STDMETHODIMP GetNumChannels(DWORD, LONG *count) override {
    *count = 2;
    return S_OK;
  }
  STDMETHODIMP GetNumRecords(DWORD, DWORD *count) override {
    *count = DWORD(lengths.size());
    return S_OK;
  }
  STDMETHODIMP GetRecordLength(DWORD, DWORD record, LONG *ticks) override {
    if (record >= lengths.size()) return E_INVALIDARG;
    *ticks = lengths[record];
    return S_OK;
  }
  STDMETHODIMP GetTickInterval(DWORD, DWORD record, double *seconds) override {
    if (record >= periods.size()) return E_INVALIDARG;
    *seconds = periods[record];
    return S_OK;
  }
  STDMETHODIMP GetSampleInterval(DWORD, DWORD record, DWORD channel, double *seconds) override {
    if (record >= periods.size() || channel != 0) return E_INVALIDARG;
    *seconds = samplePeriods[record];
    return S_OK;
  }
  STDMETHODIMP GetSampleRateAndOffset(DWORD, DWORD, DWORD, LONGLONG rate[2],
                                      double *offset) override {
    rate[0] = rate[1] = 1;
    *offset = 0.0;
    return S_OK;
  }
  STDMETHODIMP HasChannelData(DWORD, DWORD record, DWORD channel, SHORT *has) override {
    *has = channel == 0 && record < lengths.size() ? -1 : 0;
    return S_OK;
  }
  STDMETHODIMP GetScaling(DWORD, DWORD, DWORD, double pair[2]) override {
    pair[0] = scaling[0];
    pair[1] = scaling[1];
    return S_OK;
  }
  STDMETHODIMP GetRecordTimeInfo(DWORD, DWORD record, DWORD, RecordTimeInfo *info) override {
    *info = RecordTimeInfo{periods[record % periods.size()], 0, 0, 0, 0, 0};
    return S_OK;
  }
  STDMETHODIMP GetPositionTime(DWORD, DWORD, ULONGLONG position, double time[2]) override {
    time[0] = 100.0 * double(position >> 32) + periods[0] * double(DWORD(position));
    time[1] = 0.0;
    return S_OK;
  }
  // Channel 0's values of a record from a sample on.
  STDMETHODIMP MakeFloatEnum(DWORD, DWORD channel, ULONGLONG start, LONG endTick, const double *,
                             IEnumFloatEx **out) override {
    *out = nullptr;
    const DWORD record = DWORD(start >> 32);
    if (failEnums || channel != 0 || record >= lengths.size()) return E_FAIL;
    const LONG n = LONG(lengths[record] * (periods[record] / samplePeriods[record]));
    std::vector<float> v;
    for (LONG s = LONG(DWORD(start)); s < n && s < endTick; ++s) v.push_back(Value(record, s));
    *out = new VectorSource(v);
    ++enumsMade;
    return S_OK;
  }
};

}  // namespace pagetest
