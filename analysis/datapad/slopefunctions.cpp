// The slope and block information functions.
#include <cmath>

#include "analysis/datapad/datapadfuncbase.h"
#include "data/blocks/enuminterfaces.h"
#include "data/pages/pageinterfaces.h"
#include "data/recording/datainterfaces.h"
#include "data/units/unitsconv.h"
#include "framework/vekids.h"

namespace datapad {

namespace {

constexpr double kLowest = -1.7976931348623157e308;
constexpr double kHighest = 1.7976931348623157e308;

// One pass in Read gathers the sums and extreme differences of the samples, not yet multiplied by
// m_ratio; Compute then turns them into the function's result. The samples must come from a
// selection inside one record, since a difference across the gap between records has no meaning.
class SlopeBase final : public DataPadFuncBase {
 public:
  // The slope functions, by their class names.
  enum Kind { Average_Slope, Maximum_Slope, Time_at_Max_Slope, Minimum_Slope, Time_at_Min_Slope };
  SlopeBase(const DataPadFuncClass *cls, IAutoTrevoDoc *host, LONG channel, Kind kind,
            const FunctionTraits &traits)
      : DataPadFuncBase(cls, host, channel, traits), m_kind(kind) {}

 protected:
  // Between readings the last status and sums are used again, so a failed reading goes on failing
  // until ReadingDue asks for a new one. The units are composed after each success, also without a
  // new reading.
  HRESULT Gather() {
    if (ReadingDue()) m_gatherStatus = Read();
    if (SUCCEEDED(m_gatherStatus)) ComposeResultUnits();
    return m_gatherStatus;
  }

  HRESULT Read() {
    if (!m_hasSelection) return E_FAIL;
    LONG endTick = TickOf(m_end);
    // The end is exclusive, so a point would hold no tick at all without this: 0:50 to 0:50
    // becomes ticks 50 up to 51.
    if (IsActivePoint()) ++endTick;
    // Everything kept from the former pass is reset here, because a pass that meets no samples
    // must not leave the old count and indexes behind for Compute.
    m_n = 0;
    m_sumIV = m_sumV = 0;
    m_maxDiff = kLowest;
    m_minDiff = kHighest;
    m_maxAt = m_minAt = -1;
    m_unitsRecord = -1;
    double previous = 0;
    const DWORD first = StartRecord(), last = EndRecord();
    for (DWORD r = first; r <= last && !AbortRequested(); ++r) {
      if (!HasChannel(r)) continue;
      // Records without the channel are passed over, but one that has it ends the pass when the
      // selection covers several records; Compute shows this failure as the discontinuous text.
      if (first != last) return E_FAIL;
      LoadUnits(r);
      ULONGLONG from = 0, to = PositionOf(r, kEndOfRecordTick);
      m_data->PositionToSamplePosition(kKindSamples, DWORD(m_channel),
                                       PositionOf(r, TickOf(m_start)), &from);
      m_data->PositionToSamplePosition(kKindSamples, DWORD(m_channel), PositionOf(r, endTick),
                                       &to);
      m_firstSample = from;
      CComPtr<IEnumFloatEx> values;
      MakeDataRangeEnum(kKindSamples, m_channel, from, TickOf(to), nullptr, &values.p);
      double pair[2];
      UnitsRange(kKindUnprefixed, r, pair);
      RangeReader reader(values, &m_abort);
      const float *batch = nullptr;
      for (ULONG got; (got = reader.Next(&batch)) != 0;) {
        for (ULONG i = 0; i < got; ++i) {
          // No scaling was given to the enumerator, so raw values come here: with pair[0] = 0.5
          // and pair[1] = -100 a raw 200 becomes 50.
          const double v = (double(batch[i]) + pair[1]) * pair[0];
          m_sumV += v;
          m_sumIV += double(m_n) * v;
          const double d = v - previous;
          // A difference belongs to the later of its two samples, and the strict comparisons keep
          // the first of equal extremes. Samples 1, 4, 5, 2 give a maximum of 3 at index 1 and a
          // minimum of -3 at index 3.
          if (m_n > 0) {
            if (d > m_maxDiff) {
              m_maxDiff = d;
              m_maxAt = m_n;
            }
            if (d < m_minDiff) {
              m_minDiff = d;
              m_minAt = m_n;
            }
          }
          ++m_n;
          previous = v;
        }
      }
    }
    return m_channelPresent ? S_OK : kNoChannelData;
  }

