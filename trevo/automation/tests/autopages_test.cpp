// The page display's data reaching the document through its page-mode child component, read
// by name through the Document object's GetVimbeChannelData.
#include "data/pages/pagedata.h"
#include "framework/vekids.h"
#include "trevo/docmanager/doctypes.h"
#include "trevo/testing/auto_fixtures.h"

using namespace autotest;

namespace {

// Consecutive values from base, so a sample's value shows its record and channel: 110 to 114 is
// the second channel of the second record.
std::vector<float> Ramp(int n, float base) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = base + float(i);
  return v;
}

// The page-mode child: hands out the page data it was given.
class PageChild final : public qv::UnknownImpl<IPageModeDocument> {
 public:
  explicit PageChild(IZELPageData *pages) : pages(pages) {}
  // The caller gets a reference of its own. A child without pages answers null and E_FAIL, but a
  // missing out pointer is checked first.
  STDMETHODIMP GetPageData(IUnknown **out) override {
    if (!out) return E_POINTER;
    *out = pages;
    if (!pages) return E_FAIL;
    pages->AddRef();
    return S_OK;
  }
  // This reference closes a ring: the pages hold the document's data, and the data holds this
  // child. TearDown has to break it by hand.
  CComPtr<IZELPageData> pages;
};

// The component class whose class id is the page-mode child's: makes a child over the
// source it is given (one page per record).
class PageChildClass final : public trevotest::ComponentClassBase {
 public:
  PageChildClass() : ComponentClassBase(DocDataInfo::PageModeClassId()) {}
  // Runs inside MakeComponents. Without a source the child is still made, but has no pages to
  // give.
  STDMETHODIMP CreateDocument(IDocManager *, IDocumentSite *, DWORD, IUnknown **out,
                              IUnknown *) override {
    CComPtr<IZELPageData> pages;
    if (source)
      ZELData::PageDataClass::Instance().CreateFromSettings(source, 0xc000000080000000ull, 1,
                                                            -1.0, -1.0, &pages.p);
    made = new PageChild(pages);
    *out = made;  // with its one reference
    return S_OK;
  }
  // Borrowed from the fixture, which must set it before the components are made.
  IRecordData *source = nullptr;
  // Not counted: the child's one reference goes to the caller of CreateDocument, so this pointer
  // is valid while the document keeps the child.
  PageChild *made = nullptr;
};

class PagesTest : public AutoTest {
 protected:
  void SetUp() override {
    AutoTest::SetUp();
    made = MakeDocument();
    AddRecords(made->DataInfo(), {{Ramp(8, 0), Ramp(8, 100)}, {Ramp(5, 10), Ramp(5, 110)}});
    doc = AutomationOf(made);
    ASSERT_TRUE(doc);
    // The tests call the member by name, as a script does, and need the object's IDispatch for it.
    doc->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch.p));
    ASSERT_TRUE(dispatch);
    made->DataInfo()->AutoInterface()->GetRecordData(&data.p);
    data->GetValueAt(0xC0002000, 1, 0, nullptr, &scale);  // raw sample 1 in channel units
  }
  void TearDown() override {
    // The pages hold the document's data, which holds the child: the child lets its pages
    // go before the document closes.
    if (pageClass.made && pageClass.made->pages) {
      CComPtr<IZELModifyPageData> modify;
      pageClass.made->pages->QueryInterface(IID_IZELModifyPageData,
                                            reinterpret_cast<void **>(&modify.p));
      // Detach comes before the release, while the pages can still be reached through the child.
      if (modify) modify->Detach();
      modify.Release();
      pageClass.made->pages.Release();
    }
    // The list refers to pageClass, a member of this fixture, so it is emptied while that member
    // still exists. The fixture's own references go next, before the base class closes the
    // document.
    Trevo::RegisteredDocumentTypes().Clear();
    data.Release();
    dispatch.Release();
    doc.Release();
    AutoTest::TearDown();
  }
  void AddPageChild() {
    // The source comes first, then the registration, then MakeComponents, because CreateDocument
    // reads the source as soon as it is called.
    pageClass.source = data;
    Trevo::RegisteredDocumentTypes().addOnClasses.Add((pageClass.AddRef(), &pageClass));
    ASSERT_EQ(made->DataInfo()->MakeComponents(0), S_OK);
  }
  // GetVimbeChannelData by name: flags, channel, page, sub-page, seconds before, after.
  HRESULT Read(LONG channel, LONG page, LONG subPage, double before, double after,
               std::vector<double> *values, VARTYPE *type = nullptr) {
    Var result;
    const HRESULT hr = CallByName(
        dispatch, u"GetVimbeChannelData",
        {I4(1), I4(channel), I4(page), I4(subPage), R8(before), R8(after)}, &result);
    // Cleared on each call, so an empty or failed answer leaves no values from the one before.
    values->clear();
    if (type) *type = result.v.vt;
    if (result.v.vt == (VT_ARRAY | VT_R8) && result.v.parray) {
      const auto *d = static_cast<const double *>(result.v.parray->pvData);
      // One channel is read at a time, so the array has one dimension and its first bound is the
      // whole count.
      for (ULONG i = 0; i < result.v.parray->rgsabound[0].cElements; ++i)
        values->push_back(d[i]);
    }
    return hr;
  }
  static VARIANT R8(double d) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
  }

  DTrevoDocument *made = nullptr;
  CComPtr<ZEL::IZELTrevoDocument> doc;
  CComPtr<IDispatch> dispatch;
  CComPtr<IRecordData> data;
  PageChildClass pageClass;
  double scale = 1;
};

