// The statistics functions, the integrals and the gathering they share.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "analysis/datapad/datapadfuncbase.h"
#include "data/blocks/enuminterfaces.h"
#include "data/recording/datainterfaces.h"
#include "platform/kernel/memory.h"

namespace datapad {

namespace {

constexpr double kLowest = -1.7976931348623157e308;
constexpr double kHighest = 1.7976931348623157e308;

// The ticks of a record inside the selection [start, end) (end tick already raised for an
// active point).
LONGLONG TicksInside(DWORD r, DWORD first, DWORD last, LONG startTick, LONG endTick,
                     LONG length) {
  // For records of 1000 ticks, a selection from 0:400 to 2:300 counts 600, 1000 and 300, together
  // 1900.
  const LONGLONG from = r == first ? startTick : 0;
  const LONGLONG to = r == last ? std::min<LONGLONG>(endTick, length) : length;
  return std::max<LONGLONG>(0, to - from);
}

// The sums of one pass over the selection, kept between calculations.
class BaseForMostGenStats : public DataPadFuncBase {
 public:
  using DataPadFuncBase::DataPadFuncBase;

 protected:
  // Reads again when due; S_OK when the sums are valid.
  HRESULT Gather();

  // Held without the marker and m_ratio, which the Compute methods apply afterwards, so one pass
  // serves any marker position.
  double m_sum = 0, m_sumSq = 0, m_max = kLowest, m_min = kHighest, m_area = 0, m_duration = 0;
  ULONGLONG m_maxPosition = 0, m_minPosition = 0;
  LONGLONG m_n = 0;
  bool m_gathered = false, m_missingRecord = false, m_multipleUnits = false;
};

// Copies one GatherStats pass into the members the derived classes compute from. They must call it
// first and stop on failure, because the members may then hold the sums of an aborted or empty
// pass.
HRESULT BaseForMostGenStats::Gather() {
  if (ReadingDue()) {
    m_gathered = false;
    if (!m_hasSelection) return E_FAIL;
    Gathering g;
    GatherStats(false, &g);
    m_sum = g.sum;
    m_sumSq = g.sumSq;
    m_max = g.max;
    m_min = g.min;
    m_area = g.area;
    m_duration = g.duration;
    m_maxPosition = g.maxPosition;
    m_minPosition = g.minPosition;
    m_n = g.n;
    m_missingRecord = g.missingRecord;
    m_multipleUnits = g.multipleUnits;
    // An aborted pass, one without samples and one that did not meet the channel all count as
    // failures, also for later calls until the next reading.
    m_gathered = !g.aborted && m_n >= 1 && g.channelPresent;
  }
  if (!m_gathered) return E_FAIL;
  ComposeResultUnits();
  return S_OK;
}

// Maximum, Minimum, Maximum - Minimum, 1/3 Max + 2/3 Min, RMS.
class Extremes final : public BaseForMostGenStats {
 public:
  enum Kind { kMax, kMin, kRange, kThird, kRms };
  Extremes(const DataPadFuncClass *cls, IAutoTrevoDoc *host, LONG channel, Kind kind,
           const FunctionTraits &traits)
      : BaseForMostGenStats(cls, host, channel, traits), m_kind(kind) {}

 protected:
  HRESULT Compute() override {
    if (FAILED(Gather())) return E_FAIL;
    if (m_multipleUnits) return SetResultText(MultipleUnitsText());
    double m = 0;
    // The marker cancels out in a difference: (max - m) - (min - m) is max - min, so the range
    // works without one.
    if (m_kind != kRange && FAILED(MarkerValue(&m))) return E_FAIL;
    switch (m_kind) {
      case kMax: return SetResultDouble((m_max - m) * m_ratio);
      case kMin: return SetResultDouble((m_min - m) * m_ratio);
      case kRange: return SetResultDouble((m_max - m_min) * m_ratio);
      case kThird: return SetResultDouble(((m_min + m_min + m_max) / 3 - m) * m_ratio);
      case kRms: {
        if (m_n <= 0) return E_FAIL;
        const double n = double(m_n);
        // The mean of (x - m) squared, expanded so that the sums suffice. Samples 1 and 3 with m =
        // 1 give (10 - 8 + 2) / 2 = 2, a root of about 1.414.
        const double q = (m_sumSq - 2 * m * m_sum + m * m * n) / n;
        // Rounding can push a value near 0 below it, and the root of that would be NaN.
        return SetResultDouble(q > 0 ? std::sqrt(q) * m_ratio : 0.0);
      }
    }
    return E_FAIL;
  }

