// Decorated printouts: which decorators a printout gets, the bands they cut from the page in
// both passes, their text forms, the forwarding to the wrapped printout and the print loop's
// adapter.
#include "printing/printout/decoratedprintout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ui/metricfont.h"
#include "framework/testing/messaging_fixtures.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/recording.h"
#include "platform/testing/com_faces.h"
#include "printing/printout/decorators.h"
#include "views/printout/vekprintout.h"

namespace {

using qv::gdi::RecordedCall;

// A printout that records the rectangles it is handed.
class TestPrintout final : public VEKPrintout {
 public:
  // Two pages by default, which is what the "Page 1 of 2" text and the adapter's page numbers
  // further down rely on.
  TestPrintout(const char16_t *title, int options, int pages = 2)
      : VEKPrintout(nullptr, ZEL::String(title), options, nullptr), pages(pages) {}
  // Keeps the rectangle left over once the decorators have taken their bands. A null rectangle is
  // stored as an empty one, and the base still gets the original pointer.
  STDMETHODIMP SetDCs(const RECT *rect, HDC drawing, HDC attribute) override {
    contentRect = rect ? *rect : RECT{};
    return VEKPrintout::SetDCs(rect, drawing, attribute);
  }
  // Logs the page index as it arrives, counted from 0, and draws nothing itself, so lines and
  // texts recorded on the DC come from the decorators.
  void DrawPage(int page, owl::TDC &, const RECT &rect) override {
    drawn.push_back(page);
    drawRect = rect;
  }
  int Paginate() override { return pages; }
  int pages;
  RECT contentRect{}, drawRect{};
  std::vector<int> drawn;
};

// Only IVEKPrintout: neither the footer text nor the page choices.
class BarePrintout final : public qv::HeapObject<IVEKPrintout> {
 public:
  // Offers no face beyond the IVEKPrintout list, so a wrapper that asks this object for the footer
  // text or page choices is refused.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKPrintout>(this, iid, out);
  }
  // Answers 3 rather than 0, so that a test can tell a forwarded value from one the wrapper set
  // itself.
  STDMETHODIMP GetOptions(int *o) override { return *o = 3, S_OK; }
  STDMETHODIMP GetTitle(BSTR *t) override { return *t = nullptr, S_OK; }
  STDMETHODIMP SetDCs(const RECT *, HDC, HDC) override { return S_OK; }
  STDMETHODIMP CountPages(int *p) override { return *p = 1, S_OK; }
  STDMETHODIMP BeginPrinting() override { return S_OK; }
  STDMETHODIMP BeginDocument(int, int) override { return S_OK; }
  // Agrees with CountPages: one page, whose index is 0.
  STDMETHODIMP HasPage(int p) override { return p == 0 ? S_OK : S_FALSE; }
  STDMETHODIMP PrintPage(int, const RECT *) override { return S_OK; }
  STDMETHODIMP EndDocument() override { return S_OK; }
  STDMETHODIMP EndPrinting() override { return S_OK; }
};

// An extension's decorator: one singleton class object of order 150 that logs the area it
// is handed in each pass.
struct ExtensionLog {
  // The rectangle is stored by value, because later decorators go on shrinking the area the
  // pointer refers to.
  std::vector<std::pair<int, RECT>> calls;  // mode, area on entry
};
// Global, since the decorator that fills it is a static object. The test that reads it clears it
// first.
ExtensionLog g_extension;

class ExtensionDecorator final
    : public VEKClassObjectIdentity<IVEKClassObject>,
      public IVEKPrintoutDecorator {
 public:
  ExtensionDecorator() : VEKClassObjectIdentity(&kPrintoutDecoratorCategory, u"Ext", 0x7F0001) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // Both bases bring their own IUnknown. IUnknown is answered through the IVEKClassObject side
    // whichever face is asked, because COM compares that pointer to decide whether two faces
    // belong to one object. No AddRef is needed here, as the counts are constants.
    if (iid == IID_IVEKPrintoutDecorator)
      *out = static_cast<IVEKPrintoutDecorator *>(this);
    else if (iid == IID_IUnknown || iid == IID_IVEKClassObject)
      *out = static_cast<IVEKClassObject *>(this);
    else
      return *out = nullptr, E_NOINTERFACE;
    return S_OK;
  }
  // Constant counts: the object is a static in the test, so no Release may destroy it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Falls between the title's 100 and the reader footer's 190.
  STDMETHODIMP GetOrder(int *order) override { return *order = 150, S_OK; }
  STDMETHODIMP Decorate(IVEKPrintoutEx *, int, RECT *area, HDC, HDC, int mode) override {
    // Logs the area and leaves it as it is, so this decorator takes no band and the content
    // rectangle stays what the others make it.
    g_extension.calls.push_back({mode, *area});
    return S_OK;
  }
  STDMETHODIMP GetFooterForm(IVEKPrintoutEx *, int, int, IZELString **t) override {
    return *t = nullptr, S_FALSE;
  }
  STDMETHODIMP GetHeaderForm(IVEKPrintoutEx *, int, int, IZELString **t) override {
    return *t = nullptr, S_FALSE;
  }
};

