// Arrays of numbers held in VARIANTs turned into arrays of doubles, for automation servers
// that take real matrices.
#pragma once

#include "platform/com/oleauto.h"

namespace ZEL::Automation {

// The quiet NaN that stands for an element that is not a number (bits 0x7FF8600000000000).
double NotANumberElement();

// A new one-dimensional VT_R8 array, lower bound 0, with as many elements as the input's
// first dimension; element i comes from element i of the input's data in storage order:
// VT_I4 and VT_R4 converted, VT_R8 copied, anything else NotANumberElement(). The input
// (VARIANT elements) is read in place and not changed. The result comes back locked once
// and belongs to the caller. Throws ATL::CAtlException: E_OUTOFMEMORY when the array
// cannot be made, E_INVALIDARG when the input does not hold VARIANTs, otherwise the
// failure of reading the bounds or locking.
SAFEARRAY *DoubleArrayFromVariants(SAFEARRAY *input);

}  // namespace ZEL::Automation
