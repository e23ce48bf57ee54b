// The repeat-select record, the block messages' container, the messages that carry the
// record, and the channel-calculation message: hand-built bytes, old forms, refusals, copies.
#include <bit>
#include <cmath>
#include <cstring>

#include "messages/docmessages.h"
#include "messages/messagecontainer.h"
#include "messages/testing/messages_fixtures.h"
#include "messages/values/valuemessages.h"
#include "storage/persist.h"
#include "utility/xzel.h"

namespace {

using msgtest::As;
using msgtest::Bytes;
using msgtest::LoadFrom;
using msgtest::New;
using msgtest::Saved;
using msgtest::Stream;

// Keeps the exact bits of the double, which matters where expected bytes are compared with saved
// ones.
std::string RawD(double v) { return std::string(reinterpret_cast<const char *>(&v), 8); }
std::u16string S(const ZEL::String &s) { return s.ToStdWString(); }
// Fourteen bytes, of which the last dword is zero because no key object follows. Offsets in the
// container test are counted from this length.
Bytes IdForm(DWORD id, DWORD flags) { return Bytes().u16(1).u32(id).u32(flags).u32(0); }
Bytes Header(DWORD id, DWORD flags = 0) { return Bytes().u32(0).u32(id).u32(flags); }
// Returns the same buffer it appended to, so calls can be nested; the innermost call then writes
// first.
Bytes &D(Bytes &b, double v) {
  b.s += RawD(v);
  return b;
}

// A condition's bytes: fifth to first number, the pairs' first halves, seconds, unit,
// error, text.
std::string Cond(double seconds, const double (&n)[5] = {1, 1, 1, 1, 1}, double p2 = 0,
                 double p1 = 0, std::u16string_view text = u"") {
  Bytes b;
  // The numbers go out from the last index down, so n[0] ends up nearest the pairs.
  for (int i = 4; i >= 0; --i) D(b, n[i]);
  // Written in the order p2, p1, seconds, as the innermost call runs first. The second halves of
  // the pairs have no place in the stream.
  D(D(D(b, p2), p1), seconds).u32(2).u32(0).str(text);
  return b.s;
}

// A version-3 record with distinct values; the whole thing, or cut after the marker fields
// for version 2.
std::string Record(WORD version = 3, DWORD end = 987654) {
  Bytes b;
  b.u16(version);
  // Twenty bytes up to here: the version word, the period, the step-through value, the allow word
  // and the find-using value.
  D(b, 20.0).u32(1).u16(0).u32(1);
  // All eight numbers of this condition differ, so two swapped fields would show up when the
  // record is read.
  b.s += Cond(4.0, {1, 2, 3, 4, 5}, 6, 7, u"a_b");
  b.u16(1);
  b.s += Cond(5.0);
  // Comment channel, comment text and comment selection; the comment's own condition follows.
  b.u32(3).str(u"start_here").u32(2);
  b.s += Cond(6.0);
  // Comment placement and the next comment's text, then the marker's channel and selection.
  b.u32(2).str(u"stop").u32(DWORD(-2)).u32(1);
  b.s += Cond(7.0);
  b.u32(0);
  if (version == 3) {
    b.u32(2);
    b.s += Cond(-1.0) + Cond(8.0);
  }
  // Closes both versions. Passing another value as the end builds a record that must be refused
  // after its fields have been read.
  b.u32(end);
  return b.s;
}

// The whole stream the object saves, trailer and object map included.
std::string WholeStream(IPersistObject *object) {
  // The writer's scope closes before the buffer is read, because the trailer and the object map
  // have to be in it by then.
  std::stringbuf buf(std::ios::in | std::ios::out | std::ios::binary);
  {
    BinOutStreamImpl out(&buf, false, false, 0);
    EXPECT_EQ(object->Save(&out), S_OK);
  }
  return buf.str();
}

// The query puts its reference straight into the smart pointer, which releases it. The result is
// null if the block doesn't answer for the interface, so callers can test it.
CComPtr<IMessageContainer> ContainerOf(IUnknown *block) {
  CComPtr<IMessageContainer> c;
  block->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&c.p));
  return c;
}

DWORD CountOf(IUnknown *block) {
  // 0xFFFF remains when there is no container, so that case can't pass for an empty one.
  DWORD n = 0xFFFF;
  if (auto c = ContainerOf(block)) c->GetCount(&n);
  return n;
}

