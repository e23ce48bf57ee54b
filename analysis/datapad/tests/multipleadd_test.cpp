// The multiple add's runs over a scripted walk and the real data pad, on the fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "analysis/datapad/datapad.h"
#include "analysis/datapad/multipleadd.h"
#include "analysis/datapad/tests/datapad_fixtures.h"
#include "platform/testing/win_testing.h"

using datapad::DataPad;
using datapad::DataPadRow;
using Trevo::MultipleAddToDataPad;

namespace {

// The document's subject: counts the refresh events.
class CountingSubject final : public ISubject {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ISubject>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Only a refresh event whose argument is a DWORD of 0 counts. Other events, and a null argument,
  // are accepted and ignored.
  STDMETHODIMP Notify(DWORD id, void *args) override {
    if (id == Trevo::kDataPadRefreshEvent && args && *static_cast<DWORD *>(args) == 0) ++refreshes;
    return S_OK;
  }
  STDMETHODIMP Attach(IObserver *) override { return E_NOTIMPL; }
  STDMETHODIMP Detach(IObserver *) override { return E_NOTIMPL; }
  STDMETHODIMP AttachForEvent(IObserver *, DWORD, DWORD) override { return E_NOTIMPL; }
  int refreshes = 0;
};

// The document: its data pad, undo history and subject.
class PadDocument final : public acttest::AutoDocStub {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // The history can be switched off to play a document without undo. It is a member object, so
    // the reference is added on it and not on the document.
    if (iid == IID_IUndoHistory) {
      *out = withHistory ? static_cast<IUndoHistory *>(&history) : nullptr;
      if (!*out) return E_NOINTERFACE;
      history.AddRef();
      return S_OK;
    }
    // The subject answers for itself, as a separate object with its own interface list.
    if (iid == IID_ISubject) return subject.QueryInterface(iid, out);
    return qv::QueryInterfaceList<IAutoTrevoDoc>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Follows the usual COM rule: the caller owns the reference it gets, and a document without a
  // pad returns null and E_FAIL.
  STDMETHODIMP GetDataPad(IUnknown **out) override {
    *out = pad ? static_cast<IDataPad *>(pad.p) : nullptr;
    if (*out) (*out)->AddRef();
    return pad ? S_OK : E_FAIL;
  }
  CComPtr<DataPad> pad;
  acttest::History history;
  CountingSubject subject;
  // Set to false before a run to make the request for IID_IUndoHistory fail.
  bool withHistory = true;
};

// A walk of count selections; each step runs the hook (with the step's number from 1).
class ScriptedWalk final : public Trevo::MultiAddWalk {
 public:
  ScriptedWalk(LONG count, std::function<void(LONG)> hook)
      : m_count(count), m_hook(std::move(hook)) {}
  bool HasData() override { return m_count > 0; }
  // The first and later steps share one counter, so a count of 3 gives true three times and then
  // false, whichever method is called.
  bool FirstStep() override { return Step(); }
  bool NextStep() override { return Step(); }
  LONG ExpectedCount() override { return m_count; }
  bool StepsWholeRecords() override { return false; }

