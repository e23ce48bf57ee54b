// The program's macro player behind the handlers' face: none before start-up makes it, then
// macros play into the document, and the document's repeat blocks run through it.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/comments/comment.h"
#include "data/recording/blockposition.h"
#include "framework/messaging/messages.h"
#include "messages/docmessages.h"
#include "trevo/app/macroplayerlink.h"
#include "trevo/commands/macrohandlers.h"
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
  EXPECT_EQ(Trevo::Host::Get().MacroPlayer(), nullptr);
  ASSERT_TRUE(Trevo::StartMacroPlayer(nullptr));
  Trevo::MacroPlayerFace *player = Trevo::Host::Get().MacroPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->IsPlaying());

  // A repeat block of two passes inside the macro: the document pushes it on the player.
  CComPtr<IMessage> repeat = BlockOf(new MacroRepeatMessage(2), {Make(kStep)});
  CComPtr<IMessage> macro = BlockOf(new BlockMessageBase(0x80040003), {Make(kStep), repeat});
  player->Play(macro, doc->AsHandler());
  EXPECT_EQ(Steps(), 3u);
  EXPECT_FALSE(player->IsPlaying());

  Trevo::StopMacroPlayer();
  EXPECT_EQ(Trevo::Host::Get().MacroPlayer(), nullptr);
}

// Repeat Select Every by comments: the document's handler of the block gives it the
// multiple-add walker, and the player runs the block once per comment containing the text,
// each comment selected in turn.
TEST_F(PlayerLink, ARepeatBlockByCommentsRunsOncePerComment) {
  AddRecords(doc, {Ramp(1000), Ramp(500)});
  const struct {
    DWORD record;
    LONG tick;
    const char *text;
  } comments[] = {{0, 100, "Stim on"}, {0, 700, "rest"}, {1, 50, "stim off"}};
  for (const auto &c : comments) {
    CComPtr<ITrevoComment> comment(new ZELTrevoComment(
        ZEL::String::FromUtf8(c.text), -1, ZELData::BlockPos(c.record, c.tick), 0,
        CommentFlags::kOrdinary | CommentFlags::kNumbered));
    ITrevoComment *list[1] = {comment};
    doc->DataInfo()->AddNewComments(1, list);
  }
  ASSERT_TRUE(Trevo::StartMacroPlayer(nullptr));
  Trevo::MacroPlayerFace *player = Trevo::Host::Get().MacroPlayer();
  ASSERT_NE(player, nullptr);

  auto *settings = new RepeatSelectIntervalMsg();
  settings->FindUsing = 1;
  settings->CommentText = u"STIM";
  CComPtr<IMessage> repeat = BlockOf(settings, {Make(kStep)});
  CComPtr<IMessage> macro = BlockOf(new BlockMessageBase(0x80040003), {repeat});
  player->Play(macro, doc->AsHandler());
  EXPECT_EQ(Steps(), 2u) << "one pass for each of the two comments with the text";
  TickPosition a, b;
  doc->DataInfo()->SelectionObject()->GetRange(&a, &b);
  EXPECT_EQ((std::pair{a.block, a.offset}), (std::pair{1, 50})) << "the last comment selected";
  EXPECT_EQ((std::pair{b.block, b.offset}), (std::pair{1, 50}));
}

}  // namespace
