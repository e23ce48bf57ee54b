// The base message classes and the generic value messages: their bytes, copies, faces and
// parameter texts, by hand-built fixtures.
#include <cmath>
#include <cstring>

#include "messages/testing/messages_fixtures.h"
#include "framework/vekids.h"
#include "messages/values/valuemessages.h"

namespace {

using msgtest::Bytes;
using msgtest::LoadFrom;
using msgtest::Saved;
using msgtest::Stream;

constexpr DWORD kViewType = 0x80000010;  // a constant view type id: one u32 in the stream

std::u16string S(const ZEL::String &s) { return s.ToStdWString(); }

// The type of the argument sets the length: 2.5f gives 4 bytes and 2.5 gives 8, so the f suffix in
// the cases matters.
template <class T>
std::string Raw(T v) {
  return std::string(reinterpret_cast<const char *>(&v), sizeof v);
}

// The base header: u32 format version 0, the id, u32 flags.
Bytes Header(DWORD flags = 0x4) { return Bytes().u32(0).u32(VEKIds::SetCursorStyle).u32(flags); }

class Classes : public msgtest::MessageTest {};

TEST_F(Classes, EachClassWritesTheHeaderThenItsAddressAndValues) {
  // The negative coordinate shows that signed values are stored as their 32-bit pattern: -2
  // becomes 0xFFFFFFFE.
  const owl::TRect rect(1, -2, 3, 4);
  // The count of a new message starts at 0, so the smart pointer in each case holds its only
  // reference and the messages go away with the array.
  struct Case {
    const char *name;
    CComPtr<IMessage> message;
    std::string body;
  } cases[] = {
      {"id message", (new ActiveDocSpecificMessage(VEKIds::SetCursorStyle, 0x4))->AsMessage(), Header().s},
      {"bool", (new BoolMessage(VEKIds::SetCursorStyle, true, 0x4))->AsMessage(), Header().u32(1).s},
      {"unsigned", (new ULongMessage(VEKIds::SetCursorStyle, 0xA1B2C3D4, 0x4))->AsMessage(),
       Header().u32(0xA1B2C3D4).s},
      {"float", (new FloatMessage(VEKIds::SetCursorStyle, 2.5f, 0x4))->AsMessage(), Header().s + Raw(2.5f)},
      {"double", (new DoubleMessage(VEKIds::SetCursorStyle, -0.125, 0x4))->AsMessage(), Header().s + Raw(-0.125)},
      {"new time", (new TimeDateMessage(VEKIds::SetCursorStyle, TimeDate(), 0x4))->AsMessage(),
       Header().u32(0).u32(0).u32(0).u32(0x7FF87000).s},
      {"view", (new ViewSpecificMessage(VEKIds::SetCursorStyle, 0x4, kViewType, 0x00020003))->AsMessage(),
       Header().u32(kViewType).u32(0x00020003).s},
      {"view unsigned", (new ViewULongMessage(VEKIds::SetCursorStyle, kViewType, 5, 7, 0x4))->AsMessage(),
       Header().u32(kViewType).u32(5).u32(7).s},
      {"view double", (new ViewDoubleMessage(VEKIds::SetCursorStyle, kViewType, 5, 1.5, 0x4))->AsMessage(),
       Header().u32(kViewType).u32(5).s + Raw(1.5)},
      {"view pair", (new ViewULongPairMessage(VEKIds::SetCursorStyle, kViewType, 5, 1, 2, 0x4))->AsMessage(),
       Header().u32(kViewType).u32(5).u32(1).u32(2).s},
      {"view double and unsigned",
       (new ViewDoubleULongMessage(VEKIds::SetCursorStyle, kViewType, 5, 0.5, 9, 0x4))->AsMessage(),
       Header().u32(kViewType).u32(5).s + Raw(0.5) + Bytes().u32(9).s},
      {"view rectangle", (new ViewRectMessage(VEKIds::SetCursorStyle, kViewType, 5, rect, 0x4))->AsMessage(),
       Header().u32(kViewType).u32(5).u32(1).u32(DWORD(-2)).u32(3).u32(4).s},
  };
  for (const Case &c : cases) {
    // The limit is 4 bytes above the expected size, so a message that wrote an extra field would
    // give a longer string and fail.
    EXPECT_EQ(Saved(c.message, c.body.size() + 4), c.body) << c.name;  // nothing more
    // Read back into a new message of the class: the same bytes again, flags or-ed in.
    CComPtr<IMessage> back;
    c.message->Clone(&back.p);
    CComPtr<IModifyMessage> modify;
    back->QueryInterface(IID_IModifyMessage, reinterpret_cast<void **>(&modify.p));
    // The stream carries flag 0x4. Setting 0x1 before the load shows whether the reader replaces
    // the flags or merges them; 0x5 means merged.
    modify->AddFlags(0x1);
    ASSERT_EQ(LoadFrom(back, Stream(Bytes{c.body})), S_OK) << c.name;
    DWORD flags = 0;
    back->GetFlags(&flags);
    EXPECT_EQ(flags & 0x5, 0x5u) << c.name;
    // The flags are part of the saved header, so the added one has to go before the bytes can
    // match again.
    modify->RemoveFlags(0x1);
    EXPECT_EQ(Saved(back, c.body.size()), c.body) << c.name;
  }
}

TEST_F(Classes, TruthValuesByStreamFormat) {
  struct Case {
    const char *name;
    DWORD version;
    std::string value;
    bool expected;
  } cases[] = {
      {"u32 at format 21", 21, Bytes().u32(1).s, true},
      {"u32 0 at format 21", 21, Bytes().u32(0).s, false},
      {"a stored 2 is true", 21, Bytes().u32(2).s, true},
      {"one byte at format 8", 8, Bytes().u8(1).s, true},
      {"one byte 0 at format 8", 8, Bytes().u8(0).s, false},
  };
  for (const Case &c : cases) {
    // Starts with the opposite of the expected value, so a load that left the member alone would
    // fail.
    CComPtr<BoolMessage> m(new BoolMessage(0, !c.expected));
    // Preset to a nonzero value, so the 0 expected below has to be written by LoadFrom.
    DWORD state = 9;
    ASSERT_EQ(LoadFrom(m->AsMessage(), Stream(Bytes{Header().s + c.value}, c.version), &state),
              S_OK)
        << c.name;
    EXPECT_EQ(state, 0u) << c.name;  // the byte form read exactly one byte
    EXPECT_EQ(m->Value(), c.expected) << c.name;
    // Whatever form was read, the value is written as a u32 of 0 or 1. A stored 2 therefore comes
    // back as 1.
    EXPECT_EQ(Saved(m->AsMessage(), 16), Header().u32(c.expected ? 1 : 0).s) << c.name;
  }
}

// A stream that ends after the base header, or after the view id: error state 2, E_FAIL,
// and the message keeps what it had.
TEST_F(Classes, AShortStreamFailsAndLeavesTheMessageAsItWas) {
  // The id and flags differ from those in Header(), which the truncated streams carry. A reader
  // that stored the base part before failing would be caught below.
  CComPtr<ULongMessage> simple(new ULongMessage(VEKIds::ShowGraticule, 41, 0x2));
  CComPtr<ViewDoubleMessage> view(
      new ViewDoubleMessage(VEKIds::ShowGraticule, 0x80000011, 6, 2.5, 0x2));
  struct Case {
    const char *name;
    // Plain pointers, since the two messages are owned above. Each goes through two failed loads,
    // and the checks after the loop cover both.
    IMessage *message;
    std::string bytes;
  } cases[] = {
      {"after the base", simple->AsMessage(), Stream(Header())},
      {"inside the value", simple->AsMessage(), Stream(Bytes{Header().s + "\x01\x02"})},
      {"after the view id", view->AsMessage(), Stream(Bytes{Header().u32(kViewType).u32(5).s})},
      {"inside the view address", view->AsMessage(), Stream(Bytes{Header().u32(kViewType).s})},
  };
  for (const Case &c : cases) {
    DWORD state = 0;
    EXPECT_EQ(LoadFrom(c.message, c.bytes, &state), E_FAIL) << c.name;
    EXPECT_EQ(state, 2u) << c.name;
  }
  EXPECT_EQ(simple->Id(), VEKIds::ShowGraticule);
  // The streams carry flag 0x4. A merge before the failure would have left 0x6 here.
  EXPECT_EQ(simple->Flags(), 0x2u);
  EXPECT_EQ(simple->Value(), 41u);
  EXPECT_EQ(view->Value(), 2.5);
  EXPECT_EQ(view->ViewTypeId(), 0x80000011u);
  EXPECT_EQ(view->ViewId(), 6u);
}

TEST_F(Classes, CopiesKeepIdValuesAndAddressButOnlyTheViewFlag) {
  struct Case {
    const char *name;
    CComPtr<IMessage> message;
    // Flag 0x40 survives copying only where the message has a view type. The view case goes from
    // 0x141 to 0x40, while the simple message and the one with view type 0 lose the flag.
    DWORD copyFlags;
  } cases[] = {
      {"simple", (new BoolMessage(VEKIds::SetCursorStyle, true, 0x1 | 0x40))->AsMessage(), 0},
      {"active view", (new ActiveViewSpecificMessage(VEKIds::SetCursorStyle, 0x1))->AsMessage(), 0},
      {"view",
       (new ViewULongMessage(VEKIds::SetCursorStyle, kViewType, 0x00020003, 7, 0x1 | 0x40 | 0x100))->AsMessage(),
       0x40},
      {"view without the flag", (new ViewULongMessage(VEKIds::SetCursorStyle, kViewType, 3, 7, 0x1))->AsMessage(), 0},
      {"no view type", (new ViewULongMessage(VEKIds::SetCursorStyle, 0, 3, 7, 0x40))->AsMessage(), 0},
      {"plain view message", (new ViewSpecificMessage(VEKIds::SetCursorStyle, 0x40 | 0x8, kViewType, 3))->AsMessage(),
       0x40},
  };
  for (const Case &c : cases) {
    // Marks the original as sent by this test. The copy must not know the sender, so IsSender has
    // to overwrite the preset true with false.
    c.message->SetSender(this);
    CComPtr<IMessage> copy;
    ASSERT_EQ(c.message->Clone(&copy.p), S_OK);
    // The flags start as 0xFFFF so that an expected 0 has to be written by the call.
    DWORD id = 0, flags = 0xFFFF;
    copy->GetId(&id);
    copy->GetFlags(&flags);
    EXPECT_EQ(id, VEKIds::SetCursorStyle) << c.name;
    EXPECT_EQ(flags, c.copyFlags) << c.name;
    VARIANT_BOOL sent = VARIANT_TRUE;
    copy->IsSender(this, &sent);
    EXPECT_EQ(sent, VARIANT_FALSE) << c.name;
    CComPtr<IUnknown> key;
    copy->GetKey(&key.p);
    EXPECT_EQ(key.p, nullptr) << c.name;
    // The two start out different, so they can only compare equal if the address calls wrote to
    // them.
    ULONGLONG a = 1, b = 2;
    CComPtr<IViewSpecificMessage> va, vb;
    // Messages without a view face fail this query and skip the address check. Where the original
    // has the face, the copy must have it too.
    if (SUCCEEDED(c.message->QueryInterface(IID_IViewSpecificMessage,
                                            reinterpret_cast<void **>(&va.p)))) {
      ASSERT_EQ(copy->QueryInterface(IID_IViewSpecificMessage, reinterpret_cast<void **>(&vb.p)),
                S_OK);
      va->GetViewId(&a);
      vb->GetViewId(&b);
      EXPECT_EQ(a, b) << c.name;
    }
  }
  CComPtr<ViewDoubleULongMessage> pair(new ViewDoubleULongMessage(VEKIds::SetCursorStyle, kViewType, 4, 0.5, 9));
  CComPtr<IMessage> copy;
  pair->Clone(&copy.p);
  // The cast checks that a clone has the full class of its original and not merely a base class
  // with the same id.
  auto *p = dynamic_cast<ViewDoubleULongMessage *>(copy.p);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->First(), 0.5);
  EXPECT_EQ(p->Second(), 9u);
}

