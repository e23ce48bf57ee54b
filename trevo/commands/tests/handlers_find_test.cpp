// Find and select with a find kind that finds where it is asked to start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "analysis/find/findkinds.h"
#include "framework/vekids.h"
#include "trevo/commands/findhandlers.h"
#include "trevo/commands/macrohandlers.h"
#include "trevo/testing/handler_fixtures.h"
#include "trevo/testing/host_fixtures.h"

namespace {

using namespace trevotest;

// Record in the high half, tick in the low one. TickPosition lists them the other way round, tick
// first, which matters wherever the two are converted below.
ULONGLONG Pos(DWORD record, DWORD tick) { return ULONGLONG(record) << 32 | tick; }

// The calls use a period of 1 ms and a record of 2000 ticks, so 1.0 s is 1000 ticks. Around tick
// 1000 that is 500 on either side; around tick 100 the start would be -400 and becomes 0, while
// the end stays at 600 and is not moved to make up the length. Lengths that are huge, infinite or
// not a number reach to the record's edge, and a negative one counts as zero.
TEST(SelectPeriod, RangeOfModeTimeAndRecord) {
  struct Case {
    LONG mode;
    double seconds;
    LONG tick, start, end;
  } cases[] = {
      {Trevo::kSelectAround, 1.0, 1000, 500, 1500},
      {Trevo::kSelectAround, 1.0, 100, 0, 600},       // clipped at the start
      {Trevo::kSelectAround, 1.0, 1900, 1400, 2000},  // and at the end
      {Trevo::kSelectAround, 0.0015, 1000, 999, 1001},
      {Trevo::kSelectAfter, 0.25, 10, 10, 260},
      {Trevo::kSelectBefore, 0.25, 10, 0, 10},
      {Trevo::kSelectAfter, 0.0, 10, 10, 10},  // zero length at the point
      {Trevo::kSelectAfter, 1e300, 10, 10, 2000},
      {Trevo::kSelectAround, INFINITY, 1000, 0, 2000},
      {Trevo::kSelectBefore, NAN, 1000, 0, 1000},
      {Trevo::kSelectAfter, -5.0, 10, 10, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.seconds << " " << c.tick);
    // No case expects -1, so a result that was not written fails the comparison.
    LONG start = -1, end = -1;
    Trevo::PeriodRange(c.mode, c.seconds, 0.001, 2000, c.tick, &start, &end);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
  LONG start, end;
  // With a period of 0, one second still has to give 1000 ticks, with no division by zero.
  Trevo::PeriodRange(Trevo::kSelectAfter, 1.0, 0.0, 5000, 0, &start, &end);
  EXPECT_EQ(end, 1000) << "no period: 1 ms";
}

// Finds the search start (or fails), remembering where it was asked to start. Its class
// object (itself) is registered under a class id of its own.
constexpr DWORD kStartFindClassId = 0x7F3E0001;

// One object plays both the find kind and its class object, so a test can steer the search through
// flags, fail and at, and read back what the search was given from starts and channels.
class StartFind final : public qv::ImmortalObject<Trevo::ITrevoFind, Trevo::IFindClass> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    // Both bases have a pointer of their own, so each interface id must be cast to the base that
    // implements it. IUnknown goes to the kind's side alone, which keeps the object's identity a
    // single pointer. No reference is added here.
    if (iid == IID_IUnknown || iid == Trevo::IID_ITrevoFind || iid == IID_IPersistObject)
      *out = static_cast<Trevo::ITrevoFind *>(this);
    else if (iid == Trevo::IID_IFindClass || iid == IID_IVEKClassObject ||
             iid == IID_IGenericClassObject || iid == IID_IPersistClassObject)
      *out = static_cast<Trevo::IFindClass *>(this);
    else
      return E_NOINTERFACE;
    return S_OK;
  }
  // The kind's faces.
  STDMETHODIMP Load(IBinInStream *) override { return S_OK; }
  STDMETHODIMP Save(IBinOutStream *) override { return S_OK; }
  STDMETHODIMP GetClassId(DWORD *id) override {
    *id = kStartFindClassId;
    return S_OK;
  }
  STDMETHODIMP Find(IAutoTrevoDoc *, IRecordData *, DWORD channel, LONG, ULONGLONG start,
                    ULONGLONG *found, DataSpaceId *) override {
    // The start and the channel are noted before the failure check, so a search that fails leaves
    // its trace too. The channel is kept signed, so that a request for -2 reads as -2 and not as a
    // huge number.
    starts.push_back(start);
    channels.push_back(LONG(channel));
    // S_FALSE passes a SUCCEEDED test, so the finder has to tell it apart from S_OK to know that
    // nothing was found. When at is 0 the kind answers with the start it was given; Pos(0, 0) is
    // also 0, so that point can't be set through at.
    if (fail) return S_FALSE;
    *found = at ? at : start;
    return S_OK;
  }
  STDMETHODIMP InitDialog(HWND) override { return S_OK; }
  STDMETHODIMP ReadDialog(HWND) override { return S_OK; }
  STDMETHODIMP OnDialogCommand(HWND, UINT, WPARAM, LPARAM) override { return S_FALSE; }
  STDMETHODIMP SetFindData(const WCHAR *) override { return S_OK; }
  STDMETHODIMP GetFindData(BSTR *) override { return S_OK; }
  // The class object's faces.
  STDMETHODIMP GetGuid(const GUID **guid) override {
    *guid = &Trevo::kFindCategory;
    return S_OK;
  }
  STDMETHODIMP GetName(IZELString **name) override {
    ZEL::String(u"class StartFind").GetInterface(name);
    return S_OK;
  }
  STDMETHODIMP IsOtherGuid(const GUID *) override { return S_FALSE; }
  STDMETHODIMP CreateInstance(IUnknown *, REFIID, void **) override { return E_NOTIMPL; }
  STDMETHODIMP CreateFromStream(DWORD, IBinInStream *, IPersistObject **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetCategoryName(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetScriptName(IZELString **name) override {
    ZEL::String(u"Start").GetInterface(name);
    return S_OK;
  }
  STDMETHODIMP GetDisplayName(IAutoTrevoDoc *, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetDescription(IUnknown *, LONG, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetDialogTemplate(HGLOBAL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetFlags(LONG *f) override {
    *f = flags;
    return S_OK;
  }
  STDMETHODIMP ResetDefaults() override { return S_OK; }

  LONG flags = 0;
  bool fail = false;
  ULONGLONG at = 0;
  std::vector<ULONGLONG> starts;
  std::vector<LONG> channels;
};

// The stored request: a find message holding the kind.
struct StoredFind {
  // The test holds its own reference, and it goes on changing data after Store(), expecting the
  // next find to follow the change. The destructor's body gives the reference back before the find
  // member is destroyed.
  StoredFind() { message->AsMessage()->AddRef(); }
  ~StoredFind() { message->AsMessage()->Release(); }
  // Made before the reference below binds to it.
  Trevo::FindDlgMessage *message = new Trevo::FindDlgMessage();
  Trevo::FindDialogData &data = *message;
  StartFind find;
};

// Applies the selection messages to the document's selection, as the selection's handler.
struct Seam : trevotest::FakeHost {
  struct Player : Trevo::MacroPlayerFace {
    // A macro always counts as playing, so a failed find has a block to break, and breaks tells
    // how often that was done.
    bool IsPlaying() override { return true; }
    void Wait(int, const ZEL::String &) override {}
    void Stop() override {}
    void BreakBlock() override { ++breaks; }
    void PauseUntilSamplingEnds(ISamplingController *, ISubject *, const ZEL::String &) override {}
    void NestOnce(IUnknown *) override {}
    void Play(IUnknown *, IMessageHandler *, DWORD) override {}
    int breaks = 0;
  } player;
  Trevo::MacroPlayerFace *MacroPlayer() override { return &player; }
  // One entry for each result reported. An empty list therefore means that no find got as far as a
  // result, which is different from an entry of false.
  void SetFindResult(DocDataInfo &, bool found) override { results.push_back(found); }
  std::vector<bool> results;
};

// Sends find messages to a document whose selection messages are caught by a handler. A typical
// test calls Store(), sets a selection with Select(), sends FindNext, and then compares what the
// kind was asked with the range that LastRange() reads back.
class FindTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    // The first record ends at tick 1999 and a short second one follows, which gives searches a
    // record boundary to cross.
    AddRecords(doc, {Ramp(2000), Ramp(5)});
    handler = new SelectionHandler(doc);
    doc->AsHandler()->AddHandler(handler);
  }
  void TearDown() override {
    // The registry keeps its class object past the test: a lasting one takes its place.
    static StartFind *const lasting = new StartFind();
    // Only tests that called Store() put their kind into the registry. That kind is a member of
    // the fixture and is destroyed with it, so the lasting object, which is never deleted, is
    // registered under the same class id in its place.
    if (registered)
      VEK::GetClassRegistry()->RegisterClassObject(static_cast<Trevo::IFindClass *>(lasting));
    // The handler was made for this document, so it is taken off before the base class ends the
    // test.
    doc->AsHandler()->RemoveHandler(handler);
    DocTest::TearDown();
  }
  // Puts the request under the key for Find and registers the kind as its own class object. The
  // assertion inside ends only this helper, so a test would go on after it fails.
  void Store() {
    CComPtr<ISettingsRegistrarKey> key;
    VEK::GetKeyFactory()->CreateKey(VEKIds::Find, 0, &key.p);
    Trevo::SettingsDocument *s = doc->DataInfo()->SettingsDoc();
    ASSERT_TRUE(s && s->Rep().registrar);
    stored.message->Find = static_cast<Trevo::ITrevoFind *>(&stored.find);
    VEK::GetClassRegistry()->RegisterClassObject(static_cast<Trevo::IFindClass *>(&stored.find));
    // Tells TearDown that the registry now points into the fixture.
    registered = true;
    s->Rep().registrar->Store(key, stored.message->AsMessage());
  }
  // Sets the selection object directly and sends no message, so Selections() and LastRange() see
  // only what a find does. The cast to DWORD keeps the tick, and the shift brings the record down.
  void Select(ULONGLONG start, ULONGLONG end, LONG channels = 1) {
    const TickPosition a{LONG(DWORD(start)), LONG(start >> 32)};
    const TickPosition b{LONG(DWORD(end)), LONG(end >> 32)};
    doc->DataInfo()->SelectionObject()->SelectAllAndSetRange(channels, &a, &b);
  }
  // The range of the last selection message sent.
  std::pair<ULONGLONG, ULONGLONG> LastRange(LONG *channels = nullptr) {
    // Walks back from the newest caught message and skips other ids, so the latest selection wins.
    // If there is none, both ends are kNoPosition, which equals no range a test expects.
    for (auto it = handler->caught.rbegin(); it != handler->caught.rend(); ++it) {
      if (it->id != VEKIds::SetSelection) continue;
      CComPtr<IAutoTrevoSelection> s;
      it->message->QueryInterface(IID_IAutoTrevoSelection, reinterpret_cast<void **>(&s.p));
      TickPosition a, b;
      s->GetRange(&a, &b);
      if (channels) s->GetSelectedChannelCount(channels);
      return {Pos(DWORD(a.block), DWORD(a.offset)), Pos(DWORD(b.block), DWORD(b.offset))};
    }
    return {kNoPosition, kNoPosition};
  }
  size_t Selections() {
    size_t n = 0;
    // The comparison adds 1 for a selection message and 0 for another one.
    for (const auto &c : handler->caught) n += c.id == VEKIds::SetSelection;
    return n;
  }
  StartFind &Kind() { return stored.find; }
  Installed<Seam> seam;
  StoredFind stored;
  bool registered = false;
  CComPtr<SelectionHandler> handler;
};

TEST_F(FindTest, FindSettingsCountOnlyWhenTheStoredRequestHasAKind) {
  DocDataInfo *data = doc->DataInfo();
  EXPECT_FALSE(data->HasFindSettings()) << "nothing stored";
  CComPtr<ISettingsRegistrarKey> key;
  ASSERT_EQ(VEK::GetKeyFactory()->CreateKey(VEKIds::Find, 0, &key.p), S_OK);
  Trevo::SettingsDocument *s = data->SettingsDoc();
  ASSERT_TRUE(s && s->Rep().registrar);
  // The request is stored here without Store(), so its Find member has not been set yet. The later
  // Store() fills it in and writes to the same key.
  s->Rep().registrar->Store(key, stored.message->AsMessage());
  EXPECT_FALSE(data->HasFindSettings()) << "a request without a kind";
  Store();
  EXPECT_TRUE(data->HasFindSettings());
  // Another object under the key is no find request.
  CComPtr<IMessage> other = Make(VEKIds::FindNext);
  ASSERT_TRUE(other);
  s->Rep().registrar->Store(key, other);
  EXPECT_FALSE(data->HasFindSettings());
}

TEST_F(FindTest, NothingStoredOrNoChannelFindsNothing) {
  Select(Pos(0, 10), Pos(0, 20));
  Send(VEKIds::FindNext);
  EXPECT_EQ(Selections(), 0u);
  // Not even a failure is reported when there is no request to carry out.
  EXPECT_TRUE(seam.services.results.empty());

  Store();
  doc->DataInfo()->SelectionObject()->Reset();
  Send(VEKIds::FindNext);  // ChannelIndex -1 and no selected channel
  // The search stops before the kind is called, since there is no channel to search.
  EXPECT_TRUE(Kind().starts.empty());
  EXPECT_EQ(Selections(), 0u);
}

TEST_F(FindTest, TwoForwardFindsNeverFindTheSamePoint) {
  Store();
  // An empty selection at 10 makes the first search start at 11. It finds 11 and selects 11 to 12,
  // so the second starts at 13, one tick past the end at 12. This only works because the selection
  // sent by the first find is applied before the second is sent.
  Select(Pos(0, 10), Pos(0, 10));
  Send(VEKIds::FindNext);
  Send(VEKIds::Find);
  ASSERT_EQ(Kind().starts.size(), 2u);
  EXPECT_EQ(Kind().starts[0], Pos(0, 11));
  EXPECT_EQ(Kind().starts[1], Pos(0, 13)) << "one tick after the selection's end";
  EXPECT_EQ(LastRange(), std::make_pair(Pos(0, 13), Pos(0, 14)));
  EXPECT_EQ(seam.services.results, (std::vector<bool>{true, true}));

  // The last selection is 13 to 14. With this flag the extra tick is left out and the search
  // starts at 14, where it would otherwise start at 15.
  Kind().flags = Trevo::FindFlagKeepStart;
  Send(VEKIds::FindNext);
  EXPECT_EQ(Kind().starts[2], Pos(0, 14)) << "flag 0x40 starts at the end itself";
}

TEST_F(FindTest, AForwardFindFromARecordsLastTickGoesOnInTheNext) {
  Store();
  // One tick past 1999 is 2000, which the first record no longer has, so the start moves to tick 0
  // of record 1.
  Select(Pos(0, 1999), Pos(0, 1999));
  Send(VEKIds::FindNext);
  ASSERT_EQ(Kind().starts.size(), 1u);
  EXPECT_EQ(Kind().starts[0], Pos(1, 0));

  // Backward kinds start from the selection start and select the found point only.
  Kind().flags = Trevo::FindFlagBackward;
  // Each find moves the selection, so it is set anew before the next one.
  Select(Pos(0, 40), Pos(0, 50));
  Send(VEKIds::FindNext);
  EXPECT_EQ(Kind().starts[1], Pos(0, 40));
  Kind().flags = Trevo::FindFlagUserDirection | Trevo::FindFlagExactPosition;
  // With the user-direction flag the request decides, and a Direction of 0 searches backward: the
  // start is 40, the selection's start, and not a point after 50.
  stored.data.Direction = 0;
  Select(Pos(0, 40), Pos(0, 50));
  Send(VEKIds::FindNext);
  EXPECT_EQ(Kind().starts[2], Pos(0, 40));
  EXPECT_EQ(LastRange(), std::make_pair(Pos(0, 40), Pos(0, 40))) << "0x20: no tick added";
}

TEST_F(FindTest, APeriodAroundTheFoundPointIsClippedToTheRecord) {
  stored.data.SetAction = Trevo::kSetPeriod;
  stored.data.SelectMode = Trevo::kSelectAround;
  stored.data.SelectTime = 1.0;
  Store();
  struct Case {
    DWORD found, start, end;
  } cases[] = {{1000, 500, 1500}, {100, 0, 600}, {1900, 1400, 2000}};
  for (const Case &c : cases) {
    Kind().at = Pos(0, c.found);
    // The search would start near tick 2, but the kind answers with the point in at. A second is
    // 1000 ticks, so a point at 1900 gives 1400 to 2000, cut off at the record's length.
    Select(Pos(0, 0), Pos(0, 1));
    Send(VEKIds::FindNext);
    EXPECT_EQ(LastRange(), std::make_pair(Pos(0, c.start), Pos(0, c.end))) << c.found;
  }
  // A length of zero selects the bare point: 700 to 700, without the tick that kSetActivePoint
  // adds.
  stored.data.SelectTime = 0.0;
  Kind().at = Pos(0, 700);
  Send(VEKIds::FindNext);
  EXPECT_EQ(LastRange(), std::make_pair(Pos(0, 700), Pos(0, 700)));
}

// A failed find must tell the player once and report false, and must leave the selection as it
// was, so no selection message may be sent.
TEST_F(FindTest, AFailedFindBreaksThePlayingBlockAndSelectsNothing) {
  Store();
  Kind().fail = true;
  Select(Pos(0, 10), Pos(0, 20));
  Send(VEKIds::FindNext);
  EXPECT_EQ(seam.services.player.breaks, 1);
  EXPECT_EQ(seam.services.results, std::vector<bool>{false});
  EXPECT_EQ(Selections(), 0u);
}

TEST_F(FindTest, ChannelsAndActionsOfTheSelection) {
  const LONG display = doc->DataInfo()->NumDisplayChannels();
  Store();
  Kind().at = Pos(0, 30);
  // Index is the requested channel, searched the one the kind is given, and selected the number of
  // channels in the new selection. Both -2 and SelectAll select all the display channels, though
  // SelectAll still searches just channel 0, while -1 takes the channel of the current selection,
  // here 0.
  struct Case {
    LONG index;
    bool all;
    LONG action;
    LONG searched, selected;
    ULONGLONG start, end;
  } cases[] = {
      {-2, false, Trevo::kSetActivePoint, -2, display, Pos(0, 30), Pos(0, 31)},
      {0, true, Trevo::kSetActivePoint, 0, display, Pos(0, 30), Pos(0, 31)},
      {1, false, Trevo::kSetToPreviousPoint, 1, 1, Pos(0, 20), Pos(0, 31)},
      {-1, false, Trevo::kSetEndOfSelection, 0, 1, Pos(0, 10), Pos(0, 31)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    stored.data.ChannelIndex = c.index;
    stored.data.SelectAll = c.all;
    stored.data.SetAction = c.action;
    // The old selection is 10 to 20 and the point is found at 30, so the end is 31 in each case.
    // The start tells the actions apart: 30 for the active point, 20, the old end, for the
    // previous point, and 10 for moving only the end.
    Select(Pos(0, 10), Pos(0, 20));
    Send(VEKIds::FindNext);
    EXPECT_EQ(Kind().channels.back(), c.searched);
    LONG selected = 0;
    EXPECT_EQ(LastRange(&selected), std::make_pair(c.start, c.end));
    EXPECT_EQ(selected, c.selected);
  }
  // The end of the selection before its start: from the old start one tick on.
  Kind().at = Pos(0, 5);
  // The action is still that of the last case, which moves the end. A point at 5 would put the end
  // at 6, before the start at 10, so the result is 10 to 11.
  Select(Pos(0, 10), Pos(0, 20));
  Send(VEKIds::FindNext);
  EXPECT_EQ(LastRange(), std::make_pair(Pos(0, 10), Pos(0, 11)));
}

// A selection that offers its data face when asked to, with a fixed active point.
class PointSelection final : public COMTrevoSelectionBase, public ITrevoDataSelection {
 public:
  explicit PointSelection(bool offers, HRESULT answer = S_OK)
      : m_offers(offers), m_answer(answer) {}
  // The data face is handed out only if the test offers it; otherwise that id falls through to
  // E_NOINTERFACE, as for a selection that doesn't have one.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid == IID_ITrevoDataSelection && m_offers) {
      *out = static_cast<ITrevoDataSelection *>(this);
      return S_OK;
    }
    if (iid != IID_IUnknown && iid != IID_IAutoTrevoSelection) return E_NOINTERFACE;
    *out = static_cast<IAutoTrevoSelection *>(this);
    return S_OK;
  }
  // The counts are fixed because the test keeps the object on the stack, where a release must not
  // delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Clone(IAutoTrevoSelection **) override { return E_NOTIMPL; }
  STDMETHODIMP GetValueAtSelection(DWORD, LONG, ULONGLONG *, double *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
  // The position is written even when the answer is a failure. A caller that ignored the result
  // would take 7, while the test expects the start, 2.
  STDMETHODIMP GetMidPosition(ULONGLONG *position) override {
    *position = Pos(1, 7);
    return m_answer;
  }
  STDMETHODIMP IsWithinOneRecord(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetAbsoluteTicks32(LONG *, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetLengthTicks32(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetFirstChannelWithData(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetAbsoluteTicks(LONGLONG *, LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRecordData(IRecordData **) override { return E_NOTIMPL; }
  STDMETHODIMP GetLengthTicks(LONGLONG *) override { return E_NOTIMPL; }

 private:
  bool m_offers;
  HRESULT m_answer;
};

// The start 2, the end 9 and the face's 7 all differ, so the result shows where it came from.
// Modes 0 and 1 ask the face and fall back to the start, 2 takes the start and 3 the end, whatever
// the face offers.
TEST(ScrollPosition, TheActivePointComesFromTheDataFaceWhenOfferedElseTheStart) {
  const TickPosition start{2, 1}, end{9, 1};  // tick, record
  const struct {
    const char *name;
    bool offers;
    HRESULT answer;
    LONG mode;
    ULONGLONG expected;
  } cases[] = {
      {"point, offered", true, S_OK, 0, Pos(1, 7)},
      {"centre, offered", true, S_OK, 1, Pos(1, 7)},
      {"start ignores the face", true, S_OK, 2, Pos(1, 2)},
      {"end", true, S_OK, 3, Pos(1, 9)},
      {"point, not offered", false, S_OK, 0, Pos(1, 2)},
      {"point, the face fails", true, E_FAIL, 1, Pos(1, 2)},
  };
  for (const auto &c : cases) {
    PointSelection selection(c.offers, c.answer);
    selection.SetRange(&start, &end);
    EXPECT_EQ(Trevo::SelectionScrollPosition(&selection, c.mode), c.expected) << c.name;
  }
}

}  // namespace

// A scripted "Local maxima" request, kept by the document and carried out, moves the
// document's selection to the peak.
class LocalMaximaRequest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    // The static runs the registration once for this fixture and keeps its outcome, so later tests
    // reuse it and would still fail if it had failed.
    static bool registered = Trevo::RegisterFindClasses(VEK::GetClassRegistry()) == S_OK;
    ASSERT_TRUE(registered);
    std::vector<float> samples(400, 0.0f);
    // Two single samples stand out from zeros. They differ in height, so the test also shows that
    // the nearer peak comes first and the lower one is still found.
    samples[100] = 9000;
    samples[300] = 8000;
    AddRecords(doc, {samples});
    handler = new SelectionHandler(doc);
    doc->AsHandler()->AddHandler(handler);
  }
  void TearDown() override {
    doc->AsHandler()->RemoveHandler(handler);
    DocTest::TearDown();
  }
  CComPtr<SelectionHandler> handler;
};

TEST_F(LocalMaximaRequest, MovesTheSelectionToThePeak) {
  const TickPosition a{10, 0}, b{10, 0};
  doc->DataInfo()->SelectionObject()->SelectAllAndSetRange(1, &a, &b);
  // The name is written in mixed case on purpose: the kind must be found regardless of case. The
  // period of 1.0 s has no effect with kSetActivePoint, so the result is the one tick from 100 to
  // 101.
  CComPtr<IMessage> request(
      (new Trevo::FindDlgMessage(-1, Trevo::kSetActivePoint, Trevo::kSelectAround, 1.0, 1,
                                 false, 1, u"local MAXIMA", u"NoiseThreshold=0.05;"))
          ->AsMessage());
  Trevo::SettingsDocument *s = doc->DataInfo()->SettingsDoc();
  ASSERT_TRUE(s && s->Rep().registrar);
  // Storing the request is what lets FindNext repeat it later; handling it below carries it out
  // the first time.
  ASSERT_EQ(s->Rep().registrar->StoreMessage(request), S_OK);
  doc->AsHandler()->HandleMessage(request);
  TickPosition from, to;
  doc->DataInfo()->SelectionObject()->GetRange(&from, &to);
  EXPECT_EQ(from.block, 0);
  EXPECT_EQ(from.offset, 100);
  EXPECT_EQ(to.offset, 101);
  // Find next goes on to the next peak.
  Send(VEKIds::FindNext);
  doc->DataInfo()->SelectionObject()->GetRange(&from, &to);
  EXPECT_EQ(from.offset, 300);
}

// No stand-in handler: the selection message reaches the data object's own row, which applies
// it to the document's selection, records it in the history and raises the selection events.
class FindOnARealDocument : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    static bool registered = Trevo::RegisterFindClasses(VEK::GetClassRegistry()) == S_OK;
    ASSERT_TRUE(registered);
    AddRecords(doc, {Ramp(2000), Ramp(5)});
  }
  // Stores a request for the named kind without running it. A second call takes the place of the
  // first, so the next FindNext uses the new kind.
  void Request(const char16_t *kind) {
    CComPtr<IMessage> request(
        (new Trevo::FindDlgMessage(-1, Trevo::kSetActivePoint, Trevo::kSelectAround, 1.0, 1,
                                   false, 1, kind, u""))
            ->AsMessage());
    Trevo::SettingsDocument *s = doc->DataInfo()->SettingsDoc();
    ASSERT_TRUE(s && s->Rep().registrar);
    ASSERT_EQ(s->Rep().registrar->StoreMessage(request), S_OK);
  }
  TickPosition From() {
    TickPosition from, to;
    doc->DataInfo()->SelectionObject()->GetRange(&from, &to);
    return from;
  }
};

TEST_F(FindOnARealDocument, EndOfFileMovesTheSelectionToTheEnd) {
  const TickPosition a{10, 0}, b{20, 0};
  doc->DataInfo()->SelectionObject()->SelectAllAndSetRange(1, &a, &b);
  Request(u"End of file");
  // Events raised while the records and the first selection were set are dropped, so the change
  // looked for below must come from the find.
  events.clear();
  Send(VEKIds::FindNext);
  TickPosition from, to;
  doc->DataInfo()->SelectionObject()->GetRange(&from, &to);
  // Offset 5 is the length of the second record, one past its last tick 4. Both ends are equal, so
  // the selection is empty and stands behind the data.
  EXPECT_EQ(from.block, 1);
  EXPECT_EQ(from.offset, 5);
  EXPECT_EQ(to.block, 1);
  EXPECT_EQ(to.offset, 5);
  const std::vector<DWORD> ids = EventIds();
  // The id is put together at run time from the space that the registry assigns to the GUID, so it
  // can't be written as a constant.
  const DWORD changed = VEKMakeId(VEK::IdSpaceOf(GUID_VEKDocumentSpace), 0);
  EXPECT_NE(std::find(ids.begin(), ids.end(), changed), ids.end())
      << "the selection's change is raised";
  // Start of file brings it back: each find applies its own selection.
  Request(u"Start of file");
  Send(VEKIds::FindNext);
  EXPECT_EQ(From().block, 0);
  EXPECT_EQ(From().offset, 0);
}