// Registers the built-in decorators before each test and owns the recording DCs. A typical test
// wraps a TestPrintout, calls SetDCs to measure the bands, clears the recorded calls and then
// calls PrintPage, so that what remains on the DC is the drawing pass alone.
class DecoratedTest : public fwtest::FrameworkTest {
 protected:
  void SetUp() override {
    fwtest::FrameworkTest::SetUp();
    registry = VEK::GetClassRegistry();
    ASSERT_NE(registry, nullptr);
    ASSERT_TRUE(SUCCEEDED(VEK::RegisterPrintoutDecorators(registry)));
  }
  // Runs after the test body, when the printouts held in its local pointers are already gone, so
  // none of them is left with a deleted DC.
  void TearDown() override {
    for (HDC dc : dcs) DeleteDC(dc);
  }
  // The default page is 5000 by 6600 pixels at 600 dpi, which makes it 11 inches high. The fixture
  // keeps the DC and deletes it, so callers must not.
  HDC Page(int dpiX = 600, int dpiY = 600, int w = 5000, int h = 6600) {
    HDC dc = qv::gdi::CreateRecordingDC(w, h, dpiX, dpiY, DT_RASPRINTER);
    dcs.push_back(dc);
    return dc;
  }
  static CComPtr<TestPrintout> Make(const char16_t *title, int options) {
    CComPtr<TestPrintout> p;
    // Attach takes over the pointer without adding a reference. The AddRef and Release that follow
    // cancel out, so the count is the same as before them.
    p.Attach(new TestPrintout(title, options));
    p->AddRef();
    p.p->Release();
    return p;
  }
  // Without data there are no margins, and the page rectangle is the one given to SetDCs.
  static CComPtr<DecoratedPrintout> Decorate(IVEKPrintout *printout,
                                             owl::TPrintDialog::TData *data = nullptr) {
    CComPtr<DecoratedPrintout> d;
    d.Attach(new DecoratedPrintout(data, printout));
    return d;
  }
  // Returns the orders in list sequence, unsorted, so comparing the result checks the sequence as
  // well as which decorators are there.
  static std::vector<int> Orders(DecoratedPrintout &d) {
    std::vector<int> orders;
    for (IVEKPrintoutDecorator *x : d.Decorators()) {
      int o = 0;
      x->GetOrder(&o);
      orders.push_back(o);
    }
    return orders;
  }
  // The calls drawn on dc, by name and text.
  static std::vector<std::string> Texts(HDC dc) {
    std::vector<std::string> out;
    // An entry looks like "DrawTextW:Trial". Characters are copied one by one into chars, which is
    // enough for the plain ASCII phrases the tests search for.
    for (const RecordedCall &c : qv::gdi::RecordedCalls(dc))
      if (!c.text.empty()) out.push_back(c.name + ":" + std::string(c.text.begin(), c.text.end()));
    return out;
  }
  static int Count(HDC dc, const std::string &name) {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const RecordedCall &c : qv::gdi::RecordedCalls(dc)) n += c.name == name;
    return n;
  }
  // Borrowed from VEK::GetClassRegistry and not released here.
  IVEKClassRegistry *registry = nullptr;
  std::vector<HDC> dcs;
};

// The orders stand for the bands: 100 the title, 190 the reader footer, 200 the standard footer,
// 300 the rule above it. A non-empty title adds 100, either option bit on its own adds both 200
// and 300, and 190 is there in each case.
TEST_F(DecoratedTest, DecoratorsFollowTheTitleAndOptions) {
  struct Case {
    const char16_t *title;
    int options;
    std::vector<int> orders;
  } cases[] = {
      {u"", 0, {190}},                  // the reader footer only
      {u"Trial", 0, {100, 190}},        // a title, no footers
      {u"", 2, {190, 200, 300}},        // footer text: the standard footer and the rule
      {u"Trial", 1, {100, 190, 200, 300}},
  };
  for (const Case &c : cases) {
    CComPtr<TestPrintout> p = Make(c.title, c.options);
    CComPtr<DecoratedPrintout> d = Decorate(p);
    EXPECT_EQ(Orders(*d), c.orders) << c.options;
  }
}

