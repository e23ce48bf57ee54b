// Display settings: defaults and queries, the channel record in every version, the extras
// text, copy-on-write blocks, the channel limit and the messages of an edited copy.
#include <sys/stat.h>

#include <boost/property_tree/ptree.hpp>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/settings/tests/settings_fixtures.h"
#include "data/testing/settings_fakes.h"
#include "platform/testing/com_faces.h"
#include "platform/testing/kernel_env.h"
#include "utility/xzel.h"

using namespace settingstest;

namespace {

class DisplayInfo : public SettingsTest {};

TEST_F(DisplayInfo, NewSettingsAnswerTheirDefaults) {
  TrevoDisplayInfo d(8);
  EXPECT_EQ(d.NumChannels(), 8u);
  EXPECT_EQ(d.channelInfos.GetCount(), 8u);
  EXPECT_EQ(d.channelInfos.GetCapacity(), 8u);
  EXPECT_EQ(d.channelTitles.GetCount(), 8u);
  EXPECT_TRUE(d.channelTitles[7].IsEmpty());
  EXPECT_EQ(d.TimeFormat(), 2u);
  EXPECT_EQ(d.commentFlags, 0xE0000000u);
  // With the top three bits set, all three queries answer true.
  EXPECT_TRUE(d.ShowComments() && d.DrawCommentLines() && d.DrawTextLabels());
  COLORREF c;
  EXPECT_EQ(d.QueryBackgroundColour(0, 0, &c), S_OK);
  EXPECT_EQ(c, 0x00FFFFFFu);
  // Entry 29 of the large table, the default graticule colour.
  EXPECT_EQ(d.GraticuleColour(c), Rgb(64, 255, 255));
  // Channel 1 takes trace index 10.
  EXPECT_EQ(d.channelInfos[1].paletteIndex, 10);
  EXPECT_EQ(d.channelInfos[1].colour, Rgb(0, 64, 255));

  IChannelDisplaySettings2 *face = &d;
  double range[2] = {};
  EXPECT_EQ(face->QueryChannelRange(0, 3, 0, range), S_OK);
  EXPECT_EQ(range[0], 32000.0);
  EXPECT_EQ(range[1], -32000.0);
  // Cleared so that the next checks prove the default range is written even when the answer is
  // S_FALSE. Channel 8 is the first one past the 8 that exist.
  range[0] = range[1] = 0;
  EXPECT_EQ(face->QueryChannelRange(0, 8, 0, range), S_FALSE);
  EXPECT_EQ(range[0], 32000.0);
  EXPECT_EQ(range[1], -32000.0);
  // Starts at 7 so that the 0 below proves the result is cleared on failure; kind does the same
  // with 9.
  DWORD style = 7;
  EXPECT_EQ(face->QueryChannelStyle(8, &style), E_INVALIDARG);
  EXPECT_EQ(style, 0u);
  DWORD kind = 9;
  EXPECT_EQ(face->ChannelDrawKind(0, 8, &kind), E_INVALIDARG);
  EXPECT_EQ(kind, 0u);

  const ULONGLONG key = SavedRangeKey(2, 5);
  EXPECT_EQ(face->QuerySavedRange(0, key, range), S_FALSE);
  EXPECT_EQ(range[0], 32000.0);
  const double stored[2] = {4, -3};
  EXPECT_EQ(face->StoreSavedRange(0, key, stored), S_OK);
  EXPECT_EQ(face->QuerySavedRange(0, key, range), S_OK);
  EXPECT_EQ(range[0], 4.0);
  EXPECT_EQ(range[1], -3.0);
  // The order of the two numbers matters: the range stored under (2, 5) is not found under (5, 2).
  EXPECT_EQ(face->QuerySavedRange(0, SavedRangeKey(5, 2), range), S_FALSE);

  ZEL::String title;
  // A channel past the last title still gets a name, counted from 1: index 9 gives "Channel 10".
  EXPECT_EQ(Text(d.ChannelTitle(title, 9)), u"Channel 10");
  IZELString *rep = nullptr;
  ASSERT_EQ(face->QueryChannelTitle(9, &rep), S_OK);
  EXPECT_EQ(ZEL::String::FromInterface(rep), ZEL::String(u"Channel 10"));
  // The query hands out a reference, which the caller releases.
  rep->Release();
  EXPECT_EQ(face->QuerySettingsRegistrar(nullptr), E_NOTIMPL);

  IZELTrevoDisplaySettings *wide = &d;
  // At least one result pointer is needed; the next call passes one and leaves the others null.
  EXPECT_EQ(wide->QueryGraticule(0, nullptr, nullptr, nullptr), E_INVALIDARG);
  VARIANT_BOOL shown = 0;
  EXPECT_EQ(wide->QueryGraticule(0, &shown, nullptr, nullptr), S_OK);
  EXPECT_EQ(shown, VARIANT_TRUE);
  EXPECT_EQ(wide->QueryDisplayDate(1, &shown), E_INVALIDARG);
}

TEST_F(DisplayInfo, AnswersItsFaceTable) {
  TrevoDisplayInfo d(2);
  IChannelDisplaySettings2 *display = &d;
  qv::testing::ExpectFaces(
      display,
      {QV_FACE(IUnknown, display), QV_FACE(IChannelDisplaySettings2, display),
       QV_FACE(IZELTrevoDisplaySettings, static_cast<IZELTrevoDisplaySettings *>(&d))},
      {&IID_IZELChannelSettings, &IID_IChannelDisplaySettings});
}

TEST_F(DisplayInfo, ResetKeepsTimeFormatTextAndSavedRanges) {
  TrevoDisplayInfo d(2);
  // Moves the fields checked below away from their starting values, so that what the reset keeps
  // and what it restores can be told apart.
  d.ChannelInfoForWrite(1).style = 6;
  d.timeFormat = 3;
  d.text1 = u"kept";
  d.savedRanges[SavedRangeKey(0, 1)] = {1, -1};
  d.graticuleShown = false;
  d.commentFlags = 0;
  d.backgroundColour = 0;
  // Also grows from two channels to four; the entry of channel 1 survives with its style of 6.
  d.ResetDisplayDefaults(4);
  EXPECT_EQ(d.channelInfos.GetCount(), 4u);
  EXPECT_EQ(d.channelInfos[1].style, 6u);
  EXPECT_EQ(d.channelTitles.GetCount(), 4u);
  EXPECT_EQ(d.NumChannels(), 4u);
  EXPECT_EQ(d.timeFormat, 3u);
  EXPECT_EQ(Text(d.text1), u"kept");
  EXPECT_EQ(d.savedRanges.size(), 1u);
  EXPECT_TRUE(d.graticuleShown);
  EXPECT_EQ(d.commentFlags, 0xE0000000u);
  EXPECT_EQ(d.backgroundColour, 0x00FFFFFFu);

  // StoreChannelInfo copies the extras deeply; a hostile display count grows no titles.
  ChannelDisplayInfo info(0);
  info.SetInterpType(2);
  d.StoreChannelInfo(2, info);
  info.SetInterpType(1);
  EXPECT_EQ(d.InterpType(2), 2);
  // The count is kept as given, while the title list stops at the channel limit, so a huge number
  // costs little memory.
  d.SetNumChannels(0xFFFFFFF0u);
  EXPECT_EQ(d.NumChannels(), 0xFFFFFFF0u);
  EXPECT_EQ(d.channelTitles.GetCount(), d.ChannelLimit());
}

TEST_F(DisplayInfo, DrawKindsAndTraceColours) {
  TrevoDisplayInfo d(3);
  // Channel 1 has its draw flag cleared, channel 2 has interpolation type 2, and channel 0 keeps
  // its defaults.
  d.ChannelInfoForWrite(1).drawFlag = 0;
  d.ChannelInfoForWrite(2).SetInterpType(2);
  const ItfTrevoDisplaySettings &plain = d;
  // Kind 0 answers 1 for a cleared draw flag, kind 1 gives the interpolation type, and kind 2
  // reports whichever of the two is set. The unknown kind 7 gives 0 even for channel 1, whose flag
  // is cleared.
  struct Case {
    DWORD kind;
    UINT channel;
    DWORD want;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 2, 2}, {1, 1, 0},
               {2, 1, 1}, {2, 2, 2}, {2, 0, 0}, {7, 1, 0}};
  for (const Case &c : cases) {
    // Starts at a value that no case expects, so that an expected 0 has to be written by the call.
    DWORD out = 99;
    EXPECT_EQ(plain.ChannelDrawKind(c.kind, c.channel, &out), S_OK);
    EXPECT_EQ(out, c.want) << c.kind << " " << c.channel;
  }
  // A black background selects the dark variant: black traces show white.
  d.ChannelInfoForWrite(0).SetPaletteIndex(17);
  COLORREF c = 0;
  EXPECT_EQ(d.QueryTraceColour(0, 0, &c), S_OK);
  EXPECT_EQ(c, Rgb(0, 0, 0));
  d.backgroundColour = 0;
  EXPECT_EQ(d.QueryTraceColour(0, 0, &c), S_OK);
  EXPECT_EQ(c, Rgb(255, 255, 255));
}