 private:
  Kind m_kind;
};

// Time at Maximum, Time at Minimum.
class TimeAtExtreme final : public BaseForMostGenStats {
 public:
  TimeAtExtreme(const DataPadFuncClass *cls, IAutoTrevoDoc *host, LONG channel, bool maximum,
                const FunctionTraits &traits)
      : BaseForMostGenStats(cls, host, channel, traits), m_maximum(maximum) {}

 protected:
  HRESULT Compute() override {
    if (FAILED(Gather())) return E_FAIL;
    if (m_multipleUnits) return SetResultText(MultipleUnitsText());
    // SetTimeUnits gets the address and can replace the 2, so the call must come before
    // FormatTimeAt uses the value.
    LONG format = 2;
    SetTimeUnits(&format);
    const DWORD flags = kTimeFlags | (MarkerApplies() ? kRelativeToMarkerFlag : 0);
    return FormatTimeAt(m_selectionKey, m_maximum ? m_maxPosition : m_minPosition, flags,
                        DWORD(format));
  }

 private:
  bool m_maximum;
};

// Standard Deviation and Standard Error.
class StandardDeviation final : public BaseForMostGenStats {
 public:
  StandardDeviation(const DataPadFuncClass *cls, IAutoTrevoDoc *host, LONG channel, bool error,
                    const FunctionTraits &traits)
      : BaseForMostGenStats(cls, host, channel, traits), m_error(error) {}

 protected:
  HRESULT Compute() override {
    if (FAILED(Gather())) return E_FAIL;
    if (m_multipleUnits) return SetResultText(MultipleUnitsText());
    if (m_n <= 0) return E_FAIL;
    const double n = double(m_n);
    double s = 0;
    // One sample has no spread and n - 1 would be 0, so the result stays 0.
    if (m_n > 1) {
      // Samples 2, 4, 6 give (56 - 144 / 3) / 2 = 4, so a deviation of 2 and an error of 2 /
      // sqrt(3), about 1.155. The marker plays no part, as shifting all samples leaves the spread
      // the same.
      const double var = (m_sumSq - m_sum * m_sum / n) / (n - 1);
      if (var > 0) s = std::sqrt(var) * m_ratio;
    }
    return SetResultDouble(m_error ? s / std::sqrt(n) : s);
  }

 private:
  bool m_error;
};

// The four integrals.
class IntegralBase final : public BaseForMostGenStats {
 public:
  enum Kind { kPlain, kFromMinimum, kFromStart, kFromBaseline };
  IntegralBase(const DataPadFuncClass *cls, IAutoTrevoDoc *host, LONG channel, Kind kind,
                   const FunctionTraits &traits)
      : BaseForMostGenStats(cls, host, channel, traits), m_kind(kind) {}

