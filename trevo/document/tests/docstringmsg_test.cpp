// The document's string message: its bytes, reading, copies and parameter text; and the
// making of messages by id.
#include "trevo/document/docstringmsg.h"

#include "messages/persistclass.h"
#include "messages/testing/messages_fixtures.h"

namespace {

using msgtest::Bytes;
using msgtest::LoadFrom;
using msgtest::New;
using msgtest::Saved;
using msgtest::Stream;

class DocStringMsg : public msgtest::MessageTest {};

TEST_F(DocStringMsg, WritesTheHeaderThenTheCountedText) {
  // New<SetDocumentStringMsg> makes a message without id, flags or text, so the test sets all
  // three before saving; the load tests below also count on the id starting at 0.
  CComPtr<SetDocumentStringMsg> m = New<SetDocumentStringMsg>();
  m->SetId(VEKIds::PlaySoundFile);
  m->AddFlags(2);
  m->text = u"/tmp/ping.wav";
  // The bytes are a zero dword, the id dword, the flags dword and then the counted text. The text
  // has to come last, because the load reads the parts in the same order.
  const std::string want = Bytes().u32(0).u32(0x800C003A).u32(2).str(u"/tmp/ping.wav").s;
  EXPECT_EQ(Saved(m->AsMessage(), 100), want);

  // Reading goes into a second message, so the values checked below can only have come from the
  // bytes.
  CComPtr<SetDocumentStringMsg> read = New<SetDocumentStringMsg>();
  ASSERT_EQ(LoadFrom(read->AsMessage(), Stream(Bytes{want})), S_OK);
  EXPECT_EQ(read->Id(), VEKIds::PlaySoundFile);
  EXPECT_EQ(read->Flags(), 2u);
  EXPECT_EQ(read->text.ToStdWString(), u"/tmp/ping.wav");
}

TEST_F(DocStringMsg, ACutTextFailsTheLoadAndKeepsTheMessage) {
  const std::string whole = Bytes().u32(0).u32(0x800C003A).u32(0).str(u"abcdef").s;
  // Cut 4 ends after the first dword, 12 after the three header dwords, 20 is eight bytes into the
  // counted text, and the last one drops only the final two bytes.
  for (size_t cut : {size_t(4), size_t(12), size_t(20), whole.size() - 2}) {
    SCOPED_TRACE(cut);
    CComPtr<SetDocumentStringMsg> m = New<SetDocumentStringMsg>();
    m->text = u"kept";
    EXPECT_EQ(LoadFrom(m->AsMessage(), Stream(Bytes{whole.substr(0, cut)})), E_FAIL);
    // From cut 12 on, the stream does hold a complete id, yet the id stays 0 and the text stays
    // "kept". The load therefore has to read everything before it stores any part.
    EXPECT_EQ(m->text.ToStdWString(), u"kept");
    EXPECT_EQ(m->Id(), 0u);
  }
  // A count pair that does not cancel.
  CComPtr<SetDocumentStringMsg> m = New<SetDocumentStringMsg>();
  const std::string bad = Bytes().u32(0).u32(0x800C003A).u32(0).u32(0x80000001).u32(3).u32(7).s;
  EXPECT_NE(LoadFrom(m->AsMessage(), Stream(Bytes{bad})), S_OK);
  EXPECT_TRUE(m->text.IsEmpty());
}

TEST_F(DocStringMsg, CopiesHaveFlagsZeroAndTheText) {
  CComPtr<SetDocumentStringMsg> m = New<SetDocumentStringMsg>();
  m->SetId(VEKIds::PlaySoundFile);
  m->AddFlags(2);
  m->text = u"x.wav";
  CComPtr<IMessage> copy;
  ASSERT_EQ(m->Clone(&copy.p), S_OK);
  // The flags variable starts at 1, so the zero expected below must have been written by GetFlags.
  DWORD id = 0, flags = 1;
  copy->GetId(&id);
  copy->GetFlags(&flags);
  EXPECT_EQ(id, VEKIds::PlaySoundFile);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(msgtest::As<SetDocumentStringMsg>(copy)->text.ToStdWString(), u"x.wav");
  DWORD classId = 0;
  copy->GetClassId(&classId);
  EXPECT_EQ(classId, VEKMakeId(VEK::IdSpaceOf(GUID_VEKMessageClassSpace), 14));
}

TEST_F(DocStringMsg, ParamTextEscapesCommas) {
  struct {
    const char16_t *text, *want;
  } cases[] = {{u"", u"String,String,"},
               {u"a.wav", u"String,String,a.wav"},
               {u"a,b,,c", u"String,String,a;;b;;;;c"}};
  // Each comma in the text becomes two semicolons, because the comma separates the fields:
  // "a,b,,c" has three commas and gives "a;;b;;;;c". The id and the flags do not appear in the
  // result.
  for (const auto &c : cases) {
    SetDocumentStringMsg m(VEKIds::PlaySoundFile, 2, ZEL::String(c.text));
    EXPECT_EQ(m.ParamText().ToStdWString(), c.want);
  }
}

TEST_F(DocStringMsg, TheClassObjectMakesAnEmptyMessageAndReadsOne) {
  IPersistClassObject *cls = SetDocumentStringMsgClass();
  CComPtr<IPersistObject> made;
  const std::string body = Bytes().u32(0).u32(0x800C003A).u32(2).str(u"p").s;
  BinInStreamImpl in(bstest::InBuf(Stream(Bytes{body})));
  ASSERT_EQ(cls->CreateFromStream(0, &in, &made.p), S_OK);
  CComPtr<IMessage> m;
  ASSERT_EQ(made->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&m.p)), S_OK);
  EXPECT_EQ(msgtest::As<SetDocumentStringMsg>(m)->text.ToStdWString(), u"p");
}

TEST_F(DocStringMsg, MakeMessageByIdMakesTheIdWithItsFlags) {
  CComPtr<IMessage> m;
  ASSERT_EQ(MakeMessageById(VEKIds::RepeatWhileSelectionInBlock, 4, &m.p), S_OK);
  ASSERT_TRUE(m);
  DWORD id = 0, flags = 0;
  m->GetId(&id);
  m->GetFlags(&flags);
  EXPECT_EQ(id, VEKIds::RepeatWhileSelectionInBlock);
  // Only the bit asked for is compared, so other flag bits in the made message do not fail the
  // test.
  EXPECT_EQ(flags & 4, 4u);
  EXPECT_EQ(MakeMessageById(1, 0, nullptr), E_POINTER);
}

}  // namespace
