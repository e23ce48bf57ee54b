// The text of copied data over small recordings: rows, cells, block headers, annotations and
// the renderer's block.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/comments/comment.h"
#include "data/comments/eventdatacomment.h"
#include "data/recording/blockposition.h"
#include "data/recording/mergediter.h"
#include "data/testing/event_channel_fixture.h"
#include "framework/classobject.h"
#include "framework/vekcore.h"
#include "platform/com/objbase.h"
#include "platform/kernel/memory.h"
#include "printing/clipboard/selecteddata.h"
#include "printing/clipboard/tests/recordings.h"
#include "printing/clipboard/tests/testapp.h"
#include "printing/clipboard/textexportwriter.h"
#include "utility/text/stringstream.h"
#include "utility/text/widestream.h"

namespace {

using namespace cliptest;
using Trevo::DataExportOptions;
using Trevo::TextExportWriter;

// The record is widened before the shift, since shifting a 32-bit value by 32 is undefined. At(1,
// 2) is 0x100000002. As the end of a range, the position itself is not exported.
constexpr ULONGLONG At(DWORD record, DWORD tick) { return ULONGLONG(record) << 32 | tick; }

// Indexes count from 0, while the notes and messages in the tests below count channels from 1: {0,
// 2} is channels 1 and 3.
ZEL::Bitset Channels(std::initializer_list<ULONG> list) {
  ZEL::Bitset set;
  for (ULONG c : list) set.SetBit(c, true);
  return set;
}

// Every switch off but those a case turns on.
DataExportOptions Plain(const ZEL::Bitset &channels) {
  // The remaining options, such as the downsampling factor and the clipping of values, keep their
  // defaults.
  DataExportOptions options;
  options.channels = channels;
  options.timeColumn = options.alwaysSeconds = options.commentsColumn = options.eventMarkers =
      options.blockHeader = false;
  return options;
}

// Runs the writer the way a caller must: ask Done, then write one line, until it is done. The
// guard ends the loop after 100000 lines, so a writer that never finishes gives a failed
// comparison and not a hanging test. The default time flags of 2 count the time from the start of
// each record.
std::u16string Write(IRecordData *data, ULONGLONG start, ULONGLONG end,
                     const DataExportOptions &options, DWORD timeFlags = 2) {
  TextExportWriter writer(data, start, end, options, timeFlags);
  ZEL::OStringStream out;
  for (int guard = 0; !writer.Done() && guard < 100000; ++guard) writer.WriteLine(out);
  return out.str().ToStdWString();
}

// Splits at CR LF and keeps blank lines as empty strings. Text after the last CR LF is reported as
// a failure and is not part of the result.
std::vector<std::u16string> Lines(const std::u16string &text) {
  std::vector<std::u16string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find(u"\r\n", from)) != std::u16string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  EXPECT_EQ(from, text.size()) << "every line ends with CR LF";
  return lines;
}

// A line with n tabs gives n + 1 cells, so an empty line is one empty cell and a trailing tab
// gives an empty last cell.
std::vector<std::u16string> Cells(const std::u16string &line) {
  std::vector<std::u16string> cells;
  size_t from = 0;
  for (size_t at; (at = line.find(u'\t', from)) != std::u16string::npos; from = at + 1)
    cells.push_back(line.substr(from, at - from));
  cells.push_back(line.substr(from));
  return cells;
}

// Record data whose channel 1 has a user conversion (volts shown as newtons, 1 decimal).
class ConvertedData final : public ZELData::TrevoMemData {
 public:
  // The base scale turns 32000 units into 10 V, and the user scale doubles that: the 10 V range
  // becomes 20.0 N, and a sample of 1 becomes 0.000625 N instead of 0.0003125 V.
  ConvertedData() {
    UnitScaleInfo base{10.0 / 32000.0, 0.0, 32767.0f, -32767.0f, 4, 1, 0};
    UserScaleInfo user{2.0, 0.0, 1, 1, 0, -1};
    UnitConvHandle::Bind(m_units, base, u"V", &user, u"N");
  }
  STDMETHODIMP GetUnitsConversion(DWORD kind, DWORD record, DWORD channel,
                                  UnitConvRep **conversion) override {
    // The other channels keep the conversion of the base class, so one recording has a converted
    // and an unconverted channel side by side.
    if (channel != 1) return TrevoMemData::GetUnitsConversion(kind, record, channel, conversion);
    void *rep = nullptr;
    m_units->QueryInterface(IID_UnitConvRepIdentity, &rep);
    // Counts the reference that goes to the caller; the member keeps its own for as long as the
    // data lives.
    m_units->AddRef();
    *conversion = static_cast<UnitConvRep *>(rep);
    return S_OK;
  }
  UnitConvHandle m_units;
};

