// The enumerators over the sample blocks of one channel of one record: the sample enumerator
// (one value per sample, at the channel's rate) and the per-pixel enumerator (one mean, or
// low, high and mean, per pixel column). Blocks make them through their factories; this
// library registers those factories for the four formats when it is loaded.
//
// Both walk the channel's blocks through IZELRecordChannel::FindBlock. A sample enumerator
// holds its current block by reference only and locks it for the length of a call, so the
// heap may discard it in between (the next call looks it up again or rebases its pointers).
// A per-pixel enumerator keeps its current block locked between calls. Neither takes a lock
// of its own; one caller at a time.
#pragma once

#include "data/blocks/blockdata.h"
#include "data/enums/enumfamily.h"

namespace TrevoBlockData {

// The block factory for the format code (0x80020000 to 0x80020004), as registered.
HRESULT MakeBlockEnum(DWORD formatCode, IZELBlockDataCpp *block,
                      const ZELData::BlockEnumRequest &request, void **out);
// The factory registered for the format code (for restoring it after a replacement); null for
// other codes.
ZELData::BlockEnumFactory BlockEnumFactoryFor(DWORD formatCode);

}  // namespace TrevoBlockData
