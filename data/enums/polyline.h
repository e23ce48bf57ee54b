// The poly-line enumerators: vertical strokes from each pixel's low to its high (over a
// per-pixel enumerator), or a channel's samples drawn as steps or as short horizontal
// strokes, or joined by straight lines (over a sample enumerator from sample 0). Invalid
// (non-finite) values break the trace. Vertical segments end one beyond their upper y.
#pragma once

#include "data/enums/enumfamily.h"

namespace EnumPolyLineEx {

enum class SampleForm { Step, Points, Linear };

// Over pixels; scale: the y pair {factor, offset} or null.
HRESULT MakeRangeEnum(IEnumTripleFloatPixEx *pixels, const double *scale, IPolyLineEnumEx **out);
// Over samples from sample 0: samples per pixel (numerator, denominator), the pixel origin,
// the channel's samples per tick and tick-0 sample position, the start x. E_INVALIDARG for a
// zero or missing ratio.
HRESULT MakeSampleEnum(SampleForm form, IEnumFloatEx *samples, const LONGLONG samplesPerPixel[2],
                       double origin, const LONGLONG samplesPerTick[2], double tick0,
                       LONGLONG startX, const double *scale, IPolyLineEnumEx **out);

// y = (v + offset) x scale in double, at least -16000 and at most 16000 (NaN gives 16000),
// truncated toward zero.
LONG DeviceY(double v, double scale, double offset);

}  // namespace EnumPolyLineEx

namespace ZEL {
// What an enumerator of values of type T is read through.
template <class T>
struct EnumTraits;
template <>
struct EnumTraits<float> {
  using Source = IEnumFloatEx;
};
}  // namespace ZEL

// The older kinds over a float enumerator (x index i starts at sample i x samples per pixel),
// for calculated-channel data. scale: the y pair {factor, offset} or null. E_INVALIDARG
// without a source or for samples per pixel that are not finite and above 0.
namespace EnumPolyLine {

// Each pixel's samples as one vertical stroke reaching back to the previous pixel's.
HRESULT MakeRangeEnum(IEnumFloatEx *samples, double samplesPerPixel, LONG startX,
                      const double *scale, IPolyLineEnum **out);
// The samples as steps (at most one sample per pixel).
HRESULT MakeStepEnum(IEnumFloatEx *samples, double samplesPerPixel, LONG startX,
                     const double *scale, IPolyLineEnum **out);
// Strokes above one sample per pixel, else steps.
HRESULT MakeFloatPolyLineEnum(IEnumFloatEx *samples, double samplesPerPixel, LONG startX,
                              const double *scale, IPolyLineEnum **out);

}  // namespace EnumPolyLine
