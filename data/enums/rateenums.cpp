/*
 * Turns a float sample enumerator into one that delivers one value per tick. Next aligns the
 * source with the current tick, then alternates between taking a sample once the tick reaches
 * m_nextEdge and writing the run of ticks up to the following edge. The step and linear forms
 * share this loop and differ in how a run is filled. Skip moves the tick position and the source
 * together, or clears m_state and leaves the alignment to the next call of Next. Of the two
 * makers, one fills a new pointer and the other replaces the source in its slot.
 */
#include "data/enums/rateenums.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "data/enums/blockwalk.h"
#include "data/enums/bufferedreader.h"
#include "data/enums/enumunknown.h"

namespace RateEnums {

namespace {

using TrevoBlockData::TruncateTo;

constexpr LONG kNoEnd = 0x7FFFFFFF;
constexpr uint32_t kLookAhead = 8;

template <bool Linear>
class Interpolator final : public EnumCommon::SimpleUnknown<Interpolator<Linear>, IEnumFloatEx> {
 public:
  Interpolator(IEnumFloatEx *source, LONG first, LONG end, double u, double phi)
      : m_u(u), m_phi(phi), m_end(end), m_position(first) {
    m_reader.Attach(source);
    m_reader.SetRefillSize(kLookAhead);
  }
  Interpolator(const Interpolator &other)
      : Interpolator::SimpleUnknown(other),
        m_nextEdge(other.m_nextEdge),
        m_u(other.m_u),
        m_phi(other.m_phi),
        m_slope(other.m_slope),
        m_end(other.m_end),
        m_position(other.m_position),
        m_reader(other.m_reader),
        m_held(other.m_held),
        m_value(other.m_value),
        m_state(other.m_state) {}

  STDMETHODIMP Clone(IEnumExBase **clone) override {
    if (!clone) return E_POINTER;
    *clone = new Interpolator(*this);
    return S_OK;
  }
  STDMETHODIMP GetPosition(LONG *position) override {
    if (!position) return E_POINTER;
    *position = m_position;
    return S_OK;
  }
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    // Ticks before the next edge are served from the sample already taken, so there is data even
    // when the source has nothing unread.
    if (m_nextEdge > double(m_position) || m_reader.HasUnread()) {
      if (has) *has = VARIANT_TRUE;
      return S_OK;
    }
    if (has) *has = m_reader.Status() == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
    return m_reader.Status();
  }
  STDMETHODIMP GetRate(EnumRate *rate) override {
    if (!rate) return E_POINTER;
    *rate = EnumRate{1, 1, 0.0};
    return S_OK;
  }

  STDMETHODIMP Next(ULONG count, float *values, ULONG *written) override {
    if (written) *written = 0;
    if (count && !values) return E_POINTER;
    LONGLONG limit = count;
    bool cut = false;
    // The sum is formed in 64 bits because a position near the LONG maximum would overflow. With
    // end 100, position 90 and count 20 the limit is 10, and reaching it returns S_FALSE.
    if (m_end != kNoEnd && LONGLONG(m_position) + LONGLONG(count) > m_end) {
      limit = std::max<LONGLONG>(0, LONGLONG(m_end) - m_position);
      cut = true;
    }
    // State 0 means the source is not aligned with m_position. The sample under the tick is found
    // by inverting the edge formula: with u = 4 and phi = 0, tick 10 lies in sample 2, whose edge
    // is tick 8.
    if (m_state == 0) {
      const LONG t = TruncateTo<LONG>(double(m_position) / m_u + m_phi);
      m_reader.Skip(t - m_reader.SamplePosition(), nullptr);
      m_state = 3;
      m_nextEdge = (double(m_reader.SamplePosition()) - m_phi) * m_u;
    }
    if (m_reader.Count() == 0) m_reader.Refill();
    LONGLONG done = 0;
    const LONGLONG stop = LONGLONG(m_position) + limit;
    while (m_position < stop) {
      // Ticks are whole numbers, so a sample beginning at tick 2.5 first shows at tick 3.
      if (double(m_position) >= std::ceil(m_nextEdge)) {
        if (m_reader.Count() == 0 || !m_reader.HasUnread()) {
          if (written) *written = ULONG(done);
          if (done == LONGLONG(count) || m_reader.HasUnread()) return S_OK;
          return m_reader.Status();
        }
        const float taken = m_reader.Take();
        m_nextEdge = (double(m_reader.SamplePosition()) - m_phi) * m_u;
        if constexpr (Linear) {
          // Without a following sample the target is the sample itself, which makes the slope zero
          // and holds the value.
          const float to = m_reader.HasUnread() ? m_reader.Peek() : taken;
          // The ramp spans the ticks left until the next edge. From 1 to 3 over d = 4 the slope is
          // 0.5 and the ticks get 1, 1.5, 2 and 2.5.
          const double d = std::ceil(m_nextEdge) - double(m_position);
          m_slope = double((to - taken) / float(d));
          m_value = double(to) - d * m_slope;
        } else {
          m_held = taken;
        }
      }
      const LONGLONG runEnd = std::min<LONGLONG>(TruncateTo<LONGLONG>(std::ceil(m_nextEdge)), stop);
      // A sample that covers no whole tick is passed over. With u = 0.5 and phi = 0, tick 1 takes
      // sample 1, whose end is also tick 1, then goes on to sample 2.
      if (runEnd <= m_position) continue;
      float *out = values + done;
      const LONGLONG n = runEnd - m_position;
      if constexpr (Linear) {
        double v = m_value;
        for (LONGLONG i = 0; i < n; ++i, v += m_slope) out[i] = float(v);
        // Saved so that a ramp cut off by count continues in the next call.
        m_value = v;
      } else {
        std::fill(out, out + n, m_held);
      }
      done += n;
      m_position = LONG(runEnd);
    }
    if (written) *written = ULONG(done);
    return (cut && done < LONGLONG(count)) ? S_FALSE : S_OK;
  }

