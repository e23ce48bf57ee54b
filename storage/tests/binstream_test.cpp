// Plain binary streams: typed values, counted strings, the format-version word and the
// sticky error state.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "storage/binstream.h"
#include "storage/testing/persist_fixtures.h"
#include "utility/xzel.h"

using bstest::Bytes;
using ZEL::BinIStream;
using ZEL::BinOStream;
using ZEL::String;

namespace {

// Runs plain binary streams over memory buffers and compares the bytes with strings built by hand.
// Most round trips write through a BinOStream, copy the result into a second buffer and read that
// with a BinIStream, so reading starts at byte 0. Errors show in two ways: a malformed string
// count throws an XZEL, which CodeOf turns into a code, while missing data sets a state that makes
// later reads fail as well. The buffers are locals that the streams only point to, so each is
// declared before its stream.
std::stringbuf Buf(const std::string &bytes = {}) {
  return std::stringbuf(bytes, std::ios::in | std::ios::out | std::ios::binary);
}

// Gives S_OK when nothing is thrown. Exceptions other than XZEL pass through and fail the test.
HRESULT CodeOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const XZEL &e) {
    return e.GetCode();
  }
  return S_OK;
}

TEST(BinStream, TypedValuesAreLittleEndianWithoutPadding) {
  auto buf = Buf();
  BinOStream out(&buf, false);
  out.WriteByte(0xAB);
  out.WriteShort(0x1234);
  out.WriteLong(0x89ABCDEF);
  out.WriteFloat(1.5f);
  out.WriteDouble(-2.25);
  out.WriteInt64(-2);
  out.WriteBytes("xyz", 3);
  // A null pointer is allowed with a count of 0 and must not disturb the status.
  out.WriteBytes(nullptr, 0);
  // One check covers all the writes above, because an error would have stuck.
  ASSERT_EQ(out.GetStatus(), S_OK);
  DWORD position = 0;
  EXPECT_EQ(out.GetPosition(&position), S_OK);
  // 30 bytes; padding for alignment anywhere would make it larger.
  EXPECT_EQ(position, 1u + 2 + 4 + 4 + 8 + 8 + 3);

  std::string expected = Bytes().u8(0xAB).u16(0x1234).u32(0x89ABCDEF).u32(0x3FC00000).s;
  // -2.25 is 0xC002000000000000, stored low byte first. The explicit length is needed because the
  // text starts with NULs.
  expected += std::string("\x00\x00\x00\x00\x00\x00\x02\xC0", 8);
  expected += std::string(8, '\xFF');
  // -2 is FF in every byte but the lowest, which is FE and comes first of the eight.
  expected[expected.size() - 8] = '\xFE';
  expected += "xyz";
  EXPECT_EQ(buf.str(), expected);

  auto in = Buf(buf.str());
  BinIStream reader(&in);
  BYTE b = 0;
  WORD w = 0;
  DWORD d = 0;
  float f = 0;
  double g = 0;
  LONGLONG q = 0;
  char raw[3];
  reader.ReadByte(&b);
  reader.ReadShort(&w);
  reader.ReadLong(&d);
  reader.ReadFloat(&f);
  reader.ReadDouble(&g);
  reader.ReadInt64(&q);
  reader.ReadBytes(raw, 3);
  EXPECT_EQ(reader.GetStatus(), S_OK);
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(d, 0x89ABCDEFu);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(g, -2.25);
  EXPECT_EQ(q, -2);
  EXPECT_EQ(std::string(raw, 3), "xyz");
  // At the end the byte delivered is 0xFF and the stream fails from then on.
  EXPECT_EQ(reader.ReadByte(&b), E_FAIL);
  EXPECT_EQ(b, 0xFF);
}

TEST(BinStream, ShortReadIsStickyAndOnlyAValueLeavesTheStream) {
  // Six bytes: one whole long and half of another.
  auto in = Buf(Bytes().u32(7).u16(1).s);
  BinIStream reader(&in);
  DWORD d = 0;
  EXPECT_EQ(reader.ReadLong(&d), S_OK);
  EXPECT_EQ(reader.ReadLong(&d), E_FAIL);  // two bytes left
  EXPECT_EQ(reader.State(), ZEL::BinStream::kShort);
  BYTE b = 0;
  EXPECT_EQ(reader.ReadByte(&b), E_FAIL);  // would fit, still fails
  // Once the stream has failed, GetByte gives 0 without reading. The -1 further down comes only
  // from the call that itself meets the end of the data.
  EXPECT_EQ(reader.GetByte(), 0);
  EXPECT_EQ(reader.GetLong(), 0u);

  auto empty = Buf();
  BinIStream atEnd(&empty);
  EXPECT_EQ(atEnd.GetByte(), -1);
  EXPECT_EQ(atEnd.State(), ZEL::BinStream::kShort);
}

