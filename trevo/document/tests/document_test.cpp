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
  // Either M or E below. The same number could be looked up as a message or as a subject event, so
  // comparisons take the kind and the id together.
  BYTE kind;
  // A function rather than a value, because ids such as Document_0 or id 14 of the device space
  // are made by a call. ExpectedRows stores the call, and the test runs it when it compares the
  // row.
  std::function<DWORD()> id;
};
constexpr BYTE M = kRowMessage, E = kRowSubjectEvent;
// Wraps a fixed id in the same callable form, so that constants and computed ids can stand in one
// list.
std::function<DWORD()> C(DWORD id) {
  return [id] { return id; };
}

// The order is part of the expectation, as the test compares by position. A row added to the
// document's table needs an entry at the same place here, and the count of 119 and the end index
// of 120 in the test move with it.
std::vector<Row> ExpectedRows() {
  using namespace VEKIds;
  return {
      {E, Space4EC14960_0},
      {E, Space4EC14960_2},
      {E, Space4EC14960_6},
      {E, Space4EC14960_11},
      {E, Space4EC14960_7},
      {M, C(VEKIds::MarkerMsg)},
      {M, C(VEKIds::SetMarker)},
      {M, C(VEKIds::SetChannelCalculation)},
      {M, C(VEKIds::UndoMsg)},
      {M, C(VEKIds::RedoMsg)},
      {M, C(VEKIds::ClearUndoHistory)},
      {M, C(VEKIds::ToggleLineAndDotLineType)},
      {M, C(VEKIds::ShowLinesBetweenBlocks)},
      {M, C(VEKIds::ShowComments)},
      {M, C(VEKIds::SetDrawCommentLines)},
      {M, C(VEKIds::SetDrawCommentText)},
      {M, C(VEKIds::TruthDisplaySetting)},
      {M, C(VEKIds::ShowGraticule)},
      {M, C(VEKIds::SetBackgroundColor)},
      {M, C(VEKIds::Display)},
      {M, C(VEKIds::ShowChannelSamplesAsDots)},
      {M, C(VEKIds::NumericDisplaySetting)},
      {M, C(VEKIds::SetGraticuleStyle)},
      {M, C(VEKIds::SetCursorStyle)},
      {M, C(VEKIds::SetGraticuleColor)},
      {M, C(VEKIds::ColourDisplaySetting)},
      {M, C(VEKIds::DisplayDate)},
      {M, C(VEKIds::SetTimeMode)},
      {M, C(VEKIds::DisplayInSweepMode)},
      {M, C(VEKIds::SetGuidelinesInfo)},
      {M, C(VEKIds::SetGuidelineValue)},
      {M, C(VEKIds::SetGuidelineRegionInfo)},
      {M, C(VEKIds::AddCommentAtEnd)},
      {M, C(VEKIds::AddCommentAtInsertionPoint)},
      {M, C(VEKIds::AddCommentAtPosition)},
      {M, Channel_19},
      {M, C(VEKIds::OpenView)},
      {M, C(VEKIds::OpenViewEx)},
      {M, C(VEKIds::CloseView)},
      {M, C(VEKIds::CreateViewInstance)},
      {M, C(VEKIds::DataOperationMode1)},
      {M, C(VEKIds::DataOperationMode0)},
      {M, C(VEKIds::SetCalcUserUnits)},
      {M, C(VEKIds::ModalCommandBlock)},
      {M, C(VEKIds::OpenCloseWindow)},
      {M, C(VEKIds::OpenCloseWindowEx)},
      {M, Space87D10242_1},
      {M, Space87D10242_10},
      {M, Space87D10242_12},
      {M, Space87D10242_13},
      {M, Space87D10242_14},
      {M, Space87D10242_15},
      {M, Space87D10242_16},
      {M, Space87D10242_17},
      {M, Space87D10242_11},
      {M, C(VEKIds::SetTimedAddToDataPadOptions)},
      {M, C(VEKIds::SetMarkerAtSelection)},
      {M, C(VEKIds::Save)},
      {M, Space87D10240_8},
      {M, Space87D10240_11},
      {M, Space87D10240_2},
      {E, C(VEKIds::FrameworkDocumentEvent0)},
      {E, C(VEKIds::FrameworkDocumentEvent1)},
      {E, Document_0},
      {E, Document_6},
      {M, C(VEKIds::AddChannel)},
      {E, [] { return VEKMakeId(VEK::IdSpaceOf(GUID_VEKDeviceSpace), 14); }},
      {E, C(VEKIds::Event800A0002)},
      {M, Space87D10240_56},
      {M, Space87D10240_57},
      {M, C(VEKIds::Find)},
      {M, C(VEKIds::FindNext)},
      {M, Space87D10240_48},
      {M, C(VEKIds::AcceptedWithoutAction)},
      {M, C(VEKIds::WaitWhileSampling)},
      {M, C(VEKIds::OpenNewDocumentSettingsDialog)},
      {M, C(VEKIds::ActivateNextDocument)},
      {M, C(VEKIds::SetMenuItemLockState)},
      {M, C(VEKIds::SetMenuItemDisplayState)},
      {M, C(VEKIds::SetMenuItemAccel)},
      {M, C(VEKIds::SetMenuItemToolBarState)},
      {M, C(VEKIds::SetMenuItemLockStateOld)},
      {M, C(VEKIds::SetMenuItemDisplayStateOld)},
      {M, C(VEKIds::SetMenuItemAccelOld)},
      {M, C(VEKIds::SetMenuItemToolBarStateOld)},
      {M, C(VEKIds::PlayMacroOld)},
      {M, C(VEKIds::MultiAddIntervalBlock)},
      {M, C(VEKIds::RepeatWhileSelectionInBlock)},
      {M, C(VEKIds::RepeatSelectEachBlock)},
      {M, C(VEKIds::RepeatSelectBlock)},
      {M, C(VEKIds::MacroRepeatBlock)},
      {M, C(VEKIds::MessageBox)},
      {M, C(VEKIds::Wait)},
      {M, C(VEKIds::PlaySoundFile)},
      {M, C(VEKIds::OpenCloseSidebar)},
      {M, C(VEKIds::ShowSidebar)},
      {M, C(VEKIds::SmartTile)},
      {M, C(VEKIds::TileMiniWindows)},
      {M, C(VEKIds::CloseMiniWindows)},
      {M, C(VEKIds::DockAll)},
      {M, C(VEKIds::RestoreLayout)},
      {M, C(VEKIds::RemoveLayout)},
      {M, C(VEKIds::RefreshLayout)},
      {M, C(VEKIds::EditLayout)},
      {M, C(VEKIds::AddLayout)},
      {M, C(VEKIds::OpenUnitsConversionDialog)},
      {M, C(VEKIds::MultipleAddSettingsText)},
      {M, Space87D10242_7},
      {M, C(VEKIds::OpenDisplaySettingsDialog)},
      {M, C(VEKIds::OpenAutoAddToDataPadDialog)},
      {M, C(VEKIds::RepeatSelectSettings)},
      {M, C(VEKIds::OpenCursorPreferencesDialog)},
      {M, C(VEKIds::OpenMenuPrefsDialog)},
      {M, C(VEKIds::SaveUnderNewName)},
      {M, C(VEKIds::OpenFileAppendDialog)},
      {M, C(VEKIds::OpenImportMacrosDialog)},
      {M, C(VEKIds::OpenFindDialog)},
      // The script's Add Comment dialog and the comment shown with options.
      {M, C(VEKIds::OpenAddCommentDialog)},
      {M, C(VEKIds::ShowCommentAdvanced)},
  };
}

