// How the Set Selection dialog puts its time view's range and its channel picker's channels
// into its working selection. GUI thread only.
#pragma once

#include "analysis/selection/timerange.h"
#include "messages/selection/selectionobject.h"
#include "utility/arrays/bitset.h"

namespace SetSelection {

// A valid range becomes the selection's range; an empty mask becomes every channel below the
// count; each channel below the count is deselected, or selected again with its value range
// (32000, -32000 when it has none). Without a valid range the mask is emptied and channels 0
// to 63 are deselected. Returns whether the mask was changed (the picker must show it).
bool ApplyToSelection(IAutoTrevoSelection *selection, const ZELTimeGUI::TimeRange &range,
                      ZEL::Bitset &mask, LONG channels);

// Whether any channel of the mask below limit is set (a full-fill mask counts).
bool AnyChannel(const ZEL::Bitset &mask, LONG limit);

}  // namespace SetSelection
