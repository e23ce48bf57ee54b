// The marker message's data record and its face as the data object's marker record.
#pragma once

#include "trevo/commands/handlershared.h"

namespace Trevo {

inline constexpr DWORD kMarkerLastWord = 0x80000000;
// The marker message's record: position, channel, value (the float's bits), valid, notify,
// position space id and its two words.
inline constexpr DWORD kMarkerSignature = 0x1141112B;

#pragma pack(push, 4)
struct MarkerMessageRecord {
  DWORD signature = kMarkerSignature;
  ULONGLONG position = kNoPosition;
  LONG channel = -1;
  float value = 0.0f;
  DWORD valid = 0;
  DWORD notify = 0;
  DWORD spaceId = VEKIds::DataSpaceRecords;
  DWORD spaceWord1 = 0;
  DWORD spaceWord2 = 0;
};
#pragma pack(pop)
static_assert(sizeof(MarkerMessageRecord) == 40);

// The marker message's values as the data object's marker record (space words in kind.flags
// and reserved3, the value's bits in reserved1, notify in reserved2, the last word set).
TMarkerInfo MarkerInfoOf(const MarkerMessageRecord &record);
MarkerMessageRecord MarkerRecordOf(const TMarkerInfo &info);

}  // namespace Trevo
