// Unit records, unit entries and the unit library.
#include "data/units/tests/units_fixtures.h"

using namespace unitstest;
using ZEL::UnitEntry;
using ZEL::UnitInfo;

namespace {

// The tests work on a library that starts with the built-in units and keeps them sorted and free
// of duplicates, where UnitInfo's equality decides what a duplicate is. Entries are counted
// objects: whoever gets one from Entry, GetUnit or Next releases it. The fixture holds one
// reference to the library from SetUp to TearDown, and each test gets a fresh one.
class Library : public UnitsTest {
 protected:
  void SetUp() override {
    m_lib = new UnitLibrary;
    m_lib->AddRef();
  }
  void TearDown() override { m_lib->Release(); }

  // A new entry with one reference for the caller.
  static IUnitName *Entry(INT32 flag, INT32 prefix, const char16_t *name) {
    auto *e = new UnitEntry(flag, prefix, String(name));
    e->AddRef();
    return e;
  }
  // Returns the text with its prefix, so "kHz" for the unit Hz with prefix 9. i must be a valid
  // index, since the unit is used at once.
  std::u16string NameAt(INT32 i) {
    IUnitName *u = nullptr;
    EXPECT_EQ(m_lib->GetUnit(i, &u), S_OK);
    std::u16string t = TextOf([&](IZELString **s) { u->GetText(true, s); });
    u->Release();
    return t;
  }
  INT32 Count() {
    INT32 n = 0;
    m_lib->GetCount(&n);
    return n;
  }
  UnitLibrary *m_lib = nullptr;
};

// Prefixes 1 and 8 both stand for no prefix and compare equal. Otherwise flag, prefix and the name
// with its case must match, except that two empty names are equal whatever the flag and prefix.
TEST(UnitRecord, EqualityAndText) {
  struct Case {
    UnitInfo a, b;
    bool equal;
  } cases[] = {
      {{0, 1, u"V"}, {0, 8, u"V"}, true},  {{0, 7, u"V"}, {0, 8, u"V"}, false},
      {{0, 8, u"V"}, {1, 8, u"V"}, false}, {{0, 8, u"V"}, {0, 8, u"v"}, false},
      {{0, 3, u""}, {1, 9, u""}, true},    {{0, 1, u""}, {0, 1, u"V"}, false},
      {{0, 1, u"V"}, {0, 1, u""}, false},
  };
  for (const Case &c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.a.name.ToUtf8();
  EXPECT_EQ(UnitInfo(0, 8, u"V").GetText(true), String(u"V"));
  EXPECT_EQ(UnitInfo(0, 1, u"V").GetText(true), String(u"V"));
  EXPECT_EQ(UnitInfo(0, 0, u"V").GetText(true), String(u"?V"));
  EXPECT_EQ(UnitInfo(0, 6, u"V").GetText(true), String(u"\u00B5V"));
  EXPECT_EQ(UnitInfo(0, 6, u"V").GetText(false), String(u"V"));
}

// Sorting goes by the name without its prefix, in character code order, then by prefix index. So
// mL/min, which is L/min with prefix 7, comes before plain L/min, capitals come before small
// letters, and the degree signs are last.
TEST_F(Library, BuiltInUnitsInLibraryOrder) {
  const char16_t *order[] = {u"",       u"%",     u"%CO2", u"%O2",     u"Hz",     u"L",
                             u"mL/min", u"L/min", u"L/s",  u"N",       u"Ohms",   u"V",
                             u"g",      u"m",     u"mmHg", u"\u00B0C", u"\u00B0F"};
  ASSERT_EQ(Count(), 17);
  for (INT32 i = 0; i < 17; ++i) EXPECT_EQ(NameAt(i), order[i]) << i;
}

// The first three entries equal a built-in unit: V twice, since prefixes 1 and 8 match, and the
// empty unit despite its flag and prefix. Only the last one goes in, so the positions checked for
// it are those of the built-in list shifted by one.
TEST_F(Library, AddFindRemove) {
  struct Add {
    INT32 flag, prefix;
    const char16_t *name;
    HRESULT hr;
  } adds[] = {
      {0, 8, u"V", E_HANDLE}, {0, 1, u"V", E_HANDLE}, {1, 5, u"", E_HANDLE}, {0, 9, u"Hz", S_OK}};
  for (const Add &a : adds) {
    IUnitName *e = Entry(a.flag, a.prefix, a.name);
    // Starts at 99 so that the -1 after a refused add must have been written by the call.
    INT32 index = 99;
    EXPECT_EQ(m_lib->AddUnit(e, &index), a.hr) << String(a.name).ToUtf8();
    if (a.hr == S_OK) {
      EXPECT_EQ(index, 5);  // after "Hz" with index 8, before "L"
      EXPECT_EQ(NameAt(5), u"kHz");
      EXPECT_EQ(NameAt(6), u"L");
    } else {
      EXPECT_EQ(index, -1);
    }
    e->Release();
  }
  EXPECT_EQ(m_lib->AddUnit(nullptr, nullptr), E_INVALIDARG);

  IUnitName *flagged = Entry(1, 7, u"L/min");
  IUnitName *plain = Entry(0, 7, u"L/min");
  INT32 index = 0;
  // The built-in mL/min has flag 0, so the flagged entry does not match it even though name and
  // prefix do.
  EXPECT_EQ(m_lib->FindUnit(flagged, &index), E_HANDLE);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(m_lib->FindUnit(plain, &index), S_OK);
  EXPECT_EQ(NameAt(index), u"mL/min");
  // The search needs somewhere to put its result, whereas AddUnit below accepts a null index.
  EXPECT_EQ(m_lib->FindUnit(plain, nullptr), E_INVALIDARG);

  INT32 before = Count();
  EXPECT_EQ(m_lib->RemoveUnit(flagged), E_HANDLE);
  EXPECT_EQ(Count(), before);
  // Removal goes by equality and not by pointer: plain was never added, yet the built-in unit
  // equal to it goes.
  EXPECT_EQ(m_lib->RemoveUnit(plain), S_OK);
  EXPECT_EQ(Count(), before - 1);
  flagged->Release();
  plain->Release();

  IUnitName *u = reinterpret_cast<IUnitName *>(1);
  EXPECT_EQ(m_lib->GetUnit(-1, &u), E_HANDLE);
  EXPECT_EQ(u, nullptr);
  EXPECT_EQ(m_lib->GetUnit(Count(), &u), E_HANDLE);

  EXPECT_EQ(m_lib->RemoveAll(), S_OK);
  EXPECT_EQ(Count(), 0);
  IUnitName *empty = Entry(1, 9, u"");
  EXPECT_EQ(m_lib->AddUnit(empty, nullptr), S_OK);
  // Duplicates are judged against the present contents, so the empty unit goes in once after
  // RemoveAll and is refused the second time.
  EXPECT_EQ(m_lib->AddUnit(empty, nullptr), E_HANDLE);
  empty->Release();
}

TEST_F(Library, EnumeratorReadsTheLiveVector) {
  IEnumIUnitName *en = nullptr;
  ASSERT_EQ(m_lib->EnumUnits(&en), S_OK);
  IUnitName *items[5] = {};
  // As usual for COM enumerators, the count pointer may be null only when a single item is asked
  // for. The refused call does not advance: skipping 14 of the 17 units still leaves 3.
  EXPECT_EQ(en->Next(2, items, nullptr), E_POINTER);
  EXPECT_EQ(en->Skip(14), S_OK);
  ULONG got = 0;
  EXPECT_EQ(en->Next(5, items, &got), S_FALSE);
  EXPECT_EQ(got, 3u);
  for (ULONG i = 0; i < got; ++i) items[i]->Release();
  EXPECT_EQ(en->Skip(1), S_FALSE);
  IEnumIUnitName *copy = nullptr;
  // The clone starts where its source stands. Without the reset that would be the end, and the
  // S_FALSE below would not show that the library had been emptied.
  en->Reset();
  ASSERT_EQ(en->Clone(&copy), S_OK);
  en->Release();
  m_lib->RemoveAll();  // the clone keeps the library and reads it afresh
  EXPECT_EQ(copy->Next(1, items, nullptr), S_FALSE);
  copy->Release();
}

// The clone is a second list over the same entries, so a rename through one library shows in the
// other. The renamed entry also keeps its index; the list is not sorted again.
TEST_F(Library, CloneSharesEntries) {
  IUnitLibrary *clone = nullptr;
  ASSERT_EQ(m_lib->Clone(&clone), S_OK);
  IUnitName *u = nullptr;
  clone->GetUnit(1, &u);
  String renamed(u"renamed");
  u->SetName(renamed.AsInterface());
  u->Release();
  EXPECT_EQ(NameAt(1), u"renamed");
  clone->Release();
}

// With 0x0F03 the value picks the prefix: 0.005 becomes 5 mV and 12345 becomes 12.3 kV. Values
// beyond the prefixes, such as 1e21 and 1e-19, fall back to an exponent, and zero and NaN get no
// prefix. The 0x0703 and 0x0303 rows differ in one bit, which turns 0.5 L/min into 500 mL/min. An
// empty name loses the prefix letter too, but the number is still scaled and the space stays.
TEST(UnitEntryFace, FormatValueFlags) {
  struct Case {
    INT32 prefix;
    const char16_t *name;
    DWORD flags;
    double value;
    const char16_t *text;
  } cases[] = {
      {0, u"V", 0x0F03, 0.005, u"5 mV"},
      {0, u"V", 0x0F03, 12345, u"12.3 kV"},
      {0, u"V", 0x0F03, 0, u"0 V"},
      {0, u"V", 0x0F03, 5e-18, u"5 aV"},
      {0, u"V", 0x0F03, 1e21, u"1e+21 V"},
      {0, u"V", 0x0F03, 1e-19, u"1e-19 V"},
      {0, u"V", 0x0F03, std::nan(""), u"nan V"},
      {7, u"L/min", 0x0703, 0.5, u"500 mL/min"},
      {7, u"L/min", 0x0303, 0.5, u"0.5 L/min"},
      {7, u"L/min", 0x0100, 1.0 / 3, u"0.3333333"},
      {7, u"L/min", 0, 1, u""},
      {7, u"", 0x0703, 0.5, u"500 "},
  };
  for (const Case &c : cases) {
    UnitEntry *e = new UnitEntry(0, c.prefix, String(c.name));
    e->AddRef();
    EXPECT_EQ(TextOf([&](IZELString **s) { e->FormatValue(c.flags, c.value, s); }), c.text)
        << c.value;
    e->Release();
  }
}

// Valid prefixes run from 0 to 14, and any nonzero flag such as 5 is stored as 1. The stream holds
// prefix, name, flag in that order.
TEST(UnitEntryFace, SettersPersistenceAndInterfaces) {
  UnitEntry *e = new UnitEntry(0, 8, String(u"V"));
  e->AddRef();
  EXPECT_EQ(e->SetPrefix(15), E_INVALIDARG);
  EXPECT_EQ(e->SetPrefix(-1), E_INVALIDARG);
  EXPECT_EQ(e->SetPrefix(0), S_OK);
  EXPECT_EQ(TextOf([&](IZELString **s) { e->GetText(true, s); }), u"?V");
  e->SetFlag(5);
  INT32 flag = 0;
  e->GetFlag(&flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(e->SetName(nullptr), E_INVALIDARG);
  EXPECT_EQ(e->GetPrefix(nullptr), E_INVALIDARG);
  void *p = nullptr;
  EXPECT_EQ(e->QueryInterface(IID_IPersistObject, &p), S_OK);
  static_cast<IPersistObject *>(p)->Release();
  EXPECT_EQ(e->QueryInterface(IID_IUnitLibrary, &p), E_NOINTERFACE);

  OutStream out;
  EXPECT_EQ(e->Save(&out.out), S_OK);
  Bytes expected;
  PutU32(expected, 0);
  PutString(expected, u"V");
  PutU32(expected, 1);
  EXPECT_EQ(out.Contents(), expected);

  UnitEntry *back = new UnitEntry;
  back->AddRef();
  InStream in(expected, 21);
  EXPECT_EQ(back->Load(&in.in), S_OK);
  // Compares the record parts only. The name must not be empty here, or flag and prefix would not
  // count in the comparison.
  EXPECT_TRUE(static_cast<UnitInfo &>(*back) == static_cast<UnitInfo &>(*e));
  // One past the last prefix, and the bits of -1. The name in the stream is W, so finding V
  // afterwards shows that a refused load leaves the entry's name as it was.
  for (uint32_t bad : {15u, 0xFFFFFFFFu}) {
    Bytes b;
    PutU32(b, bad);
    PutString(b, u"W");
    PutU32(b, 0);
    InStream s(b, 21);
    EXPECT_EQ(back->Load(&s.in), E_FAIL);
    EXPECT_EQ(back->name, String(u"V"));
  }
  // Six bytes hold the whole prefix and only the start of the string.
  InStream cut(Bytes(expected.begin(), expected.begin() + 6), 21);
  EXPECT_EQ(back->Load(&cut.in), E_FAIL);
  EXPECT_EQ(back->Load(nullptr), E_FAIL);
  EXPECT_TRUE(ZEL::IsUnitNameEmpty(nullptr));
  EXPECT_FALSE(ZEL::IsUnitNameEmpty(back));
  back->Release();
  e->Release();
}

TEST_F(Library, KnownUnitsAreOffered) {
  ZEL::AddKnownUnit(UnitInfo(0, 1, u"knot"));
  ZEL::AddKnownUnit(UnitInfo(0, 8, u"knot"));
  ZEL::AddKnownUnit(UnitInfo(0, 1, u"V"));
  INT32 before = Count();
  // The known units are kept apart from any library until this call copies them in. They may
  // include more than knot, so the count is checked only as a lower bound.
  UnitEntry::AddKnownUnits(m_lib);
  IUnitName *knot = Entry(0, 1, u"knot");
  INT32 index = -1;
  EXPECT_EQ(m_lib->FindUnit(knot, &index), S_OK);
  knot->Release();
  EXPECT_GE(Count(), before + 1);
}

}  // namespace
