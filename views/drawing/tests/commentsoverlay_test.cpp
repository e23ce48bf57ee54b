/*
 * Tests how comments and event marks are walked in time order and turned into draw requests on a
 * trace or on the time axis. The fixture joins a one-record recording, a view position and a list
 * source; its comments log the requests they receive into a shared vector. Tests add comments,
 * draw for a channel and then compare the logged flags, positions and label rows. The walk tests
 * skip the drawing and step through CommentWalk directly.
 */
#include "views/drawing/commentsoverlay.h"

#include <gtest/gtest.h>

#include "data/comments/eventdatacomment.h"
#include "data/settings/displayinfo.h"
#include "views/testing/comment_fakes.h"
#include "views/testing/recording_fixture.h"
#include "views/drawing/viewpos.h"

namespace {

using drawtest::Flat;
using drawtest::Recording;
using TrevoDraw::ChannelCommentsOverlay;
using TrevoDraw::CommentWalk;
using TrevoDraw::FloatingViewPos;

using commenttest::ListSource;
using commenttest::RecordingComment;
using commenttest::Seen;

// The view covers ticks 0 to 999 of the single record at one tick per pixel, so an expected x
// equals the tick, plus the left bound of 10 when drawn.
struct Overlay {
  Overlay() : rec({{{Flat(1000)}}}), dc(qv::gdi::CreateRecordingDC(400, 100)), vp(rec.data, dc) {
    EXPECT_EQ(vp.SetRange({0, 0}, {0, 999}, false), S_OK);
  }
  ~Overlay() { DeleteDC(dc); }
  // Puts a comment into record 0 that reports to seen when it is drawn. Callers add comments in
  // rising tick order.
  CComPtr<ITrevoComment> Add(int id, INT32 channel, LONG tick,
                             DWORD flags = CommentFlags::kOrdinary) {
    CComPtr<ITrevoComment> c = new RecordingComment(id, channel, 0, tick, flags, &seen);
    source.comments.emplace_back(c, ZELData::DataPosition(0, DWORD(tick)));
    return c;
  }
  std::vector<Seen> Draw(int channel, bool labelOthers = true, ITrevoComment *current = nullptr) {
    seen.clear();
    // The source keeps its place between walks; rewinding it lets one fixture be drawn several
    // times.
    source.nextComment = source.nextEvent = 0;
    ChannelCommentsOverlay o(&vp, rec.data, &settings, channel);
    o.SetBounds({10, 20, 400, 80});
    o.labelOtherChannels = labelOthers;
    o.source = &source;
    o.currentComment = current;
    EXPECT_EQ(o.DrawWithFlags(dc, nullptr, 0), S_OK);
    return seen;
  }
  Recording rec;
  HDC dc;
  // Built from rec and dc, so it has to be declared after both.
  FloatingViewPos vp;
  TrevoDisplayInfo settings{8};
  ListSource source;
  std::vector<Seen> seen;
};

TEST(CommentWalk, EventsComeFirstAtEqualTicks) {
  Overlay o;
  o.Add(1, 0, 300);
  o.Add(2, 0, 500);
  TrevoDraw::EventMark early, same;
  early.recordPosition = ZELData::DataPosition(0, 299);
  same.recordPosition = ZELData::DataPosition(0, 500);
  same.channels.SetBit(3, true);
  o.source.events = {early, same};
  CommentWalk walk(o.rec.data, o.vp, {0, 0}, {0, 999}, 0, true, &o.source);
  // The low bit is the include flag, set because the walk was made with true for other channels.
  EXPECT_EQ(o.source.beganWith, 0x80000001u);
  std::vector<std::pair<bool, double>> order;  // (is an event, x)
  for (; walk.Current(); walk.Next()) {
    double x = 0;
    ITrevoComment *c = walk.Current(&x);
    // Events come out of the walk behind the same interface as stored comments; the dynamic type
    // tells them apart.
    auto *event = dynamic_cast<Trevo::EventDataComment *>(c);
    order.push_back({event != nullptr, x});
    // The event's channel bits must survive the wrapping into a comment.
    if (event && x == 500) EXPECT_TRUE(event->Channels().GetBit(3));
  }
  const std::vector<std::pair<bool, double>> expected = {
      {true, 299}, {false, 300}, {true, 500}, {false, 500}};
  EXPECT_EQ(order, expected);
}

TEST(CommentWalk, WalksTheStoredCommentsOfTheBlocks) {
  Overlay o;
  std::vector<Seen> seen;
  // Added out of time order, as 700, 100 and 400, while the walk has to return them sorted.
  // Channel -1 marks a comment for all channels.
  for (auto [channel, tick] : {std::pair{0, 700}, {1, 100}, {-1, 400}}) {
    CComPtr<ITrevoComment> c = new RecordingComment(tick, channel, 0, tick, 0, &seen);
    o.rec.data->BlockAt(0)->AddComment(c);
  }
  // Both settings give the same result for channel 0: 700 is its own, 400 belongs to all channels,
  // and channel 1's comment falls before the range.
  for (bool include : {true, false}) {
    CommentWalk walk(o.rec.data, o.vp, {0, 150}, {0, 999}, 0, include);
    std::vector<double> xs;
    for (; walk.Current(); walk.Next()) {
      double x = 0;
      walk.Current(&x);
      xs.push_back(x);
    }
    // From tick 150: the comment at 100 lies before the range.
    EXPECT_EQ(xs, (std::vector<double>{400, 700})) << include;
  }
  CommentWalk others(o.rec.data, o.vp, {0, 0}, {0, 999}, 2, false);
  size_t n = 0;
  for (; others.Current(); others.Next()) ++n;
  EXPECT_EQ(n, 1u);  // channel 2 sees only the comment for all channels
}

TEST(CommentsOverlay, RequestFlagsFollowTheSettings) {
  struct Row {
    DWORD commentFlags;
    bool labelOthers;
    int channel;
    DWORD own, other;
    int otherTop;
  };
  const DWORD base = 0x100000;
  // The first row is the reference. Clearing labelOthers takes 0x10000000 from the other request
  // alone. With just the top bit of commentFlags set, both requests lose 0x20000000 and
  // 0x10000000, while the own request keeps 0x8000000. On the time axis the other request carries
  // 0x8000000 as well.
  const Row rows[] = {
      {0xE0000000, true, 0, base | 0x8000000 | 0x20000000 | 0x10000000,
       base | 0x20000000 | 0x10000000, 20},
      {0xE0000000, false, 0, base | 0x8000000 | 0x20000000 | 0x10000000, base | 0x20000000, 20},
      {0x80000000, true, 0, base | 0x8000000, base, 20},
      // The time axis: all channels, 2 pixels lower, no labels.
      {0xE0000000, false, -1, base | 0x8000000 | 0x20000000 | 0x10000000,
       base | 0x8000000 | 0x20000000, 22},
  };
  for (const Row &r : rows) {
    // A new fixture for each row keeps one row's settings out of the next.
    Overlay o;
    o.settings.commentFlags = r.commentFlags;
    ChannelCommentsOverlay overlay(&o.vp, o.rec.data, &o.settings, r.channel);
    overlay.SetBounds({10, 20, 400, 80});
    overlay.labelOtherChannels = r.labelOthers;
    const auto own = overlay.OwnRequest(), other = overlay.OtherRequest();
    EXPECT_EQ(own.flags, r.own);
    EXPECT_EQ(other.flags, r.other);
    EXPECT_EQ(own.size, 24u);
    EXPECT_EQ(own.top, 20);
    EXPECT_EQ(other.top, r.otherTop);
    EXPECT_EQ(own.bottom, 80);
    // Labels start at the lower bound; staggering moves them down from there.
    EXPECT_EQ(own.labelRow, 80);
  }
}

// Ticks 100, 102 and 104 are too close for their labels, 200 is clear of them. The second comment
// is flagged but stays on row 80, the third drops 12 pixels to 92, and the fourth returns to row
// 80 without the flag.
TEST(CommentsOverlay, CloseLabelsAreStaggered) {
  Overlay o;
  o.Add(1, 0, 100);
  o.Add(2, 0, 102);
  o.Add(3, 1, 104);
  o.Add(4, 0, 200);
  const auto seen = o.Draw(0);
  // Fatal, because the lines below index four entries.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].request.x, 110);  // left 10 + x
  EXPECT_FALSE(seen[0].request.flags & TrevoDraw::kRequestStaggered);
  EXPECT_TRUE(seen[1].request.flags & TrevoDraw::kRequestStaggered);
  EXPECT_EQ(seen[1].request.labelRow, 80);
  EXPECT_TRUE(seen[2].request.flags & TrevoDraw::kRequestStaggered);
  EXPECT_EQ(seen[2].request.labelRow, 92);                              // under the second
  EXPECT_FALSE(seen[2].request.flags & TrevoDraw::kRequestOwnChannel);  // another channel's
  EXPECT_FALSE(seen[3].request.flags & TrevoDraw::kRequestStaggered);
  EXPECT_EQ(seen[3].request.labelRow, 80);
}

TEST(CommentsOverlay, TheCurrentCommentIsHighlightedWhereItBelongs) {
  Overlay o;
  auto own = o.Add(1, 0, 100);
  auto active = o.Add(2, 0, 300, CommentFlags::kOrdinary | CommentFlags::kActiveMark);
  auto all = o.Add(3, -1, 500);
  struct Row {
    // Borrowed from the smart pointers above, which outlive the rows.
    ITrevoComment *current;
    int channel;
    int id;
    DWORD flag;
  };
  // An ordinary current comment gets 0x1000000, one with the active mark gets 0x40000 instead. A
  // comment for all channels is highlighted on channel -1 but not on trace 0.
  const Row rows[] = {{own, 0, 1, 0x1000000},
                      {active, 0, 2, 0x40000},
                      {all, 0, 3, 0},  // all channels: not on a trace
                      {all, -1, 3, 0x1000000}};
  for (const Row &r : rows) {
    const auto seen = o.Draw(r.channel, true, r.current);
    for (const Seen &s : seen) {
      // Masks both highlight bits, so a comment that is not current must carry neither of them.
      const DWORD h = s.request.flags & (0x1000000 | 0x40000);
      EXPECT_EQ(h, s.id == r.id ? r.flag : 0) << r.id << " " << s.id;
    }
  }
}

TEST(CommentsOverlay, HiddenCommentsLeaveEventMarksOnTheTraces) {
  Overlay o;
  o.Add(1, 0, 100);     // an ordinary comment
  o.Add(2, 0, 200, 0);  // an event marker
  // This bit governs ordinary comments. With it cleared, the comment at 100 is skipped and the
  // marker with flags 0 is still drawn.
  o.settings.commentFlags &= ~0x80000000u;
  auto seen = o.Draw(0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].id, 2);
  o.settings.commentFlags |= 0x80000000u;
  EXPECT_EQ(o.Draw(0).size(), 2u);
}

}  // namespace
