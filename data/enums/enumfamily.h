// The enumerator family over sampled data: the interfaces beyond the two that blocks use
// themselves (data/blocks/enuminterfaces.h), and the value types they deliver.
//
// Results, common to the family: Next and Skip answer S_OK when the full count was delivered
// or moved, or fewer while the data still grows; S_FALSE when fewer were and the data has
// ended. Pixel enumerators also pass the block-loading status 0xA0048A00 on unchanged.
// HasData answers S_OK with -1 while more may come, S_FALSE with 0 when not.
//
// Threads: an enumerator belongs to one caller at a time and takes no lock of its own; its
// reference count is atomic.
#pragma once

#include "data/blocks/enuminterfaces.h"
#include "platform/com/com.h"

// Low, high, mean of one pixel column.
struct TripleFloat {
  float low;
  float high;
  float mean;
};
static_assert(sizeof(TripleFloat) == 12);

// A rational of two int64 (numerator, denominator).
struct EnumRatio {
  LONGLONG numerator;
  LONGLONG denominator;
};
static_assert(sizeof(EnumRatio) == 16);

QV_DEFINE_IID(IEnumShortEx, "{B3D79151-302B-4597-AE36-79DF1E5ADA5F}");
struct DECLSPEC_NOVTABLE IEnumShortEx : public IEnumExBase {
  STDMETHOD(Next)(ULONG count, SHORT *values, ULONG *delivered) PURE;
};

// Not queried.
struct DECLSPEC_NOVTABLE IEnumEx64Base : public IUnknown {
  STDMETHOD(Clone)(IEnumEx64Base **clone) PURE;
  STDMETHOD(Skip)(LONGLONG count, LONGLONG *skipped) PURE;
  STDMETHOD(GetPosition)(LONGLONG *position) PURE;
  STDMETHOD(HasData)(VARIANT_BOOL *has) PURE;
  STDMETHOD(GetRate)(EnumRate *rate) PURE;
};

QV_DEFINE_IID(IEnumFloatEx64, "{E5222262-006F-4574-B6F6-121A6FB649F5}");
struct DECLSPEC_NOVTABLE IEnumFloatEx64 : public IEnumEx64Base {
  STDMETHOD(Next)(ULONG count, float *values, ULONG *delivered) PURE;
};

QV_DEFINE_IID(IEnumVectorFloatEx, "{662693B5-C8E3-4162-8C31-3EC91AD1A654}");
struct DECLSPEC_NOVTABLE IEnumVectorFloatEx : public IEnumFloatEx64 {};

// One value per pixel column. Positions are pixels; GetRate gives pixels per tick (stepped
// enumerators: pixels per sample); Reset answers E_NOTIMPL. SetTickRange limits the
// enumerator to the ticks [first, end) with pixel 0 at first + offset, and gives the first
// whole pixel of sample 0.
QV_DEFINE_IID(IEnumFloatPixEx, "{2E892595-47FF-4867-90EE-6D2CFDA7F539}");
struct DECLSPEC_NOVTABLE IEnumFloatPixEx : public IUnknown {
  STDMETHOD(Next)(ULONG count, float *values, ULONG *delivered) PURE;
  STDMETHOD(Skip)(LONGLONG count, LONGLONG *skipped) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumFloatPixEx **clone) PURE;
  STDMETHOD(GetPosition)(LONGLONG *position) PURE;
  STDMETHOD(GetRate)(DWORD reserved, EnumRatio *rate) PURE;
  STDMETHOD(HasData)(VARIANT_BOOL *has) PURE;
  STDMETHOD(SetTickRange)
  (DWORD reserved, double offset, LONG firstTick, LONG endTick, LONGLONG *firstPixel) PURE;
};

QV_DEFINE_IID(IEnumTripleFloatPixEx, "{256C83B3-E9A1-477D-B3DB-2A88701098B8}");
struct DECLSPEC_NOVTABLE IEnumTripleFloatPixEx : public IUnknown {
  STDMETHOD(Next)(ULONG count, TripleFloat *values, ULONG *delivered) PURE;
  STDMETHOD(Skip)(LONGLONG count, LONGLONG *skipped) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumTripleFloatPixEx **clone) PURE;
  STDMETHOD(GetPosition)(LONGLONG *position) PURE;
  STDMETHOD(GetRate)(DWORD reserved, EnumRatio *rate) PURE;
  STDMETHOD(HasData)(VARIANT_BOOL *has) PURE;
  STDMETHOD(SetTickRange)
  (DWORD reserved, double offset, LONG firstTick, LONG endTick, LONGLONG *firstPixel) PURE;
};

// Line segments for drawing, one x position after another, y in device units (limited to
// +-16000). Next writes pairs of points (from, to) into points (capacity in points) for the x
// positions firstX ... firstX + count - 1; *written counts points, *consumed x positions.
// GetLastValue gives the last value read (E_FAIL with NaN before any).
QV_DEFINE_IID(IPolyLineEnumEx, "{4FB94BF3-00AE-4753-987C-4E93BC9E807C}");
struct DECLSPEC_NOVTABLE IPolyLineEnumEx : public IUnknown {
  STDMETHOD(Next)
  (LONG firstX, ULONG count, ULONG capacity, POINT *points, ULONG *written, ULONG *consumed) PURE;
  STDMETHOD(Skip)(LONGLONG count, LONGLONG *moved) PURE;
  STDMETHOD(Clone)(IPolyLineEnumEx **clone) PURE;
  STDMETHOD(GetPosition)(LONGLONG *position) PURE;
  STDMETHOD(HasData)(VARIANT_BOOL *has) PURE;
  STDMETHOD(GetLastValue)(DWORD reserved, double *value, double *same) PURE;
  STDMETHOD(SetTickRange)
  (DWORD reserved, double offset, LONG firstTick, LONG endTick, LONGLONG *firstX) PURE;
};

// The older poly-line face over float enumerators: as IPolyLineEnumEx with a 32-bit Skip, no
// position, data test or tick range (the two slots after Clone answer E_NOTIMPL), and
// GetLastValue with one output.
QV_DEFINE_IID(IPolyLineEnum, "{245287D0-42E4-11D3-80D3-00A0C9E26433}");
struct DECLSPEC_NOVTABLE IPolyLineEnum : public IUnknown {
  STDMETHOD(Next)
  (LONG firstX, ULONG count, ULONG capacity, POINT *points, ULONG *written, ULONG *consumed) PURE;
  STDMETHOD(Skip)(LONG count, LONG *moved) PURE;
  STDMETHOD(Clone)(IPolyLineEnum **clone) PURE;
  STDMETHOD(GetPosition)(LONGLONG *position) PURE;
  STDMETHOD(HasData)(VARIANT_BOOL *has) PURE;
  STDMETHOD(GetLastValue)(DWORD reserved, double *value) PURE;
};
