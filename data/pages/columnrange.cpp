/*
 * Turns a stream of values into vertical segments, one per screen column, while keeping a
 * fractional position so that columns may span a non-integer number of values. Next advances the
 * position by one column, pulls values through a buffer that Refill loads from the source, and
 * lets Take fold them into a running smallest and largest. Skip moves the same position and
 * counters without looking at values. Position, values taken, buffer cursor and running range must
 * stay in step, because a column can be left half read between calls.
 */
#include "data/pages/columnrange.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

#include "platform/base/saturate.h"
#include "data/enums/enumunknown.h"

namespace EnumPolyLineEx {

namespace {

constexpr LONG kTop = 16000;

// An exponent with all bits set marks an infinity or a NaN.
bool Finite(float v) { return (std::bit_cast<uint32_t>(v) & 0x7F800000u) != 0x7F800000u; }

LONG ColumnY(double v, double scale, double offset) {
  const double y = (v + offset) * scale;
  // The negated comparisons send a NaN to kTop and limit the range before the cast, since
  // converting an out-of-range double to LONG is undefined.
  if (!(y < kTop)) return kTop;
  if (!(y > -kTop)) return -kTop;
  return LONG(y);
}

}  // namespace

template <class T, class Traits>
class EnumRangeT final : public EnumCommon::SimpleUnknown<EnumRangeT<T, Traits>, IPolyLineEnumEx> {
 public:
  using Source = typename Traits::Source;
  static constexpr ULONG kRun = 128;

  EnumRangeT(Source *source, double samplesPerColumn, const double *transform, LONG drawFlags)
      : m_flags(drawFlags),
        m_perColumn(samplesPerColumn),
        m_perColumnKept(samplesPerColumn),
        m_source(source) {
    // The source is used without a null check; MakeColumnRangeEnum has already refused null.
    m_source->AddRef();
    if (transform) {
      m_scale = transform[0];
      m_offset = transform[1];
    }
  }
  EnumRangeT(const EnumRangeT &other)
      : EnumCommon::SimpleUnknown<EnumRangeT<T, Traits>, IPolyLineEnumEx>(other),
        m_flags(other.m_flags),
        m_position(other.m_position),
        m_perColumn(other.m_perColumn),
        m_perColumnKept(other.m_perColumnKept),
        m_scale(other.m_scale),
        m_offset(other.m_offset),
        m_low(other.m_low),
        m_high(other.m_high),
        m_cursor(other.m_cursor),
        m_end(other.m_end),
        m_taken(other.m_taken),
        m_status(other.m_status) {
    // The copy needs a source of its own, or reading one enumerator would move the other. If
    // cloning fails m_source stays null: buffered values can still be read, after which Refill
    // reports E_FAIL.
    IEnumExBase *clone = nullptr;
    if (other.m_source && SUCCEEDED(other.m_source->Clone(&clone)) && clone)
      m_source = static_cast<Source *>(clone);
    // Just the unread part is copied, at the same indices, to match the copied cursor and end.
    std::copy(other.m_buffer + m_cursor, other.m_buffer + m_end, m_buffer + m_cursor);
  }
  EnumRangeT &operator=(const EnumRangeT &) = delete;
  ~EnumRangeT() override {
    if (m_source) m_source->Release();
  }

  STDMETHODIMP Next(LONG first, ULONG count, ULONG capacity, POINT *points, ULONG *written,
                    ULONG *consumed) override {
    if (written) *written = 0;
    if (consumed) *consumed = 0;
    if (count && !points) return E_POINTER;
    ULONG n = 0, done = 0;
    LONG m = first;
    // A column may write two points, so it is started only when both fit.
    while (done < count && n + 2 <= capacity) {
      // At 2.5 values per column the position runs 2.5, 5, 7.5 and the limits 3, 5, 8, so the
      // columns take 3, 2 and 3 values.
      m_position += m_perColumn;
      // A NaN position takes nothing more.
      const LONGLONG limit = qv::SaturatingCast<LONGLONG>(std::ceil(m_position), m_taken);
      bool ended = false;
      while (m_taken < limit) {
        if (m_cursor == m_end && !Refill()) {
          ended = true;
          break;
        }
        const ULONG run = ULONG(std::min<LONGLONG>(limit - m_taken, LONGLONG(m_end - m_cursor)));
        Take(m_buffer + m_cursor, run);
        m_cursor += run;
        m_taken += run;
      }
      // S_OK with no values means that more may follow. m_low, m_high and m_taken are kept, so the
      // next call carries on with the values already folded in.
      if (ended && m_status == S_OK) {
        // The values read so far end inside this column: it is redone by the next call.
        m_position -= m_perColumn;
        break;
      }
      // The source ended before giving this column a value, so no column is counted. If it had
      // given some, the shortened column is drawn below as the last one.
      if (ended && m_low == FLT_MAX && m_high == -FLT_MAX) {
        m_position -= m_perColumn;
        break;
      }
      if (!Finite(m_low) || !Finite(m_high)) {
        // A gap: no points.
      } else {
        float low = m_low, high = m_high;
        // A negative scale flips the order, so swapping keeps the first point at the smaller y and
        // the extra pixel lengthens the segment. Equal values of y 5 give 5 and 6.
        if (m_scale < 0) std::swap(low, high);
        points[n++] = POINT{m, ColumnY(low, m_scale, m_offset)};
        points[n++] = POINT{m, ColumnY(high, m_scale, m_offset) + (m_flags >= 0 ? 1 : 0)};
      }
      m_low = FLT_MAX;
      m_high = -FLT_MAX;
      ++m;
      ++done;
      if (ended) break;
    }
    if (written) *written = n;
    if (consumed) *consumed = done;
    // While buffered values remain the result is S_OK, even if the source has already reported its
    // end.
    return done == count || m_cursor < m_end ? S_OK : m_status;
  }

