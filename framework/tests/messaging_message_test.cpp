// Messages: their faces, descriptions, keys and both binary forms, by hand-built bytes.
#include <sstream>

#include "framework/classobject.h"
#include "framework/fuzz/block_container.h"
#include "framework/views/placement.h"
#include "framework/testing/messaging_fixtures.h"
#include "platform/testing/com_faces.h"
#include "storage/persist.h"
#include "storage/testing/persist_fixtures.h"
#include "storage/zelstg.h"

namespace {

using bstest::Bytes;

constexpr GUID kSpace = qv::MakeGuid("{5A1E0C3B-7F00-4D2A-9E11-0000000000F1}");

// The 16-byte header of an object-persistence stream without objects, then the body.
std::string Stream(const Bytes &body) {
  Bytes b;
  b.u32(ZEL::kMagic).u32(2).u32(0).u32(0);
  return b.s + body.s;
}

// What the message saves, after the stream's header and before any trailer.
std::string Saved(IPersistObject *object, size_t bodySize) {
  // The output stream lives in its own scope, so it is gone before the buffer is read and nothing
  // it writes at its end is missed. The cut then drops the 16 header bytes and keeps bodySize
  // bytes.
  std::stringbuf buf(std::ios::in | std::ios::out | std::ios::binary);
  {
    BinOutStreamImpl out(&buf, false, false, 0);
    EXPECT_EQ(object->Save(&out), S_OK);
  }
  return buf.str().substr(16, bodySize);
}

HRESULT LoadFrom(IPersistObject *object, const std::string &bytes) {
  // The reader is built inside the lambda, so its construction and the load run under the same
  // boundary and the test gets a single result to compare.
  return qv::ComBoundary([&] {
    BinInStreamImpl in(bstest::InBuf(bytes));
    return object->Load(&in);
  });
}

// Needs a message that answers IMessageDescription, because d is used straight after the query.
// The text is copied before its reference is released.
std::u16string Describe(IUnknown *m) {
  CComPtr<IMessageDescription> d;
  m->QueryInterface(IID_IMessageDescription, reinterpret_cast<void **>(&d.p));
  IZELString *text = nullptr;
  d->GetDescription(&text);
  std::u16string s = ZEL::String::FromInterface(text).ToStdWString();
  text->Release();
  return s;
}

class Messages : public fwtest::FrameworkTest {};

TEST_F(Messages, QueryInterfaceAnswersItsFacesByFlagsAndKey) {
  CComPtr<ISettingsRegistrarKey> key;
  VEK::CreateKey(&key.p, VEKIds::SetChannelHeights);
  struct Case {
    const char *name;
    DWORD flags;
    bool withKey;
    const IID *iid;
    bool answered;
  } cases[] = {
      {"IMessage", 0, false, &IID_IMessage, true},
      {"IPersistObject", 0, false, &IID_IPersistObject, true},
      {"ISettingsMessage", 0, false, &IID_ISettingsMessage, true},
      {"IMessageDescription", 0, false, &IID_IMessageDescription, true},
      {"IModifyMessage", 0, false, &IID_IModifyMessage, true},
      {"IModifyMessageEx", 0, false, &IID_IModifyMessageEx, true},
      {"key", 0, true, &IID_ISettingsRegistrarKey, true},
      {"persist-id key without a key object", 0, false, &IID_ISettingsRegistrarKey_PersistID, true},
      {"persist-id key with a key object", 0, true, &IID_ISettingsRegistrarKey_PersistID, false},
      {"view face without 0x40", 0, false, &IID_IViewSpecificMessage, false},
      {"view face with 0x40", VEKMSG_VIEWSPECIFIC, false, &IID_IViewSpecificMessage, true},
      {"anything else", 0, false, &IID_IObserver, false},
  };
  // A new message and an empty face pointer for each row: a refused query has to return
  // E_NOINTERFACE and also leave the pointer null. The two persist-id rows differ only in the key
  // object, which is what turns that face off.
  for (const Case &c : cases) {
    CComPtr<VEKIdMessage> m(
        new VEKIdMessage(VEKPlacement::PositionWindow, c.flags, 0, 0, c.withKey ? key.p : nullptr));
    CComPtr<IUnknown> face;
    HRESULT hr = m->QueryInterface(*c.iid, reinterpret_cast<void **>(&face.p));
    EXPECT_EQ(hr, c.answered ? S_OK : E_NOINTERFACE) << c.name;
    EXPECT_EQ(face.p != nullptr, c.answered) << c.name;
  }
}

TEST_F(Messages, FrameworkMessageRecordsCarryFlagsAndSignatures) {
  const FrameworkMessageRecord *r = FindFrameworkMessage(VEKPlacement::PositionWindowEx);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::u16string(r->name), u"PositionWindowEx");
  EXPECT_EQ(r->flags, 0x80020u);
  EXPECT_EQ(r->signature, 0x1814u);
  EXPECT_EQ(FindFrameworkMessage(0x80010023), nullptr);
  size_t n = 0;
  const FrameworkMessageRecord *all = FrameworkMessages(&n);
  // Adding a framework message means changing this count and placing the record by its id: the
  // check below wants strictly rising ids, so a duplicate fails as well as a wrong place.
  EXPECT_EQ(n, 34u);
  for (size_t i = 1; i < n; ++i) EXPECT_LT(all[i - 1].id, all[i].id);
}

