// The document object: its event table, the display-setting handlers, the storage overrides,
// closing and the document location line.
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "framework/vekids.h"
#include "framework/messagerecord.h"
#include "platform/kernel/file.h"
#include "trevo/app/trevoapp.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/handler_fixtures.h"
#include "trevodoccore/testing/sampling_stub.h"
#include "trevo/testing/host_fixtures.h"

namespace trevotest {

// clang-format off
DEFINE_RESPONSE_TABLE(NoteView)
  EV_OWLVIEW(DTrevoDocument::kNotifyDisplaySettings, VnDisplay),
END_RESPONSE_TABLE;
// clang-format on

namespace {

// ---------------------------------------------------------------------------------------
// The table

struct Row {
  BYTE kind;
  std::function<DWORD()> id;
};
constexpr BYTE M = kRowMessage, E = kRowSubjectEvent;
std::function<DWORD()> C(DWORD id) {
  return [id] { return id; };
}

std::vector<Row> ExpectedRows() {
  using namespace VEKIds;
  const GUID a34a = qv::MakeGuid("{A34A93C5-FFD3-4A10-9AB6-74A61B28C5EA}");
  return {
      {E, Space4EC14960_0},
      {E, Space4EC14960_2},
      {E, Space4EC14960_6},
      {E, Space4EC14960_11},
      {E, Space4EC14960_7},
      {M, C(0x800C0045)},
      {M, C(0x800C0067)},
      {M, C(0x800C0023)},
      {M, C(0x800C001E)},
      {M, C(0x800C001F)},
      {M, C(0x800C001A)},
      {M, C(0x800C005F)},
      {M, C(0x800C0005)},
      {M, C(0x800C0006)},
      {M, C(0x800C0007)},
      {M, C(0x800C004B)},
      {M, C(0x800C0008)},
      {M, C(0x800C0009)},
      {M, C(0x800C0080)},
      {M, C(0x800C000B)},
      {M, C(0x800C0069)},
      {M, C(0x800C000C)},
      {M, C(0x800C000E)},
      {M, C(0x800C0002)},
      {M, C(0x800C000A)},
      {M, C(0x800C000D)},
      {M, C(0x800C0044)},
      {M, C(0x800C0011)},
      {M, C(0x800C0049)},
      {M, C(0x800C0084)},
      {M, C(0x800C0086)},
      {M, C(0x800C0085)},
      {M, C(0x800C0003)},
      {M, C(0x800C0004)},
      {M, C(0x800C0064)},
      {M, Channel_19},
      {M, C(0x80010000)},
      {M, C(0x80010021)},
      {M, C(0x80010001)},
      {M, C(0x8001001B)},
      {M, C(0x800C000F)},
      {M, C(0x800C0010)},
      {M, C(0x800C0083)},
      {M, C(0x80010014)},
      {M, C(0x80010016)},
      {M, C(0x80010022)},
      {M, Space87D10242_1},
      {M, Space87D10242_10},
      {M, Space87D10242_12},
      {M, Space87D10242_13},
      {M, Space87D10242_14},
      {M, Space87D10242_15},
      {M, Space87D10242_16},
      {M, Space87D10242_17},
      {M, Space87D10242_11},
      {M, C(0x800C0078)},
      {M, C(0x800C0041)},
      {M, C(0x800C004F)},
      {M, Space87D10240_8},
      {M, Space87D10240_11},
      {M, Space87D10240_2},
      {E, C(0x80050000)},
      {E, C(0x80050001)},
      {E, Document_0},
      {E, Document_6},
      {M, C(0x800C006B)},
      {E, [a34a] { return VEKMakeId(VEK::IdSpaceOf(a34a), 14); }},
      {E, C(0x800A0002)},
      {M, Space87D10240_56},
      {M, Space87D10240_57},
      {M, C(0x800C0028)},
      {M, C(0x800C0029)},
      {M, Space87D10240_48},
      {M, C(0x800C0019)},
      {M, C(0x800C0027)},
      {M, C(0x800C002B)},
      {M, C(0x800C006F)},
      {M, C(0x8001001C)},
      {M, C(0x8001001D)},
      {M, C(0x8001001E)},
      {M, C(0x8001001F)},
      {M, C(0x80010017)},
      {M, C(0x80010018)},
      {M, C(0x80010019)},
      {M, C(0x8001001A)},
      {M, C(0x8001000F)},
      {M, C(0x800C0024)},
      {M, C(0x800C0025)},
      {M, C(0x800C005D)},
      {M, C(0x800C0026)},
      {M, C(0x80040002)},
      {M, C(0x800C0038)},
      {M, C(0x800C0039)},
      {M, C(0x800C003A)},
      {M, C(0x80010020)},
      {M, C(0x800C0097)},
      {M, C(0x800C006D)},
      {M, C(0x800C006E)},
      {M, C(0x800C006A)},
      {M, C(0x80010027)},
      {M, C(0x800C0070)},
      {M, C(0x800C0073)},
      {M, C(0x800C0074)},
      {M, C(0x800C0075)},
      {M, C(0x800C0076)},
      {M, C(0x800C0017)},
      {M, C(0x800C006C)},
      {M, Space87D10242_7},
      {M, C(0x800C0014)},
      {M, C(0x800C0052)},
      {M, C(0x800C0057)},
      {M, C(0x800C0016)},
      {M, C(0x800C0018)},
      {M, C(0x800C0037)},
      {M, C(0x800C0059)},
      {M, C(0x800C005E)},
      {M, C(0x800C0043)},
      // The script's Add Comment dialog and the comment shown with options.
      {M, C(0x800C0065)},
      {M, C(0x800C0056)},
  };
}

class TableTest : public DocTest {};

TEST_F(TableTest, RowsStandInOrderResolvedOnFirstLookupAndTheFirstMatchWins) {
  const EventTableRow *table = DTrevoDocument::Table();
  // Any lookup resolves the whole table once; the head row then says so.
  Send(0x800C0045);
  EXPECT_EQ(table[0].kind, kRowHeader);
  EXPECT_EQ(table[0].flags & kRowUnresolved, 0);

  const std::vector<Row> expected = ExpectedRows();
  ASSERT_EQ(expected.size(), 119u);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    const EventTableRow &row = table[i + 1];
    EXPECT_EQ(row.kind, expected[i].kind);
    EXPECT_EQ(row.firstId, expected[i].id());
    if (row.kind == kRowMessage) EXPECT_EQ(row.idForm, 0xFFFF);
    // The lookup gives the first row with the id.
    const EventTableRow *found = nullptr;
    VEKEventHandlerBase *object = nullptr;
    if (row.kind == kRowMessage)
      found = doc->FindEntry(MsgEventTrigger(row.firstId, 0), &object);
    else
      found = doc->FindEntry(ObserverEventTrigger(row.firstId), &object);
    ASSERT_NE(found, nullptr);
    size_t first = 1;
    while (!(table[first].kind == row.kind && table[first].firstId == row.firstId)) ++first;
    EXPECT_EQ(found, &table[first]);
    EXPECT_EQ(object, static_cast<VEKEventHandlerBase *>(doc));
  }
  EXPECT_EQ(table[120].kind, kRowEnd);
}

TEST_F(TableTest, PassedMessagesReachEveryChildInOrderAndATakenOneStops) {
  std::vector<std::string> log;
  CComPtr<Child> first(new Child(&log, "first", 0));
  CComPtr<Child> second(new Child(&log, "second", 0));
  doc->AsHandler()->AddHandler(first);
  doc->AsHandler()->AddHandler(second);

  Send(0x800C0045);  // a passing row
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));

  // An erase of a changed document that the user does not confirm is taken by the document.
  log.clear();
  doc->DataInfo()->SetDirty(true);
  EXPECT_EQ(Send(0x800C001A), 1);
  EXPECT_TRUE(log.empty());
  doc->AsHandler()->RemoveHandler(first);
  doc->AsHandler()->RemoveHandler(second);
}

