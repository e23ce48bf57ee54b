// The sample enumerator interfaces that blocks use themselves (FillFromEnum reads one); the
// rest of the family and its implementations are the enumerators' (data/enums/).
#pragma once

#include "platform/com/com.h"

// Samples per tick (numerator, denominator) and the sample position of tick 0.
struct EnumRate {
  LONGLONG numerator;
  LONGLONG denominator;
  double origin;
};
static_assert(sizeof(EnumRate) == 24);

// Not queried.
struct DECLSPEC_NOVTABLE IEnumExBase : public IUnknown {
  STDMETHOD(Clone)(IEnumExBase **clone) PURE;
  STDMETHOD(Skip)(LONG count, LONG *skipped) PURE;
  STDMETHOD(GetPosition)(LONG *position) PURE;
  STDMETHOD(HasData)(VARIANT_BOOL *has) PURE;
  STDMETHOD(GetRate)(EnumRate *rate) PURE;
};

QV_DEFINE_IID(IEnumFloatEx, "{4236EDC0-23A0-11D3-80CA-00A0C9E26433}");
// Next: S_OK when count values were delivered, or fewer while the data still grows; S_FALSE
// when fewer were and the data has ended.
struct DECLSPEC_NOVTABLE IEnumFloatEx : public IEnumExBase {
  STDMETHOD(Next)(ULONG count, float *values, ULONG *delivered) PURE;
};