  STDMETHODIMP Skip(LONGLONG columns, LONGLONG *moved) override {
    if (moved) *moved = 0;
    if (columns < 0) return E_FAIL;
    m_low = FLT_MAX;
    m_high = -FLT_MAX;
    m_position += double(columns) * m_perColumn;
    const LONGLONG target = qv::SaturatingCast<LONGLONG>(std::ceil(m_position), m_taken);
    LONGLONG want = target - m_taken;
    const LONGLONG from = m_taken;
    // Buffered values are used up before the source is moved, as the source already stands behind
    // them. A half-read column can make want negative, which must not move the cursor back.
    const ULONG buffered = ULONG(std::min<LONGLONG>(std::max<LONGLONG>(want, 0), m_end - m_cursor));
    m_cursor += buffered;
    m_taken += buffered;
    want -= buffered;
    HRESULT hr = S_OK;
    if (want > 0 && !m_source) return E_FAIL;
    if (want > 0) {
      LONG skipped = 0;
      hr = m_source->Skip(LONG(std::min<LONGLONG>(want, 0x7FFFFFFF)), &skipped);
      m_taken += skipped;
      if (skipped < want) {
        m_status = hr;
        // After a short move the position is set to the values really passed. At 2.5 per column,
        // Skip(4) wants 10; if 5 were passed, moved is 2.
        m_position = double(m_taken);
        if (moved) *moved = qv::SaturatingCast<LONGLONG>(double(m_taken - from) / m_perColumn, 0);
        return hr == S_OK ? S_FALSE : hr;
      }
    }
    if (moved) *moved = columns;
    return S_OK;
  }

  STDMETHODIMP Clone(IPolyLineEnumEx **clone) override {
    if (!clone) return E_POINTER;
    *clone = new EnumRangeT(*this);
    return S_OK;
  }
  STDMETHODIMP GetPosition(LONGLONG *position) override {
    // m_position counts values, so it is divided back into columns: 7.5 / 2.5 = 3.
    if (!position) return E_POINTER;
    *position = qv::SaturatingRound<LONGLONG>(m_position / m_perColumnKept, 0);
    return S_OK;
  }
  STDMETHODIMP HasData(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetLastValue(DWORD, double *, double *) override { return E_NOTIMPL; }
  // The range is ignored; callers get success and a first x of 0.
  STDMETHODIMP SetTickRange(DWORD, double, LONG, LONG, LONGLONG *firstX) override {
    if (firstX) *firstX = 0;
    return S_OK;
  }

 private:
  bool Refill() {
    m_cursor = m_end = 0;
    if (!m_source) {
      m_status = E_FAIL;
      return false;
    }
    ULONG got = 0;
    m_status = m_source->Next(kRun, m_buffer, &got);
    m_cursor = 0;
    // The reported count is capped at the buffer size, so the cursor cannot run past the array.
    m_end = std::min(got, kRun);
    return m_end != 0;
  }
  // Takes values into the column's smallest and largest; a NaN makes the smallest NaN.
  void Take(const T *v, ULONG run) {
    float low = m_low, high = m_high;
    // Comparisons with a NaN are false and would drop it silently, so a flag records it. Starting
    // from m_low carries a NaN over from an earlier run of the same column.
    bool nan = std::isnan(low);
    for (ULONG i = 0; i < run; ++i) {
      const float x = v[i];
      low = x < low ? x : low;
      high = x > high ? x : high;
      nan |= x != x;
    }
    m_low = nan ? std::bit_cast<float>(0x7FC00000u) : low;
    m_high = high;
  }

  LONG m_flags;
  double m_position = 0.0;
  double m_perColumn;
  double m_perColumnKept;
  double m_scale = 1.0;
  double m_offset = 0.0;
  // FLT_MAX here with -FLT_MAX in m_high means that the column has no value yet.
  float m_low = FLT_MAX;
  float m_high = -FLT_MAX;
  Source *m_source = nullptr;
  T m_buffer[kRun] = {};
  ULONG m_cursor = 0;
  ULONG m_end = 0;
  // Values taken or skipped since the start, excluding those still waiting in the buffer.
  LONGLONG m_taken = 0;
  HRESULT m_status = S_OK;
};

HRESULT MakeColumnRangeEnum(IEnumFloatEx *values, double samplesPerColumn, const double *transform,
                            LONG drawFlags, IPolyLineEnumEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Below 1, some columns would get no value: at 0.5 the first two limits are both 1.
  if (!values || !std::isfinite(samplesPerColumn) || samplesPerColumn < 1.0) return E_INVALIDARG;
  *out =
      new EnumRangeT<float, ZEL::EnumTraits<float>>(values, samplesPerColumn, transform, drawFlags);
  return S_OK;
}

}  // namespace EnumPolyLineEx
