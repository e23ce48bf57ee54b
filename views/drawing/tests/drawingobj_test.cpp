/*
 * Tests the base behaviour shared by drawing objects: bounds, the split between placing and
 * drawing, reference counting, and where drawing starts in a scrolled view. A small subclass draws
 * one diagonal and notes what it was given, and a recording DC counts the resulting calls.
 */
#include "views/drawing/drawingobj.h"

#include <gtest/gtest.h>

#include "views/testing/recording_fixture.h"
#include "views/drawing/viewpos.h"

namespace {

using TrevoDraw::SegPos;

// Draws a diagonal of its bounds and notes the flags and the measuring DC's resolution.
class Diagonal : public TrevoDraw::TrevoDrawingObj {
 public:
  void Draw(owl::TDC &dc, DWORD f) override {
    flags = f;
    // Read from the wrapper and not from the target, so it shows which device supplies the
    // measures.
    dpi = dc.GetDeviceCaps(LOGPIXELSX);
    MoveToEx(dc, bounds.left, bounds.top, nullptr);
    LineTo(dc, bounds.right, bounds.bottom);
  }
  DWORD flags = 0;
  int dpi = 0;
};

size_t Count(HDC dc, const std::string &name) {
  size_t n = 0;
  for (const auto &c : qv::gdi::RecordedCalls(dc)) n += c.name == name;
  return n;
}

TEST(DrawingObject, BoundsAreNeverEmpty) {
  struct Row {
    RECT in, out;
  };
  // Left and top are kept, while right and bottom are raised to at least one more. With left 10, a
  // right of 10 or 5 becomes 11; with top 20, a bottom of 15 becomes 21.
  const Row rows[] = {{{10, 20, 30, 40}, {10, 20, 30, 40}},
                      {{10, 20, 10, 40}, {10, 20, 11, 40}},
                      {{10, 20, 5, 40}, {10, 20, 11, 40}},
                      {{10, 20, 30, 15}, {10, 20, 30, 21}},
                      {{0, 0, 0, 0}, {0, 0, 1, 1}}};
  for (const Row &r : rows) {
    Diagonal d;
    d.SetBounds(r.in);
    EXPECT_EQ(d.Bounds().left, r.out.left);
    EXPECT_EQ(d.Bounds().top, r.out.top);
    EXPECT_EQ(d.Bounds().right, r.out.right);
    EXPECT_EQ(d.Bounds().bottom, r.out.bottom);
  }
}

TEST(DrawingObject, DrawInRectOnlySetsTheBoundsAndDrawWithFlagsDraws) {
  HDC dc = qv::gdi::CreateRecordingDC(100, 100);
  Diagonal d;
  RECT r{5, 6, 50, 60};
  EXPECT_EQ(d.DrawInRect(dc, nullptr, &r), S_OK);
  EXPECT_EQ(d.Bounds().right, 50);
  EXPECT_EQ(Count(dc, "LineTo"), 0u);
  EXPECT_EQ(d.DrawWithFlags(dc, nullptr, 7), S_OK);
  // The recorded calls are not cleared in this test, so the count adds up: 1 here, 2 after the
  // printer pass.
  EXPECT_EQ(Count(dc, "LineTo"), 1u);
  EXPECT_EQ(d.flags, 7u);
  EXPECT_EQ(d.dpi, 96);
  // With a printer the drawing goes to dc and the measures come from the printer.
  DEVMODEW dm{};
  // dmPrintQuality counts only when its bit is set in dmFields.
  dm.dmFields = DM_PRINTQUALITY;
  dm.dmPrintQuality = 600;
  HDC printer = CreateDCW(nullptr, u"PDF", nullptr, &dm);
  EXPECT_EQ(d.DrawWithFlags(dc, printer, 0), S_OK);
  EXPECT_EQ(Count(dc, "LineTo"), 2u);
  EXPECT_EQ(d.dpi, 600);
  EXPECT_EQ(d.DrawInRect(nullptr, nullptr, &r), E_POINTER);
  EXPECT_EQ(d.DrawInRect(dc, nullptr, nullptr), E_POINTER);
  DeleteDC(printer);
  DeleteDC(dc);
}

TEST(DrawingObject, PlainObjectsAreNotCounted) {
  Diagonal d;
  // The counting methods return ULONG, so the error code has to be cast back to HRESULT for the
  // comparison.
  EXPECT_EQ(HRESULT(d.AddRef()), E_NOTIMPL);
  EXPECT_EQ(HRESULT(d.Release()), E_NOTIMPL);
  // Starts non-null to show that the refusal clears it.
  void *out = &d;
  EXPECT_EQ(d.QueryInterface(IID_ITrevoDrawingObj2, &out), E_NOTIMPL);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(d.SetXOffset(40), S_OK);
}

TEST(DrawingObject, FirstVisibleFollowsTheScroll) {
  HDC dc = qv::gdi::CreateRecordingDC(100, 100);
  drawtest::Recording rec({{{drawtest::Flat(100)}}, {{drawtest::Flat(100)}}});
  TrevoDraw::FloatingViewPos vp(rec.data, dc);
  ASSERT_EQ(vp.SetRange({0, 0}, {1, 99}, false), S_OK);
  const RECT bounds{10, 0, 110, 50};
  struct Row {
    int xOffset, xEnd;
    SegPos first;
    double x;
    int last;
  };
  // Data starts at column 10 plus whatever distance remains before it. Offset -7 gives 17; offset
  // 104 is 5 short of record 1's data at 109 and gives 15. An x end of -1 sets no limit; otherwise
  // the last column is the smaller of the right bound and 10 + xEnd - xOffset, so 80 with offset
  // 30 gives 60.
  const Row rows[] = {
      {0, -1, {0, 0}, 10, 110},
      {-7, -1, {0, 0}, 17, 110},  // scrolled right: drawing starts later
      {30, -1, {0, 30}, 10, 110},
      {104, -1, {1, 0}, 15, 110},  // in the gap: 5 pixels before record 1's data
      {30, 80, {0, 30}, 10, 60},   // x end within the bounds
      {30, 130, {0, 30}, 10, 110},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.xOffset);
    const auto span = TrevoDraw::FirstVisible(vp, bounds, r.xOffset, r.xEnd);
    EXPECT_EQ(span.first, r.first);
    EXPECT_EQ(span.x, r.x);
    EXPECT_EQ(span.lastColumn, r.last);
  }
  DeleteDC(dc);
}

}  // namespace
