// A synthetic data source for tests and benchmarks (never linked into the program): N channels
// of 16-bit or float deterministic signals (ramps, sines, seeded noise) at chosen rates, each
// delivering what the clock says has arrived since the source started. The source can stall
// (nothing more arrives), end (the data ends after a sample count) and fail (a code from a
// sample count on).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "data/blocks/blockdata.h"
#include "data/channels/datasource.h"
#include "platform/com/unknown_impl.h"
#include "platform/kernel/clock.h"
#include "utility/text/zelstring.h"

namespace synth {

enum class Wave { Ramp, Sine, Noise };

struct Channel {
  DWORD format = ZELData::kFormat16Bit;  // kFormat16Bit or kFormatFloat
  double rate = 1000;                    // samples per second
  Wave wave = Wave::Ramp;
  uint32_t seed = 1;
  LONGLONG startDelay = -1;  // ticks; negative: the enumerator has no start-delay face
};

// Sample i of a channel; 16-bit channels deliver it as an integer-valued float.
inline float Value(const Channel &c, uint64_t i) {
  switch (c.wave) {
    case Wave::Ramp:
      return float(int64_t((i + c.seed) % 2000) - 1000);
    case Wave::Sine: {
      const double s = std::sin(double(i) * 6.283185307179586 / (50.0 + c.seed));
      return c.format == ZELData::kFormatFloat ? float(s * 100.0) : float(std::lround(s * 3000.0));
    }
    case Wave::Noise: {
      uint64_t z = (i + 0x9E3779B97F4A7C15ull * (c.seed + 1));
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      z ^= z >> 31;
      return c.format == ZELData::kFormatFloat ? float(int32_t(z >> 40)) / 1024.0f
                                               : float(int16_t(z >> 48));
    }
  }
  return 0;
}

// The samples a block holds, as doubles (none for a null block).
inline std::vector<double> BlockSamples(IZELBlockDataCpp *block) {
  std::vector<double> out;
  if (!block) return out;
  DWORD n = 0;
  block->GetSampleCount(&n);
  block->Lock(0);
  for (DWORD i = 0; i < n; ++i) {
    double v = 0;
    block->GetSampleValue(0, i, nullptr, &v);
    out.push_back(v);
  }
  block->Unlock();
  return out;
}

// What every channel of a source shares: when it started and how it ends.
struct Timeline {
  uint64_t startMs = 0;
  uint64_t stallAt = UINT64_MAX;  // samples per channel after which nothing more arrives
  uint64_t endAt = UINT64_MAX;    // the data ends after this many samples
  uint64_t failAt = UINT64_MAX;   // from this sample on Next answers failCode
  HRESULT failCode = E_FAIL;

  // Samples of a channel at the rate that have arrived by now.
  uint64_t Arrived(double rate) const {
    const uint64_t now = qv::Clock().TickCount64();
    const uint64_t elapsed = now > startMs ? now - startMs : 0;
    const uint64_t n = uint64_t(double(elapsed) * rate / 1000.0 + 1e-9);
    return std::min({n, stallAt, endAt});
  }
};

class ChannelEnum final : public qv::UnknownImpl<IEnumFloatEx> {
 public:
  ChannelEnum(Channel channel, std::shared_ptr<const Timeline> timeline)
      : m_channel(channel), m_timeline(std::move(timeline)) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IEnumFloatEx, qv::Member<&ChannelEnum::ShortFace, IEnumShortEx>,
                                  qv::Member<&ChannelEnum::DelayFace, IEnumStartDelay>>(this, iid,
                                                                                        out);
  }

