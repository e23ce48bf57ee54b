/*
 * Three wrappers turn one stream of float samples into another: one averages runs of samples, one
 * puts NaNs in front of its source, and one subtracts two sources. Values are pulled on demand: a
 * Next call draws on the source, directly or through a small buffer, and computes while it copies
 * out. Each wrapper's Skip has to move the source and the wrapper's own counters together, because
 * later values and positions are derived from both. The classes are local to this unit, so callers
 * get them through the three factories at the end, which check the arguments the classes rely on.
 */
#include "data/pages/pageenums.h"

#include <algorithm>
#include <cmath>

#include "platform/base/saturate.h"
#include "data/enums/bufferedreader.h"
#include "data/enums/enumbuffer.h"
#include "data/enums/enumunknown.h"

namespace ZELData {

namespace {

// The largest LONG, since input positions are stored as LONG. It is a whole number that a double
// holds exactly.
constexpr double kPositionWrap = 2147483647.0;

// Unread samples win over the status, because a source may already have reported its end while its
// last samples still wait in the buffer.
HRESULT HasDataOf(bool unread, HRESULT status, VARIANT_BOOL *has) {
  if (unread) {
    if (has) *has = VARIANT_TRUE;
    return S_OK;
  }
  if (has) *has = status == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
  return status;
}

constexpr uint32_t kBufferValues = 32;

// The sums of a run in order, as the plain loop adds them. A whole buffer is added without a
// loop, so that the one chain of dependent additions is not broken by its branches.
inline double SumRun(double sum, const float *run, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) sum += run[i];
  return sum;
}
inline double SumWholeBuffer(double sum, const float *run) {
#pragma GCC unroll 32
  for (uint32_t i = 0; i < kBufferValues; ++i) sum += run[i];
  return sum;
}

// Gives one average per box of x input samples, where x need not be whole. Box ends add up as
// doubles and are cut to whole samples only when used: with x = 2.5 the ends 2.5, 5, 7.5 and 10
// give boxes of 2, 3, 2 and 3 samples, so the rounding does not build up.
class BoxCarDecimator final : public EnumCommon::SimpleUnknown<BoxCarDecimator, IEnumFloatPixEx> {
 public:
  BoxCarDecimator(IEnumFloatEx *source, double x) : m_x(x) { m_input.Attach(source); }
  // The sum, count and end of the open box are copied too, so a clone made in the middle of a box
  // finishes that same box.
  BoxCarDecimator(const BoxCarDecimator &other)
      : BoxCarDecimator::SimpleUnknown(other),
        m_x(other.m_x),
        m_boxEnd(other.m_boxEnd),
        m_sum(other.m_sum),
        m_inputPosition(other.m_inputPosition),
        m_outputPosition(other.m_outputPosition),
        m_boxCount(other.m_boxCount),
        m_input(other.m_input),
        m_primed(other.m_primed) {}

  STDMETHODIMP Next(ULONG count, float *values, ULONG *delivered) override {
    if (delivered) *delivered = 0;
    if (count && !values) return E_POINTER;
    if (!m_primed) Prime();
    ULONG given = 0;
    if (!m_input.HasUnread()) m_input.Refill();
    // The running sum stays in a register for the whole call: it is the one chain of
    // dependent additions, and reading it back from memory for every run would lengthen it.
    double sum = m_sum;
    LONGLONG position = m_inputPosition;
    LONG boxCount = m_boxCount;
    while (given < count && m_input.HasUnread()) {
      // A NaN window ends at the position: every sample is a box of its own.
      const LONGLONG boxEnd = qv::SaturatingCast<LONGLONG>(m_boxEnd, position);
      // Whole runs of the window at once, summed in order.
      while (position < boxEnd && m_input.HasUnread()) {
        uint32_t n = 0;
        const float *run = m_input.Unread(&n);
        // A run stops at the box end and the rest stays unread for the next box: a box of 40 takes
        // 32 samples from one full buffer and 8 from the next.
        n = uint32_t(std::min<LONGLONG>(n, boxEnd - position));
        sum = n == kBufferValues ? SumWholeBuffer(sum, run) : SumRun(sum, run, n);
        boxCount += LONG(n);
        position += n;
        m_input.Advance(n);
      }
      if (position >= boxEnd) {
        values[given++] = float(sum / boxCount);
        m_boxEnd += m_x;
        // Both values drop by the same amount, so the samples left in the box stay the same. With
        // x = 10 and a box ending at 2147483640, the next end 2147483650 becomes 3 and the
        // position becomes -7, still ten apart.
        if (m_boxEnd > kPositionWrap) {
          position -= LONGLONG(kPositionWrap);
          m_boxEnd -= kPositionWrap;
        }
        sum = 0.0;
        boxCount = 0;
      }
    }
    m_sum = sum;
    m_inputPosition = LONG(position);
    m_boxCount = boxCount;
    HRESULT result = S_OK;
    if (!m_input.HasUnread()) {
      result = m_input.Status();
      // At the end of the source the unfinished box is averaged over the samples it has: 10
      // samples with x = 4 give averages of 4, 4 and 2. If values is already full, sum and count
      // are kept and the next call gives this last average.
      if (result == S_FALSE && given < count && m_boxCount > 0) {
        values[given++] = float(m_sum / m_boxCount);
        m_sum = 0.0;
        m_boxCount = 0;
      }
    }
    if (delivered) *delivered = given;
    m_outputPosition += LONG(given);
    return given == count ? S_OK : result;
  }

