/*
 * Works out which channels a copy or printout draws, at what range and at what share of the
 * height, along with the time span it covers. Channels first get a range and height from the view
 * or from defaults, then the selection narrows them and sets the span, and finally channels
 * without data in that span drop out before the heights are scaled. The order matters, since the
 * data check needs the span and the scaling needs the final shown flags. Writes go through a
 * copy-on-write helper, so other holders of the arrays keep their values.
 */
#include "printing/clipboard/channelsinfo.h"

#include <algorithm>

#include "printing/clipboard/textwriter.h"
#include "trevodoccore/autotrevodoc.h"
#include "utility/arrays/bitset.h"

namespace TrevoLib {

namespace {

// The array for writing: a copy of its own when another holder shares it.
template <class T>
std::vector<T> &Own(std::shared_ptr<std::vector<T>> &array) {
  // A null pointer gets a new empty array, and a sole holder writes in place. The use count is
  // only a reliable test while no other thread copies or drops the pointer.
  if (!array)
    array = std::make_shared<std::vector<T>>();
  else if (array.use_count() > 1)
    array = std::make_shared<std::vector<T>>(*array);
  return *array;
}

// Packs block and offset so that plain integer comparison orders positions by block first. Block
// 2, offset 5 gives 0x200000005. The DWORD cast holds the offset to the low 32 bits, so it cannot
// spill into the block.
ULONGLONG Position(const TickPosition &p) {
  return ULONGLONG(DWORD(p.block)) << 32 | DWORD(p.offset);
}

}  // namespace

ChannelsDisplayInfo::ChannelsDisplayInfo(size_t count)
    : ranges(std::make_shared<std::vector<Range>>(count, kFullRange)),
      heights(std::make_shared<std::vector<float>>(count, 0.0f)),
      shown(std::make_shared<std::vector<BYTE>>(count, BYTE(0))) {}

// The array keeps its length, so bits past its end have no effect.
void ChannelsDisplayInfo::SetShown(const ZEL::Bitset &channels) {
  std::vector<BYTE> &flags = Own(shown);
  for (size_t i = 0; i < flags.size(); ++i) flags[i] = channels.GetBit(ULONG(i)) ? 1 : 0;
}

HRESULT GatherChannelsDisplayInfo(IRecordData *data, IUnknown *layoutSource,
                                  IAutoTrevoSelection *selection, ChannelsDisplayInfo &info,
                                  ULONGLONG *start, ULONGLONG *end) {
  if (!data) return E_POINTER;
  CComPtr<IDataDisplay> view;
  if (layoutSource)
    layoutSource->QueryInterface(IID_IDataDisplay, reinterpret_cast<void **>(&view.p));
  LONG n = 0;
  // view stays null when there is no source or it lacks the interface; the data then supplies the
  // count.
  if (view)
    view->GetNumChannels(&n);
  else
    data->GetNumChannels(Trevo::kAllKinds, &n);
  // A negative count would turn into a huge size_t in the resizes below.
  if (n < 0) n = 0;

  std::vector<ChannelsDisplayInfo::Range> &ranges = Own(info.ranges);
  std::vector<float> &heights = Own(info.heights);
  std::vector<BYTE> &shown = Own(info.shown);
  const size_t count = size_t(n);
  // The arrays grow but never shrink: with 64 entries and 16 channels, 48 surplus entries remain.
  // The fill below hides those, as the later loops stop at count.
  if (ranges.size() < count) ranges.resize(count, ChannelsDisplayInfo::kFullRange);
  if (heights.size() < count) heights.resize(count, 0.0f);
  if (shown.size() < count) shown.resize(count, 0);
  std::fill(shown.begin(), shown.end(), BYTE(0));

  // The channels the view lays out give the ranges it draws them at.
  std::vector<BYTE> fromView(count, BYTE(0));
  for (size_t i = 0; i < count; ++i) {
    if (view) {
      // Starts from the full range because range and height are taken from this record even when
      // the call fails.
      ChannelLayoutRecord layout{
          32, 0, ChannelsDisplayInfo::kFullRange[0], ChannelsDisplayInfo::kFullRange[1], 0, 0};
      // A failed call or an empty or inverted range leaves the channel open to the selection's
      // band further down.
      fromView[i] = SUCCEEDED(view->GetChannelLayout(1, LONG(i), &layout)) &&
                            layout.top > layout.bottom
                        ? 1
                        : 0;
      ranges[i] = {layout.top, layout.bottom};
      heights[i] = float(layout.height);
    } else {
      ranges[i] = ChannelsDisplayInfo::kFullRange;
      // Any equal positive height would do, as only proportions survive the scaling: four shown
      // channels end at 0.25 each.
      heights[i] = 100.0f;
    }
    shown[i] = 1;
  }

  VARIANT_BOOL hasRange = VARIANT_FALSE;
  if (selection) selection->IsRangeSelection(&hasRange);
  ULONGLONG spanStart = 0, spanEnd = 0;
  // hasRange can only be set through a selection, so selection is not null in this branch.
  if (hasRange != VARIANT_FALSE) {
    for (size_t i = 0; i < count; ++i) {
      double band[2] = {ChannelsDisplayInfo::kFullRange[0], ChannelsDisplayInfo::kFullRange[1]};
      // Compared with S_OK rather than tested with SUCCEEDED, so S_FALSE counts as not selected.
      const bool selected = selection->QueryChannelRange(LONG(i), band) == S_OK;
      shown[i] = selected ? 1 : 0;
      // The selection's own band where no view draws the channel.
      if (!fromView[i] && band[0] != band[1]) ranges[i] = {band[0], band[1]};
    }
    TickPosition a{}, b{};
    selection->GetRange(&a, &b);
    spanStart = Position(a);
    spanEnd = Position(b);
  } else {
    data->GetEndPosition(Trevo::kAllKinds, &spanEnd);
  }

  ZEL::Bitset withData;
  // The upper half of a packed position is its block, which is what this search takes.
  if (FAILED(data->FindChannelsWithData(Trevo::kAllKinds, DWORD(spanStart >> 32),
                                        DWORD(spanEnd >> 32), &withData)))
    withData = ZEL::Bitset();
  double sum = 0;
  for (size_t i = 0; i < count; ++i) {
    shown[i] = shown[i] && withData.GetBit(ULONG(i)) && heights[i] > 0.0f ? 1 : 0;
    if (shown[i]) sum += heights[i];
  }
  // Nothing shown means a sum of 0 and no division. Hidden channels are scaled too but are not
  // part of the sum: heights 100, 100 and a hidden 50 become 0.5, 0.5 and 0.25, so a total must
  // count shown channels only.
  if (sum != 0) {
    const double scale = 1.0 / sum;
    for (float &h : heights) h = float(h * scale);
  }
  if (start) *start = spanStart;
  if (end) *end = spanEnd;
  return S_OK;
}

}  // namespace TrevoLib
