// The Set Selection dialog over a document of two channels and two records: opening on a
// selection without a position, the document going while the dialog is open, and the picture
// at 96 dpi.
#include "analysis/selection/setselectiondialog.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/selection/selection_res.h"
#include "analysis/selection/tests/selection_fixtures.h"
#include "framework/testing/messaging_fixtures.h"
#include "messages/selectionmessage.h"
#include "platform/testing/win_testing.h"
#include "platform/win/window.h"

namespace {

using namespace SetSelection;

class Keeper : public MessageHandler {
 public:
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    kept.emplace_back(message);
    return 1;
  }
  std::vector<CComPtr<IMessage>> kept;
};

// A document of two channels over the fixtures' two records, with a time display word and a
// selection.
class Document final : public acttest::AutoDocStub {
 public:
  Document() : records(seltest::TwoRecords()) { selection.Attach(SelectionMessage2::Create(0x20)); }
  ~Document() { records->Release(); }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetRecordDataOfKind(DWORD, const DataKindRecord *kind,
                                   IRecordData **data) override {
    if (kind->id != 0x801E0000) return E_FAIL;
    records->AddRef();
    *data = records;
    return S_OK;
  }
  IRecordData *Records() const { return records; }
  STDMETHODIMP GetSelection(IAutoTrevoSelection **out) override {
    if (!selection) return E_FAIL;
    *out = selection;
    selection.p->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetNumDataChannels(LONG *count) override {
    *count = 2;
    return S_OK;
  }
  STDMETHODIMP GetTimeFormat(LONG *format) override {
    *format = LONG(timeFormat);
    return S_OK;
  }
  STDMETHODIMP GetRecordData(IRecordData **data) override {
    *data = Records();
    (*data)->AddRef();
    return S_OK;
  }
  ZELData::TrevoMemData *records;
  CComPtr<IAutoTrevoSelection> selection;
  DWORD timeFormat = 1;  // from the start of the file, as h:mm:ss
};

class SetSelectionDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { fwtest::EnsureFramework(); }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
  SetSelectionDialogImp *Open() {
    DialogLinks links;
    links.document = &document;
    links.target = handler.p;
    links.settings = &settings;
    links.title = [] { return std::u16string(u"Trace.qvd"); };
    links.released = [this] { ++released; };
    auto *d = new SetSelectionDialogImp(nullptr, links);
    EXPECT_TRUE(d->Create());
    qv::testing::PumpUntilIdle();
    return d;
  }
  IAutoTrevoSelection *Sent(size_t i) {
    CComQIPtr<IAutoTrevoSelection> s(handler->kept.at(i));
    return s.Detach();
  }

  Document document;
  CComPtr<Keeper> handler{new Keeper};
  Settings settings;
  int released = 0;
};

TEST_F(SetSelectionDialogTest, OpeningWithoutAPositionSendsEveryChannelOverTheFirstTick) {
  SetSelectionDialogImp *d = Open();
  ASSERT_EQ(handler->kept.size(), 1u);
  CComPtr<IAutoTrevoSelection> sent;
  sent.Attach(Sent(0));
  ASSERT_TRUE(sent);
  TickPosition start, end;
  ASSERT_EQ(sent->GetRange(&start, &end), S_OK);
  EXPECT_EQ(start.block, 0);
  EXPECT_EQ(start.offset, 0);
  EXPECT_EQ(end.block, 0);
  EXPECT_EQ(end.offset, 1);
  for (LONG c : {0, 1}) {
    VARIANT_BOOL selected = VARIANT_FALSE;
    sent->IsChannelSelected(c, &selected);
    EXPECT_TRUE(selected) << c;
  }
  WCHAR caption[64] = {};
  ::GetWindowTextW(d->GetHandle(), caption, 64);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(caption)),
            u"Set Selection - Trace.qvd");
  ASSERT_TRUE(d->View());
  EXPECT_EQ(d->View()->GetMode(), ZELTimeGUI::FromStartOfFile);
  d->Destroy();
  EXPECT_EQ(released, 1);
  delete d;
}

TEST_F(SetSelectionDialogTest, ModesComeFromTheTimeDisplayWord) {
  const struct {
    DWORD word;
    ZELTimeGUI::Mode mode;
    bool seconds;
  } cases[] = {{1, ZELTimeGUI::FromStartOfFile, false},
               {2, ZELTimeGUI::FromStartOfBlock, false},
               {0x80000003, ZELTimeGUI::TimeOfDay, true}};
  for (const auto &c : cases) {
    document.timeFormat = c.word;
    SetSelectionDialogImp *d = Open();
    ASSERT_TRUE(d->View()) << c.word;
    EXPECT_EQ(d->View()->GetMode(), c.mode) << c.word;
    EXPECT_EQ(d->View()->Seconds(), c.seconds) << c.word;
    d->Destroy();
    delete d;
    settings = Settings();
  }
}

TEST_F(SetSelectionDialogTest, TheDocumentGoingWhileOpenLeavesADialogThatOnlyWaits) {
  SetSelectionDialogImp *d = Open();
  const size_t before = handler->kept.size();
  EXPECT_EQ(d->OnDocumentEvent(0x80050008), S_OK);
  EXPECT_FALSE(d->IsAlive());
  EXPECT_EQ(d->View(), nullptr) << "the time view goes with the document";
  document.selection.Release();  // the document's parts are gone
  EXPECT_EQ(d->OnDocumentEvent(VEKIds::Document_0()), S_OK);
  EXPECT_EQ(d->OnDocumentEvent(VEKIds::Document_4()), S_OK);
  ::SendMessageW(d->GetHandle(), WM_TIMER, SetSelectionDialogImp::kSendTimer, 0);
  ::SendMessageW(d->GetHandle(), WM_TIMER, SetSelectionDialogImp::kDataCheckTimer, 0);
  EXPECT_EQ(handler->kept.size(), before) << "nothing sent after the document went";
  d->Destroy();
  EXPECT_EQ(released, 1);
  delete d;
}

TEST_F(SetSelectionDialogTest, LooksAsReferencedAt96Dpi) {
  SetSelectionDialogImp *d = Open();
  ::ShowWindow(d->GetHandle(), SW_SHOWNA);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                d->GetHandle(), QV_ANALYSIS_selection_DATA "/setselection_96.png",
                "setselection_96"),
            "");
  d->Destroy();
  delete d;
}

}  // namespace
