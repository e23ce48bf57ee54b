// The searches of the find kinds: data, places and time steps, comments and event markers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/find/commentsearch.h"
#include "analysis/find/findkinds.h"
#include "analysis/find/tests/find_fixtures.h"
#include "framework/uiservices/progressclass.h"

namespace {

using namespace findtest;

// Stands for a missing sample in the test data. A maximum search passes over it, while a search
// for values above a limit counts it as being below.
constexpr float kNaN = NAN;

// What one search gave back: its result code and the position it wrote. A position of kNone means
// that Find wrote none.
struct Found {
  HRESULT hr;
  ULONGLONG at;
};

// Runs one Find and packs the outcome. The position is preset to kNone, so a search that reports
// S_OK without writing a position fails its comparison. Direction 1 searches forward and 0
// backward. The document is null unless a test passes one, so most searches here see nothing but
// the record data.
Found Search(Trevo::ITrevoFind *find, IRecordData *data, LONG direction, ULONGLONG start,
             DWORD channel = 0, IAutoTrevoDoc *doc = nullptr) {
  ULONGLONG at = kNone;
  DataSpaceId space;
  const HRESULT hr = find->Find(doc, data, channel, direction, start, &at, &space);
  return {hr, at};
}

// The recordings' float channels give user units of a 3200th of their values: limits are
// typed in those.
constexpr float kUser = 1.0f / 3200;

// Makes a find of kind n and changes three of its settings. The settings are read first and
// written back whole, so whatever else the kind set up for itself stays as it was.
CComPtr<Trevo::ITrevoFind> WithSettings(WORD n, double threshold, float limit = 0,
                                        double amount = 1) {
  CComPtr<Trevo::ITrevoFind> find = NewKind(n);
  Trevo::FindKindSettings s = SettingsOf(find);
  s.noiseThreshold = threshold;
  s.limit = limit;
  s.amountToMove = amount;
  Trevo::SetFindKindSettings(find, s);
  return find;
}

// At the threshold of 0.05 a swing of 4000 raw counts, as in {5000, 0, 4000}, while a rise of 3000
// does not. A limit kind first has to see a value on the other side of its limit: in {2, 3, 0, 4}
// with limit 1 the 2 and the 3 are passed over, the 0 arms the search and the 4 at tick 3 is
// found.
TEST_F(FindTest, DataFinds) {
  struct Case {
    const char *what;
    WORD kind;
    // In raw sample values; the loop turns it into user units with kUser. The maximum and minimum
    // cases leave it at 0.
    float limit;
    // One inner vector for each record. A search runs on into the next record, but a peak and its
    // fall must lie in the same one: {0, 5000}, {1000, 1000} has no maximum.
    std::vector<std::vector<float>> records;
    LONG direction;
    ULONGLONG start;
    HRESULT hr;
    ULONGLONG at;
  } cases[] = {
      {"a maximum that falls away",
       Trevo::kFindLocalMax,
       0,
       {{0, 5000, 1000}},
       1,
       Pos(0, 0),
       S_OK,
       Pos(0, 1)},
      {"a rise not above e", Trevo::kFindLocalMax, 0, {{0, 3000, 0}}, 1, Pos(0, 0), S_FALSE, kNone},
      {"flat top forward: the first",
       Trevo::kFindLocalMax,
       0,
       {{0, 9000, 9000, 0}},
       1,
       Pos(0, 0),
       S_OK,
       Pos(0, 1)},
      {"flat top backward: the second",
       Trevo::kFindLocalMax,
       0,
       {{0, 9000, 9000, 0}},
       0,
       Pos(0, 3),
       S_OK,
       Pos(0, 2)},
      {"NaN passed over",
       Trevo::kFindLocalMax,
       0,
       {{0, kNaN, 5000, kNaN, 1000}},
       1,
       Pos(0, 0),
       S_OK,
       Pos(0, 2)},
      {"a minimum", Trevo::kFindLocalMin, 0, {{5000, 0, 4000}}, 1, Pos(0, 0), S_OK, Pos(0, 1)},
      {"the fall in the next record starts afresh",
       Trevo::kFindLocalMax,
       0,
       {{0, 5000}, {1000, 1000}},
       1,
       Pos(0, 0),
       S_FALSE,
       kNone},
      {"backward into the previous record's end",
       Trevo::kFindLocalMax,
       0,
       {{0, 5000, 1000}, {0, 0}},
       0,
       Pos(1, 1),
       S_OK,
       Pos(0, 1)},
      {"above: after coming down",
       Trevo::kFindDataAbove,
       1,
       {{2, 3, 0, 4}},
       1,
       Pos(0, 0),
       S_OK,
       Pos(0, 3)},
      {"above: armed across records",
       Trevo::kFindDataAbove,
       1,
       {{0, 0, 0}, {5, 0}},
       1,
       Pos(0, 0),
       S_OK,
       Pos(1, 0)},
      {"above: NaN arms", Trevo::kFindDataAbove, 1, {{2, kNaN, 4}}, 1, Pos(0, 0), S_OK, Pos(0, 2)},
      {"below", Trevo::kFindDataBelow, 1, {{0, 2, 0}}, 1, Pos(0, 0), S_OK, Pos(0, 2)},
      {"backward from tick 0 of record 0",
       Trevo::kFindDataAbove,
       1,
       {{5, 0, 5}},
       0,
       Pos(0, 0),
       S_FALSE,
       kNone},
      {"backward: the previous record read from its end",
       Trevo::kFindDataAbove,
       1,
       {{0, 5, 0.5f}, {0, 0}},
       0,
       Pos(1, 1),
       S_OK,
       Pos(0, 1)},
      {"no position", Trevo::kFindDataAbove, 1, {{0, 5}}, 1, kNone, S_FALSE, kNone},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ZELData::TrevoMemData *data = RecordsOf(c.records);
    // A limit of 1 becomes 1/3200 here, which is what a raw sample of 1 reads as in user units, so
    // the cases can be written in raw values throughout.
    CComPtr<Trevo::ITrevoFind> find = WithSettings(c.kind, 0.05, c.limit * kUser);
    const Found f = Search(find, data, c.direction, c.start);
    EXPECT_EQ(f.hr, c.hr);
    if (c.hr == S_OK) EXPECT_EQ(f.at, c.at);
    data->Release();
  }
}

// Puts the single hit on either side of the places where the search has to fetch more values or
// report progress, so a value skipped or read twice at such a seam would show.
TEST_F(FindTest, AboveFindsItsValueAtEachEdgeOfAReadAndOfAProgressStep) {
  // Reads bring 4096 values; a progress step falls on every 65536th value.
  CComPtr<Trevo::ITrevoFind> above = WithSettings(Trevo::kFindDataAbove, 0, 100 * kUser);
  // The first value that can be found after one that arms the search, both sides of the 4096 read
  // edge, the three values around the 65536 step, and the last value of the record.
  for (const DWORD at : {1u, 4095u, 4096u, 65534u, 65535u, 65536u, 69999u}) {
    SCOPED_TRACE(at);
    std::vector<float> values(70000, 0.0f);
    values[at] = 9000;
    // A NaN shortly before the hit must not disturb the search. The guard keeps the index in
    // range: for at = 1 the unsigned at - 2 would wrap to a huge number.
    if (at > 2) values[at - 2] = kNaN;
    ZELData::TrevoMemData *data = RecordsOf({values}, 1);
    const Found f = Search(above, data, 1, Pos(0, 0));
    EXPECT_EQ(f.hr, S_OK);
    EXPECT_EQ(f.at, Pos(0, at));
    data->Release();
  }
}

TEST_F(FindTest, BackwardSearchesCrossBufferEdges) {
  // 40 values, one peak at 3: the backward walk from the end refills twice before it.
  std::vector<float> values(40, 0.0f);
  values[3] = 9000;
  ZELData::TrevoMemData *data = RecordsOf({values});
  CComPtr<Trevo::ITrevoFind> max = WithSettings(Trevo::kFindLocalMax, 0.05);
  // Tick 39 is the last value, so the walk covers 36 flat values before it meets the peak at tick
  // 3.
  Found f = Search(max, data, 0, Pos(0, 39));
  EXPECT_EQ(f.hr, S_OK);
  EXPECT_EQ(f.at, Pos(0, 3));
  f = Search(max, data, 0, Pos(0, 40));  // from the record's end: the values before it
  EXPECT_EQ(f.at, Pos(0, 3));
  // The limit kind takes the same path backward: the zeros from tick 39 down arm it and the 9000
  // at tick 3 is the hit.
  CComPtr<Trevo::ITrevoFind> above = WithSettings(Trevo::kFindDataAbove, 0, 100 * kUser);
  f = Search(above, data, 0, Pos(0, 39));
  EXPECT_EQ(f.at, Pos(0, 3));
  data->Release();
}

// A progress reporter that counts its steps and cancels once limit were taken.
struct StepLog {
  // Stays at -1 when no reporter was made, which tells that apart from a reporter made for zero
  // steps.
  long steps = -1;
  std::u16string caption;
  int taken = 0;
  // High enough that no search here reaches it, so by default nothing is cancelled.
  int limit = 1 << 30;
} g_steps;

// Stands in for the progress window. It keeps its counts in g_steps because MakeCountingProgress
// is a plain function that gets no context to pass on, and because the search may drop the
// reporter before the test looks at the counts.
class CountingProgress final : public qv::HeapObject<IProgress> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IProgress>(this, iid, out);
  }
  // Counts first and compares afterwards: with a limit of 2 the first two steps return S_OK and
  // the third S_FALSE, which the search takes as a cancel. The count then stands at 3, one above
  // the limit.
  STDMETHODIMP Step() override { return ++g_steps.taken > g_steps.limit ? S_FALSE : S_OK; }
  STDMETHODIMP SetPosition(LONG) override { return S_OK; }
  STDMETHODIMP SetMessage(IZELString *) override { return S_OK; }
  // Counts as one step whatever the amount, so the totals don't depend on which of the two calls a
  // search uses.
  STDMETHODIMP StepBy(double) override { return Step(); }
  STDMETHODIMP SetButtonText(IZELString *) override { return S_OK; }
};

