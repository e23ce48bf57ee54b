// The MDI client: the background picture is chosen once, at the first paint of a visible,
// non-empty client; its place is centred and never negative; without a document manager
// there is nothing to close.
#include <gtest/gtest.h>

#include "platform/testing/win_testing.h"
#include "trevo/mdiclient.h"

namespace {

// Checks which background picture the MDI client settles on, where it is placed, and that closing
// children succeeds when there are none. PictureClient answers fixed sizes in place of real
// pictures, and Frame shows such a client in a frame of the requested size and forces the first
// paint, which fixes the choice. The placement test needs no window.
class PictureClient : public TrevoMDIClient {
 public:
  std::optional<SIZE> PictureSize(bool large) override {
    return large ? std::optional<SIZE>(kLargePicture) : std::optional<SIZE>(kSmallPicture);
  }
};

class MDIClientTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (frame) {
      frame->Destroy();
      delete frame;
    }
    qv::testing::ResetWindowSystem();
  }
  PictureClient &Frame(int width, int height) {
    client = new PictureClient();
    frame = new owl::TDecoratedMDIFrame(u"Frame", owl::TResId(), *client);
    frame->Attr.W = width;
    frame->Attr.H = height;
    frame->Attr.Style |= WS_VISIBLE;
    EXPECT_TRUE(frame->Create());
    // Erases and paints at once, so the choice has been made by the time a test asks for it.
    RedrawWindow(client->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    qv::testing::PumpUntilIdle();
    return *client;
  }
  // Not deleted by TearDown, which deletes only the frame that was given this client.
  PictureClient *client = nullptr;
  owl::TDecoratedMDIFrame *frame = nullptr;
};

TEST_F(MDIClientTest, TheLargePictureIsChosenOnceWhenItFitsTheFirstPaint) {
  PictureClient &big = Frame(1700, 1250);
  EXPECT_TRUE(big.PictureChosen());
  EXPECT_TRUE(big.UsesLargePicture());
  // Made smaller, it keeps the large picture.
  SetWindowPos(frame->GetHandle(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
  RedrawWindow(big.GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(big.UsesLargePicture());
}

TEST_F(MDIClientTest, ASmallerFirstPaintKeepsTheSmallPicture) {
  PictureClient &small = Frame(1024, 768);
  EXPECT_TRUE(small.PictureChosen());
  EXPECT_FALSE(small.UsesLargePicture());
  EXPECT_TRUE(small.CloseChildren());
}

TEST(MDIClientPlace, ThePictureIsCentredAndCutAtTheRightAndBottom) {
  struct Case {
    SIZE client, picture;
    POINT place;
  } cases[] = {{{1000, 800}, {794, 562}, {103, 119}},
               {{700, 500}, {794, 562}, {0, 0}},
               {{795, 563}, {794, 562}, {0, 0}},
               {{798, 566}, {794, 562}, {2, 2}}};
  for (const Case &c : cases) {
    // The offset is half the spare room, rounded down and not below zero: (1000 - 794) / 2 is 103
    // and (800 - 562) / 2 is 119. One spare pixel gives 0, and so does a client smaller than the
    // picture.
    const POINT p = TrevoMDIClient::PicturePlace(c.client, c.picture);
    EXPECT_EQ(p.x, c.place.x) << c.client.cx;
    EXPECT_EQ(p.y, c.place.y) << c.client.cy;
  }
}

}  // namespace