  STDMETHODIMP Skip(LONG n, LONG *skipped) override {
    const LONG old = m_position;
    const LONG target = LONG(std::max<LONGLONG>(0, LONGLONG(m_position) + n));
    HRESULT hr = S_FALSE;
    m_position = target;
    if (n > 0) {
      bool clamped = false;
      if (m_end != kNoEnd && m_end < m_position) {
        m_position = m_end;
        clamped = true;
      }
      // A forward skip moves the source at once, since only the source can tell whether enough
      // samples exist.
      const LONG h = TruncateTo<LONG>(double(m_position) / m_u + m_phi);
      LONG moved = 0;
      const LONG want = h - m_reader.SamplePosition();
      hr = m_reader.Skip(want, &moved);
      if (moved == want) {
        m_nextEdge = (double(h) - m_phi) * m_u;
        m_state = 3;
      } else {
        // The source stopped short. The position is worked back from the sample it reached, and
        // state 0 makes Next align again.
        const LONG m = m_reader.SamplePosition();
        m_position = TruncateTo<LONG>((double(m) + 1 - m_phi) * m_u);
        m_state = 0;
      }
      if (clamped) hr = S_FALSE;
    } else {
      // Moving back, or by zero, touches no source sample here; Next does the seek.
      m_state = 0;
    }
    const LONG moved = m_position - old;
    if (skipped) *skipped = moved;
    return moved == n ? S_OK : hr;
  }

 private:
  double m_nextEdge = 0;
  double m_u;
  double m_phi;
  double m_slope = 0.0;
  LONG m_end;
  LONG m_position;
  BufferedFloatEnumerator m_reader;
  float m_held = 0.0f;
  double m_value = 0.0;  // linear: the next value of the ramp
  LONG m_state = 0;
};

template <bool Linear>
HRESULT Make(IEnumFloatEx *source, LONG first, LONG end, double u, double phi, IEnumFloatEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The negated comparison also refuses NaN, which u <= 0 would let through.
  if (!source || !(u > 0) || !std::isfinite(u)) return E_INVALIDARG;
  *out = new Interpolator<Linear>(source, first, end, u, phi);
  return S_OK;
}

}  // namespace

HRESULT MakeStepInterpolator(IEnumFloatEx *source, LONG firstTick, LONG endTick,
                             double ticksPerSample, double offset, IEnumFloatEx **out) {
  return Make<false>(source, firstTick, endTick, ticksPerSample, offset, out);
}

HRESULT MakeLinearInterpolator(IEnumFloatEx **slot, LONG firstTick, LONG endTick,
                               double ticksPerSample, double offset) {
  if (!slot || !*slot) return E_POINTER;
  IEnumFloatEx *made = nullptr;
  const HRESULT hr = Make<true>(*slot, firstTick, endTick, ticksPerSample, offset, &made);
  // On failure the slot keeps its enumerator and its reference. The old one is released only after
  // the new interpolator has attached to it.
  if (FAILED(hr)) return hr;
  (*slot)->Release();
  *slot = made;
  return S_OK;
}

}  // namespace RateEnums
