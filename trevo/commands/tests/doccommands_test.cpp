// The document's command declarations: every command in order with its attributes, the
// default keys, the DVM submenus and the image choice of Start Sampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/vekids.h"
#include "platform/com/refcount.h"
#include "platform/gdi/gdiplus.h"
#include "trevo/commands/doccommands.h"
#include "trevo/docmanager/documentclass.h"
#include "trevo/testing/doc_fixtures.h"

namespace {

using namespace Trevo;

// A group that keeps what is added to it.
class KeepingGroup final : public qv::ImmortalObject<IVEKCommandGroup> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    // The out pointer is already null here, so a refused interface never leaves the caller with an
    // old value.
    if (iid != IID_IUnknown && iid != IID_IVEKCommandGroup) return E_NOINTERFACE;
    *out = static_cast<IVEKCommandGroup *>(this);
    return S_OK;
  }
  // The CComPtr takes a reference of its own, so a command can still be inspected after the
  // declaring code has let go of it. Duplicates are kept, and the order of calls is the order the
  // tests index by.
  STDMETHODIMP AddCommand(IVEKCommand *command) override {
    added.emplace_back(command);
    return S_OK;
  }
  STDMETHODIMP RemoveAllCommands() override {
    added.clear();
    return S_OK;
  }
  std::vector<CComPtr<IVEKCommand>> added;
};

// What a command shows.
struct Seen {
  DWORD id;
  std::u16string path, menu, status, tooltip, toolbar;
  DWORD flags;
  DWORD key;
};

// Reads what a command shows into plain values that can be compared. Id, path, menu text, flags
// and key come from the command itself, while the status text and tooltip are looked up in the
// command class by the command's handle. The HRESULTs are not checked; Seen starts zeroed, so a
// number that a getter does not write reads as 0.
Seen Look(IVEKCommand *c) {
  Seen s{};
  c->GetId(&s.id);
  ZEL::String text;
  c->GetPath(text.Out());
  s.path = text.ToStdWString();
  c->GetMenuText(text.Out());
  s.menu = text.ToStdWString();
  DWORD handle = 0;
  c->GetHandle(&handle);
  // Used without a null check because SetUp asserts that the class exists, and a fatal failure
  // there keeps the test body from running.
  IVEKCommandClass *cls = VEK::GetCommandClass();
  ZEL::String status, tip, placement;
  cls->GetStatusTextByHandle(handle, status.Out());
  cls->GetTooltipByHandle(handle, tip.Out());
  s.status = status.ToStdWString();
  s.tooltip = tip.ToStdWString();
  // Only the flags and the toolbar placement are wanted here, so the other two outputs are passed
  // as null.
  c->GetInfo(&s.flags, nullptr, placement.Out(), nullptr);
  s.toolbar = placement.ToStdWString();
  c->GetShortcut(&s.key);
  return s;
}

// A menu path as commands keep it: lower case, without the "&" marks.
std::u16string Norm(std::u16string path) {
  // Only A to Z are folded and only "&" is dropped; separators and "^" parts stay.
  // "File|&Save^SAVE_1" becomes "file|save^save_1".
  std::u16string out;
  for (char16_t c : path)
    if (c != u'&') out.push_back(c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c);
  return out;
}