TEST_F(Classes, ActiveViewMessagesCarryFlag0x100AndViewMessagesAnswerTheirViewFaceFirst) {
  CComPtr<ActiveViewSpecificMessage> active(new ActiveViewSpecificMessage(VEKIds::SetCursorStyle, 0x2));
  // The constructor that takes an id adds 0x100 to the given 0x2. The default constructor below
  // adds nothing and leaves 0.
  EXPECT_EQ(active->Flags(), 0x102u);
  CComPtr<ActiveViewSpecificMessage> plain(new ActiveViewSpecificMessage);
  EXPECT_EQ(plain->Flags(), 0u);

  CComPtr<ViewSpecificMessage> view(new ViewSpecificMessage(VEKIds::SetCursorStyle, 0, kViewType, 0x00020003));
  void *face = nullptr;
  ASSERT_EQ(view->QueryInterface(IID_IViewSpecificMessage, &face), S_OK);
  EXPECT_EQ(face, static_cast<IViewSpecificMessage *>(view.p));
  // Compared as untyped addresses: the view face must lie at the very start of the object, so the
  // order of the base classes matters.
  EXPECT_EQ(static_cast<void *>(view.p), face);  // the primary face
  ULONGLONG address = 0;
  // The cast back from void is valid only because QueryInterface stored exactly this interface
  // pointer.
  static_cast<IViewSpecificMessage *>(face)->GetViewId(&address);
  // The view id is the upper half and the view type the lower, here 0x0002000380000010.
  EXPECT_EQ(address, (0x00020003ull << 32) | kViewType);
  // A plain void pointer owns nothing, so the reference from QueryInterface is dropped by hand.
  static_cast<IUnknown *>(face)->Release();
  for (const IID *iid : {&IID_IMessage, &IID_IPersistObject, &IID_IModifyMessageEx}) {
    CComPtr<IUnknown> other;
    EXPECT_EQ(view->QueryInterface(*iid, reinterpret_cast<void **>(&other.p)), S_OK);
  }
  CComPtr<IUnknown> none;
  EXPECT_EQ(view->QueryInterface(IID_IObserver, reinterpret_cast<void **>(&none.p)), E_NOINTERFACE);
  EXPECT_EQ(none.p, nullptr);
}

