// The "DisplaySettings" stream: every stream and body version a reader meets, saved ranges
// in both forms, blocks, golden bytes of the current form and a round trip.
#include "data/settings/displaystorage.h"
#include "data/settings/tests/settings_fixtures.h"
#include "utility/xzel.h"

using namespace settingstest;

namespace {

// Builds display settings streams byte by byte, reads them with ReadDisplaySettings and compares
// the resulting TrevoDisplayInfo field by field, then does the reverse with WriteDisplaySettings.
// The helpers lay out the parts the versions share, and SavedRangesBody joins them into a complete
// stream. Outcomes come in three kinds: true, false for a stream cut short, and an XZEL for a
// version or count that is refused. The fixture selects the true-colour palette first, which the
// expected palette colours rely on.
class DisplayStream : public SettingsTest {};

// Fields 4 to 15: cursor 3, dot graticule, two colours, the six switches, time and value2.
void PutCommonFields(Bytes &b, BYTE show, BYTE lines, bool bodyOne = false) {
  PutU32(b, 3);
  PutU32(b, 1);
  PutU32(b, Rgb(1, 1, 1));
  PutU32(b, Rgb(2, 2, 2));
  PutU8(b, 0);  // no lines between blocks
  PutU8(b, show);
  PutU8(b, lines);
  PutU8(b, 0);  // switch1
  PutU8(b, 0);  // graticule hidden
  PutU8(b, 1);  // switch2
  // Body 1 spreads the time format over a word and two bytes, where the other bodies hold it in
  // one word. The kind is stored less one, so 0 here reads back as 1.
  if (bodyOne) {
    PutU32(b, 0);  // kind - 1
    PutU8(b, 1);   // always seconds
    PutU8(b, 1);   // UTC
  } else {
    PutU32(b, 3);
  }
  PutU32(b, 9);
}

// One version-2 record of a given style.
void PutRecord(Bytes &b, DWORD style, WORD paletteIndex = 4) {
  // The colour is stored as 0 beside a palette index, so a test can tell which of the two the
  // reader used.
  PutU16(b, 2);
  PutU32(b, 0);
  PutU32(b, 1);
  PutU32(b, style);
  PutF64(b, 10);
  PutF64(b, -10);
  PutString(b, u"");
  PutU16(b, paletteIndex);
}

// Leaves out the time format and the comment flags, whose expected values differ between callers.
void ExpectCommonFields(const TrevoDisplayInfo &d) {
  EXPECT_EQ(d.cursorStyle, 3u);
  EXPECT_EQ(d.graticuleStyle, 1u);
  EXPECT_EQ(d.graticuleColour, Rgb(1, 1, 1));
  EXPECT_EQ(d.colour2, Rgb(2, 2, 2));
  EXPECT_FALSE(d.linesBetweenBlocks);
  EXPECT_FALSE(d.switch1);
  EXPECT_FALSE(d.graticuleShown);
  EXPECT_TRUE(d.switch2);
  EXPECT_EQ(d.value2, 9u);
}

// Version 0 puts the channel records first and has no body version, length, titles, ranges or
// text. The object is filled beforehand with values for those missing parts, and they must survive
// the read.
TEST_F(DisplayStream, StreamVersionZeroReadsRecordsAndTheOlderFieldsOnly) {
  Bytes b;
  PutU16(b, 0);
  PutCount(b, 2);
  PutRecord(b, 7);
  PutRecord(b, 8);
  PutCommonFields(b, 1, 0);
  InStream s(b);
  TrevoDisplayInfo d(4);
  d.StoreChannelTitle(0, u"Kept");
  d.savedRanges[SavedRangeKey(0, 0)] = {1, 2};
  d.text1 = u"text";
  d.displayDate = false;
  ASSERT_TRUE(d.ReadDisplaySettings(s.in));
  // Ending exactly at the last byte shows that the reader neither stopped early nor looked for
  // later fields.
  EXPECT_EQ(s.in.Tell(), std::streamoff(b.size()));
  ASSERT_EQ(d.channelInfos.GetCount(), 2u);
  EXPECT_EQ(d.channelInfos[1].style, 8u);
  // The record stored colour 0 with index 4, so the palette index decides the colour.
  EXPECT_EQ(d.channelInfos[1].colour, ColourPalette::Get().TraceColour(4));
  ExpectCommonFields(d);
  EXPECT_EQ(d.timeFormat, 3u);
  // Flags cleared first: shown comments only, no text labels.
  EXPECT_EQ(d.commentFlags, 0x80000000u);
  EXPECT_EQ(Text(d.channelTitles[0]), u"Kept");
  EXPECT_EQ(d.savedRanges.size(), 1u);
  EXPECT_EQ(Text(d.text1), u"text");
  EXPECT_FALSE(d.displayDate);
  EXPECT_EQ(d.NumChannels(), 4u);
}

TEST_F(DisplayStream, VersionsAReaderRefuses) {
  Bytes b;
  // Two bytes are enough, because the version is refused before anything else is read. The same
  // length with version 3 answers false in CutShortAnswersFalse.
  PutU16(b, 4);
  InStream s(b);
  TrevoDisplayInfo d(2);
  try {
    d.ReadDisplaySettings(s.in);
    FAIL();
  } catch (const XZEL &x) {
    EXPECT_EQ(x.GetCode(), kErrSettingsUnknownVersion);
  }
  // A title count that does not cancel.
  Bytes t;
  PutU16(t, 2);
  PutU8(t, 3);
  PutCommonFields(t, 0, 0);
  PutCount(t, 0);
  PutU32(t, 1);  // numChannels
  PutU32(t, 3);
  // A count is followed by its negative and the two must add up to 0; here 3 - 2 leaves 1.
  PutU32(t, 0u - 2);
  InStream ts(t);
  try {
    d.ReadDisplaySettings(ts.in);
    FAIL();
  } catch (const XZEL &x) {
    EXPECT_EQ(x.GetCode(), kErrSettingsBadCount);
  }
}

TEST_F(DisplayStream, BodyOneCombinesTheTimeFormat) {
  Bytes b;
  PutU16(b, 2);
  PutU8(b, 1);
  PutCommonFields(b, 1, 1, true);
  InStream s(b);
  TrevoDisplayInfo d(1);
  ASSERT_TRUE(d.ReadDisplaySettings(s.in));
  // Kind 0 becomes 1 and the two set bytes become the top two bits: 0x80000000 + 0x40000000 + 1.
  EXPECT_EQ(d.timeFormat, 0xC0000001u);
  EXPECT_EQ(d.commentFlags, 0xC0000000u);
  ExpectCommonFields(d);
}

// A body of version 4 (no block) or 8 (a block) with two saved ranges.
Bytes SavedRangesBody(BYTE body, bool repeatKey) {
  // Everything after the header is built first, since from body 5 on its length has to be written
  // ahead of it.
  Bytes rest;
  PutCommonFields(rest, 1, 1);
  PutCount(rest, 1);
  PutRecord(rest, 2);
  PutU32(rest, 5);  // numChannels
  PutCount(rest, 1);
  PutString(rest, u"Flow");
  PutCount(rest, 2);
  for (int i = 0; i < 2; ++i) {
    // Body 8 stores both parts of the key and one more word. The older form has a single word,
    // which the reader ignores: its ranges get the keys (0, position).
    if (body >= 8) {
      PutU32(rest, 7);
      PutU32(rest, repeatKey ? 9 : 9 + i);
      PutU32(rest, 1);
    } else {
      PutU32(rest, 0xDEAD);
    }
    PutF64(rest, 100 + i);
    PutF64(rest, -100 - i);
  }
  PutString(rest, u"note");
  if (body >= 6) PutU32(rest, 0x20000000);
  if (body >= 7) PutU8(rest, 1);
  if (body >= 8) PutU32(rest, 0xFEEDFACE);  // a newer writer's field, skipped
  Bytes b;
  PutU16(b, 3);
  PutU8(b, body);
  // The length counts neither the version fields nor itself. It lets a reader step over trailing
  // fields it does not know.
  if (body >= 5) PutU32(b, uint32_t(rest.size()));
  memstreams::Append(b, rest);
  return b;
}

TEST_F(DisplayStream, SavedRangesInBothForms) {
  struct Case {
    BYTE body;
    bool repeat;
    std::vector<std::pair<ULONGLONG, double>> ranges;
  } cases[] = {
      {4, false, {{SavedRangeKey(0, 0), 100}, {SavedRangeKey(0, 1), 101}}},
      {8, false, {{SavedRangeKey(7, 9), 100}, {SavedRangeKey(7, 10), 101}}},
      {8, true, {{SavedRangeKey(7, 9), 101}}},  // the later range wins
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.body));
    Bytes b = SavedRangesBody(c.body, c.repeat);
    PutU32(b, 0x5A5A5A5A);  // after the stream's body
    InStream s(b);
    TrevoDisplayInfo d(2);
    // A range left from before the load; the size check below fails if the reader adds to the map
    // instead of replacing it.
    d.savedRanges[SavedRangeKey(3, 3)] = {1, 1};
    ASSERT_TRUE(d.ReadDisplaySettings(s.in));
    // Reading the marker next proves where the stream was left: by exact parsing in body 4, by the
    // block length in body 8.
    EXPECT_EQ(s.in.GetLong(), 0x5A5A5A5Au);
    ASSERT_EQ(d.savedRanges.size(), c.ranges.size());
    for (const auto &[key, top] : c.ranges) {
      ASSERT_EQ(d.savedRanges.count(key), 1u);
      EXPECT_EQ(d.savedRanges[key].top, top);
      EXPECT_EQ(d.savedRanges[key].bottom, -top);
    }
    EXPECT_EQ(d.NumChannels(), 5u);
    EXPECT_EQ(d.channelTitles.GetCount(), 1u);
    EXPECT_EQ(Text(d.text1), u"note");
    // Body 4 derives the flags from the two comment switches, both 1 here. From body 6 on the
    // stored word replaces that result.
    EXPECT_EQ(d.commentFlags, c.body >= 6 ? 0x20000000u : 0xC0000000u);
  }
}

