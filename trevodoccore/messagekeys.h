// The key types of the messages a document keeps in its settings registrar and replays when it
// loads its data.
#pragma once

#include "platform/base/guid.h"

// The GUID of the key a document files a SetGuidelineValue under, with the channel and the
// line number; the stored messages of this type are replayed on load.
inline constexpr GUID kGuidelineValueKey = qv::MakeGuid("{D8C8E78B-7DD8-4512-A97B-638864459DC4}");

// The key space of the channels' set-calculation messages: each is kept under
// (VEKIds::Channel_11, channel) in it, its settings under (calculation type, channel).
inline constexpr GUID kChannelCalcMessageSpace =
    qv::MakeGuid("{08CDA763-E581-11D3-80EC-00A0C9E26433}");
