// The export options, the item texts that name a selection or a data pad range, and the
// item moniker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/objbase.h"
#include "printing/clipboard/itemmoniker.h"
#include "printing/clipboard/tests/counting_new.h"

namespace {

using namespace TrevoLib;
using Trevo::DataExportOptions;

ZEL::Bitset Set(std::initializer_list<ULONG> bits) {
  ZEL::Bitset set;
  for (ULONG b : bits) set.SetBit(b, true);
  return set;
}

// Lists the set bits in ascending order. FindLast is one past the highest set bit, so {1, 2} gives
// 3 and an empty set gives 0. A set without bound gives kNone, and the list then comes back empty
// instead of the loop running on.
std::vector<ULONG> Bits(const ZEL::Bitset &set) {
  std::vector<ULONG> bits;
  const ULONG last = set.FindLast();
  for (ULONG i = 0; i < last && last != ZEL::Bitset::kNone; ++i)
    if (set.GetBit(i)) bits.push_back(i);
  return bits;
}

TEST(ExportOptions, DefaultsCutsAndIndependentCopies) {
  const DataExportOptions d;
  EXPECT_EQ(d.channelLimit, 1024);
  EXPECT_EQ(d.rangeStart, 0x7FFFFFFF7FFFFFFFull);
  EXPECT_EQ(d.rangeEnd, 0x7FFFFFFF7FFFFFFFull);
  EXPECT_EQ(d.downsampleFactor, 1);
  // Matched by position with the expected values below: the first five switches are on by default
  // and the last five off. A switch added here needs its value at the same place there.
  const bool switches[] = {d.timeColumn, d.alwaysSeconds,  d.commentsColumn,
                           d.eventMarkers, d.blockHeader,  d.downsample,
                           d.clipValues, d.ignoreRegionalSettings, d.currentSelection,
                           d.dateColumn};
  const bool expected[] = {true, true, true, true, true, false, false, false, false, false};
  EXPECT_TRUE(std::equal(std::begin(switches), std::end(switches), std::begin(expected)));
  EXPECT_EQ(d.channels.FindLast(), 0u);

  // Channels 0-2000 under a limit of 1024 keep 0-1023; a fill of ones is cut as well.
  DataExportOptions o;
  ZEL::Bitset wide;
  wide.SetRange(0, 2001);
  o.SetChannels(wide);
  EXPECT_EQ(o.channels.FindLast(), 1024u);
  EXPECT_TRUE(o.channels.GetBit(1023));
  ZEL::Bitset all;  // every bit set, without bound
  all.SetRange(0, 64);
  // The fill stands for every bit beyond the stored words, which is why the set has no last bit
  // any more.
  all.SetFill(1);
  ASSERT_EQ(all.FindLast(), ZEL::Bitset::kNone);
  // The limit is applied when a set is assigned, so it must be lowered before the call. Bits 0-39
  // remain, and they need two 32-bit words.
  o.channelLimit = 40;
  o.SetSecondaryChannels(all);
  EXPECT_EQ(o.secondaryChannels.FindLast(), 40u);
  EXPECT_EQ(o.secondaryChannels.WordCount(), 2u);

  // Copies are independent; the second constructor copies the set into all three.
  DataExportOptions copy = o;
  copy.channels.SetBit(5, false);
  EXPECT_TRUE(o.channels.GetBit(5));
  const DataExportOptions second(3, Set({1, 2}));
  EXPECT_EQ(second.channelLimit, 3);
  for (const ZEL::Bitset *s : {&second.channels, &second.secondaryChannels, &second.thirdChannels})
    EXPECT_EQ(Bits(*s), (std::vector<ULONG>{1, 2}));
  EXPECT_EQ(DataExportOptions::ForExport().channelLimit, 1);
  EXPECT_EQ(DataExportOptions::Clipboard().channelLimit, 1024);
}

TimeDate At(double seconds, double offset) { return TimeDate{seconds, offset}; }

// 2024-01-02 03:04:00 on the local wall clock.
constexpr double kT = 1704164640;

TEST(SelectionItems, WrittenAndReadBack) {
  struct Row {
    TimeDate start, end;
    ZEL::Bitset channels;
    bool utc;
    const char16_t *text;
  };
  // Channels are counted from 0 in the set and from 1 in the text, with runs joined: {0, 1, 2, 4}
  // becomes C1-3,5. The offset is in seconds with its sign reversed in the text, so -36000 is
  // written +10 and 19800 is written -0530. With utc on, ten hours come off 03:04:00, which gives
  // 17:04:00Z of the day before.
  const Row rows[] = {
      {At(kT + 5, -36000), At(kT + 5.25, -36000), Set({0, 1, 2, 4}), false,
       u"20240102T030405+10/20240102T030405.25+10C1-3,5"},
      {At(kT + 12.5, 19800), At(kT + 60, 19800), Set({7}), false,
       u"20240102T030412.5-0530/20240102T030500-0530C8"},
      {At(kT, -36000), At(kT + 1, -36000), Set({3}), true,
       u"20240101T170400Z/20240101T170401ZC4"},
      {At(kT, 0), At(kT + 1, 0), Set({}), false, u"20240102T030400-00/20240102T030401-00C"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(ZEL::String(r.text).ToUtf8());
    ZEL::String text;
    ASSERT_EQ(WriteSelectionItemText(r.start, r.end, r.channels, r.utc, nullptr, nullptr, text),
              S_OK);
    EXPECT_EQ(text, r.text);
    TimeDate start, end;
    // A bit that no row uses, to show that parsing replaces the set instead of adding to it.
    ZEL::Bitset channels = Set({30});
    ASSERT_EQ(ParseSelectionItemText(text.c_str(), &start, &end, &channels), S_OK);
    EXPECT_EQ(Bits(channels), Bits(r.channels));
    // A text in universal time does not carry the local offset, so the original local times cannot
    // be read back from it.
    if (!r.utc) {
      EXPECT_DOUBLE_EQ(start.seconds, r.start.seconds);
      EXPECT_DOUBLE_EQ(end.seconds, r.end.seconds);
      EXPECT_EQ(start.utcOffset, r.start.utcOffset);
    }
  }
  ZEL::Bitset unbounded;
  // Endless ones cannot be written as a finite channel list, so the writer refuses the set.
  unbounded.SetFill(1);
  ZEL::String text;
  EXPECT_EQ(WriteSelectionItemText(At(kT, 0), At(kT, 0), unbounded, false, nullptr, nullptr, text),
            E_INVALIDARG);
}

TEST(SelectionItems, OptionsAndTheLinkFlagComeBackTheRestFromTheSecondConstructor) {
  DataExportOptions written;
  written.downsampleFactor = 250;
  written.timeColumn = false;
  written.alwaysSeconds = false;
  written.commentsColumn = true;
  written.blockHeader = false;
  written.clipValues = true;
  written.ignoreRegionalSettings = true;
  written.eventMarkers = false;  // none of these three is in the text
  written.downsample = true;
  written.dateColumn = true;
  const bool link = true;
  ZEL::String text;
  ASSERT_EQ(WriteSelectionItemText(At(kT, -36000), At(kT + 2, -36000), Set({1}), false, &written,
                                   &link, text),
            S_OK);
  // After the channel, R250 is the downsample factor. ST0, AS0 and SS0 stand for the three
  // switches turned off above, SC1, CR1 and US1 for the three turned on, and BS1 is the link flag.
  EXPECT_EQ(text, u"20240102T030400+10/20240102T030402+10C2R250ST0AS0SC1SS0CR1US1BS1");

  TimeDate start, end;
  ZEL::Bitset channels;
  // Begins with a limit, a channel and a switch that the text does not hold, to tell apart what
  // survives the reading. Only the limit of 7 does; the channels come from the text and
  // currentSelection falls back to its default.
  DataExportOptions read(7, Set({9}));
  read.currentSelection = true;
  bool flag = false;
  ASSERT_EQ(ParseSelectionItemTextWithOptions(text.c_str(), &start, &end, &channels, &read, &flag),
            S_OK);
  EXPECT_TRUE(flag);
  EXPECT_EQ(read.channelLimit, 7);
  EXPECT_EQ(Bits(read.channels), (std::vector<ULONG>{1}));
  EXPECT_EQ(Bits(read.thirdChannels), (std::vector<ULONG>{1}));
  EXPECT_EQ(read.downsampleFactor, 250);
  EXPECT_FALSE(read.timeColumn);
  EXPECT_FALSE(read.alwaysSeconds);
  EXPECT_TRUE(read.commentsColumn);
  EXPECT_FALSE(read.blockHeader);
  EXPECT_TRUE(read.clipValues);
  EXPECT_TRUE(read.ignoreRegionalSettings);
  // Written as false but absent from the text, so the default of true comes back. The same holds
  // for downsample and dateColumn, written as true and read as false.
  EXPECT_TRUE(read.eventMarkers);
  EXPECT_FALSE(read.downsample);
  EXPECT_FALSE(read.dateColumn);
  EXPECT_FALSE(read.currentSelection);

  // Without options the reset values stand; without "BS" the flag is cleared; a factor out
  // of range is clamped.
  flag = true;
  ASSERT_EQ(ParseSelectionItemTextWithOptions(u"20240102T030400+10/20240102T030402+10C1", &start,
                                              &end, &channels, &read, &flag),
            S_OK);
  EXPECT_FALSE(flag);
  EXPECT_TRUE(read.timeColumn);
  EXPECT_EQ(read.downsampleFactor, 1);
  // The factor is held between 1 and 10000000. The last text is larger than 32 bits can hold and
  // must still end at the upper limit instead of wrapping round.
  for (const auto &[factorText, factor] :
       {std::pair{u"R0", 1}, {u"R-5", 1}, {u"R20000000", 10000000}, {u"R99999999999", 10000000}}) {
    const std::u16string t = std::u16string(u"20240102T030400+10/20240102T030402+10C1") + factorText;
    ASSERT_EQ(ParseSelectionItemTextWithOptions(t.c_str(), &start, &end, &channels, &read, &flag),
              S_OK);
    EXPECT_EQ(read.downsampleFactor, factor) << ZEL::String(factorText).ToUtf8();
  }
}

TEST(SelectionItems, ChannelListsAndFailures) {
  const std::u16string head = u"20240102T030400+10/20240102T030402+10";
  // The lists count from 1, so 0 names no channel, and neither does a range that starts at 0 or
  // runs backwards. Text that is no number ends the list and keeps what was read before it, as in
  // C1,x. Without a channel count the highest accepted channel is 1024, which is bit 1023.
  struct Row {
    const char16_t *list;
    HRESULT result;
    std::vector<ULONG> bits;
  } rows[] = {
      {u"C0", S_OK, {}},           {u"C0-3", S_OK, {}},        {u"C5-3", S_OK, {}},
      {u"C3-3", S_OK, {2}},        {u"C", S_OK, {}},           {u"C1,x", S_OK, {0}},
      {u"C2,4-5", S_OK, {1, 3, 4}}, {u"C1024", S_OK, {1023}},  {u"C1025", E_FAIL, {99}},
      {u"C4000000000", E_FAIL, {99}}, {u"C1-2000000000", E_FAIL, {99}},
      {u"C1,99999999999999999999", E_FAIL, {99}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(ZEL::String(r.list).ToUtf8());
    const std::u16string text = head + r.list;
    TimeDate start, end;
    // Bit 99 must vanish when a list is read and must still be there when it is refused.
    ZEL::Bitset channels = Set({99});
    // Counting spans the parse alone, so that the strings and checks of the test itself stay out
    // of the tally.
    cliptest::StartCounting();
    const HRESULT hr = ParseSelectionItemText(text.c_str(), &start, &end, &channels);
    const cliptest::Allocations made = cliptest::StopCounting();
    EXPECT_EQ(hr, r.result);
    EXPECT_EQ(Bits(channels), r.bits);
    // The bound has to be checked before the set grows: channel 4000000000 would need about 500 MB
    // of bits, while the permitted 1024 take 128 bytes.
    EXPECT_LT(made.largest, 4096u);
  }
  // The document's channel count raises the bound, never past its ceiling.
  TimeDate start, end;
  ZEL::Bitset channels;
  EXPECT_EQ(ParseSelectionItemText((head + u"C2000").c_str(), &start, &end, &channels, 4000), S_OK);
  // A count of 2^30 is passed, yet channel 70000 is still refused, so a caller cannot lift the
  // ceiling.
  EXPECT_EQ(ParseSelectionItemText((head + u"C1-70000").c_str(), &start, &end, &channels, 1u << 30),
            E_FAIL);

  // Shapes: a data pad item, an empty text, short or bad timestamps; no "C" answers the end
  // timestamp and leaves the set.
  channels = Set({4});
  EXPECT_EQ(ParseSelectionItemText(u"Datapad B3-D10", &start, &end, &channels), E_FAIL);
  EXPECT_EQ(ParseSelectionItemText((head + u"C1Datapad").c_str(), &start, &end, &channels), E_FAIL);
  EXPECT_EQ(ParseSelectionItemText(u"", &start, &end, &channels), E_FAIL);
  // The time of the first timestamp has five digits instead of six.
  EXPECT_EQ(ParseSelectionItemText(u"20240102T03040/20240102T030406+10C1", &start, &end, &channels),
            E_INVALIDARG);
  // Timestamps without a zone are accepted.
  EXPECT_EQ(ParseSelectionItemText(u"20240102T030405/20240102T030406C1", &start, &end, &channels),
            S_OK);
  // A single timestamp is no range, and is reported differently from a text that is no selection
  // item at all.
  EXPECT_EQ(ParseSelectionItemText(u"20240102T030400+10", &start, &end, &channels), E_INVALIDARG);
  channels = Set({4});
  EXPECT_EQ(ParseSelectionItemText(head.c_str(), &start, &end, &channels), S_OK);
  EXPECT_EQ(Bits(channels), (std::vector<ULONG>{4}));
}

TEST(DataPadItems, CellsSheetsAndFailures) {
  // Sheet, rows and columns as the parser returns them. Rows and columns are counted from 0, so
  // B3-D10 is rows 2-9 and columns 1-3, and column ZZ is 26 * 26 + 26 - 1 = 701. Without a sheet
  // in the text the sheet is 0. Failing rows leave the numbers out, as they are not compared.
  struct Row {
    const char16_t *text;
    HRESULT result;
    LONG sheet, firstRow, lastRow, firstColumn, lastColumn;
  } rows[] = {
      {u"DatapadB3-D10", S_OK, 0, 2, 9, 1, 3},
      {u"Datapad sheet2!AA1-AB7", S_OK, 2, 0, 6, 26, 27},
      {u"Datapad of mine sheet12!Z1-ZZ2", S_OK, 12, 0, 1, 25, 701},
      {u"B3-D10", E_FAIL},
      {u"DatapadB3D10", E_FAIL},
      {u"Datapad3-D10", E_FAIL},
      {u"DatapadB-D10", E_FAIL},
      {u"DatapadB0-D10", E_FAIL},
      {u"DatapadB3-D99999999999", E_FAIL},
      {u"DatapadAAAAAAA1-B2", E_FAIL},
      {u"Datapad sheet99999999999!B3-D10", E_FAIL},
      {u"Datapad sheet2B3-D10", E_FAIL},
      {u"20240102T030400+10/20240102T030402+10C1", E_FAIL},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(ZEL::String(r.text).ToUtf8());
    // No row expects -9, so a value the parser forgot to write would show up in the comparison.
    LONG got[5] = {-9, -9, -9, -9, -9};
    EXPECT_EQ(ParseDataPadItemText(r.text, &got[0], &got[1], &got[2], &got[3], &got[4]), r.result);
    if (r.result == S_OK)
      EXPECT_EQ(std::vector<LONG>(got, got + 5),
                (std::vector<LONG>{r.sheet, r.firstRow, r.lastRow, r.firstColumn, r.lastColumn}));
  }
  int count = 0;
  // Counts columns from 1, unlike the parser's results: AA is 26 + 1 = 27 here and 26 there.
  // Reading stops at the first character that is no letter, and count receives the number of
  // letters read.
  EXPECT_EQ(ColumnLettersToNumber(u"AA7", &count), 27);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ColumnLettersToNumber(u"7", &count), 0);
  // Six letters are the most accepted, and the largest such column still fits a LONG. A seventh
  // letter gives -1, while no letters at all give 0.
  EXPECT_EQ(ColumnLettersToNumber(u"ZZZZZZ", &count), 321272406);
  EXPECT_EQ(ColumnLettersToNumber(u"AAAAAAA", &count), -1);
}

// Gives an empty text for a null moniker or a failed call, so a comparison fails instead of
// crashing. The name is allocated by the moniker and belongs to the caller, hence the copy before
// CoTaskMemFree.
std::u16string DisplayName(IMoniker *moniker) {
  CComPtr<IBindCtx> context;
  CreateBindCtx(0, &context.p);
  LPOLESTR name = nullptr;
  if (!moniker || FAILED(moniker->GetDisplayName(context, nullptr, &name)) || !name) return u"";
  std::u16string text(name);
  CoTaskMemFree(name);
  return text;
}

TEST(ItemMonikers, TheSelectionsItemWithTheClipboardsOptionsComposedUnderAFile) {
  CoInitializeEx(nullptr, 0);
  // A reference to the options the whole program shares. They are saved, reset to the defaults so
  // that the item text is predictable, and put back at the end for the tests that follow.
  DataExportOptions &clipboard = DataExportOptions::Clipboard();
  const DataExportOptions saved = clipboard;
  clipboard = DataExportOptions();
  CComPtr<IMoniker> item;
  ASSERT_EQ(MakeSelectionItemMoniker(At(kT, -36000), At(kT + 1, -36000), Set({0, 1}), false, true,
                                     &item.p),
            S_OK);
  // The exclamation mark is the item's delimiter. The codes from R1 to US0 are the default
  // options, and BS1 comes from the true passed as the link flag.
  EXPECT_EQ(DisplayName(item), u"!20240102T030400+10/20240102T030401+10C1-2R1ST1AS1SC1SS1CR0US0BS1");
  CComPtr<IMoniker> file, full, none;
  ASSERT_EQ(CreateFileMoniker(u"/data/run.zel", &file.p), S_OK);
  // The item is passed first and the file second, yet the file stands on the left of the composed
  // name.
  ASSERT_EQ(ComposeMonikers(item, file, &full.p), S_OK);
  EXPECT_EQ(DisplayName(full), u"/data/run.zel" + DisplayName(item));
  // Without a file there is nothing to compose under: the call fails and the result stays null
  // instead of becoming the bare item.
  EXPECT_EQ(ComposeMonikers(item, nullptr, &none.p), E_FAIL);
  EXPECT_EQ(none, nullptr);
  clipboard = saved;
  CoUninitialize();
}

}  // namespace
