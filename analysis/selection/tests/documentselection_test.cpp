/*
 * Exercises a selection bound to a document: setting ranges, batching notifications, searching
 * samples, measuring, comparing and copying. The tests build an Observed, call its selection, then
 * compare the answers, the stored range and the event log. Taking the log also empties it, so each
 * check sees just the events since the previous take. Positions are written record:tick.
 */
#include "analysis/selection/documentselection.h"

#include <gtest/gtest.h>

#include "analysis/selection/tests/selection_fixtures.h"
#include "messages/selection/automationselection.h"

namespace {

using namespace seltest;

// The second and fifth rows belong together: a start at 0:10 moves on to 1:0 when the end is 1:3,
// but the same start with an end at 1:0 is refused. A point at 0:10 stays where it is.
TEST(DocumentSelection, SetRangeClampsAndChecksAgainstTheRecords) {
  // Record 0 has 10 ticks, record 1 has 6.
  const struct {
    const char *name;
    TickPosition start, end;
    HRESULT answer;
    const char *range;  // as stored; for a refusal the range before
  } cases[] = {
      {"an end at tick 0 is kept", At(0, 3), At(1, 0), S_OK, "0:3-1:0"},
      {"the end of record 0 to tick 0 of record 1 is refused", At(0, 10), At(1, 0), E_FAIL,
       "0:1-0:2"},
      {"a point at a record's end is kept", At(0, 10), At(0, 10), S_OK, "0:10-0:10"},
      {"swapped ends are ordered", At(1, 4), At(0, 2), S_OK, "0:2-1:4"},
      {"a start at a record's end moves to the next", At(0, 10), At(1, 3), S_OK, "1:0-1:3"},
      {"an unset end is the end of the data", At(1, 2), kUnset, S_OK, "1:2-1:6"},
      {"tick INT_MAX is the end of its record", At(0, 2), At(0, kMax), S_OK, "0:2-0:10"},
      {"both unset is refused", kUnset, kUnset, E_FAIL, "0:1-0:2"},
      {"beyond the data is limited to its end", At(2, 0), At(2, 4), S_OK, "1:6-1:6"},
  };
  for (const auto &c : cases) {
    Observed o;
    // A known range set beforehand lets a refused row show that 0:1-0:2 survives.
    const TickPosition s = At(0, 1), e = At(0, 2);
    ASSERT_EQ(o.selection->SetRange(&s, &e), S_OK);
    // Drops the events of the preparation, so the later check sees those of the tested call alone.
    o.events.Take();
    EXPECT_EQ(o.selection->SetRange(&c.start, &c.end), c.answer) << c.name;
    EXPECT_EQ(o.Range(), c.range) << c.name;
    EXPECT_EQ(o.events.Take(), c.answer == S_OK ? "about changed" : "") << c.name;
  }
}

// The first change in a batch sends "about" at once; "changed" waits for the outermost EndUpdate
// that is told to notify. Views can thus react before and after a batch without hearing of every
// step.
TEST(DocumentSelection, BatchesSendTheFirstAboutAndOweTheChangeToTheOutermostEnd) {
  Observed o;
  auto &sel = *o.selection;
  const TickPosition s = At(0, 1), e = At(0, 5);
  const double band[2] = {100, -100};

  sel.BeginUpdate();
  sel.SetRange(&s, &e);
  sel.AssignChannelRange(0, band);
  sel.AssignChannelRangeAndSelect(1, nullptr, VARIANT_TRUE);
  sel.DeselectChannel(1);
  sel.SelectAllChannels(3);
  EXPECT_EQ(o.events.Take(), "about");
  sel.EndUpdate(VARIANT_TRUE);
  EXPECT_EQ(o.events.Take(), "changed") << "five changes, one of each";

  sel.BeginUpdate();
  sel.BeginUpdate();
  sel.Reset();
  sel.EndUpdate(VARIANT_TRUE);
  EXPECT_EQ(o.events.Take(), "about") << "the inner end owes the change";
  sel.EndUpdate(VARIANT_TRUE);
  EXPECT_EQ(o.events.Take(), "changed");

  sel.BeginUpdate();
  sel.SetRange(&s, &e);
  sel.EndUpdate(VARIANT_FALSE);
  EXPECT_EQ(o.events.Take(), "about") << "no notification: the change stays owed";
  // This batch changes nothing itself, so it sends no "about"; its "changed" settles the debt left
  // by the EndUpdate with VARIANT_FALSE.
  sel.BeginUpdate();
  sel.EndUpdate(VARIANT_TRUE);
  EXPECT_EQ(o.events.Take(), "changed") << "owed from the batch before";

  sel.SetFlags(0);
  EXPECT_EQ(o.events.Take(), "") << "the same flags";
  sel.SetFlags(0x08000000);
  EXPECT_EQ(o.events.Take(), "changed") << "new flags: changed only";
  sel.MarkChannelSelected(4, VARIANT_TRUE);
  sel.SetTag(7);
  EXPECT_EQ(o.events.Take(), "") << "marking a channel and the tag are silent";
  // Selecting the channels and setting the range in one call outside a batch still gives a single
  // pair of events.
  sel.SelectAllAndSetRange(2, &s, &e);
  EXPECT_EQ(o.events.Take(), "about changed");
}

// Kind 0 asks for the minimum and kind 1 for the maximum. From 0:5 to 1:6 the maximum is 9.5 at
// 1:4, beating the 9 at 0:9, so the search must not stop at the first record. A point answers its
// own sample whatever the kind, even 9.
TEST(DocumentSelection, ValueAtSelectionSearchesTheSamplesOfEveryRecordInTheRange) {
  const struct {
    const char *name;
    TickPosition start, end;
    DWORD kind;
    ULONGLONG position;
    double value;
  } cases[] = {
      {"the first of two minima", At(0, 0), At(0, 10), 0, Packed(0, 2), 1},
      {"the maximum", At(0, 0), At(0, 10), 1, Packed(0, 9), 9},
      {"the minimum across records", At(0, 5), At(1, 6), 0, Packed(1, 2), 0.5},
      {"the maximum across records", At(0, 5), At(1, 6), 1, Packed(1, 4), 9.5},
      {"kind 2 the start", At(0, 3), At(1, 1), 2, Packed(0, 3), 4},
      {"kind 3 the end", At(0, 3), At(1, 1), 3, Packed(1, 1), 8},
      {"a point, kind 0", At(0, 6), At(0, 6), 0, Packed(0, 6), 8},
      {"a point, kind 1", At(0, 6), At(0, 6), 1, Packed(0, 6), 8},
      {"a point, kind 3", At(0, 6), At(0, 6), 3, Packed(0, 6), 8},
      {"a point, kind 9", At(0, 6), At(0, 6), 9, Packed(0, 6), 8},
  };
  for (const auto &c : cases) {
    Observed o;
    // Selects channel 0 without a value band, as the value is asked of that channel.
    o.selection->AssignChannelRange(0, nullptr);
    ASSERT_EQ(o.selection->SetRange(&c.start, &c.end), S_OK) << c.name;
    ULONGLONG position = 0;
    double value = 0;
    EXPECT_EQ(o.selection->GetValueAtSelection(c.kind, 0, &position, &value), S_OK) << c.name;
    EXPECT_EQ(position, c.position) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
  Observed empty;
  ULONGLONG position = 0;
  // Starts at 5 so that the expected 0 proves the call writes its output even when it answers
  // S_FALSE.
  double value = 5;
  EXPECT_EQ(empty.selection->GetValueAtSelection(0, 0, &position, &value), S_FALSE);
  EXPECT_EQ(position, kNoPosition);
  EXPECT_EQ(value, 0);
}

TEST(DocumentSelection, TicksAndLengthsCountFromTheStartOfTheRecording) {
  Observed o;
  auto &sel = *o.selection;
  LONGLONG length = 0, a = 0, b = 0;
  EXPECT_EQ(sel.GetLengthTicks(&length), E_FAIL) << "nothing selected";
  sel.AssignChannelRange(0, nullptr);
  // Record 0 is 10 ticks long, so 1:2 lies at 10 + 2 = 12 and the length is 12 - 3 = 9. Halfway
  // between 3 and 12 is 7.5, which is answered as tick 7 of record 0.
  const TickPosition s = At(0, 3), e = At(1, 2);
  ASSERT_EQ(sel.SetRange(&s, &e), S_OK);
  EXPECT_EQ(sel.GetLengthTicks(&length), S_OK);
  EXPECT_EQ(length, 9) << "7 ticks of record 0 and 2 of record 1";
  EXPECT_EQ(sel.GetAbsoluteTicks(&a, &b), S_OK);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 12);
  ULONGLONG mid = 0;
  EXPECT_EQ(sel.GetMidPosition(&mid), S_OK);
  EXPECT_EQ(mid, Packed(0, 7));
  VARIANT_BOOL one = VARIANT_TRUE;
  EXPECT_EQ(sel.IsWithinOneRecord(&one), S_OK);
  EXPECT_EQ(one, VARIANT_FALSE);
  LONG first = 0, end = 0;
  // With channels 0 and 3 selected the span is 0 to 4: the end is one past the last selected
  // channel, and the gap between them does not matter.
  sel.AssignChannelRange(3, nullptr);
  EXPECT_EQ(sel.GetSelectedChannelSpan(&first, &end), S_OK);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 4);
  LONG withData = 0;
  // Leaves channel 3 as the only selected one. The call still reports its number, and S_FALSE
  // tells that it has no samples.
  sel.DeselectChannel(0);
  EXPECT_EQ(sel.GetFirstChannelWithData(&withData), S_FALSE) << "channel 3 has no samples";
  EXPECT_EQ(withData, 3);
}