TEST_F(Messages, DescriptionKeyAndViewFaces) {
  CComPtr<VEKIdMessage> m(new VEKIdMessage(VEKIds::CloseView));
  EXPECT_EQ(Describe(m->AsMessage()), u"Id: 0x80010001 ");
  CComPtr<IUnknown> key;
  ASSERT_EQ(m->GetKey(&key.p), S_OK);
  CComPtr<IUnknown> self;
  // Asks for the key face by its own IID because the next check compares raw addresses, and an
  // object's faces may lie at different ones.
  m->QueryInterface(IID_ISettingsRegistrarKey, reinterpret_cast<void **>(&self.p));
  EXPECT_EQ(key.p, self.p);  // without a key object, the message is its own key
  IZELString *text = nullptr;
  EXPECT_EQ(m->GetKeyText(&text), E_FAIL);  // only a setting message has a key text
  m->AddFlags(VEKMSG_SETTING);
  ASSERT_EQ(m->GetKeyText(&text), S_OK);
  // The same id as in the description above, 0x80010001, but written in decimal.
  EXPECT_EQ(ZEL::String::FromInterface(text).ToStdWString(), u"VEKId: 2147549185");
  text->Release();

  CComPtr<VEKIdMessage> view(new VEKIdMessage(VEKPlacement::PositionWindow, 0, 0x80000010, 7));
  ULONGLONG id = 0;
  EXPECT_EQ(view->GetViewId(&id), S_OK);
  // The view id packs two values: the instance, 7, in the upper 32 bits and the view class in the
  // lower, giving 0x780000010.
  EXPECT_EQ(id, (7ull << 32) | 0x80000010);
  // The message was built with flags 0; giving it a view class is what set the view bit.
  EXPECT_EQ(view->Flags(), VEKMSG_VIEWSPECIFIC);

  CComPtr<MacroRepeatMessage> repeat(new MacroRepeatMessage(3));
  // The description shows the id only; the repeat count of 3 does not appear in it.
  EXPECT_EQ(Describe(repeat->AsMessage()), u"Id: 0x80040002 ");
}

TEST_F(Messages, SavingWritesTheFlagsWithoutTheTransientBitAndViewFieldsOnlyWith0x40) {
  // Each body is a 16-bit version, the id, the flags, then the view class and instance if 0x40 is
  // set, and last a 0 for no key object. That makes 14 bytes without the view fields and 22 with
  // them.
  struct Case {
    const char *name;
    DWORD flags;
    DWORD viewClass;
    Bytes body;
  } cases[] = {
      {"transient cleared", 0x80020 | VEKMSG_TRANSIENT, 0,
       Bytes().u16(1).u32(0x80010026).u32(0x80020).u32(0)},
      {"view fields with 0x40", 0, VEKIds::CmdRedo,
       Bytes().u16(1).u32(0x80010026).u32(0x40).u32(0x800E0001).u32(7).u32(0)},
  };
  for (const Case &c : cases) {
    // Both rows pass the instance 7, but the first has view class 0 and so gets neither the 0x40
    // bit nor view fields: the class decides, not the instance.
    CComPtr<VEKIdMessage> m(
        new VEKIdMessage(VEKPlacement::PositionWindowEx, c.flags, c.viewClass, 7));
    // Saving has to come before the flag check below, as it is the save that clears the transient
    // bit.
    EXPECT_EQ(Saved(m->AsMessage(), c.body.size()), c.body.s) << c.name;
    EXPECT_FALSE(m->Flags() & VEKMSG_TRANSIENT) << c.name;  // cleared in the message too
  }
}