TEST(TextExport, RowsOfTheChosenChannelsWithTheTimeAndEmptyCellsWithoutData) {
  CComPtr<ZELData::TrevoMemData> data;
  // The third channel starts at 3200, which is 3200 * 10 / 32000 = 1 V. Its next sample is
  // 1.0003125 V, written with seven significant digits as 1.000312.
  data.Attach(MakeData({{{Ramp(3), Ramp(3, 100.0f), Ramp(3, 3200.0f)}}}));
  DataExportOptions options = Plain(Channels({0, 2}));
  options.timeColumn = true;
  EXPECT_EQ(Write(data, At(0, 0), At(0, 3), options),
            u"0\t0\t1\r\n"
            u"0.001\t0.0003125\t1.000312\r\n"
            u"0.002\t0.000625\t1.000625\r\n")
      << "time, channel 1, channel 3";

  // Channel 2 has no data in the second record: its cells stay empty there.
  data.Attach(MakeData({{{Ramp(2), Ramp(2)}}, {{Ramp(2, 32.0f)}}}));
  // The tab before an empty cell is still written, so the columns line up across records. In
  // record 1 a sample of 32 gives 0.01 and the second cell is blank.
  EXPECT_EQ(Write(data, At(0, 0), At(1, 2), Plain(Channels({0, 1}))),
            u"0\t0\r\n0.0003125\t0.0003125\r\n0.01\t\r\n0.0103125\t\r\n");
  // No chosen channel has data: the record is one row.
  EXPECT_EQ(Write(data, At(1, 0), At(1, 2), Plain(Channels({1}))), u"\r\n");
}

TEST(TextExport, DownsampledRowsAndTheirInterval) {
  CComPtr<ZELData::TrevoMemData> data;
  data.Attach(MakeData({{{Ramp(25)}}}));
  DataExportOptions options = Plain(Channels({0}));
  options.timeColumn = options.blockHeader = true;
  // The 25 ticks give rows at ticks 0, 10 and 20; the last step is incomplete and still gets its
  // row.
  options.downsampleFactor = 10;
  const std::vector<std::u16string> lines = Lines(Write(data, At(0, 0), At(0, 25), options));
  ASSERT_EQ(lines.size(), 6u + 3u) << "six header lines, a row a step of ten ticks";
  // The header gives the interval between the rows, ten ticks of 0.001 s, and not that of the
  // recording.
  EXPECT_EQ(lines[0], u"Interval=\t0.01 s");
  EXPECT_EQ(Cells(lines[6]), (std::vector<std::u16string>{u"0", u"0"}));
  // The value is the sample at the step's first tick: 10 * 10 / 32000 = 0.003125. A mean over the
  // ten ticks would differ.
  EXPECT_EQ(Cells(lines[7]), (std::vector<std::u16string>{u"0.01", u"0.003125"}));
  EXPECT_EQ(Cells(lines[8]), (std::vector<std::u16string>{u"0.02", u"0.00625"}));
}

