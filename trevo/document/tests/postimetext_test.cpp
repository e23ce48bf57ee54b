// The position time text: its "d" and "t=" prefixes, the marker-relative text, the display's
// format for a low byte 0, the date alone and refusals.
#include "trevo/document/postimetext.h"

#include <gtest/gtest.h>

#include <string>

#include "trevo/testing/handler_fixtures.h"

namespace {

using namespace Trevo;

// Block form: block in the low, tick in the high half.
constexpr ULONGLONG At(DWORD block, DWORD tick) { return ULONGLONG(tick) << 32 | block; }

// The base fixture supplies the document, and two records of 1000 ticks each become its blocks 0
// and 1. Several tests lean on that count: block 2 is the first one past the data.
class PosTextTest : public trevotest::DocTest {
 protected:
  // The base SetUp has to run first because it provides the document that the records are added
  // to. The data pointer is borrowed from the document and not released here.
  void SetUp() override {
    DocTest::SetUp();
    trevotest::AddRecords(doc, {trevotest::Ramp(1000), trevotest::Ramp(1000)});
    data = doc->DataInfo();
  }
  // Checks the result code inside, so a caller that expects a refusal passes it as want and still
  // gets the text back for comparison. The defaults are format 1, display 1 and no marker.
  std::u16string Text(ULONGLONG position, DWORD flags, DWORD format = 1, DWORD display = 1,
                      const TMarkerInfo *marker = nullptr, HRESULT want = S_OK) {
    ZEL::String text;
    EXPECT_EQ(FormatPositionTimeText(data, position, flags, format, display, marker, &text), want);
    return text.ToStdWString();
  }
  // The halves are the other way round from At: the block goes in the high half and the tick in
  // the low one. Marker(1, 10) gives 0x10000000A, while At(1, 10) gives 0xA00000001. Despite the
  // parameter's name the number counts blocks, as the test with a record of two blocks shows.
  TMarkerInfo Marker(DWORD record, DWORD tick) {
    TMarkerInfo m{};
    m.position = ULONGLONG(record) << 32 | tick;
    m.valid = 1;
    return m;
  }
  ZELData::TrevoMemData *data = nullptr;
};

// Bit 0x80000000 asks for "t=" and bit 0x1000000 for the time from the marker, which brings the
// "d". Adding 0x40000000 drops the "d" but leaves the text relative. A missing marker, or one with
// valid at 0, gives the plain text without a prefix.
TEST_F(PosTextTest, PrefixesFollowTheFlags) {
  const TMarkerInfo placed = Marker(0, 200);
  TMarkerInfo unplaced = placed;
  unplaced.valid = 0;
  const std::u16string plain = Text(At(1, 500), 0);
  ASSERT_FALSE(plain.empty());
  EXPECT_NE(plain[0], u'd');
  // rfind with start 0 can match only at the beginning, so a result of 0 means the text starts
  // with the prefix.
  EXPECT_NE(plain.rfind(u"t=", 0), 0u);
  struct Case {
    DWORD flags;
    const TMarkerInfo *marker;
    const char16_t *prefix;
    bool relative;
  } cases[] = {
      {0x80000000, nullptr, u"t=", false},
      {0x1000000 | 0x80000000, &placed, u"dt=", true},
      {0x1000000 | 0xC0000000, &placed, u"t=", true},
      {0x1000000, &placed, u"d", true},
      {0x1000000, &unplaced, u"", false},
      {0x1000000, nullptr, u"", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    const std::u16string text = Text(At(1, 500), c.flags, 1, 1, c.marker);
    // An empty prefix matches any text, so for the last two cases the real check is the comparison
    // with the plain text below.
    ASSERT_EQ(text.rfind(c.prefix, 0), 0u) << std::string(text.begin(), text.end());
    if (c.relative) {
      // A text starting "dt=" would also pass the prefix check for "d", so the characters after
      // the "d" are looked at too.
      if (std::u16string(c.prefix) == u"d") {
        EXPECT_NE(text.substr(1, 2), u"t=");
      }
      // The marker is at tick 200 of block 0 and the position at tick 500 of block 1, so the
      // relative time cannot equal the plain one.
      EXPECT_NE(text.substr(std::u16string(c.prefix).size()), plain);
    } else {
      EXPECT_EQ(text.substr(std::u16string(c.prefix).size()), plain);
    }
  }
}

TEST_F(PosTextTest, AMarkerInAnotherBlockOfABlockDisplay) {
  // With display 2 only the marker in the position's own block can be measured from. For that one,
  // tick 510 less tick 10 leaves 500, the same time as tick 500 of block 0 without a marker.
  const TMarkerInfo other = Marker(0, 10), same = Marker(1, 10);
  EXPECT_EQ(Text(At(1, 500), 0x1000000, 1, 2, &other), u"Marker not in block");
  EXPECT_NE(Text(At(1, 500), 0x1000000, 1, 2, &same), u"Marker not in block");
  // Counted from the file's start the blocks do not matter.
  EXPECT_NE(Text(At(1, 500), 0x1000000, 1, 1, &other), u"Marker not in block");
  // The time from the marker, not the time of the position.
  EXPECT_EQ(Text(At(1, 510), 0x1000000, 1, 2, &same), u"d" + Text(At(0, 500), 0, 2, 2));
}

// A record of two blocks: the marker in its first, the position in its second, counted from the
// record's start.
TEST_F(PosTextTest, AMarkerInAnotherBlockOfTheSameRecord) {
  datatesting::RecordingBuilder builder;
  datatesting::ChannelShape layout;
  layout.laterTicks = datatesting::ChannelShape::kLaterAsFirst;
  builder.Channels({layout});
  datatesting::RecordShape record;
  record.channels = {{trevotest::Ramp(500), trevotest::Ramp(500)}};
  builder.Add(std::move(record));
  builder.AddTo(doc->DataInfo());
  // Two blocks come from SetUp and two from the record just added, so the new ones are blocks 2
  // and 3.
  ASSERT_EQ(doc->DataInfo()->BlockCount(), 4u);
  // From tick 100 to the end of the first 500 ticks is 400, and 50 more in the next block make
  // 450, the tick both displays are compared with.
  const TMarkerInfo marker = Marker(2, 100);
  EXPECT_EQ(Text(At(3, 50), 0x1000000, 1, 2, &marker), u"d" + Text(At(0, 450), 0, 2, 2));
  EXPECT_EQ(Text(At(3, 50), 0x1000000, 1, 1, &marker), u"d" + Text(At(0, 450), 0, 2, 2));
}

// Format 0x100 has a low byte of 0, so display 3 stands in for format 3. The right-hand sides name
// the format outright and pass a different display, and the last line proves that formats 1 and 3
// differ, without which the equalities would say nothing.
TEST_F(PosTextTest, ALowByteZeroTakesTheDisplayFormat) {
  EXPECT_EQ(Text(At(1, 500), 0, 0x100, 3), Text(At(1, 500), 0, 3, 1));
  EXPECT_EQ(Text(At(1, 500), 0, 0x100, 1), Text(At(1, 500), 0, 1, 3));
  EXPECT_NE(Text(At(1, 500), 0, 1, 1), Text(At(1, 500), 0, 3, 1));
}

// Blocks 0 and 1 exist, so block 2 is refused at its very first tick and the text stays empty.
// Null data fails with E_FAIL, a null result pointer with E_POINTER.
TEST_F(PosTextTest, APositionPastTheDataFails) {
  EXPECT_EQ(Text(At(2, 0), 0, 1, 1, nullptr, E_FAIL), u"");
  EXPECT_EQ(Text(At(7, 0), 0x80000000, 1, 1, nullptr, E_FAIL), u"");
  ZEL::String text;
  EXPECT_EQ(FormatPositionTimeText(nullptr, 0, 0, 1, 1, nullptr, &text), E_FAIL);
  EXPECT_EQ(FormatPositionTimeText(data, 0, 0, 1, 1, nullptr, nullptr), E_POINTER);
}

// Flag 0x800000 asks for the absolute time and 0x400000 cuts it to the date. The full text has to
// be the date, a space and something more.
TEST_F(PosTextTest, AbsoluteTimesMayShowTheDateAlone) {
  EXPECT_EQ(Text(At(5, 0), 0x800000, 3, 1, nullptr, E_FAIL), u"");
  ASSERT_NE(doc->DataInfo()->BlockAt(0), nullptr);
  doc->DataInfo()->BlockAt(0)->startTime[0] = 3.0e9;
  const std::u16string full = Text(At(0, 5), 0x800000, 3);
  const std::u16string date = Text(At(0, 5), 0x800000 | 0x400000, 3);
  ASSERT_FALSE(date.empty());
  EXPECT_EQ(date.find(u' '), std::u16string::npos);
  EXPECT_EQ(full.rfind(date + u" ", 0), 0u);
  EXPECT_GT(full.size(), date.size() + 1);
}

// The document's slots over the same texts.
TEST_F(PosTextTest, TheDocumentsSlotsAnswerTheTexts) {
  IAutoTrevoDoc *face = doc->DataInfo()->AutoInterface();
  ASSERT_NE(face, nullptr);
  CComPtr<IZELString> text;
  ASSERT_EQ(face->GetPositionText(At(1, 500), 0x80000000, 1, &text.p), S_OK);
  EXPECT_EQ(ZEL::String::FromInterface(text).ToStdWString(), Text(At(1, 500), 0x80000000));
  // Passing &text.p bypasses the smart pointer's own release, so the held string must be let go
  // before the pointer is written again.
  text.Release();
  EXPECT_EQ(face->GetPositionText(At(9, 0), 0, 1, &text.p), E_FAIL);
  EXPECT_EQ(text.p, nullptr);
  EXPECT_EQ(face->GetPositionText(0, 0, 1, nullptr), E_POINTER);

  // A marker placed in the page data, the recording data asked: the marker is elsewhere.
  TMarkerInfo marker = Marker(0, 10);
  marker.kind = {VEKIds::DataSpacePages, 0};
  CComPtr<IRecordData> records;
  ASSERT_EQ(face->GetRecordData(&records.p), S_OK);
  const DataKindRecord pages{VEKIds::DataSpacePages, 0};
  ZEL::String out;
  EXPECT_EQ(FormatPositionTextOfKind(records, 0, 5, 0x1000000, 1, marker, &out), S_OK);
  EXPECT_EQ(out.ToStdWString(), u"Marker not in block");
  VARIANT v{};
  EXPECT_EQ(PositionTimeOfKind(records, 0, 5, 0x1000000, 1, marker, &v), S_OK);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(v.bstrVal), u"Marker not in block");
  // The variant is used again below, so its string is freed here first.
  VariantClear(&v);
  EXPECT_EQ(FormatPositionTextOfKind(nullptr, 0, 5, 0, 1, marker, &out), E_FAIL);
  // The marker in the recording data: the data's own kind decides, not a second word of the
  // kind asked for, which names the same recording data.
  TMarkerInfo inRecording = Marker(0, 10);
  inRecording.kind = {VEKIds::DataSpaceRecords, 0};
  // The slots below take no marker argument, so the marker has to be handed to the face
  // beforehand.
  ASSERT_EQ(face->SetMarkerRecord(&inRecording), S_FALSE);
  const DataKindRecord recording{VEKIds::DataSpaceRecords, 0}, flagged{VEKIds::DataSpaceRecords, 5};
  CComPtr<IZELString> plain, withWord;
  ASSERT_EQ(face->GetPositionTextOfKind(0, &recording, 5, 0x1000000, 1, &plain.p), S_OK);
  ASSERT_EQ(face->GetPositionTextOfKind(0, &flagged, 5, 0x1000000, 1, &withWord.p), S_OK);
  const std::u16string relative = ZEL::String::FromInterface(plain).ToStdWString();
  EXPECT_NE(relative, u"Marker not in block");
  EXPECT_EQ(ZEL::String::FromInterface(withWord).ToStdWString(), relative);
  ASSERT_EQ(face->GetPositionTimeOfKind(0, &flagged, 5, 0x1000000, 1, &v), S_OK);
  // A measurable time comes back as something other than a string; the string form above carried
  // the message.
  EXPECT_NE(v.vt, VT_BSTR);
  VariantClear(&v);
  inRecording.valid = 0;
  face->SetMarkerRecord(&inRecording);
  // The page data is not there: the slots fail.
  EXPECT_EQ(face->GetPositionTextOfKind(0, &pages, 5, 0x1000000, 1, &text.p), E_FAIL);
  // The null result pointer is answered before the absent page data, hence E_POINTER and not
  // E_FAIL.
  EXPECT_EQ(face->GetPositionTimeOfKind(0, &pages, 5, 0, 1, nullptr), E_POINTER);
  EXPECT_EQ(face->GetPositionTimeOfKind(0, &pages, 5, 0, 1, &v), E_FAIL);
}

}  // namespace