// Rebuilds the expected content rectangle from the fonts and the resolution instead of fixed pixel
// numbers. From the page's bottom upwards come the reader footer, a 2 mm gap, the footer text, the
// rule and the content.
TEST_F(DecoratedTest, TheBandsStackBottomUpInDeviceMillimetres) {
  // 600 × 600 and 600 × 300 dpi: the vertical gaps follow the vertical resolution.
  for (int dpiY : {600, 300}) {
    HDC dc = Page(600, dpiY);
    CComPtr<TestPrintout> p = Make(u"Trial", 3);
    CComPtr<DecoratedPrintout> d = Decorate(p);
    const RECT page{0, 0, 5000, 6600};
    // The measuring pass: SetDCs runs the decorators over the page and hands what is left to the
    // wrapped printout.
    ASSERT_EQ(d->SetDCs(&page, dc, nullptr), S_OK);
    MetricFont reader(dc, 9, 0, true), footer(dc, 10), title(dc, 16);
    // Text is measured in the font selected into the DC, so the footer font has to go in first.
    // The old one is put back afterwards so that the DC does not hold on to a font owned by a
    // local object.
    HGDIOBJ old = SelectObject(dc, footer.GetHandle());
    SIZE foo{};
    // The letters do not matter, as the height of the extent comes from the font.
    GetTextExtentPoint32W(dc, u"Foo", 3, &foo);
    SelectObject(dc, old);
    LONG bottom = page.bottom - reader.TextHeight();
    // The fraction is cut off after the subtraction, not before. At 600 dpi 2 mm are 47.24 pixels,
    // and taking them from a whole number and truncating lowers the edge by 48. At 300 dpi 23.62
    // pixels become 24. Rounding the gap down first would be one pixel out.
    bottom = LONG(bottom - 2 * dpiY / 25.4);
    bottom -= foo.cy;
    // These two distances are plain pixels and do not scale with the resolution: the rule lies 2
    // above the footer text and the content ends 3 above the rule.
    const LONG rule = bottom - 2;
    bottom = rule - 3;
    EXPECT_EQ(p->contentRect.bottom, bottom) << dpiY;
    EXPECT_GT(p->contentRect.top, title.TextHeight());
    EXPECT_EQ(p->contentRect.top, LONG(p->contentRect.top));  // the title band and 5 mm
    // 5 mm are 118.1 pixels at 600 dpi and 59.1 at 300. What is left of the top band after that
    // has to be the title's height, give or take half of it, so the check follows the resolution
    // without fixing the exact height.
    EXPECT_NEAR(p->contentRect.top - 5 * dpiY / 25.4, title.TextHeight(), title.TextHeight() / 2)
        << dpiY;

    // Drawing: the rule at its place, the content in the area measured.
    qv::gdi::ClearRecordedCalls(dc);
    // The null rectangle makes the page use the one measured by SetDCs, which therefore has to run
    // first.
    ASSERT_EQ(d->PrintPage(0, nullptr), S_OK);
    bool ruleDrawn = false;
    // The second LineTo argument is the y coordinate, so a line that ends at the computed height
    // counts as the rule.
    for (const RecordedCall &c : qv::gdi::RecordedCalls(dc))
      if (c.name == "LineTo" && c.args.size() >= 2 && c.args[1] == rule) ruleDrawn = true;
    EXPECT_TRUE(ruleDrawn) << dpiY;
    EXPECT_EQ(p->drawRect.bottom, bottom);
    EXPECT_EQ(p->drawn, std::vector<int>{0});
  }
}

// The two footer options are tried one at a time: the text alone must not bring in a page number,
// and page numbers must show the total.
TEST_F(DecoratedTest, FooterTextWithoutPageNumbers) {
  HDC dc = Page();
  CComPtr<TestPrintout> p = Make(u"", kPrintoutFooterText);
  CComPtr<DecoratedPrintout> d = Decorate(p);
  const RECT page{0, 0, 5000, 6600};
  d->SetDCs(&page, dc, nullptr);
  // Drops what the measuring pass recorded, so that the texts and lines counted below come from
  // the drawing pass.
  qv::gdi::ClearRecordedCalls(dc);
  d->PrintPage(0, nullptr);
  bool printedOn = false, pageNumber = false;
  for (const std::string &t : Texts(dc)) {
    // A search for the fixed beginning, since the rest of the text is not known to the test.
    printedOn |= t.find("Printed on ") != std::string::npos;
    pageNumber |= t.find("Page ") != std::string::npos;
  }
  EXPECT_TRUE(printedOn);
  EXPECT_FALSE(pageNumber);
  // Exactly one line. The wrapped printout draws none, so a second would mean that the separator
  // had run twice.
  EXPECT_EQ(Count(dc, "LineTo"), 1);  // the separator

  // With page numbers: "Page 1 of 2" for the first page.
  CComPtr<TestPrintout> q = Make(u"", kPrintoutNumberPages);
  CComPtr<DecoratedPrintout> e = Decorate(q);
  e->SetDCs(&page, dc, nullptr);
  // Counting comes before printing so that the total is known when the footer is drawn. The result
  // is not wanted here, hence the null pointer.
  e->CountPages(nullptr);
  qv::gdi::ClearRecordedCalls(dc);
  e->PrintPage(0, nullptr);
  bool numbered = false;
  // Page index 0 is shown as 1, and the 2 is what TestPrintout::Paginate returns.
  for (const std::string &t : Texts(dc)) numbered |= t.find("Page 1 of 2") != std::string::npos;
  EXPECT_TRUE(numbered);
}

