// The find kinds' class objects, settings texts and stored forms.
#include "analysis/find/findkinds.h"

#include <gtest/gtest.h>

#include "analysis/find/findsettings.h"
#include "analysis/find/tests/find_fixtures.h"
#include "platform/kernel/localeinfo.h"
#include "utility/locale/localesetup.h"

namespace {

using namespace findtest;
using Trevo::FindClassObject;

// Checks the find kinds without any dialog: the identity and names their class objects report, the
// binary form they load and save, and the settings text they exchange with macros. Class objects
// come from FindClassObject by kind number and instances from NewKind, and SettingsOf exposes an
// instance's state after a load or a SetFindData. Returned IZELString pointers go through Str,
// which attaches them to a ZEL::String, so each is to be passed to it once. The settings text is
// tested first as a bare reader and writer, then through the kinds, and last under a comma locale.
std::u16string Str(IZELString *s) {
  ZEL::String text;
  text.Attach(s);
  return text.ToStdWString();
}

TEST_F(FindTest, EveryClassObjectAnswersItsCategoryIdAndNumber) {
  const GUID other = qv::MakeGuid("{BDD6A900-4AF4-11D3-80AD-005004AD3C54}");
  // Kind numbers run without gaps from 0 to kFindKindCount - 1, and each must have a class object,
  // since the result is used without a null check.
  for (WORD n = 0; n < Trevo::kFindKindCount; ++n) {
    SCOPED_TRACE(n);
    Trevo::IFindClass *c = FindClassObject(n);
    EXPECT_EQ(c->IsOtherGuid(&Trevo::kFindCategory), S_OK);
    EXPECT_EQ(c->IsOtherGuid(&other), S_FALSE);
    const GUID *guid = nullptr;
    c->GetGuid(&guid);
    ASSERT_NE(guid, nullptr);
    EXPECT_EQ(*guid, Trevo::kFindCategory);
    DWORD id = 0, instanceId = 0;
    c->GetClassId(&id);
    // A class id packs two values: the kind number in the low 16 bits and the id space of
    // kFindKindSpace in the high 16 bits. An instance reports the same id as its class object.
    EXPECT_EQ(id & 0xFFFF, n);
    EXPECT_EQ(id >> 16, DWORD(VEK::IdSpaceOf(Trevo::kFindKindSpace)));
    CComPtr<Trevo::ITrevoFind> find = NewKind(n);
    ASSERT_TRUE(find);
    find->GetClassId(&instanceId);
    EXPECT_EQ(instanceId, id);
    // AddRef and Release both answer 1, so the count doesn't follow the callers. That is why c can
    // be a plain pointer here.
    EXPECT_EQ(c->AddRef(), 1u);
    EXPECT_EQ(c->Release(), 1u);
    // The registry gives the class object by the instance's id, and the script name back.
    CComPtr<Trevo::IFindClass> found = Trevo::FindClassOf(find);
    EXPECT_EQ(found.p, c);
    IZELString *script = nullptr;
    c->GetScriptName(&script);
    EXPECT_EQ(Trevo::FindClassByScriptName(ZEL::String(Str(script).c_str())).p, c);
  }
}

// Rows are indexed by kind number, so reordering the kinds breaks this table. The dialog column is
// true for the kinds that have settings to enter and false for 4 to 9, which just go to a place.
TEST_F(FindTest, TheKindsTable) {
  struct Row {
    WORD n;
    const char16_t *name, *script, *display, *category;
    LONG flags;
    bool dialog;
  } rows[] = {
      {0, u"class FindLocalMax", u"Local maxima", u"Local maxima", u"Find Data", 0x81, true},
      {1, u"class FindLocalMin", u"Local minima", u"Local minima", u"Find Data", 0x81, true},
      {2, u"class FindDataAbove", u"Data above", u"Data above", u"Find Data", 0x81, true},
      {3, u"class FindDataBelow", u"Data below", u"Data below", u"Find Data", 0x81, true},
      {4, u"class FindStartOfFile", u"Start of file", u"Start of file", u"Go", 0xA4, false},
      {5, u"class FindEndOfFile", u"End of file", u"End of file", u"Go", 0xA2, false},
      {6, u"class FindStartOfRecord", u"Start of this block", u"Start of this block", u"Go", 0xE4,
       false},
      {7, u"class FindEndOfRecord", u"End of this block", u"End of this block", u"Go", 0xE2, false},
      {8, u"class FindStartOfNextRecord", u"Start of next block", u"Start of next block", u"Go",
       0xE2, false},
      {9, u"class FindEndOfPreviousRecord", u"End of previous block", u"End of previous block",
       u"Go", 0xA4, false},
      {10, u"class FindMoveForward", u"Move forward", u"Move forward", u"Go", 0xA2, true},
      {11, u"class FindMoveBackward", u"Move backward", u"Move backward", u"Go", 0xA4, true},
      {12, u"class FindComment", u"Search for comment", u"Search for comment", u"Find Comment",
       0x01, true},
      {13, u"class FindEventMarker", u"Search for event marker", u"Search for event marker",
       u"Find Event Marker", 0x01, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.n);
    Trevo::IFindClass *c = FindClassObject(r.n);
    IZELString *s = nullptr;
    c->GetName(&s);
    EXPECT_EQ(Str(s), r.name);
    c->GetScriptName(&s);
    EXPECT_EQ(Str(s), r.script);
    c->GetDisplayName(nullptr, &s);  // a null document names the block
    EXPECT_EQ(Str(s), r.display);
    c->GetCategoryName(&s);
    EXPECT_EQ(Str(s), r.category);
    LONG flags = 0;
    c->GetFlags(&flags);
    EXPECT_EQ(flags, r.flags);
    // Starts as a non-null dummy, so a kind without a dialog passes only if GetDialogTemplate
    // really writes null.
    HGLOBAL resource = reinterpret_cast<HGLOBAL>(1);
    c->GetDialogTemplate(&resource);
    EXPECT_EQ(resource != nullptr, r.dialog);
  }
}

TEST_F(FindTest, DescriptionsFollowTheDirectionOnlyWhereTheKindHasOne) {
  IZELString *s = nullptr;
  FindClassObject(Trevo::kFindLocalMax)->GetDescription(nullptr, 1, &s);
  EXPECT_EQ(Str(s),
            u"Search forward for the next local maximum that exceeds the set noise threshold.");
  FindClassObject(Trevo::kFindLocalMax)->GetDescription(nullptr, 0, &s);
  EXPECT_EQ(Str(s),
            u"Search backward for the previous local maximum that exceeds the set "
            u"noise threshold.");
  // Backward isn't tied to one value: 0 and -7 both give the backward text, while 1 gives the
  // forward one.
  FindClassObject(Trevo::kFindComment)->GetDescription(nullptr, -7, &s);
  EXPECT_EQ(Str(s),
            u"Search backward for the previous comment.  To look for specific text in "
            u"comments, enter it into the text entry box below.");
  // A kind whose target is a fixed place has one description, whatever direction is passed.
  for (LONG direction : {1, 0, 2, -1}) {
    FindClassObject(Trevo::kFindEndOfRecord)->GetDescription(nullptr, direction, &s);
    EXPECT_EQ(Str(s), u"Move to the end of this block.");
  }
}

TEST_F(FindTest, StoredFormsOfTheKinds) {
  // A body is a 16-bit version followed by the kind's settings. Doubles are given as two 32-bit
  // halves, low half first: 0x9999999A then 0x3FB99999 is 0.1, and 0 then 0x40040000 is 2.5.
  // Fields a kind doesn't store keep their defaults of 0.05, 0 and 1. For kind 12 at version 2 the
  // last byte is the inverse of justThisChannel: 1 loads as false and 0 as true.
  struct Case {
    WORD n;
    bstest::Bytes body;
    HRESULT result;
    double threshold;
    float limit;
    double amount;
    const char16_t *text;
    bool just;
    bool same;  // written back as read
  } cases[] = {
      {0, bstest::Bytes().u16(2).u32(0x9999999A).u32(0x3FB99999), S_OK, 0.1, 0, 1, u"", false,
       true},
      {1, bstest::Bytes().u16(1).u32(0x9999999A).u32(0x3FB99999), S_OK, 0.05, 0, 1, u"", false,
       false},
      {0, bstest::Bytes().u16(3).u32(0x9999999A).u32(0x3FB99999), ZEL_E_NEWERVERSION, 0.1, 0, 1,
       u"", false, false},
      {0, bstest::Bytes().u16(2).u32(0), E_FAIL, 0.05, 0, 1, u"", false, false},
      {2, bstest::Bytes().u16(7).u32(0).u32(0x40040000), S_OK, 0.05, 2.5f, 1, u"", false, false},
      {10, bstest::Bytes().u16(1).u32(0).u32(0x40000000), S_OK, 0.05, 0, 2, u"", false, true},
      {12, bstest::Bytes().u16(2).str(u"abc").u8(1), S_OK, 0.05, 0, 1, u"abc", false, true},
      {12, bstest::Bytes().u16(2).str(u"abc").u8(0), S_OK, 0.05, 0, 1, u"abc", true, true},
      {12, bstest::Bytes().u16(1).str(u"x").u8(1), S_OK, 0.05, 0, 1, u"x", true, false},
      {12, bstest::Bytes().u16(3).str(u"x").u8(1), S_OK, 0.05, 0, 1, u"x", false, false},
      {13, bstest::Bytes().u16(9).u8(0), S_OK, 0.05, 0, 1, u"", true, false},
  };
  // The local maximum kind reports version 3 as newer yet still takes its 0.1, whereas a body cut
  // short leaves 0.05 in place. Kind 1 loads version 1 successfully but stays at 0.05. Kinds 2, 12
  // and 13 accept versions 7, 3 and 9 without an error.
  for (Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " " << c.body.size());
    CComPtr<Trevo::ITrevoFind> find = NewKind(c.n);
    EXPECT_EQ(msgtest::LoadFrom(find, msgtest::Stream(c.body)), c.result);
    const Trevo::FindKindSettings s = SettingsOf(find);
    EXPECT_DOUBLE_EQ(s.noiseThreshold, c.threshold);
    EXPECT_EQ(s.limit, c.limit);
    EXPECT_DOUBLE_EQ(s.amountToMove, c.amount);
    EXPECT_EQ(s.whatToLookFor.ToStdWString(), c.text);
    EXPECT_EQ(s.justThisChannel, c.just);
    // Compared just for rows marked same; false means the bytes aren't checked, not that they must
    // differ.
    if (c.same) EXPECT_EQ(msgtest::Saved(find, c.body.size()), c.body.s) << "written back";
  }
  // The kinds without settings read and write nothing.
  CComPtr<Trevo::ITrevoFind> place = NewKind(Trevo::kFindStartOfFile);
  // The 100 is an upper limit on the bytes returned, so an empty string shows that nothing was
  // written.
  EXPECT_EQ(msgtest::Saved(place, 100), std::string());
}

