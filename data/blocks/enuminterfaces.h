// The sample enumerator interfaces that blocks use themselves (FillFromEnum reads one); the
// rest of the family and its implementations are the enumerators' (data/enums/).
#pragma once

#include <cstddef>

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

// Events: records of E bytes (16 <= E <= 64000) in ascending order of position; a signed
// 32-bit position, a float fraction (the event lies at position + fraction), a double value
// at byte 8, then E - 16 further bytes of the source, handed on unchanged.
struct ZELEventBase {
  LONG position;
  float fraction;
  double value;
};
static_assert(sizeof(ZELEventBase) == 16 && offsetof(ZELEventBase, value) == 8);

// Walks events in position order. Next copies whole records (at most capacity / E) up to the
// end position and reports the position reached (0x7FFFFFFF once the events have ended).
// Seek direction 0 finds the first event at or after from (not beyond limit), 1 the last one
// at or before from (not below to): S_OK when found, S_FALSE when none.
QV_DEFINE_IID(IEnumEventEx, "{FCC78051-74C0-4E33-BDCA-8BDC0A6FCA9A}");
struct DECLSPEC_NOVTABLE IEnumEventEx : public IUnknown {
  STDMETHOD(Next)(ULONG capacity, LONG end, void *buffer, LONG *count, LONG *reached) PURE;
  STDMETHOD(Seek)(LONG direction, LONG from, LONG to, LONG limit) PURE;
  STDMETHOD(GetPosition)(LONG *position) PURE;
  STDMETHOD(Skip)(LONG count, LONG *moved) PURE;
  STDMETHOD(Clone)(IEnumEventEx **clone) PURE;
  STDMETHOD(GetEventSize)(DWORD *size) PURE;
  STDMETHOD(GetEventTag)(DWORD *tag) PURE;
  STDMETHOD(Reserved)() PURE;
  STDMETHOD(GetRate)(EnumRate *rate) PURE;
};
