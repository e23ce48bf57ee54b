// The text the Channel Settings dialog shows for a sampling interval.
#pragma once

#include "utility/text/zelstring.h"

namespace ChannelSettingsDlg {

// seconds per sample x, rounded half up: x >= 60 as whole minutes ("2 min/sample"), 1 < x < 60
// as whole seconds ("2 s/sample"), else as samples per second ("400 /s", from 1000 on in
// thousands: "1k /s"). An interval that is not a positive finite number (a rate of 0, a
// negative or a non-finite rate) has no text.
ZEL::String FormatSampleInterval(double seconds);

}  // namespace ChannelSettingsDlg