std::u16string Decimal(DWORD n) {
  // The digits are plain ASCII, so copying each char into a char16_t below is exact: 64 gives
  // u"64".
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Packs a shortcut with the key code in the high word, and the modifiers and a set lowest bit in
// the low word. Ctrl+S is 0x53 << 16 | 0x08 | 1 = 0x530009, and Ctrl+Shift+Z is 0x5A << 16 | 0x0C
// | 1 = 0x5A000D.
constexpr DWORD Key(char16_t key, DWORD modifiers) { return DWORD(key) << 16 | modifiers | 1; }
// The two bits can be combined with "|". A row without a shortcut expects a plain 0, not Key(0,
// 0), which would be 1.
constexpr DWORD kCtrl = 0x08, kShift = 0x04;

// Collects the declarations in a group of its own. The test framework builds a new fixture for
// each test, so the group and the holder start empty every time, while the command class and the
// registry are shared by the whole process.
class DocCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    trevotest::EnsureFramework();
    // Registers the class only when it is missing, since an earlier test in the same process may
    // have done so already.
    if (!VEK::GetCommandClass())
      VEK::GetClassRegistry()->RegisterClassObject(VEK::CommandClassObject());
    ASSERT_NE(VEK::GetCommandClass(), nullptr);
    // The key columns below are default shortcuts. Tests therefore run only with no application or
    // with one that has no settings store; otherwise the skip returns before the holder is given
    // its group, and the body does not run.
    if (IVEKApplication *app = VEK::GetApplication()) {
      CComPtr<IXMLSettings> store;
      if (SUCCEEDED(app->GetUserSettings(&store.p)) && store)
        GTEST_SKIP() << "an application's hotkeys would apply";
    }
    holder.group = &group;
  }
  // Declares everything and reads it back in order of addition. The group is not emptied first, so
  // a second call within one test would return the commands of both runs. Versions matter for
  // Start Sampling: 0x60000 expects flags 0x400 for it, 0x50082 expects 0.
  std::vector<Seen> Declared(DWORD version = 0x60000) {
    DeclareDocumentCommands(holder, nullptr, version);
    std::vector<Seen> seen;
    for (auto &c : group.added) seen.push_back(Look(c));
    return seen;
  }
  // Must stay above holder: members are destroyed in reverse order, so the group is still there
  // when the holder that points to it goes away.
  KeepingGroup group;
  DocCommandGroup holder;
};