class TableTest : public DocTest {};

// Table row 0 is the header, so entry i of the expected list is compared with table row i + 1, and
// 119 entries put the end row at index 120.
TEST_F(TableTest, RowsStandInOrderResolvedOnFirstLookupAndTheFirstMatchWins) {
  const EventTableRow *table = DTrevoDocument::Table();
  // Any lookup resolves the whole table once; the head row then says so.
  Send(VEKIds::MarkerMsg);
  // The header is checked only after the Send above, because its unresolved flag is cleared by the
  // first lookup and the ids compared below are valid only from then on.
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
    // The trigger is built to fit the row: a message trigger for message rows, an observer trigger
    // for the subject events.
    if (row.kind == kRowMessage)
      found = doc->FindEntry(MsgEventTrigger(row.firstId, 0), &object);
    else
      found = doc->FindEntry(ObserverEventTrigger(row.firstId), &object);
    ASSERT_NE(found, nullptr);
    // The scan starts behind the header and compares kind and id. It needs no end check, since it
    // stops at row i + 1 at the latest, which matches itself. An earlier stop means a duplicate,
    // and then the lookup must give that earlier row.
    size_t first = 1;
    while (!(table[first].kind == row.kind && table[first].firstId == row.firstId)) ++first;
    EXPECT_EQ(found, &table[first]);
    // The handler found is the document's own base object and not one of its children.
    EXPECT_EQ(object, static_cast<VEKEventHandlerBase *>(doc));
  }
  EXPECT_EQ(table[120].kind, kRowEnd);
}

// Shows both outcomes of a row: a message that the document passes on reaches both children in the
// order they were added, and one that it takes gives 1 and reaches neither.
TEST_F(TableTest, PassedMessagesReachEveryChildInOrderAndATakenOneStops) {
  std::vector<std::string> log;
  CComPtr<Child> first(new Child(&log, "first", 0));
  CComPtr<Child> second(new Child(&log, "second", 0));
  doc->AsHandler()->AddHandler(first);
  doc->AsHandler()->AddHandler(second);

  Send(VEKIds::MarkerMsg);  // a passing row
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));

  // An erase of a changed document that the user does not confirm is taken by the document.
  log.clear();
  // The changed flag is what makes ClearUndoHistory ask first; an unchanged document is erased
  // without a question.
  doc->DataInfo()->SetDirty(true);
  EXPECT_EQ(Send(VEKIds::ClearUndoHistory), 1);
  EXPECT_TRUE(log.empty());
  // The children write to the local log while the document belongs to the fixture and outlives
  // this body, so they are taken off before the log goes.
  doc->AsHandler()->RemoveHandler(first);
  doc->AsHandler()->RemoveHandler(second);
}

