// Channel information by identifier and by name, and the trigger settings the data passes on.
#include <gtest/gtest.h>

#include <vector>

#include "data/testing/calc_fixtures.h"
#include "data/channels/eventchannel.h"
#include "data/testing/data_fixtures.h"

namespace {

using namespace ZELData;
using datatest::Data;
using datatest::Lengths;

// Asks a data object about its channels, by identifier and by name, and passes trigger settings
// through it to its sinks. The answers are flags in the top byte, which tell the kind of channel.
// ClassCalc stands for a calculation with a chosen result class, so each class can be matched to
// its flags; TriggerSink keeps what it is handed for later comparison. Outputs start at odd values
// such as 7 and 9, which shows whether a call wrote them.
constexpr DWORD kNameSearch = 0xFF000000;

ZEL::String S(const char *text) { return ZEL::String::FromUtf8(text); }

TEST(ChannelInfo, FindsVirtualChannelsAndNamesWithoutRegardToCase) {
  Data d(Lengths{{100}});
  // Two channels, so that index 1 exists to be named.
  d.data->GrowChannelCount(2);
  d.data->channelNames.SetAt(1, S("Pressure"));
  ZEL::String wanted = S("Derived");
  CComPtr<IZELString> finalName;
  ULONGLONG virtualId = 0;
  ASSERT_EQ(d.data->AddVirtualChannel(0, 0, wanted.AsInterface(), &finalName, &virtualId), S_OK);

  // The second case shows how an identifier is built: 0x40000000 in the high half and the channel
  // index, 1, in the low half. The virtual channel is found with a search value of 0 and carries
  // no flags in the top byte.
  struct Case {
    DWORD search;
    const char *name;
    HRESULT hr;
    ULONGLONG id;
    DWORD flags;
  } cases[] = {
      {0, "dERIVED", S_OK, virtualId, 0},
      {kNameSearch, "pressure", S_OK, (ULONGLONG(0x40000000) << 32) | 1, 0x80000000},
      {kNameSearch - 1, "pressure", E_INVALIDARG, 7, 0},  // names only with the flags
      {kNameSearch, "Volume", E_INVALIDARG, 7, 0},
  };
  for (const Case &c : cases) {
    // A failed search must leave this 7 in place, which the two E_INVALIDARG cases expect.
    ULONGLONG id = 7;
    DWORD flags = 9;
    ZEL::String name = S(c.name);
    EXPECT_EQ(
        d.data->FindChannelInfo(c.search, name.AsInterface(), &id, &flags, nullptr, kNoChannelId),
        c.hr)
        << c.name;
    EXPECT_EQ(id, c.id) << c.name;
    // Only the top byte is compared; the low bits are not part of the expectation.
    EXPECT_EQ(flags & 0xFF000000, c.flags) << c.name;
  }
  DWORD flags = 9;
  EXPECT_EQ(d.data->QueryChannelInfo(0, kNoChannelId, &flags, nullptr, kNoChannelId), E_INVALIDARG);
  // Unlike the identifier above, the flags are cleared on failure: the 9 has become 0.
  EXPECT_EQ(flags, 0u);
  // A sampled channel the last record does not hold is still a value channel.
  EXPECT_EQ(d.data->QueryChannelInfo(0, (ULONGLONG(kSampledKind) << 32) | 5, &flags, nullptr,
                                     kNoChannelId),
            S_OK);
  EXPECT_EQ(flags, 0x80000000u);
}

// A calculation whose results are of one record-channel class; without the settings face
// its class cannot be asked.
class ClassCalc final : public calctest::OffLineDataBase<calctest::SettingsFace> {
 public:
  ClassCalc(DWORD classCode, bool settings) : m_class(classCode), m_settings(settings) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    // IUnknown and IOffLineData get the same pointer, as COM identity asks. The settings face is
    // refused when the case says so, which leads to the E_FAIL row below.
    if (iid == IID_IUnknown || iid == IID_IOffLineData)
      *out = static_cast<IOffLineData *>(this);
    else if (iid == IID_ICalculationSettings && m_settings)
      *out = static_cast<ICalculationSettings *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP Detach() override { return S_OK; }
  // The index is ignored: every result has the same class.
  STDMETHODIMP GetResultClass(LONG, DWORD *code) override {
    *code = m_class;
    return S_OK;
  }