TEST_F(TableTest, DetachingTheDataObjectLetsTheHandlersChildrenGoFirst) {
  std::vector<std::string> log;
  CComPtr<Child> view(new Child(&log, "view", 0));
  ASSERT_EQ(doc->AsHandler()->AddHandler(view), S_OK);
  doc->DataInfo()->Detach();
  EXPECT_EQ(doc->ChildCount(), 0u);
  Send(0x800C0045);
  EXPECT_TRUE(log.empty());
}

// ---------------------------------------------------------------------------------------
// Display settings

struct DisplayCase {
  const char *name;
  DWORD id;
  Record record;
  std::function<void(TrevoDisplayInfo &)> before;
  std::function<void(const TrevoDisplayInfo &)> check;
  bool told = true;  // views told and Document+8 fired; else Document+2 only
};

// Graticule colours 10, 11, 12 and trace colours 20 to 24 of one table.
const ColourPalette &TestPalette() {
  static const COLORREF colours[] = {10, 11, 12, 20, 21, 22, 23, 24};
  static const ColourPalette palette = [] {
    ColourPalette p;
    p.colours = colours;
    p.graticuleStart = 0;
    p.graticuleCount = 3;
    p.traceStart = 3;
    p.traceCount = 5;
    return p;
  }();
  return palette;
}