// Detaching the data object also empties the list of children, so the message sent afterwards
// finds nobody to log it.
TEST_F(TableTest, DetachingTheDataObjectLetsTheHandlersChildrenGoFirst) {
  std::vector<std::string> log;
  CComPtr<Child> view(new Child(&log, "view", 0));
  ASSERT_EQ(doc->AsHandler()->AddHandler(view), S_OK);
  doc->DataInfo()->Detach();
  EXPECT_EQ(doc->ChildCount(), 0u);
  Send(VEKIds::MarkerMsg);
  EXPECT_TRUE(log.empty());
}

// ---------------------------------------------------------------------------------------
// Display settings

struct DisplayCase {
  const char *name;
  DWORD id;
  // A record whose signature is zero stands for a message without a record; the loop then sends a
  // null pointer, as for "toggle".
  Record record;
  // Optional. It runs on the prepared settings before the events are cleared, so whatever it
  // causes is not counted against the message.
  std::function<void(TrevoDisplayInfo &)> before;
  // Required, as the loop calls it without a test for null.
  std::function<void(const TrevoDisplayInfo &)> check;
  bool told = true;  // views told and Document+8 fired; else Document+2 only
};

// Graticule colours 10, 11, 12 and trace colours 20 to 24 of one table.
const ColourPalette &TestPalette() {
  // One table serves both lists. A message's index is wrapped by the count and then added to the
  // start: graticule index 3 gives 3 % 3 = 0, colour 10, and trace index 6 gives 6 % 5 = 1, entry
  // 3 + 1, colour 21.
  static const COLORREF colours[] = {10, 11, 12, 20, 21, 22, 23, 24};
  // Static, so the address that Prepared hands to SetPalette stays valid from case to case.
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
  // The palette is set here for each fresh document, because the colour cases expect values out of
  // this table.
  data.SetPalette(&TestPalette());
  // Emptied so that the entry counts checked later come only from the test's own
  // ChannelInfoForWrite calls and from the message itself.
  data.Display().channelInfos.SetSize(0);
  return data.Display();
}

class DisplayTest : public DocTest {};