TEST_F(Classes, ParameterTexts) {
  // The type id gets a registered name, because the parameter text shows a view type by its quoted
  // name.
  DWORD viewType = msgtest::NamedId(20, u"TraceView");
  // The view id is printed in two halves: 0x00040001 is number 1, instance 4, and a plain 2 is
  // number 2, instance 0. The pair classes leave the view out of their text. Numbers have six
  // significant digits, so 1234567 becomes 1.23457e+06.
  struct Case {
    const char *name;
    ZEL::String text;
    std::u16string expected;
  } cases[] = {
      {"unsigned", ULongMessage(VEKIds::SetCursorStyle, 5).ParamText(), u"uint32,Value,5"},
      {"comment number", ShowCommentNameMessage(VEKIds::SetCursorStyle, 3).ParamText(), u"uint32,CommentNumber,3"},
      {"channels", SetNumDisplayedChannelsMessage(VEKIds::SetCursorStyle, 8).ParamText(), u"uint32,Channels,8"},
      {"bool", BoolMessage(VEKIds::SetCursorStyle, true).ParamText(), u"bool,Value,1"},
      {"float", FloatMessage(VEKIds::SetCursorStyle, 0.1f).ParamText(), u"float,Value,0.1"},
      {"double", DoubleMessage(VEKIds::SetCursorStyle, 1234567.0).ParamText(), u"double,Value,1.23457e+06"},
      {"N 9", ViewULongMessage(VEKIds::SetCursorStyle, viewType, 2, 7).ParamText(),
       u"VEKId,ViewTypeId,\"TraceView\",uint32,ViewNumber,2,uint32,ViewInstanceId,0,uint32,"
       u"GenericType,7"},
      {"N 10", ViewDoubleMessage(VEKIds::SetCursorStyle, viewType, 0x00040001, 0.5).ParamText(),
       u"VEKId,ViewTypeId,\"TraceView\",uint32,ViewNumber,1,uint32,ViewInstanceId,4,double,"
       u"GenericType,0.5"},
      {"N 11", ViewULongPairMessage(VEKIds::SetCursorStyle, viewType, 3, 1, 2).ParamText(),
       u"uint32,GenericType,1,uint32,GenericType,2"},
      {"N 12", ViewDoubleULongMessage(VEKIds::SetCursorStyle, viewType, 3, 2.5, 4).ParamText(),
       u"double,GenericType,2.5,uint32,GenericType,4"},
      {"time", TimeDateMessage(VEKIds::SetCursorStyle).ParamText(), u""},
      {"rectangle", ViewRectMessage(VEKIds::SetCursorStyle, viewType, 1, owl::TRect(1, 2, 3, 4)).ParamText(), u""},
      {"active document", ActiveDocSpecificMessage(VEKIds::SetCursorStyle).ParamText(), u""},
  };
  for (const Case &c : cases) EXPECT_EQ(S(c.text), c.expected) << c.name;
}

