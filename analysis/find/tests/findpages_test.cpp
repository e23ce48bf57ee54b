// The find kinds over page data: the page extent of a position, the block kinds' page case,
// and data finds that go from page to page through the page data's transitioner.
#include <gtest/gtest.h>

#include "analysis/find/findkinds.h"
#include "analysis/find/tests/find_fixtures.h"
#include "framework/vekids.h"

namespace {

using namespace findtest;


// Page data over three records, one block each, of 1 ms ticks; each page triggers at its
// block's tick 0 and runs to the block's end.
class Paged {
 public:
  Paged(std::vector<std::vector<float>> records, LONG blocksPerPage)
      : source(RecordsOf(records)), pages(BlockPages(source, blocksPerPage)), doc(pages) {}
  ~Paged() {
    DropPages(pages);
    source->Release();
  }
  ZELData::TrevoMemData *source;
  IRecordData *pages;
  PageViewDoc doc;
};

// Pages of 100, 80 and 60 ticks, one block a page.
Paged Single() {
  return Paged({std::vector<float>(100, 0), std::vector<float>(80, 0), std::vector<float>(60, 0)},
               1);
}

struct Extent {
  bool written;
  ULONGLONG start, end;
  DWORD space;
};

Extent ExtentOf(IAutoTrevoDoc *doc, ULONGLONG position, const DataSpaceId *shown) {
  Extent e{false, kNone, kNone, 0};
  DataSpaceId space{0, 0, 0};
  e.written = Trevo::FindPageExtent(doc, position, shown, &space, &e.start, &e.end);
  e.space = space.id;
  return e;
}

TEST_F(FindTest, PageExtent) {
  const DataSpaceId records{VEKIds::DataSpaceRecords, 0, 0}, pages{VEKIds::DataSpacePages, 0, 0};
  {
    Paged p = Single();
    struct Case {
      const char *what;
      ULONGLONG position;
      const DataSpaceId *shown;
      Extent want;
    } cases[] = {
        {"a record position: its block's page",
         Pos(1, 10),
         &records,
         {true, Pos(1, 0), Pos(1, 80), VEKIds::DataSpaceRecords}},
        {"the selection's own space when none is shown",
         Pos(2, 59),
         nullptr,
         {true, Pos(2, 0), Pos(2, 60), VEKIds::DataSpaceRecords}},
        {"a page position: the page's length",
         Pos(2, 7),
         &pages,
         {true, Pos(2, 0), Pos(2, 60), VEKIds::DataSpacePages}},
        {"a record without a page", Pos(5, 0), &records, {false, kNone, kNone, 0}},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      const Extent e = ExtentOf(&p.doc, c.position, c.shown);
      EXPECT_EQ(e.written, c.want.written);
      EXPECT_EQ(e.start, c.want.start);
      EXPECT_EQ(e.end, c.want.end);
      EXPECT_EQ(e.space, c.want.space);
    }
    // The page around a record position is looked for without an upper bound.
    ExtentOf(&p.doc, Pos(1, 10), &records);
    EXPECT_EQ(LastFindPageUpper(), kNone);
    // Nothing is written unless the view shows pages and the document has page data.
    PageViewDoc bare;
    EXPECT_FALSE(ExtentOf(&bare, Pos(1, 10), &records).written);
    p.doc.selection->SetTag(5);
    EXPECT_FALSE(ExtentOf(&p.doc, Pos(1, 10), &records).written);
  }
  // Two blocks on page 0: a record position in either is the whole page, in page positions.
  Paged two({std::vector<float>(100, 0), std::vector<float>(100, 0), std::vector<float>(100, 0)},
            2);
  for (DWORD record : {0u, 1u}) {
    SCOPED_TRACE(record);
    const Extent e = ExtentOf(&two.doc, Pos(record, 30), &records);
    EXPECT_TRUE(e.written);
    EXPECT_EQ(e.start, Pos(0, 0));
    EXPECT_EQ(e.end, Pos(0, 100));
    EXPECT_EQ(e.space, VEKIds::DataSpacePages);
  }
  const Extent last = ExtentOf(&two.doc, Pos(2, 30), &records);
  EXPECT_EQ(last.start, Pos(2, 0));
  EXPECT_EQ(last.space, VEKIds::DataSpaceRecords);
}

struct Step {
  WORD kind;
  ULONGLONG start;
  HRESULT hr;
  ULONGLONG at;
  DWORD space;
};

void RunSteps(Paged &p, std::initializer_list<Step> steps) {
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << s.kind << " from " << std::hex << s.start);
    CComPtr<Trevo::ITrevoFind> find = NewKind(s.kind);
    ULONGLONG at = kNone;
    DataSpaceId space{0, 0, 0};
    const HRESULT hr = find->Find(&p.doc, p.source, 0, 1, s.start, &at, &space);
    EXPECT_EQ(hr, s.hr);
    if (s.hr != S_OK) continue;
    EXPECT_EQ(at, s.at);
    EXPECT_EQ(space.id, s.space);
  }
}

