// The faces of the object that delivers samples while a record is sampled (a device
// extension's data source, or one made from existing data): a 16-bit and a float channel
// enumerator per channel, and the optional faces a channel's enumerator may answer.
//
// A channel enumerator delivers what has arrived: Next answers S_OK with fewer values than
// asked while more may still come, S_FALSE once the data has ended, a failure code when the
// source failed. The 16-bit enumerators answer IEnumFloatEx as well (blocks fill from floats).
#pragma once

#include "data/blocks/enuminterfaces.h"
#include "data/enums/enumfamily.h"

QV_DEFINE_IID(IZELChannelDataSource, "{994F05AB-520E-47DE-8F17-7FF5C2046286}");
struct DECLSPEC_NOVTABLE IZELChannelDataSource : public IUnknown {
  STDMETHOD(MakeShortEnum)(DWORD reserved, DWORD channel, IUnknown **out) PURE;
  STDMETHOD(MakeFloatEnum)(DWORD reserved, DWORD channel, IUnknown **out) PURE;
  STDMETHOD(MakeEnumOf)(DWORD reserved, DWORD channel, REFIID iid, void **out) PURE;
  STDMETHOD(Reserved1)() PURE;
  STDMETHOD(Reserved2)() PURE;
};

QV_DEFINE_IID(ITrevoDataSource, "{53E49452-8EE6-11D2-8211-00C0DFE13362}");
struct DECLSPEC_NOVTABLE ITrevoDataSource : public IZELChannelDataSource {};

// A channel enumerator whose first sample lies some ticks after the record's start.
QV_DEFINE_IID(IEnumStartDelay, "{C0B55DB6-8BF0-4BB1-89D7-7148F2115257}");
struct DECLSPEC_NOVTABLE IEnumStartDelay : public IUnknown {
  STDMETHOD(GetStartDelay)(DWORD reserved, LONGLONG *ticks) PURE;
};