// Runs the same four checks on each message: it is passed on with 0, it writes its field, it marks
// the settings as modified, and it tells the views and listeners exactly once.
TEST_F(DisplayTest, EachMessageWritesItsFieldTellsTheViewsAndMarksTheSettings) {
  const std::vector<DisplayCase> cases = {
      {"cursor", VEKIds::SetCursorStyle, U32(3), nullptr,
       [](auto &d) { EXPECT_EQ(d.cursorStyle, 3u); }},
      {"graticule style", VEKIds::SetGraticuleStyle, U32(1), nullptr,
       [](auto &d) { EXPECT_EQ(d.graticuleStyle, 1u); }},
      {"value C", VEKIds::NumericDisplaySetting, U32(77), nullptr,
       [](auto &d) { EXPECT_EQ(d.value2, 77u); }},
      {"background, view type unused", VEKIds::SetBackgroundColor, Values({{4, 0}, {4, 9}}),
       nullptr, [](auto &d) { EXPECT_EQ(d.backgroundColour, 0u); }},
      // The Display Settings dialog's blocks: the colour and the style as signed words.
      {"background of the dialog", VEKIds::SetBackgroundColor, Values({{2, 0}, {4, 0}}), nullptr,
       [](auto &d) { EXPECT_EQ(d.backgroundColour, 0u); }},
      {"graticule style of the dialog", VEKIds::SetGraticuleStyle, Values({{2, 1}}), nullptr,
       [](auto &d) { EXPECT_EQ(d.graticuleStyle, 1u); }},
      {"graticule colour index 1", VEKIds::SetGraticuleColor, U32(1), nullptr,
       [](auto &d) { EXPECT_EQ(d.graticuleColour, 11u); }},
      {"graticule colour index = count wraps", VEKIds::SetGraticuleColor, U32(3), nullptr,
       [](auto &d) { EXPECT_EQ(d.graticuleColour, 10u); }},
      {"graticule colour 65535", VEKIds::SetGraticuleColor, U32(65535), nullptr,
       [](auto &d) { EXPECT_EQ(d.graticuleColour, 10u + 65535 % 3); }},
      {"index taken as 16 bits", VEKIds::SetGraticuleColor, U32(0x10001), nullptr,
       [](auto &d) { EXPECT_EQ(d.graticuleColour, 11u); }},
      {"second colour", VEKIds::ColourDisplaySetting, U32(6), nullptr,
       [](auto &d) { EXPECT_EQ(d.colour2, 21u); }},
      {"comments off keeps the other bits", VEKIds::ShowComments, Bool(false), nullptr,
       [](auto &d) {
         // There is no step before this case, so it also relies on new settings having both
         // drawing bits set; the message may clear only its own bit.
         EXPECT_EQ(d.commentFlags, Trevo::kDrawCommentLines | Trevo::kDrawCommentText);
       }},
      {"comment lines off", VEKIds::SetDrawCommentLines, Bool(false),
       [](auto &d) { d.commentFlags = 0x00000005; },
       [](auto &d) { EXPECT_EQ(d.commentFlags, 0x00000005u); }},
      {"comment text on", VEKIds::SetDrawCommentText, Bool(true),
       [](auto &d) { d.commentFlags = 0x1; },
       [](auto &d) { EXPECT_EQ(d.commentFlags, 0x1u | Trevo::kDrawCommentText); }},
      {"lines between blocks", VEKIds::ShowLinesBetweenBlocks, Bool(true),
       [](auto &d) { d.linesBetweenBlocks = false; },
       [](auto &d) { EXPECT_TRUE(d.linesBetweenBlocks); }},
      {"flag 8", VEKIds::TruthDisplaySetting, Bool(true), [](auto &d) { d.switch1 = false; },
       [](auto &d) { EXPECT_TRUE(d.switch1); }},
      {"graticule off", VEKIds::ShowGraticule, Bool(false), nullptr,
       [](auto &d) { EXPECT_FALSE(d.graticuleShown); }},
      {"date", VEKIds::DisplayDate, Bool(true), [](auto &d) { d.displayDate = false; },
       [](auto &d) { EXPECT_TRUE(d.displayDate); }},
      {"dots with no entries changes nothing", VEKIds::Display, Bool(true), nullptr,
       [](auto &d) { EXPECT_EQ(d.channelInfos.GetCount(), 0u); }},
      {"dots on every entry", VEKIds::Display, Bool(true),
       [](auto &d) { d.ChannelInfoForWrite(2); },
       [](auto &d) {
         // ChannelInfoForWrite(2) grows the array to index 2, which makes three entries. Dots are
         // stored as drawFlag 0, so a true value in the message turns into a zero in each entry.
         ASSERT_EQ(d.channelInfos.GetCount(), 3u);
         for (UINT i = 0; i < 3; ++i) EXPECT_EQ(d.channelInfos[i].drawFlag, 0u);
       }},
      {"channel 5 grows two entries to six", VEKIds::ShowChannelSamplesAsDots,
       Values({{1, 1}, {2, 5}}), [](auto &d) { d.ChannelInfoForWrite(1); },
       [](auto &d) {
         // Channel 5 needs six entries. The ones added on the way keep the default drawFlag of 1,
         // as entry 4 shows, and only entry 5 gets the 0 for dots.
         ASSERT_EQ(d.channelInfos.GetCount(), 6u);
         EXPECT_EQ(d.channelInfos[5].drawFlag, 0u);
         EXPECT_EQ(d.channelInfos[4].drawFlag, 1u);
       }},
      {"channel -1 is every channel", VEKIds::ShowChannelSamplesAsDots,
       Values({{1, 1}, {2, DWORD(-1)}}), [](auto &d) { d.ChannelInfoForWrite(1); },
       [](auto &d) {
         // Channel -1 covers the entries that exist and must not grow the array, so the two made
         // beforehand stay two.
         ASSERT_EQ(d.channelInfos.GetCount(), 2u);
         EXPECT_EQ(d.channelInfos[0].drawFlag, 0u);
         EXPECT_EQ(d.channelInfos[1].drawFlag, 0u);
       }},
      {"toggle", VEKIds::ToggleLineAndDotLineType, Record{},
       [](auto &d) {
         d.ChannelInfoForWrite(0).drawFlag = 0;
         d.ChannelInfoForWrite(1).drawFlag = 1;
         // The 7 tells a toggle from a bit flip: any value other than 0 becomes 0, whereas
         // flipping the lowest bit would give 6.
         d.ChannelInfoForWrite(2).drawFlag = 7;
       },
       [](auto &d) {
         EXPECT_EQ(d.channelInfos[0].drawFlag, 1u);
         EXPECT_EQ(d.channelInfos[1].drawFlag, 0u);
         EXPECT_EQ(d.channelInfos[2].drawFlag, 0u);
       }},
      {"time mode fires Document+2 only", VEKIds::SetTimeMode, U32(2), nullptr,
       [](auto &d) { EXPECT_EQ(d.timeFormat, 2u); }, false},
  };
  for (const DisplayCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is set up once per test, not per case, so the loop renews it by hand. Otherwise
    // the modified mark, the events and the settings of one case would carry over to the next.
    TearDown();
    SetUp();
    // The view is local to the loop body and so is destroyed before the next round tears down the
    // document it belongs to.
    NoteView view(*doc);
    // Taken anew in each round, since SetUp has just made another document and the old reference
    // would dangle.
    TrevoDisplayInfo &d = Prepared(*doc->DataInfo());
    if (c.before) c.before(d);
    events.clear();
    EXPECT_EQ(Send(c.id, c.record.signature ? &c.record : nullptr), 0);
    c.check(d);
    EXPECT_TRUE(doc->DataInfo()->SettingsModified());
    if (c.told) {
      // The views get the address of the live settings as their parameter, and they get it once.
      EXPECT_EQ(view.told, std::vector<owl::TParam2>{owl::TParam2(&d)});
      EXPECT_EQ(events, (std::vector<Event>{{VEKIds::Document_8(), {0}}}));
    } else {
      // A change of the time mode does not reach the views through this notification; only the
      // listeners hear of it, by Document_2 in place of Document_8.
      EXPECT_TRUE(view.told.empty());
      EXPECT_EQ(events, (std::vector<Event>{{VEKIds::Document_2(), {0}}}));
    }
  }
}

