#include "utility/text/zelstring.h"

#include <gtest/gtest.h>

#include "utility/tests/foreign_string.h"
#include "utility/tests/print_string.h"

#include <cstring>
#include <thread>
#include <vector>

#include "utility/text/stringstream.h"

using ZEL::String;
using ZELString::StringRep;

TEST(ZelString, EmptyResultsShareOneRepresentation) {
  String a, b = String::FromWide(nullptr), c = String::FromWide(u""),
            d = String::FromMultiByte("", 0);
  for (const String *s : {&b, &c, &d}) {
    EXPECT_TRUE(s->SharesWith(a));
    EXPECT_EQ(s->length(), 0u);
  }
  EXPECT_EQ(a.Capacity(), 9u);
  String e = String::FromChar(20, 0);
  EXPECT_EQ(e.length(), 0u);
  EXPECT_EQ(e.Capacity(), 21u);
  EXPECT_FALSE(e.SharesWith(a));
  EXPECT_EQ(String::FromChar(3, u'x'), u"xxx");
}

// Strings leave the empty representation's count alone; references handed across the
// interface are counted, and one adopted with Attach is given back, so that no sequence of
// hand-outs and releases brings the count down.
TEST(ZelString, EmptyStringsKeepTheSharedCountBalanced) {
  const LONG before = String().RefCount();
  {
    String a, b = a, c = std::move(b), d;
    d = a;
    d = std::move(c);
  }
  EXPECT_EQ(String().RefCount(), before);
  for (int i = 0; i < 3; ++i) {
    IZELString *out = nullptr;
    String().GetInterface(&out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Release(), ULONG(before));
  }
  {
    IZELString *out = nullptr;
    String().GetInterface(&out);
    String adopted;
    adopted.Attach(out);
    String assigned;
    assigned.AssignInterface(String().AsInterface());
    EXPECT_TRUE(adopted.SharesWith(assigned));
  }
  EXPECT_EQ(String().RefCount(), before);
  // Still shared: writing to an empty string makes a representation of its own.
  String w;
  w.AppendChar(u'x');
  EXPECT_EQ(w, u"x");
  EXPECT_TRUE(String().IsEmpty());
}

TEST(ZelString, HeaderLayoutBeforeTheCharacters) {
  String s(u"abc");
  const char *chars = reinterpret_cast<const char *>(s.c_str());
  const char *header = chars - 32;
  LONG refs;
  ULONG capacity, length;
  std::memcpy(&refs, header + 20, 4);
  std::memcpy(&capacity, header + 24, 4);
  std::memcpy(&length, header + 28, 4);
  EXPECT_EQ(refs, 1);
  EXPECT_EQ(capacity, 8u);
  EXPECT_EQ(length, 4u);
  IZELString *rep = s.AsInterface();
  EXPECT_EQ(reinterpret_cast<const char *>(rep), header);
  EXPECT_EQ(rep->GetKind(), 9u);
  EXPECT_EQ(rep->GetData(), s.c_str());
}

TEST(ZelString, FromWideNBoundsAndErrors) {
  try {
    String::FromWideN(u"abc", -1);
    FAIL() << "no exception";
  } catch (const xmsg &e) {
    EXPECT_STREQ(e.what(), "ZEL::String size too big");
  }
  EXPECT_EQ(String::FromWideN(u"abc", 10), u"abc");
  EXPECT_EQ(String::FromWideN(u"abcdef", 2), u"ab");
  EXPECT_TRUE(String::FromWideN(nullptr, 5).IsEmpty());
  // The source is read no further than the count, even without a NUL.
  const char16_t unterminated[3] = {u'x', u'y', u'z'};
  EXPECT_EQ(String::FromWideN(unterminated, 3), u"xyz");
}

