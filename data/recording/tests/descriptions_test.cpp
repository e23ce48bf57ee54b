// The description texts of channels, records and calculations, and position texts.
#include <gtest/gtest.h>

#include <string>

#include "data/recording/timeorigin.h"
#include "data/testing/calc_fixtures.h"
#include "data/testing/data_fixtures.h"
#include "framework/vekids.h"
#include "platform/vek/vek.h"
#include "storage/persist.h"
#include "utility/locale/localesetup.h"

namespace {

using namespace ZELData;
using datatest::Data;
using datatest::Lengths;

// ToStdWString yields char16_t text here, so results can be compared directly with u"" literals.
std::u16string Text(const ZEL::String &s) { return s.ToStdWString(); }

// A calculation class with a name.
class NamedClass final : public qv::HeapObject<ICalculationClass> {
 public:
  // The name is copied, so the argument need not outlive the constructor.
  explicit NamedClass(const char16_t *name) : m_name(name) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_ICalculationClass) return E_NOINTERFACE;
    *out = static_cast<ICalculationClass *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP GetClassId(DWORD *id) override {
    *id = 0x12340001;
    return S_OK;
  }
  STDMETHODIMP ClassReserved4() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved5() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved6() override { return E_NOTIMPL; }
  STDMETHODIMP GetName(IZELString **name) override {
    // The temporary string ends with this statement, so the interface put into name has to hold
    // its own reference.
    ZEL::String(m_name.c_str()).GetInterface(name);
    return S_OK;
  }
  STDMETHODIMP ClassReserved8() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved9() override { return E_NOTIMPL; }
  STDMETHODIMP EditSettings(HWND, IUnknown *, IUnknown *, IUnknown *, ULONGLONG, IPersistObject *,
                            IPersistObject **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP CreateCalculation(ULONGLONG, ITrevoSetCalcData *, ICalculation **out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }

 private:
  std::u16string m_name;
};

// A calculation with a class name and sources, and with an own name when given one (its
// implementation face, where only the name may be asked).
class NamedCalc final
    : public calctest::OffLineDataBase<ICalculation, calctest::SettingsFace, ICalcImplementation> {
 public:
  // The source count and primary id are reported back unchanged and decide how a description is
  // worded. The own name is kept as a bare pointer, so it has to outlive the object; the tests
  // pass string literals.
  NamedCalc(const char16_t *name, LONG sources, ULONGLONG primary,
            const char16_t *ownName = nullptr)
      : m_class(new NamedClass(name)), m_sources(sources), m_primary(primary), m_ownName(ownName) {
    // The smart pointer took its own reference when it was built from the raw pointer. Dropping
    // the one from new leaves m_class as the single owner.
    m_class->Release();
  }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    // IUnknown is answered through IOffLineData, so that asking for it from whichever face returns
    // the same pointer, as COM identity demands.
    if (iid == IID_IUnknown || iid == IID_IOffLineData)
      *out = static_cast<IOffLineData *>(this);
    else if (iid == IID_ICalculation)
      *out = static_cast<ICalculation *>(this);
    else if (iid == IID_ICalculationSettings)
      *out = static_cast<ICalculationSettings *>(this);
    else if (iid == IID_ICalcImplementation && m_ownName)
      *out = static_cast<ICalcImplementation *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP DependsOn(ULONGLONG channel, LONG, LONG, LONG *uses) override {
    *uses = (DWORD(channel) == DWORD(m_primary) && m_sources > 0) ? 0x40000000 : 0;
    return S_OK;
  }
  // ICalculation
  STDMETHODIMP SetSettings(IPersistObject *, LONG, LONG) override { return S_OK; }
  STDMETHODIMP GetVersion(LONG *version) override {
    *version = 1;
    return S_OK;
  }
  STDMETHODIMP GetChannel(ULONGLONG *id) override {
    *id = 0;
    return S_OK;
  }
  STDMETHODIMP GetSettings(IPersistObject **settings) override {
    *settings = nullptr;
    // No settings are kept: the caller gets a null pointer together with S_FALSE, which is still a
    // success code.
    return S_FALSE;
  }
  STDMETHODIMP GetClass(ICalculationClass **calcClass) override {
    // The caller receives a reference of its own and has to release it; a null argument is
    // tolerated.
    if (calcClass) (*calcClass = m_class)->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetClassId(DWORD *id) override { return m_class->GetClassId(id); }
  // ICalculationSettings
  STDMETHODIMP Detach() override { return S_OK; }
  // A count of 1 leads to "Name of Channel n", 2 to "Name Primary Source Channel n", and 0 to the
  // bare name.
  STDMETHODIMP GetSourceCount(LONG *count) override {
    *count = m_sources;
    return S_OK;
  }
  STDMETHODIMP GetPrimarySource(ULONGLONG *id) override {
    *id = m_primary;
    return S_OK;
  }
  // ICalcImplementation
  STDMETHODIMP Describe(DWORD, ULONGLONG, IUnitsConversion **, EnumRate *, LONGLONG *,
                        DWORD *) override {
    return Unexpected();
  }
  STDMETHODIMP SetSettings(IPersistObject *, VARIANT_BOOL, LONG) override { return Unexpected(); }
  STDMETHODIMP GetKind(DWORD *) override { return Unexpected(); }
  STDMETHODIMP PassThrough1(LONG_PTR, LONG_PTR, LONG_PTR) override { return Unexpected(); }
  STDMETHODIMP PassThrough2(LONG_PTR, LONG_PTR, LONG_PTR) override { return Unexpected(); }
  // Reached through QueryInterface only when an own name was given, so m_ownName is not null for
  // such a caller.
  STDMETHODIMP GetName(ZEL::String *name) override {
    *name = ZEL::String(m_ownName);
    return S_OK;
  }
  STDMETHODIMP OnDetached(DWORD) override { return Unexpected(); }

 private:
  // Fails the running test without stopping it and still returns an error to the caller, so a call
  // to the wrong method shows up even if the text comes out right.
  static HRESULT Unexpected() {
    ADD_FAILURE() << "only the name is asked of the implementation";
    return E_NOTIMPL;
  }
  CComPtr<NamedClass> m_class;
  LONG m_sources;
  ULONGLONG m_primary;
  // Null means no own name; QueryInterface then refuses ICalcImplementation and a description
  // falls back on the name of the class.
  const char16_t *m_ownName;
};

TEST(Descriptions, RecordedChannelAndItsRecord) {
  Data d(Lengths{{1000}, {}});
  ZEL::String text;
  ASSERT_EQ(d.data->DescribeChannelData(0, kSampledKind, 0, 0, 0, &text), S_OK);
  // Ticks of 1 ms make 1000 samples a second, shown as 1k.
  EXPECT_EQ(Text(text), u"Recorded Data\n  Rate 1k /s\n  Range 10 V\n");
  ASSERT_EQ(d.data->DescribeRecordChannel(kSampledKind, 0, 0, 0, &text), S_OK);
  const std::u16string record = Text(text);
  // Searching backwards from position 0 can match at 0 alone, so this is a prefix test. The text
  // opens with the same lines as the channel's own, and record 0 is shown as Block 1.
  EXPECT_EQ(record.rfind(u"Recorded Data\n  Rate 1k /s\n  Range 10 V\nBlock 1\n", 0), 0u)
      << std::string(record.begin(), record.end());
  // The duration of 1000 ticks of 1 ms, then the sample count in the user's form.
  EXPECT_NE(record.find(u"\n1.0 ("), std::u16string::npos);
  // The ending has nine characters. The sample count before it is left out of the comparison, so
  // its digits may be grouped to suit the locale.
  EXPECT_EQ(record.substr(record.size() - 9), u" samples)");
  EXPECT_NE(record.back(), u'\n');
  // No channel at the index, or no such record: "Off".
  for (DWORD record2 : {1u, 7u}) {
    // Record 1 is in the list and record 7 is not, yet both give the same text and S_OK.
    ASSERT_EQ(d.data->DescribeRecordChannel(kSampledKind, record2, 3, 0, &text), S_OK);
    EXPECT_EQ(Text(text), u"Off");
  }
  ASSERT_EQ(d.data->DescribeChannelData(0, kSampledKind, 0, 3, 0, &text), S_OK);
  // An absent channel gives an empty text here, not "Off", and the "Off" left from the loop is
  // cleared.
  EXPECT_TRUE(text.IsEmpty());
}

TEST(Descriptions, CalculationChainStopsAtItsRecordedSource) {
  Data d(Lengths{{1000}});
  // Channel 2 = Smooth of calculated 1, 1 = Scale of recorded 0.
  CComPtr<NamedCalc> scale, smooth;
  scale.Attach(new NamedCalc(u"Scale", 1, calctest::kSource));
  smooth.Attach(new NamedCalc(u"Smooth", 1, calctest::Calc(1)));
  d.data->SetCalculation(false, 1, scale);
  d.data->SetCalculation(false, 2, smooth);
  ZEL::String text;
  DWORD depth = 0;
  LONG stopped = 9;
  // The walk goes from calculated 2 to calculated 1 to recorded 0. Shown numbers are one above the
  // index, so calculated 1 appears as Channel 2. The second level is indented by two spaces and
  // leaves depth at 1; stopped gives the index of the recorded channel reached, 0.
  ASSERT_EQ(d.data->DescribeCalculation(calctest::Calc(2), -1, &depth, &text, &stopped), S_OK);
  EXPECT_EQ(Text(text), u"Smooth of Channel 2\n  Scale of Channel 1\n");
  EXPECT_EQ(stopped, 0);
  EXPECT_EQ(depth, 1u);
  // Several sources name the primary one; none leaves the name alone.
  // A calculation's own name wins over its class's.
  CComPtr<NamedCalc> sum, constant, own;
  sum.Attach(new NamedCalc(u"Sum", 2, calctest::kSource));
  constant.Attach(new NamedCalc(u"Constant", 0, 0));
  own.Attach(new NamedCalc(u"Scale", 1, calctest::kSource, u"Gain"));
  d.data->SetCalculation(false, 3, sum);
  d.data->SetCalculation(false, 4, constant);
  d.data->SetCalculation(false, 5, own);
  struct Case {
    DWORD channel;
    const char16_t *text;
    LONG stopped;
  } cases[] = {{3, u"Sum Primary Source Channel 1\n", -1},
               {4, u"Constant\n", -1},
               {5, u"Gain of Channel 1\n", 0}};
  for (const Case &c : cases) {
    // Text and depth are passed in as well as read back, so both are reset to keep one case from
    // running into the next.
    text = ZEL::String();
    depth = 0;
    ASSERT_EQ(d.data->DescribeCalculation(calctest::Calc(c.channel), -1, &depth, &text, &stopped),
              S_OK);
    EXPECT_EQ(Text(text), c.text);
    // The chain ends at a recorded channel for a single source alone; with two sources or none the
    // result is -1.
    EXPECT_EQ(stopped, c.stopped);
  }
  // A record's calculated channel: its rate, the chain, and the hidden source's own lines.
  RecordChannelBlockOwner *computed = datatesting::ChannelOf({std::vector<float>(1000, 0.5f)});
  d.data->RecordAt(0)->PutChannel(kCalculatedKind, 1, computed);
  // The record keeps its own hold on the channel, so the reference from its creation is given back
  // here.
  computed->Release();
  ASSERT_EQ(d.data->DescribeChannelData(0, kCalculatedKind, 0, 1, 0, &text), S_OK);
  // The source's lines sit one level below the calculation, hence four spaces in front of its rate
  // and range.
  EXPECT_EQ(Text(text),
            u"Calculated Data\n  Rate 1k /s\n  Scale of Channel 1\n    Rate 1k /s\n"
            u"    Range 10 V\n");
  // Without a describable calculation: -1 and the text as it was.
  text = ZEL::String(u"kept");
  // No calculation was set for index 0. That is S_FALSE and not an error, so a caller has to look
  // at the exact code.
  EXPECT_EQ(d.data->DescribeCalculation(calctest::Calc(0), -1, &depth, &text, &stopped), S_FALSE);
  EXPECT_EQ(Text(text), u"kept");
  EXPECT_EQ(stopped, -1);
}

// The framework side of the shared data component: the global-data id space and, once
// registered, its class object with a settable flag.
constexpr WORD kGlobalDataSpaceNumber = 0x31;

// Lives by value inside Framework, so releasing it must not delete it. The flag is read at each
// GetState, which lets the test switch it after the component has been found.
class SharedComponent final : public qv::ImmortalObject<ISharedDataComponent> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ISharedDataComponent>(this, iid, out);
  }
  STDMETHODIMP GetState(SharedDataState *state) override {
    state->globalData = flag;
    return S_OK;
  }
  WORD flag = 0;
};