TEST_F(DisplayTest, AWriteUnsharesTheChannelArray) {
  TrevoDisplayInfo &d = Prepared(*doc->DataInfo());
  // Makes two entries, so that there is an array for the copy below to share.
  d.ChannelInfoForWrite(1);
  TrevoDisplayInfo copy(d);
  ASSERT_TRUE(copy.channelInfos.SharesWith(d.channelInfos));
  trevotest::Record on = Bool(true);
  Send(VEKIds::Display, &on);
  // The write has to split the array off first. If it wrote into the shared one, the copy would
  // change as well, and its drawFlag would not still be 1 below.
  EXPECT_FALSE(copy.channelInfos.SharesWith(d.channelInfos));
  EXPECT_EQ(copy.channelInfos[0].drawFlag, 1u);
  EXPECT_EQ(d.channelInfos[0].drawFlag, 0u);
}

// Channels the settings may not grow to (negative, or at the limit of 64 for a document of
// fewer channels) change nothing.
TEST_F(DisplayTest, AChannelPastTheLimitGrowsNothing) {
  TrevoDisplayInfo &d = Prepared(*doc->DataInfo());
  // The channel is read as a signed number. -2 is refused although -1 stands for every channel,
  // and 64 is the first index past the limit. No round changes anything, so one document serves
  // all three.
  for (DWORD channel : {DWORD(-2), DWORD(64), DWORD(0x7FFFFFFF)}) {
    SCOPED_TRACE(channel);
    Record dots = Values({{1, 1}, {2, channel}});
    EXPECT_EQ(Send(VEKIds::ShowChannelSamplesAsDots, &dots), 0);
    EXPECT_EQ(d.channelInfos.GetCount(), 0u);
  }
  // The highest index allowed is 63, which grows the empty array to its full 64 entries in one
  // step.
  Record last = Values({{1, 1}, {2, 63}});
  Send(VEKIds::ShowChannelSamplesAsDots, &last);
  EXPECT_EQ(d.channelInfos.GetCount(), 64u);
}

TEST_F(DisplayTest, AnEmptyColourListKeepsTheColourAndStillTellsTheViews) {
  NoteView view(*doc);
  ColourPalette empty;
  doc->DataInfo()->SetPalette(&empty);
  TrevoDisplayInfo &d = doc->DataInfo()->Display();
  // The value 99 is set by hand so that a colour written from any list would show. With no colours
  // there is no count to wrap the index by, so the message has to leave the field alone.
  d.graticuleColour = 99;
  Record index = U32(4);
  EXPECT_EQ(Send(VEKIds::SetGraticuleColor, &index), 0);
  EXPECT_EQ(d.graticuleColour, 99u);
  EXPECT_EQ(view.told.size(), 1u);
  EXPECT_EQ(EventIds(), std::vector<DWORD>{VEKIds::Document_8()});
}

TEST_F(DisplayTest, SweepModeOnlyNotifies) {
  NoteView view(*doc);
  Record on = Bool(true);
  EXPECT_EQ(Send(VEKIds::DisplayInSweepMode, &on), 0);
  // Unlike the other display messages, this one leaves the settings unmarked, so switching sweep
  // mode does not by itself make them count as modified.
  EXPECT_FALSE(doc->DataInfo()->SettingsModified());
  EXPECT_EQ(view.told.size(), 1u);
  EXPECT_EQ(EventIds(), std::vector<DWORD>{VEKIds::Document_8()});
}

// A channel's calculation whose kind word the test sets; only that slot may be asked.
class KindObject final : public qv::ImmortalObject<ICalcImplementation> {
 public:
  explicit KindObject(DWORD kind) : kind(kind) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // ICalcImplementation is the only interface in the list given to the helper.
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
  // Shared by the slots that must not be called: it fails the running test and still gives the
  // caller a defined error code.
  static HRESULT Unexpected() {
    ADD_FAILURE() << "only the kind word is read";
    return E_NOTIMPL;
  }
  // The whole kind word, handed out unchanged by GetKind; the test places the bits that matter.
  DWORD kind;
};

