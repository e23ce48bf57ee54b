// The calculation components that the resampling data source makes through the class registry:
// the sample-format converter (float samples to 16-bit) and the resampler (a windowed-sinc
// rational-rate filter over float or 16-bit samples).
//
// A component answers ICalcComponent; its enumerator host takes a settings text, an input
// enumerator with the output interval and a kind word, and is started; the host then answers
// the output enumerator (IEnumShortEx for the converter, the input's face for the resampler).
// The resampler reads its settings as "h l cutoff L": h input samples become l output samples
// through a filter of L taps at the rate l times the input's, cut off at `cutoff` of that
// rate's Nyquist frequency.
//
// The class objects are static, on the framework's registration list: start-up registers them.
// Threads: a component belongs to one caller at a time, like the enumerators it wraps.
#pragma once

#include "data/enums/enumfamily.h"
#include "platform/com/com.h"
#include "platform/vek/vek.h"
#include "utility/text/zelstring.h"

struct DECLSPEC_NOVTABLE ICalcComponentHost : public IUnknown {
  // S_OK; E_INVALIDARG for a text the component cannot read (nothing is changed).
  STDMETHOD(SetSettings)(IZELString *settings) PURE;
  // Keeps the input (counted); E_NOINTERFACE when it has no face the component reads.
  STDMETHOD(AttachEnum)(IUnknown *input, double outputInterval, DWORD kind) PURE;
  // E_FAIL without an input.
  STDMETHOD(Start)() PURE;
};

QV_DEFINE_IID(ICalcComponent, "{48436189-60B9-47D1-A159-6BF8B43E294F}");
struct DECLSPEC_NOVTABLE ICalcComponent : public IUnknown {
  STDMETHOD(GetHost)(ICalcComponentHost **host) PURE;
};

// The output rate as a ratio to the output interval (requested rate x output interval).
QV_DEFINE_IID(ICalcRateRatio, "{2A98F5CA-4FC1-4C2D-999C-8CC881453E07}");
struct DECLSPEC_NOVTABLE ICalcRateRatio : public IUnknown {
  STDMETHOD(SetRateRatio)(LONGLONG numerator, LONGLONG denominator) PURE;
};

namespace ZEL {

// (type index of {43DDBA37-CD2F-4FC8-9AB6-3C825D6CDEB6} << 16) + 23.
DWORD SampleFormatConverterClassId();
// (type index of {5CDEDC6C-4AB8-4C2B-BB3F-6C36C4B76045} << 16) + 5 for 16-bit input, + 2 for
// float input.
DWORD ResamplerClassId(bool shortInput);
// The static class objects (for registering them again after a test replaced them).
IVEKClassObject *SampleFormatConverterClass();
IVEKClassObject *ResamplerClass(bool shortInput);

}  // namespace ZEL
