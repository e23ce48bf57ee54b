// The short text message, the channel-area heights message and the colour server.
#include <cstring>

#include "data/settings/palette.h"
#include "messages/colourserver.h"
#include "messages/namedmessages.h"
#include "messages/testing/messages_fixtures.h"

namespace {

using msgtest::As;
using msgtest::Bytes;
using msgtest::LoadFrom;
using msgtest::New;
using msgtest::Saved;
using msgtest::Stream;

// Gives the four bytes of the float as they lie in memory, so floats can be appended to a byte
// string and compared exactly.
std::string RawF(float v) { return std::string(reinterpret_cast<const char *>(&v), 4); }
// Twelve bytes: a zero dword, the id and the flags. The offsets in the short text test count from
// this length.
Bytes Header(DWORD id, DWORD flags = 0) { return Bytes().u32(0).u32(id).u32(flags); }
// Fourteen bytes: the word 1, the id, the flags and a zero dword where a key object would
// otherwise follow.
Bytes IdForm(DWORD id, DWORD flags) { return Bytes().u16(1).u32(id).u32(flags).u32(0); }

class Named : public msgtest::MessageTest {};

TEST_F(Named, Str31WritesTheWholeBufferAndCutsAtThirtyOne) {
  auto m = New<Str31Msg>();
  m->SetText(u"abcdefghijklmnopqrstuvwxyz0123456789");  // 36 units: 31 are kept
  const std::string saved = Saved(m->AsMessage(), 1000);
  // The text has no length prefix: 32 units of two bytes go out whatever the text's length, behind
  // the 12-byte header.
  ASSERT_EQ(saved.size(), 12u + 64u);
  EXPECT_EQ(saved.substr(0, 14), Header(0).u16(u'a').s);
  // Offset 74 is 12 + 31 * 2, the last unit of the buffer, which has to stay the terminator.
  EXPECT_EQ(saved.substr(74), std::string(2, '\0'));
  EXPECT_EQ(m->Text().ToStdWString(), u"abcdefghijklmnopqrstuvwxyz01234");

  Bytes field;  // 32 units and no NUL
  // The letters wrap after Z, so unit 26 is A again and unit 31 is F. Loading gives the last place
  // to the NUL, so the text ends in ABCDE and the F is lost.
  for (int i = 0; i < 32; ++i) field.u16(u'A' + i % 26);
  Bytes shortText;  // "Hi", NUL, then junk that must not survive
  shortText.u16(u'H').u16(u'i').u16(0);
  for (int i = 3; i < 32; ++i) shortText.u16(u'x');
  struct Case {
    const char *name;
    std::string body;
    std::u16string text;
  } cases[] = {
      {"no NUL", Header(VEKIds::SetSelectionOld).s + field.s, u"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE"},
      {"junk after NUL", Header(VEKIds::SetSelectionOld).s + shortText.s, u"Hi"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto back = New<Str31Msg>();
    ASSERT_EQ(LoadFrom(back->AsMessage(), Stream(Bytes{c.body})), S_OK);
    EXPECT_EQ(back->Text().ToStdWString(), c.text);
    EXPECT_EQ(back->Buffer()[31], 0);
    // In the first case this is index 31 again; in the second it is index 2, the NUL that came
    // from the stream.
    EXPECT_EQ(back->Buffer()[c.text.size()], 0);
    CComPtr<IMessage> copy;
    ASSERT_EQ(back->Clone(&copy), S_OK);
    // Comparing all 64 bytes also covers the units behind the terminator, which a comparison of
    // the texts would miss.
    EXPECT_EQ(
        std::memcmp(static_cast<Str31Msg *>(static_cast<ISettingsMessage *>(copy.p))->Buffer(),
                    back->Buffer(), 64),
        0);
  }
  auto kept = New<Str31Msg>();
  kept->SetText(u"old");
  // Twenty of the 64 text bytes are present. The load must fail without having touched the old
  // text.
  EXPECT_EQ(LoadFrom(kept->AsMessage(), Stream(Bytes{Header(1).s + field.s.substr(0, 20)})),
            E_FAIL);
  EXPECT_EQ(kept->Text().ToStdWString(), u"old");
}

TEST_F(Named, DragRectsFormCountsAndKey) {
  PositionDragRectsMsg::Positions p;
  p.Add(25.0f);
  p.Add(75.0f);
  CComPtr<PositionDragRectsMsg> m(new PositionDragRectsMsg(VEKIds::PositionSplitBar, p, 0));
  // The last constructor argument is 0 here. With a nonzero one the flags are 0x100060, as the key
  // test below shows, so the two differ in bit 0x40.
  EXPECT_EQ(m->Flags(), 0x100020u);
  EXPECT_TRUE(m->RelPositions().SharesWith(p));
  // Ten bytes cover the leading word, the id and the flags; the comparison stops before the key
  // part.
  EXPECT_EQ(Saved(m->AsMessage(), 20 + 12).substr(0, 10),
            IdForm(VEKIds::PositionSplitBar, 0x100020).s.substr(0, 10));

  // Hand-built: no key object, so the positions follow the VEKIdMessage form at once.
  const std::string good =
      IdForm(VEKIds::SetChannelHeights, 0).u32(2).u32(0xFFFFFFFE).s + RawF(25) + RawF(75);
  // The count 2 is stored with its negation 0xFFFFFFFE; the two add up to 0 in 32 bits, which is
  // how a reader checks the count.
  auto back = New<PositionDragRectsMsg>();
  ASSERT_EQ(LoadFrom(back->AsMessage(), Stream(Bytes{good})), S_OK);
  ASSERT_EQ(back->RelPositions().GetCount(), 2u);
  EXPECT_EQ(back->RelPositions()[1], 75.0f);
  EXPECT_EQ(Saved(back->AsMessage(), 1000), good);

  // In the first case 2 + 0xFFFFFFFF gives 1, so the pair is refused with its own code. In the
  // last, 0x7FFFFFFF + 0x80000001 wraps to 0, so the pair is valid and the load must fail on the
  // absent floats.
  struct Case {
    const char *name;
    std::string body;
    HRESULT hr;
  } cases[] = {
      {"pair does not cancel",
       IdForm(VEKIds::SetChannelHeights, 0).u32(2).u32(0xFFFFFFFF).s + RawF(1) + RawF(2),
       HRESULT(0xA0048203)},
      {"short floats", good.substr(0, good.size() - 2), E_FAIL},
      {"huge count, nothing behind",
       IdForm(VEKIds::SetChannelHeights, 0).u32(0x7FFFFFFF).u32(0x80000001).s, E_FAIL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadFrom(back->AsMessage(), Stream(Bytes{c.body})), c.hr);
    // The same message is used for all cases, so the two positions of the good load must outlive
    // each failure.
    EXPECT_EQ(back->RelPositions().GetCount(), 2u);
  }

  // A copy shares the positions' block.
  CComPtr<IMessage> copy;
  ASSERT_EQ(back->Clone(&copy), S_OK);
  auto *c = static_cast<PositionDragRectsMsg *>(static_cast<ISettingsMessage *>(copy.p));
  EXPECT_TRUE(c->RelPositions().SharesWith(back->RelPositions()));
}

TEST_F(Named, DragRectsKeyIsTheHeightsKeyOfTheView) {
  PositionDragRectsMsg::Positions p;
  CComPtr<PositionDragRectsMsg> a(
      new PositionDragRectsMsg(VEKIds::PositionSplitBar, p, 0x80020005));
  CComPtr<PositionDragRectsMsg> b(
      new PositionDragRectsMsg(VEKIds::SetPSDPlotChannelHeights, p, 0x80020005));
  EXPECT_EQ(a->Flags(), 0x100060u);
  ULONGLONG view = 0;
  ASSERT_EQ(a->GetViewId(&view), S_OK);
  // The view id holds 1 in its high dword and the constructor's last argument in its low one:
  // 0x0000000180020005.
  EXPECT_EQ(view, (1ull << 32) | 0x80020005u);
  ASSERT_NE(a->KeyObject(), nullptr);
  CComQIPtr<ISettingsRegistrarKey> ka(a->KeyObject()), kb(b->KeyObject());
  ASSERT_TRUE(ka && kb);
  // The two messages have different ids and still get equal keys, so the key can't be built from
  // the message's own id. The key made by hand below shows that SetChannelHeights is used instead.
  EXPECT_EQ(ka->IsEqualKey(kb), S_OK);
  CComPtr<ISettingsRegistrarKey> expected;
  ASSERT_EQ(VEK::CreateKeyWith3(&expected.p, VEKIds::SetChannelHeights, 0x80020005, 1, nullptr),
            S_OK);
  EXPECT_EQ(ka->IsEqualKey(expected), S_OK);
}

// The object lives on the stack, so the reference count is a constant 1 and Release destroys
// nothing.
struct Server final : TrevoColourServer {
  STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
};

TEST(ColourServer, ReadsThePaletteModuloItsSize) {
  // The palette is chosen by a static call, not through the server, so this has to come before the
  // colours are read.
  ColourPalette::ChooseForDepth(32);
  Server s;
  WORD n = 0;
  ASSERT_EQ(s.GetChannelColourCount(&n), S_OK);
  EXPECT_EQ(n, 18);
  ASSERT_EQ(s.GetDisplayColourCount(&n), S_OK);
  EXPECT_EQ(n, 19);
  COLORREF c = 0;
  // 20 modulo 18 channel colours is 2. A COLORREF keeps red in its low byte, so 0x0080AA is red
  // 0xAA, green 0x80 and no blue.
  ASSERT_EQ(s.GetChannelColour(20, &c), S_OK);
  EXPECT_EQ(c, 0x0080AAu);  // index 2
  ASSERT_EQ(s.GetChannelColour(0, &c), S_OK);
  EXPECT_EQ(c, 0x0000D5u);
  // 37 modulo 19 is 18, the last display colour. Display and channel colours wrap at different
  // sizes.
  ASSERT_EQ(s.GetDisplayColour(19 + 18, &c), S_OK);
  EXPECT_EQ(c, 0x555555u);
  ASSERT_EQ(s.GetDisplayColour(0, &c), S_OK);
  EXPECT_EQ(c, 0xFF55EAu);
  EXPECT_EQ(s.GetChannelColour(0, nullptr), E_POINTER);
  EXPECT_EQ(s.GetDisplayColourCount(nullptr), E_POINTER);
}

}  // namespace