// Notes how many steps were announced and under which caption, then hands the caller a counting
// reporter. A null caption is stored as an empty string, since assigning null to the string would
// be undefined.
HRESULT MakeCountingProgress(long steps, const WCHAR *caption, const WCHAR *, bool,
                             const WCHAR *, IProgress **out) {
  g_steps.steps = steps;
  g_steps.caption = caption ? caption : u"";
  *out = new CountingProgress();  // made with its one reference
  return S_OK;
}

TEST_F(FindTest, LongDataSearchesShowProgressAndStopWhenCancelled) {
  // Five records of 60,000 values; the only value above the limit is the last one.
  const std::vector<float> flat(60000, 0.0f);
  std::vector<float> last = flat;
  last.back() = 9000;
  ZELData::TrevoMemData *data = RecordsOf({flat, flat, flat, flat, last}, 1);
  CComPtr<Trevo::ITrevoFind> above = WithSettings(Trevo::kFindDataAbove, 0, 100 * kUser);
  struct Case {
    LONG direction;
    ULONGLONG start;
    int limit;  // steps taken before the user cancels
    HRESULT hr;
    // From the start there are 300,000 values to walk: 300,000 / 65,536 gives 4 whole steps, and
    // one more makes 5. From tick 30,000 of record 3 there are 90,000 left, which gives 1 + 1 = 2.
    long steps;  // one for every 65536 values to walk, and one
  } cases[] = {
      {1, Pos(0, 0), 1 << 30, S_OK, 5},
      {1, Pos(0, 0), 2, Trevo::kSearchCancelled, 5},
      {1, Pos(3, 30000), 0, Trevo::kSearchCancelled, 2},
      {0, Pos(4, 59999), 1, Trevo::kSearchCancelled, 5},
  };
  // The maker is set for the whole process, so it has to be taken out again after the loop or
  // later tests would go on using this one.
  VEK::SetProgressMaker(&MakeCountingProgress);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction << " " << c.limit);
    // The fresh log also puts the limit back to its default, so the case's own limit must be set
    // after it.
    g_steps = StepLog{};
    g_steps.limit = c.limit;
    const Found f = Search(above, data, c.direction, c.start);
    EXPECT_EQ(f.hr, c.hr);
    EXPECT_EQ(g_steps.steps, c.steps);
    EXPECT_EQ(g_steps.caption, u"Find Data");
    if (c.hr == S_OK) {
      EXPECT_EQ(f.at, Pos(4, 59999));
    } else {
      // A cancelled walk stops at the step that saw the cancel.
      EXPECT_EQ(g_steps.taken, c.limit + 1);
    }
  }
  VEK::SetProgressMaker(nullptr);
  data->Release();
}