// ---- The channel record

struct RecordFields {
  int version;  // -1: no version field
  COLORREF colour;
  double top, bottom;
  std::u16string text;
  WORD paletteIndex;
};

// Builds a channel record by hand, independent of ChannelDisplayInfo::Write. The common part is 12
// bytes, or 14 with the version field; version 1 adds the range and the extras text, version 2 the
// palette index behind them.
Bytes Record(const RecordFields &f) {
  Bytes b;
  if (f.version >= 0) PutU16(b, WORD(f.version));
  PutU32(b, f.colour);
  PutU32(b, 0);  // dots
  PutU32(b, 3);  // style
  if (f.version >= 1) {
    PutF64(b, f.top);
    PutF64(b, f.bottom);
    PutString(b, f.text);
  }
  if (f.version >= 2) PutU16(b, f.paletteIndex);
  return b;
}

TEST_F(DisplayInfo, RecordVersionsAtFormatsThirteenAndFourteen) {
  const COLORREF odd = Rgb(1, 2, 3);
  struct Case {
    DWORD format;
    RecordFields fields;
    // 0 stands for the whole record; see want below.
    size_t bytesRead;
    COLORREF colour;
    WORD paletteIndex;
    double top;
    int interp;
  } cases[] = {
      // Below format 14 there is no version: colour, flag and style only.
      {13, {-1, odd, 5, -5, u"", 0}, 12, odd, 10, 32000, 0},
      {14, {0, odd, 5, -5, u"", 0}, 14, odd, 10, 32000, 0},
      // Version 1 takes the index nearest the colour (black: 17).
      {14, {1, Rgb(0, 0, 0), 5, -5, u"InterpType 2\n", 0}, 0, Rgb(0, 0, 0), 17, 5, 2},
      // Version 2: the index wins over a colour that disagrees with it.
      {14, {2, odd, 5, -5, u"", 10}, 0, Rgb(0, 64, 255), 10, 5, 0},
      {21, {2, odd, 1, -1, u"{\n}\n", 3}, 0, Rgb(168, 191, 0), 3, 1, 0},
      {14, {1, odd, 5, -5, u"InterpType abc\n", 0}, 0, odd, 9, 5, 0},  // hue 210: entry 9
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " version " << c.fields.version);
    Bytes bytes = Record(c.fields);
    const size_t want = c.bytesRead ? c.bytesRead : bytes.size();
    bytes.push_back(0xEE);  // what follows the record stays unread
    InStream s(bytes, c.format);
    // Starts with the defaults of channel 1, palette index 10 and top 32000. The two shortest
    // records carry neither value, so these defaults must remain after reading, even though the
    // colour is replaced.
    ChannelDisplayInfo e(1);
    e.Read(s.in);
    EXPECT_TRUE(s.in.Good());
    EXPECT_EQ(s.in.Tell(), std::streamoff(want));
    EXPECT_EQ(e.colour, c.colour);
    EXPECT_EQ(e.paletteIndex, c.paletteIndex);
    // The record stores 0 where a new entry has 1, so this shows that the flag was read.
    EXPECT_EQ(e.drawFlag, 0u);
    EXPECT_EQ(e.style, 3u);
    EXPECT_EQ(e.top, c.top);
    EXPECT_EQ(e.InterpType(), c.interp);
  }
}

