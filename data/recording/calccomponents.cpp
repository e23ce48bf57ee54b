/*
 * Implements pull-driven sample filters: nothing is computed until Next is called on the output
 * enumerator, which runs Produce of the concrete filter, which in turn reads the attached input.
 * Component, host and output enumerator are one object reached through different interfaces.
 * AttachEnum must precede Start, and Start must precede the request for the output interface. The
 * shared base counts the delivered samples in m_position, and the resampler places its next output
 * by that count, so the two must stay in step. Reading goes forward only.
 */
#include "data/recording/calccomponents.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "framework/classobject.h"
#include "framework/vekids.h"
#include "platform/base/saturate.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"

namespace ZEL {

namespace {

inline constexpr GUID kConverterSpace = qv::MakeGuid("{43DDBA37-CD2F-4FC8-9AB6-3C825D6CDEB6}");
inline constexpr GUID kResamplerSpace = qv::MakeGuid("{5CDEDC6C-4AB8-4C2B-BB3F-6C36C4B76045}");

// A float sample as 16 bits: rounded, limited to the range; NaN (no value) is 0.
SHORT ToShort(float v) { return qv::SaturatingRound<SHORT>(double(v), 0); }

// Reads float samples from an input of either face.
class Input {
 public:
  // The 16-bit face is preferred; the float face is asked for only when it is missing, so at most
  // one of the two is set. The old input is let go first, so a refused attach leaves none and
  // Start then fails.
  bool Attach(IUnknown *input) {
    m_floats.Release();
    m_shorts.Release();
    if (!input) return false;
    input->QueryInterface(IID_IEnumShortEx, reinterpret_cast<void **>(&m_shorts.p));
    if (!m_shorts)
      input->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void **>(&m_floats.p));
    return m_shorts || m_floats;
  }
  bool Short() const { return m_shorts != nullptr; }
  bool Attached() const { return m_shorts || m_floats; }
  // Up to count samples; the enumerator's answer (S_FALSE once the data has ended).
  HRESULT Next(ULONG count, float *values, ULONG *got) {
    *got = 0;
    if (m_floats) return m_floats->Next(count, values, got);
    if (!m_shorts) return E_FAIL;
    m_scratch.resize(count);
    const HRESULT hr = m_shorts->Next(count, m_scratch.data(), got);
    *got = std::min(*got, count);
    for (ULONG i = 0; i < *got; ++i) values[i] = float(m_scratch[i]);
    return hr;
  }
  HRESULT HasData(VARIANT_BOOL *has) {
    if (m_floats) return m_floats->HasData(has);
    if (m_shorts) return m_shorts->HasData(has);
    return E_FAIL;
  }

 private:
  CComPtr<IEnumFloatEx> m_floats;
  CComPtr<IEnumShortEx> m_shorts;
  std::vector<SHORT> m_scratch;
};

// The parts every component shares: the host, and the output enumerator over Produce.
template <class Derived, class Face, class T, class... Extra>
class Component : public qv::HeapObject<ICalcComponent, ICalcComponentHost, Face, Extra...> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!m_started && (iid == qv::IidOf<Face>())) {
      if (out) *out = nullptr;
      return E_NOINTERFACE;  // the output exists once the host runs
    }
    return qv::QueryInterfaceList<ICalcComponent, Face, Extra...>(this, iid, out);
  }
  STDMETHODIMP GetHost(ICalcComponentHost **host) override {
    if (!host) return E_POINTER;
    *host = this;
    this->AddRef();
    return S_OK;
  }
  STDMETHODIMP AttachEnum(IUnknown *input, double outputInterval, DWORD kind) override {
    if (!m_input.Attach(input)) return E_NOINTERFACE;
    m_outputInterval = outputInterval;
    m_kind = kind;
    return S_OK;
  }
  STDMETHODIMP Start() override {
    if (!m_input.Attached()) return E_FAIL;
    m_started = true;
    return S_OK;
  }

  STDMETHODIMP Next(ULONG count, T *values, ULONG *delivered) override {
    if (delivered) *delivered = 0;
    if (count && !values) return E_POINTER;
    if (!m_started) return E_FAIL;
    ULONG n = 0;
    const HRESULT hr = static_cast<Derived *>(this)->Produce(count, values, &n);
    // Counted after Produce, which therefore sees the index of its first output in m_position.
    // Samples stored before a failure count too, so a later call goes on behind them.
    m_position += n;
    if (delivered) *delivered = n;
    return hr;
  }
  STDMETHODIMP Clone(IEnumExBase **clone) override {
    if (clone) *clone = nullptr;
    return E_NOTIMPL;
  }
  // Forward only, by reading and discarding: 10000 samples go as 4096, 4096 and 1808.
  STDMETHODIMP Skip(LONG count, LONG *skipped) override {
    if (skipped) *skipped = 0;
    if (count < 0) return E_INVALIDARG;
    std::vector<T> scratch(std::min<ULONG>(ULONG(count), 4096));
    LONG done = 0;
    HRESULT hr = S_OK;
    while (done < count && hr == S_OK) {
      ULONG got = 0;
      hr = Next(std::min<ULONG>(ULONG(count - done), ULONG(scratch.size())), scratch.data(), &got);
      if (FAILED(hr)) break;
      done += LONG(got);
      // An input that still grows may answer S_OK with nothing; stopping here prevents an endless
      // loop, and the skip ends with S_FALSE.
      if (got == 0) break;
    }
    if (skipped) *skipped = done;
    return FAILED(hr) ? hr : (done == count ? S_OK : S_FALSE);
  }
  STDMETHODIMP GetPosition(LONG *position) override {
    if (!position) return E_POINTER;
    *position = LONG(m_position);
    return S_OK;
  }
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    if (!has) return E_POINTER;
    if (static_cast<Derived *>(this)->Ended()) {
      *has = VARIANT_FALSE;
      return S_FALSE;
    }
    return m_input.HasData(has);
  }
  STDMETHODIMP GetRate(EnumRate *) override { return E_NOTIMPL; }

 protected:
  Input m_input;
  double m_outputInterval = 0;
  DWORD m_kind = 0;
  bool m_started = false;
  LONGLONG m_position = 0;
};

