// Channel calculations on a real document: a calculation class of the class registry set on
// a channel through the document's message entry, read through the calculation host, and
// taken back and done again by the undo history; the document's calculation menu among its
// settings' extra Channel Settings controls.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/calc/calcmenu.h"
#include "analysis/calc/enumhost.h"
#include "analysis/testing/calc_kinds.h"
#include "framework/vekcore.h"
#include "messages/actions/actionschannel.h"
#include "messages/docmessages.h"
#include "trevo/commands/handlershared.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/host_fixtures.h"
#include "trevo/testing/records_fixture.h"
#include "trevodoccore/messagekeys.h"

namespace {

using calctest::GainClass;
using calctest::GainSettings;

constexpr DWORD kGainType = 0x7A5C0001;

class DocCalc : public trevotest::DocTest {
 protected:
  static void SetUpTestSuite() { CalcEnums::InstallEnumHost(); }
  void SetUp() override {
    DocTest::SetUp();
    data = doc->DataInfo();
    autotest::AddRecords(data, {{{0, 1, 2, 3, 4, 5, 6, 7}}});
    static GainClass *gain = [] {
      auto *c = new GainClass(kGainType, u"Gain");  // kept by the registry for the process
      VEK::GetClassRegistry()->Register(c, kCalculationClassCategory, 0);
      c->Release();
      return c;
    }();
    gainClass = gain;
  }
  void Set(DWORD type, IPersistObject *settings) {
    CComPtr<SetChanCalcMsg> set(new SetChanCalcMsg());
    set->SetCalculation(type, 1, settings);
    doc->AsHandler()->HandleMessage(set);
  }
  // Channel 1's calculated output from the start of record 0, read through the calculation
  // the document's data holds; empty without one.
  std::vector<float> Output() {
    CComPtr<ITrevoData2> trevoData;
    CComPtr<ITrevoSetCalcData> calcData;
    if (FAILED(data->AutoInterface()->GetTrevoData(&trevoData.p)) || !trevoData) return {};
    trevoData->QueryInterface(IID_ITrevoSetCalcData, reinterpret_cast<void **>(&calcData.p));
    CComPtr<IOffLineData> held;
    if (calcData) calcData->FindCalculation(2ull << 32 | 1, &held.p);
    CComPtr<ICalculationOutput> output;
    if (held) held->QueryInterface(IID_ICalculationOutput, reinterpret_cast<void **>(&output.p));
    CComPtr<IUnknown> e;
    if (!output || FAILED(output->MakeDataEnum(0, 0, 0, nullptr, &e.p)) || !e) return {};
    CComPtr<IEnumFloatEx> values;
    e->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void **>(&values.p));
    std::vector<float> out(8);
    ULONG got = 0;
    if (values) values->Next(8, out.data(), &got);
    out.resize(got);
    return out;
  }
  DocDataInfo *data = nullptr;
  GainClass *gainClass = nullptr;
};

CComPtr<IPersistObject> Settings(float gain, float offset) {
  CComPtr<IPersistObject> s;
  s.Attach(new GainSettings(gain, offset));
  return s;
}

TEST_F(DocCalc, SettingAKindRunsThroughTheHostAndTheUndoHistory) {
  const LONG undos = data->UndoCount();
  Set(kGainType, Settings(3, 0.5f));
  ASSERT_EQ(data->UndoCount(), undos + 1);
  const std::vector<float> tripled{0.5f, 3.5f, 6.5f, 9.5f, 12.5f, 15.5f, 18.5f, 21.5f};
  EXPECT_EQ(Output(), tripled);
  // The document's handlers see the calculation's implementation flags and class.
  DWORD flags = 0, kind = 0;
  Trevo::Host &services = Trevo::Host::Get();
  EXPECT_TRUE(services.ChannelCalculation(*data, 1, &flags, &kind));
  EXPECT_EQ(std::make_pair(flags, kind), std::make_pair(gainClass->implFlags, kGainType));
  EXPECT_FALSE(services.ChannelCalculation(*data, 0, &flags, &kind));
  // New settings for the same kind change the same calculation.
  Set(kGainType, Settings(-1, 0));
  const std::vector<float> negated{0, -1, -2, -3, -4, -5, -6, -7};
  EXPECT_EQ(Output(), negated);

  ASSERT_EQ(data->Undo(), S_OK);
  EXPECT_EQ(Output(), tripled);
  ASSERT_EQ(data->Undo(), S_OK);
  EXPECT_TRUE(Output().empty());
  ASSERT_EQ(data->Redo(), S_OK);
  EXPECT_EQ(Output(), tripled);
  ASSERT_EQ(data->Redo(), S_OK);
  EXPECT_EQ(Output(), negated);
  // No calculation takes it off the channel.
  Set(0, nullptr);
  EXPECT_TRUE(Output().empty());
}