class RepeatSelect : public msgtest::MessageTest {};

TEST_F(RepeatSelect, NewRecordDefaultsAndForm) {
  RepeatSelectData r;
  EXPECT_EQ(r.SelectionPeriod.first, 15.0);
  // The second half of a pair starts as a NaN. Its bits are compared, since a NaN is unequal to
  // itself.
  EXPECT_EQ(std::bit_cast<uint64_t>(r.SelectionPeriod.second), 0x7FF8700000000000u);
  EXPECT_EQ(std::bit_cast<uint64_t>(r.VimbeTo.pair1.second), 0x7FF8700000000000u);
  EXPECT_TRUE(r.AllowPartial);
  EXPECT_EQ(r.CommentChannel, -2);
  EXPECT_EQ(r.CommentPlacement, 1);
  EXPECT_EQ(r.SelectTime.time.unit, 2);

  // Blanks go out as underscores, on a copy: the record's text is untouched.
  auto m = New<MultiAddSettingsMsg>();
  m->CommentText = u"a b";
  // The expected record is written out field by field from the defaults instead of with Record,
  // whose values are all chosen to differ.
  Bytes rec;
  rec.u16(3);
  D(rec, 15.0).u32(0).u16(1).u32(0);
  rec.s += Cond(1.0);
  rec.u16(0);
  rec.s += Cond(1.0);
  rec.u32(DWORD(-2)).str(u"a_b").u32(0);
  rec.s += Cond(1.0);
  rec.u32(1).str(u"").u32(DWORD(-2)).u32(0);
  rec.s += Cond(1.0);
  rec.u32(1).u32(0);
  // The two conditions after the selection value belong to version 3; the end marker follows them.
  rec.s += Cond(1.0) + Cond(1.0);
  rec.u32(987654);
  EXPECT_EQ(Saved(m->AsMessage(), 1000), IdForm(VEKIds::MultiAddSettings, 0x20).s + rec.s);
  EXPECT_EQ(S(m->CommentText), u"a b");
}