// Float samples as 16-bit ones.
class Converter final : public Component<Converter, IEnumShortEx, SHORT> {
 public:
  STDMETHODIMP SetSettings(IZELString *) override { return S_OK; }
  HRESULT Produce(ULONG count, SHORT *values, ULONG *n) {
    m_buffer.resize(count);
    const HRESULT hr = m_input.Next(count, m_buffer.data(), n);
    for (ULONG i = 0; i < *n; ++i) values[i] = ToShort(m_buffer[i]);
    if (hr == S_FALSE) m_ended = true;
    return hr;
  }
  bool Ended() const { return m_ended; }

 private:
  std::vector<float> m_buffer;
  bool m_ended = false;
};

// h input samples become l output samples. Output j lies at j * h / l input samples; it is the
// input weighted by the windowed sinc at the up-sampled rate (l times the input's), the
// weights of the samples that exist normalised to one (so that a constant stays constant at
// the edges too).
template <class Face, class T>
class Resampler final : public Component<Resampler<Face, T>, Face, T, ICalcRateRatio> {
 public:
  STDMETHODIMP SetSettings(IZELString *settings) override {
    std::istringstream in(String::FromInterface(settings).ToUtf8());
    double h = 0, cutoff = 0;
    LONG l = 0, taps = 0;
    if (!(in >> h >> l >> cutoff >> taps)) return E_INVALIDARG;
    // Written as negated comparisons so that NaN is refused too.
    if (!(h > 0) || !std::isfinite(h) || l < 1 || !(cutoff > 0) || !(cutoff <= 1) || taps < 1)
      return E_INVALIDARG;
    // The text "3 2 0.5 5" gives m_down 3, m_up 2 and m_half 2: a filter reaching two up-sampled
    // units to either side.
    m_down = h;
    m_up = l;
    m_cutoff = cutoff;
    m_half = double(taps - 1) / 2.0;
    return S_OK;
  }
  STDMETHODIMP SetRateRatio(LONGLONG numerator, LONGLONG denominator) override {
    if (denominator == 0) return E_INVALIDARG;
    m_rateRatio[0] = numerator;
    m_rateRatio[1] = denominator;
    return S_OK;
  }

  HRESULT Produce(ULONG count, T *values, ULONG *n) {
    *n = 0;
    while (*n < count) {
      // Input k lies at k * l in these units. With h 3, l 2 and five taps, output 1 has its centre
      // at 3: last is floor(5 / 2) = 2 and first is ceil(1 / 2) = 1, so inputs 1 and 2, at 2 and
      // 4, are weighted.
      const double centre = double(this->m_position + *n) * m_down;  // up-sampled units
      // The output ends where the input does: four inputs with l 2 reach to 8, so with h 3 the
      // centres 0, 3 and 6 are made and 9 ends the data.
      if (m_inputEnded && centre >= double(m_have) * double(m_up)) {
        m_done = true;
        return S_FALSE;
      }
      const LONGLONG last = LONGLONG(std::floor((centre + m_half) / double(m_up)));
      if (!m_inputEnded && last >= m_have) {
        const HRESULT hr = Fill(last + 1 - m_have);
        if (FAILED(hr)) return hr;
        // S_OK with fewer than count values: the output waits until its right-hand inputs exist,
        // and a later call resumes at the same one. When Fill has just found the end, the loop
        // starts over so that the end test sees the final m_have.
        if (!m_inputEnded && last >= m_have) return S_OK;  // the data still grows
        continue;
      }
      const LONGLONG first =
          std::max<LONGLONG>(0, LONGLONG(std::ceil((centre - m_half) / double(m_up))));
      double sum = 0, weights = 0;
      for (LONGLONG k = std::max(first, m_base); k <= std::min(last, m_have - 1); ++k) {
        const double w = Weight(centre - double(k) * double(m_up));
        const float x = m_samples[size_t(k - m_base)];
        // A missing sample drops out together with its weight, so its neighbours stand in for it;
        // when all are missing the output is NaN, which becomes 0 in 16 bits.
        if (x != x) continue;  // no value
        sum += double(x) * w;
        weights += w;
      }
      const float v = weights != 0 ? float(sum / weights) : std::numeric_limits<float>::quiet_NaN();
      values[(*n)++] = Out(v);
      // Samples left of every later output are not needed again.
      const double nextCentre = centre + m_down;
      const LONGLONG keep = LONGLONG(std::ceil((nextCentre - m_half) / double(m_up)));
      // With a step longer than the filter, keep can lie beyond what has been read. Stopping at an
      // empty deque leaves m_base equal to m_have, the index of the next sample Fill appends.
      while (m_base < keep && !m_samples.empty()) {
        m_samples.pop_front();
        ++m_base;
      }
    }
    return S_OK;
  }
  bool Ended() const { return m_done; }