TEST_F(DisplayInfo, RecordOfANewerVersionIsRefused) {
  // One above version 2, the version that Write produces.
  InStream s(Record({3, 0, 0, 0, u"", 0}), 14);
  ChannelDisplayInfo e;
  try {
    e.Read(s.in);
    FAIL() << "read";
  } catch (const XZEL &x) {
    EXPECT_EQ(x.GetCode(), kErrSettingsNewerVersion);
  }
}

TEST_F(DisplayInfo, RecordRoundTripKeepsExtrasAndIndex) {
  ChannelDisplayInfo e(4);
  // The values differ from the defaults, so that a field lost on the way shows up in the
  // comparison.
  e.SetPaletteIndex(12);
  e.top = 2.25;
  e.bottom = -0.1;
  e.style = 5;
  e.SetInterpType(2);
  // The extras travel as text, so a fraction and a very small negative number check that both come
  // back exactly.
  e.SetBackupScale(3.5, -1e-7);
  OutStream out;
  e.Write(out.out);
  const Bytes bytes = out.Contents();
  // The version is the first 16 bits; the mask drops the two bytes of the colour that follow it.
  EXPECT_EQ(memstreams::U32At(bytes, 0) & 0xFFFF, 2u);
  InStream in(bytes);
  // Made for channel 0 while the source was made for channel 4, so matching values must come from
  // the stream.
  ChannelDisplayInfo back(0);
  back.Read(in.in);
  EXPECT_TRUE(back.SameDisplay(e));
  EXPECT_EQ(back.paletteIndex, 12);
  double top = 0, bottom = 0;
  ASSERT_TRUE(back.BackupScale(top, bottom));
  EXPECT_EQ(top, 3.5);
  EXPECT_EQ(bottom, -1e-7);
  // Four spaces a level.
  EXPECT_NE(Text(e.ExtrasText()).find(u"\n    top 3.5\n"), std::u16string::npos);
}

