// The channels' display information gathered from a view, a selection or the data, and what
// a copy keeps of it.
#include <gtest/gtest.h>

#include <memory>

#include "messages/testing/autodoc_stub.h"
#include "messages/testing/selection_fixtures.h"
#include "platform/com/objbase.h"
#include "printing/clipboard/channelsinfo.h"
#include "printing/clipboard/selecteddata.h"
#include "printing/clipboard/tests/recordings.h"

namespace {

using namespace cliptest;
using namespace TrevoLib;

// A view's display face: its channel count and each channel's layout record.
class FakeView final : public IDataDisplay {
 public:
  // Values that GetChannelLayout copies out unchanged. The heights are relative weights, which the
  // gathering scales, so they need not add up to anything.
  struct Channel {
    double top, bottom;
    LONG height;
  };
  explicit FakeView(std::vector<Channel> channels) : m_channels(std::move(channels)) {}
  // Hands out the pointer without counting a reference. AddRef and Release return constants and
  // never delete, because the tests keep the view on the stack.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDataDisplay) return E_NOINTERFACE;
    *out = static_cast<IDataDisplay *>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetNumChannels(LONG *count) override {
    *count = LONG(m_channels.size());
    return S_OK;
  }
  STDMETHODIMP GetShownRange(ULONGLONG *, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP ShowPosition(ULONGLONG, const DataKindRecord *, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP ScrollToPosition(ULONGLONG, const DataKindRecord *, DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetChannelLayout(DWORD kind, LONG channel, ChannelLayoutRecord *layout) override {
    // Recorded before the checks below, so a refused request leaves its kind here too.
    kinds.push_back(kind);
    // The sign is tested before the cast, since a negative channel would turn into a huge size_t.
    // The caller must have set the record's size to 32 beforehand, or the layout is refused.
    if (channel < 0 || size_t(channel) >= m_channels.size() || layout->size != 32) return E_FAIL;
    layout->top = m_channels[size_t(channel)].top;
    layout->bottom = m_channels[size_t(channel)].bottom;
    layout->height = m_channels[size_t(channel)].height;
    return S_OK;
  }
  STDMETHODIMP GetPosition(ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Print(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetValue(DWORD, LONG *) override { return E_NOTIMPL; }
  std::vector<DWORD> kinds;

 private:
  std::vector<Channel> m_channels;
};

using seltest::Selection;

// Packs a position with the record in the high 32 bits and the tick in the low 32, so plain
// integer comparison orders by record first. At(1, 3) is 0x100000003.
ULONGLONG At(DWORD record, DWORD tick) { return ULONGLONG(record) << 32 | tick; }

class ChannelsInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two records of two channels; a third channel only in the second record.
    data.Attach(MakeData({{{Ramp(4), Ramp(4, 10.0f)}}, {{Ramp(3), Ramp(3), Ramp(3, 7.0f)}}}));
  }
  CComPtr<ZELData::TrevoMemData> data;
  IRecordData *Data() { return static_cast<IRecordData *>(data.p); }
};

TEST_F(ChannelsInfo, TheDataAloneGivesEveryChannelWithDataAnEqualShare) {
  ChannelsDisplayInfo info;
  // Start from values that are not the answer, so that the expected start of 0 proves the call
  // wrote it.
  ULONGLONG start = 9, end = 9;
  ASSERT_EQ(GatherChannelsDisplayInfo(Data(), nullptr, nullptr, info, &start, &end), S_OK);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, At(1, 3));
  ASSERT_EQ(info.Count(), 64u);  // never shrunk
  for (size_t c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(info.Shown(c));
    // Three channels have data in at least one record, so each gets 1/3, including the one found
    // only in the second record.
    EXPECT_FLOAT_EQ(info.Height(c), 1.0f / 3.0f);
    EXPECT_EQ(info.RangeOf(c), ChannelsDisplayInfo::kFullRange);
  }
  EXPECT_FALSE(info.Shown(3));
  EXPECT_EQ(GatherChannelsDisplayInfo(nullptr, nullptr, nullptr, info, &start, &end), E_POINTER);
}

TEST_F(ChannelsInfo, TheViewGivesRangesAndHeightsAndAZeroHeightOrNoDataHides) {
  // The heights are scaled by the sum over the shown channels, 1 + 3 = 4, giving 0.25 and 0.75.
  // The last channel has no data and stays out of that sum, yet its own 4 is still divided by it
  // and gives 1.0.
  FakeView view({{100, -100, 1}, {500, -500, 0}, {20, -20, 3}, {1, -1, 4}});
  ChannelsDisplayInfo info(2);  // grown to the view's count
  ASSERT_EQ(GatherChannelsDisplayInfo(Data(), &view, nullptr, info, nullptr, nullptr), S_OK);
  // One layout request for each of the view's four channels, all with kind 1.
  EXPECT_EQ(view.kinds, std::vector<DWORD>(4, 1u));
  ASSERT_EQ(info.Count(), 4u);
  const struct {
    bool shown;
    float height;
    ChannelsDisplayInfo::Range range;
  } expected[] = {
      {true, 0.25f, {100, -100}},
      {false, 0.0f, {500, -500}},  // height 0
      {true, 0.75f, {20, -20}},
      {false, 1.0f, {1, -1}},  // no data in any record: hidden, scaled with the rest
  };
  for (size_t c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(info.Shown(c), expected[c].shown);
    EXPECT_FLOAT_EQ(info.Height(c), expected[c].height);
    EXPECT_EQ(info.RangeOf(c), expected[c].range);
  }
}

TEST_F(ChannelsInfo, ASelectedRangeShowsItsChannelsWithTheirBandsOverItsRecords) {
  CComPtr<Selection> selection;
  selection.Attach(new Selection());
  // Top first, then bottom, the same order as in ChannelsDisplayInfo::Range.
  const double band[2] = {1000, -2000};
  selection->AssignChannelRangeAndSelect(0, band, VARIANT_TRUE);
  selection->AssignChannelRangeAndSelect(2, band, VARIANT_TRUE);
  // The tick comes first here and the record second, the reverse of At(): {1, 0} is the position
  // At(0, 1).
  TickPosition a{1, 0}, b{3, 0};  // ticks 1 to 3 of the first record
  selection->SetRange(&a, &b);
  ChannelsDisplayInfo info;
  ULONGLONG start = 0, end = 0;
  ASSERT_EQ(GatherChannelsDisplayInfo(Data(), nullptr, selection, info, &start, &end), S_OK);
  EXPECT_EQ(start, At(0, 1));
  EXPECT_EQ(end, At(0, 3));
  EXPECT_TRUE(info.Shown(0));
  EXPECT_EQ(info.RangeOf(0), (ChannelsDisplayInfo::Range{1000, -2000}));
  EXPECT_FALSE(info.Shown(1));  // not selected
  // A channel outside the selection gets no band and keeps the full range.
  EXPECT_EQ(info.RangeOf(1), ChannelsDisplayInfo::kFullRange);
  EXPECT_FALSE(info.Shown(2));  // selected, but without data in the first record
  // Channel 0 is the only one left shown, so it takes the whole height.
  EXPECT_FLOAT_EQ(info.Height(0), 1.0f);
}

// With a view, a copied selection is drawn as the view draws it: the view's ranges, not the
// bands the selection kept, which may be stale or empty.
TEST_F(ChannelsInfo, AViewsRangesOutrankTheSelectionsBands) {
  CComPtr<Selection> selection;
  selection.Attach(new Selection());
  const double kept[2] = {30, -30};
  selection->AssignChannelRangeAndSelect(0, kept, VARIANT_TRUE);
  selection->AssignChannelRangeAndSelect(1, kept, VARIANT_TRUE);
  // The same stretch as in the test above, where both channels have data, so neither is hidden for
  // lack of it.
  TickPosition a{1, 0}, b{3, 0};
  selection->SetRange(&a, &b);
  FakeView view({{1.5, -0.5, 1}, {0, 0, 1}});  // the second lays out no range
  ChannelsDisplayInfo info;
  ASSERT_EQ(GatherChannelsDisplayInfo(Data(), &view, selection, info, nullptr, nullptr), S_OK);
  EXPECT_EQ(info.RangeOf(0), (ChannelsDisplayInfo::Range{1.5, -0.5}));
  // A layout whose top and bottom are both 0 counts as no range, and only then does the
  // selection's band step in.
  EXPECT_EQ(info.RangeOf(1), (ChannelsDisplayInfo::Range{30, -30})) << "the selection's band";
  EXPECT_TRUE(info.Shown(0));
}

// Copies share their arrays until one of them is written. Gathering into the second must therefore
// detach it first, or the first would change along with it.
TEST_F(ChannelsInfo, AnotherHoldersArraysStayAsTheyWere) {
  ChannelsDisplayInfo first;
  ASSERT_EQ(GatherChannelsDisplayInfo(Data(), nullptr, nullptr, first, nullptr, nullptr), S_OK);
  ChannelsDisplayInfo second = first;  // shares the arrays
  // One channel only, so the second channel is hidden although it has data, and the first gets 1/1
  // of the height.
  FakeView view({{5, -5, 1}});
  ASSERT_EQ(GatherChannelsDisplayInfo(Data(), &view, nullptr, second, nullptr, nullptr), S_OK);
  EXPECT_TRUE(second.Shown(0));
  EXPECT_FALSE(second.Shown(1));
  EXPECT_FLOAT_EQ(second.Height(0), 1.0f);
  // The first holder still has the result of its own gathering: three channels at a third each,
  // with full ranges.
  EXPECT_TRUE(first.Shown(1));
  EXPECT_FLOAT_EQ(first.Height(0), 1.0f / 3.0f);
  EXPECT_EQ(first.RangeOf(0), ChannelsDisplayInfo::kFullRange);
}

TEST_F(ChannelsInfo, ACopyKeepsTheCopyingViewsLayout) {
  // The inner block makes the document, the view and the copied object go away before
  // CoUninitialize runs.
  CoInitializeEx(nullptr, 0);
  {
    DataDocument document(Data());
    // Equal heights of 2 out of a sum of 4 give each channel one half.
    FakeView view({{100, -100, 2}, {50, -50, 2}});
    CComPtr<SelectedData> object;
    ClipboardDataCreator creator;
    ASSERT_EQ(creator.Create(&view, &document, nullptr, nullptr, true, true, &object.p), S_OK);
    ASSERT_NE(object, nullptr);
    const ChannelsDisplayInfo &info = object->DisplayInfo();
    EXPECT_TRUE(info.Shown(0));
    EXPECT_TRUE(info.Shown(1));
    // The third channel has data in the second record, so only the view's count of two can hide
    // it.
    EXPECT_FALSE(info.Shown(2));  // the view shows two channels
    EXPECT_FLOAT_EQ(info.Height(1), 0.5f);
    EXPECT_EQ(info.RangeOf(1), (ChannelsDisplayInfo::Range{50, -50}));
  }
  CoUninitialize();
}

}  // namespace
