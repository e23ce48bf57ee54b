#include "views/printout/channeldatatp.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "data/settings/displayinfo.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/recording.h"
#include "views/testing/recording_fixture.h"

namespace {

using drawtest::Flat;
using drawtest::Recording;
using TrevoLib::ChannelDataTP;
using TrevoLib::RecordSpanLayout;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Call {
  char kind;
  int x, y;
  bool operator==(const Call &) const = default;
};

class CallLog : public TrevoDraw::TraceOutput {
 public:
  void MoveTo(int x, int y) override { calls.push_back({'M', x, y}); }
  void LineTo(int x, int y) override { calls.push_back({'L', x, y}); }
  void RecordStart(int x, LONG record) override { calls.push_back({'R', x, int(record)}); }
  std::vector<Call> calls;
};

// Columns that drew a vertical stroke.
std::map<int, int> Strokes(const std::vector<Call> &calls) {
  std::map<int, int> s;
  for (size_t i = 1; i < calls.size(); ++i)
    if (calls[i].kind == 'L' && calls[i - 1].kind == 'L' && calls[i].x == calls[i - 1].x)
      ++s[calls[i].x];
  return s;
}

struct TPTrace {
  explicit TPTrace(const std::vector<drawtest::RecordSpec> &records, TrevoLib::SegPos end)
      : rec(records),
        dc(qv::gdi::CreateRecordingDC(1000, 400)),
        layout(rec.data, {0, 0}, end, dc),
        trace(&layout, 0, &settings) {
    layout.SetChangedQuery([](IRecordData *, DWORD) { return false; });
    trace.SetBounds({0, 0, 100, 200});
    trace.pixelsPerUnit = -1;
  }
  ~TPTrace() { DeleteDC(dc); }
  Recording rec;
  HDC dc;
  TrevoDisplayInfo settings{8};
  RecordSpanLayout layout;
  ChannelDataTP trace;
};

TEST(ChannelDataTPTest, ANaNMakesItsColumnAGapWhereTheScreenPassesItOver) {
  std::vector<float> v(400, 5);
  v[201] = kNaN;  // column 50 at 4 ticks a pixel
  TPTrace t({{{v}}}, {0, 399});
  ASSERT_TRUE(t.layout.FitToWidth(100));
  TrevoDraw::TraceSpan span = t.trace.Span();
  CallLog printout;
  TrevoDraw::DrawTraceColumns(span, printout);
  const auto tp = Strokes(printout.calls);
  EXPECT_EQ(tp.count(50), 0u);
  EXPECT_EQ(tp.count(49), 1u);
  EXPECT_EQ(tp.count(51), 1u);
  // After the gap the trace starts afresh: a move, no join from column 49.
  bool moved = false;
  for (const Call &c : printout.calls) moved = moved || (c.kind == 'M' && c.x == 51);
  EXPECT_TRUE(moved);
  span.rules = TrevoDraw::TraceRules{};
  CallLog screen;
  TrevoDraw::DrawTraceColumns(span, screen);
  EXPECT_EQ(Strokes(screen.calls).count(50), 1u);
}

TEST(ChannelDataTPTest, GapMarksAreNamedByRecord) {
  TPTrace t({{{Flat(100, 1)}}, {{Flat(100, 1)}}}, {1, 100});
  ASSERT_TRUE(t.layout.FitToWidth(110));  // gap of 9 before record 1, at x 50
  CallLog log;
  TrevoDraw::DrawTraceColumns(t.trace.Span(), log);
  std::vector<Call> marks;
  for (const Call &c : log.calls)
    if (c.kind == 'R') marks.push_back(c);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].y, 1);
  EXPECT_EQ(marks[0].x, 51);
}

TEST(ChannelDataTPTest, ChannelKindFollowsTheInterpolationType) {
  EXPECT_EQ(TrevoLib::ChannelKindFor(2), 0xC0000000u);
  EXPECT_EQ(TrevoLib::ChannelKindFor(0), 0xC0000100u);
  EXPECT_EQ(TrevoLib::ChannelKindFor(1), 0xC0000100u);
  const TrevoDraw::TraceRules r = TrevoLib::PrintoutTraceRules(2);
  EXPECT_TRUE(r.nanColumnIsGap);
  EXPECT_TRUE(r.partClampAfterTop);
}

TEST(ChannelDataTPTest, DrawsNothingOverAnEmptySpan) {
  TPTrace t({{{Flat(100, 1)}}}, {0, 0});
  HDC dc = qv::gdi::CreateRecordingDC(200, 200);
  owl::TDC tdc(dc);
  t.trace.Draw(tdc, 0);
  EXPECT_TRUE(qv::gdi::RecordedCalls(dc).empty());
  DeleteDC(dc);
}

}  // namespace