TEST(BinStream, NoBufferMeansStateFourAndNothingTransfers) {
  BinOStream out(nullptr, false);
  // A missing buffer has a state of its own, distinct from the kShort of data that ran out.
  EXPECT_EQ(out.State(), ZEL::BinStream::kBad);
  EXPECT_EQ(out.WriteLong(1), E_FAIL);
  EXPECT_EQ(out.GetStatus(), E_FAIL);
  EXPECT_EQ(out.Close(), E_FAIL);
  BinIStream in(nullptr);
  DWORD d = 0;
  EXPECT_EQ(in.ReadLong(&d), E_FAIL);
  CComPtr<IZELString> s;
  EXPECT_EQ(in.ReadString(&s), E_FAIL);
}

TEST(BinStream, CountedStringsHaveTheirExactForm) {
  // The count includes the NUL and the check word is its negative: "" gives 1 and 0xFFFFFFFF,
  // "abc" gives 4 and 0xFFFFFFFC.
  struct Case {
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {u"", Bytes().u32(0x80000001).u32(1).u32(0xFFFFFFFF).u16(0).s},
      {u"abc", Bytes().u32(0x80000001).u32(4).u32(0xFFFFFFFC).u16('a').u16('b').u16('c').u16(0).s},
      {u"\u00e9\u4e2d", Bytes().str(u"\u00e9\u4e2d").s},
  };
  for (const auto &c : cases) {
    auto buf = Buf();
    BinOStream out(&buf, false);
    out.WriteString(String::FromStdWString(c.text));
    EXPECT_EQ(buf.str(), c.bytes);
    auto in = Buf(buf.str());
    BinIStream reader(&in);
    String back;
    reader.ReadString(back);
    EXPECT_EQ(reader.State(), 0u);
    EXPECT_EQ(back.ToStdWString(), c.text);
  }
  // Through the interface, with a null string written as the empty one.
  auto buf = Buf();
  BinOStream out(&buf, false);
  // The cast selects the overload for interface pointers.
  EXPECT_EQ(out.WriteString(static_cast<IZELString *>(nullptr)), S_OK);
  EXPECT_EQ(buf.str(), cases[0].bytes);
  auto in = Buf(cases[1].bytes);
  BinIStream reader(&in);
  CComPtr<IZELString> s;
  ASSERT_EQ(reader.ReadString(&s), S_OK);
  EXPECT_EQ(String::FromInterface(s).ToStdWString(), u"abc");
}

TEST(BinStream, CountedStringReaderHandlesStoredFormsAndBadCounts) {
  // Stored without its NUL: the NUL is added.
  {
    // The count of 2 covers just the letters. The 99 behind them shows that the reader does not
    // take the next unit for a NUL.
    auto in = Buf(Bytes().u32(0x80000001).u32(2).u32(0u - 2).u16('h').u16('i').u32(99).s);
    BinIStream reader(&in);
    String s;
    reader.ReadString(s);
    EXPECT_EQ(s.ToStdWString(), u"hi");
    EXPECT_EQ(reader.GetLong(), 99u);
  }
  // 8-bit text behind a marker without the top bit.
  {
    // Here the count is in single bytes, so three bytes follow the check word.
    auto in = Buf(Bytes().u32(0x00000001).u32(3).u32(0u - 3).u8('a').u8('b').u8('c').s);
    BinIStream reader(&in);
    String s;
    reader.ReadString(s);
    EXPECT_EQ(s.ToStdWString(), u"abc");
  }
  // A check word that does not match throws before any text is read.
  {
    // 4 + 0xFFFFFFFB is 0xFFFFFFFF and not 0, so the check fails.
    auto in = Buf(Bytes().u32(0x80000001).u32(4).u32(0xFFFFFFFB).u16('a').s);
    BinIStream reader(&in);
    String s;
    EXPECT_EQ(CodeOf([&] { reader.ReadString(s); }), ZEL::kErrBadCount);
    // Marker, count and check word have been consumed, 3 * 4 bytes, and none of the text.
    EXPECT_EQ(reader.Tell(), 12);
  }
  // A count the stream cannot hold sets the error state instead of allocating for it.
  for (DWORD n : {0x7FFFFFFFu, 0xFFFFFFFFu, 1000000u}) {
    // The check words are right, so only the length of the data can stop the read: four bytes of
    // text remain. At two bytes a unit, 0xFFFFFFFF would also overflow a 32-bit size.
    auto in = Buf(Bytes().u32(0x80000001).u32(n).u32(0u - n).u16('a').u16('b').s);
    BinIStream reader(&in);
    String s;
    reader.ReadString(s);
    EXPECT_EQ(reader.State(), ZEL::BinStream::kShort) << n;
    EXPECT_TRUE(s.IsEmpty());
  }
}

