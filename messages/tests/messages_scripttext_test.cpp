// Script text of values and parameter descriptions.
#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <vector>

#include "messages/values/param.h"
#include "messages/testing/messages_fixtures.h"
#include "messages/values/valuemessages.h"
#include "platform/testing/comma_locale.h"
#include "storage/streambuffer.h"
#include "utility/text/widestream.h"

namespace {

using msgtest::Bytes;
using ZEL::NullType;
using ZEL::Param;
using ZEL::String;
using ZEL::Automation::ScriptText;

// Checks how values, command ids, objects and whole parameter descriptions are spelled in a
// script, by comparing each text with an exact expected one. Plain values go through ScriptText,
// ids and objects through their own converters, and Param levels gather such texts into
// comma-separated descriptions. S turns a library string into a standard one so that the test
// framework can compare and print it. Some tests switch the library's stream locale or the global
// C++ locale, which later tests share, so these must be put back before a test ends.
std::u16string S(const String &s) { return s.ToStdWString(); }

// A user locale with a decimal comma and digit grouping, for the library's streams and the
// process, restored afterwards.
struct CommaGrouping16 : std::numpunct<char16_t> {
  char16_t do_decimal_point() const override { return u','; }
  char16_t do_thousands_sep() const override { return u'.'; }
  // The grouping string holds digit counts from the right, and the last one repeats, so 1234567
  // would print as 1.234.567 wherever this facet is in force.
  std::string do_grouping() const override { return "\3"; }
};
struct CommaGrouping8 : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};
// Scope guard for both locales. The initialiser of m_old does the switching itself, because
// std::locale::global returns the locale it replaces, and that return value is what the destructor
// needs.
class GroupingLocale {
 public:
  GroupingLocale()
      : m_wide(ZEL::WideLocale(), new CommaGrouping16),
        m_old(std::locale::global(std::locale(std::locale::classic(), new CommaGrouping8))) {
    ZEL::SetStreamLocale(&m_wide);
  }
  ~GroupingLocale() {
    // The library was given the address of m_wide, so the pointer is withdrawn here, before the
    // member is destroyed after the destructor's body.
    ZEL::SetStreamLocale(nullptr);
    std::locale::global(m_old);
  }

 private:
  std::locale m_wide;
  std::locale m_old;
};

// Six significant digits decide the form: 123456 has exponent 5 and stays plain, 1234567 has
// exponent 6 and turns into 1.23457e+06. On the small side 0.0001 stays plain and 0.00001 becomes
// 1e-05. Integers are written in full.
TEST(ScriptText, NumbersIgnoreAUserLocaleWithDecimalCommaAndGrouping) {
  GroupingLocale user;
  {
    // The library's own streams do follow the user locale: the fixture bites.
    ZEL::OStringStream plain;
    plain << 1234.5;
    // Stops the test if the locale did not take hold, since the cases below would then pass
    // without proving anything.
    ASSERT_EQ(S(plain.str()), u"1.234,5");
  }
  struct Case {
    String text;
    const char16_t *expected;
  } cases[] = {
      {ScriptText(0.1), u"0.1"},
      {ScriptText(2.0), u"2"},
      {ScriptText(123456.0), u"123456"},
      {ScriptText(1234567.0), u"1.23457e+06"},
      {ScriptText(123456789.0), u"1.23457e+08"},
      {ScriptText(0.0001), u"0.0001"},
      {ScriptText(0.00001), u"1e-05"},
      {ScriptText(-0.5), u"-0.5"},
      {ScriptText(1234.5), u"1234.5"},
      {ScriptText(0.1f), u"0.1"},  // widened, six digits hide it
      {ScriptText(LONG(1234567)), u"1234567"},
      {ScriptText(LONG(-42)), u"-42"},
      {ScriptText(DWORD(4294967295u)), u"4294967295"},
      {ScriptText(true), u"1"},
      {ScriptText(false), u"0"},
  };
  for (const Case &c : cases) EXPECT_EQ(S(c.text), c.expected);
}

