// Enumerators over an event storage: the event enumerator (IEnumEventEx: copies of the
// records in position order, positions in samples or, with the flags' top bit, in ticks, and
// values through the units pair) and the per-pixel enumerators that draw events (the mean
// per pixel, or low, high and mean).
//
// An enumerator holds a reference on the storage's owner and, while positioned, the memory
// lock of one event block; it takes the storage lock as a reader for one search at a time.
// One caller at a time. The factories answer E_INVALIDARG for a storage without a valid
// event size.
#pragma once

#include "data/enums/enumfamily.h"
#include "data/enums/eventstorage.h"

QV_DEFINE_IID(IZELCloneable, "{EAE16C91-30CE-11D2-B78B-008048C36FE8}");
struct DECLSPEC_NOVTABLE IZELCloneable : public IUnknown {
  STDMETHOD(Clone)(IZELCloneable **clone) PURE;
};

namespace ZELData {

// Positions given and reported are ticks.
inline constexpr DWORD kEventPositionsInTicks = 0x80000000;
// Mode 0: events; mode 1: the source of a value stream.
inline constexpr LONG kEventEnumRaw = 0;
inline constexpr LONG kEventEnumValues = 1;

// pair: {scale, offset} (a value v is delivered as (v + offset) x scale), or null.
HRESULT CreateEventEnum(SlotStoragePolicy *storage, DWORD flags, LONG start, LONG end,
                        const double *pair, LONG mode, IEnumEventEx **out);

// The pixel enumerators: ticksPerPixel {numerator, denominator}; pixels [startPixel,
// endPixel); growing: the storage grows online. pair as above.
HRESULT CreateEventMeanPixEnum(SlotStoragePolicy *storage, const LONGLONG *ticksPerPixel,
                               LONGLONG startPixel, LONGLONG endPixel, const double *pair,
                               bool growing, IEnumFloatPixEx **out);
HRESULT CreateEventMinMaxPixEnum(SlotStoragePolicy *storage, const LONGLONG *ticksPerPixel,
                                 LONGLONG startPixel, LONGLONG endPixel, const double *pair,
                                 bool growing, IEnumTripleFloatPixEx **out);

// The empty pixel patterns (NaNs, copied by their bits).
inline constexpr uint32_t kEmptyPixelBits = 0x7F886000;
inline constexpr uint32_t kEmptyMeanPixelBits = 0x7FC86000;

}  // namespace ZELData