TEST_F(Messages, LoadingReadsClassIdsViewFieldsAndReplacesTheFlags) {
  WORD space = VEK::IdSpaceOf(kSpace);
  ASSERT_NE(space, 0);
  // The id introduces class 1 (the GUID follows); the view class id uses it again.
  Bytes body;
  // The lower 16 bits of a stored id are its number within the class and the upper part names the
  // class: 0x40010003 becomes number 3 of kSpace, and 0x00010005 number 5 of the same space. The
  // last two values are the view instance, 9, and a 0 for no key.
  body.u16(1).u32(0x40010003).guid(kSpace).u32(0x40 | 0x1).u32(0x00010005).u32(9).u32(0);
  CComPtr<VEKIdMessage> m(new VEKIdMessage(VEKPlacement::PositionWindowEx, 0x8 | 0x80000));
  ASSERT_EQ(LoadFrom(m->AsMessage(), Stream(body)), S_OK);
  EXPECT_EQ(m->Id(), VEKMakeId(space, 3));
  // Exactly the stream's 0x40 and 0x1: the 0x80008 the message was built with is gone, not merged
  // in.
  EXPECT_EQ(m->Flags(), 0x41u);
  ULONGLONG view = 0;
  m->GetViewId(&view);
  EXPECT_EQ(view, (9ull << 32) | VEKMakeId(space, 5));
}

TEST_F(Messages, AKeyObjectIsWrittenAndReadBack) {
  CComPtr<ISettingsRegistrarKey> key;
  ASSERT_EQ(VEK::CreateKey(&key.p, VEKIds::SetChannelHeights), S_OK);
  CComPtr<VEKIdMessage> m(new VEKIdMessage(VEKIds::SetChannelHeights, 0, 0, 0, key));
  // Built with flags 0; passing a key object is what makes it a setting message.
  EXPECT_EQ(m->Flags(), VEKMSG_SETTING);
  std::stringbuf buf(std::ios::in | std::ios::out | std::ios::binary);
  {
    BinOutStreamImpl out(&buf, false, false, 0);
    ASSERT_EQ(m->Save(&out), S_OK);
  }
  CComPtr<VEKIdMessage> back(new VEKIdMessage);
  // The buffer already starts with the header the output stream wrote, so it is not wrapped by
  // Stream again.
  ASSERT_EQ(LoadFrom(back->AsMessage(), buf.str()), S_OK);
  CComPtr<IUnknown> got;
  back->GetKey(&got.p);
  CComPtr<ISettingsRegistrarKey> gotKey;
  ASSERT_EQ(got->QueryInterface(IID_ISettingsRegistrarKey, reinterpret_cast<void **>(&gotKey.p)),
            S_OK);
  // The key read back is a new object, so it is compared by content and not by address.
  EXPECT_EQ(gotKey->IsEqualKey(key), S_OK);
  CComPtr<IUnknown> self;
  back->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&self.p));
  EXPECT_NE(got.p, self.p);  // the stored key, no longer the message itself
}

