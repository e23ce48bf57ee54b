// The standard calculation kinds on a recording in memory: registered in the calculation
// category, set on a channel, and read as the channel's calculated data, from the record's
// start and from inside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/calc/calcinterfaces.h"
#include "analysis/calc/enumhost.h"
#include "data/recording/trevomemdata.h"
#include "data/testing/recording_builder.h"
#include "extensions/calculations/calculations.h"
#include "framework/classobject.h"
#include "framework/vekcore.h"
#include "utility/text/zelstring.h"

namespace {

using Calculations::Formula;

constexpr ULONGLONG kCalculatedChannel0 = 2ull << 32;
// The recording's channels keep the default conversion: 10 V over 32000 steps.
constexpr double kVoltsPerStep = 10.0 / 32000;

// Each value of steps in volts, matched to a float's precision.
void ExpectVolts(const std::vector<float> &got, const std::vector<double> &steps) {
  ASSERT_EQ(got.size(), steps.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_FLOAT_EQ(got[i], float(steps[i] * kVoltsPerStep)) << "at " << i;
}

class FormulaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CalcEnums::InstallEnumHost();
    VEK::RegisterClassObjects();
  }
  void SetUp() override {
    data = new ZELData::TrevoMemData();
    // Channel 0 in two blocks, 1 ms a sample.
    datatesting::RecordShape record;
    record.channels.push_back({{1, -2, 3}, {-4, 6}});
    datatesting::RecordingBuilder().Add(std::move(record)).AddTo(data);
  }
  void TearDown() override {
    if (calculation) calculation->Detach();
    calculation.Release();
    data->Release();
  }
  HRESULT Set(Formula formula) {
    return Calculations::ClassOf(formula)->CreateCalculation(
        kCalculatedChannel0, static_cast<ITrevoSetCalcData *>(data), &calculation.p);
  }
  // What a reader of channel 0 gets from the sample from on (the data's own enumerator, which
  // gives the calculated data of a channel with a calculation).
  std::vector<float> Read(LONG from) {
    CComPtr<IEnumFloatEx> values;
    std::vector<float> out(8);
    ULONG got = 0;
    if (FAILED(static_cast<IRecordData *>(data)->MakeFloatEnum(0, 0, ULONGLONG(DWORD(from)),
                                                               0x7FFFFFFF, nullptr, &values.p)) ||
        !values)
      return {};
    values->Next(ULONG(out.size()), out.data(), &got);
    out.resize(got);
    return out;
  }
  std::u16string Unit() {
    ZEL::String text;
    static_cast<IRecordData *>(data)->GetUnitsText(0, 0, 0, &text);
    return text.c_str() ? std::u16string(text.c_str()) : std::u16string();
  }

  ZELData::TrevoMemData *data = nullptr;
  CComPtr<ICalculation> calculation;
};

TEST_F(FormulaTest, BothKindsAreInTheCalculationCategoryByName) {
  CComPtr<IVEKClassRegistry> registry = VEK::GetClassRegistry();
  ASSERT_EQ(Calculations::RegisterCalculationClasses(registry), S_OK);
  CComPtr<IEnumUnknown> items;
  ASSERT_EQ(registry->EnumCategory(kCalculationClassCategory, &items.p), S_OK);
  std::vector<std::u16string> names;
  IUnknown *item = nullptr;
  while (items->Next(1, &item, nullptr) == S_OK) {
    CComPtr<ICalculationClass> calcClass;
    item->QueryInterface(IID_ICalculationClass, reinterpret_cast<void **>(&calcClass.p));
    item->Release();
    IZELString *name = nullptr;
    if (calcClass && SUCCEEDED(calcClass->GetName(&name)) && name) {
      names.push_back(ZEL::String::FromInterface(name).c_str());
      name->Release();
    }
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Absolute Value", u"Derivative"}));
  EXPECT_NE(Calculations::AbsoluteValueClassId(), Calculations::DerivativeClassId());
  // A choice comes with a settings object, which the registry can make again by its class.
  CComPtr<IPersistObject> settings;
  ASSERT_EQ(Calculations::ClassOf(Formula::Derivative)
                ->EditSettings(nullptr, nullptr, nullptr, nullptr, kCalculatedChannel0, nullptr,
                               &settings.p),
            S_OK);
  ASSERT_NE(settings, nullptr);
  DWORD settingsClass = 0;
  ASSERT_EQ(settings->GetClassId(&settingsClass), S_OK);
  CComPtr<IPersistObject> again;
  EXPECT_EQ(registry->CreateInstance(nullptr, settingsClass, IID_IPersistObject,
                                     reinterpret_cast<void **>(&again.p)),
            S_OK);
  EXPECT_NE(again, nullptr);
}

TEST_F(FormulaTest, AbsoluteValueGivesEachSamplesSizeFromAnyStart) {
  ASSERT_EQ(Set(Formula::AbsoluteValue), S_OK);
  ExpectVolts(Read(0), {1, 2, 3, 4, 6});
  ExpectVolts(Read(3), {4, 6});
  EXPECT_EQ(Unit(), u"V");
  // Detached, the channel reads its own samples again.
  calculation->Detach();
  calculation.Release();
  EXPECT_EQ(Read(0), (std::vector<float>{1, -2, 3, -4, 6}));
}

TEST_F(FormulaTest, TheDerivativeIsTheChangePerSecondAlsoAcrossBlocksAndFromInside) {
  ASSERT_EQ(Set(Formula::Derivative), S_OK);
  // The first sample takes the difference to the second; the others to the one before.
  ExpectVolts(Read(0), {-3000, -3000, 5000, -7000, 10000});
  ExpectVolts(Read(3), {-7000, 10000});
  EXPECT_EQ(Unit(), u"V/s");
}

TEST_F(FormulaTest, AKindNeedsItsData) {
  EXPECT_EQ(Calculations::ClassOf(Formula::Derivative)
                ->CreateCalculation(kCalculatedChannel0, nullptr, &calculation.p),
            E_INVALIDARG);
  EXPECT_FALSE(calculation);
}

}  // namespace