  // Counts in output values, and the new position is held between 0 and the largest LONG. From
  // position 4, a skip of -6 therefore moves -4 and does not return S_OK.
  STDMETHODIMP Skip(LONGLONG count, LONGLONG *skipped) override {
    const LONG old = m_outputPosition;
    const LONGLONG wanted = std::clamp<LONGLONG>(LONGLONG(old) + count, 0, 0x7FFFFFFF);
    m_outputPosition = LONG(wanted);
    HRESULT result = S_FALSE;
    if (count > 0) {
      const LONGLONG target =
          qv::SaturatingCast<LONGLONG>(double(m_outputPosition) * m_x, m_inputPosition);
      const LONG step =
          LONG(std::clamp<LONGLONG>(target - m_inputPosition, -0x7FFFFFFF, 0x7FFFFFFF));
      LONG moved = 0;
      result = m_input.Skip(step, &moved);
      m_inputPosition += moved;
      if (m_inputPosition == target) {
        StartBox();
      } else {
        // The input stopped short, so the output position is worked out from where it really
        // stands: with x = 4, a skip of 5 from the start wants sample 20, and if the input stops
        // at 14 the position becomes 3. Clearing m_primed makes the next Next realign the input to
        // that box.
        m_outputPosition = qv::SaturatingCast<LONG>(double(m_inputPosition) / m_x, m_outputPosition);
        m_primed = false;
      }
    } else if (count < 0) {
      // Going back only changes the output position here; Prime moves the input when Next is
      // called.
      m_primed = false;
    }
    const LONGLONG done = LONGLONG(m_outputPosition) - old;
    if (skipped) *skipped = done;
    return done == count ? S_OK : result;
  }

  STDMETHODIMP Reset() override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IEnumFloatPixEx **clone) override {
    if (!clone) return E_POINTER;
    *clone = new BoxCarDecimator(*this);
    return S_OK;
  }
  STDMETHODIMP GetPosition(LONGLONG *position) override {
    if (!position) return E_POINTER;
    *position = m_outputPosition;
    return S_OK;
  }
  STDMETHODIMP GetRate(DWORD, EnumRatio *) override { return E_NOTIMPL; }
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    return HasDataOf(m_input.HasUnread(), m_input.Status(), has);
  }
  STDMETHODIMP SetTickRange(DWORD, double, LONG, LONG, LONGLONG *) override { return E_NOTIMPL; }

 private:
  void StartBox() {
    m_sum = 0.0;
    m_boxCount = 0;
    m_boxEnd = m_inputPosition + m_x;
    m_primed = true;
  }
  // Brings the input to the first sample of the box at m_outputPosition, then opens that box. Any
  // partial sum is dropped.
  void Prime() {
    const LONGLONG target =
        qv::SaturatingCast<LONGLONG>(double(m_outputPosition) * m_x, m_inputPosition);
    LONG moved = 0;
    m_input.Skip(LONG(std::clamp<LONGLONG>(target - m_inputPosition, -0x7FFFFFFF, 0x7FFFFFFF)),
                 &moved);
    m_inputPosition += moved;
    StartBox();
  }

  double m_x;
  double m_boxEnd = 0.0;
  double m_sum = 0.0;
  LONG m_inputPosition = 0;
  LONG m_outputPosition = 0;
  LONG m_boxCount = 0;
  EnumBuffer<kBufferValues> m_input;
  // False while the input may not stand at the start of the current output box; Next calls Prime
  // before it reads.
  bool m_primed = false;
};