TEST(BinStream, OldStringFormUpToSixtyFourThousandBytes) {
  std::string text(64000, 'x');
  auto in = Buf(Bytes().u32(64000).s + text);
  BinIStream reader(&in);
  // At version 9 a string is a bare byte count followed by 8-bit text, with no marker or check
  // word.
  reader.SetFormatVersion(9);
  String s;
  reader.ReadString(s);
  EXPECT_EQ(reader.State(), 0u);
  EXPECT_EQ(s.length(), 64000u);

  // All 64001 bytes are present, so the refusal comes from the limit and not from missing data.
  auto tooLong = Buf(Bytes().u32(64001).s + text + "x");
  BinIStream bad(&tooLong);
  bad.SetFormatVersion(9);
  EXPECT_EQ(CodeOf([&] { bad.ReadString(s); }), ZEL::kErrBadCount);
}

TEST(BinStream, FormatVersionWord) {
  {
    auto in = Buf(Bytes().u32(0x5515AAAA).u32(5).s);
    BinIStream reader(&in);
    reader.ReadFormatVersion();
    EXPECT_EQ(reader.FormatVersion(), 21u);
    // The recognised word was consumed, so the 5 comes next.
    EXPECT_EQ(reader.GetLong(), 5u);
  }
  {
    auto in = Buf(Bytes().u32(0x12345678).s);
    BinIStream reader(&in);
    reader.ReadFormatVersion();
    DWORD v = 0;
    reader.GetFormatVersion(&v);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(reader.GetLong(), 0x12345678u);  // read again from the first byte
  }
  {
    auto in = Buf();
    BinIStream reader(&in);
    // With no word to read the version falls back to 1, but the attempt leaves the stream failed,
    // which is why the second call gives 0.
    reader.ReadFormatVersion();
    EXPECT_EQ(reader.FormatVersion(), 1u);
    reader.ReadFormatVersion();  // the stream has failed now
    EXPECT_EQ(reader.FormatVersion(), 0u);
  }
}

TEST(BinStream, PositionsBeyondFourGigabytesAreRefused) {
  bstest::FarBuf buf;
  BinOStream out(&buf, false);
  out.WriteLong(1);
  DWORD position = 123;
  // The position is 0x140000004; cut to 32 bits it would pass for 0x40000004. The refusal also
  // sets the error state.
  EXPECT_EQ(out.GetPosition(&position), E_FAIL);
  EXPECT_EQ(out.State(), ZEL::BinStream::kShort);
  EXPECT_EQ(out.Tell(), bstest::FarBuf::kBase + 4);  // the full position is still there
}

// A buffer that hands out one byte at a time, so that no value or text is in its window.
class TrickleBuf : public std::streambuf {
 public:
  explicit TrickleBuf(std::string bytes) : m_bytes(std::move(bytes)) {
    // With an empty window the very first read already has to call underflow.
    setg(nullptr, nullptr, nullptr);
  }

 protected:
  int_type underflow() override {
    if (m_next >= m_bytes.size()) return traits_type::eof();
    // Each call opens a window on just the next byte, inside m_bytes, so that string must not
    // change while the buffer is in use.
    char *p = m_bytes.data() + m_next++;
    setg(p, p, p + 1);
    // to_int_type keeps a data byte of 0xFF distinct from eof.
    return traits_type::to_int_type(*p);
  }

 private:
  std::string m_bytes;
  size_t m_next = 0;
};

