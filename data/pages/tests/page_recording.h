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
  // Hands out this one object for IUnknown and IRecordData; any other interface is refused with a
  // null pointer.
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
  // The object has to outlive everything that holds a reference to it, as the data member of a
  // test fixture does when the pages over it are released first.
  STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
  // Starts at 1, the test's own. Back at 1, it shows that the code under test has released what it
  // took.
  ULONG Refs() const { return m_refs; }

  // These answers leave their out parameters untouched, so a caller must look at the result before
  // it uses the value. A derived recording overrides the calls it wants to support.
  STDMETHODIMP QueryChannelTitle(DWORD, DWORD, DWORD, ZEL::String *) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumChannels(DWORD, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTotalLength(DWORD, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetSamplingNumSamples(DWORD, DWORD, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumRecords(DWORD, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumSamples(DWORD, DWORD, DWORD, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRecordLength(DWORD, DWORD, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetEndPosition(DWORD, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRecordChannelSet(DWORD, DWORD, ZEL::Bitset *) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumCompleteRecords(DWORD, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetDataRange(DWORD, DWORD, ULONGLONG, ULONGLONG, DWORD, IZELString *, IZELString *,
                            double[2]) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP HasChannelData(DWORD, DWORD, DWORD, SHORT *) override { return E_NOTIMPL; }
  STDMETHODIMP GetUnitsText(DWORD, DWORD, DWORD, ZEL::String *) override { return E_NOTIMPL; }
  STDMETHODIMP GetUnitName(DWORD, DWORD, DWORD, IUnitName **) override { return E_NOTIMPL; }
  STDMETHODIMP GetUnitsConversion(DWORD, DWORD, DWORD, UnitConvRep **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetScaling(DWORD, DWORD, DWORD, double[2]) override { return E_NOTIMPL; }
  STDMETHODIMP GetTickInterval(DWORD, DWORD, double *) override { return E_NOTIMPL; }
  STDMETHODIMP GetSampleInterval(DWORD, DWORD, DWORD, double *) override { return E_NOTIMPL; }
  STDMETHODIMP GetSampleRateAndOffset(DWORD, DWORD, DWORD, LONGLONG[2], double *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetSampleRate(DWORD, DWORD, DWORD, LONGLONG[2]) override { return E_NOTIMPL; }
  STDMETHODIMP SampleToTick(DWORD, DWORD, DWORD, double, double *) override { return E_NOTIMPL; }
  STDMETHODIMP TickToSample(DWORD, DWORD, DWORD, double, double *) override { return E_NOTIMPL; }
  STDMETHODIMP PositionToSamplePosition(DWORD, DWORD, ULONGLONG, ULONGLONG *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP SamplePositionToPosition(DWORD, DWORD, ULONGLONG, ULONGLONG *) override {
    return E_NOTIMPL;
  }
  // Sinks are neither kept nor called: nothing that changes in a test recording is announced, and
  // the test itself has to tell the page objects.
  STDMETHODIMP AddDataSink(DWORD, IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveDataSink(DWORD, IUnknown *) override { return E_NOTIMPL; }
  // Single values are refused here and in TestRecording as well, so the values of channel 0 can be
  // had only through MakeFloatEnum.
  STDMETHODIMP GetValueAt(DWORD, ULONGLONG, DWORD, const double *, double *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetValueAtFloat(DWORD, ULONGLONG, DWORD, const double *, float *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MakeTypedEnum(DWORD, DWORD, DWORD, ULONGLONG, LONG, const double *,
                             IUnknown **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MakeFloatEnum(DWORD, DWORD, ULONGLONG, LONG, const double *,
                             IEnumFloatEx **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MakePixMap(DWORD, IRecordDataPixMap **) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumPixels(DWORD, DWORD, const LONGLONG[2], LONGLONG *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP PixelsToTicks(DWORD, DWORD, const LONGLONG[2], LONGLONG, LONG *) override {
    return E_NOTIMPL;
  }
  // Ready-made lines and pixels are refused too, so code that draws has to work from the values.
  STDMETHODIMP MakePolyLineEnum(DWORD, DWORD, const LONGLONG[2], ULONGLONG, LONGLONG,
                                const double *, DWORD, IUnknown **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Reserved1(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP MakePixelEnum(DWORD, DWORD, const LONGLONG[2], ULONGLONG, LONGLONG, const double *,
                             DWORD, IEnumFloatPixEx **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Reserved2(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetRecordTimeInfo(DWORD, DWORD, DWORD, RecordTimeInfo *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MakeBlockingEnum(DWORD, DWORD, DWORD, DWORD, DWORD, IEnumShortEx **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MakePixelRangeEnum(DWORD, DWORD, const LONGLONG[2], ULONGLONG, LONGLONG,
                                  const double *, DWORD, IEnumTripleFloatPixEx **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetNumChannelsOfKind(DWORD, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP PositionToBlockPosition(ULONGLONG, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP BlockPositionToPosition(const ULONGLONG *, ULONGLONG *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetRecordChannel(DWORD, DWORD, DWORD, IZELRecordChannel **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP FindChannelMapping(DWORD, DWORD, DWORD, BYTE[16], DWORD *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetCompleteDataEnd(DWORD, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTickIntervalRatio(DWORD, DWORD, LONGLONG[2]) override { return E_NOTIMPL; }
  STDMETHODIMP GetTotalLength64(DWORD, LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP FindChannelSetup(ULONGLONG, IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP GetDataTypeId(DWORD, BYTE[12]) override { return E_NOTIMPL; }
  STDMETHODIMP GetPositionTime(DWORD, DWORD, ULONGLONG, double[2]) override { return E_NOTIMPL; }
  STDMETHODIMP TimesToPositions(DWORD, const double[2], const double[2], ULONGLONG *,
                                ULONGLONG *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP PositionsToTimes(DWORD, ULONGLONG, ULONGLONG, double *, double *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP FindChannelsWithData(DWORD, DWORD, DWORD, ZEL::Bitset *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP IsRangeInData(ULONGLONG, ULONGLONG, SHORT *) override { return E_NOTIMPL; }
  STDMETHODIMP ClampRange(ULONGLONG *, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP NormalizeRange(ULONGLONG *, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP HasChannelDataInRecords(DWORD, DWORD, DWORD, DWORD, SHORT *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP PositionToAbsoluteTick(ULONGLONG, LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP AbsoluteTickToPosition(LONGLONG, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetSamplingCommonLength(DWORD, LONG *) override { return E_NOTIMPL; }

 private:
  // Atomic because a test may read through pages on a second thread while the first one records.
  std::atomic<ULONG> m_refs{1};
};

// Tick period 1/1024 s: page lengths in ticks come out exact.
inline constexpr double kTick = 1.0 / 1024.0;

// lengths, periods and samplePeriods run in parallel, one entry per record. A test that changes
// the number of records must resize all three: some calls check the size of one vector and then
// index another.
class TestRecording : public RecordDataStub {
 public:
  // In ticks, not samples; MakeFloatEnum derives the number of samples from it.
  std::vector<LONG> lengths{1000, 600, 2000};
  std::vector<double> periods{kTick, kTick, kTick};
  // Seconds per sample of channel 0 in each record (the tick period unless set).
  std::vector<double> samplePeriods{kTick, kTick, kTick};
  // Scale and offset as GetScaling reports them. They are not applied to the values MakeFloatEnum
  // delivers.
  double scaling[2] = {1.0, 0.0};
  // Counts the enumerators handed out, so a test can tell whether values were fetched from the
  // source again.
  int enumsMade = 0;
  // Makes MakeFloatEnum fail without counting, for the paths where the source gives nothing.
  bool failEnums = false;

  // Sample 50 of record 2 is 2050. At the same sample t, records 0 and 1 average to 500 + t, and
  // with record 2 to 1000 + t, so a mean shows which sweeps went into it. From sample 1000 on, a
  // record repeats the values of the next one. Floats hold these integers exactly up to 2^24.
  static float Value(LONG record, LONG sample) { return float(1000 * record + sample); }

  STDMETHODIMP GetNumChannels(DWORD, LONG *count) override {
    *count = 2;
    return S_OK;
  }
  STDMETHODIMP GetNumRecords(DWORD, DWORD *count) override {
    *count = DWORD(lengths.size());
    return S_OK;
  }
  STDMETHODIMP GetTotalLength64(DWORD, LONGLONG *ticks) override {
    *ticks = 0;
    // Added up in 64 bits; the default records give 1000 + 600 + 2000 = 3600.
    for (LONG n : lengths) *ticks += n;
    return S_OK;
  }
  STDMETHODIMP GetRecordLength(DWORD, DWORD record, LONG *ticks) override {
    // record is unsigned, so a negative number passed in arrives as a huge one and is refused by
    // the same comparison.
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
    // The event channel has no sample interval, so asking for one is an error and not a zero.
    if (record >= periods.size() || channel != 0) return E_INVALIDARG;
    *seconds = samplePeriods[record];
    return S_OK;
  }
  STDMETHODIMP GetSampleRateAndOffset(DWORD, DWORD, DWORD, LONGLONG rate[2],
                                      double *offset) override {
    // A ratio of 1/1 without offset for every record and channel. It does not follow
    // samplePeriods.
    rate[0] = rate[1] = 1;
    *offset = 0.0;
    return S_OK;
  }
  // -1 is the COM value for true. The event channel and records past the end are answered with 0
  // and S_OK, not with an error.
  STDMETHODIMP HasChannelData(DWORD, DWORD record, DWORD channel, SHORT *has) override {
    *has = channel == 0 && record < lengths.size() ? -1 : 0;
    return S_OK;
  }
  STDMETHODIMP GetScaling(DWORD, DWORD, DWORD, double pair[2]) override {
    pair[0] = scaling[0];
    pair[1] = scaling[1];
    return S_OK;
  }
  // Only the period is filled, the other fields are zero. The remainder keeps the index in range:
  // with three records, record 3 gets the period of record 0. periods must not be empty.
  STDMETHODIMP GetRecordTimeInfo(DWORD, DWORD record, DWORD, RecordTimeInfo *info) override {
    *info = RecordTimeInfo{periods[record % periods.size()], 0, 0, 0, 0, 0};
    return S_OK;
  }
  STDMETHODIMP GetPositionTime(DWORD, DWORD, ULONGLONG position, double time[2]) override {
    // Records begin 100 seconds apart: record 1, tick 512 gives 100 + 512/1024 = 100.5. The period
    // of record 0 serves all records, so a test with mixed periods gets times on that one scale.
    time[0] = 100.0 * double(position >> 32) + periods[0] * double(DWORD(position));
    time[1] = 0.0;
    return S_OK;
  }
  // Channel 0's values of a record from a sample on.
  STDMETHODIMP MakeFloatEnum(DWORD, DWORD channel, ULONGLONG start, LONG endTick, const double *,
                             IEnumFloatEx **out) override {
    *out = nullptr;
    // start packs the record in its upper and the first sample in its lower 32 bits.
    const DWORD record = DWORD(start >> 32);
    if (failEnums || channel != 0 || record >= lengths.size()) return E_FAIL;
    // Ticks turned into samples: 100 ticks with a sample period of two ticks give 100 * 0.5 = 50.
    // The cast cuts off any fraction, so a last sample that is not complete does not count.
    // Periods that are power-of-two multiples of kTick keep the ratio exact.
    const LONG n = LONG(lengths[record] * (periods[record] / samplePeriods[record]));
    std::vector<float> v;
    // Stops at the record's last sample or at endTick, whichever comes first; endTick is compared
    // with the sample number as it is. Record 1 from 10 to 20 gives 1010 to 1019. A start at or
    // past the end still succeeds, with an empty source whose first Next answers S_FALSE.
    for (LONG s = LONG(DWORD(start)); s < n && s < endTick; ++s) v.push_back(Value(record, s));
    *out = new VectorSource(v);
    // Reached only on success. The caller owns the new source's single reference and has to
    // release it.
    ++enumsMade;
    return S_OK;
  }
};

}  // namespace pagetest