// The stream is a row of leading NaNs, then the source from position start onwards, then a counted
// stretch past the source's end that only Skip can enter.
class NaNsAdder final : public EnumCommon::SimpleUnknown<NaNsAdder, IEnumFloatEx> {
 public:
  NaNsAdder(DWORD kind, IEnumFloatEx *source, LONG leading, LONG start)
      : m_source(source), m_kind(kind), m_toGive(leading), m_leading(leading), m_start(start) {
    m_source->AddRef();
  }
  // Takes over the reference that the source's Clone returned, so it does not call AddRef as the
  // other constructor does. The destructor releases one reference in both cases.
  NaNsAdder(const NaNsAdder &other, IEnumFloatEx *sourceClone)
      : NaNsAdder::SimpleUnknown(other),
        m_source(sourceClone),
        m_kind(other.m_kind),
        m_toGive(other.m_toGive),
        m_leading(other.m_leading),
        m_overrun(other.m_overrun),
        m_start(other.m_start) {}
  ~NaNsAdder() override { m_source->Release(); }

  STDMETHODIMP Clone(IEnumExBase **clone) override {
    if (!clone) return E_POINTER;
    *clone = nullptr;
    IEnumExBase *copy = nullptr;
    const HRESULT hr = m_source->Clone(&copy);
    if (FAILED(hr) || !copy) return FAILED(hr) ? hr : E_FAIL;
    *clone = new NaNsAdder(*this, static_cast<IEnumFloatEx *>(copy));
    return S_OK;
  }

  STDMETHODIMP Skip(LONG count, LONG *skipped) override {
    if (skipped) *skipped = count;
    LONG rest = count;
    if (rest > 0 && m_toGive > 0) {
      const LONG d = std::min(m_toGive, rest);
      m_toGive -= d;
      m_overrun = -1;
      rest -= d;
    }
    // Steps past the end are undone before the source moves. If a skip of 10 moved the source by
    // 6, the overrun is 4, and a skip of -7 then uses up those 4 and moves the source by -3.
    if (rest < 0 && m_overrun > 0) {
      const LONG back = std::min(m_overrun, -rest);
      m_overrun -= back;
      rest += back;
    }
    if (rest == 0) return S_OK;
    if (rest > 0) {
      LONG moved = 0;
      const HRESULT hr = m_source->Skip(rest, &moved);
      if (moved < rest) m_overrun = std::max(m_overrun, LONG(0)) + (rest - moved);
      return hr;
    }
    // Backwards: the source goes no further back than where the shim began; what is left
    // falls among the leading NaNs.
    LONG now = m_start;
    m_source->GetPosition(&now);
    // Both terms are zero or negative, so the maximum is the shorter way back. With start 100, the
    // source at 103 and rest -5, the source moves -3 and the shortfall of 2 puts two NaNs back to
    // be given, if there were that many.
    const LONG inSource = std::max(rest, std::min(LONG(0), m_start - now));
    HRESULT hr = S_OK;
    LONG moved = 0;
    if (inSource != 0) hr = m_source->Skip(inSource, &moved);
    const LONG shortfall = moved - rest;  // still to go back, >= 0
    if (shortfall > 0) {
      m_toGive = std::min(m_leading, m_toGive + shortfall);
      if (hr == S_OK) hr = S_FALSE;
    }
    return hr;
  }

  STDMETHODIMP GetPosition(LONG *position) override {
    if (!position) return E_POINTER;
    LONG source = 0;
    const HRESULT hr = m_source->GetPosition(&source);
    *position = source - m_start + (m_leading - m_toGive) + std::max(m_overrun, LONG(0));
    return hr;
  }
  STDMETHODIMP HasData(VARIANT_BOOL *has) override { return m_source->HasData(has); }
  STDMETHODIMP GetRate(EnumRate *) override { return S_OK; }