TEST_F(DisplayInfo, DirectivesInExtrasAreRefusedWithoutOpeningAFile) {
  qv::testing::ScopedTempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening the FIFO would block: refusing must come first.
  const std::u16string name(fifo.begin(), fifo.end());
  // The directive is tried at the start of the text, indented inside a nested block, and after a
  // tab and a space with no quotes around the name.
  for (const std::u16string &text : std::initializer_list<std::u16string>{
           u"#include \"" + name + u"\"\n", u"a 1\nb\n{\n    #include \"" + name + u"\"\n}\n",
           std::u16string(u"\t #include /etc/passwd")}) {
    EXPECT_THROW(ChannelDisplayInfo::ParseExtras(ZEL::String::FromStdWString(text)),
                 std::runtime_error);
    // The same text inside a version 1 record: reading a record must refuse it just as ParseExtras
    // does.
    InStream s(Record({1, 0, 0, 0, text, 0}));
    ChannelDisplayInfo e;
    EXPECT_THROW(e.Read(s.in), std::runtime_error);
  }
  // A '#' inside a value is no directive.
  EXPECT_EQ(ChannelDisplayInfo::ParseExtras(u"key \"#include x\"\n").get<std::string>("key"),
            "#include x");
}

// ---- Copy-on-write blocks and growth