TEST_F(FindTest, AFailedStreamReadHandsOutNoInstance) {
  CComPtr<IPersistObject> made;
  // Loading version 3 into an existing instance still changes its threshold, but creation from a
  // stream must not hand out such a half-accepted object.
  const std::string bytes = msgtest::Stream(bstest::Bytes().u16(3).u32(0).u32(0));
  const HRESULT hr = qv::ComBoundary([&] {
    BinInStreamImpl in(bstest::InBuf(bytes));
    return FindClassObject(Trevo::kFindLocalMax)->CreateFromStream(0, &in, &made.p);
  });
  EXPECT_EQ(hr, ZEL_E_NEWERVERSION);
  EXPECT_EQ(made.p, nullptr);
  const std::string good = msgtest::Stream(bstest::Bytes().u16(2).u32(0).u32(0x3FF00000));
  // made is still empty after the failed attempt, so writing through &made.p drops no reference.
  // The HRESULT is ignored because the check on made covers it.
  qv::ComBoundary([&] {
    BinInStreamImpl in(bstest::InBuf(good));
    return FindClassObject(Trevo::kFindLocalMax)->CreateFromStream(0, &in, &made.p);
  });
  ASSERT_TRUE(made);
  CComPtr<Trevo::ITrevoFind> find;
  made->QueryInterface(Trevo::IID_ITrevoFind, reinterpret_cast<void **>(&find.p));
  EXPECT_DOUBLE_EQ(SettingsOf(find).noiseThreshold, 1.0);
}