  STDMETHODIMP Next(ULONG count, float *values, ULONG *delivered) override {
    if (delivered) *delivered = 0;
    if (count && !values) return E_POINTER;
    ULONG k = 0;
    if (m_toGive > 0) {
      k = std::min<ULONG>(ULONG(m_toGive), count);
      std::fill(values, values + k, LeadingNaN());
      m_toGive -= LONG(k);
      if (delivered) *delivered = k;
      if (k == count) return S_OK;
    }
    ULONG got = 0;
    const HRESULT hr = m_source->Next(count - k, values + k, &got);
    // The source reports only its own part, so the NaNs are added: 3 leading NaNs and a count of 5
    // give 3 NaNs plus up to 2 samples.
    if (delivered) *delivered = k + got;
    return hr;
  }

 private:
  IEnumFloatEx *m_source;
  DWORD m_kind;
  LONG m_toGive;
  LONG m_leading;
  // Steps skipped beyond the source's end; zero or less means none, which is why GetPosition clips
  // it at 0.
  LONG m_overrun = -1;
  LONG m_start;
};

class BinarySubtractEnum final
    : public EnumCommon::SimpleUnknown<BinarySubtractEnum, IEnumFloatEx> {
 public:
  BinarySubtractEnum(IEnumFloatEx *a, IEnumFloatEx *b) {
    m_a.Attach(a);
    m_b.Attach(b);
  }

  STDMETHODIMP Clone(IEnumExBase **) override { return E_NOTIMPL; }
  STDMETHODIMP Skip(LONG count, LONG *skipped) override {
    if (skipped) *skipped = 0;
    if (count == 0) return S_FALSE;
    LONG moved = 0;
    const HRESULT hr = m_a.Skip(count, &moved);
    if (FAILED(hr)) return hr;
    // Both inputs move by the same count to keep the samples paired. When the first one fails, the
    // second is not moved and *skipped stays 0.
    const HRESULT hrB = m_b.Skip(count, &moved);
    if (skipped) *skipped = moved;
    return hrB;
  }
  STDMETHODIMP GetPosition(LONG *position) override {
    if (!position) return E_POINTER;
    *position = m_a.SamplePosition();
    return m_a.Count() != 0 ? S_FALSE : S_OK;
  }
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    return HasDataOf(m_a.HasUnread(), m_a.Status(), has);
  }
  STDMETHODIMP GetRate(EnumRate *rate) override {
    return m_a.Source() ? m_a.Source()->GetRate(rate) : E_FAIL;
  }
  STDMETHODIMP Next(ULONG count, float *values, ULONG *delivered) override {
    if (delivered) *delivered = 0;
    if (count && !values) return E_POINTER;
    if (m_a.Count() == 0) m_a.Refill();
    if (m_b.Count() == 0) m_b.Refill();
    ULONG given = 0;
    while (given < count && m_a.HasUnread() && m_b.HasUnread()) {
      const float a = m_a.Take();
      values[given++] = a - m_b.Take();
    }
    if (delivered) *delivered = given;
    return m_a.HasUnread() ? S_OK : m_a.Status();
  }

 private:
  BufferedFloatEnumerator m_a;
  BufferedFloatEnumerator m_b;
};

}  // namespace

HRESULT MakeBoxCarDecimator(IEnumFloatEx *source, double x, IEnumFloatPixEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!source) return E_POINTER;
  // Written as a negated comparison so that NaN is refused too. With x above 1 each cut box end
  // lies at least one sample beyond the last, so the average never divides by a zero count.
  if (!(x > 1.0) || !std::isfinite(x)) return E_INVALIDARG;
  *out = new BoxCarDecimator(source, x);
  return S_OK;
}

HRESULT MakeNaNsAdder(DWORD kind, IEnumFloatEx *source, LONG leading, LONG start,
                      IEnumFloatEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!source) return E_POINTER;
  // Zero is allowed and passes the source straight through. A negative lead would shift the
  // positions that GetPosition reports.
  if (leading < 0) return E_INVALIDARG;
  *out = new NaNsAdder(kind, source, leading, start);
  return S_OK;
}

HRESULT MakeBinarySubtract(IEnumFloatEx *a, IEnumFloatEx *b, IEnumFloatEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!a || !b) return E_POINTER;
  *out = new BinarySubtractEnum(a, b);
  return S_OK;
}

}  // namespace ZELData