// Block and file positions and moves by time. An end is the tick after the record's last, so
// Pos(2, 100) is the end of the file. Most kinds need a start and return S_FALSE for kNone, but
// the start of the file is found without one. Direction 1 is passed throughout, even to the
// backward kinds: the kind itself decides which way it goes.
TEST_F(FindTest, PlacesAndMoves) {
  Recording rec;
  struct Case {
    WORD kind;
    // Used by the two moves only. An amount of 0.05 takes tick 10 to tick 60, so 1 is 1000 ticks.
    // Zero differs between them: forward still advances one tick, from 10 to 11, while backward
    // stays at 10. A move that would leave the data finds nothing.
    double amount;
    ULONGLONG start;
    HRESULT hr;
    ULONGLONG at;
  } cases[] = {
      {Trevo::kFindStartOfFile, 1, kNone, S_OK, Pos(0, 0)},
      {Trevo::kFindEndOfFile, 1, Pos(0, 5), S_OK, Pos(2, 100)},
      {Trevo::kFindStartOfRecord, 1, Pos(1, 50), S_OK, Pos(1, 0)},
      {Trevo::kFindStartOfRecord, 1, kNone, S_FALSE, kNone},
      {Trevo::kFindEndOfRecord, 1, Pos(1, 50), S_OK, Pos(1, 100)},
      {Trevo::kFindStartOfNextRecord, 1, Pos(0, 10), S_OK, Pos(1, 0)},
      {Trevo::kFindStartOfNextRecord, 1, Pos(2, 10), S_FALSE, kNone},
      {Trevo::kFindEndOfPreviousRecord, 1, Pos(2, 0), S_OK, Pos(1, 100)},
      {Trevo::kFindEndOfPreviousRecord, 1, Pos(0, 10), S_FALSE, kNone},
      {Trevo::kFindMoveForward, 0, Pos(0, 10), S_OK, Pos(0, 11)},
      {Trevo::kFindMoveForward, 0.05, Pos(0, 10), S_OK, Pos(0, 60)},
      {Trevo::kFindMoveForward, 2, Pos(2, 10), S_FALSE, kNone},
      {Trevo::kFindMoveForward, 1, kNone, S_FALSE, kNone},
      {Trevo::kFindMoveBackward, 0, Pos(0, 10), S_OK, Pos(0, 10)},
      {Trevo::kFindMoveBackward, 0.02, Pos(1, 50), S_OK, Pos(1, 30)},
      {Trevo::kFindMoveBackward, 0.01, Pos(0, 0), S_FALSE, kNone},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.amount << " " << std::hex << c.start);
    CComPtr<Trevo::ITrevoFind> find = WithSettings(c.kind, 0.05, 0, c.amount);
    const Found f = Search(find, rec.Rd(), 1, c.start);
    EXPECT_EQ(f.hr, c.hr);
    if (c.hr == S_OK) EXPECT_EQ(f.at, c.at);
  }
}