// Release from 1 sets the count to 0xC0000001 before destruction, so that a reference taken
// and dropped by the destructor does not destroy the message again.
TEST_F(Classes, TheLastReleaseDestroysOnceEvenWhenTheDestructorCounts) {
  // Static for two reasons: a local class cannot use the automatic variables of its function, and
  // the results are read after the object is gone.
  static int destroyed = 0;
  static ULONG countInDestructor = 0;
  struct Counting : ULongMessage {
    ~Counting() override {
      countInDestructor = AddRef();
      Release();
      ++destroyed;
    }
  };
  // A plain pointer, because the count itself is under test. One AddRef brings it to 1, and the
  // Release below is the last.
  auto *m = new Counting;
  m->AddRef();
  EXPECT_EQ(m->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
  // The destructor's AddRef raises the preset 0xC0000001 by one. Its Release then returns to
  // 0xC0000001, far from 0, so destruction does not start a second time.
  EXPECT_EQ(countInDestructor, 0xC0000002u);
}

TEST_F(Classes, EventRecordsOfTheDocument) {
  const WORD space = VEK::IdSpaceOf(GUID_VEKDocumentSpace);
  // With a space of 0 an id would be the bare n, and the comparisons below could pass without any
  // registered space.
  ASSERT_NE(space, 0);
  // Different in both halves, so swapped ends or a value cut to 32 bits would show.
  const ULONGLONG a = (3ull << 32) | 100, b = (4ull << 32) | 7;
  struct Case {
    DocRangeRecord record;
    WORD n;
  } ranges[] = {{MakeDocStructMessage13(a, b), 13},
                {MakeDocStructMessage14(a, b), 14},
                {MakeDocStructMessage15(a, b), 15},
                {MakeDocStructMessage16(a, b), 16}};
  for (const Case &c : ranges) {
    // A u32 id and two 64-bit positions fill 20 bytes only when packed. With natural alignment the
    // first position would move to offset 8 and the record would grow to 24.
    BYTE bytes[20];
    std::memcpy(bytes, &c.record, 20);
    // Reads the id from the raw bytes, which also fixes its place at offset 0.
    EXPECT_EQ(bstest::U32At(std::string(reinterpret_cast<char *>(bytes), 20), 0),
              VEKMakeId(space, c.n));
    // Packed fields are read by value: the assertions bind references.
    const ULONGLONG start = c.record.start, end = c.record.end;
    EXPECT_EQ(start, a);
    EXPECT_EQ(end, b);
  }
  int x = 0, y = 0;
  // Only the addresses of x and y matter. The record must carry the pointer through unchanged,
  // between its two values.
  DocStructRecord11 r11 = MakeDocStructMessage11(5, &x, 6);
  EXPECT_EQ(r11.id, VEKMakeId(space, 11));
  EXPECT_EQ(r11.value1, 5u);
  EXPECT_EQ(r11.pointer, &x);
  EXPECT_EQ(r11.value2, 6u);
  DocStructRecord9 r9 = MakeDocStructMessage9(&x, &y, 8);
  EXPECT_EQ(r9.id, VEKMakeId(space, 9));
  // Copied into locals for the same reason as the range ends above: an assertion cannot bind a
  // reference to a packed field.
  void *const p1 = r9.pointer1, *const p2 = r9.pointer2;
  EXPECT_EQ(p1, &x);
  EXPECT_EQ(p2, &y);
  EXPECT_EQ(r9.value, 8u);
  // These two functions give the bare id with no record around it, built from the same space as
  // the records.
  EXPECT_EQ(GetDocMessageId10(), VEKMakeId(space, 10));
  EXPECT_EQ(GetDocMessageId35(), VEKMakeId(space, 35));
}

}  // namespace