  // The tick position of the n-th sample gathered (the selection start when none).
  ULONGLONG PositionOfSample(LONGLONG index) const {
    // A single sample has no difference, so the index is still -1 and the time functions answer
    // with the selection start.
    if (index < 0) return m_start;
    const ULONGLONG sample = PositionOf(RecordOf(m_firstSample), LONG(TickOf(m_firstSample) + index));
    ULONGLONG position = m_start;
    if (FAILED(m_data->SamplePositionToPosition(kKindSamples, DWORD(m_channel), sample, &position)))
      return m_start;
    return position;
  }

  double SampleInterval() const {
    double seconds = 0;
    m_data->GetSampleInterval(0, StartRecord(), DWORD(m_channel), &seconds);
    return seconds;
  }

  // The point's neighbours one sample away on each side (the point itself before the
  // record's first sample).
  HRESULT ThreePointSlope() {
    // Set first so that the early return for a point at or past the record's end leaves this text
    // as the result; a computed slope replaces it.
    SetResultText(UndefinedText());
    const DWORD record = StartRecord();
    if (IsActivePoint() && TickOf(m_start) >= RecordLength(record)) return S_OK;
    ULONGLONG sample = m_start, endSample = m_end;
    m_data->PositionToSamplePosition(kKindSamples, DWORD(m_channel), m_start, &sample);
    m_data->PositionToSamplePosition(kKindSamples, DWORD(m_channel), m_end, &endSample);
    auto tickOfSample = [&](ULONGLONG s) {
      ULONGLONG p = s;
      m_data->SamplePositionToPosition(kKindSamples, DWORD(m_channel), s, &p);
      return p;
    };
    const ULONGLONG before =
        TickOf(sample) > 0 ? tickOfSample(PositionOf(RecordOf(sample), TickOf(sample) - 1)) : m_start;
    const ULONGLONG after = tickOfSample(PositionOf(RecordOf(endSample), TickOf(endSample) + 1));
    double vb = 0, vs = 0, va = 0;
    // The value at the point itself enters no formula; it is read so that a point without a value
    // gives no slope.
    if (DataValueAt(before, m_channel, &vb) != S_OK || DataValueAt(m_start, m_channel, &vs) != S_OK ||
        DataValueAt(after, m_channel, &va) != S_OK)
      return E_FAIL;
    const double interval = SampleInterval();
    if (interval == 0) return E_FAIL;
    // The neighbours are two intervals apart, hence the half: 1 before and 5 after at an interval
    // of 0.001 s give 2000 per second for a ratio of 1.
    return SetResultDouble((va - vb) / 2 * m_ratio / interval);
  }

  HRESULT Compute() override {
    const HRESULT gathered = Gather();
    if (gathered == kNoChannelData) return E_FAIL;
    if (FAILED(gathered)) return SetResultText(DiscontinuousText());
    // These two need only an index, so they are answered before the test for two samples and
    // before the interval is read.
    if (m_kind == Time_at_Max_Slope || m_kind == Time_at_Min_Slope) {
      SetTimeUnits(nullptr);
      if (m_n <= 0) return E_FAIL;
      const ULONGLONG position = PositionOfSample(m_kind == Time_at_Max_Slope ? m_maxAt : m_minAt);
      return FormatTimeAt(m_selectionKey, position,
                          kTimeFlags | (MarkerApplies() ? kRelativeToMarkerFlag : 0), 0);
    }
    // Without two samples there is no difference and the regression's denominator would be 0; the
    // neighbouring samples are used instead.
    if (m_n < 2) return ThreePointSlope();
    const double interval = SampleInterval();
    if (interval == 0) return E_FAIL;
    switch (m_kind) {
      case Average_Slope: {
        // Least-squares slope over sample indexes: the numerator is sumIV minus the mean index
        // times sumV, the denominator N(N+1)(N+2)/12. Samples 1, 3, 5 give N = 2 and 13 - 9 = 4
        // over 2, so 2 per sample, or 2000 per second at an interval of 0.001 s.
        const double N = double(m_n - 1);
        const double numerator = (m_sumIV - ((N + 1) * N * 0.5 * m_sumV) / (N + 1)) * m_ratio;
        const double denominator = ((N / 12 + 0.25) * N + 1.0 / 6) * N;
        return SetResultDouble(numerator / denominator / interval);
      }
      case Maximum_Slope: return SetResultDouble(m_maxDiff * m_ratio / interval);
      case Minimum_Slope: return SetResultDouble(m_minDiff * m_ratio / interval);
      default: return E_FAIL;
    }
  }