TEST_F(RepeatSelect, RecordVersions) {
  // A record with other values everywhere, to see which fields each version keeps.
  auto seeded = [] {
    // None of these three values is a default, so a field that the load leaves alone can be told
    // from one it resets.
    RepeatSelectData r;
    r.VimbeSelect = 9;
    r.CommentText = u"kept";
    r.SelectTime.numbers[0] = 42;
    return r;
  };
  {
    SCOPED_TRACE("version 3: every field, underscores read as blanks");
    RepeatSelectData r = seeded();
    BinInStreamImpl in(bstest::InBuf(Stream(Bytes{Record(3)})));
    ASSERT_EQ(r.Load(&in), S_OK);
    EXPECT_EQ(r.SelectionPeriod.first, 20.0);
    // The stream carries the period's first half alone, so the second stays the NaN it was.
    EXPECT_TRUE(std::isnan(r.SelectionPeriod.second));
    EXPECT_EQ(r.StepThrough, 1);
    EXPECT_FALSE(r.AllowPartial);
    EXPECT_EQ(r.FindUsing, 1);
    EXPECT_EQ(r.SelectTime.time.seconds, 4.0);
    // Stored last of the five, yet it is number 0: the reader has to undo the reversed order.
    EXPECT_EQ(r.SelectTime.numbers[0], 1.0);
    EXPECT_EQ(r.SelectTime.numbers[4], 5.0);
    // The second pair comes before the first in the stream, hence 6 here and 7 in the first pair.
    EXPECT_EQ(r.SelectTime.pair2.first, 6.0);
    EXPECT_EQ(r.SelectTime.pair1.first, 7.0);
    EXPECT_EQ(S(r.SelectTime.time.text), u"a b");
    EXPECT_TRUE(r.EveryChecked);
    EXPECT_EQ(r.EveryTime.time.seconds, 5.0);
    EXPECT_EQ(r.CommentChannel, 3);
    EXPECT_EQ(S(r.CommentText), u"start here");
    EXPECT_EQ(r.CommentSelect, 2);
    EXPECT_EQ(r.CommentPlacement, 2);
    EXPECT_EQ(S(r.NextCommentText), u"stop");
    EXPECT_EQ(r.MarkerChannel, -2);
    EXPECT_EQ(r.MarkerSelect, 1);
    EXPECT_EQ(r.MarkerForTime.time.seconds, 7.0);
    EXPECT_EQ(r.MarkerPlacement, 0);
    EXPECT_EQ(r.VimbeSelect, 2);
    EXPECT_EQ(r.VimbeFrom.time.seconds, -1.0);
    EXPECT_EQ(r.VimbeTo.time.seconds, 8.0);
  }
  {
    SCOPED_TRACE("version 2: no Vimbe fields");
    RepeatSelectData r = seeded();
    BinInStreamImpl in(bstest::InBuf(Stream(Bytes{Record(2)})));
    ASSERT_EQ(r.Load(&in), S_OK);
    EXPECT_EQ(r.MarkerPlacement, 0);
    // Still the seeded 9: version 2 ends after the marker fields, and the load doesn't reset what
    // it has no data for.
    EXPECT_EQ(r.VimbeSelect, 9);
    EXPECT_EQ(r.VimbeTo.time.seconds, 1.0);
  }
  for (WORD version : {WORD(0), WORD(1)}) {
    SCOPED_TRACE("old version: the period alone, the allow value inverted");
    RepeatSelectData r = seeded();
    r.StepThrough = 2;
    Bytes b;
    // Sixteen bytes make up the whole old record. There is no end marker, and asking for one would
    // make these loads fail.
    b.u16(version);
    D(b, 12.5).u32(1).u16(0);
    BinInStreamImpl in(bstest::InBuf(Stream(b)));
    ASSERT_EQ(r.Load(&in), S_OK);
    EXPECT_EQ(r.SelectionPeriod.first, 12.5);
    EXPECT_EQ(r.StepThrough, 1);
    // The stored word is 0. In version 3 the same 0 reads as false; before version 2 it means the
    // opposite.
    EXPECT_TRUE(r.AllowPartial);
    // The period of an old record is also carried over into the selection's seconds and its number
    // 2, while number 0 keeps the seeded 42.
    EXPECT_EQ(r.SelectTime.time.seconds, 12.5);
    EXPECT_EQ(r.SelectTime.numbers[2], 12.5);
    EXPECT_EQ(r.SelectTime.numbers[0], 42.0);
    EXPECT_EQ(S(r.CommentText), u"kept");
  }
  {
    SCOPED_TRACE("wrong end marker, short record, newer version");
    RepeatSelectData r;
    // The marker is off by one, so the failure can come from the last dword alone.
    BinInStreamImpl wrong(bstest::InBuf(Stream(Bytes{Record(3, 987653)})));
    EXPECT_EQ(r.Load(&wrong), E_FAIL);
    const std::string whole = Record(3);
    // Twenty bytes precede the first condition, so a cut at 40 falls inside the third number
    // stored there.
    BinInStreamImpl shortIn(bstest::InBuf(Stream(Bytes{whole.substr(0, 40)})));
    EXPECT_EQ(r.Load(&shortIn), E_FAIL);
    // Replaces the version word by 4 and leaves the rest a valid version-3 record.
    BinInStreamImpl newer(bstest::InBuf(Stream(Bytes{Bytes().u16(4).s + whole.substr(2)})));
    // A newer version is reported by an exception, where the two loads above return E_FAIL.
    // Whoever calls Load on a bare record must be ready for both.
    try {
      r.Load(&newer);
      ADD_FAILURE() << "no throw";
    } catch (const XZEL &e) {
      EXPECT_EQ(e.GetCode(), HRESULT(0xA0048205));
    }
  }
}

