/*
 * Tests the printout classes against recording DCs of known size and resolution, so that the
 * expected rectangles can be worked out by hand. VEKPrintout is driven through its COM interfaces
 * by PagesPrintout, which supplies a page count and logs the pages drawn. PrintoutBase is driven
 * in two steps: SetPrintParams fixes the rectangles, then PrintPage draws by them, and Drawn turns
 * the recorded calls into texts and lines. The rest covers the margin arithmetic and the choice of
 * the default printer's DC. The recording DCs belong to the tests, which delete them at the end.
 */
#include "views/printout/printoutbase.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/recording.h"
#include "platform/kernel/registry.h"
#include "platform/owl/gdi/preview.h"
#include "platform/testing/kernel_env.h"
#include "views/printout/defaultprinter.h"
#include "views/printout/vekprintout.h"

namespace {

// A printout that records the pages it was asked to draw.
class PagesPrintout final : public VEKPrintout {
 public:
  // The set selects the pages to print; without one, every page counts as included.
  PagesPrintout(int pages, IZELBitset *set = nullptr)
      : VEKPrintout(nullptr, ZEL::String(u"Pages"), 1, set), m_pages(pages) {}
  void DrawPage(int page, owl::TDC &dc, const RECT &) override {
    drawn.push_back(page);
    // Left selected: PrintPage puts the DC's objects back.
    dc.SelectObject(pen);
  }
  // CountPages passes this number on, and HasPage is measured against it.
  int Paginate() override { return m_pages; }
  std::vector<int> drawn;
  // A member rather than a local of DrawPage, because the pen must still exist while it stays
  // selected after DrawPage has returned.
  owl::TPen pen{owl::TColor(RGB(255, 0, 0)), 3};

