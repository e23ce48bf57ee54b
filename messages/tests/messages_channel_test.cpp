// The channel, device-input and sampling messages: hand-built bytes by format, key objects,
// copies and parameter texts.
#include <bit>
#include <cmath>
#include <cstring>

#include "framework/classobject.h"
#include "messages/channelmessages.h"
#include "messages/testing/messages_fixtures.h"
#include "messages/values/valuemessages.h"
#include "storage/persist.h"

namespace {

using msgtest::As;
using msgtest::Bytes;
using msgtest::LoadFrom;
using msgtest::New;
using msgtest::Saved;
using msgtest::Stream;
using namespace ZELTarnivox;

// Copies the eight bytes as they lie in memory, without conversion, so that expected streams can
// hold exact doubles.
std::string RawD(double v) { return std::string(reinterpret_cast<const char *>(&v), 8); }
std::u16string S(const ZEL::String &s) { return s.ToStdWString(); }
// Twelve bytes that start each message body. With the channel that follows, a message's own values
// begin at offset 16.
Bytes Header(DWORD version, DWORD id, DWORD flags = 0) {
  return Bytes().u32(version).u32(id).u32(flags);
}

// Gives null for a message without a key, which the clone checks rely on.
CComPtr<IUnknown> KeyOf(IMessage *m) {
  CComPtr<IUnknown> key;
  m->GetKey(&key.p);
  return key;
}

// Builds the expected key through the library and lets IsEqualKey decide. With three false, b is
// ignored. A null key fails the interface query and gives false.
bool SameKey(IUnknown *key, DWORD id, DWORD a, DWORD b, bool three) {
  CComQIPtr<ISettingsRegistrarKey> k(key);
  CComPtr<ISettingsRegistrarKey> expected;
  if (three)
    VEK::CreateKeyWith3(&expected.p, id, a, b, nullptr);
  else
    VEK::CreateKeyWithParams(&expected.p, id, a, nullptr);
  return k && expected && k->IsEqualKey(expected) == S_OK;
}

class ChannelMessages : public msgtest::MessageTest {};

TEST_F(ChannelMessages, FormsOfEachClass) {
  CComPtr<ChannelParamStateMsg> state(new ChannelParamStateMsg(VEKIds::AutoScaleMsg, 0, 3, 1));
  EXPECT_EQ(Saved(state->AsMessage(), 100), Header(0, VEKIds::AutoScaleMsg).u32(3).u32(1).s);

  CComPtr<SetChannelStr31Msg> text(new SetChannelStr31Msg(0x800C0051, 0, 2));
  const std::u16string full = u"0123456789012345678901234567890";  // 31 units
  text->SetText(full.c_str());
  const std::string saved = Saved(text->AsMessage(), 1000);
  // 12 header bytes and 4 for the channel, then 32 units of 2 bytes. The text field has a fixed
  // size, so the empty text below also takes 80 bytes.
  ASSERT_EQ(saved.size(), 16u + 64u);
  // The last of the 32 units starts at 16 + 31 * 2 = 78 and must be the terminator, even with 31
  // units of text.
  EXPECT_EQ(saved.substr(78), std::string(2, '\0'));
  auto back = New<SetChannelStr31Msg>();
  ASSERT_EQ(LoadFrom(back->AsMessage(), Stream(Bytes{saved})), S_OK);
  EXPECT_EQ(S(back->Text()), full);
  CComPtr<SetChannelStr31Msg> empty(new SetChannelStr31Msg(0x800C0051, 0, 2));
  EXPECT_EQ(Saved(empty->AsMessage(), 1000).size(), 80u);
  // Fills all 32 units and leaves no terminator. The reader must keep 31 of them and force the
  // last to zero, or the text would run past its buffer.
  Bytes noNul;
  for (int i = 0; i < 32; ++i) noNul.u16(u'z');
  ASSERT_EQ(LoadFrom(back->AsMessage(), Stream(Bytes{Header(0, 1).u32(0).s + noNul.s})), S_OK);
  EXPECT_EQ(back->Text().length(), 31u);
  EXPECT_EQ(back->Buffer()[31], 0);

  CComPtr<SetDragScaleMsg> scale(new SetDragScaleMsg(VEKIds::OpenAutoAddToDataPadDialog, 0, 4));
  // The constructor takes only the first index. The second is set here and written straight after
  // it, before the two range values.
  scale->secondIndex = 2;
  EXPECT_EQ(Saved(scale->AsMessage(), 100),
            Header(1, VEKIds::OpenAutoAddToDataPadDialog).u32(4).u32(2).s + RawD(32000.0) +
                RawD(-32000.0));

  auto sampling = New<StartSamplingMsg>();
  // The wait member is left at its default of true, which is the final u16 of 1 in the expected
  // bytes.
  sampling->duration = 2.5;
  sampling->stopMode = 3;
  EXPECT_EQ(Saved(sampling->AsMessage(), 100),
            Header(0, 0).u16(1).s + RawD(2.5) + Bytes().u32(3).u16(1).s);

  CComPtr<SetParamMessage> param(new SetParamMessage(0x800C0053, 0, 7, 8, 0.5));
  EXPECT_EQ(Saved(param->AsMessage(), 100), Header(0, 0x800C0053).u32(7).u32(8).s + RawD(0.5));

  CComPtr<ChannelMsg> channel(new ChannelMsg(0x800C0054, 0, 9));
  EXPECT_EQ(Saved(channel->AsMessage(), 100), Header(0, 0x800C0054).u32(9).s);
}

TEST_F(ChannelMessages, DragScaleByFormat) {
  struct Case {
    const char *name;
    DWORD streamFormat;
    std::string body;
    DWORD device;
    double top, bottom;
  } cases[] = {
      {"message format 1", 18,
       Header(1, VEKIds::OpenAutoAddToDataPadDialog).u32(4).u32(2).s + RawD(5) + RawD(-5), 2, 5,
       -5},
      {"message format 0: no device index", 18,
       Header(0, VEKIds::OpenAutoAddToDataPadDialog).u32(4).s + RawD(5) + RawD(-5), 0, 5, -5},
      {"stream format 3: the pair as u32", 3,
       Header(1, VEKIds::OpenAutoAddToDataPadDialog).u32(4).u32(1).u32(100).u32(7).s, 1, 100, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto m = New<SetDragScaleMsg>();
    // Preset to a value no case expects. In the format 0 case the reader must write 0 itself,
    // since that form carries no device index.
    m->secondIndex = 9;
    // Streams before format 6 have the magic word alone as their header.
    const std::string bytes = c.streamFormat < 6
                                  ? Bytes().u32(ZEL::MagicOfVersion(c.streamFormat)).s + c.body
                                  : Stream(Bytes{c.body}, c.streamFormat);
    ASSERT_EQ(LoadFrom(m->AsMessage(), bytes), S_OK);
    EXPECT_EQ(m->channel, 4u);
    EXPECT_EQ(m->secondIndex, c.device);
    EXPECT_EQ(m->rangeTop, c.top);
    EXPECT_EQ(m->rangeBottom, c.bottom);
    // The reader makes the key from the id and channel 4 alone. The three cases have device
    // indices 2, 0 and 1 and still expect the same key.
    EXPECT_TRUE(SameKey(KeyOf(m->AsMessage()), VEKIds::OpenAutoAddToDataPadDialog, 4, 0, false));
  }
  // A short range: Load fails, channel and second index stay.
  auto m = New<SetDragScaleMsg>();
  // Both indices are present in the stream, but only 3 of the 16 range bytes are. The members
  // still show their defaults, so a reader may store nothing until the range is complete.
  EXPECT_EQ(LoadFrom(m->AsMessage(),
                     Stream(Bytes{Header(1, VEKIds::OpenAutoAddToDataPadDialog).u32(4).u32(2).s +
                                  "abc"})),
            E_FAIL);
  EXPECT_EQ(m->channel, 0u);
  EXPECT_EQ(m->secondIndex, 0u);
  EXPECT_EQ(m->rangeTop, 32000.0);
}

TEST_F(ChannelMessages, StartSamplingReader) {
  auto m = New<StartSamplingMsg>();
  EXPECT_EQ(m->duration, 10.0);
  EXPECT_TRUE(m->wait);
  // Set to an ordinary number so that the NaN expected below can only come from the load.
  m->runTimeEnd = 1.0;
  ASSERT_EQ(LoadFrom(m->AsMessage(),
                     Stream(Bytes{Header(0, 0).u16(1).s + RawD(4.0) + Bytes().u32(2).u16(7).s})),
            S_OK);
  EXPECT_EQ(m->duration, 4.0);
  EXPECT_EQ(m->stopMode, 2u);
  // The stored flag is 7: any nonzero value counts as true.
  EXPECT_TRUE(m->wait);
  // The bits are compared because a NaN is unequal even to itself.
  EXPECT_EQ(std::bit_cast<uint64_t>(m->runTimeEnd), 0x7FF8700000000000u);
  // Own version 2, or a stream short before the version: the old-format code, no throw.
  EXPECT_EQ(LoadFrom(m->AsMessage(), Stream(Bytes{Header(0, 0).u16(2).s + RawD(1.0)})),
            HRESULT(0xA0048204));
  // Five bytes hold the format version and one byte of the id, so the stream ends inside the base
  // header.
  EXPECT_EQ(LoadFrom(m->AsMessage(), Stream(Bytes{Header(0, 0).s.substr(0, 5)})),
            HRESULT(0xA0048204));
  // Still the value of the one good load. The refused version 2 stream carried 1.0, which must not
  // have been taken.
  EXPECT_EQ(m->duration, 4.0);
}

TEST_F(ChannelMessages, KeysCopiesAndTexts) {
  CComPtr<ChannelParamStateMsg> state(new ChannelParamStateMsg(VEKIds::AutoScaleMsg, 0x4, 3, 1));
  // The key holds the id and channel but not the state, so messages that differ only in state have
  // equal keys.
  EXPECT_TRUE(SameKey(KeyOf(state->AsMessage()), VEKIds::AutoScaleMsg, 3, 0, false));
  CComPtr<IMessage> copy;
  ASSERT_EQ(state->Clone(&copy), S_OK);
  auto *c = As<ChannelParamStateMsg>(copy);
  // The copy drops the key and the 0x4 flag but keeps the state.
  EXPECT_EQ(KeyOf(c->AsMessage()).p, nullptr);
  EXPECT_EQ(c->Flags(), 0u);
  EXPECT_EQ(c->state, 1u);
  EXPECT_EQ(S(state->ParamText()), u"int,Channel,3,int,State,1");

  // Read: a new key of the id, object class and index.
  auto param = New<SetParamMessage>();
  ASSERT_EQ(LoadFrom(param->AsMessage(),
                     Stream(Bytes{Header(0, 0x800C0053).u32(7).u32(8).s + RawD(0.25)})),
            S_OK);
  EXPECT_TRUE(SameKey(KeyOf(param->AsMessage()), 0x800C0053, 7, 8, true));
  CComPtr<IParamMessage> face;
  ASSERT_EQ(param->QueryInterface(IID_IParamMessage, reinterpret_cast<void **>(&face.p)), S_OK);
  DWORD cls = 0, index = 0;
  double v = 0;
  ASSERT_EQ(face->GetParam(&cls, &index), S_OK);
  ASSERT_EQ(face->GetValue(&v), S_OK);
  EXPECT_EQ(cls, 7u);
  EXPECT_EQ(index, 8u);
  EXPECT_EQ(v, 0.25);
  EXPECT_EQ(face->GetValue(nullptr), E_POINTER);
  EXPECT_EQ(S(param->ParamText()), u"int,ObjectClass,7,int,Index,8,double,Value,0.25");
  // Clone writes a raw pointer through the address of copy. The first clone has to be released
  // beforehand, or its reference would be overwritten and lost.
  copy.Release();
  ASSERT_EQ(param->Clone(&copy), S_OK);
  EXPECT_EQ(KeyOf(copy).p, nullptr);

  CComPtr<SetDragScaleMsg> scale(new SetDragScaleMsg(VEKIds::OpenAutoAddToDataPadDialog, 0, 4));
  scale->secondIndex = 1;
  // The device index comes last in the text, although the byte form puts it right after the input
  // index.
  EXPECT_EQ(S(scale->ParamText()),
            u"int,inputIndex,4,double,rangeTop,32000,double,rangeBottom,-32000,int,deviceIndex,1");
  CComPtr<SetChannelStr31Msg> text(new SetChannelStr31Msg(0x800C0051, 0, 2));
  text->SetText(u"a,b");
  // A comma separates the fields of a parameter text, so one inside a value is written as two
  // semicolons.
  EXPECT_EQ(S(text->ParamText()), u"int,Channel,2,String,Text,a;;b");
  EXPECT_EQ(New<StartSamplingMsg>()->ParamText().length(), 0u);
}

}  // namespace

namespace {

// Returns the stream header together with the message, so the result can be passed to LoadFrom as
// it is. The inner block ends the output stream before the buffer is read.
std::string WholeStream(IPersistObject *object) {
  std::stringbuf buf(std::ios::in | std::ios::out | std::ios::binary);
  {
    BinOutStreamImpl out(&buf, false, false, 0);
    EXPECT_EQ(object->Save(&out), S_OK);
  }
  return buf.str();
}

TEST_F(ChannelMessages, DisplayAndUnitsRecordsTravelWhole) {
  CComPtr<SetChannelDisplaySettingsMsg> display(new SetChannelDisplaySettingsMsg(0x800C0055, 0, 5));
  EXPECT_EQ(display->top, 32000.0);
  EXPECT_EQ(display->bottom, -32000.0);
  display->top = 7.5;
  display->SetPaletteIndex(3);
  const std::string bytes = WholeStream(display->AsMessage());
  // The stream header takes the first 16 bytes. The 16 after it are the message header and the
  // channel.
  EXPECT_EQ(bytes.substr(16, 16), Header(0, 0x800C0055).u32(5).s);
  auto back = New<SetChannelDisplaySettingsMsg>();
  ASSERT_EQ(LoadFrom(back->AsMessage(), bytes), S_OK);
  EXPECT_EQ(back->channel, 5u);
  EXPECT_TRUE(back->SameDisplay(*display));
  EXPECT_EQ(back->paletteIndex, 3);
  // Cut inside the record: the message keeps the record it had.
  auto kept = New<SetChannelDisplaySettingsMsg>();
  // Keeps 16 bytes of stream header, 16 of message header and channel, and 4 of the record. The
  // default top of 32000 must survive.
  EXPECT_EQ(LoadFrom(kept->AsMessage(), bytes.substr(0, 16 + 20)), E_FAIL);
  EXPECT_EQ(kept->top, 32000.0);

  CComPtr<SetUnitsConversionMsg> units(
      new SetUnitsConversionMsg(VEKIds::ShowCommentAdvanced, 0, 2));
  ASSERT_FALSE(units->conversion.IsEmpty());
  units->secondIndex = 1;
  const std::string ubytes = WholeStream(units->AsMessage());
  // This message writes format version 1 and has a second index, so 20 bytes come before the
  // conversion: 12 of header and two indices.
  EXPECT_EQ(ubytes.substr(16, 20), Header(1, VEKIds::ShowCommentAdvanced).u32(2).u32(1).s);
  auto uback = New<SetUnitsConversionMsg>();
  ASSERT_EQ(LoadFrom(uback->AsMessage(), ubytes), S_OK);
  EXPECT_EQ(uback->secondIndex, 1u);
  EXPECT_FALSE(uback->conversion.IsEmpty());
  EXPECT_EQ(WholeStream(uback->AsMessage()), ubytes);
  CComPtr<IMessage> copy;
  ASSERT_EQ(units->Clone(&copy), S_OK);
  EXPECT_EQ(As<SetUnitsConversionMsg>(copy)->conversion.Get(), units->conversion.Get());
}

}  // namespace

namespace {

// Takes a reference to each message, so the messages can still be examined after SendDifferences
// has returned.
struct Collect final : DisplayMessageSink {
  HRESULT Send(IMessage *message) override {
    sent.emplace_back(message);
    return S_OK;
  }
  std::vector<CComPtr<IMessage>> sent;
};

// The upper half of the id is the space looked up at run time and n is the lower half, so these
// ids cannot be compile-time constants.
DWORD DisplayId(WORD n) { return VEKMakeId(VEK::IdSpaceOf(GUID_VEKSpace87D10240), n); }

TEST_F(ChannelMessages, DisplayDifferencesAreMadeByThisLibrary) {
  ASSERT_EQ(GetDisplayMessageMaker(), &TheDisplayDifferenceMaker());
  TrevoDisplayInfo current(4);
  // The edits below go into this copy and must not show in current, or there would be no
  // difference left to send.
  TrevoDisplayInfo edited(current);
  edited.ChannelInfoForWrite(1).top = 50.0;
  edited.StoreChannelTitle(2, u"A title longer than thirty-one units");
  edited.SetNumChannels(3);
  Collect sink;
  ASSERT_EQ(edited.SendDifferences(current, sink), S_OK);
  // Three edits make four messages: the new top gives both a display record and a drag scale, then
  // come the title and the channel count, in this order.
  ASSERT_EQ(sink.sent.size(), 4u);

  auto *display = As<SetChannelDisplaySettingsMsg>(sink.sent[0]);
  EXPECT_EQ(display->Id(), DisplayId(5));
  EXPECT_EQ(display->channel, 1u);
  EXPECT_EQ(display->top, 50.0);
  auto *scale = As<SetDragScaleMsg>(sink.sent[1]);
  EXPECT_EQ(scale->Id(), DisplayId(37));
  EXPECT_EQ(scale->Flags(), 0x8u);
  EXPECT_EQ(scale->rangeTop, 50.0);
  auto *text = As<SetChannelStr31Msg>(sink.sent[2]);
  EXPECT_EQ(text->Id(), DisplayId(8));
  EXPECT_EQ(text->channel, 2u);
  // The title is cut to 31 units, the most a text message holds beside its terminator. The 31st is
  // the space after "one".
  EXPECT_EQ(S(text->Text()), u"A title longer than thirty-one ");
  DWORD id = 0, classId = 0;
  sink.sent[3]->GetId(&id);
  sink.sent[3]->GetClassId(&classId);
  EXPECT_EQ(id, DisplayId(11));
  EXPECT_EQ(classId, MsgTypeId<5>::Id());
  CComQIPtr<IMessage> count(sink.sent[3]);
  EXPECT_EQ(S(As<SetNumDisplayedChannelsMessage>(count)->ParamText()), u"uint32,Channels,3");
}

}  // namespace
