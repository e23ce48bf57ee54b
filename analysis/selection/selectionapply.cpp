/*
 * Writes a time range and a channel mask into a selection, filling in an empty mask before it is
 * applied channel by channel. The mask is both input and output, and the result tells the caller
 * when to read it back.
 */
#include "analysis/selection/selectionapply.h"

#include <algorithm>

namespace SetSelection {

bool AnyChannel(const ZEL::Bitset &mask, LONG limit) {
  for (LONG c = 0; c < limit; ++c)
    if (mask.GetBit(ULONG(c))) return true;
  return false;
}

bool ApplyToSelection(IAutoTrevoSelection *selection, const ZELTimeGUI::TimeRange &range,
                      ZEL::Bitset &mask, LONG channels) {
  if (!selection) return false;
  using namespace ZELTimeGUI;
  constexpr LONG kClearedChannels = 64;
  bool changed = false;
  if (range.valid) {
    const TickPosition start{TickOf(range.start), RecordOf(range.start)};
    const TickPosition end{TickOf(range.end), RecordOf(range.end)};
    selection->SetRange(&start, &end);
    // At least 64 channels are tested, so with 16 channels a mask holding only bit 40 does not
    // count as empty, and all 16 are deselected.
    if (!AnyChannel(mask, std::max<LONG>(channels, kClearedChannels))) {
      if (channels > 0) mask.SetRange(0, ULONG(channels));
      changed = true;
    }
    for (LONG c = 0; c < channels; ++c) {
      if (!mask.GetBit(ULONG(c))) {
        selection->DeselectChannel(c);
        continue;
      }
      double band[2] = {32000.0, -32000.0};
      // Any result but S_OK restores the band, since the call may have written to it.
      if (selection->QueryChannelRange(c, band) != S_OK) {
        band[0] = 32000.0;
        band[1] = -32000.0;
      }
      selection->AssignChannelRangeAndSelect(c, band, VARIANT_TRUE);
    }
    return changed;
  }
  if (AnyChannel(mask, std::max<LONG>(channels, kClearedChannels))) {
    mask = ZEL::Bitset();
    changed = true;
  }
  for (LONG c = 0; c < kClearedChannels; ++c) selection->DeselectChannel(c);
  return changed;
}

}  // namespace SetSelection