 private:
  int m_pages;
};

// QueryInterface adds the reference that the returned pointer owns. A failed query marks the test
// as failed but doesn't stop it, and the result is then null.
template <class I, class T>
CComPtr<I> Face(T *object) {
  CComPtr<I> face;
  EXPECT_EQ(object->QueryInterface(__uuidof(I), reinterpret_cast<void **>(&face)), S_OK);
  return face;
}

TEST(VEKPrintout, AnswersItsTwoFacesAndCountsPagesThroughPaginate) {
  CComPtr<PagesPrintout> printout;
  // Attach takes over the reference a new printout starts with; plain assignment would add a
  // second one that nothing releases.
  printout.Attach(new PagesPrintout(0));
  CComPtr<IVEKPrintout> primary = Face<IVEKPrintout>(printout.p);
  CComPtr<IVEKPrintoutEx> ex = Face<IVEKPrintoutEx>(printout.p);
  CComPtr<IVEKPrintoutType> type = Face<IVEKPrintoutType>(printout.p);
  CComPtr<IUnknown> unknown = Face<IUnknown>(type.p);
  // COM identity: asking any interface of an object for IUnknown must give the same pointer.
  EXPECT_EQ(unknown.p, static_cast<IUnknown *>(primary.p));
  IZELString *footer = nullptr;
  EXPECT_EQ(ex->GetFooterText(&footer), E_NOTIMPL);
  // Paginate 0: there is no first page; negative indices compare unsigned.
  int pages = -1;
  EXPECT_EQ(primary->CountPages(&pages), S_OK);
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(primary->HasPage(0), S_FALSE);
  // Only this pointer moves on to the new printout. The first one lives on through the interface
  // pointers, so primary has to be fetched again, while ex still speaks to the first.
  printout.Attach(new PagesPrintout(2));
  primary = Face<IVEKPrintout>(printout.p);
  primary->CountPages(&pages);
  EXPECT_EQ(primary->HasPage(1), S_OK);
  EXPECT_EQ(primary->HasPage(2), S_FALSE);
  // As an unsigned number -1 is 4294967295, far above the count of 2.
  EXPECT_EQ(primary->HasPage(-1), S_FALSE);
  BSTR title = nullptr;
  EXPECT_EQ(primary->GetTitle(&title), S_OK);
  EXPECT_EQ(std::u16string(title), u"Pages");
  // The title is returned as a BSTR that the caller has to free.
  SysFreeString(title);
  // Starts out non-null, so the null expected below shows that GetDocument wrote it.
  IUnknown *document = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(ex->GetDocument(&document), S_OK);
  EXPECT_EQ(document, nullptr);
}

TEST(VEKPrintout, FlagsAndPageSet) {
  CComPtr<PagesPrintout> printout;
  printout.Attach(new PagesPrintout(1));
  CComPtr<IVEKPrintoutType> type = Face<IVEKPrintoutType>(printout.p);
  type->SetFlags(int(0x80000001u), -1);
  // The second argument is a mask of the bits to change. The first call sets all bits to
  // 0x80000001; this one touches the low byte only, so 01 becomes 02 and bit 31 stays: 0x80000002.
  EXPECT_EQ(type->SetFlags(2, 0xFF), S_OK);
  int flags = 0;
  type->GetFlags(&flags);
  EXPECT_EQ(unsigned(flags), 0x80000002u);
  EXPECT_EQ(type->IsPageIncluded(5), S_OK);  // an empty set: every page
  ZEL::Bitset set;
  // Bit n stands for page index n, counted from 0, so this set holds the first and the third page.
  set.SetBit(0, true);
  set.SetBit(2, true);
  EXPECT_EQ(type->SetPages(set.AsInterface()), S_OK);
  set.SetBit(5, true);  // the printout kept its own copy
  EXPECT_EQ(type->IsPageIncluded(5), S_FALSE);
  EXPECT_EQ(type->IsPageIncluded(2), S_OK);
  EXPECT_EQ(type->IsPageIncluded(1), S_FALSE);
}

TEST(VEKPrintout, APlainSetDCsAfterAPreviewOneReplacesBothDCs) {
  CComPtr<PagesPrintout> printout;
  printout.Attach(new PagesPrintout(1));
  HDC screen = qv::gdi::CreateRecordingDC(400, 600);
  HDC printer = qv::gdi::CreateRecordingDC(2400, 3600, 300, 300, DT_RASPRINTER);
  const RECT page{0, 0, 400, 600};
  // With both DCs given, drawing goes to the screen while measuring uses the printer. The printer
  // page has six times the pixels each way, 2400 to 400 and 3600 to 600, so the screen needs a
  // scaled mapping.
  printout->SetDCs(&page, screen, printer);
  ASSERT_NE(printout->AttributeDC(), nullptr);
  EXPECT_EQ(printout->AttributeDC()->GetHDC(), printer);
  EXPECT_NE(dynamic_cast<owl::TPrintPreviewDC *>(printout->DrawingDC()), nullptr);
  EXPECT_EQ(GetMapMode(screen), MM_ANISOTROPIC);  // printer units on the screen
  printout->SetDCs(&page, screen, nullptr);
  EXPECT_EQ(printout->AttributeDC(), nullptr);
  EXPECT_EQ(dynamic_cast<owl::TPrintPreviewDC *>(printout->DrawingDC()), nullptr);
  EXPECT_EQ(printout->DrawingDC()->GetHDC(), screen);
  EXPECT_EQ(GetMapMode(screen), MM_TEXT);  // the preview DC is gone and put the screen back
  // PrintPage draws through DrawPage and puts the DC's objects back.
  HGDIOBJ pen = GetCurrentObject(screen, OBJ_PEN);
  // Works with no attribute DC set. DrawPage leaves its red pen selected, so the pen compared
  // below is the old one only if PrintPage restored it.
  EXPECT_EQ(printout->PrintPage(0, &page), S_OK);
  EXPECT_EQ(printout->drawn, std::vector<int>{0});
  EXPECT_EQ(GetCurrentObject(screen, OBJ_PEN), pen);
  // The printout goes first, while both handles still exist; the query after it shows that its DC
  // wrappers did not delete them.
  printout.Release();
  // The handles handed in are the caller's.
  EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSX), 300);
  DeleteDC(printer);
  DeleteDC(screen);
}