TEST_F(PagesTest, WithoutAPageChildThePageKindFailsAndTheMemberAnswersEmpty) {
  CComPtr<IRecordData> pages;
  const DataKindRecord kind{VEKIds::DataSpacePages, 0};
  // The data kind itself fails without a child, while the automation member called below turns
  // this into S_OK with an empty VARIANT.
  EXPECT_EQ(made->DataInfo()->AutoInterface()->GetRecordDataOfKind(0, &kind, &pages.p), E_FAIL);
  EXPECT_FALSE(pages);
  std::vector<double> values;
  // Starts as a type that is not expected, so it must be replaced by the one Read reports.
  VARTYPE type = VT_NULL;
  EXPECT_EQ(Read(1, 1, 1, 1.0, 1.0, &values, &type), S_OK);
  EXPECT_EQ(type, VT_EMPTY);
}

TEST_F(PagesTest, PageChildsDataIsTheDocumentsPageKindAndItsSamplesAreRead) {
  AddPageChild();
  CComPtr<IRecordData> pages;
  const DataKindRecord kind{VEKIds::DataSpacePages, 0};
  ASSERT_EQ(made->DataInfo()->AutoInterface()->GetRecordDataOfKind(0, &kind, &pages.p), S_OK);
  CComPtr<IZELPageData> face;
  ASSERT_EQ(pages->QueryInterface(IID_IZELPageData, reinterpret_cast<void **>(&face.p)), S_OK);
  // The document hands out the child's own object, not a copy of it.
  EXPECT_EQ(face.p, pageClass.made->pages.p);

  struct Case {
    const char *name;
    LONG channel, page;
    double before, after;
    HRESULT hr;
    std::vector<double> values;  // raw samples
  };
  // A page is one record here. One second is far more than 8 samples at 1 ms each, so the span is
  // cut to the record; 0.003 s after the start of page 2 gives the three samples 10, 11 and 12.
  // Channel and page count from 1, so page 3 of two is refused.
  const Case cases[] = {
      {"whole first page", 2, 1, 1.0, 1.0, S_OK, {100, 101, 102, 103, 104, 105, 106, 107}},
      {"first ticks of the second page", 1, 2, 0.0, 0.003, S_OK, {10, 11, 12}},
      {"nothing asked", 1, 1, 0.0, 0.0, S_OK, {}},
      {"channel 0", 0, 1, 1.0, 1.0, E_INVALIDARG, {}},
      {"page 0", 1, 0, 1.0, 1.0, E_INVALIDARG, {}},
      {"page past the last", 1, 3, 1.0, 1.0, E_INVALIDARG, {}},
      {"not a number", 1, 1, 1.0, std::nan(""), E_INVALIDARG, {}},
  };
  for (const Case &c : cases) {
    std::vector<double> values;
    EXPECT_EQ(Read(c.channel, c.page, 1, c.before, c.after, &values), c.hr) << c.name;
    std::vector<double> expected = c.values;
    for (double &v : expected) v *= scale;
    // For the refused cases and the empty span both lists must be empty, so this also checks that
    // no data came with an error.
    ExpectNear(values, expected);
  }
}

}  // namespace