TEST_F(Messages, DamagedFormsFailAndLeaveTheMessageAsItWas) {
  // The short bodies stop at different fields, so a load has to read the whole form before it
  // stores any of it. In the last row 0x00050003 refers to a class 5 that the stream never
  // introduced with a GUID.
  struct Case {
    const char *name;
    std::string bytes;
    HRESULT result;
  } cases[] = {
      {"empty", Stream(Bytes()), E_FAIL},
      {"short: view fields missing", Stream(Bytes().u16(1).u32(0x80010026).u32(0x40)), E_FAIL},
      {"short: key missing", Stream(Bytes().u16(1).u32(0x80010026).u32(0)), E_FAIL},
      {"version 2", Stream(Bytes().u16(2).u32(0x80010026).u32(0).u32(0)), ZEL::kErrNewerVersion},
      {"unknown class id", Stream(Bytes().u16(1).u32(0x00050003).u32(0).u32(0)),
       ZEL::kErrBadObject},
  };
  CComPtr<ISettingsRegistrarKey> key;
  VEK::CreateKey(&key.p, VEKIds::SetChannelHeights);
  for (const Case &c : cases) {
    // Every field starts with a value of its own, so that a partly applied load would show in one
    // of the checks below. The view and setting bits come from the view class and the key, not
    // from the 0x4 passed in.
    CComPtr<VEKIdMessage> m(new VEKIdMessage(VEKIds::CloseView, 0x4, 0x80000010, 2, key));
    EXPECT_EQ(LoadFrom(m->AsMessage(), c.bytes), c.result) << c.name;
    EXPECT_EQ(m->Id(), VEKIds::CloseView) << c.name;
    EXPECT_EQ(m->Flags(), 0x4u | VEKMSG_VIEWSPECIFIC | VEKMSG_SETTING) << c.name;
    EXPECT_EQ(m->KeyObject(), key.p) << c.name;
    ULONGLONG view = 0;
    m->GetViewId(&view);
    EXPECT_EQ(view, (2ull << 32) | 0x80000010) << c.name;
  }
}

TEST_F(Messages, AbstractMessagesOrTheirFlagsInAndRememberTheVersion) {
  CComPtr<IdMessage> m(new IdMessage(VEKIds::SetSelectionOld, VEKMSG_NOT_TO_SENDER));
  Bytes body;
  // The form here is a 32-bit version, the id and the flags. The flags are spelled out as bytes,
  // lowest first: 01 00 20 00 is 0x200001, and with the 0x8 already in the message that gives
  // 0x200009.
  body.u32(3).u32(0x800C0005).u8(0x01).u8(0x00).u8(0x20).u8(0x00);
  ASSERT_EQ(LoadFrom(m->AsMessage(), Stream(body)), S_OK);
  EXPECT_EQ(m->Id(), VEKIds::ShowLinesBetweenBlocks);
  EXPECT_EQ(m->Flags(), 0x200009u);  // 0x8 kept whatever the stream says
  EXPECT_EQ(m->ReadVersion(), 3u);

  // The version written is 0, not the 3 that was read: the version read is remembered but not
  // saved again.
  EXPECT_EQ(Saved(m->AsMessage(), 12), Bytes().u32(0).u32(0x800C0005).u32(0x200009).s);

  // Short: nothing changes.
  EXPECT_EQ(LoadFrom(m->AsMessage(), Stream(Bytes().u32(1).u32(0x800C0006))), E_FAIL);
  EXPECT_EQ(m->Id(), VEKIds::ShowLinesBetweenBlocks);
  EXPECT_EQ(m->ReadVersion(), 3u);

  CComPtr<IMessage> copy;
  ASSERT_EQ(m->Clone(&copy.p), S_OK);
  // Starts at 1 so that the 0 expected below has to come from GetFlags.
  DWORD flags = 1;
  copy->GetFlags(&flags);
  EXPECT_EQ(fwtest::IdOf(copy), VEKIds::ShowLinesBetweenBlocks);
  EXPECT_EQ(flags, 0u);  // a copy starts without flags
  DWORD classId = 0;
  copy->GetClassId(&classId);
  EXPECT_EQ(classId, VEKMakeId(VEK::IdSpaceOf(GUID_VEKMessageClassSpace), 0));
  CComPtr<IUnknown> key;
  // Success with a null key: unlike VEKIdMessage, this kind of message does not offer itself as
  // its own key.
  EXPECT_EQ(copy->GetKey(&key.p), S_OK);
  EXPECT_EQ(key.p, nullptr);
}