// Values and counted texts read the same whether the buffer's window holds them or not.
TEST(BinStream, ReadsAgreeInsideAndOutsideTheBufferWindow) {
  struct Case {
    const char *what;
    DWORD version;
    std::string bytes;
    std::u16string text;
  };
  const std::string longNarrow(300, 'n');
  std::string longWide;
  // 80,000 bytes of units running from 0x4E00 to 0x4FF3 and repeating every 500, so a piece lost,
  // doubled or shifted by a byte would show in the comparison.
  for (int i = 0; i < 40000; ++i) longWide += Bytes().u16(WORD(0x4E00 + i % 500)).s;
  // At most one NUL is dropped, and only at the end: the four units a, NUL, b, NUL give a text of
  // length 3. A count of 0 and a count of 1 with a lone NUL both give the empty text.
  const std::vector<Case> cases = {
      {"wide with its NUL", 21, Bytes().str(u"h\u00e9llo").s, u"h\u00e9llo"},
      {"wide without a NUL", 21, Bytes().u32(0x80000001).u32(2).u32(0u - 2).u16('o').u16('k').s,
       u"ok"},
      {"wide with an inner NUL", 21,
       Bytes().u32(0x80000001).u32(4).u32(0u - 4).u16('a').u16(0).u16('b').u16(0).s,
       std::u16string(u"a\0b", 3)},
      {"wide, only a NUL", 21, Bytes().u32(0x80000001).u32(1).u32(0u - 1).u16(0).s, u""},
      {"empty count", 21, Bytes().u32(0x80000001).u32(0).u32(0).s, u""},
      {"wide, longer than a read piece", 21,
       Bytes().u32(0x80000001).u32(40000).u32(0u - 40000).s + longWide,
       [&] {
         std::u16string t;
         for (int i = 0; i < 40000; ++i) t += char16_t(0x4E00 + i % 500);
         return t;
       }()},
      {"8-bit behind a marker", 21, Bytes().u32(1).u32(3).u32(0u - 3).u8('a').u8('b').u8('c').s,
       u"abc"},
      {"old 8-bit form", 9, Bytes().u32(3).u8('x').u8('y').u8('z').s, u"xyz"},
      {"old 8-bit form, long", 9, Bytes().u32(300).s + longNarrow, std::u16string(300, u'n')},
  };
  // These 15 bytes follow every text and show that the reader stopped exactly at its end. The
  // 64-bit value is stored low half first, so 0x89ABCDEF and 0x76543210 read as
  // 0x7654321089ABCDEF.
  const std::string values = Bytes().u16(0xBEEF).u32(0x01234567).s +
                             Bytes().u32(0x89ABCDEF).u32(0x76543210).s + Bytes().u8(0x7F).s;
  for (const Case &c : cases) {
    auto whole = Buf(c.bytes + values);
    TrickleBuf trickle(c.bytes + values);
    for (std::streambuf *buf :
         {static_cast<std::streambuf *>(&whole), static_cast<std::streambuf *>(&trickle)}) {
      BinIStream reader(buf);
      // The version decides which string form is expected, so it is set before the text is read.
      reader.SetFormatVersion(c.version);
      String s;
      reader.ReadString(s);
      EXPECT_EQ(s.ToStdWString(), c.text) << c.what;
      EXPECT_EQ(s.length(), c.text.size()) << c.what;
      EXPECT_EQ(reader.GetShort(), 0xBEEF) << c.what;
      EXPECT_EQ(reader.GetLong(), 0x01234567u) << c.what;
      EXPECT_EQ(reader.GetInt64(), 0x7654321089ABCDEFull) << c.what;
      EXPECT_EQ(reader.GetByte(), 0x7F) << c.what;
      EXPECT_EQ(reader.State(), 0u) << c.what;
      // Nothing is left now: the read gives 0 and only then does the state change, hence the check
      // for 0 just before it.
      EXPECT_EQ(reader.GetLong(), 0u) << c.what;
      EXPECT_EQ(reader.State(), ZEL::BinStream::kShort) << c.what;
    }
  }
}

// A value cut short by the end of the data fails without touching the output.
TEST(BinStream, ShortValuesFailWithoutOutput) {
  // All are fewer than the eight bytes needed, from none at all to one short.
  for (size_t have : {0u, 1u, 3u, 7u}) {
    auto in = Buf(std::string(have, '\x11'));
    BinIStream reader(&in);
    ULONGLONG v = 42;
    EXPECT_EQ(reader.ReadUInt64(&v), E_FAIL) << have;
    // The 42 survives, unlike the byte in ReadByte, which becomes 0xFF at the end of the data.
    EXPECT_EQ(v, 42u) << have;
    EXPECT_EQ(reader.State(), ZEL::BinStream::kShort) << have;
  }
}

}  // namespace