 protected:
  HRESULT Compute() override {
    if (FAILED(Gather())) return E_FAIL;
    // The order of the two tests decides the text: with a missing record and mixed units at once,
    // the plain integral says discontinuous, the other three say multiple units.
    if (m_kind == kPlain) {
      if (m_missingRecord) return SetResultText(DiscontinuousText());
      if (m_multipleUnits) return SetResultText(MultipleUnitsText());
      double m = 0;
      if (FAILED(MarkerValue(&m))) return E_FAIL;
      return SetResultDouble((m_area - m * m_duration) * m_ratio);
    }
    if (m_multipleUnits) return SetResultText(MultipleUnitsText());
    if (m_missingRecord) return SetResultText(DiscontinuousText());
    if (m_kind == kFromMinimum) return SetResultDouble((m_area - m_duration * m_min) * m_ratio);
    double startValue = 0;
    if (DataValueAt(m_start, m_channel, &startValue) != S_OK) return E_FAIL;
    if (m_kind == kFromStart) return SetResultDouble((m_area - startValue * m_duration) * m_ratio);
    ULONGLONG end = m_end;
    // The end is exclusive, so the last value inside sits one tick earlier: 1:500 is read at
    // 1:499. At tick 0 there is no earlier tick in the record, and for a point the end is the
    // point itself.
    if (!IsActivePoint() && TickOf(end) > 0) end = PositionOf(RecordOf(end), TickOf(end) - 1);
    double endValue = 0;
    if (DataValueAt(end, m_channel, &endValue) != S_OK) return E_FAIL;
    // The baseline is the straight line between both values, and its area is their mean times the
    // duration: 1 and 3 over 2 s take away 4.
    return SetResultDouble((m_area - (startValue + endValue) / 2 * m_duration) * m_ratio);
  }

 private:
  Kind m_kind;
};

// Mean and Median: passes of their own.
class MeanOrMedian final : public DataPadFuncBase {
 public:
  MeanOrMedian(const DataPadFuncClass *cls, IAutoTrevoDoc *host, LONG channel, bool median,
               const FunctionTraits &traits)
      : DataPadFuncBase(cls, host, channel, traits), m_median(median) {}

 protected:
  HRESULT Compute() override {
    if (ReadingDue()) {
      // A reading that fails or finds nothing leaves m_computed down, and the calls after it fail
      // below rather than show the old value.
      m_computed = m_multipleUnits = false;
      if (!m_hasSelection) return E_FAIL;
      if (IsActivePoint()) {
        if (DataValueAt(m_start, m_channel, &m_value) != S_OK) return E_FAIL;
        // No pass runs for a point, so the units have to be loaded here before ComposeResultUnits.
        LoadUnits(StartRecord());
        m_computed = true;
      } else {
        const HRESULT hr = m_median ? ReadMedian() : ReadMean();
        if (hr != S_OK) return hr;
      }
    }
    // A marker move keeps "Multiple Units" in place.
    if (m_multipleUnits) return SetResultText(MultipleUnitsText());
    if (!m_computed) return E_FAIL;
    ComposeResultUnits();
    double m = 0;
    if (FAILED(MarkerValue(&m))) return E_FAIL;
    // The marker is applied to the kept value, so a moved marker needs no new pass.
    return SetResultDouble((m_value - m) * m_ratio);
  }

 private:
  // Visits the records of the selection that have the channel, loading the units at the
  // first; false when a later record's units differ (the result is then "Multiple Units").
  template <class F>
  bool EachRecord(F &&visit) {
    // -1 means no record has set the units yet; the first with the channel does, and later ones
    // are compared with it.
    m_unitsRecord = -1;
    LONG endTick = TickOf(m_end);
    const DWORD first = StartRecord(), last = EndRecord();
    for (DWORD r = first; r <= last && !AbortRequested(); ++r) {
      if (!HasChannel(r)) continue;
      if (m_unitsRecord < 0) {
        LoadUnits(r);
      } else if (!SameUnits(r, DWORD(m_unitsRecord), m_channel)) {
        m_multipleUnits = true;
        return false;
      }
      visit(r, r == first ? TickOf(m_start) : 0, r == last ? endTick : kEndOfRecordTick);
    }
    return true;
  }