TEST(PrintMargins, ThousandthsOfAnInchOrHundredthsOfAMillimetre) {
  owl::TPrintDialog::TData data;
  // The rectangle holds four distances from the page edges, not corners. At 600 units an inch,
  // 1000 thousandths are 600 units, so the right edge is 5100 - 600 = 4500.
  data.Margin = owl::TRect(1000, 1000, 1000, 1000);
  const RECT page{0, 0, 5100, 6600};
  RECT r = InsetByPrintMargins(&data, page, 600, 600);
  EXPECT_EQ(r.left, 600);
  EXPECT_EQ(r.top, 600);
  EXPECT_EQ(r.right, 4500);
  EXPECT_EQ(r.bottom, 6000);
  data.PageSetupFlags = PSD_INHUNDREDTHSOFMILLIMETERS;  // 1 cm: 393 thousandths, 235.8 units
  r = InsetByPrintMargins(&data, page, 600, 600);
  EXPECT_EQ(r.left, 235);
  EXPECT_EQ(r.bottom, 6600 - 235);
  // Horizontal and vertical resolution are applied separately: 393 thousandths at 300 units an
  // inch are 117.9, cut to 117 at the top, while left and right keep 235.
  r = InsetByPrintMargins(&data, page, 600, 300);
  EXPECT_EQ(r.right, 5100 - 235);
  EXPECT_EQ(r.top, 117);
  // Without print data there are no margins and the page comes back whole.
  r = InsetByPrintMargins(nullptr, page, 600, 600);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 6600);
}

// A PrintoutBase whose body is one rectangle filled by the subclass.
class FramedPrintout final : public PrintoutBase {
 public:
  using PrintoutBase::PrintoutBase;
  // Adds nothing of its own, so the calls on the DC are those of the base class's frame alone.
  void PrintPage(int page, owl::TRect &rect, owl::uint flags) override {
    PrintoutBase::PrintPage(page, rect, flags);
  }
};

// texts and at run in parallel: entry i of at is the reference point and the text alignment of
// text i. A line is kept as its start y and end y, enough to find a horizontal rule.
struct Texts {
  std::vector<std::u16string> texts;
  std::vector<std::pair<POINT, UINT>> at;
  std::vector<std::array<int64_t, 2>> lines;
};

// Goes through the recorded calls in order. A LineTo carries its end point only, so the start is
// taken from the last MoveToEx before it.
Texts Drawn(HDC dc) {
  Texts t;
  POINT from{};
  for (const auto &call : qv::gdi::RecordedCalls(dc)) {
    if (call.name == "TextOutW" || call.name == "ExtTextOutW") {
      t.texts.push_back(call.text);
      // The alignment in force at the call is kept because it decides which corner or edge of the
      // text the point refers to.
      t.at.push_back({POINT{LONG(call.args[0]), LONG(call.args[1])}, call.state.textAlign});
    } else if (call.name == "MoveToEx") {
      from = POINT{LONG(call.args[0]), LONG(call.args[1])};
    } else if (call.name == "LineTo") {
      t.lines.push_back({from.y, call.args[1]});
    }
  }
  return t;
}