// The document's display settings with no channel entries, picking from TestPalette.
TrevoDisplayInfo &Prepared(DocDataInfo &data) {
  data.SetPalette(&TestPalette());
  data.Display().channelInfos.SetSize(0);
  return data.Display();
}

class DisplayTest : public DocTest {};

TEST_F(DisplayTest, EachMessageWritesItsFieldTellsTheViewsAndMarksTheSettings) {
  const std::vector<DisplayCase> cases = {
      {"cursor", 0x800C0002, U32(3), nullptr, [](auto &d) { EXPECT_EQ(d.cursorStyle, 3u); }},
      {"graticule style", 0x800C000E, U32(1), nullptr,
       [](auto &d) { EXPECT_EQ(d.graticuleStyle, 1u); }},
      {"value C", 0x800C000C, U32(77), nullptr, [](auto &d) { EXPECT_EQ(d.value2, 77u); }},
      {"background, view type unused", 0x800C0080, Values({{4, 0}, {4, 9}}), nullptr,
       [](auto &d) { EXPECT_EQ(d.backgroundColour, 0u); }},
      // The Display Settings dialog's blocks: the colour and the style as signed words.
      {"background of the dialog", 0x800C0080, Values({{2, 0}, {4, 0}}), nullptr,
       [](auto &d) { EXPECT_EQ(d.backgroundColour, 0u); }},
      {"graticule style of the dialog", 0x800C000E, Values({{2, 1}}), nullptr,
       [](auto &d) { EXPECT_EQ(d.graticuleStyle, 1u); }},
      {"graticule colour index 1", 0x800C000A, U32(1), nullptr,
       [](auto &d) { EXPECT_EQ(d.graticuleColour, 11u); }},
      {"graticule colour index = count wraps", 0x800C000A, U32(3), nullptr,
       [](auto &d) { EXPECT_EQ(d.graticuleColour, 10u); }},
      {"graticule colour 65535", 0x800C000A, U32(65535), nullptr,
       [](auto &d) { EXPECT_EQ(d.graticuleColour, 10u + 65535 % 3); }},
      {"index taken as 16 bits", 0x800C000A, U32(0x10001), nullptr,
       [](auto &d) { EXPECT_EQ(d.graticuleColour, 11u); }},
      {"second colour", 0x800C000D, U32(6), nullptr, [](auto &d) { EXPECT_EQ(d.colour2, 21u); }},
      {"comments off keeps the other bits", 0x800C0006, Bool(false), nullptr,
       [](auto &d) {
         EXPECT_EQ(d.commentFlags, Trevo::kDrawCommentLines | Trevo::kDrawCommentText);
       }},
      {"comment lines off", 0x800C0007, Bool(false), [](auto &d) { d.commentFlags = 0x00000005; },
       [](auto &d) { EXPECT_EQ(d.commentFlags, 0x00000005u); }},
      {"comment text on", 0x800C004B, Bool(true), [](auto &d) { d.commentFlags = 0x1; },
       [](auto &d) { EXPECT_EQ(d.commentFlags, 0x1u | Trevo::kDrawCommentText); }},
      {"lines between blocks", 0x800C0005, Bool(true),
       [](auto &d) { d.linesBetweenBlocks = false; },
       [](auto &d) { EXPECT_TRUE(d.linesBetweenBlocks); }},
      {"flag 8", 0x800C0008, Bool(true), [](auto &d) { d.switch1 = false; },
       [](auto &d) { EXPECT_TRUE(d.switch1); }},
      {"graticule off", 0x800C0009, Bool(false), nullptr,
       [](auto &d) { EXPECT_FALSE(d.graticuleShown); }},
      {"date", 0x800C0044, Bool(true), [](auto &d) { d.displayDate = false; },
       [](auto &d) { EXPECT_TRUE(d.displayDate); }},
      {"dots with no entries changes nothing", 0x800C000B, Bool(true), nullptr,
       [](auto &d) { EXPECT_EQ(d.channelInfos.GetCount(), 0u); }},
      {"dots on every entry", 0x800C000B, Bool(true), [](auto &d) { d.ChannelInfoForWrite(2); },
       [](auto &d) {
         ASSERT_EQ(d.channelInfos.GetCount(), 3u);
         for (UINT i = 0; i < 3; ++i) EXPECT_EQ(d.channelInfos[i].drawFlag, 0u);
       }},
      {"channel 5 grows two entries to six", 0x800C0069, Values({{1, 1}, {2, 5}}),
       [](auto &d) { d.ChannelInfoForWrite(1); },
       [](auto &d) {
         ASSERT_EQ(d.channelInfos.GetCount(), 6u);
         EXPECT_EQ(d.channelInfos[5].drawFlag, 0u);
         EXPECT_EQ(d.channelInfos[4].drawFlag, 1u);
       }},
      {"channel -1 is every channel", 0x800C0069, Values({{1, 1}, {2, DWORD(-1)}}),
       [](auto &d) { d.ChannelInfoForWrite(1); },
       [](auto &d) {
         ASSERT_EQ(d.channelInfos.GetCount(), 2u);
         EXPECT_EQ(d.channelInfos[0].drawFlag, 0u);
         EXPECT_EQ(d.channelInfos[1].drawFlag, 0u);
       }},
      {"toggle", 0x800C005F, Record{},
       [](auto &d) {
         d.ChannelInfoForWrite(0).drawFlag = 0;
         d.ChannelInfoForWrite(1).drawFlag = 1;
         d.ChannelInfoForWrite(2).drawFlag = 7;
       },
       [](auto &d) {
         EXPECT_EQ(d.channelInfos[0].drawFlag, 1u);
         EXPECT_EQ(d.channelInfos[1].drawFlag, 0u);
         EXPECT_EQ(d.channelInfos[2].drawFlag, 0u);
       }},
      {"time mode fires Document+2 only", 0x800C0011, U32(2), nullptr,
       [](auto &d) { EXPECT_EQ(d.timeFormat, 2u); }, false},
  };
  for (const DisplayCase &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    NoteView view(*doc);
    TrevoDisplayInfo &d = Prepared(*doc->DataInfo());
    if (c.before) c.before(d);
    events.clear();
    EXPECT_EQ(Send(c.id, c.record.signature ? &c.record : nullptr), 0);
    c.check(d);
    EXPECT_TRUE(doc->DataInfo()->SettingsModified());
    if (c.told) {
      EXPECT_EQ(view.told, std::vector<owl::TParam2>{owl::TParam2(&d)});
      EXPECT_EQ(events, (std::vector<Event>{{VEKIds::Document_8(), {0}}}));
    } else {
      EXPECT_TRUE(view.told.empty());
      EXPECT_EQ(events, (std::vector<Event>{{VEKIds::Document_2(), {0}}}));
    }
  }
}

