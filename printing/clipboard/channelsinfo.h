// The per-channel display information a copy or a printout takes from a view, a selection or
// the data alone: each channel's displayed range, its share of the height and whether it is
// drawn. The three arrays are shared between the objects that hold them and copied before
// one of them is written while another holds it too.
//
// Threads: GUI thread. Nothing here throws.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "data/recording/datainterfaces.h"
#include "messages/selection/selectionobject.h"
#include "utility/arrays/bitset.h"

namespace TrevoLib {

struct ChannelsDisplayInfo {
  using Range = std::array<double, 2>;  // top, bottom
  static constexpr Range kFullRange{32000.0, -32000.0};

  // count entries each: every range full, every height 0, none shown.
  explicit ChannelsDisplayInfo(size_t count = 64);

  std::shared_ptr<std::vector<Range>> ranges;
  std::shared_ptr<std::vector<float>> heights;
  std::shared_ptr<std::vector<BYTE>> shown;

  size_t Count() const { return shown ? shown->size() : 0; }
  bool Shown(size_t channel) const { return channel < Count() && (*shown)[channel] != 0; }
  float Height(size_t channel) const {
    return heights && channel < heights->size() ? (*heights)[channel] : 0.0f;
  }
  Range RangeOf(size_t channel) const {
    return ranges && channel < ranges->size() ? (*ranges)[channel] : kFullRange;
  }
  // Every entry shown exactly when its bit is set (the array copied first when shared).
  void SetShown(const ZEL::Bitset &channels);
};

// Fills info and the span (start, end; either may be null) for the record data. The
// channels and their layout come from the view's display face (layoutSource, IDataDisplay)
// when it has one, else from the data (every range full, every height 100). With a selection
// that holds a range, exactly the selected channels are shown, each with its selected band,
// and the span is that range; otherwise the span is the whole data. A channel stays shown
// only with data in the span's records and a height above 0; the heights are then scaled so
// that the shown ones sum to 1. E_POINTER without data; else S_OK.
HRESULT GatherChannelsDisplayInfo(IRecordData *data, IUnknown *layoutSource,
                                  IAutoTrevoSelection *selection, ChannelsDisplayInfo &info,
                                  ULONGLONG *start, ULONGLONG *end);

}  // namespace TrevoLib