TEST(PrintoutBase, TheFrameInsideTheMarginsOnARecordingDC) {
  owl::TPrintDialog::TData data;
  // In thousandths of an inch: at 300 dpi, 500 is 150 units and 1000 is 300, which gives the
  // margin rectangle 150, 300, 2400, 3000 on a page of 2550 by 3300.
  data.Margin = owl::TRect(500, 1000, 500, 1000);
  HDC hdc = qv::gdi::CreateRecordingDC(2550, 3300, 300, 300, DT_RASPRINTER);
  // NoAutoDelete leaves the handle to the test, which deletes it at the end.
  owl::TPrintDC dc(hdc, owl::NoAutoDelete);
  FramedPrintout printout(&data, ZEL::String(u"Trace"));
  printout.SetFooterText(ZEL::String(u"Printed on today"));
  printout.printFooterText = true;
  printout.pageCount = 3;
  printout.SetPrintParams(&dc, owl::TSize(2550, 3300));
  EXPECT_EQ(printout.marginRect, owl::TRect(150, 300, 2400, 3000));
  EXPECT_EQ(printout.footerRect.bottom, 3000);
  // The footer band is one line of its own font, measured upwards from the bottom margin; the
  // header is measured downwards from the top one.
  EXPECT_EQ(printout.footerRect.top, 3000 - printout.footerFont->TextHeight());
  EXPECT_EQ(printout.headerRect.top, 300);
  EXPECT_EQ(printout.headerRect.bottom, 300 + printout.headerFont->TextHeight());
  EXPECT_EQ(printout.bodyRect.top, printout.headerRect.bottom + 59);  // 5 mm at 300 dpi
  EXPECT_EQ(printout.bodyRect.bottom, printout.footerRect.top - 5);
  EXPECT_EQ(printout.pageNumberRect.right, 2400);
  EXPECT_EQ(printout.pageNumberRect.bottom, 3000);
  // Drops whatever SetPrintParams recorded, so that the log holds the page alone.
  qv::gdi::ClearRecordedCalls(hdc);
  owl::TRect page(0, 0, 2550, 3300);
  printout.PrintPage(2, page, owl::pfBoth);
  const Texts t = Drawn(hdc);
  // The page number in the words of the string table.
  ASSERT_EQ(t.texts, (std::vector<std::u16string>{u"Trace", u"Sheet 2 of 3", u"Printed on today"}));
  EXPECT_EQ(t.at[0].first.x, (150 + 2400) / 2);
  EXPECT_EQ(t.at[0].second, UINT(TA_CENTER | TA_BOTTOM));
  EXPECT_EQ(t.at[2].first.x, 150);
  EXPECT_EQ(t.at[2].first.y, 3000);
  ASSERT_EQ(t.lines.size(), 1u);
  // The rule lies in the 5 units left free between body and footer, 2 above the footer, so it
  // touches neither.
  EXPECT_EQ(t.lines[0][0], printout.footerRect.top - 2);

  // Title, numbers and footer text off: the body starts at the top margin, no rule, and the
  // footer band is still kept free.
  FramedPrintout bare(&data, ZEL::String(u"Trace"));
  bare.printTitle = false;
  bare.printPageNumbers = false;
  bare.SetPrintParams(&dc, owl::TSize(2550, 3300));
  EXPECT_EQ(bare.bodyRect.top, 300);
  EXPECT_TRUE(bare.pageNumberRect.IsEmpty());
  EXPECT_EQ(bare.bodyRect.bottom, bare.footerRect.top - 5);
  qv::gdi::ClearRecordedCalls(hdc);
  // With everything switched off, printing a page must leave no text and no line on the DC.
  bare.PrintPage(1, page, owl::pfBoth);
  EXPECT_TRUE(Drawn(hdc).texts.empty());
  EXPECT_TRUE(Drawn(hdc).lines.empty());
  DeleteDC(hdc);
}

TEST(PrintoutBase, TheBodyGapIsAVerticalFiveMillimetres) {
  // The two resolutions differ on purpose. Five millimetres are 59 units at the vertical 300 dpi
  // but 118 at the horizontal 600, so using the wrong one would show.
  HDC hdc = qv::gdi::CreateRecordingDC(5100, 3300, 600, 300, DT_RASPRINTER);
  owl::TPrintDC dc(hdc, owl::NoAutoDelete);
  FramedPrintout printout(nullptr, ZEL::String(u"T"));
  printout.SetPrintParams(&dc, owl::TSize(5100, 3300));
  EXPECT_EQ(printout.marginRect, owl::TRect(0, 0, 5100, 3300));  // no print data, no margins
  EXPECT_EQ(printout.bodyRect.top, printout.headerRect.bottom + 59);
  DeleteDC(hdc);
}

TEST(DefaultPrinterDC, TheProfilesPrinterOrTheScreen) {
  // Declared first, so that the profile writes below fall within its lifetime.
  qv::testing::ScopedKernelFolders folders;
  // A null value deletes the entry. With no default printer named, the function still returns a
  // DC, that of the screen.
  WritePrivateProfileStringW(u"windows", u"device", nullptr, nullptr);
  auto dc = CreateDefaultPrinterDC();
  ASSERT_TRUE(dc);
  EXPECT_EQ(GetDeviceCaps(dc->GetHDC(), TECHNOLOGY), DT_RASDISPLAY);
  // The entry names the printer, its driver and its port, separated by commas.
  WritePrivateProfileStringW(u"windows", u"device", u"PDF,winspool,PDF:", nullptr);
  dc = CreateDefaultPrinterDC();
  ASSERT_TRUE(dc);
  EXPECT_EQ(GetDeviceCaps(dc->GetHDC(), TECHNOLOGY), DT_RASPRINTER);
  EXPECT_NE(dynamic_cast<owl::TPrintDC *>(dc.get()), nullptr);
}

}  // namespace
