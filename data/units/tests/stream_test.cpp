// The body of the stream form in every version, and handle numbers in streams.
#include "data/units/tests/units_fixtures.h"
#include "utility/xzel.h"

using namespace unitstest;

namespace {

// Builds stream bytes by hand and compares them with what the conversion code writes, or reads
// them back and checks the fields. Body lays out the current form from BodyFields, and the older
// forms are cut from it or put together piece by piece. Bare bodies go through UnitConvData, while
// numbered ones go through UnitConvHandle, which also uses the stream's handle array and the class
// object's cache. Reads on one stream must therefore follow the order in which the objects were
// written.
class Stream : public UnitsTest {};

// The defaults describe one valid body of version 5 with base version 2, and a test edits just the
// fields it is about. Flags are 1 or 0 in the stream but -1 or 0 in memory. The texts fit the gain
// and offset: 0 * 100 + 5 = 5 and 1 * 100 + 5 = 105.
struct BodyFields {
  uint32_t version = 5, baseVersion = 2;
  double scale = 0.0003125, offset = 0;
  float rangeMax = 32767, rangeMin = -32767;
  int32_t decimals = 3, prefix = 1;
  uint16_t flag = 1;
  std::u16string unit = u"V";
  double gain = 100, userOffset = 5;
  int32_t userDecimals = 1, userPrefix = 1;
  uint16_t userFlag = 0, enabled = 1;
  uint32_t tag = 7;
  std::u16string userUnit = u"mmHg";
  std::u16string texts[4] = {u"0 V", u"1 V", u"5", u"105"};
  uint8_t delta = 0;
};

// The order and widths here are the format itself. Fields are appended one by one, so no struct
// padding gets in. The version 3 test cuts bytes out by offset and must follow a change made here.
Bytes Body(const BodyFields &f) {
  Bytes b;
  PutU32(b, f.version);
  PutU32(b, f.baseVersion);
  PutF64(b, f.scale);
  PutF64(b, f.offset);
  PutF32(b, f.rangeMax);
  PutF32(b, f.rangeMin);
  PutU32(b, uint32_t(f.decimals));
  PutU32(b, uint32_t(f.prefix));
  PutU16(b, f.flag);
  PutString(b, f.unit);
  PutF64(b, f.gain);
  PutF64(b, f.userOffset);
  PutU32(b, uint32_t(f.userDecimals));
  PutU32(b, uint32_t(f.userPrefix));
  PutU16(b, f.userFlag);
  PutU16(b, f.enabled);
  PutU32(b, f.tag);
  PutString(b, f.userUnit);
  for (const auto &t : f.texts) PutString(b, t);
  b.push_back(f.delta);
  return b;
}

// 32 bytes of 8-bit text: a prefix character and a name.
void PutOldUnit(Bytes &b, char prefix, const char *name) {
  char buf[32] = {};
  buf[0] = prefix;
  // At most 30 characters are copied after the prefix, so the last of the 32 zeroed bytes stays
  // NUL even for a longer name.
  std::strncpy(buf + 1, name, 30);
  b.insert(b.end(), buf, buf + 32);
}

// The count leaves out the NUL and none is written, unlike in PutString.
void PutOldString(Bytes &b, const char *s) {
  PutU32(b, uint32_t(std::strlen(s)));
  b.insert(b.end(), s, s + std::strlen(s));
}

// A number with the top bit set introduces an object and is followed by its body; a plain number
// refers back to one already in the stream, and 0 means the default conversion.
Bytes Handle(uint32_t number, const Bytes &body = {}) {
  Bytes b;
  PutU32(b, number);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

UnitConvData ReadData(const Bytes &bytes, DWORD formatVersion = 21) {
  InStream s(bytes, formatVersion);
  UnitConvData d;
  d.Read(s.in);
  EXPECT_TRUE(s.in.Good());
  return d;
}

// S_OK means that nothing was thrown, so a body accepted by mistake shows up as a wrong code in
// the caller's comparison.
HRESULT ReadFails(const Bytes &bytes) {
  InStream s(bytes, 21);
  UnitConvHandle h;
  try {
    UnitConvHandle::Read(h, s.in);
  } catch (const XZEL &e) {
    return e.GetCode();
  }
  return S_OK;
}

TEST_F(Stream, WritesTheBodyByteForByte) {
  UserScaleInfo u = UserScale(100, 5, 1);
  Conv c = Make(DefaultScale(), String(u"V"), &u, String(u"mmHg"));
  // The tag and texts are set on a copy, because the registered object is shared and its data is
  // its cache key.
  UnitConvData d = c.data();
  d.tag = 7;
  d.raw1 = u"0 V";
  d.raw2 = u"1 V";
  d.user1 = u"5";
  d.user2 = u"105";
  OutStream out;
  d.Write(out.out);
  EXPECT_EQ(out.Contents(), Body(BodyFields()));
}

TEST_F(Stream, ReadsBodiesOfEveryVersion) {
  BodyFields f;
  UnitConvData d = ReadData(Body(f));
  EXPECT_EQ(d.userGain, 100);
  EXPECT_EQ(d.userEnabled, -1);
  EXPECT_EQ(d.base.unitFlag, -1);
  EXPECT_EQ(d.tag, 7u);
  EXPECT_EQ(d.user2, String(u"105"));

  // Versions below 5 clear the user unit flag; below 4 there is no tag.
  f.version = 3;
  f.userFlag = 1;
  Bytes v3 = Body(f);
  // The tag starts at byte 86: 42 bytes up to the base flag, 16 for the string "V" (12 of header,
  // 4 for V and its NUL), then 28 of user fields. Its 4 bytes are removed.
  v3.erase(v3.begin() + 4 + 4 + 8 + 8 + 4 + 4 + 4 + 4 + 2 + 12 + 4 + 8 + 8 + 4 + 4 + 2 + 2,
           v3.begin() + 4 + 4 + 8 + 8 + 4 + 4 + 4 + 4 + 2 + 12 + 4 + 8 + 8 + 4 + 4 + 2 + 2 + 4);
  d = ReadData(v3);
  EXPECT_EQ(d.tag, 0u);
  EXPECT_EQ(d.userUnitFlag, 0);
  EXPECT_EQ(d.userUnit.unit, String(u"mmHg"));

  // Version 1: the old base block and the old user block.
  Bytes v1;
  PutU32(v1, 1);
  PutU32(v1, 1);
  PutF64(v1, 0.005);
  PutF64(v1, 1);
  PutF64(v1, 0.08);
  PutOldUnit(v1, 'm', "V");
  PutU16(v1, 4);
  PutU16(v1, 0);
  v1.push_back(0);
  PutF64(v1, 2);   // user offset first
  PutF64(v1, 50);  // then gain
  PutU16(v1, 3);
  PutU16(v1, 1);
  PutOldUnit(v1, 'u', "Pa");
  for (const char16_t *t : {u"a", u"b", u"c", u"d"}) PutString(v1, t);
  v1.push_back(1);
  d = ReadData(v1);
  EXPECT_EQ(d.base.scale, 0.0003125);
  EXPECT_EQ(d.base.offset, 16);
  EXPECT_EQ(d.base.prefixedScale, 0.005);
  EXPECT_EQ(d.base.rangeMax, 32752.0f);
  EXPECT_EQ(d.base.rangeMin, -32752.0f);
  EXPECT_EQ(d.base.prefixIndex, 7);
  EXPECT_EQ(d.base.unit.text, String(u"mV"));
  EXPECT_EQ(d.base.decimals, 4);
  EXPECT_EQ(d.base.unitFlag, -1);
  EXPECT_EQ(d.userOffset, 2);
  EXPECT_EQ(d.userGain, 50);
  EXPECT_EQ(d.userEnabled, -1);
  EXPECT_EQ(d.userPrefixIndex, 6);
  EXPECT_EQ(d.userUnit.text, String(u"\u00B5Pa"));
  // The prefixed gain is the gain divided by the prefix factor: 50 / 1e-6 = 50e6.
  EXPECT_EQ(d.userPrefixedGain, 50e6);
  EXPECT_EQ(d.deltaMode, 1);

  // Version 0 in a stream of format 2: no version words, 8-bit strings, no delta byte.
  Bytes v0(v1.begin() + 8, v1.end() - 1);
  // Each one-letter text takes 16 bytes, 12 of header and 4 for the letter and its NUL, so this
  // removes the four wide texts before the 8-bit ones are added.
  v0.resize(v0.size() - 4 * 16);
  for (const char *t : {"0 V", "1 V", "0", "1"}) PutOldString(v0, t);
  d = ReadData(v0, 2);
  EXPECT_EQ(d.base.scale, 0.0003125);
  EXPECT_EQ(d.raw2, String(u"1 V"));
  EXPECT_EQ(d.deltaMode, 0);
}

TEST_F(Stream, OldRangeIsWidenedAndBadValuesAreRefused) {
  BodyFields f;
  f.rangeMax = 32000;
  f.rangeMin = -32000;
  UnitConvData d = ReadData(Body(f));
  EXPECT_EQ(d.base.rangeMax, 32767.0f);
  EXPECT_EQ(d.base.rangeMin, -32767.0f);

  struct Case {
    void (*edit)(BodyFields &);
    HRESULT code;
  } cases[] = {
      {[](BodyFields &b) { b.version = 6; }, kErrUnitsNewerVersion},
      {[](BodyFields &b) { b.baseVersion = 3; }, kErrUnitsNewerVersion},
      {[](BodyFields &b) { b.prefix = 15; }, kErrUnitsBadIndex},
      {[](BodyFields &b) { b.prefix = -1; }, kErrUnitsBadIndex},
      {[](BodyFields &b) { b.userPrefix = 15; }, kErrUnitsBadIndex},
      {[](BodyFields &b) { b.userPrefix = -2; }, kErrUnitsBadIndex},
  };
  for (const Case &c : cases) {
    // Every case starts from fresh defaults and the first number of a new stream, so the edited
    // field is the only reason for a refusal.
    BodyFields b;
    c.edit(b);
    EXPECT_EQ(ReadFails(Handle(0x80000001, Body(b))), c.code) << std::hex << c.code;
  }
}

TEST_F(Stream, NaNScalesAreStoredClampedSoTheyShare) {
  BodyFields f;
  f.scale = std::nan("");
  f.gain = std::nan("");
  UnitConvData d = ReadData(Body(f));
  EXPECT_EQ(d.base.scale, 3.4028234663852886e38);
  EXPECT_EQ(d.userGain, 3.4028234663852886e38);
  // A NaN differs even from itself, so a conversion holding one could not be found again in a
  // cache that compares definitions. The clamped value is the largest float.
  EXPECT_TRUE(d.IsEqual(d));
}

TEST_F(Stream, HandleNumbersShareConversionsWithinAStream) {
  UserScaleInfo u = UserScale(100, 5, 1);
  Conv a = Make(DefaultScale(), String(u"V"), &u, String(u"mmHg"));
  Conv b = Default();
  UnitConvHandle ha, hb;
  UnitConvHandle::BindConversion(ha, a.get());
  UnitConvHandle::BindConversion(hb, b.get());
  OutStream out;
  UnitConvHandle::Write(ha, out.out);
  UnitConvHandle::Write(hb, out.out);
  UnitConvHandle::Write(ha, out.out);
  // The expected bodies come from Write itself; this test is about the numbers around them, and
  // the byte layout has its own test.
  OutStream bodyA, bodyB;
  a.data().Write(bodyA.out);
  b.data().Write(bodyB.out);
  Bytes expected =
      Join({Handle(0x80000001, bodyA.Contents()), Handle(0x80000002, bodyB.Contents()), Handle(1)});
  EXPECT_EQ(out.Contents(), expected);

  InStream in(expected, 21);
  UnitConvHandle r[3];
  for (auto &h : r) UnitConvHandle::Read(h, in.in);
  EXPECT_EQ(r[0].Get(), a.get());  // equal definitions share the registered object
  EXPECT_EQ(r[2].Get(), a.get());
  // The default is written like any other; what comes back is an equal registered one.
  EXPECT_TRUE(r[1].Data().IsEqual(UnitConvData()));
  EXPECT_NE(r[1].Get(), r[0].Get());
}

TEST_F(Stream, DefaultNumberAndMismatchedNumbers) {
  InStream zero(Handle(0), 21);
  UnitConvHandle h;
  UnitConvHandle::Read(h, zero.in);
  EXPECT_EQ(h.Get(), UnitConvRep::GetDefaultPtr());

  // In an empty stream the first new object must be number 1, so 2 with a body is refused, and so
  // is a reference to 5, which was never introduced.
  EXPECT_EQ(ReadFails(Handle(0x80000002, Body(BodyFields()))), ZEL::kErrMapUnreadable);
  EXPECT_EQ(ReadFails(Handle(5)), ZEL::kErrMapUnreadable);

  // Another kind of shared object under the number is no conversion.
  InStream other(Handle(1), 21);
  IUnitName *entry = nullptr;
  Class().CreateUnitName(1, String(u"x").AsInterface(), 0, &entry);
  other.in.HandleArray().Add(entry);
  entry->Release();
  UnitConvHandle k;
  EXPECT_THROW(UnitConvHandle::Read(k, other.in), XZEL);
}

TEST_F(Stream, ABodyCutShortLeavesTheHandleAndTheStreamState) {
  Bytes bytes = Handle(0x80000001, Body(BodyFields()));
  // The last 9 bytes are the delta byte and the 8 bytes of "105" with its NUL, so the final text
  // still announces characters that are missing.
  bytes.resize(bytes.size() - 9);
  InStream in(bytes, 21);
  UnitConvHandle h;
  UnitConvHandle::InitDefault(h);
  // Counted before the read, to show that a partial definition is not registered.
  size_t cached = UnitConvert::ClassObject::CachedCount();
  EXPECT_NO_THROW(UnitConvHandle::Read(h, in.in));
  EXPECT_EQ(h.Get(), UnitConvRep::GetDefaultPtr());
  EXPECT_FALSE(in.in.Good());
  EXPECT_EQ(in.in.HandleArray().Count(), 0u);
  EXPECT_EQ(UnitConvert::ClassObject::CachedCount(), cached);
}

TEST(StreamLocale, CalibrationTextsTravelInTheNeutralForm) {
  // The test stands outside the fixture because pins do not nest: the end of an inner one clears
  // the locale instead of restoring the outer one.
  PinnedLocale de("de_DE");
  BodyFields f;
  f.texts[1] = u"1.5 V";
  UnitConvData d = ReadData(Body(f));
  EXPECT_EQ(d.raw2, String(u"1,5 V"));
  OutStream out;
  d.Write(out.out);
  EXPECT_EQ(out.Contents(), Body(f));
}

TEST_F(Stream, ReadUserUnitsBecomeKnownOnce) {
  BodyFields f;
  f.userUnit = u"furlong";
  // The second read has to find the unit that the first one added; the empty unit read afterwards
  // must add nothing.
  for (int i = 0; i < 2; ++i) ReadData(Body(f));
  f.userUnit = u"";
  ReadData(Body(f));
  int n = 0;
  for (const ZEL::UnitInfo &u : ZEL::KnownUnits()) n += u.name == String(u"furlong");
  EXPECT_EQ(n, 1);
  for (const ZEL::UnitInfo &u : ZEL::KnownUnits()) EXPECT_FALSE(u.name.IsEmpty());
}

}  // namespace