TEST_F(DisplayTest, AWriteUnsharesTheChannelArray) {
  TrevoDisplayInfo &d = Prepared(*doc->DataInfo());
  d.ChannelInfoForWrite(1);
  TrevoDisplayInfo copy(d);
  ASSERT_TRUE(copy.channelInfos.SharesWith(d.channelInfos));
  trevotest::Record on = Bool(true);
  Send(0x800C000B, &on);
  EXPECT_FALSE(copy.channelInfos.SharesWith(d.channelInfos));
  EXPECT_EQ(copy.channelInfos[0].drawFlag, 1u);
  EXPECT_EQ(d.channelInfos[0].drawFlag, 0u);
}

// Channels the settings may not grow to (negative, or at the limit of 64 for a document of
// fewer channels) change nothing.
TEST_F(DisplayTest, AChannelPastTheLimitGrowsNothing) {
  TrevoDisplayInfo &d = Prepared(*doc->DataInfo());
  for (DWORD channel : {DWORD(-2), DWORD(64), DWORD(0x7FFFFFFF)}) {
    SCOPED_TRACE(channel);
    Record dots = Values({{1, 1}, {2, channel}});
    EXPECT_EQ(Send(0x800C0069, &dots), 0);
    EXPECT_EQ(d.channelInfos.GetCount(), 0u);
  }
  Record last = Values({{1, 1}, {2, 63}});
  Send(0x800C0069, &last);
  EXPECT_EQ(d.channelInfos.GetCount(), 64u);
}

TEST_F(DisplayTest, AnEmptyColourListKeepsTheColourAndStillTellsTheViews) {
  NoteView view(*doc);
  ColourPalette empty;
  doc->DataInfo()->SetPalette(&empty);
  TrevoDisplayInfo &d = doc->DataInfo()->Display();
  d.graticuleColour = 99;
  Record index = U32(4);
  EXPECT_EQ(Send(0x800C000A, &index), 0);
  EXPECT_EQ(d.graticuleColour, 99u);
  EXPECT_EQ(view.told.size(), 1u);
  EXPECT_EQ(EventIds(), std::vector<DWORD>{VEKIds::Document_8()});
}

TEST_F(DisplayTest, SweepModeOnlyNotifies) {
  NoteView view(*doc);
  Record on = Bool(true);
  EXPECT_EQ(Send(0x800C0049, &on), 0);
  EXPECT_FALSE(doc->DataInfo()->SettingsModified());
  EXPECT_EQ(view.told.size(), 1u);
  EXPECT_EQ(EventIds(), std::vector<DWORD>{VEKIds::Document_8()});
}