 private:
  Kind m_kind;
  HRESULT m_gatherStatus = E_FAIL;
  LONGLONG m_n = 0;
  double m_sumIV = 0, m_sumV = 0, m_maxDiff = kLowest, m_minDiff = kHighest;
  LONGLONG m_maxAt = -1, m_minAt = -1;
  ULONGLONG m_firstSample = 0;
};

// No answer is kept between calculations: each Compute calls Locate to find the recording and the
// record number, then asks the recording directly.
class BlockInfoBase final : public DataPadFuncBase {
 public:
  // The block information functions, by their class names.
  enum Kind {
    BlockRange,
    SampleInterval,
    SamplingRate,
    BlockNumber,
    BlockDuration,
    SamplesInBlock,
    BlockStartTime,
    BlockStartDate
  };
  BlockInfoBase(const DataPadFuncClass *cls, IAutoTrevoDoc *host, LONG channel, Kind kind,
                const FunctionTraits &traits)
      : DataPadFuncBase(cls, host, channel, traits), m_kind(kind) {}

 protected:
  // S_OK when located; S_FALSE when the result is "Discontinuous".
  HRESULT Locate() {
    m_located = false;
    if (!m_hasSelection) return E_FAIL;
    if (StartRecord() != EndRecord()) {
      const HRESULT hr = SetResultText(DiscontinuousText());
      return FAILED(hr) ? hr : S_FALSE;
    }
    // Emptied first, since GetSourceData below writes straight into the raw pointer and an earlier
    // reference would be lost.
    m_block.Release();
    if (m_selectionKey.source == VEKIds::DataSpacePages) {
      CComPtr<IZELPageData> page;
      if (FAILED(m_data->QueryInterface(IID_IZELPageData, reinterpret_cast<void **>(&page.p))) ||
          !page)
        return E_FAIL;
      page->GetSourceData(&m_block.p);
      LONG record = -1;
      // For pages the start record is a page number, and here it goes into the low half with the
      // high half all ones: page 3 gives 0xFFFFFFFF00000003.
      const ULONGLONG wholePage = (ULONGLONG(0xFFFFFFFF) << 32) | StartRecord();
      if (FAILED(page->GetSourceRecord(wholePage, &record)) || record < 0) return E_FAIL;
      m_record = DWORD(record);
    } else {
      m_block = m_data;
      m_record = StartRecord();
    }
    m_located = true;
    return S_OK;
  }

