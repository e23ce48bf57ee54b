/*
 * Draws ChannelCommentsOverlayTP over one flat record of 1000 ticks and checks the request that
 * reaches the comments. Marks holds the recording DC, the layout and a list source; Add fills the
 * source, and Draw rewinds it, runs a new overlay over it and returns the log. The fake comments
 * write a label extent into their reply, and through it one comment's label can change the request
 * of the next. They share one log, so the order of its entries is the order of drawing.
 */
#include "views/printout/commentmarkstp.h"

#include <gtest/gtest.h>

#include "data/settings/displayinfo.h"
#include "platform/gdi/recording.h"
#include "views/testing/comment_fakes.h"
#include "views/testing/recording_fixture.h"

namespace {

using commenttest::ListSource;
using commenttest::Seen;
using drawtest::Flat;
using drawtest::Recording;
using TrevoLib::ChannelCommentsOverlayTP;
using TrevoLib::RecordSpanLayout;

// A comment whose label spans x - 10 to x + 20, the reply the printout's overlay reads.
class LabelledComment final : public commenttest::RecordingComment {
 public:
  using RecordingComment::RecordingComment;
  STDMETHODIMP Draw(HDC, HDC, const CommentDrawRequest *request, CommentDrawResult *result,
                    void *) override {
    // The request is stored by value, so tests can read it after the overlay has finished.
    seen->push_back({id, *request});
    EXPECT_EQ(result->labelRow, 0);  // the reply starts at 0
    EXPECT_EQ(result->labelRight, 0);
    result->labelRow = request->x - 10;
    result->labelRight = request->x + 20;
    return S_OK;
  }
  int id = 0;
  // Borrowed from Marks. Add sets it before the comment can be drawn, and Draw uses it without a
  // null check.
  std::vector<Seen> *seen = nullptr;
};

// The order of the members matters: rec and dc are constructed before layout, whose constructor
// takes both.
struct Marks {
  Marks()
      : rec({{{Flat(1000)}}}),
        dc(qv::gdi::CreateRecordingDC(1200, 200)),
        layout(rec.data, {0, 0}, {0, 1000}, dc) {
    // 1000 ticks over 1000 pixels is one tick a pixel, so ticks and layout x values are the same
    // numbers in these tests.
    EXPECT_TRUE(layout.FitToWidth(1000));
  }
  ~Marks() { DeleteDC(dc); }
  // Returns the comment so that a test can pass it back to Draw as the highlighted one. Comments
  // are appended, so their index in the source follows the order of the Add calls.
  CComPtr<ITrevoComment> Add(int id, INT32 channel, LONG tick,
                             DWORD flags = CommentFlags::kOrdinary) {
    auto *c = new LabelledComment(id, channel, 0, tick, flags, nullptr);
    c->id = id;
    c->seen = &seen;
    CComPtr<ITrevoComment> held = c;
    source.comments.emplace_back(held, ZELData::DataPosition(0, DWORD(tick)));
    return held;
  }
  // The layout x given as from lands on the left bound, so a comment is drawn at 100 + tick -
  // from: tick 100 with from 50 gives x 150.
  std::vector<Seen> Draw(int channel, bool label = true, ITrevoComment *active = nullptr,
                         LONGLONG from = 0) {
    seen.clear();
    // Both cursors go back to the start, because one source serves several passes within a test.
    source.nextComment = source.nextEvent = 0;
    ChannelCommentsOverlayTP o(&layout, rec.data, &settings, channel);
    o.SetBounds({100, 20, 1100, 180});
    o.labelOtherChannels = label;
    o.source = &source;
    o.currentComment = active;
    o.drawFromX = from;
    owl::TDC tdc(dc);
    o.Draw(tdc, 0);
    return seen;
  }
  Recording rec;
  HDC dc;
  RecordSpanLayout layout;
  TrevoDisplayInfo settings{8};
  ListSource source;
  std::vector<Seen> seen;
};

TEST(ChannelCommentsOverlayTP, OwnAndOtherRequestsByChannelAndDisplayFlags) {
  Marks m;
  m.Add(1, 0, 100);   // this channel's
  m.Add(2, 1, 400);   // another channel's
  m.Add(3, -1, 700);  // all channels'
  struct Case {
    // In the two 0xE0000000 cases, turning the labels of other channels off takes 0x10000000 out
    // of the other comments' flags and leaves this channel's flags as they were.
    DWORD displayFlags;
    int channel;
    bool label;
    DWORD own, other;
    int otherTop;
  } cases[] = {
      // bit 31 comments shown, 30 comment lines, 29 text labels
      {0x80000000, 0, true, 0x08100000, 0x00100000, 20},
      {0xE0000000, 0, true, 0x38100000, 0x30100000, 20},
      {0xE0000000, 0, false, 0x38100000, 0x20100000, 20},
      {0xA0000000, -1, true, 0, 0x18100000, 22},  // over the time scale: 2 pixels lower
  };
  for (const Case &c : cases) {
    m.settings.commentFlags = c.displayFlags;
    const auto seen = m.Draw(c.channel, c.label);
    ASSERT_EQ(seen.size(), 3u) << std::hex << c.displayFlags;
    EXPECT_EQ(seen[0].request.x, 100 + 100);
    for (const Seen &s : seen) {
      // With channel -1 no comment counts as the overlay's own, not even comment 3, which is
      // itself on channel -1.
      const bool own = c.channel >= 0 && s.id == 1;
      EXPECT_EQ(s.request.flags, own ? c.own : c.other) << std::hex << c.displayFlags << " " << s.id;
      EXPECT_EQ(s.request.top, own ? 20 : c.otherTop);
      EXPECT_EQ(s.request.bottom, 180);
      // Comments 300 pixels apart have labels that don't meet, so labelRow is the lower bound; a
      // collision puts a different value there.
      EXPECT_EQ(s.request.labelRow, 180);
    }
  }
}

TEST(ChannelCommentsOverlayTP, CollisionsHighlightsAndHiddenComments) {
  Marks m;
  m.settings.commentFlags = 0x80000000;
  m.Add(1, 0, 100);
  m.Add(2, 0, 115);                        // within the first label (x - 10 .. x + 20)
  CComPtr<ITrevoComment> active = m.Add(3, 0, 500, CommentFlags::kOrdinary);
  m.Add(4, 0, 600, CommentFlags::kOrdinary | CommentFlags::kActiveMark);
  m.Add(5, 0, 900, 0x04000000);            // an event marker: no ordinary bit
  auto seen = m.Draw(0, true, active, 50);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].request.x, 100 - 50 + 100);
  // Comment 1 is drawn at x 150 and its label covers 140 to 170. Comment 2 falls at 115 - 50 + 100
  // = 165, inside it, and is told so by this bit.
  EXPECT_EQ(seen[1].request.flags & 0x02000000u, 0x02000000u);
  EXPECT_EQ(seen[1].request.labelRow, seen[0].request.x - 10);  // the last label's left
  EXPECT_EQ(seen[0].request.flags & 0x02000000u, 0u);
  // The mask picks the two highlight bits. A highlighted comment gets one or the other, depending
  // on its own active-mark flag.
  EXPECT_EQ(seen[2].request.flags & 0x01040000u, 0x01000000u);
  EXPECT_EQ(seen[3].request.flags & 0x01040000u, 0u);
  // The highlight with the active-mark flag: the active request bit.
  seen = m.Draw(0, true, m.source.comments[3].first, 50);
  EXPECT_EQ(seen[3].request.flags & 0x01040000u, 0x00040000u);
  // A comment on all channels is highlighted only over the all-channel band.
  CComPtr<ITrevoComment> all = m.Add(6, -1, 950);
  seen = m.Draw(0, true, all);
  // The new comment was added last and has the highest tick, so it is the last one in the log.
  EXPECT_EQ(seen.back().request.flags & 0x01040000u, 0u);
  seen = m.Draw(-1, true, all);
  EXPECT_EQ(seen.back().request.flags & 0x01040000u, 0x01000000u);
  // Comments not shown: only the event marker keeps its mark.
  m.settings.commentFlags = 0;
  seen = m.Draw(0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].id, 5);
}

}  // namespace