  template <class F>
  void ReadRecord(DWORD r, LONG startTick, LONG endTick, F &&take) {
    double pair[2];
    UnitsRange(kKindUnprefixed, r, pair);
    CComPtr<IEnumFloatEx> values;
    // The scaling pair goes into the enumerator, so take gets converted values, in as many batches
    // as the reader delivers.
    MakeDataRangeEnum(kKindPlain, m_channel, PositionOf(r, startTick), endTick, pair, &values.p);
    RangeReader reader(values, &m_abort);
    const float *batch = nullptr;
    for (ULONG got; (got = reader.Next(&batch)) != 0;) take(batch, got);
  }

  // Mean's reading ends at the first record whose units differ.
  HRESULT ReadMean() {
    Gathering g;
    GatherStats(true, &g);
    if (g.multipleUnits) {
      m_multipleUnits = true;
      return SetResultText(MultipleUnitsText());
    }
    // Otherwise m_computed stays false, and Compute turns that into a failure although this
    // returns S_OK.
    if (g.n != 0 && !g.aborted) {
      m_value = g.sum / double(g.n);
      m_computed = g.channelPresent;
    }
    return S_OK;
  }

  HRESULT ReadMedian() {
    // Counting pass.
    const DWORD first = StartRecord(), last = EndRecord();
    // Counted in ticks without reading a value, so that the whole buffer can be reserved at once.
    LONGLONG total = 0;
    for (DWORD r = first; r <= last; ++r)
      if (HasChannel(r))
        total += TicksInside(r, first, last, TickOf(m_start), TickOf(m_end), RecordLength(r));
    std::vector<float> values;
    try {
      // More values than the machine's memory holds are refused before any allocation: an
      // allocator may not fail a request it cannot meet but end the process instead.
      MEMORYSTATUSEX memory{};
      memory.dwLength = sizeof memory;
      // With 8 GiB of memory the limit is 2147483648 floats of 4 bytes; when the query fails, only
      // the vector's own limit holds.
      ULONGLONG room = values.max_size();
      if (GlobalMemoryStatusEx(&memory))
        room = std::min<ULONGLONG>(room, memory.ullTotalPhys / sizeof(float));
      if (total < 0 || ULONGLONG(total) > room) throw std::length_error("selection");
      values.reserve(size_t(total));
    } catch (const std::exception &) {
      // Reached by a refused count and by a reserve that throws, so both give the same text.
      SetResultText(SelectionTooLongText());
      return E_FAIL;
    }
    if (!EachRecord([&](DWORD r, LONG from, LONG to) {
          ReadRecord(r, from, to, [&](const float *v, ULONG n) {
            // The buffer never grows past what was reserved: with room for 1000 and 990 held, a
            // batch of 64 adds 10 values.
            if (values.size() + n > values.capacity()) n = ULONG(values.capacity() - values.size());
            values.insert(values.end(), v, v + n);
          });
        }))
      return SetResultText(MultipleUnitsText());
    m_value = MedianOf(values);
    m_computed = m_channelPresent;
    return S_OK;
  }

 public:
  // nth_element puts the upper middle value in place with nothing larger before it, so the values
  // are reordered but not fully sorted. 5, 1, 3 give 3; for 4, 1, 3, 2 the upper middle is 3, the
  // largest before it 2, and the result 2.5.
  static double MedianOf(std::vector<float> &values) {
    const size_t n = values.size();
    if (n == 0) return 0;
    auto mid = values.begin() + ptrdiff_t(n / 2);
    std::nth_element(values.begin(), mid, values.end());
    if (n % 2) return *mid;
    const float below = *std::max_element(values.begin(), mid);
    const float sum = below + *mid;
    return double(float(double(sum) / 2.0));
  }

 private:
  bool m_median;
  bool m_computed = false;
  bool m_multipleUnits = false;
  double m_value = 0;
};

// Number of Points: the count of the channel's samples in the selection.
class NumberOfPoints final : public DataPadFuncBase {
 public:
  using DataPadFuncBase::DataPadFuncBase;