TEST(TextExport, BlockHeadersOfSixLinesOrNineWithAConversion) {
  CComPtr<ConvertedData> data;
  data.Attach(new ConvertedData);
  AddRecords(data, {{{Ramp(2), Ramp(2)}, {1, 1000}, 1704067200.0}});
  // The raw pointer is there for the calls; the smart pointer below takes over its one reference
  // and frees the data.
  ZELData::TrevoMemData *plain = MakeData({{{Ramp(2)}, {1, 1000}, 1704067200.0}});
  CComPtr<ZELData::TrevoMemData> held;
  held.Attach(plain);
  DataExportOptions options = Plain(Channels({0}));
  options.blockHeader = true;
  std::vector<std::u16string> lines = Lines(Write(plain, At(0, 0), At(0, 2), options, 3));
  // Six header lines, then a row for each of the two ticks.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], u"Interval=\t0.001 s");
  // 1 January 2024, 00:00 is day 45292 from 30 December 1899.
  EXPECT_EQ(Cells(lines[1])[0], u"ExcelDateTime=");
  // The start time is 1704067200 s after 1 January 1970, which is 19723 days. That date is itself
  // day 25569, and the sum is 45292.
  EXPECT_EQ(Cells(lines[1])[1], u"4.5292000000000000e+04");
  EXPECT_EQ(lines[2], u"TimeFormat=\tTimeOfDay");
  EXPECT_EQ(lines[3], u"DateFormat=\t");
  EXPECT_EQ(Cells(lines[4])[0], u"ChannelTitle=");
  EXPECT_EQ(lines[5], u"Range=\t10.000 V");

  options.channels = Channels({0, 1});
  lines = Lines(Write(data, At(0, 0), At(0, 2), options, 1));
  // Nine header lines and two rows. One converted channel is enough to add the unit, top and
  // bottom lines for the whole record; a channel without a conversion has "*" in them.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[2], u"TimeFormat=\tStartOfFile");
  EXPECT_EQ(lines[6], u"UnitName=\t*\tN");
  EXPECT_EQ(lines[7], u"TopValue=\t*\t20.0");
  EXPECT_EQ(lines[8], u"BottomValue=\t*\t-20.0");
  // Both channels hold the sample 1 at this tick. The second cell is twice the first because it is
  // in newtons.
  EXPECT_EQ(Cells(lines[10]), (std::vector<std::u16string>{u"0.0003125", u"0.000625"}));
}

TEST(TextExport, TheTimeOriginNames) {
  const struct {
    DWORD flags;
    std::u16string text;
  } cases[] = {{0, u"UnknownOrigin"},
               {1, u"StartOfFile"},
               {2, u"StartOfBlock"},
               {3, u"TimeOfDay"},
               {7, u"UnknownOrigin"},
               {3 | 0x40000000, u"TimeOfDay(UT)"},
               {1 | 0x40000000, u"StartOfFile(UT)"}};
  // The high flag adds "(UT)" to whatever name the rest selects. The case of 7 shows that the
  // origin is not cut down to its low two bits, which would make it 3, TimeOfDay.
  for (const auto &c : cases) {
    ZEL::OStringStream out;
    Trevo::WriteTimeOrigin(out, c.flags);
    EXPECT_EQ(out.str().ToStdWString(), c.text) << c.flags;
  }
}

TEST(TextExport, ValuesAtTheInputLimitClippedOrNaNAndGapsNaN) {
  CComPtr<ZELData::TrevoMemData> data;
  // A sample exactly at the upper limit, a gap, and a sample below the lower limit.
  data.Attach(MakeData({{{{32767.0f, NAN, -40000.0f}}}}));
  DataExportOptions options = Plain(Channels({0}));
  // Reaching the limit is enough to count as out of range: 32767 is not exported as a value unless
  // clipping is on.
  EXPECT_EQ(Write(data, At(0, 0), At(0, 3), options), u"NaN\r\nNaN\r\nNaN\r\n");
  options.clipValues = true;
  // With clipping, -40000 is held at -32767, and -32767 * 10 / 32000 is written as -10.23969. The
  // gap stays NaN: there is no value to clip.
  EXPECT_EQ(Write(data, At(0, 0), At(0, 3), options), u"10.23969\r\nNaN\r\n-10.23969\r\n");
}