TEST(ScriptText, StringsStopAtTheirFirstNulAndAreNotEscaped) {
  const char16_t chars[] = u"a\"b,c\0hidden";
  // The count of 12 covers a"b,c (5), the NUL (1) and hidden (6), so the cut comes from the NUL
  // and not from the length. The comma stays as it is because escaping belongs to Describe, not to
  // ScriptText.
  EXPECT_EQ(S(ScriptText(String::FromWideN(chars, 12))), u"a\"b,c");
  EXPECT_EQ(S(ScriptText(String(u"a\"b,c"))), u"a\"b,c");
}

class IdText : public msgtest::MessageTest {};

TEST_F(IdText, AnIdIsItsRegisteredNameInQuotes) {
  EXPECT_EQ(S(ZEL::Automation::VEKIdToText(VEKId(msgtest::NamedId(1, u"ZoomView")))),
            u"\"ZoomView\"");
  EXPECT_EQ(S(ZEL::Automation::VEKIdToText(VEKId(msgtest::NamedId(2, nullptr)))), u"\"\"");
  // A quote in the name is doubled.
  EXPECT_EQ(S(ZEL::Automation::VEKIdToText(VEKId(msgtest::NamedId(3, u"12\" Monitor")))),
            u"\"12\"\" Monitor\"");
}

// ---------------------------------------------------------------------------------------
// Objects

// An object with a text form of its own, of a named class id.
class TextObject final : public qv::ImmortalObject<IPersistObject>, public IPersistObjectText {
 public:
  explicit TextObject(DWORD classId) : m_classId(classId) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IPersistObjectText) {
      *out = static_cast<IPersistObjectText *>(this);
      AddRef();
      return S_OK;
    }
    return qv::QueryInterfaceList<IPersistObject>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP Load(IBinInStream *) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IBinOutStream *) override { return E_NOTIMPL; }
  STDMETHODIMP GetClassId(DWORD *classId) override {
    *classId = m_classId;
    return S_OK;
  }
  STDMETHODIMP SetText(IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP GetText(IZELString **text) override {
    String(u"1,5 x").GetInterface(text);
    return S_OK;
  }
  // The count is kept for the tests to read and starts at 1 for the creator. Release deletes
  // nothing, so the object can live on the stack and a wrong balance shows up as a number.
  ULONG refs = 1;

 private:
  DWORD m_classId;
};

// A message whose writing fails after its first bytes.
class FailingMessage final : public ULongMessage {
 public:
  using ULongMessage::ULongMessage;
  void WriteBase(IBinOutStream *out) override {
    // The base writes its data first, so the stream already holds bytes when its state is set to
    // 2. The state is set through BinStream; on a stream of another kind the write would simply go
    // through.
    ULongMessage::WriteBase(out);
    if (auto *stream = dynamic_cast<ZEL::BinStream *>(out)) stream->SetState(2);
  }
};

// Reads two digits at a time, so "AA15" gives the bytes 0xAA and 0x15. The test i + 1 < size
// leaves out an odd last digit and also copes with an empty text; std::stoi throws on a pair such
// as "zz".
std::string FromHex(const std::u16string &hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(char(std::stoi(std::string{char(hex[i]), char(hex[i + 1])}, nullptr, 16)));
  return bytes;
}

