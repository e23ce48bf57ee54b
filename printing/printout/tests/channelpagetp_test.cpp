/*
 * Checks the geometry and drawing of channel pages, then the hook that prints or renders them. The
 * page tests build a Page fixture, set bounds and call Layout before reading any rectangle,
 * because the rectangles are results of the layout. Drawing is judged from the calls a recording
 * DC has logged, so no pixels are compared. The hook tests put a fake application and printer in
 * place of the real ones and look at what reaches them.
 */
#include "printing/printout/channelpagetp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/settings/displayinfo.h"
#include "framework/testing/appstub.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/recording.h"
#include "printing/printout/channelprintouttp.h"
#include "printing/printout/printouthook.h"
#include "views/testing/recording_fixture.h"

namespace {

using drawtest::Flat;
using drawtest::Recording;
using TrevoLib::ChannelsDisplayInfo;
using TrevoLib::PageHeaderInfo;
using TrevoLib::RecordSpanLayout;
using TrevoLib::TrevoPageTP;

// A height of 0 marks the channel as not shown. Every channel runs from 10 at the top to -10 at
// the bottom, a span of 20 units that the scale test relies on.
ChannelsDisplayInfo Channels(const std::vector<float> &heights) {
  ChannelsDisplayInfo info(heights.size());
  for (size_t i = 0; i < heights.size(); ++i) {
    (*info.heights)[i] = heights[i];
    (*info.shown)[i] = heights[i] > 0;
    (*info.ranges)[i] = {10.0, -10.0};
  }
  return info;
}

// The order of the members matters: layout is built from rec.data and dc, so both must be declared
// before it. The page under test keeps pointers to layout, header and settings, so the fixture has
// to outlive it.
struct Page {
  explicit Page(int dpiX = 254, int dpiY = 254)
      : rec({{{Flat(1000, 1)}}}),
        dc(qv::gdi::CreateRecordingDC(4000, 4000, dpiX, dpiY, DT_RASPRINTER)),
        layout(rec.data, {0, 0}, {0, 999}, dc) {}
  ~Page() { DeleteDC(dc); }
  Recording rec;
  HDC dc;
  RecordSpanLayout layout;
  TrevoDisplayInfo settings{8};
  PageHeaderInfo header;
};

// The channel area's height for page bounds of height h.
int AreaHeight(TrevoPageTP &page, HDC dc, int h) {
  // The page stays laid out for this height afterwards; several tests call the function only for
  // that and ignore the result.
  page.SetBounds({0, 0, 3000, h});
  page.Layout(dc);
  return page.channelsRect.bottom - page.channelsRect.top;
}

TEST(TrevoPageTP, BandsByFractionTheLastToTheBottom) {
  Page p;  // 10 pixels a millimetre: a 50-pixel gap
  TrevoPageTP page(&p.layout, Channels({0.5f, 0.3f, 0.1f}), &p.header, &p.settings);
  // What the page uses outside the channel area, measured once at height 3000. Adding it to 1000
  // makes the area exactly 1000 pixels, which the assertion confirms before the band heights are
  // compared.
  const int overhead = 3000 - AreaHeight(page, p.dc, 3000);
  page.SetBounds({0, 0, 3000, 1000 + overhead});
  page.Layout(p.dc);
  ASSERT_EQ(page.channelsRect.bottom - page.channelsRect.top, 1000);
  const int top = page.channelsRect.top;
  // Two gaps of 50 leave 900 of the 1000 pixels. The fractions 0.5 and 0.3 take 450 and 270 of
  // these; the last band gets the remaining 180, not the 90 that its 0.1 would give.
  const int heights[] = {450, 270, 180};
  int y = top;
  for (size_t i = 0; i < 3; ++i) {
    const RECT &b = page.Channel(i)->Bounds();
    EXPECT_EQ(b.top, y) << i;
    EXPECT_EQ(b.bottom - b.top, heights[i]) << i;
    y = b.bottom + 50;
  }
  EXPECT_EQ(page.Channel(2)->Bounds().bottom, page.channelsRect.bottom);
  // A channel not shown has no band.
  TrevoPageTP gap(&p.layout, Channels({0.5f, 0.0f, 0.5f}), &p.header, &p.settings);
  // Channel numbers do not shift when one is hidden: channel 2 is still reached as 2, and its
  // neighbour reads as null, so callers must test the pointer.
  EXPECT_EQ(gap.Channel(1), nullptr);
  EXPECT_TRUE(gap.Channel(0)->isFirst);
  EXPECT_FALSE(gap.Channel(2)->isFirst);
  EXPECT_TRUE(gap.Channel(0)->data.labelComments);
  EXPECT_FALSE(gap.Channel(2)->data.labelComments);
}

TEST(TrevoPageTP, OverlayGivesEveryChannelTheWholeArea) {
  Page p;
  p.header.overlay = true;
  // With two channels the fractions are 0.5 each, yet both bands must cover the full area. Scale
  // and grid stay on for a single channel only, as overlaid bands would draw theirs on top of each
  // other.
  for (int n : {1, 2}) {
    TrevoPageTP page(&p.layout, Channels(std::vector<float>(size_t(n), 1.0f / float(n))),
                     &p.header, &p.settings);
    AreaHeight(page, p.dc, 2000);
    for (int i = 0; i < n; ++i) {
      const RECT &b = page.Channel(size_t(i))->Bounds();
      EXPECT_EQ(b.top, page.channelsRect.top);
      EXPECT_EQ(b.bottom, page.channelsRect.bottom);
      EXPECT_EQ(page.Channel(size_t(i))->showScale, n == 1) << n;
      EXPECT_EQ(page.Channel(size_t(i))->showScaleAndGrid, n == 1) << n;
    }
  }
}

TEST(TrevoChannelTP, HorizontalMarginsFromLogPixelsXVerticalFromY) {
  // The two resolutions differ so that mixing up the axes shows. Half a millimetre is 11.8 pixels
  // across and 5.9 down, cut to 11 and 5.
  Page p(600, 300);
  TrevoPageTP page(&p.layout, Channels({1.0f}), &p.header, &p.settings);
  AreaHeight(page, p.dc, 3000);
  TrevoLib::TrevoChannelTP &band = *page.Channel(0);
  EXPECT_EQ(band.halfMmX, 11);  // 0.5 mm at 600 dpi
  EXPECT_EQ(band.halfMmY, 5);   // at 300 dpi
  EXPECT_EQ(band.dataOffset, band.scaleWidth + 11);
  EXPECT_EQ(band.dataBandRect.left, band.Bounds().left + band.scaleWidth + 11);
  EXPECT_EQ(band.traceHeight, band.Bounds().bottom - band.Bounds().top - 5 - 2);
  // The gap between bands is 5 vertical millimetres: 5 x trunc(300 / 25.4).
  TrevoPageTP two(&p.layout, Channels({0.5f, 0.5f}), &p.header, &p.settings);
  AreaHeight(two, p.dc, 3000);
  // The millimetre is cut to 11 whole pixels before it is multiplied; cutting the product instead
  // would give 59.
  EXPECT_EQ(two.Channel(1)->Bounds().top - two.Channel(0)->Bounds().bottom, 55);
}

TEST(TrevoChannelTP, SetDrawFromXFitsTheScaleAndTheTrace) {
  Page p;
  TrevoPageTP page(&p.layout, Channels({1.0f}), &p.header, &p.settings);
  AreaHeight(page, p.dc, 2000);
  // The span can be fitted only once the layout has set the data width, and SetDrawFromX then
  // works on the fitted span.
  ASSERT_TRUE(p.layout.FitToWidth(int(page.FirstDataWidth())));
  page.SetDrawFromX(0);
  const TrevoLib::TrevoChannelTP &band = *page.Channel(0);
  // 20 units over the data height, larger values higher on the page.
  EXPECT_NEAR(band.data.pixelsPerUnit, -double(band.traceHeight) / 20.0, 1e-9);
  // Adding -10 to a value and multiplying by the negative factor puts 10 at 0 and -10 at the full
  // trace height.
  EXPECT_NEAR(band.data.unitOffset, -10.0, 1e-9);
}

// Channel titles: units from the data, cut with "..." to the band's height.
TEST(TrevoPageTP, ChannelTitlesFitTheirBand) {
  Page p;
  TrevoPageTP page(&p.layout, Channels({1.0f}), &p.header, &p.settings);
  // Stored after the page was built, so this also shows that the title is read from the settings
  // when drawn, not copied by the constructor.
  p.settings.StoreChannelTitle(0, ZEL::String(u"A rather long channel title"));
  struct Case {
    int height;  // of the page
    bool cut;
  } cases[] = {{3000, false}, {260, true}};
  for (const Case &c : cases) {
    page.SetBounds({0, 0, 3000, c.height});
    page.Layout(p.dc);
    // Clears what came before, so the text found below can only come from this title.
    qv::gdi::ClearRecordedCalls(p.dc);
    page.DrawChannelTitle(p.dc, 0);
    std::u16string drawn;
    for (const auto &call : qv::gdi::RecordedCalls(p.dc))
      if (call.name == "TextOutW" || call.name == "ExtTextOutW") drawn = call.text;
    if (c.cut) {
      // At least one character of the title must stand before the three dots.
      ASSERT_GE(drawn.size(), 4u);
      EXPECT_EQ(drawn.substr(drawn.size() - 3), u"...");
      EXPECT_EQ(std::u16string(u"A rather long channel title").rfind(drawn.substr(0, drawn.size() - 3), 0), 0u);
    } else {
      // Only the beginning is compared, because the unit may follow the title.
      EXPECT_EQ(drawn.rfind(u"A rather long channel title", 0), 0u) << "height " << c.height;
    }
  }
  // A title whose first character alone is too wide is not drawn.
  page.SetBounds({0, 0, 3000, page.channelsRect.top + 2 + (3000 - page.channelsRect.bottom)});
  page.Layout(p.dc);
  qv::gdi::ClearRecordedCalls(p.dc);
  page.DrawChannelTitle(p.dc, 0);
  for (const auto &call : qv::gdi::RecordedCalls(p.dc))
    EXPECT_NE(call.name, "TextOutW") << std::string(call.text.begin(), call.text.end());
}

TEST(TrevoPageTP, RecordLabelsReadAsClockTimeWithUtMarked) {
  Page p;
  TrevoPageTP page(&p.layout, Channels({1.0f}), &p.header, &p.settings);
  p.settings.timeFormat = 2;  // time within the record: the labels still show clock time
  const std::u16string local = page.RecordLabel(0, 0);
  ASSERT_FALSE(local.empty());
  EXPECT_NE(local.find(u":"), std::u16string::npos);
  EXPECT_EQ(local.find(u" UT"), std::u16string::npos);
  // The high bit adds the UT mark and leaves the format in the low bits. The same page object is
  // asked again, so the settings must be read at each call.
  p.settings.timeFormat = 2 | 0x40000000;
  const std::u16string utc = page.RecordLabel(0, 0);
  ASSERT_GE(utc.size(), 3u);
  EXPECT_EQ(utc.substr(utc.size() - 3), u" UT");
  // Drawn above the bands at the label baseline, inside the page.
  page.SetBounds({0, 0, 3000, 2000});
  page.Layout(p.dc);
  qv::gdi::ClearRecordedCalls(p.dc);
  page.DrawRecordLabels(p.dc);
  int labels = 0;
  for (const auto &call : qv::gdi::RecordedCalls(p.dc))
    if (call.name == "TextOutW" || call.name == "ExtTextOutW") {
      ++labels;
      // In both text calls the second argument is the y position.
      EXPECT_EQ(call.args[1], page.labelBaseline);
    }
  // The span covers a single record, hence one label.
  EXPECT_EQ(labels, 1);
}

// A printer that records what it was asked to print.
class RecordingPrinter final : public qv::ImmortalObject<IVEKPrinter> {
 public:
  // The printer lives on the test's stack while COM pointers count references to it, so a Release
  // must never delete it.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKPrinter>(this, iid, out);
  }
  STDMETHODIMP Print(IVEKPrintout *printout, int f) override {
    flags = f;
    int options = 0;
    printout->GetOptions(&options);
    printedOptions = options;
    BSTR text = nullptr;
    // The caller owns the returned BSTR and frees it; SysFreeString accepts null.
    printout->GetTitle(&text);
    title = text ? std::u16string(text) : std::u16string();
    SysFreeString(text);
    // Laid out and drawn as the print loop does.
    HDC dc = qv::gdi::CreateRecordingDC(2400, 3300, 300, 300, DT_RASPRINTER);
    const RECT page{0, 0, 2400, 3300};
    // The DCs are set before pages are counted or printed, and taken away again before DeleteDC,
    // so the printout is not left holding a dead handle.
    printout->SetDCs(&page, dc, nullptr);
    printout->CountPages(&pages);
    printout->PrintPage(0, &page);
    // Read while the DC still exists, as the log is looked up by its handle.
    drawn = qv::gdi::RecordedCalls(dc).size();
    printout->SetDCs(&page, nullptr, nullptr);
    DeleteDC(dc);
    return S_OK;
  }
  STDMETHODIMP ShowPrintDialog() override { return E_NOTIMPL; }
  STDMETHODIMP Preview(IVEKPrintout *) override { return E_NOTIMPL; }
  STDMETHODIMP CanPrint(VARIANT_BOOL *can) override {
    *can = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP PageSetup() override { return S_OK; }
  // The other printing routes fail, so the hook passes only if it goes through Print.
  STDMETHODIMP PrintWithOptions(IVEKPrintout *, int, IUnknown *, LPCWSTR, LPCWSTR) override {
    return E_NOTIMPL;
  }
  int flags = -1, printedOptions = -1, pages = 0;
  size_t drawn = 0;
  std::u16string title;
};

class PrinterApp final : public fwtest::AppStub {
 public:
  STDMETHODIMP GetPrinter(IVEKPrinter **out) override {
    *out = printer;
    // A null printer gives both a failure code and a null pointer, which is the "no printer" case
    // of the hook.
    if (!printer) return E_FAIL;
    // An interface handed out through an out parameter carries a reference for the caller, which
    // the hook's CComPtr releases.
    printer->AddRef();
    return S_OK;
  }
  IVEKPrinter *printer = nullptr;
};

TEST(ProgramPrintoutHook, PrintsAChannelPrintoutThroughTheApplicationsPrinter) {
  // Static because the application is registered and not unregistered here, so it must outlive the
  // test body.
  static PrinterApp app;
  ASSERT_EQ(fwtest::RegisterApplication(&app), S_OK);
  Recording rec({{{Flat(1000, 1)}}});
  TrevoDisplayInfo settings{8};
  TrevoLib::ViewPrintout view;
  view.title = u"Zoom View";
  view.visible = {true, false};
  view.weights = {1.0f, 0.0f};
  view.ranges = {5, -5, 5, -5};
  view.data = rec.data;
  view.settings = &settings;
  view.start = {0, 0};
  view.end = {0, 999};
  TrevoLib::ProgramPrintoutHook hook;
  // No printer: nothing printed.
  EXPECT_FALSE(hook.Print(view));
  RecordingPrinter printer;
  app.printer = &printer;
  EXPECT_TRUE(hook.Print(view));
  EXPECT_EQ(printer.flags, 1);  // the page layout dialog first
  EXPECT_EQ(printer.title, u"Zoom View");
  EXPECT_EQ(printer.printedOptions, 2);  // the "Printed on" footer, no page numbers
  EXPECT_EQ(printer.pages, 1);
  EXPECT_GT(printer.drawn, 10u);
  // The printer is a local, while the application object lives on and would keep a dangling
  // pointer.
  app.printer = nullptr;
}

TEST(ProgramPrintoutHook, RendersAPageOntoTheCallersDC) {
  Recording rec({{{Flat(1000, 1)}}});
  TrevoDisplayInfo settings{8};
  TrevoLib::ViewPrintout view;
  view.visible = {true};
  view.weights = {1.0f};
  view.ranges = {5, -5};
  view.data = rec.data;
  view.settings = &settings;
  view.start = {0, 0};
  view.end = {0, 999};
  // From the low byte up, the word reads 1, 0, 1, 1: Render takes title on, second flag off and
  // scales on. It does not look at settingsWord2.
  view.settingsWord1 = 0x1010001;
  view.settingsWord2 = 1;
  HDC dc = qv::gdi::CreateRecordingDC(2000, 1500, 300, 300, DT_RASPRINTER);
  TrevoLib::ProgramPrintoutHook hook;
  EXPECT_TRUE(hook.Render(view, dc, RECT{0, 0, 2000, 1500}));
  int lines = 0, maxX = 0;
  for (const auto &call : qv::gdi::RecordedCalls(dc))
    if (call.name == "LineTo") {
      ++lines;
      // The first argument of LineTo is x, so this finds the rightmost point drawn. Together the
      // limits below demand a trace that ends in the last 100 pixels without crossing the edge.
      maxX = std::max<int>(maxX, int(call.args[0]));
    }
  EXPECT_GT(lines, 100);
  EXPECT_LE(maxX, 2000);
  EXPECT_GT(maxX, 1900);  // the span fills the page's width
  // Missing data must be refused even though the DC is good.
  view.data = nullptr;
  EXPECT_FALSE(hook.Render(view, dc, RECT{0, 0, 2000, 1500}));
  DeleteDC(dc);
}

}  // namespace