TEST(TextExport, CommentsAfterTheCellsByRecordThenTickOnce) {
  CComPtr<ZELData::TrevoMemData> data;
  data.Attach(MakeData({{{Ramp(3), Ramp(3), Ramp(3), Ramp(3)}}, {{Ramp(2), Ramp(2)}}}));
  // A channel of -1 puts the comment on all channels. The position is a local variable because
  // NewComment takes its address.
  auto comment = [&](const char16_t *text, LONG channel, DWORD record, LONG tick) {
    ULONGLONG at = ZELData::BlockPos(record, tick);
    return data->NewComment(ZEL::String(text), channel, &at, 0,
                            CommentFlags::kOrdinary | CommentFlags::kNumbered | 0x10000000);
  };
  ASSERT_TRUE(comment(u"all", -1, 0, 1));
  ASSERT_TRUE(comment(u"fourth", 3, 0, 1));
  ASSERT_TRUE(comment(u"second", 2, 0, 2));  // not exported
  ASSERT_TRUE(comment(u"next", -1, 1, 0));
  // Index 2 is left out, which drops the comment "second" and makes index 3 the third column.
  // Comments name the column of the export and not the channel of the recording.
  DataExportOptions options = Plain(Channels({0, 1, 3}));
  options.commentsColumn = options.eventMarkers = true;
  const std::vector<std::u16string> lines = Lines(Write(data, At(0, 0), At(1, 2), options));
  ASSERT_EQ(lines.size(), 5u);
  const std::u16string row = u"0.0003125\t0.0003125\t0.0003125";
  // One tab comes before the first comment. Each comment is then "#", a column number or "*" for
  // all channels, its text and a space.
  EXPECT_EQ(lines[1], row + u"\t#* all #3 fourth ") << "once each, channel 4 as column 3";
  EXPECT_EQ(lines[2], u"0.000625\t0.000625\t0.000625");
  // The later record's comment at tick 0 belongs to that record's first row.
  EXPECT_EQ(lines[3], u"0\t0\t\t#* next ");
}

// Ties the events to their texts: the event lists carry it as their tag, and the class that makes
// the describer is registered under it.
constexpr DWORD kBurstClass = 0x7E570011;

// Names every event of its class "Burst".
class BurstDescriber final : public qv::RefCounted<ATL::CComMultiThreadModelNoCS,
                                                   qv::DeleteAtZero<0>, IEventDataDescriber> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IEventDataDescriber>(this, iid, out);
  }
  STDMETHODIMP GetEventColour(DWORD, const void *, COLORREF *colour) override {
    *colour = 0;
    return S_OK;
  }
  STDMETHODIMP GetEventText(DWORD, IRecordData *, LONG, const void *, double,
                            IZELString **text) override {
    ZEL::String(u"Burst").GetInterface(text);
    return S_OK;
  }
};

class BurstClass final : public VEKClassObjectBase<IGenericClassObject> {
 public:
  BurstClass() : VEKClassObjectBase(nullptr, "Burst describer", kBurstClass) {}
  STDMETHODIMP CreateInstance(IUnknown *, REFIID iid, void **object) override {
    // The local pointer holds a reference during the query. If the interface is not supported, the
    // describer is freed on return; otherwise the caller's reference keeps it alive.
    CComPtr<IUnknown> made = static_cast<IEventDataDescriber *>(new BurstDescriber);
    return made->QueryInterface(iid, object);
  }
};

// Channels 1 and 2 carry events, each through a virtual channel of its own.
class EventData final : public ZELData::TrevoMemData {
 public:
  // Indexed by the low 32 bits of a virtual channel's id. AddEvents checks that each new id
  // matches the next free place.
  std::vector<CComPtr<recordtest::TestEventChannel>> eventChannels;
  DWORD virtualKind = 0;

  // Gives a channel events at the ticks by creating a virtual channel and mapping the real one to
  // it. It returns void because the fatal assertions inside need that.
  void AddEvents(DWORD channel, std::initializer_list<LONG> ticks) {
    auto list = std::make_shared<eventtest::EventList>();
    list->tag = kBurstClass;
    for (LONG t : ticks) list->Add(t, 1.0);
    ULONGLONG id = 0;
    IZELString *name = nullptr;
    ASSERT_EQ(AddVirtualChannel(0, 0, nullptr, &name, &id), S_OK);
    if (name) name->Release();
    // The id holds the kind in its high half and the index in its low half. GetRecordChannel uses
    // both to recognise the virtual channels.
    virtualKind = DWORD(id >> 32);
    ASSERT_EQ(DWORD(id), eventChannels.size());
    eventChannels.emplace_back(new recordtest::TestEventChannel(list, 1000));
    const VChanMapping mapping{id, MergedEventCommentIter::kEventMapping, 0};
    ASSERT_EQ(AddChannelMapping(ULONGLONG(0xC0000000) << 32 | channel, &mapping), S_OK);
  }
  STDMETHODIMP GetRecordChannel(DWORD kind, DWORD record, DWORD channel,
                                IZELRecordChannel **out) override {
    // Requests for the virtual channels are answered from the list whatever the record is, so the
    // same events appear in each record. Everything else goes to the base class.
    if (kind != virtualKind || channel >= eventChannels.size())
      return TrevoMemData::GetRecordChannel(kind, record, channel, out);
    *out = static_cast<IZELRecordChannel *>(
        static_cast<ZELData::RecordChannelBase *>(eventChannels[channel]));
    (*out)->AddRef();
    return S_OK;
  }
};