// Rows 1 to 37 as declared.
struct Row {
  DWORD id;  // 1 and 3: the Save ids of their space
  // The path is compared after Norm, in lower case and without "&". The other texts must match
  // exactly, including "&" marks and trailing spaces.
  const char16_t *path, *menu, *status, *tooltip, *toolbar;
  DWORD flags, key;
};
// The order of the rows is part of the expectation: row i is compared with seen[2 + i], after the
// two toolbar groups. A row added or removed here also changes the 37 in the index sums of the
// tests below and the total of 114.
const Row kRows[] = {
    {1, u"File|&Save^SAVE_1", u"&Save", u"Save this document", u"Save", u"FILE_30", 0x2,
     Key(u'S', kCtrl)},
    {3, u"File|Save &As...^SAVE_2", u"Save &As...",
     u"Save this document with a new name, location or format", u"Save As", u"", 0x2, 0},
    {VEKIds::CmdPrint, u"File|Print...^PRINT_30", u"&Print Trevo View...", u"Print active window",
     u"Print", u"FILE_40", 0xA, Key(u'P', kCtrl)},
    {VEKIds::CmdPrintPreview, u"File|Print Preview^PRINT_20", u"Print Pre&view...",
     u"Preview print from active window", u"Print Preview", u"", 0x2, 0},
    {VEKIds::CmdPageSetup, u"File|Page Setup^PRINT_10", u"Pa&ge Setup...",
     u"Set up page size, orientation and margins for printing", u"Page Setup", u"", 0x2, 0},
    {VEKIds::CmdUndo, u"Edit|Undo^UNDO", u"&Undo", u"Undo the previous operation", u"", u"", 0x2,
     Key(u'Z', kCtrl)},
    {VEKIds::CmdRedo, u"Edit|Redo^UNDO", u"&Redo", u"Redo the previously undone operation", u"Redo",
     u"", 0x2, Key(u'Z', kCtrl | kShift)},
    {0, u"Edit|-", u"", u"", u"", u"", 0x2, 0},
    {VEKIds::CmdCutData, u"Edit|Cut Trevo Data^DATA_10", u"Cu&t",
     u"Cut the selection and place it on the clipboard", u"", u"", 0x2, Key(u'X', kCtrl)},
    {VEKIds::CmdCopyData, u"Edit|Copy Trevo Data^DATA_20", u"&Copy",
     u"Copy the selection and place it on the clipboard", u"", u"", 0x2, Key(u'C', kCtrl)},
    {VEKIds::CmdPaste, u"Edit|Paste^DATA_30", u"&Paste",
     u"Paste the clipboard contents at the insertion point", u"Paste", u"", 0x2, Key(u'V', kCtrl)},
    {VEKIds::CmdPasteAtEnd, u"Edit|Paste at End^DATA_40", u"Paste at &End",
     u"Append the clipboard contents to the end of the file", u"Paste At End", u"", 0x2,
     Key(u'V', kCtrl | kShift)},
    {VEKIds::CmdClear, u"Edit|Clear^DATA_50", u"Cle&ar Selection...", u"Delete the selected data",
     u"", u"", 0x2, Key(0x2E, 0)},
    {VEKIds::CmdSelectAll, u"Edit|Select All^DATA_60", u"Select A&ll",
     u"Select all the data in the file", u"", u"", 0x2, Key(u'A', kCtrl)},
    {VEKIds::CmdClearChannel, u"Edit|Clear Channel^CHANNEL", u"Clear C&hannel...",
     u"Delete all data and comments from the selected channel", u"", u"", 0x2, 0},
    {VEKIds::CmdCursorPreferences, u"Edit|Preferences|Cursor", u"&Cursor...",
     u"Modify Waveform Cursor appearance", u"", u"", 0x2, 0},
    {VEKIds::CmdChannelSettings, u"Setup|Channel Settings^SETTINGS_20", u"&Channel Settings...",
     u"Change channel titles, ranges, appearances and other settings", u"", u"", 0x2,
     Key(u'Y', kCtrl)},
    {VEKIds::CmdDisplaySettings, u"Setup|Display Settings^SETTINGS_30", u"&Display Settings...",
     u"Change the appearance of the data, background and time display", u"", u"", 0x2, 0},
    {VEKIds::CmdAddComment, u"Commands|Add Comment^MODIFY", u"&Add Comment...",
     u"Add a comment to the data at the selected time", u"Add Comment", u"COMMENTS_20", 0xA,
     Key(u'K', kCtrl)},
    {VEKIds::CmdListComments, u"Commands|List Comments^MODIFY", u"", u"", u"Comment List",
     u"COMMENTS_10", 0x208, 0},
    {VEKIds::MenuSetMarker, u"Commands|Set Marker^MODIFY|", u"Set &Marker",
     u"Place the Marker at various points in a selection", u"", u"", 0x42, 0},
    {VEKIds::CmdMarkerMinimum, u"Commands|Set Marker|Minimum Point", u"&Minimum Point",
     u"Place the Marker at the minimum point in the selection", u"", u"", 0x2, 0},
    {VEKIds::CmdMarkerMaximum, u"Commands|Set Marker|Maximum Point", u"M&aximum Point",
     u"Place the Marker at the maximum point in the selection", u"", u"", 0x2, 0},
    {VEKIds::CmdMarkerFirst, u"Commands|Set Marker|First Point", u"&First Point",
     u"Place the Marker at the first point in the selection", u"", u"", 0x2, 0},
    {VEKIds::CmdMarkerLast, u"Commands|Set Marker|Last Point", u"&Last Point",
     u"Place the Marker at the last point in the selection", u"", u"", 0x2, 0},
    {VEKIds::CmdGotoStart, u"Commands|Go to Start of Data^NAVIGATE", u"Go to S&tart of Data",
     u"Go to start of data", u"Go to Start", u"", 0x2, Key(0x25, kCtrl)},
    {VEKIds::CmdGotoEnd, u"Commands|Go to End of Data^NAVIGATE", u"Go to &End of Data",
     u"Go to end of data", u"Go to End", u"", 0x2, Key(0x27, kCtrl)},
    {VEKIds::CmdAutoScale, u"Commands|Auto Scale^VIEW", u"A&uto Scale All Channels",
     u"Adjust scales of each channel according to the range of the visible data",
     u"Auto Scale All Channels", u"COMMANDS_50", 0xA, Key(u'U', kCtrl)},
    {VEKIds::CmdContinuousAutoScale, u"Commands|Continuous Auto Scale^VIEW",
     u"&Continuous Auto Scale", u"Continuous Auto Scale on/off", u"Continuous Auto Scale on/off",
     u"COMMANDS_50", 0x50A, 0},
    {VEKIds::CmdSetSelection, u"Commands|Set Selection^SELECTION", u"Set &Selection...",
     u"Sets the selection according to explicit block / time parameters", u"", u"", 0x2,
     Key(u'J', kCtrl)},
    {VEKIds::CmdFind, u"Commands|Find^SELECTION", u"&Find...",
     u"Find and select data according to various criteria", u"Find", u"COMMANDS_10", 0xA,
     Key(u'F', kCtrl)},
    {VEKIds::CmdFindNext, u"Commands|Find Next^SELECTION", u"Find &Next", u"Repeat the last Find",
     u"Find Again", u"COMMANDS_20", 0xA, Key(0x72, kCtrl)},
    {VEKIds::CmdZoomView, u"Window|Zoom View^VIEWS_-9", u"&Zoom View",
     u"Display a magnified version of the current selection", u"Zoom View", u"WINDOW_20", 0xA, 0},
    {VEKIds::CmdCommentsView, u"Window|Comments^VIEWS_-7", u"Co&mments",
     u"Display a list of all comments attached to the data", u"Comment List", u"", 0x2,
     Key(u'L', kCtrl)},
    {VEKIds::MenuDvm, u"Window|DVM^DVM|", u"D&VM",
     u"Display digital time, date and channel readouts", u"", u"", 0x42, 0},
    {VEKIds::CmdDvmTime, u"Window|DVM^DVM|Time", u"&Time", u"Display a digital time readout",
     u"Display a digital time readout", u"", 0x2, 0},
    {VEKIds::CmdDvmDate, u"Window|DVM^DVM|Date", u"&Date", u"Display a digital date readout",
     u"Display a digital date readout", u"", 0x2, 0},
};

