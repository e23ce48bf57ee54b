// Putting the time view's range and the picker's channels into a working selection.
#include "analysis/selection/selectionapply.h"
#include "selection_fixtures.h"

namespace {

using namespace seltest;
using ZELTimeGUI::Position;
using ZELTimeGUI::TimeRange;

// Writes one digit per channel, channel 0 first, so "0101" means channels 1 and 3 are selected.
std::string Channels(IAutoTrevoSelection *s, LONG n) {
  std::string out;
  for (LONG c = 0; c < n; ++c) {
    // Reset for each channel, so a query that leaves the output untouched reads as not selected.
    VARIANT_BOOL on = VARIANT_FALSE;
    s->IsChannelSelected(c, &on);
    out += on ? '1' : '0';
  }
  return out;
}

TEST(SetSelectionApply, RangeAndChannelsGoIntoTheSelection) {
  Observed o;
  ZEL::Bitset mask;
  mask.SetBit(1, true);
  mask.SetBit(3, true);
  // The result tells whether the mask was changed: here it is used as given, so the answer is
  // false.
  EXPECT_FALSE(SetSelection::ApplyToSelection(
      o.selection, TimeRange{Position(0, 2), Position(0, 5), true}, mask, 4));
  EXPECT_EQ(o.Range(), "0:2-0:5");
  EXPECT_EQ(Channels(o.selection, 4), "0101");
  double band[2] = {};
  ASSERT_EQ(o.selection->QueryChannelRange(1, band), S_OK);

  // An empty mask selects every channel and tells the picker.
  ZEL::Bitset none;
  EXPECT_TRUE(SetSelection::ApplyToSelection(
      o.selection, TimeRange{Position(1, 0), Position(1, 3), true}, none, 4));
  EXPECT_EQ(Channels(o.selection, 4), "1111");
  // The mask itself was filled in, so the caller's picker can show what was selected.
  EXPECT_TRUE(none.GetBit(3));
  EXPECT_EQ(o.Range(), "1:0-1:3");
}

TEST(SetSelectionApply, NoValidRangeClearsEveryChannelAndKeepsTheRange) {
  Observed o;
  ZEL::Bitset mask;
  mask.SetRange(0, 4);
  SetSelection::ApplyToSelection(o.selection, TimeRange{Position(0, 2), Position(0, 5), true}, mask,
                                 4);
  // The range is marked invalid, so its positions are ignored: the mask is emptied, which counts
  // as a change, and the range set before stays.
  EXPECT_TRUE(SetSelection::ApplyToSelection(
      o.selection, TimeRange{Position(0, 0), Position(0, 1), false}, mask, 4));
  EXPECT_FALSE(SetSelection::AnyChannel(mask, 64));
  EXPECT_EQ(Channels(o.selection, 4), "0000");
  EXPECT_EQ(o.Range(), "0:2-0:5");
  // Without a selection there is nothing to apply, and the call answers false.
  EXPECT_FALSE(SetSelection::ApplyToSelection(nullptr, TimeRange{}, mask, 4));
}

}  // namespace
