// The comment list printout's rows on a recording DC: the marks of the number and channel
// columns, pages that never split a row, times lined up on their decimal points, texts cut
// with "...", and the printout's page range.
#include "views/comments/commentprintout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "controls/ui/metricfont.h"
#include "data/pages/triggersettings.h"
#include "data/recording/blockposition.h"
#include "data/settings/displayinfo.h"
#include "data/testing/data_fixtures.h"
#include "platform/base/utf16.h"
#include "platform/gdi/printers.h"
#include "platform/gdi/recording.h"
#include "platform/owl/gdi/printer.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/shell.h"

namespace {

// What a comment needs to get a row in these tests. The one added without kPrinted below is left
// out of the table.
constexpr DWORD kPrintable =
    CommentFlags::kOrdinary | CommentFlags::kNumbered | CommentFlags::kPrinted;

// One recording of 130000 ticks, the display settings and a recording DC of 800 by 1000 pixels.
// The DC belongs to this struct and is deleted with it, so code that borrows the DC must not
// delete it too.
struct Printed {
  Printed() : data(datatest::Lengths{{130000}}), dc(qv::gdi::CreateRecordingDC(800, 1000)) {}
  ~Printed() { ::DeleteDC(dc); }
  // The local pointer gives up its reference on return, so the raw pointer handed back relies on
  // the reference the data holds. Use it only while this Printed lives.
  ITrevoComment *Add(const char16_t *text, LONG tick, INT32 channel, DWORD flags = kPrintable) {
    CComPtr<ITrevoComment> c(
        new ZELTrevoComment(ZEL::String(text), channel, ZELData::BlockPos(0, tick), 0, flags));
    ITrevoComment *list[1] = {c};
    data.data->AddNewComments(1, list);
    return c;
  }
  CommentTextPrintout::CommentInfoArray Table(RECT rect, int firstOffset = 0) {
    // The range runs from position 0 to the last tick, with the block in the upper 32 bits and the
    // tick in the lower: block 0, tick 129999. The firstOffset passed last is height already used
    // on the first page.
    return CommentTextPrintout::CommentInfoArray(dc, data.Unknown(), settings.TimeFormat(), 0,
                                                 (0ull << 32) | 129999, rect,
                                                 ZELData::AllChannels(), 0, firstOffset);
  }
  // The texts drawn, with the left edge of each.
  std::vector<std::pair<std::u16string, int64_t>> Drawn() const {
    std::vector<std::pair<std::u16string, int64_t>> out;
    for (const auto &c : qv::gdi::RecordedCalls(dc))
      if ((c.name == "DrawTextW" || c.name == "ExtTextOutW") && !c.text.empty())
        out.emplace_back(c.text, c.args[0]);
    return out;
  }
  datatest::Data data;
  TrevoDisplayInfo settings{8};
  HDC dc;
};

bool Has(const std::vector<std::pair<std::u16string, int64_t>> &drawn, const std::u16string &t) {
  for (const auto &d : drawn)
    if (d.first == t) return true;
  return false;
}

TEST(CommentRows, MarkUnnumberedCommentsAndAllChannelsWithAStar) {
  Printed p;
  ITrevoComment *unnumbered = p.Add(u"loose", 100, 0);
  unnumbered->SetNumber(-1);
  // Numbers are stored from zero and printed from one, so 6 appears as "7". In the same way
  // channel 0 appears as "1", while channel -1 stands for all channels.
  p.Add(u"everywhere", 200, -1)->SetNumber(6);
  p.Add(u"hidden", 300, 0, CommentFlags::kOrdinary | CommentFlags::kNumbered);  // not printed
  auto table = p.Table({0, 0, 800, 1000});
  ASSERT_EQ(table.PageCount(), 1);
  table.PrintPage(0, p.dc);
  const auto drawn = p.Drawn();
  // Row 1: "*" numbered, channel "1"; row 2: number 7, channel "*".
  ASSERT_TRUE(Has(drawn, u"loose") && Has(drawn, u"everywhere"));
  EXPECT_FALSE(Has(drawn, u"hidden"));
  // One star comes from the number column of "loose", the other from the channel column of
  // "everywhere". Only their count is checked, not where they stand.
  int stars = 0;
  for (const auto &d : drawn) stars += d.first == u"*";
  EXPECT_EQ(stars, 2);
  EXPECT_TRUE(Has(drawn, u"1"));
  EXPECT_TRUE(Has(drawn, u"7"));
  // Nothing for pages that do not exist.
  qv::gdi::ClearRecordedCalls(p.dc);
  table.PrintPage(1, p.dc);
  table.PrintPage(-1, p.dc);
  EXPECT_TRUE(p.Drawn().empty());
}

TEST(CommentRows, APageOneRowShortTakesTheNextCommentOntoANewPage) {
  Printed p;
  for (int i = 0; i < 5; ++i) p.Add(u"row", 100 + i, 0);
  auto probe = p.Table({0, 0, 800, 1000});
  const int h = probe.RowHeight();
  EXPECT_EQ(h, std::max(probe.RowHeight(), 0));
  // 0.8 mm at 96 pixels per inch: 96 / 25.4 * 0.8 is 3.02, cut to 3 pixels.
  EXPECT_EQ(probe.RowGap(), int(96 / 25.4 * 0.8));
  // Room for three rows and all but one pixel of a fourth.
  auto table = p.Table({0, 0, 800, 4 * h - 1});
  // Rows 0 to 2 fill the first page and rows 3 and 4 go to the second. The index of a page is that
  // of its first comment.
  ASSERT_EQ(table.PageCount(), 2);
  EXPECT_EQ(table.Pages()[0].index, 0);
  EXPECT_EQ(table.Pages()[1].index, 3);
  qv::gdi::ClearRecordedCalls(p.dc);
  table.PrintPage(0, p.dc);
  int rows = 0;
  for (const auto &d : p.Drawn()) rows += d.first == u"row";
  EXPECT_EQ(rows, 3);
  // A first page whose offset leaves less than a row starts empty.
  auto offset = p.Table({0, 0, 800, 4 * h - 1}, 3 * h + 1);
  ASSERT_GE(offset.PageCount(), 2);
  EXPECT_EQ(offset.Pages()[0].index, -1);
  EXPECT_EQ(offset.Pages()[1].index, 0);
  // The columns: 4, 5 and 19 widths of "0", the text the rest.
  EXPECT_EQ(table.NumberWidth() * 5, table.ChannelWidth() * 4);
  EXPECT_EQ(table.NumberWidth() + table.ChannelWidth() + table.TimeWidth() + table.TextWidth(),
            800);
}

TEST(CommentRows, TimesLineUpOnTheirDecimalPoints) {
  Printed p;
  // The data runs at 1000 ticks a second here, so tick 1500 is 1.5 s. The two times have a
  // different number of digits before the point, and starting both at the same left edge would not
  // line them up.
  p.Add(u"short", 1500, 0);   // 1.5 s
  p.Add(u"long", 123250, 0);  // 123.25 s
  auto table = p.Table({0, 0, 800, 1000});
  table.PrintPage(0, p.dc);
  std::vector<std::pair<std::u16string, int64_t>> times;
  // The time is the one text of a row with a point in it, as long as the comment texts hold none.
  // A text cut with "..." would be picked up too, so the texts here are short.
  for (const auto &d : p.Drawn())
    if (d.first.find(u'.') != std::u16string::npos) times.push_back(d);
  ASSERT_EQ(times.size(), 2u);
  ASSERT_NE(times[0].first, times[1].first);
  // The x of the decimal point: the left edge the text was drawn at plus the width of what stands
  // before the point. The width is measured in whatever font the DC has selected at the call.
  auto point = [&](const std::pair<std::u16string, int64_t> &t) {
    const std::u16string before = t.first.substr(0, t.first.find(u'.'));
    SIZE s{};
    ::GetTextExtentPoint32W(p.dc, before.c_str(), int(before.size()), &s);
    return t.second + s.cx;
  };
  // Measured in the printout's font: both points at the column's centre.
  MetricFont font(p.dc, 10);
  // The old font goes back into the DC at the end, because a font must not be destroyed while it
  // is still selected.
  HGDIOBJ old = ::SelectObject(p.dc, font.GetHandle());
  EXPECT_EQ(point(times[0]), point(times[1]));
  EXPECT_EQ(point(times[0]), table.NumberWidth() + table.ChannelWidth() + table.TimeWidth() / 2);
  ::SelectObject(p.dc, old);
}

TEST(CommentRows, TurnedRowsRunLeftToRightWithTimesLinedUpAcross) {
  Printed p;
  p.Add(u"short", 1500, 0);   // 1.5 s
  p.Add(u"long", 123250, 0);  // 123.25 s
  const RECT rect{0, 0, 1000, 800};
  // The argument 1 before the offset turns the rows. The columns then share the 800 pixels of the
  // height, and the rows follow one another along the 1000 pixels of the width.
  CommentTextPrintout::CommentInfoArray table(p.dc, p.data.Unknown(), p.settings.TimeFormat(),
                                              0, 129999, rect, ZELData::AllChannels(), 1, 0);
  EXPECT_EQ(table.NumberWidth() + table.ChannelWidth() + table.TimeWidth() + table.TextWidth(),
            800);  // the across span is the height
  table.PrintPage(0, p.dc);
  // Both coordinates are kept, since in turned rows x tells the row and y the place along it.
  struct At {
    std::u16string text;
    int64_t x, y;
  };
  std::vector<At> drawn;
  for (const auto &c : qv::gdi::RecordedCalls(p.dc))
    if (c.name == "ExtTextOutW" && !c.text.empty()) drawn.push_back({c.text, c.args[0], c.args[1]});
  auto find = [&](const std::u16string &t) {
    for (const At &a : drawn)
      if (a.text == t) return a;
    // A text that was not drawn gives an empty At. The assertions on text.empty() below catch that
    // before its zero coordinates are compared.
    return At{};
  };
  // Row 2 to the right of row 1, each text starting at the bottom of its cell.
  const At first = find(u"short"), second = find(u"long");
  ASSERT_FALSE(first.text.empty());
  ASSERT_FALSE(second.text.empty());
  EXPECT_EQ(second.x - first.x, table.RowHeight());
  EXPECT_EQ(first.y, rect.bottom - (table.NumberWidth() + table.ChannelWidth() + table.TimeWidth()));
  std::vector<At> times;
  for (const At &a : drawn)
    if (a.text.find(u'.') != std::u16string::npos) times.push_back(a);
  ASSERT_EQ(times.size(), 2u);
  MetricFont font(p.dc, 10);
  HGDIOBJ old = ::SelectObject(p.dc, font.GetHandle());
  // Turned text runs upwards, where y gets smaller, so the width before the point is subtracted
  // from the start instead of added.
  auto point = [&](const At &t) {
    const std::u16string before = t.text.substr(0, t.text.find(u'.'));
    SIZE s{};
    ::GetTextExtentPoint32W(p.dc, before.c_str(), int(before.size()), &s);
    return t.y - s.cx;
  };
  // Columns are counted from the bottom edge: past the number and channel columns, then half of
  // the time column. The points must agree with each other exactly but may miss this centre by one
  // pixel.
  const int centre =
      int(rect.bottom) - (table.NumberWidth() + table.ChannelWidth()) - table.TimeWidth() / 2;
  EXPECT_EQ(point(times[0]), point(times[1]));
  EXPECT_NEAR(double(point(times[0])), double(centre), 1.0);
  ::SelectObject(p.dc, old);
}

TEST(CommentRows, ATextWiderThanItsColumnEndsInDotsWithinThePage) {
  Printed p;
  const std::u16string wide(400, u'W');
  p.Add(wide.c_str(), 100, 0);
  auto table = p.Table({0, 0, 800, 1000});
  table.PrintPage(0, p.dc);
  // Without this flag the test would pass if no cut text were drawn at all, as the checks in the
  // loop would never run.
  bool found = false;
  for (const auto &c : qv::gdi::RecordedCalls(p.dc)) {
    // The length is tested before substr: for a text under three characters, size() - 3 would wrap
    // around and substr would throw.
    if (c.name != "DrawTextW" || c.text.size() < 3 || c.text.substr(c.text.size() - 3) != u"...")
      continue;
    found = true;
    EXPECT_LE(c.args[2], 800);  // the cell's right edge
    SIZE s{};
    MetricFont font(p.dc, 10);
    HGDIOBJ old = ::SelectObject(p.dc, font.GetHandle());
    ::GetTextExtentPoint32W(p.dc, c.text.c_str(), int(c.text.size()), &s);
    ::SelectObject(p.dc, old);
    EXPECT_LE(s.cx, table.TextWidth());
  }
  EXPECT_TRUE(found);
}

TEST(CommentsViewPrintout, PagesFollowTheTableOnceADeviceIsKnown) {
  Printed p;
  for (int i = 0; i < 3; ++i) p.Add(u"row", 100 + i, 0);
  CommentsViewPrintout printout(ZEL::String(u"Comments"), p.data.Unknown(), 0,
                                ZELData::AllChannels(), 0, 129999);
  EXPECT_TRUE(printout.printFooterText);
  EXPECT_EQ(std::u16string(printout.FooterText().c_str()).rfind(u"Printed on ", 0), 0u);
  int from = 0, to = 0, selFrom = 0, selTo = 0;
  printout.GetDialogInfo(from, to, selFrom, selTo);
  // Before SetPrintParams there is no device to lay the pages out on, so the last page is
  // open-ended. Afterwards the dialog gets the real range, here 1 to 1.
  EXPECT_EQ(to, INT_MAX);
  // NoAutoDelete, because Printed deletes the same DC in its destructor.
  owl::TPrintDC dc(p.dc, owl::NoAutoDelete);
  printout.SetPrintParams(&dc, owl::TSize(800, 1000));
  EXPECT_EQ(printout.PageCount(), 1);
  printout.GetDialogInfo(from, to, selFrom, selTo);
  EXPECT_EQ(from, 1);
  EXPECT_EQ(to, 1);
  EXPECT_EQ(selTo, 1);
  EXPECT_TRUE(printout.HasPage(1));
  EXPECT_FALSE(printout.HasPage(2));
  qv::gdi::ClearRecordedCalls(p.dc);
  owl::TRect page(0, 0, 800, 1000);
  printout.PrintPage(1, page, owl::pfBoth);
  const auto drawn = p.Drawn();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.front().first, u"Comments");  // the title first
  int rows = 0;
  for (const auto &d : drawn) rows += d.first == u"row";
  EXPECT_EQ(rows, 3);
}

}  // namespace

