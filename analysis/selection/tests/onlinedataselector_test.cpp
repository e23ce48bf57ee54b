/*
 * Drives the online selector as a recording would and checks which ranges it selects and what it
 * asks of the data pad. SamplingRun wires a selector to a document with fake recording data, a
 * counting pad, an undo history and a fake clock. A test calls Start, then Data with a growing
 * tick count, and the ranges handed to the document are read back through Selected. The pad can be
 * told to fail an add, and OnSamplingStop is where an add action may reach the history. The stubs
 * live inside the run and are not deleted by their reference counts, so the selector has to be
 * released before they go.
 */
#include "analysis/selection/onlinedataselector.h"

#include "analysis/selection/tests/walker_fixtures.h"
#include "messages/testing/messages_fixtures.h"
#include "platform/kernel/clock.h"

namespace {

using seltest::WalkDocument;
using Ranges = std::vector<std::string>;
using TrevoLib::OnlineDataSelector;

// Recording data whose sampled record and sampled ticks the test sets.
class SampledRecords final : public ZELData::TrevoMemData {
 public:
  STDMETHODIMP GetNumCompleteRecords(DWORD, DWORD *count) override {
    *count = DWORD(complete);
    return S_OK;
  }
  STDMETHODIMP GetSamplingCommonLength(DWORD, LONG *ticks) override {
    *ticks = sampled;
    return S_OK;
  }
  LONG complete = 0;
  LONG sampled = 0;
};

// A placeholder action owned by the Pad. Release just counts down and deletes nothing, since the
// object is a plain member.
class Action final : public IAction {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAction>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP Do(VARIANT_BOOL *) override { return S_OK; }
  STDMETHODIMP Undo(VARIANT_BOOL *) override { return S_OK; }
  STDMETHODIMP GetName(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetDescription(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetFlags(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeId(LONG *) override { return E_NOTIMPL; }
  ULONG refs = 1;
};

// The data pad: its add results in turn (then S_OK), the rows and refreshes asked for and the
// actions made.
class Pad final : public IOnlineDataPad, public IDataPadActionMaker {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // Two bases derive from IUnknown, so the identity is routed through IOnlineDataPad to keep the
    // cast unambiguous.
    return qv::QueryInterfaceList<qv::Via<IUnknown, IOnlineDataPad>, IOnlineDataPad,
                                  IDataPadActionMaker>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  // The row is counted before the result is looked up, so a failing add counts too. Results are
  // used from the front; once the list is empty each add succeeds.
  STDMETHODIMP AddRow() override {
    ++rows;
    if (results.empty()) return S_OK;
    const HRESULT hr = results.front();
    results.erase(results.begin());
    return hr;
  }
  STDMETHODIMP Refresh() override {
    ++refreshes;
    return S_OK;
  }
  // Hands out the same action at each call with a reference added for the caller, so names.size()
  // tells how many times an action was requested.
  STDMETHODIMP MakeAction(IZELString *name, DWORD, IAction **out) override {
    names.emplace_back(name ? ZEL::String::FromInterface(name).c_str() : u"");
    *out = &action;
    action.AddRef();
    return S_OK;
  }
  ULONG refs = 1;
  int rows = 0, refreshes = 0;
  std::vector<HRESULT> results;
  std::vector<std::u16string> names;
  Action action;
};

// Keeps the actions passed to Execute as bare pointers for comparison, without taking references.
// The counts returned by AddRef and Release are constants, as the history lives in its document.
class History final : public IUndoHistory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IUndoHistory>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Execute(IAction *action) override {
    stored.push_back(action);
    return S_OK;
  }
  STDMETHODIMP Undo() override { return E_NOTIMPL; }
  STDMETHODIMP Redo() override { return E_NOTIMPL; }
  STDMETHODIMP CanUndo(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP CanRedo(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP Clear(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetUndoText(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetRedoText(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP SetPreparePending(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetUndoAction(IAction **) override { return E_NOTIMPL; }
  STDMETHODIMP GetRedoAction(IAction **) override { return E_NOTIMPL; }
  std::vector<IAction *> stored;
};

class SamplingDocument final : public WalkDocument {
 public:
  explicit SamplingDocument(SampledRecords *records) : WalkDocument(records) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // The undo history is reached by querying the document, so this face is answered here and the
    // others by the base.
    if (iid == IID_IUndoHistory) return history.QueryInterface(iid, out);
    return WalkDocument::QueryInterface(iid, out);
  }
  History history;
};

// A selector over a document being sampled, with a data pad set; the fake clock starts at 0.
struct SamplingRun {
  explicit SamplingRun(double window, bool active = true)
      : records(new SampledRecords()), doc(records), clock(0) {
    msgtest::EnsureRegistered();
    // The fake clock goes in before the selector is made, so a reading taken during construction
    // already comes from it.
    previous = qv::SetClock(&clock);
    selector.Attach(new OnlineDataSelector(&doc, doc.Records(), active, window));
    // Attach takes the pointer without adding a reference, so this call supplies the one that the
    // CComPtr gives back on release.
    selector.p->AddRef();
    selector->SetDataPad(&pad);
  }
  ~SamplingRun() {
    // Released by hand while the clock, pad and document are still alive; left to the member
    // destructors, it would go after the previous clock is back.
    selector.Release();
    qv::SetClock(previous);
  }
  void Start(LONGLONG ticksPerSecond = 1000) {
    selector->OnSamplingStart(0);
    const double start[2] = {0, 0};
    selector->OnRecordStart(0, nullptr, double(ticksPerSecond), start, 0, 0, 0xFFFF);
  }
  // The recording announces its record's ticks so far.
  void Data(LONG ticksSoFar) {
    // The recording's tick count is raised before the notification, so a selector that asks for it
    // during the call sees the same number.
    records->sampled = ticksSoFar;
    selector->OnNewData(ULONGLONG(ticksSoFar));
  }
  // The selections handed over, without the cleared ones.
  Ranges Selected() const {
    Ranges out;
    for (const auto &g : doc.given)
      if (g.flags >= 0) out.push_back(g.Range());
    return out;
  }

  SampledRecords *records;
  SamplingDocument doc;
  qv::FakeClock clock;
  qv::IClock *previous = nullptr;
  Pad pad;
  CComPtr<OnlineDataSelector> selector;
};

// At 1000 ticks per second a 3 s window is 3000 ticks. 8999 ticks complete two windows and 9000
// complete the third, so a window is selected once its last tick is in. 0.0004 s would be 0.4 tick
// and is raised to one, so 3 ticks give three windows.
TEST(OnlineDataSelector, TimeModeWindowsFollowTheData) {
  const struct {
    const char *name;
    double window;
    std::vector<LONG> data;
    Ranges want;
  } cases[] = {
      {"3 s: two windows of 7000 ticks, the third at 9000", 3.0, {7000, 8999},
       {"0:0-0:3000", "0:3000-0:6000"}},
      {"3 s, then 9000", 3.0, {7000, 9000}, {"0:0-0:3000", "0:3000-0:6000", "0:6000-0:9000"}},
      {"0.0004 s is one tick", 0.0004, {3}, {"0:0-0:1", "0:1-0:2", "0:2-0:3"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SamplingRun run(c.window);
    run.Start();
    for (LONG d : c.data) run.Data(d);
    EXPECT_EQ(run.Selected(), c.want);
    // Each selected window leads to one add on the pad.
    EXPECT_EQ(run.pad.rows, int(c.want.size()));
    for (const auto &g : run.doc.given) {
      EXPECT_EQ(g.space, VEKIds::DataSpaceRecords);
      EXPECT_EQ(g.tag, 0u);
    }
  }
}

TEST(OnlineDataSelector, TheWindowIsPlacedAtTheSampledRecordAndOnTheStep) {
  SamplingRun run(2.0);
  // With three complete records the one being sampled has index 3, which is the record in the
  // expected ranges.
  run.records->complete = 3;
  run.selector->SetTimes(0, 2.0, 5.0, 0);
  run.Start();
  run.Data(12000);
  // Windows of 2000 ticks start every 5000: 0, 5000 and 10000. The third ends at 12000, exactly
  // the data so far, and is included.
  EXPECT_EQ(run.Selected(), (Ranges{"3:0-3:2000", "3:5000-3:7000", "3:10000-3:12000"}));
  double window = 0, step = 0;
  // The outputs expected to be zero start at nonzero values, so a call that left them alone would
  // be noticed.
  SHORT page = 1, active = 0;
  DWORD key[3] = {1, 1, 1};
  CComPtr<IOnlineDataPad> pad;
  ASSERT_EQ(run.selector->GetSettings(&window, &step, &page, key, &pad.p, &active), S_OK);
  EXPECT_EQ(window, 2.0);
  EXPECT_EQ(step, 5.0);
  EXPECT_EQ(page, 0);
  EXPECT_EQ(key[0], VEKIds::DataSpaceRecords);
  EXPECT_EQ(pad.p, static_cast<IOnlineDataPad *>(&run.pad));
  EXPECT_NE(active, 0);
  // Each output is optional, even all of them at once.
  EXPECT_EQ(run.selector->GetSettings(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
}

TEST(OnlineDataSelector, MadeActiveLateItSelectsTheWindowsAlreadyPlaced) {
  SamplingRun run(3.0, false);
  run.Start();
  run.Data(7000);
  EXPECT_TRUE(run.Selected().empty());
  run.selector->SetActive(VARIANT_TRUE);
  // The same count again brings no new ticks, so what is selected now are the two windows that
  // were already complete while inactive.
  run.Data(7000);
  EXPECT_EQ(run.Selected(), (Ranges{"0:0-0:3000", "0:3000-0:6000"}));
  EXPECT_EQ(run.pad.rows, 2);
}

TEST(OnlineDataSelector, SkipEventsIgnoreTheNextDataNotifications) {
  for (auto [code, skipped] : {std::pair{TrevoLib::kEventSkipOne, 1},
                               std::pair{TrevoLib::kEventSkipFive, 5}}) {
    SCOPED_TRACE(skipped);
    SamplingRun run(1.0);
    run.Start();
    run.selector->OnEvent(code, 0, 0);
    // With skipped = 5 the counts 1000 to 5000 pass without a selection; 6000 then selects six
    // windows of 1000 ticks at once, the five missed ones included.
    for (int i = 1; i <= skipped; ++i) run.Data(1000 * i);
    EXPECT_TRUE(run.Selected().empty()) << "ticks counted, nothing selected";
    run.Data(1000 * (skipped + 1));
    EXPECT_EQ(run.Selected().size(), size_t(skipped + 1));
  }
}

TEST(OnlineDataSelector, TheTimedAddActionIsKeptOnlyAfterAGoodLastAdd) {
  {
    SamplingRun run(1.0);
    run.Start();
    run.Data(3000);
    EXPECT_EQ(run.pad.rows, 3);
    // Three adds share a single action, which is stored in the history when sampling stops.
    EXPECT_EQ(run.pad.names.size(), 1u) << "one action for the run";
    run.selector->OnSamplingStop(0);
    EXPECT_EQ(run.doc.history.stored, std::vector<IAction *>{&run.pad.action});
  }
  {
    SamplingRun run(1.0);
    // The second add fails, so the pad sees two calls for five selected windows, and the action is
    // not stored at the stop.
    run.pad.results = {S_OK, E_ABORT};
    run.Start();
    run.Data(5000);
    EXPECT_EQ(run.Selected().size(), 5u) << "the selection still moves";
    EXPECT_EQ(run.pad.rows, 2) << "no add after E_ABORT";
    run.selector->OnSamplingStop(0);
    EXPECT_TRUE(run.doc.history.stored.empty());
    // The next run adds again.
    run.Start();
    run.Data(1000);
    EXPECT_EQ(run.pad.rows, 3);
  }
  {
    SamplingRun run(1.0);
    run.Start();
    run.Data(1000);
    run.selector->SetActive(VARIANT_TRUE);  // drops the pending action
    run.selector->OnSamplingStop(0);
    EXPECT_TRUE(run.doc.history.stored.empty());
  }
}

// The window of 1000 s keeps selections and adds out of the way. The limit is strict: at 5000 ms
// nothing happens, at 5001 the pad is refreshed. The last notification comes 4000 ms after that
// refresh, too soon for another.
TEST(OnlineDataSelector, TheDataPadIsRefreshedOnceAfterFiveSeconds) {
  SamplingRun run(1000.0);
  run.Start();
  run.clock.Advance(5000);
  run.Data(10);
  EXPECT_EQ(run.pad.refreshes, 0);
  run.clock.Advance(1);
  run.Data(20);
  EXPECT_EQ(run.pad.refreshes, 1);
  run.Data(30);
  run.clock.Advance(4000);
  run.Data(40);
  EXPECT_EQ(run.pad.refreshes, 1);
}

TEST(OnlineDataSelector, TheDataPadIsCountedWhileHeld) {
  SamplingRun run(1.0);
  // One reference is the pad's own starting count; the selector holds two more, one for each
  // interface it uses.
  EXPECT_EQ(run.pad.refs, 3u) << "the pad and its action maker";
  Pad other;
  run.selector->SetDataPad(&other);
  EXPECT_EQ(run.pad.refs, 1u);
  EXPECT_EQ(other.refs, 3u);
  run.selector->SetDataPad(nullptr);
  EXPECT_EQ(other.refs, 1u);
  run.selector->SetDataPad(&other);
  run.selector.Release();
  EXPECT_EQ(other.refs, 1u) << "released at destruction";
}

TEST(OnlineDataSelector, QueryInterfaceAnswersItsFaces) {
  SamplingRun run(1.0);
  for (const IID *iid : {&IID_IUnknown, &IID_IOnlineDataSink, &IID_ITrevoDataSink,
                         &IID_IZELOnlineDataSelector}) {
    CComPtr<IUnknown> face;
    EXPECT_EQ(run.selector->QueryInterface(*iid, reinterpret_cast<void **>(&face.p)), S_OK);
  }
  CComPtr<IUnknown> none;
  // The pad's interface stands for one the selector does not implement; the refusal must be
  // E_NOINTERFACE.
  EXPECT_EQ(run.selector->QueryInterface(IID_IOnlineDataPad, reinterpret_cast<void **>(&none.p)),
            E_NOINTERFACE);
}

TEST(OnlineDataSelector, PageModeSelectsAroundEachNewPage) {
  for (LONG parts : {1, 3}) {
    SCOPED_TRACE(parts);
    seltest::PageShape shape;
    // Both counts are set together so that the page and the trigger window agree on the number of
    // sub-pages.
    shape.parts = shape.subPagesPerPage = parts;
    SamplingRun run(0.05);
    run.doc.UsePages(&shape);
    // The last argument turns page mode on; the window then counts as time before the trigger and
    // the step as time after it.
    run.selector->SetTimes(0, 0.05, 0.5, VARIANT_TRUE);
    run.Start();
    run.selector->OnEvent(TrevoLib::kEventPagesCleared, 0, 0);
    run.selector->OnEvent(TrevoLib::kEventPageAdded, 0, 0);
    run.selector->OnEvent(TrevoLib::kEventLatestPage, 0, 0);
    EXPECT_TRUE(run.Selected().empty()) << "the page's data has not arrived";
    // The page data keeps a pointer to shape, so this change is seen by the selector's next query.
    shape.sampledTicks = 700;
    run.Data(700);
    // 50 ticks of the window before the trigger, 500 of the step after it; with several
    // sub-pages the trigger lies 200 ticks into the page.
    ASSERT_EQ(run.Selected(), parts == 1 ? Ranges{"0:50-0:600"} : Ranges{"0:150-0:700"});
    const seltest::Given &g = run.doc.given.back();
    EXPECT_EQ(g.space, parts == 1 ? VEKIds::DataSpaceRecords : VEKIds::DataSpacePages);
    EXPECT_EQ(g.tag, ULONGLONG(VEKIds::SpaceE5FDDFDD_0()) | ULONGLONG(1) << 32);
    DWORD key[3] = {};
    run.selector->GetSettings(nullptr, nullptr, nullptr, key, nullptr, nullptr);
    // The settings report the space actually selected in, which depends on the number of parts.
    EXPECT_EQ(key[0], parts == 1 ? VEKIds::DataSpaceRecords : VEKIds::DataSpacePages);
    EXPECT_EQ(run.pad.rows, 1);
  }
}

}  // namespace