TEST_F(RepeatSelect, MultiAddMessageLoadsStagedAndCopies) {
  static_assert(VEKIds::MultiAddSettings == 0x800C005Bu);
  const std::string head = IdForm(VEKIds::MultiAddSettings, 0x20).s;
  auto m = New<MultiAddSettingsMsg>();
  ASSERT_EQ(LoadFrom(m->AsMessage(), Stream(Bytes{head + Record(3)})), S_OK);
  EXPECT_EQ(S(m->CommentText), u"start here");
  EXPECT_EQ(m->VimbeSelect, 2);

  // A failed load, the newer version as its code: the message keeps what it had.
  const std::string body = Record(3);
  // The wrong end marker shows up after all the fields were read, so the message can't be filled
  // in while reading. The short case lacks the four-byte marker and two bytes before it. The newer
  // version, thrown by the bare record, arrives here as a result code.
  struct Case {
    const char *name;
    std::string bytes;
    HRESULT hr;
  } cases[] = {
      {"end marker", head + Record(3, 1), E_FAIL},
      {"short", head + body.substr(0, body.size() - 6), E_FAIL},
      {"newer", head + Bytes().u16(4).s + body.substr(2), HRESULT(0xA0048205)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new message for each case, so the defaults checked below are the state before the load.
    auto fresh = New<MultiAddSettingsMsg>();
    EXPECT_EQ(LoadFrom(fresh->AsMessage(), Stream(Bytes{c.bytes})), c.hr);
    EXPECT_EQ(fresh->FindUsing, 0);
    EXPECT_EQ(fresh->SelectTime.time.seconds, 1.0);
    EXPECT_EQ(fresh->CommentText.length(), 0u);
  }

  CComPtr<IMessage> copy;
  ASSERT_EQ(m->Clone(&copy), S_OK);
  auto *c = As<MultiAddSettingsMsg>(copy);
  EXPECT_EQ(c->Id(), VEKIds::MultiAddSettings);
  EXPECT_EQ(c->MarkerSelect, 1);
  // The copy refers to the same text storage; the characters are not duplicated.
  EXPECT_TRUE(c->CommentText.SharesWith(m->CommentText));
  EXPECT_EQ(Saved(copy, 10000), Saved(m->AsMessage(), 10000));
}

TEST_F(RepeatSelect, ContainerForm) {
  auto block = New<RepeatSelectIntervalMsg>();
  ASSERT_NE(block->Inner(), nullptr) << "class 0x80000003 is not registered";
  // An empty container is the word 1, the count 0 and its negation, also 0. With the 14 bytes in
  // front that makes 24.
  const std::string empty = IdForm(VEKIds::MultiAddIntervalBlock, 0).u16(1).u32(0).u32(0).s;
  // The block's record is the one a settings message saves, without the 14 bytes of id form at its
  // front.
  EXPECT_EQ(Saved(block->AsMessage(), 10000),
            empty + Bytes{Saved(New<MultiAddSettingsMsg>()->AsMessage(), 10000)}.s.substr(
                        IdForm(0, 0).size()));

  auto c = ContainerOf(block->AsMessage());
  ASSERT_TRUE(c);
  CComPtr<ULongMessage> a(new ULongMessage(0x800C0101, 7));
  CComPtr<ULongMessage> b(new ULongMessage(0x800C0102, 8));
  ASSERT_EQ(c->Add(a->AsMessage()), S_OK);
  ASSERT_EQ(c->Add(b->AsMessage()), S_OK);
  // The refused null must not be counted: the saved count below is 2.
  EXPECT_EQ(c->Add(nullptr), E_POINTER);
  block->CommentText = u"x";
  const std::string whole = WholeStream(block->AsMessage());
  // Drops the 16 bytes that stand before the object in the stream. They are put back in front of
  // the altered bodies further down.
  const std::string saved = whole.substr(16);
  EXPECT_EQ(saved.substr(0, empty.size() - 8), empty.substr(0, empty.size() - 8));
  // Bytes 16 to 23 hold the count 2 and its negation 0xFFFFFFFE, which add up to 0 in 32 bits.
  EXPECT_EQ(saved.substr(empty.size() - 8, 8), Bytes().u32(2).u32(0xFFFFFFFE).s);

  // Read back whole: the two messages in order, and the record.
  auto back = New<RepeatSelectIntervalMsg>();
  ASSERT_EQ(LoadFrom(back->AsMessage(), whole), S_OK);
  EXPECT_EQ(S(back->CommentText), u"x");
  CComPtr<IUnknown> e;
  ASSERT_EQ(ContainerOf(back->AsMessage())->EnumMessages(&e), S_OK);
  CComQIPtr<IEnumUnknown> items(e);
  ASSERT_TRUE(items);
  IUnknown *got[3] = {};
  ULONG n = 0;
  // Asking for three when two are left gives S_FALSE with the count set to 2, so S_FALSE is not an
  // error here.
  EXPECT_EQ(items->Next(3, got, &n), S_FALSE);
  ASSERT_EQ(n, 2u);
  DWORD ids[2] = {};
  for (ULONG i = 0; i < n; ++i) {
    CComQIPtr<IMessage> m(got[i]);
    m->GetId(&ids[i]);
    // Next passes a reference to the caller with each item. The query pointer holds one of its
    // own, so this one is released separately.
    got[i]->Release();
  }
  EXPECT_EQ(ids[0], 0x800C0101u);
  EXPECT_EQ(ids[1], 0x800C0102u);

  // Bad container headers; each leaves the block's messages and record as they were.
  const std::string tail = saved.substr(empty.size() - 10);
  std::string badEnd = whole;
  // Searching from the back finds the record's end marker. The replacement has the same length, so
  // everything around it keeps its offset.
  badEnd.replace(badEnd.rfind(Bytes().u32(987654).s), 4, Bytes().u32(5).s);
  // 2 + 0xFFFFFFFF gives 1 and is refused. 0x40000000 + 0xC0000000 wraps to 0, so that pair passes
  // and the load must fail for want of messages. In the last case both messages are read before
  // the record fails, so they may not be put in place until the record has loaded too.
  struct Case {
    const char *name;
    std::string bytes;
    HRESULT hr;
  } cases[] = {
      {"pair does not cancel",
       IdForm(VEKIds::MultiAddIntervalBlock, 0).u16(1).u32(2).u32(0xFFFFFFFF).s + tail.substr(10),
       HRESULT(0xA0048203)},
      {"newer container", IdForm(VEKIds::MultiAddIntervalBlock, 0).u16(2).s + tail.substr(2),
       HRESULT(0xA0048205)},
      {"huge count, no messages",
       IdForm(VEKIds::MultiAddIntervalBlock, 0).u16(1).u32(0x40000000).u32(0xC0000000).s, E_FAIL},
      {"record fails after the messages", badEnd.substr(16), E_FAIL},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(LoadFrom(back->AsMessage(), whole.substr(0, 16) + k.bytes), k.hr);
    // The block is reused, so the two messages and the text x must survive all four failures.
    EXPECT_EQ(CountOf(back->AsMessage()), 2u);
    EXPECT_EQ(S(back->CommentText), u"x");
  }
}

TEST_F(RepeatSelect, BlockCopyClonesTheContainer) {
  auto block = New<RepeatSelectIntervalMsg>();
  CComPtr<ULongMessage> a(new ULongMessage(0x800C0101, 7));
  ContainerOf(block->AsMessage())->Add(a->AsMessage());
  block->StepThrough = 2;
  CComPtr<IMessage> copy;
  ASSERT_EQ(block->Clone(&copy), S_OK);
  auto *c = As<RepeatSelectIntervalMsg>(copy);
  EXPECT_EQ(c->Id(), VEKIds::MultiAddIntervalBlock);
  EXPECT_EQ(c->StepThrough, 2);
  EXPECT_EQ(CountOf(copy), 1u);
  // Adding to the copy leaves the original's count at 1, so the two blocks don't share a
  // container.
  ContainerOf(copy)->Add(a->AsMessage());
  EXPECT_EQ(CountOf(copy), 2u);
  EXPECT_EQ(CountOf(block->AsMessage()), 1u);
  EXPECT_EQ(c->ParamText().length(), 0u);

  // The inner object answers through its outer object only.
  CComPtr<IGenericClassObject> cls(MessageContainerClass());
  CComPtr<IUnknown> inner;
  // The container's class insists on an outer object and refuses to make one that stands alone.
  EXPECT_EQ(cls->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(&inner.p)),
            CLASS_E_NOAGGREGATION);
  // With an outer object it still refuses, because COM lets an aggregated object be requested as
  // IUnknown only.
  EXPECT_EQ(cls->CreateInstance(block->AsMessage(), IID_IMessageContainer,
                                reinterpret_cast<void **>(&inner.p)),
            CLASS_E_NOAGGREGATION);
  DWORD classId = 0;
  EXPECT_EQ(cls->GetClassId(&classId), S_OK);
  EXPECT_EQ(classId, 0x80000003u);
}