 private:
  static T Out(float v) {
    if constexpr (std::is_same_v<T, SHORT>)
      return ToShort(v);
    else
      return v;
  }
  double Weight(double t) const {
    if (std::fabs(t) > m_half) return 0;
    // A smaller cutoff widens the sinc: at 0.5 its zeros lie at t = 2, 4 and so on, instead of 1,
    // 2.
    const double x = m_cutoff * t;
    const double sinc = x == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
    // Blackman window over the filter's length.
    const double span = 2 * m_half;
    // A one-tap filter has no span; 0.5 is the middle of the window, where 0.42 + 0.5 + 0.08 gives
    // the weight 1.
    const double u = span > 0 ? (t + m_half) / span : 0.5;
    const double window = 0.42 - 0.5 * std::cos(2 * M_PI * u) + 0.08 * std::cos(4 * M_PI * u);
    return sinc * window;
  }
  HRESULT Fill(LONGLONG wanted) {
    // Asks for at least 1024 samples even when one is wanted, and for at most 65536 at a time;
    // Produce returns early if that is not enough.
    const ULONG ask = ULONG(std::clamp<LONGLONG>(wanted, 1024, 1 << 16));
    m_read.resize(ask);
    ULONG got = 0;
    const HRESULT hr = this->m_input.Next(ask, m_read.data(), &got);
    if (FAILED(hr)) return hr;
    got = std::min(got, ask);
    m_samples.insert(m_samples.end(), m_read.begin(), m_read.begin() + got);
    m_have += got;
    if (hr == S_FALSE) m_inputEnded = true;
    return hr;
  }

  double m_down = 1.0;
  LONG m_up = 1;
  double m_cutoff = 1.0;
  double m_half = 0;
  LONGLONG m_rateRatio[2] = {1, 1};
  std::deque<float> m_samples;  // input samples m_base .. m_have - 1
  std::vector<float> m_read;
  LONGLONG m_base = 0;
  // All inputs read so far, including those already dropped from the deque.
  LONGLONG m_have = 0;
  bool m_inputEnded = false;
  bool m_done = false;
};

DWORD ConverterId() { return VEKDynamicId<kConverterSpace, 23>(); }
DWORD ShortResamplerId() { return VEKDynamicId<kResamplerSpace, 5>(); }
DWORD FloatResamplerId() { return VEKDynamicId<kResamplerSpace, 2>(); }

template <class Made>
class ComponentClass final : public VEKClassObjectBase<IGenericClassObject> {
 public:
  ComponentClass(const char *name, DWORD (*id)()) : VEKClassObjectBase(nullptr, name, id) {}
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // made owns the new object until QueryInterface has answered, so a refused iid releases it
    // here. Asking for the output interface fails this way, as the component has not been started.
    CComPtr<ICalcComponent> made;
    made.Attach(static_cast<ICalcComponent *>(new Made));
    return made->QueryInterface(iid, object);
  }
};

ComponentClass<Converter> g_converterClass("Sample format converter", &ConverterId);
ComponentClass<Resampler<IEnumShortEx, SHORT>> g_shortResamplerClass("Resampler (16-bit)",
                                                                    &ShortResamplerId);
ComponentClass<Resampler<IEnumFloatEx, float>> g_floatResamplerClass("Resampler",
                                                                    &FloatResamplerId);

}  // namespace

DWORD SampleFormatConverterClassId() { return ConverterId(); }
DWORD ResamplerClassId(bool shortInput) { return shortInput ? ShortResamplerId() : FloatResamplerId(); }
IVEKClassObject *SampleFormatConverterClass() { return &g_converterClass; }
IVEKClassObject *ResamplerClass(bool shortInput) {
  return shortInput ? static_cast<IVEKClassObject *>(&g_shortResamplerClass)
                    : static_cast<IVEKClassObject *>(&g_floatResamplerClass);
}

}  // namespace ZEL