TEST_F(IdText, ObjectsAreTheirOwnTextOrTheHexOfTheirBytes) {
  EXPECT_EQ(S(ZEL::Automation::PersistObjectToText(nullptr)), u"\"\"");

  TextObject own(msgtest::NamedId(3, u"Gain"));
  own.AddRef();  // taken over and released
  EXPECT_EQ(S(ZEL::Automation::PersistObjectToText(&own)), u"\"Gain 1,5 x\"");
  EXPECT_EQ(own.refs, 1u);

  CComPtr<ULongMessage> m(new ULongMessage(VEKIds::SetCursorStyle, 77, 0x4));
  // PersistObjectToText releases one reference of the object it is given, as the count above
  // shows, so one is added here to keep m valid for its own release.
  m->AddRef();
  std::u16string text = S(ZEL::Automation::PersistObjectToText(m->AsMessage()));
  ASSERT_GT(text.size(), 12u);
  EXPECT_EQ(text.substr(0, 11), u"\"0xAAAA1555");
  EXPECT_EQ(text.back(), u'"');
  // The no-share reader reads the object back from the image.
  std::string bytes = FromHex(text.substr(3, text.size() - 4));
  // The cut from 3 with length size - 4 dropped the opening quote and 0x in front and the closing
  // quote at the end. The magic must be read before ReadObject, because the image starts with it
  // and the object follows.
  ZEL::BinInStreamNoShare in(bstest::InBuf(bytes), true);
  DWORD magic = 0;
  in.ReadLong(&magic);
  EXPECT_EQ(magic, ZEL::kMagic);
  CComPtr<IUnknown> back;
  ASSERT_EQ(in.ReadObject(&back.p), S_OK);
  auto *read = dynamic_cast<ULongMessage *>(back.p);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Value(), 77u);
  EXPECT_EQ(read->Id(), VEKIds::SetCursorStyle);
  EXPECT_EQ(read->Flags(), 0x4u);
}

// The bytes written before the failure must not come out as a shortened image: the answer is the
// same empty literal as for a null object.
TEST_F(IdText, AnObjectWhoseWritingFailsGivesNoImage) {
  CComPtr<FailingMessage> m(new FailingMessage(VEKIds::SetCursorStyle, 1));
  m->AddRef();
  EXPECT_EQ(S(ZEL::Automation::PersistObjectToText(m->AsMessage())), u"\"\"");
}

// ---------------------------------------------------------------------------------------
// Descriptions

TEST(Describe, LevelsAreTypeNameAndEscapedValueJoinedByCommas) {
  using Flags = Param<String, DWORD>;
  using Icon = Param<String, DWORD, Flags>;
  // The third argument of a Param is the next level, so three levels give nine fields, type, name
  // and value in turn. The comma in the value is written ";;", which keeps the count of fields a
  // multiple of three.
  Param<String, String, Icon> box(u"message", String(u"Done, 3 files"),
                                  Icon(u"icon", 64, Flags(u"flags", 0)));
  // Describe(true) cuts the help line at its first blank, so "State   - 0 ..." gives State, "
  // Value" gives an empty name, and a tab does not count as a blank. Describe(false) keeps the
  // whole line but writes its comma as a single ";", unlike the ";;" used in values.
  struct Case {
    const char *name;
    String text;
    const char16_t *expected;
  } cases[] = {
      {"three levels", box.Describe(true),
       u"String,message,Done;; 3 files,uint32,icon,64,uint32,flags,0"},
      {"help line, call mode",
       Param<String, bool>(u"State   - 0 (off) or 1 (on)", true).Describe(true), u"bool,State,1"},
      {"help line, help mode",
       Param<String, bool>(u"State   - 0 (off) or 1 (on)", true).Describe(false),
       u"bool,State   - 0 (off) or 1 (on),1"},
      {"no blank, help mode", Param<String, float>(u"Width", 2.5f).Describe(false),
       u"float,Width,2.5"},
      {"leading blank", Param<String, bool>(u" Value", false).Describe(true), u"bool,,0"},
      {"empty last value",
       Param<String, LONG, Param<String, String>>(u"n", -3,
                                                  Param<String, String>(u"Text", String()))
           .Describe(true),
       u"int,n,-3,String,Text,"},
      {"';;' in a value is escaped to read back",
       Param<String, String>(u"s", String(u"a;;b")).Describe(true), u"String,s,a;;:;b"},
      {"a comma in a help line is written ';' in help mode",
       Param<String, double>(u"x - a, b", 0.5).Describe(false), u"double,x - a; b,0.5"},
      {"a help line in call mode is cut at the first blank only",
       Param<String, LONG>(u"Tab\tname rest", 1).Describe(true), u"int,Tab\tname,1"},
      {"empty help line", Param<String, LONG>(String(), 1).Describe(false), u"int,,1"},
      {"two commas in a value", Param<String, String>(u"s", String(u",,")).Describe(true),
       u"String,s,;;;;"},
  };
  for (const Case &c : cases) EXPECT_EQ(S(c.text), c.expected) << c.name;
}