// With no last record there is no end to give, and a comment search has nothing to walk; both must
// say S_FALSE instead of failing.
TEST_F(FindTest, EndOfFileOfDataWithoutRecordsFindsNothing) {
  ZELData::TrevoMemData *empty = RecordsOf({});
  CComPtr<Trevo::ITrevoFind> end = NewKind(Trevo::kFindEndOfFile);
  EXPECT_EQ(Search(end, empty, 1, Pos(0, 0)).hr, S_FALSE);
  CComPtr<Trevo::ITrevoFind> comment = NewKind(Trevo::kFindComment);
  EXPECT_EQ(Search(comment, empty, 1, Pos(0, 0)).hr, S_FALSE);
  empty->Release();
}

// A document in page view makes the block kinds speak of pages, while a null document counts as a
// view of records.
TEST_F(FindTest, BlockKindsNameThePagesOfAPageView) {
  PageViewDoc doc;
  EXPECT_EQ(Trevo::FindGetViewDataSpace(&doc).id, VEKIds::DataSpacePages);
  EXPECT_EQ(Trevo::FindGetViewDataSpace(nullptr).id, VEKIds::DataSpaceRecords);
  IZELString *s = nullptr;
  Trevo::FindClassObject(Trevo::kFindStartOfNextRecord)->GetDisplayName(&doc, &s);
  ZEL::String name;
  // Attach takes over the string that GetDisplayName handed out, so the test doesn't release it
  // itself.
  name.Attach(s);
  EXPECT_EQ(name.ToStdWString(), u"Start of next page");
  // Without page data the page case finds nothing.
  Recording rec;
  CComPtr<Trevo::ITrevoFind> find = NewKind(Trevo::kFindEndOfRecord);
  EXPECT_EQ(Search(find, rec.Rd(), 1, Pos(1, 5), 0, &doc).hr, S_FALSE);
}