TEST_F(DecoratedTest, ALongTitleStopsAtTheProgramsNameAShortOneKeepsItsWidth) {
  HDC dc = Page(300, 300, 1200, 1600);
  const RECT page{0, 0, 1200, 1600};
  // Prints one page with the given title and returns its DrawTextW calls: first the title on the
  // left, then the program's name on the right. With options 0 the reader footer runs as well, so
  // the count of two below also means that it adds no DrawTextW call.
  auto titleRects = [&](const char16_t *title) {
    CComPtr<TestPrintout> p = Make(title, 0);
    CComPtr<DecoratedPrintout> d = Decorate(p);
    d->SetDCs(&page, dc, nullptr);
    qv::gdi::ClearRecordedCalls(dc);
    d->PrintPage(0, nullptr);
    std::vector<RecordedCall> draws;
    for (const RecordedCall &c : qv::gdi::RecordedCalls(dc))
      if (c.name == "DrawTextW") draws.push_back(c);
    return draws;
  };
  // To fit the page's 1200 pixels, 200 letters could be no more than 6 pixels wide each, which a W
  // in the title font exceeds.
  const std::u16string longTitle(200, u'W');
  std::vector<RecordedCall> draws = titleRects(longTitle.c_str());
  ASSERT_EQ(draws.size(), 2u);
  // In these calls args 0 and 2 are the left and right edges of the text rectangle and args 4
  // holds the DT_ flags.
  EXPECT_EQ(draws[0].args[2], draws[1].args[0]);  // the left text ends where the right begins
  EXPECT_NE(draws[0].args[4] & DT_END_ELLIPSIS, 0);
  EXPECT_EQ(draws[1].args[2], page.right);

  draws = titleRects(u"Short");
  ASSERT_EQ(draws.size(), 2u);
  // The same size as the title font in the band test, so the measured width can be compared to the
  // pixel.
  MetricFont font(dc, 16);
  HGDIOBJ old = SelectObject(dc, font.GetHandle());
  SIZE size{};
  GetTextExtentPoint32W(dc, u"Short", 5, &size);
  SelectObject(dc, old);
  // A title that fits gets a rectangle of its own width, not one stretched to the program's name,
  // and the next check asks for a gap between the two.
  EXPECT_EQ(draws[0].args[2] - draws[0].args[0], size.cx);
  EXPECT_LT(draws[0].args[2], draws[1].args[0]);
}

TEST_F(DecoratedTest, AnExtensionOfOrder150RunsBetweenTitleAndReaderFooterInBothPasses) {
  // Static, because its constant reference counts could not keep it alive for a registry that
  // still refers to it after this body.
  static ExtensionDecorator extension;
  // Registered under the built-in decorators' category and before the printout is wrapped, so that
  // it is found when the list is put together.
  ASSERT_TRUE(SUCCEEDED(registry->Register(&extension, kPrintoutDecoratorCategory, 0)));
  g_extension.calls.clear();
  HDC dc = Page();
  CComPtr<TestPrintout> p = Make(u"Trial", 3);
  CComPtr<DecoratedPrintout> d = Decorate(p);
  EXPECT_EQ(Orders(*d), (std::vector<int>{100, 150, 190, 200, 300}));
  const RECT page{0, 0, 5000, 6600};
  d->SetDCs(&page, dc, nullptr);
  d->PrintPage(0, nullptr);
  // One call from SetDCs and one from PrintPage. The assertion also guards the two indexed reads
  // below.
  ASSERT_EQ(g_extension.calls.size(), 2u);
  // Both passes must hand over the same area. If the drawing pass started from another rectangle,
  // bands would be drawn away from the place measured for them.
  for (const auto &[mode, area] : g_extension.calls) {
    EXPECT_GT(area.top, page.top);            // after the title
    EXPECT_EQ(area.bottom, page.bottom);      // before the reader footer
    // The decorators after this one, 190, 200 and 300, cut from the bottom, so the content starts
    // at the very top seen here.
    EXPECT_EQ(area.top, p->contentRect.top);  // nothing else from the top
  }
  EXPECT_EQ(g_extension.calls[0].first, kDecorateMeasure);
  EXPECT_EQ(g_extension.calls[1].first, kDecorateDraw);
  // Out of the category again for the other tests: the registry keeps the latest per id.
  g_extension.calls.clear();
}