// Compares one command with its row. EXPECT is used throughout so that one run reports every field
// that differs, and the trace names the declaration as i + 1.
void ExpectRow(const Seen &s, const Row &r, size_t i) {
  SCOPED_TRACE("declaration " + std::to_string(i + 1));
  // The two Save ids come from function calls made here at run time; any other id in a row passes
  // through unchanged.
  DWORD id = r.id == 1 ? VEKIds::Space00668B09_1() : r.id == 3 ? VEKIds::Space00668B09_3() : r.id;
  EXPECT_EQ(s.id, id);
  EXPECT_EQ(s.path, Norm(r.path));
  EXPECT_EQ(s.menu, r.menu);
  EXPECT_EQ(s.status, r.status);
  EXPECT_EQ(s.tooltip, r.tooltip);
  EXPECT_EQ(s.toolbar, r.toolbar);
  EXPECT_EQ(s.flags, r.flags);
  EXPECT_EQ(s.key, r.key);
}

// Walks the list in stretches: 0 and 1 are the toolbar groups, 2 to 38 the table, 39 to 106 the
// DVM submenus with their channels, and 107 to 113 the last seven. Of those seven the first five
// are checked here; the last two have a test of their own.
TEST_F(DocCommands, EveryDeclarationInOrderWithItsTextsFlagsAndKey) {
  std::vector<Seen> seen = Declared();
  // Two toolbar groups, 37 commands, 4 DVM submenus with 64 channels, the last seven.
  ASSERT_EQ(seen.size(), 2u + 37u + 68u + 7u);
  EXPECT_EQ(seen[0].path, u"commands");
  EXPECT_EQ(seen[0].menu, u"Commands");
  EXPECT_EQ(seen[0].flags, 0x38u);
  EXPECT_EQ(seen[1].path, u"comments");
  EXPECT_EQ(seen[1].menu, u"Comments");
  // Both sides of the id comparison come from the same call, so an id of 0, which marks a plain
  // entry, would pass ExpectRow unnoticed.
  EXPECT_NE(VEKIds::Space00668B09_1(), 0u);
  for (size_t i = 0; i < std::size(kRows); ++i) ExpectRow(seen[2 + i], kRows[i], i);

  // 2 + 37 + 68 = 107 is the first declaration after the DVM channels.
  const Seen &start = seen[2 + 37 + 68];
  ExpectRow(start,
            {VEKIds::CmdStartSampling, u"Commands|Start Sampling^SELECTION", u"Start  ",
             u"Start/Stop Sampling on the active document", u"Start/Stop Sampling", u"SAMPLING_10",
             0x400, Key(0x20, kCtrl)},
            38);
  ExpectRow(
      seen[2 + 37 + 68 + 1],
      {VEKIds::CmdSend80000000, u"", u"", u"", u"Toggle data recording/monitoring", u"", 0x500, 0},
      39);
  ExpectRow(seen[2 + 37 + 68 + 2],
            {Trevo::DocCmd::LastChannelCalculation, u"", u"Last Used Channel Calculation...",
             u"Show the last used Channel Calculation dialog",
             u"Show the last used Channel Calculation dialog", u"", 0x50, Key(0x21, kCtrl)},
            40);
  ExpectRow(seen[2 + 37 + 68 + 3],
            {Trevo::DocCmd::MultipleAddToDataPad, u"Commands|Multiple Add to Data Pad...^SELECTION",
             u"Mu&ltiple Add to Data Pad...", u"Add a Data Pad row for each of many selections",
             u"Multiple Add to Data Pad", u"", 0x2, 0},
            41);
  ExpectRow(seen[2 + 37 + 68 + 4],
            {VEKIds::CmdTimedAddToDataPad, u"Setup|Timed Add to Data Pad...^SETTINGS_40",
             u"Timed &Add to Data Pad...", u"Add rows to the Data Pad repeatedly while sampling",
             u"Timed Add to Data Pad", u"", 0x2, 0},
            42);
  // Becomes true because some of the declared commands carry a shortcut; adding a command without
  // one leaves it false, as AFailedMakeAddsNothing shows.
  EXPECT_TRUE(holder.hasKeys);
}