// A channel's calculation whose kind word the test sets; only that slot may be asked.
class KindObject final : public qv::ImmortalObject<ICalcImplementation> {
 public:
  explicit KindObject(DWORD kind) : kind(kind) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ICalcImplementation>(this, iid, out);
  }
  STDMETHODIMP Describe(DWORD, ULONGLONG, IUnitsConversion **, EnumRate *, LONGLONG *,
                        DWORD *) override {
    return Unexpected();
  }
  STDMETHODIMP SetSettings(IPersistObject *, VARIANT_BOOL, LONG) override { return Unexpected(); }
  STDMETHODIMP GetKind(DWORD *out) override {
    *out = kind;
    return S_OK;
  }
  STDMETHODIMP GetSettings(IPersistObject **) override { return Unexpected(); }
  STDMETHODIMP PassThrough1(LONG_PTR, LONG_PTR, LONG_PTR) override { return Unexpected(); }
  STDMETHODIMP PassThrough2(LONG_PTR, LONG_PTR, LONG_PTR) override { return Unexpected(); }
  STDMETHODIMP GetName(ZEL::String *) override { return Unexpected(); }
  STDMETHODIMP OnDetached(DWORD) override { return Unexpected(); }
  static HRESULT Unexpected() {
    ADD_FAILURE() << "only the kind word is read";
    return E_NOTIMPL;
  }
  DWORD kind;
};

TEST_F(DisplayTest, TheChannelPropertyEventSetsTheInterpolationType) {
  KindObject linear(0x01000000), other(0x03000000);
  struct Case {
    const char *name;
    ChannelPropertyEventArgs args;
    LONG expected;  // 0: nothing written
  } cases[] = {
      {"bits 24-25 equal 1", {2, &linear, 0x80000000}, 2},
      {"other kind word", {2, &other, 0x80000000}, 1},
      {"flags not negative", {2, &linear, 0x7FFFFFFF}, 0},
      {"kind code 4", {(4ull << 32) | 2, &linear, 0x80000000}, 0},
      {"no object", {2, nullptr, 0x80000000}, 0},
      {"channel past the limit", {64, &linear, 0x80000000}, 0},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const TrevoDisplayInfo &d = Prepared(*doc->DataInfo());
    ChannelPropertyEventArgs args = c.args;
    doc->OnObserverEvent(nullptr, VEKIds::Document_6(), &args);
    if (c.expected == 0) {
      EXPECT_EQ(d.channelInfos.GetCount(), 0u);
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(d.channelInfos.GetCount(), 3u);
      EXPECT_EQ(d.InterpType(2), c.expected);
      EXPECT_EQ(EventIds(), std::vector<DWORD>{VEKIds::Document_8()});
    }
  }
}

// ---------------------------------------------------------------------------------------
// The document's own rows

class RecordingServices : public trevotest::FakeHost {
 public:
  HRESULT MakeSetNumDisplayChannels(DocDataInfo &data, LONG count, IAction **action) override;
  std::vector<LONG> counts;
  std::vector<LONG> done;
};