// The value fields of number levels, the same in the classic and in a comma locale.
TEST(Describe, NumberLevelsInBothLocales) {
  const double inf = std::numeric_limits<double>::infinity();
  auto d = [](double v) { return Param<String, double>(u"x", v).Describe(true); };
  auto f = [](float v) { return Param<String, float>(u"x", v).Describe(false); };
  // A function and not a ready list, so that the conversions run anew under each locale.
  auto texts = [&] {
    return std::vector<std::u16string>{
        S(d(0.0)),         S(d(-0.0)),         S(d(1.0 / 3)),          S(d(0.0001)),
        S(d(0.00001)),     S(d(123456.7)),     S(d(999999.0)),         S(d(999999.5)),
        S(d(1234567.0)),   S(d(1e300)),        S(d(-1e-300)),          S(d(inf)),
        S(d(-inf)),        S(d(std::nan(""))), S(f(0.1f)),             S(f(16777217.0f)),
        S(f(33.333332f)),  S(f(-inf)),
        S(Param<String, LONG>(u"x", LONG(INT32_MIN)).Describe(true)),
        S(Param<String, LONG>(u"x", LONG(INT32_MAX)).Describe(true)),
        S(Param<String, DWORD>(u"x", DWORD(0)).Describe(true)),
        S(Param<String, DWORD>(u"x", DWORD(UINT32_MAX)).Describe(true)),
        S(Param<String, bool>(u"x", true).Describe(true)),
    };
  };
  // The edges of six digits: 999999 still fits, 999999.5 rounds up to 1e+06. 16777217 has no float
  // of its own and becomes 16777216, hence 1.67772e+07. Negative zero keeps its sign, and the
  // 32-bit limits are written whole.
  const std::vector<std::u16string> expected = {
      u"double,x,0",           u"double,x,-0",         u"double,x,0.333333",
      u"double,x,0.0001",      u"double,x,1e-05",      u"double,x,123457",
      u"double,x,999999",      u"double,x,1e+06",      u"double,x,1.23457e+06",
      u"double,x,1e+300",      u"double,x,-1e-300",    u"double,x,inf",
      u"double,x,-inf",        u"double,x,nan",        u"float,x,0.1",
      u"float,x,1.67772e+07",  u"float,x,33.3333",     u"float,x,-inf",
      u"int,x,-2147483648",    u"int,x,2147483647",    u"uint32,x,0",
      u"uint32,x,4294967295",  u"bool,x,1",
  };
  EXPECT_EQ(texts(), expected);
  GroupingLocale user;
  EXPECT_EQ(texts(), expected);
}