TEST_F(DocCommands, DvmChannelsSitInSubmenusOfSixteen) {
  std::vector<Seen> seen = Declared();
  ASSERT_GE(seen.size(), 2u + 37u + 68u);
  std::vector<std::u16string> labels;
  std::vector<DWORD> ids;
  // The channels' paths keep the "^dvm" part of their parent, unlike the steps of the Macro
  // Commands submenu, whose paths leave out "^STEPS".
  const std::u16string root = u"window|dvm^dvm|";
  for (size_t i = 2 + 37; i < 2 + 37 + 68; ++i) {
    const Seen &s = seen[i];
    // An id of 0 marks a submenu, and each submenu must come before its channels: labels.back()
    // further down is the submenu that the current channel is expected in. A channel ahead of the
    // first submenu would find labels empty.
    if (s.id == 0) {
      // A path that ends in "|" makes a submenu (0x40).
      EXPECT_EQ(s.flags, 0x42u);
      EXPECT_EQ(s.path, root + Norm(s.menu) + u"|");
      labels.push_back(s.menu);
      continue;
    }
    ids.push_back(s.id);
    // Channel numbers are offsets from the Date command, so the id CmdDvmDate + 17 has to read
    // "Channel 17" and lie under "Channels 17-32".
    const DWORD n = s.id - VEKIds::CmdDvmDate;
    EXPECT_EQ(s.menu, u"Channel " + Decimal(n));
    EXPECT_EQ(s.path, root + Norm(labels.back()) + u"|" + Norm(s.menu));
    EXPECT_EQ(s.status, u"Display a digital amplitude readout");
    EXPECT_EQ(s.tooltip, u"");
    EXPECT_EQ(s.flags, 0xAu);
  }
  EXPECT_EQ(labels, (std::vector<std::u16string>{u"Channels 1-16", u"Channels 17-32",
                                                 u"Channels 33-48", u"Channels 49-64"}));
  // Four submenus of sixteen. Together with the first and last id, and the name derived from each
  // id above, this pins the range of the channels.
  ASSERT_EQ(ids.size(), 64u);
  EXPECT_EQ(ids.front(), VEKIds::CmdWindowRangeFirst);
  EXPECT_EQ(ids.back(), Trevo::DocCmd::DvmChannelLast);
  // Channels 16 and 17 lie on the two sides of a submenu boundary, and 64 is the last one
  // declared.
  struct {
    DWORD channel;
    const char16_t *label;
  } cases[] = {{16, u"Channels 1-16"}, {17, u"Channels 17-32"}, {64, u"Channels 49-64"}};
  for (const auto &c : cases) EXPECT_EQ(DvmSubmenuLabel(c.channel).ToStdWString(), c.label);
}

