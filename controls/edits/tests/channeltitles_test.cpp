// Channel titles: the map covers the highest index asked for and the document's channels,
// with the data's display titles and empty texts where the data has none.
#include "controls/edits/channeltitles.h"

#include <gtest/gtest.h>

#include "data/recording/trevomemdata.h"

namespace {

class FakeDocument : public IChannelTitleSource {
 public:
  FakeDocument(LONG count, ITrevoData2 *data) : count(count), data(data) {}
  STDMETHODIMP QueryInterface(REFIID, void **object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetChannelCount(LONG *out) override {
    *out = count;
    return S_OK;
  }
  STDMETHODIMP GetData(ITrevoData2 **out) override {
    *out = data;
    if (!data) return S_FALSE;
    data->AddRef();
    return S_OK;
  }
  LONG count;
  ITrevoData2 *data;
};

class ChannelTitles : public ::testing::Test {
 protected:
  ChannelTitles() : data(new ZELData::TrevoMemData()) {
    data->SetChannelCount(4);
    data->channelNames.SetSize(4);
    data->channelNames.SetAt(0, ZEL::String(u"Pressure"));
    data->channelNames.SetAt(1, ZEL::String(u"Flow"));
  }
  ~ChannelTitles() override { data->Release(); }
  ITrevoData2 *Data() { return static_cast<ITrevoData2 *>(data); }
  ZELData::TrevoMemData *data;
};

TEST_F(ChannelTitles, CoverTheHighestIndexAndTheDocumentsChannels) {
  FakeDocument document(4, Data());
  struct Case {
    unsigned highest;
    size_t keys;
  } cases[] = {{0, 4}, {3, 4}, {7, 8}};
  for (const Case &c : cases) {
    const std::map<unsigned, ZEL::String> titles =
        ZELControls::GetChannelTitles(&document, c.highest);
    ASSERT_EQ(titles.size(), c.keys) << c.highest;
    unsigned expected = 0;
    for (const auto &[key, title] : titles) EXPECT_EQ(key, expected++) << "no gaps";
    EXPECT_EQ(std::u16string(titles.at(0).c_str()), u"Ch1: Pressure");
    EXPECT_EQ(std::u16string(titles.at(1).c_str()), u"Ch2: Flow");
    for (unsigned i = 4; i < c.keys; ++i)
      EXPECT_TRUE(titles.at(i).IsEmpty()) << "past the data's channels: " << i;
  }
  // A document that counts more channels than its data names still gets every key.
  FakeDocument wider(6, Data());
  EXPECT_EQ(ZELControls::GetChannelTitles(&wider, 0).size(), 6u);
}

TEST_F(ChannelTitles, EmptyWithoutDocumentOrData) {
  EXPECT_TRUE(ZELControls::GetChannelTitles(nullptr, 0).empty());
  EXPECT_TRUE(ZELControls::GetChannelTitles(nullptr, 7).empty());
  FakeDocument noData(4, nullptr);
  EXPECT_TRUE(ZELControls::GetChannelTitles(&noData, 7).empty());
  // The highest index plus one does not wrap to no channels, nor asks for billions.
  FakeDocument document(2, Data());
  EXPECT_EQ(ZELControls::GetChannelTitles(&document, 0xFFFFFFFFu).size(),
            ZELControls::kMaxChannelTitles);
}

}  // namespace
