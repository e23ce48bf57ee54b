// Helpers shared by the VARIANT sources.
#pragma once

#include "platform/com/oleauto.h"

namespace qv {

// A type a VARIANT may hold: a base type with VT_BYREF and/or VT_ARRAY where allowed.
bool IsValidVariantType(VARTYPE vt);
// Bytes of a scalar base type's value; 0 for types that are not plain scalars.
size_t ScalarSize(VARTYPE base);
// The value a by-reference variant points at, as a variant of its own (owned by out).
HRESULT Dereference(const VARIANT *src, VARIANT *out);

}  // namespace qv