// These functions count directions the other way round from ITrevoFind::Find: 0 is forward and 1
// backward. Channel -2 takes in all channels. Reaching the bound without a match gives E_FAIL, and
// S_FALSE is kept for a missing start. Case is ignored. A blank in the text matches a blank or an
// underscore, but an underscore matches only itself, so "be_ta" passes over Pos(2, 5) and stops at
// Pos(2, 90).
TEST_F(FindTest, CommentSearch) {
  Recording rec;
  struct Case {
    const char *what;
    const char16_t *text;
    LONG channel, direction;
    // Both ends belong to the search: a comment lying exactly on the bound is still found.
    ULONGLONG from, to;
    HRESULT hr;
    ULONGLONG at;
  } cases[] = {
      {"any text", u"", -2, 0, Pos(0, 0), Pos(2, 100), S_OK, Pos(0, 10)},
      {"capitals find lower case", u"BETA", -2, 0, Pos(0, 11), Pos(2, 100), S_OK, Pos(1, 20)},
      {"lower case finds capitals", u"beta g", -2, 0, Pos(0, 0), Pos(2, 100), S_OK, Pos(1, 20)},
      {"a blank between the letters", u"beta", -2, 0, Pos(1, 21), Pos(2, 100), E_FAIL, kNone},
      {"all channels pass channel 3", u"", 3, 0, Pos(1, 21), Pos(2, 100), S_OK, Pos(1, 50)},
      {"channel 2 passes over 3", u"", 2, 0, Pos(0, 11), Pos(2, 100), S_OK, Pos(1, 50)},
      {"backward, the records in reverse", u"", -2, 1, Pos(2, 4), Pos(0, 0), S_OK, Pos(1, 50)},
      {"backward down to the bound", u"", 3, 1, Pos(1, 49), Pos(1, 21), E_FAIL, kNone},
      {"the bound is inclusive", u"gamma", -2, 0, Pos(0, 0), Pos(1, 20), S_OK, Pos(1, 20)},
      {"no start", u"", -2, 0, kNone, Pos(2, 100), S_FALSE, kNone},
      {"a blank finds a blank", u"be ta", -2, 0, Pos(1, 21), Pos(2, 100), S_OK, Pos(2, 5)},
      {"a blank finds an underscore", u"be ta", -2, 0, Pos(2, 6), Pos(2, 100), S_OK, Pos(2, 90)},
      {"an underscore finds only itself", u"be_ta", -2, 0, Pos(0, 0), Pos(2, 100), S_OK,
       Pos(2, 90)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ULONGLONG at = kNone;
    const HRESULT hr = Trevo::FindCommentFrom(rec.Rd(), c.channel, c.direction, c.from, c.to, &at,
                                              ZEL::String(c.text));
    EXPECT_EQ(hr, c.hr);
    if (c.hr == S_OK) EXPECT_EQ(at, c.at);
  }
  ULONGLONG at = kNone;
  EXPECT_EQ(Trevo::FindEventMarkerFrom(rec.Rd(), -2, 0, Pos(0, 0), Pos(2, 100), &at), S_OK);
  EXPECT_EQ(at, Pos(0, 40));
  // The marker at Pos(0, 40) is not on channel 3, so a search limited to that channel goes on to
  // Pos(2, 60).
  EXPECT_EQ(Trevo::FindEventMarkerFrom(rec.Rd(), 3, 0, Pos(0, 0), Pos(2, 100), &at), S_OK);
  EXPECT_EQ(at, Pos(2, 60));
  EXPECT_EQ(Trevo::FindEventMarkerFrom(rec.Rd(), -2, 1, Pos(2, 59), Pos(0, 0), &at), S_OK);
  EXPECT_EQ(at, Pos(0, 40));

  // Stepping back from tick 0 leads to the end of the record before, tick 100 and not 99. At the
  // very first position there is nowhere to go and the position comes back unchanged.
  EXPECT_EQ(Trevo::PreviousPosition(Pos(2, 0), rec.Rd()), Pos(1, 100));
  EXPECT_EQ(Trevo::PreviousPosition(Pos(2, 10), rec.Rd()), Pos(2, 9));
  EXPECT_EQ(Trevo::PreviousPosition(Pos(0, 0), rec.Rd()), Pos(0, 0));
}

TEST_F(FindTest, CommentAndMarkerFinds) {
  Recording rec;
  CComPtr<Trevo::ITrevoFind> comment = NewKind(Trevo::kFindComment);
  // With JustThisChannel=1 the channel given to Find matters: channel 3 gets the comment at Pos(1,
  // 20), channel 2 the one at Pos(0, 10).
  comment->SetFindData(u"JustThisChannel=1;WhatToLookFor=beta;");
  EXPECT_EQ(Search(comment, rec.Rd(), 1, Pos(0, 0), 3).at, Pos(1, 20));
  EXPECT_EQ(Search(comment, rec.Rd(), 1, Pos(0, 0), 2).at, Pos(0, 10));
  EXPECT_EQ(Search(comment, rec.Rd(), 1, Pos(0, 11), 2).hr, S_FALSE) << "be ta is no match";
  // Backward the start itself is never found.
  EXPECT_EQ(Search(comment, rec.Rd(), 0, Pos(1, 20), 3).hr, S_FALSE);
  EXPECT_EQ(Search(comment, rec.Rd(), 0, Pos(1, 21), 3).at, Pos(1, 20));
  // An empty text matches any comment, and with JustThisChannel=0 the channel passed to Find no
  // longer narrows the search.
  comment->SetFindData(u"JustThisChannel=0;WhatToLookFor=;");
  EXPECT_EQ(Search(comment, rec.Rd(), 0, Pos(2, 0), 0).at, Pos(1, 50))
      << "from the start of record 2 back into the end of record 1";
  EXPECT_EQ(Search(comment, rec.Rd(), 1, Pos(3, 0), 0).hr, S_FALSE) << "a record past the data";
  EXPECT_EQ(Search(comment, rec.Rd(), 0, Pos(0, 0), 0).hr, S_FALSE);

  CComPtr<Trevo::ITrevoFind> marker = NewKind(Trevo::kFindEventMarker);
  // A new marker find looks at all channels: asked for channel 3, it still stops at Pos(0, 40)
  // until JustThisChannel is set.
  EXPECT_EQ(Search(marker, rec.Rd(), 1, Pos(0, 0), 3).at, Pos(0, 40));
  marker->SetFindData(u"JustThisChannel=1;");
  EXPECT_EQ(Search(marker, rec.Rd(), 1, Pos(0, 0), 3).at, Pos(2, 60));
  // The start is left out when going backward, and the marker at Pos(2, 60) is the first one on
  // channel 3, so nothing is left.
  EXPECT_EQ(Search(marker, rec.Rd(), 0, Pos(2, 60), 3).hr, S_FALSE);
}

}  // namespace