TEST_F(DocCalc, TheDocumentListsOneCalculationMenuAmongItsChannelSettingsControls) {
  Trevo::SettingsDocument *settings = data->SettingsDoc();
  ASSERT_NE(settings, nullptr);
  data->ReplayInitialSettings();
  data->ReplayInitialSettings();
  ASSERT_EQ(settings->ExtraControls().GetCount(), 1u);
  ICSDialogControl *control = settings->ExtraControls()[0];
  LONG order = 0;
  EXPECT_EQ(control->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 90);
  // The menu sees the document's stored choice and stages its own over it.
  Set(kGainType, Settings(2, 0));
  CComPtr<ICSDialogExclusiveMenu> menu;
  ASSERT_EQ(control->QueryInterface(IID_ICSDialogExclusiveMenu, reinterpret_cast<void **>(&menu.p)),
            S_OK);
  LONG checked = 0;
  EXPECT_EQ(menu->GetCheckedId(1, &checked), S_OK);
  ULONG position = 0;
  while (position < TrevoLib::CalculationClasses().GetCount() &&
         TrevoLib::CalculationClasses()[position] != static_cast<ICalculationClass *>(gainClass))
    ++position;
  ASSERT_LT(position, TrevoLib::CalculationClasses().GetCount());
  EXPECT_EQ(checked, LONG(101 + position));
  EXPECT_EQ(menu->OnCommand(1, 100, 0), S_OK);
  EXPECT_EQ(menu->GetCheckedId(1, &checked), S_OK);
  EXPECT_EQ(checked, 100);
  EXPECT_EQ(control->EndDialog(VARIANT_FALSE, nullptr), S_OK);
  EXPECT_EQ(Output(), (std::vector<float>{0, 2, 4, 6, 8, 10, 12, 14}));
}

TEST_F(DocCalc, TheSettingsHandOverTheStoredCalculationsForTheDocumentsSetUp) {
  Trevo::SettingsDocument *settings = data->SettingsDoc();
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->StoredMessages(kChannelCalcMessageSpace).empty());
  Set(kGainType, Settings(3, 0.5f));
  const std::vector<CComPtr<IMessage>> stored = settings->StoredMessages(kChannelCalcMessageSpace);
  ASSERT_EQ(stored.size(), 1u);
  CComPtr<ISetChanCalcMsg> set;
  ASSERT_EQ(stored[0]->QueryInterface(IID_ISetChanCalcMsg, reinterpret_cast<void **>(&set.p)),
            S_OK);
  DWORD type = 0, channel = 0;
  CComPtr<IPersistObject> kept;
  set->GetCalculation(&type, &channel, &kept.p);
  EXPECT_EQ(std::make_pair(type, channel), std::make_pair(kGainType, DWORD(1)));
  EXPECT_NE(kept, nullptr);
  EXPECT_TRUE(settings->StoredMessages(kGuidelineValueKey).empty());
  // A message of another type that the settings hold is handed over too, for the replay.
  WORD space = 0;
  ASSERT_EQ(COMClassObjectAccessor<IMessageFactory>::Get()->GetIdSpace(kGuidelineValueKey, &space),
            S_OK);
  CComPtr<IMessage> other;
  ASSERT_EQ(VEKMessageMaker::Get()->MakeIdMessage((DWORD(space) << 16) | 1, VEKMSG_SETTING, 0,
                                                  nullptr, &kGuidelineValueKey, &other.p),
            S_OK);
  ASSERT_EQ(settings->Rep().registrar->StoreMessage(other), S_OK);
  const std::vector<CComPtr<IMessage>> others = settings->StoredMessages(kGuidelineValueKey);
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(others[0].p, other.p);
  // Taken off, then set up again from what the settings hold, as an opened document is.
  data->ApplyChannelCalculation(stored[0], true);
  EXPECT_TRUE(Output().empty());
  data->SetUpChannelCalculations();
  EXPECT_EQ(Output(), (std::vector<float>{0.5f, 3.5f, 6.5f, 9.5f, 12.5f, 15.5f, 18.5f, 21.5f}));
}

}  // namespace