namespace {

// A page of pdftoppm's grey raster (P5), or the reference kept beside the tests.
struct Grey {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  // A point outside the picture counts as light, so the neighbour search below can step over the
  // edges without checks of its own.
  bool Dark(int x, int y) const {
    return x >= 0 && y >= 0 && x < w && y < h && px[size_t(y) * size_t(w) + size_t(x)] < 128;
  }
};

Grey ReadPgm(const std::string &file) {
  // A file that is missing or not P5 gives an empty picture with w at 0, which the callers
  // recognise by its size.
  Grey g;
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> g.w >> g.h >> max;
  // The extraction of max stops at the single whitespace byte that ends the header. It must be
  // skipped, or every pixel would shift by one.
  in.get();
  if (magic != "P5" || g.w <= 0 || g.h <= 0) return {};
  g.px.resize(size_t(g.w) * size_t(g.h));
  in.read(reinterpret_cast<char *>(g.px.data()), std::streamsize(g.px.size()));
  return g;
}

TEST(CommentsViewPrintout, APrintedPageMatchesItsReference) {
  if (qv::testing::RunShell("command -v pdftoppm").empty())
    GTEST_SKIP() << "pdftoppm (poppler-utils) not installed";
  qv::testing::ScopedKernelFolders folders;  // the profile naming the default printer
  const std::string pdf = folders.root().path() + "/comments.pdf";
  Printed p;
  p.Add(u"Baseline", 1500, 0)->SetNumber(0);
  p.Add(u"Drug A on all channels", 61250, -1)->SetNumber(1);
  p.Add(u"Wash out", 123250, 2)->SetNumber(2);
  p.Add(std::u16string(120, u'W').c_str(), 125000, 3)->SetNumber(3);
  CommentsViewPrintout printout(ZEL::String(u"Recording: Comments"), p.data.Unknown(),
                                p.settings.TimeFormat(), ZELData::AllChannels(), 0, 129999);
  // The default footer begins with "Printed on ". A fixed text keeps the raster the same from run
  // to run.
  printout.SetFooterText(ZEL::String(u"Printed on 24/08/2015 12:03 for tester"));
  owl::TPrinter printer;
  owl::TPrintDialog::TData &setup = printer.GetSetup();
  ASSERT_NE(setup.GetDevMode(), nullptr);
  setup.GetDevMode()->dmPrintQuality = 72;
  // The output port is the path of the PDF, so the print job is written there.
  setup.SetDevNames(u"winspool", qv::gdi::kPdfPrinterName, qv::Utf8ToUtf16(pdf).c_str());
  ASSERT_TRUE(printer.Print(nullptr, printout, false));
  EXPECT_EQ(printout.PageCount(), 1);
  // Only the first page is converted, at 40 pixels per inch. For a document of one page pdftoppm
  // adds "-1" to the given name, hence page-1.pgm below.
  qv::testing::RunShell("pdftoppm -gray -r 40 -f 1 -l 1 '" + pdf + "' '" + folders.root().path() +
                        "/page'");
  const Grey page = ReadPgm(folders.root().path() + "/page-1.pgm");
  ASSERT_GT(page.w, 0);
  const std::string reference = std::string(QV_VIEWS_comments_DATA) + "/printed-page.pgm";
  // With QV_UPDATE_REFERENCES starting with '1' the new page replaces the reference before it is
  // read, so that run compares the page with itself.
  if (const char *update = std::getenv("QV_UPDATE_REFERENCES"); update && *update == '1')
    qv::testing::RunShell("cp '" + folders.root().path() + "/page-1.pgm' '" + reference + "'");
  const Grey want = ReadPgm(reference);
  // A missing reference ends here: its width is 0, while the page's width was found to be above 0.
  ASSERT_EQ(want.w, page.w) << "reference " << reference;
  ASSERT_EQ(want.h, page.h);
  // Dark pixels of either must have a dark one within a pixel in the other.
  auto near = [](const Grey &g, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (g.Dark(x + dx, y + dy)) return true;
    return false;
  };
  // Checked in both directions, so missing marks count as well as extra ones. Half a percent of
  // the page's dark pixels may differ: with 2000 dark pixels up to 10. The lower bound on ink
  // keeps a blank page from matching a blank reference.
  int ink = 0, differ = 0;
  for (int y = 0; y < page.h; ++y)
    for (int x = 0; x < page.w; ++x) {
      ink += page.Dark(x, y);
      if ((page.Dark(x, y) && !near(want, x, y)) || (want.Dark(x, y) && !near(page, x, y)))
        ++differ;
    }
  EXPECT_GT(ink, 200);
  EXPECT_LE(differ, ink / 200) << "of " << ink << " dark pixels";
  // The comments are text in the PDF.
  const std::string text = qv::testing::RunShell("pdftotext '" + pdf + "' -");
  EXPECT_NE(text.find("Drug A on all channels"), std::string::npos) << text;
}

}  // namespace