TEST_F(DocCommands, TheDataPadsCommandsComeLastInTheCommandsAndWindowMenus) {
  const std::vector<Seen> all = Declared(0x60000);
  // The size is unsigned, so without this check a list of fewer than two would make size() - 2
  // wrap around to a huge index.
  ASSERT_GE(all.size(), 2u);
  const Seen &add = all[all.size() - 2];
  EXPECT_EQ(add.id, Trevo::DocCmd::AddToDataPad);
  EXPECT_EQ(add.path, u"commands|add to data pad^selection");
  EXPECT_EQ(add.menu, u"Add to &Data Pad");
  EXPECT_EQ(add.status, u"Add the measurements of the selection to the Data Pad");
  const Seen &open = all.back();
  EXPECT_EQ(open.id, Trevo::DocCmd::DataPad);
  EXPECT_EQ(open.path, u"window|data pad^views_-5");
  EXPECT_EQ(open.menu, u"Data &Pad");
  EXPECT_EQ(open.tooltip, u"Data Pad");
  EXPECT_EQ(open.key, 0u);
}

TEST_F(DocCommands, StartSamplingHasNoImageBeforeControlsSix) {
  std::vector<Seen> old = Declared(0x50082);
  // The older version declares the same 2 + 37 + 68 + 7 = 114 commands. Only the flags of Start
  // Sampling differ; its toolbar placement stays.
  ASSERT_EQ(old.size(), 114u);
  EXPECT_EQ(old[107].id, VEKIds::CmdStartSampling);
  EXPECT_EQ(old[107].flags, 0u);
  EXPECT_EQ(old[107].toolbar, u"SAMPLING_10");
}

// A command placed on the toolbar shows a picture there: its menu image and its artwork
// rendered at the size asked, and a second one for a command with two states.
TEST_F(DocCommands, EveryToolbarCommandHasItsPicture) {
  // Called for its effect on the group. The loop needs the command objects themselves, not the
  // values that Look copies out.
  Declared();
  int onToolbar = 0;
  for (auto &c : group.added) {
    DWORD flags = 0;
    ZEL::String placement;
    VARIANT_BOOL hasImage = VARIANT_FALSE;
    c->GetInfo(&flags, nullptr, placement.Out(), &hasImage);
    // A placement alone is not enough. Save has "FILE_30" with flags 0x2, and Start Sampling has
    // "SAMPLING_10" with 0x400; neither is counted among the eight.
    if (placement.empty() || !(flags & VEKCommandFlags::OnToolbar)) continue;
    ++onToolbar;
    const std::u16string name = Look(c).path;
    SCOPED_TRACE(ZEL::String::FromStdWString(name).ToUtf8());
    EXPECT_NE(hasImage, VARIANT_FALSE);
    // Yields null when the command's class does not offer pictures, which the assertion turns into
    // a failure before the pointer is used.
    auto *provider = dynamic_cast<ToolbarSvgImageProvider *>(c.p);
    ASSERT_NE(provider, nullptr);
    for (DWORD kind : {DWORD(kCommandImage), DWORD(kCommandSecondImage)}) {
      // The second picture is asked for only where the flags announce one, such as for a command
      // with an on and an off state.
      if (kind == kCommandSecondImage && !(flags & VEKCommandFlags::SecondImage)) continue;
      // The bitmap belongs to the caller, and the unique_ptr frees it at the end of each pass,
      // also when an assertion leaves the test early.
      std::unique_ptr<Gdiplus::Bitmap> image(provider->GetToolbarImage(kind, 24, 24));
      ASSERT_NE(image, nullptr) << kind;
      EXPECT_EQ(image->GetWidth(), 24u);
    }
  }
  EXPECT_EQ(onToolbar, 8);  // Print, the comment pair, the two scales, the finds, Zoom View
}

