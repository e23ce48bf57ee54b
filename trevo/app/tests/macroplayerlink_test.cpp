// The program's macro player behind the handlers' face: none before start-up makes it, then
// macros play into the document, and the document's repeat blocks run through it.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/messages.h"
#include "trevo/app/macroplayerlink.h"
#include "trevo/testing/handler_fixtures.h"

namespace {

using namespace trevotest;

constexpr DWORD kStep = 0x00070001;

CComPtr<IMessage> BlockOf(BlockMessageBase *block, std::initializer_list<CComPtr<IMessage>> in) {
  CComPtr<IMessage> m(block->AsMessage());
  CComPtr<IMessageContainer> c;
  m->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&c.p));
  EXPECT_TRUE(c);
  if (c)
    for (const auto &x : in) c->Add(x);
  return m;
}

class PlayerLink : public CaughtDocTest {
 protected:
  void TearDown() override {
    Trevo::StopMacroPlayer();
    CaughtDocTest::TearDown();
  }
  size_t Steps() const {
    const std::vector<DWORD> ids = catcher->Ids();
    return size_t(std::count(ids.begin(), ids.end(), kStep));
  }
};

TEST_F(PlayerLink, MacrosPlayIntoTheDocumentOnceThePlayerIsMade) {
  EXPECT_EQ(Trevo::HandlerServices::Get().MacroPlayer(), nullptr);
  ASSERT_TRUE(Trevo::StartMacroPlayer(nullptr));
  Trevo::MacroPlayerFace *player = Trevo::HandlerServices::Get().MacroPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->IsPlaying());

  // A repeat block of two passes inside the macro: the document pushes it on the player.
  CComPtr<IMessage> repeat = BlockOf(new MacroRepeatMessage(2), {Make(kStep)});
  CComPtr<IMessage> macro = BlockOf(new BlockMessageBase(0x80040003), {Make(kStep), repeat});
  player->Play(macro, doc->AsHandler());
  EXPECT_EQ(Steps(), 3u);
  EXPECT_FALSE(player->IsPlaying());

  Trevo::StopMacroPlayer();
  EXPECT_EQ(Trevo::HandlerServices::Get().MacroPlayer(), nullptr);
}

}  // namespace