TEST_F(DisplayInfo, CopiesShareUntilOneSideWrites) {
  TrevoDisplayInfo a(4);
  a.ChannelInfoForWrite(1).SetInterpType(2);
  a.StoreChannelTitle(0, u"Pressure");
  TrevoDisplayInfo b(a);
  EXPECT_TRUE(b.channelInfos.SharesWith(a.channelInfos));
  EXPECT_TRUE(b.channelTitles.SharesWith(a.channelTitles));

  // The first write to b has to split the shared block. The extras need a deep copy as well, or
  // the values set here would show up in a.
  b.ChannelInfoForWrite(1).SetInterpType(1);
  b.ChannelInfoForWrite(1).extras.put("BackupScale.top", 9);
  b.StoreChannelTitle(0, u"Flow");
  // Writes to every entry of b; the flag of channel 2 in a must still be 1.
  b.SetAllDrawFlags(0);
  EXPECT_EQ(a.InterpType(1), 2);
  EXPECT_FALSE(a.channelInfos[1].extras.get_child_optional("BackupScale"));
  EXPECT_EQ(Text(a.channelTitles[0]), u"Pressure");
  EXPECT_EQ(a.channelInfos[2].drawFlag, 1u);
  EXPECT_EQ(b.InterpType(1), 1);

  TrevoDisplayInfo c(2);
  // Assign replaces the two channels of c with the four of b and shares the block instead of
  // copying it.
  c.Assign(b);
  EXPECT_TRUE(c.channelInfos.SharesWith(b.channelInfos));
  EXPECT_EQ(c.NumChannels(), 4u);
}

TEST_F(DisplayInfo, GrowthTakesTheLargerStep) {
  TrevoDisplayInfo d(8);
  d.ChannelInfoForWrite(8);
  EXPECT_EQ(d.channelInfos.GetCount(), 9u);
  EXPECT_EQ(d.channelInfos.GetCapacity(), 16u);  // 9 + 8 - 1 over (3 * 8 + 1) / 2
  // Index 16 needs 17 entries, and here both steps agree: 17 + 8 - 1 and (3 * 16 + 1) / 2 are 24.
  d.ChannelInfoForWrite(16);
  EXPECT_EQ(d.channelInfos.GetCapacity(), 24u);
  // Entries added by growing hold their own channel's defaults.
  EXPECT_EQ(d.channelInfos[9].paletteIndex, ColourPalette::Get().DefaultTraceIndex(9));
}

TEST_F(DisplayInfo, ChannelNumbersBeyondTheLimitGrowNothing) {
  TrevoDisplayInfo d(4);
  const double range[2] = {1, -1};
  // Cast to UINT, the negative numbers become huge, so the unsigned calls below must refuse them
  // by the upper limit. 64 is the first channel past the default limit.
  for (LONG channel : {-1, LONG(0x80000000), 64, 1000}) {
    // StoreChannelRange reports a bad channel by its return code, while the two calls after it
    // throw.
    EXPECT_EQ(d.StoreChannelRange(0, channel, 0, range), E_INVALIDARG) << channel;
    EXPECT_THROW(d.StoreChannelTitle(UINT(channel), u"x"), XZEL);
    EXPECT_THROW(d.ChannelInfoForWrite(UINT(channel)), XZEL);
  }
  EXPECT_EQ(d.channelInfos.GetCount(), 4u);
  EXPECT_EQ(d.channelTitles.GetCount(), 4u);
  // Channel 63 is the last one within the default limit; once that is raised to 100, channel 99 is
  // the last.
  EXPECT_EQ(d.StoreChannelRange(0, 63, 0, range), S_OK);
  d.SetChannelLimit(100);
  EXPECT_EQ(d.StoreChannelRange(0, 99, 0, range), S_OK);
  EXPECT_EQ(d.channelInfos.GetCount(), 100u);
  d.SetChannelLimit(10);  // never below 64
  EXPECT_EQ(d.ChannelLimit(), 64u);
}

// ---- The messages of an edited copy

