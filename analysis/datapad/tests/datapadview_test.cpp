// The data pad's view: its class object, and a view showing its document's pad.
#include <gtest/gtest.h>

#include "analysis/datapad/datapadview.h"
#include "analysis/datapad/datapadwindow.h"
#include "analysis/datapad/tests/datapad_fixtures.h"
#include "framework/vekids.h"
#include "platform/testing/win_testing.h"
#include "views/testing/viewbase_fixtures.h"

using datapad::DataPad;
using datapad::DataPadView;

namespace {

// The document data: it gives out its data pad.
class PadHost final : public acttest::AutoDocStub {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc>(this, iid, out);
  }
  // The counts are constants, so references never free this object; it lives on the test's stack
  // and must outlive the pad and the views that point to it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The caller gets its own reference to the pad. With no pad set, the out pointer is nulled and
  // the call fails.
  STDMETHODIMP GetDataPad(IUnknown **out) override {
    *out = pad ? static_cast<IDataPad *>(pad.p) : nullptr;
    if (*out) (*out)->AddRef();
    return pad ? S_OK : E_FAIL;
  }
  CComPtr<DataPad> pad;
};

}  // namespace

TEST(DataPadView, TheClassIsNumberOneOfThePadsSpaceNamedDataPad) {
  msgtest::EnsureRegistered();
  const auto viewClass = datapad::MakeDataPadViewClass(nullptr, &CATID_VEKViewClasses);
  DWORD id = 0;
  ASSERT_EQ(viewClass->GetClassId(&id), S_OK);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(id, datapad::DataPadViewClassId());
  EXPECT_EQ(id, datapad::DataPadDocClass::ClassIdOfSpace() + 1);
  CComBSTR name;
  ASSERT_EQ(viewClass->GetInternalName(&name), S_OK);
  EXPECT_EQ(std::u16string(name.m_str), u"Data Pad View");
  CComPtr<IZELString> shown;
  ASSERT_EQ(viewClass->GetName(&shown.p), S_OK);
  EXPECT_EQ(std::u16string(ZEL::String::FromInterface(shown).c_str()), u"Data Pad");
}

TEST(DataPadView, AViewShowsItsDocumentsPadWithTheBlankColumnOrNothingWithoutOne) {
  msgtest::EnsureRegistered();
  PadHost host;
  // Attach takes over the reference the new pad starts with, so no extra one is left to leak.
  host.pad.Attach(new DataPad(&host));
  ASSERT_EQ(host.pad->AddColumn(datapad::ClassObjects()[0], 0), S_OK);
  vbtest::Doc document;
  document.data = static_cast<IAutoTrevoDoc *>(&host);
  vbtest::ViewClass viewClass;
  {
    // The inner scope ends this view before the pad is released below.
    DataPadView view(nullptr, &viewClass, nullptr, &document);
    view.Attr.Style = WS_POPUP | WS_VISIBLE;
    view.Attr.W = 400;
    view.Attr.H = 200;
    ASSERT_TRUE(view.Create());
    qv::testing::PumpUntilIdle();
    EXPECT_EQ(view.Pad(), host.pad.p);
    ASSERT_NE(view.Window(), nullptr);
    RECT r{};
    ::GetClientRect(view.Window()->GetHandle(), &r);
    EXPECT_EQ(r.right, 400);                                // the pad's window fills the view
    EXPECT_EQ(view.Window()->Grid()->GetColumnCount(), 2);  // Mean and the blank one
    view.Destroy();
  }
  // Release on the smart pointer also nulls it, so GetDataPad now fails and the next view finds no
  // pad.
  host.pad.Release();
  // This view is never created as a window: the missing pad shows right after construction, and
  // Pad and Window are both null.
  DataPadView none(nullptr, &viewClass, nullptr, &document);
  EXPECT_EQ(none.Pad(), nullptr);
  EXPECT_EQ(none.Window(), nullptr);
  qv::testing::ResetWindowSystem();
}