TEST_F(DocCommands, AFailedMakeAddsNothing) {
  // Success needs both halves: a failed HRESULT without a command, S_OK without a command, and
  // further down a failed HRESULT with a perfectly good command are all refused.
  EXPECT_FALSE(AddDocumentCommand(holder, E_FAIL, nullptr));
  EXPECT_FALSE(AddDocumentCommand(holder, S_OK, nullptr));
  CComPtr<IVEKCommand> made;
  ASSERT_EQ(VEK::CreatePlainCommand(&made.p, ZEL::String(u"Edit|-")), S_OK);
  EXPECT_FALSE(AddDocumentCommand(holder, E_OUTOFMEMORY, made));
  EXPECT_TRUE(group.added.empty());
  EXPECT_FALSE(holder.hasKeys);
  // The separator is added, yet hasKeys stays false because it has no shortcut. The flag tells of
  // keys, not of additions.
  EXPECT_TRUE(AddDocumentCommand(holder, S_OK, made));
  EXPECT_EQ(group.added.size(), 1u);
  EXPECT_FALSE(holder.hasKeys);
}

TEST_F(DocCommands, TheDocumentClassDeclaresOnce) {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  CComPtr<IVEKCommandGroupClass> groups;
  // The group class is registered only when the registry cannot supply it, for the same reason as
  // the command class in SetUp.
  if (FAILED(registry->GetClassObject(VEKClassIds::CommandGroupClass, IID_IVEKCommandGroupClass,
                                      reinterpret_cast<void **>(&groups.p))) ||
      !groups)
    registry->RegisterClassObject(VEK::CommandGroupClassObject());
  DocumentClass docClass;
  // Commands of other tests may still be alive, so only differences from this count are compared.
  const DWORD before = VEK::LiveCommandCount();
  docClass.RegisterCommands();
  ASSERT_NE(docClass.CommandGroup().group, nullptr);
  EXPECT_TRUE(docClass.CommandGroup().hasKeys);
  // The 25 are the top submenu, the 9 rows of its table, the Macro Commands submenu and the 14
  // rows of the steps' table.
  const DWORD declared = VEK::LiveCommandCount();
  // The document's 114 and the Macro menu's 25.
  EXPECT_EQ(declared - before, 114u + 25u);
  CComPtr<IVEKCommand> start;
  EXPECT_EQ(VEK::GetCommandClass()->FindCommandById(VEKIds::CmdStartSampling, &start.p), S_OK);
  // A second call must change nothing, or every command would be in the menus twice.
  docClass.RegisterCommands();
  EXPECT_EQ(VEK::LiveCommandCount(), declared);
  // The declared commands are asked of the class's route to the current view's document: with
  // no view current it takes none of them (S_FALSE), and they stay disabled.
  ASSERT_NE(docClass.CommandRoute(), nullptr);
  for (DWORD id : {VEKIds::CmdSelectAll, VEKIds::CmdUndo}) {
    CComPtr<IVEKCommand> command;
    ASSERT_EQ(VEK::GetCommandClass()->FindCommandById(id, &command.p), S_OK) << id;
    DWORD handle = 0;
    command->GetHandle(&handle);
    // A fresh enabler for each command, so an answer given for the first cannot carry over to the
    // second.
    CommandEnabler state;
    EXPECT_EQ(VEK::GetCommandClass()->QueryStateByHandle(handle, &state), S_FALSE) << id;
    EXPECT_FALSE(state.Enabled()) << id;
  }
}

}  // namespace