TEST_F(DisplayStream, CutShortAnswersFalse) {
  Bytes b = SavedRangesBody(8, false);
  // The cuts fall after the stream version, inside the second colour, one byte into the text's
  // string, and just after the comment flags.
  for (size_t cut : {size_t(2), size_t(20), b.size() - 30, b.size() - 5}) {
    Bytes part(b.begin(), b.begin() + cut);
    InStream s(part);
    TrevoDisplayInfo d(2);
    EXPECT_FALSE(d.ReadDisplaySettings(s.in)) << cut;
  }
}

TEST_F(DisplayStream, GoldenBytesOfTheCurrentForm) {
  TrevoDisplayInfo d(1);
  d.StoreChannelTitle(0, u"A");
  // Inserted in descending key order, so the expected bytes below also prove that the writer sorts
  // by key.
  d.savedRanges[SavedRangeKey(2, 1)] = {5, -5};
  d.savedRanges[SavedRangeKey(1, 1)] = {4, -4};
  d.text1 = u"t";
  d.ChannelInfoForWrite(0).SetInterpType(2);
  OutStream out;
  ASSERT_TRUE(d.WriteDisplaySettings(out.out));

  Bytes rest;
  PutU32(rest, 0);                  // cursor
  PutU32(rest, 0);                  // line graticule
  PutU32(rest, Rgb(64, 255, 255));  // default graticule colour
  PutU32(rest, 0);                  // colour2
  // Same order as the six switches in PutCommonFields; only the last, switch2, is off by default.
  for (BYTE v : {1, 1, 1, 1, 1, 0}) PutU8(rest, v);
  PutU32(rest, 2);
  PutU32(rest, 1);
  PutCount(rest, 1);
  PutU16(rest, 2);
  PutU32(rest, Rgb(213, 0, 0));
  PutU32(rest, 1);
  PutU32(rest, 1);
  PutF64(rest, 32000);
  PutF64(rest, -32000);
  // The interpolation type has no field of its own; it travels as a line of text in the record's
  // string.
  PutString(rest, u"InterpType 2\n");
  PutU16(rest, 0);
  PutU32(rest, 1);  // numChannels
  PutCount(rest, 1);
  PutString(rest, u"A");
  PutCount(rest, 2);
  for (uint32_t first : {1u, 2u}) {  // key order
    PutU32(rest, first);
    PutU32(rest, 1);
    PutU32(rest, 1);
    PutF64(rest, 3.0 + first);
    PutF64(rest, -3.0 - first);
  }
  PutString(rest, u"t");
  PutU32(rest, 0xE0000000u);
  PutU8(rest, 0);
  Bytes want;
  PutU16(want, 3);
  PutU8(want, 8);
  PutU32(want, uint32_t(rest.size()));
  memstreams::Append(want, rest);
  EXPECT_EQ(out.Contents(), want);

  InStream in(want);
  // Starts with four channels so that the load has to shrink the object to one.
  TrevoDisplayInfo back(4);
  ASSERT_TRUE(back.ReadDisplaySettings(in.in));
  EXPECT_EQ(back.channelInfos.GetCount(), 1u);
  EXPECT_EQ(back.InterpType(0), 2);
  EXPECT_EQ(back.NumChannels(), 1u);
  EXPECT_EQ(back.savedRanges.size(), 2u);
  EXPECT_EQ(back.savedRanges[SavedRangeKey(2, 1)].top, 5.0);
  EXPECT_EQ(back.commentFlags, 0xE0000000u);
  OutStream again;
  ASSERT_TRUE(back.WriteDisplaySettings(again.out));
  // Writing the loaded object again gives the same bytes, so reading lost nothing that the stream
  // carries.
  EXPECT_EQ(again.Contents(), want);
}