TEST_F(IdText, CommandIdIsTheSpaceGuidInItsStandardForm) {
  // {0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9} is what Python's uuid.UUID(bytes_le=...) gives for
  // these fields.
  const GUID space{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
  const DWORD id = VEKMakeId(VEK::IdSpaceOf(space), 42);
  const String text = Param<String, CmdId>(u"Id", CmdId(id)).Describe(true);
  EXPECT_EQ(S(text), u"CmdId,Id,\"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}-42\"");
  // 43 characters: two quotes, 38 for the GUID with its braces, the hyphen and the two digits of
  // 42.
  EXPECT_EQ(S(ZEL::Automation::VEKIdToGuidText(id)).size(), 43u);
}

TEST_F(IdText, IdAndObjectLevelsWriteTheirScriptTexts) {
  DWORD id = msgtest::NamedId(4, u"Scale, fine");
  EXPECT_EQ(S(Param<String, VEKId>(u"ViewTypeId", VEKId(id)).Describe(true)),
            u"VEKId,ViewTypeId,\"Scale;; fine\"");
  TextObject own(msgtest::NamedId(5, u"Calc"));
  {
    Param<String, IPersistObject *> level(u"Settings", &own);
    EXPECT_EQ(own.refs, 2u);  // the level holds one
    Param<String, IPersistObject *> copy = level;
    EXPECT_EQ(own.refs, 3u);
    EXPECT_EQ(S(copy.Describe(true)), u"IPersistObject*,Settings,\"Calc 1;;5 x\"");
  }
  // Both levels are gone, so their references must be too. The count also covers Describe, which
  // has to leave it as it found it, or it would not return to 1.
  EXPECT_EQ(own.refs, 1u);
}

TEST_F(IdText, CommandRectangleLongAndArrayLevels) {
  using Floats = ZEL::Automation::SafeArray<float>;
  auto floats = [](std::initializer_list<float> values) {
    Floats a;
    for (float v : values) a.Append(v);
    return a;
  };
  const RECT rect{-8, 20, 1288, 1032};
  // Rectangles and arrays are written as one field, a {{ }} group with ";;" between the elements;
  // an empty array keeps its braces. For the id 0xFFFFFFFF the low 16 bits give 65535 and the high
  // half names no space, so the GUID is all zeros. The 64-bit minimum is a case of its own, as its
  // positive counterpart does not fit the type.
  struct Case {
    const char *name;
    String text;
    const char16_t *expected;
  } cases[] = {
      {"command id", Param<String, CmdId>(u"Id - the command", CmdId(msgtest::NamedId(7, nullptr))).Describe(true),
       u"CmdId,Id,\"{5A1E0C3B-7F00-4D2A-9E11-00000000A001}-7\""},
      {"command id of no space", Param<String, CmdId>(u"Id", CmdId(0xFFFF0000u | 65535)).Describe(true),
       u"CmdId,Id,\"{00000000-0000-0000-0000-000000000000}-65535\""},
      {"rectangle", Param<String, RECT>(u"Position", rect).Describe(true),
       u"RECT,Position,{{-8;;20;;1288;;1032}}"},
      {"zero rectangle", Param<String, RECT>(u"Position", RECT{}).Describe(true),
       u"RECT,Position,{{0;;0;;0;;0}}"},
      {"64 bits", Param<String, LONGLONG>(u"Tick", 5000000000LL).Describe(true),
       u"LONGLONG,Tick,5000000000"},
      {"negative 64 bits", Param<String, LONGLONG>(u"Tick", -5000000000LL).Describe(true),
       u"LONGLONG,Tick,-5000000000"},
      {"64-bit minimum", Param<String, LONGLONG>(u"Tick", INT64_MIN).Describe(true),
       u"LONGLONG,Tick,-9223372036854775808"},
      {"no array", Param<String, Floats>(u"RelPosArray - Array", Floats()).Describe(true),
       u"SAFEARRAY,RelPosArray,{{}}"},
      {"one element", Param<String, Floats>(u"A", floats({100})).Describe(true),
       u"SAFEARRAY,A,{{100}}"},
      {"three elements, six digits",
       Param<String, Floats>(u"A", floats({0.5f, 25, 74.5f, 33.333332f})).Describe(true),
       u"SAFEARRAY,A,{{0.5;;25;;74.5;;33.3333}}"},
  };
  for (const Case &c : cases) EXPECT_EQ(S(c.text), c.expected) << c.name;
  // The same under a user locale with decimal comma and grouping.
  qv::testing::ScopedCommaLocale comma;
  ASSERT_TRUE(comma.active());
  // Streams made from here on copy the global locale, and an empty name asks for the one set in
  // the environment. The assertion above returns before this change, and the checks below do not
  // leave the test early, so the restoring line at the end is reached.
  std::locale::global(std::locale(""));
  EXPECT_EQ(S(Param<String, LONGLONG>(u"Tick", 5000000000LL).Describe(true)),
            u"LONGLONG,Tick,5000000000");
  EXPECT_EQ(S(Param<String, Floats>(u"A", floats({0.5f, 1234567})).Describe(true)),
            u"SAFEARRAY,A,{{0.5;;1.23457e+06}}");
  std::locale::global(std::locale::classic());
}

}  // namespace
