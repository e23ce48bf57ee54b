/*
 * Builds a chain of enumerators for an output slot: the data's float enumerator, a converter when
 * shorts are asked for, and a resampler when the slot's factors are not 1 to 1. SetResampleRatio
 * comes first, as it stores the column, the factors and the output interval the chain is set up
 * with. That interval is one value shared by the slots, so a chain gets the one from the latest
 * successful call. A slot past the stored entries reads the channel of its own number, not
 * resampled.
 */
#include "data/recording/resampling.h"

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <sstream>

#include "data/recording/calccomponents.h"
#include "framework/vekcore.h"
#include "platform/com/atlbase.h"
#include "utility/text/numtext.h"

namespace ZEL {

namespace {

constexpr LONG kMaxFactor = 511;

// A double as a normalised ratio.
void AsRatio(double value, LONGLONG out[2]) {
  LONG n = 0, d = 1;
  ApproximateFraction(value, &n, &d);
  LONGLONG g = std::gcd(LONGLONG(n), LONGLONG(d));
  // The gcd is 0 only for 0/0; dividing by 1 then avoids a division by zero.
  if (g == 0) g = 1;
  // A negative divisor moves the sign to the numerator: 3/-6 has gcd 3, is divided by -3 and
  // becomes -1/2.
  if (d < 0) g = -g;
  out[0] = n / g;
  out[1] = d / g;
}

}  // namespace

ResampleRatio ComputeResampleRatio(double sourceRate, double requestedRate) {
  ResampleRatio r;
  // Only whole samples per second enter the gcd. From 25000 to 10000 it is 5000, which gives up 2
  // and down 5.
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
  // Down may be fractional, so capping up keeps the ratio: from 1000 to 1001, up 1001 becomes 511
  // and down 1000 becomes about 510.49.
  if (l > kMaxFactor) {
    h = kMaxFactor / rho;
    l = kMaxFactor;
  }
  // Up has to stay whole, so it is rounded down first and down is then derived from it: from 1000
  // to 333, up becomes 170 and down about 510.51.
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
  // The wider value gives a shorter filter with a lower cutoff: n is 7 for a nonzero mode and 16
  // for mode 0.
  const double a = filterMode ? 1.25 : 0.5;
  const LONG n = LONG(7.675656336423144 / a + 1.0);
  const LONG m = LONG(std::max(ratio.down, double(ratio.up)));
  LONG p = m * n;
  if (p % 2 == 0) ++p;
  const LONG l = std::max<LONG>(ratio.up, 1);
  ResampleFilter f;
  // Rounded up to a multiple of up. For down 5, up 2 and a nonzero mode, p is 35, the length 36
  // and the cutoff 0.375 / 5 = 0.075.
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
    // The factors stay 1 to 1, so Wrap later leaves the chain as it is.
    entry.rate = 1.0 / si;
  } else {
    entry = ComputeResampleRatio(1.0 / si, rate);
    // A source interval of 0.00004 s with up 2 and down 5 gives 0.0001 s, that is 10000 samples
    // per second.
    out = si / entry.up * entry.down;
  }
  entry.column = column;
  m_outputInterval = out;
  if (interval) AsRatio(out, interval);
  // Slots skipped over get default entries, which do not resample. Growing the array invalidates
  // pointers that Ratio returned earlier.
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

namespace {

// A component of the class registry with its enumerator host; null when there is none.
CComPtr<ICalcComponentHost> MakeHost(DWORD classId) {
  CComPtr<ICalcComponentHost> host;
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  if (!registry || classId == 0) return host;
  CComPtr<ICalcComponent> component;
  if (FAILED(registry->CreateInstance(nullptr, classId, IID_ICalcComponent,
                                      reinterpret_cast<void **>(&component.p))) ||
      !component)
    return host;
  component->GetHost(&host.p);
  return host;
}

// Settings, input and start go in this order, and the first failure skips the remaining steps.
HRESULT StartHost(ICalcComponentHost *host, const std::string &settings, IUnknown *input,
                  double outputInterval, DWORD kind) {
  CComPtr<IZELString> text;
  String::FromUtf8(settings).GetInterface(&text.p);
  HRESULT hr = host->SetSettings(text);
  if (SUCCEEDED(hr)) hr = host->AttachEnum(input, outputInterval, kind);
  if (SUCCEEDED(hr)) hr = host->Start();
  return hr;
}

}  // namespace

// Replaces the chain by a resampler reading from it, and only once that has started and answered
// the interface; on failure the chain is unchanged.
HRESULT ResamplingDataSource::Wrap(DWORD slot, CComPtr<IUnknown> &chain) {
  const ResampleRatio *r = Ratio(slot);
  if (!r || !r->Resamples()) return S_OK;
  // The resampler of the input's face.
  CComPtr<IUnknown> face;
  // Shorts are tried first. The same interface id is asked of the resampler at the end, so the
  // sample format stays that of the input.
  IID iid = IID_IEnumShortEx;
  bool shortInput = SUCCEEDED(chain->QueryInterface(iid, reinterpret_cast<void **>(&face.p)));
  if (!shortInput) {
    iid = IID_IEnumFloatEx;
    if (FAILED(chain->QueryInterface(iid, reinterpret_cast<void **>(&face.p)))) return E_FAIL;
  }
  CComPtr<ICalcComponentHost> host = MakeHost(ResamplerClassId(shortInput));
  if (!host) return E_FAIL;
  const std::string settings = ComputeResampleFilter(*r, m_filterMode).Settings(*r);
  if (FAILED(StartHost(host, settings, face, m_outputInterval, 0x80000000))) return E_FAIL;
  CComQIPtr<ICalcRateRatio> rated(host.p);
  // This interface is optional; a component without it is used all the same.
  if (rated) {
    LONGLONG ratio[2] = {0, 1};
    // The rate asked for times the interval reached. From 1000 to 10.5 the factors give an
    // interval of 0.1 s, so the product is 1.05 and not 1.
    AsRatio(r->rate * m_outputInterval, ratio);
    rated->SetRateRatio(ratio[0], ratio[1]);
  }
  CComPtr<IUnknown> out;
  const HRESULT hr = host->QueryInterface(iid, reinterpret_cast<void **>(&out.p));
  if (FAILED(hr) || !out) return E_FAIL;
  chain = out;
  return hr;
}

STDMETHODIMP ResamplingDataSource::MakeFloatEnum(DWORD, DWORD slot, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComPtr<IEnumFloatEx> source;
  HRESULT hr = SourceEnum(slot, &source);
  // A call that succeeded without giving an enumerator is turned into a failure.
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
  // Conversion comes before resampling, so Wrap finds shorts in the chain and picks the resampler
  // for them.
  CComPtr<ICalcComponentHost> converter = MakeHost(SampleFormatConverterClassId());
  if (!converter) return E_FAIL;
  if (FAILED(StartHost(converter, std::string(), source, m_outputInterval, m_kind))) return E_FAIL;
  CComPtr<IUnknown> chain;
  if (FAILED(converter->QueryInterface(IID_IEnumShortEx, reinterpret_cast<void **>(&chain.p))) ||
      !chain)
    return E_FAIL;
  if (FAILED(Wrap(slot, chain))) return E_FAIL;
  IEnumShortEx *face = nullptr;
  // The reference this query adds passes to the caller, while the chain's own is released on
  // return.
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