TEST_F(RepeatSelect, SetChanCalcMessage) {
  auto m = New<SetChanCalcMsg>();
  EXPECT_EQ(m->Id(), VEKIds::SetChannelCalculation);
  // The last zero dword is the place of the settings object, which a new message doesn't have.
  EXPECT_EQ(Saved(m->AsMessage(), 100),
            Header(VEKIds::SetChannelCalculation).u32(0).u32(0).u32(0).s);

  CComPtr<ISetChanCalcMsg> face;
  ASSERT_EQ(m->QueryInterface(IID_ISetChanCalcMsg, reinterpret_cast<void **>(&face.p)), S_OK);
  CComPtr<ULongMessage> settings(new ULongMessage(0x800C0101, 77));
  // The interface takes the type before the channel, while the stream has the channel first; the
  // byte check below shows 3 before 0x80123456.
  ASSERT_EQ(face->SetCalculation(0x80123456, 3, settings->AsMessage()), S_OK);
  DWORD type = 0, channel = 0;
  CComPtr<IPersistObject> got;
  ASSERT_EQ(face->GetCalculation(&type, &channel, &got), S_OK);
  EXPECT_EQ(type, 0x80123456u);
  EXPECT_EQ(channel, 3u);
  // The getter returns the very object that was set, not a copy.
  EXPECT_EQ(got.p, static_cast<IPersistObject *>(settings->AsMessage()));
  // Null is accepted for each of the three outputs, so a caller may ask for just some of them.
  EXPECT_EQ(face->GetCalculation(nullptr, nullptr, nullptr), S_OK);

  // Calculation type before channel index in the text; the channel an int.
  const std::u16string text = S(m->ParamText());
  // A search from the back limited to position 0 tests whether the text starts with this prefix.
  EXPECT_EQ(text.rfind(u"VEKId,CalculationType,", 0), 0u) << std::string(text.begin(), text.end());
  // The settings object is printed as an address, which differs between runs, so the match ends at
  // 0x.
  EXPECT_NE(text.find(u",int,ChannelIndex,3,IPersistObject*,Settings,\"0x"), std::u16string::npos)
      << std::string(text.begin(), text.end());

  const std::string whole = WholeStream(m->AsMessage());
  // Twenty bytes are the 12-byte header, the channel and the type; the settings object comes after
  // them.
  EXPECT_EQ(whole.substr(16, 20), Header(VEKIds::SetChannelCalculation).u32(3).u32(0x80123456).s);
  auto back = New<SetChanCalcMsg>();
  CComPtr<ULongMessage> old(new ULongMessage(1, 1));
  // Gives the message an earlier object, so the load is seen to replace it.
  back->settings = old->AsMessage();
  ASSERT_EQ(LoadFrom(back->AsMessage(), whole), S_OK);
  EXPECT_EQ(back->channel, 3u);
  EXPECT_EQ(back->calcType, 0x80123456u);
  ASSERT_TRUE(back->settings);
  CComQIPtr<IMessage> inner(back->settings.p);
  DWORD id = 0;
  inner->GetId(&id);
  EXPECT_EQ(id, 0x800C0101u);
  // A stream with no object leaves the field null.
  ASSERT_EQ(LoadFrom(back->AsMessage(),
                     Stream(Header(VEKIds::SetChannelCalculation).u32(1).u32(2).u32(0))),
            S_OK);
  // The settings read before are dropped, not kept, when the stream holds a zero in their place.
  EXPECT_FALSE(back->settings);
  EXPECT_EQ(back->channel, 1u);
  // A short read keeps the old values.
  EXPECT_EQ(
      LoadFrom(back->AsMessage(), Stream(Header(VEKIds::SetChannelCalculation).u32(9).u32(2))),
      E_FAIL);
  // Channel 9 and type 2 could both be read and just the object's dword was absent, yet the
  // channel is still 1: the fields change together or not at all.
  EXPECT_EQ(back->channel, 1u);

  CComPtr<IMessage> copy;
  ASSERT_EQ(m->Clone(&copy), S_OK);
  auto *c = As<SetChanCalcMsg>(copy);
  // The copy points to the same settings object, so a change to that object shows in both
  // messages. The block's copy, by contrast, gets a container of its own.
  EXPECT_EQ(c->settings.p, m->settings.p);
  EXPECT_EQ(c->channel, 3u);
  EXPECT_EQ(c->Flags(), 0u);
}

}  // namespace