TEST(DocumentSelection, IsSameAsComparesRangesAndEntriesOfDocumentSelectionsOnly) {
  Observed a, b;
  const TickPosition s = At(0, 1), e = At(1, 2);
  const double band[2] = {10, -10};
  for (Observed *o : {&a, &b}) {
    o->selection->SetRange(&s, &e);
    o->selection->AssignChannelRange(1, band);
  }
  VARIANT_BOOL same = VARIANT_FALSE;
  EXPECT_EQ(a.selection->IsSameAs(b.selection, &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);
  // Only the lower limit of the band differs, by 1, which must be enough to make the selections
  // unequal.
  const double other[2] = {10, -11};
  b.selection->AssignChannelRange(1, other);
  EXPECT_EQ(a.selection->IsSameAs(b.selection, &same), S_OK);
  EXPECT_EQ(same, VARIANT_FALSE);

  // A clone is a document selection with the same binding.
  CComPtr<IAutoTrevoSelection> clone;
  ASSERT_EQ(a.selection->Clone(&clone.p), S_OK);
  CComPtr<IRecordDataSelection> cloned;
  ASSERT_EQ(clone->QueryInterface(IID_IRecordDataSelection, reinterpret_cast<void **>(&cloned.p)),
            S_OK);
  EXPECT_EQ(a.selection->IsSameAs(cloned, &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);
  CComPtr<ITrevoDataSelection> data;
  clone->QueryInterface(IID_ITrevoDataSelection, reinterpret_cast<void **>(&data.p));
  CComPtr<IRecordData> bound;
  data->GetRecordData(&bound.p);
  EXPECT_EQ(bound.p, a.document.Records());
}

TEST(DocumentSelection, CopyFromRebindsToPagesAndFailsCleanlyWithoutThem) {
  auto pagesSelection = [] {
    CComPtr<IAutoTrevoSelection> other;
    // Assigning to the raw member takes no reference, so the AddRef that follows supplies the one
    // the smart pointer releases later.
    other.p = new COMTrevoSelection();
    other.p->AddRef();
    const DataSpaceId pages{VEKIds::DataSpacePages, 0, 0};
    const TickPosition s = At(1, 1), e = At(1, 3);
    other->SetDataSpaceAndRange(&pages, &s, &e);
    other->AssignChannelRange(0, nullptr);
    return other;
  };
  {
    Observed o(true);
    // The temporary smart pointer lives until the end of the full expression, which keeps the
    // source selection alive during the call.
    EXPECT_EQ(o.selection->CopyFrom(pagesSelection().p), S_OK);
    EXPECT_EQ(o.selection->Binding(), o.document.Pages());
    EXPECT_EQ(o.Range(), "1:1-1:3");
    EXPECT_EQ(o.events.Take(), "about changed");
  }
  {
    Observed o(false);
    const TickPosition s = At(0, 1), e = At(0, 2);
    o.selection->SetRange(&s, &e);
    o.events.Take();
    const DataSpaceId pages{VEKIds::DataSpacePages, 0, 0};
    // A failed lookup also drops the binding to the records that was there before, so the same
    // range that was accepted above is refused afterwards.
    EXPECT_EQ(o.selection->SetDataSpaceAndRange(&pages, &s, &e), E_FAIL) << "no pages";
    EXPECT_EQ(o.selection->Binding(), nullptr);
    EXPECT_EQ(o.selection->SetRange(&s, &e), E_FAIL) << "no binding: no range";
    ULONGLONG position = 0;
    double value = 0;
    // With channel 0 selected, the value request still fails with E_FAIL, whereas a fresh
    // selection with nothing selected answers S_FALSE.
    o.selection->AssignChannelRange(0, nullptr);
    EXPECT_EQ(o.selection->GetValueAtSelection(0, 0, &position, &value), E_FAIL);
    // Copying from a pages selection succeeds even where the document has no pages; the result is
    // simply left unbound.
    EXPECT_EQ(o.selection->CopyFrom(pagesSelection().p), S_OK);
    EXPECT_EQ(o.selection->Binding(), nullptr);
  }
}

TEST(DocumentSelection, SetDataSpaceAndRangeAnswersTheRangeWhenTheLookupSucceeds) {
  Observed o;
  const DataSpaceId records{VEKIds::DataSpaceRecords, 0, 0};
  // The first pair is the one SetRange refuses, 0:10 to 1:0. The records are found, so the E_FAIL
  // comes from the range, and the next call with a valid point succeeds.
  const TickPosition from = At(0, 10), to = At(1, 0), good = At(0, 4);
  EXPECT_EQ(o.selection->SetDataSpaceAndRange(&records, &from, &to), E_FAIL);
  EXPECT_EQ(o.selection->SetDataSpaceAndRange(&records, &good, &good), S_OK);
  EXPECT_EQ(o.Range(), "0:4-0:4");
}

}  // namespace
