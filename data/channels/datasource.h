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

struct IUnitsConversion;
struct IZELString;

// The names a data source gives its channels.
QV_DEFINE_IID(IChannelNameProvider, "{90307DB4-9A9B-4F24-9154-9B02709EEC17}");
struct DECLSPEC_NOVTABLE IChannelNameProvider : public IUnknown {
  // S_FALSE and none for a channel without a name of its own.
  STDMETHOD(GetChannelName)(LONG index, IZELString **name) PURE;
};

// The channel configuration of a data source, from which the data object sets up the channels
// of its default record.
QV_DEFINE_IID(IDataSourceConfig, "{C7A5BD90-594D-4004-9B06-447FE8CBA90F}");
struct DECLSPEC_NOVTABLE IDataSourceConfig : public IUnknown {
  // May give none.
  STDMETHOD(GetNameProvider)(IChannelNameProvider **provider) PURE;
  // The storage the configuration keeps its settings in; may give none.
  STDMETHOD(GetStorage)(IUnknown **storage) PURE;
  // Seconds per tick of the recording, as a ratio.
  STDMETHOD(GetTickInterval)(LONGLONG interval[2]) PURE;
  STDMETHOD(GetChannelCount)(LONG *count) PURE;
  // Whether the channel is sampled, its block format, its units (may give none) and its
  // samples per second as a ratio; E_INVALIDARG past the channels.
  STDMETHOD(GetChannel)
  (LONG index, SHORT *enabled, DWORD *formatCode, IUnitsConversion **units, LONGLONG rate[2]) PURE;
};