// Feeds the document the event as an observer would. The type is written only if the flags are
// negative as a signed number, the kind code in the upper half of the first argument is accepted,
// there is an object, and the channel is below the limit.
TEST_F(DisplayTest, TheChannelPropertyEventSetsTheInterpolationType) {
  // Only bits 24 and 25 decide: 0x01000000 gives 1 there and leads to type 2, while 0x03000000
  // gives 3 and leads to type 1.
  KindObject linear(0x01000000), other(0x03000000);
  struct Case {
    const char *name;
    // The first value packs two numbers: the channel in the low 32 bits and a kind code in the
    // high 32 bits. (4ull << 32) | 2 is therefore channel 2 with code 4, while a plain 2 has code
    // 0.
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
      // A refused event must not even grow the array, and it fires nothing.
      EXPECT_EQ(d.channelInfos.GetCount(), 0u);
      EXPECT_TRUE(events.empty());
    } else {
      // Channel 2 grows the empty array to three entries.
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
  // Declared here and defined below CountAction, because it creates one.
  HRESULT MakeSetNumDisplayChannels(DocDataInfo &data, LONG count, IAction **action) override;
  // Counts for which an action was asked, in order, whether or not that action ever ran.
  std::vector<LONG> counts;
  // Counts whose action was really carried out. Keeping the two lists apart shows an action that
  // was made but never done.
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
    // The count is kept in a local, because the member is gone once the object has deleted itself.
    const ULONG n = --refs;
    if (n == 0) delete this;
    return n;
  }
  // Logs first and then changes the data. The caller may pass null for modified if it does not
  // want the answer.
  STDMETHODIMP Do(VARIANT_BOOL *modified) override {
    owner->done.push_back(count);
    data->SetNumDisplayChannels(count);
    if (modified) *modified = VARIANT_TRUE;
    return S_OK;
  }
  // Reports a change but leaves the count alone, so a test that checks the value after an undo has
  // to restore the program's host first.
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
  // Starts at 0; the AddRef in MakeSetNumDisplayChannels makes the first reference, which belongs
  // to the caller. Starting at 1 would leave one reference that nobody releases.
  ULONG refs = 0;
};

HRESULT RecordingServices::MakeSetNumDisplayChannels(DocDataInfo &data, LONG count,
                                                     IAction **action) {
  // Noted before anything runs. The value arrives already limited by the document, which is what
  // the clamp test reads back from this list.
  counts.push_back(count);
  *action = new CountAction(this, &data, count);
  (*action)->AddRef();
  return S_OK;
}

// The same id as the device space row in ExpectedRows. It is a function because the number of the
// space is looked up at run time.
DWORD ChannelCountEvent() { return VEKMakeId(VEK::IdSpaceOf(GUID_VEKDeviceSpace), 14); }

class RowsTest : public DocTest {
 protected:
  // The base goes first, so the document is made with the usual host, and only the calls in the
  // test body reach the recording one.
  void SetUp() override {
    DocTest::SetUp();
    Trevo::Host::Set(&services);
  }
  // In reverse order: the usual host is back before the document is torn down, so closing it does
  // not call into the recording services.
  void TearDown() override {
    trevotest::RestoreHost();
    DocTest::TearDown();
  }
  RecordingServices services;
};

// The count is held within 1 to 64: 0 and -5 become 1, 65 and 1000 become 64. The limit is applied
// before the action is made, so the history only ever holds values in range.
TEST_F(RowsTest, TheDisplayChannelCountIsClampedAndRunThroughTheHistory) {
  const std::pair<LONG, LONG> cases[] = {{0, 1}, {-5, 1}, {8, 8}, {64, 64}, {65, 64}, {1000, 64}};
  for (auto [asked, made] : cases) {
    // A negative count travels as its unsigned bit pattern, so -5 reaches 1 only if the document
    // reads the field as signed.
    Record r = Values({{2, DWORD(asked)}});
    EXPECT_EQ(Send(VEKIds::Space87D10240_11(), &r), 0);
    EXPECT_EQ(services.counts.back(), made) << asked;
    EXPECT_EQ(doc->DataInfo()->NumDisplayChannels(), made);
  }
  // One run per message, also when the count does not change, as with 65 sent while 64 is already
  // set.
  EXPECT_EQ(services.done.size(), std::size(cases));
  EXPECT_TRUE(doc->DataInfo()->SettingsModified());
}