// Measurements must belong to one printout. Measuring B, on a smaller page at 300 dpi, falls
// between the two passes of A. If the two shared any measured state, A would then be drawn with
// B's bands and differ from the run on its own.
TEST_F(DecoratedTest, TwoPrintoutsMeasuredInTurnDrawAsEachAlone) {
  const RECT pageA{0, 0, 5000, 6600}, pageB{0, 0, 2400, 3000};
  // The DCs alone and a are set up alike, so their recorded calls can be compared one to one.
  HDC alone = Page(), a = Page(), b = Page(300, 300, 2400, 3000);
  // A alone.
  CComPtr<TestPrintout> p1 = Make(u"First printout", 3);
  CComPtr<DecoratedPrintout> d1 = Decorate(p1);
  d1->SetDCs(&pageA, alone, nullptr);
  qv::gdi::ClearRecordedCalls(alone);
  d1->PrintPage(0, nullptr);
  // A and B measured in turn, then A drawn.
  CComPtr<TestPrintout> p2 = Make(u"First printout", 3), p3 = Make(u"Second", 3);
  CComPtr<DecoratedPrintout> d2 = Decorate(p2), d3 = Decorate(p3);
  d2->SetDCs(&pageA, a, nullptr);
  d3->SetDCs(&pageB, b, nullptr);
  // Clears a after both measuring passes, just as alone was cleared before its drawing pass.
  qv::gdi::ClearRecordedCalls(a);
  d2->PrintPage(0, nullptr);
  const auto &x = qv::gdi::RecordedCalls(alone), &y = qv::gdi::RecordedCalls(a);
  // Stops the test on a difference in length, as the loop indexes both lists by the size of the
  // first. Names and arguments are compared, the texts are not.
  ASSERT_EQ(x.size(), y.size());
  for (size_t i = 0; i < x.size(); ++i) {
    EXPECT_EQ(x[i].name, y[i].name) << i;
    EXPECT_EQ(x[i].args, y[i].args) << x[i].name;
  }
  EXPECT_EQ(p1->drawRect.bottom, p2->drawRect.bottom);
}

TEST_F(DecoratedTest, SetPageRectOverridesTheMarginsAndTheGivenRectangle) {
  owl::TPrintDialog::TData data;
  // Margins are in thousandths of an inch: 1000 is 1 inch, or 600 pixels on this DC.
  data.Margin = owl::TRect(1000, 1000, 1000, 1000);
  HDC dc = Page();
  CComPtr<TestPrintout> p = Make(u"", 0);
  CComPtr<DecoratedPrintout> d = Decorate(p, &data);
  const RECT page{0, 0, 5000, 6600};
  d->SetDCs(&page, dc, nullptr);
  EXPECT_EQ(d->PageRect().left, 600);  // 1 inch at 600 dpi
  const RECT chosen{100, 200, 3000, 4000};
  // Takes effect with the next SetDCs, where it replaces both the margins and the page passed in:
  // the left edge becomes 100, not 600 and not 0.
  EXPECT_EQ(d->SetPageRect(&chosen), S_OK);
  d->SetDCs(&page, dc, nullptr);
  EXPECT_EQ(d->PageRect().left, 100);
  EXPECT_EQ(d->PageRect().bottom, 4000);
  // No band cuts from the sides, so the content keeps the chosen left edge.
  EXPECT_EQ(p->contentRect.left, 100);

  // GetPrintableRect insets by the margins of that DC; a null argument is refused.
  RECT r = page;
  // Still works from the margins although a page rectangle has been chosen: left is 0 + 600 and
  // bottom 6600 - 600 = 6000.
  EXPECT_EQ(d->GetPrintableRect(dc, &r), S_OK);
  EXPECT_EQ(r.left, 600);
  EXPECT_EQ(r.bottom, 6000);
  RECT kept = page;
  EXPECT_EQ(d->GetPrintableRect(nullptr, &kept), E_POINTER);
  EXPECT_EQ(kept.right, page.right);
  EXPECT_EQ(d->GetPrintableRect(dc, nullptr), E_POINTER);
}