 private:
  // The step number goes up before the hook runs, so the hook sees 1 for the first selection. The
  // hook runs while the walk is still selecting, before the caller can add that selection's row.
  bool Step() {
    if (m_step >= m_count) return false;
    ++m_step;
    if (m_hook) m_hook(m_step);
    return true;
  }
  LONG m_count;
  LONG m_step = 0;
  std::function<void(LONG)> m_hook;
};

// Each walk copies the count and hook when it is made, so a test must set both before it starts a
// run. The selection records are kept, so a test can check what the runner passed in and how many
// walks it asked for.
class ScriptedWalks final : public Trevo::MultiAddWalkMaker {
 public:
  std::unique_ptr<Trevo::MultiAddWalk> IntervalWalk(IAutoTrevoDoc *, const RepeatSelectData &r,
                                                    LONG room) override {
    records.push_back(r);
    rooms.push_back(room);
    return std::make_unique<ScriptedWalk>(count, hook);
  }
  std::unique_ptr<Trevo::MultiAddWalk> PeriodWalk(IAutoTrevoDoc *,
                                                  const RepeatSelectData &r) override {
    records.push_back(r);
    return std::make_unique<ScriptedWalk>(count, hook);
  }
  LONG count = 0;
  std::function<void(LONG)> hook;
  std::vector<RepeatSelectData> records;
  // Filled by interval walks alone; a period walk is given no room.
  std::vector<LONG> rooms;
};

class MultipleAdd : public ::testing::Test {
 protected:
  void SetUp() override {
    msgtest::EnsureRegistered();
    Fresh();
  }
  // A new document, pad, walk maker and runner.
  void Fresh() {
    // The runner was built with the raw address of the document, so it goes before the document is
    // replaced.
    runner.reset();
    made = std::make_unique<PadDocument>();
    // The pad points back to its document, while the document holds the pad's starting reference.
    made->pad.Attach(new DataPad(made.get()));
    walks = std::make_shared<ScriptedWalks>();
    runner = std::make_unique<MultipleAddToDataPad>(made.get(), walks);
  }
  // The same order as in Fresh: the runner first, then the document it points to.
  void TearDown() override {
    runner.reset();
    made.reset();
    qv::testing::ResetWindowSystem();
  }
  size_t Rows() const { return made->pad->Rows().size(); }
  bool CanUndo() {
    VARIANT_BOOL can = VARIANT_FALSE;
    made->history.CanUndo(&can);
    return can != VARIANT_FALSE;
  }

  // Declared first, so the fake clock is in place before the runner is built and is still there
  // when the other members are destroyed.
  qv::testing::FakeTime time;
  std::unique_ptr<PadDocument> made;
  std::shared_ptr<ScriptedWalks> walks;
  std::unique_ptr<MultipleAddToDataPad> runner;
};

}  // namespace