  STDMETHODIMP Next(ULONG count, float *values, ULONG *delivered) override {
    ULONG n = 0;
    const HRESULT hr = Take(count, &n);
    for (ULONG i = 0; i < n; ++i) values[i] = Value(m_channel, m_position - n + i);
    if (delivered) *delivered = n;
    return hr;
  }
  STDMETHODIMP Clone(IEnumExBase **clone) override {
    if (clone) *clone = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP Skip(LONG count, LONG *skipped) override {
    ULONG n = 0;
    const HRESULT hr = count > 0 ? Take(ULONG(count), &n) : S_OK;
    if (skipped) *skipped = LONG(n);
    return hr;
  }
  STDMETHODIMP GetPosition(LONG *position) override {
    if (position) *position = LONG(m_position);
    return S_OK;
  }
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    if (has) *has = m_position < m_timeline->Arrived(m_channel.rate) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP GetRate(EnumRate *rate) override {
    if (rate) *rate = EnumRate{1, 1, 0};
    return S_OK;
  }

  uint64_t Position() const { return m_position; }

 private:
  // Moves over up to count arrived samples: S_FALSE once the data has ended, the failure code
  // at the failing sample.
  HRESULT Take(ULONG count, ULONG *n) {
    const Timeline &t = *m_timeline;
    uint64_t limit = t.Arrived(m_channel.rate);
    const bool failing = t.failAt <= limit;
    if (failing) limit = t.failAt;
    const uint64_t room = limit > m_position ? limit - m_position : 0;
    *n = ULONG(std::min<uint64_t>(count, room));
    m_position += *n;
    if (failing && m_position >= t.failAt) return t.failCode;
    if (m_position >= t.endAt) return S_FALSE;
    return S_OK;
  }

  // The short face for channels not stored as float, the delay face for channels with one.
  IEnumShortEx *ShortFace() {
    return m_channel.format != ZELData::kFormatFloat ? &m_short : nullptr;
  }
  IEnumStartDelay *DelayFace() { return m_channel.startDelay >= 0 ? &m_delay : nullptr; }

  // A further face of the enumerator, counted with it.
  template <class I>
  struct Face : I {
    explicit Face(ChannelEnum *o) : outer(o) {}
    ChannelEnum *outer;
    ChannelEnum &Outer() { return *outer; }
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return Outer().QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return Outer().AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return Outer().Release(); }
  };
  struct Short final : Face<IEnumShortEx> {
    using Face::Face;
    STDMETHODIMP Next(ULONG count, SHORT *values, ULONG *delivered) override {
      ChannelEnum &o = Outer();
      ULONG n = 0;
      const HRESULT hr = o.Take(count, &n);
      for (ULONG i = 0; i < n; ++i) values[i] = SHORT(Value(o.m_channel, o.m_position - n + i));
      if (delivered) *delivered = n;
      return hr;
    }
    STDMETHODIMP Clone(IEnumExBase **clone) override { return Outer().Clone(clone); }
    STDMETHODIMP Skip(LONG count, LONG *skipped) override { return Outer().Skip(count, skipped); }
    STDMETHODIMP GetPosition(LONG *position) override { return Outer().GetPosition(position); }
    STDMETHODIMP HasData(VARIANT_BOOL *has) override { return Outer().HasData(has); }
    STDMETHODIMP GetRate(EnumRate *rate) override { return Outer().GetRate(rate); }
  };
  struct Delay final : Face<IEnumStartDelay> {
    using Face::Face;
    STDMETHODIMP GetStartDelay(DWORD, LONGLONG *ticks) override {
      if (!ticks) return E_POINTER;
      *ticks = Outer().m_channel.startDelay;
      return S_OK;
    }
  };

  Short m_short{this};
  Delay m_delay{this};
  Channel m_channel;
  std::shared_ptr<const Timeline> m_timeline;
  uint64_t m_position = 0;
};

// The source: one enumerator per channel request, all on the source's timeline (which starts
// at the clock's time of construction). Its configuration lists every channel as sampled, at
// one tick per sample of the fastest channel, named "Synthetic <n>" (n from 1).
class Source final : public qv::UnknownImpl<ITrevoDataSource, IZELChannelDataSource> {
 public:
  explicit Source(std::vector<Channel> channels)
      : m_channels(std::move(channels)), m_timeline(std::make_shared<Timeline>()) {
    m_timeline->startMs = qv::Clock().TickCount64();
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<qv::Member<&Source::m_config, IDataSourceConfig>,
                                  qv::Member<&Source::m_names, IChannelNameProvider>,
                                  qv::ThenBase<UnknownImpl>>(this, iid, out);
  }