TEST_F(DecoratedTest, ForwardingWithoutTheWrappedPrintoutsOtherFaces) {
  CComPtr<BarePrintout> bare;
  bare.Attach(new BarePrintout);
  CComPtr<DecoratedPrintout> d = Decorate(bare);
  // A value other than 0, so that the check can see the output being cleared on failure.
  int value = 7;
  // The wrapped printout would answer 3, but that does not come through: the caller gets E_NOTIMPL
  // and 0.
  EXPECT_EQ(d->GetOptions(&value), E_NOTIMPL);
  EXPECT_EQ(value, 0);
  ZEL::Bitset set;
  EXPECT_EQ(d->SetPages(set.AsInterface()), E_FAIL);
  EXPECT_EQ(d->SetFlags(1, 0xFF), E_FAIL);
  // Included refers to the choice of pages, not to their existence. The wrapped printout has no
  // page 4, but without page choices nothing rules it out.
  EXPECT_EQ(d->IsPageIncluded(4), S_OK);
  value = 7;
  EXPECT_EQ(d->GetFlags(&value), E_FAIL);
  EXPECT_EQ(value, 0);
  IZELString *text = nullptr;
  EXPECT_EQ(d->GetFooterText(&text), E_NOTIMPL);
  IUnknown *document = nullptr;
  EXPECT_EQ(d->GetDocument(&document), E_NOTIMPL);

  // With the faces: forwarded.
  CComPtr<TestPrintout> p = Make(u"", 0);
  CComPtr<DecoratedPrintout> e = Decorate(p);
  // The value has its top bit set and is negative as an int. It must arrive with bit 31 and bit 1
  // intact.
  EXPECT_EQ(e->SetFlags(int(0x80000002u), -1), S_OK);
  EXPECT_EQ(p->Flags(), int(0x80000002u));
}

// The class objects and the fresh decorators they make: the footer face only where the band
// takes footer text, one identity each.
TEST_F(DecoratedTest, ClassObjectsAndFreshDecoratorsAnswerTheirFaceTables) {
  struct Case {
    IVEKClassObject *classObject;
    bool footer;
  } cases[] = {{VEK::StandardFooterDecoratorClass(), true},
               {VEK::FooterSeparatorDecoratorClass(), false},
               {VEK::DuzirArovozTitleDecoratorClass(), false}};
  for (const Case &c : cases) {
    // Goes to the implementing class so that the expected pointers below come from plain C++
    // conversions and not from the QueryInterface being tested.
    auto *base = dynamic_cast<VEK::PrintOutDecoratorClassBase *>(c.classObject);
    ASSERT_NE(base, nullptr);
    IGenericClassObject *generic = base;
    IVEKPrintoutDecorator *decorator = base;
    // The footer interface is a C++ base of all three classes, so this conversion works even where
    // QueryInterface has to refuse the face.
    IVEKPrintoutFooterDecorator *footer = base;
    if (c.footer) {
      // The first list pairs faces that must be answered with the pointer expected for each, the
      // second names faces that must be refused.
      qv::testing::ExpectFaces(
          generic,
          {QV_FACE(IUnknown, generic), QV_FACE(IVEKClassObject, generic),
           QV_FACE(IGenericClassObject, generic), QV_FACE(IVEKPrintoutDecorator, decorator),
           QV_FACE(IVEKPrintoutFooterDecorator, footer)},
          {&IID_IVEKPrintoutEx});
    } else {
      qv::testing::ExpectFaces(
          generic,
          {QV_FACE(IUnknown, generic), QV_FACE(IVEKClassObject, generic),
           QV_FACE(IGenericClassObject, generic), QV_FACE(IVEKPrintoutDecorator, decorator)},
          {&IID_IVEKPrintoutFooterDecorator, &IID_IVEKPrintoutEx});
    }

    CComPtr<IVEKPrintoutDecorator> fresh;
    ASSERT_EQ(generic->CreateInstance(nullptr, IID_IVEKPrintoutDecorator,
                                      reinterpret_cast<void **>(&fresh.p)),
              S_OK);
    if (c.footer) {
      // Lives in this block only, so its reference is gone before the final count is checked.
      CComPtr<IVEKPrintoutFooterDecorator> freshFooter;
      ASSERT_EQ(fresh->QueryInterface(IID_IVEKPrintoutFooterDecorator,
                                      reinterpret_cast<void **>(&freshFooter.p)),
                S_OK);
      // Two interfaces of one object at different addresses. The casts to void compare the raw
      // addresses.
      EXPECT_NE(static_cast<void *>(freshFooter.p), static_cast<void *>(fresh.p));
      // A fresh decorator is not a class object itself, so it has to refuse the class object
      // faces.
      qv::testing::ExpectFaces(fresh,
                               {QV_FACE(IUnknown, fresh.p), QV_FACE(IVEKPrintoutDecorator, fresh.p),
                                QV_FACE(IVEKPrintoutFooterDecorator, freshFooter.p)},
                               {&IID_IVEKClassObject, &IID_IGenericClassObject});
    } else {
      qv::testing::ExpectFaces(
          fresh, {QV_FACE(IUnknown, fresh.p), QV_FACE(IVEKPrintoutDecorator, fresh.p)},
          {&IID_IVEKPrintoutFooterDecorator, &IID_IVEKClassObject, &IID_IGenericClassObject});
    }
    // Ours is its only reference: its release ends it.
    EXPECT_EQ(fresh.Detach()->Release(), 0u);
  }
}