TEST_F(MultipleAdd, RowsOfARunAreOneUndoableStepWithinTheRoomLeft) {
  struct Case {
    const char *name;
    size_t present;  // rows before the run
    LONG found;      // selections the walk finds
    HRESULT result;
    LONG added;
    // Room is 0x100000 (1,048,576) rows less those present: 1,048,576 - 1,048,570 = 6, so ten
    // selections found give only six rows.
    LONG room;
    // An action is stored once a selection was found, even if its row was refused and nothing was
    // added. Without any selection there is none.
    bool action;  // an action stored
  } cases[] = {
      {"eight on an empty pad", 0, 8, S_OK, 8, 0x100000, true},
      {"room 6 at 1,048,570 rows", 1048570, 10, S_OK, 6, 6, true},
      {"the first row refused", 0x100000, 3, S_FALSE, 0, 0, true},
      {"nothing found", 0, 0, S_FALSE, 0, 0x100000, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Empty rows fill the pad quickly up to the limit under test, without a run.
    if (c.present) made->pad->InsertRows(0, std::vector<DataPadRow>(c.present));
    walks->count = c.found;
    std::vector<double> steps;
    walks->hook = [&](LONG) {
      // The progress is asked for at every step because it exists only during a run. Eight
      // selections with ample room make each step 100 / 8 = 12.5 percent; ten selections with room
      // for 6 make it 100 / 6, about 16.67.
      if (auto *p = runner->RunningProgress()) steps.push_back(p->StepPercent());
    };
    RepeatSelectData record;
    record.FindUsing = 1;
    // The result is S_OK if at least one row was added and S_FALSE if none was, so a full pad is
    // not an error.
    EXPECT_EQ(runner->AddForInterval(record), c.result);
    EXPECT_EQ(runner->AddedCount(), c.added);
    EXPECT_EQ(Rows(), c.present + size_t(c.added));
    // Comparing the whole list also proves that the run made exactly one walk.
    ASSERT_EQ(walks->rooms, std::vector<LONG>{c.room});
    EXPECT_EQ(walks->records[0].FindUsing, 1);
    // The progress must be gone once the run returns, or a later caller would reach a dead dialog.
    EXPECT_EQ(runner->RunningProgress(), nullptr);
    // The progress counts at most the room.
    if (!steps.empty()) EXPECT_DOUBLE_EQ(steps.back(), 100.0 / std::min(c.room, c.found));
    EXPECT_EQ(CanUndo(), c.action);
    if (c.action) {
      CComPtr<IAction> action;
      ASSERT_EQ(made->history.GetUndoAction(&action.p), S_OK);
      ZEL::String name;
      action->GetName(name.Out());
      EXPECT_EQ(name.ToStdWString(), u"Add to Data Pad");
      // One undo takes back the rows of the whole run and leaves those from before it; one redo
      // brings them all back.
      ASSERT_EQ(made->history.Undo(), S_OK);
      EXPECT_EQ(Rows(), c.present);
      ASSERT_EQ(made->history.Redo(), S_OK);
      EXPECT_EQ(Rows(), c.present + size_t(c.added));
    }
  }
}

TEST_F(MultipleAdd, StopAfterFiveRowsKeepsThemAsOneStepAndRefreshesOnceMore) {
  walks->count = 50;
  // Starts at -1 so that the check for at least one refresh fails if the hook never reaches the
  // sixth step.
  int refreshesAtStop = -1;
  std::u16string caption, button;
  walks->hook = [&](LONG step) {
    // Three steps of 400 ms make 1200 ms, and by the sixth step 2400 ms have passed on the fake
    // clock, which no real waiting could make reliable.
    time.Advance(400, false);  // over a second every third step
    if (step != 6) return;     // the walk has selected the sixth after the fifth row
    refreshesAtStop = made->subject.refreshes;
    // The progress dialog is up by now; its Stop button, pressed.
    ProgressDlg *dialog = runner->RunningProgress()->GetDialog();
    ASSERT_NE(dialog, nullptr);
    WCHAR text[64] = {};
    ::GetWindowTextW(dialog->GetHandle(), text, 64);
    caption = text;
    // The Stop button carries the standard Cancel id, whatever its caption says.
    HWND stop = ::GetDlgItem(dialog->GetHandle(), IDCANCEL);
    ::GetWindowTextW(stop, text, 64);
    button = text;
    RECT r{};
    ::GetClientRect(stop, &r);
    // The click is real input to the middle of the button, so the run has to process messages
    // between steps to notice it.
    qv::testing::ClickAt(stop, POINT{r.right / 2, r.bottom / 2});
  };
  EXPECT_EQ(runner->AddForPeriod(2.0, 0, true), S_OK);
  EXPECT_EQ(caption, u"Multiple Add to Data Pad");
  EXPECT_EQ(button, u"Stop");
  // The sixth selection was made but its row was not added: the stop is noticed between selecting
  // and adding.
  EXPECT_EQ(runner->AddedCount(), 5);
  EXPECT_EQ(Rows(), 5u);
  EXPECT_GE(refreshesAtStop, 1);  // the display followed the run
  // Exactly one more refresh follows the stop, so the display ends up matching the rows that were
  // kept.
  EXPECT_EQ(made->subject.refreshes, refreshesAtStop + 1);
  ASSERT_EQ(walks->records.size(), 1u);
  EXPECT_EQ(walks->records[0].SelectionPeriod.first, 2.0);
  EXPECT_TRUE(walks->records[0].AllowPartial);
  ASSERT_TRUE(CanUndo());
  ASSERT_EQ(made->history.Undo(), S_OK);
  EXPECT_EQ(Rows(), 0u);  // all five at once
}

TEST_F(MultipleAdd, APeriodThatIsNotAPositiveNumberAddsNothing) {
  walks->count = 4;
  // Zero, a negative number, NaN and infinity are all refused. NaN needs care, since every ordered
  // comparison with it is false: a check for "seconds <= 0" alone would let it through.
  for (double seconds : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(runner->AddForPeriod(seconds, 0, true), E_INVALIDARG) << seconds;
    EXPECT_EQ(runner->AddedCount(), 0);
  }
  // The check comes before any walk is made, so the walk maker was never asked.
  EXPECT_TRUE(walks->records.empty());
  EXPECT_EQ(Rows(), 0u);
}

TEST_F(MultipleAdd, WithoutADataPadOrHistoryTheRunSaysSo) {
  walks->count = 3;
  // The run still succeeds without a history; only the undo step is lost.
  made->withHistory = false;
  EXPECT_EQ(runner->AddForTimes(1.0, true, 2.0, false, 1), S_OK);
  EXPECT_EQ(Rows(), 3u);
  EXPECT_FALSE(CanUndo());  // no history: rows without an action
  ASSERT_EQ(walks->records.size(), 1u);
  const RepeatSelectData &r = walks->records[0];
  EXPECT_EQ(r.FindUsing, 0);
  EXPECT_EQ(r.SelectTime.time.seconds, 1.0);
  EXPECT_TRUE(r.EveryChecked);
  EXPECT_EQ(r.EveryTime.time.seconds, 2.0);
  EXPECT_FALSE(r.AllowPartial);
  EXPECT_EQ(r.StepThrough, 1);
  // No argument of AddForTimes gives a selection period, so the record keeps 15.0 here.
  EXPECT_EQ(r.SelectionPeriod.first, 15.0);

  made->pad.Release();
  // The document itself answers E_FAIL for a missing pad, but the runner reports E_NOINTERFACE.
  EXPECT_EQ(runner->AddForInterval(RepeatSelectData()), E_NOINTERFACE);
  // Still the one record from the first run: the pad is looked for before a walk is made.
  EXPECT_EQ(walks->records.size(), 1u);
}

TEST_F(MultipleAdd, CommentTextsAreStoredLowerCase) {
  // With nothing to find the run ends in S_FALSE, yet the walk was asked for, so its record can be
  // checked.
  walks->count = 0;
  EXPECT_EQ(
      runner->AddAtComments(3, ZEL::String(u"Start OF Beat"), 2, 0.5, 0, ZEL::String(u"END"), 2),
      S_FALSE);
  ASSERT_EQ(walks->records.size(), 1u);
  const RepeatSelectData &r = walks->records[0];
  EXPECT_EQ(r.FindUsing, 1);
  EXPECT_EQ(r.CommentChannel, 3);
  EXPECT_EQ(r.CommentText, ZEL::String(u"start of beat"));
  // The text that ends the selection is lowered in the same way as the one that starts it.
  EXPECT_EQ(r.NextCommentText, ZEL::String(u"end"));
  EXPECT_EQ(r.CommentSelect, 2);
  EXPECT_EQ(r.CommentForTime.time.seconds, 0.5);
  EXPECT_EQ(r.CommentPlacement, 0);
  EXPECT_EQ(r.StepThrough, 2);
}

TEST(PeriodExpectedCount, TruncatedWithAFinalShorterSelectionWhenAllowed) {
  struct Case {
    LONGLONG start, end, step;
    bool partial;
    // From 0 to 10000 by 3000 is 3.33 steps: 3 whole ones, or 4 when the last 1000 may form a
    // shorter selection. At 9000 nothing is left over, so allowing partial ones adds none. An
    // empty range or a step of zero or less gives 0, and 2^40 steps are capped at the largest
    // LONG, 0x7FFFFFFF.
    LONG count;
  } cases[] = {
      {0, 10000, 3000, false, 3},
      {0, 10000, 3000, true, 4},
      {0, 9000, 3000, true, 3},
      {500, 500, 3000, true, 0},
      {0, 10000, 0, true, 0},
      {0, 10000, -2, false, 0},
      {0, 1LL << 40, 1, false, 0x7FFFFFFF},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Trevo::PeriodExpectedCount(c.start, c.end, c.step, c.partial), c.count)
        << c.start << ".." << c.end << " by " << c.step << (c.partial ? " partial" : "");
}

namespace {

// A pad that keeps the flags of each row and the cursor shown while it was added.
class RecordingPad final : public IDataPad {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDataPad>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Only the first entry of the record is written, with the number of rows added so far.
  STDMETHODIMP GetRowCount(DWORD, DWORD, DWORD *record) override {
    record[0] = DWORD(flags.size());
    return S_OK;
  }
  // No row is built. The flags and the current cursor are noted at the same moment, so entry n of
  // both lists belongs to the same add, and the pad never refuses a row.
  STDMETHODIMP AddRow(DWORD rowFlags, DWORD) override {
    flags.push_back(rowFlags);
    cursors.push_back(::GetCursor());
    return S_OK;
  }
  STDMETHODIMP GetColumnFunctionName(LONG, DWORD, BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetColumnChannel(LONG, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetColumnUnit(LONG, BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetValue(DWORD, LONG, LONG, LONG, VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved14() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved15() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved16() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved19() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved20() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved21() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved22() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved23() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved24() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved25() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved26() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved27() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved28() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved29() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved30() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved31() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved32() override { return E_NOTIMPL; }
  std::vector<DWORD> flags;
  std::vector<HCURSOR> cursors;
};

class PadOnlyDocument final : public acttest::AutoDocStub {
 public:
  // Only the document interface is listed, with no undo history or subject, so these runs also
  // show that rows can be added without either.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The pad is a member with constant counts, so it is handed out without adding a reference.
  STDMETHODIMP GetDataPad(IUnknown **out) override {
    *out = &pad;
    return S_OK;
  }
  RecordingPad pad;
};

// Counts the mouse moves its window gets.
int g_moves = 0;
// The move is counted and then left to the default handling.
LRESULT CountMoves(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MOUSEMOVE) ++g_moves;
  return ::DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

TEST(MultipleAddRows, FlagsOfEachAddAndTheWaitCursorWhileItRuns) {
  msgtest::EnsureRegistered();
  qv::testing::FakeTime time;
  WNDCLASSW wc{};
  wc.lpfnWndProc = CountMoves;
  wc.lpszClassName = u"MultipleAddUnderCursor";
  ::RegisterClassW(&wc);
  // The window covers 0 to 200 in both directions, so the cursor position 50, 60 set below lies
  // over it.
  HWND under = ::CreateWindowExW(0, u"MultipleAddUnderCursor", u"", WS_POPUP | WS_VISIBLE, 0, 0,
                                 200, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(under, nullptr);
  // The system's own cursors are shared, so the handles can be compared directly to tell which one
  // is showing.
  const HCURSOR wait = ::LoadCursorW(nullptr, IDC_WAIT);
  const HCURSOR cross = ::LoadCursorW(nullptr, IDC_CROSS);

  struct Case {
    const char *name;
    std::function<HRESULT(MultipleAddToDataPad &)> run;
    // The first three kinds of run set the top three bits, while the period run sets just the top
    // one.
    DWORD flags;
  } cases[] = {
      {"interval", [](MultipleAddToDataPad &r) { return r.AddForInterval(RepeatSelectData()); },
       0xE0000000},
      {"times", [](MultipleAddToDataPad &r) { return r.AddForTimes(1, false, 0, true, 0); },
       0xE0000000},
      {"comments",
       [](MultipleAddToDataPad &r) {
         return r.AddAtComments(-2, ZEL::String(), 0, 0, 0, ZEL::String(), 0);
       },
       0xE0000000},
      {"period", [](MultipleAddToDataPad &r) { return r.AddForPeriod(1.0, 0, true); }, 0x80000000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new document for each case starts with empty lists, so the flags of one run can't mix with
    // those of the next.
    PadOnlyDocument document;
    auto walks = std::make_shared<ScriptedWalks>();
    walks->count = 3;
    MultipleAddToDataPad runner(&document, walks);
    ::SetCursorPos(50, 60);
    ::SetCursor(cross);
    // Moves caused by placing the cursor are handled before the counter is cleared, so only a move
    // made by the run is counted.
    qv::testing::PumpUntilIdle();
    g_moves = 0;
    EXPECT_EQ(c.run(runner), S_OK);
    EXPECT_EQ(document.pad.flags, std::vector<DWORD>(3, c.flags));
    // The wait cursor must be up during all three adds, not just at the start of the run.
    EXPECT_EQ(document.pad.cursors, std::vector<HCURSOR>(3, wait));
    // Afterwards the old cursor, and a move where the cursor is so the window under it sets its
    // own.
    EXPECT_EQ(::GetCursor(), cross);
    POINT at{};
    ::GetCursorPos(&at);
    EXPECT_EQ(at.x, 50);
    EXPECT_EQ(at.y, 60);
    // The move is waiting in the queue and reaches the window's procedure only when messages are
    // pumped.
    qv::testing::PumpUntilIdle();
    EXPECT_GE(g_moves, 1);
  }
  ::DestroyWindow(under);
  ::UnregisterClassW(u"MultipleAddUnderCursor", nullptr);
  qv::testing::ResetWindowSystem();
}