  HRESULT Compute() override {
    const HRESULT located = Locate();
    if (located == S_FALSE) return S_OK;
    if (FAILED(located)) return E_FAIL;
    const DWORD channel = DWORD(m_channel);
    switch (m_kind) {
      case BlockRange: {
        if (!m_block) return E_FAIL;
        UnitConvRep *units = nullptr;
        if (FAILED(m_block->GetUnitsConversion(kKindPlain, m_record, channel, &units)) || !units)
          return E_FAIL;
        UnitScaleInfo base{};
        IZELString *unit = nullptr;
        const HRESULT hr = units->GetDefinition(&base, &unit, nullptr, nullptr);
        // The conversion is released and the string attached before the result is tested, so
        // neither is lost on the failing path.
        units->Release();
        ZEL::String name;
        name.Attach(unit);
        if (FAILED(hr)) return E_FAIL;
        m_resultUnits = name;
        // The base value a stored 32000 would have: scale 0.01 and offset 0 give 320.
        return SetResultDouble((base.offset + 32000) * base.scale);
      }
      case SampleInterval:
      case SamplingRate: {
        double seconds = 0;
        if (!m_block || FAILED(m_block->GetSampleInterval(0, m_record, channel, &seconds)))
          return E_FAIL;
        if (m_kind == SampleInterval) return SetResultDouble(seconds * 1000.0);
        const double rate = 1 / seconds;
        // Rates from about 1 up are rounded to whole numbers, 0.0003 s giving 3333; a slower rate
        // such as 0.5 for 2 s stays a fraction.
        if (rate > 0.99999) return SetResultInt(LONG(rate + 0.5));
        return SetResultDouble(rate);
      }
      case BlockNumber: return SetResultInt(LONG(m_record + 1));
      case BlockDuration: {
        LONG ticks = 0;
        double dt = 0;
        if (m_block) {
          m_block->GetRecordLength(kKindPlain, m_record, &ticks);
          m_block->GetTickInterval(0, m_record, &dt);
        }
        return SetResultDouble(double(ticks) * dt);
      }
      case SamplesInBlock: {
        LONG count = 0;
        if (!m_block || FAILED(m_block->GetNumSamples(kKindSamples, m_record, channel, &count)))
          return E_FAIL;
        return SetResultInt(count);
      }
      case BlockStartTime:
      case BlockStartDate: {
        LONG format = 0;
        if (!m_host || FAILED(m_host->GetTimeFormat(&format))) return E_FAIL;
        m_resultUnits = (DWORD(format) & 0x40000000) ? ZEL::String(u"UT") : ZEL::String();
        // m_record numbers the source recording's records even for a page selection, so the
        // default key is passed and not m_selectionKey.
        return FormatTimeAt(SelectionDataKey{}, PositionOf(m_record, 0),
                            m_kind == BlockStartTime ? kTimeFlags : kDateFlags,
                            (DWORD(format) & 0x40000000) | 3);
      }
    }
    return E_FAIL;
  }

 private:
  Kind m_kind;
  bool m_located = false;
  DWORD m_record = 0;
  CComPtr<IRecordData> m_block;
};

}  // namespace

// The function id picks the class, the kind and the traits; an id that is not listed gives null.
// The ids do not follow the order of the kinds, and none is shared with MakeStatisticsFunction.
DataPadFuncBase *MakeSlopeOrBlockFunction(const DataPadFuncClass *cls, IAutoTrevoDoc *host,
                                          LONG channel) {
  FunctionTraits slope;
  slope.unitsSuffix = u"/s";
  FunctionTraits time;
  time.relativeToMarker = time.markerAnyChannel = true;
  time.generalFormat = true;
  FunctionTraits plain;
  auto fixed = [](const char16_t *units) {
    FunctionTraits t;
    t.units = UnitsAnswer::kFixed;
    t.fixedUnits = units;
    return t;
  };
  FunctionTraits none;
  none.units = UnitsAnswer::kNone;
  none.generalFormat = true;
  FunctionTraits general;
  general.generalFormat = true;
  using S = SlopeBase;
  using B = BlockInfoBase;
  switch (cls->FunctionId()) {
    case 22: return new S(cls, host, channel, S::Average_Slope, slope);
    case 23: return new S(cls, host, channel, S::Maximum_Slope, slope);
    case 24: return new S(cls, host, channel, S::Time_at_Max_Slope, time);
    case 25: return new S(cls, host, channel, S::Minimum_Slope, slope);
    case 26: return new S(cls, host, channel, S::Time_at_Min_Slope, time);
    case 30: return new B(cls, host, channel, B::BlockRange, plain);
    case 31: return new B(cls, host, channel, B::SampleInterval, fixed(u"ms"));
    case 35: return new B(cls, host, channel, B::SamplingRate, fixed(u"/s"));
    case 32: return new B(cls, host, channel, B::BlockNumber, none);
    case 33: return new B(cls, host, channel, B::BlockDuration, fixed(u"s"));
    case 36: return new B(cls, host, channel, B::SamplesInBlock, none);
    case 34: return new B(cls, host, channel, B::BlockStartTime, general);
    case 37: return new B(cls, host, channel, B::BlockStartDate, general);
    default: return nullptr;
  }
}

}  // namespace datapad