// ---- The settings text

TEST(FindSettingsText, ReaderVectors) {
  using M = Trevo::FindSettings;
  // An entry counts once its closing semicolon is seen, so "Limit=5" yields nothing. Keys are
  // folded to lower case and the later duplicate wins. The first equals sign splits key from
  // value, and an entry without one has its key as value too. In a value, two semicolons stand for
  // one, ";;comma;;" for a comma and a doubled quote for one quote; "v=x;;;" is therefore "x;"
  // plus the closing semicolon.
  struct Case {
    const char16_t *text;
    M entries;
  } cases[] = {
      {u"", {}},
      {u"Limit=5", {}},
      {u"A=1;a=2;", {{u"a", u"2"}}},
      {u"k=a=b;", {{u"k", u"a=b"}}},
      {u"x;y=1;", {{u"x", u"x"}, {u"y", u"1"}}},
      {u";k=v;", {{u"", u""}, {u"k", u"v"}}},
      {u"v=a;;b;;comma;;c\"\"d;", {{u"v", u"a;b,c\"d"}}},
      {u"v=x;;;", {{u"v", u"x;"}}},
      {u"NoiseThreshold=0.05;trailing", {{u"noisethreshold", u"0.05"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    EXPECT_EQ(Trevo::FindSettingsReader(c.text), c.entries);
  }
}

TEST(FindSettingsText, WriterEscapesAndReadsBack) {
  EXPECT_EQ(Trevo::FindSettingsWriter({}).ToStdWString(), u"");
  // The keys are lower case on purpose: the reader folds case, so a map with capitals would not
  // compare equal after the round trip.
  const Trevo::FindSettings m{{u"v", u"a;b,c\"d"}, {u"w", u"x;"}};
  const ZEL::String text = Trevo::FindSettingsWriter(m);
  EXPECT_EQ(text.ToStdWString(), u"v=a;;b;;comma;;c\"\"d;w=x;;;");
  EXPECT_EQ(Trevo::FindSettingsReader(text), m);
  // Keys set by a kind keep their spelling and sort before the lower-case ones.
  const Trevo::FindSettings mixed{
      {u"WhatToLookFor", u"x"}, {u"JustThisChannel", u"1"}, {u"a", u"2"}};
  EXPECT_EQ(Trevo::FindSettingsWriter(mixed).ToStdWString(),
            u"JustThisChannel=1;WhatToLookFor=x;a=2;");
}

TEST_F(FindTest, KindsReadAndWriteTheirSettingsText) {
  CComPtr<Trevo::ITrevoFind> max = NewKind(Trevo::kFindLocalMax);
  // All cases run on one instance, so their order matters. Text that can't be read as a number, or
  // an entry that isn't closed, leaves the value of the case before: 0.3 survives "abc", and 0.1
  // survives the last row.
  struct Case {
    const char16_t *text;
    double threshold;
  } cases[] =
      {
          {u"NoiseThreshold=0.2;", 0.2}, {u"NOISETHRESHOLD=0.3;", 0.3},
          {u"NoiseThreshold=abc;", 0.3}, {u"NoiseThreshold= 0.1;", 0.1},
          {u"NoiseThreshold=0.07", 0.1},  // no closing semicolon: no entry
      };
  for (const Case &c : cases) {
    max->SetFindData(c.text);
    EXPECT_DOUBLE_EQ(SettingsOf(max).noiseThreshold, c.threshold);
  }
  EXPECT_EQ(FindDataOf(max), u"NoiseThreshold=0.1;");
  EXPECT_EQ(FindDataOf(max, u"other=1;NOISETHRESHOLD=9;"), u"NoiseThreshold=0.1;other=1;")
      << "keeps the other entries and replaces its own whatever its case";

  CComPtr<Trevo::ITrevoFind> comment = NewKind(Trevo::kFindComment);
  comment->SetFindData(u"JustThisChannel=1;WhatToLookFor=New Comment;");
  EXPECT_TRUE(SettingsOf(comment).justThisChannel);
  // Unlike the threshold kind above, the comment kind doesn't carry over entries of the text it is
  // given: "stale=1;" is gone from the result.
  EXPECT_EQ(FindDataOf(comment, u"stale=1;"), u"JustThisChannel=1;WhatToLookFor=New Comment;");
  // A value other than 0 or 1 changes nothing, so the flag keeps the true set just before.
  comment->SetFindData(u"JustThisChannel=2;");
  EXPECT_TRUE(SettingsOf(comment).justThisChannel) << "neither 0 nor 1";
  comment->SetFindData(u"justthischannel=0;");
  EXPECT_FALSE(SettingsOf(comment).justThisChannel);

  CComPtr<Trevo::ITrevoFind> move = NewKind(Trevo::kFindMoveBackward);
  EXPECT_EQ(FindDataOf(move), u"AmountToMove=1;");
  move->SetFindData(u"AmountToMove=2.5;");
  EXPECT_DOUBLE_EQ(SettingsOf(move).amountToMove, 2.5);

  // Kinds that go to a place accept any settings and hand the given text back untouched, even when
  // it isn't a well-formed entry.
  for (WORD n = Trevo::kFindStartOfFile; n <= Trevo::kFindEndOfPreviousRecord; ++n) {
    CComPtr<Trevo::ITrevoFind> place = NewKind(n);
    EXPECT_EQ(place->SetFindData(u"x=1;"), S_OK);
    EXPECT_EQ(FindDataOf(place, u"as it was"), u"as it was");
  }
}

// The user's regional settings pinned for a test.
class PinnedLocale {
 public:
  explicit PinnedLocale(const char *name) {
    qv::SetUserLocale(name);
    ZEL::RebuildLocaleInfo();
    ZEL::GetLocaleInfo();
  }
  ~PinnedLocale() {
    qv::SetUserLocale(nullptr);
    ZEL::RebuildLocaleInfo();
  }
};

TEST_F(FindTest, TheLimitReadsBackInACommaLocale) {
  PinnedLocale de("de_DE");
  CComPtr<Trevo::ITrevoFind> above = NewKind(Trevo::kFindDataAbove);
  Trevo::FindKindSettings s = SettingsOf(above);
  s.limit = 2.5f;
  Trevo::SetFindKindSettings(above, s);
  EXPECT_EQ(FindDataOf(above), u"Limit=2.5;") << "written in the classic form";
  CComPtr<Trevo::ITrevoFind> back = NewKind(Trevo::kFindDataAbove);
  back->SetFindData(u"Limit=2.5;");
  EXPECT_FLOAT_EQ(SettingsOf(back).limit, 2.5f);
  // As macros recorded with the user's separator hold it.
  back->SetFindData(u"Limit=3;;comma;;5;");
  EXPECT_FLOAT_EQ(SettingsOf(back).limit, 3.5f);
  // Unreadable text keeps the limit of the step before, 3.5, rather than resetting it to 0.
  back->SetFindData(u"limit=x;");
  EXPECT_FLOAT_EQ(SettingsOf(back).limit, 3.5f);
}

}  // namespace