namespace {

// The Macro menu after Setup and Commands: recording, the Macro Commands submenu with the
// recorded steps (named for how they play), import and delete, and the group of the macros.
TEST_F(DocCommands, TheMacroMenuHoldsRecordingTheStepsAndTheLibrary) {
  DeclareMacroCommands(holder, nullptr);
  std::vector<Seen> seen;
  for (auto &c : group.added) seen.push_back(Look(c));
  ASSERT_FALSE(seen.empty());
  // The top submenu has to be first, ahead of the entries that hang below it.
  EXPECT_EQ(seen[0].path, u"macro^container_30|");
  EXPECT_EQ(seen[0].menu, u"&Macro");
  // The rows are looked up by path instead of position, so the groups and separators between them
  // need no row. The paths are already written in the lower-case form that commands keep.
  struct {
    DWORD id;
    const char16_t *path, *menu;
  } rows[] = {
      {Trevo::DocCmd::MacroRecord, u"macro|record macro^record_10", u"&Record Macro"},
      {Trevo::DocCmd::MacroStopRecording, u"macro|stop recording^record_20", u"S&top Recording..."},
      {0, u"macro|macro commands^steps|", u"Macro &Commands"},
      {VEKIds::CmdMacroBeginRepeat, u"macro|macro commands|begin repeat", u"&Begin Repeat..."},
      {VEKIds::CmdMacroEndBlock, u"macro|macro commands|end repeat", u"&End Repeat"},
      {VEKIds::CmdMacroRepeatWhileSelectionIn, u"macro|macro commands|repeat while in block",
       u"Repea&t While In Block"},
      {VEKIds::CmdMacroRepeatSelectEachBlock, u"macro|macro commands|repeat while in selection",
       u"Repeat W&hile In Selection"},
      {VEKIds::CmdMacroRepeatSelect, u"macro|macro commands|repeat select each block",
       u"Repeat Se&lect Each Block"},
      {VEKIds::CmdMacroRepeatSelectEvery, u"macro|macro commands|repeat select every",
       u"&Repeat Select Every..."},
      {VEKIds::CmdMacroWait, u"macro|macro commands|wait", u"&Wait..."},
      {VEKIds::CmdMacroWaitWhileSampling, u"macro|macro commands|wait while sampling",
       u"Wait While &Sampling"},
      {VEKIds::CmdMacroSend, u"macro|macro commands|stop sampling", u"Stop Sam&pling"},
      {VEKIds::CmdMacroMessage, u"macro|macro commands|message", u"&Message..."},
      {VEKIds::CmdMacroPlaySound, u"macro|macro commands|play sound", u"Play S&ound..."},
      {VEKIds::CmdImportMacros, u"macro|import macros^library_10", u"&Import Macros..."},
      {Trevo::DocCmd::MacroDelete, u"macro|delete macro^library_20", u"&Delete Macro..."},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(std::string(r.path, r.path + std::char_traits<char16_t>::length(r.path)).c_str());
    // Compares the stored path with the row's text in full, so "macro|macro commands|wait" does
    // not match the entry for waiting while sampling.
    auto it = std::find_if(seen.begin(), seen.end(),
                           [&](const Seen &s) { return s.path == r.path; });
    ASSERT_NE(it, seen.end());
    EXPECT_EQ(it->id, r.id);
    EXPECT_EQ(it->menu, r.menu);
    // The submenu row, with id 0, is left out because a plain entry is made without a status text.
    if (r.id) EXPECT_FALSE(it->status.empty());
  }
  EXPECT_NE(std::find_if(seen.begin(), seen.end(),
                         [](const Seen &s) { return s.path == u"macro|^macros"; }),
            seen.end())
      << "the group the stored macros are listed in";
}

}  // namespace
