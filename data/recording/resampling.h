// A data source made from one record of existing data: for each output channel slot it hands
// out an enumerator over a source channel, resampled where a new rate was asked for, so that a
// new data object can be fed through its data sink as if the record were being sampled.
//
// The sample-format converter and the resampling calculation are components of the class
// registry (data/recording/calccomponents.h); without them the enumerators that need them
// answer E_FAIL. This object fixes how they are configured and chained.
#pragma once

#include <string>
#include <vector>

#include "data/channels/datasource.h"
#include "data/recording/datainterfaces.h"
#include "platform/com/unknown_impl.h"

namespace ZEL {

// A slot's rate change: h input samples become l output samples.
struct ResampleRatio {
  double down = 1.0;  // h
  LONG up = 1;        // l
  double rate = 0.0;  // the output rate asked for (the source's own when none was)
  ULONGLONG column = 0xC000000080000000ull;  // channel index, then kind word
  bool Resamples() const { return !(up == 1 && down == 1.0); }
};

// The factors for a source rate (samples per second) and a requested one (> 0): g = gcd of
// the integer parts, l = T / g, h = S / g, capped so that neither exceeds 511.
ResampleRatio ComputeResampleRatio(double sourceRate, double requestedRate);

// The resampling filter's settings for a ratio: "h l cutoff L" as the calculation reads them.
struct ResampleFilter {
  double cutoff;
  LONG length;  // L
  std::string Settings(const ResampleRatio &ratio) const;
};
ResampleFilter ComputeResampleFilter(const ResampleRatio &ratio, DWORD filterMode);

class ResamplingDataSource final : public qv::UnknownImpl<ITrevoDataSource, IZELChannelDataSource> {
 public:
  // Reads record of data (counted) with the kind word; filter mode 0 or not.
  ResamplingDataSource(IRecordData *data, DWORD record, DWORD kind, DWORD filterMode);
  ~ResamplingDataSource() override;

  // Slot k reads column c at rate x (x <= 0: the source's own). The output interval (a ratio
  // of seconds) into interval; the source's sample-interval result, E_INVALIDARG when that
  // interval is not positive (nothing is set then).
  HRESULT SetResampleRatio(ULONGLONG column, DWORD slot, double rate, LONGLONG interval[2]);
  // The slot's entry, or null past the array.
  const ResampleRatio *Ratio(DWORD slot) const;
  double OutputInterval() const { return m_outputInterval; }

  STDMETHODIMP MakeShortEnum(DWORD reserved, DWORD slot, IUnknown **out) override;
  STDMETHODIMP MakeFloatEnum(DWORD reserved, DWORD slot, IUnknown **out) override;
  STDMETHODIMP MakeEnumOf(DWORD, DWORD, REFIID, void **out) override;
  STDMETHODIMP Reserved1() override { return E_FAIL; }
  STDMETHODIMP Reserved2() override { return E_FAIL; }

 private:
  HRESULT SourceEnum(DWORD slot, IEnumFloatEx **out);
  HRESULT Wrap(DWORD slot, CComPtr<IUnknown> &chain);

  std::vector<ResampleRatio> m_ratios;
  double m_outputInterval = 0;
  CComPtr<IRecordData> m_data;
  DWORD m_record;
  DWORD m_kind;
  DWORD m_filterMode;
};

}  // namespace ZEL