TEST(ZelString, AppendGrowsByHalfAndHandlesItself) {
  String s(u"1234567");
  EXPECT_EQ(s.Capacity(), 8u);
  s.AppendChar(u'8');
  EXPECT_EQ(s.Capacity(), 13u);
  EXPECT_EQ(s, u"12345678");
  s.Append(s);
  EXPECT_EQ(s, u"1234567812345678");
  s.AppendWide(s.c_str() + 12);  // a source inside its own block
  EXPECT_EQ(s, u"12345678123456785678");
  String t(u"hello");
  t.AppendSub(String(u"world"), 1, 100);
  EXPECT_EQ(t, u"helloorld");
  t.AppendSub(String(u"ab"), 2, 1);
  EXPECT_EQ(t, u"helloorld");
}

TEST(ZelString, CopyOnWriteDetachesTheChangedCopy) {
  String a(u"shared");
  String b = a;
  EXPECT_TRUE(a.SharesWith(b));
  EXPECT_EQ(a.RefCount(), 2);
  b.AppendChar(u'!');
  EXPECT_EQ(a, u"shared");
  EXPECT_EQ(b, u"shared!");
  EXPECT_FALSE(a.SharesWith(b));
  EXPECT_EQ(a.RefCount(), 1);
  String c = a;
  c.ReplaceChar(u's', u'S');
  EXPECT_EQ(a, u"shared");
  EXPECT_EQ(c, u"Shared");
}

TEST(ZelString, CopyOnWriteAcrossThreads) {
  const String original(u"the text every thread starts from");
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  std::atomic<int> faults{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        String copy = original;
        String second = copy;
        if (i % 3 == 0) second.AppendChar(static_cast<WCHAR>(u'a' + t));
        if (copy != original) ++faults;
        if (i % 3 == 0 && second.length() != original.length() + 1) ++faults;
      }
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(original.RefCount(), 1);
  EXPECT_EQ(original, u"the text every thread starts from");
}

TEST(ZelString, ReplaceAndErase) {
  struct Case {
    const char16_t *text;
    ULONG index, count;
    const char16_t *other, *expected;
  } cases[] = {
      {u"abc", 3, 0, u"de", u"abcde"},  // at the end: appends
      {u"abcdef", 1, 2, u"", u"adef"},  // empty other: removes only
      {u"abcdef", 2, 100, u"", u"ab"},  // count past the end
      {u"abcdef", 2, 100, u"XY", u"abXY"},
      {u"abcdef", 0, 1, u"0123456789", u"0123456789bcdef"},
      {u"", 0, 5, u"x", u"x"},
  };
  for (const Case &c : cases) {
    String s(c.text);
    s.Replace(c.index, c.count, String(c.other));
    EXPECT_EQ(s, c.expected) << "in " << s.ToUtf8();
  }
  String s(u"abc");
  EXPECT_THROW(s.Replace(4, 1, String(u"x")), xmsg);
  EXPECT_EQ(s, u"abc");
  s.Erase(0, 2);
  EXPECT_EQ(s, u"c");
  String self(u"abc");
  self.Replace(1, 1, self);
  EXPECT_EQ(self, u"aabcc");
}

TEST(ZelString, ComparisonsAreOrdinal) {
  EXPECT_TRUE(String(u"abc") == String(u"abc"));
  EXPECT_FALSE(String(u"abc") == String(u"ABC"));
  EXPECT_LT(String(u"ab").Compare(String(u"abc")), 0);
  EXPECT_GT(String(u"\xE9").Compare(String(u"z")), 0);
  EXPECT_LT(String(u"Z"), String(u"a"));
  EXPECT_TRUE(String() == nullptr);
}

TEST(ZelString, BstrConversions) {
  BSTR out = SysAllocString(u"old");  // freed by GetBSTR
  EXPECT_EQ(String().AsInterface()->GetBSTR(&out), S_OK);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(String(u"abc").AsInterface()->GetBSTR(&out), S_OK);
  EXPECT_EQ(SysStringLen(out), 3u);
  String back = String::FromBSTR(&out);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(back, u"abc");

  BSTR empty = SysAllocString(u"");
  String fromEmpty = String::FromBSTR(&empty);
  EXPECT_TRUE(fromEmpty.IsEmpty());
  EXPECT_FALSE(fromEmpty.SharesWith(String()));
  BSTR withNul = SysAllocStringLen(u"ab\0", 3);
  String s = String::FromBSTR(&withNul);
  EXPECT_EQ(s.length(), 2u);
  EXPECT_EQ(s, u"ab");
  BSTR none = nullptr;
  EXPECT_TRUE(String::FromBSTR(&none).SharesWith(String()));
}