  Timeline &Time() { return *m_timeline; }
  const std::vector<Channel> &Channels() const { return m_channels; }

  STDMETHODIMP MakeShortEnum(DWORD, DWORD channel, IUnknown **out) override {
    return Make(channel, false, out);
  }
  STDMETHODIMP MakeFloatEnum(DWORD, DWORD channel, IUnknown **out) override {
    return Make(channel, true, out);
  }
  // The raw input of a 16-bit channel as IEnumShortEx; nothing else.
  STDMETHODIMP MakeEnumOf(DWORD, DWORD channel, REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IEnumShortEx) return E_FAIL;
    CComPtr<IUnknown> made;
    const HRESULT hr = Make(channel, false, &made.p);
    return made ? made->QueryInterface(iid, out) : hr;
  }
  STDMETHODIMP Reserved1() override { return E_FAIL; }
  STDMETHODIMP Reserved2() override { return E_FAIL; }

 private:
  HRESULT Make(DWORD channel, bool asFloat, IUnknown **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (channel >= m_channels.size()) return E_INVALIDARG;
    if ((m_channels[channel].format == ZELData::kFormatFloat) != asFloat) return E_INVALIDARG;
    *out = static_cast<IEnumFloatEx *>(new ChannelEnum(m_channels[channel], m_timeline));
    return S_OK;
  }

  template <class I>
  struct Face : I {
    explicit Face(Source *o) : outer(o) {}
    Source *outer;
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return outer->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return outer->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return outer->Release(); }
  };
  struct Names final : Face<IChannelNameProvider> {
    using Face::Face;
    STDMETHODIMP GetChannelName(LONG index, IZELString **name) override {
      if (!name) return E_POINTER;
      *name = nullptr;
      if (index < 0 || size_t(index) >= outer->m_channels.size()) return S_FALSE;
      const std::u16string text = u"Synthetic " + ToText(index + 1);
      ZEL::String(text.c_str()).GetInterface(name);
      return S_OK;
    }
    static std::u16string ToText(LONG n) {
      std::u16string digits;
      do digits.insert(digits.begin(), char16_t(u'0' + n % 10));
      while ((n /= 10) > 0);
      return digits;
    }
  };
  struct Config final : Face<IDataSourceConfig> {
    using Face::Face;
    STDMETHODIMP GetNameProvider(IChannelNameProvider **provider) override {
      if (!provider) return E_POINTER;
      *provider = &outer->m_names;
      outer->AddRef();
      return S_OK;
    }
    STDMETHODIMP GetStorage(IUnknown **storage) override {
      if (!storage) return E_POINTER;
      *storage = nullptr;
      return S_FALSE;
    }
    STDMETHODIMP GetTickInterval(LONGLONG interval[2]) override {
      double fastest = 0;
      for (const Channel &c : outer->m_channels) fastest = std::max(fastest, c.rate);
      interval[0] = 1;
      interval[1] = LONGLONG(fastest);
      return S_OK;
    }
    STDMETHODIMP GetChannelCount(LONG *count) override {
      *count = LONG(outer->m_channels.size());
      return S_OK;
    }
    STDMETHODIMP GetChannel(LONG index, SHORT *enabled, DWORD *format, IUnitsConversion **units,
                            LONGLONG rate[2]) override {
      if (index < 0 || size_t(index) >= outer->m_channels.size()) return E_INVALIDARG;
      const Channel &c = outer->m_channels[size_t(index)];
      *enabled = SHORT(0xFFFF);
      *format = c.format;
      *units = nullptr;
      rate[0] = LONGLONG(c.rate);
      rate[1] = 1;
      return S_OK;
    }
  };

  std::vector<Channel> m_channels;
  std::shared_ptr<Timeline> m_timeline;
  Config m_config{this};
  Names m_names{this};
};

}  // namespace synth
