/*
 * Draws the time axis on a recording device and checks where its ticks and labels land. Read sorts
 * the recorded calls into major ticks, minor ticks and labels, and each test compares these with
 * positions derived from the tick length and the zoom. The cases cover a restart at every record,
 * several time spacings and a record that begins before its time zero.
 */
#include "views/drawing/timescale.h"

#include <gtest/gtest.h>

#include <set>

#include "data/settings/displayinfo.h"
#include "views/testing/recording_fixture.h"

namespace {

using drawtest::Flat;
using drawtest::Recording;

// All positions are x pixels in drawing order; texts[i] is the text drawn at labels[i].
struct Axis {
  std::vector<int> major, minor, labels;
  std::vector<std::u16string> texts;
};

// Expects each tick as a MoveToEx to the axis top followed by one vertical LineTo. LineTo does not
// move the tracked point, so a line is measured from the last MoveToEx. A length of 3 pixels, the
// major tick on a 96-dpi screen, makes it major and any other length minor. Text is looked up as
// ExtTextOutW although the axis calls TextOutW.
Axis Read(HDC dc, int top) {
  Axis a;
  POINT at{};
  for (const auto &c : qv::gdi::RecordedCalls(dc)) {
    if (c.name == "MoveToEx") at = {LONG(c.args[0]), LONG(c.args[1])};
    if (c.name == "LineTo" && at.y == top && c.args[0] == at.x) {
      (c.args[1] - top == 3 ? a.major : a.minor).push_back(int(at.x));
    }
    if (c.name == "ExtTextOutW") {
      a.labels.push_back(int(c.args[0]));
      a.texts.push_back(c.text);
    }
  }
  return a;
}

TEST(TimeScale, EachRecordRestartsItsTicksAtItsData) {
  Recording rec({{{Flat(1000)}}, {{Flat(1000)}}});
  HDC dc = qv::gdi::CreateRecordingDC(1200, 100);
  TrevoDraw::FloatingViewPos vp(rec.data, dc);
  ASSERT_EQ(vp.SetRange({0, 0}, {1, 999}, false), S_OK);
  ASSERT_EQ(vp.SetTicksPerPixel(2), S_OK);  // 0.2 s majors of 100 pixels, 4 minors of 25
  TrevoDisplayInfo settings(8);
  TrevoDraw::TrevoTimeScale axis(&vp, rec.data, &settings);
  axis.SetBounds({0, 10, 1100, 40});
  ASSERT_EQ(axis.DrawWithFlags(dc, nullptr, 0), S_OK);
  const Axis a = Read(dc, 10);
  EXPECT_EQ(a.major, (std::vector<int>{0, 100, 200, 300, 400, 509, 609, 709, 809, 909}));
  EXPECT_EQ(a.labels, a.major);
  // Each record has five major ticks, so index 5 is the first label of the second record.
  EXPECT_EQ(a.texts.front(), a.texts[5]);  // both records start at their own time 0
  for (int x : a.minor) EXPECT_FALSE(x >= 500 && x < 509) << x;  // the gap stays clear
  EXPECT_EQ(std::set<int>(a.minor.begin(), a.minor.end()).count(25), 1u);
  // The second record starts at 500 + 9 = 509 and its first minor tick follows 25 pixels later.
  EXPECT_EQ(std::set<int>(a.minor.begin(), a.minor.end()).count(534), 1u);
  DeleteDC(dc);
}

TEST(TimeScale, DrawnTicksFollowTheChosenSpacing) {
  struct Row {
    const char *what;
    int tickMicroseconds;
    size_t ticks;  // one record, drawn at one tick per pixel
    double minorPixels;
    int minorsPerMajor;
  };
  const Row rows[] = {
      {"1 ms/px: 0.1 s in 5", 1000, 1000, 20, 5},
      {"20 min on 1000 px: 2 min in 4", 1200000, 1000, 25, 4},
      {"two days on 150 px: a day in 2", 1152000000, 150, 37.5, 2},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    Recording rec({{{Flat(r.ticks)}, false, r.tickMicroseconds}});
    const int width = int(r.ticks);
    HDC dc = qv::gdi::CreateRecordingDC(width + 100, 100);
    TrevoDraw::FloatingViewPos vp(rec.data, dc);
    ASSERT_EQ(vp.SetRange({0, 0}, {0, LONG(r.ticks) - 1}, false), S_OK);
    // At one tick a pixel the tick length is also the time per pixel: 1152000000 microseconds is
    // 1152 s, so a day takes 75 pixels and half a day 37.5.
    ASSERT_EQ(vp.SetTicksPerPixel(1), S_OK);
    TrevoDisplayInfo settings(8);
    TrevoDraw::TrevoTimeScale axis(&vp, rec.data, &settings);
    axis.SetBounds({0, 0, width, 40});
    ASSERT_EQ(axis.DrawWithFlags(dc, nullptr, 0), S_OK);
    const Axis a = Read(dc, 0);
    std::vector<int> major, minor;
    // Positions are multiplied out instead of summed and then rounded half up. In the two-day row
    // k = 0 to 3 gives 0, 38, 75 and 113, of which 0 and 75 are major.
    for (int k = 0; k * r.minorPixels < width; ++k)
      (k % r.minorsPerMajor == 0 ? major : minor).push_back(int(k * r.minorPixels + 0.5));
    EXPECT_EQ(a.major, major);
    // The short line at the record's first pixel is not a minor tick of the spacing.
    std::vector<int> drawnMinor;
    // Pixel 0 holds a major tick in every row, so leaving it out here hides no expected minor
    // tick.
    for (int x : a.minor)
      if (x != 0) drawnMinor.push_back(x);
    EXPECT_EQ(drawnMinor, minor);
    EXPECT_EQ(a.labels, major);
    DeleteDC(dc);
  }
}

TEST(TimeScale, NegativeTimesTickAtMultiplesOfTheStep) {
  Recording rec({{{Flat(1000)}}});
  rec.data->RecordAt(0)->timeZeroTick = 250;  // -0.25 s at the start
  // The time zero was changed after the fixture had built its index, so the index is rebuilt
  // before a layout is made from the data.
  rec.data->RebuildBlockIndex(false);
  HDC dc = qv::gdi::CreateRecordingDC(600, 100);
  TrevoDraw::FloatingViewPos vp(rec.data, dc);
  ASSERT_EQ(vp.SetRange({0, 0}, {0, 999}, false), S_OK);
  ASSERT_EQ(vp.SetTicksPerPixel(2), S_OK);
  TrevoDisplayInfo settings(8);
  TrevoDraw::TrevoTimeScale axis(&vp, rec.data, &settings);
  axis.SetBounds({0, 0, 600, 40});
  ASSERT_EQ(axis.DrawWithFlags(dc, nullptr, 0), S_OK);
  const Axis a = Read(dc, 0);
  // -0.2, 0, 0.2, 0.4, 0.6 s.
  EXPECT_EQ(a.major, (std::vector<int>{25, 125, 225, 325, 425}));
  ASSERT_EQ(a.texts.size(), 5u);
  EXPECT_NE(a.texts[0].find(u'-'), std::u16string::npos);
  // The second label is time zero, reached by adding a step to -0.2 s, and it must not keep the
  // minus sign.
  EXPECT_EQ(a.texts[1].find(u'-'), std::u16string::npos);
  DeleteDC(dc);
}

}  // namespace