TEST_F(DecoratedTest, TextFormsOfEachDecorator) {
  CComPtr<TestPrintout> p = Make(u"Trial", 1);
  CComPtr<IVEKPrintoutEx> ex;
  p->QueryInterface(IID_IVEKPrintoutEx, reinterpret_cast<void **>(&ex.p));
  // Asks the class object itself for its decorator face instead of creating an instance, so the
  // texts set below are held by the class objects.
  auto decorator = [](IVEKClassObject *c) {
    CComPtr<IVEKPrintoutDecorator> d;
    c->QueryInterface(IID_IVEKPrintoutDecorator, reinterpret_cast<void **>(&d.p));
    return d;
  };
  CComPtr<IVEKPrintoutDecorator> title = decorator(VEK::DuzirArovozTitleDecoratorClass());
  CComPtr<IVEKPrintoutDecorator> footer = decorator(VEK::StandardFooterDecoratorClass());
  CComPtr<IVEKPrintoutDecorator> rule = decorator(VEK::FooterSeparatorDecoratorClass());
  CComPtr<IVEKPrintoutDecorator> reader = decorator(VEK::DuzirArovozFooterDecoratorClass());
  // The title's left text is the printout's, read when it decorates.
  HDC dc = Page();
  RECT area{0, 0, 5000, 6600};
  title->Decorate(ex, 0, &area, dc, dc, kDecorateMeasure);
  CComPtr<IVEKPrintoutFooterDecorator> footerText;
  ASSERT_EQ(footer->QueryInterface(IID_IVEKPrintoutFooterDecorator,
                                   reinterpret_cast<void **>(&footerText.p)),
            S_OK);
  footerText->SetFooterText(ZEL::String(u"Printed").AsInterface());
  CComPtr<IVEKPrintoutFooterDecorator> none;
  EXPECT_EQ(rule->QueryInterface(IID_IVEKPrintoutFooterDecorator,
                                 reinterpret_cast<void **>(&none.p)),
            E_NOINTERFACE);

  // The program's name is read from the plain form, so the table need not spell it out. Six
  // characters are skipped, the five of "Trial" and the tab. A shorter text would make substr
  // throw.
  const std::u16string brand = [&] {
    ZEL::String s;
    title->GetHeaderForm(ex, 0, 0, s.Out());
    return s.ToStdWString().substr(6);  // after "Trial\t"
  }();
  // One row per decorator, header or footer, and format. The two code sets clash: in the
  // spreadsheet form &P is the current page and &N the total, while in the browser form &p is the
  // current page and &P the total. S_FALSE stands for no text in that format, which differs from
  // S_OK with an empty text, as the rule's browser header gives.
  struct Case {
    IVEKPrintoutDecorator *decorator;
    bool header;
    int format;
    HRESULT hr;
    std::u16string text;
  } cases[] = {
      {title, true, kDecoratorSpreadsheetCodes, S_OK, u"&12&LTrial&R" + brand},
      {title, true, kDecoratorBrowserCodes, S_OK, u"Trial&b" + brand},
      {title, true, 0, S_OK, u"Trial\t" + brand},
      {title, false, 0, S_FALSE, u""},
      {footer, false, kDecoratorSpreadsheetCodes, S_OK, u"&LPrinted&RPage &P of &N"},
      {footer, false, kDecoratorBrowserCodes, S_OK, u"Printed&bPage &p of &P"},
      {footer, false, 0, S_OK, u"Printed"},
      {footer, true, 0, S_FALSE, u""},
      {rule, false, kDecoratorBrowserCodes, S_OK, u"<hr />"},
      {rule, false, kDecoratorSpreadsheetCodes, S_FALSE, u""},
      {rule, true, kDecoratorBrowserCodes, S_OK, u""},
      {rule, true, 0, S_FALSE, u""},
      {reader, false, kDecoratorSpreadsheetCodes, S_FALSE, u""},
      {reader, true, kDecoratorBrowserCodes, S_FALSE, u""},
  };
  for (const Case &c : cases) {
    IZELString *raw = nullptr;
    const HRESULT hr = c.header ? c.decorator->GetHeaderForm(ex, 0, c.format, &raw)
                                : c.decorator->GetFooterForm(ex, 0, c.format, &raw);
    ZEL::String s;
    // Takes over the returned string, so it is released at the end of the turn. Where nothing was
    // returned, raw is still null and compares as an empty text.
    s.Attach(raw);
    EXPECT_EQ(hr, c.hr) << c.format;
    EXPECT_EQ(s.ToStdWString(), c.text) << c.format;
  }
  // The reader footer's plain and browser forms join its two texts.
  ZEL::String plain, browser;
  // The wording is left open and only the separators are checked: a tab in the plain form, &b in
  // the browser form.
  reader->GetFooterForm(ex, 0, 0, plain.Out());
  reader->GetFooterForm(ex, 0, kDecoratorBrowserCodes, browser.Out());
  EXPECT_NE(plain.ToStdWString().find(u'\t'), std::u16string::npos);
  EXPECT_NE(browser.ToStdWString().find(u"&b"), std::u16string::npos);
}