TEST_F(DisplayInfo, SendDifferencesAsAMessageSequence) {
  using Edit = void (*)(TrevoDisplayInfo &);
  // The edit is applied to a copy of the current settings, and messages lists what sending the
  // differences must produce, in order. A "drag" carries top and bottom, and a long title is cut:
  // the 36 characters below arrive as 31.
  struct Case {
    const char *name;
    Edit edit;
    std::vector<std::string> messages;
  } cases[] = {
      {"unchanged", [](TrevoDisplayInfo &) {}, {}},
      {"colour",
       [](TrevoDisplayInfo &d) { d.ChannelInfoForWrite(1).SetPaletteIndex(4); },
       {"display 1"}},
      {"range",
       [](TrevoDisplayInfo &d) {
         // A changed range is sent twice over: as part of the whole entry in "display" and as the
         // pair of ends in "drag".
         d.ChannelInfoForWrite(0).top = 5;
         d.ChannelInfoForWrite(0).bottom = -5;
       },
       {"display 0", "drag 0 5 -5"}},
      {"extras",
       [](TrevoDisplayInfo &d) { d.ChannelInfoForWrite(2).SetInterpType(2); },
       {"display 2"}},
      {"palette index alone",
       [](TrevoDisplayInfo &d) { d.ChannelInfoForWrite(2).paletteIndex = 9; },
       {}},
      {"new default entry", [](TrevoDisplayInfo &d) { d.ChannelInfoForWrite(3); }, {}},
      {"new entry", [](TrevoDisplayInfo &d) { d.ChannelInfoForWrite(4).style = 2; }, {"display 4"}},
      {"long title",
       [](TrevoDisplayInfo &d) { d.StoreChannelTitle(0, u"abcdefghijklmnopqrstuvwxyz0123456789"); },
       {"title 0 abcdefghijklmnopqrstuvwxyz01234"}},
      {"title equal to the default name",
       [](TrevoDisplayInfo &d) { d.StoreChannelTitle(3, u"Channel 4"); },
       {}},
      {"title differing in case",
       [](TrevoDisplayInfo &d) { d.StoreChannelTitle(3, u"channel 4"); },
       {"title 3 channel 4"}},
      // Titles grown with the count are empty, unlike the default names they meet.
      {"count",
       [](TrevoDisplayInfo &d) { d.SetNumChannels(6); },
       {"title 3 ", "title 4 ", "title 5 ", "count 6"}},
      {"all kinds in order",
       [](TrevoDisplayInfo &d) {
         // The edits run roughly opposite to the expected order, which shows that messages are
         // grouped by kind and then sorted by channel, whatever was changed first. Changing just
         // the bottom of channel 2 still sends both ends, 32000 and -1.
         d.SetNumChannels(2);
         d.StoreChannelTitle(1, u"Flow");
         d.ChannelInfoForWrite(2).bottom = -1;
         d.ChannelInfoForWrite(0).drawFlag = 0;
       },
       {"display 0", "display 2", "drag 2 32000 -1", "title 1 Flow", "count 2"}},
  };
  // Not used by name, but it has to live through the loop: without a maker, sending fails with
  // E_FAIL, as the next test shows.
  RecordingMaker maker;
  TrevoDisplayInfo current(3);
  // Gives channel 1 a title of its own, so that the cases also show that an unchanged title is not
  // sent again.
  current.StoreChannelTitle(1, u"Pressure");
  current.channelTitles.SetSize(3);
  for (const Case &c : cases) {
    // A fresh copy for each case, so that one edit cannot leak into the next; writing to it leaves
    // current untouched.
    TrevoDisplayInfo edited(current);
    c.edit(edited);
    RecordingSink sink;
    // Called on the edited settings with the current ones as the argument: the messages carry the
    // values of the edited side.
    EXPECT_EQ(edited.SendDifferences(current, sink), S_OK);
    EXPECT_EQ(sink.sent, c.messages) << c.name;
  }
}

TEST_F(DisplayInfo, SendDifferencesWithoutAMakerSendsNothing) {
  TrevoDisplayInfo current(2), edited(current);
  // Makes a real difference, so that the empty list below comes from the absent maker and not from
  // equal settings.
  edited.SetNumChannels(5);
  RecordingSink sink;
  EXPECT_EQ(edited.SendDifferences(current, sink), E_FAIL);
  EXPECT_TRUE(sink.sent.empty());
}

}  // namespace
