// What the block enumerators share (private to data/enums): the record channel's block
// lookup, the current block's data bounds, the scale set-up of the two scalers and the
// truncating conversions.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "data/blocks/blockdata.h"
#include "data/recording/recordchannel.h"

namespace TrevoBlockData {

// A block found by the record channel: locked for the caller, no reference added.
struct FoundBlock {
  HRESULT result;
  IZELBlockDataCpp *block;
  LONGLONG position;  // as the lookup returned it
  LONGLONG offset;    // of the position within the block
};

inline FoundBlock LookUp(IZELRecordChannel *channel, DWORD flags, LONGLONG position) {
  FoundBlock found{S_FALSE, nullptr, position, 0};
  DWORD index = 0;
  found.result = channel->FindBlock(flags, &found.position, &index, &found.block);
  found.offset = index;
  return found;
}

// The valid samples of a block.
template <class S>
struct Bounds {
  HRESULT result;
  const S *first;
  LONGLONG count;
};
template <class S>
Bounds<S> BoundsOf(IZELBlockDataCpp *block, DWORD flags) {
  void *first = nullptr, *end = nullptr;
  const HRESULT hr = block->GetDataBounds(flags, &first, &end);
  if (!first || !end) return {hr, nullptr, 0};
  const S *f = static_cast<const S *>(first);
  return {hr, f, static_cast<const S *>(end) - f};
}

inline LONGLONG SampleCountOf(IZELRecordChannel *channel) {
  LONGLONG n = 0;
  channel->GetNumSamples64(0, &n);
  return n;
}

// The scale pair as a block enumerator applies it; 12-bit blocks deliver 16-bit units
// (scale x 16, offset / 16) and always scale.
struct InTypeNullScaler {
  static bool Apply(const double *pair, double &scale, double &offset) {
    if (!pair) return false;
    scale = pair[0];
    offset = pair[1];
    return true;
  }
};
struct InTypeNullScalerPix : InTypeNullScaler {};
struct InType12BitScaler {
  static bool Apply(const double *pair, double &scale, double &offset) {
    InTypeNullScaler::Apply(pair, scale, offset);
    scale *= 16;
    offset *= 0.0625;
    return true;
  }
};

// Toward zero into the type's range (NaN gives 0).
template <class I>
I TruncateTo(double v) {
  if (!(v == v)) return 0;
  constexpr double lo = double(std::numeric_limits<I>::min());
  constexpr double hi = double(std::numeric_limits<I>::max());
  if (v <= lo) return std::numeric_limits<I>::min();
  if (v >= hi) return std::numeric_limits<I>::max();
  return I(v);
}

// make.operator()<sample type, scaler>() for the format code; E_INVALIDARG for other codes.
template <class NullScaler, class Make>
HRESULT ForFormat(DWORD formatCode, Make &&make) {
  switch (formatCode) {
    case ZELData::kFormat12Bit:
      return make.template operator()<int16_t, InType12BitScaler>();
    case ZELData::kFormat16Bit:
      return make.template operator()<int16_t, NullScaler>();
    case ZELData::kFormatFloat:
      return make.template operator()<float, NullScaler>();
    case ZELData::kFormatDouble:
      return make.template operator()<double, NullScaler>();
    default:
      return E_INVALIDARG;
  }
}

inline constexpr HRESULT kErrNoBlockData = ZELData::kErrNoBlockData;

// The channel face of an IUnknown, with a reference; null when it is none.
inline IZELRecordChannel *ChannelFace(IUnknown *channel) {
  IZELRecordChannel *face = nullptr;
  if (channel &&
      FAILED(channel->QueryInterface(IID_IZELRecordChannel, reinterpret_cast<void **>(&face))))
    face = nullptr;
  return face;
}

}  // namespace TrevoBlockData

namespace TrevoBlockData {
// The per-pixel enumerators of a format (recordenumpix.cpp).
HRESULT MakePixEnum(DWORD formatCode, const ZELData::BlockEnumRequest &request, void **out);
}  // namespace TrevoBlockData
