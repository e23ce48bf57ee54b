// The dialog-block service and its block message: made through the class registry, collecting
// what a dialog sends, and read back with its messages from a stream as a macro stores it.
#include <sstream>

#include "messages/dialogblock.h"
#include "framework/vekids.h"
#include "messages/testing/messages_fixtures.h"
#include "messages/values/valuemessages.h"
#include "storage/persist.h"

namespace {

// Makes dialog blocks through the service that the class registry hands out, sends messages to a
// block through its handler face, and lists the ids it holds through its container face. The tests
// cover collecting and copying, a round trip through object streams, and the exact bytes of the
// saved form.
class DialogBlock : public msgtest::MessageTest {
 protected:
  CComPtr<IMessage> MakeBlock(DWORD flag, DWORD command) {
    CComPtr<IDialogBlockMessageService> service;
    IVEKClassRegistry *classes = VEK::GetClassRegistry();
    EXPECT_NE(classes, nullptr);
    if (!classes) return nullptr;
    EXPECT_EQ(
        classes->GetClassObject(VEKClassIds::DialogBlockService, IID_IDialogBlockMessageService,
                                reinterpret_cast<void **>(&service.p)),
        S_OK);
    CComPtr<IMessage> block;
    if (service) {
      EXPECT_EQ(service->CreateBlockMessage(VEKIds::ModalCommandBlock, flag, command, &block.p), S_OK);
    }
    return block;
  }
  static std::vector<DWORD> Ids(IMessage *block) {
    std::vector<DWORD> ids;
    CComPtr<IMessageContainer> c;
    block->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&c.p));
    CComPtr<IUnknown> items;
    CComPtr<IEnumUnknown> e;
    // Failure at any of these steps returns an empty list, the same as for an empty block, so
    // compare with a non-empty list when the steps themselves matter.
    if (!c || FAILED(c->EnumMessages(&items.p)) || !items ||
        FAILED(items->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void **>(&e.p))))
      return ids;
    // u is released after each item because Next writes straight into its raw pointer; the old
    // reference would leak otherwise.
    for (CComPtr<IUnknown> u; e->Next(1, &u.p, nullptr) == S_OK; u.Release()) {
      CComPtr<IMessage> m;
      DWORD id = 0;
      if (SUCCEEDED(u->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&m.p))))
        m->GetId(&id);
      // An item without IMessage is listed as 0, so the length still counts it.
      ids.push_back(id);
    }
    return ids;
  }
};

TEST_F(DialogBlock, CollectsWhatTheDialogSends) {
  CComPtr<IMessage> block = MakeBlock(1, VEKIds::OpenDisplaySettingsDialog);
  ASSERT_NE(block, nullptr);
  DWORD id = 0;
  block->GetId(&id);
  EXPECT_EQ(id, VEKIds::ModalCommandBlock);
  CComPtr<IMessageHandler> target;
  ASSERT_EQ(block->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&target.p)), S_OK);
  CComPtr<ULongMessage> a(new ULongMessage(VEKIds::ShowGraticule, 1)),
      b(new ULongMessage(VEKIds::SetGraticuleColor, 2));
  EXPECT_EQ(target->HandleMessage(a->AsMessage()), 1);
  EXPECT_EQ(target->HandleMessage(b->AsMessage()), 1);
  EXPECT_EQ(target->HandleMessage(nullptr), 0);
  EXPECT_EQ(Ids(block), (std::vector<DWORD>{VEKIds::ShowGraticule, VEKIds::SetGraticuleColor}));
  // A copy holds its own list.
  CComPtr<IMessage> copy;
  ASSERT_EQ(block->Clone(&copy.p), S_OK);
  // Sending a again adds a second entry for it: the block grows from 2 to 3 while the copy stays
  // at 2.
  target->HandleMessage(a->AsMessage());
  EXPECT_EQ(Ids(copy).size(), 2u);
  EXPECT_EQ(Ids(block).size(), 3u);
}

TEST_F(DialogBlock, ReadsBackWithItsMessages) {
  CComPtr<IMessage> block = MakeBlock(0, VEKIds::OpenFindDialog);
  ASSERT_NE(block, nullptr);
  CComPtr<IMessageHandler> target;
  block->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&target.p));
  CComPtr<ULongMessage> a(new ULongMessage(VEKIds::SetTimeMode, 5));
  target->HandleMessage(a->AsMessage());
  std::stringbuf buf(std::ios::in | std::ios::out | std::ios::binary);
  {
    BinOutStreamImpl out(&buf, false, false, 0);
    ASSERT_EQ(out.WriteObject(block), S_OK);
    // The writer is closed before buf.str() below copies the bytes, so the reader gets a finished
    // stream.
    out.Close();
  }
  {
    BinInStreamImpl in(bstest::InBuf(buf.str()));
    CComPtr<IUnknown> back;
    // ReadObject is told no class, so the stream itself must name the one to create.
    ASSERT_EQ(in.ReadObject(&back.p), S_OK);
    auto *read = dynamic_cast<DialogBlockMessage *>(back.p);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->CommandId(), VEKIds::OpenFindDialog);
    EXPECT_EQ(read->Flag(), 0u);
    EXPECT_EQ(Ids(read->AsMessage()), (std::vector<DWORD>{VEKIds::SetTimeMode}));
  }
}

// The form: the id form, the empty container, command id, flag; a cut form changes nothing.
TEST_F(DialogBlock, FormAndCutForm) {
  CComPtr<IMessage> block = MakeBlock(1, VEKIds::OpenUnitsConversionDialog);
  ASSERT_NE(block, nullptr);
  bstest::Bytes form;
  form.u16(1).u32(VEKIds::ModalCommandBlock).u32(0).u32(0);  // id form, no key
  form.u16(1).u32(0).u32(0);                       // no messages
  form.u32(0x800C0017).u32(1);
  EXPECT_EQ(msgtest::Saved(block, form.s.size()), form.s);

  // Starts with a command and a flag that differ from the form's, so that a partial load would
  // show.
  CComPtr<DialogBlockMessage> fresh(new DialogBlockMessage(VEKIds::ModalCommandBlock, 0, 7));
  bstest::Bytes cut;
  // The form is 14 + 10 + 8 = 32 bytes and the cut leaves 28: the command id is complete and only
  // the flag is missing. The command must still stay 7, so it may not be applied until the flag
  // has been read too.
  cut.s = form.s.substr(0, form.s.size() - 4);
  EXPECT_NE(msgtest::LoadFrom(fresh->AsMessage(), msgtest::Stream(cut)), S_OK);
  EXPECT_EQ(fresh->CommandId(), 7u);
  EXPECT_EQ(fresh->Flag(), 0u);
  EXPECT_EQ(msgtest::LoadFrom(fresh->AsMessage(), msgtest::Stream(form)), S_OK);
  EXPECT_EQ(fresh->CommandId(), VEKIds::OpenUnitsConversionDialog);
  EXPECT_EQ(fresh->Flag(), 1u);
}

}  // namespace