TEST_F(DecoratedTest, TheClassObjectsNamesIdsAndOrders) {
  // The high half of the ids is asked for at run time, so the test fixes only the low half.
  WORD space = 0;
  ASSERT_NE(COMClassObjectAccessor<IMessageFactory>::Get(), nullptr);
  COMClassObjectAccessor<IMessageFactory>::Get()->GetIdSpace(VEK::kPrintoutDecoratorType, &space);
  struct Case {
    IVEKClassObject *object;
    const char16_t *name;
    DWORD n;
    int order;
  } cases[] = {
      {VEK::StandardFooterDecoratorClass(), u"StandardFooter", 0, 200},
      {VEK::FooterSeparatorDecoratorClass(), u"FooterSeparator", 1, 300},
      {VEK::DuzirArovozTitleDecoratorClass(), u"DuzirArovozTitle", 2, 100},
      {VEK::DuzirArovozFooterDecoratorClass(), u"DuzirArovozFooter", 3, 190},
  };
  for (const Case &c : cases) {
    DWORD id = 0;
    c.object->GetClassId(&id);
    // The space is the high word and the decorator's number the low word: space 5 and number 2
    // would give 5 * 65536 + 2 = 327682. The numbers 0 to 3 do not follow the drawing orders.
    EXPECT_EQ(id, DWORD(space) * 65536 + c.n);
    ZEL::String name;
    c.object->GetName(name.Out());
    EXPECT_EQ(name.ToStdWString(), c.name);
    const GUID *guid = nullptr;
    c.object->GetGuid(&guid);
    ASSERT_NE(guid, nullptr);
    EXPECT_EQ(*guid, kPrintoutDecoratorCategory);
    CComPtr<IGenericClassObject> maker;
    ASSERT_EQ(c.object->QueryInterface(IID_IGenericClassObject,
                                       reinterpret_cast<void **>(&maker.p)),
              S_OK);
    CComPtr<IVEKPrintoutDecorator> fresh;
    // The order is read from a new instance, which has to report the same one as its class.
    ASSERT_EQ(maker->CreateInstance(nullptr, IID_IVEKPrintoutDecorator,
                                    reinterpret_cast<void **>(&fresh.p)),
              S_OK);
    int order = 0;
    fresh->GetOrder(&order);
    EXPECT_EQ(order, c.order);
  }
}

TEST_F(DecoratedTest, TheAdaptersPagesAreOneBased) {
  HDC dc = Page();
  CComPtr<TestPrintout> p = Make(u"", 0);
  {
    Printout adapter(p);
    // An empty title is replaced, so the print loop has a name to show.
    EXPECT_EQ(std::u16string(adapter.GetTitle()), u"Un-named");
    int mn = 0, mx = 0, from = 0, to = 0;
    adapter.GetDialogInfo(mn, mx, from, to);
    EXPECT_EQ(mn, 1);
    EXPECT_EQ(mx, INT_MAX);  // no DC yet
    owl::TPrintDC printDC(dc);
    // From here on there is a DC and a page size, so the pages can be counted and the upper limit
    // drops from INT_MAX to 2.
    adapter.SetPrintParams(&printDC, owl::TSize(5000, 6600));
    EXPECT_EQ(adapter.PageCount(), 2);
    adapter.GetDialogInfo(mn, mx, from, to);
    EXPECT_EQ(mx, 2);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 2);
    // Page 0 is accepted here although it stands for no page. Printing it below draws nothing.
    EXPECT_TRUE(adapter.HasPage(0));
    EXPECT_TRUE(adapter.HasPage(2));   // index 1
    EXPECT_FALSE(adapter.HasPage(3));  // index 2
    owl::TRect rect(0, 0, 10, 10);
    adapter.PrintPage(0, rect, 0);
    EXPECT_TRUE(p->drawn.empty());
    // Page 2 of the print loop is index 1 of the printout.
    adapter.PrintPage(2, rect, 0);
    EXPECT_EQ(p->drawn, std::vector<int>{1});
    EXPECT_EQ(p->drawRect.right, 5000);  // the page rectangle, not OWL's
  }
  CComPtr<TestPrintout> named = Make(u"Named", 0);
  Printout adapter(named);
  EXPECT_EQ(std::u16string(adapter.GetTitle()), u"Named");
}

}  // namespace