 private:
  DWORD m_class;
  bool m_settings;
};

// Each case attaches a new calculation to new data, so no class is carried over from the case
// before. A class nobody knows still succeeds, with no flags; only the missing settings face is an
// error.
TEST(ChannelInfo, CalculatedChannelsAnswerTheClassOfTheirResults) {
  struct Case {
    DWORD classCode;
    bool settings;
    HRESULT hr;
    DWORD flags;
  } cases[] = {
      {256, true, S_OK, 0x01000000},
      {ZELData::kChannelClassCode, true, S_OK, 0x80000000},
      {kCalcChannelClassCode, true, S_OK, 0x80000000},
      {ZELData::kEventChannelClassCode, true, S_OK, 0xC0000000},
      {ZELData::kChannelClassCode3, true, S_OK, 0x20000000},
      {0x12345678, true, S_OK, 0},
      {kCalcChannelClassCode, false, E_FAIL, 0},
  };
  for (const Case &c : cases) {
    Data d(Lengths{{100}});
    CComPtr<ClassCalc> calculation;
    // Attach adds no reference: the pointer takes over the one the object is born with.
    calculation.Attach(new ClassCalc(c.classCode, c.settings));
    ASSERT_EQ(d.data->AttachCalculation(calctest::Calc(1), 0, calculation), S_OK);
    // Starts at 9, so the rows expecting 0 prove that the flags were written.
    DWORD flags = 9;
    EXPECT_EQ(d.data->QueryChannelInfo(0, calctest::Calc(1), &flags, nullptr, kNoChannelId), c.hr)
        << std::hex << c.classCode;
    EXPECT_EQ(flags, c.flags) << std::hex << c.classCode;
    // The channel asked about itself takes the record channel's road.
    EXPECT_EQ(d.data->QueryChannelInfo(0, calctest::Calc(1), &flags, nullptr, calctest::Calc(1)),
              S_OK);
    // The same for each row, even the one without a settings face, so the result class plays no
    // part here.
    EXPECT_EQ(flags & 0xFF000000, 0x80000000u);
  }
}

class TriggerSink final : public datatest::SinkWith<IVimbeTriggerSettingsSink> {
 public:
  STDMETHODIMP OnTriggerSettings(IUnknown *sender, const TriggerSettings *settings) override {
    EXPECT_EQ(sender, nullptr);
    // Copied by value, since the settings belong to the caller and may be gone after the call.
    received.push_back(*settings);
    return S_OK;
  }
  std::vector<TriggerSettings> received;
};

// Each sink is told twice: once when it is added and once when the data receives new settings.
// Adding the second sink tells the first nothing, or its count would be 3.
TEST(ChannelInfo, TriggerSettingsReachEverySink) {
  Data d(Lengths{});
  CComPtr<TriggerSink> a, b;
  a.Attach(new TriggerSink);
  b.Attach(new TriggerSink);
  d.Rd()->AddDataSink(0, static_cast<IOnlineDataSink *>(a.p));
  ASSERT_EQ(a->received.size(), 1u);  // told the settings when added
  EXPECT_EQ(a->received[0].first, 1.0);
  EXPECT_EQ(a->received[0].third, 1);
  d.Rd()->AddDataSink(0, static_cast<IOnlineDataSink *>(b.p));
  const TriggerSettings settings{2.5, -1.0, 42};
  IVimbeTriggerSettingsSink *sink = d.data;
  EXPECT_EQ(sink->OnTriggerSettings(nullptr, &settings), S_OK);
  for (TriggerSink *s : {a.p, b.p}) {
    ASSERT_EQ(s->received.size(), 2u);
    EXPECT_EQ(s->received.back().first, 2.5);
    EXPECT_EQ(s->received.back().second, -1.0);
    EXPECT_EQ(s->received.back().third, 42);
  }
  // The data also keeps the last settings it was given, not just passes them on.
  EXPECT_EQ(d.data->CurrentTriggerSettings().third, 42);
  EXPECT_EQ(sink->OnTriggerSettings(nullptr, nullptr), E_POINTER);
}

}  // namespace
