// The per-column poly-line of a page trace: a trace's values read in runs of 128, each screen
// column drawn as one vertical segment from its smallest to its largest value, y = (value +
// offset) x scale truncated into [-16000, 16000]. A column holding a NaN or infinite value is a
// gap (no points). A column cut short by the end of the values read so far is taken back and
// redone by the next call, unless the source reported its end.
#pragma once

#include "data/enums/polyline.h"

namespace EnumPolyLineEx {

template <class T, class Traits>
class EnumRangeT;

// Over values (held counted) at samplesPerColumn (finite, 1 or more) values per column;
// transform the y pair {scale, offset} or null for (1, 0). With drawFlags not negative the
// segment's top is one pixel higher. E_INVALIDARG without values or for another ratio.
HRESULT MakeColumnRangeEnum(IEnumFloatEx *values, double samplesPerColumn, const double *transform,
                            LONG drawFlags, IPolyLineEnumEx **out);

}  // namespace EnumPolyLineEx