class BlockMessages : public fwtest::FrameworkTest {
 protected:
  void SetUp() override {
    fwtest::FrameworkTest::SetUp();
    // SetUp runs for each test with the same class object, so any success code is accepted, not
    // just S_OK.
    ASSERT_TRUE(
        SUCCEEDED(VEK::GetClassRegistry()->RegisterClassObject(&fwtest::TheContainerClass())));
  }
};

TEST_F(BlockMessages, ARepeatMessageCarriesItsContainerAndCount) {
  CComPtr<MacroRepeatMessage> m(new MacroRepeatMessage(4));
  ASSERT_NE(m->Inner(), nullptr);
  DWORD classId = 0;
  m->GetClassId(&classId);
  EXPECT_EQ(classId, 0x80000006u);
  EXPECT_EQ(m->Id(), VEKIds::MacroRepeatBlock);
  CComPtr<IMessageContainer> block;
  ASSERT_EQ(m->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&block.p)), S_OK);
  block->Add(fwtest::Make(VEKIds::CutMsg));
  block->Add(fwtest::Make(VEKIds::CopyMsg));

  // The form: the VEKIdMessage form, the container's, then the count.
  EXPECT_EQ(Saved(m->AsMessage(), 22),
            Bytes().u16(1).u32(0x80040002).u32(0).u32(0).u32(2).u32(4).s);

  CComPtr<IMessage> copy;
  ASSERT_EQ(m->Clone(&copy.p), S_OK);
  // The casts are unchecked at run time and hold only because Clone of a MacroRepeatMessage
  // returns another one.
  auto *repeat = static_cast<MacroRepeatMessage *>(static_cast<ISettingsMessage *>(copy.p));
  EXPECT_EQ(repeat->RepeatCount(), 4u);
  ASSERT_NE(repeat->Inner(), nullptr);
  // With separate containers, a message added to the copy does not turn up in the original, though
  // both start with two.
  EXPECT_NE(repeat->Inner(), m->Inner());  // the container was cloned under the copy
  CComPtr<IMessageContainer> copied;
  copy->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&copied.p));
  DWORD count = 0;
  copied->GetCount(&count);
  EXPECT_EQ(count, 2u);
}

TEST_F(BlockMessages, LoadingReadsTheContainerAndTheCountOrNothing) {
  CComPtr<MacroRepeatMessage> m(new MacroRepeatMessage(1));
  Bytes whole = Bytes().u16(1).u32(0x80040002).u32(0x1).u32(0).u32(3).u32(12);
  ASSERT_EQ(LoadFrom(m->AsMessage(), Stream(whole)), S_OK);
  EXPECT_EQ(m->RepeatCount(), 12u);
  EXPECT_EQ(m->Flags(), 0x1u);
  CComPtr<IMessageContainer> block;
  m->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&block.p));
  DWORD count = 0;
  block->GetCount(&count);
  EXPECT_EQ(count, 3u);

  // Its flags, 0x2, differ from the 0x1 loaded before, so the checks below would notice flags
  // stored before the missing repeat count was found.
  Bytes cut = Bytes().u16(1).u32(0x80040002).u32(0x2).u32(0).u32(3);  // no repeat count
  EXPECT_EQ(LoadFrom(m->AsMessage(), Stream(cut)), E_FAIL);
  EXPECT_EQ(m->RepeatCount(), 12u);
  EXPECT_EQ(m->Flags(), 0x1u);
}

TEST(AbstractMessages, AnswerTheMessageFacesAndTheModifyFaces) {
  CComPtr<IdMessage> m(new IdMessage(VEKIds::SetSelectionOld, 0));
  // The two pointers stand for two bases of the same object: the message faces are checked against
  // the first, the modify faces against the second.
  ISettingsMessage *message = m;
  IModifyMessageEx *modify = m;
  qv::testing::ExpectFaces(message,
                           {QV_FACE(IUnknown, message), QV_FACE(IMessage, message),
                            QV_FACE(ISettingsMessage, message),
                            QV_FACE(IPersistObject, message),
                            QV_FACE(IModifyMessage, modify), QV_FACE(IModifyMessageEx, modify)},
                           {&IID_IMessageDescription, &IID_IViewSpecificMessage,
                            &IID_ISettingsRegistrarKey});
}

}  // namespace
