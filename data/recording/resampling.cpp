#include "data/recording/resampling.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <sstream>

#include "utility/numtext.h"

namespace ZEL {

namespace {

std::atomic<ResamplerMaker> g_resampler{nullptr};
std::atomic<ConverterMaker> g_converter{nullptr};

constexpr LONG kMaxFactor = 511;

// A double as a normalised ratio.
void AsRatio(double value, LONGLONG out[2]) {
  LONG n = 0, d = 1;
  ApproximateFraction(value, &n, &d);
  LONGLONG g = std::gcd(LONGLONG(n), LONGLONG(d));
  if (g == 0) g = 1;
  if (d < 0) g = -g;
  out[0] = n / g;
  out[1] = d / g;
}

}  // namespace

void SetResamplerMaker(ResamplerMaker maker) { g_resampler.store(maker); }
void SetConverterMaker(ConverterMaker maker) { g_converter.store(maker); }

ResampleRatio ComputeResampleRatio(double sourceRate, double requestedRate) {
  ResampleRatio r;
  const LONGLONG t = LONGLONG(requestedRate);
  const LONGLONG s = LONGLONG(sourceRate);
  LONGLONG a = std::llabs(t), b = std::llabs(s);
  while (a) {
    const LONGLONG m = b % a;
    b = a;
    a = m;
  }
  const LONGLONG g = b ? b : 1;  // gcd; |S| when T is 0
  LONG l = LONG(t / g);
  double h = sourceRate / double(g);
  const double rho = double(l) / h;
  if (l > kMaxFactor) {
    h = kMaxFactor / rho;
    l = kMaxFactor;
  }
  if (h > kMaxFactor) {
    l = LONG(rho * kMaxFactor);
    h = double(l) / rho;
  }
  r.down = h;
  r.up = l;
  r.rate = requestedRate;
  return r;
}

std::string ResampleFilter::Settings(const ResampleRatio &ratio) const {
  std::ostringstream text;
  text << ratio.down << ' ' << ratio.up << ' ' << cutoff << ' ' << length;
  return text.str();
}

ResampleFilter ComputeResampleFilter(const ResampleRatio &ratio, DWORD filterMode) {
  const double a = filterMode ? 1.25 : 0.5;
  const LONG n = LONG(7.675656336423144 / a + 1.0);
  const LONG m = LONG(std::max(ratio.down, double(ratio.up)));
  LONG p = m * n;
  if (p % 2 == 0) ++p;
  const LONG l = std::max<LONG>(ratio.up, 1);
  ResampleFilter f;
  f.length = (p + l - 1) / l * l;
  f.cutoff = (1.0 - 0.5 * a) / double(m);
  return f;
}

ResamplingDataSource::ResamplingDataSource(IRecordData *data, DWORD record, DWORD kind,
                                           DWORD filterMode)
    : m_data(data), m_record(record), m_kind(kind), m_filterMode(filterMode) {
  m_ratios.reserve(8);
}

ResamplingDataSource::~ResamplingDataSource() = default;

HRESULT ResamplingDataSource::SetResampleRatio(ULONGLONG column, DWORD slot, double rate,
                                               LONGLONG interval[2]) {
  if (!m_data) return E_FAIL;
  double si = -1.0;
  const HRESULT hr =
      m_data->GetSampleInterval(DWORD(column >> 32), m_record, DWORD(column & 0xFFFFFFFF), &si);
  // A zero or negative interval would divide by zero below: refused.
  if (!(si > 0) || !std::isfinite(si)) return E_INVALIDARG;
  ResampleRatio entry;
  double out = si;
  if (rate <= 0) {
    entry.rate = 1.0 / si;
  } else {
    entry = ComputeResampleRatio(1.0 / si, rate);
    out = si / entry.up * entry.down;
  }
  entry.column = column;
  m_outputInterval = out;
  if (interval) AsRatio(out, interval);
  if (m_ratios.size() <= slot) m_ratios.resize(size_t(slot) + 1);
  m_ratios[slot] = entry;
  return hr;
}

const ResampleRatio *ResamplingDataSource::Ratio(DWORD slot) const {
  return slot < m_ratios.size() ? &m_ratios[slot] : nullptr;
}

HRESULT ResamplingDataSource::SourceEnum(DWORD slot, IEnumFloatEx **out) {
  *out = nullptr;
  if (!m_data) return E_FAIL;
  const ResampleRatio *r = Ratio(slot);
  const DWORD channel = r ? DWORD(r->column & 0xFFFFFFFF) : slot;
  return m_data->MakeFloatEnum(m_kind, channel, ULONGLONG(m_record) << 32, 0x7FFFFFFF, nullptr,
                               out);
}

HRESULT ResamplingDataSource::Wrap(DWORD slot, CComPtr<IUnknown> &chain) {
  const ResampleRatio *r = Ratio(slot);
  if (!r || !r->Resamples()) return S_OK;
  const ResamplerMaker maker = g_resampler.load();
  if (!maker) return E_FAIL;
  ResampleRequest request{
      r, ComputeResampleFilter(*r, m_filterMode).Settings(*r), m_outputInterval, {0, 1}};
  AsRatio(r->rate * m_outputInterval, request.rateRatio);
  IUnknown *wrapped = nullptr;
  const HRESULT hr = maker(chain, request, &wrapped);
  if (FAILED(hr) || !wrapped) return E_FAIL;
  chain.Attach(wrapped);
  return hr;
}

STDMETHODIMP ResamplingDataSource::MakeFloatEnum(DWORD, DWORD slot, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComPtr<IEnumFloatEx> source;
  HRESULT hr = SourceEnum(slot, &source);
  if (!source) return FAILED(hr) ? hr : E_FAIL;
  CComPtr<IUnknown> chain(source.p);
  const HRESULT wrapped = Wrap(slot, chain);
  if (FAILED(wrapped)) return wrapped;
  *out = chain.Detach();
  return hr;
}

STDMETHODIMP ResamplingDataSource::MakeShortEnum(DWORD, DWORD slot, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComPtr<IEnumFloatEx> source;
  HRESULT hr = SourceEnum(slot, &source);
  if (!source) return FAILED(hr) ? hr : E_FAIL;
  const ConverterMaker converter = g_converter.load();
  if (!converter) return E_FAIL;
  IUnknown *converted = nullptr;
  if (FAILED(converter(source, m_outputInterval, &converted)) || !converted) return E_FAIL;
  CComPtr<IUnknown> chain;
  chain.Attach(converted);
  if (FAILED(Wrap(slot, chain))) return E_FAIL;
  IEnumShortEx *face = nullptr;
  hr = chain->QueryInterface(IID_IEnumShortEx, reinterpret_cast<void **>(&face));
  if (FAILED(hr)) return hr;
  *out = face;
  return S_OK;
}

STDMETHODIMP ResamplingDataSource::MakeEnumOf(DWORD, DWORD, REFIID, void **out) {
  if (out) *out = nullptr;
  return E_FAIL;
}

}  // namespace ZEL