// Plays message factory and class registry in one object. Finding the component takes two steps:
// GetIdSpace turns the GUID into a space number, and that number in the high word forms the class
// id.
class Framework final : public qv::ImmortalObject<IMessageFactory, IVEKClassRegistry> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IMessageFactory, IVEKClassRegistry>(this, iid, out);
  }
  STDMETHODIMP GetIdSpace(REFGUID guid, WORD *space) override {
    if (guid != GUID_VEKDeviceSpace) return E_INVALIDARG;
    *space = kGlobalDataSpaceNumber;
    return S_OK;
  }
  STDMETHODIMP GetGuidOfIdSpace(WORD, GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP RegisterIdName(DWORD, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP GetNameOfId(DWORD, DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIdOfName(DWORD, IZELString *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP IdToText(DWORD, DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP TextToId(DWORD, IZELString *, DWORD *) override { return E_NOTIMPL; }

  STDMETHODIMP CreateInstance(IUnknown *, DWORD, REFIID, void **) override { return E_NOTIMPL; }
  STDMETHODIMP CreateAndLoad(DWORD, IBinInStream *, IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP GetClassObject(DWORD classId, REFIID iid, void **out) override {
    *out = nullptr;
    // Counted before the check, so failed lookups count too; the test uses the number to tell a
    // repeated search from a cached result.
    ++lookups;
    // The expected class id is 0x31 << 16 = 0x00310000.
    if (!registered || classId != DWORD(kGlobalDataSpaceNumber) << 16) return REGDB_E_CLASSNOTREG;
    return component.QueryInterface(iid, out);
  }
  STDMETHODIMP RegisterClassObject(IVEKClassObject *) override { return E_NOTIMPL; }
  STDMETHODIMP Register(IVEKClassObject *, REFGUID, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP BeginExtension(IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP EndExtension() override { return E_NOTIMPL; }
  STDMETHODIMP EnumCategory(REFGUID, IEnumUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP GetComponentIndex(DWORD, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetComponentName(DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP RevokeExtension(IZELString *) override { return E_NOTIMPL; }

  SharedComponent component;
  bool registered = false;
  int lookups = 0;
};

// The default record describes a calculation it has no channel of only while the shared data
// component reports the global data flag; the component is looked for until it is found.
TEST(Descriptions, DefaultRecordCalculationFollowsTheGlobalDataFlag) {
  // A local object would leave that cached pointer dangling once the test ends.
  static Framework framework;  // the found component stays cached for the process
  ZEL::SetPersistServices(&framework, &framework);
  Data d(Lengths{{1000}});
  CComPtr<NamedCalc> scale;
  scale.Attach(new NamedCalc(u"Scale", 1, calctest::kSource));
  d.data->SetCalculation(false, 1, scale);
  // Channel 1 has a calculation but no data channel in the default record, so a difference between
  // two calls comes from the state of the shared component.
  const auto describe = [&] {
    ZEL::String text;
    EXPECT_EQ(d.data->DescribeChannelData(0, kSampledKind, kDefaultRecord, 1, 0, &text), S_OK);
    return Text(text);
  };
  const std::u16string none = describe();
  EXPECT_EQ(none.find(u"calculated"), std::u16string::npos);
  // Holds as long as nothing earlier in the process has found a component.
  EXPECT_EQ(GetSharedDataComponent(), nullptr);
  // Read after both failed attempts, as the base for the final count.
  const int asked = framework.lookups;
  EXPECT_GE(asked, 1);

  framework.registered = true;
  EXPECT_EQ(describe(), none);  // found now, but its flag is off
  // The same address shows that the test's own component was found and no copy was made.
  EXPECT_EQ(GetSharedDataComponent(), &framework.component);
  framework.component.flag = 1;
  const std::u16string shown = describe();
  EXPECT_EQ(shown.rfind(u"Data to be calculated\n  Scale of Channel 1\n", 0), 0u)
      << std::string(shown.begin(), shown.end());
  // Virtual channels and listed records keep to their own channels.
  ZEL::String text;
  ASSERT_EQ(d.data->DescribeChannelData(0, kVirtualKind, kDefaultRecord, 1, 0, &text), S_OK);
  EXPECT_EQ(Text(text).find(u"calculated"), std::u16string::npos);
  ASSERT_EQ(d.data->DescribeChannelData(0, kSampledKind, 0, 1, 0, &text), S_OK);
  EXPECT_EQ(Text(text).find(u"Calculated"), std::u16string::npos);
  // The one further lookup is the first describe after registration; the later calls made none.
  EXPECT_EQ(framework.lookups, asked + 1);  // cached since it was found
  // The component stays cached after this test, so its flag is switched off again before the
  // services are withdrawn.
  framework.component.flag = 0;
  ZEL::SetPersistServices(nullptr, nullptr);
}

TEST(Descriptions, PositionTexts) {
  Data d(Lengths{{1000}, {1000}});  // 1 ms ticks, record r starts at 100 r seconds
  ZEL::String text;
  // Absolute within the record, with and without the tag.
  ASSERT_EQ(d.data->FormatPositionText(0, DataPosition(1, 500), 0x80000000, 2, nullptr, &text),
            S_OK);
  EXPECT_EQ(Text(text), u"t=0.5");
  // Without the sign bit in the flags the "t=" in front is dropped.
  ASSERT_EQ(d.data->FormatPositionText(0, DataPosition(1, 500), 0, 2, nullptr, &text), S_OK);
  EXPECT_EQ(Text(text), u"0.5");
  EXPECT_EQ(d.data->FormatPositionText(0, DataPosition(5, 0), 0, 2, nullptr, &text), E_FAIL);

  // Relative to a mark: "Marker not in block" across records for time base 2; the delta form
  // and the elapsed day marker otherwise.
  const PositionMark mark{DataPosition(0, 200), 1};
  ASSERT_EQ(d.data->FormatPositionText(0, DataPosition(1, 0), 0x1000000, 2, &mark, &text), S_OK);
  // The mark is in record 0 and the position in record 1. The message replaces the number, and the
  // call still succeeds.
  EXPECT_EQ(Text(text), u"Marker not in block");
  ASSERT_EQ(d.data->FormatPositionText(0, DataPosition(0, 500), 0x1020000, 2, &mark, &text), S_OK);
  EXPECT_EQ(Text(text), u"\u03940.3 s");
  ASSERT_EQ(d.data->FormatPositionText(0, DataPosition(0, 500), 0x1000000, 2, &mark, &text), S_OK);
  // The same 300 ticks without bit 17: a leading d marks elapsed time and no unit follows.
  EXPECT_EQ(Text(text), u"d0.3");
  ASSERT_EQ(d.data->FormatPositionText(0, DataPosition(0, 500), 0x41000000, 2, &mark, &text), S_OK);
  // Adding bit 30 takes the leading d away and leaves the bare number.
  EXPECT_EQ(Text(text), u"0.3");
  // Time base 1 spans the records.
  ASSERT_EQ(d.data->FormatPositionText(0, DataPosition(1, 0), 0x1000000, 1, &mark, &text), S_OK);
  // 100 s less the mark's 0.2 s are 99.8 s, written as 1 minute and 39.8 seconds.
  EXPECT_EQ(Text(text), u"d1:39.8");
}

}  // namespace