 protected:
  HRESULT Compute() override {
    if (ReadingDue()) {
      m_known = false;
      if (!m_hasSelection) return E_FAIL;
      if (IsActivePoint()) {
        m_count = 0;
        m_integer = true;
      } else {
        const DWORD first = StartRecord(), last = EndRecord();
        double count = 0;
        for (DWORD r = first; r <= last; ++r) {
          if (!HasChannel(r)) continue;
          // The rate is a fraction of samples per tick; one that cannot be had, or has a
          // denominator of 0, counts as none.
          LONGLONG rate[2] = {0, 1};
          if (FAILED(m_data->GetSampleRate(kKindPlain, r, DWORD(m_channel), rate)) ||
              rate[1] == 0) {
            rate[0] = 0;
            rate[1] = 1;
          }
          const double perTick = double(rate[0]) / double(rate[1]);
          // At 1/10 a stretch of 1905 ticks adds 190.5, which is why the count is a double.
          count += perTick * double(TicksInside(r, first, last, TickOf(m_start), TickOf(m_end),
                                                RecordLength(r)));
        }
        m_count = count;
        m_integer = false;
      }
      m_known = true;
    }
    // Nothing it depends on changed: the previous count stays in the cell.
    if (!m_known) return E_FAIL;
    return m_integer ? SetResultInt(0) : SetResultDouble(m_count);
  }

 private:
  bool m_known = false;
  bool m_integer = false;
  double m_count = 0;
};

}  // namespace

// The class sits in the unnamed namespace, so tests come in here; the argument is a copy because
// MedianOf reorders what it is given.
double MedianOfForTest(std::vector<float> values) { return MeanOrMedian::MedianOf(values); }

// The traits must agree with Compute: the kinds that subtract MarkerValue get relativeToMarker,
// while the range, the deviation, the error and the other three integrals do not. An unlisted id
// gives null.
DataPadFuncBase *MakeStatisticsFunction(const DataPadFuncClass *cls, IAutoTrevoDoc *host,
                                        LONG channel) {
  FunctionTraits marker;
  marker.relativeToMarker = true;
  FunctionTraits time = marker;
  time.markerAnyChannel = true;
  time.generalFormat = true;
  FunctionTraits plain;
  FunctionTraits integral = plain;
  integral.unitsSuffix = u".s";
  FunctionTraits markerIntegral = integral;
  markerIntegral.relativeToMarker = true;
  FunctionTraits count;
  count.units = UnitsAnswer::kNone;
  switch (cls->FunctionId()) {
    case 0: return new MeanOrMedian(cls, host, channel, false, marker);
    case 41: return new MeanOrMedian(cls, host, channel, true, marker);
    case 1: return new StandardDeviation(cls, host, channel, false, plain);
    case 2: return new StandardDeviation(cls, host, channel, true, plain);
    case 8:
    case 15: return new NumberOfPoints(cls, host, channel, count);
    case 3: return new Extremes(cls, host, channel, Extremes::kMax, marker);
    case 5: return new Extremes(cls, host, channel, Extremes::kMin, marker);
    case 7: return new Extremes(cls, host, channel, Extremes::kRange, plain);
    case 29: return new Extremes(cls, host, channel, Extremes::kRms, marker);
    case 27: return new Extremes(cls, host, channel, Extremes::kThird, marker);
    case 4: return new TimeAtExtreme(cls, host, channel, true, time);
    case 6: return new TimeAtExtreme(cls, host, channel, false, time);
    case 9: return new IntegralBase(cls, host, channel, IntegralBase::kPlain, markerIntegral);
    case 10: return new IntegralBase(cls, host, channel, IntegralBase::kFromMinimum, integral);
    case 11: return new IntegralBase(cls, host, channel, IntegralBase::kFromStart, integral);
    case 28:
      return new IntegralBase(cls, host, channel, IntegralBase::kFromBaseline, integral);
    default: return nullptr;
  }
}

}  // namespace datapad