TEST(TextExport, EventMarkersMergeTheEventsOfEventChannelsWithTheComments) {
  // Static, so that it outlives the test: its address is handed to the registry, and nothing here
  // takes it back.
  static BurstClass burstClass;
  VEK::LoadFramework();
  if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  ASSERT_NE(registry, nullptr) << "no core library beside the test program";
  // Has to come before the first Write, which needs the describer for the event texts.
  registry->RegisterClassObject(&burstClass);

  CComPtr<EventData> data;
  data.Attach(new EventData);
  AddRecords(data, {{{Ramp(4), Ramp(4), Ramp(4)}}, {{Ramp(2), Ramp(2), Ramp(2)}}});
  // The ticks hold for both records. Record 1 has just ticks 0 and 1, so the event at tick 2 shows
  // up in record 0 alone.
  data->AddEvents(2, {1, 2});  // channel 3: exported as column 2
  data->AddEvents(1, {1});     // channel 2: not exported
  ULONGLONG at = ZELData::BlockPos(0, 1);
  ASSERT_TRUE(data->NewComment(ZEL::String(u"note"), -1, &at, 0, CommentFlags::kOrdinary));
  DataExportOptions options = Plain(Channels({0, 2}));
  options.eventMarkers = true;
  // The events of channel 3 in both records, after the comment at the same tick.
  const std::u16string row0 = u"0\t0", row1 = u"0.0003125\t0.0003125", row2 = u"0.000625\t0.000625",
                       row3 = u"0.0009375\t0.0009375";
  // Row 1 of record 0 has the comment and then the event, separated by the space that ends each
  // entry. The event of channel 2 at the same tick is missing because that channel is not
  // exported.
  EXPECT_EQ(Lines(Write(data, At(0, 0), At(1, 2), options)),
            (std::vector<std::u16string>{row0, row1 + u"\t#* note #2 Burst ", row2 + u"\t#2 Burst ",
                                         row3, row0, row1 + u"\t#2 Burst "}));
  // Events before the range's start are left out; the comment column alone takes no events
  // and no unflagged comment.
  EXPECT_EQ(Lines(Write(data, At(0, 2), At(0, 4), options)),
            (std::vector<std::u16string>{row2 + u"\t#2 Burst ", row3}));
  options.eventMarkers = false;
  options.commentsColumn = true;
  EXPECT_EQ(Lines(Write(data, At(0, 0), At(0, 4), options)),
            (std::vector<std::u16string>{row0, row1, row2, row3}));
}

TEST(TextExport, TheTextReadsBackAsTabSeparatedCells) {
  CComPtr<ZELData::TrevoMemData> data;
  data.Attach(MakeData({{{Ramp(40), Ramp(40, -20.0f)}}, {{Ramp(5), Ramp(5)}}}));
  DataExportOptions options = Plain(Channels({0, 1}));
  options.timeColumn = options.blockHeader = true;
  const std::vector<std::u16string> lines = Lines(Write(data, At(0, 0), At(1, 5), options));
  // Each record has its own six header lines, followed by its 40 or 5 rows.
  ASSERT_EQ(lines.size(), 6u + 40u + 6u + 5u);
  for (size_t i = 0; i < 40; ++i) {
    const std::vector<std::u16string> cells = Cells(lines[6 + i]);
    ASSERT_EQ(cells.size(), 3u) << i;
    // The time has to read back as the same double, give or take rounding in the last places.
    EXPECT_DOUBLE_EQ(std::stod(ZEL::String::FromStdWString(cells[0]).ToUtf8()), i * 0.001);
    // The third cell is the second channel, whose ramp starts at -20: the first row reads -20 * 10
    // / 32000 = -0.00625. The tolerance covers the limited number of digits in the text.
    EXPECT_NEAR(std::stod(ZEL::String::FromStdWString(cells[2]).ToUtf8()),
                (double(i) - 20.0) * 10.0 / 32000.0, 1e-9);
  }
  EXPECT_EQ(Cells(lines[46])[0], u"Interval=") << "the next record starts with its header";
}

}  // namespace