class CountAction final : public IAction {
 public:
  CountAction(RecordingServices *owner, DocDataInfo *data, LONG count)
      : owner(owner), data(data), count(count) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAction>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG n = --refs;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP Do(VARIANT_BOOL *modified) override {
    owner->done.push_back(count);
    data->SetNumDisplayChannels(count);
    if (modified) *modified = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP Undo(VARIANT_BOOL *modified) override {
    if (modified) *modified = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP GetName(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetDescription(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetFlags(LONG *flags) override {
    *flags = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeId(LONG *id) override {
    *id = 0;
    return S_OK;
  }
  RecordingServices *owner;
  DocDataInfo *data;
  LONG count;
  ULONG refs = 0;
};

HRESULT RecordingServices::MakeSetNumDisplayChannels(DocDataInfo &data, LONG count,
                                                     IAction **action) {
  counts.push_back(count);
  *action = new CountAction(this, &data, count);
  (*action)->AddRef();
  return S_OK;
}

DWORD ChannelCountEvent() {
  return VEKMakeId(VEK::IdSpaceOf(qv::MakeGuid("{A34A93C5-FFD3-4A10-9AB6-74A61B28C5EA}")), 14);
}

class RowsTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    Trevo::Host::Set(&services);
  }
  void TearDown() override {
    trevotest::RestoreHost();
    DocTest::TearDown();
  }
  RecordingServices services;
};

TEST_F(RowsTest, TheDisplayChannelCountIsClampedAndRunThroughTheHistory) {
  const std::pair<LONG, LONG> cases[] = {{0, 1}, {-5, 1}, {8, 8}, {64, 64}, {65, 64}, {1000, 64}};
  for (auto [asked, made] : cases) {
    Record r = Values({{2, DWORD(asked)}});
    EXPECT_EQ(Send(VEKIds::Space87D10240_11(), &r), 0);
    EXPECT_EQ(services.counts.back(), made) << asked;
    EXPECT_EQ(doc->DataInfo()->NumDisplayChannels(), made);
  }
  EXPECT_EQ(services.done.size(), std::size(cases));
  EXPECT_TRUE(doc->DataInfo()->SettingsModified());
}

TEST_F(RowsTest, TheProgramsActionSetsTheCountAndUndoPutsItBack) {
  trevotest::RestoreHost();
  const LONG before = doc->DataInfo()->NumDisplayChannels();
  ASSERT_NE(before, 9);
  Record r = Values({{2, 9}});
  EXPECT_EQ(Send(VEKIds::Space87D10240_11(), &r), 0);
  EXPECT_EQ(doc->DataInfo()->NumDisplayChannels(), 9);
  CComPtr<IUndoHistory> history;
  ASSERT_EQ(
      doc->DataInfo()->QueryInterface(IID_IUndoHistory, reinterpret_cast<void **>(&history.p)),
      S_OK);
  ASSERT_EQ(history->Undo(), S_OK);
  EXPECT_EQ(doc->DataInfo()->NumDisplayChannels(), before);
}

TEST_F(RowsTest, AChannelCountEventSetsTheCountDirectlyAndRelaysEveryChannel) {
  doc->DataInfo()->SetNumDisplayChannels(3);
  LONG same = 3;
  doc->OnObserverEvent(nullptr, ChannelCountEvent(), &same);
  EXPECT_TRUE(services.counts.empty());
  const DWORD d7 = VEKIds::Document_7();
  EXPECT_EQ(events, (std::vector<Event>{{d7, {0}}, {d7, {1}}, {d7, {2}}}));

  events.clear();
  LONG more = 2;
  doc->OnObserverEvent(nullptr, ChannelCountEvent(), &more);
  EXPECT_EQ(services.done, std::vector<LONG>{2});
  EXPECT_EQ(doc->DataInfo()->NumDisplayChannels(), 2);
  EXPECT_EQ(doc->DataInfo()->Undo(), S_FALSE) << "the direct change is not kept for undo";
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(RowsTest, TheChannelTextMessageRenamesTheChannel) {
  Trevo::RecordWriter text;
  text.U32(2).Text(ZEL::String(u"Flow"));
  Send(VEKIds::Space87D10240_8(), reinterpret_cast<const Record *>(text.Data()));
  ASSERT_GT(doc->DataInfo()->GetMemData()->channelNames.GetCount(), 2u);
  EXPECT_TRUE(doc->DataInfo()->GetMemData()->channelNames.GetAt(2) == ZEL::String(u"Flow"));
}

TEST_F(RowsTest, UndoAndRedoRunWithTheNullControllerAndAddChannelCounts) {
  Record r = Values({{2, 5}});
  Send(VEKIds::Space87D10240_11(), &r);
  VARIANT_BOOL can = VARIANT_FALSE;
  doc->DataInfo()->CanUndo(&can);
  ASSERT_NE(can, VARIANT_FALSE);
  EXPECT_EQ(Send(0x800C001E), 0);
  doc->DataInfo()->CanRedo(&can);
  EXPECT_NE(can, VARIANT_FALSE) << "the undo ran";
  EXPECT_EQ(Send(0x800C001F), 0);
  doc->DataInfo()->CanUndo(&can);
  EXPECT_NE(can, VARIANT_FALSE) << "the redo ran";
  // Both controller commands run the controller's command and pass the message on.
  doctesting::SamplingControllerStub controller;
  doc->DataInfo()->SetSamplingController(&controller);
  EXPECT_EQ(Send(VEKIds::Space87D10240_56()), 0);
  EXPECT_EQ(Send(VEKIds::Space87D10240_57()), 0);
  doc->DataInfo()->SetSamplingController(nullptr);
  EXPECT_EQ(controller.commands, (std::vector<std::pair<DWORD, DWORD>>{{0, 0}, {0, 0}}));

  const LONG n = doc->DataInfo()->NumDisplayChannels();
  EXPECT_EQ(Send(0x800C006B), 0);
  EXPECT_EQ(doc->DataInfo()->NumDisplayChannels(), n + 1);
}

TEST_F(RowsTest, RelayedEventsFireTheirDocumentEvents) {
  DWORD value = 6;
  doc->OnObserverEvent(nullptr, VEKIds::Space4EC14960_6(), &value);
  DWORD pair[2] = {3, 4};
  doc->OnObserverEvent(nullptr, VEKIds::Space4EC14960_7(), pair);
  EXPECT_EQ(events,
            (std::vector<Event>{{VEKIds::Document_7(), {6}}, {VEKIds::Document_5(), {3, 4}}}));
}

// ---------------------------------------------------------------------------------------
// Closing and the storage overrides

// A child OWL document that counts the OWL can-close questions.
class CountingChild : public owl::TDocument {
 public:
  CountingChild(owl::TDocument *parent, int *asked) : owl::TDocument(parent), asked(asked) {}
  bool CanClose() override {
    ++*asked;
    return true;
  }
  int *asked;
};

class MacroRecording : public Trevo::MacroControllerFace {
 public:
  bool IsRecording() override { return recording; }
  void StopRecording() override { recording = false; }
  void ClearCommands() override {}
  bool recording = true;
};

class CloseTest : public DocTest {};

TEST_F(CloseTest, ASecondCanCloseDoesNotAskAgainButFiresEachTime) {
  int asked = 0;
  new CountingChild(doc, &asked);  // deleted with the document
  EXPECT_TRUE(doc->CanClose());
  EXPECT_TRUE(doc->CloseGranted());
  EXPECT_TRUE(doc->CanClose());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(EventIds(), (std::vector<DWORD>{0x8005000A, 0x8005000A}));
}

// Playback is stopped and the settings are told on every question, also after a refusal.
TEST_F(CloseTest, EachCanCloseStopsPlaybackAndTellsTheSettings) {
  struct Playback : trevotest::FakeHost {
    void StopMacroPlayback() override { ++stops; }
    int stops = 0;
  } services;
  Trevo::Host::Set(&services);
  Trevo::SettingsDocument *settings = doc->DataInfo()->SettingsDoc();
  ASSERT_NE(settings, nullptr);
  auto recording = std::make_unique<MacroRecording>();
  MacroRecording *macro = recording.get();
  doc->SetMacroController(std::move(recording));
  EXPECT_FALSE(doc->CanClose());
  macro->recording = false;
  EXPECT_TRUE(doc->CanClose());
  EXPECT_TRUE(doc->CanClose());
  trevotest::RestoreHost();
  EXPECT_EQ(services.stops, 3);
  EXPECT_EQ(settings->Notices(), (std::vector<DWORD>{0x80000000, 0x80000000, 0x80000000}));
}

TEST_F(CloseTest, ARecordingMacroIsStoppedWhenTheUserAgrees) {
  // Without an application the box answers OK, which is not Yes: the close is refused.
  auto recording = std::make_unique<MacroRecording>();
  MacroRecording *macro = recording.get();
  doc->SetMacroController(std::move(recording));
  EXPECT_FALSE(doc->CanClose());
  EXPECT_FALSE(doc->CloseGranted());
  EXPECT_TRUE(macro->recording);
  macro->recording = false;
  EXPECT_TRUE(doc->CanClose());
}

TEST_F(CloseTest, DetachViewKeepsTheDocumentWhenCloseWithLastViewIsCleared) {
  auto *view = new NoteView(*doc);
  doc->SetCloseWithLastView(false);
  EXPECT_FALSE(doc->DetachView(*view));
  EXPECT_EQ(doc->GetViewList(), nullptr);
  delete view;
}

TEST_F(CloseTest, SetDocPathWithTheCurrentPathDoesNothing) {
  EXPECT_TRUE(doc->SetDocPath(u"/tmp/a.zeltvo"));
  ZEL::String path;
  doc->DataInfo()->GetDocPath(path);
  EXPECT_EQ(path.ToStdWString(), u"/tmp/a.zeltvo");
  doc->DataInfo()->ZEL::StorageDocBase::SetDocPath(u"/elsewhere");
  EXPECT_TRUE(doc->SetDocPath(u"/tmp/a.zeltvo"));
  doc->DataInfo()->GetDocPath(path);
  EXPECT_EQ(path.ToStdWString(), u"/elsewhere") << "the same path goes nowhere";
}

TEST_F(CloseTest, DirtyFollowsTheDataObjectAndRevertClearsIt) {
  EXPECT_FALSE(doc->IsDirty());
  doc->DataInfo()->SetDirty(true);
  EXPECT_TRUE(doc->IsDirty());
  EXPECT_TRUE(doc->Revert(true));
  EXPECT_FALSE(doc->IsDirty());
}

TEST_F(CloseTest, SetTitleFiresTheTitleEventWithTheOldTitle) {
  doc->SetTitle(u"First");
  events.clear();
  std::u16string old;
  doc->DataInfo()->SetEventListener([&](DWORD id, const std::vector<ULONG_PTR> &args) {
    events.push_back({id, {}});
    if (args.size() == 2) old = reinterpret_cast<const char16_t *>(args[1]);
  });
  doc->SetTitle(u"Second");
  EXPECT_EQ(EventIds(), std::vector<DWORD>{0x80050000});
  EXPECT_EQ(old, u"First");
}

// ---------------------------------------------------------------------------------------
// Erasing the data

// A document whose erase question is answered by the test.
class AnsweringDocument : public DTrevoDocument {
 public:
  uint PostError(uint sid, uint choice) override {
    asked.push_back({sid, choice});
    return answer;
  }
  uint answer = IDYES;
  std::vector<std::pair<uint, uint>> asked;
};

TEST(EraseTest, ThePreEditEventComesWhileTheSelectionAndTheDataAreStillThere) {
  EnsureFramework();
  struct Case {
    const char *what;
    bool dirty;
    uint answer;
    bool erased;
  };
  const Case cases[] = {
      {"unchanged: no question", false, IDNO, true},
      {"changed, Yes", true, IDYES, true},
      {"changed, No", true, IDNO, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    AnsweringDocument doc;
    doc.InitDoc();
    DocDataInfo *data = doc.DataInfo();
    ASSERT_NE(data, nullptr);
    AddRecords(&doc, {Ramp(20), Ramp(10)});
    IAutoTrevoSelection *selection = data->SelectionObject();
    const TickPosition a{2, 0}, b{5, 0};
    ASSERT_EQ(selection->SelectAllAndSetRange(1, &a, &b), S_OK);
    data->SetDirty(c.dirty);
    doc.answer = c.answer;

    std::vector<DWORD> ids;
    DWORD recordsAtPreEdit = 0;
    VARIANT_BOOL selectedAtPreEdit = VARIANT_FALSE;
    data->SetEventListener([&](DWORD id, const std::vector<ULONG_PTR> &) {
      ids.push_back(id);
      if (id == VEKIds::Document_1()) {
        recordsAtPreEdit = data->RecordCount();
        selection->HasSelection(&selectedAtPreEdit);
      }
    });
    EXPECT_EQ(doc.ClearData(), c.erased);
    data->SetEventListener(nullptr);  // the locals it writes go before the document
    EXPECT_EQ(doc.asked.size(), c.dirty ? 1u : 0u);
    if (c.dirty) EXPECT_EQ(doc.asked[0], std::make_pair(32513u, uint(MB_YESNO)));

    VARIANT_BOOL selected = VARIANT_FALSE;
    selection->HasSelection(&selected);
    if (!c.erased) {
      EXPECT_TRUE(ids.empty());
      EXPECT_EQ(data->RecordCount(), 2u);
      EXPECT_NE(selected, VARIANT_FALSE);
      continue;
    }
    const auto preEdit = std::find(ids.begin(), ids.end(), VEKIds::Document_1());
    ASSERT_NE(preEdit, ids.end()) << "no pre-edit event";
    EXPECT_EQ(std::count(ids.begin(), ids.end(), VEKIds::Document_1()), 1);
    EXPECT_EQ(recordsAtPreEdit, 2u) << "the pre-edit event came after the data went";
    EXPECT_NE(selectedAtPreEdit, VARIANT_FALSE) << "the pre-edit event came after the selection";
    EXPECT_NE(std::find(preEdit, ids.end(), VEKIds::Document_4()), ids.end())
        << "no data-changed event after the erase";
    EXPECT_EQ(data->RecordCount(), 0u);
    EXPECT_EQ(selected, VARIANT_FALSE) << "the selection outlived the erase";
  }
}

// ---------------------------------------------------------------------------------------
// The document location

TEST(DocumentLocation, DriveTypesOfUnsavedAbsoluteAndRelativePaths) {
  EXPECT_EQ(DocumentDriveTypeText(u"Document3").ToStdWString(), u"unsaved document");
  if (access("/dev/shm", F_OK) != 0 || GetDriveTypeW(u"/dev/shm") != DRIVE_RAMDISK)
    GTEST_SKIP() << "no memory file system at /dev/shm";
  // The root is the mount point, also for a file that does not exist yet.
  EXPECT_EQ(DocumentDriveTypeText(u"/dev/shm/none/rec.zeltvo").ToStdWString(), u"RAMDISK");
  char here[4097];
  ASSERT_TRUE(getcwd(here, sizeof here));
  ASSERT_EQ(chdir("/dev/shm"), 0);
  const std::u16string relative = DocumentDriveTypeText(u"rec.zeltvo").ToStdWString();
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(relative, u"RAMDISK");
}

}  // namespace
}  // namespace trevotest