TEST_F(DisplayStream, ThroughASettingsStorage) {
  TempStorage file;
  TrevoDisplayInfo d(3);
  d.StoreChannelTitle(2, u"ECG");
  d.timeFormat = 0x80000003u;
  ASSERT_TRUE(SaveDisplaySettings(file.root, d));
  TrevoDisplayInfo back(1);
  ASSERT_TRUE(LoadDisplaySettings(file.root, back));
  EXPECT_EQ(Text(back.channelTitles[2]), u"ECG");
  EXPECT_EQ(back.timeFormat, 0x80000003u);

  // A cut stream fails; a refused version comes back as the display settings' error.
  Bytes cut = SavedRangesBody(8, false);
  // Nine bytes end the stream right after the text, so the comment flags are missing.
  cut.resize(cut.size() - 9);
  file.PutObjectStream(u"DisplaySettings", cut);
  EXPECT_FALSE(LoadDisplaySettings(file.root, back));
  Bytes newer;
  PutU16(newer, 9);
  file.PutObjectStream(u"DisplaySettings", newer);
  try {
    LoadDisplaySettings(file.root, back);
    FAIL();
  } catch (const XZEL &x) {
    EXPECT_EQ(x.GetCode(), kErrDisplaySettingsUnreadable);
  }
}

}  // namespace