TEST_F(RowsTest, TheProgramsActionSetsTheCountAndUndoPutsItBack) {
  // Gives up the recording services for this test, because their action does not undo. TearDown
  // restores the host again, which does no harm.
  trevotest::RestoreHost();
  const LONG before = doc->DataInfo()->NumDisplayChannels();
  // If the document already started with 9, neither the change nor the undo could be seen.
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

// With an unchanged count no action is made, and Document_7 is still fired once for each channel
// from 0 up. With a new count the action runs at once, outside the history.
TEST_F(RowsTest, AChannelCountEventSetsTheCountDirectlyAndRelaysEveryChannel) {
  doc->DataInfo()->SetNumDisplayChannels(3);
  LONG same = 3;
  doc->OnObserverEvent(nullptr, ChannelCountEvent(), &same);
  // Checks the asked list rather than the done list, so even an action that was made and dropped
  // would fail here.
  EXPECT_TRUE(services.counts.empty());
  const DWORD d7 = VEKIds::Document_7();
  EXPECT_EQ(events, (std::vector<Event>{{d7, {0}}, {d7, {1}}, {d7, {2}}}));

  events.clear();
  LONG more = 2;
  doc->OnObserverEvent(nullptr, ChannelCountEvent(), &more);
  EXPECT_EQ(services.done, std::vector<LONG>{2});
  EXPECT_EQ(doc->DataInfo()->NumDisplayChannels(), 2);
  // S_FALSE means that there was nothing to undo: a count reported by the device is not a step the
  // user can take back.
  EXPECT_EQ(doc->DataInfo()->Undo(), S_FALSE) << "the direct change is not kept for undo";
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(RowsTest, TheChannelTextMessageRenamesTheChannel) {
  Trevo::RecordWriter text;
  // The record is the channel number, counted from 0, followed by the text.
  text.U32(2).Text(ZEL::String(u"Flow"));
  Send(VEKIds::Space87D10240_8(), reinterpret_cast<const Record *>(text.Data()));
  // An assertion that ends the test, because GetAt(2) below needs at least three names.
  ASSERT_GT(doc->DataInfo()->GetMemData()->channelNames.GetCount(), 2u);
  EXPECT_TRUE(doc->DataInfo()->GetMemData()->channelNames.GetAt(2) == ZEL::String(u"Flow"));
}

TEST_F(RowsTest, UndoAndRedoRunWithTheNullControllerAndAddChannelCounts) {
  // Puts one step into the history, without which the undo and redo below would have nothing to
  // do.
  Record r = Values({{2, 5}});
  Send(VEKIds::Space87D10240_11(), &r);
  VARIANT_BOOL can = VARIANT_FALSE;
  doc->DataInfo()->CanUndo(&can);
  ASSERT_NE(can, VARIANT_FALSE);
  EXPECT_EQ(Send(VEKIds::UndoMsg), 0);
  doc->DataInfo()->CanRedo(&can);
  // Send gives 0 whether or not an undo took place, so the proof is that a redo has become
  // possible; the redo is proved the other way round.
  EXPECT_NE(can, VARIANT_FALSE) << "the undo ran";
  EXPECT_EQ(Send(VEKIds::RedoMsg), 0);
  doc->DataInfo()->CanUndo(&can);
  EXPECT_NE(can, VARIANT_FALSE) << "the redo ran";
  // Both controller commands run the controller's command and pass the message on.
  doctesting::SamplingControllerStub controller;
  doc->DataInfo()->SetSamplingController(&controller);
  EXPECT_EQ(Send(VEKIds::Space87D10240_56()), 0);
  EXPECT_EQ(Send(VEKIds::Space87D10240_57()), 0);
  // Taken out again while the stub still exists, since it is a local and the document lives
  // longer.
  doc->DataInfo()->SetSamplingController(nullptr);
  EXPECT_EQ(controller.commands, (std::vector<std::pair<DWORD, DWORD>>{{0, 0}, {0, 0}}));

  // Read only now, because the undo and the redo above have both changed the count.
  const LONG n = doc->DataInfo()->NumDisplayChannels();
  EXPECT_EQ(Send(VEKIds::AddChannel), 0);
  EXPECT_EQ(doc->DataInfo()->NumDisplayChannels(), n + 1);
}

TEST_F(RowsTest, RelayedEventsFireTheirDocumentEvents) {
  DWORD value = 6;
  // This event carries one number and becomes a Document_7 with one argument; the next carries two
  // side by side, which are unpacked into the two arguments of Document_5.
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
  // The base constructor attaches the child to its parent, which then owns it. The counter is kept
  // outside, so the test can read it without a pointer to the child.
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
  // Public, so that a test can end the recording by hand without going through the question to the
  // user.
  bool recording = true;
};

class CloseTest : public DocTest {};

// The first yes is remembered, so the second call does not ask the child again, but the event
// 0x8005000A is fired for both calls.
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
  // Ownership moves to the document in the next line, so this plain pointer is good only while the
  // document keeps the controller.
  MacroRecording *macro = recording.get();
  doc->SetMacroController(std::move(recording));
  // Refused because a macro is recording. The playback is stopped and the settings are told all
  // the same, which is why the totals below are 3 and not 2.
  EXPECT_FALSE(doc->CanClose());
  macro->recording = false;
  EXPECT_TRUE(doc->CanClose());
  EXPECT_TRUE(doc->CanClose());
  // The services are a local, so the usual host has to be back before they go and before the
  // fixture closes the document.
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
  // A refusal is not remembered as an answer, so the next call asks anew and can succeed once the
  // recording has ended.
  EXPECT_FALSE(doc->CloseGranted());
  EXPECT_TRUE(macro->recording);
  macro->recording = false;
  EXPECT_TRUE(doc->CanClose());
}

TEST_F(CloseTest, DetachViewKeepsTheDocumentWhenCloseWithLastViewIsCleared) {
  auto *view = new NoteView(*doc);
  doc->SetCloseWithLastView(false);
  // False says that the document is not to be closed, although its last view is gone.
  EXPECT_FALSE(doc->DetachView(*view));
  EXPECT_EQ(doc->GetViewList(), nullptr);
  // Detaching only takes the view off the list, so deleting it is still up to the test.
  delete view;
}

TEST_F(CloseTest, SetDocPathWithTheCurrentPathDoesNothing) {
  EXPECT_TRUE(doc->SetDocPath(u"/tmp/a.zeltvo"));
  ZEL::String path;
  doc->DataInfo()->GetDocPath(path);
  EXPECT_EQ(path.ToStdWString(), u"/tmp/a.zeltvo");
  // The qualified name calls the base version directly and changes the path behind the document's
  // back. The two now differ, so a second write by the document would show.
  doc->DataInfo()->ZEL::StorageDocBase::SetDocPath(u"/elsewhere");
  // The document compares with its own path, which is still /tmp/a.zeltvo, and answers true
  // without passing the path on.
  EXPECT_TRUE(doc->SetDocPath(u"/tmp/a.zeltvo"));
  doc->DataInfo()->GetDocPath(path);
  EXPECT_EQ(path.ToStdWString(), u"/elsewhere") << "the same path goes nowhere";
}

// The document has no changed state of its own here: setting the flag on the data object shows at
// once, and Revert clears it again.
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
  // The events are recorded by hand here, without arguments, because one of them is a pointer. The
  // old title it points to is copied during the call, so the check below does not depend on how
  // long that text lives.
  doc->DataInfo()->SetEventListener([&](DWORD id, const std::vector<ULONG_PTR> &args) {
    events.push_back({id, {}});
    if (args.size() == 2) old = reinterpret_cast<const char16_t *>(args[1]);
  });
  doc->SetTitle(u"Second");
  EXPECT_EQ(EventIds(), std::vector<DWORD>{VEKIds::FrameworkDocumentEvent0});
  EXPECT_EQ(old, u"First");
}