TEST(ZelString, SetFromBstrRefusesSharedOrTooLong) {
  String s(u"abcd");  // capacity 8
  BSTR fits = SysAllocString(u"1234567");
  BSTR tooLong = SysAllocString(u"12345678");
  String copy = s;
  EXPECT_EQ(s.AsInterface()->SetFromBSTR(fits), E_FAIL);
  EXPECT_EQ(s, u"abcd");
  copy = String();
  EXPECT_EQ(s.AsInterface()->SetFromBSTR(tooLong), E_FAIL);
  EXPECT_EQ(s, u"abcd");
  EXPECT_EQ(s.AsInterface()->SetFromBSTR(fits), S_OK);
  EXPECT_EQ(s, u"1234567");
  EXPECT_EQ(s.AsInterface()->SetFromBSTR(nullptr), S_OK);
  EXPECT_TRUE(s.IsEmpty());
  SysFreeString(fits);
  SysFreeString(tooLong);
}

TEST(ZelString, VariantAndCopyTo) {
  VARIANT v{};
  v.vt = VT_EMPTY;
  EXPECT_EQ(String(u"xyz").AsInterface()->GetVariant(&v), S_OK);
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)), u"xyz");
  SysFreeString(v.bstrVal);
  EXPECT_EQ(String().AsInterface()->GetVariant(&v), S_OK);
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(v.bstrVal, nullptr);

  WCHAR buffer[4];
  EXPECT_EQ(String(u"abcd").AsInterface()->CopyTo(sizeof buffer, buffer), E_FAIL);
  EXPECT_EQ(String(u"abc").AsInterface()->CopyTo(sizeof buffer, buffer), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"abc");
}

TEST(ZelString, ForeignImplementationsAreCopied) {
  ForeignString wide(u"wide text", false);
  String a = String::FromInterface(&wide);
  EXPECT_EQ(a, u"wide text");
  EXPECT_NE(a.c_str(), wide.GetData());
  ForeignString narrow(u"narrow", true);
  String b;
  narrow.AddRef();
  b.Attach(&narrow);
  EXPECT_EQ(b, u"narrow");
  EXPECT_EQ(narrow.m_refs, 1u);  // the received reference was released

  VARIANT_BOOL eq = VARIANT_FALSE;
  EXPECT_EQ(a.AsInterface()->IsEqual(&wide, &eq), S_OK);
  EXPECT_EQ(eq, VARIANT_TRUE);
  ForeignString nullText(u"", false);
  nullText.m_nullBstr = true;
  EXPECT_EQ(String().AsInterface()->IsEqual(&nullText, &eq), S_OK);
  EXPECT_EQ(eq, VARIANT_TRUE);
  nullText.m_nullBstr = false;  // an empty, non-null BSTR
  EXPECT_EQ(String().AsInterface()->IsEqual(&nullText, &eq), S_OK);
  EXPECT_EQ(eq, VARIANT_FALSE);
  // Same-layout strings are shared, not copied.
  String own(u"own");
  String shared = String::FromInterface(own.AsInterface());
  EXPECT_TRUE(shared.SharesWith(own));
}

