// A link held by another program binds through the document's item container to a live data
// object over the stretch its item names.
#include <cmath>

#include "platform/com/objbase.h"
#include "platform/com/objidl_moniker.h"
#include "platform/kernel/memory.h"
#include "platform/ole/ole2.h"
#include "printing/clipboard/itemmoniker.h"
#include "printing/clipboard/selecteddata.h"
#include "trevo/automation/automation.h"
#include "trevo/testing/handler_fixtures.h"

namespace trevotest {
namespace {

// The fixture plays both ends of a link. Link turns a range of positions into times, makes an item
// moniker from them and composes it with the document's file moniker; Bind then resolves the
// result as a linking program would.
class ItemLinkTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    AddRecords(doc, {Ramp(10), Ramp(6, 100.0f)});
    // The title is set before attaching, because attaching registers the document under its
    // current name. Link needs the file moniker that results, so setup stops without one.
    doc->SetTitle(u"Linked");
    doc->AttachAutomationObject();
    ASSERT_NE(doc->FileMoniker(), nullptr);
  }
  // The full moniker of a selection: the document's file and the item of the range.
  CComPtr<IMoniker> Link(ULONGLONG from, ULONGLONG to, std::initializer_list<ULONG> channels) {
    double a[2] = {0, NAN}, b[2] = {0, NAN};
    EXPECT_EQ(doc->DataInfo()->PositionsToTimes(0xC0000000, from, to, a, b), S_OK);
    ZEL::Bitset set;
    for (ULONG c : channels) set.SetBit(c, true);
    CComPtr<IMoniker> item, full;
    EXPECT_EQ(TrevoLib::MakeSelectionItemMoniker(TimeDate{a[0], a[1]}, TimeDate{b[0], b[1]}, set,
                                                 false, false, &item.p),
              S_OK);
    // The item is passed first although it is the right-hand part of the link: the file moniker
    // leads to the document, and the item is looked up inside it.
    EXPECT_EQ(TrevoLib::ComposeMonikers(item, doc->FileMoniker(), &full.p), S_OK);
    return full;
  }
  CComPtr<IDataObject> Bind(IMoniker *moniker, HRESULT expected = S_OK) {
    CComPtr<IBindCtx> context;
    CreateBindCtx(0, &context.p);
    CComPtr<IDataObject> data;
    EXPECT_EQ(moniker->BindToObject(context, nullptr, IID_IDataObject,
                                    reinterpret_cast<void **>(&data.p)),
              expected);
    return data;
  }
};

TEST_F(ItemLinkTest, ALinkBindsToALiveObjectOverTheNamedRangeAndChannels) {
  // A position packs the record into the high 32 bits and the tick into the low 32, so this is
  // record 1, ticks 1 to 4. The end is exclusive: ticks 1, 2 and 3 of a ramp starting at 100 give
  // 101, 102 and 103.
  const ULONGLONG from = ULONGLONG(1) << 32 | 1, to = ULONGLONG(1) << 32 | 4;
  CComPtr<IDataObject> data = Bind(Link(from, to, {0}));
  ASSERT_TRUE(data);
  CComPtr<IVEKDataObject> face;
  ASSERT_EQ(data->QueryInterface(IID_IVEKDataObject, reinterpret_cast<void **>(&face.p)), S_OK);
  // The cast goes from the interface to the implementing class and relies on the link having bound
  // to an object in this process, not to a proxy.
  auto *object = static_cast<TrevoLib::SelectedData *>(face.p);
  EXPECT_TRUE(object->IsLive());
  ULONGLONG a = 0, b = 0;
  ASSERT_TRUE(object->GetSpan(&a, &b));
  EXPECT_EQ(a, from);
  EXPECT_EQ(b, to);
  EXPECT_TRUE(object->Channels().GetBit(0));
  // The text is the document's own values over the range.
  FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  ASSERT_EQ(data->GetData(&text, &m), S_OK);
  ASSERT_NE(m.hGlobal, nullptr);
  // The text is copied up to its terminating zero before the memory is unlocked, since
  // ReleaseStgMedium frees the block below.
  const std::u16string rows(static_cast<const char16_t *>(GlobalLock(m.hGlobal)));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  // Raw 101 to 103 in volts (32000 is 10 V); 104 lies past the range.
  EXPECT_NE(rows.find(u"\t0.0315625\r\n"), std::u16string::npos)
      << ZEL::String(rows.c_str()).ToUtf8();
  // 103 * 10 / 32000 is 0.0321875, the last value inside the range; 104 would give 0.0325. The tab
  // and line end in the searched text pin a whole last column, so a longer number cannot match by
  // accident.
  EXPECT_NE(rows.find(u"\t0.0321875\r\n"), std::u16string::npos);
  EXPECT_EQ(rows.find(u"\t0.0325\r\n"), std::u16string::npos);
}

TEST_F(ItemLinkTest, TheContainerReadsSelectionAndDataPadItemsAndBindsNoDataPad) {
  CComPtr<IOleItemContainer> items;
  ASSERT_EQ(doc->Automation()->QueryInterface(IID_IOleItemContainer,
                                              reinterpret_cast<void **>(&items.p)),
            S_OK);
  ULONG eaten = 0;
  CComPtr<IMoniker> moniker;
  // A display name for parsing starts with the "!" delimiter, while the item names given to
  // GetObject below come without it.
  EXPECT_EQ(items->ParseDisplayName(nullptr, const_cast<LPOLESTR>(u"!DatapadB3-D10"), &eaten,
                                    &moniker.p),
            S_OK);
  // The next call writes straight into p, so the first moniker must be released here or its
  // reference would be lost.
  moniker.Release();
  EXPECT_EQ(items->ParseDisplayName(nullptr, const_cast<LPOLESTR>(u"!20240102T030400C1"), &eaten,
                                    &moniker.p),
            MK_E_SYNTAX);
  void *object = nullptr;
  // A data pad name is well formed but has no object to bind to, so the answer differs from the
  // syntax error that an unreadable name gets below.
  EXPECT_EQ(items->GetObject(const_cast<LPOLESTR>(u"DatapadB3-D10"), 0, nullptr, IID_IDataObject,
                             &object),
            MK_E_NOOBJECT);
  EXPECT_EQ(items->GetObject(const_cast<LPOLESTR>(u"nonsense"), 0, nullptr, IID_IDataObject,
                             &object),
            MK_E_SYNTAX);
  EXPECT_EQ(object, nullptr);
}

}  // namespace
}  // namespace trevotest