// ---------------------------------------------------------------------------------------
// Erasing the data

// A document whose erase question is answered by the test.
class AnsweringDocument : public DTrevoDocument {
 public:
  // Takes the place of the message box: it notes the question and returns the prepared answer at
  // once.
  uint PostError(uint sid, uint choice) override {
    asked.push_back({sid, choice});
    return answer;
  }
  uint answer = IDYES;
  std::vector<std::pair<uint, uint>> asked;
};

// Listeners of the pre-edit event must still find the old records and the selection, so the state
// is sampled inside the event and compared after the erase.
TEST(EraseTest, ThePreEditEventComesWhileTheSelectionAndTheDataAreStillThere) {
  // These cases make their own documents without the DocTest fixture, so the framework has to be
  // started here.
  EnsureFramework();
  struct Case {
    const char *what;
    bool dirty;
    uint answer;
    bool erased;
  };
  // The unchanged case has No prepared on purpose: if the question were asked after all, the erase
  // would be refused and the case would fail.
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
    // Set after the records and the selection, so whatever those steps did to the flag does not
    // matter.
    data->SetDirty(c.dirty);
    doc.answer = c.answer;

    std::vector<DWORD> ids;
    // Both samples start at the failing value, so an event that never comes cannot pass for a good
    // one.
    DWORD recordsAtPreEdit = 0;
    VARIANT_BOOL selectedAtPreEdit = VARIANT_FALSE;
    // Installed only now, so the events of the preparation do not get into the list.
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
      // A No has to leave no trace: no event, both records still there and the selection
      // unchanged.
      EXPECT_TRUE(ids.empty());
      EXPECT_EQ(data->RecordCount(), 2u);
      EXPECT_NE(selected, VARIANT_FALSE);
      continue;
    }
    const auto preEdit = std::find(ids.begin(), ids.end(), VEKIds::Document_1());
    // Ends the test if the event is missing, because the search for the data-changed event starts
    // from this position.
    ASSERT_NE(preEdit, ids.end()) << "no pre-edit event";
    EXPECT_EQ(std::count(ids.begin(), ids.end(), VEKIds::Document_1()), 1);
    EXPECT_EQ(recordsAtPreEdit, 2u) << "the pre-edit event came after the data went";
    EXPECT_NE(selectedAtPreEdit, VARIANT_FALSE) << "the pre-edit event came after the selection";
    // Searching from the pre-edit event onwards checks the order too: a data-changed event fired
    // only before it would not be found.
    EXPECT_NE(std::find(preEdit, ids.end(), VEKIds::Document_4()), ids.end())
        << "no data-changed event after the erase";
    EXPECT_EQ(data->RecordCount(), 0u);
    EXPECT_EQ(selected, VARIANT_FALSE) << "the selection outlived the erase";
  }
}

// ---------------------------------------------------------------------------------------
// The document location

TEST(DocumentLocation, DriveTypesOfUnsavedAbsoluteAndRelativePaths) {
  // Document3 would also be a valid relative path, yet it is taken as the name of an unsaved
  // document, while rec.zeltvo below is looked up from the current directory.
  EXPECT_EQ(DocumentDriveTypeText(u"Document3").ToStdWString(), u"unsaved document");
  // The rest needs a memory file system at this path. The check for the unsaved name has already
  // run by then and counts even when the test is skipped.
  if (access("/dev/shm", F_OK) != 0 || GetDriveTypeW(u"/dev/shm") != DRIVE_RAMDISK)
    GTEST_SKIP() << "no memory file system at /dev/shm";
  // The root is the mount point, also for a file that does not exist yet.
  EXPECT_EQ(DocumentDriveTypeText(u"/dev/shm/none/rec.zeltvo").ToStdWString(), u"RAMDISK");
  char here[4097];
  ASSERT_TRUE(getcwd(here, sizeof here));
  ASSERT_EQ(chdir("/dev/shm"), 0);
  // The answer is fetched while the current directory is the memory file system and compared only
  // after going back, so later tests of the same process start from the directory they expect.
  const std::u16string relative = DocumentDriveTypeText(u"rec.zeltvo").ToStdWString();
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(relative, u"RAMDISK");
}

}  // namespace
}  // namespace trevotest