TEST_F(FindTest, BlockKindsOnPages) {
  using namespace Trevo;
  Paged p = Single();
  RunSteps(p, {
                  {kFindStartOfRecord, Pos(1, 40), S_OK, Pos(1, 0), VEKIds::DataSpaceRecords},
                  {kFindEndOfRecord, Pos(1, 40), S_OK, Pos(1, 80), VEKIds::DataSpaceRecords},
                  {kFindEndOfRecord, Pos(7, 0), S_FALSE, kNone, 0},
                  {kFindStartOfNextRecord, Pos(0, 40), S_OK, Pos(1, 0), VEKIds::DataSpaceRecords},
                  {kFindStartOfNextRecord, Pos(1, 40), S_OK, Pos(2, 0), VEKIds::DataSpaceRecords},
                  {kFindStartOfNextRecord, Pos(2, 0), S_FALSE, kNone, 0},
                  {kFindStartOfNextRecord, Pos(9, 0), S_FALSE, kNone, 0},
                  {kFindEndOfPreviousRecord, Pos(2, 10), S_OK, Pos(1, 80), VEKIds::DataSpaceRecords},
                  {kFindEndOfPreviousRecord, Pos(1, 0), S_OK, Pos(0, 100), VEKIds::DataSpaceRecords},
                  {kFindEndOfPreviousRecord, Pos(0, 50), S_FALSE, kNone, 0},
              });
  // Page 0 holds blocks 0 and 1, page 1 block 2: the whole of page 0 is in page positions.
  Paged two({std::vector<float>(100, 0), std::vector<float>(100, 0), std::vector<float>(50, 0)}, 2);
  RunSteps(two, {
                    {kFindStartOfRecord, Pos(1, 40), S_OK, Pos(0, 0), VEKIds::DataSpacePages},
                    {kFindEndOfRecord, Pos(0, 40), S_OK, Pos(0, 100), VEKIds::DataSpacePages},
                    {kFindStartOfNextRecord, Pos(0, 40), S_OK, Pos(2, 0), VEKIds::DataSpaceRecords},
                    {kFindEndOfPreviousRecord, Pos(1, 10), S_OK, Pos(0, 100), VEKIds::DataSpacePages},
                    {kFindStartOfNextRecord, Pos(1, 10), S_FALSE, kNone, 0},
                });
}

// Data finds over the page data itself, stepping between pages through its transitioner.
TEST_F(FindTest, DataFindsGoThroughPages) {
  std::vector<float> flat(100, 0), peak(80, 0), low(60, 0);
  peak[30] = 9000;
  low[20] = -9000;
  Paged p({flat, peak, low}, 1);
  struct Case {
    const char *what;
    WORD kind;
    float limit;
    LONG direction;
    ULONGLONG start;
    HRESULT hr;
    ULONGLONG at;
  } cases[] = {
      {"forward into the next page", Trevo::kFindLocalMax, 0, 1, Pos(0, 5), S_OK, Pos(1, 30)},
      {"forward over two pages", Trevo::kFindLocalMin, 0, 1, Pos(0, 5), S_OK, Pos(2, 20)},
      {"forward past the last page", Trevo::kFindLocalMax, 0, 1, Pos(1, 31), S_FALSE, kNone},
      {"backward into the previous page's end", Trevo::kFindLocalMax, 0, 0, Pos(2, 50), S_OK,
       Pos(1, 30)},
      {"backward past page 0", Trevo::kFindLocalMin, 0, 0, Pos(1, 70), S_FALSE, kNone},
      {"a limit crossed on a later page", Trevo::kFindDataAbove, 1.0f, 1, Pos(0, 0), S_OK,
       Pos(1, 30)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CComPtr<Trevo::ITrevoFind> find = NewKind(c.kind);
    Trevo::FindKindSettings s = SettingsOf(find);
    s.noiseThreshold = 0.05;
    s.limit = c.limit;
    Trevo::SetFindKindSettings(find, s);
    ULONGLONG at = kNone;
    DataSpaceId space{VEKIds::DataSpacePages, 0, 0};
    const HRESULT hr = find->Find(&p.doc, p.pages, 0, c.direction, c.start, &at, &space);
    EXPECT_EQ(hr, c.hr);
    if (c.hr == S_OK) EXPECT_EQ(at, c.at);
  }
}

}  // namespace
