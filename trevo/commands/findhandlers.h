// Find and select: the selection message's flags and the period around a tick.
#pragma once

#include "messages/findmessage.h"
#include "trevo/commands/handlershared.h"

namespace Trevo {

// The find request is messages/findmessage.h's (kMsgFind and the kinds' faces).
inline constexpr DWORD kSelectionMessageFlags = 0x100021;

// The range SelectPeriod selects around a tick of a record of length ticks with a tick
// period: seconds are made whole ticks, held to the record first.
void PeriodRange(LONG mode, double seconds, double period, LONG length, LONG tick, LONG *start,
                 LONG *end);

}  // namespace Trevo
