/*
 * Turns float samples into per-pixel values by holding each sample until the pixel edge where the
 * next one starts. The factory reduces the ratios to pixels per sample and picks an output policy;
 * one class template walks the pixels and the policy decides how a run of equal pixels is written.
 * Next works with a pixel position and a fractional edge: at the edge it takes a sample from the
 * buffered reader, then fills up to the following edge. When the position has moved without the
 * reader, m_state is 0 and Next aligns the reader before it writes.
 */
#include "data/enums/enumstep.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <boost/rational.hpp>
#include <cmath>

#include "data/enums/bufferedreader.h"
#include "data/enums/enumunknown.h"

namespace EnumPix {

namespace {

using Rational = boost::rational<int64_t>;

constexpr uint32_t kUnsetBits = 0x7F887000;
constexpr LONGLONG kNoEnd = INT64_MAX;

bool FiniteBits(float v) { return (std::bit_cast<uint32_t>(v) & 0x7F800000u) != 0x7F800000u; }

// Saturates where a plain cast would be undefined: 3e9 as LONG gives 2147483647, NaN gives 0, and
// -0.5 truncates to 0.
template <class I>
I Truncate(double v) {
  if (!(v == v)) return 0;
  if (v <= double(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (v >= double(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return I(v);
}

struct FloatPolicy {
  using Face = IEnumFloatPixEx;
  using Out = float;
  static constexpr bool kJoined = false;
  static void Fill(Out *out, LONGLONG n, float held, float &) { std::fill(out, out + n, held); }
};
struct TripleFloatPolicy {
  using Face = IEnumTripleFloatPixEx;
  using Out = TripleFloat;
  static constexpr bool kJoined = false;
  static void Fill(Out *out, LONGLONG n, float held, float &) {
    std::fill(out, out + n, TripleFloat{held, held, held});
  }
};
// Joins runs: with previous 2 and held 5 the first pixel is {2, 5, 5} and the rest are {5, 5, 5}.
// A run cut by the end of a buffer goes on with previous equal to held, so its next part starts
// flat.
struct TripleFloatContPolicy {
  using Face = IEnumTripleFloatPixEx;
  using Out = TripleFloat;
  static constexpr bool kJoined = true;
  static void Fill(Out *out, LONGLONG n, float held, float &previous) {
    if (n <= 0) return;
    if (FiniteBits(previous) && FiniteBits(held))
      out[0] = TripleFloat{std::min(previous, held), std::max(previous, held), held};
    else
      out[0] = TripleFloat{held, held, held};
    std::fill(out + 1, out + n, TripleFloat{held, held, held});
    // Stored even when held is not finite, so the run after a gap is not joined across it.
    previous = held;
  }
};

template <class Policy>
class EnumStep final : public EnumCommon::SimpleUnknown<EnumStep<Policy>, typename Policy::Face> {
  using Face = typename Policy::Face;
  using Out = typename Policy::Out;

 public:
  EnumStep(IEnumFloatEx *source, const Rational &pixelsPerTick, const Rational &pixelsPerSample,
           double samplesPerTick, double offset, LONGLONG startPixel, LONGLONG endPixel)
      : m_pixelsPerTick(pixelsPerTick),
        m_pixelsPerSample(pixelsPerSample),
        m_q(boost::rational_cast<double>(pixelsPerSample)),
        m_offset(offset),
        m_s0(offset),
        m_r(samplesPerTick),
        m_reader(source),
        m_end(endPixel) {
    Seek(startPixel);
  }
  EnumStep(const EnumStep &other)
      : EnumStep::SimpleUnknown(other),
        m_previous(other.m_previous),
        m_pixelsPerTick(other.m_pixelsPerTick),
        m_pixelsPerSample(other.m_pixelsPerSample),
        m_nextEdge(other.m_nextEdge),
        m_q(other.m_q),
        m_offset(other.m_offset),
        m_s0(other.m_s0),
        m_r(other.m_r),
        m_reader(other.m_reader),
        m_position(other.m_position),
        m_end(other.m_end),
        m_first(other.m_first),
        m_last(other.m_last),
        m_state(other.m_state),
        m_held(other.m_held) {}

  STDMETHODIMP Reset() override { return E_NOTIMPL; }
  STDMETHODIMP Clone(Face **clone) override {
    if (!clone) return E_POINTER;
    *clone = new EnumStep(*this);
    return S_OK;
  }
  STDMETHODIMP GetPosition(LONGLONG *position) override {
    if (!position) return E_POINTER;
    *position = m_position;
    return S_OK;
  }
  STDMETHODIMP GetRate(DWORD, EnumRatio *rate) override {
    if (!rate) return E_POINTER;
    *rate = EnumRatio{m_pixelsPerSample.numerator(), m_pixelsPerSample.denominator()};
    return S_OK;
  }
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    if (m_reader.HasUnread()) {
      if (has) *has = VARIANT_TRUE;
      return S_OK;
    }
    if (has) *has = m_reader.Status() == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
    return m_reader.Status();
  }

  // Puts pixel 0 at tick b + a, with a reaching back at most one pixel. With two samples per tick,
  // one tick per pixel, offset 0, a = -0.5, b = 10 and c = 20, s0 is 19, the samples run from 20
  // up to 40, and firstPixel is ceil(-19 x 0.5) = -9, the pixel where sample 0 would start.
  STDMETHODIMP SetTickRange(DWORD, double a, LONG b, LONG c, LONGLONG *firstPixel) override {
    HRESULT hr = S_OK;
    const double t = boost::rational_cast<double>(
        Rational(m_pixelsPerTick.denominator(), m_pixelsPerTick.numerator()));
    // Written as a negation so that NaN fails too. A bad shift becomes 0 and the range still takes
    // effect, along with E_INVALIDARG.
    if (!(a >= -t && a <= 0)) {
      hr = E_INVALIDARG;
      a = 0;
    }
    m_s0 = (double(b) + a) * m_r + m_offset;
    m_first = Truncate<LONG>(m_r * double(b) + m_offset);
    m_last = Truncate<LONG>(double(c) * m_r + m_offset);
    Seek(0);
    if (firstPixel) *firstPixel = Truncate<LONGLONG>(std::ceil((0 - m_s0) * m_q));
    return hr;
  }

  STDMETHODIMP Next(ULONG count, Out *values, ULONG *written) override {
    if (written) *written = 0;
    if (count && !values) return E_POINTER;
    LONGLONG limit = count;
    if (m_end != kNoEnd && m_position + LONGLONG(count) > m_end)
      limit = std::max<LONGLONG>(0, m_end - m_position);
    LONGLONG done = 0;
    bool positioned = true;
    // The reader is not yet at the sample for m_position. If it cannot get there, nothing is
    // written and the state stays 0, so the next call tries again.
    if (m_state == 0) {
      const LONG t = Truncate<LONG>(double(m_position) / m_q + m_s0);
      LONG moved = 0;
      const LONG want = t - m_reader.SamplePosition();
      m_reader.Skip(want, &moved);
      if (moved == want) {
        m_state = 3;
        m_nextEdge = (double(t) - m_s0) * m_q;
      } else {
        positioned = false;
      }
    }
    if (positioned) {
      if (m_reader.Count() == 0) m_reader.Refill();
      const LONGLONG stop = m_position + limit;
      while (m_position < stop) {
        // With 2.5 pixels per sample the edges 0, 2.5 and 5 round up to 0, 3 and 5, giving runs of
        // three and two pixels. The edge itself stays fractional, so the rounding does not add up.
        if (double(m_position) >= std::ceil(m_nextEdge)) {
          // Leaving before the edge moves lets a later call take this same sample; m_last is
          // exclusive.
          if (m_reader.Count() == 0 || !m_reader.HasUnread() || m_reader.SamplePosition() >= m_last)
            break;
          m_held = m_reader.Take();
          m_nextEdge += m_q;
        }
        const LONGLONG runEnd = std::min<LONGLONG>(Truncate<LONGLONG>(std::ceil(m_nextEdge)), stop);
        // At 0.5 pixels per sample, pixel 1 takes samples 1 and 2 and shows 2. The position is
        // still at the edge here, so the next round takes another sample or stops and the loop
        // cannot stall.
        if (runEnd <= m_position) continue;  // the sample lies within one pixel's start
        Policy::Fill(values + done, runEnd - m_position, m_held, m_previous);
        done += runEnd - m_position;
        m_position = runEnd;
      }
    }
    if (written) *written = ULONG(done);
    if (done == LONGLONG(count) || m_reader.HasUnread()) return S_OK;
    return m_reader.Status();
  }

  // A forward move brings the reader along at once; other moves stop at pixel 0 and leave the
  // reader to Next. From pixel 4, Skip(-10) moves -4 and answers S_FALSE.
  STDMETHODIMP Skip(LONGLONG n, LONGLONG *skipped) override {
    const LONGLONG old = m_position;
    const LONGLONG target = std::max<LONGLONG>(0, m_position + n);
    HRESULT hr = S_FALSE;
    if (n > 0) {
      m_position = target;
      const LONG t = TargetSample(target);
      LONG moved = 0;
      const LONG want = t - m_reader.SamplePosition();
      hr = m_reader.Skip(want, &moved);
      if (moved == want) {
        m_nextEdge = (double(t) - m_s0) * m_q;
        m_state = 3;
      } else {
        const LONG m = m_reader.SamplePosition();
        m_position = Truncate<LONGLONG>((double(m) + 1 - m_s0) * m_q);
        m_state = 0;
      }
    } else {
      m_position = target;
      m_state = 0;
    }
    if constexpr (Policy::kJoined) m_previous = std::bit_cast<float>(kUnsetBits);
    const LONGLONG moved = m_position - old;
    if (skipped) *skipped = moved;
    return moved == n ? S_OK : hr;
  }

 private:
  // The sample under pixel p, held between m_first and m_last: at 4 pixels per sample and s0 = 0,
  // pixel 6 gives 1.5 and so sample 1.
  LONG TargetSample(LONGLONG p) const {
    const double x = double(p) / m_q + m_s0;
    const double t = double(m_first) > x ? double(m_first) : std::min(double(m_last), x);
    return Truncate<LONG>(t);
  }
  // The edge becomes the start of the sample reached, which can lie before p: for pixel 6 at 4
  // pixels per sample it is 4, so Next takes sample 1 at once and fills pixels 6 and 7.
  void Seek(LONGLONG p) {
    m_position = p;
    const LONG t = TargetSample(p);
    const LONG before = m_reader.SamplePosition();
    LONG moved = 0;
    m_reader.Skip(t - before, &moved);
    m_state = moved == t - before ? 3 : 0;
    m_nextEdge = (double(before) + double(moved) - m_s0) * m_q;
  }

  float m_previous = std::bit_cast<float>(kUnsetBits);
  Rational m_pixelsPerTick;
  Rational m_pixelsPerSample;
  double m_nextEdge = -1.0;
  double m_q;
  double m_offset;
  double m_s0;
  double m_r;
  BufferedFloatEnumerator m_reader;
  LONGLONG m_position = 0;
  LONGLONG m_end;
  LONG m_first = 0;
  LONG m_last = 0x7FFFFFFF;
  LONG m_state = 0;
  float m_held = 0.0f;
};

}  // namespace

HRESULT MakeStepEnum(StepForm form, IEnumFloatEx *source, const LONGLONG ticksPerPixel[2],
                     const LONGLONG samplesPerTick[2], double offset, LONGLONG startPixel,
                     LONGLONG endPixel, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!source || !ticksPerPixel || !samplesPerTick) return E_INVALIDARG;
  Rational perTick, perSample, r;
  // boost::rational throws for a zero denominator and for division by a zero ratio. Ticks per
  // pixel 2 and samples per tick 4 give 1/2 pixel per tick and 1/8 pixel per sample.
  try {
    const Rational t(ticksPerPixel[0], ticksPerPixel[1]);
    r = Rational(samplesPerTick[0], samplesPerTick[1]);
    perTick = Rational(1) / t;
    perSample = Rational(1) / (r * t);
  } catch (const boost::bad_rational &) {
    return E_INVALIDARG;
  }
  if (perSample <= 0) return E_INVALIDARG;
  const double rd = boost::rational_cast<double>(r);
  switch (form) {
    case StepForm::Float:
      *out = static_cast<IEnumFloatPixEx *>(
          new EnumStep<FloatPolicy>(source, perTick, perSample, rd, offset, startPixel, endPixel));
      return S_OK;
    case StepForm::Triple:
      *out = static_cast<IEnumTripleFloatPixEx *>(new EnumStep<TripleFloatPolicy>(
          source, perTick, perSample, rd, offset, startPixel, endPixel));
      return S_OK;
    case StepForm::TripleJoined:
      *out = static_cast<IEnumTripleFloatPixEx *>(new EnumStep<TripleFloatContPolicy>(
          source, perTick, perSample, rd, offset, startPixel, endPixel));
      return S_OK;
  }
  return E_INVALIDARG;
}

}  // namespace EnumPix