TEST(ZelString, InterfaceOutParameters) {
  String target;
  {
    String::OutParam out(target);
    String(u"given").GetInterface(out);
  }
  EXPECT_EQ(target, u"given");
  EXPECT_EQ(target.RefCount(), 1);
  IZELString *made = nullptr;
  ASSERT_EQ(target.AsInterface()->CreateNew(20, &made), S_OK);
  ULONG capacity = 0;
  made->GetCapacity(&capacity);
  EXPECT_EQ(capacity, 20u);
  EXPECT_EQ(made->Length(), 0u);
  EXPECT_EQ(made->Release(), 0u);
  IUnknown *unk = nullptr;
  EXPECT_EQ(
      target.AsInterface()->QueryInterface(IID_IAutoZELString, reinterpret_cast<void **>(&unk)),
      S_OK);
  EXPECT_EQ(unk, target.AsInterface());
  unk->Release();
  EXPECT_EQ(target.AsInterface()->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&unk)),
            E_NOINTERFACE);
  EXPECT_EQ(unk, nullptr);
}

TEST(ZelString, Utf8AndNarrowText) {
  EXPECT_EQ(String::FromUtf8("caf\xC3\xA9"), u"caf\u00E9");
  // Ill-formed input becomes U+FFFD, one per bad byte here; the text is never longer
  // than the input.
  struct Case {
    const char *utf8;
    const char16_t *text;
  } cases[] = {
      {"a\xC3", u"a\uFFFD"},
      {"\xFF\xFE\xFD", u"\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80x", u"\uFFFD\uFFFD\uFFFDx"},  // an encoded surrogate
  };
  for (const Case &c : cases) EXPECT_EQ(String::FromUtf8(c.utf8), c.text) << c.utf8;
  EXPECT_EQ(String::FromMultiByte("plain", 1), u"plain");
  String s(u"narrow");
  String copy = s;
  const char *first = s.ToNarrow();
  EXPECT_STREQ(first, "narrow");
  EXPECT_FALSE(s.SharesWith(copy));  // ToNarrow makes the representation the string's own
  EXPECT_STREQ(s.ToNarrow(), "narrow");
}

TEST(ZelString, TrimReplaceAllIndent) {
  EXPECT_EQ(String(u"  \t a b \n").Trimmed(), u"a b");
  EXPECT_TRUE(String(u" \t\r\n").Trimmed().IsEmpty());
  EXPECT_EQ(String::ReplaceAll(String(u"aaa"), String(u"aa"), String(u"b")), u"ba");
  EXPECT_EQ(String::ReplaceAll(String(u"x.y.z"), String(u"."), String(u"::")), u"x::y::z");
  EXPECT_EQ(String::ReplaceAll(String(u"abc"), String(), String(u"q")), u"abc");
  EXPECT_EQ(ZEL::IndentText(String(u"t"), 2), u"t    ");
}

TEST(ZelString, BuffersStayInsideTheirCapacity) {
  String s;
  WCHAR *p = s.GetBuffer(5);
  std::memcpy(p, u"hello", 10);
  s.ReleaseBuffer();
  EXPECT_EQ(s, u"hello");
  // A caller that fills the whole block without a NUL gets a cut text, not an over-read.
  p = s.AllocBuffer(8);
  for (int i = 0; i < 8; ++i) p[i] = u'x';
  s.ReleaseBuffer();
  EXPECT_EQ(s.length(), 7u);
  EXPECT_EQ(s, u"xxxxxxx");
}

TEST(ZelString, GetLineAndExtract) {
  ZEL::IStringStream in(String(u"ab,cd"));
  String s;
  s.GetLine(in, u',');
  EXPECT_EQ(s, u"ab");
  s.GetLine(in, u',');
  EXPECT_EQ(s, u"cd");
  s.GetLine(in, u',');
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_TRUE(in.fail());

  std::u16string longLine(100, u'q');
  ZEL::IStringStream lines(String::FromStdWString(longLine + u"\nnext"));
  s.GetLine(lines);
  EXPECT_EQ(s.ToStdWString(), longLine);

  ZEL::IStringStream words(String(u"  first second-word\tthird"));
  String w;
  words >> w;
  EXPECT_EQ(w, u"first");
  String shared = w;
  words >> w;
  EXPECT_EQ(w, u"second-word");
  EXPECT_EQ(shared, u"first");
  words >> w;
  EXPECT_EQ(w, u"third");
  words >> w;
  EXPECT_TRUE(w.IsEmpty());
  EXPECT_TRUE(words.fail());
}
