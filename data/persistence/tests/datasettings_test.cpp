// Data settings: list operations, element and list stream forms, legacy conversion.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/persistence/datasettings.h"
#include "platform/testing/com_faces.h"
#include "storage/testing/memory_streams.h"
#include "utility/xzel.h"

namespace {

using DataSettings::SettingsList;
using DataSettings::SettingsRep;
using ZEL::String;
using namespace memstreams;

// Exercises a key/value settings list end to end in memory. ListOf builds a list through Set and
// ValueOf reads it back through Find, while the stream tests write into an OutStream and hand its
// bytes, or bytes laid down by hand, to Read or ReadSingle on an InStream. Elements are
// reference-counted and shared between lists, so several checks compare element pointers rather
// than text. The last test turns single-element legacy lists into ordinary ones.
SettingsList ListOf(std::initializer_list<std::pair<const char16_t *, const char16_t *>> items) {
  SettingsList list;
  for (const auto &[k, v] : items) list.Set(String(k), String(v));
  return list;
}

String ValueOf(const SettingsList &list, const char16_t *key) {
  String value(u"<none>");
  list.Find(String(key), &value);
  return value;
}

TEST(DataSettings, TheRepresentationAnswersOnlyItsBase) {
  auto *rep = new SettingsRep();  // made with its one reference
  IRefCountBase *face = rep;
  qv::testing::ExpectFaces(face, {QV_FACE(IUnknown, face), QV_FACE(IRefCountBase, face)},
                           {&IID_IPersistStream});
  // Gives up the single reference from construction; face points at the same object and holds no
  // count of its own.
  rep->Release();
}

TEST(DataSettings, FindAndSetKeepOrderAndCopyOnWrite) {
  SettingsList list = ListOf({{u"ChannelDataSource", u"Input 1"}, {u"Gain", u"2"}});
  SettingsList copy = list;  // shares its elements
  ASSERT_EQ(copy.Set(String(u"Gain"), String(u"5")), S_OK);
  EXPECT_EQ(ValueOf(list, u"Gain"), String(u"2"));
  EXPECT_EQ(ValueOf(copy, u"Gain"), String(u"5"));
  // Set replaces just the element it changes: index 0 is still one object in both lists, index 1
  // is now two.
  EXPECT_EQ(copy.At(0), list.At(0));
  EXPECT_NE(copy.At(1), list.At(1));

  String untouched(u"kept");
  // Keys are case-sensitive, and a failed lookup must not touch the caller's string.
  EXPECT_EQ(list.Find(String(u"gain"), &untouched), E_FAIL);
  EXPECT_EQ(untouched, String(u"kept"));
  // Setting a present key replaces its value in place, so the count stays 2.
  list.Set(String(u"Gain"), String(u"3"));
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_TRUE(SettingsRep::Default()->key.IsEmpty() && SettingsRep::Default()->value.IsEmpty());
}

TEST(DataSettings, AnElementWrittenTwiceIsWrittenOnceInFull) {
  SettingsList one = ListOf({{u"K", u"V"}});
  SettingsList list;
  // Append does no key lookup, so the same element object can stand in the list twice, which Set
  // would not produce.
  list.Append(one.At(0));
  list.Append(one.At(0));
  OutStream o;
  list.Write(o.out);
  const Bytes bytes = o.Contents();
  EXPECT_EQ(U32At(bytes, 0), 2u);
  // The top bit marks an object's first appearance, here number 1, and its body follows. The
  // second appearance is the bare number 1 in the last four bytes.
  EXPECT_EQ(U32At(bytes, 4), 0x80000001u);
  EXPECT_EQ(U32At(bytes, 8), 2u);  // element version
  EXPECT_EQ(U32At(bytes, bytes.size() - 4), 1u);

  InStream i(bytes);
  SettingsList back;
  back.Read(i.in);
  ASSERT_TRUE(i.in.Good());
  ASSERT_EQ(back.Count(), 2u);
  // Reading restores the sharing too: both entries are one object, not two equal ones.
  EXPECT_EQ(back.At(0), back.At(1));
  EXPECT_EQ(back.At(0)->key, String(u"K"));
  EXPECT_EQ(back.At(0)->value, String(u"V"));
}

TEST(DataSettings, CompactStreamsHoldOneElementWithoutItsKey) {
  const struct {
    SettingsList list;
    const char16_t *value;
  } cases[] = {{ListOf({{u"A", u"1"}, {u"B", u"2"}}), u"1"}, {SettingsList(), u""}};
  for (const auto &c : cases) {
    // With -1 the list is written as one version 1 element with no count in front. A list of two
    // keeps its first value, "1", and an empty list still yields an element with an empty value.
    OutStream o(-1);
    c.list.Write(o.out);
    const Bytes bytes = o.Contents();
    EXPECT_EQ(U32At(bytes, 4), 1u);  // element version 1
    InStream i(bytes);
    SettingsList back;
    back.ReadSingle(i.in);
    ASSERT_EQ(back.Count(), 1u);
    EXPECT_TRUE(back.At(0)->key.IsEmpty());
    EXPECT_EQ(back.At(0)->value, String(c.value));
  }
  // Object number 0 has no body and stands for the shared default element, so the pointer itself
  // is compared.
  Bytes zero;
  PutU32(zero, 0);
  InStream i(zero);
  SettingsList back;
  back.ReadSingle(i.in);
  ASSERT_EQ(back.Count(), 1u);
  EXPECT_EQ(back.At(0), SettingsRep::Default());
}

TEST(DataSettings, BadElementsAreRefused) {
  Bytes newer, pastLoaded;
  PutU32(newer, 0x80000001);
  // Version 3 is one above the version 2 that Write puts out.
  PutU32(newer, 3);
  OutStream o;
  o.out.PutLong(0x80000002);  // number 2 before number 1
  o.out.PutLong(1);
  o.out.WriteString(String(u"v"));
  const Bytes outOfSequence = o.Contents();
  // Without the top bit, 1 refers to an object already loaded, but nothing has been loaded yet.
  PutU32(pastLoaded, 1);
  const struct {
    const char *what;
    Bytes bytes;
    HRESULT code;
  } cases[] = {
      {"newer version", newer, HRESULT(0xA0048205)},
      {"out of sequence", outOfSequence, HRESULT(0xA0048200)},
      {"past the loaded", pastLoaded, HRESULT(0xA0048200)},
  };
  for (const auto &c : cases) {
    InStream i(c.bytes);
    SettingsList list;
    try {
      list.ReadSingle(i.in);
      ADD_FAILURE() << c.what;
    } catch (const XZEL &e) {
      EXPECT_EQ(e.GetCode(), c.code) << c.what;
    }
  }

  // A number naming a shared object of another kind (made before the stream, whose table
  // releases it at its end).
  struct Other : IUnknown {
    // AddRef and Release return fixed counts and free nothing, so this stack object survives the
    // stream table's release.
    STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
  } foreign;
  Bytes other;
  PutU32(other, 1);
  InStream i(other);
  // Takes number 1 in the table, so the reference resolves, but to something that is not a
  // settings element.
  i.in.HandleArray().Add(&foreign);
  SettingsList list;
  EXPECT_THROW(list.ReadSingle(i.in), XZEL);
}

TEST(DataSettings, ACountAboveTheBytesReadsWhatIsThere) {
  Bytes bytes;
  PutU32(bytes, 0xFFFFFFFF);
  PutU32(bytes, 0);  // the default element
  PutU32(bytes, 0);
  InStream i(bytes);
  SettingsList list;
  // The count promises 4294967295 elements, but two follow. Read keeps those two and stops at the
  // end of the bytes, leaving the stream not Good as the sign of the shortfall.
  list.Read(i.in);
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_FALSE(i.in.Good());
}

TEST(DataSettings, LegacyConversion) {
  std::u16string nested;
  // A million unclosed tags: the conversion must give up on the depth and keep the text as a plain
  // value.
  for (int k = 0; k < 1000000; ++k) nested += u"<a>";
  const struct {
    const char *what;
    const char16_t *key, *value;
    std::vector<std::pair<String, String>> out;
  } cases[] = {
      {"Root with children",
       u"",
       u"<?xml version=\"1.0\"?><Root><A>1</A><B/><C></C><D>x y</D></Root>",
       {{String(u"A"), String(u"1")}, {String(u"D"), String(u"x y")}}},
      {"plain text", u"", u"Input 3", {{String(u"ChannelDataSource"), String(u"Input 3")}}},
      {"other root",
       u"",
       u"<Top><A>1</A></Top>",
       {{String(u"ChannelDataSource"), String(u"<Top><A>1</A></Top>")}}},
      {"keyed element", u"Gain", u"<Root", {{String(u"Gain"), String(u"<Root")}}},
      {"empty Root", u"K", u"<Root/>", {}},
      {"nested deeper than the reader goes",
       u"K",
       nested.c_str(),
       {{String(u"K"), String(nested.c_str())}}},
  };
  for (const auto &c : cases) {
    SettingsList legacy;
    legacy.Set(String(c.key), String(c.value));
    // The stale entry must be gone afterwards, which shows that conversion replaces the target's
    // content. For "<Root/>" that leaves an empty list, still reported as success.
    SettingsList out = ListOf({{u"stale", u"1"}});
    ASSERT_TRUE(legacy.ConvertLegacy(&out)) << c.what;
    std::vector<std::pair<String, String>> got;
    for (size_t k = 0; k < out.Count(); ++k) got.emplace_back(out.At(k)->key, out.At(k)->value);
    // Order counts as well: A comes before D, and the empty B and C are dropped.
    EXPECT_EQ(got, c.out) << c.what;
    EXPECT_EQ(legacy.At(0)->key, String(c.key)) << c.what;  // the source is left alone
  }
  // Conversion applies to a list of exactly one element; with two or none it returns false.
  SettingsList two = ListOf({{u"A", u"1"}, {u"B", u"2"}}), out;
  EXPECT_FALSE(two.ConvertLegacy(&out));
  EXPECT_FALSE(SettingsList().ConvertLegacy(&out));
}

}  // namespace
