// The find message: its stored form, its constructors and its parameter text.
#include "messages/findmessage.h"

#include <gtest/gtest.h>

#include "analysis/find/tests/find_fixtures.h"
#include "framework/vekids.h"

namespace {

using namespace findtest;
using bstest::Bytes;
using Trevo::FindDlgMessage;

// Checks how a find message is stored, built and turned into parameter text. The fixture cuts a
// default message's saved bytes into an id part, a data part and the bytes of an absent Find;
// Record then puts a hand-made data part between the other two to imitate older, newer or damaged
// records. The remaining tests build messages from a Find object or from a kind's script name and
// look at the resulting fields. New messages go straight into Hold, whose CComPtr keeps them alive
// while the raw pointer gives access to their fields.
CComPtr<IMessage> Hold(FindDlgMessage *m) { return CComPtr<IMessage>(m->AsMessage()); }

// What a message saves (the whole body after the stream's header).
std::string SavedAll(IPersistObject *object) { return msgtest::Saved(object, 1 << 20); }

// The whole stream a message saves, header and all.
std::string Stream(IPersistObject *object) {
  std::stringbuf buf(std::ios::in | std::ios::out | std::ios::binary);
  {
    // The inner block ends the writer's life before buf is read, so whatever it still writes out
    // when destroyed is part of the returned string.
    BinOutStreamImpl out(&buf, false, false, 0);
    EXPECT_EQ(object->Save(&out), S_OK);
  }
  return buf.str();
}

// The VEKIdMessage part of a find message: what a plain message of its id and flags saves.
std::string IdPart() {
  CComPtr<IMessage> plain(new VEKIdMessage(VEKIds::Find, Trevo::kFindMessageFlags));
  return SavedAll(plain);
}

// The form of the default data, up to the check (the Find follows).
Bytes DefaultData(DWORD version = 3) {
  Bytes b;
  // 0xFFFFFFFF is the ChannelIndex of -1, and the pair 0, 0x3FF00000 is the SelectTime of 1.0, low
  // half first. Later versions append fields: version 2 adds the 16-bit SelectAll, version 3 the
  // time fields, the text and the check. Passing 4 gives the version 3 layout under a higher
  // number.
  b.u32(version).u32(0).u32(1).u32(0).u32(0xFFFFFFFF).u32(0).u32(0x3FF00000).u32(1);
  if (version >= 2) b.u16(0);
  if (version >= 3) b.u32(2).u32(0).str(u"").u32(987654);
  return b;
}

class FindMessageTest : public FindTest {
 protected:
  void SetUp() override {
    FindTest::SetUp();
    idPart = IdPart();
    CComPtr<IMessage> m = Hold(new FindDlgMessage());
    const std::string all = SavedAll(m);
    // The split relies on the id part being an exact prefix and on the default data following it.
    // If either length were wrong, nullFind would start at the wrong byte and spoil every record
    // built from it.
    ASSERT_EQ(all.compare(0, idPart.size(), idPart), 0);
    const std::string data = DefaultData().s;
    ASSERT_GE(all.size(), idPart.size() + data.size());
    nullFind = all.substr(idPart.size() + data.size());
  }
  // The bytes of a message whose data part is data and whose Find is none.
  std::string Record(const Bytes &data) const {
    // Streaming an empty body yields just the stream header, which a load expects in front of the
    // message.
    return msgtest::Stream(Bytes()) + idPart + data.s + nullFind;
  }
  std::string idPart, nullFind;
};

TEST_F(FindMessageTest, TheDefaultMessageWritesVersion3AndReadsBackEqual) {
  FindDlgMessage *m = new FindDlgMessage();
  CComPtr<IMessage> hold = Hold(m);
  DWORD id = 0, flags = 0;
  m->GetId(&id);
  m->GetFlags(&flags);
  EXPECT_EQ(id, VEKIds::Find);
  EXPECT_EQ(flags, 0x20u);
  EXPECT_EQ(SavedAll(hold), idPart + DefaultData().s + nullFind);

  FindDlgMessage *back = new FindDlgMessage();
  CComPtr<IMessage> hold2 = Hold(back);
  // Moved away from the default, so that finding 1.0 afterwards proves the load wrote the field.
  back->SelectTime = 7;
  EXPECT_EQ(msgtest::LoadFrom(hold2, Record(DefaultData())), S_OK);
  EXPECT_EQ(back->SelectTime, 1.0);
  EXPECT_EQ(back->SelectTimeUnit, 2);
  EXPECT_EQ(back->ChannelIndex, -1);
  EXPECT_FALSE(back->Find);
}

TEST_F(FindMessageTest, OlderNewerAndDamagedRecords) {
  // Each record is loaded into a message whose SelectTimeText is "kept". Versions 1 and 2 hold no
  // text and leave it alone. The record with the bad check carries SelectAll 1 and the text "x",
  // yet neither reaches the message: both fields stay as they were when a load fails. Underscores
  // in a stored text come back as blanks, "1_s" as "1 s".
  struct Case {
    const char *what;
    Bytes data;
    HRESULT hr;
    bool selectAll;
    const char16_t *text;
  } cases[] = {
      {"version 1: no SelectAll, no time fields", DefaultData(1), S_OK, false, u"kept"},
      {"version 2 with SelectAll",
       Bytes().u32(2).u32(0).u32(1).u32(0).u32(0xFFFFFFFF).u32(0).u32(0x3FF00000).u32(1).u16(1),
       S_OK, true, u"kept"},
      {"blanks stored as underscores",
       Bytes()
           .u32(3)
           .u32(0)
           .u32(1)
           .u32(0)
           .u32(0xFFFFFFFF)
           .u32(0)
           .u32(0x3FF00000)
           .u32(1)
           .u16(0)
           .u32(2)
           .u32(0)
           .str(u"1_s")
           .u32(987654),
       S_OK, false, u"1 s"},
      {"a bad check",
       Bytes()
           .u32(3)
           .u32(0)
           .u32(1)
           .u32(0)
           .u32(0xFFFFFFFF)
           .u32(0)
           .u32(0x3FF00000)
           .u32(1)
           .u16(1)
           .u32(2)
           .u32(0)
           .str(u"x")
           .u32(987655),
       E_FAIL, false, u"kept"},
      {"a newer version", DefaultData(4), ZEL_E_NEWERVERSION, false, u"kept"},
      {"a short record", Bytes().u32(3).u32(0), E_FAIL, false, u"kept"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FindDlgMessage *m = new FindDlgMessage();
    CComPtr<IMessage> hold = Hold(m);
    m->SelectTimeText = u"kept";
    EXPECT_EQ(msgtest::LoadFrom(hold, Record(c.data)), c.hr);
    EXPECT_EQ(m->SelectAll, c.selectAll);
    EXPECT_EQ(m->SelectTimeText.ToStdWString(), c.text);
  }
  // The blank is written as an underscore; the field keeps it.
  FindDlgMessage *m = new FindDlgMessage();
  CComPtr<IMessage> hold = Hold(m);
  m->SelectTimeText = u"1 s";
  const std::string saved = SavedAll(hold);
  // The text is stored as 16-bit characters, low byte first, so the pattern contains zero bytes.
  // The explicit length of 6 is needed, as the string would otherwise end after the "1".
  EXPECT_NE(saved.find(std::string("1\0_\0s\0", 6)), std::string::npos);
  EXPECT_EQ(m->SelectTimeText.ToStdWString(), u"1 s");
}

TEST_F(FindMessageTest, AStoredCommentFindRebuildsFindTypeAndFindData) {
  CComPtr<Trevo::ITrevoFind> comment = NewKind(Trevo::kFindComment);
  comment->SetFindData(u"JustThisChannel=1;WhatToLookFor=x;");
  // This constructor takes a ready Find object and derives FindType from it, which is why no type
  // name is passed.
  FindDlgMessage *m = new FindDlgMessage(3, Trevo::kSetPeriod, Trevo::kSelectBefore, 2.5, 1, 0,
                                         u"2.5 ms", 1, comment, true, 0);
  CComPtr<IMessage> hold = Hold(m);
  EXPECT_EQ(m->FindType.ToStdWString(), u"Search for comment");
  const std::string saved = Stream(hold);

  FindDlgMessage *back = new FindDlgMessage();
  CComPtr<IMessage> hold2 = Hold(back);
  // Loading restores the Find object, and FindType and FindData must agree with it afterwards. The
  // assertions stop the test here because a missing Find would make the later checks meaningless.
  ASSERT_EQ(msgtest::LoadFrom(hold2, saved), S_OK);
  ASSERT_TRUE(back->Find);
  EXPECT_EQ(back->FindType.ToStdWString(), u"Search for comment");
  EXPECT_EQ(back->FindData.ToStdWString(), u"JustThisChannel=1;WhatToLookFor=x;");
  EXPECT_EQ(back->ChannelIndex, 3);
  EXPECT_EQ(back->SetAction, Trevo::kSetPeriod);
  EXPECT_EQ(back->SelectMode, Trevo::kSelectBefore);
  EXPECT_EQ(back->SelectTime, 2.5);
  EXPECT_EQ(back->SelectTimeUnit, 1);
  EXPECT_EQ(back->SelectTimeText.ToStdWString(), u"2.5 ms");
  EXPECT_EQ(back->DataDisplayMode, 1);
  EXPECT_TRUE(back->SelectAll);
  EXPECT_EQ(back->Direction, 0);

  // A copy shares the Find.
  CComPtr<IMessage> copy(back->NewCopy());  // a new copy has no reference yet: take one
  // The pointers themselves are compared: a copy doesn't clone the Find, so changing its settings
  // through one message shows in the other.
  EXPECT_EQ(FindDlgMessage::Of(copy)->Find.p, back->Find.p);
}

TEST_F(FindMessageTest, AScriptNamesTheKindInAnyLetterCase) {
  // The whole name has to match, ignoring case. The misses cover a name one character short, one
  // too long, one of equal length with a different last letter, and an empty one.
  struct Case {
    const char16_t *type;
    bool found;
  } cases[] = {
      {u"Local maxima", true},
      {u"LOCAL MAXIMA", true},
      {u"local maxiMA", true},
      {u"Local maxim", false},
      {u"Local maximaa", false},
      {u"Local maxime", false},
      {u"", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.found);
    FindDlgMessage *m =
        new FindDlgMessage(-1, 0, 1, 1.0, 1, false, 1, c.type, u"NoiseThreshold=0.2;");
    CComPtr<IMessage> hold = Hold(m);
    // An unknown name isn't an error: the message is still built, with an empty Find and the
    // FindType text exactly as passed.
    EXPECT_EQ(bool(m->Find), c.found);
    EXPECT_EQ(m->FindType.ToStdWString(), c.type) << "kept as given";
    EXPECT_EQ(m->SelectTimeUnit, 2);
    if (!m->Find) continue;
    DWORD id = 0, wanted = 0;
    m->Find->GetClassId(&id);
    Trevo::FindClassObject(Trevo::kFindLocalMax)->GetClassId(&wanted);
    EXPECT_EQ(id, wanted);
    // The settings text given to the constructor has already been applied to the Find it created,
    // replacing the default threshold.
    EXPECT_DOUBLE_EQ(SettingsOf(m->Find).noiseThreshold, 0.2);
  }
}

TEST_F(FindMessageTest, TheParameterTextSelectsAllForAnyChannel) {
  FindDlgMessage *m =
      new FindDlgMessage(-2, 0, 1, 1.0, 1, false, 1, u"Local maxima", u"NoiseThreshold=0.05;");
  CComPtr<IMessage> hold = Hold(m);
  const std::u16string text = m->GetParameterText().ToStdWString();
  EXPECT_NE(text.find(u"bool,SelectAll,1"), std::u16string::npos);
  // Nothing but ChannelIndex changes between the two calls, so SelectAll in the text is worked out
  // from it on each call: 1 for -2, 0 for channel 0.
  m->ChannelIndex = 0;
  const std::u16string other = m->GetParameterText().ToStdWString();
  EXPECT_NE(other.find(u"bool,SelectAll,0"), std::u16string::npos);
}

}  // namespace
